/*
 * Lets the document's parts (the file, pictures, listing outcome and submission objects, each
 * given this host when the document is built) reach the owning QMBDocument's private state and
 * actions without holding the document itself. Nearly every method forwards to the document or
 * reads one of its members directly. The part accessors dereference the document's owned pointers,
 * so they return valid references only while those parts exist. replaceItem brackets the
 * document's setItem with item observation, but only once the window has loaded, the same point at
 * which the document starts observing its first listing.
 */
#include "shell/QMBDocumentPartHost_p.h"

#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentOperationFeedback.h"

#include <QStatusBar>

const std::shared_ptr<QMEbayItem>& QMBDocument::PartHost::item() const
{
    return m_document.m_item;
}

// Observation moves from the old listing to the new one: it is stopped before setItem swaps m_item
// and restarted after. Both steps are skipped before the window has loaded, since no observation
// has been started yet and windowControllerDidLoadNib will start it on whatever listing is held by
// then.
void QMBDocument::PartHost::replaceItem(std::shared_ptr<QMEbayItem> item)
{
    if (m_document.m_windowLoaded)
        m_document.stopObservingItem(m_document.m_item);
    m_document.setItem(std::move(item));
    if (m_document.m_windowLoaded)
        m_document.startObservingItem(m_document.m_item);
}

void QMBDocument::PartHost::copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item)
{
    m_document.copyDefaultLocationSettingsToItem(item);
}

void QMBDocument::PartHost::changeListingAsStep(const QString& name, const std::function<void()>& change)
{
    m_document.changeListingAsStep(name, change);
}

QString QMBDocument::PartHost::fileName() const
{
    return m_document.m_fileName;
}

QString QMBDocument::PartHost::displayName() const
{
    return m_document.displayName();
}

QWidget& QMBDocument::PartHost::window()
{
    return m_document;
}

bool QMBDocument::PartHost::windowIsLoaded() const
{
    return m_document.m_windowLoaded;
}

// QMainWindow::statusBar() creates the bar when there is none, so the dereference always has a
// widget.
QStatusBar& QMBDocument::PartHost::statusBar()
{
    return *m_document.statusBar();
}

bool QMBDocument::PartHost::isDocumentEdited() const
{
    return m_document.isDocumentEdited();
}

void QMBDocument::PartHost::setItemWasChanged(bool changed)
{
    m_document.setItemWasChanged(changed);
}

void QMBDocument::PartHost::showEditedMark()
{
    m_document.showEditedMark();
}

void QMBDocument::PartHost::updateInterfaceAfterPreparation()
{
    m_document.updateInterfaceAfterPreparation();
}

void QMBDocument::PartHost::updateAuctionWebViewForItem(const std::shared_ptr<QMEbayItem>& item)
{
    m_document.updateAuctionWebViewForItem(item);
}

// Returns null until the document has made its preview; unlike makePreview, this never creates
// one.
QMBDocumentPreview* QMBDocument::PartHost::existingPreview() const
{
    return m_document.m_preview;
}

QMBSettingsPaneController* QMBDocument::PartHost::settingsPaneController() const
{
    return m_document.m_settingsPaneController;
}

void QMBDocument::PartHost::tellPicturesReady()
{
    Q_EMIT m_document.picturesReady();
}

// Goes through the shared controller rather than closing the window directly, so closing takes the
// controller's path for unsaved changes and deletion.
void QMBDocument::PartHost::closeDocument()
{
    QMBDocumentController::sharedDocumentController().closeDocument(&m_document);
}

QMBListingOutcome& QMBDocument::PartHost::listingOutcome()
{
    return *m_document.m_listingOutcome;
}

QMBDocumentPictures& QMBDocument::PartHost::pictures()
{
    return *m_document.m_pictures;
}

QMBDocumentSubmission& QMBDocument::PartHost::submission()
{
    return *m_document.m_submission;
}

void QMBDocument::PartHost::setCurrentVerifyAddItemEnvelope(
    const std::shared_ptr<QMVerifyAddItemOperationEnvelope>& envelope)
{
    m_document.m_feedback->setCurrentVerifyAddItemEnvelope(envelope);
}

void QMBDocument::PartHost::setCurrentAddItemEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
{
    m_document.m_feedback->setCurrentAddItemEnvelope(envelope);
}

void QMBDocument::PartHost::registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet)
{
    m_document.registerStartAuctionPanelNotifications(sheet);
}

void QMBDocument::PartHost::editItemAttributes()
{
    m_document.editItemAttributes();
}
