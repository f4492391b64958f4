#include "shell/QMBListingOutcome.h"

#include "Operations/QMListingUUIDStore.h"
#include "model/QMEbayItem.h"
#include "modelservices/QMListingPreparation.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Localization.h"
#include "shell/QMBDocument.h"

#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

void QMBListingOutcome::updateListedItemLabel()
{
    const QString itemID = m_document.m_item->itemID();
    const bool listed = !itemID.isEmpty() && m_document.m_item->itemState() == QMEbayItemStateAddedTemplate;
    if (!listed) {
        if (m_listedItemLabel)
            m_document.statusBar()->hide();
        return;
    }
    if (!m_listedItemLabel) {
        m_listedItemLabel = new QLabel(&m_document);
        m_listedItemLabel->setObjectName(QStringLiteral("listedItemLabel"));
        m_document.statusBar()->setObjectName(QStringLiteral("documentStatusBar"));
        m_document.statusBar()->addWidget(m_listedItemLabel, 1);
    }
    m_listedItemLabel->setText(dw::localized("Listed on eBay as item %1.").arg(itemID));
    m_document.statusBar()->show();
}

void QMBListingOutcome::listingChangedBySeller(const QString& key)
{
    // The listing's own outcome is no change of the seller's.
    if (key == u"state" || key == u"itemID" || m_document.m_item->itemID().isEmpty())
        return;
    m_document.m_item->setItemID(QString());
    updateListedItemLabel();
}

void QMBListingOutcome::takeOutcomeKeptForListing()
{
    // A copy that went out as an item of its own before is that listing again, wherever it lies.
    if (QMListingPreparation::takeIdentityOfCopyKeptBefore(*m_document.m_item))
        m_document.showEditedMark();
    const auto record = QMListingUUIDStore::keptRecordForListing(m_document.m_item->listingIdentity());
    if (!record || m_document.m_fileName.isEmpty() ||
        !QMListingUUIDStore::recordBelongsToDocument(*record, m_document.m_fileName))
        return;
    QStringList taken;
    for (const QString& itemID : record->listedItemIDs) {
        if (!m_document.m_item->startedAuctionItemIDs().contains(itemID)) {
            m_document.m_item->addStartedAuctionItemID(itemID);
            taken << itemID;
        }
    }
    if (taken.isEmpty())
        return;
    m_document.m_item->resetErrorState();
    m_document.m_item->setItemID(taken.last());
    m_document.setItemWasChanged(true);
    updateListedItemLabel();
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText = dw::localized("“%1” was listed on eBay as item %2")
                            .arg(m_document.m_item->title(), taken.join(QStringLiteral(", ")));
    alert.informativeText = dw::localized("eBay's answer came after this document was last saved. The document "
                                          "holds the item now: save it to keep it there. Starting it again lists "
                                          "a new item.");
    alert.buttons = {dw::localized("OK")};
    alert.parentWindow = &m_document;
    dw::queueAlert(alert, {}, &m_document);
}

void QMBListingOutcome::documentSaved(const QString& path)
{
    QMListingUUIDStore::documentHoldsOutcome(m_document.m_item->listingIdentity(), QFileInfo(path).canonicalFilePath(),
                                             m_document.m_item->startedAuctionItemIDs());
}

bool QMBListingOutcome::listAsNewItem(const QString& takenFor)
{
    QMListingPreparation::giveListingAnIdentityOfItsOwn(*m_document.m_item);
    m_document.m_item->removeStartedAuctionItemID(takenFor);
    m_document.m_item->resetErrorState();
    m_document.setWindowModified(m_document.isDocumentEdited());
    return m_document.submission().startTemplates({m_document.m_item}, false);
}
