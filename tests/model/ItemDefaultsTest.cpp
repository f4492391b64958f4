/*
 * Tests default shipping options: QMItemShippingOptions is archived and unarchived with every
 * field intact, and QMPreferencesManager keeps one options file per site ID under the temporary
 * XDG folder. A site without a usable file gets fresh options with no domestic services. For sites
 * 0 and 1 an old version-0 country1 file is read when no site file exists, while a site file of a
 * newer format version or without options yields the defaults instead of any country file. A
 * failed save leaves the earlier file in place, and a site ID containing path steps gives no file
 * path and no save.
 */
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <gtest/gtest.h>

namespace {

// Gives every option a value, with one domestic and one international service and ship-to
// locations at index 0, so that a round trip which loses any field fails expectSameOptions.
std::shared_ptr<QMItemShippingOptions> everyFieldSet()
{
    auto o = std::make_shared<QMItemShippingOptions>();
    o->setUsesCalculatedShipping(true);
    o->setShipToLocations({QStringLiteral("Europe"), QStringLiteral("CA")});
    o->setInsuranceFee(QStringLiteral("1.50"));
    o->setInsuranceOption(2);
    o->setShippingType(4);
    o->setShipFromZipCode(QStringLiteral("95125"));
    o->setPackageDepth(QStringLiteral("10"));
    o->setPackageLength(QStringLiteral("20"));
    o->setPackageWidth(QStringLiteral("30"));
    o->setPackagePounds(QStringLiteral("2"));
    o->setPackageOunces(QStringLiteral("8"));
    o->setPackagingHandlingCosts(QStringLiteral("0.99"));
    // Fees are passed as strings; the round trip compares the service lists whole, so this
    // comma-written fee must come back unchanged.
    o->addDomesticShippingServiceWithID(QStringLiteral("5"), QStringLiteral("7,95"), true, QStringLiteral("2"), true,
                                        QStringLiteral("4"));
    o->addInternationalShippingServiceWithID(QStringLiteral("50011"), QStringLiteral("25"), false, QStringLiteral("0"));
    o->setUsesSpecialShipToLocations(true, 0);
    o->setShipToLocations({QStringLiteral("JP")}, 0);
    o->setLocalPickupOnly(true);
    o->setShippingTermsInDescription(true);
    o->setUsesCalculatedShippingInternational(true);
    o->setInsuranceOptionInternational(1);
    o->setInsuranceFeeInternational(QStringLiteral("3"));
    o->setPackagingHandlingCostsInternational(QStringLiteral("1"));
    o->setOfferDomesticShippingDiscount(true);
    o->setOfferInternationalShippingDiscount(true);
    o->setDomesticShippingDiscountProfileID(QStringLiteral("D1"));
    o->setInternationalShippingDiscountProfileID(QStringLiteral("I1"));
    o->setOfferDomesticPromotionalShippingDiscount(true);
    o->setOfferInternationalPromotionalShippingDiscount(true);
    o->setExcludeLocations({QStringLiteral("APO/FPO")});
    return o;
}

// Compares the options getter by getter, including hasExcludeLocations as well as the list itself.
void expectSameOptions(const QMItemShippingOptions& a, const QMItemShippingOptions& b)
{
    EXPECT_EQ(a.usesCalculatedShipping(), b.usesCalculatedShipping());
    EXPECT_EQ(a.shipToLocations(), b.shipToLocations());
    EXPECT_EQ(a.insuranceFee(), b.insuranceFee());
    EXPECT_EQ(a.insuranceOption(), b.insuranceOption());
    EXPECT_EQ(a.shippingType(), b.shippingType());
    EXPECT_EQ(a.shipFromZipCode(), b.shipFromZipCode());
    EXPECT_EQ(a.packageDepth(), b.packageDepth());
    EXPECT_EQ(a.packageLength(), b.packageLength());
    EXPECT_EQ(a.packageWidth(), b.packageWidth());
    EXPECT_EQ(a.packagePounds(), b.packagePounds());
    EXPECT_EQ(a.packageOunces(), b.packageOunces());
    EXPECT_EQ(a.packagingHandlingCosts(), b.packagingHandlingCosts());
    EXPECT_EQ(a.domesticShippingServices(), b.domesticShippingServices());
    EXPECT_EQ(a.internationalShippingServices(), b.internationalShippingServices());
    EXPECT_EQ(a.localPickupOnly(), b.localPickupOnly());
    EXPECT_EQ(a.shippingTermsInDescription(), b.shippingTermsInDescription());
    EXPECT_EQ(a.usesCalculatedShippingInternational(), b.usesCalculatedShippingInternational());
    EXPECT_EQ(a.insuranceOptionInternational(), b.insuranceOptionInternational());
    EXPECT_EQ(a.insuranceFeeInternational(), b.insuranceFeeInternational());
    EXPECT_EQ(a.packagingHandlingCostsInternational(), b.packagingHandlingCostsInternational());
    EXPECT_EQ(a.offerDomesticShippingDiscount(), b.offerDomesticShippingDiscount());
    EXPECT_EQ(a.offerInternationalShippingDiscount(), b.offerInternationalShippingDiscount());
    EXPECT_EQ(a.domesticShippingDiscountProfileID(), b.domesticShippingDiscountProfileID());
    EXPECT_EQ(a.internationalShippingDiscountProfileID(), b.internationalShippingDiscountProfileID());
    EXPECT_EQ(a.offerDomesticPromotionalShippingDiscount(), b.offerDomesticPromotionalShippingDiscount());
    EXPECT_EQ(a.offerInternationalPromotionalShippingDiscount(), b.offerInternationalPromotionalShippingDiscount());
    EXPECT_EQ(a.excludeLocations(), b.excludeLocations());
    EXPECT_EQ(a.hasExcludeLocations(), b.hasExcludeLocations());
}

} // namespace

TEST(ShippingOptionsArchive, EveryFieldSurvivesARoundTrip)
{
    QMItemShippingOptions::registerArchiveClass();
    const auto original = everyFieldSet();
    const QByteArray data = dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(original));
    QString error;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
    ASSERT_TRUE(root) << error.toStdString();
    // The unarchived root is cast back to shipping options; the assertion after it stops the test
    // if the cast yields nothing.
    const auto read = dw::archivedObjectCast<QMItemShippingOptions>(*root);
    ASSERT_TRUE(read);
    expectSameOptions(*original, *read);
    // Nil fields stay nil; new options keep their defaults.
    const auto fresh = dw::archivedObjectCast<QMItemShippingOptions>(*dw::KeyedUnarchiver::unarchiveObjectWithData(
        dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(std::make_shared<QMItemShippingOptions>()))));
    ASSERT_TRUE(fresh);
    expectSameOptions(QMItemShippingOptions(), *fresh);
    // A profile ID that was never set comes back as a null string, not just an empty one.
    EXPECT_TRUE(fresh->domesticShippingDiscountProfileID().isNull());
}

TEST(ItemDefaults, ShippingOptionsAreKeptPerSite)
{
    dw::test::TemporaryXdg xdg;
    QMPreferencesManager prefs;
    // A site with no saved options still gets an options object, here one with no domestic
    // services.
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("77"))->domesticShippingServiceCount(), 0);
    ASSERT_TRUE(prefs.setDefaultShippingOptions(everyFieldSet(), QStringLiteral("77")));
    expectSameOptions(*prefs.defaultShippingOptionsForSiteID(QStringLiteral("77")), *everyFieldSet());
    // Saving for site 77 leaves site 3 at its defaults.
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("3"))->domesticShippingServiceCount(), 0);
    // A null options pointer throws an internal inconsistency rather than returning false.
    EXPECT_THROW(prefs.setDefaultShippingOptions(nullptr, QStringLiteral("3")), dw::InternalInconsistency);
}

TEST(ItemDefaults, LegacyCountryFilesAndNewerFormats)
{
    dw::test::TemporaryXdg xdg;
    QMPreferencesManager prefs;
    const QString folder = dw::paths::fixedDataFolder();
    // Writes an archived dictionary of a format version and every-field options straight into the
    // fixed data folder under the given name.
    auto write = [&](const QString& name, qint64 version) {
        const QVariantMap root{{QStringLiteral("fileFormatVersion"), version},
                               {QStringLiteral("shippingOptions"), dw::archiveValue(everyFieldSet())}};
        ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(root, folder + name));
    };
    // With only the version-0 country1 file present, sites 0 and 1 both read its zip code while
    // site 77 keeps the empty default.
    write(QStringLiteral("ShippingOptions.country1.data"), 0);
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("0"))->shipFromZipCode(), QStringLiteral("95125"));
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("1"))->shipFromZipCode(), QStringLiteral("95125"));
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("77"))->shipFromZipCode(), QStringLiteral(""));

    // A site file of format version 1 is not used: site 3 keeps the default with no domestic
    // services.
    write(QStringLiteral("ShippingOptions.site3.data"), 1);
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("3"))->domesticShippingServiceCount(), 0);
}

TEST(ItemDefaults, AnUnusableSiteFileNeverBringsBackTheOldCountryFile)
{
    dw::test::TemporaryXdg xdg;
    QMPreferencesManager prefs;
    const QString folder = dw::paths::fixedDataFolder();
    // Both country files hold every field, so an empty zip code below shows that neither of them
    // was read.
    const QVariantMap oldOptions{{QStringLiteral("fileFormatVersion"), 0},
                                 {QStringLiteral("shippingOptions"), dw::archiveValue(everyFieldSet())}};
    ASSERT_TRUE(
        dw::KeyedArchiver::archiveRootObject(oldOptions, folder + QStringLiteral("ShippingOptions.country1.data")));
    ASSERT_TRUE(
        dw::KeyedArchiver::archiveRootObject(oldOptions, folder + QStringLiteral("ShippingOptions.country77.data")));

    struct Row
    {
        const char* name;
        const char* siteID;
        QVariantMap siteFile;
    };
    // Site 0 would otherwise read country1, as the previous test shows, and site 77 has its own
    // country77 file; each row gives the site a file that cannot be used.
    const Row rows[] = {
        {"a newer format",
         "0",
         {{QStringLiteral("fileFormatVersion"), 1},
          {QStringLiteral("shippingOptions"), dw::archiveValue(everyFieldSet())}}},
        {"a dictionary without options", "77", {{QStringLiteral("fileFormatVersion"), 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString siteID = QString::fromLatin1(row.siteID);
        // The site file goes to the path the manager itself uses for that site ID.
        ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(
            row.siteFile, QMPreferencesManager::shippingOptionsFilePathForSiteID(siteID)));
        const auto options = prefs.defaultShippingOptionsForSiteID(siteID);
        EXPECT_EQ(options->domesticShippingServiceCount(), 0);
        EXPECT_EQ(options->shipFromZipCode(), QStringLiteral(""));
    }
}

TEST(ItemDefaults, AFailedSaveKeepsTheOldFileAndAFileNameNeverEscapesItsFolder)
{
    dw::test::TemporaryXdg xdg;
    QMPreferencesManager prefs;
    // The saved options have one domestic service, which the failed save below must not remove.
    ASSERT_TRUE(prefs.setDefaultShippingOptions(everyFieldSet(), QStringLiteral("3")));
    {
        dw::ScopedWriteFailure fullDisk;
        EXPECT_FALSE(prefs.setDefaultShippingOptions(std::make_shared<QMItemShippingOptions>(), QStringLiteral("3")));
    }
    EXPECT_EQ(prefs.defaultShippingOptionsForSiteID(QStringLiteral("3"))->domesticShippingServiceCount(), 1);
    // A site ID that would step out of the data folder is refused with false.
    EXPECT_FALSE(prefs.setDefaultShippingOptions(everyFieldSet(), QStringLiteral("/../../x")));
    // Such an ID has no file path at all: a null string, not a path outside the folder.
    EXPECT_TRUE(QMPreferencesManager::shippingOptionsFilePathForSiteID(QStringLiteral("/../x")).isNull());
}
