// The questions the application asks of a listing: its pictures and their orders, its state and
// state icon, and the display and sort values of the listings overview.

#include "model/QMEbayItem.h"

#include "model/QMCategoryDataSource.h"
#include "model/QMCategoryNameSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMPreferencesManager.h"
#include "model/QMStoredAmount.h"

#include "DWKit/NSObject+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/core/Clock.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QFileInfo>

namespace {

using Pictures = QList<std::shared_ptr<QMEbayImage>>;

// Pairs an item state with the text that the listing's state field stores for it.
struct StateName
{
    QMEbayItemState state;
    const char* text;
};

// Both state conversions scan this table in order and take the first exact match. The texts are
// case-sensitive, so "AuctionWithNoBids" matches only with its capitals.
const StateName kStates[] = {
    {QMEbayItemStateTemplate, "templateItem"},
    {QMEbayItemStateTemplateWithWarning, "templateItemWithWarning"},
    {QMEbayItemStateTemplateWithError, "templateItemWithError"},
    {QMEbayItemStateAddedTemplate, "addedTemplateItem"},
    {QMEbayItemStateAuctionWithNoBids, "AuctionWithNoBids"},
    {QMEbayItemStateAuction, "auctionItem"},
    {QMEbayItemStateFinished, "finishedAuctionItem"},
    {QMEbayItemStateFinishedSuccessfully, "finishedSuccessfullyAuctionItem"},
};

// Collects the picture addresses in the given order and skips any picture whose URL is empty. With
// a logFormat, each skipped picture's name is logged; with nullptr, skipped pictures are dropped
// silently. Example: three pictures where the second has no URL give a list of two addresses.
QStringList addressesOf(const Pictures& pictures, const char* logFormat)
{
    QStringList addresses;
    for (const auto& picture : pictures) {
        if (picture->imageURL().isEmpty()) {
            if (logFormat)
                QMLog(logFormat, picture->name());
            continue;
        }
        addresses << picture->imageURL();
    }
    return addresses;
}

} // namespace

// Pictures

namespace {

// A picture whose file is being written (a document just opened) has one as far as the listing is
// concerned: asking for its path would wait for the writing.
bool hasFileOrIsGettingOne(const QMEbayImage& picture)
{
    return picture.isWaitingForFile() || QFileInfo::exists(picture.imageFilePath());
}

} // namespace

// Keeps images() in their stored order. URL-based pictures are kept without any check. A local
// picture is dropped only when it has no file on disk and none is being written.
Pictures QMEbayItem::existingImages() const
{
    Pictures result;
    for (const auto& picture : images()) {
        if (picture->isURLBased() || hasFileOrIsGettingOne(*picture))
            result << picture;
    }
    return result;
}

// Moves a gallery picture to the front of the existing pictures. Example: A, G (gallery), B gives
// G, A, B.
Pictures QMEbayItem::sortedImages() const
{
    Pictures result;
    for (const auto& picture : existingImages()) {
        // The emptiness test only matters when the gallery picture already comes first: it is
        // simply appended. If several pictures are marked, the last marked one ends up in front.
        if (picture->isGalleryImage() && !result.isEmpty())
            result.prepend(picture);
        else
            result << picture;
    }
    return result;
}

// The pictures shown inside the description start from the sorted pictures. The gallery picture is
// removed unless the preferences include it. Local pictures are skipped when EPS is used. The
// first candidate is skipped unless the includeFirstServerImageInDescription default is set.
Pictures QMEbayItem::imagesForItemDescription() const
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    Pictures candidates = sortedImages();
    if (!preferences.includeGalleryImageInAuction()) {
        // galleryImage reads images() unfiltered, so removeOne may find nothing to remove when the
        // gallery picture has no file.
        if (const auto gallery = galleryImage())
            candidates.removeOne(gallery);
    }
    const bool useEPS = preferences.useEPS();
    const bool includeFirst = preferences.defaults().boolForKey(QStringLiteral("includeFirstServerImageInDescription"));
    Pictures result;
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const auto& picture = candidates.at(index);
        // Pictures for eBay's picture service appear in eBay's own gallery, not in the description.
        if (useEPS && !picture->isURLBased())
            continue;
        // The index counts candidates after the gallery picture is removed, not the pictures kept.
        // The first candidate may already have been dropped by the EPS test, and then nothing more
        // is skipped. Example: G, A, B with the gallery excluded gives candidates A, B; A is index
        // 0 and is left out.
        if (index == 0 && !includeFirst)
            continue;
        result << picture;
    }
    return result;
}

// With the own-server preference, only the first sorted picture is sent. A single picture is sent
// as it is. Otherwise every local picture is sent, plus a URL-based picture only when it comes
// first. Example: U, L1, L2 gives U, L1, L2, while L1, U gives L1 alone. With no pictures, the
// result is empty.
Pictures QMEbayItem::imagesForAddItemRequest() const
{
    Pictures candidates = sortedImages();
    if (QMPreferencesManager::sharedInstance().useOwnServer() && !candidates.isEmpty())
        return {candidates.first()};
    if (candidates.size() == 1)
        return candidates;
    Pictures result;
    for (const auto& picture : candidates) {
        if (!picture->isURLBased() || result.isEmpty())
            result << picture;
    }
    return result;
}

// Unlike the other lists, this reads images() unsorted. It keeps only local pictures that have a
// file or are getting one, so URL-based pictures are never uploaded here.
Pictures QMEbayItem::imagesToBeUploaded() const
{
    Pictures result;
    for (const auto& picture : images()) {
        if (!picture->isURLBased() && hasFileOrIsGettingOne(*picture))
            result << picture;
    }
    return result;
}

// No logging here: sorted pictures without a URL are dropped silently.
QStringList QMEbayItem::imageURLs() const
{
    return addressesOf(sortedImages(), nullptr);
}

QStringList QMEbayItem::auctionImageURLs() const
{
    return addressesOf(auctionImages(), "auctionImageURLs: Image URL nil for image %@");
}

QStringList QMEbayItem::imageURLsForItemDescription() const
{
    return addressesOf(imagesForItemDescription(), "imageURLsForItemDescription: Image URL nil for image %@");
}

QStringList QMEbayItem::imageURLsForAddItemRequest() const
{
    return addressesOf(imagesForAddItemRequest(), nullptr);
}

// Returns the first marked picture in stored order, or nullptr when none is marked.
// toggleGalleryImage clears every other mark before it sets one.
std::shared_ptr<QMEbayImage> QMEbayItem::galleryImage() const
{
    for (const auto& picture : images()) {
        if (picture->isGalleryImage())
            return picture;
    }
    return nullptr;
}

// A null picture, or one not in this listing, is ignored. Toggling the marked picture leaves the
// listing with no gallery picture. Otherwise every mark is cleared first, so this picture becomes
// the only one marked.
void QMEbayItem::toggleGalleryImage(const std::shared_ptr<QMEbayImage>& picture)
{
    if (!picture || !images().contains(picture))
        return;
    if (picture->isGalleryImage()) {
        picture->setIsGalleryImage(false);
        return;
    }
    for (const auto& other : images())
        other->setIsGalleryImage(false);
    picture->setIsGalleryImage(true);
}

void QMEbayItem::unloadCachedImages()
{
    for (const auto& picture : images())
        picture->unloadImage();
}

// Prefers the gallery picture, even one whose file is missing, since galleryImage does not filter.
// Without one it takes the first sorted picture. With no pictures it returns a null path.
QString QMEbayItem::pictureFileForProgressAnimation() const
{
    std::shared_ptr<QMEbayImage> picture = galleryImage();
    if (!picture) {
        const Pictures sorted = sortedImages();
        if (!sorted.isEmpty())
            picture = sorted.first();
    }
    return picture ? picture->imageFilePath() : QString();
}

// State

bool QMEbayItem::isTemplate() const
{
    // An empty or null state counts as a template. So does any table text whose state is at most
    // QMEbayItemStateAddedTemplate. Unknown text is not a template here, although
    // itemStateForDeprecatedStateString maps it to QMEbayItemStateTemplate.
    const QString& text = state();
    if (text.isEmpty())
        return true;
    for (const StateName& entry : kStates) {
        if (entry.state <= QMEbayItemStateAddedTemplate && text == QLatin1String(entry.text))
            return true;
    }
    return false;
}

bool QMEbayItem::updateItemState()
{
    if (isTemplate())
        return false;
    // An end time that cannot be parsed gives a time left of zero, which reads as still running.
    const QDateTime end = QMEbayTimeManager::sharedInstance().localDateFromEbayDateString(endTime());
    const double timeLeft = end.isValid() ? double(dw::now().msecsTo(end)) / 1000.0 : 0.0;
    QString newState;
    // Zero counts as running, so an end at this very moment still gives a running state. A running
    // listing has no bids only when nothing has been bid and nothing sold.
    if (timeLeft >= 0) {
        newState = bidCount() == 0 && quantitySold() == 0 ? QStringLiteral("AuctionWithNoBids")
                                                          : QStringLiteral("auctionItem");
    } else if (buyItNow()) {
        newState = quantitySold() > 0 ? QStringLiteral("finishedSuccessfullyAuctionItem")
                                      : QStringLiteral("finishedAuctionItem");
    } else if (bidCount() <= 0 || (useReservePrice() && QMStoredAmount::read(currentBid()).value() <
                                                            QMStoredAmount::read(reservePrice()).value())) {
        newState = QStringLiteral("finishedAuctionItem");
    } else {
        newState = QStringLiteral("finishedSuccessfullyAuctionItem");
    }
    bool changed = false;
    // changeValue sets changed. Only a real change marks the listing, so repeated calls on an
    // unchanged listing leave the flag alone.
    dw::changeValue(*this, newState, QStringLiteral("state"), &changed);
    if (changed)
        setWasChangedToYes();
    return changed;
}

// The state is updated first, so this call can change and mark the listing; that is why it is not
// const.
bool QMEbayItem::hasEnded()
{
    updateItemState();
    return state() == QLatin1String("finishedSuccessfullyAuctionItem") ||
           state() == QLatin1String("finishedAuctionItem");
}

bool QMEbayItem::endedSuccessfully()
{
    updateItemState();
    return state() == QLatin1String("finishedSuccessfullyAuctionItem");
}

void QMEbayItem::resetErrorState()
{
    // Clearing an error gives addedTemplateItem once any auction was started from this listing,
    // and templateItem otherwise.
    setState(startedAuctionItemIDs().isEmpty() ? QStringLiteral("templateItem") : QStringLiteral("addedTemplateItem"));
}

QMEbayItemState QMEbayItem::itemState() const
{
    // A null state is QMEbayItemStateNone. An empty but non-null state finds no table entry and
    // comes back as QMEbayItemStateTemplate.
    if (state().isNull())
        return QMEbayItemStateNone;
    return itemStateForDeprecatedStateString(state());
}

void QMEbayItem::setItemState(int value)
{
    setState(deprecatedStateStringForItemState(value));
}

QMEbayItemState QMEbayItem::itemStateForDeprecatedStateString(const QString& text)
{
    if (text.isNull()) {
        QMLog("Found nil deprecated state");
        return QMEbayItemStateNone;
    }
    for (const StateName& entry : kStates) {
        if (text == QLatin1String(entry.text))
            return entry.state;
    }
    return QMEbayItemStateTemplate;
}

// QMEbayItemStateTemplate is skipped in the loop, and values without an entry also fall through,
// so both give templateItem.
QString QMEbayItem::deprecatedStateStringForItemState(int value)
{
    for (const StateName& entry : kStates) {
        if (entry.state == value && entry.state != QMEbayItemStateTemplate)
            return QString::fromLatin1(entry.text);
    }
    return QStringLiteral("templateItem");
}

// Picks the image by exact state text; any other text, addedTemplateItem among them, gives
// TemplateItemState. Only template images get a prefix, and BIN wins over Store. Example:
// templateItemWithError for a fixed-price store item gives BINTemplateWithErrorItemState.
QString QMEbayItem::imageNameForState(const QString& state, bool isStoreItem, bool isFixedPriceItem)
{
    static const std::pair<const char*, const char*> names[] = {
        {"AuctionWithNoBids", "AuctionWithNoBidsItemState"},
        {"auctionItem", "AuctionItemState"},
        {"finishedAuctionItem", "FinishedAuctionItemState"},
        {"finishedSuccessfullyAuctionItem", "FinishedSuccessfullyAuctionItemState"},
        {"templateItemWithWarning", "TemplateWithWarningItemState"},
        {"templateItemWithError", "TemplateWithErrorItemState"},
    };
    QString name = QStringLiteral("TemplateItemState");
    for (const auto& [text, image] : names) {
        if (state == QLatin1String(text))
            name = QString::fromLatin1(image);
    }
    if (name.startsWith(QLatin1String("Template"))) {
        if (isFixedPriceItem)
            name.prepend(QLatin1String("BIN"));
        else if (isStoreItem)
            name.prepend(QLatin1String("Store"));
    }
    return name;
}

// Overview values

QMCategoryAnswer<bool> QMEbayItem::canUseCustomSpecifics() const
{
    using Answer = QMCategoryAnswer<bool>;
    // Without a category, or without an installed category data source, the answer is a definite
    // false.
    if (category() < 1)
        return Answer::answered(false);
    const auto source = QMCategoryDataSource::installed();
    if (!source)
        return Answer::answered(false);
    // transform keeps the answer's state and maps a found category to its flag. A category that is
    // not found counts as false.
    const auto allows = [&](qint64 categoryID) {
        return source->categoryForCategoryID(categoryID, siteID()).transform([](const auto& found) {
            return found && found->supportsCustomSpecifics;
        });
    };
    const auto first = allows(category());
    // The second category is asked only after a definite no from the first and only when a second
    // category is set. An unanswered first result is passed on as it is, so a store that could not
    // be read is not covered up by the second category.
    if (!first.isAnswered() || first.value() || !hasCategory2())
        return first;
    return allows(category2());
}

namespace {

// The name of a category of the listing's site: kept by the caller when `keep` comes back set.
QString nameOfCategory(qint64 siteID, qint64 categoryID, bool* keep)
{
    *keep = true;
    // Category 0 means unset, and its text is kept in the cache like a real name.
    if (categoryID == 0)
        return dw::localized("Category not set");
    const auto source = QMCategoryNameSource::installed();
    // With no name source installed, the answer is an answered null name, which ends as "Category
    // not found" and is kept.
    const auto name =
        source ? source->categoryNameForSiteID(siteID, categoryID) : QMCategoryAnswer<QString>::answered(QString());
    if (!name.isAnswered()) {
        // The store could not be read: what is said now is no name to keep with the listing.
        *keep = false;
        return name.state() == QMCategoryDataState::Missing ? dw::localized("Category not found")
                                                            : QMCategoryDataSource::titleForState(name.state());
    }
    return name.value().isNull() ? dw::localized("Category not found") : name.value();
}

} // namespace

// A null cache means the name was not looked up yet; an empty cached name would be returned as it
// is. setCategory clears this cache.
QString QMEbayItem::categoryName()
{
    if (!cachedCategoryName().isNull())
        return cachedCategoryName();
    bool keep = false;
    QString name = nameOfCategory(siteID(), category(), &keep);
    if (keep)
        setCachedCategoryName(name);
    return name;
}

// Works like categoryName for the second category; setCategory2 clears this cache.
QString QMEbayItem::category2Name()
{
    if (!cachedCategory2Name().isNull())
        return cachedCategory2Name();
    bool keep = false;
    QString name = nameOfCategory(siteID(), category2(), &keep);
    if (keep)
        setCachedCategory2Name(name);
    return name;
}

QString QMEbayItem::indicatedStartingBid() const
{
    return useStartingBid() ? minimumBid() : QStringLiteral("--");
}

QString QMEbayItem::indicatedBuyItNow() const
{
    return buyItNow() ? buyItNowPrice() : QStringLiteral("--");
}

QString QMEbayItem::indicatedQuantity() const
{
    // A listing that does not use a quantity shows 1.
    return useQuantity() ? QString::number(quantity()) : QStringLiteral("1");
}

double QMEbayItem::currentBidSorting() const
{
    // Example: a stored bid of 25 with no bids and no sales sorts as 0.0025.
    const double bid = QMStoredAmount::read(currentBid()).value();
    // Listings with neither bids nor sales sort below every listing with some.
    return bidCount() == 0 && quantitySold() == 0 ? bid / 10000.0 : bid;
}

double QMEbayItem::buyItNowSorting() const
{
    return QMStoredAmount::read(indicatedBuyItNow()).value();
}

int QMEbayItem::quantitySorting() const
{
    return dw::intValue(indicatedQuantity());
}

int QMEbayItem::startingBidSorting() const
{
    // Without a starting bid the sort value is -1. The amount is cut to an int, so 9.99 sorts as
    // 9.
    return useStartingBid() ? int(QMStoredAmount::read(indicatedStartingBid()).value()) : -1;
}

double QMEbayItem::profit() const
{
    // Only the listing fee counts, as a loss: a fee of 0.35 gives -0.35, and empty fee text gives
    // 0.
    return listingFee().isEmpty() ? 0.0 : -QMStoredAmount::read(listingFee()).value();
}

// Attribute sets

QVariantMap QMEbayItem::attributeForSetID(const QString& setID) const
{
    // A missing set gives an empty map, since the invalid QVariant that value() returns converts
    // to an empty map.
    return attributeSets().value(setID).toMap();
}

QVariant QMEbayItem::attributeValuesForSetID(const QString& setID) const
{
    return attributeForSetID(setID).value(QStringLiteral("values"));
}

// Adds each set's values, counting the keys of a map or the entries of a list; values of any other
// type add nothing.
int QMEbayItem::attributeCount() const
{
    int count = 0;
    for (const QVariant& set : attributeSets()) {
        const QVariant values = set.toMap().value(QStringLiteral("values"));
        if (values.typeId() == QMetaType::QVariantMap)
            count += int(values.toMap().size());
        else if (values.typeId() == QMetaType::QVariantList)
            count += int(values.toList().size());
    }
    return count;
}
