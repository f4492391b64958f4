#include "modelservices/QMListingPreparation.h"

#include "model/QMAccountDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/Localization.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace {

// Whether the document file holds the listing of that identity. A file that cannot be read is
// taken to hold it: it is still there, and listing a copy as the original would answer the copy
// with the original's item.
bool documentHoldsListing(const QString& path, const QString& identity)
{
    QMEbayItemContainer::registerArchiveClass();
    // Read for its listing's identity only: its pictures' bytes stay in the file.
    const auto containers =
        QMEbayItemContainer::containersFromDocumentFile(path, QMEbayItemContainer::kMaximumDocumentBytes);
    if (!containers || containers->isEmpty() || !containers->first()->item())
        return true;
    return containers->first()->item()->listingIdentity() == identity;
}

// What a copy is known by wherever it lies: the bytes of its file, which a move or a rename keeps
// and a save changes (a saved copy holds its own identity). Empty when the file cannot be read.
QString digestOfDocumentFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > QMEbayItemContainer::kMaximumDocumentBytes)
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The namespace of the identities copies take.
const QUuid& copyNamespace()
{
    static const QUuid kCopies(QStringLiteral("{6f1c2a4e-58b0-4d1e-9a57-3c0e1b7d2f64}"));
    return kCopies;
}

// The identity a copy takes: made from the one it holds and its file's bytes, so that the same
// copy, reopened without being saved, moved or renamed, and listed again, takes the same one and
// finds its UUID. A listing without a file takes one made from its identity alone.
QString identityOfCopy(const QString& identity, const QString& documentPath)
{
    const QString digest = documentPath.isEmpty() ? QString() : digestOfDocumentFile(documentPath);
    return QUuid::createUuidV5(copyNamespace(), QString(identity + u'\n' + digest)).toString(QUuid::WithoutBraces);
}

// Older versions made a copy's identity from its path.
QString identityOfCopyAtPath(const QString& identity, const QString& documentPath)
{
    return QUuid::createUuidV5(copyNamespace(), QString(identity + u'\n' + documentPath))
        .toString(QUuid::WithoutBraces);
}

} // namespace

namespace QMListingPreparation {

namespace {

QSet<qint64> sitesOf(const QList<std::shared_ptr<QMEbayItem>>& items)
{
    QSet<qint64> sites;
    for (const auto& item : items)
        sites.insert(item->siteID());
    return sites;
}

} // namespace

bool categoryDataIsReadableNow(const QList<std::shared_ptr<QMEbayItem>>& items)
{
    const auto source = QMCategoryDataSource::installed();
    if (!source)
        return true;
    const auto now = std::chrono::steady_clock::now();
    for (const qint64 site : sitesOf(items)) {
        if (!source->waitUntilReadable(site, now))
            return false;
    }
    return true;
}

void whenCategoryDataIsReadable(const QList<std::shared_ptr<QMEbayItem>>& items,
                                QMCategoryDataSource::Deadline deadline, QPointer<const QObject> context,
                                std::function<void(bool readable)> done)
{
    // The sites are read here, on the main thread: the worker touches no listing.
    const QSet<qint64> sites = sitesOf(items);
    const auto source = QMCategoryDataSource::installed();
    auto readable = std::make_shared<bool>(true);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    dw::runInBackground(
        std::move(context),
        [sites, source, deadline, readable, stop] {
            for (const qint64 site : sites) {
                if (source && !source->waitUntilReadable(site, deadline, stop.get()))
                    *readable = false;
            }
        },
        [readable, done = std::move(done)] { done(*readable); }, stop);
}

bool takeIdentityOfCopyKeptBefore(QMEbayItem& item)
{
    const QString path = item.documentPath();
    if (path.isEmpty() || (!QFileInfo::exists(QMListingUUIDStore::folderPath()) &&
                           !QFileInfo::exists(QMListingUUIDStore::olderFolderPath())))
        return false;
    // The file the listing's own record names is the original, whatever its bytes.
    if (const auto original = QMListingUUIDStore::keptRecordForListing(item.listingIdentity());
        original && original->documentPath == path)
        return false;
    for (const QString& own :
         {identityOfCopy(item.listingIdentity(), path), identityOfCopyAtPath(item.listingIdentity(), path)}) {
        const auto record = QMListingUUIDStore::keptRecordForListing(own);
        if (!record || !QMListingUUIDStore::recordBelongsToDocument(*record, path))
            continue;
        item.setListingIdentity(own);
        item.setWasChanged(true);
        return true;
    }
    return false;
}

void copyDefaultLocationSettingsToItem(QMEbayItem& item)
{
    QMPreferencesManager::sharedInstance().copyLocationDefaultsToItem(item);
}

void applyAccountAndPreferences(QMEbayItem& item, const QString& accountID)
{
    // The PayPal address is sent only with PayPal: copied into a listing without it, it would
    // change nothing eBay gets, and still mark the document edited.
    if (item.paymentOptions().contains(QStringLiteral("PayPalAccepted"))) {
        const auto accounts = QMAccountDataSource::installed();
        const QString payPal =
            accounts && !accountID.isEmpty() ? accounts->payPalAddressForAccountID(accountID) : QString();
        item.setPayPalAddress(payPal.isNull() ? QStringLiteral("") : payPal);
    }
    copyDefaultLocationSettingsToItem(item);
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
    applyAccountAndPreferences(item, accountID);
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
    if (takeIdentityOfCopyKeptBefore(item))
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
                     const QString& accountID, bool showWarnings, Copies copies, QString* refusedCopyOf)
{
    const auto accounts = QMAccountDataSource::installed();
    if (!validator.checkToken(accounts ? accounts->tokenForAccountID(accountID) : QString(), showWarnings))
        return false;
    for (const auto& item : items) {
        const QString identity = item->listingIdentity();
        const bool wasChanged = item->wasChanged();
        if (const QString original = giveCopyItsOwnIdentity(*item); !original.isNull()) {
            // Only the seller chooses a second live item: whoever cannot ask sends nothing.
            if (copies == Copies::Refuse) {
                item->setListingIdentity(identity);
                item->setWasChanged(wasChanged);
                if (refusedCopyOf)
                    *refusedCopyOf = original;
                return false;
            }
            dw::AlertRequest alert;
            alert.style = dw::AlertRequest::Style::Informational;
            alert.messageText = dw::localized("“%1” goes to eBay as an item of its own").arg(item->title());
            const auto record = QMListingUUIDStore::keptRecordForListing(identity);
            alert.informativeText =
                record && record->settled
                    ? dw::localized("This document is a copy of “%1”, which was listed on eBay as the same listing "
                                    "and does not hold that outcome yet. The copy is listed as a new item.")
                          .arg(QFileInfo(original).fileName())
                    : dw::localized("This document is a copy of “%1”, which was sent to eBay as the same listing and "
                                    "still waits for eBay's answer. The copy is listed as a new item. To settle the "
                                    "original, list “%1” again: eBay recognises it if it is already live and does "
                                    "not list it twice.")
                          .arg(QFileInfo(original).fileName());
            alert.buttons = {dw::localized("List as New Item"), dw::localized("Cancel")};
            // A second live item is the seller's deliberate choice: Return and Escape take Cancel.
            alert.safeButton = 1;
            if (dw::alertPresenter().runModal(alert).buttonIndex != 0) {
                // Nothing goes out, and the copy is as it was.
                item->setListingIdentity(identity);
                item->setWasChanged(wasChanged);
                return false;
            }
        }
        if (!validator.prepareItemForAddItem(*item, accountID, showWarnings))
            return false;
        applyAccountAndPreferences(*item, accountID);
    }
    return true;
}

} // namespace QMListingPreparation
