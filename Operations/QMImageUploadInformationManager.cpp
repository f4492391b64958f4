/*
 * Keeps every upload record in one list in memory and mirrors each record to a file of its own
 * through a background Writer. Reads take the re-entrant list lock and return shared records or
 * copies of the list. Adds and removals change the list under that lock and pass the file work to
 * the Writer, which batches requests by path and runs on its own thread while it has work.
 * Construction reads the folder and migrates the older single file when the folder yields nothing;
 * destruction waits until every queued write and removal is done.
 */
#include "Operations/QMImageUploadInformationManager.h"

#include "Operations/QMImageUploadInformationManagerForTesting.h"

#include "DWKit/NSFileManager+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "Operations/QMImageUploadAdapterManager.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <map>
#include <thread>

namespace {

// Beyond this many whole days since the first upload a record is not reused: eBay drops pictures
// that no listing uses after 60 days, and the picture server keeps them no longer either.
constexpr qint64 kReuseDays = 60;

// The process-wide manager, made on first use by sharedInstance() and dropped by the testing
// reset, both under the adapter manager's pool lock.
std::unique_ptr<QMImageUploadInformationManager> s_instance;

bool methodIs(const QMImageUploadInformation& record, const char* method)
{
    return record.uploadMethod() == QLatin1String(method);
}

} // namespace

// The manager's file writer: a queue of file paths, each with the record to write there or none
// (remove the file), worked off by a thread that runs while there is work.
struct QMImageUploadInformationManager::Writer
{
    std::mutex mutex;
    std::condition_variable idle;
    // Keyed by file path, so a later request for a file replaces an earlier one that is still
    // waiting: a save followed by a removal (null record) leaves only the removal.
    std::map<QString, QMImageUploadInformationPtr> pending;
    // Set when a thread is started and cleared only by that thread, under the lock, when it finds
    // the queue empty; enqueue starts a thread only while this is false, so at most one runs.
    bool running = false;
    std::thread thread;

    // Lets the running batch and anything still queued finish before joining, so no file work is
    // lost when the manager goes.
    ~Writer()
    {
        waitUntilIdle();
        if (thread.joinable())
            thread.join();
    }

    // The check of running, the join of the finished thread and the start of a new one all happen
    // under the queue lock, so this request is either seen by a running thread or starts a new
    // one.
    void enqueue(const QString& path, const QMImageUploadInformationPtr& record)
    {
        std::lock_guard lock(mutex);
        pending[path] = record;
        if (running)
            return;
        // The thread of the last batch has given up the lock for good and is ending.
        if (thread.joinable())
            thread.join();
        running = true;
        thread = std::thread([this] { run(); });
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !running; });
    }

    // Takes the whole queue at once and works it outside the lock, so new requests can be queued
    // meanwhile. It loops until a pass finds nothing queued, then clears running and wakes the
    // waiters in the same locked step.
    void run()
    {
        for (;;) {
            std::map<QString, QMImageUploadInformationPtr> batch;
            {
                std::lock_guard lock(mutex);
                if (pending.empty()) {
                    running = false;
                    idle.notify_all();
                    return;
                }
                batch.swap(pending);
            }
            // A record that cannot be archived is lost, not the writer: the others still go out and
            // whoever waits for the writer is released.
            for (const auto& entry : batch) {
                (void)dw::runCatching("Writing image upload information failed", [&entry] {
                    if (entry.second)
                        write(entry.first, entry.second);
                    else
                        QFile::remove(entry.first);
                });
            }
        }
    }

    // Holds the record's file lock only while archiving; the folder creation and the write of the
    // whole file come after it is released. A failure leaves only a console line.
    static void write(const QString& path, const QMImageUploadInformationPtr& record)
    {
        QByteArray bytes;
        {
            std::lock_guard lock(record->fileMutex());
            bytes = dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(record));
        }
        const bool written =
            dw::paths::ensurePrivateFolder(QFileInfo(path).path()) && dw::writeFileAtomically(path, bytes);
        if (!written)
            dw::consoleWrite(dw::format("Failed writing image upload information %@ to disk.", record->description()));
    }
};

// Registers the record class before any file is decoded. An empty list after loading, whether the
// folder is missing or empty or every file failed, leads to the migration, which returns early
// when there is no older file and the folder exists.
QMImageUploadInformationManager::QMImageUploadInformationManager() : m_writer(std::make_unique<Writer>())
{
    QMImageUploadInformation::registerArchiveClass();
    loadImageUploadInformations();
    if (m_records.isEmpty())
        convertToFileBasedInformations();
}

QMImageUploadInformationManager::~QMImageUploadInformationManager() = default;

void QMImageUploadInformationManager::waitUntilRecordsAreSaved()
{
    m_writer->waitUntilIdle();
}

// The pool lock makes two threads that ask at once get the same instance; the constructor's file
// reading runs inside that lock.
QMImageUploadInformationManager& QMImageUploadInformationManager::sharedInstance()
{
    std::lock_guard lock(QMImageUploadAdapterManager::poolLock());
    if (!s_instance)
        s_instance = std::make_unique<QMImageUploadInformationManager>();
    return *s_instance;
}

// Destroying the manager waits for its writer's queue, so the old instance's files are complete
// before the next instance reads them.
void QMImageUploadInformationManagerForTesting::resetSharedInstance()
{
    std::lock_guard lock(QMImageUploadAdapterManager::poolLock());
    s_instance.reset();
}

QString QMImageUploadInformationManager::recordsFolder()
{
    return dw::paths::fixedDataFolder() + QStringLiteral("/ImageInformations");
}

QString QMImageUploadInformationManager::oldRecordsFilePath()
{
    return dw::paths::fixedDataFolder() + QStringLiteral("/ImageInformations.data");
}

// A null result from safeChildPath, which the callers check, means no file is written or removed
// for the record.
QString QMImageUploadInformationManager::filePathForRecord(const QMImageUploadInformation& record)
{
    return dw::paths::safeChildPath(recordsFolder(), record.uniqueID() + QStringLiteral(".data"));
}

// Returns the first equal record in list order. Records of other methods are reused at any age.
// EPS and FreeDunmerrow records are reused only below kReuseDays: at 59 days 23 hours daysSince
// gives 59 and the record is returned; at 60 days it gives 60, and the record is removed from list
// and disk and null is returned.
QMImageUploadInformationPtr
QMImageUploadInformationManager::uploadedImageInformationForNewImageInformation(const QMImageUploadInformation& record)
{
    std::lock_guard lock(m_mutex);
    QMImageUploadInformationPtr found;
    for (const auto& stored : m_records) {
        if (stored->isEqualToUploadInformation(record)) {
            found = stored;
            break;
        }
    }
    if (!found)
        return nullptr;
    const bool eps = methodIs(*found, kQMUploadMethodEPS);
    if (!eps && !methodIs(*found, kQMUploadMethodFreeDunmerrowImageServer))
        return found;
    if (std::abs(QMImageUploadInformation::daysSince(found->firstUpload())) >= kReuseDays) {
        // The list lock is already held here; being re-entrant, it lets removeUploadInformation
        // take it again.
        removeUploadInformation(found);
        return nullptr;
    }
    return found;
}

QMImageUploadInformationPtr
QMImageUploadInformationManager::uploadedImageInformationForImageURL(const QString& address) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& stored : m_records) {
        if (stored->imageURL() == address)
            return stored;
    }
    return nullptr;
}

QList<QMImageUploadInformationPtr> QMImageUploadInformationManager::allUploadedImageInformations() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

QList<QMImageUploadInformationPtr>
QMImageUploadInformationManager::allUploadedImageInformationsForUploadMethod(const QString& method) const
{
    std::lock_guard lock(m_mutex);
    QList<QMImageUploadInformationPtr> result;
    for (const auto& stored : m_records) {
        if (stored->uploadMethod() == method)
            result.append(stored);
    }
    return result;
}

QList<QMImageUploadInformationPtr>
QMImageUploadInformationManager::uploadedImageInformationsByExcludingMethod(const QString& method) const
{
    std::lock_guard lock(m_mutex);
    QList<QMImageUploadInformationPtr> result;
    for (const auto& stored : m_records) {
        if (stored->uploadMethod() != method)
            result.append(stored);
    }
    return result;
}

// Records of the method last uploaded at least uploadedBeforeDays whole days ago: with 0 every
// record of the method qualifies; with 30, one uploaded 29 days 23 hours ago does not.
QList<QMImageUploadInformationPtr>
QMImageUploadInformationManager::uploadedImageInformationsForUploadMethod(const QString& method,
                                                                          qint64 uploadedBeforeDays) const
{
    std::lock_guard lock(m_mutex);
    QList<QMImageUploadInformationPtr> result;
    for (const auto& stored : m_records) {
        if (stored->uploadMethod() == method &&
            std::abs(QMImageUploadInformation::daysSince(stored->lastUpload())) >= uploadedBeforeDays)
            result.append(stored);
    }
    return result;
}

// Appends without looking for an equal or identical record already listed. The record stays in the
// list even if its file later fails.
void QMImageUploadInformationManager::addAndSaveImageUploadInformation(const QMImageUploadInformationPtr& record)
{
    DW_PARAMETER_ASSERT(record != nullptr);
    std::lock_guard lock(m_mutex);
    m_records.append(record);
    saveFileForImageUploadInformation(record);
}

// Null is ignored. removeAll compares pointers, so only this very object, every copy of it in the
// list, leaves memory, and never a distinct record that is equal to it.
void QMImageUploadInformationManager::removeUploadInformation(const QMImageUploadInformationPtr& record)
{
    if (!record)
        return;
    std::lock_guard lock(m_mutex);
    removeFileForImageUploadInformation(*record);
    m_records.removeAll(record);
}

void QMImageUploadInformationManager::removeUploadInformations(const QList<QMImageUploadInformationPtr>& records)
{
    for (const auto& record : records)
        removeUploadInformation(record);
}

// Only the pointer is queued; the archive is taken when the writer reaches it, so field changes
// made before then are written too.
void QMImageUploadInformationManager::saveFileForImageUploadInformation(const QMImageUploadInformationPtr& record)
{
    DW_PARAMETER_ASSERT(record != nullptr);
    DW_ASSERT(!record->uniqueID().isNull(), "no unique id for image upload information");
    const QString path = filePathForRecord(*record);
    if (path.isNull()) {
        dw::consoleWrite(dw::format("Failed writing image upload information %@ to disk.", record->description()));
        return;
    }
    m_writer->enqueue(path, record);
}

void QMImageUploadInformationManager::removeFileForImageUploadInformation(const QMImageUploadInformation& record)
{
    const QString path = filePathForRecord(record);
    if (!path.isNull())
        m_writer->enqueue(path, nullptr);
}

// Reads every file under the folder, subfolders and hidden files included, without the list lock,
// then replaces the whole list at once. Unreadable files are logged by their relative path and
// skipped, roots that are not records are skipped silently, and DotMac records are kept out of
// memory while their files stay.
void QMImageUploadInformationManager::loadImageUploadInformations()
{
    QList<QMImageUploadInformationPtr> loaded;
    const QString folder = recordsFolder();
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QString error;
        const std::optional<QVariant> root = dw::KeyedUnarchiver::unarchiveObjectWithFile(path, &error);
        if (!root) {
            dw::consoleWrite(
                dw::format("Failed loading Image Upload Information %@", QDir(folder).relativeFilePath(path)));
            continue;
        }
        auto record = dw::archivedObjectCast<QMImageUploadInformation>(*root);
        if (record && !methodIs(*record, kQMUploadMethodDotMac))
            loaded.append(std::move(record));
    }
    std::lock_guard lock(m_mutex);
    m_records = loaded;
}

// An older file that is missing gives an empty list silently; one that cannot be unarchived or
// does not hold an array gives an empty list with a console line. Array entries that are not
// records are skipped.
QList<QMImageUploadInformationPtr> QMImageUploadInformationManager::loadOldImageUploadInformations() const
{
    QList<QMImageUploadInformationPtr> records;
    const QString path = oldRecordsFilePath();
    if (!QFileInfo::exists(path))
        return records;
    const std::optional<QVariant> root = dw::KeyedUnarchiver::unarchiveObjectWithFile(path);
    if (!root || root->typeId() != QMetaType::QVariantList) {
        dw::consoleWrite(QStringLiteral("Failed loading Image Upload Information. Starting fresh"));
        return records;
    }
    for (const QVariant& value : root->toList()) {
        if (auto record = dw::archivedObjectCast<QMImageUploadInformation>(value))
            records.append(std::move(record));
    }
    return records;
}

// Each old record gets a new unique ID, so each has a file name of its own, and DotMac records are
// dropped. Waiting for the writer and then reading the folder again makes memory hold what reached
// disk. Renaming the older file to ".old" keeps the next start from migrating again.
void QMImageUploadInformationManager::convertToFileBasedInformations()
{
    std::lock_guard poolLock(QMImageUploadAdapterManager::poolLock());
    const QString oldPath = oldRecordsFilePath();
    if (!QFileInfo::exists(oldPath) && QFileInfo(recordsFolder()).isDir())
        return;
    (void)dw::paths::ensurePrivateFolder(recordsFolder());
    const QList<QMImageUploadInformationPtr> old = loadOldImageUploadInformations();
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
        for (const auto& record : old) {
            if (methodIs(*record, kQMUploadMethodDotMac))
                continue;
            record->setUniqueID(dw::UUID());
            addAndSaveImageUploadInformation(record);
        }
    }
    waitUntilRecordsAreSaved();
    loadImageUploadInformations();
    if (QFileInfo::exists(oldPath))
        QFile::rename(oldPath, oldPath + QStringLiteral(".old"));
}
