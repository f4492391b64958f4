/*
 * Builds eBay AddItem and VerifyAddItem requests from a seller's QMEbayItem listing. Both request
 * methods go through ebayItemForQMItem, which swaps in uploaded picture addresses for the build,
 * opens a category answer record, calls buildItem, and refuses the result if any category question
 * went unanswered. buildItem sets the basic fields itself and hands each group (prices, quantity,
 * pictures, shipping, payment, enhancements, attributes or custom specifics, returns, condition,
 * product codes) to a helper writing into the same EBayItemType. Seller text passes through
 * cleaned and is mostly wrapped in CDATA. A description over eBay's length or an unreadable item
 * specific aborts the build with an exception.
 */
#include "Operations/QMSimpleAddItemRequestFactory.h"

#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayAttributeSetArrayType.h"
#include "DWEBay2/types/EBayAttributeSetType.h"
#include "DWEBay2/types/EBayAttributeType.h"
#include "DWEBay2/types/EBayBestOfferDetailsType.h"
#include "DWEBay2/types/EBayCalculatedShippingRateType.h"
#include "DWEBay2/types/EBayCategoryType.h"
#include "DWEBay2/types/EBayInternationalShippingServiceOptionsType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayMeasureType.h"
#include "DWEBay2/types/EBayNameValueListArrayType.h"
#include "DWEBay2/types/EBayNameValueListType.h"
#include "DWEBay2/types/EBayPaymentDetailsType.h"
#include "DWEBay2/types/EBayPictureDetailsType.h"
#include "DWEBay2/types/EBayProductListingDetailsType.h"
#include "DWEBay2/types/EBayReturnPolicyType.h"
#include "DWEBay2/types/EBayShippingDetailsType.h"
#include "DWEBay2/types/EBayShippingServiceOptionsType.h"
#include "DWEBay2/types/EBayValType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"
#include "model/DWEbayPreferencesManager.h"
#include "model/QMCategoryAnswerRecord.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMCountryDescriptionManager.h"
#include "model/QMCustomSpecificValues.h"
#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingAmounts.h"
#include "model/QMListingTextLimits.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"
#include "platform/archive/ArchivedObject.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <QHash>
#include <stdexcept>

namespace {

using Factory = QMSimpleAddItemRequestFactory;

// Compared with item.siteID() for the eBay Motors rules: seller-provided title, deposit payment
// terms, deposit attributes and the VIN field.
constexpr qint64 kEBayMotorsSiteID = 100;
// Canada shares the seller-provided title and the VIN handling with eBay Motors.
constexpr qint64 kCanadaSiteID = 2;
// Sent only in a Motors passenger or motorcycle set when the listing takes a deposit: the amount
// attribute carries the deposit, the flag attribute the literal "1".
constexpr qint64 kDepositAmountAttributeID = 10733;
constexpr qint64 kDepositFlagAttributeID = 10734;

// The seller's text as written, without what XML cannot carry: a field of several lines keeps its
// tabs and line breaks.
QString cleaned(const QString& text)
{
    return dw::stringByRemovingCharactersXMLCannotCarry(text);
}

QString cleanedCData(const QString& text)
{
    // Cleaning comes before wrapping, so only the seller's text is filtered and the CDATA markers
    // are added afterwards.
    return Factory::stringByAddingCDATATagAroundString(cleaned(text));
}

// A field of one line (the title, the subtitle): a tab or a line break in it is white space between
// two words, never the words joined.
QString cleanedLineCData(const QString& text)
{
    QString line = cleaned(text);
    // Each character is replaced in place, so the length is kept: "Red\r\nShoe" becomes "Red
    // Shoe" with two spaces.
    for (QChar& c : line) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return Factory::stringByAddingCDATATagAroundString(line);
}

// An amount of the listing, as the listing's readers read it (QMStoredAmount: what an older
// release kept as typed, as typed), handed on in the stored form, the only text the amount type
// reads rightly; one that is no amount goes as 0, which the listing's check refuses for a price.
std::shared_ptr<EBayAmountType> amount(const QString& text)
{
    return EBayAmountType::amountTypeWithStringContents(QMStoredAmount::read(text).text());
}

bool isPositiveNumber(const QString& text)
{
    // Used to leave out package dimensions whose value is not above zero.
    return dw::doubleValue(text) > 0;
}

std::shared_ptr<EBayCategoryType> categoryWithID(qint64 categoryID)
{
    // The request carries the category ID as text, so the number is sent in decimal.
    auto category = EBayCategoryType::categoryType();
    category->setCategoryID(QString::number(categoryID));
    return category;
}

// Inside a build every question goes to the listing's answer record, which notes one the stores
// could not answer; the build is then refused as a whole (QMCategoryAnswerRecord::Building), so
// what is read here as "no" never leaves.
bool categoryAllows(qint64 categoryID, qint64 siteID,
                    QMCategoryAnswer<bool> (QMCategoryDataSource::*flag)(qint64, qint64) const)
{
    const auto source = QMCategoryDataSource::installed();
    // A missing data source counts as "no", as does any answer isYes does not accept.
    return source && isYes((source.get()->*flag)(categoryID, siteID));
}

void addListingTypeAndPrices(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // A store listing gets neither a listing type nor prices here.
    if (item.useStoreListing())
        return;
    // A listing with variations is fixed-price; no start price is set for it here.
    if (item.hasVariations()) {
        ebayItem.setListingType(QStringLiteral("FixedPriceItem"));
        return;
    }
    // Buy It Now without a starting bid gives a fixed-price listing whose start price is the Buy
    // It Now price.
    if (!item.useStartingBid() && item.buyItNow()) {
        ebayItem.setListingType(QStringLiteral("FixedPriceItem"));
        ebayItem.setStartPrice(amount(item.buyItNowPrice()));
        return;
    }
    if (item.useStartingBid()) {
        // Quantity unused or 1 gives "Chinese", quantity 5 gives "Dutch". A listing with neither a
        // starting bid nor Buy It Now falls through every branch and gets no listing type at all.
        const bool single = !item.useQuantity() || item.quantity() == 1;
        ebayItem.setListingType(single ? QStringLiteral("Chinese") : QStringLiteral("Dutch"));
        ebayItem.setStartPrice(amount(item.minimumBid()));
        if (item.buyItNow())
            ebayItem.setBuyItNowPrice(amount(item.buyItNowPrice()));
    }
}

void addPayment(EBayItemType& ebayItem, const QMEbayItem& item)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    // Only the options the site allows are sent, each renamed by
    // paymentMethodCodeForLegacyPaymentOption.
    for (const QString& option : sites.allowedPaymentOptionsFromSelectedOptions(item.paymentOptions(), siteID))
        ebayItem.addPaymentMethods(Factory::paymentMethodCodeForLegacyPaymentOption(option));
    // PayPal is tested on the seller's own unfiltered options; this flag also gates AutoPay below.
    const bool payPal = item.paymentOptions().contains(QStringLiteral("PayPalAccepted"));
    if (payPal)
        ebayItem.setPayPalEmailAddress(cleanedCData(item.payPalAddress()));
    // Deposit terms go out only on eBay Motors and only when the listing uses a deposit.
    if (siteID == kEBayMotorsSiteID && item.useDeposit()) {
        auto details = EBayPaymentDetailsType::paymentDetailsType();
        details->setDaysToFullPayment(item.daysToFullPayment());
        details->setHoursToDeposit(item.hoursToDeposit());
        ebayItem.setPaymentDetails(details);
    }
    // Immediate payment needs all four together: the seller's choice, Buy It Now, PayPal among the
    // chosen options and the site's support.
    ebayItem.setAutoPay(item.autoPay() && item.buyItNow() && payPal && sites.autoPaySupportedOnSiteWithID(siteID));
}

void addHitCounter(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // Counter type 1, every new listing's, is eBay's basic counter; eBay knows no other name for it.
    static const QStringList counters = {QStringLiteral("NoHitCounter"), QStringLiteral("BasicStyle"),
                                         QStringLiteral("RetroStyle"), QStringLiteral("HiddenStyle")};
    // An out-of-range counter type sets no counter at all: type 2 sends "RetroStyle", type 7 or -1
    // sends nothing.
    if (item.counterType() >= 0 && item.counterType() < counters.size())
        ebayItem.setHitCounter(counters.at(item.counterType()));
}

void addReservePriceAndBestOffer(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // The same test as in addListingTypeAndPrices: fixed-price because there is Buy It Now without
    // a starting bid.
    const bool pureBuyItNow = !item.useStartingBid() && item.buyItNow();
    const bool reserve =
        item.useReservePrice() && !pureBuyItNow &&
        categoryAllows(item.category(), item.siteID(), &QMCategoryDataSource::categoryIDSupportsReservedPrice);
    // The reserve is always set, as "0" when the seller has none, the listing is pure Buy It Now,
    // or the category refuses reserves.
    ebayItem.setReservePrice(amount(reserve ? item.reservePrice() : QStringLiteral("0")));

    auto bestOffer = EBayBestOfferDetailsType::bestOfferDetailsType();
    // Best offer is enabled only on pure Buy It Now listings in categories that accept it; the
    // details object is attached either way.
    bestOffer->setBestOfferEnabled(
        item.useBestOffer() && pureBuyItNow &&
        categoryAllows(item.category(), item.siteID(), &QMCategoryDataSource::categoryIDSupportsBestOffer));
    ebayItem.setBestOfferDetails(bestOffer);
}

// One domestic or international service row, as both kinds share it.
template<class Service>
void fillService(Service& service, const QString& legacyID, qsizetype index, qint64 siteID)
{
    // eBay's service code is looked up from the listing's own service ID for the item's site,
    // passed as text.
    service.setShippingService(QMSiteDescriptionManager::sharedInstance().shippingServiceCodeForLegacyShippingID(
        legacyID, QString::number(siteID)));
    // Priority counts from 1 in row order, so row index 0 gets priority 1 and index 2 gets 3.
    service.setShippingServicePriority(index + 1);
}

void addCalculatedRate(EBayShippingDetailsType& details, const QMItemShippingOptions& options, qint64 siteID)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // A rate is built only when a calculated side actually has services: calculated domestic with
    // zero domestic rows and flat international gives no rate.
    const bool domestic = options.usesCalculatedShipping() && options.domesticShippingServiceCount() > 0;
    const bool international =
        options.usesCalculatedShippingInternational() && options.internationalShippingServiceCount() > 0;
    if (!domestic && !international)
        return;
    auto rate = EBayCalculatedShippingRateType::calculatedShippingRateType();
    rate->setShippingPackage(sites.shippingPackageForShippingType(options.shippingType(), siteID));
    rate->setOriginatingPostalCode(cleanedCData(options.shipFromZipCode()));
    // One site flag picks every unit: metric sites get cm, kg and gm under "Metric", others
    // inches, lbs and oz under "English".
    const bool metric = sites.metricShippingUnitsUsedOnSiteWithID(siteID);
    const QString system = metric ? QStringLiteral("Metric") : QStringLiteral("English");
    const QString lengthUnit = metric ? QStringLiteral("cm") : QStringLiteral("inches");
    rate->setMeasurementUnit(system);
    // Dimensions are sent only when positive, while both weights are sent whatever their value.
    if (isPositiveNumber(options.packageLength()))
        rate->setPackageLength(EBayMeasureType::measureTypeWithContents(options.packageLength(), lengthUnit, system));
    if (isPositiveNumber(options.packageDepth()))
        rate->setPackageDepth(EBayMeasureType::measureTypeWithContents(options.packageDepth(), lengthUnit, system));
    if (isPositiveNumber(options.packageWidth()))
        rate->setPackageWidth(EBayMeasureType::measureTypeWithContents(options.packageWidth(), lengthUnit, system));
    rate->setWeightMajor(EBayMeasureType::measureTypeWithContents(
        options.packagePounds(), metric ? QStringLiteral("kg") : QStringLiteral("lbs"), system));
    rate->setWeightMinor(EBayMeasureType::measureTypeWithContents(
        options.packageOunces(), metric ? QStringLiteral("gm") : QStringLiteral("oz"), system));
    // Handling costs go only for the side that made the rate necessary.
    if (domestic)
        rate->setPackagingHandlingCosts(amount(options.packagingHandlingCosts()));
    if (international)
        rate->setInternationalPackagingHandlingCosts(amount(options.packagingHandlingCostsInternational()));
    details.setCalculatedShippingRate(rate);
}

QString shippingType(const QMItemShippingOptions& options)
{
    const bool domesticCalculated = options.usesCalculatedShipping();
    // Without international services the domestic choice decides alone and the international
    // calculated flag is ignored.
    if (options.internationalShippingServiceCount() == 0)
        return domesticCalculated ? QStringLiteral("Calculated") : QStringLiteral("Flat");
    const bool internationalCalculated = options.usesCalculatedShippingInternational();
    // Mixed modes get the combined names; when both sides agree, e.g. both calculated, the plain
    // "Calculated" or "Flat" is used.
    if (domesticCalculated && !internationalCalculated)
        return QStringLiteral("CalculatedDomesticFlatInternational");
    if (!domesticCalculated && internationalCalculated)
        return QStringLiteral("FlatDomesticCalculatedInternational");
    return domesticCalculated ? QStringLiteral("Calculated") : QStringLiteral("Flat");
}

// The values of an attribute's chosen values, whichever form the listing stored them in.
QList<QMEbayAttributeValue> chosenValues(const QVariant& stored)
{
    QList<QMEbayAttributeValue> values;
    // A stored value that is not a list yields no values, and entries that do not unarchive as
    // QMEbayAttributeValue are dropped.
    for (const QVariant& value : stored.toList()) {
        if (const auto object = dw::archivedObjectCast<QMEbayAttributeValue>(value))
            values << *object;
    }
    return values;
}

// Sets each picture's imageURL to its uploaded address for the lifetime of one build and puts the
// previous addresses back on destruction.
class ScopedPictureAddresses
{
public:
    explicit ScopedPictureAddresses(const Factory::UploadedPictureAddresses& addresses)
    {
        for (const auto& [picture, address] : addresses) {
            // Null pictures are skipped, so they are neither changed nor restored.
            if (!picture)
                continue;
            m_previous.emplace_back(picture, picture->imageURL());
            picture->setImageURL(address);
        }
    }
    ~ScopedPictureAddresses()
    {
        // Restoring runs in reverse so a picture listed twice ends with its original URL: X then A
        // then B saves (X) and (A); undoing sets A, then X.
        for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it)
            it->first->setImageURL(it->second);
    }
    ScopedPictureAddresses(const ScopedPictureAddresses&) = delete;
    ScopedPictureAddresses& operator=(const ScopedPictureAddresses&) = delete;

private:
    // Each picture with the URL it had just before this object changed it, in the order of change.
    Factory::UploadedPictureAddresses m_previous;
};

} // namespace

std::shared_ptr<EBayVerifyAddItemRequestType>
QMSimpleAddItemRequestFactory::verifyAddItemRequestForItem(const QMEbayItem& item, const QString& accountID)
{
    auto request = EBayVerifyAddItemRequestType::verifyAddItemRequestType();
    DW_ASSERT(request != nullptr, "request nil");
    request->setItem(ebayItemForQMItem(item, accountID));
    // Both request kinds ask for all detail in the reply and raise the warning level only when the
    // preference is set.
    request->addDetailLevel(QStringLiteral("ReturnAll"));
    if (eBayAPIWarningLevelHigh())
        request->setWarningLevel(QStringLiteral("High"));
    return request;
}

std::shared_ptr<EBayAddItemRequestType> QMSimpleAddItemRequestFactory::addItemRequestForItem(const QMEbayItem& item,
                                                                                             const QString& accountID)
{
    auto request = EBayAddItemRequestType::addItemRequestType();
    request->setItem(ebayItemForQMItem(item, accountID));
    // Same settings as the verify request, so a verified listing and the one sent are built alike.
    request->addDetailLevel(QStringLiteral("ReturnAll"));
    if (eBayAPIWarningLevelHigh())
        request->setWarningLevel(QStringLiteral("High"));
    return request;
}

bool QMSimpleAddItemRequestFactory::eBayAPIWarningLevelHigh()
{
    // Read from the preferences on every call, so a changed preference affects the next request
    // built.
    return QMPreferencesManager::sharedInstance().eBayAPIWarningLevelHigh();
}

std::shared_ptr<EBayItemType>
QMSimpleAddItemRequestFactory::ebayItemForQMItem(const QMEbayItem& item, const QString& accountID,
                                                 const UploadedPictureAddresses& uploadedAddresses,
                                                 const std::shared_ptr<QMCategoryAnswerRecord>& answers)
{
    // Declared first so it is destroyed last: picture URLs are restored after the answer check,
    // and also when buildItem or the check throws.
    const ScopedPictureAddresses scoped(uploadedAddresses);
    // Every question the build asks of the category data (the builder's, the business rules', the
    // description's) goes to the record, so that a second build of the same listing carries what
    // the first one did; a build that met an unanswered question is refused, never sent short.
    const QMCategoryAnswerRecord::Building building(answers ? answers : QMCategoryAnswerRecord::make());
    auto ebayItem = buildItem(item, accountID);
    // Has to follow buildItem, since only then has every category question of the build been
    // asked.
    building.refuseWhenUnanswered(item.title(), QMCategoryAnswerRecord::Building::Refusing::Request);
    return ebayItem;
}

std::shared_ptr<EBayItemType> QMSimpleAddItemRequestFactory::ebayItemForQMItem(const QMEbayItem& item,
                                                                               const QString& accountID)
{
    // No uploaded addresses, and the empty record pointer makes the full overload create a fresh
    // answer record.
    return ebayItemForQMItem(item, accountID, {});
}

std::shared_ptr<EBayItemType> QMSimpleAddItemRequestFactory::buildItem(const QMEbayItem& item, const QString& accountID)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    auto ebayItem = EBayItemType::itemType();

    // A category ID of zero or below means none chosen, and the field is left out.
    if (item.category() > 0)
        ebayItem->setPrimaryCategory(categoryWithID(item.category()));
    if (item.category2() > 0)
        ebayItem->setSecondaryCategory(categoryWithID(item.category2()));
    ebayItem->setSite(sites.schemaSiteCodeForLegacySiteID(siteID));
    const QString country = QMCountryDescriptionManager::sharedInstance().countryAbbForCountryID(item.countryID());
    if (!country.isEmpty())
        ebayItem->setCountry(country);
    if (!item.location().isEmpty())
        ebayItem->setLocation(cleanedCData(item.location()));
    // The region applies only in the site's own country; any other country sends region "0".
    const bool homeCountry = dw::integerValue(item.countryID()) == sites.defaultCountryIDForSiteID(siteID);
    ebayItem->setRegionID(homeCountry ? QString::number(item.region()) : QStringLiteral("0"));
    ebayItem->setCurrency(sites.currencyCodeForCurrencyID(item.currency(), siteID));

    ebayItem->setTitle(cleanedLineCData(item.title()));
    // eBay Motors and Canada also receive the title as the seller-provided title.
    if (siteID == kEBayMotorsSiteID || siteID == kCanadaSiteID)
        ebayItem->setSellerProvidedTitle(cleanedLineCData(item.title()));
    // The listing's check refuses a description beyond eBay's bound; the page can still grow after
    // it (the pictures' uploaded addresses), and nothing longer is ever sent.
    const QString description = cleaned(QMItemDescriptionSource::installed()->eBayDescriptionForItem(item));
    // The length is counted with QMListingTextLimits on the cleaned text, that is on what would be
    // sent, including design, pictures and footer.
    if (const qsizetype length = QMListingTextLimits::characterCount(description);
        length > QMItemDescriptionSource::kMaximumEBayDescriptionLength)
        throw std::length_error(
            dw::format(dw::localized("The description of “%1$@” is %2$ld characters long with its design, pictures "
                                     "and footer, and eBay takes at most %3$ld. Please shorten the description, or "
                                     "choose a smaller design or none."),
                       item.title(), qlonglong(length),
                       qlonglong(QMItemDescriptionSource::kMaximumEBayDescriptionLength))
                .toStdString());
    ebayItem->setDescription(stringByAddingCDATATagAroundString(description));
    // kQMGoodTillCancelledDuration is sent as "GTC", any other value as "Days_" with the number,
    // e.g. 7 gives "Days_7".
    ebayItem->setListingDuration(item.duration() == kQMGoodTillCancelledDuration
                                     ? QStringLiteral("GTC")
                                     : QStringLiteral("Days_%1").arg(item.duration()));
    addScheduleTimeToItem(*ebayItem, item);

    addListingTypeAndPrices(*ebayItem, item);
    addQuantityToItem(*ebayItem, item);
    addImagesToItem(*ebayItem, item);
    addShippingDetailsToItem(*ebayItem, item, accountID);
    addPayment(*ebayItem, item);
    ebayItem->setPrivateListing(item.privateAuction());
    addHitCounter(*ebayItem, item);
    // A null subtitle is left out, while an empty but non-null one is still sent.
    if (!item.subTitle().isNull())
        ebayItem->setSubTitle(cleanedLineCData(item.subTitle()));
    addListingEnhancementsToItem(*ebayItem, item);
    addReservePriceAndBestOffer(*ebayItem, item);

    // Custom specifics and attribute sets exclude each other: any custom specific means no
    // attribute set is sent.
    if (!item.customItemSpecifics().isEmpty())
        addCustomSpecificsToRequestItem(item, *ebayItem);
    else
        addAttributesToItem(*ebayItem, item);
    addReturnPoliciesToItem(*ebayItem, item);
    // The postal code goes only when the seller turned it on, whatever the field holds.
    if (item.useZipPostalCode())
        ebayItem->setPostalCode(cleanedCData(item.zipPostalCode()));
    if (item.useDispatchTimeMax())
        ebayItem->setDispatchTimeMax(item.dispatchTimeMax());
    addItemConditionToItem(*ebayItem, item);
    // Runs after addImagesToItem because it may create the picture details or replace the gallery
    // type set there.
    addProductInformationToItem(*ebayItem, item);
    return ebayItem;
}

void QMSimpleAddItemRequestFactory::addScheduleTimeToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // Without its time eBay starts a scheduled listing at once. The listing's check refuses a
    // scheduled start it cannot read or that has passed before anything is sent.
    if (!item.useScheduleTime() || item.ebayScheduleTime().isEmpty())
        return;
    const QDateTime start = QMEbayTimeManager::sharedInstance().localDateFromEbayDateString(item.ebayScheduleTime());
    // An unreadable time leaves the field out; a readable one is converted to UTC before it is
    // set.
    if (start.isValid())
        ebayItem.setScheduleTime(start.toUTC());
}

void QMSimpleAddItemRequestFactory::addQuantityToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // Sending 1 for a listing of several would list only one of them, and a multi-item auction
    // ("Dutch") with a quantity of 1 is refused by eBay.
    ebayItem.setQuantity(item.useQuantity() && item.quantity() > 1 ? item.quantity() : 1);
}

void QMSimpleAddItemRequestFactory::addImagesToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // Without addresses no picture details are set at all, the gallery included.
    const QStringList addresses = item.imageURLsForAddItemRequest();
    if (addresses.isEmpty())
        return;
    auto pictures = EBayPictureDetailsType::pictureDetailsType();
    if (const auto gallery = item.galleryImage()) {
        const QStringList& enhancements = item.listingEnhancements();
        // Featured wins when both Featured and Plus are chosen; without either the plain gallery
        // is used.
        if (enhancements.contains(QStringLiteral("GalleryFeatured")))
            pictures->setGalleryType(QStringLiteral("Featured"));
        else if (enhancements.contains(QStringLiteral("GalleryPlus")))
            pictures->setGalleryType(QStringLiteral("Plus"));
        else
            pictures->setGalleryType(QStringLiteral("Gallery"));
        pictures->setGalleryURL(cleanedCData(gallery->imageURL()));
    }
    // With the seller's own server only the first address is sent and no photo display option is
    // set.
    if (QMPreferencesManager::sharedInstance().useOwnServer()) {
        pictures->addPictureURL(cleanedCData(addresses.first()));
    } else {
        for (const QString& address : addresses)
            pictures->addPictureURL(cleanedCData(address));
        // Display type 2 gives "SuperSize", 3 "PicturePack", and any other value leaves the option
        // unset.
        if (item.photoDisplayType() == 2)
            pictures->setPhotoDisplay(QStringLiteral("SuperSize"));
        else if (item.photoDisplayType() == 3)
            pictures->setPhotoDisplay(QStringLiteral("PicturePack"));
    }
    ebayItem.setPictureDetails(pictures);
}

bool QMSimpleAddItemRequestFactory::itemUsesAdditionalShipping(const QMEbayItem& item)
{
    return QMListingAmounts::shipsFurtherItems(item);
}

void QMSimpleAddItemRequestFactory::addShippingDetailsToItem(EBayItemType& ebayItem, const QMEbayItem& item,
                                                             const QString& accountID)
{
    Q_UNUSED(accountID);
    const auto& optionsPointer = item.shippingOptions();
    if (!optionsPointer)
        return;
    const QMItemShippingOptions& options = *optionsPointer;
    const qint64 siteID = item.siteID();

    // Local pickup only sends "None" as the ship-to location and no shipping details at all.
    if (options.localPickupOnly()) {
        ebayItem.addShipToLocations(QStringLiteral("None"));
        return;
    }
    // Shipping terms in the description send the ship-to locations but no services, fees or
    // details.
    if (options.shippingTermsInDescription()) {
        ebayItem.setShippingTermsInDescription(true);
        for (const QString& location : options.shipToLocations())
            ebayItem.addShipToLocations(cleaned(location));
        return;
    }
    auto details = EBayShippingDetailsType::shippingDetailsType();
    // Freight carries one empty service row; none of the options' services, fees or locations are
    // sent.
    if (options.isFreightShipping()) {
        details->setShippingType(QStringLiteral("FreightFlat"));
        details->addShippingServiceOptions(EBayShippingServiceOptionsType::shippingServiceOptionsType());
        ebayItem.setShippingDetails(details);
        return;
    }
    details->setShippingType(shippingType(options));
    addCalculatedRate(*details, options, siteID);

    // Which fee goes out is the checks' answer too: an amount is refused only where it is sent.
    const auto sent = [&item](QMShippingScope scope, qsizetype index, const char* key) {
        return QMListingAmounts::shippingFeeIsSent(item, scope, index, key);
    };
    for (qsizetype i = 0; i < options.domesticShippingServiceCount(); ++i) {
        auto service = EBayShippingServiceOptionsType::shippingServiceOptionsType();
        fillService(*service, options.idOfDomesticShippingServiceAtIndex(i), i, siteID);
        constexpr QMShippingScope home = QMShippingScope::Domestic;
        if (sent(home, i, kQMShippingOptions_serviceFee))
            service->setShippingServiceCost(amount(options.feeForDomesticShippingServiceAtIndex(i)));
        if (sent(home, i, kQMShippingOptions_serviceAdditionalFee)) {
            // A null additional fee falls back to the row's first-item fee; an empty but non-null
            // one is passed on as it is.
            const QString fee = options.additionalFeeForDomesticShippingServiceAtIndex(i);
            service->setShippingServiceAdditionalCost(
                amount(fee.isNull() ? options.feeForDomesticShippingServiceAtIndex(i) : fee));
        }
        if (sent(home, i, kQMShippingOptions_surchargeFee))
            service->setShippingSurcharge(amount(options.surchargeFeeForDomesticShippingServiceAtIndex(i)));
        details->addShippingServiceOptions(service);
    }

    // eBay needs to know where an international service ships to; without ship-to locations the
    // listing is sent with its domestic services only.
    if (!options.shipToLocations().isEmpty()) {
        for (const QString& location : options.shipToLocations())
            ebayItem.addShipToLocations(cleaned(location));
        // International rows number their priority from 1 on their own, independent of the
        // domestic rows.
        for (qsizetype i = 0; i < options.internationalShippingServiceCount(); ++i) {
            auto service = EBayInternationalShippingServiceOptionsType::internationalShippingServiceOptionsType();
            fillService(*service, options.idOfInternationalShippingServiceAtIndex(i), i, siteID);
            constexpr QMShippingScope abroad = QMShippingScope::International;
            if (sent(abroad, i, kQMShippingOptions_serviceFee))
                service->setShippingServiceCost(amount(options.feeForInternationalShippingServiceAtIndex(i)));
            if (sent(abroad, i, kQMShippingOptions_serviceAdditionalFee)) {
                const QString fee = options.additionalFeeForInternationalShippingServiceAtIndex(i);
                service->setShippingServiceAdditionalCost(
                    amount(fee.isNull() ? options.feeForInternationalShippingServiceAtIndex(i) : fee));
            }
            const QStringList own = options.shipToLocationsForInternationalServiceAtIndex(i);
            // A row's own locations are used only when that option is on and the list is
            // non-empty; otherwise the row ships to the listing's general locations.
            const bool special = options.usesSpecialShipToLocationsForInternationalServiceAtIndex(i) && !own.isEmpty();
            for (const QString& location : special ? own : options.shipToLocations())
                service->addShipToLocation(cleaned(location));
            details->addInternationalShippingServiceOption(service);
        }
    }

    // Payment instructions and excluded locations are added for flat and calculated shipping
    // alike.
    if (!item.checkoutInstructions().isEmpty())
        details->setPaymentInstructions(cleanedCData(item.checkoutInstructions()));
    for (const QString& location : options.excludeLocations())
        details->addExcludeShipToLocation(cleaned(location));
    ebayItem.setShippingDetails(details);
}

void QMSimpleAddItemRequestFactory::addListingEnhancementsToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    if (item.listingEnhancements().isEmpty())
        return;
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    auto chosen = std::make_shared<QList<QString>>();
    // The site's table fixes both the order sent and which enhancements may go; a chosen one the
    // site does not list is dropped.
    for (const QVariant& entry : sites.allowedListingEnhancementsForSiteID(siteID)) {
        const QString option = entry.toMap().value(QStringLiteral("OptionID")).toString();
        // Gallery enhancements are skipped here because addImagesToItem turns them into the
        // gallery type.
        if (sites.isGalleryListingEnhancement(option, siteID) || !item.listingEnhancements().contains(option))
            continue;
        if (option == QLatin1String("CrossBorderTrade"))
            addCrossBorderTradeToItem(ebayItem, sites.crossBorderTradeStringForSite(siteID), siteID);
        else
            chosen->append(option);
    }
    // When every choice was skipped or went to cross-border trade, the empty list is still set.
    ebayItem.setListingEnhancements(chosen);
}

void QMSimpleAddItemRequestFactory::addCrossBorderTradeToItem(EBayItemType& ebayItem, const QString& crossBorderTrade,
                                                              qint64 siteID)
{
    // A site table without the value is our data's fault, not the user's: the listing goes out
    // without the enhancement rather than not at all.
    if (crossBorderTrade.isEmpty()) {
        QMLog("No crossBorderTrade value found for site id %@; the enhancement is left out", siteID);
        return;
    }
    ebayItem.addCrossBorderTrade(crossBorderTrade);
}

void QMSimpleAddItemRequestFactory::addReturnPoliciesToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    auto policy = EBayReturnPolicyType::returnPolicyType();
    if (item.returnPolicyAccepted()) {
        policy->setReturnsAcceptedOption(QStringLiteral("ReturnsAccepted"));
        // The description is sent only when something is left after cleaning.
        const QString description = cleaned(item.returnPolicyDescription());
        if (!description.isEmpty())
            policy->setDescription(stringByAddingCDATATagAroundString(description));
        // Each of these details goes only on sites that support it, whatever the listing stores.
        if (sites.supportsReturnPolicyShippingCostPaidByOnSiteID(siteID))
            policy->setShippingCostPaidByOption(item.returnPolicyShippingCostPaidByOption());
        if (sites.supportsReturnPolicyReturnsWithinOnSiteID(siteID))
            policy->setReturnsWithinOption(item.returnPolicyReturnsWithinOption());
        if (sites.supportsReturnPolicyRefundDetailsOnSiteID(siteID))
            policy->setRefundOption(item.returnPolicyRefundOption());
    } else if (sites.requiresReturnPolicyOnSiteID(siteID) && !item.listAsClassifiedAd()) {
        policy->setReturnsAcceptedOption(QStringLiteral("ReturnsNotAccepted"));
    }
    ebayItem.setReturnPolicy(policy);
}

void QMSimpleAddItemRequestFactory::addAttributesToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    const auto source = QMCategoryDataSource::installed();
    if (!source)
        return;
    const qint64 siteID = item.siteID();
    // Both categories are asked together, so a set allowed for either is kept.
    QList<qint64> categories{item.category()};
    if (item.category2() > 0)
        categories << item.category2();
    // Unanswered, the build is refused as a whole; here it reads as no set.
    const auto allowedSets = source->characteristicSetIDsForCategoryIDs(categories, siteID);
    // An unanswered question gives an empty list here, so every set is skipped below.
    const QList<qint64> allowed = allowedSets.isAnswered() ? allowedSets.value() : QList<qint64>();

    auto sets = EBayAttributeSetArrayType::attributeSetArrayType();
    const QVariantMap& attributeSets = item.attributeSets();
    // QVariantMap keeps its keys sorted as text, so sets are sent in that order, e.g. "12" before
    // "9".
    for (auto it = attributeSets.cbegin(); it != attributeSets.cend(); ++it) {
        const qint64 setID = dw::integerValue(it.key());
        const QVariantMap values = it.value().toMap().value(QStringLiteral("values")).toMap();
        // A set with no values, or not allowed for the item's categories, is left out entirely.
        if (values.isEmpty() || !allowed.contains(setID))
            continue;
        auto set = EBayAttributeSetType::attributeSetType();
        set->setAttributeSetID(setID);
        if ((setID == kQMPassengerCSSetID || setID == kQMMotorcyclesCSSetID) && siteID == kEBayMotorsSiteID &&
            item.useDeposit()) {
            auto depositAmount = EBayAttributeType::attributeType();
            depositAmount->setAttributeID(kDepositAmountAttributeID);
            auto amountValue = EBayValType::valType();
            // The amount as the listing stores it; one an older release kept as typed, as it reads.
            const QMStoredAmount deposit = QMStoredAmount::read(item.depositAmount());
            amountValue->setValueLiteral(
                cleanedCData(deposit.wasKeptAsTyped() ? deposit.text() : item.depositAmount()));
            depositAmount->addValue(amountValue);
            set->addAttribute(depositAmount);
            auto depositFlag = EBayAttributeType::attributeType();
            depositFlag->setAttributeID(kDepositFlagAttributeID);
            auto flagValue = EBayValType::valType();
            flagValue->setValueLiteral(QStringLiteral("1"));
            depositFlag->addValue(flagValue);
            set->addAttribute(depositFlag);
        }
        QHash<qint64, QMCategoryAttribute> known;
        const auto attributes = source->sortedAttributesForAttributeSet(setID, siteID);
        // An unanswered or null attribute list leaves known empty, so every value of this set is
        // skipped, while the set itself is still sent with any deposit attributes.
        if (attributes.isAnswered() && attributes.value()) {
            for (const auto& attribute : *attributes.value())
                known.insert(attribute.identifier, attribute);
        }
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            const qint64 attributeID = dw::integerValue(value.key());
            const auto found = known.constFind(attributeID);
            const QList<QMEbayAttributeValue> chosen = chosenValues(value.value());
            // Values go only for attributes the category data knows, whose edit type is not
            // kNotSentEditType, and that have a chosen value.
            if (found == known.cend() || found->editType == QMCategoryAttribute::kNotSentEditType || chosen.isEmpty())
                continue;
            auto attribute = EBayAttributeType::attributeType();
            attribute->setAttributeID(attributeID);
            for (const QMEbayAttributeValue& chosenValue : chosen) {
                auto val = EBayValType::valType();
                // A value whose identifier reads as 0 is sent by its literal name only.
                if (const qint64 id = dw::integerValue(chosenValue.identifier()); id != 0)
                    val->setValueID(id);
                val->setValueLiteral(cleanedCData(chosenValue.name()));
                attribute->addValue(val);
            }
            set->addAttribute(attribute);
        }
        sets->addAttributeSet(set);
    }
    // The array is attached only when at least one set was added.
    if (sets->attributeSets() && !sets->attributeSets()->isEmpty())
        ebayItem.setAttributeSetArray(sets);
}

void QMSimpleAddItemRequestFactory::addCustomSpecificsToRequestItem(const QMEbayItem& item, EBayItemType& ebayItem)
{
    auto specifics = EBayNameValueListArrayType::nameValueListArrayType();
    const qint64 siteID = item.siteID();
    const QVariantMap& custom = item.customItemSpecifics();
    for (auto it = custom.cbegin(); it != custom.cend(); ++it) {
        // A text or a list of texts, as the document holds it: each value goes as a value of its
        // own. A form eBay cannot take is refused by the listing's check; one that gets past it is
        // never sent as a name without its value.
        const std::optional<QStringList> values = QMCustomSpecificValues::valuesOf(it.value());
        if (!values)
            throw std::invalid_argument(
                dw::format(dw::localized("The item specific “%1$@” of “%2$@” holds no text or list of texts, which "
                                         "is all eBay takes. Please enter its value again."),
                           it.key(), item.title())
                    .toStdString());
        // The key matches "VIN" in any case; with exactly one value on Motors or Canada it becomes
        // the VIN field instead of a specific, while two values go as an ordinary specific.
        if ((siteID == kEBayMotorsSiteID || siteID == kCanadaSiteID) && it.key().toLower() == QLatin1String("vin") &&
            values->size() == 1) {
            ebayItem.setVIN(cleanedCData(values->first()));
            continue;
        }
        if (values->isEmpty())
            continue;
        auto entry = EBayNameValueListType::nameValueListType();
        entry->setName(cleanedCData(it.key()));
        for (const QString& value : *values)
            entry->addValue(cleanedCData(value));
        specifics->addNameValueList(entry);
    }
    // Set even when no specific was added.
    ebayItem.setItemSpecifics(specifics);
}

QString QMSimpleAddItemRequestFactory::paymentMethodCodeForLegacyPaymentOption(const QString& option)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("CashOnPickupAccepted"), QStringLiteral("CashOnPickup")},
        {QStringLiteral("MOCashiers"), QStringLiteral("MOCC")},
        {QStringLiteral("MoneyXferAcceptedinCheckout"), QStringLiteral("MoneyXferAcceptedInCheckout")},
        {QStringLiteral("PayPalAccepted"), QStringLiteral("PayPal")},
        {QStringLiteral("PaymentOther"), QStringLiteral("Other")},
        {QStringLiteral("VisaMaster"), QStringLiteral("VisaMC")},
    };
    // Unknown options pass through unchanged: "VisaMaster" becomes "VisaMC", while "Discover"
    // stays "Discover".
    return codes.value(option, option);
}

void QMSimpleAddItemRequestFactory::addItemConditionToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    // Zero, whether stored or missing, means no condition and nothing is sent.
    const qint64 conditionID = item.valueForKey(QStringLiteral("conditionID")).toLongLong();
    if (conditionID != 0 && isYes(QMEBayBussinessLogic::itemSupportsConditionFlag(item)))
        ebayItem.setConditionID(conditionID);
}

QString QMSimpleAddItemRequestFactory::productCodeTypeForCode(const QString& code)
{
    // Classified by length alone: 10 gives ISBN, 13 starting "978" or "979" gives ISBN, any other
    // 13 gives EAN, 12 UPC, 8 EAN, anything else an empty type.
    switch (code.size()) {
    case 10:
        return QStringLiteral("ISBN");
    case 13:
        return code.startsWith(QLatin1String("978")) || code.startsWith(QLatin1String("979")) ? QStringLiteral("ISBN")
                                                                                              : QStringLiteral("EAN");
    case 12:
        return QStringLiteral("UPC");
    case 8:
        return QStringLiteral("EAN");
    default:
        return QString();
    }
}

void QMSimpleAddItemRequestFactory::addProductInformationToItem(EBayItemType& ebayItem, const QMEbayItem& item)
{
    std::shared_ptr<EBayProductListingDetailsType> details;
    // Created on first need, so the direct details-> calls that follow an ensureDetails() call
    // always find it set; when neither branch runs it stays null and null is set at the end.
    auto ensureDetails = [&details] {
        if (!details)
            details = EBayProductListingDetailsType::productListingDetailsType();
        return details;
    };
    if (!item.productID().isEmpty() && item.listWithProductID()) {
        ensureDetails()->setProductID(cleanedCData(item.productID()));
        details->setIncludeStockPhotoURL(item.includeStockPhoto());
        details->setIncludePrefilledItemInformation(item.includeAdditionalInformation());
        // Creates picture details when there are none and replaces any Featured or Plus gallery
        // type set by addImagesToItem.
        if (item.includeStockPhoto() && item.galleryStockPhoto()) {
            details->setUseStockPhotoURLAsGallery(true);
            if (!ebayItem.pictureDetails())
                ebayItem.setPictureDetails(EBayPictureDetailsType::pictureDetailsType());
            ebayItem.pictureDetails()->setGalleryType(QStringLiteral("Gallery"));
        }
    }
    // Trimmed after cleaning, so a barcode of only white space sends nothing.
    const QString code = cleaned(item.productBarCode()).trimmed();
    if (!code.isEmpty()) {
        // Any barcode turns on both listing flags, whatever its type.
        ensureDetails()->setListIfNoProduct(true);
        details->setUseFirstProduct(true);
        QString type = productCodeTypeForCode(code);
        // A length that matches no type, e.g. 11 digits, is logged and sent as UPC.
        if (type.isEmpty()) {
            QMLog("Could not get explicit product code type for code %@. Setting UPC instead.", code);
            type = QStringLiteral("UPC");
        }
        const QString value = stringByAddingCDATATagAroundString(code);
        if (type == QLatin1String("ISBN"))
            details->setISBN(value);
        else if (type == QLatin1String("EAN"))
            details->setEAN(value);
        else
            details->setUPC(value);
    }
    ebayItem.setProductListingDetails(details);
}

QString QMSimpleAddItemRequestFactory::stringByAddingCDATATagAroundString(const QString& text)
{
    // The text goes between the markers unchanged; callers clean it first through cleanedCData and
    // its kin.
    return QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
}
