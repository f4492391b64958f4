#include "DWKit/gui/QMUndoManager.h"
#include "description/DesignChooser/QMDesignFlowUIController.h"
#include "description/DesignChooser/QMFlowGeometry.h"
#include "description/DesignChooser/QMFlowView.h"
#include "description/DesignChooser/QMFlowViewArrayController.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDescriptionHTMLSanitizerForTesting.h"
#include "description/QMDesignTemplate.h"
#include "description/QMDesignTemplateManager.h"
#include "description/QMPreviewGenerator.h"
#include "description/QMPreviewGeneratorForTesting.h"
#include "description/widgets/QMPreviewWebView.h"
#include "description/widgets/QMPreviewWebViewForTesting.h"
#include "description/widgets/QMWebEditor.h"

#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMEbayImageTransformerTesting.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"

#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMBWebViewScriptObject.h"

#include "tests/support/HostileDescriptions.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/preview/PreviewPageDriver.h"
#include "tests/support/preview/RealKeyboard.h"
#include "tests/support/preview/RealPointer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace {

class DocumentPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        dw::UserDefaults::standard().setBool(true, QStringLiteral("HideDeleteImageWarning"));
        auto& designs = QMDesignTemplateManager::sharedInstance();
        designs.setMinimumQMTemplateVersion(214);
        designs.registerDesignTemplates();
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
        ASSERT_TRUE(m_document);
        item()->setTitle(QStringLiteral("Folding camera"));
        item()->setItemDescriptionString(dw::StyledText(QStringLiteral("Bellows are light-tight.")));
        item()->setImages({std::make_shared<QMEbayImage>(picture(QStringLiteral("front"), Qt::darkBlue), QString()),
                           std::make_shared<QMEbayImage>(picture(QStringLiteral("side"), Qt::darkRed), QString())});
        ASSERT_TRUE(m_document->auctionWebView()) << "a display shows web pages";
        dw::test::PreviewPageDriver::show(m_document->auctionWebView());
        m_document->resize(1280, 900);
        reload();
    }

    void TearDown() override
    {
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
    }

    std::shared_ptr<QMEbayItem> item() const { return m_document->item(); }
    QMPreviewWebView* view() const { return m_document->auctionWebView(); }
    dw::test::PreviewPageDriver page() const { return dw::test::PreviewPageDriver(view()); }

    QString picture(const QString& name, QColor color)
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(color);
        QString path = m_xdg.path(name + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Waits for the page that the listing as it is now gives, its pictures shown (a page with
    // placeholders for copies still being made is followed by one with them).
    void reload()
    {
        m_document->perform(QMBDocumentCommand::reloadAuctionPreview);
        const int generation = view()->loadGeneration();
        ASSERT_TRUE(dw::test::waitUntil([&] { return view()->loadGeneration() > generation; }));
        ASSERT_TRUE(dw::test::waitUntil([&] { return m_document->preview()->showsAllPictures(); }));
        ASSERT_TRUE(page().waitForConnection());
        ASSERT_TRUE(page().waitFor(QStringLiteral("qmEditor.settings.enabled")));
    }

    QString pageAddress(int index) const
    {
        return page()
            .evaluate(QStringLiteral("(function (i) { return i.getAttribute('data-qv-address') || i.src; })"
                                     "(document.querySelectorAll('img.qv-thumb')[%1])")
                          .arg(index))
            .toString();
    }

    // Calls the bridge as a script of the page does.
    void callBridge(const QString& call)
    {
        page().evaluate(QStringLiteral("(QuillmartScriptObject.%1, 1)").arg(call));
        page().evaluate(QStringLiteral("1"));
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMBDocument* m_document = nullptr;
};

} // namespace

TEST_F(DocumentPreview, TheBridgeOffersExactlyItsEightOperations)
{
    // What the page sees of the object, leaving out what the channel's own script adds to every
    // object and what every object of the toolkit has (which the channel does not let the page
    // delete or rename).
    const QStringList seen =
        page()
            .evaluate(QStringLiteral(
                "(function(){ var o = QuillmartScriptObject, own = ['unwrapQObject', 'unwrapProperties',"
                " 'propertyUpdate', 'signalEmitted', 'toJSON', 'deleteLater', 'destroyed', 'objectNameChanged'];"
                " return Object.keys(o).filter(function (k) { return k.indexOf('__') !== 0 && k.indexOf('(') < 0"
                " && own.indexOf(k) < 0 && k !== 'objectName'; }).sort(); })()"))
            .toStringList();
    QStringList expected = QMBWebViewScriptObject::webScriptNames();
    expected.sort();
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(page()
                    .evaluate(QStringLiteral("typeof QuillmartScriptObject.document === 'undefined' && "
                                             "typeof QuillmartScriptObject.item === 'undefined'"))
                    .toBool());
    callBridge(QStringLiteral("deleteLater()"));
    EXPECT_TRUE(m_document->preview()->scriptObject()) << "the page cannot delete the bridge";
}

TEST_F(DocumentPreview, InternalAddressesRunTheirCommandAndThePageStays)
{
    page().evaluate(
        QStringLiteral("(function(){ var a = document.createElement('a'); a.id = 'condition'; a.textContent = 'Used';"
                       " a.href = 'qminternal:/x/setCurrentItemConditionTo_3000'; a.style.fontSize = '30px';"
                       " document.body.insertBefore(a, document.body.firstChild); return 1; })()"));
    page().click(QStringLiteral("#condition"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return item()->conditionID() == 3000; }));
    EXPECT_EQ(view()->url().scheme(), QStringLiteral("qmpreview")) << "the link did not navigate";

    struct Case
    {
        const char* address;
        std::function<bool()> done;
    };
    item()->setSubTitle(QStringLiteral("Complete with case"));
    const Case cases[] = {
        {"qminternal:/setCurrentItemHandlingTime_?parameter=2",
         [this] { return item()->useDispatchTimeMax() && item()->dispatchTimeMax() == 2; }},
        {"qminternal:/webviewRemoveSubtitleAction_", [this] { return item()->subTitle().isEmpty(); }},
        {"qminternal:/setCurrentItemConditionTo", [this] { return item()->conditionID() == 3000; }},
        {"qminternal:/noSuchCommand_", [] { return true; }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.address);
        m_document->preview()->handleInternalURL(QUrl(QString::fromLatin1(row.address)));
        EXPECT_TRUE(row.done());
    }
    EXPECT_EQ(view()->url().scheme(), QStringLiteral("qmpreview"));
}

TEST_F(DocumentPreview, ChangesReloadOnceAndTheTitleFollowsWithoutReload)
{
    const int generation = view()->loadGeneration();
    item()->setTitle(QStringLiteral("Folding camera, 6x9"));
    ASSERT_TRUE(page().waitFor(
        QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value === 'Folding camera, 6x9'")));
    item()->setPrivateComment(QByteArray("bought in 1998"));
    page().evaluate(QStringLiteral("1"));
    EXPECT_EQ(view()->loadGeneration(), generation) << "neither shows a changed page";

    item()->setMinimumBid(QStringLiteral("40.00"));
    item()->setUseStartingBid(true);
    item()->setQuantity(2);
    m_document->setItemWasChanged(false);
    ASSERT_TRUE(dw::test::waitUntil([&] { return view()->loadGeneration() > generation; }));
    ASSERT_TRUE(page().waitForConnection());
    EXPECT_EQ(view()->loadGeneration(), generation + 1) << "three changes in one turn, one new page";
    EXPECT_FALSE(m_document->isDocumentEdited()) << "a new page alone changes nothing";
    EXPECT_TRUE(page().evaluate(QStringLiteral("document.body.textContent.indexOf('40.00') >= 0")).toBool());
}

// The carousel's OpenGL set-up waits until the listing's page is under way in the renderer (the
// page needs the GUI thread too); then the carousel comes where its place was kept, and draws.
TEST_F(DocumentPreview, TheCarouselIsSetUpOnceThePageIsUnderWay)
{
    QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(document && document->auctionWebView() && document->designFlowController());
    QMDesignFlowUIController* chooser = document->designFlowController();
    ASSERT_TRUE(chooser->usesCarousel()) << "a display with OpenGL shows the carousel";
    auto* carousel = dynamic_cast<QMFlowView*>(chooser->previewFlowView());
    ASSERT_TRUE(carousel);
    EXPECT_TRUE(chooser->carouselHeldBack());
    EXPECT_EQ(carousel->context(), nullptr) << "no OpenGL context while the window first shows";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document));
    QWidget* stage = chooser->flowPreviewContainerView();
    const QPoint layoutBar = chooser->layoutsKeywordView()->mapTo(stage, QPoint());

    ASSERT_TRUE(dw::test::PreviewPageDriver(document->auctionWebView()).waitForConnection());
    ASSERT_TRUE(dw::test::waitUntil([&] { return carousel->isVisible() && carousel->isValid(); }));
    EXPECT_FALSE(chooser->carouselHeldBack());
    EXPECT_EQ(chooser->layoutsKeywordView()->mapTo(stage, QPoint()), layoutBar) << "the layout bar stays put";
    EXPECT_GT(carousel->height(), 100);
    const QImage drawn = carousel->grabFramebuffer();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), drawn.pixelColor(1, 1))
        << "the front design is drawn on the stage";
}

TEST_F(DocumentPreview, DoubleClickOnTheFrontDesignSetsItAndReloadsOnce)
{
    QMDesignFlowUIController* chooser = m_document->designFlowController();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooser->usesCarousel()) << "a display with OpenGL shows the carousel";
    auto* carousel = dynamic_cast<QMFlowView*>(chooser->previewFlowView());
    ASSERT_TRUE(carousel);
    // A design the listing does not use comes to the front.
    QMFlowViewArrayController* designs = carousel->arrayController();
    qsizetype other = 0;
    while (other < designs->count() && item()->useDesignTemplate() &&
           designs->objectAtIndex(other)->identifier() == item()->designTemplateIdentifier())
        ++other;
    ASSERT_LT(other, designs->count());
    carousel->selectObjectAtIndex(other, false, false);
    const auto front = designs->objectAtIndex(other);

    const QRect scene = carousel->sceneRect();
    const QPoint onFront(scene.center().x(), scene.top() + scene.height() * 2 / 5);
    ASSERT_EQ(qm::flow::calculateSelectedIndexForMousePointInBounds(onFront, scene.size(), carousel->visibleRange()),
              other);
    const int generation = view()->loadGeneration();
    QTest::mouseDClick(carousel, Qt::LeftButton, Qt::NoModifier, onFront);
    ASSERT_TRUE(dw::test::waitUntil([&] { return view()->loadGeneration() > generation; }));
    ASSERT_TRUE(page().waitForConnection());
    page().evaluate(QStringLiteral("1"));
    EXPECT_TRUE(item()->useDesignTemplate());
    EXPECT_EQ(item()->designTemplateIdentifier(), front->identifier());
    EXPECT_EQ(designs->objectAtIndex(designs->enabledIndex()), front);
    EXPECT_EQ(view()->loadGeneration(), generation + 1) << "one new page for the new design";
}

TEST_F(DocumentPreview, RevertShowsTheSavedListingInThePage)
{
    const QString path = m_xdg.path(QStringLiteral("Camera.qvlisting"));
    ASSERT_TRUE(m_document->file().writeToFile(path));
    m_document->setFileName(path);
    item()->setTitle(QStringLiteral("Folding camera, sold"));
    const QString titleShown = QStringLiteral("document.getElementById('qm_htmlediting_title_preview').value");
    ASSERT_TRUE(page().waitFor(titleShown + QStringLiteral(" === 'Folding camera, sold'")));
    // Typed into the page and not yet left: a step of the listing that the revert puts away.
    page().click(QStringLiteral("#qm_htmlediting_title_preview"));
    page().key(Qt::Key_End);
    page().type(QStringLiteral("!"));
    ASSERT_TRUE(dw::test::waitUntil([&] { return item()->title() == QStringLiteral("Folding camera, sold!"); }));

    const int generation = view()->loadGeneration();
    QMBDocumentController::sharedDocumentController().revertDocumentToSaved(m_document);
    ASSERT_EQ(item()->title(), QStringLiteral("Folding camera"));
    ASSERT_TRUE(dw::test::waitUntil([&] { return view()->loadGeneration() > generation; }));
    ASSERT_TRUE(page().waitForConnection());
    EXPECT_TRUE(page().waitFor(titleShown + QStringLiteral(" === 'Folding camera'")));
    EXPECT_FALSE(m_document->isDocumentEdited());
    EXPECT_FALSE(m_document->undoManager()->canUndoStep()) << "the old listing's typing is no step of this one";
    // Typing in the page goes on into the listing the document holds now.
    page().click(QStringLiteral("#qm_htmlediting_title_preview"));
    page().key(Qt::Key_End);
    page().type(QStringLiteral(" II"));
    EXPECT_TRUE(dw::test::waitUntil([&] { return item()->title() == QStringLiteral("Folding camera II"); }))
        << item()->title().toStdString();
}

// A listing someone else made, whose description tries every way in: once the page has loaded
// and settled, nothing ran, the listing is as it was and the page shows the description.
TEST_F(DocumentPreview, AHostileDescriptionRunsNothingAndChangesNothing)
{
    QString description = QStringLiteral("<p>Bellows are light-tight.</p>");
    for (const dw::test::HostileDescription& vector : dw::test::hostileDescriptions())
        description += vector.html;
    // What the page's own world could do with the channel if a script ran there.
    description +=
        QStringLiteral("<img src=\"missing.png\" onerror=\"new QWebChannel(qt.webChannelTransport, function (c) {"
                       " c.objects.QMPreviewPagePort.fieldDidChange(1, 'qm_htmlediting_title_design', 'taken'); })\">");
    item()->setSubTitle(QStringLiteral("Mint"));
    item()->setItemDescriptionString(dw::StyledText(description));
    const QString path = m_xdg.path(QStringLiteral("Hostile.qvlisting"));
    ASSERT_TRUE(m_document->file().writeToFile(path));

    QString error;
    QMBDocument* opened =
        QMBDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(opened) << qPrintable(error);
    ASSERT_NE(opened, m_document);
    dw::test::PreviewPageDriver::show(opened->auctionWebView());
    const dw::test::PreviewPageDriver openedPage(opened->auctionWebView());
    ASSERT_TRUE(openedPage.waitForConnection());
    ASSERT_TRUE(openedPage.waitFor(QStringLiteral("qmEditor.settings.enabled")));
    ASSERT_TRUE(
        openedPage.waitFor(QStringLiteral("Array.from(document.images).every(function (i) { return i.complete; })")));
    // Settled: the tasks queued by the page's load are through (asked again of a page that a
    // reload replaced meanwhile).
    ASSERT_TRUE(openedPage.waitFor(QStringLiteral(
        "(function(){ var root = document.documentElement; if (!window.settleAsked) { window.settleAsked = true;"
        " setTimeout(function () { setTimeout(function () { root.setAttribute('data-settled', '1'); }, 0); }, 0); }"
        " return root.getAttribute('data-settled') === '1'; })()")));

    EXPECT_FALSE(openedPage.evaluate(QStringLiteral("'ran' in document.documentElement.dataset")).toBool());
    EXPECT_EQ(opened->item()->title(), QStringLiteral("Folding camera"));
    EXPECT_EQ(opened->item()->subTitle(), QStringLiteral("Mint"));
    EXPECT_FALSE(opened->isDocumentEdited());
    EXPECT_TRUE(openedPage
                    .evaluate(QStringLiteral("document.getElementById('qm_htmlediting_description_identifier')"
                                             ".textContent.indexOf('Bellows are light-tight.') >= 0"))
                    .toBool());
    // The listing's pictures show, in the page and in the description.
    EXPECT_TRUE(openedPage
                    .evaluate(QStringLiteral(
                        "(function(){ var t = Array.from(document.querySelectorAll('img.qv-thumb'));"
                        " var d = Array.from(document.querySelectorAll('.qv-description-frame img[src^=\"file:\"]'));"
                        " return t.length === 2 && d.length >= 1 &&"
                        " t.concat(d).every(function (i) { return i.naturalWidth > 0; }); })()"))
                    .toBool());
    EXPECT_FALSE(opened->item()->itemDescriptionString().text().contains(QStringLiteral("onerror")));
}

// A document opened as the seller opens one (its file read and its description sanitised on a
// worker), whose description the sanitizer rewrites, with a footer the listing has not shown yet:
// neither the open nor the first preview parses anything on the main thread, and the page shown
// is the page a generator that parses at once makes.
TEST_F(DocumentPreview, NothingIsParsedOnTheMainThreadAtOpenOrFirstPreview)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.defaults().setBool(true, QStringLiteral("includeFooterInDescription"));
    preferences.setDefaultFooterString(QStringLiteral("<p class=\"thanks\">Sent from <b>[[item.location]]</p>"));
    // The page shows the location the listing is sent with: the preferences'.
    preferences.setDefaultLocation(QStringLiteral("Leeds"));
    QString misnested; // crossed bold and italic, which the sanitizer writes as a browser repairs it
    for (int index = 0; index < 5000; ++index)
        misnested += QStringLiteral("<p><b>Brass <i>lamp %1</b> shade</i></p>").arg(index);
    const struct
    {
        const char* name;
        QString description;
        QString shown; // what the page's description shows of it
    } rows[] = {
        {"misnested", misnested, QStringLiteral("<p><b>Brass <i>lamp 4999</i></b><i> shade</i></p>")},
        {"misnested with placeholders", QStringLiteral("<p>[[item.title]] from <b>[[item.location]]</p>") + misnested,
         QStringLiteral("Brass lamp</span> from <b>Leeds</b></p>")},
    };
    auto& documents = QMBDocumentController::sharedDocumentController();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto listing = std::make_shared<QMEbayItem>();
        listing->setTitle(QStringLiteral("Brass lamp"));
        listing->setLocation(QStringLiteral("Leeds"));
        listing->setItemDescriptionString(dw::StyledText(row.description));
        const QString path = m_xdg.path(QString::fromLatin1(row.name) + QStringLiteral(".qvlisting"));
        QString error;
        ASSERT_TRUE(QMEbayItemContainer::writeDocumentWithItem(listing, path, QStringLiteral("2"), &error))
            << qPrintable(error);

        const quint64 parsedBefore = QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread();
        documents.openDocumentsPreparedInBackground({path}, m_document);
        QMBDocument* opened = nullptr;
        ASSERT_TRUE(dw::test::waitUntil([&] {
            for (QMBDocument* document : documents.documents())
                opened = document != m_document ? document : opened;
            return opened != nullptr;
        }));
        ASSERT_TRUE(opened->auctionWebView());
        ASSERT_TRUE(dw::test::waitUntil([opened] { return opened->preview()->showsAllPictures(); }));
        EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread(), parsedBefore)
            << "parsed on the main thread";

        // The same page as one made at once, but for the script nonce that every page has anew.
        const QString shown = opened->auctionWebView()->previewHTML();
        const auto generator = QMPreviewGenerator::previewGeneratorForItem(opened->item());
        const QString shownNonce = QRegularExpression(QStringLiteral("'nonce-([^']+)'")).match(shown).captured(1);
        ASSERT_FALSE(shownNonce.isEmpty());
        EXPECT_TRUE(generator->htmlPreview().replace(QMPreviewGeneratorForTesting::scriptNonce(*generator),
                                                     shownNonce) == shown)
            << "the same page";
        EXPECT_TRUE(shown.contains(row.shown));
        EXPECT_EQ(shown.count(QStringLiteral("<p class=\"thanks\">Sent from <b>Leeds</b></p>")), 1);
        EXPECT_FALSE(opened->isDocumentEdited());
        delete opened;
    }
}

// The page reports an edit (as it does for every key typed) while a new page is being made, its
// parses on a worker: the page made from the listing as it was is not shown over the edit. The
// page shown holds the edit and the change that asked for the new page, and so does the listing.
TEST_F(DocumentPreview, AnEditWhileANewPageIsMadeIsNotUndoneByIt)
{
    item()->setUseDesignTemplate(true);
    item()->setDesignTemplateIdentifier(QStringLiteral("com.quillmart.design.harbour-blue"));
    reload();
    const QString description = QStringLiteral("document.getElementById('qm_htmlediting_description_identifier')");
    const QString designTitle = QStringLiteral("document.getElementById('qm_htmlediting_title_design')");
    const struct
    {
        const char* name;
        const char* identifier; // the page's place edited; none for the description
        QString edit;
        QString shown; // a script that finds the edit in the page
    } rows[] = {
        {"description", "", QStringLiteral("<p>Bellows are light-tight. Typed meanwhile.</p>"),
         description + QStringLiteral(".textContent.indexOf('Typed meanwhile.') >= 0")},
        {"title", "qm_htmlediting_title_design", QStringLiteral("Folding camera, typed meanwhile"),
         designTitle + QStringLiteral(".textContent === 'Folding camera, typed meanwhile'")},
    };
    int price = 40;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A description the page has not shown, so that the new page needs a parse.
        item()->setItemDescriptionString(
            dw::StyledText(QStringLiteral("<p><b>Bellows <i>light-tight</b> %1</i></p>").arg(++price)));
        const int generation = view()->loadGeneration();
        item()->setMinimumBid(QStringLiteral("%1.00").arg(price));
        item()->setUseStartingBid(true);
        // Queued behind the request for the new page and so before the worker's answer.
        QTimer::singleShot(0, view(), [this, &row] {
            if (*row.identifier == 0)
                Q_EMIT view()->descriptionDidChange(row.edit);
            else
                Q_EMIT view()->fieldDidChange(QString::fromLatin1(row.identifier), row.edit);
        });
        ASSERT_TRUE(dw::test::waitUntil(
            [&] { return view()->loadGeneration() > generation && m_document->preview()->showsAllPictures(); }));
        EXPECT_TRUE(page().waitFor(row.shown));
        EXPECT_TRUE(
            page().evaluate(QStringLiteral("document.body.textContent.indexOf('%1.00') >= 0").arg(price)).toBool());
        if (*row.identifier == 0)
            EXPECT_TRUE(item()->itemDescriptionString().text().contains(QStringLiteral("Typed meanwhile.")));
        else
            EXPECT_EQ(item()->title(), row.edit);
    }
}

// An ordinary typist's pace: each key comes while the program's answer to the one before (the
// listing's new title, sent back to the page) is on its way. The field being typed in is never
// written back: every letter stays, in the page, the listing and the saved document, joiners too.
TEST_F(DocumentPreview, TypingAtATypistsPaceKeepsEveryLetter)
{
    const struct
    {
        const char* name;
        const char* identifier;
        const char* key; // the listing's key the place edits
        bool design;
        QString typed;
    } rows[] = {
        {"title in the page header", "qm_htmlediting_title_preview", "title", false,
         QStringLiteral("Brass lamp with a green glass shade")},
        {"subtitle in the page header", "qm_htmlediting_subtitle_preview", "subTitle", false,
         QStringLiteral("Works \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 well")},
        {"title in the design", "qm_htmlediting_title_design", "title", true,
         QStringLiteral("Brass lamp with a green glass shade")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString key = QString::fromLatin1(row.key);
        item()->setTitle(QStringLiteral("Folding camera"));
        item()->setSubTitle(QStringLiteral("Mint"));
        item()->setUseDesignTemplate(row.design);
        item()->setDesignTemplateIdentifier(QStringLiteral("com.quillmart.design.harbour-blue"));
        reload();
        const QString selector = QStringLiteral("#") + QLatin1String(row.identifier);
        page().click(selector);
        // The click has reached the page once the field (or the editable part around it) has the
        // focus; the page's body holds every field, so it having the focus says nothing yet.
        ASSERT_TRUE(page().waitFor(QStringLiteral("document.activeElement !== document.body && "
                                                  "(document.activeElement === document.querySelector('%1') || "
                                                  "document.activeElement.contains(document.querySelector('%1')))")
                                       .arg(selector)));
        // What the field shows is selected, so that the first key replaces it.
        ASSERT_TRUE(page()
                        .evaluate(QStringLiteral("(function(){ var e = document.querySelector('%1'); if (e.select) {"
                                                 " e.select(); return true; } var r = document.createRange();"
                                                 " r.selectNodeContents(e); var s = window.getSelection();"
                                                 " s.removeAllRanges(); s.addRange(r); return true; })()")
                                      .arg(selector))
                        .toBool());

        // The program a key behind the typist: the first two keys come together, and each next
        // key comes the moment the program has taken the one before the last, its answer to the
        // page sent (the document's own handler runs first), the page's report of the last key
        // still on its way.
        qsizetype next = 0;
        const auto typeNext = [&] {
            if (next < row.typed.size())
                page().type(row.typed.mid(next++, 1));
        };
        const QMetaObject::Connection pacing =
            QObject::connect(item().get(), &QMEbayItem::keyChanged, view(), [&](const QString& changed) {
                if (changed == key)
                    typeNext();
            });
        typeNext();
        typeNext();
        EXPECT_TRUE(dw::test::waitUntil([&] { return next == row.typed.size(); }));
        QObject::disconnect(pacing);
        EXPECT_TRUE(dw::test::waitUntil([&] { return item()->valueForKey(key).toString() == row.typed; }))
            << item()->valueForKey(key).toString().toStdString();
        const QString shown = row.design ? QStringLiteral("textContent") : QStringLiteral("value");
        EXPECT_EQ(page().evaluate(QStringLiteral("document.querySelector('%1').%2").arg(selector, shown)).toString(),
                  row.typed);

        const QString path = m_xdg.path(QStringLiteral("typed.qvlisting"));
        QString error;
        ASSERT_TRUE(m_document->file().writeToFile(path, &error)) << error.toStdString();
        QMBDocument* opened =
            QMBDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, false, &error);
        ASSERT_TRUE(opened) << error.toStdString();
        EXPECT_EQ(opened->item()->valueForKey(key).toString(), row.typed);
        delete opened;

        // A change made elsewhere (an undo, the settings pane) reaches the field being typed in,
        // and the next key goes on where the caret was, at the end.
        const QString changed = row.typed + QStringLiteral(", changed");
        ASSERT_TRUE(item()->setValueForKey(changed, key));
        EXPECT_TRUE(page().waitFor(QStringLiteral("document.querySelector('%1').%2 === %3")
                                       .arg(selector, shown, QMPreviewWebView::scriptLiteral(changed))));
        page().type(QStringLiteral("!"));
        EXPECT_TRUE(dw::test::waitUntil([&] { return item()->valueForKey(key).toString() == changed + u'!'; }))
            << item()->valueForKey(key).toString().toStdString();
    }
}

TEST_F(DocumentPreview, PricesShowAsABuyerReadsThem)
{
    const struct Row
    {
        int site;
        int currency;
        const char* price;
        const char* fee;
        const char* shown; // the price, then the shipping fee
    } rows[] = {
        {0, 1, "249.00", "4.90", "$249.00|$4.90"},
        {3, 3, "1249.5", "0.00", "£1,249.50|£0.00"},
        {77, 7, "12.5", "4.90", "€12.50|€4.90"},
        {0, 7, "12.50", "4.90", "$12.50|$4.90"},      // a currency the site does not use: the site's, as listed
        {77, 7, "12,50", "4.90", "Euro 12,50|€4.90"}, // an amount the page cannot read stays as written
        {0, 99, "249.00", "4.90", "$249.00|$4.90"},   // an unknown currency: the site's too
    };
    item()->setBuyItNow(true);
    item()->setUseStartingBid(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.currency);
        item()->setSiteID(row.site);
        item()->setCurrency(row.currency);
        item()->setBuyItNowPrice(QLatin1String(row.price));
        item()->shippingOptions()->removeAllDomesticServices();
        item()->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QLatin1String(row.fee), false,
                                                                    QStringLiteral("0"));
        reload();
        EXPECT_EQ(
            page()
                .evaluate(QStringLiteral("document.querySelector('.qv-price').textContent + '|' + "
                                         "document.querySelector('.qv-shipping-table td:nth-child(3)').textContent"))
                .toString()
                .trimmed()
                .toStdString(),
            row.shown);
    }
}

TEST_F(DocumentPreview, TheWholeTitleIsInView)
{
    const char* fits = "(function(){ var t = document.getElementById('qm_htmlediting_title_preview');"
                       " return t.clientHeight >= t.scrollHeight && t.rows >= 2; })()";
    for (const char* title :
         {"Camera", "Antique solid brass desk lamp with green glass shade, fully rewired, working"}) {
        SCOPED_TRACE(title);
        item()->setTitle(QLatin1String(title));
        reload();
        EXPECT_TRUE(page().evaluate(QLatin1String(fits)).toBool());
    }
    m_document->resize(700, 900);
    EXPECT_TRUE(dw::test::waitUntil([&] { return page().evaluate(QLatin1String(fits)).toBool(); }))
        << "a narrower page gives the title more lines";
}

TEST_F(DocumentPreview, NothingRunsOffTheSideOfThePage)
{
    item()->setUseStartingBid(true);
    item()->setMinimumBid(QStringLiteral("1249.00"));
    item()->setBuyItNow(true);
    item()->setBuyItNowPrice(QStringLiteral("1349.00"));
    item()->setUseBestOffer(true);
    for (const int width : {1280, 1024, 800}) {
        SCOPED_TRACE(width);
        m_document->resize(width, 800);
        reload();
        EXPECT_TRUE(dw::test::waitUntil([&] {
            return page()
                .evaluate(
                    QStringLiteral("document.documentElement.scrollWidth <= document.documentElement.clientWidth"))
                .toBool();
        })) << page().evaluate(QStringLiteral("document.documentElement.scrollWidth")).toInt();
    }
}

TEST_F(DocumentPreview, PreviewAddressesStayOutOfTheListing)
{
    const QString first = pageAddress(0);
    ASSERT_TRUE(QUrl(first).isLocalFile());
    EXPECT_NE(QUrl(first).toLocalFile(), item()->images().at(0)->imageFilePath());
    for (const auto& picture : item()->images())
        EXPECT_TRUE(picture->imageURL().isEmpty());
    EXPECT_EQ(m_document->preview()->pictureForPageAddress(first), item()->images().at(0));
}

// Building the page made the copies of a document's camera pictures on the main thread, which
// held the window for seconds. The page now shows a placeholder for each picture whose copy the
// workers are making, the drag and the removal of pictures still working on it, and each copy takes
// its placeholder's place in that page as it comes, without the page being made again.
TEST_F(DocumentPreview, PicturesShowPlaceholdersUntilTheirCopiesAreMadeOffTheMainThread)
{
    const int decodedHere = QMEbayImageTransformerTesting::picturesDecodedOnMainThread();
    const int generation = view()->loadGeneration();
    item()->setImages({std::make_shared<QMEbayImage>(picture(QStringLiteral("lens"), Qt::darkGreen), QString()),
                       std::make_shared<QMEbayImage>(picture(QStringLiteral("back"), Qt::darkYellow), QString())});
    ASSERT_TRUE(dw::test::waitUntil([&] { return view()->loadGeneration() > generation; }));
    EXPECT_FALSE(m_document->preview()->showsAllPictures());
    ASSERT_TRUE(page().waitForConnection());
    const int shown = view()->loadGeneration();
    if (!m_document->preview()->showsAllPictures()) {
        const QString placeholder = pageAddress(1);
        EXPECT_TRUE(placeholder.contains(QStringLiteral("PicturePending.svg#"))) << placeholder.toStdString();
        EXPECT_EQ(m_document->preview()->pictureForPageAddress(placeholder), item()->images().at(1));
        // Every placeholder loads the one file: the engine fetches and draws it once.
        const QString loaded =
            page().evaluate(QStringLiteral("document.querySelectorAll('img.qv-thumb')[1].src")).toString();
        EXPECT_TRUE(loaded.endsWith(QStringLiteral("PicturePending.svg"))) << loaded.toStdString();
    }

    ASSERT_TRUE(dw::test::waitUntil([&] { return m_document->preview()->showsAllPictures(); }));
    for (const int index : {0, 1}) {
        EXPECT_FALSE(pageAddress(index).contains(QStringLiteral("PicturePending"))) << index;
        EXPECT_EQ(m_document->preview()->pictureForPageAddress(pageAddress(index)), item()->images().at(index));
    }
    EXPECT_TRUE(dw::test::waitUntil([&] {
        return page()
            .evaluate(QStringLiteral("Array.from(document.querySelectorAll('img.qv-thumb'))"
                                     ".every(function (i) { return i.complete && i.naturalWidth > 0; })"))
            .toBool();
    }));
    EXPECT_EQ(view()->loadGeneration(), shown) << "the page was made again for its pictures";
    EXPECT_EQ(QMEbayImageTransformerTesting::picturesDecodedOnMainThread(), decodedHere);
}

TEST_F(DocumentPreview, PagePicturesSwapButNoOtherFileComesIn)
{
    const auto front = item()->images().at(0);
    const auto side = item()->images().at(1);
    callBridge(
        QStringLiteral("addImageUrlsByReplacingUrl([%1], %2)")
            .arg(QMPreviewWebView::scriptLiteral(pageAddress(0)), QMPreviewWebView::scriptLiteral(pageAddress(1))));
    ASSERT_TRUE(dw::test::waitUntil([&] { return item()->images().value(0) == side; }));
    EXPECT_EQ(item()->images().value(1), front);
    ASSERT_TRUE(page().waitForConnection());

    // A picture file the listing does not hold, outside the program's temporary folder, and a file
    // that is no picture, are refused; the drop-zone marker is skipped.
    const QString outside = QUrl::fromLocalFile(picture(QStringLiteral("elsewhere"), Qt::green)).toString();
    QDir().mkpath(dw::paths::temporaryFolder());
    const QString notPicture = QDir(dw::paths::temporaryFolder()).filePath(QStringLiteral("notes.png"));
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    const QString marker =
        QUrl::fromLocalFile(
            QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("images/image_dropzone_marker.png")))
            .toString();
    callBridge(QStringLiteral("addImageURLs([%1, %2, 'file:///etc/passwd', %3])")
                   .arg(QMPreviewWebView::scriptLiteral(outside),
                        QMPreviewWebView::scriptLiteral(QUrl::fromLocalFile(notPicture).toString()),
                        QMPreviewWebView::scriptLiteral(marker)));
    EXPECT_EQ(item()->images().size(), 2);

    // A picture dragged in from elsewhere lands in the temporary folder first and is taken.
    QImage dragged(100, 80, QImage::Format_RGB32);
    dragged.fill(Qt::yellow);
    const QString inside = QDir(dw::paths::temporaryFolder()).filePath(QStringLiteral("dragged.png"));
    ASSERT_TRUE(dragged.save(inside));
    callBridge(QStringLiteral("addImageURLs([%1])")
                   .arg(QMPreviewWebView::scriptLiteral(QUrl::fromLocalFile(inside).toString())));
    ASSERT_TRUE(dw::test::waitUntil([&] { return item()->images().size() == 3; }));
}

// The page's move gesture: the seller drags the second picture onto the first with the mouse. The
// two change places in one step ("Move Picture"), nothing is asked, nothing is deleted or added, and
// Ctrl+Z and Ctrl+Shift+Z take the move back and bring it again.
TEST_F(DocumentPreview, DraggingTheSecondPictureOntoTheFirstMovesIt)
{
    const dw::test::RealPointer hand;
    const dw::test::RealKeyboard keyboard;
    if (!hand.isAvailable() || !keyboard.isAvailable())
        GTEST_SKIP() << "no X display with xdotool to drag on";
    m_document->raise();
    m_document->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_document));
    const auto front = item()->images().at(0);
    const auto side = item()->images().at(1);
    const QStringList files{front->imageFilePath(), side->imageFilePath()};
    m_document->undoManager()->clear();

    QWidget* surface = view()->focusProxy() ? view()->focusProxy() : view();
    const auto centre = [&](int index) {
        const QVariantMap box =
            page()
                .evaluate(QStringLiteral("(function(){ var e = document.querySelectorAll('img.qv-thumb')[%1];"
                                         " var r = e.getBoundingClientRect();"
                                         " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
                              .arg(index))
                .toMap();
        return QPoint(int(box.value(QStringLiteral("x")).toDouble()), int(box.value(QStringLiteral("y")).toDouble()));
    };
    page().evaluate(
        QStringLiteral("document.querySelectorAll('img.qv-thumb')[1].scrollIntoView({block: 'center'}), 1"));
    const QPoint from = centre(1);
    const QPoint to = centre(0);
    ASSERT_NE(from, to);
    ASSERT_TRUE(hand.drag(surface, from, to)) << "the page saw the drag";
    ASSERT_TRUE(dw::test::waitUntil([&] { return item()->images().value(0) == side; }));

    EXPECT_EQ(item()->images(), (QList<std::shared_ptr<QMEbayImage>>{side, front}));
    EXPECT_EQ((QStringList{item()->images().at(0)->imageFilePath(), item()->images().at(1)->imageFilePath()}),
              (QStringList{files.at(1), files.at(0)}))
        << "the seller's pictures themselves, no copy of a shown one";
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Move Picture"));

    // The keys on the keyboard, the page keeping it.
    const auto order = [this] {
        QStringList paths;
        for (const auto& picture : item()->images())
            paths << picture->imageFilePath();
        return paths;
    };
    ASSERT_TRUE(keyboard.press({QStringLiteral("ctrl+z")}));
    EXPECT_TRUE(dw::test::waitUntil([&] { return order() == files; })) << order().join(u' ').toStdString();
    ASSERT_TRUE(keyboard.press({QStringLiteral("ctrl+shift+z")}));
    EXPECT_TRUE(dw::test::waitUntil([&] {
        return order() == QStringList{files.at(1), files.at(0)};
    })) << order().join(u' ').toStdString();
}

TEST_F(DocumentPreview, PicturesDroppedOnTheMarkerAreAppendedAndInventoryPicturesTakeNone)
{
    const QList<QUrl> files{QUrl::fromLocalFile(picture(QStringLiteral("a"), Qt::cyan)),
                            QUrl::fromLocalFile(picture(QStringLiteral("b"), Qt::magenta))};
    QMPreviewWebViewForTesting::dropURLsAtPoint(*view(), files, page().centreOf(QStringLiteral("img.qv-dropzone")));
    ASSERT_TRUE(dw::test::waitUntil([&] { return item()->images().size() == 4; }));
    ASSERT_TRUE(page().waitForConnection());

    page().evaluate(QStringLiteral(
        "(function(){ var i = document.createElement('img'); i.id = 'inventory'; i.width = 80; i.height = 80;"
        " i.src = 'https://pics.example/x.jpg?inventoryImage=YES';"
        " document.body.insertBefore(i, document.body.firstChild); return 1; })()"));
    QMPreviewWebViewForTesting::dropURLsAtPoint(*view(), files, page().centreOf(QStringLiteral("#inventory")));
    page().evaluate(QStringLiteral("1"));
    EXPECT_EQ(item()->images().size(), 4);
}

// What a seller drops on the drop zone, through the page's drop handler: a picture file, a picture
// from a browser (its address and its data) or a picture viewer (PNG or JPEG data alone), or a
// picture of this program each becomes a picture of the listing; what brings no picture is refused
// with a message.
TEST_F(DocumentPreview, DroppedPicturesAndPictureDataBecomePicturesOfTheListing)
{
    QImage dragged(120, 90, QImage::Format_RGB32);
    dragged.fill(Qt::darkGreen);
    const auto encoded = [&dragged](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && dragged.save(&buffer, format));
        return bytes;
    };
    const QString file = picture(QStringLiteral("dropped"), Qt::cyan);
    struct Row
    {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QSize added;       // the new picture's size; empty: none is added
        const char* alert; // the message that refuses it
    } rows[] = {
        {"PNG data, as a picture viewer drags it",
         [&](QMimeData& drag) { drag.setData(QStringLiteral("image/png"), encoded("PNG")); }, dragged.size(), nullptr},
        {"JPEG data", [&](QMimeData& drag) { drag.setData(QStringLiteral("image/jpeg"), encoded("JPEG")); },
         dragged.size(), nullptr},
        {"a browser's picture: its address and its data",
         [&](QMimeData& drag) {
             drag.setUrls({QUrl(QStringLiteral("https://pics.example/lamp.jpg"))});
             drag.setData(QStringLiteral("image/jpeg"), encoded("JPEG"));
         },
         dragged.size(), nullptr},
        {"a picture of this program", [&](QMimeData& drag) { drag.setImageData(dragged); }, dragged.size(), nullptr},
        {"a picture file", [&](QMimeData& drag) { drag.setUrls({QUrl::fromLocalFile(file)}); }, QSize(640, 480),
         nullptr},
        {"an address that brings no picture",
         [](QMimeData& drag) { drag.setUrls({QUrl(QStringLiteral("https://shop.example/lamp"))}); }, QSize(),
         "What you dropped is no picture."},
        {"picture data that is no picture",
         [](QMimeData& drag) { drag.setData(QStringLiteral("image/png"), QByteArray("no picture")); }, QSize(),
         "could not be added"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_alerts.clear();
        const qsizetype before = item()->images().size();
        QMimeData drag;
        row.fill(drag);
        const QPoint point = page().centreOf(QStringLiteral("img.qv-dropzone"));
        QWidget* target = view()->focusProxy() ? view()->focusProxy() : view();
        QDragEnterEvent enter(point, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(point), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        if (row.added.isValid()) {
            ASSERT_TRUE(dw::test::waitUntil([&] { return item()->images().size() == before + 1; }));
            EXPECT_EQ(QImage(item()->images().last()->imageFilePath()).size(), row.added);
            EXPECT_TRUE(m_alerts.alerts().isEmpty());
        } else {
            ASSERT_TRUE(dw::test::waitUntil([&] { return !m_alerts.alerts().isEmpty(); }));
            EXPECT_TRUE(m_alerts.alerts().first().messageText.contains(QString::fromUtf8(row.alert)))
                << m_alerts.alerts().first().messageText.toStdString();
            EXPECT_EQ(item()->images().size(), before);
        }
        // The listing took a copy of its own: what the drop wrote for the dragged data is gone.
        EXPECT_TRUE(dw::test::waitUntil([] {
            return QDir(dw::paths::temporaryFolder())
                .entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.tiff")}, QDir::Files)
                .isEmpty();
        })) << QDir(dw::paths::temporaryFolder()).entryList(QDir::Files).join(u' ').toStdString();
        reload();
    }
}

TEST_F(DocumentPreview, ContextMenuOfAListingPictureOffersItsCommandsFirst)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    QMPreviewPointInfo info;
    info.isImage = true;
    info.source = pageAddress(1);
    ASSERT_TRUE(view()->delegate());
    view()->delegate()->previewWebViewWillShowContextMenu(view(), &menu, info);
    QStringList titles;
    for (QAction* action : menu.actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles.mid(0, 8),
              (QStringList{QStringLiteral("Remove Image"), QStringLiteral("Mark as Gallery Image"), QStringLiteral("-"),
                           QStringLiteral("Rotate Clockwise"), QStringLiteral("Rotate Counter Clockwise"),
                           QStringLiteral("-"), QStringLiteral("Add Subtitle"), QStringLiteral("-")}));
    EXPECT_EQ(m_document->settingsPaneController()->selectedImages(),
              QList<std::shared_ptr<QMEbayImage>>{item()->images().at(1)});
    EXPECT_TRUE(titles.contains(QStringLiteral("Copy")));
}

TEST_F(DocumentPreview, StyledDescriptionIsConvertedOnceAllowedAndTheStepUndoes)
{
    dw::TextAttributes bold;
    bold.font = dw::TextFont{QStringLiteral("Helvetica"), 12, true, false};
    const dw::StyledText styled(QStringLiteral("Strong bellows"), bold);
    item()->setItemDescriptionString(styled);
    item()->setConvertDescriptionToHTML(true);
    reload();
    m_alerts.answer(0);
    auto* editor = m_document->webEditor();
    ASSERT_TRUE(editor);
    page().click(QStringLiteral("#qm_htmlediting_description_identifier"));
    ASSERT_TRUE(dw::test::waitUntil([this] { return !item()->convertDescriptionToHTML(); }));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Enable Editing in Preview Mode?")});
    EXPECT_TRUE(item()->itemDescriptionString().text().contains(QStringLiteral("<b>"))) << "the HTML, not plain text";
    m_document->undoManager()->undo();
    EXPECT_TRUE(item()->convertDescriptionToHTML());
    EXPECT_EQ(item()->itemDescriptionString().text(), styled.text());
}
