#include "model/QMStoredAmount.h"

#include "model/QMTypedAmount.h"
#include "platform/core/CocoaNumbers.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// An amount of more than twelve integer digits is no price eBay takes, and beyond a double's exact
// cents: the typed reading refuses it too.
constexpr double kTooLarge = 1e12;

} // namespace

bool QMStoredAmount::isStoredForm(const QString& text)
{
    static const QRegularExpression kStored(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    return kStored.match(QStringView(text).trimmed()).hasMatch();
}

QMStoredAmount QMStoredAmount::read(const QString& text)
{
    return readText(text, true);
}

QMStoredAmount QMStoredAmount::readNumber(const QString& text)
{
    return readText(text, false);
}

QMStoredAmount QMStoredAmount::read(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QMStoredAmount();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ofValue(value.toDouble(), true);
    default:
        break;
    }
    if (!value.canConvert<QString>()) {
        QMStoredAmount unreadable;
        unreadable.m_form = Form::Unreadable;
        return unreadable;
    }
    return read(value.toString());
}

QMStoredAmount QMStoredAmount::readText(const QString& text, bool money)
{
    if (QStringView(text).trimmed().isEmpty())
        return QMStoredAmount();
    if (isStoredForm(text))
        return ofValue(dw::doubleValue(text), money);
    // Any other shape is a seller's typing an older release kept: read as the seller meant it.
    const QMTypedAmount typed = money ? QMTypedAmount::readKeptTyping(text) : QMTypedAmount::readNumber(text);
    QMStoredAmount result = typed.isReadable() ? ofValue(typed.value(), money) : QMStoredAmount();
    if (result.m_form == Form::Stored)
        result.m_form = Form::KeptAsTyped;
    else
        result.m_form = Form::Unreadable;
    return result;
}

QMStoredAmount QMStoredAmount::ofValue(double value, bool money)
{
    QMStoredAmount result;
    if (!std::isfinite(value) || std::fabs(value) >= kTooLarge) {
        result.m_form = Form::Unreadable;
        return result;
    }
    result.m_form = Form::Stored;
    if (!money) {
        result.m_value = value;
        result.m_text = dw::numberText(value);
        return result;
    }
    result.m_text = dw::decimalText(value, 2);
    // A tiny negative amount rounds to zero; nobody must see "-0.00".
    if (result.m_text == QLatin1String("-0.00"))
        result.m_text = QStringLiteral("0.00");
    result.m_value = dw::doubleValue(result.m_text);
    return result;
}
