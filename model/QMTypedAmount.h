#pragma once
// An amount as a seller types it, read as the seller meant it: the one reading of every money
// field of the windows, of what is pasted there and of the tools' listings. Text the program keeps
// or hands on (a document, a setting, a JSON number, eBay's figures) is read by the other reading,
// QMStoredAmount, never by this one: "1.125" is a thousand and more only to a German who types it.
//
// Digit grouping is read as grouping, never as a decimal point: "1,234.56", "1.234,56",
// "1 234,56" (with a space, a no-break or a narrow no-break space), "1'234.50" and the Indian
// "1,23,456.78" all give 1234.56 or 123456.78. Where both "." and "," appear, the last of them is
// the decimal separator; where one of them appears once before exactly three digits ("1,234",
// "1.234"), the seller's locale decides: it is the decimal separator when it is the locale's, else
// grouping. Any other single "." or "," is a decimal separator ("4,90" is 4.90 in every locale),
// but the locale's grouping mark before more than three digits ("1.5000" to a German), which is
// grouped wrongly; and so is one after nothing but zeros: a first group of "0" is never grouping ("0.125" has three
// decimals in every locale, never 125; "0,125.50" is grouped wrongly). A
// currency sign or code may stand before or after the number ("$12", "12,50 €", "CHF 1'234.50",
// "Rs. 1,23,456"), and a minus before it.
//
// Text that cannot be read so (letters, two decimal separators, digits grouped wrongly, an amount
// beyond twelve digits, a money amount with more decimals than its currency has) is refused with
// its problem, never read as some other amount nor rounded to one; the caller keeps the value it
// had and says why (refusal()). Every currency of eBay's sites has two decimals ("1,230" is 1.23 to
// a German, "1,234" is refused). Empty text is neither: isEmpty().
//
//     QMTypedAmount::read("1.234,56").stored()                        // "1234.56"
//     QMTypedAmount::read("1,234", QLocale(QLocale::German)).refusal() // "“1,234” has more decimals …"
//     QMTypedAmount::read("abc").refusal()                             // "“abc” is not an amount"
//
// Stateless; any thread. The default locale is the process's (QLocale()), the seller's.

#include <QLocale>
#include <QString>

class QMTypedAmount
{
public:
    enum class Problem {
        None,
        Empty,
        NotAnAmount,
        TwoDecimalSeparators,
        WrongGrouping,
        TooLarge,
        TooManyDecimals,
        NotARate,
    };

    // A money amount: currency signs allowed, stored with two decimals and "." ("1234.56").
    static QMTypedAmount read(const QString& typed, const QLocale& locale = QLocale());
    // A plain number (a measure, a weight, a rate): no currency, stored in its shortest form ("0.5").
    static QMTypedAmount readNumber(const QString& typed, const QLocale& locale = QLocale());
    // A money amount typed long ago and kept as typed (by an older release): read as read() reads
    // it, but more decimals than the currency has are rounded to two, half away from zero, not
    // refused: nobody is there to type it again. QMStoredAmount reads such text so.
    //
    // What was kept is read alike on every desktop wherever the locale cannot matter: a lone "." or
    // "," before more than three digits ("1.5000", "1,5000", "12.3456") separates decimals in every
    // locale, since no grouping puts more than three digits after its mark (typed now, where the
    // mark is the locale's grouping, it is refused as grouped wrongly, for the seller to type again).
    static QMTypedAmount readKeptTyping(const QString& typed, const QLocale& locale = QLocale());
    // A tax or VAT rate: a percentage from 0 to 100 with three decimals at most, no currency. No
    // rate is grouped (a thousand is no percentage), so a lone "." or "," separates its decimals in
    // every locale: "19,000" and "19.000" are nineteen on every desktop, never nineteen thousand.
    // Grouping, a fourth decimal and a rate beyond 0 to 100 are refused.
    static QMTypedAmount readRate(const QString& typed, const QLocale& locale = QLocale());
    // A rate kept as typed by an older release: read as readRate() reads it, but neither its
    // decimals nor its size are refused (nobody is there to type it again); grouping still is.
    static QMTypedAmount readKeptRate(const QString& typed, const QLocale& locale = QLocale());

    bool isReadable() const { return m_problem == Problem::None; }
    bool isEmpty() const { return m_problem == Problem::Empty; }
    Problem problem() const { return m_problem; }
    double value() const { return m_value; }
    // The locale-independent text of the amount; null unless readable.
    const QString& stored() const { return m_stored; }
    // The sentence that says why the text was refused, naming it; empty unless refused.
    QString refusal() const;

private:
    enum class Reading {
        Money,
        KeptMoney,
        Number,
        Rate,
        KeptRate,
    };
    static QMTypedAmount readText(const QString& typed, const QLocale& locale, Reading reading);

    QString m_typed;
    QString m_stored;
    double m_value = 0.0;
    Problem m_problem = Problem::Empty;
    bool m_rate = false;
};
