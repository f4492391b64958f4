/*
 * Implements the base record's class tables, key and key-path access, deep equality, clearing, and
 * the QVariant conversions that generated accessors call. Key access turns a key into a global
 * field index through generatedClass() and then calls the virtual fieldValue/setFieldValue. This
 * base has no fields, so it answers those calls as empty or refused. Key paths recurse one record
 * at a time through the record held under the first key. Every setter checks a value's kind before
 * it writes, so a refused value leaves the field as it was.
 */
#include "DWGeneratedObject/DWGeneratedObject.h"

#include "platform/core/DWAssert.h"
#include "platform/core/KeyValueCoding.h"

#include <cstdint>

DWGeneratedObject::DWGeneratedObject() = default;

DWGeneratedObject::~DWGeneratedObject() = default;

const DWGeneratedClass& DWGeneratedObject::staticClass()
{
    // A function-local static is built once, on the first call, and every caller gets the same
    // object; isEqual relies on that single address to compare classes.
    static const DWGeneratedClass cls("DWGeneratedObject", nullptr, 0, nullptr, DWGeneratedClass::DataType, false, {},
                                      &makeRecord<DWGeneratedObject>);
    return cls;
}

const DWGeneratedClass& DWGeneratedObject::generatedClass() const
{
    // Generated classes override this; the base answers its own static class.
    return staticClass();
}

QString DWGeneratedObject::xmlNamespace() const
{
    return QStringLiteral("urn:ebay:apis:eBLBaseComponents");
}

QStringList DWGeneratedObject::requiredNumberElements() const
{
    return {};
}

QString DWGeneratedObject::description() const
{
    // The address is printed in base 16 with no padding, e.g. "<DWGeneratedObject: 7f3a10>" after
    // the 0x.
    return QStringLiteral("<%1: 0x%2>")
        .arg(generatedClass().name())
        .arg(quintptr(reinterpret_cast<std::uintptr_t>(this)), 0, 16);
}

QVariant DWGeneratedObject::fieldValue(int) const
{
    // The base has no fields, so every index reads as unset.
    return {};
}

bool DWGeneratedObject::setFieldValue(int, const QVariant&)
{
    // Refused for every index; only generated classes can store values.
    return false;
}

bool DWGeneratedObject::appendFieldValue(int, const QVariant&)
{
    return false;
}

void* DWGeneratedObject::fieldStorage(int)
{
    return nullptr;
}

QVariant DWGeneratedObject::valueForKey(const QString& key) const
{
    const int index = generatedClass().fieldIndexForKey(key);
    // An unknown key gives the same invalid QVariant as an unset field, so a caller cannot tell
    // the two apart here.
    return index < 0 ? QVariant() : fieldValue(index);
}

bool DWGeneratedObject::setValueForKey(const QVariant& value, const QString& key)
{
    const int index = generatedClass().fieldIndexForKey(key);
    // Short-circuits, so an unknown key never reaches setFieldValue.
    return index >= 0 && setFieldValue(index, value);
}

QVariant DWGeneratedObject::valueForKeyPath(const QString& keyPath) const
{
    // Splits at the first dot only: "pagination.pageNumber" gives dot 10, head "pagination" and
    // the rest "pageNumber", which recurses.
    const qsizetype dot = keyPath.indexOf(u'.');
    if (dot < 0)
        return valueForKey(keyPath);
    // The head must hold a record; a text or scalar value, or an unset record, makes
    // objectFromVariant return null and ends the walk with an invalid QVariant.
    const DWGeneratedObjectPtr next = objectFromVariant(valueForKey(keyPath.left(dot)));
    return next ? next->valueForKeyPath(keyPath.mid(dot + 1)) : QVariant();
}

bool DWGeneratedObject::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    const qsizetype dot = keyPath.indexOf(u'.');
    if (dot < 0)
        return setValueForKey(value, keyPath);
    // The nested record is reached through its shared pointer and changed in place; an unset
    // record on the way is not created, and the call returns false.
    const DWGeneratedObjectPtr next = objectFromVariant(valueForKey(keyPath.left(dot)));
    return next && next->setValueForKeyPath(value, keyPath.mid(dot + 1));
}

namespace {

bool valuesEqual(const QVariant& a, const QVariant& b, DWValueType type)
{
    // A set value never equals an unset one, and two unset values are equal whatever the type.
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    switch (type) {
    case DWValueType::Object: {
        const DWGeneratedObjectPtr x = DWGeneratedObject::objectFromVariant(a);
        const DWGeneratedObjectPtr y = DWGeneratedObject::objectFromVariant(b);
        // Records compare recursively by content; if either side is not a record, the values are
        // unequal.
        return x && y && x->isEqual(*y);
    }
    case DWValueType::Text:
        // Each kind is compared after conversion to its own type, so the stored QVariant types
        // need not match exactly.
        return a.toString() == b.toString();
    case DWValueType::Date:
        return a.toDateTime() == b.toDateTime();
    case DWValueType::Data:
        return a.toByteArray() == b.toByteArray();
    case DWValueType::Bool:
        return a.toBool() == b.toBool();
    case DWValueType::Integer:
        return a.toLongLong() == b.toLongLong();
    case DWValueType::Double:
        return a.toDouble() == b.toDouble();
    }
    // Reached only for a DWValueType not listed above.
    return false;
}

} // namespace

bool DWGeneratedObject::isEqual(const DWGeneratedObject& other) const
{
    const DWGeneratedClass& cls = generatedClass();
    // Classes are compared by the address of their class object, so a record and one of a subclass
    // are never equal, even with equal fields.
    if (&cls != &other.generatedClass())
        return false;
    for (int i = 0; i < cls.fieldCount(); ++i) {
        const DWFieldRow& row = cls.field(i);
        const QVariant mine = fieldValue(i);
        const QVariant theirs = other.fieldValue(i);
        if (row.kind != DWFieldKind::Repeated) {
            if (!valuesEqual(mine, theirs, row.valueType))
                return false;
            continue;
        }
        // An absent array reads as an invalid QVariant and an empty array as an empty list, so the
        // two are unequal.
        if (mine.isValid() != theirs.isValid())
            return false;
        const QVariantList a = mine.toList();
        const QVariantList b = theirs.toList();
        if (a.size() != b.size())
            return false;
        // Items are compared pairwise in order, so the same items in another order are unequal.
        for (qsizetype k = 0; k < a.size(); ++k) {
            if (!valuesEqual(a.at(k), b.at(k), row.valueType))
                return false;
        }
    }
    return true;
}

void DWGeneratedObject::clear()
{
    const DWGeneratedClass& cls = generatedClass();
    for (int i = 0; i < cls.fieldCount(); ++i) {
        // An invalid QVariant unsets a field, or stores 0 in a scalar; the result is ignored
        // because there is no way to report a refusal.
        [[maybe_unused]] const bool cleared = setFieldValue(i, QVariant());
    }
}

QVariant DWGeneratedObject::variantFromObject(const DWGeneratedObjectPtr& object)
{
    // A null pointer becomes an invalid QVariant, matching the unset convention for records.
    return object ? QVariant::fromValue(object) : QVariant();
}

DWGeneratedObjectPtr DWGeneratedObject::objectFromVariant(const QVariant& value)
{
    // Only a QVariant holding exactly DWGeneratedObjectPtr counts; one holding a shared_ptr to a
    // derived type has another metatype and yields nullptr.
    if (value.metaType() != QMetaType::fromType<DWGeneratedObjectPtr>())
        return nullptr;
    return value.value<DWGeneratedObjectPtr>();
}

void DWGeneratedObject::assertItemPresent(bool present)
{
    DW_ASSERT(present, "Invalid parameter not satisfying: item");
}

namespace {

// An unset value is acceptable for a field (allowUnset) but never as an array item.
bool itemFromVariant(const QVariant& value, QString& item, bool allowUnset)
{
    // The field is reset even when unset is refused, but callers use that result only to reject
    // the whole value.
    if (!value.isValid()) {
        item = QString();
        return allowUnset;
    }
    // No conversion is tried: QVariant(42) is refused for a text field.
    if (value.metaType() != QMetaType::fromType<QString>())
        return false;
    item = value.toString();
    return true;
}

bool itemFromVariant(const QVariant& value, QDateTime& item, bool allowUnset)
{
    if (!value.isValid()) {
        item = QDateTime();
        return allowUnset;
    }
    // A valid QVariant holding an invalid QDateTime is refused as well, since invalid means unset.
    if (value.metaType() != QMetaType::fromType<QDateTime>() || !value.toDateTime().isValid())
        return false;
    item = value.toDateTime();
    return true;
}

bool itemFromVariant(const QVariant& value, QByteArray& item, bool allowUnset)
{
    if (!value.isValid()) {
        item = QByteArray();
        return allowUnset;
    }
    // A null QByteArray is refused, while an empty but non-null one is kept as a value.
    if (value.metaType() != QMetaType::fromType<QByteArray>() || value.toByteArray().isNull())
        return false;
    item = value.toByteArray();
    return true;
}

bool isList(const QVariant& value)
{
    // QStringList is accepted too; toList() turns its entries into QString variants, which then
    // pass the text check.
    return value.metaType() == QMetaType::fromType<QVariantList>() ||
           value.metaType() == QMetaType::fromType<QStringList>();
}

template<class T>
QVariant plainArrayVariant(const DWArray<T>& array)
{
    // An absent array gives an invalid QVariant, unlike an empty list.
    if (!array)
        return {};
    QVariantList items;
    items.reserve(array->size());
    for (const T& item : *array)
        items.append(QVariant(item));
    return items;
}

template<class T>
bool assignPlainArray(DWArray<T>& field, const QVariant& value)
{
    if (!value.isValid()) {
        field.reset();
        return true;
    }
    if (!isList(value))
        return false;
    // The new list is built first and assigned only after every item passes, so a bad item leaves
    // the field as it was. A list already shared with another holder is not touched.
    auto list = std::make_shared<QList<T>>();
    for (const QVariant& itemValue : value.toList()) {
        T item;
        // allowUnset is false here: one invalid item fails the whole assignment.
        if (!itemFromVariant(itemValue, item, false))
            return false;
        list->append(item);
    }
    field = std::move(list);
    return true;
}

template<class T>
bool appendPlainItem(DWArray<T>& field, const QVariant& value)
{
    // The item is converted before the array is created, so a refused item never leaves behind an
    // empty array.
    T item;
    if (!itemFromVariant(value, item, false))
        return false;
    if (!field)
        field = std::make_shared<QList<T>>();
    field->append(item);
    return true;
}

bool isPresent(const QString& item)
{
    // Only null counts as absent; "" is a present item.
    return !item.isNull();
}

bool isPresent(const QDateTime& item)
{
    return item.isValid();
}

bool isPresent(const QByteArray& item)
{
    return !item.isNull();
}

} // namespace

QVariant DWGeneratedObject::textVariant(const QString& value)
{
    // A null string maps to unset, while an empty non-null string stays a value.
    return value.isNull() ? QVariant() : QVariant(value);
}

QVariant DWGeneratedObject::dateVariant(const QDateTime& value)
{
    return value.isValid() ? QVariant(value) : QVariant();
}

QVariant DWGeneratedObject::dataVariant(const QByteArray& value)
{
    return value.isNull() ? QVariant() : QVariant(value);
}

QVariant DWGeneratedObject::boolVariant(bool value)
{
    return QVariant(value);
}

QVariant DWGeneratedObject::integerVariant(qint64 value)
{
    // Wrapped as qlonglong, the kind that key access documents for integers.
    return QVariant(qlonglong(value));
}

QVariant DWGeneratedObject::doubleVariant(double value)
{
    return QVariant(value);
}

QVariant DWGeneratedObject::objectVariant(const DWGeneratedObjectPtr& value)
{
    return variantFromObject(value);
}

QVariant DWGeneratedObject::arrayVariant(const DWArray<QString>& array)
{
    return plainArrayVariant(array);
}

QVariant DWGeneratedObject::arrayVariant(const DWArray<QDateTime>& array)
{
    return plainArrayVariant(array);
}

QVariant DWGeneratedObject::arrayVariant(const DWArray<QByteArray>& array)
{
    return plainArrayVariant(array);
}

bool DWGeneratedObject::assignText(QString& field, const QVariant& value)
{
    return itemFromVariant(value, field, true);
}

bool DWGeneratedObject::assignDate(QDateTime& field, const QVariant& value)
{
    return itemFromVariant(value, field, true);
}

bool DWGeneratedObject::assignData(QByteArray& field, const QVariant& value)
{
    return itemFromVariant(value, field, true);
}

// Scalars have no unset state: an invalid QVariant stores 0 or NO.
bool DWGeneratedObject::assignBool(bool& field, const QVariant& value)
{
    // A value that dw::isNumberValue rejects is refused and the field is left untouched.
    if (value.isValid() && !dw::isNumberValue(value))
        return false;
    // An accepted value goes through QVariant::toBool; an invalid one stores false.
    field = value.isValid() && value.toBool();
    return true;
}

bool DWGeneratedObject::assignInteger(qint64& field, const QVariant& value)
{
    if (value.isValid() && !dw::isNumberValue(value))
        return false;
    field = value.isValid() ? value.toLongLong() : 0;
    return true;
}

bool DWGeneratedObject::assignDouble(double& field, const QVariant& value)
{
    if (value.isValid() && !dw::isNumberValue(value))
        return false;
    field = value.isValid() ? value.toDouble() : 0.0;
    return true;
}

bool DWGeneratedObject::assignArray(DWArray<QString>& field, const QVariant& value)
{
    return assignPlainArray(field, value);
}

bool DWGeneratedObject::assignArray(DWArray<QDateTime>& field, const QVariant& value)
{
    return assignPlainArray(field, value);
}

bool DWGeneratedObject::assignArray(DWArray<QByteArray>& field, const QVariant& value)
{
    return assignPlainArray(field, value);
}

bool DWGeneratedObject::appendArrayItem(DWArray<QString>& field, const QVariant& item)
{
    return appendPlainItem(field, item);
}

bool DWGeneratedObject::appendArrayItem(DWArray<QDateTime>& field, const QVariant& item)
{
    return appendPlainItem(field, item);
}

bool DWGeneratedObject::appendArrayItem(DWArray<QByteArray>& field, const QVariant& item)
{
    return appendPlainItem(field, item);
}

void DWGeneratedObject::addArrayItem(DWArray<QString>& field, const QString& item)
{
    // The check runs before the array is created, so an absent item does not create an empty
    // array.
    assertItemPresent(isPresent(item));
    if (!field)
        field = std::make_shared<QList<QString>>();
    field->append(item);
}

void DWGeneratedObject::addArrayItem(DWArray<QDateTime>& field, const QDateTime& item)
{
    assertItemPresent(isPresent(item));
    if (!field)
        field = std::make_shared<QList<QDateTime>>();
    field->append(item);
}

void DWGeneratedObject::addArrayItem(DWArray<QByteArray>& field, const QByteArray& item)
{
    assertItemPresent(isPresent(item));
    if (!field)
        field = std::make_shared<QList<QByteArray>>();
    field->append(item);
}

bool DWGeneratedObject::objectOfClass(const QVariant& value, const DWGeneratedClass& cls, bool allowUnset,
                                      DWGeneratedObjectPtr& object)
{
    if (!value.isValid()) {
        object.reset();
        // The field is reset either way; the result says whether unset is allowed here.
        return allowUnset;
    }
    DWGeneratedObjectPtr candidate = objectFromVariant(value);
    // A record of cls or of a subclass passes. Anything else is refused and leaves object
    // unchanged.
    if (!candidate || !candidate->generatedClass().isSubclassOf(cls))
        return false;
    object = std::move(candidate);
    return true;
}

bool DWGeneratedObject::objectsOfClass(const QVariant& value, const DWGeneratedClass& cls,
                                       QList<DWGeneratedObjectPtr>& objects, bool& isUnset)
{
    isUnset = !value.isValid();
    // An invalid value means "unset the array" and succeeds; the caller resets the field.
    if (isUnset)
        return true;
    if (!isList(value))
        return false;
    for (const QVariant& item : value.toList()) {
        DWGeneratedObjectPtr object;
        // allowUnset is false, so an invalid item fails. objects may then hold a partial list,
        // which assignArray discards because it returns before using it.
        if (!objectOfClass(item, cls, false, object))
            return false;
        objects.append(object);
    }
    return true;
}
