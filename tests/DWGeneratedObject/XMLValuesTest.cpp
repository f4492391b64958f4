/*
 * Checks that the dw::xml number and date writers give exactly the text of std::to_chars in fixed
 * form and of Qt's UTC date formatting. Each test runs hand-picked edge cases, then 20000 values
 * from a fixed seed, so any failure repeats on every run.
 */
#include "DWGeneratedObject/DWXMLValues_p.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

std::string number(double value)
{
    // The writer fills the fixed-size buffer and returns how many characters it wrote. That count
    // becomes the string length, since nothing marks the end of the text.
    char text[dw::xml::kNumberChars];
    return std::string(text, size_t(dw::xml::numberChars(value, text)));
}

// The shortest text that reads back as the value, never in exponent form.
std::string shortestFixed(double value)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

std::string date(const QDateTime& value)
{
    char text[dw::xml::kDateChars];
    return std::string(text, size_t(dw::xml::dateChars(value, text)));
}

// As the calendar writes the same instant.
std::string calendarDate(const QDateTime& value)
{
    return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + 'Z';
}

} // namespace

// Amounts and dates are written without the general number search and the calendar, every request
// carrying many of them; the text must stay exactly what the general ways give.
TEST(XMLValues, NumbersAreTheShortestTextThatReadsBack)
{
    for (const double value : {0.0,        -0.0,      0.5,  -0.5,  0.05,
                               1.0,        9.95,      12.5, 249.0, 100.0,
                               -3.25,      0.1 + 0.2, 1e-7, 1e21,  999999999999.99,
                               1e12 + 0.5, 1234.5678, 0.01, 0.07,  1.005}) {
        SCOPED_TRACE(value);
        // Zero, including -0.0, is expected as "0". Fixed to_chars would write "-0" for negative
        // zero.
        EXPECT_EQ(number(value), value == 0.0 ? "0" : shortestFixed(value));
    }
    std::mt19937_64 random(88);
    // Whole cents up to ±1e13 give prices up to ±1e11. Dividing by 100 makes doubles that are
    // usually not exactly two decimals, so the shortest text must still read back.
    std::uniform_int_distribution<long long> cents(-10'000'000'000'000LL, 10'000'000'000'000LL);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        const double price = double(cents(random)) / 100.0;
        ASSERT_EQ(number(price), price == 0.0 ? "0" : shortestFixed(price)) << price;
        const double measure = any(random);
        ASSERT_EQ(number(measure), shortestFixed(measure)) << measure;
    }
}

TEST(XMLValues, DatesAreTheInstantInUTCWithMilliseconds)
{
    // The Berlin instant checks conversion from a zone with an offset. In November that is UTC+1,
    // so 19:26:50.965 should be written as 18:26:50.965Z.
    const QTimeZone berlin("Europe/Berlin");
    for (const QDateTime& value :
         {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC),
          QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40), Qt::UTC), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
          QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
          QDateTime(QDate(1900, 3, 1), QTime(12, 0, 0, 1), Qt::UTC),
          QDateTime(QDate(2011, 11, 21), QTime(19, 26, 50, 965), berlin)}) {
        SCOPED_TRACE(value.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(date(value), calendarDate(value));
    }
    std::mt19937_64 random(20);
    // The millisecond range keeps instants roughly between years 5 and 9986, so every year has
    // four digits.
    std::uniform_int_distribution<qint64> instants(-62'000'000'000'000LL, 253'000'000'000'000LL);
    for (int i = 0; i < 20000; ++i) {
        const QDateTime value = QDateTime::fromMSecsSinceEpoch(instants(random), Qt::UTC);
        ASSERT_EQ(date(value), calendarDate(value)) << value.toMSecsSinceEpoch();
    }
}
