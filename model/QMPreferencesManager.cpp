/*
 * Implements the preferences store's hand-written accessors on top of the user defaults held by
 * DWEbayPreferencesManager. A process-wide instance is created lazily under a mutex, and small
 * key-based helpers carry most reads and writes. The accessors turn stored values into typed
 * results: upload-system checks, the picture counter, dates, sizes, row index lists and ignore
 * lists. Some keys pass through modifiedSandboxDefaultsKeyForKey so each mode keeps its own value,
 * while others are plain keys shared by both. Fee tables live in a file looked up first in the
 * fixed data folder and then in the resources, and a few setters call synchronize right after
 * writing.
 */
#include "model/QMPreferencesManager.h"

#include "DWKit/QMLog.h"
#include "model/QMEbayItem.h"
#include "model/QMSiteDescriptionManager.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/Clock.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>

namespace {

// Guards only the creation of s_shared; once made, the instance is handed out by reference and
// lives until static destruction.
std::mutex s_sharedMutex;
std::unique_ptr<QMPreferencesManager> s_shared;

// Shared by feesDictionary and saveDownloadedFeesDictionary, so the saved download lands where the
// reader looks first.
const QString kFeesFileName = QStringLiteral("fees.data");

QDateTime dateFromVariant(const QVariant& value)
{
    // Any stored value that is not already a QDateTime, a string or a missing key included, gives
    // an invalid date.
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

} // namespace

QMPreferencesManager::QMPreferencesManager(dw::UserDefaults* defaults) : DWEbayPreferencesManager(defaults) {}

QMPreferencesManager::~QMPreferencesManager() = default;

QMPreferencesManager& QMPreferencesManager::sharedInstance()
{
    std::lock_guard lock(s_sharedMutex);
    // Built on the first call with the constructor's default argument; every later call returns
    // that same object.
    if (!s_shared)
        s_shared = std::make_unique<QMPreferencesManager>();
    return *s_shared;
}

bool QMPreferencesManager::boolFor(const char* key) const
{
    return defaults().boolForKey(QString::fromLatin1(key));
}

qint64 QMPreferencesManager::integerFor(const char* key) const
{
    return defaults().integerForKey(QString::fromLatin1(key));
}

QString QMPreferencesManager::stringFor(const char* key) const
{
    const QVariant value = defaults().objectForKey(QString::fromLatin1(key));
    // A value of any other type, a number included, reads as a null string, so an unset key can be
    // told apart by isNull; twitterUpdateStatusMessagePrefix relies on that.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariant QMPreferencesManager::objectFor(const char* key) const
{
    return defaults().objectForKey(QString::fromLatin1(key));
}

void QMPreferencesManager::setObjectFor(const QVariant& value, const char* key)
{
    defaults().setObject(value, QString::fromLatin1(key));
}

QString QMPreferencesManager::ruName() const
{
    // The redirect names registered with eBay are configuration, kept in the registered defaults.
    return defaults().stringForKey(modifiedSandboxDefaultsKeyForKey(QStringLiteral("eBayRuName")));
}

bool QMPreferencesManager::warningCodeIsOnIgnoreList(const QString& code) const
{
    // Read at every call, as a missing or damaged file simply counts as an empty list.
    const auto bundled =
        dw::plist::readFile(dw::paths::resourcesFolder() + QStringLiteral("DefaultIgnoredWarnings.plist"));
    // The bundled file must hold an array; a code found there returns true without consulting the
    // base class's list.
    if (bundled && bundled->typeId() == QMetaType::QVariantList && bundled->toList().contains(QVariant(code)))
        return true;
    return DWEbayPreferencesManager::warningCodeIsOnIgnoreList(code);
}

// --- Picture upload

bool QMPreferencesManager::useEPS() const
{
    return defaultImageUploadingSystemTag() == kQMImageUploadingSystemEPS;
}

bool QMPreferencesManager::useDotMac() const
{
    return defaultImageUploadingSystemTag() == kQMImageUploadingSystemDotMac;
}

bool QMPreferencesManager::useOwnFTPServer() const
{
    return defaultImageUploadingSystemTag() == kQMImageUploadingSystemOwnFTPServer;
}

bool QMPreferencesManager::useWebDAVServer() const
{
    return defaultImageUploadingSystemTag() == kQMImageUploadingSystemWebDAVServer;
}

bool QMPreferencesManager::useDunmerrowImageServer() const
{
    return defaultImageUploadingSystemTag() == kQMImageUploadingSystemDunmerrowImageServer;
}

bool QMPreferencesManager::useOwnServer() const
{
    // Tags 302 to 304 count as an own server; tags 300 and 301 do not.
    const qint64 tag = defaultImageUploadingSystemTag();
    return tag == kQMImageUploadingSystemOwnFTPServer || tag == kQMImageUploadingSystemWebDAVServer ||
           tag == kQMImageUploadingSystemDunmerrowImageServer;
}

QString QMPreferencesManager::imageCounterString()
{
    // Upload threads hand out picture numbers concurrently: the read, increment and write of the
    // counter are one step of the defaults, or two pictures would get one name. The upload does not
    // wait for the disk: a name also holds the second it was made in, so numbers handed out again
    // after a crash lost their write still make new names.
    const QVariant next =
        defaults().changeObjectWrittenSoon(QStringLiteral("ImageCounter"), [](const QVariant& current) -> QVariant {
            // A counter stored as text is parsed, and anything else is converted as a number, so a
            // missing value (converting to 0) makes the first number 1. Example: a stored 99999
            // becomes 100000, which wraps to 0, and the next call gives 1.
            const qint64 value = (current.typeId() == QMetaType::QString ? dw::integerValue(current.toString())
                                                                         : qint64(current.toDouble())) +
                                 1;
            return qlonglong(value > 99999 ? 0 : value);
        });
    // The text is of the value just stored, which is also the value the next call counts on from.
    return dw::format(QStringLiteral("%ld"), next.toLongLong());
}

bool QMPreferencesManager::shouldDeleteUploadedImages() const
{
    // Any nonzero day count, a negative one included, turns deletion on.
    return deleteUploadedImagesAfterDays() != 0;
}

QString QMPreferencesManager::HTTPURLStringForUploadedFile(const QString& filePath) const
{
    return HTTPURLStringForHTTPURLPrefix(HTTPURLPrefix(), filePath);
}

QString QMPreferencesManager::HTTPURLStringForHTTPURLPrefix(const QString& prefix, const QString& filePath)
{
    QString result = prefix;
    const QString fileName = QFileInfo(filePath).fileName();
    if (!result.endsWith(u'/'))
        result += u'/';
    result += fileName;
    if (result.startsWith(QStringLiteral("http://")) || result.startsWith(QStringLiteral("https://")))
        return result;
    return QStringLiteral("http://") + result;
}

// --- Listing, fees and schedule

void QMPreferencesManager::copyLocationDefaultsToItem(QMEbayItem& item) const
{
    item.setRegion(int(defaultRegionID()));
    item.setLocation(defaultLocation().toString());
    // The default currency only where the listing's site uses it: a listing never goes out in a
    // currency its site does not take. Otherwise the listing keeps its own, or takes the site's.
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    qint64 currency = defaultCurrencyID();
    if (!sites.siteUsesCurrencyID(item.siteID(), currency))
        currency = sites.currencyIDForSiteID(item.siteID(), item.currency());
    // A result of 0 means no currency was found, so the item keeps the one it had.
    if (currency != 0)
        item.setCurrency(int(currency));
    // The country is stored on the item as decimal text.
    item.setCountryID(QString::number(int(defaultCountryID())));
    // An empty postal code leaves both the flag and the item's code as they were, so an earlier
    // code is not cleared.
    if (const QString zip = defaultZIPCode(); !zip.isEmpty()) {
        item.setUseZipPostalCode(true);
        item.setZipPostalCode(zip);
    }
}

QDateTime QMPreferencesManager::lastScheduleDate() const
{
    QDateTime stored = dateFromVariant(objectFor("LastScheduleDate"));
    // An unset or non-date value is returned invalid as it is, without being raised to now.
    if (!stored.isValid())
        return stored;
    const QDateTime now = dw::now();
    // Example: a stored date of yesterday returns the current time, while a stored date of
    // tomorrow is returned unchanged.
    return stored < now ? now : stored;
}

void QMPreferencesManager::setLastScheduleDate(const QDateTime& date)
{
    // Stored in UTC; an invalid date writes an empty QVariant rather than calling
    // removeObjectForKey.
    setObjectFor(date.isValid() ? QVariant(date.toUTC()) : QVariant(), "LastScheduleDate");
}

QString QMPreferencesManager::startedAuctionsFolderUniqueID() const
{
    // Read through the per-mode key, so each mode keeps its own folder ID.
    return defaults().stringForKey(modifiedSandboxDefaultsKeyForKey(QStringLiteral("QMStartedAuctionsFolder")));
}

void QMPreferencesManager::setStartedAuctionsFolderUniqueID(const QString& uniqueID)
{
    // A null ID writes an empty QVariant, while an empty but non-null ID is stored as an empty
    // string.
    defaults().setObject(uniqueID.isNull() ? QVariant() : QVariant(uniqueID),
                         modifiedSandboxDefaultsKeyForKey(QStringLiteral("QMStartedAuctionsFolder")));
}

QVariantMap QMPreferencesManager::feesDictionary() const
{
    // The downloaded copy in the fixed data folder is tried before the bundled one.
    const QStringList candidates = {dw::paths::fixedDataFolder() + kFeesFileName,
                                    dw::paths::resourcesFolder() + kFeesFileName};
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        QString error;
        const auto value = dw::plist::readFile(path, &error);
        // A file that exists but fails to parse or holds no dictionary is logged, and the next
        // candidate is tried; when no file is readable the result is an empty map.
        if (value && value->typeId() == QMetaType::QVariantMap)
            return value->toMap();
        QMLogError("Ignoring unreadable fee tables %@: %@", path,
                   error.isEmpty() ? QStringLiteral("not a dictionary") : error);
    }
    return QVariantMap();
}

bool QMPreferencesManager::saveDownloadedFeesDictionary(const QVariantMap& fees)
{
    QString error;
    // Written as a binary property list to the path feesDictionary tries first, so the next read
    // picks up the download.
    if (dw::plist::writeFile(dw::paths::fixedDataFolder() + kFeesFileName, fees, dw::plist::Format::Binary, &error))
        return true;
    QMLogError("Could not save the fee tables: %@", error);
    return false;
}

void QMPreferencesManager::showAllWarnings()
{
    // Clearing each of these flags makes those warnings show again; any suppression flag not
    // listed here stays as it is.
    static const char* const kSuppressionKeys[] = {
        "HideFeesWarning",
        "HideDurationStoreWarning",
        "HideDeleteImageWarning",
        "HideSiteChangeWarning",
        "HideNewWidgetWarning",
        "HideFeedbackWarning",
        "HideScheduleVerifyAddItemWarning",
        "HideNewDesignTemplateAvailableWarning",
        "HideDurationExpressWarning",
        "HideExpensiveItemOptionsWarning",
        "HideWebEditingConvertDescriptionWarning",
        "HideWebEditingPlaceholderInDescriptionWarning",
        "HideFreeShippingWarning",
        "HideRelistWarning",
        "HideInventoryQuantityWarning",
        "HideAutorelistInventoryQuantityWarning",
    };
    for (const char* key : kSuppressionKeys)
        defaults().setBool(false, QString::fromLatin1(key));
}

// --- eBay data and messages

QDateTime QMPreferencesManager::getSellerListLastRunDate() const
{
    // Read through the per-mode key; a value not stored as a date reads as invalid.
    return dateFromVariant(
        defaults().objectForKey(modifiedSandboxDefaultsKeyForKey(QStringLiteral("getSellerListLastRunDate"))));
}

void QMPreferencesManager::setGetSellerListLastRunDate(const QDateTime& date)
{
    const QString key = modifiedSandboxDefaultsKeyForKey(QStringLiteral("getSellerListLastRunDate"));
    if (date.isValid())
        defaults().setObject(date.toUTC(), key);
    else
        defaults().removeObjectForKey(key);
    // Flushed at once, so the new run date is on disk as soon as this returns.
    synchronize();
}

bool QMPreferencesManager::eBayMessageIsOnIgnoreList(const QString& message) const
{
    // The match is on the full, exact message text.
    return defaults().arrayForKey(QStringLiteral("eBayMessageIgnoreList")).contains(QVariant(message));
}

void QMPreferencesManager::addEbayMessageToIgnoreList(const QString& message)
{
    QVariantList list = defaults().arrayForKey(QStringLiteral("eBayMessageIgnoreList"));
    // A message already on the list is not added twice and causes no write.
    if (list.contains(QVariant(message)))
        return;
    list.append(message);
    setObjectFor(list, "eBayMessageIgnoreList");
    synchronize();
}

void QMPreferencesManager::forgetEbayMessageIgnoreList()
{
    // An empty list is stored rather than the key being removed.
    setObjectFor(QVariantList(), "eBayMessageIgnoreList");
}

// --- Window, table and view state

QSizeF QMPreferencesManager::overviewImageSize() const
{
    // The size text is "{width, height}"; like the platform's reader, take the first two numbers.
    const QString text = stringFor("overviewImageSize");
    // Matches signed decimals with an optional exponent, and at most the first two are taken.
    // Example: "{120.5, 90}" gives 120.5 by 90, and "{200}" gives 200 by 0.
    static const QRegularExpression number(QStringLiteral("[-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?"));
    QList<double> values;
    for (auto it = number.globalMatch(text); it.hasNext() && values.size() < 2;)
        values << dw::doubleValue(it.next().captured());
    // Only an empty or blank text gives the 160 default; a text holding no numbers gives 0 by 0.
    if (text.trimmed().isEmpty())
        return QSizeF(160, 160);
    while (values.size() < 2)
        values << 0.0;
    return QSizeF(values[0], values[1]);
}

void QMPreferencesManager::setOverviewImageSize(const QSizeF& size)
{
    // Written in the same "{width, height}" form that overviewImageSize parses.
    setObjectFor(dw::format(QStringLiteral("{%@, %@}"), dw::numberText(size.width()), dw::numberText(size.height())),
                 "overviewImageSize");
}

QList<qint64> QMPreferencesManager::lastSelectedRowIndexesInOutlineView() const
{
    QList<qint64> indexes;
    for (const QVariant& value : defaults().arrayForKey(QStringLiteral("lastSelectedRowIndexesInOutlineView"))) {
        bool ok = false;
        const qint64 index = value.toLongLong(&ok);
        // Entries that are not integers, negative values and duplicates are dropped, and the
        // result is sorted ascending. Example: [3, 1, "x", 3, -2] reads as [1, 3].
        if (ok && index >= 0 && !indexes.contains(index))
            indexes << index;
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void QMPreferencesManager::setLastSelectedRowIndexesInOutlineView(const std::optional<QList<qint64>>& indexes)
{
    const QString key = QStringLiteral("lastSelectedRowIndexesInOutlineView");
    if (!indexes) {
        defaults().removeObjectForKey(key);
    } else {
        QVariantList list;
        // Stored in the given order with any duplicates; only the getter sorts and removes
        // duplicates.
        for (qint64 index : *indexes)
            list << QVariant(qlonglong(index));
        defaults().setObject(list, key);
    }
    synchronize();
}

// --- Product search, design templates, video and other

QString QMPreferencesManager::twitterUpdateStatusMessagePrefix()
{
    QString stored = stringFor("twitterUpdateStatusMessagePrefix");
    // A stored string, an empty one included, is returned as it is; only a missing or non-string
    // value brings in the localized default, which is then stored so later calls read it.
    if (!stored.isNull())
        return stored;
    QString prefix = dw::localized("I just listed '%t' on eBay with #Quillmart:");
    setObjectFor(prefix, "twitterUpdateStatusMessagePrefix");
    return prefix;
}

bool QMPreferencesManager::shareSelectedGroupsOnly() const
{
    // Stored as an integer; any nonzero value means true.
    return integerFor("shareSelectedGroupsOnly") != 0;
}
