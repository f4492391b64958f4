#include "DWPayment/DWPUnsettledPurchases.h"

#include "DWPayment/DWPError.h"
#include "DWPayment/DWPLog.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/InterProcessLock.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Threads of one process take the mutex; processes the lock file.
std::timed_mutex s_mutex;
constexpr std::chrono::milliseconds kMainThreadWait(100);
constexpr std::chrono::milliseconds kWorkerWait = dw::InterProcessLock::kPatience * 2;

// A buyer has a handful of purchases open at most; the bounds only keep a damaged file from
// costing anything.
constexpr qint64 kMaximumFileBytes = qint64(64) << 10;
constexpr qsizetype kMaximumRecords = 100;
constexpr qsizetype kMaximumIdLength = 200;

const QLatin1String kPayNow("paid"); // the name older files use
const QLatin1String kPaymentPage("paymentPage");
// Of the owner files a start looks at, to remove those of programs that have ended.
constexpr qsizetype kMaximumOwnerFilesSwept = 200;

using Record = DWPUnsettledPurchases::Record;
using Stage = DWPUnsettledPurchases::Stage;

// This process's name as the keeper of purchases (empty: none), made on first use. Its owner file
// stays open and locked for as long as the process runs: the kernel drops the lock when it ends,
// killed or not. Guarded by s_mutex.
QString s_owner;
bool s_ownerMade = false;

bool isOwnerName(const QString& owner)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(owner).hasMatch();
}

QString ownerFilePath(const QString& owner)
{
    return QFileInfo(DWPUnsettledPurchases::filePath()).path() + QStringLiteral("/.owner-%1.lock").arg(owner);
}

// Made under the list's lock, so that no other process finds the owner file before it is locked.
QString ownOwner()
{
    if (s_ownerMade)
        return s_owner;
    s_ownerMade = true;
    const QString owner = QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray native = QFile::encodeName(ownerFilePath(owner));
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(native.constData());
        }
        qCWarning(lcPayment).noquote() << QStringLiteral("WARNING - the purchases of this process cannot be marked as "
                                                         "its own: another program's start may ask about them");
        return s_owner;
    }
    s_owner = owner; // the descriptor stays open, and the lock held, until the process ends
    return s_owner;
}

// Whether another process that keeps purchases under `owner` still runs: it holds its owner file's
// lock. The owner file of one that has ended is removed.
bool ownerRuns(const QString& owner)
{
    if (owner.isEmpty() || owner == s_owner || !isOwnerName(owner))
        return false;
    const QByteArray native = QFile::encodeName(ownerFilePath(owner));
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held)
        ::unlink(native.constData());
    ::close(fd);
    return held;
}

// Removes the owner files of programs that have ended, also those no purchase names any more.
void sweepOwnerFiles()
{
    const QStringList names = QDir(QFileInfo(DWPUnsettledPurchases::filePath()).path())
                                  .entryList({QStringLiteral(".owner-*.lock")}, QDir::Files | QDir::Hidden);
    for (qsizetype i = 0; i < names.size() && i < kMaximumOwnerFilesSwept; ++i)
        (void)ownerRuns(names[i].mid(7, names[i].size() - 12));
}

std::optional<QList<Record>> parseRecords(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Record> records;
    for (const QJsonValue value : document.array()) {
        const QString id = value[QLatin1String("transactionID")].toString();
        if (!value.isObject() || id.isEmpty() || id.size() > kMaximumIdLength)
            return std::nullopt;
        const QString owner = value[QLatin1String("owner")].toString();
        if (records.size() < kMaximumRecords)
            records.append(
                {id, value[QLatin1String("stage")].toString() == kPaymentPage ? Stage::PaymentPage : Stage::PayNow,
                 isOwnerName(owner) ? owner : QString()});
    }
    return records;
}

// The transaction numbers a damaged list still shows; each may have been paid, so each is asked
// about as one whose "Pay now" may have gone out.
QList<Record> salvageRecords(const QByteArray& bytes)
{
    static const QRegularExpression idPattern(QStringLiteral("\"transactionID\"\\s*:\\s*\"([^\"\\\\]{1,200})\""));
    QList<Record> records;
    for (auto it = idPattern.globalMatch(QString::fromUtf8(bytes)); it.hasNext() && records.size() < kMaximumRecords;) {
        const QString id = it.next().captured(1);
        if (std::none_of(records.cbegin(), records.cend(), [&](const Record& r) { return r.transactionID == id; }))
            records.append({id, Stage::PayNow});
    }
    return records;
}

// The list as it stands; nullopt (with the reason) when it cannot be read, which no change may
// then write over. A damaged list is moved aside first and what it still names is taken over.
std::optional<QList<Record>> readRecords(QString* error)
{
    const QString path = DWPUnsettledPurchases::filePath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QList<Record>();
    QString reason;
    const std::optional<QByteArray> bytes = dw::readRegularFile(path, kMaximumFileBytes, &reason);
    if (!bytes) {
        qCWarning(lcPayment).noquote()
            << QStringLiteral("WARNING - the unsettled purchases could not be read: %1").arg(reason);
        if (error)
            *error = reason;
        return std::nullopt;
    }
    if (auto records = parseRecords(*bytes))
        return records;
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'hhmmsszzz"));
    if (!QFile::rename(path, aside)) {
        if (error)
            *error = QStringLiteral("the damaged list %1 cannot be moved aside").arg(path);
        qCWarning(lcPayment).noquote() << QStringLiteral("WARNING - the unsettled purchases are damaged and cannot "
                                                         "be moved aside");
        return std::nullopt;
    }
    QList<Record> salvaged = salvageRecords(*bytes);
    QStringList ids;
    for (const Record& record : salvaged)
        ids.append(record.transactionID);
    qCWarning(lcPayment).noquote()
        << QStringLiteral("WARNING - the unsettled purchases were damaged; kept aside as %1; purchases named in it: %2")
               .arg(aside, ids.isEmpty() ? QStringLiteral("(none legible)") : ids.join(QStringLiteral(", ")));
    return salvaged;
}

bool writeRecords(const QList<Record>& records, QString* error)
{
    const QString path = DWPUnsettledPurchases::filePath();
    QJsonArray array;
    for (const auto& record : records) {
        QJsonObject object{{QLatin1String("transactionID"), record.transactionID},
                           {QLatin1String("stage"), record.stage == Stage::PayNow ? kPayNow : kPaymentPage}};
        if (!record.owner.isEmpty())
            object.insert(QLatin1String("owner"), record.owner);
        array.append(object);
    }
    QString reason;
    if (dw::paths::ensurePrivateFolder(QFileInfo(path).path()) &&
        dw::writeFileAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact), &reason))
        return true;
    qCWarning(lcPayment).noquote()
        << QStringLiteral("WARNING - the unsettled purchases could not be kept: %1").arg(reason);
    if (error)
        *error = reason;
    return false;
}

// Reads, changes and writes the list under both locks; `change` answers whether to write.
template<typename Change>
bool changeRecords(QString* error, Change change)
{
    // A thread that waits for another program's lock holds the mutex no longer than its patience;
    // the main thread waits for it no more than a moment.
    std::unique_lock lock(s_mutex, std::defer_lock);
    if (!lock.try_lock_for(dw::isMainThread() ? kMainThreadWait : kWorkerWait)) {
        if (error)
            *error = QStringLiteral("another task of this program is changing the list");
        return false;
    }
    // The folder is the buyer's alone before the lock file is made in it.
    (void)dw::paths::ensurePrivateFolder(QFileInfo(DWPUnsettledPurchases::filePath()).path());
    // Another program that holds the list and does not let go (stopped, stuck) is not waited for
    // past a moment, never on the main thread: the change fails, naming it, and nothing is lost.
    const dw::InterProcessLock fileLock(DWPUnsettledPurchases::filePath());
    if (!fileLock.isLocked()) {
        if (error)
            *error = fileLock.error();
        qCWarning(lcPayment).noquote()
            << QStringLiteral("WARNING - the unsettled purchases cannot be locked: %1").arg(fileLock.error());
        return false;
    }
    std::optional<QList<Record>> records = readRecords(error);
    if (!records)
        return false;
    if (!change(*records))
        return true;
    return writeRecords(*records, error);
}

} // namespace

QString DWPUnsettledPurchases::filePath()
{
    return dw::paths::applicationSupportFolder() + QStringLiteral("/Store/UnsettledPurchases.json");
}

bool DWPUnsettledPurchases::remember(const QString& transactionID, Stage stage, QString* error)
{
    if (transactionID.isEmpty() || transactionID.size() > kMaximumIdLength) {
        if (error)
            *error = QStringLiteral("the gateway's transaction number is unusable");
        return false;
    }
    bool full = false;
    const bool written = changeRecords(error, [&](QList<Record>& records) {
        for (Record& record : records) {
            if (record.transactionID != transactionID)
                continue;
            if (record.stage == Stage::PayNow || stage == Stage::PaymentPage)
                return false;
            record.stage = stage;
            record.owner = ownOwner();
            return true;
        }
        full = records.size() >= kMaximumRecords;
        if (full)
            return false;
        records.append({transactionID, stage, ownOwner()});
        return true;
    });
    if (full && error)
        *error = QStringLiteral("too many purchases wait for their outcome");
    return written && !full;
}

bool DWPUnsettledPurchases::forget(const QString& transactionID)
{
    return changeRecords(nullptr, [&](QList<Record>& records) {
        return records.removeIf([&](const Record& record) { return record.transactionID == transactionID; }) > 0;
    });
}

QList<DWPUnsettledPurchases::Record> DWPUnsettledPurchases::records()
{
    QList<Record> result;
    (void)changeRecords(nullptr, [&](QList<Record>& records) {
        result = records;
        // A damaged list moved aside is written anew with what it still named.
        return !QFileInfo::exists(filePath()) && !records.isEmpty();
    });
    return result;
}

QList<DWPUnsettledPurchases::Record> DWPUnsettledPurchases::recordsLeftBehind()
{
    QList<Record> result;
    (void)changeRecords(nullptr, [&](QList<Record>& records) {
        for (const Record& record : records) {
            if (!ownerRuns(record.owner))
                result.append(record);
        }
        sweepOwnerFiles();
        return !QFileInfo::exists(filePath()) && !records.isEmpty();
    });
    return result;
}

DWPUnsettledPurchases::Outcome DWPUnsettledPurchases::outcomeOfState(const QString& state)
{
    if (state == u"paid")
        return Outcome::Paid;
    if (state == u"failed")
        return Outcome::Failed;
    if (state == u"aborted")
        return Outcome::Aborted;
    if (state == u"unknown")
        return Outcome::UnknownToGateway;
    if (state == u"unpaid")
        return Outcome::Unpaid;
    return Outcome::Open;
}

QString DWPUnsettledPurchases::outcomeHeadline(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Paid:
        return DWPLocalized("Your payment has been confirmed.");
    case Outcome::Failed:
        return DWPLocalized("Your payment did not go through.");
    case Outcome::Aborted:
        return DWPLocalized("Your purchase was cancelled.");
    case Outcome::UnknownToGateway:
        return DWPLocalized("Your purchase is not known to our payment server.");
    case Outcome::Open:
    case Outcome::Unpaid:
        break;
    }
    return DWPLocalized("A payment is still waiting for its confirmation.");
}

QString DWPUnsettledPurchases::outcomeText(Outcome outcome, const QString& transactionID)
{
    switch (outcome) {
    case Outcome::Paid:
        return DWPLocalized("Thank you! The payment for transaction %1 has gone through.").arg(transactionID);
    case Outcome::Failed:
        return DWPLocalized("Our payment server reports the payment for transaction %1 as failed: nothing was "
                            "charged for it.")
            .arg(transactionID);
    case Outcome::Aborted:
        return DWPLocalized("Our payment server reports transaction %1 as cancelled: nothing was charged for it.")
            .arg(transactionID);
    case Outcome::UnknownToGateway:
        return DWPLocalized("Our payment server has no record of transaction %1: nothing was charged for it.")
            .arg(transactionID);
    case Outcome::Open:
    case Outcome::Unpaid:
        break;
    }
    return DWPLocalized("We could not learn yet whether your payment for transaction %1 went through. It may well "
                        "have: please do not pay again.")
        .arg(transactionID);
}

QString DWPUnsettledPurchases::stateRefusedText(const QString& transactionID)
{
    return DWPLocalized("Our payment server will not tell us whether your payment for transaction %1 went through. It "
                        "may well have: please do not pay again. Please contact our customer support and give them "
                        "the transaction number %1: they can tell you whether you were charged.")
        .arg(transactionID);
}
