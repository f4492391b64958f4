// The whole life of one listing's record (its UUID kept before the call, eBay's answer settling it
// with nothing to keep), in a home where an older version had sent 100,000 listings, each of which
// left its lock file in the folder it kept the records in, beside the same in a home with none. The
// first listing sent clears what they left (and leaves that folder, which would cost more at every
// name made or looked up in it for good) and every record takes its lock file with it, so the cost
// of a record no longer grows with the listings sent before it: the goal is at most 1.2 times the
// empty home's. The ratio is of the measuring thread's CPU time (the store's own work and the
// file system's on its behalf, where a folder's size would show): a record's wall-clock time is
// mostly its waits for the disk to confirm its writes, which on a busy machine vary from one
// repetition to the next by more than the goal allows and say nothing about the folder.

#include "model/QMListingUUIDStore.h"
#include "support/BenchRatios.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEarlierListings = 100000;
constexpr double kGoal = 1.2;

const QString kUUID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

void recordLife(benchmark::State& state, int earlierListings)
{
    const dw::test::TemporaryXdg xdg;
    const QString folder = QMListingUUIDStore::olderFolderPath();
    QDir().mkpath(folder);
    for (int listing = 0; listing < earlierListings; ++listing) {
        const QByteArray lock = QFile::encodeName(folder) + "/.listing-" + QByteArray::number(listing) + ".lock";
        const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // The first listing of the run, which clears what the older version left, is not timed.
    (void)QMListingUUIDStore::keepUUIDForListing(QStringLiteral("first"), kUUID);
    (void)QMListingUUIDStore::settleListing(QStringLiteral("first"), kUUID, QString());
    int listing = 0;
    for (auto _ : state) {
        const QString identity = QStringLiteral("lamp-%1").arg(listing++);
        const auto kept = QMListingUUIDStore::keepUUIDForListing(identity, kUUID);
        if (kept.uuid.isNull() || !QMListingUUIDStore::settleListing(identity, kUUID, QString())) {
            state.SkipWithError("the record could not be kept");
            break;
        }
    }
}

void recordLifeAfter100000EarlierListings(benchmark::State& state)
{
    recordLife(state, kEarlierListings);
}

void recordLifeInAnEmptyFolder(benchmark::State& state)
{
    recordLife(state, 0);
}

} // namespace

BENCHMARK(recordLifeAfter100000EarlierListings)->Unit(benchmark::kMillisecond);
BENCHMARK(recordLifeInAnEmptyFolder)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return dw::bench::runWithRatios(argc, argv,
                                    {{.ours = "recordLifeAfter100000EarlierListings",
                                      .reference = "recordLifeInAnEmptyFolder",
                                      .goal = kGoal,
                                      .cpuTime = true}},
                                    5);
}
