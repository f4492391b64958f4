/*
 * Tests three groups of text conversions: reading leading numbers from text into int, double and
 * bool; writing doubles as plain decimal text; and filling printf-style specifiers. The writing
 * and format tests run inside a GermanLocale, which switches both the C locale and the Qt default
 * locale to one with a decimal comma. Output that followed either locale would then show a comma
 * where the expected text has a point.
 */
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

// Switches the C and Qt locales to German (decimal comma) for one test.
class GermanLocale
{
public:
    // The Qt default locale and the C locale name are saved before anything is switched. setlocale
    // with a null name only queries. Its returned text is copied into a std::string because a
    // later setlocale call may overwrite it.
    GermanLocale() : m_qt(QLocale()), m_c(std::setlocale(LC_ALL, nullptr))
    {
        // If de_DE.UTF-8 is not installed, setlocale returns null and the C locale stays as it
        // was. The Qt default is still switched on the next line.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Restores both saved locales, so tests that run later see the locales they started with.
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_c.c_str());
        QLocale::setDefault(m_qt);
    }

private:
    QLocale m_qt;
    std::string m_c;
};

struct ReadCase
{
    const char* text;
    int intValue;
    double doubleValue;
    bool boolValue;
};

// One row per input. "-7.9" expects an int of -7, so the int reading truncates toward zero.
// "99999999999" expects the int to clamp to 2147483647. "12,5" reads 12, so a comma ends the
// number. boolValue expects true for "YES" and "true", and otherwise true exactly when the int
// reading is non-zero: ".5" gives false although its double is 0.5.
const ReadCase kReadCases[] = {
    {"", 0, 0.0, false},
    {"12", 12, 12.0, true},
    {"  12abc", 12, 12.0, true},
    {"-7.9", -7, -7.9, true},
    {"+3", 3, 3.0, true},
    {"12.5", 12, 12.5, true},
    {"12,5", 12, 12.0, true},
    {".5", 0, 0.5, false},
    {"1e3", 1, 1000.0, true},
    {"1e", 1, 1.0, true},
    {"abc", 0, 0.0, false},
    {"YES", 0, 0.0, true},
    {"true", 0, 0.0, true},
    {"no", 0, 0.0, false},
    {"007", 7, 7.0, true},
    {"000", 0, 0.0, false},
    {"99999999999", 2147483647, 99999999999.0, true},
    {"-99999999999", -2147483647 - 1, -99999999999.0, true},
    {"1e-400", 1, 0.0, true},
    {"-0.5e-400", 0, -0.0, false},
};

TEST(CocoaNumbers, ReadsLeadingNumbersLikeCocoa)
{
    for (const ReadCase& row : kReadCases) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(dw::intValue(text), row.intValue);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, and it treats -0.0 and 0.0 as
        // equal.
        EXPECT_DOUBLE_EQ(dw::doubleValue(text), row.doubleValue);
        EXPECT_EQ(dw::boolValue(text), row.boolValue);
    }
}

TEST(CocoaNumbers, WritesWithoutExponentOrLocale)
{
    GermanLocale german;
    // Neither large nor tiny values use an exponent, for example 1e-7 gives "0.0000001". The sum
    // 0.1 + 0.2 keeps the 17 significant digits that tell it apart from 0.3.
    const std::pair<double, const char*> numberCases[] = {
        {0.0, "0"},
        {12.0, "12"},
        {12.5, "12.5"},
        {-0.1, "-0.1"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, expected] : numberCases)
        EXPECT_EQ(dw::numberText(value), QString::fromLatin1(expected)) << expected;

    // Each row is value, number of decimals and expected text. Rounding can carry into a new
    // digit: 99.999 gives "100.00". A value that rounds to zero, such as -0.001, is written
    // without a minus sign.
    const std::tuple<double, int, const char*> decimalCases[] = {
        {12.5, 2, "12.50"},    {2.675, 2, "2.68"}, {0.005, 2, "0.01"}, {-0.001, 2, "0.00"},
        {99.999, 2, "100.00"}, {3.0, 0, "3"},      {-1.5, 1, "-1.5"},
    };
    for (const auto& [value, decimals, expected] : decimalCases)
        EXPECT_EQ(dw::decimalText(value, decimals), QString::fromLatin1(expected)) << expected;
    // Reading also keeps the point as the decimal separator while the German locale is active.
    EXPECT_DOUBLE_EQ(dw::doubleValue(QStringLiteral("12.5")), 12.5);
}

TEST(Format, FillsCocoaSpecifiersInOnePass)
{
    GermanLocale german;
    struct Case
    {
        QString expected;
        QString actual;
    };
    // Each row pairs the expected text with the call. "%2$@ %1$@" takes its arguments by position.
    // A missing argument gives empty text, and a null QVariant gives "(null)". An unknown
    // specifier such as %y, and a lone % at the end, are kept as they are.
    const Case cases[] = {
        {QStringLiteral("Listing Lamp has 3 pictures"),
         dw::format(QStringLiteral("Listing %@ has %ld pictures"), QStringLiteral("Lamp"), 3L)},
        {QStringLiteral("3.14"), dw::format(QStringLiteral("%.2f"), 3.14159)},
        {QStringLiteral("  42|42  |00042"), dw::format(QStringLiteral("%4d|%-4d|%05d"), 42, 42, 42)},
        {QStringLiteral("ff FF 0x1f"), dw::format(QStringLiteral("%x %X %#x"), 255, 255, 31)},
        {QStringLiteral("100%"), dw::format(QStringLiteral("%d%%"), 100)},
        // Width and precision taken from the arguments, a negative width aligning left.
        {QStringLiteral("  42|42  |3.14|A"),
         dw::format(QStringLiteral("%*d|%*d|%.*f|%c"), 4, 42, -4, 42, 2, 3.14159, 65)},
        {QStringLiteral("b a"), dw::format(QStringLiteral("%2$@ %1$@"), QStringLiteral("a"), QStringLiteral("b"))},
        // Text brought in by an argument is never read as a specifier.
        {QStringLiteral("Title %2 %@ is too long"),
         dw::format(QStringLiteral("Title %@ is too long"), QStringLiteral("%2 %@"))},
        {QStringLiteral("missing: "), dw::format(QStringLiteral("missing: %@"))},
        {QStringLiteral("(null)"), dw::format(QStringLiteral("%@"), QVariant())},
        {QStringLiteral("1.5e+01"), dw::format(QStringLiteral("%.1e"), 15.0)},
        {QStringLiteral("0.5"), dw::format(QStringLiteral("%g"), 0.5)},
        {QStringLiteral("abc"), dw::format(QStringLiteral("%s"), "abc")},
        {QStringLiteral("odd %y stays"), dw::format(QStringLiteral("odd %y stays"))},
        {QStringLiteral("trailing %"), dw::format(QStringLiteral("trailing %"))},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.actual, row.expected);
}

} // namespace
