/*
 * Tests a settings store that layers values written to a property-list file over registered
 * fallbacks, plus the property-list reader and writer it uses. The settings tests cover typed
 * getters, restarts, failed writes and unreadable files, concurrent reads and writes, two
 * instances sharing one file, a troubled lock between programs, and change notifications. Each
 * instance on a path reads that file when it is built, so opening a second instance on the same
 * path shows what reached disk. The property-list tests round-trip every value kind in both
 * formats and check that damaged input is refused with a message.
 */
#include "platform/archive/PropertyList.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/InterProcessLock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using dw::UserDefaults;

TEST(UserDefaults, WrittenValueOverridesRegisteredAndSurvivesRestart)
{
    // Kept alive to the end, because the restarts below reopen the standard defaults and must find
    // the same stored file under this folder.
    dw::test::TemporaryXdg xdg;
    {
        auto& defaults = UserDefaults::standard();
        // Registered values are fallbacks only: a key reads as 4 until something is written over
        // it.
        defaults.registerDefaults({{QStringLiteral("maxConcurrentOperations"), 4}, {QStringLiteral("logLevel"), 0}});
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("maxConcurrentOperations")), 4);
        // Value first, then key; the written 2 now wins over the registered 4.
        defaults.setInteger(2, QStringLiteral("maxConcurrentOperations"));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("maxConcurrentOperations")), 2);
        defaults.removeObjectForKey(QStringLiteral("logLevel")); // only registered: nothing to remove
        // hasKey counts registered values too, so the key is still there after the removal had
        // nothing to remove.
        EXPECT_TRUE(defaults.hasKey(QStringLiteral("logLevel")));
    }
    // Drops the shared instance so that the next standard() reads the file again, as a new start
    // of the program would.
    dw::UserDefaultsForTesting::resetStandard();
    auto& restarted = UserDefaults::standard();
    EXPECT_EQ(restarted.integerForKey(QStringLiteral("maxConcurrentOperations")), 2);
    // Registered values are not stored: a restart without registration forgets them.
    EXPECT_FALSE(restarted.hasKey(QStringLiteral("logLevel")));
    // A removal is stored like a write, so after the next restart the key has no value at all, not
    // even a stale one.
    restarted.removeObjectForKey(QStringLiteral("maxConcurrentOperations"));
    dw::UserDefaultsForTesting::resetStandard();
    EXPECT_FALSE(UserDefaults::standard().objectForKey(QStringLiteral("maxConcurrentOperations")).isValid());
}

TEST(UserDefaults, TypedGettersConvertLikeCocoa)
{
    // An empty path; this test reads only registered values.
    UserDefaults defaults(QString{});
    defaults.registerDefaults({
        {QStringLiteral("text"), QStringLiteral("12.5abc")},
        {QStringLiteral("yes"), QStringLiteral("YES")},
        {QStringLiteral("number"), 7},
        {QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1}},
        {QStringLiteral("strings"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
    });
    // "12.5abc" converts by its leading number: the integer getter stops at the point and gives
    // 12, the double getter gives 12.5, and the trailing letters are ignored.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("text")), 12);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("text")), 12.5);
    // The string "YES" reads as true.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("yes")));
    // A stored number reads as its text, so 7 becomes "7".
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("number")), QStringLiteral("7"));
    // A list with one member that is not a string gives an empty list, not the partial ["a"].
    EXPECT_TRUE(defaults.stringArrayForKey(QStringLiteral("mixed")).isEmpty());
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("strings")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A missing key gives 0 from the integer getter and a null string, not merely an empty one,
    // from the string getter.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("missing")), 0);
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("missing")).isNull());
}

TEST(UserDefaults, FailedWriteKeepsOldFileAndValueInMemory)
{
    dw::test::TemporaryXdg xdg;
    const QString path = xdg.path(QStringLiteral("defaults.plist"));
    {
        UserDefaults defaults(path);
        // This instance ends with the scope, and the file read next must already hold "first".
        defaults.setObject(QStringLiteral("first"), QStringLiteral("key"));
    }
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    UserDefaults defaults(path);
    {
        // While this guard lives, atomic file writes fail, and synchronize reports it by returning
        // false.
        dw::ScopedWriteFailure diskFull;
        defaults.setObject(QStringLiteral("second"), QStringLiteral("key"));
        EXPECT_FALSE(defaults.synchronize());
    }
    // The failed write leaves the new value in memory; only the disk keeps the old one.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("key")), QStringLiteral("second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte for byte the same: the failed atomic write left the earlier file whole.
    EXPECT_EQ(f.readAll(), before);
}

TEST(UserDefaults, UnreadableFileStartsEmptyInsteadOfFailing)
{
    dw::test::TemporaryXdg xdg;
    const QString path = xdg.path(QStringLiteral("broken.plist"));
    // A plist cut off inside its dict, which cannot be parsed.
    ASSERT_TRUE(dw::writeFileAtomically(path, "<?xml version=\"1.0\"?><plist><dict><key>a</key>"));
    UserDefaults defaults(path);
    // The unreadable file yields no stored values, and building the instance does not fail.
    EXPECT_TRUE(defaults.persistentValues().isEmpty());
}

// The first change after starting from a file that could not be read must not replace it: every
// setting the user had is in it.
TEST(UserDefaults, UnreadableFileIsSetAsideBeforeItCouldBeReplaced)
{
    dw::test::TemporaryXdg xdg;
    // A subfolder, so that the set-aside copy can be searched for beside the file.
    const QString path = xdg.path(QStringLiteral("prefs/defaults.plist"));
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>accounts</key>";
    ASSERT_TRUE(dw::writeFileAtomically(path, damaged));
    UserDefaults defaults(path);
    defaults.setObject(QStringLiteral("new"), QStringLiteral("key"));

    // The first change set the damaged file aside under a name starting with
    // "defaults.plist.unreadable" before writing the new one; exactly one such copy must exist.
    const QStringList aside =
        QDir(xdg.path(QStringLiteral("prefs"))).entryList({QStringLiteral("defaults.plist.unreadable*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(xdg.path(QStringLiteral("prefs/")) + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    // A fresh instance on the same path reads the new file, which holds the change made after the
    // damaged one was set aside.
    EXPECT_EQ(UserDefaults(path).stringForKey(QStringLiteral("key")), QStringLiteral("new"));
}

TEST(UserDefaults, ConcurrentReadsDuringWritesSeeWholeValues)
{
    UserDefaults defaults(QString{});
    // Every list written below also has three members, so any other size a reader sees means it
    // caught a value half replaced.
    defaults.registerDefaults({{QStringLiteral("list"), QVariantList{1, 2, 3}}});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    readers.reserve(4);
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const QVariantList list = defaults.arrayForKey(QStringLiteral("list"));
                if (list.size() != 3)
                    ++torn;
            }
        });
    }
    // 2000 writes give the four readers time to overlap with them.
    for (int i = 0; i < 2000; ++i)
        defaults.setObject(QVariantList{i, i + 1, i + 2}, QStringLiteral("list"));
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(UserDefaults, ChangesMadeAtOnceOnSeveralThreadsAllReachTheFile)
{
    // Writes leave the values' lock and are taken together: a write that started earlier must
    // never land over a later one, and a read-and-change must never lose another's change, also
    // when its write is left to the defaults' writer.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("UserDefaults.plist"));
    constexpr int kThreads = 4;
    constexpr int kChanges = 20;
    {
        UserDefaults defaults(file);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                for (int change = 1; change <= kChanges; ++change) {
                    // The read and the change form one step: with 4 threads making 20 changes
                    // each, two threads that both read the same count would store one increment
                    // instead of two and leave the total below 80.
                    defaults.changeObject(QStringLiteral("counter"),
                                          [](const QVariant& current) -> QVariant { return current.toLongLong() + 1; });
                    // Each thread's last value here is 20, so an earlier write landing over a
                    // later one would leave a smaller number on disk.
                    defaults.setInteger(change, QStringLiteral("thread-%1").arg(thread));
                    // The same read-and-change, with its file write left to the defaults' writer
                    // instead of made before returning.
                    defaults.changeObjectWrittenSoon(QStringLiteral("soon"), [](const QVariant& current) -> QVariant {
                        return current.toLongLong() + 1;
                    });
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        // 4 × 20 = 80 in memory, before anything is checked on disk.
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("counter")), kThreads * kChanges);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("soon")), kThreads * kChanges);
    }
    // The changes written soon are on disk once the defaults have ended, the last one included.
    const UserDefaults reread(file);
    EXPECT_EQ(reread.integerForKey(QStringLiteral("counter")), kThreads * kChanges);
    EXPECT_EQ(reread.integerForKey(QStringLiteral("soon")), kThreads * kChanges);
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(reread.integerForKey(QStringLiteral("thread-%1").arg(thread)), kChanges) << thread;
}

// The application and a tool (or a second program of the store) each hold the seller's settings
// and write them: a write takes only the writer's own changes over what the file holds, so neither
// undoes the other's, whether they write in turn or at once. Each instance here stands for one
// program: it opens the lock between programs on its own.
TEST(UserDefaults, TwoProgramsWritingTheSameFileKeepEachOthersChanges)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("UserDefaults.plist"));
    constexpr int kChanges = 30;
    {
        // Two instances on one file stand for two programs, each holding its own copy of the
        // values.
        UserDefaults application(file);
        UserDefaults tool(file);
        application.setObject(QStringLiteral("Austin"), QStringLiteral("location"));
        tool.setObject(QStringLiteral("Ada"), QStringLiteral("buyerName"));
        // The tool never saw "location" removed; its later writes must not bring the key back from
        // its own copy.
        application.removeObjectForKey(QStringLiteral("location"));
        tool.setObject(QStringLiteral("ada@example.com"), QStringLiteral("buyerEmail"));
        // Both instances write at the same time, 30 keys each, and all 60 must be in the file at
        // the end.
        std::thread other([&] {
            for (int change = 0; change < kChanges; ++change)
                tool.setInteger(change, QStringLiteral("tool-%1").arg(change));
        });
        for (int change = 0; change < kChanges; ++change)
            application.setInteger(change, QStringLiteral("application-%1").arg(change));
        other.join();
    }
    const UserDefaults reread(file);
    EXPECT_FALSE(reread.hasKey(QStringLiteral("location"))) << "a removal is a change too";
    EXPECT_EQ(reread.stringForKey(QStringLiteral("buyerName")), QStringLiteral("Ada"));
    EXPECT_EQ(reread.stringForKey(QStringLiteral("buyerEmail")), QStringLiteral("ada@example.com"));
    for (int change = 0; change < kChanges; ++change) {
        EXPECT_TRUE(reread.persistentValues().contains(QStringLiteral("tool-%1").arg(change))) << change;
        EXPECT_TRUE(reread.persistentValues().contains(QStringLiteral("application-%1").arg(change))) << change;
    }
}

// Another program holds the settings' lock and does not let go (stopped with Ctrl+Z, stuck in a
// slow file system), or the file system gives no locks: a change made on the main thread returns
// at once, reaches the file all the same over what the other program stored, and the log names
// the holder.
TEST(UserDefaults, AChangeReachesTheFileWhateverHoldsTheLockAndTheMainThreadNeverWaits)
{
    using dw::test::LockTrouble;
    // One row for each way the lock between programs can fail to be taken.
    const struct Row
    {
        const char* name;
        LockTrouble trouble;
    } rows[] = {
        {"stopped holder", LockTrouble::StoppedHolder},
        {"holder that never lets go", LockTrouble::HolderNeverLettingGo},
        {"no locks on the file system", LockTrouble::NoLocks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("UserDefaults.plist"));
        // Written before the instance opens, standing for a setting another program stored; the
        // change below must keep it.
        ASSERT_TRUE(dw::plist::writeFile(file, QVariantMap{{QStringLiteral("siteID"), 77}}));
        UserDefaults defaults(file);
        // Sets up the row's trouble on the lock file that belongs to this settings file.
        dw::test::TroubledLock trouble(dw::InterProcessLock::lockFilePath(file), row.trouble);
        ASSERT_TRUE(trouble.isInPlace());
        const dw::ScopedConsoleCapture console;
        // The first callable must return without waiting; the second ends the trouble, and the
        // failure message is what is reported when the main thread waited for the lock.
        ASSERT_TRUE(
            dw::test::returnsByItself([&] { defaults.setObject(QStringLiteral("Austin"), QStringLiteral("location")); },
                                      [&] { trouble.release(); }))
            << "the main thread waited for the lock";
        const auto stored = [&] {
            const auto value = dw::plist::readFile(file, nullptr);
            return value ? value->toMap() : QVariantMap();
        };
        // The file write comes after setObject returns, so the file is polled until the key
        // appears.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored().contains(QStringLiteral("location")); },
                                    dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(stored().value(QStringLiteral("location")), QVariant(QStringLiteral("Austin")));
        EXPECT_EQ(stored().value(QStringLiteral("siteID")).toInt(), 77) << "the other program's setting stays";
        // A holder still in place now held the lock through the write; one that ended meanwhile
        // left the lock free to take, and then nothing is named.
        ASSERT_TRUE(trouble.isInPlace()) << "the holder ended before the write: "
                                         << trouble.holderState().toStdString();
        // The log line names either the missing locks or the holding program by its pid, depending
        // on the row.
        const QString said =
            row.trouble == LockTrouble::NoLocks
                ? QStringLiteral("the file system gives no locks")
                : QStringLiteral("another program (qv-upload, pid %1) holds the lock file").arg(trouble.holderPid());
        EXPECT_TRUE(console.contains(said)) << console.lines().join(u'\n').toStdString();
    }
}

TEST(UserDefaults, ChangePostsNotificationWithKey)
{
    UserDefaults defaults(QString{});
    QStringList keys;
    auto& center = dw::NotificationCenter::defaultCenter();
    // The observation is held for this scope, so the closure that writes into keys is called only
    // while keys exists.
    dw::ScopedObservation observation(center,
                                      center.addObserver(QString::fromLatin1(dw::kUserDefaultsDidChangeNotification),
                                                         nullptr, [&](const dw::Notification& n) {
                                                             keys << n.userInfo.value(QStringLiteral("key")).toString();
                                                         }));
    defaults.setBool(true, QStringLiteral("alwaysShowIntro"));
    // Exactly one notification, whose user info holds the changed key.
    EXPECT_EQ(keys, QStringList{QStringLiteral("alwaysShowIntro")});
}

TEST(PropertyList, RoundTripsEveryValueKindInBothFormats)
{
    // One value of each kind: text with non-ASCII and XML-special characters, a negative integer,
    // 2^40 (beyond 32 bits), a real, a bool, a date, bytes including 0x00 and 0xff, and a list
    // nesting a map.
    const QVariantMap value{
        {QStringLiteral("text"), QStringLiteral("Grüße & <tags>")},
        {QStringLiteral("int"), qlonglong(-42)},
        {QStringLiteral("big"), qlonglong(1) << 40},
        {QStringLiteral("real"), 12.5},
        {QStringLiteral("flag"), true},
        {QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC)},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantMap{{QStringLiteral("k"), 3}}}},
    };
    for (auto format : {dw::plist::Format::Xml, dw::plist::Format::Binary}) {
        const QByteArray bytes = dw::plist::write(value, format);
        QString error;
        const auto read = dw::plist::read(bytes, &error);
        ASSERT_TRUE(read) << error.toStdString();
        // The whole map must compare equal, so each kind must come back with its type as well as
        // its value.
        EXPECT_EQ(read->toMap(), value);
    }
}

TEST(PropertyList, RefusesDamagedInput)
{
    const QByteArray binary = dw::plist::write(QVariantList{1, 2, 3}, dw::plist::Format::Binary);
    // Empty input, plain text, a binary plist cut in half, and XML whose closing tag does not
    // match its opening tag.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a plist"),
        binary.left(binary.size() / 2),
        QByteArray("<?xml version=\"1.0\"?><plist><array><string>a</array>"),
    };
    for (const QByteArray& bytes : cases) {
        QString error;
        EXPECT_FALSE(dw::plist::read(bytes, &error)) << bytes.toStdString();
        // Each refusal must come with a message, not only a missing value.
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
