// Opening a listing document from the command line, timed as the seller waits for it: from the
// start of the process to its document window drawn and the event loop idle, and on to every
// picture shown (the preview's page built with all its pictures' copies and loaded, and the
// pictures list's thumbnails made). A document with 24 camera pictures (4032 x 3024 JPEG of about
// 3.7 MB, support/CameraPictures.h) is opened beside one with a single such picture, in
// interleaved pairs (each pair opens both, in turns which goes first). Each opening is a process
// of its own: this program started again with "--open PATH", which starts up as the application's
// main() does (defaults, services, the application delegate, the documents named on the command
// line) but leaves out the launch checks that reach the network. It reports its resident memory
// (a document's bytes held twice would show) and how many pictures were decoded on its main
// thread (none should be).
//
// The windows are real: the benchmark needs an X server with a window manager, as a seller's
// desktop has, and the preview's web engine with it:
//
//     xvfb-run --auto-servernum --server-args='-screen 0 1600x1200x24'
//         scripts/wm-session build/bench/shell/shell_bench
#include "Operations/QMEbayImageTransformer.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/widgets/QMFeesHighlightColor.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "shell/QMBAppController.h"
#include "shell/QMBApplication.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBSettingsPaneController.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"
#include "tests/support/TemporaryXdg.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kPictures = 24;

struct Fixture
{
    dw::test::TemporaryXdg xdg;
    QString program;
    QString pictures;
    QString onePicture;
};

Fixture* s_fixture = nullptr;

void writeDocument(const QString& path, const QStringList& pictureFiles)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Pictures of a camera"));
    QList<std::shared_ptr<QMEbayImage>> pictures;
    for (const QString& file : pictureFiles)
        pictures << std::make_shared<QMEbayImage>(file, QString());
    item->setImages(pictures);
    QString error;
    if (!QMEbayItemContainer::writeDocumentWithItem(item, path, QStringLiteral("2"), &error))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
}

void prepare()
{
    // The folder kept between runs is found before the fixture's own TMPDIR stands in for the
    // system's, or the pictures would be made anew in every run and removed with it.
    const QString keptPictures = dw::bench::keptCameraPictureFolder();
    s_fixture = new Fixture;
    s_fixture->program = QCoreApplication::applicationFilePath();
    QString error;
    if (!registerApplicationDefaultsAndTransformers(dw::UserDefaults::standard(), &error))
        qWarning("the defaults could not be registered: %s", qPrintable(error));
    QMEbayImageTransformer::installAsModelHooks();
    const QStringList files = dw::bench::writeCameraPictures(keptPictures, kPictures);
    if (files.isEmpty())
        qFatal("the camera pictures could not be written");
    s_fixture->pictures = s_fixture->xdg.path(QStringLiteral("pictures.qvlisting"));
    writeDocument(s_fixture->pictures, files);
    s_fixture->onePicture = s_fixture->xdg.path(QStringLiteral("one picture.qvlisting"));
    writeDocument(s_fixture->onePicture, files.mid(0, 1));
}

struct Opening
{
    double drawnSeconds = 0;
    double shownSeconds = 0;
    double residentMB = 0;
    int mainThreadDecodes = 0;
    bool ok = false;
};

// One start of the program opening `path`, timed until it reports its window drawn and idle, and
// then every picture shown. Each start has folders of its own, removed afterwards outside the
// clock, so that every opening is a first one and the pictures' copies do not pile up.
Opening openFromTheCommandLine(const QString& path)
{
    Opening opening;
    QTemporaryDir home(s_fixture->xdg.path(QStringLiteral("run-XXXXXX")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(s_fixture->program, {QStringLiteral("--open"), path});
    QByteArray report;
    const auto readLine = [&]() -> QByteArray {
        while (!report.contains('\n') && process.waitForReadyRead(120000))
            report += process.readAllStandardOutput();
        const qsizetype end = report.indexOf('\n');
        if (end < 0)
            return {};
        QByteArray line = report.left(end);
        report.remove(0, end + 1);
        return line;
    };
    const QByteArray drawn = readLine();
    opening.drawnSeconds = double(clock.nsecsElapsed()) / 1e9;
    const QByteArray shown = readLine();
    opening.shownSeconds = double(clock.nsecsElapsed()) / 1e9;
    process.waitForFinished(60000);
    if (!drawn.startsWith("drawn ") || !shown.startsWith("shown "))
        return opening;
    const QList<QByteArray> fields = shown.split(' ');
    opening.residentMB = fields.value(1).toDouble() / 1024;
    opening.mainThreadDecodes = fields.value(2).toInt();
    opening.ok = true;
    return opening;
}

// Pairs of openings, the order within a pair taking turns.
void openDocumentsInPairs(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server with a window manager: run it under xvfb-run and scripts/wm-session");
        return;
    }
    int pair = 0;
    double residentMB = 0;
    int decodes = 0;
    for (auto _ : state) {
        Opening many;
        Opening one;
        if (pair++ % 2 == 0) {
            many = openFromTheCommandLine(s_fixture->pictures);
            one = openFromTheCommandLine(s_fixture->onePicture);
        } else {
            one = openFromTheCommandLine(s_fixture->onePicture);
            many = openFromTheCommandLine(s_fixture->pictures);
        }
        if (!many.ok || !one.ok) {
            state.SkipWithError("a window was not drawn, or its pictures not shown");
            break;
        }
        state.SetIterationTime(many.drawnSeconds + one.drawnSeconds);
        dw::bench::recordPair("open 24 camera pictures: drawn, idle", "open 1 camera picture: drawn, idle", 1.3,
                              many.drawnSeconds, one.drawnSeconds);
        dw::bench::recordPair("open 24 camera pictures: all shown", "open 1 camera picture: all shown", 0,
                              many.shownSeconds, one.shownSeconds);
        residentMB = std::max(residentMB, many.residentMB);
        decodes = std::max({decodes, many.mainThreadDecodes, one.mainThreadDecodes});
    }
    state.counters["resident_MB_24"] = residentMB;
    state.counters["main_thread_decodes"] = decodes;
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The child: the application's start-up with one document named on its command line.
int openAsTheProgramDoes(int argc, char** argv, const QString& path)
{
    QMBApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillmartVodar"));
    QApplication::setOrganizationName(QStringLiteral("Quillmart"));
    dw::MessageBoxAlertPresenter alerts;
    dw::setAlertPresenter(&alerts);
    QMInstallFeesHighlightColorProvider();
    QMBAppController::registerDefaults();
    QMBAppController::installApplicationServices();
    const auto controller = QMBAppController::create();
    controller->awakeFromNib(nullptr);

    // Drawn: a widget of a document window has painted. Idle: the event loop then has nothing
    // left to do and is about to wait. Shown: the page in the preview was built with every
    // picture's copy and has loaded, and the pictures list has its thumbnails.
    struct Watch : QObject
    {
        bool drawn = false;
        bool reportedDrawn = false;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && object->isWidgetType() &&
                qobject_cast<QMBDocument*>(static_cast<QWidget*>(object)->window()))
                drawn = true;
            return false;
        }
    } watch;
    app.installEventFilter(&watch);
    const auto document = []() -> QMBDocument* {
        const auto documents = QMBDocumentController::sharedDocumentController().documents();
        return documents.isEmpty() ? nullptr : documents.first();
    };
    const auto allShown = [&document] {
        QMBDocument* shown = document();
        return shown && !shown->settingsPaneController()->makingThumbnails() && shown->previewShowsAllPictures();
    };
    const auto report = [](const char* what) {
        std::printf("%s %ld %d\n", what, residentKilobytes(), QMEbayImageTransformer::picturesDecodedOnMainThread());
        std::fflush(stdout);
    };
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [&watch, &allShown, &report] {
                         if (!watch.drawn)
                             return;
                         if (!watch.reportedDrawn) {
                             watch.reportedDrawn = true;
                             report("drawn");
                         }
                         if (allShown()) {
                             report("shown");
                             ::_exit(0);
                         }
                     });
    controller->openFilesAndURLs({path}, [](int opened) {
        if (opened != 1) {
            std::fprintf(stderr, "the document was not opened\n");
            ::_exit(2);
        }
    });
    return QApplication::exec();
}

} // namespace

BENCHMARK(openDocumentsInPairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

int main(int argc, char** argv)
{
    // The preview's web engine as the tests run it under Xvfb: no sandbox (the benchmark may run
    // as root) and no GPU.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QV_RESOURCES_DIR"))
        qputenv("QV_RESOURCES_DIR", DW_RESOURCES);
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return openAsTheProgramDoes(argc, argv, QString::fromLocal8Bit(argv[2]));
    int status = 0;
    {
        // The parent shows no window; only the openings need the display.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        if (platform.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", platform);
        prepare();
        status = dw::bench::runWithRatios(argc, argv, {});
        delete s_fixture;
    }
    return status;
}
