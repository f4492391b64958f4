#pragma once
// A queue that runs operations on worker threads of its own and reports them on the main thread.
//
// At most maxConcurrentOperationCount() operations run at once (the width); of those that are
// ready (dependencies finished, or cancelled) the highest priority starts first, and among equal
// priorities the one added first. Worker threads are made as the width needs them and live until
// the queue shuts down.
//
// For each operation the queue posts DWNSNotificationOperationQueueOperation_added when it is
// added, and on the main thread, as the operation's own started and ended notifications arrive
// there, DWNSNotificationOperationQueueOperation_started and _ended; each carries the operation
// under "operation". The queue watches an operation only until it has ended (or left without
// running), so a later object at the same address is never taken for it. Notifications of the
// queue are delivered on a later turn of the main event loop, in order, and only while the queue
// exists.
//
// Shutting down (shutdown(), the application's aboutToQuit, or destruction) aborts every
// operation (DWNSOperation::abort(): a cancel that also stops the calls a cancel lets finish),
// waits for the running ones and stops the workers. Waiting on the main thread keeps
// serving work that the workers hand to the main thread meanwhile, so an operation that waits for
// the main thread is released instead of hanging the program.
//
//     DWNSOperationQueue queue;
//     queue.setMaxConcurrentOperationCount(4);
//     auto upload = std::make_shared<UploadOperation>(...);
//     upload->addDependency(verify);
//     queue.addOperation(verify);
//     queue.addOperation(upload);
//
// Made, shut down and destroyed on the main thread; addOperation() and the queries from any thread.
//
// Background work runs on the operation queues of DWKit/DWOperation, our own rather than a thread
// pool, because the work needs dependencies, priorities, cancellation before and during a run and
// an orderly end: DWNSOperationQueue keeps worker threads up to its width and starts, of the ready
// operations, the highest priority first and equal priorities in the order added. An operation's
// started, ended and progress notifications go through the relay without waiting and hold the
// operation by std::shared_ptr, so observers on the main thread get them in order and never a
// destroyed object. The queue's own notifications and envelope hooks follow on a later turn of the
// main loop, through a context object of the queue, so nothing arrives for a queue that is gone. An
// envelope finishes when the end of each of its operations has been handled on the main thread (not
// when the workers are done, which runs ahead). On quit (aboutToQuit, or when a queue is destroyed)
// the queues cancel everything and join their workers; while the main thread waits it keeps serving
// what workers hand to it, so a worker waiting for the main thread is released rather than
// deadlocked. Whatever an operation's work throws ends that operation as a failure; eBay operations
// (QMGenericEbayNSOperation, Operations/) then carry an error envelope and a "failure" log entry.

#include "DWKit/DWOperation/DWNSOperation.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

inline constexpr const char* DWNSNotificationOperationQueueOperation_added =
    "DWNSNotificationOperationQueueOperation_added";
inline constexpr const char* DWNSNotificationOperationQueueOperation_started =
    "DWNSNotificationOperationQueueOperation_started";
inline constexpr const char* DWNSNotificationOperationQueueOperation_ended =
    "DWNSNotificationOperationQueueOperation_ended";

class DWNSOperationQueue
{
public:
    // The width when none is set: one worker per processor.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    DWNSOperationQueue();
    virtual ~DWNSOperationQueue();
    DWNSOperationQueue(const DWNSOperationQueue&) = delete;
    DWNSOperationQueue& operator=(const DWNSOperationQueue&) = delete;

    // Watches the operation's started and ended notifications, queues it and posts the added
    // notification. An operation belongs to one queue at a time (DW_ASSERT). After shutdown the
    // operation is cancelled at once and passes through without running.
    virtual void addOperation(const DWNSOperationPtr& operation);

    // The operations added and not yet through: waiting, ready or running, in the order added.
    QList<DWNSOperationPtr> operations() const;
    int operationCount() const;

    int maxConcurrentOperationCount() const;
    // Below 1 means the default width.
    void setMaxConcurrentOperationCount(int count);

    // Cancels every operation in the queue now; those added later run as usual.
    void cancelAllOperations();
    // Returns when the queue is empty (see above for the main thread).
    void waitUntilAllOperationsAreFinished();
    // Every operation aborted, waitUntilAllOperationsAreFinished() and the workers stopped.
    // Idempotent.
    void shutdown();

    // Any operation finished, was cancelled or lost a dependency, or what one waits for is there
    // (hasWhatItNeedsToStart()): waiting operations may be ready. Any thread.
    static void operationStateChanged();
    // From an operation's work, on its worker, once what the width is there to bound is behind it
    // for the rest of this run (its call has its answer; what is left is work of its own, such as
    // a record written to disk): its place goes to the next ready operation, so that the width
    // bounds the calls under way rather than the work around them. At most twice as many
    // operations as the width stand aside at once (one more keeps its place). Nothing outside a queue's worker,
    // or when called again in the same run; a run after a pause takes a place again. True when the
    // run stands aside from now on (now or since an earlier call).
    static bool leaveWidthForTheRestOfThisRun();

protected:
    // Main thread, on the operation's own notifications. The base posts the queue's notification.
    virtual void operationStarted(const DWNSOperationPtr& operation);
    virtual void operationEnded(const DWNSOperationPtr& operation);
    // Main thread, after the queue is done with an operation that never posted ended (it was
    // cancelled before it began). Nothing here.
    virtual void operationLeftWithoutEnding(const DWNSOperationPtr& operation);
    // Posts on a later turn of the main loop, dropped when the queue is gone by then.
    void postNotificationLater(const QString& name, const QVariantMap& userInfo);
    // Runs fn on a later turn of the main loop, unless the queue is gone by then.
    void performLater(std::function<void()> fn);

private:
    friend class DWNSOperation;

    struct Private;
    std::shared_ptr<Private> d;
};
