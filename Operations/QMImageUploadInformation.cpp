/*
 * Holds one picture upload record: local path, MD5 digest of the standardized picture, first and
 * last upload dates, server, upload method, remote folder, URL and name. Every field is read and
 * written under the one m_mutex. Records are created from an image info dictionary or an image,
 * and compared by content rather than identity. The upload method selects the location text,
 * whether the record has expired and how many days remain. Records are written and read through
 * the keyed archiver, and registerArchiveClass hooks decoding in once.
 */
#include "Operations/QMImageUploadInformation.h"

#include "DWKit/NSData+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "model/QMEbayImage.h"
#include "model/QMPreferencesManager.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/Clock.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <QFile>
#include <cmath>

namespace {

// Turns the millisecond age of a date into whole days in daysSince.
constexpr double kSecondsPerDay = 86400;
// eBay keeps a picture that no listing uses for this many days.
constexpr qint64 kEPSLifetimeDays = 60;

// A value that is not a string, including a missing key, yields a null QString rather than a
// converted value.
QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QByteArray QMImageUploadInformation::digestOfPictureFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives a null digest.
    return file.open(QIODevice::ReadOnly) ? dw::md5Digest(file.readAll()) : QByteArray();
}

QMImageUploadInformationPtr QMImageUploadInformation::imageUploadInformationWithImageInfo(const QVariantMap& imageInfo,
                                                                                          const QByteArray& digest)
{
    auto record = std::make_shared<QMImageUploadInformation>();
    record->m_uniqueID = dw::UUID();
    record->m_localImagePath = imageInfo.value(QStringLiteral("imageFilePath")).toString();
    // Only a null digest triggers hashing of the standardized picture file; an empty but non-null
    // digest is stored as given. The local path, by contrast, comes from imageFilePath.
    record->m_imageMD5Hash =
        digest.isNull() ? digestOfPictureFile(imageInfo.value(QStringLiteral("standardizedImageFilePath")).toString())
                        : digest;
    // Both dates start at the same instant, so a new record is zero days old by either date.
    record->m_firstUpload = dw::now();
    record->m_lastUpload = record->m_firstUpload;
    return record;
}

QMImageUploadInformationPtr QMImageUploadInformation::imageUploadInformationWithImage(const QMEbayImage& picture)
{
    // Only the picture's info dictionary is passed; the digest is left to the default argument.
    return imageUploadInformationWithImageInfo(picture.infoDictionaryForOperations());
}

bool QMImageUploadInformation::isEqualToUploadInformation(const QMImageUploadInformation& other) const
{
    // Comparing a record with itself returns here, which also keeps scoped_lock from locking the
    // same mutex twice.
    if (&other == this)
        return true;
    // scoped_lock takes both mutexes without deadlock, even when two threads compare the same pair
    // in opposite order.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    // Null fields never match, so two records that both lack a path or a digest are not equal.
    const auto same = [](const auto& a, const auto& b) { return !a.isNull() && !b.isNull() && a == b; };
    // The size is the one field where both being null counts as equal. The id, dates, URL and
    // remote name are not compared at all.
    const bool sizes = (m_imageSize.isNull() && other.m_imageSize.isNull()) || same(m_imageSize, other.m_imageSize);
    return same(m_localImagePath, other.m_localImagePath) && same(m_imageMD5Hash, other.m_imageMD5Hash) &&
           same(m_serverName, other.m_serverName) && same(m_uploadMethod, other.m_uploadMethod) &&
           same(m_remoteDirectoryPath, other.m_remoteDirectoryPath) && sizes;
}

// Each generated getter returns a copy taken under m_mutex, and each setter assigns under the same
// lock.
#define DW_RECORD_FIELD(Type, getter, setter, member)                                                                  \
    Type QMImageUploadInformation::getter() const                                                                      \
    {                                                                                                                  \
        std::lock_guard lock(m_mutex);                                                                                 \
        return member;                                                                                                 \
    }                                                                                                                  \
    void QMImageUploadInformation::setter(const Type& value)                                                           \
    {                                                                                                                  \
        std::lock_guard lock(m_mutex);                                                                                 \
        (member) = value;                                                                                              \
    }

DW_RECORD_FIELD(QString, uniqueID, setUniqueID, m_uniqueID)
DW_RECORD_FIELD(QString, localImagePath, setLocalImagePath, m_localImagePath)
DW_RECORD_FIELD(QByteArray, imageMD5Hash, setImageMD5Hash, m_imageMD5Hash)
DW_RECORD_FIELD(QDateTime, firstUpload, setFirstUpload, m_firstUpload)
DW_RECORD_FIELD(QDateTime, lastUpload, setLastUpload, m_lastUpload)
DW_RECORD_FIELD(QString, serverName, setServerName, m_serverName)
DW_RECORD_FIELD(QString, uploadMethod, setUploadMethod, m_uploadMethod)
DW_RECORD_FIELD(QString, imageSize, setImageSize, m_imageSize)
DW_RECORD_FIELD(QString, remoteDirectoryPath, setRemoteDirectoryPath, m_remoteDirectoryPath)
DW_RECORD_FIELD(QString, imageURL, setImageURL, m_imageURL)
DW_RECORD_FIELD(QString, remoteImageName, setRemoteImageName, m_remoteImageName)
DW_RECORD_FIELD(QImage, remoteImage, setRemoteImage, m_remoteImage)

#undef DW_RECORD_FIELD

qint64 QMImageUploadInformation::daysSince(const QDateTime& date)
{
    // An invalid date counts as zero days old.
    if (!date.isValid())
        return 0;
    // Rounds down: 36 hours gives 1.5 and then 1. A date 12 hours in the future gives floor(-0.5),
    // which is -1.
    return qint64(std::floor(double(date.msecsTo(dw::now())) / 1000.0 / kSecondsPerDay));
}

QString QMImageUploadInformation::location() const
{
    const QString method = uploadMethod();
    // Matches the stored method against the known method constants; any other text falls through
    // to "Unknown location".
    if (method == QLatin1String(kQMUploadMethodEPS))
        return dw::localized("eBay Image Server");
    if (method == QLatin1String(kQMUploadMethodOwnFTPServer))
        return dw::format(dw::localized("FTP server %@"), serverName());
    if (method == QLatin1String(kQMUploadMethodWebDAVServer))
        return dw::format(dw::localized("WebDAV Server %@"), serverName());
    return dw::localized("Unknown location");
}

bool QMImageUploadInformation::expired() const
{
    const QString method = uploadMethod();
    const qint64 days = daysSince(firstUpload());
    // Strictly greater: an EPS picture is still live on day 60 and expired from day 61.
    if (method == QLatin1String(kQMUploadMethodEPS))
        return days > kEPSLifetimeDays;
    if (method == QLatin1String(kQMUploadMethodOwnFTPServer) || method == QLatin1String(kQMUploadMethodWebDAVServer)) {
        const auto& preferences = QMPreferencesManager::sharedInstance();
        // Own servers expire only when the preference to delete uploads is on, counted from the
        // first upload. A method that is not recognised always counts as expired.
        return preferences.shouldDeleteUploadedImages() && days > preferences.deleteUploadedImagesAfterDays();
    }
    return true;
}

QString QMImageUploadInformation::localizedExpirationInDays() const
{
    const QString method = uploadMethod();
    qint64 remaining = 0;
    if (method == QLatin1String(kQMUploadMethodEPS)) {
        // For example, a first upload 58 days ago gives 2, 60 days ago gives 0, and 61 days ago
        // gives -1, which reads "Expired".
        remaining = kEPSLifetimeDays - daysSince(firstUpload());
    } else if (method == QLatin1String(kQMUploadMethodOwnFTPServer) ||
               method == QLatin1String(kQMUploadMethodWebDAVServer)) {
        const auto& preferences = QMPreferencesManager::sharedInstance();
        if (!preferences.shouldDeleteUploadedImages())
            return dw::localized("Never");
        // Unlike expired(), own servers count from the last upload. A re-upload therefore extends
        // what this shows.
        remaining = preferences.deleteUploadedImagesAfterDays() - daysSince(lastUpload());
    } else {
        return dw::localized("Expired");
    }
    if (remaining < 0)
        return dw::localized("Expired");
    // The singular is used only for exactly 1; 0 reads "0 Days".
    return dw::format("%ld %@", qlonglong(remaining), remaining == 1 ? dw::localized("Day") : dw::localized("Days"));
}

QString QMImageUploadInformation::description() const
{
    return dw::format("QMImageUploadInformation: %@", location());
}

void QMImageUploadInformation::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    // The whole record is written under one lock, so the fields belong to one moment. The remote
    // image is not archived.
    std::lock_guard lock(m_mutex);
    coder.encodeObject(m_uniqueID, QStringLiteral("uniqueID"));
    coder.encodeObject(m_localImagePath, QStringLiteral("localImagePath"));
    // A null digest is written as an empty QVariant, which decoding skips, so the digest stays
    // null across a round trip.
    coder.encodeObject(m_imageMD5Hash.isNull() ? QVariant() : QVariant(m_imageMD5Hash), QStringLiteral("imageMD5Hash"));
    coder.encodeObject(m_firstUpload, QStringLiteral("firstUpload"));
    coder.encodeObject(m_lastUpload, QStringLiteral("lastUpload"));
    coder.encodeObject(m_serverName, QStringLiteral("serverName"));
    coder.encodeObject(m_uploadMethod, QStringLiteral("uploadMethod"));
    coder.encodeObject(m_imageSize, QStringLiteral("imageSize"));
    coder.encodeObject(m_remoteDirectoryPath, QStringLiteral("remoteDirectoryPath"));
    coder.encodeObject(m_imageURL, QStringLiteral("imageURL"));
    coder.encodeObject(m_remoteImageName, QStringLiteral("remoteImageName"));
}

QMImageUploadInformationPtr QMImageUploadInformation::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    // A decoded record starts empty, and the remote image is never restored.
    auto record = std::make_shared<QMImageUploadInformation>();
    // A key that is missing or of the wrong type gives a null string or an invalid date instead of
    // failing the decode.
    const auto text = [&](const char* key) { return textOf(coder.decodeObjectForKey(QLatin1String(key))); };
    const auto date = [&](const char* key) {
        const QVariant value = coder.decodeObjectForKey(QLatin1String(key));
        return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
    };
    record->m_uniqueID = text("uniqueID");
    record->m_localImagePath = text("localImagePath");
    const QVariant digest = coder.decodeObjectForKey(QStringLiteral("imageMD5Hash"));
    // Only a byte array is taken; anything else leaves the digest null, which later comparisons
    // treat as no match.
    if (digest.typeId() == QMetaType::QByteArray)
        record->m_imageMD5Hash = digest.toByteArray();
    record->m_firstUpload = date("firstUpload");
    record->m_lastUpload = date("lastUpload");
    record->m_serverName = text("serverName");
    record->m_uploadMethod = text("uploadMethod");
    record->m_imageSize = text("imageSize");
    record->m_remoteDirectoryPath = text("remoteDirectoryPath");
    record->m_imageURL = text("imageURL");
    record->m_remoteImageName = text("remoteImageName");
    return record;
}

void QMImageUploadInformation::registerArchiveClass()
{
    // call_once makes repeated calls, from any thread, register the decoder only once.
    static std::once_flag once;
    std::call_once(once, [] {
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMImageUploadInformation"),
            [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr { return decodeWithCoder(coder); });
    });
}
