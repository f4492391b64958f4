#include "shell/QMBDocument.h"

#include "description/QMPreviewImageCache.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAddFixedPriceItemResponseType.h"
#include "DWEBay2/types/EBayAddItemResponseType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWKit/DWOperation/DWNSOperationEnvelopeQueue.h"
#include "DWKit/QMLog.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMGenericAddImageOperation.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperation.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMError.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/text/Sentences.h"
#include "platform/widgets/DesktopServices.h"
#include "shell/QMBDocumentOperationFeedback.h"
#include "shell/QMBDocumentPanels.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <typeinfo>

namespace {

// The platform's exact-class tests: a subclass does not count.
template<class T, class U>
std::shared_ptr<T> exactly(const std::shared_ptr<U>& object)
{
    if (!object || typeid(*object) != typeid(T))
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

DWNSOperationEnvelopePtr envelopeOf(const dw::Notification& notification)
{
    return notification.userInfo.value(QLatin1String(kDWNSUserInfoKeyEnvelope)).value<DWNSOperationEnvelopePtr>();
}

// The listing state an operation's outcome leaves: an error, or warnings only. A listing that was
// listed before stays so: its items are on eBay whatever a later check or attempt says.
void markItemWithOutcome(QMEbayItem& item, const QMErrorEnvelope& errors)
{
    if (!item.startedAuctionItemIDs().isEmpty()) {
        item.resetErrorState();
        return;
    }
    item.setItemState(errors.hasError() ? QMEbayItemStateTemplateWithError : QMEbayItemStateTemplateWithWarning);
}

// The number eBay gave the item an add-item operation listed; null when it listed none.
QString listedItemID(const QMAddItemOperation& operation)
{
    const auto response = operation.addItemResponse();
    if (const auto added = std::dynamic_pointer_cast<EBayAddItemResponseType>(response))
        return added->itemID();
    if (const auto fixedPrice = std::dynamic_pointer_cast<EBayAddFixedPriceItemResponseType>(response))
        return fixedPrice->itemID();
    return QString();
}

// When a scheduled listing starts: eBay's start time, or the time asked for where eBay's answer
// names none. Invalid for a listing that started at once.
QDateTime scheduledStartOf(const QMAddItemOperation& operation)
{
    const auto sent = operation.itemType();
    if (!sent || !sent->scheduleTime().isValid())
        return {};
    QDateTime start;
    const auto response = operation.addItemResponse();
    if (const auto added = std::dynamic_pointer_cast<EBayAddItemResponseType>(response))
        start = added->startTime();
    else if (const auto fixedPrice = std::dynamic_pointer_cast<EBayAddFixedPriceItemResponseType>(response))
        start = fixedPrice->startTime();
    return start.isValid() ? start : sent->scheduleTime();
}

// The listings of the start sheet's notification, as a list of listings or a list of values.
QList<std::shared_ptr<QMEbayItem>> templatesOf(const QVariant& value)
{
    if (value.canConvert<QList<std::shared_ptr<QMEbayItem>>>())
        return value.value<QList<std::shared_ptr<QMEbayItem>>>();
    QList<std::shared_ptr<QMEbayItem>> items;
    for (const QVariant& entry : value.toList()) {
        if (auto item = entry.value<std::shared_ptr<QMEbayItem>>())
            items.append(item);
    }
    return items;
}

// "View auction": when no program takes the page, the seller learns why and can open the address
// by hand.
void openAuctionPage(const QUrl& address, QMBDocument* document)
{
    dw::openURLOrSayWhyNot(address, document,
                           {dw::localized("Auction Page Not Available"),
                            dw::localized("The auction page “%1” could not be opened: no program on this computer "
                                          "answered to show it. You can open the address in your web browser "
                                          "yourself.")});
}

} // namespace

QMBDocumentOperationFeedback::QMBDocumentOperationFeedback(QMBDocument& document) : m_document(document) {}

QMBDocumentOperationFeedback::~QMBDocumentOperationFeedback()
{
    releaseTitledEnvelope();
}

void QMBDocumentOperationFeedback::setWindowTitle(const QString& title)
{
    if (m_verifyProgressPanel && !title.isEmpty())
        m_verifyProgressPanel->window()->setWindowTitle(title);
}

void QMBDocumentOperationFeedback::releaseTitledEnvelope()
{
    if (const auto envelope = m_titledEnvelope.lock(); envelope && envelope->progressPanelController() == this)
        envelope->setProgressPanelController(nullptr);
    m_titledEnvelope.reset();
}

void QMBDocumentOperationFeedback::registerForOperationNotifications()
{
    auto& center = dw::NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, void (QMBDocumentOperationFeedback::*handler)(const dw::Notification&)) {
        m_operationObservations.emplace_back(
            center,
            center.addObserver(QLatin1String(name), nullptr, [this, handler](const dw::Notification& notification) {
                (this->*handler)(notification);
            }));
    };
    observe(DWNSNotificationOperation_ended, &QMBDocumentOperationFeedback::operationEnded);
    observe(DWNSNotificationOperation_started, &QMBDocumentOperationFeedback::operationStarted);
    observe(DWNSNotificationOperation_progressChanged, &QMBDocumentOperationFeedback::ebayOperationProgressChanged);
    observe(kQMGenericEbayNSOperationTaskNameChangedNotification,
            &QMBDocumentOperationFeedback::ebayOperationTaskNameChanged);
    observe(kDWNSOperationEnvelopeQueueEnvelope_added, &QMBDocumentOperationFeedback::ebayOperationEnvelopeAdded);
    observe(kDWNSOperationEnvelopeQueueEnvelope_finished, &QMBDocumentOperationFeedback::ebayOperationEnvelopeFinished);
    observe(kQMAddItemOperationEnvelopeTaskNameChangedNotification,
            &QMBDocumentOperationFeedback::addItemOperationEnvelopeTaskNameChanged);
}

// Operations

void QMBDocumentOperationFeedback::operationEnded(const dw::Notification& notification)
{
    const auto operation = notification.object.shared<DWNSOperation>();
    if (!operation)
        return;
    const auto verifyEnvelope = m_currentVerifyAddItemEnvelope;
    const auto addEnvelope = m_currentAddItemEnvelope;
    if (std::dynamic_pointer_cast<QMGenericAddImageOperation>(operation)) {
        if (m_addItemProgressPanel && addEnvelope && addEnvelope->containsOperation(operation)) {
            m_addItemProgressPanel->updateViewForOperation(operation);
            m_addItemProgressPanel->progressBar()->incrementBy(1.0);
        }
        return;
    }
    if (exactly<QMVerifyAddItemOperation>(operation) && verifyEnvelope &&
        verifyEnvelope->operations().contains(operation)) {
        handleVerifyAddItemOperation(operation);
        return;
    }
    if (std::dynamic_pointer_cast<QMGenericAuctionItemOperation>(operation) && addEnvelope &&
        addEnvelope->operations().contains(operation)) {
        handleGenericAuctionItemOperation(operation);
        if (exactly<QMAddItemOperation>(operation))
            handleAddItemOperation(operation);
    }
}

void QMBDocumentOperationFeedback::handleVerifyAddItemOperation(const DWNSOperationPtr& member)
{
    const auto operation = std::static_pointer_cast<QMVerifyAddItemOperation>(member);
    if (m_verifyProgressPanel && !m_verifyProgressPanel->progressBar()->isIndeterminate())
        m_verifyProgressPanel->progressBar()->incrementBy(1.0);
    // Only this document's listing is verified here; a foreign ID would be a stale envelope.
    if (operation->itemUniqueID() != m_document.item()->uniqueID())
        return;
    auto& item = *m_document.item();
    // The upload copies of the run replace the preview's copies of the same pictures.
    QMPreviewImageCache::sharedCache().invalidateImageIDsForItem(item);
    if (operation->runningFromStartAuctionsPanel())
        return;
    item.resetErrorState();
    if (operation->errorOccurred())
        markItemWithOutcome(item, *operation->errorEnvelope());
}

void QMBDocumentOperationFeedback::handleGenericAuctionItemOperation(const DWNSOperationPtr& member)
{
    const auto operation = std::static_pointer_cast<QMGenericAuctionItemOperation>(member);
    if (m_addItemProgressPanel) {
        m_addItemProgressPanel->progressBar()->incrementBy(1.0);
        m_addItemProgressPanel->updateViewForOperation(member);
    }
    if (operation->itemUniqueID() != m_document.item()->uniqueID())
        return;
    if (operation->errorOccurred())
        markItemWithOutcome(*m_document.item(), *operation->errorEnvelope());
}

void QMBDocumentOperationFeedback::handleAddItemOperation(const DWNSOperationPtr& member)
{
    const auto operation = std::static_pointer_cast<QMAddItemOperation>(member);
    if (operation->itemUniqueID() != m_document.item()->uniqueID())
        return;
    auto& item = *m_document.item();
    QMPreviewImageCache::sharedCache().invalidateImageIDsForItem(item);
    const auto errors = operation->errorEnvelope();
    if (!errors || !errors->hasError()) {
        // The listing keeps the items listed from it, so that it reads as uploaded before (and the
        // start sheet says so) and the seller can tell which items it made.
        // Listed with warnings is listed: the state says so, and the warnings were shown.
        const QString itemID = listedItemID(*operation);
        if (!itemID.isEmpty())
            item.addStartedAuctionItemID(itemID);
        item.resetErrorState();
        if (itemID.isEmpty() && operation->errorOccurred())
            item.setItemState(QMEbayItemStateTemplateWithWarning);
        // An item that holds what an earlier attempt sent is not this listing as it is now.
        if (!itemID.isEmpty() && !operation->listedEarlier())
            item.setItemID(itemID);
        m_document.listingOutcome().updateListedItemLabel();
    }
}

void QMBDocumentOperationFeedback::operationStarted(const dw::Notification& notification)
{
    const auto operation = exactly<QMAddItemOperation>(notification.object.shared<DWNSOperation>());
    const auto envelope = m_currentAddItemEnvelope;
    if (operation && envelope && m_addItemProgressPanel && envelope->containsOperation(operation))
        m_addItemProgressPanel->updateViewForOperation(operation);
}

void QMBDocumentOperationFeedback::ebayOperationProgressChanged(const dw::Notification& notification)
{
    const auto operation = notification.object.shared<DWNSOperation>();
    const auto envelope = m_currentAddItemEnvelope;
    if (std::dynamic_pointer_cast<QMGenericAddImageOperation>(operation) && envelope && m_addItemProgressPanel &&
        envelope->containsOperation(operation))
        m_addItemProgressPanel->updateViewForOperation(operation);
}

void QMBDocumentOperationFeedback::ebayOperationTaskNameChanged(const dw::Notification& notification)
{
    // The running verification's panel says what its operation does now.
    const auto operation =
        std::dynamic_pointer_cast<QMGenericEbayNSOperation>(notification.object.shared<DWNSOperation>());
    // A picture upload tells the upload sheet why it stands still (a service that does not answer,
    // tried again later), and that it goes on.
    const auto upload = m_currentAddItemEnvelope;
    if (std::dynamic_pointer_cast<QMGenericAddImageOperation>(operation) && upload && m_addItemProgressPanel &&
        upload->containsOperation(operation)) {
        m_addItemProgressPanel->setNoticeOfOperation(operation.get(), operation->currentTaskName());
        return;
    }
    const auto envelope = m_currentVerifyAddItemEnvelope;
    if (!operation || !m_verifyProgressPanel || !envelope || !envelope->operations().contains(operation))
        return;
    if (const QString name = operation->currentTaskName(); !name.isEmpty())
        m_verifyProgressPanel->setMessageFieldText(name);
}

void QMBDocumentOperationFeedback::addItemOperationEnvelopeTaskNameChanged(const dw::Notification& notification)
{
    // The envelope posts itself as the base class it shares itself as.
    const auto envelope =
        std::dynamic_pointer_cast<QMAddItemOperationEnvelope>(notification.object.shared<DWNSOperationEnvelope>());
    if (m_addItemProgressPanel && envelope && envelope == m_currentAddItemEnvelope)
        m_addItemProgressPanel->updateViewForEnvelope(envelope);
}

// Envelopes

void QMBDocumentOperationFeedback::ebayOperationEnvelopeAdded(const dw::Notification& notification)
{
    const auto envelope = envelopeOf(notification);
    if (!envelope)
        return;
    if (exactly<QMVerifyAddItemOperationEnvelope>(envelope) && envelope == m_currentVerifyAddItemEnvelope)
        handleVerifyAddItemOperationEnvelopeAdded(envelope);
    else if (exactly<QMAddItemOperationEnvelope>(envelope) && envelope == m_currentAddItemEnvelope)
        handleAddItemOperationEnvelopeAdded(envelope);
}

void QMBDocumentOperationFeedback::handleVerifyAddItemOperationEnvelopeAdded(const DWNSOperationEnvelopePtr& member)
{
    const auto envelope = std::static_pointer_cast<QMVerifyAddItemOperationEnvelope>(member);
    if (!envelope->showProgressPanel())
        return;
    const qsizetype count = envelope->operations().size();
    const QString message = envelope->showFeePanel() ? dw::localized("Getting Fees...")
                            : count < 2              ? dw::localized("Verifying Item...")
                                                     : dw::localized("Verifying Items...");
    // The envelope titles the window by the listing being verified; one that started before the
    // panel was made has its title already.
    const QString title = envelope->progressTitle().isEmpty() ? dw::localized("Progress") : envelope->progressTitle();
    m_verifyProgressPanel = QMProgressPanelController::progressPanelWithTitle(title, message, QString());
    releaseTitledEnvelope();
    envelope->setProgressPanelController(this);
    m_titledEnvelope = envelope;
    // eBay may stay silent until the call's deadline: the seller can stop waiting. The panel stays
    // with the document until the envelope's end, which says nothing of a cancelled run.
    const std::weak_ptr<QMVerifyAddItemOperationEnvelope> cancelled = envelope;
    m_verifyProgressPanel->setCancelAction([cancelled] {
        if (const auto run = cancelled.lock()) {
            for (const auto& operation : run->operations())
                operation->cancel();
        }
    });
    dw::ProgressIndicator* bar = m_verifyProgressPanel->progressBar();
    if (count < 2) {
        bar->setIndeterminate(true);
        bar->startAnimation();
    } else {
        bar->setIndeterminate(false);
        bar->setMinValue(0);
        bar->setMaxValue(double(count));
        bar->setDoubleValue(0);
    }
}

void QMBDocumentOperationFeedback::handleAddItemOperationEnvelopeAdded(const DWNSOperationEnvelopePtr& member)
{
    const auto envelope = std::static_pointer_cast<QMAddItemOperationEnvelope>(member);
    if (!m_addItemProgressPanel && !envelope->showProgressPanel())
        return;
    if (!m_addItemProgressPanel) {
        QString message;
        QString actionName;
        if (exactly<QMAddItemOperation>(envelope->auctionItemOperation())) {
            message = dw::localized("Uploading Auctions...");
            actionName = dw::localized("Uploading Auctions");
        } else {
            const DWNSOperation* started = envelope->auctionItemOperation().get();
            QMLog("Unknown operation type %@ in QMAddItemOperationEnvelope",
                  started ? QString::fromLatin1(typeid(*started).name()) : QStringLiteral("(null)"));
        }
        m_addItemProgressPanel =
            QMAddItemProgressPanelController::progressSheetForParentWindow(&m_document, message, actionName);
        m_addItemProgressPanel->setDelegate(this);
        dw::ProgressIndicator* bar = m_addItemProgressPanel->progressBar();
        bar->setIndeterminate(false);
        bar->setMinValue(0);
        bar->setMaxValue(double(envelope->overallStageCount()));
        bar->setDoubleValue(0);
    }
    // A second upload started while the sheet is shown joins it.
    m_addItemProgressPanel->addViewForEnvelope(envelope);
}

void QMBDocumentOperationFeedback::ebayOperationEnvelopeFinished(const dw::Notification& notification)
{
    const auto envelope = envelopeOf(notification);
    if (!envelope)
        return;
    if (exactly<QMVerifyAddItemOperationEnvelope>(envelope) && envelope == m_currentVerifyAddItemEnvelope)
        handleVerifyAddItemOperationEnvelopeFinished(envelope);
    else if (exactly<QMAddItemOperationEnvelope>(envelope) && envelope == m_currentAddItemEnvelope)
        handleAddItemOperationEnvelopeFinished(envelope);
    // Whoever started it: a finished envelope leaves the queue (doing it twice is harmless).
    if (envelope->queue() && envelope->allOperationsFinishedOrCanceled())
        m_document.submission().defaultOperationManager()->removeFinishedOrCanceledEnvelope(envelope);
}

void QMBDocumentOperationFeedback::handleVerifyAddItemOperationEnvelopeFinished(const DWNSOperationEnvelopePtr& member)
{
    const auto envelope = std::static_pointer_cast<QMVerifyAddItemOperationEnvelope>(member);
    if (m_verifyProgressPanel) {
        m_verifyProgressPanel->dismissSheet();
        m_verifyProgressPanel.reset();
    }
    releaseTitledEnvelope();
    m_document.updateAuctionWebViewForItem(m_document.item());
    // The seller stopped it: neither a pass nor an error to tell.
    const auto& verifications = envelope->operations();
    if (std::any_of(verifications.cbegin(), verifications.cend(),
                    [](const auto& operation) { return operation && operation->isCancelled(); }))
        return;
    // Warnings count here: only a verification without any, or with eBay's free message alone,
    // has passed.
    const auto& errors = envelope->errorEnvelope();
    const bool hasErrors = envelope->errorOccurred();
    if (envelope->showFeePanel()) {
        const QVariantMap fees = envelope->fees().value_or(QVariantMap());
        if (!fees.isEmpty()) {
            // The total in the currency of the fees above it.
            QString currency;
            for (const auto& operation : envelope->operations()) {
                if (const auto verify = std::dynamic_pointer_cast<QMVerifyAddItemOperation>(operation);
                    verify && currency.isEmpty())
                    currency = verify->currencyName();
            }
            const QString total = dw::format(QStringLiteral("%.2f"), double(envelope->grandTotalFee()));
            QMBDocumentPanels::current().showFeePanel(
                fees, currency.isEmpty() ? total : dw::format(QStringLiteral("%@ %@"), currency, total), &m_document);
            return;
        }
        if (!hasErrors)
            return;
    } else {
        if (envelope->runningFromStartAuctionsPanel())
            return;
        if (!hasErrors || errors->representsEBayMessage()) {
            dw::AlertRequest alert;
            alert.style = dw::AlertRequest::Style::Informational;
            alert.messageText = dw::localized("Verification passed");
            alert.informativeText = dw::localized("The selected auction templates were successfully verified.");
            alert.buttons = {dw::localized("OK")};
            alert.parentWindow = &m_document;
            dw::queueAlert(alert, {}, &m_document);
            return;
        }
    }
    QMBDocumentPanels::current().displayErrorPanel(errors, QString(), &m_document);
}

void QMBDocumentOperationFeedback::handleAddItemOperationEnvelopeFinished(const DWNSOperationEnvelopePtr& member)
{
    const auto envelope = std::static_pointer_cast<QMAddItemOperationEnvelope>(member);
    if (m_addItemProgressPanel) {
        m_addItemProgressPanel->dismissSheet();
        m_addItemProgressPanel.reset();
    }
    // The sheet is gone with the run: how the listing ended is said here. Errors of the earlier
    // stages were shown in the sheet, which waited for the seller; the listing stage ends the run
    // at once.
    const auto listing = envelope->auctionItemOperation();
    if (listing && listing->outcomeUnknown()) {
        // Lost, timed out or cancelled once sent: the item may be live, and the way to list it
        // again safely is in the operation's message.
        const auto errors = listing->errorEnvelope();
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Warning;
        alert.messageText = dw::localized("“%1” may already be listed").arg(listing->itemTitle());
        alert.informativeText = errors && errors->firstError() ? errors->firstError()->message() : QString();
        alert.buttons = {dw::localized("OK")};
        alert.parentWindow = &m_document;
        dw::queueAlert(alert, {}, &m_document);
        return;
    }
    const QString itemID = listing ? listedItemID(*listing) : QString();
    if (envelope->errorOccurred()) {
        const auto errors = listing ? listing->errorEnvelope() : nullptr;
        if (errors && errors->hasError() && envelope->operations().contains(listing)) {
            QMBDocumentPanels::current().displayErrorPanel(
                errors, dw::localized("The item “%1” was not listed.").arg(listing->itemTitle()), &m_document);
            return;
        }
        // Warnings alone (a scheduled start, with no verification before it to show them) came
        // with a listed item: it started all the same.
        if (itemID.isEmpty())
            return;
    }
    // A run cancelled before eBay listed anything has no errors either: only an item number says
    // that the auction started.
    if (itemID.isEmpty())
        return;
    if (const auto earlier = listing->listedEarlier()) {
        showListedEarlier(*listing, *earlier);
        return;
    }
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText = dw::localized("Auction Started");
    // The item's number names what was listed: every start of a template lists a new item.
    // A scheduled listing is not live yet: the seller reads the day and the hour it starts.
    const QDateTime start = scheduledStartOf(*listing);
    alert.informativeText =
        (start.isValid()
             ? dw::localized("Quillmart Vodar successfully scheduled your auction: it starts on %1. Do you want to "
                             "view the auction page now?")
                   .arg(QMEbayTimeManager::sharedInstance().localizedStringFromDate(start, 4, 1))
             : dw::localized(
                   "Quillmart Vodar successfully started your auction. Do you want to view the auction page now?")) +
        QStringLiteral("\n\n") + dw::localized("“%1” is item %2 on eBay.").arg(listing->itemTitle(), itemID);
    alert.buttons = {dw::localized("View auction"), dw::localized("Cancel")};
    alert.parentWindow = &m_document;
    QPointer<QMBDocument> document(&m_document);
    dw::queueAlert(
        alert,
        [document, itemID](dw::AlertResponse response) {
            if (response.buttonIndex != 0 || !document)
                return;
            const QUrl address(document->operationFeedback().urlForItemID(itemID));
            if (address.isValid() && !itemID.isEmpty())
                openAuctionPage(address, document);
        },
        &m_document);
}

void QMBDocumentOperationFeedback::showListedEarlier(const QMAddItemOperation& listing,
                                                     const QMAddItemOperation::ListedEarlier& earlier)
{
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Warning;
    alert.messageText = dw::localized("eBay holds item %1 as it was sent before").arg(earlier.itemID);
    QString text = dw::localized("An earlier attempt whose answer was lost listed this listing as item %1, titled "
                                 "“%2”. The changes made to “%3” since are not on eBay.")
                       .arg(earlier.itemID, earlier.titleSent, listing.itemTitle());
    alert.buttons = {dw::localized("View auction")};
    if (earlier.sentFromAnotherFile) {
        text = dw::joinSentences(text, dw::localized("That attempt was sent from another file: if this document is "
                                                     "a copy of it, list it as a new item instead."));
        alert.buttons << dw::localized("List as New Item");
    }
    alert.buttons << dw::localized("OK");
    // Listing the copy as a new item is a second live item: a choice made with its button, never
    // one Return or Escape makes, which both take OK.
    alert.safeButton = int(alert.buttons.size()) - 1;
    alert.informativeText = text;
    alert.parentWindow = &m_document;
    QPointer<QMBDocument> document(&m_document);
    const QString itemID = earlier.itemID;
    const bool offersNewItem = earlier.sentFromAnotherFile;
    dw::queueAlert(
        alert,
        [document, itemID, offersNewItem](dw::AlertResponse response) {
            if (!document)
                return;
            if (response.buttonIndex == 0) {
                const QUrl address(document->operationFeedback().urlForItemID(itemID));
                if (address.isValid())
                    openAuctionPage(address, document);
            } else if (response.buttonIndex == 1 && offersNewItem) {
                document->listingOutcome().listAsNewItem(itemID);
            }
        },
        &m_document);
}

void QMBDocumentOperationFeedback::addItemProgressPanelControllerDidCancel(QMAddItemProgressPanelController* controller)
{
    if (controller != m_addItemProgressPanel.get())
        return;
    m_addItemProgressPanel->dismissSheet();
    m_addItemProgressPanel.reset();
}

// The start sheet

void QMBDocumentOperationFeedback::registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet)
{
    auto& center = dw::NotificationCenter::defaultCenter();
    m_startSheetObservations.clear();
    m_startSheetObservations.emplace_back(
        center, center.addObserver(
                    QLatin1String(kQMStartTemplatesNotification), sheet, [this](const dw::Notification& notification) {
                        // Read before the observations (and this lambda) go.
                        const auto items = templatesOf(notification.userInfo.value(QStringLiteral("templates")));
                        const QString accountID = notification.userInfo.value(QStringLiteral("accountID")).toString();
                        QMBDocument& document = m_document;
                        unregisterStartAuctionPanelNotifications();
                        QMLog("startTemplatesNotificationReceived for template %@",
                              items.isEmpty() ? QString() : items.first()->title());
                        document.submission().startTemplatesWithAccountID(items, accountID, true);
                    }));
    m_startSheetObservations.emplace_back(
        center, center.addObserver(QLatin1String(kQMStartTemplatesPanelCanceledNotification), sheet,
                                   [this](const dw::Notification&) { unregisterStartAuctionPanelNotifications(); }));
    // The sheet's Details button asks for eBay's errors (its run failed) or for the fees: the
    // document verifies its listing again with the progress panel, and with the fee panel for the
    // fees. Every end of the sheet drops the observations, so none outlives the sheet.
    const auto verifyAgain = [this](bool showFeePanel) {
        return [this, showFeePanel](const dw::Notification& notification) {
            // Read before the observations (and this lambda) go.
            const auto items = templatesOf(notification.userInfo.value(QStringLiteral("templates")));
            const bool withFees = showFeePanel;
            QMBDocument& document = m_document;
            unregisterStartAuctionPanelNotifications();
            if (items.contains(document.item()))
                document.submission().verifyItemWithEBay(document.item(), withFees);
        };
    };
    m_startSheetObservations.emplace_back(
        center, center.addObserver(QLatin1String(kQMVerifyTemplatesNotification), sheet, verifyAgain(false)));
    m_startSheetObservations.emplace_back(
        center, center.addObserver(QLatin1String(kQMGetFeesForTemplatesNotification), sheet, verifyAgain(true)));
    m_startSheetObservations.emplace_back(
        center, center.addObserver(QLatin1String(kQMPreviewTemplatesNotification), sheet,
                                   [this](const dw::Notification&) { unregisterStartAuctionPanelNotifications(); }));
}

void QMBDocumentOperationFeedback::unregisterStartAuctionPanelNotifications()
{
    // Removing an observation while it is being called is allowed; the vector may not shrink
    // under the running lambda's own capture, so move the observations out first.
    auto observations = std::move(m_startSheetObservations);
    m_startSheetObservations.clear();
    observations.clear();
}

// The document's side

QString QMBDocumentOperationFeedback::urlForItemID(const QString& itemID) const
{
    const QString listings = QMSiteDescriptionManager::sharedInstance().auctionsURLForSiteID(
        m_document.item()->siteID(), QMPreferencesManager::sharedInstance().isRunningInSandbox());
    return dw::format(QStringLiteral("%@?ViewItem&item=%@"), listings, itemID);
}

void QMBDocument::registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet)
{
    m_feedback->registerStartAuctionPanelNotifications(sheet);
}

void QMBDocument::unregisterStartAuctionPanelNotifications()
{
    m_feedback->unregisterStartAuctionPanelNotifications();
}
