#pragma once
// The UUIDs under which listings went to eBay while their outcome is not known.
//
// eBay lists an item only once per UUID: a second AddItem with the same UUID is refused with
// error 488 ("Duplicate UUID used"), which names the item already listed. That makes a retry
// safe only if it carries the UUID of the attempt whose answer was lost. So a listing's UUID is
// kept here from before its AddItem call goes out (from the start of its picture uploads, so that
// writing it is not part of the call) until eBay's answer settles the item (listed, with or
// without warnings, or refused as listed before); every attempt meanwhile (a retry in the
// application, after a reopen of the document, a restart or a crash, in qv-upload) sends the same
// one. It is kept under the listing's lasting identity (QMEbayItem::listingIdentity(), saved in
// the document), not under its unique ID, which every open of the document renews. The store is a
// folder "ListingUUIDs" in the application support folder, one small file per listing, so the
// application and the tools of the same user share it.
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
//     QMListingUUIDStore::forgetUUIDForListing(identity, kept.uuid);   // only once eBay settled the item
//
// Any thread; the calls of one process for one listing are serialised, and each file is replaced
// atomically.

#include <QString>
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
    };

    struct Kept
    {
        QString uuid;    // null when the listing must not go out
        QString problem; // why not, in the seller's words
    };

    static QString folderPath();

    // The record kept for the listing; none when there is none (or its file holds no UUID).
    static std::optional<Record> keptRecordForListing(const QString& identity);
    // The UUID kept for the listing; null when none is.
    static QString keptUUIDForListing(const QString& identity);
    // The UUID kept for the listing, or else `candidate`, which is kept from now on for the
    // document file `documentPath` (empty: none). A record that names a file which is gone, or
    // none, is taken over for this one. Null, with the reason, when the UUID cannot be written
    // (the listing must not go out: a lost answer could then not be settled by a retry), or when
    // the record names another file that still exists (this document is a copy of it).
    // `sent`, when given, is noted as what goes out under the UUID unless the record notes an
    // earlier sending already (eBay holds the first item that reached it).
    static Kept keepUUIDForListing(const QString& identity, const QString& candidate,
                                   const QString& documentPath = QString(), const Sent& sent = Sent());
    // The record of a listing whose document was moved names the new file from now on; false
    // when there is no record or it cannot be rewritten.
    static bool moveListingToDocument(const QString& identity, const QString& documentPath);
    // The record of a listing that went out before its document had a file names no file: the
    // first file the document is saved to is the original, and the record names it from now on
    // (a copy of it is then told from it). A record that names a file stays as it is. False when
    // there is no such record or it cannot be rewritten.
    static bool nameFirstDocumentOfListing(const QString& identity, const QString& documentPath);
    // Drops the listing's UUID once eBay has settled the item, when it is still `uuid`.
    static void forgetUUIDForListing(const QString& identity, const QString& uuid);
};
