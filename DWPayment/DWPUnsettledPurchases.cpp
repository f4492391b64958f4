#include "DWPayment/DWPUnsettledPurchases.h"

#include "DWPayment/DWPLog.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex s_mutex;

// A buyer has a handful of purchases open at most; the bounds only keep a damaged file from
// costing anything.
constexpr qint64 kMaximumFileBytes = qint64(64) << 10;
constexpr qsizetype kMaximumRecords = 100;
constexpr qsizetype kMaximumIdLength = 200;

const QLatin1String kPaid("paid");
const QLatin1String kPaymentPage("paymentPage");

QList<DWPUnsettledPurchases::Record> readRecords()
{
    QList<DWPUnsettledPurchases::Record> records;
    const QString path = DWPUnsettledPurchases::filePath();
    if (!QFileInfo::exists(path))
        return records;
    const std::optional<QByteArray> bytes = dw::readRegularFile(path, kMaximumFileBytes);
    if (!bytes) {
        qCWarning(lcPayment) << "WARNING - the unsettled purchases could not be read";
        return records;
    }
    for (const QJsonValue value : QJsonDocument::fromJson(*bytes).array()) {
        const QString id = value[QLatin1String("transactionID")].toString();
        if (id.isEmpty() || id.size() > kMaximumIdLength || records.size() >= kMaximumRecords)
            continue;
        records.append({id, value[QLatin1String("stage")].toString() == kPaid
                                ? DWPUnsettledPurchases::Stage::Paid
                                : DWPUnsettledPurchases::Stage::PaymentPage});
    }
    return records;
}

bool writeRecords(const QList<DWPUnsettledPurchases::Record>& records)
{
    const QString path = DWPUnsettledPurchases::filePath();
    QJsonArray array;
    for (const auto& record : records)
        array.append(QJsonObject{
            {QLatin1String("transactionID"), record.transactionID},
            {QLatin1String("stage"), record.stage == DWPUnsettledPurchases::Stage::Paid ? kPaid : kPaymentPage}});
    QString error;
    if (dw::paths::ensurePrivateFolder(QFileInfo(path).path()) &&
        dw::writeFileAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Compact), &error))
        return true;
    qCWarning(lcPayment).noquote()
        << QStringLiteral("WARNING - the unsettled purchases could not be kept: %1").arg(error);
    return false;
}

} // namespace

QString DWPUnsettledPurchases::filePath()
{
    return dw::paths::applicationSupportFolder() + QStringLiteral("/Store/UnsettledPurchases.json");
}

bool DWPUnsettledPurchases::remember(const QString& transactionID, Stage stage)
{
    if (transactionID.isEmpty() || transactionID.size() > kMaximumIdLength)
        return false;
    const QMutexLocker lock(&s_mutex);
    QList<Record> records = readRecords();
    for (Record& record : records) {
        if (record.transactionID != transactionID)
            continue;
        if (record.stage == Stage::Paid || stage == Stage::PaymentPage)
            return true;
        record.stage = stage;
        return writeRecords(records);
    }
    records.append({transactionID, stage});
    return writeRecords(records);
}

void DWPUnsettledPurchases::forget(const QString& transactionID)
{
    const QMutexLocker lock(&s_mutex);
    QList<Record> records = readRecords();
    if (records.removeIf([&](const Record& record) { return record.transactionID == transactionID; }) > 0)
        (void)writeRecords(records);
}

QList<DWPUnsettledPurchases::Record> DWPUnsettledPurchases::records()
{
    const QMutexLocker lock(&s_mutex);
    return readRecords();
}
