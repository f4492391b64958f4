#pragma once
// An amount as the program keeps it and hands it on: a document's value, a setting, a number of a
// script's JSON, eBay's own figures, what one part of the program gives another or a field shows
// of the listing. The other reading is QMTypedAmount, for what a seller types (a field's text, a
// paste, the tools' strings); every reader of amount text goes through one of the two, decided
// where the text comes in.
//
// Stored text is digits with at most one "." and at most two decimals, and a leading minus
// ("1234.56", "0.5", "12"): the form this release stores every amount in, read the same in every
// locale, so that "1.13" is never a hundred and thirteen to a German seller. Text of any other shape
// was kept by an older release as its seller typed it, and is read as typed, in the seller's locale
// (QMTypedAmount, grouping as grouping), with wasKeptAsTyped() saying so, so that whoever reads a
// document can name what it became (QMListingSiteFit): "1.234,56", "2.500,00", "4,90", "12,5",
// "1,000", and digits-point-digits with more decimals than the currency has ("1.500", "1.125",
// "0.125"), which this release never writes; "1.500" is fifteen hundred to a German, one and a
// half to an American, and says so either way; "1.5000" or "1,5000", which no grouping makes, is
// one and a half on every desktop. More decimals than two are then rounded half away from zero
// ("1.125" is 1.13 to an American), never refused: nobody is there to type them again.
// Money amounts come out with two decimals, as the money transformer has always written them;
// rates (stored with three decimals) as they are, any decimals being their stored
// form.
//
// A number (a JSON number, a number in a document, a decimal number an older archive holds) is a
// number in every locale: 1.125 is 1.13.
//
// Text that is neither ("abc", "1,23,4") is unreadable: its value is 0, its text null, and the
// caller decides (the listing's price setters keep their price; an opened document names it).
// Empty text is empty: 0 too.
//
//     QMStoredAmount::read(QStringLiteral("1234.5")).text()       // "1234.50", in every locale
//     QMStoredAmount::read(QStringLiteral("1.234,56")).text()     // "1234.56", kept as typed
//     QMStoredAmount::read(QStringLiteral("1.125")).text()        // kept as typed: "1125.00" in German
//     QMStoredAmount::read(QVariant(11.899)).text()               // "11.90"
//
// Stateless; any thread. The locale an older release's text is read in is the process's.

#include <QString>
#include <QVariant>

class QMStoredAmount
{
public:
    enum class Form {
        Empty,
        Stored,
        KeptAsTyped,
        Unreadable,
    };

    // A money amount from text, or from a value: a number is read as it is, text as above, an
    // invalid value is empty.
    static QMStoredAmount read(const QString& text);
    static QMStoredAmount read(const QVariant& value);
    // A tax or VAT rate: text read as above, but any decimals are its stored form, and it is not
    // rounded; a rate kept as typed is read as a rate (QMTypedAmount::readKeptRate), a lone "," or
    // "." separating its decimals on every desktop ("19,000" is 19).
    static QMStoredAmount readRate(const QString& text);
    // A value handed to a listing as an amount, as the text the listing holds: text as it is (its
    // readers say what it stands for), a number in the stored form (1.125 gives "1.13", whatever
    // the locale), a number that is no amount as its text (for its reader to name); null for none.
    static QString textOfValue(const QVariant& value);
    // Whether a value is a number rather than text: a JSON number, an archive's number or decimal
    // number.
    static bool isNumber(const QVariant& value);

    Form form() const { return m_form; }
    bool isEmpty() const { return m_form == Form::Empty; }
    bool isReadable() const { return m_form == Form::Stored || m_form == Form::KeptAsTyped; }
    bool wasKeptAsTyped() const { return m_form == Form::KeptAsTyped; }
    // The amount (a money amount rounded to two decimals); 0 unless readable.
    double value() const { return m_value; }
    // The amount as the program stores it ("1234.56"; a number in its shortest form); null unless
    // readable.
    const QString& text() const { return m_text; }

private:
    static QMStoredAmount readText(const QString& text, bool money);
    static QMStoredAmount ofValue(double value, bool money);

    Form m_form = Form::Empty;
    double m_value = 0.0;
    QString m_text;
};
