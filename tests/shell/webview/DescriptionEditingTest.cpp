// Editing a listing's description in its document window as a seller does: keys typed into the
// page, the Edit menu, the format toolbar and its text-block menu, then File ▸ Save and the saved
// file read back.

#include "description/QMDesignTemplateManager.h"
#include "description/QMTextBlockManager.h"
#include "description/widgets/QMHoverIconButton.h"
#include "description/widgets/QMPreviewWebView.h"
#include "description/widgets/QMTextBlockWindow.h"
#include "description/widgets/QMWebEditor.h"
#include "description/widgets/QMWebViewFormatController.h"

#include "DWKit/gui/QMUndoManager.h"
#include "DWKit/widgets/NSMenu+DWExtensions.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"

#include "platform/core/UserDefaults.h"
#include "platform/text/RtfCodec.h"
#include "platform/text/StyledText.h"

#include "shell/QMBAppController.h"
#include "shell/QMBApplication.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBSettingsPane.h"

#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/preview/PreviewPageDriver.h"
#include "tests/support/preview/RealKeyboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUndoCommand>
#include <gtest/gtest.h>

namespace {

const QString kDescription = QStringLiteral("qm_htmlediting_description_identifier");
const QString kOriginal = QStringLiteral("Bellows are light-tight.");

// A step of the document's own history, as the window's fields and commands push them: `done` lists
// the steps in effect.
class DocumentStep final : public QUndoCommand
{
public:
    DocumentStep(const QString& name, QStringList& done) : QUndoCommand(name), m_done(done) {}
    void redo() override { m_done << text(); }
    void undo() override { m_done.removeOne(text()); }

private:
    QStringList& m_done;
};

class DescriptionEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        auto& designs = QMDesignTemplateManager::sharedInstance();
        designs.setMinimumQMTemplateVersion(214);
        designs.registerDesignTemplates();
        // The program's own dispatch of menu commands, with the Edit menu of the application.
        dw::setActionDispatcher(&QMBApplication::sendAction);
        m_controller = QMBAppController::create();
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
        ASSERT_TRUE(m_document);
        ASSERT_TRUE(m_document->auctionWebView()) << "a display shows web pages";
        m_document->setFileName(m_xdg.path(QStringLiteral("camera.qmauction")));
        item()->setTitle(QStringLiteral("Folding camera"));
        dw::test::PreviewPageDriver::show(m_document->auctionWebView());
        m_document->resize(1280, 900);
        m_document->activateWindow();
    }

    void TearDown() override
    {
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
        m_controller.reset();
        dw::setActionDispatcher({});
    }

    std::shared_ptr<QMEbayItem> item() const { return m_document->item(); }
    QMPreviewWebView* view() const { return m_document->auctionWebView(); }
    dw::test::PreviewPageDriver page() const { return dw::test::PreviewPageDriver(view()); }
    QString stored() const { return item()->itemDescriptionString().text(); }
    QAction* action(const char* name) const { return m_document->menuBar()->findChild<QAction*>(QLatin1String(name)); }

    // The description as the listing has it, shown anew, with the caret at its end.
    void startWith(const QString& description)
    {
        item()->setItemDescriptionString(dw::StyledText(description));
        m_document->perform(QMBDocumentCommand::reloadAuctionPreview);
        const int generation = view()->loadGeneration();
        ASSERT_TRUE(dw::test::waitUntil([&] { return view()->loadGeneration() > generation; }));
        ASSERT_TRUE(page().waitForConnection());
        ASSERT_TRUE(page().waitFor(QStringLiteral("qmEditor.settings.enabled")));
        page().click(QStringLiteral("#") + kDescription);
        ASSERT_TRUE(dw::test::waitUntil(
            [this] { return m_document->webEditor()->webviewEditingCurrentNodeID() == kDescription; }));
        ASSERT_TRUE(page().waitFor(QStringLiteral("!qmEditor.descriptionCheckPending")));
        page().placeCaretAtEnd(QStringLiteral("#") + kDescription + QStringLiteral(" > div"));
    }

    // The caret in the filler's first word, after "Des", where a click into it puts it.
    void placeCaretInFiller()
    {
        page().evaluate(QStringLiteral("(function(){ var d = document.getElementById('%1').firstChild;"
                                       " var t = d; while (t && t.nodeType !== 3) t = t.firstChild;"
                                       " var r = document.createRange(); r.setStart(t, 3); r.collapse(true);"
                                       " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                                       " return 1; })()")
                            .arg(kDescription));
    }

    // An input method's event to the page: its composition so far (`preedit`), or the text it
    // commits.
    void inputMethod(const QString& preedit, const QString& commit) const
    {
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty())
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1);
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit);
        QApplication::sendEvent(view()->focusProxy() ? view()->focusProxy() : view(), &event);
    }

    // Text dragged from another program and dropped at the point of the page.
    void dropText(const QString& text, QPoint point) const
    {
        QMimeData dragged;
        dragged.setText(text);
        QWidget* target = view()->focusProxy() ? view()->focusProxy() : view();
        QDragEnterEvent enter(point, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Ctrl+S, then a character typed and saved again: a change that the save set off would land
    // before the character, and so in the second save.
    QString saveTwiceWithKeys()
    {
        page().key(Qt::Key_S, Qt::ControlModifier);
        page().type(QStringLiteral("#"));
        if (!dw::test::waitUntil([this] { return stored().endsWith(u'#'); }))
            return QStringLiteral("the typed character never arrived: ") + stored();
        page().key(Qt::Key_S, Qt::ControlModifier);
        return savedDescription();
    }

    QString savedDescription() const
    {
        QString error;
        const auto containers =
            QMEbayItemContainer::containersFromDocumentFile(m_document->fileName(), 1 << 24, &error);
        if (!containers || containers->isEmpty())
            return QStringLiteral("unreadable: ") + error;
        return containers->first()->item()->itemDescriptionString().text();
    }

    // The page's context menu, opened with a right click in the description; the command with that
    // title is clicked.
    void chooseFromContextMenu(const QString& title)
    {
        QWidget* target = view()->focusProxy() ? view()->focusProxy() : view();
        const QPoint point = page().centreOf(QStringLiteral("#") + kDescription);
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, point);
        QMenu* menu = nullptr;
        ASSERT_TRUE(dw::test::waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        QAction* command = nullptr;
        for (QAction* item : menu->actions()) {
            if (QString(item->text()).remove(u'&') == title)
                command = item;
        }
        ASSERT_TRUE(command) << qPrintable(title);
        ASSERT_TRUE(command->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(command).center());
        ASSERT_TRUE(dw::test::waitUntil([] { return !QApplication::activePopupWidget(); }));
    }

    void selectText(const QString& text)
    {
        page().evaluate(QStringLiteral("(function(){ var d = document.getElementById('%1').firstChild;"
                                       " var t = d.firstChild; var at = t.data.indexOf(%2);"
                                       " var r = document.createRange(); r.setStart(t, at); r.setEnd(t, at + %3);"
                                       " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                                       " return 1; })()")
                            .arg(kDescription, QMPreviewWebView::scriptLiteral(text))
                            .arg(text.size()));
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    std::shared_ptr<QMBAppController> m_controller;
    QMBDocument* m_document = nullptr;
};

} // namespace

TEST_F(DescriptionEditing, OnePasteIsOneCopyWhateverSavesAfterIt)
{
    struct Row
    {
        const char* name;
        std::function<void()> paste;
    };
    const Row rows[] = {
        {"Ctrl+V", [this] { page().key(Qt::Key_V, Qt::ControlModifier); }},
        {"Edit menu", [this] { action("pasteAction")->trigger(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startWith(kOriginal);
        QApplication::clipboard()->setText(QStringLiteral(" Lens is clear."));
        row.paste();
        ASSERT_TRUE(dw::test::waitUntil([this] { return stored().contains(QStringLiteral("clear")); }));
        EXPECT_EQ(saveTwiceWithKeys(), kOriginal + QStringLiteral(" Lens is clear.#"));
        EXPECT_EQ(stored(), kOriginal + QStringLiteral(" Lens is clear.#"));
    }
}

// A new listing's description shows the filler until the seller writes. The first key, wherever
// the caret stands in the filler, replaces all of it, and so does a paste; Backspace or Delete
// takes it away. The saved file holds only what the seller wrote, nothing the filler left. Undone
// back to the filler, the next key replaces it again, and so does a text dropped on it. Keys
// pressed on the display itself with a German layout take the roads a seller's letters take there
// (a dead key and the letter after it, a compose sequence), and so do an emoji picker's emoji and an
// input method's composition: each as the first input replaces the filler, and every key after it
// arrives.
TEST_F(DescriptionEditing, TheFirstKeyInTheFillerReplacesItWhole)
{
    const dw::test::RealKeyboard german(QStringLiteral("de"), QStringLiteral("compose:ralt"));
    const auto press = [this, &german](const QStringList& keys) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_document)) << "the keys go to the active window";
        ASSERT_TRUE(german.press(keys));
    };
    struct Row
    {
        const char* name;
        std::function<void()> write;
        QString written;
        bool realKeys = false;
    };
    const Row rows[] = {
        {"typed", [this] { page().type(QStringLiteral("ABC")); }, QStringLiteral("ABC")},
        {"one key", [this] { page().type(QStringLiteral("X")); }, QStringLiteral("X")},
        {"a space the seller typed", [this] { page().type(QStringLiteral("A B")); }, QStringLiteral("A B")},
        {"Backspace, then typed",
         [this] {
             page().key(Qt::Key_Backspace);
             page().type(QStringLiteral("ABC"));
         },
         QStringLiteral("ABC")},
        {"Delete, then typed",
         [this] {
             page().key(Qt::Key_Delete);
             page().type(QStringLiteral("ABC"));
         },
         QStringLiteral("ABC")},
        {"pasted",
         [this] {
             QApplication::clipboard()->setText(QStringLiteral("Lens is clear."));
             page().key(Qt::Key_V, Qt::ControlModifier);
         },
         QStringLiteral("Lens is clear.")},
        {"typed, undone, typed again",
         [this] {
             page().type(QStringLiteral("XY"));
             ASSERT_TRUE(dw::test::waitUntil([this] { return stored() == QStringLiteral("XY"); }))
                 << qPrintable(stored());
             page().key(Qt::Key_Z, Qt::ControlModifier);
             ASSERT_TRUE(dw::test::waitUntil([this] { return stored().isEmpty(); })) << qPrintable(stored());
             ASSERT_TRUE(page().waitFor(QStringLiteral("document.getElementById('%1').textContent.indexOf("
                                                       "'Describe your item here') >= 0")
                                            .arg(kDescription)));
             placeCaretInFiller();
             page().type(QStringLiteral("ABC"));
         },
         QStringLiteral("ABC")},
        {"\u00b4 then e, then more letters",
         [&] {
             press({QStringLiteral("dead_acute"), QStringLiteral("e"), QStringLiteral("t"), QStringLiteral("u"),
                    QStringLiteral("d"), QStringLiteral("e")});
         },
         QStringLiteral("\u00e9tude"), true},
        {"^ then Space",
         [&] {
             press({QStringLiteral("dead_circumflex"), QStringLiteral("space"), QStringLiteral("o"),
                    QStringLiteral("k")});
         },
         QStringLiteral("^ok"), true},
        {"` then a",
         [&] {
             press({QStringLiteral("dead_grave"), QStringLiteral("a"), QStringLiteral("space"), QStringLiteral("l"),
                    QStringLiteral("a")});
         },
         QStringLiteral("\u00e0 la"), true},
        {"a compose sequence",
         [&] {
             press({QStringLiteral("Multi_key"), QStringLiteral("o"), QStringLiteral("c"), QStringLiteral("space"),
                    QStringLiteral("o"), QStringLiteral("k")});
         },
         QStringLiteral("\u00a9 ok"), true},
        {"a text dropped on it, then typed",
         [this] {
             dropText(QStringLiteral("Lens is clear."),
                      page().centreOf(QStringLiteral("#") + kDescription + QStringLiteral(" > div")));
             ASSERT_TRUE(dw::test::waitUntil([this] { return stored() == QStringLiteral("Lens is clear."); }))
                 << qPrintable(stored());
             page().type(QStringLiteral(" Ok"));
         },
         QStringLiteral("Lens is clear. Ok")},
        // What an emoji picker and an input method hand the page through the toolkit.
        {"an emoji picker's emoji",
         [this] {
             inputMethod(QString(), QStringLiteral("\U0001F4A1"));
             page().type(QStringLiteral(" ok"));
         },
         QStringLiteral("\U0001F4A1 ok")},
        {"an input method's composition",
         [this] {
             inputMethod(QStringLiteral("\u306b"), QString());
             inputMethod(QStringLiteral("\u306b\u307b"), QString());
             inputMethod(QString(), QStringLiteral("\u65e5\u672c"));
             page().type(QStringLiteral("!"));
         },
         QStringLiteral("\u65e5\u672c!")},
        // Whatever came with the first input, up to its settling into the description, is kept:
        // a dead key's letter and the blank typed at once after it (on a busy machine), here a
        // blank the input method brings itself.
        {"an input method's text ending in a blank",
         [this] {
             inputMethod(QString(), QStringLiteral("\u65e5\u672c "));
             ASSERT_TRUE(dw::test::waitUntil([this] { return !stored().isEmpty(); }));
             page().type(QStringLiteral("ok"));
         },
         QStringLiteral("\u65e5\u672c ok")},
    };
    bool realKeysLeftOut = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.realKeys && !german.isAvailable()) {
            realKeysLeftOut = true;
            continue;
        }
        startWith(QString());
        ASSERT_TRUE(page().waitFor(
            QStringLiteral("document.getElementById('%1').textContent.indexOf('Describe your item here') >= 0")
                .arg(kDescription)))
            << "an empty description shows the filler";
        placeCaretInFiller();
        row.write();
        ASSERT_TRUE(dw::test::waitUntil([&] { return stored() == row.written; })) << qPrintable(stored());
        page().key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(savedDescription(), row.written);
        EXPECT_TRUE(page().waitFor(
            QStringLiteral("document.getElementById('%1').textContent.indexOf('Lorem') < 0").arg(kDescription)));
    }
    if (realKeysLeftOut)
        GTEST_SKIP() << "the rows of keys pressed on the display: " << german.whyNotAvailable().toStdString();
}

// The page and the settings pane show one subtitle. Typed in the pane, it shows in the page's
// header at once (its field and "Remove subtitle", no "Add a subtitle"); emptied there, the header
// offers "Add a subtitle" again. That link gives the field the keyboard with the new subtitle
// selected, so the keys typed next replace it, in the page, the pane and the saved file; "Remove
// subtitle" takes it away. No new page is made for any of it.
TEST_F(DescriptionEditing, ThePageAndThePaneShowOneSubtitle)
{
    QLineEdit* pane = QMBDocumentForTesting::settingsPane(*m_document)->subTitleLineEdit;
    const QString field = QStringLiteral("document.getElementById('qm_htmlediting_subtitle_preview')");
    // What the header shows: the field's text, or "+" where it offers "Add a subtitle" instead;
    // "-" where it offers neither or both.
    const auto header = [&] {
        return page()
            .evaluate(
                QStringLiteral("(function(){ var shown = function (e) { return !!e && e.getClientRects().length > 0; };"
                               " var f = %1, add = document.querySelector('.qv-add-subtitle'),"
                               " remove = document.querySelector('.qv-remove-subtitle');"
                               " if (shown(f) && shown(remove) && !shown(add)) return f.value;"
                               " if (!shown(f) && !shown(remove) && shown(add)) return '+';"
                               " return '-'; })()")
                    .arg(field))
            .toString();
    };
    const auto headerShows = [&](const QString& wanted) {
        return dw::test::waitUntil([&] { return header() == wanted; });
    };
    item()->setSubTitle(QString());
    startWith(kOriginal);
    const int generation = view()->loadGeneration();
    ASSERT_TRUE(headerShows(QStringLiteral("+"))) << qPrintable(header());

    QTest::mouseClick(pane, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->hasFocus(); }, dw::test::kEventGuardMilliseconds));
    QTest::keyClicks(pane, QStringLiteral("Green shade"));
    EXPECT_TRUE(headerShows(QStringLiteral("Green shade"))) << qPrintable(header());
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_Backspace);
    EXPECT_TRUE(headerShows(QStringLiteral("+"))) << qPrintable(header());
    ASSERT_TRUE(item()->subTitle().isEmpty());

    page().click(QStringLiteral(".qv-add-subtitle"));
    ASSERT_TRUE(page().waitFor(QStringLiteral("document.activeElement === %1").arg(field)));
    page().type(QStringLiteral("Mint"));
    EXPECT_TRUE(dw::test::waitUntil([this] { return item()->subTitle() == QStringLiteral("Mint"); }))
        << qPrintable(item()->subTitle());
    EXPECT_TRUE(headerShows(QStringLiteral("Mint"))) << qPrintable(header());
    EXPECT_EQ(pane->text(), QStringLiteral("Mint"));
    page().key(Qt::Key_S, Qt::ControlModifier);
    QString error;
    const auto saved = QMEbayItemContainer::containersFromDocumentFile(m_document->fileName(), 1 << 24, &error);
    ASSERT_TRUE(saved && !saved->isEmpty()) << error.toStdString();
    EXPECT_EQ(saved->first()->item()->subTitle(), QStringLiteral("Mint"));

    page().click(QStringLiteral(".qv-remove-subtitle"));
    EXPECT_TRUE(dw::test::waitUntil([this] { return item()->subTitle().isEmpty(); }));
    EXPECT_TRUE(headerShows(QStringLiteral("+"))) << qPrintable(header());
    EXPECT_EQ(pane->text(), QString());
    EXPECT_EQ(view()->loadGeneration(), generation) << "the page showed every change as it came";
}

// Other places of the page that the first input replaces take every way letters arrive alike: the
// design's title, which shows a placeholder while the listing has none, and the header's subtitle,
// which "Add a subtitle" fills with a selected word. Keys pressed on the display with a German
// layout (dead keys, a compose sequence), an emoji picker's emoji, a plain key and a dropped text,
// each as the first input there, replace it, and every key after it arrives, in the listing and the
// saved file.
TEST_F(DescriptionEditing, TheFirstInputInAnEmptyTitleOrANewSubtitleReplacesWhatItShows)
{
    const dw::test::RealKeyboard german(QStringLiteral("de"), QStringLiteral("compose:ralt"));
    if (!german.isAvailable())
        GTEST_SKIP() << german.whyNotAvailable().toStdString();
    const auto press = [this, &german](const QStringList& keys) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_document)) << "the keys go to the active window";
        ASSERT_TRUE(german.press(keys));
    };
    const QString title = QStringLiteral("qm_htmlediting_title_design");
    const QString subtitle = QStringLiteral("qm_htmlediting_subtitle_preview");
    const struct Place
    {
        const char* name;
        std::function<void()> enter;
        std::function<QString()> value;
        const char* key; // in the listing
        QString selector;
    } places[] = {
        {"the design's empty title",
         [&] {
             item()->setTitle(QString());
             item()->setUseDesignTemplate(true);
             item()->setDesignTemplateIdentifier(QStringLiteral("com.quillmart.design.harbour-blue"));
             startWith(kOriginal);
             ASSERT_TRUE(page().waitFor(QStringLiteral("!!document.getElementById('%1')").arg(title)))
                 << "the design shows the title";
             page().click(u'#' + title);
             ASSERT_TRUE(
                 dw::test::waitUntil([&] { return m_document->webEditor()->webviewEditingCurrentNodeID() == title; }));
         },
         [this] { return item()->title(); }, "title", u'#' + title},
        {"the header's new subtitle",
         [&] {
             item()->setSubTitle(QString());
             startWith(kOriginal);
             page().click(QStringLiteral(".qv-add-subtitle"));
             ASSERT_TRUE(page().waitFor(QStringLiteral("document.activeElement === document.getElementById('%1')"
                                                       " && document.activeElement.selectionEnd > 0")
                                            .arg(subtitle)));
             ASSERT_TRUE(dw::test::waitUntil([this] { return !item()->subTitle().isEmpty(); }));
         },
         [this] { return item()->subTitle(); }, "subTitle", u'#' + subtitle},
    };
    const struct Input
    {
        const char* name;
        std::function<void(const Place&)> write;
        QString written;
    } inputs[] = {
        {"typed", [this](const Place&) { page().type(QStringLiteral("Lamp")); }, QStringLiteral("Lamp")},
        {"a text dropped on it, then typed",
         [this](const Place& place) {
             dropText(QStringLiteral("Lamp"), page().centreOf(place.selector));
             ASSERT_TRUE(dw::test::waitUntil([&] { return place.value() == QStringLiteral("Lamp"); }))
                 << qPrintable(place.value());
             page().type(QStringLiteral(" ok"));
         },
         QStringLiteral("Lamp ok")},
        {"\u00b4 then e, then more letters",
         [&](const Place&) {
             press({QStringLiteral("dead_acute"), QStringLiteral("e"), QStringLiteral("t"), QStringLiteral("u"),
                    QStringLiteral("d"), QStringLiteral("e")});
         },
         QStringLiteral("\u00e9tude")},
        {"^ then Space",
         [&](const Place&) {
             press({QStringLiteral("dead_circumflex"), QStringLiteral("space"), QStringLiteral("o"),
                    QStringLiteral("k")});
         },
         QStringLiteral("^ok")},
        {"a compose sequence",
         [&](const Place&) {
             press({QStringLiteral("Multi_key"), QStringLiteral("o"), QStringLiteral("c"), QStringLiteral("space"),
                    QStringLiteral("o"), QStringLiteral("k")});
         },
         QStringLiteral("\u00a9 ok")},
        {"an emoji picker's emoji",
         [&](const Place&) {
             inputMethod(QString(), QStringLiteral("\U0001F4A1"));
             press({QStringLiteral("space"), QStringLiteral("o"), QStringLiteral("k")});
         },
         QStringLiteral("\U0001F4A1 ok")},
    };
    for (const Place& place : places) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(std::string(place.name) + ", " + input.name);
            place.enter();
            input.write(place);
            ASSERT_TRUE(dw::test::waitUntil([&] { return place.value() == input.written; }))
                << qPrintable(place.value());
            page().key(Qt::Key_S, Qt::ControlModifier);
            QString error;
            const auto saved = QMEbayItemContainer::containersFromDocumentFile(m_document->fileName(), 1 << 24, &error);
            ASSERT_TRUE(saved && !saved->isEmpty()) << error.toStdString();
            EXPECT_EQ(saved->first()->item()->valueForKey(QLatin1String(place.key)).toString(), input.written);
        }
    }
}

TEST_F(DescriptionEditing, RedoOfAFontSizeRestoresTheSameMarkup)
{
    const QString sized = QStringLiteral("<span style=\"font-size: 24px;\">Bellows</span> are light-tight.");
    struct Row
    {
        const char* name;
        std::function<void()> undo;
        std::function<void()> redo;
    };
    const Row rows[] = {
        {"Ctrl+Z and Ctrl+Shift+Z", [this] { page().key(Qt::Key_Z, Qt::ControlModifier); },
         [this] { page().key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Edit menu", [this] { action("undoAction")->trigger(); }, [this] { action("redoAction")->trigger(); }},
        {"context menu", [this] { chooseFromContextMenu(QStringLiteral("Undo")); },
         [this] { chooseFromContextMenu(QStringLiteral("Redo")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startWith(kOriginal);
        selectText(QStringLiteral("Bellows"));
        m_document->preview()->formatController()->fontSizeMenuAction(QStringLiteral("24"));
        ASSERT_TRUE(dw::test::waitUntil([this] { return stored().contains(QStringLiteral("24px")); }));
        EXPECT_EQ(stored(), sized);

        row.undo();
        ASSERT_TRUE(dw::test::waitUntil([this] { return !stored().contains(QStringLiteral("24px")); }))
            << qPrintable(stored());
        EXPECT_EQ(stored(), kOriginal);
        row.redo();
        ASSERT_TRUE(dw::test::waitUntil([this] { return stored().contains(QStringLiteral("24px")); }));
        page().key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(savedDescription(), sized) << "the same span, no empty one, no <font>";
    }
}

TEST_F(DescriptionEditing, TheEditorsOwnTextPastesWithoutThePagesStyle)
{
    startWith(QStringLiteral("<b>Bellows</b> are light-tight."));
    page().evaluate(QStringLiteral("(function(){ var d = document.getElementById('%1').firstChild;"
                                   " var r = document.createRange(); r.selectNodeContents(d);"
                                   " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); return 1; })()")
                        .arg(kDescription));
    QApplication::clipboard()->clear();
    page().key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(dw::test::waitUntil([] {
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        return copied && copied->html().contains(QStringLiteral("Bellows"));
    }));
    page().placeCaretAtEnd(QStringLiteral("#") + kDescription + QStringLiteral(" > div"));
    page().key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(dw::test::waitUntil([this] { return stored().count(QStringLiteral("Bellows")) == 2; }))
        << qPrintable(stored());
    EXPECT_EQ(stored().count(QStringLiteral("<b>Bellows</b>")), 2) << qPrintable(stored());
    EXPECT_FALSE(stored().contains(QStringLiteral("style="))) << qPrintable(stored());
}

TEST_F(DescriptionEditing, TextBlockMenuOfTheToolbarInsertsAndAddsBlocks)
{
    ASSERT_TRUE(QMTextBlockManager::sharedInstance().saveTextBlocks({QVariantMap{
        {QStringLiteral("name"), QStringLiteral("Shipping terms")},
        {QStringLiteral("message"), dw::rtf::write(dw::StyledText(QStringLiteral(" Ships in two days.")))}}}));
    startWith(kOriginal);
    auto* button = m_document->findChild<QMHoverIconButton*>(QStringLiteral("textBlockMenuButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(dw::test::waitUntil([button] { return button->isEnabled(); }));

    // The seller presses the button and picks the block with the keys.
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(dw::test::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList titles;
    for (QAction* item : menu->actions())
        titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Text Blocks"), QStringLiteral("Shipping terms"), QStringLiteral("-"),
                                   QStringLiteral("Add Text Block…")}));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(dw::test::waitUntil([this] { return stored().contains(QStringLiteral("two days")); }))
        << qPrintable(stored());
    EXPECT_TRUE(stored().startsWith(kOriginal)) << qPrintable(stored());
    EXPECT_TRUE(page()
                    .evaluate(QStringLiteral("document.getElementById('%1').textContent").arg(kDescription))
                    .toString()
                    .endsWith(QStringLiteral("light-tight. Ships in two days.")));

    // "Add Text Block…" opens the blocks with a new one to name and write.
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(dw::test::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(dw::test::waitUntil([this] { return m_document->findChild<QMTextBlockWindow*>(); }));
    auto* window = m_document->findChild<QMTextBlockWindow*>();
    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("textBlockNameLineEdit")), QStringLiteral("Returns"));
    QTest::keyClicks(window->findChild<QPlainTextEdit*>(QStringLiteral("textBlockTextEdit")),
                     QStringLiteral("Thirty days."));
    window->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    const QVariantList blocks = QMTextBlockManager::sharedInstance().allTextBlocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Returns"));
    EXPECT_EQ(QMTextBlockManager::sharedInstance().valueForKey(QStringLiteral("Returns")).toString(),
              QStringLiteral("Thirty days."));
    EXPECT_EQ(QMTextBlockManager::sharedInstance().valueForKey(QStringLiteral("Shipping_terms")).toString(),
              QStringLiteral(" Ships in two days."))
        << "the untouched block keeps its stored text";
}

// A text block chosen with the caret in the middle of the seller's sentence joins the sentence as
// its text: no division, no <font> and no empty paragraph in it; a block of several paragraphs
// splits the paragraph once. One undo takes the block out again; saved, it reads back as made.
TEST_F(DescriptionEditing, ATextBlockJoinsTheSentenceAtTheCaret)
{
    const QString original = QStringLiteral("<p>Bellows are light-tight. The lens is clear.</p>");
    const struct
    {
        const char* name;
        const char* block;
        const char* stored;
    } rows[] = {
        {"one paragraph", " (ships in two days)",
         "<p>Bellows are light-tight (ships in two days). The lens is clear.</p>"},
        {"three paragraphs", " and sealed.\nShips in two days.\nThe box is original",
         "<p>Bellows are light-tight and sealed.</p><p>Ships in two days.</p>"
         "<p>The box is original. The lens is clear.</p>"},
        {"a blank line between two paragraphs", ".\n\nShips in two days",
         "<p>Bellows are light-tight.</p><p><br></p><p>Ships in two days. The lens is clear.</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QMTextBlockManager::sharedInstance().saveTextBlocks(
            {QVariantMap{{QStringLiteral("name"), QStringLiteral("Terms")},
                         {QStringLiteral("message"), dw::rtf::write(dw::StyledText(QString::fromUtf8(row.block)))}}}));
        startWith(original);
        // The caret goes back with the arrow key to just after "light-tight".
        page().placeCaretAtEnd(QStringLiteral("#") + kDescription + QStringLiteral(" p"));
        for (int step = 0; step < QStringLiteral(". The lens is clear.").size(); ++step)
            page().key(Qt::Key_Left);
        ASSERT_TRUE(page().waitFor(QStringLiteral("(function(){ var s = window.getSelection();"
                                                  " return s.anchorNode && s.anchorNode.nodeType === 3 &&"
                                                  " /light-tight$/.test(s.anchorNode.data.slice(0, s.anchorOffset));"
                                                  " })()")));

        auto* button = m_document->findChild<QMHoverIconButton*>(QStringLiteral("textBlockMenuButton"));
        ASSERT_TRUE(button);
        ASSERT_TRUE(dw::test::waitUntil([button] { return button->isEnabled(); }));
        QTest::mousePress(button, Qt::LeftButton);
        ASSERT_TRUE(dw::test::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        const QString stored = QString::fromUtf8(row.stored);
        ASSERT_TRUE(dw::test::waitUntil([&] { return this->stored() != original; })) << qPrintable(this->stored());
        EXPECT_EQ(this->stored(), stored);

        page().key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(dw::test::waitUntil([&] { return this->stored() == original; })) << qPrintable(this->stored());
        page().key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(dw::test::waitUntil([&] { return this->stored() == stored; })) << qPrintable(this->stored());
        page().key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(savedDescription(), stored);
    }
}

// Undo and redo with the caret in the description walk back through the seller's steps in the
// order they were made, the page's edits and the document's own steps alike.
TEST_F(DescriptionEditing, UndoInTheDescriptionTakesTheLastStepFirst)
{
    QMUndoManager* history = m_document->undoManager();
    history->clear();
    QStringList done;
    const auto push = [&](const QString& name) {
        history->push(new DocumentStep(name, done));
        return dw::test::waitUntil([history] { return !history->isEventGroupOpen(); });
    };
    startWith(kOriginal);
    ASSERT_TRUE(push(QStringLiteral("older")));
    page().type(QStringLiteral("!"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return stored().endsWith(u'!'); }));
    ASSERT_TRUE(push(QStringLiteral("newer")));

    const QString typed = kOriginal + u'!';
    const QStringList older{QStringLiteral("older")};
    const QStringList both{QStringLiteral("older"), QStringLiteral("newer")};
    const struct
    {
        bool undo;
        QString description;
        QStringList done;
    } steps[] = {
        {true, typed, older},      // the document's step made after the typing
        {true, kOriginal, older},  // the typing
        {true, kOriginal, {}},     // the page has nothing left: the document's older step
        {false, kOriginal, older}, // redone in the order they were undone, the last one first
        {false, typed, older},     {false, typed, both}, {true, typed, older},
    };
    int number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(++number);
        page().key(Qt::Key_Z, step.undo ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(dw::test::waitUntil([&] { return stored() == step.description && done == step.done; }))
            << qPrintable(stored()) << " / " << qPrintable(done.join(u','));
    }
    history->clear();
}

// A new document asks where to save: Ctrl+V, then Ctrl+S with the caret in the description, the
// Save As dialog answered. The file holds the pasted text once.
TEST_F(DescriptionEditing, SaveAsAfterAPasteSavesOneCopy)
{
    m_document->setFileName(QString());
    startWith(kOriginal);
    QApplication::clipboard()->setText(QStringLiteral(" Lens is clear."));
    page().key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(dw::test::waitUntil([this] { return stored().contains(QStringLiteral("clear")); }));

    const QString path = m_xdg.path(QStringLiteral("lens.qvlisting"));
    bool answered = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (answered || !name || !name->isVisible())
            return;
        answered = true;
        // Written in at once: typed, a path would open the name completion's list.
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start();
    page().key(Qt::Key_S, Qt::ControlModifier);
    answer.stop();
    ASSERT_TRUE(answered) << "the Save As dialog asked where";
    ASSERT_EQ(QFileInfo(m_document->fileName()).fileName(), QStringLiteral("lens.qvlisting"));
    EXPECT_EQ(savedDescription(), kOriginal + QStringLiteral(" Lens is clear."));
    EXPECT_EQ(stored(), kOriginal + QStringLiteral(" Lens is clear."));
}

// The first edit of a styled description converts it to markup, a step of the document's history;
// once the page's own edits are undone, the next Undo in the description takes that step back.
TEST_F(DescriptionEditing, UndoInTheDescriptionReachesTheConversionOfItsFirstEdit)
{
    QMUndoManager* history = m_document->undoManager();
    history->clear();
    item()->setConvertDescriptionToHTML(true);
    m_alerts.answer(0); // "Allow" the conversion at the first click
    startWith(kOriginal);
    ASSERT_TRUE(dw::test::waitUntil([history] { return !history->isEventGroupOpen(); }));
    ASSERT_FALSE(item()->convertDescriptionToHTML());
    const QString converted = stored();
    page().type(QStringLiteral("!"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return stored().contains(u'!'); })) << qPrintable(stored());

    page().key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(dw::test::waitUntil([&] { return stored() == converted; })) << qPrintable(stored());
    EXPECT_FALSE(item()->convertDescriptionToHTML());
    page().key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dw::test::waitUntil([this] { return item()->convertDescriptionToHTML(); }));
    EXPECT_EQ(stored(), kOriginal);
    history->clear();
}
