// Where the seller waits in a document window without a call to eBay: the window's longest stretch
// without serving anything while "Add Pictures…" takes 12 camera pictures (their thumbnails and
// preview copies made by workers), beside the same pictures decoded whole and encoded again at
// quality 90 on the main thread, as the window used to add them; and a keystroke in the settings
// pane's title field, beside the same keystroke with the two snapshots of every field of the
// listing it used to take to compare them.
//
//     xvfb-run -a scripts/wm-session build/bench/shell/shell_pictures_bench
//
// Both sides of each run in the same process, in turns.
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/desktop/QMListingStep.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"
#include "tests/support/TemporaryXdg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kPictures = 12;
constexpr double kStallGoalMilliseconds = 100;

const QStringList& cameraPictures()
{
    static const QStringList files =
        dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), kPictures, 500, QStringLiteral("add"));
    return files;
}

// The longest gap between two calls of a timer due every 5 ms: the longest stretch the main thread
// served nothing, while `work` runs from the event loop until `done`.
qint64 longestStall(const std::function<void()>& work, const std::function<bool()>& done)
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
    bool started = false;
    QTimer::singleShot(0, [&] {
        sinceLastCall.start();
        beat.start();
        work();
        started = true;
    });
    while (!started || !done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, sinceLastCall.nsecsElapsed());
    return longest;
}

double s_worstStallMilliseconds = -1;

void addPicturesLongestStall(benchmark::State& state)
{
    const QStringList& files = cameraPictures();
    if (files.size() != kPictures) {
        state.SkipWithError("the camera pictures could not be written");
        return;
    }
    dw::test::TemporaryXdg xdg;
    (void)registerApplicationDefaults(dw::UserDefaults::standard());
    QMBFileChooser::setOpenChooser([&files](QWidget*, const QString&, const QString&, bool) { return files; });
    QTemporaryDir reencoded;
    bool oursFirst = true;
    for (auto _ : state) {
        QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
        const auto ours = [&] {
            return longestStall([document] { document->addImage(); },
                                [document] {
                                    return document->item()->images().size() == kPictures &&
                                           !document->settingsPaneController()->makingThumbnails();
                                });
        };
        // What adding the pictures did before: each decoded whole and written again as JPEG, all
        // on the main thread in one go.
        const auto before = [&] {
            return longestStall(
                [&] {
                    for (const QString& file : files) {
                        const QImage image(file);
                        (void)image.save(reencoded.filePath(QStringLiteral("again.jpg")), "JPEG", 90);
                    }
                },
                [] { return true; });
        };
        qint64 oursStall = 0;
        qint64 beforeStall = 0;
        if (oursFirst) {
            oursStall = ours();
            beforeStall = before();
        } else {
            beforeStall = before();
            oursStall = ours();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(double(oursStall) / 1e9);
        s_worstStallMilliseconds = std::max(s_worstStallMilliseconds, double(oursStall) / 1e6);
        dw::bench::recordPair("add 12 camera pictures: longest stall", "decoded and encoded again on the main thread",
                              0.1, double(oursStall) / 1e9, double(beforeStall) / 1e9);
        document->setItemWasChanged(false);
        QMBDocumentController::sharedDocumentController().closeDocument(document);
        QCoreApplication::processEvents();
    }
    QMBFileChooser::setOpenChooser({});
}

void titleKeystrokes(benchmark::State& state)
{
    dw::test::TemporaryXdg xdg;
    (void)registerApplicationDefaults(dw::UserDefaults::standard());
    QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    QLineEdit* title = document->settingsPaneController()->pane()->titleLineEdit;
    QApplication::setActiveWindow(title->window());
    title->setFocus();
    if (!QTest::qWaitFor([title] { return title->hasFocus(); }, 5000)) {
        state.SkipWithError("the title field took no focus");
        return;
    }
    constexpr int kKeystrokes = 60;
    for (auto _ : state) {
        title->clear();
        QElapsedTimer clock;
        clock.start();
        for (int key = 0; key < kKeystrokes; ++key)
            QTest::keyClick(title, char('a' + key % 26));
        const double ours = double(clock.nsecsElapsed()) / 1e9;
        // What each keystroke did besides before: a snapshot of every field of the listing before
        // and after, and their comparison.
        clock.start();
        const auto& item = *document->item();
        for (int key = 0; key < kKeystrokes; ++key) {
            const QVariantMap before = QMListingStep::valuesOf(item);
            const QVariantMap after = QMListingStep::valuesOf(item);
            benchmark::DoNotOptimize(QMListingStep::changedKeys(before, after));
        }
        const double snapshots = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(ours);
        dw::bench::recordPair("60 keystrokes in the title", "the same with every field compared", 1.0, ours,
                              ours + snapshots);
    }
    document->setItemWasChanged(false);
    QMBDocumentController::sharedDocumentController().closeDocument(document);
}

} // namespace

BENCHMARK(addPicturesLongestStall)->Iterations(4)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(titleKeystrokes)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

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
    (void)cameraPictures(); // made outside any run's own folders, which go with the run
    const int status = dw::bench::runWithRatios(argc, argv, {});
    if (s_worstStallMilliseconds < 0)
        return status;
    const bool within = s_worstStallMilliseconds <= kStallGoalMilliseconds;
    std::printf("adding 12 camera pictures: the window served nothing for %.0f ms at most (goal %.0f ms)%s\n",
                s_worstStallMilliseconds, kStallGoalMilliseconds, within ? "" : "  (above the goal)");
    return within ? status : 1;
}
