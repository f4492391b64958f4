#pragma once
// What eBay made of the document's listing, as the document shows and keeps it: the item number
// at the foot of the window, the items listed from the document that its file does not hold yet
// (taken in from the listing's UUID record), the record told when the file holds them, and the
// seller's choice to list a copy as an item of its own. One per document
// (QMBDocument::listingOutcome()); main thread. It reaches its document only through its Host.

#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QMBDocumentSubmission;
class QMEbayItem;
class QStatusBar;
class QWidget;

class QMBListingOutcome
{
public:
    // What the outcome may reach of its document: the listing and its file, the window's foot and
    // edited mark, and the road to eBay for a copy listed as a new item.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The document's listing; never null.
        virtual const std::shared_ptr<QMEbayItem>& item() const = 0;
        // The document's file; empty while it is untitled.
        virtual QString fileName() const = 0;
        // The window the outcome's alerts and its label belong to, and the bar at its foot.
        virtual QWidget& window() = 0;
        virtual QStatusBar& statusBar() = 0;
        // The listing's edited flag set, and the window's edited mark shown as the listing's.
        virtual void setItemWasChanged(bool changed) = 0;
        virtual void showEditedMark() = 0;
        virtual QMBDocumentSubmission& submission() = 0;
    };

    explicit QMBListingOutcome(Host& document) : m_document(document) {}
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
    // is marked edited, and the seller is told. An attempt whose answer never came (the program
    // ended while eBay had it) is told too, with what to do. A record of another file (this one is
    // a copy) is left alone.
    void takeOutcomeKeptForListing();
    // The file at `path` now holds the items listed from the listing: the listing's UUID record
    // may go once it settled.
    void documentSaved(const QString& path);
    // The seller's choice after eBay took this listing for one sent before from another file (its
    // item `takenFor`): it becomes a listing of its own (to be saved with the document), no longer
    // counts that item as its own, and is listed as a new item.
    bool listAsNewItem(const QString& takenFor);

private:
    // The seller is told that the document holds the items eBay listed from it, taken in from the
    // UUID record, and that saving keeps them.
    void tellItemsTakenIn(const QStringList& itemIDs);
    // The seller is told that an attempt's answer never came: the item may be live.
    void tellAnswerNeverCame();

    Host& m_document;
    QLabel* m_listedItemLabel = nullptr;
};
