#pragma once
// What the gateway's payment page has sent since the buyer acted in it, and what the gateway has
// said of the purchase since: which request of the page may carry the buyer's "Pay now", and which
// repeat of one waits for the gateway's word. The page is the gateway's, and it works as it would in
// a browser; the sheet (DWPPaySheetWebBridge) asks this before each request of the page leaves.
//
// - Until the buyer's first click, key or touch in the document the page shows, nothing it or its
//   frames send counts (a beacon while it parses, a keep-alive poll, a late helper script, a page
//   the gateway sent on): it goes out as the page sends it.
// - From then on what the page sends may carry the payment: it counts, and goes out once the sheet
//   has kept the purchase as possibly paid.
// - A repeat of a counted request (the same method and address) is kept back while the gateway has
//   not said, since that request left, that the purchase is unpaid: a second press, a page that
//   sends its request again, a stream that reconnects. The gateway's "unpaid" (a declined card, a
//   refused request, nothing that arrived) lets the repeat go, once it answers a question asked
//   after the request's own answer came: asked before, it may have reached the gateway ahead of the
//   request, which is then still on its way. A request whose answer the page never shows (cut off,
//   in a frame) is let go by the gateway's "unpaid" said again and again meanwhile
//   (kUnpaidsWithoutAnswer), as its state is asked. Should the gateway next say that a
//   payment is under way after all (its "unpaid" had overtaken the request on the way), what it had
//   cleared since the buyer's last action, or all of it when nothing sent since explains the
//   payment, is kept back again.
// - While the gateway says a payment of this page's is under way, what the page sends that was not
//   counted before (a bank's status poll while the buyer confirms) goes out uncounted: the payment
//   it could carry is under way already.
// - A request the gateway has shown not to pay, sent again before the buyer acts again (a poll),
//   is the page's own.
//
// Requests are told apart by their method and address without its fragment; a navigation, whose
// method is not known, matches a request of any method to its address. Main thread; it cannot
// fail.
//
//     DWPPaymentPageRequests requests;
//     requests.buyerActed();
//     if (requests.judge("POST", url) == DWPPaymentPageRequests::Judgement::Counts) requests.count("POST", url);
//     const quint64 covering = requests.covering(); // ... ask the gateway, then:
//     requests.gatewaySaid(DWPPaymentPageRequests::Word::Unpaid, covering);

#include "DWPayment/DWPaymentExport.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

class DWPAYMENT_EXPORT DWPPaymentPageRequests
{
public:
    enum class Judgement {
        PagesOwn, // goes out as the page sends it, uncounted
        Counts,   // may carry "Pay now": goes out once the purchase is kept as possibly paid
        KeepBack, // repeats a counted request the gateway has not said to be unpaid since
    };
    // What the gateway said of the purchase: nothing paid and nothing under way, or a payment under
    // way or made ("pending", "paid").
    enum class Word { Unpaid, UnderWay };

    // A new purchase's payment page: nothing sent, nothing said.
    void reset();
    // The main frame shows a new document (one the gateway sent on, a reload): the buyer has not
    // acted in it yet. What was counted stays counted.
    void documentBegins();
    // A click, key or touch of the buyer's reached the page.
    void buyerActed();
    bool hasBuyerActed() const { return m_buyerActed; }

    Judgement judge(const QByteArray& method, const QUrl& url) const;
    // A navigation, before its request exists (its method unknown).
    Judgement judgeNavigation(const QUrl& url) const;
    // A request judged Counts leaves; `document` when the main frame's document is its answer.
    void count(const QByteArray& method, const QUrl& url, bool document = false);
    // The answer to what the page sent to `url` came (whatever it said, or its failure): the gateway
    // has had that request. True when it was counted and had not been answered.
    bool answered(const QUrl& url);
    // The main frame's load ended: the counted requests whose answer is a document had theirs.
    bool documentAnswered();
    // Something counted, and not cleared, waits for its answer.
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
    bool isOutByAddress(const QString& address) const;

    struct Sent
    {
        quint64 serial = 0;
        quint64 action = 0;   // the buyer's action it followed
        quint64 answered = 0; // the serial its answer came at; 0: not yet
        int unpaidsWithoutAnswer = 0;
        bool document = false;
    };
    bool m_buyerActed = false;
    quint64 m_actions = 0; // the buyer's clicks, keys and touches so far
    quint64 m_serial = 0;
    QHash<QString, Sent> m_out;         // counted, not cleared
    QHash<QString, Sent> m_lastCleared; // what the gateway's last "unpaid" that cleared anything cleared
    QSet<QString> m_clearedSinceBuyerActed;
    bool m_saidUnpaid = false; // the gateway's last word was "unpaid"
    bool m_underWay = false;   // the gateway's last word: a payment of this page's is under way
};
