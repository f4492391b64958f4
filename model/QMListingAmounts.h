#pragma once
// The money amounts a seller gives a listing, asked as one: a price, the own cost, the deposit, a
// shipping cost, a cost of each further item, a surcharge, handling, insurance. None of them is
// ever meant below zero, and eBay is never sent one: the tools refuse such an amount as they take
// a listing in, the checks before eBay (QMEbayItemValidator) as a listing goes out, whatever wrote
// it (a field typed or pasted in, a script's listing, an older document). eBay's own figures (the
// listing fee, the current bid) are not the seller's and are not asked.
//
//     if (const auto negative = QMListingAmounts::firstNegative(*item))
//         fail(negative->key + ": " + negative->text + " is below zero");
//
// Main thread, like the listing.

#include <QString>
#include <QtGlobal>
#include <optional>

class QMEbayItem;
enum class QMShippingScope;

// Attribute sets whose listings on eBay Motors carry the deposit as attributes.
inline constexpr qint64 kQMPassengerCSSetID = 1137;
inline constexpr qint64 kQMMotorcyclesCSSetID = 1146;

class QMListingAmounts
{
public:
    QMListingAmounts() = delete;

    struct NegativeAmount
    {
        // As a script names it: "minimumBid", "shippingOptions.domesticShippingServices[0].serviceFee".
        QString key;
        // As the seller sees it, localized: "shipping cost of domestic shipping option 1".
        QString label;
        // The text the listing holds.
        QString text;
    };

    // Which amounts are asked: every one the listing is given (a script's listing taken in), or
    // those eBay is sent as the listing stands (the checks before eBay). An amount eBay is not sent
    // (the own cost, the best-offer limits, a reserve or deposit not used, insurance, handling of
    // flat shipping) refuses no listing: the window may offer no field to mend it in.
    enum class Asked { Given, Sent };

    // Whether eBay is sent the amount as the listing stands, as its request is built: the starting
    // bid of an auction; the Buy It Now price when the listing offers it (as the price of a listing
    // that is not an auction), neither for a store listing; a reserve the listing uses on an auction; the deposit on eBay Motors,
    // when the listing uses it and holds a passenger-vehicle or motorcycle attribute set.
    static bool startingBidIsSent(const QMEbayItem& item);
    static bool buyItNowPriceIsSent(const QMEbayItem& item);
    static bool reservePriceIsSent(const QMEbayItem& item);
    static bool depositIsSent(const QMEbayItem& item);
    // Whether eBay is sent the fee `key` (kQMShippingOptions_serviceFee, _serviceAdditionalFee or
    // _surchargeFee) of the shipping service at `index` of `scope`: none for local pickup, shipping
    // terms in the description or freight, none of a scope whose cost eBay calculates, none of an
    // international service without ship-to locations; a further item's cost only for a quantity
    // above one where the row uses it; a surcharge only at home, where the row uses one and the site
    // takes one for the service.
    static bool shippingFeeIsSent(const QMEbayItem& item, QMShippingScope scope, qsizetype index, const char* key);
    // Whether the listing ships further items at all: a quantity above one.
    static bool shipsFurtherItems(const QMEbayItem& item);

    // The first amount below zero, in the listing's order, read as every reader of the listing
    // reads it (an older release's typing as typed); nullopt when none is.
    static std::optional<NegativeAmount> firstNegative(const QMEbayItem& item, Asked asked = Asked::Given);
};
