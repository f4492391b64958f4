// A gateway that takes the money and then closes the connection, before a byte of its answer or
// after some, on a connection kept alive from the page's own load or on a new one: the sheet lets
// the buyer's one press out once, whatever the web engine does below it, and the gateway's word
// shows one purchase, paid once. What reached the gateway is set beside what passed the sheet's
// watch, as evidence of who sent a second copy.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "tests/support/preview/RealPointer.h"

#include <QPushButton>
#include <cstdio>

namespace dw::test {

class PayNowDropped : public PaySheetTest, public testing::WithParamInterface<bool>
{};

TEST_P(PayNowDropped, OnePressLeavesOnceAndThePurchaseIsPaidOnce)
{
    RealPointer hand;
    if (!hand.isAvailable())
        GTEST_SKIP() << hand.whyNotAvailable().toStdString();
    const bool beforeAnyByte = GetParam();
    const FakeHttpReply dropped = beforeAnyByte
                                      ? FakeHttpReply{.cutAfterBytes = 0}
                                      : FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}},
                                                      .body = "<html><body>" + QByteArray(400, 'x') + "</body></html>",
                                                      .cutAfterBytes = 200};
    const struct
    {
        const char* name;
        PageShape shape;
        QByteArray method;
        bool freshConnection; // every answer closes its connection
    } rows[] = {
        {"a script's GET on a kept-alive connection", PageShape::ScriptGet, "GET", false},
        {"a script's GET on a new connection", PageShape::ScriptGet, "GET", true},
        {"a script's POST on a kept-alive connection", PageShape::Script, "POST", false},
        {"a script's POST on a new connection", PageShape::Script, "POST", true},
        {"a form on a kept-alive connection", PageShape::Form, "POST", false},
        {"a form on a new connection", PageShape::Form, "POST", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startRow();
        statesFollowPayments();
        // Once the money is taken the gateway says so.
        scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
        useChargingPage(dropped, row.shape);
        m_gateway.setClosesEveryConnection(row.freshConnection);
        const int createsBefore = requestsWith("<TransactionCreateRequest");
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        ASSERT_TRUE(openAtThePayNowPage());
        DWPPaySheetController* sheet = m_sheet;
        const int seenBefore =
            DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*sheet, row.method, QStringLiteral("/pay/now"));

        const std::optional<QPoint> payLink = elementCentre("payLink");
        ASSERT_TRUE(payLink);
        ASSERT_TRUE(hand.click(sheet->paymentWebView()->focusProxy(), *payLink));
        ASSERT_TRUE(waitUntil([&] { return told().contains(QStringLiteral("has gone through")); }))
            << sheetState() << " " << told().toStdString();
        ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();
        reachKnownPoint();
        settle();

        const int seen =
            DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*sheet, row.method, QStringLiteral("/pay/now")) -
            seenBefore;
        RecordProperty(row.name, QStringLiteral("watch %1, gateway %2 (%3 on a connection used before), charged %4")
                                     .arg(seen)
                                     .arg(payAttempts())
                                     .arg(payAttemptsOnReusedConnections())
                                     .arg(charges())
                                     .toStdString());
        std::printf("%s, %s: the sheet's watch let out %d, the gateway %d (%d on a connection used before), "
                    "charged %d\n",
                    beforeAnyByte ? "closed before any byte" : "closed after some bytes", row.name, seen, payAttempts(),
                    payAttemptsOnReusedConnections(), charges());
        EXPECT_EQ(seen, 1) << "the program sent the buyer's one press twice";
        EXPECT_GE(payAttempts(), 1);
        EXPECT_EQ(charges(), 1);
        int confirmations = 0;
        for (const auto& alert : m_alerts.alerts())
            confirmations += alert.informativeText.contains(QStringLiteral("has gone through")) ? 1 : 0;
        EXPECT_EQ(confirmations, 1) << told().toStdString();
        EXPECT_EQ(requestsWith("<TransactionCreateRequest") - createsBefore, 1);
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, 0);
        EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(BeforeAnyByte, PayNowDropped, testing::Values(true));
INSTANTIATE_TEST_SUITE_P(AfterSomeBytes, PayNowDropped, testing::Values(false));

} // namespace dw::test
