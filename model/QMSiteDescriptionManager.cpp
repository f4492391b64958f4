/*
 * Answers questions about marketplace sites from one table that is read on first use. table()
 * loads the property list at m_tablePath under m_mutex, keeps only dictionary entries and sorts
 * them stably by localized site name. It then maps each site ID to its row and gathers
 * local-pickup service IDs, and caches the result for every later call. Lookups reach it through
 * table() or, for one site, through valueForSite and siteDescriptionWithID, so an unknown site
 * gives a logged miss and an empty, zero or false answer. Accessors generated from the QM_SITE_KEY
 * rows read one key each, while the hand-written methods scan a site's lists linearly. Currency
 * names found by code are memoised in a map guarded by the same mutex.
 */
#include "model/QMSiteDescriptionManager.h"

#include "model/QMEbayItem.h"

#include "DWKit/QMLog.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <QHash>
#include <algorithm>

namespace {

// The item-page hosts of eBay's production and sandbox sites differ by one label; a site's own
// address is turned into its sandbox address by swapping them.
const QString kProductionItemHostLabel = QStringLiteral("cgi.ebay");
const QString kSandboxItemHostLabel = QStringLiteral("cgi.sandbox.ebay");
const QString kSandboxItemPageURL = QStringLiteral("https://cgi.sandbox.ebay.com/ws/eBayISAPI.dll");
const QString kSandboxAuthorizeURL = QStringLiteral("https://signin.sandbox.ebay.com/saw-cgi/eBayISAPI.dll");
const QString kFallbackStoreURL = QStringLiteral("https://stores.ebay.com/");

// Reads the ID through its text form, so a stored integer and a numeric string give the same ID.
qint64 siteIDOf(const QVariantMap& site)
{
    return dw::integerValue(site.value(QStringLiteral("SiteID")).toString());
}

// Only strings and integer types become text; a double, bool, list or missing value gives a null
// string, which never equals a non-empty wanted text.
QString text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    default:
        return QString();
    }
}

// Anything but a list, such as a missing key or a map, reads as an empty list, so loops over it
// run zero times.
QVariantList listOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// A plain accessor's answer from the stored value.
template<typename Answer>
Answer answerAs(const QVariant& value);
// Each specialization gives the reading the accessor's declared type needs; the bool one uses
// QVariant::toBool, so a missing key reads as false.
template<>
QVariantList answerAs<QVariantList>(const QVariant& value)
{
    return listOf(value);
}
template<>
QString answerAs<QString>(const QVariant& value)
{
    return text(value);
}
template<>
bool answerAs<bool>(const QVariant& value)
{
    return value.toBool();
}
template<>
QVariant answerAs<QVariant>(const QVariant& value)
{
    return value;
}

// Lets the generated accessors take the site ID either as a number or as text.
qint64 numericSiteID(qint64 siteID)
{
    return siteID;
}

// Text IDs are parsed with dw::integerValue before the lookup.
qint64 numericSiteID(const QString& siteID)
{
    return dw::integerValue(siteID);
}

// Both sides are compared as text, so a stored integer 3 and a stored string "3" both match the
// wanted "3".
bool sameID(const QVariant& stored, const QString& wanted)
{
    return text(stored) == wanted;
}

} // namespace

// The loaded table: sites in display order, each site ID mapped to its row, and the local-pickup
// service IDs gathered once so shippingServiceIdIsLocalPickup needs no scan.
struct QMSiteDescriptionManager::Table
{
    QVariantList sites;
    QHash<qint64, qsizetype> indexByID; // the first site in table order wins
    QList<qint64> localPickupServiceIDs;
};

// Only stores the path; nothing is read until the first call that needs the table.
QMSiteDescriptionManager::QMSiteDescriptionManager(const QString& tablePath) : m_tablePath(tablePath) {}

QMSiteDescriptionManager::~QMSiteDescriptionManager() = default;

// A function-local static, so it is built on the first call with the default table path, and the
// language makes that construction thread-safe.
QMSiteDescriptionManager& QMSiteDescriptionManager::sharedInstance()
{
    static QMSiteDescriptionManager manager;
    return manager;
}

// Both names are localized before comparing, so the table's order follows the language active when
// it is first loaded and stays fixed after that, because the table is cached.
int QMSiteDescriptionManager::caseInsensitiveCompareSiteName(const QVariantMap& site, const QVariantMap& other)
{
    const QString name = dw::localized(site.value(QStringLiteral("SiteName")).toString());
    const QString otherName = dw::localized(other.value(QStringLiteral("SiteName")).toString());
    return name.compare(otherName, Qt::CaseInsensitive);
}

// Returns the cached table or builds it while holding m_mutex for the whole load, so concurrent
// first callers wait and only one load is stored.
std::shared_ptr<const QMSiteDescriptionManager::Table> QMSiteDescriptionManager::table() const
{
    std::lock_guard lock(m_mutex);
    if (m_table)
        return m_table;
    QString error;
    const auto value = dw::plist::readFile(m_tablePath, &error);
    // A failed read or a root that is not a list gives an empty table that is not stored in
    // m_table, so the next call tries the load again. The log shows the reader's error, or "not a
    // list" when there was none.
    if (!value || value->typeId() != QMetaType::QVariantList) {
        QMLogError("Could not load the eBay sites table %@: %@", m_tablePath,
                   error.isEmpty() ? QStringLiteral("not a list") : error);
        return std::make_shared<const Table>();
    }
    auto loaded = std::make_shared<Table>();
    // Entries that are not dictionaries are dropped before sorting, so every row converts to a
    // map.
    for (const QVariant& entry : value->toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            loaded->sites << entry;
    }
    // stable_sort keeps file order among sites whose names compare equal, and the first-match name
    // and code scans below inherit that order.
    std::stable_sort(loaded->sites.begin(), loaded->sites.end(), [](const QVariant& a, const QVariant& b) {
        return caseInsensitiveCompareSiteName(a.toMap(), b.toMap()) < 0;
    });
    // Indexes are taken after sorting, so they point into the sorted list; for example, two rows
    // with ID 3 at positions 4 and 9 map 3 to 4.
    for (qsizetype i = 0; i < loaded->sites.size(); ++i) {
        const QVariantMap site = loaded->sites[i].toMap();
        const qint64 id = siteIDOf(site);
        if (!loaded->indexByID.contains(id))
            loaded->indexByID.insert(id, i);
    }
    // The first domestic local-pickup service of every site, in table order (duplicates stay).
    for (const QVariant& entry : std::as_const(loaded->sites)) {
        for (const QVariant& service : listOf(entry.toMap().value(QStringLiteral("ShippingServices")))) {
            const QVariantMap s = service.toMap();
            if (!s.value(QStringLiteral("IsInternational")).toBool() &&
                s.value(QStringLiteral("isLocalPickup")).toBool()) {
                // The break ends each site's search at its first domestic local-pickup service; an
                // ID that parses to 0 is not recorded but still ends that site's search.
                const qint64 id = dw::integerValue(text(s.value(QStringLiteral("ServiceID"))));
                if (id != 0)
                    loaded->localPickupServiceIDs << id;
                break;
            }
        }
    }
    // Once published the table is never modified, so callers can keep using the pointer they got
    // after the lock is released.
    m_table = loaded;
    return m_table;
}

QVariantList QMSiteDescriptionManager::siteDescriptions() const
{
    // Returned by value, so callers cannot change the cached table.
    return table()->sites;
}

// Finds the row through indexByID; a miss logs and returns an empty map, which is how every
// per-site accessor reaches its empty answer.
QVariantMap QMSiteDescriptionManager::siteDescriptionWithID(qint64 siteID) const
{
    const auto t = table();
    const auto it = t->indexByID.constFind(siteID);
    if (it == t->indexByID.constEnd()) {
        QMLogError("couldn't get site description with id %ld", qlonglong(siteID));
        return QVariantMap();
    }
    return t->sites.at(it.value()).toMap();
}

// Walks the sites rather than the index, so the IDs come in display order with duplicates
// included.
QList<qint64> QMSiteDescriptionManager::allSiteIDs() const
{
    QList<qint64> ids;
    for (const QVariant& site : table()->sites)
        ids << siteIDOf(site.toMap());
    return ids;
}

// Every plain accessor comes through here; an unknown site and a missing key both give an invalid
// QVariant.
QVariant QMSiteDescriptionManager::valueForSite(qint64 siteID, const char* key) const
{
    return siteDescriptionWithID(siteID).value(QString::fromLatin1(key));
}

// The plain accessors of model/QMSiteKeys.inc.
#define QM_SITE_KEY(Answer, accessor, SiteID, key)                                                                     \
    Answer QMSiteDescriptionManager::accessor(SiteID siteID) const                                                     \
    {                                                                                                                  \
        return answerAs<Answer>(valueForSite(numericSiteID(siteID), key));                                             \
    }
#include "model/QMSiteKeys.inc"
#undef QM_SITE_KEY

// Parses the text accessor's answer with dw::integerValue.
qint64 QMSiteDescriptionManager::defaultCountryIDForSiteID(qint64 siteID) const
{
    return dw::integerValue(defaultCountryIDAsStringForSiteID(siteID));
}

QString QMSiteDescriptionManager::nameForSiteWithID(qint64 siteID) const
{
    return sitenameForSiteID(siteID);
}

// A location matches when its name contains the filter in any case; for example, filter "ala"
// keeps "Alaska". A location whose name is not text has a null name and never matches a non-empty
// filter.
QVariantList QMSiteDescriptionManager::excludeLocationsForSiteID(const QString& siteID, const QString& filter) const
{
    QVariantList all = excludeLocationsForSiteID(siteID);
    if (filter.isEmpty())
        return all;
    QVariantList matching;
    for (const QVariant& location : all) {
        if (text(location.toMap().value(QStringLiteral("name"))).contains(filter, Qt::CaseInsensitive))
            matching << location;
    }
    return matching;
}

// The ID is formatted as decimal text and compared with sameID, so the site is found whether its
// SiteID is stored as a number or a string; the first match in display order wins.
QString QMSiteDescriptionManager::schemaSiteCodeForLegacySiteID(qint64 siteID) const
{
    const QString wanted = dw::format(QStringLiteral("%ld"), qlonglong(siteID));
    for (const QVariant& site : table()->sites) {
        const QVariantMap s = site.toMap();
        if (sameID(s.value(QStringLiteral("SiteID")), wanted))
            return text(s.value(QStringLiteral("SiteCode")));
    }
    return QString();
}

// Returns the first site in display order whose code equals the given text exactly, case included;
// 0 when none does.
qint64 QMSiteDescriptionManager::siteIDForSchemaSiteCode(const QString& code) const
{
    for (const QVariant& site : table()->sites) {
        const QVariantMap s = site.toMap();
        if (text(s.value(QStringLiteral("SiteCode"))) == code)
            return siteIDOf(s);
    }
    return 0;
}

qint64 QMSiteDescriptionManager::siteIDForFindingApiGlobalID(const QString& globalID) const
{
    // Sites that have no global ID (Taiwan, China) leave it empty; an empty ID names none of them.
    if (globalID.isEmpty())
        return 0;
    // An exact, case-sensitive match against the stored global ID.
    for (const QVariant& site : table()->sites) {
        const QVariantMap s = site.toMap();
        if (text(s.value(QStringLiteral("findingApiGlobalID"))) == globalID)
            return siteIDOf(s);
    }
    return 0;
}

// Compares with the stored, unlocalized SiteName, not the localized text used for sorting.
qint64 QMSiteDescriptionManager::siteIDForSiteName(const QString& name) const
{
    for (const QVariant& site : table()->sites) {
        const QVariantMap s = site.toMap();
        if (text(s.value(QStringLiteral("SiteName"))) == name)
            return siteIDOf(s);
    }
    return 0;
}

// Forwards to currencyIDForCurrencyCode; both match the CurrencyCode field.
qint64 QMSiteDescriptionManager::currencyIDForSchemaCurrencyCode(const QString& code, qint64 siteID) const
{
    return currencyIDForCurrencyCode(code, siteID);
}

// Searches only this site's currencies, so the same code on another site is not found; returns the
// parsed CurrencyID, or 0.
qint64 QMSiteDescriptionManager::currencyIDForCurrencyCode(const QString& code, qint64 siteID) const
{
    for (const QVariant& currency : currenciesForSiteID(siteID)) {
        const QVariantMap c = currency.toMap();
        if (text(c.value(QStringLiteral("CurrencyCode"))) == code)
            return dw::integerValue(text(c.value(QStringLiteral("CurrencyID"))));
    }
    return 0;
}

QString QMSiteDescriptionManager::currencyNameForCurrencyID(qint64 currencyID, qint64 siteID) const
{
    const QString wanted = dw::format(QStringLiteral("%ld"), qlonglong(currencyID));
    for (const QVariant& currency : currenciesForSiteID(siteID)) {
        const QVariantMap c = currency.toMap();
        if (sameID(c.value(QStringLiteral("CurrencyID")), wanted))
            return text(c.value(QStringLiteral("CurrencyName")));
    }
    return QString();
}

// An ID the site does not list falls back to the site's first currency code; a site with no
// currencies, or an unknown site, returns a null text before any formatting.
QString QMSiteDescriptionManager::currencyCodeForCurrencyID(qint64 currencyID, qint64 siteID) const
{
    const QVariantList currencies = currenciesForSiteID(siteID);
    if (currencies.isEmpty())
        return QString();
    const QString wanted = dw::format(QStringLiteral("%ld"), qlonglong(currencyID));
    for (const QVariant& currency : currencies) {
        const QVariantMap c = currency.toMap();
        if (sameID(c.value(QStringLiteral("CurrencyID")), wanted))
            return text(c.value(QStringLiteral("CurrencyCode")));
    }
    return text(currencies.first().toMap().value(QStringLiteral("CurrencyCode")));
}

// 0 when the site has no currencies or is unknown.
qint64 QMSiteDescriptionManager::firstCurrencyIDForSiteID(qint64 siteID) const
{
    const QVariantList currencies = currenciesForSiteID(siteID);
    if (currencies.isEmpty())
        return 0;
    return dw::integerValue(text(currencies.first().toMap().value(QStringLiteral("CurrencyID"))));
}

bool QMSiteDescriptionManager::siteUsesCurrencyID(qint64 siteID, qint64 currencyID) const
{
    const QString wanted = dw::format(QStringLiteral("%ld"), qlonglong(currencyID));
    const QVariantList currencies = currenciesForSiteID(siteID);
    return std::any_of(currencies.cbegin(), currencies.cend(), [&](const QVariant& currency) {
        return sameID(currency.toMap().value(QStringLiteral("CurrencyID")), wanted);
    });
}

// For example, with a site listing currencies 7 then 3, wanted 3 gives 3 and wanted 5 gives 7.
qint64 QMSiteDescriptionManager::currencyIDForSiteID(qint64 siteID, qint64 wanted) const
{
    return siteUsesCurrencyID(siteID, wanted) ? wanted : firstCurrencyIDForSiteID(siteID);
}

// The lock is released before the table scan because table() takes the same non-recursive
// std::mutex; holding it across the scan would deadlock.
QString QMSiteDescriptionManager::currencyNameForCurrencyCode(const QString& code) const
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_cachedCurrencyNames.constFind(code);
        if (it != m_cachedCurrencyNames.constEnd())
            return it.value().toString();
    }
    for (const QVariant& site : table()->sites) {
        // Looked up in the site's own entry, so that sites without the currency log nothing.
        for (const QVariant& currency : listOf(site.toMap().value(QStringLiteral("Currencies")))) {
            const QVariantMap c = currency.toMap();
            if (text(c.value(QStringLiteral("CurrencyCode"))) != code)
                continue;
            QString name = text(c.value(QStringLiteral("CurrencyName")));
            // A null name, where CurrencyName is missing or not text, does not stop the search,
            // since a later site may carry the name. A code no site has is never cached, so it is
            // searched again on each call.
            if (name.isNull())
                continue;
            // Two threads may both miss and both insert, but they scan the same table in the same
            // order and write the same name.
            std::lock_guard lock(m_mutex);
            m_cachedCurrencyNames.insert(code, name);
            return name;
        }
    }
    return QString();
}

// Overwrites any cached name for the code, and later lookups return it without the table. The name
// comes first and the code second.
void QMSiteDescriptionManager::setCachedCurrencyName(const QString& name, const QString& code)
{
    std::lock_guard lock(m_mutex);
    m_cachedCurrencyNames.insert(code, name);
}

// Names follow the site's option order, not the order of optionIDs, and IDs the site does not
// allow are dropped. For example, selecting {"B","A"} on a site listing A then B gives A's name,
// then B's.
QString QMSiteDescriptionManager::paymentOptionNameStringForOptions(const QStringList& optionIDs, qint64 siteID) const
{
    QStringList names;
    for (const QVariant& option : allowedPaymentOptionsForSiteID(siteID)) {
        const QVariantMap o = option.toMap();
        if (optionIDs.contains(text(o.value(QStringLiteral("OptionID")))))
            names << text(o.value(QStringLiteral("OptionName")));
    }
    return names.join(QStringLiteral(", "));
}

// Filters the selection to the site's allowed options and puts them in the site's order, as the
// loop runs over the site's list rather than the selection.
QStringList QMSiteDescriptionManager::allowedPaymentOptionsFromSelectedOptions(const QStringList& optionIDs,
                                                                               qint64 siteID) const
{
    QStringList allowed;
    for (const QVariant& option : allowedPaymentOptionsForSiteID(siteID)) {
        const QString id = text(option.toMap().value(QStringLiteral("OptionID")));
        if (optionIDs.contains(id))
            allowed << id;
    }
    return allowed;
}

// Works on copies of each service map, so the suffix never reaches the cached table. A missing
// IsInternational reads as false, so such services count as domestic.
QVariantList QMSiteDescriptionManager::shippingServicesForSiteID(const QString& siteID, bool international) const
{
    QVariantList result;
    for (const QVariant& service : shippingServicesForSiteID(siteID)) {
        QVariantMap copy = service.toMap();
        if (copy.value(QStringLiteral("isDeprecated")).toBool()) {
            copy.insert(QStringLiteral("ServiceName"),
                        dw::format(QStringLiteral("%@ (%@)"), copy.value(QStringLiteral("ServiceName")),
                                   dw::localized("Discontinued")));
        }
        if (copy.value(QStringLiteral("IsInternational")).toBool() == international)
            result << copy;
    }
    return result;
}

QVariantList QMSiteDescriptionManager::domesticShippingServicesForSiteID(const QString& siteID) const
{
    return shippingServicesForSiteID(siteID, false);
}

QVariantList QMSiteDescriptionManager::internationalShippingServicesForSiteID(const QString& siteID) const
{
    return shippingServicesForSiteID(siteID, true);
}

// Searches the filtered lists, so a discontinued service's name comes back with the localized
// suffix.
QString QMSiteDescriptionManager::serviceNameForShippingServiceID(const QString& serviceID, qint64 siteID,
                                                                  bool international) const
{
    const QString site = dw::format(QStringLiteral("%ld"), qlonglong(siteID));
    for (const QVariant& service : shippingServicesForSiteID(site, international)) {
        const QVariantMap s = service.toMap();
        if (sameID(s.value(QStringLiteral("ServiceID")), serviceID))
            return text(s.value(QStringLiteral("ServiceName")));
    }
    return QString();
}

// Matches the suffixed names too, so a discontinued service is found only by its name with the
// suffix.
qint64 QMSiteDescriptionManager::serviceIDForShippingServiceName(const QString& name, qint64 siteID,
                                                                 bool international) const
{
    const QString site = dw::format(QStringLiteral("%ld"), qlonglong(siteID));
    for (const QVariant& service : shippingServicesForSiteID(site, international)) {
        const QVariantMap s = service.toMap();
        if (text(s.value(QStringLiteral("ServiceName"))) == name)
            return dw::integerValue(text(s.value(QStringLiteral("ServiceID"))));
    }
    return 0;
}

QString QMSiteDescriptionManager::shippingServiceCodeForLegacyShippingID(const QString& serviceID,
                                                                         const QString& siteID) const
{
    // Searches the one-argument overload's list, so no IsInternational filter applies and domestic
    // and international services are both candidates.
    for (const QVariant& service : shippingServicesForSiteID(siteID)) {
        const QVariantMap s = service.toMap();
        if (sameID(s.value(QStringLiteral("ServiceID")), serviceID))
            return text(s.value(QStringLiteral("ServiceCode")));
    }
    return QString();
}

QString QMSiteDescriptionManager::legacyShippingIDForShippingServiceCode(const QString& code,
                                                                         const QString& siteID) const
{
    for (const QVariant& service : shippingServicesForSiteID(siteID)) {
        const QVariantMap s = service.toMap();
        if (text(s.value(QStringLiteral("ServiceCode"))) == code)
            return text(s.value(QStringLiteral("ServiceID")));
    }
    return QString();
}

QVariantMap QMSiteDescriptionManager::shippingServiceWithServiceCode(const QString& code, const QString& siteID) const
{
    for (const QVariant& service : shippingServicesForSiteID(siteID)) {
        QVariantMap s = service.toMap();
        if (text(s.value(QStringLiteral("ServiceCode"))) == code)
            return s;
    }
    return QVariantMap();
}

// Searches every site in display order, so a code shared by several sites gets its name from the
// site that sorts first.
QString QMSiteDescriptionManager::shippingServiceNameForCode(const QString& code) const
{
    for (const QVariant& site : table()->sites) {
        for (const QVariant& service : listOf(site.toMap().value(QStringLiteral("ShippingServices")))) {
            const QVariantMap s = service.toMap();
            if (text(s.value(QStringLiteral("ServiceCode"))) == code)
                return text(s.value(QStringLiteral("ServiceName")));
        }
    }
    return QString();
}

qsizetype QMSiteDescriptionManager::indexOfShippingServiceWithID(const QString& serviceID, const QVariantList& services)
{
    for (qsizetype i = 0; i < services.size(); ++i) {
        if (sameID(services[i].toMap().value(QStringLiteral("ServiceID")), serviceID))
            return i;
    }
    return 0;
}

bool QMSiteDescriptionManager::hasOfShippingServiceWithID(const QString& serviceID, const QVariantList& services)
{
    return std::any_of(services.begin(), services.end(), [&](const QVariant& service) {
        return sameID(service.toMap().value(QStringLiteral("ServiceID")), serviceID);
    });
}

// The same first-domestic-local-pickup rule table() uses, except that an ID of 0 is returned as
// is.
qint64 QMSiteDescriptionManager::localPickupShippingServiceIDForSiteID(qint64 siteID) const
{
    for (const QVariant& service : listOf(valueForSite(siteID, "ShippingServices"))) {
        const QVariantMap s = service.toMap();
        if (!s.value(QStringLiteral("IsInternational")).toBool() && s.value(QStringLiteral("isLocalPickup")).toBool())
            return dw::integerValue(text(s.value(QStringLiteral("ServiceID"))));
    }
    return 0;
}

// Checks the IDs collected from all sites, so an ID that is local pickup on any site counts.
bool QMSiteDescriptionManager::shippingServiceIdIsLocalPickup(qint64 serviceID) const
{
    return table()->localPickupServiceIDs.contains(serviceID);
}

// Compares after parsing, so a shippingType stored as "2" or as 2 matches 2; the first match in
// the site's order wins.
QString QMSiteDescriptionManager::shippingPackageForShippingType(qint64 shippingType, qint64 siteID) const
{
    for (const QVariant& package : allowedShippingPackagesForSiteID(siteID)) {
        const QVariantMap p = package.toMap();
        if (dw::integerValue(text(p.value(QStringLiteral("shippingType")))) == shippingType)
            return text(p.value(QStringLiteral("shippingPackage")));
    }
    return QString();
}

// Keys are the duration IDs as text. A later entry with the same ID overwrites an earlier one, and
// entries whose ID is not text share the null-string key.
QVariantMap QMSiteDescriptionManager::itemDurationForSiteID(const QString& siteID) const
{
    QVariantMap durations;
    for (const QVariant& entry : listOf(valueForSite(dw::integerValue(siteID), "Durations"))) {
        const QVariantMap e = entry.toMap();
        durations.insert(text(e.value(QStringLiteral("ItemDurationID"))), e.value(QStringLiteral("ItemDurationName")));
    }
    return durations;
}

// Built like itemDurationForSiteID, but from the AdDurationID and AdDurationName fields.
QVariantMap QMSiteDescriptionManager::classifiedAdDurationsForSiteID(const QString& siteID) const
{
    QVariantMap durations;
    for (const QVariant& entry : listOf(valueForSite(dw::integerValue(siteID), "ClassifiedAdDurations"))) {
        const QVariantMap e = entry.toMap();
        durations.insert(text(e.value(QStringLiteral("AdDurationID"))), e.value(QStringLiteral("AdDurationName")));
    }
    return durations;
}

// A site supports classified ads exactly when its ClassifiedAdDurations list is non-empty; a
// missing key or an unknown site gives false.
bool QMSiteDescriptionManager::classifiedAdFormatSupportOnSiteWithID(qint64 siteID) const
{
    return !listOf(valueForSite(siteID, "ClassifiedAdDurations")).isEmpty();
}

QString QMSiteDescriptionManager::auctionsURLForSiteID(qint64 siteID, bool isRunningInSandbox) const
{
    QString address = text(valueForSite(siteID, "AuctionsURL"));
    if (!isRunningInSandbox)
        return address;
    if (address.contains(kProductionItemHostLabel))
        return QString(address).replace(kProductionItemHostLabel, kSandboxItemHostLabel);
    return kSandboxItemPageURL;
}

// In the sandbox the site is ignored and one fixed address is used.
QString QMSiteDescriptionManager::authorizeURLForSiteID(qint64 siteID, bool isRunningInSandbox) const
{
    if (isRunningInSandbox)
        return kSandboxAuthorizeURL;
    return text(valueForSite(siteID, "AuthorizeURL"));
}

// An empty or non-text stored address gives the fixed fallback.
QString QMSiteDescriptionManager::dunmerrowEbayStoreURLForSiteWithID(qint64 siteID) const
{
    const QString address = text(valueForSite(siteID, "dunmerrowEbayStoreURL"));
    return address.isEmpty() ? kFallbackStoreURL : address;
}

// True only when the site lists the option and marks it GalleryEnhancement; an unknown site gives
// false.
bool QMSiteDescriptionManager::isGalleryListingEnhancement(const QString& optionID, qint64 siteID) const
{
    for (const QVariant& enhancement : allowedListingEnhancementsForSiteID(siteID)) {
        const QVariantMap e = enhancement.toMap();
        if (text(e.value(QStringLiteral("OptionID"))) == optionID &&
            e.value(QStringLiteral("GalleryEnhancement")).toBool())
            return true;
    }
    return false;
}

// With G1 and G2 as gallery options, adding G2 to {G1, Bold} removes G1 and appends G2, giving
// {Bold, G2}. Adding G1 to {G1, Bold} removes it and appends it again at the end.
void QMSiteDescriptionManager::addGalleryListingEnhancement(const QString& optionID, QStringList& enhancements,
                                                            qint64 siteID) const
{
    if (isGalleryListingEnhancement(optionID, siteID)) {
        enhancements.removeIf([&](const QString& existing) { return isGalleryListingEnhancement(existing, siteID); });
    }
    if (!enhancements.contains(optionID))
        enhancements << optionID;
}

// The loop runs over a copy of the item's list because removeListingEnhancement changes that list
// during the loop. Unlike the list overload, the final add has no contains check here.
void QMSiteDescriptionManager::addGalleryListingEnhancement(const QString& optionID, QMEbayItem& item) const
{
    const qint64 siteID = item.siteID();
    if (isGalleryListingEnhancement(optionID, siteID)) {
        for (const QString& existing : QStringList(item.listingEnhancements())) {
            if (isGalleryListingEnhancement(existing, siteID))
                item.removeListingEnhancement(existing);
        }
    }
    item.addListingEnhancement(optionID);
}
