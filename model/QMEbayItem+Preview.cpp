// The listing as the page preview and the operations see it: snapshots, the description as HTML,
// eBay's rules as questions, and the fixed answers for what this edition does not have (item
// variations, inventory products, store details).

#include "model/QMEbayItem.h"

#include "model/QMArchiveValues_p.h"
#include "model/QMDescriptionHTMLConverter.h"
#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItemFieldValues_p.h"
#include "model/QMItemShippingOptions.h"

#include "platform/core/Localization.h"

#include <QHash>
#include <functional>

namespace {

// An answer as a page reads it: nothing where the category data could not answer.
QVariant flagValue(const QMCategoryAnswer<bool>& answer)
{
    // An unanswered question gives an invalid QVariant, not false, so the page can tell "no data"
    // from "not allowed".
    return answer.isAnswered() ? QVariant(answer.value()) : QVariant();
}

QVariant conditionsValue(const QMCategoryAnswer<std::optional<QList<QMCategoryCondition>>>& answer)
{
    // Unanswered and answered-with-nullopt both give nothing, while an answered empty list gives
    // an empty QVariantList.
    if (!answer.isAnswered() || !answer.value())
        return QVariant();
    const auto& conditions = answer.value();
    QVariantList list;
    // Each condition becomes a map with "identifier", "name" and "index", in the order the answer
    // lists them.
    for (const QMCategoryCondition& condition : *conditions)
        list << QVariantMap{{QStringLiteral("identifier"), condition.identifier},
                            {QStringLiteral("name"), condition.name},
                            {QStringLiteral("index"), condition.index}};
    return list;
}

using PreviewQuery = std::function<QVariant(const QMEbayItem&)>;

const QHash<QString, PreviewQuery>& previewQueries()
{
    // Built once and shared by every lookup. The keys are the names a preview asks for. The
    // entries from "hasVariations" on are fixed answers: false for hasVariations, and an invalid
    // QVariant for the rest.
    static const QHash<QString, PreviewQuery> table = {
        {QStringLiteral("infoDictionaryForOperations"),
         [](const QMEbayItem& item) { return QVariant(item.infoDictionaryForOperations()); }},
        {QStringLiteral("itemDescriptionAsHTMLString"),
         [](const QMEbayItem& item) { return QVariant(item.itemDescriptionAsHTMLString()); }},
        {QStringLiteral("hasFreeShippingService"),
         [](const QMEbayItem& item) { return QVariant(item.hasFreeShippingService()); }},
        {QStringLiteral("bestOfferAllowed"), [](const QMEbayItem& item) { return flagValue(item.bestOfferAllowed()); }},
        {QStringLiteral("reservePriceAllowed"),
         [](const QMEbayItem& item) { return flagValue(item.reservePriceAllowed()); }},
        {QStringLiteral("conditionsSupported"),
         [](const QMEbayItem& item) { return flagValue(item.conditionsSupported()); }},
        {QStringLiteral("allowedConditions"),
         [](const QMEbayItem& item) { return conditionsValue(item.allowedConditions()); }},
        {QStringLiteral("handlingTime"), [](const QMEbayItem& item) { return QVariant(item.handlingTime()); }},
        {QStringLiteral("usesSupersize"), [](const QMEbayItem& item) { return QVariant(item.usesSupersize()); }},
        {QStringLiteral("imagesToBeUploadedIncludeVariationImages"),
         [](const QMEbayItem& item) {
             // Picture lists go through qm::fields::objectsValue so the page receives them in the
             // same form as the other object fields.
             return qm::fields::objectsValue(item.imagesToBeUploadedIncludeVariationImages());
         }},
        {QStringLiteral("allVariationProductImages"),
         [](const QMEbayItem& item) { return qm::fields::objectsValue(item.allVariationProductImages()); }},
        {QStringLiteral("imageRefs"),
         [](const QMEbayItem& item) { return qm::fields::objectsValue(item.imageRefs()); }},
        {QStringLiteral("conditionName"),
         [](const QMEbayItem& item) { return qm::archive::textValue(item.conditionName()); }},
        {QStringLiteral("hasVariations"), [](const QMEbayItem&) { return QVariant(false); }},
        {QStringLiteral("variations"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("inventoryProduct"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("designProps"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("userProps"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("storeDetailsForSelectedStoreCategories"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("storeCategories"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("storeName"), [](const QMEbayItem&) { return QVariant(); }},
        {QStringLiteral("urlToStore"), [](const QMEbayItem&) { return QVariant(); }},
    };
    return table;
}

} // namespace

// An unknown key gives nullopt. A known key whose answer is empty gives an invalid QVariant, so
// callers can tell "not a preview key" from "no value".
std::optional<QVariant> QMEbayItem::previewValueForKey(const QMEbayItem& item, const QString& key)
{
    const auto it = previewQueries().constFind(key);
    if (it == previewQueries().constEnd())
        return std::nullopt;
    return (*it)(item);
}

QVariantMap QMEbayItem::infoDictionaryForOperations() const
{
    QVariantMap info;
    // uniqueID, title and itemID are skipped only when null, so an empty string is still inserted.
    // listingIdentity, documentPath and startedAuctionItemIDs are skipped when empty.
    if (!uniqueID().isNull())
        info.insert(QStringLiteral("uniqueID"), uniqueID());
    if (const QString identity = listingIdentity(); !identity.isEmpty())
        info.insert(QStringLiteral("listingIdentity"), identity);
    if (!documentPath().isEmpty())
        info.insert(QStringLiteral("documentPath"), documentPath());
    // siteID is always present, even when zero, unlike photoDisplayType, which appears only when
    // non-zero.
    info.insert(QStringLiteral("siteID"), siteID());
    if (photoDisplayType() != 0)
        info.insert(QStringLiteral("photoDisplayType"), photoDisplayType());
    if (!title().isNull())
        info.insert(QStringLiteral("title"), title());
    if (!itemID().isNull())
        info.insert(QStringLiteral("itemID"), itemID());
    if (const QStringList started = startedAuctionItemIDs(); !started.isEmpty())
        info.insert(QStringLiteral("startedAuctionItemIDs"), started);
    return info;
}

QString QMEbayItem::itemDescriptionAsHTMLString() const
{
    // The converter is looked up at every call, so a converter installed later takes effect on the
    // next conversion.
    return QMDescriptionHTMLConverter::installed()->htmlStringForAttributedString(itemDescriptionString());
}

bool QMEbayItem::hasFreeShippingService() const
{
    // A listing without shipping options has no free service.
    return shippingOptions() && shippingOptions()->hasFreeShippingService();
}

QMCategoryAnswer<bool> QMEbayItem::bestOfferAllowed() const
{
    return QMEBayBussinessLogic::bestOfferAllowedForItem(*this);
}

QMCategoryAnswer<bool> QMEbayItem::reservePriceAllowed() const
{
    return QMEBayBussinessLogic::reservePriceAllowedForItem(*this);
}

QMCategoryAnswer<bool> QMEbayItem::conditionsSupported() const
{
    return QMEBayBussinessLogic::itemSupportsConditionFlag(*this);
}

QMCategoryAnswer<std::optional<QList<QMCategoryCondition>>> QMEbayItem::allowedConditions() const
{
    return QMEBayBussinessLogic::allowedConditionsForItem(*this);
}

std::shared_ptr<QMEbayImage> QMEbayItem::imageAtIndex(qsizetype index) const
{
    // Negative or too-large indexes give nullptr instead of asserting.
    return index >= 0 && index < images().size() ? images().at(index) : nullptr;
}

QList<std::shared_ptr<QMEbayImage>> QMEbayItem::imageRefs() const
{
    QList<std::shared_ptr<QMEbayImage>> pictures;
    // Drops null entries and repeats of the same pointer while keeping first-seen order. For
    // example, [A, null, B, A] gives [A, B]. Each contains() is a linear scan.
    for (const auto& picture : images())
        if (picture && !pictures.contains(picture))
            pictures.append(picture);
    return pictures;
}

QString QMEbayItem::conditionName() const
{
    // Without a category there is nothing to look up, so a null string is returned rather than
    // "Not set".
    if (category() == 0)
        return QString();
    const auto answer = QMEBayBussinessLogic::sortedConditionsForCategoriesOfItem(*this);
    // When the category data could not answer, the state's title is shown in place of a condition
    // name.
    if (!answer.isAnswered())
        return QMCategoryDataSource::titleForState(answer.state());
    const QList<QMCategoryCondition>& candidates = answer.value();
    // An answered empty list means the category takes no condition at all.
    if (candidates.isEmpty())
        return dw::localized("Not supported");
    // Condition ID 0, or an ID missing from the category's list, both fall through to "Not set".
    if (conditionID() != 0) {
        for (const QMCategoryCondition& condition : candidates)
            if (condition.identifier == conditionID())
                return condition.name;
    }
    return dw::localized("Not set");
}
