/*
 * Tests QMShippingOptionsPanelController with Google Test by building item shipping options,
 * opening a panel on them through the fixture's makePanel and then driving the panel's child
 * widgets, which are found by object name. Results are read back through gatheredCurrentOptions,
 * which the tests expect to return a new object, or through currentShippingOptions and the panel's
 * query methods. The amount tests go through kAmountFields, a table that pairs each amount field's
 * object name with the getter that reads its stored string. Tests that depend on the locale switch
 * QLocale's default and restore it afterwards. Alerts are scripted through ScriptedAlertPresenter,
 * which answers with a preset button and records each title.
 */
#include "panels/QMShippingOptionsPanelController.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/AmountCases.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// IDs are kept as QString because every ID argument and return value of the options and of the
// site manager used below is a QString; the tests rely only on these names.
const QString kUS = QStringLiteral("0");
const QString kUPSGround = QStringLiteral("1");
const QString kUSPSPriority = QStringLiteral("5");
// The deprecated services are offered in the panel's domestic list only while the options use
// them, as UnknownAndDeprecatedServicesSurviveTheRoundTrip checks for this ID and for
// kLocalDeliveryDeprecated.
const QString kUSPSParcelDeprecated = QStringLiteral("6");
const QString kLocalDeliveryDeprecated = QStringLiteral("15");
const QString kFreight = QStringLiteral("80029");
const QString kUPSWorldwide = QStringLiteral("50001");

// Returns the first count ship-to locations of site kUS, whatever site a panel is made for; mid
// clamps a count past the list's end, so the default of 100 gives the whole list.
QVariantList locations(int count)
{
    const QVariantList all = QMSiteDescriptionManager::sharedInstance().allowedShipToLocationsForSiteID(kUS);
    return all.mid(0, count);
}

// Builds one discount profile entry with the displayName and profileID keys that the discount
// pop-up reads; the pop-up shows the name indented and stores the ID.
QVariantMap profile(const char* name, const char* id)
{
    return {{QStringLiteral("displayName"), QString::fromLatin1(name)},
            {QStringLiteral("profileID"), QString::fromLatin1(id)}};
}

// The sheet's amount fields, and where the options keep what each reads.
const struct AmountField
{
    // Object name of the QLineEdit, looked up with findChild in each amount test.
    const char* field;
    // Reads the string that the gathered options store for this field, so a typed amount can be
    // compared with the stored one.
    std::function<QString(const QMItemShippingOptions&)> amount;
} kAmountFields[] = {
    {"domesticFeeField0", [](const auto& o) { return o.feeForDomesticShippingServiceAtIndex(0); }},
    {"domesticAdditionalFeeField0", [](const auto& o) { return o.additionalFeeForDomesticShippingServiceAtIndex(0); }},
    {"packagingHandlingCostsInternationalField", [](const auto& o) { return o.packagingHandlingCostsInternational(); }},
    {"insuranceFeeField", [](const auto& o) { return o.insuranceFee(); }},
    {"insuranceFeeInternationalField", [](const auto& o) { return o.insuranceFeeInternational(); }},
};

// Options whose five amounts are the given ones, in the order of kAmountFields.
std::shared_ptr<QMItemShippingOptions> optionsWithAmounts(const QString& fee, const QString& additional,
                                                          const QString& handling, const QString& insurance,
                                                          const QString& internationalInsurance)
{
    // Each setting below is needed for its field to be enabled, which the amount tests assert
    // before typing.
    auto options = std::make_shared<QMItemShippingOptions>();
    // Passing true leaves the additional-fee field usable; the German-locale test, which passes
    // false, ticks domesticAdditionalFeeCheckbox0 before typing there.
    options->addDomesticShippingServiceWithID(kUPSGround, fee, true, additional);
    // The international handling field is used only with calculated international shipping, so the
    // field stays disabled without this line.
    options->setUsesCalculatedShippingInternational(true);
    options->setPackagingHandlingCostsInternational(handling);
    // Insurance options 1 and 2 are the only ones that enable their fee field, as
    // InsuranceOptionsTakeAFeeOnlyWhenOptionalOrRequired shows; 1 and 2 are set here so that both
    // fee fields can be edited.
    options->setInsuranceOption(1);
    options->setInsuranceFee(insurance);
    options->setInsuranceOptionInternational(2);
    options->setInsuranceFeeInternational(internationalInsurance);
    return options;
}

// Fixture shared by every test; each test gets a new instance, so profile maps set in one test do
// not carry over to the next.
class ShippingOptionsPanelTest : public ::testing::Test
{
protected:
    // Application defaults must be registered before a panel reads them; EXPECT rather than ASSERT
    // lets the test go on, so that a failure here is reported next to whatever fails later.
    ShippingOptionsPanelTest() { EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard())); }

    // Fills the panel parameters for siteID from the shared site manager, always allows additional
    // fees and passes the fixture's discount profiles, so a test must set m_flatProfiles and
    // m_calculatedProfiles before calling this.
    std::unique_ptr<QMShippingOptionsPanelController> makePanel(const std::shared_ptr<QMItemShippingOptions>& options,
                                                                int locationCount = 100, const QString& siteID = kUS)
    {
        const auto& sites = QMSiteDescriptionManager::sharedInstance();
        QMShippingOptionsPanelParameters parameters;
        parameters.shippingOptions = options;
        parameters.domesticServices = sites.domesticShippingServicesForSiteID(siteID);
        parameters.internationalServices = sites.internationalShippingServicesForSiteID(siteID);
        // Locations come from site kUS even for another siteID, because locations() ignores the
        // site.
        parameters.availableShipToLocations = locations(locationCount);
        parameters.allowsCalculatedFees = sites.calculatedShippingFeesAllowedForSiteWithID(siteID);
        parameters.allowsAdditionalFees = true;
        parameters.siteID = siteID;
        parameters.flatShippingDiscountProfiles = m_flatProfiles;
        parameters.calculatedShippingDiscountProfiles = m_calculatedProfiles;
        return std::make_unique<QMShippingOptionsPanelController>(parameters);
    }

    // Maps each group title to a list of profile() entries; QVariantMap keeps its keys sorted, so
    // the groups reach the pop-up in alphabetical order of their titles.
    QVariantMap m_flatProfiles;
    QVariantMap m_calculatedProfiles;
    // Held for the fixture's lifetime; the validity test builds its own presenter for each row so
    // that each row's answers and titles are read on their own.
    dw::test::ScriptedAlertPresenter m_alerts;
};

TEST_F(ShippingOptionsPanelTest, InstallsOneServiceAndGathersItIntoACopy)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    options->addDomesticShippingServiceWithID(kUSPSPriority, QStringLiteral("4.90"), true, QStringLiteral("1.50"));
    // A row whose additional fee is missing shows its fee there.
    QVariantList rows = options->domesticShippingServices();
    QVariantMap row = rows.first().toMap();
    row.remove(QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee));
    rows[0] = row;
    options->setDomesticShippingServices(rows);

    auto panel = makePanel(options);
    // A row map holds the row's enabled flag and a serviceIndex into the panel's domesticServices
    // list, rather than the service ID itself.
    const QVariantMap first = panel->domesticRow(0);
    EXPECT_TRUE(first.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(panel->domesticServices()
                  .at(first.value(QString::fromLatin1(kQMShippingOptions_serviceIndex)).toInt())
                  .toMap()
                  .value(QStringLiteral("ServiceID"))
                  .toString(),
              kUSPSPriority);
    EXPECT_EQ(first.value(QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee)).toString(),
              QStringLiteral("4.90"));
    // Rows with no service behind them start disabled with a fee of "0".
    for (int unused : {1, 2}) {
        EXPECT_FALSE(panel->domesticRow(unused).value(QStringLiteral("enabled")).toBool());
        EXPECT_EQ(panel->domesticRow(unused).value(QString::fromLatin1(kQMShippingOptions_serviceFee)).toString(),
                  QStringLiteral("0"));
    }

    // The second row is switched on and given another service through the panel's controls.
    panel->findChild<QCheckBox*>(QStringLiteral("domesticServiceCheckbox1"))->setChecked(true);
    auto* popup = panel->findChild<QComboBox*>(QStringLiteral("domesticServicePopup1"));
    // The pop-up's row index is the service's position in domesticServices, so the pop-up lists
    // the services in that list's order.
    popup->setCurrentIndex(
        int(QMSiteDescriptionManager::indexOfShippingServiceWithID(kUPSGround, panel->domesticServices())));
    const auto gathered = panel->gatheredCurrentOptions();
    // Compares the pointers: gathering must build new options instead of editing the caller's.
    ASSERT_NE(gathered, options);
    ASSERT_EQ(gathered->domesticShippingServiceCount(), 2);
    EXPECT_EQ(gathered->idOfDomesticShippingServiceAtIndex(0), kUSPSPriority);
    EXPECT_EQ(gathered->feeForDomesticShippingServiceAtIndex(0), QStringLiteral("4.90"));
    EXPECT_EQ(gathered->idOfDomesticShippingServiceAtIndex(1), kUPSGround);
    // The row switched on in the panel takes the default fee "0" because no fee was typed.
    EXPECT_EQ(gathered->feeForDomesticShippingServiceAtIndex(1), QStringLiteral("0"));
    // The caller's options keep their single service after the panel has been edited.
    EXPECT_EQ(options->domesticShippingServiceCount(), 1);
}

// Services that the site's lists do not hold, from an older document, come back as they were;
// deprecated services stay offered only while the options use them.
TEST_F(ShippingOptionsPanelTest, UnknownAndDeprecatedServicesSurviveTheRoundTrip)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    // ID 4711 is in neither of the site's lists, so the pop-up can show it only under a generated
    // title, and it must still be gathered back unchanged.
    options->addDomesticShippingServiceWithID(QStringLiteral("4711"), QStringLiteral("3.00"), false,
                                              QStringLiteral("0"));
    options->addDomesticShippingServiceWithID(kUSPSParcelDeprecated, QStringLiteral("5.00"), false,
                                              QStringLiteral("0"));
    options->addInternationalShippingServiceWithID(QStringLiteral("59999"), QStringLiteral("20.00"), false,
                                                   QStringLiteral("0"));
    options->setShipToLocations({QStringLiteral("Worldwide")});

    auto panel = makePanel(options);
    EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("domesticServicePopup0"))->currentText(),
              QStringLiteral("Unknown service (ID 4711)"));
    // hasOfShippingServiceWithID checks whether an ID appears in the list; the deprecated service
    // is present here only because row 1 of the options uses it.
    EXPECT_TRUE(QMSiteDescriptionManager::hasOfShippingServiceWithID(kUSPSParcelDeprecated, panel->domesticServices()));
    EXPECT_FALSE(
        QMSiteDescriptionManager::hasOfShippingServiceWithID(kLocalDeliveryDeprecated, panel->domesticServices()));

    const auto gathered = panel->gatheredCurrentOptions();
    ASSERT_EQ(gathered->domesticShippingServiceCount(), 2);
    EXPECT_EQ(gathered->idOfDomesticShippingServiceAtIndex(0), QStringLiteral("4711"));
    EXPECT_EQ(gathered->idOfDomesticShippingServiceAtIndex(1), kUSPSParcelDeprecated);
    ASSERT_EQ(gathered->internationalShippingServiceCount(), 1);
    EXPECT_EQ(gathered->idOfInternationalShippingServiceAtIndex(0), QStringLiteral("59999"));
    // The unknown international service keeps its fee as well as its ID through the round trip.
    EXPECT_EQ(gathered->feeForInternationalShippingServiceAtIndex(0), QStringLiteral("20.00"));
}

TEST_F(ShippingOptionsPanelTest, ValidityRulesInTheirOrder)
{
    using Setup = std::function<void(QMItemShippingOptions&)>;
    // Each setup step adds one domestic service with a fee of 1 and no additional fee; applying it
    // twice with the same ID produces the duplicate row.
    auto service = [](const QString& id) {
        return [id](QMItemShippingOptions& o) {
            o.addDomesticShippingServiceWithID(id, QStringLiteral("1"), false, QStringLiteral("0"));
        };
    };
    // Adds an international service but no ship-to locations, which makes a destination missing
    // unless local pickup is set.
    auto abroad = [](QMItemShippingOptions& o) {
        o.addInternationalShippingServiceWithID(kUPSWorldwide, QStringLiteral("9"), false, QStringLiteral("0"));
    };
    // Sets calculated shipping with the given ZIP and weight strings; the rows show that 0 lbs 0
    // oz and an empty ounces field both count as no weight, while 0 lbs 8 oz is accepted.
    auto calculated = [](const char* zip, const char* pounds, const char* ounces) {
        return [=](QMItemShippingOptions& o) {
            o.setUsesCalculatedShipping(true);
            o.setShipFromZipCode(QString::fromLatin1(zip));
            o.setPackagePounds(QString::fromLatin1(pounds));
            o.setPackageOunces(QString::fromLatin1(ounces));
        };
    };
    struct Row
    {
        const char* name;
        std::vector<Setup> setup;
        int answer; // the button the seller presses in an alert
        // Whether currentOptionsAreValid accepts the options and whether OK closes the panel.
        bool valid;
        // Titles of the alerts that are expected, in order; each row raises at most one.
        QStringList alerts;
    };
    const std::vector<Row> rows{
        {"local pickup needs no destination",
         {service(kUPSGround), abroad, [](QMItemShippingOptions& o) { o.setLocalPickupOnly(true); }},
         0,
         true,
         {}},
        {"international service without destination",
         {service(kUPSGround), abroad},
         0,
         false,
         {QStringLiteral("Missing Shipping Destination")}},
        {"calculated without ZIP",
         {service(kUPSGround), calculated("", "1", "0")},
         0,
         false,
         {QStringLiteral("Missing ZIP Code")}},
        {"calculated weighing 0 lbs 0 oz",
         {service(kUPSGround), calculated("95125", "0", "0")},
         0,
         false,
         {QStringLiteral("Missing Package Weight")}},
        {"calculated without ounces",
         {service(kUPSGround), calculated("95125", "2", "")},
         0,
         false,
         {QStringLiteral("Missing Package Weight")}},
        {"calculated weighing 0 lbs 8 oz", {service(kUPSGround), calculated("95125", "0", "8")}, 0, true, {}},
        {"a service twice",
         {service(kUPSGround), service(kUPSGround)},
         0,
         false,
         {QStringLiteral("Duplicated shipping service")}},
        {"freight alone", {service(kFreight)}, 0, true, {}},
        {"freight with another service, Continue",
         {service(kFreight), service(kUPSGround)},
         0,
         true,
         {QStringLiteral("Freight Shipping Warning")}},
        {"freight with another service, Cancel",
         {service(kFreight), service(kUPSGround)},
         1,
         false,
         {QStringLiteral("Freight Shipping Warning")}},
    };
    // Each row gets new options, a new panel and a new presenter, so no state from an earlier row
    // can decide a later one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto options = std::make_shared<QMItemShippingOptions>();
        for (const Setup& step : row.setup)
            step(*options);
        auto panel = makePanel(options);
        dw::test::ScriptedAlertPresenter alerts;
        // The answer is scripted before the check because the freight warning asks at once; index
        // 0 is Continue and 1 is Cancel, following the button order checked below.
        alerts.answer(row.answer);
        EXPECT_EQ(panel->currentOptionsAreValid(), row.valid);
        EXPECT_EQ(alerts.titles(), row.alerts);
        // Only the freight warning offers a choice, so the button labels are checked only for that
        // row.
        if (!alerts.alerts().isEmpty() && row.alerts.first() == QLatin1String("Freight Shipping Warning")) {
            EXPECT_EQ(alerts.alerts().first().buttons,
                      (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
        }
        // OK closes the panel only for valid options.
        alerts.answer(row.answer);
        panel->doOK();
        EXPECT_EQ(panel->result() == QDialog::Accepted, row.valid);
    }
}

// A site with fewer locations than the matrix has cells leaves no empty cell to tick, and the
// locations can be chosen only once something ships abroad (or the terms are in the description).
TEST_F(ShippingOptionsPanelTest, EightLocationsDisableTheCellsBeyondThem)
{
    // Only eight locations are offered, while the matrix has twelve cells.
    auto panel = makePanel(std::make_shared<QMItemShippingOptions>(), 8);
    auto cell = [&](int i) { return panel->findChild<QCheckBox*>(QStringLiteral("shipToLocationCell%1").arg(i)); };
    // Cells are numbered 0 to 11, so cell 11 exists and cell 12 does not.
    ASSERT_TRUE(cell(11));
    EXPECT_FALSE(cell(12));
    // No international service is ticked yet, so no destination can be chosen and every cell is
    // disabled.
    EXPECT_FALSE(panel->canSelectShippingDestinations());
    EXPECT_FALSE(cell(0)->isEnabled());

    // Ticking the first international row lets destinations be chosen; only the first eight cells
    // have a location behind them, so only those are enabled.
    panel->findChild<QCheckBox*>(QStringLiteral("internationalServiceCheckbox0"))->setChecked(true);
    EXPECT_TRUE(panel->canSelectShippingDestinations());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(cell(i)->isEnabled(), i < 8) << i;

    // Ticked in any order, the locations are stored in the site's order.
    cell(5)->setChecked(true);
    cell(2)->setChecked(true);
    // Cells 5 and 2 were ticked in that order, but the stored list follows the site's order:
    // location 2 first, then location 5.
    const QStringList expected{locations(8).at(2).toMap().value(QStringLiteral("LocationID")).toString(),
                               locations(8).at(5).toMap().value(QStringLiteral("LocationID")).toString()};
    EXPECT_EQ(panel->gatheredCurrentOptions()->shipToLocations(), expected);

    // A row's own locations toggle from its menu and make the row use them.
    panel->shipToLocationItemAction(0, QStringLiteral("Asia"));
    panel->shipToLocationItemAction(0, QStringLiteral("Europe"));
    panel->shipToLocationItemAction(0, QStringLiteral("Asia"));
    const auto gathered = panel->gatheredCurrentOptions();
    ASSERT_EQ(gathered->internationalShippingServiceCount(), 1);
    EXPECT_TRUE(gathered->usesSpecialShipToLocationsForInternationalServiceAtIndex(0));
    EXPECT_EQ(gathered->shipToLocationsForInternationalServiceAtIndex(0), QStringList{QStringLiteral("Europe")});
}

// What the seller types in a German locale is stored as the amount it means.
TEST_F(ShippingOptionsPanelTest, FeesTypedInTheSellersLocaleAreStoredLocaleIndependently)
{
    // Captures the current default locale so it can be restored at the end; the restore is skipped
    // only if the test ends early.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto options = std::make_shared<QMItemShippingOptions>();
    options->addDomesticShippingServiceWithID(kUPSGround, QStringLiteral("12.50"), false, QStringLiteral("0"));
    options->setUsesCalculatedShippingInternational(true);
    auto panel = makePanel(options);

    auto* fee = panel->findChild<QLineEdit*>(QStringLiteral("domesticFeeField0"));
    // The stored "12.50" is shown with the German decimal comma.
    EXPECT_EQ(fee->text(), QStringLiteral("12,50"));
    fee->clear();
    QTest::keyClicks(fee, QStringLiteral("4,90"));
    // The row was added without an additional fee, so its field is usable only after this checkbox
    // is ticked.
    panel->findChild<QCheckBox*>(QStringLiteral("domesticAdditionalFeeCheckbox0"))->setChecked(true);
    auto* additional = panel->findChild<QLineEdit*>(QStringLiteral("domesticAdditionalFeeField0"));
    additional->clear();
    // In German the point groups and the comma marks decimals, so this text means 1234.5, which is
    // stored as "1234.50".
    QTest::keyClicks(additional, QStringLiteral("1.234,5"));
    auto* handling = panel->findChild<QLineEdit*>(QStringLiteral("packagingHandlingCostsInternationalField"));
    handling->clear();
    QTest::keyClicks(handling, QStringLiteral("2,5"));
    auto* weight = panel->findChild<QLineEdit*>(QStringLiteral("packagePoundsField"));
    weight->clear();
    // Weights go through the same locale reading: "0,75" is stored as "0.75".
    QTest::keyClicks(weight, QStringLiteral("0,75"));

    const auto gathered = panel->gatheredCurrentOptions();
    EXPECT_EQ(gathered->feeForDomesticShippingServiceAtIndex(0), QStringLiteral("4.90"));
    EXPECT_EQ(gathered->additionalFeeForDomesticShippingServiceAtIndex(0), QStringLiteral("1234.50"));
    EXPECT_EQ(gathered->packagingHandlingCostsInternational(), QStringLiteral("2.50"));
    EXPECT_EQ(gathered->packagePounds(), QStringLiteral("0.75"));
    QLocale::setDefault(saved);
}

// Every amount field of the sheet, typed into key by key in the seller's locale, reads grouping
// as grouping and takes a currency sign; text that is no amount, or has more decimals than the
// currency, is refused at its field with a word, the amount from before shown and kept, and
// Return's OK leaves the sheet open once for it.
TEST_F(ShippingOptionsPanelTest, EveryAmountFieldReadsTypedAmountsAsMeantOrRefusesThemWithAWord)
{
    // One locale and one typed text per row; stored is the string expected in the options, or null
    // when the field must refuse the text.
    const struct
    {
        const char* name;
        QLocale locale;
        QString typed;
        const char* stored; // null: refused
    } rows[] = {
        {"US", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("$1,234.56"), "1234.56"},
        {"German", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1.234,56 €"), "1234.56"},
        {"German lone point", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1.234"), "1234.00"},
        {"French", QLocale(QLocale::French, QLocale::France), QStringLiteral("1\u202F234,56"), "1234.56"},
        {"Swiss", QLocale(QLocale::German, QLocale::Switzerland), QStringLiteral("CHF 1'234.56"), "1234.56"},
        {"Indian", QLocale(QLocale::English, QLocale::India), QStringLiteral("1,23,456.78"), "123456.78"},
        {"letters", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("abc"), nullptr},
        {"wrong grouping", QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("1,23,4"), nullptr},
        {"a third decimal", QLocale(QLocale::German, QLocale::Germany), QStringLiteral("0,125 €"), nullptr},
    };
    const auto& fields = kAmountFields;
    const QLocale saved;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QLocale::setDefault(row.locale);
        auto panel =
            makePanel(optionsWithAmounts(QStringLiteral("7.00"), QStringLiteral("1.00"), QStringLiteral("3.00"),
                                         QStringLiteral("0.50"), QStringLiteral("0.75")));
        // Key events go to the focused widget, so the panel must be the active window before any
        // typing.
        panel->show();
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        auto* tabs = panel->findChild<QTabWidget*>(QStringLiteral("mainTabView"));
        for (const auto& field : fields) {
            SCOPED_TRACE(field.field);
            auto* edit = panel->findChild<QLineEdit*>(QLatin1String(field.field));
            ASSERT_TRUE(edit);
            // Fields whose names contain "International" are on tab 1 and the others on tab 0; a
            // field on a hidden tab cannot take focus.
            tabs->setCurrentIndex(QLatin1String(field.field).contains(QLatin1String("International")) ? 1 : 0);
            ASSERT_TRUE(edit->isEnabled());
            const QString before = edit->text();
            // The stored amount is read before typing, so a refused entry can be shown to leave it
            // unchanged.
            const QString kept = field.amount(*panel->gatheredCurrentOptions());
            edit->setFocus();
            // Ctrl+A selects the field's text so the typed characters replace it.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            // Each character is sent as its own key event with Key_unknown and the character as
            // text, so characters without a Qt key code, such as € or U+202F, arrive as typed
            // ones.
            for (const QChar character : row.typed)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
            // Return: the field is left and OK asked for at once.
            QTest::keyClick(edit, Qt::Key_Return);
            // Each field's refusal label is a child named after the field plus "Refusal"; accepted
            // text may leave it absent or hidden.
            auto* word = panel->findChild<QLabel*>(QLatin1String(field.field) + QStringLiteral("Refusal"));
            if (row.stored) {
                EXPECT_EQ(field.amount(*panel->gatheredCurrentOptions()), QLatin1String(row.stored));
                EXPECT_FALSE(word && word->isVisible());
                // Return pressed OK, which closed the panel; it is shown and activated again so
                // that the next field can be typed into.
                EXPECT_FALSE(panel->isVisible()) << "OK took the amounts";
                panel->show();
                panel->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
            } else {
                EXPECT_EQ(field.amount(*panel->gatheredCurrentOptions()), kept) << "the amount from before is kept";
                EXPECT_EQ(edit->text(), before) << "and shown again";
                ASSERT_TRUE(word);
                EXPECT_TRUE(word->isVisible());
                // The refusal quotes the text the seller typed.
                EXPECT_TRUE(word->text().contains(row.typed)) << word->text().toStdString();
                EXPECT_TRUE(panel->isVisible()) << "the sheet stays for the word to be read";
            }
        }
        if (!row.stored) {
            // After every field has refused its text, one more Return is a second OK, which closes
            // the panel with the amounts it kept.
            QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
            EXPECT_FALSE(panel->isVisible()) << "a second OK takes the amounts kept";
        }
    }
    QLocale::setDefault(saved);
}

// Every amount the program stores, shown in the sheet's amount fields in every locale of eBay's
// sites, reads back as itself when the seller goes through a field touching it (a key typed and
// taken back) and leaves it with Tab, and when the seller types again what it shows: a million in
// Spanish and Polish too, which the fields showed as "1234.567,89" and then refused.
TEST_F(ShippingOptionsPanelTest, EveryStoredAmountShownReadsBackAsItselfInEveryLocale)
{
    const QLocale saved;
    // The scope guard restores the locale even when an ASSERT below leaves the test early.
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    // Five amounts fill one sheet, one for each entry of kAmountFields.
    const qsizetype perSheet = std::size(kAmountFields);
    for (const dw::test::AmountLocale& site : dw::test::kSiteLocales) {
        QLocale::setDefault(site.locale());
        // Steps through the stored amounts five at a time, one panel per group.
        for (qsizetype first = 0; first < qsizetype(std::size(dw::test::kStoredAmounts)); first += perSheet) {
            QStringList amounts;
            // The modulo wraps the last group around: if kStoredAmounts held 12 strings, the third
            // panel would take indices 10, 11, 0, 1, 2.
            for (qsizetype index = first; index < first + perSheet; ++index)
                amounts << QString::fromLatin1(
                    dw::test::kStoredAmounts[index % qsizetype(std::size(dw::test::kStoredAmounts))]);
            // amounts[i] goes into the field kAmountFields[i] reads, because both follow the same
            // order.
            auto panel = makePanel(optionsWithAmounts(amounts[0], amounts[1], amounts[2], amounts[3], amounts[4]));
            panel->show();
            panel->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
            auto* tabs = panel->findChild<QTabWidget*>(QStringLiteral("mainTabView"));
            for (qsizetype index = 0; index < perSheet; ++index) {
                const auto& field = kAmountFields[index];
                SCOPED_TRACE(std::string(site.name) + ": " + field.field + " " + amounts[index].toStdString());
                auto* edit = panel->findChild<QLineEdit*>(QLatin1String(field.field));
                ASSERT_TRUE(edit);
                tabs->setCurrentIndex(QLatin1String(field.field).contains(QLatin1String("International")) ? 1 : 0);
                // The text the field shows for the stored amount, in the current default locale,
                // before it is touched.
                const QString shown = edit->text();
                // Two passes per field: the first touches the text without changing it, the second
                // selects it all and types the shown text again character by character.
                for (const bool again : {false, true}) {
                    edit->setFocus();
                    if (again) {
                        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                        for (const QChar character : shown)
                            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character),
                                                Qt::NoModifier);
                    } else {
                        // Typing a 0 at the end and deleting it marks the field as edited while
                        // its text stays the same.
                        QTest::keyClick(edit, Qt::Key_End);
                        QTest::keyClick(edit, Qt::Key_0);
                        QTest::keyClick(edit, Qt::Key_Backspace);
                    }
                    // Ensures that both passes leave the exact shown text in the field before it
                    // is left.
                    ASSERT_EQ(edit->text(), shown);
                    // Tab moves focus out of the field, which makes the panel read and store the
                    // text.
                    QTest::keyClick(edit, Qt::Key_Tab);
                    // The stored string must come back exactly, not just as an equal number.
                    EXPECT_EQ(field.amount(*panel->gatheredCurrentOptions()), amounts[index]) << shown.toStdString();
                    EXPECT_EQ(edit->text(), shown);
                    const auto* word =
                        panel->findChild<QLabel*>(QLatin1String(field.field) + QStringLiteral("Refusal"));
                    EXPECT_FALSE(word && word->isVisible()) << (word ? word->text().toStdString() : "");
                }
            }
        }
    }
}

TEST_F(ShippingOptionsPanelTest, DiscountGroupsHeadTheirIndentedProfiles)
{
    // Two groups: the first with two profiles, the second with one; the domestic selection is
    // profile 18.
    m_flatProfiles = {{QStringLiteral("Flat discounts"),
                       QVariantList{profile("Save 2 on each extra item", "17"), profile("Free from 3 items", "18")}},
                      {QStringLiteral("Promotions"), QVariantList{profile("Summer", "30")}}};
    auto options = std::make_shared<QMItemShippingOptions>();
    options->setDomesticShippingDiscountProfileID(QStringLiteral("18"));
    auto panel = makePanel(options);
    EXPECT_TRUE(panel->canSelectDomesticShippingDiscount());
    // The calculated profile map is empty here, yet international discounts can still be chosen
    // while flat shipping is in use.
    EXPECT_TRUE(panel->canSelectInternationalShippingDiscount());

    auto* popup = panel->findChild<QComboBox*>(QStringLiteral("domesticShippingDiscountPopup"));
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    ASSERT_TRUE(model);
    QStringList titles;
    QList<bool> enabled;
    for (int i = 0; i < popup->count(); ++i) {
        titles << popup->itemText(i);
        enabled << model->item(i)->isEnabled();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Flat discounts"), QStringLiteral("  Save 2 on each extra item"),
                                   QStringLiteral("  Free from 3 items"), QStringLiteral("Promotions"),
                                   QStringLiteral("  Summer")}));
    // Group headers are disabled items so they cannot be picked; the profiles under them are
    // enabled and indented by two spaces.
    EXPECT_EQ(enabled, (QList<bool>{false, true, true, false, true}));
    EXPECT_EQ(popup->currentText(), QStringLiteral("  Free from 3 items"));

    // Emitting activated runs the panel's pick handler as if row 4, "  Summer", had been chosen,
    // so profile 30 is stored.
    Q_EMIT popup->activated(4);
    EXPECT_EQ(panel->currentShippingOptions()->domesticShippingDiscountProfileID(), QStringLiteral("30"));
    // Calculated shipping has no profiles here, so the pop-up is of no use then.
    panel->findChild<QAbstractButton*>(QStringLiteral("domesticCalculatedRadio"))->click();
    EXPECT_FALSE(panel->canSelectDomesticShippingDiscount());
    EXPECT_FALSE(popup->isEnabled());
}

// The two service tabs are one builder with the list as a parameter: a control of one tab must set
// the values of its own list and leave the other list's alone.
TEST_F(ShippingOptionsPanelTest, EachServicesTabEditsOnlyItsOwnList)
{
    // Both kinds of profile are given, so each tab shows the calculated list once its calculated
    // radio is clicked.
    m_flatProfiles = {{QStringLiteral("Flat discounts"), QVariantList{profile("Save 2", "17")}}};
    m_calculatedProfiles = {{QStringLiteral("Calculated discounts"), QVariantList{profile("Heavy items", "40")}}};
    const struct
    {
        QMShippingScope scope;
        const char* prefix;
        const char* handlingField;
    } tabs[] = {{QMShippingScope::Domestic, "domestic", "packagingHandlingCostsField"},
                {QMShippingScope::International, "international", "packagingHandlingCostsInternationalField"}};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.prefix);
        const QMShippingScope other =
            tab.scope == QMShippingScope::Domestic ? QMShippingScope::International : QMShippingScope::Domestic;
        // A new panel for each tab, so the other tab starts at its defaults.
        auto panel = makePanel(std::make_shared<QMItemShippingOptions>());
        const auto name = [&](const char* control) -> QString {
            return QLatin1String(tab.prefix) + QLatin1String(control);
        };
        panel->findChild<QAbstractButton*>(name("CalculatedRadio"))->click();
        auto* popup = panel->findChild<QComboBox*>(name("ShippingDiscountPopup"));
        ASSERT_TRUE(popup);
        // Item 0 is the group header, so item 1 is the first calculated profile.
        EXPECT_EQ(popup->itemText(1), QStringLiteral("  Heavy items")) << "the calculated profiles are offered";
        Q_EMIT popup->activated(1);
        auto* handling = panel->findChild<QLineEdit*>(QLatin1String(tab.handlingField));
        handling->clear();
        // "3" is stored formatted with two decimals, as "3.00".
        QTest::keyClicks(handling, QStringLiteral("3"));

        const QMItemShippingOptions& o = *panel->currentShippingOptions();
        EXPECT_TRUE(o.usesCalculatedShipping(tab.scope));
        EXPECT_FALSE(o.usesCalculatedShipping(other));
        EXPECT_EQ(o.shippingDiscountProfileID(tab.scope), QStringLiteral("40"));
        EXPECT_TRUE(o.shippingDiscountProfileID(other).isEmpty());
        EXPECT_EQ(o.packagingHandlingCosts(tab.scope), QStringLiteral("3.00"));
        // The other tab's handling cost keeps its default of "0", unformatted.
        EXPECT_EQ(o.packagingHandlingCosts(other), QStringLiteral("0"));
        EXPECT_TRUE(panel->canSelectShippingDiscount(tab.scope));
        // The other tab still uses flat shipping, and flat profiles exist, so its discount can
        // still be chosen.
        EXPECT_TRUE(panel->canSelectShippingDiscount(other)) << "flat profiles serve the other tab";
    }
}

TEST_F(ShippingOptionsPanelTest, InsuranceOptionsTakeAFeeOnlyWhenOptionalOrRequired)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    options->setInsuranceOptionInternational(2);
    options->setInsuranceFeeInternational(QStringLiteral("3.50"));
    auto panel = makePanel(options);
    const struct
    {
        const char* popup;
        const char* fee;
    } sides[] = {{"insuranceOptionPopup", "insuranceFeeField"},
                 {"internationalInsuranceOptionPopup", "insuranceFeeInternationalField"}};
    auto* domestic = panel->findChild<QComboBox*>(QLatin1String(sides[0].popup));
    auto* international = panel->findChild<QComboBox*>(QLatin1String(sides[1].popup));
    ASSERT_TRUE(domestic && international);
    // Each pop-up item's data holds the insurance option number; the domestic side starts at 0 and
    // the international side at the options' 2.
    EXPECT_EQ(domestic->currentData().toInt(), 0);
    EXPECT_EQ(international->currentData().toInt(), 2) << "the options' own choice is shown";
    EXPECT_EQ(panel->findChild<QLineEdit*>(QLatin1String(sides[1].fee))->text(), QStringLiteral("3.50"));

    for (const auto& side : sides) {
        SCOPED_TRACE(side.popup);
        auto* popup = panel->findChild<QComboBox*>(QLatin1String(side.popup));
        auto* fee = panel->findChild<QLineEdit*>(QLatin1String(side.fee));
        for (const int option : {0, 1, 2, 3}) {
            SCOPED_TRACE(option);
            // findData maps each option number to its row, and activated runs the panel's handler
            // for that row.
            Q_EMIT popup->activated(popup->findData(option));
            // A fee applies only to options 1 and 2; for 0 and 3 the field is disabled.
            EXPECT_EQ(fee->isEnabled(), option == 1 || option == 2);
        }
        Q_EMIT popup->activated(popup->findData(1));
        fee->setText(QStringLiteral("2.25"));
        // setText does not emit textEdited, so it is emitted by hand to run the panel's edit
        // handler, as typing would.
        Q_EMIT fee->textEdited(fee->text());
    }
    const auto gathered = panel->gatheredCurrentOptions();
    EXPECT_EQ(gathered->insuranceOption(), 1);
    EXPECT_EQ(gathered->insuranceFee(), QStringLiteral("2.25"));
    EXPECT_EQ(gathered->insuranceOptionInternational(), 1);
    EXPECT_EQ(gathered->insuranceFeeInternational(), QStringLiteral("2.25"));
    EXPECT_EQ(options->insuranceOptionInternational(), 2) << "the caller's options stay as they were";
}

// The window keeps one size, whichever tab shows, and every tab's controls fit it.
TEST_F(ShippingOptionsPanelTest, TheWindowKeepsOneSizeForEveryTab)
{
    auto panel = makePanel(std::make_shared<QMItemShippingOptions>());
    auto* tabs = panel->findChild<QTabWidget*>(QStringLiteral("mainTabView"));
    ASSERT_TRUE(tabs);
    panel->show();
    // Geometry is checked only once the window has been exposed and given its size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const QRect opened = panel->geometry();
    EXPECT_GE(opened.width(), 500);
    // Walks the tabs from last to first, so each switch goes to a different tab than the one
    // shown.
    for (int index = tabs->count() - 1; index >= 0; --index) {
        SCOPED_TRACE(index);
        tabs->setCurrentIndex(index);
        // Lets the layout respond to the tab switch before the geometry is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->geometry(), opened);
        const QWidget* page = tabs->widget(index);
        // Each page must be at least as large as its minimum size hint, so none of its controls is
        // squeezed.
        EXPECT_GE(page->width(), page->minimumSizeHint().width());
        EXPECT_GE(page->height(), page->minimumSizeHint().height());
    }
}

TEST_F(ShippingOptionsPanelTest, ExcludedDestinationsAreCountedAndFiltered)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    // Two excluded locations are set before the panel opens, so the count label starts at two.
    options->setExcludeLocations({QStringLiteral("Africa"), QStringLiteral("Asia")});
    auto panel = makePanel(options);
    auto* count = panel->findChild<QLabel*>(QStringLiteral("locationCountField"));
    EXPECT_EQ(count->text(), QMShippingOptionsPanelController::excludedLocationsCountText(2));

    // setText emits textChanged, which filters the list to locations whose names contain "euro",
    // ignoring case.
    panel->findChild<QLineEdit*>(QStringLiteral("locationFilterField"))->setText(QStringLiteral("euro"));
    auto* table = panel->findChild<QListWidget*>(QStringLiteral("excludeLocationsTableView"));
    ASSERT_GE(table->count(), 1);
    for (int i = 0; i < table->count(); ++i)
        EXPECT_TRUE(table->item(i)->text().contains(QStringLiteral("euro"), Qt::CaseInsensitive));
    // Ticking a filtered row adds a third exclusion and updates the count label.
    table->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(panel->excludeLocations().size(), 3);
    EXPECT_EQ(count->text(), QMShippingOptionsPanelController::excludedLocationsCountText(3));
    EXPECT_EQ(panel->gatheredCurrentOptions()->excludeLocations().size(), 3);

    EXPECT_EQ(QMShippingOptionsPanelController::excludedLocationsCountText(0),
              QStringLiteral("No shipping destinations excluded."));
    EXPECT_EQ(QMShippingOptionsPanelController::excludedLocationsCountText(1),
              QStringLiteral("One shipping destination excluded."));
    // Counts above one start with the number itself.
    EXPECT_TRUE(QMShippingOptionsPanelController::excludedLocationsCountText(3).startsWith(QStringLiteral("3 ")));
}

TEST_F(ShippingOptionsPanelTest, SurchargeOnlyForUPSAndFedExOfFlatUSShipping)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    // Row 0 is kUPSGround and row 1 is kUSPSPriority; only row 0 offers a surcharge, and row 2,
    // which has no service, offers none.
    options->addDomesticShippingServiceWithID(kUPSGround, QStringLiteral("5"), false, QStringLiteral("0"));
    options->addDomesticShippingServiceWithID(kUSPSPriority, QStringLiteral("5"), false, QStringLiteral("0"));
    auto panel = makePanel(options);
    EXPECT_TRUE(panel->shippingSurchargeVisible());
    EXPECT_TRUE(panel->surchargeForDomesticServiceAvailable(0));
    EXPECT_FALSE(panel->surchargeForDomesticServiceAvailable(1));
    EXPECT_FALSE(panel->surchargeForDomesticServiceAvailable(2));
    panel->findChild<QCheckBox*>(QStringLiteral("localPickupCheckbox"))->setChecked(true);
    // Local pickup removes the surcharge from every service, including row 0.
    EXPECT_FALSE(panel->surchargeForDomesticServiceAvailable(0));

    // A panel for site "77", whose locations still come from kUS; it shows no surcharge and
    // measures weight in kg.
    auto german = makePanel(std::make_shared<QMItemShippingOptions>(), 100, QStringLiteral("77"));
    EXPECT_FALSE(german->shippingSurchargeVisible());
    EXPECT_EQ(german->weightMayorUnit(), QStringLiteral("kg"));
}

// The sheet as the document and the preferences run it: OK hands back new options, Cancel none,
// and "Save as Default" keeps the options as the site's defaults.
TEST_F(ShippingOptionsPanelTest, RunsModallyAndSavesSiteDefaults)
{
    // Kept for the whole test, because the defaults saved during the OK run are read back at its
    // end.
    dw::test::TemporaryXdg xdg;
    auto options = std::make_shared<QMItemShippingOptions>();
    options->addDomesticShippingServiceWithID(kUPSGround, QStringLiteral("7.00"), false, QStringLiteral("0"));
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // Runs the sheet modally; the single-shot timer fires once the sheet's modal loop is running
    // and presses the named button on the active modal widget.
    auto run = [&](const char* button) {
        QTimer::singleShot(0, [button] {
            auto* panel = QApplication::activeModalWidget();
            ASSERT_TRUE(panel);
            // Before OK, "Save as Default" is pressed so that the options are stored as site "3"'s
            // defaults.
            if (QByteArray(button) == "okButton")
                panel->findChild<QPushButton*>(QStringLiteral("makeDefaultsButton"))->click();
            panel->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        // Opens the sheet with no parent window, site "3"'s services, five locations and no
        // discount profiles.
        return QMShippingOptionsPanelController::runSheetForWindow(
            nullptr, options, sites.domesticShippingServicesForSiteID(QStringLiteral("3")),
            sites.internationalShippingServicesForSiteID(QStringLiteral("3")), locations(5), false, false,
            QStringLiteral("3"), false, {}, {});
    };
    // Cancel hands back no options.
    EXPECT_EQ(run("cancelButton"), nullptr);
    const auto edited = run("okButton");
    ASSERT_TRUE(edited);
    // OK hands back a new object holding the edited options, not the caller's.
    EXPECT_NE(edited, options);
    EXPECT_EQ(edited->idOfDomesticShippingServiceAtIndex(0), kUPSGround);
    // The defaults saved for site "3" hold the one service at its fee of 7.00.
    const auto defaults = QMPreferencesManager::sharedInstance().defaultShippingOptionsForSiteID(QStringLiteral("3"));
    ASSERT_EQ(defaults->domesticShippingServiceCount(), 1);
    EXPECT_EQ(defaults->feeForDomesticShippingServiceAtIndex(0), QStringLiteral("7.00"));
}

} // namespace
