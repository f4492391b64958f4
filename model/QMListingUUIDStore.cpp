#include "model/QMListingUUIDStore.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/InterProcessLock.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/text/Sentences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <chrono>
#include <climits>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// A record is a UUID, a path, what was sent under it and the items listed: a few kilobytes at most.
constexpr qint64 kMaximumRecordBytes = qint64(64) * 1024;

constexpr const char* kSettled = "settled";
constexpr const char* kAwaiting = "awaiting";
constexpr const char* kLost = "lost";

// A listing's file is written and removed under its own lock, so that listings going out at once
// on several threads do not wait for each other's disk writes. Reads take no lock: a record is
// replaced whole, by a rename, or removed.
std::timed_mutex& lockForListing(const QString& identity)
{
    static std::timed_mutex locks[16];
    return locks[qHash(identity) % std::size(locks)];
}

// A thread of this program holds a listing's lock no longer than it waits for another program's;
// the main thread, whose window must go on drawing, waits for it no more than a moment.
constexpr std::chrono::milliseconds kMainThreadWait(100);
constexpr std::chrono::milliseconds kWorkerWait = dw::InterProcessLock::kPatience * 2;

// A listing's identity comes from its document: only a plain file name the file system takes is
// used as it is. The name is the same in the folder older versions kept the records in.
QString recordName(const QString& identity)
{
    if (dw::paths::isSafeFileName(identity) && !identity.startsWith(QLatin1Char('.')) &&
        QFile::encodeName(identity).size() <= NAME_MAX)
        return identity;
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

QString fileForListing(const QString& identity)
{
    return inFolder(QMListingUUIDStore::folderPath(), recordName(identity));
}

QString keptInFolderProblem(const QString& reason)
{
    return dw::localized("The UUID under which eBay recognises the item could not be kept in the folder “%1” (%2).")
        .arg(QDir::toNativeSeparators(QMListingUUIDStore::folderPath()), reason);
}

QString heldProblem(const dw::InterProcessLock& lock)
{
    return dw::localized("The listing is held by %1: it may be listing it now, or it was stopped while it did. Start "
                         "the listing again once that program has ended.")
        .arg(lock.holder().description());
}

// Why a listing's lock between programs was not had, in the seller's words.
QString lockProblem(const dw::InterProcessLock& lock)
{
    return lock.isHeldElsewhere() ? heldProblem(lock) : keptInFolderProblem(lock.error());
}

std::optional<QMListingUUIDStore::Record> readRecord(const QString& path);
bool writeRecord(const QString& path, const QMListingUUIDStore::Record& record, QString* problem = nullptr);

// A record an older version wrote for a listing that has one here already (it ran beside this one
// and did not see this record, or a power cut left a moved record under both names): nothing it
// noted is dropped. The items it listed stay to be taken in, and its attempt whose answer never
// came is told as one that may have listed the item.
void absorbOlderRecord(QMListingUUIDStore::Record& kept, const QMListingUUIDStore::Record& older)
{
    for (const QString& itemID : older.listedItemIDs) {
        if (!kept.listedItemIDs.contains(itemID))
            kept.listedItemIDs << itemID;
    }
    if (kept.documentPath.isEmpty())
        kept.documentPath = older.documentPath;
    if (kept.settled || older.settled)
        return;
    if (older.uuid == kept.uuid) {
        if (kept.sent.isEmpty())
            kept.sent = older.sent;
        kept.awaitingAnswer = kept.awaitingAnswer || older.awaitingAnswer;
        kept.answerLost = kept.answerLost || older.answerLost;
    } else if (older.awaitingAnswer || older.answerLost) {
        // No retry sends its UUID again.
        kept.answerLost = true;
    }
}

// The record an older version left of the listing named `name`, moved into the records' folder
// while its lock there is held (the caller's): under its lock in the older folder too, which that
// version's programs take, so that none of them writes it meanwhile. The file is moved as it is,
// in one step, so it is found under one name or the other and never read twice; where the records'
// folder holds one already, the two become one. False, with the reason, when it stays where it is.
bool moveInOlderRecord(const QString& name, std::chrono::milliseconds patience, QString* problem)
{
    const QString older = inFolder(QMListingUUIDStore::olderFolderPath(), name);
    if (!QFileInfo::exists(older))
        return true;
    dw::InterProcessLock lock(older, patience);
    if (!lock.isLocked()) {
        *problem = lockProblem(lock);
        return false;
    }
    const QString newer = inFolder(QMListingUUIDStore::folderPath(), name);
    QString error;
    bool moved = true;
    if (QFileInfo::exists(older)) {
        if (!QFileInfo::exists(newer)) {
            moved = dw::moveFileAtomically(older, newer, &error);
            // Older versions left their records open to others; here they are the seller's alone.
            if (moved)
                (void)QFile::setPermissions(newer, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            auto kept = readRecord(newer);
            const auto left = readRecord(older);
            if (left && kept)
                absorbOlderRecord(*kept, *left);
            moved = !left || writeRecord(newer, kept ? *kept : *left, problem);
            moved = moved && (QFile::remove(older) || !QFileInfo::exists(older));
        }
    }
    if (!moved) {
        if (problem->isEmpty())
            *problem = keptInFolderProblem(error.isEmpty() ? dw::localized("the record of an older version cannot be "
                                                                           "moved")
                                                           : error);
        return false;
    }
    lock.removeLockFile();
    return true;
}

// The lock files of the folder's records that have ended (of every listing an older version ever
// sent, or left by a program killed between a record's end and its lock file's): each goes under
// its lock, which a program still at work on the listing holds. Where the folder holds no record
// at all, a lock file named by a digest of a long name goes too.
void removeLocksOfEndedRecords(const QString& path, bool noRecordsLeft)
{
    const QDir folder(path);
    const QStringList locks = folder.entryList({QStringLiteral(".*.lock")}, QDir::Files | QDir::Hidden);
    for (const QString& lock : locks) {
        const QString record = folder.filePath(lock.mid(1, lock.size() - 6));
        const bool namesRecord = dw::InterProcessLock::lockFilePath(record) == folder.filePath(lock);
        if (QFileInfo::exists(record) || (!namesRecord && !noRecordsLeft))
            continue;
        dw::InterProcessLock ended(record, std::chrono::milliseconds(0));
        if (ended.isLocked() && !QFileInfo::exists(record))
            ended.removeLockFile();
    }
}

// Older versions kept the records in another folder, which also holds the lock file of every
// listing they ever sent: a folder that once held that many names costs more at each name looked
// up, made or removed in it, for as long as it stays. Its records move into the records' folder,
// each under its locks (a record one of the programs is at work on stays for later: it is read
// where it is meanwhile), what else it holds goes, and then the folder itself. The records'
// folder loses what killed programs left in it. A pass never waits for another program.
void moveInWhatOlderVersionsLeft()
{
    const QString older = QMListingUUIDStore::olderFolderPath();
    const QString records = QMListingUUIDStore::folderPath();
    if (QFileInfo(older).isDir() && dw::paths::ensurePrivateFolder(records)) {
        dw::removeLeftoverTemporaryFilesInFolder(older);
        bool recordsLeft = false;
        for (const QString& name : QDir(older).entryList(QDir::Files | QDir::System)) {
            dw::InterProcessLock lock(inFolder(records, name), std::chrono::milliseconds(0));
            QString problem;
            recordsLeft =
                !lock.isLocked() || !moveInOlderRecord(name, std::chrono::milliseconds(0), &problem) || recordsLeft;
        }
        removeLocksOfEndedRecords(older, !recordsLeft);
        // Whatever still holds it (a record at work, a file of the seller's own) keeps it for a later pass.
        (void)::rmdir(QFile::encodeName(older).constData());
    }
    dw::removeLeftoverTemporaryFilesInFolder(records);
    removeLocksOfEndedRecords(records, false);
}

// Once per process (and folder): the first listing sent clears what older versions and killed
// programs left. The records' writes never read the folder (a read of the whole of it at every
// write would cost as much as it ever held).
void moveInWhatOlderVersionsLeftOnce()
{
    static std::mutex mutex;
    static QSet<QString> swept;
    const std::lock_guard lock(mutex);
    if (!swept.contains(QMListingUUIDStore::folderPath())) {
        swept.insert(QMListingUUIDStore::folderPath());
        moveInWhatOlderVersionsLeft();
    }
}

// A listing's record is read and rewritten whole by the application and every tool of the user:
// two programs keeping a UUID for one listing at once would each write their own and list it
// twice, so each read-change-write holds the listing's lock in this process and between programs.
// The lock file goes with the record: one per listing ever sent would stay for good otherwise. A
// record an older version left in its folder is moved in first, so that it is the one changed.
class ListingLock
{
public:
    explicit ListingLock(const QString& identity)
        : m_inProcess(lockForListing(identity), std::defer_lock), m_record(fileForListing(identity))
    {
        if (!m_inProcess.try_lock_for(dw::isMainThread() ? kMainThreadWait : kWorkerWait)) {
            m_problem = dw::localized("The listing's record is being written by another task of this program. "
                                      "Start the listing again in a moment.");
            return;
        }
        QString reason;
        // The records tell which listings the seller sends, and where the documents lie: theirs alone to read.
        if (!dw::paths::ensurePrivateFolder(QMListingUUIDStore::folderPath(), &reason)) {
            m_problem = keptInFolderProblem(reason);
            return;
        }
        m_between.emplace(m_record);
        if (!m_between->isLocked())
            m_problem = lockProblem(*m_between);
        else
            (void)moveInOlderRecord(recordName(identity), dw::InterProcessLock::kPatience, &m_problem);
        if (!m_problem.isEmpty())
            dw::consoleWrite(QStringLiteral("The record of a listing cannot be locked: %1").arg(m_problem));
    }
    ~ListingLock()
    {
        if (m_between && m_between->isLocked() && !QFileInfo::exists(m_record))
            m_between->removeLockFile();
    }
    ListingLock(const ListingLock&) = delete;
    ListingLock& operator=(const ListingLock&) = delete;

    // Why the record cannot be changed safely, in words for the user; empty while the lock is held.
    QString problem() const { return m_problem; }
    bool isLocked() const { return m_between && m_between->isLocked() && m_problem.isEmpty(); }
    QString record() const { return m_record; }

private:
    std::unique_lock<std::timed_mutex> m_inProcess;
    QString m_record;
    QString m_problem;
    std::optional<dw::InterProcessLock> m_between;
};

bool isListingUUID(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return form.match(text).hasMatch();
}

// The UUID on the first line; the document's path, when there is one, on the rest (a path may hold
// any character but NUL, a line break included). Then, each after a NUL: what was sent (digest,
// title and path), the items listed, whether the UUID is settled and whether an attempt awaits its
// answer or lost it; a record of an older version ends before some of them.
std::optional<QMListingUUIDStore::Record> readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(kMaximumRecordBytes);
    QMListingUUIDStore::Sent sent;
    QStringList listed;
    bool settled = false;
    std::optional<QList<QByteArray>> attempt;
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        const QList<QByteArray> fields = bytes.mid(nul + 1).split('\0');
        if (fields.size() >= 3) {
            sent.digest = QString::fromLatin1(fields.at(0));
            sent.title = QString::fromUtf8(fields.at(1));
            sent.documentPath = QString::fromUtf8(fields.at(2));
        }
        // The outcome follows what was sent: the items listed, and whether the UUID was settled.
        if (fields.size() >= 5) {
            listed = QString::fromUtf8(fields.at(3)).split(u' ', Qt::SkipEmptyParts);
            settled = fields.at(4) == kSettled;
        }
        // Then whether an answer is awaited or was lost; an older record does not say. A version
        // before this one wrote it straight after what was sent when it noted no outcome.
        if (fields.size() >= 6)
            attempt = fields.at(5).split(' ');
        else if (fields.size() == 4)
            attempt = fields.at(3).split(' ');
        bytes.truncate(nul);
    }
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString uuid = QString::fromLatin1(lineEnd < 0 ? bytes : bytes.left(lineEnd)).trimmed();
    if (!isListingUUID(uuid))
        return std::nullopt;
    QByteArray rest = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);
    if (rest.endsWith('\n'))
        rest.chop(1);
    QMListingUUIDStore::Record record{uuid, QString::fromUtf8(rest), sent, listed, settled};
    // A record of an older version that noted a sending did not note its answer: awaited, as
    // those versions took it.
    record.awaitingAnswer = attempt ? attempt->contains(kAwaiting) : !settled && !sent.isEmpty();
    record.answerLost = attempt && attempt->contains(kLost);
    return record;
}

QByteArray withoutNul(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\0', QByteArray());
    return bytes;
}

// False with the reason, which names the folder, when the record cannot be written.
bool writeRecord(const QString& path, const QMListingUUIDStore::Record& record, QString* problem)
{
    const QString folder = QMListingUUIDStore::folderPath();
    QString error;
    // The records tell which listings the seller sends, and where the documents lie: theirs alone to read.
    if (dw::paths::ensurePrivateFolder(folder, &error)) {
        QByteArray bytes = record.uuid.toLatin1() + '\n';
        if (!record.documentPath.isEmpty())
            bytes += withoutNul(record.documentPath) + '\n';
        // Each field is known by its place: once any is written, all are, empty or not, so that
        // an attempt that ended with nothing else noted is never read as an older record's
        // sending (one that awaits its answer).
        const bool hasAttempt = record.awaitingAnswer || record.answerLost;
        if (!record.sent.isEmpty() || record.settled || !record.listedItemIDs.isEmpty() || hasAttempt) {
            QByteArrayList attempt;
            if (record.awaitingAnswer)
                attempt << kAwaiting;
            if (record.answerLost)
                attempt << kLost;
            bytes += '\0' + record.sent.digest.toLatin1() + '\0' + withoutNul(record.sent.title) + '\0' +
                     withoutNul(record.sent.documentPath) + '\0' + withoutNul(record.listedItemIDs.join(u' ')) + '\0' +
                     (record.settled ? QByteArray(kSettled) : QByteArray()) + '\0' + attempt.join(' ');
        }
        if (dw::writeFileAtomicallyAmongMany(path, bytes, &error))
            return true;
    }
    dw::consoleWrite(QStringLiteral("Could not keep the listing UUID in %1: %2").arg(folder, error));
    if (problem)
        *problem = keptInFolderProblem(error);
    return false;
}

// A listing's record read under the listing's lock, to be changed and written back (or removed)
// while the lock is held. Nothing is read when the lock cannot be had: problem() says why.
class LockedRecord
{
public:
    explicit LockedRecord(const QString& identity) : m_lock(identity)
    {
        if (m_lock.isLocked())
            m_kept = readRecord(m_lock.record());
    }

    bool isLocked() const { return m_lock.isLocked(); }
    QString problem() const { return m_lock.problem(); }
    // The record read; none when the listing has none.
    std::optional<QMListingUUIDStore::Record>& kept() { return m_kept; }
    // False, with the reason when asked for, when the record cannot be written.
    bool write(const QMListingUUIDStore::Record& record, QString* problem = nullptr) const
    {
        return writeRecord(m_lock.record(), record, problem);
    }
    bool remove() const { return QFile::remove(m_lock.record()) || !QFileInfo::exists(m_lock.record()); }

private:
    ListingLock m_lock;
    std::optional<QMListingUUIDStore::Record> m_kept;
};

// Changes the listing's record under the listing's lock: `change` gets the record and the means to
// write or remove it, and answers whether it did what it meant to. A listing without an identity
// or without a record answers `withoutRecord`; one whose lock cannot be had, false.
template<class Change>
bool changeRecord(const QString& identity, bool withoutRecord, Change&& change)
{
    if (identity.isEmpty())
        return withoutRecord;
    LockedRecord record(identity);
    if (!record.isLocked())
        return false;
    auto& kept = record.kept();
    return kept ? std::forward<Change>(change)(*kept, record) : withoutRecord;
}

QStringList itemsNotHeld(const QMListingUUIDStore::Record& record, const QStringList& heldItemIDs)
{
    QStringList unseen;
    for (const QString& itemID : record.listedItemIDs) {
        if (!heldItemIDs.contains(itemID))
            unseen << itemID;
    }
    return unseen;
}

QString listedBeforeProblem(const QStringList& itemIDs)
{
    return dw::localized("It was listed on eBay as item %1 by an earlier attempt, and this document does not hold "
                         "that item yet: opening the document takes it in, and starting it again then lists a new "
                         "item.")
        .arg(itemIDs.join(QStringLiteral(", ")));
}

} // namespace

QString QMListingUUIDStore::folderPath()
{
    return QDir(dw::paths::applicationSupportFolder()).filePath(QStringLiteral("ListingRecords"));
}

QString QMListingUUIDStore::olderFolderPath()
{
    return QDir(dw::paths::applicationSupportFolder()).filePath(QStringLiteral("ListingUUIDs"));
}

std::optional<QMListingUUIDStore::Record> QMListingUUIDStore::keptRecordForListing(const QString& identity)
{
    if (identity.isEmpty())
        return std::nullopt;
    const QString name = recordName(identity);
    const QString newer = inFolder(folderPath(), name);
    if (auto record = readRecord(newer))
        return record;
    // A record an older version left is read where it lies until it is moved in; once more here
    // after, since it may have been moved in meanwhile (it moves only this way, in one step).
    if (auto record = readRecord(inFolder(olderFolderPath(), name)))
        return record;
    return readRecord(newer);
}

QString QMListingUUIDStore::keptUUIDForListing(const QString& identity)
{
    const auto record = keptRecordForListing(identity);
    return record && !record->settled ? record->uuid : QString();
}

QMListingUUIDStore::Kept QMListingUUIDStore::keepUUIDForListing(const QString& identity, const QString& candidate,
                                                                const QString& documentPath, const Sent& sent,
                                                                const QStringList& heldItemIDs)
{
    if (identity.isEmpty())
        return {candidate, QString()};
    moveInWhatOlderVersionsLeftOnce();
    LockedRecord record(identity);
    if (!record.isLocked())
        return {QString(), record.problem()};
    if (auto& kept = record.kept()) {
        if (kept->settled) {
            // A new attempt after a settled one: a new listing, under the candidate. The items no
            // document holds yet stay noted, unless another file that still exists is theirs.
            if (!recordBelongsToDocument(*kept, documentPath))
                return {QString(),
                        dw::localized("It is a copy of the document “%1”, which was listed on eBay as the same "
                                      "listing and does not hold that outcome yet.")
                            .arg(QDir::toNativeSeparators(kept->documentPath))};
            // An item listed by another attempt (another program, a run whose document was never
            // saved) that this listing has not taken in: starting it again would be a second live
            // item the seller never chose.
            if (const QStringList unseen = itemsNotHeld(*kept, heldItemIDs); !unseen.isEmpty())
                return {QString(), listedBeforeProblem(unseen)};
            QString problem;
            Record next{candidate, documentPath.isEmpty() ? kept->documentPath : documentPath, sent,
                        kept->listedItemIDs, false};
            next.awaitingAnswer = !sent.isEmpty();
            if (!record.write(next, &problem))
                return {QString(), problem};
            return {candidate, QString()};
        }
        const bool noteSent = kept->sent.isEmpty() && !sent.isEmpty();
        // An attempt goes out now: one before it whose answer is still awaited never had it.
        const bool wasAwaiting = kept->awaitingAnswer;
        const bool wasLost = kept->answerLost;
        if (!sent.isEmpty()) {
            kept->answerLost = kept->answerLost || kept->awaitingAnswer;
            kept->awaitingAnswer = true;
        }
        const bool attemptNoted = kept->awaitingAnswer != wasAwaiting || kept->answerLost != wasLost;
        if (kept->documentPath == documentPath || documentPath.isEmpty()) {
            if (noteSent)
                kept->sent = sent;
            if (noteSent || attemptNoted)
                (void)record.write(*kept);
            return {kept->uuid, QString()};
        }
        if (!kept->documentPath.isEmpty() && QFileInfo::exists(kept->documentPath))
            return {QString(), dw::localized("It is a copy of the document “%1”, which went to eBay under the same "
                                             "listing and still waits for eBay's answer.")
                                   .arg(QDir::toNativeSeparators(kept->documentPath))};
        // The document was renamed or moved (or the record named none): the record follows it. Should
        // that fail the UUID is kept all the same, only under the old name.
        kept->documentPath = documentPath;
        if (noteSent)
            kept->sent = sent;
        (void)record.write(*kept);
        return {kept->uuid, QString()};
    }
    Record first{candidate, documentPath, sent, {}, false};
    first.awaitingAnswer = !sent.isEmpty();
    QString problem;
    if (!record.write(first, &problem))
        return {QString(), problem};
    return {candidate, QString()};
}

bool QMListingUUIDStore::moveListingToDocument(const QString& identity, const QString& documentPath)
{
    return changeRecord(identity, false, [&](Record& kept, const LockedRecord& record) {
        if (kept.documentPath == documentPath)
            return true;
        kept.documentPath = documentPath;
        return record.write(kept);
    });
}

bool QMListingUUIDStore::nameFirstDocumentOfListing(const QString& identity, const QString& documentPath)
{
    return !documentPath.isEmpty() && changeRecord(identity, false, [&](Record& kept, const LockedRecord& record) {
        if (!kept.documentPath.isEmpty())
            return false;
        kept.documentPath = documentPath;
        return record.write(kept);
    });
}

bool QMListingUUIDStore::settleListing(const QString& identity, const QString& uuid, const QString& itemID)
{
    return changeRecord(identity, true, [&](Record& kept, const LockedRecord& record) {
        if (kept.uuid != uuid || kept.settled)
            return true;
        kept.settled = true;
        kept.awaitingAnswer = false;
        kept.answerLost = false;
        if (!itemID.isEmpty() && !kept.listedItemIDs.contains(itemID))
            kept.listedItemIDs << itemID;
        // Nothing listed to keep: nothing for a document to take in.
        if (kept.listedItemIDs.isEmpty())
            return record.remove();
        return record.write(kept);
    });
}

void QMListingUUIDStore::documentHoldsOutcome(const QString& identity, const QString& documentPath,
                                              const QStringList& heldItemIDs)
{
    if (documentPath.isEmpty())
        return;
    (void)changeRecord(identity, true, [&](Record& kept, const LockedRecord& record) {
        if (!recordBelongsToDocument(kept, documentPath))
            return true;
        const qsizetype before = kept.listedItemIDs.size();
        kept.listedItemIDs.removeIf([&](const QString& itemID) { return heldItemIDs.contains(itemID); });
        if (kept.settled && kept.listedItemIDs.isEmpty())
            return record.remove();
        if (kept.listedItemIDs.size() == before && kept.documentPath == documentPath)
            return true;
        kept.documentPath = documentPath;
        return record.write(kept);
    });
}

bool QMListingUUIDStore::recordBelongsToDocument(const Record& record, const QString& documentPath)
{
    return documentPath.isEmpty() || record.documentPath.isEmpty() || record.documentPath == documentPath ||
           !QFileInfo::exists(record.documentPath);
}

bool QMListingUUIDStore::attemptEnded(const QString& identity, const QString& uuid)
{
    return changeRecord(identity, true, [&](Record& kept, const LockedRecord& record) {
        if (kept.uuid != uuid || kept.settled || !kept.awaitingAnswer)
            return true;
        kept.awaitingAnswer = false;
        return record.write(kept);
    });
}

bool QMListingUUIDStore::answerOutstanding(const QString& identity, const QString& documentPath)
{
    const auto record = keptRecordForListing(identity);
    return record && !record->settled && (record->awaitingAnswer || record->answerLost) &&
           recordBelongsToDocument(*record, documentPath);
}

QString QMListingUUIDStore::answerOutstandingAdvice()
{
    return dw::localized("Look at your eBay selling overview before you list it any other way. Starting it again "
                         "from here is safe: it goes out under the same UUID, which eBay recognises, so it is not "
                         "listed twice.");
}

QString QMListingUUIDStore::answerOutstandingNotice(const QString& identity, const QString& documentPath)
{
    if (!answerOutstanding(identity, documentPath))
        return QString();
    return dw::joinSentences(
        dw::localized("may already be listed: an earlier attempt went to eBay and its answer never came."),
        answerOutstandingAdvice());
}

QStringList QMListingUUIDStore::itemsListedElsewhere(const QString& identity, const QStringList& heldItemIDs)
{
    const auto record = keptRecordForListing(identity);
    return record && record->settled ? itemsNotHeld(*record, heldItemIDs) : QStringList();
}
