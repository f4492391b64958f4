/*
 * Turns one listing's shipping options into row dictionaries for the domestic and international
 * tabs, lets the controls edit those rows and the location lists, and writes them back into a copy
 * of the options. The constructor filters the site's services, picks unit labels for the site,
 * builds the window and then installs the options. Installing copies the options and rebuilds the
 * rows, the location names and the exclusions before showing the values. Edits arrive through
 * rowChanged, locationCellToggled, excludeLocationToggled and shipToLocationItemAction.
 * Validation, OK and making defaults all call gatheredCurrentOptions, which rebuilds the copy's
 * services from the enabled rows; runSheetForWindow runs one panel modally and returns that copy,
 * or null.
 */
#include "panels/QMShippingOptionsPanelController.h"

#include "model/QMEBayBussinessLogic.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

namespace {

// The row key that marks a row as in use; gatheredCurrentOptions skips every row where it is false
// or absent.
const QString kEnabled = QStringLiteral("enabled");
const QString kServiceID = QStringLiteral("ServiceID");

// Turns the Latin-1 key constants into the QString keys of the row dictionaries.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString text(const QVariant& value)
{
    return value.toString();
}

// A fee that the row does not hold goes to the options as "0".
QString feeOrZero(const QVariantMap& row, const char* name)
{
    const QString fee = row.value(key(name)).toString();
    // Both an absent entry and an empty one become "0", so "" gives "0" while "4.90" passes
    // unchanged.
    return fee.isEmpty() ? QStringLiteral("0") : fee;
}

QString serviceIDAt(const QVariantList& services, const QVariantMap& row)
{
    // A missing index key reads as 0. An index outside the list, such as 5 with three services,
    // gives an empty ID, which gatheredCurrentOptions treats as no service and drops.
    const int index = row.value(key(kQMShippingOptions_serviceIndex)).toInt();
    if (index < 0 || index >= services.size())
        return QString();
    return text(services.at(index).toMap().value(kServiceID));
}

// A service the site's list does not hold (a document of an older version or of another site)
// stays selectable under its ID, so that saving the panel does not swap it for the first service.
void addUnknownService(QVariantList& services, const QString& serviceID)
{
    // Empty IDs and IDs already listed add nothing, so one unknown ID gets one entry however many
    // rows use it. The entry is appended, which leaves the indices of the site's own services
    // unchanged. Its empty ServiceCode is what surchargeForDomesticServiceAvailable passes on for
    // it.
    if (serviceID.isEmpty() || QMSiteDescriptionManager::hasOfShippingServiceWithID(serviceID, services))
        return;
    services << QVariantMap{
        {kServiceID, serviceID},
        {QStringLiteral("ServiceCode"), QString()},
        {QStringLiteral("ServiceName"), dw::format(dw::localized("Unknown service (ID %@)"), serviceID)},
    };
}

// The panel's dictionary of a row of the options (a disabled row with no service past their last
// one). The site's list of services takes an unknown service of the row.
QVariantMap installedRow(QMShippingScope scope, const QMItemShippingOptions& o, int i, QVariantList& services)
{
    const bool domestic = scope == QMShippingScope::Domestic;
    // Rows past the options' services get a disabled placeholder with service 0 and "0" fees, so
    // their controls have values to show. Domestic placeholders add the surcharge keys;
    // international ones add an empty ship-to list.
    if (i >= o.shippingServiceCount(scope)) {
        QVariantMap row{{kEnabled, false},
                        {key(kQMShippingOptions_serviceIndex), 0},
                        {key(kQMShippingOptions_serviceFee), QStringLiteral("0")},
                        {key(kQMShippingOptions_useServiceAdditionalFee), false},
                        {key(kQMShippingOptions_serviceAdditionalFee), QStringLiteral("0")}};
        if (domestic) {
            row.insert(key(kQMShippingOptions_useSurchargeFee), false);
            row.insert(key(kQMShippingOptions_surchargeFee), QStringLiteral("0"));
        } else {
            row.insert(key(kQMShipToLocations), QStringList());
        }
        return row;
    }
    // The unknown service must be appended before the index lookup below, or the row's ID would
    // not be in the list it searches.
    const QString id = o.idOfShippingServiceAtIndex(scope, i);
    addUnknownService(services, id);
    const QString fee = o.feeForShippingServiceAtIndex(scope, i);
    const QString additional = o.additionalFeeForShippingServiceAtIndex(scope, i);
    // A null additional fee falls back to the base fee, so the field shows, say, "4.90" for both;
    // an empty but non-null value is kept as it is.
    QVariantMap row{
        {kEnabled, true},
        {key(kQMShippingOptions_serviceIndex),
         int(QMSiteDescriptionManager::indexOfShippingServiceWithID(id, services))},
        {key(kQMShippingOptions_serviceFee), fee},
        {key(kQMShippingOptions_useServiceAdditionalFee), o.usesAdditionalFeeForShippingServiceAtIndex(scope, i)},
        {key(kQMShippingOptions_serviceAdditionalFee), additional.isNull() ? fee : additional}};
    if (domestic) {
        row.insert(key(kQMShippingOptions_useSurchargeFee), o.usesSurchargeFeeForDomesticShippingServiceAtIndex(i));
        const QString surcharge = o.surchargeFeeForDomesticShippingServiceAtIndex(i);
        // A null surcharge leaves the key absent, and gatheredCurrentOptions then writes "0" for
        // it.
        if (!surcharge.isNull())
            row.insert(key(kQMShippingOptions_surchargeFee), surcharge);
    } else {
        row.insert(key(kQMUsesShipToLocations), o.usesSpecialShipToLocationsForInternationalServiceAtIndex(i));
        row.insert(key(kQMShipToLocations), o.shipToLocationsForInternationalServiceAtIndex(i));
    }
    return row;
}

} // namespace

QMShippingOptionsPanelController::QMShippingOptionsPanelController(const QMShippingOptionsPanelParameters& parameters,
                                                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("shippingOptionsPanel"));
    setWindowTitle(dw::localized("Shipping Options"));
    // Null options are replaced by a new default object, so the panel always has options to
    // install and to return.
    const auto options =
        parameters.shippingOptions ? parameters.shippingOptions : std::make_shared<QMItemShippingOptions>();

    // Deprecated services are dropped before the rows are built, unless the options use them.
    part(QMShippingScope::Domestic).services = stripUnusedServicesFromArray(parameters.domesticServices, *options);
    part(QMShippingScope::International).services =
        stripUnusedServicesFromArray(parameters.internationalServices, *options);
    m_availableShipToLocations = parameters.availableShipToLocations;
    m_allowsCalculatedFees = parameters.allowsCalculatedFees;
    // The site is known before the options are installed: installing asks the site's rules.
    m_siteID = parameters.siteID;
    m_invokedFromPreferencesPanel = parameters.invokedFromPreferencesPanel;
    m_allowsAdditionalFees = parameters.allowsAdditionalFees;
    m_flatShippingDiscountProfiles = parameters.flatShippingDiscountProfiles;
    m_calculatedShippingDiscountProfiles = parameters.calculatedShippingDiscountProfiles;
    m_flatShippingDiscountAvailable = !m_flatShippingDiscountProfiles.isEmpty();
    m_calculatedShippingDiscountAvailable = !m_calculatedShippingDiscountProfiles.isEmpty();

    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // The site ID is held as text and converted to an integer for the site queries.
    const qint64 site = dw::integerValue(m_siteID);
    // Metric sites get fixed "kg", "g" and "cm" labels; the others get localized pound, ounce and
    // inch labels.
    if (sites.metricShippingUnitsUsedOnSiteWithID(site)) {
        m_weightMayorUnit = QStringLiteral("kg");
        m_weightMinorUnit = QStringLiteral("g");
        m_lengthUnit = QStringLiteral("cm");
    } else {
        m_weightMayorUnit = dw::localized("lbs.");
        m_weightMinorUnit = dw::localized("oz.");
        m_lengthUnit = dw::localized("inch");
    }
    m_siteRequiresDomesticShippingService = sites.oneDomesticShippingServiceRequiredOnSiteWithID(site);

    // The window is built before the options are installed, and the size is set last, once the
    // values are shown.
    buildWindow();
    installCurrentShippingOptions(options);
    resize(windowSizeForAllTabs());
}

void QMShippingOptionsPanelController::insuranceOptionChanged(QMShippingScope scope, int option)
{
    m_currentShippingOptions->setInsuranceOption(scope, option);
    // Choosing an option also flags that the scope needs an insurance fee; updateStates then
    // refreshes the controls that depend on it.
    m_currentShippingOptions->setNeedsInsuranceFee(scope, true);
    updateStates();
}

QMShippingOptionsPanelController::~QMShippingOptionsPanelController() = default;

std::shared_ptr<QMItemShippingOptions> QMShippingOptionsPanelController::runSheetForWindow(
    QWidget* parentWindow, const std::shared_ptr<QMItemShippingOptions>& shippingOptions,
    const QVariantList& domesticServices, const QVariantList& internationalServices,
    const QVariantList& availableShipToLocations, bool allowsCalculatedFees, bool allowsAdditionalFees,
    const QString& siteID, bool invokedFromPreferencesPanel, const QVariantMap& flatShippingDiscountProfiles,
    const QVariantMap& calculatedShippingDiscountProfiles)
{
    QMShippingOptionsPanelController panel({.shippingOptions = shippingOptions,
                                            .domesticServices = domesticServices,
                                            .internationalServices = internationalServices,
                                            .availableShipToLocations = availableShipToLocations,
                                            .allowsCalculatedFees = allowsCalculatedFees,
                                            .allowsAdditionalFees = allowsAdditionalFees,
                                            .siteID = siteID,
                                            .invokedFromPreferencesPanel = invokedFromPreferencesPanel,
                                            .flatShippingDiscountProfiles = flatShippingDiscountProfiles,
                                            .calculatedShippingDiscountProfiles = calculatedShippingDiscountProfiles},
                                           parentWindow);
    // The dialog is window-modal on a given window and application-modal when there is none.
    panel.setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    // Anything but acceptance returns null. Acceptance returns the panel's own copy, made when the
    // options were installed.
    if (panel.exec() != QDialog::Accepted)
        return nullptr;
    return panel.gatheredCurrentOptions();
}

QVariantList
QMShippingOptionsPanelController::stripUnusedServicesFromArray(const QVariantList& services,
                                                               const QMItemShippingOptions& shippingOptions)
{
    QVariantList kept;
    // The order is kept. An entry without "isDeprecated" counts as not deprecated; a deprecated
    // entry stays only if the options use its ServiceID, read as an integer. For example, with
    // three services where only the second is deprecated and unused, two are returned.
    for (const QVariant& entry : services) {
        const QVariantMap service = entry.toMap();
        if (!service.value(key(kQMShippingOptions_isDeprecated)).toBool() ||
            shippingOptions.usesShippingServiceWithID(dw::integerValue(text(service.value(kServiceID)))))
            kept << entry;
    }
    return kept;
}

void QMShippingOptionsPanelController::installCurrentShippingOptions(
    const std::shared_ptr<QMItemShippingOptions>& options)
{
    // The check compares pointers, not contents: installing the same object again keeps the
    // current edits, while a different object with equal contents is installed anew.
    if (!options || options == m_installedOptions)
        return;
    m_installedOptions = options;
    // All edits go to this copy; the object passed in is not changed here.
    m_currentShippingOptions = options->copy();
    const QMItemShippingOptions& o = *m_currentShippingOptions;

    for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
        ScopePart& p = part(scope);
        p.rows.clear();
        // One row per row of controls, which is three because rowWidgets is a fixed array. A row
        // beyond the options' service count becomes a disabled placeholder.
        for (int i = 0; i < int(p.rowWidgets.size()); ++i)
            p.rows << installedRow(scope, o, i, p.services);
    }

    m_locationNames.clear();
    m_selectedLocationNames.clear();
    // The names follow the site's order. A name is selected when the options' ship-to IDs hold its
    // location's ID.
    for (const QVariant& entry : m_availableShipToLocations) {
        const QVariantMap location = entry.toMap();
        const QString name = text(location.value(QStringLiteral("LocationName")));
        m_locationNames << name;
        if (o.shipToLocations().contains(text(location.value(QStringLiteral("LocationID")))))
            m_selectedLocationNames << name;
    }

    // On sites that require a domestic service, the copy's terms-in-description flag is cleared on
    // each install.
    if (m_siteRequiresDomesticShippingService)
        m_currentShippingOptions->setShippingTermsInDescription(false);
    m_excludeLocations = o.excludeLocations();

    showCurrentValues();
}

std::shared_ptr<QMItemShippingOptions> QMShippingOptionsPanelController::gatheredCurrentOptions()
{
    // Writes into the panel's copy in place and returns that same pointer. Each scope's services
    // are removed before the rows are added back, so repeated calls rebuild the services rather
    // than add to them.
    QMItemShippingOptions& o = *m_currentShippingOptions;
    for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
        const ScopePart& p = part(scope);
        o.removeAllServices(scope);
        for (const QVariantMap& row : p.rows) {
            // Disabled rows and rows without a service ID are dropped, so the services follow the
            // enabled rows in order. With rows 0 and 2 enabled, they become services 0 and 1.
            if (!row.value(kEnabled).toBool())
                continue;
            const QString id = serviceIDAt(p.services, row);
            if (id.isEmpty())
                continue;
            const QString fee = feeOrZero(row, kQMShippingOptions_serviceFee);
            const bool useAdditionalFee = row.value(key(kQMShippingOptions_useServiceAdditionalFee)).toBool();
            const QString additionalFee = feeOrZero(row, kQMShippingOptions_serviceAdditionalFee);
            if (scope == QMShippingScope::Domestic) {
                o.addDomesticShippingServiceWithID(id, fee, useAdditionalFee, additionalFee,
                                                   row.value(key(kQMShippingOptions_useSurchargeFee)).toBool(),
                                                   feeOrZero(row, kQMShippingOptions_surchargeFee));
                continue;
            }
            o.addInternationalShippingServiceWithID(id, fee, useAdditionalFee, additionalFee);
            // The service just added is the last one, so its own ship-to settings are attached at
            // count − 1.
            const qsizetype index = o.internationalShippingServiceCount() - 1;
            o.setUsesSpecialShipToLocations(row.value(key(kQMUsesShipToLocations)).toBool(), index);
            o.setShipToLocations(row.value(key(kQMShipToLocations)).toStringList(), index);
        }
    }

    // Selected names are mapped back to IDs by the first location with that name. A name with no
    // matching location is dropped.
    QStringList shipTo;
    for (const QString& name : m_selectedLocationNames) {
        for (const QVariant& entry : m_availableShipToLocations) {
            const QVariantMap location = entry.toMap();
            if (text(location.value(QStringLiteral("LocationName"))) == name) {
                shipTo << text(location.value(QStringLiteral("LocationID")));
                break;
            }
        }
    }
    o.setShipToLocations(shipTo);
    o.setExcludeLocations(m_excludeLocations);
    return m_currentShippingOptions;
}

// Shows a localized title and message with a single OK button, modal on this panel.
void QMShippingOptionsPanelController::alert(const char* title, const char* message)
{
    dw::AlertRequest request;
    request.messageText = dw::localized(title);
    request.informativeText = dw::localized(message);
    request.buttons = {dw::localized("OK")};
    request.parentWindow = this;
    dw::alertPresenter().runModal(request);
}

bool QMShippingOptionsPanelController::currentOptionsAreValid()
{
    // Gathers first, so every check sees what the controls hold, and the panel's copy is updated
    // as a side effect.
    const QMItemShippingOptions& o = *gatheredCurrentOptions();
    // With local pickup only, every other check is skipped.
    if (o.localPickupOnly())
        return true;
    if (o.internationalShippingServiceCount() > 0 && o.shipToLocations().isEmpty()) {
        alert("Missing Shipping Destination", "If you are offering international shipping services, you have to "
                                              "specify at least one international shipping destination.");
        return false;
    }
    if (o.usesCalculatedShipping() && o.shipFromZipCode().isEmpty()) {
        alert("Missing ZIP Code", "Please specify an originating ZIP Code if you want to use calculated shipping.");
        return false;
    }
    // Both weight fields must be present, and their values must not add up to zero: "0" and "0"
    // fails, while "0" and "8" passes.
    if (o.usesCalculatedShipping() && (o.packagePounds().isEmpty() || o.packageOunces().isEmpty() ||
                                       dw::doubleValue(o.packagePounds()) + dw::doubleValue(o.packageOunces()) == 0)) {
        alert("Missing Package Weight", "Please specify the package weight if you want to use calculated shipping.");
        return false;
    }
    if (o.hasDuplicatedService()) {
        alert("Duplicated shipping service",
              "Each domestic or international shipping service can only be specified once.");
        return false;
    }
    // The only check the seller can override: Continue, button 0, answers true, while Cancel
    // answers false and leaves the sheet open.
    if (o.hasDomesticShippingServiceWithID(kQMFreightShippingServiceID) && !o.isFreightShipping()) {
        dw::AlertRequest request;
        request.messageText = dw::localized("Freight Shipping Warning");
        request.informativeText =
            dw::localized("You have selected a special freight shipping mode which might not be combined with other "
                          "shipping services. eBay therefore might reject your listing. Do you want to continue?");
        request.buttons = {dw::localized("Continue"), dw::localized("Cancel")};
        request.parentWindow = this;
        return dw::alertPresenter().runModal(request).buttonIndex == 0;
    }
    return true;
}

bool QMShippingOptionsPanelController::makeDefaults()
{
    // Amounts are finished before validation, so the checks see what was typed; if an amount is
    // refused, no validation alert appears.
    if (!finishAmountFields() || !currentOptionsAreValid())
        return false;
    // Stores a further copy of the gathered options, not the panel's own object.
    if (QMPreferencesManager::sharedInstance().setDefaultShippingOptions(gatheredCurrentOptions()->copy(), m_siteID))
        return true;
    // The store reports nothing itself; the seller must not believe the defaults were kept.
    alert("Could Not Save Defaults", "The default shipping options could not be saved.");
    return false;
}

void QMShippingOptionsPanelController::doOK()
{
    // An amount that cannot be read stays in the sheet with its word, the amount before kept.
    if (finishAmountFields() && currentOptionsAreValid())
        accept();
}

void QMShippingOptionsPanelController::doCancel()
{
    reject();
}

bool QMShippingOptionsPanelController::canSelectShippingDestinations() const
{
    // Destinations can be chosen when terms are in the description or when any international row
    // is enabled.
    if (m_currentShippingOptions->shippingTermsInDescription())
        return true;
    for (const QVariantMap& row : part(QMShippingScope::International).rows) {
        if (row.value(kEnabled).toBool())
            return true;
    }
    return false;
}

bool QMShippingOptionsPanelController::canSelectShippingDiscount(QMShippingScope scope) const
{
    // Whether profiles are available was fixed in the constructor from whether each profile map is
    // non-empty; the scope's kind of costs picks which flag applies.
    return m_currentShippingOptions->usesCalculatedShipping(scope) ? m_calculatedShippingDiscountAvailable
                                                                   : m_flatShippingDiscountAvailable;
}

bool QMShippingOptionsPanelController::shippingSurchargeVisible() const
{
    // Asks about the fixed service code "UPS" on this site.
    return QMEBayBussinessLogic::shippingSurchargeAvailableOnSiteWithID(dw::integerValue(m_siteID),
                                                                        QStringLiteral("UPS"));
}

bool QMShippingOptionsPanelController::surchargeForDomesticServiceAvailable(int row) const
{
    const ScopePart& domestic = part(QMShippingScope::Domestic);
    // Rows outside the domestic rows answer false. A service index outside the list gives an empty
    // code, just as an unknown service's entry does.
    if (row < 0 || row >= domestic.rows.size())
        return false;
    const QVariantMap& service = domestic.rows.at(row);
    const int index = service.value(key(kQMShippingOptions_serviceIndex)).toInt();
    const QString code = index >= 0 && index < domestic.services.size()
                             ? text(domestic.services.at(index).toMap().value(QStringLiteral("ServiceCode")))
                             : QString();
    // All four must hold: the site offers a surcharge for the code, shipping is not calculated,
    // the row is enabled, and the listing is not local pickup only.
    return QMEBayBussinessLogic::shippingSurchargeAvailableOnSiteWithID(dw::integerValue(m_siteID), code) &&
           !m_currentShippingOptions->usesCalculatedShipping() && service.value(kEnabled).toBool() &&
           !m_currentShippingOptions->localPickupOnly();
}

void QMShippingOptionsPanelController::shipToLocationItemAction(int internationalRow, const QString& locationID)
{
    QList<QVariantMap>& rows = part(QMShippingScope::International).rows;
    if (internationalRow < 0 || internationalRow >= rows.size())
        return;
    QVariantMap& row = rows[internationalRow];
    QStringList locations = row.value(key(kQMShipToLocations)).toStringList();
    // Toggles the ID: a listed ID is removed with all its copies, and one that is not listed is
    // appended.
    if (locations.contains(locationID))
        locations.removeAll(locationID);
    else
        locations << locationID;
    row.insert(key(kQMShipToLocations), locations);
    // A row with locations of its own ships there; without any, it ships where the listing does.
    row.insert(key(kQMUsesShipToLocations), !locations.isEmpty());
    // Refreshes the row's ship-to button after its locations change.
    updateShipToButton(internationalRow);
}

QString QMShippingOptionsPanelController::excludedLocationsCountText(qsizetype count)
{
    // Zero and one have their own texts; any other count goes into the format, so 3 fills "%d"
    // with 3.
    if (count == 0)
        return dw::localized("No shipping destinations excluded.");
    if (count == 1)
        return dw::localized("One shipping destination excluded.");
    return dw::format(dw::localized("%d shipping destination excluded."), int(count));
}

void QMShippingOptionsPanelController::rowChanged(QMShippingScope scope, int row, const QString& name,
                                                  const QVariant& value)
{
    // Changes are ignored while values are being shown, so filling the controls does not write
    // back into the rows.
    if (m_showingValues)
        return;
    QList<QVariantMap>& rows = part(scope).rows;
    // An invalid value removes the key, which gatheredCurrentOptions then reads as "0" or false.
    if (value.isValid())
        rows[row].insert(name, value);
    else
        rows[row].remove(name);
    updateStates();
}

void QMShippingOptionsPanelController::locationCellToggled(int cell, bool checked)
{
    // Changes during showing are ignored, as are cells past the name list.
    if (m_showingValues || cell >= m_locationNames.size())
        return;
    const QString name = m_locationNames.at(cell);
    QStringList selected;
    // Kept in the order of the site's list, whatever order the seller ticks them in.
    for (const QString& location : m_locationNames) {
        // The ticked cell takes its new state and the others keep theirs: with names A, B and C, C
        // selected and A ticked, the result is A, C.
        if (location == name ? checked : m_selectedLocationNames.contains(location))
            selected << location;
    }
    m_selectedLocationNames = selected;
}

void QMShippingOptionsPanelController::excludeLocationToggled(const QString& code, bool checked)
{
    if (m_showingValues)
        return;
    // Checking adds a code at most once; unchecking removes every copy. The count label is updated
    // afterwards.
    if (checked && !m_excludeLocations.contains(code))
        m_excludeLocations << code;
    else if (!checked)
        m_excludeLocations.removeAll(code);
    updateExcludeLocationsCount();
}
