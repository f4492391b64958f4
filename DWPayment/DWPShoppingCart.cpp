/*
 * Holds what a buyer may buy and has chosen: single items that are always in the order, and the
 * catalogue's groups, whose own rules pick their selected items. shoppingCartFromPropertyList
 * builds a cart from a parsed catalogue, group by group, and then asks the delegate for the order
 * payload. updateSaleItemsWithProductInfos fills names and prices from the gateway's product info,
 * after which totalForCurrency sums the selected items. The store page addresses an item by a
 * "<group index>.<UUID>" key path, which saleItemGroupAtKeyPath and saleItemAtKeyPath resolve.
 * Each inclusion change is announced on the default notification centre, before and after.
 */
#include "DWPayment/DWPShoppingCart.h"

#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPStoreDelegate.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/NotificationCenter.h"

namespace {

// Null-safe: callers that pass no error pointer get only the return value.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::shared_ptr<DWPShoppingCart> DWPShoppingCart::shoppingCart()
{
    return std::make_shared<DWPShoppingCart>();
}

std::shared_ptr<DWPShoppingCart>
DWPShoppingCart::shoppingCartFromPropertyList(const QVariant& propertyList, DWPStoreDelegate* delegate, QString* error)
{
    // The top level must be a list of groups; anything else is logged with its description and
    // gives no cart.
    if (propertyList.typeId() != QMetaType::QVariantList) {
        qCWarning(lcPayment).noquote() << dw::payment::detailForLog(
            dw::format(QStringLiteral("%@ couldn't create shoppingCartFromPropertyList: %@"),
                       QStringLiteral("DWPShoppingCart"), dw::describe(propertyList)));
        setError(error, QStringLiteral("The store's catalogue is not a list of groups."));
        return nullptr;
    }
    const QVariantList groups = propertyList.toList();
    auto cart = shoppingCart();
    // Groups are reported by 1-based position: the element at index 2 is "group 3" in the error
    // text.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QVariant& element = groups[i];
        if (element.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcPayment).noquote() << dw::payment::detailForLog(
                dw::format(QStringLiteral("WARNING: bad format for saleItemGroup: %@\n in property list: %@\nexpected: "
                                          "NSDictionary -- got: %@"),
                           dw::describe(element), dw::describe(propertyList), QString::fromLatin1(element.typeName())));
            setError(error,
                     dw::format(QStringLiteral("The store's catalogue is damaged: group %ld is not a dictionary."),
                                long(i + 1)));
            return nullptr;
        }
        QString reason;
        // The first group that fails ends the whole build, so no partly built catalogue is
        // returned; the group's reason is quoted in the text.
        auto group = DWPSaleItemGroup::groupFromDict(element, delegate, &reason);
        if (!group) {
            setError(error, dw::format(QStringLiteral("The store's catalogue is damaged: in group %ld, %@."),
                                       long(i + 1), reason));
            return nullptr;
        }
        cart->addSaleItemGroup(group);
    }
    // Bytes from the delegate win, and the string is asked for only when no data comes back.
    // Without a delegate the payload stays null.
    if (delegate) {
        if (const auto data = delegate->shoppingCartWantsPayloadData(*cart))
            cart->setPayloadWithData(*data);
        else if (const auto text = delegate->shoppingCartWantsPayloadString(*cart))
            cart->setPayload(*text);
    }
    return cart;
}

void DWPShoppingCart::addSaleItemGroup(const DWPSaleItemGroupPtr& group)
{
    // Asserted because saleItems and allSaleItems call through every group pointer.
    DW_PARAMETER_ASSERT(group != nullptr);
    m_saleItemGroups.append(group);
}

void DWPShoppingCart::addSaleItem(const DWPSaleItemPtr& item)
{
    // Asserted because later walks over the items call through each pointer.
    DW_PARAMETER_ASSERT(item != nullptr);
    m_singleSaleItems.append(item);
}

void DWPShoppingCart::removeSaleItem(const DWPSaleItem& item)
{
    // Matches by isEqual, not by pointer, and only among single items; an equal item inside a
    // group stays.
    m_singleSaleItems.removeIf([&](const DWPSaleItemPtr& candidate) { return candidate->isEqual(item); });
}

void DWPShoppingCart::removeAllSaleItems()
{
    m_singleSaleItems.clear();
}

QList<DWPSaleItemPtr> DWPShoppingCart::saleItems() const
{
    // Single items first, then each group's selection in group order; totals and descriptions
    // follow this order.
    QList<DWPSaleItemPtr> items = m_singleSaleItems;
    for (const auto& group : m_saleItemGroups)
        items += group->selectedSaleItems();
    return items;
}

QList<DWPSaleItemPtr> DWPShoppingCart::allSaleItems() const
{
    QList<DWPSaleItemPtr> items = m_singleSaleItems;
    for (const auto& group : m_saleItemGroups)
        items += group->fullItems();
    return items;
}

bool DWPShoppingCart::isEmpty() const
{
    // Judged by the selection: a cart whose groups offer items but select none is empty.
    return saleItems().isEmpty();
}

QStringList DWPShoppingCart::productIds() const
{
    QStringList ids;
    // Every item on offer, selected or not, so prices are fetched for choices not yet made; an ID
    // shared by two items appears twice.
    for (const auto& item : allSaleItems()) {
        DW_ASSERT(!item->itemID().isNull(), "itemID must not be nil");
        ids.append(item->itemID());
    }
    return ids;
}

bool DWPShoppingCart::updateSaleItemsWithProductInfos(const QVariantMap& productInfos, QString* error)
{
    // Checked before anything changes: an item priced in one currency only would sell for nothing
    // in the other.
    const QList<DWPSaleItemPtr> items = allSaleItems();
    for (const auto& item : items) {
        // A missing ID yields an invalid QVariant, whose type is not a map, so it fails the same
        // check as a malformed entry.
        const QVariant info = productInfos.value(item->itemID());
        const QVariantMap fields = info.toMap();
        if (info.typeId() != QMetaType::QVariantMap) {
            setError(error, dw::format(QStringLiteral("couldn't find product info for productID: %@"), item->itemID()));
            return false;
        }
        // Only the presence of both keys is checked, not their values.
        if (!fields.contains(QStringLiteral("usd")) || !fields.contains(QStringLiteral("eur"))) {
            setError(error, dw::format(QStringLiteral("product info for productID %@ lacks a price"), item->itemID()));
            return false;
        }
    }
    for (const auto& item : items) {
        const QVariantMap fields = productInfos.value(item->itemID()).toMap();
        // Only a null description is replaced; an empty but non-null one from the catalogue is
        // kept.
        if (item->itemDesc().isNull())
            item->setItemDesc(fields.value(QStringLiteral("default_name")).toString());
        // Stored under upper-case codes although the gateway's keys are lower-case; the values
        // stay strings as received.
        item->setNetPrices({{QStringLiteral("USD"), fields.value(QStringLiteral("usd")).toString()},
                            {QStringLiteral("EUR"), fields.value(QStringLiteral("eur")).toString()}});
    }
    return true;
}

std::optional<qint64> DWPShoppingCart::totalForCurrency(const QString& currency, std::optional<qint64> vatRate) const
{
    // A null currency gives nullopt, while a cart with nothing selected gives 0.
    if (currency.isNull())
        return std::nullopt;
    qint64 total = 0;
    // Each item's final price is already whole cents, so rounding happens per item: two items of
    // 1.4 cents each add to 2, not 3.
    for (const auto& item : saleItems())
        total += item->finalPriceForCurrency(currency, vatRate);
    return total;
}

QString DWPShoppingCart::totalStringValueForCurrency(const QString& currency, std::optional<qint64> vatRate) const
{
    const auto total = totalForCurrency(currency, vatRate);
    // The whole-cent total goes to currencyValue as a string, so 123456 cents shows as "EUR
    // 1234.56". A null currency gives no code and a zero amount.
    return currency.toUpper() + u' ' + dw::currencyValue(QString::number(total.value_or(0)));
}

DWPSaleItemGroupPtr DWPShoppingCart::saleItemGroupAtKeyPath(const QString& keyPath) const
{
    // Exactly two parts on '.', index and UUID; a UUID containing a dot fails here.
    const QStringList parts = keyPath.split(u'.');
    if (parts.size() != 2) {
        qCWarning(lcPayment).noquote() << dw::format(
            QStringLiteral("ERROR - invalid path for sale item group item: %@"), dw::payment::codeForLog(keyPath));
        return nullptr;
    }
    const qint64 index = dw::integerValue(parts[0]);
    // An index outside the groups gives nullptr without a log line of its own.
    if (index < 0 || index >= m_saleItemGroups.size())
        return nullptr;
    return m_saleItemGroups[qsizetype(index)];
}

DWPSaleItemPtr DWPShoppingCart::saleItemAtKeyPath(const QString& keyPath, DWPSaleItemGroupPtr* containingGroup) const
{
    const auto group = saleItemGroupAtKeyPath(keyPath);
    if (!group) {
        qCWarning(lcPayment).noquote() << dw::format(QStringLiteral("WARNING - couldn't find group for path: %@"),
                                                     dw::payment::codeForLog(keyPath));
        return nullptr;
    }
    // Split again for the UUID; the group lookup has already rejected any other shape.
    const QStringList parts = keyPath.split(u'.');
    if (parts.size() != 2) {
        qCWarning(lcPayment).noquote() << dw::format(QStringLiteral("ERROR - invalid path for shopping cart item: %@"),
                                                     dw::payment::codeForLog(keyPath));
        return nullptr;
    }
    // Only the named group is searched, so the same UUID in another group is not found.
    auto item = group->saleItemAtWithUUID(parts[1]);
    if (!item) {
        qCWarning(lcPayment).noquote() << dw::format(
            QStringLiteral("WARNING - couldn't find shopping cart item for path: %@"),
            dw::payment::codeForLog(keyPath));
        return nullptr;
    }
    // The group is handed out only together with a found item.
    if (containingGroup)
        *containingGroup = group;
    return item;
}

void DWPShoppingCart::setInclusionOfSaleItemAtKeyPath(const QString& keyPath, bool state)
{
    DWPSaleItemGroupPtr group;
    const auto item = saleItemAtKeyPath(keyPath, &group);
    if (!item)
        return;
    auto& center = dw::NotificationCenter::defaultCenter();
    // Both notifications carry the cart's address as object. They are posted even when the group's
    // rules leave the selection as it was, so observers cannot infer a change from them.
    center.post(QString::fromLatin1(kDWPShoppingCartWillChangeNotification), dw::NotificationObject::of(this));
    group->setInclusionOfSaleItemWithUUID(item->uniqueID(), state);
    center.post(QString::fromLatin1(kDWPShoppingCartDidChangeNotification), dw::NotificationObject::of(this));
}

void DWPShoppingCart::setPayloadWithData(const QByteArray& bytes)
{
    // The bytes become the Base64 text that payload() returns.
    m_payload = DWPPayloadText(bytes);
}

void DWPShoppingCart::setPayload(const QString& text)
{
    // A null string becomes an empty byte array and is stored like any other.
    setPayloadWithData(text.isNull() ? QByteArray() : text.toUtf8());
}

QString DWPShoppingCart::description() const
{
    auto describeItems = [](const QList<DWPSaleItemPtr>& items) {
        QStringList lines;
        for (const auto& item : items)
            lines.append(item->description());
        return QStringLiteral("(\n    ") + lines.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
    };
    const QList<DWPSaleItemPtr> all = allSaleItems();
    // The count is of all items on offer, not only the selected ones; both lists follow.
    return dw::format(QStringLiteral("%@ containing %lu items and %lu groups:\nallSaleItems = %@\n--\n(selected) "
                                     "saleItems = %@"),
                      QStringLiteral("DWPShoppingCart"), qulonglong(all.size()), qulonglong(m_saleItemGroups.size()),
                      describeItems(all), describeItems(saleItems()));
}
