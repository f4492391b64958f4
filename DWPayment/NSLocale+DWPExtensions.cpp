#include "DWPayment/NSLocale+DWPExtensions.h"

#include "platform/core/DWAssert.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unicode/uloc.h>

namespace dw {

namespace {

// The display name of a locale in itself, such as "français (Allemagne)" for fr_DE.
QString selfDisplayName(const QByteArray& identifier)
{
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(identifier.constData(), identifier.constData(), buffer,
                                               int32_t(std::size(buffer)), &status);
    if (U_FAILURE(status) || length <= 0 || length > int32_t(std::size(buffer)))
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

// Codes reserved beside ISO 3166-1 for parts of other countries (and for groups of countries);
// ICU lists some of them among its countries, depending on its version.
bool isPartOfAnotherCountry(const char* code)
{
    static const char* const notCountries[] = {"AC", "CP", "DG", "EA", "EU", "EZ", "IC", "QO", "TA", "UN"};
    return std::any_of(std::begin(notCountries), std::end(notCountries),
                       [code](const char* other) { return std::strcmp(code, other) == 0; });
}

} // namespace

QMap<QString, QString> countryCodesAndNamesForLanguage(const QString& isoCode)
{
    DW_PARAMETER_ASSERT(!isoCode.isNull());
    QMap<QString, QString> names;
    const QByteArray language = isoCode.toLatin1();
    for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) {
        if (isPartOfAnotherCountry(*code))
            continue;
        const QString country = QString::fromLatin1(*code);
        // The locale of that language in that country names itself "language (country)"; the
        // country's part is what the menu shows.
        const QString display = selfDisplayName(language + '_' + *code);
        const qsizetype open = display.indexOf(QLatin1String(" ("));
        if (open >= 0 && display.endsWith(QLatin1Char(')')))
            names.insert(country, display.mid(open + 2, display.size() - open - 3));
        else
            names.insert(country, display.isEmpty() ? country : display);
    }
    return names;
}

QStringList countryNamesForLanguage(const QString& isoCode)
{
    return countryCodesAndNamesForLanguage(isoCode).values();
}

} // namespace dw
