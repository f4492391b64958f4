// The window beside another program that writes site 77's category stores: choosing a category,
// editing the item specifics and leaving the preferences' General pane say the data is busy, never
// that it is missing (which would offer a download), and work once the program lets go. A document
// opened meanwhile, and the preferences' versions, show the data as busy and show it once the
// program lets go. A listing started beside it waits for it in a sheet, goes out once it lets go
// (as verified, when it takes the stores after the checks) or is told busy, nothing sent.

#include "DocumentTestFakes.h"

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayBestOfferDetailsType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DWKit/widgets/QMProgressPanelController.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMOperationManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDefaultOperationManager.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBDocumentPanelsForTesting.h"
#include "shell/QMBDocumentSubmissionForTesting.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBPreferencesPanelControllerForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include "ShellTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#ifdef DW_CATEGORY_TEST_STORES

namespace {

class DocumentCategoryDataBusy : public ::testing::Test
{
protected:
    DocumentCategoryDataBusy()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        dw::test::saveCompleteCategoryDataOfSite77();
        // What the listing model asks goes to the stores, as in the program.
        QMCategoryDataManager::installAsModelSource(QMCategoryDataManager::sharedQMCategoryDataManager());
        QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        m_document->item()->setSiteID(77);
        m_document->item()->setCategory(345);
        // The panels stand in for the real ones: that one opens is what the data being read shows.
        m_panels.showCategoryPanel = [this](qint64, qint64, QWidget*) {
            ++m_panelsOpened;
            return SQCategoryPtr();
        };
        m_panels.showAttributePanel = [this](auto&&...) {
            ++m_panelsOpened;
            return std::optional<QVariantMap>();
        };
    }
    ~DocumentCategoryDataBusy() override
    {
        delete m_document;
        QMCategoryDataManager::installAsModelSource(nullptr);
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMLogManagerForTesting::resetSharedInstance();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMBDocument* m_document = nullptr;
    QMBDocumentPanels m_panels;
    int m_panelsOpened = 0;
};

} // namespace

TEST_F(DocumentCategoryDataBusy, EveryCheckSaysBusyAndWorksOnceTheOtherProgramLetsGo)
{
    QMBDocumentPanelsForTesting::ScopedInstall installed(m_panels);
    const auto leaveGeneralPane = [] {
        QMBPreferencesPanelController window;
        window.changeToViewAtIndex(QMBPreferencesPanelController::GeneralPane, false);
        window.changeToViewAtIndex(QMBPreferencesPanelController::ItemDefaultsPane, false);
        return QMBPreferencesPanelControllerForTesting::currentPaneIndex(window) ==
               QMBPreferencesPanelController::ItemDefaultsPane;
    };
    const auto choose = [this] {
        const int before = m_panelsOpened;
        m_document->perform(QMBDocumentCommand::choosePrimaryCategory);
        return m_panelsOpened > before;
    };
    const auto editSpecifics = [this] {
        const int before = m_panelsOpened;
        m_document->perform(QMBDocumentCommand::editItemAttributes);
        return m_panelsOpened > before;
    };
    const struct
    {
        const char* name;
        QString store;
        // Runs the check; true when it went on to what the data is for.
        std::function<bool()> check;
        // The stores were open (the check ran) before the other program took them.
        bool openFirst = false;
    } rows[] = {
        {"choosing the category, its store held", SQCategoriesDatabase::storePathForSiteID(77), choose},
        {"choosing the category, its store held once open", SQCategoriesDatabase::storePathForSiteID(77), choose, true},
        {"editing the item specifics, the attributes store held", SQAttributesDatabase::storePathForSiteID(77),
         editSpecifics},
        {"editing the item specifics, the attributes store held once open",
         SQAttributesDatabase::storePathForSiteID(77), editSpecifics, true},
        {"editing the item specifics, the categories store held once open",
         SQCategoriesDatabase::storePathForSiteID(77), editSpecifics, true},
        {"leaving the General pane, the categories store held", SQCategoriesDatabase::storePathForSiteID(77),
         leaveGeneralPane},
        {"leaving the General pane, the attributes store held", SQAttributesDatabase::storePathForSiteID(77),
         leaveGeneralPane},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row opens the stores afresh, as a window started beside the other program does.
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        m_alerts.clear();
        if (row.openFirst) {
            ASSERT_TRUE(row.check());
            m_alerts.clear();
        }
        {
            dw::test::StoreHolder holder(row.store);
            ASSERT_TRUE(holder.holds());
            m_alerts.answer(0);
            EXPECT_FALSE(row.check());
            ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Category Data Busy")});
            EXPECT_EQ(m_alerts.alerts().first().informativeText,
                      QStringLiteral("Another program is writing the category data; try again in a moment."));
        }
        m_alerts.clear();
        EXPECT_TRUE(row.check()) << "once the other program lets go";
        EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    }
}

// A document opened while another program holds both stores shows at once that the data is busy
// (its category, condition and item-specifics sets), keeps nothing of that with its listing, and
// shows the data by itself once the program lets go: never "Not available" that stays.
TEST_F(DocumentCategoryDataBusy, ADocumentOpenedBesideHeldStoresShowsTheDataOnceTheyAreFree)
{
    auto* writer = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    writer->item()->setSiteID(77);
    writer->item()->setCategory(345);
    writer->item()->setConditionID(3000);
    // As a document another program (or an older release) wrote: nothing of the category data kept.
    writer->item()->setCachedCategoryName(QString());
    writer->item()->setCachedCategoryPath(QString());
    writer->item()->setCachedAttributeSetNames(QString());
    const QString path = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    ASSERT_TRUE(writer->file().writeToFile(path));
    delete writer;

    SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
    QMBDocument* opened = nullptr;
    {
        dw::test::StoreHolder categories(SQCategoriesDatabase::storePathForSiteID(77));
        dw::test::StoreHolder attributes(SQAttributesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(categories.holds() && attributes.holds());
        categories.stop();
        opened = QMBDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, false);
        ASSERT_TRUE(opened);
        const QMBSettingsPane& pane = *QMBDocumentForTesting::settingsPane(*opened);
        const QString busy = QStringLiteral("Category Data Busy");
        EXPECT_EQ(pane.categoryField->text(), busy);
        EXPECT_EQ(pane.attributeSetNamesField->text(), busy);
        EXPECT_EQ(pane.conditionPopup->currentText(), busy);
        EXPECT_FALSE(pane.conditionPopup->isEnabled());
        EXPECT_EQ(opened->item()->conditionID(), 3000) << "the condition chosen stays";
        EXPECT_TRUE(opened->item()->cachedCategoryName().isNull());
        EXPECT_TRUE(opened->item()->cachedAttributeSetNames().isEmpty());
        EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
        EXPECT_FALSE(opened->isDocumentEdited()) << "opening beside held stores is no change of the listing";
    }
    const QMBSettingsPane& pane = *QMBDocumentForTesting::settingsPane(*opened);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.conditionPopup->isEnabled(); }, dw::test::kEventGuardMilliseconds))
        << "told when the other program let go";
    EXPECT_EQ(pane.categoryField->text(), QStringLiteral("B"));
    EXPECT_EQ(pane.attributeSetNamesField->text(), QStringLiteral("Alpha site-wide, Books"));
    EXPECT_EQ(pane.conditionPopup->currentText(), QStringLiteral("Used"));
    EXPECT_FALSE(opened->isDocumentEdited()) << "showing the data is no change of the listing";
    delete opened;
}

// The preferences' Categories pane shows a held store's version as busy, never as 0 (not
// downloaded), and the version once the other program lets go, without being opened again.
TEST_F(DocumentCategoryDataBusy, PreferencesShowAHeldStoresVersionAsBusyThenItsVersion)
{
    SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
    std::unique_ptr<QMBPreferencesPanelController> window;
    {
        dw::test::StoreHolder holder(SQCategoriesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(holder.holds());
        window = std::make_unique<QMBPreferencesPanelController>();
        const auto* field = window->findChild<QLabel*>(QStringLiteral("categoryTreeVersionField"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QStringLiteral("Category Data Busy"));
    }
    const auto* field = window->findChild<QLabel*>(QStringLiteral("categoryTreeVersionField"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return field->text() == QLatin1String("12"); }, dw::test::kEventGuardMilliseconds))
        << field->text().toStdString();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("attributeDataVersionField"))->text(), QStringLiteral("8"));
}

namespace {

QByteArray verifyReply()
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse )"
                             R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></VerifyAddItemResponse>)");
}

// The listing of a seller in the window: an auction of site 77 with a reserve price of 30.00 and a
// condition, listed through the document against the loopback eBay while another program takes
// the category stores.
class WindowListingBesideHeldStores : public ::testing::Test
{
protected:
    WindowListingBesideHeldStores()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        auto& preferences = QMPreferencesManager::sharedInstance();
        preferences.setDefaultLocation(QStringLiteral("Austin"));
        preferences.setDefaultAccountID(QStringLiteral("seller"));
        preferences.setDefaultSiteID(77);
        preferences.setDefaultCurrencyID(7);
        QMAccountDataSource::install(m_accounts);
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        dw::test::saveCompleteCategoryDataOfSite77();
        QMCategoryDataManager::installAsModelSource(QMCategoryDataManager::sharedQMCategoryDataManager());
        m_ebay.useFixtureReplies();
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), verifyReply());
        connectTheOperationManager(m_connectors);
        m_panels.showFeePanel = [](const QVariantMap&, const QString&, QWidget*) {};
        m_panels.displayErrorPanel = [this](const std::shared_ptr<QMErrorEnvelope>&, const QString& outcome, QWidget*) {
            m_errorOutcomes.append(outcome);
        };
        m_finished = countFinishedEnvelopes(m_finishedCount);
        m_document = openListing();
    }

    // A new document of the seller's auction.
    static QMBDocument* openListing()
    {
        auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        auto& item = *document->item();
        item.setTitle(QStringLiteral("Brass lamp"));
        item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
        item.setSiteID(77);
        item.setCurrency(7);
        item.setCategory(345);
        item.setConditionID(3000);
        item.setUseStartingBid(true);
        item.setMinimumBid(QStringLiteral("1.00"));
        item.setUseReservePrice(true);
        item.setReservePrice(QStringLiteral("30.00"));
        item.setPaymentOptions({QStringLiteral("MoneyXferAccepted")});
        item.setLocation(QStringLiteral("Austin"));
        shipWithTheSitesFirstService(item, QStringLiteral("77"));
        return document;
    }
    ~WindowListingBesideHeldStores() override
    {
        closeTheListingRoad();
        QMCategoryDataManager::installAsModelSource(nullptr);
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // What the verification and the listing call carried of what the category data decides.
    struct Decided
    {
        double reservePrice = -1;
        qint64 conditionID = -1;
        bool bestOffer = false;
        bool operator==(const Decided&) const = default;
    };
    static Decided decided(const std::shared_ptr<EBayItemType>& item)
    {
        if (!item)
            return {};
        return {item->reservePrice() ? item->reservePrice()->contents() : 0, item->conditionID(),
                item->bestOfferDetails() && item->bestOfferDetails()->bestOfferEnabled()};
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    dw::test::FakeTradingApi m_ebay;
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<FakeAccounts> m_accounts = std::make_shared<FakeAccounts>();
    QMBDocumentPanels m_panels;
    QMBDocumentPanelsForTesting::ScopedInstall m_panelsInstalled{m_panels};
    QStringList m_errorOutcomes;
    int m_finishedCount = 0;
    dw::ScopedObservation m_finished;
    QMBDocument* m_document = nullptr;
};

} // namespace

// Another program takes both stores after the checks, as the listing is verified (running, or
// stopped in its hold): the listing call is built from what the verification was built from, so
// eBay lists the auction with the reserve price and condition it verified, and the window says so.
TEST_F(WindowListingBesideHeldStores, StoresTakenAfterTheChecksListWhatWasVerified)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "a stopped holder" : "a running holder");
        const std::size_t verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
        const std::size_t listed = m_ebay.requests(QStringLiteral("AddItem")).size();
        const int finished = m_finishedCount;
        // The verification is answered once the other program has taken the stores.
        dw::test::ReplyGate verifyReplyGate;
        m_ebay.setResponder(QStringLiteral("VerifyAddItem"), [wait = verifyReplyGate.waiter()](const auto&) {
            wait();
            return dw::test::FakeHttpReply{.body = verifyReply()};
        });
        m_alerts.clear();
        m_alerts.answer(1); // "Auction Started": not now
        ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requests(QStringLiteral("VerifyAddItem")).size() > verified; },
                                    dw::test::kEventGuardMilliseconds));
        dw::test::StoreHolder categories(SQCategoriesDatabase::storePathForSiteID(77));
        dw::test::StoreHolder attributes(SQAttributesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(categories.holds() && attributes.holds());
        if (stopped) {
            categories.stop();
            attributes.stop();
        }
        verifyReplyGate.open();
        waitForFinishedEnvelopes(m_finishedCount, finished + 1);
        ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed + 1)
            << m_errorOutcomes.join(u'\n').toStdString();
        const auto verification =
            m_ebay.requests(QStringLiteral("VerifyAddItem")).back().documentAs<EBayVerifyAddItemRequestType>();
        const auto listing = m_ebay.requests(QStringLiteral("AddItem")).back().documentAs<EBayAddItemRequestType>();
        ASSERT_TRUE(verification && listing);
        EXPECT_EQ(decided(verification->item()), (Decided{30.0, 3000, false}));
        EXPECT_EQ(decided(listing->item()), decided(verification->item())) << "eBay lists what it verified";
        EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
        // The next round lists another document.
        m_document = openListing();
    }
}

// Stores another program holds before the checks: Start waits for it in a sheet, off the window's
// thread, and goes on by itself once it lets go; one that never does within the bound (stopped) is
// told "Category Data Busy", and nothing is sent.
TEST_F(WindowListingBesideHeldStores, StoresHeldBeforeTheChecksAreWaitedForWithinOneBound)
{
    {
        dw::test::StoreHolder stopped(SQCategoriesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(stopped.holds());
        stopped.stop();
        ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
        ASSERT_TRUE(QMBDocumentSubmissionForTesting::categoryDataWaitPanel(m_document->submission()))
            << "the sheet says what Start waits for";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !QMBDocumentSubmissionForTesting::categoryDataWaitPanel(m_document->submission()); },
            dw::test::kEventGuardMilliseconds))
            << "the wait has a bound";
        EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Category Data Busy")});
        EXPECT_TRUE(m_ebay.requests(QStringLiteral("VerifyAddItem")).empty()) << "nothing sent";
    }

    m_alerts.clear();
    {
        dw::test::StoreHolder holder(SQCategoriesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(holder.holds());
        m_alerts.answer(1); // "Auction Started": not now
        ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
        ASSERT_TRUE(QMBDocumentSubmissionForTesting::categoryDataWaitPanel(m_document->submission()));
        EXPECT_TRUE(m_ebay.requests(QStringLiteral("VerifyAddItem")).empty());
    }
    waitForFinishedEnvelopes(m_finishedCount, 1);
    EXPECT_FALSE(QMBDocumentSubmissionForTesting::categoryDataWaitPanel(m_document->submission()));
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u) << m_alerts.titles().join(u',').toStdString();
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Auction Started")});
}

// A scheduled listing without pictures has no verification, and its listing call is built as its
// run starts: beside another program that holds the categories store it waits for it within the
// bound, as a listing whose pictures go up does, and lists the auction whole once it lets go; a
// holder that keeps it (stopped) past the bound ends the run "Category Data Busy", nothing sent.
TEST_F(WindowListingBesideHeldStores, AScheduledListingWithoutPicturesWaitsWithinTheBoundThenListsWhole)
{
    const auto schedule = [this] {
        return QMBDefaultOperationManager()->addAddItemOperationsForEbayItems(
            {m_document->item()}, int(QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag()), false,
            true, true, true, QStringLiteral("seller"));
    };
    {
        dw::test::StoreHolder holder(SQCategoriesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(holder.holds());
        const auto envelopes = schedule();
        ASSERT_EQ(envelopes.size(), 1);
        EXPECT_NE(envelopes.first()->status(), QMAddItemOperationEnvelope::Failed) << "it waits, it has not failed";
        holder.release();
        waitForFinishedEnvelopes(m_finishedCount, 1);
        EXPECT_EQ(envelopes.first()->status(), QMAddItemOperationEnvelope::Finished);
        ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
        const auto listing = m_ebay.requests(QStringLiteral("AddItem")).back().documentAs<EBayAddItemRequestType>();
        ASSERT_TRUE(listing);
        EXPECT_EQ(decided(listing->item()), (Decided{30.0, 3000, false}));
    }
    m_document = openListing();
    dw::test::StoreHolder stopped(SQCategoriesDatabase::storePathForSiteID(77));
    ASSERT_TRUE(stopped.holds());
    stopped.stop();
    const auto envelopes = schedule();
    ASSERT_EQ(envelopes.size(), 1);
    waitForFinishedEnvelopes(m_finishedCount, 2);
    EXPECT_EQ(envelopes.first()->status(), QMAddItemOperationEnvelope::Failed);
    const auto errors = envelopes.first()->errorEnvelope();
    ASSERT_TRUE(errors && !errors->errors().isEmpty());
    EXPECT_TRUE(errors->errors().first()->message().startsWith(QStringLiteral("Category Data Busy")))
        << errors->errors().first()->message().toStdString();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u) << "nothing sent";
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("VerifyAddItem")).empty());
}

#endif
