/*
 * Builds a new listing template from the seller's stored defaults, and reads and writes the
 * category last used for a listing. standardEbayItemPlain copies each default into a fresh
 * QMEbayItem and turns on the design template and ZIP code only when a default for them exists.
 * The two category functions share one key in the same defaults store, so a value written by one
 * is what the other reads back.
 */
#include "shell/QMPreferencesManager+QMBExtensions.h"

#include "DWKit/NSString+DWExtensions.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"

namespace QMBPreferences {

namespace {
constexpr const char* kLastUsedCategoryIDKey = "lastUsedCategoryID";

// Keeps the order of the values; a value that has no text form comes out as an empty string rather
// than being dropped, so the count stays the same.
QStringList texts(const QVariantList& values)
{
    QStringList result;
    for (const QVariant& value : values)
        result.append(value.toString());
    return result;
}
} // namespace

std::shared_ptr<QMEbayItem> standardEbayItemPlain(const QMPreferencesManager& preferences)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setDuration(int(preferences.defaultAuctionDuration()));
    item->setTitle(dw::localized("New Auction Template"));
    item->setMinimumBid(preferences.defaultMinimumBid().toString());
    item->setPrivateAuction(preferences.isPrivateAuctionByDefault());
    item->setCountryID(QString::number(int(preferences.defaultCountryID())));
    item->setSiteID(int(preferences.defaultSiteID()));
    // The default currency where the default site uses it, else the site's own: a new listing
    // shows the currency it will be listed in.
    const qint64 currency = QMSiteDescriptionManager::sharedInstance().currencyIDForSiteID(
        preferences.defaultSiteID(), preferences.defaultCurrencyID());
    // The site manager answers 0 when it has no currency to give, and the default currency ID is
    // then used unchanged.
    item->setCurrency(int(currency != 0 ? currency : preferences.defaultCurrencyID()));
    item->setQuantity(1);
    item->setRegion(int(preferences.defaultRegionID()));
    item->setLocation(preferences.defaultLocation().toString());
    item->setPaymentOptions(texts(preferences.defaultPaymentOptions()));
    item->setBuyItNowPrice(preferences.defaultBuyItNowPrice().toString());
    item->setBuyItNow(preferences.useBuyItNowByDefault());
    item->setUseStartingBid(preferences.useStartingBidByDefault());
    item->setConvertDescriptionToHTML(false);
    item->setUseReservePrice(preferences.useReservePriceByDefault());
    item->setReservePrice(preferences.defaultReservePrice().toString());
    // Shipping defaults are looked up by the site ID as decimal text, so site 77 is looked up as
    // "77".
    item->setShippingOptions(preferences.defaultShippingOptionsForSiteID(QString::number(preferences.defaultSiteID())));
    item->setCounterType(int(preferences.defaultCounterType()));
    item->setTaxStateOrSystem(QStringLiteral("__NoSalesTax__"));
    // Every template made here starts marked as changed and gets its own new unique ID.
    item->setWasChanged(true);
    item->setUniqueID(dw::UUID());
    item->setDepositAmount(QStringLiteral("100.00"));

    // Without a default template the item's own design-template settings are left untouched.
    if (preferences.defaultUseDesignTemplate()) {
        item->setUseDesignTemplate(true);
        item->setDesignTemplateIdentifier(preferences.defaultDesignTemplateIdentifier().toString());
    }
    // An empty default ZIP code leaves the ZIP flag as the item had it.
    if (const QString zip = preferences.defaultZIPCode(); !zip.isEmpty()) {
        item->setUseZipPostalCode(true);
        item->setZipPostalCode(zip);
    }
    item->setUseDispatchTimeMax(preferences.useDispatchTimeMaxByDefault());
    item->setDispatchTimeMax(int(preferences.defaultDispatchTimeMax()));
    item->setReturnPolicyAccepted(preferences.returnPolicyAccepted());
    item->setReturnPolicyDescription(preferences.returnPolicyDescription().toString());
    item->setReturnPolicyReturnsWithinOption(preferences.returnPolicyReturnsWithinOption().toString());
    item->setReturnPolicyShippingCostPaidByOption(preferences.returnPolicyShippingCostPaidByOption().toString());
    item->setReturnPolicyRefundOption(preferences.returnPolicyRefundOption().toString());
    return item;
}

// Reads the key that setLastUsedCategoryID writes.
qint64 lastUsedCategoryID(const QMPreferencesManager& preferences)
{
    return preferences.defaults().integerForKey(QLatin1String(kLastUsedCategoryIDKey));
}

void setLastUsedCategoryID(QMPreferencesManager& preferences, qint64 categoryID)
{
    preferences.defaults().setInteger(categoryID, QLatin1String(kLastUsedCategoryIDKey));
}

} // namespace QMBPreferences
