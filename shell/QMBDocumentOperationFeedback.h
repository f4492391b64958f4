#pragma once
// The presenter of the document's verifications and uploads: the envelopes it started, the
// observations of the operation notifications and of the start sheet, and the progress panels
// while they are shown. One per document (QMBDocument::operationFeedback()), its code in
// QMBDocument+Operations.cpp. Main thread.
//
// Results that arrive on their own ("Verification passed", "Auction Started") go through the
// alert queue. The verify envelope is an eBay-operations envelope like the add-item one, so it
// gathers its operations' errors and carries whether its progress is shown.
//
//     if (QMAddItemProgressPanelController* panel = document->operationFeedback().addItemProgressPanelController()) ...

#include "Operations/QMAddItemOperation.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMGenericEbayNSOperationEnvelope.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "panels/QMAddItemProgressPanelController.h"
#include "platform/core/NotificationCenter.h"

#include <QPointer>
#include <memory>
#include <vector>

class QMBDocument;
class QMSimpleStartAuctionPanelController;

// It is also the progress panel of the verification it shows, whose envelope titles the window.
class QMBDocumentOperationFeedback final : public QMAddItemProgressPanelControllerDelegate,
                                           public QMOperationEnvelopeProgressPanel
{
public:
    explicit QMBDocumentOperationFeedback(QMBDocument& document);
    ~QMBDocumentOperationFeedback() override;

    void registerForOperationNotifications();

    // The verification and the upload this document started last, whose progress and results it
    // shows; the next verify or start replaces them.
    std::shared_ptr<QMVerifyAddItemOperationEnvelope> currentVerifyAddItemEnvelope() const
    {
        return m_currentVerifyAddItemEnvelope;
    }
    void setCurrentVerifyAddItemEnvelope(const std::shared_ptr<QMVerifyAddItemOperationEnvelope>& envelope)
    {
        m_currentVerifyAddItemEnvelope = envelope;
    }
    std::shared_ptr<QMAddItemOperationEnvelope> currentAddItemEnvelope() const { return m_currentAddItemEnvelope; }
    void setCurrentAddItemEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
    {
        m_currentAddItemEnvelope = envelope;
    }
    // The progress sheet of the uploads while one is shown.
    QMAddItemProgressPanelController* addItemProgressPanelController() const { return m_addItemProgressPanel.get(); }
    // The progress panel of the running verification while one is shown.
    QMProgressPanelController* verifyProgressPanelController() const { return m_verifyProgressPanel.get(); }
    // The item's page on eBay: the listing's site's listings address, "?ViewItem&item=" and the ID.
    QString urlForItemID(const QString& itemID) const;

    void addItemProgressPanelControllerDidCancel(QMAddItemProgressPanelController* controller) override;
    void updateViewForEnvelope(QMGenericEbayNSOperationEnvelope&) override {}
    // The title of the verification's progress window ("Verifying template 2 of 3").
    void setWindowTitle(const QString& title) override;

    void operationEnded(const dw::Notification& notification);
    void operationStarted(const dw::Notification& notification);
    void ebayOperationProgressChanged(const dw::Notification& notification);
    void ebayOperationTaskNameChanged(const dw::Notification& notification);
    void addItemOperationEnvelopeTaskNameChanged(const dw::Notification& notification);
    void ebayOperationEnvelopeAdded(const dw::Notification& notification);
    void ebayOperationEnvelopeFinished(const dw::Notification& notification);

    void handleVerifyAddItemOperation(const DWNSOperationPtr& operation);
    void handleGenericAuctionItemOperation(const DWNSOperationPtr& operation);
    void handleAddItemOperation(const DWNSOperationPtr& operation);
    void handleVerifyAddItemOperationEnvelopeAdded(const DWNSOperationEnvelopePtr& envelope);
    void handleVerifyAddItemOperationEnvelopeFinished(const DWNSOperationEnvelopePtr& envelope);
    void handleAddItemOperationEnvelopeAdded(const DWNSOperationEnvelopePtr& envelope);
    void handleAddItemOperationEnvelopeFinished(const DWNSOperationEnvelopePtr& envelope);
    // eBay's 488 settled the listing with an item sent before with another content: what eBay
    // holds, and, when it was sent from another file, the choice to list this one as a new item.
    void showListedEarlier(const QMAddItemOperation& listing, const QMAddItemOperation::ListedEarlier& earlier);

    void registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet);
    void unregisterStartAuctionPanelNotifications();

private:
    void releaseTitledEnvelope();

    QMBDocument& m_document;
    std::shared_ptr<QMVerifyAddItemOperationEnvelope> m_currentVerifyAddItemEnvelope;
    std::shared_ptr<QMAddItemOperationEnvelope> m_currentAddItemEnvelope;
    std::unique_ptr<QMAddItemProgressPanelController> m_addItemProgressPanel;
    std::unique_ptr<QMProgressPanelController> m_verifyProgressPanel;
    // The verification whose progress panel this is, cleared when the panel goes.
    std::weak_ptr<QMGenericEbayNSOperationEnvelope> m_titledEnvelope;
    std::vector<dw::ScopedObservation> m_operationObservations;
    std::vector<dw::ScopedObservation> m_startSheetObservations;
};
