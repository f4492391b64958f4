#pragma once
// The presenter of a document window's split views and the areas they hold: the settings pane on
// the right, which keeps its one width and is only shown or hidden (sliding), and the design
// chooser above the preview, shown at its height, hidden, or hidden by a double click on its
// divider; under the chooser the preview's column, the format toolbar's area over the preview's.
// It builds them as the document's central widget, the areas showing what is missing until their
// owners hand over their views, and relabels the toolbar's two view items as the views change. One
// per document, a child of it; main thread.
//
//     document->splitViewController()->toggleMainVerticalSplitView();   // hides the settings pane

#include <QObject>

class QMAnimatedSplitView;
class QMBDocument;
class QMBDocumentArea;
class QMBSettingsPane;
class QMContainerView;
class QMSplitView;

class QMBDocumentSplitViewController : public QObject
{
    Q_OBJECT

public:
    // Builds the split views around the settings pane as the document's central widget.
    QMBDocumentSplitViewController(QMBDocument* document, QMBSettingsPane* settingsPane);

    // The areas, named (object names) as the accessors.
    QMAnimatedSplitView* mainVerticalSplitView() const { return m_mainVerticalSplitView; }
    QMSplitView* mainHorizontalSplitView() const { return m_mainHorizontalSplitView; }
    QMSplitView* previewSplitView() const { return m_previewSplitView; }
    QMBDocumentArea* previewSplitViewTopView() const { return m_previewSplitViewTopView; }
    QMBDocumentArea* webviewFormatToolbarView() const { return m_webviewFormatToolbarView; }
    QMBDocumentArea* auctionWebviewContainer() const { return m_auctionWebviewContainer; }
    QMContainerView* rightVerticalSplitViewContentView() const { return m_rightVerticalSplitViewContentView; }

    // The settings pane is shown; the design chooser is shown.
    bool optionsVisible() const;
    bool designsVisible() const;
    // Sets the views' rules once the window's areas exist.
    void setupSplitViews();
    // The design chooser shown or hidden (the toolbar's "Show Designs").
    void toggleMainHorizontalSplitView();
    // The settings pane slid in or out (the toolbar's "Show Options").
    void toggleMainVerticalSplitView();
    // The chooser at the preview's own height, or hidden.
    void toggleAuctionDesignSplitView();
    void updatePreviewColapseButton();

private:
    QMBDocument* m_document;
    QMAnimatedSplitView* m_mainVerticalSplitView = nullptr;
    QMSplitView* m_mainHorizontalSplitView = nullptr;
    QMSplitView* m_previewSplitView = nullptr;
    QMBDocumentArea* m_previewSplitViewTopView = nullptr;
    QMBDocumentArea* m_webviewFormatToolbarView = nullptr;
    QMBDocumentArea* m_auctionWebviewContainer = nullptr;
    QMContainerView* m_rightVerticalSplitViewContentView = nullptr;
};
