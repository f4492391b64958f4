#include "PaySheetFixture.h"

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
using dw::test::FakeHttpServer;
using dw::test::gatewayAnswer;
using dw::test::waitUntil;

class PaySheet : public dw::test::PaySheetTest
{};

QString indicatorOf(DWPPaySheetController* sheet, int tag)
{
    return sheet->udiElement(DWPUDIIndicator, tag)->property("udiIndicator").toString();
}

TEST_F(PaySheet, CancelAtTheStorePagePostsCancelThenFinish)
{
    DWPPaySheetController* sheet = openSheet();
    ASSERT_EQ(sheet->step(), 0);
    EXPECT_TRUE(sheet->nextButton()->isEnabled());
    QSignalSpy ended(sheet, &DWPPaySheetController::sheetDidEnd);
    sheet->previousAction();
    EXPECT_EQ(m_names, (QStringList{QStringLiteral("_DWPUserDidOpenPaymentSheet"),
                                    QStringLiteral("_DWPUserDidCancelPaymentSheet"),
                                    QStringLiteral("_DWPUserDidFinishPaymentSheet")}));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0][0].toInt(), kDWPaySheetDidEndModalRunResponse);
    EXPECT_TRUE(sheet->hasEnded());
    EXPECT_FALSE(sheet->isVisible());
}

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
    sheet->setPollIntervalMilliseconds(100);
    next();
    fillForm();
    next(); // the mail address is only plausible: a warning stops once
    next();
    ASSERT_EQ(sheet->step(), 2);
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
    EXPECT_EQ(sheet->transaction()->transactionID(), QStringLiteral("T-7"));
    EXPECT_FALSE(sheet->previousButton()->isEnabled());

    // The payment page's return link takes the buyer to the last step.
    evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink').click(); 0"));
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));

    const qsizetype confirmed = m_names.indexOf(QStringLiteral("_DWPServerConfirmedTransaction"));
    ASSERT_GE(confirmed, 0) << m_names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_userInfos[confirmed].value(QString::fromLatin1(DWPTransactionIdKey)), QStringLiteral("T-7"));
    EXPECT_EQ(m_userInfos[confirmed].value(QString::fromLatin1(DWPPayloadKey)).toByteArray(),
              QByteArray("licence key"));
    EXPECT_EQ(m_names.last(), QStringLiteral("_DWPUserDidFinishPaymentSheet"));
    EXPECT_TRUE(sheet->finalText()->text().contains(QStringLiteral("T-7"))); // the 4th tick's waiting text
    EXPECT_TRUE(sheet->nextButton()->isVisible() || sheet->hasEnded());
    EXPECT_FALSE(sheet->hasRunningTimer());
    int polls = 0;
    for (const auto& request : m_gateway.requests())
        polls += request.body.contains("TransactionPaymentStateRequest") ? 1 : 0;
    EXPECT_EQ(polls, 5);
}

// Every line any category writes, at any level, while it lives: the console log at its highest
// level, and every Qt message, whatever its category.
class LogCapture
{
public:
    LogCapture()
    {
        QMSetLogLevel(5);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            std::lock_guard lock(s_mutex);
            s_lines.append(message);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        QMResetCachedLogLevel();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        std::lock_guard lock(s_mutex);
        return s_lines + m_console.lines();
    }

private:
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
    dw::ScopedConsoleCapture m_console;
};

TEST_F(PaySheet, APurchaseLogsNothingTheBuyerTyped)
{
    // A French company whose VAT-number service fails, quoting the ID; then purchases at the highest
    // log level: one paid, one whose creation the gateway refuses and one whose payment state it
    // refuses, both quoting the buyer as servers write names: in capitals, in plain Latin letters,
    // percent-encoded, JSON-escaped, as HTML entities, spaced out, in pinyin.
    m_vies.addRoute({.path = dw::test::kVatServicePath},
                    FakeHttpReply{.status = 500, .body = dw::test::soapFault("MS_UNAVAILABLE for FR40303265045")});
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    dw::UserDefaults::standard().setObject(QStringLiteral("FR"), QString::fromLatin1(dw::payment::DWPUserCountry));
    const QList<std::pair<int, QString>> typed{{DWPUDINameTag, QStringLiteral("Işık Yılmazoğlu")},
                                               {DWPUDIMailTag, QStringLiteral("jurgen.xiaoming@example.com")},
                                               {DWPUDIStreetTag, QStringLiteral("Wałęsa-Żółkiewski 17")},
                                               {DWPUDICityTag, QStringLiteral("Kırıkkale")},
                                               {DWPUDIZipCodeTag, QStringLiteral("F-05350")},
                                               {DWPUDIVatTag, QStringLiteral("fr 40 303 265 045")}};
    const QByteArray quoted = "IŞIK YILMAZOĞLU, KIRIKKALE, WALESA-ZOLKIEWSKI, DJURDJICA PAPADOPOULOS, "
                              "I%C5%9F%C4%B1k, J\\u00fcrgen, Brian&amp;ccedil;on, Y I L M A Z O G L U, "
                              "Zhang Xiaoming, JURGEN.XIAOMING@EXAMPLE.COM, FR40303265045, 4111 1111 1111 1111";
    // Every part of what was typed, and every spelling of it that the servers used.
    QStringList buyerData{QStringLiteral("Işık"),
                          QStringLiteral("Yılmazoğlu"),
                          QStringLiteral("Wałęsa"),
                          QStringLiteral("Żółkiewski"),
                          QStringLiteral("Kırıkkale"),
                          QStringLiteral("05350"),
                          QStringLiteral("jurgen.xiaoming"),
                          QStringLiteral("303 265"),
                          QStringLiteral("40303265045"),
                          QString::fromLatin1(kCardNumber),
                          QStringLiteral("4111111111111111")};
    for (const QString& spelling : QString::fromUtf8(quoted).split(QStringLiteral(", ")))
        buyerData.append(spelling);
    buyerData.append(QStringLiteral("ccedil"));
    const FakeHttpReply refusal{.body = "<?xml version=\"1.0\"?>\n<R><ack>failure</ack><Errors>Declined for " + quoted +
                                        "</Errors><Errors>" + quoted + "</Errors></R>"};
    const auto refused = [&](const char* root) {
        FakeHttpReply reply = refusal;
        const QByteArray name(root);
        reply.body.replace("<R>", QByteArray("<" + name + ">")).replace("</R>", QByteArray("</" + name + ">"));
        return reply;
    };
    const struct
    {
        const char* name;
        bool createRefused;
        bool stateRefused;
    } rows[] = {{"paid", false, false}, {"creation refused", true, false}, {"payment state refused", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scriptPaymentStates({row.stateRefused ? refused("TransactionPaymentStateResponse")
                                              : FakeHttpReply{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                                                    "<payState>paid</payState>")}});
        answerCreationWith(row.createRefused ? std::optional(refused("TransactionCreateResponse")) : std::nullopt);
        const LogCapture log;
        delete m_sheet;
        m_names.clear();
        DWPPaySheetController* sheet = openSheet();
        sheet->setPollIntervalMilliseconds(50);
        next();
        for (const auto& [tag, text] : typed) {
            auto* edit = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, tag));
            ASSERT_NE(edit, nullptr);
            if (tag == DWPUDIVatTag) {
                auto* usesVat = sheet->findChild<QCheckBox*>(QStringLiteral("usesVatId"));
                ASSERT_TRUE(waitUntil([&] { return usesVat->isVisible(); }));
                usesVat->setChecked(true);
            }
            edit->selectAll();
            // Key by key, each with the character it types (letters beyond Latin-1 have no key code).
            for (const QChar c : text) {
                QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            ASSERT_EQ(edit->text(), text);
        }
        qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag))->setChecked(true);
        settle();
        ASSERT_TRUE(sheet->transaction()->vatErrorOnServer());
        next(); // the VAT ID could not be checked: a warning stops once
        next();
        ASSERT_EQ(sheet->step(), 2);
        if (!row.createRefused) {
            ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
            payNow();
            if (row.stateRefused) {
                ASSERT_TRUE(
                    waitUntil([&] { return sheet->finalText()->text().contains(QStringLiteral("may well have")); }));
                sheet->quitAction();
            }
        }
        ASSERT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));
        EXPECT_EQ(m_names.contains(QStringLiteral("_DWPServerConfirmedTransaction")),
                  !row.createRefused && !row.stateRefused);
        EXPECT_TRUE(gatewayReceived("TransactionCreateRequest"));
        settle();

        // The log did speak of the ID, the page, the exchanges and the refusals, by size.
        QStringList lines = log.lines();
        EXPECT_FALSE(lines.filter(QStringLiteral("VAT: checking ID: >fr***")).isEmpty());
        EXPECT_FALSE(lines.filter(QStringLiteral("page console message")).isEmpty() && !row.createRefused);
        EXPECT_FALSE(lines.filter(QStringLiteral("gateway exchange: TransactionCreateRequest{")).isEmpty());
        EXPECT_EQ(lines.filter(QStringLiteral("    server says: [")).isEmpty(), !row.createRefused);
        // Every log file the program keeps, too.
        for (QDirIterator files(m_xdg.root(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            lines += QString::fromUtf8(file.readAll()).split(u'\n');
        }
        // The toolkit's own lines hold object addresses and numeric IDs, which may hold the same
        // digits as a number the buyer typed ("0x55880de05350", "id: 2147505350"): a number counts
        // where no other digit adjoins it, and addresses are left out.
        static const QRegularExpression address(QStringLiteral("0x[0-9a-fA-F]+"));
        static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
        for (const QString& line : lines) {
            const QString text = QString(line).remove(address);
            for (const QString& value : buyerData) {
                const bool leaked =
                    digitsOnly.match(value).hasMatch()
                        ? text.contains(QRegularExpression(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(value)))
                        : text.contains(value, Qt::CaseInsensitive);
                EXPECT_FALSE(leaked) << value.toStdString() << " in: " << line.toStdString();
            }
        }
    }
    answerCreationWith(std::nullopt);
}

// A gateway may put what the buyer typed into its page's address (here the name, in the path and
// in the query). At the highest log level the address is logged by its host alone, wherever the log
// speaks of the page: a message of the page's console, a load that failed.
TEST_F(PaySheet, ThePaymentPagesAddressIsLoggedByHostOnly)
{
    m_paymentPagePath = "/pay/isik-yilmazoglu?buyer=Isik%20Yilmazoglu&amp;t=7";
    const struct
    {
        const char* name;
        FakeHttpReply page;
        const char* line; // the line that speaks of the page
    } rows[] = {
        {"the page's console",
         {.headerFields = {{"Content-Type", "text/html"}},
          .body = "<html><body><script>console.log('hello')</script></body></html>"},
         "page console message"},
        {"a failed load",
         {.status = 500, .headerFields = {{"Content-Type", "text/html"}}, .body = "<html><body>no</body></html>"},
         "payment page ended: load of"},
    };
    std::atomic<const FakeHttpReply*> page = nullptr;
    m_gateway.addRoute({.method = "GET", .path = "/pay/", .pathIsPrefix = true},
                       [&page](const dw::test::FakeHttpRequest&) { return *page.load(); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        page = &row.page;
        const LogCapture log;
        delete m_sheet;
        m_names.clear();
        openSheet();
        next();
        fillForm();
        next(); // the mail address is only plausible: a warning stops once
        next();
        const auto spoken = [&] { return log.lines().filter(QString::fromLatin1(row.line)); };
        ASSERT_TRUE(waitUntil([&] { return !spoken().isEmpty(); })) << sheetState();
        EXPECT_TRUE(spoken()[0].contains(m_gateway.url())) << spoken()[0].toStdString();
        for (const QString& line : log.lines()) {
            for (const char* part : {"isik", "yilmazoglu", "buyer=", "/pay/"})
                EXPECT_FALSE(line.contains(QString::fromLatin1(part), Qt::CaseInsensitive)) << line.toStdString();
        }
    }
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
        sheet->setPollIntervalMilliseconds(50);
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
        EXPECT_TRUE(sheet->hasRunningTimer()) << "the sheet stopped asking";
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
        EXPECT_FALSE(sheet->hasRunningTimer());
    }
}

// Every way the gateway's payment page can end, at each moment, against a gateway whose "Pay now"
// takes the money and only then answers (or drops, fails, hangs or answers late): the gateway is
// asked first every time, so one purchase is never charged twice, a charged one is never aborted,
// going back is not offered once "Pay now" may be out, and every outcome is told, now or at the
// next start (a new controller on the same data folder stands for it; the sheet deleted without
// ending stands for a kill).
TEST_F(PaySheet, EveryWayThePaymentPageEndsLeavesTheOutcomeToTheGateway)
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
        SCOPED_TRACE(row.name);
        delete m_sheet;
        m_sheet = nullptr;
        m_names.clear();
        m_alerts.clear();
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const int createsBefore = requestsWith("<TransactionCreateRequest");
        (void)DWPUnsettledPurchases::forget(QStringLiteral("T-7"));
        {
            std::lock_guard lock(m_statesMutex);
            m_charges = 0;
            m_abortsOfCharged = 0;
        }
        scriptPaymentStates({});
        useChargingPage(row.payNowAnswer);
        DWPPaySheetController* sheet = openSheet();
        sheet->setPollIntervalMilliseconds(50);
        next();
        fillForm();
        next(); // the mail address is only plausible: a warning stops once
        next();
        ASSERT_TRUE(waitUntil([&] {
            return evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink') ? 1 : 0"))
                       .toInt() == 1;
        })) << sheetState();
        ASSERT_TRUE(waitUntil([&] { return sheet->previousButton()->isEnabled(); })) << sheetState();
        ASSERT_EQ(DWPUnsettledPurchases::records().size(), 1);

        if (row.payNow) {
            evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink').click(); 0"));
            ASSERT_TRUE(waitUntil([&] { return charges() == 1; }));
            EXPECT_FALSE(sheet->previousButton()->isEnabled()) << "going back offered while Pay now is out";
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
            ASSERT_TRUE(gone.wait(30000));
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
            // The next start.
            DWPaymentController restarted;
            restarted.settleUnfinishedPurchases();
            settle();
            reachKnownPoint();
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
            EXPECT_FALSE(sheet->hasRunningTimer()) << "still asking after the gateway's final word";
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
        EXPECT_LE(charges(), 1) << "charged twice";
        EXPECT_EQ(abortsOfCharged(), 0) << "a charged purchase was aborted";
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, row.aborts);
        EXPECT_EQ(requestsWith("<TransactionCreateRequest") - createsBefore, 1);
        EXPECT_EQ(DWPUnsettledPurchases::records().size(), row.keptAfter ? 1 : 0);
    }
}

// A purchase that cannot be kept on disk (a folder stands where the list of kept purchases goes)
// would be lost to a kill once paid: it gets no payment page when the gateway has created it, and
// its "Pay now" does not leave the page when the list became unwritable after the page opened.
// Nothing is charged, and the buyer reads why.
TEST_F(PaySheet, APurchaseThatCannotBeKeptIsNeverPaid)
{
    const struct
    {
        const char* name;
        bool atPayNow;          // the list becomes unwritable once the page is shown, not before
        const char* toldBefore; // what the buyer reads before the reason, and after it
        const char* toldAfter;
    } rows[] = {
        {"unwritable when the gateway created it", false, "could not keep a record of your purchase (",
         "), so the payment page was not opened. Nothing was charged."},
        {"unwritable at Pay now", true, "could not keep a record of transaction T-7 (",
         "), so the payment was not sent and nothing was charged."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        delete m_sheet;
        m_sheet = nullptr;
        m_alerts.clear();
        (void)DWPUnsettledPurchases::forget(QStringLiteral("T-7"));
        {
            std::lock_guard lock(m_statesMutex);
            m_charges = 0;
        }
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const auto pagesServed = [this] {
            int count = 0;
            for (const auto& request : m_gateway.requests())
                count += request.path == "/pay" ? 1 : 0;
            return count;
        };
        const int pagesBefore = pagesServed();
        const QString path = DWPUnsettledPurchases::filePath();
        const auto unwritable = [&] {
            QFile::remove(path);
            return QDir().mkpath(path);
        };
        useChargingPage();
        DWPPaySheetController* sheet = openSheet();
        next();
        fillForm();
        if (!row.atPayNow) {
            ASSERT_TRUE(unwritable());
        }
        next(); // the mail address is only plausible: a warning stops once
        next();
        if (row.atPayNow) {
            ASSERT_TRUE(waitUntil([&] {
                return evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink') ? 1 : 0"))
                           .toInt() == 1;
            })) << sheetState();
            ASSERT_TRUE(unwritable());
            evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink').click(); 0"));
        }
        ASSERT_TRUE(waitUntil([&] { return !m_alerts.alerts().isEmpty(); })) << sheetState();
        const QString text = m_alerts.alerts()[0].informativeText;
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.toldBefore))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.toldAfter))) << text.toStdString();
        if (row.atPayNow) {
            // The page stays; the buyer may leave it, and nothing was sent from it.
            EXPECT_FALSE(sheet->hasEnded());
            EXPECT_EQ(sheet->step(), 2);
        } else {
            // No page: the gateway takes its transaction back, and the sheet ends.
            ASSERT_TRUE(waitUntil([&] { return requestsWith("<TransactionAbortRequest") == abortsBefore + 1; }));
            EXPECT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));
            EXPECT_EQ(pagesServed(), pagesBefore);
        }
        reachKnownPoint();
        EXPECT_EQ(charges(), 0);
        EXPECT_TRUE(QFileInfo(path).isDir()) << "the folder in its place was written over";
        ASSERT_TRUE(QDir(path).removeRecursively());
    }
}

// What the next start tells of a purchase the program left, killed or quit, before the gateway
// told its outcome (a new controller on the same data folder stands for the next start).
TEST_F(PaySheet, TheNextStartTellsTheOutcomeOfAPurchaseLeftUnsettled)
{
    const dw::ScopedHttpTimeScale fast(250); // the killed sheet's unanswered poll ends within seconds
    struct Delegate : DWPaymentDelegate
    {
        void paymentControllerServerConfirmedTransaction(DWPaymentController*, DWPTransaction*,
                                                         const QVariant& payload) override
        {
            payloads.append(payload.toByteArray());
        }
        QList<QByteArray> payloads;
    };
    const FakeHttpReply paid{.body = gatewayAnswer("TransactionPaymentStateResponse",
                                                   "<payState>paid</payState><responsePayload>bGljZW5jZSBrZXk="
                                                   "</responsePayload>")};
    const FakeHttpReply pending{.body =
                                    gatewayAnswer("TransactionPaymentStateResponse", "<payState>pending</payState>")};
    const struct
    {
        const char* name;
        bool paidOnThePage; // "Pay now" was pressed before the program went
        FakeHttpReply state;
        const char* told; // in the alert, or nothing
        bool kept;        // asked again at the start after
        bool aborted;
    } rows[] = {
        {"paid, confirmed now", true, paid, "has gone through", false, false},
        {"paid, still pending", true, pending, "do not pay again", true, false},
        {"left at the payment page unpaid", false, pending, nullptr, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        delete m_sheet;
        m_names.clear();
        m_alerts.clear();
        const int abortsBefore = requestsWith("<TransactionAbortRequest");
        const int pollsBefore = requestsWith("<TransactionPaymentStateRequest");
        stallGatewayOn("TransactionPaymentStateRequest");
        DWPPaySheetController* sheet = openSheet();
        sheet->setPollIntervalMilliseconds(50);
        goToThePaymentPage();
        if (row.paidOnThePage) {
            payNow();
            ASSERT_TRUE(waitUntil([&] { return requestsWith("<TransactionPaymentStateRequest") > pollsBefore; }));
        }
        // The program is killed: the sheet goes without ending.
        delete m_sheet;
        m_sheet = nullptr;
        stallGatewayOn({});
        scriptPaymentStates({row.state});

        Delegate delegate;
        DWPaymentController restarted(nullptr, &delegate);
        restarted.settleUnfinishedPurchases();
        settle();
        reachKnownPoint();
        if (row.told) {
            ASSERT_EQ(m_alerts.alerts().size(), 1);
            const QString text = m_alerts.alerts()[0].informativeText;
            EXPECT_TRUE(text.contains(QString::fromLatin1(row.told))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("T-7"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("try again"), Qt::CaseInsensitive)) << text.toStdString();
        } else {
            EXPECT_TRUE(m_alerts.alerts().isEmpty());
        }
        EXPECT_EQ(delegate.payloads,
                  row.paidOnThePage && !row.kept ? QList<QByteArray>{"licence key"} : QList<QByteArray>());
        EXPECT_EQ(DWPUnsettledPurchases::records().size(), row.kept ? 1 : 0);
        EXPECT_EQ(requestsWith("<TransactionAbortRequest") - abortsBefore, row.aborted ? 1 : 0);
        DWPUnsettledPurchases::forget(QStringLiteral("T-7"));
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

TEST_F(PaySheet, AnUnreachableCatalogueEndsTheSheetWithoutATimer)
{
    struct Recorder : DWPaymentDelegate
    {
        bool paymentControllerErrorOccurredGettingPlist(DWPaymentController* controller, const QString&,
                                                        const QUrl& url) override
        {
            reported = url;
            EXPECT_EQ(controller, nullptr);
            return false; // the sheet's alert tells the buyer
        }
        QUrl reported;
    } delegate;
    const QUrl missing(m_gateway.url(QStringLiteral("/nothing.plist")));
    m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(nullptr, missing, QUrl(), {}, &delegate);
    ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded(); }));
    EXPECT_EQ(delegate.reported, missing);
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts()[0].informativeText,
              QStringLiteral("Could not process your shopping cart. Please try again later."));
    EXPECT_FALSE(m_sheet->hasRunningTimer());
}

// The store's server is bounded like every remote: a catalogue too large, one that trickles and
// one that never comes end the sheet within the bounds (not "Preparing your shopping cart…" for
// good), and the buyer reads what happened and where.
TEST_F(PaySheet, AHostileCatalogueEndsTheSheetWithinItsBounds)
{
    for (const auto& row : dw::test::hostileReplies(qint64(2) << 20)) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        FakeHttpServer store;
        store.addRoute({}, row.reply);
        m_alerts.clear();
        delete m_sheet;
        m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(
            nullptr, QUrl(store.url(QStringLiteral("/mini_store.plist"))), QUrl(), {}, nullptr);
        ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded(); }));
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        const QString text = m_alerts.alerts()[0].informativeText;
        EXPECT_TRUE(text.contains(row.words)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("the store’s server"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Please try again later."))) << text.toStdString();
        EXPECT_FALSE(m_sheet->hasRunningTimer());
        store.stop();
    }
}

TEST_F(PaySheet, ClosingWhileAPollIsOutIsSafe)
{
    scriptPaymentStates({{.body = gatewayAnswer("TransactionPaymentStateResponse", "<payState>paid</payState>"),
                          .delay = std::chrono::milliseconds(800)}});
    DWPPaySheetController* sheet = openSheet();
    sheet->setPollIntervalMilliseconds(50);
    next();
    fillForm();
    next();
    next();
    ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
    evaluate(sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink').click(); 0"));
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
    EXPECT_FALSE(sheet->hasRunningTimer());
    delete m_sheet; // the answer still on its way finds no sheet
    m_sheet = nullptr;
    reachKnownPoint(); // the poll has had its answer by then
    EXPECT_FALSE(m_names.contains(QStringLiteral("_DWPServerConfirmedTransaction")));
}

// The payment view shows a blank page of its own while the gateway's page is fetched. When the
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

// The quit cuts every gateway call short, also against a gateway that takes the document and never
// answers (its time-outs are 17 s), and the sheet hears nothing of the call it cut.
TEST_F(PaySheet, QuittingCutsAGatewayCallThatNeverAnswersShortAndDropsItsAnswer)
{
    const auto toThePaymentPage = [this] {
        openSheet();
        next();
        fillForm();
        next(); // the mail address is only plausible: a warning stops once
        next();
    };
    const struct
    {
        const char* what;
        QByteArray root;
        std::function<void()> drive;
    } rows[] = {
        {"the store's product details", "TransactionProductInfoRequest",
         [this] {
             m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(
                 nullptr, QUrl(m_gateway.url(QStringLiteral("/QuillmartVodar/DWPayment/mini_store.plist"))), QUrl(), {},
                 nullptr);
         }},
        {"the transaction's creation", "TransactionCreateRequest", toThePaymentPage},
        {"the payment state", "TransactionPaymentStateRequest",
         [&] {
             toThePaymentPage();
             ASSERT_TRUE(waitUntil([&] { return m_names.contains(QStringLiteral("_DWPUserDidCompleteTransaction")); }));
             evaluate(m_sheet->paymentWebView(), QStringLiteral("document.getElementById('payLink').click(); 0"));
         }},
        {"the transaction's abort", "TransactionAbortRequest",
         [&] {
             toThePaymentPage();
             ASSERT_TRUE(waitUntil([&] { return m_sheet->transaction()->transactionID() == u"T-7"; }));
             previous();
         }},
    };
    // The store's transaction comes with its product details, so the first row has none yet.
    const auto transactionID = [this] {
        return m_sheet->transaction() ? m_sheet->transaction()->transactionID() : QStringLiteral("(none)");
    };
    // The gateway's time-outs do not end within the test: only the quit can end a stalled call.
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard);
    std::size_t givenUp = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        stallGatewayOn(row.root);
        row.drive();
        ASSERT_NE(m_sheet, nullptr);
        const QString idBefore = transactionID();
        ASSERT_TRUE(waitUntil([&] { return gatewayReceived(row.root); }));

        EXPECT_TRUE(dw::test::returnsByItself([] { dw::stopBackgroundWork(); }, [this] { m_gateway.stop(); }))
            << "the quit waited for the gateway";
        EXPECT_TRUE(m_gateway.waitForHeldRequestsGivenUp(++givenUp)) << "the gateway call was left running";
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_alerts.alerts().isEmpty()) << m_alerts.alerts()[0].informativeText.toStdString();
        EXPECT_FALSE(m_names.contains(QStringLiteral("_DWPErrorOccurredOnServer")));
        EXPECT_EQ(transactionID(), idBefore);
        EXPECT_FALSE(m_sheet->hasEnded());

        dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
        delete m_sheet;
        m_sheet = nullptr;
        m_names.clear();
        m_userInfos.clear();
        m_alerts.clear();
        stallGatewayOn({});
    }
}

TEST_F(PaySheet, FormValidation)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    ASSERT_EQ(sheet->step(), 1);

    // An empty form: every empty field and the terms are errors.
    for (int tag : {DWPUDINameTag, DWPUDIStreetTag, DWPUDICityTag, DWPUDIZipCodeTag})
        qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, tag))->clear();
    EXPECT_EQ(sheet->showUDIStatusIndicators(true), DWPUDIError);
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please fill out all of the fields with valid inputs."));
    for (int tag : {DWPUDINameTag, DWPUDIStreetTag, DWPUDICityTag, DWPUDIZipCodeTag, DWPUDITacTag})
        EXPECT_EQ(indicatorOf(sheet, tag), QStringLiteral("error")) << tag;

    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    fillForm();
    auto* name = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDINameTag));
    sheet->setNameBlacklist({QStringLiteral("test")});
    const struct
    {
        const char* name;
        int state;
    } names[] = {{"12345", DWPUDIError},
                 {"A1", DWPUDIValid},
                 {"", DWPUDIError},
                 {"Test", DWPUDIError},
                 {"Γιώργος Παπαδόπουλος", DWPUDIValid},
                 {"Иван Петров", DWPUDIValid},
                 {"王小明", DWPUDIValid},
                 {"٣٤٥ ١٢", DWPUDIError}, // digits of another script are no name either
                 {"Dunmerrow's <b>", DWPUDIValid}};
    for (const auto& row : names) {
        name->setText(QString::fromUtf8(row.name));
        EXPECT_EQ(sheet->validateUDIForTag(DWPUDINameTag), row.state) << row.name;
    }
    EXPECT_EQ(name->text(), QStringLiteral("Dunmerrow's <b>")); // shown as typed

    // A pasted control character never reaches the order: the field and the transaction drop it.
    const QString pasted = QStringLiteral("Ada\u0001 Buyer\u001B");
    name->setText(pasted);
    Q_EMIT name->textEdited(pasted);
    EXPECT_EQ(name->text(), QStringLiteral("Ada Buyer"));
    EXPECT_EQ(sheet->transaction()->userName(), QStringLiteral("Ada Buyer"));

    qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag))->setChecked(false);
    next();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("You have to accept the Terms & Conditions to continue."));

    // A German buyer has no VAT fields and the VAT field is always valid; a French one has them.
    sheet->transaction()->setUserCountry(QStringLiteral("DE"));
    settle();
    EXPECT_TRUE(waitUntil([&] { return !sheet->areVATFieldsShown(); }));
    EXPECT_EQ(sheet->validateUDIForTag(DWPUDIVatTag), DWPUDIValid);
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    EXPECT_TRUE(waitUntil([&] { return sheet->areVATFieldsShown(); }));
    EXPECT_EQ(qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag))->currentData(),
              QStringLiteral("FR"));
}

TEST_F(PaySheet, WarningsOnlyNeedASecondNext)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm(); // the fake DNS knows no mail server: a plausible address is only a warning
    EXPECT_EQ(sheet->validateUDI(), DWPUDIWarning);
    next();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->udiStatusText(),
              QStringLiteral("We could not verify the mail address. If you are sure that your input is correct, click "
                             "on the “Next Step” button again."));
    EXPECT_EQ(indicatorOf(sheet, DWPUDIMailTag), QStringLiteral("warning"));
    next();
    EXPECT_EQ(sheet->step(), 2);
}

// The buyer types a real address of today's internet: a long top-level name, an internationalised
// domain as typed and in its punycode form. Each has a mail server, so Next goes on at once; an
// address that is no address still stops the buyer.
TEST_F(PaySheet, AnyRealMailAddressTakesTheBuyerOn)
{
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.net"}}); };
    const struct
    {
        const char* address;
        bool goesOn;
    } rows[] = {
        {"anna@studio.photography", true},
        {"ivan@пример.рф", true},
        {"anna@xn--e1afmkfd.xn--p1ai", true},
        {"anna@studio.p", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        delete m_sheet;
        DWPPaySheetController* sheet = openSheet();
        next();
        fillForm();
        auto* mail = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIMailTag));
        ASSERT_NE(mail, nullptr);
        mail->clear();
        // Key by key, as a keyboard of the domain's script types them.
        for (const QChar c : QString::fromUtf8(row.address)) {
            if (c.unicode() < 0x80)
                QTest::keyClick(mail, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, mail, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        ASSERT_EQ(sheet->transaction()->userMail(), QString::fromUtf8(row.address));
        settle();
        next();
        EXPECT_EQ(sheet->step(), row.goesOn ? 2 : 1);
        EXPECT_EQ(indicatorOf(sheet, DWPUDIMailTag), row.goesOn ? QString() : QStringLiteral("error"));
        if (!row.goesOn) {
            EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please fill out all of the fields with valid inputs."));
        }
    }
}

TEST_F(PaySheet, TermsLine)
{
    DWPPaySheetController* sheet = openSheet();
    DWPLinkTextField* terms = sheet->tacTextField();
    EXPECT_EQ(terms->plainText(), QStringLiteral("I accept the Terms & Conditions."));
    EXPECT_EQ(terms->url().path(), QStringLiteral("/About/AGB.html"));
    EXPECT_EQ(terms->url().fragment(), QStringLiteral("Terms"));
    EXPECT_EQ(terms->urlToolTip(), QStringLiteral("Click to see."));

    QList<QUrl> opened;
    const auto previous = dw::setDesktopURLOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    auto* box = qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag));
    const bool before = box->isChecked();
    terms->mouseDownOnLink(false); // beside the link: the box toggles
    EXPECT_NE(box->isChecked(), before);
    terms->mouseDownOnLink(true); // on the link: the page opens, the box stays
    EXPECT_NE(box->isChecked(), before);
    EXPECT_EQ(opened, QList<QUrl>{terms->url()});
    dw::setDesktopURLOpener(previous);
}

TEST(StoreWidgets, SmallFunctions)
{
    const struct
    {
        const char* selector;
        const char* handler;
    } selectors[] = {{"controlTextDidChange:", "DidChange"},
                     {"controlTextDidEndEditing:", "DidEndEditing"},
                     {"windowWillClose:", "WillClose"},
                     {"linkTextField:didGetMouseDownOnLink:", "didGetMouseDownOnLink"},
                     {"a:notShouldBe:", nullptr},
                     {"reload", nullptr}};
    for (const auto& row : selectors)
        EXPECT_EQ(dw::handlerMethodNameFromDelegateSelector(QString::fromLatin1(row.selector)),
                  row.handler ? QString::fromLatin1(row.handler) : QString())
            << row.selector;

    EXPECT_TRUE(dw::isNotEmptyValue(3));
    EXPECT_TRUE(dw::isNotEmptyValue(QStringLiteral("x")));
    EXPECT_FALSE(dw::isNotEmptyValue(QVariantList()));
    EXPECT_FALSE(dw::isNotEmptyValue(QString()));
    EXPECT_TRUE(dw::isEmptyValue(QVariant()));

    QWidget root;
    auto* child = new QWidget(&root);
    auto* grandchild = new QWidget(child);
    EXPECT_EQ(dw::deepSubviews(&root), (QList<QWidget*>{grandchild, child}));

    DWPLinkTextField field;
    EXPECT_FALSE(field.setStringValue(QStringLiteral("no link"), QStringLiteral("x"), QStringLiteral("https://a")));
    EXPECT_FALSE(field.setStringValue(QStringLiteral("%@ and %@"), QStringLiteral("x"), QStringLiteral("https://a")));
    EXPECT_TRUE(field.plainText().isEmpty());
}

TEST_F(PaySheet, CountryMenuNamesCountriesInTheBuyersLanguage)
{
    dw::UserDefaults::standard().setObject(QStringLiteral("fr"), QString::fromLatin1(dw::payment::DWPUserLanguage));
    DWPPaySheetController* sheet = openSheet();
    auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
    ASSERT_NE(menu, nullptr);
    // The configured countries first, in their order, then a separator and the rest by name.
    const QStringList top{QStringLiteral("Allemagne"), QStringLiteral("États-Unis"), QStringLiteral("Royaume-Uni"),
                          QStringLiteral("Canada"), QStringLiteral("France")};
    for (int i = 0; i < top.size(); ++i)
        EXPECT_EQ(menu->itemText(i), top.at(i));
    EXPECT_EQ(menu->itemData(1), QStringLiteral("US"));
    EXPECT_TRUE(menu->itemText(top.size()).isEmpty()); // the separator
    const int austria = menu->findData(QStringLiteral("AT"));
    EXPECT_EQ(menu->itemText(austria), QStringLiteral("Autriche"));
    int germanies = 0;
    for (int i = 0; i < menu->count(); ++i)
        germanies += menu->itemData(i) == QStringLiteral("DE") ? 1 : 0;
    EXPECT_EQ(germanies, 1); // listed once, at the top
    // Parts of other countries are no choice of their own, except those outside the EU's VAT area.
    EXPECT_EQ(menu->findData(QStringLiteral("DG")), -1);
    EXPECT_EQ(menu->findData(QStringLiteral("TA")), -1);
    for (const char* territory : {"IC", "EA", "AX", "GF", "GP", "MQ", "RE", "YT"})
        EXPECT_NE(menu->findData(QString::fromLatin1(territory)), -1) << territory;
    EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("IC"))), QStringLiteral("Îles Canaries"));
    EXPECT_NE(menu->findData(QStringLiteral("ES")), -1);
}

TEST_F(PaySheet, CountryMenuNamesTheCountriesNotTheLanguage)
{
    // Germany's name in each language; the language's own name, which no entry may begin with as a
    // word of its own (a name cut out of a locale's name would: "中文（德国）"); two countries the
    // language's collation orders otherwise than their code points; and the two Spanish
    // territories outside the EU's VAT area, whose buyers must find them by their own names.
    const struct
    {
        const char* language;
        const char* germany;
        const char* languageName;
        const char* earlier;
        const char* later;
        const char* canaryIslands;
        const char* ceutaAndMelilla;
    } rows[] = {
        {"zh", "德国", "中文", "阿根廷", "巴西", "加纳利群岛", "休达及梅利利亚"},
        {"ko", "독일", "한국어", nullptr, nullptr, "카나리아 제도", "세우타 및 멜리야"},
        {"ja", "ドイツ", "日本語", nullptr, nullptr, "カナリア諸島", "セウタ・メリリャ"},
        {"el", "Γερμανία", "Ελληνικά", "Αγκόλα", "Αίγυπτος", "Κανάριοι Νήσοι", "Θέουτα και Μελίγια"},
        {"ar", "ألمانيا", "العربية", "إثيوبيا", "أذربيجان", "جزر الكناري", "سيوتا وميليلا"},
        {"de", "Deutschland", "Deutsch", "Österreich", "Pakistan", "Kanarische Inseln", "Ceuta und Melilla"},
        {"fr", "Allemagne", "français", "Égypte", "Espagne", "Îles Canaries", "Ceuta et Melilla"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        dw::UserDefaults::standard().setObject(QString::fromLatin1(row.language),
                                               QString::fromLatin1(dw::payment::DWPUserLanguage));
        delete m_sheet;
        DWPPaySheetController* sheet = openSheet();
        auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("DE"))), QString::fromUtf8(row.germany));
        EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("IC"))), QString::fromUtf8(row.canaryIslands));
        EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("EA"))), QString::fromUtf8(row.ceutaAndMelilla));
        EXPECT_GT(menu->count(), 200);
        const QString language = QString::fromUtf8(row.languageName);
        for (int i = 0; i < menu->count(); ++i) {
            const QString name = menu->itemText(i);
            EXPECT_FALSE(name.startsWith(language, Qt::CaseInsensitive) &&
                         (name.size() == language.size() || !name.at(language.size()).isLetter()))
                << name.toStdString();
        }
        if (row.earlier) {
            const int earlier = menu->findText(QString::fromUtf8(row.earlier));
            const int later = menu->findText(QString::fromUtf8(row.later));
            EXPECT_NE(earlier, -1);
            EXPECT_LT(earlier, later);
        }
    }
}

TEST(StoreWidgets, FormNames)
{
    EXPECT_TRUE(DWPPaySheetController::isValidUDITag(DWPUDINameTag));
    EXPECT_TRUE(DWPPaySheetController::isValidUDITag(DWPUDINewsletterTag));
    EXPECT_FALSE(DWPPaySheetController::isValidUDITag(DWPUDIEndTag));
    EXPECT_FALSE(DWPPaySheetController::isValidUDITag(1000));
    EXPECT_EQ(DWPPaySheetController::tagToName(DWPUDIMailTag), QStringLiteral("e-mail"));
    EXPECT_EQ(DWPPaySheetController::tagToName(DWPUDITacTag), QStringLiteral("Terms & Conditions"));
    EXPECT_TRUE(DWPPaySheetController::tagToName(DWPUDIEndTag).isNull());
    EXPECT_EQ(DWPPaySheetController::stateToName(DWPUDIWarning), QStringLiteral("warning"));
    EXPECT_EQ(DWPPaySheetController::stateToName(7), QStringLiteral("__error: undefined state__"));
}

TEST(StoreWidgets, LinkFieldToolTipsAndPressesByRegion)
{
    DWPLinkTextField field;
    field.resize(420, 30);
    ASSERT_TRUE(field.setStringValue(QStringLiteral("I accept the %@."), QStringLiteral("Terms & Conditions"),
                                     QStringLiteral("https://example.com/terms")));
    field.setURLToolTip(QStringLiteral("Click to see."));
    field.setTextToolTip(QStringLiteral("The terms of sale."));
    const QRect text = field.textRect();
    const QRect link = field.trackingRect();
    ASSERT_FALSE(link.isEmpty());
    EXPECT_TRUE(text.contains(link));
    const int y = link.center().y();
    EXPECT_EQ(field.toolTipAt(link.center()), QStringLiteral("Click to see."));
    EXPECT_EQ(field.toolTipAt(QPoint(text.left() + 2, y)), QStringLiteral("The terms of sale."));
    EXPECT_EQ(field.toolTipAt(QPoint(link.right() + 3, y)), QStringLiteral("The terms of sale.")); // the "."
    EXPECT_TRUE(field.toolTipAt(QPoint(text.right() + 20, y)).isNull());

    // A right-aligned field keeps its text, link included, at its right end.
    field.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(field.textRect().right(), field.contentsRect().right());
    EXPECT_EQ(field.trackingRect().width(), link.width());
    EXPECT_EQ(field.trackingRect().left() - link.left(), field.textRect().left() - text.left());

    // A press on the link opens it; one beside it only tells the delegate.
    QList<QUrl> opened;
    QList<bool> presses;
    const auto previous = dw::setDesktopURLOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    field.setClickDelegate([&presses](DWPLinkTextField*, bool onLink) { presses.append(onLink); });
    QTest::mouseClick(&field, Qt::LeftButton, {}, field.trackingRect().center());
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(field.textRect().left() + 2, y));
    dw::setDesktopURLOpener(previous);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/terms"))});
    EXPECT_EQ(presses, (QList<bool>{true, false}));
}

TEST(StoreWidgets, ShadowCellDrawsAShadowOnePointBelowItsText)
{
    auto render = [](QLabel& label) {
        label.resize(80, 30);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label.setPalette(palette);
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // The lowest row holding white and the lowest holding black (-1: none).
    auto lowestRows = [](const QImage& image) {
        int white = -1;
        int black = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && c.lightness() > 230)
                    white = y;
                else if (c.alpha() > 200 && c.lightness() < 25)
                    black = y;
            }
        return std::pair{white, black};
    };
    DWPShadowTextCell cell(QStringLiteral("Total"));
    const auto [white, black] = lowestRows(render(cell));
    ASSERT_GE(white, 0);
    EXPECT_EQ(black, white + 1);
    QLabel plain(QStringLiteral("Total"));
    EXPECT_EQ(lowestRows(render(plain)).second, -1);
    DWPShadowTextCell empty;
    EXPECT_EQ(lowestRows(render(empty)), (std::pair{-1, -1}));
}

TEST(StoreWidgets, WebViewFitting)
{
    EXPECT_EQ(recalculateRectToFitSizeFromOriginSize(QRectF(100, 50, 400, 300), QSizeF(500, 250), QSizeF(400, 300)),
              QRectF(50, 50, 500, 250));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView;
    layout->addWidget(view);
    window.resize(400, 200);
    window.show();
    auto load = [view](const QString& body) {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->setHtml(QStringLiteral("<html><body style=\"margin:0\">") + body + QStringLiteral("</body></html>"));
        EXPECT_TRUE(loaded.wait(dw::test::kEventGuardMilliseconds));
    };
    auto fit = [&](int mode, const QVariantMap& options) {
        QRectF frame;
        bool answered = false;
        DWWebViewResizing::findFrameToFitDocumentForView(view, &window, mode, options, [&](const QRectF& found) {
            frame = found;
            answered = true;
        });
        EXPECT_TRUE(dw::test::waitUntil([&] { return answered; }));
        return frame;
    };

    // A page taller than the view: the width stays, the window grows by the difference.
    load(QStringLiteral("<div style=\"height:500px\"></div>"));
    const QRectF before(window.geometry());
    QRectF frame = fit(DWWebViewKeepWidth, {});
    EXPECT_EQ(frame.width(), before.width());
    EXPECT_EQ(frame.top(), before.top());
    EXPECT_NEAR(frame.height(), before.height() + 300, 1);
    EXPECT_EQ(view->size(), QSize(400, 200)); // measured, then put back

    // A maximum caps the height; the page then scrolls in the width it keeps.
    frame = fit(DWWebViewKeepWidth, {{QString::fromLatin1(DWWebViewResizingMaxSizeKey), QSizeF(0, 260)}});
    EXPECT_NEAR(frame.height(), before.height() + 60, 1);
    EXPECT_EQ(frame.width(), before.width());

    // A tiny page is still measured at 23 by 23 points.
    load(QStringLiteral("<div style=\"width:5px;height:5px\"></div>"));
    QSizeF smallest;
    bool answered = false;
    DWWebViewResizing::findSmallestDocumentSizeWithoutScrollbars(view, [&](const QSizeF& size) {
        smallest = size;
        answered = true;
    });
    ASSERT_TRUE(dw::test::waitUntil([&] { return answered; }));
    EXPECT_EQ(smallest, QSizeF(23, 23));
    EXPECT_THROW(fit(DWWebViewKeepWidth | DWWebViewKeepHeight, {}), dw::InternalInconsistency);
}

} // namespace

namespace {

using dw::test::Gate;

QString itemPrices(DWPPaySheetController* sheet)
{
    return evaluate(sheet->bomWebView(),
                    QStringLiteral("Array.from(document.querySelectorAll('.price')).map(e => e.textContent).join('|')"))
        .toString();
}

TEST_F(PaySheet, EveryItemPriceFollowsTheVatCheckAndTheCountry)
{
    // A returning French company whose stored VAT ID the service confirms only after the store
    // page is up.
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR"), QString::fromLatin1(dw::payment::DWPUserCountry));
    defaults.setObject(true, QString::fromLatin1(dw::payment::DWPUserUsesVat));
    defaults.setObject(QStringLiteral("FR12345678901"), QString::fromLatin1(dw::payment::DWPUserVatId));
    Gate vies;
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [&vies](const dw::test::FakeHttpRequest&) {
        vies.wait();
        return FakeHttpReply{.body = dw::test::checkVatReply("true")};
    });
    DWPPaySheetController* sheet = openSheet();
    qsizetype items = 0;
    for (const auto& group : sheet->transaction()->shoppingCart()->saleItemGroups())
        items += group->fullItems().size();
    auto every = [items](const QString& price) { return QStringList(items, price).join(QLatin1Char('|')); };
    ASSERT_TRUE(sheet->transaction()->isCheckingVat());
    EXPECT_EQ(itemPrices(sheet), every(QStringLiteral("€\u00a011.90")));

    vies.open();
    ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
    EXPECT_FALSE(sheet->transaction()->userHasToPayVAT());
    ASSERT_TRUE(waitUntil([&] { return itemPrices(sheet) == every(QStringLiteral("€\u00a010.00")); }))
        << itemPrices(sheet).toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(sheet->bomWebView(), QStringLiteral("document.getElementById('totalPrice').textContent")) ==
               sheet->transaction()->finalPriceStringValue();
    }));

    // Same amounts, no VAT either way, another currency: the items follow all the same.
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    ASSERT_TRUE(waitUntil([&] { return itemPrices(sheet) == every(QStringLiteral("$\u00a010.00")); }))
        << itemPrices(sheet).toStdString();
}

TEST_F(PaySheet, ATypedAddressGoesOnWithoutWaitingForItsCheck)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm(); // the fake DNS knows no mail server: the address is only plausible
    auto* mail = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIMailTag));
    auto* mailStatus = qobject_cast<QLabel*>(sheet->udiElement(DWPUDIStatusText, DWPUDIMailTag));
    EXPECT_EQ(mailStatus->text(), QStringLiteral("We could not verify this address."));

    // The buyer types another address; the mail server's answer comes only after Next.
    Gate dns;
    m_dnsResponder = [&dns](const QByteArray& query) {
        dns.wait();
        return dw::test::mxReply(query, {{10, "mx.example.org"}});
    };
    mail->clear();
    QTest::keyClicks(mail, QStringLiteral("buyer@example.org"));
    EXPECT_TRUE(mailStatus->text().isEmpty()); // editing clears what the last check said
    EXPECT_EQ(sheet->transaction()->userMail(), QStringLiteral("buyer@example.org"));
    ASSERT_TRUE(sheet->transaction()->isCheckingMail());
    sheet->nextButton()->click();
    EXPECT_EQ(sheet->step(), 1);
    // The buyer sees what Next waits for, and cannot ask twice.
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please wait while we check your entries…"));
    EXPECT_FALSE(sheet->nextButton()->isEnabled());

    dns.open();
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 2; }));
    EXPECT_TRUE(sheet->transaction()->isMailValid());
}

TEST_F(PaySheet, ASilentVatServiceHoldsOnlyACompanyAndOnlyForItsTimeLimit)
{
    // The service takes every call and never answers; its limit here is four seconds, room enough
    // for a click while a check runs.
    m_vies.addRoute({.path = dw::test::kVatServicePath}, FakeHttpReply{.stall = true});
    DWPVatIdTester::setServiceConfiguration(
        {m_vies.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace), 4});
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR12345678901"), QString::fromLatin1(dw::payment::DWPUserVatId));
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    auto* usesVat = sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"));
    ASSERT_NE(usesVat, nullptr);

    // A consumer in France: a check for the country's stored ID runs, and concerns nobody.
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil([&] { return sheet->areVATFieldsShown() && !sheet->isWindowResizing(); }));
    ASSERT_FALSE(usesVat->isChecked());
    ASSERT_TRUE(sheet->transaction()->isCheckingVat());
    sheet->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 2; }));
    previous();
    ASSERT_EQ(sheet->step(), 1);

    // A company waits, is told so, and gets the warning once the limit is up.
    waitForStep();
    usesVat->setChecked(true);
    sheet->transaction()->setUserVatId(QStringLiteral("FR 12 345 678 902"));
    ASSERT_TRUE(sheet->transaction()->isCheckingVat());
    sheet->nextButton()->click();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please wait while we check your entries…"));
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
    EXPECT_TRUE(sheet->transaction()->vatErrorOnServer());
    ASSERT_TRUE(waitUntil([&] { return sheet->nextButton()->isEnabled() && !sheet->isWindowResizing(); }));
    EXPECT_TRUE(sheet->udiStatusText().startsWith(QStringLiteral("We could not check your VAT ID")))
        << sheet->udiStatusText().toStdString();
    EXPECT_EQ(sheet->step(), 1);
    next();
    EXPECT_EQ(sheet->step(), 2);
}

// A company whose ID the service could not check pays VAT: it learns so, with the amount, before it
// goes on, and may have the ID checked once more.
TEST_F(PaySheet, ACompanyWhoseIdCannotBeCheckedIsToldItPaysVatAndMayCheckAgain)
{
    // The service fails until it is back.
    auto down = std::make_shared<std::atomic<bool>>(true);
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [down](const dw::test::FakeHttpRequest&) {
        return *down ? FakeHttpReply{.status = 500, .body = dw::test::soapFault("MS_UNAVAILABLE")}
                     : FakeHttpReply{.body = dw::test::checkVatReply("true")};
    });
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil([&] { return sheet->areVATFieldsShown() && !sheet->isWindowResizing(); }));
    settle();
    sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"))->setChecked(true);
    auto* vatEdit = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIVatTag));
    vatEdit->selectAll();
    QTest::keyClicks(vatEdit, QStringLiteral("FR 40 303 265 045"));
    settle();
    ASSERT_TRUE(sheet->transaction()->vatErrorOnServer());
    const QString withVat = sheet->transaction()->finalPriceStringValue();
    const QString net =
        u"€ " +
        dw::currencyValue(QString::number(
            sheet->transaction()->shoppingCart()->totalForCurrency(QStringLiteral("EUR"), std::nullopt).value_or(0)));
    ASSERT_NE(withVat, net);

    next();
    EXPECT_EQ(sheet->step(), 1);
    const QString told = sheet->udiStatusText();
    EXPECT_TRUE(told.contains(QStringLiteral("you pay VAT: %1 in all instead of %2").arg(withVat, net)))
        << told.toStdString();
    auto* checkAgain = sheet->findChild<QPushButton*>(QStringLiteral("checkVatAgainButton"));
    ASSERT_NE(checkAgain, nullptr);
    ASSERT_TRUE(checkAgain->isVisible());

    // Checked once more, the ID is confirmed: no VAT, and Next goes on at once.
    *down = false;
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
    EXPECT_TRUE(sheet->transaction()->isVatValid());
    EXPECT_FALSE(checkAgain->isVisible());
    EXPECT_EQ(sheet->transaction()->finalPriceStringValue(), net);
    EXPECT_FALSE(sheet->udiStatusText().contains(QStringLiteral("you pay VAT")))
        << "the text of the failed check stands beside the corrected total";
    next();
    EXPECT_EQ(sheet->step(), 2);
}

TEST_F(PaySheet, TheStatusLineGrowsWithItsText)
{
    // Both checks fail on the other side, so the longest status text names "some of the fields".
    m_vies.addRoute({.path = dw::test::kVatServicePath},
                    FakeHttpReply{.status = 500, .body = dw::test::soapFault("MS_UNAVAILABLE")});
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR12345678901"), QString::fromLatin1(dw::payment::DWPUserVatId));
    defaults.setObject(true, QString::fromLatin1(dw::payment::DWPUserUsesVat));
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm(); // the fake DNS knows no mail server
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    settle();
    ASSERT_TRUE(waitUntil([&] { return sheet->areVATFieldsShown() && !sheet->isWindowResizing(); }));
    const auto* line = sheet->findChild<QLabel*>(QStringLiteral("udiStatusLine"));
    ASSERT_NE(line, nullptr);
    const int before = sheet->placeholderView()->height();

    next();
    ASSERT_TRUE(waitUntil([&] { return sheet->isUDIStatusLineShown() && !sheet->isWindowResizing(); }));
    ASSERT_TRUE(sheet->udiStatusText().startsWith(
        QStringLiteral("We could not verify the mail address. We could not check your VAT ID")))
        << sheet->udiStatusText().toStdString();
    // The text runs to more than one line's room, and all of it shows.
    EXPECT_GT(line->heightForWidth(line->width()), 30 - 6);
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    // The window manager may confirm the animation's last frame after the animation has ended.
    const auto formFollowsLine = [&] { return sheet->placeholderView()->height() == before + line->height() + 6; };
    EXPECT_TRUE(waitUntil(formFollowsLine))
        << sheet->placeholderView()->height() << " != " << before << " + " << line->height() << " + 6";

    // Another text: the form follows the line's new height; hiding the line gives all back.
    qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag))->setChecked(false);
    next();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWindowResizing(); }));
    ASSERT_EQ(sheet->udiStatusText(), QStringLiteral("Please fill out all of the fields with valid inputs."));
    EXPECT_GE(line->height(), std::max(30 - 6, line->heightForWidth(line->width())));
    EXPECT_TRUE(waitUntil(formFollowsLine))
        << sheet->placeholderView()->height() << " != " << before << " + " << line->height() << " + 6";
    sheet->showUDIStatusIndicators(false);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isUDIStatusLineShown() && !sheet->isWindowResizing(); }));
    EXPECT_TRUE(waitUntil([&] { return sheet->placeholderView()->height() == before; }))
        << sheet->placeholderView()->height() << " != " << before;
}

TEST_F(PaySheet, AHostHandsInItsOwnTransaction)
{
    const auto catalogue = dw::plist::read(dw::test::fixture(QStringLiteral("DWPayment/Catalogue.plist")));
    const auto transaction =
        std::make_shared<DWPTransaction>(DWPShoppingCart::shoppingCartFromPropertyList(*catalogue, nullptr));
    transaction->setUserName(QStringLiteral("Host's Buyer"));
    QWidget host;
    host.show();
    EXPECT_EQ(DWPaymentController::newPaySheetOnWindow(&host, nullptr)->currentPayWindowController(), nullptr);

    const auto controller = DWPaymentController::newPaySheetOnWindow(&host, transaction);
    DWPPaySheetController* sheet = controller->currentPayWindowController();
    ASSERT_NE(sheet, nullptr);
    QSignalSpy ready(sheet, &DWPPaySheetController::storePageReady);
    ASSERT_TRUE(ready.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(sheet->transaction(), transaction.get());
    EXPECT_EQ(transaction->vatRate(), 19); // the gateway's data reached the host's transaction
    for (const auto& request : m_gateway.requests())
        EXPECT_FALSE(request.path.endsWith(".plist")) << "the catalogue was fetched";
    EXPECT_EQ(qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDINameTag))->text(),
              QStringLiteral("Host's Buyer"));
    sheet->quitAction();
}

} // namespace
