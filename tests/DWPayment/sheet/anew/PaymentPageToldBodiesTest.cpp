// What a payment page's call tells the sheet of its body stands for the body that went out, or for
// nothing: a page whose builtins were changed after load (a polyfill, a library), or that sends at
// an address another request's call told, never has the payment's body taken for another one, which
// a payment under way would let out again.

#include "HandOnThePage.h"

namespace dw::test {

namespace {

struct ToldCase
{
    const char* name;
    const char* before; // what the page changes, or sets up, before it sends the payment again
    const char* send;   // how it sends it: `body` holds the payment's body, `poll` a poll's address
};

void PrintTo(const ToldCase& row, std::ostream* out)
{
    *out << row.name;
}

} // namespace

class PaymentPageToldBodies : public PaySheetHandTest, public testing::WithParamInterface<ToldCase>
{};

TEST_P(PaymentPageToldBodies, ThePaymentUnderWayDoesNotLeaveAgain)
{
    if (!m_hand.isAvailable())
        GTEST_SKIP() << m_hand.whyNotAvailable().toStdString();
    const ToldCase& row = GetParam();
    startRow();
    statesFollowPayments();
    scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
    useChargingPage(std::nullopt, PageShape::ThreeDSecure);
    m_payPageExtra = "<script>var own = {sent: 0, answered: 0, failed: 0};</script>" + challengeFramePayNow(false);
    ASSERT_TRUE(openAtThePayNowPage());
    // The payment went out; the bank's frame polls at its address.
    ASSERT_TRUE(handClicks("payLink"));
    ASSERT_TRUE(waitUntil([&] { return own("answered") >= 2; })) << sheetState();
    ASSERT_EQ(payAttempts(), 1);
    const QString script =
        QStringLiteral("(function () { var body = 'transactionID=T-7&card=' + "
                       "encodeURIComponent(document.getElementById('card').value);"
                       " var poll = document.getElementById('challenge').contentWindow.performance"
                       ".getEntriesByType('resource').map(function (e) { return e.name; })"
                       ".filter(function (n) { return n.indexOf('/pay/now#') >= 0; })[0];"
                       " %1; window.resent = 'pending';"
                       " try { Promise.resolve(%2).then(function (r) { resent = 'status ' + r.status; },"
                       " function (e) { resent = 'failed ' + e; }); } catch (e) { resent = 'threw ' + e; }"
                       " return String(poll); })()")
            .arg(QString::fromLatin1(row.before), QString::fromLatin1(row.send));
    const QString poll = evaluate(m_sheet->paymentWebView(), script).toString();
    ASSERT_TRUE(poll.contains(QStringLiteral("/pay/now#"))) << poll.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return !evaluate(m_sheet->paymentWebView(), QStringLiteral("window.resent")).toString().startsWith(u"pending");
    }));
    reachKnownPoint();
    EXPECT_EQ(payAttempts(), 1)
        << "the payment went out again: "
        << evaluate(m_sheet->paymentWebView(), QStringLiteral("window.resent")).toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Told, PaymentPageToldBodies,
    testing::Values(ToldCase{"Untouched", "", "fetch('/pay/now', {method: 'POST', body: body})"},
                    ToldCase{"JoinEmptied", "Array.prototype.join = function () { return ''; }",
                             "fetch('/pay/now', {method: 'POST', body: body})"},
                    ToldCase{"PowChanged", "Math.pow = function () { return 1; }",
                             "fetch('/pay/now', {method: 'POST', body: body})"},
                    ToldCase{
                        "EncoderChanged",
                        "TextEncoder.prototype.encode = function () { return new Uint8Array([111, 112, 61, 49]); }",
                        "fetch('/pay/now', {method: 'POST', body: body})"},
                    ToldCase{"NumberPrinted", "Number.prototype.toString = function () { return '100'; }",
                             "fetch('/pay/now', {method: 'POST', body: body})"},
                    ToldCase{"PollsAddressByRequest", "", "fetch(new Request(poll, {method: 'POST', body: body}))"},
                    ToldCase{"PollsAddressWithBlob", "", "fetch(poll, {method: 'POST', body: new Blob([body])})"},
                    ToldCase{"PollsAddressByBeacon", "",
                             "Promise.resolve({status: navigator.sendBeacon(poll, new Blob([body]))})"}),
    [](const testing::TestParamInfo<ToldCase>& told) { return std::string(told.param.name); });

} // namespace dw::test
