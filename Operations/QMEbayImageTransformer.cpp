#include "Operations/QMEbayImageTransformer.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/NSData+DWExtensions.h"
#include "DWKit/NSFileManager+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/gui/NSImage+DWExtensions.h"
#include "DWKit/gui/NSImage+DWTurnedFiles.h"
#include "Operations/QMEbayImageTransformerTesting.h"
#include "Operations/QMPictureDigests.h"
#include "model/QMEbayImage.h"
#include "model/QMPreferencesManager.h"
#include "platform/archive/ArchiveSource.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Clock.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

constexpr double kEPSMaximumSide = 1000;
constexpr double kThumbnailSide = 148;

std::mutex s_nameMutex;

// Pictures decoded on the main thread: the windows hand every decode to their workers, and the
// tests and the open benchmark read that none was.
std::atomic<int> s_mainThreadDecodes = 0;

void countDecode()
{
    if (dw::isMainThread())
        ++s_mainThreadDecodes;
}

// A thumbnail file is taken as it is while it is at least as new as its picture: a picture
// turned in place is newer than the thumbnail made of it before.
bool thumbnailFileIsCurrent(const QString& thumbnailFile, const QString& source)
{
    const QFileInfo thumbnail(thumbnailFile);
    return thumbnail.exists() && thumbnail.lastModified() >= QFileInfo(source).lastModified();
}

QImage decodedWhole(const QString& path)
{
    countDecode();
    return dw::imageWithContentsOfFile(path);
}

struct Measured
{
    QSize size;
    // Stored other than it is shown: a camera's orientation tag turns or mirrors it.
    bool turned = false;
};

// The decoded size of the picture, turned upright as it will be drawn; a file holding several
// pictures is measured by its largest. Invalid when it cannot be read. Nothing is decoded for
// the usual single-picture file.
Measured measured(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    if (reader.imageCount() <= 1) {
        QSize size = reader.size();
        if (size.isValid()) {
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                size.transpose();
            return {size, turned};
        }
    }
    const QImage image = decodedWhole(path);
    return {image.isNull() ? QSize() : image.size(), turned};
}

QSize measuredSize(const QString& path)
{
    return measured(path).size;
}

// Decoded straight at the reduced size where the picture allows it (dw::reducedImageWithContentsOfFile),
// never whole first only to be thrown away.
QImage decodedAndReduced(const QString& path, const QSizeF& maximum)
{
    countDecode();
    return dw::reducedImageWithContentsOfFile(path, maximum);
}

// The upload copy of a picture that needs no change: the bytes written straight to the new name,
// which nobody else uses (QFile::copy() goes through a temporary file and a rename, several times
// the work for a picture). A copy that could not be made whole is removed.
bool copiedFile(const QString& from, const QString& to)
{
    QFile source(from);
    QFile target(to);
    // A copy of the seller's picture is the seller's alone to read.
    if (!source.open(QIODevice::ReadOnly) ||
        !target.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        const QByteArray bytes = source.read(kChunk);
        if (bytes.isEmpty()) {
            if (source.error() == QFileDevice::NoError && target.flush())
                return true;
            break;
        }
        if (target.write(bytes) != bytes.size())
            break;
    }
    target.remove();
    return false;
}

// The folders of the seller's picture copies are private (0700, their files 0600), whatever the
// umask: other users of the machine have no business with them.
QString folderMadeOnce(std::mutex& mutex, QString& remembered, const QString& path, const char* failure)
{
    std::lock_guard lock(mutex);
    // Made again when it went, or when the user's folders moved (each test has its own).
    if (remembered == path && QFileInfo(path).isDir())
        return remembered;
    if (!dw::paths::ensurePrivateFolder(path)) {
        dw::consoleWrite(dw::format(failure, path));
        return {};
    }
    remembered = path;
    return remembered;
}

QString titleLetters(const QString& title)
{
    const QString cleaned = dw::cleanString(title).toLower();
    QString letters;
    for (const QChar c : cleaned) {
        if (c >= u'a' && c <= u'z')
            letters += c;
    }
    if (letters.size() >= 10)
        letters.truncate(9);
    return letters;
}

// The copies this process stored, each with how many of its hand-outs were not released yet. It
// may remove one whenever nothing refers to it, and the last release of one removes it. A copy
// is shared by every picture of the same bytes: it is held, under this lock, before it is looked
// for, so that a release by one of its holders never takes it from under another.
std::mutex s_storedMutex;
QHash<QString, int> s_storedHere;

// Holds the copy at `path` once more; it answers whether the copy is there now, which stays so
// while it is held.
bool holdStored(const QString& path)
{
    std::lock_guard lock(s_storedMutex);
    ++s_storedHere[QDir::cleanPath(path)];
    return QFileInfo::exists(path);
}

// Gives back a hold that was not handed out (the copy is not taken after all); the copy stays.
void unholdStored(const QString& path)
{
    std::lock_guard lock(s_storedMutex);
    const auto found = s_storedHere.find(QDir::cleanPath(path));
    if (found != s_storedHere.end() && --found.value() <= 0)
        s_storedHere.erase(found);
}

bool fileHolds(const QString& path, const dw::ArchiveBytes& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    const std::optional<QByteArray> held = bytes.read();
    return held && file.readAll() == *held;
}

// When this process first used the backup folder: a copy modified since then that it did not
// make was made by another program.
const QDateTime& processStart()
{
    static const QDateTime start = QDateTime::currentDateTimeUtc();
    return start;
}

} // namespace

std::shared_ptr<QMEbayImageTransformer> QMEbayImageTransformer::sharedInstance()
{
    static const auto instance = std::make_shared<QMEbayImageTransformer>();
    return instance;
}

void QMEbayImageTransformer::installAsModelHooks()
{
    processStart();
    QMEbayImageTransformerHooks::install(sharedInstance());
}

bool QMEbayImageTransformer::needToScaleDownImage(const QImage& image)
{
    return needToScaleDownPicture(dw::largestBitmapImageRepSize(image));
}

bool QMEbayImageTransformer::needToScaleDownPicture(const QSize& size)
{
    if (!dw::UserDefaults::standard().boolForKey(QStringLiteral("reduceImageSizeOnImport")))
        return false;
    if (size.isEmpty())
        return false;
    if (double(size.width()) / size.height() > 1)
        return size.width() > 1024 || size.height() > 786;
    return size.height() > 1024 || size.width() > 786;
}

bool QMEbayImageTransformer::backupImportedImage(QMEbayImage& picture)
{
    if (dw::UserDefaults::standard().boolForKey(QStringLiteral("reduceImageSizeOnImport"))) {
        const QString path = picture.standardizedImageFilePath();
        // A file is measured by its header and decoded straight at the reduced size: a camera's
        // picture whole would take hundreds of megabytes, more than the image reader allows.
        const QSize size = path.isEmpty() ? dw::largestBitmapImageRepSize(picture.image()) : measuredSize(path);
        if (!path.isEmpty() && size.isEmpty()) {
            picture.setImageFilePath(QString());
            return false;
        }
        if (needToScaleDownPicture(size)) {
            const QSizeF bound = double(size.width()) / size.height() > 1 ? QSizeF(1024, 786) : QSizeF(786, 1024);
            const QImage reduced = path.isEmpty() ? dw::reducedAndResampledImageOfMaximumSize(picture.image(), bound)
                                                  : decodedAndReduced(path, bound);
            if (!reduced.isNull()) {
                picture.setImageFilePath(QString());
                picture.setImage(reduced);
            }
        }
    }

    if (!picture.standardizedImageFilePath().isEmpty()) {
        picture.setImageFilePath(backupFullSizeImageAtPath(picture.standardizedImageFilePath()));
    } else if (!picture.image().isNull()) {
        const QString folder = imageBackupDirectoryPath();
        if (!folder.isNull()) {
            const QString path = folder + dw::UUID() + QStringLiteral(".jpg");
            if (dw::writeAsJPEGToPath(picture.image(), path)) {
                picture.setImageFilePath(path);
                picture.setImage(QImage());
            }
        }
    } else {
        return true;
    }
    if (!picture.standardizedImageFilePath().isEmpty())
        picture.setThumbFilePath(
            generateAndBackupThumbnailFromFullSizeImageAtPath(picture.standardizedImageFilePath()));
    return true;
}

QString QMEbayImageTransformer::storeImportedPictureData(const QByteArray& bytes, QString* error)
{
    if (dw::UserDefaults::standard().boolForKey(QStringLiteral("reduceImageSizeOnImport")))
        return storeReducedPictureData(bytes, error);
    return storeUnderDigest(bytes, QMPictureDigests::digestOfBytes(bytes), error);
}

QString QMEbayImageTransformer::storeImportedPictureFile(const dw::ArchiveBytes& file, QString* error)
{
    if (dw::UserDefaults::standard().boolForKey(QStringLiteral("reduceImageSizeOnImport")))
        return QMEbayImageTransformerHooks::storeImportedPictureFile(file, error);
    // A place in a document file that has not changed since it gave a copy gives the same bytes:
    // while that copy is as it was made, nothing of the picture is read.
    auto& digests = QMPictureDigests::shared();
    const QString place = file.placeKey();
    const QString known = digests.digestFor(place);
    if (!known.isNull()) {
        const QString folder = imageBackupDirectoryPath();
        QString path = folder.isNull() ? QString() : QDir(folder).filePath(known + QStringLiteral(".jpg"));
        if (!path.isNull()) {
            std::lock_guard lock(s_storedMutex);
            // Looked at under the lock that a release removes a copy under: the copy handed out is there.
            if (digests.digestFor(QMPictureDigests::keyOfFile(path)) == known) {
                ++s_storedHere[QDir::cleanPath(path)];
                return path;
            }
        }
    }
    // Hashed once, unless the place told the digest already: read a part at a time and copied
    // inside the kernel, so that no picture is held in memory whole.
    const QString digest = known.isNull() ? QMPictureDigests::digestOfBlock(file, error) : known;
    if (digest.isNull())
        return {};
    QString path = storeUnderDigest(file, digest, error);
    if (!path.isNull())
        digests.record(place, digest);
    return path;
}

QString QMEbayImageTransformer::storeReducedPictureData(const QByteArray& bytes, QString* error)
{
    QMEbayImage picture(QMEbayImageTransformerHooks::storeImportedPictureData(bytes, error), QString());
    if (picture.imageFilePath().isEmpty())
        return {};
    backupImportedImage(picture);
    return picture.imageFilePath();
}

QString QMEbayImageTransformer::storeUnderDigest(const dw::ArchiveBytes& bytes, const QString& digest, QString* error)
{
    const QString folder = imageBackupDirectoryPath();
    if (folder.isNull()) {
        if (error)
            *error = dw::localized("The picture folder could not be created.");
        return {};
    }
    processStart();
    auto& digests = QMPictureDigests::shared();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QString path = QDir(folder).filePath(digest + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) +
                                             QStringLiteral(".jpg"));
        const bool exists = holdStored(path);
        // A copy that is as this program made it holds the bytes; any other is compared.
        if (exists && digests.digestFor(QMPictureDigests::keyOfFile(path)) != digest) {
            if (!fileHolds(path, bytes)) {
                unholdStored(path);
                continue; // changed in place (turned), or made by another program: not ours to replace
            }
        } else if (!exists) {
            // A thumbnail left beside a copy that has gone shows other bytes.
            QFile::remove(QMEbayImage::thumbnailPathForImageAtPath(path));
            // The document holds the bytes: a copy lost in a crash is made again on the next open.
            const auto write = [&bytes](int fd, QString* reason) { return bytes.writeTo(fd, reason); };
            if (!dw::writeCopyAtomically(path, write, error)) {
                unholdStored(path);
                return {};
            }
        }
        digests.record(QMPictureDigests::keyOfFile(path), digest);
        return path;
    }
    const std::optional<QByteArray> held = bytes.read(error);
    return held ? QMEbayImageTransformerHooks::storeImportedPictureData(*held, error) : QString();
}

void QMEbayImageTransformer::removeUnreferencedPictureCopies(const QSet<QString>& referencedPaths)
{
    const QString folder = imageBackupDirectoryPath();
    if (folder.isNull())
        return;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    QSet<QString> keep;
    for (const QString& path : referencedPaths)
        keep.insert(QDir::cleanPath(path));
    // A thumbnail goes with its picture: it stays while the picture does.
    QSet<QString> pictures;
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().endsWith(QStringLiteral("_thumb.jpg")))
            pictures.insert(entry.absoluteFilePath());
    }
    std::lock_guard lock(s_storedMutex);
    for (const QString& picture : std::as_const(pictures)) {
        if (keep.contains(picture))
            continue;
        const QFileInfo info(picture);
        if (!s_storedHere.contains(picture) && info.lastModified() >= processStart())
            continue;
        QFile::remove(picture);
        QFile::remove(QMEbayImage::thumbnailPathForImageAtPath(picture));
        s_storedHere.remove(picture);
    }
}

void QMEbayImageTransformer::releasePictureFiles(const QStringList& paths)
{
    std::lock_guard lock(s_storedMutex);
    for (const QString& given : paths) {
        if (given.isEmpty())
            continue;
        const QString path = QDir::cleanPath(given);
        const auto found = s_storedHere.find(path);
        if (found != s_storedHere.end()) {
            if (--found.value() > 0)
                continue; // another picture of the same bytes still has it
            s_storedHere.erase(found);
            QFile::remove(path);
            QFile::remove(QMEbayImage::thumbnailPathForImageAtPath(path));
            continue;
        }
        // The thumbnail beside a shared copy goes with the copy.
        const bool thumbnailOfAHeldCopy =
            std::any_of(s_storedHere.keyBegin(), s_storedHere.keyEnd(), [&](const QString& copy) {
                return QDir::cleanPath(QMEbayImage::thumbnailPathForImageAtPath(copy)) == path;
            });
        if (!thumbnailOfAHeldCopy)
            QFile::remove(path);
    }
}

QString QMEbayImageTransformer::backupFullSizeImageAtPath(const QString& path)
{
    const QString folder = imageBackupDirectoryPath();
    const QString suffix = QFileInfo(path).suffix();
    QString target = folder.isNull() ? QString() : folder + dw::UUID() + (suffix.isEmpty() ? QString() : u'.' + suffix);
    // QFile::copy() gives the copy the original's permissions; the copy is the seller's alone.
    if (target.isNull() || !QFile::copy(path, target) ||
        !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        dw::consoleWrite(dw::format("backing up image to path %@ failed", target));
        return {};
    }
    return target;
}

QString QMEbayImageTransformer::generateAndBackupThumbnailFromFullSizeImageAtPath(const QString& imagePath)
{
    QString thumbnailPath = QMEbayImage::thumbnailPathForImageAtPath(imagePath);
    if (QFileInfo::exists(thumbnailPath))
        QFile::remove(thumbnailPath);
    const QImage thumbnail = decodedAndReduced(imagePath, QSizeF(kThumbnailSide, kThumbnailSide));
    if (!thumbnail.isNull())
        (void)dw::writeAsJPEGCopyToPath(thumbnail, thumbnailPath);
    return thumbnailPath;
}

void QMEbayImageTransformer::removeBackupImagesForEbayImage(const QMEbayImage& picture)
{
    for (const QString& path : {picture.standardizedImageFilePath(), picture.standardizedThumbFilePath()}) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            QFile::remove(path);
    }
}

namespace {
std::mutex s_backupOverrideMutex;
QString s_backupOverride;
} // namespace

void QMEbayImageTransformer::setImageBackupDirectoryOverride(const QString& folder)
{
    std::lock_guard lock(s_backupOverrideMutex);
    s_backupOverride = folder.isNull() ? QString() : QDir(folder).path() + u'/';
}

QString QMEbayImageTransformer::imageBackupDirectoryPath()
{
    {
        std::lock_guard lock(s_backupOverrideMutex);
        if (!s_backupOverride.isNull())
            return dw::paths::ensurePrivateFolder(s_backupOverride) ? s_backupOverride : QString();
    }
    static std::mutex mutex;
    static QString folder;
    return folderMadeOnce(mutex, folder, QDir(dw::paths::fixedDataFolder()).filePath(QStringLiteral("AuctionImages/")),
                          "Could not create diretory for images at %@");
}

QString QMEbayImageTransformer::imagesCacheDirectoryPath()
{
    static std::mutex mutex;
    static QString folder;
    return folderMadeOnce(mutex, folder, QDir(dw::applicationCachesDirectory()).filePath(QStringLiteral("images")),
                          "Could not create diretory for cached images at %@");
}

QString QMEbayImageTransformer::temporaryImageDirectory()
{
    // Made anew on every call: removeAllTemporaryImages() may have taken it away.
    const QString base = dw::paths::temporaryFolder();
    QString folder = base.isNull() ? QString() : QDir(base).filePath(QStringLiteral("QuillmartTemporaryImages"));
    if (folder.isNull() || !dw::createDirectoryRecursiveAtPath(folder)) {
        dw::consoleWrite(dw::format("Could not create tmp directory for images (should be %@)", folder));
        return {};
    }
    return folder;
}

void QMEbayImageTransformer::removeAllTemporaryImages()
{
    const QString base = dw::paths::temporaryFolder();
    if (!base.isNull())
        QDir(QDir(base).filePath(QStringLiteral("QuillmartTemporaryImages"))).removeRecursively();
}

QString QMEbayImageTransformer::uniqueTemporaryJPEGImageFileName()
{
    return temporaryJPEGImageFileWithBaseName(dw::UUID());
}

QString QMEbayImageTransformer::temporaryJPEGImageFileWithBaseName(const QString& base)
{
    DW_ASSERT(!base.isNull(), "temporaryJPEGImageFileWithBaseName: needs non-nil base name");
    const QString folder = temporaryImageDirectory();
    return folder.isNull() ? QString() : dw::paths::safeChildPath(folder, base + QStringLiteral(".jpg"));
}

QSizeF QMEbayImageTransformer::EPSUploadSizeForImageAtPath(const QString& path)
{
    const QSize size = measuredSize(path);
    if (size.isEmpty())
        return QSizeF(0, 0);
    const double width = size.width();
    const double height = size.height();
    if (width <= kEPSMaximumSide && height <= kEPSMaximumSide)
        return QSizeF(width, height);
    if (width > height)
        return QSizeF(kEPSMaximumSide, height * kEPSMaximumSide / width);
    return QSizeF(width * kEPSMaximumSide / height, kEPSMaximumSide);
}

QString QMEbayImageTransformer::pathToEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle)
{
    return pathToImageWithSize(EPSUploadSizeForImageAtPath(path), auctionTitle, path);
}

QString QMEbayImageTransformer::pathToSupersizeEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle)
{
    return pathToImageWithSize(EPSUploadSizeForImageAtPath(path), auctionTitle, path);
}

QString QMEbayImageTransformer::pathToFTPImageFromImageAtPath(const QString& path, const QString& auctionTitle)
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    const QSizeF size = preferences.scaleImages() ? QSizeF(preferences.defaultUploadImageSize()) : QSizeF(0, 0);
    return pathToImageWithSize(size, auctionTitle, path);
}

QString QMEbayImageTransformer::previewPathToEPSImageFromImageAtPath(const QString& path, const QString& auctionTitle)
{
    return pathToImageWithSize(QMPreferencesManager::sharedInstance().defaultEPSNormalImageSize(), auctionTitle, path);
}

QString QMEbayImageTransformer::previewPathToSupersizeEPSImageFromImageAtPath(const QString& path,
                                                                              const QString& auctionTitle)
{
    return pathToImageWithSize(QMPreferencesManager::sharedInstance().defaultEPSXXLImageSize(), auctionTitle, path);
}

QString QMEbayImageTransformer::pathToImageWithSize(const QSizeF& size, const QString& auctionTitle,
                                                    const QString& originalImagePath)
{
    return copyWithSize(size, auctionTitle, originalImagePath, nullptr, QString());
}

QString QMEbayImageTransformer::copyWithSize(const QSizeF& size, const QString& auctionTitle,
                                             const QString& originalImagePath, QImage* decoded,
                                             const QString& destinationPath)
{
    const Measured picture = measured(originalImagePath);
    const QSize source = picture.size;
    if (source.isEmpty())
        return {};
    QString destination = destinationPath.isNull() ? imageFilePathForAuctionTitle(auctionTitle) : destinationPath;
    if (destination.isNull())
        return {};
    const double w = source.width();
    const double h = source.height();
    const double limit = w / h < 1 ? size.width() : size.height();
    const bool fits = (size.width() == 0 && size.height() == 0) || (h <= limit && w <= size.width());
    if (!fits) {
        QImage reduced = decodedAndReduced(originalImagePath, QSizeF(size.width(), limit));
        if (reduced.isNull() || !dw::writeAsJPEGCopyToPath(reduced, destination))
            return {};
        if (decoded)
            *decoded = std::move(reduced);
        return destination;
    }
    // A camera's picture stored turned is written upright: the picture service and the page
    // would otherwise each have to know the tag to show it as the seller sees it. A JPEG is
    // turned in its stored samples, whatever its size, keeping its quality and colour profile;
    // one stored in ink (CMYK) is written in sRGB as a colour-managed viewer shows it, since the
    // picture service and most browsers show ink in other colours.
    if (imageAtPathIsJPEGFile(originalImagePath)) {
        if (!picture.turned && !dw::isInkJpegFile(originalImagePath)) {
            const bool copied = copiedFile(originalImagePath, destination);
            return copied ? destination : QString();
        }
        countDecode();
        dw::TurnOptions copy;
        copy.flushed = false;
        copy.inkInSRGB = true;
        if (dw::writeTurnedPictureFile(originalImagePath, 0, destination, copy))
            return destination;
    }
    QImage image = decodedWhole(originalImagePath);
    if (image.isNull() || !dw::writeAsJPEGCopyToPath(image, destination))
        return {};
    if (decoded)
        *decoded = std::move(image);
    return destination;
}

namespace {

// The preview copies kept between runs, named by their picture's digest and size, each with the
// digest of its own bytes beside it (".sum"): a copy cut short or changed is known and made anew.
constexpr qint64 kPreviewCacheBytes = qint64(256) << 20;
// A preview copy larger than this is no preview copy of ours.
constexpr qint64 kLargestPreviewCopy = qint64(64) << 20;

QString previewCacheFolder()
{
    static std::mutex mutex;
    static QString folder;
    const QString made =
        folderMadeOnce(mutex, folder, QDir(dw::paths::cachesFolder()).filePath(QStringLiteral("previews")),
                       "Could not create diretory for preview pictures at %@");
    return made.isNull() ? made : made + u'/';
}

QString digestOfSmallFile(const QString& path)
{
    const std::optional<QByteArray> bytes = dw::readRegularFile(path, kLargestPreviewCopy);
    return bytes ? dw::sha1DigestString(*bytes) : QString();
}

bool cacheEntryIsWhole(const QString& copy, const QString& sum)
{
    const std::optional<QByteArray> recorded = dw::readRegularFile(sum, 64);
    if (!recorded || recorded->trimmed().isEmpty())
        return false;
    return digestOfSmallFile(copy) == QString::fromLatin1(recorded->trimmed());
}

// Keeps the folder within its size: the copies used longest ago go first (a copy taken from the
// cache is touched). Every so many new copies, not on each.
void evictOldPreviewCopies(const QString& folder)
{
    static std::atomic<int> added = 0;
    if (added++ % 32 != 0)
        return;
    QFileInfoList copies = QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoSymLinks,
                                                      QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& copy : copies)
        total += copy.size();
    for (const QFileInfo& copy : copies) {
        if (total <= kPreviewCacheBytes * 3 / 4)
            break;
        total -= copy.size();
        QFile::remove(copy.absoluteFilePath());
        QFile::remove(copy.absolutePath() + u'/' + copy.completeBaseName() + QStringLiteral(".sum"));
    }
}

} // namespace

QString QMEbayImageTransformer::cachedPreviewCopy(const QSizeF& size, const QString& auctionTitle,
                                                  const QString& source, QImage* decoded, bool* fromCache)
{
    const QString folder = previewCacheFolder();
    const QString digest = folder.isNull() ? QString() : QMPictureDigests::shared().digestOfFile(source);
    if (digest.isNull())
        return copyWithSize(size, auctionTitle, source, decoded, QString());
    // "-srgb": copies made before colours were converted to sRGB showed a picture with a colour
    // profile in other colours than the seller's; they are not taken, and leave with age.
    const QString name =
        QStringLiteral("%1-%2x%3-srgb").arg(digest).arg(qRound(size.width())).arg(qRound(size.height()));
    QString copy = folder + name + QStringLiteral(".jpg");
    const QString sum = folder + name + QStringLiteral(".sum");
    if (cacheEntryIsWhole(copy, sum)) {
        QFile touched(copy);
        if (touched.open(QIODevice::ReadWrite))
            touched.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        *fromCache = true;
        return copy;
    }
    QFile::remove(sum);
    const QString partial = folder + u'.' + name + u'.' + dw::UUID() + QStringLiteral(".partial.jpg");
    const QString made = copyWithSize(size, auctionTitle, source, decoded, partial);
    if (made.isNull()) {
        QFile::remove(partial);
        return {};
    }
    const QString madeDigest = digestOfSmallFile(partial);
    if (madeDigest.isNull() ||
        ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(copy).constData()) != 0) {
        QFile::remove(partial);
        return copyWithSize(size, auctionTitle, source, decoded, QString());
    }
    (void)dw::writeCopyAtomically(sum, madeDigest.toLatin1());
    evictOldPreviewCopies(folder);
    return copy;
}

QMEbayImageTransformer::PreviewPictures
QMEbayImageTransformer::previewCopyAndThumbnail(const QString& source, const std::optional<QSizeF>& copySize,
                                                const QString& auctionTitle, const QString& thumbnailFile)
{
    PreviewPictures made;
    QImage decoded;
    bool fromCache = false;
    if (copySize)
        made.copyPath = cachedPreviewCopy(*copySize, auctionTitle, source, &decoded, &fromCache);
    const QSizeF thumbnailSize(kThumbnailSide, kThumbnailSide);
    const bool current = !thumbnailFile.isEmpty() && thumbnailFileIsCurrent(thumbnailFile, source);
    // A copy taken from the cache is a far smaller picture to make the thumbnail of.
    if (fromCache && !current) {
        countDecode();
        // Upright also when an earlier run kept the camera's bytes, tag and all, as the copy.
        decoded = dw::imageWithContentsOfFile(made.copyPath);
    }
    if (!decoded.isNull()) {
        const QSize size = dw::reducedPictureSize(decoded.size(), thumbnailSize);
        made.thumbnail =
            size == decoded.size() ? decoded : decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (current) {
        made.thumbnail = dw::imageWithContentsOfFile(thumbnailFile);
    }
    if (made.thumbnail.isNull())
        made.thumbnail = decodedAndReduced(source, thumbnailSize);
    if (!thumbnailFile.isEmpty() && !current && !made.thumbnail.isNull())
        writeThumbnailFile(made.thumbnail, thumbnailFile, source);
    return made;
}

void QMEbayImageTransformer::writeThumbnailFile(const QImage& thumbnail, const QString& thumbnailFile,
                                                const QString& source)
{
    if (thumbnailFileIsCurrent(thumbnailFile, source))
        return;
    QFile::remove(thumbnailFile);
    (void)dw::writeAsJPEGCopyToPath(thumbnail, thumbnailFile);
}

int QMEbayImageTransformerTesting::picturesDecodedOnMainThread()
{
    return s_mainThreadDecodes.load();
}

QString QMEbayImageTransformer::imageFilePathForAuctionTitle(const QString& auctionTitle)
{
    const QString folder = temporaryImageDirectory();
    if (folder.isNull())
        return {};
    std::lock_guard lock(s_nameMutex);
    const QString name =
        dw::format("%@-%ld-%@.jpg", titleLetters(auctionTitle), qlonglong(std::llround(dw::nowSeconds())),
                   QMPreferencesManager::sharedInstance().imageCounterString());
    return folder + u'/' + name;
}

bool QMEbayImageTransformer::imageAtPathIsJPEGFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.size() >= 4 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8;
}

void QMEbayImageTransformer::shortenPathsForImage(QMEbayImage& picture)
{
    const auto repaired = [this](const QString& stored, const QString& expanded) -> QString {
        if (stored.isEmpty() || stored.startsWith(u'~'))
            return {};
        if (QFileInfo::exists(expanded))
            return expanded;
        const QString folder = imageBackupDirectoryPath();
        if (folder.isNull())
            return {};
        const QString candidate = dw::format("%@/%@", QDir(folder).path(), QFileInfo(expanded).fileName());
        return QFileInfo::exists(candidate) ? candidate : QString();
    };
    const QString file = repaired(picture.storedImageFilePath(), picture.imageFilePath());
    if (!file.isNull())
        picture.setImageFilePath(file);
    const QString thumbnail = repaired(picture.storedThumbFilePath(), picture.thumbFilePath());
    if (!thumbnail.isNull())
        picture.setThumbFilePath(thumbnail);
}
