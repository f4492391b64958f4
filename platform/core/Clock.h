#pragma once
// The program's clock, injectable so that tests control "now" (ClockForTesting.h).
//
// Code asks dw::now() instead of QDateTime::currentDateTimeUtc(). Any thread.
//
//     const QDateTime started = dw::now();

#include <QDateTime>
#include <QTimeZone>
#include <atomic>
#include <mutex>

namespace dw {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // UTC
};

QDateTime now();
// Seconds since 1970 as a double (NSDate's timeIntervalSince1970 of now).
double nowSeconds();

} // namespace dw
