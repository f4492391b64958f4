/*
 * Reads and writes the program's eBay settings in a user-defaults store: the one given at
 * construction, or the standard store when none was given. Some keys are derived from a base name.
 * The account ID gets ".sandbox" while sandbox mode is on, and the category check date also gets
 * ".site<N>" for the default site, so each mode and site keeps its own value. Host lookups try the
 * mode-adjusted key first, then a built-in table keyed by the plain name. Setting the check date
 * and adding an ignored warning code call synchronize() themselves; the other setters do not.
 */
#include "model/DWEbayPreferencesManager.h"

#include "model/QMPreferencesManager.h"

#include "DWKit/QMLog.h"

#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/UserDefaults.h"

namespace {

const QString kDebugKey = QStringLiteral("debug");
const QString kAlwaysShowIntroKey = QStringLiteral("alwaysShowIntro");
const QString kSandboxKey = QStringLiteral("isRunningInSandbox");
const QString kSiteIDKey = QStringLiteral("siteID");
const QString kDefaultAccountIDKey = QStringLiteral("defaultAccountID");
const QString kCategoriesLastCheckKey = QStringLiteral("categoriesLastCheck");
const QString kCategoriesCheckIntervalKey = QStringLiteral("categoriesCheckInterval");
const QString kWarningLevelHighKey = QStringLiteral("eBayAPIWarningLevelHigh");
const QString kWarningCodeIgnoreListKey = QStringLiteral("ebayWarningCodeIgnoreList");

// Used only when the registered defaults lack a host (a damaged installation); the addresses
// then still point at eBay's and PayPal's public services rather than at nothing.
struct HostFallback
{
    // The plain setting name matched in hostForKey(), then the host used outside sandbox mode and
    // the host used in it.
    const char* key;
    const char* production;
    const char* sandbox;
};
constexpr HostFallback kHostFallbacks[] = {
    {"eBayAPIHost", "api.ebay.com", "api.sandbox.ebay.com"},
    {"eBayOpenAPIHost", "open.api.ebay.com", "open.api.sandbox.ebay.com"},
    {"eBayServicesHost", "svcs.ebay.com", "svcs.ebay.com"},
    {"PayPalAPIHost", "api-3t.paypal.com", "api-3t.sandbox.paypal.com"},
};

} // namespace

// A null pointer is allowed: defaults() then uses the standard store, checking again on each call.
DWEbayPreferencesManager::DWEbayPreferencesManager(dw::UserDefaults* defaults) : m_defaults(defaults) {}

// Nothing to flush: the user defaults write every change to disk at once.
DWEbayPreferencesManager::~DWEbayPreferencesManager() = default;

// The shared object is the one QMPreferencesManager::sharedInstance() returns, seen through this
// class, so every caller reads the same store.
DWEbayPreferencesManager& DWEbayPreferencesManager::sharedInstance()
{
    return QMPreferencesManager::sharedInstance();
}

dw::UserDefaults& DWEbayPreferencesManager::defaults() const
{
    return m_defaults ? *m_defaults : dw::UserDefaults::standard();
}

bool DWEbayPreferencesManager::synchronize()
{
    return defaults().synchronize();
}

bool DWEbayPreferencesManager::debugModeEnabled() const
{
    return defaults().boolForKey(kDebugKey);
}

bool DWEbayPreferencesManager::alwaysShowIntro() const
{
    return defaults().boolForKey(kAlwaysShowIntroKey);
}

void DWEbayPreferencesManager::setAlwaysShowIntro(bool value)
{
    defaults().setBool(value, kAlwaysShowIntroKey);
}

bool DWEbayPreferencesManager::isRunningInSandbox() const
{
    return defaults().boolForKey(kSandboxKey);
}

void DWEbayPreferencesManager::setIsRunningInSandbox(bool value)
{
    defaults().setBool(value, kSandboxKey);
}

qint64 DWEbayPreferencesManager::defaultSiteID() const
{
    return defaults().integerForKey(kSiteIDKey);
}

void DWEbayPreferencesManager::setDefaultSiteID(qint64 siteID)
{
    defaults().setInteger(siteID, kSiteIDKey);
}

// Decimal text of defaultSiteID(), e.g. site 77 gives "77".
QString DWEbayPreferencesManager::defaultSiteIDAsString() const
{
    return dw::format(QStringLiteral("%ld"), qlonglong(defaultSiteID()));
}

QString DWEbayPreferencesManager::defaultAccountID() const
{
    // The account is kept per mode: in sandbox mode "defaultAccountID.sandbox" is read. A stored
    // value of another type reads as a null string, the same as an absent one.
    const QVariant value = defaults().objectForKey(modifiedSandboxDefaultsKeyForKey(kDefaultAccountIDKey));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void DWEbayPreferencesManager::setDefaultAccountID(const QString& accountID)
{
    const QString key = modifiedSandboxDefaultsKeyForKey(kDefaultAccountIDKey);
    // Only a null ID removes the stored value; an empty, non-null string is stored as it is.
    if (accountID.isNull())
        defaults().removeObjectForKey(key);
    else
        defaults().setObject(accountID, key);
}

QDateTime DWEbayPreferencesManager::categoriesLastCheckDate() const
{
    // The key depends on both site and mode, e.g. site 3 in sandbox reads
    // "categoriesLastCheck.site3.sandbox". A value that is not a date reads as an invalid
    // QDateTime.
    const QVariant value = defaults().objectForKey(modifiedDefaultsKeyForKey(kCategoriesLastCheckKey));
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

void DWEbayPreferencesManager::setCategoriesLastCheckDate(const QDateTime& date)
{
    const QString key = modifiedDefaultsKeyForKey(kCategoriesLastCheckKey);
    // Stored in UTC so the value read back does not depend on the zone it was written in; an
    // invalid date clears the key instead.
    if (date.isValid())
        defaults().setObject(date.toUTC(), key);
    else
        defaults().removeObjectForKey(key);
    synchronize();
}

qint64 DWEbayPreferencesManager::categoriesCheckInterval() const
{
    return defaults().integerForKey(kCategoriesCheckIntervalKey);
}

void DWEbayPreferencesManager::setCategoriesCheckInterval(qint64 days)
{
    defaults().setInteger(days, kCategoriesCheckIntervalKey);
}

bool DWEbayPreferencesManager::eBayAPIWarningLevelHigh() const
{
    return defaults().boolForKey(kWarningLevelHighKey);
}

bool DWEbayPreferencesManager::warningCodeIsOnIgnoreList(const QString& code) const
{
    return defaults().arrayForKey(kWarningCodeIgnoreListKey).contains(QVariant(code));
}

void DWEbayPreferencesManager::addWarningCodeToIgnoreList(const QString& code)
{
    // Read, change and write of the whole list: a code already present returns early with nothing
    // written, otherwise the extended list replaces the stored one.
    QVariantList list = defaults().arrayForKey(kWarningCodeIgnoreListKey);
    if (list.contains(QVariant(code)))
        return;
    list.append(code);
    defaults().setObject(list, kWarningCodeIgnoreListKey);
    synchronize();
}

void DWEbayPreferencesManager::forgetWarningIgnoreList()
{
    // Stores an empty list rather than removing the key, and does not synchronize.
    defaults().setObject(QVariantList(), kWarningCodeIgnoreListKey);
}

QString DWEbayPreferencesManager::modifiedSandboxDefaultsKeyForKey(const QString& key) const
{
    DW_ASSERT(!key.isNull(), "key cannot be nil here");
    // Adds ".sandbox" only in sandbox mode, e.g. "eBayAPIHost" becomes "eBayAPIHost.sandbox". A
    // null key breaks the assertion.
    return isRunningInSandbox() ? key + QStringLiteral(".sandbox") : key;
}

QString DWEbayPreferencesManager::modifiedDefaultsKeyForKey(const QString& key) const
{
    DW_ASSERT(!key.isNull(), "key cannot be nil here");
    // The site suffix is always added and the sandbox suffix only in that mode, e.g. site 77
    // outside sandbox gives "categoriesLastCheck.site77".
    QString result = key + dw::format(QStringLiteral(".site%ld"), qlonglong(defaultSiteID()));
    if (isRunningInSandbox())
        result += QStringLiteral(".sandbox");
    return result;
}

QString DWEbayPreferencesManager::hostForKey(const char* key) const
{
    const QString name = QString::fromLatin1(key);
    // trimmed() makes a host made only of spaces count as absent, so the fallback table is used
    // for it as well.
    QString host = defaults().stringForKey(modifiedSandboxDefaultsKeyForKey(name)).trimmed();
    if (!host.isEmpty())
        return host;
    // The table is matched on the plain name, not on the mode-adjusted key, and the column is
    // chosen by the current mode. A name that is neither stored nor in the table yields a null
    // string.
    for (const HostFallback& fallback : kHostFallbacks) {
        if (name == QLatin1String(fallback.key))
            return QString::fromLatin1(isRunningInSandbox() ? fallback.sandbox : fallback.production);
    }
    return QString();
}

QString DWEbayPreferencesManager::APIURL() const
{
    return QStringLiteral("https://") + hostForKey("eBayAPIHost") + QStringLiteral("/ws/api.dll");
}

QString DWEbayPreferencesManager::ESAPIURL() const
{
    return QStringLiteral("http://") + hostForKey("eBayOpenAPIHost") + QStringLiteral("/shopping?");
}

QString DWEbayPreferencesManager::EFAPIURL() const
{
    // The Finding API has no sandbox of its own: the production address serves both modes.
    const QString key = QStringLiteral("eBayServicesHost");
    // Reads only the plain key, so a ".sandbox" host setting is never consulted here. An empty
    // value falls back to the same host as the table's row.
    QString host = defaults().stringForKey(key).trimmed();
    if (host.isEmpty())
        host = QStringLiteral("svcs.ebay.com");
    return QStringLiteral("http://") + host + QStringLiteral("/services/search/FindingService/v1");
}

QString DWEbayPreferencesManager::paypalAPIURL() const
{
    return QStringLiteral("https://") + hostForKey("PayPalAPIHost") + QStringLiteral("/2.0/");
}

QString DWEbayPreferencesManager::ruName() const
{
    DW_ASSERT(false, "no ruName for this app specified");
    return QString();
}

QVariantMap DWEbayPreferencesManager::decryptedAffiliateDictionary() const
{
    DW_ASSERT(false, "overwrite decryptedAffiliateDictionary in subclass");
    return QVariantMap();
}

bool DWEbayPreferencesManager::shouldLogXMLRequests() const
{
    return ShouldLog(5);
}
