/*
 * Connects the design chooser to the document. setupDesignChooser makes one chooser per document
 * over the shared template manager, puts the chooser's preview view into the split view's top pane
 * and fills it with the active templates for the listing. A private delegate object hands the
 * chooser's three callbacks on to the document's handlers. A change of design or layout is written
 * to the listing as a named step and the auction page is then reloaded. A change of the selected
 * designs only refills the chooser's own view.
 */
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentSplitViewController.h"

#include "description/DesignChooser/QMDesignFlowUIController.h"
#include "description/QMDesignTemplate.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMEbayItem.h"
#include "platform/core/Localization.h"
#include "shell/QMBDocumentArea.h"

// Hands the chooser's calls to the document, which keeps the chooser's interface out of its
// header and its answers out of its public ones.
class QMBDocument::DesignFlowDelegate : public QObject, public QMDesignFlowUIControllerDelegate
{
public:
    // The document is the delegate's QObject parent, so Qt deletes the delegate with the document
    // and m_document cannot be left pointing at a deleted document while the delegate lives.
    explicit DesignFlowDelegate(QMBDocument* document) : QObject(document), m_document(document) {}

    void designFlowUIControllerSelectionChangedTo(QMDesignFlowUIController* chooser,
                                                  const std::shared_ptr<QMDesignTemplate>& design) override
    {
        m_document->designFlowUIControllerSelectionChangedTo(chooser, design);
    }
    void designFlowUIControllerSelectedLayoutChangedTo(QMDesignFlowUIController* chooser,
                                                       const QString& layoutName) override
    {
        m_document->designFlowUIControllerSelectedLayoutChangedTo(chooser, layoutName);
    }
    void
    designFlowUIControllerSelectedDesignsChangedTo(QMDesignFlowUIController* chooser,
                                                   const QList<std::shared_ptr<QMDesignTemplate>>& designs) override
    {
        m_document->designFlowUIControllerSelectedDesignsChangedTo(chooser, designs);
    }

private:
    QMBDocument* m_document;
};

void QMBDocument::setupDesignChooser()
{
    // Setup runs at most once per document; a later call keeps the chooser and delegate made the
    // first time.
    if (m_designFlowController)
        return;
    QMDesignTemplateManager& manager = QMDesignTemplateManager::sharedInstance();
    m_designFlowController = new QMDesignFlowUIController(manager, this);
    m_designFlowController->setDelegate(new DesignFlowDelegate(this));
    m_splitViewController->previewSplitViewTopView()->setContentView(
        m_designFlowController->flowPreviewContainerView());
    // item() is dereferenced, so the document must hold a listing before the chooser is set up.
    m_designFlowController->updateFlowViewForDesignTemplates(manager.activeDesignTemplates(), *item());
}

void QMBDocument::updateDesignChooserForItem()
{
    // Before setupDesignChooser has run there is no chooser, and a new listing needs nothing here.
    if (!m_designFlowController)
        return;
    // Every design category is selected again before the view is refilled for the listing now
    // held.
    m_designFlowController->selectAllDesignCategories();
    m_designFlowController->updateFlowViewForDesignTemplates(
        QMDesignTemplateManager::sharedInstance().activeDesignTemplates(), *item());
}

void QMBDocument::designFlowUIControllerSelectionChangedTo(QMDesignFlowUIController* chooser,
                                                           const std::shared_ptr<QMDesignTemplate>& design)
{
    // The writes inside the lambda form one step named Design, undone together.
    changeListingAsStep(dw::localized("Design"), [&] {
        // A null design turns templates off and only clears the flag; the stored template
        // identifier stays as it was.
        if (design) {
            item()->setUseDesignTemplate(true);
            item()->setDesignTemplateIdentifier(design->identifier());
            chooser->updateLayoutKeywordsForDesign(design, *item());
        } else {
            item()->setUseDesignTemplate(false);
        }
    });
    // The page reload comes after the step. updateAuctionWebViewForItem acts only for the
    // document's own listing and schedules at most one pending reload.
    updateAuctionWebViewForItem(item());
}

void QMBDocument::designFlowUIControllerSelectedLayoutChangedTo(QMDesignFlowUIController*, const QString& layoutName)
{
    changeListingAsStep(dw::localized("Layout"), [&] { item()->setDesignLayoutName(layoutName); });
    updateAuctionWebViewForItem(item());
}

void QMBDocument::designFlowUIControllerSelectedDesignsChangedTo(
    QMDesignFlowUIController* chooser, const QList<std::shared_ptr<QMDesignTemplate>>& designs)
{
    // Only the chooser's view changes; the listing is not touched and no step is recorded.
    chooser->updateFlowViewForDesignTemplates(designs, *item());
}
