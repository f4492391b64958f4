#pragma once
// How long a test waits for an event it expects before it gives up as hung.
//
//     ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isDone(); }, dw::test::kEventGuardMilliseconds));
//
// A passing test returns as soon as its event comes, so the guard costs nothing there; it only
// ends a test that would otherwise hang. A short guard buys nothing and fails a sound test on a
// busy machine, where an event may take many seconds, so every wait whose success the test
// expects uses this one guard. Waits that poll, or whose timing out is a normal branch, keep
// their own short step.

namespace dw::test {

inline constexpr int kEventGuardMilliseconds = 120000;

} // namespace dw::test
