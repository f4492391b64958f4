// The Trading API connector against the fake Trading API: what goes out, what comes back, what
// reaches the console, and the debug replay.
#include "DWEBay2/DWEbayConnector.h"

#include "DWEBay2/DWEbayConnectorForTesting.h"
#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayFetchTokenRequestType.h"
#include "DWEBay2/types/EBayFetchTokenResponseType.h"
#include "DWEBay2/types/EBayGetMyeBaySellingRequestType.h"
#include "DWEBay2/types/EBayGetSellerListRequestType.h"
#include "DWEBay2/types/EBayGetSessionIDRequestType.h"
#include "DWEBay2/types/EBayGetSessionIDResponseType.h"
#include "DWEBay2/types/EBayGetUserRequestType.h"
#include "DWEBay2/types/EBayGetUserResponseType.h"
#include "DWEBay2/types/EBayItemListCustomizationType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayPaginationType.h"
#include "DWEBay2/types/EBayUserType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWEBay2/types/EBayXMLRequesterCredentialsType.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using dw::test::FakeHttpReply;
using dw::test::FakeTradingApi;
using dw::test::TradingApiRequest;

namespace {

// The token the connectors send. NoTokenReachesTheConsole checks that it never appears in logged
// text.
const QString kToken = QStringLiteral("AgAAAA**user-token**K8=");

std::unique_ptr<DWEbayConnector> connectorFor(const FakeTradingApi& ebay)
{
    // Site 77 and compatibility level 747 come back as the SITEID and COMPATIBILITY-LEVEL headers.
    // The three IDs fill the name headers and the session certificate.
    auto connector = std::make_unique<DWEbayConnector>(ebay.url(), 77, 747);
    connector->setEbayDeveloperID(QStringLiteral("dev-id"));
    connector->setEbayApplicationID(QStringLiteral("app-id"));
    connector->setEbayCertificateID(QStringLiteral("cert-id"));
    connector->setToken(kToken);
    // The time-out is in seconds; the late-answer test finds "60 seconds" in the stop reason after
    // setting 60.
    connector->setRequestTimeOut(10);
    return connector;
}

std::shared_ptr<EBayAddItemRequestType> addItemRequest()
{
    auto request = EBayAddItemRequestType::addItemRequestType();
    auto item = EBayItemType::itemType();
    item->setTitle(QStringLiteral("Vintage camera"));
    request->setItem(item);
    return request;
}

// Replay settings pointing at a folder of saved replies. The on flag is atomic because connectors
// on several threads read it.
class Replay : public DWEbayReplaySettings
{
public:
    explicit Replay(QString folder) : m_folder(std::move(folder)) {}
    bool useSavedXMLResponses() const override { return m_on; }
    QString folderPath() const override { return m_folder; }
    void setOn(bool on) { m_on = on; }

private:
    QString m_folder;
    std::atomic<bool> m_on{true};
};

// Creates missing parent folders first. A failed open ends only this helper, because gtest's fatal
// assertions return from the function they are in.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

} // namespace

TEST(DWEbayConnector, SendsTheTradingApiHeadersInOrderWithTheTokenInTheRequest)
{
    FakeTradingApi ebay;
    ebay.setFixtureReply(QStringLiteral("AddItem"), QStringLiteral("DWEBay2/AddItemWithFeesAndWarnings.xml"));
    auto connector = connectorFor(ebay);
    auto request = addItemRequest();
    // Credentials already on the request, which the connector's token must replace.
    auto stale = EBayXMLRequesterCredentialsType::xMLRequesterCredentialsType();
    stale->setUsername(QStringLiteral("someone-else"));
    request->setRequesterCredentials(stale);

    const auto reply = connector->sendRequestWithToken(request, QStringLiteral("AddItem"));

    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, dw::test::fixture(QStringLiteral("DWEBay2/AddItemWithFeesAndWarnings.xml")));
    const auto sent = ebay.requests();
    ASSERT_EQ(sent.size(), 1u);
    const TradingApiRequest& arrived = sent[0];
    EXPECT_EQ(arrived.http.method, "POST");
    EXPECT_EQ(arrived.http.path, "/ws/api.dll");
    // Headers are compared as an ordered list, so both order and values count. The certificate is
    // the three IDs joined by ";". Content-Length must equal the body that actually arrived.
    const dw::HttpHeaderFields expected{
        {"X-EBAY-API-COMPATIBILITY-LEVEL", "747"},
        {"X-EBAY-API-SESSION-CERTIFICATE", "dev-id;app-id;cert-id"},
        {"X-EBAY-API-DEV-NAME", "dev-id"},
        {"X-EBAY-API-APP-NAME", "app-id"},
        {"X-EBAY-API-CERT-NAME", "cert-id"},
        {"X-EBAY-API-SITEID", "77"},
        {"Content-Type", "text/xml; charset=\"utf-8\""},
        {"X-EBAY-API-CALL-NAME", "AddItem"},
        {"Content-Length", QByteArray::number(arrived.http.body.size())},
    };
    dw::HttpHeaderFields ours;
    for (const dw::HttpHeaderField& field : arrived.http.headerFields) {
        // Host and Accept are left out of the comparison; every other header must be one of the
        // expected ones.
        if (field.name != "Host" && field.name != "Accept")
            ours.push_back(field);
    }
    EXPECT_EQ(ours, expected);
    // No Expect header is sent, so the body goes out with the headers and does not wait for a
    // go-ahead from the server.
    EXPECT_TRUE(arrived.headerValue("Expect").isNull());

    // The connector's token replaced the credentials the request held, and nothing else of them.
    auto document = arrived.documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(document) << arrived.parseError.toStdString();
    ASSERT_TRUE(document->requesterCredentials());
    EXPECT_EQ(document->requesterCredentials()->eBayAuthToken(), kToken);
    // The old username and password are dropped along with the old credentials; only the token is
    // sent.
    EXPECT_TRUE(document->requesterCredentials()->username().isNull());
    EXPECT_TRUE(document->requesterCredentials()->password().isNull());
    EXPECT_EQ(document->item()->title(), QStringLiteral("Vintage camera"));
    // The reply's headers are kept on the connector after the call.
    EXPECT_EQ(dw::headerValue(connector->responseHeaderFields(), "Content-Type"), "text/xml;charset=utf-8");
}

TEST(DWEbayConnector, NamesTheCallOnlyForANonEmptyVerb)
{
    FakeTradingApi ebay;
    ebay.setReply(QString(), "<nameless/>");
    ebay.setReply(QStringLiteral("GeteBayOfficialTime"), "<named/>");
    auto connector = connectorFor(ebay);

    // An empty verb sends no call-name header. The fake replies by call name, and answers the
    // unnamed request with "<nameless/>".
    EXPECT_EQ(connector->sendRequestString(QStringLiteral("<GeteBayOfficialTimeRequest/>"), QStringLiteral("")),
              "<nameless/>");
    EXPECT_EQ(connector->sendRequestString(QStringLiteral("<GeteBayOfficialTimeRequest/>"),
                                           QStringLiteral("GeteBayOfficialTime")),
              "<named/>");
    const auto sent = ebay.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].headerValue("X-EBAY-API-CALL-NAME").isNull());
    EXPECT_EQ(sent[1].headerValue("X-EBAY-API-CALL-NAME"), "GeteBayOfficialTime");

    // The form for callers that name the call themselves sets everything else, and no call name.
    dw::HttpRequest own;
    own.headerFields = {{"Content-Type", "multipart/form-data; boundary=x"}};
    // Fills in the method and the eBay headers on the caller's request, but adds no call name. The
    // caller's own Content-Type stays the only one.
    connector->setHeaderFieldsForRequest(own);
    EXPECT_EQ(own.method, "POST");
    EXPECT_TRUE(dw::headerValue(own.headerFields, "X-EBAY-API-CALL-NAME").isNull());
    EXPECT_EQ(dw::headerValue(own.headerFields, "X-EBAY-API-SITEID"), "77");
    EXPECT_EQ(std::count_if(own.headerFields.begin(), own.headerFields.end(),
                            [](const dw::HttpHeaderField& field) { return field.name == "Content-Type"; }),
              1);
}

TEST(DWEbayConnector, SendsTheCallersCredentialsAndReadsTheSignInReplies)
{
    FakeTradingApi ebay;
    ebay.useFixtureReplies();
    auto connector = connectorFor(ebay);
    // With no token, sendRequest sends the credentials the caller put on each request.
    connector->setToken(QString());

    // FetchToken before the user has a token: the caller's credentials carry only the user name.
    auto fetch = EBayFetchTokenRequestType::fetchTokenRequestType();
    auto byName = EBayXMLRequesterCredentialsType::xMLRequesterCredentialsType();
    byName->setUsername(QStringLiteral("anna_kamera"));
    fetch->setRequesterCredentials(byName);
    fetch->setSecretID(QStringLiteral("secret-of-anna"));
    // FetchToken identifies the user by name. The token it returns is then used for GetUser.
    const auto tokenReply = connector->sendRequest(fetch, QStringLiteral("FetchToken"));
    ASSERT_TRUE(tokenReply);
    auto token = EBayFetchTokenResponseType::requestWithXMLData(*tokenReply);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->ack(), QStringLiteral("Success"));
    EXPECT_TRUE(token->eBayAuthToken().startsWith(QStringLiteral("AgAAAA**")));

    auto getUser = EBayGetUserRequestType::getUserRequestType();
    auto byToken = EBayXMLRequesterCredentialsType::xMLRequesterCredentialsType();
    byToken->setEBayAuthToken(token->eBayAuthToken());
    getUser->setRequesterCredentials(byToken);
    getUser->setIncludeFeatureEligibility(true);
    getUser->addDetailLevel(QStringLiteral("ReturnAll"));
    const auto userReply = connector->sendRequest(getUser, QStringLiteral("GetUser"));
    ASSERT_TRUE(userReply);
    auto user = EBayGetUserResponseType::requestWithXMLData(*userReply);
    ASSERT_TRUE(user && user->user());
    EXPECT_EQ(user->user()->userID(), QStringLiteral("anna_kamera"));

    const auto fetched = ebay.requests(QStringLiteral("FetchToken"));
    ASSERT_EQ(fetched.size(), 1u);
    auto sentFetch = fetched[0].documentAs<EBayFetchTokenRequestType>();
    ASSERT_TRUE(sentFetch) << fetched[0].parseError.toStdString();
    EXPECT_EQ(sentFetch->requesterCredentials()->username(), QStringLiteral("anna_kamera"));
    // The FetchToken request carried only the user name, with no token.
    EXPECT_TRUE(sentFetch->requesterCredentials()->eBayAuthToken().isNull());
    EXPECT_EQ(sentFetch->secretID(), QStringLiteral("secret-of-anna"));
    auto sentUser = ebay.requests(QStringLiteral("GetUser")).at(0).documentAs<EBayGetUserRequestType>();
    ASSERT_TRUE(sentUser);
    EXPECT_EQ(sentUser->requesterCredentials()->eBayAuthToken(), token->eBayAuthToken());
    EXPECT_EQ(*sentUser->detailLevels(), QList<QString>{QStringLiteral("ReturnAll")});
}

TEST(DWEbayConnector, ReturnsAnErrorStatusWithItsBodyAsTheReply)
{
    FakeTradingApi ebay;
    const QByteArray failure = "<?xml version=\"1.0\"?><AddItemResponse><Ack>Failure</Ack></AddItemResponse>";
    ebay.setReplies(QStringLiteral("AddItem"),
                    {FakeHttpReply{.status = 500, .headerFields = {{"X-Trace", "500-trace"}}, .body = failure}});
    auto connector = connectorFor(ebay);

    const auto reply = connector->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem"));

    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, failure);
    EXPECT_EQ(dw::headerValue(connector->responseHeaderFields(), "X-Trace"), "500-trace");
}

TEST(DWEbayConnector, GivesNothingAndOneConsoleLineWhenNoReplyArrives)
{
    struct Row
    {
        const char* name;
        std::function<QString(FakeTradingApi&)> endpoint; // what the connector is pointed at
        bool wentOut;                                     // eBay may have acted on the request
        const char* reason; // a part of what the seller is told about the stop; null: nothing
    };
    // A refused connection never sent the request. A stall and a connection cut after the request
    // did send it, so eBay may have acted. Each row gives part of the reason the seller is told.
    const Row rows[] = {
        {"refused port",
         [](FakeTradingApi& ebay) {
             QString url = ebay.url();
             ebay.stop();
             return url;
         },
         false, "The eBay server refused the connection."},
        {"stalled server",
         [](FakeTradingApi& ebay) {
             ebay.setReplies(QStringLiteral("AddItem"), {FakeHttpReply{.stall = true}});
             return ebay.url();
         },
         true, "the eBay server"},
        {"connection cut before the reply",
         [](FakeTradingApi& ebay) {
             ebay.setReplies(QStringLiteral("AddItem"), {FakeHttpReply{.cutAfterBytes = 0}});
             return ebay.url();
         },
         true, "The eBay server closed the connection without answering."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTradingApi ebay;
        ebay.setFixtureReply(QStringLiteral("AddItem"), QStringLiteral("DWEBay2/AddItemWithFeesAndWarnings.xml"));
        auto connector = connectorFor(ebay);
        // A successful call first records reply headers, so the check can show that a failed call
        // leaves them untouched.
        ASSERT_TRUE(connector->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem")));
        const dw::HttpHeaderFields before = connector->responseHeaderFields();
        connector->setAPIURL(row.endpoint(ebay));
        // One second bounds the stalled row.
        connector->setRequestTimeOut(1);

        dw::ScopedConsoleCapture console;
        const auto reply = connector->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem"));

        EXPECT_FALSE(reply);
        // Each failed call writes exactly one console line, and its data length is 0.
        ASSERT_EQ(console.lines().size(), 1) << console.lines().join(u'\n').toStdString();
        EXPECT_TRUE(console.lines()[0].startsWith(
            QStringLiteral("-[DWEbayConnector sendRequestString:verb:] 'AddItem' returned error: ")));
        EXPECT_TRUE(console.lines()[0].endsWith(QStringLiteral("(data length: 0)")));
        EXPECT_EQ(connector->responseHeaderFields(), before);
        EXPECT_EQ(connector->lastRequestWentOut(), row.wentOut);
        if (row.reason)
            EXPECT_TRUE(connector->lastStopReason().contains(QLatin1String(row.reason)))
                << connector->lastStopReason().toStdString();
        else
            EXPECT_TRUE(connector->lastStopReason().isEmpty()) << connector->lastStopReason().toStdString();
    }
}

// eBay may take the call's whole time-out to begin its answer (AddItem does its checks first): a
// short answer that begins within it is the reply, one that begins after it gives nothing.
TEST(DWEbayConnector, AReplyThatBeginsWithinTheTimeOutIsRead)
{
    const QByteArray reply("<?xml version=\"1.0\"?><AddItemResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                           "<Ack>Success</Ack><ItemID>110</ItemID></AddItemResponse>");
    // Each row delays the start of the answer by a set amount and says whether it still falls
    // within the 60-second time-out.
    for (const dw::test::LateAnswer& row : dw::test::lateAnswers(60)) {
        SCOPED_TRACE(row.name);
        // Scales seconds down to the row's milliseconds, so 60 seconds of waiting passes quickly.
        const dw::ScopedHttpTimeScale scale(row.millisecondsPerSecond);
        FakeTradingApi ebay;
        ebay.setReplies(QStringLiteral("AddItem"), {FakeHttpReply{.body = reply, .delay = row.delay}});
        auto connector = connectorFor(ebay);
        connector->setRequestTimeOut(60);
        dw::ScopedConsoleCapture console;

        const auto answer = connector->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem"));

        EXPECT_EQ(answer.has_value(), row.read);
        if (row.read) {
            EXPECT_EQ(*answer, reply);
        } else {
            // The answer never begins: the reason names the remote and the bound that ended the wait.
            for (const char* words : {"the eBay server", "60 seconds"})
                EXPECT_TRUE(connector->lastStopReason().contains(QLatin1String(words)))
                    << connector->lastStopReason().toStdString();
        }
    }
}

TEST(DWEbayConnector, RaisedCancelFlagStopsACallInFlightAndKeepsTheNextFromGoingOut)
{
    // Here only the raised flag can end the call, because the time-out would last longer than the
    // guard.
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard); // only the cancel ends the call
    FakeTradingApi ebay;
    ebay.setReplies(QStringLiteral("AddItem"), {FakeHttpReply{.stall = true}});
    auto connector = connectorFor(ebay);
    std::atomic<bool> cancel{false};
    connector->setCancelFlag(&cancel);
    // Waits until the request has reached the server, so the flag is raised while the call is
    // already in flight.
    std::thread user([&] {
        if (ebay.waitForRequests(1))
            cancel = true;
    });
    std::optional<QByteArray> reply;
    // Expected to return through the cancel flag. The message marks the case where the stalled
    // call was waited out instead.
    EXPECT_TRUE(dw::test::returnsByItself(
        [&] { reply = connector->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem")); },
        [&] { ebay.stop(); }))
        << "the stalled call was waited out";
    user.join();
    EXPECT_FALSE(reply);
    EXPECT_TRUE(connector->lastRequestWentOut());
    // The server must see the held request given up, not left waiting on its connection.
    EXPECT_TRUE(ebay.server().waitForHeldRequestsGivenUp(1)) << "the stalled call was left running";

    // The flag is still raised, so the next call stops before anything is sent and the request
    // count stays at 1.
    EXPECT_FALSE(connector->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem")));
    EXPECT_FALSE(connector->lastRequestWentOut());
    EXPECT_EQ(ebay.requestCount(), 1u);
}

TEST(DWEbayConnector, CallsFromOneThreadShareAnOpenConnection)
{
    FakeTradingApi ebay;
    ebay.setFixtureReply(QStringLiteral("AddItem"), QStringLiteral("DWEBay2/AddItemWithFeesAndWarnings.xml"));
    // Each operation makes its own connector; the worker thread keeps the connection.
    std::thread worker([&] {
        for (int call = 0; call < 3; ++call)
            EXPECT_TRUE(connectorFor(ebay)->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem")));
    });
    worker.join();
    EXPECT_EQ(ebay.requestCount(), 3u);
    EXPECT_EQ(ebay.server().connectionCount(), 1);
}

TEST(DWEbayConnector, BrokenPreconditionsThrowWithTheirMessagesAndSendNothing)
{
    FakeTradingApi ebay;
    ebay.useFixtureReplies();
    auto connector = connectorFor(ebay);
    auto withoutToken = connectorFor(ebay);
    withoutToken->setToken(QString());
    struct Row
    {
        const char* message;
        std::function<void()> call;
    };
    // Each call breaks a precondition and must throw InternalInconsistency with exactly this
    // message. The request count stays 0 afterwards, so nothing was sent.
    const Row rows[] = {
        {"cannot add nil token to request",
         [&] { (void)withoutToken->sendRequestWithToken(addItemRequest(), QStringLiteral("AddItem")); }},
        {"Invalid parameter not satisfying: nil != inRequestString",
         [&] { (void)connector->sendRequestString(QString(), QStringLiteral("AddItem")); }},
        {"Invalid parameter not satisfying: nil != inRequestString",
         [&] { (void)connector->sendRequest(nullptr, QStringLiteral("AddItem")); }},
        {"Invalid parameter not satisfying: nil != inVerb",
         [&] { (void)connector->sendRequestWithToken(addItemRequest(), QString()); }},
        {"[DWGenericEbayConnector APIURL] needs to be overwritten in subclass",
         [] { (void)DWGenericEbayConnector::ebayAPIReachable(); }},
        {"Failed to create SCNetworkReachabilityRef for host: ",
         [] { (void)DWGenericEbayConnector::networkReachableForServer(QString()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Catches the console line the assertion writes, so it does not mix with the test's
        // output.
        dw::ScopedConsoleCapture console; // the assertion's own line
        try {
            row.call();
            // Reached only if the call returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const dw::InternalInconsistency& exception) {
            EXPECT_EQ(exception.message(), QString::fromLatin1(row.message));
        }
    }
    EXPECT_EQ(ebay.requestCount(), 0u);
}

TEST(DWEbayConnector, NoTokenReachesTheConsole)
{
    FakeTradingApi ebay;
    ebay.useFixtureReplies();
    const QByteArray fetchTokenReply = dw::test::fixture(QStringLiteral("DWEBay2/FetchToken.xml"));
    const QString newToken = EBayFetchTokenResponseType::requestWithXMLData(fetchTokenReply)->eBayAuthToken();
    ASSERT_FALSE(newToken.isEmpty());
    // The reply echoes the user's token where no element names it as one.
    ebay.setReply(QStringLiteral("GetUser"), "<GetUserResponse><Message>hello " + kToken.toUtf8() +
                                                 "</Message><eBayAuthToken>" + kToken.toUtf8() +
                                                 "</eBayAuthToken><eBayAuthToken>second</eBayAuthToken>"
                                                 "</GetUserResponse>");
    auto connector = connectorFor(ebay);
    connector->setLoggingEnabled(true);

    // The sign-in session fetches a token for as long as it lasts: it is as secret as the token.
    const QByteArray sessionReply = dw::test::fixture(QStringLiteral("DWEBay2/GetSessionID.xml"));
    const QString session = EBayGetSessionIDResponseType::requestWithXMLData(sessionReply)->sessionID();
    ASSERT_FALSE(session.isEmpty());

    dw::ScopedConsoleCapture console;
    ASSERT_TRUE(
        connector->sendRequest(EBayGetSessionIDRequestType::getSessionIDRequestType(), QStringLiteral("GetSessionID")));
    auto fetch = EBayFetchTokenRequestType::fetchTokenRequestType();
    fetch->setSecretID(QStringLiteral("secret-of-anna"));
    fetch->setSessionID(session);
    ASSERT_TRUE(connector->sendRequestWithToken(fetch, QStringLiteral("FetchToken")));
    ASSERT_TRUE(
        connector->sendRequestWithToken(EBayGetUserRequestType::getUserRequestType(), QStringLiteral("GetUser")));

    const QStringList lines = console.lines();
    // Three calls each log their request and their reply, which makes six lines. Every secret is
    // absent from all of them. Element contents are emptied, and the token is also removed from
    // the free text, which leaves "hello ". Non-secret fields such as HardExpirationTime stay.
    ASSERT_EQ(lines.size(), 6);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(newToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("secret-of-anna"))) << line.toStdString();
        EXPECT_FALSE(line.contains(session)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("second"))) << line.toStdString();
    }
    EXPECT_TRUE(lines[1].contains(QStringLiteral("<SessionID></SessionID>")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("<eBayAuthToken></eBayAuthToken>")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("<SecretID></SecretID>")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("<SessionID></SessionID>")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("<eBayAuthToken></eBayAuthToken>")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("<HardExpirationTime>2013-05-13T19:33:08.000Z</HardExpirationTime>")));
    EXPECT_EQ(lines[5], QStringLiteral("<GetUserResponse><Message>hello </Message><eBayAuthToken></eBayAuthToken>"
                                       "<eBayAuthToken></eBayAuthToken></GetUserResponse>"));
}

TEST(DWEbayConnector, LogsRequestTextsWithTheTokenCutOut)
{
    struct Row
    {
        const char* name;
        const char* request;
        const char* logged;
    };
    // Only the text inside eBayAuthToken elements is cut. An element opened but never closed loses
    // everything after its start tag. Prefixed names, attributes and a space before the closing
    // ">" still match. A self-closing element is left as it is.
    const Row rows[] = {
        {"no token", "<GetUserRequest><UserID>anna</UserID></GetUserRequest>",
         "<GetUserRequest><UserID>anna</UserID></GetUserRequest>"},
        {"token", "<R><eBayAuthToken>tok-1</eBayAuthToken><A>1</A></R>",
         "<R><eBayAuthToken></eBayAuthToken><A>1</A></R>"},
        {"opened, never closed", "<R><A>1</A><eBayAuthToken>tok-1<A>2</A></R>", "<R><A>1</A><eBayAuthToken>"},
        {"two tokens", "<R><eBayAuthToken>tok-1</eBayAuthToken><eBayAuthToken>tok-2</eBayAuthToken></R>",
         "<R><eBayAuthToken></eBayAuthToken><eBayAuthToken></eBayAuthToken></R>"},
        {"prefixed and with attributes", "<e:eBayAuthToken a=\"1\">tok-1</e:eBayAuthToken >",
         "<e:eBayAuthToken a=\"1\"></e:eBayAuthToken >"},
        {"empty element", "<R><eBayAuthToken/><A>1</A></R>", "<R><eBayAuthToken/><A>1</A></R>"},
    };
    FakeTradingApi ebay;
    ebay.setReply(QStringLiteral("GetUser"), "<r/>");
    auto connector = connectorFor(ebay);
    // This token occurs in none of the rows, so any cutting comes from the elements themselves.
    connector->setToken(QStringLiteral("not-in-these-texts"));
    connector->setLoggingEnabled(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::ScopedConsoleCapture console;
        ASSERT_TRUE(connector->sendRequestString(QString::fromUtf8(row.request), QStringLiteral("GetUser")));
        ASSERT_EQ(console.lines().size(), 2);
        EXPECT_EQ(console.lines()[0], QString::fromUtf8(row.logged));
        EXPECT_EQ(console.lines()[1], QStringLiteral("<r/>"));
    }
    // The document itself goes out whole.
    EXPECT_EQ(ebay.requests()[2].http.body, "<R><A>1</A><eBayAuthToken>tok-1<A>2</A></R>");
}

TEST(DWEbayConnector, ReplaysSavedFilesInCountedTurnAcrossThreads)
{
    // The replay counters are shared across connectors, so they are cleared before counting from
    // #1.
    DWEbayConnectorForTesting::resetSavedResponseCounters();
    QTemporaryDir folder;
    for (int n = 1; n <= 6; ++n)
        writeFile(folder.filePath(QStringLiteral("VerifyAddItem_#%1.xml").arg(n)), "reply " + QByteArray::number(n));
    writeFile(folder.filePath(QStringLiteral("VerifyAddItem.xml")), "fallback");
    auto replay = std::make_shared<Replay>(folder.path());
    FakeTradingApi ebay;

    std::mutex lock;
    QList<QByteArray> replies;
    dw::ScopedConsoleCapture console;
    std::vector<std::thread> threads;
    threads.reserve(8);
    // Eight threads share six numbered files. The shared counter hands each number out once, and
    // the two calls past #6 get the unnumbered fallback.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            auto connector = connectorFor(ebay);
            DWEbayConnectorForTesting::setReplaySettings(*connector, replay);
            auto request = EBayVerifyAddItemRequestType::verifyAddItemRequestType();
            const auto reply = connector->sendRequestWithToken(request, QStringLiteral("VerifyAddItem"));
            const std::lock_guard guard(lock);
            replies.append(reply.value_or("nothing"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Thread order is arbitrary, so the replies are sorted before comparing.
    std::sort(replies.begin(), replies.end());
    const QList<QByteArray> expected{"fallback", "fallback", "reply 1", "reply 2",
                                     "reply 3",  "reply 4",  "reply 5", "reply 6"};
    EXPECT_EQ(replies, expected);
    // Every reply came from a file; none of the eight calls reached the fake server.
    EXPECT_EQ(ebay.requestCount(), 0u);
    EXPECT_TRUE(console.contains(QStringLiteral("WARNING: Using static response from file '") +
                                 folder.filePath(QStringLiteral("VerifyAddItem_#6.xml")) + u'\''));
}

TEST(DWEbayConnector, ReplayKeysPagedCallsByPageAndFallsBackToTheNetwork)
{
    DWEbayConnectorForTesting::resetSavedResponseCounters();
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("GetSellerList_2_#1.xml")), "page 2, first");
    writeFile(folder.filePath(QStringLiteral("GetSellerList_2_#2.xml")), "page 2, second");
    writeFile(folder.filePath(QStringLiteral("GetSellerList_3.xml")), "page 3, any");
    writeFile(folder.filePath(QStringLiteral("GetSellerList_0_#1.xml")), "no page");
    writeFile(folder.filePath(QStringLiteral("GetMyeBaySelling_4_#1.xml")), "sold, page 4");
    auto replay = std::make_shared<Replay>(folder.path());
    FakeTradingApi ebay;
    ebay.setReply(QStringLiteral("GetSellerList"), "from the network");
    ebay.setReply(QStringLiteral("NoSuchCall"), "from the network");
    auto connector = connectorFor(ebay);
    DWEbayConnectorForTesting::setReplaySettings(*connector, replay);

    // Page 0 means no pagination element at all, which the replay keys as page 0.
    auto page = [](qint64 number) {
        auto request = EBayGetSellerListRequestType::getSellerListRequestType();
        if (number > 0) {
            auto pagination = EBayPaginationType::paginationType();
            pagination->setPageNumber(number);
            request->setPagination(pagination);
        }
        return request;
    };
    auto sellerList = [&](qint64 number) {
        return connector->sendRequestWithToken(page(number), QStringLiteral("GetSellerList")).value_or("nothing");
    };
    // Files are keyed by call name and page. A page's numbered files are used in turn, and a page
    // with only an unnumbered file gives that file every time.
    EXPECT_EQ(sellerList(2), "page 2, first");
    EXPECT_EQ(sellerList(3), "page 3, any");
    EXPECT_EQ(sellerList(2), "page 2, second");
    // This miss still advances page 2's counter to 3. That is why page 2's next replayed file is
    // #4.
    EXPECT_EQ(sellerList(2), "from the network"); // #3 is missing and so is the page's fallback
    EXPECT_EQ(sellerList(0), "no page");

    auto selling = EBayGetMyeBaySellingRequestType::getMyeBaySellingRequestType();
    auto soldList = EBayItemListCustomizationType::itemListCustomizationType();
    auto pagination = EBayPaginationType::paginationType();
    pagination->setPageNumber(4);
    soldList->setPagination(pagination);
    selling->setSoldList(soldList);
    // GetMyeBaySelling takes its page from the sold list's pagination, so it reads the file for
    // page 4.
    EXPECT_EQ(connector->sendRequestWithToken(selling, QStringLiteral("GetMyeBaySelling")), "sold, page 4");

    dw::ScopedConsoleCapture console;
    EXPECT_EQ(connector->sendRequestString(QStringLiteral("<x/>"), QStringLiteral("NoSuchCall")), "from the network");
    // An unknown call has no request class to key from, so it is logged and sent to the network.
    EXPECT_TRUE(console.contains(QStringLiteral("Couldn't find class for name EBayNoSuchCallRequestType")));

    // Switched off, the replay neither reads a file nor counts: the next replayed send is page 2's third.
    writeFile(folder.filePath(QStringLiteral("GetSellerList_2_#3.xml")), "page 2, third");
    writeFile(folder.filePath(QStringLiteral("GetSellerList_2_#4.xml")), "page 2, fourth");
    replay->setOn(false);
    // While switched off, nothing is read or counted. Page 2's counter stays at 3, so the next
    // call on reads #4, not the #3 written above.
    EXPECT_EQ(sellerList(2), "from the network");
    replay->setOn(true);
    EXPECT_EQ(sellerList(2), "page 2, fourth");
}

TEST(DWEbayConnector, StandardReplayFollowsTheUserDefaultAndTheHomeFolder)
{
    DWEbayConnectorForTesting::resetSavedResponseCounters();
    // The temporary XDG folders give this test its own home path, so the saved reply is written
    // under the home folder's DWEbay_Debug.
    dw::test::TemporaryXdg xdg;
    writeFile(QDir::homePath() + QStringLiteral("/DWEbay_Debug/GetUser.xml"), "saved user");
    FakeTradingApi ebay;
    ebay.setReply(QStringLiteral("GetUser"), "live user");
    auto connector = connectorFor(ebay);
    auto send = [&] {
        return connector->sendRequest(EBayGetUserRequestType::getUserRequestType(), QStringLiteral("GetUser"));
    };

    // The standard replay reads the user default on each send, so the same connector switches from
    // live to saved.
    EXPECT_EQ(send(), "live user");
    dw::UserDefaults::standard().setBool(true, QStringLiteral("useSavedXMLResponses"));
    EXPECT_EQ(send(), "saved user");
}

TEST(DWEbayConnector, ReachabilityOfTheApiHost)
{
    EXPECT_TRUE(DWGenericEbayConnector::networkReachableForServer(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(DWGenericEbayConnector::networkReachableForServer(QStringLiteral("localhost")));
    // Nothing routes to the broadcast address without asking for broadcast.
    EXPECT_FALSE(DWGenericEbayConnector::networkReachableForServer(QStringLiteral("255.255.255.255")));

    const QString production = DWEbayConnector::APIServerName();
    EXPECT_EQ(production, QStringLiteral("api.ebay.com"));
    // The server name is static. It is set to loopback so ebayAPIReachable has a reachable host,
    // then restored for later tests.
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(DWEbayConnector::ebayAPIReachable());
    DWEbayConnectorForTesting::setAPIServerName(production);
}
