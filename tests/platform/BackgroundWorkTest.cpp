#include "platform/core/BackgroundWork.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"
#include "tests/support/EventGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

TEST(BackgroundWork, WorkRunsOffTheMainThreadAndItsAnswerOnItAfterIt)
{
    QObject context;
    std::thread::id outer;
    std::atomic<bool> innerRan{false};
    int result = 0;
    int seen = 0;
    bool answeredOnMain = false;
    dw::runInBackground(
        &context,
        [&] {
            outer = std::this_thread::get_id();
            result = 42;
            // Work started by work is waited for too.
            dw::runInBackground([&] { innerRan = true; });
        },
        [&] {
            answeredOnMain = dw::isMainThread();
            seen = result;
        });
    dw::waitForBackgroundWork();
    EXPECT_NE(outer, std::thread::id());
    EXPECT_NE(outer, std::this_thread::get_id());
    EXPECT_TRUE(innerRan);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(answeredOnMain);
    EXPECT_EQ(seen, 42);
}

TEST(BackgroundWork, AnswerForAContextGoneMeanwhileIsDropped)
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> contextGone{false};
    bool answered = false;
    dw::runInBackground(
        context.get(), [&] { contextGone.wait(false); }, [&] { answered = true; });
    context.reset();
    contextGone = true;
    contextGone.notify_all();
    dw::waitForBackgroundWork();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);
}

// The real quit: the application's loop ends and aboutToQuit stops the work still running.
TEST(BackgroundWork, QuittingStopsTheWorkStillRunningWaitsForItAndDropsItsAnswer)
{
    QObject context;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> ended{false};
    std::atomic<bool> lateEnded{false};
    bool servedOnMain = false;
    bool answered = false;
    dw::runInBackground(
        &context,
        [&, stop] {
            stop->wait(false);
            // The main thread is waiting for this very work now, and still serves it.
            dw::runOnMainAndWait([&] {
                servedOnMain = true;
                // Work started by what the quit serves is part of the quit: stopped from its start.
                auto lateStop = std::make_shared<std::atomic<bool>>(false);
                dw::runInBackground(
                    &context,
                    [&lateEnded, lateStop] {
                        lateStop->wait(false);
                        lateEnded = true;
                    },
                    [&] { answered = true; }, lateStop);
            });
            ended = true;
        },
        [&] { answered = true; }, stop);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(ended) << "the quit returned before the work ended";
    EXPECT_TRUE(lateEnded) << "the quit returned before the work started meanwhile ended";
    EXPECT_TRUE(servedOnMain);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(answered);

    // Work started after a quit runs and answers as usual.
    dw::runInBackground(
        &context, [] {}, [&] { answered = true; });
    dw::waitForBackgroundWork();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(answered);
}

TEST(BackgroundWork, QuittingDropsWhatAPoolHasWaitingAndWaitsForWhatItRuns)
{
    QObject context;
    std::atomic<bool> quitting{false};
    // Connected before the pool's own hook, so it runs first.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context, [&] {
        quitting = true;
        quitting.notify_all();
    });
    // Made once and kept for the process's life, as the program keeps its pools.
    static QThreadPool* pool = dw::newBackgroundPool(1);
    std::atomic<bool> ended{false};
    std::atomic<bool> waitingRan{false};
    bool servedOnMain = false;
    pool->start([&] {
        quitting.wait(false);
        dw::runOnMainAndWait([&] { servedOnMain = true; });
        ended = true;
    });
    pool->start([&] { waitingRan = true; });
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(ended) << "the quit returned before the running piece ended";
    EXPECT_TRUE(servedOnMain);
    EXPECT_FALSE(waitingRan);
}

// Work that throws ends there and the program goes on: the failure is logged, the answer that would
// read the half-done work is dropped, and the next piece (on its own thread or in a pool) runs.
TEST(BackgroundWork, WorkThatThrowsIsLoggedAndItsAnswerDropped)
{
    const struct
    {
        const char* name;
        std::function<void()> work;
        const char* logged;
    } rows[] = {
        {"a broken assertion", [] { DW_ASSERT(false, "the listing is gone"); }, "the listing is gone"},
        {"a standard exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"anything else", [] { throw 42; }, "unknown exception"},
    };
    QObject context;
    static QThreadPool* pool = dw::newBackgroundPool(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::ScopedConsoleCapture console;
        bool answered = false;
        dw::runInBackground(&context, row.work, [&] { answered = true; });
        std::atomic<bool> pooledNext{false};
        dw::startInBackgroundPool(*pool, row.work);
        dw::startInBackgroundPool(*pool, [&] { pooledNext = true; });
        dw::waitForBackgroundWork();
        pool->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(answered);
        EXPECT_TRUE(pooledNext) << "the pool's thread lives on";
        const QStringList lines = console.lines();
        EXPECT_EQ(lines.filter(QStringLiteral("Background work failed")).filter(QLatin1String(row.logged)).size(), 2)
            << lines.join(u'\n').toStdString();

        bool nextAnswered = false;
        dw::runInBackground(
            &context, [] {}, [&] { nextAnswered = true; });
        dw::waitForBackgroundWork();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(nextAnswered);
    }
}

// The workers a pool of picture copies gets: the processors other programs left free, less one
// for the window, at least two, giving way to the window; half of them at the window's priority
// where fewer than half are free; all of them where nothing can be judged.
TEST(BackgroundWork, WorkersAreTheProcessorsOtherProgramsLeaveLessOne)
{
    struct Row
    {
        const char* what;
        int processors;
        double othersBusy; // processor seconds of other programs in the interval
        double ownBusy;    // of this process and the processes it started
        double interval;
        bool readable;
        int workers;
        bool givesWay;
    };
    const Row rows[] = {
        {"quiet machine", 8, 0.05, 0.6, 0.4, true, 7, true},
        {"this process busy on every processor", 8, 0.0, 3.2, 0.4, true, 7, true},
        {"four busy programs", 8, 1.6, 0.5, 0.4, true, 3, true},
        {"six busy programs", 8, 2.4, 0.5, 0.4, true, 4, false},
        {"sixteen busy programs", 8, 6.4, 0.1, 0.4, true, 4, false},
        {"sixteen busy programs, two processors", 2, 6.4, 0.1, 0.4, true, 2, false},
        {"two processors, quiet", 2, 0.0, 0.3, 0.4, true, 2, true},
        {"one processor", 1, 0.0, 0.3, 0.4, true, 1, true},
        {"one processor, busy", 1, 0.4, 0.0, 0.4, true, 1, false},
        {"interval too short to judge", 8, 0.05, 0.0, 0.05, true, 8, true},
        {"no /proc/stat", 8, 0.0, 0.0, 0.4, false, 8, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dw::ProcessorTimes from;
        from.machineBusySeconds = row.readable ? 100.0 : -1;
        from.processSeconds = 10.0;
        from.wallSeconds = 50.0;
        dw::ProcessorTimes to = from;
        if (row.readable)
            to.machineBusySeconds += row.othersBusy + row.ownBusy;
        to.processSeconds += row.ownBusy;
        to.wallSeconds += row.interval;
        const dw::WorkerShare share = dw::workersBesideOtherPrograms(row.processors, from, to);
        EXPECT_EQ(share.workers, row.workers);
        EXPECT_EQ(share.givesWay, row.givesWay);
    }
}

// The process's own time counts its children: those waited for and those still running, such as
// the web engine's processes, which are no other program's work.
TEST(BackgroundWork, ProcessorTimesCountTheProcessesThisOneStarted)
{
    const dw::ProcessorTimes before = dw::ProcessorTimes::now();
    ASSERT_TRUE(before.isValid());
    const QString busy = QStringLiteral("i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done");

    QProcess ended;
    ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), busy});
    ASSERT_TRUE(ended.waitForFinished(dw::test::kEventGuardMilliseconds));
    const dw::ProcessorTimes afterEnded = dw::ProcessorTimes::now();
    EXPECT_GT(afterEnded.processSeconds - before.processSeconds, 0.05);

    // Running still: the shell becomes a sleep once it has counted.
    QProcess running;
    running.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), busy + QStringLiteral("; exec sleep 60")});
    ASSERT_TRUE(running.waitForStarted(dw::test::kEventGuardMilliseconds));
    const auto counted = [&running] {
        QFile command(QStringLiteral("/proc/%1/comm").arg(running.processId()));
        return command.open(QIODevice::ReadOnly) && command.readAll().trimmed() == "sleep";
    };
    while (!counted()) {
        ASSERT_EQ(running.state(), QProcess::Running);
        QThread::msleep(1);
    }
    const dw::ProcessorTimes afterRunning = dw::ProcessorTimes::now();
    running.kill();
    running.waitForFinished();
    EXPECT_GT(afterRunning.processSeconds - afterEnded.processSeconds, 0.05);
    EXPECT_GT(afterRunning.machineBusySeconds, before.machineBusySeconds);
}

} // namespace
