/*
 * Builds the document window's menu bar and keeps its Open Recent submenu current. buildMenus
 * makes File through a local helper that names each action, sets its shortcut and connects it with
 * the document as context. It then lets the application controller add its menus, finds or makes
 * Edit, hangs a Description submenu in it and puts a Listing menu before Help. Listing commands
 * run through the document's perform and are re-checked with validate each time their menu opens;
 * Open Recent is emptied and refilled from the document controller's recent list on every opening.
 */
#include "shell/QMBDocumentMenus.h"

#include "model/QMEbayItem.h"
#include "platform/core/Localization.h"
#include "platform/widgets/PlainText.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

void QMBDocumentMenus::buildMenus()
{
    QMBDocument* const document = &m_document;
    QMenuBar* const menuBar = document->menuBar();
    QMenu* fileMenu = menuBar->addMenu(dw::localized("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    // Each action gets an object name, which lets findChild reach it by that name; with the
    // document as the connection's context, the handler is disconnected when the document is
    // destroyed.
    const auto add = [&](QMenu* menu, const char* name, const char* title, const QKeySequence& shortcut, auto handler) {
        QAction* action = menu->addAction(dw::localized(title));
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        QObject::connect(action, &QAction::triggered, document, handler);
        return action;
    };
    add(fileMenu, "newDocumentAction", "New", QKeySequence::New,
        [] { QMBDocumentController::sharedDocumentController().newDocument(); });
    add(fileMenu, "openDocumentAction", "Open…", QKeySequence::Open,
        [document] { QMBDocumentController::sharedDocumentController().openDocument(document); });
    // Left empty here; updateRecentMenu fills it each time it is about to show.
    m_recentMenu = fileMenu->addMenu(dw::localized("Open Recent"));
    m_recentMenu->setObjectName(QStringLiteral("openRecentMenu"));
    QObject::connect(m_recentMenu, &QMenu::aboutToShow, document, [this] { updateRecentMenu(); });
    fileMenu->addSeparator();
    add(fileMenu, "closeDocumentAction", "Close", QKeySequence::Close, [document] { document->close(); });
    add(fileMenu, "saveDocumentAction", "Save", QKeySequence::Save,
        [document] { QMBDocumentController::sharedDocumentController().saveDocument(document); });
    add(fileMenu, "saveDocumentAsAction", "Save As…", QKeySequence::SaveAs,
        [document] { QMBDocumentController::sharedDocumentController().saveDocumentAs(document); });
    QAction* revert = add(fileMenu, "revertDocumentAction", "Revert to Saved", QKeySequence(), [document] {
        QMBDocumentController::sharedDocumentController().revertDocumentToSaved(document);
    });
    // Only a document with a file has a saved version to go back to.
    QObject::connect(fileMenu, &QMenu::aboutToShow, document,
                     [document, revert] { revert->setEnabled(!document->fileName().isEmpty()); });
    fileMenu->addSeparator();
    add(fileMenu, "quitAction", "Quit", QKeySequence::Quit, [] { QMBAppController::terminate(); });

    // The application's menus (Edit, Help, ...) follow File; the listing's own commands go into
    // its Edit menu and a Listing menu before Help.
    if (const auto controller = QMBAppController::shared())
        controller->addApplicationMenus(menuBar);
    // Only a direct child of the bar named "editMenu" is reused, so when there is no controller or
    // it adds no such menu, Edit is made here and appended after what the bar already holds.
    QMenu* editMenu = menuBar->findChild<QMenu*>(QStringLiteral("editMenu"), Qt::FindDirectChildrenOnly);
    if (!editMenu) {
        editMenu = menuBar->addMenu(dw::localized("&Edit"));
        editMenu->setObjectName(QStringLiteral("editMenu"));
    }
    // The listing's commands, each offered as the document's command table says as its menu opens.
    const auto addCommand = [&](QMenu* menu, const char* name, const char* title, const QKeySequence& shortcut,
                                QMBDocumentCommand command) {
        // The enabled state is asked again each time this action's own menu opens, so a menu with
        // n commands gets n aboutToShow connections.
        QAction* action = add(menu, name, title, shortcut, [document, command] { document->perform(command); });
        QObject::connect(menu, &QMenu::aboutToShow, document,
                         [document, action, command] { action->setEnabled(document->validate(command)); });
        return action;
    };
    using C = QMBDocumentCommand;
    // Parented to Edit, which deletes it; its commands are validated when this submenu opens, not
    // when Edit opens.
    QMenu* descriptionMenu = new QMenu(dw::localized("Description"), editMenu);
    descriptionMenu->setObjectName(QStringLiteral("descriptionMenu"));
    addCommand(descriptionMenu, "webviewInsertLinkAction", "Insert Link…", QKeySequence(), C::webviewInsertLinkAction);
    addCommand(descriptionMenu, "webviewAddSubtitleAction", "Add Subtitle", QKeySequence(),
               C::webviewAddSubtitleAction);
    addCommand(descriptionMenu, "webviewRemoveSubtitleAction", "Remove Subtitle", QKeySequence(),
               C::webviewRemoveSubtitleAction);
    // The separator goes in before the submenu, so it sits between the application's Edit items
    // and Description.
    editMenu->addSeparator();
    editMenu->addMenu(descriptionMenu);

    auto* listingMenu = new QMenu(dw::localized("&Listing"), menuBar);
    listingMenu->setObjectName(QStringLiteral("listingMenu"));
    addCommand(listingMenu, "getFeesFromEBayAction", "Check Fees", QKeySequence(), C::getFeesFromEBay);
    addCommand(listingMenu, "verifyAuctionAction", "Verify Auction", QKeySequence(), C::verifyAuction);
    addCommand(listingMenu, "startAuctionAction", "Start Auction…", QKeySequence(), C::startAuction);
    listingMenu->addSeparator();
    addCommand(listingMenu, "choosePrimaryCategoryAction", "Choose Category…", QKeySequence(),
               C::choosePrimaryCategory);
    addCommand(listingMenu, "chooseSecondaryCategoryAction", "Choose Second Category…", QKeySequence(),
               C::chooseSecondaryCategory);
    addCommand(listingMenu, "editItemAttributesAction", "Edit Item Specifics…", QKeySequence(), C::editItemAttributes);
    addCommand(listingMenu, "showPreFilledPanelAction", "Link with Product…", QKeySequence(), C::showPreFilledPanel);
    addCommand(listingMenu, "showShippingOptionsPanelAction", "Shipping Options…", QKeySequence(),
               C::showShippingOptionsPanel);
    addCommand(listingMenu, "editReturnPoliciesAction", "Return Policy…", QKeySequence(), C::editReturnPoliciesAction);
    listingMenu->addSeparator();
    addCommand(listingMenu, "addImageAction", "Add Pictures…", QKeySequence(), C::addImage);
    addCommand(listingMenu, "showMediaBrowserAction", "Images Browser", QKeySequence(), C::showMediaBrowserAction);
    addCommand(listingMenu, "reloadAuctionPreviewAction", "Reload Preview", QKeySequence::Refresh,
               C::reloadAuctionPreview);
    // With a direct child named "helpMenu", Listing lands just before it (File, Edit, Listing,
    // Help); without one, Listing is appended last.
    if (QMenu* help = menuBar->findChild<QMenu*>(QStringLiteral("helpMenu"), Qt::FindDirectChildrenOnly))
        menuBar->insertMenu(help->menuAction(), listingMenu);
    else
        menuBar->addMenu(listingMenu);
}

void QMBDocumentMenus::updateRecentMenu()
{
    // clear() deletes the actions the menu owns, so the actions and connections from the last
    // opening go before new ones are added.
    m_recentMenu->clear();
    const QStringList paths = QMBDocumentController::sharedDocumentController().recentDocumentFileNames();
    for (const QString& path : paths) {
        // Only the file name shows in the menu; the full path goes into the tooltip, which tells
        // apart same-named files in different folders.
        QAction* action = m_recentMenu->addAction(dw::plainMenuText(QFileInfo(path).fileName()));
        action->setToolTip(dw::plainToolTip(path));
        // The path is captured by value, so the action opens the file that was listed when the
        // menu was filled even if the recent list changes afterwards.
        QObject::connect(action, &QAction::triggered, &m_document, [document = &m_document, path] {
            QMBDocumentController::sharedDocumentController().openDocumentsPreparedInBackground({path}, document);
        });
    }
    // Example: two recent paths give two file actions, a separator and an enabled Clear Menu; no
    // paths give only a disabled Clear Menu.
    if (!paths.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(dw::localized("Clear Menu"));
    clear->setEnabled(!paths.isEmpty());
    // Clearing leaves this menu as it is until its next opening, which rebuilds it from the empty
    // list.
    QObject::connect(clear, &QAction::triggered, &m_document,
                     [] { QMBDocumentController::sharedDocumentController().clearRecentDocuments(); });
}
