/*
 * Gives a table view one row per product of a search, with three columns: title, lowest price and
 * highest price. setProducts replaces all rows at once, and setCurrencyName repaints only the two
 * price columns. Each price cell is built from the product's amount by priceText, using the
 * currency name that currencyNameOf picks for that product.
 */
#include "productsearch/QMProductsTableModel.h"

#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"
#include "platform/core/Localization.h"

namespace {

// An amount as eBay sent it, with two decimals, after the currency's name; text that is no amount
// (none sent) stays as it is.
QString priceText(const QString& amount, const QString& currency)
{
    const QMStoredAmount read = QMStoredAmount::read(amount);
    if (!read.isReadable())
        return amount;
    const QString& number = read.text();
    // With no currency name the number stands alone; with currency "Euro" and number text "3.00"
    // the cell reads "Euro 3.00".
    return currency.isEmpty() ? number : QString(currency + u' ' + number);
}

} // namespace

QMProductsTableModel::QMProductsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString QMProductsTableModel::currencyNameOf(const QMEbayProduct& product) const
{
    // eBay's prices are in the currency it names, which need not be the listing's.
    if (product.priceCurrencyCode.isEmpty())
        return m_currencyName;
    // The code is turned into a name through the site descriptions; a code they do not name is
    // shown as the code itself.
    const QString name =
        QMSiteDescriptionManager::sharedInstance().currencyNameForCurrencyCode(product.priceCurrencyCode);
    return name.isEmpty() ? product.priceCurrencyCode : name;
}

void QMProductsTableModel::setProducts(const QList<QMEbayProduct>& products)
{
    // A model reset makes attached views drop their selection and persistent indexes and query
    // every row again.
    beginResetModel();
    m_products = products;
    endResetModel();
}

void QMProductsTableModel::setCurrencyName(const QString& name)
{
    // An unchanged name sends no signal, so the views are not repainted for nothing.
    if (name == m_currencyName)
        return;
    m_currencyName = name;
    // With no rows, index(0, …) would be invalid, so no signal is sent; otherwise the changed
    // range covers every row, from MinPriceColumn through MaxPriceColumn.
    if (!m_products.isEmpty())
        Q_EMIT dataChanged(index(0, MinPriceColumn), index(int(m_products.size()) - 1, MaxPriceColumn));
}

int QMProductsTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent gets no rows, since the table is flat with no children.
    return parent.isValid() ? 0 : int(m_products.size());
}

int QMProductsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QMProductsTableModel::data(const QModelIndex& index, int role) const
{
    // The row check guards against an index that outlives a reset to fewer products.
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const QMEbayProduct& product = m_products.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TitleColumn:
            return product.title;
        case MinPriceColumn:
            return priceText(product.minPrice, currencyNameOf(product));
        case MaxPriceColumn:
            return priceText(product.maxPrice, currencyNameOf(product));
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == TitleColumn)
        return product.title;
    if (role == Qt::TextAlignmentRole && index.column() != TitleColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QMProductsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return dw::localized("Search Result");
    case MinPriceColumn:
        return dw::localized("From");
    case MaxPriceColumn:
        return dw::localized("To");
    default:
        return {};
    }
}
