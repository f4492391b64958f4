#include "DWKit/gui/PictureMemoryReservation.h"

#include "DWKit/gui/PictureMemoryReservationForTesting.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dw {

namespace {

std::mutex s_mutex;
std::condition_variable s_released;
qint64 s_held = 0;
int s_holders = 0;
int s_waiting = 0;

// A stop flag is looked at this often while a reservation waits: it is raised without a word to
// the budget (the application's quit, a window's close).
constexpr std::chrono::milliseconds kStopLook(50);

} // namespace

PictureMemoryReservation::PictureMemoryReservation(qint64 bytes, const std::atomic<bool>* stop)
{
    if (bytes < kUncountedBytes) {
        m_held = true;
        return;
    }
    std::unique_lock lock(s_mutex);
    ++s_waiting;
    // One larger than the budget fits only when nothing else is held.
    const auto fits = [bytes] { return s_holders == 0 || s_held + bytes <= kBudgetBytes; };
    while (!fits()) {
        if (stop && stop->load()) {
            --s_waiting;
            return;
        }
        s_released.wait_for(lock, kStopLook);
    }
    --s_waiting;
    s_held += bytes;
    ++s_holders;
    m_bytes = bytes;
    m_held = true;
}

PictureMemoryReservation::~PictureMemoryReservation()
{
    if (m_bytes == 0)
        return;
    {
        std::lock_guard lock(s_mutex);
        s_held -= m_bytes;
        --s_holders;
    }
    s_released.notify_all();
}

qint64 PictureMemoryReservationForTesting::heldBytes()
{
    std::lock_guard lock(s_mutex);
    return s_held;
}

int PictureMemoryReservationForTesting::waiting()
{
    std::lock_guard lock(s_mutex);
    return s_waiting;
}

} // namespace dw
