// What the preview generator prepares when it is made: the preview copies of the listing's
// pictures and the two-column rows of its item specifics.
#include "description/QMPreviewGenerator.h"

#include "description/QMPreviewImageCache.h"

#include "Operations/QMPictureCopyMaker.h"

#include "model/QMCategoryDataSource.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"

#include "platform/core/MarkupEscapes.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

namespace {

QVariantMap entry(const QString& name, const QString& value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

// Entries laid out two to a row; a row left without its right entry gets a blank one, so that
// every row has two cells.
QVariantList twoColumnRows(const QVariantList& entries)
{
    QVariantList rows;
    for (qsizetype index = 0; index < entries.size(); index += 2) {
        QVariantMap row{{QStringLiteral("leftRow"), entries.at(index)}};
        row.insert(QStringLiteral("rightRow"), index + 1 < entries.size()
                                                   ? entries.at(index + 1)
                                                   : QVariant(entry(QStringLiteral(" "), QStringLiteral(" "))));
        rows << row;
    }
    return rows;
}

QString chosenValueText(const QVariant& value)
{
    if (const auto chosen = dw::archivedObjectCast<QMEbayAttributeValue>(value))
        return chosen->displayName().isNull() ? chosen->name() : chosen->displayName();
    return value.toString();
}

QString customSpecificText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return value.toString();
    QStringList texts;
    for (const QVariant& item : value.toList())
        texts << item.toString();
    return texts.join(QStringLiteral(", "));
}

// The picture a page shows while a picture's copy is made or its file written.
QString placeholderFile()
{
    return QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("images/PicturePending.svg"));
}

} // namespace

namespace {

// The size of the listing's preview copies (the cache's size) and of the copy made of each
// picture, and whether they are supersize.
struct CopySizes
{
    QSizeF cache;
    QSizeF copy;
    bool supersize = false;
};

CopySizes copySizesForItem(const QMEbayItem& item)
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    const bool ownServer = preferences.useOwnServer();
    const bool supersize = !ownServer && item.usesSupersize();
    const QSize size = ownServer   ? preferences.defaultUploadImageSize()
                       : supersize ? preferences.defaultEPSXXLImageSize()
                                   : preferences.defaultEPSNormalImageSize();
    // The copy for the user's own server is the upload copy, unscaled when pictures are sent as
    // they are.
    return {QSizeF(size), ownServer && !preferences.scaleImages() ? QSizeF(0, 0) : QSizeF(size), supersize};
}

// Asks the workers for the picture's copy; the cache takes it when it comes, while neither the size
// nor the picture changed since it was asked for. `done` follows on the main thread.
void requestCachedCopy(const QMEbayImage& picture, const QString& title, const CopySizes& sizes, quint64 changes,
                       std::function<void()> done)
{
    const QString imageID = picture.imageFilePath();
    QMPictureCopyMaker::Request request;
    request.source = picture.standardizedImageFilePath();
    request.copySize = sizes.copy;
    request.title = title;
    request.thumbnailFile = picture.thumbnailFileToWrite();
    QMPictureCopyMaker::shared().request(request, nullptr,
                                         [imageID, supersize = sizes.supersize, changes,
                                          done = std::move(done)](const QMPictureCopyMaker::Result& made) {
                                             auto& cache = QMPreviewImageCache::sharedCache();
                                             if (QMPreviewImageCache::changeCount() == changes) {
                                                 if (supersize)
                                                     cache.addValidSupersizeImageID(imageID, made.copyPath);
                                                 else
                                                     cache.addValidImageID(imageID, made.copyPath);
                                             }
                                             if (done)
                                                 done();
                                         });
}

} // namespace

void QMPreviewGenerator::prepareCopyOfPicture(const QMEbayItem& item, const QMEbayImage& picture,
                                              std::function<void()> done)
{
    if (picture.isURLBased() || picture.isWaitingForFile())
        return;
    const CopySizes sizes = copySizesForItem(item);
    auto& cache = QMPreviewImageCache::sharedCache();
    cache.setLastSize(sizes.cache);
    const QString imageID = picture.imageFilePath();
    const QStringList& valid = sizes.supersize ? cache.validSupersizeImageIDs() : cache.validImageIDs();
    if (imageID.isEmpty())
        return;
    if (valid.contains(imageID)) {
        if (done)
            done();
        return;
    }
    requestCachedCopy(picture, item.title(), sizes, QMPreviewImageCache::changeCount(), std::move(done));
}

std::function<void(const QString& file)> QMPreviewGenerator::copyStarterForItem(const QMEbayItem& item)
{
    (void)QMPictureCopyMaker::shared(); // made on the main thread
    const CopySizes sizes = copySizesForItem(item);
    return [copySize = sizes.copy, title = item.title()](const QString& file) {
        QMPictureCopyMaker::Request request;
        // The path as the picture names it once it has taken the file, so that its own request
        // joins this job.
        request.source = QDir::cleanPath(QMEbayImage::expandedPath(file));
        request.copySize = copySize;
        request.title = title;
        QMPictureCopyMaker::shared().request(request, nullptr, nullptr);
    };
}

QString QMPreviewGenerator::withPlaceholdersSharingTheirFile(QString page) const
{
    // To the web engine each address is a picture of its own, fetched, decoded and drawn apart:
    // two dozen placeholders under addresses of their own held the page's load up by a sixth of a
    // second. So they load one file, and keep their own addresses where the page's script reads
    // them. An address the page writes otherwise (no match here) loads as it is, as before.
    if (m_placeholders.isEmpty())
        return page;
    // Escaped as the merge wrote them, or an address with a quote in it (a home such as
    // /home/d'arcy) would match nothing and every placeholder load a file of its own.
    const QString shared = dw::escapedHTMLAttribute(QUrl::fromLocalFile(placeholderFile()).toString());
    for (const Placeholder& placeholder : m_placeholders) {
        const QString own = dw::escapedHTMLAttribute(placeholder.address);
        page.replace(QStringLiteral("src=\"") + own + u'"',
                     QStringLiteral("src=\"") + shared + QStringLiteral("\" data-qv-address=\"") + own + u'"');
    }
    return page;
}

std::optional<std::pair<QString, QString>> QMPreviewGenerator::takeMadeCopy(const QMEbayImage& picture)
{
    const auto placeholder = m_placeholders.find(&picture);
    if (placeholder == m_placeholders.end() || picture.isWaitingForFile())
        return std::nullopt;
    auto& cache = QMPreviewImageCache::sharedCache();
    const CopySizes sizes = copySizesForItem(*m_item);
    const QString imageID = picture.imageFilePath();
    const QStringList& valid = sizes.supersize ? cache.validSupersizeImageIDs() : cache.validImageIDs();
    if (!cache.validCacheForSize(sizes.cache) || imageID.isEmpty() || !valid.contains(imageID))
        return std::nullopt;
    const QString copyPath = cache.copyPathForImageID(imageID, sizes.supersize);
    if (!copyPath.isEmpty() && !QFileInfo::exists(copyPath))
        return std::nullopt;
    const QString address = copyPath.isEmpty() ? picture.imageURL() : QUrl::fromLocalFile(copyPath).toString();
    const QString shownAddress = placeholder->address;
    const auto owner = m_pictureForAddress.take(shownAddress);
    placeholder->shown->setImageURL(address);
    if (!address.isEmpty() && owner) {
        m_pictureForAddress.insert(address, owner);
        m_addressForPicture.insert(&picture, address);
    } else {
        m_addressForPicture.remove(&picture);
    }
    if (placeholder->waitingForFile)
        --m_picturesWaitingForFiles;
    --m_placeholdersShown;
    m_placeholders.erase(placeholder);
    m_madeCopies.insert(shownAddress, address);
    return std::pair{shownAddress, address};
}

void QMPreviewGenerator::computeImageURLsForItem()
{
    auto& cache = QMPreviewImageCache::sharedCache();
    const CopySizes sizes = copySizesForItem(*m_item);
    const bool supersize = sizes.supersize;
    cache.setLastSize(sizes.cache);
    const QSizeF copySize = sizes.copy;
    const quint64 changes = QMPreviewImageCache::changeCount();

    // The page shows a copy of the listing whose pictures carry the addresses of their preview
    // copies; the listing's own pictures keep the addresses they have (an upload sets those). The
    // copy holds the location defaults that every send gives the listing, so that the page shows
    // the location, country and currency eBay will get, before the first send as after it.
    m_previewItem = std::make_shared<QMEbayItem>();
    m_previewItem->takeValuesFromItem(*m_item);
    m_previewItem->setUniqueID(m_item->uniqueID());
    QMPreferencesManager::sharedInstance().copyLocationDefaultsToItem(*m_previewItem);

    const auto gallery = m_item->galleryImage();
    const QString placeholder = placeholderFile();
    // Placeholder addresses are this page's own, so that a copy handed to the page shown never
    // lands on a later page's placeholder at the same position.
    static std::atomic<quint64> pages = 0;
    const QString page = QString::number(++pages);
    QList<std::shared_ptr<QMEbayImage>> shown;
    int position = 0;
    for (const auto& picture : m_item->images()) {
        if (!picture)
            continue;
        // Each picture shown as the placeholder has an address of its own, so that the page's
        // drags and removals still lead to it.
        QUrl placeholderAddress = QUrl::fromLocalFile(placeholder);
        placeholderAddress.setFragment(page + u'-' + QString::number(position++));
        std::shared_ptr<QMEbayImage> copy;
        QString address;
        const bool waiting = picture->isWaitingForFile();
        if (waiting) {
            // Its file is being written (a document just opened): nothing of it is read now, and
            // the document builds the page again once the files are there.
            copy = std::make_shared<QMEbayImage>(placeholder, QString());
            copy->setName(picture->name());
            copy->setIsGalleryImage(picture->isGalleryImage());
            address = placeholderAddress.toString();
            m_placeholders.insert(picture.get(), {address, copy, true});
            ++m_picturesWaitingForFiles;
            ++m_placeholdersShown;
        } else {
            copy = picture->copy();
            if (!picture->isURLBased() && !QFileInfo::exists(picture->imageFilePath())) {
                shown << copy;
                if (picture == gallery)
                    m_galleryImage = copy;
                continue;
            }
            address = picture->imageURL();
        }
        shown << copy;
        if (picture == gallery)
            m_galleryImage = copy;
        if (!waiting && !picture->isURLBased()) {
            const QString imageID = picture->imageFilePath();
            const QStringList& valid = supersize ? cache.validSupersizeImageIDs() : cache.validImageIDs();
            const QString copyPath = cache.copyPathForImageID(imageID, supersize);
            // A copy whose file has gone (the temporary folder is cleared at start and quit) is
            // made again.
            const bool reusable = valid.contains(imageID) && (copyPath.isNull() || QFileInfo::exists(copyPath));
            if (reusable) {
                if (!copyPath.isEmpty())
                    address = QUrl::fromLocalFile(copyPath).toString();
            } else {
                address = placeholderAddress.toString();
                m_placeholders.insert(picture.get(), {address, copy, false});
                ++m_placeholdersShown;
                requestCopy(picture, copySize, supersize, changes);
            }
        }
        copy->setImageURL(address);
        if (!address.isEmpty()) {
            m_pictureForAddress.insert(address, picture);
            m_addressForPicture.insert(picture.get(), address);
        }
        if (!m_firstImage)
            m_firstImage = copy;
    }
    m_previewItem->setImages(shown);
    m_imageURLs = m_previewItem->imageURLsForAddItemRequest();
}

void QMPreviewGenerator::requestCopy(const std::shared_ptr<QMEbayImage>& picture, const QSizeF& copySize,
                                     bool supersize, quint64 changes)
{
    ++m_pendingCopies->count;
    requestCachedCopy(*picture, m_item->title(), {QSizeF(), copySize, supersize}, changes,
                      [pending = std::weak_ptr<PendingCopies>(m_pendingCopies), picture] {
                          const auto state = pending.lock();
                          if (!state)
                              return;
                          // Held here: a handler may drop the generator, and the state with it.
                          const auto made = state->made;
                          if (made)
                              made(picture);
                          if (--state->count == 0 && state->ready)
                              state->ready();
                      });
}

int QMPreviewGenerator::pictureCopiesPending() const
{
    return m_pendingCopies->count;
}

void QMPreviewGenerator::setPictureCopiesReadyHandler(std::function<void()> handler)
{
    m_pendingCopies->ready = std::move(handler);
}

void QMPreviewGenerator::setPictureCopyMadeHandler(std::function<void(const std::shared_ptr<QMEbayImage>&)> handler)
{
    m_pendingCopies->made = std::move(handler);
}

void QMPreviewGenerator::computeAttributesDataForItem()
{
    QVariantList sets;
    const auto source = QMCategoryDataSource::installed();
    const qint64 siteID = m_item->siteID();
    QList<qint64> categories;
    for (qint64 category : {qint64(m_item->category()), qint64(m_item->category2())}) {
        if (category > 0)
            categories << category;
    }
    // What could not be read now shows nothing: the window's page is made again once the category
    // data can be read, and a request built meanwhile is refused by its answer record.
    const auto setIDs = source && !categories.isEmpty() ? source->characteristicSetIDsForCategoryIDs(categories, siteID)
                                                        : QMCategoryAnswer<QList<qint64>>::answered({});
    for (qint64 setID : setIDs.isAnswered() ? setIDs.value() : QList<qint64>()) {
        const auto name = source->characteristicSetNameForSetID(setID, siteID);
        if (!name.isAnswered() || name.value().endsWith(QStringLiteral("Return Policy")))
            continue;
        const QVariantMap chosen = m_item->attributeValuesForSetID(QString::number(setID)).toMap();
        if (chosen.isEmpty())
            continue;
        const auto answer = source->sortedAttributesForAttributeSet(setID, siteID);
        if (!answer.isAnswered() || !answer.value())
            continue;
        const auto& attributes = answer.value();
        QVariantList entries;
        for (const QMCategoryAttribute& attribute : *attributes) {
            const QVariantList values = chosen.value(QString::number(attribute.identifier)).toList();
            if (values.isEmpty())
                continue;
            QStringList texts;
            for (const QVariant& value : values)
                texts << chosenValueText(value);
            // Plain text: the page writes values as text of its own.
            entries << entry(attribute.labelVisible ? attribute.label + u':' : QStringLiteral(""),
                             texts.join(QStringLiteral(", ")));
        }
        if (!entries.isEmpty())
            sets << QVariantMap{{QStringLiteral("name"), name.value()}, {QStringLiteral("values"), entries}};
    }
    m_attributeSets = rowRepresentationForSets(sets, m_item->customItemSpecifics());
}

QVariantList QMPreviewGenerator::rowRepresentationForSets(const QVariantList& sets, const QVariantMap& customSpecifics)
{
    QVariantList result;
    for (const QVariant& set : sets) {
        const QVariantMap values = set.toMap();
        result << QVariantMap{{QStringLiteral("name"), values.value(QStringLiteral("name"))},
                              {QStringLiteral("rows"), twoColumnRows(values.value(QStringLiteral("values")).toList())}};
    }
    if (!customSpecifics.isEmpty()) {
        QVariantList entries;
        for (auto it = customSpecifics.constBegin(); it != customSpecifics.constEnd(); ++it)
            entries << entry(it.key() + u':', customSpecificText(it.value()));
        result << QVariantMap{{QStringLiteral("name"), QStringLiteral(" ")},
                              {QStringLiteral("rows"), twoColumnRows(entries)}};
    }
    return result;
}
