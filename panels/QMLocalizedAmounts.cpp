#include "panels/QMLocalizedAmounts.h"

#include "model/QMStoredAmount.h"
#include "model/QMTypedAmount.h"
#include "platform/core/CocoaNumbers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace qm {

std::optional<double> numberFromTypedText(const QString& typed)
{
    const QMTypedAmount number = QMTypedAmount::readNumber(typed);
    return number.isReadable() ? std::optional(number.value()) : std::nullopt;
}

QString storedAmountFromTypedText(const QString& text)
{
    const QMTypedAmount amount = QMTypedAmount::read(text);
    return amount.isReadable() ? amount.stored() : QString();
}

QString storedMeasureFromTypedText(const QString& text)
{
    const QMTypedAmount number = QMTypedAmount::readNumber(text);
    return number.isReadable() ? number.stored() : QString();
}

QString typedTextFromStoredAmount(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    return QLocale().toString(QMStoredAmount::read(stored).value(), 'f', 2);
}

QString typedTextFromStoredMeasure(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(dw::doubleValue(stored), 'g', QLocale::FloatingPointShortest);
}

QValidator* newAmountValidator(QObject* parent)
{
    static const QRegularExpression kAmount(QStringLiteral("[0-9.,'\\s\\x{00A0}\\x{202F}]*"));
    return new QRegularExpressionValidator(kAmount, parent);
}

} // namespace qm
