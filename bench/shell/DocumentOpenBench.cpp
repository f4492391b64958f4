// Opening a listing document, timed as the seller waits for it: the program itself (its own
// main(), with the crash handler, the single-instance hand-over, the console recording and the
// launch steps) started with the document as its argument in a home of its own, from the start of
// the process until its window shows every picture (the preview's page made with every picture's
// copy and loaded, the pictures list's thumbnails made) and then the whole process tree, the web
// engine's processes included, has been quiet for 700 ms (tests/support/ProgramOpening.h). A
// document with 24 camera pictures (4032 x 3024 JPEG of about 3.7 MB, support/CameraPictures.h) is
// opened beside one with a single such picture, and that one beside a minimal window of the web
// engine (this program started with "--reference PAGE") showing a page of the same size with the
// same picture, in interleaved pairs whose order takes turns. The launch is a seller's: a first
// start (the update question waits for an answer, no category data), and a seller who answered
// it before and has their site's category data. A start that crashes, ends early or never shows
// its pictures is a failure: the benchmark says so and ends with status 1. The CPU time of each
// opening's process tree up to its quiet stretch is compared as well: on a machine that others
// keep busy, the wall clock shows their share as much as ours.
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
//         scripts/wm-session build/bench/shell/shell_bench --benchmark_filter=openDocuments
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
#include "tests/support/ProgramOpening.h"
#include "tests/support/TemporaryXdg.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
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
    // One site's category stores, as a returning seller has them (none when the build has none),
    // and the two documents for that site (a document of another site asks to be converted).
    QString categoryStores;
    QString picturesOfTheStoresSite;
    QString onePictureOfTheStoresSite;
    // The one-picture document's page as the program made it, its pictures' copies beside it.
    QString referencePage;
};

Fixture* s_fixture = nullptr;

void writeDocument(const QString& path, const QStringList& pictureFiles, int siteID = 0)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Pictures of a camera"));
    item->setSiteID(siteID);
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
    const QString stores = s_fixture->xdg.path(QStringLiteral("stores"));
    QDir().mkpath(stores);
    for (const char* name : {"Categories.site77.sqlite", "Attributes.site77.sqlite"}) {
        if (QFile::copy(QStringLiteral(DW_CATEGORY_STORES "/") + QLatin1String(name),
                        stores + u'/' + QLatin1String(name)))
            s_fixture->categoryStores = stores;
    }
    s_fixture->picturesOfTheStoresSite = s_fixture->pictures;
    s_fixture->onePictureOfTheStoresSite = s_fixture->onePicture;
    if (s_fixture->categoryStores.isEmpty()) {
        std::printf("No category stores in %s (build shell_tests): returning sellers open without category data\n",
                    DW_CATEGORY_STORES);
        return;
    }
    s_fixture->picturesOfTheStoresSite = s_fixture->xdg.path(QStringLiteral("pictures77.qvlisting"));
    writeDocument(s_fixture->picturesOfTheStoresSite, files, 77);
    s_fixture->onePictureOfTheStoresSite = s_fixture->xdg.path(QStringLiteral("one picture77.qvlisting"));
    writeDocument(s_fixture->onePictureOfTheStoresSite, files.mid(0, 1), 77);
}

// The programs the openings start.
QString program()
{
    return QStringLiteral(DW_PROGRAM);
}

// A failure of an opening, said at once; the benchmark ends with status 1.
bool s_failed = false;

void fail(const std::string& what, const QString& why)
{
    s_failed = true;
    std::printf("FAILED: %s: %s\n", what.c_str(), qPrintable(why));
    std::fflush(stdout);
}

// The launch as a seller has it.
enum class Launch {
    FirstStart, // a fresh home: the update question waits, no category data
    Returning,  // the question answered before, the site's category data there
};

struct Opening
{
    double quietSeconds = 0;
    double shownSeconds = 0;
    // The CPU time of the program and the processes it started, up to its quiet stretch.
    double treeCpuSeconds = 0;
    double residentMB = 0;
    bool ok = false;
};

// Runs the event loop until the opening is done or has ended, four minutes at most; the time waited,
// in milliseconds.
qint64 waitForTheEnd(const dw::test::ProgramOpening& opening)
{
    QElapsedTimer limit;
    limit.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (opening.isDone() || opening.hasEnded() || limit.elapsed() >= 240000)
            loop.quit();
    });
    check.start();
    loop.exec();
    return limit.elapsed();
}

// Runs one opening to its end: done, ended, or no end after four minutes. A home of its own for
// every start, so that every opening is a first one; removed afterwards outside the clock.
Opening runOpening(const std::string& what, dw::test::ProgramOpening::Options options)
{
    QTemporaryDir home(s_fixture->xdg.path(QStringLiteral("run-XXXXXX")));
    options.home = home.path();
    dw::test::ProgramOpening opening(std::move(options));
    Opening result;
    if (!opening.start()) {
        fail(what, opening.endDescription());
        return result;
    }
    const qint64 waited = waitForTheEnd(opening);
    if (opening.hasEnded()) {
        fail(what, opening.endDescription());
        return result;
    }
    if (!opening.isDone()) {
        fail(what, QStringLiteral("no window showing every picture and quiet after %1 s").arg(waited / 1000));
        opening.stop();
        return result;
    }
    opening.stop();
    result.quietSeconds = *opening.quietSeconds();
    result.shownSeconds = *opening.shownSeconds();
    result.treeCpuSeconds = opening.treeCpuSeconds();
    result.residentMB = opening.residentPeakMegabytes();
    result.ok = true;
    return result;
}

// The program opening the document of 24 pictures (`many`) or of one, as the launch has it.
dw::test::ProgramOpening::Options programOptions(bool many, Launch launch)
{
    dw::test::ProgramOpening::Options options;
    options.program = program();
    if (launch == Launch::Returning)
        options.arguments = {many ? s_fixture->picturesOfTheStoresSite : s_fixture->onePictureOfTheStoresSite};
    else
        options.arguments = {many ? s_fixture->pictures : s_fixture->onePicture};
    options.returningSeller = launch == Launch::Returning;
    if (launch == Launch::Returning)
        options.categoryStores = s_fixture->categoryStores;
    return options;
}

dw::test::ProgramOpening::Options referenceOptions()
{
    dw::test::ProgramOpening::Options options;
    options.program = s_fixture->program;
    options.arguments = {QStringLiteral("--reference"), s_fixture->referencePage};
    return options;
}

// The page is written as the program first loads it, with placeholders where the picture's copy
// goes: the window swaps the copy in once it is made, but the page is not written again. The
// reference shows the copy in their place, as the program's window ends up showing it.
bool showCopyInReferencePage(const QString& copiesFolder)
{
    const QFileInfoList copies = QDir(copiesFolder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files);
    QFile file(s_fixture->referencePage);
    if (copies.size() != 1 || !file.open(QIODevice::ReadOnly)) {
        fail("the reference page",
             QStringLiteral("not one picture copy in %1 (%2)").arg(copiesFolder).arg(copies.size()));
        return false;
    }
    QString page = QString::fromUtf8(file.readAll());
    file.close();
    const qsizetype length = page.size();
    page.replace(QRegularExpression(QStringLiteral(R"(file://[^"']*/PicturePending\.svg(#[0-9-]+)?)")),
                 QUrl::fromLocalFile(copies.first().absoluteFilePath()).toString());
    if (page.size() == length || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(page.toUtf8()) < 0) {
        fail("the reference page", QStringLiteral("its picture placeholders could not be replaced by the copy"));
        return false;
    }
    return true;
}

// The page of the one-picture document, as the program writes it when asked to (the user default
// "writeDescriptionToDesktop"): the reference window shows it, with the same picture copies.
bool captureReferencePage()
{
    const QString home = s_fixture->xdg.path(QStringLiteral("page"));
    QDir().mkpath(home + QStringLiteral("/Desktop"));
    dw::test::ProgramOpening::Options options = programOptions(false, Launch::FirstStart);
    options.home = home;
    options.defaults.insert(QStringLiteral("writeDescriptionToDesktop"), true);
    dw::test::ProgramOpening opening(std::move(options));
    if (!opening.start())
        return false;
    waitForTheEnd(opening);
    opening.stop();
    s_fixture->referencePage = home + QStringLiteral("/Desktop/Pictures of a camera_preview.html");
    if (opening.isDone() && QFileInfo::exists(s_fixture->referencePage))
        return showCopyInReferencePage(home + QStringLiteral("/cache/QuillmartVodar/previews"));
    fail("the reference page",
         opening.hasEnded() ? opening.endDescription()
                            : QStringLiteral("the program did not write the one-picture document's page (%1 there)")
                                  .arg(QDir(home + QStringLiteral("/Desktop")).entryList(QDir::Files).join(u',')));
    return false;
}

// Pairs of openings, the order within a pair taking turns: 24 pictures beside one, and one beside
// the web engine's window alone.
void openDocumentsInPairs(benchmark::State& state, Launch launch)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server with a window manager: run it under xvfb-run and scripts/wm-session");
        return;
    }
    static const bool captured = captureReferencePage();
    if (!captured) {
        state.SkipWithError("no reference page: see the failure above");
        return;
    }
    const std::string kind = launch == Launch::FirstStart ? "first start" : "returning";
    int pair = 0;
    double residentMB = 0;
    for (auto _ : state) {
        Opening many;
        Opening one;
        Opening reference;
        const auto openMany = [&] { many = runOpening("24 camera pictures, " + kind, programOptions(true, launch)); };
        const auto openOne = [&] { one = runOpening("1 camera picture, " + kind, programOptions(false, launch)); };
        const auto openReference = [&] { reference = runOpening("the web engine's window", referenceOptions()); };
        if (pair++ % 2 == 0) {
            openMany();
            openOne();
            openReference();
        } else {
            openReference();
            openOne();
            openMany();
        }
        if (!many.ok || !one.ok || !reference.ok) {
            state.SetIterationTime(1);
            continue;
        }
        state.SetIterationTime(many.quietSeconds + one.quietSeconds);
        dw::bench::recordPair("open 24 pictures, " + kind + ": idle", "open 1 picture, " + kind + ": idle", 1.2,
                              many.quietSeconds, one.quietSeconds);
        dw::bench::recordPair("open 1 picture, " + kind + ": idle", "web engine window, same page: idle", 1.2,
                              one.quietSeconds, reference.quietSeconds);
        dw::bench::recordPair("open 24 pictures, " + kind + ": all shown", "open 1 picture, " + kind + ": all shown", 0,
                              many.shownSeconds, one.shownSeconds);
        // What the openings cost the machine, which a busy machine's wall clock does not show.
        dw::bench::recordPair("open 24 pictures, " + kind + ": CPU", "open 1 picture, " + kind + ": CPU", 0,
                              many.treeCpuSeconds, one.treeCpuSeconds);
        residentMB = std::max(residentMB, many.residentMB);
    }
    state.counters["resident_MB_24"] = residentMB;
}

// The child of the reference: a window of the web engine alone, as large as a document window,
// showing the page. Once it has loaded, it says so where the program says its pictures show.
int showTheReferencePage(int argc, char** argv, const QString& page)
{
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1024, 680);
    view.show();
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        const QString folder = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/QuillmartVodar");
        QDir().mkpath(folder);
        QFile log(folder + QStringLiteral("/console.log"));
        if (!ok || !log.open(QIODevice::Append))
            ::_exit(3);
        log.write("the reference page shows all 1 pictures\n");
    });
    view.load(QUrl::fromLocalFile(page));
    return QApplication::exec();
}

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

double mainThreadCpuSeconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// The child of the long descriptions: the application's start-up with one document named on its
// command line. It reports, in milliseconds, the main thread's CPU time from the open request to
// the first preview page loaded and connected, and the longest stretch in which the main thread
// served nothing while the page is then made and loaded once more, as a change of the listing
// has it made ("preview <cpu> <stretch>").
int firstPreviewAsTheProgramMakesIt(int argc, char** argv, const QString& path)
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
    const auto document = []() -> QMBDocument* {
        const auto documents = QMBDocumentController::sharedDocumentController().documents();
        return documents.isEmpty() ? nullptr : documents.first();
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
            shown->perform(QMBDocumentCommand::reloadAuctionPreview);
            return;
        }
        std::printf("preview %.1f %.1f\n", beat.firstPreviewCpuMilliseconds, double(beat.longestGap) / 1e6);
        std::fflush(stdout);
        ::_exit(0);
    });
    beat.sinceLastCall.start();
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

BENCHMARK_CAPTURE(openDocumentsInPairs, firstStart, Launch::FirstStart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(openDocumentsInPairs, returning, Launch::Returning)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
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
    if (argc == 3 && std::strcmp(argv[1], "--first-preview") == 0)
        return firstPreviewAsTheProgramMakesIt(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--reference") == 0)
        return showTheReferencePage(argc, argv, QString::fromLocal8Bit(argv[2]));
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
    // A start that crashed, ended early or never showed its pictures fails the run.
    return s_failed ? 1 : status;
}
