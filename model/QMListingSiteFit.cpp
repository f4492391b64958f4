#include "model/QMListingSiteFit.h"

#include "model/QMCountryDescriptionManager.h"
#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingAmounts.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <QVariantMap>
#include <algorithm>

namespace {

constexpr int kGoodTilCancelled = 1000;
// The month-long durations eBay once offered and offers on no site any more; older documents hold them.
constexpr int kDroppedDurations[] = {60, 90, 120};
constexpr int kDroppedDurationsReplacement = 30;

QString durationKey(int duration)
{
    return duration == kGoodTilCancelled ? QStringLiteral("GTC") : QString::number(duration);
}

int durationOfKey(const QString& key)
{
    return key == QLatin1String("GTC") ? kGoodTilCancelled : key.toInt();
}

QString durationName(int duration, qint64 siteID)
{
    const QVariantMap durations =
        QMSiteDescriptionManager::sharedInstance().itemDurationForSiteID(QString::number(siteID));
    const QString label = durations.value(durationKey(duration)).toString();
    if (!label.isEmpty())
        return dw::localized(label, "ManualLocalizable");
    return duration == kGoodTilCancelled ? dw::localized("Good 'Til Cancelled")
                                         : dw::localized("%1 days").arg(duration);
}

// The sites whose tables may name a value, in the order asked: the naming site, then every other
// (a document of another machine holds another site's codes).
QList<qint64> namingSites(qint64 first)
{
    QList<qint64> sites{first};
    for (const qint64 siteID : QMSiteDescriptionManager::sharedInstance().allSiteIDs()) {
        if (siteID != first)
            sites << siteID;
    }
    return sites;
}

// The name of an option (a payment option, an upgrade) in the first site's list that has it, or its
// ID as stored.
QString optionName(qint64 namingSiteID, const QString& optionID,
                   QVariantList (QMSiteDescriptionManager::*options)(qint64) const)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    for (const qint64 siteID : namingSites(namingSiteID)) {
        for (const QVariant& option : (sites.*options)(siteID)) {
            const QVariantMap o = option.toMap();
            const QString name = o.value(QStringLiteral("OptionName")).toString();
            if (o.value(QStringLiteral("OptionID")).toString() == optionID && !name.isEmpty())
                return dw::localized(name, "ManualLocalizable");
        }
    }
    return optionID;
}

QString serviceName(qint64 namingSiteID, const QString& serviceID, bool international)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    for (const qint64 siteID : namingSites(namingSiteID)) {
        if (QString name = sites.serviceNameForShippingServiceID(serviceID, siteID, international); !name.isEmpty())
            return name;
    }
    return serviceID;
}

QStringList optionIDs(const QVariantList& options)
{
    QStringList ids;
    for (const QVariant& option : options)
        ids << option.toMap().value(QStringLiteral("OptionID")).toString();
    return ids;
}

// Takes the codes the site does not list out of a list of the listing's codes; answers what went.
QStringList keepOffered(QStringList& chosen, const QStringList& offered)
{
    QStringList removed;
    for (const QString& code : chosen) {
        if (!offered.contains(code))
            removed << code;
    }
    chosen.removeIf([&](const QString& code) { return removed.contains(code); });
    return removed;
}

// The duration a listing of the site takes in place of one the site does not offer: the seller's
// default where the site offers it, else the site's first (the day counts in order, "Good 'Til
// Cancelled" last, as the window's pop-up lists them); nullopt for a site without durations.
std::optional<int> defaultDuration(const QVariantMap& durations)
{
    if (durations.isEmpty())
        return std::nullopt;
    QList<int> offered;
    for (const QString& key : durations.keys())
        offered << durationOfKey(key);
    std::sort(offered.begin(), offered.end());
    const int preferred = int(QMPreferencesManager::sharedInstance().defaultAuctionDuration());
    return offered.contains(preferred) ? preferred : offered.first();
}

// The duration a listing takes in place of `duration`, when it must: a duration eBay dropped
// becomes 30 days wherever that is offered (a site without a table of durations, or one the table
// does not know, is judged by eBay's own rule); another the site does not offer becomes its
// default. nullopt when the duration stays.
std::optional<int> durationInPlaceOf(int duration, const QVariantMap& durations, bool knownSite)
{
    if (std::find(std::begin(kDroppedDurations), std::end(kDroppedDurations), duration) !=
        std::end(kDroppedDurations)) {
        if (durations.isEmpty() || durations.contains(durationKey(kDroppedDurationsReplacement)))
            return kDroppedDurationsReplacement;
        return defaultDuration(durations);
    }
    if (!knownSite || durations.contains(durationKey(duration)))
        return std::nullopt;
    return defaultDuration(durations);
}

// A country's name in the countries table, or its ID as stored when the table does not know it.
QString countryName(const QString& countryID)
{
    const QString name = QMCountryDescriptionManager::sharedInstance()
                             .countryDescriptionForCountryID(countryID)
                             .value(QStringLiteral("CountryName"))
                             .toString();
    return name.isEmpty() ? countryID : dw::localized(name, "ManualLocalizable");
}

// One kind of return term: whether a site has it, its codes, and the listing's value of it.
struct ReturnTerm
{
    const char* label;
    bool (QMSiteDescriptionManager::*offered)(qint64) const;
    QVariantList (QMSiteDescriptionManager::*options)(qint64) const;
    const QString& (QMEbayItem::*get)() const;
    void (QMEbayItem::*set)(const QString&);
};

const ReturnTerm kReturnTerms[] = {
    {"return shipping paid by", &QMSiteDescriptionManager::supportsReturnPolicyShippingCostPaidByOnSiteID,
     &QMSiteDescriptionManager::returnPolicyShippingCostPaidByOptionsForSiteID,
     &QMEbayItem::returnPolicyShippingCostPaidByOption, &QMEbayItem::setReturnPolicyShippingCostPaidByOption},
    {"returns within", &QMSiteDescriptionManager::supportsReturnPolicyReturnsWithinOnSiteID,
     &QMSiteDescriptionManager::returnPolicyReturnsWithinOptionsForSiteID, &QMEbayItem::returnPolicyReturnsWithinOption,
     &QMEbayItem::setReturnPolicyReturnsWithinOption},
    {"refund given as", &QMSiteDescriptionManager::supportsReturnPolicyRefundDetailsOnSiteID,
     &QMSiteDescriptionManager::returnPolicyRefundDetailsOptionsForSiteID, &QMEbayItem::returnPolicyRefundOption,
     &QMEbayItem::setReturnPolicyRefundOption},
};

} // namespace

void QMListingSiteFit::giveUnsetDurationItsDefault(QMEbayItem& item)
{
    if (item.duration() != 0)
        return;
    const auto duration = defaultDuration(
        QMSiteDescriptionManager::sharedInstance().itemDurationForSiteID(QString::number(item.siteID())));
    if (duration)
        item.setDuration(*duration);
}

QString QMListingSiteFit::returnTermName(const QString& code, qint64 namingSiteID)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    for (const qint64 siteID : namingSites(namingSiteID)) {
        for (const ReturnTerm& term : kReturnTerms) {
            for (const QVariant& option : (sites.*term.options)(siteID)) {
                const QVariantMap o = option.toMap();
                const QString name = o.value(QStringLiteral("name")).toString();
                if (o.value(QStringLiteral("option")).toString() == code && !name.isEmpty())
                    return dw::localized(name);
            }
        }
    }
    return code;
}

QString QMListingSiteFit::listingName(const QMEbayItem& item)
{
    const QString title = item.title().trimmed();
    return title.isEmpty() ? dw::localized("Untitled listing") : title;
}

QString QMListingSiteFit::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ShippingService:
        return dw::localized("shipping service");
    case Kind::PaymentOption:
        return dw::localized("payment option");
    case Kind::ListingUpgrade:
        return dw::localized("listing upgrade");
    case Kind::Duration:
        return dw::localized("duration");
    case Kind::ReturnTerm:
        return dw::localized("return term");
    case Kind::Currency:
        return dw::localized("currency");
    case Kind::Country:
        return dw::localized("country");
    case Kind::Amount:
        return dw::localized("amount");
    }
    return QString();
}

namespace {

using Change = QMListingSiteFit::Change;
using Kind = QMListingSiteFit::Kind;

// An amount text as a change names it: it is data, and a few characters show what it was.
QString namedAmount(const QString& text)
{
    constexpr qsizetype kLongestNamed = 24;
    const QString trimmed = text.trimmed();
    return trimmed.size() > kLongestNamed ? trimmed.left(kLongestNamed) + u'…' : trimmed;
}

// An amount read in place of what a listing held, named; one that was no amount says so twice:
// with what it became, and without, for a reader that refuses it. One eBay is not sent (the own
// cost, the rate) refuses nothing: the window may offer no field to enter it again in.
Change amountChange(bool readable, const QString& name, const QString& what, const QString& text, const QString& now,
                    bool sent = true)
{
    if (readable)
        return Change{Kind::Amount,
                      dw::format(dw::localized("“%1$@”: %2$@ “%3$@”, now %4$@"), name, what, namedAmount(text), now)};
    const QString named =
        dw::format(dw::localized("“%1$@”: %2$@ “%3$@” is no amount, now %4$@"), name, what, namedAmount(text), now);
    if (!sent)
        return Change{Kind::Amount, named};
    return Change{Kind::Amount, named,
                  dw::format(dw::localized("“%1$@”: %2$@ “%3$@” is no amount"), name, what, namedAmount(text))};
}

// The stored form of an amount an older release kept as its seller typed it, read as typed
// (QMStoredAmount), with the change named; nullopt for an amount in the stored form, or none.
// Text that is no amount at all is named too and counts as 0.00, as every reader takes it.
std::optional<QString> amountInPlaceOf(const QString& text, const QString& what, const QString& name,
                                       QList<Change>& changes, bool sent = true)
{
    const QMStoredAmount amount = QMStoredAmount::read(text);
    if (amount.isEmpty() || amount.form() == QMStoredAmount::Form::Stored)
        return std::nullopt;
    const QString now = amount.isReadable() ? amount.text() : QStringLiteral("0.00");
    changes << amountChange(amount.isReadable(), name, what, text, now, sent);
    return now;
}

// The listing's own amounts, each with its name.
struct ListingAmount
{
    const char* label;
    const QString& (QMEbayItem::*get)() const;
    void (QMEbayItem::*set)(const QString&);
    bool (*sent)(const QMEbayItem&); // whether eBay is sent it as the listing stands
};

bool neverSent(const QMEbayItem&)
{
    return false;
}

const ListingAmount kListingAmounts[] = {
    {"starting bid", &QMEbayItem::minimumBid, &QMEbayItem::setMinimumBid, QMListingAmounts::startingBidIsSent},
    {"Buy It Now price", &QMEbayItem::buyItNowPrice, &QMEbayItem::setBuyItNowPrice,
     QMListingAmounts::buyItNowPriceIsSent},
    {"reserve price", &QMEbayItem::reservePrice, &QMEbayItem::setReservePrice, QMListingAmounts::reservePriceIsSent},
    {"own cost", &QMEbayItem::itemCost, &QMEbayItem::setItemCost, neverSent},
    {"best offers accepted from", &QMEbayItem::autoAcceptBestOfferPrice, &QMEbayItem::setAutoAcceptBestOfferPrice,
     neverSent},
    {"best offers declined below", &QMEbayItem::autoDeclineBestOfferPrice, &QMEbayItem::setAutoDeclineBestOfferPrice,
     neverSent},
    {"deposit", &QMEbayItem::depositAmount, &QMEbayItem::setDepositAmount, QMListingAmounts::depositIsSent},
};

// An older release kept what its seller typed as typed ("1.234,56", "4,90"); every reader takes
// such text as typed, and here it becomes the stored form, named, so that the window, the file and
// eBay hold the amount the seller is told of.
// `fitting`: the site's table is about to take out the services the site does not offer, so no fee
// of theirs is sent, whatever it holds.
void readAmountsKeptAsTypedIn(QMEbayItem& item, qint64 namingSiteID, const QString& name, QList<Change>& changes,
                              bool fitting = false)
{
    for (const ListingAmount& amount : kListingAmounts) {
        if (const auto now =
                amountInPlaceOf((item.*amount.get)(), dw::localized(amount.label), name, changes, amount.sent(item)))
            (item.*amount.set)(*now);
    }
    // The rate alike: "19,000" is nineteen per cent on every desktop, never nineteen thousand.
    const QString rate = item.taxOrVatPercent();
    if (const QMStoredAmount kept = QMStoredAmount::readRate(rate);
        !kept.isEmpty() && kept.form() != QMStoredAmount::Form::Stored) {
        const QString now = QMEbayItem::formatTaxOrVATValue(rate);
        changes << amountChange(kept.isReadable(), name, dw::localized("tax or VAT rate"), rate, now, false);
        item.setTaxOrVatPercent(now);
    }
    const auto options = item.shippingOptions();
    if (!options)
        return;
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const QString site = QString::number(item.siteID());
    for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
        const bool international = scope == QMShippingScope::International;
        QVariantList rows = options->shippingServices(scope);
        const QVariantList offered = international ? sites.internationalShippingServicesForSiteID(site)
                                                   : sites.domesticShippingServicesForSiteID(site);
        bool rowsChanged = false;
        for (qsizetype index = 0; index < rows.size(); ++index) {
            QVariant& entry = rows[index];
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap row = entry.toMap();
            const QString serviceID = row.value(QString::fromLatin1(kQMShippingOptions_serviceID)).toString();
            const QString service = serviceName(namingSiteID, serviceID, international);
            const bool goes = fitting && !QMSiteDescriptionManager::hasOfShippingServiceWithID(serviceID, offered);
            const std::pair<const char*, const char*> fees[] = {
                {kQMShippingOptions_serviceFee,
                 international ? "international shipping cost of %1" : "shipping cost of %1"},
                {kQMShippingOptions_serviceAdditionalFee, international
                                                              ? "international cost of each further item with %1"
                                                              : "cost of each further item with %1"},
                {kQMShippingOptions_surchargeFee, "surcharge of %1"},
            };
            for (const auto& [key, label] : fees) {
                const QVariant fee = row.value(QString::fromLatin1(key));
                if (!fee.isValid())
                    continue;
                if (const auto now =
                        amountInPlaceOf(fee.toString(), dw::localized(label).arg(service), name, changes,
                                        !goes && QMListingAmounts::shippingFeeIsSent(item, scope, index, key))) {
                    row.insert(QString::fromLatin1(key), *now);
                    entry = row;
                    rowsChanged = true;
                }
            }
        }
        if (rowsChanged) {
            if (international)
                options->setInternationalShippingServices(rows);
            else
                options->setDomesticShippingServices(rows);
        }
        if (const auto now =
                amountInPlaceOf(options->packagingHandlingCosts(scope),
                                dw::localized(international ? "international handling cost" : "handling cost"), name,
                                changes, options->usesCalculatedShipping(scope) && !rows.isEmpty()))
            options->setPackagingHandlingCosts(scope, *now);
        if (const auto now = amountInPlaceOf(options->insuranceFee(scope),
                                             dw::localized(international ? "international insurance" : "insurance"),
                                             name, changes, false))
            options->setInsuranceFee(scope, *now);
    }
}

// Gives the listing `duration` in place of its own, named.
void changeDuration(QMEbayItem& item, int duration, qint64 namingSiteID, const QString& name, QList<Change>& changes)
{
    const int before = item.duration();
    if (duration == before)
        return;
    item.setDuration(duration);
    changes << Change{Kind::Duration,
                      dw::format(dw::localized("“%1$@”: %2$@, now %3$@"), name, durationName(before, namingSiteID),
                                 durationName(duration, item.siteID()))};
}

// What a site of the table does not offer, taken out or changed, each named.
void fitToKnownSite(QMEbayItem& item, qint64 naming, const QString& name, QList<Change>& changes)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    for (const auto& service : QMEBayBussinessLogic::removeUnsupportedShippingOptionsFromItem(item)) {
        // Named as the seller chose it, on the site it was chosen on where that site knows it.
        const QString fee = QMEbayItem::formatMoneyValue(service.fee).toString();
        changes << Change{Kind::ShippingService,
                          dw::format(service.international ? dw::localized("“%1$@”: %2$@ at %3$@ (international)")
                                                           : dw::localized("“%1$@”: %2$@ at %3$@"),
                                     name, serviceName(naming, service.serviceID, service.international), fee)};
    }

    // Payment options and upgrades: codes of the site's option lists, named from a site that lists them.
    using Options = QVariantList (QMSiteDescriptionManager::*)(qint64) const;
    const auto takeOutOptions = [&](Kind kind, QStringList chosen, Options options,
                                    void (QMEbayItem::*set)(const QStringList&)) {
        const QStringList removed = keepOffered(chosen, optionIDs((sites.*options)(siteID)));
        if (removed.isEmpty())
            return;
        (item.*set)(chosen);
        for (const QString& option : removed)
            changes << Change{kind,
                              dw::format(dw::localized("“%1$@”: %2$@"), name, optionName(naming, option, options))};
    };
    takeOutOptions(Kind::PaymentOption, item.paymentOptions(),
                   &QMSiteDescriptionManager::allowedPaymentOptionsForSiteID, &QMEbayItem::setPaymentOptions);
    takeOutOptions(Kind::ListingUpgrade, item.listingEnhancements(),
                   &QMSiteDescriptionManager::allowedListingEnhancementsForSiteID, &QMEbayItem::setListingEnhancements);

    // The site's item durations, for every kind of listing, as the window's pop-up lists them.
    QMListingSiteFit::giveUnsetDurationItsDefault(item);
    if (const auto duration =
            durationInPlaceOf(item.duration(), sites.itemDurationForSiteID(QString::number(siteID)), true))
        changeDuration(item, *duration, naming, name, changes);

    // Return terms of a kind the site has none of, which the request leaves out: named where the
    // seller could choose them, on the site the listing comes from.
    if (item.returnPolicyAccepted()) {
        for (const ReturnTerm& term : kReturnTerms) {
            const QString code = (item.*term.get)();
            if (code.isEmpty() || (sites.*term.offered)(siteID) || !(sites.*term.offered)(naming))
                continue;
            (item.*term.set)(QString());
            changes << Change{Kind::ReturnTerm,
                              dw::format(dw::localized("“%1$@”: %2$@ %3$@"), name, dw::localized(term.label),
                                         QMListingSiteFit::returnTermName(code, naming))};
        }
    }

    // A listing without a currency is sent in its site's first, as the window shows it.
    if (const qint64 currency = item.currency(); currency != 0 && !sites.siteUsesCurrencyID(siteID, currency)) {
        const qint64 now = sites.firstCurrencyIDForSiteID(siteID);
        if (now != 0) {
            QString before = QString::number(currency);
            for (const qint64 site : namingSites(naming)) {
                if (const QString known = sites.currencyNameForCurrencyID(currency, site); !known.isEmpty()) {
                    before = known;
                    break;
                }
            }
            item.setCurrency(int(now));
            changes << Change{Kind::Currency, dw::format(dw::localized("“%1$@”: %2$@ before, %3$@ now"), name, before,
                                                         sites.currencyNameForCurrencyID(now, siteID))};
        }
    }
}

} // namespace

QList<QMListingSiteFit::Change> QMListingSiteFit::fitToItsSite(QMEbayItem& item, std::optional<qint64> namingSiteID)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    QList<Change> changes;
    const bool knownSite = !sites.siteDescriptionWithID(siteID).isEmpty();
    const qint64 naming = namingSiteID.value_or(siteID);
    const QString name = listingName(item);
    // First, so that what is named after it (a service's fee) is named as it is read.
    readAmountsKeptAsTypedIn(item, naming, name, changes, knownSite);
    if (knownSite)
        fitToKnownSite(item, naming, name, changes);
    // The durations eBay dropped are dropped on every site, one the table does not know included.
    else if (const auto duration = durationInPlaceOf(item.duration(), QVariantMap(), false))
        changeDuration(item, *duration, naming, name, changes);

    // The listing's country was replaced as it was read: a code the table does not know cannot be
    // kept (nothing could show it or send it), and it is named here rather than left unsaid.
    if (const QString code = item.takeUnknownCountryCodeRead(); !code.isEmpty()) {
        changes << Change{Kind::Country, dw::format(dw::localized("“%1$@”: country “%2$@” is not known here, now %3$@"),
                                                    name, code, countryName(item.countryID()))};
    }
    return changes;
}

QList<QMListingSiteFit::Change> QMListingSiteFit::readAmountsKeptAsTyped(QMEbayItem& item)
{
    QList<Change> changes;
    readAmountsKeptAsTypedIn(item, item.siteID(), listingName(item), changes);
    return changes;
}
