#include "model/QMEbayItemContainer.h"

#include "model/QMEbayItemContainerForTesting.h"

#include "model/QMArchiveValues_p.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItem.h"
#include "model/QMListingContent.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPendingPictureFiles.h"
#include "model/QMPictureCodec.h"

#include "DWKit/QMLog.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

using namespace std::string_view_literals;

namespace {

const QString kOwner = QStringLiteral("QMEbayItemContainer");

// Sets the flag for one archiving of a listing and puts back what it was, also when the
// archiving throws.
class DescriptionStringEncoding
{
public:
    DescriptionStringEncoding() : m_previous(gEncodeItemDescriptionString) { gEncodeItemDescriptionString = true; }
    ~DescriptionStringEncoding() { gEncodeItemDescriptionString = m_previous; }
    DescriptionStringEncoding(const DescriptionStringEncoding&) = delete;
    DescriptionStringEncoding& operator=(const DescriptionStringEncoding&) = delete;

private:
    bool m_previous;
};

QList<std::shared_ptr<QMEbayImage>> localPictures(const QMEbayItem& item)
{
    QList<std::shared_ptr<QMEbayImage>> pictures;
    for (const auto& picture : item.images()) {
        if (picture->isFileBased())
            pictures << picture;
    }
    return pictures;
}

// Whether a file begins as a picture does. Only the header is looked at: decoding every picture
// of a document would be most of the time a save takes, and camera raw files and formats without
// a Qt plugin are pictures too, to be embedded all the same. The check keeps files that are no
// picture at all (a path a crafted document pointed elsewhere) out of the document.
bool hasPictureHeader(const QByteArray& bytes)
{
    // The magic texts are string views, so that the zero bytes inside them count.
    const auto at = [&](qsizetype offset, std::string_view magic) {
        return bytes.size() >= offset + qsizetype(magic.size()) &&
               std::memcmp(bytes.constData() + offset, magic.data(), magic.size()) == 0;
    };
    if (at(0, "\xFF\xD8\xFF"sv) || at(0, "\x89PNG\r\n\x1A\n"sv) || at(0, "GIF87a"sv) || at(0, "GIF89a"sv))
        return true;
    // TIFF and the raw formats built on it (most cameras'), BigTIFF, and the raw formats of their own.
    if (at(0, "II*\0"sv) || at(0, "MM\0*"sv) || at(0, "II+\0"sv) || at(0, "MM\0+"sv) || at(0, "IIRO"sv) ||
        at(0, "IIRS"sv) || at(0, "MMOR"sv) || at(0, "IIU\0"sv))
        return true;
    if (at(0, "FUJIFILMCCD-RAW"sv) || at(0, "FOVb"sv) || at(0, "\0MRM"sv) || at(6, "HEAPCCDR"sv))
        return true;
    if (at(0, "RIFF"sv) && at(8, "WEBP"sv))
        return true;
    // ISO media files: HEIF, AVIF and the newer raw files; videos share the box, not the brands.
    if (at(4, "ftyp"sv)) {
        const QByteArray brand = bytes.mid(8, 4);
        for (const char* picture :
             {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis", "crx "}) {
            if (brand == picture)
                return true;
        }
    }
    // JPEG XL, JPEG 2000 (file and code stream), Photoshop, OpenEXR.
    if (at(0, "\xFF\x0A"sv) || at(0, "\0\0\0\x0CJXL \r\n\x87\n"sv) || at(0, "\0\0\0\x0CjP  \r\n\x87\n"sv) ||
        at(0, "\xFF\x4F\xFF\x51"sv) || at(0, "8BPS"sv) || at(0, "\x76\x2F\x31\x01"sv))
        return true;
    // BMP: two letters only, so the size of the header that follows must be one of the known ones.
    if (at(0, "BM"sv) && bytes.size() >= 18) {
        const quint32 header = qFromLittleEndian<quint32>(bytes.constData() + 14);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
            header == 124)
            return true;
    }
    // Whatever else an installed image plugin recognises by its header.
    return QMPictureCodec::installed()->recognisesPicture(bytes);
}

// A picture of a format "1" document, archived as the platform archives an image read from a file:
// an NSImage whose representations ("NSReps", pairs of a kind number and a representation) hold
// one NSBitmapImageRep with the picture as TIFF.
class ArchivedBitmapRep : public dw::ArchivedObject
{
public:
    explicit ArchivedBitmapRep(QByteArray tiff) : m_tiff(std::move(tiff)) {}
    QStringList archiveClassChain() const override
    {
        return {QStringLiteral("NSBitmapImageRep"), QStringLiteral("NSImageRep"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(dw::KeyedArchiver& coder) const override
    {
        coder.encodeObject(m_tiff, QStringLiteral("NSTIFFRepresentation"));
    }

private:
    QByteArray m_tiff;
};

class ArchivedImage : public dw::ArchivedObject
{
public:
    // No TIFF makes an image without representations, which a reader takes for no picture.
    explicit ArchivedImage(const QByteArray& tiff)
        : m_rep(tiff.isEmpty() ? nullptr : std::make_shared<ArchivedBitmapRep>(tiff))
    {}
    QStringList archiveClassChain() const override { return {QStringLiteral("NSImage"), QStringLiteral("NSObject")}; }
    void encodeWithCoder(dw::KeyedArchiver& coder) const override
    {
        QVariantList reps;
        if (m_rep)
            reps << QVariant(QVariantList{0, dw::archiveValue(m_rep)});
        coder.encodeObject(reps, QStringLiteral("NSReps"));
    }

private:
    std::shared_ptr<ArchivedBitmapRep> m_rep;
};

// The digest of a document's bytes, read a block at a time, so that a document of many pictures is
// never in memory whole; empty when the file can no longer be read whole.
QString digestOfDocument(const dw::ArchiveSource& source)
{
    constexpr qint64 kBlockBytes = qint64(1) << 20;
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    for (qint64 offset = 0; offset < source.size(); offset += kBlockBytes) {
        QString error;
        const std::optional<QByteArray> block =
            source.read(offset, std::min(kBlockBytes, source.size() - offset), &error);
        if (!block) {
            QMLog("cannot read listing document for its identity: %@", error);
            return QString();
        }
        hash.addData(*block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString identityInNamespace(const QUuid& space, const QString& digest, qsizetype index)
{
    return QUuid::createUuidV5(space, QString(digest + u'\n' + QString::number(index)))
        .toString(QUuid::WithoutBraces)
        .toUpper();
}

// The identity of the listing at `index` of a document that holds none, from what the listing
// holds (QMListingContent) and its place in the document: the same at every read of the same
// listing, in the program or a tool, however its document's bytes are laid out (a property-list
// tool may write it as XML, or order its keys and objects otherwise), so that the UUID record of
// an attempt whose answer never came (the program killed while eBay listed it) is found at the
// next open. Empty when the listing has no canonical form.
QString identityOfContent(const QMEbayItem& item, qsizetype index)
{
    static const QUuid kListingContents(QStringLiteral("{9d4a6e1f-2c83-4b57-8e0d-6a1f3c9b7e25}"));
    const QString digest = QMListingContent::digest(item);
    return digest.isEmpty() ? QString() : identityInNamespace(kListingContents, digest, index);
}

// The identity that earlier versions gave such a listing: made from its document's bytes and its
// place in the document. Their records of attempts are kept under it.
QString identityOfBytes(const QString& digestOfBytes, qsizetype index)
{
    static const QUuid kDocumentIdentities(QStringLiteral("{3b8f5d2c-9e41-4a77-b1c6-0d5e2f8a9c13}"));
    return identityInNamespace(kDocumentIdentities, digestOfBytes, index);
}

bool anyListingRecordKept()
{
    for (const QString& folder : {QMListingUUIDStore::folderPath(), QMListingUUIDStore::olderFolderPath()}) {
        if (!QDir(folder).isEmpty(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden))
            return true;
    }
    return false;
}

// Gives each listing read without an identity one of the document: without it, each read made a
// new one, and a listing whose answer never came went out again as a new item. An attempt that an
// earlier version kept under the identity made from the document's bytes is found under that one
// (which the listing then keeps, and a save stores), so that the file those versions left keeps
// its record; every other listing takes the one made from what it holds. A listing without a
// canonical form (past its bounds) takes the one made from the bytes, or, when the file can no
// longer be read whole, keeps the one made at its read.
//
// A listing an older release saved holds the unique ID that release gave it at its read, and no
// identity of its own: it keeps that unique ID as its identity, unless an attempt is kept under the
// one made from what it holds and none under the unique ID (the document was sent without one,
// and the older release saved it before the next open).
void giveListingsIdentitiesOfTheDocument(const QList<std::shared_ptr<QMEbayItemContainer>>& containers,
                                         const dw::ArchiveSource& source)
{
    std::optional<bool> recordsKept;
    const auto anyRecordKept = [&] {
        if (!recordsKept)
            recordsKept = anyListingRecordKept();
        return *recordsKept;
    };
    std::optional<QString> digestOfBytes;
    for (qsizetype index = 0; index < containers.size(); ++index) {
        const auto& item = containers.at(index)->item();
        if (!item)
            continue;
        if (item->listingIdentityWasStored()) {
            // The records are looked at only while any is kept: a listing's canonical form takes a
            // while to make.
            if (!item->listingIdentityIsTheStoredUniqueID() || !anyRecordKept() ||
                QMListingUUIDStore::keptRecordForListing(item->listingIdentity()))
                continue;
            if (const QString ofContent = identityOfContent(*item, index);
                !ofContent.isEmpty() && QMListingUUIDStore::keptRecordForListing(ofContent))
                item->setListingIdentity(ofContent);
            continue;
        }
        const QString ofContent = identityOfContent(*item, index);
        QString identity = ofContent;
        // The bytes are read only while a record of an earlier version may be about: reading every
        // picture of a document for them takes a while.
        if (ofContent.isEmpty() || (anyRecordKept() && !QMListingUUIDStore::keptRecordForListing(ofContent))) {
            if (!digestOfBytes)
                digestOfBytes = digestOfDocument(source);
            if (!digestOfBytes->isEmpty()) {
                const QString ofBytes = identityOfBytes(*digestOfBytes, index);
                if (ofContent.isEmpty() || QMListingUUIDStore::keptRecordForListing(ofBytes))
                    identity = ofBytes;
            }
        }
        if (!identity.isEmpty())
            item->setListingIdentity(identity);
    }
}

} // namespace

QMEbayItemContainer::QMEbayItemContainer(std::shared_ptr<QMEbayItem> item, const QString& encodingFormat)
    : m_item(std::move(item)), m_encodingFormat(encodingFormat)
{}

std::shared_ptr<QMEbayItemContainer> QMEbayItemContainer::containerWithEbayItem(std::shared_ptr<QMEbayItem> item,
                                                                                const QString& encodingFormat)
{
    return std::make_shared<QMEbayItemContainer>(std::move(item), encodingFormat);
}

namespace {

// Enough of a file's beginning for every header that hasPictureHeader() and the image plugins
// look at.
constexpr qint64 kPictureHeaderBytes = qint64(64) * 1024;

std::function<void()>& beforeWritingHook()
{
    static std::function<void()> hook;
    return hook;
}

// What a save's failures call a picture: its name as the seller gave it, else its file's.
QString pictureInWords(const QMEbayImage& picture)
{
    const QString name = picture.name().isEmpty() ? QFileInfo(picture.imageFilePath()).fileName() : picture.name();
    return dw::localized("The picture “%1” could not be stored").arg(name);
}

// A picture file as the archiver is to embed it: a block left in the file, so that a save copies
// the bytes from the file to the document without reading them into memory (an archive kept in
// memory reads them as it is made). A file kept open stays readable when it is renamed over
// meanwhile; one that is not is opened again when it is copied, and fails the save if it is
// another file by then. Nullopt with the reason, naming the picture, when the file cannot be
// embedded whole (gone, unreadable, no picture): a save stores every picture or fails. Only an
// empty file, which is what a picture a document lacked already became when it was opened, is
// stored as the empty data it holds.
std::optional<QVariant> embeddablePicture(const QMEbayImage& picture, bool keepOpen, QString* error)
{
    const QString path = picture.imageFilePath();
    if (path.isEmpty())
        return QVariant(QByteArray(""));
    const auto refuse = [&](const QString& reason) -> std::optional<QVariant> {
        if (error)
            *error = dw::localized("%1: %2").arg(pictureInWords(picture), reason);
        return std::nullopt;
    };
    QString reason;
    constexpr qint64 kAnySize = std::numeric_limits<qint64>::max();
    std::optional<dw::ArchiveSource> file = keepOpen ? dw::ArchiveSource::openFile(path, kAnySize, &reason)
                                                     : dw::ArchiveSource::openFileWhenRead(path, kAnySize, &reason);
    // An ordinary file that cannot be kept open (no descriptor left) is opened again when it is
    // copied.
    if (!file && keepOpen && QFileInfo(path).isFile())
        file = dw::ArchiveSource::openFileWhenRead(path, kAnySize, &reason);
    if (!file)
        return refuse(reason);
    if (file->size() == 0)
        return QVariant(QByteArray(""));
    const std::optional<QByteArray> header = file->read(0, std::min(file->size(), kPictureHeaderBytes), &reason);
    if (!header)
        return refuse(reason);
    if (!hasPictureHeader(*header))
        return refuse(dw::localized("It is not a picture."));
    return QVariant::fromValue(dw::ArchiveBytes(*file, 0, file->size()).named(pictureInWords(picture)));
}

} // namespace

bool QMEbayItemContainer::isEmbeddablePicture(const QString& path, QString* error)
{
    QString reason;
    const std::optional<dw::ArchiveSource> file = dw::ArchiveSource::openFile(path, kMaximumDocumentBytes, &reason);
    std::optional<QByteArray> header;
    if (file)
        header = file->read(0, std::min(file->size(), kPictureHeaderBytes), &reason);
    if (header && !hasPictureHeader(*header))
        reason = dw::localized("It is not a picture.");
    else if (header)
        return true;
    if (error)
        *error = reason;
    return false;
}

void QMEbayItemContainer::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    {
        DescriptionStringEncoding descriptionToo;
        coder.encodeObject(m_item, QStringLiteral("item"));
    }
    if (m_encodingFormat == QLatin1String("2")) {
        QVariantList datas;
        if (m_item) {
            // Each picture left in its file keeps that file open until the archive is written;
            // past a number few listings reach, the rest are opened again one at a time as they
            // are copied, so that a save never runs out of open files, nor holds the pictures in
            // memory: its memory stays the same however many pictures the listing has.
            constexpr qsizetype kPicturesKeptOpen = 64;
            const auto pictures = localPictures(*m_item);
            for (qsizetype i = 0; i < pictures.size(); ++i) {
                QString reason;
                const std::optional<QVariant> data = embeddablePicture(*pictures.at(i), i < kPicturesKeptOpen, &reason);
                if (!data) {
                    coder.failEncoding(reason);
                    break;
                }
                datas << *data;
            }
            if (beforeWritingHook())
                beforeWritingHook()();
        }
        coder.encodeObject(datas, QStringLiteral("imageFileDatas"));
    } else if (m_encodingFormat == QLatin1String("1")) {
        // Format "1" carries pictures, not files: only what decodes is stored.
        QVariantList images;
        if (m_item) {
            const auto codec = QMPictureCodec::installed();
            for (const auto& picture : localPictures(*m_item))
                images << dw::archiveValue(
                    std::make_shared<ArchivedImage>(codec->tiffOfPictureFile(picture->imageFilePath())));
        }
        coder.encodeObject(images, QStringLiteral("images"));
    }
    coder.encodeObject(qm::archive::textValue(m_encodingFormat), QStringLiteral("encodingFormat"));
}

std::shared_ptr<QMEbayItemContainer> QMEbayItemContainer::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    auto container = std::make_shared<QMEbayItemContainer>();
    QString error;
    const std::optional<QVariant> item = coder.tryDecodeObjectForKey(QStringLiteral("item"), &error);
    if (!item) {
        QMLog("error: %@", error);
    } else {
        container->m_item = dw::archivedObjectCast<QMEbayItem>(*item);
        if (!container->m_item && item->isValid())
            qm::archive::logWrongClass(kOwner, QStringLiteral("item"), *item);
    }
    container->m_encodingFormat = qm::archive::decodeText(coder, QStringLiteral("encodingFormat"), kOwner);
    if (container->m_encodingFormat == QLatin1String("2")) {
        // The pictures' bytes stay in the document's file until their copies are written.
        const QVariant datas = coder.decodeObjectForKeyKeepingLargeData(QStringLiteral("imageFileDatas"));
        if (datas.isValid() && datas.typeId() != QMetaType::QVariantList)
            qm::archive::logWrongClass(kOwner, QStringLiteral("imageFileDatas"), datas);
        for (const QVariant& entry : datas.typeId() == QMetaType::QVariantList ? datas.toList() : QVariantList()) {
            // A damaged entry still holds its place, so that the pictures after it keep theirs.
            if (entry.metaType() == QMetaType::fromType<dw::ArchiveBytes>())
                container->m_importedPictureFiles << entry.value<dw::ArchiveBytes>();
            else
                container->m_importedPictureFiles
                    << dw::ArchiveBytes(entry.typeId() == QMetaType::QByteArray ? entry.toByteArray() : QByteArray(""));
        }
    } else {
        const auto codec = QMPictureCodec::installed();
        for (const QVariant& entry :
             qm::archive::decodeList(coder, QStringLiteral("images"), kOwner).value_or(QVariantList())) {
            container->m_importedImages << codec->decodeArchivedPicture(entry);
        }
    }
    return container;
}

void QMEbayItemContainer::registerArchiveClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMEbayItem::registerArchiveClasses();
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMEbayItemContainer"),
            [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr { return decodeWithCoder(coder); });
    });
}

QList<QByteArray> QMEbayItemContainer::importedImageFileDatas() const
{
    QList<QByteArray> datas;
    datas.reserve(m_importedPictureFiles.size());
    for (const dw::ArchiveBytes& file : m_importedPictureFiles)
        datas << file.read().value_or(QByteArray(""));
    return datas;
}

void QMEbayItemContainer::setImportedImageFileDatas(const QList<QByteArray>& datas)
{
    m_importedPictureFiles.clear();
    for (const QByteArray& data : datas)
        m_importedPictureFiles << dw::ArchiveBytes(data);
}

namespace {

// The copy of one picture file taken out of a document; null with the reason when it cannot be
// read or written. Any thread.
QString storePictureFile(QMEbayImageTransformerHooks& transformer, const dw::ArchiveBytes& file, QString* error)
{
    return transformer.storeImportedPictureFile(file, error);
}

// Writes the files of a document's pictures, a few at once, each handed on as soon as it is written
// (importImagesInBackground); after a failure no further one is begun.
void writePictureFiles(const std::weak_ptr<QMPendingPictureFiles>& files, const QList<dw::ArchiveBytes>& sources,
                       QMEbayImageTransformerHooks& transformer, const QPointer<const QObject>& context,
                       const QList<std::shared_ptr<QMEbayImage>>& pictures,
                       const QMEbayItemContainer::PictureWritten& pictureWritten,
                       const QMEbayItemContainer::FileWritten& fileWritten)
{
    const qsizetype count = sources.size();
    std::vector<QString> paths(static_cast<size_t>(count));
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> failed = false;
    std::mutex errorMutex;
    QString error;
    auto write = [&] {
        for (qsizetype index = next++; index < count && !failed; index = next++) {
            QString reason;
            const QString path = storePictureFile(transformer, sources.at(index), &reason);
            if (path.isNull()) {
                std::lock_guard lock(errorMutex);
                if (error.isNull())
                    error = reason.isNull() ? dw::localized("A picture of the document could not be written.") : reason;
                failed = true;
                return;
            }
            paths[static_cast<size_t>(index)] = path;
            if (fileWritten)
                fileWritten(path);
            if (const auto pending = files.lock())
                pending->finishOne(index, path);
            // The picture takes its file on the main thread, where it lives, and stops
            // waiting there.
            if (pictureWritten)
                dw::postToMain(context, [pictureWritten, picture = pictures.at(index)] {
                    (void)picture->imageFilePath();
                    pictureWritten(picture);
                });
        }
    };
    constexpr qsizetype kLanes = 3;
    std::vector<std::thread> lanes;
    for (qsizetype lane = 1; lane < std::min(count, kLanes); ++lane) {
        try {
            lanes.emplace_back(write);
        } catch (const std::system_error&) {
            break; // no further thread to be had: fewer lanes write them all the same
        }
    }
    write();
    for (std::thread& lane : lanes)
        lane.join();
    if (const auto pending = files.lock())
        pending->finish(QStringList(paths.begin(), paths.end()), error);
}

} // namespace

bool QMEbayItemContainer::importAndSaveImages(QString* error)
{
    if (!m_item)
        return true;
    const auto transformer = QMEbayImageTransformerHooks::installed();
    const bool fileDatas = m_encodingFormat == QLatin1String("2");
    const qsizetype entries = fileDatas ? m_importedPictureFiles.size() : m_importedImages.size();
    qsizetype next = 0;
    for (const auto& picture : localPictures(*m_item)) {
        if (next >= entries)
            break;
        if (fileDatas) {
            // Nothing is decoded here: the window that shows the document makes the thumbnails
            // after it shows, and the picture itself is read when something needs it.
            const QString path = storePictureFile(*transformer, m_importedPictureFiles.at(next++), error);
            if (path.isNull())
                return false;
            picture->setImageFilePath(path);
            picture->setThumbFilePath(QMEbayImage::thumbnailPathForImageAtPath(path));
            continue;
        }
        // A picture that format "1" could not store keeps pointing where it pointed.
        const std::shared_ptr<const QImage> image = m_importedImages.at(next++);
        if (!image)
            continue;
        const QString path = transformer->uniqueTemporaryJPEGImageFileName();
        if (path.isNull()) {
            if (error)
                *error = dw::localized("The temporary picture folder could not be created.");
            return false;
        }
        if (!QMPictureCodec::installed()->writeJPEG(*image, path, 80)) {
            if (error)
                *error = dw::localized("A picture of the document could not be written.");
            return false;
        }
        picture->setImageFilePath(path);
        picture->setLoadedImage(image);
        transformer->backupImportedImage(*picture);
    }
    return true;
}

void QMEbayItemContainer::importImagesInBackground(const QPointer<const QObject>& context,
                                                   std::function<void(const QString& error)> done,
                                                   PictureWritten pictureWritten, FileWritten fileWritten,
                                                   ImportStart start)
{
    QList<std::shared_ptr<QMEbayImage>> pictures;
    if (m_item && m_encodingFormat == QLatin1String("2"))
        pictures = localPictures(*m_item).mid(0, m_importedPictureFiles.size());
    if (pictures.isEmpty()) {
        QString error;
        const bool imported = importAndSaveImages(&error);
        dw::postToMain(context, [done = std::move(done), error = imported ? QString() : error] { done(error); });
        return;
    }
    // The writing starts on the turn of the event loop after this one (unless asked to start now),
    // once the window that shows the listing is up; a wait for a file before then writes them on
    // the waiting thread.
    struct Writing
    {
        std::atomic<bool> claimed = false;
        std::function<void()> work;
        bool claim() { return !claimed.exchange(true); }
    };
    auto writing = std::make_shared<Writing>();
    auto files = std::make_shared<QMPendingPictureFiles>(pictures.size(), [writing] {
        if (writing->claim())
            writing->work();
    });
    // Each picture is there as soon as it is written: what waits for it (its preview copy and
    // thumbnail) starts then, while the next ones are written. A few are written at once (one
    // after another, camera pictures held their copies back for a third of a second); after a
    // failure no further one is begun.
    writing->work = [files = std::weak_ptr<QMPendingPictureFiles>(files),
                     sources = m_importedPictureFiles.mid(0, pictures.size()),
                     transformer = QMEbayImageTransformerHooks::installed(), context, pictures,
                     pictureWritten = std::move(pictureWritten), fileWritten = std::move(fileWritten)] {
        writePictureFiles(files, sources, *transformer, context, pictures, pictureWritten, fileWritten);
    };
    for (qsizetype i = 0; i < pictures.size(); ++i)
        pictures.at(i)->setPendingFile(files, i);
    // The pictures wait for their files whatever becomes of the context; only `done` depends on it.
    auto finished = [files, done = std::move(done)] { done(files->waitForError()); };
    auto begin = [context, writing, finished = std::move(finished)] {
        if (!writing->claim()) {
            finished(); // a wait wrote them already
            return;
        }
        // Documents opened together (a tool's run over many) are written in the order they were
        // opened, two at a time: a later one waits rather than every one reading at once.
        static QThreadPool* const pool = dw::newBackgroundPool(2);
        try {
            dw::startInBackgroundPool(*pool, [context, writing, finished] {
                writing->work();
                dw::postToMain(context, finished);
            });
        } catch (const std::system_error&) {
            writing->work(); // no thread to be had: the pictures must not wait for good
            finished();
        }
    };
    if (start == ImportStart::Now)
        begin();
    else
        dw::postToMain(context, std::move(begin));
}

QByteArray QMEbayItemContainer::documentDataWithItem(const std::shared_ptr<QMEbayItem>& item,
                                                     const QString& encodingFormat, QString* error)
{
    DW_ASSERT(item, "Need item");
    registerArchiveClass();
    const auto container = containerWithEbayItem(item, encodingFormat);
    return dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{dw::archiveValue(container)},
                                                         dw::plist::Format::Binary, error);
}

bool QMEbayItemContainer::writeDocumentWithItem(const std::shared_ptr<QMEbayItem>& item, const QString& path,
                                                const QString& encodingFormat, QString* error)
{
    DW_ASSERT(item, "Need item");
    registerArchiveClass();
    const auto container = containerWithEbayItem(item, encodingFormat);
    // The limit the readers keep to: a document they would refuse is never written.
    return dw::KeyedArchiver::archiveRootObject(QVariantList{dw::archiveValue(container)}, path, error,
                                                kMaximumDocumentBytes);
}

void QMEbayItemContainerForTesting::setPicturesOpenedHook(std::function<void()> hook)
{
    beforeWritingHook() = std::move(hook);
}

std::optional<QList<std::shared_ptr<QMEbayItemContainer>>>
QMEbayItemContainer::containersFromDocumentData(const QByteArray& data, QString* error)
{
    return containersFromSource(dw::ArchiveSource::fromBytes(data), error);
}

std::optional<QList<std::shared_ptr<QMEbayItemContainer>>>
QMEbayItemContainer::containersFromDocumentFile(const QString& path, qint64 maxBytes, QString* error)
{
    const std::optional<dw::ArchiveSource> source = dw::ArchiveSource::openFile(path, maxBytes, error);
    if (!source)
        return std::nullopt;
    return containersFromSource(*source, error);
}

std::optional<QList<std::shared_ptr<QMEbayItemContainer>>>
QMEbayItemContainer::containersFromSource(const dw::ArchiveSource& source, QString* error)
{
    registerArchiveClass();
    const auto refuse = [&](const QString& reason) -> std::optional<QList<std::shared_ptr<QMEbayItemContainer>>> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QString reason;
    const QMEbayImage::DeferredThumbnails thumbnailsLater;
    const std::optional<QVariant> root = dw::KeyedUnarchiver::unarchiveObjectWithSource(source, &reason);
    if (!root) {
        QMLog("cannot read listing document: %@", reason);
        return refuse(dw::localized("The file is damaged or is not a listing document."));
    }
    if (root->typeId() != QMetaType::QVariantList)
        return refuse(dw::localized("The file is not a listing document."));
    QList<std::shared_ptr<QMEbayItemContainer>> containers;
    for (const QVariant& element : root->toList()) {
        if (const auto container = dw::archivedObjectCast<QMEbayItemContainer>(element))
            containers << container;
    }
    if (containers.isEmpty())
        return refuse(dw::localized("The document holds no listing."));
    if (!containers.first()->item())
        return refuse(dw::localized("The listing of the document cannot be read."));
    giveListingsIdentitiesOfTheDocument(containers, source);
    return containers;
}
