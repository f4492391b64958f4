// The document's toolbar, its split views and its answers to the design chooser.
#include "DWKit/gui/QMUndoManager.h"
#include "DWKit/widgets/QMAnimatedSplitView.h"
#include "DWKit/widgets/QMContainerView.h"
#include "DWKit/widgets/QMSplitView.h"
#include "description/DesignChooser/QMDesignFlowUIController.h"
#include "description/DesignChooser/QMFlowGridView.h"
#include "description/DesignChooser/QMFlowViewArrayController.h"
#include "description/DesignChooser/QMKeywordArrayController.h"
#include "description/QMDesignTemplate.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsForTesting.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentArea.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBDocumentToolbarControllerForTesting.h"
#include "shell/QMBProgressErrorPanelController.h"
#include "shell/QMBToolbarCustomizationSheet.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class DocumentDesigns : public ::testing::Test
{
protected:
    // Defaults and design templates are set up before the document opens, so the new window's
    // toolbar, split views and chooser are built from them.
    void SetUp() override
    {
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // As the application's start-up does.
        auto& manager = QMDesignTemplateManager::sharedInstance();
        // The version floor is set before registerDesignTemplates so that it applies to this
        // registration; the count of six active templates is also what the carousel shows later
        // when no keyword filter is applied.
        manager.setMinimumQMTemplateVersion(214);
        manager.registerDesignTemplates();
        ASSERT_EQ(manager.activeDesignTemplates().size(), 6);
        // The document is loaded, sized and shown step by step here, and the tests then read
        // split-view sizes from a window with a known 1200 by 800 size.
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        ASSERT_TRUE(m_document);
        m_document->windowControllerDidLoadNib();
        m_document->resize(1200, 800);
        m_document->show();
        // Waiting until the window is exposed gives the splitters real geometry before any test
        // reads their sizes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_document));
    }

    // Deletes every document the shared controller lists, which also covers a window that a test
    // reopened in place of the one opened in SetUp.
    void TearDown() override
    {
        for (auto* document : QMBDocumentController::sharedDocumentController().documents())
            delete document;
    }

    // Collects the object names of the toolbar's actions in order; separators and spaces appear
    // under their identifiers as well, so the result can be compared directly with the identifier
    // lists.
    QStringList toolbarItems() const
    {
        QStringList identifiers;
        for (QAction* item : m_document->toolbarController()->toolbar()->actions())
            identifiers << item->objectName();
        return identifiers;
    }
    // Returns the icon text of the first action whose object name matches; an identifier that is
    // not on the toolbar gives an empty string, so a missing item fails the comparison instead of
    // dereferencing null.
    QString label(const char* identifier) const
    {
        for (QAction* item : m_document->toolbarController()->toolbar()->actions()) {
            if (item->objectName() == QLatin1String(identifier))
                return item->iconText(); // what the button under the icon shows
        }
        return {};
    }
    QMDesignFlowUIController* chooser() const { return m_document->designFlowController(); }
    QMFlowViewArrayController* carousel() const { return chooser()->previewFlowView()->arrayController(); }
    // Index 1 of the main vertical split is the settings pane; value() returns 0 when the splitter
    // has fewer panes, the same value a hidden pane reads.
    int settingsWidth() const { return m_document->splitViewController()->mainVerticalSplitView()->sizes().value(1); }
    // Index 0 of the preview split is the design chooser, so a hidden chooser reads 0 here.
    int chooserHeight() const { return m_document->splitViewController()->previewSplitView()->sizes().value(0); }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMBDocument* m_document = nullptr;
};

TEST_F(DocumentDesigns, FreshWindowShowsTheDefaultToolbarLabelledByThePanes)
{
    // The exact list below pins the order of the default set, including the separator and spaces,
    // and not only which items it contains.
    EXPECT_EQ(toolbarItems(), QMBDocumentToolbarController::toolbarDefaultItemIdentifiers());
    EXPECT_EQ(toolbarItems(), (QStringList{QStringLiteral("TBGetListingFees"), QStringLiteral("TBVerifyTemplate"),
                                           QStringLiteral("NSToolbarSeparatorItem"), QStringLiteral("TBStartAuction"),
                                           QStringLiteral("NSToolbarFlexibleSpaceItem"),
                                           QStringLiteral("TBShowMediaBrowser"), QStringLiteral("NSToolbarSpaceItem"),
                                           QStringLiteral("TBToggleDesigns"), QStringLiteral("NSToolbarSpaceItem"),
                                           QStringLiteral("TBToggleOptions"), QStringLiteral("NSToolbarSpaceItem")}));
    EXPECT_EQ(label("TBGetListingFees"), QStringLiteral("Check Fees"));
    EXPECT_EQ(label("TBToggleDesigns"), QStringLiteral("Hide Designs"));
    EXPECT_EQ(label("TBToggleOptions"), QStringLiteral("Hide Options"));
    // The designs toggle must also be in the allowed set, or the customization sheet could not put
    // it back once it had been removed.
    EXPECT_TRUE(
        QMBDocumentToolbarController::toolbarAllowedItemIdentifiers().contains(QStringLiteral("TBToggleDesigns")));
    for (QAction* item : m_document->toolbarController()->toolbar()->actions()) {
        SCOPED_TRACE(item->objectName().toStdString());
        EXPECT_TRUE(item->isEnabled());
    }
    // An item runs its command.
    for (QAction* item : m_document->toolbarController()->toolbar()->actions()) {
        if (item->objectName() == QLatin1String("TBToggleDesigns"))
            item->trigger();
    }
    EXPECT_FALSE(m_document->splitViewController()->designsVisible());
    // An unknown identifier still yields an action, one with empty text; the result is
    // dereferenced without a null check.
    EXPECT_EQ(m_document->toolbarController()->toolbarItemForItemIdentifier(QStringLiteral("Unknown"))->text(),
              QString())
        << "a bare item";
}

// The seller's choice of toolbar items shows in every window and is still there after a restart;
// the default set comes back on request.
TEST_F(DocumentDesigns, TheSellersToolbarSurvivesARestart)
{
    // The customize item can be looked up by its identifier even though it is not part of the
    // default set.
    QAction* customize =
        m_document->toolbarController()->toolbarItemForItemIdentifier(QStringLiteral("NSToolbarCustomizeToolbarItem"));
    EXPECT_EQ(customize->iconText(), QStringLiteral("Customize"));
    customize->trigger();
    // The sheet that trigger() opened is reached through the testing accessor; it starts with the
    // window's current items, which here are the defaults.
    QMBToolbarCustomizationSheet* sheet =
        QMBDocumentToolbarControllerForTesting::toolbarCustomizationSheet(*m_document->toolbarController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->toolbarItems(), QMBDocumentToolbarController::toolbarDefaultItemIdentifiers());
    QStringList allowed;
    // Each allowed row stores its identifier under Qt::UserRole, and the rows must follow the same
    // order as toolbarAllowedItemIdentifiers().
    for (int row = 0; row < sheet->allowedItemsList()->count(); ++row)
        allowed << sheet->allowedItemsList()->item(row)->data(Qt::UserRole).toString();
    EXPECT_EQ(allowed, QMBDocumentToolbarController::toolbarAllowedItemIdentifiers());

    const auto chooseAllowed = [&](const char* identifier) {
        // The row is the identifier's index in allowed; an unknown identifier gives -1, which
        // leaves no current row.
        sheet->allowedItemsList()->setCurrentRow(int(allowed.indexOf(QLatin1String(identifier))));
    };
    // Trace: removing row 0 leaves ten items that start with TBVerifyTemplate; adding Customize
    // after the last row makes eleven; adding TBStartAuction after row 0 moves it from index 2 to
    // index 1 instead of duplicating it; moving it by -1 puts it first.
    sheet->toolbarItemsList()->setCurrentRow(0);
    sheet->removeSelectedItem(); // "Check Fees" goes
    sheet->toolbarItemsList()->setCurrentRow(sheet->toolbarItemsList()->count() - 1);
    chooseAllowed("NSToolbarCustomizeToolbarItem");
    sheet->addSelectedItem(); // after the last
    sheet->toolbarItemsList()->setCurrentRow(0);
    chooseAllowed("TBStartAuction");
    sheet->addSelectedItem(); // moves up to the second place: each own item shows once
    sheet->moveSelectedItem(-1);
    const QStringList chosen{QStringLiteral("TBStartAuction"),
                             QStringLiteral("TBVerifyTemplate"),
                             QStringLiteral("NSToolbarSeparatorItem"),
                             QStringLiteral("NSToolbarFlexibleSpaceItem"),
                             QStringLiteral("TBShowMediaBrowser"),
                             QStringLiteral("NSToolbarSpaceItem"),
                             QStringLiteral("TBToggleDesigns"),
                             QStringLiteral("NSToolbarSpaceItem"),
                             QStringLiteral("TBToggleOptions"),
                             QStringLiteral("NSToolbarSpaceItem"),
                             QStringLiteral("NSToolbarCustomizeToolbarItem")};
    EXPECT_EQ(sheet->toolbarItems(), chosen);
    // The window follows the sheet's list while the sheet is still open, before accept().
    EXPECT_EQ(toolbarItems(), chosen) << "the window shows the choice at once";
    EXPECT_EQ(label("TBToggleDesigns"), QStringLiteral("Hide Designs"));
    sheet->accept();

    // A restart: the user defaults are read from their file again, and a new window opens.
    dw::UserDefaultsForTesting::resetStandard();
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    delete m_document;
    m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    EXPECT_EQ(toolbarItems(), chosen);

    // customizeToolbar() opens the same sheet without going through the toolbar item.
    m_document->toolbarController()->customizeToolbar();
    QMBDocumentToolbarControllerForTesting::toolbarCustomizationSheet(*m_document->toolbarController())
        ->useDefaultSet();
    EXPECT_EQ(toolbarItems(), QMBDocumentToolbarController::toolbarDefaultItemIdentifiers());
    QMBDocumentToolbarControllerForTesting::toolbarCustomizationSheet(*m_document->toolbarController())->accept();
}

TEST_F(DocumentDesigns, SettingsPaneKeepsItsWidthAndIsOnlyShownOrHidden)
{
    // The settings pane starts 300 wide in a 1200-wide window, and a resize leaves it at that
    // width.
    EXPECT_EQ(settingsWidth(), 300);
    m_document->resize(1500, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(settingsWidth(), 300) << "a wider window widens the preview only";

    // The main vertical split animates, so the spy is attached before toggling and each check
    // waits for the animation to finish.
    QSignalSpy slid(m_document->splitViewController()->mainVerticalSplitView(),
                    &QMAnimatedSplitView::splitterAnimationFinished);
    m_document->splitViewController()->toggleMainVerticalSplitView();
    ASSERT_TRUE(slid.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(settingsWidth(), 0);
    EXPECT_FALSE(m_document->splitViewController()->optionsVisible());
    EXPECT_EQ(label("TBToggleOptions"), QStringLiteral("Show Options"));
    // While the pane is hidden, resizing the window must not bring it back.
    m_document->resize(1300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(settingsWidth(), 0) << "stays hidden";

    m_document->splitViewController()->toggleMainVerticalSplitView();
    ASSERT_TRUE(slid.wait(dw::test::kEventGuardMilliseconds));
    // Showing the pane again restores 300, not a width taken from the wider window.
    EXPECT_EQ(settingsWidth(), 300);
    EXPECT_EQ(label("TBToggleOptions"), QStringLiteral("Hide Options"));

    // A double click on the settings divider collapses nothing.
    QSplitterHandle* divider = m_document->splitViewController()->mainVerticalSplitView()->handle(1);
    QTest::mouseDClick(divider, Qt::LeftButton);
    EXPECT_EQ(settingsWidth(), 300);
}

TEST_F(DocumentDesigns, ChooserIsShownHiddenAndHiddenByADoubleClickOnItsDivider)
{
    EXPECT_TRUE(m_document->splitViewController()->designsVisible());
    // The chooser toggle is checked straight away, with no wait, unlike the animated settings
    // split.
    m_document->splitViewController()->toggleMainHorizontalSplitView();
    EXPECT_EQ(chooserHeight(), 0);
    EXPECT_EQ(label("TBToggleDesigns"), QStringLiteral("Show Designs"));
    m_document->splitViewController()->toggleMainHorizontalSplitView();
    // Shown again, the chooser returns to a height of 240 rather than to 0.
    EXPECT_EQ(chooserHeight(), 240);
    EXPECT_EQ(label("TBToggleDesigns"), QStringLiteral("Hide Designs"));

    // Unlike the settings divider, a double click on the chooser's divider hides the designs.
    QTest::mouseDClick(m_document->splitViewController()->previewSplitView()->handle(1), Qt::LeftButton);
    EXPECT_FALSE(m_document->splitViewController()->designsVisible());
}

TEST_F(DocumentDesigns, ChoosingADesignSetsItOnTheListingWithItsLayouts)
{
    ASSERT_TRUE(chooser());
    // The chooser's container is what the top view of the preview split displays.
    EXPECT_EQ(m_document->splitViewController()->previewSplitViewTopView()->contentView(),
              chooser()->flowPreviewContainerView());
    EXPECT_EQ(carousel()->count(), 6);
    const auto& item = m_document->item();
    // The listing starts without a design, so turning useDesignTemplate on can only come from the
    // choice made below.
    item->setUseDesignTemplate(false);

    // Harbour Blue, the one with layouts, chosen with a double click.
    const auto harbour = QMDesignTemplateManager::sharedInstance().designTemplateWithIdentifier(
        QStringLiteral("com.quillmart.design.harbour-blue"));
    ASSERT_TRUE(harbour);
    // The arranged index is the template's position in the grid the user clicks.
    const qsizetype index = carousel()->arrangedIndexOfObject(harbour);
    auto* grid = dynamic_cast<QMFlowGridView*>(chooser()->previewFlowView());
    ASSERT_TRUE(grid) << "offscreen, the chooser shows its grid";
    grid->chooseObjectAtIndex(index);
    // The choice reaches the listing later, not within the call, so the test polls until it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->useDesignTemplate(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(item->designTemplateIdentifier(), harbour->identifier());
    // The layout keywords come from the chosen template: this one offers Two Columns and Wide.
    EXPECT_EQ(chooser()->layoutKeywordsArrayController()->arrangedObjects(),
              (QStringList{QStringLiteral("Two Columns"), QStringLiteral("Wide")}));

    // Picking a layout keyword sets the listing's layout name within the call itself, so no wait
    // is needed.
    chooser()->layoutsKeywordView()->userSelectedKeyword(QStringLiteral("Wide"));
    EXPECT_EQ(item->designLayoutName(), QStringLiteral("Wide"));

    // Calling the delegate with nullptr acts like a cleared selection, which turns the listing's
    // design off.
    chooser()->delegate()->designFlowUIControllerSelectionChangedTo(chooser(), nullptr);
    EXPECT_FALSE(item->useDesignTemplate()) << "no design chosen: the listing uses none";

    // Each choice is a step of the document's history: undo goes back through them one by one.
    QMUndoManager* history = m_document->undoManager();
    EXPECT_EQ(history->undoActionName(), QStringLiteral("Design"));
    history->undo();
    EXPECT_TRUE(item->useDesignTemplate());
    EXPECT_EQ(item->designLayoutName(), QStringLiteral("Wide"));
    EXPECT_EQ(history->undoActionName(), QStringLiteral("Layout"));
    history->undo();
    EXPECT_NE(item->designLayoutName(), QStringLiteral("Wide"));
    EXPECT_EQ(item->designTemplateIdentifier(), harbour->identifier());
    history->redo();
    history->redo();
    EXPECT_FALSE(item->useDesignTemplate());
}

TEST_F(DocumentDesigns, KeywordFilterShowsItsDesignsWithTheListingsOneInUse)
{
    const auto& item = m_document->item();
    // The listing uses Sunset Boutique before the filter is applied, so the filtered carousel must
    // find it.
    item->setUseDesignTemplate(true);
    item->setDesignTemplateIdentifier(QStringLiteral("com.quillmart.design.sunset-boutique"));
    chooser()->categoriesKeywordView()->userSelectedKeyword(QStringLiteral("Fashion"));
    ASSERT_EQ(carousel()->count(), 2) << "Modern Mono and Sunset Boutique";
    // Both the enabled index and the selection point at the listing's template after the carousel
    // is filtered.
    EXPECT_EQ(carousel()->objectAtIndex(carousel()->enabledIndex())->identifier(), item->designTemplateIdentifier());
    EXPECT_EQ(carousel()->selectedObject()->identifier(), item->designTemplateIdentifier());
}

TEST_F(DocumentDesigns, RevertShowsTheSavedListingsDesignInTheChooser)
{
    const auto harbour = QMDesignTemplateManager::sharedInstance().designTemplateWithIdentifier(
        QStringLiteral("com.quillmart.design.harbour-blue"));
    ASSERT_TRUE(harbour);
    m_document->item()->setUseDesignTemplate(true);
    m_document->item()->setDesignTemplateIdentifier(harbour->identifier());
    m_document->item()->setDesignLayoutName(QStringLiteral("Wide"));
    auto* fileMenu = m_document->findChild<QMenu*>(QStringLiteral("fileMenu"));
    auto* revert = m_document->findChild<QAction*>(QStringLiteral("revertDocumentAction"));
    ASSERT_TRUE(fileMenu && revert);
    // Emitting aboutToShow updates the revert action's state the way opening the menu does.
    Q_EMIT fileMenu->aboutToShow();
    EXPECT_FALSE(revert->isEnabled()) << "an untitled document has nothing to go back to";
    const QString path = m_xdg.path(QStringLiteral("Lamp.qvlisting"));
    // The file holds the listing's state as set above (template and Wide layout) and becomes the
    // state that revert returns to.
    ASSERT_TRUE(m_document->file().writeToFile(path));
    m_document->setFileName(path);
    Q_EMIT fileMenu->aboutToShow();
    EXPECT_TRUE(revert->isEnabled());

    // Another design chosen under a keyword, then the saved listing back.
    chooser()->categoriesKeywordView()->userSelectedKeyword(QStringLiteral("Fashion"));
    ASSERT_EQ(carousel()->count(), 2);
    auto* grid = dynamic_cast<QMFlowGridView*>(chooser()->previewFlowView());
    ASSERT_TRUE(grid);
    grid->chooseObjectAtIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_document->item()->designTemplateIdentifier() != harbour->identifier(); },
                                dw::test::kEventGuardMilliseconds));
    QMBDocumentController::sharedDocumentController().revertDocumentToSaved(m_document);
    ASSERT_EQ(m_document->item()->designTemplateIdentifier(), harbour->identifier());

    // After revert the filter is back on All, all six designs are listed, and the saved template
    // and its Wide layout are enabled and selected.
    EXPECT_EQ(chooser()->designKeywordsArrayController()->selectedObjects(), QStringList{QStringLiteral("All")});
    EXPECT_EQ(carousel()->count(), 6);
    ASSERT_NE(carousel()->enabledIndex(), QMFlowViewArrayController::NotFound);
    EXPECT_EQ(carousel()->objectAtIndex(carousel()->enabledIndex()), harbour);
    EXPECT_EQ(carousel()->selectedObject(), harbour);
    EXPECT_EQ(chooser()->layoutKeywordsArrayController()->arrangedObjects(),
              (QStringList{QStringLiteral("Two Columns"), QStringLiteral("Wide")}));
    EXPECT_EQ(chooser()->layoutKeywordsArrayController()->selectedObjects(), QStringList{QStringLiteral("Wide")});
}

} // namespace

namespace {

TEST_F(DocumentDesigns, ProgressSheetShowsItsTextsOnTheWindowAndGoesWhenClosed)
{
    // A QPointer turns null when the controller is deleted, which lets the end of the test see
    // that closing the sheet destroyed it.
    QPointer<QMBProgressErrorPanelController> sheet = QMBProgressErrorPanelController::progressSheetForParentWindow(
        m_document, QStringLiteral("Preparing pictures"), QStringLiteral("3 of 7"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->window()->isVisible());
    // The sheet is a window-modal child of the document window, and its progress view fills the
    // window's centre.
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->window()->parentWidget(), m_document);
    EXPECT_EQ(sheet->window()->centralWidget(), sheet->progressView());
    EXPECT_EQ(sheet->messageField()->text(), QStringLiteral("Preparing pictures"));
    sheet->setInformationFieldText(QStringLiteral("4 of 7"));
    EXPECT_EQ(sheet->informationField()->text(), QStringLiteral("4 of 7"));
    sheet->close();
    // The wait runs the event loop, which gives a deferred deletion of the controller time to
    // happen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, dw::test::kEventGuardMilliseconds))
        << "the sheet takes its controller along";
}

} // namespace
