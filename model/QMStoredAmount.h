#pragma once
// An amount as the program keeps it and hands it on: a document's value, a setting, a number of a
// script's JSON, eBay's own figures, what one part of the program gives another or a field shows
// of the listing. The other reading is QMTypedAmount, for what a seller types (a field's text, a
// paste, the tools' strings); every reader of amount text goes through one of the two, decided
// where the text comes in.
//
// Stored text is digits with at most one "." and a leading minus ("1234.56", "0.5", "12"): it is
// read the same in every locale, so that "1.125" is never a thousand to a German seller. Text of
// any other shape ("1.234,56", "2.500,00", "4,90", "12,5", "1,000") was kept by an older release
// as its seller typed it: it is read as typed, in the seller's locale (QMTypedAmount, grouping as
// grouping), and wasKeptAsTyped() says so, so that whoever reads a document can name what it
// became (QMListingSiteFit). Money amounts come out with two decimals, rounded half away from zero
// ("1.125" is 1.13), as the money transformer has always written them; numbers (a tax rate) as
// they are.
//
// Text that is neither ("abc", "1,23,4") is unreadable: its value is 0, its text null, and the
// caller decides (the listing's price setters keep their price; an opened document names it).
// Empty text is empty: 0 too.
//
//     QMStoredAmount::read(QStringLiteral("1.125")).text()        // "1.13", in every locale
//     QMStoredAmount::read(QStringLiteral("1.234,56")).text()     // "1234.56", kept as typed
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
    // A plain number (a tax rate): text read as above, not rounded.
    static QMStoredAmount readNumber(const QString& text);
    // Whether text is in the form the program stores: digits with at most one "." and a minus.
    static bool isStoredForm(const QString& text);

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
