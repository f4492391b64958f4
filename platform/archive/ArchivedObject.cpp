/*
 * Holds what every archived object shares: OpaqueArchivedObject keeps an object the program does
 * not model as its class chain and fields, and writes those fields back unchanged through
 * KeyedArchiver::encodeRawValue(). archiveClassName() tells which archive class a QVariant stands
 * for, following references to their targets.
 */
#include "platform/archive/ArchivedObject.h"

#include "platform/archive/ArchivedAttributedString.h"
#include "platform/archive/ArchivedDecimalNumber.h"
#include "platform/archive/ArchivedImage.h"
#include "platform/archive/KeyedArchiver.h"

namespace dw {

ArchivedObject::~ArchivedObject() = default;

OpaqueArchivedObject::OpaqueArchivedObject(QStringList classChain, QVariantMap fields)
    : m_classChain(std::move(classChain)), m_fields(std::move(fields))
{}

// Only the fields are written here, in the map's key order; the archiver adds "$class" from the
// class chain when the object ends.
void OpaqueArchivedObject::encodeWithCoder(KeyedArchiver& coder) const
{
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it)
        coder.encodeRawValue(it.value(), it.key());
}

QVariant OpaqueArchivedObject::value(const QString& key) const
{
    // A missing key gives an invalid QVariant.
    QVariant field = m_fields.value(key);
    // A field that refers to another object gives that object rather than the reference.
    if (field.typeId() == qMetaTypeId<ArchiveReference>())
        return field.value<ArchiveReference>().target;
    return field;
}

QString archiveClassName(const QVariant& value)
{
    // An invalid value and a null object pointer are both "nil".
    if (!value.isValid())
        return QStringLiteral("nil");
    const int type = value.typeId();
    if (type == qMetaTypeId<ArchivedObjectPtr>()) {
        const auto object = value.value<ArchivedObjectPtr>();
        return object ? object->archiveClassName() : QStringLiteral("nil");
    }
    if (type == qMetaTypeId<ArchiveReference>())
        return archiveClassName(value.value<ArchiveReference>().target);
    if (type == qMetaTypeId<ArchivedDecimalNumber>())
        return QStringLiteral("NSDecimalNumber");
    if (type == qMetaTypeId<ArchivedAttributedString>())
        return QStringLiteral("NSAttributedString");
    if (type == qMetaTypeId<ArchivedImage>())
        return QStringLiteral("NSImage");
    switch (type) {
    case QMetaType::QString:
        return QStringLiteral("NSString");
    case QMetaType::QByteArray:
        return QStringLiteral("NSData");
    case QMetaType::QDateTime:
        return QStringLiteral("NSDate");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("NSArray");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QStringLiteral("NSDictionary");
    default:
        // Any other value that converts to double, such as an int or a bool, counts as NSNumber;
        // anything else is named by its Qt type name.
        return value.canConvert<double>() ? QStringLiteral("NSNumber") : QString::fromLatin1(value.typeName());
    }
}

} // namespace dw
