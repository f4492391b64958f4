#include "Operations/QMListingUUIDStore.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <iterator>
#include <mutex>

namespace {

// A record is a UUID, a path and what was sent under it: a few kilobytes at most.
constexpr qint64 kMaximumRecordBytes = qint64(64) * 1024;

// A listing's file is read, written and removed under its own lock, so that listings going out
// at once on several threads do not wait for each other's disk writes.
std::mutex& lockForListing(const QString& identity)
{
    static std::mutex locks[16];
    return locks[qHash(identity) % std::size(locks)];
}

// A listing's identity comes from its document: only a plain file name is used as it is.
QString fileForListing(const QString& identity)
{
    const QString folder = QMListingUUIDStore::folderPath();
    QString plain = dw::paths::safeChildPath(folder, identity);
    if (!plain.isNull() && !identity.startsWith(QLatin1Char('.')))
        return plain;
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QString::fromLatin1(digest));
}

bool isListingUUID(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return form.match(text).hasMatch();
}

// The UUID on the first line; the document's path, when there is one, on the rest (a path may hold
// any character but NUL, a line break included). What was sent follows a NUL, as NUL-separated
// digest, title and path; a record of an older version ends before it.
std::optional<QMListingUUIDStore::Record> readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(kMaximumRecordBytes);
    QMListingUUIDStore::Sent sent;
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        const QList<QByteArray> fields = bytes.mid(nul + 1).split('\0');
        if (fields.size() == 3) {
            sent.digest = QString::fromLatin1(fields.at(0));
            sent.title = QString::fromUtf8(fields.at(1));
            sent.documentPath = QString::fromUtf8(fields.at(2));
        }
        bytes.truncate(nul);
    }
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString uuid = QString::fromLatin1(lineEnd < 0 ? bytes : bytes.left(lineEnd)).trimmed();
    if (!isListingUUID(uuid))
        return std::nullopt;
    QByteArray rest = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);
    if (rest.endsWith('\n'))
        rest.chop(1);
    return QMListingUUIDStore::Record{uuid, QString::fromUtf8(rest), sent};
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
    if (!dw::paths::ensurePrivateFolder(folder)) {
        error = dw::localized("the folder cannot be made");
    } else {
        QByteArray bytes = record.uuid.toLatin1() + '\n';
        if (!record.documentPath.isEmpty())
            bytes += withoutNul(record.documentPath) + '\n';
        if (!record.sent.isEmpty())
            bytes += '\0' + record.sent.digest.toLatin1() + '\0' + withoutNul(record.sent.title) + '\0' +
                     withoutNul(record.sent.documentPath);
        if (dw::writeFileAtomically(path, bytes, &error))
            return true;
    }
    dw::consoleWrite(QStringLiteral("Could not keep the listing UUID in %1: %2").arg(folder, error));
    if (problem)
        *problem = dw::localized("The UUID under which eBay recognises the item could not be kept in the folder "
                                 "“%1” (%2).")
                       .arg(QDir::toNativeSeparators(folder), error);
    return false;
}

} // namespace

QString QMListingUUIDStore::folderPath()
{
    return QDir(dw::paths::applicationSupportFolder()).filePath(QStringLiteral("ListingUUIDs"));
}

std::optional<QMListingUUIDStore::Record> QMListingUUIDStore::keptRecordForListing(const QString& identity)
{
    if (identity.isEmpty())
        return std::nullopt;
    std::lock_guard lock(lockForListing(identity));
    return readRecord(fileForListing(identity));
}

QString QMListingUUIDStore::keptUUIDForListing(const QString& identity)
{
    const auto record = keptRecordForListing(identity);
    return record ? record->uuid : QString();
}

QMListingUUIDStore::Kept QMListingUUIDStore::keepUUIDForListing(const QString& identity, const QString& candidate,
                                                                const QString& documentPath, const Sent& sent)
{
    if (identity.isEmpty())
        return {candidate, QString()};
    std::lock_guard lock(lockForListing(identity));
    const QString path = fileForListing(identity);
    if (auto kept = readRecord(path)) {
        const bool noteSent = kept->sent.isEmpty() && !sent.isEmpty();
        if (kept->documentPath == documentPath || documentPath.isEmpty()) {
            if (noteSent) {
                kept->sent = sent;
                (void)writeRecord(path, *kept, nullptr);
            }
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
        (void)writeRecord(path, *kept, nullptr);
        return {kept->uuid, QString()};
    }
    QString problem;
    if (!writeRecord(path, {candidate, documentPath, sent}, &problem))
        return {QString(), problem};
    return {candidate, QString()};
}

bool QMListingUUIDStore::moveListingToDocument(const QString& identity, const QString& documentPath)
{
    if (identity.isEmpty())
        return false;
    std::lock_guard lock(lockForListing(identity));
    const QString path = fileForListing(identity);
    auto kept = readRecord(path);
    if (!kept)
        return false;
    if (kept->documentPath == documentPath)
        return true;
    kept->documentPath = documentPath;
    return writeRecord(path, *kept, nullptr);
}

bool QMListingUUIDStore::nameFirstDocumentOfListing(const QString& identity, const QString& documentPath)
{
    if (identity.isEmpty() || documentPath.isEmpty())
        return false;
    std::lock_guard lock(lockForListing(identity));
    const QString path = fileForListing(identity);
    auto kept = readRecord(path);
    if (!kept || !kept->documentPath.isEmpty())
        return false;
    kept->documentPath = documentPath;
    return writeRecord(path, *kept, nullptr);
}

void QMListingUUIDStore::forgetUUIDForListing(const QString& identity, const QString& uuid)
{
    if (identity.isEmpty())
        return;
    std::lock_guard lock(lockForListing(identity));
    const QString path = fileForListing(identity);
    const auto kept = readRecord(path);
    if (kept && kept->uuid == uuid)
        QFile::remove(path);
}
