// Payment pages that make something anew for each request they send: a time in the path of "Pay
// now", a page that sends it by POST and by GET in turn, a page that sends its payment again on its
// own when no answer came within a second (with a new query against caches, or a JSONP callback of a
// new name), and a bank's page that asks after the payment at the payment's own address with other
// parameters, or a 3-D Secure frame that asks at its very address with a body of its own. The
// gateway takes the money before it answers, and holds its answer while the buyer presses again or
// the page sends again: the payment reaches it once, is charged once, and the bank's polls are all
// answered.

#include "HandOnThePage.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"

#include <QPushButton>

namespace dw::test {

namespace {

enum class AnewPage {
    PathPerPress,   // POST /pay/now/<time> on each press
    MethodPerPress, // POST /pay/now, then GET /pay/now?transactionID=…&card=…, in turn
    RetryNoCache,   // POST /pay/now?_=<time>, sent again on its own after a second without an answer
    RetryTampered,  // ... by a page that replaced what the sheet's script calls (a typed array's set())
    RetryJsonp,     // a script's GET /pay/now?…&cb=cb<n>_<time>, sent again on its own likewise
    // A script's POST /pay/now sent again on its own likewise, its body carrying what the page makes
    // for each send: a count of its sends (fetch), a short random id (XMLHttpRequest), a time of day.
    RetryCounted,
    RetryXhrId,
    RetryTimeOfDay,
    PressCounted, // a script's POST /pay/now whose body counts the presses
    // A script's POST /pay/now, sent again on its own likewise from a worker, whose body the page's
    // hooks never see.
    RetryFromWorker,
    BankPoll, // a form's POST, whose bank's page polls /pay/now?op=status&_=<time>
    // A script's POST to /pay/now, whose answer brings a 3-D Secure frame that asks by a POST to
    // /pay/now too, its question in its body: by fetch, or by XMLHttpRequest with headers of its own.
    FramePollFetch,
    FramePollXhr,
};

struct AnewCase
{
    const char* name;
    AnewPage page;
    PaySheetTest::PageShape shape;
    int presses; // the buyer's presses of "Pay now"
    int sends;   // what the page sends by then that may carry the payment
};

void PrintTo(const AnewCase& row, std::ostream* out)
{
    *out << row.name;
}

std::string nameOf(const testing::TestParamInfo<AnewCase>& info)
{
    return info.param.name;
}

// "Pay now" of each page, put in place of the shape's own (its script runs after the shape's).
QByteArray payNowScript(AnewPage page)
{
    const QByteArray card = "'transactionID=T-7&card=' + encodeURIComponent(document.getElementById('card').value)";
    const QByteArray follow = ".then(function (r) { if (!r.ok) throw r.status; return r.json(); })"
                              ".then(function (a) { window.location.href = a.returnURL; })"
                              ".catch(function () { document.getElementById('failed').hidden = false; });";
    const QByteArray onPress = "document.getElementById('payLink').onclick = function () {";
    switch (page) {
    case AnewPage::PathPerPress:
        return "<script>" + onPress + " sent(); fetch('/pay/now/' + Date.now(), {method: 'POST', body: " + card + "})" +
               follow + " };</script>";
    case AnewPage::MethodPerPress:
        return "<script>var sends = 0;" + onPress +
               " sent(); (++sends % 2 ? fetch('/pay/now', {method: 'POST', body: " + card +
               "}) : fetch('/pay/now?' + " + card + "))" + follow + " };</script>";
    case AnewPage::RetryNoCache:
    case AnewPage::RetryTampered:
        return QByteArray(page == AnewPage::RetryTampered
                              ? "<script>Uint8Array.prototype.set = function () {};</script>"
                              : "") +
               "<script>var answered = false; function pay() { sent(); fetch('/pay/now?_=' + Date.now(), {method: "
               "'POST', body: " +
               card + "}).then(function (r) { answered = true; return r; })" + follow + " }" + onPress +
               " pay(); setTimeout(function () { if (!answered) pay(); }, 1000); };</script>";
    case AnewPage::RetryJsonp:
        return "<script>var sends = 0; function pay() { sent(); var script = document.createElement('script'); "
               "script.src = '/pay/now?transactionID=T-7&cb=cb' + (++sends) + '_' + Date.now(); "
               "document.body.appendChild(script); }" +
               onPress +
               " pay(); setTimeout(function () { if (location.pathname == '/pay') pay(); }, 1000); };"
               "</script>";
    case AnewPage::RetryCounted:
    case AnewPage::RetryTimeOfDay:
    case AnewPage::PressCounted: {
        const QByteArray made =
            page == AnewPage::RetryTimeOfDay ? "'&at=' + new Date().toTimeString().slice(0, 8)" : "'&n=' + (++sends)";
        const QByteArray retry =
            page == AnewPage::PressCounted ? QByteArray() : "setTimeout(function () { if (!answered) pay(); }, 1000);";
        return "<script>var answered = false, sends = 0; function pay() { sent(); fetch('/pay/now', {method: "
               "'POST', body: " +
               card + " + " + made + "}).then(function (r) { answered = true; return r; })" + follow + " }" + onPress +
               " pay(); " + retry + " };</script>";
    }
    case AnewPage::RetryXhrId:
        return "<script>var answered = false; function pay() { sent(); var x = new XMLHttpRequest(); "
               "x.open('POST', '/pay/now'); x.setRequestHeader('Content-Type', "
               "'application/x-www-form-urlencoded'); x.onload = function () { answered = true; "
               "window.location.href = JSON.parse(x.responseText).returnURL; }; x.send(" +
               card + " + '&rid=' + Math.random().toString(36).slice(2, 7)); }" + onPress +
               " pay(); setTimeout(function () { if (!answered) pay(); }, 1000); };</script>";
    case AnewPage::RetryFromWorker:
        // The worker's try is counted once it has settled, kept back or answered.
        return "<script>var answered = false; function pay(body) { sent(); fetch('/pay/now', {method: 'POST', body: "
               "body}).then(function (r) { answered = true; return r; })" +
               follow + " }" + onPress + " var body = " + card +
               "; pay(body); setTimeout(function () { if (answered) return; var worker = new Worker("
               "URL.createObjectURL(new Blob([\"fetch('\" + location.origin + \"/pay/now', {method: 'POST', body: \" + "
               "JSON.stringify(body) + \"}).then(function () { postMessage(1); }, function () { postMessage(0); })\"], "
               "{type: 'text/javascript'}))); worker.onmessage = function () { sent(); }; }, 1000); };</script>";
    case AnewPage::BankPoll:
        return {};
    case AnewPage::FramePollFetch:
    case AnewPage::FramePollXhr:
        return "<script>var own = {sent: 0, answered: 0, failed: 0};</script>" +
               PaySheetTest::challengeFramePayNow(page == AnewPage::FramePollXhr);
    }
    return {};
}

} // namespace

class PaymentPagesSendingAnew : public PaySheetHandTest, public testing::WithParamInterface<AnewCase>
{
protected:
    int sentByThePage()
    {
        return evaluate(m_sheet->paymentWebView(), QStringLiteral("Number(sessionStorage.getItem('sent'))")).toInt();
    }
};

TEST_P(PaymentPagesSendingAnew, ThePaymentReachesTheGatewayOnce)
{
    if (!m_hand.isAvailable())
        GTEST_SKIP() << m_hand.whyNotAvailable().toStdString();
    const AnewCase& row = GetParam();
    startRow();
    statesFollowPayments();
    // Once the money is taken the gateway says so.
    scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
    useChargingPage(std::nullopt, row.shape);
    m_payPageExtra = payNowScript(row.page);
    if (row.page == AnewPage::BankPoll)
        m_bankPoll = "'/pay/now?op=status&_=' + Date.now()";
    ASSERT_TRUE(openAtThePayNowPage());
    DWPPaySheetController* sheet = m_sheet;

    const bool framePolls = row.page == AnewPage::FramePollFetch || row.page == AnewPage::FramePollXhr;
    if (row.page == AnewPage::BankPoll || framePolls) {
        ASSERT_TRUE(handClicks("payLink"));
        ASSERT_TRUE(waitUntil([&] { return own("answered") >= 1; }))
            << sheetState() << " failed " << own("failed") << ", payments " << paymentsReceived();
        // The buyer clicks on the bank's page while it asks: its polls go on being answered.
        ASSERT_TRUE(handClicks(framePolls ? "challenge" : "bankConfirmation"));
        const int answered = own("answered");
        ASSERT_TRUE(waitUntil([&] { return own("answered") >= answered + 2; })) << sheetState();
        EXPECT_EQ(own("failed"), 0) << "a poll of the bank's page was kept back";
        EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled());
        if (framePolls) {
            // What the page's scripts read of its requests' addresses names them, and never holds
            // what they carried (the card).
            const QString addresses =
                evaluate(sheet->paymentWebView(), QStringLiteral("performance.getEntriesByType('resource')"
                                                                 ".map(function (e) { return e.name; }).join(' ')"))
                    .toString();
            EXPECT_TRUE(addresses.contains(QStringLiteral("/pay/now#"))) << addresses.toStdString();
            EXPECT_FALSE(addresses.contains(QStringLiteral("card"))) << addresses.toStdString();
        }
        confirmAtTheBank();
    } else {
        // The gateway takes the money and holds its answer while the buyer presses again, or the
        // page sends again on its own.
        answerLate();
        ASSERT_TRUE(handClicks("payLink"));
        ASSERT_TRUE(waitUntil([&] { return payAttempts() == 1; })) << sheetState();
        ASSERT_TRUE(waitUntil([&] { return !DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled(); }))
            << "going back offered while Pay now is out";
        for (int press = 2; press <= row.presses; ++press) {
            ASSERT_TRUE(handClicks("payLink"));
            ASSERT_TRUE(waitUntil([&] { return sentByThePage() >= press; })) << sheetState();
        }
        ASSERT_TRUE(waitUntil([&] { return sentByThePage() >= row.sends; })) << sheetState();
        reachKnownPoint();
        EXPECT_EQ(payAttempts(), 1) << "Pay now sent again: " << paymentsReceived();
        releaseLateAnswer();
    }
    ASSERT_TRUE(waitUntil([&] { return told().contains(QStringLiteral("has gone through")); }))
        << sheetState() << " " << told().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();
    reachKnownPoint();
    settle();
    EXPECT_EQ(charges(), 1);
    EXPECT_EQ(payAttempts(), 1) << "Pay now sent again: " << paymentsReceived();
    EXPECT_EQ(abortsOfCharged(), 0) << "a charged purchase was aborted";
}

using Shape = PaySheetTest::PageShape;
INSTANTIATE_TEST_SUITE_P(Presses, PaymentPagesSendingAnew,
                         testing::Values(AnewCase{"PathPerPress", AnewPage::PathPerPress, Shape::Script, 3, 3},
                                         AnewCase{"MethodPerPress", AnewPage::MethodPerPress, Shape::Script, 3, 3},
                                         AnewCase{"PressCounted", AnewPage::PressCounted, Shape::Script, 3, 3}),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Retries, PaymentPagesSendingAnew,
                         testing::Values(AnewCase{"RetryNoCache", AnewPage::RetryNoCache, Shape::Script, 1, 2},
                                         AnewCase{"RetryTampered", AnewPage::RetryTampered, Shape::Script, 1, 2},
                                         AnewCase{"RetryJsonp", AnewPage::RetryJsonp, Shape::ScriptGet, 1, 2},
                                         AnewCase{"RetryCounted", AnewPage::RetryCounted, Shape::Script, 1, 2},
                                         AnewCase{"RetryXhrId", AnewPage::RetryXhrId, Shape::Script, 1, 2},
                                         AnewCase{"RetryTimeOfDay", AnewPage::RetryTimeOfDay, Shape::Script, 1, 2},
                                         AnewCase{"RetryFromWorker", AnewPage::RetryFromWorker, Shape::Script, 1, 2}),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Bank, PaymentPagesSendingAnew,
                         testing::Values(AnewCase{"BankPoll", AnewPage::BankPoll, Shape::ThreeDSecure, 1, 1},
                                         AnewCase{"FramePollFetch", AnewPage::FramePollFetch, Shape::ThreeDSecure, 1,
                                                  1},
                                         AnewCase{"FramePollXhr", AnewPage::FramePollXhr, Shape::ThreeDSecure, 1, 1}),
                         nameOf);

// What the gateway holds while it says a payment is under way, after an answer that never came
// whole: a script's payment whose answer was cut (before any byte, or after some), which the page
// then tries again with a new query against caches; and a JSONP page that carries the card in its
// query, answered "pending", whose buyer presses again with another card. Neither try leaves.
class PaymentPageRepeatsUnderWay : public PaySheetTest
{
protected:
    int sentByThePage()
    {
        return evaluate(m_sheet->paymentWebView(), QStringLiteral("Number(sessionStorage.getItem('sent'))")).toInt();
    }
    bool pageSays(const char* flag)
    {
        return evaluate(m_sheet->paymentWebView(), QStringLiteral("window.%1 ? 1 : 0").arg(QString::fromLatin1(flag)))
                   .toInt() == 1;
    }
    [[nodiscard]] bool handClicks(const char* id)
    {
        const std::optional<QPoint> point = elementCentre(id);
        return point && m_hand.click(m_sheet->paymentWebView()->focusProxy(), *point);
    }
    // The sheet has asked the gateway after the payment, and had its word, again and again: what
    // the page showed of the answers has been read by then.
    void letTheSheetHearTheGateway()
    {
        for (int round = 0; round < 2; ++round) {
            const int asked = requestsWith("<TransactionPaymentStateRequest");
            ASSERT_TRUE(waitUntil([&] { return requestsWith("<TransactionPaymentStateRequest") >= asked + 2; }))
                << sheetState();
            reachKnownPoint();
        }
    }
    // The gateway says the purchase is paid; the sheet says so once and ends.
    void endPaid()
    {
        scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
        ASSERT_TRUE(waitUntil([&] { return told().contains(QStringLiteral("has gone through")); }))
            << sheetState() << " " << told().toStdString();
        ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded(); })) << sheetState();
        reachKnownPoint();
        EXPECT_EQ(charges(), 1);
        EXPECT_EQ(abortsOfCharged(), 0) << "a charged purchase was aborted";
    }

    RealPointer m_hand;
};

TEST_F(PaymentPageRepeatsUnderWay, APaymentWhoseAnswerWasCutIsNotTriedAgain)
{
    if (!m_hand.isAvailable())
        GTEST_SKIP() << m_hand.whyNotAvailable().toStdString();
    const struct
    {
        const char* name;
        FakeHttpReply cut;
    } rows[] = {
        {"closed before any byte", FakeHttpReply{.cutAfterBytes = 0}},
        {"closed after some bytes", FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}},
                                                  .body = "{\"returnURL\": \"" + QByteArray(400, 'x') + "\"}",
                                                  .cutAfterBytes = 120}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startRow();
        statesFollowPayments();
        scriptPaymentStates(
            {{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>pending</payState>")}});
        useChargingPage(row.cut, PageShape::Script);
        // Each request on a connection of its own: nothing is sent again below the sheet's watch.
        m_gateway.setClosesEveryConnection(true);
        m_payPageExtra = "<script>function pay() { sent(); fetch('/pay/now?_=' + Date.now(), {method: 'POST', body: "
                         "'transactionID=T-7&card=' + encodeURIComponent(document.getElementById('card').value)})"
                         ".then(function (r) { if (!r.ok) throw r.status; return r.json(); })"
                         ".then(function (a) { window.location.href = a.returnURL; })"
                         ".catch(function () { window.failures = (window.failures || 0) + 1; }); }"
                         "document.getElementById('payLink').onclick = pay;</script>";
        ASSERT_TRUE(openAtThePayNowPage());
        const int seenBefore =
            DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*m_sheet, "POST", QStringLiteral("/pay/now"));
        ASSERT_TRUE(handClicks("payLink"));
        ASSERT_TRUE(waitUntil([&] { return payAttempts() == 1 && pageSays("failures"); })) << sheetState();
        letTheSheetHearTheGateway();
        // The page tries its payment again on its own, the gateway still at work on the first.
        (void)evaluate(m_sheet->paymentWebView(), QStringLiteral("pay(), 1"));
        ASSERT_TRUE(waitUntil([&] {
            return payAttempts() > 1 ||
                   evaluate(m_sheet->paymentWebView(), QStringLiteral("window.failures || 0")).toInt() >= 2;
        })) << sheetState();
        reachKnownPoint();
        EXPECT_EQ(sentByThePage(), 2);
        EXPECT_EQ(
            DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*m_sheet, "POST", QStringLiteral("/pay/now")) -
                seenBefore,
            1)
            << "the page's retry left: " << paymentsReceived();
        EXPECT_EQ(payAttempts(), 1) << paymentsReceived();
        endPaid();
    }
}

TEST_F(PaymentPageRepeatsUnderWay, AJsonpPaymentPendingIsNotPressedAgainWithAnotherCard)
{
    if (!m_hand.isAvailable())
        GTEST_SKIP() << m_hand.whyNotAvailable().toStdString();
    startRow();
    statesFollowPayments();
    scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>pending</payState>")}});
    // The gateway answers the payment "pending", in the page's callback.
    useChargingPage(FakeHttpReply{.headerFields = {{"Content-Type", "application/javascript"}}, .body = "pending({});"},
                    PageShape::ScriptGet);
    m_payPageExtra = "<script>var sends = 0; function pending() { window.pendingShown = true; }"
                     "document.getElementById('payLink').onclick = function () { sent(); "
                     "var script = document.createElement('script'); script.src = '/pay/now?transactionID=T-7&card=' + "
                     "encodeURIComponent(document.getElementById('card').value) + '&cb=cb' + (++sends) + '_' + "
                     "Date.now(); script.onerror = function () { window.keptBack = true; }; "
                     "document.body.appendChild(script); };</script>";
    ASSERT_TRUE(openAtThePayNowPage());
    const int seenBefore =
        DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*m_sheet, "GET", QStringLiteral("/pay/now"));
    ASSERT_TRUE(handClicks("payLink"));
    ASSERT_TRUE(waitUntil([&] { return payAttempts() == 1 && pageSays("pendingShown"); })) << sheetState();
    letTheSheetHearTheGateway();
    // The buyer enters another card and presses again.
    (void)evaluate(m_sheet->paymentWebView(),
                   QStringLiteral("document.getElementById('card').value = '5555 5555 5555 4444', 1"));
    ASSERT_TRUE(handClicks("payLink"));
    ASSERT_TRUE(waitUntil([&] { return payAttempts() > 1 || pageSays("keptBack"); })) << sheetState();
    reachKnownPoint();
    EXPECT_EQ(sentByThePage(), 2);
    EXPECT_EQ(DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*m_sheet, "GET", QStringLiteral("/pay/now")) -
                  seenBefore,
              1)
        << "the second press left: " << paymentsReceived();
    EXPECT_EQ(payAttempts(), 1) << paymentsReceived();
    endPaid();
}

} // namespace dw::test
