#pragma once
// The listing document's road to eBay: its validator (whose questions and panels it answers for
// the document's window), verifying a listing with eBay (with its fees) and starting listings
// (through the start sheet, or at once with an account). Nothing is queued when the validator
// refuses (it says why). While the account is unknown because the keyring has not answered yet,
// Verify and Start wait for its answer in a sheet that says so, and then go on by themselves (or
// say the keyring's failure); the seller may stop waiting. One per document
// (QMBDocument::submission()); main thread. It reaches its document only through its Host.
//
//     document->submission().startTemplates({document->item()}, true); // the start sheet asks first

#include "model/QMEbayItemValidator.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMAddItemOperationEnvelope;
class QMProgressPanelController;
class QMEbayItem;
class QMOperationManager;
class QMSimpleStartAuctionPanelController;
class QMVerifyAddItemOperationEnvelope;
class QWidget;

class QMBDocumentSubmission : public QMEbayItemValidatorDelegate
{
public:
    // What the road to eBay may reach of its document: the listing and its edited flag, the
    // settings pane refreshed after a preparation, the envelopes and the start sheet the document
    // follows, and the window its sheets and panels belong to.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The document's listing; never null.
        virtual const std::shared_ptr<QMEbayItem>& item() const = 0;
        virtual bool isDocumentEdited() const = 0;
        virtual void setItemWasChanged(bool changed) = 0;
        // The settings pane shows what preparing the listing for eBay copied into it.
        virtual void updateInterfaceAfterPreparation() = 0;
        // The verification and the upload whose progress and results the document shows.
        virtual void
        setCurrentVerifyAddItemEnvelope(const std::shared_ptr<QMVerifyAddItemOperationEnvelope>& envelope) = 0;
        virtual void setCurrentAddItemEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope) = 0;
        // The document follows the start sheet's answers.
        virtual void registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet) = 0;
        // The attributes sheet, for a listing without the attributes its category requires.
        virtual void editItemAttributes() = 0;
        virtual QWidget& window() = 0;
    };

    explicit QMBDocumentSubmission(Host& document);
    ~QMBDocumentSubmission() override;
    QMBDocumentSubmission(const QMBDocumentSubmission&) = delete;
    QMBDocumentSubmission& operator=(const QMBDocumentSubmission&) = delete;

    void verifyItemWithEBay(const std::shared_ptr<QMEbayItem>& item, bool showFeePanel);
    bool startTemplates(const QList<std::shared_ptr<QMEbayItem>>& items, bool showingWarningPanel);
    bool startTemplatesWithAccountID(const QList<std::shared_ptr<QMEbayItem>>& items, const QString& accountID,
                                     bool showingWarningPanel);
    QMEbayItemValidator& defaultItemValidator();
    // The application's operation manager, set to find the open documents' listings.
    std::shared_ptr<QMOperationManager> defaultOperationManager();

    // Validator hooks.
    int displayFreeShippingWarningForItem(QMEbayItem& item) override;
    void displayTokenPanel() override;
    void displayAttributePanelForItem(QMEbayItem& item) override;
    void displayImageServicePreferences() override;

    // The sheet that says Verify or Start waits for the keyring; null when none waits.
    QMProgressPanelController* keyringWaitPanel() const { return m_keyringWait.get(); }

private:
    // True when the account's token waits for a keyring that has not answered yet: `goOn` then
    // runs once it has (unless the seller stopped waiting).
    bool waitForTheKeyring(const QString& accountID, std::function<void()> goOn);
    void endKeyringWait();

    Host& m_document;
    std::unique_ptr<QMEbayItemValidator> m_documentItemValidator;
    std::unique_ptr<QMProgressPanelController> m_keyringWait;
    int m_keyringWaitRequest = 0;
    bool m_goingOnAfterWait = false;
};
