/*
 * Loads the countries table from a property-list file on first use and answers lookups by country
 * ID or abbreviation from it. Only dictionary entries are kept, sorted by localized country name,
 * and the sorted list is cached behind a mutex. A load that fails caches nothing, so the next call
 * reads the file again. Lookups scan the list linearly and give an empty map or empty string when
 * nothing matches.
 */
#include "model/QMCountryDescriptionManager.h"

#include "DWKit/QMLog.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <algorithm>

QMCountryDescriptionManager::QMCountryDescriptionManager(const QString& tablePath) : m_tablePath(tablePath) {}

QMCountryDescriptionManager::~QMCountryDescriptionManager() = default;

QMCountryDescriptionManager& QMCountryDescriptionManager::sharedInstance()
{
    static QMCountryDescriptionManager manager;
    return manager;
}

int QMCountryDescriptionManager::caseInsensitiveCompareByCountryName(const QVariantMap& country,
                                                                     const QVariantMap& other)
{
    // Names are localized before comparing, so the order follows the user's language rather than
    // the file's names.
    const QString name = dw::localized(country.value(QStringLiteral("CountryName")).toString(), "ManualLocalizable");
    const QString otherName = dw::localized(other.value(QStringLiteral("CountryName")).toString(), "ManualLocalizable");
    return name.compare(otherName, Qt::CaseInsensitive);
}

int QMCountryDescriptionManager::caseInsensitiveCompareByRegionName(const QVariantMap& region, const QVariantMap& other)
{
    return region.value(QStringLiteral("RegionName"))
        .toString()
        .compare(other.value(QStringLiteral("RegionName")).toString(), Qt::CaseInsensitive);
}

QVariantList QMCountryDescriptionManager::countryDescriptions() const
{
    // The lock is held across the file read, so threads that ask at the same time load the table
    // once and all see the same list.
    std::lock_guard lock(m_mutex);
    if (m_table)
        return *m_table;
    QString error;
    const auto value = dw::plist::readFile(m_tablePath, &error);
    // A file that reads but is not a list is reported as "not a list"; a read error reports the
    // reader's message.
    if (!value || value->typeId() != QMetaType::QVariantList) {
        QMLogError("Could not load the countries table %@: %@", m_tablePath,
                   error.isEmpty() ? QStringLiteral("not a list") : error);
        return QVariantList();
    }
    QVariantList countries;
    for (const QVariant& entry : value->toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            countries << entry;
    }
    // Stable sort keeps the file's order for names that are equal ignoring case.
    std::stable_sort(countries.begin(), countries.end(), [](const QVariant& a, const QVariant& b) {
        return caseInsensitiveCompareByCountryName(a.toMap(), b.toMap()) < 0;
    });
    m_table = std::make_shared<const QVariantList>(countries);
    return *m_table;
}

QVariantMap QMCountryDescriptionManager::findCountry(const char* key, const QString& value) const
{
    const QString name = QString::fromLatin1(key);
    // The first match in name order wins; only a stored string matches, so an ID stored as a
    // number in the file is never found.
    for (const QVariant& country : countryDescriptions()) {
        QVariantMap c = country.toMap();
        const QVariant stored = c.value(name);
        if (stored.typeId() == QMetaType::QString && stored.toString() == value)
            return c;
    }
    return QVariantMap();
}

QVariantMap QMCountryDescriptionManager::countryDescriptionForCountryID(const QString& countryID) const
{
    QVariantMap country = findCountry("CountryID", countryID);
    // Only lookups by ID log a miss; lookups by abbreviation return an empty map silently.
    if (country.isEmpty())
        QMLogError("couldn't get country description with id %@", countryID);
    return country;
}

QVariantMap QMCountryDescriptionManager::countryDescriptionForCountryIDAsInt(qint64 countryID) const
{
    // The number is written as text because the table's CountryID values are compared as strings.
    return countryDescriptionForCountryID(dw::format(QStringLiteral("%ld"), qlonglong(countryID)));
}

QVariantMap QMCountryDescriptionManager::countryDescriptionForCountryAbb(const QString& abbreviation) const
{
    return findCountry("CountryAbb", abbreviation);
}

QString QMCountryDescriptionManager::countryNameForCountryAbb(const QString& abbreviation) const
{
    // An abbreviation that is not found gives an empty name, since the empty map has no
    // CountryName.
    return countryDescriptionForCountryAbb(abbreviation).value(QStringLiteral("CountryName")).toString();
}

QString QMCountryDescriptionManager::countryIDForCountryAbb(const QString& abbreviation) const
{
    return countryDescriptionForCountryAbb(abbreviation).value(QStringLiteral("CountryID")).toString();
}

QString QMCountryDescriptionManager::countryAbbForCountryID(const QString& countryID) const
{
    return countryDescriptionForCountryID(countryID).value(QStringLiteral("CountryAbb")).toString();
}
