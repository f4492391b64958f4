/*
 * Shows one error envelope's records as a flat, read-only table of three columns: level as a word
 * and icon, message, and an ignored check for warnings. setErrorEnvelope sorts the records once
 * through QMErrorBindings and keeps that list, so a view row is an index into m_errors and
 * selectedErrors maps selected rows back to records. The ignored column asks the preferences on
 * every query, so after an ignore action the owner calls refreshIgnoreState to have the views
 * repaint it. makeTableView builds a view already bound to this model.
 */
#include "panels/QMErrorTableModel.h"

#include "panels/QMError+Bindings.h"
#include "platform/core/Localization.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QTableView>
#include <algorithm>

void QMErrorTableModel::setErrorEnvelope(const std::shared_ptr<QMErrorEnvelope>& envelope)
{
    // A null envelope gives an empty table.
    QMErrorList sorted = envelope ? QMErrorBindings::sortedForDisplay(envelope->errors()) : QMErrorList();
    // The lists compare by pointer, so equality means the same record objects in the same order;
    // skipping the reset then keeps the view's selection and scroll position.
    if (envelope == m_envelope && sorted == m_errors)
        return;
    // Bracketing the swap tells attached views to drop their rows and query them afresh.
    beginResetModel();
    m_envelope = envelope;
    m_errors = std::move(sorted);
    endResetModel();
}

std::shared_ptr<QMError> QMErrorTableModel::errorAtRow(int row) const
{
    // A negative or past-the-end row yields null, which data() and selectedErrors() read as no
    // record.
    return row >= 0 && row < m_errors.size() ? m_errors.at(row) : nullptr;
}

void QMErrorTableModel::refreshIgnoreState()
{
    // With no rows, index(0, …) would not be valid, so nothing is emitted; otherwise only the
    // ignored column is marked changed, top to bottom.
    if (!m_errors.isEmpty())
        Q_EMIT dataChanged(index(0, IgnoredColumn), index(int(m_errors.size()) - 1, IgnoredColumn));
}

int QMErrorTableModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: no index has children.
    return parent.isValid() ? 0 : int(m_errors.size());
}

int QMErrorTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QMErrorTableModel::data(const QModelIndex& index, int role) const
{
    const auto error = index.isValid() ? errorAtRow(index.row()) : nullptr;
    if (!error)
        return {};
    switch (index.column()) {
    case LevelColumn:
        if (role == Qt::DisplayRole)
            return QMErrorBindings::localizedLevel(*error);
        if (role == Qt::DecorationRole) {
            // As an icon, so that the table draws it at its icon size.
            const QImage image = QMErrorBindings::image(*error);
            return image.isNull() ? QVariant() : QVariant(QIcon(QPixmap::fromImage(image)));
        }
        break;
    case MessageColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return error->message();
        break;
    case IgnoredColumn:
        // Only warnings get a check state, so error rows show no box at all.
        if (role == Qt::CheckStateRole && error->isWarning())
            return QMErrorBindings::errorIsIgnored(*error) ? Qt::Checked : Qt::Unchecked;
        break;
    default:
        break;
    }
    return {};
}

QVariant QMErrorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column titles are given; row headers are hidden by makeTableView anyway.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LevelColumn:
        return dw::localized("Type");
    case MessageColumn:
        return dw::localized("Message");
    case IgnoredColumn:
        return dw::localized("Ignored");
    default:
        return {};
    }
}

QTableView* QMErrorTableModel::makeTableView(QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(true);
    // A wrapped row may be taller than the table: it scrolls by pixels, so that all of it can be read.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setShowGrid(false);
    view->setAlternatingRowColors(true);
    view->setIconSize(QSize(16, 16));
    view->verticalHeader()->hide();
    // Each row grows to the height of its wrapped message.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(LevelColumn, QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(MessageColumn, QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(IgnoredColumn, QHeaderView::ResizeToContents);
    return view;
}

QMErrorList QMErrorTableModel::selectedErrors(const QTableView* view) const
{
    QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    // selectedRows() follows the order of selection; sorting the indexes by row gives the records
    // in table order (errors first).
    std::sort(rows.begin(), rows.end());
    QMErrorList selected;
    for (const QModelIndex& row : std::as_const(rows)) {
        // Skips a row that no longer exists in the current list.
        if (const auto error = errorAtRow(row.row()))
            selected.append(error);
    }
    return selected;
}
