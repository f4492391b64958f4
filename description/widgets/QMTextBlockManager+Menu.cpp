// The text-block menu of the format toolbar.
#include "description/QMTextBlockManager.h"

#include "DWKit/widgets/NSMenu+DWExtensions.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"

#include <QMenu>

// Clears the menu back to front before rebuilding it. Only actions the menu itself owns are
// deleted, and only through deleteLater, so actions owned elsewhere survive and a menu rebuilt
// while one of its own actions is still being handled does not free that action at once.
void QMTextBlockManager::insertTextBlockItemsIntoMenu(QMenu* menu) const
{
    if (!menu)
        return;
    const QList<QAction*> old = menu->actions();
    for (qsizetype index = old.size() - 1; index >= 0; --index) {
        QAction* item = old.at(index);
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
    // The title of a pull-down menu: it names the menu and does nothing.
    QAction* title = menu->addAction(dw::localized("T"));
    title->setObjectName(QStringLiteral("textBlockTitleItem"));
    title->setEnabled(false);
    const QVariantList blocks = allTextBlocks();
    // Walks the blocks in the manager's order. A block with an empty name gets no item and only a
    // console note.
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        const QVariantMap block = blocks.at(index).toMap();
        const QString name = block.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) {
            dw::consoleWrite(QStringLiteral("insertTextBlockItemsIntoMenu: skipping text block without name"));
            continue;
        }
        QAction* item = dw::addItemWithTitle(menu, name, QStringLiteral("userSelectedTextBlockFromPopup:"), QString(),
                                             index, nullptr, 0);
        // The whole block map, name and RTF message, rides on the item for the handler of the
        // chosen entry.
        item->setData(block);
    }
    // The separator and "Add Text Block…" come after the blocks, even when no block gave an item.
    menu->addSeparator();
    dw::addItemWithTitle(menu, dw::localized("Add Text Block…"), QStringLiteral("showTextBlockWindow:"), QString(), 0,
                         nullptr, 0);
}
