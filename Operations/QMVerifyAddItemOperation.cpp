/*
 * Runs eBay's check of one listing without listing it and keeps the answer. The worker first needs
 * the built item: prepareItemTypeAhead may have built it on the main thread already, otherwise
 * verifyAddItemRequest has the delegate build it there while the worker waits, and waits out a
 * busy refusal until the answer record's deadline. newRequest then wraps the item, internalMain
 * sends it and reads the reply as the class matching verb(), then stores the response, the fee
 * record and the listing fee. All fields are shared between threads under m_fieldsMutex.
 */
#include "Operations/QMVerifyAddItemOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayFeeType.h"
#include "DWEBay2/types/EBayFeesType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayVerifyAddFixedPriceItemRequestType.h"
#include "DWEBay2/types/EBayVerifyAddFixedPriceItemResponseType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "DWEBay2/types/EBayVerifyAddItemResponseType.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "model/QMCategoryAnswerRecord.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "model/QMStoredAmount.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"

#include <chrono>
#include <exception>
#include <optional>

namespace {

// These two fees stay in the fee record even when eBay reports them as 0; any other zero fee is
// dropped.
const QLatin1String kInsertionFee("InsertionFee");
const QLatin1String kListingFee("ListingFee");

// "InsertionFee" is shown as "Insertion Fee".
QString feeDisplayName(const QString& name)
{
    // "InsertionFee" loses its last three characters and gets " Fee", giving "Insertion Fee". A
    // name without that ending is returned unchanged.
    if (name.endsWith(QLatin1String("Fee")))
        return name.left(name.size() - 3) + QStringLiteral(" Fee");
    return name;
}

} // namespace

// Each operation starts with an empty answer record of its own; setCategoryAnswers replaces it
// when an upload shares its record with the listing call.
QMVerifyAddItemOperation::QMVerifyAddItemOperation(const QMEbayConnectorFactory& connectorFactory,
                                                   const QVariantMap& itemInfo, const QString& accountID)
    : QMGenericEbayItemTypeOperation(connectorFactory, itemInfo, accountID),
      m_categoryAnswers(QMCategoryAnswerRecord::make())
{}

// Returns the shared pointer, so the caller keeps the record even if setCategoryAnswers later
// swaps it.
std::shared_ptr<QMCategoryAnswerRecord> QMVerifyAddItemOperation::categoryAnswers() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_categoryAnswers;
}

void QMVerifyAddItemOperation::setCategoryAnswers(std::shared_ptr<QMCategoryAnswerRecord> answers)
{
    std::lock_guard lock(m_fieldsMutex);
    m_categoryAnswers = std::move(answers);
}

QMVerifyAddItemOperation::~QMVerifyAddItemOperation() = default;

QString QMVerifyAddItemOperation::name() const
{
    return dw::localized("Verify Item");
}

QString QMVerifyAddItemOperation::operationDescription() const
{
    return dw::format(dw::localized("Verifying template %@"), itemTitle());
}

QString QMVerifyAddItemOperation::verb() const
{
    // Must agree with newRequest and with the response class internalMain parses, since all three
    // decide by itemContainsVariations().
    return itemContainsVariations() ? QStringLiteral("VerifyAddFixedPriceItem") : QStringLiteral("VerifyAddItem");
}

std::shared_ptr<EBayAbstractRequestType> QMVerifyAddItemOperation::newRequest() const
{
    // Both branches put in itemType() unchecked, so the item must be built before this is called.
    if (itemContainsVariations()) {
        auto request = EBayVerifyAddFixedPriceItemRequestType::verifyAddFixedPriceItemRequestType();
        request->setItem(itemType());
        return request;
    }
    auto request = EBayVerifyAddItemRequestType::verifyAddItemRequestType();
    request->setItem(itemType());
    return request;
}

void QMVerifyAddItemOperation::setDelegate(const std::weak_ptr<QMVerifyAddItemOperationDelegate>& delegate)
{
    std::lock_guard lock(m_fieldsMutex);
    m_delegate = delegate;
}

std::shared_ptr<QMEbayItem> QMVerifyAddItemOperation::itemWithUniqueID(const QString& uniqueID) const
{
    // The delegate is taken under the lock, but the call is made after the lock is released. A
    // delegate that reads this operation's accessors would otherwise block on the same
    // non-recursive mutex.
    std::shared_ptr<QMVerifyAddItemOperationDelegate> delegate;
    {
        std::lock_guard lock(m_fieldsMutex);
        delegate = m_delegate.lock();
    }
    DW_ASSERT(delegate != nullptr, "Need delegate");
    auto item = delegate->itemWithUniqueID(*this, uniqueID);
    DW_ASSERT(item != nullptr, "Item must be returned by delegate");
    return item;
}

void QMVerifyAddItemOperation::prepareVerifyAddItemItemType()
{
    DW_ASSERT(dw::isMainThread(), "Must be on main thread");
    // Unlike prepareItemTypeAhead, a missing delegate or listing here trips an assertion. An
    // exception from the delegate's build, such as QMCategoryDataUnanswered, is not caught here
    // and passes to the caller.
    const auto item = itemWithUniqueID(itemUniqueID());
    std::shared_ptr<QMVerifyAddItemOperationDelegate> delegate;
    {
        std::lock_guard lock(m_fieldsMutex);
        delegate = m_delegate.lock();
    }
    DW_ASSERT(delegate != nullptr, "Need delegate");
    auto itemType = delegate->itemTypeForVerifyAddItemOperation(*this, *item, useGeneratedEPSImageURLs(), accountID());
    DW_ASSERT(itemType != nullptr, "ItemType must be returned by delegate");
    setItemType(itemType);
}

bool QMVerifyAddItemOperation::prepareItemTypeAhead()
{
    dw::assertMainThread();
    // Nothing is built twice, and nothing is built for an operation that is already cancelled or
    // over.
    if (itemType() || isCancelled() || isFinished())
        return false;
    std::shared_ptr<QMVerifyAddItemOperationDelegate> delegate;
    {
        std::lock_guard lock(m_fieldsMutex);
        delegate = m_delegate.lock();
    }
    // A delegate that is gone or a listing that is closed gives false rather than an assertion,
    // because this build is optional.
    const auto item = delegate ? delegate->itemWithUniqueID(*this, itemUniqueID()) : nullptr;
    if (!item)
        return false;
    try {
        // Any std::exception is swallowed so that verifyAddItemRequest builds again and reports
        // the failure.
        setItemType(delegate->itemTypeForVerifyAddItemOperation(*this, *item, useGeneratedEPSImageURLs(), accountID()));
    } catch (const std::exception&) {
        return false;
    }
    return itemType() != nullptr;
}

std::shared_ptr<EBayAbstractRequestType> QMVerifyAddItemOperation::verifyAddItemRequest()
{
    // Usually built ahead by the operation manager while the main thread was free.
    while (!itemType()) {
        std::optional<QMCategoryDataUnanswered> held;
        // The lambda checks itemType() again because the main thread may have built the item ahead
        // between the loop test and this run. Only a Busy refusal is copied out into held; any
        // other refusal is rethrown inside the lambda.
        dw::runOnMainAndWait([this, &held] {
            if (itemType())
                return;
            try {
                prepareVerifyAddItemItemType();
            } catch (const QMCategoryDataUnanswered& refused) {
                if (refused.state() != QMCategoryDataState::Busy)
                    throw;
                held.emplace(refused);
            }
        });
        // With no busy refusal held, the item was built, so the loop ends.
        if (!held)
            break;
        // Another program holds the category stores: this worker, not the windows' thread, waits
        // for it to let go, within the bound of the seller's action; then the item is built again.
        // Past the bound (the holder took the stores again as soon as it let go) the build is not
        // tried again.
        const auto answers = categoryAnswers();
        // The held refusal is thrown when the deadline has already passed, when the stores are not
        // readable by the deadline, or when the wait ends early through cancelFlag() or the
        // operation is cancelled. Otherwise the loop builds again.
        if (std::chrono::steady_clock::now() >= answers->deadline() ||
            !answers->waitUntilReadable(siteID(), answers->deadline(), cancelFlag()) || isCancelled())
            throw *held;
    }
    DW_ASSERT(itemType() != nullptr, "Need itemType");
    auto request = newRequest();
    DW_ASSERT(request != nullptr, "request nil");
    request->addDetailLevel(QStringLiteral("ReturnAll"));
    request->setWarningLevel(ebayWarningLevel());
    // The site is set on the connector here, so the send that follows goes to the listing's site.
    connector()->setSiteID(siteID());
    return request;
}

void QMVerifyAddItemOperation::setFeesFromEbayFeesType(const std::shared_ptr<EBayFeesType>& fees)
{
    // The record always holds the unique ID and title, even when the reply carries no fees.
    QVariantMap record{{QStringLiteral("uniqueID"), itemUniqueID()}, {QStringLiteral("title"), itemTitle()}};
    const QString currency = currencyName();
    if (fees && fees->fees()) {
        for (const auto& fee : *fees->fees()) {
            if (!fee)
                continue;
            // A fee without an amount counts as 0. A zero fee of another name is skipped, while
            // InsertionFee at 0 with currency "US Dollar" becomes "US Dollar 0.00".
            const double value = fee->fee() ? fee->fee()->contents() : 0;
            if (value <= 0 && fee->name() != kInsertionFee && fee->name() != kListingFee)
                continue;
            const QString text =
                currency.isEmpty() ? dw::format("%.2lf", value) : dw::format("%@ %.2lf", currency, value);
            record.insert(feeDisplayName(fee->name()), text);
        }
    }
    // The whole record is replaced at once, so readers never see a half-filled record.
    std::lock_guard lock(m_fieldsMutex);
    m_fees = record;
}

void QMVerifyAddItemOperation::internalMain()
{
    DW_ASSERT(!itemUniqueID().isEmpty(), "Need itemUniqueID");
    DW_ASSERT(!itemTitle().isEmpty(), "Need itemTitle");

    const auto request = verifyAddItemRequest();
    const auto entry = QMLogEntry::verifyAddItemLogEntryWithTemplateTitle(itemTitle());
    addLogEntry(entry);
    request->setErrorLanguage(errorLanguage());
    const auto reply = sendRequestWithTokenUnlessCancelled(request, verb(), entry);
    // The call is over: reading the answer needs no place among the calls under way.
    DWNSOperationQueue::leaveWidthForTheRestOfThisRun();
    // Without a reply the operation ends here: no response, fees or progress are stored.
    if (!reply)
        return;

    std::shared_ptr<EBayAbstractResponseType> response;
    if (itemContainsVariations())
        response = responseFromData<EBayVerifyAddFixedPriceItemResponseType>(*reply, entry);
    else
        response = responseFromData<EBayVerifyAddItemResponseType>(*reply, entry);
    if (!response)
        return;
    {
        std::lock_guard lock(m_fieldsMutex);
        m_response = response;
    }

    // A Warning reply still records fees, but the operation is also completed as failed, with the
    // item's title set on the errors.
    if (response->ack() == QLatin1String("Success") || response->ack() == QLatin1String("Warning")) {
        // eBay's message is promoted to a warning only when the user has not put it on the ignore
        // list.
        if (!QMPreferencesManager::sharedInstance().eBayMessageIsOnIgnoreList(response->message()))
            promoteEBayMessageToWarning(*response);
        if (response->ack() == QLatin1String("Warning")) {
            completeOperationWithFailedResponse(response, entry);
            setItemTitleOnErrors();
        } else {
            setSuccessStateForLogEntry(entry);
        }
        // The fees are read by key from either response class. A value that is not an EBayFeesType
        // gives null, leaving a record with only the unique ID and title and a listing fee of 0.
        const auto fees = std::dynamic_pointer_cast<EBayFeesType>(
            DWGeneratedObject::objectFromVariant(response->valueForKey(QStringLiteral("fees"))));
        setFeesFromEbayFeesType(fees);
        std::lock_guard lock(m_fieldsMutex);
        m_listingFee = fees ? float(QMStoredAmount::read(fees->listingFee()).value()) : 0.0f;
    } else {
        completeOperationWithFailedResponse(response, entry);
        setItemTitleOnErrors();
    }
    // Progress reaches 1 only when a reply was parsed; the early returns above leave it where it
    // was.
    setProgress(1.0f);
}

QString QMVerifyAddItemOperation::currencyName() const
{
    // Every accessor copies its field under m_fieldsMutex, so any thread may read while the worker
    // writes.
    std::lock_guard lock(m_fieldsMutex);
    return m_currencyName;
}

void QMVerifyAddItemOperation::setCurrencyName(const QString& name)
{
    std::lock_guard lock(m_fieldsMutex);
    m_currencyName = name;
}

bool QMVerifyAddItemOperation::runningFromStartAuctionsPanel() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_runningFromStartAuctionsPanel;
}

void QMVerifyAddItemOperation::setRunningFromStartAuctionsPanel(bool value)
{
    std::lock_guard lock(m_fieldsMutex);
    m_runningFromStartAuctionsPanel = value;
}

bool QMVerifyAddItemOperation::useGeneratedEPSImageURLs() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_useGeneratedEPSImageURLs;
}

void QMVerifyAddItemOperation::setUseGeneratedEPSImageURLs(bool value)
{
    std::lock_guard lock(m_fieldsMutex);
    m_useGeneratedEPSImageURLs = value;
}

QVariantMap QMVerifyAddItemOperation::fees() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_fees;
}

float QMVerifyAddItemOperation::listingFee() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_listingFee;
}

std::shared_ptr<EBayAbstractResponseType> QMVerifyAddItemOperation::response() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_response;
}
