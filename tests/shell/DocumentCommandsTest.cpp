#include "../model/FakeCategoryData.h"

#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAddItemResponseType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayNameValueListArrayType.h"
#include "DWEBay2/types/EBayNameValueListType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DWKit/widgets/QMProgressPanelController.h"
#include "DWKit/widgets/QMProgressPanelControllerForTesting.h"
#include "DocumentTestFakes.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperation.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "description/QMDescriptionGenerator.h"
#include "model/QMAccountDataSource.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMError.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "panels/QMAddItemProgressPanelController.h"
#include "panels/QMError+Bindings.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBDocumentOperationFeedback.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBDocumentPanelsForTesting.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;

QByteArray verifyReply(const char* ack, const QByteArray& inner = {})
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse )"
                      R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)") +
           ack + "</Ack>" + inner + "</VerifyAddItemResponse>";
}

const QByteArray kWarning = "<Errors><ShortMessage>Check the title.</ShortMessage><LongMessage>Check the title."
                            "</LongMessage><ErrorCode>21916</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>";

// A document whose listing passes every local check, the process's operation manager against the
// fake Trading API, and the panels the document opens recorded instead of shown.
class DocumentCommands : public ::testing::Test
{
protected:
    DocumentCommands()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        auto& preferences = QMPreferencesManager::sharedInstance();
        preferences.setDefaultLocation(QStringLiteral("Austin"));
        preferences.setDefaultAccountID(QStringLiteral("seller"));
        QMAccountDataSource::install(m_accounts);
        m_categories->addCategory(0, categoryWithConditions(100, std::nullopt));
        m_ebay.useFixtureReplies();
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), verifyReply("Success"));
        // What the application sets up at start.
        connectTheOperationManager(m_connectors);

        m_panels.showFeePanel = [this](const QVariantMap& fees, const QString& total, QWidget* window) {
            m_feePanels.append({fees, total, window});
        };
        m_panels.displayErrorPanel = [this](const std::shared_ptr<QMErrorEnvelope>& errors, const QString& outcome,
                                            QWidget*) {
            m_errorPanels.append(errors);
            m_errorOutcomes.append(outcome);
        };
        m_panels.showTokenPanel = [this](const QString& accountName, const QString&, QWidget*) {
            m_tokenPanels.append(accountName);
        };

        m_finished = countFinishedEnvelopes(m_finishedCount);
        m_document = documents().openUntitledDocumentAndDisplay(false);
        makeListable(*m_document->item());
    }
    ~DocumentCommands() override
    {
        closeTheListingRoad();
        if (m_installedDescriptions)
            QMItemDescriptionSource::install(nullptr);
        QMLogManagerForTesting::resetSharedInstance();
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }

    static void makeListable(QMEbayItem& item)
    {
        item.setTitle(QStringLiteral("Brass lamp"));
        item.setCategory(100);
        item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
        shipWithTheSitesFirstService(item, QStringLiteral("0"));
    }

    // Site 77, whose category stores the tool reads where a download puts them, for the document's
    // listing and the new documents of the preferences. The application's category data and
    // description say what the tool's do, so that both send the same item.
    void listOnSiteTheToolReads(QMEbayItem& item)
    {
        auto& preferences = QMPreferencesManager::sharedInstance();
        preferences.setDefaultSiteID(77);
        preferences.setDefaultCurrencyID(7);
        m_categories->addCategory(
            77, categoryWithConditions(345, QList<QMCategoryCondition>{{1000, QStringLiteral("New"), 0}}));
        QMDescriptionGenerator::installAsItemDescriptionSource();
        m_installedDescriptions = true;
        for (const char* kind : {"Categories", "Attributes"}) {
            const QString folder = m_xdg.path(QStringLiteral("data/QuillmartVodar/%1").arg(QLatin1String(kind)));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString name = QStringLiteral("%1.site77.sqlite").arg(QLatin1String(kind));
            if (!QFileInfo::exists(folder + u'/' + name)) {
                ASSERT_TRUE(QFile::copy(QStringLiteral(DW_SHELL_TEST_STORES "/") + name, folder + u'/' + name));
            }
        }
        item.setSiteID(77);
        item.setCurrency(7);
        item.setCategory(345);
        item.setConditionID(1000);
        item.setPaymentOptions({QStringLiteral("MoneyXferAccepted")});
        item.setLocation(QStringLiteral("Austin"));
        shipWithTheSitesFirstService(item, QStringLiteral("77"));
    }

    // A file holding the seller's token, for qv-upload's --token-file.
    QString tokenFileForTheTool()
    {
        QFile file(m_xdg.path(QStringLiteral("token")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("token-of-seller\n");
        return file.fileName();
    }

    // Waits until that many envelopes have finished and their handlers have run.
    void waitForFinishedEnvelopes(int count) { ::waitForFinishedEnvelopes(m_finishedCount, count); }

    // A copy of the document `original` made in the file manager, opened, retitled from the
    // keyboard and listed (OK to being told it is a copy, "not now" to "Auction Started"), until
    // `finished` envelopes have finished.
    void listACopy(const QString& original, const QString& copyName, const QString& title, int finished,
                   QMBDocument** listed);

    struct FeePanel
    {
        QVariantMap fees;
        QString total;
        QWidget* window;
    };

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    dw::test::FakeTradingApi m_ebay;
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<FakeAccounts> m_accounts = std::make_shared<FakeAccounts>();
    ScopedCategoryData m_categories;
    QMBDocumentPanels m_panels;
    QMBDocumentPanelsForTesting::ScopedInstall m_panelsInstalled{m_panels};
    QList<FeePanel> m_feePanels;
    QList<std::shared_ptr<QMErrorEnvelope>> m_errorPanels;
    QStringList m_errorOutcomes;
    QStringList m_tokenPanels;
    dw::ScopedObservation m_finished;
    int m_finishedCount = 0;
    QMBDocument* m_document = nullptr;
    bool m_installedDescriptions = false;
};

} // namespace

// A page's link names a command by its selector; the page reaches only the commands that edit
// what it shows or open the sheets its templates link to, never one that lists, removes or
// verifies, however the name is written.
TEST(DocumentCommandTable, APageReachesOnlyTheCommandsItsLinksMayName)
{
    using C = QMBDocumentCommand;
    struct Row
    {
        const char* selector;
        std::optional<QMBDocumentCommand> command;
    };
    const Row rows[] = {
        {"webviewAddSubtitleAction:", C::webviewAddSubtitleAction},
        {"webviewRemoveSubtitleAction:", C::webviewRemoveSubtitleAction},
        {"webviewInsertLinkAction:", C::webviewInsertLinkAction},
        {"setCurrentItemHandlingTime:", C::setCurrentItemHandlingTime},
        {"removePrefilledProduct", C::removePrefilledProduct},
        {"reloadAuctionPreview:", C::reloadAuctionPreview},
        {"choosePrimaryCategory:", C::choosePrimaryCategory},
        {"chooseSecondaryCategory:", C::chooseSecondaryCategory},
        {"showShippingOptionsPanel:", C::showShippingOptionsPanel},
        {"editReturnPoliciesAction:", C::editReturnPoliciesAction},
        {"editItemAttributes:", C::editItemAttributes},
        {"addImage:", C::addImage},
        {"startAuction:", std::nullopt},
        {"verifyAuction:", std::nullopt},
        {"getFeesFromEBay:", std::nullopt},
        {"deleteImageFromRepresendetObject:", std::nullopt},
        {"removeProductInfo:", std::nullopt},
        {"removePrefilledProduct:", std::nullopt},
        {"webviewRemoveSubtitleAction", std::nullopt},
        {"WebviewRemoveSubtitleAction:", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        EXPECT_EQ(QMBDocument::pageCommandForSelector(QLatin1String(row.selector)), row.command);
    }
}

TEST_F(DocumentCommands, VerifyAndStartReachTheOperationManager)
{
    const auto& item = m_document->item();

    m_document->perform(QMBDocumentCommand::getFeesFromEBay);
    auto verify = m_document->operationFeedback().currentVerifyAddItemEnvelope();
    ASSERT_TRUE(verify);
    EXPECT_TRUE(verify->showFeePanel());
    EXPECT_TRUE(verify->showProgressPanel());
    EXPECT_FALSE(verify->runningFromStartAuctionsPanel());
    ASSERT_EQ(verify->operations().size(), 1);
    const auto operation = std::dynamic_pointer_cast<QMVerifyAddItemOperation>(verify->operations().first());
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->accountID(), QStringLiteral("seller"));
    EXPECT_EQ(operation->itemUniqueID(), item->uniqueID());
    EXPECT_EQ(item->payPalAddress(), QStringLiteral("ann@example.com")) << "the default account's PayPal address";
    EXPECT_EQ(item->location(), QStringLiteral("Austin")) << "the default location is copied in";
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(m_ebay.requests(QStringLiteral("VerifyAddItem")).size(), 1u);
    const auto sent = m_ebay.requests(QStringLiteral("VerifyAddItem")).front();
    EXPECT_EQ(sent.headerValue("X-EBAY-API-CALL-NAME"), "VerifyAddItem");

    m_document->perform(QMBDocumentCommand::verifyAuction);
    verify = m_document->operationFeedback().currentVerifyAddItemEnvelope();
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->showFeePanel());
    EXPECT_TRUE(verify->showProgressPanel());
    waitForFinishedEnvelopes(2);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Verification passed")});

    // Without the start sheet: the default account of the preferences, the default upload system.
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({item}, false));
    const auto add = m_document->operationFeedback().currentAddItemEnvelope();
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->showProgressPanel());
    EXPECT_FALSE(add->suppressErrorMessage());
    EXPECT_TRUE(add->suppressSwitchingToAuctions());
    EXPECT_FALSE(add->scheduledOperation());
    ASSERT_TRUE(add->auctionItemOperation());
    EXPECT_EQ(add->auctionItemOperation()->accountID(), QStringLiteral("seller"));
    EXPECT_EQ(add->auctionItemOperation()->itemUniqueID(), item->uniqueID());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_document->operationFeedback().addItemProgressPanelController() != nullptr; },
                        dw::test::kEventGuardMilliseconds))
        << "the upload sheet opens as the envelope is added";
    waitForFinishedEnvelopes(3);
    EXPECT_FALSE(m_document->operationFeedback().addItemProgressPanelController());
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
    EXPECT_TRUE(m_alerts.alerts().last().informativeText.contains(QStringLiteral("“Brass lamp” is item 110089122715")))
        << m_alerts.alerts().last().informativeText.toStdString();
    EXPECT_EQ(item->startedAuctionItemIDs(), QStringList{QStringLiteral("110089122715")});
    EXPECT_EQ(item->itemState(), QMEbayItemStateAddedTemplate) << "a template items were listed from";
    EXPECT_TRUE(
        QMOperationManager::sharedQMOperationManager()->multiThreadedOperationQueue().operationEnvelopes().isEmpty())
        << "finished envelopes leave the queue";
}

// The PayPal address needs no answer from eBay: a listing that takes PayPal from an account
// without an address is stopped before the start sheet asks the seller, and nothing is sent.
TEST_F(DocumentCommands, AMissingPayPalAddressStopsTheStartBeforeTheSheetAsks)
{
    m_document->item()->setPaymentOptions({QStringLiteral("PayPalAccepted")});
    m_accounts->payPalAddress.clear();
    EXPECT_FALSE(m_document->submission().startTemplates({m_document->item()}, true));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Missing PayPal Address")});
    EXPECT_TRUE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().isEmpty());
    EXPECT_EQ(m_ebay.requestCount(), 0u);

    m_alerts.clear();
    m_accounts->payPalAddress = QStringLiteral("ann@example.com");
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, true));
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1) << "with an address the sheet asks";
    EXPECT_TRUE(m_alerts.titles().isEmpty());
    sheets.first()->doCancel();
    waitForFinishedEnvelopes(1);
}

// What goes to eBay loads nothing through the seller's text, neither from the web nor from the
// seller's disk, and names none of the editor's places, whatever the document brought.
TEST_F(DocumentCommands, TheListedDescriptionLoadsNothingOfItsOwn)
{
    QMDescriptionGenerator::installAsItemDescriptionSource(); // as the application does at start
    struct Uninstall
    {
        ~Uninstall() { QMItemDescriptionSource::install(nullptr); }
    } uninstall;
    const auto& item = m_document->item();
    item->setItemDescriptionString(dw::StyledText(QStringLiteral(
        "<style>@import url(https://t.example/a.css); @import 'b.css'; p { color: red; background: "
        "url(https://t.example/p.png) }</style><link rel=\"stylesheet\" href=\"https://t.example/c.css\">"
        "<p style=\"color: red; background-image: url(https://t.example/q.png)\">Solid brass.</p>"
        "<img src=\"file:///home/ann/lamp.jpg\"><table background=\"file:///etc/x.png\"><tr><td "
        "style=\"background: url(file:///etc/y.png)\">x</td></tr></table>"
        "<div id=\"qm_htmlediting_title_design\"><a href=\"qminternal:/webviewRemoveSubtitleAction_\">y</a></div>")));
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({item}, false));
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
    QXmlStreamReader xml(m_ebay.requests(QStringLiteral("AddItem")).front().xml);
    QString description;
    while (!xml.atEnd() && description.isNull()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Description")
            description = xml.readElementText();
    }
    EXPECT_TRUE(description.contains(QStringLiteral("<p style=\"color: red;\">Solid brass.</p>")))
        << description.toStdString();
    for (const char* loaded : {"@import", "url(", "<link", "file:", "qm_htmlediting_", "qminternal:"})
        EXPECT_FALSE(description.contains(QLatin1String(loaded), Qt::CaseInsensitive))
            << loaded << " in " << description.toStdString();
}

TEST_F(DocumentCommands, OnlyTheListingCallOfAnUploadAdvancesItsListingStage)
{
    // The upload's own verification is no listing operation: by the time the listing call starts,
    // the sheet's bar has not moved (there are no pictures to advance it).
    std::optional<double> barWhenListing;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation started(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_started), nullptr,
                                   [&](const dw::Notification& notification) {
                                       const auto operation = notification.object.shared<DWNSOperation>();
                                       const auto* sheet =
                                           m_document->operationFeedback().addItemProgressPanelController();
                                       if (std::dynamic_pointer_cast<QMAddItemOperation>(operation) && sheet)
                                           barWhenListing = sheet->progressBar()->doubleValue();
                                   }));
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    ASSERT_TRUE(barWhenListing.has_value());
    EXPECT_EQ(*barWhenListing, 0.0);
}

TEST_F(DocumentCommands, AFailingValidatorQueuesNothing)
{
    const struct
    {
        const char* name;
        std::function<void(QMEbayItem&, FakeAccounts&)> spoil;
        const char* alert;
    } cases[] = {
        {"no account with a token", [](QMEbayItem&, FakeAccounts& accounts) { accounts.defaultAccount.clear(); },
         "Missing Token"},
        {"no title", [](QMEbayItem& item, FakeAccounts&) { item.setTitle(QString()); }, "Missing Auction Title"},
        {"no category", [](QMEbayItem& item, FakeAccounts&) { item.setCategory(0); }, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        makeListable(*m_document->item());
        m_accounts->defaultAccount = QStringLiteral("seller");
        row.spoil(*m_document->item(), *m_accounts);
        m_alerts.clear();
        m_document->perform(QMBDocumentCommand::getFeesFromEBay);
        m_document->perform(QMBDocumentCommand::verifyAuction);
        EXPECT_FALSE(m_document->submission().startTemplates({m_document->item()}, false));
        EXPECT_FALSE(m_document->submission().startTemplates({m_document->item()}, true)) << "no start sheet either";
        EXPECT_FALSE(m_document->operationFeedback().currentVerifyAddItemEnvelope());
        EXPECT_FALSE(m_document->operationFeedback().currentAddItemEnvelope());
        EXPECT_EQ(m_alerts.alerts().size(), 4) << "the validator says why, every time";
        if (row.alert) {
            EXPECT_EQ(m_alerts.titles().value(0), QLatin1String(row.alert));
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tokenPanels.size(), 4) << "the missing token's alert offers the authorization panel";
    EXPECT_EQ(m_tokenPanels.value(0), QStringLiteral("New Account"));
    EXPECT_EQ(m_ebay.requestCount(), 0u);
    EXPECT_TRUE(
        QMOperationManager::sharedQMOperationManager()->multiThreadedOperationQueue().operationEnvelopes().isEmpty());
}

TEST_F(DocumentCommands, OneVerificationShowsAnIndeterminatePanelAndTwoADeterminateOne)
{
    // The verifications from the `held`th on are held until the panel has been seen.
    auto verifiedAfter = [this](const dw::test::ReplyGate& gate, int held) {
        m_ebay.setResponder(QStringLiteral("VerifyAddItem"),
                            [wait = gate.waiter(), held,
                             answered = std::make_shared<std::atomic<int>>(0)](const dw::test::TradingApiRequest&) {
                                if (answered->fetch_add(1) >= held)
                                    wait();
                                return dw::test::FakeHttpReply{.body = verifyReply("Success")};
                            });
    };
    dw::test::ReplyGate seen;
    verifiedAfter(seen, 0);
    m_document->perform(QMBDocumentCommand::verifyAuction);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_document->operationFeedback().verifyProgressPanelController() != nullptr; },
                        dw::test::kEventGuardMilliseconds));
    const QMProgressPanelController* panel = m_document->operationFeedback().verifyProgressPanelController();
    const auto titled = [&](const char* title) {
        return QTest::qWaitFor(
            [&] {
                const auto* shown = m_document->operationFeedback().verifyProgressPanelController();
                return shown && shown->window()->windowTitle() == QLatin1String(title);
            },
            dw::test::kEventGuardMilliseconds);
    };
    EXPECT_TRUE(titled("Verifying template 1 of 1")) << "the envelope titles the window by the listing verified";
    EXPECT_EQ(panel->messageField()->text(), QStringLiteral("Verifying Item..."));
    EXPECT_TRUE(panel->progressBar()->isIndeterminate());
    seen.open();
    waitForFinishedEnvelopes(1);
    EXPECT_FALSE(m_document->operationFeedback().verifyProgressPanelController())
        << "gone when the verification has finished";

    // Two listings in one verification (the second one in a document of its own).
    // The first goes, so that the panel moves on to the second.
    dw::test::ReplyGate bothSeen;
    verifiedAfter(bothSeen, 1);
    auto* other = documents().openUntitledDocumentAndDisplay(false);
    makeListable(*other->item());
    const auto envelope = m_document->submission().defaultOperationManager()->addVerifyAddItemOperationsForEbayItems(
        {m_document->item(), other->item()}, QStringLiteral("seller"), QString(), false, true, false);
    m_document->operationFeedback().setCurrentVerifyAddItemEnvelope(envelope);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_document->operationFeedback().verifyProgressPanelController() != nullptr; },
                        dw::test::kEventGuardMilliseconds));
    panel = m_document->operationFeedback().verifyProgressPanelController();
    EXPECT_EQ(panel->messageField()->text(), QStringLiteral("Verifying Items..."));
    EXPECT_FALSE(panel->progressBar()->isIndeterminate());
    EXPECT_EQ(panel->progressBar()->minValue(), 0.0);
    EXPECT_EQ(panel->progressBar()->maxValue(), 2.0);
    EXPECT_TRUE(titled("Verifying template 2 of 2"));
    bothSeen.open();
    waitForFinishedEnvelopes(2);
    EXPECT_FALSE(m_document->operationFeedback().verifyProgressPanelController());
}

TEST_F(DocumentCommands, FeesAreShownWithTheirTotalInTwoDecimals)
{
    m_ebay.setReply(QStringLiteral("VerifyAddItem"),
                    verifyReply("Success", "<Fees><Fee><Name>InsertionFee</Name><Fee currencyID=\"USD\">12.5</Fee>"
                                           "</Fee><Fee><Name>ListingFee</Name><Fee currencyID=\"USD\">12.5</Fee>"
                                           "</Fee></Fees>"));
    m_document->perform(QMBDocumentCommand::getFeesFromEBay);
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(m_feePanels.size(), 1);
    EXPECT_EQ(m_feePanels.first().total, QStringLiteral("US Dollar 12.50")) << "with the fees' currency";
    EXPECT_EQ(m_feePanels.first().window, m_document);
    EXPECT_TRUE(m_feePanels.first().fees.contains(m_document->item()->uniqueID())) << "keyed by the listing";
    EXPECT_TRUE(m_alerts.alerts().isEmpty()) << "fees replace the \"passed\" message";
    EXPECT_TRUE(m_errorPanels.isEmpty());
}

TEST_F(DocumentCommands, WarningsOnlyShowTheErrorSheetUnlessTheyAreEbaysMessage)
{
    m_ebay.setReply(QStringLiteral("VerifyAddItem"), verifyReply("Warning", kWarning));
    m_document->perform(QMBDocumentCommand::verifyAuction);
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(m_errorPanels.size(), 1);
    ASSERT_TRUE(m_errorPanels.first());
    EXPECT_TRUE(m_errorPanels.first()->containsOnlyWarnings());
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    EXPECT_EQ(m_document->item()->itemState(), QMEbayItemStateTemplateWithWarning);

    // eBay's free message alone is no failure.
    m_ebay.setReply(QStringLiteral("VerifyAddItem"), verifyReply("Success", "<Message>Welcome back.</Message>"));
    m_document->perform(QMBDocumentCommand::verifyAuction);
    waitForFinishedEnvelopes(2);
    EXPECT_EQ(m_errorPanels.size(), 1);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Verification passed")});
}

TEST_F(DocumentCommands, StartSheetDetailsShowEbaysErrorsOrTheFees)
{
    const QByteArray fees = "<Fees><Fee><Name>ListingFee</Name><Fee currencyID=\"USD\">0.35</Fee></Fee></Fees>";
    const QByteArray error = "<Errors><ShortMessage>Bad title.</ShortMessage><LongMessage>Bad title.</LongMessage>"
                             "<ErrorCode>240</ErrorCode><SeverityCode>Error</SeverityCode></Errors>";
    const struct
    {
        const char* name;
        QByteArray reply;
        bool failing;
    } cases[] = {
        {"a failed run: eBay's errors", verifyReply("Failure", error), true},
        {"a run that passed: the fees", verifyReply("Success", fees), false},
    };
    int finished = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_feePanels.clear();
        m_errorPanels.clear();
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), row.reply);
        const size_t verifications = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
        ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, true));
        const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
        ASSERT_EQ(sheets.size(), 1);
        QPointer<QMSimpleStartAuctionPanelController> sheet = sheets.first();
        waitForFinishedEnvelopes(++finished);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->receivedVerificationErrors(), row.failing);
        EXPECT_TRUE(m_feePanels.isEmpty() && m_errorPanels.isEmpty()) << "the sheet's own run shows no panel";

        sheet->errorInfoButtonClicked();
        const auto verify = m_document->operationFeedback().currentVerifyAddItemEnvelope();
        ASSERT_TRUE(verify) << "Details verifies the listing again";
        EXPECT_FALSE(verify->runningFromStartAuctionsPanel());
        EXPECT_TRUE(verify->showProgressPanel());
        EXPECT_EQ(verify->showFeePanel(), !row.failing);
        waitForFinishedEnvelopes(++finished);
        EXPECT_EQ(m_ebay.requests(QStringLiteral("VerifyAddItem")).size(), verifications + 2);
        EXPECT_EQ(m_errorPanels.size(), row.failing ? 1 : 0);
        ASSERT_EQ(m_feePanels.size(), row.failing ? 0 : 1);
        if (!row.failing) {
            EXPECT_EQ(m_feePanels.first().total, QStringLiteral("US Dollar 0.35"));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, dw::test::kEventGuardMilliseconds));
    }
    EXPECT_FALSE(m_document->operationFeedback().currentAddItemEnvelope()) << "nothing was uploaded";
}

// The fees the start sheet shows are eBay's answer to the request that Start then lists: a
// listing located elsewhere than the preferences say is verified where it is listed.
TEST_F(DocumentCommands, TheStartSheetVerifiesTheRequestItLists)
{
    QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Portland, OR"));
    m_document->item()->setLocation(QStringLiteral("Tulsa, OK"));
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, true));
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    waitForFinishedEnvelopes(1);
    sheets.first()->doOK();
    waitForFinishedEnvelopes(2);

    const auto verified = m_ebay.requests(QStringLiteral("VerifyAddItem"));
    const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
    // The sheet's verification, and the upload's own before it lists.
    ASSERT_EQ(verified.size(), 2u);
    ASSERT_EQ(listed.size(), 1u);
    const auto listedRequest = listed.front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(listedRequest && listedRequest->item());
    EXPECT_EQ(listedRequest->item()->location(), QStringLiteral("Portland, OR")) << "the preferences' location";
    for (size_t i = 0; i < verified.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "the sheet's verification" : "the upload's verification");
        const auto verifiedRequest = verified.at(i).documentAs<EBayVerifyAddItemRequestType>();
        ASSERT_TRUE(verifiedRequest && verifiedRequest->item());
        EXPECT_EQ(verifiedRequest->item()->location(), listedRequest->item()->location());
        EXPECT_EQ(verifiedRequest->item()->country(), listedRequest->item()->country());
        EXPECT_EQ(verifiedRequest->item()->postalCode(), listedRequest->item()->postalCode());
    }
}

// A document whose own specifics are held as lists (as qv-listing create and other programs write
// them) and as texts, opened and listed through the start sheet: eBay reads every value.
TEST_F(DocumentCommands, AnOpenedDocumentsSpecificsReachEbayWithEveryValue)
{
    const auto item = m_document->item()->copy();
    item->setCustomItemSpecifics(
        {{QStringLiteral("Brand"), QVariantList{QStringLiteral("Leica")}},
         {QStringLiteral("Lens"), QStringList{QStringLiteral("Summicron"), QStringLiteral("Elmar")}},
         {QStringLiteral("Material"), QStringLiteral("Brass")}});
    const QString path = m_xdg.path(QStringLiteral("camera.qvlisting"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QMEbayItemContainer::documentDataWithItem(item));
    file.close();
    auto* document = documents().openDocumentWithContentsOfFile(path, true);
    ASSERT_TRUE(document);

    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(document->submission().startTemplates({document->item()}, true));
    const auto sheets = QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers();
    ASSERT_EQ(sheets.size(), 1);
    waitForFinishedEnvelopes(1);
    sheets.first()->doOK();
    waitForFinishedEnvelopes(2);

    const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(listed.size(), 1u);
    const auto request = listed.front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item() && request->item()->itemSpecifics() &&
                request->item()->itemSpecifics()->nameValueLists());
    QMap<QString, QStringList> sent;
    for (const auto& list : *request->item()->itemSpecifics()->nameValueLists())
        sent.insert(list->name(), list->values() ? *list->values() : QStringList());
    EXPECT_EQ(sent, (QMap<QString, QStringList>{
                        {QStringLiteral("Brand"), {QStringLiteral("Leica")}},
                        {QStringLiteral("Lens"), {QStringLiteral("Summicron"), QStringLiteral("Elmar")}},
                        {QStringLiteral("Material"), {QStringLiteral("Brass")}}}));
}

namespace {

QString sentUUID(const dw::test::TradingApiRequest& request)
{
    const auto document = request.documentAs<EBayAddItemRequestType>();
    return document && document->item() ? document->item()->uUID() : QString();
}

// eBay's answer to a UUID it has listed an item under.
QByteArray listedBefore(const char* itemID)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                      R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Failure</Ack>)") +
           dw::test::duplicateUUIDErrors(itemID) + "</AddItemResponse>";
}

// eBay as it lists items: once per UUID, a second AddItem under a UUID it listed an item under
// refused with 488 naming that item. Each AddItem takes the next step of a script (listing it is
// the step when the script is empty): listed, listed with the answer lost on the way, or refused
// before eBay looks at the item (or with eBay's fault).
class ListingEbay
{
public:
    enum class Step { List, ListAndLoseAnswer, StallAfterListing, RefuseToken, RefuseSystemError, Fault };

    explicit ListingEbay(dw::test::FakeTradingApi& ebay)
    {
        ebay.setResponder(QStringLiteral("AddItem"),
                          [this](const dw::test::TradingApiRequest& request) { return answer(request); });
    }

    void script(std::initializer_list<Step> steps)
    {
        std::lock_guard lock(m_mutex);
        m_script.insert(m_script.end(), steps);
    }
    // Every item listed, by the UUID it was listed under.
    QMap<QString, QString> items() const
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    QStringList uuidsSent() const
    {
        std::lock_guard lock(m_mutex);
        return m_uuidsSent;
    }

private:
    static QByteArray refusal(const char* code, const char* text)
    {
        return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                          R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Failure</Ack><Errors><ShortMessage>)") +
               text + "</ShortMessage><LongMessage>" + text + "</LongMessage><ErrorCode>" + code +
               "</ErrorCode><SeverityCode>Error</SeverityCode></Errors></AddItemResponse>";
    }

    dw::test::FakeHttpReply answer(const dw::test::TradingApiRequest& request)
    {
        std::lock_guard lock(m_mutex);
        const QString uuid = sentUUID(request);
        m_uuidsSent << uuid;
        const Step step = m_script.empty() ? Step::List : m_script.front();
        if (!m_script.empty())
            m_script.pop_front();
        if (step == Step::RefuseToken)
            return {.body = refusal("931", "Auth token is invalid.")};
        if (step == Step::RefuseSystemError)
            return {.body = refusal("10007", "Internal error to the application.")};
        if (step == Step::Fault)
            return {.status = 500,
                    .body = R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope xmlns:soapenv=)"
                            R"("http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><soapenv:Fault>)"
                            "<faultcode>soapenv:Server</faultcode><faultstring>Service is busy.</faultstring>"
                            "</soapenv:Fault></soapenv:Body></soapenv:Envelope>"};
        const bool known = m_items.contains(uuid);
        if (!known)
            m_items.insert(uuid, QString::number(4503632367LL + m_items.size()));
        const QString itemID = m_items.value(uuid);
        if (step == Step::StallAfterListing)
            return {.stall = true};
        if (known)
            return {.body = listedBefore(itemID.toLatin1().constData())};
        if (step == Step::ListAndLoseAnswer) // cut off halfway: the library cannot try again
            return {.body = listed(itemID), .cutAfterBytes = 120};
        return {.body = listed(itemID)};
    }

    static QByteArray listed(const QString& itemID)
    {
        return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                          R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><ItemID>)") +
               itemID.toLatin1() + "</ItemID></AddItemResponse>";
    }

    mutable std::mutex m_mutex;
    std::deque<Step> m_script;
    QMap<QString, QString> m_items;
    QStringList m_uuidsSent;
};

QString itemNumberOf(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
{
    const auto response =
        envelope
            ? std::dynamic_pointer_cast<EBayAddItemResponseType>(envelope->auctionItemOperation()->addItemResponse())
            : nullptr;
    return response ? response->itemID() : QString();
}

} // namespace

// A listing whose AddItem answer was lost may be live: whatever the seller does before the next
// attempt, that attempt goes out under the same UUID, so eBay recognises it instead of listing it
// twice.
TEST_F(DocumentCommands, AListingWhoseAnswerWasLostGoesOutUnderItsUUIDAfterAReopenAndFromTheTool)
{
    ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*m_document->item()));
    const QString path = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    ASSERT_TRUE(m_document->file().writeToFile(path));

    // The connection drops before eBay's answer.
    m_ebay.setReplies(QStringLiteral("AddItem"), {{.cutAfterBytes = 0}});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    const auto lost = m_document->operationFeedback().currentAddItemEnvelope();
    ASSERT_TRUE(lost);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost->suspended(); }, dw::test::kEventGuardMilliseconds))
        << "the error is shown";
    EXPECT_EQ(lost->status(), QMAddItemOperationEnvelope::Failed);
    ASSERT_TRUE(lost->errorEnvelope() && lost->errorEnvelope()->firstError());
    EXPECT_TRUE(lost->errorEnvelope()->firstError()->message().contains(QLatin1String("may already be listed")));
    lost->continueExecution(); // the seller closes the sheet
    waitForFinishedEnvelopes(1);
    // (A connection that died unanswered may be tried once more by the HTTP library, with the same
    // document: the same UUID.)
    const auto firstRun = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_GE(firstRun.size(), 1u);
    const QString uuid = sentUUID(firstRun.at(0));
    ASSERT_EQ(uuid.size(), 32);
    EXPECT_EQ(sentUUID(firstRun.back()), uuid);

    // The tool lists the same document: the same UUID, and eBay's "listed before" is its listing.
    const QString tokenFile = tokenFileForTheTool();
    m_ebay.setReply(QStringLiteral("AddItem"), listedBefore("4503632367"));
    const dw::test::ProgramRun tool =
        dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-upload")),
                             {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--token-file"), tokenFile, path});
    EXPECT_EQ(tool.exitCode, 0) << tool.errors.toStdString() << tool.output.toStdString();
    EXPECT_TRUE(tool.output.contains("\"itemID\":\"4503632367\"")) << tool.output.toStdString();
    ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), firstRun.size() + 1);
    EXPECT_EQ(sentUUID(m_ebay.requests(QStringLiteral("AddItem")).back()), uuid);

    // Run again, the tool finds the item eBay listed in the record, which the document (never
    // written by the tool) does not hold: refused, naming the item, and nothing is sent.
    const dw::test::ProgramRun again = dw::test::runProgram(
        dw::test::builtTool(QStringLiteral("qv-upload")),
        {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--token-file"), QStringLiteral("-"), path},
        "token-of-seller\n");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.errors.contains("4503632367")) << again.errors.toStdString();
    ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), firstRun.size() + 1);

    // Opened again (a new unique ID), the document takes the item in; listed again, the answer is
    // lost: a new listing, under a new UUID.
    const auto reopen = [&] {
        delete m_document;
        m_document = nullptr;
        QCoreApplication::processEvents();
        QString error;
        m_document = documents().openDocumentWithContentsOfFile(path, false, &error);
        ASSERT_TRUE(m_document) << error.toStdString();
    };
    const QString firstUniqueID = m_document->item()->uniqueID();
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_NE(m_document->item()->uniqueID(), firstUniqueID);
    EXPECT_TRUE(m_document->item()->startedAuctionItemIDs().contains(QStringLiteral("4503632367")));
    m_ebay.setReplies(QStringLiteral("AddItem"), {{.cutAfterBytes = 0}});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    const auto lostAgain = m_document->operationFeedback().currentAddItemEnvelope();
    ASSERT_TRUE(lostAgain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lostAgain->suspended(); }, dw::test::kEventGuardMilliseconds))
        << "the error is shown";
    lostAgain->continueExecution();
    waitForFinishedEnvelopes(2);
    const auto afterTool = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_GE(afterTool.size(), firstRun.size() + 2);
    const QString second = sentUUID(afterTool.at(firstRun.size() + 1));
    EXPECT_NE(second, uuid) << "eBay answered the first one: a new attempt is a new listing";
    EXPECT_EQ(sentUUID(afterTool.back()), second);

    // Closed, opened again, listed again: the same UUID.
    ASSERT_NO_FATAL_FAILURE(reopen());
    m_ebay.setReply(QStringLiteral("AddItem"), listedBefore("4503632368"));
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(3);
    ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), afterTool.size() + 1);
    EXPECT_EQ(sentUUID(m_ebay.requests(QStringLiteral("AddItem")).back()), second);
    const auto listed = m_document->operationFeedback().currentAddItemEnvelope();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status(), QMAddItemOperationEnvelope::Finished);
    EXPECT_FALSE(listed->errorOccurred());
    const auto response =
        std::dynamic_pointer_cast<EBayAddItemResponseType>(listed->auctionItemOperation()->addItemResponse());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->itemID(), QStringLiteral("4503632368"));
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
}

// The window's Start and the tool on one document at the same moment, as a seller's script may run
// while the seller lists from the window: the two programs keep one UUID between them, so eBay
// lists one item, and the program that comes second is told that item's number, by eBay's answer
// to the same UUID or by the kept record before anything is sent.
TEST_F(DocumentCommands, TheWindowAndTheToolListingOneDocumentAtOnceListItOnce)
{
    // eBay lists once per UUID and answers a UUID it listed under with 488 naming the item. Told to,
    // it answers the first AddItem of a round only once the second has come too: both programs
    // have kept their UUID and sent before either hears back.
    struct
    {
        std::mutex mutex;
        std::condition_variable arrived;
        QMap<QString, QString> items; // by UUID
        int addItems = 0;
        int roundStart = 0;
        bool meet = false;
    } ebay;
    m_ebay.setResponder(QStringLiteral("AddItem"), [&ebay](const dw::test::TradingApiRequest& request) {
        const QString uuid = sentUUID(request);
        std::unique_lock lock(ebay.mutex);
        ++ebay.addItems;
        ebay.arrived.notify_all();
        if (ebay.meet)
            ebay.arrived.wait_for(lock, 60s, [&] { return ebay.addItems >= ebay.roundStart + 2; });
        const bool known = ebay.items.contains(uuid);
        if (!known)
            ebay.items.insert(uuid, QString::number(4503632367LL + ebay.items.size()));
        const QByteArray itemID = ebay.items.value(uuid).toLatin1();
        if (known)
            return dw::test::FakeHttpReply{.body = listedBefore(itemID.constData())};
        return dw::test::FakeHttpReply{.body = R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                                               R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><ItemID>)" +
                                               itemID + "</ItemID></AddItemResponse>"};
    });
    const auto listedItems = [&ebay] {
        std::lock_guard lock(ebay.mutex);
        return ebay.items;
    };
    const QString tokenFile = tokenFileForTheTool();
    // Every alert is answered by its last button: not now, OK (never a page to view).
    m_alerts.setWhileOpen([this](const dw::AlertRequest& alert) {
        m_alerts.answer(int(std::max<qsizetype>(alert.buttons.size() - 1, 0)));
    });
    // What the window says of a run: its alerts (the start, an item listed before) and its error panels.
    const auto toldByTheWindow = [this] {
        QString told;
        for (const auto& alert : m_alerts.alerts())
            told += alert.messageText + u'\n' + alert.informativeText + u'\n';
        for (const auto& errors : std::as_const(m_errorPanels)) {
            for (const auto& error : errors->errors())
                told += error->message() + u'\n';
        }
        return told;
    };
    const struct Row
    {
        const char* name;
        bool toolFirst; // the window starts once the tool's first call has reached eBay
        bool meet;      // both AddItems reach eBay before either is answered
    } rows[] = {
        {"started together", false, false},
        {"the tool a moment ahead", true, false},
        {"both at eBay at once", false, true},
    };
    int finished = 0;
    for (const Row& row : rows) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(row.name) + ", round " + std::to_string(round));
            m_alerts.clear();
            m_errorPanels.clear();
            const qsizetype listedBefore = listedItems().size();
            {
                std::lock_guard lock(ebay.mutex);
                ebay.meet = row.meet;
                ebay.roundStart = ebay.addItems;
            }
            QMBDocument* document = documents().openUntitledDocumentAndDisplay(false);
            makeListable(*document->item());
            ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*document->item()));
            const QString path = m_xdg.path(QStringLiteral("%1-%2.qvlisting").arg(QLatin1String(row.name)).arg(round));
            ASSERT_TRUE(document->file().writeToFile(path));
            const size_t callsBefore = m_ebay.requests().size();

            QProcess tool;
            tool.start(dw::test::builtTool(QStringLiteral("qv-upload")),
                       {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--token-file"), tokenFile, path});
            ASSERT_TRUE(tool.waitForStarted(dw::test::kEventGuardMilliseconds));
            if (row.toolFirst) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requests().size() > callsBefore; },
                                            dw::test::kEventGuardMilliseconds));
            }
            ASSERT_TRUE(document->submission().startTemplates({document->item()}, false));
            const auto envelope = document->operationFeedback().currentAddItemEnvelope();
            ASSERT_TRUE(envelope);
            // An error the sheet shows waits for the seller, who closes it.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    if (envelope->suspended()) {
                        if (envelope->errorEnvelope())
                            m_errorPanels.append(envelope->errorEnvelope());
                        envelope->continueExecution();
                    }
                    return m_finishedCount > finished;
                },
                dw::test::kEventGuardMilliseconds));
            finished = m_finishedCount;
            QCoreApplication::processEvents();
            ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; },
                                        dw::test::kEventGuardMilliseconds));
            const QByteArray toolSaid = tool.readAllStandardOutput() + tool.readAllStandardError();

            const auto items = listedItems();
            ASSERT_EQ(items.size(), listedBefore + 1) << "one item per document";
            if (row.meet) {
                std::lock_guard lock(ebay.mutex);
                EXPECT_EQ(ebay.addItems - ebay.roundStart, 2) << "both programs sent it";
            }
            QString itemID;
            for (const QString& listed : items) {
                if (listed > itemID)
                    itemID = listed;
            }
            EXPECT_TRUE(toolSaid.contains(itemID.toLatin1()))
                << "the tool names eBay's item: " << toolSaid.toStdString();
            const QString windowSaid = itemNumberOf(envelope) + u'\n' + toldByTheWindow();
            EXPECT_TRUE(windowSaid.contains(itemID)) << "the window names eBay's item: " << windowSaid.toStdString();
            delete document;
            QCoreApplication::processEvents();
        }
    }
}

namespace {

// File ▸ Save As… to the path the seller picks.
void saveAs(QMBDocument* document, const QString& path)
{
    QMBFileChooser::setSaveChooser([path](QWidget*, const QString&, const QString&, const QString&) { return path; });
    document->findChild<QAction*>(QStringLiteral("saveDocumentAsAction"))->trigger();
    QMBFileChooser::setSaveChooser({});
    ASSERT_EQ(document->fileName(), QFileInfo(path).canonicalFilePath());
}

// The seller presses Cancel All in the document's upload sheet, once it shows: on a busy machine
// the run's first call may go out before the window has heard that the run began.
void pressCancelAll(QMBDocument* document)
{
    QPushButton* cancelAll = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* sheet = document->operationFeedback().addItemProgressPanelController();
            cancelAll = sheet ? sheet->window()->findChild<QPushButton*>(QStringLiteral("cancelAllButton")) : nullptr;
            return cancelAll && cancelAll->isVisible() && cancelAll->isEnabled();
        },
        dw::test::kEventGuardMilliseconds))
        << "no upload sheet offers Cancel All";
    QTest::mouseClick(cancelAll, Qt::LeftButton);
}

// The seller types a new title into the settings pane.
void retitle(QMBDocument* document, const QString& title)
{
    QLineEdit* field = QMBDocumentForTesting::settingsPane(*document)->titleLineEdit;
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, title);
    ASSERT_EQ(document->item()->title(), title);
}

void DocumentCommands::listACopy(const QString& original, const QString& copyName, const QString& title, int finished,
                                 QMBDocument** listed)
{
    const QString copy = m_xdg.path(copyName);
    ASSERT_TRUE(QFile::copy(original, copy));
    QString error;
    QMBDocument* document = documents().openDocumentWithContentsOfFile(copy, false, &error);
    ASSERT_TRUE(document) << error.toStdString();
    retitle(document, title);
    m_alerts.answer(0); // told that it is a copy: OK
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(document->submission().startTemplates({document->item()}, false));
    waitForFinishedEnvelopes(finished);
    *listed = document;
}

} // namespace

// A copy of a listing document (Save As, or a copy in the file manager) is a listing of its own:
// while the original's answer is still lost, each copy goes out under a UUID of its own and is
// listed as its own item, and the seller is told that the original still waits. The original,
// renamed meanwhile, is listed again under its kept UUID, and eBay's 488 settles it.
TEST_F(DocumentCommands, CopiesListAsTheirOwnItemsWhileTheRenamedOriginalKeepsItsUUID)
{
    ListingEbay ebay(m_ebay);
    const QString original = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, original);
    ebay.script({ListingEbay::Step::ListAndLoseAnswer});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(ebay.items().size(), 1);
    const QString firstUUID = ebay.uuidsSent().last();
    const QString firstItem = ebay.items().value(firstUUID);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("“Brass lamp” may already be listed"));

    // A copy made in the file manager, opened and retitled.
    QMBDocument* stool = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        listACopy(original, QStringLiteral("stool.qvlisting"), QStringLiteral("Birch stool"), 2, &stool));
    const qsizetype told =
        m_alerts.titles().indexOf(QStringLiteral("“Birch stool” goes to eBay as an item of its own"));
    ASSERT_GE(told, 0) << m_alerts.titles().join(u'|').toStdString();
    EXPECT_TRUE(m_alerts.alerts().at(told).informativeText.contains(QStringLiteral("“lamp.qvlisting”")));
    EXPECT_TRUE(m_alerts.alerts().at(told).informativeText.contains(QLatin1String("still waits for eBay's answer")));
    EXPECT_NE(ebay.uuidsSent().last(), firstUUID);
    EXPECT_EQ(ebay.items().size(), 2);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
    EXPECT_NE(itemNumberOf(stool->operationFeedback().currentAddItemEnvelope()), firstItem);
    EXPECT_TRUE(stool->isDocumentEdited()) << "its own identity is to be saved with it";

    // File ▸ Save As… of the original's window: the window now shows the copy.
    const QString savedAs = m_xdg.path(QStringLiteral("lamp copy.qvlisting"));
    saveAs(m_document, savedAs);
    m_alerts.answer(0);
    m_alerts.answer(1);
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(3);
    EXPECT_EQ(ebay.items().size(), 3);
    EXPECT_FALSE(
        QStringList({firstUUID, ebay.items().key(itemNumberOf(stool->operationFeedback().currentAddItemEnvelope()))})
            .contains(ebay.uuidsSent().last()));
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));

    // The original, renamed, lists as itself: eBay recognises its UUID.
    const QString renamed = m_xdg.path(QStringLiteral("brass lamp.qvlisting"));
    ASSERT_TRUE(QFile::rename(original, renamed));
    QString error;
    QMBDocument* lamp = documents().openDocumentWithContentsOfFile(renamed, false, &error);
    ASSERT_TRUE(lamp) << error.toStdString();
    m_alerts.answer(1);
    ASSERT_TRUE(lamp->submission().startTemplates({lamp->item()}, false));
    waitForFinishedEnvelopes(4);
    EXPECT_EQ(ebay.uuidsSent().last(), firstUUID);
    EXPECT_EQ(ebay.items().size(), 3) << "no item twice";
    EXPECT_EQ(itemNumberOf(lamp->operationFeedback().currentAddItemEnvelope()), firstItem);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
}

// A listing sent before its document had a file: the file it is first saved to is the original,
// so a copy of that file made afterwards is a listing of its own, and the original's window lists
// it again under its kept UUID.
TEST_F(DocumentCommands, TheFirstFileOfAListingSentUnsavedIsTheOriginal)
{
    ListingEbay ebay(m_ebay);
    ebay.script({ListingEbay::Step::ListAndLoseAnswer});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(ebay.items().size(), 1);
    const QString firstUUID = ebay.uuidsSent().last();
    const QString firstItem = ebay.items().value(firstUUID);
    const QString original = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, original);

    QMBDocument* stool = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        listACopy(original, QStringLiteral("stool.qvlisting"), QStringLiteral("Birch stool"), 2, &stool));
    EXPECT_TRUE(m_alerts.titles().contains(QStringLiteral("“Birch stool” goes to eBay as an item of its own")))
        << m_alerts.titles().join(u'|').toStdString();
    EXPECT_NE(ebay.uuidsSent().last(), firstUUID);
    EXPECT_EQ(ebay.items().size(), 2);
    EXPECT_NE(itemNumberOf(stool->operationFeedback().currentAddItemEnvelope()), firstItem);

    m_alerts.answer(1);
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(3);
    EXPECT_EQ(ebay.uuidsSent().last(), firstUUID);
    EXPECT_EQ(ebay.items().size(), 2) << "no item twice";
    EXPECT_EQ(itemNumberOf(m_document->operationFeedback().currentAddItemEnvelope()), firstItem);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
}

// eBay may refuse an attempt before it looks at the UUID (an expired token, a system error): the
// item an earlier lost answer listed is still live, so the UUID stays until eBay settles it. The
// seller sees each refusal with eBay's text and that the item was not listed.
TEST_F(DocumentCommands, RefusalsThatDoNotSettleTheItemKeepItsUUIDAcrossReopens)
{
    ListingEbay ebay(m_ebay);
    const QString path = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, path);
    ebay.script(
        {ListingEbay::Step::ListAndLoseAnswer, ListingEbay::Step::RefuseToken, ListingEbay::Step::RefuseSystemError});
    const struct
    {
        const char* name;
        const char* shown; // eBay's text in the error sheet; null: the "may already be listed" alert
    } attempts[] = {
        {"the answer is lost", nullptr},
        {"931, the token ran out", "Auth token is invalid."},
        {"10007, eBay's system error", "Internal error to the application."},
    };
    int finished = 0;
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        m_errorPanels.clear();
        m_errorOutcomes.clear();
        ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
        waitForFinishedEnvelopes(++finished);
        if (attempt.shown) {
            ASSERT_EQ(m_errorPanels.size(), 1);
            EXPECT_EQ(m_errorPanels.first()->firstError()->message(), QLatin1String(attempt.shown));
            EXPECT_EQ(m_errorOutcomes.first(), QStringLiteral("The item “Brass lamp” was not listed."));
        } else {
            EXPECT_TRUE(m_alerts.alerts().last().informativeText.contains(QLatin1String("may already be listed")));
        }
        // Closed and opened again before the next attempt.
        delete m_document;
        QCoreApplication::processEvents();
        QString error;
        m_document = documents().openDocumentWithContentsOfFile(path, false, &error);
        ASSERT_TRUE(m_document) << error.toStdString();
    }
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(++finished);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
    const QStringList uuids = ebay.uuidsSent();
    ASSERT_EQ(uuids.size(), 4);
    EXPECT_EQ(uuids.count(uuids.first()), 4) << uuids.join(u' ').toStdString();
    EXPECT_EQ(ebay.items().size(), 1) << "eBay holds one item";
    EXPECT_EQ(itemNumberOf(m_document->operationFeedback().currentAddItemEnvelope()), ebay.items().first());
    EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(m_document->item()->listingIdentity()).isNull())
        << "settled: the next listing of the document is a new item";
}

// An attempt whose answer never came (the program ended, or the line went, while eBay had it) may
// have listed the item: the next open of the document says so at once, with what to do, and so
// does qv-upload reading it. An attempt that eBay answered, refusing the item or listing it, or
// that never left, says nothing of the kind, whichever way it ended and whatever came before it;
// one refused after an earlier answer was lost still says it, since a refusal may come before eBay
// looks at the UUID. The attempts are made in the window and by the tool, on the same document.
TEST_F(DocumentCommands, TheNextOpenSaysAnAttemptWhoseAnswerNeverCameAndNoOther)
{
    using Step = ListingEbay::Step;
    ListingEbay ebay(m_ebay);
    const QString tokenFile = tokenFileForTheTool();
    // What ends an attempt, or follows one.
    enum class Ending {
        Listed,
        AnswerLost,
        RefusedToken,
        RefusedSystemError,
        Fault,
        Unreachable,         // the AddItem's connection is refused: nothing left
        CancelledWhileSent,  // Cancel All while eBay has it
        CancelledBeforeSent, // Cancel All while the listing is verified
        Saved,
        ToolRefused,    // qv-upload's attempt, refused with 931
        ToolAnswerLost, // qv-upload's attempt, its answer cut off
    };
    const struct
    {
        const char* name;
        std::vector<Ending> endings;
        bool told;
    } rows[] = {
        {"the answer is lost", {Ending::AnswerLost}, true},
        {"listed", {Ending::Listed}, false},
        {"refused at once: 931", {Ending::RefusedToken}, false},
        {"refused at once: 10007", {Ending::RefusedSystemError}, false},
        {"eBay's fault at once", {Ending::Fault}, false},
        {"not sent: eBay unreachable", {Ending::Unreachable}, false},
        {"cancelled while eBay has it", {Ending::CancelledWhileSent}, true},
        {"cancelled before it was sent", {Ending::CancelledBeforeSent}, false},
        {"refused twice", {Ending::RefusedToken, Ending::RefusedSystemError}, false},
        {"lost, then refused before eBay looked at it", {Ending::AnswerLost, Ending::RefusedSystemError}, true},
        {"lost, then not sent", {Ending::AnswerLost, Ending::Unreachable}, true},
        {"lost, then listed under its UUID", {Ending::AnswerLost, Ending::Listed}, false},
        {"listed, listed again and refused, saved", {Ending::Listed, Ending::RefusedToken, Ending::Saved}, false},
        {"refused, saved", {Ending::RefusedToken, Ending::Saved}, false},
        {"refused by the tool", {Ending::ToolRefused}, false},
        {"refused in the window, then by the tool", {Ending::RefusedSystemError, Ending::ToolRefused}, false},
        {"lost by the tool, then refused in the window", {Ending::ToolAnswerLost, Ending::RefusedToken}, true},
    };
    // What eBay does with the attempts that reach it.
    const std::map<Ending, Step> ebaysPart{
        {Ending::Listed, Step::List},
        {Ending::AnswerLost, Step::ListAndLoseAnswer},
        {Ending::RefusedToken, Step::RefuseToken},
        {Ending::RefusedSystemError, Step::RefuseSystemError},
        {Ending::Fault, Step::Fault},
        {Ending::CancelledWhileSent, Step::StallAfterListing},
        {Ending::ToolRefused, Step::RefuseToken},
        {Ending::ToolAnswerLost, Step::ListAndLoseAnswer},
    };
    dw::test::FakeTradingApi closed;
    const QString unreachable = closed.url();
    closed.stop();
    m_alerts.setWhileOpen([this](const dw::AlertRequest& alert) {
        if (alert.messageText == u"Auction Started")
            m_alerts.answer(1); // not now
    });
    const QString told = QStringLiteral("“Brass lamp” may already be listed");
    int document = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMBDocument* window = documents().openUntitledDocumentAndDisplay(false);
        makeListable(*window->item());
        ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*window->item()));
        const QString path = m_xdg.path(QStringLiteral("listing%1.qvlisting").arg(++document));
        saveAs(window, path);
        const auto runTheTool = [&](const QStringList& options) {
            return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-upload")),
                                        options + QStringList{QStringLiteral("--api"), m_ebay.url(),
                                                              QStringLiteral("--token-file"), tokenFile, path});
        };
        for (const Ending ending : row.endings) {
            const int finished = m_finishedCount;
            if (const auto part = ebaysPart.find(ending); part != ebaysPart.end())
                ebay.script({part->second});
            if (ending == Ending::Saved || ending == Ending::ToolRefused || ending == Ending::ToolAnswerLost) {
                // The tool reads the window's document as it stands, saved.
                window->findChild<QAction*>(QStringLiteral("saveDocumentAction"))->trigger();
                if (ending == Ending::Saved)
                    continue;
                const qsizetype sent = ebay.uuidsSent().size();
                const dw::test::ProgramRun tool = runTheTool({});
                EXPECT_NE(tool.exitCode, 0) << tool.errors.toStdString();
                ASSERT_EQ(ebay.uuidsSent().size(), sent + 1) << tool.errors.toStdString();
                continue;
            }
            if (ending == Ending::CancelledBeforeSent)
                m_ebay.setReplies(QStringLiteral("VerifyAddItem"), {{.stall = true}, {.body = verifyReply("Success")}});
            const qsizetype sent = ebay.uuidsSent().size();
            const std::size_t verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
            ASSERT_TRUE(window->submission().startTemplates({window->item()}, false));
            const auto envelope = window->operationFeedback().currentAddItemEnvelope();
            ASSERT_TRUE(envelope);
            if (ending == Ending::Unreachable) // set before the listing's call can start
                envelope->auctionItemOperation()->connector()->setAPIURL(unreachable);
            if (ending == Ending::CancelledWhileSent || ending == Ending::CancelledBeforeSent) {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        return ending == Ending::CancelledWhileSent
                                   ? ebay.uuidsSent().size() > sent
                                   : m_ebay.requests(QStringLiteral("VerifyAddItem")).size() > verified;
                    },
                    dw::test::kEventGuardMilliseconds));
                ASSERT_NO_FATAL_FAILURE(pressCancelAll(window));
            }
            waitForFinishedEnvelopes(finished + 1);
            const bool reachedEbay = ending != Ending::Unreachable && ending != Ending::CancelledBeforeSent;
            EXPECT_EQ(ebay.uuidsSent().size(), sent + (reachedEbay ? 1 : 0));
        }
        // The program ends there: nothing more is saved.
        window->setItemWasChanged(false);
        delete window;
        QCoreApplication::processEvents();

        const dw::test::ProgramRun tool = runTheTool({QStringLiteral("--verify-only")});
        EXPECT_EQ(tool.errors.contains(QByteArray(path.toUtf8() + ": may already be listed: an earlier attempt "
                                                                  "went to eBay and its answer never came.")),
                  row.told)
            << tool.errors.toStdString();

        m_alerts.clear();
        QString error;
        window = documents().openDocumentWithContentsOfFile(path, false, &error);
        ASSERT_TRUE(window) << error.toStdString();
        // An alert queued on the window after the open shows after whatever the open said.
        dw::AlertRequest after;
        after.messageText = QStringLiteral("after the open");
        after.parentWindow = window;
        dw::queueAlert(after, {}, window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_alerts.titles().contains(after.messageText); },
                                    dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(m_alerts.titles().contains(told), row.told) << m_alerts.titles().join(u'|').toStdString();
        if (row.told) {
            const QString text = m_alerts.alerts().at(m_alerts.titles().indexOf(told)).informativeText;
            EXPECT_TRUE(text.contains(QLatin1String("selling overview")) && text.contains(QLatin1String("same UUID")))
                << text.toStdString();
        }
        window->setItemWasChanged(false);
        delete window;
        QCoreApplication::processEvents();
    }
}

// A document that holds no identity (an older release's, a script's), listed from the window with
// eBay's answer lost: the next open says so, and the tool's retry goes out under the same UUID, which
// eBay answers with the item it listed; the window then takes that item in. One item in all.
TEST_F(DocumentCommands, AnOlderDocumentWithoutAnIdentityIsOneItemAcrossReopensAndTheTool)
{
    using Step = ListingEbay::Step;
    ListingEbay ebay(m_ebay);
    ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*m_document->item()));
    const auto older = m_document->item()->copy();
    older->setUniqueID(QString());
    older->setListingIdentity(QString());
    const QString path = m_xdg.path(QStringLiteral("older.qvlisting"));
    QString error;
    ASSERT_TRUE(QMEbayItemContainer::writeDocumentWithItem(older, path, QStringLiteral("2"), &error))
        << error.toStdString();
    m_alerts.setWhileOpen([this](const dw::AlertRequest& alert) {
        if (alert.messageText == u"Auction Started")
            m_alerts.answer(1); // not now
    });
    const QString told = QStringLiteral("“%1” may already be listed").arg(older->title());
    // Opened, with whatever the open says shown.
    const auto open = [&](QMBDocument** window) {
        m_alerts.clear();
        QString why;
        *window = documents().openDocumentWithContentsOfFile(path, false, &why);
        ASSERT_TRUE(*window) << why.toStdString();
        dw::AlertRequest after;
        after.messageText = QStringLiteral("after the open");
        after.parentWindow = *window;
        dw::queueAlert(after, {}, *window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_alerts.titles().contains(after.messageText); },
                                    dw::test::kEventGuardMilliseconds));
    };
    const auto close = [](QMBDocument* window) {
        window->setItemWasChanged(false);
        delete window;
        QCoreApplication::processEvents();
    };

    QMBDocument* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(&window));
    EXPECT_FALSE(m_alerts.titles().contains(told));
    ebay.script({Step::ListAndLoseAnswer});
    ASSERT_TRUE(window->submission().startTemplates({window->item()}, false));
    waitForFinishedEnvelopes(1);
    ASSERT_EQ(ebay.uuidsSent().size(), 1);
    const QString uuid = ebay.uuidsSent().first();
    close(window); // the program ends without a save

    ASSERT_NO_FATAL_FAILURE(open(&window));
    EXPECT_TRUE(m_alerts.titles().contains(told)) << m_alerts.titles().join(u'|').toStdString();
    close(window);

    const dw::test::ProgramRun tool = dw::test::runProgram(
        dw::test::builtTool(QStringLiteral("qv-upload")),
        {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--token-file"), tokenFileForTheTool(), path});
    const QString item = ebay.items().value(uuid);
    EXPECT_EQ(tool.exitCode, 0) << tool.errors.toStdString() << tool.output.toStdString();
    const QByteArray listedItem = "\"itemID\":\"" + item.toUtf8() + '"';
    EXPECT_TRUE(tool.output.contains(listedItem)) << tool.output.toStdString();
    EXPECT_EQ(ebay.uuidsSent(), QStringList({uuid, uuid}));
    EXPECT_EQ(ebay.items().size(), 1);

    ASSERT_NO_FATAL_FAILURE(open(&window));
    EXPECT_FALSE(m_alerts.titles().contains(told));
    EXPECT_EQ(window->item()->startedAuctionItemIDs(), QStringList{item});
    close(window);
}

// Without a kept UUID a lost answer could not be settled by a retry: nothing goes out, and the
// seller is told why, with the folder.
TEST_F(DocumentCommands, AUUIDThatCannotBeKeptSendsNothing)
{
    QFile blocker(QMListingUUIDStore::folderPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocker.fileName()).absolutePath()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder would go";
    blocker.close();
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
    ASSERT_EQ(m_errorPanels.size(), 1);
    const QString message = m_errorPanels.first()->firstError()->message();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(QMListingUUIDStore::folderPath()))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("Only the verification and any pictures went to eBay; the listing "
                                               "itself was not sent.")))
        << message.toStdString();
    EXPECT_EQ(m_errorOutcomes.first(), QStringLiteral("The item “Brass lamp” was not listed."));
    EXPECT_FALSE(m_alerts.titles().contains(QStringLiteral("Auction Started")));
}

// An AddItem that went out and whose answer never came (dropped, or the seller's Cancel All while
// eBay was listing it) may have listed the item: the window says so, with the safe way on.
TEST_F(DocumentCommands, ALostOrCancelledListingSaysItMayAlreadyBeListed)
{
    ListingEbay ebay(m_ebay);
    ebay.script({ListingEbay::Step::ListAndLoseAnswer, ListingEbay::Step::StallAfterListing});
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "dropped");
        m_alerts.clear();
        const int finished = m_finishedCount;
        const qsizetype sent = ebay.uuidsSent().size();
        ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
        if (cancelled) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return ebay.uuidsSent().size() > sent; }, dw::test::kEventGuardMilliseconds));
            ASSERT_NO_FATAL_FAILURE(pressCancelAll(m_document));
        }
        waitForFinishedEnvelopes(finished + 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
        const auto& alert = m_alerts.alerts().last();
        EXPECT_EQ(alert.messageText, QStringLiteral("“Brass lamp” may already be listed"));
        EXPECT_TRUE(alert.informativeText.contains(QLatin1String("It may already be listed")))
            << alert.informativeText.toStdString();
        EXPECT_TRUE(alert.informativeText.contains(QLatin1String("Listing it again from here is safe")));
        EXPECT_EQ(alert.informativeText.contains(QLatin1String("no answer could be read")), !cancelled)
            << "after Cancel All the answer was not waited for: " << alert.informativeText.toStdString();
    }
    EXPECT_EQ(ebay.uuidsSent().first(), ebay.uuidsSent().last());
}

// A reply that is no answer to the verification (eBay's SOAP fault, another call's reply, one
// without an acknowledgement or a failure without a reason) is a failure with what arrived, never
// "Verification passed", and never fees. No reply at all is told as a silence, not as an error
// eBay sent.
TEST_F(DocumentCommands, AVerificationThatGetsNoAnswerNeverPasses)
{
    const QByteArray fault =
        R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/)"
        R"(envelope/"><soapenv:Body><soapenv:Fault><faultcode>soapenv:Server.userException</faultcode>)"
        "<faultstring>Auth token is hard expired.</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
    const QByteArray otherCall = R"(<?xml version="1.0" encoding="UTF-8"?><GetUserResponse )"
                                 R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></GetUserResponse>)";
    const struct
    {
        const char* name;
        dw::test::FakeHttpReply reply;
        const char* shown;
        const char* heading;
    } rows[] = {
        {"a SOAP fault, HTTP 500",
         {.status = 500, .body = fault},
         "eBay answered with a fault: Auth token is hard expired.",
         "An error has been received from the eBay server"},
        {"a SOAP fault, HTTP 200",
         {.body = fault},
         "eBay answered with a fault: Auth token is hard expired.",
         "An error has been received from the eBay server"},
        {"another call's reply",
         {.body = otherCall},
         "“GetUserResponse”",
         "An error has been received from the eBay server"},
        {"no acknowledgement",
         {.body = verifyReply("")},
         "neither that the call succeeded nor that it failed",
         "An error has been received from the eBay server"},
        {"a failure without errors",
         {.body = verifyReply("Failure")},
         "gave no reason",
         "An error has been received from the eBay server"},
        {"the connection closed unanswered",
         {.cutAfterBytes = 0},
         "The eBay server closed the connection without answering.",
         "No answer has been received from the eBay server"},
        {"an HTTP 500 without a body",
         {.status = 500},
         "The eBay server answered with the HTTP status 500",
         "An error has been received from the eBay server"},
    };
    int finished = 0;
    for (const auto& row : rows) {
        for (const bool fees : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (fees ? ", getting fees" : ", verifying"));
            m_errorPanels.clear();
            m_ebay.setReplies(QStringLiteral("VerifyAddItem"), {row.reply});
            if (fees)
                m_document->perform(QMBDocumentCommand::getFeesFromEBay);
            else
                m_document->perform(QMBDocumentCommand::verifyAuction);
            waitForFinishedEnvelopes(++finished);
            ASSERT_EQ(m_errorPanels.size(), 1);
            ASSERT_TRUE(m_errorPanels.first() && m_errorPanels.first()->firstError());
            const QString shown = m_errorPanels.first()->firstError()->message();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(row.shown))) << shown.toStdString();
            EXPECT_EQ(QMErrorBindings::receivedFromServerText(*m_errorPanels.first()), QString::fromUtf8(row.heading));
            EXPECT_FALSE(m_alerts.titles().contains(QStringLiteral("Verification passed")));
            EXPECT_TRUE(m_feePanels.isEmpty());
            EXPECT_EQ(m_document->item()->itemState(), QMEbayItemStateTemplateWithError);
        }
    }
}

// eBay that takes the verification and never answers: the panel offers Cancel, which ends the wait
// at once, and the cancelled run tells neither a pass nor an error.
TEST_F(DocumentCommands, AVerifyThatHangsCanBeCancelled)
{
    m_ebay.setReplies(QStringLiteral("VerifyAddItem"), {{.stall = true}});
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        const int finished = m_finishedCount;
        const std::size_t sent = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
        m_document->perform(QMBDocumentCommand::verifyAuction);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requests(QStringLiteral("VerifyAddItem")).size() > sent; },
                                    dw::test::kEventGuardMilliseconds));
        const QMProgressPanelController* panel = m_document->operationFeedback().verifyProgressPanelController();
        ASSERT_TRUE(panel);
        QPushButton* cancel = QMProgressPanelControllerForTesting::cancelButton(*panel);
        ASSERT_TRUE(cancel && cancel->isVisible() && cancel->isEnabled());
        if (byEscape)
            QTest::keyClick(panel->window(), Qt::Key_Escape);
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_FALSE(panel->window()->isVisible()) << "the seller waits no longer";
        waitForFinishedEnvelopes(finished + 1);
        EXPECT_FALSE(m_document->operationFeedback().verifyProgressPanelController());
        EXPECT_TRUE(m_errorPanels.isEmpty());
        EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    }
}

namespace {

// qv-upload lists the documents against the fake eBay with the seller's token.
dw::test::ProgramRun listWithTheTool(const QString& api, const QStringList& arguments)
{
    return dw::test::runProgram(
        dw::test::builtTool(QStringLiteral("qv-upload")),
        QStringList{QStringLiteral("--api"), api, QStringLiteral("--token-file"), QStringLiteral("-")} + arguments,
        "token-of-seller\n");
}

// No listing waits for eBay's answer: every record left holds an outcome for its document.
bool noUUIDWaits()
{
    const QStringList identities = QDir(QMListingUUIDStore::folderPath()).entryList(QDir::Files);
    return std::all_of(identities.cbegin(), identities.cend(), [](const QString& identity) {
        return QMListingUUIDStore::keptUUIDForListing(identity).isNull();
    });
}

} // namespace

// A copy that went out as an item of its own is that item at every retry, saved or not: after its
// original was settled, the copy's file listed by the tool and reopened in the application goes
// out under the copy's own UUID, so eBay holds two items, never three, and the original is never
// taken for a copy of its copy. The copy notice can be cancelled: nothing goes out.
TEST_F(DocumentCommands, ACopyWhoseAnswerWasLostIsTheSameItemAfterItsOriginalSettled)
{
    ListingEbay ebay(m_ebay);
    ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*m_document->item()));
    const QString original = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, original);
    ebay.script({ListingEbay::Step::ListAndLoseAnswer, ListingEbay::Step::ListAndLoseAnswer});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    const QString lampUUID = ebay.uuidsSent().last();

    // A copy made in the file manager and opened: told that it is a copy, the seller first cancels.
    const QString copy = m_xdg.path(QStringLiteral("lamp (copy).qvlisting"));
    ASSERT_TRUE(QFile::copy(original, copy));
    QString error;
    QMBDocument* lampCopy = documents().openDocumentWithContentsOfFile(copy, false, &error);
    ASSERT_TRUE(lampCopy) << error.toStdString();
    const QString identity = lampCopy->item()->listingIdentity();
    m_alerts.answer(1); // "Cancel"
    EXPECT_FALSE(lampCopy->submission().startTemplates({lampCopy->item()}, false));
    ASSERT_EQ(m_alerts.alerts().size(), 2);
    EXPECT_EQ(m_alerts.alerts().last().buttons,
              QStringList({QStringLiteral("List as New Item"), QStringLiteral("Cancel")}));
    EXPECT_EQ(ebay.uuidsSent().size(), 1) << "nothing went out";
    EXPECT_EQ(lampCopy->item()->listingIdentity(), identity);
    EXPECT_FALSE(lampCopy->isDocumentEdited());

    // Listed as a new item; its answer is lost too.
    m_alerts.answer(0); // "List as New Item"
    ASSERT_TRUE(lampCopy->submission().startTemplates({lampCopy->item()}, false));
    waitForFinishedEnvelopes(2);
    const QString copyUUID = ebay.uuidsSent().last();
    ASSERT_NE(copyUUID, lampUUID);
    ASSERT_EQ(ebay.items().size(), 2);

    // The original listed again: eBay's 488 settles it, and its record goes.
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(3);
    EXPECT_EQ(ebay.uuidsSent().last(), lampUUID);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));

    // The tool lists the copy's file, which still holds the original's identity: the copy's UUID
    // goes out (refused by eBay's system error this time, which settles nothing).
    ebay.script({ListingEbay::Step::RefuseSystemError});
    const auto tool = listWithTheTool(m_ebay.url(), {copy});
    EXPECT_EQ(tool.exitCode, 1) << tool.errors.toStdString() << tool.output.toStdString();
    EXPECT_EQ(ebay.uuidsSent().last(), copyUUID);

    // So does the copy's window, closed unsaved and opened again: eBay's 488 settles it.
    delete lampCopy;
    QCoreApplication::processEvents();
    lampCopy = documents().openDocumentWithContentsOfFile(copy, false, &error);
    ASSERT_TRUE(lampCopy) << error.toStdString();
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(lampCopy->submission().startTemplates({lampCopy->item()}, false));
    waitForFinishedEnvelopes(4);
    EXPECT_EQ(ebay.uuidsSent().last(), copyUUID);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
    EXPECT_EQ(itemNumberOf(lampCopy->operationFeedback().currentAddItemEnvelope()), ebay.items().value(copyUUID));
    EXPECT_EQ(ebay.items().size(), 2) << "eBay holds the original and the copy, each once";
    EXPECT_EQ(m_alerts.titles().count(QStringLiteral("“Brass lamp” goes to eBay as an item of its own")), 2)
        << "cancelled, then listed; never again: " << m_alerts.titles().join(u'|').toStdString();
    EXPECT_TRUE(noUUIDWaits()) << "every UUID was settled by its item's answer";
}

// eBay's 488 for a listing that changed after its lost answer, or for a copy sent under the UUID of
// its original (which was deleted), settles it with the item that went out first: the seller is
// told its number and the title sent, and that the changes are not on eBay. A copy can then be
// listed as a new item instead.
TEST_F(DocumentCommands, AListingSettledByAnItemSentBeforeNamesItAndTheTitleSent)
{
    ListingEbay ebay(m_ebay);
    // A desktop where no program shows pages: the real xdg-open finds no handler.
    const dw::test::DesktopWithoutBrowser noDesktop;
    const struct
    {
        const char* name;
        bool copy;
    } rows[] = {
        {"the original, retitled after its lost answer", false},
        {"a copy whose original was deleted, retitled", true},
    };
    int finished = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMBDocument* lamp = documents().openUntitledDocumentAndDisplay(false);
        makeListable(*lamp->item());
        const QString original = m_xdg.path(QStringLiteral("%1.qvlisting").arg(finished));
        saveAs(lamp, original);
        ebay.script({ListingEbay::Step::ListAndLoseAnswer});
        ASSERT_TRUE(lamp->submission().startTemplates({lamp->item()}, false));
        waitForFinishedEnvelopes(++finished);
        const QString firstItem = ebay.items().value(ebay.uuidsSent().last());
        const qsizetype items = ebay.items().size();
        QMBDocument* listed = lamp;
        if (row.copy) {
            const QString copy = m_xdg.path(QStringLiteral("stool %1.qvlisting").arg(finished));
            ASSERT_TRUE(QFile::copy(original, copy));
            delete lamp;
            QCoreApplication::processEvents();
            ASSERT_TRUE(QFile::remove(original));
            QString error;
            listed = documents().openDocumentWithContentsOfFile(copy, false, &error);
            ASSERT_TRUE(listed) << error.toStdString();
        }
        retitle(listed, row.copy ? QStringLiteral("Birch stool") : QStringLiteral("Brass lamp, polished"));
        m_alerts.clear();
        // The copy: "List as New Item"; the original: "View auction", which no program takes here.
        m_alerts.answer(row.copy ? 1 : 0);
        if (row.copy)
            m_alerts.answer(1); // "Auction Started": not now
        ASSERT_TRUE(listed->submission().startTemplates({listed->item()}, false));
        waitForFinishedEnvelopes(++finished);
        ASSERT_FALSE(m_alerts.alerts().isEmpty());
        const auto told = m_alerts.alerts().first();
        EXPECT_EQ(told.messageText, QStringLiteral("eBay holds item %1 as it was sent before").arg(firstItem));
        EXPECT_TRUE(told.informativeText.contains(QStringLiteral("as item %1, titled “Brass lamp”").arg(firstItem)))
            << told.informativeText.toStdString();
        EXPECT_TRUE(told.informativeText.contains(QLatin1String("are not on eBay")));
        EXPECT_EQ(told.buttons.contains(QStringLiteral("List as New Item")), row.copy)
            << told.buttons.join(u'|').toStdString();
        if (row.copy) {
            waitForFinishedEnvelopes(++finished);
            EXPECT_EQ(ebay.items().size(), items + 1) << "the copy is an item of its own";
            EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
            const QString copyItem = itemNumberOf(listed->operationFeedback().currentAddItemEnvelope());
            EXPECT_NE(copyItem, firstItem);
            EXPECT_TRUE(m_alerts.alerts().last().informativeText.contains(
                QStringLiteral("“Birch stool” is item %1").arg(copyItem)));
            EXPECT_TRUE(listed->isDocumentEdited()) << "its own identity is to be saved with it";
            EXPECT_EQ(listed->item()->startedAuctionItemIDs(), QStringList{copyItem});
        } else {
            EXPECT_EQ(ebay.items().size(), items);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return m_alerts.titles().contains(QStringLiteral("Auction Page Not Available")); },
                dw::test::kEventGuardMilliseconds))
                << m_alerts.titles().join(u',').toStdString();
            EXPECT_EQ(m_alerts.alerts().size(), 2);
        }
        delete listed;
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(noUUIDWaits());
}

// The tool says what eBay holds when it settles a changed copy whose original is gone, and exits
// with 1: the document as it is was not listed. With --as-new-item it lists the copy as an item of
// its own.
TEST_F(DocumentCommands, TheToolNamesWhatEbayHoldsAndListsACopyAsANewItemWhenAsked)
{
    ListingEbay ebay(m_ebay);
    ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*m_document->item()));
    const QString original = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, original);
    ebay.script({ListingEbay::Step::ListAndLoseAnswer});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    const QString firstItem = ebay.items().first();

    const QString copy = m_xdg.path(QStringLiteral("stool.qvlisting"));
    ASSERT_TRUE(QFile::copy(original, copy));
    delete m_document;
    m_document = nullptr;
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::remove(original));
    QString error;
    QMBDocument* stool = documents().openDocumentWithContentsOfFile(copy, false, &error);
    ASSERT_TRUE(stool) << error.toStdString();
    retitle(stool, QStringLiteral("Birch stool"));
    ASSERT_TRUE(stool->file().writeToFile(copy));
    delete stool;
    QCoreApplication::processEvents();

    const auto settled = listWithTheTool(m_ebay.url(), {copy});
    EXPECT_EQ(settled.exitCode, 1) << settled.errors.toStdString() << settled.output.toStdString();
    EXPECT_TRUE(settled.output.contains(QByteArray(R"("listedEarlier":{"itemID":")" + firstItem.toLatin1() +
                                                   R"(","sentFromAnotherFile":true,"titleSent":"Brass lamp"})")))
        << settled.output.toStdString();
    EXPECT_TRUE(settled.errors.contains(QByteArray("eBay holds item " + firstItem.toLatin1())));
    EXPECT_TRUE(settled.errors.contains("--as-new-item")) << settled.errors.toStdString();
    EXPECT_EQ(ebay.items().size(), 1);

    const auto listed = listWithTheTool(m_ebay.url(), {QStringLiteral("--as-new-item"), copy});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString() << listed.output.toStdString();
    ASSERT_EQ(ebay.items().size(), 2);
    const QString copyItem = ebay.items().value(ebay.uuidsSent().last());
    EXPECT_NE(copyItem, firstItem);
    EXPECT_TRUE(listed.output.contains(QByteArray("\"itemID\":\"" + copyItem.toLatin1() + '"')))
        << listed.output.toStdString();
    EXPECT_TRUE(noUUIDWaits());
}

// A copy made in the file manager while its original's answer is outstanding: the tool never lists
// it unasked (it names the original), lists it as a new item with --as-new-item, and the copy,
// moved to another folder and renamed, is that same item in the tool and in the application.
TEST_F(DocumentCommands, AMovedCopyStaysItselfAndTheToolListsNoCopyUnasked)
{
    ListingEbay ebay(m_ebay);
    ASSERT_NO_FATAL_FAILURE(listOnSiteTheToolReads(*m_document->item()));
    const QString original = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, original);
    ebay.script({ListingEbay::Step::ListAndLoseAnswer, ListingEbay::Step::ListAndLoseAnswer,
                 ListingEbay::Step::RefuseSystemError});
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    const QString lampUUID = ebay.uuidsSent().last();
    const QString copy = m_xdg.path(QStringLiteral("lamp copy.qvlisting"));
    ASSERT_TRUE(QFile::copy(original, copy));

    const auto refused = listWithTheTool(m_ebay.url(), {copy});
    EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.errors.contains(
        QByteArray("it is a copy of “" + QFileInfo(original).canonicalFilePath().toUtf8() + "”")))
        << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains("--as-new-item")) << refused.errors.toStdString();
    EXPECT_EQ(ebay.uuidsSent().size(), 1) << "nothing of the copy went out";

    const auto lost = listWithTheTool(m_ebay.url(), {QStringLiteral("--as-new-item"), copy});
    EXPECT_EQ(lost.exitCode, 1) << lost.errors.toStdString();
    ASSERT_EQ(ebay.uuidsSent().size(), 2);
    const QString copyUUID = ebay.uuidsSent().last();
    EXPECT_NE(copyUUID, lampUUID);
    ASSERT_EQ(ebay.items().size(), 2);

    // Moved to another folder and renamed: the same UUID, from the tool and from the window.
    const QString moved = m_xdg.path(QStringLiteral("sold/brass lamp 2.qvlisting"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).path()));
    ASSERT_TRUE(QFile::rename(copy, moved));
    const auto again = listWithTheTool(m_ebay.url(), {moved});
    EXPECT_EQ(again.exitCode, 1) << "eBay's system error";
    EXPECT_EQ(ebay.uuidsSent().last(), copyUUID) << again.errors.toStdString();
    QString error;
    QMBDocument* lampCopy = documents().openDocumentWithContentsOfFile(moved, false, &error);
    ASSERT_TRUE(lampCopy) << error.toStdString();
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(lampCopy->submission().startTemplates({lampCopy->item()}, false));
    waitForFinishedEnvelopes(2);
    EXPECT_EQ(ebay.uuidsSent().last(), copyUUID);
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
    EXPECT_EQ(itemNumberOf(lampCopy->operationFeedback().currentAddItemEnvelope()), ebay.items().value(copyUUID));
    EXPECT_EQ(ebay.items().size(), 2) << "eBay holds the original and the copy, each once";
}

// A listing's state and items change only with a listing's outcome: verified again after it was
// listed (with warnings, or failing), it still reads as uploaded before, and the window still
// shows its item, until the seller changes the listing.
TEST_F(DocumentCommands, AListedListingStaysUploadedBeforeThroughALaterVerification)
{
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(m_document->submission().startTemplates({m_document->item()}, false));
    waitForFinishedEnvelopes(1);
    const auto& item = m_document->item();
    ASSERT_EQ(item->itemState(), QMEbayItemStateAddedTemplate);
    auto* label = m_document->findChild<QLabel*>(QStringLiteral("listedItemLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Listed on eBay as item 110089122715."));
    EXPECT_FALSE(m_document->statusBar()->isHidden());

    const struct
    {
        const char* name;
        QByteArray reply;
    } rows[] = {
        {"verified with warnings", verifyReply("Warning", kWarning)},
        {"the verification failed",
         verifyReply("Failure", "<Errors><ShortMessage>No category.</ShortMessage><LongMessage>The category is not "
                                "valid.</LongMessage><ErrorCode>87</ErrorCode><SeverityCode>Error</SeverityCode>"
                                "</Errors>")},
    };
    int finished = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), row.reply);
        m_document->perform(QMBDocumentCommand::verifyAuction);
        waitForFinishedEnvelopes(++finished);
        EXPECT_EQ(item->itemState(), QMEbayItemStateAddedTemplate);
        EXPECT_EQ(item->startedAuctionItemIDs(), QStringList{QStringLiteral("110089122715")});
        EXPECT_EQ(item->itemID(), QStringLiteral("110089122715"));
        EXPECT_FALSE(m_document->statusBar()->isHidden());
    }

    retitle(m_document, QStringLiteral("Brass lamp, polished"));
    EXPECT_TRUE(m_document->statusBar()->isHidden()) << "the item on eBay is not this listing any more";
    EXPECT_EQ(item->itemState(), QMEbayItemStateAddedTemplate);
    EXPECT_EQ(item->startedAuctionItemIDs(), QStringList{QStringLiteral("110089122715")});
}

// A check that stops a verification before eBay changes nothing: a document opened and verified
// untouched, whose listing takes PayPal and has no category, keeps its values (the account's PayPal
// address is not copied in) and closes without the save question.
TEST_F(DocumentCommands, AVerificationStoppedLocallyLeavesAnUntouchedDocumentUnedited)
{
    auto& item = *m_document->item();
    item.setPaymentOptions({QStringLiteral("PayPalAccepted")});
    item.setPayPalAddress(QString());
    item.setCategory(0);
    const QString path = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    saveAs(m_document, path);
    delete m_document;
    QCoreApplication::processEvents();
    QString error;
    m_document = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(m_document) << error.toStdString();
    ASSERT_FALSE(m_document->isDocumentEdited());

    m_document->perform(QMBDocumentCommand::verifyAuction);
    EXPECT_FALSE(m_document->operationFeedback().currentVerifyAddItemEnvelope());
    ASSERT_EQ(m_alerts.alerts().size(), 1) << "the check says why";
    EXPECT_TRUE(m_document->item()->payPalAddress().isEmpty());
    EXPECT_FALSE(m_document->isDocumentEdited());
    EXPECT_FALSE(m_document->isWindowModified());
    EXPECT_TRUE(documents().reviewUnsavedDocumentsAndQuit());
    EXPECT_EQ(m_alerts.alerts().size(), 1) << m_alerts.titles().join(u'|').toStdString();
}

// A scheduled listing is not live when eBay has taken it: the end alert names the day and hour it
// starts, eBay's start time, rather than saying it started.
TEST_F(DocumentCommands, AScheduledListingIsToldWithTheDayItStarts)
{
    auto& times = QMEbayTimeManager::sharedInstance();
    const QDateTime asked = QDateTime::currentDateTimeUtc().addDays(3);
    const QDateTime start = asked.addSecs(60); // eBay's own start time wins
    m_document->item()->setUseScheduleTime(true);
    m_document->item()->setEbayScheduleTime(times.ebayTimeStringFromLocalTime(asked));
    m_ebay.setReply(QStringLiteral("AddItem"),
                    QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                               R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack>)"
                               "<ItemID>110089122717</ItemID><StartTime>") +
                        start.toString(Qt::ISODateWithMs).toLatin1() + "</StartTime></AddItemResponse>");
    const auto envelopes = m_document->submission().defaultOperationManager()->addAddItemOperationsForEbayItems(
        {m_document->item()}, int(QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag()), true, false,
        true, true, QStringLiteral("seller"));
    ASSERT_EQ(envelopes.size(), 1);
    m_document->operationFeedback().setCurrentAddItemEnvelope(envelopes.first());
    m_alerts.answer(1); // not now
    waitForFinishedEnvelopes(1);

    const auto added = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(added.size(), 1u);
    const auto sent = added.front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(sent && sent->item());
    EXPECT_TRUE(sent->item()->scheduleTime().isValid()) << "the start was asked for a later time";
    ASSERT_FALSE(m_alerts.alerts().isEmpty());
    const QString text = m_alerts.alerts().last().informativeText;
    const QDate day = start.toLocalTime().date();
    EXPECT_TRUE(text.contains(QLocale::system().dayName(day.dayOfWeek()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale::system().toString(day, QLocale::LongFormat))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("successfully started"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("“Brass lamp” is item 110089122717"))) << text.toStdString();
}

// A scheduled start sends AddItem with no verification before it: eBay's warnings come with the
// listed item, which the document names as started.
TEST_F(DocumentCommands, AScheduledStartListedWithWarningsSaysAuctionStarted)
{
    m_ebay.setReply(QStringLiteral("AddItem"),
                    QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><AddItemResponse )"
                               R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Warning</Ack>)") +
                        kWarning + "<ItemID>110089122716</ItemID></AddItemResponse>");
    const auto envelopes = m_document->submission().defaultOperationManager()->addAddItemOperationsForEbayItems(
        {m_document->item()}, int(QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag()), true, false,
        true, true, QStringLiteral("seller"));
    ASSERT_EQ(envelopes.size(), 1);
    const auto& envelope = envelopes.first();
    m_document->operationFeedback().setCurrentAddItemEnvelope(envelope);
    m_alerts.answer(1); // "Auction Started": not now
    ASSERT_TRUE(QTest::qWaitFor([&] { return envelope->suspended() || m_finishedCount >= 1; },
                                dw::test::kEventGuardMilliseconds));
    if (envelope->suspended())
        envelope->continueExecution(); // the seller has read the warnings
    waitForFinishedEnvelopes(1);
    ASSERT_FALSE(m_alerts.alerts().isEmpty());
    EXPECT_EQ(m_alerts.titles().last(), QStringLiteral("Auction Started"));
    EXPECT_TRUE(m_alerts.alerts().last().informativeText.contains(QStringLiteral("“Brass lamp” is item 110089122716")))
        << m_alerts.alerts().last().informativeText.toStdString();
    EXPECT_EQ(m_document->item()->itemState(), QMEbayItemStateAddedTemplate);
    EXPECT_EQ(m_document->item()->startedAuctionItemIDs(), QStringList{QStringLiteral("110089122716")});
}
