#pragma once
// The document as its parts see it: each part (QMBListingOutcome, …) reaches its document only
// through the Host interface its own header names, and this answers every one of them from the
// document's state. One per document, made with it before its parts and gone after them
// (QMBDocument+PartHost.cpp). Main thread.

#include "shell/QMBDocument.h"
#include "shell/QMBDocumentFile.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBDocumentSubmission.h"
#include "shell/QMBListingOutcome.h"

class QMBDocument::PartHost final : public QMBDocumentFile::Host,
                                    public QMBDocumentPictures::Host,
                                    public QMBListingOutcome::Host,
                                    public QMBDocumentSubmission::Host
{
public:
    explicit PartHost(QMBDocument& document) : m_document(document) {}
    PartHost(const PartHost&) = delete;
    PartHost& operator=(const PartHost&) = delete;

    const std::shared_ptr<QMEbayItem>& item() const override;
    void replaceItem(std::shared_ptr<QMEbayItem> item) override;
    void copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item) override;
    void changeListingAsStep(const QString& name, const std::function<void()>& change) override;
    QString fileName() const override;
    QString displayName() const override;
    QWidget& window() override;
    bool windowIsLoaded() const override;
    QStatusBar& statusBar() override;
    bool isDocumentEdited() const override;
    void setItemWasChanged(bool changed) override;
    void showEditedMark() override;
    void updateInterfaceAfterPreparation() override;
    void updateAuctionWebViewForItem(const std::shared_ptr<QMEbayItem>& item) override;
    QMBDocumentPreview* existingPreview() const override;
    QMBSettingsPaneController* settingsPaneController() const override;
    void tellPicturesReady() override;
    void closeDocument() override;
    QMBListingOutcome& listingOutcome() override;
    QMBDocumentPictures& pictures() override;
    QMBDocumentSubmission& submission() override;
    void setCurrentVerifyAddItemEnvelope(const std::shared_ptr<QMVerifyAddItemOperationEnvelope>& envelope) override;
    void setCurrentAddItemEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope) override;
    void registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet) override;
    void editItemAttributes() override;

private:
    QMBDocument& m_document;
};
