#pragma once
// The document window's menus: File (with Open Recent, filled as it opens), the listing's commands
// in the application's Edit menu and a Listing menu before Help; each command enabled as its menu
// opens. One per document (made while its window is built); main thread.

class QAction;
class QMBDocument;
class QMenu;

class QMBDocumentMenus
{
public:
    explicit QMBDocumentMenus(QMBDocument& document) : m_document(document) {}
    QMBDocumentMenus(const QMBDocumentMenus&) = delete;
    QMBDocumentMenus& operator=(const QMBDocumentMenus&) = delete;

    // Adds the menus to the document window's menu bar.
    void buildMenus();

private:
    void updateRecentMenu();

    QMBDocument& m_document;
    QMenu* m_recentMenu = nullptr;
    QAction* m_insertLinkAction = nullptr;
};
