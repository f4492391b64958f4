// What the payment page sends is the gateway's page's business until the buyer acts; from then on a
// request may carry "Pay now", and only its repeat that may send the buyer's payment twice (after a
// press, or sent again by the page before anything else) waits, for the gateway's word that the
// purchase is unpaid, asked once the request's answer came. The page's habits and its answers to
// the buyer's typing go out.

#include "DWPayment/DWPPaymentPageRequests.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Judgement = DWPPaymentPageRequests::Judgement;
using Word = DWPPaymentPageRequests::Word;

// One thing that happens on the page or at the gateway, or what is expected of a request then.
struct Step
{
    // Each Kind maps to one call on DWPPaymentPageRequests in the replay loop below; Send,
    // Navigate and ExpectOut also check a result, while the others only drive the object.
    enum Kind {
        Act, // the buyer presses (clicks, touches, Return, Space) or types
        // A new main-frame document begins, reported through documentBegins().
        NewDocument,
        Send,      // the request is judged as expected and, judged Counts, leaves
        Navigate,  // a navigation to the address is judged as expected
        Answered,  // the page shows the answer to what it sent to the address
        Cut,       // ... its answer failed, before any byte or after some
        Loaded,    // the main frame's load ended, its page shown
        Failed,    // ... in failure
        Ask,       // a question about the state leaves
        Unpaid,    // the gateway answers the last question: nothing paid, nothing under way
        UnderWay,  // ... a payment is under way or made
        ExpectOut, // whether the payment may be out
    } kind;
    // Empty for steps that carry no request; answered() and cut() pass it explicitly only to reach
    // url by position.
    const char* method = "";
    const char* url = "";
    // Only Send and Navigate steps read it, and each of their helpers sets it; PagesOwn is what a
    // new object answers before the buyer acts.
    Judgement expected = Judgement::PagesOwn;
    // Read only by ExpectOut steps: the answer mayPayNowBeOut() should give.
    bool out = false;
    // Only sendDocument sets it; such a request is then answered by a Loaded or Failed step rather
    // than by Answered or Cut, as the document rows show.
    bool document = false; // a main frame's request, answered by its load
    // Read only by Act steps; Press is the default, so press() needs nothing but its kind.
    DWPPaymentPageRequests::Action action = DWPPaymentPageRequests::Action::Press;
    // Null means judge() and the answer calls get std::nullopt, which differs from an empty body,
    // since bodyOf("") gives a body of its own.
    const char* body = nullptr; // as the page's call told it; none: not told
};

// Aggregate initialisation of kind alone leaves action at Press.
Step press()
{
    return {Step::Act};
}
// Designated initialisers must follow declaration order, so kind comes before action and the
// fields between keep their defaults.
Step type()
{
    return {.kind = Step::Act, .action = DWPPaymentPageRequests::Action::Typing};
}
// Positional initialisation fills kind, method, url and expected in declaration order.
Step send(const char* method, const char* url, Judgement expected)
{
    return {Step::Send, method, url, expected};
}
// A request whose body the page's call told.
Step sendBody(const char* method, const char* url, const char* body, Judgement expected)
{
    // Designated initialisers in declaration order; out, document and action keep their defaults.
    return {.kind = Step::Send, .method = method, .url = url, .expected = expected, .body = body};
}
Step sendDocument(const char* method, const char* url, Judgement expected)
{
    // Positional: out stays false and document becomes true, marking a main-frame request.
    return {Step::Send, method, url, expected, false, true};
}
Step answered(const char* url)
{
    // An empty method fills the second position so the address lands in url.
    return {Step::Answered, "", url};
}
// The page shows the answer to what it sent to the address with the body its call told.
Step answeredBody(const char* url, const char* body)
{
    // The body ties the answer to one of several requests sent to the same address.
    return {.kind = Step::Answered, .url = url, .body = body};
}
Step cut(const char* url)
{
    // Same data as answered(), but the loop reports it only through answered(), never through
    // showed().
    return {Step::Cut, "", url};
}
Step navigate(const char* url, Judgement expected)
{
    // A navigation is only judged; the loop reports nothing about it afterwards.
    return {Step::Navigate, "", url, expected};
}
Step ask()
{
    // Takes a covering() marker that every following said step passes to gatewaySaid().
    return {Step::Ask};
}
Step said(Word word)
{
    // Word::Unpaid maps to Unpaid, any other word to UnderWay.
    return {word == Word::Unpaid ? Step::Unpaid : Step::UnderWay};
}
Step out(bool mayBeOut)
{
    // Checks mayPayNowBeOut() against mayBeOut.
    return {.kind = Step::ExpectOut, .out = mayBeOut};
}

// Pay now's address, used both as a sent request and as a navigation target.
constexpr const char* kPay = "https://gateway.example/pay/now";
// A keep-alive the page may send before and after the buyer acts.
constexpr const char* kPoll = "https://gateway.example/keepalive";
// A poll on a bank's host rather than the gateway's.
constexpr const char* kStatus = "https://bank.example/3ds/status?t=7";
// An address the page sends to while the buyer types.
constexpr const char* kLookup = "https://gateway.example/lookup";
// A beacon the page sends beside the payment.
constexpr const char* kBeacon = "https://gateway.example/track";
// A poll that asks with an ever-new query.
constexpr const char* kPolls[] = {"https://gateway.example/status?t=1", "https://gateway.example/status?t=2",
                                  "https://gateway.example/status?t=3", "https://gateway.example/status?t=4",
                                  "https://gateway.example/status?t=5", "https://gateway.example/status?t=6"};
// A payment whose script names its callback anew on each press.
constexpr const char* kPays[] = {"https://gateway.example/pay?cb=1", "https://gateway.example/pay?cb=2",
                                 "https://gateway.example/pay?cb=3"};
// A payment page that makes something anew for each send: a time in its path, a query against
// caches, a script's callback name.
constexpr const char* kPathPays[] = {"https://gateway.example/xpay/1734350000001",
                                     "https://gateway.example/xpay/1734350002417",
                                     "https://gateway.example/xpay/1734350004032"};
// A path with a long token segment; a row expects another token of the same shape there to be the
// same request, while a word in that segment, or a word after it, makes another request.
constexpr const char* kTokenPay = "https://gateway.example/xpay/9f86d081884c7d659a2feaa0c55ad015/go";
// One address taking the payment by POST with several bodies; most rows about bodies use it.
constexpr const char* kXpay = "https://gateway.example/xpay";
// The payment sent by GET with its fields in the query; a row expects it and a POST to kXpay to be
// taken as one request, in either order.
constexpr const char* kXpayByGet = "https://gateway.example/xpay?transactionID=T-7&card=4111%201111";
// These differ only in the value of the "_" parameter.
constexpr const char* kNoCachePays[] = {"https://gateway.example/xpay?_=1734350000001",
                                        "https://gateway.example/xpay?_=1734350002004",
                                        "https://gateway.example/xpay?_=1734350004630"};
// These differ only in the callback name, each with its own prefix and number.
constexpr const char* kJsonpPays[] = {"https://gateway.example/jpay?transactionID=T-7&cb=cb1_1734350000001",
                                      "https://gateway.example/jpay?transactionID=T-7&cb=cb2_1734350002001",
                                      "https://gateway.example/jpay?transactionID=T-7&cb=cb3_1734350004001"};
// The same callback name; these differ only in "_".
constexpr const char* kJqueryPays[] = {
    "https://gateway.example/jpay?callback=jQuery3610_1734350000001&transactionID=T-7&_=1734350000002",
    "https://gateway.example/jpay?callback=jQuery3610_1734350000001&transactionID=T-7&_=1734350000003"};
// These differ only in ts.
constexpr const char* kStampedPays[] = {"https://gateway.example/xpay?transactionID=T-7&ts=1734350000",
                                        "https://gateway.example/xpay?transactionID=T-7&ts=1734350002"};
// The payment's status, asked at its own path.
constexpr const char* kStatusPolls[] = {"https://gateway.example/xpay?op=status&_=1734350000001",
                                        "https://gateway.example/xpay?op=status&_=1734350002001",
                                        "https://gateway.example/xpay?op=status&_=1734350004001"};
// The same path as kStatusPolls but with op=pay; the rows expect op to tell the two apart.
constexpr const char* kOpPay = "https://gateway.example/xpay?op=pay&_=1734350000001";
// A JSONP page that carries the card in its query, with a callback named anew for each send.
constexpr const char* kCardPays[] = {
    "https://gateway.example/"
    "jpay?transactionID=T-7&card=4111%201111%201111%201111&exp=12%2F28&callback=cb1_1734350000001",
    "https://gateway.example/"
    "jpay?transactionID=T-7&card=4111%201111%201111%201111&exp=12%2F28&callback=cb2_1734350002001",
    "https://gateway.example/"
    "jpay?transactionID=T-7&card=4000%200000%200000%200002&exp=12%2F28&callback=cb3_1734350004001"};
// Bodies of requests to kXpay: the payment (sent again with a new time), another card, and the
// payment's status asked.
constexpr const char* kCardBody = R"({"transactionID": "T-7", "card": "4111 1111", "sentAt": 1734350000001})";
// kCardBody's members in another order with a new sentAt; bodyOf is expected to give both the same
// retry key.
constexpr const char* kCardBodyAnew = R"({"card": "4111 1111", "sentAt": 1734350002417, "transactionID": "T-7"})";
// The same fields with another card and sentAt: a different retry key but the same form.
constexpr const char* kOtherCardBody = R"({"transactionID": "T-7", "card": "4000 0002", "sentAt": 1734350004001})";
// Other fields altogether, so both the retry key and the form differ from the payment's.
constexpr const char* kStatusBody = R"({"transactionID": "T-7", "op": "status"})";
// Short names keep the step lists readable: Own leaves as the page's own, Counts leaves and is
// counted, Back is kept back.
constexpr auto Own = Judgement::PagesOwn;
constexpr auto Counts = Judgement::Counts;
constexpr auto Back = Judgement::KeepBack;

// The rows expect that nothing counts before the buyer acts; a repeat after a press is kept back
// until the gateway says unpaid for a question asked after the request's answer came; a poll the
// page sent before the buyer acted counts once after each press; and a body, when told, separates
// requests to one address.
TEST(PaymentPageRequests, OnlyARepeatOfWhatMayCarryThePaymentWaitsForTheGatewaysWord)
{
    // A row's name and its ordered steps; order matters, since every call changes the object's
    // state.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"before the buyer acts, nothing counts and nothing waits",
         {send("POST", "https://gateway.example/beacon", Own), send("GET", kPoll, Own), send("GET", kPoll, Own),
          send("GET", "https://gateway.example/helper.js", Own), navigate(kPay, Own), out(false)}},
        {"a second press before the gateway's word waits",
         {press(), send("POST", kPay, Counts), out(true), press(), send("POST", kPay, Back), navigate(kPay, Back),
          navigate("https://gateway.example/pay/now#top", Back), send("GET", kPay, Back)}},
        {"a declined card may be replaced once the gateway says unpaid",
         {press(), send("POST", kPay, Counts), answered(kPay), ask(), said(Word::Unpaid), out(false), press(),
          send("POST", kPay, Counts), out(true)}},
        {"a payment under way keeps its repeat back, the bank's poll goes out",
         {press(), send("POST", kPay, Counts), ask(), said(Word::UnderWay), press(), send("POST", kPay, Back),
          send("GET", kStatus, Own), send("GET", kStatus, Own), out(true)}},
        {"the bank's page the buyer has not touched sends on its own",
         {press(),
          send("POST", kPay, Counts),
          {Step::NewDocument},
          send("GET", kStatus, Own),
          send("GET", kStatus, Own),
          send("POST", kPay, Back),
          press(),
          send("POST", "https://bank.example/confirm", Counts)}},
        {"a poll the gateway has shown not to pay goes out until the buyer acts again",
         {press(), send("GET", kPoll, Counts), send("GET", kPoll, Back), answered(kPoll), ask(), said(Word::Unpaid),
          send("GET", kPoll, Own), send("GET", kPoll, Own), out(false), press(), send("GET", kPoll, Counts)}},
        {"an answer speaks only for what had left before its question",
         {press(), send("GET", kPoll, Counts), answered(kPoll), ask(), send("POST", kPay, Counts), said(Word::Unpaid),
          send("GET", kPoll, Own), send("POST", kPay, Back), out(true), answered(kPay), ask(), said(Word::Unpaid),
          out(false)}},
        {"an 'unpaid' asked before the payment's answer came may have overtaken it: the payment stays out",
         {press(), send("POST", kPay, Counts), ask(), said(Word::Unpaid), out(true), send("POST", kPay, Back),
          answered(kPay), said(Word::Unpaid), out(true), ask(), said(Word::Unpaid), out(false), press(),
          send("POST", kPay, Counts)}},
        {"a document's answer is its load",
         {press(),
          sendDocument("POST", kPay, Counts),
          ask(),
          said(Word::Unpaid),
          out(true),
          {Step::Loaded},
          ask(),
          said(Word::Unpaid),
          out(false)}},
        {"a payment whose answer never shows is let go by the gateway's 'unpaid' said again and again",
         {press(), send("POST", kPay, Counts), ask(), said(Word::Unpaid), ask(), said(Word::Unpaid), ask(),
          said(Word::Unpaid), ask(), said(Word::Unpaid), out(true), send("POST", kPay, Back), ask(), said(Word::Unpaid),
          out(false), press(), send("POST", kPay, Counts)}},
        {"an 'unpaid' that reached the gateway before the payment is taken back by its 'pending'",
         {press(), send("POST", kPay, Counts), ask(), said(Word::Unpaid), said(Word::Unpaid), said(Word::Unpaid),
          said(Word::Unpaid), said(Word::Unpaid), out(false), ask(), said(Word::UnderWay), out(true), press(),
          send("POST", kPay, Back)}},
        {"an overtaken payment is kept back again though a poll sent after it was still out",
         {press(), send("POST", kPay, Counts), ask(), send("GET", kPoll, Counts), said(Word::Unpaid), ask(),
          said(Word::UnderWay), press(), send("POST", kPay, Back)}},
        {"a poll cleared before the buyer pressed stays the page's own while the payment is under way",
         {press(), send("GET", kPoll, Counts), answered(kPoll), ask(), said(Word::Unpaid), press(),
          send("POST", kPay, Counts), ask(), said(Word::UnderWay), send("GET", kPoll, Own), send("GET", kPoll, Own),
          send("POST", kPay, Back)}},
        {"a poll the page sent before the buyer acted counts once after each press, whatever its query",
         {send("GET", kPolls[0], Own), press(), send("GET", kPolls[1], Counts), out(true), send("GET", kPolls[2], Own),
          type(), send("GET", kPolls[3], Own), answered(kPolls[1]), ask(), said(Word::Unpaid), out(false), press(),
          send("GET", kPolls[4], Counts), send("GET", kPolls[5], Own)}},
        {"a poll at one address the page sent before the buyer acted goes out between presses",
         {send("GET", kPoll, Own), press(), send("GET", kPoll, Counts), send("GET", kPoll, Own),
          send("GET", kPoll, Own), answered(kPoll), answered(kPoll), ask(), said(Word::Unpaid), out(true),
          answered(kPoll), ask(), said(Word::Unpaid), out(false)}},
        {"a habit at Pay now's address counts after the press, and the second press waits",
         {send("POST", kPay, Own), press(), send("POST", kPay, Counts), send("POST", kPay, Own), press(),
          send("POST", kPay, Back), navigate(kPay, Back)}},
        {"a lookup as the buyer types goes out on each key, and the press after it pays once",
         {press(), type(), send("POST", kLookup, Counts), type(), send("POST", kLookup, Counts), type(),
          send("POST", kLookup, Counts), send("POST", kLookup, Counts), navigate(kLookup, Counts), press(),
          send("POST", kPay, Counts), press(), send("POST", kPay, Back)}},
        {"what followed a press waits for the gateway's word, whatever keys came since",
         {press(), send("POST", kPay, Counts), send("POST", kPay, Back), type(), send("POST", kPay, Back),
          answered(kPay), ask(), said(Word::Unpaid), send("POST", kPay, Own), press(), send("POST", kPay, Counts)}},
        {"a lookup at Pay now's address lets the press's payment go, not its second press",
         {press(), type(), send("POST", kPay, Counts), press(), send("POST", kPay, Counts), send("POST", kPay, Back),
          type(), send("POST", kPay, Back), press(), send("POST", kPay, Back)}},
        {"a payment whose query changes with each press waits for the gateway's word",
         {press(), send("GET", kPays[0], Counts), send("GET", kPays[1], Counts), press(), send("GET", kPays[2], Back),
          navigate(kPays[2], Back), answered(kPays[0]), answered(kPays[1]), ask(), said(Word::Unpaid), out(false),
          press(), send("GET", kPays[2], Counts)}},
        {"a payment under way keeps back a press's payment at a new query",
         {press(), send("GET", kPays[0], Counts), ask(), said(Word::UnderWay), press(), send("GET", kPays[1], Back)}},
        {"a bank's confirmation whose page has shown (a mistyped code) may be tried again",
         {press(),
          sendDocument("POST", kPay, Counts),
          ask(),
          said(Word::UnderWay),
          {Step::NewDocument},
          press(),
          sendDocument("POST", "https://bank.example/confirm", Own),
          {Step::Failed},
          press(),
          navigate("https://bank.example/confirm", Back),
          {Step::Loaded},
          press(),
          navigate("https://bank.example/confirm", Own),
          sendDocument("POST", "https://bank.example/confirm", Own),
          press(),
          navigate("https://bank.example/confirm", Back)}},
        {"a repeat that followed typing waits too while a payment is under way",
         {type(), send("POST", kLookup, Counts), ask(), said(Word::UnderWay), type(), send("POST", kLookup, Back)}},
        {"a request sent twice is answered with its second answer",
         {type(), send("POST", kLookup, Counts), type(), send("POST", kLookup, Counts), answered(kLookup), ask(),
          said(Word::Unpaid), out(true), answered(kLookup), ask(), said(Word::Unpaid), out(false)}},
        {"the buyer's second press of a bank's confirmation while the payment is under way waits",
         {press(),
          sendDocument("POST", kPay, Counts),
          ask(),
          said(Word::UnderWay),
          {Step::NewDocument},
          press(),
          sendDocument("POST", "https://bank.example/confirm", Own),
          send("GET", kStatus, Own),
          press(),
          navigate("https://bank.example/confirm", Back),
          send("GET", kStatus, Own),
          ask(),
          said(Word::Unpaid),
          press(),
          send("POST", "https://bank.example/confirm", Counts)}},
        {"a new document has habits of its own",
         {send("GET", kPolls[0], Own), {Step::NewDocument}, press(), send("GET", kPolls[1], Counts)}},
        {"a payment whose path holds a time made anew for each press is sent once",
         {press(), send("POST", kPathPays[0], Counts), out(true), press(), send("POST", kPathPays[1], Back), press(),
          send("POST", kPathPays[2], Back), navigate(kPathPays[2], Back), answered(kPathPays[0]), ask(),
          said(Word::Unpaid), out(false), press(), send("POST", kPathPays[2], Counts)}},
        {"a payment whose path holds a long token is sent once, not a neighbouring path",
         {press(), send("POST", kTokenPay, Counts), press(),
          send("POST", "https://gateway.example/xpay/0c55ad0159f86d081884c7d659a2feaa/go", Back),
          send("POST", "https://gateway.example/xpay/0c55ad0159f86d081884c7d659a2feaa/lookup", Counts),
          send("POST", "https://gateway.example/xpay/lookup/go", Counts)}},
        {"a payment sent by POST and by GET in turn is sent once",
         {press(), send("POST", kXpay, Counts), press(), send("GET", kXpayByGet, Back), navigate(kXpayByGet, Back),
          press(), send("POST", kXpay, Back), answered(kXpay), ask(), said(Word::Unpaid), press(),
          send("GET", kXpayByGet, Counts), press(), send("POST", kXpay, Back)}},
        {"the page's own retry with a new query against caches waits for the gateway's word",
         {press(), send("POST", kNoCachePays[0], Counts), send("POST", kNoCachePays[1], Back), type(),
          send("POST", kNoCachePays[2], Back), answered(kNoCachePays[0]), ask(), said(Word::Unpaid), out(false),
          send("POST", kNoCachePays[1], Own), press(), send("POST", kNoCachePays[2], Counts)}},
        {"the page's own retry with a new time in its query waits for the gateway's word",
         {press(), send("GET", kStampedPays[0], Counts), send("GET", kStampedPays[1], Back), ask(),
          said(Word::UnderWay), send("GET", kStampedPays[1], Back)}},
        {"a JSONP page's own retry with a new callback name waits for the gateway's word",
         {press(), send("GET", kJsonpPays[0], Counts), send("GET", kJsonpPays[1], Back), navigate(kJsonpPays[1], Back),
          answered(kJsonpPays[0]), ask(), said(Word::Unpaid), press(), send("GET", kJsonpPays[2], Counts)}},
        {"a JSONP page's retry that names its callback after a library waits too",
         {press(), send("GET", kJqueryPays[0], Counts), send("GET", kJqueryPays[1], Back)}},
        {"a status poll at the payment's path with other parameters goes out",
         {press(), send("GET", kOpPay, Counts), send("GET", kStatusPolls[0], Counts),
          send("GET", "https://gateway.example/xpay?op=pay&_=1734350002001", Back), ask(), said(Word::UnderWay),
          send("GET", kStatusPolls[1], Back), answered(kStatusPolls[0]), send("GET", kStatusPolls[1], Own),
          send("GET", kStatusPolls[2], Own), send("GET", "https://gateway.example/xpay?op=pay&_=1734350004001", Back)}},
        {"the buyer's next press under way waits though the page made its payment anew",
         {press(), send("POST", kPathPays[0], Counts), answered(kPathPays[0]), ask(), said(Word::UnderWay), press(),
          send("POST", kPathPays[1], Back), send("POST", kPathPays[2], Back)}},
        {"the buyer's next press under way waits though the page names its callback anew",
         {press(), send("GET", kJsonpPays[0], Counts), answered(kJsonpPays[0]), ask(), said(Word::UnderWay), press(),
          send("GET", kJsonpPays[1], Back)}},
        {"a bank's poll at the payment's path, begun while the payment is under way, goes out",
         {press(), send("POST", kXpay, Counts), ask(), said(Word::UnderWay), send("GET", kStatusPolls[0], Own),
          send("GET", kStatusPolls[1], Own), send("GET", kStatusPolls[2], Own), send("POST", kXpay, Back)}},
        {"the bank's page polls at the payment's path while the buyer clicks in it",
         {press(),
          sendDocument("POST", kXpay, Counts),
          {Step::NewDocument},
          {Step::Loaded},
          ask(),
          said(Word::UnderWay),
          send("GET", kStatusPolls[0], Own),
          press(),
          send("GET", kStatusPolls[1], Own),
          send("GET", kStatusPolls[2], Own),
          send("POST", kXpay, Back),
          navigate(kXpay, Back)}},
        {"a poll at another path with a new query each time goes out beside the payment",
         {press(), send("POST", kPathPays[0], Counts),
          send("GET", "https://gateway.example/session?_=1734350000001", Counts),
          answered("https://gateway.example/session?_=1734350000001"), ask(), said(Word::UnderWay),
          send("GET", "https://gateway.example/session?_=1734350002001", Own),
          send("GET", "https://gateway.example/session?_=1734350004001", Own), send("POST", kPathPays[1], Back)}},
        {"a parameter of another value than a time or a token is another request",
         {press(), send("GET", "https://gateway.example/xpay?step=1&cb=done", Counts),
          send("GET", "https://gateway.example/xpay?step=2&cb=done", Counts),
          send("GET", "https://gateway.example/xpay?step=2&cb=done&extra=1", Counts),
          send("GET", "https://gateway.example/xpay?cb=done&step=2", Counts)}},
        {"a declined card at a path made anew is replaced once the gateway says unpaid",
         {press(), send("POST", kPathPays[0], Counts), answered(kPathPays[0]), ask(), said(Word::Unpaid), out(false),
          type(), press(), send("POST", kPathPays[1], Counts), out(true), press(), send("POST", kPathPays[2], Back)}},
        {"a keep-alive at a path made anew that the page sent before the buyer acted stays its own",
         {send("GET", "https://gateway.example/alive/1734350000001", Own), press(),
          send("GET", "https://gateway.example/alive/1734350002001", Counts),
          send("GET", "https://gateway.example/alive/1734350004001", Own),
          send("GET", "https://gateway.example/alive/1734350006001", Own)}},
        {"a JSONP payment with the card in its query is sent once while the gateway says it is under way",
         {press(), send("GET", kCardPays[0], Counts), answered(kCardPays[0]), ask(), said(Word::UnderWay), press(),
          send("GET", kCardPays[1], Back), navigate(kCardPays[1], Back), type(), press(),
          send("GET", kCardPays[2], Back), ask(), said(Word::UnderWay), press(), send("GET", kCardPays[1], Back)}},
        {"a JSONP payment pending before its answer showed is sent once",
         {press(), send("GET", kCardPays[0], Counts), ask(), said(Word::UnderWay), press(),
          send("GET", kCardPays[1], Back), type(), press(), send("GET", kCardPays[2], Back), answered(kCardPays[0]),
          ask(), said(Word::UnderWay), press(), send("GET", kCardPays[2], Back), answered(kCardPays[0]), ask(),
          said(Word::Unpaid), press(), send("GET", kCardPays[2], Counts)}},
        {"a payment whose answer was cut is not asked after: the page's retry waits while it is under way",
         {press(), send("POST", kNoCachePays[0], Counts), cut(kNoCachePays[0]), ask(), said(Word::UnderWay),
          send("POST", kNoCachePays[1], Back), navigate(kNoCachePays[1], Back), send("POST", kNoCachePays[2], Back),
          ask(), said(Word::UnderWay), send("POST", kNoCachePays[2], Back), out(true)}},
        {"a payment whose answer failed is taken as had by the gateway: its 'unpaid' lets the retry go",
         {press(), send("POST", kNoCachePays[0], Counts), cut(kNoCachePays[0]), send("POST", kNoCachePays[1], Back),
          ask(), said(Word::Unpaid), out(false), send("POST", kNoCachePays[1], Own), press(),
          send("POST", kNoCachePays[2], Counts)}},
        {"a payment page whose load failed is not asked after",
         {press(),
          sendDocument("POST", kNoCachePays[0], Counts),
          {Step::Failed},
          ask(),
          said(Word::UnderWay),
          send("POST", kNoCachePays[1], Back),
          send("GET", kStatusPolls[0], Own)}},
        {"a JSONP payment whose script failed is not asked after",
         {press(), send("GET", kJsonpPays[0], Counts), cut(kJsonpPays[0]), ask(), said(Word::UnderWay),
          send("GET", kJsonpPays[1], Back), ask(), said(Word::UnderWay), send("GET", kJsonpPays[2], Back)}},
        {"a brand lookup at the payment's path as the buyer types goes out while the payment is out",
         {press(), send("POST", "https://gateway.example/xpay?op=pay", Counts), press(), type(),
          send("GET", "https://gateway.example/xpay?op=brand&bin=4111", Counts), type(),
          send("GET", "https://gateway.example/xpay?op=brand&bin=41111", Counts),
          send("POST", "https://gateway.example/xpay?op=pay", Back), press(),
          send("GET", "https://gateway.example/xpay?transactionID=T-7&card=4000", Back),
          send("GET", "https://gateway.example/xpay?op=brand&bin=4000", Back)}},
        // A keep-alive the page posted to Pay now's address before the buyer acted gives no leave to
        // what goes there after a press, a beacon sent beside the payment or not.
        {"a keep-alive at Pay now's address is no rhythm beside the payment when the press sent a beacon too",
         {send("POST", kPay, Own), press(), send("POST", kBeacon, Counts), send("POST", kPay, Counts),
          send("POST", kPay, Own), ask(), said(Word::UnderWay), press(), send("POST", kPay, Back),
          navigate(kPay, Back)}},
        // What the page's call told of a body tells requests to one address apart; what it did not
        // tell may be any body.
        {"a 3-D Secure frame's poll at the payment's address, with its own body, goes out while the payment is "
         "under way",
         {press(), sendBody("POST", kXpay, kCardBody, Counts), ask(), said(Word::UnderWay),
          sendBody("POST", kXpay, kStatusBody, Own), answeredBody(kXpay, kCardBody),
          sendBody("POST", kXpay, kStatusBody, Own), press(), sendBody("POST", kXpay, kStatusBody, Own), out(true),
          // the payment itself, sent again by the page or by a press, with a new time or not
          sendBody("POST", kXpay, kCardBody, Back), sendBody("POST", kXpay, kCardBodyAnew, Back),
          sendBody("POST", kXpay, kOtherCardBody, Back), send("POST", kXpay, Back), navigate(kXpay, Back)}},
        {"a poll of another body before the gateway's word goes out, and its answer is not the payment's",
         {press(), sendBody("POST", kXpay, kCardBody, Counts), sendBody("POST", kXpay, kStatusBody, Counts),
          answeredBody(kXpay, kStatusBody), ask(), said(Word::Unpaid), out(true),
          sendBody("POST", kXpay, kCardBodyAnew, Back), answeredBody(kXpay, kCardBody), ask(), said(Word::Unpaid),
          out(false), press(), sendBody("POST", kXpay, kCardBody, Counts)}},
        {"an answer whose body was not told may be any request's",
         {press(), send("POST", kXpay, Counts), sendBody("POST", kXpay, kStatusBody, Back), answered(kXpay), ask(),
          said(Word::Unpaid), out(false), press(), sendBody("POST", kXpay, kCardBody, Counts),
          send("POST", kXpay, Back), answered(kXpay), ask(), said(Word::Unpaid), out(true),
          answeredBody(kXpay, kCardBody), ask(), said(Word::Unpaid), out(false)}},
        {"a body not told may be the payment's",
         {press(), send("POST", kXpay, Counts), answered(kXpay), ask(), said(Word::UnderWay),
          sendBody("POST", kXpay, kStatusBody, Back), press(), sendBody("POST", kXpay, kStatusBody, Back)}},
        {"the same fields with other values after a press are the payment with another card",
         {press(), sendBody("POST", kXpay, kCardBody, Counts), answeredBody(kXpay, kCardBody), press(),
          sendBody("POST", kXpay, kOtherCardBody, Back), ask(), said(Word::UnderWay),
          sendBody("POST", kXpay, kOtherCardBody, Back)}},
        {"the gateway's word on a payment under way lasts until it says unpaid",
         {press(), send("POST", kPay, Counts), ask(), said(Word::UnderWay), ask(), said(Word::UnderWay),
          send("POST", kPay, Back), answered(kPay), ask(), said(Word::Unpaid), out(false), press(),
          send("POST", kPay, Counts)}},
    };
    // Rows share nothing: each builds its own DWPPaymentPageRequests.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DWPPaymentPageRequests requests;
        // The marker from the latest Ask, passed by every said step after it, even several in a
        // row or one that comes much later; this is how rows model an answer that speaks only for
        // what had left before its question.
        quint64 covering = 0;
        int index = 0;
        for (const Step& step : row.steps) {
            // The step index in the trace points at the failing step within its row.
            SCOPED_TRACE(index++);
            switch (step.kind) {
            case Step::Act:
                requests.buyerActed(step.action);
                break;
            case Step::NewDocument:
                requests.documentBegins();
                break;
            case Step::Send: {
                // Absent when the step told no body, so judge() gets nullopt rather than a parsed
                // empty body.
                std::optional<DWPPaymentPageRequests::Body> body;
                if (step.body)
                    body = DWPPaymentPageRequests::bodyOf(step.body);
                // The constants are ASCII, so the Latin-1 conversion keeps them byte for byte,
                // percent escapes included.
                const Judgement judged = requests.judge(step.method, QUrl(QString::fromLatin1(step.url)), body);
                EXPECT_EQ(judged, step.expected)
                    << step.method << ' ' << step.url << ' ' << (step.body ? step.body : "");
                // A KeepBack request is reported neither way because it never leaves; counted and
                // own requests are reported with the same body that was judged, plus the document
                // flag.
                if (judged == Judgement::Counts)
                    requests.count(step.method, QUrl(QString::fromLatin1(step.url)), step.document, body);
                else if (judged == Judgement::PagesOwn)
                    requests.leavesAsPagesOwn(step.method, QUrl(QString::fromLatin1(step.url)), step.document, body);
                break;
            }
            case Step::Navigate:
                // Navigations are only judged; nothing reports them afterwards.
                EXPECT_EQ(requests.judgeNavigation(QUrl(QString::fromLatin1(step.url))), step.expected) << step.url;
                break;
            case Step::Answered:
            case Step::Cut: {
                std::optional<DWPPaymentPageRequests::Body> body;
                if (step.body)
                    body = DWPPaymentPageRequests::bodyOf(step.body);
                // Both an answered and a cut request end with answered(); only one whose answer
                // reached the page also gets showed(), which is all that tells the two kinds
                // apart.
                requests.answered(QUrl(QString::fromLatin1(step.url)), body);
                if (step.kind == Step::Answered)
                    requests.showed(QUrl(QString::fromLatin1(step.url)), body);
                break;
            }
            case Step::Loaded:
            case Step::Failed:
                // The end of a main-frame load is reported as true when it loaded and false when
                // it failed.
                requests.documentAnswered(step.kind == Step::Loaded);
                break;
            case Step::Ask:
                // covering() is read when the question leaves, not when the gateway answers it.
                covering = requests.covering();
                break;
            case Step::Unpaid:
                requests.gatewaySaid(Word::Unpaid, covering);
                break;
            case Step::UnderWay:
                requests.gatewaySaid(Word::UnderWay, covering);
                break;
            case Step::ExpectOut:
                // Whether a payment may be out, judged from the steps so far.
                EXPECT_EQ(requests.mayPayNowBeOut(), step.out);
                break;
            }
        }
    }
}

// A page that retries its payment, when no answer came, with something made anew for the send: the
// retry is the payment sent again and waits. What names the request stays apart: another word,
// another short number, another name is another request and goes out.
TEST(PaymentPageRequests, WhatThePageMakesAnewForASendIsTheSameRequestSentAgain)
{
    const struct
    {
        // Counted first, after a press.
        const char* first;
        const char* second;
        // Back when the second URL is the first sent again, Counts when it names another request.
        Judgement expected;
    } rows[] = {
        // a date with its time of day, its ':' as it is or escaped
        {"https://gateway.example/xpay?transactionID=T-7&ts=2026-12-16T22:00:01.123Z",
         "https://gateway.example/xpay?transactionID=T-7&ts=2026-12-16T22:00:02.456Z", Back},
        {"https://gateway.example/xpay?transactionID=T-7&ts=2026-12-16T22%3A00%3A01.123Z",
         "https://gateway.example/xpay?transactionID=T-7&ts=2026-12-16T22%3A00%3A02.456Z", Back},
        {"https://gateway.example/xpay?ts=2026-12-16+22%3A00%3A01%2B01%3A00&card=4111%201111",
         "https://gateway.example/xpay?ts=2026-12-16+22%3A00%3A03%2B01%3A00&card=4111%201111", Back},
        {"https://gateway.example/xpay/2026-12-16T22:00:01Z/go", "https://gateway.example/xpay/2026-12-16T22:00:04Z/go",
         Back},
        // a base64 token, its signs as they are or escaped
        {"https://gateway.example/xpay?nonce=q8+Zr/Kd0aPw1xY3bN7m4Q==",
         "https://gateway.example/xpay?nonce=Zk2/9wQe+Lr5Tn0ud8XaJw==", Back},
        {"https://gateway.example/xpay?nonce=q8%2BZr%2FKd0aPw1xY3bN7m4Q%3D%3D",
         "https://gateway.example/xpay?nonce=Zk2%2F9wQe%2BLr5Tn0ud8XaJw%3D%3D", Back},
        {"https://gateway.example/xpay?nonce=qaZr/KdwaPwLxYtbNamkQr+vEwQtLp",
         "https://gateway.example/xpay?nonce=ZkeR/wQeyLrGTnhudpXaJw+AcDeFgH", Back},
        {"https://gateway.example/xpay/q8%2BZr%2FKd0aPw1xY3bN7m4Q%3D%3D/go",
         "https://gateway.example/xpay/Zk2%2F9wQe%2BLr5Tn0ud8XaJw%3D%3D/go", Back},
        {"https://gateway.example/xpay/q8-Zr_Kd0aPw1xY3bN7m4Q/go",
         "https://gateway.example/xpay/Zk2_9wQe-Lr5Tn0ud8XaJw/go", Back},
        // a count of the page's tries
        {"https://gateway.example/xpay?transactionID=T-7&attempt=1",
         "https://gateway.example/xpay?transactionID=T-7&attempt=2", Back},
        {"https://gateway.example/xpay?try=2&transactionID=T-7", "https://gateway.example/xpay?try=3&transactionID=T-7",
         Back},
        {"https://gateway.example/xpay?retryCount=0", "https://gateway.example/xpay?retryCount=1", Back},
        // what names the request
        {"https://gateway.example/xpay?op=pay", "https://gateway.example/xpay?op=status", Counts},
        {"https://gateway.example/xpay?item=1", "https://gateway.example/xpay?item=2", Counts},
        {"https://gateway.example/xpay?step=1", "https://gateway.example/xpay?step=2", Counts},
        {"https://gateway.example/xpay?date=2026-12-16", "https://gateway.example/xpay?date=2026-12-17", Counts},
        {"https://gateway.example/xpay?note=Pay+For+Licence+Family",
         "https://gateway.example/xpay?note=Pay+For+Extra+Support", Counts},
        {"https://gateway.example/api/CreatePaymentForOrder", "https://gateway.example/api/CancelPaymentForOrder",
         Counts},
        {"https://gateway.example/api/process/payment/now", "https://gateway.example/api/process/payment/later",
         Counts},
        {"https://gateway.example/xpay?return=%2Fshop%2Fthanks%2Fsingle",
         "https://gateway.example/xpay?return=%2Fshop%2Fthanks%2Ffamily", Counts},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.second);
        DWPPaymentPageRequests requests;
        // Without a press the judgement would be PagesOwn, as the last test shows, and nothing
        // would count.
        requests.buyerActed(DWPPaymentPageRequests::Action::Press);
        const QUrl first(QString::fromLatin1(row.first));
        // ASSERT, since the second judgement means something only after the first request has
        // counted.
        ASSERT_EQ(requests.judge("POST", first), Counts);
        requests.count("POST", first);
        // No body is passed, so only the method and the URL decide.
        EXPECT_EQ(requests.judge("POST", QUrl(QString::fromLatin1(row.second))), row.expected);
    }
}

// A body told by the page's call is the same request's sent again when it differs only in what the
// page makes anew for each send, in URL-encoded fields or in JSON, whatever the order of its
// members; what names the request stays apart.
TEST(PaymentPageRequests, ABodyMadeAnewForASendIsTheSameBody)
{
    const struct
    {
        const char* first;
        const char* second;
        // Whether the retry keys are expected to be equal.
        bool same;
        // Whether the forms are expected to be equal.
        bool sameForm;
    } rows[] = {
        {"transactionID=T-7&card=4111+1111&_=1734350000001", "transactionID=T-7&card=4111+1111&_=1734350002001", true,
         true},
        {"transactionID=T-7&ts=1734350000&attempt=1", "transactionID=T-7&ts=1734350002&attempt=2", true, true},
        {"nonce=q8%2BZr%2FKd0aPw1xY3bN7m4Q%3D%3D&card=4111", "nonce=Zk2%2F9wQe%2BLr5Tn0ud8XaJw%3D%3D&card=4111", true,
         true},
        {R"({"a": {"t": "2026-12-16T22:00:01.123Z", "card": "4111"}, "b": [1734350000001]})",
         R"({"b": [1734350002001], "a": {"card": "4111", "t": "2026-12-16T22:00:09.001Z"}})", true, true},
        {kCardBody, kCardBodyAnew, true, true},
        {"op=pay&transactionID=T-7", "op=status&transactionID=T-7", false, true},
        {"transactionID=T-7&card=4111", "transactionID=T-7&card=4000", false, true},
        {kCardBody, kOtherCardBody, false, true},
        {kCardBody, kStatusBody, false, false},
        {R"({"item": 1})", R"({"item": 2})", false, true},
        {"parsing", "parsed", false, false},
        {"", "op=status", false, false},
        {R"({"op": "pay")", R"({"op": "status")", false, false}, // not JSON: one field each, of another name
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.first) + " | " + row.second);
        // bodyOf is static and needs no DWPPaymentPageRequests object.
        const auto first = DWPPaymentPageRequests::bodyOf(row.first);
        const auto second = DWPPaymentPageRequests::bodyOf(row.second);
        // Each key's equality is checked on its own, since a body may share the form but not the
        // retry key.
        EXPECT_EQ(first.retry == second.retry, row.same);
        EXPECT_EQ(first.form == second.form, row.sameForm);
        // Only a digest of the values is held, never the card.
        EXPECT_FALSE(first.retry.contains(QStringLiteral("4111")));
    }
}

// A page that sends its payment again on its own, no answer come, with a body that differs in a value
// the page makes for the send that no rule knows (a count of its sends, a short id, a time of day):
// the same fields at the same address are the payment sent again, before the gateway's word and
// while it says the payment is under way. Once the payment's answer has shown, the same fields with
// another value ask after it (a status asked by "op").
TEST(PaymentPageRequests, ThePagesOwnRetryWithAnUnknownValueInItsBodyWaits)
{
    const struct
    {
        const char* first;
        const char* again;
    } rows[] = {
        {"transactionID=T-7&card=4111+1111&n=1", "transactionID=T-7&card=4111+1111&n=2"},
        {"transactionID=T-7&card=4111+1111&rid=k3j9x", "transactionID=T-7&card=4111+1111&rid=q0z7m"},
        {"transactionID=T-7&card=4111+1111&at=16%3A04%3A05", "transactionID=T-7&card=4111+1111&at=16%3A04%3A06"},
        {R"({"transactionID": "T-7", "card": "4111 1111", "n": 1})",
         R"({"transactionID": "T-7", "card": "4111 1111", "n": 2})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.again);
        const auto first = DWPPaymentPageRequests::bodyOf(row.first);
        const auto again = DWPPaymentPageRequests::bodyOf(row.again);
        // Both bodies go to the same address, so only the body can tell them apart.
        const QUrl pay(QString::fromLatin1(kXpay));
        DWPPaymentPageRequests requests;
        // A press first, without which nothing would count.
        requests.buyerActed(DWPPaymentPageRequests::Action::Press);
        ASSERT_EQ(requests.judge("POST", pay, first), Counts);
        // Counted as a request outside the main frame, with the first body.
        requests.count("POST", pay, false, first);
        EXPECT_EQ(requests.judge("POST", pay, again), Back) << "before the gateway's word";
        // Taken after the count, so the gateway's word covers the counted payment.
        const quint64 covering = requests.covering();
        requests.gatewaySaid(Word::UnderWay, covering);
        EXPECT_EQ(requests.judge("POST", pay, again), Back) << "under way, no answer come";
    }
    // Answered and shown, under way: the same fields with another word ask after the payment.
    const QUrl pay(QString::fromLatin1(kXpay));
    // A body whose op field names what the request does.
    const auto payment = DWPPaymentPageRequests::bodyOf("op=pay&transactionID=T-7");
    DWPPaymentPageRequests requests;
    requests.buyerActed(DWPPaymentPageRequests::Action::Press);
    // Here the payment is reported with count() directly, without judging it first.
    requests.count("POST", pay, false, payment);
    requests.gatewaySaid(Word::UnderWay, requests.covering());
    // The payment's answer both ended and reached the page; before that, a body with the same
    // fields and another op would still be kept back.
    requests.answered(pay, payment);
    requests.showed(pay, payment);
    // The same fields with op=status now ask after the payment and leave as the page's own.
    EXPECT_EQ(requests.judge("POST", pay, DWPPaymentPageRequests::bodyOf("op=status&transactionID=T-7")), Own);
    // The payment's own body stays kept back while the gateway says under way.
    EXPECT_EQ(requests.judge("POST", pay, payment), Back);
}

// reset() must return the object to how a new one starts, dropping counted requests and the
// buyer's actions.
TEST(PaymentPageRequests, ANewPurchasesPageStartsWithNothingSentOrActedOn)
{
    DWPPaymentPageRequests requests;
    requests.buyerActed(DWPPaymentPageRequests::Action::Press);
    // Counted directly, so there is state for reset() to drop.
    requests.count("POST", QUrl(QString::fromLatin1(kPay)));
    requests.reset();
    EXPECT_FALSE(requests.hasBuyerActed());
    EXPECT_FALSE(requests.mayPayNowBeOut());
    // covering() is back to 0, as in a new object.
    EXPECT_EQ(requests.covering(), 0U);
    // With no buyer action after the reset, Pay now is again only the page's own.
    EXPECT_EQ(requests.judge("POST", QUrl(QString::fromLatin1(kPay))), Judgement::PagesOwn);
}

} // namespace
