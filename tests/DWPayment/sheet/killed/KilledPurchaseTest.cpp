// The store killed with kill -9 at each moment of a purchase that matters, in a process of its own,
// against a gateway whose "Pay now" takes the money before it answers; then the program's next
// start, a process of its own too, asks the gateway and tells the buyer.
#include "PaySheetFixture.h"
#include "PurchaseSessionProcess.h"

#include "DWPayment/DWPUnsettledPurchases.h"

#include <QProcess>
#include <csignal>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

using dw::test::FakeHttpReply;
using dw::test::gatewayAnswer;
using dw::test::waitUntil;

using Session = dw::test::PurchaseSessionProcess;

// When the store is killed: before "Pay now", after the gateway took the money but before it
// answered (sent by a form or a script's request, or by whatever else a page sends after the
// buyer's click), while the sheet polls the payment's state. Each moment is a test of its own, so that
// ctest can run them apart (tests/DWPayment/CMakeLists.txt).
// (A charge sent by a GET, or by a page that sends on its own, is a moment of its own: a test each.)
enum class Moment { PaymentPage, Charged, ChargedByAGet, ChargedByThePageItself, StatePolled };

class KilledPurchase : public dw::test::PaySheetTest, public testing::WithParamInterface<Moment>
{
protected:
    // The program's next start: what it told once it had asked about every kept purchase.
    QStringList nextStart()
    {
        Session start({QStringLiteral("next-start"), m_gateway.url()});
        EXPECT_TRUE(waitUntil([&] { return start.said(QStringLiteral("settled")) || start.hasEnded(); }));
        EXPECT_TRUE(start.said(QStringLiteral("settled"))) << start.lines().toStdString();
        return start.told();
    }
};

// A kill before "Pay now", after the gateway took the money but before it answered, and while the
// sheet polls the payment's state. Whatever the moment, one purchase is charged at most once, a
// charged one is never aborted, and every outcome is told at a next start (one that cannot be told
// yet is asked about again at the one after).
TEST_P(KilledPurchase, AKillAtEachMomentIsToldAtTheNextStart)
{
    struct Start
    {
        const char* state; // what the gateway says of the payment then
        const char* told;  // what the buyer reads (none: nothing)
    };
    const struct
    {
        const char* name;
        Moment killedAt;
        std::optional<FakeHttpReply> payNowAnswer; // what follows the charge (none: the return link)
        std::vector<Start> starts;
        int aborts;
        PageShape shape = PageShape::Form;
    } rows[] = {
        {"before Pay now", Moment::PaymentPage, std::nullopt, {{"pending", nullptr}}, 1},
        {"after the charge, before the answer; paid",
         Moment::Charged,
         FakeHttpReply{.stall = true},
         {{"paid", "has gone through"}},
         0},
        {"after the charge, before the answer; failed",
         Moment::Charged,
         FakeHttpReply{.stall = true},
         {{"failed", "as failed"}},
         0},
        {"sent by a script, after the charge, before the answer; paid",
         Moment::Charged,
         FakeHttpReply{.stall = true},
         {{"paid", "has gone through"}},
         0,
         PageShape::Script},
        {"sent by a script's GET, after the charge, before the answer; paid",
         Moment::ChargedByAGet,
         FakeHttpReply{.stall = true},
         {{"paid", "has gone through"}},
         0,
         PageShape::ScriptGet},
        {"sent by a hidden frame, after the charge, its answer lost; failed",
         Moment::ChargedByAGet,
         FakeHttpReply{.body = "<html>" + QByteArray(400, ' ') + "</html>", .cutAfterBytes = 200},
         {{"failed", "as failed"}},
         0,
         PageShape::Frame},
        {"sent by an event stream, after the charge, answered 500; paid",
         Moment::ChargedByAGet,
         FakeHttpReply{.status = 500},
         {{"paid", "has gone through"}},
         0,
         PageShape::EventSource},
        {"sent by a page that reloads itself, after the charge, before the answer; paid",
         Moment::ChargedByThePageItself,
         FakeHttpReply{.stall = true},
         {{"pending", "do not pay again"}, {"paid", "has gone through"}},
         0,
         PageShape::Reload},
        {"sent by a timer's form, after the charge, before the answer; failed",
         Moment::ChargedByThePageItself,
         FakeHttpReply{.stall = true},
         {{"failed", "as failed"}},
         0,
         PageShape::Timer},
        {"while the state is polled",
         Moment::StatePolled,
         std::nullopt,
         {{"pending", "do not pay again"}, {"paid", "has gone through"}},
         0},
    };
    for (const auto& row : rows) {
        if (row.killedAt != GetParam())
            continue;
        SCOPED_TRACE(row.name);
        (void)DWPUnsettledPurchases::forget(QStringLiteral("T-7"));
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        {
            std::lock_guard lock(m_statesMutex);
            m_charges = 0;
            m_abortsOfCharged = 0;
        }
        scriptPaymentStates({});
        useChargingPage(row.payNowAnswer, row.shape);

        QStringList arguments{QStringLiteral("buy"), m_gateway.url(), m_dns.address()};
        if (row.killedAt != Moment::PaymentPage)
            arguments << QStringLiteral("--pay-now");
        Session buyer(arguments);
        switch (row.killedAt) {
        case Moment::PaymentPage:
            ASSERT_TRUE(waitUntil([&] { return buyer.said(QStringLiteral("payment page")) || buyer.hasEnded(); }));
            ASSERT_TRUE(buyer.said(QStringLiteral("payment page"))) << buyer.lines().toStdString();
            break;
        case Moment::Charged:
        case Moment::ChargedByAGet:
        case Moment::ChargedByThePageItself:
            ASSERT_TRUE(waitUntil([&] { return charges() == 1 || buyer.hasEnded(); })) << buyer.lines().toStdString();
            break;
        case Moment::StatePolled: {
            ASSERT_TRUE(waitUntil([&] { return charges() == 1 || buyer.hasEnded(); })) << buyer.lines().toStdString();
            const int polls = requestsWith("<TransactionPaymentStateRequest");
            ASSERT_TRUE(waitUntil([&] { return requestsWith("<TransactionPaymentStateRequest") > polls; }));
            break;
        }
        }
        ASSERT_FALSE(buyer.hasEnded()) << buyer.lines().toStdString();
        // The purchase is on disk before the moment of the kill, at the stage it had reached.
        const auto kept = DWPUnsettledPurchases::records();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].stage, row.killedAt == Moment::PaymentPage ? DWPUnsettledPurchases::Stage::PaymentPage
                                                                     : DWPUnsettledPurchases::Stage::PayNow);
        buyer.kill();

        for (const Start& start : row.starts) {
            scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                        QByteArray("<payState>") + start.state + "</payState>")}});
            const QStringList told = nextStart();
            if (!start.told) {
                EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
                continue;
            }
            ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
            EXPECT_TRUE(told[0].contains(QString::fromLatin1(start.told))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("T-7"))) << told[0].toStdString();
        }
        reachKnownPoint();
        EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty()) << "still kept after its outcome was told";
        EXPECT_EQ(charges(), row.killedAt == Moment::PaymentPage ? 0 : 1);
        EXPECT_EQ(abortsOfCharged(), 0);
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, row.aborts);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledPurchase,
                         testing::Values(Moment::PaymentPage, Moment::Charged, Moment::ChargedByAGet,
                                         Moment::ChargedByThePageItself, Moment::StatePolled),
                         [](const testing::TestParamInfo<Moment>& moment) {
                             switch (moment.param) {
                             case Moment::PaymentPage:
                                 return std::string("BeforePayNow");
                             case Moment::Charged:
                                 return std::string("AfterTheCharge");
                             case Moment::ChargedByAGet:
                                 return std::string("AfterTheChargeOfAGet");
                             case Moment::ChargedByThePageItself:
                                 return std::string("AfterTheChargeSentByThePageItself");
                             case Moment::StatePolled:
                                 return std::string("WhileTheStateIsPolled");
                             }
                             return std::string();
                         });

} // namespace
