#pragma once
// The document window's menus: File (with Open Recent, filled as it opens), the listing's commands
// in the application's Edit menu and a Listing menu before Help; each command runs through the
// document's command table, which also says as its menu opens whether it is enabled. One per
// document (made while its window is built); main thread.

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
};
