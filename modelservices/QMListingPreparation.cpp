#include "modelservices/QMListingPreparation.h"

#include "Operations/QMListingUUIDStore.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Localization.h"

#include <QFileInfo>
#include <QUuid>

namespace {

// A document is read for its listing's identity only: its pictures' bytes stay in the file.
constexpr qint64 kMaximumDocumentBytes = qint64(1) << 30;

// Whether the document file holds the listing of that identity. A file that cannot be read is
// taken to hold it: it is still there, and listing a copy as the original would answer the copy
// with the original's item.
bool documentHoldsListing(const QString& path, const QString& identity)
{
    QMEbayItemContainer::registerArchiveClass();
    const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, kMaximumDocumentBytes);
    if (!containers || containers->isEmpty() || !containers->first()->item())
        return true;
    return containers->first()->item()->listingIdentity() == identity;
}

// The identity a copy takes: made from the one it holds and the file it lies in, so that the same
// copy, reopened without being saved and listed again, takes the same one and finds its UUID.
QString identityOfCopy(const QString& identity, const QString& documentPath)
{
    static const QUuid kCopies(QStringLiteral("{6f1c2a4e-58b0-4d1e-9a57-3c0e1b7d2f64}"));
    return QUuid::createUuidV5(kCopies, QString(identity + u'\n' + documentPath)).toString(QUuid::WithoutBraces);
}

// A copy that took an identity of its own is found again by its file and its old identity.
bool resumeIdentityOfCopy(QMEbayItem& item)
{
    const QString path = item.documentPath();
    if (path.isEmpty())
        return false;
    const QString own = identityOfCopy(item.listingIdentity(), path);
    if (!QMListingUUIDStore::keptRecordForListing(own))
        return false;
    item.setListingIdentity(own);
    item.setWasChanged(true);
    return true;
}

} // namespace

namespace QMListingPreparation {

void copyDefaultLocationSettingsToItem(QMEbayItem& item)
{
    QMPreferencesManager::sharedInstance().copyLocationDefaultsToItem(item);
}

bool prepareForVerification(QMEbayItemValidator& validator, QMEbayItem& item, const QString& accountID)
{
    if (!validator.verifyPreferenceSettings())
        return false;
    // What the preferences put in goes back out should the listing's own checks stop it here: a
    // check that stops before eBay changes nothing.
    const struct
    {
        QString payPalAddress;
        int region;
        QString location;
        int currency;
        QString countryID;
        bool useZipPostalCode;
        QString zipPostalCode;
    } before{item.payPalAddress(), item.region(),           item.location(),     item.currency(),
             item.countryID(),     item.useZipPostalCode(), item.zipPostalCode()};
    // The PayPal address is sent only with PayPal: copied into a listing without it, it would
    // change nothing eBay gets, and still mark the document edited.
    if (item.paymentOptions().contains(QStringLiteral("PayPalAccepted"))) {
        const auto accounts = QMAccountDataSource::installed();
        const QString payPal =
            accounts && !accountID.isEmpty() ? accounts->payPalAddressForAccountID(accountID) : QString();
        item.setPayPalAddress(payPal.isNull() ? QStringLiteral("") : payPal);
    }
    copyDefaultLocationSettingsToItem(item);
    if (validator.itemCanBeAdded(item, false))
        return true;
    item.setPayPalAddress(before.payPalAddress);
    item.setRegion(before.region);
    item.setLocation(before.location);
    item.setCurrency(before.currency);
    item.setCountryID(before.countryID);
    item.setUseZipPostalCode(before.useZipPostalCode);
    item.setZipPostalCode(before.zipPostalCode);
    return false;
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

void giveListingAnIdentityOfItsOwn(QMEbayItem& item)
{
    item.setListingIdentity(identityOfCopy(item.listingIdentity(), item.documentPath()));
    item.setWasChanged(true);
}

QString giveCopyItsOwnIdentity(QMEbayItem& item)
{
    // A copy that went out under an identity of its own finds it again in its file's record,
    // whether or not it was saved since, and whatever became of its original's record meanwhile.
    if (resumeIdentityOfCopy(item))
        return QString();
    const QString identity = item.listingIdentity();
    const QString path = item.documentPath();
    const auto kept = QMListingUUIDStore::keptRecordForListing(identity);
    if (!kept || kept->documentPath.isEmpty() || path.isEmpty() || kept->documentPath == path)
        return QString();
    QString original = kept->documentPath;
    if (!QFileInfo::exists(original) || !documentHoldsListing(original, identity)) {
        // The document was renamed or moved (another file may have taken its old name): its
        // record follows it, and the listing is sent again under its kept UUID.
        (void)QMListingUUIDStore::moveListingToDocument(identity, path);
        return QString();
    }
    // Saved with the document, the new identity stays with the copy wherever it goes; until then
    // its record, found by the file it lies in, keeps it.
    giveListingAnIdentityOfItsOwn(item);
    return original;
}

bool prepareListings(QMEbayItemValidator& validator, const QList<std::shared_ptr<QMEbayItem>>& items,
                     const QString& accountID, bool showWarnings)
{
    const auto accounts = QMAccountDataSource::installed();
    if (!validator.checkToken(accounts ? accounts->tokenForAccountID(accountID) : QString(), showWarnings))
        return false;
    for (const auto& item : items) {
        const QString identity = item->listingIdentity();
        const bool wasChanged = item->wasChanged();
        if (const QString original = giveCopyItsOwnIdentity(*item); !original.isNull()) {
            dw::AlertRequest alert;
            alert.style = dw::AlertRequest::Style::Informational;
            alert.messageText = dw::localized("“%1” goes to eBay as an item of its own").arg(item->title());
            alert.informativeText =
                dw::localized("This document is a copy of “%1”, which was sent to eBay as the same listing and "
                              "still waits for eBay's answer. The copy is listed as a new item. To settle the "
                              "original, list “%1” again: eBay recognises it if it is already live and does not "
                              "list it twice.")
                    .arg(QFileInfo(original).fileName());
            alert.buttons = {dw::localized("List as New Item"), dw::localized("Cancel")};
            if (dw::alertPresenter().runModal(alert).buttonIndex != 0) {
                // Nothing goes out, and the copy is as it was.
                item->setListingIdentity(identity);
                item->setWasChanged(wasChanged);
                return false;
            }
        }
        if (!validator.prepareItemForAddItem(*item, accountID, showWarnings))
            return false;
        copyDefaultLocationSettingsToItem(*item);
    }
    return true;
}

} // namespace QMListingPreparation
