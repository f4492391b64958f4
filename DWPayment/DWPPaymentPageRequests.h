#pragma once
// What the gateway's payment page has sent since the buyer acted in it, and what the gateway has
// said of the purchase since: which request of the page may carry the buyer's "Pay now", and which
// repeat of one waits for the gateway's word. The page is the gateway's, and it works as it would in
// a browser; the sheet (DWPPaySheetWebBridge) asks this before each request of the page leaves.
//
// - Until the buyer's first click, key or touch in the document the page shows, nothing it or its
//   frames send counts (a beacon while it parses, a keep-alive poll, a late helper script, a page
//   the gateway sent on): it goes out as the page sends it. What it sends then is its habit.
// - From then on what the page sends may carry the payment: it counts, and goes out once the sheet
//   has kept the purchase as possibly paid. A habit of the page's (the same method and address but
//   for its query: a poll that asks with an ever-new query) counts once after each press of the
//   buyer's, since a press may send the payment there; between presses it is the page's own.
// - A repeat of a counted request (the same method and address) is kept back while the gateway has
//   not said, since that request left, that the purchase is unpaid, when it may be the buyer's
//   payment sent twice: the request followed a press (a click, a touch, Return, Enter, Space, a
//   key with Alt or Control), whether the buyer pressed again or the page sends it again on its
//   own (a stream that reconnects, a page that retries or reloads and sends again). A request that
//   followed typing (a card-brand lookup as the buyer types) is the page's answer to the keys: its
//   repeat goes out, and counts again.
// - A page makes some things anew for each send: a time (in seconds or milliseconds, or a date
//   with its time of day) or a long token (hex, a uuid, base64 with its '+', '/' and '=', escaped
//   or not) in a segment of its path or in a parameter's value, a parameter "_" against caches, a
//   script's callback name, a count of its tries ("attempt=2", "try=3"). A request that differs
//   from a counted one only in these is the same request sent again (the page retrying its payment
//   when no answer came), whoever sends it: it is judged as a repeat. After a further press,
//   anything sent to the operation (scheme, host, port and path, the parts made anew standing for
//   any) of a request that followed a press is a repeat of it, whatever its method and query (a
//   page that pays by POST and by GET in turn, or at a new path each time), until the page has
//   its answer and the gateway holds the payment; then the same form (method, operation and the
//   names of its parameters) with other values (another card in a JSONP page's query) still is.
//   Another form there sent as the buyer types (a card-brand lookup at the payment's path) is the
//   page's answer to the keys.
//   What names the operation is never dropped: another segment of the path, another parameter,
//   another value (op=status beside op=pay, item=2 beside item=1) is another request, and without
//   a further press the page's own (a status poll) goes out.
// - An answer the page has whole (a fetch's body read to its end, an XMLHttpRequest that loaded, a
//   script or another element that loaded, a document shown) is shown. One that failed, before
//   any byte or after some, only tells that the gateway had the request: the page did not get it,
//   and may well try the payment again. Once a counted request's answer has shown and the gateway
//   says a payment is under way, what the page sends anew there asks after it (a bank's status
//   poll at the payment's address, as the buyer clicks on the bank's page): it goes out uncounted.
//   The same request (method and address) still waits.
// - The gateway's "unpaid" (a declined card, a refused request, nothing that arrived) lets the
//   repeat go, once it answers a question asked after every answer to what was sent there came:
//   asked before, it may have reached the gateway ahead of the request, which is then still on its
//   way. A request whose answer the page never tells of (a frame's) is let go by the
//   gateway's "unpaid" said again and again meanwhile (kUnpaidsWithoutAnswer), as its state is
//   asked. Should the gateway next say that a payment is under way after all (its "unpaid" had
//   overtaken the request on the way), what it had cleared since the buyer's last action, or all of
//   it when nothing sent since explains the payment, is kept back again.
// - While the gateway says a payment of this page's is under way, what the page sends that was not
//   counted before (a bank's status poll while the buyer confirms) goes out uncounted: the payment
//   it could carry is under way already; a repeat of what was counted waits, and so does the
//   buyer's second press of what a press sent the page on with meanwhile (a bank's confirmation)
//   until the page it sent shows (a mistyped code is tried again).
// - A request the gateway has shown not to pay, sent again before the buyer acts again (a poll),
//   is the page's own.
//
// - What the page's own calls hand over as a request's body, when they tell it (bodyOf()), tells
//   two requests to one method and address apart: another body there (a bank's status poll at the
//   payment's very address) is another request, as another query is. The same fields with other
//   values before the first one's answer has shown are the first sent again, with a value the page
//   makes for the send that no rule knows. A body not told (a form's, a worker's, a stream's) may
//   be any: such a request is judged by its method and address alone.
//
// Requests are told apart by their method and address without its fragment (retryOf(),
// operationOf() and formOf() for what is sent anew), and an answer by its address; a navigation,
// whose method is not known, is judged as strictly as a request of any method to its address. Main thread; it cannot fail.
//
//     DWPPaymentPageRequests requests;
//     requests.buyerActed(DWPPaymentPageRequests::Action::Press);
//     switch (requests.judge("POST", url)) {
//     case DWPPaymentPageRequests::Judgement::Counts: requests.count("POST", url); break;
//     case DWPPaymentPageRequests::Judgement::PagesOwn: requests.leavesAsPagesOwn("POST", url); break;
//     case DWPPaymentPageRequests::Judgement::KeepBack: break; // blocked
//     }
//     const quint64 covering = requests.covering(); // ... ask the gateway, then:
//     requests.gatewaySaid(DWPPaymentPageRequests::Word::Unpaid, covering);

#include "DWPayment/DWPaymentExport.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class DWPAYMENT_EXPORT DWPPaymentPageRequests
{
public:
    enum class Judgement {
        PagesOwn, // goes out as the page sends it, uncounted
        Counts,   // may carry "Pay now": goes out once the purchase is kept as possibly paid
        KeepBack, // may repeat the buyer's payment, which the gateway has not said to be unpaid since
    };
    // What the gateway said of the purchase: nothing paid and nothing under way, or a payment under
    // way or made ("pending", "paid").
    enum class Word { Unpaid, UnderWay };
    // What the buyer did in the page: pressed (a click, a touch, Return, Enter or Space: what sends
    // a form or works a button) or typed any other key.
    enum class Action { Press, Typing };

    // A request's body as the page's call handed it over, without what the page makes anew for each
    // send (as retryOf() a query): a digest of its values, and the names of its fields.
    struct Body
    {
        QString retry;
        QString form;
    };
    // `text` as URL-encoded fields or JSON (any other text is one field's name).
    static Body bodyOf(const QByteArray& text);

    // A new purchase's payment page: nothing sent, nothing said.
    void reset();
    // The main frame shows a new document (one the gateway sent on, a reload): the buyer has not
    // acted in it yet, and it has no habits yet. What was counted stays counted.
    void documentBegins();
    void buyerActed(Action action);
    bool hasBuyerActed() const { return m_buyerActed; }

    // `body` when the page's call told it; without, the request may carry any.
    Judgement judge(const QByteArray& method, const QUrl& url, const std::optional<Body>& body = std::nullopt) const;
    // A navigation, before its request exists (its method unknown).
    Judgement judgeNavigation(const QUrl& url) const;
    // A request judged Counts leaves; `document` when the main frame's document is its answer.
    void count(const QByteArray& method, const QUrl& url, bool document = false,
               const std::optional<Body>& body = std::nullopt);
    // A request judged PagesOwn leaves (`document` and `body` as above).
    void leavesAsPagesOwn(const QByteArray& method, const QUrl& url, bool document = false,
                          const std::optional<Body>& body = std::nullopt);
    // The answer to what the page sent to `url` came (whatever it said, or its failure): the gateway
    // has had that request. True when it was the last answer awaited of a counted request. `body`
    // when the request's body was told: the answer is then that request's alone.
    bool answered(const QUrl& url, const std::optional<Body>& body = std::nullopt);
    // The page has the whole of an answer from `url` (not a failure, not one cut short): what was
    // sent there has been answered as the page shows it.
    void showed(const QUrl& url, const std::optional<Body>& body = std::nullopt);
    // The main frame's load ended: the counted requests whose answer is a document had theirs.
    // `shown` when the page it brought shows (not a failed load).
    bool documentAnswered(bool shown);
    // Something counted, and not cleared, waits for its answer, or for the word that the page has
    // it whole.
    bool awaitsAnAnswer() const;
    // The gateway's "unpaid", said this often to questions about a request whose answer never
    // showed, lets it go.
    static constexpr int kUnpaidsWithoutAnswer = 5;

    // What a question about the purchase's state asked now is answered for; hand it back to
    // gatewaySaid() with the answer.
    quint64 covering() const { return m_serial; }
    void gatewaySaid(Word word, quint64 covering);

    // Something counted has not been cleared by the gateway's "unpaid": the payment may be out.
    bool mayPayNowBeOut() const { return !m_out.isEmpty(); }

private:
    static QString addressOf(const QUrl& url);
    static QString keyOf(const QByteArray& method, const QUrl& url);
    // Its scheme, host, port and path, with a path's segment the page makes anew for each send (a
    // time, a long token) standing for any: what the request asks the gateway to do.
    static QString operationOf(const QUrl& url);
    // Its method, operation and query, without what the page makes anew for each send (a parameter
    // "_" against caches, a time, a token, a script's callback name): what is the same when the page
    // sends it again.
    static QString retryOf(const QByteArray& method, const QUrl& url);
    // Its method, operation and the names of its parameters: a form, whatever its values.
    static QString formOf(const QByteArray& method, const QUrl& url);
    static QString habitOf(const QByteArray& method, const QUrl& url);
    // The page sends what it sent before the buyer acted, and the buyer has not pressed since it
    // last sent it.
    bool isPagesHabit(const QByteArray& method, const QUrl& url) const;
    // A request left, counted or not: its habit is brought up to date.
    void noteHabit(const QByteArray& method, const QUrl& url, bool document);

    struct Sent
    {
        QString key;     // keyOf() it
        QString address; // addressOf() its address
        std::optional<Body> body;
        QString operation;    // operationOf() its address
        QString retry;        // retryOf() it
        QString form;         // formOf() it
        quint64 serial = 0;   // when it was last sent
        quint64 actions = 0;  // the buyer's actions before it was last counted
        quint64 presses = 0;  // ... and the presses among them
        bool pressed = false; // the buyer's last action before it was last counted was a press
        int sends = 1;        // how often it left since it was counted
        int answers = 0;      // and how many answers to its address came since
        quint64 answered = 0; // the serial its last awaited answer came at; 0: not yet
        bool shown = false;   // the page has an answer to it whole since it last left
        int unpaidsWithoutAnswer = 0;
        bool document = false;
    };
    // What the page sends anew where `sent` went (not the same request) asks after the payment.
    bool asksAfter(const Sent& sent) const;
    // The buyer pressed again since `sent` followed a press.
    bool pressedAgainSince(const Sent& sent) const;
    // Two bodies that may be one: the same, or one not told.
    static bool mayBeSameBody(const std::optional<Body>& one, const std::optional<Body>& other);
    static bool mayBeSameForm(const std::optional<Body>& one, const std::optional<Body>& other);
    // An answer to a request with `body` may be the answer `sent` waits for: any, when its body was
    // not told; the same body's, when it was.
    static bool mayAnswer(const Sent& sent, const std::optional<Body>& body);
    // How judge() takes a repeat of `sent`.
    Judgement judgeRepeat(const Sent& sent, bool habit) const;
    bool m_buyerActed = false;
    quint64 m_actions = 0; // the buyer's clicks, keys and touches so far
    quint64 m_presses = 0; // of which presses
    bool m_lastActionPressed = false;
    quint64 m_serial = 0;
    QHash<QString, Sent> m_out;             // counted, not cleared; by keyOf() and its body's digest
    QHash<QString, Sent> m_lastCleared;     // what the gateway's last "unpaid" that cleared anything cleared
    QSet<QString> m_clearedSinceBuyerActed; // by retryOf()
    // What the document sent before the buyer acted in it, by method and operation,
    // with the buyer's presses when the page last sent it.
    QHash<QString, quint64> m_habits;
    // The main frame's requests a press of the buyer's sent while a payment was under way, with the
    // buyer's presses then, and whether the main frame's load has ended since.
    struct PressedUnderWay
    {
        quint64 presses = 0;
        bool answered = false;
    };
    QHash<QString, PressedUnderWay> m_pressedUnderWay;
    bool m_saidUnpaid = false; // the gateway's last word was "unpaid"
    bool m_underWay = false;   // the gateway's last word: a payment of this page's is under way
};
