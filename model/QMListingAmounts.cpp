/*
 * Decides, for each money amount a listing holds, whether eBay's request carries it, and finds the
 * first amount below zero. The predicates read only the item's flags, its site, its attribute sets
 * and its shipping options. firstNegative calls them only when asked for what is sent. It walks
 * the listing's own amounts in table order, then the domestic scope and then the international
 * one: each row's three fees by index, then that scope's handling and insurance. It stops at the
 * first negative amount and returns its script key, localized label and stored text.
 */
#include "model/QMListingAmounts.h"

#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/Localization.h"

#include <utility>

bool QMListingAmounts::startingBidIsSent(const QMEbayItem& item)
{
    // A store listing's request carries no price of the listing's own.
    return item.useStartingBid() && !item.useStoreListing();
}

// The same store-listing rule as the starting bid: a store listing sends neither price.
bool QMListingAmounts::buyItNowPriceIsSent(const QMEbayItem& item)
{
    return item.buyItNow() && !item.useStoreListing();
}

// For example, with no starting bid, Buy It Now on and a reserve in use, the listing is pure Buy
// It Now and this gives false. With neither a starting bid nor Buy It Now, a reserve in use is
// still sent.
bool QMListingAmounts::reservePriceIsSent(const QMEbayItem& item)
{
    // A listing that is not an auction has no reserve: eBay is sent none.
    const bool pureBuyItNow = !item.useStartingBid() && item.buyItNow();
    return item.useReservePrice() && !pureBuyItNow;
}

bool QMListingAmounts::depositIsSent(const QMEbayItem& item)
{
    constexpr qint64 kEBayMotorsSiteID = 100;
    // The deposit counts only on this site and only when the listing uses it; otherwise no
    // attribute set is looked at.
    if (item.siteID() != kEBayMotorsSiteID || !item.useDeposit())
        return false;
    // It goes out as an attribute of the vehicle's set, and only there.
    const QVariantMap& sets = item.attributeSets();
    // The first passenger-vehicle or motorcycle set with a non-empty "values" map decides; a set
    // with an empty map counts as absent.
    for (auto set = sets.cbegin(); set != sets.cend(); ++set) {
        // Read as the request reads it ("1137.0" is set 1137 there too).
        const qint64 setID = dw::integerValue(set.key());
        if ((setID == kQMPassengerCSSetID || setID == kQMMotorcyclesCSSetID) &&
            !set.value().toMap().value(QStringLiteral("values")).toMap().isEmpty())
            return true;
    }
    return false;
}

bool QMListingAmounts::shipsFurtherItems(const QMEbayItem& item)
{
    // A quantity of 1, or a quantity the listing does not use, ships no further items.
    return item.useQuantity() && item.quantity() > 1;
}

bool QMListingAmounts::shippingFeeIsSent(const QMEbayItem& item, QMShippingScope scope, qsizetype index,
                                         const char* key)
{
    const auto& options = item.shippingOptions();
    // These rule out flat fees for the whole listing or the scope, whatever `key` asks. Missing
    // options count the same way.
    if (!options || options->localPickupOnly() || options->shippingTermsInDescription() ||
        options->isFreightShipping() || options->usesCalculatedShipping(scope))
        return false;
    const bool international = scope == QMShippingScope::International;
    // An index outside the scope's rows gives false rather than reading past them.
    if (index < 0 || index >= options->shippingServices(scope).size() ||
        (international && options->shipToLocations().isEmpty()))
        return false;
    const QString fee = QString::fromLatin1(key);
    // The service fee needs nothing beyond the checks above.
    if (fee == QLatin1String(kQMShippingOptions_serviceFee))
        return true;
    if (fee == QLatin1String(kQMShippingOptions_serviceAdditionalFee))
        return shipsFurtherItems(item) &&
               (international ? options->usesAdditionalFeeForInternationalShippingServiceAtIndex(index)
                              : options->usesAdditionalFeeForDomesticShippingServiceAtIndex(index));
    // Any key other than the three known fees ends here as not sent. A surcharge must be domestic,
    // used by the row and hold non-empty text.
    if (fee != QLatin1String(kQMShippingOptions_surchargeFee) || international ||
        !options->usesSurchargeFeeForDomesticShippingServiceAtIndex(index) ||
        options->surchargeFeeForDomesticShippingServiceAtIndex(index).isEmpty())
        return false;
    // eBay takes a surcharge only for some services of some sites, and is sent none for any other:
    // the window offers no field for it there either.
    const QString siteID = QString::number(item.siteID());
    return QMEBayBussinessLogic::shippingSurchargeAvailableOnSiteWithID(
        item.siteID(), QMSiteDescriptionManager::sharedInstance().shippingServiceCodeForLegacyShippingID(
                           options->idOfDomesticShippingServiceAtIndex(index), siteID));
}

std::optional<QMListingAmounts::NegativeAmount> QMListingAmounts::firstNegative(const QMEbayItem& item, Asked asked)
{
    // In Given mode every amount is asked, whether or not eBay would be sent it.
    const bool given = asked == Asked::Given;
    // Read as every reader of the listing reads them (an older release's typing as typed): what
    // counts is the amount eBay would be sent.
    const auto negative = [](const QVariant& value) { return QMStoredAmount::read(value).value() < 0; };
    // Each `text` refers to the item's own string. The own cost and best-offer limits are marked
    // unsent, so only Given mode checks them.
    const struct
    {
        const char* key;
        const char* label;
        const QString& text;
        bool sent;
    } own[] = {
        {"minimumBid", "starting bid", item.minimumBid(), startingBidIsSent(item)},
        {"buyItNowPrice", "Buy It Now price", item.buyItNowPrice(), buyItNowPriceIsSent(item)},
        {"reservePrice", "reserve price", item.reservePrice(), reservePriceIsSent(item)},
        {"itemCost", "own cost", item.itemCost(), false},
        {"autoAcceptBestOfferPrice", "best offers accepted from", item.autoAcceptBestOfferPrice(), false},
        {"autoDeclineBestOfferPrice", "best offers declined below", item.autoDeclineBestOfferPrice(), false},
        {"depositAmount", "deposit", item.depositAmount(), depositIsSent(item)},
    };
    for (const auto& amount : own) {
        if ((given || amount.sent) && negative(amount.text))
            return NegativeAmount{QString::fromLatin1(amount.key), dw::localized(amount.label), amount.text};
    }
    // Without shipping options only the listing's own amounts are checked.
    const auto& options = item.shippingOptions();
    if (!options)
        return std::nullopt;
    for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
        const bool international = scope == QMShippingScope::International;
        const QString rowsKey = international ? QStringLiteral("internationalShippingServices")
                                              : QStringLiteral("domesticShippingServices");
        const QVariantList& rows = options->shippingServices(scope);
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const QVariantMap row = rows.at(index).toMap();
            // Labels are numbered from one: the row at index 0 reads as "option 1".
            const std::pair<const char*, const char*> fees[] = {
                {kQMShippingOptions_serviceFee, international ? "shipping cost of international shipping option %1"
                                                              : "shipping cost of domestic shipping option %1"},
                {kQMShippingOptions_serviceAdditionalFee,
                 international ? "cost of each further item of international shipping option %1"
                               : "cost of each further item of domestic shipping option %1"},
                {kQMShippingOptions_surchargeFee, international ? "surcharge of international shipping option %1"
                                                                : "surcharge of domestic shipping option %1"},
            };
            for (const auto& [key, label] : fees) {
                const QVariant fee = row.value(QString::fromLatin1(key));
                // In Sent mode each fee asks shippingFeeIsSent with its own key, so the row's
                // flags and the site decide fee by fee.
                if ((given || shippingFeeIsSent(item, scope, index, key)) && negative(fee))
                    return NegativeAmount{
                        // For example, index 2 of the international rows with the service fee
                        // gives "shippingOptions.internationalShippingServices[2].serviceFee".
                        QStringLiteral("shippingOptions.%1[%2].%3").arg(rowsKey).arg(index).arg(QLatin1String(key)),
                        dw::localized(label).arg(index + 1), fee.toString()};
            }
        }
        // Handling counts as sent only for a scope whose cost eBay calculates and that has at
        // least one row. Insurance is never sent, so it is asked only in Given mode.
        const struct
        {
            const char* key;
            const char* label;
            const QString& text;
            bool sent;
        } costs[] = {
            {international ? "packagingHandlingCostsInternational" : "packagingHandlingCosts",
             international ? "international handling cost" : "handling cost", options->packagingHandlingCosts(scope),
             options->usesCalculatedShipping(scope) && !rows.isEmpty()},
            {international ? "insuranceFeeInternational" : "insuranceFee",
             international ? "international insurance" : "insurance", options->insuranceFee(scope), false},
        };
        for (const auto& cost : costs) {
            if ((given || cost.sent) && negative(cost.text))
                return NegativeAmount{QStringLiteral("shippingOptions.") + QLatin1String(cost.key),
                                      dw::localized(cost.label), cost.text};
        }
    }
    // Reached when no amount asked is below zero, including a listing with no shipping rows.
    return std::nullopt;
}
