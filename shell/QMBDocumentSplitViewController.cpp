#include "shell/QMBDocumentSplitViewController.h"

#include "shell/QMBDocument.h"

#include "DWKit/widgets/NSToolbar+DWExtensions.h"
#include "DWKit/widgets/QMAnimatedSplitView.h"
#include "DWKit/widgets/QMContainerView.h"
#include "DWKit/widgets/QMSplitView.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBDocumentArea.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBSettingsPane.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QScrollArea>
#include <QSplitterHandle>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/widgets/ApplicationImage.h"

namespace {

// The settings pane has one width; it is shown or hidden, never resized.
constexpr int kSettingsPaneWidth = 300;
// The design chooser's height when the toolbar shows it, its least height, and its height when
// the button over the preview shows it.
constexpr int kDesignChooserHeight = 240;
// The last is also its share above the preview when the window opens.
constexpr int kAuctionDesignHeight = 250;
// The format toolbar's strip above the preview.
constexpr int kFormatToolbarHeight = 29;
// The button over the preview that shows and hides the chooser stands this far from the right.
constexpr int kCollapseButtonRightMargin = 50;

// A double click on the chooser's divider hides the chooser; other dividers ignore it.
class DividerDoubleClick : public QObject
{
public:
    DividerDoubleClick(QObject* handle, std::function<void()> action) : QObject(handle), m_action(std::move(action))
    {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

bool firstPaneCollapsed(const QSplitter* split)
{
    // Before the split view has been laid out every extent is 0: nothing is collapsed yet.
    const QList<int> sizes = split->sizes();
    return sizes.size() >= 2 && sizes.at(0) == 0 && sizes.at(1) > 0;
}

void relabel(QToolBar* toolbar, const char* identifier, const QString& label)
{
    // The button under the icon shows the icon text, which was set apart from the text.
    if (QAction* item = dw::itemWithIdentifier(toolbar, QString::fromLatin1(identifier))) {
        item->setText(label);
        item->setIconText(label);
    }
}

} // namespace

QMBDocumentSplitViewController::QMBDocumentSplitViewController(QMBDocument* document, QMBSettingsPane* settingsPane)
    : QObject(document), m_document(document)
{
    // The main area and the settings pane side by side.
    m_mainVerticalSplitView = new QMAnimatedSplitView(Qt::Horizontal, document);
    m_mainVerticalSplitView->setObjectName(QStringLiteral("mainVerticalSplitView"));
    m_mainVerticalSplitView->setChildrenCollapsible(false);

    // The main area: room for a design chooser beside the preview (the preview split view is its
    // only pane until the chooser adds one).
    m_mainHorizontalSplitView = new QMSplitView(Qt::Horizontal, m_mainVerticalSplitView);
    m_mainHorizontalSplitView->setObjectName(QStringLiteral("mainHorizontalSplitView"));

    // The design chooser above the preview.
    m_previewSplitView = new QMSplitView(Qt::Vertical, m_mainHorizontalSplitView);
    m_previewSplitView->setObjectName(QStringLiteral("previewSplitView"));
    m_previewSplitViewTopView =
        new QMBDocumentArea(QStringLiteral("previewSplitViewTopView"),
                            dw::localized("Design templates cannot be chosen here yet."), m_previewSplitView);
    m_previewSplitView->addWidget(m_previewSplitViewTopView);

    // The preview with the format toolbar over it.
    auto* previewColumn = new QWidget(m_previewSplitView);
    previewColumn->setObjectName(QStringLiteral("previewColumn"));
    auto* previewLayout = new QVBoxLayout(previewColumn);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    m_webviewFormatToolbarView = new QMBDocumentArea(QStringLiteral("webviewFormatToolbarView"),
                                                     dw::localized("No formatting tools yet."), previewColumn);
    m_webviewFormatToolbarView->setFixedHeight(kFormatToolbarHeight);
    previewLayout->addWidget(m_webviewFormatToolbarView);
    m_auctionWebviewContainer =
        new QMBDocumentArea(QStringLiteral("auctionWebviewContainer"),
                            dw::localized("The preview of the listing page is not available yet."), previewColumn);
    previewLayout->addWidget(m_auctionWebviewContainer, 1);
    m_previewSplitView->addWidget(previewColumn);
    m_previewSplitView->setStretchFactor(0, 0);
    m_previewSplitView->setStretchFactor(1, 1);
    m_previewSplitView->setSizes({kAuctionDesignHeight, 1000});
    m_mainHorizontalSplitView->addWidget(m_previewSplitView);

    // The settings pane.
    m_rightVerticalSplitViewContentView = new QMContainerView(m_mainVerticalSplitView);
    m_rightVerticalSplitViewContentView->setObjectName(QStringLiteral("rightVerticalSplitViewContentView"));
    // Light blue in a light theme; a dark theme's own window colour around its dark fields.
    dw::followPalette(m_rightVerticalSplitViewContentView, [](QWidget* widget) {
        auto* pane = static_cast<QMContainerView*>(widget);
        const QPalette theme = pane->palette();
        pane->setBackgroundColor(dw::isDarkPalette(theme) ? theme.color(QPalette::Window)
                                                          : QColor::fromRgbF(230 / 255.0f, 235 / 255.0f, 245 / 255.0f));
    });
    m_rightVerticalSplitViewContentView->awakeFromNib();
    m_rightVerticalSplitViewContentView->scrollView()->setFrameShape(QFrame::NoFrame);
    m_rightVerticalSplitViewContentView->scrollView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rightVerticalSplitViewContentView->scrollView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wider at a larger desktop font, so that no label of the pane is cut (its scroll bar beside it).
    const int paneWidth = std::max(
        kSettingsPaneWidth, settingsPane->minimumSizeHint().width() +
                                m_rightVerticalSplitViewContentView->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_rightVerticalSplitViewContentView->setMinimumWidth(paneWidth);
    m_rightVerticalSplitViewContentView->setMaximumWidth(paneWidth);
    settingsPane->fitHeight();
    m_rightVerticalSplitViewContentView->addManagedViews({settingsPane});
    connect(settingsPane, &QMBSettingsPane::heightChanged, m_rightVerticalSplitViewContentView,
            &QMContainerView::realignAllManagedViews, Qt::QueuedConnection);

    m_mainVerticalSplitView->addWidget(m_mainHorizontalSplitView);
    m_mainVerticalSplitView->addWidget(m_rightVerticalSplitViewContentView);
    m_mainVerticalSplitView->setStretchFactor(0, 1);
    m_mainVerticalSplitView->setStretchFactor(1, 0);
    document->setCentralWidget(m_mainVerticalSplitView);
}

bool QMBDocumentSplitViewController::optionsVisible() const
{
    const QList<int> sizes = m_mainVerticalSplitView->sizes();
    return !(sizes.size() >= 2 && sizes.at(1) == 0 && sizes.at(0) > 0);
}

bool QMBDocumentSplitViewController::designsVisible() const
{
    return !firstPaneCollapsed(m_previewSplitView);
}

void QMBDocumentSplitViewController::setupSplitViews()
{
    // Only the settings pane may collapse; it keeps its width whatever the window's size.
    QMAnimatedSplitView* main = m_mainVerticalSplitView;
    main->setChildrenCollapsible(true);
    main->setCollapsible(0, false);
    main->setCollapsible(1, true);
    QWidget* settings = m_rightVerticalSplitViewContentView;
    connect(main, &QMAnimatedSplitView::splitterAnimationFinished, settings, [main, settings] {
        // Shown, it has its one width; hidden, none, so that no resize brings it back.
        const int width = main->sizes().value(1) > 0 ? kSettingsPaneWidth : 0;
        settings->setMinimumWidth(width);
        settings->setMaximumWidth(width);
    });

    // The chooser above the preview: at least 240 high, or hidden.
    QMSplitView* preview = m_previewSplitView;
    preview->setChildrenCollapsible(true);
    preview->setCollapsible(0, true);
    preview->setCollapsible(1, false);
    m_previewSplitViewTopView->setMinimumHeight(kDesignChooserHeight);
    if (preview->count() >= 2)
        new DividerDoubleClick(preview->handle(1), [this] {
            if (designsVisible())
                toggleMainHorizontalSplitView();
        });
    connect(preview, &QSplitter::splitterMoved, this, &QMBDocumentSplitViewController::updatePreviewColapseButton);
    updatePreviewColapseButton();
}

void QMBDocumentSplitViewController::toggleMainHorizontalSplitView()
{
    QMSplitView* split = m_previewSplitView;
    const int total = split->height() - split->handleWidth();
    if (!designsVisible()) {
        relabel(m_document->toolbarController()->toolbar(), "TBToggleDesigns", dw::localized("Hide Designs"));
        split->setSizes({kDesignChooserHeight, std::max(0, total - kDesignChooserHeight)});
    } else {
        relabel(m_document->toolbarController()->toolbar(), "TBToggleDesigns", dw::localized("Show Designs"));
        split->setSizes({0, total});
    }
    updatePreviewColapseButton();
}

void QMBDocumentSplitViewController::toggleMainVerticalSplitView()
{
    QMAnimatedSplitView* split = m_mainVerticalSplitView;
    QWidget* settings = m_rightVerticalSplitViewContentView;
    // The pane slides in and out freely; it takes its one width again when the slide ends.
    settings->setMinimumWidth(0);
    settings->setMaximumWidth(QWIDGETSIZE_MAX);
    if (split->splitterPosition() > 10.0f) {
        relabel(m_document->toolbarController()->toolbar(), "TBToggleOptions", dw::localized("Show Options"));
        split->setSplitterPosition(float(split->width()), true);
    } else {
        relabel(m_document->toolbarController()->toolbar(), "TBToggleOptions", dw::localized("Hide Options"));
        split->setSplitterPosition(float(split->width() - kSettingsPaneWidth - split->dividerThickness()), true);
    }
}

void QMBDocumentSplitViewController::toggleAuctionDesignSplitView()
{
    QMSplitView* split = m_previewSplitView;
    const int total = split->height() - split->handleWidth();
    const int top = firstPaneCollapsed(split) ? kAuctionDesignHeight : 0;
    split->setSizes({top, std::max(0, total - top)});
    updatePreviewColapseButton();
}

void QMBDocumentSplitViewController::updatePreviewColapseButton()
{
    // The button lives in the format toolbar over the preview, when that toolbar has one.
    auto* button = m_document->findChild<QToolButton*>(QStringLiteral("colapsePreviewSplitViewButton"));
    if (!button)
        return;
    const char* image =
        firstPaneCollapsed(m_previewSplitView) ? "FormatToolbar_ShowDesigns" : "FormatToolbar_HideDesigns";
    button->setIcon(dw::applicationIcon(QString::fromLatin1(image)));
    if (QWidget* parent = button->parentWidget())
        button->move(parent->width() - button->width() - kCollapseButtonRightMargin, button->y());
}
