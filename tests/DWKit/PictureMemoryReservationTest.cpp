#include "DWKit/gui/PictureMemoryReservation.h"

#include "DWKit/gui/PictureMemoryReservationForTesting.h"
#include "tests/support/EventGuard.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using Reservation = dw::PictureMemoryReservation;
namespace Held = dw::PictureMemoryReservationForTesting;

constexpr qint64 kMegabyte = qint64(1) << 20;

// Returns once `condition` holds, or false when the event guard's bound passes first.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dw::test::kEventGuardMilliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A reservation made on a thread of its own, held until the test lets it go.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(qint64 bytes, const std::atomic<bool>* stop = nullptr)
        : m_thread([this, bytes, stop] {
              const Reservation held(bytes, stop);
              m_granted = bool(held);
              m_answered = true;
              waitFor([this] { return m_release.load(); });
          })
    {}
    ~HeldElsewhere()
    {
        m_release = true;
        m_thread.join();
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    bool answered() const { return m_answered; }
    bool granted() const { return m_granted; }

private:
    std::atomic<bool> m_answered = false;
    std::atomic<bool> m_granted = false;
    std::atomic<bool> m_release = false;
    std::thread m_thread;
};

} // namespace

// Pieces of picture work held at once stay within the budget together: one that would take them
// past it waits until enough is given back, one larger than the whole budget runs alone, small
// ones never wait, and a waiting piece whose stop flag rises gives up without holding anything.
TEST(PictureMemoryReservation, PiecesHeldAtOnceStayWithinTheBudget)
{
    ASSERT_EQ(Held::heldBytes(), 0);
    std::optional<Reservation> first;
    first.emplace(700 * kMegabyte);
    ASSERT_TRUE(*first);
    EXPECT_EQ(Held::heldBytes(), 700 * kMegabyte);
    {
        HeldElsewhere second(700 * kMegabyte);
        ASSERT_TRUE(waitFor([] { return Held::waiting() == 1; }));
        EXPECT_FALSE(second.answered()) << "it waits while the two would pass the budget";
        {
            const Reservation small(Reservation::kUncountedBytes - 1);
            EXPECT_TRUE(small) << "a small piece never waits";
            const Reservation within(300 * kMegabyte);
            EXPECT_TRUE(within) << "one that fits beside the first does not wait";
            EXPECT_EQ(Held::heldBytes(), 1000 * kMegabyte);
        }
        first.reset();
        ASSERT_TRUE(waitFor([&] { return second.answered(); }));
        EXPECT_TRUE(second.granted());
        EXPECT_EQ(Held::heldBytes(), 700 * kMegabyte);

        std::atomic<bool> stop = false;
        HeldElsewhere larger(2 * Reservation::kBudgetBytes, &stop);
        ASSERT_TRUE(waitFor([] { return Held::waiting() == 1; }));
        stop = true;
        ASSERT_TRUE(waitFor([&] { return larger.answered(); }));
        EXPECT_FALSE(larger.granted()) << "stopped while it waited";
        EXPECT_EQ(Held::heldBytes(), 700 * kMegabyte);
    }
    EXPECT_EQ(Held::heldBytes(), 0);
    const Reservation alone(2 * Reservation::kBudgetBytes);
    EXPECT_TRUE(alone) << "larger than the budget, it runs when nothing else is held";
    EXPECT_EQ(Held::waiting(), 0);
}
