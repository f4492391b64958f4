/*
 * Runs one piece of background work on a queue's worker thread, keeps all of its state behind a
 * single mutex, and announces start, progress and end through notifications relayed to the main
 * thread. main() drives a run: it posts the start once, calls internalMain(), and turns anything
 * thrown into operationDidThrow(). It then either leaves the operation paused for the queue to run
 * again or calls setFinished(). The end comes through setFinished() or the queue's markDone().
 * Either way it tells DWNSOperationQueue and wakes waitUntilFinished() callers, whether they sleep
 * on the condition or spin a nested event loop on the main thread. The cancel and abort flags are
 * atomics, read without the lock.
 */
#include "DWKit/DWOperation/DWNSOperation.h"

#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/NSNotificationCenter+DWExtensions.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"

#include <QEventLoop>
#include <algorithm>
#include <exception>

DWNSOperation::DWNSOperation() = default;
DWNSOperation::~DWNSOperation() = default;

void DWNSOperation::postNotificationToMainThread(const QString& name, const dw::NotificationObject& object,
                                                 const QVariantMap& userInfo)
{
    dw::postNotificationNameToMainThread(dw::NotificationCenter::defaultCenter(), name, object, userInfo, false);
}

void DWNSOperation::postNotificationToMainThread(const QString& name)
{
    // The notification outlives this call: it holds the operation, so that observers on the main
    // thread find it alive whoever else lets go of it meanwhile.
    auto self = weak_from_this().lock();
    // weak_from_this() is empty when no shared_ptr owns the object, and then the notification
    // falls back to the raw pointer.
    postNotificationToMainThread(name, self ? dw::NotificationObject::of(self) : dw::NotificationObject::of(this),
                                 userInfo());
}

void DWNSOperation::main()
{
    bool began = false;
    {
        std::lock_guard lock(m_mutex);
        // m_paused is cleared for every run, so a run that does not call continueAfter() again
        // ends in setFinished().
        began = m_began;
        m_paused = false;
    }
    // A run after a pause goes on also when cancelled meanwhile: the work ends itself.
    if (isCancelled() && !began)
        return;
    // Only the first run posts started, so a later run after a pause carries on silently.
    if (!began) {
        {
            std::lock_guard lock(m_mutex);
            m_began = true;
        }
        postNotificationToMainThread(QLatin1String(DWNSNotificationOperation_started));
    }
    QString failure;
    try {
        // This repeats the cancel check because a cancel may land after started was posted. The
        // work is then skipped, but the operation still reaches setFinished(), so every started is
        // followed by an ended.
        if (!isCancelled() || began)
            internalMain();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        // Not only the kit's own exceptions: anything thrown here would otherwise end the process.
        failure = QStringLiteral("unknown exception");
    }
    // failure stays null unless one of the catches filled it.
    if (!failure.isNull()) {
        dw::consoleWrite(QStringLiteral("DWOperation: received exception while executing: ") + failure);
        try {
            operationDidThrow(failure);
        } catch (const std::exception& e) {
            dw::consoleWrite(QStringLiteral("DWOperation: received exception while executing: ") +
                             QString::fromUtf8(e.what()));
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // What threw is over, whatever it had asked for.
        if (!failure.isNull())
            m_paused = false;
        // A paused run returns without finishing, and the queue sees isPaused() and keeps the
        // operation for a later run.
        if (m_paused)
            return;
    }
    setFinished(true);
}

void DWNSOperation::continueAfter(std::chrono::nanoseconds pause)
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = true;
        // A negative pause is clamped to zero, so a pause of -5 ms makes continuesAt() equal to
        // now.
        m_continuesAt = std::chrono::steady_clock::now() + std::max(pause, std::chrono::nanoseconds(0));
    }
}

bool DWNSOperation::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

std::chrono::steady_clock::time_point DWNSOperation::continuesAt() const
{
    std::lock_guard lock(m_mutex);
    return m_continuesAt;
}

void DWNSOperation::internalMain() {}

void DWNSOperation::operationDidThrow(const QString&) {}

float DWNSOperation::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void DWNSOperation::setProgress(float progress)
{
    {
        std::lock_guard lock(m_mutex);
        // An unchanged value returns here, so repeated equal progress posts nothing.
        if (m_progress == progress)
            return;
        m_progress = progress;
    }
    postNotificationToMainThread(QLatin1String(DWNSNotificationOperation_progressChanged));
}

bool DWNSOperation::indeterminate() const
{
    std::lock_guard lock(m_mutex);
    return m_indeterminate;
}

void DWNSOperation::setIndeterminate(bool indeterminate)
{
    std::lock_guard lock(m_mutex);
    m_indeterminate = indeterminate;
}

QVariantMap DWNSOperation::userInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_userInfo;
}

void DWNSOperation::setUserInfo(const QVariantMap& userInfo)
{
    std::lock_guard lock(m_mutex);
    m_userInfo = userInfo;
}

bool DWNSOperation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    // m_done counts too, so an operation the queue drops without running still reads as finished.
    return m_finished || m_done;
}

void DWNSOperation::setFinished(bool finished)
{
    {
        std::lock_guard lock(m_mutex);
        // An unchanged flag posts nothing. Only a change to true tells the queue and wakes
        // waiters.
        if (m_finished == finished)
            return;
        m_finished = finished;
    }
    // Outside the lock: observers on the main thread may ask the operation anything.
    if (finished) {
        DWNSOperationQueue::operationStateChanged();
        wakeFinishWaiters();
    }
    postNotificationToMainThread(QLatin1String(DWNSNotificationOperation_ended));
}

bool DWNSOperation::hasBegun() const
{
    std::lock_guard lock(m_mutex);
    return m_began;
}

bool DWNSOperation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_executing;
}

void DWNSOperation::setExecuting(bool executing)
{
    std::lock_guard lock(m_mutex);
    m_executing = executing;
}

void DWNSOperation::markDone()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_executing = false;
    }
    DWNSOperationQueue::operationStateChanged();
    wakeFinishWaiters();
}

void DWNSOperation::wakeFinishWaiters()
{
    // The waiters are swapped out under the lock and called after it, so a wake callback never
    // runs while m_mutex is held.
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(m_mutex);
        waiters.swap(m_mainThreadWaiters);
    }
    m_finishedCondition.notify_all();
    for (const auto& wake : waiters)
        wake();
}

void DWNSOperation::waitUntilFinished()
{
    // Off the main thread, the caller sleeps on the condition until either finish flag is set, the
    // same test as isFinished().
    if (!dw::isMainThread()) {
        std::unique_lock lock(m_mutex);
        m_finishedCondition.wait(lock, [this] { return m_finished || m_done; });
        return;
    }
    // A nested loop that the end of the operation quits: it sleeps until an event comes and
    // serves the calls workers post meanwhile.
    QEventLoop loop;
    {
        std::lock_guard lock(m_mutex);
        // The check and the registration share the lock that wakeFinishWaiters() takes for its
        // swap, so an end cannot slip between them unnoticed.
        if (m_finished || m_done)
            return;
        const QPointer<QEventLoop> waiting(&loop);
        // The quit is posted rather than called, so it is served once exec() runs even when the
        // end comes first. The QPointer makes it do nothing if the loop is already gone.
        m_mainThreadWaiters.push_back([waiting] {
            dw::postToMain(QPointer<const QObject>(waiting.data()), [waiting] {
                if (waiting)
                    waiting->quit();
            });
        });
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DWNSOperation::cancel()
{
    // exchange() returns the old value, so only the first cancel tells the queue.
    if (m_cancelled.exchange(true))
        return;
    DWNSOperationQueue::operationStateChanged();
}

void DWNSOperation::abort()
{
    // The abort flag is raised before the cancel, so whoever the cancel wakes already sees it.
    m_aborted = true;
    cancel();
}

bool DWNSOperation::isReady() const
{
    // A cancelled operation reports ready at once, so its queue can take it out without waiting
    // for dependencies.
    if (isCancelled())
        return true;
    // A copy of the list is taken under this operation's lock, and each dependency is asked
    // outside it, so two operations' locks are never held together.
    const QList<DWNSOperationPtr> dependencies = this->dependencies();
    for (const auto& dependency : dependencies) {
        if (!dependency->isFinished())
            return false;
    }
    // An operation never paused keeps the epoch, which is always in the past.
    if (continuesAt() > std::chrono::steady_clock::now())
        return false;
    return hasWhatItNeedsToStart();
}

void DWNSOperation::addDependency(const DWNSOperationPtr& operation)
{
    DW_PARAMETER_ASSERT(operation != nullptr);
    DW_ASSERT(operation.get() != this, "An operation cannot depend on itself");
    std::lock_guard lock(m_mutex);
    // Adding the same dependency twice keeps one entry.
    if (!m_dependencies.contains(operation))
        m_dependencies.append(operation);
}

void DWNSOperation::removeDependency(const DWNSOperationPtr& operation)
{
    {
        std::lock_guard lock(m_mutex);
        m_dependencies.removeAll(operation);
    }
    // Losing a dependency may make the operation ready, so the queue is told.
    DWNSOperationQueue::operationStateChanged();
}

QList<DWNSOperationPtr> DWNSOperation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

bool DWNSOperation::wasEnqueued() const
{
    std::lock_guard lock(m_mutex);
    return m_enqueued;
}

DWNSOperation::QueuePriority DWNSOperation::queuePriority() const
{
    std::lock_guard lock(m_mutex);
    return m_queuePriority;
}

void DWNSOperation::setQueuePriority(QueuePriority priority)
{
    std::lock_guard lock(m_mutex);
    m_queuePriority = priority;
}
