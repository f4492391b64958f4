// Where the seller waits in a document window without a call to eBay: "Add Pictures…" taking 12
// camera pictures (their files copied by a worker, their thumbnails and preview copies made by
// workers), the window's longest stretch without serving anything and the wait until the pictures
// list shows every thumbnail, beside the same pictures copied on the main thread one by one, as the
// window used to add them; a phone's 48-megapixel picture turned a quarter with ↻ (by a worker),
// the window's longest stretch without serving anything until the picture shows turned, beside the
// same window left idle as long; and a keystroke in the settings pane's title field, beside the same
// keystroke with the two snapshots of every field of the listing it used to take to compare them.
//
//     xvfb-run -a scripts/wm-session build/bench/shell/shell_pictures_bench
//
// Both sides of each run in the same process, in turns.
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/desktop/QMListingStep.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "support/BenchRatios.h"
#include "support/CameraPictures.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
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

struct Wait
{
    // The longest stretch the main thread served nothing, and the whole wait, in nanoseconds.
    qint64 longestStall = 0;
    qint64 whole = 0;
};

// The longest gap between two calls of a timer due every 5 ms (the longest stretch the main thread
// served nothing) while `work` runs from the event loop until `done`, and the time until `done`.
Wait waitFor(const std::function<void()>& work, const std::function<bool()>& done)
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
    QElapsedTimer whole;
    QTimer::singleShot(0, [&] {
        whole.start();
        sinceLastCall.start();
        beat.start();
        work();
        started = true;
    });
    while (!started || !done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, sinceLastCall.nsecsElapsed());
    return {longest, whole.nsecsElapsed()};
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
    // One window, shown and idle before each side adds the pictures to it again: what the seller
    // waits for is the adding, not the window's opening.
    QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    const auto settled = [document] {
        return document->windowHandle() && document->windowHandle()->isExposed() &&
               !QMBDocumentPicturesForTesting::isAddingPictures(document->pictures()) &&
               !document->settingsPaneController()->makingThumbnails() && document->preview()->showsAllPictures();
    };
    const auto allShown = [document, settled] { return document->item()->images().size() == kPictures && settled(); };
    const auto emptied = [document, settled] {
        document->item()->setImages({});
        document->updateAuctionWebViewForItem(document->item());
        while (!settled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const auto ours = [&] {
        return waitFor([document] { document->perform(QMBDocumentCommand::addImage); }, allShown);
    };
    // What adding the pictures did before: each file checked and copied on the main thread, one
    // after another, each added and shown in turn, all of them one step.
    const auto before = [&] {
        return waitFor(
            [document, &files] {
                document->changeListingAsStep(QStringLiteral("Add Pictures"), [&] {
                    for (const QString& file : files)
                        QMBDocumentPicturesForTesting::addCopiedPictures(
                            document->pictures(), QMBDocumentPictures::copyPictureFiles({file}), nullptr);
                });
                document->updateAuctionWebViewForItem(document->item());
            },
            allShown);
    };
    emptied();
    (void)ours(); // the first pictures' decoders and the page's first pictures, on neither side
    bool oursFirst = true;
    for (auto _ : state) {
        Wait oursWait;
        Wait beforeWait;
        emptied();
        if (oursFirst) {
            oursWait = ours();
            emptied();
            beforeWait = before();
        } else {
            beforeWait = before();
            emptied();
            oursWait = ours();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(double(oursWait.longestStall) / 1e9);
        s_worstStallMilliseconds = std::max(s_worstStallMilliseconds, double(oursWait.longestStall) / 1e6);
        dw::bench::recordPair("add 12 camera pictures: longest stall", "copied on the main thread", 0.5,
                              double(oursWait.longestStall) / 1e9, double(beforeWait.longestStall) / 1e9);
        dw::bench::recordPair("add 12 camera pictures: wait until all shown", "copied on the main thread", 1.1,
                              double(oursWait.whole) / 1e9, double(beforeWait.whole) / 1e9);
    }
    document->setItemWasChanged(false);
    QMBDocumentController::sharedDocumentController().closeDocument(document);
    QCoreApplication::processEvents();
    QMBFileChooser::setOpenChooser({});
}

// A phone's picture of 48 megapixels held upright (stored turned), kept between runs.
QString phonePicture()
{
    QString path = QDir(dw::bench::keptCameraPictureFolder()).filePath(QStringLiteral("phone-48mp.jpg"));
    if (QFileInfo::exists(path))
        return path;
    dw::test::CameraJpeg phone;
    phone.shown = {6048, 8064};
    phone.orientation = 6;
    const QString partial = path + QStringLiteral(".partial");
    return dw::test::writeCameraJpeg(partial, phone) && QFile::rename(partial, path) ? path : QString();
}

double s_worstTurnStallMilliseconds = -1;

void turnPhonePictureLongestStall(benchmark::State& state)
{
    const QString picture = phonePicture();
    if (picture.isEmpty()) {
        state.SkipWithError("the phone's picture could not be written");
        return;
    }
    dw::test::TemporaryXdg xdg;
    (void)registerApplicationDefaults(dw::UserDefaults::standard());
    QMBDocument* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
    document->item()->setImages({std::make_shared<QMEbayImage>(picture, QString())});
    document->settingsPaneController()->updatePicturesList();
    document->updateAuctionWebViewForItem(document->item());
    const auto settled = [document] {
        return document->windowHandle() && document->windowHandle()->isExposed() &&
               !QMBDocumentPicturesForTesting::isTurningPictures(document->pictures()) &&
               !document->settingsPaneController()->makingThumbnails() && document->preview()->showsAllPictures();
    };
    while (!settled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int tag = 0;
    for (auto _ : state) {
        document->settingsPaneController()->setSelectedImages(document->item()->images());
        const Wait turned = waitFor(
            [document, tag] {
                document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(tag));
            },
            settled);
        tag = 1 - tag;
        QElapsedTimer idleFor;
        idleFor.start();
        const Wait idle = waitFor([] {}, [&idleFor, &turned] { return idleFor.nsecsElapsed() >= turned.whole; });
        state.SetIterationTime(double(turned.longestStall) / 1e9);
        s_worstTurnStallMilliseconds = std::max(s_worstTurnStallMilliseconds, double(turned.longestStall) / 1e6);
        dw::bench::recordPair("turn a 48-megapixel picture: longest stall", "the idle window over as long", 10,
                              double(turned.longestStall) / 1e9, double(idle.longestStall) / 1e9);
        dw::bench::recordPair("turn a 48-megapixel picture: wait until shown turned", "the idle window over as long", 0,
                              double(turned.whole) / 1e9, double(idle.whole) / 1e9);
    }
    document->setItemWasChanged(false);
    QMBDocumentController::sharedDocumentController().closeDocument(document);
    QCoreApplication::processEvents();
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

BENCHMARK(addPicturesLongestStall)->Iterations(8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(turnPhonePictureLongestStall)->Iterations(4)->Unit(benchmark::kMillisecond)->UseManualTime();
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
    (void)phonePicture();
    const int status = dw::bench::runWithRatios(argc, argv, {});
    if (s_worstTurnStallMilliseconds >= 0) {
        std::printf("turning a 48-megapixel picture: the window served nothing for %.0f ms at most\n",
                    s_worstTurnStallMilliseconds);
    }
    if (s_worstStallMilliseconds < 0)
        return status;
    const bool within = s_worstStallMilliseconds <= kStallGoalMilliseconds;
    std::printf("adding 12 camera pictures: the window served nothing for %.0f ms at most (goal %.0f ms)%s\n",
                s_worstStallMilliseconds, kStallGoalMilliseconds, within ? "" : "  (above the goal)");
    return within ? status : 1;
}
