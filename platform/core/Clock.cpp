/*
 * dw::now() asks the clock a ScopedClock installed in a process-wide atomic pointer, else the
 * system's UTC time. ScopedClock restores the clock it replaced, so nested scopes must end in
 * reverse order. ManualClock keeps its UTC time under a mutex.
 */
#include "platform/core/Clock.h"

#include "platform/core/ClockForTesting.h"

#include <QTimeZone>

namespace dw {

namespace {
// Null means no clock is installed, and now() reads the system clock.
std::atomic<const Clock*> s_clock{nullptr};
}

QDateTime now()
{
    if (const Clock* clock = s_clock.load())
        return clock->now();
    return QDateTime::currentDateTimeUtc();
}

double nowSeconds()
{
    return double(now().toMSecsSinceEpoch()) / 1000.0;
}

ManualClock::ManualClock(const QDateTime& start) : m_now(start.toUTC()) {}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::set(const QDateTime& time)
{
    std::lock_guard lock(m_mutex);
    m_now = time.toUTC();
}

void ManualClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    // Anything under a millisecond is cut off: advance(0.0015) adds 1 ms.
    m_now = m_now.addMSecs(qint64(seconds * 1000.0));
}

ScopedClock::ScopedClock(const Clock& clock) : m_previous(s_clock.exchange(&clock)) {}

ScopedClock::~ScopedClock()
{
    s_clock.store(m_previous);
}

} // namespace dw
