#include "model/desktop/QMListingStep.h"

#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"

#include "platform/archive/ArchivedObject.h"
#include "platform/archive/KeyedArchiver.h"

namespace {

const QString kShippingOptionsKey = QStringLiteral("shippingOptions");

// The shipping terms are edited in place by the settings pane: a step keeps a copy of its own.
QVariant shippingCopy(const QVariant& value)
{
    const auto options = dw::archivedObjectCast<QMItemShippingOptions>(value);
    return options ? dw::archiveValue(options->copy()) : value;
}

} // namespace

QVariantMap QMListingStep::valuesOf(const QMEbayItem& item, const QStringList& keys)
{
    QVariantMap values;
    const auto take = [&](const QString& key) {
        const QVariant value = item.valueForKey(key);
        values.insert(key, key == kShippingOptionsKey ? shippingCopy(value) : value);
    };
    if (!keys.isEmpty()) {
        for (const QString& key : keys)
            take(key);
        return values;
    }
    for (const QMEbayItemField& field : QMEbayItem::fields()) {
        if (field.taken)
            take(field.name);
    }
    return values;
}

bool QMListingStep::sameValue(const QString& key, const QVariant& one, const QVariant& other)
{
    if (key != kShippingOptionsKey)
        return one == other;
    return dw::KeyedArchiver::archivedDataWithRootObject(one) == dw::KeyedArchiver::archivedDataWithRootObject(other);
}

QStringList QMListingStep::changedKeys(const QVariantMap& before, const QVariantMap& after)
{
    QStringList keys;
    for (const QMEbayItemField& field : QMEbayItem::fields()) {
        const auto was = before.find(field.name);
        const auto now = after.find(field.name);
        if (was != before.end() && now != after.end() && !sameValue(field.name, *was, *now))
            keys << field.name;
    }
    return keys;
}

QMListingStep::QMListingStep(const QString& name, const std::shared_ptr<QMEbayItem>& item, const QVariantMap& before,
                             const QVariantMap& after, Applied applied)
    : QUndoCommand(name), m_item(item), m_keys(changedKeys(before, after)), m_applied(std::move(applied))
{
    for (const QString& key : std::as_const(m_keys)) {
        m_before.insert(key, before.value(key));
        m_after.insert(key, after.value(key));
    }
}

void QMListingStep::undo()
{
    apply(m_before);
}

void QMListingStep::redo()
{
    // Pushing redoes the step: the listing has its new values already.
    if (m_pushed)
        apply(m_after);
    m_pushed = true;
}

void QMListingStep::apply(const QVariantMap& values)
{
    const std::shared_ptr<QMEbayItem> item = m_item.lock();
    if (!item)
        return;
    for (const QString& key : m_keys) {
        const QVariant& value = values[key];
        (void)item->setValueForKey(key == kShippingOptionsKey ? shippingCopy(value) : value, key);
    }
    if (m_applied)
        m_applied(m_keys);
}
