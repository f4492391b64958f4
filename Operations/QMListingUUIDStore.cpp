#include "Operations/QMListingUUIDStore.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <iterator>
#include <mutex>

namespace {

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

QString readUUID(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromLatin1(file.read(64)).trimmed();
    return isListingUUID(text) ? text : QString();
}

} // namespace

QString QMListingUUIDStore::folderPath()
{
    return QDir(dw::paths::applicationSupportFolder()).filePath(QStringLiteral("ListingUUIDs"));
}

QString QMListingUUIDStore::keptUUIDForListing(const QString& identity)
{
    if (identity.isEmpty())
        return QString();
    std::lock_guard lock(lockForListing(identity));
    return readUUID(fileForListing(identity));
}

QString QMListingUUIDStore::keepUUIDForListing(const QString& identity, const QString& candidate)
{
    if (identity.isEmpty())
        return candidate;
    std::lock_guard lock(lockForListing(identity));
    const QString path = fileForListing(identity);
    QString kept = readUUID(path);
    if (!kept.isNull())
        return kept;
    QString error;
    // The kept identities tell which listings the seller sends: theirs alone to read.
    if (!dw::paths::ensurePrivateFolder(folderPath()) ||
        !dw::writeFileAtomically(path, candidate.toLatin1() + '\n', &error))
        dw::consoleWrite(QStringLiteral("Could not keep the listing UUID of %1: %2")
                             .arg(identity, error.isEmpty() ? folderPath() : error));
    return candidate;
}

void QMListingUUIDStore::forgetUUIDForListing(const QString& identity, const QString& uuid)
{
    if (identity.isEmpty())
        return;
    std::lock_guard lock(lockForListing(identity));
    const QString path = fileForListing(identity);
    if (readUUID(path) == uuid)
        QFile::remove(path);
}
