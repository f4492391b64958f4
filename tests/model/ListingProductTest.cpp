/*
 * Checks that filling a listing from a found product follows the four product preferences. The
 * same checks run twice: once with the title and gallery preferences on and the other two off,
 * then with each flipped. The preferences live in the standard user defaults inside a temporary
 * XDG directory, so the defaults are registered first and reset at the end.
 */
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "platform/core/UserDefaultsForTesting.h"

#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <gtest/gtest.h>

namespace {

// Every field of the product is fixed except the title, so each run differs only in what the
// preferences decide.
QMEbayProduct productWithTitle(const QString& title)
{
    return {.identifier = QStringLiteral("99:2:1785:1"),
            .title = title,
            .minPrice = QStringLiteral("1.00"),
            .maxPrice = QStringLiteral("2.00"),
            .stockPhotoURL = QStringLiteral("http://photos.invalid/1.jpg"),
            .detailsURL = QStringLiteral("http://details.invalid/1"),
            .characteristicsSetID = {},
            .priceCurrencyCode = QStringLiteral("USD")};
}

TEST(ListingProduct, AFoundProductFillsTheListingAsThePreferencesSay)
{
    dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    auto& defaults = dw::UserDefaults::standard();
    // Eighty-one characters, one more than the 80 that the listing title is expected to keep when
    // the product title is used.
    const QString longTitle(81, u'x');
    // With useTitle true, the title and gallery preferences are on and the stock photo and
    // additional information preferences are off; with false, each is flipped.
    for (const bool useTitle : {true, false}) {
        SCOPED_TRACE(useTitle);
        defaults.setBool(useTitle, QStringLiteral("useSearchedProductTitle"));
        defaults.setBool(!useTitle, QStringLiteral("includeProductStockPhoto"));
        defaults.setBool(useTitle, QStringLiteral("useProductStockPhotoAsGalleryImage"));
        defaults.setBool(!useTitle, QStringLiteral("includeAdditionalProductInformation"));
        QMEbayItem item;
        item.setTitle(QStringLiteral("Mine"));
        // Clearing the changed flag first means the wasChanged check below can only pass if
        // filling the listing set it.
        item.setWasChangedToNo();
        item.fillWithProductInformation(productWithTitle(longTitle));
        // The searched title replaces the seller's "Mine", cut to 80 characters, only when
        // useSearchedProductTitle is on. prefilledTitle keeps the full 81 characters either way.
        EXPECT_EQ(item.title(), useTitle ? QString(80, u'x') : QStringLiteral("Mine"));
        EXPECT_EQ(item.prefilledTitle(), longTitle);
        EXPECT_EQ(item.productID(), QStringLiteral("99:2:1785:1"));
        EXPECT_EQ(item.prefilledPhotoURL(), QStringLiteral("http://photos.invalid/1.jpg"));
        EXPECT_EQ(item.prefilledDetailsURL(), QStringLiteral("http://details.invalid/1"));
        EXPECT_TRUE(item.listWithProductID());
        EXPECT_EQ(item.includeStockPhoto(), !useTitle);
        EXPECT_EQ(item.galleryStockPhoto(), useTitle);
        EXPECT_EQ(item.includeAdditionalInformation(), !useTitle);
        EXPECT_TRUE(item.wasChanged());
    }
    // Resets the shared standard defaults so later tests do not see the preferences set here.
    dw::UserDefaultsForTesting::resetStandard();
}

} // namespace
