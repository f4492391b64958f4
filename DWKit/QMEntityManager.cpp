/*
 * Keeps an ordered list of archivable entries and a record of the ones changed since the last
 * save, both under one recursive lock, and mirrors them in a folder on disk. The folder holds one
 * keyed archive per entry, named after the entry's unique ID plus ".data", and a property-list
 * file of the IDs in list order. load() reads that list and unarchives each named file, and save()
 * rewrites the list and the changed entries' files. Adding and removing post the change
 * notification on the calling thread, or on the main thread through the "FromThread" calls. Every
 * accessor takes the same lock, so methods that already hold it can call them again.
 */
#include "DWKit/QMEntityManager.h"

#include "DWKit/NSFileManager+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Only the list file name gets a default; the folder and the ID key stay unset until a subclass or
// caller sets them.
QMEntityManager::QMEntityManager() : m_listFileName(QStringLiteral("entries.data")) {}

QMEntityManager::~QMEntityManager() = default;

QString QMEntityManager::directoryPath() const
{
    // The mutex is recursive, so methods such as entryWithID() and save() can call these
    // accessors, through uniqueIDOfEntry(), while they already hold the lock.
    std::lock_guard lock(m_lock);
    return m_directoryPath;
}

void QMEntityManager::setDirectoryPath(const QString& path)
{
    std::lock_guard lock(m_lock);
    m_directoryPath = path;
}

QString QMEntityManager::listFileName() const
{
    std::lock_guard lock(m_lock);
    return m_listFileName;
}

void QMEntityManager::setListFileName(const QString& name)
{
    std::lock_guard lock(m_lock);
    m_listFileName = name;
}

QString QMEntityManager::uniqueIDKey() const
{
    std::lock_guard lock(m_lock);
    return m_uniqueIDKey;
}

void QMEntityManager::setUniqueIDKey(const QString& key)
{
    std::lock_guard lock(m_lock);
    m_uniqueIDKey = key;
}

QList<dw::ArchivedObjectPtr> QMEntityManager::entries() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy of the list, so a caller can iterate it while other threads change the store.
    // The entries are shared pointers, so the objects themselves are not copied.
    return m_entries;
}

QList<dw::ArchivedObjectPtr> QMEntityManager::dirtyEntries() const
{
    std::lock_guard lock(m_lock);
    return m_dirtyEntries;
}

void QMEntityManager::addEntry(const dw::ArchivedObjectPtr& entry)
{
    {
        std::lock_guard lock(m_lock);
        m_entries.append(entry);
        // markEntryDirty() takes the lock a second time on this thread, which the recursive mutex
        // allows.
        markEntryDirty(entry);
    }
    // Posted after the lock is released, so observers run without the manager's lock held.
    postEntitiesChangedNotification();
}

void QMEntityManager::addEntryFromThread(const dw::ArchivedObjectPtr& entry)
{
    // weak_from_this().lock() gives a strong reference only when a std::shared_ptr owns the
    // manager, and that reference keeps it alive until the main thread runs the add. Otherwise it
    // is null and only `this` is captured.
    dw::postToMain([self = weak_from_this().lock(), this, entry] { addEntry(entry); });
}

void QMEntityManager::removeEntry(const dw::ArchivedObjectPtr& entry)
{
    QString path;
    {
        std::lock_guard lock(m_lock);
        m_entries.removeAll(entry);
        m_dirtyEntries.removeAll(entry);
        // The path is worked out under the lock, but the file is deleted outside it. An entry
        // without an ID gives a null path, so no file is touched.
        path = entryFilePath(uniqueIDOfEntry(entry));
    }
    if (!path.isNull())
        QFile::remove(path);
    postEntitiesChangedNotification();
}

void QMEntityManager::removeEntries(const QList<dw::ArchivedObjectPtr>& entries)
{
    // Each removal posts its own notification. An entry that is not in the store still posts one
    // and still tries to delete its file.
    for (const auto& entry : entries)
        removeEntry(entry);
}

void QMEntityManager::markEntryDirty(const dw::ArchivedObjectPtr& entry)
{
    std::lock_guard lock(m_lock);
    // The contains() check keeps the dirty record free of duplicates, so save() writes each entry
    // at most once.
    if (!m_dirtyEntries.contains(entry))
        m_dirtyEntries.append(entry);
}

dw::ArchivedObjectPtr QMEntityManager::entryWithID(const QString& uniqueID) const
{
    std::lock_guard lock(m_lock);
    for (const auto& entry : m_entries) {
        // An entry without an ID gives a null string, which this check never lets match.
        const QString id = uniqueIDOfEntry(entry);
        if (!id.isNull() && id == uniqueID)
            return entry;
    }
    return nullptr;
}

void QMEntityManager::postEntitiesChangedNotification()
{
    dw::NotificationCenter::defaultCenter().post(QLatin1String(QMEntitiesChangedNotificaion),
                                                 dw::NotificationObject::of(this));
}

void QMEntityManager::postEntitiesChangedNotificationFromThread()
{
    // Blocks this thread until the main thread has run the post, and so every add posted there
    // before it.
    dw::runOnMainAndWait([self = weak_from_this().lock(), this] { postEntitiesChangedNotification(); });
}

void QMEntityManager::load()
{
    const QString folder = standardizedDirectoryPath();
    const QString listPath = QDir(folder).filePath(listFileName());
    // No list file means an empty store: nothing is appended and nothing is logged.
    if (!QFileInfo::exists(listPath))
        return;
    QString problem;
    const auto list = dw::plist::readFile(listPath, &problem);
    // The file must parse and hold a list at its top. Otherwise the whole load stops with one
    // console line.
    if (!list || list->typeId() != QMetaType::QVariantList) {
        QMLogError("exception: %@", list ? QStringLiteral("%1 holds no list").arg(listPath) : problem);
        return;
    }
    for (const QVariant& idValue : list->toList()) {
        // An ID that is not a string becomes a null ID, and entryFilePath() answers null for it,
        // so it goes to the console line below.
        const QString path = entryFilePath(idValue.typeId() == QMetaType::QString ? idValue.toString() : QString());
        if (path.isNull()) {
            QMLogError("exception: %@", QStringLiteral("%1 names an entry that is no file name").arg(listPath));
            continue;
        }
        // An entry named in the list but with no file is skipped quietly.
        if (!QFileInfo::exists(path))
            continue;
        const auto root = dw::KeyedUnarchiver::unarchiveObjectWithFile(path, &problem);
        if (!root) {
            QMLogError("exception: %@", problem);
            continue;
        }
        const auto entry = root->value<dw::ArchivedObjectPtr>();
        // value<>() gives null when the archive's root is of another type, so both checks reject a
        // root that is not an archived object.
        if (root->typeId() != qMetaTypeId<dw::ArchivedObjectPtr>() || !entry) {
            QMLogError("exception: %@", QStringLiteral("%1 holds no entry").arg(path));
            continue;
        }
        // The lock is taken per entry. A reader on another thread can therefore see a list that is
        // only partly loaded.
        std::lock_guard lock(m_lock);
        m_entries.append(entry);
    }
}

bool QMEntityManager::save()
{
    const QString folder = standardizedDirectoryPath();
    // A folder that cannot be made ends the save before the lock is taken, so the dirty record
    // stays as it was.
    if (!dw::createDirectoryRecursiveAtPath(folder)) {
        QMLogError("QMEntityManager: cannot create the folder %@", folder);
        return false;
    }
    bool saved = true;
    // The lock is held through all the file writes. Adds, marks and reads from other threads wait
    // until the save ends.
    std::lock_guard lock(m_lock);
    QVariantList ids;
    for (const auto& entry : m_entries) {
        const QString id = uniqueIDOfEntry(entry);
        // Entries without an ID stay in memory but are left out of the list file, so a later
        // load() will not bring them back.
        if (!id.isNull())
            ids.append(id);
    }
    QString problem;
    // The list file is an XML property list of the ID strings in list order, for example ("a1",
    // "b2") for two entries.
    if (!dw::plist::writeFile(QDir(folder).filePath(m_listFileName), ids, dw::plist::Format::Xml, &problem)) {
        QMLogError("QMEntityManager: cannot write the list of entries: %@", problem);
        saved = false;
    }
    QList<dw::ArchivedObjectPtr> unsaved;
    for (const auto& entry : std::as_const(m_dirtyEntries)) {
        const QString path = entryFilePath(uniqueIDOfEntry(entry));
        if (path.isNull())
            continue; // without an ID there is no file to write it to
        if (!dw::KeyedArchiver::archiveRootObject(dw::archiveValue(entry), path, &problem)) {
            QMLogError("QMEntityManager: cannot write %@: %@", path, problem);
            // Only failed writes stay recorded. For example, with three changed entries and one
            // failed write, the record keeps that one entry and save() answers false.
            unsaved.append(entry);
            saved = false;
        }
    }
    m_dirtyEntries = unsaved;
    return saved;
}

QString QMEntityManager::uniqueIDOfEntry(const dw::ArchivedObjectPtr& entry) const
{
    // An entry that does not support key-value lookup has no ID.
    const auto object = std::dynamic_pointer_cast<dw::KeyValueCoding>(entry);
    if (!object)
        return QString();
    const QVariant id = object->valueForKey(uniqueIDKey());
    // An ID stored under the key as anything but a string counts as no ID.
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}

QString QMEntityManager::standardizedDirectoryPath() const
{
    QString path = directoryPath();
    // Only "~" alone or "~/..." is expanded, for example "~/Logs" becomes the home folder followed
    // by "/Logs". "~name" is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = dw::paths::homeFolder() + path.mid(1);
    // cleanPath() drops "." parts, resolves ".." parts and collapses doubled separators.
    return QDir::cleanPath(path);
}

QString QMEntityManager::entryFilePath(const QString& uniqueID) const
{
    if (uniqueID.isNull())
        return QString();
    // The file name is the ID plus ".data", for example "abc" becomes "abc.data" in the folder.
    // dw::paths::safeChildPath() decides whether the name is accepted.
    return dw::paths::safeChildPath(standardizedDirectoryPath(), uniqueID + QStringLiteral(".data"));
}
