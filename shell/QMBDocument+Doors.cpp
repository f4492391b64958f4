/*
 * Gives helper classes a narrow set of entry points into a QMBDocument. Each method either reads
 * one document field or forwards to a private document method, so the helpers reach the listing,
 * window, status bar and the pictures, submission and outcome parts only through these calls.
 * replaceItem is the one method with its own logic: it moves observation from the old listing to
 * the new one, but only once the window has loaded.
 */
#include "shell/QMBDocumentDoors_p.h"

#include "shell/QMBDocumentController.h"

#include <QStatusBar>

const std::shared_ptr<QMEbayItem>& QMBDocument::Doors::item() const
{
    return m_document.m_item;
}

void QMBDocument::Doors::replaceItem(std::shared_ptr<QMEbayItem> item)
{
    // Observation exists only after the window has loaded. The old listing is detached first, so
    // its later changes no longer mark the document edited or reload the page.
    if (m_document.m_windowLoaded)
        m_document.stopObservingItem(m_document.m_item);
    // The swap happens between detach and attach, so stopObservingItem still receives the old
    // listing and startObservingItem the new one.
    m_document.setItem(std::move(item));
    if (m_document.m_windowLoaded)
        m_document.startObservingItem(m_document.m_item);
}

void QMBDocument::Doors::copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item)
{
    m_document.copyDefaultLocationSettingsToItem(item);
}

void QMBDocument::Doors::changeListingAsStep(const QString& name, const std::function<void()>& change)
{
    m_document.changeListingAsStep(name, change);
}

QString QMBDocument::Doors::fileName() const
{
    return m_document.m_fileName;
}

QString QMBDocument::Doors::displayName() const
{
    return m_document.displayName();
}

// The document itself is the window widget.
QWidget& QMBDocument::Doors::window()
{
    return m_document;
}

bool QMBDocument::Doors::windowIsLoaded() const
{
    return m_document.m_windowLoaded;
}

QStatusBar& QMBDocument::Doors::statusBar()
{
    // Dereferences the document's status bar, which must therefore exist.
    return *m_document.statusBar();
}

bool QMBDocument::Doors::isDocumentEdited() const
{
    return m_document.isDocumentEdited();
}

void QMBDocument::Doors::setItemWasChanged(bool changed)
{
    m_document.setItemWasChanged(changed);
}

void QMBDocument::Doors::showEditedMark()
{
    m_document.showEditedMark();
}

void QMBDocument::Doors::updateInterfaceAfterPreparation()
{
    m_document.updateInterfaceAfterPreparation();
}

void QMBDocument::Doors::updateAuctionWebViewForItem(const std::shared_ptr<QMEbayItem>& item)
{
    m_document.updateAuctionWebViewForItem(item);
}

// Returns null while no preview has been made yet; unlike makePreview it never creates one.
QMBDocumentPreview* QMBDocument::Doors::existingPreview() const
{
    return m_document.m_preview;
}

QMBSettingsPaneController* QMBDocument::Doors::settingsPaneController() const
{
    return m_document.m_settingsPaneController;
}

void QMBDocument::Doors::tellPicturesReady()
{
    // Emits the document's signal on its behalf, since helpers cannot emit it directly.
    Q_EMIT m_document.picturesReady();
}

void QMBDocument::Doors::closeDocument()
{
    // Closing goes through the shared document controller, not through the document itself.
    QMBDocumentController::sharedDocumentController().closeDocument(&m_document);
}

QMBListingOutcome& QMBDocument::Doors::listingOutcome()
{
    // The listing outcome, pictures and submission parts are dereferenced, so each must have been
    // created before these accessors are used.
    return *m_document.m_listingOutcome;
}

QMBDocumentPictures& QMBDocument::Doors::pictures()
{
    return *m_document.m_pictures;
}

QMBDocumentSubmission& QMBDocument::Doors::submission()
{
    return *m_document.m_submission;
}

void QMBDocument::Doors::setCurrentVerifyAddItemEnvelope(
    const std::shared_ptr<QMVerifyAddItemOperationEnvelope>& envelope)
{
    m_document.setCurrentVerifyAddItemEnvelope(envelope);
}

void QMBDocument::Doors::setCurrentAddItemEnvelope(const std::shared_ptr<QMAddItemOperationEnvelope>& envelope)
{
    m_document.setCurrentAddItemEnvelope(envelope);
}

void QMBDocument::Doors::registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet)
{
    m_document.registerStartAuctionPanelNotifications(sheet);
}

void QMBDocument::Doors::editItemAttributes()
{
    m_document.editItemAttributes();
}
