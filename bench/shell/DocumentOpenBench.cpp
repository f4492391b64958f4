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
// A second benchmark opens a document whose description is 440,000 characters of misnested
// formatting (a paragraph's bold and italic crossed, about 495,000 characters as the sanitizer
// writes it), and one whose long description also holds a placeholder, beside one with a short
// description. It reports the main thread's CPU time from the open request to the first preview
// shown, and the longest stretch in which the main thread served nothing (the window frozen)
// while the same page is made and loaded again: what the long description adds there is work
// the window waits for. Its parses run on a worker; what stays on the main thread (composing the
// page and handing it to the web engine) grows with the page, hence a goal of 2 for a stretch of
// a few milliseconds.
//
// The windows are real: the benchmark needs an X server with a window manager, as a seller's
// desktop has, and the preview's web engine with it:
//
//     xvfb-run --auto-servernum --server-args='-screen 0 1600x1200x24'
//         scripts/wm-session build/bench/shell/shell_bench
#include "Operations/QMEbayImageTransformer.h"
#include "description/widgets/QMPreviewWebView.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/widgets/QMFeesHighlightColor.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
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
    QString shortDescription;
    QString longDescription;
    QString longDescriptionWithPlaceholders;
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

void writeDocumentWithDescription(const QString& path, const QString& description)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setItemDescriptionString(dw::StyledText(description));
    QString error;
    if (!QMEbayItemContainer::writeDocumentWithItem(item, path, QStringLiteral("2"), &error))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
}

// Paragraphs whose bold and italic cross, `length` characters of them: the sanitizer writes each
// as the browser repairs it, a little longer than it came.
QString misnestedDescription(qsizetype length)
{
    QString html;
    for (int index = 0; html.size() < length; ++index)
        html += QStringLiteral("<p><b>Brass <i>lamp %1</b> shade</i></p>").arg(index);
    return html;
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
    s_fixture->shortDescription = s_fixture->xdg.path(QStringLiteral("short description.qvlisting"));
    writeDocumentWithDescription(s_fixture->shortDescription, QStringLiteral("<p>Brass <b>lamp</p>"));
    s_fixture->longDescription = s_fixture->xdg.path(QStringLiteral("long description.qvlisting"));
    writeDocumentWithDescription(s_fixture->longDescription, misnestedDescription(440000));
    s_fixture->longDescriptionWithPlaceholders =
        s_fixture->xdg.path(QStringLiteral("long description with placeholders.qvlisting"));
    writeDocumentWithDescription(s_fixture->longDescriptionWithPlaceholders,
                                 QStringLiteral("<p>[[item.title]]</p>") + misnestedDescription(440000));
}

struct Opening
{
    double drawnSeconds = 0;
    double shownSeconds = 0;
    double residentMB = 0;
    int mainThreadDecodes = 0;
    bool ok = false;
};

// One start of the program with `arguments`; `read` takes its report, line by line. Each start has
// folders of its own, removed afterwards outside the clock, so that every opening is a first one
// and the pictures' copies do not pile up.
void runTheProgram(const QStringList& arguments, const std::function<void(const std::function<QByteArray()>&)>& read)
{
    QTemporaryDir home(s_fixture->xdg.path(QStringLiteral("run-XXXXXX")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folders exist, as a seller's do: a home that is missing costs a start 3 s more (the
    // font set is searched for anew), which would hide what the document adds.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(s_fixture->program, arguments);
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
    read(readLine);
    process.waitForFinished(60000);
}

// One start of the program opening `path`, timed until it reports its window drawn and idle, and
// then every picture shown.
Opening openFromTheCommandLine(const QString& path)
{
    Opening opening;
    QByteArray drawn;
    QByteArray shown;
    QElapsedTimer clock;
    clock.start();
    runTheProgram({QStringLiteral("--open"), path}, [&](const std::function<QByteArray()>& readLine) {
        drawn = readLine();
        opening.drawnSeconds = double(clock.nsecsElapsed()) / 1e9;
        shown = readLine();
        opening.shownSeconds = double(clock.nsecsElapsed()) / 1e9;
    });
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

struct FirstPreview
{
    double cpuSeconds = 0;           // the main thread's, from the open request to the first page shown
    double reloadStretchSeconds = 0; // the longest stretch of a reload of the same page
    bool ok = false;
};

// One start of the program opening `path`, until its first preview is shown.
FirstPreview firstPreviewFromTheCommandLine(const QString& path)
{
    QByteArray line;
    runTheProgram({QStringLiteral("--first-preview"), path},
                  [&line](const std::function<QByteArray()>& readLine) { line = readLine(); });
    const QList<QByteArray> fields = line.split(' ');
    FirstPreview preview;
    if (fields.size() < 3 || fields.first() != "preview")
        return preview;
    preview.cpuSeconds = fields.at(1).toDouble() / 1e3;
    preview.reloadStretchSeconds = fields.at(2).toDouble() / 1e3;
    preview.ok = true;
    return preview;
}

// The two long descriptions beside the short one, the order taking turns.
void openLongDescriptionsInPairs(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server with a window manager: run it under xvfb-run and scripts/wm-session");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        FirstPreview shortOne;
        FirstPreview longOne;
        FirstPreview placeholders;
        if (turn++ % 2 == 0) {
            longOne = firstPreviewFromTheCommandLine(s_fixture->longDescription);
            placeholders = firstPreviewFromTheCommandLine(s_fixture->longDescriptionWithPlaceholders);
            shortOne = firstPreviewFromTheCommandLine(s_fixture->shortDescription);
        } else {
            shortOne = firstPreviewFromTheCommandLine(s_fixture->shortDescription);
            placeholders = firstPreviewFromTheCommandLine(s_fixture->longDescriptionWithPlaceholders);
            longOne = firstPreviewFromTheCommandLine(s_fixture->longDescription);
        }
        if (!shortOne.ok || !longOne.ok || !placeholders.ok) {
            state.SkipWithError("a first preview was not shown");
            break;
        }
        state.SetIterationTime(longOne.cpuSeconds + placeholders.cpuSeconds);
        dw::bench::recordPair("500 k misnested: open, main thread CPU", "short description: open, main thread CPU", 0,
                              longOne.cpuSeconds, shortOne.cpuSeconds);
        dw::bench::recordPair("500 k placeholders: open, main thread CPU", "short description: open, main thread CPU",
                              0, placeholders.cpuSeconds, shortOne.cpuSeconds);
        dw::bench::recordPair("500 k misnested: reload, longest stretch", "short description: reload, longest stretch",
                              2, longOne.reloadStretchSeconds, shortOne.reloadStretchSeconds);
        dw::bench::recordPair("500 k placeholders: reload, longest stretch",
                              "short description: reload, longest stretch", 2, placeholders.reloadStretchSeconds,
                              shortOne.reloadStretchSeconds);
    }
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

double mainThreadCpuSeconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// The child: the application's start-up with one document named on its command line. With
// `firstPreview` it reports, in milliseconds, the main thread's CPU time from the open request to
// the first preview page loaded and connected, and the longest stretch in which the main thread
// served nothing while the page is then made and loaded once more, as a change of the listing
// has it made ("preview <cpu> <stretch>").
int openAsTheProgramDoes(int argc, char** argv, const QString& path, bool firstPreview)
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
    // A timer due every 5 ms: the longest gap between two of its calls is the longest stretch the
    // main thread served nothing.
    struct Beat
    {
        QTimer timer;
        QElapsedTimer sinceLastCall;
        qint64 longestGap = 0;
        double cpuAtStart = mainThreadCpuSeconds();
        int reloadedFrom = -1; // the load generation before the reload, once asked for
        double firstPreviewCpuMilliseconds = 0;
    } beat;
    if (firstPreview) {
        beat.timer.setTimerType(Qt::PreciseTimer);
        beat.timer.setInterval(5);
        QObject::connect(&beat.timer, &QTimer::timeout, [&beat, &document] {
            beat.longestGap = std::max(beat.longestGap, beat.sinceLastCall.nsecsElapsed());
            beat.sinceLastCall.start();
            QMBDocument* shown = document();
            QMPreviewWebView* view = shown ? shown->auctionWebView() : nullptr;
            if (!view || !view->isPageConnected() || view->loadGeneration() <= beat.reloadedFrom)
                return;
            if (beat.reloadedFrom < 0) {
                // The first page: then the same page once more, as a change of the listing asks.
                beat.firstPreviewCpuMilliseconds = (mainThreadCpuSeconds() - beat.cpuAtStart) * 1e3;
                beat.reloadedFrom = view->loadGeneration();
                beat.longestGap = 0;
                shown->reloadAuctionPreview();
                return;
            }
            std::printf("preview %.1f %.1f\n", beat.firstPreviewCpuMilliseconds, double(beat.longestGap) / 1e6);
            std::fflush(stdout);
            ::_exit(0);
        });
    } else {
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
    }
    beat.sinceLastCall.start();
    if (firstPreview)
        beat.timer.start();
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
BENCHMARK(openLongDescriptionsInPairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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
    if (argc == 3 && (std::strcmp(argv[1], "--open") == 0 || std::strcmp(argv[1], "--first-preview") == 0))
        return openAsTheProgramDoes(argc, argv, QString::fromLocal8Bit(argv[2]),
                                    std::strcmp(argv[1], "--first-preview") == 0);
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
