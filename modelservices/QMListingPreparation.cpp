#include "modelservices/QMListingPreparation.h"

#include "model/QMAccountDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMPreferencesManager.h"

namespace QMListingPreparation {

void copyDefaultLocationSettingsToItem(QMEbayItem& item)
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    item.setRegion(int(preferences.defaultRegionID()));
    item.setLocation(preferences.defaultLocation().toString());
    item.setCurrency(int(preferences.defaultCurrencyID()));
    item.setCountryID(QString::number(int(preferences.defaultCountryID())));
    if (const QString zip = preferences.defaultZIPCode(); !zip.isEmpty()) {
        item.setUseZipPostalCode(true);
        item.setZipPostalCode(zip);
    }
}

bool prepareForVerification(QMEbayItemValidator& validator, QMEbayItem& item, const QString& accountID)
{
    if (!validator.verifyPreferenceSettings())
        return false;
    const auto accounts = QMAccountDataSource::installed();
    const QString payPal =
        accounts && !accountID.isEmpty() ? accounts->payPalAddressForAccountID(accountID) : QString();
    item.setPayPalAddress(payPal.isNull() ? QStringLiteral("") : payPal);
    copyDefaultLocationSettingsToItem(item);
    return validator.itemCanBeAdded(item, false);
}

bool checkListings(QMEbayItemValidator& validator, const QList<std::shared_ptr<QMEbayItem>>& items)
{
    if (!validator.verifyPreferenceSettings())
        return false;
    for (const auto& item : items) {
        if (!validator.itemCanBeAdded(*item, true))
            return false;
    }
    return true;
}

bool prepareListings(QMEbayItemValidator& validator, const QList<std::shared_ptr<QMEbayItem>>& items,
                     const QString& accountID, bool showWarnings)
{
    const auto accounts = QMAccountDataSource::installed();
    if (!validator.checkToken(accounts ? accounts->tokenForAccountID(accountID) : QString(), showWarnings))
        return false;
    for (const auto& item : items) {
        if (!validator.prepareItemForAddItem(*item, accountID, showWarnings))
            return false;
        copyDefaultLocationSettingsToItem(*item);
    }
    return true;
}

} // namespace QMListingPreparation
