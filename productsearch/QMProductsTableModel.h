#pragma once
// The products of a search as table rows: title, lowest and highest price. A price is shown with
// its currency ("Euro 12.50"): the one eBay named for the product's prices, else the one set.
// Main thread.

#include "model/QMEbayProduct.h"

#include <QAbstractTableModel>
#include <QList>

class QMProductsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TitleColumn, MinPriceColumn, MaxPriceColumn, ColumnCount };

    explicit QMProductsTableModel(QObject* parent = nullptr);

    const QList<QMEbayProduct>& products() const { return m_products; }
    void setProducts(const QList<QMEbayProduct>& products);
    // The name of the currency of prices for which eBay named none (the listing's); empty shows
    // those amounts alone.
    void setCurrencyName(const QString& name);
    // The currency name a product's prices are shown with.
    QString currencyNameOf(const QMEbayProduct& product) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<QMEbayProduct> m_products;
    QString m_currencyName;
};
