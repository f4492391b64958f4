#pragma once
// The one service that handles the picture files of listings: backups of imported pictures with
// their thumbnails, and the JPEG copies that are uploaded or shown in previews.
//
// Upload and preview copies are written to "QuillmartTemporaryImages" inside the per-user 0700
// temporary folder (never the shared /tmp), named after the listing's title, the time and the
// picture counter. A picture that already fits the requested size and is a JPEG stored upright is
// copied byte for byte, and one stored turned is turned upright in its stored samples (either way
// keeping its colour profile), but for a JPEG stored in ink (CMYK), which is written in sRGB as a
// colour-managed viewer shows it; any other is decoded once, turned upright by its camera's
// orientation, its colours converted to sRGB, reduced with smooth resampling and written as JPEG
// without an orientation or a profile of its own: what eBay and the page show is what the seller
// saw, whether or not they read profiles.
// Decoding and scaling run on the caller's thread (QImage needs no main thread), so upload
// workers never wait for the main thread here. Copies and thumbnails are written without the
// flush to disk that the seller's own files get: each is made again from its picture (a thumbnail
// that a power cut left empty is drawn anew), and a flush adds several milliseconds to each.
//
//     auto transformer = QMEbayImageTransformer::sharedInstance();
//     QString copy = transformer->pathToEPSImageFromImageAtPath(picturePath, title);
//     if (copy.isNull())
//         return fail();      // the source picture could not be read
//
// Any thread. Names of copies are formed under one lock, so copies made at the same time differ.
//
// Pictures for upload (Operations/): QMEbayImageTransformer makes the upload and preview copies in
// "QuillmartTemporaryImages" inside the per-user 0700 temporary folder, never in the shared /tmp.
// It decodes and scales on the caller's thread (QImage needs no main thread), measures a picture
// without decoding it and copies a JPEG that already fits byte for byte; reductions use Qt's smooth
// (area-averaging) scaling rather than bilinear drawing, which aliases at camera sizes. A picture
// that is reduced is decoded at the reduced size (QImageReader::setScaledSize: JPEG scales in its
// transform by 1/2, 1/4 or 1/8 and only the rest is smoothed), never whole first. The application
// installs it as the model's picture hooks (QMEbayImageTransformer::installAsModelHooks()).

#include "model/QMEbayImageTransformerHooks.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

namespace dw {
class ArchiveBytes;
}

class QMEbayImageTransformer : public QMEbayImageTransformerHooks
{
public:
    static std::shared_ptr<QMEbayImageTransformer> sharedInstance();
    // Installs the shared transformer as the listing model's picture hooks.
    static void installAsModelHooks();

    // The hooks of the listing model.
    QString generateAndBackupThumbnailFromFullSizeImageAtPath(const QString& imagePath) override;
    QString uniqueTemporaryJPEGImageFileName() override;
    bool backupImportedImage(QMEbayImage& picture) override;
    // A picture's bytes are kept once in the backup folder, named by their SHA-1 ("<digest>.jpg",
    // "<digest>-2.jpg" when a file of that name holds other bytes), so opening a document again
    // finds its pictures and their thumbnails there and writes nothing. With
    // "reduceImageSizeOnImport" on, the picture goes through backupImportedImage() instead.
    QString storeImportedPictureData(const QByteArray& bytes, QString* error = nullptr) override;
    // The same from the document's file; the copy that a place in an unchanged document file gave
    // before is taken as it is while it is unchanged too (QMPictureDigests), so that opening a
    // document again reads none of its pictures.
    QString storeImportedPictureFile(const dw::ArchiveBytes& file, QString* error = nullptr) override;
    // Removes from the backup folder every picture copy (with its thumbnail) that no referenced
    // path names, when this process made it or it is older than this process: a copy that another
    // program made while this one ran may belong to a listing this one cannot see.
    void removeUnreferencedPictureCopies(const QSet<QString>& referencedPaths) override;
    // Removes the files of pictures that are done with (a listing sent by a tool), each path once
    // for each picture that had it. A copy handed out by the two store calls above is shared by
    // every picture of the same bytes: it goes, with its thumbnail, with the last of them, and a
    // picture stored after that gets it anew. Every other file goes now, but for the thumbnail of
    // a copy still held. Any thread.
    void releasePictureFiles(const QStringList& paths);

    // With "reduceImageSizeOnImport" on: a landscape picture wider than 1024 or higher than 786,
    // any other higher than 1024 or wider than 786.
    static bool needToScaleDownImage(const QImage& image);
    // The same for a picture of that size.
    static bool needToScaleDownPicture(const QSize& size);
    // A copy in the backup folder named by a new UUID with the source's extension; null (and a
    // console line) when it cannot be made.
    QString backupFullSizeImageAtPath(const QString& path);
    void removeBackupImagesForEbayImage(const QMEbayImage& picture);

    // The folders, made with their parents on first use; null (and a console line) when they
    // cannot be made.
    QString imageBackupDirectoryPath();
    // A folder of the caller's that takes the picture copies in place of the backup folder
    // ("AuctionImages" of the data folder): a tool's run keeps them in its own folder, which goes
    // with it. Null goes back to the backup folder. Set it before any picture is imported.
    static void setImageBackupDirectoryOverride(const QString& folder);
    QString imagesCacheDirectoryPath();
    QString temporaryImageDirectory();
    void removeAllTemporaryImages();
    // base + ".jpg" in the temporary folder; a null base is a caller error.
    QString temporaryJPEGImageFileWithBaseName(const QString& base);

    // The size a picture is sent to eBay's picture service in: its own when both sides are at
    // most 1000, else scaled so that the longer side is 1000. Zero for an unreadable picture.
    static QSizeF EPSUploadSizeForImageAtPath(const QString& path);

    // JPEG copies for upload and preview; null when the source picture cannot be read.
    QString pathToEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle);
    QString pathToSupersizeEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle);
    QString pathToFTPImageFromImageAtPath(const QString& path, const QString& auctionTitle);
    QString previewPathToEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle);
    QString previewPathToSupersizeEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle);
    // The common worker: a picture fits when its width is at most W and its height at most W
    // (higher than wide) or H (otherwise), measured upright; a fitting JPEG stored upright is
    // copied unchanged, one stored turned or in ink is turned upright (ink in sRGB) whatever its
    // size, a fitting other
    // picture re-encoded upright at its own size, and one that does not fit reduced into W x that
    // limit.
    // The zero size asks for the picture unscaled.
    QString pathToImageWithSize(const QSizeF& size, const QString& auctionTitle, const QString& originalImagePath);
    // What a window shows of a picture, from one decode: the preview copy at copySize (made as
    // pathToImageWithSize() makes it; none without a size; null when the picture cannot be read)
    // and the thumbnail (at most 148 x 148) in memory. With a thumbnail file given, a thumbnail
    // there at least as new as the picture is taken instead of decoding for it, and otherwise the
    // new thumbnail is written there too. For the windows' workers (QMPictureCopyMaker).
    struct PreviewPictures
    {
        QString copyPath;
        QImage thumbnail;
    };
    PreviewPictures previewCopyAndThumbnail(const QString& source, const std::optional<QSizeF>& copySize,
                                            const QString& auctionTitle, const QString& thumbnailFile);
    // Writes the thumbnail of the picture at source to thumbnailFile unless one at least as new as
    // the picture is there.
    static void writeThumbnailFile(const QImage& thumbnail, const QString& thumbnailFile, const QString& source);

    // "<title letters>-<seconds>-<counter>.jpg" in the temporary folder.
    QString imageFilePathForAuctionTitle(const QString& auctionTitle);
    // At least 4 bytes, the first two 0xFF 0xD8.
    static bool imageAtPathIsJPEGFile(const QString& path);

    // Points the picture's file and thumbnail paths at the backup folder when their files are gone
    // from where they were but a file of that name is there.
    void shortenPathsForImage(QMEbayImage& picture);

private:
    QString storeReducedPictureData(const QByteArray& bytes, QString* error);
    QString storeUnderDigest(const dw::ArchiveBytes& bytes, const QString& digest, QString* error);
    // pathToImageWithSize(), handing the reduced or re-encoded picture to `decoded` when it
    // decoded one (a JPEG that fits is copied without decoding).
    QString copyWithSize(const QSizeF& size, const QString& auctionTitle, const QString& originalImagePath,
                         QImage* decoded, const QString& destinationPath);
    // A preview copy from the cache folder ("previews" in $XDG_CACHE_HOME/QuillmartVodar/, named
    // by the picture's digest and the size; `fromCache` says it was there), else made there.
    QString cachedPreviewCopy(const QSizeF& size, const QString& auctionTitle, const QString& source, QImage* decoded,
                              bool* fromCache);
};
