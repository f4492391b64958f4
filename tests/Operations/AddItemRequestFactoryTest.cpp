/*
 * Checks how QMSimpleAddItemRequestFactory turns a seller's QMEbayItem into eBay add-item and
 * verify requests. Most tests start from one baseline auction, change it in a row's setup, build
 * the request XML and evaluate XPath expressions on it, each compared as text, so a count() of 0
 * stands for an element left out. The fixture installs fake category data for sites 0, 77 and 100,
 * a description converter that always gives the same HTML, and the default image upload system,
 * and its destructor takes the converter and that preference away again because both are held
 * process-wide. Other tests read the XML back into request types or call the factory's helpers
 * directly to check text cleaning, the description bound, category data that cannot answer,
 * product code types and picture addresses.
 */
#include "../model/FakeCategoryData.h"

#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayPictureDetailsType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "Operations/QMSimpleAddItemRequestFactory.h"
#include "model/QMCategoryAnswerRecord.h"
#include "model/QMDescriptionHTMLConverter.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "platform/archive/ArchivedObject.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <stdexcept>

namespace {

// The description layer's converter stands in for the description generator.
class FixedDescription final : public QMDescriptionHTMLConverter
{
public:
    // Whatever styled text the factory passes, the converter returns the HTML it was built with,
    // so every request's description is known in advance.
    explicit FixedDescription(QString html) : m_html(std::move(html)) {}
    QString htmlStringForAttributedString(const dw::StyledText&) const override { return m_html; }

private:
    QString m_html;
};

// Category IDs the fixture registers; only kReserveCategory takes reserve prices, best offers and
// conditions.
constexpr qint64 kReserveCategory = 100;
constexpr qint64 kPlainCategory = 200;

class AddItemRequestFactoryTest : public ::testing::Test
{
public:
    AddItemRequestFactoryTest()
    {
        // The reserve category allows a reserve price and best offer and has one condition, 1000
        // "New", which is what lets rows send ConditionID 1000 only in this category.
        QMCategoryInfo reserve;
        reserve.categoryID = kReserveCategory;
        reserve.reservePriceAllowed = true;
        reserve.supportsBestOffer = true;
        reserve.conditionSet = QList<QMCategoryCondition>{{1000, QStringLiteral("New"), 1}};
        // The plain category keeps every QMCategoryInfo default, and the baseline listing is
        // placed in it.
        QMCategoryInfo plain;
        plain.categoryID = kPlainCategory;
        // Both categories exist on sites 0, 77 and 100, the sites the listing and the rows use, so
        // a change of site never leaves the category unknown.
        for (qint64 site : {0, 77, 100}) {
            m_categories->addCategory(site, reserve);
            m_categories->addCategory(site, plain);
        }
        // Installed process-wide; tests that need another description install their own converter,
        // and the destructor removes whichever one is left.
        QMDescriptionHTMLConverter::install(std::make_shared<FixedDescription>(QStringLiteral("<p>Solid brass.</p>")));
        // The EPS upload system is the setting every row starts from; the own-server row changes
        // it and check() sets it back.
        preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemEPS);
    }
    ~AddItemRequestFactoryTest() override
    {
        // Removing the converter and the preference key keeps this fixture's settings out of later
        // tests, since both outlive the fixture object.
        QMDescriptionHTMLConverter::install(nullptr);
        preferences().defaults().removeObjectForKey(QStringLiteral("ImageUploadingSystem"));
    }

    // One shared preferences object serves every test, so any key a test sets must be removed by
    // that test.
    static QMPreferencesManager& preferences() { return QMPreferencesManager::sharedInstance(); }

    // An auction on the US site with one flat domestic service.
    static std::shared_ptr<QMEbayItem> listing()
    {
        // The baseline: site 0, currency 1 and country "1", which the first row expects as US, USD
        // and US, and a seven-day auction in the plain category starting at 1.00 with PayPal.
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(QStringLiteral("A"));
        item->setSiteID(0);
        item->setCurrency(1);
        item->setCountryID(QStringLiteral("1"));
        item->setRegion(12);
        item->setTitle(QStringLiteral("Brass lamp"));
        item->setLocation(QStringLiteral("Boston"));
        item->setCategory(kPlainCategory);
        item->setDuration(7);
        item->setUseStartingBid(true);
        item->setMinimumBid(QStringLiteral("1.00"));
        item->setPaymentOptions({QStringLiteral("PayPalAccepted")});
        item->setPayPalAddress(QStringLiteral("ann@example.com"));
        // The false and "0" mean no additional fee for this service, as the Shipping test shows
        // true and "1.50" giving an additional cost of 1.5.
        item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("4.90"), false,
                                                                  QStringLiteral("0"));
        return item;
    }

    // A picture file of the listing, uploaded to the given address.
    std::shared_ptr<QMEbayImage> uploadedPicture(const QString& name, const QString& address)
    {
        // A real file is written under the fixture's temporary directory so the picture has a
        // path; an empty address stands for a picture not yet uploaded.
        const QString path = m_pictures.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
        auto picture = std::make_shared<QMEbayImage>(path, path);
        picture->setImageURL(address);
        return picture;
    }

    // Builds the add request for the seller name "seller" and returns its serialized XML.
    static QByteArray requestXml(const QMEbayItem& item)
    {
        return QMSimpleAddItemRequestFactory::addItemRequestForItem(item, QStringLiteral("seller"))->xmlRequestData();
    }

    using Setup = std::function<void(QMEbayItem&, AddItemRequestFactoryTest&)>;
    // An XPath expression, evaluated as text at the request's root, and the text it must give.
    using Expectations = std::vector<std::pair<const char*, const char*>>;
    // One case of check(): a name for the trace, the changes to the baseline listing, and XPath
    // expressions with the text each must give.
    struct Row
    {
        const char* name;
        Setup setup;
        Expectations expected;
    };

    void check(const std::vector<Row>& rows)
    {
        // Every row starts from a fresh baseline listing, so a row's setup never carries into the
        // next.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            auto item = listing();
            row.setup(*item, *this);
            const QByteArray xml = requestXml(*item);
            pugi::xml_document doc;
            // A request that is not well-formed XML fails the row before any expression is
            // evaluated.
            ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
            for (const auto& [expression, text] : row.expected) {
                SCOPED_TRACE(expression);
                // Expressions are evaluated at the request's root element, so "Item/Quantity"
                // means the Item child of the request; a numeric result such as count() comes back
                // as its text, "0", "1" and so on.
                const pugi::xpath_query query(expression);
                // The whole request XML is printed with a failure, to show what was built instead.
                EXPECT_EQ(query.evaluate_string(doc.document_element()), text) << xml.toStdString();
            }
            // Rows may change the upload system; resetting it here keeps that change to its own
            // row.
            preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemEPS);
        }
    }

    // The fake category data the factory consults; rows reach its members, such as attribute sets,
    // set IDs per category and busy or damaged sites, through the test object.
    ScopedCategoryData m_categories;
    // Holds the picture files for the fixture's lifetime and is removed with it.
    QTemporaryDir m_pictures;
};

TEST_F(AddItemRequestFactoryTest, DurationListingTypePricesAndQuantity)
{
    // The first row has no setup, so it fixes what the baseline sends: a Chinese auction of one at
    // StartPrice 1, a ReservePrice of 0 though no reserve is used, no BuyItNowPrice,
    // BestOfferEnabled false, the site, currency and country names and no WarningLevel.
    check({
        {"an auction of one",
         [](QMEbayItem&, auto&) {},
         {{"Item/ListingDuration", "Days_7"},
          {"Item/ListingType", "Chinese"},
          {"Item/StartPrice", "1"},
          {"Item/Quantity", "1"},
          {"count(Item/BuyItNowPrice)", "0"},
          {"Item/ReservePrice", "0"},
          {"Item/BestOfferDetails/BestOfferEnabled", "false"},
          {"Item/Site", "US"},
          {"Item/Currency", "USD"},
          {"Item/Country", "US"},
          {"Item/RegionID", "12"},
          {"Item/PrimaryCategory/CategoryID", "200"},
          {"count(Item/SecondaryCategory)", "0"},
          {"DetailLevel", "ReturnAll"},
          {"count(WarningLevel)", "0"}}},
        {"until cancelled",
         [](QMEbayItem& item, auto&) { item.setDuration(kQMGoodTillCancelledDuration); },
         {{"Item/ListingDuration", "GTC"}}},
        {"an auction of three is sent with its quantity",
         [](QMEbayItem& item, auto&) {
             // A quantity in use turns the auction into a Dutch one of that quantity; the next row
             // shows a quantity not in use sent as 1.
             item.setUseQuantity(true);
             item.setQuantity(3);
         },
         {{"Item/ListingType", "Dutch"}, {"Item/Quantity", "3"}}},
        {"a quantity not in use is one",
         [](QMEbayItem& item, auto&) { item.setQuantity(3); },
         {{"Item/ListingType", "Chinese"}, {"Item/Quantity", "1"}}},
        {"an auction with buy-it-now and a reserve the category allows",
         [](QMEbayItem& item, auto&) {
             // In the reserve category the auction keeps its type and sends buy-it-now 20 and
             // reserve 12.5 without trailing zeros; best offer stays off for an auction even here,
             // and the secondary category 300 is sent although the fake data does not list it.
             item.setCategory(kReserveCategory);
             item.setCategory2(300);
             item.setBuyItNow(true);
             item.setBuyItNowPrice(QStringLiteral("20.00"));
             item.setUseReservePrice(true);
             item.setReservePrice(QStringLiteral("12.50"));
             item.setUseBestOffer(true);
         },
         {{"Item/ListingType", "Chinese"},
          {"Item/BuyItNowPrice", "20"},
          {"Item/ReservePrice", "12.5"},
          {"Item/SecondaryCategory/CategoryID", "300"},
          {"Item/BestOfferDetails/BestOfferEnabled", "false"}}},
        {"a reserve the category does not allow",
         [](QMEbayItem& item, auto&) {
             // In the plain category no reserve is allowed, so ReservePrice goes out as 0 even
             // though the listing asks for 12.50.
             item.setUseReservePrice(true);
             item.setReservePrice(QStringLiteral("12.50"));
         },
         {{"Item/ReservePrice", "0"}}},
        {"buy-it-now only: fixed price, no reserve, best offer where allowed",
         [](QMEbayItem& item, auto&) {
             // Without a starting bid the listing becomes FixedPriceItem: the buy-it-now price of
             // 20 becomes StartPrice with no separate BuyItNowPrice, the reserve drops to 0, and
             // best offer is enabled because this category supports it.
             item.setCategory(kReserveCategory);
             item.setUseStartingBid(false);
             item.setBuyItNow(true);
             item.setBuyItNowPrice(QStringLiteral("20.00"));
             item.setUseReservePrice(true);
             item.setReservePrice(QStringLiteral("12.50"));
             item.setUseBestOffer(true);
         },
         {{"Item/ListingType", "FixedPriceItem"},
          {"Item/StartPrice", "20"},
          {"count(Item/BuyItNowPrice)", "0"},
          {"Item/ReservePrice", "0"},
          {"Item/BestOfferDetails/BestOfferEnabled", "true"}}},
        {"best offer where the category does not allow it",
         [](QMEbayItem& item, auto&) {
             // The same fixed-price listing in the plain category gets BestOfferEnabled false.
             item.setUseStartingBid(false);
             item.setBuyItNow(true);
             item.setUseBestOffer(true);
         },
         {{"Item/BestOfferDetails/BestOfferEnabled", "false"}}},
        {"a store listing gets no type and no price",
         [](QMEbayItem& item, auto&) { item.setUseStoreListing(true); },
         {{"count(Item/ListingType)", "0"}, {"count(Item/StartPrice)", "0"}}},
        {"a location abroad has no region; the warning level follows the preferences",
         [](QMEbayItem& item, auto&) {
             // A location abroad, country ID 77 instead of 1, sends RegionID 0; the warning-level
             // preference set here makes WarningLevel High.
             item.setCountryID(QStringLiteral("77"));
             preferences().defaults().setBool(true, QStringLiteral("eBayAPIWarningLevelHigh"));
         },
         {{"Item/RegionID", "0"}, {"WarningLevel", "High"}}},
    });
    // The preference outlives the row, so it is removed here; as the last row sets it, no other
    // row sees it.
    preferences().defaults().removeObjectForKey(QStringLiteral("eBayAPIWarningLevelHigh"));
}

TEST_F(AddItemRequestFactoryTest, Pictures)
{
    // Two pictures with upload addresses, in order a then b.
    const auto twoUploaded = [](QMEbayItem& item, AddItemRequestFactoryTest& test) {
        auto first = test.uploadedPicture(QStringLiteral("a.jpg"), QStringLiteral("https://i.example/a.jpg"));
        auto second = test.uploadedPicture(QStringLiteral("b.jpg"), QStringLiteral("https://i.example/b.jpg"));
        item.setImages({first, second});
    };
    check({
        {"no picture addresses: no picture details, even with a gallery picture",
         [&](QMEbayItem& item, auto& test) {
             // Without an upload address the picture gives no PictureDetails at all, gallery flag
             // or not.
             auto picture = test.uploadedPicture(QStringLiteral("a.jpg"), QString());
             picture->setIsGalleryImage(true);
             item.setImages({picture});
         },
         {{"count(Item/PictureDetails)", "0"}}},
        {"every picture on eBay's service, super size",
         [&](QMEbayItem& item, auto& test) {
             twoUploaded(item, test);
             // Photo display type 2 goes out as SuperSize, both addresses are sent in order, and
             // with no gallery picture there is no GalleryType.
             item.setPhotoDisplayType(2);
         },
         {{"count(Item/PictureDetails/PictureURL)", "2"},
          {"Item/PictureDetails/PictureURL[2]", "https://i.example/b.jpg"},
          {"Item/PictureDetails/PhotoDisplay", "SuperSize"},
          {"count(Item/PictureDetails/GalleryType)", "0"}}},
        {"own server: the first picture only, no display type",
         [&](QMEbayItem& item, auto& test) {
             // With pictures on the seller's own server only the first address is sent and display
             // type 3 is dropped.
             preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemOwnFTPServer);
             twoUploaded(item, test);
             item.setPhotoDisplayType(3);
         },
         {{"count(Item/PictureDetails/PictureURL)", "1"},
          {"Item/PictureDetails/PictureURL", "https://i.example/a.jpg"},
          {"count(Item/PictureDetails/PhotoDisplay)", "0"}}},
        {"a gallery picture with the featured gallery",
         [&](QMEbayItem& item, auto& test) {
             // The second picture as gallery picture becomes GalleryURL, and the GalleryFeatured
             // enhancement turns into GalleryType Featured instead of a ListingEnhancement.
             twoUploaded(item, test);
             item.images().at(1)->setIsGalleryImage(true);
             item.setListingEnhancements({QStringLiteral("GalleryFeatured")});
         },
         {{"Item/PictureDetails/GalleryType", "Featured"},
          {"Item/PictureDetails/GalleryURL", "https://i.example/b.jpg"},
          {"count(Item/ListingEnhancement)", "0"}}},
        {"the stock photo as gallery without own pictures",
         [](QMEbayItem& item, auto&) {
             // With only the product's stock photo as gallery, PictureDetails holds GalleryType
             // Gallery and nothing else, and the product details carry the ID and
             // UseStockPhotoURLAsGallery.
             item.setProductID(QStringLiteral("53039031"));
             item.setListWithProductID(true);
             item.setIncludeStockPhoto(true);
             item.setGalleryStockPhoto(true);
         },
         {{"Item/PictureDetails/GalleryType", "Gallery"},
          {"count(Item/PictureDetails/*)", "1"},
          {"Item/ProductListingDetails/ProductID", "53039031"},
          {"Item/ProductListingDetails/UseStockPhotoURLAsGallery", "true"}}},
    });
}

TEST_F(AddItemRequestFactoryTest, Shipping)
{
    // One international service, 50001 at 19.00 without additional fee, which the calculated rows
    // expect sent as UPSWorldWideExpressPlus.
    const auto international = [](QMEbayItem& item) {
        item.shippingOptions()->addInternationalShippingServiceWithID(QStringLiteral("50001"), QStringLiteral("19.00"),
                                                                      false, QStringLiteral("0"));
    };
    // Local pickup only sends ShipToLocations None and no ShippingDetails; the later rows each
    // pick another shipping type.
    check({
        {"local pickup only",
         [](QMEbayItem& item, auto&) { item.shippingOptions()->setLocalPickupOnly(true); },
         {{"Item/ShipToLocations", "None"}, {"count(Item/ShippingDetails)", "0"}}},
        {"shipping terms in the description",
         [](QMEbayItem& item, auto&) {
             // Terms in the description send the two ship-to locations but no ShippingDetails.
             item.shippingOptions()->setShippingTermsInDescription(true);
             item.shippingOptions()->setShipToLocations({QStringLiteral("Europe"), QStringLiteral("Asia")});
         },
         {{"Item/ShippingTermsInDescription", "true"},
          {"count(Item/ShipToLocations)", "2"},
          {"count(Item/ShippingDetails)", "0"}}},
        {"freight",
         [](QMEbayItem& item, auto&) {
             // The freight service ID on the first domestic row gives ShippingType FreightFlat
             // with one empty ShippingServiceOptions.
             item.shippingOptions()->setIDForDomesticShippingService(QString::number(kQMFreightShippingServiceID), 0);
         },
         {{"Item/ShippingDetails/ShippingType", "FreightFlat"},
          {"count(Item/ShippingDetails/ShippingServiceOptions)", "1"},
          {"count(Item/ShippingDetails/ShippingServiceOptions/*)", "0"}}},
        {"flat with additional cost and surcharge for several items",
         [](QMEbayItem& item, auto&) {
             // The older row set below asks for an additional fee but stores none; the
             // expectations show its service fee of 4.90 sent as its additional cost, 4.9, with
             // its surcharge of 2.
             item.setUseQuantity(true);
             item.setQuantity(2);
             // A row of an older document, stored without an additional fee.
             item.shippingOptions()->setDomesticShippingServices(
                 {QVariantMap{{QString::fromLatin1(kQMShippingOptions_serviceID), QStringLiteral("1")},
                              {QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("4.90")},
                              {QString::fromLatin1(kQMShippingOptions_useServiceAdditionalFee), true},
                              {QString::fromLatin1(kQMShippingOptions_useSurchargeFee), true},
                              {QString::fromLatin1(kQMShippingOptions_surchargeFee), QStringLiteral("2.00")}}});
             // The second service goes out with priority 2, cost 6 and additional cost 1.5; the
             // expectations give it no ShippingSurcharge.
             item.shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("5"), QStringLiteral("6.00"), true,
                                                                      QStringLiteral("1.50"), true,
                                                                      QStringLiteral("2.00"));
             // The checkout instructions go out as ShippingDetails/PaymentInstructions.
             item.setCheckoutInstructions(QStringLiteral("Pay within a week."));
         },
         {{"Item/ShippingDetails/ShippingType", "Flat"},
          {"count(Item/ShippingDetails/CalculatedShippingRate)", "0"},
          {"Item/ShippingDetails/ShippingServiceOptions[1]/ShippingService", "UPSGround"},
          {"Item/ShippingDetails/ShippingServiceOptions[1]/ShippingServiceAdditionalCost", "4.9"},
          {"Item/ShippingDetails/ShippingServiceOptions[1]/ShippingSurcharge", "2"},
          {"Item/ShippingDetails/ShippingServiceOptions[2]/ShippingServicePriority", "2"},
          {"Item/ShippingDetails/ShippingServiceOptions[2]/ShippingServiceCost", "6"},
          {"Item/ShippingDetails/ShippingServiceOptions[2]/ShippingServiceAdditionalCost", "1.5"},
          {"count(Item/ShippingDetails/ShippingServiceOptions[2]/ShippingSurcharge)", "0"},
          {"Item/ShippingDetails/PaymentInstructions", "Pay within a week."}}},
        {"international services without ship-to locations are not sent",
         [&](QMEbayItem& item, auto&) { international(item); },
         {{"Item/ShippingDetails/ShippingType", "Flat"},
          {"count(Item/ShippingDetails/InternationalShippingServiceOption)", "0"},
          {"count(Item/ShipToLocations)", "0"}}},
        {"calculated at home, flat abroad, with ship-to and excluded locations",
         [&](QMEbayItem& item, auto&) {
             // Calculated at home and flat abroad give CalculatedDomesticFlatInternational: 2
             // pounds 4 ounces go as WeightMajor 2 in lbs and WeightMinor in oz, the length in
             // inches, no PackageDepth as none is set, handling 1.00 as 1, no domestic cost, and
             // the international service its flat 19 to the listing's Europe.
             international(item);
             auto& options = *item.shippingOptions();
             options.setUsesCalculatedShipping(true);
             options.setShipToLocations({QStringLiteral("Europe")});
             // The excluded location goes out as ExcludeShipToLocation.
             options.setExcludeLocations({QStringLiteral("Alaska/Hawaii")});
             options.setShipFromZipCode(QStringLiteral("02134"));
             options.setPackagePounds(QStringLiteral("2"));
             options.setPackageOunces(QStringLiteral("4"));
             options.setPackageLength(QStringLiteral("10"));
             options.setPackagingHandlingCosts(QStringLiteral("1.00"));
         },
         {{"Item/ShippingDetails/ShippingType", "CalculatedDomesticFlatInternational"},
          {"Item/ShippingDetails/CalculatedShippingRate/ShippingPackage", "PackageThickEnvelope"},
          {"Item/ShippingDetails/CalculatedShippingRate/OriginatingPostalCode", "02134"},
          {"Item/ShippingDetails/CalculatedShippingRate/MeasurementUnit", "English"},
          {"Item/ShippingDetails/CalculatedShippingRate/WeightMajor", "2"},
          {"Item/ShippingDetails/CalculatedShippingRate/WeightMajor/@unit", "lbs"},
          {"Item/ShippingDetails/CalculatedShippingRate/WeightMinor/@unit", "oz"},
          {"Item/ShippingDetails/CalculatedShippingRate/PackageLength/@unit", "inches"},
          {"count(Item/ShippingDetails/CalculatedShippingRate/PackageDepth)", "0"},
          {"Item/ShippingDetails/CalculatedShippingRate/PackagingHandlingCosts", "1"},
          {"count(Item/ShippingDetails/CalculatedShippingRate/InternationalPackagingHandlingCosts)", "0"},
          {"count(Item/ShippingDetails/ShippingServiceOptions/ShippingServiceCost)", "0"},
          {"Item/ShipToLocations", "Europe"},
          {"Item/ShippingDetails/InternationalShippingServiceOption/ShippingService", "UPSWorldWideExpressPlus"},
          {"Item/ShippingDetails/InternationalShippingServiceOption/ShippingServiceCost", "19"},
          {"Item/ShippingDetails/InternationalShippingServiceOption/ShipToLocation", "Europe"},
          {"Item/ShippingDetails/ExcludeShipToLocation", "Alaska/Hawaii"}}},
        {"flat at home, calculated abroad to the row's own locations",
         [&](QMEbayItem& item, auto&) {
             // The listing ships worldwide, but the first international row has its own locations,
             // CA and MX, and those two are what the option sends.
             international(item);
             auto& options = *item.shippingOptions();
             options.setUsesCalculatedShippingInternational(true);
             options.setShipToLocations({QStringLiteral("Worldwide")});
             options.setUsesSpecialShipToLocations(true, 0);
             options.setShipToLocations({QStringLiteral("CA"), QStringLiteral("MX")}, 0);
             // International handling 3.00 goes out as 3, and the calculated international option
             // sends no cost of its own.
             options.setPackagingHandlingCostsInternational(QStringLiteral("3.00"));
         },
         {{"Item/ShippingDetails/ShippingType", "FlatDomesticCalculatedInternational"},
          {"count(Item/ShippingDetails/CalculatedShippingRate/PackagingHandlingCosts)", "0"},
          {"Item/ShippingDetails/CalculatedShippingRate/InternationalPackagingHandlingCosts", "3"},
          {"count(Item/ShippingDetails/InternationalShippingServiceOption/ShippingServiceCost)", "0"},
          {"count(Item/ShippingDetails/InternationalShippingServiceOption/ShipToLocation)", "2"},
          {"Item/ShippingDetails/InternationalShippingServiceOption/ShipToLocation[2]", "MX"}}},
        {"calculated on a metric site",
         [](QMEbayItem& item, auto&) {
             // On site 77 the calculated rate is metric: units kg, gm and cm, with the width
             // marked Metric.
             item.setSiteID(77);
             item.shippingOptions()->setIDForDomesticShippingService(QStringLiteral("7701"), 0);
             item.shippingOptions()->setUsesCalculatedShipping(true);
             item.shippingOptions()->setPackageWidth(QStringLiteral("20"));
         },
         {{"Item/ShippingDetails/ShippingType", "Calculated"},
          {"Item/ShippingDetails/CalculatedShippingRate/MeasurementUnit", "Metric"},
          {"Item/ShippingDetails/CalculatedShippingRate/WeightMajor/@unit", "kg"},
          {"Item/ShippingDetails/CalculatedShippingRate/WeightMinor/@unit", "gm"},
          {"Item/ShippingDetails/CalculatedShippingRate/PackageWidth/@unit", "cm"},
          {"Item/ShippingDetails/CalculatedShippingRate/PackageWidth/@measurementSystem", "Metric"}}},
    });
}

// Every amount of the listing is read as the listing stores it, the same in every locale and never
// as a seller's typing ("1.13" is no hundred and thirteen to a German); an older release's typed
// text as typed ("1.500" is fifteen hundred to a German, and no stored form: this release stores
// two decimals), rounded to the currency's two decimals ("0.125", a first group of 0, is 0.13
// everywhere); text that is no amount as 0, which the check refuses for a price.
TEST_F(AddItemRequestFactoryTest, AmountsAreReadAsStoredInEveryLocale)
{
    // The default locale is restored by a scope guard even if a row fails early, since every later
    // test would otherwise run under the last locale set.
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    // Per locale, the text the older typed fee "1.500" must give; the stored amounts must come out
    // the same under all five.
    const std::pair<QLocale, const char*> locales[] = {
        {QLocale::c(), "1.5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1.5"},
        {QLocale(QLocale::German, QLocale::Germany), "1500"},
        {QLocale(QLocale::French, QLocale::France), "1500"},
        {QLocale(QLocale::German, QLocale::Switzerland), "1.5"},
    };
    for (const auto& [locale, fifteenHundred] : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        check({{"stored, typed by an older release, and no amount",
                [](QMEbayItem& item, auto&) {
                    // The first service holds the stored fee "1.13", the additional fee "1.234,56"
                    // and the surcharge "abc", the second only "1.500"; StartPrice 1, cost 1.13,
                    // additional cost 1234.56 and surcharge 0 must come out alike in every locale.
                    item.setUseQuantity(true);
                    item.setQuantity(2);
                    item.shippingOptions()->setDomesticShippingServices(
                        {QVariantMap{
                             {QString::fromLatin1(kQMShippingOptions_serviceID), QStringLiteral("1")},
                             {QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("1.13")},
                             {QString::fromLatin1(kQMShippingOptions_useServiceAdditionalFee), true},
                             {QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee), QStringLiteral("1.234,56")},
                             {QString::fromLatin1(kQMShippingOptions_useSurchargeFee), true},
                             {QString::fromLatin1(kQMShippingOptions_surchargeFee), QStringLiteral("abc")}},
                         QVariantMap{{QString::fromLatin1(kQMShippingOptions_serviceID), QStringLiteral("1")},
                                     {QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("1.500")}}});
                },
                {{"Item/StartPrice", "1"},
                 {"Item/ShippingDetails/ShippingServiceOptions[1]/ShippingServiceCost", "1.13"},
                 {"Item/ShippingDetails/ShippingServiceOptions[1]/ShippingServiceAdditionalCost", "1234.56"},
                 {"Item/ShippingDetails/ShippingServiceOptions[1]/ShippingSurcharge", "0"},
                 {"Item/ShippingDetails/ShippingServiceOptions[2]/ShippingServiceCost", fifteenHundred}}},
               {"handling costs of three decimals after a zero",
                [](QMEbayItem& item, auto&) {
                    // Calculated shipping is switched on so the handling costs appear under
                    // CalculatedShippingRate, where "0.125" must read as 0.13.
                    item.shippingOptions()->setUsesCalculatedShipping(true);
                    item.shippingOptions()->setPackagingHandlingCosts(QStringLiteral("0.125"));
                },
                {{"Item/ShippingDetails/CalculatedShippingRate/PackagingHandlingCosts", "0.13"}}}});
    }
}

TEST_F(AddItemRequestFactoryTest, PaymentReturnsSpecificsAndProducts)
{
    // The baseline on site 0 sends ReturnsNotAccepted, while the same listing on site 100 sends an
    // empty ReturnPolicy element.
    check({
        {"payment codes in the site's order, auto pay for buy-it-now with PayPal",
         [](QMEbayItem& item, auto&) {
             // Of five options NotOnThisSite is not sent, and the other four are renamed and sent
             // in the site's order, PayPal, VisaMC, MOCC, CashOnPickup, not in the order given.
             item.setPaymentOptions({QStringLiteral("MOCashiers"), QStringLiteral("PayPalAccepted"),
                                     QStringLiteral("VisaMaster"), QStringLiteral("CashOnPickupAccepted"),
                                     QStringLiteral("NotOnThisSite")});
             // With PayPal and buy-it-now, AutoPay is sent and the listing's PayPal address goes
             // with it.
             item.setAutoPay(true);
             item.setBuyItNow(true);
         },
         {{"count(Item/PaymentMethods)", "4"},
          {"Item/PaymentMethods[1]", "PayPal"},
          {"Item/PaymentMethods[2]", "VisaMC"},
          {"Item/PaymentMethods[3]", "MOCC"},
          {"Item/PaymentMethods[4]", "CashOnPickup"},
          {"Item/PayPalEmailAddress", "ann@example.com"},
          {"Item/AutoPay", "true"}}},
        {"no PayPal: no address, no auto pay",
         [](QMEbayItem& item, auto&) {
             // Without PayPal neither the address nor AutoPay is sent, though auto pay and
             // buy-it-now are set.
             item.setPaymentOptions({QStringLiteral("PersonalCheck")});
             item.setAutoPay(true);
             item.setBuyItNow(true);
         },
         {{"Item/PaymentMethods", "PersonalCheck"},
          {"count(Item/PayPalEmailAddress)", "0"},
          {"count(Item/AutoPay)", "0"}}},
        {"returns accepted",
         [](QMEbayItem& item, auto&) {
             // An accepted return policy sends its description and each chosen option as given.
             item.setReturnPolicyAccepted(true);
             item.setReturnPolicyDescription(QStringLiteral("Unused only."));
             item.setReturnPolicyReturnsWithinOption(QStringLiteral("Days_14"));
             item.setReturnPolicyRefundOption(QStringLiteral("MoneyBack"));
             item.setReturnPolicyShippingCostPaidByOption(QStringLiteral("Buyer"));
         },
         {{"Item/ReturnPolicy/ReturnsAcceptedOption", "ReturnsAccepted"},
          {"Item/ReturnPolicy/Description", "Unused only."},
          {"Item/ReturnPolicy/ReturnsWithinOption", "Days_14"},
          {"Item/ReturnPolicy/RefundOption", "MoneyBack"},
          {"Item/ReturnPolicy/ShippingCostPaidByOption", "Buyer"}}},
        {"returns not accepted where a policy is required",
         [](QMEbayItem&, auto&) {},
         {{"Item/ReturnPolicy/ReturnsAcceptedOption", "ReturnsNotAccepted"}}},
        {"no policy required on eBay Motors: an empty one",
         [](QMEbayItem& item, auto&) { item.setSiteID(100); },
         {{"count(Item/ReturnPolicy)", "1"}, {"count(Item/ReturnPolicy/*)", "0"}}},
        {"custom specifics; VIN is an ordinary specific on the US site",
         [](QMEbayItem& item, auto&) {
             // On site 0 a specific named VIN stays an ordinary NameValueList and no VIN element
             // is sent.
             item.setCustomItemSpecifics({{QStringLiteral("Material"), QStringLiteral("Brass")},
                                          {QStringLiteral("VIN"), QStringLiteral("1HG")}});
         },
         {{"count(Item/ItemSpecifics/NameValueList)", "2"},
          {"Item/ItemSpecifics/NameValueList[Name='Material']/Value", "Brass"},
          {"Item/ItemSpecifics/NameValueList[Name='VIN']/Value", "1HG"},
          {"count(Item/VIN)", "0"}}},
        {"specifics held as lists send each value; a number goes as its text; an empty list goes not at all",
         [](QMEbayItem& item, auto&) {
             // List values send one Value each, a QStringList included; the numbers 1954 and 0.5
             // go as their text; Colour's empty list is left out, so four names of five are sent.
             item.setCustomItemSpecifics(
                 {{QStringLiteral("Brand"), QVariantList{QStringLiteral("Leica")}},
                  {QStringLiteral("Lens"), QStringList{QStringLiteral("Summicron"), QStringLiteral("Elmar")}},
                  {QStringLiteral("Year"), QVariantList{1954}},
                  {QStringLiteral("Weight"), 0.5},
                  {QStringLiteral("Colour"), QVariantList{}}});
         },
         {{"count(Item/ItemSpecifics/NameValueList)", "4"},
          {"Item/ItemSpecifics/NameValueList[Name='Brand']/Value", "Leica"},
          {"count(Item/ItemSpecifics/NameValueList[Name='Lens']/Value)", "2"},
          {"Item/ItemSpecifics/NameValueList[Name='Lens']/Value[1]", "Summicron"},
          {"Item/ItemSpecifics/NameValueList[Name='Lens']/Value[2]", "Elmar"},
          {"Item/ItemSpecifics/NameValueList[Name='Year']/Value", "1954"},
          {"Item/ItemSpecifics/NameValueList[Name='Weight']/Value", "0.5"}}},
        {"the VIN of a vehicle on eBay Motors, with the seller's title",
         [](QMEbayItem& item, auto&) {
             item.setSiteID(100);
             // On site 100 the specific, even under the lower-case name "vin", becomes the VIN
             // element and leaves no item specifics, and the title also goes as
             // SellerProvidedTitle.
             item.setCustomItemSpecifics({{QStringLiteral("vin"), QStringLiteral("1HGCM82633A004352")}});
         },
         {{"Item/VIN", "1HGCM82633A004352"},
          {"count(Item/ItemSpecifics/*)", "0"},
          {"Item/SellerProvidedTitle", "Brass lamp"}}},
        {"attribute sets the categories allow, with the deposit on eBay Motors",
         [](QMEbayItem& item, AddItemRequestFactoryTest& test) {
             item.setSiteID(100);
             // The deposit of 500 appears as a literal in the sent set, and the expectations give
             // HoursToDeposit 48 and DaysToFullPayment 7.
             item.setUseDeposit(true);
             item.setDepositAmount(QStringLiteral("500"));
             // The plain category on site 100 is given the one attribute set; the listing's second
             // set, "999", is not among the category's, so only one AttributeSet is sent.
             test.m_categories->setIDsOfCategory.insert({100, kPlainCategory}, {kQMPassengerCSSetID});
             QMCategoryAttribute colour;
             colour.identifier = 25;
             QMCategoryAttribute filled;
             filled.identifier = 26;
             // Attribute 26 is of the not-sent edit type, so its "Yes" never reaches the request.
             filled.editType = QMCategoryAttribute::kNotSentEditType;
             test.m_categories->attributeSets.insert({100, kQMPassengerCSSetID}, {colour, filled});
             // Archives an attribute value the way a listing stores it: a value ID and its text.
             const auto value = [](qint64 id, const char* name) {
                 return dw::archiveValue(std::make_shared<QMEbayAttributeValue>(id, QString::fromUtf8(name)));
             };
             // Of attribute 25's values, ID 3 goes out as ValueID, while "Rusty" with ID 0 goes
             // out as a ValueLiteral without ValueID.
             QVariantMap values{{QStringLiteral("25"), QVariantList{value(3, "Red"), value(0, "Rusty")}},
                                {QStringLiteral("26"), QVariantList{value(4, "Yes")}}};
             item.setAttributeSets(
                 {{QString::number(kQMPassengerCSSetID), QVariantMap{{QStringLiteral("values"), values}}},
                  {QStringLiteral("999"), QVariantMap{{QStringLiteral("values"), values}}}});
         },
         {{"count(Item/AttributeSetArray/AttributeSet)", "1"},
          {"Item/AttributeSetArray/AttributeSet/@attributeSetID", "1137"},
          {"Item/AttributeSetArray/AttributeSet/Attribute[@attributeID='10733']/Value/ValueLiteral", "500"},
          {"Item/AttributeSetArray/AttributeSet/Attribute[@attributeID='10734']/Value/ValueLiteral", "1"},
          {"Item/AttributeSetArray/AttributeSet/Attribute[@attributeID='25']/Value[1]/ValueID", "3"},
          {"Item/AttributeSetArray/AttributeSet/Attribute[@attributeID='25']/Value[2]/ValueLiteral", "Rusty"},
          {"count(Item/AttributeSetArray/AttributeSet/Attribute[@attributeID='25']/Value[2]/ValueID)", "0"},
          {"count(Item/AttributeSetArray/AttributeSet/Attribute[@attributeID='26'])", "0"},
          {"Item/PaymentDetails/HoursToDeposit", "48"},
          {"Item/PaymentDetails/DaysToFullPayment", "7"}}},
        {"condition where the category has conditions, postal code, handling time, hit counter, subtitle",
         [](QMEbayItem& item, auto&) {
             item.setCategory(kReserveCategory);
             // The reserve category has condition 1000, so ConditionID is sent, and a subtitle set
             // to the empty string still sends an empty SubTitle; in the next row the plain
             // category drops the condition and a never-set subtitle sends no element.
             item.setConditionID(1000);
             item.setUseZipPostalCode(true);
             item.setZipPostalCode(QStringLiteral("02134"));
             item.setUseDispatchTimeMax(true);
             item.setDispatchTimeMax(3);
             item.setCounterType(3);
             item.setSubTitle(QStringLiteral(""));
         },
         {{"Item/ConditionID", "1000"},
          {"Item/PostalCode", "02134"},
          {"Item/DispatchTimeMax", "3"},
          {"Item/HitCounter", "HiddenStyle"},
          {"count(Item/SubTitle)", "1"},
          {"Item/SubTitle", ""}}},
        {"no condition where the category has none, no subtitle object",
         [](QMEbayItem& item, auto&) { item.setConditionID(1000); },
         {{"count(Item/ConditionID)", "0"}, {"count(Item/SubTitle)", "0"}}},
        {"listing enhancements in the site's order, gallery ones left to the pictures",
         [](QMEbayItem& item, auto&) {
             // BoldTitle and Highlight go out in the site's order, the reverse of the given one;
             // GalleryPlus is not sent here, and CrossBorderTrade becomes a CrossBorderTrade
             // element, UK for site 0.
             item.setListingEnhancements({QStringLiteral("Highlight"), QStringLiteral("BoldTitle"),
                                          QStringLiteral("GalleryPlus"), QStringLiteral("CrossBorderTrade")});
         },
         {{"count(Item/ListingEnhancement)", "2"},
          {"Item/ListingEnhancement[1]", "BoldTitle"},
          {"Item/ListingEnhancement[2]", "Highlight"},
          {"Item/CrossBorderTrade", "UK"}}},
        {"a 13-digit code with the ISBN prefix",
         [](QMEbayItem& item, auto&) { item.setProductBarCode(QStringLiteral("9783161484100")); },
         {{"Item/ProductListingDetails/ISBN", "9783161484100"},
          {"Item/ProductListingDetails/ListIfNoProduct", "true"},
          {"Item/ProductListingDetails/UseFirstProduct", "true"}}},
        {"another 13-digit code",
         [](QMEbayItem& item, auto&) { item.setProductBarCode(QStringLiteral("4006381333931")); },
         {{"Item/ProductListingDetails/EAN", "4006381333931"}, {"count(Item/ProductListingDetails/ISBN)", "0"}}},
        {"a code of no known length is sent as UPC",
         [](QMEbayItem& item, auto&) { item.setProductBarCode(QStringLiteral("123456789")); },
         {{"Item/ProductListingDetails/UPC", "123456789"}}},
        {"no product: no product details", [](QMEbayItem&, auto&) {}, {{"count(Item/ProductListingDetails)", "0"}}},
    });
}

TEST_F(AddItemRequestFactoryTest, EveryCounterTypeSendsACounterEBayKnows)
{
    // Returns a row setup that sets the given counter type; types 0 to 3 map to four names and 4
    // sends no HitCounter.
    const auto counter = [](int type) { return [type](QMEbayItem& item, auto&) { item.setCounterType(type); }; };
    check({
        {"no counter", counter(0), {{"Item/HitCounter", "NoHitCounter"}}},
        {"the basic counter, every new listing's", counter(1), {{"Item/HitCounter", "BasicStyle"}}},
        {"retro", counter(2), {{"Item/HitCounter", "RetroStyle"}}},
        {"hidden", counter(3), {{"Item/HitCounter", "HiddenStyle"}}},
        {"an unknown type sends none", counter(4), {{"count(Item/HitCounter)", "0"}}},
    });
}

TEST(AddItemRequestFactory, ProductCodeTypesByLength)
{
    // The type follows the length: 10 digits ISBN, 13 digits ISBN with the 978 or 979 prefix and
    // EAN otherwise, 12 UPC and 8 EAN; 9 digits and the empty code get no type, yet the earlier
    // request row sends "123456789" as UPC.
    const std::vector<std::pair<const char*, const char*>> rows{
        {"0306406152", "ISBN"},  {"9780306406157", "ISBN"}, {"9790306406150", "ISBN"}, {"4006381333931", "EAN"},
        {"036000291452", "UPC"}, {"73513537", "EAN"},       {"123456789", ""},         {"", ""},
    };
    for (const auto& [code, type] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(QMSimpleAddItemRequestFactory::productCodeTypeForCode(QString::fromLatin1(code)),
                  QString::fromLatin1(type));
    }
}

// Joiners, non-joiners and variation selectors are the seller's text: only control characters go.
TEST_F(AddItemRequestFactoryTest, FreeTextReachesEBayAsWrittenWithoutControlCharacters)
{
    // Two emoji joined by U+200D, and a Persian word holding U+200C; both joiners must survive.
    const QString chef = QStringLiteral("\U0001F469\u200D\U0001F373");
    const QString persian = QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645");
    // The description mixes a CDATA terminator "]]>", markup, a bare & and the control character
    // U+0001.
    const QString description = QStringLiteral("<p>Ends here: ]]> and <b>goes on</b> & on\x01 ") + chef + u"</p>";
    QMDescriptionHTMLConverter::install(std::make_shared<FixedDescription>(description));
    auto item = listing();
    item->setSiteID(100);
    // Title, subtitle, location, postal code and VIN each carry "]]>" or markup, and some a
    // control character, U+0007 or U+001B.
    item->setTitle(QStringLiteral("Lamp ]]><x/> \x07tall \u2764\uFE0F") + chef);
    item->setSubTitle(QStringLiteral("]]>") + persian);
    item->setLocation(QStringLiteral("<![CDATA[Boston]]>"));
    item->setUseZipPostalCode(true);
    item->setZipPostalCode(QStringLiteral("02134]]>\x1b"));
    item->setCustomItemSpecifics({{QStringLiteral("VIN"), QStringLiteral("1HG<]]>")}});

    const auto request = QMSimpleAddItemRequestFactory::addItemRequestForItem(*item, QStringLiteral("seller"));
    const QByteArray xml = request->xmlRequestData();
    // Reading the XML back yields the text eBay would receive, with all escaping or CDATA wrapping
    // undone.
    const auto read = EBayAddItemRequestType::requestWithXMLData(xml);
    ASSERT_TRUE(read) << xml.toStdString();
    const auto& sent = *read->item();
    // Only U+0001 is gone; "]]>", the tags, the & and the joined emoji arrive unchanged.
    EXPECT_EQ(sent.description(), QStringLiteral("<p>Ends here: ]]> and <b>goes on</b> & on ") + chef + u"</p>");
    // U+0007 is removed and the variation selector U+FE0F kept; on site 100 the title also goes as
    // SellerProvidedTitle.
    EXPECT_EQ(sent.title(), QStringLiteral("Lamp ]]><x/> tall \u2764\uFE0F") + chef);
    EXPECT_EQ(sent.sellerProvidedTitle(), QStringLiteral("Lamp ]]><x/> tall \u2764\uFE0F") + chef);
    EXPECT_EQ(sent.subTitle(), QStringLiteral("]]>") + persian);
    // Text that looks like a CDATA section is kept as literal text.
    EXPECT_EQ(sent.location(), QStringLiteral("<![CDATA[Boston]]>"));
    // U+001B is removed from the postal code, "]]>" kept.
    EXPECT_EQ(sent.postalCode(), QStringLiteral("02134]]>"));
    EXPECT_EQ(sent.vIN(), QStringLiteral("1HG<]]>"));
}

// The page can grow after the listing's check (the pictures' uploaded addresses): a description
// beyond eBay's bound is never sent, whatever let it through. What is measured is what would go out.
TEST_F(AddItemRequestFactoryTest, NoDescriptionBeyondEBaysBoundIsSent)
{
    // The longest description eBay takes, as the factory defines it.
    constexpr qsizetype kBound = QMItemDescriptionSource::kMaximumEBayDescriptionLength;
    const QString full(kBound, u'x');
    // A page of exactly the bound is sent; one more control character is still sent, since it is
    // removed before measuring and the sent text equals the full page; one more ordinary character
    // is refused.
    for (const auto& [page, sent] :
         {std::pair<QString, bool>{full, true}, std::pair<QString, bool>{full + u'\x01', true},
          std::pair<QString, bool>{full + u'x', false}}) {
        SCOPED_TRACE(page.size());
        QMDescriptionHTMLConverter::install(std::make_shared<FixedDescription>(page));
        if (sent) {
            const auto request = QMSimpleAddItemRequestFactory::addItemRequestForItem(*listing(), QStringLiteral("s"));
            const auto read = EBayAddItemRequestType::requestWithXMLData(request->xmlRequestData());
            ASSERT_TRUE(read && read->item());
            EXPECT_EQ(read->item()->description(), full);
            continue;
        }
        // The refusal is a std::length_error whose message states the bound of 500000.
        try {
            (void)QMSimpleAddItemRequestFactory::addItemRequestForItem(*listing(), QStringLiteral("seller"));
            ADD_FAILURE() << "a request was built";
        } catch (const std::length_error& refusal) {
            EXPECT_TRUE(QString::fromUtf8(refusal.what()).contains(QStringLiteral("at most 500000"))) << refusal.what();
        }
    }
}

TEST_F(AddItemRequestFactoryTest, ACrossBorderEnhancementWithoutItsSiteValueIsLeftOut)
{
    // An empty site value adds no CrossBorderTrade list at all, while "UK" gives a list of that
    // one value.
    EBayItemType item;
    QMSimpleAddItemRequestFactory::addCrossBorderTradeToItem(item, QString(), 0);
    EXPECT_FALSE(item.crossBorderTrades());
    QMSimpleAddItemRequestFactory::addCrossBorderTradeToItem(item, QStringLiteral("UK"), 0);
    ASSERT_TRUE(item.crossBorderTrades());
    EXPECT_EQ(*item.crossBorderTrades(), QStringList{QStringLiteral("UK")});
}

TEST_F(AddItemRequestFactoryTest, UploadedAddressesServeOnlyTheBuild)
{
    auto item = listing();
    auto picture = uploadedPicture(QStringLiteral("a.jpg"), QString());
    item->setImages({picture});
    // The uploaded address is passed to this build only: it appears in the built item as a
    // CDATA-wrapped PictureURL, while the picture's own imageURL stays null.
    const auto built = QMSimpleAddItemRequestFactory::ebayItemForQMItem(
        *item, QStringLiteral("seller"), {{picture, QStringLiteral("https://i.ebay.example/a.jpg")}});
    ASSERT_TRUE(built->pictureDetails() && built->pictureDetails()->pictureURLs());
    EXPECT_EQ(built->pictureDetails()->pictureURLs()->value(0),
              QStringLiteral("<![CDATA[https://i.ebay.example/a.jpg]]>"));
    EXPECT_TRUE(picture->imageURL().isNull());
}

TEST_F(AddItemRequestFactoryTest, TheVerifyRequestCarriesTheSameItem)
{
    auto item = listing();
    // Built from the same listing, the verify request carries an item equal to the add request's
    // and differs in its element name.
    const auto verify = QMSimpleAddItemRequestFactory::verifyAddItemRequestForItem(*item, QStringLiteral("seller"));
    const auto add = QMSimpleAddItemRequestFactory::addItemRequestForItem(*item, QStringLiteral("seller"));
    ASSERT_TRUE(verify->item() && add->item());
    EXPECT_TRUE(verify->item()->isEqual(*add->item()));
    EXPECT_EQ(verify->elementName(), QStringLiteral("VerifyAddItemRequest"));
}

// What the category data answered for the verified request (the category takes a reserve price and
// conditions, its attribute sets and their attributes) is what the listing call is built from,
// also when another program holds the stores by then: the call eBay lists carries the reserve price,
// the condition and the attributes it verified, never a reserve price of 0 and no condition.
TEST_F(AddItemRequestFactoryTest, TheListingCallCarriesWhatWasVerifiedWhileTheStoresAreHeld)
{
    auto item = listing();
    // The listing uses what only the category data can confirm: a reserve of 30.00, condition 1000
    // and attribute 7 of set 42 with value ID 3.
    item->setCategory(kReserveCategory);
    item->setUseReservePrice(true);
    item->setReservePrice(QStringLiteral("30.00"));
    item->setConditionID(1000);
    QMCategoryAttribute colour;
    colour.identifier = 7;
    colour.label = QStringLiteral("Colour");
    m_categories->setIDsOfCategory.insert({0, kReserveCategory}, {42});
    m_categories->attributeSets.insert({0, 42}, {colour});
    const QVariantMap values{
        {QStringLiteral("7"),
         QVariantList{dw::archiveValue(std::make_shared<QMEbayAttributeValue>(3, QStringLiteral("Brass")))}}};
    item->setAttributeSets({{QStringLiteral("42"), QVariantMap{{QStringLiteral("values"), values}}}});
    // An empty answer record, filled by the first build with what the category data answered.
    const auto answers = QMCategoryAnswerRecord::make();
    const auto verified =
        QMSimpleAddItemRequestFactory::ebayItemForQMItem(*item, QStringLiteral("seller"), {}, answers);
    // The verified build sends the reserve of 30, condition 1000 and the attribute sets.
    ASSERT_TRUE(verified->reservePrice());
    EXPECT_EQ(verified->reservePrice()->contents(), 30.0);
    EXPECT_EQ(verified->conditionID(), 1000);
    ASSERT_TRUE(verified->attributeSetArray());

    // With site 0 held busy the second build cannot ask the category data, yet with the same
    // record it gives an item equal to the verified one.
    m_categories->busySites << 0;
    const auto listed = QMSimpleAddItemRequestFactory::ebayItemForQMItem(*item, QStringLiteral("seller"), {}, answers);
    EXPECT_TRUE(listed->isEqual(*verified)) << "the listing call differs from the verified one";

    // Built without what a verification recorded, the request is refused rather than sent short.
    const struct
    {
        const char* name;
        // Pointer to the fake's set of sites for this trouble, so one loop can mark site 0 busy,
        // damaged or of a newer version.
        QSet<qint64> FakeCategoryData::*sites;
        QMCategoryDataState state;
        const char* title;
    } troubles[] = {
        {"held by another program", &FakeCategoryData::busySites, QMCategoryDataState::Busy, "Category Data Busy"},
        {"damaged", &FakeCategoryData::damagedSites, QMCategoryDataState::Damaged, "Damaged Category Data"},
        {"of a newer version", &FakeCategoryData::newerSites, QMCategoryDataState::NewerVersion,
         "Category Data of a Newer Version"},
    };
    // Site 0 is freed first so each trouble is tested alone.
    m_categories->busySites.clear();
    for (const auto& trouble : troubles) {
        SCOPED_TRACE(trouble.name);
        ((*m_categories).*trouble.sites) = {0};
        // Without a record the build throws QMCategoryDataUnanswered carrying the state, with a
        // message starting with the trouble's title and naming the listing's title in quotes.
        try {
            (void)QMSimpleAddItemRequestFactory::addItemRequestForItem(*item, QStringLiteral("seller"));
            ADD_FAILURE() << "built";
        } catch (const QMCategoryDataUnanswered& refused) {
            EXPECT_EQ(refused.state(), trouble.state);
            EXPECT_TRUE(QString::fromUtf8(refused.what()).startsWith(QLatin1String(trouble.title))) << refused.what();
            EXPECT_TRUE(QString::fromUtf8(refused.what()).contains(QStringLiteral("“Brass lamp”"))) << refused.what();
        }
        ((*m_categories).*trouble.sites).clear();
    }
}

// A form that holds no text eBay takes is never sent as a name without its value: the build stops,
// naming the specific (the listing's check refuses such a listing before a build is tried).
TEST_F(AddItemRequestFactoryTest, ASpecificOfNoFormEbayTakesStopsTheBuildNamingIt)
{
    // Each row pairs the valid Material with a Brand of a form not sent, a map, a nested list or a
    // bool, whereas numbers were accepted above.
    const struct
    {
        const char* name;
        QVariant value;
    } rows[] = {
        {"a dictionary", QVariantMap{{QStringLiteral("maker"), QStringLiteral("Leica")}}},
        {"a list inside a list", QVariantList{QVariantList{QStringLiteral("Leica")}}},
        {"a yes or no", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = listing();
        item->setCustomItemSpecifics(
            {{QStringLiteral("Material"), QStringLiteral("Brass")}, {QStringLiteral("Brand"), row.value}});
        // The build throws, and the message names “Brand”, the specific at fault, not Material.
        try {
            (void)QMSimpleAddItemRequestFactory::addItemRequestForItem(*item, QStringLiteral("seller"));
            ADD_FAILURE() << "built";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("“Brand”"))) << e.what();
        }
    }
}

TEST_F(AddItemRequestFactoryTest, AFullListingGivesTheRecordedAddItemRequest)
{
    // Many features at once: the reserve category, a subtitle, buy-it-now 45.00 with reserve
    // 30.00, a condition, the basic counter, BoldTitle, returns within 14 days, one specific,
    // handling time 2, one gallery picture and a worldwide international service.
    auto item = listing();
    item->setCategory(kReserveCategory);
    item->setSubTitle(QStringLiteral("Made in 1920"));
    item->setBuyItNow(true);
    item->setBuyItNowPrice(QStringLiteral("45.00"));
    item->setUseReservePrice(true);
    item->setReservePrice(QStringLiteral("30.00"));
    item->setConditionID(1000);
    item->setCounterType(1);
    item->setListingEnhancements({QStringLiteral("BoldTitle")});
    item->setReturnPolicyAccepted(true);
    item->setReturnPolicyReturnsWithinOption(QStringLiteral("Days_14"));
    item->setCustomItemSpecifics({{QStringLiteral("Material"), QStringLiteral("Brass")}});
    item->setUseDispatchTimeMax(true);
    item->setDispatchTimeMax(2);
    auto picture = uploadedPicture(QStringLiteral("a.jpg"), QStringLiteral("https://i.example/a.jpg"));
    picture->setIsGalleryImage(true);
    item->setImages({picture});
    item->shippingOptions()->setShipToLocations({QStringLiteral("Worldwide")});
    item->shippingOptions()->addInternationalShippingServiceWithID(QStringLiteral("50001"), QStringLiteral("19.00"),
                                                                   false, QStringLiteral("0"));

    // The XML is compared byte for byte with the recorded fixture, so any change in element order,
    // formatting or value fails here.
    EXPECT_EQ(requestXml(*item), dw::test::fixture(QStringLiteral("Operations/AddItemRequest.xml")));
}

} // namespace
