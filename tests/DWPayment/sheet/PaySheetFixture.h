#pragma once
// A pay sheet against a scripted gateway on loopback: the catalogue of tests/data, every product
// at 1000 cents, a VAT rate of 19 and the fake gateway's store page. Alerts are answered by script.

#include "../StoreFixtures.h"
#include "platform/core/BackgroundWorkForTesting.h"

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPPaySheetController.h"
#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPaymentController.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "tests/support/DocumentDrawn.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dw::test {

// Runs the event loop until `done` holds; false after the timeout. The bound only decides when a
// lost event is given up on: a web page's round trip on a busy two-core machine under software
// drawing has taken more than 20 s.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = kEventGuardMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs `script` in the view's page and returns its value: the value of the document the view
// shows. A document replaced before it answered (a navigation committed, perhaps in another
// renderer, as the blank stand-in gives way to the gateway's page) may never answer, or answer in
// no order with the next one's: the value is then invalid and a test that waits for something in
// the page asks again. A load that ends while the script is out is no sign of that by itself: the
// engine tells the end of a document's load after the document can answer, and its answer may be
// on its way. So each answer names its document (its time origin), and once a load has ended or
// the view's address changed, the answer counts only when the view's document, asked then, names
// the same one.
inline QVariant evaluate(QWebEngineView* view, const QString& script)
{
    struct Answer
    {
        QVariant value;
        double document = -1; // performance.timeOrigin of the document that answered
        bool answered = false;
    };
    // Answers may still come after the wait; they find their place alive.
    const auto loadsEnded = std::make_shared<int>(0);
    const auto answer = std::make_shared<Answer>();
    std::shared_ptr<Answer> probe; // the last one asked; an earlier one's answer is of no use
    // A load that ended, or a document committed in the view's place (its address changed).
    const QMetaObject::Connection loads =
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, [loadsEnded](bool) { ++*loadsEnded; });
    const QMetaObject::Connection addresses =
        QObject::connect(view->page(), &QWebEnginePage::urlChanged, [loadsEnded](const QUrl&) { ++*loadsEnded; });
    const auto ask = [view](const QString& asked, const std::shared_ptr<Answer>& into) {
        // The script as the page's own code runs it (its last statement's value), beside its document.
        const QString source = QString::fromUtf8(QJsonDocument(QJsonArray{asked}).toJson(QJsonDocument::Compact));
        view->page()->runJavaScript(QStringLiteral("[performance.timeOrigin, (0, eval)(%1[0])]").arg(source),
                                    [into](const QVariant& value) {
                                        const QVariantList both = value.toList();
                                        into->document = both.size() == 2 ? both[0].toDouble() : -1;
                                        into->value = both.size() == 2 ? both[1] : QVariant();
                                        into->answered = true;
                                    });
    };
    ask(script, answer);
    int loadsWhenProbed = -1;
    bool counts = false;
    EXPECT_TRUE(waitUntil([&] {
        if (answer->answered && *loadsEnded == 0) {
            counts = true;
            return true;
        }
        if (*loadsEnded == 0)
            return false;
        // The probe's own document may give way as well; asked again after each load that ends.
        if (loadsWhenProbed != *loadsEnded) {
            loadsWhenProbed = *loadsEnded;
            probe = std::make_shared<Answer>();
            ask(QStringLiteral("0"), probe);
        }
        if (!probe->answered)
            return false;
        // The frame that ran the script answers in the order it was asked: by now its answer came.
        counts = answer->answered && answer->document >= 0 && answer->document == probe->document;
        return true;
    }));
    QObject::disconnect(loads);
    QObject::disconnect(addresses);
    return counts ? answer->value : QVariant();
}

// Holds a fake service's answers until released; released at the latest when it goes, so no
// check waits past the test.
class Gate
{
public:
    ~Gate() { open(); }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

inline QByteArray gatewayAnswer(const QByteArray& root, const QByteArray& fields)
{
    return "<?xml version=\"1.0\"?>\n<" + root + "><ack>success</ack>" + fields + "</" + root + ">";
}

class PaySheetTest : public StoreChecksTest
{
public:
    // How the payment page sends "Pay now".
    enum class PageShape {
        Form,   // a form's POST
        Script, // a script's POST, then the return link it was answered with
        Bank,   // a form's POST, answered by the bank's confirmation on another host, whose form pays
        // A script's GET: a <script src> (the JSONP way), whose answer calls the page back, and
        // which fails when the answer fails.
        ScriptGet,
        Frame,       // a hidden frame's address set to the payment's GET, whose answer sends the page on
        EventSource, // an event stream's GET, whose message carries the return link
        Reload,      // a script's POST; when it fails, the page reloads itself and offers the button again
        Timer,       // a form sent by form.submit() from a timer the button starts
        // A form's POST answered by the bank's page, which polls until the buyer has confirmed in
        // their banking app; the money is taken then.
        ThreeDSecure,
    };

protected:
    // What the buyer types into the payment page's card field; the bank declines the second card.
    static constexpr const char* kCardNumber = "4111 1111 1111 1111";
    static constexpr const char* kDecliningCard = "4000 0000 0000 0002";
    static constexpr const char* kDecliningCardDigits = "4000000000000002";

    PaySheetTest()
    {
        dw::UserDefaults::standard().setObject(m_gateway.url(), QString::fromLatin1(DWPStoreBaseURLKey));
        m_gateway.addRoute({.method = "GET", .path = "/QuillmartVodar/DWPayment/mini_store.plist"},
                           FakeHttpReply{.body = fixture(QStringLiteral("DWPayment/Catalogue.plist"))});
        m_gateway.addRoute({.method = "POST", .path = "/dwpayment/gateway/dwpayment"},
                           [this](const FakeHttpRequest& request) { return answerGateway(request); });
        // The payment page: by default the gateway's last page, whose link returns to the store; with
        // useChargingPage(), a card form whose "Pay now" takes the money before it answers.
        m_gateway.addRoute({.method = "GET", .path = "/pay"}, [this](const FakeHttpRequest&) {
            std::lock_guard lock(m_statesMutex);
            return paymentPage(false);
        });
        const auto charge = [this](const FakeHttpRequest& request) {
            std::shared_ptr<Gate> late;
            FakeHttpReply reply;
            {
                std::lock_guard lock(m_statesMutex);
                ++m_payAttempts;
                m_attemptsOnReusedConnections += request.requestOnConnection > 1 ? 1 : 0;
                late = m_lateAnswer;
                // A gateway takes a transaction's money once, before it answers anything: an
                // attempt on a paid or aborted transaction, or with a card the bank declines, takes
                // nothing. A bank that asks the buyer to confirm takes it once they have.
                const bool declined = digitsOf(request.body + request.query).contains(kDecliningCardDigits);
                const bool paidBefore = m_charges > 0;
                const bool confirmFirst = m_pageShape == PageShape::ThreeDSecure && m_charges == 0;
                if (!declined && !confirmFirst && m_charges == 0 && !m_abortTaken)
                    ++m_charges;
                m_bankConfirmationAwaited = m_bankConfirmationAwaited || (!declined && confirmFirst);
                // Paid already, the way back; a late answer, the way back once let go.
                if (declined)
                    reply = declinedAnswer(m_pageShape);
                else if (confirmFirst)
                    reply = bankConfirmationPage();
                else if (m_payNowAnswer && !late && !paidBefore)
                    reply = *m_payNowAnswer;
                else
                    reply = returnAnswer(m_pageShape);
                if (!late)
                    return reply;
                ++m_attemptsAnswering;
            }
            // A late answer comes once the test has seen the sheet give up waiting for it; meanwhile
            // the gateway is at work on the payment.
            late->wait();
            std::lock_guard lock(m_statesMutex);
            --m_attemptsAnswering;
            return reply;
        };
        // The bank's page asks the gateway whether the buyer has confirmed in their banking app.
        m_gateway.addRoute({.method = "GET", .path = "/3ds/status"}, [this](const FakeHttpRequest&) {
            std::lock_guard lock(m_statesMutex);
            return bankStatus();
        });
        m_gateway.addRoute({.method = "POST", .path = "/pay/now"}, [this, charge](const FakeHttpRequest& request) {
            {
                std::lock_guard lock(m_statesMutex);
                // A bank's status poll may ask at the payment's very address, its question in its body;
                // one sent "by=xhr" names itself in a header too.
                if (request.body.startsWith("op=status")) {
                    if (request.body.contains("by=xhr") && request.headerValue("X-Poll") != "status")
                        return FakeHttpReply{.status = 400};
                    return bankStatus();
                }
                if (m_pageShape == PageShape::Bank) {
                    // The buyer's bank asks for a confirmation on a host of its own first.
                    QByteArray bank = m_gateway.url().toUtf8();
                    bank.replace("127.0.0.1", "localhost");
                    return FakeHttpReply{.status = 303, .headerFields = {{"Location", bank + "/bank"}}};
                }
            }
            return charge(request);
        });
        // "Pay now" at a path the page makes anew for each send (a time, a token after /pay/now/).
        m_gateway.addRoute({.method = "POST", .path = "/pay/now/", .pathIsPrefix = true}, charge);
        m_gateway.addRoute({.method = "GET", .path = "/bank"},
                           FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}},
                                         .body = "<html><body id=\"bank\"><p>Your bank asks you to confirm.</p>"
                                                 "<form method=\"post\" action=\"/bank/confirm\"><button "
                                                 "type=\"submit\" id=\"confirmLink\">Confirm</button></form>"
                                                 "</body></html>"});
        m_gateway.addRoute({.method = "POST", .path = "/bank/confirm"}, charge);
        m_gateway.addRoute({.method = "GET", .path = "/3ds/frame"}, [](const FakeHttpRequest& request) {
            return FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}},
                                 .body = challengeFrame(request.query == "by=xhr")};
        });
        // "Pay now" as a GET: a script's, a frame's or an event stream's; and a card-brand lookup at
        // the same address as the buyer types, which takes nothing.
        // A bank's status poll may ask at the payment's address too (op=status).
        m_gateway.addRoute({.method = "GET", .path = "/pay/now"}, [this, charge](const FakeHttpRequest& request) {
            if (request.query.startsWith("op=status")) {
                std::lock_guard lock(m_statesMutex);
                return bankStatus();
            }
            if (request.query.startsWith("bin="))
                return FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}},
                                     .body = "{\"brand\": \"" +
                                             QByteArray(request.query.startsWith("bin=4") ? "visa" : "other") + "\"}"};
            return charge(request);
        });
        m_gateway.addRoute({.method = "GET", .path = "/sentinel"}, FakeHttpReply{.body = "here"});
        m_gateway.addRoute(
            {.method = "GET", .path = "/dwpayment/gateway/easydebit"},
            FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}}, .body = "<html><body>Thanks</body></html>"});
    }

    ~PaySheetTest() override
    {
        delete m_sheet;
        releaseLateAnswer(); // the server's stop waits for the thread that holds it
        releasePaymentStates();
        dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
        m_gateway.stop();
    }

    // The gateway's answer to each document; the payment states come from `m_states` in turn.
    FakeHttpReply answerGateway(const FakeHttpRequest& request)
    {
        const QByteArray body = request.body;
        {
            std::lock_guard lock(m_statesMutex);
            if (!m_stalledRoot.isEmpty() && body.contains(QByteArray("<" + m_stalledRoot)))
                return {.stall = true};
        }
        if (body.contains("<TransactionProductInfoRequest")) {
            QByteArray products;
            for (const char* id :
                 {"licence.single", "licence.family", "extra.templates", "extra.support", "upgrade.a", "upgrade.b"})
                products += QByteArray("<product><id>") + id + "</id><usd>1000</usd><eur>1000</eur></product>";
            return {.body = gatewayAnswer("TransactionProductInfoResponse",
                                          "<products>" + products + "</products><vat>19</vat><xslt>" +
                                              storePageXslt().toBase64() + "</xslt>")};
        }
        if (body.contains("<TransactionCreateRequest")) {
            std::lock_guard lock(m_statesMutex);
            if (m_createReply)
                return *m_createReply;
        }
        if (body.contains("<TransactionCreateRequest"))
            return {.body = gatewayAnswer("TransactionCreateResponse", "<transactionID>T-7</transactionID>")};
        if (body.contains("<TransactionIFrameRequest"))
            return {.body = gatewayAnswer("TransactionIFrameResponse",
                                          "<url>" + m_gateway.url().toUtf8() + m_paymentPagePath + "</url>")};
        if (body.contains("<TransactionAbortRequest")) {
            std::lock_guard lock(m_statesMutex);
            if (m_abortReply)
                return *m_abortReply;
            if (m_charges > 0) {
                // A charged transaction is not taken back: the buyer would have paid for nothing.
                ++m_abortsOfCharged;
                return {.body = "<?xml version=\"1.0\"?>\n<TransactionAbortResponse><ack>failure</ack>"
                                "<Errors>paid</Errors></TransactionAbortResponse>"};
            }
            m_abortTaken = true;
            return {.body = gatewayAnswer("TransactionAbortResponse", "")};
        }
        if (body.contains("<TransactionPaymentStateRequest")) {
            std::shared_ptr<Gate> held;
            {
                std::lock_guard lock(m_statesMutex);
                held = m_heldStates;
            }
            if (held)
                held->wait();
            std::lock_guard lock(m_statesMutex);
            // A gateway that says what it knows: nothing paid and nothing under way, until a payment
            // has reached it; under way while it is at work on one, charged or not, until it answers.
            if (m_statesFollowPayments && (m_charges == 0 || m_attemptsAnswering > 0))
                return {.body = gatewayAnswer("TransactionPaymentStateResponse",
                                              m_attemptsAnswering > 0 || m_bankConfirmationAwaited
                                                  ? "<payState>pending</payState>"
                                              : m_abortTaken ? "<payState>aborted</payState>"
                                                             : "<payState>unpaid</payState>")};
            FakeHttpReply reply = m_states.empty()
                                      ? FakeHttpReply{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                                            "<payState>pending</payState>")}
                                      : m_states.front();
            if (m_states.size() > 1)
                m_states.erase(m_states.begin());
            return reply;
        }
        return {.status = 400};
    }

    void scriptPaymentStates(std::vector<FakeHttpReply> states)
    {
        std::lock_guard lock(m_statesMutex);
        m_states = std::move(states);
    }

    // The gateway answers the creation of a transaction with `reply` (none: with a new transaction).
    void answerCreationWith(std::optional<FakeHttpReply> reply)
    {
        std::lock_guard lock(m_statesMutex);
        m_createReply = std::move(reply);
    }

    // The gateway takes documents of this root element and never answers them (empty: it answers all).
    void stallGatewayOn(const QByteArray& root)
    {
        std::lock_guard lock(m_statesMutex);
        m_stalledRoot = root;
    }

    // The payment page takes the money when "Pay now" is pressed and then answers `answer` (none: it
    // sends the buyer to the return link).
    void useChargingPage(std::optional<FakeHttpReply> answer = std::nullopt, PageShape shape = PageShape::Form)
    {
        std::lock_guard lock(m_statesMutex);
        m_chargingPage = true;
        m_payNowAnswer = std::move(answer);
        m_pageShape = shape;
    }
    // The payment page: the card field (id "card", sent with the form or the script's request), the
    // word that the card was declined (id "declined", hidden unless `declined`), and "Pay now".
    FakeHttpReply paymentPage(bool declined) const
    {
        // "Pay now" sends the card form, as a card gateway's page does, or a script's request, after
        // whose answer the script follows the return link; when that answer fails, the script offers
        // the button again.
        const QByteArray base = m_gateway.url().toUtf8();
        const QByteArray pay =
            m_chargingPage ? payNowMarkup(m_pageShape, base)
                           : QByteArray("<a href=\"" + base +
                                        "/dwpayment/gateway/easydebit?msgType=return&amp;t=1\" id=\"payLink\">Pay</a>");
        // What the page has sent (or tried to), counted across its reloads.
        const QByteArray sentCounter = "<script>function sent() { sessionStorage.setItem('sent', String(Number("
                                       "sessionStorage.getItem('sent') || 0) + 1)); }</script>";
        return FakeHttpReply{
            .headerFields = {{"Content-Type", "text/html"}},
            .body = "<html><body><input id=\"card\" name=\"card\" form=\"payForm\" value=\"" +
                    (declined ? QByteArray() : m_cardNumber) + "\"><p id=\"declined\"" + (declined ? "" : " hidden") +
                    ">Your card was declined. Please enter another card.</p>" + sentCounter + pay + m_payPageExtra +
                    // a gateway's page may well talk about the card on its console
                    "<script>console.log('paying with card ' + "
                    "document.getElementById('card').value)</script></body></html>"};
    }
    // The payment page's "Pay now" button (id "payLink") in each shape, sending to `base`/pay/now.
    // Each shape's script calls sent() as it sends; a script's that fails shows "failed".
    static QByteArray payNowMarkup(PageShape shape, const QByteArray& base)
    {
        const QByteArray button = "<button type=\"button\" id=\"payLink\">Pay now</button>";
        const QByteArray failed = "<p id=\"failed\" hidden>failed</p>";
        const QByteArray showFailed = "document.getElementById('failed').hidden = false;";
        const QByteArray onPress = "document.getElementById('payLink').onclick = function () {";
        const QByteArray card = "'transactionID=T-7&card=' + encodeURIComponent(document.getElementById('card').value)";
        switch (shape) {
        case PageShape::Form:
        case PageShape::Bank:
        case PageShape::ThreeDSecure:
            return "<form id=\"payForm\" method=\"post\" action=\"" + base +
                   "/pay/now\"><button type=\"submit\" id=\"payLink\">Pay now</button></form>";
        case PageShape::Script:
            return button + failed + "<script>" + onPress +
                   "sent(); document.getElementById('declined').hidden = true;"
                   "fetch('" +
                   base + "/pay/now', {method: 'POST', body: " + card +
                   "})"
                   ".then(function (r) { if (!r.ok) throw r.status; return r.json(); })"
                   ".then(function (a) { if (a.declined) { document.getElementById('declined').hidden = false; "
                   "return; } window.location.href = a.returnURL; })"
                   ".catch(function () { " +
                   showFailed + " }); };</script>";
        case PageShape::ScriptGet:
            return button + failed + "<script>function paid(a) { window.location.href = a.returnURL; }" + onPress +
                   "sent(); var script = document.createElement('script'); script.src = '" + base +
                   "/pay/now?transactionID=T-7&callback=paid'; script.onerror = function () { " + showFailed +
                   " }; document.body.appendChild(script); };</script>";
        case PageShape::Frame:
            return button + "<iframe id=\"payFrame\" hidden></iframe><script>" + onPress +
                   "sent(); document.getElementById('payFrame').src = '" + base +
                   "/pay/now?transactionID=T-7'; };</script>";
        case PageShape::EventSource:
            return button + failed + "<script>" + onPress + "sent(); var stream = new EventSource('" + base +
                   "/pay/now?transactionID=T-7'); stream.onmessage = function (e) { stream.close();"
                   "window.location.href = JSON.parse(e.data).returnURL; };"
                   "stream.onerror = function () { " +
                   showFailed + " }; };</script>";
        case PageShape::Reload:
            return button + failed + "<script>if (sessionStorage.getItem('failed')) " + showFailed + onPress +
                   "sent(); fetch('" + base +
                   "/pay/now', {method: 'POST', body: 'transactionID=T-7'})"
                   ".then(function (r) { if (!r.ok) throw r.status; return r.json(); })"
                   ".then(function (a) { window.location.href = a.returnURL; })"
                   ".catch(function () { sessionStorage.setItem('failed', '1'); window.location.reload(); });"
                   "};</script>";
        case PageShape::Timer:
            return "<form id=\"payForm\" method=\"post\" action=\"" + base +
                   "/pay/now\"><input type=\"hidden\" name=\"transactionID\" value=\"T-7\"></form>" + button +
                   "<script>" + onPress +
                   "setTimeout(function () { sent(); document.getElementById('payForm').submit(); }, 50); };"
                   "</script>";
        }
        return {};
    }
    // What the gateway's "Pay now" answers when all goes well: the return link, in the shape's way.
    FakeHttpReply returnAnswer(PageShape shape) const
    {
        const QByteArray back = m_gateway.url().toUtf8() + "/dwpayment/gateway/easydebit?msgType=return&t=1";
        switch (shape) {
        case PageShape::Script:
        case PageShape::Reload:
            return {.headerFields = {{"Content-Type", "application/json"}},
                    .body = "{\"returnURL\": \"" + back + "\"}"};
        case PageShape::ScriptGet:
            return {.headerFields = {{"Content-Type", "application/javascript"}},
                    .body = "paid({\"returnURL\": \"" + back + "\"});"};
        case PageShape::Frame:
            return {.headerFields = {{"Content-Type", "text/html"}},
                    .body = "<html><body><script>parent.location.href = '" + back + "';</script></body></html>"};
        case PageShape::EventSource:
            return {.headerFields = {{"Content-Type", "text/event-stream"}},
                    .body = "data: {\"returnURL\": \"" + back + "\"}\n\n"};
        case PageShape::Form:
        case PageShape::Bank:
        case PageShape::Timer:
        case PageShape::ThreeDSecure:
            break;
        }
        return {.status = 303, .headerFields = {{"Location", back}}};
    }
    // What the gateway answers a card the bank declined, in the shape's way: the page again, saying
    // so, or a script's answer that says so.
    FakeHttpReply declinedAnswer(PageShape shape) const
    {
        switch (shape) {
        case PageShape::Form:
        case PageShape::Bank:
        case PageShape::Timer:
        case PageShape::ThreeDSecure:
            return paymentPage(true);
        default:
            return {.headerFields = {{"Content-Type", "application/json"}}, .body = "{\"declined\": true}"};
        }
    }
    // Whether the buyer has confirmed at the bank, and then the return link (m_statesMutex held).
    FakeHttpReply bankStatus() const
    {
        if (m_charges == 0)
            return FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}},
                                 .body = "{\"confirmed\": false}"};
        return FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}},
                             .body = "{\"confirmed\": true, \"returnURL\": \"" + m_gateway.url().toUtf8() +
                                     "/dwpayment/gateway/easydebit?msgType=return&t=1\"}"};
    }
    // The bank's page: it asks the gateway every 2 s (at m_bankPoll) whether the buyer has
    // confirmed, and follows the return link once they have. Its requests are counted in `own`.
    FakeHttpReply bankConfirmationPage() const
    {
        return {.headerFields = {{"Content-Type", "text/html"}},
                .body = "<html><body id=\"bankConfirmation\"><p>Please confirm this payment in your banking app."
                        "</p><script>var own = {sent: 0, answered: 0, failed: 0}; function poll() { own.sent++; "
                        "fetch(" +
                        m_bankPoll +
                        ").then(function (r) { if (!r.ok) throw r.status; "
                        "return r.json(); }).then(function (a) { own.answered++; if (a.confirmed) "
                        "window.location.href = a.returnURL; else setTimeout(poll, 2000); }).catch(function () { "
                        "own.failed++; setTimeout(poll, 2000); }); } poll();</script></body></html>"};
    }

public:
    // "Pay now" of a page whose script POSTs the card to /pay/now and, once answered, shows the bank's
    // 3-D Secure frame (id "challenge"), which asks at that very address by fetch or by
    // XMLHttpRequest, its question in its body. The page shows "failed" when its request fails.
    static QByteArray challengeFramePayNow(bool byXhr)
    {
        return QByteArray("<p id=\"failed\" hidden>failed</p><script>document.getElementById('payLink').onclick = "
                          "function () { sent(); document.getElementById('failed').hidden = true; "
                          "fetch('/pay/now', {method: 'POST', body: 'transactionID=T-7&card=' + "
                          "encodeURIComponent(document.getElementById('card').value)}).then(function (r) { "
                          "if (!r.ok) throw r.status; return r.text(); }).then(function () { "
                          "if (document.getElementById('challenge')) return; "
                          "var frame = document.createElement('iframe'); frame.id = 'challenge'; "
                          "frame.style = 'width: 320px; height: 120px'; frame.src = '/3ds/frame?by=") +
               (byXhr ? "xhr" : "fetch") +
               "'; document.body.appendChild(frame); }).catch(function () { "
               "document.getElementById('failed').hidden = false; }); return false; };</script>";
    }
    // The 3-D Secure frame: it asks every second at the payment's address whether the buyer has
    // confirmed, counting in its parent's `own`, and sends the page to the return link once they have.
    static QByteArray challengeFrame(bool byXhr)
    {
        const QByteArray ask =
            byXhr ? "var x = new XMLHttpRequest(); x.open('POST', '/pay/now'); "
                    "x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded'); "
                    "x.setRequestHeader('X-Poll', 'status'); x.onload = function () { "
                    "if (x.status != 200) { failed(); return; } answered(JSON.parse(x.responseText)); }; "
                    "x.onerror = failed; x.send('op=status&transactionID=T-7&by=xhr');"
                  : "fetch('/pay/now', {method: 'POST', body: 'op=status&transactionID=T-7'}).then(function (r) { "
                    "if (!r.ok) throw r.status; return r.json(); }).then(answered, failed);";
        return "<html><body id=\"challengeBody\"><p>Please confirm in your banking app.</p><script>"
               "var own = parent.own; function failed() { own.failed++; setTimeout(poll, 1000); }"
               "function answered(a) { own.answered++; if (a.confirmed) top.location.href = a.returnURL; "
               "else setTimeout(poll, 1000); }"
               "function poll() { own.sent++; " +
               ask + " } poll();</script></body></html>";
    }

protected:
    // The buyer confirms the payment in their banking app: the bank tells the gateway, which takes
    // the money then.
    void confirmAtTheBank()
    {
        std::lock_guard lock(m_statesMutex);
        if (m_bankConfirmationAwaited && m_charges == 0 && !m_abortTaken)
            ++m_charges;
        m_bankConfirmationAwaited = false;
    }
    // The digits of a form's or a query's text, its escapes undone.
    static QByteArray digitsOf(QByteArray text)
    {
        QByteArray digits;
        for (const char c : QByteArray::fromPercentEncoding(text.replace('+', ' ')))
            if (c >= '0' && c <= '9')
                digits += c;
        return digits;
    }
    // The charge's answer (the return link) is held until releaseLateAnswer().
    void answerLate()
    {
        std::lock_guard lock(m_statesMutex);
        m_lateAnswer = std::make_shared<Gate>();
    }
    void releaseLateAnswer()
    {
        std::shared_ptr<Gate> late;
        {
            std::lock_guard lock(m_statesMutex);
            late = std::move(m_lateAnswer);
        }
        if (late)
            late->open();
    }
    // The gateway's answers about the purchase's state are held until releasePaymentStates().
    void holdPaymentStates()
    {
        std::lock_guard lock(m_statesMutex);
        m_heldStates = std::make_shared<Gate>();
    }
    void releasePaymentStates()
    {
        std::shared_ptr<Gate> held;
        {
            std::lock_guard lock(m_statesMutex);
            held = std::move(m_heldStates);
        }
        if (held)
            held->open();
    }
    // The gateway answers every abort with `reply` (none: it takes the abort of what is not charged).
    void answerAbortsWith(std::optional<FakeHttpReply> reply)
    {
        std::lock_guard lock(m_statesMutex);
        m_abortReply = std::move(reply);
    }
    // The purchase's money was taken (once at most: a gateway charges a transaction once).
    int charges()
    {
        std::lock_guard lock(m_statesMutex);
        return m_charges;
    }
    // How often a payment reached the gateway, and of those how many on a connection that had
    // carried a request before.
    int payAttempts()
    {
        std::lock_guard lock(m_statesMutex);
        return m_payAttempts;
    }
    int payAttemptsOnReusedConnections()
    {
        std::lock_guard lock(m_statesMutex);
        return m_attemptsOnReusedConnections;
    }
    // The gateway's payment state says what it knows: "unpaid" until a payment has reached it (or
    // while the bank's confirmation is awaited, "pending"), then the scripted states.
    void statesFollowPayments()
    {
        std::lock_guard lock(m_statesMutex);
        m_statesFollowPayments = true;
    }
    int abortsOfCharged()
    {
        std::lock_guard lock(m_statesMutex);
        return m_abortsOfCharged;
    }

    bool gatewayReceived(const QByteArray& root) const
    {
        for (const auto& request : m_gateway.requests()) {
            if (request.body.contains(QByteArray("<" + root)))
                return true;
        }
        return false;
    }

    int requestsWith(const QByteArray& text) const
    {
        int count = 0;
        for (const auto& request : m_gateway.requests())
            count += request.body.contains(text) ? 1 : 0;
        return count;
    }

    // The payments that reached the gateway, for a failure's message: each one's method, its card's
    // last digits and its place on its connection.
    std::string paymentsReceived() const
    {
        QStringList lines;
        for (const auto& request : m_gateway.requests()) {
            if ((!request.path.startsWith("/pay/now") && request.path != "/bank/confirm") ||
                request.query.startsWith("bin=") || request.query.startsWith("op=status"))
                continue;
            lines << QStringLiteral("%1 %2 card …%3 (request %4 on its connection)")
                         .arg(QString::fromLatin1(request.method), QString::fromLatin1(request.path),
                              QString::fromLatin1(digitsOf(request.body + request.query).right(4)))
                         .arg(request.requestOnConnection);
        }
        return lines.join(QStringLiteral("; ")).toStdString();
    }

    int requestsTo(const char* path) const
    {
        int count = 0;
        for (const auto& request : m_gateway.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // A known point at which an absence is proved instead of waited for: a sentinel request started
    // in the background now has been served by the gateway, every gateway call the sheet started
    // before it has ended, and what they handed the main thread has been handled or dropped.
    void reachKnownPoint()
    {
        const auto sentinels = [this] {
            int count = 0;
            for (const auto& request : m_gateway.requests())
                count += request.path == "/sentinel" ? 1 : 0;
            return count;
        };
        const int before = sentinels();
        const QString url = m_gateway.url(QStringLiteral("/sentinel"));
        dw::runInBackground([url] {
            dw::HttpRequest request;
            request.url = url;
            (void)dw::HttpClient().send(request);
        });
        dw::waitForBackgroundWork();
        QCoreApplication::processEvents();
        ASSERT_EQ(sentinels(), before + 1) << "the gateway has not served the sentinel";
    }

    // Opens a sheet without a host window and waits until its store page shows its totals.
    DWPPaySheetController* openSheet()
    {
        m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(
            nullptr, QUrl(m_gateway.url(QStringLiteral("/QuillmartVodar/DWPayment/mini_store.plist"))), QUrl(), {},
            nullptr);
        dw::NotificationCenter::defaultCenter().addObserver(
            QString(), m_sheet,
            [this](const dw::Notification& notification) {
                m_names.append(notification.name);
                m_userInfos.append(notification.userInfo);
            },
            this);
        QSignalSpy ready(m_sheet, &DWPPaySheetController::storePageReady);
        EXPECT_TRUE(ready.wait(dw::test::kEventGuardMilliseconds)) << "the store page did not load";
        return m_sheet;
    }

    // Waits until a step change and the window's animations have ended.
    void waitForStep()
    {
        EXPECT_TRUE(waitUntil([this] { return !m_sheet->isChangingStep() && !m_sheet->isWindowResizing(); }));
    }
    // Like the buyer, who clicks once the window has settled.
    void next()
    {
        waitForStep();
        m_sheet->nextAction();
        waitForStep();
    }
    void previous()
    {
        waitForStep();
        m_sheet->previousAction();
        waitForStep();
    }

    // Fills the form with a valid buyer in the US and ticks the terms.
    void fillForm(const QString& mail = QStringLiteral("seller@example.com"))
    {
        auto setText = [this](int tag, const QString& text) {
            auto* edit = qobject_cast<QLineEdit*>(m_sheet->udiElement(DWPUDIInput, tag));
            ASSERT_NE(edit, nullptr);
            edit->setText(text);
            Q_EMIT edit->textEdited(text);
            Q_EMIT edit->editingFinished();
        };
        m_sheet->transaction()->setUserCountry(QStringLiteral("US"));
        setText(DWPUDINameTag, QStringLiteral("Dunmerrow's <Shop>"));
        setText(DWPUDIMailTag, mail);
        setText(DWPUDIStreetTag, QStringLiteral("1 Quay Lane"));
        setText(DWPUDICityTag, QStringLiteral("Harbourtown"));
        setText(DWPUDIZipCodeTag, QStringLiteral("12345"));
        qobject_cast<QCheckBox*>(m_sheet->udiElement(DWPUDICheckbox, DWPUDITacTag))->setChecked(true);
        settle();
        QCoreApplication::processEvents();
    }

    // From the store page to the gateway's payment page, as the buyer goes.
    void goToThePaymentPage()
    {
        next();
        fillForm();
        next(); // the mail address is only plausible: a warning stops once
        next();
        EXPECT_TRUE(waitUntil([this] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }))
            << sheetState();
    }
    // What the sheet shows, for a wait that failed.
    std::string sheetState() const
    {
        return QStringLiteral("step %1%2%3, payment page %4, notifications: %5")
            .arg(m_sheet->step())
            .arg(m_sheet->isChangingStep() ? QStringLiteral(", changing step") : QString())
            .arg(m_sheet->isWindowResizing() ? QStringLiteral(", resizing") : QString())
            .arg(m_sheet->paymentWebView()->url().toString(), m_names.join(QStringLiteral(", ")))
            .toStdString();
    }
    // The next row of a table of purchases begins: no sheet, nothing told, nothing charged, and no
    // purchase T-7 kept from the row before.
    void startRow()
    {
        delete m_sheet;
        m_sheet = nullptr;
        m_names.clear();
        m_alerts.clear();
        (void)DWPUnsettledPurchases::forget(QStringLiteral("T-7"));
        releaseLateAnswer();
        std::lock_guard lock(m_statesMutex);
        m_charges = 0;
        m_payAttempts = 0;
        m_attemptsOnReusedConnections = 0;
        m_abortsOfCharged = 0;
        m_abortTaken = false;
        m_bankConfirmationAwaited = false;
    }
    // Opens a sheet that asks the gateway every 50 ms and goes on, as the buyer goes, to the payment
    // page, until its "Pay now" is there and going back is offered. False (the test failed) when not.
    [[nodiscard]] bool openAtThePayNowPage()
    {
        DWPPaySheetController* sheet = openSheet();
        DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 50);
        next();
        fillForm();
        next(); // the mail address is only plausible: a warning stops once
        next();
        if (!waitUntil([this] { return pageHas("payLink"); })) {
            ADD_FAILURE() << "no Pay now: " << sheetState();
            return false;
        }
        if (!waitUntil([sheet] { return DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled(); })) {
            ADD_FAILURE() << "going back not offered: " << sheetState();
            return false;
        }
        return true;
    }
    bool pageHas(const char* id)
    {
        return evaluate(m_sheet->paymentWebView(),
                        QStringLiteral("document.getElementById('%1') ? 1 : 0").arg(QString::fromLatin1(id)))
                   .toInt() == 1;
    }
    // Where the element of the payment page is, in the view's coordinates, brought into sight first
    // (none: the page has no such element). Asked again when a load ended as it was asked, and until
    // the page has been read to its end and drawn: before the end the element may be there while the
    // page's script that gives it its work (a button's handler, a field's listener) has not run yet,
    // and before the page is drawn the web engine drops a click or key sent to it (DocumentDrawn.h).
    // Whatever presses or types into the page asks this first.
    std::optional<QPoint> elementCentre(const char* id)
    {
        std::optional<QPoint> point;
        (void)waitUntil([&] {
            const QVariantList middle =
                evaluate(m_sheet->paymentWebView(),
                         QStringLiteral("(function () { var e = document.getElementById('%1'); "
                                        "if (!e || document.readyState === 'loading' || !%2) return []; "
                                        "e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect(); "
                                        "return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                             .arg(QString::fromLatin1(id), QLatin1String(kDocumentDrawnScript)))
                    .toList();
            if (middle.size() == 2)
                point = QPoint(qRound(middle[0].toDouble()), qRound(middle[1].toDouble()));
            return point.has_value();
        });
        return point;
    }
    // The buyer clicks the element of the payment page: mouse events reach the view's input
    // widget, as the buyer's hand's do, never the page's own script.
    void click(const char* id)
    {
        const std::optional<QPoint> point = elementCentre(id);
        if (!point) {
            ADD_FAILURE() << "no " << id << " to click: " << sheetState();
            return;
        }
        QTest::mouseClick(m_sheet->paymentWebView()->focusProxy(), Qt::LeftButton, Qt::NoModifier, *point);
    }
    // What the buyer was told: the alerts and, while it is there, the sheet's last step.
    QString told() const
    {
        QStringList texts;
        for (const auto& alert : m_alerts.alerts())
            texts.append(alert.informativeText);
        if (m_sheet)
            texts.append(m_sheet->finalText()->text());
        return texts.join(u'|');
    }
    // The program's next start (a new controller on the same data folder) asks about what was left.
    void nextStart()
    {
        DWPaymentController restarted;
        restarted.settleUnfinishedPurchases();
        settle();
        reachKnownPoint();
        settle();
    }

    // The buyer presses "Pay now" on the payment page; the sheet goes to its last step, or ends.
    void payNow()
    {
        click("payLink");
        // A gateway that confirms at once ends the sheet before the last step shows.
        EXPECT_TRUE(
            waitUntil([this] { return m_sheet->hasEnded() || (m_sheet->step() == 3 && !m_sheet->isChangingStep()); }));
    }

    FakeHttpServer m_gateway;
    ScriptedAlertPresenter m_alerts;
    DWPPaySheetController* m_sheet = nullptr;
    QStringList m_names;
    QList<QVariantMap> m_userInfos;
    std::mutex m_statesMutex;
    std::vector<FakeHttpReply> m_states;
    QByteArray m_stalledRoot;
    std::optional<FakeHttpReply> m_createReply; // the gateway's answer to the creation, when not its own
    bool m_chargingPage = false;
    std::optional<FakeHttpReply> m_payNowAnswer;
    std::shared_ptr<Gate> m_lateAnswer; // holds the charge's answer while set
    std::shared_ptr<Gate> m_heldStates; // holds the answers about the purchase's state while set
    QByteArray m_payPageExtra;          // markup added to the payment page
    // The address the bank's page polls, a script's expression.
    QByteArray m_bankPoll = "'/3ds/status?transactionID=T-7'";
    PageShape m_pageShape = PageShape::Form;
    std::optional<FakeHttpReply> m_abortReply;
    QByteArray m_paymentPagePath = "/pay"; // where the gateway says its page is (path and query, XML-escaped)
    int m_charges = 0;
    int m_payAttempts = 0;
    int m_attemptsOnReusedConnections = 0;
    int m_abortsOfCharged = 0;
    bool m_abortTaken = false;
    bool m_statesFollowPayments = false;
    int m_attemptsAnswering = 0; // payments reached the gateway, their answers held
    bool m_bankConfirmationAwaited = false;
    QByteArray m_cardNumber = kCardNumber; // in the payment page's card field
};

} // namespace dw::test
