/*
 * Tests the product search panel that a document opens for its category. The fixture loads site
 * 77's category and attribute stores from fixture files into the shared category managers and
 * installs fake accounts. It points the shared operation manager at a fake Trading API whose
 * GetProductSearchResults reply holds no products, then opens an untitled document for site 77.
 * Each test sets a category, performs showPreFilledPanel, finds the panel as the document's child
 * "productSearchPanel", and drives it through its text field and buttons, reading back what the
 * fake API received. Teardown waits for queued operations before it deletes the document, then
 * unloads every store so the next test finds none open.
 */
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWEBay2/types/EBayGetProductSearchResultsRequestType.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DWKit/gui/QMUndoManager.h"
#include "DocumentTestFakes.h"
#include "Operations/QMOperationManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/desktop/QMListingStep.h"
#include "modelservices/QMModelServices.h"
#include "platform/core/UserDefaults.h"
#include "productsearch/QMProductSearchPanelController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBSettingsPaneController.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The folder of fixture stores, given at build time; readFile below appends the per-site file
// names.
const QString kStores = QStringLiteral(DW_SHELL_TEST_STORES);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, not an error, so the failure shows only
    // in what the caller does with empty data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document of site 77, whose category 345 is catalog-enabled with set 100, category 12 not.
class DocumentProductSearch : public ::testing::Test
{
protected:
    DocumentProductSearch()
    {
        // The shared managers outlive a test, so they are reset before this test loads its own
        // stores.
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
        // Category 345 (catalog-enabled, set 100) and category 12 (not) come from this tree,
        // stored under site 77.
        EXPECT_TRUE(
            categories->saveCategoryTreeFileData(readFile(kStores + QStringLiteral("/Categories.site77.sqlite")), 77));
        EXPECT_TRUE(categories->saveCharacteristicSetsFileData(
            readFile(kStores + QStringLiteral("/Attributes.site77.sqlite")), 77));
        // A shared pointer, so a test can still change the accounts after installing them, as the
        // token test does by clearing the token.
        QMAccountDataSource::install(m_accounts);
        // No products: the panel loads no product page, so no web engine starts.
        m_ebay.setReply(
            QStringLiteral("GetProductSearchResults"),
            R"(<?xml version="1.0" encoding="UTF-8"?><GetProductSearchResultsResponse )"
            R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></GetProductSearchResultsResponse>)");
        // What the application sets up at start.
        const auto manager = QMOperationManager::sharedQMOperationManager();
        // The connectors were built with the fake API's URL, so every eBay call the manager makes
        // lands on m_ebay.
        manager->setDelegate(m_connectors);
        manager->setOpenListings([] { return QMBDocumentController::sharedDocumentController().openListings(); });
        QMModelServices::configureOperationManager(*manager);
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        // The document must be on site 77, the site whose stores were loaded above; the category
        // lookups follow the item's site.
        m_document->item()->setSiteID(77);
    }
    ~DocumentProductSearch() override
    {
        // Operations still running may deliver results to the document, so the queue is drained
        // and pending events are handled before the document is deleted.
        QMOperationManager::sharedQMOperationManager()
            ->multiThreadedOperationQueue()
            .waitUntilAllOperationsAreFinished();
        QCoreApplication::processEvents();
        delete m_document;
        QMAccountDataSource::install(nullptr);
        // The stores' files go with the temporary folders: no later test may find them open.
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMLogManagerForTesting::resetSharedInstance();
    }

    QMProductSearchPanelController* openPanel() const
    {
        // Returns nullptr once the panel has been destroyed, which is how the first test sees it
        // close.
        return m_document->findChild<QMProductSearchPanelController*>(QStringLiteral("productSearchPanel"));
    }

    // Declared first, so it is constructed before and destroyed after every other member,
    // including the document's stores.
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    dw::test::FakeTradingApi m_ebay;
    // m_ebay is declared above this line, so its URL is valid here: members are initialised in
    // declaration order.
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<FakeAccounts> m_accounts = std::make_shared<FakeAccounts>();
    // Owned by the fixture and deleted in the destructor after the operation queue has drained.
    QMBDocument* m_document = nullptr;
};

} // namespace

TEST_F(DocumentProductSearch, ThePanelOpensOnTheDocumentAndSearchesWithinTheCategorysSets)
{
    // 345 is the catalog-enabled category, so the panel is allowed to open.
    m_document->item()->setCategory(345);
    m_document->perform(QMBDocumentCommand::showPreFilledPanel);
    QMProductSearchPanelController* panel = openPanel();
    ASSERT_TRUE(panel) << "a sheet of the document window";
    // No alert: the catalog data and the token were both found.
    EXPECT_TRUE(m_alerts.alerts().isEmpty());

    panel->findChild<QLineEdit*>(QStringLiteral("searchStringTextField"))->setText(QStringLiteral("Canon AE-1"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
    // The search is asynchronous; this waits until the fake API has received the request.
    ASSERT_TRUE(m_ebay.waitForRequests(1));
    const auto sent = m_ebay.requests(QStringLiteral("GetProductSearchResults"));
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent.front().documentAs<EBayGetProductSearchResultsRequestType>();
    ASSERT_TRUE(request) << sent.front().parseError.toStdString();
    // The set of category 345 (100) must be the first ID the request sends, which ties the search
    // to the category's sets.
    EXPECT_TRUE(sent.front().xml.contains("<CharacteristicSetIDs><ID>100</ID>")) << sent.front().xml.constData();
    EXPECT_TRUE(sent.front().xml.contains("Canon AE-1"));
    // The panel is closed only after the reply has been handled and the search has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isSearching(); }, dw::test::kEventGuardMilliseconds));

    // Rejecting is the panel's Cancel: it closes without taking any product.
    panel->reject();
    // The panel is destroyed later, not at once, so its absence is waited for rather than checked
    // immediately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openPanel() == nullptr; }, dw::test::kEventGuardMilliseconds))
        << "it goes when it closes";
    EXPECT_TRUE(m_document->item()->productID().isEmpty()) << "cancelled: the listing is untouched";
}

// A product taken from the panel is one step of the document's history: undo takes back exactly
// what it filled in, redo brings all of it back.
TEST_F(DocumentProductSearch, AProductTakenIsOneStepOfTheHistory)
{
    // Products without a details page: choosing one loads no page (these tests run without a
    // display, and no test reaches eBay's own servers).
    QString results = QString::fromUtf8(dw::test::fixture(QStringLiteral("DWEBay2/GetProductSearchResults.xml")));
    // The fixture's results are kept except for every DetailsURL element, text and all, so
    // selecting a product loads no page.
    results.remove(QRegularExpression(QStringLiteral("<DetailsURL>[^<]*</DetailsURL>")));
    m_ebay.setReply(QStringLiteral("GetProductSearchResults"), results.toUtf8());
    const auto& item = m_document->item();
    item->setCategory(345);
    // Brings the settings pane up to date with category 345, as choosing a category in the window
    // would.
    m_document->settingsPaneController()->updateInterfaceAfterCategoryChange(); // as the chooser does
    // Only the product step may be on the stack, so one undo must return exactly to the values
    // taken on the next line.
    m_document->undoManager()->clear();
    const QVariantMap before = QMListingStep::valuesOf(*item);
    m_document->perform(QMBDocumentCommand::showPreFilledPanel);
    QMProductSearchPanelController* panel = openPanel();
    ASSERT_TRUE(panel);
    panel->findChild<QLineEdit*>(QStringLiteral("searchStringTextField"))->setText(QStringLiteral("Canon AE-1"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
    auto* ok = panel->findChild<QPushButton*>(QStringLiteral("okButton"));
    // The OK button turns on once the results have arrived and a product is selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, dw::test::kEventGuardMilliseconds))
        << "a product found and selected";
    QTest::mouseClick(ok, Qt::LeftButton);
    // Taking the product may finish asynchronously; a product ID on the item marks it done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->productID().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    const QVariantMap after = QMListingStep::valuesOf(*item);

    QMUndoManager* history = m_document->undoManager();
    // The whole fill-in is one undoable action named "Product", not one step per field.
    EXPECT_EQ(history->undoActionName(), QStringLiteral("Product"));
    history->undo();
    const QVariantMap undone = QMListingStep::valuesOf(*item);
    // Every value recorded before is compared by key through QMListingStep::sameValue, so a single
    // field left changed fails and names its key.
    for (auto value = before.cbegin(); value != before.cend(); ++value)
        EXPECT_TRUE(QMListingStep::sameValue(value.key(), *value, undone.value(value.key())))
            << value.key().toStdString();
    history->redo();
    // Redo brings the product back; its ID is the one recorded right after the product was taken.
    EXPECT_EQ(item->productID(), after.value(QStringLiteral("productID")).toString());
}

TEST_F(DocumentProductSearch, NoPanelWithoutACatalogEnabledCategoryOrAToken)
{
    // Category 12 has no catalog, so the panel must not open and the seller is told why.
    m_document->item()->setCategory(12);
    m_document->perform(QMBDocumentCommand::showPreFilledPanel);
    EXPECT_FALSE(openPanel());
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("No catalog information available")});

    // A catalog-enabled category whose store another program holds is not one without a catalog.
    m_alerts.clear();
    // Back to a catalog-enabled category, so the next failure comes only from the held store.
    m_document->item()->setCategory(345);
    {
        // The holder keeps the attributes store of site 77 in use for this block and lets go of it
        // at the closing brace.
        dw::test::StoreHolder holder(SQAttributesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(holder.holds());
        // Performed while the store is held; the alert names the store as busy rather than the
        // category as catalog-less.
        m_document->perform(QMBDocumentCommand::showPreFilledPanel);
    }
    EXPECT_FALSE(openPanel());
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Category Data Busy")});

    m_alerts.clear();
    // The answer is queued before the alert appears; index 1 is the missing token alert's Cancel.
    m_alerts.answer(1); // the missing token's alert: Cancel
    // With an empty token, tokenForAccountID returns an empty string for "seller" as well.
    m_accounts->token.clear();
    m_document->item()->setCategory(345);
    m_document->perform(QMBDocumentCommand::showPreFilledPanel);
    EXPECT_FALSE(openPanel());
    // A catalog category with a free store, so the only missing piece is the token.
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Missing Token")});
}
