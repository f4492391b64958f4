#pragma once
// The amounts every reader of amount text is walked with: texts of zeros, decimals and lengths as
// a seller types, pastes or gives them to the tools, or as an older release kept them, each with
// what it is in a locale whose decimal separator is "." and in one whose is ","; numbers as a
// script gives them; and the amounts the program stores and shows. With the locales of eBay's sites
// (their languages in their countries), and C.
//
// Only the decimal separator of the locale tells the readings apart: a lone "." or "," before
// three digits is the decimal separator where it is the locale's, else grouping; a first group of
// "0" is never grouping; every other shape reads the same everywhere.
//
//     for (const dw::test::AmountLocale& locale : dw::test::kSiteLocales)
//         for (const dw::test::TypedAmountCase& row : dw::test::kTypedAmounts)
//             expected = row.typed(dw::test::commaDecimal(locale));   // "1500.00", or null: refused

#include <QLocale>
#include <QString>

namespace dw::test {

struct AmountLocale
{
    const char* name;    // "de_DE", "C"
    const char* process; // LC_ALL for a program run in it ("de_DE.UTF-8")

    QLocale locale() const { return qstrcmp(name, "C") == 0 ? QLocale::c() : QLocale(QString::fromLatin1(name)); }
};

// C, and the languages of eBay's sites in their countries.
inline constexpr AmountLocale kSiteLocales[] = {
    {"C", "C"},
    {"en_US", "en_US.UTF-8"}, // United States, eBay Motors
    {"en_GB", "en_GB.UTF-8"},
    {"de_DE", "de_DE.UTF-8"},
    {"en_CA", "en_CA.UTF-8"},
    {"fr_CA", "fr_CA.UTF-8"},
    {"en_AU", "en_AU.UTF-8"},
    {"de_AT", "de_AT.UTF-8"},
    {"fr_BE", "fr_BE.UTF-8"},
    {"nl_BE", "nl_BE.UTF-8"},
    {"fr_FR", "fr_FR.UTF-8"},
    {"it_IT", "it_IT.UTF-8"},
    {"nl_NL", "nl_NL.UTF-8"},
    {"es_ES", "es_ES.UTF-8"},
    {"de_CH", "de_CH.UTF-8"},
    {"fr_CH", "fr_CH.UTF-8"},
    {"it_CH", "it_CH.UTF-8"},
    {"en_IE", "en_IE.UTF-8"},
    {"pl_PL", "pl_PL.UTF-8"},
    {"sv_SE", "sv_SE.UTF-8"},
    {"zh_HK", "zh_HK.UTF-8"},
    {"en_IN", "en_IN.UTF-8"},
    {"ms_MY", "ms_MY.UTF-8"},
    {"en_PH", "en_PH.UTF-8"},
    {"en_SG", "en_SG.UTF-8"},
    {"zh_TW", "zh_TW.UTF-8"},
    {"zh_CN", "zh_CN.UTF-8"},
};

inline bool commaDecimal(const AmountLocale& locale)
{
    return locale.locale().decimalPoint() == QLatin1String(",");
}

// A text as typed, pasted, given to a tool as JSON text, or kept by an older release.
struct TypedAmountCase
{
    const char* name;
    const char* text;
    // What the seller's reading makes of it, in the stored form: where "." is the locale's decimal
    // separator, and where "," is; null: refused with a word.
    const char* pointLocale;
    const char* commaLocale;
    // What it is as an older release kept it, where the seller is no longer there to type it again:
    // more decimals than the currency has are rounded, not refused. Null: as typed above; "" (with
    // a refusal above): no amount, counted as 0.00.
    const char* keptPointLocale = nullptr;
    const char* keptCommaLocale = nullptr;

    QString typed() const { return QString::fromUtf8(text); }
    // Null: refused.
    QString read(bool comma) const { return QString::fromLatin1(comma ? commaLocale : pointLocale); }
    // Empty: no amount.
    QString kept(bool comma) const
    {
        const char* kept = comma ? keptCommaLocale : keptPointLocale;
        return kept ? QString::fromLatin1(kept) : read(comma);
    }
};

inline const TypedAmountCase kTypedAmounts[] = {
    // Zeros: a first group of "0" is never grouping.
    {"zero", "0", "0.00", "0.00"},
    {"zero with cents", "0,00", "0.00", "0.00"},
    {"a half", "0.5", "0.50", "0.50"},
    {"five cents", "0,05", "0.05", "0.05"},
    {"a zero after the cents", "0.500", "0.50", "0.50"},
    {"three decimals after a zero, point", "0.125", nullptr, nullptr, "0.13", "0.13"},
    {"three decimals after a zero, comma", "0,125", nullptr, nullptr, "0.13", "0.13"},
    {"three decimals after two zeros", "00.125", nullptr, nullptr, "0.13", "0.13"},
    {"a zero grouped", "0,125.50", nullptr, nullptr, "", ""},
    {"a zero grouped twice", "0.125.000", nullptr, nullptr, "", ""},
    // Decimals: one, two, three, and zeros after them.
    {"one decimal", "12,5", "12.50", "12.50"},
    {"two decimals", "4,90", "4.90", "4.90"},
    {"three decimals or a thousand, comma", "4,905", "4905.00", nullptr, nullptr, "4.91"},
    {"one and a half or fifteen hundred", "1.500", "1.50", "1500.00"},
    {"one or a thousand", "1.000", "1.00", "1000.00"},
    {"two and a half or twenty-five hundred", "2.500", "2.50", "2500.00"},
    {"three decimals or a thousand, point", "1.234", nullptr, "1234.00", "1.23", nullptr},
    {"a cent to round or eleven hundred", "1.125", nullptr, "1125.00", "1.13", nullptr},
    {"a thousand or one", "1,000", "1000.00", "1.00"},
    // Lengths: four, seven and twelve integer digits, grouped every way, and one too many.
    {"thousands, comma decimal", "1.234,56", "1234.56", "1234.56"},
    {"thousands, point decimal", "1,234.56", "1234.56", "1234.56"},
    {"a million, points", "1.234.567,89", "1234567.89", "1234567.89"},
    {"a million, no-break spaces", "1\u00A0234\u00A0567,89", "1234567.89", "1234567.89"},
    {"a million, apostrophes", "1\u2019234\u2019567.89", "1234567.89", "1234567.89"},
    {"a million, lakhs", "12,34,567.89", "1234567.89", "1234567.89"},
    {"a million, ungrouped", "1234567,89", "1234567.89", "1234567.89"},
    {"a million grouped wrongly", "1234.567,89", nullptr, nullptr, "", ""},
    {"twelve digits", "999.999.999.999,99", "999999999999.99", "999999999999.99"},
    {"thirteen digits", "1.000.000.000.000", nullptr, nullptr, "", ""},
};

// Texts an older release kept that read alike on every desktop, though a seller typing them today
// where their mark is the grouping one is asked again: a lone "." or "," before more than three
// digits has decimals after it, since no grouping puts more than three digits after its mark.
struct KeptAmountCase
{
    const char* name;
    const char* text;
    const char* kept; // in every locale

    QString typed() const { return QString::fromUtf8(text); }
};

inline constexpr KeptAmountCase kKeptAmounts[] = {
    {"four decimals after a point, zeros", "1.5000", "1.50"},
    {"four decimals after a comma, zeros", "1,5000", "1.50"},
    {"four decimals after a point", "12.3456", "12.35"},
    {"four decimals after a comma", "12,3456", "12.35"},
};

// A number as a script gives it (a JSON number): the same in every locale.
struct NumberAmountCase
{
    double number;
    const char* stored;
};

inline constexpr NumberAmountCase kNumberAmounts[] = {
    {0, "0.00"},
    {0.005, "0.01"},
    {0.125, "0.13"},
    {0.5, "0.50"},
    {1.125, "1.13"},
    {1e2, "100.00"},
    {1234567.891, "1234567.89"},
    {999999999999.99, "999999999999.99"},
};

// A tax or VAT rate as typed, given to a tool as JSON text, or kept by an older release: the same
// in every locale, since a percentage is never grouped ("19,000" is nineteen to an American too).
struct RateCase
{
    const char* name;
    const char* text;
    const char* typed; // the rate as the setter stores it; null: refused with a word
    const char* kept;  // as an older release kept it; null: as typed; "0.000": no rate, named

    QString given() const { return QString::fromUtf8(text); }
};

inline constexpr RateCase kRates[] = {
    {"whole", "19", "19.000", nullptr},
    {"three zeros after a comma", "19,000", "19.000", nullptr},
    {"three zeros after a point", "19.000", "19.000", nullptr},
    {"one after a comma", "19,5", "19.500", nullptr},
    {"three decimals after a comma", "7,125", "7.125", nullptr},
    {"one or a thousand", "1,000", "1.000", nullptr},
    {"a first group of 0", "0,125", "0.125", nullptr},
    {"the most", "100,000", "100.000", nullptr},
    {"a fourth decimal", "19,5004", nullptr, "19.500"},
    {"a fourth decimal of zero", "19,5000", "19.500", nullptr},
    {"beyond a hundred", "150", nullptr, "150.000"},
    {"below zero", "-2", nullptr, "-2.000"},
    {"grouped", "1.000,5", nullptr, "0.000"},
    {"with a space", "19 000", nullptr, "0.000"},
    {"an exponent", "1.5e3", nullptr, "0.000"},
    {"letters", "abc", nullptr, "0.000"},
};

// Amounts as the program stores them, which every field that shows one must read back as they are.
inline const char* const kStoredAmounts[] = {
    "0.00",    "0.05",    "0.50",     "1.13",      "1.50",       "12.50",       "999.99",
    "1000.00", "1234.56", "12345.67", "123456.78", "1234567.89", "12345678.90", "999999999999.99",
};

} // namespace dw::test
