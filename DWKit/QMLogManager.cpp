/*
 * Specialises the entity store into the activity log of QMLogEntry objects, kept in "LogEntries"
 * in the application support folder. One process-wide instance is made lazily under a mutex.
 * Lookups work on the typed view that logEntries() builds from the store's list. Saving first
 * drops entries past the count or age limits and turns pending entries into failures, then lets
 * the base class write. Loading applies the same repair after the base load.
 */
#include "DWKit/QMLogManager.h"

#include "DWKit/QMLogManagerForTesting.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// Guards s_shared, so that sharedInstance() and the test reset can run on any thread.
std::mutex s_sharedMutex;
std::shared_ptr<QMLogManager> s_shared;

} // namespace

QMLogManager::QMLogManager()
{
    // The entry class is registered in the constructor, before any load() of this manager can run.
    QMLogEntry::registerArchiveClass();
    setDirectoryPath(QDir(dw::applicationSupportFolder()).filePath(QStringLiteral("LogEntries")));
    setListFileName(QStringLiteral("entries.data"));
    setUniqueIDKey(QStringLiteral("uniqueID"));
}

QMLogManager::~QMLogManager() = default;

std::shared_ptr<QMLogManager> QMLogManager::sharedInstance()
{
    std::lock_guard lock(s_sharedMutex);
    // Made on the first call. After QMLogManagerForTesting::resetSharedInstance() the next call
    // makes a new manager, while holders of the old one keep it alive.
    if (!s_shared)
        s_shared = std::make_shared<QMLogManager>();
    return s_shared;
}

void QMLogManagerForTesting::resetSharedInstance()
{
    std::lock_guard lock(s_sharedMutex);
    s_shared.reset();
}

QList<QMLogEntryPtr> QMLogManager::logEntries() const
{
    QList<QMLogEntryPtr> result;
    for (const auto& entry : entries())
        if (auto logEntry = std::dynamic_pointer_cast<QMLogEntry>(entry))
            result.append(std::move(logEntry));
    return result;
}

QMLogEntryPtr QMLogManager::lastLogEntryOfType(const QString& type) const
{
    const QList<QMLogEntryPtr> all = logEntries();
    // Walks from the newest entry back, so the most recent entry of the type is found.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if ((*it)->type() == type)
            return *it;
    return nullptr;
}

void QMLogManager::addLogEntry(const QMLogEntryPtr& entry, const QString& parentType)
{
    const QMLogEntryPtr parent = lastLogEntryOfType(parentType);
    if (!parent) {
        QMLog("QMLogManager: couldn't find parent log entry of type %@", parentType);
        return;
    }
    // The subentry goes into its parent and not into the store's own list, so the parent is the
    // entry marked changed.
    parent->addSubentry(entry);
    markEntryDirty(parent);
    postEntitiesChangedNotification();
}

void QMLogManager::addLogEntryFromThread(const QMLogEntryPtr& entry, const QString& parentType)
{
    // The map's keys are the ones addLogEntryToLastLogEntryOfTypeDictionary() reads back.
    const QVariantMap arguments{{QStringLiteral("logEntry"), dw::objectValue(entry)},
                                {QStringLiteral("parentType"), parentType}};
    dw::runOnMainAndWait(
        [self = weak_from_this().lock(), this, arguments] { addLogEntryToLastLogEntryOfTypeDictionary(arguments); });
}

void QMLogManager::addLogEntryToLastLogEntryOfTypeDictionary(const QVariantMap& arguments)
{
    // A value that holds no log entry gives a null entry here.
    const auto entry =
        std::dynamic_pointer_cast<QMLogEntry>(dw::objectFromValue(arguments.value(QStringLiteral("logEntry"))));
    addLogEntry(entry, arguments.value(QStringLiteral("parentType")).toString());
}

bool QMLogManager::hasPendingAddItemOperation() const
{
    for (const auto& entry : logEntries())
        if (entry->type() == QLatin1String(kQMLogEntryTypeAddItem) &&
            entry->state() == QLatin1String(kQMLogEntryStatePending))
            return true;
    return false;
}

void QMLogManager::markPendingEntriesFailed()
{
    // An operation that has not ended by now never will: its entry would stay pending for good.
    for (const auto& entry : logEntries()) {
        if (entry->state() == QLatin1String(kQMLogEntryStatePending)) {
            entry->setState(QLatin1String(kQMLogEntryStateFailure));
            markEntryDirty(entry);
        }
    }
}

bool QMLogManager::save()
{
    const QList<dw::ArchivedObjectPtr> all = entries();
    const QDateTime oldestKept = dw::now().addSecs(-kMaximumEntryAge);
    // Each entry once, even when it is both beyond the count and too old: removing it twice would
    // announce a second change that did not happen.
    QList<dw::ArchivedObjectPtr> removals;
    // The list is oldest first, so the surplus is taken from the front. For example, 305 entries
    // give a surplus of 5, and indexes 0 to 4 are removed.
    const qsizetype surplus = std::max<qsizetype>(0, all.size() - kMaximumEntryCount);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto entry = std::dynamic_pointer_cast<QMLogEntry>(all.at(i));
        const QDateTime timestamp = entry ? entry->timestamp() : QDateTime();
        // An entry is also removed when its timestamp is older than 604800 seconds (seven days)
        // before now. An entry with no valid timestamp is never removed for age.
        if (i < surplus || (timestamp.isValid() && timestamp < oldestKept))
            removals.append(all.at(i));
    }
    // Pending entries are marked failed before the base save, so their new state is written in
    // this save.
    markPendingEntriesFailed();
    // Each removal deletes the entry's file and posts its own notification.
    removeEntries(removals);
    return QMEntityManager::save();
}

void QMLogManager::load()
{
    QMEntityManager::load();
    // Runs after the base load, which marks nothing changed. Marking the repaired entries here
    // makes the next save() write them.
    markPendingEntriesFailed();
}
