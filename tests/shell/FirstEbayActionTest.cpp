// The eBay work that a sheet or panel starts as the seller's first action after launch: the
// application delegate is the operation manager's from the start, so Start Auction's verification
// and the item-specifics sheet's "Get Suggestions from eBay" reach eBay through the application's
// own connectors (answered here by the connector's replay of saved replies, with the Trading API
// pointed at a closed local port, so that nothing leaves the machine).

#include "../model/FakeCategoryData.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DocumentTestFakes.h"
#include "ShellTestSupport.h"

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWKit/QMLogManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "panels/QMAttributePanelController.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "specifics/QMCustomSpecificsView.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Makes the file's folder first, so a reply can go into a folder the temporary home does not hold
// yet. An ASSERT in a void helper only returns from the helper, so the calling test goes on after
// a failure here.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder already exists, so several saved replies can share one
    // folder.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and so written out, when the QFile goes out of scope at the end of the
    // helper.
    file.write(bytes);
}

// The application as main() makes it, and nothing asked of it yet.
class FirstEbayAction : public ::testing::Test
{
protected:
    // The order matters: logs are reset, defaults registered and then overridden, the account
    // installed, and the controller made last so that it finds all of this in place.
    FirstEbayAction()
    {
        // Clears log state left by an earlier test; the destructor clears it again for the next
        // one.
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        auto& defaults = dw::UserDefaults::standard();
        // Set after the registration above, so this value sits over the registered one instead of
        // being replaced by it.
        defaults.setObject(QStringLiteral("127.0.0.1:1"), QStringLiteral("eBayAPIHost"));
        // Makes the connector answer from the files that saveReply writes instead of going to the
        // network.
        defaults.setBool(true, QStringLiteral("useSavedXMLResponses"));
        // The same account ID that m_accounts is built with, so the default account is the
        // installed one.
        QMPreferencesManager::sharedInstance().setDefaultAccountID(QStringLiteral("seller"));
        // What the application sets up at start before its delegate is made (the manager finds live
        // listings among the open documents), and an account without a keychain.
        QMOperationManager::sharedQMOperationManager()->setOpenListings(
            [] { return QMBDocumentController::sharedDocumentController().openListings(); });
        // m_accounts already exists here, because members are initialized before the constructor
        // body runs; the destructor installs nullptr again.
        QMAccountDataSource::install(m_accounts);
        m_controller = QMBAppController::create();
    }
    // Waits for queued operations first, so that none is still running when the documents and
    // controller they use are gone. It then handles pending events and deletes the documents while
    // the controller still exists.
    ~FirstEbayAction() override
    {
        dw::test::waitForOperationQueues();
        QCoreApplication::processEvents();
        for (auto* document : documents().documents())
            delete document;
        m_controller.reset();
        QMAccountDataSource::install(nullptr);
        QMLogManagerForTesting::resetSharedInstance();
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }

    // eBay's saved answer to a call, which the connector's replay gives instead of the network's.
    void saveReply(const char* call, const QByteArray& body)
    {
        // The reply goes into home/DWEbay_Debug of the temporary home, named after the call; for
        // example "VerifyAddItem" is saved as VerifyAddItem.xml.
        writeFile(QDir(m_xdg.path(QStringLiteral("home/DWEbay_Debug"))).filePath(QLatin1String(call) + u".xml"), body);
    }

    // Declared first, so the temporary home exists before the other members are made and is
    // removed only after they are destroyed, in reverse order.
    dw::test::TemporaryXdg m_xdg;
    // Collects the alerts shown; their titles are added to failure messages to tell why a step
    // stopped.
    dw::test::ScriptedAlertPresenter m_alerts;
    std::shared_ptr<dw::test::FakeAccounts> m_accounts =
        std::make_shared<dw::test::FakeAccounts>(QStringLiteral("seller"));
    std::shared_ptr<QMBAppController> m_controller;
};

} // namespace

TEST_F(FirstEbayAction, StartAuctionVerifiesWithEbay)
{
    // The saved reply charges a 0.35 listing fee; the last checks look for that amount on the
    // sheet.
    saveReply("VerifyAddItem",
              R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
              "<Ack>Success</Ack><Fees><Fee><Name>ListingFee</Name><Fee currencyID=\"USD\">0.35</Fee></Fee></Fees>"
              "</VerifyAddItemResponse>");
    // Category 100, which the item is given below, is added here, so the item's category is one
    // the checks can find.
    ScopedCategoryData categories;
    categories->addCategory(0, categoryWithConditions(100, std::nullopt));
    QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Austin"));
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    auto& item = *document->item();
    item.setTitle(QStringLiteral("Brass lamp"));
    item.setCategory(100);
    item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
    shipWithTheSitesFirstService(item, QStringLiteral("0"));
    // The account has no PayPal address, which is checked before the sheet asks: paid otherwise.
    item.setPaymentOptions({QStringLiteral("MOCashiers")});

    // The sheet is counted right after trigger returns, so it must already be shown by then; the
    // fees arrive later.
    document->findChild<QAction*>(QStringLiteral("startAuctionAction"))->trigger();
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1) << m_alerts.titles().join(u'|').toStdString();
    // Searches every widget anew on each call for the label whose text starts with "Listing
    // fees:", and gives an empty string while there is none.
    const auto fees = [] {
        for (const QWidget* widget : QApplication::allWidgets()) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            if (label && label->text().startsWith(QLatin1String("Listing fees:")))
                return label->text();
        }
        return QString();
    };
    // qWaitFor keeps handling events while it polls, so the verification reply can reach the sheet
    // during the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fees().isEmpty(); }, dw::test::kEventGuardMilliseconds))
        << "the sheet never heard from eBay: " << m_alerts.titles().join(u'|').toStdString();
    // The label must end with the fee from the saved reply.
    EXPECT_TRUE(fees().endsWith(QLatin1String("0.35"))) << fees().toStdString();
    EXPECT_FALSE(sheets.first()->receivedVerificationErrors());
}

#ifdef DW_SHELL_TEST_STORES

// Built only when DW_SHELL_TEST_STORES names the folder with the saved category stores.
TEST_F(FirstEbayAction, GetSuggestionsAsksEbay)
{
    saveReply("GetItemRecommendations",
              R"(<?xml version="1.0" encoding="UTF-8"?><GetItemRecommendationsResponse )"
              R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><GetRecommendationsResponseContainer>)"
              "<Recommendations><CategoryID>50</CategoryID><NameRecommendation><Name>Material</Name>"
              "<ValueRecommendation><Value>Brass</Value></ValueRecommendation></NameRecommendation></Recommendations>"
              "</GetRecommendationsResponseContainer></GetItemRecommendationsResponse>");
    // Unloads all loaded category data and resets the cache, so only the stores read below are
    // used.
    SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
    SQCategoryCacheManagerForTesting::resetSharedCache();
    // Gives an empty array when the file cannot be opened; the two saves that follow are asserted.
    const auto read = [](const char* name) {
        QFile file(QStringLiteral(DW_SHELL_TEST_STORES) + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    // Both stores are saved for site 3, the site the item is given below.
    ASSERT_TRUE(categories->saveCategoryTreeFileData(read("Categories.site3.sqlite"), 3));
    ASSERT_TRUE(categories->saveCharacteristicSetsFileData(read("Attributes.site3.sqlite"), 3));
    QMCategoryDataManager::installAsModelSource(categories);
    // Its destructor runs when the test ends, even when an ASSERT leaves early; it removes the
    // model source and unloads the data and cache set up above.
    struct Unload
    {
        ~Unload()
        {
            QMCategoryDataManager::installAsModelSource(nullptr);
            SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
            SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
            SQCategoryCacheManagerForTesting::resetSharedCache();
        }
    } unload;
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    document->item()->setSiteID(3);
    // The same category ID that the saved GetItemRecommendations reply names.
    document->item()->setCategory(50); // custom details only

    bool suggested = false;
    // Queued with the document as its context, so it runs once perform below is handling events
    // while the sheet is open.
    QTimer::singleShot(0, document, [&] {
        auto* sheet = document->findChild<QMAttributePanelController*>();
        ASSERT_TRUE(sheet && sheet->isVisible());
        sheet->findChild<QPushButton*>(QStringLiteral("recommendationsButton"))->click();
        // Waits until the suggestion from the saved reply has given the Material specific its own
        // view.
        suggested = QTest::qWaitFor(
            [&] { return sheet->specificsView()->specificViewControllerForSpecific(QStringLiteral("Material")); },
            dw::test::kEventGuardMilliseconds);
        // OK closes the sheet, which lets perform return and keeps the suggested values on the
        // item.
        sheet->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    document->perform(QMBDocumentCommand::editItemAttributes);
    EXPECT_TRUE(suggested) << m_alerts.titles().join(u'|').toStdString();
    // "Brass" is the value recommended in the saved reply.
    EXPECT_EQ(document->item()->customItemSpecifics().value(QStringLiteral("Material")),
              QVariant(QStringLiteral("Brass")));
}

#endif
