#pragma once
// Amounts and measures as the seller types and reads them, and as the listing stores them.
//
// The listing keeps numbers as locale-independent text ("4.90"); the panels show them in the
// seller's locale ("4,90" in German) and read back what was typed there as the seller meant it
// (QMTypedAmount: grouping read as grouping, "1.234,50" and "1,234.50" are 1234.5 in any locale, a
// lone "1,234" as the locale has it), so an amount typed in the "wrong" convention is still read
// as meant and one that cannot be is no number. Main thread (the default QLocale).
//
//     qm::storedAmountFromTypedText("4,90")         // "4.90" under a German or an English locale
//     qm::typedTextFromStoredAmount("4.90")         // "4,90" under a German locale

#include <QString>
#include <optional>

class QValidator;
class QObject;

namespace qm {

// The number typed, or nothing when the text is not one as typed (empty text included).
std::optional<double> numberFromTypedText(const QString& text);

// A money amount with two decimals ("4.90"), a currency sign allowed; a null text for text that
// is no amount.
QString storedAmountFromTypedText(const QString& text);
// A measure or weight in its shortest form ("0.5", "12"); a null text for text without a number.
QString storedMeasureFromTypedText(const QString& text);

// The stored amount in the seller's locale with two decimals, grouped as the locale groups
// ("1.234.567,89" in Spanish), in a form storedAmountFromTypedText() reads back as the same amount
// (the stored form where the locale writes numbers otherwise); empty for an empty text.
QString typedTextFromStoredAmount(const QString& stored);
// The stored measure in the seller's locale, without trailing zeros or grouping; empty for an
// empty text.
QString typedTextFromStoredMeasure(const QString& stored);

// A validator that lets through digits, decimal and group separators and spaces only (for measures:
// an amount field takes a currency sign too, and says what it cannot read, QMAmountField).
QValidator* newAmountValidator(QObject* parent);

} // namespace qm
