/*
 * Checks how the user's country, language, name, mail and address are guessed, and that values
 * stored in user defaults take precedence over those guesses. Guesses come from the environment
 * (TZ, the locale variables and EMAIL) and from a vCard written where the own card is looked for.
 * Each test, and where needed each row, sets its folders and variables through TemporaryXdg and
 * ScopedEnv objects that live only for that scope. The test that reads stored values calls
 * resetRegistration before and after, so registered guesses from other tests neither answer here
 * nor outlive it.
 */
#include "DWPayment/DWPOwnCard.h"
#include "DWPayment/DWPUserDataOracle.h"
#include "DWPayment/DWPUserDataOracleForTesting.h"
#include "DWPayment/DWPUserDefaultsKeys.h"

#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using dw::test::ScopedEnv;

// Puts `vcard` where the user's own card is looked for; the address book service stays out of
// reach (no session bus).
class OwnCardScope
{
public:
    // Passing std::nullopt for DBUS_SESSION_BUS_ADDRESS leaves the own card file as the only
    // source of the user's card. The body uses EXPECT rather than ASSERT, so a failed mkpath or
    // open is reported and the row goes on.
    explicit OwnCardScope(const QByteArray& vcard) : m_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt)
    {
        const QString path = DWPOwnCard::vCardPath();
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(vcard);
    }

private:
    // m_xdg is declared before m_bus, so it is built first and destroyed last: the bus variable is
    // restored while the temporary folders still exist.
    dw::test::TemporaryXdg m_xdg;
    ScopedEnv m_bus;
};

// Wraps the given lines in a vCard 3.0 header and footer. Each line passed in must already end in
// CRLF, as every row's lines do.
QByteArray card(const QByteArray& lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

// The UTC row shows that a zone naming no country still yields a country, US.
TEST(UserDataOracle, CountryFromTheTimeZone)
{
    const struct
    {
        const char* zone;
        const char* country;
    } rows[] = {{"Europe/Berlin", "DE"}, {"America/New_York", "US"}, {"Europe/Paris", "FR"}, {"UTC", "US"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zone);
        ScopedEnv tz("TZ", QByteArray(row.zone));
        EXPECT_EQ(DWPUserDataOracle::guessUserCountry(), QString::fromLatin1(row.country));
    }
}

// LC_ALL and LC_MESSAGES are unset in each row, so only LANGUAGE and LANG decide. The first part
// of LANGUAGE wins ("de:en" gives de), an empty LANGUAGE falls back to LANG, a region is dropped
// ("pt_BR:pt" gives pt), and C or POSIX gives en.
TEST(UserDataOracle, LanguageFromTheFirstPreferencesLanguagePart)
{
    const struct
    {
        const char* language;
        const char* lang;
        const char* guess;
    } rows[] = {{"de:en", "de_DE.UTF-8", "de"},
                {"", "de_DE.UTF-8", "de"},
                {"", "fr_FR.UTF-8", "fr"},
                {"pt_BR:pt", "pt_BR.UTF-8", "pt"},
                {"", "el_GR.UTF-8", "el"},
                {"", "C.UTF-8", "en"},
                {"", "POSIX", "en"},
                {"fil:en", "fil_PH.UTF-8", "en"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.language << " / " << row.lang);
        ScopedEnv all("LC_ALL", std::nullopt);
        ScopedEnv messages("LC_MESSAGES", std::nullopt);
        ScopedEnv language("LANGUAGE", QByteArray(row.language));
        ScopedEnv lang("LANG", QByteArray(row.lang));
        EXPECT_EQ(DWPUserDataOracle::guessUserLanguage(), QString::fromLatin1(row.guess));
    }

    // Underscore, hyphen, codeset, upper case and an @modifier all reduce to two lower-case
    // letters. C, the empty name, the three-letter "fil" and a name starting with a digit give a
    // null string, not an empty one.
    const struct
    {
        const char* name;
        const char* language; // nullptr: none
    } names[] = {{"fr_FR", "fr"},      {"fr-FR", "fr"}, {"fr_FR.UTF-8", "fr"}, {"FR", "fr"},        {"sr@latin", "sr"},
                 {"zh_Hant_TW", "zh"}, {"C", nullptr},  {"", nullptr},         {"fil_PH", nullptr}, {"1x_FR", nullptr}};
    for (const auto& row : names) {
        SCOPED_TRACE(row.name);
        const QString language = DWPUserDataOracle::languageCodeFromLocaleName(QString::fromLatin1(row.name));
        if (row.language)
            EXPECT_EQ(language, QString::fromLatin1(row.language));
        else
            EXPECT_TRUE(language.isNull()) << language.toStdString();
    }
}

TEST(UserDataOracle, StoredDataWinsOverTheRegisteredGuesses)
{
    // Nothing is stored yet: the country follows TZ (Europe/Vienna gives AT), the mail is EMAIL
    // with its spaces trimmed, and the street is empty but not null.
    dw::test::TemporaryXdg xdg;
    ScopedEnv tz("TZ", QByteArray("Europe/Vienna"));
    ScopedEnv mail("EMAIL", QByteArray(" buyer@example.org "));
    DWPUserDataOracleForTesting::resetRegistration();

    EXPECT_EQ(DWPUserDataOracle::userCountry(), QStringLiteral("AT"));
    EXPECT_EQ(DWPUserDataOracle::userMail(), QStringLiteral("buyer@example.org"));
    EXPECT_EQ(DWPUserDataOracle::userStreet(), QStringLiteral(""));
    EXPECT_FALSE(DWPUserDataOracle::userStreet().isNull());

    // Once values are stored, the stored country FR replaces the guess. A stored language of "deu"
    // still yields en.
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR"), QString::fromLatin1(dw::payment::DWPUserCountry));
    defaults.setObject(QStringLiteral("deu"), QString::fromLatin1(dw::payment::DWPUserLanguage));
    EXPECT_EQ(DWPUserDataOracle::userCountry(), QStringLiteral("FR"));
    EXPECT_EQ(DWPUserDataOracle::userLanguage(), QStringLiteral("en"));
    DWPUserDataOracleForTesting::resetRegistration();
}

// Rows cover several cards. A home address is taken before a preferred work address, a lone work
// address is used, a name can be built from the first name alone, and PREF=1 beats PREF=2 whatever
// order the lines come in.
TEST(UserDataOracle, OwnCardGuesses)
{
    const struct
    {
        const char* name;
        QByteArray vcard;
        const char* fullName;
        const char* mail;
        const char* street;
        const char* city;
        const char* zip;
    } rows[] = {
        // The home address wins over a preferred work address; the preferred e-mail is the guess.
        {"home and preferred work", dw::test::fixture(QStringLiteral("DWPayment/OwnCardHomeAndPreferredWork.vcf")),
         "Ada Dunmerrow", "ada@home.example", "Elm Street 5, rear", "Hometown", "22222"},
        // A work address alone is the primary entry.
        {"work only", card("N:Quell;;;;\r\nADR;TYPE=WORK:;;Dock 4;Portby;;33333;\r\n"), "Quell", "", "Dock 4", "Portby",
         "33333"},
        {"first name only", card("N:;Ada;;;\r\nEMAIL:ada@example.org\r\n"), "Ada", "ada@example.org", "", "", ""},
        // The vCard 4 form of a preference.
        {"numbered preference", card("EMAIL;PREF=2:b@example.org\r\nEMAIL;PREF=1:a@example.org\r\n"), "",
         "a@example.org", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OwnCardScope scope(row.vcard);
        // EMAIL is set, yet the "work only" row expects an empty mail. When a card is present, its
        // mail is the guess even if the card has none.
        ScopedEnv mail("EMAIL", QByteArray("env@example.org"));
        EXPECT_EQ(DWPUserDataOracle::guessUserName(), QString::fromUtf8(row.fullName));
        EXPECT_EQ(DWPUserDataOracle::guessUserMail(), QString::fromUtf8(row.mail));
        EXPECT_EQ(DWPUserDataOracle::guessUserStreet(), QString::fromUtf8(row.street));
        EXPECT_EQ(DWPUserDataOracle::guessUserCity(), QString::fromUtf8(row.city));
        EXPECT_EQ(DWPUserDataOracle::guessUserZipCode(), QString::fromUtf8(row.zip));
        // Every row expects an empty street that is not null, including the rows whose card has no
        // address.
        EXPECT_FALSE(DWPUserDataOracle::guessUserStreet().isNull());
    }
}

TEST(UserDataOracle, AddressEntryByLabelAndPrimary)
{
    OwnCardScope scope(dw::test::fixture(QStringLiteral("DWPayment/OwnCardHomeAndPreferredWork.vcf")));
    const QString street = QString::fromLatin1(kDWPAddressStreetKey);
    EXPECT_EQ(DWPUserDataOracle::meAddressEntryForKey(street, QStringLiteral("work"), false),
              QStringLiteral("1 Office Park"));
    // No such label: the primary entry only when allowed.
    EXPECT_TRUE(DWPUserDataOracle::meAddressEntryForKey(street, QStringLiteral("other"), false).isNull());
    EXPECT_EQ(DWPUserDataOracle::meAddressEntryForKey(street, QStringLiteral("other"), true),
              QStringLiteral("1 Office Park"));
    // A key the entry lacks.
    EXPECT_TRUE(DWPUserDataOracle::meAddressEntryForKey(QStringLiteral("State")).isNull());

    // findFirstMatch returns the first entry whose label matches: index 1, although "home" also
    // sits at index 2. With no match it returns false and leaves *index at 99.
    DWPMultiValue labels;
    labels.entries = {{QStringLiteral("work"), 1}, {QStringLiteral("home"), 2}, {QStringLiteral("home"), 3}};
    qsizetype index = 99;
    EXPECT_TRUE(findFirstMatch(labels, QStringLiteral("home"), &index));
    EXPECT_EQ(index, 1);
    index = 99;
    EXPECT_FALSE(findFirstMatch(labels, QStringLiteral("other"), &index));
    EXPECT_EQ(index, 99);
}

TEST(UserDataOracle, WithoutAnOwnCardTheAddressStaysEmpty)
{
    // The bus address points at a path inside the temporary folder that is never created. With no
    // card, me() is empty, the mail falls back to EMAIL, and the street is an empty string.
    dw::test::TemporaryXdg xdg;
    // A session bus address that leads nowhere: asking the address book service fails quietly.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + xdg.path(QStringLiteral("no-bus")).toUtf8());
    ScopedEnv mail("EMAIL", QByteArray("env@example.org"));
    EXPECT_FALSE(DWPOwnCard::me());
    EXPECT_EQ(DWPUserDataOracle::guessUserMail(), QStringLiteral("env@example.org"));
    EXPECT_EQ(DWPUserDataOracle::guessUserStreet(), QStringLiteral(""));
    EXPECT_TRUE(DWPUserDataOracle::meAddressEntryForKey(QString::fromLatin1(kDWPAddressCityKey)).isNull());
    EXPECT_FALSE(DWPOwnCard::fromVCard("no card here"));
}

} // namespace
