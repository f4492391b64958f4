#pragma once
// The UUIDs under which listings went to eBay while their outcome is not known, and the outcomes
// that no document file holds yet.
//
// eBay lists an item only once per UUID: a second AddItem with the same UUID is refused with
// error 488 ("Duplicate UUID used"), which names the item already listed. That makes a retry
// safe only if it carries the UUID of the attempt whose answer was lost. So a listing's UUID is
// kept here, on disk, before its AddItem call can go out (from the start of its picture uploads,
// so that writing it is not part of the call) until eBay's answer settles the item (listed, with
// or without warnings, or refused as listed before); every attempt meanwhile (a retry in the
// application, after a reopen of the document, a restart or a crash, in qv-upload) sends the same
// one. The answer does not end the record: it notes the item eBay listed (the record is settled)
// and stays until the document file it names holds that item (a save, documentHoldsOutcome()),
// so that a crash before the save, or a tool that never writes the document, loses nothing: the
// document opened next takes the item in. A settled record keeps no UUID for the next attempt,
// which is a new listing. It is kept under the listing's lasting identity (QMEbayItem::listingIdentity(), saved in
// the document), not under its unique ID, which every open of the document renews. The store is a
// folder "ListingRecords" in the application support folder, one small file per listing, so the
// application and the tools of the same user share it. Older versions kept it in "ListingUUIDs",
// beside the lock file of every listing they ever sent; the first listing a program keeps moves
// the records found there in, and the folder goes once it is empty (a folder that once held that
// many names would cost more at every write for good). Until then a record is read where it lies.
//
// A record also names the document file the UUID was kept for (its canonical path; none for a
// listing that had no file). A copy of that file holds the same identity, and must not go out
// under the original's UUID, or eBay would answer the copy with the original's item: while the
// named file exists, another file holding the identity is a copy (QMListingPreparation gives it an
// identity of its own before anything is sent, and a keep for it is refused). When the named file
// is gone, the document was renamed or moved: the record follows it. A listing sent before its
// document had a file names none until the document is first saved; the record then names that
// file. A record of an older version holds the UUID alone; it is taken for whichever document
// keeps it next.
//
// A record also keeps what went out under the UUID (the title, a digest of the item and the file
// it was sent from), so that eBay's 488 for a listing changed since, or sent from another file,
// can tell the seller what eBay holds rather than take the document for it.
//
// The records live in this home (user account and computer) only: the document does not carry its
// pending UUID. A document cannot tell whether it is the file that sent it or a copy made after
// the answer came, and a copy carrying the original's UUID would be answered with the original's
// item. So a retry after a lost answer is safe from the home that sent it.
//
//     const QString identity = item->listingIdentity();
//     const auto kept = QMListingUUIDStore::keepUUIDForListing(identity, QMAddItemOperation::createListingUUID(),
//                                                              item->documentPath());
//     if (kept.uuid.isNull()) ... nothing may be sent: kept.problem says why
//     item->setUUID(kept.uuid);
//     ... send, read the answer ...
//     QMListingUUIDStore::settleListing(identity, kept.uuid, itemID);   // only once eBay settled the item
//     QMListingUUIDStore::attemptEnded(identity, kept.uuid);            // refused, or it never left
//     ... the document takes the item in and is saved to its file ...
//     QMListingUUIDStore::documentHoldsOutcome(identity, item->documentPath(), item->startedAuctionItemIDs());
//
// Any thread; the changes of one listing's record are serialised within a process and between
// the programs of the user (a lock file beside the record, which goes with it, see
// dw::InterProcessLock), and each file is replaced atomically, so reads take no lock. A change
// never waits for long: one that another program holds the listing's lock through (stopped,
// stuck in a slow file system) fails after a moment, naming that program (a shorter one on the
// main thread).

#include <QString>
#include <QStringList>
#include <optional>

class QMListingUUIDStore
{
public:
    // What went out under the UUID; empty when nothing was sent yet (or the record is older).
    struct Sent
    {
        QString title;
        QString digest;       // QMAddItemOperation::digestOfItem() of the item sent
        QString documentPath; // the file it was sent from; empty when it had none
        bool isEmpty() const { return digest.isEmpty(); }
    };

    struct Record
    {
        QString uuid;
        QString documentPath; // empty when the record names no file
        Sent sent;
        // The items eBay listed under this identity that the document file does not hold yet.
        QStringList listedItemIDs;
        // eBay's answer settled `uuid`: no attempt waits for an answer, the next is a new listing.
        bool settled = false;
        // An attempt under `uuid` went out (or was about to) and no answer to it was read yet: the
        // program may have ended meanwhile, or the answer was lost.
        bool awaitingAnswer = false;
        // An earlier attempt under `uuid` never had its answer: the item may be listed, whatever
        // the later attempts were answered (a refusal may come before eBay looks at the UUID).
        bool answerLost = false;
    };

    struct Kept
    {
        QString uuid;    // null when the listing must not go out
        QString problem; // why not, in the seller's words
    };

    static QString folderPath();
    // Where older versions kept the records; none once they have all been moved in.
    static QString olderFolderPath();

    // The record kept for the listing, settled or not; none when there is none (or its file holds
    // no UUID).
    static std::optional<Record> keptRecordForListing(const QString& identity);
    // The UUID kept for the listing while its outcome is not known; null when none is.
    static QString keptUUIDForListing(const QString& identity);
    // The UUID kept for the listing, or else `candidate`, which is kept from now on for the
    // document file `documentPath` (empty: none). A record that names a file which is gone, or
    // none, is taken over for this one. Null, with the reason, when the UUID cannot be written
    // (the listing must not go out: a lost answer could then not be settled by a retry), or when
    // the record names another file that still exists (this document is a copy of it). A settled
    // record takes the candidate as a new attempt and keeps the items no document holds yet.
    // `sent`, when given, is noted as what goes out under the UUID unless the record notes an
    // earlier sending already (eBay holds the first item that reached it). A settled record whose
    // listed items are not all among `heldItemIDs` (the items the document being sent holds) is
    // refused, naming them: another program, or a run that never saved the document, listed it, and
    // this attempt would list it again. The keep is whole between programs: two that keep at once
    // get the same UUID.
    static Kept keepUUIDForListing(const QString& identity, const QString& candidate,
                                   const QString& documentPath = QString(), const Sent& sent = Sent(),
                                   const QStringList& heldItemIDs = QStringList());
    // The items the settled record of the listing names that `heldItemIDs` lacks: what was listed
    // on eBay that the document has not taken in. Empty when there are none (or no settled record).
    static QStringList itemsListedElsewhere(const QString& identity, const QStringList& heldItemIDs);
    // The record of a listing whose document was moved names the new file from now on; false
    // when there is no record or it cannot be rewritten.
    static bool moveListingToDocument(const QString& identity, const QString& documentPath);
    // The record of a listing that went out before its document had a file names no file: the
    // first file the document is saved to is the original, and the record names it from now on
    // (a copy of it is then told from it). A record that names a file stays as it is. False when
    // there is no such record or it cannot be rewritten.
    static bool nameFirstDocumentOfListing(const QString& identity, const QString& documentPath);
    // eBay settled the item sent under `uuid` (when the record still keeps it), listing `itemID`
    // (empty: none to keep). False when the record cannot be rewritten.
    static bool settleListing(const QString& identity, const QString& uuid, const QString& itemID);
    // The document file `documentPath` now holds `heldItemIDs` (it was saved): those items go
    // from the listing's record, and a settled record with none left goes. A record that names
    // another file which still exists is that file's (this one is a copy) and stays as it is.
    static void documentHoldsOutcome(const QString& identity, const QString& documentPath,
                                     const QStringList& heldItemIDs);
    // The record is the document file's: it names that file, none, or one that is gone (the
    // document was moved), so a copy never takes another file's outcome. A listing without a file
    // (empty path) is taken for the record's.
    static bool recordBelongsToDocument(const Record& record, const QString& documentPath);
    // The attempt under `uuid` ended without eBay settling the item: eBay refused it, or it never
    // left. No answer is awaited for it any more; an earlier attempt's answer that never came stays
    // noted. False when the record cannot be rewritten.
    static bool attemptEnded(const QString& identity, const QString& uuid);
    // An attempt of the listing (of this document file) went to eBay, or was about to, and its
    // answer never came, nor did a later one settle it: the item may already be listed.
    static bool answerOutstanding(const QString& identity, const QString& documentPath);
    // What the seller is told of such an attempt, and what to do: look at the eBay selling
    // overview; listing again from this home is safe (the same UUID goes out).
    static QString answerOutstandingAdvice();
    // What a tool says, after the document's name, of a document whose listing's attempt never had
    // its answer (answerOutstanding() for the listing of the file `documentPath`): the item may be
    // listed, and what to do. Empty when no answer is outstanding.
    static QString answerOutstandingNotice(const QString& identity, const QString& documentPath);
};
