#pragma once
// What tests steer of dw::now() in their own process; the program and the tools never include this
// header.
//
//     dw::ManualClock clock(QDateTime::fromString("2026-01-01T00:00:00Z", Qt::ISODate));
//     dw::ScopedClock use(clock);
//     clock.advance(86400);

#include "platform/core/Clock.h"

#include <QDateTime>
#include <mutex>

namespace dw {

// A clock that stands still until it is set or advanced. Any thread.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime& start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC));
    QDateTime now() const override;
    void set(const QDateTime& time);
    void advance(double seconds);

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};

// While it lives, dw::now() asks `clock`; the clock before it returns when it goes.
class ScopedClock
{
public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* m_previous;
};

} // namespace dw
