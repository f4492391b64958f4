/*
 * Test helpers for operations. NotificationRecorder collects named notifications from the default
 * center, noting whether each arrived on the main thread. Gate holds a worker until the test opens
 * it or the operation is cancelled. FunctionOperation, built through operation(), runs a
 * test-supplied function as its work and keeps the reason of any throw it is told about. Each
 * class guards its shared state with its own mutex, because callbacks and work may run off the
 * test thread.
 */
#pragma once
// Operations and observers for the framework's tests.

#include "DWKit/DWOperation/DWNSOperation.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "tests/support/EventGuard.h"

#include <QStringList>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

// Lets googletest show a QString in failure messages as quoted UTF-8 text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dw::test {

// Records the notifications of the given names as they reach observers, with whether they came on
// the main thread.
class NotificationRecorder
{
public:
    struct Entry
    {
        QString name;
        Notification notification;
        bool onMainThread;
    };

    explicit NotificationRecorder(const QStringList& names)
    {
        for (const QString& name : names) {
            // One observation per name, kept so it lasts as long as the recorder; the callback
            // captures this, so the recorder must stay at one address while it observes.
            m_observations.emplace_back(NotificationCenter::defaultCenter(),
                                        NotificationCenter::defaultCenter().addObserver(
                                            name, nullptr, [this](const Notification& n) { record(n); }));
        }
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    QStringList names() const
    {
        QStringList result;
        for (const auto& entry : entries())
            result << entry.name;
        return result;
    }
    int count(const QString& name) const { return int(names().count(name)); }
    bool allOnMainThread() const
    {
        for (const auto& entry : entries()) {
            if (!entry.onMainThread)
                return false;
        }
        return true;
    }
    // Spins the event loop through QTest::qWaitFor until the name has been recorded at least times
    // times or kEventGuardMilliseconds pass; false means it timed out.
    [[nodiscard]] bool waitFor(const QString& name, int times = 1)
    {
        return QTest::qWaitFor([&] { return count(name) >= times; }, dw::test::kEventGuardMilliseconds);
    }

private:
    void record(const Notification& n)
    {
        std::lock_guard lock(m_mutex);
        // Delivery may happen on any thread, hence the lock; the main-thread check is taken at
        // delivery, not when entries are read.
        m_entries.push_back({n.name, n, isMainThread()});
    }

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    // Declared last, so it is destroyed first, before the entries and mutex that its callbacks
    // use.
    std::vector<ScopedObservation> m_observations;
};

// A gate that workers wait at until the test opens it (or the operation is cancelled).
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void waitUntilOpen(const DWNSOperation& operation)
    {
        std::unique_lock lock(m_mutex);
        // Nothing notifies m_changed on cancellation, so the wait wakes every 5 ms to check
        // isCancelled again.
        while (!m_open && !operation.isCancelled())
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Runs a function as its work.
class FunctionOperation : public DWNSOperation
{
public:
    explicit FunctionOperation(std::function<void(FunctionOperation&)> work) : m_work(std::move(work)) {}
    QString failure() const
    {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

protected:
    void internalMain() override { m_work(*this); }
    // May be called on a worker thread while the test reads failure(), so the reason is stored
    // under the lock.
    void operationDidThrow(const QString& reason) override
    {
        std::lock_guard lock(m_mutex);
        m_failure = reason;
    }

private:
    std::function<void(FunctionOperation&)> m_work;
    mutable std::mutex m_mutex;
    QString m_failure;
};

inline std::shared_ptr<FunctionOperation> operation(std::function<void(FunctionOperation&)> work = {})
{
    // An empty work is replaced by a no-op, so internalMain never calls an empty std::function,
    // which would throw std::bad_function_call.
    return std::make_shared<FunctionOperation>(work ? std::move(work) : [](FunctionOperation&) {});
}

} // namespace dw::test
