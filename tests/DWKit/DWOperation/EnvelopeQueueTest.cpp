/*
 * Exercises DWNSOperationEnvelopeQueue with a RecordingEnvelope that logs each hook it receives
 * and tracks whether every hook ran on the main thread. Each test listens for the queue's
 * envelope-added and envelope-finished notifications with a NotificationRecorder. It then checks
 * the envelope's recorded hooks, its queue pointer and the operation and envelope carried in the
 * finished notification's userInfo. One test grows an envelope from inside postprocessOperation by
 * adding a later stage. Another cancels an envelope's operations before they can start, by keeping
 * the only worker busy with a gated loose operation.
 */
#include "DWKit/DWOperation/DWNSOperationEnvelopeQueue.h"
#include "OperationTestSupport.h"
#include "platform/core/DWAssert.h"
#include "tests/support/DrainMainThread.h"

#include <gtest/gtest.h>

using namespace dw::test;

namespace {

const QString kFinished = QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_finished);
const QString kAdded = QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_added);

// Records its hooks, and whether each ran on the main thread.
class RecordingEnvelope : public DWNSOperationEnvelope
{
public:
    using DWNSOperationEnvelope::DWNSOperationEnvelope;

    void willStartOperation(const DWNSOperationPtr& operation) override
    {
        // The base hook runs before the note, so the envelope's own start bookkeeping (checked
        // later through lastStartedOperationIndex) is kept.
        DWNSOperationEnvelope::willStartOperation(operation);
        note("willStart");
    }
    void postprocessOperation(const DWNSOperationPtr& operation) override
    {
        note("postprocess");
        // Only the first operation's postprocess adds the later stage, and only when one was set.
        // The stage joins operations() before it is queued, so the envelope already counts it when
        // it can run and end, and the envelope stays open until then.
        if (m_laterStage && operation == operations().first()) {
            auto all = operations();
            all.append(m_laterStage);
            setOperations(all);
            queue()->addOperation(m_laterStage);
        }
    }
    void envelopeWillBeAddedToQueue(DWNSOperationEnvelopeQueue*) override { note("willBeAdded"); }

    // Hook names in the order they were called, appended by note().
    QStringList hooks;
    // Starts true and is ANDed on each note, so one hook off the main thread leaves it false.
    bool allOnMainThread = true;
    // An optional operation that postprocessOperation appends and queues after the first
    // operation; null means no later stage.
    DWNSOperationPtr m_laterStage;

private:
    void note(const char* hook)
    {
        hooks << QLatin1String(hook);
        allOnMainThread = allOnMainThread && dw::isMainThread();
    }
};

} // namespace

// With a width of 2 both operations may run at once, yet the test expects exactly one finished
// notification for the envelope.
TEST(EnvelopeQueue, EnvelopeOfTwoOperationsFinishesOnceAndLeavesTheQueue)
{
    NotificationRecorder recorder({kAdded, kFinished});
    DWNSOperationEnvelopeQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    auto envelope = std::make_shared<RecordingEnvelope>(QList<DWNSOperationPtr>{operation(), operation()});
    bool stillQueuedWhenObserved = true;
    // The observer runs when finished is posted, capturing whether the envelope was still listed
    // by the queue at that moment.
    dw::ScopedObservation observation(
        dw::NotificationCenter::defaultCenter(),
        dw::NotificationCenter::defaultCenter().addObserver(kFinished, &queue, [&](const dw::Notification&) {
            stillQueuedWhenObserved = queue.operationEnvelopes().contains(envelope);
        }));
    queue.addOperationEnvelope(envelope);
    EXPECT_EQ(envelope->queue(), &queue);
    EXPECT_EQ(queue.operationEnvelopes(), QList<DWNSOperationEnvelopePtr>{envelope});
    ASSERT_TRUE(recorder.waitFor(kFinished));
    // Draining after the workers finish gives any duplicate finished notification time to reach
    // the recorder before the counts are checked.
    drainMainThread([&] { queue.waitUntilAllOperationsAreFinished(); }); // a second finished would arrive

    EXPECT_EQ(recorder.names(), (QStringList{kAdded, kFinished}));
    const auto finished = recorder.entries().back().notification;
    EXPECT_EQ(finished.userInfo.value(QStringLiteral("envelope")).value<DWNSOperationEnvelopePtr>(), envelope);
    EXPECT_TRUE(envelope->operations().contains(
        finished.userInfo.value(QStringLiteral("operation")).value<DWNSOperationPtr>()));
    // The envelope has already left the queue when its finished notification is observed.
    EXPECT_FALSE(stillQueuedWhenObserved);
    EXPECT_EQ(envelope->queue(), nullptr);
    EXPECT_EQ(envelope->hooks.first(), QStringLiteral("willBeAdded"));
    EXPECT_EQ(envelope->hooks.count(QStringLiteral("willStart")), 2);
    EXPECT_EQ(envelope->hooks.count(QStringLiteral("postprocess")), 2);
    // Two operations were started, so the index reads 2.
    EXPECT_EQ(envelope->lastStartedOperationIndex(), 2);
    EXPECT_TRUE(envelope->allOnMainThread);
}

// The envelope starts with one operation; the test expects its single finished notification to
// name the later stage and not the first operation.
TEST(EnvelopeQueue, LaterStagesStartedByTheEnvelopeKeepItOpen)
{
    NotificationRecorder recorder({kFinished});
    DWNSOperationEnvelopeQueue queue;
    auto envelope = std::make_shared<RecordingEnvelope>(QList<DWNSOperationPtr>{operation()});
    std::atomic<bool> laterRan{false};
    envelope->m_laterStage = operation([&](FunctionOperation&) { laterRan = true; });
    queue.addOperationEnvelope(envelope);
    ASSERT_TRUE(recorder.waitFor(kFinished));
    EXPECT_TRUE(laterRan);
    EXPECT_EQ(
        recorder.entries().front().notification.userInfo.value(QStringLiteral("operation")).value<DWNSOperationPtr>(),
        envelope->m_laterStage);
    // The hooks come in pairs, willStart then postprocess, once for the first operation and once
    // for the later stage.
    EXPECT_EQ(envelope->hooks,
              (QStringList{QStringLiteral("willBeAdded"), QStringLiteral("willStart"), QStringLiteral("postprocess"),
                           QStringLiteral("willStart"), QStringLiteral("postprocess")}));
}

TEST(EnvelopeQueue, EnvelopeWhoseOperationsWereCancelledBeforeTheyBeganStillFinishes)
{
    NotificationRecorder recorder({kFinished, QLatin1String(DWNSNotificationOperationQueueOperation_ended)});
    DWNSOperationEnvelopeQueue queue;
    // A width of 1 lets the gated loose operation hold the only worker, so the envelope's
    // operations are cancelled before either begins.
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    auto loose = operation([&](FunctionOperation& self) { gate.waitUntilOpen(self); });
    queue.addOperation(loose); // belongs to no envelope: only the queue's notifications
    auto envelope = std::make_shared<RecordingEnvelope>(QList<DWNSOperationPtr>{operation(), operation()});
    queue.addOperationEnvelope(envelope);
    for (const auto& op : envelope->operations())
        op->cancel();
    // Removing an envelope the queue never held is expected to throw InternalInconsistency.
    EXPECT_THROW(queue.removeFinishedOrCanceledEnvelope(
                     std::make_shared<DWNSOperationEnvelope>(QList<DWNSOperationPtr>{operation()})),
                 dw::InternalInconsistency);
    gate.open();
    ASSERT_TRUE(recorder.waitFor(kFinished));
    drainMainThread([&] { queue.waitUntilAllOperationsAreFinished(); });
    EXPECT_EQ(recorder.count(kFinished), 1);
    // The only ended notification is the loose operation's, because the cancelled operations never
    // started.
    EXPECT_EQ(recorder.count(QLatin1String(DWNSNotificationOperationQueueOperation_ended)), 1);
    EXPECT_TRUE(queue.operationEnvelopes().isEmpty());
    // Cancelled operations never receive willStart or postprocess; only the add hook ran.
    EXPECT_EQ(envelope->hooks, QStringList{QStringLiteral("willBeAdded")});
    // An envelope with no operations counts as all finished or cancelled.
    EXPECT_TRUE(DWNSOperationEnvelope().allOperationsFinishedOrCanceled());
}
