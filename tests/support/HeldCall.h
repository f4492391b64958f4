#pragma once
// A call that must return by itself while a remote holds it for ever: a quit, a cancel, or a bound
// of the call's own. The test makes every other way out "never" rather than "slow", then observes
// that the call came back, instead of guessing from the time it took.
//
//     dw::test::FakeHttpServer server; // its route stalls: the request is never answered
//     ... start the call, server.waitForRequests(1) ...
//     EXPECT_TRUE(dw::test::returnsByItself([&] { dw::stopBackgroundWork(); }, [&] { server.stop(); }))
//         << "the quit waited for the server";
//     EXPECT_TRUE(server.waitForHeldRequestsGivenUp(1));
//
// Should the call still run when the event guard passes, `release` ends the hold (stopping the fake
// server ends every request it holds), so that the test fails instead of hanging.

#include <functional>

namespace dw::test {

// Under a dw::ScopedHttpTimeScale of this many milliseconds a second, every network bound outlasts
// the event guard (a bound of one second lasts a thousand): a held call can then end only by what
// the test does, never by one of its time-outs.
inline constexpr int kBoundsOutlastTheGuard = 1000 * 1000;

// Runs `call` on this thread; true when it returned before the event guard passed.
[[nodiscard]] bool returnsByItself(const std::function<void()>& call, const std::function<void()>& release);

} // namespace dw::test
