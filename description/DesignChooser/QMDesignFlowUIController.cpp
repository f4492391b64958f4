/*
 * Builds the chooser's widgets (the keyword bar above, the carousel or grid in the middle, the
 * layout bar with its caption below) and makes itself the delegate of both bars and of the flow
 * display. A click on the design bar changes the selected keywords; the manager turns them into
 * templates, which go to the display and then to the delegate, and the delegate answers with
 * updateFlowViewForDesignTemplates(). That call finds the listing's template among the display's
 * arranged objects and fills the layout bar from it. "All" is dropped when another keyword is
 * clicked, and comes back when an unselect or awakeKeywordViews() finds the selection empty.
 */
#include "description/DesignChooser/QMDesignFlowUIController.h"

#include "description/DesignChooser/QMAbstractOpenGLView.h"
#include "description/DesignChooser/QMFlowGridView.h"
#include "description/DesignChooser/QMFlowView.h"
#include "description/DesignChooser/QMFlowViewArrayController.h"
#include "description/DesignChooser/QMKeywordArrayController.h"
#include "description/QMDesignTemplate.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMEbayItem.h"
#include "platform/core/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The table the keyword bars look their localized strings up in; awakeKeywordViews() hands it to
// both bars.
constexpr const char* kKeywordsTable = "ManualLocalizable";

// A small grey caption: 11 pixels, grey 0.6, so it reads on the black stage yet stays quieter than
// the stage's white text.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    label->setPalette(palette);
    return label;
}

} // namespace

// Views are built before anything is configured, because setting the display's content and the
// keyword lists both go through the views made in buildViews().
QMDesignFlowUIController::QMDesignFlowUIController(QMDesignTemplateManager& manager, QObject* parent, Display display)
    : QObject(parent), m_manager(manager), m_designKeywordsArrayController(new QMKeywordArrayController(this)),
      m_layoutKeywordsArrayController(new QMKeywordArrayController(this))
{
    // Carousel and Grid decide by themselves; only Automatic asks the machine, through
    // defaultPixelFormat(), which chooses once per process.
    bool carousel = display == Display::Carousel;
    if (display == Display::Automatic)
        carousel = QMAbstractOpenGLView::defaultPixelFormat().canDrawWithShaders();
    buildViews(carousel);

    m_previewFlowView->setImageKeyPath(QStringLiteral("templatePreview"));
    m_previewFlowView->setNameKeyPath(QStringLiteral("name"));
    m_previewFlowView->setShouldDrawSelectedFrame(true);
    m_previewFlowView->setDelegate(this);
    m_previewFlowView->setArrayControllerContent(m_manager.activeDesignTemplates());
    awakeKeywordViews();
}

// m_flowPreviewContainerView is a QPointer, so it is null once the container (and the bars and
// display inside it) has been deleted; the delegates are cleared only while those views still
// exist.
QMDesignFlowUIController::~QMDesignFlowUIController()
{
    // The views may outlive the chooser in their window: they must not call back into it.
    if (m_flowPreviewContainerView) {
        m_categoriesKeywordView->setDelegate(nullptr);
        m_layoutsKeywordView->setDelegate(nullptr);
        m_previewFlowView->setDelegate(nullptr);
    }
}

void QMDesignFlowUIController::buildViews(bool carousel)
{
    // The container has no parent: the chooser is a QObject, not a widget, and a window takes the
    // container later.
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("flowPreviewContainerView"));
    container->setAutoFillBackground(true);
    QPalette black = container->palette();
    // The carousel's stage is black under any theme; whatever text sits on it is light.
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    container->setPalette(black);
    m_flowPreviewContainerView = container;
    // Owned by the chooser until a window takes it.
    connect(this, &QObject::destroyed, container, [container] {
        if (!container->parent())
            delete container;
    });

    m_flowPreviewUpperView = new QWidget(container);
    m_flowPreviewUpperView->setObjectName(QStringLiteral("flowPreviewUpperView"));
    auto* upper = new QHBoxLayout(m_flowPreviewUpperView);
    upper->setContentsMargins(8, 2, 8, 0);
    m_categoriesKeywordView = new QMBlackKeywordView(m_flowPreviewUpperView);
    m_categoriesKeywordView->setObjectName(QStringLiteral("categoriesKeywordView"));
    upper->addWidget(m_categoriesKeywordView, 1);

    // Either kind is used through QMFlowDisplay and its widget(); only the carousel needs the
    // pixel format.
    if (carousel) {
        auto* view = new QMFlowView(QMAbstractOpenGLView::defaultPixelFormat(), container);
        m_previewFlowView = view;
    } else {
        m_previewFlowView = new QMFlowGridView(container);
    }
    // holdBackCarousel() and carouselHeldBack() look at this rather than at the display's type.
    m_usesCarousel = carousel;

    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(8, 0, 8, 2);
    QLabel* layoutCaption = caption(dw::localized("Layout:"), container);
    lower->addWidget(layoutCaption);
    m_layoutsKeywordView = new QMBlackKeywordView(container);
    m_layoutsKeywordView->setObjectName(QStringLiteral("layoutsKeywordView"));
    lower->addWidget(m_layoutsKeywordView, 1);
    // The caption only beside layouts; the bar keeps its place, so the carousel does not jump.
    layoutCaption->setVisible(false);
    // The caption is the context object, so the connection ends with it.
    connect(m_layoutKeywordsArrayController, &QMKeywordArrayController::arrangedObjectsChanged, layoutCaption,
            [this, layoutCaption] {
                layoutCaption->setVisible(!m_layoutKeywordsArrayController->arrangedObjects().isEmpty());
            });

    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_flowPreviewUpperView);
    // Stretch 1 gives the display all the height the two bars leave.
    layout->addWidget(m_previewFlowView->widget(), 1);
    layout->addLayout(lower);

    // Each bar gets its array controller before its delegate.
    m_categoriesKeywordView->setArrayController(m_designKeywordsArrayController);
    m_layoutsKeywordView->setArrayController(m_layoutKeywordsArrayController);
    m_categoriesKeywordView->setDelegate(this);
    m_layoutsKeywordView->setDelegate(this);
}

void QMDesignFlowUIController::holdBackCarousel()
{
    // A grid is never hidden here, so carouselHeldBack() stays false for it.
    if (!m_usesCarousel)
        return;
    QWidget* carousel = m_previewFlowView->widget();
    // Its place stays, so that the layout bar does not move when it comes.
    QSizePolicy policy = carousel->sizePolicy();
    // Retaining the size keeps the display's slot in the vertical layout, so the layout bar stays
    // where it will be once the carousel shows.
    policy.setRetainSizeWhenHidden(true);
    carousel->setSizePolicy(policy);
    carousel->hide();
}

void QMDesignFlowUIController::showCarousel()
{
    // Shows the display's widget whether or not it was held back.
    m_previewFlowView->widget()->show();
}

bool QMDesignFlowUIController::carouselHeldBack() const
{
    // isHidden() is true only for a widget hidden by itself, so a carousel inside a window not yet
    // shown does not count as held back.
    return m_usesCarousel && m_previewFlowView->widget()->isHidden();
}

QString QMDesignFlowUIController::allKeyword() const
{
    // Selections hold this localized text, so every test for "All" compares against this
    // function's result.
    return dw::localized("All");
}

void QMDesignFlowUIController::awakeKeywordViews()
{
    // An empty selection becomes "All"; only the design bar allows several keywords, the layout
    // bar keeps one.
    m_designKeywordsArrayController->setContent(m_manager.keywords());
    if (m_designKeywordsArrayController->selectedObjects().isEmpty())
        m_designKeywordsArrayController->setSelectedObjects({allKeyword()});
    m_categoriesKeywordView->setAllowsMultipleSelection(true);
    for (QMKeywordView* bar : {m_categoriesKeywordView, m_layoutsKeywordView}) {
        bar->setDisplayLocalizedStrings(true);
        bar->setLocalizableStringsTable(QString::fromLatin1(kKeywordsTable));
    }
}

void QMDesignFlowUIController::showTemplatesForSelectedKeywords()
{
    // The display takes the filtered list first; the delegate hears of it after and is expected to
    // hand a list back.
    const QList<TemplatePtr> designs =
        m_manager.designTemplatesForKeywords(m_designKeywordsArrayController->selectedObjects());
    m_previewFlowView->setArrayControllerContent(designs);
    if (m_delegate)
        m_delegate->designFlowUIControllerSelectedDesignsChangedTo(this, designs);
}

void QMDesignFlowUIController::keywordViewDidSelectKeyword(QMKeywordView* view, const QString& keyword)
{
    // With {All} selected, clicking "Clothing" removes "All" and leaves {Clothing}; clicking "All"
    // replaces the whole selection with {All}.
    if (view == m_categoriesKeywordView) {
        if (keyword == allKeyword())
            m_designKeywordsArrayController->setSelectedObjects({allKeyword()});
        else
            m_designKeywordsArrayController->removeSelectedObject(allKeyword());
        showTemplatesForSelectedKeywords();
    } else if (view == m_layoutsKeywordView) {
        // A layout click goes straight to the delegate and leaves the display as it is.
        if (m_delegate)
            m_delegate->designFlowUIControllerSelectedLayoutChangedTo(this, keyword);
    }
}

void QMDesignFlowUIController::keywordViewDidUnselectKeyword(QMKeywordView* view, const QString&)
{
    // Unselecting on the layout bar is ignored.
    if (view != m_categoriesKeywordView)
        return;
    // Unselecting the last keyword brings back "All", so the filter is never left empty.
    if (m_designKeywordsArrayController->selectedObjects().isEmpty())
        m_designKeywordsArrayController->setSelectedObjects({allKeyword()});
    showTemplatesForSelectedKeywords();
}

void QMDesignFlowUIController::flowViewSelectionChangedTo(QMFlowDisplay* view, const TemplatePtr& design)
{
    // Only the chooser's own display is passed on.
    if (view == m_previewFlowView && m_delegate)
        m_delegate->designFlowUIControllerSelectionChangedTo(this, design);
}

void QMDesignFlowUIController::updateFlowViewForDesignTemplates(const QList<TemplatePtr>& designs,
                                                                const QMEbayItem& item)
{
    // The content is replaced first so that the index lookup below searches the new list.
    m_previewFlowView->setArrayControllerContent(designs);
    QMFlowViewArrayController* carousel = m_previewFlowView->arrayController();
    TemplatePtr current;
    // The template is matched by identifier, and only when the listing uses a design template;
    // otherwise, or with no match, `current` stays null.
    if (item.useDesignTemplate()) {
        for (const TemplatePtr& design : designs) {
            if (design && design->identifier() == item.designTemplateIdentifier()) {
                current = design;
                break;
            }
        }
    }
    // The carousel arranges its objects by name: the template's place there, not in `designs`.
    const qsizetype index = carousel->arrangedIndexOfObject(current);
    if (index == QMFlowViewArrayController::NotFound) {
        // Not found: nothing enabled, the first arranged template brought to the front and the
        // layout bar emptied.
        m_previewFlowView->setEnabledIndex(QMFlowViewArrayController::NotFound);
        m_previewFlowView->selectObjectAtIndex(0, false, false);
        m_layoutKeywordsArrayController->setContent({});
        return;
    }
    m_previewFlowView->setEnabledIndex(index);
    m_previewFlowView->selectObjectAtIndex(index, false, false);
    updateLayoutKeywordsForDesign(current, item);
}

void QMDesignFlowUIController::updateLayoutKeywordsForDesign(const TemplatePtr& design, const QMEbayItem& item)
{
    // A null design leaves the layout bar empty.
    m_layoutKeywordsArrayController->setContent(design ? design->layoutNames() : QStringList());
    const QString& layout = item.designLayoutName();
    // isNull(), not isEmpty(): a null name selects nothing, while an empty non-null name is put
    // into the selection as it is.
    m_layoutKeywordsArrayController->setSelectedObjects(layout.isNull() ? QStringList() : QStringList{layout});
}

void QMDesignFlowUIController::selectLayoutInKeywordView(const QString& layoutName, bool handleChange)
{
    m_layoutKeywordsArrayController->setSelectedObjects({layoutName});
    // Without `handleChange` the selection changes silently.
    if (handleChange)
        keywordViewDidSelectKeyword(m_layoutsKeywordView, layoutName);
}

void QMDesignFlowUIController::setSelectedDesignCategories(const QStringList& keywords)
{
    m_designKeywordsArrayController->setSelectedObjects(keywords);
}

void QMDesignFlowUIController::selectAllDesignCategories()
{
    setSelectedDesignCategories({allKeyword()});
}

// The keywords are reloaded and the display emptied; templates for the previous selection go out
// (and to the delegate) only when something is still selected, and the switch to "All" afterwards
// tells the delegate nothing.
void QMDesignFlowUIController::reloadDesignsForSelectedItem()
{
    m_designKeywordsArrayController->setContent(m_manager.keywords());
    m_previewFlowView->setArrayControllerContent({});
    if (!m_designKeywordsArrayController->selectedObjects().isEmpty())
        showTemplatesForSelectedKeywords();
    selectAllDesignCategories();
}
