#pragma once
// Payment pages that send on their own, as gateways' pages do: a beacon while the page parses, a
// keep-alive poll every 2 s, a poll whose slow answers it asks for again and again at an ever-new
// address, a helper script loaded late (as the buyer comes to the card field), a card-brand lookup
// at the address "Pay now" goes to, one sent on each key the buyer types, a script's and a form's
// page that decline the first card and take the second, and a bank's page (or its 3-D Secure frame
// at "Pay now"'s very address) that asks until the buyer has confirmed in their banking app. Each with every thing a buyer does there (clicks into the card field only,
// presses "Pay now" once, presses it twice, goes back, closes), by the buyer's own clicks and keys
// on the display under its window manager. The page works as it would in a browser: its own
// requests are all answered, Previous is offered until the buyer acts (and again once the gateway
// says nothing was paid), a declined card is replaced, the purchase is charged once at most and
// aborted only when the gateway says it is unpaid, and the buyer is never shown anything that is not
// so (every text the sheet shows is recorded as it is shown).
// One table, run by a program per page, so that none runs long:
//
//     INSTANTIATE_TEST_SUITE_P(KeepAlive, PaymentPagesOfTheirOwn, testing::Values(OwnPage::KeepAlive));

#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "tests/support/preview/RealKeyboard.h"
#include "tests/support/preview/RealPointer.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace dw::test {

enum class OwnPage {
    Beacon,           // sends a beacon while it parses
    KeepAlive,        // asks for its session every 2 s, in turn at one address and at one with the time
    EverNewPoll,      // asks for its session again as each slow answer comes, at an ever-new address
    LateHelper,       // loads a helper script once the buyer comes to the card field
    BrandLookup,      // looks the card's brand up at "Pay now"'s address (and method) as the buyer types
    KeyLookup,        // looks the card's brand up on each key the buyer types, by a POST to one address
    DecliningScript,  // a script's "Pay now" whose first card the bank declines
    DecliningForm,    // a form's "Pay now" whose first card the bank declines
    BankConfirmation, // a bank's page that asks until the buyer has confirmed in their banking app
    // a script's "Pay now" whose answer shows a 3-D Secure frame that asks, at "Pay now"'s very
    // address and method, until the buyer has confirmed
    ChallengeFrame,
};

class PaymentPagesOfTheirOwn : public PaySheetTest, public testing::WithParamInterface<OwnPage>
{
protected:
    PaymentPagesOfTheirOwn()
    {
        m_gateway.addRoute({.method = "POST", .path = "/beacon"}, FakeHttpReply{.status = 204});
        m_gateway.addRoute({.method = "GET", .path = "/keepalive", .pathIsPrefix = true},
                           FakeHttpReply{.body = "alive"});
        // Slower than the sheet's questions and the buyer's keys.
        m_gateway.addRoute({.method = "GET", .path = "/status"},
                           FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}},
                                         .body = "{\"alive\": true}",
                                         .delay = std::chrono::milliseconds(300)});
        m_gateway.addRoute({.method = "POST", .path = "/lookup"},
                           FakeHttpReply{.headerFields = {{"Content-Type", "application/json"}},
                                         .body = "{\"brand\": \"visa\"}",
                                         .delay = std::chrono::milliseconds(300)});
        m_gateway.addRoute({.method = "GET", .path = "/helper.js"},
                           FakeHttpReply{.headerFields = {{"Content-Type", "application/javascript"}},
                                         .body = "window.helperRan = true;"});
    }

    static PageShape shapeOf(OwnPage page)
    {
        switch (page) {
        case OwnPage::KeepAlive:
        case OwnPage::EverNewPoll:
        case OwnPage::KeyLookup:
        case OwnPage::DecliningScript:
            return PageShape::Script;
        case OwnPage::BrandLookup:
            return PageShape::ScriptGet;
        case OwnPage::BankConfirmation:
        case OwnPage::ChallengeFrame:
            return PageShape::ThreeDSecure;
        default:
            return PageShape::Form;
        }
    }
    // What the page sends of its own, each counted in `own` (sent, answered, failed).
    static QByteArray ownRequests(OwnPage page)
    {
        QByteArray counters = "<script>var own = {sent: 0, answered: 0, failed: 0};</script>";
        switch (page) {
        case OwnPage::Beacon:
            return counters + "<script>own.sent++; navigator.sendBeacon('/beacon', 'parsing');</script>";
        case OwnPage::KeepAlive:
            return counters + "<script>function keepAlive() { own.sent++; fetch(own.sent % 2 ? '/keepalive' : "
                              "'/keepalive/' + Date.now()).then(function (r) { "
                              "if (!r.ok) throw r.status; own.answered++; }).catch(function () { own.failed++; })"
                              ".then(function () { setTimeout(keepAlive, 2000); }); } keepAlive();</script>";
        case OwnPage::EverNewPoll:
            return counters + "<script>function poll() { own.sent++; fetch('/status?t=' + Date.now() + '.' + "
                              "own.sent).then(function (r) { if (!r.ok) throw r.status; own.answered++; })"
                              ".catch(function () { own.failed++; }).then(function () { setTimeout(poll, 20); }); "
                              "} poll();</script>";
        case OwnPage::KeyLookup:
            return counters + "<script>document.getElementById('card').addEventListener('input', function () { "
                              "own.sent++; fetch('/lookup', {method: 'POST', body: this.value}).then(function (r) { "
                              "if (!r.ok) throw r.status; own.answered++; }).catch(function () { own.failed++; }); "
                              "});</script>";
        case OwnPage::LateHelper:
            return counters + "<script>document.getElementById('card').addEventListener('focus', function () { "
                              "if (window.helperAsked) return; window.helperAsked = true; own.sent++; "
                              "var s = document.createElement('script'); s.src = '/helper.js'; s.onload = "
                              "function () { own.answered++; }; s.onerror = function () { own.failed++; }; "
                              "document.body.appendChild(s); });</script>";
        case OwnPage::BrandLookup:
            return counters + "<script>var bin = ''; document.getElementById('card').addEventListener('input', "
                              "function () { var digits = this.value.replace(/\\D/g, ''); if (digits.length < 6 "
                              "|| digits.slice(0, 6) == bin) return; bin = digits.slice(0, 6); own.sent++; "
                              "fetch('/pay/now?bin=' + bin).then(function (r) { if (!r.ok) throw r.status; "
                              "return r.json(); }).then(function (a) { own.answered++; document.body.setAttribute("
                              "'data-brand', a.brand); }).catch(function () { own.failed++; }); });</script>";
        case OwnPage::ChallengeFrame:
            return counters + challengeFramePayNow(false);
        default:
            return counters;
        }
    }

    // A counter of the page's own requests (-1: the page has none, or was replaced as it was asked).
    int own(const char* counter)
    {
        const QVariant value = evaluate(m_sheet->paymentWebView(),
                                        QStringLiteral("window.own ? own.%1 : -1").arg(QString::fromLatin1(counter)));
        return value.isValid() ? value.toInt() : -1;
    }
    bool pageShows(const char* id)
    {
        return evaluate(m_sheet->paymentWebView(),
                        QStringLiteral("(function () { var e = document.getElementById('%1'); return e && "
                                       "!e.hidden ? 1 : 0; })()")
                            .arg(QString::fromLatin1(id)))
                   .toInt() == 1;
    }

    // The buyer's hand on the display: the pointer moves onto the element and clicks.
    [[nodiscard]] bool handClicks(const char* id)
    {
        const std::optional<QPoint> point = elementCentre(id);
        return point && m_hand.click(m_sheet->paymentWebView()->focusProxy(), *point);
    }
    [[nodiscard]] bool handClicks(QWidget* button) { return m_hand.click(button, button->rect().center()); }
    // The buyer clicks into the card field, selects what is there and types `number`.
    [[nodiscard]] bool typesCard(const char* number)
    {
        if (!handClicks("card") || !m_keys.press({QStringLiteral("ctrl+a")}))
            return false;
        QStringList keys;
        for (const char c : QByteArray(number))
            keys << (c == ' ' ? QStringLiteral("space") : QString(QLatin1Char(c)));
        if (!m_keys.press(keys))
            return false;
        const QString digits = QString::fromLatin1(digitsOf(number));
        return waitUntil([&] {
            return evaluate(m_sheet->paymentWebView(),
                            QStringLiteral("document.getElementById('card').value.replace(/\\D/g, '')"))
                       .toString() == digits;
        });
    }

    RealPointer m_hand;
    RealKeyboard m_keys;
};

TEST_P(PaymentPagesOfTheirOwn, ThePageWorksAsInABrowserAndTheBuyerPaysOnce)
{
    if (!m_hand.isAvailable() || !m_keys.isAvailable())
        GTEST_SKIP() << m_hand.whyNotAvailable().toStdString() << m_keys.whyNotAvailable().toStdString();
    enum class Act { ClicksIntoTheField, PressesOnce, PressesTwice, GoesBack, Closes };
    const OwnPage page = GetParam();
    const bool declines = page == OwnPage::DecliningScript || page == OwnPage::DecliningForm;
    const struct
    {
        const char* name;
        Act act;
    } rows[] = {
        {"clicks into the card field only", Act::ClicksIntoTheField},
        {"presses Pay now once", Act::PressesOnce},
        {"presses Pay now twice", Act::PressesTwice},
        {"goes back", Act::GoesBack},
        {"closes", Act::Closes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startRow();
        statesFollowPayments();
        // Once the money is taken the gateway says so.
        scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
        useChargingPage(std::nullopt, shapeOf(page));
        const bool looksUp = page == OwnPage::BrandLookup || page == OwnPage::KeyLookup;
        m_cardNumber = declines ? kDecliningCard : looksUp ? "" : kCardNumber;
        m_payPageExtra = ownRequests(page);
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const int beaconsBefore = requestsTo("/beacon");
        ASSERT_TRUE(openAtThePayNowPage());
        DWPPaySheetController* sheet = m_sheet;
        QStringList shown; // every text the buyer was shown below the page or at the last step
        QObject::connect(sheet, &DWPPaySheetController::paymentWordsShown, sheet,
                         [&shown](const QString& text) { shown << text; });

        // Before the buyer acts the page is the gateway's alone: what it sends goes out and is
        // answered, and going back is offered.
        if (page == OwnPage::Beacon) {
            ASSERT_TRUE(waitUntil([&] { return requestsTo("/beacon") == beaconsBefore + 1; })) << sheetState();
        }
        if (page == OwnPage::KeepAlive || page == OwnPage::EverNewPoll) {
            ASSERT_TRUE(waitUntil([&] { return own("answered") >= 2; })) << sheetState();
        }
        reachKnownPoint();
        EXPECT_TRUE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled())
            << "going back not offered before the buyer acted";
        ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);
        EXPECT_EQ(DWPUnsettledPurchases::records()[0].stage, DWPUnsettledPurchases::Stage::PaymentPage);

        // The buyer acts: into the card field, or "Pay now". What the page sends after it goes out
        // and is answered too.
        const auto ownAnswersAfterTheClick = [&] {
            const int answered = own("answered");
            ASSERT_TRUE(handClicks("card"));
            if (page == OwnPage::KeepAlive || page == OwnPage::EverNewPoll) {
                ASSERT_TRUE(waitUntil([&] { return own("answered") >= answered + 2; })) << sheetState();
            }
            if (page == OwnPage::LateHelper) {
                ASSERT_TRUE(waitUntil([&] { return own("answered") == 1; })) << sheetState();
            }
            // Whatever the page sent meanwhile, the gateway said it paid nothing: going back is
            // offered again.
            ASSERT_TRUE(waitUntil([&] { return DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled(); }))
                << sheetState();
        };
        // A declined card: the page says so, and once the gateway has said nothing was paid the page
        // is the buyer's again. (A form sent twice lets the engine drop the first one's answer as
        // the second begins, as in any browser: the second kept back, the form stays as it was.)
        const auto declined = [&] {
            if (page != OwnPage::DecliningForm || row.act != Act::PressesTwice) {
                ASSERT_TRUE(waitUntil([&] { return pageShows("declined"); })) << sheetState();
            }
            ASSERT_TRUE(waitUntil([&] { return DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled(); }))
                << sheetState();
            EXPECT_EQ(charges(), 0);
            EXPECT_EQ(sheet->step(), 2);
        };
        // The page goes on to the gateway's word that the purchase is paid.
        const auto paysWithASecondCardOrConfirms = [&] {
            if (declines) {
                declined();
                ASSERT_TRUE(typesCard(kCardNumber));
                ASSERT_TRUE(handClicks("payLink"));
            }
            if (page == OwnPage::BankConfirmation || page == OwnPage::ChallengeFrame) {
                // The bank's page asks on its own while the buyer confirms elsewhere: its requests
                // go out, and going back is not offered while the payment is under way. (A form sent
                // twice lets the engine drop the first one's answer, the bank's page, as the second
                // begins: the buyer confirms in the banking app all the same.)
                if (row.act != Act::PressesTwice || page == OwnPage::ChallengeFrame) {
                    const char* bankPage = page == OwnPage::ChallengeFrame ? "challenge" : "bankConfirmation";
                    ASSERT_TRUE(waitUntil([&] { return pageShows(bankPage) && own("answered") >= 2; })) << sheetState();
                    EXPECT_EQ(own("failed"), 0) << "the bank's page's own request was kept back";
                }
                ASSERT_TRUE(waitUntil([&] {
                    return !DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled();
                })) << sheetState();
                confirmAtTheBank();
            }
        };

        switch (row.act) {
        case Act::ClicksIntoTheField:
            ownAnswersAfterTheClick();
            break;
        case Act::PressesOnce:
            if (page == OwnPage::BrandLookup) {
                ASSERT_TRUE(typesCard(kCardNumber));
                ASSERT_TRUE(waitUntil([&] { return own("answered") == 1; })) << sheetState();
            }
            if (page == OwnPage::KeyLookup) {
                // Typed with real keys, faster than the gateway answers a lookup: each key's lookup
                // goes out and is answered. (Digits only: a space also works a button, so it is a
                // press, whose lookup waits for the gateway's word on the one before.)
                ASSERT_TRUE(typesCard("4111111111111111"));
                ASSERT_TRUE(waitUntil([&] { return own("answered") == 16; }))
                    << sheetState() << " sent " << own("sent") << ", failed " << own("failed");
                EXPECT_EQ(requestsTo("/lookup"), 16);
            }
            ASSERT_TRUE(handClicks("payLink"));
            paysWithASecondCardOrConfirms();
            break;
        case Act::PressesTwice:
            // The first press's answer is held while the buyer presses again: the second waits.
            answerLate();
            ASSERT_TRUE(handClicks("payLink"));
            ASSERT_TRUE(waitUntil([&] { return payAttempts() == 1; })) << sheetState();
            // The gateway, asked, says the payment is under way: going back is not offered.
            ASSERT_TRUE(waitUntil([&] {
                return !DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled();
            })) << "going back offered while Pay now is out";
            ASSERT_TRUE(handClicks("payLink"));
            // A script's second request leaves the page (on a busy machine well after the click)
            // before the first one's answer is let go: only then is it a repeat while the first is
            // out. (A form's second sending the engine folds into the first one's, as in any
            // browser.)
            if (shapeOf(page) == PageShape::Script) {
                ASSERT_TRUE(waitUntil([&] {
                    return evaluate(sheet->paymentWebView(), QStringLiteral("Number(sessionStorage.getItem('sent'))"))
                               .toInt() >= 2;
                })) << sheetState()
                    << " " << paymentsReceived();
            }
            reachKnownPoint();
            EXPECT_EQ(payAttempts(), 1) << "the second press went out while the first was out";
            releaseLateAnswer();
            paysWithASecondCardOrConfirms();
            break;
        case Act::Closes:
            if (page == OwnPage::EverNewPoll) {
                // The buyer clicks into the card field and closes while the page's poll sent after
                // the click may carry the payment as far as the sheet can tell (the gateway's word on
                // the purchase held meanwhile): the sheet asks the gateway before it says anything of
                // a payment, and then says what the gateway said.
                holdPaymentStates();
                ASSERT_TRUE(handClicks("card"));
                ASSERT_TRUE(waitUntil([&] {
                    return !DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled();
                })) << "the poll after the click did not count";
                const qsizetype before = shown.size();
                sheet->close();
                releasePaymentStates();
                ASSERT_TRUE(waitUntil([&] { return shown.join(u'|').contains(QStringLiteral("as cancelled")); }))
                    << sheetState() << " " << shown.join(u'|').toStdString();
                const QStringList afterTheClose = shown.mid(before);
                EXPECT_TRUE(afterTheClose.first().contains(QStringLiteral("We are asking")))
                    << afterTheClose.first().toStdString();
                // The buyer has read the outcome and closes the sheet.
                sheet->close();
                break;
            }
            [[fallthrough]];
        case Act::GoesBack:
            if (declines) {
                ASSERT_TRUE(handClicks("payLink"));
                declined();
            } else {
                ownAnswersAfterTheClick();
            }
            if (row.act == Act::GoesBack) {
                ASSERT_TRUE(handClicks(DWPPaySheetControllerForTesting::previousButton(*sheet)));
                ASSERT_TRUE(waitUntil([&] { return sheet->step() == 1 && !sheet->isChangingStep(); })) << sheetState();
            } else {
                sheet->close();
            }
            break;
        }
        if (HasFatalFailure())
            return;
        const bool pays = row.act == Act::PressesOnce || row.act == Act::PressesTwice;
        if (pays) {
            ASSERT_TRUE(waitUntil([&] { return told().contains(QStringLiteral("has gone through")); }))
                << sheetState() << " " << told().toStdString();
            ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();
        } else if (row.act == Act::ClicksIntoTheField) {
            EXPECT_EQ(own("failed"), 0) << "a request of the page's own was kept back";
            EXPECT_EQ(sheet->step(), 2);
            // The buyer leaves without a word: the program is killed, and the next start asks.
            delete m_sheet;
            m_sheet = sheet = nullptr;
            nextStart();
        } else if (row.act == Act::Closes) {
            ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();
        }
        reachKnownPoint();
        settle();

        if (page == OwnPage::Beacon) {
            EXPECT_EQ(requestsTo("/beacon"), beaconsBefore + 1);
        }
        EXPECT_EQ(charges(), pays ? 1 : 0);
        // A declined card's press reached the gateway too, also before the buyer went back or closed.
        const int declinedPresses = declines && row.act != Act::ClicksIntoTheField ? 1 : 0;
        EXPECT_EQ(payAttempts(), (pays ? 1 : 0) + declinedPresses) << "Pay now sent twice: " << paymentsReceived();
        EXPECT_EQ(abortsOfCharged(), 0) << "a charged purchase was aborted";
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, pays ? 0 : 1);
        EXPECT_FALSE(told().contains(QStringLiteral("may well have"))) << told().toStdString();
        EXPECT_FALSE(shown.join(u'|').contains(QStringLiteral("may well have"))) << shown.join(u'|').toStdString();
        if (!pays && row.act != Act::ClicksIntoTheField) {
            EXPECT_TRUE(m_alerts.alerts().isEmpty()) << told().toStdString();
        }
        EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty()) << "the purchase was left unsettled";
    }
}

} // namespace dw::test
