#pragma once
// Every way the gateway's payment page can end, as one table run by three programs: the endings
// the buyer chooses (Previous, closing), those the gateway's answer brings while the buyer waits,
// and those a kill brings (the program's or the page's renderer's), so that none runs long.
//
//     INSTANTIATE_TEST_SUITE_P(ByTheBuyer, PaymentPageEnds, testing::Values(dw::test::Ending::ByTheBuyer));

#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "platform/network/HttpClientForTesting.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace dw::test {

enum class Ending { ByTheBuyer, ByTheGatewaysAnswer, ByAKill };

class PaymentPageEnds : public PaySheetTest, public testing::WithParamInterface<Ending>
{};

// Every way the gateway's payment page can end, at each moment, against a gateway whose "Pay now"
// takes the money and only then answers (or drops, fails, hangs or answers late): the gateway is
// asked first every time, so one purchase is never charged twice, a charged one is never aborted,
// going back is not offered once "Pay now" may be out, and every outcome is told, now or at the
// next start (a new controller on the same data folder stands for it; the sheet deleted without
// ending stands for a kill).
TEST_P(PaymentPageEnds, EveryWayThePaymentPageEndsLeavesTheOutcomeToTheGateway)
{
    const dw::ScopedHttpTimeScale fast(250); // a silent gateway's time-out comes within seconds
    const auto state = [](const char* payState) {
        return FakeHttpReply{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                   QByteArray("<payState>") + payState + "</payState>")};
    };
    // The answer breaks off halfway through its page. (A connection that closes before a single byte
    // looks to the browser like a stale kept-alive one, and it sends the form again on a new one.)
    const FakeHttpReply dropped{.body = "<html><body>" + QByteArray(400, 'x') + "</body></html>", .cutAfterBytes = 200};
    const FakeHttpReply errorHtml{.status = 500,
                                  .headerFields = {{"Content-Type", "text/html"}},
                                  .body = "<html><body><h1>Internal Server Error</h1></body></html>"};
    const FakeHttpReply errorText{
        .status = 500, .headerFields = {{"Content-Type", "text/plain"}}, .body = "Internal Server Error"};
    const FakeHttpReply hung{.stall = true};
    const FakeHttpReply late{
        .status = 303,
        .headerFields = {{"Location", m_gateway.url().toUtf8() + "/dwpayment/gateway/easydebit?msgType=return&t=1"}},
        .delay = std::chrono::milliseconds(1500)};
    const FakeHttpReply processing{.headerFields = {{"Content-Type", "text/html"}},
                                   .body = "<html><body>Processing your payment</body></html>"};
    // Renderer: the payment page's renderer process is killed, which no load reports.
    enum class End { None, Previous, Close, Kill, Renderer };
    const struct
    {
        const char* name;
        bool payNow;                               // the buyer presses "Pay now": the money is taken
        std::optional<FakeHttpReply> payNowAnswer; // what follows the charge (none: the return link)
        End end;                                   // what the buyer or the system does then
        const char* firstTold;                     // what the last step says before the gateway's word
        const char* finalState;                    // the gateway's word then (none: "pending" stays)
        const char* told;                          // what the buyer reads of it, now or at the next start
        bool backAtForm;
        int aborts;
        bool keptAfter; // asked about again at the next start
    } rows[] = {
        {"Previous before paying", false, std::nullopt, End::Previous, nullptr, nullptr, nullptr, true, 1, false},
        {"closing before paying", false, std::nullopt, End::Close, nullptr, nullptr, nullptr, false, 1, false},
        {"killed before paying", false, std::nullopt, End::Kill, nullptr, nullptr, nullptr, false, 1, false},
        {"returned, then paid", true, std::nullopt, End::None, nullptr, "paid", "has gone through", false, 0, false},
        {"dropped after the charge", true, dropped, End::None, "may well have", "paid", "has gone through", false, 0,
         false},
        {"HTTP 500 in HTML after the charge", true, errorHtml, End::None, "may well have", "paid", "has gone through",
         false, 0, false},
        {"HTTP 500 in text after the charge", true, errorText, End::None, "may well have", "failed", "as failed", false,
         0, false},
        {"no answer after the charge, gateway says paid", true, hung, End::None, nullptr, "paid", "has gone through",
         false, 0, false},
        {"no answer, then closed", true, hung, End::Close, "may well have", "aborted", "as cancelled", false, 0, false},
        {"no answer, Previous not offered", true, hung, End::Previous, nullptr, "unknown", "no record", false, 0,
         false},
        {"late answer", true, late, End::None, nullptr, "failed", "as failed", false, 0, false},
        {"killed while the confirmation lags", true, std::nullopt, End::Kill, nullptr, nullptr, "do not pay again",
         false, 0, true},
        {"killed, then failed", true, hung, End::Kill, nullptr, "failed", "as failed", false, 0, false},
        {"killed, then paid", true, dropped, End::Kill, nullptr, "paid", "has gone through", false, 0, false},
        {"renderer gone before paying", false, std::nullopt, End::Renderer, nullptr, nullptr, "nothing was charged",
         false, 1, false},
        {"renderer gone after the charge", true, processing, End::Renderer, "may well have", "paid", "has gone through",
         false, 0, false},
    };
    for (const auto& row : rows) {
        const Ending ending = row.end == End::Kill || row.end == End::Renderer ? Ending::ByAKill
                              : row.end == End::None                           ? Ending::ByTheGatewaysAnswer
                                                                               : Ending::ByTheBuyer;
        if (ending != GetParam())
            continue;
        SCOPED_TRACE(row.name);
        startRow();
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const int createsBefore = requestsWith("<TransactionCreateRequest");
        scriptPaymentStates({});
        useChargingPage(row.payNowAnswer);
        ASSERT_TRUE(openAtThePayNowPage());
        DWPPaySheetController* sheet = m_sheet;
        ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);

        if (row.payNow) {
            click("payLink");
            ASSERT_TRUE(waitUntil([&] { return charges() == 1; }));
            EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled())
                << "going back offered while Pay now is out";
            ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);
            EXPECT_EQ(DWPUnsettledPurchases::records()[0].stage, DWPUnsettledPurchases::Stage::PayNow);
        }
        switch (row.end) {
        case End::None:
            break;
        case End::Previous:
            sheet->previousAction();
            break;
        case End::Close:
            sheet->close();
            break;
        case End::Kill:
            delete m_sheet;
            m_sheet = sheet = nullptr;
            break;
        case End::Renderer: {
            QWebEngineView* view = sheet->paymentWebView();
            if (row.payNowAnswer) {
                ASSERT_TRUE(waitUntil([&] {
                    return evaluate(view, QStringLiteral("document.body ? document.body.innerText : ''"))
                        .toString()
                        .contains(QStringLiteral("Processing"));
                })) << sheetState();
            }
            QSignalSpy gone(view->page(), &QWebEnginePage::renderProcessTerminated);
            const qint64 pid = view->page()->renderProcessPid();
            ASSERT_GT(pid, 0);
            ASSERT_NE(pid, qint64(::getpid()));
            ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
            ASSERT_TRUE(gone.wait(dw::test::kEventGuardMilliseconds));
            break;
        }
        }
        if (row.firstTold) {
            ASSERT_TRUE(waitUntil([&] {
                return sheet->finalText()->text().contains(QString::fromLatin1(row.firstTold));
            })) << sheetState()
                << " " << sheet->finalText()->text().toStdString();
            EXPECT_EQ(sheet->step(), 3);
            EXPECT_TRUE(sheet->finalText()->text().contains(QStringLiteral("T-7")));
            EXPECT_FALSE(sheet->hasEnded());
        }
        if (row.end == End::Previous && row.payNow) {
            reachKnownPoint();
            EXPECT_EQ(sheet->step(), 2) << "went back while Pay now was out";
        }
        if (row.finalState)
            scriptPaymentStates({state(row.finalState)});

        if (row.end == End::Kill) {
            nextStart();
        } else if (row.told) {
            ASSERT_TRUE(waitUntil([&] {
                if (sheet->finalText()->text().contains(QString::fromLatin1(row.told)))
                    return true;
                for (const auto& alert : m_alerts.alerts())
                    if (alert.informativeText.contains(QString::fromLatin1(row.told)))
                        return true;
                return false;
            })) << sheetState()
                << " " << sheet->finalText()->text().toStdString();
            ASSERT_TRUE(waitUntil([&] {
                return sheet->hasEnded() || (sheet->step() == 3 && !sheet->isChangingStep());
            })) << sheetState();
            EXPECT_FALSE(DWPPaySheetControllerForTesting::hasRunningTimer(*sheet))
                << "still asking after the gateway's final word";
            if (!sheet->hasEnded() && !QByteArray(row.finalState).contains("paid")) {
                EXPECT_FALSE(sheet->finalText()->text().contains(QStringLiteral("do not pay again")));
                EXPECT_TRUE(sheet->nextButton()->isVisible()) << "the buyer cannot leave";
            }
        } else if (row.backAtForm) {
            ASSERT_TRUE(waitUntil([&] { return sheet->step() == 1 && !sheet->isChangingStep(); })) << sheetState();
        } else {
            ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();
        }
        reachKnownPoint();
        settle();

        QStringList told;
        for (const auto& alert : m_alerts.alerts())
            told.append(alert.informativeText);
        if (sheet)
            told.append(sheet->finalText()->text());
        if (row.told)
            EXPECT_TRUE(told.join(u' ').contains(QString::fromLatin1(row.told))) << told.join(u'|').toStdString();
        else
            EXPECT_TRUE(m_alerts.alerts().isEmpty()) << "told of a purchase nothing had left";
        EXPECT_FALSE(told.join(u' ').contains(QStringLiteral("try again"), Qt::CaseInsensitive))
            << told.join(u'|').toStdString();
        EXPECT_LE(payAttempts(), 1) << "Pay now reached the gateway twice";
        EXPECT_EQ(abortsOfCharged(), 0) << "a charged purchase was aborted";
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, row.aborts);
        EXPECT_EQ(requestsWith("<TransactionCreateRequest") - createsBefore, 1);
        EXPECT_EQ(DWPUnsettledPurchases::records().size(), row.keptAfter ? 1 : 0);
    }
}

} // namespace dw::test
