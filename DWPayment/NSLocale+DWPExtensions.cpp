#include "DWPayment/NSLocale+DWPExtensions.h"

#include "DWPayment/DWPEuroTester.h"

#include "platform/core/DWAssert.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <unicode/uloc.h>

namespace dw {

namespace {

// The name of the region `code` in `language`, such as "Allemagne" for DE in fr (ICU answers the
// code itself where it knows no name); null when ICU fails.
QString displayCountry(const QByteArray& language, const char* code)
{
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray region = QByteArray("_") + code;
    const int32_t length =
        uloc_getDisplayCountry(region.constData(), language.constData(), buffer, int32_t(std::size(buffer)), &status);
    if (U_FAILURE(status) || length <= 0 || length > int32_t(std::size(buffer)))
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

// Codes reserved beside ISO 3166-1 for parts of other countries (and for groups of countries);
// ICU lists some of them among its countries, depending on its version. The Canary Islands (IC)
// and Ceuta and Melilla (EA) are not among them: they lie outside the EU's VAT area, so their
// buyers must be able to name them (DWPEuroTester).
bool isPartOfAnotherCountry(const char* code)
{
    static const char* const notCountries[] = {"AC", "CP", "DG", "EU", "EZ", "QO", "TA", "UN"};
    return std::any_of(std::begin(notCountries), std::end(notCountries),
                       [code](const char* other) { return std::strcmp(code, other) == 0; });
}

} // namespace

QMap<QString, QString> countryCodesAndNamesForLanguage(const QString& isoCode)
{
    DW_PARAMETER_ASSERT(!isoCode.isNull());
    QMap<QString, QString> names;
    const QByteArray language = isoCode.toLatin1();
    const auto add = [&](const char* code) {
        const QString country = QString::fromLatin1(code);
        // The region's own display name: a locale's name ("中文（德国）", "한국어(독일)") is written
        // in as many ways as there are languages and cannot be cut apart.
        const QString name = displayCountry(language, code);
        names.insert(country, name.isEmpty() ? country : name);
    };
    for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) {
        if (!isPartOfAnotherCountry(*code))
            add(*code);
    }
    // The territories outside the VAT area, also where ICU counts them as no country, and those
    // that have no code of their own under our names for them.
    const QMap<QString, QString> withoutCode = DWPEuroTester::territoriesWithoutCode(isoCode);
    for (const QString& territory : DWPEuroTester::outsideVatAreaCodes()) {
        if (withoutCode.contains(territory))
            names.insert(territory, withoutCode.value(territory));
        else
            add(territory.toLatin1().constData());
    }
    return names;
}

QStringList countryCodesSortedByName(const QMap<QString, QString>& names, const QString& isoCode)
{
    QCollator collator{QLocale(isoCode)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList codes = names.keys();
    std::stable_sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) {
        return collator.compare(names.value(a), names.value(b)) < 0;
    });
    return codes;
}

QStringList countryNamesForLanguage(const QString& isoCode)
{
    return countryCodesAndNamesForLanguage(isoCode).values();
}

} // namespace dw
