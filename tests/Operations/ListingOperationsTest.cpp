/*
 * Tests the verify-add-item and add-item operations against a fake trading API, together with the
 * listing-UUID record store that the add operation relies on. The fixture gives each test a
 * temporary XDG home, a fake server and an envelope queue. Its delegate looks listings up by
 * unique ID and builds their eBay items. run() queues an operation and waits until the operation's
 * ended notification has reached the main thread; after an add, it takes any listed item ID into
 * listing A, as a document would. The tests cover what is sent, outcomes by acknowledgement, when
 * a kept UUID is reused or let go, the record file format across versions, records locked by other
 * processes, moving an older version's folder, and the wording of failures.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/DWEbayConnectorForTesting.h"
#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAddItemResponseType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayReturnPolicyType.h"
#include "DWEBay2/types/EBayShippingDetailsType.h"
#include "DWEBay2/types/EBayVariationType.h"
#include "DWEBay2/types/EBayVariationsType.h"
#include "DWEBay2/types/EBayVerifyAddFixedPriceItemRequestType.h"
#include "DWEBay2/types/EBayVerifyAddFixedPriceItemResponseType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWKit/DWOperation/DWNSOperationEnvelopeQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMSimpleAddItemRequestFactory.h"
#include "Operations/QMVerifyAddItemOperation.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/QMEbayItem.h"
#include "model/QMError.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/InterProcessLock.h"
#include "platform/core/InterProcessLockForTesting.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClientForTesting.h"
#include "platform/text/StyledText.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using dw::test::FakeHttpReply;
using namespace std::chrono_literals;

// What the operation manager does for a verification: finds the live listing and builds its item.
class ListingsDelegate final : public QMVerifyAddItemOperationDelegate
{
public:
    // Returns null for a unique ID that has no listing, because QMap::value gives a
    // default-constructed pointer.
    std::shared_ptr<QMEbayItem> itemWithUniqueID(const QMVerifyAddItemOperation&, const QString& uniqueID) override
    {
        return listings.value(uniqueID);
    }
    std::shared_ptr<EBayItemType> itemTypeForVerifyAddItemOperation(const QMVerifyAddItemOperation&,
                                                                    const QMEbayItem& item, bool,
                                                                    const QString& accountID) override
    {
        // The flag is ANDed, so a single build off the main thread keeps it false for the rest of
        // the test.
        builtOnMainThread = builtOnMainThread && dw::isMainThread();
        auto built = QMSimpleAddItemRequestFactory::ebayItemForQMItem(item, accountID);
        // Adding one empty variation is enough to send the verification down the fixed-price path
        // that the variations test expects.
        if (withVariations) {
            auto variations = EBayVariationsType::variationsType();
            variations->addVariation(EBayVariationType::variationType());
            built->setVariations(variations);
        }
        return built;
    }

    QMap<QString, std::shared_ptr<QMEbayItem>> listings;
    bool builtOnMainThread = true;
    bool withVariations = false;
};

// Builds a VerifyAddItemResponse with the given Ack. The inner bytes (errors, messages, fees) are
// inserted unescaped right after it.
QByteArray verifyReply(const char* ack, const char* inner = "")
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<VerifyAddItemResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)") +
           ack + "</Ack>" + inner + "</VerifyAddItemResponse>";
}

// Every reply built here, Failure included, ends with the same ItemID. Tests therefore tell
// outcomes apart by the Ack and the errors, never by whether an item ID is present.
QByteArray addReply(const char* ack, const char* inner = "")
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<AddItemResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)") +
           ack + "</Ack>" + inner + "<ItemID>110089122715</ItemID></AddItemResponse>";
}

// Its error code 21916 is the one the acknowledgement tests put on the warning ignore list.
const char* kWarning = "<Errors><ShortMessage>Check the title.</ShortMessage><LongMessage>Check the title."
                       "</LongMessage><ErrorCode>21916</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>";
const char* kError = "<Errors><ShortMessage>No category.</ShortMessage><LongMessage>The category is not valid."
                     "</LongMessage><ErrorCode>87</ErrorCode><SeverityCode>Error</SeverityCode></Errors>";
// The message text must match the string added to the message ignore list word for word, or
// ignoring it has no effect.
const char* kMessage = "<Message>Fees change on March 1.</Message>";
// Three fees, all zero. The first acknowledgement row shows that only the insertion and listing
// fees are kept, so the zero bold fee is dropped.
const char* kZeroFees = "<Fees><Fee><Name>InsertionFee</Name><Fee currencyID=\"USD\">0.0</Fee></Fee>"
                        "<Fee><Name>BoldFee</Name><Fee currencyID=\"USD\">0.0</Fee></Fee>"
                        "<Fee><Name>ListingFee</Name><Fee currencyID=\"USD\">0.0</Fee></Fee></Fees>";

class ListingOperationsTest : public ::testing::Test
{
protected:
    ListingOperationsTest()
    {
        QMLogManagerForTesting::resetSharedInstance();
        // The observation is kept in m_ended, so the observer stays registered for as long as the
        // fixture exists. Being declared last among the members, it is destroyed first, before the
        // operations it compares against.
        m_ended = dw::ScopedObservation(
            dw::NotificationCenter::defaultCenter(),
            dw::NotificationCenter::defaultCenter().addObserver(
                QLatin1String(DWNSNotificationOperation_ended), nullptr, [this](const dw::Notification& notification) {
                    // Only this test's own: an earlier test's end may still be on its way to the
                    // main thread, and would end a wait before this test's operation has.
                    if (std::any_of(m_queued.begin(), m_queued.end(), [&](const DWNSOperationPtr& operation) {
                            // An end counts only if its notification's object is one of the
                            // operations this fixture queued, matched by identity pointer.
                            return operation.get() == notification.object.identity;
                        }))
                        ++m_endedCount;
                }));
        // Listing "A" is the default for verifyOperation and addOperation. Some tests replace it
        // with a fresh copy when they need it to hold no started item again.
        m_delegate->listings.insert(QStringLiteral("A"), listing(QStringLiteral("A"), QStringLiteral("Brass lamp")));
    }
    ~ListingOperationsTest() override
    {
        QMLogManagerForTesting::resetSharedInstance();
        // The destructor clears the message ignore list. The warning ignore list is cleared by the
        // test that fills it, after each of its rows.
        QMPreferencesManager::sharedInstance().forgetEbayMessageIgnoreList();
    }

    // An auction listing on site 0 with a starting bid of 1.00 and one domestic shipping service.
    // Site 0 is why the tests expect the X-EBAY-API-SITEID header to read "0".
    static std::shared_ptr<QMEbayItem> listing(const QString& uniqueID, const QString& title)
    {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(uniqueID);
        item->setSiteID(0);
        item->setCurrency(1);
        item->setTitle(title);
        item->setDuration(7);
        item->setUseStartingBid(true);
        item->setMinimumBid(QStringLiteral("1.00"));
        item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("4.90"), false,
                                                                  QStringLiteral("0"));
        return item;
    }

    // The lambda reads m_timeOut and m_maximumReplyBytes when it is called, not when the factory
    // is made. A test can therefore change them before running an operation, as the trickle test
    // does.
    QMEbayConnectorFactory factory()
    {
        return [this] {
            auto connector = std::make_unique<DWEbayConnector>(m_ebay.url(), 77, 747);
            connector->setToken(QStringLiteral("secret-token"));
            connector->setRequestTimeOut(m_timeOut);
            DWEbayConnectorForTesting::setMaximumReplyBytes(*connector, m_maximumReplyBytes);
            return connector;
        };
    }

    std::shared_ptr<QMVerifyAddItemOperation> verifyOperation(const QString& uniqueID = QStringLiteral("A"))
    {
        // The operation gets the listing's info dictionary, not the listing itself. The delegate
        // set below is how it finds the listing again and builds the eBay item.
        auto operation = std::make_shared<QMVerifyAddItemOperation>(
            factory(), m_delegate->listings.value(uniqueID)->infoDictionaryForOperations(), QStringLiteral("seller"));
        operation->setDelegate(m_delegate);
        // The currency name becomes the prefix of each fee text, as in "US Dollar 0.35". With an
        // empty name, the fees come back as bare numbers.
        operation->setCurrencyName(QStringLiteral("US Dollar"));
        return operation;
    }

    std::shared_ptr<QMAddItemOperation> addOperation(bool scheduled, bool verificationPassed,
                                                     const QString& uniqueID = QStringLiteral("A"))
    {
        const auto& item = *m_delegate->listings.value(uniqueID);
        // The two flags decide what the user sees. A scheduled listing, or one not verified first,
        // shows eBay's warnings and messages; after a passed verification they are kept out of the
        // error envelope.
        auto operation = std::make_shared<QMAddItemOperation>(factory(), item.infoDictionaryForOperations(),
                                                              QStringLiteral("seller"), scheduled, verificationPassed);
        // The item type is built here, on the test's thread, before the operation is queued, so
        // the add never calls the delegate.
        operation->buildItemType(item, {});
        return operation;
    }

    // Queues the operation; its end is counted in m_endedCount once it has reached the main thread.
    void queue(const DWNSOperationPtr& operation)
    {
        // The operation goes into m_queued before it is added to the queue. Otherwise an end that
        // arrived quickly would be filtered out by the observer and the wait in run() would time
        // out.
        m_queued.push_back(operation);
        m_queue.addOperation(operation);
    }

    // Runs the operation and returns once its end has reached the main thread.
    // Runs the operation to its end; an item eBay listed is taken into the listing, as the
    // document takes it in when its envelope ends.
    void run(const DWNSOperationPtr& operation)
    {
        // The target is taken before queueing, so an end that is counted before the wait begins
        // still satisfies it.
        const int expectedEnds = m_endedCount + 1;
        queue(operation);
        m_queue.waitUntilAllOperationsAreFinished();
        // qWaitFor spins the main event loop, which is what lets the ended notification posted
        // from the worker arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_endedCount >= expectedEnds; }, dw::test::kEventGuardMilliseconds));
        // Only an add operation with a response and a non-empty item ID changes anything here. The
        // ID always goes into listing "A", whichever listing the operation sent.
        const auto add = std::dynamic_pointer_cast<QMAddItemOperation>(operation);
        if (const auto response = add ? add->addItemResponse() : nullptr) {
            const QString itemID = response->valueForKey(QStringLiteral("itemID")).toString();
            if (!itemID.isEmpty())
                m_delegate->listings.value(QStringLiteral("A"))->addStartedAuctionItemID(itemID);
        }
    }

    static QString firstMessage(const QMGenericEbayNSOperation& operation)
    {
        const auto envelope = operation.errorEnvelope();
        // Gives an empty string when there is no error envelope or it has no first error, so
        // callers can use contains() on the result without checking first.
        return envelope && envelope->firstError() ? envelope->firstError()->message() : QString();
    }

    static QStringList errorCodes(const QMGenericEbayNSOperation& operation)
    {
        // Stays empty when there is no error envelope, which the outcome tables use to mean no
        // error was shown.
        QStringList codes;
        if (const auto envelope = operation.errorEnvelope()) {
            for (const auto& error : envelope->errors())
                codes << error->code();
        }
        return codes;
    }

    // Declared first, so the record folders live under a temporary home for this test and are
    // removed with it.
    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeTradingApi m_ebay;
    // Seconds, passed to setRequestTimeOut by the factory.
    double m_timeOut = 10;
    qint64 m_maximumReplyBytes = DWEbayConnector::kDefaultMaximumReplyBytes;
    DWNSOperationEnvelopeQueue m_queue;
    std::shared_ptr<ListingsDelegate> m_delegate = std::make_shared<ListingsDelegate>();
    // Holds every operation this fixture queued. It keeps them alive and is the list the ended
    // observer checks against.
    std::vector<DWNSOperationPtr> m_queued;
    int m_endedCount = 0;
    dw::ScopedObservation m_ended;
};

// Runs one verification against a fixture reply with fees and a warning, then checks both the
// request sent and what the operation keeps.
TEST_F(ListingOperationsTest, VerificationSendsTheListingAndKeepsFeesAndWarnings)
{
    m_ebay.setFixtureReply(QStringLiteral("VerifyAddItem"),
                           QStringLiteral("DWEBay2/VerifyAddItemWithFeesAndWarning.xml"));
    auto operation = verifyOperation();
    run(operation);

    const auto sent = m_ebay.requests(QStringLiteral("VerifyAddItem"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().headerValue("X-EBAY-API-SITEID"), "0");
    const auto request = sent.front().documentAs<EBayVerifyAddItemRequestType>();
    ASSERT_TRUE(request && request->item());
    EXPECT_EQ(request->item()->title(), QStringLiteral("Brass lamp"));
    // The verification asks for the ReturnAll detail level as its first detail level.
    EXPECT_EQ(request->detailLevels()->value(0), QStringLiteral("ReturnAll"));
    EXPECT_TRUE(m_delegate->builtOnMainThread);

    // The fee map always carries the listing's uniqueID and title besides the fees. Each fee text
    // is prefixed with the currency name set in verifyOperation.
    const QVariantMap expectedFees{
        {QStringLiteral("uniqueID"), QStringLiteral("A")},
        {QStringLiteral("title"), QStringLiteral("Brass lamp")},
        {QStringLiteral("GalleryPlus Fee"), QStringLiteral("US Dollar 0.35")},
        {QStringLiteral("Insertion Fee"), QStringLiteral("US Dollar 0.50")},
        {QStringLiteral("Reserve Fee"), QStringLiteral("US Dollar 2.00")},
        {QStringLiteral("Subtitle Fee"), QStringLiteral("US Dollar 0.50")},
        {QStringLiteral("Listing Fee"), QStringLiteral("US Dollar 3.35")},
    };
    EXPECT_EQ(operation->fees(), expectedFees);
    // Float comparison, because the listing fee is kept as a number beside its text form in the
    // map.
    EXPECT_FLOAT_EQ(operation->listingFee(), 3.35f);
    EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("warning"));
    EXPECT_EQ(errorCodes(*operation), QStringList{QStringLiteral("21919191")});
    // The error carries the title of the item it was raised for.
    EXPECT_EQ(operation->errorEnvelope()->errors().first()->itemTitle(), QStringLiteral("Brass lamp"));
    EXPECT_EQ(operation->response()->ack(), QStringLiteral("Warning"));
}

// The seller's text reaches eBay as written: a tab stays white space, in a field of several lines
// as the tab itself and in a field of one line as a blank, never the words joined; only what XML
// cannot carry goes.
TEST_F(ListingOperationsTest, TheRequestKeepsTheSellersTabsAndDropsOnlyWhatXMLCannotCarry)
{
    auto item = m_delegate->listings.value(QStringLiteral("A"));
    item->setTitle(QStringLiteral("Lamp\tbrass\u0007 \u0085old"));
    item->setSubTitle(QStringLiteral("Size\tWeight"));
    // In the description, \x01 is dropped, the newline turns into <br>, and both tabs stay.
    item->setItemDescriptionString(dw::StyledText(QStringLiteral("Size\tWeight\x01\nBrass\t2 kg")));
    item->setReturnPolicyAccepted(true);
    item->setReturnPolicyDescription(QStringLiteral("Days\t30\x1b\nCosts\tbuyer"));
    item->setCheckoutInstructions(QStringLiteral("Pay\twithin\x0b 7 days\nThanks"));
    m_ebay.setReply(QStringLiteral("VerifyAddItem"), verifyReply("Success"));
    run(verifyOperation());

    const auto sent = m_ebay.requests(QStringLiteral("VerifyAddItem"));
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent.front().documentAs<EBayVerifyAddItemRequestType>();
    ASSERT_TRUE(request && request->item());
    const EBayItemType& ebay = *request->item();
    ASSERT_TRUE(ebay.returnPolicy() && ebay.shippingDetails());
    // Each row checks with contains() rather than equality, so text the request adds around a
    // field does not fail it.
    const struct
    {
        const char* name;
        QString sent;
        QString expected;
    } rows[] = {
        {"title, one line", ebay.title(), QStringLiteral("Lamp brass \u0085old")},
        {"subtitle, one line", ebay.subTitle(), QStringLiteral("Size Weight")},
        {"description", ebay.description(), QStringLiteral("Size\tWeight<br>Brass\t2 kg")},
        {"return policy details", ebay.returnPolicy()->description(), QStringLiteral("Days\t30\nCosts\tbuyer")},
        {"payment instructions", ebay.shippingDetails()->paymentInstructions(),
         QStringLiteral("Pay\twithin 7 days\nThanks")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.sent.contains(row.expected)) << row.sent.toStdString();
    }
}

// Shows how the Ack and the extras in a verification reply decide the log state, the error codes
// shown, and the fees kept.
TEST_F(ListingOperationsTest, VerificationOutcomesByAcknowledgement)
{
    struct Row
    {
        const char* name;
        QByteArray reply;
        bool messageIgnored;
        bool warningIgnored;
        QString currencyName;
        QString state;
        QStringList codes;
        QVariantMap fees;
    };
    // Zero fees still come back for insertion and listing, as plain "0.00" because this row sets
    // no currency name.
    const QVariantMap zeroFees{{QStringLiteral("uniqueID"), QStringLiteral("A")},
                               {QStringLiteral("title"), QStringLiteral("Brass lamp")},
                               {QStringLiteral("Insertion Fee"), QStringLiteral("0.00")},
                               {QStringLiteral("Listing Fee"), QStringLiteral("0.00")}};
    const QVariantMap noFees{{QStringLiteral("uniqueID"), QStringLiteral("A")},
                             {QStringLiteral("title"), QStringLiteral("Brass lamp")}};
    // In order, the rows show that: zero fees are kept only for insertion and listing; a message
    // in a Success reply gives a warning with code "1"; ignoring that message brings back success;
    // an ignored warning code hides the code but still logs a warning; and a Failure shows code 87
    // and keeps no fees, not even uniqueID and title.
    const std::vector<Row> rows{
        {"success, fees of 0 only for insertion and listing, no currency name",
         verifyReply("Success", kZeroFees),
         false,
         false,
         QString(),
         QStringLiteral("success"),
         {},
         zeroFees},
        {"a message of eBay's becomes a warning",
         verifyReply("Success", kMessage),
         false,
         false,
         QStringLiteral("US Dollar"),
         QStringLiteral("warning"),
         {QStringLiteral("1")},
         noFees},
        {"unless the user ignores it",
         verifyReply("Success", kMessage),
         true,
         false,
         QStringLiteral("US Dollar"),
         QStringLiteral("success"),
         {},
         noFees},
        {"warnings the user ignores still mark the entry",
         verifyReply("Warning", kWarning),
         false,
         true,
         QStringLiteral("US Dollar"),
         QStringLiteral("warning"),
         {},
         noFees},
        {"failure: eBay's errors, no fees",
         verifyReply("Failure", kError),
         false,
         false,
         QStringLiteral("US Dollar"),
         QStringLiteral("failure"),
         {QStringLiteral("87")},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The ignore lists live in the shared preferences, so they are set just before the run and
        // cleared after each row, so that no row affects the next.
        if (row.messageIgnored)
            QMPreferencesManager::sharedInstance().addEbayMessageToIgnoreList(
                QStringLiteral("Fees change on March 1."));
        if (row.warningIgnored)
            QMPreferencesManager::sharedInstance().addWarningCodeToIgnoreList(QStringLiteral("21916"));
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), row.reply);
        auto operation = verifyOperation();
        // Overrides the currency name verifyOperation set, so the first row can run with none.
        operation->setCurrencyName(row.currencyName);
        run(operation);
        EXPECT_EQ(operation->logEntry()->state(), row.state);
        EXPECT_EQ(errorCodes(*operation), row.codes);
        EXPECT_EQ(operation->fees(), row.fees);
        // errorOccurred must match whether codes were shown, so eBay's message counts as an error
        // while it is shown as code "1".
        EXPECT_EQ(operation->errorOccurred(), !row.codes.isEmpty());
        QMPreferencesManager::sharedInstance().forgetEbayMessageIgnoreList();
        QMPreferencesManager::sharedInstance().forgetWarningIgnoreList();
    }
}

TEST_F(ListingOperationsTest, AnItemWithVariationsIsVerifiedAsAFixedPriceItem)
{
    // The delegate adds a variation to the built item, so the operation must switch to the
    // VerifyAddFixedPriceItem call and its response type.
    m_delegate->withVariations = true;
    m_ebay.setReply(QStringLiteral("VerifyAddFixedPriceItem"),
                    R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddFixedPriceItemResponse )"
                    R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></VerifyAddFixedPriceItemResponse>)");
    auto operation = verifyOperation();
    run(operation);
    const auto sent = m_ebay.requests(QStringLiteral("VerifyAddFixedPriceItem"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent.front().documentAs<EBayVerifyAddFixedPriceItemRequestType>());
    EXPECT_TRUE(std::dynamic_pointer_cast<EBayVerifyAddFixedPriceItemResponseType>(operation->response()));
    EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("success"));
}

TEST_F(ListingOperationsTest, AddingSendsTheListingUUIDAndKeepsTheReply)
{
    m_ebay.setFixtureReply(QStringLiteral("AddItem"), QStringLiteral("DWEBay2/AddItemWithFeesAndWarnings.xml"));
    auto operation = addOperation(true, false);
    auto other = addOperation(true, false);
    // The UUID exists as soon as the operation is constructed, as 32 upper-case hex digits, and
    // two operations for the same listing get different ones.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(operation->listingUUID()).hasMatch());
    EXPECT_NE(operation->listingUUID(), other->listingUUID());
    run(operation);

    const auto sent = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent.front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item());
    EXPECT_EQ(request->item()->uUID(), operation->listingUUID());
    EXPECT_EQ(request->item()->title(), QStringLiteral("Brass lamp"));
    EXPECT_EQ(sent.front().headerValue("X-EBAY-API-SITEID"), "0");

    const auto response = std::dynamic_pointer_cast<EBayAddItemResponseType>(operation->addItemResponse());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->itemID(), QStringLiteral("110089122715"));
    // The scheduled flag passed to addOperation shows up as an attribute of the log entry.
    EXPECT_EQ(operation->logEntry()->attributeForKey(QLatin1String(kQMScheduledAttribute)), QVariant(true));
    // Scheduled, so not verified first: eBay's warnings are shown.
    EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("warning"));
    // Both warning codes from the fixture reply are shown, in the reply's order.
    EXPECT_EQ(errorCodes(*operation), (QStringList{QStringLiteral("21915465"), QStringLiteral("21919188")}));
}

// The UUID is kept ahead while the pictures upload, so that the call need not write it; one kept
// ahead too late, after eBay's answer released it, must not be kept again, or the next listing of
// the item would go out under a UUID that eBay has listed an item under.
TEST_F(ListingOperationsTest, AUUIDKeptAheadIsTheOneSentAndALateKeepKeepsNone)
{
    m_ebay.setReply(QStringLiteral("AddItem"), addReply("Success"));
    // Not scheduled and verified, so this attempt only tests the UUID record, not how warnings are
    // shown.
    auto operation = addOperation(false, true);
    // Keeping the UUID ahead writes the listing's record before the operation runs. That is why
    // the record already holds the operation's UUID here.
    operation->keepListingUUIDAhead();
    EXPECT_EQ(QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A")), operation->listingUUID());
    run(operation);
    const auto sent = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent.front().documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item());
    EXPECT_EQ(request->item()->uUID(), operation->listingUUID());
    // The successful reply settled the item, so its record no longer keeps a UUID.
    EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A")).isNull());

    // A second keep after the item has settled must not bring the UUID back.
    operation->keepListingUUIDAhead();
    EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A")).isNull());
}

TEST_F(ListingOperationsTest, AddingOutcomesByAcknowledgementAndVerification)
{
    struct Row
    {
        const char* name;
        QByteArray reply;
        bool verificationPassed;
        QString state;
        QStringList codes;
    };
    // With a passed verification, warnings and messages are kept out of the error envelope but
    // still leave the log entry at warning. Without one they are shown, with code 21916 or "1". A
    // Failure always shows its code.
    const std::vector<Row> rows{
        {"success", addReply("Success"), true, QStringLiteral("success"), {}},
        {"warnings after a verification are not shown again",
         addReply("Warning", kWarning),
         true,
         QStringLiteral("warning"),
         {}},
        {"warnings without verification",
         addReply("Warning", kWarning),
         false,
         QStringLiteral("warning"),
         {QStringLiteral("21916")}},
        {"a message after a verification", addReply("Success", kMessage), true, QStringLiteral("warning"), {}},
        {"a message without verification",
         addReply("Success", kMessage),
         false,
         QStringLiteral("warning"),
         {QStringLiteral("1")}},
        {"failure", addReply("Failure", kError), true, QStringLiteral("failure"), {QStringLiteral("87")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_ebay.setReply(QStringLiteral("AddItem"), row.reply);
        auto operation = addOperation(false, row.verificationPassed);
        run(operation);
        EXPECT_EQ(operation->logEntry()->state(), row.state);
        EXPECT_EQ(errorCodes(*operation), row.codes);
        EXPECT_EQ(operation->errorEnvelope() != nullptr, !row.codes.isEmpty());
        // A response is kept even when eBay refused the item, so the Failure reply can still be
        // read afterwards.
        EXPECT_TRUE(operation->addItemResponse());
    }
}

// Only an answer that settles the item lets its UUID go: listed (with or without warnings), or
// listed before under it. Every other answer may come before eBay looked at the UUID of an item
// that an earlier, lost answer listed; so does one that is no answer to the call at all, which
// says what arrived.
TEST_F(ListingOperationsTest, OnlyAnAnswerThatSettlesTheItemLetsItsUUIDGo)
{
    // Builds a Failure reply with a single Error-severity error, whose code and text, used for
    // both its short and long message, come from the arguments.
    const auto refused = [](const char* code, const char* text) {
        const QByteArray errors = QByteArray("<Errors><ShortMessage>") + text + "</ShortMessage><LongMessage>" + text +
                                  "</LongMessage><ErrorCode>" + code +
                                  "</ErrorCode><SeverityCode>Error</SeverityCode></Errors>";
        return addReply("Failure", errors.constData());
    };
    // A SOAP fault sent with HTTP status 500 in its row: the call got an answer, but not an
    // AddItem response.
    const QByteArray fault = R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope xmlns:soapenv=)"
                             R"("http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><soapenv:Fault>)"
                             "<faultcode>soapenv:Server</faultcode><faultstring>Service is busy.</faultstring>"
                             "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";
    // Its reason leads into eBay's detail: the two read as one sentence.
    const QByteArray detailedFault =
        R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope xmlns:soapenv=)"
        R"("http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><soapenv:Fault>)"
        "<faultcode>soapenv:Server</faultcode><faultstring>The eBay server answered:</faultstring><detail>"
        "<FaultDetail><DetailedMessage>Bad gateway.</DetailedMessage></FaultDetail></detail>"
        "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";
    const struct
    {
        const char* name;
        FakeHttpReply reply;
        bool forgotten;
        const char* shown; // in the first error's message; null: no error
        // Only the row whose reply answers a different call, and so cannot be read as eBay's
        // answer to this one, leaves an answer awaited.
        bool unanswered;   // no answer of eBay's could be read: the item may be live
    } rows[] = {
        {"listed", {.body = addReply("Success")}, true, nullptr, false},
        {"listed with warnings", {.body = addReply("Warning", kWarning)}, true, nullptr, false},
        {"931: the token ran out",
         {.body = refused("931", "Auth token is invalid.")},
         false,
         "Auth token is invalid.",
         false},
        {"10007: eBay's system error", {.body = refused("10007", "Internal error.")}, false, "Internal error.", false},
        {"518: the call limit",
         {.body = refused("518", "Call usage limit reached.")},
         false,
         "Call usage limit",
         false},
        {"the item's own fault", {.body = addReply("Failure", kError)}, false, "The category is not valid.", false},
        {"a failure without a reason", {.body = addReply("Failure")}, false, "gave no reason", false},
        {"a SOAP fault", {.status = 500, .body = fault}, false, "eBay answered with a fault: Service is busy.", false},
        {"a SOAP fault whose reason leads into its detail",
         {.status = 500, .body = detailedFault},
         false,
         "eBay answered with a fault: The eBay server answered: Bad gateway.",
         false},
        {"another call's reply",
         {.body = R"(<?xml version="1.0"?><GetUserResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success)"
                  "</Ack></GetUserResponse>"},
         false,
         "“GetUserResponse”",
         true},
    };
    // Each ending after an item listed before (its record notes that item), and as the listing's
    // first attempt (its record notes nothing else).
    for (const bool first : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (first ? ", the first attempt" : ", after an item listed"));
            // Only the first-attempt pass removes the record. In the other pass each row starts
            // from the record that the previous row's follow-up listing left.
            if (first)
                QFile::remove(QDir(QMListingUUIDStore::folderPath()).filePath(QStringLiteral("A")));
            m_ebay.setReplies(QStringLiteral("AddItem"), {row.reply});
            auto operation = addOperation(false, true);
            run(operation);
            const QString kept = QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A"));
            EXPECT_EQ(kept.isNull(), row.forgotten) << kept.toStdString();
            if (!row.forgotten) {
                EXPECT_EQ(kept, operation->listingUUID());
            }
            // An answer eBay gave ends the wait for it, whatever it says; one that could not be read does not.
            EXPECT_EQ(QMListingUUIDStore::answerOutstanding(QStringLiteral("A"), QString()), row.unanswered);
            const QString message = operation->errorEnvelope() && operation->errorEnvelope()->firstError()
                                        ? operation->errorEnvelope()->firstError()->message()
                                        : QString();
            if (row.shown) {
                // The expected text only has to appear within the message. For the foreign reply
                // this is the quoted root element name, which tells what arrived instead.
                EXPECT_TRUE(message.contains(QString::fromUtf8(row.shown))) << message.toStdString();
                EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("failure"));
            } else {
                EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            }
            // The next attempt goes out under the kept UUID; a settled item's next one is a new listing.
            m_ebay.setReply(QStringLiteral("AddItem"), addReply("Success"));
            auto next = addOperation(false, true);
            run(next);
            // The follow-up listing reuses the kept UUID exactly when the row did not let it go.
            EXPECT_EQ(next->listingUUID() == operation->listingUUID(), !row.forgotten);
        }
    }
}

// A record is read as the version that wrote it meant it, and rewritten (here: its document moved)
// it still says the same: a sending noted before answers were noted awaits its answer, as those
// versions took it; an attempt that ended with nothing else noted, as the version before this one
// wrote it, awaits none.
TEST_F(ListingOperationsTest, ARecordSaysWhetherAnAnswerIsAwaitedAsTheVersionThatWroteItMeantIt)
{
    // A record starts with the UUID and a newline. The rows then add fields, each preceded by a
    // NUL byte.
    const QByteArray uuid = QMGenericAuctionItemOperation::createListingUUID().toLatin1() + '\n';
    const auto fields = [](std::initializer_list<const char*> texts) {
        QByteArray bytes;
        for (const char* text : texts)
            bytes += '\0' + QByteArray(text);
        return bytes;
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool outstanding;
    } rows[] = {
        {"the UUID alone", uuid, false},
        {"a sending", uuid + fields({"ab12", "Brass lamp", ""}), true},
        {"a sending and an item listed before", uuid + fields({"ab12", "Brass lamp", "", "110089122799", ""}), true},
        {"an attempt that ended, by the version before", uuid + fields({"ab12", "Brass lamp", "", ""}), false},
        {"an attempt that ended", uuid + fields({"ab12", "Brass lamp", "", "", "", ""}), false},
        {"an attempt awaiting its answer", uuid + fields({"ab12", "Brass lamp", "", "", "", "awaiting"}), true},
        {"an answer lost", uuid + fields({"ab12", "Brass lamp", "", "", "", "lost"}), true},
        {"settled", uuid + fields({"ab12", "Brass lamp", "", "110089122799", "settled", ""}), false},
    };
    ASSERT_TRUE(QDir().mkpath(QMListingUUIDStore::folderPath()));
    // The path lies in the temporary home. The move only has to rewrite the record, so no file
    // needs to exist there.
    const QString moved = m_xdg.path(QStringLiteral("moved.qvlisting"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row overwrites the same record "R", so each row reads only its own bytes.
        ASSERT_TRUE(
            dw::writeFileAtomically(QDir(QMListingUUIDStore::folderPath()).filePath(QStringLiteral("R")), row.bytes));
        EXPECT_EQ(QMListingUUIDStore::answerOutstanding(QStringLiteral("R"), QString()), row.outstanding);
        ASSERT_TRUE(QMListingUUIDStore::moveListingToDocument(QStringLiteral("R"), moved));
        // The rewritten record must give the same answer as the bytes that were written, or moving
        // a document would change whether an answer is awaited.
        EXPECT_EQ(QMListingUUIDStore::answerOutstanding(QStringLiteral("R"), moved), row.outstanding) << "rewritten";
    }
}

// A kept UUID belongs to the file it was kept for: a copy of that file, while it exists, is
// refused it (nothing may go out), the file moved takes it along, and a record of an older
// version, which holds the UUID alone, goes to whichever document keeps it next.
TEST_F(ListingOperationsTest, AKeptUUIDBelongsToItsFileAndFollowsItWhenItMoves)
{
    // Creates an empty file under the temporary home and returns its path. The file is closed when
    // the QFile goes out of scope.
    const auto file = [this](const char* name) {
        QFile made(m_xdg.path(QLatin1String(name)));
        EXPECT_TRUE(made.open(QIODevice::WriteOnly));
        return made.fileName();
    };
    const QString lamp = file("lamp.qvlisting");
    const QString stool = file("stool.qvlisting");
    const QString uuid = QMGenericAuctionItemOperation::createListingUUID();
    const QString other = QMGenericAuctionItemOperation::createListingUUID();
    ASSERT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("X"), uuid, lamp).uuid, uuid);
    // A second keep for the same document returns the UUID already kept and ignores the new one it
    // was offered.
    EXPECT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("X"), other, lamp).uuid, uuid) << "kept";
    EXPECT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("X"), other).uuid, uuid) << "no file named";

    // Another existing document asking for the same listing gets no UUID, and the problem names
    // the document that holds it.
    const auto copy = QMListingUUIDStore::keepUUIDForListing(QStringLiteral("X"), other, stool);
    EXPECT_TRUE(copy.uuid.isNull());
    EXPECT_TRUE(copy.problem.contains(lamp)) << copy.problem.toStdString();
    EXPECT_EQ(QMListingUUIDStore::keptRecordForListing(QStringLiteral("X"))->documentPath, lamp);

    const QString moved = m_xdg.path(QStringLiteral("brass lamp.qvlisting"));
    ASSERT_TRUE(QFile::rename(lamp, moved));
    // After the rename, the old path no longer exists, so the moved file is taken as the holder
    // and the record now points at it.
    EXPECT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("X"), other, moved).uuid, uuid);
    EXPECT_EQ(QMListingUUIDStore::keptRecordForListing(QStringLiteral("X"))->documentPath, moved);
    // The record now names the moved file, which exists, so the other document is refused again.
    EXPECT_TRUE(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("X"), other, stool).uuid.isNull());

    ASSERT_TRUE(QDir().mkpath(QMListingUUIDStore::olderFolderPath()));
    QFile older(QDir(QMListingUUIDStore::olderFolderPath()).filePath(QStringLiteral("Y")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    // An older version's record is just the UUID and a newline, with no document path, so
    // whichever document keeps it next takes it.
    older.write(uuid.toLatin1() + '\n');
    older.close();
    EXPECT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("Y"), other, stool).uuid, uuid);
    EXPECT_EQ(QMListingUUIDStore::keptRecordForListing(QStringLiteral("Y"))->documentPath, stool);
}

// An item eBay listed under a settled record, which the document being sent does not hold (another
// program listed it, or a run that never saved the document), stops the next attempt, naming the
// item: it would be a second live item. A document that took the item in starts a new listing.
TEST_F(ListingOperationsTest, ASettledRecordStopsAnAttemptThatDoesNotHoldItsItem)
{
    // The store is used directly here, with no operation run.
    const QString uuid = QMGenericAuctionItemOperation::createListingUUID();
    const QString next = QMGenericAuctionItemOperation::createListingUUID();
    const struct
    {
        const char* name;
        QStringList held;
        bool sent;
    } rows[] = {
        {"a document holding nothing", {}, false},
        {"a document holding another item", {QStringLiteral("110089122700")}, false},
        {"a document holding the item", {QStringLiteral("110089122799")}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts by keeping a UUID for "Z" and settling it with item 110089122799. The
        // row's record is removed at its end, so the next row starts without one.
        ASSERT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("Z"), uuid).uuid, uuid);
        ASSERT_TRUE(QMListingUUIDStore::settleListing(QStringLiteral("Z"), uuid, QStringLiteral("110089122799")));
        // The settled item counts as listed elsewhere unless the document's held items include
        // exactly that ID. Another item ID does not count.
        EXPECT_EQ(QMListingUUIDStore::itemsListedElsewhere(QStringLiteral("Z"), row.held).isEmpty(), row.sent);
        // Only the document that holds the settled item gets the new UUID. Any other is refused,
        // with the item ID in the problem.
        const auto kept = QMListingUUIDStore::keepUUIDForListing(QStringLiteral("Z"), next, QString(), {}, row.held);
        EXPECT_EQ(kept.uuid, row.sent ? next : QString());
        EXPECT_EQ(kept.problem.contains(QLatin1String("110089122799")), !row.sent) << kept.problem.toStdString();
        ASSERT_TRUE(QFile::remove(QDir(QMListingUUIDStore::folderPath()).filePath(QStringLiteral("Z"))));
    }
}

// The record of a kept UUID keeps what went out under it first, and keeps it when its file moves;
// a record without it (an older version's) stays readable. eBay's 488 for an attempt whose item
// differs from what was sent then names the item and the title sent; for the same item it is the
// listing as it is.
TEST_F(ListingOperationsTest, AListingSettledByA488IsComparedWithWhatWentOutUnderItsUUID)
{
    const QString lamp = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    const QString uuid = QMGenericAuctionItemOperation::createListingUUID();
    QFile older(QDir(QMListingUUIDStore::olderFolderPath()).filePath(QStringLiteral("Y")));
    ASSERT_TRUE(QDir().mkpath(QMListingUUIDStore::olderFolderPath()));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    // An older version's record holding a UUID and a document path, but no record of what was
    // sent.
    older.write(uuid.toLatin1() + '\n' + lamp.toUtf8() + '\n');
    older.close();
    auto record = QMListingUUIDStore::keptRecordForListing(QStringLiteral("Y"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->documentPath, lamp);
    EXPECT_TRUE(record->sent.isEmpty());
    const QMListingUUIDStore::Sent sent{QStringLiteral("Brass lamp"), QStringLiteral("ab12"), lamp};
    // The first sending is recorded with the kept UUID.
    ASSERT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("Y"), QString(), lamp, sent).uuid, uuid);
    // A later sending under the same UUID still returns it; the record check after the move shows
    // the first sending was not replaced.
    ASSERT_EQ(QMListingUUIDStore::keepUUIDForListing(QStringLiteral("Y"), QString(), lamp,
                                                     {QStringLiteral("Later"), QStringLiteral("cd34"), lamp})
                  .uuid,
              uuid);
    // The new path contains a line break, so the record must store a path holding '\n' and still
    // read it back whole.
    const QString moved = m_xdg.path(QStringLiteral("line\nbreak.qvlisting"));
    ASSERT_TRUE(QMListingUUIDStore::moveListingToDocument(QStringLiteral("Y"), moved));
    record = QMListingUUIDStore::keptRecordForListing(QStringLiteral("Y"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->uuid, uuid);
    EXPECT_EQ(record->documentPath, moved);
    EXPECT_EQ(record->sent.title, sent.title) << "the first sending is what eBay holds";
    EXPECT_EQ(record->sent.digest, sent.digest);
    EXPECT_EQ(record->sent.documentPath, lamp);

    const struct
    {
        const char* name;
        const char* titleNow;
        bool named;
    } rows[] = {
        {"the same item", "Brass lamp", false},
        {"retitled after the lost answer", "Brass lamp, polished", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto& item = *m_delegate->listings.value(QStringLiteral("A"));
        item.setTitle(QStringLiteral("Brass lamp"));
        // cutAfterBytes of 0 drops the connection before any of the answer arrives, so the outcome
        // is unknown and the UUID stays kept.
        m_ebay.setReplies(QStringLiteral("AddItem"), {{.cutAfterBytes = 0}});
        auto lost = addOperation(false, true);
        run(lost);
        ASSERT_TRUE(lost->outcomeUnknown());
        item.setTitle(QString::fromUtf8(row.titleNow));
        m_ebay.setReply(QStringLiteral("AddItem"),
                        addReply("Failure", dw::test::duplicateUUIDErrors("110089122700").constData()));
        auto retry = addOperation(false, true);
        run(retry);
        EXPECT_EQ(retry->listingUUID(), lost->listingUUID());
        // That reply settles the listing instead of failing it. listedEarlier is filled only when
        // the item sent now differs from what went out first, here its title.
        EXPECT_FALSE(retry->errorOccurred());
        const auto earlier = retry->listedEarlier();
        ASSERT_EQ(earlier.has_value(), row.named);
        if (earlier) {
            EXPECT_EQ(earlier->itemID, QStringLiteral("110089122700"));
            EXPECT_EQ(earlier->titleSent, QStringLiteral("Brass lamp"));
            EXPECT_TRUE(earlier->contentDiffers);
            EXPECT_FALSE(earlier->sentFromAnotherFile);
        }
        EXPECT_TRUE(QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A")).isNull()) << "settled";
        // As the document does once the envelope ends: the next row is the seller's next listing.
        item.addStartedAuctionItemID(QStringLiteral("110089122700"));
    }
}

TEST_F(ListingOperationsTest, ACancelWhileEBayListsTheItemStopsTheCallAndKeepsTheUUID)
{
    // The time scale stretches the connector's time bounds beyond the guard's wait, so no time-out
    // can end the call before the cancel does.
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard); // only the cancel ends the call
    m_ebay.setReplies(QStringLiteral("AddItem"), {{.stall = true}});
    auto operation = addOperation(false, true);
    const int expectedEnds = m_endedCount + 1;
    queue(operation);
    // The worker hands its log entry to the main thread, so the wait serves the main loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requestCount() >= 1; }, dw::test::kEventGuardMilliseconds));
    // The cancel is issued only once the fake server has the request, so it lands while eBay might
    // already be listing the item.
    operation->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_endedCount >= expectedEnds; }, dw::test::kEventGuardMilliseconds))
        << "the call was waited out";
    // The fake server must see the held request given up, which shows the cancel closed the
    // connection rather than leaving the call running.
    EXPECT_TRUE(m_ebay.server().waitForHeldRequestsGivenUp(1)) << "the call was left running";

    EXPECT_FALSE(operation->addItemResponse());
    // A cancelled add does not know whether the item was listed, so it reports that the item may
    // already be listed and keeps the UUID for the next attempt.
    EXPECT_TRUE(operation->outcomeUnknown());
    ASSERT_TRUE(operation->errorEnvelope());
    EXPECT_TRUE(
        operation->errorEnvelope()->errors().first()->message().contains(QLatin1String("may already be listed")));
    EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("cancel"));
    EXPECT_EQ(QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A")), operation->listingUUID())
        << "the next attempt goes out under the same UUID";
}

TEST_F(ListingOperationsTest, ACallThatTricklesOrAnswersTooMuchEndsWithItsReason)
{
    // A byte every 300 ms, for longer than any test runs, never leaves the connection silent for the
    // 2 s time-out: only the minimum rate can end the call.
    m_timeOut = 2;
    // Any reply larger than 4096 bytes must be refused.
    m_maximumReplyBytes = 4096;
    const struct
    {
        const char* name;
        FakeHttpReply reply;
        const char* reason;
    } rows[] = {
        {"trickle",
         {.body = addReply("Success"), .trickle = std::chrono::milliseconds(300), .fillerBytes = qint64(1) << 30},
         "did not arrive in time"},
        {"too large", {.body = addReply("Success") + QByteArray(8192, ' ')}, "larger than 4096 bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both calls must stop with the same reason. The add must also say that the item may
        // already be listed and keep its UUID, because it cannot tell whether eBay listed it.
        for (const char* call : {"VerifyAddItem", "AddItem"}) {
            SCOPED_TRACE(call);
            m_ebay.setReplies(QLatin1String(call), {row.reply});
            const bool adding = QLatin1String(call) == QLatin1String("AddItem");
            const DWNSOperationPtr operation =
                adding ? DWNSOperationPtr(addOperation(false, true)) : DWNSOperationPtr(verifyOperation());
            run(operation);
            const auto ebayOperation = std::dynamic_pointer_cast<QMGenericEbayNSOperation>(operation);
            ASSERT_TRUE(ebayOperation && ebayOperation->errorEnvelope());
            const QString message = ebayOperation->errorEnvelope()->errors().first()->message();
            EXPECT_TRUE(message.contains(QLatin1String(row.reason))) << message.toStdString();
            if (adding) {
                const auto add = std::dynamic_pointer_cast<QMAddItemOperation>(operation);
                EXPECT_TRUE(message.contains(QLatin1String("may already be listed"))) << message.toStdString();
                EXPECT_EQ(QMListingUUIDStore::keptUUIDForListing(QStringLiteral("A")), add->listingUUID());
            }
        }
    }
}

TEST_F(ListingOperationsTest, TheFeeEnvelopeNumbersItsVerificationsAndAddsUpTheirFees)
{
    // Records the window title as each verification starts.
    class TitleRecordingEnvelope : public QMVerifyAddItemOperationEnvelope
    {
    public:
        using QMVerifyAddItemOperationEnvelope::QMVerifyAddItemOperationEnvelope;
        // Calls the base first, so the progress title read afterwards is the one it set for this
        // verification.
        void willStartOperation(const DWNSOperationPtr& operation) override
        {
            QMVerifyAddItemOperationEnvelope::willStartOperation(operation);
            titles << progressTitle();
        }
        QStringList titles;
    };

    m_delegate->listings.insert(QStringLiteral("B"), listing(QStringLiteral("B"), QStringLiteral("Oak chair")));
    m_delegate->listings.insert(QStringLiteral("C"), listing(QStringLiteral("C"), QStringLiteral("Broken")));
    // The responder answers by the title in each request, so listing C ("Broken") alone gets a
    // Failure.
    m_ebay.setResponder(QStringLiteral("VerifyAddItem"), [](const dw::test::TradingApiRequest& request) {
        const auto verify = request.documentAs<EBayVerifyAddItemRequestType>();
        if (verify && verify->item() && verify->item()->title() == QLatin1String("Broken"))
            return FakeHttpReply{.body = verifyReply("Failure", kError)};
        return FakeHttpReply{
            .body = verifyReply("Success", "<Fees><Fee><Name>ListingFee</Name><Fee>1.25</Fee></Fee></Fees>")};
    });
    // With one operation at a time, the verifications start in queue order, and the titles count
    // up from 1 to 3.
    m_queue.setMaxConcurrentOperationCount(1);
    auto envelope = std::make_shared<TitleRecordingEnvelope>(
        QList<DWNSOperationPtr>{verifyOperation(QStringLiteral("A")), verifyOperation(QStringLiteral("B")),
                                verifyOperation(QStringLiteral("C"))});
    // The envelope is asked to show its fee panel.
    envelope->setShowFeePanel(true);
    bool finished = false;
    dw::ScopedObservation observation(dw::NotificationCenter::defaultCenter(),
                                      dw::NotificationCenter::defaultCenter().addObserver(
                                          QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_finished), nullptr,
                                          [&](const dw::Notification&) { finished = true; }));
    m_queue.addOperationEnvelope(envelope);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, dw::test::kEventGuardMilliseconds));

    // The total of three counts every verification, the failing one included.
    EXPECT_EQ(envelope->titles, (QStringList{QStringLiteral("Getting Fees for Template 1 of 3"),
                                             QStringLiteral("Getting Fees for Template 2 of 3"),
                                             QStringLiteral("Getting Fees for Template 3 of 3")}));
    // Worked example: A and B each report a listing fee of 1.25, which makes 2.5. C failed, so it
    // adds nothing to the total.
    EXPECT_FLOAT_EQ(envelope->grandTotalFee(), 2.5f);
    ASSERT_TRUE(envelope->fees());
    // The fee map has no entry for C, whose verification failed. Each listing's fees are keyed by
    // its unique ID.
    EXPECT_EQ(envelope->fees()->keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(envelope->fees()->value(QStringLiteral("B")).toMap().value(QStringLiteral("Listing Fee")),
              QStringLiteral("US Dollar 1.25"));
}

} // namespace

// Another program holds the listing's record and does not let go (a qv-upload stopped with Ctrl+Z,
// one stuck in a slow file system), or the file system gives no locks: the listing ends after a
// moment with a word that names the holder or the cause, and nothing goes out; once the holder
// has ended, the listing goes out.
TEST_F(ListingOperationsTest, AListingHeldByAnotherProgramEndsWithAWordAndGoesOutOnceItHasEnded)
{
    // Each row locks listing A's record in a different way and checks both that the listing stops
    // with the right words and that it goes out once the lock is gone.
    m_ebay.setReply(QStringLiteral("AddItem"), addReply("Success"));
    const QString record = QDir(QMListingUUIDStore::folderPath()).filePath(QStringLiteral("A"));
    ASSERT_TRUE(QDir().mkpath(QMListingUUIDStore::folderPath()));
    using dw::test::LockTrouble;
    const struct Row
    {
        const char* name;
        LockTrouble trouble;
        const char* said; // %1: the holder's pid
    } rows[] = {
        {"stopped holder", LockTrouble::StoppedHolder, "The listing is held by another program (qv-upload, pid %1)"},
        {"holder that never lets go", LockTrouble::HolderNeverLettingGo,
         "The listing is held by another program (qv-upload, pid %1)"},
        {"no locks on the file system", LockTrouble::NoLocks, "cannot be locked: the file system gives no locks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The trouble is held in an optional, so reset() can end it partway through the row,
        // before the second attempt.
        std::optional<dw::test::TroubledLock> trouble(std::in_place, dw::InterProcessLock::lockFilePath(record),
                                                      row.trouble);
        ASSERT_TRUE(trouble->isInPlace());
        const size_t sentBefore = m_ebay.requests(QStringLiteral("AddItem")).size();
        const auto held = addOperation(false, true);
        // The second callable frees the trouble. A false result, reported as the listing waiting
        // for ever, fails the row.
        ASSERT_TRUE(dw::test::returnsByItself([&] { run(held); }, [&] { trouble->release(); }))
            << "the listing waited for ever";
        // The no-locks row names a cause, not a holder, so it gets no pid filled in.
        const QString said = row.trouble == LockTrouble::NoLocks
                                 ? QString::fromLatin1(row.said)
                                 : QString::fromLatin1(row.said).arg(trouble->holderPid());
        EXPECT_TRUE(firstMessage(*held).contains(said)) << firstMessage(*held).toStdString();
        // While the record is held, no AddItem request may reach the fake server.
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), sentBefore);

        trouble.reset();
        const auto freed = addOperation(false, true);
        run(freed);
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), sentBefore + 1)
            << firstMessage(*freed).toStdString();
        // Replaces listing A with a fresh one, dropping the item ID that run() took into it.
        // documentHoldsOutcome then ends the record, so the next row starts without one.
        m_delegate->listings.insert(QStringLiteral("A"), listing(QStringLiteral("A"), QStringLiteral("Brass lamp")));
        QMListingUUIDStore::documentHoldsOutcome(QStringLiteral("A"), QStringLiteral("/lamp.qvlisting"),
                                                 {QStringLiteral("110089122715")});
    }
}

// A listing's record is written before its call outside the queue's send slots: while another
// program holds one listing's record, the next listing's call goes out through the only slot, and
// the first goes out once the other program has ended.
TEST_F(ListingOperationsTest, AListingWaitingForItsRecordLeavesTheSendSlotToTheNextCall)
{
    m_ebay.setReply(QStringLiteral("AddItem"), addReply("Success"));
    // A single send slot. The test passes only if the listing waiting for its record leaves that
    // slot free.
    m_queue.setMaxConcurrentOperationCount(1);
    m_delegate->listings.insert(QStringLiteral("B"), listing(QStringLiteral("B"), QStringLiteral("Oak lamp")));
    ASSERT_TRUE(QDir().mkpath(QMListingUUIDStore::folderPath()));
    // The helper locks listing A's record lock file before either operation is queued.
    dw::test::LockHolder holder(
        dw::InterProcessLock::lockFilePath(QDir(QMListingUUIDStore::folderPath()).filePath(QStringLiteral("A"))));
    ASSERT_TRUE(holder.holds());
    const auto held = addOperation(false, true);
    const auto next = addOperation(false, true, QStringLiteral("B"));
    queue(held);
    queue(next);
    // The second listing must finish while the first is still waiting for its record. Otherwise
    // the slot was taken by a wait for a lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->isFinished(); }, dw::test::kEventGuardMilliseconds))
        << "the next call waited for the first listing's record";
    EXPECT_FALSE(held->isFinished());
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
    EXPECT_EQ(next->addItemResponse() ? next->addItemResponse()->ack() : QString(), QStringLiteral("Success"));

    // Once the holder is gone, the first listing goes out. The count of two shows it did not give
    // up while it waited.
    holder.kill();
    m_queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 2u) << firstMessage(*held).toStdString();
    EXPECT_EQ(held->addItemResponse() ? held->addItemResponse()->ack() : QString(), QStringLiteral("Success"));
}

// Any identity the record's name fits is listed, up to the file system's longest name, and a record
// leaves nothing behind once it has ended: neither its file nor its lock file, nor the lock files
// an older version left of every listing it ever sent (nor their folder); a record still open
// keeps both.
TEST_F(ListingOperationsTest, EveryIdentityIsListedAndNothingOfItStaysOnceItsRecordHasEnded)
{
    m_ebay.setReply(QStringLiteral("AddItem"), addReply("Success"));
    const QDir folder(QMListingUUIDStore::folderPath());
    const QDir older(QMListingUUIDStore::olderFolderPath());
    ASSERT_TRUE(QDir().mkpath(older.path()));
    // Lock files an older version left behind. The first keep below must remove them and their
    // folder.
    for (const char* left : {".old-1.lock", ".old-2.lock"})
        ASSERT_TRUE(dw::writeFileAtomically(older.filePath(QLatin1String(left)), QByteArray()));
    // A record left open on purpose. After every row, the folder must hold exactly its file and
    // its lock file.
    const auto open = QMListingUUIDStore::keepUUIDForListing(QStringLiteral("open"),
                                                             QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    ASSERT_FALSE(open.uuid.isNull()) << open.problem.toStdString();
    const QStringList openFiles = folder.entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(openFiles, (QStringList{QStringLiteral(".open.lock"), QStringLiteral("open")}));
    EXPECT_FALSE(older.exists());

    const struct Row
    {
        const char* name;
        QString identity;
    } rows[] = {
        {"a plain name", QStringLiteral("4E1F1C0A-lamp")},
        {"the longest name, in letters of two bytes", QString(NAME_MAX / 2, QChar(0xE9)) + u'a'},
        {"the longest name, in plain letters", QString(NAME_MAX, u'x')},
        {"longer than any name", QString(NAME_MAX + 1, u'x')},
        {"no plain name", QStringLiteral("../lamp")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_delegate->listings.value(QStringLiteral("A"))->setListingIdentity(row.identity);
        const size_t sentBefore = m_ebay.requests(QStringLiteral("AddItem")).size();
        const auto add = addOperation(false, true);
        run(add);
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), sentBefore + 1)
            << firstMessage(*add).toStdString();
        const auto record = QMListingUUIDStore::keptRecordForListing(row.identity);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->listedItemIDs, QStringList{QStringLiteral("110089122715")});
        // Once the document holds the listed item, the record is gone, and the folder holds only
        // the open record's two files again.
        QMListingUUIDStore::documentHoldsOutcome(row.identity, QStringLiteral("/lamp.qvlisting"),
                                                 {QStringLiteral("110089122715")});
        EXPECT_FALSE(QMListingUUIDStore::keptRecordForListing(row.identity));
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), openFiles);
        // A fresh listing A, which holds no started item, so the next row's identity starts a new
        // listing.
        m_delegate->listings.insert(QStringLiteral("A"), listing(QStringLiteral("A"), QStringLiteral("Brass lamp")));
    }
}

// The records an older version left in its folder, beside a lock file of every listing it sent,
// move into the records' folder with the first listing kept, and the older folder goes, whatever
// state the move was left in: by a program killed after a record moved and before its lock file
// went, by a power cut that left a record under both names, or with another program at work on a
// record (it stays where it is until that program has ended, and is read there meanwhile). No
// record is lost or read twice: an attempt that never had its answer is told before and after,
// and a retry sends its UUID.
TEST_F(ListingOperationsTest, RecordsAnOlderVersionLeftMoveInWhateverStateTheMoveWasLeftIn)
{
    const QByteArray lampUUID = QMGenericAuctionItemOperation::createListingUUID().toLatin1();
    // Builds a record in the current format: the UUID and a newline, then each field preceded by a
    // NUL byte.
    const auto record = [](const QByteArray& uuid, std::initializer_list<const char*> fields) {
        QByteArray bytes = uuid + '\n';
        for (const char* field : fields)
            bytes += '\0' + QByteArray(field);
        return bytes;
    };
    // Lamp's record still awaits its answer, while stool's has settled with item 110089122799.
    const QByteArray lamp = record(lampUUID, {"ab12", "Brass lamp", "", "", "", "awaiting"});
    const QByteArray stool = record(QMGenericAuctionItemOperation::createListingUUID().toLatin1(),
                                    {"cd34", "Stool", "", "110089122799", "settled", ""});
    const struct Row
    {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> older; // the older version's folder
        std::vector<std::pair<const char*, QByteArray>> newer; // the records' folder
        bool lampHeldElsewhere;
    } rows[] = {
        {"the older folder only",
         {{"lamp", lamp},
          {"stool", stool},
          {".lamp.lock", {}},
          {".gone-1.lock", {}},
          {".gone-2.lock", {}},
          {".lamp.Ab3dE9.saving", "half a record"}},
         {},
         false},
        {"records in both folders", {{"lamp", lamp}, {".gone-1.lock", {}}}, {{"stool", stool}}, false},
        {"killed after a record moved, before its lock file went",
         {{".stool.lock", {}}, {"lamp", lamp}},
         {{"stool", stool}},
         false},
        {"a power cut left a record under both names",
         {{"lamp", lamp}, {"stool", stool}},
         {{"lamp", lamp}, {"stool", stool}},
         false},
        {"another program at work on a record", {{"lamp", lamp}, {"stool", stool}}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own temporary home, and both folder paths are taken after it is made,
        // so every row starts from empty folders.
        const dw::test::TemporaryXdg home;
        const QDir older(QMListingUUIDStore::olderFolderPath());
        const QDir newer(QMListingUUIDStore::folderPath());
        for (const auto& [folder, files] : {std::pair{older, row.older}, std::pair{newer, row.newer}}) {
            ASSERT_TRUE(QDir().mkpath(folder.path()));
            for (const auto& [name, bytes] : files) {
                QFile file(folder.filePath(QLatin1String(name)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // Each file is written and then closed when its QFile goes out of scope, before
                // the store reads anything.
                file.write(bytes);
            }
        }
        std::optional<dw::test::LockHolder> holder;
        if (row.lampHeldElsewhere) {
            holder.emplace(dw::InterProcessLock::lockFilePath(older.filePath(QStringLiteral("lamp"))));
            ASSERT_TRUE(holder->holds());
        }
        // The checks the rows must pass before the move, after it and after a retry: lamp still
        // awaits its answer, and stool's record still lists its item.
        const auto told = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(QMListingUUIDStore::answerOutstanding(QStringLiteral("lamp"), QString()));
            const auto settled = QMListingUUIDStore::keptRecordForListing(QStringLiteral("stool"));
            ASSERT_TRUE(settled);
            EXPECT_EQ(settled->listedItemIDs, QStringList{QStringLiteral("110089122799")});
        };
        told("before the move");

        // Keeping a UUID for an unrelated listing is what starts the move of the older folder.
        const auto chair = QMListingUUIDStore::keepUUIDForListing(QStringLiteral("chair"),
                                                                  QMGenericAuctionItemOperation::createListingUUID());
        ASSERT_FALSE(chair.uuid.isNull()) << chair.problem.toStdString();
        told("after the move");
        // The older folder survives only while another program holds lamp, and in that case lamp's
        // record stays in it.
        EXPECT_EQ(older.exists(), row.lampHeldElsewhere);
        EXPECT_EQ(older.exists(QStringLiteral("lamp")), row.lampHeldElsewhere);
        const QMListingUUIDStore::Sent sent{QStringLiteral("Brass lamp"), QStringLiteral("ab12"), QString()};
        if (holder) {
            // While its older record is held, lamp gets no UUID, and the problem names the
            // holder's pid.
            const auto held = QMListingUUIDStore::keepUUIDForListing(
                QStringLiteral("lamp"), QMGenericAuctionItemOperation::createListingUUID(), QString(), sent);
            EXPECT_TRUE(held.uuid.isNull());
            EXPECT_TRUE(held.problem.contains(QStringLiteral("(qv-upload, pid %1)").arg(holder->pid())))
                << held.problem.toStdString();
            holder->kill();
        }
        // The retry must get lamp's original UUID, not the new one it offers, so the attempt that
        // never had its answer goes out under the same UUID.
        const auto retry = QMListingUUIDStore::keepUUIDForListing(
            QStringLiteral("lamp"), QMGenericAuctionItemOperation::createListingUUID(), QString(), sent);
        EXPECT_EQ(retry.uuid, QString::fromLatin1(lampUUID)) << retry.problem.toStdString();
        told("after a retry");
        EXPECT_EQ(newer.entryList(QDir::Files),
                  (QStringList{QStringLiteral("chair"), QStringLiteral("lamp"), QStringLiteral("stool")}));
        // No half-saved file or leftover lock file may have come along with the move.
        EXPECT_TRUE(newer.entryList({QStringLiteral("*.saving"), QStringLiteral(".gone*")}, QDir::Hidden).isEmpty());
        EXPECT_TRUE(older.entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// An item ID is read back as it was written, whatever its letters, so that the document that
// holds it ends its record.
TEST_F(ListingOperationsTest, AnItemIDReadBackIsTheOneWrittenAndEndsItsRecord)
{
    const QString identity = QStringLiteral("lamp");
    const auto kept =
        QMListingUUIDStore::keepUUIDForListing(identity, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    ASSERT_FALSE(kept.uuid.isNull()) << kept.problem.toStdString();
    // An item ID with non-ASCII letters and the euro sign, to check that the record reads back
    // every character as written.
    const QString itemID = QStringLiteral("110089122715-\u00c4\u00d6-\u20ac");
    ASSERT_TRUE(QMListingUUIDStore::settleListing(identity, kept.uuid, itemID));
    const auto record = QMListingUUIDStore::keptRecordForListing(identity);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->listedItemIDs, QStringList{itemID});
    // The document holds exactly the ID that was written, so the record ends; any change in its
    // letters would leave it open.
    QMListingUUIDStore::documentHoldsOutcome(identity, QStringLiteral("/lamp.qvlisting"), {itemID});
    EXPECT_FALSE(QMListingUUIDStore::keptRecordForListing(identity));
}

// A record that cannot be kept says why, as the system tells it: not as a folder that "cannot be
// made" when something else is the cause.
TEST_F(ListingOperationsTest, ARecordThatCannotBeKeptNamesTheCause)
{
    const QString folder = QMListingUUIDStore::folderPath();
    const struct Row
    {
        const char* name;
        std::function<void()> arrange;
        int lockFailure;
        bool writeFailure;
        const char* said;
    } rows[] = {
        {"a file in the folder's place",
         [&] {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
             QFile inTheWay(folder);
             ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
         },
         0, false, "cannot be made: Not a directory"},
        {"a read-only file system", [&] { QFile::remove(folder); }, EROFS, false, "the file system is read-only"},
        {"a full disk", [] {}, 0, true, "the disk is full"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        std::optional<dw::ScopedLockFailure> lockFailure;
        if (row.lockFailure != 0)
            lockFailure.emplace(row.lockFailure);
        std::optional<dw::ScopedWriteFailure> writeFailure;
        if (row.writeFailure)
            writeFailure.emplace();
        const auto kept = QMListingUUIDStore::keepUUIDForListing(QStringLiteral("lamp"),
                                                                 QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        EXPECT_TRUE(kept.uuid.isNull());
        EXPECT_TRUE(kept.problem.contains(QLatin1String(row.said))) << kept.problem.toStdString();
        // No row may fall back to the generic wording about a folder that cannot be made.
        EXPECT_FALSE(kept.problem.contains(QLatin1String("the folder cannot be made"))) << kept.problem.toStdString();
    }
}
