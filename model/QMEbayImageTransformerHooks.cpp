/*
 * Built-in picture hooks. The thumbnail hook only derives the path from QMEbayImage. Temporary
 * picture paths are the temporary folder plus a UUID and ".jpg", and imported bytes are written
 * atomically to such a path. Backup and cleanup do nothing. A function-local static Installable
 * holds the process-wide hooks: it starts with one built-in instance on first use, and both
 * installed() and install() go through it.
 */
#include "model/QMEbayImageTransformerHooks.h"

#include "model/QMEbayImage.h"

#include "DWKit/NSFileManager+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"

#include "platform/archive/ArchiveSource.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Installable.h"
#include "platform/core/Localization.h"

QString QMEbayImageTransformerHooks::generateAndBackupThumbnailFromFullSizeImageAtPath(const QString& imagePath)
{
    return QMEbayImage::thumbnailPathForImageAtPath(imagePath);
}

QString QMEbayImageTransformerHooks::uniqueTemporaryJPEGImageFileName()
{
    QString folder = dw::temporaryDirectoryWithName(QStringLiteral("QuillmartVodarTempImages"));
    // A null folder is passed back unchanged, so callers check isNull() and not isEmpty().
    if (folder.isNull())
        return folder;
    // Guarantees exactly one separator: a folder "/tmp/X" gives "/tmp/X/<uuid>.jpg".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + dw::UUID() + QStringLiteral(".jpg");
}

bool QMEbayImageTransformerHooks::backupImportedImage(QMEbayImage&)
{
    return true;
}

QString QMEbayImageTransformerHooks::storeImportedPictureData(const QByteArray& bytes, QString* error)
{
    QString path = uniqueTemporaryJPEGImageFileName();
    if (path.isNull()) {
        // The error pointer is optional, so a caller passing null still gets the null path.
        if (error)
            *error = dw::localized("The temporary picture folder could not be created.");
        return {};
    }
    // The bytes keep their own picture format, whatever the file name says.
    if (!dw::writeCopyAtomically(path, bytes, error))
        return {};
    return path;
}

QString QMEbayImageTransformerHooks::storeImportedPictureFile(const dw::ArchiveBytes& file, QString* error)
{
    // When the read fails, storeImportedPictureData is never called, so no temporary file is made.
    const std::optional<QByteArray> bytes = file.read(error);
    return bytes ? storeImportedPictureData(*bytes, error) : QString();
}

void QMEbayImageTransformerHooks::removeUnreferencedPictureCopies(const QSet<QString>&) {}

namespace {

dw::Installable<QMEbayImageTransformerHooks>& slot()
{
    // A function-local static, so it is built once, on first use, even with concurrent callers.
    static dw::Installable<QMEbayImageTransformerHooks> instance(std::make_shared<QMEbayImageTransformerHooks>());
    return instance;
}

} // namespace

std::shared_ptr<QMEbayImageTransformerHooks> QMEbayImageTransformerHooks::installed()
{
    return slot().installed();
}

void QMEbayImageTransformerHooks::install(std::shared_ptr<QMEbayImageTransformerHooks> hooks)
{
    slot().install(std::move(hooks));
}
