#include "panels/QMLocalizedAmounts.h"

#include "model/QMStoredAmount.h"
#include "model/QMTypedAmount.h"
#include "platform/core/CocoaNumbers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {

// The integer digits of an amount grouped as the locale groups them ("1.234.567" in German,
// "12,34,567" in India, "1234" but "12.345" in Spanish). Qt writes a million in a locale that
// groups only numbers of five digits and more with its leading digits ungrouped ("1234.567,89" in
// Spanish and Polish), which reads as no amount; it groups longer numbers rightly, so the sizes
// of the groups are taken from one of those.
QString groupedDigits(const QString& digits, const QLocale& locale)
{
    const QString separator = locale.groupSeparator();
    if (separator.isEmpty() || (locale.numberOptions() & QLocale::OmitGroupSeparator))
        return digits;
    const QStringList groups = locale.toString(qlonglong(123456789012)).split(separator);
    if (groups.size() < 3)
        return digits;
    const qsizetype last = groups.last().size();
    const qsizetype others = groups.at(groups.size() - 2).size();
    const bool groupsFourDigits = locale.toString(qlonglong(1234)).contains(separator);
    if (last < 1 || others < 1 || digits.size() <= last || (!groupsFourDigits && digits.size() < last + 2))
        return digits;
    QString grouped = digits.right(last);
    for (qsizetype end = digits.size() - last; end > 0; end -= others)
        grouped.prepend(digits.mid(std::max<qsizetype>(0, end - others), std::min(others, end)) + separator);
    return grouped;
}

} // namespace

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
    const QMStoredAmount amount = QMStoredAmount::read(stored);
    const QString plain = amount.isReadable() ? amount.text() : QStringLiteral("0.00");
    const QLocale locale;
    const bool negative = plain.startsWith(u'-');
    const qsizetype point = plain.indexOf(u'.');
    const QString integer = plain.mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    const QString shown = (negative ? locale.negativeSign() : QString()) + groupedDigits(integer, locale) +
                          locale.decimalPoint() + plain.mid(point + 1);
    // What a field shows is read back when the seller leaves it: where the locale writes numbers
    // with marks no amount is read with (another script's digits or decimal point), the stored
    // form is shown, which reads as itself everywhere.
    return QMTypedAmount::read(shown, locale).stored() == plain ? shown : plain;
}

QString typedTextFromStoredMeasure(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Never in exponent form ("1E+06"), which reads as no number.
    return locale.toString(dw::doubleValue(stored), 'f', QLocale::FloatingPointShortest);
}

QValidator* newAmountValidator(QObject* parent)
{
    static const QRegularExpression kAmount(QStringLiteral("[0-9.,'\\s\\x{00A0}\\x{202F}]*"));
    return new QRegularExpressionValidator(kAmount, parent);
}

} // namespace qm
