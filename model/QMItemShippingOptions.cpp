/*
 * Keeps a listing's shipping options: service rows are built by newRow, then appended, replaced or
 * removed through rowsOf, and each change reports through didChangeValueForKey. That call emits
 * keyChanged for the changed key and, only when the value really changed, for the keys derived
 * from it. Row readers go through row(), whose assertion guards the index, and textValue, so a
 * missing key reads as a null string. Archiving writes each field under its own name and reads it
 * back through helpers that drop values of the wrong type, blank locations and rows that are not
 * dictionaries, and that turn numeric fees into stored text. Calls that take a scope pick the
 * domestic or the international field and forward to its named setter, so they announce exactly as
 * those setters do.
 */
#include "model/QMItemShippingOptions.h"

#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"

#include "DWKit/NSString+DWExtensions.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <QHash>
#include <mutex>

namespace {

// Key names are plain ASCII literals, so a Latin-1 conversion gives the same text as the names the
// archive and the observers use.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A row without the key gives a null string rather than an empty one, so callers can tell "never
// set" from "set to nothing".
QString textValue(const QVariantMap& row, const char* name)
{
    const QVariant value = row.value(key(name));
    return value.isValid() ? value.toString() : QString();
}

} // namespace

QMItemShippingOptions::QMItemShippingOptions() = default;

std::shared_ptr<QMItemShippingOptions> QMItemShippingOptions::copy() const
{
    // Every value is a value (rows are implicitly shared maps that detach on write), so a plain
    // copy of them shares nothing the original could see change.
    auto copied = std::make_shared<QMItemShippingOptions>();
    // Only the value base is assigned, so the copy gets every stored field but none of the QObject
    // side: it starts with no connections to the original's observers.
    static_cast<QMItemShippingOptionsValues&>(*copied) = *this;
    return copied;
}

void QMItemShippingOptions::didChangeValueForKey(const char* name, bool changed)
{
    // The values that are computed from a stored one, for those who observe them: the shipping
    // panel shows and enables its controls by them.
    static const QHash<QString, QStringList> derived = {
        {QStringLiteral("usesCalculatedShipping"), {QStringLiteral("needsPackageInfo")}},
        {QStringLiteral("usesCalculatedShippingInternational"), {QStringLiteral("needsPackageInfo")}},
        {QStringLiteral("localPickupOnly"), {QStringLiteral("usesStandardShipping")}},
        {QStringLiteral("shippingTermsInDescription"), {QStringLiteral("usesStandardShipping")}},
        {QStringLiteral("insuranceOption"), {QStringLiteral("needsInsuranceFee")}},
        {QStringLiteral("insuranceOptionInternational"), {QStringLiteral("needsInsuranceFeeInternational")}},
        {QStringLiteral("domesticShippingServices"),
         {QStringLiteral("domesticShippingService0"), QStringLiteral("domesticShippingService1"),
          QStringLiteral("domesticShippingService2")}},
    };
    // The changed key is always announced, even for a setter called with the value it already had;
    // the derived keys follow only on a real change. For example, setLocalPickupOnly(true) after
    // false emits "localPickupOnly" and then "usesStandardShipping". A key that is not in the
    // table has no derived keys.
    const QString changedKey = key(name);
    Q_EMIT keyChanged(changedKey);
    if (!changed)
        return;
    for (const QString& derivedKey : derived.value(changedKey))
        Q_EMIT keyChanged(derivedKey);
}

QString QMItemShippingOptions::normalizeFeeString(const QString& fee)
{
    // Fees come here in the form the program stores, and stay as they are ("0", "4.9"); a fee of
    // another shape was typed and kept so (an older release's "4,90", "1.234,56"), and is read as
    // typed. Text that is no amount stays, for the one who reads it to say so.
    const QMStoredAmount amount = QMStoredAmount::read(fee);
    return amount.wasKeptAsTyped() ? amount.text() : fee;
}

namespace {

// The key under which a change of the scope's row list is announced; any scope other than Domestic
// counts as international.
const char* listKey(QMShippingScope scope)
{
    return scope == QMShippingScope::Domestic ? "domesticShippingServices" : "internationalShippingServices";
}

} // namespace

QVariantMap QMItemShippingOptions::newRow(QMShippingScope scope, const QString& serviceID, const QString& fee,
                                          bool useAdditionalFee, const QString& additionalFee)
{
    // The checks are for null strings only: an empty ID or fee passes and is stored as given.
    DW_ASSERT(!serviceID.isNull(), scope == QMShippingScope::Domestic
                                       ? "cannot add new shipping service with (nil) id"
                                       : "cannot add new shipping service without (nil) id");
    DW_ASSERT(!fee.isNull(), "cannot add new shipping service with (nil) fee");
    DW_ASSERT(!additionalFee.isNull(), "cannot add new shipping service with (nil) inAdditionalFee");
    // Both fees go through normalizeFeeString, so a typed "3,50" is kept in the stored form that
    // readers expect.
    return QVariantMap{
        {key(kQMShippingOptions_serviceID), serviceID},
        {key(kQMShippingOptions_serviceFee), normalizeFeeString(fee)},
        {key(kQMShippingOptions_useServiceAdditionalFee), useAdditionalFee},
        {key(kQMShippingOptions_serviceAdditionalFee), normalizeFeeString(additionalFee)},
    };
}

void QMItemShippingOptions::appendRow(QMShippingScope scope, const QVariantMap& row)
{
    rowsOf(scope) << row;
    didChangeValueForKey(listKey(scope), true);
}

void QMItemShippingOptions::addDomesticShippingServiceWithID(const QString& serviceID, const QString& fee,
                                                             bool useAdditionalFee, const QString& additionalFee,
                                                             bool useSurchargeFee, const QString& surchargeFee)
{
    QVariantMap row = newRow(QMShippingScope::Domestic, serviceID, fee, useAdditionalFee, additionalFee);
    // The surcharge is checked only after newRow has checked the ID and the other two fees, and it
    // is added to the row before the row reaches the list.
    DW_ASSERT(!surchargeFee.isNull(), "cannot add new shipping service with (nil) inSurchargeFee");
    row.insert(key(kQMShippingOptions_useSurchargeFee), useSurchargeFee);
    row.insert(key(kQMShippingOptions_surchargeFee), normalizeFeeString(surchargeFee));
    appendRow(QMShippingScope::Domestic, row);
}

void QMItemShippingOptions::addDomesticShippingServiceWithID(const QString& serviceID, const QString& fee,
                                                             bool useAdditionalFee, const QString& additionalFee)
{
    // Without a surcharge, the row still gets both surcharge keys (off, "0.00"), so domestic rows
    // carry the same keys whichever overload made them.
    addDomesticShippingServiceWithID(serviceID, fee, useAdditionalFee, additionalFee, false, QStringLiteral("0.00"));
}

void QMItemShippingOptions::addInternationalShippingServiceWithID(const QString& serviceID, const QString& fee,
                                                                  bool useAdditionalFee, const QString& additionalFee)
{
    // International rows get only the four keys from newRow; their surcharge readers would find no
    // key there.
    appendRow(QMShippingScope::International,
              newRow(QMShippingScope::International, serviceID, fee, useAdditionalFee, additionalFee));
}

void QMItemShippingOptions::replaceRow(QMShippingScope scope, qsizetype index, const QVariantMap& row)
{
    QVariantList& rows = rowsOf(scope);
    // The new row is compared with the old one, so rewriting a field with its current value
    // announces the list key but none of the domestic row keys. There is no bounds check here:
    // every caller reads the row through row() first.
    const bool changed = rows.at(index) != QVariant(row);
    rows[index] = row;
    didChangeValueForKey(listKey(scope), changed);
}

QVariantMap QMItemShippingOptions::row(QMShippingScope scope, qsizetype index) const
{
    DW_ASSERT(index >= 0 && index < shippingServiceCount(scope),
              scope == QMShippingScope::Domestic ? "shipping service index out of bounds"
                                                 : "international shipping service index out of bounds");
    // The row comes back as a copy; changing it alters the list only through replaceRow.
    return shippingServices(scope).at(index).toMap();
}

QVariantMap QMItemShippingOptions::domesticRowForRange(qsizetype index) const
{
    // For example, domesticShippingService1() on a one-row list throws with "index 1 beyond bounds
    // [0 .. 0]"; on an empty list the bound reads "[0 .. -1]".
    if (index >= m_domesticShippingServices.size()) {
        throw dw::NamedException(QStringLiteral("NSRangeException"),
                                 dw::format(QStringLiteral("index %ld beyond bounds [0 .. %ld]"), qlonglong(index),
                                            qlonglong(m_domesticShippingServices.size()) - 1));
    }
    return m_domesticShippingServices.at(index).toMap();
}

void QMItemShippingOptions::removeShippingServiceAtIndex(QMShippingScope scope, qsizetype index)
{
    // The row is fetched only for the index assertion in row(); the result is not used.
    row(scope, index);
    rowsOf(scope).removeAt(index);
    // A removal always counts as a change, so the derived domestic row keys are announced too.
    didChangeValueForKey(listKey(scope), true);
}

void QMItemShippingOptions::removeAllServices(QMShippingScope scope)
{
    // Going through store means emptying a list that is already empty announces the list key
    // without the derived keys.
    store(rowsOf(scope), QVariantList(), listKey(scope));
}

QString QMItemShippingOptions::idOfShippingServiceAtIndex(QMShippingScope scope, qsizetype index) const
{
    return textValue(row(scope, index), kQMShippingOptions_serviceID);
}

QString QMItemShippingOptions::feeForShippingServiceAtIndex(QMShippingScope scope, qsizetype index) const
{
    return textValue(row(scope, index), kQMShippingOptions_serviceFee);
}

QString QMItemShippingOptions::additionalFeeForShippingServiceAtIndex(QMShippingScope scope, qsizetype index) const
{
    return textValue(row(scope, index), kQMShippingOptions_serviceAdditionalFee);
}

bool QMItemShippingOptions::usesAdditionalFeeForShippingServiceAtIndex(QMShippingScope scope, qsizetype index) const
{
    // A row without the flag reads as false.
    return row(scope, index).value(key(kQMShippingOptions_useServiceAdditionalFee)).toBool();
}

bool QMItemShippingOptions::usesSurchargeFeeForDomesticShippingServiceAtIndex(qsizetype index) const
{
    return row(QMShippingScope::Domestic, index).value(key(kQMShippingOptions_useSurchargeFee)).toBool();
}

QString QMItemShippingOptions::surchargeFeeForDomesticShippingServiceAtIndex(qsizetype index) const
{
    return textValue(row(QMShippingScope::Domestic, index), kQMShippingOptions_surchargeFee);
}

bool QMItemShippingOptions::usesSpecialShipToLocationsForInternationalServiceAtIndex(qsizetype index) const
{
    // Rows made by newRow never hold this flag, so it reads false until
    // setUsesSpecialShipToLocations stores it.
    return row(QMShippingScope::International, index).value(key(kQMUsesShipToLocations)).toBool();
}

QStringList QMItemShippingOptions::shipToLocationsForInternationalServiceAtIndex(qsizetype index) const
{
    // Blanks are dropped again on reading, so a row written by a script or an older file yields
    // the same places that setShipToLocations would have kept.
    return placesOf(row(QMShippingScope::International, index).value(key(kQMShipToLocations)).toStringList());
}

QStringList QMItemShippingOptions::placesOf(const QStringList& locations)
{
    // Kept places are returned as given, not trimmed: " Europe " stays as it is, while "  " is
    // dropped.
    QStringList places = locations;
    // Blank as the request to eBay carries it: without what XML cannot carry.
    places.removeIf(
        [](const QString& place) { return dw::stringByRemovingCharactersXMLCannotCarry(place).trimmed().isEmpty(); });
    return places;
}

QString QMItemShippingOptions::idOfFirstDomesticShippingService() const
{
    // An empty list gives a null string here instead of tripping the index assertion in row().
    return m_domesticShippingServices.isEmpty() ? QString() : idOfDomesticShippingServiceAtIndex(0);
}

QString QMItemShippingOptions::feeForFirstDomesticShippingService() const
{
    return m_domesticShippingServices.isEmpty() ? QString() : feeForDomesticShippingServiceAtIndex(0);
}

void QMItemShippingOptions::setFee(const QString& fee, qsizetype domesticIndex)
{
    DW_ASSERT(!fee.isNull(), "cannot add new shipping service with (nil) fee");
    // Changing a fee reads the row, edits the copy and writes it back, so the list key is
    // announced and the fee is normalised as newRow does.
    QVariantMap changed = row(QMShippingScope::Domestic, domesticIndex);
    changed.insert(key(kQMShippingOptions_serviceFee), normalizeFeeString(fee));
    replaceRow(QMShippingScope::Domestic, domesticIndex, changed);
}

void QMItemShippingOptions::setIDForShippingService(QMShippingScope scope, const QString& serviceID, qsizetype index)
{
    DW_ASSERT(!serviceID.isNull(), "cannot add new shipping service with (nil) id");
    QVariantMap changed = row(scope, index);
    changed.insert(key(kQMShippingOptions_serviceID), serviceID);
    replaceRow(scope, index, changed);
}

void QMItemShippingOptions::setUsesSpecialShipToLocations(bool value, qsizetype internationalIndex)
{
    QVariantMap changed = row(QMShippingScope::International, internationalIndex);
    changed.insert(key(kQMUsesShipToLocations), value);
    replaceRow(QMShippingScope::International, internationalIndex, changed);
}

void QMItemShippingOptions::setShipToLocations(const QStringList& locations, qsizetype internationalIndex)
{
    QVariantMap changed = row(QMShippingScope::International, internationalIndex);
    // The locations are stored in the row as a list of variants holding strings, not as a
    // QStringList value.
    changed.insert(key(kQMShipToLocations), QVariant(placesOf(locations)).toList());
    replaceRow(QMShippingScope::International, internationalIndex, changed);
}

bool QMItemShippingOptions::usesCalculatedShipping(QMShippingScope scope) const
{
    return scope == QMShippingScope::Domestic ? m_usesCalculatedShipping : m_usesCalculatedShippingInternational;
}

// Each scope call forwards to the named setter, so the same keyChanged announcements happen,
// derived keys included, whichever way the value is set.
void QMItemShippingOptions::setUsesCalculatedShipping(QMShippingScope scope, bool value)
{
    if (scope == QMShippingScope::Domestic)
        setUsesCalculatedShipping(value);
    else
        setUsesCalculatedShippingInternational(value);
}

const QString& QMItemShippingOptions::packagingHandlingCosts(QMShippingScope scope) const
{
    return scope == QMShippingScope::Domestic ? m_packagingHandlingCosts : m_packagingHandlingCostsInternational;
}

void QMItemShippingOptions::setPackagingHandlingCosts(QMShippingScope scope, const QString& value)
{
    if (scope == QMShippingScope::Domestic)
        setPackagingHandlingCosts(value);
    else
        setPackagingHandlingCostsInternational(value);
}

qint64 QMItemShippingOptions::insuranceOption(QMShippingScope scope) const
{
    return scope == QMShippingScope::Domestic ? m_insuranceOption : m_insuranceOptionInternational;
}

void QMItemShippingOptions::setInsuranceOption(QMShippingScope scope, qint64 option)
{
    if (scope == QMShippingScope::Domestic)
        setInsuranceOption(option);
    else
        setInsuranceOptionInternational(option);
}

const QString& QMItemShippingOptions::insuranceFee(QMShippingScope scope) const
{
    return scope == QMShippingScope::Domestic ? m_insuranceFee : m_insuranceFeeInternational;
}

void QMItemShippingOptions::setInsuranceFee(QMShippingScope scope, const QString& fee)
{
    if (scope == QMShippingScope::Domestic)
        setInsuranceFee(fee);
    else
        setInsuranceFeeInternational(fee);
}

bool QMItemShippingOptions::needsInsuranceFee(QMShippingScope scope) const
{
    // True for insurance options 1 and 2 only; any other option, 0 included, needs no fee.
    return scope == QMShippingScope::Domestic ? needsInsuranceFee() : needsInsuranceFeeInternational();
}

void QMItemShippingOptions::setNeedsInsuranceFee(QMShippingScope scope, bool value)
{
    // Like the setters it forwards to, this only announces the derived key; the value still
    // follows the insurance option.
    if (scope == QMShippingScope::Domestic)
        setNeedsInsuranceFee(value);
    else
        setNeedsInsuranceFeeInternational(value);
}

const QString& QMItemShippingOptions::shippingDiscountProfileID(QMShippingScope scope) const
{
    return scope == QMShippingScope::Domestic ? m_domesticShippingDiscountProfileID
                                              : m_internationalShippingDiscountProfileID;
}

void QMItemShippingOptions::setShippingDiscountProfileID(QMShippingScope scope, const QString& id)
{
    if (scope == QMShippingScope::Domestic)
        setDomesticShippingDiscountProfileID(id);
    else
        setInternationalShippingDiscountProfileID(id);
}

bool QMItemShippingOptions::isFreightShipping() const
{
    // Freight means exactly one domestic row, no international rows, and that row's ID equal to
    // the freight service ID; adding any second service makes it false.
    return m_domesticShippingServices.size() == 1 && m_internationalShippingServices.isEmpty() &&
           dw::integerValue(idOfDomesticShippingServiceAtIndex(0)) == kQMFreightShippingServiceID;
}

bool QMItemShippingOptions::hasShippingServiceWithID(QMShippingScope scope, qint64 serviceID) const
{
    for (const QVariant& row : shippingServices(scope)) {
        // IDs are compared as integers taken from the row's ID text.
        if (dw::integerValue(textValue(row.toMap(), kQMShippingOptions_serviceID)) == serviceID)
            return true;
    }
    return false;
}

bool QMItemShippingOptions::usesShippingServiceWithID(qint64 serviceID) const
{
    return hasShippingServiceWithID(QMShippingScope::Domestic, serviceID) ||
           hasShippingServiceWithID(QMShippingScope::International, serviceID);
}

bool QMItemShippingOptions::hasDuplicatedService() const
{
    // Only the domestic list is checked, pair by pair. With IDs "301", "302", "301", the pair at 0
    // and 2 matches and the answer is true.
    for (qsizetype i = 0; i < m_domesticShippingServices.size(); ++i) {
        const qint64 id = dw::integerValue(idOfDomesticShippingServiceAtIndex(i));
        for (qsizetype j = i + 1; j < m_domesticShippingServices.size(); ++j) {
            if (dw::integerValue(idOfDomesticShippingServiceAtIndex(j)) == id)
                return true;
        }
    }
    return false;
}

bool QMItemShippingOptions::hasFreeShippingService() const
{
    // With calculated costs on both lists, no flat fee can be free.
    if (m_usesCalculatedShipping && m_usesCalculatedShippingInternational)
        return false;
    // Terms given in the description mean no fee in the rows is offered, so none counts as free.
    if (m_shippingTermsInDescription)
        return false;
    if (!m_usesCalculatedShipping) {
        const auto& sites = QMSiteDescriptionManager::sharedInstance();
        for (qsizetype i = 0; i < m_domesticShippingServices.size(); ++i) {
            // A domestic fee that reads as zero counts only when its service is not local pickup,
            // so a free pickup row does not make the listing free to ship.
            if (QMStoredAmount::read(feeForDomesticShippingServiceAtIndex(i)).value() == 0.0 &&
                !sites.shippingServiceIdIsLocalPickup(dw::integerValue(idOfDomesticShippingServiceAtIndex(i))))
                return true;
        }
    }
    // This is checked only after the domestic rows: with calculated domestic costs and flat
    // international ones, a "0" international fee still gives true.
    if (m_usesCalculatedShippingInternational)
        return false;
    for (qsizetype i = 0; i < m_internationalShippingServices.size(); ++i) {
        if (QMStoredAmount::read(feeForInternationalShippingServiceAtIndex(i)).value() == 0.0)
            return true;
    }
    return false;
}

QString QMItemShippingOptions::summary() const
{
    // Local pickup wins over terms in the description, and either one replaces the whole service
    // summary.
    if (m_localPickupOnly)
        return dw::localized("Local Pickup Only");
    if (m_shippingTermsInDescription)
        return dw::localized("Shipping Terms see Description");
    QString text;
    if (m_usesCalculatedShipping)
        text += dw::format(dw::localized("Calculated from %@"), m_shipFromZipCode) + u'\n';
    // One service is "1 Service", not "1 Services".
    const auto counted = [](const char* one, const char* many, qsizetype count) {
        return dw::format(dw::localized(count == 1 ? one : many), qulonglong(count));
    };
    // For example, calculated costs from "10001" with two domestic and one international service
    // read, before translation, "Calculated from 10001\nDomestic: 2 Services, International: 1
    // Service".
    text += counted("Domestic: %lu Service", "Domestic: %lu Services", m_domesticShippingServices.size());
    if (!m_internationalShippingServices.isEmpty()) {
        text += QStringLiteral(", ") + counted("International: %lu Service", "International: %lu Services",
                                               m_internationalShippingServices.size());
    }
    return text;
}

namespace {

QVariant optionalText(const QString& value)
{
    // A null string is written as no object at all, so decodedText gives a null string back; an
    // empty string is written as a string.
    return value.isNull() ? QVariant() : QVariant(value);
}

QString decodedText(dw::KeyedUnarchiver& coder, const char* name)
{
    const QVariant value = coder.decodeObjectForKey(key(name));
    // A missing key or a value of another type, such as a number, becomes a null string, not the
    // "0" default of new options.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QStringList decodedTexts(dw::KeyedUnarchiver& coder, const char* name)
{
    QStringList texts;
    for (const QVariant& element : coder.decodeObjectForKey(key(name)).toList()) {
        // Elements that are not strings are dropped rather than converted.
        if (element.typeId() == QMetaType::QString)
            texts << element.toString();
    }
    return texts;
}

// Rows are dictionaries; anything else in a damaged archive is left out rather than becoming an
// empty row that every reader would have to guard against. A fee held as a number (a row a
// property-list tool wrote) is that number in every locale: it becomes the stored form here, so
// that no reader takes its text ("1.125") for a seller's typing.
QVariantList decodedRows(dw::KeyedUnarchiver& coder, const char* name)
{
    QVariantList rows;
    for (const QVariant& element : coder.decodeObjectForKey(key(name)).toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap row = element.toMap();
        for (const char* fee : {kQMShippingOptions_serviceFee, kQMShippingOptions_serviceAdditionalFee,
                                kQMShippingOptions_surchargeFee}) {
            const auto found = row.find(key(fee));
            // Only the three fee keys are converted; fees already held as text stay as typed, for
            // QMStoredAmount to read.
            if (found != row.end() && QMStoredAmount::isNumber(*found))
                *found = QMStoredAmount::textOfValue(*found);
        }
        rows << row;
    }
    return rows;
}

} // namespace

void QMItemShippingOptions::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    coder.encodeBool(m_usesCalculatedShipping, key("usesCalculatedShipping"));
    // The location list is written even when empty, unlike the optional texts.
    coder.encodeObject(QVariant(m_shipToLocations), key("shipToLocations"));
    coder.encodeObject(optionalText(m_insuranceFee), key("insuranceFee"));
    coder.encodeInt64(m_insuranceOption, key("insuranceOption"));
    coder.encodeInt64(m_shippingType, key("shippingType"));
    coder.encodeObject(optionalText(m_shipFromZipCode), key("shipFromZipCode"));
    coder.encodeObject(optionalText(m_packageDepth), key("packageDepth"));
    coder.encodeObject(optionalText(m_packageLength), key("packageLength"));
    coder.encodeObject(optionalText(m_packageWidth), key("packageWidth"));
    coder.encodeObject(optionalText(m_packagePounds), key("packagePounds"));
    coder.encodeObject(optionalText(m_packageOunces), key("packageOunces"));
    coder.encodeObject(optionalText(m_packagingHandlingCosts), key("packagingHandlingCosts"));
    // Rows are written as the dictionaries they are, fees as text, so decodedRows finds nothing to
    // convert in an archive written here.
    coder.encodeObject(m_domesticShippingServices, key("domesticShippingServices"));
    coder.encodeObject(m_internationalShippingServices, key("internationalShippingServices"));
    coder.encodeBool(m_localPickupOnly, key("localPickupOnly"));
    coder.encodeBool(m_shippingTermsInDescription, key("shippingTermsInDescription"));
    coder.encodeBool(m_usesCalculatedShippingInternational, key("usesCalculatedShippingInternational"));
    coder.encodeObject(optionalText(m_insuranceFeeInternational), key("insuranceFeeInternational"));
    coder.encodeObject(optionalText(m_packagingHandlingCostsInternational), key("packagingHandlingCostsInternational"));
    coder.encodeInt64(m_insuranceOptionInternational, key("insuranceOptionInternational"));
    coder.encodeBool(m_offerDomesticShippingDiscount, key("offerDomesticShippingDiscount"));
    coder.encodeBool(m_offerInternationalShippingDiscount, key("offerInternationalShippingDiscount"));
    coder.encodeObject(optionalText(m_domesticShippingDiscountProfileID), key("domesticShippingDiscountProfileID"));
    coder.encodeObject(optionalText(m_internationalShippingDiscountProfileID),
                       key("internationalShippingDiscountProfileID"));
    coder.encodeBool(m_offerDomesticPromotionalShippingDiscount, key("offerDomesticPromotionalShippingDiscount"));
    coder.encodeBool(m_offerInternationalPromotionalShippingDiscount,
                     key("offerInternationalPromotionalShippingDiscount"));
    // Locations that were never set are written as no object, so hasExcludeLocations stays false
    // after a round trip.
    coder.encodeObject(m_hasExcludeLocations ? QVariant(m_excludeLocations) : QVariant(), key("excludeLocations"));
}

std::shared_ptr<QMItemShippingOptions> QMItemShippingOptions::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    // Fields are filled directly on a new object, so decoding announces nothing; a text key
    // missing from the archive leaves a null string where new options would hold "0".
    auto o = std::make_shared<QMItemShippingOptions>();
    o->m_usesCalculatedShipping = coder.decodeBoolForKey(key("usesCalculatedShipping"));
    o->m_shipToLocations = placesOf(decodedTexts(coder, "shipToLocations"));
    o->m_insuranceFee = decodedText(coder, "insuranceFee");
    o->m_insuranceOption = coder.decodeInt64ForKey(key("insuranceOption"));
    o->m_shippingType = coder.decodeInt64ForKey(key("shippingType"));
    o->m_shipFromZipCode = decodedText(coder, "shipFromZipCode");
    o->m_packageDepth = decodedText(coder, "packageDepth");
    o->m_packageLength = decodedText(coder, "packageLength");
    o->m_packageWidth = decodedText(coder, "packageWidth");
    o->m_packagePounds = decodedText(coder, "packagePounds");
    o->m_packageOunces = decodedText(coder, "packageOunces");
    o->m_packagingHandlingCosts = decodedText(coder, "packagingHandlingCosts");
    o->m_domesticShippingServices = decodedRows(coder, "domesticShippingServices");
    o->m_internationalShippingServices = decodedRows(coder, "internationalShippingServices");
    o->m_localPickupOnly = coder.decodeBoolForKey(key("localPickupOnly"));
    o->m_shippingTermsInDescription = coder.decodeBoolForKey(key("shippingTermsInDescription"));
    o->m_usesCalculatedShippingInternational = coder.decodeBoolForKey(key("usesCalculatedShippingInternational"));
    o->m_insuranceFeeInternational = decodedText(coder, "insuranceFeeInternational");
    o->m_packagingHandlingCostsInternational = decodedText(coder, "packagingHandlingCostsInternational");
    o->m_insuranceOptionInternational = coder.decodeInt64ForKey(key("insuranceOptionInternational"));
    o->m_offerDomesticShippingDiscount = coder.decodeBoolForKey(key("offerDomesticShippingDiscount"));
    o->m_offerInternationalShippingDiscount = coder.decodeBoolForKey(key("offerInternationalShippingDiscount"));
    o->m_domesticShippingDiscountProfileID = decodedText(coder, "domesticShippingDiscountProfileID");
    o->m_internationalShippingDiscountProfileID = decodedText(coder, "internationalShippingDiscountProfileID");
    o->m_offerDomesticPromotionalShippingDiscount =
        coder.decodeBoolForKey(key("offerDomesticPromotionalShippingDiscount"));
    o->m_offerInternationalPromotionalShippingDiscount =
        coder.decodeBoolForKey(key("offerInternationalPromotionalShippingDiscount"));
    const QVariant exclude = coder.decodeObjectForKey(key("excludeLocations"));
    // Any object under the key sets the flag, even one that is not a list; the list itself keeps
    // only non-blank strings.
    o->m_hasExcludeLocations = exclude.isValid();
    o->m_excludeLocations = placesOf(decodedTexts(coder, "excludeLocations"));
    return o;
}

void QMItemShippingOptions::registerArchiveClass()
{
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register the decoder just once; the decoder's
    // shared pointer is returned as the archive's object pointer.
    std::call_once(once, [] {
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMItemShippingOptions"),
            [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr { return decodeWithCoder(coder); });
    });
}
