#pragma once
// What eBay made of the document's listing, as the document shows and keeps it: the item number
// at the foot of the window, the items listed from the document that its file does not hold yet
// (taken in from the listing's UUID record), the record told when the file holds them, and the
// seller's choice to list a copy as an item of its own. One per document
// (QMBDocument::listingOutcome()); main thread.

#include <QString>

class QLabel;
class QMBDocument;

class QMBListingOutcome
{
public:
    explicit QMBListingOutcome(QMBDocument& document) : m_document(document) {}
    QMBListingOutcome(const QMBListingOutcome&) = delete;
    QMBListingOutcome& operator=(const QMBListingOutcome&) = delete;

    // The item number of a listed listing (its state "uploaded before" and its item field), shown
    // at the foot of the window until the seller changes the listing; hidden otherwise.
    void updateListedItemLabel();
    // The seller changed the listing (`key`): the item on eBay no longer shows it.
    void listingChangedBySeller(const QString& key);
    // The items eBay listed from this document that its file does not hold (the program ended,
    // or the document was closed unsaved, after eBay's answer; or a tool listed it) are taken in
    // from the listing's UUID record: the listing reads as uploaded before, with the item number,
    // is marked edited, and the seller is told. A record of another file (this one is a copy)
    // is left alone.
    void takeOutcomeKeptForListing();
    // The file at `path` now holds the items listed from the listing: the listing's UUID record
    // may go once it settled.
    void documentSaved(const QString& path);
    // The seller's choice after eBay took this listing for one sent before from another file (its
    // item `takenFor`): it becomes a listing of its own (to be saved with the document), no longer
    // counts that item as its own, and is listed as a new item.
    bool listAsNewItem(const QString& takenFor);

private:
    QMBDocument& m_document;
    QLabel* m_listedItemLabel = nullptr;
};
