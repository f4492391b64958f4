// 100 listings with three camera pictures each (4032 x 3024 JPEG of about 3.7 MB, all 300
// different, made when the benchmark starts), uploaded through the operation manager against the
// fake Trading API and picture service, every call answered after 50 ms. The clock runs from the
// request to the last finished notification; the main thread sleeps in its event loop meanwhile.
//
// The reference is the time the upload cannot beat: the larger of the bound the envelope queue's
// width sets (all calls, 50 ms each, run width at a time) and the CPU time of the run (user and
// system of the whole process from the request to the last notification, the fake servers' few
// milliseconds included) divided by the machine's cores; each run is compared with its own. The
// goal is at most 1.2 times it. The peak resident memory of the process is printed as well: the
// copies made ahead are files, never held.

#include "DWEBay2/DWEbayConnector.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMImageUploadInformationManagerForTesting.h"
#include "Operations/QMOperationManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/NotificationCenter.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"
#include "support/SlowListingReplies.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

constexpr int kListings = 100;
constexpr int kPicturesPerListing = 3;
constexpr auto kLatency = 50ms;

class Accounts final : public QMAccountDataSource
{
public:
    QString defaultAccountID() const override { return QStringLiteral("seller"); }
    QString tokenForAccountID(const QString&) const override { return QStringLiteral("token"); }
    QString payPalAddressForAccountID(const QString&) const override { return QString(); }
};

class Connectors final : public QMOperationManagerDelegate
{
public:
    Connectors(QString api, QString pictures) : m_api(std::move(api)), m_pictures(std::move(pictures)) {}
    std::unique_ptr<DWEbayConnector> standardEbayConnector() override
    {
        return std::make_unique<DWEbayConnector>(m_api, 0, 747);
    }
    std::unique_ptr<DWEbayConnector> pictureServiceConnector() override
    {
        return std::make_unique<DWEbayConnector>(m_pictures, 0, 747);
    }

private:
    QString m_api;
    QString m_pictures;
};

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "operations_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The 300 pictures, made once for every run: first asked for outside any run's own folders, which
// go with the run.
const QStringList& cameraPictures()
{
    static const QStringList files =
        dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), kListings * kPicturesPerListing, 1000);
    return files;
}

double processCPUSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double queueWidthBound()
{
    const int width = QMOperationManager::maxConcurrentOperationsFromDefaults();
    const double calls = kListings * (2.0 + kPicturesPerListing);
    return calls * std::chrono::duration<double>(kLatency).count() / width;
}

void BM_UploadListingsWithCameraPictures(benchmark::State& state)
{
    application();
    const QStringList& files = cameraPictures();
    dw::test::TemporaryXdg xdg;
    QMAccountDataSource::install(std::make_shared<Accounts>());
    dw::test::FakeTradingApi ebay;
    dw::test::FakeTradingApi pictureService;
    dw::bench::answerListingCallsAfter(ebay, pictureService, kLatency);

    if (files.isEmpty()) {
        state.SkipWithError("the camera pictures could not be written");
        return;
    }
    QList<std::shared_ptr<QMEbayItem>> items;
    for (int listing = 0; listing < kListings; ++listing) {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(QStringLiteral("listing-%1").arg(listing));
        item->setTitle(QStringLiteral("Lamp %1").arg(listing));
        item->setSiteID(0);
        item->setCurrency(1);
        item->setDuration(7);
        item->setUseStartingBid(true);
        item->setMinimumBid(QStringLiteral("1.00"));
        QList<std::shared_ptr<QMEbayImage>> pictures;
        for (int index = 0; index < kPicturesPerListing; ++index)
            pictures << std::make_shared<QMEbayImage>(files.at(listing * kPicturesPerListing + index), QString());
        item->setImages(pictures);
        items << item;
    }

    const auto connectors = std::make_shared<Connectors>(ebay.url(), pictureService.url());
    const int width = QMOperationManager::maxConcurrentOperationsFromDefaults();
    for (auto _ : state) {
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        auto manager = QMOperationManager::create();
        manager->setDelegate(connectors);
        manager->setOpenListings([&items] { return items; });
        int finished = 0;
        QEventLoop loop;
        auto& center = dw::NotificationCenter::defaultCenter();
        const dw::ScopedObservation observation(
            center, center.addObserver(QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_finished), nullptr,
                                       [&finished, &loop](const dw::Notification&) {
                                           if (++finished == kListings)
                                               loop.quit();
                                       }));
        const double cpuBefore = processCPUSeconds();
        QElapsedTimer clock;
        clock.start();
        const auto envelopes = manager->addAddItemOperationsForEbayItems(items, kQMImageUploadingSystemEPS, false, true,
                                                                         false, false, QStringLiteral("seller"));
        if (finished < envelopes.size())
            loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        const double cpu = processCPUSeconds() - cpuBefore;
        state.PauseTiming();
        // A run counts only when it made every call: a failing upload ends its listing early.
        const auto sent = [](const dw::test::FakeTradingApi& api, const char* call) {
            return api.requests(QString::fromLatin1(call)).size();
        };
        if (sent(pictureService, "UploadSiteHostedPictures") != size_t(kListings) * size_t(kPicturesPerListing) ||
            sent(ebay, "AddItem") != size_t(kListings)) {
            state.SkipWithError(qPrintable(QStringLiteral("not every call was made: %1 pictures, %2 listings")
                                               .arg(sent(pictureService, "UploadSiteHostedPictures"))
                                               .arg(sent(ebay, "AddItem"))));
            break;
        }
        // The reference: what neither the network's slots nor the machine's cores allow to beat,
        // taken from this run, beside which it is printed.
        const double perCore = cpu / std::max(1, QThread::idealThreadCount());
        dw::bench::recordPair("BM_UploadListingsWithCameraPictures", "floor: queue width or CPU / cores", 1.2, seconds,
                              std::max(queueWidthBound(), perCore));
        state.counters["queue_width_bound_s"] = queueWidthBound();
        state.counters["cpu_per_core_s"] = perCore;
        // The copies sent stay in the temporary folder until the program ends; each run starts
        // without them.
        QMEbayImageTransformer::sharedInstance()->removeAllTemporaryImages();
        state.ResumeTiming();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["calls"] = kListings * (2.0 + kPicturesPerListing);
    state.counters["width"] = width;
    state.counters["peak_resident_MB"] = double(usage.ru_maxrss) / 1024;
    QMImageUploadInformationManagerForTesting::resetSharedInstance();
    QMAccountDataSource::install(nullptr);
}

BENCHMARK(BM_UploadListingsWithCameraPictures)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace
