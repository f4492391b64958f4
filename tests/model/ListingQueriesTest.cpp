/*
 * Exercises the queries of QMEbayItem that read a listing: which pictures go where and in what
 * order, address lists, the gallery toggle, state derived from eBay results, state numbers and
 * icons, the progress card picture, cached category names, overview values, gallery enhancements
 * and progress texts. The ListingQueries fixture makes a picture either as a real PNG file in a
 * temporary XDG directory or as an address alone. Every picture gets an address whose last segment
 * is its name, so names() can turn a picture list into short strings to compare. FakeCategories is
 * installed as the category name source and counts every question it is asked. Tests that change
 * global state (log level, installed source, clock) restore it before they end.
 */
#include "model/QMCategoryNameSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMStringMessageGenerator.h"
#include "platform/core/ClockForTesting.h"
#include "platform/core/ConsoleLogForTesting.h"

#include "DWKit/QMLog.h"

#include "platform/core/Clock.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using Pictures = QList<std::shared_ptr<QMEbayImage>>;

// Fixture giving each test its own temporary directory for picture files and access to the shared
// preferences.
class ListingQueries : public ::testing::Test
{
protected:
    // A picture file that exists, named after its role in the test.
    std::shared_ptr<QMEbayImage> file(const char* name)
    {
        // The file is actually written, a 4×3 PNG, so queries that check for the file on disk find
        // it.
        const QString path = m_xdg.path(QString::fromLatin1(name) + QStringLiteral(".png"));
        QImage(4, 3, QImage::Format_RGB32).save(path);
        auto picture = std::make_shared<QMEbayImage>(path, QString());
        // The address ends in the given name so that names() can recover it from any list of
        // pictures.
        picture->setImageURL(QStringLiteral("https://i.example/") + QString::fromLatin1(name));
        return picture;
    }
    // An address-only picture: it has a URL but no file behind it.
    static std::shared_ptr<QMEbayImage> address(const char* name)
    {
        return QMEbayImage::imageWithURL(QStringLiteral("https://i.example/") + QString::fromLatin1(name));
    }
    static QStringList names(const Pictures& pictures)
    {
        QStringList result;
        for (const auto& picture : pictures)
            result << picture->imageURL().section(u'/', -1);
        return result;
    }
    QMPreferencesManager& preferences() { return QMPreferencesManager::sharedInstance(); }

    dw::test::TemporaryXdg m_xdg;
};

// Answers Busy while busy is set. Otherwise it answers "Lampen" only for site 77, category 1234,
// and an empty name for every other pair.
class FakeCategories : public QMCategoryNameSource
{
public:
    QMCategoryAnswer<QString> categoryNameForSiteID(qint64 siteID, qint64 categoryID) const override
    {
        ++asked;
        if (busy)
            return QMCategoryAnswer<QString>::unanswered(QMCategoryDataState::Busy);
        return QMCategoryAnswer<QString>::answered(siteID == 77 && categoryID == 1234 ? QStringLiteral("Lampen")
                                                                                      : QString());
    }
    // Mutable because the lookup is const; tests read it to prove a name was cached rather than
    // asked for again.
    mutable int asked = 0;
    bool busy = false;
};

} // namespace

// Expected order: the gallery picture first, then the other files in the order given, then the
// address-only picture. The missing file appears in none of the lists, and only pictures with a
// file are to be uploaded.
TEST_F(ListingQueries, PictureOrders)
{
    QMEbayItem item;
    const auto first = file("first");
    const auto second = file("second");
    const auto third = file("third");
    second->setIsGalleryImage(true);
    // This path in the temporary directory is never written, so the picture's file does not exist.
    const auto gone = std::make_shared<QMEbayImage>(m_xdg.path(QStringLiteral("gone.jpg")), QString());
    item.setImages({first, gone, second, third, address("web")});

    EXPECT_EQ(names(item.sortedImages()), (QStringList{QStringLiteral("second"), QStringLiteral("first"),
                                                       QStringLiteral("third"), QStringLiteral("web")}));
    EXPECT_EQ(names(item.imagesToBeUploaded()),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_EQ(item.existingImages().size(), 4) << "a file that has gone is left out";
    EXPECT_EQ(item.galleryImage(), second);
    EXPECT_EQ(item.imageURLs(),
              (QStringList{QStringLiteral("https://i.example/second"), QStringLiteral("https://i.example/first"),
                           QStringLiteral("https://i.example/third"), QStringLiteral("https://i.example/web")}));
}

TEST_F(ListingQueries, PicturesOfTheDescriptionAndOfTheRequest)
{
    struct Case
    {
        const char* name;
        qint64 uploadSystem;
        bool includeGallery;
        bool includeFirst;
        // Each letter is one picture, named by its letter and index; "fga" gives f0, g1 and a2.
        const char* pictures; // f: file, g: gallery file, a: address only
        QStringList description;
        QStringList request;
    };
    // Each row gives the upload system tag and the two preferences, then the names expected in the
    // description and in the add-item request. For example, in "own server, first left out" the
    // gallery picture g1 is the only one in the request, and the description holds the three plain
    // files f0, f2 and f3.
    const Case cases[] = {
        {"eBay's picture service: no file in the description",
         300,
         true,
         true,
         "fga",
         {QStringLiteral("a2")},
         {QStringLiteral("g1"), QStringLiteral("f0")}},
        {"own server, first left out",
         302,
         true,
         false,
         "fgff",
         {QStringLiteral("f0"), QStringLiteral("f2"), QStringLiteral("f3")},
         {QStringLiteral("g1")}},
        {"own server, first included",
         302,
         true,
         true,
         "ff",
         {QStringLiteral("f0"), QStringLiteral("f1")},
         {QStringLiteral("f0")}},
        {"gallery picture kept out of the description",
         304,
         false,
         true,
         "fgf",
         {QStringLiteral("f0"), QStringLiteral("f2")},
         {QStringLiteral("g1")}},
        {"one address-only picture", 304, true, true, "a", {QStringLiteral("a0")}, {QStringLiteral("a0")}},
        {"an address after a file",
         304,
         true,
         true,
         "fa",
         {QStringLiteral("f0"), QStringLiteral("a1")},
         {QStringLiteral("f0")}},
        {"an address before the files",
         300,
         true,
         true,
         "aff",
         {QStringLiteral("a0")},
         {QStringLiteral("a0"), QStringLiteral("f1"), QStringLiteral("f2")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The preferences are shared, so each row sets all three again rather than relying on the
        // previous row.
        preferences().setDefaultImageUploadingSystemTag(row.uploadSystem);
        preferences().defaults().setBool(row.includeGallery, QStringLiteral("includeGalleryImageInAuction"));
        preferences().defaults().setBool(row.includeFirst, QStringLiteral("includeFirstServerImageInDescription"));
        Pictures pictures;
        // Stops at the string's terminating NUL, giving one picture per letter.
        for (int i = 0; row.pictures[i]; ++i) {
            const QByteArray name = QByteArray(1, row.pictures[i]) + QByteArray::number(i);
            auto picture = row.pictures[i] == 'a' ? address(name.constData()) : file(name.constData());
            // Set for every picture, so only the 'g' letters are gallery pictures.
            picture->setIsGalleryImage(row.pictures[i] == 'g');
            pictures << picture;
        }
        QMEbayItem item;
        item.setImages(pictures);
        EXPECT_EQ(names(item.imagesForItemDescription()), row.description);
        EXPECT_EQ(names(item.imagesForAddItemRequest()), row.request);
    }
}

TEST_F(ListingQueries, AddressListsSkipPicturesWithoutAnAddress)
{
    // Log level 2 lets the warning reach the console so the capture below can see it; the cached
    // level is reset at the end.
    QMSetLogLevel(2);
    QMEbayItem item;
    // This picture has a real file but no address is ever set, so auctionImageURLs is expected to
    // skip it and log its file name.
    auto unsent = std::make_shared<QMEbayImage>(m_xdg.path(QStringLiteral("x.png")), QString());
    QImage(2, 2, QImage::Format_RGB32).save(unsent->imageFilePath());
    item.setImages({unsent, address("web")});
    // Capture starts after the setup, so only output from auctionImageURLs is checked.
    dw::ScopedConsoleCapture console;
    EXPECT_EQ(item.auctionImageURLs(), QStringList{QStringLiteral("https://i.example/web")});
    EXPECT_TRUE(console.contains(QStringLiteral("auctionImageURLs: Image URL nil for image x.png")));
    QMResetCachedLogLevel();
}

// Toggling another picture moves the gallery mark to it and clears the old one. Toggling the
// marked picture again leaves no gallery picture. Toggling a picture the item does not hold leaves
// that picture unmarked.
TEST_F(ListingQueries, TheGalleryPictureToggles)
{
    QMEbayItem item;
    const auto a = address("a");
    const auto b = address("b");
    a->setIsGalleryImage(true);
    item.setImages({a, b});
    item.toggleGalleryImage(b);
    EXPECT_FALSE(a->isGalleryImage());
    EXPECT_TRUE(b->isGalleryImage());
    item.toggleGalleryImage(b);
    EXPECT_FALSE(item.hasGalleryImage());
    const auto stranger = address("c");
    item.toggleGalleryImage(stranger);
    EXPECT_FALSE(stranger->isGalleryImage());
}

TEST_F(ListingQueries, StateFollowsTheResultsOnEBay)
{
    // The clock is fixed, so an end time a day later counts as running and one a month earlier
    // counts as ended.
    dw::ManualClock clock(QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate));
    dw::ScopedClock useClock(clock);
    struct Case
    {
        const char* name;
        const char* endTime;
        bool buyItNow;
        int bids;
        int sold;
        bool reserve;
        const char* currentBid;
        const char* expected;
    };
    // Traced against a reserve of 50.00: a current bid of 40 fails the reserve and finishes
    // unsuccessfully, while 50 meets it and finishes successfully. Running listings with bids, or
    // with a fixed-price sale, stay "auctionItem", and an empty end time counts as running.
    const Case cases[] = {
        {"running without bids", "2026-03-02 12:00:00", false, 0, 0, false, "0", "AuctionWithNoBids"},
        {"running with a sale", "2026-03-02 12:00:00", true, 0, 1, false, "0", "auctionItem"},
        {"no end time counts as running", "", false, 3, 0, false, "5", "auctionItem"},
        {"fixed price ended unsold", "2026-02-01 12:00:00", true, 0, 0, false, "0", "finishedAuctionItem"},
        {"fixed price ended sold", "2026-02-01 12:00:00", true, 0, 2, false, "0", "finishedSuccessfullyAuctionItem"},
        {"auction ended without bids", "2026-02-01 12:00:00", false, 0, 0, false, "0", "finishedAuctionItem"},
        {"reserve not met", "2026-02-01 12:00:00", false, 2, 0, true, "40", "finishedAuctionItem"},
        {"reserve met", "2026-02-01 12:00:00", false, 2, 0, true, "50", "finishedSuccessfullyAuctionItem"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QMEbayItem item;
        // Every row starts as "auctionItem", so updateItemState should report a change exactly
        // when the expected state differs.
        item.setState(QStringLiteral("auctionItem"));
        item.setEndTime(QString::fromLatin1(row.endTime));
        item.setBuyItNow(row.buyItNow);
        item.setBidCount(row.bids);
        item.setQuantitySold(row.sold);
        item.setUseReservePrice(row.reserve);
        item.setReservePrice(QStringLiteral("50.00"));
        item.setCurrentBid(QString::fromLatin1(row.currentBid));
        const bool changed = item.updateItemState();
        EXPECT_EQ(item.state(), QLatin1String(row.expected));
        EXPECT_EQ(changed, item.wasChanged());
        EXPECT_EQ(changed, QLatin1String(row.expected) != QLatin1String("auctionItem"));
        // The second call must find the state already settled.
        EXPECT_FALSE(item.updateItemState()) << "a second call finds nothing to change";
    }

    // A fresh item is a template, and a template is never moved to ended even when its end time is
    // past.
    QMEbayItem templateItem;
    templateItem.setEndTime(QStringLiteral("2026-02-01 12:00:00"));
    EXPECT_FALSE(templateItem.updateItemState());
    EXPECT_EQ(templateItem.state(), QStringLiteral("templateItem"));
    EXPECT_FALSE(templateItem.hasEnded());

    // With started auction IDs recorded, clearing the error state of "templateItemWithError" is
    // expected to give "addedTemplateItem".
    templateItem.setStartedAuctionItemIDs({QStringLiteral("1")});
    templateItem.setState(QStringLiteral("templateItemWithError"));
    templateItem.resetErrorState();
    EXPECT_EQ(templateItem.state(), QStringLiteral("addedTemplateItem"));
}

TEST_F(ListingQueries, StateNumbersAndIcons)
{
    QMSetLogLevel(2);
    dw::ScopedConsoleCapture console;
    // Expected mapping: "finishedAuctionItem" gives 20, an unknown string gives 1, and a null
    // string gives 0 and logs "Found nil deprecated state".
    EXPECT_EQ(QMEbayItem::itemStateForDeprecatedStateString(QStringLiteral("finishedAuctionItem")), 20);
    EXPECT_EQ(QMEbayItem::itemStateForDeprecatedStateString(QStringLiteral("somethingElse")), 1);
    EXPECT_EQ(QMEbayItem::itemStateForDeprecatedStateString(QString()), 0);
    EXPECT_TRUE(console.contains(QStringLiteral("Found nil deprecated state")));
    // The reverse direction: 5 gives "templateItem" and 21 gives
    // "finishedSuccessfullyAuctionItem".
    EXPECT_EQ(QMEbayItem::deprecatedStateStringForItemState(5), QStringLiteral("templateItem"));
    EXPECT_EQ(QMEbayItem::deprecatedStateStringForItemState(21), QStringLiteral("finishedSuccessfullyAuctionItem"));
    QMResetCachedLogLevel();

    struct Case
    {
        const char* state;
        bool store;
        bool fixedPrice;
        const char* image;
    };
    // The icon name depends on the state, the store flag and the fixed-price flag; an empty state
    // falls back to "TemplateItemState".
    const Case icons[] = {
        {"templateItem", false, true, "BINTemplateItemState"},
        {"templateItemWithWarning", true, false, "StoreTemplateWithWarningItemState"},
        {"addedTemplateItem", true, true, "BINTemplateItemState"},
        {"auctionItem", true, true, "AuctionItemState"},
        {"", false, false, "TemplateItemState"},
    };
    for (const Case& row : icons) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(QMEbayItem::imageNameForState(QString::fromLatin1(row.state), row.store, row.fixedPrice),
                  QLatin1String(row.image));
        // Every icon name chosen above must also load as a real image.
        EXPECT_FALSE(QMEbayItem::imageForState(QString::fromLatin1(row.state), row.store, row.fixedPrice).isNull());
    }

    // An item with no state but an item ID, fixed price and no starting bid is expected to show an
    // icon the same size as "auctionItem" for a non-store fixed-price listing. Only the sizes are
    // compared.
    QMEbayItem listed;
    listed.setState(QString());
    listed.setItemID(QStringLiteral("110"));
    listed.setBuyItNow(true);
    listed.setUseStartingBid(false);
    EXPECT_EQ(listed.stateIndicatorImage().size(),
              QMEbayItem::imageForState(QStringLiteral("auctionItem"), false, true).size());
    listed.setItemState(QMEbayItemStateFinished);
    EXPECT_EQ(listed.itemState(), QMEbayItemStateFinished);
    // A default item with no picture still gives an image, per the message the "NoPicture"
    // picture.
    EXPECT_FALSE(QMEbayItem().imageForProgressAnimation().isNull()) << "the NoPicture picture";
}

// The card of the progress panel shows the picture as the seller took it, turned as the camera
// was held, and reads no more of it than the card's square needs.
TEST_F(ListingQueries, TheProgressCardsPictureIsUprightAndNoLargerThanTheCardNeeds)
{
    constexpr int side = QMEbayItem::kProgressAnimationPictureSide;
    // Each row: the pixel size stored in the JPEG, its EXIF orientation, the size expected on the
    // card, and the colours expected at the four corners.
    const struct
    {
        const char* name;
        QSize stored;
        quint16 orientation;
        QSize shown;
        const char* corners; // top left, top right, bottom left, bottom right
    } rows[] = {
        {"a camera held upright", {1600, 1200}, 6, {side, side * 4 / 3}, "blue red yellow green"},
        {"a camera held the other way up", {1600, 1200}, 8, {side, side * 4 / 3}, "green yellow red blue"},
        {"a camera held level", {1600, 1200}, 1, {side * 4 / 3, side}, "red green blue yellow"},
        {"upside down", {1200, 1600}, 3, {side, side * 4 / 3}, "yellow blue green red"},
        {"smaller than the card, never enlarged", {160, 120}, 6, {120, 160}, "blue red yellow green"},
    };
    // Orientations 6 and 8 turn a 1600×1200 picture upright to side×side*4/3, with mirrored corner
    // colours; 1 keeps it level. The 160×120 row expects 120×160: turned, but not scaled up.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same path is rewritten and truncated for every row, so each read sees only that
        // row's file.
        const QString path = m_xdg.path(QStringLiteral("camera.jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dw::test::jpegWithOrientation(dw::test::quadrantPicture(row.stored), row.orientation));
        file.close();

        const QImage card = QMEbayItem::imageForProgressAnimation(path);
        EXPECT_EQ(card.width(), row.shown.width());
        EXPECT_EQ(card.height(), row.shown.height());
        // r and b are the last column and row, used to sample the four corner pixels.
        const int r = card.width() - 1;
        const int b = card.height() - 1;
        EXPECT_EQ((QStringList{dw::test::quadrantColourAt(card, {0, 0}), dw::test::quadrantColourAt(card, {r, 0}),
                               dw::test::quadrantColourAt(card, {0, b}), dw::test::quadrantColourAt(card, {r, b})})
                      .join(u' ')
                      .toStdString(),
                  row.corners);
    }

    // A file that holds text rather than image data is expected to give a null image.
    const QString notAPicture = m_xdg.path(QStringLiteral("notes.jpg"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_TRUE(QMEbayItem::imageForProgressAnimation(notAPicture).isNull());
}

// A name the store could not give (another program held it) is said as such and never kept with
// the listing, which would save it into the document: the next ask, once the store can be read,
// finds the name.
TEST_F(ListingQueries, CategoryNamesAreLookedUpOnceAndCached)
{
    QMEbayItem item;
    // With no category set the name reads "Category not set". With categories set but no source
    // installed it reads "Category not found".
    EXPECT_EQ(item.categoryName(), QStringLiteral("Category not set"));
    item.setSiteID(77);
    item.setCategory(1234);
    item.setCategory2(999);
    EXPECT_EQ(item.category2Name(), QStringLiteral("Category not found")) << "no category store installed";

    const auto categories = std::make_shared<FakeCategories>();
    QMCategoryNameSource::install(categories);
    // A busy store gives "Category Data Busy", and nothing is kept as the cached name.
    categories->busy = true;
    EXPECT_EQ(item.categoryName(), QStringLiteral("Category Data Busy"));
    EXPECT_TRUE(item.cachedCategoryName().isNull()) << "a store that was held is no name to keep";
    categories->busy = false;
    // The count is reset so the check below counts only the asks made after the store became
    // readable.
    categories->asked = 0;
    // The key lookup and the direct call below together ask the store once: the first one caches
    // "Lampen" and the second reuses it.
    EXPECT_EQ(item.valueForKey(QStringLiteral("categoryName")).toString(), QStringLiteral("Lampen"));
    EXPECT_EQ(item.categoryName(), QStringLiteral("Lampen"));
    EXPECT_EQ(categories->asked, 1);
    EXPECT_EQ(item.cachedCategoryName(), QStringLiteral("Lampen"));
    item.setCategory2(1234);
    EXPECT_EQ(item.category2Name(), QStringLiteral("Lampen"));
    // Uninstalling the source keeps later tests from seeing FakeCategories.
    QMCategoryNameSource::install(nullptr);
}

TEST_F(ListingQueries, OverviewValues)
{
    QMEbayItem item;
    // Defaults of an empty item: "--" with -1 for the starting bid, quantity "1", and zeros for
    // buy-it-now sorting and profit.
    EXPECT_EQ(item.indicatedStartingBid(), QStringLiteral("--"));
    EXPECT_EQ(item.startingBidSorting(), -1);
    EXPECT_EQ(item.indicatedQuantity(), QStringLiteral("1"));
    EXPECT_EQ(item.buyItNowSorting(), 0.0);
    EXPECT_EQ(item.profit(), 0.0);
    item.setUseStartingBid(true);
    item.setMinimumBid(QStringLiteral("12.99"));
    item.setUseQuantity(true);
    item.setQuantity(4);
    item.setCurrentBid(QStringLiteral("30.00"));
    item.setListingFee(QStringLiteral("0.35"));
    // 12.99 is expected to sort as 12, with the fraction dropped.
    EXPECT_EQ(item.startingBidSorting(), 12);
    EXPECT_EQ(item.valueForKey(QStringLiteral("quantitySorting")).toInt(), 4);
    // With no bids, the current bid of 30 sorts as 0.003; after one bid it sorts as 30.0. With a
    // listing fee of 0.35 and no sale recorded, the expected profit is -0.35.
    EXPECT_DOUBLE_EQ(item.currentBidSorting(), 0.003) << "nothing sold yet: ranks below every sale";
    item.setBidCount(1);
    EXPECT_DOUBLE_EQ(item.currentBidSorting(), 30.0);
    EXPECT_DOUBLE_EQ(item.profit(), -0.35);
    EXPECT_EQ(item.categories(), (QVariantList{0, 0}));

    item.setAttributeSets(
        {{QStringLiteral("1"),
          QVariantMap{{QStringLiteral("values"),
                       QVariantMap{{QStringLiteral("10"), QVariantList{}}, {QStringLiteral("11"), QVariantList{}}}}}},
         {QStringLiteral("2"),
          QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("20"), QVariantList{}}}}}}});
    // Counts the keys of each set's "values" map: two in set 1 plus one in set 2 gives 3.
    EXPECT_EQ(item.attributeCount(), 3);
    item.removeAttributes();
    EXPECT_EQ(item.attributeCount(), 0);
}

// GalleryFeatured takes the place GalleryPlus held after BoldTitle. Highlight is added twice but
// appears once, after GalleryFeatured.
TEST_F(ListingQueries, AGalleryEnhancementReplacesTheOtherOnTheListing)
{
    QMEbayItem item;
    item.setSiteID(0);
    item.setListingEnhancements({QStringLiteral("BoldTitle"), QStringLiteral("GalleryPlus")});
    auto& sites = QMSiteDescriptionManager::sharedInstance();
    sites.addGalleryListingEnhancement(QStringLiteral("GalleryFeatured"), item);
    sites.addGalleryListingEnhancement(QStringLiteral("Highlight"), item);
    sites.addGalleryListingEnhancement(QStringLiteral("Highlight"), item);
    EXPECT_EQ(item.listingEnhancements(), (QStringList{QStringLiteral("BoldTitle"), QStringLiteral("GalleryFeatured"),
                                                       QStringLiteral("Highlight")}));
}

// A title is appended to the relisting text, a null title gives the generic adding text, and the
// FTP address is appended to the upload text.
TEST(ProgressTexts, TitlesAndAddressesFollowTheText)
{
    EXPECT_EQ(QMStringMessageGenerator::relistingItemMessageForItemTitle(QStringLiteral("Oak lamp")),
              QStringLiteral("Relisting Auction Oak lamp"));
    EXPECT_EQ(QMStringMessageGenerator::addingItemMessageForItemTitle(QString()),
              QStringLiteral("Adding Auction to eBay System"));
    EXPECT_EQ(QMStringMessageGenerator::ftpUploadMessageStringForFTPAddress(QStringLiteral("ftp.example.org")),
              QStringLiteral("Uploading image to FTP server at ftp.example.org"));
}
