#pragma once
// The listing document's road to eBay: its validator (whose questions and panels it answers for
// the document's window), verifying a listing with eBay (with its fees) and starting listings
// (through the start sheet, or at once with an account). Nothing is queued when the validator
// refuses (it says why). While the account is unknown because the keyring has not answered yet,
// Verify and Start wait for its answer in a sheet that says so, and then go on by themselves (or
// say the keyring's failure); the seller may stop waiting. One per document
// (QMBDocument::submission()); main thread.
//
//     document->submission().startTemplates({document->item()}, true); // the start sheet asks first

#include "model/QMEbayItemValidator.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMBDocument;
class QMProgressPanelController;
class QMEbayItem;
class QMOperationManager;

class QMBDocumentSubmission : public QMEbayItemValidatorDelegate
{
public:
    explicit QMBDocumentSubmission(QMBDocument& document);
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

    QMBDocument& m_document;
    std::unique_ptr<QMEbayItemValidator> m_documentItemValidator;
    std::unique_ptr<QMProgressPanelController> m_keyringWait;
    int m_keyringWaitRequest = 0;
    bool m_goingOnAfterWait = false;
};
