// The payment page and the wait for the gateway's word: polls, Previous, closing and quitting while
// the gateway is asked, and what a failure after "Pay now" says.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/WebView+DWResizing.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "platform/widgets/DesktopServices.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

using dw::test::evaluate;
using dw::test::FakeHttpReply;
using dw::test::gatewayAnswer;
using dw::test::waitUntil;

using PaySheet = dw::test::PaySheetTest;

TEST_F(PaySheet, PollsUntilPaidThenConfirmsWithIdAndPayload)
{
    const FakeHttpReply pending{.body =
                                    gatewayAnswer("TransactionPaymentStateResponse", "<payState>pending</payState>")};
    scriptPaymentStates({pending,
                         pending,
                         pending,
                         pending,
                         {.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                "<payState>paid</payState><responsePayload>bGljZW5j\nZSBrZXk=\n"
                                                "</responsePayload>")}});
    DWPPaySheetController* sheet = openSheet();
    DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 100);
    next();
    fillForm();
    next(); // the mail address is only plausible: a warning stops once
    next();
    ASSERT_EQ(sheet->step(), 2);
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
    EXPECT_EQ(sheet->transaction()->transactionID(), QStringLiteral("T-7"));
    EXPECT_FALSE(DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled());

    // The payment page's return link takes the buyer to the last step; a gateway that says "paid"
    // while the window still fits itself to that page ends the sheet before the step shows.
    payNow();
    ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); })) << sheetState();

    const qsizetype confirmed = m_names.indexOf(QStringLiteral("_DWPServerConfirmedTransaction"));
    ASSERT_GE(confirmed, 0) << m_names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_userInfos[confirmed].value(QString::fromLatin1(DWPTransactionIdKey)), QStringLiteral("T-7"));
    EXPECT_EQ(m_userInfos[confirmed].value(QString::fromLatin1(DWPPayloadKey)).toByteArray(),
              QByteArray("licence key"));
    EXPECT_EQ(m_names.last(), QStringLiteral("_DWPUserDidFinishPaymentSheet"));
    EXPECT_TRUE(sheet->finalText()->text().contains(QStringLiteral("T-7"))); // the 4th tick's waiting text
    EXPECT_TRUE(sheet->nextButton()->isVisible() || sheet->hasEnded());
    EXPECT_FALSE(DWPPaySheetControllerForTesting::hasRunningTimer(*sheet));
    int polls = 0;
    for (const auto& request : m_gateway.requests())
        polls += request.body.contains("TransactionPaymentStateRequest") ? 1 : 0;
    EXPECT_EQ(polls, 5);
}

TEST_F(PaySheet, PreviousFromThePaymentPageAbortsTheTransactionOnce)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    next();
    next();
    ASSERT_TRUE(waitUntil([&] { return sheet->transaction()->transactionID() == u"T-7"; }));
    previous();
    // The gateway is asked first; it says the purchase is open, and nothing left its page.
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 1; }));
    waitForStep();
    EXPECT_TRUE(sheet->transaction()->transactionID().isEmpty());
    auto aborts = [this] {
        int count = 0;
        for (const auto& request : m_gateway.requests())
            count += request.body.contains("<TransactionAbortRequest") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return aborts() == 1; }));
    previous(); // back at the store page: no transaction, nothing to abort
    EXPECT_EQ(sheet->step(), 0);
    reachKnownPoint();
    EXPECT_EQ(aborts(), 1);
}

// Once the buyer has pressed "Pay now", a gateway that falls silent or refuses to tell the payment's
// state says nothing about the payment: the sheet names the transaction, never asks to pay again,
// keeps the purchase on disk and goes on asking until the gateway tells.
TEST_F(PaySheet, AFailureAfterPayNowNamesTheTransactionAndNeverAsksToPayAgain)
{
    const dw::ScopedHttpTimeScale fast(250); // a silent gateway's time-out comes within seconds
    const struct
    {
        const char* name;
        bool silent;
        FakeHttpReply reply;
    } rows[] = {
        {"silence", true, {}},
        {"refusal",
         false,
         {.body = "<?xml version=\"1.0\"?>\n<TransactionPaymentStateResponse><ack>failure</ack>"
                  "<Errors>transaction unknown</Errors></TransactionPaymentStateResponse>"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        delete m_sheet;
        m_names.clear();
        m_alerts.clear();
        scriptPaymentStates({row.reply});
        stallGatewayOn(row.silent ? "TransactionPaymentStateRequest" : "");
        DWPPaySheetController* sheet = openSheet();
        DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 50);
        goToThePaymentPage();
        payNow();
        EXPECT_TRUE(sheet->finalText()->text().contains(QStringLiteral("T-7"))) << "named from the start";
        ASSERT_TRUE(waitUntil([&] { return sheet->finalText()->text().contains(QStringLiteral("may well have")); }));
        const QString text = sheet->finalText()->text();
        EXPECT_TRUE(text.contains(QStringLiteral("T-7"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("do not pay again"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("try again"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_TRUE(m_alerts.alerts().isEmpty());
        EXPECT_FALSE(m_names.contains(QStringLiteral("_DWPErrorOccurredOnServer")));
        EXPECT_FALSE(sheet->hasEnded());
        EXPECT_TRUE(DWPPaySheetControllerForTesting::hasRunningTimer(*sheet)) << "the sheet stopped asking";
        EXPECT_TRUE(sheet->nextButton()->isVisible()) << "the buyer cannot leave";
        const auto kept = DWPUnsettledPurchases::records();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].transactionID, QStringLiteral("T-7"));
        EXPECT_EQ(kept[0].stage, DWPUnsettledPurchases::Stage::PayNow);

        // The gateway tells at last: the payment is confirmed, and nothing is left to settle.
        scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
        stallGatewayOn({});
        ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));
        EXPECT_TRUE(m_names.contains(QStringLiteral("_DWPServerConfirmedTransaction")));
        EXPECT_FALSE(gatewayReceived("TransactionAbortRequest"));
        EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty());
        EXPECT_FALSE(DWPPaySheetControllerForTesting::hasRunningTimer(*sheet));
    }
}

// Closing the sheet at the payment page, with nothing sent from it, gives the gateway its
// transaction back once the gateway has said it is open, as Previous does.
TEST_F(PaySheet, ClosingAtThePaymentPageAbortsTheTransaction)
{
    DWPPaySheetController* sheet = openSheet();
    goToThePaymentPage();
    ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);
    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));
    EXPECT_TRUE(gatewayReceived("TransactionPaymentStateRequest")) << "aborted before the gateway was asked";
    ASSERT_TRUE(waitUntil([&] { return gatewayReceived("TransactionAbortRequest"); }));
    settle();
    EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty());
    bool abortNamesIt = false;
    for (const auto& request : m_gateway.requests())
        abortNamesIt |= request.body.contains("<TransactionAbortRequest") &&
                        request.body.contains("<transactionID>T-7</transactionID>");
    EXPECT_TRUE(abortNamesIt);
}

TEST_F(PaySheet, ClosingWhileAPollIsOutIsSafe)
{
    // The gateway's word is held until the sheet is gone: on a busy machine a late answer could
    // otherwise end the sheet before its last step shows.
    scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>")}});
    holdPaymentStates();
    DWPPaySheetController* sheet = openSheet();
    DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 50);
    next();
    fillForm();
    next();
    next();
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
    click("payLink");
    ASSERT_TRUE(waitUntil([&] { return m_gateway.requestCount() > 0 && sheet->step() == 3; }));
    ASSERT_TRUE(m_gateway.waitForRequests(m_gateway.requestCount()));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : m_gateway.requests())
            if (request.body.contains("TransactionPaymentStateRequest"))
                return true;
        return false;
    }));
    sheet->close();
    EXPECT_TRUE(sheet->hasEnded());
    EXPECT_FALSE(DWPPaySheetControllerForTesting::hasRunningTimer(*sheet));
    delete m_sheet; // the answer still on its way finds no sheet
    m_sheet = nullptr;
    releasePaymentStates();
    reachKnownPoint(); // the poll has had its answer by then
    EXPECT_FALSE(m_names.contains(QStringLiteral("_DWPServerConfirmedTransaction")));
}

// Every payment page comes in a page of its own that holds no other document, on the first visit
// as after the buyer went back to the form: a page still holding (or loading) another document
// would have its load told together with the gateway's, and the gateway's page might never be read.
TEST_F(PaySheet, EachPaymentPageLoadsAloneInAPageOfItsOwn)
{
    useChargingPage();
    ASSERT_TRUE(openAtThePayNowPage());
    DWPPaySheetController* sheet = m_sheet;
    for (const char* visit : {"first visit", "back at the form and on again"}) {
        SCOPED_TRACE(visit);
        if (QString::fromLatin1(visit) != u"first visit") {
            previous();
            ASSERT_TRUE(waitUntil([&] { return sheet->step() == 1 && !sheet->isChangingStep(); })) << sheetState();
            next(); // the mail address is only plausible: a warning stops once
            next();
            // The earlier page stays in the view, hidden, until the gateway names the new one.
            ASSERT_TRUE(waitUntil([&] { return requestsTo("/pay") == 2; })) << sheetState();
            ASSERT_TRUE(waitUntil([&] {
                return pageHas("payLink") && DWPPaySheetControllerForTesting::previousButton(*sheet)->isEnabled();
            })) << sheetState();
        }
        EXPECT_EQ(sheet->paymentWebView()->page()->history()->count(), 1);
        EXPECT_EQ(sheet->paymentWebView()->url(), QUrl(m_gateway.url(QStringLiteral("/pay"))));
    }
    EXPECT_EQ(requestsTo("/pay"), 2);
    EXPECT_EQ(charges(), 0);
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// The sheet watches what the page's fetches and XMLHttpRequests bring, but a page that checks that
// the functions it calls are the engine's own (and refuses to pay otherwise) finds them so.
TEST_F(PaySheet, ThePaymentPagesFunctionsLookAsTheEnginesOwn)
{
    useChargingPage();
    ASSERT_TRUE(openAtThePayNowPage());
    // Each printed as the page prints it, and as a frame of the page's, which the sheet does not
    // watch, prints the engine's own.
    const QString printing = QStringLiteral(
        "(function (w) { var print = w.Function.prototype.toString; return [w.fetch.toString(), print.call(w.fetch), "
        "String(w.XMLHttpRequest.prototype.open), print.call(w.XMLHttpRequest.prototype.send), "
        "print.toString(), print.call(print), w.fetch.name, String(w.fetch.length)]; })");
    const QStringList printed =
        evaluate(m_sheet->paymentWebView(), printing + QStringLiteral("(window)")).toStringList();
    const QStringList engines = evaluate(m_sheet->paymentWebView(),
                                         QStringLiteral("(function () { var frame = document.createElement('iframe'); "
                                                        "document.body.appendChild(frame); return ") +
                                             printing + QStringLiteral("(frame.contentWindow); })()"))
                                    .toStringList();
    ASSERT_EQ(engines.size(), 8);
    EXPECT_TRUE(engines[0].contains(u"[native code]")) << engines[0].toStdString();
    EXPECT_EQ(printed, engines);
}

// A blank page of the payment view's own (a data address) is no page of the gateway's. When the
// next load cuts that page short, what it held is no report from the gateway: the buyer sees the
// payment page, not a server error.
TEST_F(PaySheet, ThePaymentViewsOwnBlankPageCutShortIsNoServerError)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    next(); // the mail address is only plausible: a warning stops once
    next();
    const auto completions = [&] { return m_names.count(QStringLiteral("_DWPUserDidCompleteTransaction")); };
    ASSERT_TRUE(waitUntil([&] { return completions() == 1; }));
    // The gateway's page starts to load the moment the blank one has finished, before the sheet
    // has read what the blank one held: the order a busy machine gives.
    QWebEngineView* view = sheet->paymentWebView();
    const QUrl page(m_gateway.url(QStringLiteral("/pay")));
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view, page] {
        if (view->url().scheme() == u"data")
            view->load(page);
    });
    for (int round = 0; round < 3; ++round) {
        view->setHtml(QStringLiteral("<html><body id=\"clearTemp\"></body></html>"));
        ASSERT_TRUE(waitUntil([&] { return completions() == 2 + round; })) << round;
    }
    EXPECT_FALSE(sheet->hasEnded());
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

} // namespace

// What a test reads of a page is the answer of the document the view shows: the blank page gives
// way to the gateway's page in another renderer, whose answers come in no order with the blank
// page's, and the blank page's answer that comes after the gateway's page has loaded is none of the
// gateway's.
TEST_F(PaySheet, APagesReadIsNeverTheAnswerOfTheDocumentBeforeIt)
{
    const auto page = [](const char* marker) {
        return FakeHttpReply{.headerFields = {{"Content-Type", "text/html"}},
                             .body = QByteArray("<html><head><script>window.m = '") + marker +
                                     "';</script></head><body></body></html>"};
    };
    m_gateway.addRoute({.method = "GET", .path = "/a"}, page("A"));
    QUrl otherHost(m_gateway.url(QStringLiteral("/a")));
    otherHost.setHost(QStringLiteral("localhost"));
    QWebEngineView view;
    view.resize(400, 300);
    view.show();
    int loads = 0;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&loads](bool) { ++loads; });
    const auto blank = [&] {
        view.setHtml(QStringLiteral("<html><head><script>window.m = 'D';</script></head></html>"));
    };
    const QString marker = QStringLiteral("window.m || ''");
    blank();
    ASSERT_TRUE(waitUntil([&] { return loads == 1 && evaluate(&view, marker).toString() == u"D"; }));
    const struct
    {
        const char* name;
        std::function<void()> go;
    } steps[] = {
        {"the gateway's page", [&] { view.load(QUrl(m_gateway.url(QStringLiteral("/a")))); }},
        {"the blank page", blank},
        {"a page of another host", [&] { view.load(otherHost); }},
        {"the blank page again", blank},
    };
    QString shown = QStringLiteral("D");
    for (int round = 0; round < 10; ++round) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const QString next = shown == u"D" ? QStringLiteral("A") : QStringLiteral("D");
            const int loadsBefore = loads;
            step.go();
            // Read until the new document answers; once it has loaded, the one before never does.
            bool before = false;
            ASSERT_TRUE(waitUntil([&] {
                const QString read = evaluate(&view, marker).toString();
                if (loads == loadsBefore)
                    return false;
                before = before || read == shown;
                return read == next;
            }));
            EXPECT_FALSE(before) << "the document before answered after the next one had loaded";
            shown = next;
        }
    }
}
