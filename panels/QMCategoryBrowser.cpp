/*
 * Builds the category chooser's column browser inside a scroll area. A horizontal strip holds one
 * list per opened level. m_columns and m_columnCategories are kept index-aligned, so row r of
 * column i is the category at row r of list i. Choosing a row drops every deeper column and, when
 * the category has subcategories, appends one for them. selectCategory() rebuilds that chain
 * itself with m_selecting set, so the per-click reaction stays out of the way. Every category read
 * goes through readTelling(), and one event filter on the viewport and the columns handles
 * scrolling and the arrow keys.
 */
#include "panels/QMCategoryBrowser.h"
#include "panels/QMCategoryBrowserForTesting.h"

#include "DWCoreDataEbayDataClasses/SQReadOutcome.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Flags a row whose category has subcategories. addColumn() sets it from subcategoriesCount(), and
// ArrowDelegate reads it to reserve room for the arrow and draw it.
constexpr int kHasSubcategoriesRole = Qt::UserRole + 1;

// Draws the arrow of a category that opens another column.
class ArrowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text is painted in a rect narrowed by 14 pixels, then the arrow in a 10-pixel strip, so
    // the two never overlap. For a row 220 wide at x=0 (right() 219), the text ends at 205 and the
    // arrow spans 207 to 216.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem text = option;
        if (index.data(kHasSubcategoriesRole).toBool())
            text.rect.setRight(text.rect.right() - 14);
        QStyledItemDelegate::paint(painter, text, index);
        if (!index.data(kHasSubcategoriesRole).toBool())
            return;
        QStyleOption arrow = option;
        arrow.rect = QRect(option.rect.right() - 12, option.rect.top(), 10, option.rect.height());
        // With no widget there is no style to ask, and the arrow is left out.
        const QStyle* style = option.widget ? option.widget->style() : nullptr;
        if (style)
            style->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, painter, option.widget);
    }
};

} // namespace

QMCategoryBrowser::QMCategoryBrowser(QWidget* parent) : QScrollArea(parent)
{
    m_strip = new QWidget;
    m_layout = new QHBoxLayout(m_strip);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // This stretch stays last: addColumn() inserts each column at m_columns.size(), just before
    // it, which keeps the columns packed at the left.
    m_layout->addStretch(1);
    setWidget(m_strip);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->installEventFilter(this);
}

// Passes the focus to the deepest column with a selection, so tabbing in lands where the seller
// left off. With no selection it goes to the first column; with no columns, value(0) is null and
// the focus stays here.
void QMCategoryBrowser::focusInEvent(QFocusEvent* event)
{
    QScrollArea::focusInEvent(event);
    QListWidget* target = m_columns.value(0);
    for (QListWidget* column : m_columns) {
        if (!column->selectedItems().isEmpty())
            target = column;
    }
    if (target)
        target->setFocus(event->reason());
}

// The outcome is queried before its scope ends. Busy alone emits unreadable(true), any damage
// emits unreadable(false), and clean reads emit nothing.
void QMCategoryBrowser::readTelling(const std::function<void()>& read)
{
    bool busy = false;
    bool damaged = false;
    {
        const SQReadOutcome outcome;
        read();
        busy = outcome.metBusy();
        damaged = outcome.metDamage();
    }
    if (busy || damaged)
        Q_EMIT unreadable(busy && !damaged);
}

void QMCategoryBrowser::setRootCategory(const SQCategoryPtr& rootCategory)
{
    m_rootCategory = rootCategory;
    removeColumnsAfter(-1);
    if (m_rootCategory)
        addColumn(m_rootCategory);
}

// Rebuilding discards every column and its selection, so the choice is taken first and reopened
// afterwards.
void QMCategoryBrowser::reload()
{
    const SQCategoryPtr selected = selectedCategory();
    setRootCategory(m_rootCategory);
    if (selected)
        selectCategory(selected);
}

// If the read fails, children stays empty and the column is still added, empty. The category
// behind a row is later looked up by row in m_columnCategories, so that list and m_columns must
// grow together. Object names count from 0 (browserColumn0 first).
QListWidget* QMCategoryBrowser::addColumn(const SQCategoryPtr& parent)
{
    auto* column = new QListWidget(m_strip);
    column->setObjectName(QStringLiteral("browserColumn%1").arg(m_columns.size()));
    column->setFixedWidth(kColumnWidth);
    column->setSelectionMode(QAbstractItemView::SingleSelection);
    column->setUniformItemSizes(true);
    column->setItemDelegate(new ArrowDelegate(column));
    QList<SQCategoryPtr> children;
    readTelling([&] { children = parent->sortedSubcategories(); });
    for (const auto& child : children) {
        auto* item = new QListWidgetItem(child->name(), column);
        item->setData(Qt::UserRole, child->categoryID());
        item->setData(kHasSubcategoriesRole, child->subcategoriesCount() > 0);
        item->setToolTip(QStringLiteral("%1 (%2)").arg(child->name()).arg(child->categoryID()));
    }
    m_layout->insertWidget(int(m_columns.size()), column);
    // Shown now, not once the layout gets round to it: the keyboard may move into it at once.
    column->show();
    m_columns.append(column);
    m_columnCategories.append(children);
    column->installEventFilter(this);
    // The column pointer is captured rather than its index, because indices shift as columns come
    // and go.
    connect(column, &QListWidget::itemSelectionChanged, this, [this, column] { columnSelectionChanged(column); });
    connect(column, &QListWidget::itemDoubleClicked, this, [this] { Q_EMIT doubleClicked(); });
    scrollToDeepestColumn();
    return column;
}

// Keeps the columns up to and including `index`: -1 clears all, 0 keeps the first. deleteLater()
// is used because this can run from inside a column's own selection signal.
void QMCategoryBrowser::removeColumnsAfter(int index)
{
    while (m_columns.size() > index + 1) {
        QListWidget* column = m_columns.takeLast();
        m_columnCategories.removeLast();
        column->hide();
        column->deleteLater();
    }
}

// Skipped while selectCategory() drives the columns; it emits selectionChanged() once at the end.
// A column already taken out of m_columns gives index -1 and is ignored.
void QMCategoryBrowser::columnSelectionChanged(QListWidget* column)
{
    if (m_selecting)
        return;
    const int index = int(m_columns.indexOf(column));
    if (index < 0)
        return;
    removeColumnsAfter(index);
    const int row = column->currentRow();
    if (column->selectedItems().isEmpty() || row < 0) {
        Q_EMIT selectionChanged();
        return;
    }
    const SQCategoryPtr chosen = m_columnCategories.at(index).value(row);
    if (chosen && chosen->subcategoriesCount() > 0)
        addColumn(chosen);
    Q_EMIT selectionChanged();
}

// Walks up from the deepest column, because shallower columns keep their selections as the path
// down to the choice.
SQCategoryPtr QMCategoryBrowser::selectedCategory() const
{
    for (int index = int(m_columns.size()) - 1; index >= 0; --index) {
        const QList<QListWidgetItem*> selected = m_columns.at(index)->selectedItems();
        if (!selected.isEmpty())
            return m_columnCategories.at(index).value(m_columns.at(index)->row(selected.first()));
    }
    return nullptr;
}

// IDs are prepended while walking up, so chain[0] is the root's child. Root 0 > 10 > 20 > 30 gives
// [10, 20, 30]. Once the chain holds 65 IDs and another link remains, it is emptied and nothing
// below the root gets selected.
void QMCategoryBrowser::selectCategory(const SQCategoryPtr& category)
{
    if (!m_rootCategory || !category)
        return;
    // The chain from just below the root down to the category; damaged data that loops is cut off.
    QList<qint64> chain;
    readTelling([&] {
        for (SQCategoryPtr link = category; link && link->categoryID() != m_rootCategory->categoryID();
             link = link->parentCategory()) {
            if (chain.size() > 64) {
                chain.clear();
                break;
            }
            chain.prepend(link->categoryID());
        }
    });
    // Set before any column changes, so the signals from clearSelection() and setCurrentRow()
    // below neither add nor remove columns themselves.
    m_selecting = true;
    // A set m_rootCategory means setRootCategory() built the first column, which first() relies
    // on. Each matched level opens the next column, which the following iteration reads. An ID
    // missing at a level ends the walk, leaving the path selected so far.
    removeColumnsAfter(0);
    m_columns.first()->clearSelection();
    for (int level = 0; level < chain.size(); ++level) {
        const QList<SQCategoryPtr>& categories = m_columnCategories.at(level);
        int row = -1;
        for (int candidate = 0; candidate < categories.size(); ++candidate) {
            if (categories.at(candidate)->categoryID() == chain.at(level)) {
                row = candidate;
                break;
            }
        }
        if (row < 0)
            break;
        QListWidget* column = m_columns.at(level);
        column->setCurrentRow(row);
        column->scrollToItem(column->item(row), QAbstractItemView::PositionAtCenter);
        if (categories.at(row)->subcategoriesCount() > 0)
            addColumn(categories.at(row));
    }
    m_selecting = false;
    Q_EMIT selectionChanged();
}

void QMCategoryBrowser::scrollToDeepestColumn()
{
    // The strip gets its new width once the layout has run: scroll after that.
    QTimer::singleShot(0, this, [this] { horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); });
}

// Serves both the viewport and every column. For the viewport, indexOf() is -1 and the column is
// null, so only the scrolling part applies.
bool QMCategoryBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        scrollToDeepestColumn();
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int index = int(m_columns.indexOf(qobject_cast<QListWidget*>(watched)));
        if (index >= 0 && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left))
            return moveFocusFromColumn(index, key->key() == Qt::Key_Right ? 1 : -1);
        // The list would step from the row it keeps as current without showing it (the first once
        // it had the focus) and select the second: in a column where nothing is selected the first
        // arrow selects the first category.
        QListWidget* column = m_columns.value(index);
        if (column && key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
            column->selectedItems().isEmpty() && column->count() > 0) {
            // In single-selection mode, setting the current row selects it. That opens its
            // subcategories through columnSelectionChanged(), and consuming the key keeps the list
            // from stepping on to the second row.
            column->setCurrentRow(0);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// Moving right selects the target's first row when it has none, opening that row's subcategories.
// Moving left clears the column being left, which drops the columns it opened. The column itself
// stays, listing its parent's subcategories.
bool QMCategoryBrowser::moveFocusFromColumn(int index, int direction)
{
    const int target = index + direction;
    if (target < 0 || target >= int(m_columns.size()))
        return true; // nowhere to go: the key is used up, the column does not scroll sideways
    QListWidget* column = m_columns.at(target);
    if (direction > 0) {
        // Into the subcategories of the one selected here: the first is selected, and its own
        // subcategories open beside it.
        if (column->selectedItems().isEmpty() && column->count() > 0)
            column->setCurrentRow(0);
    } else {
        // Back to the parent: the column left goes with what it opened.
        m_columns.at(index)->clearSelection();
    }
    column->setFocus(Qt::OtherFocusReason);
    ensureWidgetVisible(column, 0, 0);
    return true;
}

int QMCategoryBrowserForTesting::columnCount(const QMCategoryBrowser& browser)
{
    return int(browser.m_columns.size());
}
