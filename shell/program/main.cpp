// The program's entry point: one running program per user, then the start-up of the application
// delegate, the documents named on the command line, and the event loop.
//
//     QuillmartVodar [DOCUMENT | ADDRESS]...
//
// A start while the program already runs hands its arguments to the running program and ends
// with 0: that is how the desktop delivers eBay's sign-in callback address and opens documents. A
// start whose arguments the running program does not take (or that names no ordinary file as a
// document) ends with a message and 1; it never stays as a second program.
#include "Operations/QMAccountManager.h"
#include "model/widgets/QMFeesHighlightColor.h"
#include "platform/core/AllocatorTuning.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/PrintableText.h"
#include "platform/widgets/ApplicationImage.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "platform/widgets/ReadableStyle.h"
#include "shell/QMBAppController.h"
#include "shell/QMBApplication.h"
#include "shell/QMBSingleInstance.h"
#include "shell/QMBWebEngineStart.h"
#include "updater/DWCrashReporter.h"

#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    dw::tuneAllocatorForPictures();
    DWCrashReporter::installSignalHandler();
    // The toolkit's store of compiled shader programs writes each new program to the disk and
    // flushes it there on this thread, while the window is being drawn: at a first start each flush
    // waits behind the pictures the opening document is writing (up to a tenth of a second). The
    // graphics driver keeps compiled shaders of its own, so leaving the toolkit's store out costs
    // no later start anything measurable.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QMBApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillmartVodar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmart Vodar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmart"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillmart.Vodar"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QMBSingleInstance instance;
    if (const std::optional<int> status = instance.handOverOrListen(arguments))
        return *status;

    DWCrashReporter::startConsoleRecording();
    // Fields, tick boxes, placeholders and links that show under any theme, light or dark.
    dw::installReadableStyle();
    dw::MessageBoxAlertPresenter alerts;
    dw::setAlertPresenter(&alerts);
    // Before anything starts a thread or a page: the web engine would end the process from within.
    if (QMBWebEngineStart::tellWhenItWillNotStart()) {
        dw::setAlertPresenter(nullptr);
        return 1;
    }
    QMInstallFeesHighlightColorProvider();

    try {
        QMBAppController::registerDefaults();
    } catch (const dw::InternalInconsistency& broken) {
        // The installation lacks its resources: nothing would work.
        dw::printText(stderr, QStringLiteral("QuillmartVodar: %1\n").arg(QString::fromUtf8(broken.what())));
        return 1;
    }
    // Every window, dialog and the task switcher show the application's own picture.
    QApplication::setWindowIcon(dw::applicationIcon(QStringLiteral("QuillmartBig")));
    QMBAppController::installApplicationServices();
    const auto controller = QMBAppController::create();
    controller->awakeFromNib(&instance);
    // The seller's eBay accounts are read from the keyring on a worker from the start: no window
    // waits for the keyring, which may be slow to start, locked behind a prompt or not answer at
    // all (then the seller is told). Only once the event loop runs: by then the accessibility
    // bridge has reached the session bus, which a second connection could otherwise race it to
    // start where none runs yet, stalling both.
    QTimer::singleShot(0, &app, [] { QMAccountManager::sharedQMAccountManager()->readAccountsInBackground(); });
    // As the platform does it: the documents (or an untitled one) first, so that they stand behind
    // whatever the launch checks ask, then the end of launching. The documents are read on a worker.
    controller->openFilesAndURLs(arguments, [controller](int opened) {
        if (opened == 0 && controller->applicationShouldOpenUntitledFile() &&
            controller->services().openUntitledDocument)
            controller->services().openUntitledDocument();
        // The end of launching waits for the next turn of the event loop, so that the first page
        // of each window (whose parses' answers are usually queued by then) reaches the web engine
        // first and loads while the launch checks run.
        QMetaObject::invokeMethod(
            qApp, [controller] { controller->applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    });

    const int result = QApplication::exec();
    dw::setAlertPresenter(nullptr);
    return result;
}
