/*
 * Keeps the document's view of its eBay listing in step with the listing's UUID record. The
 * status-bar label shows the item number while the listing reads as uploaded, and any change by
 * the seller clears that number. Items the record holds for this file but the document lacks are
 * taken in and announced. Saving reports the file's canonical path and item numbers back to the
 * record, and listing as a new item gives the listing a fresh identity before starting it.
 */
#include "shell/QMBListingOutcome.h"

#include "model/QMEbayItem.h"
#include "model/QMListingUUIDStore.h"
#include "modelservices/QMListingPreparation.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Localization.h"
#include "platform/text/Sentences.h"
#include "shell/QMBDocumentSubmission.h"

#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

void QMBListingOutcome::updateListedItemLabel()
{
    const QString itemID = m_document.item()->itemID();
    // Counting as listed needs both an item number and the uploaded-before state; if either is
    // missing the bar is hidden, and it stays hidden if the label was never made.
    const bool listed = !itemID.isEmpty() && m_document.item()->itemState() == QMEbayItemStateAddedTemplate;
    if (!listed) {
        if (m_listedItemLabel)
            m_document.statusBar().hide();
        return;
    }
    // The label is made once, on the first listed state, and reused after that; its parent is the
    // document's window.
    if (!m_listedItemLabel) {
        m_listedItemLabel = new QLabel(&m_document.window());
        m_listedItemLabel->setObjectName(QStringLiteral("listedItemLabel"));
        m_document.statusBar().setObjectName(QStringLiteral("documentStatusBar"));
        m_document.statusBar().addWidget(m_listedItemLabel, 1);
    }
    m_listedItemLabel->setText(dw::localized("Listed on eBay as item %1.").arg(itemID));
    m_document.statusBar().show();
}

void QMBListingOutcome::listingChangedBySeller(const QString& key)
{
    // The listing's own outcome is no change of the seller's.
    if (key == u"state" || key == u"itemID" || m_document.item()->itemID().isEmpty())
        return;
    // Clearing the number makes updateListedItemLabel find no item number and hide the bar.
    m_document.item()->setItemID(QString());
    updateListedItemLabel();
}

void QMBListingOutcome::takeOutcomeKeptForListing()
{
    // A copy that went out as an item of its own before is that listing again, wherever it lies.
    if (QMListingPreparation::takeIdentityOfCopyKeptBefore(*m_document.item()))
        m_document.showEditedMark();
    // This is read after the identity may have changed above, so the record looked up belongs to
    // the identity the listing has now.
    const QString identity = m_document.item()->listingIdentity();
    const auto record = QMListingUUIDStore::keptRecordForListing(identity);
    // An untitled document, or a record made for another file, takes nothing in and raises no
    // alert.
    if (!record || m_document.fileName().isEmpty() ||
        !QMListingUUIDStore::recordBelongsToDocument(*record, m_document.fileName()))
        return;
    // The program ended (or the line went) while eBay had the listing: it may be live, and the
    // seller hears it now, not at the next Start.
    if (QMListingUUIDStore::answerOutstanding(identity, m_document.fileName()))
        tellAnswerNeverCame();
    QStringList taken;
    // Only numbers the document lacks are taken: with 111 and 222 in the record and 111 already
    // started, 222 alone is added and becomes the item number.
    for (const QString& itemID : record->listedItemIDs) {
        if (!m_document.item()->startedAuctionItemIDs().contains(itemID)) {
            m_document.item()->addStartedAuctionItemID(itemID);
            taken << itemID;
        }
    }
    // If nothing is new, the document stays unedited and no alert is shown.
    if (taken.isEmpty())
        return;
    m_document.item()->resetErrorState();
    m_document.item()->setItemID(taken.last());
    m_document.setItemWasChanged(true);
    updateListedItemLabel();
    tellItemsTakenIn(taken);
}

void QMBListingOutcome::tellItemsTakenIn(const QStringList& itemIDs)
{
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText = dw::localized("“%1” was listed on eBay as item %2")
                            .arg(m_document.item()->title(), itemIDs.join(QStringLiteral(", ")));
    alert.informativeText = dw::localized("eBay's answer came after this document was last saved. The document "
                                          "holds the item now: save it to keep it there. Starting it again lists "
                                          "a new item.");
    alert.buttons = {dw::localized("OK")};
    alert.parentWindow = &m_document.window();
    dw::queueAlert(alert, {}, &m_document.window());
}

void QMBListingOutcome::tellAnswerNeverCame()
{
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Warning;
    alert.messageText = dw::localized("“%1” may already be listed").arg(m_document.item()->title());
    alert.informativeText = dw::joinSentences(dw::localized("It went to eBay from this document, and eBay's answer "
                                                            "never came: the program ended, or the connection was "
                                                            "lost, while eBay had it."),
                                              QMListingUUIDStore::answerOutstandingAdvice());
    alert.buttons = {dw::localized("OK")};
    alert.parentWindow = &m_document.window();
    dw::queueAlert(alert, {}, &m_document.window());
}

// The saved file is named by its canonical path, with links and relative parts resolved.
void QMBListingOutcome::documentSaved(const QString& path)
{
    QMListingUUIDStore::documentHoldsOutcome(m_document.item()->listingIdentity(), QFileInfo(path).canonicalFilePath(),
                                             m_document.item()->startedAuctionItemIDs());
}

bool QMBListingOutcome::listAsNewItem(const QString& takenFor)
{
    QMListingPreparation::giveListingAnIdentityOfItsOwn(*m_document.item());
    m_document.item()->removeStartedAuctionItemID(takenFor);
    m_document.item()->resetErrorState();
    m_document.showEditedMark();
    return m_document.submission().startTemplates({m_document.item()}, false);
}
