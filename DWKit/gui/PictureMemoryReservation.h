#pragma once
// Memory that picture work holds for a while in large buffers (a progressive JPEG's coefficients,
// a turned picture's samples, a picture decoded whole), counted against one budget of the process:
// a piece that would take the pieces held together past the budget waits until others have given
// back enough, so that the copies and turns that workers make side by side (an upload's copies
// beside the window's previews and a turn) never hold more than the budget together, each within
// its own bound. A piece larger than the whole budget waits until nothing else is held, then runs
// alone. Pieces under kUncountedBytes (a camera picture's reduced copy, a thumbnail) neither count
// nor wait. Any thread; a reservation is released by the thread that holds it, when it goes. A
// thread never makes one while it holds another: two threads each holding one and waiting for a
// second could wait for each other for good.
//
//     const dw::PictureMemoryReservation held(coefficientBytes, stop);
//     if (!held)
//         return stopped();   // `stop` rose while it waited
//     ... allocate and work ...

#include <QtGlobal>
#include <atomic>

namespace dw {

class PictureMemoryReservation
{
public:
    // What the pieces held at once may take together.
    static constexpr qint64 kBudgetBytes = qint64(1) << 30;
    static constexpr qint64 kUncountedBytes = qint64(32) << 20;

    // Waits until `bytes` fit the budget, or `stop` (when given) rises.
    explicit PictureMemoryReservation(qint64 bytes, const std::atomic<bool>* stop = nullptr);
    ~PictureMemoryReservation();
    PictureMemoryReservation(const PictureMemoryReservation&) = delete;
    PictureMemoryReservation& operator=(const PictureMemoryReservation&) = delete;

    // False when `stop` rose before the bytes fitted: nothing is held then.
    explicit operator bool() const { return m_held; }

private:
    qint64 m_bytes = 0;
    bool m_held = false;
};

} // namespace dw
