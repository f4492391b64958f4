// Saving a listing document with 24 camera pictures of about 3.7 MB, as the seller waits for it:
// the whole save, the flush to disk included. The picture files are embedded as they are, so the
// time is that of copying the files into the document's file. `qv-listing create` writes the
// document beside `cat` of the same picture files into one file followed by `sync` of that file
// (both processes, started the same way, taken in turns). The save in this process is timed as
// well, and the document kept in memory, for comparison.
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
BENCHMARK(catAndSyncOf24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveDocumentWith24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(documentDataWith24Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    pictureFiles();
    return dw::bench::runWithRatios(argc, argv, {{"qvListingCreateWith24Pictures", "catAndSyncOf24Pictures", 2.0}}, 5);
}
