#pragma once
// What a listing holds as the seller set it, in one canonical form, and its digest: what a listing
// read from a document without an identity is known by (QMEbayItemContainer).
//
// The form is the listing's own archive read back into a tree: every reference replaced by what it
// refers to, dictionaries ordered by key, sets by value, each object named by its class. Two
// archives of the same listing give the same form however their bytes are laid out: binary or XML,
// keys and objects in any order, references numbered anyhow, whichever program wrote them. Left
// out are what is not the seller's: the listing's identity and unique ID, the state and eBay's
// results that a listing run writes (item IDs, times, fees, bids, buyers, sales), what each run
// copies in from the account and the preferences (the PayPal address, the location, country,
// currency and postal code), the display caches (category, attribute-set and charity names), the
// thumbnails' paths and the address an upload gives a file picture; and every value at nil, NO or
// zero, which a keyed archive gives a key it lacks anyway, so that a field added later leaves the
// digests of documents written before it as they were. The description is its text (lines ended
// alike), not its RTF, which each program that saves the listing writes anew in its own way: a
// change of the description's styles alone keeps the digest.
//
//     const QString digest = QMListingContent::digest(*item);   // right after it was read
//
// Any thread, on a listing that nobody changes meanwhile (reading the description's RTF may make
// its styled text, as its first use does). Bounded: a listing whose archive does not fit the
// bounds (a crafted document's references nested past any listing's depth or fanning out past any
// listing's size) has no digest.

#include <QString>

class QMEbayItem;

namespace QMListingContent {

// The BLAKE2b-256 digest of the listing's canonical form, as hex text; empty when the listing has
// none (see above).
QString digest(const QMEbayItem& item);

} // namespace QMListingContent
