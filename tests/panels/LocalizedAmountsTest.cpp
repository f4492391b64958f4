#include "panels/QMLocalizedAmounts.h"

#include "tests/support/AmountCases.h"

#include <QLocale>
#include <QScopeGuard>
#include <gtest/gtest.h>

// An amount is read as the seller meant it, in the seller's locale or in the other convention,
// and stored with "." whatever the locale.
TEST(LocalizedAmounts, TypedAmountsBecomeLocaleIndependentText)
{
    struct Row
    {
        QLocale::Language language;
        QLocale::Territory territory;
        const char* typed;
        const char* stored;
    };
    const Row rows[] = {
        {QLocale::German, QLocale::Germany, "4,90", "4.90"},
        {QLocale::German, QLocale::Germany, "1.234,5", "1234.50"},
        {QLocale::German, QLocale::Germany, "4.90", "4.90"},
        {QLocale::English, QLocale::UnitedStates, "4,90", "4.90"},
        {QLocale::English, QLocale::UnitedStates, "1,234.50", "1234.50"},
        {QLocale::English, QLocale::UnitedStates, " 7 ", "7.00"},
        {QLocale::French, QLocale::France, "12,5", "12.50"},
        {QLocale::English, QLocale::UnitedStates, "", nullptr},
        {QLocale::English, QLocale::UnitedStates, "1.2.3", nullptr},
    };
    const QLocale saved;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        QLocale::setDefault(QLocale(row.language, row.territory));
        const QString stored = qm::storedAmountFromTypedText(QString::fromUtf8(row.typed));
        if (row.stored)
            EXPECT_EQ(stored, QString::fromLatin1(row.stored));
        else
            EXPECT_TRUE(stored.isNull()) << stored.toStdString();
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(qm::typedTextFromStoredAmount(QStringLiteral("4.9")), QStringLiteral("4,90"));
    EXPECT_EQ(qm::typedTextFromStoredMeasure(QStringLiteral("0.75")), QStringLiteral("0,75"));
    EXPECT_EQ(qm::storedMeasureFromTypedText(QStringLiteral("0,75")), QStringLiteral("0.75"));
    QLocale::setDefault(saved);
}

// Every amount the program stores, shown in a field in every locale of eBay's sites, reads back as
// itself when the seller leaves the field or types what it shows again: grouped as the locale
// groups, a million in Spanish and Polish too, which Qt writes with its leading digits ungrouped.
TEST(LocalizedAmounts, EveryStoredAmountShownInAFieldReadsBackAsItselfInEveryLocale)
{
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    for (const dw::test::AmountLocale& site : dw::test::kSiteLocales) {
        QLocale::setDefault(site.locale());
        for (const char* stored : dw::test::kStoredAmounts) {
            SCOPED_TRACE(std::string(site.name) + ": " + stored);
            const QString shown = qm::typedTextFromStoredAmount(QString::fromLatin1(stored));
            EXPECT_EQ(qm::storedAmountFromTypedText(shown), QLatin1String(stored)) << shown.toStdString();
        }
        const QString negative = qm::typedTextFromStoredAmount(QStringLiteral("-1234567.89"));
        EXPECT_EQ(qm::storedAmountFromTypedText(negative), QStringLiteral("-1234567.89")) << site.name;
    }
    const struct
    {
        const char* locale;
        const char* stored;
        const char* shown;
    } rows[] = {
        {"es_ES", "1234567.89", "1.234.567,89"},
        {"es_ES", "1234.56", "1234,56"},
        {"es_ES", "12345.67", "12.345,67"},
        {"pl_PL", "1234567.89", "1\u00A0234\u00A0567,89"},
        {"pl_PL", "1234.56", "1234,56"},
        {"de_DE", "1234567.89", "1.234.567,89"},
        {"de_DE", "0.05", "0,05"},
        {"de_CH", "1234567.89", "1\u2019234\u2019567.89"},
        {"en_IN", "1234567.89", "12,34,567.89"},
        {"fr_FR", "1234.56", "1\u202F234,56"},
        {"en_US", "999999999999.99", "999,999,999,999.99"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + ": " + row.stored);
        QLocale::setDefault(QLocale(QString::fromLatin1(row.locale)));
        EXPECT_EQ(qm::typedTextFromStoredAmount(QString::fromLatin1(row.stored)), QString::fromUtf8(row.shown));
    }
    // A measure is never shown in exponent form, which reads as no number.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(qm::typedTextFromStoredMeasure(QStringLiteral("1000000")), QStringLiteral("1000000"));
    EXPECT_EQ(qm::storedMeasureFromTypedText(qm::typedTextFromStoredMeasure(QStringLiteral("0.125"))),
              QStringLiteral("0.125"));
}
