#include "model/QMStoredAmount.h"

#include "model/QMTypedAmount.h"
#include "platform/archive/ArchivedDecimalNumber.h"
#include "platform/core/CocoaNumbers.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// An amount of more than twelve integer digits is no price eBay takes, and beyond a double's exact
// cents: the typed reading refuses it too.
constexpr double kTooLarge = 1e12;

// The stored form of a money amount has the currency's two decimals at most: this release writes
// two ("1234.56"), older forms of it fewer ("12.5", "12"). A number any decimals.
bool isStoredForm(const QString& text, bool money)
{
    static const QRegularExpression kMoney(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]{0,2})?|\\.[0-9]{1,2})$"));
    static const QRegularExpression kNumber(QStringLiteral("^-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    return (money ? kMoney : kNumber).match(QStringView(text).trimmed()).hasMatch();
}

} // namespace

QMStoredAmount QMStoredAmount::read(const QString& text)
{
    return readText(text, true);
}

QMStoredAmount QMStoredAmount::readRate(const QString& text)
{
    return readText(text, false);
}

bool QMStoredAmount::isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return value.typeId() == qMetaTypeId<dw::ArchivedDecimalNumber>();
    }
}

QMStoredAmount QMStoredAmount::read(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QMStoredAmount();
    if (value.typeId() == qMetaTypeId<dw::ArchivedDecimalNumber>()) {
        // Plain decimal text ("12.5"), or "NaN", which is no amount.
        bool ok = false;
        const double number = QLocale::c().toDouble(value.value<dw::ArchivedDecimalNumber>().text, &ok);
        return ofValue(ok ? number : std::nan(""), true);
    }
    if (isNumber(value))
        return ofValue(value.toDouble(), true);
    if (!value.canConvert<QString>()) {
        QMStoredAmount unreadable;
        unreadable.m_form = Form::Unreadable;
        return unreadable;
    }
    return read(value.toString());
}

QString QMStoredAmount::textOfValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (!isNumber(value))
        return value.toString();
    const QMStoredAmount amount = read(value);
    return amount.isReadable() ? amount.text() : value.toString();
}

QMStoredAmount QMStoredAmount::readText(const QString& text, bool money)
{
    if (QStringView(text).trimmed().isEmpty())
        return QMStoredAmount();
    if (isStoredForm(text, money))
        return ofValue(dw::doubleValue(text), money);
    // Any other shape is a seller's typing an older release kept: read as the seller meant it.
    const QMTypedAmount typed = money ? QMTypedAmount::readKeptTyping(text) : QMTypedAmount::readKeptRate(text);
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
