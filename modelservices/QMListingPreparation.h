#pragma once
// The one preparation of listings for eBay, which the application's documents and every tool
// that verifies or lists call alike: the same checks in the same order, the same defaults copied
// in, the same refusals. A refusal is told by the validator (an alert through dw::alertPresenter(),
// which a tool prints) and answered false; what was prepared before it stays prepared.
//
//     QMEbayItemValidator& validator = ...;
//     if (QMListingPreparation::prepareForVerification(validator, *item, accountID))
//         manager->addVerifyAddItemOperationsForEbayItems({item}, accountID, ...);
//
//     if (QMListingPreparation::checkListings(validator, items)            // before the account is picked
//         && QMListingPreparation::prepareListings(validator, items, accountID, true))
//         manager->addAddItemOperationsForEbayItems(items, ...);
//
// The checks read the seller's preferences (the default location and ZIP code, the default
// account) and the installed accounts, so a tool that reads the same preferences file and
// installs an account for the token it was given prepares a listing as the application does.
// Main thread: every check may run a modal alert.
//
// The checks ask the category data without waiting for a store another program holds (writing
// it): a check that meets one refuses as "Category Data Busy". What the seller asked for waits for
// such a holder before its checks instead, off the main thread and within one bound
// (whenCategoryDataIsReadable()), and then goes on; the same bound's end is handed to the
// operations (QMOperationManager), whose builds wait within what is left of it.

#include "model/QMCategoryDataSource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QMEbayItem;
class QMEbayItemValidator;

namespace QMListingPreparation {

// Whether the category data of the listings' sites can be read now: no other program holds their
// stores. Asks once, never waits.
bool categoryDataIsReadableNow(const QList<std::shared_ptr<QMEbayItem>>& items);
// Waits on a worker until the category data of the listings' sites can be read or `deadline` has
// passed (or the program quits); then `done` runs on the main thread, with whether it can be read,
// unless `context` is gone by then.
void whenCategoryDataIsReadable(const QList<std::shared_ptr<QMEbayItem>>& items,
                                QMCategoryDataSource::Deadline deadline, QPointer<const QObject> context,
                                std::function<void(bool readable)> done);

// The location defaults of the preferences copied into the listing: region, city, currency,
// country, and the ZIP code when one is set. The default currency only where the listing's site
// uses it; otherwise the listing keeps its currency when its site uses that, else takes the site's
// first.
void copyDefaultLocationSettingsToItem(QMEbayItem& item);

// What the account and the preferences put into a listing before eBay sees it, whether it is
// verified or listed: the account's PayPal address (only into a listing that takes PayPal; the
// empty text when the account has none) and the location defaults. Every verification and every
// listing takes its listing through here, so that the fees the start sheet asks for are those of
// the request it then lists.
void applyAccountAndPreferences(QMEbayItem& item, const QString& accountID);

// Before a verification: the preferences (a token and a location), then the account's PayPal
// address (empty without one; only into a listing that takes PayPal) and the location defaults go
// into the listing, then the listing's checks without the shipping questions. When those stop it,
// the listing gets back the values it had.
[[nodiscard]] bool prepareForVerification(QMEbayItemValidator& validator, QMEbayItem& item, const QString& accountID);

// Before listing, ahead of the choice of the account: the preferences, then every listing's
// checks with the shipping questions, stopping at the first refusal.
[[nodiscard]] bool checkListings(QMEbayItemValidator& validator, const QList<std::shared_ptr<QMEbayItem>>& items);

// A listing whose UUID record names another document file that still exists and holds the same
// identity is a copy of that document (Save As, a copy in the file manager) while the original
// waits for eBay's answer, or does not hold eBay's answer yet: it takes an identity of its own
// (made from its old one and its file's bytes, so that the same copy reopened unsaved, moved or
// renamed takes the same one) and is marked changed, and the other file's path is answered. A record whose file is gone, or holds another listing now, follows this
// document (it was renamed or moved). Null when the listing stays as it is. A copy that took an
// identity of its own before and went out under it takes it again (its UUID record is found by
// its file and its old identity, saved or not), and null is answered.
QString giveCopyItsOwnIdentity(QMEbayItem& item);

// A copy that took an identity of its own before (and went out under it) is found again by its
// file's bytes (or, when an older version made it, by its path) and its old identity, wherever the
// file was moved, saved or not: it takes that identity again and is marked changed (true). The
// record must be this file's: a file of the same bytes that the record does not name is another
// copy, or the original.
bool takeIdentityOfCopyKeptBefore(QMEbayItem& item);

// The listing becomes a new listing, with an identity made from its old one and its file's bytes
// (so that, listed unsaved and retried, moved or not, it finds its UUID again), and is marked changed: the seller
// chose to list a document that eBay took for another listing as an item of its own.
void giveListingAnIdentityOfItsOwn(QMEbayItem& item);

// What becomes of a copy of a document whose answer is outstanding: the seller is asked whether
// it goes out as a new item, or (where nobody can be asked) it is refused as it is.
enum class Copies { AskTheSeller, Refuse };

// Once the account is known: its token, then for each listing: a copy of a document whose answer
// is outstanding takes its own identity (the seller is told so, in an alert whose Cancel stops
// here and leaves the copy as it was; refused with Copies::Refuse, the original's path in
// `refusedCopyOf`, the copy as it was), the account's data (prepareItemForAddItem) and the
// location defaults, stopping at the first refusal.
[[nodiscard]] bool prepareListings(QMEbayItemValidator& validator, const QList<std::shared_ptr<QMEbayItem>>& items,
                                   const QString& accountID, bool showWarnings, Copies copies = Copies::AskTheSeller,
                                   QString* refusedCopyOf = nullptr);

} // namespace QMListingPreparation
