#pragma once
// One piece of background work that announces its start, its end and its progress on the main
// thread.
//
// A subclass puts its work into internalMain(); a DWNSOperationQueue runs it on one of its worker
// threads. main() posts DWNSNotificationOperation_started before the work and
// DWNSNotificationOperation_ended after it; setProgress() posts DWNSNotificationOperation_progressChanged
// when the value changes. All three go through the notification relay without waiting, so
// observers run on the main thread, in the order the operation posted them, and each notification
// holds the operation by shared ownership: an observer never sees a destroyed operation, even when
// everyone else has let go of it. Operations are therefore always made with std::make_shared.
//
// Work that must wait a while before it can go on (a call sent again after a pause) calls
// continueAfter() and returns from internalMain(): the operation gives its queue slot back, waits
// outside the slots, and internalMain() runs again once the pause is over, on any worker, carrying
// on from the state the operation kept; a cancel ends the pause at once. It announces its start
// once and its end once, whatever number of runs it takes.
//
// An operation cancelled before it starts posts nothing and does no work. One cancelled while it
// runs is told by isCancelled(), which the work checks between its steps; it still ends as usual.
// Whatever the work throws ends it too: the exception is written to the console, operationDidThrow()
// lets the subclass record the failure, and the ended notification follows. Nothing thrown inside
// an operation reaches its queue's thread.
//
//     class Countdown : public DWNSOperation {
//         void internalMain() override {
//             for (int i = 1; i <= 10 && !isCancelled(); ++i)
//                 setProgress(i / 10.0f);
//         }
//     };
//     queue.addOperation(std::make_shared<Countdown>());
//
// Getters and setters may be used from any thread; each field is guarded by the operation's lock.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dw {
struct NotificationObject;
}

inline constexpr const char* DWNSNotificationOperation_started = "DWNSNotificationOperation_started";
inline constexpr const char* DWNSNotificationOperation_ended = "DWNSNotificationOperation_ended";
inline constexpr const char* DWNSNotificationOperation_progressChanged = "DWNSNotificationOperation_progressChanged";

inline constexpr const char* kDWNSUserInfoKeyOperation = "operation";
inline constexpr const char* kDWNSUserInfoKeyEnvelope = "envelope";

class DWNSOperation;
using DWNSOperationPtr = std::shared_ptr<DWNSOperation>;

class DWNSOperation : public std::enable_shared_from_this<DWNSOperation>
{
public:
    // Queues start the highest priority first and operations of equal priority in the order added.
    enum QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    DWNSOperation();
    virtual ~DWNSOperation();
    DWNSOperation(const DWNSOperation&) = delete;
    DWNSOperation& operator=(const DWNSOperation&) = delete;

    // Hands the notification to the main thread without waiting.
    static void postNotificationToMainThread(const QString& name, const dw::NotificationObject& object,
                                             const QVariantMap& userInfo);
    // The same with this operation (shared) as object and its userInfo.
    void postNotificationToMainThread(const QString& name);

    // The queue's entry point on the worker thread: started, internalMain() unless cancelled,
    // finished. Returns at once, posting nothing, when cancelled before it began.
    virtual void main();

    float progress() const;
    // Posts the progress notification only when the value changes.
    void setProgress(float progress);
    bool indeterminate() const;
    void setIndeterminate(bool indeterminate);
    // Sent as the user info of the operation's own notifications.
    QVariantMap userInfo() const;
    void setUserInfo(const QVariantMap& userInfo);

    // True once the work is over: finished by main(), or passed through its queue without running.
    bool isFinished() const;
    // Posts the ended notification only when the flag changes.
    void setFinished(bool finished);
    // Blocks until isFinished(). On the main thread the wait keeps serving the work that workers
    // hand to the main thread (user input waits), so that an operation that needs the main thread
    // can end; elsewhere it simply sleeps until then.
    void waitUntilFinished();
    bool isExecuting() const;
    // Whether its work has begun on a worker: its start is announced (the notification may still
    // be on its way to the main thread) and its end will be, once.
    bool hasBegun() const;
    bool isCancelled() const { return m_cancelled.load(); }
    // Idempotent; any thread. A queued operation then leaves its queue without doing its work,
    // even when it still waits for dependencies.
    virtual void cancel();
    // Cancels, and stops as well what a cancel lets run to its end (a call whose answer must not
    // be lost). The queues abort what they hold when they shut down, so that a quit never waits
    // for a call. Idempotent; any thread.
    void abort();
    bool isAborted() const { return m_aborted.load(); }
    // Every dependency finished, a pause it asked for over (continueAfter()) and what it needs of
    // others at hand (hasWhatItNeedsToStart()), or this operation cancelled.
    bool isReady() const;
    // When a paused operation may run again; the epoch when it is not paused.
    std::chrono::steady_clock::time_point continuesAt() const;

    // The operation starts only after each of these has finished, whichever queue runs them.
    void addDependency(const DWNSOperationPtr& operation);
    void removeDependency(const DWNSOperationPtr& operation);
    QList<DWNSOperationPtr> dependencies() const;

    // Whether it was ever handed to a queue.
    bool wasEnqueued() const;

    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority priority);

protected:
    // The work, on the worker thread. Empty here.
    virtual void internalMain();
    // False while the operation would only wait for work that others are doing for it (a file
    // being made on another thread): a queue then gives its slot to an operation that can use it.
    // Whoever makes the work done calls DWNSOperationQueue::operationStateChanged(). Any thread,
    // under a queue's lock: it must not wait. True here.
    virtual bool hasWhatItNeedsToStart() const { return true; }
    // From internalMain(), which then returns: the operation is not finished but runs
    // internalMain() again after `pause` (sooner when cancelled), without holding a slot of its
    // queue meanwhile. Only for an operation run by a queue.
    void continueAfter(std::chrono::nanoseconds pause);
    // Called on the worker thread when internalMain() threw, with what it threw; the operation
    // then ends as usual. Nothing here.
    virtual void operationDidThrow(const QString& reason);
    // The flag that cancel() raises, for the blocking calls of the work (an HTTP exchange stops
    // when it turns true). Lives as long as the operation.
    const std::atomic<bool>* cancelFlag() const { return &m_cancelled; }
    // The flag that only abort() raises, for a call that a cancel must not interrupt.
    const std::atomic<bool>* abortFlag() const { return &m_aborted; }

private:
    friend class DWNSOperationQueue;
    void setExecuting(bool executing);
    // The queue is done with the operation (it ran, or it was cancelled before it could).
    void markDone();
    // After main(): whether the run ended with a pause asked for (the queue keeps the operation).
    bool isPaused() const;
    // Wakes whoever waits in waitUntilFinished(); outside the lock.
    void wakeFinishWaiters();

    mutable std::mutex m_mutex;
    float m_progress = 0;
    bool m_indeterminate = false;
    QVariantMap m_userInfo;
    bool m_finished = false;
    bool m_done = false;
    bool m_executing = false;
    bool m_enqueued = false;
    // Started once (its started notification posted); a later run carries on.
    bool m_began = false;
    bool m_paused = false;
    std::chrono::steady_clock::time_point m_continuesAt{};
    QueuePriority m_queuePriority = Normal;
    QList<DWNSOperationPtr> m_dependencies;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_aborted{false};
    std::condition_variable m_finishedCondition;
    std::vector<std::function<void()>> m_mainThreadWaiters;
};

Q_DECLARE_METATYPE(DWNSOperationPtr)
