#pragma once
// The listing document's road to eBay: its validator (whose questions and panels it answers for
// the document's window), verifying a listing with eBay (with its fees) and starting listings
// (through the start sheet, or at once with an account). Nothing is queued when the validator
// refuses (it says why). One per document (QMBDocument::submission()); main thread.
//
//     document->submission().startTemplates({document->item()}, true); // the start sheet asks first

#include "model/QMEbayItemValidator.h"

#include <QList>
#include <QString>
#include <memory>

class QMBDocument;
class QMEbayItem;
class QMOperationManager;

class QMBDocumentSubmission : public QMEbayItemValidatorDelegate
{
public:
    explicit QMBDocumentSubmission(QMBDocument& document) : m_document(document) {}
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
    QMBDocument& m_document;
    std::unique_ptr<QMEbayItemValidator> m_documentItemValidator;
};
