// What the payment page sends is the gateway's page's business until the buyer acts; from then on a
// request may carry "Pay now", and only its repeat waits, for the gateway's word that the purchase
// is unpaid, asked once the request's answer came.

#include "DWPayment/DWPPaymentPageRequests.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Judgement = DWPPaymentPageRequests::Judgement;
using Word = DWPPaymentPageRequests::Word;

// One thing that happens on the page or at the gateway, or what is expected of a request then.
struct Step
{
    enum Kind {
        Act, // the buyer clicks, types or touches
        NewDocument,
        Send,      // the request is judged as expected and, judged Counts, leaves
        Navigate,  // a navigation to the address is judged as expected
        Answered,  // the page shows the answer to what it sent to the address
        Loaded,    // the main frame's load ended
        Ask,       // a question about the state leaves
        Unpaid,    // the gateway answers the last question: nothing paid, nothing under way
        UnderWay,  // ... a payment is under way or made
        ExpectOut, // whether the payment may be out
    } kind;
    const char* method = "";
    const char* url = "";
    Judgement expected = Judgement::PagesOwn;
    bool out = false;
    bool document = false; // a main frame's request, answered by its load
};

Step act()
{
    return {Step::Act};
}
Step send(const char* method, const char* url, Judgement expected)
{
    return {Step::Send, method, url, expected};
}
Step sendDocument(const char* method, const char* url, Judgement expected)
{
    return {Step::Send, method, url, expected, false, true};
}
Step answered(const char* url)
{
    return {Step::Answered, "", url};
}
Step navigate(const char* url, Judgement expected)
{
    return {Step::Navigate, "", url, expected};
}
Step ask()
{
    return {Step::Ask};
}
Step said(Word word)
{
    return {word == Word::Unpaid ? Step::Unpaid : Step::UnderWay};
}
Step out(bool mayBeOut)
{
    return {.kind = Step::ExpectOut, .out = mayBeOut};
}

constexpr const char* kPay = "https://gateway.example/pay/now";
constexpr const char* kPoll = "https://gateway.example/keepalive";
constexpr const char* kStatus = "https://bank.example/3ds/status?t=7";
constexpr auto Own = Judgement::PagesOwn;
constexpr auto Counts = Judgement::Counts;
constexpr auto Back = Judgement::KeepBack;

TEST(PaymentPageRequests, OnlyARepeatOfWhatMayCarryThePaymentWaitsForTheGatewaysWord)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"before the buyer acts, nothing counts and nothing waits",
         {send("POST", "https://gateway.example/beacon", Own), send("GET", kPoll, Own), send("GET", kPoll, Own),
          send("GET", "https://gateway.example/helper.js", Own), navigate(kPay, Own), out(false)}},
        {"a second press before the gateway's word waits",
         {act(), send("POST", kPay, Counts), out(true), act(), send("POST", kPay, Back), navigate(kPay, Back),
          navigate("https://gateway.example/pay/now#top", Back), send("GET", kPay, Counts)}},
        {"a declined card may be replaced once the gateway says unpaid",
         {act(), send("POST", kPay, Counts), answered(kPay), ask(), said(Word::Unpaid), out(false), act(),
          send("POST", kPay, Counts), out(true)}},
        {"a payment under way keeps its repeat back, the bank's poll goes out",
         {act(), send("POST", kPay, Counts), ask(), said(Word::UnderWay), act(), send("POST", kPay, Back),
          send("GET", kStatus, Own), send("GET", kStatus, Own), out(true)}},
        {"the bank's page the buyer has not touched sends on its own",
         {act(),
          send("POST", kPay, Counts),
          {Step::NewDocument},
          send("GET", kStatus, Own),
          send("GET", kStatus, Own),
          send("POST", kPay, Back),
          act(),
          send("POST", "https://bank.example/confirm", Counts)}},
        {"a poll the gateway has shown not to pay goes out until the buyer acts again",
         {act(), send("GET", kPoll, Counts), send("GET", kPoll, Back), answered(kPoll), ask(), said(Word::Unpaid),
          send("GET", kPoll, Own), send("GET", kPoll, Own), out(false), act(), send("GET", kPoll, Counts)}},
        {"an answer speaks only for what had left before its question",
         {act(), send("GET", kPoll, Counts), answered(kPoll), ask(), send("POST", kPay, Counts), said(Word::Unpaid),
          send("GET", kPoll, Own), send("POST", kPay, Back), out(true), answered(kPay), ask(), said(Word::Unpaid),
          out(false)}},
        {"an 'unpaid' asked before the payment's answer came may have overtaken it: the payment stays out",
         {act(), send("POST", kPay, Counts), ask(), said(Word::Unpaid), out(true), send("POST", kPay, Back),
          answered(kPay), said(Word::Unpaid), out(true), ask(), said(Word::Unpaid), out(false), act(),
          send("POST", kPay, Counts)}},
        {"a document's answer is its load",
         {act(),
          sendDocument("POST", kPay, Counts),
          ask(),
          said(Word::Unpaid),
          out(true),
          {Step::Loaded},
          ask(),
          said(Word::Unpaid),
          out(false)}},
        {"a payment whose answer never shows is let go by the gateway's 'unpaid' said again and again",
         {act(), send("POST", kPay, Counts), ask(), said(Word::Unpaid), ask(), said(Word::Unpaid), ask(),
          said(Word::Unpaid), ask(), said(Word::Unpaid), out(true), send("POST", kPay, Back), ask(), said(Word::Unpaid),
          out(false), act(), send("POST", kPay, Counts)}},
        {"an 'unpaid' that reached the gateway before the payment is taken back by its 'pending'",
         {act(), send("POST", kPay, Counts), ask(), said(Word::Unpaid), said(Word::Unpaid), said(Word::Unpaid),
          said(Word::Unpaid), said(Word::Unpaid), out(false), ask(), said(Word::UnderWay), out(true), act(),
          send("POST", kPay, Back)}},
        {"an overtaken payment is kept back again though a poll sent after it was still out",
         {act(), send("POST", kPay, Counts), ask(), send("GET", kPoll, Counts), said(Word::Unpaid), ask(),
          said(Word::UnderWay), act(), send("POST", kPay, Back)}},
        {"a poll cleared before the buyer pressed stays the page's own while the payment is under way",
         {act(), send("GET", kPoll, Counts), answered(kPoll), ask(), said(Word::Unpaid), act(),
          send("POST", kPay, Counts), ask(), said(Word::UnderWay), send("GET", kPoll, Own), send("GET", kPoll, Own),
          send("POST", kPay, Back)}},
        {"the gateway's word on a payment under way lasts until it says unpaid",
         {act(), send("POST", kPay, Counts), ask(), said(Word::UnderWay), ask(), said(Word::UnderWay),
          send("POST", kPay, Back), answered(kPay), ask(), said(Word::Unpaid), out(false), act(),
          send("POST", kPay, Counts)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DWPPaymentPageRequests requests;
        quint64 covering = 0;
        int index = 0;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(index++);
            switch (step.kind) {
            case Step::Act:
                requests.buyerActed();
                break;
            case Step::NewDocument:
                requests.documentBegins();
                break;
            case Step::Send: {
                const Judgement judged = requests.judge(step.method, QUrl(QString::fromLatin1(step.url)));
                EXPECT_EQ(judged, step.expected) << step.method << ' ' << step.url;
                if (judged == Judgement::Counts)
                    requests.count(step.method, QUrl(QString::fromLatin1(step.url)), step.document);
                break;
            }
            case Step::Navigate:
                EXPECT_EQ(requests.judgeNavigation(QUrl(QString::fromLatin1(step.url))), step.expected) << step.url;
                break;
            case Step::Answered:
                requests.answered(QUrl(QString::fromLatin1(step.url)));
                break;
            case Step::Loaded:
                requests.documentAnswered();
                break;
            case Step::Ask:
                covering = requests.covering();
                break;
            case Step::Unpaid:
                requests.gatewaySaid(Word::Unpaid, covering);
                break;
            case Step::UnderWay:
                requests.gatewaySaid(Word::UnderWay, covering);
                break;
            case Step::ExpectOut:
                EXPECT_EQ(requests.mayPayNowBeOut(), step.out);
                break;
            }
        }
    }
}

TEST(PaymentPageRequests, ANewPurchasesPageStartsWithNothingSentOrActedOn)
{
    DWPPaymentPageRequests requests;
    requests.buyerActed();
    requests.count("POST", QUrl(QString::fromLatin1(kPay)));
    requests.reset();
    EXPECT_FALSE(requests.hasBuyerActed());
    EXPECT_FALSE(requests.mayPayNowBeOut());
    EXPECT_EQ(requests.covering(), 0U);
    EXPECT_EQ(requests.judge("POST", QUrl(QString::fromLatin1(kPay))), Judgement::PagesOwn);
}

} // namespace
