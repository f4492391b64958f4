/*
 * Implements a listing picture's path storage, archiving and key lookups. The two path setters
 * store paths with "~", and the getters expand them again. Every path reader first calls
 * takePendingFile(): while a QMPendingPictureFiles is attached, it waits for the worker's file and
 * then fills both paths from it. Decoding reads the six archived fields back and gives a file
 * picture without a thumbnail path one, from either the transformer hooks or
 * thumbnailPathForImageAtPath(), as the thread-local flag chooses. A static table of getter and
 * setter lambdas answers valueForKey() and setValueForKey().
 */
#include "model/QMEbayImage.h"

#include "model/QMPendingPictureFiles.h"

#include "model/QMArchiveValues_p.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMPictureCodec.h"

#include "platform/archive/ArchivedImage.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <mutex>

namespace {
// Per thread, so a DeferredThumbnails on one reading thread changes only that thread's decoding;
// while false, decodeWithCoder() has the hooks make each missing thumbnail.
thread_local bool s_deferThumbnails = false;
} // namespace

// Keeps the flag's previous value so that nested guards undo in reverse order: an inner guard
// ending leaves an outer guard's true in place.
QMEbayImage::DeferredThumbnails::DeferredThumbnails() : m_previous(s_deferThumbnails)
{
    s_deferThumbnails = true;
}

QMEbayImage::DeferredThumbnails::~DeferredThumbnails()
{
    s_deferThumbnails = m_previous;
}

// Both setters store the "~" form; the name is the file name alone, so
// "/home/ann/Pictures/lamp.jpg" is named "lamp.jpg".
QMEbayImage::QMEbayImage(const QString& filePath, const QString& thumbPath)
{
    setImageFilePath(filePath);
    setThumbFilePath(thumbPath);
    m_name = QFileInfo(filePath).fileName();
}

// The address doubles as the name; with no paths stored, anchor() and imageViewPboardValue()
// answer the address.
std::shared_ptr<QMEbayImage> QMEbayImage::imageWithURL(const QString& address)
{
    auto picture = std::make_shared<QMEbayImage>();
    picture->m_isURLBased = true;
    picture->m_imageURL = address;
    picture->m_name = address;
    return picture;
}

// A key missing from the description gives a null path for that file.
std::shared_ptr<QMEbayImage> QMEbayImage::imageWithiPhotoDescription(const QVariantMap& description)
{
    return std::make_shared<QMEbayImage>(description.value(QStringLiteral("ImagePath")).toString(),
                                         description.value(QStringLiteral("ThumbPath")).toString());
}

std::shared_ptr<QMEbayImage> QMEbayImage::copy() const
{
    // The copy takes the archived fields only, as a copy made through an archive would; an
    // address-only picture keeps its picture, which it could not load again. A file still being
    // written is waited for by whoever reads the copy's paths, not by the copying (an undo step
    // copies every picture of a listing that may still be coming out of its document).
    auto copy = std::make_shared<QMEbayImage>();
    // The copy holds the same pending files and index, so it takes the file on its own first path
    // read without making the original wait.
    copy->m_pendingFiles = m_pendingFiles;
    copy->m_pendingIndex = m_pendingIndex;
    copy->m_name = m_name;
    copy->m_isGalleryImage = m_isGalleryImage;
    copy->m_imageURL = m_imageURL;
    copy->m_imageFilePath = m_imageFilePath;
    copy->m_thumbFilePath = m_thumbFilePath;
    copy->m_isURLBased = m_isURLBased;
    copy->m_unknownObject = m_unknownObject;
    if (m_isURLBased)
        copy->m_image = m_image;
    return copy;
}

bool QMEbayImage::hasSameFieldsAs(const QMEbayImage& other) const
{
    if (m_name != other.m_name || m_isGalleryImage != other.m_isGalleryImage || m_imageURL != other.m_imageURL ||
        m_isURLBased != other.m_isURLBased || m_unknownObject != other.m_unknownObject)
        return false;
    // Two that wait for the same file have the same paths; only one waiting takes its file.
    if (m_pendingFiles && m_pendingFiles == other.m_pendingFiles && m_pendingIndex == other.m_pendingIndex)
        return true;
    // Paths compare in their stored "~" form, so "/home/ann/x.jpg" and "~/x.jpg" compare equal
    // because both are stored as "~/x.jpg"; reading them waits for any pending file.
    return storedImageFilePath() == other.storedImageFilePath() && storedThumbFilePath() == other.storedThumbFilePath();
}

// Only the unknown object is set; archiveClassChain() and encodeWithCoder() hand over to it.
std::shared_ptr<QMEbayImage> QMEbayImage::keepingUnknownObject(dw::ArchivedObjectPtr object)
{
    auto picture = std::make_shared<QMEbayImage>();
    picture->m_unknownObject = std::move(object);
    return picture;
}

// With home "/home/ann": "/home/ann" gives "~", "/home/ann/a.jpg" gives "~/a.jpg", and
// "/home/annex/a.jpg" stays unchanged because the prefix must end in a slash. An empty home or a
// root home abbreviates nothing.
QString QMEbayImage::abbreviatedPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString home = QDir::cleanPath(dw::paths::homeFolder());
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Only a bare "~" or a "~/" prefix expands; "~ann/x" and absolute paths pass through unchanged.
QString QMEbayImage::expandedPath(const QString& path)
{
    if (path == QStringLiteral("~"))
        return dw::paths::homeFolder();
    if (path.startsWith(QStringLiteral("~/")))
        return dw::paths::homeFolder() + path.mid(1);
    return path;
}

// The stored paths stay as they are until a reader takes the file.
void QMEbayImage::setPendingFile(std::shared_ptr<const QMPendingPictureFiles> files, qsizetype index)
{
    m_pendingFiles = std::move(files);
    m_pendingIndex = index;
}

bool QMEbayImage::isWaitingForFile() const
{
    return m_pendingFiles != nullptr;
}

void QMEbayImage::takePendingFileNow() const
{
    // The wait is dropped before waiting, so the picture waits at most once, even when the file
    // was never written; in that case the stored paths stay as they were.
    const auto files = std::move(m_pendingFiles);
    m_pendingFiles.reset();
    const QString path = files->waitForPath(m_pendingIndex);
    if (path.isNull())
        return; // not written: the document that waits for it is closed with the reason
    // The thumbnail path is the one beside the file: "/p/lamp.jpg" gives "/p/lamp_thumb.jpg".
    // Loaded pictures belonged to the old paths and are dropped.
    m_imageFilePath = abbreviatedPath(path);
    m_thumbFilePath = abbreviatedPath(thumbnailPathForImageAtPath(path));
    m_image.reset();
    m_thumbImage.reset();
}

QString QMEbayImage::imageFilePath() const
{
    takePendingFile();
    // An empty stored path is returned as it is, so a null path stays null; any other path is
    // expanded, then cleaned.
    if (m_imageFilePath.isEmpty())
        return m_imageFilePath;
    return QDir::cleanPath(expandedPath(m_imageFilePath));
}

void QMEbayImage::setImageFilePath(const QString& path)
{
    const QString stored = abbreviatedPath(path);
    // Setting a path cancels a pending wait without waiting. The comparison counts a change
    // between null and empty, and the loaded picture is dropped only on a change.
    m_pendingFiles.reset();
    if (stored == m_imageFilePath && stored.isNull() == m_imageFilePath.isNull())
        return;
    m_imageFilePath = stored;
    m_image.reset();
}

QString QMEbayImage::thumbFilePath() const
{
    takePendingFile();
    // Expanded but not cleaned, unlike imageFilePath().
    return expandedPath(m_thumbFilePath);
}

void QMEbayImage::setThumbFilePath(const QString& path)
{
    // Taking a pending file first means a later take cannot overwrite the thumbnail path set here.
    takePendingFile();
    const QString stored = abbreviatedPath(path);
    if (stored == m_thumbFilePath && stored.isNull() == m_thumbFilePath.isNull())
        return;
    m_thumbFilePath = stored;
}

void QMEbayImage::unloadImage()
{
    takePendingFile();
    // Only file pictures with a path drop their picture, since only they can load it again;
    // address pictures keep theirs.
    if (!m_isURLBased && !m_imageFilePath.isEmpty())
        m_image.reset();
}

bool QMEbayImage::isLandscape() const
{
    return QMPictureCodec::installed()->isLandscape(*this);
}

// Landscape gives 180 by 135 and portrait gives 135 by 180; the EPS sizes below swap the same way,
// at 96 by 72 and at 400 by 300.
QString QMEbayImage::thumbWidth() const
{
    return isLandscape() ? QStringLiteral("180") : QStringLiteral("135");
}

QString QMEbayImage::thumbHeight() const
{
    return isLandscape() ? QStringLiteral("135") : QStringLiteral("180");
}

QString QMEbayImage::EPSPreviewThumbWidth() const
{
    return isLandscape() ? QStringLiteral("96") : QStringLiteral("72");
}

QString QMEbayImage::EPSPreviewThumbHeight() const
{
    return isLandscape() ? QStringLiteral("72") : QStringLiteral("96");
}

QString QMEbayImage::EPSPreviewWidth() const
{
    return isLandscape() ? QStringLiteral("400") : QStringLiteral("300");
}

QString QMEbayImage::EPSPreviewHeight() const
{
    return isLandscape() ? QStringLiteral("300") : QStringLiteral("400");
}

QString QMEbayImage::anchor() const
{
    if (m_isURLBased)
        return m_imageURL;
    // "/p/my-lamp.photo.jpg" gives base "my-lamp.photo", then "mylamp.photo", then "Amylamp.pho"
    // (10 characters after "A"). Requiring dot > 0 keeps a name such as ".hidden" whole.
    QString base = QFileInfo(imageFilePath()).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0)
        base.truncate(dot);
    base.remove(u'-');
    return u'A' + base.left(10);
}

QString QMEbayImage::imageViewPboardValue() const
{
    return m_isURLBased ? m_imageURL : imageFilePath();
}

QString QMEbayImage::thumbnailPathForImageAtPath(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    // A leading dot is not treated as an extension: "/p/.hidden" gives "/p/.hidden_thumb.jpg".
    if (dot > 0)
        base.truncate(dot);
    return info.path() + u'/' + base + QStringLiteral("_thumb.jpg");
}

void QMEbayImage::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    // An unknown object writes itself in its own form; it has no fields of this class to write.
    if (m_unknownObject) {
        m_unknownObject->encodeWithCoder(coder);
        return;
    }
    using qm::archive::textValue;
    // Any pending file is taken first, so the archive holds the written file's paths, in "~" form.
    takePendingFile();
    coder.encodeObject(textValue(m_name), QStringLiteral("name"));
    coder.encodeBool(m_isGalleryImage, QStringLiteral("isGalleryImage"));
    coder.encodeObject(textValue(m_imageURL), QStringLiteral("imageURL"));
    coder.encodeObject(textValue(m_imageFilePath), QStringLiteral("imageFilePath"));
    coder.encodeObject(textValue(m_thumbFilePath), QStringLiteral("thumbFilePath"));
    coder.encodeBool(m_isURLBased, QStringLiteral("isURLBased"));
}

QString QMEbayImage::thumbnailFileToWrite() const
{
    const QString path = imageFilePath();
    // Address pictures, pictures without a path and pictures without a stored thumbnail path get
    // null.
    if (path.isEmpty() || m_isURLBased || storedThumbFilePath().isEmpty())
        return {};
    const QString beside = thumbnailPathForImageAtPath(path);
    // "/p/lamp.jpg" with thumbnail "/p/lamp_thumb.jpg" answers that path; a thumbnail kept
    // anywhere else answers null.
    return thumbFilePath() == beside ? beside : QString();
}

std::shared_ptr<QMEbayImage> QMEbayImage::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    using qm::archive::decodeText;
    const QString owner = QStringLiteral("QMEbayImage");
    auto picture = std::make_shared<QMEbayImage>();
    picture->m_name = decodeText(coder, QStringLiteral("name"), owner);
    picture->m_isGalleryImage = coder.decodeBoolForKey(QStringLiteral("isGalleryImage"));
    picture->m_imageURL = decodeText(coder, QStringLiteral("imageURL"), owner);
    // The paths are kept in the form they were stored in, "~" included.
    picture->m_imageFilePath = decodeText(coder, QStringLiteral("imageFilePath"), owner);
    picture->m_thumbFilePath = decodeText(coder, QStringLiteral("thumbFilePath"), owner);
    picture->m_isURLBased = coder.decodeBoolForKey(QStringLiteral("isURLBased"));
    // The older form's archived picture is turned into the loaded picture by the installed codec.
    if (const std::optional<QVariant> old =
            qm::archive::decodeOfType(coder, QStringLiteral("image"), qMetaTypeId<dw::ArchivedImage>(), owner))
        picture->m_image = QMPictureCodec::installed()->decodeArchivedPicture(*old);
    // Only a file picture with a path but no thumbnail path gets one. It is given the expanded
    // path, and setThumbFilePath() stores the result in "~" form again.
    if (picture->m_thumbFilePath.isEmpty() && !picture->m_isURLBased && !picture->m_imageFilePath.isEmpty()) {
        picture->setThumbFilePath(
            s_deferThumbnails
                ? thumbnailPathForImageAtPath(picture->imageFilePath())
                : QMEbayImageTransformerHooks::installed()->generateAndBackupThumbnailFromFullSizeImageAtPath(
                      picture->imageFilePath()));
    }
    return picture;
}

void QMEbayImage::registerArchiveClass()
{
    static std::once_flag once;
    // call_once makes repeated registration harmless, also across threads.
    std::call_once(once, [] {
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMEbayImage"),
            [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr { return decodeWithCoder(coder); });
    });
}

namespace {

struct PictureKey
{
    std::function<QVariant(const QMEbayImage&)> get;
    // A display value has no setter, so setValueForKey() refuses it.
    std::function<void(QMEbayImage&, const QVariant&)> set; // empty: read only
};

const QHash<QString, PictureKey>& pictureKeys()
{
    // Built once, on the first lookup.
    static const QHash<QString, PictureKey> keys = {
        {QStringLiteral("name"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.name()); },
          [](QMEbayImage& p, const QVariant& v) { p.setName(v.toString()); }}},
        {QStringLiteral("isGalleryImage"),
         {[](const QMEbayImage& p) { return QVariant(p.isGalleryImage()); },
          [](QMEbayImage& p, const QVariant& v) { p.setIsGalleryImage(v.toBool()); }}},
        {QStringLiteral("imageURL"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.imageURL()); },
          [](QMEbayImage& p, const QVariant& v) { p.setImageURL(v.toString()); }}},
        {QStringLiteral("imageFilePath"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.imageFilePath()); },
          [](QMEbayImage& p, const QVariant& v) { p.setImageFilePath(v.toString()); }}},
        {QStringLiteral("thumbFilePath"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.thumbFilePath()); },
          [](QMEbayImage& p, const QVariant& v) { p.setThumbFilePath(v.toString()); }}},
        {QStringLiteral("isURLBased"),
         {[](const QMEbayImage& p) { return QVariant(p.isURLBased()); },
          [](QMEbayImage& p, const QVariant& v) { p.setIsURLBased(v.toBool()); }}},
        {QStringLiteral("thumbWidth"), {[](const QMEbayImage& p) { return QVariant(p.thumbWidth()); }, {}}},
        {QStringLiteral("thumbHeight"), {[](const QMEbayImage& p) { return QVariant(p.thumbHeight()); }, {}}},
        {QStringLiteral("EPSPreviewThumbWidth"),
         {[](const QMEbayImage& p) { return QVariant(p.EPSPreviewThumbWidth()); }, {}}},
        {QStringLiteral("EPSPreviewThumbHeight"),
         {[](const QMEbayImage& p) { return QVariant(p.EPSPreviewThumbHeight()); }, {}}},
        {QStringLiteral("EPSPreviewWidth"), {[](const QMEbayImage& p) { return QVariant(p.EPSPreviewWidth()); }, {}}},
        {QStringLiteral("EPSPreviewHeight"), {[](const QMEbayImage& p) { return QVariant(p.EPSPreviewHeight()); }, {}}},
        {QStringLiteral("anchor"), {[](const QMEbayImage& p) { return qm::archive::textValue(p.anchor()); }, {}}},
        {QStringLiteral("imageViewPboardValue"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.imageViewPboardValue()); }, {}}},
        {QStringLiteral("infoDictionaryForOperations"),
         {[](const QMEbayImage& p) { return QVariant(p.infoDictionaryForOperations()); }, {}}},
        {QStringLiteral("standardizedImageFilePath"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.standardizedImageFilePath()); }, {}}},
        {QStringLiteral("standardizedThumbFilePath"),
         {[](const QMEbayImage& p) { return qm::archive::textValue(p.standardizedThumbFilePath()); }, {}}},
        {QStringLiteral("editingPreview"),
         {[](const QMEbayImage& p) { return QVariant(p.editingPreview()); },
          [](QMEbayImage& p, const QVariant& v) { p.setEditingPreview(v.toBool()); }}},
    };
    return keys;
}

} // namespace

QVariant QMEbayImage::valueForKey(const QString& key) const
{
    const auto it = pictureKeys().constFind(key);
    // An unknown key answers an invalid QVariant.
    return it == pictureKeys().constEnd() ? QVariant() : it->get(*this);
}

bool QMEbayImage::setValueForKey(const QVariant& value, const QString& key)
{
    const auto it = pictureKeys().constFind(key);
    // Unknown and read-only keys answer false, and nothing changes.
    if (it == pictureKeys().constEnd() || !it->set)
        return false;
    it->set(*this, value);
    return true;
}
