// The document window beside another program that holds the site's category stores (stopped in
// its hold, so that it never lets go while measured): opening a listing document of that site, whose
// window reads the category, its conditions and its item-specifics sets, and asking its category
// fields again. The window's longest stretch without serving anything meanwhile, beside the same
// with the stores free, in interleaved pairs. A reader that waited for the holder (once a statement
// waited five seconds) would stretch the held side by seconds; one that asks once and says "busy"
// keeps it to what the free side takes.
//
//     xvfb-run -a scripts/wm-session build/bench/shell/shell_category_busy_bench
//
// Both sides in the same process, in turns.
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "support/BenchRatios.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr double kStallRatioGoal = 1.5;

// The longest gap between two calls of a timer due every 5 ms (the longest stretch the main thread
// served nothing) while `work` runs from the event loop, in nanoseconds.
qint64 longestStall(const std::function<void()>& work)
{
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QElapsedTimer sinceLastCall;
    qint64 longest = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLastCall.nsecsElapsed());
        sinceLastCall.start();
    });
    bool done = false;
    QTimer::singleShot(0, [&] {
        sinceLastCall.start();
        beat.start();
        work();
        // A few beats after the work, so that what it left to the event loop is counted too.
        QTimer::singleShot(50, [&] { done = true; });
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, sinceLastCall.nsecsElapsed());
}

bool saveStores()
{
    const auto read = [](const char* name) {
        QFile file(QStringLiteral(DW_CATEGORY_STORES) + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
    return manager->saveCategoryTreeFileData(read("Categories.site77.sqlite"), 77) &&
           manager->saveCharacteristicSetsFileData(read("Attributes.site77.sqlite"), 77);
}

double s_worstHeldMilliseconds = -1;

void windowBesideHeldStores(benchmark::State& state)
{
    dw::test::TemporaryXdg xdg;
    (void)registerApplicationDefaults(dw::UserDefaults::standard());
    // The document's site is the seller's default one: otherwise its opening would offer to convert
    // it to the default site, and the window would read another site's stores than the ones held.
    QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
    if (!saveStores()) {
        state.SkipWithError("the category stores could not be saved");
        return;
    }
    QMCategoryDataManager::installAsModelSource(QMCategoryDataManager::sharedQMCategoryDataManager());
    auto& documents = QMBDocumentController::sharedDocumentController();
    QMBDocument* writer = documents.openUntitledDocumentAndDisplay(false);
    writer->item()->setSiteID(77);
    writer->item()->setCategory(345);
    writer->item()->setConditionID(3000);
    const QString path = xdg.path(QStringLiteral("lamp.qvlisting"));
    const bool written = writer->file().writeToFile(path);
    writer->setItemWasChanged(false);
    documents.closeDocument(writer);
    if (!written) {
        state.SkipWithError("the document could not be written");
        return;
    }
    // One side: the document opened, shown, and its category fields asked again, as a window
    // opened beside the other program and the seller's next look at it do. Each side opens the
    // stores afresh, as a window started beside the other program does.
    const auto openAndAskAgain = [&documents, &path] {
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMBDocument* document = nullptr;
        const qint64 stall = longestStall([&] {
            document = documents.openDocumentWithContentsOfFile(path, true);
            if (document)
                document->settingsPaneController()->updateInterfaceAfterCategoryChange();
        });
        if (document) {
            document->setItemWasChanged(false);
            documents.closeDocument(document);
        }
        QCoreApplication::processEvents();
        return double(stall) / 1e9;
    };
    const auto held = [&] {
        dw::test::StoreHolder categories(SQCategoriesDatabase::storePathForSiteID(77));
        dw::test::StoreHolder attributes(SQAttributesDatabase::storePathForSiteID(77));
        if (!categories.holds() || !attributes.holds())
            return -1.0;
        categories.stop();
        attributes.stop();
        return openAndAskAgain();
    };
    (void)openAndAskAgain(); // the window's first opening: its layouts and the web engine, on neither side
    bool heldFirst = true;
    for (auto _ : state) {
        double heldSeconds = 0;
        double freeSeconds = 0;
        if (heldFirst) {
            heldSeconds = held();
            freeSeconds = openAndAskAgain();
        } else {
            freeSeconds = openAndAskAgain();
            heldSeconds = held();
        }
        heldFirst = !heldFirst;
        if (heldSeconds < 0) {
            state.SkipWithError("the stores could not be held");
            break;
        }
        state.SetIterationTime(heldSeconds);
        s_worstHeldMilliseconds = std::max(s_worstHeldMilliseconds, heldSeconds * 1000);
        dw::bench::recordPair("a document opened beside held category stores: longest stall",
                              "the same with the stores free", kStallRatioGoal, heldSeconds, freeSeconds);
    }
    QMCategoryDataManager::installAsModelSource(nullptr);
}

} // namespace

BENCHMARK(windowBesideHeldStores)->Iterations(8)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QV_RESOURCES_DIR"))
        qputenv("QV_RESOURCES_DIR", DW_RESOURCES);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int status = dw::bench::runWithRatios(argc, argv, {});
    if (s_worstHeldMilliseconds >= 0)
        std::printf("beside held category stores the window served nothing for %.0f ms at most\n",
                    s_worstHeldMilliseconds);
    return status;
}
