#include "Operations/QMAddItemOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAddFixedPriceItemRequestType.h"
#include "DWEBay2/types/EBayAddFixedPriceItemResponseType.h"
#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAddItemResponseType.h"
#include "DWEBay2/types/EBayErrorParameterType.h"
#include "DWEBay2/types/EBayErrorType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLogManager.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMListingUUIDStore.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/text/Sentences.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// eBay's answer to a UUID that an item was listed under before.
constexpr const char* kDuplicateUUIDErrorCode = "488";

// eBay's reply read as the response the call expects, or null when it is no XML of that response.
std::shared_ptr<EBayAbstractResponseType> addItemResponseIn(const std::optional<QByteArray>& reply,
                                                            bool containsVariations)
{
    std::shared_ptr<EBayAbstractResponseType> response;
    if (reply && reply->left(64).toLower().startsWith("<?xml")) {
        if (containsVariations)
            response = EBayAddFixedPriceItemResponseType::requestWithXMLData(*reply);
        else
            response = EBayAddItemResponseType::requestWithXMLData(*reply);
    }
    return response;
}

// The element name of the response the call expects.
QString expectedResponseElement(bool containsVariations)
{
    return containsVariations ? EBayAddFixedPriceItemResponseType::staticClass().elementName()
                              : EBayAddItemResponseType::staticClass().elementName();
}

} // namespace

QMAddItemOperation::QMAddItemOperation(const QMEbayConnectorFactory& connectorFactory, const QVariantMap& itemInfo,
                                       const QString& accountID, bool scheduled, bool verificationPassed)
    : QMGenericAuctionItemOperation(connectorFactory, nullptr, itemInfo, accountID), m_scheduled(scheduled),
      m_verificationPassed(verificationPassed)
{
    m_listingUUID = QMListingUUIDStore::keptUUIDForListing(itemListingIdentity());
    if (m_listingUUID.isNull())
        m_listingUUID = createListingUUID();
    // The user's cancel stops the call in flight like any other (the base class hands the
    // connector the cancel flag): once the request is out, the UUID stays kept and the outcome is
    // reported as unknown, so the next attempt is safe and eBay recognises the item if it is live.
}

QMAddItemOperation::~QMAddItemOperation() = default;

QString QMAddItemOperation::name() const
{
    return dw::localized("Add Item");
}

QString QMAddItemOperation::operationDescription() const
{
    return dw::format(dw::localized("Starting auction for template %@"), itemTitle());
}

QString QMAddItemOperation::verb() const
{
    return itemContainsVariations() ? QStringLiteral("AddFixedPriceItem") : QStringLiteral("AddItem");
}

std::shared_ptr<EBayAbstractRequestType> QMAddItemOperation::addItemRequest() const
{
    std::shared_ptr<EBayAbstractRequestType> request;
    if (itemContainsVariations()) {
        auto fixedPrice = EBayAddFixedPriceItemRequestType::addFixedPriceItemRequestType();
        fixedPrice->setItem(itemType());
        request = fixedPrice;
    } else {
        auto auction = EBayAddItemRequestType::addItemRequestType();
        auction->setItem(itemType());
        request = auction;
    }
    request->addDetailLevel(QStringLiteral("ReturnAll"));
    request->setWarningLevel(ebayWarningLevel());
    return request;
}

std::shared_ptr<QMCategoryAnswerRecord> QMAddItemOperation::categoryAnswers() const
{
    return m_categoryAnswers;
}

void QMAddItemOperation::setCategoryAnswers(std::shared_ptr<QMCategoryAnswerRecord> answers)
{
    m_categoryAnswers = std::move(answers);
}

void QMAddItemOperation::buildItemType(const QMEbayItem& item,
                                       const QMSimpleAddItemRequestFactory::UploadedPictureAddresses& uploadedAddresses)
{
    DW_ASSERT(dw::isMainThread(), "Must be on main thread");
    setItemType(
        QMSimpleAddItemRequestFactory::ebayItemForQMItem(item, accountID(), uploadedAddresses, m_categoryAnswers));
    m_pictureAddresses.clear();
    for (const auto& [picture, address] : uploadedAddresses) {
        if (!address.isEmpty())
            m_pictureAddresses << address;
    }
}

QString QMAddItemOperation::digestOfItem(const EBayItemType& item, const QStringList& pictureAddresses)
{
    QByteArray xml = item.xmlRequestData();
    static const QRegularExpression uuid(QStringLiteral("<UUID>[^<]*</UUID>"));
    QString text = QString::fromUtf8(xml).remove(uuid);
    // The longest first, so that an address that begins another is not cut out of it.
    QStringList addresses = pictureAddresses;
    std::sort(addresses.begin(), addresses.end(),
              [](const QString& left, const QString& right) { return left.size() > right.size(); });
    for (const QString& address : addresses) {
        if (!address.isEmpty())
            text.replace(address, QStringLiteral("(picture)"));
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QMAddItemOperation::ListedEarlier> QMAddItemOperation::listedEarlier() const
{
    std::lock_guard lock(m_responseMutex);
    return m_listedEarlier;
}

void QMAddItemOperation::keepListingUUIDAhead()
{
    std::lock_guard lock(m_keepMutex);
    if (!m_callKeeps && !isCancelled())
        (void)QMListingUUIDStore::keepUUIDForListing(itemListingIdentity(), listingUUID(), itemDocumentPath(), {},
                                                     itemStartedAuctionItemIDs());
}

QString QMAddItemOperation::listingUUID() const
{
    std::lock_guard lock(m_responseMutex);
    return m_listingUUID;
}

bool QMAddItemOperation::outcomeUnknown() const
{
    std::lock_guard lock(m_responseMutex);
    return m_outcomeUnknown;
}

std::shared_ptr<EBayAbstractResponseType> QMAddItemOperation::addItemResponse() const
{
    std::lock_guard lock(m_responseMutex);
    return m_addItemResponse;
}

bool QMAddItemOperation::prepareCall()
{
    const auto item = itemType();
    DW_ASSERT(item != nullptr, "Need itemType");

    const auto entry = QMLogEntry::addItemLogEntryWithTemplateTitle(itemTitle());
    if (m_scheduled)
        entry->setAttribute(true, QLatin1String(kQMScheduledAttribute));
    addLogEntry(entry);
    if (isCancelled()) {
        setCancelledStateForLogEntry(entry);
        return false;
    }

    const auto request = addItemRequest();
    request->setErrorLanguage(errorLanguage());
    if (isCancelled()) {
        setCancelledStateForLogEntry(entry);
        return false;
    }

    // Kept before the request goes out: from then on only eBay's answer tells whether the item is live.
    // Usually kept ahead already, and only read here; a keep ahead still writing is waited for.
    const QString digest = digestOfItem(*item, m_pictureAddresses);
    QMListingUUIDStore::Kept kept;
    {
        std::lock_guard lock(m_keepMutex);
        m_callKeeps = true;
        kept = QMListingUUIDStore::keepUUIDForListing(itemListingIdentity(), listingUUID(), itemDocumentPath(),
                                                      {itemTitle(), digest, itemDocumentPath()},
                                                      itemStartedAuctionItemIDs());
    }
    // Without a kept UUID a lost answer could not be settled: a retry would list the item again.
    if (kept.uuid.isNull()) {
        reportNotSent(kept.problem, entry);
        return false;
    }
    {
        std::lock_guard lock(m_responseMutex);
        m_listingUUID = kept.uuid;
    }
    item->setUUID(kept.uuid);
    m_call = PreparedCall{entry, request, digest, kept.uuid};
    return true;
}

void QMAddItemOperation::internalMain()
{
    // The first run gets the call ready, the record kept on disk above all, and stands aside from
    // the calls under way while it does when the queue lets it: a send slot never waits for the
    // disk. It then goes back in line for a slot of its own; the run after that pause sends.
    if (!m_call) {
        const bool aside = DWNSOperationQueue::leaveWidthForTheRestOfThisRun();
        if (!prepareCall())
            return;
        if (aside)
            return continueAfter(std::chrono::nanoseconds(0));
    }
    const auto& [entry, request, digest, uuid] = *m_call;
    // Cancelled while in line: nothing went out under the kept UUID this time.
    if (isCancelled()) {
        (void)QMListingUUIDStore::attemptEnded(itemListingIdentity(), uuid);
        return setCancelledStateForLogEntry(entry);
    }
    connector()->setSiteID(itemSiteID());
    const auto reply = connector()->sendRequestWithToken(request, verb());
    // The call is over: the record's writing and the answer's reading need no place among the
    // calls under way, which goes to the next call meanwhile.
    DWNSOperationQueue::leaveWidthForTheRestOfThisRun();

    const auto response = addItemResponseIn(reply, itemContainsVariations());
    if (!response || response->ack().isEmpty()) {
        const QString expected = expectedResponseElement(itemContainsVariations());
        // eBay's fault is its answer that it did not take the call: nothing was listed, and the
        // UUID stays kept all the same.
        if (reply && !response && isSOAPFault(*reply)) {
            (void)QMListingUUIDStore::attemptEnded(itemListingIdentity(), uuid);
            const auto envelope = QMErrorEnvelope::errorEnvelopeWithMessage(unreadableReplyMessage(*reply, expected),
                                                                            QLatin1String(kQMErrorSourceEBay), name());
            setErrorEnvelope(envelope);
            entry->setState(QLatin1String(isCancelled() ? kQMLogEntryStateCancel : kQMLogEntryStateFailure));
            entry->setErrorEnvelope(envelope);
            QMLogManager::sharedInstance()->postEntitiesChangedNotificationFromThread();
            setProgress(1.0f);
            return;
        }
        // Whatever the user did meanwhile: once the request is out, the item may be live.
        if (connector()->lastRequestWentOut())
            return reportUnknownOutcome(
                entry, reply && !reply->isEmpty() && !response ? unreadableReplyMessage(*reply, expected) : QString());
        // Nothing reached eBay this time; an earlier attempt may have, so the UUID stays kept.
        (void)QMListingUUIDStore::attemptEnded(itemListingIdentity(), uuid);
        if (isCancelled())
            return setCancelledStateForLogEntry(entry);
        (void)validateReceivedXMLData(std::nullopt, entry);
        return;
    }

    // eBay has answered. Only an answer that settles the item lets the UUID go: listed (with or
    // without warnings), or listed before under this UUID. Any other refusal (an expired token, a
    // system error, a call limit, the item's own faults) may come before eBay looked at the UUID
    // of an item it listed from a lost answer: the next attempt must carry the same UUID, which
    // eBay does not hold against an item it did not list.
    if (takeDuplicateAsListed(*response)) {
        // Read before the record goes: what eBay holds is what went out under the UUID first.
        if (const auto record = QMListingUUIDStore::keptRecordForListing(itemListingIdentity());
            record && record->uuid == uuid)
            compareWithWhatWasSent(record->sent, digest, *response);
    }
    // The record notes the item and stays until the document file holds it: a crash before the
    // save loses nothing, and the document opened next takes the item in.
    if (response->ack() == QLatin1String("Success") || response->ack() == QLatin1String("Warning"))
        (void)QMListingUUIDStore::settleListing(itemListingIdentity(), uuid,
                                                response->valueForKey(QStringLiteral("itemID")).toString());
    else
        (void)QMListingUUIDStore::attemptEnded(itemListingIdentity(), uuid);
    {
        std::lock_guard lock(m_responseMutex);
        m_addItemResponse = response;
    }

    promoteEBayMessageToWarning(*response);
    if (response->ack() == QLatin1String("Success")) {
        setSuccessStateForLogEntry(entry);
    } else if (response->ack() == QLatin1String("Warning") && m_verificationPassed) {
        setState(QLatin1String(kQMLogEntryStateWarning), entry);
    } else {
        completeOperationWithFailedResponse(response, entry);
    }
    setProgress(1.0f);
}

void QMAddItemOperation::reportNotSent(const QString& problem, const QMLogEntryPtr& entry)
{
    const QString message =
        dw::format(dw::localized("“%@” was not listed: %@ Only the verification and any pictures went to eBay; the "
                                 "listing itself was not sent."),
                   itemTitle(), problem);
    const auto envelope = QMErrorEnvelope::errorEnvelopeWithMessage(message, QLatin1String(kQMErrorSourceEBay), name());
    setErrorEnvelope(envelope);
    entry->setState(QLatin1String(kQMLogEntryStateFailure));
    entry->setErrorEnvelope(envelope);
    QMLogManager::sharedInstance()->postEntitiesChangedNotificationFromThread();
    setProgress(1.0f);
}

bool QMAddItemOperation::isSOAPFault(const QByteArray& reply)
{
    // A fault's envelope names its SOAP namespace; an AddItem reply never holds a Fault element.
    return reply.contains("Fault") && (reply.contains("http://schemas.xmlsoap.org/soap/envelope/") ||
                                       reply.contains("http://www.w3.org/2003/05/soap-envelope"));
}

void QMAddItemOperation::reportUnknownOutcome(const QMLogEntryPtr& entry, const QString& whatArrived)
{
    {
        std::lock_guard lock(m_responseMutex);
        m_outcomeUnknown = true;
    }
    // A cancel is the seller's own: the answer was not waited for, not lost.
    const QString opening = isCancelled()
                                ? dw::localized("“%@” was sent to eBay, and the upload was cancelled before eBay’s "
                                                "answer came.")
                                : dw::localized("“%@” was sent to eBay, but no answer could be read.");
    QString message = dw::format(opening + u' ' +
                                     dw::localized("It may already be listed: look at your eBay selling overview "
                                                   "before you list it any other way. Listing it again from here is "
                                                   "safe, because eBay recognises it and does not list it twice."),
                                 itemTitle());
    message = dw::joinSentences(dw::joinSentences(message, connector()->lastStopReason()), whatArrived);
    const auto envelope = QMErrorEnvelope::errorEnvelopeWithMessage(message, QLatin1String(kQMErrorSourceEBay), name());
    setErrorEnvelope(envelope);
    entry->setState(QLatin1String(isCancelled() ? kQMLogEntryStateCancel : kQMLogEntryStateFailure));
    entry->setErrorEnvelope(envelope);
    QMLogManager::sharedInstance()->postEntitiesChangedNotificationFromThread();
    setProgress(1.0f);
}

void QMAddItemOperation::compareWithWhatWasSent(const QMListingUUIDStore::Sent& sent, const QString& digest,
                                                const EBayAbstractResponseType& response)
{
    // A record of an older version does not know what was sent: nothing to tell then.
    if (sent.isEmpty())
        return;
    ListedEarlier earlier;
    earlier.itemID = response.valueForKey(QStringLiteral("itemID")).toString();
    earlier.titleSent = sent.title;
    earlier.contentDiffers = sent.digest != digest;
    earlier.sentFromAnotherFile = !sent.documentPath.isEmpty() && sent.documentPath != itemDocumentPath();
    // Sent from another file with the same content, it is this document moved (or a copy that
    // differs in nothing): eBay holds what it says.
    if (!earlier.contentDiffers)
        return;
    dw::consoleWrite(
        dw::format("QMAddItemOperation: item %@ holds “%@” as it was sent before", earlier.itemID, earlier.titleSent));
    std::lock_guard lock(m_responseMutex);
    m_listedEarlier = earlier;
}

bool QMAddItemOperation::takeDuplicateAsListed(EBayAbstractResponseType& response)
{
    const auto& errors = response.errorss();
    if (!errors || response.ack() == QLatin1String("Success"))
        return false;
    QString itemID;
    for (const auto& error : *errors) {
        if (!error || error->errorCode().trimmed() != QLatin1String(kDuplicateUUIDErrorCode) ||
            !error->errorParameterss())
            continue;
        // The item listed under the UUID is the second parameter ("1"; "0" names the application).
        const auto& parameters = *error->errorParameterss();
        for (qsizetype index = 0; index < parameters.size(); ++index) {
            const auto& parameter = parameters.at(index);
            if (parameter &&
                (parameter->paramID() == QLatin1String("1") || (parameter->paramID().isNull() && index == 1)))
                itemID = parameter->value().trimmed();
        }
    }
    if (itemID.isEmpty())
        return false;
    dw::consoleWrite(dw::format("QMAddItemOperation: eBay listed this item before as %@", itemID));
    if (auto* auction = dynamic_cast<EBayAddItemResponseType*>(&response))
        auction->setItemID(itemID);
    else if (auto* fixedPrice = dynamic_cast<EBayAddFixedPriceItemResponseType*>(&response))
        fixedPrice->setItemID(itemID);
    else
        return false;
    response.setErrorss(nullptr);
    response.setAck(QStringLiteral("Success"));
    return true;
}
