#pragma once
// The listing document's road to eBay: its validator (whose questions and panels it answers for
// the document's window), verifying a listing with eBay (with its fees) and starting listings
// (through the start sheet, or at once with an account). Nothing is queued when the validator
// refuses (it says why). While the account is unknown because the keyring has not answered yet,
// Verify and Start wait for its answer in a sheet that says so, and then go on by themselves (or
// say the keyring's failure); the seller may stop waiting. While another program holds the category
// data of the listings' sites (writing it), Verify and Start wait for it the same way, in a sheet
// that says so, within one bound (QMCategoryDataSource::kWaitBound) whose end the upload's builds
// share; past it the seller is told "Category Data Busy" and nothing is sent. One per document
// (QMBDocument::submission()); main thread. It reaches its document only through its Host.
//
//     document->submission().startTemplates({document->item()}, true); // the start sheet asks first

#include "model/QMCategoryDataSource.h"
#include "model/QMEbayItemValidator.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

private:
    friend class QMBDocumentSubmissionForTesting;

    // True when the account's token waits for a keyring that has not answered yet: `goOn` then
    // runs once it has (unless the seller stopped waiting).
    bool waitForTheKeyring(const QString& accountID, std::function<void()> goOn);
    void endKeyringWait();
    // True when the category data of the listings cannot be read now because another program holds
    // it: `goOn` then runs once it can (unless the seller stopped waiting), or the seller is told
    // that it is busy once the bound has passed.
    bool waitForTheCategoryData(const QList<std::shared_ptr<QMEbayItem>>& items, std::function<void()> goOn);
    // The end of the bound of the action under way, when it waited for the category data.
    std::optional<QMCategoryDataSource::Deadline> categoryDataDeadline() const;

    Host& m_document;
    std::unique_ptr<QMEbayItemValidator> m_documentItemValidator;
    std::unique_ptr<QMProgressPanelController> m_keyringWait;
    int m_keyringWaitRequest = 0;
    bool m_goingOnAfterWait = false;
    std::unique_ptr<QMProgressPanelController> m_categoryDataWait;
    int m_categoryDataWaitRequest = 0;
    // Set while what waited for the category data goes on: its bound's end.
    std::optional<QMCategoryDataSource::Deadline> m_categoryDataDeadline;
};
