/*
 * A window-modal sheet over a document for choosing the toolbar's items: the left list shows every
 * allowed item, the right list shows the toolbar as it stands. Add, Remove, Move Up, Move Down and
 * Use Default Set each rebuild the right list from a list of identifiers through fillToolbarList,
 * then call apply(). apply() writes the whole list to QMBDocumentToolbarController at once, so the
 * toolbar changes while the sheet is open. A drag inside the right list goes to apply() as well,
 * and Done only closes the sheet.
 */
#include "shell/QMBToolbarCustomizationSheet.h"

#include "platform/core/Localization.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentToolbarController.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each list item carries its toolbar identifier under this role; toolbarItems() reads the
// identifiers back from it, so the right list itself is the one record of the sheet's state.
constexpr int kIdentifierRole = Qt::UserRole;

// The item is returned without a list; the list it is added to takes ownership.
QListWidgetItem* itemFor(const QString& identifier)
{
    auto* item = new QListWidgetItem(QMBDocumentToolbarController::toolbarItemIcon(identifier),
                                     QMBDocumentToolbarController::toolbarPaletteLabel(identifier));
    item->setData(kIdentifierRole, identifier);
    return item;
}

// Spaces and separators may stand in the toolbar any number of times. Adding any other item that
// is already present moves it instead of doubling it.
bool isRepeatable(const QString& identifier)
{
    return identifier == QLatin1String("NSToolbarSpaceItem") || identifier == QLatin1String("NSToolbarSeparatorItem") ||
           identifier == QLatin1String("NSToolbarFlexibleSpaceItem");
}

} // namespace

QMBToolbarCustomizationSheet::QMBToolbarCustomizationSheet(QMBDocument* document) : QDialog(document)
{
    setObjectName(QStringLiteral("toolbarCustomizationSheet"));
    setWindowTitle(dw::localized("Customize Toolbar"));
    setWindowModality(Qt::WindowModal);

    m_allowed = new QListWidget;
    m_allowed->setObjectName(QStringLiteral("allowedToolbarItems"));
    m_allowed->setIconSize(QSize(24, 24));
    for (const QString& identifier : QMBDocumentToolbarController::toolbarAllowedItemIdentifiers())
        m_allowed->addItem(itemFor(identifier));
    // Starting with the first row current lets Add work before the user picks anything.
    m_allowed->setCurrentRow(0);

    m_items = new QListWidget;
    m_items->setObjectName(QStringLiteral("toolbarItems"));
    m_items->setIconSize(QSize(24, 24));
    // Rows move only within this list; a drop from the left list is not taken.
    m_items->setDragDropMode(QAbstractItemView::InternalMove);
    fillToolbarList(QMBDocumentToolbarController::toolbarItemIdentifiers(), 0);

    m_add = new QPushButton(dw::localized("Add"));
    m_add->setObjectName(QStringLiteral("addToolbarItemButton"));
    m_remove = new QPushButton(dw::localized("Remove"));
    m_remove->setObjectName(QStringLiteral("removeToolbarItemButton"));
    m_up = new QPushButton(dw::localized("Move Up"));
    m_up->setObjectName(QStringLiteral("moveToolbarItemUpButton"));
    m_down = new QPushButton(dw::localized("Move Down"));
    m_down->setObjectName(QStringLiteral("moveToolbarItemDownButton"));
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* button : {m_add, m_remove, m_up, m_down})
        middle->addWidget(button);
    middle->addStretch();

    auto* explanation = new QLabel(dw::localized("Choose the items of the toolbar: add an item from the left, or "
                                                 "drag the toolbar's items into the order you like."));
    explanation->setWordWrap(true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(dw::localized("Available items:")), 0, 0);
    grid->addWidget(new QLabel(dw::localized("Toolbar items:")), 0, 2);
    grid->addWidget(m_allowed, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_items, 1, 2);

    auto* buttons = new QDialogButtonBox;
    QPushButton* defaults = buttons->addButton(dw::localized("Use Default Set"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("useDefaultSetButton"));
    QPushButton* done = buttons->addButton(dw::localized("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    resize(560, 420);

    connect(m_add, &QPushButton::clicked, this, &QMBToolbarCustomizationSheet::addSelectedItem);
    connect(m_remove, &QPushButton::clicked, this, &QMBToolbarCustomizationSheet::removeSelectedItem);
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelectedItem(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelectedItem(1); });
    connect(defaults, &QPushButton::clicked, this, &QMBToolbarCustomizationSheet::useDefaultSet);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // A double-click makes the clicked row current before this runs, so Add takes the clicked
    // item.
    connect(m_allowed, &QListWidget::itemDoubleClicked, this, &QMBToolbarCustomizationSheet::addSelectedItem);
    connect(m_items, &QListWidget::currentRowChanged, this, &QMBToolbarCustomizationSheet::updateButtons);
    // A drag inside the toolbar's list reorders it.
    connect(m_items->model(), &QAbstractItemModel::rowsMoved, this, &QMBToolbarCustomizationSheet::apply);
    // Sets the buttons for the first selection, which was made before this signal was connected.
    updateButtons();
}

QStringList QMBToolbarCustomizationSheet::toolbarItems() const
{
    QStringList identifiers;
    for (int row = 0; row < m_items->count(); ++row)
        identifiers << m_items->item(row)->data(kIdentifierRole).toString();
    return identifiers;
}

void QMBToolbarCustomizationSheet::fillToolbarList(const QStringList& identifiers, int selectedRow)
{
    m_items->clear();
    for (const QString& identifier : identifiers)
        m_items->addItem(itemFor(identifier));
    // Keeps the selection on the same row where it can, or on the new last row. Example: removing
    // row 2 of three leaves two rows, and min(2, 1) selects row 1. An empty list gives -1, which
    // means no selection.
    m_items->setCurrentRow(std::min(selectedRow, int(m_items->count()) - 1));
}

void QMBToolbarCustomizationSheet::addSelectedItem()
{
    const QListWidgetItem* chosen = m_allowed->currentItem();
    if (!chosen)
        return;
    const QString identifier = chosen->data(kIdentifierRole).toString();
    QStringList identifiers = toolbarItems();
    // The item goes after the current row, or at the end when no row is current.
    int row = m_items->currentRow() < 0 ? int(identifiers.size()) : m_items->currentRow() + 1;
    if (!isRepeatable(identifier)) {
        const int present = int(identifiers.indexOf(identifier));
        if (present >= 0) {
            identifiers.removeAt(present);
            // Taking the old copy out from before the insertion point shifts that point back by
            // one. Example: with [A, B, C] and C current, row is 3. Adding A leaves [B, C], row
            // becomes 2, and the result is [B, C, A]. Without the decrement, insert(3) would fall
            // past the end of the two-item list.
            if (present < row)
                --row;
        }
    }
    identifiers.insert(row, identifier);
    fillToolbarList(identifiers, row);
    apply();
}

void QMBToolbarCustomizationSheet::removeSelectedItem()
{
    const int row = m_items->currentRow();
    if (row < 0)
        return;
    QStringList identifiers = toolbarItems();
    // Reselecting the same row selects the item that followed the removed one.
    identifiers.removeAt(row);
    fillToolbarList(identifiers, row);
    apply();
}

void QMBToolbarCustomizationSheet::moveSelectedItem(int offset)
{
    const int row = m_items->currentRow();
    const int target = row + offset;
    // Move Up on the first row and Move Down on the last do nothing, matching the disabled
    // buttons.
    if (row < 0 || target < 0 || target >= m_items->count())
        return;
    QStringList identifiers = toolbarItems();
    identifiers.move(row, target);
    fillToolbarList(identifiers, target);
    apply();
}

void QMBToolbarCustomizationSheet::useDefaultSet()
{
    fillToolbarList(QMBDocumentToolbarController::toolbarDefaultItemIdentifiers(), 0);
    apply();
}

void QMBToolbarCustomizationSheet::apply()
{
    QMBDocumentToolbarController::setToolbarItemIdentifiers(toolbarItems());
    // The row number can stay the same while the count changes, for instance after a removal. In
    // that case currentRowChanged is not emitted, so the buttons are refreshed here.
    updateButtons();
}

void QMBToolbarCustomizationSheet::updateButtons()
{
    const int row = m_items->currentRow();
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    // Move Down needs a row below the current one; with one row left, both move buttons are off.
    m_down->setEnabled(row >= 0 && row < m_items->count() - 1);
}
