/*
 * Checks how amounts, rates and marketplace times are read and written. The pieces covered are the
 * money transformer, which normalizes values to two decimals with a point; QMStoredAmount, for
 * amounts read back from documents and settings; QMTypedAmount, for what a seller types; and the
 * time manager, which converts between GMT text and local time. SellersLocale swaps the process's
 * default QLocale for one scope, because the readers consult that default when they are given no
 * locale. The table-driven test runs the shared cases from AmountCases over every site locale and
 * checks typed reading, stored reading, rates, plain numbers and stored text against one another.
 * EbayTimeInBerlin fixes TZ so that local-time expectations hold on any machine.
 */
#include "model/QMEbayItem.h"
#include "model/QMEbayMoneyTransformer.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMStoredAmount.h"
#include "model/QMTypedAmount.h"

#include "platform/archive/ArchivedDecimalNumber.h"
#include "tests/support/AmountCases.h"
#include "tests/support/TemporaryXdg.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

// Keeps the process's locale (the seller's) for one test.
class SellersLocale
{
public:
    // m_saved is built before the body runs, and a default-constructed QLocale copies the current
    // default, so it holds the locale that was in force before setDefault.
    explicit SellersLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~SellersLocale() { QLocale::setDefault(m_saved); }
    // Copying is deleted so that two objects can never both restore, with one undoing the other's
    // work.
    SellersLocale(const SellersLocale&) = delete;
    SellersLocale& operator=(const SellersLocale&) = delete;

private:
    QLocale m_saved;
};

// Under a US locale, "-3.456" gives -3.46, and "-0.001" rounds to 0.00 without its sign. "2.675"
// gives 2.68 even though the nearest double lies just below 2.675, so the rounding follows the
// decimal text. "1.234,56" is read with its point as grouping.
TEST(Money, NormalizesEveryAmountToTwoDecimalsWithAPoint)
{
    const SellersLocale seller(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row
    {
        QVariant input;
        const char* expected;
    };
    const Row rows[] = {
        {QStringLiteral("1,5"), "1.50"},
        {QStringLiteral("12"), "12.00"},
        {QStringLiteral("-3.456"), "-3.46"},
        {QStringLiteral(""), "0.00"},
        {7, "7.00"},
        {QStringLiteral("-0"), "0.00"},
        {QStringLiteral("-0.001"), "0.00"},
        {QStringLiteral("1.234,56"), "1234.56"},
        {QStringLiteral(" 9.99 EUR"), "9.99"},
        {QStringLiteral("2.675"), "2.68"},
        {12.5, "12.50"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input.toString().toStdString());
        EXPECT_EQ(QMEbayMoneyTransformer::transform(row.input).toString(), QLatin1String(row.expected));
    }
    // A null QVariant and text without digits both give an invalid QVariant, while an empty string
    // gives 0.00.
    EXPECT_FALSE(QMEbayMoneyTransformer::transform(QVariant()).isValid());
    EXPECT_FALSE(QMEbayMoneyTransformer::transform(QStringLiteral("abc")).isValid()) << "no amount is no 0.00";
    QMEbayMoneyTransformer transformer;
    // Text and number go through the same normalization, so "3" and 3 come out equal.
    EXPECT_EQ(transformer.reverseTransformedValue(QStringLiteral("3")), transformer.transformedValue(3));
    // What the program hands its setters is no seller's typing: never a German seller's thousands.
    const SellersLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Under German, two decimals after a point still read as decimals, and the double 1.125 rounds
    // half up to 1.13.
    EXPECT_EQ(QMEbayMoneyTransformer::transform(QStringLiteral("1.13")).toString(), QStringLiteral("1.13"));
    EXPECT_EQ(QMEbayMoneyTransformer::transform(1.125).toString(), QStringLiteral("1.13"));
    EXPECT_EQ(QMEbayMoneyTransformer::transform(QStringLiteral("100.00")).toString(), QStringLiteral("100.00"));
    // Three decimals are no form the program writes: a German typed them, and meant a thousand.
    EXPECT_EQ(QMEbayMoneyTransformer::transform(QStringLiteral("1.125")).toString(), QStringLiteral("1125.00"));
}

// Stored and machine amounts (a document's, a setting's, a JSON number, eBay's) are read the same in
// every locale; the typed shapes an older release kept are read as typed, in the seller's locale,
// and say so, more decimals than two among them (this release stores two); none is refused for its
// decimals, each is rounded to two.
TEST(Money, StoredAmountsReadTheSameInEveryLocaleAndOlderTypingAsTyped)
{
    // Whether a locale counts as comma-decimal comes from its decimalPoint(), not from its
    // language: Swiss German has a point. Rows that set commaDecimal expect that text only in the
    // comma locales.
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
                               QLocale(QLocale::German, QLocale::Switzerland)};
    using Form = QMStoredAmount::Form;
    const struct
    {
        QVariant stored;
        Form form;
        const char* text;                   // the same in every locale, unless `commaDecimal` differs
        const char* commaDecimal = nullptr; // where "," is the locale's decimal separator
    } rows[] = {
        {QStringLiteral("1.13"), Form::Stored, "1.13"},
        {QStringLiteral("1234.5"), Form::Stored, "1234.50"},
        {QStringLiteral(" 12 "), Form::Stored, "12.00"},
        {QStringLiteral("-0.01"), Form::Stored, "-0.01"},
        {QStringLiteral(".5"), Form::Stored, "0.50"},
        {QStringLiteral("1.125"), Form::KeptAsTyped, "1.13", "1125.00"},
        {QStringLiteral("11.899"), Form::KeptAsTyped, "11.90", "11899.00"},
        {QStringLiteral("1.500"), Form::KeptAsTyped, "1.50", "1500.00"},
        {QStringLiteral("-0.001"), Form::KeptAsTyped, "0.00"},
        {1.125, Form::Stored, "1.13"},
        {0.125, Form::Stored, "0.13"},
        {2500, Form::Stored, "2500.00"},
        {QVariant::fromValue(dw::ArchivedDecimalNumber{QStringLiteral("1.125")}), Form::Stored, "1.13"},
        {QStringLiteral("1.234,56"), Form::KeptAsTyped, "1234.56"},
        {QStringLiteral("2.500,00"), Form::KeptAsTyped, "2500.00"},
        {QStringLiteral("4,90"), Form::KeptAsTyped, "4.90"},
        {QStringLiteral("12,5"), Form::KeptAsTyped, "12.50"},
        {QStringLiteral("1,234"), Form::KeptAsTyped, "1234.00", "1.23"},
        {QStringLiteral("1,000"), Form::KeptAsTyped, "1000.00", "1.00"},
        {QStringLiteral("EUR 4,90"), Form::KeptAsTyped, "4.90"},
        {QStringLiteral("abc"), Form::Unreadable, nullptr},
        {QStringLiteral("1,23,4"), Form::Unreadable, nullptr},
        {1e15, Form::Unreadable, nullptr},
        {QStringLiteral(""), Form::Empty, nullptr},
        {QVariant(), Form::Empty, nullptr},
    };
    for (const QLocale& locale : locales) {
        const SellersLocale seller(locale);
        const bool commaDecimal = locale.decimalPoint() == QLatin1String(",");
        // Worked row: in a point locale "1,234" is grouping and gives 1234.00, while in a comma
        // locale it is a decimal and rounds to 1.23. Both results are KeptAsTyped.
        for (const auto& row : rows) {
            SCOPED_TRACE(locale.name().toStdString() + " " + row.stored.toString().toStdString());
            const QMStoredAmount amount = QMStoredAmount::read(row.stored);
            EXPECT_EQ(amount.form(), row.form);
            const char* expected = commaDecimal && row.commaDecimal ? row.commaDecimal : row.text;
            if (expected) {
                EXPECT_EQ(amount.text(), QLatin1String(expected));
                // value() must equal the rounded text parsed in the C locale, so value and text
                // never disagree; "1.125" has the value 1.13, not 1.125.
                EXPECT_EQ(amount.value(), QLocale::c().toDouble(QLatin1String(expected)));
            } else {
                // Unreadable and empty input give null text and a value of 0.0. 1e15 counts as
                // unreadable.
                EXPECT_TRUE(amount.text().isNull());
                EXPECT_EQ(amount.value(), 0.0);
            }
        }
        // In every locale, readRate takes a lone "," as the decimal mark and keeps every decimal
        // without rounding.
        EXPECT_EQ(QMStoredAmount::readRate(QStringLiteral("19,5")).value(), 19.5) << "a rate kept as typed";
        EXPECT_EQ(QMStoredAmount::readRate(QStringLiteral("7.125")).value(), 7.125) << "a rate is not rounded";
        EXPECT_EQ(QMStoredAmount::readRate(QStringLiteral("0,125")).value(), 0.125) << "a first group of 0";
        // A value handed on as an amount: text as it is, for its reader; a number as the number.
        EXPECT_EQ(QMStoredAmount::textOfValue(1.125), QStringLiteral("1.13"));
        EXPECT_EQ(QMStoredAmount::textOfValue(QStringLiteral("1.125")), QStringLiteral("1.125"));
        EXPECT_TRUE(QMStoredAmount::textOfValue(QVariant()).isNull());
    }
}

// An amount is read as the seller meant it: grouping as grouping whatever the convention, the
// seller's locale deciding only a lone separator before three digits, a currency sign or code on
// either side; what cannot be read so is refused, never shrunk.
TEST(Money, TypedAmountsAreReadAsTheSellerMeantThem)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale swiss(QLocale::German, QLocale::Switzerland);
    const QLocale indian(QLocale::English, QLocale::India);
    using Problem = QMTypedAmount::Problem;
    const struct
    {
        const char* name;
        QLocale locale;
        QString typed;
        const char* stored;
        Problem problem;
    } rows[] = {
        {"US thousands", us, QStringLiteral("1,000"), "1000.00", Problem::None},
        {"US grouped with cents", us, QStringLiteral("1,234.56"), "1234.56", Problem::None},
        {"US millions", us, QStringLiteral("1,234,567.89"), "1234567.89", Problem::None},
        {"US lone point", us, QStringLiteral("1.234"), nullptr, Problem::TooManyDecimals},
        {"US lone point with cents", us, QStringLiteral("1.23"), "1.23", Problem::None},
        {"US decimal comma", us, QStringLiteral("4,90"), "4.90", Problem::None},
        {"US dollar sign", us, QStringLiteral("$1,234.56"), "1234.56", Problem::None},
        {"US code after", us, QStringLiteral("1,234.56 USD"), "1234.56", Problem::None},
        {"US prefixed dollar", us, QStringLiteral("US $1,000"), "1000.00", Problem::None},
        {"German grouped", german, QStringLiteral("1.234,56"), "1234.56", Problem::None},
        {"German lone point", german, QStringLiteral("1.234"), "1234.00", Problem::None},
        {"German lone comma", german, QStringLiteral("1,234"), nullptr, Problem::TooManyDecimals},
        {"German lone comma, a zero after the cents", german, QStringLiteral("1,230"), "1.23", Problem::None},
        {"French third decimal", french, QStringLiteral("0,125 €"), nullptr, Problem::TooManyDecimals},
        {"German euro after", german, QStringLiteral("1.234,56 €"), "1234.56", Problem::None},
        {"German code before", german, QStringLiteral("EUR 12,50"), "12.50", Problem::None},
        {"German, typed the US way", german, QStringLiteral("1,234.56"), "1234.56", Problem::None},
        {"French space", french, QStringLiteral("1 234,56"), "1234.56", Problem::None},
        {"French no-break space", french, QStringLiteral("1\u00A0234,56\u00A0€"), "1234.56", Problem::None},
        {"French narrow no-break space", french, QStringLiteral("1\u202F234\u202F567,8"), "1234567.80", Problem::None},
        {"Swiss apostrophe", swiss, QStringLiteral("1'234.50"), "1234.50", Problem::None},
        {"Swiss typographic apostrophe", swiss, QStringLiteral("CHF 1\u2019234.50"), "1234.50", Problem::None},
        {"Swiss francs", swiss, QStringLiteral("Fr. 12.50"), "12.50", Problem::None},
        {"Indian lakh", indian, QStringLiteral("1,23,456.78"), "123456.78", Problem::None},
        {"Indian crore with rupee", indian, QStringLiteral("\u20B91,23,45,678"), "12345678.00", Problem::None},
        {"Indian Rs.", indian, QStringLiteral("Rs. 12,34,567.5"), "1234567.50", Problem::None},
        {"leading decimal", us, QStringLiteral(".99"), "0.99", Problem::None},
        {"trailing decimal", german, QStringLiteral("12,"), "12.00", Problem::None},
        {"minus before the sign", us, QStringLiteral("-$3.45"), "-3.45", Problem::None},
        {"a third decimal after grouping", us, QStringLiteral("$1,234.567"), nullptr, Problem::TooManyDecimals},
        {"letters", us, QStringLiteral("abc"), nullptr, Problem::NotAnAmount},
        {"letters after digits", german, QStringLiteral("12abc"), nullptr, Problem::NotAnAmount},
        {"two decimal points", us, QStringLiteral("1.234.56,7.8"), nullptr, Problem::TwoDecimalSeparators},
        {"two decimal commas", german, QStringLiteral("1,234.567,8"), nullptr, Problem::TwoDecimalSeparators},
        {"point repeated beside spaces", french, QStringLiteral("1 234.5.6"), nullptr, Problem::TwoDecimalSeparators},
        {"groups of two, then one", us, QStringLiteral("1,23,4"), nullptr, Problem::WrongGrouping},
        {"US group of four", us, QStringLiteral("1234,567"), nullptr, Problem::WrongGrouping},
        {"German group of two", german, QStringLiteral("1.23.456"), nullptr, Problem::WrongGrouping},
        {"US comma before four digits", us, QStringLiteral("1,2345"), nullptr, Problem::WrongGrouping},
        {"two grouping marks", swiss, QStringLiteral("1'234 567.00"), nullptr, Problem::WrongGrouping},
        {"separators side by side", us, QStringLiteral("1,,234"), nullptr, Problem::WrongGrouping},
        {"grouping after the decimals", french, QStringLiteral("1 234,56 7"), nullptr, Problem::WrongGrouping},
        {"beyond twelve digits", us, QStringLiteral("1,234,567,890,123"), nullptr, Problem::TooLarge},
        {"a sign alone", us, QStringLiteral("€"), nullptr, Problem::NotAnAmount},
        {"nothing", us, QStringLiteral("  "), nullptr, Problem::Empty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row passes its own locale explicitly, so the process default plays no part here.
        const QMTypedAmount amount = QMTypedAmount::read(row.typed, row.locale);
        // refusal() is printed on failure so that a mismatch shows the message the seller would
        // see.
        EXPECT_EQ(amount.problem(), row.problem) << amount.refusal().toStdString();
        if (row.stored) {
            EXPECT_EQ(amount.stored(), QLatin1String(row.stored));
            EXPECT_TRUE(amount.refusal().isEmpty());
        } else {
            EXPECT_TRUE(amount.stored().isNull()) << amount.stored().toStdString();
        }
        // For every problem except Empty, the refusal quotes the trimmed input.
        if (row.problem != Problem::None && row.problem != Problem::Empty) {
            EXPECT_TRUE(amount.refusal().contains(row.typed.trimmed())) << "the word names what was typed";
        }
    }
    // readNumber is for measures: it keeps any number of decimals and refuses a currency sign. A
    // first group of "0" is never grouping, so "0.125" stays 0.125 even under German.
    EXPECT_EQ(QMTypedAmount::readNumber(QStringLiteral("0,75"), us).stored(), QStringLiteral("0.75"));
    EXPECT_EQ(QMTypedAmount::readNumber(QStringLiteral("0,125"), german).stored(), QStringLiteral("0.125"))
        << "a measure takes any decimals";
    EXPECT_EQ(QMTypedAmount::readNumber(QStringLiteral("0.125"), german).stored(), QStringLiteral("0.125"))
        << "a rate of a first group of 0 is no hundred and twenty-five";
    // readKeptTyping rounds where read would refuse. German "1,234", which read rejects with
    // TooManyDecimals, comes out here as 1.23.
    EXPECT_EQ(QMTypedAmount::readKeptTyping(QStringLiteral("1,234"), german).stored(), QStringLiteral("1.23"))
        << "what nobody can type again is rounded";
    EXPECT_EQ(QMTypedAmount::readNumber(QStringLiteral("$5"), us).problem(), Problem::NotAnAmount)
        << "a measure has no currency";
}

// The amounts table in every locale of eBay's sites. What a seller types (a field, a paste, the
// tools' JSON text) is read as typed, a lone separator before three digits as the locale has it,
// a first group of "0" never as grouping: "0.125" is refused, never 125. What an older release
// kept is read the same way but rounded rather than refused, and never taken for this release's
// stored form unless it has that form (two decimals at most: "1.500" was typed). Numbers, and what
// the program stores, read the same in every locale, and every stored amount typed again as the
// window's pane shows it reads as itself.
TEST(Money, EveryAmountOfTheTableReadsAsMeantInEveryLocaleOfTheSites)
{
    // What this release and the older forms of its documents write: two decimals at most.
    static const QRegularExpression kStoredShape(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    // Each shared case supplies its expectations separately for comma and point locales. A null
    // read expectation means the text must be refused and quoted; an empty kept expectation means
    // the stored reader finds it unreadable.
    for (const dw::test::AmountLocale& site : dw::test::kSiteLocales) {
        const SellersLocale seller(site.locale());
        const bool comma = dw::test::commaDecimal(site);
        for (const dw::test::TypedAmountCase& row : dw::test::kTypedAmounts) {
            SCOPED_TRACE(std::string(site.name) + ": " + row.name);
            // No locale is passed, so read uses the default that SellersLocale has just set.
            const QMTypedAmount typed = QMTypedAmount::read(row.typed());
            if (const QString expected = row.read(comma); expected.isNull()) {
                EXPECT_FALSE(typed.isReadable()) << typed.stored().toStdString();
                EXPECT_TRUE(typed.refusal().contains(row.typed())) << typed.refusal().toStdString();
            } else {
                EXPECT_EQ(typed.stored(), expected) << typed.refusal().toStdString();
            }
            const QMStoredAmount kept = QMStoredAmount::read(row.typed());
            const QString keptExpected = row.kept(comma);
            EXPECT_EQ(kept.text(), keptExpected.isEmpty() ? QString() : keptExpected);
            // The expected form is derived from the case. It is Unreadable if the kept text is
            // empty, Stored only if the typed text matches kStoredShape, and KeptAsTyped
            // otherwise, so "1.500" is KeptAsTyped although it reads as 1.50.
            EXPECT_EQ(kept.form(), keptExpected.isEmpty()                       ? QMStoredAmount::Form::Unreadable
                                   : kStoredShape.match(row.typed()).hasMatch() ? QMStoredAmount::Form::Stored
                                                                                : QMStoredAmount::Form::KeptAsTyped);
        }
        for (const dw::test::KeptAmountCase& row : dw::test::kKeptAmounts) {
            SCOPED_TRACE(std::string(site.name) + ": " + row.name);
            const QMStoredAmount kept = QMStoredAmount::read(row.typed());
            EXPECT_EQ(kept.form(), QMStoredAmount::Form::KeptAsTyped);
            EXPECT_EQ(kept.text(), QLatin1String(row.kept));
            // A rate of an older document alike, with its decimals.
            EXPECT_EQ(QMStoredAmount::readRate(row.typed()).value(),
                      QLocale::c().toDouble(row.typed().replace(u',', u'.')));
        }
        // A rate is never grouped: its one "," or "." separates the decimals in every locale, typed
        // now or kept by an older release, and the setter stores it so.
        for (const dw::test::RateCase& row : dw::test::kRates) {
            SCOPED_TRACE(std::string(site.name) + ": rate " + row.name);
            const QMTypedAmount typed = QMTypedAmount::readRate(row.given());
            if (row.typed) {
                // A readable typed rate is stored and then formatted; the case's typed text is
                // that formatted result.
                EXPECT_EQ(QMEbayItem::formatTaxOrVATValue(typed.stored()), QLatin1String(row.typed))
                    << typed.refusal().toStdString();
            } else {
                EXPECT_FALSE(typed.isReadable()) << typed.stored().toStdString();
                EXPECT_TRUE(typed.refusal().contains(row.given())) << typed.refusal().toStdString();
            }
            // Formatting the given text directly must match kept where the case has one, and the
            // typed form otherwise.
            EXPECT_EQ(QMEbayItem::formatTaxOrVATValue(row.given()), QLatin1String(row.kept ? row.kept : row.typed));
        }
        for (const dw::test::NumberAmountCase& row : dw::test::kNumberAmounts) {
            SCOPED_TRACE(std::string(site.name) + ": " + std::to_string(row.number));
            EXPECT_EQ(QMStoredAmount::read(QVariant(row.number)).text(), QLatin1String(row.stored));
            // A plain number must give the same text through the stored reader and through the
            // transformer, in every locale.
            EXPECT_EQ(QMEbayMoneyTransformer::transform(row.number).toString(), QLatin1String(row.stored));
        }
        for (const char* stored : dw::test::kStoredAmounts) {
            SCOPED_TRACE(std::string(site.name) + ": " + stored);
            const QString text = QString::fromLatin1(stored);
            // Each stored amount must read as Stored, keep its exact text, and read back to itself
            // when typed, so entering a stored amount again never changes it.
            EXPECT_EQ(QMStoredAmount::read(text).form(), QMStoredAmount::Form::Stored);
            EXPECT_EQ(QMStoredAmount::read(text).text(), text);
            EXPECT_EQ(QMTypedAmount::read(text).stored(), text);
        }
    }
}

// Pins TZ to Europe/Berlin for each test and has the C library reread it with tzset.
class EbayTimeInBerlin : public ::testing::Test
{
protected:
    void SetUp() override { tzset(); }
    void TearDown() override
    {
        // The optional lets the ScopedEnv be destroyed, restoring the old TZ, before tzset runs
        // again. Otherwise later tests would keep Berlin.
        m_tz.reset();
        tzset();
    }

    std::optional<dw::test::ScopedEnv> m_tz{std::in_place, "TZ", QByteArray("Europe/Berlin")};
    QMEbayTimeManager& times = QMEbayTimeManager::sharedInstance();
};

// In winter Berlin is GMT+1, so 23:30 GMT on January's last evening is 00:30 the next day locally,
// and converting back gives the original text. 02:30 GMT on the night the clocks skip an hour is
// an ordinary time, and reads as 04:30 in Berlin summer time, GMT+2.
TEST_F(EbayTimeInBerlin, EbayTextsAreGMTAndComeBackInLocalTime)
{
    const QDateTime local = times.localDateFromEbayDateString(QStringLiteral("2010-01-31 23:30:00"));
    ASSERT_TRUE(local.isValid());
    EXPECT_EQ(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2010-02-01 00:30:00"));
    EXPECT_EQ(times.ebayTimeStringFromLocalTime(local), QStringLiteral("2010-01-31 23:30:00"));

    // Berlin's clocks skip 02:00 to 03:00 that morning; as a GMT time the hour is an ordinary one.
    const QDateTime inTheGap = times.localDateFromEbayDateString(QStringLiteral("2010-03-28 02:30:00"));
    ASSERT_TRUE(inTheGap.isValid());
    EXPECT_EQ(inTheGap.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2010-03-28 04:30:00"));

    const QDateTime summer = QDateTime(QDate(2010, 5, 1), QTime(19, 30), Qt::LocalTime);
    // A May evening at 19:30 local time, during summer time, goes back two hours to 17:30 GMT.
    EXPECT_EQ(times.ebayTimeStringFromLocalTime(summer), QStringLiteral("2010-05-01 17:30:00"));
}

TEST_F(EbayTimeInBerlin, TextsOfAnotherFormAreRejected)
{
    // Only the full yyyy-MM-dd HH:mm:ss form is accepted. A date in another order, a date alone, a
    // time without seconds and month 13 each give an invalid QDateTime.
    const char* bad[] = {"31.01.2010", "2010-01-31", "2010-01-31 23:30", "2010-13-01 00:00:00", "garbage"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(times.localDateFromEbayDateString(QString::fromLatin1(text)).isValid());
    }
    EXPECT_FALSE(times.localDateFromEbayDateString(QString()).isValid());
}

// The output is converted to UTC from the zone the QDateTime carries: 09:00 in Tokyo, UTC+9, is
// 00:00 UTC, and noon in a Berlin winter is 11:00 UTC.
TEST_F(EbayTimeInBerlin, SchemaTimesAreWrittenInUTCWhateverZoneTheDateCarries)
{
    const QDateTime tokyo(QDate(2010, 5, 1), QTime(9, 0), QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    EXPECT_EQ(times.timeStringFromEBaySchemaDate(tokyo), QStringLiteral("2010-05-01 00:00:00 +0000"));
    const QDateTime local(QDate(2010, 1, 15), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(times.timeStringFromEBaySchemaDate(local), QStringLiteral("2010-01-15 11:00:00 +0000"));
    // The schema date's local reading is taken as GMT: noon in Berlin becomes 13:00 Berlin time.
    EXPECT_EQ(times.localDateFromEBaySchemaDate(local).toString(QStringLiteral("HH:mm")), QStringLiteral("13:00"));
}

TEST_F(EbayTimeInBerlin, WeekdayOfASundayIsTheLocalesFirstShortName)
{
    const QDateTime sunday(QDate(2010, 5, 2), QTime(12, 0), Qt::LocalTime);
    // Qt numbers the weekdays from 1 for Monday to 7 for Sunday, so dayName(7) is Sunday's short
    // name in the system locale.
    EXPECT_EQ(times.dayOfTheWeekStringFromDate(sunday), QLocale::system().dayName(7, QLocale::ShortFormat));
    EXPECT_TRUE(
        times.shortLocalizedStringWithWeekDayFromDate(sunday).startsWith(times.dayOfTheWeekStringFromDate(sunday)));
    // An invalid QDateTime gives a null string rather than an empty one.
    EXPECT_TRUE(times.localizedStringFromDate(QDateTime()).isNull());
}
