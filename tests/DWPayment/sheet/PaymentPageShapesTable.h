#pragma once
// The shapes real gateways' payment pages have: "Pay now" sent by a form, by a script's request
// (whose answer the page follows to the return link), by a script's <script src> GET, a hidden
// frame's address or an event stream, by a form a timer sends, by a script whose page reloads
// itself when it fails, or answered by the buyer's bank's confirmation on another host, whose own
// form takes the money. Against a gateway that takes the
// money before it answers, whose state stays "pending" for a paid transaction and which refuses to
// abort a charged one, every way the page ends at each moment keeps one purchase to one charge,
// never aborts a charged one and tells every outcome, now or at the next start. One table, run by
// a program per shape, so that none runs long:
//
//     INSTANTIATE_TEST_SUITE_P(Form, PaymentPageShapes, testing::Values(dw::test::PaySheetTest::PageShape::Form));

#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "platform/network/HttpClientForTesting.h"

#include <QLabel>
#include <QPushButton>

namespace dw::test {

class PaymentPageShapes : public PaySheetTest, public testing::WithParamInterface<PaySheetTest::PageShape>
{
protected:
    // The requests to "Pay now"'s address, of either method, that passed the sheet's watch.
    static int payNowsSeen(const DWPPaySheetController* sheet)
    {
        const QString path = QStringLiteral("/pay/now");
        return DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*sheet, "POST", path) +
               DWPPaySheetControllerForTesting::requestsSeenByTheWatch(*sheet, "GET", path);
    }
    QString paymentWait() const
    {
        const auto* label = m_sheet->findChild<QLabel*>(QStringLiteral("paymentWaitText"));
        return label && label->isVisibleTo(m_sheet) ? label->text() : QString();
    }
};

TEST_P(PaymentPageShapes, EveryShapeEndedAtEveryMomentChargesOnceAndNeverAbortsACharge)
{
    const dw::ScopedHttpTimeScale fast(250); // an abort never answered times out within seconds
    using Shape = PageShape;
    enum class Moment {
        Shown,  // the page is there, nothing pressed
        AtBank, // "Pay now" went to the gateway, the bank's page asks for a confirmation
        Charged // the money is taken; its answer follows
    };
    // None: the buyer waits for the gateway's word.
    enum class End { None, Previous, Close, Quit, Kill };
    const FakeHttpReply hung{.stall = true};
    // The return link, answered only after the sheet has told the buyer it is taking its time.
    const FakeHttpReply late{.delay = std::chrono::milliseconds(1)};
    const FakeHttpReply error500{.status = 500,
                                 .headerFields = {{"Content-Type", "text/html"}},
                                 .body = "<html><body><h1>Internal Server Error</h1></body></html>"};
    // The answer breaks off halfway: a form's page fails to load, a script's request fails.
    const FakeHttpReply dropped{.body = "{" + QByteArray(400, ' ') + "}", .cutAfterBytes = 200};
    const FakeHttpReply refused{.body = "<?xml version=\"1.0\"?>\n<TransactionAbortResponse><ack>failure</ack>"
                                        "<Errors>cannot be aborted</Errors></TransactionAbortResponse>"};
    const struct
    {
        const char* name;
        Shape shape;
        Moment moment;
        std::optional<FakeHttpReply> answer; // what follows the charge
        std::optional<FakeHttpReply> abort;  // the gateway's answer to an abort (none: taken when not charged)
        End end;
        bool backAtForm;         // the buyer may pay anew: the gateway took its transaction back
        const char* atNextStart; // the gateway's state then (none: no next start)
        const char* toldAtLast;  // what the buyer has read by the end (none: nothing)
    } rows[] = {
        {"form, shown, Previous", Shape::Form, Moment::Shown, {}, {}, End::Previous, true, nullptr, nullptr},
        {"script, shown, Previous", Shape::Script, Moment::Shown, {}, {}, End::Previous, true, nullptr, nullptr},
        {"bank, shown, closed", Shape::Bank, Moment::Shown, {}, {}, End::Close, false, nullptr, nullptr},
        {"form, shown, Previous, abort refused",
         Shape::Form,
         Moment::Shown,
         {},
         refused,
         End::Previous,
         false,
         "pending",
         "may well have"},
        {"script, shown, closed, abort never answered",
         Shape::Script,
         Moment::Shown,
         {},
         hung,
         End::Close,
         false,
         "aborted",
         "as cancelled"},
        {"form, charged, no answer, closed",
         Shape::Form,
         Moment::Charged,
         hung,
         {},
         End::Close,
         false,
         "paid",
         "has gone through"},
        {"script, charged, no answer, Previous",
         Shape::Script,
         Moment::Charged,
         hung,
         {},
         End::Previous,
         false,
         "paid",
         "has gone through"},
        {"script, charged, no answer, quit",
         Shape::Script,
         Moment::Charged,
         hung,
         {},
         End::Quit,
         false,
         "failed",
         "as failed"},
        {"form, shown, quit", Shape::Form, Moment::Shown, {}, {}, End::Quit, false, nullptr, nullptr},
        {"script, charged, answer lost, Previous",
         Shape::Script,
         Moment::Charged,
         dropped,
         {},
         End::Previous,
         false,
         "paid",
         "has gone through"},
        {"script, charged, answer lost, killed",
         Shape::Script,
         Moment::Charged,
         dropped,
         {},
         End::Kill,
         false,
         "pending",
         "do not pay again"},
        {"form, charged, answer lost (load failure)",
         Shape::Form,
         Moment::Charged,
         dropped,
         {},
         End::Previous,
         false,
         "paid",
         "has gone through"},
        {"bank, at the bank's page, Previous",
         Shape::Bank,
         Moment::AtBank,
         {},
         {},
         End::Previous,
         false,
         "aborted",
         "as cancelled"},
        {"bank, at the bank's page, killed",
         Shape::Bank,
         Moment::AtBank,
         {},
         {},
         End::Kill,
         false,
         "failed",
         "as failed"},
        {"bank, charged, no answer, closed",
         Shape::Bank,
         Moment::Charged,
         hung,
         {},
         End::Close,
         false,
         "paid",
         "has gone through"},
        {"bank, charged, no answer, killed",
         Shape::Bank,
         Moment::Charged,
         hung,
         {},
         End::Kill,
         false,
         "paid",
         "has gone through"},
        // Whatever the page sends after the buyer's click is "Pay now": each answer of the gateway
        // (dropped after the charge, none, late, 500) once for each of these shapes, with the
        // buyer's second press and each way of ending.
        {"script GET, answer lost",
         Shape::ScriptGet,
         Moment::Charged,
         dropped,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"script GET, no answer, quit",
         Shape::ScriptGet,
         Moment::Charged,
         hung,
         {},
         End::Quit,
         false,
         "paid",
         "has gone through"},
        {"script GET, late answer",
         Shape::ScriptGet,
         Moment::Charged,
         late,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"script GET, 500, killed",
         Shape::ScriptGet,
         Moment::Charged,
         error500,
         {},
         End::Kill,
         false,
         "failed",
         "as failed"},
        {"hidden frame, answer lost, closed",
         Shape::Frame,
         Moment::Charged,
         dropped,
         {},
         End::Close,
         false,
         "paid",
         "has gone through"},
        {"hidden frame, no answer, Previous",
         Shape::Frame,
         Moment::Charged,
         hung,
         {},
         End::Previous,
         false,
         "pending",
         "may well have"},
        {"hidden frame, late answer",
         Shape::Frame,
         Moment::Charged,
         late,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"hidden frame, 500, quit",
         Shape::Frame,
         Moment::Charged,
         error500,
         {},
         End::Quit,
         false,
         "failed",
         "as failed"},
        {"event stream, answer lost, Previous",
         Shape::EventSource,
         Moment::Charged,
         dropped,
         {},
         End::Previous,
         false,
         "paid",
         "has gone through"},
        {"event stream, no answer, closed",
         Shape::EventSource,
         Moment::Charged,
         hung,
         {},
         End::Close,
         false,
         "failed",
         "as failed"},
        {"event stream, late answer",
         Shape::EventSource,
         Moment::Charged,
         late,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"event stream, 500, killed",
         Shape::EventSource,
         Moment::Charged,
         error500,
         {},
         End::Kill,
         false,
         "paid",
         "has gone through"},
        {"reloaded page, answer lost, quit",
         Shape::Reload,
         Moment::Charged,
         dropped,
         {},
         End::Quit,
         false,
         "pending",
         "may well have"},
        {"reloaded page, no answer, killed",
         Shape::Reload,
         Moment::Charged,
         hung,
         {},
         End::Kill,
         false,
         "paid",
         "has gone through"},
        {"reloaded page, late answer",
         Shape::Reload,
         Moment::Charged,
         late,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"reloaded page, 500, Previous",
         Shape::Reload,
         Moment::Charged,
         error500,
         {},
         End::Previous,
         false,
         "failed",
         "as failed"},
        {"reloaded page, shown, Previous", Shape::Reload, Moment::Shown, {}, {}, End::Previous, true, nullptr, nullptr},
        {"timer's form, answer lost",
         Shape::Timer,
         Moment::Charged,
         dropped,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"timer's form, no answer, Previous",
         Shape::Timer,
         Moment::Charged,
         hung,
         {},
         End::Previous,
         false,
         "paid",
         "has gone through"},
        {"timer's form, late answer",
         Shape::Timer,
         Moment::Charged,
         late,
         {},
         End::None,
         false,
         "paid",
         "has gone through"},
        {"timer's form, 500, closed",
         Shape::Timer,
         Moment::Charged,
         error500,
         {},
         End::Close,
         false,
         "pending",
         "may well have"},
    };
    // The page stays the buyer's after the charge: it may press again.
    const auto staysAtThePage = [](Shape shape, const std::optional<FakeHttpReply>& answer) {
        if (!answer || answer->stall || answer->delay.count() > 0)
            return true;
        return shape != Shape::Form && shape != Shape::Bank && shape != Shape::Timer;
    };
    const auto isNewShape = [](Shape shape) {
        return shape != Shape::Form && shape != Shape::Bank && shape != Shape::Script;
    };
    for (const auto& row : rows) {
        if (row.shape != GetParam())
            continue;
        SCOPED_TRACE(row.name);
        startRow();
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const int createsBefore = requestsWith("<TransactionCreateRequest");
        const int payNowsBefore = requestsTo("/pay/now") + requestsTo("/bank/confirm");
        scriptPaymentStates({}); // "pending", also once the money is taken
        answerAbortsWith(row.abort);
        const bool isLate = row.answer && row.answer->delay.count() > 0;
        // An answer that breaks off closes its connection: the engine may send the request again.
        const bool dropsTheConnection = row.answer && row.answer->cutAfterBytes.has_value();
        useChargingPage(isLate ? std::nullopt : row.answer, row.shape);
        if (isLate)
            answerLate();
        ASSERT_TRUE(openAtThePayNowPage());
        DWPPaySheetController* sheet = m_sheet;

        if (row.moment != Moment::Shown) {
            click("payLink");
            if (row.shape == Shape::Bank) {
                ASSERT_TRUE(waitUntil([&] { return pageHas("confirmLink"); })) << sheetState();
                EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled())
                    << "going back offered once Pay now went out";
                if (row.moment == Moment::Charged)
                    click("confirmLink");
            }
        }
        if (row.moment == Moment::Charged) {
            ASSERT_TRUE(waitUntil([&] { return charges() == 1; })) << sheetState();
            EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled())
                << "going back offered while Pay now is out";
            ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);
            EXPECT_EQ(DWPUnsettledPurchases::records()[0].stage, DWPUnsettledPurchases::Stage::PayNow);
        }
        if (row.moment == Moment::Charged && isNewShape(row.shape) && staysAtThePage(row.shape, row.answer)) {
            // Whatever became of the request, its answer is not seen: a few seconds on the page says
            // so, with the number, and stays the buyer's.
            ASSERT_TRUE(waitUntil([&] { return paymentWait().contains(QStringLiteral("taking its time")); }))
                << sheetState();
            EXPECT_TRUE(paymentWait().contains(QStringLiteral("T-7")));
            EXPECT_EQ(sheet->step(), 2);
            // The buyer presses again once the page offers the button (a reloaded page, after its
            // load): it is not sent a second time, whoever sends it.
            if (row.shape == Shape::Reload && !row.answer->stall && !isLate) {
                ASSERT_TRUE(waitUntil([&] {
                    return evaluate(sheet->paymentWebView(),
                                    QStringLiteral("document.readyState == 'complete' && "
                                                   "!document.getElementById('failed').hidden"))
                        .toBool();
                })) << sheetState();
            }
            click("payLink");
            ASSERT_TRUE(waitUntil([&] {
                return evaluate(sheet->paymentWebView(), QStringLiteral("Number(sessionStorage.getItem('sent'))"))
                           .toInt() >= 2;
            })) << sheetState();
            reachKnownPoint();
            EXPECT_EQ(payNowsSeen(sheet), 1) << "Pay now sent twice";
            if (!dropsTheConnection) {
                EXPECT_EQ(requestsTo("/pay/now") - payNowsBefore, 1) << "Pay now sent twice";
            }
            EXPECT_EQ(sheet->step(), 2);
            if (isLate) {
                // The answer comes after all: the page goes on to the return link. (A document's
                // request, a frame's or a page's, may have been cut short by the press kept back.)
                releaseLateAnswer();
                if (row.shape == Shape::ScriptGet || row.shape == Shape::EventSource) {
                    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 3; })) << sheetState();
                }
            }
        } else if (row.moment == Moment::Charged && row.answer && row.answer->stall) {
            // Unanswered: a few seconds on the page says so, with the number, and stays the buyer's.
            ASSERT_TRUE(waitUntil([&] { return paymentWait().contains(QStringLiteral("taking its time")); }))
                << sheetState();
            EXPECT_TRUE(paymentWait().contains(QStringLiteral("T-7")));
            EXPECT_EQ(sheet->step(), 2);
            EXPECT_TRUE(sheet->paymentWebView()->isVisible());
            // The buyer presses again: the payment is not sent a second time.
            click(row.shape == Shape::Bank ? "confirmLink" : "payLink");
            reachKnownPoint();
            EXPECT_EQ(requestsTo("/pay/now") + requestsTo("/bank/confirm") - payNowsBefore,
                      row.shape == Shape::Bank ? 2 : 1);
        }
        if (row.moment == Moment::Charged && row.shape == Shape::Script && row.answer && !row.answer->stall) {
            // The page's script says its request failed and offers the button again; a second press
            // is not sent. (An answer cut off on a kept-alive connection lets the web engine send the
            // request once more below the sheet's watch: the gateway charges its transaction once.)
            ASSERT_TRUE(waitUntil([&] {
                return evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('failed').hidden"))
                           .toBool() == false;
            }));
            click("payLink");
            reachKnownPoint();
            EXPECT_EQ(payNowsSeen(sheet), 1) << "Pay now sent twice";
            if (!dropsTheConnection) {
                EXPECT_EQ(requestsTo("/pay/now") - payNowsBefore, 1);
            }
        }

        // What left the page past the sheet's watch, before the sheet may go.
        const int payNowsSeenAtTheEnd = payNowsSeen(sheet);
        switch (row.end) {
        case End::None:
            break;
        case End::Previous:
            waitForStep();
            sheet->previousAction();
            if (row.moment != Moment::Shown) {
                // Not offered while the payment may be on its way: the buyer closes instead.
                reachKnownPoint();
                EXPECT_NE(sheet->step(), 1) << "went back while Pay now was out";
                if (sheet->step() == 2)
                    sheet->close();
            }
            break;
        case End::Close:
            sheet->close();
            break;
        case End::Quit:
            sheet->quitAction();
            break;
        case End::Kill:
            delete m_sheet;
            m_sheet = sheet = nullptr;
            break;
        }
        if (row.end == End::None) {
            // The buyer waits: the gateway's word ends it.
            scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                        QByteArray("<payState>") + row.atNextStart + "</payState>")}});
            ASSERT_TRUE(waitUntil([&] { return told().contains(QString::fromLatin1(row.toldAtLast)); }))
                << sheetState() << " " << told().toStdString();
            ASSERT_TRUE(waitUntil([&] {
                return sheet->hasEnded() || (sheet->step() == 3 && !sheet->isChangingStep());
            })) << sheetState();
            if (!sheet->hasEnded())
                sheet->quitAction();
        } else if (row.backAtForm) {
            ASSERT_TRUE(waitUntil([&] { return sheet->step() == 1 && !sheet->isChangingStep(); })) << sheetState();
        } else if (sheet && row.atNextStart) {
            // The outcome is unknown: the buyer reads that it may have gone through, with the number.
            ASSERT_TRUE(waitUntil([&] {
                return sheet->step() == 3 && sheet->finalText()->text().contains(QStringLiteral("may well have"));
            })) << sheetState()
                << " " << sheet->finalText()->text().toStdString();
            EXPECT_TRUE(sheet->finalText()->text().contains(QStringLiteral("T-7")));
            EXPECT_FALSE(sheet->hasEnded());
            sheet->quitAction(); // the buyer leaves
        } else if (sheet) {
            ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();
        }
        reachKnownPoint();
        settle();
        if (sheet) {
            EXPECT_EQ(sheet->hasEnded(), !row.backAtForm) << sheetState();
        }

        if (row.atNextStart && row.end != End::None) {
            ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1) << "forgotten before its outcome was told";
            EXPECT_EQ(DWPUnsettledPurchases::records()[0].stage, DWPUnsettledPurchases::Stage::PayNow);
            scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                        QByteArray("<payState>") + row.atNextStart + "</payState>")}});
            answerAbortsWith({});
            const int abortsThen = requestsWith("<TransactionAbortRequest");
            nextStart();
            EXPECT_EQ(requestsWith("<TransactionAbortRequest"), abortsThen) << "the next start aborted it";
        }
        if (row.toldAtLast) {
            EXPECT_TRUE(told().contains(QString::fromLatin1(row.toldAtLast))) << told().toStdString();
            EXPECT_TRUE(told().contains(QStringLiteral("T-7"))) << told().toStdString();
        } else {
            EXPECT_TRUE(m_alerts.alerts().isEmpty()) << told().toStdString();
        }
        EXPECT_EQ(charges(), row.moment == Moment::Charged ? 1 : 0);
        if (!dropsTheConnection) {
            EXPECT_LE(payAttempts(), 1) << "Pay now reached the gateway twice";
        }
        EXPECT_EQ(abortsOfCharged(), 0) << "a charged purchase was aborted";
        EXPECT_EQ(requestsWith("<TransactionCreateRequest") - createsBefore, 1) << "a second transaction";
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, row.moment == Moment::Shown ? 1 : 0);
        if (isNewShape(row.shape)) {
            EXPECT_EQ(payNowsSeenAtTheEnd, row.moment == Moment::Charged ? 1 : 0) << "Pay now sent twice";
            if (!dropsTheConnection) {
                EXPECT_EQ(requestsTo("/pay/now") - payNowsBefore, row.moment == Moment::Charged ? 1 : 0)
                    << "Pay now sent twice";
            }
        }
        const bool pendingAtLast = row.end != End::None && row.atNextStart && QByteArray(row.atNextStart) == "pending";
        EXPECT_EQ(DWPUnsettledPurchases::records().size(), pendingAtLast ? 1 : 0);
    }
}

} // namespace dw::test
