/*
 * Looks up affiliate tracking data for a site in a nested table: a map whose "trackingPartners"
 * list holds partner maps, each with a "sites" list of site maps keyed by "siteID". The table
 * comes from the caller or, for the shared instance, from the preferences manager's decrypted
 * affiliate dictionary. Site lookups scan partners and their sites in order. Values are read
 * leniently through integerOf, flagOf and textOf, so a wrongly typed entry reads as zero, false or
 * null rather than failing the lookup.
 */
#include "model/QMAffiliateManager.h"

#include "model/DWEbayPreferencesManager.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"

namespace {

// The tables are our own configuration, but a site ID or flag written as text still counts.
qint64 integerOf(const QVariant& value)
{
    // A string such as "77" is parsed by dw::integerValue; anything else goes through QVariant's
    // own conversion, and an absent value gives 0.
    return value.typeId() == QMetaType::QString ? dw::integerValue(value.toString()) : value.toLongLong();
}

bool flagOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? dw::boolValue(value.toString()) : value.toBool();
}

QString textOf(const QVariant& value)
{
    // Only a real string counts: a number stored under a text key reads as null and is not
    // converted.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QMAffiliateManager::QMAffiliateManager()
    : m_affiliatesInfoDictionary(DWEbayPreferencesManager::sharedInstance().decryptedAffiliateDictionary())
{}

QMAffiliateManager::QMAffiliateManager(const QVariantMap& affiliatesInfoDictionary)
    : m_affiliatesInfoDictionary(affiliatesInfoDictionary)
{}

QMAffiliateManager& QMAffiliateManager::sharedInstance()
{
    // Built once, on first use, from the dictionary as it is at that moment; the dictionary is not
    // read again later.
    static QMAffiliateManager instance;
    return instance;
}

QVariantList QMAffiliateManager::partners() const
{
    return m_affiliatesInfoDictionary.value(QStringLiteral("trackingPartners")).toList();
}

std::optional<QMAffiliateTrackingDetails> QMAffiliateManager::affiliateTrackingForSiteID(qint64 siteID,
                                                                                         bool forGetSearchResult) const
{
    const QVariantMap partner = trackingPartnerInfoForSiteID(siteID, forGetSearchResult);
    // No matching partner means no tracking at all, not details with empty fields.
    if (partner.isEmpty())
        return std::nullopt;
    QMAffiliateTrackingDetails details;
    details.trackingID = textOf(partner.value(QStringLiteral("trackingID")));
    details.trackingPartnerCode = textOf(partner.value(QStringLiteral("ebayTrackingPartnerCode")));
    details.applicationDeviceType = QStringLiteral("Desktop");
    details.affiliateUserID = textOf(partner.value(QStringLiteral("affiliateUserID")));
    // Without an affiliateUserID, the bundle name is joined to the site, e.g. bundle "App" on site
    // 77 gives "App_77".
    if (details.affiliateUserID.isEmpty())
        details.affiliateUserID = dw::format(QStringLiteral("%@_%ld"), dw::bundleName(), qlonglong(siteID));
    return details;
}

QVariantMap QMAffiliateManager::trackingPartnerInfoForSiteID(qint64 siteID, bool forGetSearchResult) const
{
    // A partner whose site entry is flagged ignoreForGetSearchResult only serves as a fallback.
    // The scan goes on and returns the first unflagged match. With none, it returns the last
    // flagged partner, and an empty map when no site matched. Without forGetSearchResult, the
    // first match is returned.
    QVariantMap flaggedPartner;
    for (const QVariant& partnerValue : partners()) {
        QVariantMap partner = partnerValue.toMap();
        for (const QVariant& siteValue : partner.value(QStringLiteral("sites")).toList()) {
            const QVariantMap site = siteValue.toMap();
            if (integerOf(site.value(QStringLiteral("siteID"))) != siteID)
                continue;
            if (!forGetSearchResult || !flagOf(site.value(QStringLiteral("ignoreForGetSearchResult"))))
                return partner;
            flaggedPartner = partner;
        }
    }
    return flaggedPartner;
}

QVariantMap QMAffiliateManager::affiliateInfoForSiteID(qint64 siteID) const
{
    for (const QVariant& partnerValue : partners()) {
        for (const QVariant& siteValue : partnerValue.toMap().value(QStringLiteral("sites")).toList()) {
            QVariantMap site = siteValue.toMap();
            // The first site entry with this ID wins, whatever its partner or ignore flag.
            if (integerOf(site.value(QStringLiteral("siteID"))) == siteID)
                return site;
        }
    }
    return QVariantMap();
}

QString QMAffiliateManager::registerNewUserURLForSiteID(qint64 siteID) const
{
    const QVariantMap site = affiliateInfoForSiteID(siteID);
    if (site.isEmpty()) {
        // A site the tables do not know is a gap in our configuration, not the caller's mistake.
        QMLogError("site %ld not supported in registerNewUserURL", qlonglong(siteID));
        return QString();
    }
    return textOf(site.value(QStringLiteral("registerNewUserURL")));
}

QString QMAffiliateManager::viewItemURLForSiteID(qint64 siteID, const QString& itemID) const
{
    const QString address = textOf(affiliateInfoForSiteID(siteID).value(QStringLiteral("itemIDURL")));
    if (address.isEmpty())
        return QString();
    // Only the first "%@" is replaced, e.g. ".../itm/%@" with item "123" gives ".../itm/123". The
    // string is copied because replace() changes it in place and address is const.
    const qsizetype placeholder = address.indexOf(QLatin1String("%@"));
    if (placeholder < 0) {
        QMLog("Affiliate view item URL for site %ld does not contain format string", qlonglong(siteID));
        return QString();
    }
    return QString(address).replace(placeholder, 2, itemID);
}
