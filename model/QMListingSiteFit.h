#pragma once
// What a listing holds that its eBay site does not offer, taken out or changed so that the window,
// the file and the request to eBay hold one and the same listing, and each value named for the
// seller. A document of an older release, of another machine or of another site may hold shipping
// services, payment options or listing upgrades the site's table does not list, a duration the
// site does not offer or a currency it does not use; left in, the window would not show them and
// the request would leave them out or put others in their place, without a word.
//
// Services, payment options and upgrades are removed; a duration becomes the seller's default
// duration where the site offers it, else the site's first; a currency becomes the site's first
// (the prices stay the numbers they were). A site the table does not know is left alone: there is
// nothing to judge its listing by. Main thread, like the listings.
//
//     for (const QMListingSiteFit::Change& change : QMListingSiteFit::fitToItsSite(*item))
//         told << change.text;   // “Brass lamp”: Priority Mail International at 31.00 (international)

#include <QList>
#include <QString>
#include <optional>

class QMEbayItem;

class QMListingSiteFit
{
public:
    QMListingSiteFit() = delete;

    enum class Kind { ShippingService, PaymentOption, ListingUpgrade, Duration, Currency };
    struct Change
    {
        Kind kind;
        // “Title”: what went (or what it was and what it is now), localized.
        QString text;
    };

    // Fits the listing to its site and answers what changed, in the order of the kinds above and,
    // within a kind, in the order the listing held them. `namingSiteID` is the site whose tables
    // name what went (the site a moved listing was made for); by default the listing's own. A
    // value no table names is named as it is stored.
    static QList<Change> fitToItsSite(QMEbayItem& item, std::optional<qint64> namingSiteID = std::nullopt);

    // A listing without a duration (0: none was ever set) takes the one a listing of its site
    // gets by default: no value of the seller's goes, so nothing is named. fitToItsSite() does
    // this first; a document does it as it takes in its listing, before it keeps any history.
    static void giveUnsetDurationItsDefault(QMEbayItem& item);

    // The localized name of a kind of value, for a line of its own ("shipping service").
    static QString kindName(Kind kind);
    // The listing's title, or "Untitled listing", as the changes name it.
    static QString listingName(const QMEbayItem& item);
};
