/*
 * Decides which stored forms of a custom specific eBay can take and turns them into texts,
 * refusing the rest rather than sending them empty.
 */
#include "model/QMCustomSpecificValues.h"

#include <QVariantList>

namespace {

// A text or a number; numbers as their shortest text ("12", "1.5").
std::optional<QString> textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Yes/no, dates, data and maps fall to the default and are refused.
        return value.toString();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QStringList> QMCustomSpecificValues::valuesOf(const QVariant& stored)
{
    if (const auto text = textOf(stored))
        return QStringList{*text};
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList values;
    // One member that is not a text or number refuses the whole list; an empty list gives an empty
    // list of values, not a refusal.
    for (const QVariant& member : stored.toList()) {
        const auto text = textOf(member);
        if (!text)
            return std::nullopt;
        values << *text;
    }
    return values;
}

QString QMCustomSpecificValues::firstUnsendable(const QVariantMap& specifics)
{
    // QVariantMap iterates in key order, so the first refused name is the first in name order.
    for (auto it = specifics.cbegin(); it != specifics.cend(); ++it) {
        if (!valuesOf(it.value()))
            return it.key();
    }
    return QString();
}
