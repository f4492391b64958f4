/*
 * Applies eBay's listing rules to items: conditions, reserve price and Best Offer eligibility,
 * durations, payment and enhancement options, custom specifics, shipping services, and the text of
 * the category field. Category questions go through the installed QMCategoryDataSource, the answer
 * record during a build, and return a QMCategoryAnswer so that a store that could not be read
 * stays apart from a "no". Site facts come from the QMSiteDescriptionManager shared instance.
 * Category 0 is unset and is answered without asking.
 */
#include "model/QMEBayBussinessLogic.h"

#include "model/DWEbayPreferencesManager.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <algorithm>

namespace {

// The site manager takes durations and shipping services by site text, but payment options and
// enhancements by number.
QString siteText(qint64 siteID)
{
    return dw::format(QStringLiteral("%ld"), qlonglong(siteID));
}

using CategoryAnswer = QMCategoryAnswer<std::optional<QMCategoryInfo>>;

// Without a source installed no category is known: an answered "not found".
CategoryAnswer findCategory(qint64 categoryID, qint64 siteID)
{
    const auto source = QMCategoryDataSource::installed();
    return source ? source->categoryForCategoryID(categoryID, siteID) : CategoryAnswer::answered(std::nullopt);
}

QList<QMCategoryCondition> sortedByIndex(QList<QMCategoryCondition> conditions)
{
    // Stable sort keeps the set's own order for conditions with equal index.
    std::stable_sort(conditions.begin(), conditions.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    return conditions;
}

template<class Value>
bool allItemsAgree(const QList<std::shared_ptr<QMEbayItem>>& items, Value (*valueOf)(const QMEbayItem&))
{
    // An empty list agrees trivially, and the lambda that reads the first item then never runs.
    return std::all_of(items.begin(), items.end(),
                       [&](const auto& item) { return valueOf(*item) == valueOf(*items.first()); });
}

} // namespace

QMCategoryAnswer<std::optional<QMCategoryInfo>> QMEBayBussinessLogic::categoryOfItem(const QMEbayItem& item)
{
    // Category 0 is answered nullopt without asking, so every flag built on it comes out false.
    if (item.category() == 0)
        return CategoryAnswer::answered(std::nullopt);
    return findCategory(item.category(), item.siteID());
}

QMCategoryAnswer<bool> QMEBayBussinessLogic::itemRequiresConditionFlag(const QMEbayItem& item)
{
    return categoryOfItem(item).transform([](const auto& category) { return category && category->conditionRequired; });
}

QMCategoryAnswer<bool> QMEBayBussinessLogic::itemSupportsConditionFlag(const QMEbayItem& item)
{
    // A category with a condition set counts even when the set is empty.
    return categoryOfItem(item).transform(
        [](const auto& category) { return category && category->conditionSet.has_value(); });
}

QMCategoryAnswer<std::optional<QList<QMCategoryCondition>>>
QMEBayBussinessLogic::allowedConditionsForItem(const QMEbayItem& item)
{
    // Not found gives nullopt; found gives its conditions sorted by index, empty when it has no
    // set.
    return categoryOfItem(item).transform([](const auto& category) -> std::optional<QList<QMCategoryCondition>> {
        if (!category)
            return std::nullopt;
        return sortedConditionsForCategory(*category);
    });
}

QList<QMCategoryCondition> QMEBayBussinessLogic::sortedConditionsForCategory(const QMCategoryInfo& category)
{
    return sortedByIndex(category.conditionSet.value_or(QList<QMCategoryCondition>()));
}

QList<QMCategoryCondition>
QMEBayBussinessLogic::sortedIntersectingConditionsForCategories(const QList<QMCategoryInfo>& categories)
{
    // Whether a category has contributed yet is kept apart from the running set itself: an empty
    // intersection means "no condition fits every category" and must not take the next category's
    // conditions whole, as an empty set that nobody filled yet does.
    std::optional<QList<QMCategoryCondition>> common;
    // Categories without a set or with an empty one are skipped and restrict nothing. Example:
    // {1,2,3}, then none, then {2,4} gives {2}; a further {5} gives {}, and a later {1} leaves it
    // empty.
    for (const QMCategoryInfo& category : categories) {
        if (!category.conditionSet || category.conditionSet->isEmpty())
            continue;
        // The guard on an empty set matters because intersectingConditions() returns its second
        // list whole when the first is empty.
        if (!common)
            common = *category.conditionSet;
        else if (!common->isEmpty())
            common = intersectingConditions(*common, *category.conditionSet);
    }
    return sortedByIndex(common.value_or(QList<QMCategoryCondition>()));
}

QMCategoryAnswer<QList<QMCategoryCondition>>
QMEBayBussinessLogic::sortedConditionsForCategoriesOfItem(const QMEbayItem& item)
{
    QList<QMCategoryInfo> categories;
    QList<qint64> seen;
    // A second category equal to the first, or 0, is skipped, so no category is asked twice or
    // counted twice.
    for (const qint64 categoryID : {qint64(item.category()), qint64(item.category2())}) {
        if (categoryID == 0 || seen.contains(categoryID))
            continue;
        seen.append(categoryID);
        const auto category = findCategory(categoryID, item.siteID());
        // A category that could not be read is not one without conditions.
        if (!category.isAnswered())
            return QMCategoryAnswer<QList<QMCategoryCondition>>::unanswered(category.state());
        // A category that is not found adds no conditions and does not empty the intersection.
        if (category.value())
            categories.append(*category.value());
    }
    return QMCategoryAnswer<QList<QMCategoryCondition>>::answered(
        sortedIntersectingConditionsForCategories(categories));
}

QList<QMCategoryCondition> QMEBayBussinessLogic::intersectingConditions(const QList<QMCategoryCondition>& conditions,
                                                                        const QList<QMCategoryCondition>& others)
{
    // Conditions match by identifier only; the first list's order and names are kept.
    if (conditions.isEmpty())
        return others;
    QList<QMCategoryCondition> common;
    for (const QMCategoryCondition& condition : conditions) {
        const bool shared = std::any_of(others.begin(), others.end(),
                                        [&](const auto& other) { return other.identifier == condition.identifier; });
        if (shared)
            common.append(condition);
    }
    return common;
}

QMCategoryAnswer<std::optional<qint64>> QMEBayBussinessLogic::conditionIDFromConditionString(const QString& name,
                                                                                             const QMEbayItem& item)
{
    // An empty name is answered nullopt without asking the store.
    if (name.isEmpty())
        return QMCategoryAnswer<std::optional<qint64>>::answered(std::nullopt);
    // The first condition in index order whose name matches ignoring case gives the ID; no match,
    // or a category not found, gives nullopt.
    return allowedConditionsForItem(item).transform([&name](const auto& conditions) -> std::optional<qint64> {
        for (const QMCategoryCondition& condition : conditions.value_or(QList<QMCategoryCondition>()))
            if (dw::isEqualToStringIgnoringCase(condition.name, name))
                return condition.identifier;
        return std::nullopt;
    });
}

QMCategoryAnswer<bool> QMEBayBussinessLogic::reservePriceAllowedForItem(const QMEbayItem& item)
{
    // Buy It Now without a starting bid is fixed price and takes no reserve, answered without
    // asking; Buy It Now with a starting bid still asks the category.
    if (item.category() == 0 || (item.buyItNow() && !item.useStartingBid()))
        return QMCategoryAnswer<bool>::answered(false);
    return categoryOfItem(item).transform(
        [](const auto& category) { return category && category->reservePriceAllowed; });
}

QMCategoryAnswer<bool> QMEBayBussinessLogic::bestOfferAllowedForItem(const QMEbayItem& item)
{
    // Best Offer needs Buy It Now without a starting bid and a set category; any other item is
    // answered false without asking.
    if (item.category() == 0 || item.useStartingBid() || !item.buyItNow())
        return QMCategoryAnswer<bool>::answered(false);
    return categoryOfItem(item).transform([](const auto& category) { return category && category->supportsBestOffer; });
}

QVariantMap QMEBayBussinessLogic::durationsForItem(const QMEbayItem& item)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const QString site = siteText(item.siteID());
    return item.listAsClassifiedAd() ? sites.classifiedAdDurationsForSiteID(site) : sites.itemDurationForSiteID(site);
}

QVariantMap QMEBayBussinessLogic::durationsForItems(const QList<std::shared_ptr<QMEbayItem>>& items)
{
    // The result keeps only the duration keys every item has, with the first item's values.
    // Example: {3,5,7} and {5,7,10} give {5,7}.
    if (items.isEmpty())
        return QVariantMap();
    QVariantMap first = durationsForItem(*items.first());
    if (items.size() == 1)
        return first;
    QVariantMap common = first;
    for (const auto& item : items) {
        // The first item is skipped by pointer, since its durations are the starting set.
        if (item == items.first())
            continue;
        const QVariantMap durations = durationsForItem(*item);
        for (auto it = common.begin(); it != common.end();)
            it = durations.contains(it.key()) ? std::next(it) : common.erase(it);
    }
    return common;
}

QVariantList QMEBayBussinessLogic::allowedPaymentOptionsForItem(const QMEbayItem& item)
{
    return QMSiteDescriptionManager::sharedInstance().allowedPaymentOptionsForSiteID(item.siteID());
}

QVariantList QMEBayBussinessLogic::allowedListingEnhancementsForItem(const QMEbayItem& item)
{
    QVariantList all = QMSiteDescriptionManager::sharedInstance().allowedListingEnhancementsForSiteID(item.siteID());
    // Without a gallery image, enhancements flagged GalleryEnhancement are left out.
    if (item.hasGalleryImage())
        return all;
    QVariantList allowed;
    for (const QVariant& enhancement : all)
        if (!enhancement.toMap().value(QStringLiteral("GalleryEnhancement")).toBool())
            allowed.append(enhancement);
    return allowed;
}

QMCategoryAnswer<bool> QMEBayBussinessLogic::customSpecificsAvailableForFirstCategoryID(qint64 firstCategoryID,
                                                                                        qint64 secondCategoryID,
                                                                                        qint64 siteID)
{
    using Answer = QMCategoryAnswer<bool>;
    // A first category below 1 gives false without asking; a first that is not found gives false
    // without asking the second.
    if (firstCategoryID < 1)
        return Answer::answered(false);
    const auto first = findCategory(firstCategoryID, siteID);
    if (!first.isAnswered())
        return Answer::unanswered(first.state());
    if (!first.value())
        return Answer::answered(false);
    // The second category is asked only when the first does not take custom specifics and a second
    // category is set.
    if (first.value()->supportsCustomSpecifics || secondCategoryID < 1)
        return Answer::answered(first.value()->supportsCustomSpecifics);
    return findCategory(secondCategoryID, siteID).transform([](const auto& second) {
        return second && second->supportsCustomSpecifics;
    });
}

QMCategoryAnswer<bool> QMEBayBussinessLogic::itemCanUseCustomSpecifics(const QMEbayItem& item)
{
    return customSpecificsAvailableForFirstCategoryID(item.category(), item.category2(), item.siteID());
}

bool QMEBayBussinessLogic::shippingSurchargeAvailableOnSiteWithID(qint64 siteID, const QString& serviceCode)
{
    // Only sites 0 and 100 offer a surcharge, and only for service codes that begin exactly with
    // "UPS" or "FedEx".
    if (siteID != 0 && siteID != 100)
        return false;
    return serviceCode.startsWith(QLatin1String("UPS")) || serviceCode.startsWith(QLatin1String("FedEx"));
}

bool QMEBayBussinessLogic::canSelectDomesticShippingServiceForItemShippingOptions(const QMItemShippingOptions& options)
{
    // A single domestic service can be picked only with flat shipping, no international services,
    // at most one domestic service and not local pickup only.
    if (options.usesCalculatedShipping() || options.internationalShippingServiceCount() > 0 ||
        options.domesticShippingServiceCount() > 1)
        return false;
    return !options.localPickupOnly();
}

QList<QMEBayBussinessLogic::RemovedShippingService>
QMEBayBussinessLogic::removeUnsupportedShippingOptionsFromItem(QMEbayItem& item)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const QString site = siteText(item.siteID());
    QList<RemovedShippingService> removed;
    if (const auto& options = item.shippingOptions()) {
        for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
            const bool international = scope == QMShippingScope::International;
            const QVariantList offered = international ? sites.internationalShippingServicesForSiteID(site)
                                                       : sites.domesticShippingServicesForSiteID(site);
            QList<RemovedShippingService> fromList;
            // Walking backwards keeps the indexes not yet visited valid as services are removed.
            for (qsizetype i = options->shippingServiceCount(scope) - 1; i >= 0; --i) {
                const QString serviceID = options->idOfShippingServiceAtIndex(scope, i);
                if (QMSiteDescriptionManager::hasOfShippingServiceWithID(serviceID, offered))
                    continue;
                if (international)
                    QMLog("stripping international service with id %@", serviceID);
                else
                    QMLog("stripping domestic service with id %@", serviceID);
                // The fee is read before removal; prepend keeps each list's removals in their
                // original order, domestic ones before international.
                fromList.prepend({serviceID, options->feeForShippingServiceAtIndex(scope, i), international});
                options->removeShippingServiceAtIndex(scope, i);
            }
            removed << fromList;
        }
    }
    // The shipping panels observe this key for any change inside the options.
    Q_EMIT item.keyChanged(QStringLiteral("xShippingOptions"));
    return removed;
}

bool QMEBayBussinessLogic::itemsHaveSameSiteID(const QList<std::shared_ptr<QMEbayItem>>& items)
{
    return allItemsAgree<int>(items, [](const QMEbayItem& item) { return item.siteID(); });
}

bool QMEBayBussinessLogic::itemsHaveSameCategories(const QList<std::shared_ptr<QMEbayItem>>& items)
{
    // Category IDs are per site, so the categories agree only when the sites do.
    return itemsHaveSameSiteID(items) &&
           allItemsAgree<int>(items, [](const QMEbayItem& item) { return item.category(); }) &&
           allItemsAgree<int>(items, [](const QMEbayItem& item) { return item.category2(); });
}

bool QMEBayBussinessLogic::itemsHaveSameReturnPolicyAcceptedFlag(const QList<std::shared_ptr<QMEbayItem>>& items)
{
    return itemsHaveSameSiteID(items) &&
           allItemsAgree<bool>(items, [](const QMEbayItem& item) { return item.returnPolicyAccepted(); });
}

QString QMEBayBussinessLogic::urlForItem(const QMEbayItem& item)
{
    const bool sandbox = DWEbayPreferencesManager::sharedInstance().isRunningInSandbox();
    // The item page is the site's auctions URL, live or sandbox as the preferences say, with the
    // item ID appended.
    return dw::format(QStringLiteral("%@?ViewItem&item=%@"),
                      QMSiteDescriptionManager::sharedInstance().auctionsURLForSiteID(item.siteID(), sandbox),
                      item.itemID());
}

QMCategoryAnswer<QString> QMEBayBussinessLogic::categoryFieldValueForSiteID(qint64 siteID, qint64 categoryID,
                                                                            EmptyCategoryPath emptyPath)
{
    // Category 0 shows "Category not set" without asking the store.
    if (categoryID == 0)
        return QMCategoryAnswer<QString>::answered(dw::localized("Category not set"));
    const auto source = QMCategoryDataSource::installed();
    const auto path = source ? source->cachedCategoryPathForSiteID(siteID, categoryID)
                             : QMCategoryAnswer<QString>::answered(QString());
    return path.transform([emptyPath](const QString& found) {
        // IsMissing treats an empty path as not found; otherwise only a null path is. Without a
        // source the path is null, so both modes show "Category not found".
        const bool missing = emptyPath == EmptyCategoryPath::IsMissing ? found.isEmpty() : found.isNull();
        return missing ? dw::localized("Category not found") : found;
    });
}
