#pragma once
// The presenter of a document window's split views: the settings pane on the right, which keeps
// its one width and is only shown or hidden (sliding), and the design chooser above the preview,
// shown at its height, hidden, or hidden by a double click on its divider. It relabels the
// toolbar's two view items as the views change. One per document, a child of it; main thread.
//
//     document->splitViewController()->toggleMainVerticalSplitView();   // hides the settings pane

#include <QObject>

class QMBDocument;

class QMBDocumentSplitViewController : public QObject
{
    Q_OBJECT

public:
    explicit QMBDocumentSplitViewController(QMBDocument* document);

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
};
