/*
 * Checks a listing before it goes to eBay, one rule at a time, and turns the first rule it breaks
 * into a modal alert and a false result. itemCanBeAdded() runs the steps in a fixed order: title
 * and categories, description, amounts, prices, location, schedule, pictures, tax, picture
 * services, payment instructions, attributes, item specifics, shipping, duration and condition.
 * Category lookups come back with a state as well as a value. Any state but Answered becomes an
 * alert naming the cause (refuseUnanswered), never a "no". The optional delegate opens panels and
 * shows the shipping warnings. The token and PayPal checks stand apart, for the caller to run
 * before a listing is sent.
 */
#include "model/QMEbayItemValidator.h"

#include "model/QMAccountDataSource.h"
#include "model/QMCategoryDataSource.h"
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

#include "DWKit/QMAlertPanels.h"

#include "platform/core/Clock.h"
#include "platform/core/DWFormat.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/Sentences.h"

namespace {

// The listing's title as the texts show it: an empty text for a listing without one.
QString titleOf(const QMEbayItem& item)
{
    // A null title becomes an empty, non-null string, so every message has a text to put in place
    // of the listing's name.
    return item.title().isNull() ? QStringLiteral("") : item.title();
}

// The localized text filled in one pass: what the arguments bring in is never read as a format.
template<class... Args>
QString text(const char* englishFormat, const Args&... args)
{
    // The English text is the key of the localized format. Its positional forms (%1$@, %2$d) let a
    // translation reorder the arguments.
    return dw::format(dw::localized(englishFormat), args...);
}

// A modal alert with the given buttons (null: leave out); 1 for the first, 0 for the second.
int runAlert(const char* title, const QString& message, const QString& defaultButton = QString(),
             const QString& alternateButton = QString(),
             dw::AlertRequest::Style style = dw::AlertRequest::Style::Warning)
{
    dw::AlertRequest alert;
    alert.style = style;
    alert.messageText = dw::localized(title);
    alert.informativeText = message;
    // No third button is ever offered.
    return dw::runAlertPanel(alert, defaultButton, alternateButton, QString());
}

// Refuses with an alert that has the one button "OK".
bool refuse(const char* title, const QString& message)
{
    // The alert's answer is dropped; returning false lets each step refuse and return in one
    // statement.
    runAlert(title, message);
    return false;
}

// Prices are read as the listing stores them; text that is no amount is 0, which no price passes.
double priceOf(const QString& amount)
{
    // "12.5" reads 12.50. Empty text, like unreadable text, reads 0.
    return QMStoredAmount::read(amount).value();
}

// A listing whose category data could not be read is refused with what stands in the way; never
// judged as if the store had said "no".
bool refuseUnanswered(QMCategoryDataState state, const QString& title)
{
    // Each state that is not an answer shows its own alert and returns false. Answered falls
    // through to true, so this never refuses a store that answered.
    switch (state) {
    case QMCategoryDataState::Busy:
        return refuse("Category Data Busy",
                      text("The categories of auction “%@” cannot be checked now: another program is writing the "
                           "category data; try again in a moment.",
                           title));
    case QMCategoryDataState::NewerVersion:
        return refuse("Category Data of a Newer Version",
                      text("The category data for the eBay site of auction “%@” was written by a newer version of "
                           "Quillmart Vodar, which this version cannot read. It is kept for that version; please "
                           "list on this site with it.",
                           title));
    case QMCategoryDataState::Damaged:
        return refuse("Damaged Category Data",
                      text("The category data for the eBay site of auction “%@” is damaged, so its categories cannot "
                           "be checked. Please download the categories data again (Preferences, Categories).",
                           title));
    case QMCategoryDataState::Missing:
        return refuse("Missing Category Data",
                      text("The category data for the eBay site of auction “%@” is missing, so its categories cannot "
                           "be checked. Please download the categories data (Preferences, Categories).",
                           title));
    case QMCategoryDataState::Answered:
        break;
    }
    return true;
}

// The steps of QMEbayItemValidator::itemCanBeAdded: each refuses with its alert.

// The title and subtitle within eBay's lengths, and categories that exist in a store that can be read.
bool titleAndCategoriesAreAcceptable(const QMEbayItem& item)
{
    // Without an installed category store, each lookup answers "no" with the state Answered, so
    // such a listing is refused as having an invalid category, not as missing category data.
    const auto categories = QMCategoryDataSource::installed();
    const qint64 siteID = item.siteID();
    const QString title = titleOf(item);
    const auto categoryExists = [&](qint64 categoryID) {
        return categories ? categories->categoryExistsForSiteID(categoryID, siteID)
                          : QMCategoryAnswer<bool>::answered(false);
    };
    // Checked before the length, so a null or empty title never reaches the character count.
    if (item.title().isEmpty())
        return refuse("Missing Auction Title", text("Please enter a title for auction “%@”.", title));
    if (QMListingTextLimits::characterCount(item.title()) > QMEbayItemValidator::kMaximumTitleLength)
        return refuse(
            "Auction Title",
            text("The title of auction “%1$@” is too long. Please enter a title shorter than %2$d characters.", title,
                 QMEbayItemValidator::kMaximumTitleLength));
    if (QMListingTextLimits::characterCount(item.subTitle()) > QMEbayItemValidator::kMaximumSubtitleLength)
        return refuse("Auction Subtitle",
                      text("The subtitle of auction “%1$@” is too long. Please enter a subtitle of at most %2$d "
                           "characters.",
                           title, QMEbayItemValidator::kMaximumSubtitleLength));
    // Category 0 stands for none chosen; the second category may be 0, the first may not.
    if (item.category() == 0)
        return refuse("No Category Specified", text("Please specify at least one category for auction “%@”.", title));
    const auto firstCategoryExists = categoryExists(item.category());
    // An unset second category counts as existing, so only a chosen one is looked up in the store.
    const auto secondCategoryExists =
        item.category2() == 0 ? QMCategoryAnswer<bool>::answered(true) : categoryExists(item.category2());
    // A store that could not be read (another program writes it, it is damaged or of a newer
    // version) or is not there at all says nothing of the categories: they are unknown, not gone,
    // and the seller is told what stands in the way and its remedy. Only a store that answered
    // can say a category is no more.
    const QMCategoryDataState state = heavierState(firstCategoryExists.state(), secondCategoryExists.state());
    // The two states are merged by heavierState. Anything but Answered stops here, before either
    // existence result is read.
    if (state != QMCategoryDataState::Answered)
        return refuseUnanswered(state, title);
    if (!isYes(firstCategoryExists))
        return refuse("Invalid Category",
                      text("The selected category from auction “%@” does not exist any more. Please download the last "
                           "version of the categories data and select another category.",
                           title));
    if (!isYes(secondCategoryExists))
        return refuse("Invalid Second Category",
                      text("The selected second category from auction “%@” does not exist any more. Please download "
                           "the last version of the categories data and select another category.",
                           title));
    return true;
}

// A description that shows something on eBay, and a page eBay takes.
bool descriptionIsAcceptable(const QMEbayItem& item)
{
    const QString title = titleOf(item);
    // A listing sent with a product ID may go without a description, here and in the check of the
    // built page below.
    if (item.itemDescriptionAsString().isEmpty() && !item.listWithProductID())
        return refuse("Missing Auction Description", text("Please enter a description for auction “%@”.", title));
    // What eBay gets is the page that is sent: the seller's text with the design, the pictures and
    // the footer laid around it. A text that comes to nothing there ("[[omit]]", a false
    // condition around all of it) is as missing as an empty one. The stored description stays
    // whole; the seller decides what to leave out.
    const QMItemDescriptionSource::Page page = QMItemDescriptionSource::installed()->eBayPageForItem(item);
    // The page is built by the installed description source, which is used here without a null
    // test.
    if (page.sellerTextEmpty && !item.listWithProductID())
        return refuse("Missing Auction Description", text("Please enter a description for auction “%@”.", title));
    // Counted as eBay counts it: in characters, not in the UTF-16 units a text holds.
    const qsizetype descriptionLength = QMListingTextLimits::characterCount(page.html);
    if (descriptionLength > QMItemDescriptionSource::kMaximumEBayDescriptionLength)
        return refuse("Description too long",
                      text("The description of auction “%1$@” is %2$ld characters long with its design, pictures "
                           "and footer, and eBay takes at most %3$ld. Please shorten the description, or choose a "
                           "smaller design or none.",
                           title, qlonglong(descriptionLength),
                           qlonglong(QMItemDescriptionSource::kMaximumEBayDescriptionLength)));
    return true;
}

// No amount eBay is sent below zero, however it came in: typed or pasted in the window, given by
// a script, kept by an older release.
bool amountsAreAcceptable(const QMEbayItem& item)
{
    // Only the first negative amount is reported, by its label and its text, so a listing with
    // several needs several tries.
    const auto negative = QMListingAmounts::firstNegative(item, QMListingAmounts::Asked::Sent);
    if (!negative)
        return true;
    return refuse("Amount Below Zero",
                  text("The %1$@ of auction “%2$@” is “%3$@”, below zero. Please enter an amount of 0 or more.",
                       negative->label, titleOf(item), negative->text));
}

// A price to list at, a payment method, and a reserve above the starting bid.
bool pricesAreAcceptable(const QMEbayItem& item)
{
    // The site's name for the listing's currency, shown in the minimum-price messages.
    const QString currencyName =
        QMSiteDescriptionManager::sharedInstance().currencyNameForCurrencyID(item.currency(), item.siteID());
    const QString title = titleOf(item);
    // A listing needs at least one way to be priced: a starting bid, a Buy It Now price, or both.
    if (!item.buyItNow() && !item.useStartingBid())
        return refuse("Missing Price Information",
                      text("Please enter either a starting bid or a Buy It Now price for auction “%@”.", title));
    // Each price is checked only when it is in use; a Buy It Now price typed but switched off is
    // not read.
    if (item.useStartingBid() && priceOf(item.minimumBid()) < QMEbayItemValidator::kMinimumPrice)
        return refuse("Starting Bid", text("Please enter a starting bid greater than %1$f %2$@ for auction “%3$@”.",
                                           QMEbayItemValidator::kMinimumPrice, currencyName, title));
    if (item.buyItNow() && priceOf(item.buyItNowPrice()) < QMEbayItemValidator::kMinimumPrice)
        return refuse("Buy It Now Price",
                      text("Please enter a Buy It Now price greater than %1$f %2$@ for auction “%3$@”.",
                           QMEbayItemValidator::kMinimumPrice, currencyName, title));
    // Only a classified ad may have no payment method.
    if (item.paymentOptions().isEmpty() && !item.listAsClassifiedAd())
        return refuse("Missing Payment Options",
                      text("Please specify at least one payment method for auction “%@”.", title));
    // The request carries only the site's options: another would be left out without a word.
    const QStringList offered = QMSiteDescriptionManager::sharedInstance().allowedPaymentOptionsFromSelectedOptions(
        item.paymentOptions(), item.siteID());
    // Every selected option must be among the site's allowed ones. The first that is not is named,
    // and the listing is refused.
    for (const QString& option : item.paymentOptions()) {
        if (!offered.contains(option))
            return refuse("Unknown Payment Option",
                          text("Auction “%1$@” accepts the payment option %2$@, which eBay does not offer on this "
                               "site. Please choose the site's payment options.",
                               title, option));
    }
    // Only a listing that uses a reserve asks the store. Otherwise the answer is a plain "no",
    // which skips the reserve comparison below.
    const auto reserveAllowed = item.useReservePrice() ? QMEBayBussinessLogic::reservePriceAllowedForItem(item)
                                                       : QMCategoryAnswer<bool>::answered(false);
    if (!reserveAllowed.isAnswered())
        return refuseUnanswered(reserveAllowed.state(), title);
    // The reserve must be strictly above the starting bid. A reserve of "10.00" over a bid of
    // "10.00" is refused, "10.01" passes. Without a starting bid there is nothing to compare.
    if (reserveAllowed.value() && item.useStartingBid() && priceOf(item.reservePrice()) <= priceOf(item.minimumBid()))
        return refuse("Reserve price too low",
                      text("Reserve price of auction “%@” has to be greater than the auctions starting bid.", title));
    return true;
}

// A rate where the site asks for one with the sales tax or VAT chosen.
bool taxIsAcceptable(const QMEbayItem& item)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // The site manager's tax lookups take the site ID as decimal text.
    const QString siteText = dw::format(QStringLiteral("%ld"), qlonglong(item.siteID()));
    const QString title = titleOf(item);
    const bool noPercentage = item.taxOrVatPercent().isEmpty();
    const QString& taxState = item.taxStateOrSystem();
    // These two values of taxStateOrSystem stand for no state of its own. A real state needs a
    // rate where the site supports sales tax.
    const bool realTaxState =
        taxState != QLatin1String("__NoSalesTax__") && taxState != QLatin1String("__UseTaxTable__");
    // Only the rate's presence is checked here; its text is not read as a number.
    if (sites.siteSupportsTaxTableOrTax(siteText) && realTaxState && noPercentage)
        return refuse("Sales Tax Error", text("Please enter a sales tax rate for auction “%@”.", title));
    else if (sites.siteSupportsVATPercent(siteText) && item.useVAT() && noPercentage)
        return refuse("Missing VAT", text("Please enter a sales tax rate for auction “%@”.", title));
    return true;
}

} // namespace

QMEbayItemValidator& QMEbayItemValidator::sharedInstance()
{
    // One validator per process, made on first use; the delegate set on it serves every check.
    static QMEbayItemValidator instance;
    return instance;
}

bool QMEbayItemValidator::verifyPreferenceSettings()
{
    // A missing token stops the check before the location preferences are looked at.
    if (!checkIfTokenExists())
        return false;
    const auto& preferences = QMPreferencesManager::sharedInstance();
    // Either a default city or a default ZIP code is enough.
    if (!preferences.defaultLocation().toString().isEmpty() || !preferences.defaultZIPCode().isEmpty())
        return true;
    return refuse("Incomplete Location", text("Please enter either a city or a ZIP code in the preferences panel."));
}

bool QMEbayItemValidator::itemCanBeAdded(QMEbayItem& item, bool displayFreeShippingWarning)
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    const QString title = titleOf(item);

    // The || stops at the first step that fails, so one call shows at most one of these alerts.
    if (!titleAndCategoriesAreAcceptable(item) || !descriptionIsAcceptable(item) || !amountsAreAcceptable(item) ||
        !pricesAreAcceptable(item))
        return false;
    // The listing's own location, checked apart from the preference defaults
    // verifyPreferenceSettings() looks at.
    if (item.location().isEmpty() && item.zipPostalCode().isEmpty())
        return refuse("Incomplete Location", text("Please enter either a city or a ZIP code for auction “%@”.", title));
    if (!checkEbaySchedulerTimeForItem(item))
        return false;

    // Computed once with the variation pictures included, and used by both the EPS check and the
    // free picture service's count.
    const QList<std::shared_ptr<QMEbayImage>> toUpload = item.imagesToBeUploadedIncludeVariationImages();
    const auto gallery = item.galleryImage();
    if (preferences.useEPS() && gallery && gallery->isURLBased() && item.hasGalleryImage() && !toUpload.isEmpty())
        return refuse(
            "Image Error",
            text("If you are using eBay’s picture service (EPS) for image storage, you can’t use an URL based "
                 "image as gallery image, if you also have other images that need to be uploaded to eBay "
                 "for auction %@.",
                 title));

    if (!taxIsAcceptable(item))
        return false;

    // Only the number of pictures still to upload counts against the free service's limit.
    if (preferences.useDunmerrowImageServer() && toUpload.size() > kMaximumFreePictureServiceImages)
        return refuse("Image Error", text("Quillmart’s Free Picture Service supports only %d images per auction.",
                                          kMaximumFreePictureServiceImages));
    // While this option is set, every listing is refused. The second button (answer 0) asks the
    // delegate, if any, to open the image service preferences.
    if (preferences.useDotMac()) {
        const int answer = runAlert("MobileMe Error",
                                    text("Apple has set the shutdown date for MobileMe to June 30th, 2012. Therefore "
                                         "it is no longer available for image storage in Quillmart. Please choose "
                                         "another image service in the Preferences."),
                                    dw::localized("OK"), dw::localized("Open Preferences..."));
        if (answer == 0 && m_delegate)
            m_delegate->displayImageServicePreferences();
        return false;
    }
    // size() counts UTF-16 units, unlike the title and description, which are counted in
    // characters.
    if (item.checkoutInstructions().size() > kMaximumPaymentInstructionsLength)
        return refuse("Payment Instructions too long",
                      text("Your payment instructions exceed the 500 character limit. Please shorten it."));
    if (!verifyRequiredAttributesForItem(item))
        return false;
    // A null name means each custom specific can be sent; any other name refuses the listing.
    if (const QString name = QMCustomSpecificValues::firstUnsendable(item.customItemSpecifics()); !name.isNull())
        return refuse("Item Specific Not Sendable",
                      text("The item specific “%1$@” of auction “%2$@” holds no text or list of texts, which is all "
                           "eBay takes. Please enter its value again in the item specifics.",
                           name, title));

    const auto& shipping = item.shippingOptions();
    // A listing without shipping options counts as neither local pickup only nor having a domestic
    // service.
    const bool localPickupOnly = shipping && shipping->localPickupOnly();
    const bool hasDomesticService = shipping && shipping->domesticShippingServiceCount() > 0;
    if (sites.oneDomesticShippingServiceRequiredOnSiteWithID(siteID) && !item.listAsClassifiedAd() &&
        !localPickupOnly && !hasDomesticService)
        return refuse("Required Domestic Shipping Service",
                      text("You did not specify a domestic shipping service. Please specify a shipping service for "
                           "auction “%@”.",
                           title));
    if (!shippingServicesAreKnown(item))
        return false;

    const bool freight = shipping && shipping->isFreightShipping();
    const auto& defaults = preferences.defaults();
    // The free shipping warning is not shown for freight, and not when the seller has hidden it or
    // there is no delegate. A delegate answer of 1 stops the listing; any other answer lets it go
    // on.
    if (displayFreeShippingWarning && item.hasFreeShippingService() && !freight &&
        !defaults.boolForKey(QStringLiteral("HideFreeShippingWarning")) && m_delegate &&
        m_delegate->displayFreeShippingWarningForItem(item) == 1)
        return false;
    // The freight warning follows the same rule, under its own key for hiding it.
    if (displayFreeShippingWarning && freight && m_delegate &&
        !defaults.boolForKey(QStringLiteral("HideFreightShippingWarning")) &&
        m_delegate->displayFreightShippingWarningForItem(item) == 1)
        return false;

    // Durations 30 and 1000 are refused for a listing with a starting bid, unless it is a
    // classified ad.
    if (item.useStartingBid() && !item.listAsClassifiedAd() && (item.duration() == 30 || item.duration() == 1000))
        return refuse("Listing Duration",
                      text("A duration of 30 days or “Good ’Til Canceled” is only supported for fixed price listings. "
                           "Please change the duration or remove the starting bid for auction “%@”.",
                           title));
    // The condition rule comes from the category store; an unread store refuses here rather than
    // letting the condition go unchecked.
    const auto conditionRequired = QMEBayBussinessLogic::itemRequiresConditionFlag(item);
    if (!conditionRequired.isAnswered())
        return refuseUnanswered(conditionRequired.state(), title);
    // Condition 0 stands for none chosen from the popup.
    if (conditionRequired.value() && item.conditionID() == 0)
        return refuse("Missing Condition",
                      text("You did not select a value from the condition popup in the inspector window for auction "
                           "“%@”.",
                           title));
    return true;
}

bool QMEbayItemValidator::checkEbaySchedulerTimeForItem(QMEbayItem& item)
{
    if (!item.useScheduleTime())
        return true;
    const QString title = titleOf(item);
    // A time text that cannot be read is as good as none: eBay would not take it either.
    const QDateTime start =
        item.ebayScheduleTime().isEmpty()
            ? QDateTime()
            : QMEbayTimeManager::sharedInstance().localDateFromEbayDateString(item.ebayScheduleTime());
    if (!start.isValid())
        return refuse("eBay Start Time",
                      text("Please enter a start time for the eBay scheduler for auction “%@”.", title));
    // A start equal to the present moment is still accepted.
    if (start >= dw::now())
        return true;
    return refuse("eBay Start Time",
                  text("Please enter a start time for the eBay scheduler in the future (auction “%@”).", title));
}

bool QMEbayItemValidator::shippingServicesAreKnown(QMEbayItem& item)
{
    const auto& shipping = item.shippingOptions();
    // Only where the request lists its services: local pickup, terms in the description and
    // freight send none.
    if (!shipping || shipping->localPickupOnly() || shipping->shippingTermsInDescription() ||
        shipping->isFreightShipping())
        return true;
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // The same decimal text as the "%ld" form used for the site elsewhere in this file.
    const QString siteID = QString::number(item.siteID());
    const auto known = [&](const QString& serviceID) {
        // A service is known when the site gives a code for its stored ID; an empty code refuses
        // the option.
        return !sites.shippingServiceCodeForLegacyShippingID(serviceID, siteID).isEmpty();
    };
    for (qsizetype i = 0; i < shipping->domesticShippingServiceCount(); ++i) {
        // Options are named from 1, so the first domestic option is "option 1".
        if (const QString service = shipping->idOfDomesticShippingServiceAtIndex(i); !known(service))
            return refuse("Unknown Shipping Service",
                          text("Domestic shipping option %1$ld of auction “%2$@” names the shipping service %3$@, "
                               "which eBay does not offer on this site. Please choose another service for this "
                               "option.",
                               qint64(i + 1), titleOf(item), service));
    }
    // International services go out only with ship-to locations.
    if (shipping->shipToLocations().isEmpty())
        return true;
    for (qsizetype i = 0; i < shipping->internationalShippingServiceCount(); ++i) {
        if (const QString service = shipping->idOfInternationalShippingServiceAtIndex(i); !known(service))
            return refuse("Unknown Shipping Service",
                          text("International shipping option %1$ld of auction “%2$@” names the shipping service "
                               "%3$@, which eBay does not offer on this site. Please choose another service for "
                               "this option.",
                               qint64(i + 1), titleOf(item), service));
    }
    return true;
}

bool QMEbayItemValidator::verifyRequiredAttributesForItem(QMEbayItem& item)
{
    const auto categories = QMCategoryDataSource::installed();
    const qint64 siteID = item.siteID();
    // Without a category store there is nothing to require, so the listing passes this step.
    if (!categories)
        return true;
    const auto customSpecifics = QMEBayBussinessLogic::itemCanUseCustomSpecifics(item);
    // A Missing answer is let through here, unlike the other unread states, and goes on to the
    // checks below.
    if (!customSpecifics.isAnswered() && customSpecifics.state() != QMCategoryDataState::Missing)
        return refuseUnanswered(customSpecifics.state(), titleOf(item));
    // Where custom item specifics can be used, the attribute sets are not checked.
    if (isYes(customSpecifics))
        return true;
    // Required attributes unread because a store could not be read are not "none"; without the
    // site's attributes store at all there is nothing to require.
    const auto complete = categories->completeDataAvailableForSiteID(siteID);
    if (!complete.isAnswered())
        return refuseUnanswered(complete.state(), titleOf(item));
    // A site whose attribute data is not complete requires nothing.
    if (!complete.value())
        return true;
    // The sets of both categories are checked; the second only when one is chosen.
    QList<qint64> categoryIDs{item.category()};
    if (item.category2() != 0)
        categoryIDs << item.category2();
    const auto setIDs = categories->characteristicSetIDsForCategoryIDs(categoryIDs, siteID);
    if (!setIDs.isAnswered())
        return refuseUnanswered(setIDs.state(), titleOf(item));
    for (qint64 setID : setIDs.value()) {
        const auto setAttributes = categories->sortedAttributesForAttributeSet(setID, siteID);
        if (!setAttributes.isAnswered())
            return refuseUnanswered(setAttributes.state(), titleOf(item));
        const auto& attributes = setAttributes.value();
        // A set the store holds no attribute list for is skipped.
        if (!attributes)
            continue;
        const QString setKey = dw::format(QStringLiteral("%ld"), qlonglong(setID));
        // The chosen values of the set are keyed by each attribute's ID as decimal text.
        const QVariantMap values = item.attributeForSetID(setKey).value(QStringLiteral("values")).toMap();
        for (const QMCategoryAttribute& attribute : *attributes) {
            for (qint64 ruleType : attribute.validationRuleTypes) {
                if (ruleType != QMCategoryAttribute::kRequiredRuleType)
                    continue;
                const QVariant chosen =
                    values.value(dw::format(QStringLiteral("%ld"), qlonglong(attribute.identifier)));
                // A required attribute passes with a non-empty list of chosen values; a value that
                // does not convert to a list counts as not chosen.
                if (!chosen.toList().isEmpty())
                    continue;
                // An attribute shown only through a dependency is required only when another
                // attribute's chosen value calls it up; any other visibility makes it required
                // outright.
                const bool missing = attribute.visibility != QMCategoryAttribute::kDependentVisibility ||
                                     dependencyForAttribute(attribute, *attributes, values);
                if (!missing)
                    continue;
                // Only the first missing attribute is reported. The second button (answer 0) asks
                // the delegate to show the attribute panel for this listing.
                const int answer = runAlert("Attribute Validation Error",
                                            text("You did not enter a required attribute. Please select a value for "
                                                 "the attribute “%@”.",
                                                 attribute.label),
                                            dw::localized("OK"), dw::localized("Show Attribute Panel"));
                if (answer == 0 && m_delegate)
                    m_delegate->displayAttributePanelForItem(item);
                return false;
            }
        }
    }
    return true;
}

bool QMEbayItemValidator::dependencyForAttribute(const QMCategoryAttribute& attribute,
                                                 const QList<QMCategoryAttribute>& attributes,
                                                 const QVariantMap& values) const
{
    // Looks through every other attribute's dependencies for one that names this attribute as its
    // child and whose parent value is among that attribute's chosen values.
    for (const QMCategoryAttribute& other : attributes) {
        if (other.identifier == attribute.identifier)
            continue;
        const QVariant chosen = values.value(dw::format(QStringLiteral("%ld"), qlonglong(other.identifier)));
        for (const QMAttributeDependency& dependency : other.dependencies) {
            if (dependency.childAttributeIdentifier == attribute.identifier &&
                attributeValueList(chosen, dependency.parentValueIdentifier))
                return true;
        }
    }
    return false;
}

bool QMEbayItemValidator::attributeValueList(const QVariant& values, const QString& identifier)
{
    // A chosen value may be an archived attribute value object or any value with an "identifier"
    // key; one whose identifier is null never matches.
    for (const QVariant& value : values.toList()) {
        QString valueID;
        if (const auto attributeValue = dw::archivedObjectCast<QMEbayAttributeValue>(value))
            valueID = attributeValue->identifier();
        else
            valueID = dw::valueForKey(value, QStringLiteral("identifier")).toString();
        if (!valueID.isNull() && valueID == identifier)
            return true;
    }
    return false;
}

bool QMEbayItemValidator::checkIfTokenExistsForAccountID(const QString& accountID, bool showWarningPanel)
{
    // The token itself decides: a default account that has none cannot reach eBay.
    const auto accounts = QMAccountDataSource::installed();
    QString token;
    if (accounts) {
        // An empty account ID means the default account. With no default account, no token is read
        // and the check fails.
        const QString account = accountID.isEmpty() ? accounts->defaultAccountID() : accountID;
        if (!account.isEmpty())
            token = accounts->tokenForAccountID(account);
    }
    if (!token.isEmpty())
        return true;
    // A keyring that has not answered or failed keeps the accounts unknown, not absent: the seller
    // is told what stands in the way, never asked to authorize an account that may be stored.
    const QString problem = accounts ? accounts->keyringProblem() : QString();
    // A keyring problem gets one critical alert with only "OK": no authorization is offered for an
    // account that may already be stored.
    if (!problem.isEmpty()) {
        if (showWarningPanel)
            runAlert("The keyring could not be read",
                     text("Quillmart keeps your eBay access token in the desktop’s keyring, which could not be read: "
                          "%@\n\nYour account is not lost: Quillmart asks the keyring again and takes your account "
                          "as soon as it answers.",
                          problem),
                     dw::localized("OK"), QString(), dw::AlertRequest::Style::Critical);
        return false;
    }
    if (showWarningPanel) {
        const int answer =
            runAlert("Missing Token",
                     text("To connect to the eBay system you first have to authorize Quillmart for your eBay account "
                          "and retrieve an access token."),
                     dw::localized("Authorize Quillmart"), dw::localized("Cancel"));
        // The first button (answer 1) asks the delegate to show the token panel; "Cancel" does
        // nothing more.
        if (answer == 1 && m_delegate)
            m_delegate->displayTokenPanel();
    }
    return false;
}

bool QMEbayItemValidator::checkToken(const QString& token, bool displayWarning)
{
    // The caller passes the token it read; only its emptiness is judged here.
    if (!token.isEmpty())
        return true;
    if (displayWarning) {
        // A keyring that does not answer (or has not yet) is what keeps the token: said so, not
        // taken for an account without one.
        const auto accounts = QMAccountDataSource::installed();
        const QString problem = accounts ? accounts->keyringProblem() : QString();
        QString message = text("Quillmart could not read the eBay access token from your account’s keychain.");
        message = dw::joinSentences(message, problem);
        runAlert("Access Error", message, dw::localized("OK"), QString(), dw::AlertRequest::Style::Critical);
    }
    return false;
}

bool QMEbayItemValidator::checkPayPalAddressForItem(const QMEbayItem& item, const QString& accountID,
                                                    bool showPayPalWarning)
{
    // Only listings that accept PayPal need an address; every other listing passes.
    if (!item.paymentOptions().contains(QStringLiteral("PayPalAccepted")))
        return true;
    const auto accounts = QMAccountDataSource::installed();
    // Without an installed account source, a PayPal listing is refused.
    if (accounts && !accounts->payPalAddressForAccountID(accountID).isEmpty())
        return true;
    if (showPayPalWarning)
        runAlert("Missing PayPal Address",
                 text("You have enabled PayPal as a payment option. Please enter your PayPal e-mail address in the "
                      "“Accounts” section in Quillmart’s preferences."));
    return false;
}

bool QMEbayItemValidator::prepareItemForAddItem(QMEbayItem& item, const QString& accountID, bool showPayPalWarning)
{
    // The account is set on the listing before the PayPal check, so it stays set even when that
    // check fails.
    item.setStartedAccountID(accountID);
    if (!checkPayPalAddressForItem(item, accountID, showPayPalWarning))
        return false;
    if (item.paymentOptions().contains(QStringLiteral("PayPalAccepted")))
        item.setPayPalAddress(QMAccountDataSource::installed()->payPalAddressForAccountID(accountID));
    return true;
}
