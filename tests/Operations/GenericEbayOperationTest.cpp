/*
 * Tests QMGenericEbayNSOperation, the base of every eBay call, mostly through GetUserOperation, a
 * small subclass that makes one GetUser call against FakeTradingApi. The tests cover how each
 * outcome reaches the log entry's state and the error envelope: replies that are not eBay's,
 * transport failures, acks, cancels and failed assertions. They also check that each operation
 * builds its own connector, that task names are announced on the main thread, and that the queue's
 * width caps how many calls run at once; a few static helpers are tested alone. The fixture counts
 * every DWNSOperationQueue ended notification, so run can wait until each operation's end has
 * reached the main thread.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayCategoryType.h"
#include "DWEBay2/types/EBayErrorType.h"
#include "DWEBay2/types/EBayGetUserRequestType.h"
#include "DWEBay2/types/EBayGetUserResponseType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMGenericAuctionItemOperation.h"
#include "Operations/QMGenericEbayNSOperation.h"
#include "model/DWEbayPreferencesManager.h"
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FailingRemotes.h"
#include "tests/support/HeldCall.h"
#include "tests/support/UntrustedTlsServer.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Lets googletest print a QString as quoted text in failure messages instead of raw bytes. It
// lives outside the anonymous namespace so that googletest's lookup finds it.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using dw::test::FakeHttpReply;

// One GetUser call, as every eBay operation makes its call.
class GetUserOperation : public QMGenericEbayNSOperation
{
public:
    using QMGenericEbayNSOperation::QMGenericEbayNSOperation;

    // This name is what an error envelope records as its operation: "Get User".
    QString name() const override { return QStringLiteral("Get User"); }

    // Test hooks: afterSend runs once the reply is in but before it is read; afterReply runs after
    // success is recorded.
    std::function<void(GetUserOperation&)> afterSend;
    std::function<void(GetUserOperation&)> afterReply;

protected:
    // The log entry is added before the call, so every way out below, early or not, has an entry
    // to mark.
    void internalMain() override
    {
        auto entry = QMLogEntry::logEntryOfType(QStringLiteral("getUser"));
        addLogEntry(entry);
        setCurrentTaskName(QStringLiteral("Asking eBay"));
        const auto reply =
            connector()->sendRequestWithToken(EBayGetUserRequestType::getUserRequestType(), QStringLiteral("GetUser"));
        // A cancel here lands once the reply has arrived but before it is validated.
        if (afterSend)
            afterSend(*this);
        // Returns when the bytes are not eBay's XML. The tests show that the entry then reads
        // failure and the envelope explains why.
        if (!validateReceivedXMLData(reply, entry))
            return;
        auto response = responseFromData<EBayGetUserResponseType>(*reply, entry);
        if (!response)
            return;
        // Any ack other than Success, Warning included, goes through
        // completeOperationWithFailedResponse. The tests show it sets warning for Warning and
        // failure for Failure.
        if (response->ack() != QLatin1String("Success"))
            return completeOperationWithFailedResponse(response, entry);
        setSuccessStateForLogEntry(entry);
        // Runs after success is recorded, so a failed assertion here must turn the entry back to
        // failure.
        if (afterReply)
            afterReply(*this);
    }
};

// Builds a GetUserResponse with the given Ack and optional raw Errors XML.
QByteArray reply(const char* ack, const char* errors = "")
{
    return QByteArray(
               R"(<?xml version="1.0" encoding="UTF-8"?><GetUserResponse xmlns="urn:ebay:apis:eBLBaseComponents">)") +
           "<Ack>" + ack + "</Ack>" + errors + "</GetUserResponse>";
}

// The LongMessage, not the ShortMessage, becomes the operation's error message: "The auction has
// ended."
const char* kAuctionError = "<Errors><ShortMessage>Auction ended.</ShortMessage><LongMessage>The auction has ended."
                            "</LongMessage><ErrorCode>291</ErrorCode><SeverityCode>Error</SeverityCode></Errors>";
// A Warning severity makes the log state warning without setting an error.
const char* kWarning = "<Errors><ShortMessage>Check the title.</ShortMessage><LongMessage>Check the title."
                       "</LongMessage><ErrorCode>21916</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>";

class GenericEbayOperationTest : public ::testing::Test
{
protected:
    // A null object makes the observer count ended notifications from every operation. The
    // ScopedObservation removes it when the fixture is destroyed.
    GenericEbayOperationTest()
    {
        QMLogManagerForTesting::resetSharedInstance();
        m_ended = dw::ScopedObservation(
            dw::NotificationCenter::defaultCenter(),
            dw::NotificationCenter::defaultCenter().addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                                                [this](const dw::Notification&) { ++m_endedCount; }));
    }
    ~GenericEbayOperationTest() override { QMLogManagerForTesting::resetSharedInstance(); }

    // Each call of the factory counts one connector made, which the connector test checks.
    QMEbayConnectorFactory factory()
    {
        return [this] {
            ++m_connectorsMade;
            auto connector = std::make_unique<DWEbayConnector>(m_ebay.url(), 77, 747);
            connector->setToken(QStringLiteral("secret-token"));
            connector->setRequestTimeOut(10);
            return connector;
        };
    }

    std::shared_ptr<GetUserOperation> makeOperation() { return std::make_shared<GetUserOperation>(factory()); }
    // A call to the Trading API at endpoint instead of the fake's.
    static std::shared_ptr<GetUserOperation> makeOperationAt(const QString& endpoint)
    {
        return std::make_shared<GetUserOperation>([endpoint] {
            auto connector = std::make_unique<DWEbayConnector>(endpoint, 77, 747);
            connector->setToken(QStringLiteral("secret-token"));
            connector->setRequestTimeOut(10);
            return connector;
        });
    }

    // Runs the operations and returns once their ends have reached the main thread.
    void run(const QList<std::shared_ptr<GetUserOperation>>& operations)
    {
        // Computed before the operations are added, so ends already counted from earlier runs are
        // not mistaken for these.
        const int expectedEnds = m_endedCount + int(operations.size());
        for (const auto& operation : operations)
            m_queue.addOperation(operation);
        m_queue.waitUntilAllOperationsAreFinished();
        // m_endedCount grows on the main thread, so qWaitFor must spin the event loop for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_endedCount >= expectedEnds; }, dw::test::kEventGuardMilliseconds));
    }

    QString messageOf(const GetUserOperation& operation)
    {
        const auto envelope = operation.errorEnvelope();
        return envelope && !envelope->errors().isEmpty() ? envelope->errors().first()->message() : QString();
    }

    dw::test::FakeTradingApi m_ebay;
    DWNSOperationQueue m_queue;
    int m_endedCount = 0;
    int m_connectorsMade = 0;
    // Declared last, so the observation is removed first, before m_endedCount, which its handler
    // updates.
    dw::ScopedObservation m_ended;
};

const QString kNetworkError = QStringLiteral("A network error occurred while trying to connect to the eBay server. "
                                             "Please check your internet connection and try again.");

} // namespace

TEST_F(GenericEbayOperationTest, RepliesThatCannotBeEBaysFailBeforeOrWhileParsing)
{
    struct Row
    {
        const char* name;
        FakeHttpReply reply;
        QString message;
    };
    // The two longer bodies are quoted up to their first 39 characters; "not xml!!!" is shorter
    // and quoted whole. An HTTP status is reported before the quote.
    const std::vector<Row> rows{
        {"no reply at all",
         {.cutAfterBytes = 0},
         QStringLiteral("The eBay server closed the connection without answering.")},
        {"an empty reply", {.body = ""}, kNetworkError},
        {"ten bytes of something else",
         {.body = "not xml!!!"},
         QStringLiteral("The answer that began with “not xml!!!” could not be read as eBay’s: it was cut off on "
                        "the way, or another server sent it.")},
        {"a page of the wrong server",
         {.status = 503, .body = "<html><head><title>Service Unavailable</title></head><body></body></html>"},
         QStringLiteral("The eBay server answered with the HTTP status 503 (an error on the server’s side). The "
                        "answer that began with “<html><head><title>Service Unavailable<” could not be read as "
                        "eBay’s: it was cut off on the way, or another server sent it.")},
        {"eBay's declaration cut off after a valid start",
         {.body = R"(<?XML version="1.0"?><GetUserResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Succ)"},
         QStringLiteral(R"(The answer that began with “<?XML version="1.0"?><GetUserResponse x” could not be )"
                        R"(read as eBay’s: it was cut off on the way, or another server sent it.)")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_ebay.setReplies(QStringLiteral("GetUser"), {row.reply});
        auto operation = makeOperation();
        run({operation});
        EXPECT_EQ(messageOf(*operation), row.message);
        ASSERT_TRUE(operation->errorEnvelope());
        // The source reads "eBay" for Trading API calls.
        EXPECT_EQ(operation->errorEnvelope()->source(), QStringLiteral("eBay"));
        EXPECT_EQ(operation->errorEnvelope()->operation(), QStringLiteral("Get User"));
        EXPECT_TRUE(operation->errorOccurred());
        const auto entry = operation->logEntry();
        EXPECT_EQ(entry->state(), QStringLiteral("failure"));
        // The log entry and the operation share one envelope.
        EXPECT_EQ(entry->errorEnvelope(), operation->errorEnvelope());
        EXPECT_TRUE(QMLogManager::sharedInstance()->logEntries().contains(entry));
    }
}

// However a call fails to bring an answer, the seller reads what happened at the eBay server, never
// a bare "check your connection" nor a cancel nobody made; an HTTP status is an answer, not a
// silence.
TEST_F(GenericEbayOperationTest, EveryWayACallFailsIsToldWithItsCause)
{
    // Each row brings its own time scale, its expected wording, and whether nothing at all was
    // received.
    for (const auto& row : dw::test::failingRemotes()) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        const dw::test::FailingRemote remote = row.start();
        auto operation = makeOperationAt(remote.url(QStringLiteral("/ws/api.dll")));
        run({operation});

        const QString message = messageOf(*operation);
        EXPECT_TRUE(row.words.match(message).hasMatch()) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("eBay"))) << message.toStdString();
        // A transport failure must never read as a cancel.
        EXPECT_FALSE(message.contains(QLatin1String("cancel"), Qt::CaseInsensitive)) << message.toStdString();
        ASSERT_TRUE(operation->errorEnvelope());
        EXPECT_EQ(operation->errorEnvelope()->nothingReceived(), row.nothingReceived);
        EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("failure"));
    }
}

// eBay's certificate refused is no network trouble to check: the seller is told that the server's
// identity could not be verified.
TEST_F(GenericEbayOperationTest, ARefusedCertificateSaysTheServersIdentityCouldNotBeVerified)
{
    dw::test::UntrustedTlsServer server;
    auto operation = makeOperationAt(server.url(QStringLiteral("/ws/api.dll")));
    run({operation});
    // The certificate message is checked as a prefix, because the details that follow it depend on
    // the TLS library.
    EXPECT_TRUE(
        messageOf(*operation).startsWith(QStringLiteral("The identity of the eBay server could not be verified")))
        << messageOf(*operation).toStdString();
    EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("failure"));
}

TEST_F(GenericEbayOperationTest, ParsedRepliesSetTheLogStateByAcknowledgement)
{
    // Never lets the call run. WhileWaiting cancels inside the responder. OnceTheReplyIsIn cancels
    // from afterSend.
    enum Cancel { Never, WhileWaiting, OnceTheReplyIsIn };
    struct Row
    {
        const char* name;
        QByteArray body;
        Cancel cancel;
        QString state;
        bool hasError;
    };
    const std::vector<Row> rows{
        {"success", reply("Success"), Never, QStringLiteral("success"), false},
        {"failure", reply("Failure", kAuctionError), Never, QStringLiteral("failure"), true},
        {"warning", reply("Warning", kWarning), Never, QStringLiteral("warning"), false},
        {"failure of a cancelled operation", reply("Failure", kAuctionError), OnceTheReplyIsIn,
         QStringLiteral("cancel"), true},
        // The cancel stops the call: no reply is read, and none is missed as a network error.
        {"cancelled while eBay is still answering", reply("Success"), WhileWaiting, QStringLiteral("cancel"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto operation = makeOperation();
        // eBay answers only when the guard has passed, and every bound of the call's own outlasts
        // the guard: only the cancel ends it in time, however slowly a busy machine notices it.
        std::optional<dw::ScopedHttpTimeScale> never;
        // Only the WhileWaiting row stretches the call's bounds, because only that row must depend
        // on the cancel to end in time.
        if (row.cancel == WhileWaiting)
            never.emplace(dw::test::kBoundsOutlastTheGuard);
        // The responder runs on the fake's thread. In the WhileWaiting row it cancels, then holds
        // its reply for the whole guard period.
        m_ebay.setResponder(QStringLiteral("GetUser"), [&](const dw::test::TradingApiRequest&) {
            if (row.cancel != WhileWaiting)
                return FakeHttpReply{.body = row.body};
            operation->cancel();
            return FakeHttpReply{.body = row.body,
                                 .delay = std::chrono::milliseconds(dw::test::kEventGuardMilliseconds)};
        });
        // A cancel after the reply arrives still lets eBay's error through, but the state reads
        // cancel rather than failure.
        if (row.cancel == OnceTheReplyIsIn)
            operation->afterSend = [](GetUserOperation& sent) { sent.cancel(); };
        run({operation});
        EXPECT_EQ(operation->logEntry()->state(), row.state);
        // hasError holds for both Failure rows, cancelled or not. A cancel while waiting reads no
        // reply, so it has no error.
        EXPECT_EQ(operation->errorEnvelope() && operation->errorEnvelope()->hasError(), row.hasError);
        if (row.hasError) {
            EXPECT_EQ(messageOf(*operation), QStringLiteral("The auction has ended."));
        }
    }
    const auto sent = m_ebay.requests(QStringLiteral("GetUser"));
    ASSERT_FALSE(sent.empty());
    // The site ID header carries the 77 passed as the connector's second constructor argument.
    EXPECT_EQ(sent.front().headerValue("X-EBAY-API-SITEID"), "77");
}

TEST_F(GenericEbayOperationTest, AFailedEntryStaysFailed)
{
    auto operation = makeOperation();
    auto entry = QMLogEntry::logEntryOfType(QStringLiteral("getUser"));
    // A fresh entry takes the cancel state.
    operation->setCancelledStateForLogEntry(entry);
    EXPECT_EQ(entry->state(), QStringLiteral("cancel"));
    entry->setState(QStringLiteral("failure"));
    // Once an entry reads failure, neither success nor cancel overwrites it.
    operation->setSuccessStateForLogEntry(entry);
    operation->setCancelledStateForLogEntry(entry);
    EXPECT_EQ(entry->state(), QStringLiteral("failure"));
}

TEST_F(GenericEbayOperationTest, WorkThatThrowsFailsWithItsReasonAndStillEnds)
{
    m_ebay.setReply(QStringLiteral("GetUser"), reply("Success"));
    auto operation = makeOperation();
    // The failed assertion comes after success was set. The entry must still end as failure, with
    // the assertion's text as its message.
    operation->afterReply = [](GetUserOperation&) { DW_ASSERT(false, "Need itemType"); };
    run({operation});
    EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("failure"))
        << "the entry read success before the assertion";
    EXPECT_EQ(messageOf(*operation), QStringLiteral("Need itemType"));
    EXPECT_EQ(operation->logEntry()->errorEnvelope(), operation->errorEnvelope());
    EXPECT_TRUE(operation->isFinished());

    // An operation that never says what it does is a programming error, reported the same way.
    auto bare = std::make_shared<QMGenericEbayNSOperation>(factory());
    m_queue.addOperation(bare);
    m_queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(bare->errorEnvelope()->errors().first()->message(), QStringLiteral("Must be implemented in subclasses"));
    // Without an overridden name(), the envelope names the operation "GenericEbayOperation".
    EXPECT_EQ(bare->errorEnvelope()->operation(), QStringLiteral("GenericEbayOperation"));
}

TEST_F(GenericEbayOperationTest, EveryOperationGetsANewConnectorOfItsOwn)
{
    auto first = makeOperation();
    auto second = makeOperation();
    // The factory is called once per operation at construction, before anything runs.
    EXPECT_EQ(m_connectorsMade, 2);
    EXPECT_NE(first->connector(), second->connector());
    EXPECT_TRUE(first->indeterminate());
    // A factory that returns no connector makes the constructor throw InternalInconsistency.
    EXPECT_THROW(GetUserOperation([] { return std::unique_ptr<DWEbayConnector>(); }), dw::InternalInconsistency);
}

TEST_F(GenericEbayOperationTest, TaskNameIsAnnouncedOnTheMainThreadOncePerChange)
{
    m_ebay.setReply(QStringLiteral("GetUser"), reply("Success"));
    QStringList seen;
    bool onMain = true;
    dw::ScopedObservation observation(
        dw::NotificationCenter::defaultCenter(),
        dw::NotificationCenter::defaultCenter().addObserver(
            QLatin1String(kQMGenericEbayNSOperationTaskNameChangedNotification), nullptr,
            [&](const dw::Notification& n) {
                // Records whether every delivery came on the main thread.
                onMain = onMain && dw::isMainThread();
                seen << n.object.shared<DWNSOperation>()->userInfo().value(QStringLiteral("listing")).toString();
            }));
    auto operation = makeOperation();
    operation->setUserInfo({{QStringLiteral("listing"), QStringLiteral("camera")}});
    operation->afterReply = [](GetUserOperation& self) {
        // Neither repeating the current name nor clearing it is announced: only the first "Asking
        // eBay" appears in seen.
        self.setCurrentTaskName(QStringLiteral("Asking eBay")); // the same name again
        self.setCurrentTaskName(QString());
    };
    run({operation});
    EXPECT_EQ(seen, QStringList{QStringLiteral("camera")});
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(operation->currentTaskName().isNull());
}

TEST_F(GenericEbayOperationTest, AQueueOfWidthTwoNeverSendsMoreThanTwoCallsAtOnce)
{
    // Each reply waits until a second call is in, so that two calls surely overlap.
    m_ebay.setResponder(QStringLiteral("GetUser"), [this](const dw::test::TradingApiRequest&) {
        (void)m_ebay.waitForRequests(2);
        // The 50 ms delay holds each reply open a little longer, so the width limit is tested
        // under overlap.
        return FakeHttpReply{.body = reply("Success"), .delay = std::chrono::milliseconds(50)};
    });
    m_queue.setMaxConcurrentOperationCount(2);
    QList<std::shared_ptr<GetUserOperation>> operations;
    for (int i = 0; i < 5; ++i)
        operations << makeOperation();
    run(operations);
    EXPECT_EQ(m_ebay.requestCount(), 5u);
    // The peak is exactly 2: calls did overlap, and never more than two at once.
    EXPECT_EQ(m_ebay.peakConcurrentRequests(), 2);
    for (const auto& operation : operations)
        EXPECT_EQ(operation->logEntry()->state(), QStringLiteral("success"));
}

TEST_F(GenericEbayOperationTest, RequestSettingsFollowThePreferences)
{
    auto operation = makeOperation();
    // Both settings stay null until the sandbox and high-warning preferences are set.
    EXPECT_TRUE(operation->errorLanguage().isNull());
    EXPECT_TRUE(operation->ebayWarningLevel().isNull());
    auto& defaults = DWEbayPreferencesManager::sharedInstance().defaults();
    defaults.setBool(true, QStringLiteral("isRunningInSandbox"));
    defaults.setBool(true, QStringLiteral("eBayAPIWarningLevelHigh"));
    EXPECT_EQ(operation->errorLanguage(), QStringLiteral("en_US"));
    EXPECT_EQ(operation->ebayWarningLevel(), QStringLiteral("High"));
    // The keys are removed so later tests see the default preferences.
    defaults.removeObjectForKey(QStringLiteral("isRunningInSandbox"));
    defaults.removeObjectForKey(QStringLiteral("eBayAPIWarningLevelHigh"));
}

TEST(GenericEbayOperation, ASuccessWithAMessageOfEBaysBecomesAWarningThatPointsToIt)
{
    EBayGetUserResponseType plain;
    plain.setAck(QStringLiteral("Success"));
    // A Success with no message is left alone.
    QMGenericEbayNSOperation::promoteEBayMessageToWarning(plain);
    EXPECT_EQ(plain.ack(), QStringLiteral("Success"));

    EBayGetUserResponseType withMessage;
    withMessage.setAck(QStringLiteral("Success"));
    withMessage.setMessage(QStringLiteral("<b>New fees from Monday</b>"));
    // A message turns Success into Warning and adds one Warning error with code "1" pointing to
    // the message, which is kept unchanged.
    QMGenericEbayNSOperation::promoteEBayMessageToWarning(withMessage);
    EXPECT_EQ(withMessage.ack(), QStringLiteral("Warning"));
    ASSERT_EQ(withMessage.errorss()->size(), 1);
    const auto& error = withMessage.errorss()->first();
    EXPECT_EQ(error->errorCode(), QStringLiteral("1"));
    EXPECT_EQ(error->severityCode(), QStringLiteral("Warning"));
    EXPECT_EQ(error->longMessage(), QStringLiteral("eBay has a message for you. Click “More Info” to see it."));
    EXPECT_EQ(withMessage.message(), QStringLiteral("<b>New fees from Monday</b>"));
}

TEST(GenericAuctionItemOperation, TrimmingAnItemKeepsOnlyTheNamedElements)
{
    // Checked at compile time: no listing operation can be built without a connector and a
    // snapshot.
    static_assert(!std::is_default_constructible_v<QMGenericAuctionItemOperation>,
                  "a listing operation is made with its connector and snapshot only");
    auto item = EBayItemType::itemType();
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setQuantity(3);
    item->setPrivateListing(true);
    item->setAutoPay(true);
    item->setPrimaryCategory(EBayCategoryType::categoryType());
    item->addPaymentMethods(QStringLiteral("PayPal"));
    item->addShipToLocations(QStringLiteral("Worldwide"));

    // Only Title, AutoPay and PaymentMethods survive. An int element is zeroed, a bool is set
    // false, and every other element is unset.
    QMGenericAuctionItemOperation::trimElementsFromItem(
        *item, {QStringLiteral("Title"), QStringLiteral("AutoPay"), QStringLiteral("PaymentMethods")});
    EXPECT_EQ(item->title(), QStringLiteral("Brass lamp"));
    EXPECT_TRUE(item->autoPay());
    ASSERT_TRUE(item->paymentMethodss());
    EXPECT_EQ(*item->paymentMethodss(), QStringList{QStringLiteral("PayPal")});
    EXPECT_EQ(item->quantity(), 0) << "an int element becomes 0";
    EXPECT_FALSE(item->privateListing()) << "a boolean element becomes NO";
    EXPECT_FALSE(item->primaryCategory()) << "any other element is unset";
    EXPECT_FALSE(item->shipToLocationss()) << "a repeated element not named is unset";

    const QString first = QMGenericAuctionItemOperation::createListingUUID();
    // Each UUID is 32 upper-case hex digits without hyphens, and two calls give different values.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(first).hasMatch());
    EXPECT_NE(first, QMGenericAuctionItemOperation::createListingUUID());
}
