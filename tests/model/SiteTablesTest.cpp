/*
 * Checks the compiled site and country tables through their process-wide managers. The cases cover
 * mappings between legacy site IDs, schema site codes and global IDs, along with currencies,
 * shipping services, durations, payment options, per-site flags and URLs, and the answers for
 * unknown IDs or a damaged file. Most tests only look things up on the shared instances. The
 * gallery test changes a caller's list, and the damaged-table test builds its own manager on a
 * temporary file. valuesOf extracts one column of a table so it can be compared whole, and
 * ScopedErrorLogging opens the log for one scope so that console captures can see error lines.
 */
#include "model/QMCountryDescriptionManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/ConsoleLogForTesting.h"

#include "DWKit/QMLog.h"

#include "platform/core/ConsoleOutput.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QMSiteDescriptionManager& sites()
{
    return QMSiteDescriptionManager::sharedInstance();
}

// A non-map entry or a missing key yields an empty string, so the result has one slot per entry
// and stays aligned with the input list.
QStringList valuesOf(const QVariantList& entries, const char* key)
{
    QStringList values;
    for (const QVariant& entry : entries)
        values << entry.toMap().value(QString::fromLatin1(key)).toString();
    return values;
}

// Lets error lines through the console log for one test.
struct ScopedErrorLogging
{
    ScopedErrorLogging() { QMSetLogLevel(2); }
    // Resets the cached level rather than restoring a saved one, so the next reader takes the
    // level afresh.
    ~ScopedErrorLogging() { QMResetCachedLogLevel(); }
};

} // namespace

// Each row is checked in both directions, from ID to code and from code back to ID, so a
// duplicated code or ID shows up as a round-trip mismatch. The currencies column lists the site's
// currency codes in table order, joined by spaces; Canada, for example, gives "CAD USD".
TEST(SiteTable, CoversTheTradingAPISitesWithTheirCodesAndCurrencies)
{
    struct Row
    {
        qint64 siteID;
        const char* code;
        const char* globalID;
        const char* currencies;
        const char* country;
    };
    const Row rows[] = {
        {0, "US", "EBAY-US", "USD", "1"},
        {2, "Canada", "EBAY-ENCA", "CAD USD", "2"},
        {3, "UK", "EBAY-GB", "GBP", "3"},
        {15, "Australia", "EBAY-AU", "AUD", "15"},
        {16, "Austria", "EBAY-AT", "EUR", "16"},
        {23, "Belgium_French", "EBAY-FRBE", "EUR", "23"},
        {71, "France", "EBAY-FR", "EUR", "71"},
        {77, "Germany", "EBAY-DE", "EUR", "77"},
        {100, "eBayMotors", "EBAY-MOTOR", "USD", "1"},
        {101, "Italy", "EBAY-IT", "EUR", "101"},
        {123, "Belgium_Dutch", "EBAY-NLBE", "EUR", "23"},
        {146, "Netherlands", "EBAY-NL", "EUR", "146"},
        {186, "Spain", "EBAY-ES", "EUR", "186"},
        {193, "Switzerland", "EBAY-CH", "CHF", "193"},
        {201, "HongKong", "EBAY-HK", "HKD", nullptr},
        {203, "India", "EBAY-IN", "INR", nullptr},
        {205, "Ireland", "EBAY-IE", "EUR", nullptr},
        {207, "Malaysia", "EBAY-MY", "MYR", nullptr},
        {210, "CanadaFrench", "EBAY-FRCA", "CAD USD", "2"},
        {211, "Philippines", "EBAY-PH", "PHP", nullptr},
        {212, "Poland", "EBAY-PL", "PLN", nullptr},
        {216, "Singapore", "EBAY-SG", "SGD", nullptr},
        {196, "Taiwan", "", "TWD", "195"},
        {223, "China", "", "CNY", "45"},
    };
    for (const Row& row : rows) {
        // One loop covers every row, so the trace tags each failure with the row's code.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(sites().schemaSiteCodeForLegacySiteID(row.siteID), QLatin1String(row.code));
        EXPECT_EQ(sites().siteIDForSchemaSiteCode(QLatin1String(row.code)), row.siteID);
        // An empty globalID marks a site that has no global ID to look up, so that check is
        // skipped.
        if (*row.globalID) {
            EXPECT_EQ(sites().siteIDForFindingApiGlobalID(QLatin1String(row.globalID)), row.siteID);
        }
        EXPECT_EQ(valuesOf(sites().currenciesForSiteID(row.siteID), "CurrencyCode").join(u' '),
                  QLatin1String(row.currencies));
        // A null country skips the default-country check. Where it is set it may differ from the
        // site ID: site 100 answers 1 and site 123 answers 23.
        if (row.country) {
            EXPECT_EQ(sites().defaultCountryIDAsStringForSiteID(row.siteID), QLatin1String(row.country));
        }
        // These accessors take the site ID as a string, unlike the integer lookups above. Every
        // listed site must have domestic services and item durations.
        EXPECT_FALSE(sites().domesticShippingServicesForSiteID(QString::number(row.siteID)).isEmpty());
        EXPECT_FALSE(sites().itemDurationForSiteID(QString::number(row.siteID)).isEmpty());
    }
}

TEST(SiteTable, AnEmptyGlobalIDNamesNoSite)
{
    // An empty global ID answers 0, the same value the lookup gives for site 0.
    EXPECT_EQ(sites().siteIDForFindingApiGlobalID(QString()), 0);
}

TEST(SiteTable, CurrencyLookups)
{
    // The currency ID comes first and the site ID second: (3, 3) is GBP on site 3, and (1, 2) is
    // USD on site 2.
    EXPECT_EQ(sites().currencyCodeForCurrencyID(3, 3), QStringLiteral("GBP"));
    EXPECT_EQ(sites().currencyCodeForCurrencyID(1, 2), QStringLiteral("USD"));
    // An ID the site does not have: its first currency stands in.
    EXPECT_EQ(sites().currencyCodeForCurrencyID(13, 77), QStringLiteral("EUR"));
    // The reverse lookup also takes the site: CAD on site 2 is ID 2, and a code the site lacks,
    // such as GBP on site 0, answers 0.
    EXPECT_EQ(sites().currencyIDForCurrencyCode(QStringLiteral("CAD"), 2), 2);
    EXPECT_EQ(sites().currencyIDForCurrencyCode(QStringLiteral("GBP"), 0), 0);
    // A currency ID that site 0 does not have gives a null name, not a fallback.
    EXPECT_TRUE(sites().currencyNameForCurrencyID(7, 0).isNull());
    EXPECT_EQ(sites().currencyNameForCurrencyCode(QStringLiteral("CHF")), QStringLiteral("Swiss Franc"));
    EXPECT_EQ(sites().firstCurrencyIDForSiteID(100), 1);
}

// Returned service lists append " (Discontinued)" to a discontinued service's name, while the
// stored table keeps the plain name. A name lookup matches only the marked form, and answers 0 for
// the plain one.
TEST(SiteTable, DiscontinuedServicesAreMarkedAndFoundOnlyUnderTheMarkedName)
{
    const QVariantList uk = sites().domesticShippingServicesForSiteID(QStringLiteral("3"));
    const QStringList names = valuesOf(uk, "ServiceName");
    EXPECT_TRUE(names.contains(QStringLiteral("Royal Mail Standard Parcels (Discontinued)")));
    EXPECT_TRUE(names.contains(QStringLiteral("Royal Mail 1st Class")));
    EXPECT_EQ(
        sites().serviceIDForShippingServiceName(QStringLiteral("Royal Mail Standard Parcels (Discontinued)"), 3, false),
        306);
    EXPECT_EQ(sites().serviceIDForShippingServiceName(QStringLiteral("Royal Mail Standard Parcels"), 3, false), 0);
    EXPECT_EQ(sites().serviceNameForShippingServiceID(QStringLiteral("50302"), 3, true),
              QStringLiteral("Royal Mail Airmail (Small Packets)"));
    // The table itself keeps the plain name.
    EXPECT_EQ(sites()
                  .shippingServiceWithServiceCode(QStringLiteral("UK_RoyalMailStandardParcel"), QStringLiteral("3"))
                  .value(QStringLiteral("ServiceName")),
              QStringLiteral("Royal Mail Standard Parcels"));
    // Every service in site 77's international list must carry IsInternational.
    for (const QVariant& service : sites().internationalShippingServicesForSiteID(QStringLiteral("77")))
        EXPECT_TRUE(service.toMap().value(QStringLiteral("IsInternational")).toBool());
}

// Legacy shipping IDs and service codes convert in both directions on a given site; 80029 on site
// 0 maps to "Freight". Local pickup is a per-site service ID, 311 on site 3, and
// shippingServiceIdIsLocalPickup recognises both that one and site 77's.
TEST(SiteTable, ShippingServiceCodesAndPickup)
{
    EXPECT_EQ(sites().shippingServiceCodeForLegacyShippingID(QStringLiteral("301"), QStringLiteral("3")),
              QStringLiteral("UK_RoyalMailFirstClassStandard"));
    EXPECT_EQ(sites().legacyShippingIDForShippingServiceCode(QStringLiteral("USPSPriority"), QStringLiteral("0")),
              QStringLiteral("5"));
    EXPECT_EQ(sites().shippingServiceCodeForLegacyShippingID(QStringLiteral("80029"), QStringLiteral("0")),
              QStringLiteral("Freight"));
    EXPECT_EQ(sites().shippingServiceNameForCode(QStringLiteral("DE_DHLPaket")), QStringLiteral("DHL Paket"));
    EXPECT_EQ(sites().localPickupShippingServiceIDForSiteID(3), 311);
    EXPECT_TRUE(sites().shippingServiceIdIsLocalPickup(311));
    EXPECT_TRUE(sites().shippingServiceIdIsLocalPickup(sites().localPickupShippingServiceIDForSiteID(77)));
    EXPECT_FALSE(sites().shippingServiceIdIsLocalPickup(301));
    const QVariantList uk = sites().domesticShippingServicesForSiteID(QStringLiteral("3"));
    // The index answers 0 both for the first entry and for an ID that is not in the list. Only
    // hasOfShippingServiceWithID tells those two cases apart.
    EXPECT_EQ(QMSiteDescriptionManager::indexOfShippingServiceWithID(QStringLiteral("302"), uk), 1);
    EXPECT_EQ(QMSiteDescriptionManager::indexOfShippingServiceWithID(QStringLiteral("4711"), uk), 0);
    EXPECT_FALSE(QMSiteDescriptionManager::hasOfShippingServiceWithID(QStringLiteral("4711"), uk));
    EXPECT_EQ(sites().shippingPackageForShippingType(1, 0), QStringLiteral("PackageThickEnvelope"));
}

TEST(SiteTable, DurationsPerListingType)
{
    const QVariantMap us = sites().itemDurationForSiteID(QStringLiteral("0"));
    // QVariantMap orders its keys as strings, so "10" sorts before "3" and the expected list
    // follows string order rather than numeric order.
    EXPECT_EQ(us.keys(),
              (QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("30"),
                           QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("GTC")}));
    EXPECT_EQ(us.value(QStringLiteral("GTC")).toString(), QStringLiteral("Good 'Til Cancelled"));
    EXPECT_EQ(us.value(QStringLiteral("1")).toString(), QStringLiteral("1 Day"));
    EXPECT_EQ(sites().classifiedAdDurationsForSiteID(QStringLiteral("0")).keys(),
              (QStringList{QStringLiteral("30"), QStringLiteral("90")}));
    EXPECT_TRUE(sites().classifiedAdFormatSupportOnSiteWithID(0));
    // Classified ads are offered on site 0 but not on site 77.
    EXPECT_FALSE(sites().classifiedAdFormatSupportOnSiteWithID(77));
}

// The allowed options are filtered by the site and put in the site's order, not the order of
// selection. On site 0, Escrow is dropped and the last selected option moves first; on site 100,
// Escrow is kept, after PersonalCheck.
TEST(SiteTable, PaymentOptionsKeepTheSiteOrder)
{
    const QStringList selected{QStringLiteral("PersonalCheck"), QStringLiteral("Escrow"),
                               QStringLiteral("PayPalAccepted")};
    EXPECT_EQ(sites().allowedPaymentOptionsFromSelectedOptions(selected, 0),
              (QStringList{QStringLiteral("PayPalAccepted"), QStringLiteral("PersonalCheck")}));
    EXPECT_EQ(
        sites().allowedPaymentOptionsFromSelectedOptions(selected, 100),
        (QStringList{QStringLiteral("PayPalAccepted"), QStringLiteral("PersonalCheck"), QStringLiteral("Escrow")}));
    // Display names are joined with ", ". A selection with no option the site allows gives an
    // empty string, not a null one.
    EXPECT_EQ(sites().paymentOptionNameStringForOptions(selected, 0), QStringLiteral("PayPal, Personal check"));
    EXPECT_EQ(sites().paymentOptionNameStringForOptions({QStringLiteral("Escrow")}, 0), QStringLiteral(""));
}

// Some flags take the site ID as a string and some as an integer. Sites 0 and 3 differ on
// calculated shipping fees and on refund details for return policies.
TEST(SiteTable, FlagsAndAddresses)
{
    EXPECT_TRUE(sites().calculatedShippingFeesAllowedForSiteWithID(QStringLiteral("0")));
    EXPECT_FALSE(sites().calculatedShippingFeesAllowedForSiteWithID(QStringLiteral("3")));
    EXPECT_TRUE(sites().siteSupportsVATPercent(QStringLiteral("77")));
    EXPECT_TRUE(sites().metricShippingUnitsUsedOnSiteWithID(77));
    EXPECT_FALSE(sites().metricShippingUnitsUsedOnSiteWithID(0));
    EXPECT_TRUE(sites().supportsReturnPolicyRefundDetailsOnSiteID(0));
    EXPECT_FALSE(sites().supportsReturnPolicyRefundDetailsOnSiteID(3));
    EXPECT_EQ(sites().crossBorderTradeStringForSite(3), QStringLiteral("North America"));

    const QString production = sites().auctionsURLForSiteID(77, false);
    EXPECT_EQ(production, QStringLiteral("https://cgi.ebay.de/ws/eBayISAPI.dll"));
    // The production and sandbox URLs for site 77 differ only in the host.
    EXPECT_EQ(sites().auctionsURLForSiteID(77, true), QStringLiteral("https://cgi.sandbox.ebay.de/ws/eBayISAPI.dll"));
    EXPECT_TRUE(sites().authorizeURLForSiteID(3, true).endsWith(QStringLiteral("/saw-cgi/eBayISAPI.dll")));
    EXPECT_EQ(sites().authorizeURLForSiteID(3, false), QStringLiteral("https://signin.ebay.co.uk/ws/eBayISAPI.dll"));
    EXPECT_FALSE(sites().dunmerrowEbayStoreURLForSiteWithID(0).isEmpty());
}

// A key the compiled table does not have reads as empty or false without a word, so a misspelt row
// of the accessor table would quietly turn a feature off on every site.
TEST(SiteTable, EveryPlainAccessorReadsAKeyTheTableHas)
{
    // QM_SITE_KEY expands to its fourth argument, so including the accessor table builds an array
    // of every key it names, in table order.
    const char* const keys[] = {
#define QM_SITE_KEY(Answer, accessor, SiteID, key) key,
#include "model/QMSiteKeys.inc"
#undef QM_SITE_KEY
    };
    // Keys are united over all sites, so a key counts once any one site has it. The test proves
    // the key exists in the table, not that every site carries it.
    QSet<QString> stored;
    for (const QVariant& site : sites().siteDescriptions()) {
        const QStringList siteKeys = site.toMap().keys();
        stored.unite(QSet<QString>(siteKeys.cbegin(), siteKeys.cend()));
    }
    for (const char* key : keys)
        EXPECT_TRUE(stored.contains(QString::fromLatin1(key))) << key;
}

TEST(SiteTable, ExcludeLocationFilterMatchesAnywhereInTheName)
{
    // The filter text "ger" matches inside a name as well as at its start, and regardless of case,
    // since "Germany" begins with a capital.
    const QStringList names =
        valuesOf(sites().excludeLocationsForSiteID(QStringLiteral("0"), QStringLiteral("ger")), "name");
    EXPECT_TRUE(names.contains(QStringLiteral("Germany")));
    EXPECT_TRUE(names.contains(QStringLiteral("Algeria")));
    EXPECT_FALSE(names.contains(QStringLiteral("France")));
    // A site never lists its own country among the destinations to exclude.
    EXPECT_FALSE(valuesOf(sites().excludeLocationsForSiteID(QStringLiteral("77"), QString()), "code")
                     .contains(QStringLiteral("DE")));
    // An empty filter string lists as many locations as calling with no filter at all.
    EXPECT_EQ(sites().excludeLocationsForSiteID(QStringLiteral("0"), QString()).size(),
              sites().excludeLocationsForSiteID(QStringLiteral("0")).size());
}

// Adding a gallery enhancement replaces the other one already in the list, so GalleryFeatured
// displaces GalleryPlus. Other entries stay where they are, and adding Highlight a second time
// does not duplicate it.
TEST(SiteTable, AGalleryEnhancementReplacesTheOtherGalleryEnhancement)
{
    QStringList enhancements{QStringLiteral("BoldTitle")};
    sites().addGalleryListingEnhancement(QStringLiteral("GalleryPlus"), enhancements, 0);
    sites().addGalleryListingEnhancement(QStringLiteral("GalleryFeatured"), enhancements, 0);
    sites().addGalleryListingEnhancement(QStringLiteral("Highlight"), enhancements, 0);
    sites().addGalleryListingEnhancement(QStringLiteral("Highlight"), enhancements, 0);
    EXPECT_EQ(enhancements, (QStringList{QStringLiteral("BoldTitle"), QStringLiteral("GalleryFeatured"),
                                         QStringLiteral("Highlight")}));
}

// siteDescriptionWithID logs the unknown ID. The other accessors answer null, empty, 0 or false
// rather than throwing.
TEST(SiteTable, AnUnknownSiteAnswersNothingAndLogs)
{
    ScopedErrorLogging logging;
    dw::ScopedConsoleCapture console;
    EXPECT_TRUE(sites().siteDescriptionWithID(999).isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("couldn't get site description with id 999")));
    EXPECT_TRUE(sites().sitenameForSiteID(999).isNull());
    EXPECT_TRUE(sites().currencyCodeForCurrencyID(1, 999).isNull());
    EXPECT_EQ(sites().firstCurrencyIDForSiteID(999), 0);
    EXPECT_TRUE(sites().domesticShippingServicesForSiteID(QStringLiteral("999")).isEmpty());
    EXPECT_FALSE(sites().requiresReturnPolicyOnSiteID(999));
    EXPECT_TRUE(sites().schemaSiteCodeForLegacySiteID(999).isNull());
}

// A manager built on a file that starts like a binary property list and then breaks off holds no
// sites. The empty result is not kept, so once the real table replaces the file, the same object
// answers USA for site 0.
TEST(SiteTable, ADamagedTableLoadsAsEmptyAndIsTriedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.data"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bplist00\x01\x02 truncated");
    file.close();
    dw::ScopedConsoleCapture console;
    QMSiteDescriptionManager damaged(path);
    EXPECT_TRUE(damaged.siteDescriptions().isEmpty());
    EXPECT_TRUE(damaged.sitenameForSiteID(0).isNull());

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/tables/sites.data"), path));
    EXPECT_EQ(damaged.sitenameForSiteID(0), QStringLiteral("USA"));
}

TEST(SiteTable, IsSortedByName)
{
    // siteDescriptions is sorted by SiteName without regard to case, and allSiteIDs has one entry
    // per description.
    const QStringList names = valuesOf(sites().siteDescriptions(), "SiteName");
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(sites().allSiteIDs().size(), names.size());
}

// Lookups match exactly: "077" is not 77, "de" is not DE, and ID 0 is no country.
TEST(CountryTable, LookupsAreExact)
{
    auto& countries = QMCountryDescriptionManager::sharedInstance();
    EXPECT_EQ(countries.countryAbbForCountryID(QStringLiteral("77")), QStringLiteral("DE"));
    EXPECT_EQ(countries.countryIDForCountryAbb(QStringLiteral("GB")), QStringLiteral("3"));
    EXPECT_EQ(countries.countryNameForCountryAbb(QStringLiteral("CH")), QStringLiteral("Switzerland"));
    EXPECT_EQ(countries.countryDescriptionForCountryIDAsInt(1).value(QStringLiteral("CountryAbb")),
              QStringLiteral("US"));

    dw::ScopedConsoleCapture console;
    EXPECT_TRUE(countries.countryAbbForCountryID(QStringLiteral("077")).isNull());
    EXPECT_TRUE(countries.countryDescriptionForCountryIDAsInt(0).isEmpty());
    EXPECT_TRUE(countries.countryIDForCountryAbb(QStringLiteral("de")).isNull());

    const QVariantList regions =
        countries.countryDescriptionForCountryAbb(QStringLiteral("DE")).value(QStringLiteral("Regions")).toList();
    EXPECT_EQ(regions.size(), 16);
    const QVariantList all = countries.countryDescriptions();
    // Each adjacent pair compares at most 0 under the manager's own comparator, so the list is in
    // the order that comparator defines.
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(QMCountryDescriptionManager::caseInsensitiveCompareByCountryName(all[i - 1].toMap(), all[i].toMap()),
                  0);
}
