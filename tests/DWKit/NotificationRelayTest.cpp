/*
 * Tests postNotificationNameToMainThread, which hands a notification from any thread to a
 * NotificationCenter's observers on the main thread. The fixture registers one observer with an
 * empty name and no object, which the tests rely on to receive every post. It records each name,
 * the last notification, and whether every delivery ran on the main thread, under a mutex because
 * worker threads read that record while the main thread writes it. Deliveries happen in the main
 * event loop, so the tests keep it turning with QTest::qWaitFor.
 */
#include "DWKit/NSNotificationCenter+DWExtensions.h"
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"
#include "tests/support/EventGuard.h"

#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Records what reached the observers, and whether it came on the main thread.
class RelayTest : public ::testing::Test
{
protected:
    RelayTest()
    {
        m_center.addObserver(QString(), nullptr, [this](const dw::Notification& n) {
            std::lock_guard lock(m_mutex);
            m_received << n.name;
            // Once any delivery runs off the main thread, this stays false for the rest of the
            // test.
            m_onMain = m_onMain && dw::isMainThread();
            m_last = n;
        });
    }

    QStringList received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    dw::NotificationCenter m_center;
    std::mutex m_mutex;
    QStringList m_received;
    bool m_onMain = true;
    dw::Notification m_last;
};

} // namespace

TEST_F(RelayTest, WorkerThatWaitsFindsTheObserversDone)
{
    QStringList seenWhenReturned;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        dw::postNotificationNameToMainThread(m_center, QStringLiteral("TaskNameChanged"), {},
                                             {{QStringLiteral("name"), QStringLiteral("Uploading")}});
        // Read straight after the post returns; finding the notification already recorded shows
        // that a waiting post returns only after delivery.
        seenWhenReturned = received();
        done = true;
    });
    // Spinning the event loop here runs the delivery the worker waits for; joining first would
    // leave the two threads waiting on each other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, dw::test::kEventGuardMilliseconds));
    worker.join();
    EXPECT_EQ(seenWhenReturned, QStringList{QStringLiteral("TaskNameChanged")});
    EXPECT_EQ(m_last.userInfo.value(QStringLiteral("name")), QStringLiteral("Uploading"));
    EXPECT_TRUE(m_last.object.isNull());
    EXPECT_TRUE(m_onMain);
}

TEST_F(RelayTest, RelaysKeepTheirOrderWhetherOrNotTheyWait)
{
    std::thread worker([&] {
        dw::postNotificationNameToMainThread(m_center, QStringLiteral("started"), {}, {}, false);
        dw::postNotificationNameToMainThread(m_center, QStringLiteral("progress"), {}, {}, false);
        // The one waiting post sits between queued ones and must neither overtake them nor fall
        // behind them.
        dw::postNotificationNameToMainThread(m_center, QStringLiteral("taskName"), {}, {}, true);
        dw::postNotificationNameToMainThread(m_center, QStringLiteral("ended"), {}, {}, false);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received().size() == 4; }, dw::test::kEventGuardMilliseconds));
    worker.join();
    EXPECT_EQ(received(), (QStringList{QStringLiteral("started"), QStringLiteral("progress"),
                                       QStringLiteral("taskName"), QStringLiteral("ended")}));
    EXPECT_TRUE(m_onMain);
}

TEST_F(RelayTest, FromTheMainThread)
{
    dw::postNotificationNameToMainThread(m_center, QStringLiteral("queued"), {}, {}, false);
    EXPECT_TRUE(received().isEmpty()) << "a post that does not wait is delivered later";
    dw::postNotificationNameToMainThread(m_center, QStringLiteral("direct"), {}, {}, true);
    // From the main thread, a waiting post is delivered at once, ahead of the earlier queued one.
    EXPECT_EQ(received(), QStringList{QStringLiteral("direct")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return received().size() == 2; }, dw::test::kEventGuardMilliseconds));
    // An empty name throws InternalInconsistency.
    EXPECT_THROW(dw::postNotificationNameToMainThread(m_center, QString()), dw::InternalInconsistency);
}

TEST_F(RelayTest, DelayedPostNeverWaits)
{
    int sender = 0;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // Delayed by 0.2 seconds with the wait flag set; the join below shows that the delay wins
        // and the post returns at once.
        dw::postNotificationNameToMainThread(m_center, QStringLiteral("later"), dw::NotificationObject::of(&sender),
                                             {{QStringLiteral("k"), 1}}, true, 0.2);
        returned = true;
    });
    worker.join(); // would hang if the delayed post waited for the main thread
    EXPECT_TRUE(returned);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_last.object.pointer<int>(), &sender);
    EXPECT_EQ(m_last.userInfo, (QVariantMap{{QStringLiteral("k"), 1}}));
}

TEST_F(RelayTest, FailingObserverOfADetachedRelayDoesNotStopTheLoop)
{
    // This second observer throws for "bad", yet the recorder must still see both "bad" and
    // "after", so the throw stops neither that delivery nor the later post.
    m_center.addObserver(QStringLiteral("bad"), nullptr,
                         [](const dw::Notification&) { throw dw::InternalInconsistency(QStringLiteral("broken")); });
    dw::postNotificationNameToMainThread(m_center, QStringLiteral("bad"), {}, {}, false);
    dw::postNotificationNameToMainThread(m_center, QStringLiteral("after"), {}, {}, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received().size() == 2; }, dw::test::kEventGuardMilliseconds));
}
