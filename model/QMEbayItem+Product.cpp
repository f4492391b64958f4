/*
 * Copies a found product onto the listing. The searched product title replaces the listing title
 * only when the preferences ask for it, shortened to the title limit. The product's identifier,
 * title, stock photo and details addresses are stored as prefilled values, and listing by product
 * ID is switched on. The stock photo and additional information choices come from the preferences,
 * and the listing is marked changed last.
 */
#include "model/QMEbayItem.h"
#include "model/QMListingTextLimits.h"
#include "model/QMPreferencesManager.h"

void QMEbayItem::fillWithProductInformation(const QMEbayProduct& product)
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    if (preferences.useSearchedProductTitle())
        setTitle(QMListingTextLimits::leftCharacters(product.title, QMListingTextLimits::kTitle));
    setProductID(product.identifier);
    setPrefilledProductTitle(product.title);
    setPrefilledProductStockPhotoURL(product.stockPhotoURL);
    setPrefilledProductDetailsURL(product.detailsURL);
    setListWithProductID(true);
    setIncludeStockPhoto(preferences.includeProductStockPhoto());
    setIncludeAdditionalInformation(preferences.includeAdditionalProductInformation());
    setGalleryStockPhoto(preferences.useProductStockPhotoAsGalleryImage());
    setWasChangedToYes();
}
