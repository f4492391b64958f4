// `qv-upload` over 100 listing documents on disk, each with three camera pictures of its own (4032 x
// 3024 JPEG of about 3.7 MB, written when the benchmark starts; all 300 differ, so that no picture
// is written, hashed or reduced once for several documents), made by `qv-listing create` as a
// seller makes them, against a loopback fake of the Trading API and the
// picture service that answers every call after 50 ms. The tool runs as sellers run it: a process
// of its own that reads the documents, takes their pictures out, checks, uploads and lists.
//
// The clock runs from the start of the process to its end. The reference is the time the run
// cannot beat: the larger of the bound the envelope queue's width sets (all calls, 50 ms each, run
// width at a time) and the tool's own CPU time (user and system, as the kernel counts it for the
// finished process) divided by the machine's cores. The goal is at most 1.3 times it. The time
// from the start to the first call the fake receives is printed as well ("first_call_s"), with its
// goal of a second.

#include "platform/core/UserDefaults.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

// What the run measured, for the reference and the lines printed after the table.
double s_toolCPUSeconds = -1;
double s_firstCallSeconds = -1;

double queueWidthBound()
{
    const double calls = kDocuments * (2.0 + kPicturesPerDocument);
    return calls * std::chrono::duration<double>(kLatency).count() / kQueueWidth;
}

// The documents, made once, in a folder that lives as long as the process.
struct Documents
{
    QTemporaryDir folder;
    QStringList paths;
    QString error;
};

Documents& documents()
{
    static Documents made = [] {
        Documents documents;
        // The seeds of the operation manager's upload benchmark: both read the same kept files.
        const QStringList pictures = dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(),
                                                                    kDocuments * kPicturesPerDocument, 1000);
        if (pictures.isEmpty()) {
            documents.error = QStringLiteral("the camera pictures could not be written");
            return documents;
        }
        for (int index = 0; index < kDocuments; ++index) {
            const QString listing = documents.folder.filePath(QStringLiteral("listing%1.json").arg(index));
            QFile json(listing);
            QJsonObject values = dw::test::site77ListingFields();
            values.insert(QStringLiteral("title"), QStringLiteral("Oak lamp %1").arg(index));
            if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(values).toJson()) < 0) {
                documents.error = QStringLiteral("cannot write %1").arg(listing);
                return documents;
            }
            json.close();
            const QString path = documents.folder.filePath(QStringLiteral("lamp%1.qvlisting").arg(index));
            if (QProcess::execute(QStringLiteral(DW_QV_LISTING),
                                  QStringList{QStringLiteral("create"), listing, path} +
                                      pictures.mid(qsizetype(index) * kPicturesPerDocument, kPicturesPerDocument)) !=
                0) {
                documents.error = QStringLiteral("qv-listing create failed");
                return documents;
            }
            documents.paths << path;
        }
        return documents;
    }();
    return made;
}

void qvUploadOfDocuments(benchmark::State& state)
{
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
    const Documents& made = documents();
    if (!made.error.isNull()) {
        state.SkipWithError(qPrintable(made.error));
        return;
    }

    dw::test::FakeTradingApi ebay;
    dw::test::FakeTradingApi pictureService;
    dw::bench::answerListingCallsAfter(ebay, pictureService, kLatency);

    for (auto _ : state) {
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.setStandardErrorFile(xdg.path(QStringLiteral("errors.txt")));
        const double cpuBefore = childCPUSeconds();
        QElapsedTimer clock;
        clock.start();
        tool.start(QStringLiteral(DW_QV_UPLOAD),
                   QStringList{QStringLiteral("--api"), ebay.url(), QStringLiteral("--pictures"), pictureService.url(),
                               QStringLiteral("--token-file"), tokenFile} +
                       made.paths);
        if (ebay.waitForRequests(1, 120s))
            s_firstCallSeconds = double(clock.nsecsElapsed()) / 1e9;
        const bool ended = tool.waitForFinished(-1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        s_toolCPUSeconds = childCPUSeconds() - cpuBefore;
        // A crash or a run that did not list every document is a failure, printed, never a time.
        if (!ended || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0 ||
            ebay.requests(QStringLiteral("AddItem")).size() != size_t(kDocuments)) {
            QFile errors(xdg.path(QStringLiteral("errors.txt")));
            const QByteArray said = errors.open(QIODevice::ReadOnly) ? errors.read(2000) : QByteArray();
            state.SkipWithError(qPrintable(QStringLiteral("qv-upload failed (%1, %2 listed): %3")
                                               .arg(tool.exitStatus() == QProcess::NormalExit
                                                        ? QStringLiteral("exit %1").arg(tool.exitCode())
                                                        : QStringLiteral("crashed"))
                                               .arg(ebay.requests(QStringLiteral("AddItem")).size())
                                               .arg(QString::fromUtf8(said))));
            s_toolCPUSeconds = -1;
            break;
        }
    }
    state.counters["first_call_s"] = s_firstCallSeconds;
    state.counters["tool_cpu_s"] = s_toolCPUSeconds;
    state.counters["calls"] = kDocuments * (2.0 + kPicturesPerDocument);
}

// The reference: what neither the network's slots nor the machine's cores allow to beat.
void qvUploadFloor(benchmark::State& state)
{
    if (s_toolCPUSeconds < 0) {
        state.SkipWithError("the upload did not run");
        return;
    }
    const double perCore = s_toolCPUSeconds / std::max(1, QThread::idealThreadCount());
    const double floor = std::max(queueWidthBound(), perCore);
    for (auto _ : state)
        state.SetIterationTime(floor);
    state.counters["queue_width_bound_s"] = queueWidthBound();
    state.counters["cpu_per_core_s"] = perCore;
}

} // namespace

BENCHMARK(qvUploadOfDocuments)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(qvUploadFloor)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = dw::bench::runWithRatios(argc, argv, {{"qvUploadOfDocuments", "qvUploadFloor", 1.3}});
    if (s_firstCallSeconds < 0)
        return status;
    const bool within = s_firstCallSeconds <= kFirstCallGoalSeconds;
    std::printf("qv-upload first call after %.3f s (goal %.1f s)%s\n", s_firstCallSeconds, kFirstCallGoalSeconds,
                within ? "" : "  (above the goal)");
    return within ? status : 1;
}
