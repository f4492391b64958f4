// Saving a listing document with 24 camera pictures of about 3.7 MB, as the seller waits for it:
// the whole save, the flush to disk included. The picture files are embedded as they are, so the
// time is that of copying the files into the document's file. `qv-listing create` writes the
// document beside `cat` of the same picture files into one file followed by `sync` of that file
// (both processes, started the same way, taken in turns). The save in this process is timed as
// well, and the document kept in memory, for comparison. Beside the times, the peak memory of
// `qv-listing create` with 24 and with 96 pictures (its resident high-water mark as the kernel
// counts it, as /usr/bin/time reports it): a save streams the pictures, so the two stay within a few MB.
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int kPictures = 24;

const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Camera pictures of about 3.7 MB (support/CameraPictures.h).
const QStringList& pictureFiles()
{
    static const QStringList files = dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), kPictures);
    return files;
}

qint64 pictureBytes()
{
    qint64 bytes = 0;
    for (const QString& path : pictureFiles())
        bytes += QFileInfo(path).size();
    return bytes;
}

std::shared_ptr<QMEbayItem> listingWithPictures()
{
    auto item = std::make_shared<QMEbayItem>();
    QList<std::shared_ptr<QMEbayImage>> pictures;
    for (const QString& path : pictureFiles())
        pictures << std::make_shared<QMEbayImage>(path, QString());
    item->setImages(pictures);
    return item;
}

void run(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state) {
        if (QProcess::execute(program, arguments) != 0) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * pictureBytes());
}

void qvListingCreateWith24Pictures(benchmark::State& state)
{
    const QString listing = folder().filePath(QStringLiteral("listing.json"));
    QFile json(listing);
    if (!json.open(QIODevice::WriteOnly) || json.write(R"({"title": "Two dozen pictures"})") < 0) {
        state.SkipWithError("cannot write the listing");
        return;
    }
    json.close();
    run(state, QStringLiteral(DW_QV_LISTING),
        QStringList{QStringLiteral("create"), listing, folder().filePath(QStringLiteral("made.qvlisting"))} +
            pictureFiles());
}

// The peak resident memory of `qv-listing create` over `count` pictures, in MB; negative when
// it failed. Measured by /usr/bin/time, which forks the tool from a small process: a child forked
// from this one would be charged this process's own memory as its peak.
double qvListingCreatePeakMegabytes(int count)
{
    const QStringList files = dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), count);
    if (files.isEmpty())
        return -1;
    const QString listing = folder().filePath(QStringLiteral("peak.json"));
    QFile json(listing);
    if (!json.open(QIODevice::WriteOnly) || json.write(R"({"title": "Many pictures"})") < 0)
        return -1;
    json.close();
    const QString peak = folder().filePath(QStringLiteral("peak.txt"));
    const QStringList arguments = QStringList{QStringLiteral("-f"),
                                              QStringLiteral("%M"),
                                              QStringLiteral("-o"),
                                              peak,
                                              QStringLiteral(DW_QV_LISTING),
                                              QStringLiteral("create"),
                                              listing,
                                              folder().filePath(QStringLiteral("peak.qvlisting"))} +
                                  files;
    if (QProcess::execute(QStringLiteral("/usr/bin/time"), arguments) != 0)
        return -1;
    QFile result(peak);
    if (!result.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double kilobytes = result.readAll().trimmed().split('\n').last().toDouble(&ok);
    return ok ? kilobytes / 1024 : -1;
}

// Peak memory of saving 24 and 96 camera pictures, each as its own process ("peak24_MB",
// "peak96_MB", "growth_MB"); the growth is printed against its goal after the table.
double s_peak24 = -1;
double s_peak96 = -1;

void qvListingCreatePeakMemory24And96(benchmark::State& state)
{
    double peak24 = 0;
    double peak96 = 0;
    for (auto _ : state) {
        peak24 = qvListingCreatePeakMegabytes(24);
        peak96 = qvListingCreatePeakMegabytes(96);
        if (peak24 < 0 || peak96 < 0) {
            state.SkipWithError("qv-listing create under /usr/bin/time failed");
            return;
        }
    }
    state.counters["peak24_MB"] = peak24;
    state.counters["peak96_MB"] = peak96;
    state.counters["growth_MB"] = peak96 - peak24;
    s_peak24 = peak24;
    s_peak96 = peak96;
}

void catAndSyncOf24Pictures(benchmark::State& state)
{
    const QString target = folder().filePath(QStringLiteral("cat.out"));
    run(state, QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"), QStringLiteral(R"(out="$1"; shift; cat "$@" > "$out" && sync "$out")"),
                    QStringLiteral("sh"), target} +
            pictureFiles());
}

// A line of /proc/self/status in kB.
double statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Beside the time, how far the resident memory rose above what it was before the save
// ("peak_growth_MB"): the peak is reset before each save (clear_refs).
void saveDocumentWith24Pictures(benchmark::State& state)
{
    const auto item = listingWithPictures();
    const QString target = folder().filePath(QStringLiteral("saved.qvlisting"));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        QString error;
        if (!QMEbayItemContainer::writeDocumentWithItem(item, target, QStringLiteral("2"), &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        growth = std::max(growth, (statusKilobytes("VmHWM:") - before) / 1024);
    }
    state.SetBytesProcessed(state.iterations() * pictureBytes());
    state.counters["peak_growth_MB"] = growth;
}

void documentDataWith24Pictures(benchmark::State& state)
{
    const auto item = listingWithPictures();
    for (auto _ : state)
        benchmark::DoNotOptimize(QMEbayItemContainer::documentDataWithItem(item));
    state.SetBytesProcessed(state.iterations() * pictureBytes());
}

} // namespace

BENCHMARK(qvListingCreateWith24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qvListingCreatePeakMemory24And96)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(1);
BENCHMARK(catAndSyncOf24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveDocumentWith24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(documentDataWith24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    pictureFiles();
    const int status =
        dw::bench::runWithRatios(argc, argv, {{"qvListingCreateWith24Pictures", "catAndSyncOf24Pictures", 2.0}}, 5);
    if (s_peak24 < 0 || s_peak96 < 0)
        return status;
    // A save streams its pictures: 96 of them take no more memory than 24, within a few MB.
    constexpr double kGoalMegabytes = 4;
    const double growth = s_peak96 - s_peak24;
    const bool within = growth <= kGoalMegabytes;
    std::printf("\nqv-listing create peak memory: 24 pictures %.1f MB, 96 pictures %.1f MB, growth %+.1f MB (goal "
                "%.0f MB)%s\n",
                s_peak24, s_peak96, growth, kGoalMegabytes, within ? "" : "  (above the goal)");
    return within ? status : 1;
}
