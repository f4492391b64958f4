// `qv-upload` over 100 listing documents on disk, each with three camera pictures of its own (4032 x
// 3024 JPEG of about 3.7 MB, written when the benchmark starts; all 300 differ, so that no picture
// is written, hashed or reduced once for several documents), and over the first 10 of them, made by
// `qv-listing create` as a seller makes them, against a loopback fake of the Trading API and the
// picture service that answers every call after 50 ms. The tool runs as sellers run it: a process
// of its own that reads the documents, takes their pictures out, checks, uploads and lists.
//
// The clock runs from the start of the process to its end. The reference is the time the run
// cannot beat: the larger of the bound the envelope queue's width sets (all calls, 50 ms each, run
// width at a time) and the tool's own CPU time (user and system, as the kernel counts it for the
// finished process) divided by the machine's cores. The goal is at most 1.2 times it for 100
// documents. Each run is paired with one of the tool with the allocator as glibc sets it
// (support/AllocatorSides.h), in turns, to show what the tuning
// gives. The time from the start to the first call the fake receives is printed as well
// ("first_call_s"), with its goal of a second. The documents are kept between runs, and
// repetitions run in one process.

#include "platform/core/UserDefaults.h"
#include "support/AllocatorSides.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"
#include "support/SlowListingReplies.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"
#include "tests/support/ebay/Site77Listing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

constexpr int kDocuments = 100;
constexpr int kPicturesPerDocument = 3;
constexpr auto kLatency = 50ms;
// The envelope queue's width the tool runs with (the preference's default).
constexpr int kQueueWidth = 4;
constexpr double kFirstCallGoalSeconds = 1.0;

double childCPUSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first call of the last run, printed after the table.
double s_firstCallSeconds = -1;
// At most this many times the floor, on a quiet machine, for the 100 documents. Ten documents'
// calls take little longer than the tool's start and the last listing's own calls, which the floor
// leaves out and a hundred documents share: their ratio is printed without a goal.
constexpr double kGoal = 1.2;

double queueWidthBound(int documents)
{
    const double calls = documents * (2.0 + kPicturesPerDocument);
    return calls * std::chrono::duration<double>(kLatency).count() / kQueueWidth;
}

// The documents, made once and kept between runs beside the camera pictures (the same pictures
// give the same documents), in the system's temporary folder: first asked for before a run's own
// folders stand in for it, which go with the run and took the documents with them.
struct Documents
{
    QStringList paths;
    QString error;
};

Documents& documents()
{
    static Documents made = [] {
        Documents documents;
        const QDir kept(QDir::temp().filePath(QStringLiteral("qv-bench-upload-documents")));
        QDir().mkpath(kept.path());
        QStringList pictures;
        for (int index = 0; index < kDocuments; ++index) {
            const QString path = kept.filePath(QStringLiteral("lamp%1.qvlisting").arg(index));
            documents.paths << path;
            if (QFileInfo(path).size() > 0)
                continue;
            // The seeds of the operation manager's upload benchmark: both read the same kept files.
            if (pictures.isEmpty())
                pictures = dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(),
                                                          kDocuments * kPicturesPerDocument, 1000);
            if (pictures.isEmpty()) {
                documents.error = QStringLiteral("the camera pictures could not be written");
                return documents;
            }
            const QString listing = kept.filePath(QStringLiteral("listing%1.json").arg(index));
            QFile json(listing);
            QJsonObject values = dw::test::site77ListingFields();
            values.insert(QStringLiteral("title"), QStringLiteral("Oak lamp %1").arg(index));
            if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(values).toJson()) < 0) {
                documents.error = QStringLiteral("cannot write %1").arg(listing);
                return documents;
            }
            json.close();
            // Written under another name and then renamed, so that a document kept is a whole one.
            const QString partial = path + QStringLiteral(".partial");
            if (QProcess::execute(QStringLiteral(DW_QV_LISTING),
                                  QStringList{QStringLiteral("create"), listing, partial} +
                                      pictures.mid(qsizetype(index) * kPicturesPerDocument, kPicturesPerDocument)) !=
                    0 ||
                !QFile::rename(partial, path)) {
                documents.error = QStringLiteral("qv-listing create failed");
                return documents;
            }
        }
        return documents;
    }();
    return made;
}

// The first `state.range(0)` of the documents.
void qvUploadOfDocuments(benchmark::State& state)
{
    const int count = int(state.range(0));
    const Documents& made = documents();
    dw::test::TemporaryXdg xdg;
    // What a seller set up in the application has: a location, an account, site 77's stores.
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("Austin"), QStringLiteral("location"));
    defaults.setObject(QStringLiteral("seller"), QStringLiteral("defaultAccountID"));
    (void)defaults.synchronize();
    for (const char* kind : {"Categories", "Attributes"}) {
        const QString folder = xdg.path(QStringLiteral("data/QuillmartVodar/%1").arg(QLatin1String(kind)));
        const QString name = QStringLiteral("%1.site77.sqlite").arg(QLatin1String(kind));
        if (!QDir().mkpath(folder) ||
            !QFile::copy(QStringLiteral(DW_TOOLS_TEST_STORES "/") + name, folder + u'/' + name)) {
            state.SkipWithError("cannot install the category stores");
            return;
        }
    }
    const QString tokenFile = xdg.path(QStringLiteral("token"));
    QFile token(tokenFile);
    if (!token.open(QIODevice::WriteOnly) || token.write("secret-token\n") < 0) {
        state.SkipWithError("cannot write the token");
        return;
    }
    token.close();
    if (!made.error.isNull()) {
        state.SkipWithError(qPrintable(made.error));
        return;
    }

    // One run of the tool against fakes of its own; its wall-clock and CPU seconds, or a failure.
    struct Run
    {
        double seconds = -1;
        double cpuSeconds = -1;
        QString failure;
    };
    const auto runTool = [&](bool tunedAllocator) {
        // Each run lists documents that were never listed, as the first did: the records an earlier
        // run left would refuse a listing again, spare its picture uploads or its reading of the
        // pictures.
        for (const char* left : {"data/QuillmartVodar/ListingUUIDs", "data/Quillmart", "cache/QuillmartVodar"})
            (void)QDir(xdg.path(QLatin1String(left))).removeRecursively();
        dw::test::FakeTradingApi ebay;
        dw::test::FakeTradingApi pictureService;
        dw::bench::answerListingCallsAfter(ebay, pictureService, kLatency);
        QProcess tool;
        const QProcessEnvironment environment = dw::bench::environmentWithAllocator(tunedAllocator);
        tool.setProcessEnvironment(environment);
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setStandardErrorFile(xdg.path(QStringLiteral("errors.txt")));
        const double cpuBefore = childCPUSeconds();
        QElapsedTimer clock;
        clock.start();
        tool.start(QStringLiteral(DW_QV_UPLOAD),
                   QStringList{QStringLiteral("--api"), ebay.url(), QStringLiteral("--pictures"), pictureService.url(),
                               QStringLiteral("--token-file"), tokenFile} +
                       made.paths.mid(0, count));
        // The first call, or the tool's end without one (a run that fails says so at once).
        while (ebay.requestCount() == 0 && tool.state() != QProcess::NotRunning && clock.elapsed() < 120000)
            (void)(ebay.waitForRequests(1, 20ms) || tool.waitForFinished(20));
        if (tunedAllocator && ebay.requestCount() > 0)
            s_firstCallSeconds = double(clock.nsecsElapsed()) / 1e9;
        const bool ended = tool.waitForFinished(-1);
        Run run;
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        run.cpuSeconds = childCPUSeconds() - cpuBefore;
        // A crash or a run that did not list every document is a failure, printed, never a time.
        if (!ended || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0 ||
            ebay.requests(QStringLiteral("AddItem")).size() != size_t(count)) {
            QFile errors(xdg.path(QStringLiteral("errors.txt")));
            const QByteArray said = errors.open(QIODevice::ReadOnly) ? errors.read(2000) : QByteArray();
            run.failure =
                QStringLiteral("qv-upload failed (%1, %2 listed): %3")
                    .arg(tool.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit %1").arg(tool.exitCode())
                                                                   : QStringLiteral("crashed"))
                    .arg(ebay.requests(QStringLiteral("AddItem")).size())
                    .arg(QString::fromUtf8(said));
        }
        return run;
    };

    // Both sides in turns, each iteration the other first, so that both meet the same load.
    bool tunedFirst = true;
    for (auto _ : state) {
        Run tuned;
        Run plain;
        if (tunedFirst) {
            tuned = runTool(true);
            plain = runTool(false);
        } else {
            plain = runTool(false);
            tuned = runTool(true);
        }
        tunedFirst = !tunedFirst;
        for (const Run* run : {&tuned, &plain}) {
            if (!run->failure.isNull()) {
                state.SkipWithError(qPrintable(run->failure));
                return;
            }
        }
        state.SetIterationTime(tuned.seconds);
        // The reference: what neither the network's slots nor the machine's cores allow to beat.
        const double perCore = tuned.cpuSeconds / std::max(1, QThread::idealThreadCount());
        const std::string name = "qv-upload of " + std::to_string(count) + " documents";
        dw::bench::recordPair(name, "floor: queue width or CPU / cores", count == kDocuments ? kGoal : 0.0,
                              tuned.seconds, std::max(queueWidthBound(count), perCore));
        // The same run with the allocator as glibc sets it, as the tool started before it was tuned:
        // shown, not held to a goal. The decoders now read from blocks each worker keeps, which left
        // the tool little fresh memory for the tuning to spare (about 1.0 here); the upload copies'
        // own benchmark (operations_bench, Allocator) holds the tuning to its gain.
        dw::bench::recordPair(name, "allocator as glibc sets it", 0.0, tuned.seconds, plain.seconds);
        dw::bench::recordPair(name + " (CPU)", "allocator as glibc sets it (CPU)", 0.0, tuned.cpuSeconds,
                              plain.cpuSeconds);
        state.counters["tool_cpu_s"] = tuned.cpuSeconds;
        state.counters["queue_width_bound_s"] = queueWidthBound(count);
        state.counters["cpu_per_core_s"] = perCore;
    }
    state.counters["first_call_s"] = s_firstCallSeconds;
    state.counters["calls"] = count * (2.0 + kPicturesPerDocument);
}

} // namespace

BENCHMARK(qvUploadOfDocuments)->Arg(kDocuments)->Iterations(2)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(qvUploadOfDocuments)->Arg(10)->Iterations(8)->Unit(benchmark::kSecond)->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = dw::bench::runWithRatios(argc, argv, {});
    if (s_firstCallSeconds < 0)
        return status;
    const bool within = s_firstCallSeconds <= kFirstCallGoalSeconds;
    std::printf("qv-upload first call after %.3f s (goal %.1f s)%s\n", s_firstCallSeconds, kFirstCallGoalSeconds,
                within ? "" : "  (above the goal)");
    return within ? status : 1;
}
