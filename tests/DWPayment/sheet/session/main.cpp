// A buyer's store session in a process of its own, which a test ends with kill -9 at the moment it
// chooses, and the program's next start after it:
//
//     dwp-purchase-session buy STORE-URL NAMESERVER [--pay-now]
//         opens the store of the web host at STORE-URL, goes on to the gateway's payment page as a
//         buyer in the US (the mail checked at NAMESERVER, HOST:PORT) and, with --pay-now, presses
//         its "Pay now" (again after an alert that it was not sent); then waits to be killed. Says
//         "payment page" once the page has loaded, "pay now" at each press and "told: HEADLINE |
//         TEXT" for each alert ("not sent: ..." for one that the payment was not sent), a line each
//         on standard output.
//     dwp-purchase-session next-start STORE-URL
//         asks, as the program does at start, about the purchases an earlier run left unsettled;
//         says "told: HEADLINE | TEXT" for each alert and "settled" once all were asked about, then
//         ends.

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPMailTester.h"
#include "DWPayment/DWPPaySheetController.h"
#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPTransaction.h"
#include "DWPayment/DWPaymentController.h"
#include "platform/core/BackgroundWorkForTesting.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/DocumentDrawn.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// What the buyer saw happen, on standard error, for a test that waited in vain.
void note(const QString& line)
{
    std::fprintf(stderr, "dwp-purchase-session[%lld]: %s\n", qint64(::getpid()), line.toUtf8().constData());
}

// The buyer's "Pay now" on the payment page, once the page shows it.
std::function<void()> s_pressPayNow;

// Says each alert and answers its first button, as the buyer reading it would. A "Pay now" that
// was not sent (the list of kept purchases could not be written in time, as when another buyer's
// program held it) is no outcome: the page stays, and the buyer presses again.
class SayingAlertPresenter final : public dw::AlertPresenter
{
public:
    dw::AlertResponse runModal(const dw::AlertRequest& request) override
    {
        const bool notSent = request.messageText == u"Your payment was not sent.";
        say(QStringLiteral("%1: %2 | %3")
                .arg(notSent ? QStringLiteral("not sent") : QStringLiteral("told"), request.messageText,
                     request.informativeText)
                .replace(u'\n', u' '));
        if (notSent && s_pressPayNow)
            QTimer::singleShot(0, s_pressPayNow);
        return dw::AlertResponse{};
    }
};

void fillForm(DWPPaySheetController* sheet)
{
    const auto setText = [sheet](int tag, const QString& text) {
        if (auto* edit = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, tag))) {
            edit->setText(text);
            Q_EMIT edit->textEdited(text);
            Q_EMIT edit->editingFinished();
        }
    };
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    setText(DWPUDINameTag, QStringLiteral("Dunmerrow's Shop"));
    setText(DWPUDIMailTag, QStringLiteral("seller@example.com"));
    setText(DWPUDIStreetTag, QStringLiteral("1 Quay Lane"));
    setText(DWPUDICityTag, QStringLiteral("Harbourtown"));
    setText(DWPUDIZipCodeTag, QStringLiteral("12345"));
    if (auto* terms = qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag)))
        terms->setChecked(true);
}

int buy(const QString& storeURL, const QString& nameserver, bool payNow)
{
    if (!DWPMailTester::setNameserver(nameserver))
        return 2;
    DWPPaySheetController* sheet = DWPPaySheetController::newPaymentSheetOnWindow(
        nullptr, QUrl(storeURL + QStringLiteral("/QuillmartVodar/DWPayment/mini_store.plist")), QUrl(), {}, nullptr);
    if (!sheet)
        return 1;
    // The gateway is asked every tenth of a second rather than every 3 s: the tests wait for its word.
    DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(*sheet, 100);
    auto storePageReady = std::make_shared<bool>(false);
    QObject::connect(sheet, &DWPPaySheetController::storePageReady, sheet, [storePageReady] {
        note(QStringLiteral("store page ready"));
        *storePageReady = true;
    });
    QObject::connect(sheet, &DWPPaySheetController::stepShown, sheet, [sheet](int step) {
        note(QStringLiteral("step %1 shown").arg(step));
        if (step == 1)
            fillForm(sheet);
    });
    QWebEngineView* page = sheet->paymentWebView();
    // The view, not its page: the sheet gives each payment page a page object of its own.
    QObject::connect(page, &QWebEngineView::loadFinished, sheet, [page](bool ok) {
        note(QStringLiteral("payment view: load of %1 %2")
                 .arg(page->url().scheme() == u"data" ? QStringLiteral("the blank page") : page->url().path(),
                      ok ? QStringLiteral("ended") : QStringLiteral("failed")));
    });
    // The buyer's hand, as a buyer goes: Next once the store page is there and again on the form
    // until the sheet lets them on (a click while the window still moves, or the first one after a
    // warning about the mail address, does nothing); then, once the payment page shows its button
    // and has been read to its end and drawn, "Pay now". Before the end the button may be there while
    // the page's script that gives it its work has not run yet: the press would do nothing, and a
    // busy machine sees that; before the page is drawn the web engine drops the press (see
    // DocumentDrawn.h). What the page shows is looked at, not which load signal came: a load cut short by
    // the next one reports no end of its own, and a page whose image never comes never ends.
    auto* hand = new QTimer(sheet);
    hand->setInterval(100);
    auto looking = std::make_shared<bool>(false);
    QObject::connect(hand, &QTimer::timeout, sheet, [sheet, page, hand, payNow, storePageReady, looking] {
        if (sheet->isChangingStep() || sheet->isWindowResizing())
            return;
        if ((sheet->step() == 0 && *storePageReady) || sheet->step() == 1) {
            sheet->nextAction();
            return;
        }
        if (sheet->step() != 2 || *looking || page->url().path() != u"/pay")
            return;
        *looking = true;
        page->page()->runJavaScript(QStringLiteral("document.getElementById('payLink') && "
                                                   "document.readyState !== 'loading' && %1 ? 1 : 0")
                                        .arg(QLatin1String(dw::test::kDocumentDrawnScript)),
                                    [page, hand, payNow, looking](const QVariant& found) {
                                        *looking = false;
                                        if (found.toInt() != 1 || !hand->isActive())
                                            return;
                                        hand->stop();
                                        say(QStringLiteral("payment page"));
                                        if (!payNow)
                                            return;
                                        s_pressPayNow = [page] {
                                            // The buyer's own click, as the mouse's events reach the
                                            // view: the page's script clicking counts for nothing.
                                            page->page()->runJavaScript(
                                                QStringLiteral("(function () { var r = document.getElementById("
                                                               "'payLink').getBoundingClientRect(); return [r.left "
                                                               "+ r.width / 2, r.top + r.height / 2]; })()"),
                                                [page](const QVariant& middle) {
                                                    const QVariantList at = middle.toList();
                                                    if (at.size() != 2)
                                                        return;
                                                    QTest::mouseClick(
                                                        page->focusProxy(), Qt::LeftButton, Qt::NoModifier,
                                                        QPoint(qRound(at[0].toDouble()), qRound(at[1].toDouble())));
                                                    say(QStringLiteral("pay now"));
                                                });
                                        };
                                        s_pressPayNow();
                                    });
    });
    hand->start();
    return QApplication::exec();
}

int nextStart()
{
    DWPaymentController controller;
    controller.settleUnfinishedPurchases();
    // Every purchase has been asked about and what the answers left for the main thread is handled:
    // the alerts are queued, and shown at the next turn.
    dw::waitForBackgroundWork();
    QCoreApplication::sendPostedEvents();
    QTimer::singleShot(0, [] {
        say(QStringLiteral("settled"));
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    // Registered, not written: the test's own settings stay as they are.
    dw::UserDefaults::standard().registerDefaults({{QString::fromLatin1(DWPStoreBaseURLKey), arguments[2]}});
    SayingAlertPresenter alerts;
    dw::setAlertPresenter(&alerts);
    if (arguments[1] == u"buy" && arguments.size() >= 4)
        return buy(arguments[2], arguments[3], arguments.value(4) == u"--pay-now");
    if (arguments[1] == u"next-start" && arguments.size() == 3)
        return nextStart();
    return 2;
}
