/*
 * Tests dw::HttpClient against an in-process FakeHttpServer, and then tests that server itself.
 * Each test adds routes to a fresh server and builds an HttpRequest with requestTo or by hand. It
 * sends the request with the blocking HttpClient::send, then compares the returned HttpResponse
 * with what the server recorded through requests() and requestCount(). The cases cover header
 * fields kept exactly as given, bodies and progress callbacks, streaming to a body receiver, and
 * failure categories with their texts. They also cover the rate, size and total limits, a refused
 * certificate, cancellation, refusal of malformed requests, redirects and a proxy. Some tests wrap
 * a send in a ScopedHttpTimeScale whose row value comes from the support helpers.
 */
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"

#include "tests/support/FakeHttpServer.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/UntrustedTlsServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

using dw::HttpClient;
using dw::HttpHeaderFields;
using dw::HttpRequest;
using dw::HttpResponse;
using dw::test::FakeHttpReply;
using dw::test::FakeHttpRequest;
using dw::test::FakeHttpServer;
using Failure = dw::HttpResponse::Failure;

namespace dw {
// gtest finds this overload by argument-dependent lookup, so it has to sit in namespace dw. With
// it, a failing comparison of header fields prints "name: value" instead of raw bytes.
void PrintTo(const HttpHeaderField& field, std::ostream* os)
{
    *os << field.name.toStdString() << ": " << field.value.toStdString();
}
} // namespace dw

namespace {

// The seed is fixed, so every call of the same size returns identical bytes. The echo and upload
// tests compare those bytes one for one. Each byte is the low 8 bits of one generator draw.
QByteArray randomBytes(qsizetype size)
{
    std::mt19937 generator(42);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator() & 0xff);
    return bytes;
}

// The method defaults to GET. A connect time-out of 5 seconds and an inactivity time-out of 10
// seconds bound how long any test using this helper can wait.
HttpRequest requestTo(const FakeHttpServer& server, const QString& path, const QByteArray& method = "GET")
{
    HttpRequest request;
    request.method = method;
    request.url = server.url(path);
    request.connectTimeoutSeconds = 5;
    request.inactivityTimeoutSeconds = 10;
    return request;
}

// The fields a request arrived with, less those the transport itself must add.
HttpHeaderFields callerFields(const FakeHttpRequest& request)
{
    HttpHeaderFields fields;
    for (const dw::HttpHeaderField& field : request.headerFields) {
        // The names are compared with exact case. A transport that sent "host" in lower case would
        // leave it in the result, and the equality checks in the tests would fail.
        if (field.name != "Host" && field.name != "Content-Length")
            fields.push_back(field);
    }
    return fields;
}

} // namespace

TEST(HttpClient, SendsHeaderFieldsInOrderExactlyAsGiven)
{
    FakeHttpServer server;
    server.addRoute({}, FakeHttpReply{.status = 200});
    HttpRequest request = requestTo(server, QStringLiteral("/ws/api.dll"), "POST");
    // Out of alphabetical order, mixed case, a repeated name, an empty value, and names the
    // transport would otherwise fill in itself: a map or a normalising layer would show here.
    request.headerFields = {
        {"X-EBAY-API-SITEID", "77"},
        {"Content-Type", "text/xml; charset=utf-8"},
        {"x-ebay-api-call-name", "AddItems"},
        {"X-EBAY-API-COMPATIBILITY-LEVEL", "967"},
        {"Accept", "text/xml"},
        {"X-Repeated", "first"},
        {"X-Empty", ""},
        {"X-Repeated", "second  with  spaces"},
    };
    request.body = "<AddItemsRequest/>";

    const HttpResponse response = HttpClient().send(request);

    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    ASSERT_EQ(server.requestCount(), 1u);
    // Comparing the whole vector checks the order, the case of each name, both repeated entries
    // and the empty value together.
    EXPECT_EQ(callerFields(server.requests()[0]), request.headerFields);
}

TEST(HttpClient, LargeBodyTravelsBothWaysWithoutExpectOrInventedContentType)
{
    FakeHttpServer server;
    // The reply echoes whatever body arrived, so one exchange checks both the upload and the
    // download of the same bytes.
    server.addRoute({.path = "/echo"}, [](const FakeHttpRequest& request) {
        return FakeHttpReply{.headerFields = {{"Content-Type", "application/octet-stream"}}, .body = request.body};
    });
    HttpRequest request = requestTo(server, QStringLiteral("/echo"), "POST");
    // The body is 2 × 1024 × 1024 = 2,097,152 bytes.
    request.body = randomBytes(qsizetype(2) * 1024 * 1024);
    request.headerFields = {{"Expect", "100-continue"}}; // asked for or not, it never goes out
    // The -1 starting values show whether each callback ran at all.
    qint64 lastSent = -1, sendTotal = -1, lastReceived = -1, receiveTotal = -1;
    request.uploadProgress = [&](qint64 sent, qint64 total) {
        lastSent = sent;
        sendTotal = total;
    };
    request.downloadProgress = [&](qint64 received, qint64 total) {
        lastReceived = received;
        receiveTotal = total;
    };

    const HttpResponse response = HttpClient().send(request);

    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    const FakeHttpRequest received = server.requests().at(0);
    // The Expect field never goes out although the caller set it. No Content-Type is added for a
    // body the caller left untyped.
    EXPECT_TRUE(received.headerValue("Expect").isNull());
    EXPECT_TRUE(received.headerValue("Content-Type").isNull());
    EXPECT_EQ(received.body, request.body);
    EXPECT_EQ(response.status, 200);
    // The lookup uses lower case against the server's "Content-Type", so response field names are
    // matched without regard to case.
    EXPECT_EQ(response.headerValue("content-type"), "application/octet-stream");
    EXPECT_EQ(response.body, request.body);
    // The last progress call for each direction reports the full body size as both the count done
    // and the total.
    EXPECT_EQ(lastSent, request.body.size());
    EXPECT_EQ(sendTotal, request.body.size());
    EXPECT_EQ(lastReceived, request.body.size());
    EXPECT_EQ(receiveTotal, request.body.size());
}

TEST(HttpClient, SendsEveryMethodWithItsBody)
{
    struct Case
    {
        QByteArray method;
        QByteArray body;
    };
    const Case cases[] = {
        {"GET", {}},     {"HEAD", {}}, {"DELETE", {}}, {"MKCOL", {}},
        {"PUT", "jpeg"}, {"PUT", {}},  {"POST", {}},   {"PROPFIND", "<propfind/>"},
    };
    FakeHttpServer server;
    server.addRoute({}, [](const FakeHttpRequest& request) {
        return FakeHttpReply{.status = 207, .headerFields = {{"X-Method", request.method}}, .body = "reply"};
    });
    HttpClient client; // one client for all: also shows that a kept connection serves the next request
    for (const Case& row : cases) {
        SCOPED_TRACE(row.method.toStdString() + " with " + std::to_string(row.body.size()) + " bytes");
        HttpRequest request = requestTo(server, QStringLiteral("/dav/folder"), row.method);
        request.body = row.body;
        const std::size_t before = server.requestCount();

        const HttpResponse response = client.send(request);

        ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
        ASSERT_EQ(server.requestCount(), before + 1);
        const FakeHttpRequest received = server.requests().back();
        EXPECT_EQ(received.method, row.method);
        EXPECT_EQ(received.body, row.body);
        EXPECT_EQ(response.status, 207);
        EXPECT_EQ(response.headerValue("X-Method"), row.method);
        // HEAD gets no body even though the route always answers "reply".
        EXPECT_EQ(response.body, row.method == "HEAD" ? QByteArray() : QByteArray("reply"));
    }
}

TEST(HttpClient, ErrorStatusComesBackWithItsBody)
{
    FakeHttpServer server;
    const QByteArray fault = "<Errors><ShortMessage>Internal error</ShortMessage></Errors>";
    server.addRoute({}, FakeHttpReply{.status = 500, .headerFields = {{"X-Reason", "overloaded"}}, .body = fault});

    const HttpResponse response = HttpClient().send(requestTo(server, QStringLiteral("/ws/api.dll"), "POST"));

    // ok() is true for any status that arrived, including 500. Only a broken exchange makes it
    // false.
    EXPECT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.headerValue("X-Reason"), "overloaded");
    EXPECT_EQ(response.body, fault);
}

// A download handed to a receiver never gathers in memory; an error page still comes back as the
// body, and a receiver that gives up ends the exchange as a failure.
TEST(HttpClient, SuccessBodiesGoToTheReceiverPieceByPiece)
{
    FakeHttpServer server;
    const QByteArray download = randomBytes(qsizetype(3) * 1024 * 1024);
    server.addRoute({.path = "/download"}, FakeHttpReply{.status = 200, .body = download});
    server.addRoute({.path = "/missing"}, FakeHttpReply{.status = 404, .body = "no such file"});

    QByteArray received;
    int pieces = 0;
    HttpRequest request = requestTo(server, QStringLiteral("/download"));
    // Returning true asks for more pieces.
    request.bodyReceiver = [&](QByteArrayView piece) {
        received.append(piece);
        ++pieces;
        return true;
    };
    HttpResponse response = HttpClient().send(request);
    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(response.status, 200);
    // Once a receiver takes a successful body, response.body stays empty.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(received, download);
    // More than one piece shows that the 3 MiB download was handed over as it arrived, not at the
    // end.
    EXPECT_GT(pieces, 1);

    received.clear();
    request.url = server.url(QStringLiteral("/missing"));
    response = HttpClient().send(request);
    // A 404 answer goes to response.body and bypasses the receiver, which stays empty.
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "no such file");
    EXPECT_TRUE(received.isEmpty());

    qsizetype kept = 0;
    request.url = server.url(QStringLiteral("/download"));
    request.bodyReceiver = [&](QByteArrayView piece) {
        kept += piece.size();
        // The receiver returns false once it has kept 65,536 bytes or more. The exchange stops
        // there and counts as a Transport failure, not as a short success.
        return kept < qsizetype(64) * 1024;
    };
    response = HttpClient().send(request);
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.failure, Failure::Transport);
    EXPECT_LT(kept, download.size());
}

TEST(HttpClient, SettingAFieldReplacesItWhereItStands)
{
    // setHeaderValue matches names without regard to case. It replaces the value of the first
    // match in place, keeping that entry's spelling "Content-Type". It drops the later
    // "content-type" duplicate and appends a name it did not find at the end.
    HttpHeaderFields fields{{"Content-Type", "text/xml"}, {"X-A", "1"}, {"content-type", "text/plain"}};
    dw::setHeaderValue(fields, "CONTENT-TYPE", "multipart/form-data");
    dw::setHeaderValue(fields, "X-B", "2");
    const HttpHeaderFields expected{{"Content-Type", "multipart/form-data"}, {"X-A", "1"}, {"X-B", "2"}};
    EXPECT_EQ(fields, expected);
}

TEST(HttpClient, ReportsBrokenExchangesAsFailures)
{
    struct Case
    {
        const char* name;
        FakeHttpReply reply;
        bool serverGone;
        Failure failure;
    };
    // Each row gives a reply that breaks the exchange in a different way, plus the failure
    // category it must produce. The "refused" row stops the server before sending, so nothing
    // listens at its address.
    const Case cases[] = {
        {"cut before answering", {.cutAfterBytes = 0}, false, Failure::Transport},
        {"cut in the header", {.body = "whole body", .cutAfterBytes = 12}, false, Failure::Transport},
        {"cut in the body", {.body = "a body that never ends", .cutAfterBytes = 45}, false, Failure::Transport},
        {"stalled", {.stall = true}, false, Failure::TimedOut},
        {"refused", {}, true, Failure::Transport},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHttpServer server;
        server.addRoute({}, row.reply);
        if (row.serverGone)
            server.stop();
        HttpRequest request = requestTo(server, QStringLiteral("/ws/api.dll"), "POST");
        request.body = "<GeteBayOfficialTimeRequest/>";
        // An inactivity time-out of 1 second keeps the stalled row short.
        request.inactivityTimeoutSeconds = 1;

        const HttpResponse response = HttpClient().send(request);

        EXPECT_FALSE(response.ok());
        EXPECT_EQ(response.failure, row.failure) << response.errorText.toStdString();
        EXPECT_FALSE(response.errorText.isEmpty());
        // Every broken exchange reports status 0 and an empty body, however much of the reply had
        // arrived.
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.body.isEmpty());
    }
}

TEST(HttpClient, ACallerDeadlineStopsATrickleAndAnOversizedAnswer)
{
    struct Case
    {
        const char* name;
        FakeHttpReply reply;
        std::function<void(HttpRequest&)> limit;
        Failure failure;
        const char* text;
    };
    // A byte every 100 ms, for longer than any test runs: never silent for the inactivity time-out
    // of 2 s, so only the minimum rate can end it.
    const FakeHttpReply trickle{.trickle = std::chrono::milliseconds(100), .fillerBytes = qint64(1) << 30};
    const Case cases[] = {
        {"below the minimum rate", trickle,
         [](HttpRequest& request) {
             request.minimumBytesPerWindow = 1000;
             request.rateWindowSeconds = 1;
         },
         Failure::TooSlow,
         "The answer from the server came too slowly (fewer than 1000 bytes in 1 second) and was stopped."},
        {"a body past the cap",
         {.body = QByteArray(5000, 'x')},
         [](HttpRequest& request) { request.maximumBodyBytes = 4096; },
         Failure::TooLarge,
         "The answer from the server was larger than 4 KB and was not read."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHttpServer server;
        server.addRoute({}, row.reply);
        HttpRequest request = requestTo(server, QStringLiteral("/ws/api.dll"), "POST");
        request.body = "<GeteBayOfficialTimeRequest/>";
        request.inactivityTimeoutSeconds = 2;
        row.limit(request);

        const HttpResponse response = HttpClient().send(request);

        EXPECT_EQ(response.failure, row.failure) << response.errorText.toStdString();
        EXPECT_EQ(response.errorText, QLatin1String(row.text));
        // requestSent is true: both limits act on the answer after the request went out.
        EXPECT_TRUE(response.requestSent);
        // Whichever limit ended the exchange, no more than 4096 bytes of the body were kept.
        EXPECT_LE(response.body.size(), 4096);
    }
}

// A request whose caller set no bound still has them all: no remote fills the memory or holds
// the caller for good, and the text says which remote stopped and how.
TEST(HttpClient, ADefaultRequestIsBoundedAgainstEveryHostileAnswer)
{
    // The rows come from hostileReplies, which is given the default body cap. Each row carries its
    // reply, the words expected in the error text and a time scale.
    for (const dw::test::HostileReply& row : dw::test::hostileReplies(HttpRequest::kDefaultMaximumBodyBytes)) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        FakeHttpServer server;
        server.addRoute({}, row.reply);
        HttpRequest request;
        request.url = server.url(QStringLiteral("/feed"));
        request.remoteName = QStringLiteral("the update server");

        const HttpResponse response = HttpClient().send(request);

        EXPECT_FALSE(response.ok());
        EXPECT_TRUE(response.errorText.contains(row.words)) << response.errorText.toStdString();
        EXPECT_TRUE(response.errorText.contains(QLatin1String("the update server")))
            << response.errorText.toStdString();
        // Even with no cap set by the caller, the body kept never exceeds
        // kDefaultMaximumBodyBytes.
        EXPECT_LE(response.body.size(), HttpRequest::kDefaultMaximumBodyBytes);
        server.stop();
    }
}

// The time a server takes to begin its answer is its work, not a trickle: whatever the rate
// window, a short answer that begins within the remote's first-answer deadline and total limit is
// read, also behind a redirect, and one that begins after them ends the exchange as a time-out.
TEST(HttpClient, AnAnswerThatBeginsWithinTheStatedTimeIsReadHoweverShort)
{
    struct Bounds
    {
        const char* name;
        int inactivity;
        int window;
        int total;
        int stated; // the shorter of the first two deadlines
        bool redirect;
    };
    // In every row, stated is the smaller of inactivity and total. Row two gives 60 and 60, so
    // stated is 60 although its rate window is only 20. That is the bound after which a late first
    // byte must end in a time-out.
    const Bounds remotes[] = {
        {"a first-answer deadline of one window within a longer total", 17, 17, 60, 17, false},
        {"a rate window a third of a longer total", 60, 20, 60, 60, false},
        {"a total limit of three windows, behind a redirect", 12, 4, 12, 12, true},
    };
    // 600 bytes is below the 1024-byte minimum per window. If the wait before the first byte
    // counted toward the rate, this answer would fail as too slow.
    const QByteArray answer(600, 'v'); // the size of a checkVat answer, well below one window's minimum
    for (const Bounds& remote : remotes) {
        // lateAnswers gives, for the stated bound, delays before the answer begins, each marked
        // with whether the answer must still be read.
        for (const dw::test::LateAnswer& row : dw::test::lateAnswers(remote.stated)) {
            SCOPED_TRACE(std::string(remote.name) + ", " + row.name);
            const dw::ScopedHttpTimeScale scale(row.millisecondsPerSecond);
            FakeHttpServer server;
            server.addRoute({.path = "/moved"},
                            FakeHttpReply{.status = 307, .headerFields = {{"Location", "/service"}}});
            server.addRoute({.path = "/service"}, FakeHttpReply{.body = answer, .delay = row.delay});
            HttpRequest request =
                requestTo(server, remote.redirect ? QStringLiteral("/moved") : QStringLiteral("/service"), "POST");
            request.body = "<checkVat/>";
            // Only the redirect row follows the 307 to /service. The other rows ask for /service
            // directly.
            request.followRedirects = remote.redirect;
            request.inactivityTimeoutSeconds = remote.inactivity;
            request.rateWindowSeconds = remote.window;
            request.minimumBytesPerWindow = 1024;
            request.totalTimeoutSeconds = remote.total;

            const HttpResponse response = HttpClient().send(request);

            if (row.read) {
                ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
                EXPECT_EQ(response.body, answer);
            } else {
                EXPECT_EQ(response.failure, Failure::TimedOut) << response.errorText.toStdString();
                // The answer never begins: the text shows which bound ended the wait.
                EXPECT_TRUE(response.errorText.contains(QStringLiteral("%1 seconds").arg(remote.stated)))
                    << response.errorText.toStdString();
                EXPECT_TRUE(response.body.isEmpty());
            }
            server.stop();
        }
    }
}

TEST(HttpClient, ARefusedCertificateSaysTheServersIdentityCouldNotBeVerified)
{
    dw::test::UntrustedTlsServer server;
    HttpRequest request;
    request.url = server.url(QStringLiteral("/feed"));
    request.connectTimeoutSeconds = 5;
    request.remoteName = QStringLiteral("the update server");

    const HttpResponse response = HttpClient().send(request);

    EXPECT_FALSE(response.ok());
    // A refused certificate sets both certificateRefused and secureConnectionFailed.
    EXPECT_TRUE(response.certificateRefused);
    EXPECT_TRUE(response.secureConnectionFailed);
    EXPECT_TRUE(response.errorText.startsWith(QLatin1String("The identity of the update server could not be verified")))
        << response.errorText.toStdString();
    // A handshake count of exactly one shows the client made no second attempt after the refusal.
    EXPECT_EQ(server.handshakeCount(), 1);
}

TEST(HttpClient, ATotalLimitEndsAnExchangeThatTakesLongerThanIt)
{
    FakeHttpServer server;
    server.addRoute({}, FakeHttpReply{.stall = true});
    HttpRequest request = requestTo(server, QStringLiteral("/slow"), "POST");
    request.body = "<checkVat/>";
    request.inactivityTimeoutSeconds = 60; // only the total limit can end the wait
    request.totalTimeoutSeconds = 1;

    const HttpResponse response = HttpClient().send(request);

    EXPECT_EQ(response.failure, Failure::TimedOut) << response.errorText.toStdString();
    // The text is singular for one second: "1 second", not "1 seconds".
    EXPECT_EQ(response.errorText,
              QLatin1String("The exchange with the server took longer than 1 second and was stopped."));
    EXPECT_EQ(response.status, 0);
    server.stop();
}

TEST(HttpClient, KeepsASlowButMovingUploadGoing)
{
    FakeHttpServer server;
    // At 256 KiB a second, the 640 KiB body takes about 2.5 seconds to read. That is well past the
    // 1-second inactivity time-out, yet bytes keep moving.
    server.setBodyReadRate(qint64(256) * 1024);
    server.addRoute({}, FakeHttpReply{.status = 201});
    HttpRequest request = requestTo(server, QStringLiteral("/pictures/big.jpg"), "PUT");
    request.body = randomBytes(qsizetype(640) * 1024);
    request.inactivityTimeoutSeconds = 1;

    const HttpResponse response = HttpClient().send(request);

    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(response.status, 201);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().at(0).body, request.body);
    // The paced server makes the body move for longer than the inactivity time-out, or the test
    // would show nothing; it says how long on its own clock.
    EXPECT_GT(server.requests().at(0).bodyReadFor, dw::networkDuration(request.inactivityTimeoutSeconds));
}

TEST(HttpClient, StopsWhenCancelled)
{
    // The request bounds are scaled to outlast the guard used by returnsByItself. The only way
    // send can return within that guard is through the cancel flag.
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard);
    FakeHttpServer server;
    // The flag is shared by both loop rounds. The /held route raises it, so the /never request
    // starts with cancel already true.
    std::atomic<bool> cancel = false;
    // Raised while the server holds the request, so only the cancel flag can end the wait.
    server.addRoute({.path = "/held"}, [&](const FakeHttpRequest&) {
        cancel = true;
        return FakeHttpReply{.stall = true};
    });
    server.addRoute({.path = "/never"}, FakeHttpReply{.status = 200});

    for (const QString& path : {QStringLiteral("/held"), QStringLiteral("/never")}) {
        SCOPED_TRACE(path.toStdString());
        HttpRequest request = requestTo(server, path);
        request.inactivityTimeoutSeconds = 60;
        request.cancel = &cancel;

        HttpResponse response;
        // The test passes when send returns on its own. server.stop is handed to the helper as the
        // way to release a send that does not.
        EXPECT_TRUE(dw::test::returnsByItself([&] { response = HttpClient().send(request); }, [&] { server.stop(); }));

        EXPECT_EQ(response.failure, Failure::Cancelled) << response.errorText.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 1u) << "a request cancelled beforehand is never sent";
    EXPECT_TRUE(server.waitForHeldRequestsGivenUp(1)) << "the cancelled request's connection stays open";
}

TEST(HttpClient, RefusesUnsafeRequestsWithoutSendingThem)
{
    FakeHttpServer server;
    server.addRoute({}, FakeHttpReply{.status = 200});
    struct Case
    {
        const char* name;
        QByteArray method;
        HttpHeaderFields fields;
        QString url;
    };
    const Case cases[] = {
        {"line break in a value", "GET", {{"X-Token", "abc\r\nX-Injected: 1"}}, {}},
        {"bare newline in a value", "GET", {{"X-Token", "abc\nX-Injected: 1"}}, {}},
        {"colon in a name", "GET", {{"X-Bad:Name", "1"}}, {}},
        {"empty name", "GET", {{"", "1"}}, {}},
        {"space in the method", "GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", {}, {}},
        {"file address", "GET", {}, QStringLiteral("file:///etc/passwd")},
        {"other scheme", "GET", {}, QStringLiteral("ftp://127.0.0.1/")},
    };
    HttpClient client;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HttpRequest request = requestTo(server, QStringLiteral("/"), row.method);
        request.headerFields = row.fields;
        if (!row.url.isEmpty())
            request.url = row.url;

        const HttpResponse response = client.send(request);

        // Every refusal is a Transport failure with a non-empty text.
        EXPECT_EQ(response.failure, Failure::Transport);
        EXPECT_FALSE(response.errorText.isEmpty());
    }
    // Zero requests at the server show that every row was refused before anything was sent.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClient, FollowsRedirectsOnlyWhenAsked)
{
    FakeHttpServer server;
    server.addRoute({.path = "/old"}, FakeHttpReply{.status = 302, .headerFields = {{"Location", "/new"}}});
    server.addRoute({.path = "/new"},
                    FakeHttpReply{.status = 200, .headerFields = {{"X-Final", "yes"}}, .body = "new"});

    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "following" : "not following");
        HttpRequest request = requestTo(server, QStringLiteral("/old"));
        request.followRedirects = follow;

        const HttpResponse response = HttpClient().send(request);

        ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
        EXPECT_EQ(response.status, follow ? 200 : 302);
        // Without following, the 302 comes back as the result with its empty body.
        EXPECT_EQ(response.body, follow ? QByteArray("new") : QByteArray());
        // Only the final response's fields: the redirect's Location must not leak into them.
        EXPECT_EQ(response.headerValue("Location").isNull(), follow);
        EXPECT_EQ(response.headerValue("X-Final").isNull(), !follow);
    }
}

TEST(HttpClient, GoesThroughTheNamedProxyWithItsAccount)
{
    FakeHttpServer proxy;
    proxy.addRoute({}, FakeHttpReply{.body = "from the proxy"});
    HttpRequest request;
    // Names under .invalid never resolve, so only the proxy can have answered.
    request.url = QStringLiteral("http://pictures.invalid/a.jpg");
    request.proxy = proxy.url();
    request.proxyUserName = QStringLiteral("ann");
    request.proxyPassword = QStringLiteral("pr0xy");

    const HttpResponse response = HttpClient().send(request);

    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(response.body, "from the proxy");
    ASSERT_EQ(proxy.requestCount(), 1u);
    // The proxy receives the whole absolute address as its request path.
    EXPECT_EQ(proxy.requests()[0].path, "http://pictures.invalid/a.jpg");
    // Basic credentials are the base64 of "user:password".
    EXPECT_EQ(proxy.requests()[0].headerValue("Proxy-Authorization"), "Basic " + QByteArray("ann:pr0xy").toBase64());
}

TEST(FakeHttpServer, RoutesByMethodPathAndCallName)
{
    FakeHttpServer server;
    auto answer = [](const char* label) { return FakeHttpReply{.body = label}; };
    // Routes are tried in the order they were added, and the first match wins; that is why the
    // second "/exact" route is never reached. A route with no method matches any method. A call
    // name is matched against the call-name header field. A request that matches no route gets a
    // 404 with an empty body.
    server.addRoute({.method = "POST", .path = "/ws/api.dll", .callName = "AddItems"}, answer("add"));
    server.addRoute({.path = "/ws/api.dll", .callName = "GetItem"}, answer("get"));
    server.addRoute({.method = "PROPFIND", .path = "/dav/", .pathIsPrefix = true}, answer("dav listing"));
    server.addRoute({.path = "/dav/", .pathIsPrefix = true}, answer("dav other"));
    server.addRoute({.path = "/exact"}, answer("exact"));
    server.addRoute({.path = "/exact"}, answer("shadowed"));

    struct Case
    {
        QByteArray method;
        QString path;
        QByteArray callName;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"POST", QStringLiteral("/ws/api.dll"), "AddItems", 200, "add"},
        {"GET", QStringLiteral("/ws/api.dll"), "AddItems", 404, ""}, // right call, wrong method
        {"POST", QStringLiteral("/ws/api.dll"), "GetItem", 200, "get"},
        {"POST", QStringLiteral("/ws/api.dll"), "", 404, ""},
        {"POST", QStringLiteral("/ws/api.dll?callname=AddItems"), "", 404, ""}, // the query is no part of the path
        {"PROPFIND", QStringLiteral("/dav/a/b.jpg"), "", 200, "dav listing"},
        {"MKCOL", QStringLiteral("/dav/a/"), "", 200, "dav other"},
        {"GET", QStringLiteral("/exact"), "", 200, "exact"},
        {"GET", QStringLiteral("/exact/more"), "", 404, ""},
        {"GET", QStringLiteral("/exact?x=1"), "", 200, "exact"},
    };
    HttpClient client;
    for (const Case& row : cases) {
        SCOPED_TRACE(QByteArray(row.method + ' ' + row.path.toUtf8() + ' ' + row.callName).toStdString());
        HttpRequest request = requestTo(server, row.path, row.method);
        if (!row.callName.isEmpty())
            request.headerFields = {{"X-EBAY-API-CALL-NAME", row.callName}};

        const HttpResponse response = client.send(request);

        ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(response.body, row.body);
    }
    const FakeHttpRequest last = server.requests().back();
    EXPECT_EQ(last.path, "/exact");
    // The query is recorded without its "?", apart from the path.
    EXPECT_EQ(last.query, "x=1");
}

TEST(FakeHttpServer, PlaysQueuedRepliesInTurnAndRepeatsTheLast)
{
    FakeHttpServer server;
    // The replies are played in turn, and the last one repeats, so four sends give 503, 201, 200,
    // 200.
    server.addRoute({}, std::vector<FakeHttpReply>{
                            {.status = 503}, {.status = 201, .body = "one"}, {.status = 200, .body = "last"}});
    std::vector<int> statuses;
    std::vector<QByteArray> bodies;
    HttpClient client;
    for (int i = 0; i < 4; ++i) {
        const HttpResponse response = client.send(requestTo(server, QStringLiteral("/")));
        statuses.push_back(response.status);
        bodies.push_back(response.body);
    }
    EXPECT_EQ(statuses, (std::vector<int>{503, 201, 200, 200}));
    EXPECT_EQ(bodies, (std::vector<QByteArray>{"", "one", "last", "last"}));
}

TEST(FakeHttpServer, DecodesChunkedRequestBodies)
{
    FakeHttpServer server;
    server.addRoute({}, FakeHttpReply{.status = 200});
    HttpRequest request = requestTo(server, QStringLiteral("/upload"), "POST");
    // The caller asks for a chunked body. The server records the field as sent and reassembles the
    // chunks into the original 100,000 bytes.
    request.headerFields = {{"Transfer-Encoding", "chunked"}};
    request.body = randomBytes(100000);

    const HttpResponse response = HttpClient().send(request);

    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    const FakeHttpRequest received = server.requests().at(0);
    EXPECT_EQ(received.headerValue("Transfer-Encoding"), "chunked");
    EXPECT_EQ(received.body, request.body);
}

TEST(FakeHttpServer, CountsConcurrentRequests)
{
    constexpr int kWorkers = 4;
    FakeHttpServer server;
    // Each request is held until all have arrived, so the peak does not depend on thread timing.
    server.addRoute({.path = "/slow"}, [&](const FakeHttpRequest&) {
        // waitForRequests holds each request until all four have arrived. If they do not all
        // arrive it returns false, and the 504 shows up in the status check.
        return FakeHttpReply{.status = server.waitForRequests(kWorkers) ? 200 : 504};
    });
    std::vector<int> statuses(kWorkers);
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            HttpRequest request = requestTo(server, QStringLiteral("/slow"), "POST");
            request.body = "<AddItemRequest/>";
            // Each thread uses its own HttpClient and writes only its own slot, so the threads
            // share no written state.
            statuses[i] = HttpClient().send(request).status;
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(statuses, std::vector<int>(kWorkers, 200));
    // The peak equals the number of workers only if all four requests were open at once.
    EXPECT_EQ(server.peakConcurrentRequests(), kWorkers);
}
