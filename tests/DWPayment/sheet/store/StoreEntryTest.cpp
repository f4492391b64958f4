// The store opened, cancelled at its first page, given a catalogue that does not come or is hostile,
// or handed a transaction by its host.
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
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

using dw::test::FakeHttpServer;
using dw::test::waitUntil;

using PaySheet = dw::test::PaySheetTest;

TEST_F(PaySheet, CancelAtTheStorePagePostsCancelThenFinish)
{
    // The sheet opens at step 0, the store page, where the next button is already enabled.
    DWPPaySheetController* sheet = openSheet();
    ASSERT_EQ(sheet->step(), 0);
    EXPECT_TRUE(sheet->nextButton()->isEnabled());
    QSignalSpy ended(sheet, &DWPPaySheetController::sheetDidEnd);
    // At the first step previousAction cancels the sheet: the open, cancel and finish
    // notifications follow in that order, sheetDidEnd comes once with the modal-run response code,
    // and the sheet ends hidden.
    sheet->previousAction();
    EXPECT_EQ(m_names, (QStringList{QStringLiteral("_DWPUserDidOpenPaymentSheet"),
                                    QStringLiteral("_DWPUserDidCancelPaymentSheet"),
                                    QStringLiteral("_DWPUserDidFinishPaymentSheet")}));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0][0].toInt(), kDWPaySheetDidEndModalRunResponse);
    EXPECT_TRUE(sheet->hasEnded());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(PaySheet, AnUnreachableCatalogueEndsTheSheetWithoutATimer)
{
    struct Recorder : DWPaymentDelegate
    {
        // The delegate records the catalogue address it is told about; the sheet here is opened
        // directly, and the call is expected to come with no controller.
        bool paymentControllerErrorOccurredGettingPlist(DWPaymentController* controller, const QString&,
                                                        const QUrl& url) override
        {
            reported = url;
            EXPECT_EQ(controller, nullptr);
            return false; // the sheet's alert tells the buyer
        }
        QUrl reported;
    } delegate;
    // The gateway serves nothing at this path, so fetching the catalogue fails.
    const QUrl missing(m_gateway.url(QStringLiteral("/nothing.plist")));
    m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(nullptr, missing, QUrl(), {}, &delegate);
    // The sheet ends by itself after the failure; the delegate saw the missing address, one alert
    // shows the fixed cart message, and no timer of the sheet is left running.
    ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded(); }));
    EXPECT_EQ(delegate.reported, missing);
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts()[0].informativeText,
              QStringLiteral("Could not process your shopping cart. Please try again later."));
    EXPECT_FALSE(DWPPaySheetControllerForTesting::hasRunningTimer(*m_sheet));
}

// The store's server is bounded like every remote: a catalogue too large, one that trickles and
// one that never comes end the sheet within the bounds (not "Preparing your shopping cart…" for
// good), and the buyer reads what happened and where.
TEST_F(PaySheet, AHostileCatalogueEndsTheSheetWithinItsBounds)
{
    // Each hostile reply is tried against a catalogue bound of 2 << 20 bytes, that is 2,097,152,
    // with HTTP time scaled by the row's milliseconds per second for the scope of the iteration.
    for (const auto& row : dw::test::hostileReplies(qint64(2) << 20)) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        FakeHttpServer store;
        store.addRoute({}, row.reply);
        // The alerts and the previous sheet are cleared first so each row is judged by its own
        // sheet and its single alert.
        m_alerts.clear();
        delete m_sheet;
        m_sheet = DWPPaySheetController::newPaymentSheetOnWindow(
            nullptr, QUrl(store.url(QStringLiteral("/mini_store.plist"))), QUrl(), {}, nullptr);
        ASSERT_TRUE(waitUntil([&] { return m_sheet->hasEnded(); }));
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        const QString text = m_alerts.alerts()[0].informativeText;
        // The alert names what went wrong with the row's words, says it was the store's server,
        // and ends with the retry advice.
        EXPECT_TRUE(text.contains(row.words)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("the store’s server"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Please try again later."))) << text.toStdString();
        EXPECT_FALSE(DWPPaySheetControllerForTesting::hasRunningTimer(*m_sheet));
        // The row's server is stopped before the next row starts one of its own.
        store.stop();
    }
}

TEST_F(PaySheet, AHostHandsInItsOwnTransaction)
{
    const auto catalogue = dw::plist::read(dw::test::fixture(QStringLiteral("DWPayment/Catalogue.plist")));
    // The host builds its own transaction from the fixture catalogue and gives it a buyer name.
    const auto transaction =
        std::make_shared<DWPTransaction>(DWPShoppingCart::shoppingCartFromPropertyList(*catalogue, nullptr));
    transaction->setUserName(QStringLiteral("Host's Buyer"));
    QWidget host;
    host.show();
    // Without a transaction no pay window controller is created for the host.
    EXPECT_EQ(DWPaymentController::newPaySheetOnWindow(&host, nullptr)->currentPayWindowController(), nullptr);

    const auto controller = DWPaymentController::newPaySheetOnWindow(&host, transaction);
    DWPPaySheetController* sheet = controller->currentPayWindowController();
    ASSERT_NE(sheet, nullptr);
    QSignalSpy ready(sheet, &DWPPaySheetController::storePageReady);
    ASSERT_TRUE(ready.wait(dw::test::kEventGuardMilliseconds));
    // The sheet works on the host's very transaction object.
    EXPECT_EQ(sheet->transaction(), transaction.get());
    EXPECT_EQ(transaction->vatRate(), 19); // the gateway's data reached the host's transaction
    // None of the requests the gateway received ends in .plist, so the catalogue came from the
    // host and was not fetched.
    for (const auto& request : m_gateway.requests())
        EXPECT_FALSE(request.path.endsWith(".plist")) << "the catalogue was fetched";
    // The name field is filled from the transaction's user name.
    EXPECT_EQ(qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDINameTag))->text(),
              QStringLiteral("Host's Buyer"));
    sheet->quitAction();
}

} // namespace
