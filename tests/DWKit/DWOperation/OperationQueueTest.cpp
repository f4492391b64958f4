/*
 * Exercises DWNSOperationQueue and DWNSOperationQueueMonitor through small FunctionOperations,
 * Gates that hold work until opened or cancelled, and a NotificationRecorder. Operations post
 * started, ended and progress notifications. Their queue posts added, started and ended
 * notifications of its own, which arrive on later main-thread turns. Because of this, each test
 * waits for the workers and then drains the main thread before it reads the recorder. The tests
 * cover cancellation, failures thrown by work, priority order, dependencies across queues, leaving
 * the concurrency width mid-run, shutdown and application quit, waiting from main and worker
 * threads, and the monitor's relayed changes.
 */
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/DWOperation/DWNSOperationQueueMonitor.h"
#include "OperationTestSupport.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "tests/support/EventGuard.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace dw::test;

namespace {

const QString kStarted = QLatin1String(DWNSNotificationOperation_started);
const QString kEnded = QLatin1String(DWNSNotificationOperation_ended);
const QString kProgress = QLatin1String(DWNSNotificationOperation_progressChanged);
const QString kQueueAdded = QLatin1String(DWNSNotificationOperationQueueOperation_added);
const QString kQueueStarted = QLatin1String(DWNSNotificationOperationQueueOperation_started);
const QString kQueueEnded = QLatin1String(DWNSNotificationOperationQueueOperation_ended);
// Every operation and queue notification the recorder should capture when a test wants the full
// picture.
const QStringList kAll{kStarted, kEnded, kProgress, kQueueAdded, kQueueStarted, kQueueEnded};

// Returns once everything handed to the main thread so far has been delivered, and what that
// handed on in turn (a queue's notification follows its operation's).
void drainMainThread()
{
    // Each pass posts a marker and waits for it to run, so everything posted before it has been
    // delivered. Three passes also let deliveries that post again, like a queue notification
    // following its operation's, come through.
    for (int pass = 0; pass < 3; ++pass) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        dw::postToMain([done] { *done = true; });
        // ASSERT inside a void helper only returns from this helper, but the failure is still
        // recorded for the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done->load(); }, dw::test::kEventGuardMilliseconds));
    }
}

void finishAll(DWNSOperationQueue& queue)
{
    // Workers finishing is not enough: their notifications may still be queued for the main
    // thread, hence the drain.
    queue.waitUntilAllOperationsAreFinished();
    drainMainThread();
}

// The operation's notifications, its own first and then the queue's: the two kinds keep their
// order among themselves, while the queue's follow the operation's on a later turn.
QStringList namesFor(const NotificationRecorder& recorder, const DWNSOperationPtr& operation)
{
    // An entry belongs to the operation when the operation is the notification's object or appears
    // under the operation key of its userInfo.
    QStringList result;
    for (const auto& entry : recorder.entries()) {
        const auto inUserInfo =
            entry.notification.userInfo.value(QLatin1String(kDWNSUserInfoKeyOperation)).value<DWNSOperationPtr>();
        if (entry.notification.object.identity == operation.get() || inUserInfo == operation)
            result << entry.name;
    }
    // Names containing "Queue" move to the end in their own order. For example, QueueAdded,
    // Started, QueueStarted, Ended, QueueEnded becomes Started, Ended, QueueAdded, QueueStarted,
    // QueueEnded.
    const QStringList queue = result.filter(QStringLiteral("Queue"));
    for (const auto& name : queue)
        result.removeOne(name);
    return result + queue;
}

} // namespace

TEST(OperationQueue, CancelledBeforeStartPostsNothingAndDoesNoWork)
{
    NotificationRecorder recorder(kAll);
    DWNSOperationQueue queue;
    // A width of 1 with the gated blocker keeps the second operation queued, so it is cancelled
    // before it can start.
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    auto blocker = operation([&](FunctionOperation& self) { gate.waitUntilOpen(self); });
    std::atomic<bool> ran{false};
    auto cancelled = operation([&](FunctionOperation&) { ran = true; });
    queue.addOperation(blocker);
    queue.addOperation(cancelled);
    cancelled->cancel();
    // A second cancel is expected to change nothing.
    cancelled->cancel();
    gate.open();
    finishAll(queue);

    EXPECT_FALSE(ran);
    EXPECT_TRUE(cancelled->isFinished());
    // A cancelled operation that never started posts only the queue's added notification, no
    // started or ended.
    EXPECT_EQ(namesFor(recorder, cancelled), QStringList{kQueueAdded});
    EXPECT_EQ(namesFor(recorder, blocker), (QStringList{kStarted, kEnded, kQueueAdded, kQueueStarted, kQueueEnded}));
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, NotificationsReachObserversOnTheMainThreadInOrderAndHoldTheOperation)
{
    NotificationRecorder recorder(kAll);
    QVariant userInfoSeenAtEnd;
    dw::ScopedObservation atEnd(
        dw::NotificationCenter::defaultCenter(),
        dw::NotificationCenter::defaultCenter().addObserver(kEnded, nullptr, [&](const dw::Notification& n) {
            // The test let go of the operation long ago; the notification keeps it.
            userInfoSeenAtEnd = n.object.shared<DWNSOperation>()->userInfo().value(QStringLiteral("tag"));
        }));
    DWNSOperationQueue queue;
    const void* identity = nullptr;
    {
        // The values 0.25, 0.5, 0.5, 1.0 are expected to yield three progress notifications, so
        // the repeated 0.5 is not posted again.
        auto op = operation([](FunctionOperation& self) {
            for (float value : {0.25f, 0.5f, 0.5f, 1.0f})
                self.setProgress(value);
        });
        op->setUserInfo({{QStringLiteral("tag"), QStringLiteral("upload")}});
        // Only the raw address is kept, so the operation is released when the block ends and only
        // notifications still hold it.
        identity = op.get();
        queue.addOperation(op);
    }
    ASSERT_TRUE(recorder.waitFor(kQueueEnded));
    drainMainThread();

    QStringList own;
    for (const auto& entry : recorder.entries()) {
        if (entry.notification.object.identity == identity) {
            own << entry.name;
            EXPECT_EQ(entry.notification.userInfo.value(QStringLiteral("tag")), QStringLiteral("upload"));
        }
    }
    // The operation's own notifications are matched by identity and each carries its userInfo tag.
    EXPECT_EQ(own, (QStringList{kStarted, kProgress, kProgress, kProgress, kEnded}));
    EXPECT_EQ(recorder.names().filter(QStringLiteral("Queue")), (QStringList{kQueueAdded, kQueueStarted, kQueueEnded}));
    EXPECT_TRUE(recorder.allOnMainThread());
    EXPECT_EQ(userInfoSeenAtEnd, QStringLiteral("upload"));
}

TEST(OperationQueue, EndedIsPostedOnceHoweverOftenTheFlagIsSet)
{
    NotificationRecorder recorder({kEnded});
    auto op = operation();
    // No queue is involved; setting the flag twice must still post ended once.
    op->setFinished(true);
    op->setFinished(true);
    drainMainThread();
    EXPECT_EQ(recorder.count(kEnded), 1);
    EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueue, WorkThatThrowsEndsItsOperationAndNothingElse)
{
    struct Row
    {
        const char* name;
        std::function<void()> fail;
        QString reason;
    };
    // Each row throws in a different way. DW_ASSERT reports its message, a std::exception its
    // what() text, and anything else is reported as "unknown exception".
    const std::vector<Row> rows{
        {"assertion", [] { DW_ASSERT(false, "Need itemType"); }, QStringLiteral("Need itemType")},
        {"standard exception", [] { throw std::runtime_error("parse error at byte 40"); },
         QStringLiteral("parse error at byte 40")},
        {"anything else", [] { throw 42; }, QStringLiteral("unknown exception")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NotificationRecorder recorder(kAll);
        // The console is captured so the logged line for each failure can be checked.
        dw::ScopedConsoleCapture console;
        DWNSOperationQueue queue;
        auto op = operation([&](FunctionOperation&) { row.fail(); });
        queue.addOperation(op);
        finishAll(queue);
        EXPECT_EQ(op->failure(), row.reason);
        EXPECT_TRUE(op->isFinished());
        // A throwing operation still goes through started and ended like one that returns
        // normally.
        EXPECT_EQ(namesFor(recorder, op), (QStringList{kStarted, kEnded, kQueueAdded, kQueueStarted, kQueueEnded}));
        EXPECT_TRUE(console.contains(QStringLiteral("DWOperation: received exception while executing: ") + row.reason));
    }
}

TEST(OperationQueue, StartsTheHighestPriorityFirstThenInTheOrderAdded)
{
    DWNSOperationQueue queue;
    // With one worker, the order in which operations start is the order their work appends to the
    // list.
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> blocking{false};
    queue.addOperation(operation([&](FunctionOperation& self) {
        blocking = true;
        gate.waitUntilOpen(self);
    }));
    // The one worker must be held before the others are queued, or it picks among those added so far.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocking.load(); }, dw::test::kEventGuardMilliseconds));
    std::mutex mutex;
    QStringList order;
    auto add = [&](const char* name, DWNSOperation::QueuePriority priority) {
        auto op = operation([&, name](FunctionOperation&) {
            std::lock_guard lock(mutex);
            order << QLatin1String(name);
        });
        op->setQueuePriority(priority);
        queue.addOperation(op);
    };
    // The expected run order is very high, then high 1 and high 2, normal 1 and normal 2, then
    // low. Higher priority goes first, and within a priority the order added.
    add("low", DWNSOperation::Low);
    add("normal 1", DWNSOperation::Normal);
    add("high 1", DWNSOperation::High);
    add("normal 2", DWNSOperation::Normal);
    add("high 2", DWNSOperation::High);
    add("very high", DWNSOperation::VeryHigh);
    gate.open();
    finishAll(queue);
    EXPECT_EQ(order, (QStringList{QStringLiteral("very high"), QStringLiteral("high 1"), QStringLiteral("high 2"),
                                  QStringLiteral("normal 1"), QStringLiteral("normal 2"), QStringLiteral("low")}));
}

TEST(OperationQueue, DependenciesHoldOperationsBackAcrossQueuesUnlessCancelled)
{
    DWNSOperationQueue queue;
    DWNSOperationQueue other;
    // A width of 3 would let all three dependents run at once if the dependency did not hold them
    // back.
    queue.setMaxConcurrentOperationCount(3);
    Gate gate;
    std::mutex mutex;
    QStringList order;
    auto note = [&](const char* name) {
        return operation([&, name](FunctionOperation&) {
            std::lock_guard lock(mutex);
            order << QLatin1String(name);
        });
    };
    auto first = operation([&](FunctionOperation& self) {
        gate.waitUntilOpen(self);
        std::lock_guard lock(mutex);
        order << QStringLiteral("first");
    });
    auto sameQueue = note("same queue");
    auto otherQueue = note("other queue");
    auto cancelled = note("cancelled");
    for (const auto& op : {sameQueue, otherQueue, cancelled})
        op->addDependency(first);
    queue.addOperation(sameQueue);
    other.addOperation(otherQueue);
    queue.addOperation(cancelled);
    // The dependency is added last, so only the dependency, not the order added, keeps the others
    // waiting.
    queue.addOperation(first);

    // The cancelled dependent must finish even though first, still gated, has not.
    cancelled->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled->isFinished(); }, dw::test::kEventGuardMilliseconds))
        << "a cancelled operation waits for nothing";
    EXPECT_FALSE(sameQueue->isFinished());
    gate.open();
    finishAll(queue);
    finishAll(other);
    // The cancelled operation never appends its name, so exactly three names are expected.
    ASSERT_EQ(order.size(), 3) << order.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(order.first(), QStringLiteral("first"));
    EXPECT_TRUE(order.contains(QStringLiteral("same queue")) && order.contains(QStringLiteral("other queue")));
}

TEST(OperationQueue, CancellingARunningOperationOrTheWholeQueue)
{
    NotificationRecorder recorder(kAll);
    DWNSOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> working{false};
    auto running = operation([&](FunctionOperation& self) {
        working = true;
        // The gate is never opened, so the wait can only end through cancellation, after which the
        // work reads isCancelled.
        Gate never;
        never.waitUntilOpen(self);
        sawCancel = self.isCancelled();
    });
    auto waiting = operation();
    queue.addOperation(running);
    queue.addOperation(waiting);
    // Executing starts a moment before the work does; the cancel must come while the work runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return working.load(); }, dw::test::kEventGuardMilliseconds));
    queue.cancelAllOperations();
    finishAll(queue);

    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(namesFor(recorder, running), (QStringList{kStarted, kEnded, kQueueAdded, kQueueStarted, kQueueEnded}));
    // The waiting operation was cancelled before it started, so only its added notification
    // appears.
    EXPECT_EQ(namesFor(recorder, waiting), QStringList{kQueueAdded});

    // An operation added after cancelAllOperations is expected to run normally and end once.
    auto later = operation();
    queue.addOperation(later);
    finishAll(queue);
    EXPECT_FALSE(later->isCancelled()) << "cancelling all concerns the operations queued at the time";
    EXPECT_EQ(namesFor(recorder, later).count(kEnded), 1);
}

// An operation whose call has its answer and that only writes its record now leaves its place in
// the width to the next call: the call waiting behind it goes out while it is still at work, and
// a second leave, or one of an operation outside a queue, changes nothing.
TEST(OperationQueue, AnOperationThatLeftTheWidthLetsTheNextOneRunWhileItWorks)
{
    // The width is 1, so without leaving it the three calls could not run while writingItsRecord
    // is still at work.
    DWNSOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Gate recordWritten;
    std::atomic<bool> left{false};
    auto writingItsRecord = operation([&](FunctionOperation& self) {
        EXPECT_TRUE(DWNSOperationQueue::leaveWidthForTheRestOfThisRun());
        // A second call returns true again and is expected to change nothing.
        EXPECT_TRUE(DWNSOperationQueue::leaveWidthForTheRestOfThisRun()) << "it stands aside still";
        left = true;
        recordWritten.waitUntilOpen(self);
    });
    std::atomic<int> calls{0};
    queue.addOperation(writingItsRecord);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.load(); }, dw::test::kEventGuardMilliseconds));
    for (int i = 0; i < 3; ++i)
        queue.addOperation(operation([&](FunctionOperation&) { ++calls; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.load() == 3; }, dw::test::kEventGuardMilliseconds))
        << "the calls behind it waited for its record";
    // All three calls ran while the operation that left the width was still executing.
    EXPECT_TRUE(writingItsRecord->isExecuting());
    recordWritten.open();
    finishAll(queue);
    EXPECT_TRUE(writingItsRecord->isFinished());

    // Outside a queue's worker: nothing to leave.
    EXPECT_FALSE(DWNSOperationQueue::leaveWidthForTheRestOfThisRun());
}

// Twice as many operations as the width may stand aside at once (one writing its record before its
// call, one after it, per place); the next keeps its place and says so.
TEST(OperationQueue, OnlyTwiceTheWidthStandsAsideAtOnce)
{
    DWNSOperationQueue queue;
    // With width 1, two operations may stand aside (2 × 1), so of three operations two leave and
    // the third gets false and keeps its place.
    queue.setMaxConcurrentOperationCount(1);
    Gate written;
    std::atomic<int> aside{0};
    std::atomic<int> kept{0};
    const auto writing = [&](FunctionOperation& self) {
        // Operations that stood aside wait on the gate; the one refused runs on in its place.
        if (DWNSOperationQueue::leaveWidthForTheRestOfThisRun()) {
            ++aside;
            written.waitUntilOpen(self);
        } else {
            ++kept;
        }
    };
    for (int i = 0; i < 3; ++i)
        queue.addOperation(operation(writing));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return aside.load() == 2 && kept.load() == 1; }, dw::test::kEventGuardMilliseconds))
        << aside.load() << " aside, " << kept.load() << " kept their place";
    written.open();
    finishAll(queue);
    // Still 2 after all have finished: the third never counted as aside.
    EXPECT_EQ(aside.load(), 2);
}

TEST(OperationQueue, ForgetsAnOperationOnceItHasEnded)
{
    NotificationRecorder recorder({kQueueStarted, kQueueEnded});
    DWNSOperationQueue queue;
    auto op = operation();
    queue.addOperation(op);
    finishAll(queue);
    // A stray notification for the same object (or a new one at its address) is no longer the queue's business.
    op->postNotificationToMainThread(kStarted);
    op->postNotificationToMainThread(kEnded);
    drainMainThread();
    EXPECT_EQ(recorder.names(), (QStringList{kQueueStarted, kQueueEnded}));
    // Re-adding a finished operation is expected to throw InternalInconsistency.
    EXPECT_THROW(queue.addOperation(op), dw::InternalInconsistency) << "an operation runs once";
}

TEST(OperationQueue, ShutdownReleasesAWorkerWaitingForTheMainThread)
{
    auto queue = std::make_unique<DWNSOperationQueue>();
    // Two workers let the waiter and the blocked operation run at the same time.
    queue->setMaxConcurrentOperationCount(2);
    std::atomic<bool> aboutToWait{false};
    std::atomic<bool> servedOnMain{false};
    auto waiter = operation([&](FunctionOperation&) {
        aboutToWait = true;
        dw::runOnMainAndWait([&] { servedOnMain = true; });
    });
    auto blocked = operation([](FunctionOperation& self) {
        Gate never;
        never.waitUntilOpen(self);
    });
    queue->addOperation(waiter);
    queue->addOperation(blocked);
    // No events are served until the shutdown: the worker is stuck waiting for the main thread.
    while (!aboutToWait || !blocked->isExecuting())
        std::this_thread::yield();
    // The main thread has not served events, so the waiter is still inside runOnMainAndWait.
    // Shutdown is expected to serve that call, then cancel and finish the blocked operation.
    queue->shutdown();

    EXPECT_TRUE(servedOnMain);
    EXPECT_TRUE(waiter->isFinished() && blocked->isFinished());
    EXPECT_TRUE(blocked->isCancelled());
    auto afterwards = operation();
    // After shutdown, an added operation is expected to be cancelled and finished at once, without
    // running.
    queue->addOperation(afterwards);
    EXPECT_TRUE(afterwards->isCancelled() && afterwards->isFinished());

    // Destroying a queue shuts it down as well.
    auto second = std::make_unique<DWNSOperationQueue>();
    auto stuck = operation([](FunctionOperation& self) {
        Gate never;
        never.waitUntilOpen(self);
    });
    second->addOperation(stuck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck->isExecuting(); }, dw::test::kEventGuardMilliseconds));
    // Resetting the pointer destroys the queue, and the stuck operation is expected to be finished
    // by the time it returns.
    second.reset();
    EXPECT_TRUE(stuck->isFinished());
}

TEST(OperationQueue, WaitingForAnOperationServesTheMainThreadAndEndsWithIt)
{
    DWNSOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    // A wait on the main thread that did not serve it would never end: the work needs the main thread.
    bool servedOnMain = false;
    auto needsMain = operation([&](FunctionOperation&) { dw::runOnMainAndWait([&] { servedOnMain = true; }); });
    queue.addOperation(needsMain);
    // Called on the main thread, the wait must keep serving main-thread work, or runOnMainAndWait
    // inside the operation would never return.
    needsMain->waitUntilFinished();
    EXPECT_TRUE(servedOnMain);
    EXPECT_TRUE(needsMain->isFinished());
    needsMain->waitUntilFinished(); // finished already: returns at once

    // One that leaves its queue cancelled, without running, ends the wait as well; so does one
    // that finishes while a worker thread waits for it.
    Gate gate;
    auto blocker = operation([&](FunctionOperation& self) { gate.waitUntilOpen(self); });
    auto queued = operation();
    queue.addOperation(blocker);
    queue.addOperation(queued);
    std::atomic<bool> workerSawTheEnd{false};
    // The worker thread waits on the blocker while the main thread waits on the cancelled queued
    // operation; both waits must end.
    std::thread worker([&] {
        blocker->waitUntilFinished();
        workerSawTheEnd = blocker->isFinished();
    });
    queued->cancel();
    gate.open();
    queued->waitUntilFinished();
    EXPECT_TRUE(queued->isFinished());
    worker.join();
    EXPECT_TRUE(workerSawTheEnd);
}

TEST(OperationQueue, QuittingTheApplicationShutsTheQueueDown)
{
    DWNSOperationQueue queue;
    auto stuck = operation([](FunctionOperation& self) {
        Gate never;
        never.waitUntilOpen(self);
    });
    queue.addOperation(stuck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck->isExecuting(); }, dw::test::kEventGuardMilliseconds));
    // The quit is scheduled before exec, so exec returns right after starting, and quitting is
    // expected to cancel and finish the stuck operation.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_TRUE(stuck->isCancelled() && stuck->isFinished());
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueueMonitor, ReportsEveryChangeOfTheQueuesItWatches)
{
    NotificationRecorder recorder({QLatin1String(DWNSOperationQueueMonitor_changed)});
    DWNSOperationQueue first;
    DWNSOperationQueue second;
    DWNSOperationQueueMonitor monitor;
    // Registering a queue twice, or a null queue, is expected to be ignored, leaving the two
    // queues in the order first registered.
    monitor.registerOperationQueue(&first);
    monitor.registerOperationQueue(&second);
    monitor.registerOperationQueue(&first);
    monitor.registerOperationQueue(nullptr);
    EXPECT_EQ(monitor.queues(), (QList<DWNSOperationQueue*>{&first, &second}));

    Gate gate;
    auto op = operation([&](FunctionOperation& self) { gate.waitUntilOpen(self); });
    second.addOperation(op);
    // While the operation runs, the monitor lists it among the operations it watches.
    EXPECT_EQ(monitor.monitoredOperations(), QList<DWNSOperationPtr>{op});
    gate.open();
    finishAll(second);
    ASSERT_EQ(recorder.entries().size(), 3u); // added, started, ended
    for (const auto& entry : recorder.entries()) {
        // Each change is reposted with the monitor as object and the operation in userInfo.
        EXPECT_EQ(entry.notification.object.identity, &monitor);
        EXPECT_EQ(entry.notification.userInfo.value(QStringLiteral("operation")).value<DWNSOperationPtr>(), op);
    }

    // After unregistering, the second queue's work posts no further changes, so the count stays 3.
    monitor.unregisterOperationQueue(&second);
    second.addOperation(operation());
    finishAll(second);
    EXPECT_EQ(recorder.entries().size(), 3u);
    EXPECT_TRUE(recorder.allOnMainThread());
}
