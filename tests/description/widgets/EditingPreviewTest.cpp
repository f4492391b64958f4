/*
 * Drives a real preview web view through editing sessions and checks what reaches the listing
 * item, the page's DOM and a recording delegate. SetUp builds a listing with three generated
 * pictures and wires up the view, the editor, a script bridge on the view's channel and a format
 * controller, with one delegate serving both view and editor. It turns web editing on and loads
 * the generated page, waiting until the page's script connects and reports editing enabled. Each
 * test then acts through the page driver (clicks, keys, typed text, scripts, clipboard contents)
 * and polls the item, the delegate or the DOM until the expected state appears. Tests that change
 * the item call load() again so the page is rebuilt from it.
 */
#include "description/QMDesignTemplateManager.h"
#include "description/QMPreviewGenerator.h"
#include "description/QMPreviewImageCache.h"
#include "description/widgets/QMPreviewWebView.h"
#include "description/widgets/QMWebEditor.h"
#include "description/widgets/QMWebViewFormatController.h"
#include "platform/widgets/DesktopServicesForTesting.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMListingTextLimits.h"
#include "model/QMPreferencesManager.h"

#include "platform/core/UserDefaults.h"
#include "platform/widgets/DesktopServices.h"

#include "tests/support/TemporaryXdg.h"
#include "tests/support/preview/PreviewPageDriver.h"

#include "TestScriptBridge.h"
#include "tests/support/EventGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace {

// Id of the description's container element; the editable markup lives in its first child, which
// descriptionDivHTML and focusDescription address as "#id > div".
const QString kDescription = QStringLiteral("qm_htmlediting_description_identifier");

// Answers the editor's and the view's questions from settable fields and records each callback, so
// tests can change limits or refuse edits before load() and assert on what was reported
// afterwards.
class EditorDelegate final : public QMWebEditorDelegate, public QMPreviewWebViewDelegate
{
public:
    // Counts every report; typing one string may report several times, so tests only check that
    // the count is above zero.
    void editorTitleDidChangeForItem(QMWebEditor*, QMEbayItem&) override { ++titleChanges; }
    // The title limit the page is built with; a test that lowers it must call load() afterwards,
    // as TitleKeepsItsLengthLimit does with 20.
    std::optional<qsizetype> maxTitleLengthForEditor(QMWebEditor*) override { return maxLength; }
    std::optional<qsizetype> maxSubtitleLengthForEditor(QMWebEditor*) override { return maxSubtitleLength; }
    // Counts each question and answers with allowDescription; left unset, edits go through, as
    // DescriptionEditStoresTheDivisionsInnerHTML shows; set to false, the description keeps its
    // text.
    std::optional<bool> editorShouldChangeDescriptionForItem(QMWebEditor*, QMEbayItem&) override
    {
        ++descriptionQuestions;
        return allowDescription;
    }
    // Collects internal-scheme link clicks in arrival order; LinksNeverNavigateThePage reads the
    // first.
    void previewWebViewHandleInternalURL(QMPreviewWebView*, const QUrl& url) override { internal << url; }
    // Keeps only the latest drop: each call overwrites the URLs and the target of the one before.
    void previewWebViewDidDropURLs(QMPreviewWebView*, const QList<QUrl>& urls, const QString& target) override
    {
        dropped = urls;
        dropTarget = target;
    }
    // Overwrites the previous move with the dragged picture and the place it went to.
    void previewWebViewDidMovePicture(QMPreviewWebView*, const QString& picture, const QString& target) override
    {
        moved = {picture, target};
    }
    // Leaves the menu as the view built it.
    void previewWebViewWillShowContextMenu(QMPreviewWebView*, QMenu*, const QMPreviewPointInfo&) override {}

    // Default limits, which the limit test's rows are sized against: 79 x's plus "y" fill the
    // title's 80, and 53 x's, one emoji and "y" fill the subtitle's 55.
    std::optional<qsizetype> maxLength = 80;
    std::optional<qsizetype> maxSubtitleLength = 55;
    // No value by default, meaning the delegate gives no answer.
    std::optional<bool> allowDescription;
    int titleChanges = 0;
    int descriptionQuestions = 0;
    QList<QUrl> internal;
    std::pair<QString, QString> moved;
    QList<QUrl> dropped;
    QString dropTarget;
};

// Fixture shared by every test below; SetUp leaves a connected page with editing enabled and the
// item's description "Works well.".
class EditingPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure inside SetUp makes gtest skip the test body, so no test runs against
        // missing defaults.
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        auto& designs = QMDesignTemplateManager::sharedInstance();
        designs.setMinimumQMTemplateVersion(214);
        designs.registerDesignTemplates();
        // Replaces the shared cache with a fresh one, so picture copies cached for an earlier test
        // are not reused by this one.
        QMPreviewImageCache::sharedCache() = QMPreviewImageCache();

        m_item = std::make_shared<QMEbayItem>();
        m_item->setUniqueID(QStringLiteral("5B0C9A11-7D5E-4C0A-8E6F-1F2A3B4C5D6E"));
        m_item->setTitle(QStringLiteral("Rangefinder camera"));
        m_item->setItemDescriptionString(dw::StyledText(QStringLiteral("Works well.")));
        m_item->setUseDesignTemplate(true);
        m_item->setDesignTemplateIdentifier(QStringLiteral("com.quillmart.design.harbour-blue"));
        QList<std::shared_ptr<QMEbayImage>> pictures;
        // Three pictures, each an 800x600 PNG written into the temporary directory;
        // PageShowsTheListingsFilePictures expects one thumbnail for each.
        for (const QString& name : {QStringLiteral("front"), QStringLiteral("back"), QStringLiteral("lens")})
            pictures << std::make_shared<QMEbayImage>(picture(name), QString());
        m_item->setImages(pictures);

        // Wiring order matters: the bridge wraps the editor, the format controller needs both the
        // view and the editor, and all of them exist before the first page loads.
        m_view = std::make_unique<QMPreviewWebView>();
        m_view->setDelegate(&m_delegate);
        m_editor = std::make_unique<QMWebEditor>(m_view.get(), &m_delegate);
        m_bridge = std::make_unique<TestScriptBridge>(m_editor.get());
        // The page script reaches the bridge under this channel name.
        m_view->registerChannelObject(QStringLiteral("QuillmartScriptObject"), m_bridge.get());
        m_format = std::make_unique<QMWebViewFormatController>();
        m_format->setWebview(m_view.get());
        m_format->setDelegate(m_editor.get());
        // Editing is turned on for this item before load(), whose last wait needs the page to
        // report editing as enabled.
        m_editor->enableWebEditing(true, m_item);
        // Shows the view so that clicks and keys reach it as real input.
        dw::test::PreviewPageDriver::show(m_view.get());
        load();
    }

    void TearDown() override
    {
        // The format controller goes first because it points at both the view and the editor; the
        // bridge stays alive until the view that registered it has been destroyed.
        m_format.reset();
        m_view.reset();
        m_bridge.reset();
        m_editor.reset();
        // Clears the URL opener, because a test may install a lambda that captures one of its
        // local variables by reference.
        dw::setDesktopURLOpener({});
    }

    // Writes a solid-colour image into the temporary directory and returns its path; it uses
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value.
    QString picture(const QString& name)
    {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        QString path = m_xdg.path(name + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The page as the document shows it once its pictures' copies are made (until then it shows
    // placeholders for them).
    void load()
    {
        // The first generator only tells whether picture copies are still pending: with none,
        // ready is already true; otherwise the handler sets it once the copies exist.
        m_generator = QMPreviewGenerator::previewGeneratorForItem(m_item);
        bool ready = m_generator->pictureCopiesPending() == 0;
        m_generator->setPictureCopiesReadyHandler([&ready] { ready = true; });
        ASSERT_TRUE(dw::test::waitUntil([&ready] { return ready; }));
        // A second generator, built after the copies exist, gives HTML that shows the copies
        // instead of placeholders; PageShowsTheListingsFilePictures compares the main picture with
        // this generator's address.
        m_generator = QMPreviewGenerator::previewGeneratorForItem(m_item);
        m_view->loadPreviewHTML(m_generator->htmlPreview());
        // Waits first for the channel connection and then for the page's editor settings, so a
        // test can click or type as soon as load() returns.
        ASSERT_TRUE(page().waitForConnection());
        ASSERT_TRUE(page().waitFor(QStringLiteral("qmEditor.settings.enabled")));
    }

    // Each call wraps the same view in a new driver.
    dw::test::PreviewPageDriver page() const { return dw::test::PreviewPageDriver(m_view.get()); }
    // Always returns a string; tests that need a number either call page().evaluate(...).toInt()
    // or wrap the result in String(...) in the script.
    QString js(const QString& expression) const { return page().evaluate(expression).toString(); }
    QString descriptionDivHTML() const
    {
        // The inner division's markup, which the editor is expected to store unchanged (see
        // DescriptionEditStoresTheDivisionsInnerHTML).
        return js(QStringLiteral("document.getElementById('%1').firstChild.innerHTML").arg(kDescription));
    }
    // The text of the item's styled description, which is what the editor has stored.
    QString storedDescription() const { return m_item->itemDescriptionString().text(); }

    // Clicks into an element and waits until the page has taken the click (the page handles
    // input and script calls on separate ways, so a script may otherwise run before the click).
    void clickInto(const QString& selector)
    {
        // The wait accepts focus on the element itself, on something inside it or on an ancestor
        // of it, since a click on a container may focus an inner editable node.
        page().click(selector);
        ASSERT_TRUE(page().waitFor(
            QStringLiteral("(function(){ var e = document.querySelector(%1); var a = document.activeElement;"
                           " return a === e || (e && e.contains(a)) || (a && a.contains(e)); })()")
                .arg(QMPreviewWebView::scriptLiteral(selector))));
    }

    // Puts the caret at the end of the description's text, as a click there does, once editing
    // the description is allowed.
    void focusDescription()
    {
        clickInto(QStringLiteral("#") + kDescription);
        // The editor must first report the description as the node being edited, and the page's
        // pending check must end, before the caret is placed and keys are typed.
        ASSERT_TRUE(dw::test::waitUntil([this] { return m_editor->webviewEditingCurrentNodeID() == kDescription; }));
        ASSERT_TRUE(page().waitFor(QStringLiteral("!qmEditor.descriptionCheckPending")));
        page().placeCaretAtEnd(QStringLiteral("#") + kDescription + QStringLiteral(" > div"));
    }

    // Declared first so it is destroyed last: the picture files outlive everything that reads
    // them.
    dw::test::TemporaryXdg m_xdg;
    std::shared_ptr<QMEbayItem> m_item;
    std::shared_ptr<QMPreviewGenerator> m_generator;
    // Declared before the view and the editor, which hold pointers to it, so it outlives both of
    // them.
    EditorDelegate m_delegate;
    std::unique_ptr<QMPreviewWebView> m_view;
    std::unique_ptr<QMWebEditor> m_editor;
    std::unique_ptr<TestScriptBridge> m_bridge;
    std::unique_ptr<QMWebViewFormatController> m_format;
};

} // namespace

TEST_F(EditingPreview, PageShowsTheListingsFilePictures)
{
    // Waits until every image has finished loading, so that the naturalWidth checks below measure
    // decoded pictures; a width of 0 means a picture failed.
    ASSERT_TRUE(
        page().waitFor(QStringLiteral("Array.from(document.images).every(function (i) { return i.complete; })")));
    // Three thumbnails, one for each picture SetUp created.
    EXPECT_EQ(page().evaluate(QStringLiteral("document.querySelectorAll('img.qv-thumb').length")).toInt(), 3);
    EXPECT_TRUE(page()
                    .evaluate(QStringLiteral("Array.from(document.querySelectorAll('img.qv-thumb, #qv-main-picture'))"
                                             ".every(function (i) { return i.naturalWidth > 0; })"))
                    .toBool());
    // The main picture is the first image, shown at the page address the generator gave it.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qv-main-picture').getAttribute('src')")),
              m_generator->pageAddressForPicture(*m_item->images().at(0)));
    EXPECT_GT(page().evaluate(QStringLiteral("document.getElementById('qv-main-picture').naturalWidth")).toInt(), 0);
}

TEST_F(EditingPreview, TypingIntoTheTitleUpdatesTheListingAndTheOtherCopy)
{
    // Edits the header's title field: End moves the caret after "Rangefinder camera" and " M3" is
    // appended.
    clickInto(QStringLiteral("#qm_htmlediting_title_preview"));
    page().key(Qt::Key_End);
    page().type(QStringLiteral(" M3"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_item->title() == QStringLiteral("Rangefinder camera M3"); }));
    // The design's copy of the title follows edits made in the header's field.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_design').textContent")),
              QStringLiteral("Rangefinder camera M3"));
    EXPECT_GT(m_delegate.titleChanges, 0);

    // In the design's copy Return ends the editing and adds nothing.
    clickInto(QStringLiteral("#qm_htmlediting_title_design"));
    // The caret goes to the end of the design copy before typing, so "!" is appended rather than
    // inserted wherever the click left it.
    page().placeCaretAtEnd(QStringLiteral("#qm_htmlediting_title_design"));
    page().type(QStringLiteral("!"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_item->title() == QStringLiteral("Rangefinder camera M3!"); }));
    // Return leaves the design copy: the editor's current node becomes empty, the title keeps the
    // "!" without a line break, and the header field shows the same text.
    page().key(Qt::Key_Return);
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_editor->webviewEditingCurrentNodeID().isEmpty(); }));
    EXPECT_EQ(m_item->title(), QStringLiteral("Rangefinder camera M3!"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value")),
              QStringLiteral("Rangefinder camera M3!"));
}

// A title with characters beyond the 16-bit plane (emoji) shows them as typed in both of its places,
// and so does the subtitle; none becomes a pair of replacement characters.
TEST_F(EditingPreview, AnEmojiTitleShowsAsTyped)
{
    // Each astral character takes two UTF-16 units in a QString, and U+FE0F is a variation
    // selector; all of them must come back unchanged.
    const QString title = QStringLiteral("Rangefinder \U0001F4F7 camera \U0001F39E\uFE0F");
    const QString subTitle = QStringLiteral("Caf\u00e9 find \U0001F9F3");
    m_item->setTitle(title);
    m_item->setSubTitle(subTitle);
    load();
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_design').textContent")), title);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value")), title);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_subtitle_design').textContent")), subTitle);
    // A split surrogate pair would show as U+FFFD, so the page must not contain that character
    // anywhere.
    EXPECT_FALSE(js(QStringLiteral("document.body.textContent")).contains(QChar(QChar::ReplacementCharacter)));
}

// Every field the page shows is text, in the design's part and in the page's own header alike: a
// title, subtitle or location holding markup shows those very characters, and neither the design
// around them (its footer) nor the page's own parts are swallowed or repeated.
TEST_F(EditingPreview, FieldsHoldingMarkupShowAsTyped)
{
    // Each piece of markup would swallow or run what follows it if it were inserted raw: an
    // unclosed textarea, an opening comment and a script that sets a global.
    for (const char* markup : {"<textarea>", "<!--", "<script>window.qvRan = 1</script>"}) {
        SCOPED_TRACE(markup);
        const QString typed = QString::fromUtf8(markup);
        const QString title = QStringLiteral("Oak lamp ") + typed + QStringLiteral(" brass");
        const QString subTitle = QStringLiteral("Restored ") + typed;
        const QString location = QStringLiteral("Austin ") + typed;
        m_item->setTitle(title);
        m_item->setSubTitle(subTitle);
        // The location the listing goes to eBay with, which the page shows.
        QMPreferencesManager::sharedInstance().setDefaultLocation(location);
        load();
        EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_design').textContent")), title);
        EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value")), title);
        EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_subtitle_design').textContent")),
                  subTitle);
        EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_subtitle_preview').value")), subTitle);
        EXPECT_EQ(js(QStringLiteral("document.querySelector('.qvhb-side dd').textContent")), location);
        // Exactly two copies of the location: one in the design and one in the page's own header
        // side panel.
        EXPECT_EQ(js(QStringLiteral("document.body.textContent")).count(location), 2) << "the design's and the page's";
        // One footer, one description frame and one textarea show that the markup neither
        // swallowed parts of the page nor duplicated them.
        EXPECT_EQ(js(QStringLiteral("String(document.querySelectorAll('.qvhb-foot').length)")), QStringLiteral("1"));
        EXPECT_EQ(js(QStringLiteral("String(document.querySelectorAll('.qv-description-frame').length)")),
                  QStringLiteral("1"));
        EXPECT_EQ(js(QStringLiteral("String(document.querySelectorAll('textarea').length)")), QStringLiteral("1"))
            << "the header's own title field alone";
        // The script in the fields never ran, so window.qvRan stays undefined.
        EXPECT_EQ(js(QStringLiteral("typeof window.qvRan")), QStringLiteral("undefined"));
    }
}

TEST_F(EditingPreview, TitleKeepsItsLengthLimit)
{
    // A limit of 20 against a 19-character title: "!" fills the title and "?" is refused.
    m_delegate.maxLength = 20;
    m_item->setTitle(QStringLiteral("Nineteen characters"));
    load();
    clickInto(QStringLiteral("#qm_htmlediting_title_preview"));
    page().key(Qt::Key_End);
    // The spy is created just before typing, so only refusals caused by the typing below are
    // recorded; wait() returns true when a new emission arrives within the guard time.
    QSignalSpy refused(m_view.get(), &QMPreviewWebView::lengthRefused);
    page().type(QStringLiteral("!?"));
    ASSERT_TRUE(refused.wait(dw::test::kEventGuardMilliseconds));
    // The signal's first argument names the refused field.
    EXPECT_EQ(refused.first().first().toString(), QStringLiteral("title"));
    EXPECT_EQ(m_item->title(), QStringLiteral("Nineteen characters!"));

    // Pasting two characters into a full title is refused as a whole.
    QApplication::clipboard()->setText(QStringLiteral("ab"));
    // Backspace brings the title back to 19 characters; pasting "ab" would make it 21, so the
    // whole paste is refused rather than just "b".
    page().key(Qt::Key_Backspace);
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_item->title() == QStringLiteral("Nineteen characters"); }));
    page().key(Qt::Key_V, Qt::ControlModifier);
    // wait() needs a new emission, so this catches the refused paste and not the earlier refusal.
    ASSERT_TRUE(refused.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_item->title(), QStringLiteral("Nineteen characters"));
}

// The page counts as eBay counts, in characters: an emoji is one. At the limit the next character
// is refused with a word that names the limit, in the title and in the subtitle alike, and what was
// typed up to the limit stays whole.
TEST_F(EditingPreview, TitleAndSubtitleStopAtTheirLimitsCountedInCharacters)
{
    const QString bulb = QStringLiteral("\U0001F4A1");
    // Each row fills a field up to one character below its limit, types two characters and expects
    // only the first to be kept.
    const struct
    {
        const char* name;
        QString field;
        QString key;
        QString before;
        QString typed;
        QString kept;
    } rows[] = {
        {"a title", QStringLiteral("qm_htmlediting_title_preview"), QStringLiteral("title"), QString(79, u'x'),
         QStringLiteral("yz"), QString(79, u'x') + u'y'},
        {"a subtitle", QStringLiteral("qm_htmlediting_subtitle_preview"), QStringLiteral("subTitle"),
         QString(53, u'x') + bulb, QStringLiteral("yz"), QString(53, u'x') + bulb + u'y'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_item->setTitle(QStringLiteral("Camera"));
        m_item->setSubTitle(QString());
        // The key names the item property, the field's key in refusal signals, and the argument to
        // refusalText.
        m_item->setValueForKey(row.before, row.key);
        load();
        clickInto(QStringLiteral("#") + row.field);
        // Ctrl+End moves to the very end of a field that wraps, where End would only reach the end
        // of the visual line.
        page().key(Qt::Key_End, Qt::ControlModifier); // the end of a field that wraps
        QSignalSpy refused(m_view.get(), &QMPreviewWebView::lengthRefused);
        page().type(row.typed);
        ASSERT_TRUE(refused.wait(dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(refused.first().first().toString(), row.key);
        // On failure, prints the stored value so that a split character can be seen.
        EXPECT_TRUE(dw::test::waitUntil([&] { return m_item->valueForKey(row.key).toString() == row.kept; }))
            << qPrintable(m_item->valueForKey(row.key).toString());
        // The tooltip shown at the refusal carries the same text QMListingTextLimits gives for the
        // field.
        EXPECT_EQ(QToolTip::text(), QMListingTextLimits::refusalText(row.key));
    }
}

// Characters beyond the Basic Multilingual Plane typed key by key into the page's title and
// subtitle reach the listing whole, in order, each one character: an emoji, one with a skin tone,
// a flag of two regional letters, and a letter after them.
TEST_F(EditingPreview, EmojiTypedKeyByKeyIntoTheTitleReachTheListingWhole)
{
    const struct
    {
        const char* name;
        QString field;
        QString key;
        QString typed;
    } rows[] = {
        {"title", QStringLiteral("qm_htmlediting_title_preview"), QStringLiteral("title"),
         QStringLiteral(" \U0001F4A1 lamp \U0001F44D\U0001F3FD\U0001F1E9\U0001F1EA\u00e9")},
        {"subtitle", QStringLiteral("qm_htmlediting_subtitle_preview"), QStringLiteral("subTitle"),
         QStringLiteral("\U0001F4A1\U0001F4A1 x")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_item->setTitle(QStringLiteral("Camera"));
        m_item->setSubTitle(QStringLiteral("Lens"));
        load();
        const QString before = m_item->valueForKey(row.key).toString();
        clickInto(QStringLiteral("#") + row.field);
        page().key(Qt::Key_End, Qt::ControlModifier);
        page().type(row.typed);
        // Keys must arrive in order with their surrogate pairs whole; on failure the UTF-8 bytes
        // are printed in hex to show where they broke.
        EXPECT_TRUE(dw::test::waitUntil([&] { return m_item->valueForKey(row.key).toString() == before + row.typed; }))
            << m_item->valueForKey(row.key).toString().toUtf8().toHex(' ').toStdString();
        // The header's fields expose their text as value, while other elements use textContent.
        const QString shown = js(QStringLiteral("(function(){ var e = document.getElementById('%1');"
                                                " return e.value !== undefined ? e.value : e.textContent; })()")
                                     .arg(row.field));
        EXPECT_EQ(shown, before + row.typed) << shown.toUtf8().toHex(' ').toStdString();
    }
}

// An empty description shows the filler until the seller writes: the first key, wherever the
// caret stands in the filler, replaces all of it, and the listing holds only what was typed.
TEST_F(EditingPreview, TheFirstKeyInTheFillerReplacesItWhole)
{
    // An empty description makes the page show its filler text instead.
    m_item->setItemDescriptionString(dw::StyledText());
    load();
    const QString shown =
        QStringLiteral("document.getElementById('%1').textContent.indexOf('Describe your item here') >= 0")
            .arg(kDescription);
    ASSERT_TRUE(page().waitFor(shown)) << "an empty description shows the filler";
    // focusDescription puts the caret at the end of the filler; the script below moves it to a
    // point inside the filler.
    focusDescription();
    // The caret after "Des", where a click into the filler's first word puts it.
    page().evaluate(QStringLiteral("(function(){ var t = document.getElementById('%1').firstChild;"
                                   " while (t && t.nodeType !== 3) t = t.firstChild;"
                                   " var r = document.createRange(); r.setStart(t, 3); r.collapse(true);"
                                   " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                                   " return 1; })()")
                        .arg(kDescription));
    page().type(QStringLiteral("ABC"));
    // Typing at offset 3 must not produce "DesABC" followed by the rest of the filler; the whole
    // filler goes away and only "ABC" is stored.
    EXPECT_TRUE(dw::test::waitUntil([this] { return storedDescription() == QStringLiteral("ABC"); }))
        << qPrintable(storedDescription());
    EXPECT_EQ(descriptionDivHTML(), QStringLiteral("ABC"));
}

TEST_F(EditingPreview, DescriptionEditStoresTheDivisionsInnerHTML)
{
    focusDescription();
    // The angle brackets are typed as text, so they must be stored escaped rather than as a tag.
    page().type(QStringLiteral(" Shutter <fine>."));
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("fine")); }));
    // The stored description matches the inner division's innerHTML exactly, which for this input
    // is the escaped text checked below.
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription() == descriptionDivHTML(); }));
    EXPECT_EQ(storedDescription(), QStringLiteral("Works well. Shutter &lt;fine&gt;."));
    EXPECT_FALSE(m_item->convertDescriptionToHTML());
    // The question is asked once on entering the description, not once for each key typed.
    EXPECT_EQ(m_delegate.descriptionQuestions, 1) << "asked once, before the first change";
}

TEST_F(EditingPreview, DescriptionRefusedByTheDelegateStaysAsItWas)
{
    // The delegate refuses description edits, so typing must change neither the stored description
    // nor the page.
    m_delegate.allowDescription = false;
    clickInto(QStringLiteral("#") + kDescription);
    // Waits for the question itself, since the refusal only takes effect once the delegate has
    // answered.
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_delegate.descriptionQuestions > 0; }));
    page().placeCaretAtEnd(QStringLiteral("#") + kDescription + QStringLiteral(" > div"));
    page().type(QStringLiteral("xyz"));
    // A script round trip gives the page time to handle the typed keys before the checks run.
    page().evaluate(QStringLiteral("1"));
    EXPECT_EQ(storedDescription(), QStringLiteral("Works well."));
    EXPECT_FALSE(descriptionDivHTML().contains(QStringLiteral("xyz")));
}

TEST_F(EditingPreview, NothingThatRunsReachesTheStoredDescription)
{
    focusDescription();
    // A page script that bypasses the editing script and reports markup of its own.
    page().evaluate(QStringLiteral("(function(){ new QWebChannel(qt.webChannelTransport, function (c) {"
                                   " c.objects.QMPreviewPagePort.descriptionDidChange(%1,"
                                   " '<b onclick=\"steal()\">sale</b><script>steal()</script>'); }); return 1; })()")
                        .arg(m_view->loadGeneration()));
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("sale")); }));
    EXPECT_EQ(storedDescription(), QStringLiteral("<b>sale</b>"));
}

TEST_F(EditingPreview, AnswersOfAnOlderPageAreDropped)
{
    // The generation of the page that is about to be replaced, together with a script answer asked
    // of that page.
    const int older = m_view->loadGeneration();
    bool answered = false;
    // The answer to a script sent to the older page must never run its callback once a newer page
    // has loaded.
    m_view->runScript(QStringLiteral("1"), [&](const QVariant&) { answered = true; });
    load();
    // Both reports are sent in order from the new page, so once "current" is stored the report
    // tagged with the old generation has already been handled.
    page().evaluate(
        QStringLiteral("(function(){ new QWebChannel(qt.webChannelTransport, function (c) {"
                       " c.objects.QMPreviewPagePort.descriptionDidChange(%1, 'stale');"
                       " c.objects.QMPreviewPagePort.descriptionDidChange(%2, 'current'); }); return 1; })()")
            .arg(older)
            .arg(m_view->loadGeneration()));
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription() == QStringLiteral("current"); }));
    EXPECT_FALSE(answered);
}

// The engine could drop a page asked for while another was still loading and then report the end
// of neither, so that no page ever connected: the preview could not be edited and went on showing
// the placeholders of the pictures whose copies had come meanwhile. A page asked for while another
// loads waits for it; of several, the newest is shown.
TEST_F(EditingPreview, APageAskedForWhileAnotherLoadsIsShownOnceThatHasLoaded)
{
    // Each load the view begins, as the engine reports its start and its end.
    QList<std::pair<QUrl, QWebEngineLoadingInfo::LoadStatus>> reports;
    // The view is the connection's context, so the connection ends when the view is destroyed.
    QObject::connect(m_view->page(), &QWebEnginePage::loadingChanged, m_view.get(),
                     [&reports](const QWebEngineLoadingInfo& info) {
                         reports.append({info.url(), info.status()});
                     });
    // Sets the title and returns a fresh page built from the item, so each load can be told apart
    // by its title.
    const auto pageTitled = [this](const QString& title) {
        m_item->setTitle(title);
        return QMPreviewGenerator::previewGeneratorForItem(m_item)->htmlPreview();
    };

    m_view->loadPreviewHTML(pageTitled(QStringLiteral("First camera")));
    // The second and third pages are requested only after the engine has reported that the first
    // one started, so they arrive while it is still loading.
    ASSERT_TRUE(dw::test::waitUntil([&reports] { return !reports.isEmpty(); }));
    ASSERT_EQ(reports.first().second, QWebEngineLoadingInfo::LoadStartedStatus);
    m_view->loadPreviewHTML(pageTitled(QStringLiteral("Second camera")));
    m_view->loadPreviewHTML(pageTitled(QStringLiteral("Third camera")));
    ASSERT_TRUE(page().waitForConnection());
    // Of the pages requested while the first was loading, the newest is the one shown.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('qm_htmlediting_title_design').textContent")),
              QStringLiteral("Third camera"));

    // No load began before the one before it had ended, and the last is the page shown.
    QUrl underWay;
    // Each start must come when no load is under way, and each end must belong to the load under
    // way; "underWay" holds the URL between a start and its end.
    for (const auto& [url, status] : reports) {
        SCOPED_TRACE(url.toString().toStdString());
        if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
            EXPECT_TRUE(underWay.isEmpty()) << "began while " << underWay.toString().toStdString() << " loaded";
            underWay = url;
        } else {
            EXPECT_EQ(url, underWay);
            underWay.clear();
        }
    }
    EXPECT_TRUE(underWay.isEmpty());
    ASSERT_FALSE(reports.isEmpty());
    // The last report is a successful end at the view's own preview address.
    EXPECT_EQ(reports.last().first, m_view->previewURL());
    EXPECT_EQ(reports.last().second, QWebEngineLoadingInfo::LoadSucceededStatus);
}

TEST_F(EditingPreview, LinksNeverNavigateThePage)
{
    QList<QUrl> opened;
    // Records every URL handed to the desktop and reports it as opened; TearDown removes this
    // opener.
    dw::setDesktopURLOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QUrl shown = m_view->url();
    // Inserts two large block links at the top of the body so that clicks land on them.
    page().evaluate(QStringLiteral(
        "(function(){ [['https', 'https://shop.example/about'], ['file', 'file:///etc/passwd']].forEach(function (l) {"
        " var a = document.createElement('a'); a.id = 'link-' + l[0]; a.href = l[1]; a.textContent = l[0];"
        " a.style.display = 'block'; a.style.fontSize = '30px'; document.body.insertBefore(a, "
        "document.body.firstChild); });"
        " return 1; })()"));
    // Clicks an internal link of the page; it reaches the delegate with its internal scheme and
    // action path instead of navigating.
    page().click(QStringLiteral("a[href^=\"qminternal:\"]"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return !m_delegate.internal.isEmpty(); }));
    EXPECT_EQ(m_delegate.internal.first().scheme(), QStringLiteral("qminternal"));
    EXPECT_EQ(m_delegate.internal.first().path(), QStringLiteral("/webviewAddSubtitleAction_"));

    // A web link goes to the desktop opener and nowhere else.
    page().click(QStringLiteral("#link-https"));
    ASSERT_TRUE(dw::test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://shop.example/about"))});
    page().click(QStringLiteral("#link-file"));
    // A script round trip gives the click time to be handled before the count is checked.
    page().evaluate(QStringLiteral("1"));
    EXPECT_EQ(opened.size(), 1) << "a file address never reaches the desktop";
    // The page is never left: same URL, still connected, and the inserted link is still in the
    // DOM, so no reload happened.
    EXPECT_EQ(m_view->url(), shown);
    EXPECT_TRUE(m_view->isPageConnected());
    EXPECT_TRUE(page().evaluate(QStringLiteral("!!document.getElementById('link-file')")).toBool());
}

TEST_F(EditingPreview, PastingAPictureIntoTheDescriptionInsertsNone)
{
    focusDescription();
    // The clipboard holds both a picture and markup containing an image; the clipboard takes
    // ownership of the data.
    auto* data = new QMimeData;
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    data->setHtml(QStringLiteral("<img src=\"file:///etc/passwd\"><b>bold</b>"));
    QApplication::clipboard()->setMimeData(data);
    page().key(Qt::Key_V, Qt::ControlModifier);
    // The program pastes through a script of its own, which stores the description.
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("bold")); }));
    // Neither the page nor the stored description gains an image, while the bold formatting from
    // the markup is kept.
    EXPECT_FALSE(descriptionDivHTML().contains(QStringLiteral("<img")));
    EXPECT_FALSE(storedDescription().contains(QStringLiteral("<img")));
    EXPECT_TRUE(storedDescription().contains(QStringLiteral("<b>bold</b>"))) << "the markup's formatting stays";

    // Plain text pastes as the seller sees it.
    QApplication::clipboard()->setText(QStringLiteral(" <i>as typed</i>"));
    page().key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("as typed")); }));
    EXPECT_TRUE(storedDescription().contains(QStringLiteral("&lt;i&gt;as typed&lt;/i&gt;")));
}

TEST_F(EditingPreview, PastingRichTextKeepsItsFormatting)
{
    struct Row
    {
        const char* name;
        const char* type;
        QByteArray data;
        QStringList stored;
    };
    // Each row pastes one clipboard type and lists the fragments that must be stored after the
    // original text.
    const Row rows[] = {
        {"rich text",
         "text/rtf",
         QByteArrayLiteral("{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 {\\b Sturdy} and "
                           "{\\i quiet}.}"),
         {QStringLiteral("<b><font size=\"3\" face=\"Helvetica\">Sturdy</font></b>"), QStringLiteral("<i>quiet</i>")}},
        {"markup of another program",
         "text/html",
         QByteArrayLiteral("<meta charset=\"utf-8\"><!--StartFragment--><b>Solid</b> <u>oak</u>"
                           "<img src=\"https://pics.example/a.jpg\" onerror=\"steal()\"><script>steal()</script>"
                           "<!--EndFragment-->"),
         {QStringLiteral("<b>Solid</b>"), QStringLiteral("<u>oak</u>")}},
        // A browser writes the computed style of the page it was copied from into the copy: only
        // what the format toolbar makes stays.
        {"a browser's copy",
         "text/html",
         QByteArrayLiteral("<meta charset=\"utf-8\"><span style=\"color: rgb(200, 0, 0); font-family: Verdana; "
                           "font-size: 24px; font-variant-ligatures: normal; orphans: 2; white-space: normal; "
                           "background-color: rgb(255, 255, 255); display: inline !important;\">Sharp</span>"),
         {QStringLiteral(
             "<span style=\"color: rgb(200, 0, 0); font-family: Verdana; font-size: 24px;\">Sharp</span>")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same description and a freshly loaded page, so pastes do not
        // pile up.
        m_item->setItemDescriptionString(dw::StyledText(QStringLiteral("Works well.")));
        load();
        focusDescription();
        auto* data = new QMimeData;
        data->setData(QLatin1String(row.type), row.data);
        QApplication::clipboard()->setMimeData(data);
        page().key(Qt::Key_V, Qt::ControlModifier);
        // Waits for the last expected fragment, then checks every fragment and that the paste came
        // after the original text.
        ASSERT_TRUE(dw::test::waitUntil([&] { return storedDescription().contains(row.stored.last()); }))
            << qPrintable(storedDescription());
        for (const QString& part : row.stored)
            EXPECT_TRUE(storedDescription().contains(part)) << qPrintable(storedDescription());
        EXPECT_TRUE(storedDescription().startsWith(QStringLiteral("Works well.")));
        // None of the dropped pieces may remain anywhere in the stored description.
        for (const char* gone : {"<img", "script", "steal", "StartFragment", "orphans", "background-color"})
            EXPECT_FALSE(storedDescription().contains(QLatin1String(gone))) << qPrintable(storedDescription());
    }
}

// A size or a line height keeps the selection, so that the next command acts on the same text.
TEST_F(EditingPreview, SizeAndLineHeightKeepTheSelection)
{
    // Selects the whole contents of the description's inner division.
    const QString selectAll =
        QStringLiteral("(function(){ var d = document.getElementById('%1').firstChild; var r = document.createRange();"
                       " r.selectNodeContents(d); var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                       " return 1; })()")
            .arg(kDescription);
    const QString selected = QStringLiteral("window.getSelection().toString()");

    focusDescription();
    page().evaluate(selectAll);
    // Size 18 is stored as "18px", and the selection still covers the whole text afterwards.
    m_format->fontSizeMenuAction(QStringLiteral("18"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("18px")); }));
    EXPECT_EQ(js(selected), QStringLiteral("Works well."));
    // Bold then acts on the same selection, so the entire text ends up inside a <b> element.
    m_format->boldAction();
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("<b>")); }));
    EXPECT_EQ(js(QStringLiteral("document.querySelector('#%1 b').textContent").arg(kDescription)),
              QStringLiteral("Works well."))
        << qPrintable(storedDescription());

    // Second half: a fresh page with the same text, for line height followed by size.
    m_item->setItemDescriptionString(dw::StyledText(QStringLiteral("Works well.")));
    load();
    focusDescription();
    page().evaluate(selectAll);
    // Line height 1.5 is stored as "150%", and the selection is kept.
    m_format->lineHeightMenuAction(QStringLiteral("1.5"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("150%")); }));
    EXPECT_EQ(js(selected), QStringLiteral("Works well."));
    m_format->fontSizeMenuAction(QStringLiteral("24"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("24px")); }));
    // A bullet list over the selection gives one list item holding the whole text, with no empty
    // item above it.
    m_format->toggleBulletList();
    ASSERT_TRUE(dw::test::waitUntil([this] { return storedDescription().contains(QStringLiteral("<ul")); }));
    EXPECT_EQ(page().evaluate(QStringLiteral("document.querySelectorAll('#%1 li').length").arg(kDescription)).toInt(),
              1)
        << "no empty item above the text: " << qPrintable(storedDescription());
    EXPECT_EQ(js(QStringLiteral("document.querySelector('#%1 li').textContent").arg(kDescription)),
              QStringLiteral("Works well."));
}

TEST_F(EditingPreview, ToolbarListsAndIndentationWriteTheirMarkup)
{
    m_item->setItemDescriptionString(dw::StyledText(QStringLiteral("<div>one</div><div>two</div>")));
    load();
    focusDescription();
    // Selects from the start of "one" to offset 3 in "two", which is the end of the second
    // division.
    page().evaluate(
        QStringLiteral("(function(){ var d = document.getElementById('%1').firstChild; var r = document.createRange();"
                       " r.setStart(d.firstChild.firstChild, 0); r.setEnd(d.lastChild.firstChild, 3);"
                       " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); return 1; })()")
            .arg(kDescription));
    m_format->toggleBulletList();
    // Both divisions become items of one list with the margin style shown, and the first division
    // is gone.
    const QString list = QStringLiteral("<ul style=\"margin: 0 0 0 17px; padding: 0;\"><li>one</li><li>two</li></ul>");
    ASSERT_TRUE(dw::test::waitUntil([&] { return storedDescription().contains(list); }))
        << qPrintable(storedDescription());
    EXPECT_FALSE(storedDescription().contains(QStringLiteral("<div>one</div>")));

    page().placeCaretAtEnd(QStringLiteral("li:last-child"));
    // Each indent step adds 15px to the item: 15px after one step, 30px after two.
    m_format->increaseListElementIndention();
    ASSERT_TRUE(dw::test::waitUntil([&] {
        return storedDescription().contains(QStringLiteral("<li style=\"margin:0 0 0 15px\">two</li>"));
    })) << qPrintable(storedDescription());
    m_format->increaseListElementIndention();
    ASSERT_TRUE(dw::test::waitUntil(
        [&] { return storedDescription().contains(QStringLiteral("<li style=\"margin:0 0 0 30px\">two</li>")); }));
    // Two steps back leave an empty style attribute on the item.
    m_format->decreaseListElementIndention();
    m_format->decreaseListElementIndention();
    ASSERT_TRUE(dw::test::waitUntil([&] {
        return storedDescription().contains(QStringLiteral("<li style=\"\">two</li>"));
    })) << qPrintable(storedDescription());

    // Out of the list again: the item becomes a division of its own.
    m_format->toggleBulletList();
    ASSERT_TRUE(dw::test::waitUntil([&] { return storedDescription().contains(QStringLiteral("<div>two</div>")); }))
        << qPrintable(storedDescription());
    EXPECT_TRUE(storedDescription().contains(QStringLiteral("<li>one</li></ul>")));
}

TEST_F(EditingPreview, ToolbarFollowsTheSelection)
{
    m_item->setItemDescriptionString(dw::StyledText(QStringLiteral("<b>strong</b> plain")));
    load();
    focusDescription();
    // Puts a collapsed caret at offset 1 inside the bold text.
    page().evaluate(
        QStringLiteral("(function(){ var b = document.querySelector('#%1 b'); var r = document.createRange();"
                       " r.setStart(b.firstChild, 1); r.collapse(true); var s = window.getSelection();"
                       " s.removeAllRanges(); s.addRange(r); return 1; })()")
            .arg(kDescription));
    // The toolbar reports bold at the caret and allows editing there.
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_format->selectionHasBold(); }));
    EXPECT_TRUE(m_format->currentSelectionAllowsEditing());

    // In the title the toolbar has nothing to do and keeps its flags.
    clickInto(QStringLiteral("#qm_htmlediting_title_design"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return !m_format->currentSelectionAllowsEditing(); }));
    EXPECT_TRUE(m_format->selectionHasBold());
}
