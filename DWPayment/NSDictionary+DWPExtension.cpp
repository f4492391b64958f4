/*
 * Picks a localized value from a dictionary whose entries are either plain values or maps from
 * language code to value. It also derives the user's preferred languages from the POSIX locale
 * environment. The two-argument lookup tries each two-letter preferred language through the
 * three-argument one, which matches map keys against the code with isLike, and falls back to
 * English.
 */
#include "DWPayment/NSDictionary+DWPExtension.h"

#include "platform/core/DWAssert.h"

#include <QLocale>
#include <QRegularExpression>

namespace dw {

namespace {

// "self LIKE[c] pattern": the whole key matches, "*" any run, "?" any one character.
bool isLike(const QString& key, const QString& pattern)
{
    QString expression;
    for (QChar c : pattern) {
        if (c == u'*')
            expression += QLatin1String(".*");
        else if (c == u'?')
            expression += u'.';
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // The pattern is anchored, so the whole key must match, and '?' also matches a line break; for
    // example, pattern "de" matches keys "de" and "DE" but not "de-AT".
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return re.match(key).hasMatch();
}

QString languageForm(QString name)
{
    // Drops the encoding and the modifier and turns '_' into '-': "de_AT.UTF-8@euro" gives
    // "de_AT", then "de-AT".
    name = name.section(u'.', 0, 0).section(u'@', 0, 0);
    return name.replace(u'_', u'-');
}

} // namespace

QVariant localizedObjectForKey(const QVariantMap& dictionary, const QString& key, const QString& isoCode,
                               bool returnNilForUnsupportedLanguage)
{
    DW_ASSERT(!key.isNull(), "Invalid parameter not satisfying: aKey");
    DW_ASSERT(!isoCode.isNull(), "Invalid parameter not satisfying: isoCode");
    DW_ASSERT(isoCode.size() == 2, "Invalid parameter not satisfying: [isoCode length] == 2");
    QVariant value = dictionary.value(key);
    // A value that is not a map is returned unchanged, whatever the language.
    if (value.typeId() != QMetaType::QVariantMap)
        return value;
    const QVariantMap variants = value.toMap();
    QVariant found;
    // QVariantMap iterates in key order and a later match overwrites an earlier one, so when both
    // "DE" and "de" match "de", the value of "de" wins.
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) {
        if (isLike(it.key(), isoCode))
            found = it.value();
    }
    if (found.isValid())
        return found;
    return returnNilForUnsupportedLanguage ? QVariant() : value;
}

QVariant localizedObjectForKey(const QVariantMap& dictionary, const QString& key)
{
    for (const QString& language : preferredLanguages()) {
        // Only two-letter forms such as "de" are tried; "de-AT" is skipped, but preferredLanguages
        // also appends the message locale's bare code.
        if (language.size() != 2)
            continue;
        QVariant value = localizedObjectForKey(dictionary, key, language);
        if (value.isValid())
            return value;
    }
    return localizedObjectForKey(dictionary, key, QStringLiteral("en"));
}

QStringList preferredLanguages()
{
    QString locale;
    // The first non-empty variable wins, in the usual POSIX precedence.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name);
        if (!locale.isEmpty())
            break;
    }
    const QString form = languageForm(locale);
    // An unset, C or POSIX locale yields no languages, so the lookup goes straight to English.
    if (form.isEmpty() || form == QLatin1String("C") || form == QLatin1String("POSIX"))
        return {};
    QStringList languages;
    for (const QString& entry : qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts))
        languages += languageForm(entry);
    const QLocale messageLocale(form);
    languages += messageLocale.uiLanguages();
    // A regional form is still its language ("de-AT" reads German texts).
    languages += QLocale::languageToCode(messageLocale.language(), QLocale::ISO639Part1);
    // Keeps the first occurrence of each entry, so LANGUAGE entries stay ahead of the locale's own
    // languages.
    languages.removeDuplicates();
    return languages;
}

} // namespace dw
