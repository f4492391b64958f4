// The start-listings sheet: its texts by the number of listings, its verify run against the fake
// Trading API with the fees summed per currency, and the notifications that end it.
#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWKit/DWOperation/DWNSOperationEnvelopeQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/QMAccountDataSource.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingUUIDStore.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "panels/QMSimpleStartAuctionPanelControllerForTesting.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeConnectors.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Stub account source: every account ID gets the token "token" and no PayPal address, and the
// default account is "seller", the same ID the fixture writes into the user defaults.
class Accounts final : public QMAccountDataSource
{
public:
    QString defaultAccountID() const override { return QStringLiteral("seller"); }
    QString tokenForAccountID(const QString&) const override { return QStringLiteral("token"); }
    QString payPalAddressForAccountID(const QString&) const override { return QString(); }
};

// A verify reply with the listing fee that the request's item title names after "fee ".
QByteArray verifyReply(const dw::test::TradingApiRequest& request)
{
    // A request that does not parse as a verify request, or carries no item, counts as having an
    // empty title.
    const auto sent = request.documentAs<EBayVerifyAddItemRequestType>();
    const QString title = sent && sent->item() ? sent->item()->title() : QString();
    // The fee is whatever follows "fee " in the title: "Lamp fee 0.35" gives "0.35" and "Vase fee
    // error" gives "error".
    const QString fee = title.section(QStringLiteral("fee "), 1);
    // The word "error" turns the reply into a Failure with one error of severity Error, which the
    // sheet treats as a failed verification.
    if (fee == QLatin1String("error"))
        return R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
               R"(<Ack>Failure</Ack><Errors><ShortMessage>No category.</ShortMessage><LongMessage>The category is not)"
               R"( valid.</LongMessage><ErrorCode>87</ErrorCode><SeverityCode>Error</SeverityCode></Errors>)"
               R"(</VerifyAddItemResponse>)";
    // Any other value is copied as it stands into a single USD ListingFee of a Success reply, so
    // "0.10" becomes a fee of 0.10.
    return R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
           R"(<Ack>Success</Ack><Fees><Fee><Name>ListingFee</Name><Fee currencyID="USD">)" +
           fee.toUtf8() + "</Fee></Fee></Fees></VerifyAddItemResponse>";
}

// Builds an operation manager that talks to the fake Trading API, feeds it the listings this
// fixture creates, and records four panel notifications in the order they are posted.
class StartAuctionPanelTest : public ::testing::Test
{
protected:
    StartAuctionPanelTest()
    {
        // The shared log manager is reset here and again in the destructor, so no logging state
        // passes between tests.
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // One verification at a time, so the fees arrive in the listings' order.
        dw::UserDefaults::standard().setObject(1, QLatin1String(kQMMaxConcurrentOperationsKey));
        // Matches Accounts::defaultAccountID, so the sheet and the manager name the same seller.
        dw::UserDefaults::standard().setObject(QStringLiteral("seller"), QStringLiteral("defaultAccountID"));
        QMAccountDataSource::install(std::make_shared<Accounts>());
        m_manager = QMOperationManager::create(); // reads the width set above
        // Runs on the fake server's side, not the test thread. A request whose item title equals
        // m_heldTitle waits until statusTexts has recorded m_heldUntilShown. An empty m_heldTitle
        // holds nothing.
        m_ebay.setResponder(QStringLiteral("VerifyAddItem"), [this](const dw::test::TradingApiRequest& request) {
            const auto sent = request.documentAs<EBayVerifyAddItemRequestType>();
            if (!m_heldTitle.isEmpty() && sent && sent->item() && sent->item()->title() == m_heldTitle) {
                std::unique_lock lock(m_shownMutex);
                // The predicate is checked again on every notify. On timeout the reply is sent
                // anyway, so a missed text shows up as a failed expectation rather than a hang.
                m_shownChanged.wait_for(lock, std::chrono::milliseconds(dw::test::kEventGuardMilliseconds),
                                        [this] { return m_shownTexts.contains(m_heldUntilShown); });
            }
            return dw::test::FakeHttpReply{.body = verifyReply(request)};
        });
        m_manager->setDelegate(m_connectors);
        // The manager's open listings are m_open, which listing() fills, so every listing a test
        // creates is visible to the manager.
        m_manager->setOpenListings([this] { return m_open; });
        auto& center = dw::NotificationCenter::defaultCenter();
        // A null object observes these names from any sender. Each observation lives in
        // m_observations until the fixture is destroyed.
        for (const char* name : {kQMStartTemplatesNotification, kQMStartTemplatesPanelCanceledNotification,
                                 kQMVerifyTemplatesNotification, kQMGetFeesForTemplatesNotification}) {
            m_observations.emplace_back(
                center, center.addObserver(QLatin1String(name), nullptr,
                                           [this](const dw::Notification& notification) { m_posted << notification; }));
        }
    }
    // Teardown order matters: queues are stopped and drained before the manager is released and
    // the account source is uninstalled.
    ~StartAuctionPanelTest() override
    {
        // A cancelled sheet's run goes on in the queue and asks this fixture for its listings: it must end first.
        m_manager->stopAllOperationQueues();
        // A run that has not ended within the guard time fails this expectation, but teardown
        // still goes on.
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return m_manager->multiThreadedOperationQueue().operationEnvelopes().isEmpty(); },
                            dw::test::kEventGuardMilliseconds));
        m_manager.reset();
        QMAccountDataSource::install(nullptr);
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Builds a complete auction template: the title doubles as unique ID, site 0, currency 1,
    // seven days, a 1.00 starting bid and one domestic shipping service at 4.90. The template is
    // appended to m_open before it is returned.
    std::shared_ptr<QMEbayItem> listing(const QString& title, int state = QMEbayItemStateTemplate)
    {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(title);
        item->setSiteID(0);
        item->setCurrency(1);
        item->setTitle(title);
        item->setDuration(7);
        item->setUseStartingBid(true);
        item->setMinimumBid(QStringLiteral("1.00"));
        item->setItemState(state);
        item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("4.90"), false,
                                                                  QStringLiteral("0"));
        m_open << item;
        return item;
    }
    // Opens the sheet with no parent window on the fixture's manager, which starts the fee
    // verification for the given listings.
    QMSimpleStartAuctionPanelController* open(const QList<std::shared_ptr<QMEbayItem>>& items)
    {
        return QMSimpleStartAuctionPanelController::displayStartAuctionPanelForTemplates(items, nullptr, m_manager);
    }
    // The label must exist under that object name; the text is read as it is at the moment of the
    // call.
    static QString text(QMSimpleStartAuctionPanelController* sheet, const char* name)
    {
        return sheet->window()->findChild<QLabel*>(QLatin1String(name))->text();
    }
    // The status texts in the order shown, until the run has finished.
    QStringList statusTexts(QMSimpleStartAuctionPanelController* sheet)
    {
        QStringList texts;
        auto* status = sheet->window()->findChild<QLabel*>(QStringLiteral("statusMessageField"));
        auto* info = sheet->window()->findChild<QToolButton*>(QStringLiteral("errorInfoButton"));
        const bool ended = QTest::qWaitFor(
            [&] {
                if (texts.isEmpty() || texts.last() != status->text()) {
                    texts << status->text();
                    // m_shownTexts is shared with the responder thread, so it is changed only
                    // under m_shownMutex, and waiters are notified after every change.
                    const std::lock_guard lock(m_shownMutex);
                    m_shownTexts << status->text();
                    m_shownChanged.notify_all();
                }
                // The error-info button shows up when the run is over, whether it ended with fees
                // or with an error, so its appearance ends the wait.
                return !info->isHidden();
            },
            dw::test::kEventGuardMilliseconds);
        EXPECT_TRUE(ended);
        // The last poll may have seen the button appear before the final text changed, so the
        // final text is taken once more.
        if (texts.last() != status->text())
            texts << status->text();
        return texts;
    }

    // The verification of the listing titled `m_heldTitle` is answered only once the sheet was seen
    // showing `m_heldUntilShown`, so that a step of the fees cannot pass unseen on a busy machine.
    QString m_heldTitle;
    // Set by a test before the sheet opens; read by the responder under m_shownMutex via the
    // predicate.
    QString m_heldUntilShown;
    std::mutex m_shownMutex;
    std::condition_variable m_shownChanged;
    QStringList m_shownTexts;

    // Temporary XDG directories for the whole fixture. Declared first, so it is built before and
    // destroyed after everything that may write files.
    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeTradingApi m_ebay;
    // Built from m_ebay.url(), which relies on m_ebay being declared, and so constructed, before
    // this member.
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<QMOperationManager> m_manager;
    QList<std::shared_ptr<QMEbayItem>> m_open;
    std::vector<dw::ScopedObservation> m_observations;
    QList<dw::Notification> m_posted;
};

// Only the first status text is checked, so each sheet is cancelled at once while its verification
// keeps running in the queue.
TEST_F(StartAuctionPanelTest, TextsByNumberOfListingsAndThoseUploadedBefore)
{
    // Listings in this state count as uploaded before. The warning wording depends on how many
    // selected listings are in it and on how many there are in total.
    const int uploaded = QMEbayItemStateAddedTemplate;
    const struct
    {
        const char* name;
        QList<int> states;
        const char* question;
        const char* button;
        const char* warning;
    } rows[] = {
        {"one new", {1}, "Are you sure you want to upload the selected auction to eBay?", "Start Auction", ""},
        {"one uploaded before",
         {uploaded},
         "Are you sure you want to upload the selected auction to eBay?",
         "Start Auction",
         "The selected template has been uploaded to eBay at least once before."},
        {"two, one uploaded before",
         {1, uploaded},
         "Are you sure you want to upload the 2 selected auction(s) to eBay?",
         "Start 2 Auctions",
         "One selected template has been uploaded to eBay at least once before."},
        {"five, three uploaded before",
         {uploaded, 1, uploaded, 1, uploaded},
         "Are you sure you want to upload the 5 selected auction(s) to eBay?",
         "Start 5 Auctions",
         "Of the selected templates, 3 have been uploaded to eBay at least once before."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // m_open keeps growing across rows; the sheet only gets the listings of the current row.
        QList<std::shared_ptr<QMEbayItem>> items;
        for (int index = 0; index < row.states.size(); ++index)
            items << listing(QStringLiteral("Lamp %1 fee 0.10").arg(index), row.states[index]);
        auto* sheet = open(items);
        EXPECT_EQ(text(sheet, "primaryMessageField"), QString::fromUtf8(row.question));
        EXPECT_EQ(sheet->window()->findChild<QPushButton*>(QStringLiteral("startAuctionsButton"))->text(),
                  QString::fromUtf8(row.button));
        EXPECT_EQ(text(sheet, "secondaryMessageField"), QString::fromUtf8(row.warning));
        // No reply can have been handled yet right after opening, so the first status is the
        // retrieving text.
        EXPECT_EQ(text(sheet, "statusMessageField"), QStringLiteral("Retrieving listing fee"));
        sheet->doCancel();
    }
    // The cancelled rows' runs are still queued; the test waits for them before the fixture is
    // torn down.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return m_manager->multiThreadedOperationQueue().operationEnvelopes().isEmpty(); },
                        dw::test::kEventGuardMilliseconds));
}

// With one operation at a time, the Lamp is verified before the Vase. Holding the Vase's reply
// until 0.35 is seen forces each step to be shown: 0.35, then 0.35 + 0.10 = 0.45, then the final
// line.
TEST_F(StartAuctionPanelTest, FeesAddUpAsTheyArriveAndStartPostsTheListings)
{
    const auto items = QList<std::shared_ptr<QMEbayItem>>{listing(QStringLiteral("Lamp fee 0.35")),
                                                          listing(QStringLiteral("Vase fee 0.10"))};
    m_heldTitle = QStringLiteral("Vase fee 0.10");
    m_heldUntilShown = QStringLiteral("(Fees so far: US Dollar 0.35)");
    auto* sheet = open(items);
    EXPECT_EQ(
        statusTexts(sheet),
        QStringList({QStringLiteral("Retrieving listing fee"), QStringLiteral("(Fees so far: US Dollar 0.35)"),
                     QStringLiteral("(Fees so far: US Dollar 0.45)"), QStringLiteral("Listing fees: US Dollar 0.45")}));
    EXPECT_FALSE(sheet->receivedVerificationErrors());

    // Start posts one notification, sent by the sheet itself, carrying the same listings and the
    // "seller" account, and takes the sheet off the visible list.
    sheet->window()->findChild<QPushButton*>(QStringLiteral("startAuctionsButton"))->click();
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].name, QLatin1String(kQMStartTemplatesNotification));
    EXPECT_EQ(m_posted[0].object.identity, sheet);
    EXPECT_EQ(m_posted[0].userInfo.value(QStringLiteral("templates")).value<QList<std::shared_ptr<QMEbayItem>>>(),
              items);
    EXPECT_EQ(m_posted[0].userInfo.value(QStringLiteral("accountID")).toString(), QStringLiteral("seller"));
    EXPECT_FALSE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().contains(sheet));
}

TEST_F(StartAuctionPanelTest, AFailedVerificationStopsTheSumAndTheInfoButtonAsksForTheErrors)
{
    // The Vase's verification fails, so the Bowl's 0.10 is never added: the total stops at the
    // Lamp's 0.35, and 0.45 never appears.
    auto* sheet = open({listing(QStringLiteral("Lamp fee 0.35")), listing(QStringLiteral("Vase fee error")),
                        listing(QStringLiteral("Bowl fee 0.10"))});
    const QStringList texts = statusTexts(sheet);
    EXPECT_EQ(texts.last(), QStringLiteral("Error from eBay received"));
    EXPECT_FALSE(texts.contains(QStringLiteral("(Fees so far: US Dollar 0.45)")));
    EXPECT_FLOAT_EQ(sheet->totalFeeSoFar(), 0.35f);
    // After an error the info button asks for the errors, by posting only the verify-templates
    // notification.
    sheet->window()->findChild<QToolButton*>(QStringLiteral("errorInfoButton"))->click();
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].name, QLatin1String(kQMVerifyTemplatesNotification));
}

// The sheet takes its height when it opens; what its status line shows once eBay has answered (the
// fees, the Details button) takes no line of the wrapped texts above it: each keeps every line whole,
// the longest (uploaded before, and maybe listed by an attempt whose answer never came) too.
TEST_F(StartAuctionPanelTest, TheTextsKeepEveryLineOnceTheFeesArrive)
{
    const struct
    {
        const char* name;
        int state;
        bool answerLost;
    } rows[] = {
        {"new", QMEbayItemStateTemplate, false},
        {"uploaded before", QMEbayItemStateAddedTemplate, false},
        {"uploaded before, and maybe listed again", QMEbayItemStateAddedTemplate, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The long title makes the texts wrap; "fee 0.35" gives the verification a fee to show.
        const auto item = listing(QStringLiteral("Leica M3 rangefinder body fee 0.35"), row.state);
        if (row.answerLost) {
            // Stores a listing UUID with status "sent" for this listing. The sheet reads this as
            // an attempt whose answer never came and adds the "may already be listed" warning. The
            // stored UUID must not be null.
            ASSERT_FALSE(QMListingUUIDStore::keepUUIDForListing(item->listingIdentity(),
                                                                QMAddItemOperation::createListingUUID(), QString(),
                                                                {item->title(), QStringLiteral("sent"), QString()})
                             .uuid.isNull());
        }
        auto* sheet = open({item});
        ASSERT_EQ(text(sheet, "secondaryMessageField").contains(QLatin1String("may already be listed")),
                  row.answerLost);
        // The texts are checked only after the run has ended and the pending layout events have
        // been handled.
        statusTexts(sheet);
        QCoreApplication::processEvents();
        for (const char* name : {"primaryMessageField", "secondaryMessageField"}) {
            SCOPED_TRACE(name);
            const auto* label = sheet->window()->findChild<QLabel*>(QLatin1String(name));
            // Only visible labels are checked. A label shorter than heightForWidth at its width
            // would cut off its last lines.
            if (label->isVisible()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
        sheet->doCancel();
    }
}

// The sheet's currency holds one name while every fee uses the same currency. A second, different
// name turns it into an empty string, not a null one, and it stays empty.
TEST_F(StartAuctionPanelTest, MixedCurrenciesShowNoCurrencyName)
{
    auto* sheet = open({listing(QStringLiteral("Lamp fee 0.35"))});
    sheet->setCurrency(QStringLiteral("US Dollar"));
    sheet->setCurrency(QStringLiteral("US Dollar"));
    EXPECT_EQ(sheet->currency(), QStringLiteral("US Dollar"));
    sheet->setCurrency(QStringLiteral("Euro"));
    EXPECT_EQ(sheet->currency(), QStringLiteral(""));
    EXPECT_FALSE(sheet->currency().isNull());
    sheet->doCancel();
}

// The Bowl's 2.00 is verified straight through the manager, outside any sheet. If it reached a
// sheet, the totals would be 2.35 or 2.10 instead of 0.35 and 0.10.
TEST_F(StartAuctionPanelTest, EachSheetKeepsTheTotalsOfItsOwnRun)
{
    auto* first = open({listing(QStringLiteral("Lamp fee 0.35"))});
    statusTexts(first);
    EXPECT_FLOAT_EQ(first->totalFeeSoFar(), 0.35f);
    // A second sheet's run, and a verification started elsewhere, leave the first sheet's totals.
    auto* second = open({listing(QStringLiteral("Vase fee 0.10"))});
    m_manager->addVerifyAddItemOperationsForEbayItems({listing(QStringLiteral("Bowl fee 2.00"))},
                                                      QStringLiteral("seller"), QString(), false, false, true);
    statusTexts(second);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return m_manager->multiThreadedOperationQueue().operationEnvelopes().isEmpty(); },
                        dw::test::kEventGuardMilliseconds));
    // The first sheet keeps its final status line even after later runs have finished.
    EXPECT_FLOAT_EQ(first->totalFeeSoFar(), 0.35f);
    EXPECT_EQ(first->window()->findChild<QLabel*>(QStringLiteral("statusMessageField"))->text(),
              QStringLiteral("Listing fees: US Dollar 0.35"));
    EXPECT_FLOAT_EQ(second->totalFeeSoFar(), 0.10f);
    first->doCancel();
    second->doCancel();
}

// Cancel posts only the cancel notification, with empty user info. The sheet leaves the visible
// list, and the controller object is destroyed soon after, which the QPointer shows.
TEST_F(StartAuctionPanelTest, CancelPostsItsNotificationAloneAndTheSheetGoes)
{
    auto* sheet = open({listing(QStringLiteral("Lamp fee 0.35"))});
    EXPECT_TRUE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().contains(sheet));
    QPointer<QMSimpleStartAuctionPanelController> alive(sheet);
    sheet->window()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].name, QLatin1String(kQMStartTemplatesPanelCanceledNotification));
    EXPECT_TRUE(m_posted[0].userInfo.isEmpty());
    EXPECT_FALSE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().contains(sheet));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, dw::test::kEventGuardMilliseconds));
    // The run goes on in the queue; its end reaches no sheet.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return m_manager->multiThreadedOperationQueue().operationEnvelopes().isEmpty(); },
                        dw::test::kEventGuardMilliseconds));
}

// A window closed under its sheet while the sheet's run is still at eBay (a document closed with
// the sheet on it) takes the sheet with it: no answer is posted, for nobody is left to hear it,
// and the run's end reaches none of the sheet's freed widgets.
TEST_F(StartAuctionPanelTest, AWindowClosedUnderTheSheetTakesTheSheetWithIt)
{
    // The sheet never shows this marker text, so the Lamp's reply waits until the test adds the
    // marker itself, after the sheet is gone.
    m_heldTitle = QStringLiteral("Lamp fee 0.35");
    m_heldUntilShown = QStringLiteral("the window is closed");
    auto* window = new QWidget;
    auto* sheet = QMSimpleStartAuctionPanelController::displayStartAuctionPanelForTemplates({listing(m_heldTitle)},
                                                                                            window, m_manager);
    const QPointer<QMSimpleStartAuctionPanelController> alive(sheet);
    // Deleting the parent window takes the sheet with it while its verification is still held at
    // the fake server.
    delete window;
    EXPECT_FALSE(QMSimpleStartAuctionPanelControllerForTesting::visiblePanelControllers().contains(sheet));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, dw::test::kEventGuardMilliseconds));
    {
        // Releasing the held reply only now makes sure the run ends after the sheet's widgets are
        // freed.
        const std::lock_guard lock(m_shownMutex);
        m_shownTexts << m_heldUntilShown;
    }
    m_shownChanged.notify_all();
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return m_manager->multiThreadedOperationQueue().operationEnvelopes().isEmpty(); },
                        dw::test::kEventGuardMilliseconds));
    // Handles any queued result of the ended run before checking that nothing was posted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_posted.isEmpty());
}

} // namespace
