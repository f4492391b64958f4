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
#include <optional>

class QMEbayItem;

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

    // The first amount below zero, in the listing's order, read as every reader of the listing
    // reads it (an older release's typing as typed); nullopt when none is.
    static std::optional<NegativeAmount> firstNegative(const QMEbayItem& item);
};
