/*
 * Checks how the notification center matches and orders observers, and the helpers that move work
 * from other threads onto the main thread. An observer matches by name and by sender, where an
 * empty name or a null sender matches any, and matching observers run in the order they were
 * registered. The main-thread tests post from a std::thread and then spin the main event loop with
 * QTest::qWaitFor, bounded by dw::test::kEventGuardMilliseconds, because queued work runs only
 * while that loop processes events.
 */
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "tests/support/EventGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using dw::Notification;
using dw::NotificationCenter;
using dw::NotificationObject;

// The post from senderB skips the observer tied to senderA and the one for "other". The post from
// senderA adds that observer in second place, because calls follow registration order, not how
// closely an observer matches.
TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    QStringList calls;
    center.addObserver(QStringLiteral("changed"), nullptr,
                       [&](const Notification&) { calls << QStringLiteral("any sender"); });
    center.addObserver(QStringLiteral("changed"), &senderA,
                       [&](const Notification&) { calls << QStringLiteral("from A"); });
    center.addObserver(QString(), nullptr, [&](const Notification& n) { calls << QStringLiteral("all:") + n.name; });
    center.addObserver(QStringLiteral("other"), nullptr,
                       [&](const Notification&) { calls << QStringLiteral("other"); });

    center.post(QStringLiteral("changed"), NotificationObject::of(&senderB));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("any sender"), QStringLiteral("all:changed")}));
    calls.clear();
    center.post(QStringLiteral("changed"), NotificationObject::of(&senderA), {{QStringLiteral("k"), 1}});
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("any sender"), QStringLiteral("from A"), QStringLiteral("all:changed")}));
}

TEST(NotificationCenter, CarriesTheSenderObject)
{
    NotificationCenter center;
    auto sender = std::make_shared<QString>(QStringLiteral("operation"));
    std::shared_ptr<QString> received;
    // The observer is keyed by the raw address while the post carries a shared pointer to the same
    // QString; shared<QString>() gives the observer an owning pointer back.
    center.addObserver(QStringLiteral("n"), sender.get(),
                       [&](const Notification& n) { received = n.object.shared<QString>(); });
    center.post(QStringLiteral("n"), NotificationObject::of(sender));
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, QStringLiteral("operation"));
}

TEST(NotificationCenter, ObserverRemovedDuringPostIsNotCalledAfterwards)
{
    NotificationCenter center;
    NotificationCenter::Token second = 0;
    int firstCalls = 0, secondCalls = 0;
    // Removing the second observer inside the first takes effect within the same post, so it is
    // never called even though it was registered before both posts. On the second post,
    // removeObserver gets a token that is already removed.
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) {
        ++firstCalls;
        center.removeObserver(second);
        center.addObserver(QStringLiteral("n"), nullptr, [](const Notification&) {});
    });
    second = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++secondCalls; });
    center.post(QStringLiteral("n"));
    center.post(QStringLiteral("n"));
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);

    int owned = 0;
    const int owner = 0;
    center.addObserver(
        QStringLiteral("o"), nullptr, [&](const Notification&) { ++owned; }, &owner);
    center.addObserver(
        QStringLiteral("o"), nullptr, [&](const Notification&) { ++owned; }, &owner);
    // Both observers share one owner, so this one call removes them without their tokens.
    center.removeObserversOwnedBy(&owner);
    center.post(QStringLiteral("o"));
    EXPECT_EQ(owned, 0);
}

TEST(MainThread, PostedWorkRunsOnMainInOrder)
{
    QStringList order;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            dw::postToMain([&order, i] {
                EXPECT_TRUE(dw::isMainThread());
                order << QString::number(i);
            });
    });
    worker.join();
    // The worker has already returned, so the closures run only once qWaitFor spins the main event
    // loop, and they run in the order they were posted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 5; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(order, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4")}));
}

TEST(MainThread, WorkForAGoneContextIsDroppedAndTheRestKeepsItsOrder)
{
    QStringList order;
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    const QPointer<const QObject> keptGuard(kept.get());
    const QPointer<const QObject> goneGuard(gone.get());
    std::thread worker([&] {
        dw::postToMain(keptGuard, [&order] { order << QStringLiteral("kept 1"); });
        dw::postToMain(goneGuard, [&order] { order << QStringLiteral("gone"); });
        dw::postToMain([&order] { order << QStringLiteral("free"); });
        dw::postToMain(keptGuard, [&order] { order << QStringLiteral("kept 2"); });
    });
    worker.join();
    // gone is destroyed after its work is queued but before the loop runs, so the drop is decided
    // at delivery. After reset, gone.get() is null, and that work is dropped too.
    gone.reset();
    dw::postToMain(gone.get(), [&order] { order << QStringLiteral("never there"); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, dw::test::kEventGuardMilliseconds));
    // One more pass of the loop gives any wrongly kept item the chance to show before the order is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QStringList{QStringLiteral("kept 1"), QStringLiteral("free"), QStringLiteral("kept 2")}));
}

TEST(MainThread, RunOnMainAndWaitBlocksUntilDoneAndCarriesExceptions)
{
    bool ranOnMain = false;
    bool returnedAfterRun = false;
    bool exceptionCarried = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        dw::runOnMainAndWait([&] { ranOnMain = dw::isMainThread(); });
        returnedAfterRun = ranOnMain;
        try {
            dw::runOnMainAndWait([] {
                dw::assertMainThread();
                DW_ASSERT(false, "Need itemType");
            });
        } catch (const dw::InternalInconsistency& e) {
            exceptionCarried = e.message() == QStringLiteral("Need itemType");
        }
        EXPECT_THROW(dw::assertMainThread(), dw::InternalInconsistency);
        done = true;
    });
    // The worker blocks in runOnMainAndWait until the main thread has run each closure, so the
    // main thread keeps its loop going here. The DW_ASSERT thrown on the main thread reaches the
    // worker's catch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, dw::test::kEventGuardMilliseconds));
    worker.join();
    EXPECT_TRUE(returnedAfterRun);
    EXPECT_TRUE(exceptionCarried);

    // On the main thread it runs directly.
    bool direct = false;
    // No event loop runs around this call, so direct is set only if the closure runs inline.
    dw::runOnMainAndWait([&] { direct = true; });
    EXPECT_TRUE(direct);
}

} // namespace
