// The payment pages whose "Pay now" is a GET: a script's <script src>, a hidden frame's address and
// an event stream, each ended at every moment; and one such page paid before it has loaded.
#include "PaymentPageShapesTable.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"

#include <QApplication>
#include <QTest>

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(ScriptGet, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::ScriptGet));
INSTANTIATE_TEST_SUITE_P(Frame, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::Frame));
INSTANTIATE_TEST_SUITE_P(EventSource, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::EventSource));

class PaymentPageStillLoading : public PaySheetTest
{};

// A page whose load never ends (a picture that never comes) has not loaded when the buyer pays: the
// buyer's own click or key in it is what makes its script's GET "Pay now", with the real mouse and
// keyboard events a buyer's hand makes.
TEST_F(PaymentPageStillLoading, TheBuyersClickOrKeyMakesWhatThePageSendsPayNow)
{
    m_gateway.addRoute({.method = "GET", .path = "/never.png"}, FakeHttpReply{.stall = true});
    m_payPageExtra = "<img src=\"/never.png\" alt=\"\">";
    const struct
    {
        const char* name;
        bool byKey;
    } rows[] = {{"clicked", false}, {"pressed by the space bar", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startRow();
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const int payNowsBefore = requestsTo("/pay/now");
        scriptPaymentStates({});
        useChargingPage(FakeHttpReply{.stall = true}, PageShape::ScriptGet);
        DWPPaySheetController* sheet = openSheet();
        DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 50);
        next();
        fillForm();
        next(); // the mail address is only plausible: a warning stops once
        next();
        ASSERT_TRUE(waitUntil([&] { return pageHas("payLink"); })) << sheetState();
        QWebEngineView* view = sheet->paymentWebView();
        // Read to its end, so that the button's script has run; its image never comes, so the page
        // never ends loading.
        ASSERT_TRUE(waitUntil([&] {
            return evaluate(view, QStringLiteral("document.readyState")).toString() == u"interactive";
        })) << sheetState();
        waitForStep();
        // Drawn, or the web engine drops the click or key.
        const std::optional<QPoint> middle = elementCentre("payLink");
        ASSERT_TRUE(middle) << sheetState();
        QWidget* hand = view->focusProxy();
        ASSERT_NE(hand, nullptr);
        if (row.byKey) {
            evaluate(view, QStringLiteral("document.getElementById('payLink').focus(); 0"));
            sheet->activateWindow();
            hand->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == hand; }));
            QTest::keyClick(hand, Qt::Key_Space);
        } else {
            QTest::mouseClick(hand, Qt::LeftButton, Qt::NoModifier, *middle);
        }
        ASSERT_TRUE(waitUntil([&] { return charges() == 1; })) << sheetState();
        ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);
        EXPECT_EQ(DWPUnsettledPurchases::records()[0].stage, DWPUnsettledPurchases::Stage::PayNow);
        EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled())
            << "going back offered while Pay now is out";
        const auto* wait = sheet->findChild<QLabel*>(QStringLiteral("paymentWaitText"));
        ASSERT_NE(wait, nullptr);
        ASSERT_TRUE(waitUntil([&] { return wait->isVisibleTo(sheet) && wait->text().contains(u"T-7"); }))
            << sheetState();

        // Going back is not offered; closing tells the buyer the payment may have gone through.
        sheet->previousAction();
        reachKnownPoint();
        EXPECT_EQ(sheet->step(), 2);
        sheet->close();
        ASSERT_TRUE(waitUntil([&] {
            return sheet->step() == 3 && sheet->finalText()->text().contains(QStringLiteral("may well have"));
        })) << sheetState();
        sheet->quitAction();
        reachKnownPoint();
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, 0) << "a charged purchase was aborted";
        EXPECT_EQ(requestsTo("/pay/now") - payNowsBefore, 1);
        ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1) << "forgotten before its outcome was told";
    }
}

} // namespace dw::test
