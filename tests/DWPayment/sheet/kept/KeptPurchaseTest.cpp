// A purchase kept on disk until its outcome is told: one that cannot be kept is never paid, the next
// start tells what another run left, and a quit cuts the gateway's calls short.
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
using dw::test::gatewayAnswer;
using dw::test::waitUntil;

using PaySheet = dw::test::PaySheetTest;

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

} // namespace
