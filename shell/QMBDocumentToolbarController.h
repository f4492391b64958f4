#pragma once
// The presenter of a document window's toolbar, which it makes at the window's top: which items
// it shows, the items themselves, the customization sheet, and the colour and font panels that two
// of its items open.
//
// The items are the seller's choice among the allowed ones (the customization sheet, opened from
// the toolbar's own menu or its "Customize" item), kept in the user defaults as the platform keeps
// them ("NSToolbar Configuration Main Toolbar", entry "TB Item Identifiers"); a fresh configuration
// shows the default items, and a stored one loses what this version no longer offers. A new choice
// is shown at once by every document window. The document's own items run its commands (QMBDocument::perform); the two
// view items say what they will do ("Hide Options" / "Show Options") and are relabelled by the
// split-view controller as the views change. One per document, a child of it; main thread.
//
//     document->toolbarController()->setupToolbarForWindow();
//     QMBDocumentToolbarController::setToolbarItemIdentifiers({QStringLiteral("TBStartAuction")});

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QFontDialog;
class QMBDocument;
class QMBToolbarCustomizationSheet;
class QToolBar;

class QMBDocumentToolbarController : public QObject
{
    Q_OBJECT

public:
    explicit QMBDocumentToolbarController(QMBDocument* document);

    // The window's toolbar ("mainToolbar").
    QToolBar* toolbar() const { return m_toolbar; }

    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();
    // The items the toolbars show: the stored choice (less what is not allowed), else the defaults.
    static QStringList toolbarItemIdentifiers();
    // Stores the choice and shows it in every document window.
    static void setToolbarItemIdentifiers(const QStringList& identifiers);
    // How the customization sheet names and shows an item.
    static QString toolbarPaletteLabel(const QString& identifier);
    static QIcon toolbarItemIcon(const QString& identifier);

    // Fills the document's toolbar with the chosen items (again, after a new choice).
    void setupToolbarForWindow();
    // A new item for the identifier (the bare item for one that is not the document's own).
    QAction* toolbarItemForItemIdentifier(const QString& identifier);
    // Opens the customization sheet on the document's window, or raises the open one.
    void customizeToolbar();
    // The colour and font panels of the description's text.
    void showColorPanel();
    void showFontPanel();

private:
    friend class QMBDocumentToolbarControllerForTesting;

    QMBDocument* m_document;
    QToolBar* m_toolbar;
    QPointer<QMBToolbarCustomizationSheet> m_toolbarCustomizationSheet;
    QPointer<QFontDialog> m_fontPanel;
};
