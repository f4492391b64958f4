#pragma once
// Lists one listing on eBay: sends "AddItem" (or "AddFixedPriceItem" for an item with variations)
// with the eBay item that its envelope built, with the uploaded picture addresses, on the main
// thread, and keeps eBay's reply, from which the document takes the new item number and fees.
//
// The item goes out under a listing UUID, by which eBay recognises the same listing sent twice.
// It is the listing's: kept in QMListingUUIDStore under the listing's lasting identity (which a
// reopen of the document keeps, unlike the unique ID) from before the request goes out until
// eBay's answer settles the item, so that every attempt for a listing whose answer was lost (a
// dropped connection, a quit while the call was in flight, a crash) sends the same one and eBay
// cannot list the item twice. eBay's answer to such a retry, error 488 "Duplicate UUID
// used", names the item listed before: it counts as the listing, with that item number, as if the
// first answer had arrived. Only that, or a listing with or without warnings, settles the UUID
// (the record then notes the item until the document file holds it, QMListingUUIDStore):
// a refusal (an expired token, a system error, a call limit, a SOAP fault, the item's own faults)
// may come before eBay looked at the UUID of an item it listed from a lost answer. When the UUID
// cannot be kept (its folder cannot be written, or the document is a copy of one whose answer is
// outstanding) nothing is sent, and the error says why. When the request went out and no answer
// could be read, the error says that the item may already be listed; so does a cancel once the
// request is out (a cancel stops the call within about a second, like a quit): the UUID stays
// kept, and listing the item again is safe.
//
//     auto add = std::make_shared<QMAddItemOperation>(factory, item->infoDictionaryForOperations(), accountID,
//                                                     false, true);
//     add->buildItemType(*item, uploadedAddresses);          // main thread, after the picture uploads
//     queue.addOperation(add);
//     ... after the ended notification: add->addItemResponse()
//
// Accessors may be used from any thread.

#include "Operations/QMGenericAuctionItemOperation.h"
#include "Operations/QMSimpleAddItemRequestFactory.h"
#include "model/QMListingUUIDStore.h"

#include <QStringList>
#include <optional>

class EBayAbstractRequestType;
class EBayAbstractResponseType;
class EBayItemType;
class QMCategoryAnswerRecord;
class QMEbayItem;

class QMAddItemOperation : public QMGenericAuctionItemOperation
{
public:
    // A new operation without item type, with the UUID kept for the listing or else a new one.
    QMAddItemOperation(const QMEbayConnectorFactory& connectorFactory, const QVariantMap& itemInfo,
                       const QString& accountID, bool scheduled, bool verificationPassed);
    ~QMAddItemOperation() override;

    QString name() const override;
    QString operationDescription() const override;

    // The call and its classes, by whether the item has variations; assert "Need itemType".
    QString verb() const;
    // The request with the item, detail level "ReturnAll" and the warning level.
    std::shared_ptr<EBayAbstractRequestType> addItemRequest() const;

    // Builds the item type from the live listing with the uploaded picture addresses, asking the
    // category data through the operation's answer record (the verification's, in an upload): what
    // the verified request was built from is what this one is built from. Throws
    // QMCategoryDataUnanswered (nothing built) when a question the record does not hold cannot be
    // answered now. Main thread.
    void buildItemType(const QMEbayItem& item,
                       const QMSimpleAddItemRequestFactory::UploadedPictureAddresses& uploadedAddresses);
    std::shared_ptr<QMCategoryAnswerRecord> categoryAnswers() const;
    void setCategoryAnswers(std::shared_ptr<QMCategoryAnswerRecord> answers);

    bool scheduled() const { return m_scheduled; }
    bool verificationPassed() const { return m_verificationPassed; }
    // The UUID the item is (or was) sent under; the one kept for the listing once it is sent.
    QString listingUUID() const;
    // Keeps the UUID for the listing now, while the pictures upload, so that the store's flush to
    // disk is not part of the call: the call then finds the UUID kept and sends at once (without
    // this, the call keeps it itself). Any thread. Once the call has begun it does nothing, so a
    // late one never keeps a UUID that eBay's answer has released.
    void keepListingUUIDAhead();
    // The request went out and no answer was read (lost, stopped, cancelled): the item may be listed.
    bool outcomeUnknown() const;
    // The parsed reply; null until one was read.
    std::shared_ptr<EBayAbstractResponseType> addItemResponse() const;

    // eBay's 488 settled the listing with an item that went out under its UUID before with another
    // content than this attempt's: what eBay holds is what was sent then, not the listing as it is
    // now. Sent from another file, this document may be a copy whose original is gone.
    struct ListedEarlier
    {
        QString itemID;
        QString titleSent;
        bool contentDiffers = false;
        bool sentFromAnotherFile = false;
    };
    // Set once such a 488 settled the listing; none otherwise.
    std::optional<ListedEarlier> listedEarlier() const;

    // A digest of an eBay item as it goes out, without what differs from one attempt to the next
    // of the same listing: its UUID, and the addresses its pictures were uploaded to (which the
    // description may quote too).
    static QString digestOfItem(const EBayItemType& item, const QStringList& pictureAddresses);

protected:
    void internalMain() override;

private:
    // What the first run made ready for the call: the log entry, the request, the digest of the
    // item and the UUID kept for it.
    struct PreparedCall
    {
        QMLogEntryPtr entry;
        std::shared_ptr<EBayAbstractRequestType> request;
        QString digest;
        QString uuid;
    };
    // Adds the log entry, builds the request and keeps the UUID with what goes out; false (the
    // operation reported why) when nothing may be sent.
    bool prepareCall();
    // The request went out and no answer could be read: the error says so (with what arrived
    // instead, when something did), the UUID stays kept.
    void reportUnknownOutcome(const QMLogEntryPtr& entry, const QString& whatArrived = QString());
    // The UUID could not be kept, or the listing is a copy of one that waits for eBay: nothing goes out.
    void reportNotSent(const QString& problem, const QMLogEntryPtr& entry);
    static bool isSOAPFault(const QByteArray& reply);
    // eBay's refusal of a UUID it has listed an item under: the reply becomes that listing's.
    static bool takeDuplicateAsListed(EBayAbstractResponseType& response);
    // After a 488: what the record says was sent, against this attempt.
    void compareWithWhatWasSent(const QMListingUUIDStore::Sent& sent, const QString& digest,
                                const EBayAbstractResponseType& response);

    const bool m_scheduled;
    const bool m_verificationPassed;
    std::shared_ptr<QMCategoryAnswerRecord> m_categoryAnswers; // set before the operation is queued
    // Orders keepListingUUIDAhead() before the call's own keep, never after it.
    std::mutex m_keepMutex;
    bool m_callKeeps = false;
    mutable std::mutex m_responseMutex;
    QString m_listingUUID;
    bool m_outcomeUnknown = false;
    std::shared_ptr<EBayAbstractResponseType> m_addItemResponse;
    std::optional<ListedEarlier> m_listedEarlier;
    // Set on the main thread before the operation runs.
    QStringList m_pictureAddresses;
    // Only the operation's own runs, one at a time, touch it.
    std::optional<PreparedCall> m_call;
};
