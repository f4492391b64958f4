/*
 * Tests for the listing record types: shipping options, attribute values, video media and
 * pictures, and how they come back after a round trip through the keyed archive. Shipping options
 * are checked for their defaults, fees stored with a decimal point, the errors thrown for bad
 * indexes or missing values, the free-shipping rules, the summary text, deep copies and keyChanged
 * announcements. Picture tests run inside a TemporaryXdg so that home-relative paths and image
 * files are predictable. Archive tests install thumbnail hooks around reads and install nullptr
 * afterwards, since installed hooks are process-wide.
 */
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMYTVideo.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Paths.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <semaphore>
#include <thread>

TEST(ShippingOptions, NewOptionsStartWithTheirDefaults)
{
    QMItemShippingOptions options;
    // A fresh object reports shipping type 1 and its fee fields as the text "0", not as empty
    // text.
    EXPECT_EQ(options.shippingType(), 1);
    EXPECT_EQ(options.insuranceFee(), QStringLiteral("0"));
    // The zip code is empty but not null, while the discount profile ID and the first service ID
    // are null, so callers that test isNull see the difference.
    EXPECT_EQ(options.shipFromZipCode(), QStringLiteral(""));
    EXPECT_FALSE(options.shipFromZipCode().isNull());
    EXPECT_EQ(options.packagingHandlingCostsInternational(), QStringLiteral("0"));
    EXPECT_TRUE(options.domesticShippingDiscountProfileID().isNull());
    EXPECT_TRUE(options.usesStandardShipping());
    EXPECT_TRUE(options.idOfFirstDomesticShippingService().isNull());
}

TEST(ShippingOptions, FeesAreStoredWithADecimalPoint)
{
    QMItemShippingOptions options;
    // Fees given with a comma are stored with a point: "3,50" reads back as "3.50". The surcharge,
    // which is not passed here, reads "0.00" and counts as unused.
    options.addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("3,50"), true,
                                             QStringLiteral("1,00"));
    EXPECT_EQ(options.feeForDomesticShippingServiceAtIndex(0), QStringLiteral("3.50"));
    EXPECT_EQ(options.additionalFeeForDomesticShippingServiceAtIndex(0), QStringLiteral("1.00"));
    EXPECT_EQ(options.surchargeFeeForDomesticShippingServiceAtIndex(0), QStringLiteral("0.00"));
    EXPECT_FALSE(options.usesSurchargeFeeForDomesticShippingServiceAtIndex(0));
    // setFee at index 0 changes the first domestic row, which is the row
    // feeForFirstDomesticShippingService reads.
    options.setFee(QStringLiteral("4,25"), 0);
    EXPECT_EQ(options.feeForFirstDomesticShippingService(), QStringLiteral("4.25"));
}

TEST(ShippingOptions, BadIndexesAndMissingValuesAreProgrammingErrors)
{
    QMItemShippingOptions options;
    options.addInternationalShippingServiceWithID(QStringLiteral("50302"), QStringLiteral("9"), false,
                                                  QStringLiteral("0"));
    // Runs the call and returns the message of a thrown dw::InternalInconsistency, or a null
    // QString if nothing was thrown. A missing throw therefore fails the comparison, and any other
    // exception escapes and fails the test.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const dw::InternalInconsistency& e) {
            return e.message();
        }
        return QString();
    };
    // Only one international row exists, so domestic index 0 and international index 1 are both
    // out of bounds.
    EXPECT_EQ(message([&] { options.feeForDomesticShippingServiceAtIndex(0); }),
              QStringLiteral("shipping service index out of bounds"));
    EXPECT_EQ(message([&] { options.removeInternationalShippingServiceAtIndex(1); }),
              QStringLiteral("international shipping service index out of bounds"));
    EXPECT_EQ(message([&] {
                  // A null id or a null fee is refused when a service is added, for domestic and
                  // international services alike.
                  options.addDomesticShippingServiceWithID(QString(), QStringLiteral("1"), false, QStringLiteral("0"));
              }),
              QStringLiteral("cannot add new shipping service with (nil) id"));
    EXPECT_EQ(message([&] {
                  options.addInternationalShippingServiceWithID(QStringLiteral("50302"), QString(), false,
                                                                QStringLiteral("0"));
              }),
              QStringLiteral("cannot add new shipping service with (nil) fee"));
    // With no domestic service, the per-index accessor is expected to throw dw::NamedException.
    EXPECT_THROW(options.domesticShippingService0(), dw::NamedException);
}

TEST(ShippingOptions, FreightAndDuplicates)
{
    QMItemShippingOptions options;
    options.addDomesticShippingServiceWithID(QStringLiteral("80029"), QStringLiteral("0"), false, QStringLiteral("0"));
    // A single domestic service with ID 80029 counts as freight; adding an international service
    // turns that off.
    EXPECT_TRUE(options.isFreightShipping());
    options.addInternationalShippingServiceWithID(QStringLiteral("50001"), QStringLiteral("10"), false,
                                                  QStringLiteral("0"));
    EXPECT_FALSE(options.isFreightShipping());
    // usesShippingServiceWithID takes a number and finds 50001 in the international list, while
    // hasDomesticShippingServiceWithID looks only at domestic rows.
    EXPECT_TRUE(options.usesShippingServiceWithID(50001));
    EXPECT_FALSE(options.hasDomesticShippingServiceWithID(50001));
    EXPECT_FALSE(options.hasDuplicatedService());
    // "080029" duplicates "80029", so the IDs are compared as numbers and a leading zero does not
    // make a new service.
    options.addDomesticShippingServiceWithID(QStringLiteral("080029"), QStringLiteral("5"), false, QStringLiteral("0"));
    EXPECT_TRUE(options.hasDuplicatedService());
}

TEST(ShippingOptions, FreeShippingIgnoresLocalPickupAndCalculatedCosts)
{
    struct Row
    {
        const char* name;
        const char* domesticID;
        const char* domesticFee;
        bool calculatedDomestic;
        const char* internationalFee; // nullptr: no international service
        bool expected;
    };
    // A zero flat fee counts as free except on service 311. A calculated domestic service with a
    // zero international fee still counts as free, and a paid fee in either list does not.
    const Row rows[] = {
        {"flat zero fee", "301", "0.00", false, nullptr, true},
        {"zero fee but local pickup", "311", "0.00", false, nullptr, false},
        {"paid domestic", "301", "2.50", false, nullptr, false},
        {"calculated domestic, free abroad", "301", "0", true, "0", true},
        {"paid domestic, paid abroad", "301", "2.50", false, "7", false},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE puts the row name into any failure message from this iteration.
        SCOPED_TRACE(row.name);
        QMItemShippingOptions options;
        // Each row starts from fresh options, with the calculated flag set before the domestic
        // service is added.
        options.setUsesCalculatedShipping(row.calculatedDomestic);
        options.addDomesticShippingServiceWithID(QLatin1String(row.domesticID), QLatin1String(row.domesticFee), false,
                                                 QStringLiteral("0"));
        if (row.internationalFee)
            options.addInternationalShippingServiceWithID(QStringLiteral("50302"), QLatin1String(row.internationalFee),
                                                          false, QStringLiteral("0"));
        EXPECT_EQ(options.hasFreeShippingService(), row.expected);
    }
    QMItemShippingOptions terms;
    terms.addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("0"), false, QStringLiteral("0"));
    // Shipping terms in the description rule out free shipping even when the only service has a
    // zero fee.
    terms.setShippingTermsInDescription(true);
    EXPECT_FALSE(terms.hasFreeShippingService());
}

TEST(ShippingOptions, Summary)
{
    QMItemShippingOptions options;
    options.setUsesCalculatedShipping(true);
    options.setShipFromZipCode(QStringLiteral("95125"));
    options.addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("0"), false, QStringLiteral("0"));
    options.addDomesticShippingServiceWithID(QStringLiteral("5"), QStringLiteral("0"), false, QStringLiteral("0"));
    options.addInternationalShippingServiceWithID(QStringLiteral("50011"), QStringLiteral("0"), false,
                                                  QStringLiteral("0"));
    // The first line, "Calculated from" plus the zip code, appears only while calculated shipping
    // is on. The counts use "Service" for 1 and "Services" otherwise, so 2 reads "2 Services".
    EXPECT_EQ(options.summary(),
              QStringLiteral("Calculated from 95125\nDomestic: 2 Services, International: 1 Service"));
    options.removeDomesticShippingServiceAtIndex(1);
    options.addInternationalShippingServiceWithID(QStringLiteral("50012"), QStringLiteral("0"), false,
                                                  QStringLiteral("0"));
    EXPECT_EQ(options.summary(),
              QStringLiteral("Calculated from 95125\nDomestic: 1 Service, International: 2 Services"));
    options.removeAllDomesticServices();
    options.setUsesCalculatedShipping(false);
    // With calculated shipping off the first line goes away, and a count of 0 takes the plural.
    EXPECT_EQ(options.summary(), QStringLiteral("Domestic: 0 Services, International: 2 Services"));
    options.setLocalPickupOnly(true);
    // Local pickup replaces the whole summary, whatever services remain.
    EXPECT_EQ(options.summary(), QStringLiteral("Local Pickup Only"));
}

TEST(ShippingOptions, ACopySharesNothingWithTheOriginal)
{
    QMItemShippingOptions original;
    original.addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("3.50"), false,
                                              QStringLiteral("0"));
    original.addInternationalShippingServiceWithID(QStringLiteral("50302"), QStringLiteral("9"), false,
                                                   QStringLiteral("0"));
    original.addShipToLocation(QStringLiteral("Europe"));
    // copy() returns a separate object. Changing the fee, the per-row ship-to locations and the
    // options-wide list on the copy leaves the original's rows and list as they were, so the
    // nested lists are not shared.
    const auto copy = original.copy();
    copy->setFee(QStringLiteral("1.00"), 0);
    copy->setShipToLocations({QStringLiteral("DE")}, 0);
    copy->addShipToLocation(QStringLiteral("Asia"));
    EXPECT_EQ(original.feeForDomesticShippingServiceAtIndex(0), QStringLiteral("3.50"));
    EXPECT_TRUE(original.shipToLocationsForInternationalServiceAtIndex(0).isEmpty());
    EXPECT_EQ(original.shipToLocations(), QStringList{QStringLiteral("Europe")});
    EXPECT_EQ(copy->shipToLocationsForInternationalServiceAtIndex(0), QStringList{QStringLiteral("DE")});
}

TEST(ShippingOptions, ChangesAnnounceTheirKeyAndTheValuesDerivedFromIt)
{
    using Options = QMItemShippingOptions;
    // These are the keys announced whenever the domestic list changes: the list itself, then the
    // rows at indexes 0 to 2.
    const QStringList domesticRows = {
        QStringLiteral("domesticShippingServices"), QStringLiteral("domesticShippingService0"),
        QStringLiteral("domesticShippingService1"), QStringLiteral("domesticShippingService2")};
    struct Row
    {
        const char* name;
        std::function<void(Options&)> change;
        // The keys expected from one change, in emission order, since QStringList equality
        // compares order.
        QStringList announced;
    };
    // Each change announces its own key first, then the keys derived from it. Setting
    // usesCalculatedShipping to false when it is already false still announces that key, but not
    // needsPackageInfo. A fee of "3,50" equals the stored "3.50" once normalised, so only the list
    // key is announced and none of the per-index rows.
    const Row rows[] = {
        {"calculated at home",
         [](Options& o) { o.setUsesCalculatedShipping(true); },
         {QStringLiteral("usesCalculatedShipping"), QStringLiteral("needsPackageInfo")}},
        {"calculated at home, as it was",
         [](Options& o) { o.setUsesCalculatedShipping(false); },
         {QStringLiteral("usesCalculatedShipping")}},
        {"calculated abroad",
         [](Options& o) { o.setUsesCalculatedShippingInternational(true); },
         {QStringLiteral("usesCalculatedShippingInternational"), QStringLiteral("needsPackageInfo")}},
        {"local pickup",
         [](Options& o) { o.setLocalPickupOnly(true); },
         {QStringLiteral("localPickupOnly"), QStringLiteral("usesStandardShipping")}},
        {"terms in the description",
         [](Options& o) { o.setShippingTermsInDescription(true); },
         {QStringLiteral("shippingTermsInDescription"), QStringLiteral("usesStandardShipping")}},
        {"insurance",
         [](Options& o) { o.setInsuranceOption(2); },
         {QStringLiteral("insuranceOption"), QStringLiteral("needsInsuranceFee")}},
        {"insurance abroad",
         [](Options& o) { o.setInsuranceOptionInternational(1); },
         {QStringLiteral("insuranceOptionInternational"), QStringLiteral("needsInsuranceFeeInternational")}},
        {"the panel's insurance choice",
         [](Options& o) { o.setNeedsInsuranceFee(true); },
         {QStringLiteral("needsInsuranceFee")}},
        {"package depth",
         [](Options& o) { o.setPackageDepth(QStringLiteral("12")); },
         {QStringLiteral("packageDepth")}},
        {"service added",
         [](Options& o) {
             o.addDomesticShippingServiceWithID(QStringLiteral("302"), QStringLiteral("1"), false, QStringLiteral("0"));
         },
         domesticRows},
        {"service removed", [](Options& o) { o.removeDomesticShippingServiceAtIndex(0); }, domesticRows},
        {"fee changed", [](Options& o) { o.setFee(QStringLiteral("4,00"), 0); }, domesticRows},
        {"fee set as it was",
         [](Options& o) { o.setFee(QStringLiteral("3,50"), 0); },
         {QStringLiteral("domesticShippingServices")}},
        {"row abroad",
         [](Options& o) { o.setShipToLocations({QStringLiteral("DE")}, 0); },
         {QStringLiteral("internationalShippingServices")}},
        {"ship-to location added",
         [](Options& o) { o.addShipToLocation(QStringLiteral("Asia")); },
         {QStringLiteral("shipToLocations")}},
        {"exclusions",
         [](Options& o) { o.setExcludeLocations({QStringLiteral("PO Box")}); },
         {QStringLiteral("excludeLocations")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Options options;
        // Every row starts from the same options: domestic 301 at 3.50 and international 50302 at
        // 9.
        options.addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("3.50"), false,
                                                 QStringLiteral("0"));
        options.addInternationalShippingServiceWithID(QStringLiteral("50302"), QStringLiteral("9"), false,
                                                      QStringLiteral("0"));
        QStringList announced;
        // Records every keyChanged emission made by the change; the additions above run before the
        // connection, so they are not recorded.
        QObject::connect(&options, &Options::keyChanged, [&](const QString& key) { announced << key; });
        row.change(options);
        EXPECT_EQ(announced, row.announced);
    }
}

TEST(AttributeValue, IdentifiersAsText)
{
    // An integer identifier becomes its decimal text, so -6 becomes "-6".
    EXPECT_EQ(QMEbayAttributeValue(qint64(-6), QStringLiteral("Other")).identifier(), QStringLiteral("-6"));
    QMEbayAttributeValue padded(QStringLiteral("007"), QStringLiteral("Bond"));
    padded.setDisplayName(QStringLiteral("James"));
    // withAttributeValue turns the identifier into a number and back, so "007" becomes "7" and
    // "red", which holds no number, becomes "0". The display name is carried over, and the
    // original keeps "007", as description() shows.
    const QMEbayAttributeValue copy = QMEbayAttributeValue::withAttributeValue(padded);
    EXPECT_EQ(copy.identifier(), QStringLiteral("7"));
    EXPECT_EQ(copy.displayName(), QStringLiteral("James"));
    EXPECT_EQ(QMEbayAttributeValue::withAttributeValue(QMEbayAttributeValue(QStringLiteral("red"), {})).identifier(),
              QStringLiteral("0"));
    EXPECT_EQ(padded.description(), QStringLiteral("QMEbayAttributeValue: id:007, name:Bond, displayName:James"));
}

TEST(Video, EmbedTagIsEscapedAndRecordsAreUnique)
{
    // The URL holds an ampersand and double quotes, so the test can check that the embed tag
    // escapes them.
    const auto media = QMYTMedia::mediaWithUrl(QStringLiteral("http://v.example/x?a=1&b=\"2\""),
                                               QStringLiteral("application/x-shockwave-flash"), QStringLiteral("5"));
    const QString tag = media->htmlEmbedTag();
    // The escaped URL appears twice and the media type once, the tag spans four lines (three
    // newlines), and the raw quoted "2" never appears.
    EXPECT_EQ(tag.count(QStringLiteral("http://v.example/x?a=1&amp;b=&quot;2&quot;")), 2);
    EXPECT_EQ(tag.count(QStringLiteral("application/x-shockwave-flash")), 1);
    EXPECT_EQ(tag.count(u'\n'), 3);
    EXPECT_FALSE(tag.contains(QStringLiteral("\"2\"")));
    // Every new QMYTVideo gets its own uniqueID.
    EXPECT_NE(QMYTVideo().uniqueID(), QMYTVideo().uniqueID());
}

TEST(Picture, PathsAreStoredWithTheHomeFolderAbbreviated)
{
    // The TemporaryXdg stays in place for the whole test, and homeFolder is read while it is
    // there.
    dw::test::TemporaryXdg xdg;
    const QString home = dw::paths::homeFolder();
    QMEbayImage inHome(home + QStringLiteral("/Pictures/lamp.jpg"), QString());
    // The stored path abbreviates the home folder to "~" and imageFilePath expands it back; name
    // is the bare file name.
    EXPECT_EQ(inHome.storedImageFilePath(), QStringLiteral("~/Pictures/lamp.jpg"));
    EXPECT_EQ(inHome.imageFilePath(), home + QStringLiteral("/Pictures/lamp.jpg"));
    EXPECT_EQ(inHome.name(), QStringLiteral("lamp.jpg"));
    QMEbayImage outside(QStringLiteral("/srv/pictures/lamp.jpg"), QString());
    // A path outside the home folder is stored unchanged.
    EXPECT_EQ(outside.storedImageFilePath(), QStringLiteral("/srv/pictures/lamp.jpg"));
}

TEST(Picture, LoadsLazilyAndDropsThePictureWhenThePathChanges)
{
    dw::test::TemporaryXdg xdg;
    const QString wide = xdg.path(QStringLiteral("wide.png"));
    const QString tall = xdg.path(QStringLiteral("tall.png"));
    // Blank 40x20 and 20x40 images are saved as PNG files in the temporary folder, one wide and
    // one tall.
    QImage(40, 20, QImage::Format_RGB32).save(wide);
    QImage(20, 40, QImage::Format_RGB32).save(tall);
    QMEbayImage picture(wide, QString());
    // The wide picture reports thumbWidth "180". After the path changes, the tall file is read
    // instead and reports "135" and height 40.
    EXPECT_EQ(picture.thumbWidth(), QStringLiteral("180"));
    picture.setImageFilePath(tall);
    EXPECT_EQ(picture.thumbWidth(), QStringLiteral("135"));
    EXPECT_EQ(picture.image().height(), 40);
    // A missing file gives a null image, and EPSPreviewWidth then reports "300".
    QMEbayImage missing(xdg.path(QStringLiteral("gone.jpg")), QString());
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_EQ(missing.EPSPreviewWidth(), QStringLiteral("300"));

    auto address = QMEbayImage::imageWithURL(QStringLiteral("https://i.example/p.jpg"));
    address->setImage(QImage(10, 10, QImage::Format_RGB32));
    // unloadImage leaves the image set on a picture made from a URL in place.
    address->unloadImage();
    EXPECT_FALSE(address->image().isNull());
}

TEST(Picture, AnchorsAndThumbnailPaths)
{
    // The anchor is "A" plus the base name without dashes or extension, cut short:
    // "IMG-0001-large" gives "AIMG0001lar", 11 characters, and "a-b" gives "Aab".
    EXPECT_EQ(QMEbayImage(QStringLiteral("/p/IMG-0001-large.jpg"), QString()).anchor(), QStringLiteral("AIMG0001lar"));
    EXPECT_EQ(QMEbayImage(QStringLiteral("/p/a-b.jpg"), QString()).anchor(), QStringLiteral("Aab"));
    // A URL picture uses its URL as its anchor.
    EXPECT_EQ(QMEbayImage::imageWithURL(QStringLiteral("https://i.example/p.jpg"))->anchor(),
              QStringLiteral("https://i.example/p.jpg"));
    // Everything after the last dot is replaced, so "lamp.large.JPG" becomes
    // "lamp.large_thumb.jpg" with a lowercase extension.
    EXPECT_EQ(QMEbayImage::thumbnailPathForImageAtPath(QStringLiteral("/p/lamp.large.JPG")),
              QStringLiteral("/p/lamp.large_thumb.jpg"));
}

TEST(Picture, CopyingNeverChangesTheOriginal)
{
    QMEbayImage original(QStringLiteral("/srv/p/lamp.jpg"), QString());
    original.setIsGalleryImage(true);
    original.setImageURL(QStringLiteral("https://i.example/lamp.jpg"));
    // The copy carries the empty thumbnail path, the file path, the gallery flag and the URL;
    // changing its path and name afterwards leaves the original's alone.
    const auto copy = original.copy();
    EXPECT_TRUE(original.storedThumbFilePath().isEmpty());
    EXPECT_EQ(copy->storedThumbFilePath(), original.storedThumbFilePath());
    EXPECT_EQ(copy->imageFilePath(), original.imageFilePath());
    EXPECT_TRUE(copy->isGalleryImage());
    EXPECT_EQ(copy->imageURL(), original.imageURL());
    copy->setImageFilePath(QStringLiteral("/srv/p/other.jpg"));
    copy->setName(QStringLiteral("other"));
    EXPECT_EQ(original.imageFilePath(), QStringLiteral("/srv/p/lamp.jpg"));
    EXPECT_EQ(original.name(), QStringLiteral("lamp.jpg"));
}

namespace {

// Registers the archive classes, writes the object as the root of a keyed archive, reads the
// archive back and casts the result to T. It returns nullptr when reading yields no root.
template<class T>
std::shared_ptr<T> archivedCopy(const std::shared_ptr<T>& object)
{
    QMEbayItem::registerArchiveClasses();
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithData(
        dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(object)));
    return root ? dw::archivedObjectCast<T>(*root) : nullptr;
}

// Thumbnail hooks that record each path they are asked about and always answer "/made/thumb.jpg",
// without touching the disk.
class RecordingHooks : public QMEbayImageTransformerHooks
{
public:
    QString generateAndBackupThumbnailFromFullSizeImageAtPath(const QString& imagePath) override
    {
        asked << imagePath;
        return QStringLiteral("/made/thumb.jpg");
    }
    QStringList asked;
};

} // namespace

TEST(RecordArchives, PicturesKeepTheirFieldsAndGetAThumbnailPathWhenRead)
{
    dw::test::TemporaryXdg xdg;
    // Both paths lie in the home folder, so both are stored in "~" form, and the thumbnail path is
    // given, so reading keeps it.
    auto withThumb = std::make_shared<QMEbayImage>(dw::paths::homeFolder() + QStringLiteral("/p/lamp.jpg"),
                                                   dw::paths::homeFolder() + QStringLiteral("/p/lamp_t.jpg"));
    withThumb->setIsGalleryImage(true);
    withThumb->setImageURL(QStringLiteral("https://i.example/lamp.jpg"));
    const auto copy = archivedCopy(withThumb);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->storedImageFilePath(), QStringLiteral("~/p/lamp.jpg"));
    EXPECT_EQ(copy->storedThumbFilePath(), QStringLiteral("~/p/lamp_t.jpg"));
    EXPECT_EQ(copy->name(), QStringLiteral("lamp.jpg"));
    EXPECT_TRUE(copy->isGalleryImage());
    EXPECT_EQ(copy->imageURL(), withThumb->imageURL());

    const auto hooks = std::make_shared<RecordingHooks>();
    // While these hooks are installed, a file picture without a thumbnail is given one when read.
    // A URL-only picture gets none, so the hooks are asked exactly once, for the file.
    QMEbayImageTransformerHooks::install(hooks);
    const auto fileOnly = archivedCopy(std::make_shared<QMEbayImage>(QStringLiteral("/srv/p/vase.png"), QString()));
    const auto addressOnly = archivedCopy(QMEbayImage::imageWithURL(QStringLiteral("https://i.example/v.jpg")));
    // Uninstalling puts back the built-in hooks that the next read relies on.
    QMEbayImageTransformerHooks::install(nullptr);
    EXPECT_EQ(fileOnly->thumbFilePath(), QStringLiteral("/made/thumb.jpg"));
    EXPECT_TRUE(addressOnly->thumbFilePath().isEmpty());
    EXPECT_EQ(hooks->asked, QStringList{QStringLiteral("/srv/p/vase.png")});

    // The built-in hooks only compute where the thumbnail belongs.
    const auto builtIn = archivedCopy(std::make_shared<QMEbayImage>(xdg.path(QStringLiteral("vase.png")), QString()));
    EXPECT_EQ(builtIn->thumbFilePath(), xdg.path(QStringLiteral("vase_thumb.jpg")));
    EXPECT_FALSE(QFileInfo::exists(builtIn->thumbFilePath()));

    // valueForKey exposes computed values: the anchor "Alamp" comes from lamp.jpg, and with no
    // file at the path thumbWidth reads "135".
    EXPECT_EQ(copy->valueForKey(QStringLiteral("anchor")).toString(), QStringLiteral("Alamp"));
    EXPECT_EQ(copy->valueForKey(QStringLiteral("thumbWidth")).toString(), QStringLiteral("135"));
}

namespace {

// Hooks that hold a picture reader inside the thumbnail call until the test lets it go, and tell
// whether they were destroyed while still in use.
class BlockingHooks : public QMEbayImageTransformerHooks
{
public:
    // Keeps a reference to the test's flag, so the flag must outlive these hooks; the destructor
    // records whether the hook call was still running.
    explicit BlockingHooks(std::atomic<bool>& destroyedInUse) : m_destroyedInUse(destroyedInUse) {}
    ~BlockingHooks() override { m_destroyedInUse = m_inUse.load(); }
    // Marks the hooks in use, signals entry, waits to be let go, copies the answer and only then
    // clears the in-use flag. That way a destructor that finds the flag false cannot run before
    // the member has been read.
    QString generateAndBackupThumbnailFromFullSizeImageAtPath(const QString&) override
    {
        m_inUse = true;
        entered.release();
        leave.acquire();
        QString answer = m_answer;
        m_inUse = false;
        return answer;
    }
    // Both semaphores start at 0, so each acquire blocks until the other thread releases: the
    // worker releases entered and the test releases leave.
    std::binary_semaphore entered{0};
    std::binary_semaphore leave{0};

private:
    std::atomic<bool>& m_destroyedInUse;
    // Atomic because the reader thread writes it and the destructor reads it on whichever thread
    // drops the last reference.
    std::atomic<bool> m_inUse{false};
    const QString m_answer = QStringLiteral("/blocked/thumb.jpg");
};

} // namespace

TEST(RecordArchives, HooksReplacedWhileAReaderUsesThemLiveUntilItIsDone)
{
    const auto picture = std::make_shared<QMEbayImage>(QStringLiteral("/srv/p/vase.png"), QString());
    QMEbayItem::registerArchiveClasses();
    const QByteArray stored = dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(picture));
    std::atomic<bool> destroyedInUse{false};
    auto blocking = std::make_shared<BlockingHooks>(destroyedInUse);
    // A raw pointer is kept for the semaphores after ownership moves into install; it stays valid
    // only while some shared_ptr still holds these hooks.
    BlockingHooks* const hooks = blocking.get();
    QMEbayImageTransformerHooks::install(std::move(blocking));

    std::shared_ptr<QMEbayImage> readOnWorker;
    // Reading the picture calls the thumbnail hook, so the worker blocks inside BlockingHooks
    // until leave is released.
    std::thread reader([&] {
        readOnWorker = dw::archivedObjectCast<QMEbayImage>(*dw::KeyedUnarchiver::unarchiveObjectWithData(stored));
    });
    // Waits until the worker is inside the hook, then replaces the hooks. The replaced hooks must
    // stay alive while the reader uses them, which destroyedInUse checks.
    hooks->entered.acquire();
    const auto replacement = std::make_shared<RecordingHooks>();
    QMEbayImageTransformerHooks::install(replacement);
    // Lets the worker finish; the join comes before any check reads readOnWorker.
    hooks->leave.release();
    reader.join();
    EXPECT_FALSE(destroyedInUse);
    ASSERT_TRUE(readOnWorker);
    // The worker's picture carries the answer of the hooks it started with, not the replacement's.
    EXPECT_EQ(readOnWorker->thumbFilePath(), QStringLiteral("/blocked/thumb.jpg"));

    // A read after the replacement goes through RecordingHooks.
    const auto readAfter = archivedCopy(picture);
    QMEbayImageTransformerHooks::install(nullptr);
    EXPECT_EQ(readAfter->thumbFilePath(), QStringLiteral("/made/thumb.jpg"));
    // After install(nullptr), installed() returns the built-in hooks, which place "a_thumb.jpg"
    // beside "a.png".
    EXPECT_EQ(QMEbayImageTransformerHooks::installed()->generateAndBackupThumbnailFromFullSizeImageAtPath(
                  QStringLiteral("/p/a.png")),
              QStringLiteral("/p/a_thumb.jpg"));
}

TEST(RecordArchives, AttributeValuesAndVideos)
{
    // The archive keeps "007" as text, unlike withAttributeValue. A null display name stays null
    // after the round trip, and a display name that was set is kept.
    auto value = std::make_shared<QMEbayAttributeValue>(QStringLiteral("007"), QStringLiteral("Bond"));
    const auto noDisplayName = archivedCopy(value);
    ASSERT_TRUE(noDisplayName);
    EXPECT_EQ(noDisplayName->identifier(), QStringLiteral("007"));
    EXPECT_TRUE(noDisplayName->displayName().isNull());
    value->setDisplayName(QStringLiteral("James"));
    EXPECT_EQ(archivedCopy(value)->displayName(), QStringLiteral("James"));

    auto video = std::make_shared<QMYTVideo>();
    video->setTitle(QStringLiteral("Lamp"));
    video->setThumbURL(QStringLiteral("https://v.example/t.jpg"));
    const auto videoCopy = archivedCopy(video);
    ASSERT_TRUE(videoCopy);
    // uniqueID and thumbURL survive the archive, and a video given no media reads back with a null
    // defaultMedia.
    EXPECT_EQ(videoCopy->uniqueID(), video->uniqueID());
    EXPECT_EQ(videoCopy->thumbURL(), video->thumbURL());
    EXPECT_EQ(videoCopy->defaultMedia(), nullptr);
}
