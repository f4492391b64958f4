// The panel's window: its tabs, the service rows and how the controls show and edit the panel's
// values.
#include "panels/QMShippingOptionsPanelController.h"

#include "panels/QMLocalizedAmounts.h"

#include "model/widgets/QMAmountField.h"

#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWFormat.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Localization.h"
#include "platform/widgets/DialogButtons.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The location matrix on the international tab always has at least this many check-box cells, even
// when the site offers fewer locations.
constexpr int kMatrixCellCount = 12;
// Cells fill the matrix row by row, this many to a row: cell 5 goes to grid row 1, column 1 (5 / 4
// and 5 % 4).
constexpr int kMatrixColumns = 4;
// Key of a service row's on/off flag in the row's value map, shared by the row check box,
// showCurrentValues and updateStates.
const QString kEnabled = QStringLiteral("enabled");

// Turns the Latin-1 key constants into QString so they can look up values in a row's QVariantMap.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A field of a measure takes digits and separators only; an amount field takes a currency sign
// too and says itself what it cannot read (QMAmountField).
enum class FieldKind {
    Measure,
    Amount,
};

// Builds a right-aligned field wide enough for `characters` zeros. Only Measure fields get a
// validator here; amount fields are left to QMAmountField through readAmounts.
QLineEdit* newNumberField(QWidget* parent, const QString& objectName, int characters = 8,
                          FieldKind kind = FieldKind::Amount)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    if (kind == FieldKind::Measure)
        field->setValidator(qm::newAmountValidator(field));
    field->setAlignment(Qt::AlignRight);
    // The width is one zero's advance times the character count plus 12 pixels of padding: with a
    // 7-pixel '0' and the default 8 characters, the minimum is 68 and the maximum 88.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + 12);
    field->setMaximumWidth(field->minimumWidth() + 20);
    return field;
}

// Makes a bold, localized column header for the service grid.
QLabel* newHeader(const char* title, QWidget* parent)
{
    auto* label = new QLabel(dw::localized(title), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A control's name on the domestic or the international tab: "domesticFlatRadio", ...
QString scopeName(QMShippingScope scope, const char* base)
{
    return QString::fromLatin1(scope == QMShippingScope::International ? "international" : "domestic") +
           QString::fromLatin1(base);
}

// Adds the zero-based row number to the scoped name: "FeeField", Domestic, row 2 gives
// "domesticFeeField2".
QString rowName(const char* base, QMShippingScope scope, int row)
{
    return scopeName(scope, base) + QString::number(row);
}

} // namespace

// Builds the four tabs in order (domestic, international, package, excluded destinations) and the
// OK, Cancel and "Save as Default" buttons beneath them.
void QMShippingOptionsPanelController::buildWindow()
{
    m_mainTabView = new QTabWidget(this);
    m_mainTabView->setObjectName(QStringLiteral("mainTabView"));
    m_mainTabView->addTab(buildServicesTab(QMShippingScope::Domestic), dw::localized("Domestic"));
    m_mainTabView->addTab(buildServicesTab(QMShippingScope::International), dw::localized("International"));
    m_mainTabView->addTab(buildPackageTab(), dw::localized("Package"));
    m_mainTabView->addTab(buildExcludedDestinationsTab(), dw::localized("Excluded Destinations"));

    const auto buttons = dw::DialogButtons::okCancel(this);
    // The reset role puts the defaults button in the button box apart from OK and Cancel.
    m_makeDefaultsButton = buttons.box->addButton(dw::localized("Save as Default"), QDialogButtonBox::ResetRole);
    m_makeDefaultsButton->setObjectName(QStringLiteral("makeDefaultsButton"));
    m_makeDefaultsButton->setToolTip(dw::localized("New listings of this site start with these shipping options."));
    // From the preferences, OK itself stores the defaults.
    m_makeDefaultsButton->setVisible(!m_invokedFromPreferencesPanel);
    connect(m_makeDefaultsButton, &QPushButton::clicked, this, [this] { makeDefaults(); });
    connect(buttons.cancel, &QPushButton::clicked, this, &QMShippingOptionsPanelController::doCancel);
    connect(buttons.ok, &QPushButton::clicked, this, &QMShippingOptionsPanelController::doOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_mainTabView, 1);
    layout->addWidget(buttons.box);
}

// The item data 0 to 3 are the insurance option values; showCurrentValues finds the stored option
// by this data, and a choice passes it to insuranceOptionChanged.
QComboBox* QMShippingOptionsPanelController::buildInsurancePopup(QWidget* tab, const QString& objectName)
{
    auto* popup = new QComboBox(tab);
    popup->setObjectName(objectName);
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popup->addItem(dw::localized("Not offered"), 0);
    popup->addItem(dw::localized("Optional"), 1);
    popup->addItem(dw::localized("Required"), 2);
    popup->addItem(dw::localized("Included in shipping and handling"), 3);
    return popup;
}

QSize QMShippingOptionsPanelController::windowSizeForAllTabs() const
{
    // The tab view asks for the room of its largest page; the buttons and margins come around it.
    return sizeHint().expandedTo(QSize(500, 0)).expandedTo(minimumSizeHint());
}

// Builds one services tab: the flat or calculated choice, a header row plus one grid row per entry
// of the scope's rowWidgets, the handling, discount and insurance form, then the domestic check
// boxes or the international location matrix.
QWidget* QMShippingOptionsPanelController::buildServicesTab(QMShippingScope scope)
{
    const bool domestic = scope == QMShippingScope::Domestic;
    ScopePart& p = part(scope);
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);

    auto* method = new QHBoxLayout;
    method->addWidget(new QLabel(dw::localized("Shipping cost:"), tab));
    auto* flat = new QRadioButton(dw::localized("Flat: same cost to all buyers"), tab);
    flat->setObjectName(scopeName(scope, "FlatRadio"));
    auto* calculated = new QRadioButton(dw::localized("Calculated: cost varies by buyer location"), tab);
    calculated->setObjectName(scopeName(scope, "CalculatedRadio"));
    // A site without calculated fees leaves only the flat choice clickable.
    calculated->setEnabled(m_allowsCalculatedFees);
    // The button ids are the meaning of the choice: 0 is flat, 1 is calculated, and
    // showCurrentValues checks the button by the same ids.
    p.shippingMethodMatrix = new QButtonGroup(tab);
    p.shippingMethodMatrix->addButton(flat, 0);
    p.shippingMethodMatrix->addButton(calculated, 1);
    method->addWidget(flat);
    method->addWidget(calculated);
    method->addStretch(1);
    layout->addLayout(method);
    // idClicked comes from user clicks only. The method is stored first, so the discount pop-up is
    // refilled from the matching profile set and updateStates reads the new method.
    connect(p.shippingMethodMatrix, &QButtonGroup::idClicked, this, [this, scope](int id) {
        if (m_showingValues)
            return;
        m_currentShippingOptions->setUsesCalculatedShipping(scope, id == 1);
        updateShippingDiscountPopup(part(scope).shippingDiscountPopup, id == 1,
                                    m_currentShippingOptions->shippingDiscountProfileID(scope));
        updateStates();
    });

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(newHeader("Service", tab), 0, 1);
    grid->addWidget(newHeader("Cost", tab), 0, 2);
    auto* additionalHeader = newHeader("Each additional item", tab);
    grid->addWidget(additionalHeader, 0, 3, 1, 2);
    // The header joins the column's widgets so that showCurrentValues hides it together with each
    // row's check box and field.
    m_additionalFeeColumn << additionalHeader;
    if (domestic) {
        auto* surchargeHeader = newHeader("Surcharge", tab);
        grid->addWidget(surchargeHeader, 0, 5, 1, 2);
        m_surchargeColumn << surchargeHeader;
    } else {
        grid->addWidget(newHeader("Ships to", tab), 0, 5);
    }
    // Grid row 0 holds the headers, so service row n goes on grid line n + 1.
    for (int row = 0; row < int(p.rowWidgets.size()); ++row)
        buildServiceRow(scope, row, grid, row + 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // The domestic and international fields get different object names but share the same getter
    // and setter, told apart by scope.
    p.handlingCostsField = newNumberField(tab, domestic ? QStringLiteral("packagingHandlingCostsField")
                                                        : QStringLiteral("packagingHandlingCostsInternationalField"));
    readAmounts(
        p.handlingCostsField, [this, scope] { return m_currentShippingOptions->packagingHandlingCosts(scope); },
        [this, scope](const QString& amount) {
            // An emptied field is stored as "0", not as an empty string.
            m_currentShippingOptions->setPackagingHandlingCosts(scope, amount.isEmpty() ? QStringLiteral("0") : amount);
        });
    form->addRow(dw::localized("Handling cost:"), p.handlingCostsField);
    // The field and its form label are kept together so updateStates can show or hide the whole
    // handling row.
    m_calculatedOnlyWidgets << p.handlingCostsField << form->labelForField(p.handlingCostsField);
    p.shippingDiscountPopup = new QComboBox(tab);
    p.shippingDiscountPopup->setObjectName(scopeName(scope, "ShippingDiscountPopup"));
    p.shippingDiscountPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for the user's choice, not for setCurrentIndex, so refilling the pop-up
    // stores nothing; the stored value is the item's profile ID.
    connect(p.shippingDiscountPopup, &QComboBox::activated, this, [this, scope](int index) {
        m_currentShippingOptions->setShippingDiscountProfileID(
            scope, part(scope).shippingDiscountPopup->itemData(index).toString());
    });
    form->addRow(dw::localized("Shipping discount:"), p.shippingDiscountPopup);
    p.insuranceOptionPopup = buildInsurancePopup(tab, domestic ? QStringLiteral("insuranceOptionPopup")
                                                               : QStringLiteral("internationalInsuranceOptionPopup"));
    p.insuranceFeeField = newNumberField(tab, domestic ? QStringLiteral("insuranceFeeField")
                                                       : QStringLiteral("insuranceFeeInternationalField"));
    connect(p.insuranceOptionPopup, &QComboBox::activated, this, [this, scope](int index) {
        insuranceOptionChanged(scope, part(scope).insuranceOptionPopup->itemData(index).toInt());
    });
    readAmounts(
        p.insuranceFeeField, [this, scope] { return m_currentShippingOptions->insuranceFee(scope); },
        [this, scope](const QString& amount) {
            // As with the handling cost, clearing the fee stores "0".
            m_currentShippingOptions->setInsuranceFee(scope, amount.isEmpty() ? QStringLiteral("0") : amount);
        });
    auto* insurance = new QHBoxLayout;
    insurance->addWidget(p.insuranceOptionPopup);
    insurance->addWidget(new QLabel(dw::localized("Fee:"), tab));
    insurance->addWidget(p.insuranceFeeField);
    insurance->addStretch(1);
    form->addRow(dw::localized("Insurance:"), insurance);
    layout->addLayout(form);

    // Only the domestic tab has the pickup and terms check boxes, and only the international tab
    // has the location matrix; the member pointers of the other kind are set by one of the two
    // calls only.
    if (domestic)
        buildPickupAndTermsChoices(tab, layout);
    else
        buildShipToLocationsMatrix(tab, layout);
    layout->addStretch(1);
    return tab;
}

void QMShippingOptionsPanelController::buildPickupAndTermsChoices(QWidget* tab, QVBoxLayout* layout)
{
    m_localPickupCheckbox = new QCheckBox(dw::localized("Local pickup only: the buyer collects the item"), tab);
    m_localPickupCheckbox->setObjectName(QStringLiteral("localPickupCheckbox"));
    // The check is stored and updateStates runs only for user changes; while showCurrentValues
    // sets the box, m_showingValues makes the handler return at once.
    connect(m_localPickupCheckbox, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_showingValues)
            return;
        m_currentShippingOptions->setLocalPickupOnly(checked);
        updateStates();
    });
    m_termsSeeDescriptionCheckbox = new QCheckBox(dw::localized("Shipping terms are in the item description"), tab);
    m_termsSeeDescriptionCheckbox->setObjectName(QStringLiteral("termsSeeDescriptionCheckbox"));
    // Sites that require a domestic service do not take the terms from the description.
    m_termsSeeDescriptionCheckbox->setVisible(!m_siteRequiresDomesticShippingService);
    connect(m_termsSeeDescriptionCheckbox, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_showingValues)
            return;
        m_currentShippingOptions->setShippingTermsInDescription(checked);
        updateStates();
    });
    layout->addWidget(m_localPickupCheckbox);
    layout->addWidget(m_termsSeeDescriptionCheckbox);
}

// Wraps the location cells in a group box; the grid is given to m_shipToLocationsMatrix here,
// before fillShipToLocationsMatrix fetches it from that widget.
void QMShippingOptionsPanelController::buildShipToLocationsMatrix(QWidget* tab, QVBoxLayout* layout)
{
    auto* destinations = new QGroupBox(dw::localized("Ships to (all international services)"), tab);
    m_shipToLocationsMatrix = new QWidget(destinations);
    m_shipToLocationsMatrix->setObjectName(QStringLiteral("shipTolocationsMatrix"));
    auto* matrix = new QGridLayout(m_shipToLocationsMatrix);
    matrix->setContentsMargins(0, 0, 0, 0);
    auto* box = new QVBoxLayout(destinations);
    box->addWidget(m_shipToLocationsMatrix);
    layout->addWidget(destinations);
    fillShipToLocationsMatrix();
}

QWidget* QMShippingOptionsPanelController::buildPackageTab()
{
    auto* tab = new QWidget;
    // Kept so updateStates can find this tab's index and hide or show it.
    m_packageTab = tab;
    auto* layout = new QVBoxLayout(tab);
    auto* note = new QLabel(dw::localized("With calculated shipping, eBay works out the cost from the package and "
                                          "where it ships from."),
                            tab);
    note->setWordWrap(true);
    layout->addWidget(note);

    // All package controls sit in this one widget, so updateStates enables or disables them at
    // once.
    m_packageBox = new QWidget(tab);
    m_packageBox->setObjectName(QStringLiteral("packageBox"));
    auto* form = new QFormLayout(m_packageBox);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setContentsMargins(0, 0, 0, 0);
    m_shippingPackagesPopup = new QComboBox(m_packageBox);
    m_shippingPackagesPopup->setObjectName(QStringLiteral("shippingPackagesPopup"));
    m_shippingPackagesPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_shippingPackagesPopup, &QComboBox::activated, this, [this](int index) {
        // Item data in the default user role holds the shipping type; fillPackagesPopup puts the
        // package value in UserRole + 1.
        m_currentShippingOptions->setShippingType(m_shippingPackagesPopup->itemData(index).toLongLong());
    });
    form->addRow(dw::localized("Package type:"), m_shippingPackagesPopup);

    // Returns a textEdited slot bound to one setter of the shipping options, so each dimension and
    // weight field writes to its own member.
    auto measureSetter = [this](void (QMItemShippingOptions::*setter)(const QString&)) {
        return [this, setter](const QString& typed) {
            const QString measure = qm::storedMeasureFromTypedText(typed);
            (m_currentShippingOptions.get()->*setter)(measure.isNull() ? QStringLiteral("") : measure);
        };
    };
    auto* dimensions = new QHBoxLayout;
    // Adds label, field and unit label for one dimension to the shared row; the unit text is set
    // later from m_lengthUnit by showCurrentValues.
    auto addDimension = [&](const char* title, const QString& name,
                            void (QMItemShippingOptions::*setter)(const QString&)) {
        auto* field = newNumberField(m_packageBox, name, 5, FieldKind::Measure);
        connect(field, &QLineEdit::textEdited, this, measureSetter(setter));
        auto* label = new QLabel(dw::localized(title), m_packageBox);
        label->setBuddy(field);
        dimensions->addWidget(label);
        dimensions->addWidget(field);
        auto* unit = new QLabel(m_packageBox);
        m_lengthUnitLabels << unit;
        dimensions->addWidget(unit);
        dimensions->addSpacing(8);
        return field;
    };
    m_packageLengthField =
        addDimension("Length", QStringLiteral("packageLengthField"), &QMItemShippingOptions::setPackageLength);
    m_packageWidthField =
        addDimension("Width", QStringLiteral("packageWidthField"), &QMItemShippingOptions::setPackageWidth);
    m_packageDepthField =
        addDimension("Depth", QStringLiteral("packageDepthField"), &QMItemShippingOptions::setPackageDepth);
    dimensions->addStretch(1);
    form->addRow(dw::localized("Dimensions:"), dimensions);

    auto* weight = new QHBoxLayout;
    m_packagePoundsField = newNumberField(m_packageBox, QStringLiteral("packagePoundsField"), 5, FieldKind::Measure);
    connect(m_packagePoundsField, &QLineEdit::textEdited, this,
            measureSetter(&QMItemShippingOptions::setPackagePounds));
    // The unit labels are created empty and filled from m_weightMayorUnit and m_weightMinorUnit in
    // showCurrentValues.
    m_weightMayorUnitLabel = new QLabel(m_packageBox);
    m_packageOuncesField = newNumberField(m_packageBox, QStringLiteral("packageOuncesField"), 5, FieldKind::Measure);
    connect(m_packageOuncesField, &QLineEdit::textEdited, this,
            measureSetter(&QMItemShippingOptions::setPackageOunces));
    m_weightMinorUnitLabel = new QLabel(m_packageBox);
    weight->addWidget(m_packagePoundsField);
    weight->addWidget(m_weightMayorUnitLabel);
    weight->addSpacing(8);
    weight->addWidget(m_packageOuncesField);
    weight->addWidget(m_weightMinorUnitLabel);
    weight->addStretch(1);
    form->addRow(dw::localized("Weight:"), weight);

    m_shipFromZipField = new QLineEdit(m_packageBox);
    m_shipFromZipField->setObjectName(QStringLiteral("shipFromZipField"));
    m_shipFromZipField->setMaxLength(16);
    // The ZIP field is limited to 16 characters and is about twelve zeros wide.
    m_shipFromZipField->setMaximumWidth(m_shipFromZipField->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    connect(m_shipFromZipField, &QLineEdit::textEdited, this,
            [this](const QString& zip) { m_currentShippingOptions->setShipFromZipCode(zip.trimmed()); });
    form->addRow(dw::localized("Ships from ZIP code:"), m_shipFromZipField);

    layout->addWidget(m_packageBox);
    layout->addStretch(1);
    // Runs after the popup exists, because it fills m_shippingPackagesPopup directly.
    fillPackagesPopup();
    return tab;
}

QWidget* QMShippingOptionsPanelController::buildExcludedDestinationsTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(
        new QLabel(dw::localized("Buyers in the ticked regions and countries cannot buy the item:"), tab));
    m_locationFilterField = new QLineEdit(tab);
    m_locationFilterField->setObjectName(QStringLiteral("locationFilterField"));
    m_locationFilterField->setPlaceholderText(dw::localized("Search"));
    m_locationFilterField->setClearButtonEnabled(true);
    // Each change of the search text rebuilds the list for the new filter.
    connect(m_locationFilterField, &QLineEdit::textChanged, this, [this] { reloadExcludeLocations(); });
    m_excludeLocationsTableView = new QListWidget(tab);
    m_excludeLocationsTableView->setObjectName(QStringLiteral("excludeLocationsTableView"));
    // Rows are ticked through their check boxes rather than selected.
    m_excludeLocationsTableView->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_excludeLocationsTableView, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The location code was stored in Qt::UserRole by reloadExcludeLocations; the check state
        // becomes the exclude flag.
        excludeLocationToggled(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    m_locationCountField = new QLabel(tab);
    m_locationCountField->setObjectName(QStringLiteral("locationCountField"));
    layout->addWidget(m_locationFilterField);
    layout->addWidget(m_excludeLocationsTableView, 1);
    layout->addWidget(m_locationCountField);
    return tab;
}

// Builds one service row at grid line `line`: the on/off check box, service pop-up, fee and
// additional-fee widgets, then either a ship-to button with its menu (international) or surcharge
// widgets (domestic), and finally connects them.
void QMShippingOptionsPanelController::buildServiceRow(QMShippingScope scope, int row, QGridLayout* grid, int line)
{
    QWidget* parent = grid->parentWidget();
    ServiceRowWidgets& w = part(scope).rowWidgets[row];
    // The check box shows the row number starting at 1, while object names use row starting at 0.
    w.enabled = new QCheckBox(QString::number(row + 1), parent);
    w.enabled->setObjectName(rowName("ServiceCheckbox", scope, row));
    w.service = new QComboBox(parent);
    w.service->setObjectName(rowName("ServicePopup", scope, row));
    // The closed pop-up asks for room for 26 characters and then takes the column's spare width,
    // since column 1 is the stretching one.
    w.service->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    w.service->setMinimumContentsLength(26);
    w.service->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    w.fee = newNumberField(parent, rowName("FeeField", scope, row));
    w.useAdditionalFee = new QCheckBox(parent);
    w.useAdditionalFee->setObjectName(rowName("AdditionalFeeCheckbox", scope, row));
    w.additionalFee = newNumberField(parent, rowName("AdditionalFeeField", scope, row));
    m_additionalFeeColumn << w.useAdditionalFee << w.additionalFee;
    grid->addWidget(w.enabled, line, 0);
    grid->addWidget(w.service, line, 1);
    grid->addWidget(w.fee, line, 2);
    grid->addWidget(w.useAdditionalFee, line, 3);
    grid->addWidget(w.additionalFee, line, 4);
    if (scope == QMShippingScope::International) {
        // A push button keeps its menu's arrow beside the title, never over it.
        w.shipTo = new QPushButton(parent);
        // These names count from 1: row 0 gives "shipToLocationsPopup1", while its check box is
        // "internationalServiceCheckbox0".
        w.shipTo->setObjectName(QStringLiteral("shipToLocationsPopup%1").arg(row + 1));
        w.shipTo->setAutoDefault(false);
        w.shipTo->setMinimumWidth(w.shipTo->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);
        w.shipTo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        w.shipToMenu = new QMenu(w.shipTo);
        w.shipToMenu->setObjectName(QStringLiteral("shipToLocationsMenu%1").arg(row + 1));
        // The menu holds one checkable action per available location, with the location ID as its
        // data; updateShipToMenu later sets the checks from the row's values.
        for (const QVariant& entry : m_availableShipToLocations) {
            const QVariantMap location = entry.toMap();
            QAction* action = w.shipToMenu->addAction(location.value(QStringLiteral("LocationName")).toString());
            const QString id = location.value(QStringLiteral("LocationID")).toString();
            action->setData(id);
            action->setCheckable(true);
            // Each action captures its row and location ID, so a choice goes straight to
            // shipToLocationItemAction for that pair.
            connect(action, &QAction::triggered, this, [this, row, id] { shipToLocationItemAction(row, id); });
        }
        // The check marks are refreshed from the stored row each time the menu opens, so they
        // follow changes made anywhere else.
        connect(w.shipToMenu, &QMenu::aboutToShow, this, [this, row] { updateShipToMenu(row); });
        w.shipTo->setMenu(w.shipToMenu);
        grid->addWidget(w.shipTo, line, 5);
    } else {
        // Surcharge widgets exist only on domestic rows; connectServiceRow and the display code
        // test useSurchargeFee before using them.
        w.useSurchargeFee = new QCheckBox(parent);
        w.useSurchargeFee->setObjectName(rowName("SurchargeCheckbox", scope, row));
        w.surchargeFee = newNumberField(parent, rowName("SurchargeField", scope, row));
        m_surchargeColumn << w.useSurchargeFee << w.surchargeFee;
        grid->addWidget(w.useSurchargeFee, line, 5);
        grid->addWidget(w.surchargeFee, line, 6);
    }
    connectServiceRow(scope, row);
}

// Lets a QMAmountField read the line edit: `stored` supplies the stored amount,
// qm::typedTextFromStoredAmount turns it into text, and `store` receives both edited and refused
// amounts.
void QMShippingOptionsPanelController::readAmounts(QLineEdit* field, const std::function<QString()>& stored,
                                                   const std::function<void(const QString&)>& store)
{
    auto* reader = new QMAmountField(field, stored, &qm::typedTextFromStoredAmount);
    connect(reader, &QMAmountField::amountEdited, this, store);
    connect(reader, &QMAmountField::amountRefused, this, store);
    // Kept so finishAmountFields can reach every amount reader in the panel.
    m_amountFields << reader;
}

// Finishes every amount reader and reports false if any of them refused what was typed.
bool QMShippingOptionsPanelController::finishAmountFields()
{
    bool readable = true;
    for (QMAmountField* field : std::as_const(m_amountFields)) {
        field->finish();
        // takeRefusal comes first so that it is called, and its refusal taken, for every field
        // even after one has already failed; with `readable` first, the && would skip the later
        // fields.
        readable = !field->takeRefusal() && readable;
    }
    return readable;
}

void QMShippingOptionsPanelController::connectServiceRow(QMShippingScope scope, int row)
{
    ServiceRowWidgets& w = part(scope).rowWidgets[row];
    // Row amounts are read lazily from part(scope).rows, so the reader always sees the row's
    // current map, and an emptied field is passed to rowChanged as an invalid QVariant rather than
    // as "0".
    const auto readRowAmounts = [this, scope, row](QLineEdit* field, const char* name) {
        readAmounts(
            field, [this, scope, row, name] { return part(scope).rows.at(row).value(key(name)).toString(); },
            [this, scope, row, name](const QString& amount) {
                rowChanged(scope, row, key(name), amount.isEmpty() ? QVariant() : QVariant(amount));
            });
    };
    // Makes a toggled slot that writes the check state under the given row key.
    auto flagSetter = [this, scope, row](const QString& name) {
        return [this, scope, row, name](bool checked) { rowChanged(scope, row, name, checked); };
    };
    connect(w.enabled, &QCheckBox::toggled, this, flagSetter(kEnabled));
    connect(w.service, &QComboBox::currentIndexChanged, this, [this, scope, row](int index) {
        // A pop-up left with no selection reports index -1; it is stored as 0.
        rowChanged(scope, row, key(kQMShippingOptions_serviceIndex), qMax(index, 0));
    });
    readRowAmounts(w.fee, kQMShippingOptions_serviceFee);
    connect(w.useAdditionalFee, &QCheckBox::toggled, this, flagSetter(key(kQMShippingOptions_useServiceAdditionalFee)));
    readRowAmounts(w.additionalFee, kQMShippingOptions_serviceAdditionalFee);
    // Only domestic rows have surcharge widgets (see buildServiceRow), so only they get these
    // connections.
    if (w.useSurchargeFee) {
        connect(w.useSurchargeFee, &QCheckBox::toggled, this, flagSetter(key(kQMShippingOptions_useSurchargeFee)));
        readRowAmounts(w.surchargeFee, kQMShippingOptions_surchargeFee);
    }
}

void QMShippingOptionsPanelController::fillServicePopups()
{
    // Signals are blocked while the pop-up is cleared and refilled, so the index changes along the
    // way do not reach rowChanged through currentIndexChanged.
    auto fill = [](QComboBox* popup, const QVariantList& services) {
        const QSignalBlocker blocker(popup);
        popup->clear();
        int widest = 0;
        for (const QVariant& entry : services) {
            const QString name = entry.toMap().value(QStringLiteral("ServiceName")).toString();
            popup->addItem(name);
            // Tracks the widest service name in pixels to size the open list.
            widest = qMax(widest, popup->fontMetrics().horizontalAdvance(name));
        }
        // The closed pop-up keeps the row narrow; its list shows the names in full.
        popup->view()->setMinimumWidth(widest + 40);
    };
    // Every row of a scope gets the same list of that scope's services.
    for (ScopePart& p : m_parts) {
        for (ServiceRowWidgets& w : p.rowWidgets)
            fill(w.service, p.services);
    }
}

void QMShippingOptionsPanelController::fillPackagesPopup()
{
    // Without calculated fees the popup is left empty; the package tab is then hidden by
    // updateStates unless the options already need package information.
    if (!m_allowsCalculatedFees)
        return;
    const QVariantList packages =
        QMSiteDescriptionManager::sharedInstance().allowedShippingPackagesForSiteID(dw::integerValue(m_siteID));
    // An empty package list leaves the popup's current items as they are.
    if (packages.isEmpty())
        return;
    const QSignalBlocker blocker(m_shippingPackagesPopup);
    m_shippingPackagesPopup->clear();
    for (const QVariant& entry : packages) {
        const QVariantMap package = entry.toMap();
        m_shippingPackagesPopup->addItem(dw::localized(package.value(QStringLiteral("description")).toString()),
                                         package.value(QStringLiteral("shippingType")).toLongLong());
        // The package value goes in the role after the shipping type so both can be read from one
        // item.
        m_shippingPackagesPopup->setItemData(m_shippingPackagesPopup->count() - 1,
                                             package.value(QStringLiteral("shippingPackage")), Qt::UserRole + 1);
    }
}

void QMShippingOptionsPanelController::fillShipToLocationsMatrix()
{
    // Relies on buildShipToLocationsMatrix having given the widget a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(m_shipToLocationsMatrix->layout());
    // The cell count is the larger of 12 and the location count: with 5 locations there are 12
    // cells, and cells 5 to 11 get empty titles and are hidden by updateLocationMatrixCells.
    const int count = qMax<int>(kMatrixCellCount, m_locationNames.isEmpty() ? int(m_availableShipToLocations.size())
                                                                            : int(m_locationNames.size()));
    for (int cell = 0; cell < count; ++cell) {
        const QString name =
            cell < m_availableShipToLocations.size()
                ? m_availableShipToLocations.at(cell).toMap().value(QStringLiteral("LocationName")).toString()
                : QString();
        auto* box = new QCheckBox(name, m_shipToLocationsMatrix);
        box->setObjectName(QStringLiteral("shipToLocationCell%1").arg(cell));
        // Each cell captures its own index, so a toggle reaches locationCellToggled with the
        // cell's position.
        connect(box, &QCheckBox::toggled, this, [this, cell](bool checked) { locationCellToggled(cell, checked); });
        grid->addWidget(box, cell / kMatrixColumns, cell % kMatrixColumns);
        m_shipToLocationCells << box;
    }
}

// Refills a discount pop-up from the flat or the calculated profile map and selects the profile
// with the given ID, falling back to index 0.
void QMShippingOptionsPanelController::updateShippingDiscountPopup(QComboBox* popup, bool calculated,
                                                                   const QString& selectedProfileID)
{
    const QVariantMap& profiles = calculated ? m_calculatedShippingDiscountProfiles : m_flatShippingDiscountProfiles;
    const QSignalBlocker blocker(popup);
    popup->clear();
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    // QVariantMap is sorted by key, so the groups are listed in their name order, each title
    // followed by its profiles.
    for (auto group = profiles.begin(); group != profiles.end(); ++group) {
        popup->addItem(group.key());
        // Group titles only head their profiles; they cannot be chosen.
        if (model)
            model->item(popup->count() - 1)->setEnabled(false);
        for (const QVariant& profile : group.value().toList()) {
            // Profiles are indented under their group title and carry their profile ID as item
            // data; group titles carry no data.
            popup->addItem(QStringLiteral("  ") + dw::valueForKey(profile, QStringLiteral("displayName")).toString(),
                           dw::valueForKey(profile, QStringLiteral("profileID")).toString());
        }
    }
    int selected = 0;
    // An empty ID selects nothing but index 0; otherwise the last enabled item whose data equals
    // the ID is chosen.
    if (!selectedProfileID.isEmpty()) {
        for (int i = 0; i < popup->count(); ++i) {
            if (popup->itemData(i).toString() == selectedProfileID && model && model->item(i)->isEnabled())
                selected = i;
        }
    }
    popup->setCurrentIndex(selected);
}

// Checks each menu action whose location ID is in the row's stored ship-to list and enables every
// action.
void QMShippingOptionsPanelController::updateShipToMenu(int row)
{
    const ScopePart& international = part(QMShippingScope::International);
    const QStringList locations = international.rows.at(row).value(key(kQMShipToLocations)).toStringList();
    for (QAction* action : international.rowWidgets[row].shipToMenu->actions()) {
        action->setChecked(locations.contains(action->data().toString()));
        action->setEnabled(true);
    }
}

// Sets the ship-to button's title and tooltip from the row's stored locations, then syncs the menu
// checks.
void QMShippingOptionsPanelController::updateShipToButton(int row)
{
    const ScopePart& international = part(QMShippingScope::International);
    const QVariantMap& service = international.rows.at(row);
    const QStringList locations = service.value(key(kQMShipToLocations)).toStringList();
    QStringList names;
    // Names are collected in the order of the available locations; stored IDs that match no
    // available location are left out.
    for (const QVariant& entry : m_availableShipToLocations) {
        const QVariantMap location = entry.toMap();
        if (locations.contains(location.value(QStringLiteral("LocationID")).toString()))
            names << location.value(QStringLiteral("LocationName")).toString();
    }
    QString title;
    // With ship-to locations off or no matching names, the title is "Same as below"; one name is
    // shown as it is; three names give the "%d locations" text with 3.
    if (!service.value(key(kQMUsesShipToLocations)).toBool() || names.isEmpty())
        title = dw::localized("Same as below");
    else if (names.size() == 1)
        title = names.first();
    else
        title = dw::format(dw::localized("%d locations"), int(names.size()));
    QPushButton* button = international.rowWidgets[row].shipTo;
    button->setText(title);
    button->setToolTip(names.join(QStringLiteral(", ")));
    updateShipToMenu(row);
}

// Copies the stored options into every control. m_showingValues is held true meanwhile, so the
// handlers that check it ignore the changes it makes.
void QMShippingOptionsPanelController::showCurrentValues()
{
    m_showingValues = true;
    const QMItemShippingOptions& o = *m_currentShippingOptions;
    // The service pop-ups are filled first, because the row loop below chooses their indexes by
    // position.
    fillServicePopups();
    const auto selectOption = [](QComboBox* popup, qint64 option) {
        // Insurance items carry int data, so the stored option is matched as an int; an unknown
        // option selects the first item.
        const int index = popup->findData(int(option));
        popup->setCurrentIndex(index < 0 ? 0 : index);
    };
    for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
        ScopePart& p = part(scope);
        for (int row = 0; row < int(p.rowWidgets.size()); ++row) {
            const QVariantMap& values = p.rows.at(row);
            ServiceRowWidgets& w = p.rowWidgets[row];
            w.enabled->setChecked(values.value(kEnabled).toBool());
            // The stored index is clamped to the list: a stored 30 with 10 services selects 9, and
            // an empty pop-up gets -1.
            w.service->setCurrentIndex(
                w.service->count() > 0
                    ? qBound(0, values.value(key(kQMShippingOptions_serviceIndex)).toInt(), w.service->count() - 1)
                    : -1);
            w.fee->setText(qm::typedTextFromStoredAmount(values.value(key(kQMShippingOptions_serviceFee)).toString()));
            w.useAdditionalFee->setChecked(values.value(key(kQMShippingOptions_useServiceAdditionalFee)).toBool());
            w.additionalFee->setText(
                qm::typedTextFromStoredAmount(values.value(key(kQMShippingOptions_serviceAdditionalFee)).toString()));
            if (w.useSurchargeFee) {
                w.useSurchargeFee->setChecked(values.value(key(kQMShippingOptions_useSurchargeFee)).toBool());
                const QVariant surcharge = values.value(key(kQMShippingOptions_surchargeFee));
                // A surcharge that is not in the row's map leaves the field empty rather than
                // passing a converted empty value.
                w.surchargeFee->setText(surcharge.isValid() ? qm::typedTextFromStoredAmount(surcharge.toString())
                                                            : QString());
            }
            if (w.shipTo)
                updateShipToButton(row);
        }
        // Checking a button from code does not emit idClicked, so the method stays as stored.
        p.shippingMethodMatrix->button(o.usesCalculatedShipping(scope) ? 1 : 0)->setChecked(true);
        p.handlingCostsField->setText(qm::typedTextFromStoredAmount(o.packagingHandlingCosts(scope)));
        updateShippingDiscountPopup(p.shippingDiscountPopup, o.usesCalculatedShipping(scope),
                                    o.shippingDiscountProfileID(scope));
        selectOption(p.insuranceOptionPopup, o.insuranceOption(scope));
        p.insuranceFeeField->setText(qm::typedTextFromStoredAmount(o.insuranceFee(scope)));
    }
    m_localPickupCheckbox->setChecked(o.localPickupOnly());
    m_termsSeeDescriptionCheckbox->setChecked(o.shippingTermsInDescription());
    // A cell is checked only when it has a location name and that name is among the selected ones;
    // cells past the names stay unchecked.
    for (int cell = 0; cell < m_shipToLocationCells.size(); ++cell) {
        m_shipToLocationCells.at(cell)->setChecked(cell < m_locationNames.size() &&
                                                   m_selectedLocationNames.contains(m_locationNames.at(cell)));
    }

    // The item whose shipping type matches is selected; with no match the popup keeps its current
    // item.
    for (int i = 0; i < m_shippingPackagesPopup->count(); ++i) {
        if (m_shippingPackagesPopup->itemData(i).toLongLong() == o.shippingType())
            m_shippingPackagesPopup->setCurrentIndex(i);
    }
    m_packageLengthField->setText(qm::typedTextFromStoredMeasure(o.packageLength()));
    m_packageWidthField->setText(qm::typedTextFromStoredMeasure(o.packageWidth()));
    m_packageDepthField->setText(qm::typedTextFromStoredMeasure(o.packageDepth()));
    m_packagePoundsField->setText(qm::typedTextFromStoredMeasure(o.packagePounds()));
    m_packageOuncesField->setText(qm::typedTextFromStoredMeasure(o.packageOunces()));
    m_shipFromZipField->setText(o.shipFromZipCode());
    for (QLabel* unit : m_lengthUnitLabels)
        unit->setText(m_lengthUnit);
    m_weightMayorUnitLabel->setText(m_weightMayorUnit);
    m_weightMinorUnitLabel->setText(m_weightMinorUnit);

    // Column visibility is set here, not in updateStates, so the additional-fee and surcharge
    // columns change only when values are shown.
    for (QWidget* widget : m_additionalFeeColumn)
        widget->setVisible(m_allowsAdditionalFees);
    for (QWidget* widget : m_surchargeColumn)
        widget->setVisible(shippingSurchargeVisible());
    reloadExcludeLocations();
    // The flag is cleared before updateStates, and updateStates runs after every control holds its
    // value, so enabled states follow the values just shown.
    m_showingValues = false;
    updateStates();
}

// Sets which controls are enabled or visible from the current options; it changes no stored value,
// so it can be run after any edit.
void QMShippingOptionsPanelController::updateStates()
{
    const QMItemShippingOptions& o = *m_currentShippingOptions;
    for (const QMShippingScope scope : {QMShippingScope::Domestic, QMShippingScope::International}) {
        ScopePart& p = part(scope);
        const bool calculated = o.usesCalculatedShipping(scope);
        for (int row = 0; row < int(p.rowWidgets.size()); ++row) {
            const QVariantMap& values = p.rows.at(row);
            ServiceRowWidgets& w = p.rowWidgets[row];
            const bool enabled = values.value(kEnabled).toBool();
            w.service->setEnabled(enabled);
            // With calculated shipping eBay works the costs out; the typed ones would not count.
            w.fee->setEnabled(enabled && !calculated);
            w.useAdditionalFee->setEnabled(enabled && !calculated);
            w.additionalFee->setEnabled(enabled && !calculated &&
                                        values.value(key(kQMShippingOptions_useServiceAdditionalFee)).toBool());
            if (w.useSurchargeFee) {
                // The surcharge check box depends on surchargeForDomesticServiceAvailable(row)
                // alone, not on the row's on/off check box.
                const bool surcharge = surchargeForDomesticServiceAvailable(row);
                w.useSurchargeFee->setEnabled(surcharge);
                w.surchargeFee->setEnabled(surcharge && values.value(key(kQMShippingOptions_useSurchargeFee)).toBool());
            }
            if (w.shipTo)
                w.shipTo->setEnabled(enabled);
        }
        // Handling costs can be edited only under calculated shipping, the reverse of the row
        // fees.
        p.handlingCostsField->setEnabled(calculated);
        p.insuranceFeeField->setEnabled(o.needsInsuranceFee(scope));
        p.shippingDiscountPopup->setEnabled(canSelectShippingDiscount(scope));
    }
    m_packageBox->setEnabled(o.needsPackageInfo());
    // Without calculated shipping on the site, handling costs and the package mean nothing to eBay;
    // options brought from another site that use it still show them, so they can be switched off.
    const bool calculatedInUse = m_allowsCalculatedFees || o.needsPackageInfo();
    for (QWidget* widget : m_calculatedOnlyWidgets)
        widget->setVisible(calculatedInUse);
    // The package tab is found by the widget kept in buildPackageTab, so hiding it does not depend
    // on the tab order.
    m_mainTabView->setTabVisible(m_mainTabView->indexOf(m_packageTab), calculatedInUse);
    updateLocationMatrixCells();
}

// Enables cells only when destinations can be chosen and the cell has a location name; nameless
// cells are hidden.
void QMShippingOptionsPanelController::updateLocationMatrixCells()
{
    const bool destinations = canSelectShippingDestinations();
    for (int cell = 0; cell < m_shipToLocationCells.size(); ++cell) {
        QCheckBox* box = m_shipToLocationCells.at(cell);
        const bool used = cell < m_locationNames.size();
        box->setEnabled(destinations && used);
        // Cells past the site's locations keep their place in the grid but show nothing.
        QSizePolicy policy = box->sizePolicy();
        // Keeping the hidden cells' size holds the other cells in their grid places.
        policy.setRetainSizeWhenHidden(true);
        box->setSizePolicy(policy);
        box->setVisible(used);
    }
}

void QMShippingOptionsPanelController::reloadExcludeLocations()
{
    // The flag is saved and restored, not simply cleared at the end, so a caller such as
    // showCurrentValues that already set it keeps it set after this call.
    const bool showing = m_showingValues;
    m_showingValues = true;
    m_excludeLocationsTableView->clear();
    // The site's locations come back already filtered by the search text, so the list holds only
    // matching entries.
    const QVariantList locations =
        QMSiteDescriptionManager::sharedInstance().excludeLocationsForSiteID(m_siteID, m_locationFilterField->text());
    for (const QVariant& entry : locations) {
        const QVariantMap location = entry.toMap();
        const QString code = location.value(QStringLiteral("code")).toString();
        auto* item =
            new QListWidgetItem(location.value(QStringLiteral("name")).toString(), m_excludeLocationsTableView);
        item->setData(Qt::UserRole, code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Ticks come from m_excludeLocations, not from the old items, so a location excluded while
        // filtered out is ticked again when it reappears.
        item->setCheckState(m_excludeLocations.contains(code) ? Qt::Checked : Qt::Unchecked);
    }
    m_showingValues = showing;
    updateExcludeLocationsCount();
}

void QMShippingOptionsPanelController::updateExcludeLocationsCount()
{
    // The count covers every excluded location, including ones the search text is hiding.
    m_locationCountField->setText(excludedLocationsCountText(m_excludeLocations.size()));
}
