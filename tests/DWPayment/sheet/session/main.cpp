// A buyer's store session in a process of its own, which a test ends with kill -9 at the moment it
// chooses, and the program's next start after it:
//
//     dwp-purchase-session buy STORE-URL NAMESERVER [--pay-now]
//         opens the store of the web host at STORE-URL, goes on to the gateway's payment page as a
//         buyer in the US (the mail checked at NAMESERVER, HOST:PORT) and, with --pay-now, presses
//         its "Pay now"; then waits to be killed. Says "payment page" once the page has loaded and
//         "pay now" once it was pressed, a line each on standard output.
//     dwp-purchase-session next-start STORE-URL
//         asks, as the program does at start, about the purchases an earlier run left unsettled;
//         says "told: HEADLINE | TEXT" for each alert and "settled" once all were asked about, then
//         ends.

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPMailTester.h"
#include "DWPayment/DWPPaySheetController.h"
#include "DWPayment/DWPTransaction.h"
#include "DWPayment/DWPaymentController.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Says each alert and answers its first button, as the buyer reading it would.
class SayingAlertPresenter final : public dw::AlertPresenter
{
public:
    dw::AlertResponse runModal(const dw::AlertRequest& request) override
    {
        say(QStringLiteral("told: %1 | %2").arg(request.messageText, request.informativeText).replace(u'\n', u' '));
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
    QObject::connect(sheet, &DWPPaySheetController::storePageReady, sheet, [sheet] {
        if (sheet->step() == 0)
            sheet->nextAction();
    });
    QObject::connect(sheet, &DWPPaySheetController::stepShown, sheet, [sheet](int step) {
        if (step == 1)
            fillForm(sheet);
    });
    // The buyer clicks Next on the form until it lets them on (a warning about the mail address
    // stops the first click once its check has answered).
    auto* clicks = new QTimer(sheet);
    clicks->setInterval(100);
    QObject::connect(clicks, &QTimer::timeout, sheet, [sheet, clicks] {
        if (sheet->step() > 1)
            clicks->stop();
        else if (sheet->step() == 1 && !sheet->isChangingStep() && !sheet->isWindowResizing())
            sheet->nextAction();
    });
    clicks->start();
    QWebEngineView* page = sheet->paymentWebView();
    auto pressed = std::make_shared<bool>(false);
    QObject::connect(page, &QWebEngineView::loadFinished, sheet, [page, payNow, pressed](bool ok) {
        if (!ok || *pressed || page->url().path() != u"/pay")
            return;
        say(QStringLiteral("payment page"));
        if (!payNow)
            return;
        *pressed = true;
        page->page()->runJavaScript(QStringLiteral("document.getElementById('payLink').click(); 0"),
                                    [](const QVariant&) { say(QStringLiteral("pay now")); });
    });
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
