#pragma once
// What a listing holds that its eBay site does not offer, taken out or changed so that the window,
// the file and the request to eBay hold one and the same listing, and each value named for the
// seller. A document of an older release, of another machine or of another site may hold shipping
// services, payment options or listing upgrades the site's table does not list, a duration the
// site does not offer, a currency it does not use, or return terms of a kind the site has none of
// (who pays the return shipping, the return period, the kind of refund); left in, the window would
// not show them and the request would leave them out or put others in their place, without a word.
//
// Services, payment options, upgrades and such return terms are removed; a duration becomes the
// seller's default duration where the site offers it, else the site's first; a currency becomes
// the site's first (the prices stay the numbers they were). A site the table does not know is left
// alone: there is nothing to judge its listing by. Main thread, like the listings.
//
// Two values an older document holds are changed whatever the site, and named too. A duration of
// 60, 90 or 120 days, which eBay offers nowhere any more, becomes 30 days (where the site offers
// durations but not 30, what any other duration it does not offer becomes). A country the
// document named by a code the countries table does not know was replaced as the listing was read
// (QMEbayItem::unknownCountryCodeRead()); it is named here, once.
//
// Amounts an older release kept as its seller typed them ("1.234,56", "2.500,00", "4,90", "12,5",
// "1,000", "1.500", "0,125": the prices, the shipping costs, handling, insurance) are read as
// typed, in the seller's locale, as every reader of them does (QMStoredAmount); each becomes the
// form the program stores, named with what it was and what it is now, whatever the site. Text
// that is no amount is named and counts as 0.00. The tax or VAT rate alike, read as a rate
// ("19,000" is 19.000 on every desktop).
//
// What eBay may take although the table does not list it stays, and eBay's check answers for it:
// a return term of a kind the site has, with a code the site's list lacks (the list is ours, eBay's
// rules move), is sent as the seller keeps it. A return term counts only while returns are
// accepted (no term goes out otherwise), and only where the listing comes from a site that has its
// kind: a listing of the site itself never showed the seller that term (a default carried along),
// and eBay never got it, so nothing of the seller's is lost by keeping it unsent.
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

    enum class Kind { ShippingService, PaymentOption, ListingUpgrade, Duration, ReturnTerm, Currency, Country, Amount };
    struct Change
    {
        Kind kind;
        // “Title”: what went (or what it was and what it is now), localized.
        QString text;
        // For an amount whose text is no amount at all ("abc", "1.5e3"): “Title”: what it is and
        // the text, without what it became, for a reader that lists nothing of such a listing
        // rather than send 0.00 in its place. Empty otherwise.
        QString noAmount = {};
    };

    // Fits the listing to its site and answers what changed: the amounts first, then in the order
    // of the kinds above and, within a kind, in the order the listing held them. `namingSiteID` is the site whose tables
    // name what went (the site a moved listing was made for); by default the listing's own. A
    // value no table names is named as it is stored.
    static QList<Change> fitToItsSite(QMEbayItem& item, std::optional<qint64> namingSiteID = std::nullopt);

    // Only the amounts an older release kept as typed, read as typed and named, as fitToItsSite()
    // does first: for a reader that shows a listing without fitting it to its site.
    static QList<Change> readAmountsKeptAsTyped(QMEbayItem& item);

    // A listing without a duration (0: none was ever set) takes the one a listing of its site
    // gets by default: no value of the seller's goes, so nothing is named. fitToItsSite() does
    // this first; a document does it as it takes in its listing, before it keeps any history.
    static void giveUnsetDurationItsDefault(QMEbayItem& item);

    // The localized name of a kind of value, for a line of its own ("shipping service").
    static QString kindName(Kind kind);
    // The name of a return term's code (who pays the return shipping, a return period, a kind of
    // refund) in the lists of the first site that has it, this one first; the code as stored when
    // no site lists it.
    static QString returnTermName(const QString& code, qint64 namingSiteID);
    // The listing's title, or "Untitled listing", as the changes name it.
    static QString listingName(const QMEbayItem& item);
};
