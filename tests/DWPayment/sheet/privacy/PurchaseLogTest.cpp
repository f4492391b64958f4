// What a purchase writes to the log: nothing the buyer typed, the payment page by its host only.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/WebView+DWResizing.h"
#include "platform/core/ConsoleLogForTesting.h"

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

using dw::test::FakeHttpReply;
using dw::test::gatewayAnswer;
using dw::test::waitUntil;

using PaySheet = dw::test::PaySheetTest;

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
        DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 50);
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

} // namespace
