#pragma once
// Two buyers' store sessions at the same moment, each in a process of its own, against one gateway
// whose "Pay now" takes the money before it answers, with one kept-purchases file between them.
// Each is killed with kill -9 before the gateway answered its "Pay now", or one of them is answered
// first; the program's next start, a process of its own too, must still tell every purchase.
#include "PaySheetFixture.h"
#include "PurchaseSessionProcess.h"

#include "DWPayment/DWPUnsettledPurchases.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <mutex>
#include <sys/types.h>
#include <unistd.h>

namespace dw::test {

using BuyerProcess = PurchaseSessionProcess;

// Whether the gateway answers one of the two "Pay now"s; each program runs the rounds of one.
enum class Answers { NoneAnswered, OneAnswered };

// A gateway that numbers every new transaction and charges one at its own "Pay now". It answers the
// first `m_answeredPayNows` presses with the return link and never answers the others. It says
// "paid" of a charged transaction once it answered its "Pay now" or the buyers are gone
// (`m_buyersGone`), and "pending" before: a sheet still waiting learns nothing before its kill.

class TwoBuyersAtOnce : public StoreChecksTest, public testing::WithParamInterface<Answers>
{
protected:
    TwoBuyersAtOnce()
    {
        dw::UserDefaults::standard().setObject(m_gateway.url(), QString::fromLatin1(DWPStoreBaseURLKey));
        m_gateway.addRoute({.method = "GET", .path = "/QuillmartVodar/DWPayment/mini_store.plist"},
                           FakeHttpReply{.body = dw::test::fixture(QStringLiteral("DWPayment/Catalogue.plist"))});
        m_gateway.addRoute({.method = "POST", .path = "/dwpayment/gateway/dwpayment"},
                           [this](const FakeHttpRequest& request) { return answerGateway(request.body); });
        m_gateway.addRoute({.method = "GET", .path = "/pay"}, [this](const FakeHttpRequest& request) {
            return FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}},
                                 .body = "<html><body><form method=\"post\" action=\"" + m_gateway.url().toUtf8() +
                                         "/pay/now?" + request.query +
                                         "\"><button type=\"submit\" id=\"payLink\">Pay now</button></form>"
                                         "</body></html>"};
        });
        m_gateway.addRoute({.method = "POST", .path = "/pay/now"}, [this](const FakeHttpRequest& request) {
            const std::lock_guard lock(m_mutex);
            ++m_charges[QString::fromUtf8(request.query.mid(2))]; // the money is taken before anything is answered
            if (m_answeredPayNows <= 0)
                return FakeHttpReply{.stall = true};
            --m_answeredPayNows;
            m_answered << QString::fromUtf8(request.query.mid(2));
            return FakeHttpReply{.status = 303,
                                 .headerFields = {{"Location", m_gateway.url().toUtf8() +
                                                                   "/dwpayment/gateway/easydebit?msgType=return&t=1"}}};
        });
        m_gateway.addRoute(
            {.method = "GET", .path = "/dwpayment/gateway/easydebit"},
            FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}}, .body = "<html><body>Thanks</body></html>"});
    }

    ~TwoBuyersAtOnce() override { m_gateway.stop(); }

    FakeHttpReply answerGateway(const QByteArray& body)
    {
        static const QRegularExpression idPattern(QStringLiteral("<transactionID>([^<]*)</transactionID>"));
        const QString id = idPattern.match(QString::fromUtf8(body)).captured(1);
        const std::lock_guard lock(m_mutex);
        if (body.contains("<TransactionProductInfoRequest")) {
            QByteArray products;
            for (const char* product :
                 {"licence.single", "licence.family", "extra.templates", "extra.support", "upgrade.a", "upgrade.b"})
                products += QByteArray("<product><id>") + product + "</id><usd>1000</usd><eur>1000</eur></product>";
            return {.body = gatewayAnswer("TransactionProductInfoResponse",
                                          "<products>" + products + "</products><vat>19</vat><xslt>" +
                                              dw::test::storePageXslt().toBase64() + "</xslt>")};
        }
        if (body.contains("<TransactionCreateRequest")) {
            m_created << QStringLiteral("T-%1").arg(m_created.size() + 1);
            return {.body = gatewayAnswer("TransactionCreateResponse",
                                          "<transactionID>" + m_created.last().toUtf8() + "</transactionID>")};
        }
        if (body.contains("<TransactionIFrameRequest"))
            return {.body = gatewayAnswer("TransactionIFrameResponse",
                                          "<url>" + m_gateway.url().toUtf8() + "/pay?t=" + id.toUtf8() + "</url>")};
        if (body.contains("<TransactionPaymentStateRequest"))
            return {.body = gatewayAnswer("TransactionPaymentStateResponse",
                                          m_charges.value(id) > 0 && (m_buyersGone || m_answered.contains(id))
                                              ? "<payState>paid</payState>"
                                              : "<payState>pending</payState>")};
        if (body.contains("<TransactionAbortRequest")) {
            if (m_charges.value(id) > 0) {
                // A charged transaction is not taken back: the buyer would have paid for nothing.
                ++m_abortsOfCharged;
                return {.body = "<?xml version=\"1.0\"?>\n<TransactionAbortResponse><ack>failure</ack>"
                                "<Errors>paid</Errors></TransactionAbortResponse>"};
            }
            return {.body = gatewayAnswer("TransactionAbortResponse", "")};
        }
        return {.status = 400};
    }

    QString gatewaySaw() const
    {
        static const QRegularExpression root(QStringLiteral("<(Transaction[A-Za-z]*Request)"));
        QStringList seen;
        for (const auto& request : m_gateway.requests())
            seen << QString::fromUtf8(request.method + ' ' + request.path + ' ' + request.query) + u' ' +
                        root.match(QString::fromUtf8(request.body)).captured(1);
        return seen.join(QStringLiteral(", "));
    }

    int totalCharges()
    {
        const std::lock_guard lock(m_mutex);
        int total = 0;
        for (const int charges : m_charges)
            total += charges;
        return total;
    }

    FakeHttpServer m_gateway;
    std::mutex m_mutex;
    QStringList m_created;        // the transactions the gateway made, in turn
    QMap<QString, int> m_charges; // per transaction
    int m_answeredPayNows = 0;
    QSet<QString> m_answered; // the transactions whose "Pay now" was answered
    bool m_buyersGone = false;
    int m_abortsOfCharged = 0;
};

// Both buyers reach "Pay now" and are charged at the same moment; then both are killed before the
// answer, or one is answered and told first. Rounds repeat so that the two processes' changes of
// the kept purchases interleave differently. Whatever the order, every purchase is kept until it
// was told, each is told once, each is charged once and no charged one is aborted.
TEST_P(TwoBuyersAtOnce, EveryPurchaseIsToldAfterBothWereKilled)
{
    const struct
    {
        const char* name;
        int answeredPayNows;
    } rows[] = {
        {"both killed before the answer", 0},
        {"one answered and told, one killed", 1},
    };
    constexpr int kRounds = 3;
    for (const auto& row : rows) {
        if ((row.answeredPayNows > 0) != (GetParam() == Answers::OneAnswered))
            continue;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(QStringLiteral("%1, round %2").arg(QString::fromLatin1(row.name)).arg(round).toStdString());
            const int chargesBefore = totalCharges();
            {
                const std::lock_guard lock(m_mutex);
                m_answeredPayNows = row.answeredPayNows;
                m_buyersGone = false;
            }
            const QStringList arguments{QStringLiteral("buy"), m_gateway.url(), m_dns.address(),
                                        QStringLiteral("--pay-now")};
            BuyerProcess first(arguments);
            BuyerProcess second(arguments);
            // What each buyer said, and how far the gateway saw them get, for a wait that failed.
            const auto buyersLines = [&] {
                return QString(first.lines() + QStringLiteral(" // ") + second.lines() +
                               QStringLiteral(" // gateway: ") + gatewaySaw())
                    .toStdString();
            };
            ASSERT_TRUE(waitUntil([&] {
                return totalCharges() == chargesBefore + 2 || first.hasEnded() || second.hasEnded();
            })) << buyersLines();
            ASSERT_EQ(totalCharges(), chargesBefore + 2) << buyersLines();
            QStringList toldBefore;
            if (row.answeredPayNows > 0) {
                ASSERT_TRUE(waitUntil([&] { return !first.told().isEmpty() || !second.told().isEmpty(); }))
                    << buyersLines();
                toldBefore = first.told() + second.told();
            }
            ASSERT_FALSE(first.hasEnded()) << buyersLines();
            ASSERT_FALSE(second.hasEnded()) << buyersLines();
            QStringList ids;
            {
                const std::lock_guard lock(m_mutex);
                ids = m_created.mid(m_created.size() - 2);
            }
            ASSERT_EQ(ids.size(), 2);
            // Each one not told yet is on disk, marked as one whose "Pay now" went out.
            const auto kept = DWPUnsettledPurchases::records();
            EXPECT_EQ(kept.size(), 2 - toldBefore.size()) << buyersLines();
            for (const auto& record : kept)
                EXPECT_EQ(record.stage, DWPUnsettledPurchases::Stage::PayNow) << record.transactionID.toStdString();
            first.kill();
            second.kill();
            {
                const std::lock_guard lock(m_mutex);
                m_buyersGone = true;
            }

            BuyerProcess start({QStringLiteral("next-start"), m_gateway.url()});
            ASSERT_TRUE(waitUntil([&] { return start.said(QStringLiteral("settled")) || start.hasEnded(); }));
            ASSERT_TRUE(start.said(QStringLiteral("settled"))) << start.lines().toStdString();
            const QStringList told = toldBefore + start.told();
            EXPECT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
            for (const QString& id : ids) {
                SCOPED_TRACE(id.toStdString());
                const QStringList aboutIt = told.filter(QRegularExpression(QRegularExpression::escape(id) + u"\\b"));
                ASSERT_EQ(aboutIt.size(), 1) << told.join(u'\n').toStdString();
                EXPECT_TRUE(aboutIt[0].contains(QStringLiteral("has gone through"))) << aboutIt[0].toStdString();
                const std::lock_guard lock(m_mutex);
                EXPECT_EQ(m_charges.value(id), 1);
            }
            EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty()) << "still kept after its outcome was told";
        }
    }
    const std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_created.size(), 2 * kRounds);
    EXPECT_EQ(m_abortsOfCharged, 0);
}

} // namespace dw::test
