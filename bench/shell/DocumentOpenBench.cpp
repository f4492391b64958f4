// Opening a listing document from the command line, timed as the seller waits for it: from the
// start of the process to its document window drawn and the event loop idle. A document with 24
// camera pictures of about 1 MB each is opened beside one with a single such picture, both the
// same way. Each opening is a process of its own: this program started again with "--open PATH",
// which starts up as the application's main() does (defaults, services, the application
// delegate, the documents named on the command line) but leaves out the launch checks that reach
// the network, and reports once its window has been drawn and nothing waits on the main thread.
// It prints its resident memory then, so that a document's bytes held twice would show.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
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
#include "support/BenchRatios.h"
#include "tests/support/TemporaryXdg.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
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
    s_fixture = new Fixture;
    s_fixture->program = QCoreApplication::applicationFilePath();
    QString error;
    if (!registerApplicationDefaultsAndTransformers(dw::UserDefaults::standard(), &error))
        qWarning("the defaults could not be registered: %s", qPrintable(error));
    QMEbayImageTransformer::installAsModelHooks();

    // Pictures with noise compress about as badly as photographs do: about 1 MB each.
    QStringList files;
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int i = 0; i < kPictures; ++i) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x + i * 10) % 256, (y + int(random.bounded(40))) % 256, int(random.bounded(256)));
        }
        const QString path = s_fixture->xdg.path(QStringLiteral("photo%1.jpg").arg(i));
        image.save(path, "JPEG", 90);
        files << path;
    }
    s_fixture->pictures = s_fixture->xdg.path(QStringLiteral("pictures.qvlisting"));
    writeDocument(s_fixture->pictures, files);
    s_fixture->onePicture = s_fixture->xdg.path(QStringLiteral("one picture.qvlisting"));
    writeDocument(s_fixture->onePicture, files.mid(0, 1));
}

// One start of the program opening `path`, timed until it reports its window drawn and idle. Each
// start has folders of its own, removed afterwards outside the clock, so that every opening is a
// first one and the pictures' copies do not pile up.
void openFromTheCommandLine(benchmark::State& state, const QString& path)
{
    state.counters["document_kB"] = double(QFileInfo(path).size()) / 1024;
    double residentMB = 0;
    for (auto _ : state) {
        QTemporaryDir home(s_fixture->xdg.path(QStringLiteral("run-XXXXXX")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(s_fixture->program, {QStringLiteral("--open"), path});
        QByteArray report;
        while (!report.contains('\n') && process.waitForReadyRead(60000))
            report += process.readAllStandardOutput();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        process.waitForFinished(60000);
        if (!report.startsWith("drawn ")) {
            state.SkipWithError("the window was not drawn");
            break;
        }
        state.SetIterationTime(seconds);
        residentMB = report.mid(6).trimmed().toDouble() / 1024;
    }
    state.counters["resident_MB"] = residentMB;
}

void openDocumentWith24Pictures(benchmark::State& state)
{
    openFromTheCommandLine(state, s_fixture->pictures);
}

void openDocumentWithOnePicture(benchmark::State& state)
{
    openFromTheCommandLine(state, s_fixture->onePicture);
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
    // left to do and is about to wait.
    struct PaintWatch : QObject
    {
        bool drawn = false;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && object->isWidgetType() &&
                qobject_cast<QMBDocument*>(static_cast<QWidget*>(object)->window()))
                drawn = true;
            return false;
        }
    } watch;
    app.installEventFilter(&watch);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&watch] {
        if (!watch.drawn)
            return;
        std::printf("drawn %ld\n", residentKilobytes());
        std::fflush(stdout);
        ::_exit(0);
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

BENCHMARK(openDocumentWithOnePicture)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(openDocumentWith24Pictures)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QV_RESOURCES_DIR"))
        qputenv("QV_RESOURCES_DIR", DW_RESOURCES);
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return openAsTheProgramDoes(argc, argv, QString::fromLocal8Bit(argv[2]));
    int status = 0;
    {
        QApplication app(argc, argv);
        prepare();
        status = dw::bench::runWithRatios(argc, argv,
                                          {{"openDocumentWith24Pictures", "openDocumentWithOnePicture", 1.5}}, 5);
        delete s_fixture;
    }
    return status;
}
