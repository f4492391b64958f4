/*
 * Tests the activity log manager: pruning at save, repairing pending states, storing entries on
 * disk and reloading them, and taking entries from worker threads onto the main thread. The
 * fixture points the XDG data location at a temporary folder and installs a manual clock, so
 * timestamps and file paths are the same on every run. It also counts each entities-changed
 * notification and records whether any was delivered off the main thread. Data passes between
 * manager instances only through the files under folder(), so one manager can save and a fresh one
 * can load.
 */
#include "DWKit/QMLogEntry.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "platform/core/ClockForTesting.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Members are constructed in declaration order: m_clock exists before m_clockInUse installs it,
// and the observer is added in the constructor body, after both counters it writes to.
class ActivityLogTest : public ::testing::Test
{
protected:
    // While this fixture is alive, every clock read made by the code under test returns m_clock's
    // value.
    ActivityLogTest() : m_clockInUse(m_clock)
    {
        m_observation = dw::ScopedObservation(
            dw::NotificationCenter::defaultCenter(),
            dw::NotificationCenter::defaultCenter().addObserver(QLatin1String(QMEntitiesChangedNotificaion), nullptr,
                                                                [this](const dw::Notification&) {
                                                                    // Counters are atomic because the observer may run
                                                                    // on whichever thread posts the notification.
                                                                    ++m_notifications;
                                                                    // This flag only ever turns true, so one delivery
                                                                    // off the main thread is enough to fail the tests
                                                                    // that check it.
                                                                    if (!dw::isMainThread())
                                                                        m_offMain = true;
                                                                }));
    }

    // The store's folder inside the temporary XDG data directory; each test starts with it empty.
    QString folder() const { return m_xdg.path(QStringLiteral("data/QuillmartVodar/LogEntries")); }
    QStringList listedIDs() const
    {
        QStringList ids;
        // entries.data is a property list of ID strings, and its order is the order the tests
        // expect from logEntries(). The result is dereferenced directly, so this is only called
        // after a save or write has created the file.
        for (const QVariant& id : dw::plist::readFile(folder() + QStringLiteral("/entries.data"))->toList())
            ids << id.toString();
        return ids;
    }
    QStringList idsOf(const QList<QMLogEntryPtr>& entries) const
    {
        QStringList ids;
        for (const auto& entry : entries)
            ids << entry->uniqueID();
        return ids;
    }
    // `count` entries one minute apart, the first `oldCount` of them 8 days old.
    QList<QMLogEntryPtr> addEntries(QMLogManager& log, int count, int oldCount = 0)
    {
        QList<QMLogEntryPtr> added;
        for (int i = 0; i < count; ++i) {
            auto entry = QMLogEntry::getOrdersLogEntryWithAccountName(QStringLiteral("seller"));
            entry->setState(QLatin1String(kQMLogEntryStateSuccess));
            // Old entries get now − 691200 s + i·60 s and recent ones get now − 3600 s + i s. With
            // count 20 and oldCount 10, entries 0–9 are about eight days old and 10–19 are within
            // the last hour. Either way a higher index means a newer timestamp, so insertion order
            // is also age order.
            entry->setTimestamp(m_clock.now().addSecs(i < oldCount ? -8 * 86400 + i * 60 : -3600 + i));
            log.addEntry(entry);
            added << entry;
        }
        return added;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::ManualClock m_clock;
    dw::ScopedClock m_clockInUse;
    dw::ScopedObservation m_observation;
    std::atomic<int> m_notifications{0};
    std::atomic<bool> m_offMain{false};
};

} // namespace

// `removed` counts how many of the first added entries save drops. 305 recent entries lose 5 to
// the cap of 300. With 303 entries and 3 old ones, the same 3 are both surplus and stale, so 3 go,
// not 6. With 5 old ones, 5 go and 298 remain.
TEST_F(ActivityLogTest, SaveKeepsThe300NewestEntriesOfTheLastSevenDays)
{
    struct Row
    {
        const char* name;
        int count;
        int oldCount;
        int removed;
    };
    const Row rows[] = {
        {"305 recent entries", 305, 0, 5},
        {"10 old entries among 20", 20, 10, 10},
        {"oldest both surplus and too old", 303, 3, 3},
        {"more old entries than surplus ones", 303, 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty folder, so files left by the previous row do not inflate
        // the file count checked below.
        QDir(folder()).removeRecursively();
        QMLogManager log;
        const QList<QMLogEntryPtr> added = addEntries(log, row.count, row.oldCount);
        // Reset after the adds, so only notifications posted during save are counted.
        m_notifications = 0;
        EXPECT_TRUE(log.save());
        EXPECT_EQ(idsOf(log.logEntries()), idsOf(added.mid(row.removed)));
        EXPECT_EQ(listedIDs(), idsOf(added.mid(row.removed)));
        EXPECT_EQ(m_notifications.load(), row.removed); // one removal each, never twice
        // The glob needs a dash, which keeps entries.data out of the count and leaves only the
        // per-entry files.
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*-*.data")}, QDir::Files).size(), row.count - row.removed);
    }
}

TEST_F(ActivityLogTest, PendingEntriesBecomeFailuresAtSaveAndAtLoad)
{
    {
        QMLogManager log;
        // A freshly made add-item entry is pending, which is why hasPendingAddItemOperation is
        // true before the save.
        auto pending = QMLogEntry::addItemLogEntryWithTemplateTitle(QStringLiteral("Lamp"));
        auto warning = QMLogEntry::verifyAddItemLogEntryWithTemplateTitle(QStringLiteral("Lamp"));
        warning->setState(QLatin1String(kQMLogEntryStateWarning));
        log.addEntry(pending);
        log.addEntry(warning);
        EXPECT_TRUE(log.hasPendingAddItemOperation());
        // Save turns the pending entry into a failure but leaves the warning as it is, and no
        // pending add-item operation remains afterwards.
        ASSERT_TRUE(log.save());
        EXPECT_EQ(pending->state(), QStringLiteral("failure"));
        EXPECT_EQ(warning->state(), QStringLiteral("warning"));
        EXPECT_FALSE(log.hasPendingAddItemOperation());
    }
    // An entry written while still pending (by an older run) is repaired when it is read.
    auto stale = QMLogEntry::getItemLogEntryWithAccountName(QStringLiteral("seller"), QStringLiteral("110"));
    // The stale entry is archived directly while still pending, bypassing the manager. Its ID is
    // then appended to the saved list, so the next load reads it third.
    ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(dw::archiveValue(stale),
                                                     folder() + u'/' + stale->uniqueID() + QStringLiteral(".data")));
    QStringList ids = listedIDs() << stale->uniqueID();
    ASSERT_TRUE(dw::plist::writeFile(folder() + QStringLiteral("/entries.data"), QVariant(ids)));

    QMLogManager log;
    log.load();
    // Loaded entries follow the list order: the two saved ones, then the stale one.
    ASSERT_EQ(log.logEntries().size(), 3);
    EXPECT_EQ(log.logEntries().at(0)->state(), QStringLiteral("failure"));
    EXPECT_EQ(log.logEntries().at(1)->state(), QStringLiteral("warning"));
    const QMLogEntryPtr read = log.logEntries().at(2);
    EXPECT_EQ(read->state(), QStringLiteral("failure"));
    // Only the entry repaired during load is dirty, so the next save rewrites just its file.
    EXPECT_EQ(log.dirtyEntries().size(), 1);
    EXPECT_EQ(read->attributeForKey(QStringLiteral("itemID")), QStringLiteral("110"));
    // The timestamp read back must equal the original, so load repairs only the state.
    EXPECT_EQ(read->timestamp(), stale->timestamp());
}

TEST_F(ActivityLogTest, EntriesSurviveSaveAndLoadWithSubentriesAndEnvelope)
{
    {
        QMLogManager log;
        auto upload = QMLogEntry::imageUploadLogEntryWithImageTitle(QStringLiteral("front.jpg"));
        upload->setState(QLatin1String(kQMLogEntryStateCancel));
        upload->setErrorMessage(QStringLiteral("cancelled"));
        upload->setErrorCode(QStringLiteral("7"));
        auto add = QMLogEntry::addItemLogEntryWithTemplateTitle(QStringLiteral("Lamp"));
        add->setState(QLatin1String(kQMLogEntryStateSuccess));
        // The envelope's class is unknown to the kit: it must come back as it was written.
        add->setErrorEnvelope(std::make_shared<dw::OpaqueArchivedObject>(
            QStringList{QStringLiteral("QMErrorEnvelope"), QStringLiteral("NSObject")},
            QVariantMap{{QStringLiteral("source"), QStringLiteral("eBay")}}));
        log.addEntry(add);
        // The upload becomes a subentry of the add-item entry, not a top-level entry, so only one
        // top-level entry is loaded back.
        log.addLogEntry(upload, QLatin1String(kQMLogEntryTypeAddItem));
        log.addLogEntry(upload, QStringLiteral("noSuchType")); // no parent: nothing happens
        // Subentries and the unknown envelope class are written as part of their parent's file.
        ASSERT_TRUE(log.save());
    }
    QMLogManager log;
    log.load();
    ASSERT_EQ(log.logEntries().size(), 1);
    const QMLogEntryPtr add = log.logEntries().first();
    EXPECT_EQ(add->attributeForKey(QStringLiteral("templateTitle")), QStringLiteral("Lamp"));
    const auto envelope = std::dynamic_pointer_cast<dw::OpaqueArchivedObject>(add->errorEnvelope());
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->archiveClassName(), QStringLiteral("QMErrorEnvelope"));
    EXPECT_EQ(envelope->value(QStringLiteral("source")), QStringLiteral("eBay"));
    ASSERT_EQ(add->subentries().size(), 1);
    const QMLogEntryPtr upload = add->subentries().first();
    EXPECT_EQ(upload->type(), QStringLiteral("imageUpload"));
    EXPECT_EQ(upload->errorMessage(), QStringLiteral("cancelled"));
    EXPECT_EQ(upload->errorCode(), QStringLiteral("7"));
    // A cancelled entry with an error message counts as having an error.
    EXPECT_TRUE(upload->hasError());
    // entryWithID returns the same shared object that logEntries holds, not a copy.
    EXPECT_EQ(log.entryWithID(add->uniqueID()), add);
}

TEST_F(ActivityLogTest, StoreWritesOnlyChangedEntriesAndSkipsWhatItCannotRead)
{
    QMLogManager log;
    EXPECT_TRUE(log.save()); // an empty store: the folder and an empty list, nothing else
    EXPECT_EQ(listedIDs(), QStringList());
    // Saving an empty manager creates the folder and writes only the list file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("entries.data")});

    const QList<QMLogEntryPtr> added = addEntries(log, 3);
    ASSERT_TRUE(log.save());
    // A clean entry is not written again: its deleted file stays deleted.
    const QString firstFile = folder() + u'/' + added.at(0)->uniqueID() + QStringLiteral(".data");
    // Deleting the file of a clean entry and saving again tests that save skips entries it has not
    // marked dirty.
    ASSERT_TRUE(QFile::remove(firstFile));
    ASSERT_TRUE(log.save());
    EXPECT_FALSE(QFileInfo::exists(firstFile));
    // The list still names all three entries, including the one whose file is gone.
    EXPECT_EQ(listedIDs(), idsOf(added));

    // The list names the missing file, a damaged file and a path outside the folder.
    QFile damaged(folder() + u'/' + added.at(1)->uniqueID() + QStringLiteral(".data"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("bplist00 damaged");
    damaged.close();
    // A valid entry file is copied one level above the store, so that "../outside" would load if
    // the ID were used as a path unchecked.
    QFile::copy(folder() + u'/' + added.at(2)->uniqueID() + QStringLiteral(".data"),
                m_xdg.path(QStringLiteral("data/QuillmartVodar/outside.data")));
    // The list now names a missing file (entry 0), a damaged file (entry 1), a good file (entry 2)
    // and the path outside.
    QStringList ids = listedIDs() << QStringLiteral("../outside");
    ASSERT_TRUE(dw::plist::writeFile(folder() + QStringLiteral("/entries.data"), QVariant(ids)));
    QMLogManager reloaded;
    reloaded.load();
    // Each unreadable ID is skipped on its own without failing the load, so only entry 2 comes
    // back.
    EXPECT_EQ(idsOf(reloaded.logEntries()), QStringList{added.at(2)->uniqueID()});

    // Removing an entry that was never saved is no problem.
    auto unsaved = QMLogEntry::getQuillmartVersionLogEntry();
    reloaded.addEntry(unsaved);
    reloaded.removeEntry(unsaved);
    EXPECT_EQ(reloaded.logEntries().size(), 1);
    // Adding and then removing an entry leaves nothing dirty, so the next save writes no file for
    // it.
    EXPECT_TRUE(reloaded.dirtyEntries().isEmpty());
}

TEST_F(ActivityLogTest, EntriesFromWorkerThreadsReachTheMainThread)
{
    QMLogManager log;
    // This add-item entry exists before the workers start, giving each addLogEntryFromThread call
    // a parent to attach to.
    log.addEntry(QMLogEntry::addItemLogEntryWithTemplateTitle(QStringLiteral("Lamp")));
    m_notifications = 0;
    constexpr int kWorkers = 4;
    constexpr int kEntriesEach = 25;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kEntriesEach; ++i) {
                auto entry = QMLogEntry::imageUploadLogEntryWithImageTitle(QStringLiteral("picture"));
                // The entry is handed to the main thread here, and the worker keeps changing it
                // afterwards.
                log.addEntryFromThread(entry);
                // Still ours to change: the main thread may be reading it meanwhile.
                entry->setState(QLatin1String(kQMLogEntryStateSuccess));
                entry->setAttribute(QStringLiteral("https://pictures.example/1.jpg"),
                                    QLatin1String(kQMImageURLAttribute));
                // Each explicit post should reach the observer on the main thread, like the
                // hand-over's own notification.
                log.postEntitiesChangedNotificationFromThread();
            }
            log.addLogEntryFromThread(QMLogEntry::imageUploadLogEntryWithImageTitle(QStringLiteral("sub")),
                                      QLatin1String(kQMLogEntryTypeAddItem));
            ++finished;
        });
    }
    // The main thread keeps reading while the workers add and change entries.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& entry : log.logEntries())
                (void)entry->state();
            return finished.load() == kWorkers;
        },
        dw::test::kEventGuardMilliseconds));
    // Joining after the wait is safe: each worker has already returned from its last hand-over.
    for (auto& worker : workers)
        worker.join();
    // 1 + 4 × 25 = 101 top-level entries.
    EXPECT_EQ(log.logEntries().size(), 1 + kWorkers * kEntriesEach);
    // Each worker adds one subentry to the same add-item entry, so it has 4.
    EXPECT_EQ(log.lastLogEntryOfType(QLatin1String(kQMLogEntryTypeAddItem))->subentries().size(), kWorkers);
    // 4 × (2 × 25 + 1) = 204: two notifications for each of a worker's 25 entries, plus one for
    // its subentry.
    EXPECT_EQ(m_notifications.load(), kWorkers * (2 * kEntriesEach + 1));
    EXPECT_FALSE(m_offMain.load());
}

// A worker about to make its call hands its entry over without waiting for a main thread that is
// busy (here: waiting for that very worker); the entry is in, and announced there, once the main
// thread turns.
TEST_F(ActivityLogTest, AWorkersEntryDoesNotWaitForABusyMainThread)
{
    // A default, non-shared manager; the worker only calls addEntryFromThread on it.
    QMLogManager log;
    m_notifications = 0;
    const auto entry = QMLogEntry::imageUploadLogEntryWithImageTitle(QStringLiteral("picture"));
    std::promise<void> handedOver;
    std::thread worker([&] {
        log.addEntryFromThread(entry);
        handedOver.set_value();
    });
    // The main thread blocks on the future without running events, so it cannot serve a hand-over
    // that needs it.
    const bool returned =
        handedOver.get_future().wait_for(std::chrono::milliseconds(dw::test::kEventGuardMilliseconds)) ==
        std::future_status::ready;
    EXPECT_TRUE(returned) << "the worker waited for the main thread";
    // If the worker did block, running events lets its hand-over finish, so join below does not
    // hang.
    if (!returned)
        QCoreApplication::processEvents(); // frees the worker of the old way
    worker.join();
    // The entry becomes visible only after events run on the main thread, which qWaitFor does
    // while polling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.logEntries().contains(entry); }, dw::test::kEventGuardMilliseconds));
    // Exactly one notification for the single hand-over, delivered on the main thread.
    EXPECT_EQ(m_notifications.load(), 1);
    EXPECT_FALSE(m_offMain.load());
}

TEST_F(ActivityLogTest, SharedLogDroppedWhileAWorkerHandsAnEntryOverLivesUntilTheEntryIsIn)
{
    // Start from no shared manager, so the one the worker fetches is new and only the worker and
    // the shared slot own it.
    QMLogManagerForTesting::resetSharedInstance();
    std::weak_ptr<QMLogManager> dropped;
    std::atomic<bool> haveLog{false};
    std::atomic<bool> done{false};
    const auto entry = QMLogEntry::imageUploadLogEntryWithImageTitle(QStringLiteral("picture"));
    std::thread worker([&] {
        // The worker's own strong reference; the weak pointer `dropped` observes the same manager.
        const auto log = QMLogManager::sharedInstance();
        dropped = log;
        haveLog = true;
        // Waits for the main thread, which drops the shared log first.
        log->addEntryFromThread(entry);
        log->postEntitiesChangedNotificationFromThread();
        log->addLogEntryFromThread(QMLogEntry::imageUploadLogEntryWithImageTitle(QStringLiteral("sub")),
                                   QStringLiteral("imageUpload"));
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return haveLog.load(); }, dw::test::kEventGuardMilliseconds));
    // The shared slot is cleared while the worker still holds the manager and is about to hand
    // entries over.
    QMLogManagerForTesting::resetSharedInstance();
    // qWaitFor keeps the event loop running so the worker's queued calls can complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, dw::test::kEventGuardMilliseconds));
    worker.join();
    // Once the worker's reference and every hand-over are done, nothing owns the dropped manager.
    EXPECT_TRUE(dropped.expired()) << "the worker's hand-over kept the log no longer than it needed";
    // sharedInstance() now returns a new manager, which never received the entry.
    EXPECT_FALSE(QMLogManager::sharedInstance()->logEntries().contains(entry));
    // The entry reached the dropped manager before it died: the "sub" entry was attached to it as
    // the last imageUpload entry.
    EXPECT_EQ(entry->subentries().size(), 1);
}

TEST(LogEntry, ConstructorsSetTypeStateAndAttributes)
{
    struct Row
    {
        const char* name;
        QMLogEntryPtr entry;
        const char* type;
        const char* state;
        QVariantMap attributes;
    };
    // Each row pairs a constructor with its expected type, starting state and attributes. An empty
    // account name or title adds no attribute, and the site ID is kept as a number.
    const Row rows[] = {
        {"application started", QMLogEntry::applicationStartedLogEntry(), "applicationStarted", "success", {}},
        {"member message",
         QMLogEntry::addMemberMessageLogEntryWithMemberAccountName(QStringLiteral("buyer")),
         "AddMemberMessage",
         "pending",
         {{QStringLiteral("accountName"), QStringLiteral("buyer")}}},
        {"complete sale without account",
         QMLogEntry::completeSaleLogEntryWithAccountName(QString(), QStringLiteral("42")),
         "completeSale",
         "pending",
         {{QStringLiteral("itemID"), QStringLiteral("42")}}},
        {"category data of site 77",
         QMLogEntry::getCategoryDataLogEntryForSiteID(77),
         "getCategoryData",
         "pending",
         {{QStringLiteral("siteID"), 77}}},
        {"upload without title",
         QMLogEntry::imageUploadLogEntryWithImageTitle(QString()),
         "imageUpload",
         "pending",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.entry->type(), QLatin1String(row.type));
        EXPECT_EQ(row.entry->state(), QLatin1String(row.state));
        EXPECT_EQ(row.entry->attributes(), row.attributes);
        // Each uniqueID is 36 characters long.
        EXPECT_EQ(row.entry->uniqueID().size(), 36);
    }
}
