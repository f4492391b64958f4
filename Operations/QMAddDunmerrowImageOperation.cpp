/*
 * Uploads one picture to the program's own image server as an operation. internalMain borrows a
 * pooled adapter for that server through setupAdapter, logs the upload, takes the address from
 * uploadImageWithError and completes the operation with it, then hands the adapter back to the
 * pool through releaseAdapter. The adapter is kept in m_adapter under m_adapterMutex, so adapter()
 * and releaseAdapter see it whole. Where upload records are used, a picture uploaded before is
 * given its stored address again instead of being sent anew.
 */
#include "Operations/QMAddDunmerrowImageOperation.h"

#include "Operations/QMDunmerrowImageAdapter.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMHTTPAdapter.h"
#include "Operations/QMImageUploadAdapterManager.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/Clock.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <QFileInfo>

QMAddDunmerrowImageOperation::QMAddDunmerrowImageOperation(const QMEbayConnectorFactory& connectorFactory,
                                                           bool gtcImage)
    : QMGenericAddImageOperation(connectorFactory), m_gtcImage(gtcImage)
{
    // Progress is shown as a fraction, fed by adapterDidChangeProgress from the adapter's byte
    // counts.
    setIndeterminate(false);
}

QString QMAddDunmerrowImageOperation::name() const
{
    return dw::localized("Uploading image to Quillmart server");
}

QString QMAddDunmerrowImageOperation::operationDescription() const
{
    return name();
}

std::shared_ptr<QMDunmerrowImageAdapter> QMAddDunmerrowImageOperation::adapter() const
{
    std::lock_guard lock(m_adapterMutex);
    return m_adapter;
}

void QMAddDunmerrowImageOperation::internalMain()
{
    DW_ASSERT(!imageInfo().isEmpty(), "Need imageInfo");
    // Without an adapter the operation ends at once with full progress, with no log entry and no
    // upload.
    if (!setupAdapter()) {
        setProgress(1.0f);
        return;
    }
    auto entry = QMLogEntry::imageUploadLogEntryWithImageTitle(imageName());
    addLogEntry(entry);
    QString error;
    // The adapter goes back to the pool even when the upload throws; the exception then goes on to
    // the caller.
    try {
        setUploadedImageURL(uploadImageWithError(&error));
    } catch (...) {
        releaseAdapter();
        throw;
    }
    completeImageOperationWithError(error, QLatin1String(kQMErrorSourceDunmerrowFreeImageServer), entry);
    releaseAdapter();
}

bool QMAddDunmerrowImageOperation::setupAdapter()
{
    auto pooled = setupAdapterForImageUploadingSystem(kQMImageUploadingSystemDunmerrowImageServer,
                                                      QLatin1String(kQMErrorSourceDunmerrowFreeImageServer));
    if (!pooled)
        return false;
    auto adapter = std::dynamic_pointer_cast<QMDunmerrowImageAdapter>(pooled);
    DW_ASSERT(adapter != nullptr, "wrong adapter class for adapter");
    // The handler captures this operation, which is why releaseAdapter clears it before pooling
    // the adapter.
    adapter->setProgressHandler([this](qint64 sent, qint64 total) { adapterDidChangeProgress(sent, total); });
    adapter->setCancelFlag(cancelFlag());
    std::lock_guard lock(m_adapterMutex);
    m_adapter = adapter;
    return true;
}

void QMAddDunmerrowImageOperation::releaseAdapter()
{
    std::shared_ptr<QMDunmerrowImageAdapter> adapter;
    {
        std::lock_guard lock(m_adapterMutex);
        // Moving the pointer out under the lock leaves m_adapter null, so adapter() gives null
        // afterwards and a second release does nothing; the pooling itself runs outside the lock.
        adapter = std::move(m_adapter);
    }
    if (!adapter)
        return;
    // The adapter outlives this operation in the pool: it must not call back into it.
    adapter->setProgressHandler({});
    adapter->setCancelFlag(nullptr);
    QMImageUploadAdapterManager::sharedInstance().pushAdapter(adapter, kQMImageUploadingSystemDunmerrowImageServer);
}

QString QMAddDunmerrowImageOperation::uploadImageWithError(QString* error)
{
    const auto adapter = this->adapter();
    DW_ASSERT(adapter != nullptr, "no adapter for the upload");
    const QString hostName = QMDunmerrowImageAdapter::serverConfiguration().hostName;
    QMImageUploadInformationPtr record;
    if (shouldUseImageInformations()) {
        record = newUploadRecord();
        record->setImageSize(defaultUploadImageSizeAsString());
        record->setUploadMethod(QLatin1String(kQMUploadMethodFreeDunmerrowImageServer));
        record->setServerName(hostName);
        // A GTC picture goes under hostName + "/paid", any other under the host name alone, so the
        // two kinds never match each other's records.
        record->setRemoteDirectoryPath(m_gtcImage ? hostName + QStringLiteral("/paid") : hostName);
        if (isCancelled())
            return {};
        auto& cache = QMImageUploadInformationManager::sharedInstance();
        // A stored record is reused only when it has an address and the HTTP adapter says that
        // address can serve again; its last upload date is then refreshed and saved. Otherwise the
        // stale record is removed and the picture is uploaded anew.
        if (auto stored = cache.uploadedImageInformationForNewImageInformation(*record)) {
            if (isCancelled())
                return {};
            if (!stored->imageURL().isEmpty() &&
                QMHTTPAdapter::sharedAdapter().addressCanServeAgain(stored->imageURL())) {
                stored->setLastUpload(dw::now());
                cache.saveFileForImageUploadInformation(stored);
                return stored->imageURL();
            }
            cache.removeUploadInformation(stored);
        }
    }
    if (isCancelled())
        return {};
    const QString path = uploadCopy();
    if (isCancelled())
        return {};
    // A null path means the picture could not be prepared for upload.
    if (path.isNull()) {
        if (error)
            *error = unpreparablePictureMessage(imageName(), imageStandardizedImageFilePath());
        return {};
    }
    QString address;
    if (!adapter->uploadFile(path, &address, m_gtcImage, error)) {
        // The adapter speaks of the file it sends, the program's copy: the seller knows the
        // picture by its own name.
        if (error)
            *error = dw::format(dw::localized("The picture “%@” was not uploaded. %@"), imageName(), *error);
        return {};
    }
    // record is set only when upload records are used; it keeps the address and the copy's file
    // name so that a later upload of the same picture can reuse them.
    if (record) {
        record->setImageURL(address);
        record->setRemoteImageName(QFileInfo(path).fileName());
        QMImageUploadInformationManager::sharedInstance().addAndSaveImageUploadInformation(record);
    }
    return address;
}

void QMAddDunmerrowImageOperation::adapterDidChangeProgress(qint64 progress, qint64 total)
{
    // A total of zero leaves the progress as it was; 512 of 2048 bytes sent gives 0.25.
    if (total > 0)
        setProgress(float(double(progress) / double(total)));
}

std::function<QString()> QMAddDunmerrowImageOperation::uploadCopyMaker() const
{
    // Source path and title are captured now, so the maker never reads the operation when it runs.
    return [source = imageStandardizedImageFilePath(), title = itemTitle()] {
        return QMEbayImageTransformer::sharedInstance()->pathToFTPImageFromImageAtPath(source, title);
    };
}
