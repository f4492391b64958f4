/*
 * Checks the listing rules of the business logic class. Category-based rules are tested against
 * FakeCategoryData filled with site 77's categories through ScopedCategoryData, and site rules
 * cover durations, payment options, enhancements, shipping surcharges and the removal of services
 * a site does not offer. Rules that read category data return a result with a state(), and
 * answeredValue, isYes and isNo read that result. The unreadable-data test marks site 77 as busy,
 * damaged or newer in the fake data and expects every such rule to report that state instead of a
 * value.
 */
#include "FakeCategoryData.h"

#include "model/DWEbayPreferencesManager.h"
#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"

#include "tests/support/TemporaryXdg.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A bare listing with only its site and categories set; the rows use 0 for no category.
std::shared_ptr<QMEbayItem> listing(int siteID, int category, int category2 = 0)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setSiteID(siteID);
    item->setCategory(category);
    item->setCategory2(category2);
    return item;
}

// Reduces conditions to their identifiers, so lists compare by ID and order alone.
QList<qint64> identifiers(const QList<QMCategoryCondition>& conditions)
{
    QList<qint64> ids;
    for (const auto& c : conditions)
        ids << c.identifier;
    return ids;
}

// Site 77: 100 requires a condition and offers New (1000) and Used (3000); 200 has a condition set
// without conditions; 300 has none; 400 allows reserve price, Best Offer and custom specifics.
void addSite77Categories(FakeCategoryData& data)
{
    // Added as Used before New, with indexes 2 and 1, so a result of New then Used shows sorting
    // by index rather than by insertion.
    QMCategoryInfo conditions = categoryWithConditions(100, {{condition(3000, "Used", 2), condition(1000, "New", 1)}});
    conditions.conditionRequired = true;
    data.addCategory(77, conditions);
    // An empty list and nullopt differ: the rows expect 200 to support conditions and 300 not to,
    // though both give an empty allowed list.
    data.addCategory(77, categoryWithConditions(200, QList<QMCategoryCondition>()));
    data.addCategory(77, categoryWithConditions(300, std::nullopt));
    QMCategoryInfo prices = categoryWithConditions(400, std::nullopt);
    prices.reservePriceAllowed = true;
    prices.supportsBestOffer = true;
    prices.supportsCustomSpecifics = true;
    data.addCategory(77, prices);
}

} // namespace

TEST(BusinessRules, ConditionsOfTheListingsCategory)
{
    ScopedCategoryData data;
    addSite77Categories(*data);
    struct Row
    {
        const char* name;
        int site;
        int category;
        bool required, supports;
        std::optional<QList<qint64>> allowed;
        std::optional<qint64> usedID;
    };
    // A category that is 0, not found, or of another site gives no allowed list at all, while a
    // found category gives a list even when it is empty. "used" matches the Used title regardless
    // of case, but only where the category offers it.
    const Row rows[] = {
        {"no category", 77, 0, false, false, std::nullopt, std::nullopt},
        {"conditions sorted by index", 77, 100, true, true, QList<qint64>{1000, 3000}, 3000},
        {"empty condition set", 77, 200, false, true, QList<qint64>{}, std::nullopt},
        {"no condition set", 77, 300, false, false, QList<qint64>{}, std::nullopt},
        {"category not found", 77, 999, false, false, std::nullopt, std::nullopt},
        {"category of another site", 3, 100, false, false, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = listing(row.site, row.category);
        EXPECT_EQ(answeredValue(QMEBayBussinessLogic::itemRequiresConditionFlag(*item)), row.required);
        EXPECT_EQ(answeredValue(QMEBayBussinessLogic::itemSupportsConditionFlag(*item)), row.supports);
        const auto allowed = answeredValue(QMEBayBussinessLogic::allowedConditionsForItem(*item));
        ASSERT_EQ(allowed.has_value(), row.allowed.has_value());
        if (allowed) {
            EXPECT_EQ(identifiers(*allowed), *row.allowed);
        }
        EXPECT_EQ(answeredValue(QMEBayBussinessLogic::conditionIDFromConditionString(QStringLiteral("used"), *item)),
                  row.usedID);
    }
    // An empty condition string finds no ID, even in a category that has conditions.
    EXPECT_EQ(answeredValue(QMEBayBussinessLogic::conditionIDFromConditionString(QString(), *listing(77, 100))),
              std::nullopt);
}

TEST(BusinessRules, ConditionsCommonToSeveralCategories)
{
    // Builds a category whose conditions get index 10 minus their ID, so common lists run from
    // high to low ID: conditions({1, 2}) alone gives 2, 1.
    const auto conditions = [](std::initializer_list<qint64> ids) {
        QList<QMCategoryCondition> list;
        for (qint64 id : ids)
            list << condition(id, "c", 10 - id); // index order opposite to identifier order
        return categoryWithConditions(0, list);
    };
    struct Row
    {
        const char* name;
        QList<QMCategoryInfo> categories;
        QList<qint64> common; // in index order
    };
    // Once a tried overlap has left the common set empty, later categories cannot refill it: {1,
    // 2}, then {3}, then {3, 4} stays empty rather than becoming {3}.
    const Row rows[] = {
        {"one category", {conditions({1, 2})}, {2, 1}},
        {"overlap", {conditions({1, 2, 3}), conditions({2, 3, 4})}, {3, 2}},
        {"categories without conditions are skipped",
         {categoryWithConditions(0, std::nullopt), conditions({1, 2}), categoryWithConditions(0, {{}}),
          conditions({2, 5})},
         {2}},
        {"no overlap stays empty", {conditions({1, 2}), conditions({3})}, {}},
        {"no overlap stays empty when more follow", {conditions({1, 2}), conditions({3}), conditions({3, 4})}, {}},
        {"no categories", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(identifiers(QMEBayBussinessLogic::sortedIntersectingConditionsForCategories(row.categories)),
                  row.common);
    }
    // The pairwise step takes the second set whole while the first is still unfilled, and keeps the
    // first set's own members otherwise.
    const QList<QMCategoryCondition> first = {condition(1, "ours", 1), condition(2, "ours", 2)};
    EXPECT_EQ(QMEBayBussinessLogic::intersectingConditions({}, first), first);
    EXPECT_EQ(QMEBayBussinessLogic::intersectingConditions(first, {condition(2, "theirs", 9)}),
              QList<QMCategoryCondition>{condition(2, "ours", 2)});
}

TEST(BusinessRules, ReservePriceAndBestOffer)
{
    ScopedCategoryData data;
    addSite77Categories(*data);
    struct Row
    {
        const char* name;
        int category;
        bool buyItNow, startingBid;
        bool reserve, bestOffer;
        bool reserveAsksCategory;
    };
    // The category is asked about a reserve only when the listing uses a starting bid or neither
    // price; fixed-price rows never ask. A category that cannot be found still gives no reserve.
    // Best Offer is allowed only for fixed price in a category that supports it.
    const Row rows[] = {
        {"auction", 400, false, true, true, false, true},
        {"auction with Buy It Now", 400, true, true, true, false, true},
        {"fixed price", 400, true, false, false, true, false},
        {"neither price", 400, false, false, true, false, true},
        {"category that allows neither", 100, true, false, false, false, false},
        {"category not found", 999, false, true, false, false, true},
        {"no category", 0, true, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = listing(77, row.category);
        item->setBuyItNow(row.buyItNow);
        item->setUseStartingBid(row.startingBid);
        // The lookup counter is reset for each row, so the check after the reserve rule counts
        // only that rule's lookups.
        data->lookups = 0;
        EXPECT_EQ(answeredValue(QMEBayBussinessLogic::reservePriceAllowedForItem(*item)), row.reserve);
        EXPECT_EQ(data->lookups > 0, row.reserveAsksCategory);
        EXPECT_EQ(answeredValue(QMEBayBussinessLogic::bestOfferAllowedForItem(*item)), row.bestOffer);
    }
}

// Every rule that asks the category data, asked while the site's stores cannot be read, says why
// (held by another program, damaged, of a newer version) and never answers "no", "none" or "not
// found": a reserve price, a condition or Best Offer read as not allowed would leave the request.
TEST(BusinessRules, EveryRuleOfUnreadableCategoryDataSaysWhyInsteadOfNo)
{
    ScopedCategoryData data;
    addSite77Categories(*data);
    // Category 100 as the second category brings the rules that read both categories into the
    // check.
    const auto auction = listing(77, 400, 100);
    auction->setUseStartingBid(true);
    const auto fixedPrice = listing(77, 400);
    fixedPrice->setBuyItNow(true);
    fixedPrice->setUseStartingBid(false);
    const struct
    {
        const char* name;
        std::function<QMCategoryDataState()> ask;
    } rules[] = {
        {"condition required", [&] { return QMEBayBussinessLogic::itemRequiresConditionFlag(*auction).state(); }},
        {"condition supported", [&] { return QMEBayBussinessLogic::itemSupportsConditionFlag(*auction).state(); }},
        {"allowed conditions", [&] { return QMEBayBussinessLogic::allowedConditionsForItem(*auction).state(); }},
        {"conditions of both categories",
         [&] { return QMEBayBussinessLogic::sortedConditionsForCategoriesOfItem(*auction).state(); }},
        {"condition by name",
         [&] { return QMEBayBussinessLogic::conditionIDFromConditionString(QStringLiteral("New"), *auction).state(); }},
        {"reserve price", [&] { return QMEBayBussinessLogic::reservePriceAllowedForItem(*auction).state(); }},
        {"Best Offer", [&] { return QMEBayBussinessLogic::bestOfferAllowedForItem(*fixedPrice).state(); }},
        {"custom specifics", [&] { return QMEBayBussinessLogic::itemCanUseCustomSpecifics(*auction).state(); }},
        {"the category field", [&] { return QMEBayBussinessLogic::categoryFieldValueForSiteID(77, 400).state(); }},
        {"the listing's custom specifics", [&] { return auction->canUseCustomSpecifics().state(); }},
    };
    const struct
    {
        const char* name;
        // A member pointer to one of the fake's site sets. Each trouble sets its own set to {77}
        // and clears it again after asking the rules.
        QSet<qint64> FakeCategoryData::*sites;
        QMCategoryDataState state;
    } troubles[] = {
        {"held by another program", &FakeCategoryData::busySites, QMCategoryDataState::Busy},
        {"damaged", &FakeCategoryData::damagedSites, QMCategoryDataState::Damaged},
        {"of a newer version", &FakeCategoryData::newerSites, QMCategoryDataState::NewerVersion},
    };
    for (const auto& trouble : troubles) {
        SCOPED_TRACE(trouble.name);
        ((*data).*trouble.sites) = {77};
        for (const auto& rule : rules) {
            SCOPED_TRACE(rule.name);
            EXPECT_EQ(rule.ask(), trouble.state);
        }
        // In place of a condition, the listing's condition name shows the title of the state.
        EXPECT_EQ(auction->conditionName(), QMCategoryDataSource::titleForState(trouble.state));
        ((*data).*trouble.sites).clear();
    }
    // With every set cleared, the same rules must answer normally, which shows that the states
    // came from the troubles alone.
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        EXPECT_EQ(rule.ask(), QMCategoryDataState::Answered) << "once the stores can be read";
    }
}

TEST(BusinessRules, DurationsPaymentOptionsAndEnhancementsOfTheSite)
{
    const auto auction = listing(0, 0);
    const auto ad = listing(0, 0);
    ad->setListAsClassifiedAd(true);
    const auto german = listing(77, 0);

    const QVariantMap auctionDurations = QMEBayBussinessLogic::durationsForItem(*auction);
    EXPECT_TRUE(auctionDurations.contains(QStringLiteral("7")));
    EXPECT_TRUE(auctionDurations.contains(QStringLiteral("GTC")));
    EXPECT_EQ(QMEBayBussinessLogic::durationsForItem(*ad).keys(),
              (QStringList{QStringLiteral("30"), QStringLiteral("90")}));
    EXPECT_TRUE(QMEBayBussinessLogic::durationsForItem(*listing(77, 0)).contains(QStringLiteral("GTC")));

    // No listings give no durations, rather than every duration.
    EXPECT_TRUE(QMEBayBussinessLogic::durationsForItems({}).isEmpty());
    EXPECT_EQ(QMEBayBussinessLogic::durationsForItems({german}), QMEBayBussinessLogic::durationsForItem(*german));
    // Only durations that every listing offers are kept: the ad's 30 and 90 against the other sets
    // leave just 30, and its value is the ad's own.
    const QVariantMap common = QMEBayBussinessLogic::durationsForItems({ad, german, auction});
    EXPECT_EQ(common.keys(), QStringList{QStringLiteral("30")});
    EXPECT_EQ(common.value(QStringLiteral("30")),
              QMEBayBussinessLogic::durationsForItem(*ad).value(QStringLiteral("30")));

    const auto optionIDs = [](const QVariantList& options) {
        QStringList ids;
        for (const QVariant& option : options)
            ids << option.toMap().value(QStringLiteral("OptionID")).toString();
        return ids;
    };
    // Payment options depend on the site: the money transfer option appears for 77 but not for 0,
    // and escrow appears for 100.
    EXPECT_TRUE(optionIDs(QMEBayBussinessLogic::allowedPaymentOptionsForItem(*german))
                    .contains(QStringLiteral("MoneyXferAccepted")));
    EXPECT_FALSE(optionIDs(QMEBayBussinessLogic::allowedPaymentOptionsForItem(*auction))
                     .contains(QStringLiteral("MoneyXferAccepted")));
    EXPECT_TRUE(optionIDs(QMEBayBussinessLogic::allowedPaymentOptionsForItem(*listing(100, 0)))
                    .contains(QStringLiteral("Escrow")));

    // Without a gallery picture the gallery enhancements are not offered; the order stays.
    const QVariantList all = QMSiteDescriptionManager::sharedInstance().allowedListingEnhancementsForSiteID(2);
    const QStringList withoutGallery =
        optionIDs(QMEBayBussinessLogic::allowedListingEnhancementsForItem(*listing(2, 0)));
    EXPECT_EQ(withoutGallery, (QStringList{QStringLiteral("BoldTitle"), QStringLiteral("Highlight"),
                                           QStringLiteral("Featured"), QStringLiteral("HomePageFeatured")}));
    // Strictly fewer than the site offers, so some enhancements were left out.
    EXPECT_LT(withoutGallery.size(), all.size());
}

TEST(BusinessRules, ShippingRules)
{
    struct Surcharge
    {
        qint64 site;
        const char* code;
        bool available;
    };
    // A surcharge depends on both site and exact code: the same UPS code is refused on another
    // site, a code that differs only in case is refused, and other carriers' codes are refused.
    const Surcharge surcharges[] = {
        {0, "UPSGround", true},  {100, "UPS2ndDay", true},   {0, "FedExHomeDelivery", true}, {3, "UPSGround", false},
        {0, "upsGround", false}, {0, "USPSPriority", false}, {77, "FedExGround", false},
    };
    for (const Surcharge& row : surcharges) {
        SCOPED_TRACE(row.code + std::string(" on site ") + std::to_string(row.site));
        EXPECT_EQ(QMEBayBussinessLogic::shippingSurchargeAvailableOnSiteWithID(row.site, QLatin1String(row.code)),
                  row.available);
    }

    QMItemShippingOptions options;
    // A domestic service can be chosen while the options are empty or hold one service. It cannot
    // be chosen with local pickup only set, nor after a service with ID 5 is added.
    EXPECT_TRUE(QMEBayBussinessLogic::canSelectDomesticShippingServiceForItemShippingOptions(options));
    options.addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("5"), false, QStringLiteral("0"));
    EXPECT_TRUE(QMEBayBussinessLogic::canSelectDomesticShippingServiceForItemShippingOptions(options));
    options.setLocalPickupOnly(true);
    EXPECT_FALSE(QMEBayBussinessLogic::canSelectDomesticShippingServiceForItemShippingOptions(options));
    options.setLocalPickupOnly(false);
    options.addDomesticShippingServiceWithID(QStringLiteral("5"), QStringLiteral("5"), false, QStringLiteral("0"));
    EXPECT_FALSE(QMEBayBussinessLogic::canSelectDomesticShippingServiceForItemShippingOptions(options));
}

TEST(BusinessRules, ServicesTheSiteDoesNotOfferAreRemoved)
{
    const auto item = listing(77, 0);
    auto& options = *item->shippingOptions();
    options.addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("5"), false, QStringLiteral("0"));
    options.addDomesticShippingServiceWithID(QStringLiteral("7701"), QStringLiteral("5"), false, QStringLiteral("0"));
    options.addDomesticShippingServiceWithID(QStringLiteral("5"), QStringLiteral("5"), false, QStringLiteral("0"));
    options.addInternationalShippingServiceWithID(QStringLiteral("57701"), QStringLiteral("9"), false,
                                                  QStringLiteral("0"));
    options.addInternationalShippingServiceWithID(QStringLiteral("7701"), QStringLiteral("9"), false,
                                                  QStringLiteral("0"));
    // The spy is attached after the services are added, so it counts only the changes made by the
    // removals below.
    QSignalSpy changes(item.get(), &QMEbayItem::keyChanged);

    // On site 77 only 7701 at home and 57701 abroad are kept; the other three entries are dropped.
    QMEBayBussinessLogic::removeUnsupportedShippingOptionsFromItem(*item);
    ASSERT_EQ(options.domesticShippingServiceCount(), 1);
    EXPECT_EQ(options.idOfDomesticShippingServiceAtIndex(0), QStringLiteral("7701"));
    ASSERT_EQ(options.internationalShippingServiceCount(), 1);
    EXPECT_EQ(options.idOfInternationalShippingServiceAtIndex(0), QStringLiteral("57701"));

    QMEBayBussinessLogic::removeUnsupportedShippingOptionsFromItem(*item);
    EXPECT_EQ(options.domesticShippingServiceCount(), 1);
    ASSERT_EQ(changes.size(), 2) << "announced also when nothing was removed";
    EXPECT_EQ(changes.at(1).at(0).toString(), QStringLiteral("xShippingOptions"));
}

TEST(BusinessRules, CustomSpecificsSetsAndAddresses)
{
    ScopedCategoryData data;
    addSite77Categories(*data);
    // Custom specifics are available when either category allows them. A first category that
    // cannot be found makes the answer no, even with 400 as the second, and a category of another
    // site has none.
    EXPECT_TRUE(isYes(QMEBayBussinessLogic::customSpecificsAvailableForFirstCategoryID(400, 0, 77)));
    EXPECT_TRUE(isYes(QMEBayBussinessLogic::customSpecificsAvailableForFirstCategoryID(100, 400, 77)));
    EXPECT_TRUE(isNo(QMEBayBussinessLogic::customSpecificsAvailableForFirstCategoryID(999, 400, 77)));
    EXPECT_TRUE(isNo(QMEBayBussinessLogic::customSpecificsAvailableForFirstCategoryID(100, 0, 77)));
    EXPECT_TRUE(isNo(QMEBayBussinessLogic::itemCanUseCustomSpecifics(*listing(3, 400))));

    const auto a = listing(77, 100, 200);
    const auto b = listing(77, 100, 200);
    // Sameness of categories compares the first and the second category. The site check still
    // holds after the second category differs, an empty list counts as sharing one site, and
    // return policy flags are compared as well.
    EXPECT_TRUE(QMEBayBussinessLogic::itemsHaveSameCategories({a, b}));
    b->setCategory2(0);
    EXPECT_FALSE(QMEBayBussinessLogic::itemsHaveSameCategories({a, b}));
    EXPECT_TRUE(QMEBayBussinessLogic::itemsHaveSameSiteID({a, b}));
    b->setReturnPolicyAccepted(true);
    EXPECT_FALSE(QMEBayBussinessLogic::itemsHaveSameReturnPolicyAcceptedFlag({a, b}));
    EXPECT_TRUE(QMEBayBussinessLogic::itemsHaveSameSiteID({}));

    dw::test::TemporaryXdg xdg;
    a->setItemID(QStringLiteral("110012345678"));
    EXPECT_EQ(QMEBayBussinessLogic::urlForItem(*a),
              QStringLiteral("https://cgi.ebay.de/ws/eBayISAPI.dll?ViewItem&item=110012345678"));
    // The item address depends on the site and on the sandbox setting; the host gains a sandbox
    // part once the setting is on.
    DWEbayPreferencesManager::sharedInstance().setIsRunningInSandbox(true);
    EXPECT_EQ(QMEBayBussinessLogic::urlForItem(*a),
              QStringLiteral("https://cgi.sandbox.ebay.de/ws/eBayISAPI.dll?ViewItem&item=110012345678"));

    // Only 100 has a cached path here: category 0 gives the not-set text, and 200, with no cached
    // path, gives the not-found text.
    data->paths.insert({77, 100}, QStringLiteral("Sammeln & Seltenes > Comics"));
    // The extra arguments, none or one EmptyCategoryPath, are passed through unchanged, so
    // field(300) uses the default handling of an empty path.
    const auto field = [](qint64 categoryID, auto... emptyPath) {
        return answeredValue(QMEBayBussinessLogic::categoryFieldValueForSiteID(77, categoryID, emptyPath...));
    };
    EXPECT_EQ(field(100), QStringLiteral("Sammeln & Seltenes > Comics"));
    EXPECT_EQ(field(0), QStringLiteral("Category not set"));
    EXPECT_EQ(field(200), QStringLiteral("Category not found"));

    // An empty cached path is a path for the rules, and a missing one where a field shows it.
    data->paths.insert({77, 300}, QStringLiteral(""));
    using Empty = QMEBayBussinessLogic::EmptyCategoryPath;
    EXPECT_EQ(field(300), QStringLiteral(""));
    // With IsMissing, an empty cached path reads as not found, the same text a category with no
    // cached path gives.
    EXPECT_EQ(field(300, Empty::IsMissing), QStringLiteral("Category not found"));
    EXPECT_EQ(field(200, Empty::IsMissing), QStringLiteral("Category not found"));
}
