/*
 * Gives the store's form the buyer's data: each getter reads the stored user default, and the
 * guesses are registered beneath those keys as defaults the first time any getter runs.
 * registerGuesses reads the own card once, under a mutex, and registers the country, language,
 * e-mail, name, street, city, postal code and a false VAT flag. The flag keeps this to once per
 * process until the testing reset clears it. The guess functions, by contrast, read the card anew
 * on every call and register nothing.
 */
#include "DWPayment/DWPUserDataOracle.h"

#include "DWPayment/DWPUserDataOracleForTesting.h"

#include "DWPayment/DWPOwnCard.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSDictionary+DWPExtension.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/core/UserDefaults.h"

#include <QLocale>
#include <QTimeZone>
#include <QVariantMap>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using namespace dw::payment;

namespace {

// Guards s_registered, which resetRegistration clears so the next getter registers again.
std::mutex s_registrationMutex;
bool s_registered = false;

QString stored(const char* key)
{
    // Registering before the read means a key never stored yields its guess, not an empty default.
    DWPUserDataOracle::registerGuesses();
    // A value stored by an older version (or edited by hand) may hold what no order can carry.
    return dw::stringByRemovingCharactersXMLCannotCarry(
        dw::UserDefaults::standard().stringForKey(QString::fromLatin1(key)));
}

// Turns a null text into an empty one, so a registered guess is always a text.
QString emptyIfNull(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString accountFullName()
{
    // sysconf returns -1 when the system names no limit; then 16384 bytes are used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, no entry for the user, or an entry without a comment field gives the empty
    // text; "Ada Lovelace,Room 4,555" gives "Ada Lovelace".
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos)
        return QString(QLatin1String(""));
    // The comment field holds the full name first, then office and telephone after commas.
    return emptyIfNull(QString::fromUtf8(found->pw_gecos).section(u',', 0, 0).trimmed());
}

// The guesses that come from the own card, read once for all of them.
struct CardGuesses
{
    QString mail;
    QString name;
    QString street;
    QString city;
    QString zipCode;
};

QString addressEntry(const std::optional<DWPOwnCard>& card, const QString& key, const QString& label, bool allowPrimary)
{
    if (!card || card->addresses.entries.isEmpty())
        return QString();
    // The first entry labelled `label` wins; only without one does the primary entry count, and
    // only when allowed and primaryIndex is not negative.
    qsizetype index = -1;
    if (!findFirstMatch(card->addresses, label, &index)) {
        if (!allowPrimary || card->addresses.primaryIndex < 0)
            return QString();
        index = card->addresses.primaryIndex;
    }
    // The entry's value is a map of address keys; a key it lacks gives a null text.
    return card->addresses.entries.at(index).value.toMap().value(key).toString();
}

QString homeOrPrimary(const std::optional<DWPOwnCard>& card, const char* key)
{
    return emptyIfNull(addressEntry(card, QString::fromLatin1(key), QString::fromLatin1(kDWPHomeLabel), true));
}

QString mailGuess(const std::optional<DWPOwnCard>& card)
{
    if (!card)
        return qEnvironmentVariable("EMAIL").trimmed();
    // A card without a primary e-mail gives the empty text even when it holds other addresses.
    if (card->emails.primaryIndex < 0)
        return QString(QLatin1String(""));
    return emptyIfNull(card->emails.entries.at(card->emails.primaryIndex).value.toString());
}

QString nameGuess(const std::optional<DWPOwnCard>& card)
{
    if (!card)
        return accountFullName();
    // First "Ada" and last "Lovelace" give "Ada Lovelace"; a lone last name stands alone; else the
    // first name, or empty.
    if (!card->firstName.isEmpty() && !card->lastName.isEmpty())
        return card->firstName + u' ' + card->lastName;
    if (!card->lastName.isEmpty())
        return card->lastName;
    return emptyIfNull(card->firstName);
}

} // namespace

void DWPUserDataOracle::registerGuesses()
{
    std::lock_guard lock(s_registrationMutex);
    // The lock stays held while the card is read, so a concurrent caller waits until the defaults
    // exist instead of reading without them.
    if (s_registered)
        return;
    s_registered = true;
    // The card is read once here: asking the address book service takes a round trip per guess.
    const auto card = DWPOwnCard::me();
    dw::UserDefaults::standard().registerDefaults({
        {QString::fromLatin1(DWPUserCountry), guessUserCountry()},
        {QString::fromLatin1(DWPUserLanguage), guessUserLanguage()},
        {QString::fromLatin1(DWPUserMail), mailGuess(card)},
        {QString::fromLatin1(DWPUserName), nameGuess(card)},
        {QString::fromLatin1(DWPUserStreet), homeOrPrimary(card, kDWPAddressStreetKey)},
        {QString::fromLatin1(DWPUserCity), homeOrPrimary(card, kDWPAddressCityKey)},
        {QString::fromLatin1(DWPUserZipCode), homeOrPrimary(card, kDWPAddressZIPKey)},
        {QString::fromLatin1(DWPUserUsesVat), false},
    });
}

void DWPUserDataOracleForTesting::resetRegistration()
{
    std::lock_guard lock(s_registrationMutex);
    s_registered = false;
}

QString DWPUserDataOracle::userCountry()
{
    return stored(DWPUserCountry);
}

QString DWPUserDataOracle::userMail()
{
    return stored(DWPUserMail);
}

QString DWPUserDataOracle::userName()
{
    return stored(DWPUserName);
}

QString DWPUserDataOracle::userStreet()
{
    return stored(DWPUserStreet);
}

QString DWPUserDataOracle::userCity()
{
    return stored(DWPUserCity);
}

QString DWPUserDataOracle::userZipCode()
{
    return stored(DWPUserZipCode);
}

QString DWPUserDataOracle::userLanguage()
{
    const QString language = stored(DWPUserLanguage);
    // A stored "fra" or an empty value gives "en".
    return language.size() == 2 ? language : QStringLiteral("en");
}

QString DWPUserDataOracle::guessUserCountry()
{
    // The time zone the user chose is the best hint of where the user lives; zones such as UTC
    // name no country.
    const QTimeZone zone(QTimeZone::systemTimeZoneId());
    // An invalid zone, or one whose territory has no two-letter code (UTC), falls to "US".
    const QString code = zone.isValid() ? QLocale::territoryToCode(zone.territory()) : QString();
    return code.size() == 2 ? code : QStringLiteral("US");
}

QString DWPUserDataOracle::guessUserLanguage()
{
    // Desktops name a whole locale ("fr_FR.UTF-8"); its language is what the store's texts, the
    // country names and the order need.
    const QStringList languages = dw::preferredLanguages();
    // A first name with no two-letter language ("C") comes back null and gives "en".
    const QString language = languages.isEmpty() ? QString() : languageCodeFromLocaleName(languages.first());
    return language.isNull() ? QStringLiteral("en") : language;
}

QString DWPUserDataOracle::languageCodeFromLocaleName(const QString& localeName)
{
    // "fr_FR.UTF-8@euro" cuts to "fr_FR", then "fr"; "fil_PH" leaves "fil", three letters, so
    // null.
    const QString language = localeName.section(u'.', 0, 0).section(u'@', 0, 0).section(u'_', 0, 0).section(u'-', 0, 0);
    if (language.size() != 2)
        return QString();
    // Only ASCII letters count: "12_XX" gives null.
    for (const QChar c : language)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return QString();
    return language.toLower();
}

QString DWPUserDataOracle::guessUserMail()
{
    // Each guess reads the card again and leaves the registration alone.
    return mailGuess(DWPOwnCard::me());
}

QString DWPUserDataOracle::guessUserName()
{
    return nameGuess(DWPOwnCard::me());
}

QString DWPUserDataOracle::guessUserStreet()
{
    return homeOrPrimary(DWPOwnCard::me(), kDWPAddressStreetKey);
}

QString DWPUserDataOracle::guessUserCity()
{
    return homeOrPrimary(DWPOwnCard::me(), kDWPAddressCityKey);
}

QString DWPUserDataOracle::guessUserZipCode()
{
    return homeOrPrimary(DWPOwnCard::me(), kDWPAddressZIPKey);
}

QString DWPUserDataOracle::meAddressEntryForKey(const QString& key)
{
    return meAddressEntryForKey(key, QString::fromLatin1(kDWPHomeLabel), true);
}

QString DWPUserDataOracle::meAddressEntryForKey(const QString& key, const QString& label, bool allowPrimary)
{
    return addressEntry(DWPOwnCard::me(), key, label, allowPrimary);
}
