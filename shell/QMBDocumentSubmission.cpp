#include "shell/QMBDocumentSubmission.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMAlertPanels.h"
#include "DWKit/widgets/QMProgressPanelController.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "modelservices/QMListingPreparation.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocumentPanels.h"

QMBDocumentSubmission::QMBDocumentSubmission(Host& document) : m_document(document) {}

QMBDocumentSubmission::~QMBDocumentSubmission()
{
    if (m_documentItemValidator)
        m_documentItemValidator->setDelegate(nullptr);
}

QMEbayItemValidator& QMBDocumentSubmission::defaultItemValidator()
{
    if (!m_documentItemValidator) {
        m_documentItemValidator = std::make_unique<QMEbayItemValidator>();
        m_documentItemValidator->setDelegate(this);
    }
    return *m_documentItemValidator;
}

std::shared_ptr<QMOperationManager> QMBDocumentSubmission::defaultOperationManager()
{
    // The application delegate makes the connectors, and at start it had the manager find live
    // listings among the open documents.
    const auto controller = QMBAppController::shared();
    return controller ? controller->defaultOperationManager() : QMOperationManager::sharedQMOperationManager();
}

void QMBDocumentSubmission::verifyItemWithEBay(const std::shared_ptr<QMEbayItem>& item, bool showFeePanel)
{
    const auto accounts = QMAccountDataSource::installed();
    const QString accountID = accounts ? accounts->defaultAccountID() : QString();
    if (waitForTheKeyring(accountID, [this, item, showFeePanel] { verifyItemWithEBay(item, showFeePanel); }))
        return;
    if (waitForTheCategoryData({item}, [this, item, showFeePanel] { verifyItemWithEBay(item, showFeePanel); }))
        return;
    // The tools prepare a listing through the same calls, so both send alike.
    const bool wasEdited = item == m_document.item() && m_document.isDocumentEdited();
    const bool prepared = QMListingPreparation::prepareForVerification(defaultItemValidator(), *item, accountID);
    m_document.updateInterfaceAfterPreparation();
    if (!prepared) {
        // Stopped before eBay, the listing has its own values back: it is as edited as it was.
        if (item == m_document.item() && !wasEdited)
            m_document.setItemWasChanged(false);
        return;
    }
    m_document.setCurrentVerifyAddItemEnvelope(defaultOperationManager()->addVerifyAddItemOperationsForEbayItems(
        {item}, accountID, QString(), showFeePanel, true, false, categoryDataDeadline()));
}

bool QMBDocumentSubmission::startTemplates(const QList<std::shared_ptr<QMEbayItem>>& items, bool showingWarningPanel)
{
    const auto accounts = QMAccountDataSource::installed();
    if (waitForTheKeyring(accounts ? accounts->defaultAccountID() : QString(),
                          [this, items, showingWarningPanel] { (void)startTemplates(items, showingWarningPanel); }))
        return true;
    if (waitForTheCategoryData(
            items, [this, items, showingWarningPanel] { (void)startTemplates(items, showingWarningPanel); }))
        return true;
    if (!QMListingPreparation::checkListings(defaultItemValidator(), items))
        return false;
    const QString accountID = QMPreferencesManager::sharedInstance().defaultAccountID();
    if (!showingWarningPanel)
        return startTemplatesWithAccountID(items, accountID, false);
    // What needs no answer from eBay is checked before the seller is asked to confirm the start,
    // not after: the sheet's own check with eBay and its confirmation would come to nothing.
    for (const auto& item : items) {
        if (!defaultItemValidator().checkPayPalAddressForItem(*item, accountID, true))
            return false;
    }
    auto* sheet = QMSimpleStartAuctionPanelController::displayStartAuctionPanelForTemplates(items, &m_document.window(),
                                                                                            defaultOperationManager());
    m_document.registerStartAuctionPanelNotifications(sheet);
    return true;
}

bool QMBDocumentSubmission::startTemplatesWithAccountID(const QList<std::shared_ptr<QMEbayItem>>& items,
                                                        const QString& accountID, bool showingWarningPanel)
{
    const bool prepared =
        QMListingPreparation::prepareListings(defaultItemValidator(), items, accountID, showingWarningPanel);
    m_document.updateInterfaceAfterPreparation();
    if (!prepared)
        return false;
    const auto envelopes = defaultOperationManager()->addAddItemOperationsForEbayItems(
        items, int(QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag()), true, false, true, false,
        accountID, categoryDataDeadline());
    if (!envelopes.isEmpty())
        m_document.setCurrentAddItemEnvelope(envelopes.first());
    return true;
}

bool QMBDocumentSubmission::waitForTheKeyring(const QString& accountID, std::function<void()> goOn)
{
    // A second command while one waits adds nothing: the first goes on once the keyring answers.
    if (m_keyringWait)
        return true;
    if (m_goingOnAfterWait)
        return false;
    const auto accounts = QMAccountDataSource::installed();
    if (!accounts || (!accountID.isEmpty() && !accounts->tokenForAccountID(accountID).isEmpty()))
        return false;
    // A keyring that answers late is slow, not absent: what the seller asked for goes on once it has
    // answered, rather than end in a failure the seller must undo by asking again.
    const int request = ++m_keyringWaitRequest;
    if (!accounts->whenAccountsAreRead(&m_document.window(), [this, request, goOn = std::move(goOn)] {
            if (request != m_keyringWaitRequest)
                return;
            endKeyringWait();
            // Once: a keyring that has answered with a failure is said, not waited for again.
            m_goingOnAfterWait = true;
            goOn();
            m_goingOnAfterWait = false;
        }))
        return false;
    m_keyringWait = QMProgressPanelController::progressSheetForParentWindow(
        &m_document.window(), dw::localized("Waiting for the keyring…"), QString());
    m_keyringWait->window()->setObjectName(QStringLiteral("keyringWaitSheet"));
    m_keyringWait->setInformationFieldText(
        dw::localized("Your eBay account is kept in the desktop’s keyring, which has not answered yet.\nQuillmart "
                      "goes on as soon as it answers."));
    m_keyringWait->setCancelAction([this] {
        ++m_keyringWaitRequest;
        m_keyringWait.reset();
    });
    return true;
}

bool QMBDocumentSubmission::waitForTheCategoryData(const QList<std::shared_ptr<QMEbayItem>>& items,
                                                   std::function<void()> goOn)
{
    if (m_categoryDataWait)
        return true;
    // Once waited, what goes on checks and is told as it finds the data: it does not wait again.
    if (m_categoryDataDeadline || QMListingPreparation::categoryDataIsReadableNow(items))
        return false;
    const int request = ++m_categoryDataWaitRequest;
    const QMCategoryDataSource::Deadline deadline = QMCategoryDataSource::deadlineFromNow();
    m_categoryDataWait = QMProgressPanelController::progressSheetForParentWindow(
        &m_document.window(), dw::localized("Waiting for the category data…"), QString());
    m_categoryDataWait->window()->setObjectName(QStringLiteral("categoryDataWaitSheet"));
    m_categoryDataWait->setInformationFieldText(
        dw::localized("Another program is writing the category data of this eBay site.\nQuillmart goes on as soon "
                      "as it is done."));
    m_categoryDataWait->setCancelAction([this] {
        ++m_categoryDataWaitRequest;
        m_categoryDataWait.reset();
    });
    QMListingPreparation::whenCategoryDataIsReadable(
        items, deadline, m_categoryDataWait->window(),
        [this, request, deadline, goOn = std::move(goOn)](bool readable) {
            if (request != m_categoryDataWaitRequest)
                return;
            if (m_categoryDataWait) {
                m_categoryDataWait->dismissSheet();
                m_categoryDataWait.reset();
            }
            if (!readable) {
                dw::AlertRequest alert;
                alert.parentWindow = &m_document.window();
                alert.messageText = QMCategoryDataSource::busyCategoryDataTitle();
                alert.informativeText = QMCategoryDataSource::busyCategoryDataText();
                dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
                return;
            }
            // The checks and the upload go on within what is left of the same bound.
            m_categoryDataDeadline = deadline;
            goOn();
            m_categoryDataDeadline.reset();
        });
    return true;
}

std::optional<QMCategoryDataSource::Deadline> QMBDocumentSubmission::categoryDataDeadline() const
{
    return m_categoryDataDeadline;
}

void QMBDocumentSubmission::endKeyringWait()
{
    if (!m_keyringWait)
        return;
    m_keyringWait->dismissSheet();
    m_keyringWait.reset();
}

// Validator hooks

int QMBDocumentSubmission::displayFreeShippingWarningForItem(QMEbayItem& item)
{
    // "Cancel" is the default answer (1), and Return and Escape both take it; "Start Auction" goes on (0).
    return QMRunAlertPanelWithSuppressionPreferencesKey(
        dw::localized("Free Shipping Warning"),
        dw::format(dw::localized("You have specified at least one shipping service with shipping costs 0.00 for item "
                                 "%@. eBay will interpret this as 'free shipping'. Do you want to continue and start "
                                 "the auction?"),
                   item.title()),
        dw::localized("Cancel"), dw::localized("Start Auction"), QString(), QStringLiteral("HideFreeShippingWarning"),
        0);
}

void QMBDocumentSubmission::displayTokenPanel()
{
    QMBDocumentPanels::current().showTokenPanel(dw::localized("New Account"), dw::UUID(), &m_document.window());
}

void QMBDocumentSubmission::displayAttributePanelForItem(QMEbayItem&)
{
    m_document.editItemAttributes();
}

void QMBDocumentSubmission::displayImageServicePreferences()
{
    QMBDocumentPanels::current().showImageServicePreferences(&m_document.window());
}
