/*
 * Checks the payment gateway connection against in-process fake HTTP servers and against the fake
 * gateway program. A request document goes out as an XML POST. The answer is parsed, validated and
 * matched to the root element the request expects, and each failure becomes an error with a user
 * text, a detail and, for refusals, the server's own texts. The tests also cover unreachable,
 * stalled, oversized, trickling and late answers, a cancel flag that ends a held call, and a
 * self-signed certificate reported as a gateway identity error. The fake gateway's charge timeline
 * and switchable page shapes are driven through its /control paths, and the payment controller's
 * product prefetch and prices close the file.
 */
#include "FakeGatewayProcess.h"
#include "StoreFixtures.h"

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPServerConnection.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/DWPXml.h"
#include "DWPayment/DWPaymentController.h"

#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <utility>

namespace {

// A request of the test's own to the loopback gateway: a GET, or a POST of `form`.
dw::HttpResponse sendToGateway(const dw::test::FakeGatewayProcess& gateway, const QString& path,
                               const QByteArray& form = {})
{
    dw::HttpRequest request;
    // A null form means GET. An empty but non-null QByteArray would still be sent as a POST.
    request.method = form.isNull() ? "GET" : "POST";
    request.url = gateway.baseURL() + path;
    request.body = form;
    return dw::HttpClient().send(request);
}

using dw::test::FakeHttpReply;
using dw::test::FakeHttpServer;

QByteArray answer(const char* root, const QByteArray& fields)
{
    // For example, answer("R", "<ack>success</ack>") gives an XML declaration, a newline, then
    // <R><ack>success</ack></R>.
    return QByteArray("<?xml version=\"1.0\"?>\n<") + root + ">" + fields + "</" + root + ">";
}

TEST(GatewayExchange, Table)
{
    const QByteArray abortRequest = DWPXmlGenerator::abortTransactionXML(QStringLiteral("T1"));
    const QByteArray stateRequest = DWPXmlGenerator::paymentStateXML(QStringLiteral("T1"));
    // Each row holds the document sent, the status and body the fake server returns, whether a
    // result comes back, and the expected user text, detail and server texts. A null message means
    // no error at all.
    const struct
    {
        const char* what;
        QByteArray request;
        int status;
        // Only a single lower-case success ack passes. Two acks, or "Success" with a capital, read
        // as a refusal even though the body comes back.
        QByteArray reply;
        bool answered; // the answer comes back (success, or a refusal with its texts)
        const char* message;
        // Checked only when set, since some failures carry no detail.
        const char* detail;
        // The texts of the refusal's Errors elements, in document order, expected in the error's
        // userInfo.
        QStringList serverTexts;
    } rows[] = {
        {"success",
         abortRequest,
         200,
         answer("TransactionAbortResponse", "<ack>success</ack>"),
         true,
         nullptr,
         nullptr,
         {}},
        {"a 500 with a good answer",
         abortRequest,
         500,
         answer("TransactionAbortResponse", "<ack>success</ack>"),
         true,
         nullptr,
         nullptr,
         {}},
        {"not a request",
         DWPXmlGenerator::bomDocument(DWPTransaction(DWPShoppingCart::shoppingCart())),
         200,
         {},
         false,
         "Could not communicate with the server. Please try again later.",
         "XML validation error for action: DWP_BOM",
         {}},
        {"not XML",
         abortRequest,
         200,
         "<html>Bad gateway",
         false,
         "The server did not respond properly. Please try again later.",
         nullptr,
         {}},
        {"not valid",
         abortRequest,
         200,
         answer("TransactionAbortResponse", "<ack>success</ack><surprise/>"),
         false,
         "The server did not respond properly. Please try again later.",
         nullptr,
         {}},
        {"another root",
         stateRequest,
         200,
         answer("TransactionAbortResponse", "<ack>success</ack>"),
         false,
         "The server did not respond as expected. Please try again later.",
         "expected: TransactionPaymentStateResponse -- got: TransactionAbortResponse",
         {}},
        {"refused with texts",
         abortRequest,
         200,
         answer("TransactionAbortResponse", "<ack>failure</ack><Errors>unknown transaction</Errors><Errors>sorry"
                                            "</Errors>"),
         true,
         "Your request could not be finished successfully. Please try again later, or contact the support.",
         nullptr,
         {QStringLiteral("unknown transaction"), QStringLiteral("sorry")}},
        {"two acks",
         abortRequest,
         200,
         answer("TransactionAbortResponse", "<ack>success</ack><ack>success</ack>"),
         true,
         "Your request could not be finished successfully. Please try again later, or contact the support.",
         nullptr,
         {}},
        {"capital ack",
         abortRequest,
         200,
         answer("TransactionAbortResponse", "<ack>Success</ack>"),
         true,
         "Your request could not be finished successfully. Please try again later, or contact the support.",
         nullptr,
         {}},
    };
    // Each row gets a fresh server and connection, so request counts and errors do not carry over
    // between rows.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FakeHttpServer server;
        server.addRoute({.method = "POST", .path = "/gw"}, FakeHttpReply{.status = row.status, .body = row.reply});
        DWPServerConnection connection(QUrl(server.url(QStringLiteral("/gw"))));
        DWPError error;
        // A null result means no answer was handed back. A refusal still returns its body together
        // with an error.
        const QByteArray result = connection.handleRequestWithXML(row.request, &error);
        EXPECT_EQ(!result.isNull(), row.answered);
        // A row without a message must leave the error null. For example, the 500 row's valid
        // success body is taken despite its status.
        if (!row.message) {
            EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
            continue;
        }
        EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(row.message));
        if (row.detail) {
            EXPECT_EQ(error.detailedDescription(), QString::fromLatin1(row.detail));
        }
        // The key must be present only when there are texts. An empty list must not be stored.
        EXPECT_EQ(error.userInfo().value(QString::fromLatin1(DWPErrorInfoFromXmlDocKey)).toStringList(),
                  row.serverTexts);
        EXPECT_EQ(error.userInfo().contains(QString::fromLatin1(DWPErrorInfoFromXmlDocKey)),
                  !row.serverTexts.isEmpty());
        // Every answered row that still fails is tagged as an error that occurred on the server.
        if (row.answered) {
            EXPECT_EQ(error.userInfo().value(QString::fromLatin1(DWPNotificationNameKey)),
                      QStringLiteral("_DWPErrorOccurredOnServer"));
        }
        // A document that fails request validation is never sent, so the server sees no request at
        // all.
        if (row.request.contains("DWP_BOM")) {
            EXPECT_EQ(server.requestCount(), 0u);
        }
    }
}

TEST(GatewayExchange, PostIsSentAsXmlAndKeptAcrossRedirects)
{
    FakeHttpServer server;
    // The first path only redirects. The connection must follow it to /new to get the answer.
    server.addRoute({.path = "/old"}, FakeHttpReply{.status = 302, .headerFields = {{"Location", "/new"}}});
    server.addRoute({.path = "/new"}, FakeHttpReply{.body = answer("TransactionAbortResponse", "<ack>success</ack>")});
    DWPServerConnection connection(QUrl(server.url(QStringLiteral("/old"))));
    DWPError error;
    EXPECT_TRUE(connection.abortTransactionWithID(QStringLiteral("T1"), &error));
    const auto requests = server.requests();
    // The second request, after the 302, must again be a POST with the same body and a text/xml
    // content type.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].headerValue("Content-Type"), "text/xml");
    EXPECT_EQ(requests[1].body, requests[0].body);
}

TEST(GatewayExchange, ProductInfosMustCoverEveryId)
{
    FakeHttpServer server;
    server.addRoute({.path = "/gw"},
                    FakeHttpReply{.body = answer("TransactionProductInfoResponse",
                                                 "<ack>success</ack><products><product><id>A</id><usd>1</usd>"
                                                 "<eur>1</eur></product></products><vat>19</vat>")});
    DWPServerConnection connection(QUrl(server.url(QStringLiteral("/gw"))));
    DWPError error;
    std::optional<qint64> vat;
    // The answer lists only A while A and B were asked for, so the whole call fails. The detail
    // names the missing id.
    EXPECT_FALSE(connection.productInfoForIds({QStringLiteral("A"), QStringLiteral("B")}, &vat, nullptr, &error));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("One of the selected products is not available. Please try again later."));
    EXPECT_EQ(error.detailedDescription(), QStringLiteral("no product info for id: B"));
}

TEST(GatewayExchange, UnreachableGateway)
{
    QUrl url;
    {
        FakeHttpServer server; // a port that was just closed
        url = QUrl(server.url(QStringLiteral("/gw")));
    }
    DWPServerConnection connection(url);
    DWPError error;
    // The state call returns null with a connect error that is not counted as TLS.
    EXPECT_TRUE(connection.paymentStateForTransactionID(QStringLiteral("T1"), nullptr, &error).isNull());
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not connect to the server. Please try again later."));
    EXPECT_FALSE(isSSLError(error.underlyingError()));
    // Without an error out-parameter the abort reports true even though nothing was reached.
    EXPECT_TRUE(connection.abortTransactionWithID(QStringLiteral("T1"))); // the abort is fire and forget
}

// A gateway that takes the document and never answers holds the call only until its cancel flag
// rises, and a cancelled call reads as one (not as the 17 s time-out or an unreachable gateway).
TEST(GatewayExchange, RaisingTheCancelFlagEndsACallTheGatewayNeverAnswers)
{
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard); // only the cancel ends the call
    FakeHttpServer server;
    // The stalled route takes the request and never replies.
    server.addRoute({.method = "POST", .path = "/gw"}, FakeHttpReply{.stall = true});
    std::atomic<bool> cancel{false};
    DWPServerConnection connection(QUrl(server.url(QStringLiteral("/gw"))));
    connection.setCancelFlag(&cancel);
    DWPError error;
    // The flag rises only once the server has received the request, so the cancel hits a call
    // already waiting for its answer.
    std::thread raise([&] {
        if (server.waitForRequests(1))
            cancel = true;
    });
    EXPECT_TRUE(dw::test::returnsByItself(
        [&] { EXPECT_TRUE(connection.paymentStateForTransactionID(QStringLiteral("T1"), nullptr, &error).isNull()); },
        [&] { server.stop(); }))
        << "the call waited for the gateway";
    raise.join();
    // The stalled request must be given up by the client, not left running.
    EXPECT_TRUE(server.waitForHeldRequestsGivenUp(1)) << "the call was left running";
    // A cancelled call shows the same user text as an unreachable gateway. Its underlying error
    // carries the code −999 and does not count as TLS.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not connect to the server. Please try again later."));
    EXPECT_EQ(error.underlyingError().code(), -999);
    EXPECT_FALSE(isSSLError(error.underlyingError()));
}

TEST(GatewayExchange, SelfSignedGatewayIsATlsError)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(dw::test::kEventGuardMilliseconds));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    // The fake gateway serves TLS with that certificate and key.
    dw::test::FakeGatewayProcess gateway({QStringLiteral("--tls"), cert, key});
    DWPServerConnection connection(QUrl(gateway.baseURL() + QStringLiteral("/dwpayment/gateway/dwpayment")));
    DWPError error;
    // An empty iframe URL means the request failed before any answer was read.
    EXPECT_TRUE(connection.iFrameURLForTransactionID(QStringLiteral("T1"), &error).isEmpty());
    // Not "could not connect": the buyer learns that the gateway's identity is in doubt.
    EXPECT_TRUE(error.localizedDescription().startsWith(
        QStringLiteral("The identity of the store’s payment gateway could not be verified")))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().endsWith(QStringLiteral("Please try again later.")));
    EXPECT_TRUE(isSSLError(error.underlyingError())) << error.underlyingError().localizedDescription().toStdString();
}

// The gateway is bounded like every remote: an answer too large, one that trickles and one that
// never comes end the exchange within the bounds, and the buyer reads what happened and where.
TEST(GatewayExchange, AHostileGatewayEndsTheExchangeWithinItsBounds)
{
    // Each row carries a reply, a time scale, and words its error text must contain. The answer
    // size limit is passed in to build the rows.
    for (const auto& row : dw::test::hostileReplies(DWPXmlPostRequst::kMaximumAnswerBytes)) {
        SCOPED_TRACE(row.name);
        // The scale applies to this row only and is undone when the loop body ends.
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        FakeHttpServer server;
        // The route sets no method or path, so it answers the request sent to /gw.
        server.addRoute({}, row.reply);
        DWPServerConnection connection(QUrl(server.url(QStringLiteral("/gw"))));
        DWPError error;
        EXPECT_TRUE(connection.paymentStateForTransactionID(QStringLiteral("T1"), nullptr, &error).isNull());
        const QString text = error.localizedDescription();
        EXPECT_TRUE(text.contains(row.words)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("the store’s payment gateway"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Please try again later.")));
        // Every row must end as a stopped exchange, whether the reply was too large, too slow or
        // never came.
        EXPECT_TRUE(isStoppedExchangeError(error.underlyingError()));
        server.stop();
    }
}

// The gateway may take its 17 s to begin an answer (it asks the payment provider first): an
// answer that begins within them is taken however short, one that begins after them is not.
TEST(GatewayExchange, AnAnswerThatBeginsWithinTheGatewaysTimeIsTaken)
{
    // Each row gives a delay before the answer begins and whether that answer must still be read.
    for (const dw::test::LateAnswer& row : dw::test::lateAnswers(17)) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale scale(row.millisecondsPerSecond);
        FakeHttpServer server;
        server.addRoute(
            {}, FakeHttpReply{.body = answer("TransactionAbortResponse", "<ack>success</ack>"), .delay = row.delay});
        DWPServerConnection connection(QUrl(server.url(QStringLiteral("/gw"))));
        DWPError error;
        // The abort returns true only when the answer was read within the bound.
        EXPECT_EQ(connection.abortTransactionWithID(QStringLiteral("T1"), &error), row.read);
        if (row.read) {
            EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        } else {
            EXPECT_TRUE(isStoppedExchangeError(error.underlyingError()))
                << error.underlyingError().localizedDescription().toStdString();
            // The answer never begins: the text names the bound that ended the wait.
            EXPECT_TRUE(error.underlyingError().localizedDescription().contains(QStringLiteral("17 seconds")))
                << error.underlyingError().localizedDescription().toStdString();
        }
        server.stop();
    }
}

TEST(GatewayExchange, SslErrorCodes)
{
    // Codes −1200, −1205 and −2000 count as TLS errors. Their neighbours −1199 and −1206, and
    // −1001, do not.
    for (const qint64 code : {-1200, -1205, -2000})
        EXPECT_TRUE(isSSLError(DWPError::foreign(QStringLiteral("NSURLErrorDomain"), code, {}))) << code;
    for (const qint64 code : {-1199, -1206, -1001})
        EXPECT_FALSE(isSSLError(DWPError::foreign(QStringLiteral("NSURLErrorDomain"), code, {}))) << code;
    // The domain is checked too: −1200 outside the URL error domain does not count.
    EXPECT_FALSE(isSSLError(DWPError::foreign(QStringLiteral("XMLParserErrorDomain"), -1200, {})));
}

// The project's fake gateway keeps a card gateway's timeline: "Pay now" takes the money before it
// answers, and a transaction's money once, a declined card takes nothing, the payment state says
// "unpaid" until the money is taken and "paid" only once it is, and an abort of a charged
// transaction is refused unless told otherwise; what follows the charge is switched at run time.
TEST(GatewayExchange, FakeGatewayTakesTheMoneyBeforeItAnswers)
{
    // The --pending 1 argument goes with the single "pending" state read after the charge below.
    dw::test::FakeGatewayProcess gateway({QStringLiteral("--pending"), QStringLiteral("1")});
    DWPServerConnection connection(QUrl(gateway.baseURL() + QStringLiteral("/dwpayment/gateway/dwpayment")));
    DWPError error;
    std::optional<qint64> vat;
    QByteArray xslt;
    // Both vat and xslt are asked for here, and the price comes back as text in whole minor units,
    // "2500" for eur.
    const auto infos = connection.productInfoForIds({QStringLiteral("licence.single")}, &vat, &xslt, &error);
    ASSERT_TRUE(error.isNull()) << error.detailedDescription().toStdString();
    ASSERT_TRUE(infos);
    EXPECT_EQ(infos->value(QStringLiteral("licence.single")).toMap().value(QStringLiteral("eur")),
              QStringLiteral("2500"));
    EXPECT_EQ(vat, 19);
    EXPECT_TRUE(xslt.contains("DWP_MiniStore"));

    const QUrl page = connection.iFrameURLForTransactionID(QStringLiteral("FAKE-1"), &error);
    // The iframe URL carries the transaction and the language as its query.
    EXPECT_EQ(page.query(), QStringLiteral("transactionID=FAKE-1&lang=en"));
    const auto send = [&gateway](const QString& path, const QByteArray& form = {}) {
        return sendToGateway(gateway, path, form);
    };
    // Returns the state with its payload and fails the test on any error while asking.
    const auto stateOf = [&connection](const char* id) {
        DWPError stateError;
        QByteArray payload;
        const QString state = connection.paymentStateForTransactionID(QString::fromLatin1(id), &payload, &stateError);
        EXPECT_TRUE(stateError.isNull()) << stateError.detailedDescription().toStdString();
        return std::make_pair(state, payload);
    };
    EXPECT_EQ(stateOf("FAKE-1").first, QStringLiteral("unpaid")) << "paid before the money was taken";

    // A card the bank declines: nothing is taken, the page says so, and the buyer may pay anew.
    const dw::HttpResponse declined = send(QStringLiteral("/pay/now"), "transactionID=FAKE-1&card=4000+0000+0000+0002");
    EXPECT_EQ(declined.status, 200);
    EXPECT_TRUE(declined.body.contains("<p id=\"declined\">")) << declined.body.constData();
    EXPECT_EQ(stateOf("FAKE-1").first, QStringLiteral("unpaid"));

    // "Pay now": the money, then the way back to the store.
    const dw::HttpResponse paid = send(QStringLiteral("/pay/now"), "transactionID=FAKE-1");
    ASSERT_TRUE(paid.ok());
    // A successful "Pay now" answers with a 303 redirect whose Location leads back to the store
    // with msgType=return.
    EXPECT_EQ(paid.status, 303);
    EXPECT_TRUE(dw::headerValue(paid.headerFields, "Location").contains("msgType=return&transactionID=FAKE-1"));
    EXPECT_EQ(stateOf("FAKE-1").first, QStringLiteral("pending")); // the confirmation lags a poll
    // Once paid, the payload is the licence text for that transaction.
    EXPECT_EQ(stateOf("FAKE-1"), std::make_pair(QStringLiteral("paid"), QByteArray("licence for FAKE-1")));
    DWPError abortError;
    // The check passes when the abort returns false or reports an error, the two ways a refusal
    // can show.
    EXPECT_FALSE(connection.abortTransactionWithID(QStringLiteral("FAKE-1"), &abortError) && abortError.isNull())
        << "a charged transaction was taken back";
    // The same payment again (a browser resends what a connection lost): the way back, nothing taken.
    const dw::HttpResponse again = send(QStringLiteral("/pay/now"), "transactionID=FAKE-1");
    // A resent payment for an already charged transaction redirects back again without charging
    // twice.
    EXPECT_EQ(again.status, 303);

    // What follows the charge, switched at run time.
    const struct
    {
        const char* mode;
        const char* transaction;
        int status; // 0: no answer, or not the whole of one
    } answers[] = {{"drop", "FAKE-2", 0}, {"cut", "FAKE-5", 0}, {"500html", "FAKE-6", 500}, {"500text", "FAKE-7", 500}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.mode);
        // Switches the "Pay now" mode on the running gateway before each payment.
        ASSERT_EQ(send(QStringLiteral("/control?pay-now=%1").arg(QString::fromLatin1(answer.mode))).status, 200);
        const dw::HttpResponse reply =
            send(QStringLiteral("/pay/now"), "transactionID=" + QByteArray(answer.transaction));
        // A reply that is not ok counts as 0. So drop and cut must fail at the HTTP level, while
        // both 500 modes still return a status.
        EXPECT_EQ(reply.ok() ? reply.status : 0, answer.status);
    }
    // After this, state queries answer "failed" and an abort of a charged transaction is accepted.
    ASSERT_EQ(send(QStringLiteral("/control?state=failed&abort-paid=accept")).status, 200);
    EXPECT_EQ(stateOf("FAKE-2").first, QStringLiteral("failed"));
    EXPECT_TRUE(connection.abortTransactionWithID(QStringLiteral("FAKE-2"), &abortError) && abortError.isNull());
    EXPECT_EQ(stateOf("FAKE-2").first, QStringLiteral("aborted"));
    // An unknown state name is rejected with 400.
    EXPECT_EQ(send(QStringLiteral("/control?state=sold")).status, 400);

    const QJsonObject counts = QJsonDocument::fromJson(send(QStringLiteral("/control/counts")).body).object();
    // FAKE-1 saw a decline, a charge and a resend. That makes one charge and three attempts, one
    // for each "Pay now" post.
    EXPECT_EQ(counts[QLatin1String("charges")][QLatin1String("FAKE-1")].toInt(), 1);
    EXPECT_EQ(counts[QLatin1String("attempts")][QLatin1String("FAKE-1")].toInt(), 3);
    // Every mode charged once, even though its answer was lost or was an error.
    for (const auto& answer : answers)
        EXPECT_EQ(counts[QLatin1String("charges")][QLatin1String(answer.transaction)].toInt(), 1) << answer.mode;
    // Two aborts of charged transactions: the refused one on FAKE-1 and the accepted one on
    // FAKE-2.
    EXPECT_EQ(counts[QLatin1String("abortsOfCharged")].toInt(), 2);
}

// The fake gateway's page shapes and its refusals, switched at run time: a script's "Pay now" is
// answered with the return link to follow; a bank's page on another host comes between "Pay now"
// and the charge; a gateway may refuse every abort, never answer one, or refuse to tell a state.
TEST(GatewayExchange, FakeGatewayHasTheShapesAndRefusalsOfRealOnes)
{
    const dw::ScopedHttpTimeScale fast(250); // an abort never answered times out within seconds
    dw::test::FakeGatewayProcess gateway;
    DWPServerConnection connection(QUrl(gateway.baseURL() + QStringLiteral("/dwpayment/gateway/dwpayment")));
    const auto send = [&gateway](const QString& path, const QByteArray& form = {}) {
        return sendToGateway(gateway, path, form);
    };
    // Reads one transaction's charge count from /control/counts. An id that is not listed reads 0.
    const auto charges = [&send](const char* id) {
        const QJsonObject counts = QJsonDocument::fromJson(send(QStringLiteral("/control/counts")).body).object();
        return counts[QLatin1String("charges")][QLatin1String(id)].toInt();
    };

    // In script mode the pay page calls fetch, and "Pay now" answers 200 with JSON holding the
    // return URL instead of a redirect.
    ASSERT_EQ(send(QStringLiteral("/control?page=script")).status, 200);
    EXPECT_TRUE(send(QStringLiteral("/pay?transactionID=FAKE-1")).body.contains("fetch("));
    const dw::HttpResponse byScript = send(QStringLiteral("/pay/now"), "transactionID=FAKE-1");
    EXPECT_EQ(byScript.status, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(byScript.body)
                    .object()[QLatin1String("returnURL")]
                    .toString()
                    .contains(QStringLiteral("msgType=return&transactionID=FAKE-1")));
    EXPECT_EQ(charges("FAKE-1"), 1);

    ASSERT_EQ(send(QStringLiteral("/control?page=bank")).status, 200);
    const dw::HttpResponse toTheBank = send(QStringLiteral("/pay/now"), "transactionID=FAKE-2");
    EXPECT_EQ(toTheBank.status, 303);
    const QUrl bank(QString::fromUtf8(dw::headerValue(toTheBank.headerFields, "Location")));
    EXPECT_EQ(bank.host(), QStringLiteral("localhost"));
    EXPECT_EQ(charges("FAKE-2"), 0) << "charged before the bank's confirmation";
    EXPECT_TRUE(send(bank.path() + u'?' + bank.query()).body.contains("/bank/confirm"));
    const dw::HttpResponse confirmed = send(QStringLiteral("/bank/confirm"), "transactionID=FAKE-2");
    EXPECT_EQ(confirmed.status, 303);
    EXPECT_EQ(QUrl(QString::fromUtf8(dw::headerValue(confirmed.headerFields, "Location"))).host(),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(charges("FAKE-2"), 1);

    // The bank asks the buyer to confirm in their banking app: a payment is under way until they
    // have, and the money is taken then.
    ASSERT_EQ(send(QStringLiteral("/control?page=3ds")).status, 200);
    // The 3ds page polls /3ds/status. Until the buyer confirms, the state reads "pending" and
    // nothing is charged.
    EXPECT_TRUE(send(QStringLiteral("/pay/now"), "transactionID=FAKE-4").body.contains("/3ds/status"));
    EXPECT_EQ(connection.paymentStateForTransactionID(QStringLiteral("FAKE-4"), nullptr, nullptr),
              QStringLiteral("pending"));
    EXPECT_TRUE(send(QStringLiteral("/3ds/status?transactionID=FAKE-4")).body.contains("\"confirmed\": false"));
    EXPECT_EQ(charges("FAKE-4"), 0) << "charged before the buyer confirmed";
    // A /control call confirms on the buyer's behalf. The next status poll returns the way back,
    // and the charge follows.
    ASSERT_EQ(send(QStringLiteral("/control?confirm=FAKE-4")).status, 200);
    EXPECT_TRUE(send(QStringLiteral("/3ds/status?transactionID=FAKE-4")).body.contains("msgType=return"));
    EXPECT_EQ(charges("FAKE-4"), 1);

    // The bank's frame, on its own host, asks at the payment's very address without a card: it
    // takes nothing and reaches the gateway as no payment.
    ASSERT_EQ(send(QStringLiteral("/control?page=3ds-frame")).status, 200);
    // The first "Pay now", carrying a card, answers with a page that points at the bank's frame
    // for this transaction.
    const QByteArray framePage = send(QStringLiteral("/pay/now"), "transactionID=FAKE-5&card=4111").body;
    EXPECT_TRUE(framePage.contains("/bank/frame?transactionID=FAKE-5")) << framePage.constData();
    EXPECT_TRUE(send(QStringLiteral("/bank/frame?transactionID=FAKE-5")).body.contains("/pay/now"));
    // The frame's own post without a card answers unconfirmed JSON. It is not counted as an
    // attempt, so attempts stay at 1.
    EXPECT_TRUE(send(QStringLiteral("/pay/now"), "transactionID=FAKE-5").body.contains("\"confirmed\": false"));
    ASSERT_EQ(send(QStringLiteral("/control?confirm=FAKE-5")).status, 200);
    EXPECT_TRUE(send(QStringLiteral("/pay/now"), "transactionID=FAKE-5").body.contains("msgType=return"));
    EXPECT_EQ(charges("FAKE-5"), 1);
    EXPECT_EQ(QJsonDocument::fromJson(send(QStringLiteral("/control/counts")).body)
                  .object()[QLatin1String("attempts")][QLatin1String("FAKE-5")]
                  .toInt(),
              1);

    // Every answer may close its connection, so that each request comes on a new one.
    EXPECT_FALSE(dw::headerValue(send(QStringLiteral("/control?keep-alive=no")).headerFields, "Connection").isEmpty());

    DWPError error;
    ASSERT_EQ(send(QStringLiteral("/control?state=refuse")).status, 200);
    // In refuse mode the state call returns null with its error set.
    EXPECT_TRUE(connection.paymentStateForTransactionID(QStringLiteral("FAKE-2"), nullptr, &error).isNull());
    EXPECT_FALSE(error.isNull());
    // lastError stays null, because the gateway did answer, only with a refusal.
    EXPECT_TRUE(connection.lastError().isNull()) << "a refusal is an answer";
    const struct
    {
        const char* mode;
        bool answered;
    } aborts[] = {{"refuse", true}, {"hang", false}};
    for (const auto& abort : aborts) {
        SCOPED_TRACE(abort.mode);
        ASSERT_EQ(send(QStringLiteral("/control?abort=%1").arg(QString::fromLatin1(abort.mode))).status, 200);
        error = {};
        // Either way the unpaid FAKE-3 must not be reported as aborted.
        EXPECT_FALSE(connection.abortTransactionWithID(QStringLiteral("FAKE-3"), &error) && error.isNull())
            << "an unpaid transaction's abort was taken";
        EXPECT_EQ(connection.lastError().isNull(), abort.answered);
    }
    // Both switches go in one query: aborts are answered again and state reads "paid". After that,
    // the abort of FAKE-3 succeeds.
    ASSERT_EQ(send(QStringLiteral("/control?abort=answer&state=paid")).status, 200);
    EXPECT_TRUE(connection.abortTransactionWithID(QStringLiteral("FAKE-3"), &error) && error.isNull());
}

} // namespace

namespace {

class EntryObject : public dw::test::StoreChecksTest
{};

TEST_F(EntryObject, PrefetchAsksOnceAndPricesFollowTheBuyersCurrency)
{
    FakeHttpServer server;
    server.addRoute({.path = "/dwpayment/gateway/dwpayment"},
                    FakeHttpReply{.body = answer("TransactionProductInfoResponse",
                                                 "<ack>success</ack><products><product><id>A</id><usd>1000</usd>"
                                                 "<eur>1000</eur></product></products><vat>19</vat>"
                                                 "<xslt>PHg+PC94Pg==</xslt>")});
    // The controller sends its product request to the store base URL stored in user defaults.
    dw::UserDefaults::standard().setObject(server.url(), QString::fromLatin1(DWPStoreBaseURLKey));
    DWPaymentController controller;
    // The duplicate id is merged, so there is one request whose body names A once.
    ASSERT_TRUE(controller.fetchExternalDataForProductIDs({QStringLiteral("A"), QStringLiteral("A")}));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body.count("<id>A</id>"), 1);
    // The VAT rate arrives as a qint64 in a QVariant.
    EXPECT_EQ(controller.vatRate(), QVariant(qint64(19)));

    dw::UserDefaults::standard().setObject(QStringLiteral("DE"), QString::fromLatin1(dw::payment::DWPUserCountry));
    // The price 1000 is in minor units. For the DE buyer, EUR 10.00 plus 19% VAT gives 11.90.
    EXPECT_EQ(controller.prices(), (QVariantMap{{QStringLiteral("A"), QStringLiteral("EUR 11.90")}}));
    dw::UserDefaults::standard().setObject(QStringLiteral("US"), QString::fromLatin1(dw::payment::DWPUserCountry));
    // For the US buyer, the USD price is shown as 10.00 with no VAT added.
    EXPECT_EQ(controller.prices(), (QVariantMap{{QStringLiteral("A"), QStringLiteral("USD 10.00")}}));

    server.stop();
    // With the server stopped, the fetch fails.
    EXPECT_FALSE(controller.fetchExternalDataForProductIDs({QStringLiteral("A")}));
    EXPECT_EQ(controller.productInfos().size(), 1); // a failed fetch keeps what was there
}

} // namespace
