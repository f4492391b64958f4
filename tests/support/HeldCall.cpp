/*
 * Runs call on this thread while a guard thread waits up to the event guard for it to return; if
 * the guard passes first, it runs release so call can end, and the result is false.
 */
#include "tests/support/HeldCall.h"

#include "tests/support/EventGuard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace dw::test {

bool returnsByItself(const std::function<void()>& call, const std::function<void()>& release)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool released = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (returned.wait_for(lock, std::chrono::milliseconds(kEventGuardMilliseconds), [&] { return done; }))
            return;
        // Set under the lock before release() runs, and read only after join(), so the result
        // reports what the guard did.
        released = true;
        lock.unlock();
        release();
    });
    call();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    guard.join();
    return !released;
}

} // namespace dw::test
