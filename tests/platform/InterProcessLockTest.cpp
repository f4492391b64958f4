#include "platform/core/InterProcessLock.h"
#include "platform/core/InterProcessLockForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <climits>
#include <gtest/gtest.h>
#include <thread>

namespace {

using dw::InterProcessLock;

struct LockAttempt
{
    bool locked = false;
    bool heldElsewhere = false;
    InterProcessLock::Holder holder;
    QString error;
};

LockAttempt attemptLock(const QString& shared, std::chrono::milliseconds patience = InterProcessLock::kPatience)
{
    const InterProcessLock lock(shared, patience);
    return {lock.isLocked(), lock.isHeldElsewhere(), lock.holder(), lock.error()};
}

// On a worker, as the application's uploads and writers take their locks.
LockAttempt attemptLockOnWorker(const QString& shared, std::chrono::milliseconds patience = InterProcessLock::kPatience)
{
    LockAttempt attempt;
    std::thread worker([&] { attempt = attemptLock(shared, patience); });
    worker.join();
    return attempt;
}

// Another program that holds the lock and does not let go is waited for a moment on a worker and
// not at all on the main thread, and then named; once it has ended the lock is had.
TEST(InterProcessLock, AHolderThatDoesNotLetGoIsNamedAfterAMomentAndAKilledOneFreesTheLock)
{
    QTemporaryDir folder;
    const QString shared = folder.filePath(QStringLiteral("UserDefaults.plist"));
    const struct Row
    {
        const char* name;
        bool stopped;
        bool onWorker;
    } rows[] = {
        {"stopped (Ctrl+Z), waited for on a worker", true, true},
        {"stopped, tried on the main thread", true, false},
        {"never letting go (a slow file system), waited for on a worker", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::LockHolder holder(InterProcessLock::lockFilePath(shared));
        ASSERT_TRUE(holder.holds());
        if (row.stopped)
            holder.stop();
        LockAttempt attempt;
        ASSERT_TRUE(dw::test::returnsByItself(
            [&] { attempt = row.onWorker ? attemptLockOnWorker(shared) : attemptLock(shared); },
            [&] { holder.kill(); }))
            << "the wait for the holder had no end";
        EXPECT_FALSE(attempt.locked);
        EXPECT_TRUE(attempt.heldElsewhere);
        EXPECT_EQ(attempt.holder.pid, holder.pid());
        EXPECT_EQ(attempt.holder.name, QStringLiteral("qv-upload"));
        EXPECT_TRUE(attempt.error.startsWith(
            QStringLiteral("another program (qv-upload, pid %1) holds the lock file").arg(holder.pid())))
            << attempt.error.toStdString();

        holder.kill();
        const LockAttempt freed = row.onWorker ? attemptLockOnWorker(shared) : attemptLock(shared);
        EXPECT_TRUE(freed.locked) << freed.error.toStdString();
    }
}

// The lock's own failures name their cause: a file system without locks, one mounted read-only, a
// file where the folder should be.
TEST(InterProcessLock, ALockThatCannotBeTakenNamesTheCause)
{
    QTemporaryDir folder;
    const QString shared = folder.filePath(QStringLiteral("Store/UnsettledPurchases.json"));
    const struct Row
    {
        const char* name;
        int injected;
        const char* said;
    } rows[] = {
        {"no locks", ENOLCK, "cannot be locked: the file system gives no locks"},
        {"read-only", EROFS, "cannot be locked: the file system is read-only"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::ScopedLockFailure failure(row.injected);
        const LockAttempt attempt = attemptLockOnWorker(shared);
        EXPECT_FALSE(attempt.locked);
        EXPECT_FALSE(attempt.heldElsewhere);
        EXPECT_TRUE(attempt.error.contains(QLatin1String(row.said))) << attempt.error.toStdString();
    }
    QFile inTheWay(folder.filePath(QStringLiteral("Blocked")));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    const LockAttempt blocked = attemptLock(folder.filePath(QStringLiteral("Blocked/ListingUUIDs/lamp")));
    EXPECT_FALSE(blocked.locked);
    EXPECT_TRUE(blocked.error.endsWith(QStringLiteral("cannot be made: Not a directory")))
        << blocked.error.toStdString();
}

// A file name as long as the file system allows has a lock of its own too.
TEST(InterProcessLock, AFileOfTheLongestNameHasALockOfItsOwn)
{
    QTemporaryDir folder;
    const QString longest = folder.filePath(QString(NAME_MAX, u'a'));
    const QString other = folder.filePath(QString(NAME_MAX - 1, u'a') + u'b');
    EXPECT_LE(QFile::encodeName(QFileInfo(InterProcessLock::lockFilePath(longest)).fileName()).size(), NAME_MAX);
    EXPECT_NE(InterProcessLock::lockFilePath(longest), InterProcessLock::lockFilePath(other));
    const InterProcessLock lock(longest);
    EXPECT_TRUE(lock.isLocked()) << lock.error().toStdString();
    EXPECT_TRUE(attemptLockOnWorker(other).locked);
    EXPECT_TRUE(attemptLockOnWorker(longest, std::chrono::milliseconds(0)).heldElsewhere);
}

// A holder removes the lock file of a file that is gone; a program that was waiting on the removed
// file then takes the lock of the name's new one, so that two never hold the same name at once.
TEST(InterProcessLock, AWaiterOnARemovedLockFileTakesTheNewOne)
{
    QTemporaryDir folder;
    const QString shared = folder.filePath(QStringLiteral("lamp"));
    const QString lockFile = InterProcessLock::lockFilePath(shared);
    dw::test::LockHolder holder(lockFile);
    ASSERT_TRUE(holder.holds());
    const auto waiterHasTheFileOpen = [&] {
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& descriptor :
             descriptors.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (descriptor.symLinkTarget() == lockFile)
                return true;
        }
        return false;
    };
    LockAttempt attempt;
    bool stillHeld = false;
    std::thread waiter([&] {
        const InterProcessLock lock(shared, std::chrono::milliseconds(dw::test::kEventGuardMilliseconds));
        attempt = {lock.isLocked(), lock.isHeldElsewhere(), lock.holder(), lock.error()};
        // While this one holds the name's lock, nobody else takes it.
        stillHeld = lock.isLocked() && attemptLock(shared, std::chrono::milliseconds(0)).heldElsewhere;
    });
    ASSERT_TRUE(QTest::qWaitFor(waiterHasTheFileOpen, dw::test::kEventGuardMilliseconds));
    // As the holder does when the file it guarded has gone.
    ASSERT_TRUE(QFile::remove(lockFile));
    holder.kill();
    waiter.join();
    EXPECT_TRUE(attempt.locked) << attempt.error.toStdString();
    EXPECT_TRUE(stillHeld) << "the waiter held the removed file's lock, which holds nobody out";
    EXPECT_TRUE(QFileInfo::exists(lockFile));
}

} // namespace
