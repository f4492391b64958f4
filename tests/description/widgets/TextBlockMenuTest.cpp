/*
 * Checks the menu that the text block manager builds from saved text blocks. Each case saves its
 * blocks into fresh temporary XDG folders and has the shared manager fill a menu that already
 * holds an item. It then compares a one-string-per-item description of the result with the
 * expected rows. It also counts the console lines the manager writes for each nameless block it
 * leaves out.
 */
#include "description/QMTextBlockManager.h"

#include "DWKit/widgets/NSMenu+DWExtensions.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/text/RtfCodec.h"
#include "platform/text/StyledText.h"

#include "tests/support/TemporaryXdg.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Builds one saved block in the stored form: a name, and the text encoded as RTF through the
// styled-text writer.
QVariantMap block(const QString& name, const QString& text)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("message"), dw::rtf::write(dw::StyledText(text))}};
}

// Each item as "title|action|block name": the title item, the blocks, "-" for the separator.
QStringList describe(const QMenu& menu)
{
    QStringList items;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        // No item may carry its own target, so its action goes along the focus chain rather than
        // to a fixed object.
        EXPECT_FALSE(item->property(dw::kTargetProperty).value<QObject*>()) << "the focus chain answers";
        items << item->text() + u'|' + item->property(dw::kActionProperty).toString() + u'|' +
                     item->data().toMap().value(QStringLiteral("name")).toString();
    }
    return items;
}

} // namespace

TEST(TextBlockMenu, TitleNamedBlocksAndAddItem)
{
    const QString title = dw::localized("T") + QStringLiteral("||");
    const QString add = dw::localized("Add Text Block…") + QStringLiteral("|showTextBlockWindow:|");
    struct Row
    {
        const char* name;
        QVariantList blocks;
        QStringList items;
        int skipped;
    };
    // The unnamed block gives no row and one console line, while the two named blocks keep their
    // saved order between the title and the separator.
    const Row rows[] = {
        {"no file", {}, {title, QStringLiteral("-"), add}, 0},
        {"named and unnamed blocks",
         {block(QStringLiteral("Shipping terms"), QStringLiteral("Two days.")),
          block(QString(), QStringLiteral("No name.")),
          block(QStringLiteral("Returns"), QStringLiteral("Thirty days."))},
         {title, QStringLiteral("Shipping terms|userSelectedTextBlockFromPopup:|Shipping terms"),
          QStringLiteral("Returns|userSelectedTextBlockFromPopup:|Returns"), QStringLiteral("-"), add},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        if (!row.blocks.isEmpty()) {
            ASSERT_TRUE(QMTextBlockManager::sharedInstance().saveTextBlocks(row.blocks));
        }
        QMenu menu;
        // The expected rows hold no trace of this item, so the manager must replace whatever the
        // menu held before.
        menu.addAction(QStringLiteral("left from before"));
        dw::ScopedConsoleCapture console;
        QMTextBlockManager::sharedInstance().insertTextBlockItemsIntoMenu(&menu);
        EXPECT_EQ(describe(menu), row.items);
        EXPECT_FALSE(menu.actions().constFirst()->isEnabled()) << "the title does nothing";
        EXPECT_EQ(console.lines()
                      .filter(QStringLiteral("insertTextBlockItemsIntoMenu: skipping text block without name"))
                      .size(),
                  row.skipped);
    }
}
