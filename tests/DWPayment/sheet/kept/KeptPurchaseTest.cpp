// A purchase kept on disk until its outcome is told: one that cannot be kept is never paid, the next
// start tells what another run left, and a quit cuts the gateway's calls short.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/WebView+DWResizing.h"
#include "platform/core/BackgroundWorkForTesting.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/InterProcessLock.h"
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

// A purchase that cannot be kept on disk (a folder stands where the list of kept purchases goes)
// would be lost to a kill once paid: it gets no payment page when the gateway has created it, the
// gateway takes its transaction back, nothing is charged, and the buyer reads why.
TEST_F(PaySheet, APurchaseThatCannotBeKeptGetsNoPaymentPage)
{
    const int abortsBefore = requestsWith("<TransactionAbortRequest");
    const QString path = DWPUnsettledPurchases::filePath();
    QFile::remove(path);
    useChargingPage();
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    ASSERT_TRUE(QDir().mkpath(path));
    next(); // the mail address is only plausible: a warning stops once
    next();
    ASSERT_TRUE(waitUntil([&] { return !m_alerts.alerts().isEmpty(); })) << sheetState();
    const QString text = m_alerts.alerts()[0].informativeText;
    EXPECT_TRUE(text.contains(QStringLiteral("could not keep a record of your purchase ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("), so the payment page was not opened. Nothing was charged.")))
        << text.toStdString();
    ASSERT_TRUE(waitUntil([&] { return requestsWith("<TransactionAbortRequest") == abortsBefore + 1; }));
    EXPECT_TRUE(waitUntil([&] { return sheet->hasEnded(); }));
    EXPECT_EQ(requestsTo("/pay"), 0);
    reachKnownPoint();
    EXPECT_EQ(charges(), 0);
    EXPECT_TRUE(QFileInfo(path).isDir()) << "the folder in its place was written over";
    ASSERT_TRUE(QDir(path).removeRecursively());
}

// A "Pay now" that cannot be kept on disk when it is pressed (the list became unwritable, or another
// program holds it longer than the window may wait) does not leave the page, whatever sends it: the
// buyer reads why, and the page stays as it was, neither ended nor its purchase taken back, so that
// the buyer pays with the same press once the list can be kept again.
TEST_F(PaySheet, APayNowThatCannotBeKeptLeavesThePageAsItWas)
{
    const QString path = DWPUnsettledPurchases::filePath();
    const struct
    {
        const char* name;
        std::function<std::function<void()>()> block; // blocks the list; what it answers ends that
    } causes[] = {
        {"the list became unwritable",
         [&path]() -> std::function<void()> {
             QFile::remove(path);
             EXPECT_TRUE(QDir().mkpath(path));
             return [&path] { EXPECT_TRUE(QDir(path).removeRecursively()); };
         }},
        {"another program holds the list",
         [&path]() -> std::function<void()> {
             auto held = std::make_shared<std::optional<dw::InterProcessLock>>(std::in_place, path);
             EXPECT_TRUE((*held)->isLocked());
             return [held] { held->reset(); };
         }},
    };
    const struct
    {
        const char* name;
        PageShape shape;
    } shapes[] = {{"form", PageShape::Form}, {"script", PageShape::Script}, {"bank", PageShape::Bank}};
    for (const auto& cause : causes) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QString::fromLatin1(cause.name), QString::fromLatin1(shape.name))
                             .toStdString());
            startRow();
            const int abortsBefore = requestsWith("<TransactionAbortRequest");
            const int sentBefore = requestsTo("/pay/now");
            useChargingPage(std::nullopt, shape.shape);
            ASSERT_TRUE(openAtThePayNowPage());
            std::function<void()> unblock = cause.block();
            click("payLink");
            ASSERT_TRUE(waitUntil([&] { return !m_alerts.alerts().isEmpty(); })) << sheetState();
            if (shape.shape == PageShape::Script) {
                // The page's script learns that its request failed, and offers the button again.
                EXPECT_TRUE(waitUntil([&] {
                    return evaluate(m_sheet->paymentWebView(),
                                    QStringLiteral("document.getElementById('failed').hidden"))
                               .toBool() == false;
                })) << sheetState();
            }
            unblock();
            const QString text = m_alerts.alerts()[0].informativeText;
            EXPECT_TRUE(text.contains(QStringLiteral("could not keep a record of transaction T-7 (")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("), so the payment was not sent and nothing was charged.")))
                << text.toStdString();
            EXPECT_EQ(requestsTo("/pay/now"), sentBefore);
            EXPECT_TRUE(DWPPaySheetControllerForTesting::previousButton(*m_sheet)->isEnabled())
                << "going back withdrawn though nothing left the page";

            // The same press again, once the list can be kept: it leaves the page, kept first.
            click("payLink");
            ASSERT_TRUE(waitUntil([&] { return requestsTo("/pay/now") == sentBefore + 1 || m_sheet->hasEnded(); }))
                << sheetState();
            ASSERT_FALSE(m_sheet->hasEnded()) << told().toStdString();
            EXPECT_EQ(m_alerts.alerts().size(), 1) << told().toStdString();
            const auto kept = DWPUnsettledPurchases::records();
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(kept[0].stage, DWPUnsettledPurchases::Stage::PayNow);
            EXPECT_EQ(requestsWith("<TransactionAbortRequest"), abortsBefore);
        }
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
        DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 50);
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
             click("payLink");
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

} // namespace
