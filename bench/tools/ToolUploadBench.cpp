// `qv-upload` over 100 listing documents on disk, each with three camera pictures of its own (4032 x
// 3024 JPEG of about 3.7 MB, written when the benchmark starts; all 300 differ, so that no picture
// is written, hashed or reduced once for several documents), and over the first 10 of them, made by
// `qv-listing create` as a seller makes them, against a loopback fake of the Trading API and the
// picture service that answers every call after 50 ms. The tool runs as sellers run it: a process
// of its own that reads the documents, takes their pictures out, checks, uploads and lists.
//
// The clock runs as the seller waits: from the moment the process is asked for to its exit, so
// that the tool's start (libraries, settings, the sites' table, the category stores), the last
// listing's own calls and its end (threads joined, files flushed) all count. The fake's own work
// on a request (reading it) counts in the latency, as a distant eBay's does.
//
// The floor is the time the run cannot beat: every call's latency with the envelope queue's width
// of calls under way at all times (all calls, 50 ms each, width at a time), or, where that is more,
// the tool's own CPU time (user and system, as the kernel counts it for the finished process)
// divided by the machine's cores. Nothing else is added: starting, reading the documents, making
// the pictures' upload copies and ending are the tool's to hide behind the calls. The goal is at
// most 1.2 times the floor for 100 documents. Where the time above it goes is printed beside it:
// until the first call the fake receives ("first_call_s", with a goal of its own of a second),
// between the first call and the last answer beyond the floor ("calls_beyond_floor_s": send slots
// left idle), and from the last answer to the exit ("end_s").
//
// Each run is paired with one of the tool with the allocator as glibc sets it
// (support/AllocatorSides.h), in turns, to show what the tuning gives. The documents are kept
// between runs, and repetitions run in one process.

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

    // One run of the tool against fakes of its own: its wall-clock and CPU seconds, where its time
    // went, or a failure.
    struct Run
    {
        double seconds = -1;
        double cpuSeconds = -1;
        double firstCallSeconds = -1;  // from the start to the first call received
        double lastAnswerSeconds = -1; // from the start to the last call's answer
        QString failure;
    };
    const auto runTool = [&](bool tunedAllocator) {
        // Each run lists documents that were never listed, as the first did: the records an earlier
        // run left would refuse a listing again, spare its picture uploads or its reading of the
        // pictures.
        for (const char* left : {"data/QuillmartVodar/ListingRecords", "data/Quillmart", "cache/QuillmartVodar"})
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
        const auto started = std::chrono::steady_clock::now();
        tool.start(QStringLiteral(DW_QV_UPLOAD),
                   QStringList{QStringLiteral("--api"), ebay.url(), QStringLiteral("--pictures"), pictureService.url(),
                               QStringLiteral("--token-file"), tokenFile} +
                       made.paths.mid(0, count));
        const bool ended = tool.waitForFinished(-1);
        const auto exited = std::chrono::steady_clock::now();
        const auto secondsSinceStart = [&](std::chrono::steady_clock::time_point moment) {
            return std::chrono::duration<double>(moment - started).count();
        };
        Run run;
        run.seconds = secondsSinceStart(exited);
        run.cpuSeconds = childCPUSeconds() - cpuBefore;
        std::vector<dw::test::TradingApiRequest> calls = ebay.requests();
        for (auto& upload : pictureService.requests())
            calls.push_back(std::move(upload));
        if (!calls.empty()) {
            const auto [first, last] =
                std::minmax_element(calls.begin(), calls.end(),
                                    [](const auto& a, const auto& b) { return a.http.receivedAt < b.http.receivedAt; });
            run.firstCallSeconds = secondsSinceStart(first->http.receivedAt);
            run.lastAnswerSeconds = secondsSinceStart(last->http.receivedAt + kLatency);
        }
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
        state.counters["calls_beyond_floor_s"] =
            tuned.lastAnswerSeconds - tuned.firstCallSeconds - queueWidthBound(count);
        state.counters["end_s"] = tuned.seconds - tuned.lastAnswerSeconds;
        s_firstCallSeconds = tuned.firstCallSeconds;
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
