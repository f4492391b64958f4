/*
 * Records one undoable edit of a listing item as the before and after values of only the fields
 * that changed. valuesOf takes a snapshot of an item's fields, with private copies of the shipping
 * terms and pictures because those objects are edited in place. changedKeys compares two
 * snapshots, and the constructor keeps just the changed keys. undo and redo write stored values
 * back through the item's key setters and pass those keys to a callback; heldPictureFiles lists
 * the picture files that either side refers to.
 */
#include "model/desktop/QMListingStep.h"

#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"

#include "platform/archive/ArchivedObject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/KeyValueCoding.h"

namespace {

const QString kShippingOptionsKey = QStringLiteral("shippingOptions");
const QString kImagesKey = QStringLiteral("images");

// The shipping terms are edited in place by the settings pane: a step keeps a copy of its own.
QVariant shippingCopy(const QVariant& value)
{
    const auto options = dw::archivedObjectCast<QMItemShippingOptions>(value);
    // Anything that is not shipping options, an empty variant included, is returned unchanged.
    return options ? dw::archiveValue(options->copy()) : value;
}

// A picture as the listing answers it (an object value), or as an archive holds it.
std::shared_ptr<QMEbayImage> pictureOf(const QVariant& element)
{
    if (auto picture = dw::archivedObjectCast<QMEbayImage>(element))
        return picture;
    return std::dynamic_pointer_cast<QMEbayImage>(dw::objectFromValue(element));
}

QList<std::shared_ptr<QMEbayImage>> picturesOf(const QVariant& value)
{
    QList<std::shared_ptr<QMEbayImage>> pictures;
    for (const QVariant& element : value.toList())
        pictures << pictureOf(element);
    return pictures;
}

// The pictures are changed in place too (the gallery mark, a turned picture's file): a step keeps
// copies of its own, so that what it compares and puts back are values, never the listing's
// objects.
QVariant picturesCopy(const QVariant& value)
{
    // A value that is not a list passes through uncopied.
    if (value.typeId() != QMetaType::QVariantList)
        return value;
    QVariantList copies;
    for (const QVariant& element : value.toList()) {
        const auto picture = pictureOf(element);
        // Elements that are not pictures are kept as they are.
        copies << (picture ? dw::objectValue(std::static_pointer_cast<dw::KeyValueCoding>(picture->copy())) : element);
    }
    return copies;
}

QVariant ownCopy(const QString& key, const QVariant& value)
{
    if (key == kShippingOptionsKey)
        return shippingCopy(value);
    if (key == kImagesKey)
        return picturesCopy(value);
    return value;
}

bool samePictures(const QVariant& one, const QVariant& other)
{
    const auto ones = picturesOf(one);
    const auto others = picturesOf(other);
    if (ones.size() != others.size())
        return false;
    for (qsizetype i = 0; i < ones.size(); ++i) {
        // The same pointer, or two nulls, counts as equal without comparing fields; a null against
        // a picture differs.
        if (ones.at(i) == others.at(i))
            continue;
        if (!ones.at(i) || !others.at(i) || !ones.at(i)->hasSameFieldsAs(*others.at(i)))
            return false;
    }
    return true;
}

} // namespace

QVariantMap QMListingStep::valuesOf(const QMEbayItem& item, const QStringList& keys)
{
    QVariantMap values;
    const auto take = [&](const QString& key) {
        const QVariant value = item.valueForKey(key);
        values.insert(key, ownCopy(key, value));
    };
    // A given key list is taken in its own order, even for fields not marked taken; an empty list
    // means every field marked taken.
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
    if (key == kImagesKey)
        return samePictures(one, other);
    if (key != kShippingOptionsKey)
        return one == other;
    // Each snapshot holds its own copy, so the archived data is compared rather than the objects
    // themselves.
    return dw::KeyedArchiver::archivedDataWithRootObject(one) == dw::KeyedArchiver::archivedDataWithRootObject(other);
}

QStringList QMListingStep::changedKeys(const QVariantMap& before, const QVariantMap& after)
{
    QStringList keys;
    for (const QMEbayItemField& field : QMEbayItem::fields()) {
        const auto was = before.find(field.name);
        const auto now = after.find(field.name);
        // A field missing from either map is never reported as changed.
        if (was != before.end() && now != after.end() && !sameValue(field.name, *was, *now))
            keys << field.name;
    }
    return keys;
}

QMListingStep::QMListingStep(const QString& name, const std::shared_ptr<QMEbayItem>& item, const QVariantMap& before,
                             const QVariantMap& after, Applied applied)
    : QUndoCommand(name), m_item(item), m_keys(changedKeys(before, after)), m_applied(std::move(applied))
{
    // Only changed keys are stored: if before and after hold title and price and only price
    // differs, m_keys is [price].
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
    // From here on, every redo applies the after values.
    m_pushed = true;
}

void QMListingStep::apply(const QVariantMap& values)
{
    const std::shared_ptr<QMEbayItem> item = m_item.lock();
    // If the item no longer exists, undo and redo do nothing and the callback is not called.
    if (!item)
        return;
    for (const QString& key : m_keys) {
        // Each value is copied again before it is set, so the item never shares the step's stored
        // objects and later undos still start from the same values.
        const QVariant& value = values[key];
        (void)item->setValueForKey(ownCopy(key, value), key);
    }
    if (m_applied)
        m_applied(m_keys);
}

QStringList QMListingStep::heldPictureFiles(bool* waiting) const
{
    QStringList files;
    // Only a step that changed the pictures holds files.
    if (!m_keys.contains(kImagesKey))
        return files;
    for (const QVariantMap* values : {&m_before, &m_after}) {
        for (const auto& picture : picturesOf(values->value(kImagesKey))) {
            if (!picture || !picture->isFileBased())
                continue;
            // A picture still waiting for its file adds no paths and only raises the flag; the
            // flag is never cleared here, so the caller sets it first.
            if (picture->isWaitingForFile()) {
                if (waiting)
                    *waiting = true;
                continue;
            }
            // Both sides are listed, so a picture that kept its file appears twice.
            files << picture->imageFilePath() << picture->thumbFilePath();
        }
    }
    return files;
}
