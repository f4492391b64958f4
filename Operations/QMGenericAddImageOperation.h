#pragma once
// The base of the picture-upload operations: one picture of one listing, uploaded on a worker
// thread of the envelope's queue, its public address kept for the envelope.
//
// The operation manager gives it the listing snapshot (itemInfo: "uniqueID", "siteID", "title",
// "itemID", "photoDisplayType") and the picture snapshot (imageInfo: "name",
// "standardizedImageFilePath", "imageFilePath", "index"). Subclasses upload in internalMain() and
// end through completeImageOperationWithError(), which reports the outcome exactly once: the
// address and "success", the error envelope and "failure", or "cancel" when the operation was
// cancelled. Progress ends at 1.0 on every path.
//
//     auto operation = std::make_shared<QMAddEPSImageOperation>(connectorFactory);
//     operation->setItemInfo(item);
//     operation->setImageInfo(picture);
//     queue.addOperation(operation);
//     ... after its end: operation->uploadedImageURL()
//
// A picture upload reports its end once: the address and "success", an error envelope and
// "failure", or, when cancelled, the log state "cancel" without an error.

#include "Operations/QMGenericEbayNSOperation.h"
#include "Operations/QMPicturePreparationPool.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QMImageUploadInformation;
class QMWebDAVAdapter;

class QMGenericAddImageOperation : public QMGenericEbayNSOperation
{
public:
    using QMGenericEbayNSOperation::QMGenericEbayNSOperation;
    ~QMGenericAddImageOperation() override;

    QVariantMap itemInfo() const;
    void setItemInfo(const QVariantMap& info);
    QVariantMap imageInfo() const;
    void setImageInfo(const QVariantMap& info);
    // Null until the upload succeeded, and after a failure.
    QString uploadedImageURL() const;
    void setUploadedImageURL(const QString& address);
    QList<qint64> variationImageIndexPath() const;
    void setVariationImageIndexPath(const QList<qint64>& path);

    qint64 imageIndex() const;
    QString imageName() const;
    QString imageImageFilePath() const;
    QString imageStandardizedImageFilePath() const;
    QString itemUniqueID() const;
    QString itemTitle() const;
    qint64 itemSiteID() const;
    QString itemItemID() const;

    // A connected adapter borrowed from the pool, or null: then the failure is on the operation
    // (error envelope with errorSource) and on a new "failure" log entry.
    std::shared_ptr<QMWebDAVAdapter> setupAdapterForImageUploadingSystem(int imageUploadingSystem,
                                                                         const QString& errorSource);
    // The preferences' upload size as "{w, h}" when pictures are scaled, else "{0, 0}".
    static QString defaultUploadImageSizeAsString();
    // What makes the copy of the picture that this operation sends (reduced for its service), as
    // a call that holds nothing of the operation, so that the preparation pool can make it ahead.
    // None in the base.
    virtual std::function<QString()> uploadCopyMaker() const { return {}; }
    // What the preparation pool makes ahead for this upload: the copy, and the digest of the
    // picture's file when the upload records are kept.
    std::function<QMPicturePreparationPool::Prepared()> preparationMaker() const;
    // The copy and digest made ahead by the preparation pool (QMPicturePreparationPool); without
    // them the operation makes its copy, and reads the file for the record, when it needs them. A
    // copy the upload did not send is removed when the upload ends. Set before the operation is
    // queued.
    void setPreparedCopy(std::shared_ptr<QMPicturePreparationPool::Copy> copy);
    // The path of the copy to send: the one prepared, waited for if a worker is making it, or
    // made now. Null when the picture cannot be read.
    QString uploadCopy();
    // The copy uploadCopy() handed out to be sent, which stays after the upload (whoever ran the
    // upload removes it when the listing is done); null before, or when none could be made. Any
    // thread.
    QString sentCopyPath() const;
    // Not while a worker of the preparation pool is making its copy: the send slot goes to a
    // call that can go now.
    bool hasWhatItNeedsToStart() const override;
    // A new upload record of the picture (QMImageUploadInformation), with the digest prepared
    // ahead when there is one.
    std::shared_ptr<QMImageUploadInformation> newUploadRecord();

    // Why the picture at `picturePath` could not be made into its upload copy, naming it as the
    // seller knows it (`pictureName`, the name of the file it was added from; the file here is
    // the program's own copy): it cannot be opened (with the system's reason), it is no picture
    // the program reads, it is larger than the program can read, or the copy failed.
    static QString unpreparablePictureMessage(const QString& pictureName, const QString& picturePath);
    // Ends the upload once: with an error the address is cleared and the error recorded (with
    // `nothingReceived` when the server sent no answer at all); when cancelled the entry reads
    // "cancel"; else the entry gets the address and "success".
    void completeImageOperationWithError(const QString& error, const QString& errorSource, const QMLogEntryPtr& entry,
                                         bool nothingReceived = false);
    // False when the user default "skipImageInformations" switches the upload records off, or the
    // process does not keep them.
    static bool shouldUseImageInformations();
    // A process whose pictures are copies that end with it (a tool uploading a document's embedded
    // pictures) keeps no upload records: none could be reused, and they would stay behind. On by
    // default; any thread.
    static void setKeepsImageInformations(bool keep);

private:
    mutable std::mutex m_fieldsMutex;
    QVariantMap m_itemInfo;
    QVariantMap m_imageInfo;
    QString m_uploadedImageURL;
    QList<qint64> m_variationImageIndexPath;
    // The prepared copy, what was taken of it, and whether its copy was handed out to be sent.
    std::shared_ptr<QMPicturePreparationPool::Copy> m_preparedCopy;
    std::optional<QMPicturePreparationPool::Prepared> m_prepared;
    bool m_copyHandedOut = false;
    QString m_sentCopyPath;
    QMPicturePreparationPool::Prepared& takePrepared();
    std::atomic<bool> m_completed{false};
};
