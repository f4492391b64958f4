/*
 * Answers country-code questions from lists read once from a property list compiled into the
 * library. Every query upper-cases its code. Only isCountryCodeInEU maps a code through TreatedAs
 * first; the euro-area and outside-VAT tests match the code as given. gatewayCountryCode tries the
 * coded-territory map, then ReservedCodes, then the code itself.
 */
#include "DWPayment/DWPEuroTester.h"

#include "DWPayment/DWPLog.h"

#include "platform/archive/PropertyList.h"

#include <QFile>
#include <QVariantMap>

namespace {

struct CountryLists
{
    QStringList eu;
    QStringList euroArea;
    QStringList outsideVatArea;
    QVariantMap treatedAs;
    QVariantMap territoriesWithoutCode;
    QVariantMap reservedCodes;
};

const CountryLists& countryLists()
{
    // A function-local static, so the file is read once even when several threads ask first.
    static const CountryLists lists = [] {
        CountryLists result;
        QFile file(QStringLiteral(":/DWPayment/EUCountries.plist"));
        QString error;
        const auto value = file.open(QIODevice::ReadOnly) ? dw::plist::read(file.readAll(), &error) : std::nullopt;
        if (!value || value->typeId() != QMetaType::QVariantMap) {
            qCCritical(lcPayment) << "ERROR: the EU country lists cannot be read:" << error;
            // An unreadable file leaves every list empty: every membership test is then false and
            // every mapping returns its input.
            return result;
        }
        const QVariantMap map = value->toMap();
        result.eu = map.value(QStringLiteral("EU")).toStringList();
        result.euroArea = map.value(QStringLiteral("EuroArea")).toStringList();
        result.outsideVatArea = map.value(QStringLiteral("OutsideVatArea")).toStringList();
        result.treatedAs = map.value(QStringLiteral("TreatedAs")).toMap();
        result.territoriesWithoutCode = map.value(QStringLiteral("TerritoriesWithoutCode")).toMap();
        result.reservedCodes = map.value(QStringLiteral("ReservedCodes")).toMap();
        return result;
    }();
    return lists;
}

} // namespace

bool DWPEuroTester::isCountryCodeInEU(const QString& countryCode)
{
    // E.g. with TreatedAs holding MC → FR, "mc" becomes "MC", maps to "FR", and FR is what is
    // looked up in the EU list.
    return !countryCode.isEmpty() && countryLists().eu.contains(vatStateForCountryCode(countryCode));
}

QString DWPEuroTester::vatStateForCountryCode(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    return countryLists().treatedAs.value(code, code).toString();
}

QString DWPEuroTester::gatewayCountryCode(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    const CountryLists& lists = countryLists();
    // A territory without a code of its own wins over the reserved codes and yields its "state"
    // entry.
    if (const auto territory = lists.territoriesWithoutCode.constFind(code);
        territory != lists.territoriesWithoutCode.cend())
        return territory->toMap().value(QStringLiteral("state")).toString();
    return lists.reservedCodes.value(code, code).toString();
}

QMap<QString, QString> DWPEuroTester::territoriesWithoutCode(const QString& language)
{
    QMap<QString, QString> names;
    const QVariantMap& territories = countryLists().territoriesWithoutCode;
    for (auto it = territories.cbegin(); it != territories.cend(); ++it) {
        const QVariantMap byLanguage = it.value().toMap().value(QStringLiteral("names")).toMap();
        // Languages are keyed in lower case; a missing or empty name falls back to English, and an
        // entry with neither gets an empty name.
        const QString name = byLanguage.value(language.toLower()).toString();
        names.insert(it.key(), name.isEmpty() ? byLanguage.value(QStringLiteral("en")).toString() : name);
    }
    return names;
}

bool DWPEuroTester::isCountryCodeInEuroRegion(const QString& countryCode)
{
    return !countryCode.isEmpty() && countryLists().euroArea.contains(countryCode.toUpper());
}

bool DWPEuroTester::isCountryCodeOutsideVatArea(const QString& countryCode)
{
    return !countryCode.isEmpty() && countryLists().outsideVatArea.contains(countryCode.toUpper());
}

const QStringList& DWPEuroTester::outsideVatAreaCodes()
{
    return countryLists().outsideVatArea;
}

const QStringList& DWPEuroTester::euCountryCodes()
{
    return countryLists().eu;
}

const QStringList& DWPEuroTester::euroAreaCountryCodes()
{
    return countryLists().euroArea;
}
