/*
 * Builds groups of sale items from a catalogue's property list and tracks which of their items are
 * selected. groupFromDict() checks the group's dictionary and parses its items through
 * saleItemsFromPropertyList(), which asks the store delegate for each item's payload and gathers
 * the items marked selected. It then creates the group and applies that preselection. Selection is
 * held as the items' unique IDs, and only IDs of this group's items can be added. A radio group
 * keeps at most one selected item and refuses deselection; a checkbox group adds and removes
 * freely.
 */
#include "DWPayment/DWPSaleItemGroup.h"

#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPStoreDelegate.h"
#include "DWPayment/NSDictionary+DWPExtension.h"

#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"

#include <typeinfo>

namespace {

// Callers pass null when they do not want the reason.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A catalogue text: a plain text or its variant for the user's languages; null when absent or
// not a text.
QString localizedText(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dw::localizedObjectForKey(dict, key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// The asserts mirror what groupFromDict() checks before it calls this, so a group built there
// always passes them.
DWPSaleItemGroup::DWPSaleItemGroup(const QString& name, const QString& description, const QUrl& imageURL,
                                   DWPSelectionType selectionType, const QList<DWPSaleItemPtr>& fullItems)
{
    DW_ASSERT(!name.isNull(), "Invalid parameter not satisfying: theName");
    DW_ASSERT(!description.isNull(), "Invalid parameter not satisfying: theDescription");
    DW_ASSERT(imageURL.isValid(),
              "Invalid parameter not satisfying: theImageURL && [theImageURL isKindOfClass:[NSURL class]]");
    DW_ASSERT(!fullItems.isEmpty(), "Invalid parameter not satisfying: theFullItems && [theFullItems count] > 0");
    DW_PARAMETER_ASSERT(selectionType != DWPInvalidSelectionType);
    m_name = name;
    m_description = description;
    m_imageURL = imageURL;
    m_selectionType = selectionType;
    m_fullItems = fullItems;
}

// Only these exact lowercase words are accepted. Anything else, including the empty text of a
// missing key, is logged and yields the invalid type, which groupFromDict() rejects.
DWPSelectionType DWPSaleItemGroup::selectionTypeFromString(const QString& text)
{
    if (text == QLatin1String("radio"))
        return DWPRadioSelectionType;
    if (text == QLatin1String("checkbox"))
        return DWPCheckboxSelectionType;
    qCWarning(lcPayment).noquote() << dw::payment::detailForLog(
        dw::format(QStringLiteral("Did not get valid selectionType, but: >%@<"), text));
    return DWPInvalidSelectionType;
}

// The result is all or nothing: the first element that is not a dictionary or has no non-empty
// "id" fails the whole list with a reason in `error`, and no partial list is returned.
std::optional<QList<DWPSaleItemPtr>> DWPSaleItemGroup::saleItemsFromPropertyList(const QVariant& list,
                                                                                 DWPStoreDelegate* delegate,
                                                                                 QSet<QString>* selectedItemUUIDs,
                                                                                 QString* error)
{
    if (list.typeId() != QMetaType::QVariantList || list.toList().isEmpty()) {
        setError(error, QStringLiteral("a group's \"fullItems\" is not a list of at least one item"));
        return std::nullopt;
    }
    const QVariantList elements = list.toList();
    QList<DWPSaleItemPtr> items;
    for (const QVariant& element : elements) {
        if (element.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcPayment).noquote() << dw::payment::detailForLog(dw::format(
                QStringLiteral("bad format for saleItem (expected: NSDictionary, got: %@): %@\n in property list: %@"),
                QString::fromLatin1(element.typeName()), dw::describe(element), dw::describe(list)));
            setError(error, QStringLiteral("an item of a group is not a dictionary"));
            return std::nullopt;
        }
        const QVariantMap dict = element.toMap();
        // An empty id is treated as a missing one.
        const QString identifier = localizedText(dict, QStringLiteral("id"));
        if (identifier.isEmpty()) {
            setError(error, QStringLiteral("an item of a group has no \"id\""));
            return std::nullopt;
        }
        // A missing "name" leaves the description null, which makes the item unequal to any other
        // object under isEqual().
        auto item = DWPSaleItem::saleItemWithID(identifier, localizedText(dict, QStringLiteral("name")));
        item->setItemInfo(localizedText(dict, QStringLiteral("info")));
        // The delegate may answer with text or bytes, and each goes through its matching setter.
        // An invalid QVariant means no payload; any other type is logged and ignored, which leaves
        // the payload as the item was built.
        if (delegate) {
            const QVariant payload = delegate->saleItemWantsPayload(*item, false);
            if (payload.typeId() == QMetaType::QString)
                item->setItemPayload(payload.toString());
            else if (payload.typeId() == QMetaType::QByteArray)
                item->setItemPayloadWithData(payload.toByteArray());
            else if (payload.isValid())
                qCWarning(lcPayment).noquote()
                    << dw::format(QStringLiteral("WARNING: expected NSString or NSData from delegate's (%@) "
                                                 "saleItemGroupWantsPayloadForSaleItem: -- got (%@): %@"),
                                  QString::fromLatin1(typeid(*delegate).name()),
                                  QString::fromLatin1(payload.typeName()), dw::describe(payload));
        }
        items.append(item);
        // Only a real boolean true marks an item as preselected; a "selected" given as a string or
        // a number is ignored. The item's new unique ID is recorded because the group selects by
        // that ID.
        const QVariant selected = dict.value(QStringLiteral("selected"));
        if (selectedItemUUIDs && selected.typeId() == QMetaType::Bool && selected.toBool())
            selectedItemUUIDs->insert(item->uniqueID());
    }
    return items;
}

std::shared_ptr<DWPSaleItemGroup> DWPSaleItemGroup::groupFromDict(const QVariant& value, DWPStoreDelegate* delegate,
                                                                  QString* error)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("a group is not a dictionary"));
        return nullptr;
    }
    const QVariantMap dict = value.toMap();
    const DWPSelectionType type = selectionTypeFromString(dict.value(QStringLiteral("selectionType")).toString());
    if (type == DWPInvalidSelectionType) {
        setError(error, QStringLiteral("a group's \"selectionType\" is neither \"radio\" nor \"checkbox\""));
        return nullptr;
    }
    QSet<QString> preselected;
    // Items are parsed before name, description and image are checked, so the delegate is asked
    // for payloads even for a group that then fails.
    const auto items =
        saleItemsFromPropertyList(dict.value(QStringLiteral("fullItems")), delegate, &preselected, error);
    if (!items)
        return nullptr;
    const QString name = localizedText(dict, QStringLiteral("name"));
    const QString description = localizedText(dict, QStringLiteral("description"));
    // StrictMode makes a malformed address invalid instead of tolerating it. Together with the
    // relative check below, only an absolute address passes.
    const QUrl imageURL(localizedText(dict, QStringLiteral("imageURL")), QUrl::StrictMode);
    if (name.isNull() || description.isNull()) {
        setError(error, QStringLiteral("a group has no \"name\" or no \"description\""));
        return nullptr;
    }
    if (!imageURL.isValid() || imageURL.isRelative()) {
        setError(error, QStringLiteral("a group's \"imageURL\" is not an absolute address"));
        return nullptr;
    }
    auto group = std::make_shared<DWPSaleItemGroup>(name, description, imageURL, type, *items);
    // The preselection is stored first so that resetSelectedItemsToPreselection() can apply it. In
    // a radio group with items A, B and C where A and C are marked selected, A is selected and
    // then cleared, so only C stays selected.
    group->setSelectedFullItemUUIDs(preselected);
    group->resetSelectedItemsToPreselection();
    return group;
}

// This searches the group's items linearly and returns null when the ID names no item here.
DWPSaleItemPtr DWPSaleItemGroup::saleItemAtWithUUID(const QString& uuid) const
{
    for (const auto& item : m_fullItems) {
        if (item->uniqueID() == uuid)
            return item;
    }
    return nullptr;
}

// Selecting an ID that is already selected or unknown does nothing, so a bad ID never clears a
// radio group's current choice. A radio group refuses deselection with a warning; to change its
// choice, select another item.
void DWPSaleItemGroup::setInclusionOfSaleItemWithUUID(const QString& uuid, bool state)
{
    if (state) {
        if (m_selectedSaleItemsUUIDs.contains(uuid) || !saleItemAtWithUUID(uuid))
            return;
        if (m_selectionType == DWPRadioSelectionType)
            m_selectedSaleItemsUUIDs.clear();
        m_selectedSaleItemsUUIDs.insert(uuid);
    } else if (m_selectionType == DWPRadioSelectionType) {
        qCWarning(lcPayment) << "WARNING - cannot deselect items in a radio group; just select a new item";
    } else {
        m_selectedSaleItemsUUIDs.remove(uuid);
    }
}

// The result follows the group's item order, not the order of selection.
QList<DWPSaleItemPtr> DWPSaleItemGroup::selectedSaleItems() const
{
    QList<DWPSaleItemPtr> result;
    for (const auto& item : m_fullItems) {
        if (m_selectedSaleItemsUUIDs.contains(item->uniqueID()))
            result.append(item);
    }
    return result;
}

// The selection is rebuilt through setInclusionOfSaleItemWithUUID() so that the radio rule
// applies. Preselected IDs that name no item here are dropped.
void DWPSaleItemGroup::resetSelectedItemsToPreselection()
{
    m_selectedSaleItemsUUIDs.clear();
    for (const auto& item : m_fullItems) {
        if (m_selectedFullItemUUIDs.contains(item->uniqueID()))
            setInclusionOfSaleItemWithUUID(item->uniqueID(), true);
    }
}
