// What the buyer is told of a purchase the gateway will not say anything about: its state refused,
// or its abort refused, in the open sheet and at the next start.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPUnsettledPurchases.h"

#include <QLabel>
#include <QPushButton>

namespace {

using dw::test::FakeHttpReply;
using dw::test::gatewayAnswer;
using dw::test::waitUntil;

// The gateway's answers about a payment's state: a refusal to tell it, and "pending".
class GatewayRefusals : public dw::test::PaySheetTest
{
protected:
    const FakeHttpReply refusedState{.body = "<?xml version=\"1.0\"?>\n<TransactionPaymentStateResponse>"
                                             "<ack>failure</ack><Errors>no information</Errors>"
                                             "</TransactionPaymentStateResponse>"};
    const FakeHttpReply pending{.body =
                                    gatewayAnswer("TransactionPaymentStateResponse", "<payState>pending</payState>")};
};

// What a start tells of a purchase another run left: a gateway that refuses to tell its state is
// named with the number and whom to ask; a gateway that will not take back a purchase left at its
// payment page makes it one whose payment may have gone through, never aborted again.
TEST_F(GatewayRefusals, TheStartTellsWhatTheGatewayWillNotSay)
{
    const FakeHttpReply refusedAbort{.body = "<?xml version=\"1.0\"?>\n<TransactionAbortResponse><ack>failure</ack>"
                                             "<Errors>cannot be aborted</Errors></TransactionAbortResponse>"};
    const struct
    {
        const char* name;
        DWPUnsettledPurchases::Stage stage;
        FakeHttpReply state;
        std::optional<FakeHttpReply> abort;
        std::vector<const char*> told; // at each of two starts
        int aborts;                    // over both starts
    } rows[] = {
        {"state refused",
         DWPUnsettledPurchases::Stage::PayNow,
         refusedState,
         {},
         {"whether you were charged", "whether you were charged"},
         0},
        {"left at the page, abort refused",
         DWPUnsettledPurchases::Stage::PaymentPage,
         pending,
         refusedAbort,
         {"may well have", "do not pay again"},
         1},
        {"left at the page, abort taken", DWPUnsettledPurchases::Stage::PaymentPage, pending, {}, {}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        (void)DWPUnsettledPurchases::forget(QStringLiteral("T-9"));
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        ASSERT_TRUE(DWPUnsettledPurchases::remember(QStringLiteral("T-9"), row.stage));
        scriptPaymentStates({row.state});
        answerAbortsWith(row.abort);
        for (qsizetype start = 0; start < 2; ++start) {
            m_alerts.clear();
            nextStart();
            if (size_t(start) >= row.told.size()) {
                EXPECT_TRUE(m_alerts.alerts().isEmpty()) << told().toStdString();
                continue;
            }
            ASSERT_EQ(m_alerts.alerts().size(), 1) << "start " << start;
            EXPECT_TRUE(told().contains(QString::fromLatin1(row.told[size_t(start)]))) << told().toStdString();
            EXPECT_TRUE(told().contains(QStringLiteral("T-9"))) << told().toStdString();
        }
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, row.aborts);
        EXPECT_EQ(DWPUnsettledPurchases::records().size(), row.told.empty() ? 0 : 1);
    }
    answerAbortsWith({});
}

// A gateway that answers about a purchase whose "Pay now" went out but refuses to tell its state:
// the open sheet names whom to ask, with the number, in the same words as the next start, and goes
// on asking; once the gateway tells a state again, the sheet says that it keeps asking.
TEST_F(GatewayRefusals, TheOpenSheetTellsWhomToAskWhenTheGatewayWillNotSay)
{
    const struct
    {
        const char* name;
        std::optional<FakeHttpReply> answer; // what follows the charge (none: the return link)
        bool closed;                         // the buyer closes the page while it waits
    } rows[] = {
        {"returned to the store", {}, false},
        {"no answer, closed", FakeHttpReply{.stall = true}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startRow();
        scriptPaymentStates({refusedState});
        useChargingPage(row.answer);
        ASSERT_TRUE(openAtThePayNowPage());
        DWPPaySheetController* sheet = m_sheet;
        click("payLink");
        ASSERT_TRUE(waitUntil([&] { return charges() >= 1; })) << sheetState();
        if (row.closed)
            sheet->close();
        ASSERT_TRUE(waitUntil([&] {
            return sheet->step() == 3 && sheet->finalText()->text().contains(QStringLiteral("customer support"));
        })) << sheetState()
            << " " << sheet->finalText()->text().toStdString();
        const QString inTheSheet = sheet->finalText()->text();
        EXPECT_TRUE(inTheSheet.contains(QStringLiteral("T-7"))) << inTheSheet.toStdString();
        EXPECT_TRUE(inTheSheet.contains(QStringLiteral("do not pay again"))) << inTheSheet.toStdString();
        EXPECT_FALSE(sheet->hasEnded());
        EXPECT_TRUE(DWPPaySheetControllerForTesting::hasRunningTimer(*sheet)) << "the sheet stopped asking";
        EXPECT_TRUE(sheet->nextButton()->isVisible()) << "the buyer cannot leave";

        // The gateway tells a state again: no verdict yet, and the sheet says it keeps asking.
        scriptPaymentStates({pending});
        ASSERT_TRUE(waitUntil([&] { return sheet->finalText()->text().contains(QStringLiteral("keep asking")); }))
            << sheet->finalText()->text().toStdString();
        EXPECT_TRUE(sheet->finalText()->text().contains(QStringLiteral("T-7")));

        // The buyer leaves; the next start, refused as well, says what the sheet said.
        scriptPaymentStates({refusedState});
        sheet->quitAction();
        ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));
        reachKnownPoint();
        settle();
        m_alerts.clear();
        nextStart();
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        EXPECT_EQ(m_alerts.alerts()[0].informativeText, inTheSheet);
        EXPECT_EQ(DWPUnsettledPurchases::records().size(), 1);
        EXPECT_EQ(charges(), 1);
        EXPECT_FALSE(gatewayReceived("TransactionAbortRequest"));
    }
}

} // namespace
