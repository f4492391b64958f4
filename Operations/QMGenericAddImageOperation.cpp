/*
 * Holds one picture upload's snapshots and results behind m_fieldsMutex, and supplies the shared
 * steps that subclass uploads use. The picture's copy comes from one of two places: a
 * QMPicturePreparationPool::Copy made ahead from preparationMaker(), taken once through
 * takePrepared() by both uploadCopy() and newUploadRecord(), or the subclass's uploadCopyMaker()
 * run on the spot. completeImageOperationWithError() is the single end: it discards or removes an
 * unsent prepared copy, and it sets the address, error envelope and log state. A process-wide
 * atomic flag, together with a user default, decides whether upload records and digests are kept.
 */
#include "Operations/QMGenericAddImageOperation.h"

#include "DWKit/QMLog.h"
#include "DWKit/QMLogManager.h"
#include "Operations/DWEbayConnector+ImageUpload.h"
#include "Operations/QMImageUploadAdapterManager.h"
#include "Operations/QMImageUploadInformation.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/TypeName.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <atomic>
#include <typeinfo>

namespace {

// Atomic because setKeepsImageInformations() may be called from any thread while workers read it
// in shouldUseImageInformations().
std::atomic<bool> s_keepsImageInformations{true};

} // namespace

// The getters return copies made under the lock, so a QVariantMap or QList read on another thread
// never shares state with the worker's writes.
#define DW_SNAPSHOT_FIELD(Type, getter, setter, member)                                                                \
    Type QMGenericAddImageOperation::getter() const                                                                    \
    {                                                                                                                  \
        std::lock_guard lock(m_fieldsMutex);                                                                           \
        return member;                                                                                                 \
    }                                                                                                                  \
    void QMGenericAddImageOperation::setter(const Type& value)                                                         \
    {                                                                                                                  \
        std::lock_guard lock(m_fieldsMutex);                                                                           \
        (member) = value;                                                                                              \
    }

DW_SNAPSHOT_FIELD(QVariantMap, itemInfo, setItemInfo, m_itemInfo)
DW_SNAPSHOT_FIELD(QVariantMap, imageInfo, setImageInfo, m_imageInfo)
DW_SNAPSHOT_FIELD(QString, uploadedImageURL, setUploadedImageURL, m_uploadedImageURL)
DW_SNAPSHOT_FIELD(QList<qint64>, variationImageIndexPath, setVariationImageIndexPath, m_variationImageIndexPath)

#undef DW_SNAPSHOT_FIELD

QMGenericAddImageOperation::~QMGenericAddImageOperation()
{
    // The prepared copy is discarded on destruction too, so an operation destroyed without
    // reaching completeImageOperationWithError(), for example one never run, still calls discard()
    // on it.
    if (m_preparedCopy)
        m_preparedCopy->discard();
}

void QMGenericAddImageOperation::setPreparedCopy(std::shared_ptr<QMPicturePreparationPool::Copy> copy)
{
    std::lock_guard lock(m_fieldsMutex);
    m_preparedCopy = std::move(copy);
}

std::function<QMPicturePreparationPool::Prepared()> QMGenericAddImageOperation::preparationMaker() const
{
    std::function<QString()> make = uploadCopyMaker();
    if (!make)
        return {};
    // The source path and the digest flag are read now, on the caller's thread, and captured by
    // value with the maker. The pool's worker then calls a function that refers to nothing of the
    // operation, which may already be gone.
    return [make = std::move(make), source = imageStandardizedImageFilePath(), digest = shouldUseImageInformations()] {
        QMPicturePreparationPool::Prepared prepared;
        if (digest)
            prepared.sourceDigest = QMImageUploadInformation::digestOfPictureFile(source);
        prepared.copyPath = make();
        return prepared;
    };
}

QMPicturePreparationPool::Prepared& QMGenericAddImageOperation::takePrepared()
{
    // Only the operation's own worker takes it, once.
    if (!m_prepared) {
        std::shared_ptr<QMPicturePreparationPool::Copy> prepared;
        {
            std::lock_guard lock(m_fieldsMutex);
            prepared = m_preparedCopy;
        }
        // Without a prepared copy, an empty Prepared is cached, with an empty copy path and
        // digest. The result is kept in m_prepared, so the copy path and the digest come from the
        // same single take().
        m_prepared = prepared ? prepared->take() : QMPicturePreparationPool::Prepared();
    }
    return *m_prepared;
}

bool QMGenericAddImageOperation::hasWhatItNeedsToStart() const
{
    std::lock_guard lock(m_fieldsMutex);
    // True when nothing was prepared ahead, or the pool has finished making the copy. The queue
    // can then start this operation without it waiting on a pool worker.
    return !m_preparedCopy || !m_preparedCopy->inTheMaking();
}

QString QMGenericAddImageOperation::uploadCopy()
{
    bool prepared = false;
    {
        std::lock_guard lock(m_fieldsMutex);
        prepared = m_preparedCopy != nullptr;
    }
    QString path;
    if (prepared) {
        // Marked before the take, so that completeImageOperationWithError() leaves this copy on
        // disk: once handed out, it belongs to whoever sends it.
        m_copyHandedOut = true;
        path = takePrepared().copyPath;
    } else if (const std::function<QString()> make = uploadCopyMaker()) {
        // With nothing prepared, the subclass makes the copy here, on this worker; the base
        // class's empty maker leaves the path null.
        path = make();
    }
    std::lock_guard lock(m_fieldsMutex);
    // Recorded even when null, so sentCopyPath() reports "none" after a failed copy as well as
    // before any call.
    m_sentCopyPath = path;
    return path;
}

QString QMGenericAddImageOperation::sentCopyPath() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_sentCopyPath;
}

std::shared_ptr<QMImageUploadInformation> QMGenericAddImageOperation::newUploadRecord()
{
    bool prepared = false;
    {
        std::lock_guard lock(m_fieldsMutex);
        prepared = m_preparedCopy != nullptr;
    }
    // Without a prepared copy the digest passed is an empty QByteArray, and the digest is not
    // computed here.
    return QMImageUploadInformation::imageUploadInformationWithImageInfo(
        imageInfo(), prepared ? takePrepared().sourceDigest : QByteArray());
}

qint64 QMGenericAddImageOperation::imageIndex() const
{
    return imageInfo().value(QStringLiteral("index")).toLongLong();
}

QString QMGenericAddImageOperation::imageName() const
{
    return imageInfo().value(QStringLiteral("name")).toString();
}

QString QMGenericAddImageOperation::imageImageFilePath() const
{
    return imageInfo().value(QStringLiteral("imageFilePath")).toString();
}

QString QMGenericAddImageOperation::imageStandardizedImageFilePath() const
{
    return imageInfo().value(QStringLiteral("standardizedImageFilePath")).toString();
}

QString QMGenericAddImageOperation::itemUniqueID() const
{
    return itemInfo().value(QStringLiteral("uniqueID")).toString();
}

QString QMGenericAddImageOperation::itemTitle() const
{
    return itemInfo().value(QStringLiteral("title")).toString();
}

qint64 QMGenericAddImageOperation::itemSiteID() const
{
    return itemInfo().value(QStringLiteral("siteID")).toLongLong();
}

QString QMGenericAddImageOperation::itemItemID() const
{
    return itemInfo().value(QStringLiteral("itemID")).toString();
}

std::shared_ptr<QMWebDAVAdapter>
QMGenericAddImageOperation::setupAdapterForImageUploadingSystem(int imageUploadingSystem, const QString& errorSource)
{
    QString error;
    auto adapter =
        QMImageUploadAdapterManager::sharedInstance().popAdapterForImageUploadingSystem(imageUploadingSystem, &error);
    if (adapter)
        return adapter;
    // The pool may fail without giving a reason; the seller then still gets a message, both on the
    // new log entry and in the envelope.
    if (error.isEmpty())
        error = dw::localized("No connection to the picture server could be made.");
    auto entry = QMLogEntry::imageUploadLogEntryWithImageTitle(imageName());
    entry->setState(QLatin1String(kQMLogEntryStateFailure));
    entry->setErrorMessage(error);
    addLogEntry(entry);
    setErrorEnvelope(QMErrorEnvelope::errorEnvelopeWithMessage(error, errorSource, name()));
    return nullptr;
}

QString QMGenericAddImageOperation::unpreparablePictureMessage(const QString& pictureName, const QString& picturePath)
{
    // Without a picture name, the file name of the path is used: "/tmp/a/b.png" gives "b.png".
    const QString name = pictureName.isEmpty() ? QFileInfo(picturePath).fileName() : pictureName;
    QFile file(picturePath);
    // The checks run from the earliest obstacle to the latest: opening the file, recognising its
    // format, its pixel count, and otherwise a generic failure.
    if (!file.open(QIODevice::ReadOnly))
        return dw::localized("The picture “%1” could not be read: %2.").arg(name, file.errorString());
    QImageReader reader(&file);
    if (!reader.canRead()) {
        return dw::localized("The picture “%1” could not be read: it is not a picture in a format the program reads.")
            .arg(name);
    }
    // What Qt's reader decodes whole (a picture of another kind than JPEG) is bounded by its limit.
    const QSize size = reader.size();
    // allocationLimit() is in megabytes and four bytes are counted per pixel. A limit of 256 gives
    // 256·1024·1024/4 = 67,108,864 pixels, shown as 67 megapixels. A limit of 0 makes largest 0,
    // which skips the check.
    const qint64 largest = qint64(QImageReader::allocationLimit()) * 1024 * 1024 / 4;
    // JPEGs are left out of the size check, and an invalid size, when the header gives none, skips
    // it too.
    if (reader.format() != "jpeg" && size.isValid() && largest > 0 && qint64(size.width()) * size.height() > largest) {
        return dw::localized("The picture “%1” is too large to be sent: at %2 × %3 pixels it is larger than a "
                             "picture of its kind the program reads (at most %4 megapixels).")
            .arg(name)
            .arg(size.width())
            .arg(size.height())
            .arg(largest / 1000000);
    }
    return dw::localized("The picture “%1” could not be prepared for the upload.").arg(name);
}

QString QMGenericAddImageOperation::defaultUploadImageSizeAsString()
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    const QSize size = preferences.scaleImages() ? preferences.defaultUploadImageSize() : QSize(0, 0);
    // With scaling on and a preferred size of 1600×1200 this gives "{1600, 1200}"; with scaling
    // off it gives "{0, 0}".
    return dw::format("{%ld, %ld}", qlonglong(size.width()), qlonglong(size.height()));
}

void QMGenericAddImageOperation::completeImageOperationWithError(const QString& error, const QString& errorSource,
                                                                 const QMLogEntryPtr& entry, bool nothingReceived)
{
    // Whatever path ends the upload, it is reported once.
    if (m_completed.exchange(true))
        return;
    {
        // A copy made ahead and not sent (the address came from the upload records, or the
        // upload was cancelled) goes now rather than with the envelope.
        std::lock_guard lock(m_fieldsMutex);
        if (m_preparedCopy)
            m_preparedCopy->discard();
        // The copy is removed only when it was taken from the pool but never handed out by
        // uploadCopy(); a copy handed out stays for whoever sent it.
        if (m_prepared && !m_copyHandedOut && !m_prepared->copyPath.isEmpty())
            QFile::remove(m_prepared->copyPath);
    }
    // Cancellation is checked first, so a cancelled upload records no error envelope even when an
    // error message was passed.
    if (isCancelled()) {
        setUploadedImageURL(QString());
        if (entry)
            entry->setState(QLatin1String(kQMLogEntryStateCancel));
    } else if (!error.isNull()) {
        QMLog("%@ got first error/warning message from %@: %@", dw::typeName(typeid(*this)), errorSource, error);
        setUploadedImageURL(QString());
        const auto envelope = QMErrorEnvelope::errorEnvelopeWithMessage(error, errorSource, name());
        envelope->setNothingReceived(nothingReceived);
        setErrorEnvelope(envelope);
        if (entry) {
            entry->setErrorEnvelope(envelope);
            entry->setState(QLatin1String(kQMLogEntryStateFailure));
        }
    } else if (entry) {
        entry->setAttribute(uploadedImageURL(), QLatin1String(kQMImageURLAttribute));
        entry->setState(QLatin1String(kQMLogEntryStateSuccess));
    }
    // Observers of the log are told only when an entry was changed.
    if (entry)
        QMLogManager::sharedInstance()->postEntitiesChangedNotificationFromThread();
    // Progress reaches 1.0 on each of the three outcomes.
    setProgress(1.0f);
}

bool QMGenericAddImageOperation::shouldUseImageInformations()
{
    // Both must allow it: the process-wide flag, and the user default "skipImageInformations"
    // being unset or false.
    return s_keepsImageInformations &&
           !dw::UserDefaults::standard().boolForKey(QStringLiteral("skipImageInformations"));
}

void QMGenericAddImageOperation::setKeepsImageInformations(bool keep)
{
    s_keepsImageInformations = keep;
}
