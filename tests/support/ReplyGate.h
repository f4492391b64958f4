#pragma once
// Holds a fake server's replies until the test has seen what it must see while the calls are under
// way (a progress panel, a listing changed during its uploads), whatever the machine's speed: a
// reply's delay only makes that likely, and a busy machine outlasts it.
//
//     dw::test::ReplyGate gate;
//     ebay.setResponder(QStringLiteral("VerifyAddItem"), [wait = gate.waiter()](const auto&) {
//         wait();
//         return FakeHttpReply{.body = reply};
//     });
//     ... start the call, check what shows while it runs ...
//     gate.open();
//
// A reply held when the event guard passes goes then, so that the test fails instead of hanging;
// the gate opens when it ends, too, and a waiter may outlive it.

#include "tests/support/EventGuard.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace dw::test {

class ReplyGate
{
public:
    ReplyGate() = default;
    ~ReplyGate() { open(); }
    ReplyGate(const ReplyGate&) = delete;
    ReplyGate& operator=(const ReplyGate&) = delete;

    // What a responder calls, on the server's thread: returns once the gate is open.
    std::function<void()> waiter() const
    {
        return [state = m_state] {
            std::unique_lock lock(state->mutex);
            (void)state->changed.wait_for(lock, std::chrono::milliseconds(kEventGuardMilliseconds),
                                          [&] { return state->open; });
        };
    }

    // Lets every reply held, and every later one, go. Idempotent.
    void open()
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace dw::test
