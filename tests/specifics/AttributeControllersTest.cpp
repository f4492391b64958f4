// The attribute set view and its controllers on stores made by qm-mkstore (specifics.json): the
// control chosen per kind, dependencies, the Motors filter, what each kind reports, and a store
// whose dependencies form a cycle.

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWKit/QMLog.h"
#include "platform/core/ConsoleLogForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "specifics/QMAttributeSetView.h"
#include "specifics/QMCheckboxAttributeViewController.h"
#include "specifics/QMCheckboxAttributeViewControllerForTesting.h"
#include "specifics/QMDateAttributeViewController.h"
#include "specifics/QMPopupAttributeViewController.h"
#include "specifics/QMSingleCheckboxAttributeViewController.h"
#include "specifics/QMTextAreaAttributeViewController.h"
#include "specifics/QMTextFieldAttributeViewController.h"

#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ValueList = QMAttributeViewController::ValueList;

// Copies the prebuilt site-0 store into place; the folder is made first because QFile::copy
// neither creates folders nor overwrites, so the assertion fails if a store is already at the
// destination.
void installSpecificsStores()
{
    const QString made = QStringLiteral(DW_SPECIFICS_TEST_STORES);
    QDir().mkpath(SQAttributesDatabase::attributesFolderPathNoFolderCreation());
    ASSERT_TRUE(
        QFile::copy(made + QStringLiteral("/Attributes.site0.sqlite"), SQAttributesDatabase::storePathForSiteID(0)));
}

// One value archived the way a listing stores it.
QVariant stored(const QString& identifier, const QString& name)
{
    return dw::archiveValue(std::make_shared<QMEbayAttributeValue>(identifier, name));
}

// Puts the values map beside a "version" key, the shape setView hands to
// setAttributeValuesWrapper; setView passes an empty map instead when there are no values.
QVariantMap wrapper(const QVariantMap& values)
{
    return {{QStringLiteral("version"), QStringLiteral("42")}, {QStringLiteral("values"), values}};
}

// Formats each value as "identifier=name", e.g. "301=New", keeping order, so the comparisons below
// also check the order of values.
QStringList names(const ValueList& values)
{
    QStringList list;
    for (const auto& value : values)
        list.append(value.identifier() + u'=' + value.name());
    return list;
}

class AttributeEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installSpecificsStores();
        // The store can only be opened after installSpecificsStores has copied the file into
        // place.
        store = std::make_shared<SQAttributesDatabase>(0);
        ASSERT_TRUE(store->isOpen());
        QMSetLogLevel(1);
    }
    // Resets the log level SetUp changed, so the next test starts without it.
    void TearDown() override { QMResetCachedLogLevel(); }

    // A set view of the set, as the sheet makes one.
    std::unique_ptr<QMAttributeSetView> setView(qint64 setID, int siteID = 0, const QVariantMap& values = {})
    {
        // The setters run before installViews, which builds the controllers from the store, set,
        // site and values given; siteID is what decides the Motors filtering below.
        auto view = std::make_unique<QMAttributeSetView>();
        view->resize(600, 400);
        view->setAttributeDataStore(store);
        view->setAttributeSet(store->attributeSetWithIdentifier(setID));
        view->setSiteID(siteID);
        view->setAttributeValuesWrapper(values.isEmpty() ? QVariantMap() : wrapper(values));
        view->installViews();
        return view;
    }

    // A controller of one attribute of a set, loaded.
    std::unique_ptr<QMAttributeViewController> controller(qint64 setID, qint64 attributeID,
                                                          const std::optional<ValueList>& initial = std::nullopt)
    {
        // Builds one controller straight from the store, outside any set view;
        // controllerForAttribute may return null, as for the unknown input type, so loadNib is
        // called only on a made controller.
        const auto set = store->attributeSetWithIdentifier(setID);
        const auto attribute = store->attributeWithIdentifier(attributeID, set);
        auto made = QMAttributeViewController::controllerForAttribute(
            attribute, store->attributeValuesForAttribute(attribute), initial,
            store->attributePresentationInstructionForAttribute(attribute), set, store);
        if (made)
            made->loadNib();
        return made;
    }

    // Declared before store, so it is built before SetUp and destroyed after store closes,
    // following the C++ rule that members are destroyed in reverse order.
    dw::test::TemporaryXdg xdg;
    std::shared_ptr<SQAttributesDatabase> store;
};

} // namespace

TEST_F(AttributeEditor, ChoosesTheControlByTypeAndInputType)
{
    struct Row
    {
        const char* name;
        qint64 attributeID;
        const char* kind; // class name; null: no row
        const char* nibName;
    };
    const Row rows[] = {
        {"date wins over input type 1", 50, "QMDateAttributeViewController", "DateAttributeView"},
        {"pop-up", 51, "QMPopupAttributeViewController", "PopupAttributeView"},
        {"input type 2 with one value", 52, "QMSingleCheckboxAttributeViewController", "SingleCheckboxAttributeView"},
        {"input type 2 with two values", 53, "QMCheckboxAttributeViewController", "CheckboxAttributeView"},
        {"input type 6", 54, "QMCheckboxAttributeViewController", "CheckboxAttributeView"},
        {"text field", 55, "QMTextFieldAttributeViewController", "TextFieldAttributeView"},
        {"text area", 56, "QMTextAreaAttributeViewController", "TextAreaAttributeView"},
        {"radio with one value", 57, "QMCheckboxAttributeViewController", "CheckboxAttributeView"},
        {"unknown input type", 58, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh capture per row, so each row checks only its own log lines: one message for the
        // unknown type, none for the rest.
        dw::ScopedConsoleCapture console;
        const auto made = controller(5005, row.attributeID);
        if (!row.kind) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(console.lines(),
                      QStringList{QStringLiteral("unknown attribute input type: 9 for attribute Unknown kind")});
            continue;
        }
        ASSERT_NE(made, nullptr);
        // className gives the most derived class, so a base controller would fail this even though
        // it could still be used.
        EXPECT_STREQ(made->metaObject()->className(), row.kind);
        EXPECT_EQ(made->nibName(), QLatin1String(row.nibName));
        EXPECT_TRUE(console.lines().isEmpty());
    }

    // In a set the unknown kind simply has no row; the others do, in label order.
    dw::ScopedConsoleCapture console;
    // The set view logs the unknown input type once as well and leaves attribute 58 without a
    // controller.
    const auto view = setView(5005);
    EXPECT_EQ(view->attributeControllers().size(), 9);
    EXPECT_EQ(view->controllerForAttributeWithID(58), nullptr);
    EXPECT_EQ(console.lines().filter(QStringLiteral("unknown attribute input type")).size(), 1);
    // Only input type 5 makes radio buttons.
    EXPECT_TRUE(
        qobject_cast<QMCheckboxAttributeViewController*>(view->controllerForAttributeWithID(57))->isRadioAttribute());
    EXPECT_FALSE(
        qobject_cast<QMCheckboxAttributeViewController*>(view->controllerForAttributeWithID(54))->isRadioAttribute());
}

TEST_F(AttributeEditor, LabelsAndMessages)
{
    const auto view = setView(1785);
    const auto* type = view->controllerForAttributeWithID(10);
    // The required attribute's label ends in "*:" and is the one required controller counted
    // below; the Serial Number label has only the colon.
    EXPECT_EQ(type->labelTextField()->text(), QStringLiteral("Type*:"));
    EXPECT_EQ(type->bottomMessageField()->text(), QStringLiteral("The kind of camera body."));
    EXPECT_EQ(view->controllerForAttributeWithID(14)->labelTextField()->text(), QStringLiteral("Serial Number:"));
    EXPECT_EQ(view->requiredAttributeControllers().size(), 1);

    // Without the label flag there is no label, whatever the attribute's label says.
    EXPECT_EQ(controller(5005, 59)->labelTextField()->text(), QString());
}

TEST_F(AttributeEditor, ParentValueNarrowsChildrenAndAValueWithoutDependencyDeactivatesThem)
{
    // Stored: an SLR with a Canon FD mount and its adapter.
    const auto view =
        setView(1785, 0,
                {{QStringLiteral("10"), QVariantList{stored(QStringLiteral("101"), QStringLiteral("SLR"))}},
                 {QStringLiteral("11"), QVariantList{stored(QStringLiteral("111"), QStringLiteral("Canon FD"))}},
                 {QStringLiteral("12"), QVariantList{stored(QStringLiteral("121"), QStringLiteral("Included"))}}});
    auto* type = qobject_cast<QMPopupAttributeViewController*>(view->controllerForAttributeWithID(10));
    auto* mount = qobject_cast<QMPopupAttributeViewController*>(view->controllerForAttributeWithID(11));
    auto* adapter = view->controllerForAttributeWithID(12);
    ASSERT_TRUE(type && mount && adapter);
    // A child listed only under its parent follows it.
    EXPECT_EQ(view->attributeControllers().indexOf(mount), view->attributeControllers().indexOf(type) + 1);

    EXPECT_TRUE(mount->isActive());
    EXPECT_TRUE(adapter->isActive());
    // Under SLR the mount pop-up offers two values, with the stored Canon FD shown.
    EXPECT_EQ(mount->popup()->count(), 2);
    EXPECT_EQ(mount->popup()->currentText(), QStringLiteral("Canon FD"));
    EXPECT_TRUE(adapter->principalControl()->isEnabled());
    // Key 13 is reported though nothing was stored for it, and it stays when 11 and 12 drop out
    // below.
    EXPECT_EQ(view->selectedAttributeValues().keys(),
              QStringList({QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")}));

    // A rangefinder allows only the Leica mount; the stored Canon mount is gone, and with it the
    // adapter.
    type->popup()->setCurrentIndex(1);
    type->popupChanged();
    EXPECT_TRUE(mount->isActive());
    EXPECT_EQ(mount->popup()->count(), 1);
    // Leica M (113) is the only mount left, so it becomes the selection, and adapter 12, which
    // depended on Canon FD, is deactivated.
    EXPECT_EQ(names(*mount->selectedValues()), QStringList{QStringLiteral("113=Leica M")});
    EXPECT_FALSE(adapter->isActive());
    EXPECT_FALSE(adapter->principalControl()->isEnabled());

    // Back to SLR: the child shows the listing's stored value again, and the grandchild returns.
    type->popup()->setCurrentIndex(0);
    type->popupChanged();
    // The view still holds the listing's stored values, so returning to SLR brings back Canon FD
    // rather than Leica M.
    EXPECT_EQ(mount->popup()->currentText(), QStringLiteral("Canon FD"));
    EXPECT_TRUE(adapter->isActive());

    // "Other" has no dependency: child and grandchild go, and leave the result.
    type->popup()->setCurrentIndex(3);
    type->popupChanged();
    EXPECT_FALSE(mount->isActive());
    EXPECT_FALSE(adapter->isActive());
    EXPECT_FALSE(mount->principalControl()->isEnabled());
    EXPECT_EQ(view->selectedAttributeValues().keys(), QStringList({QStringLiteral("10"), QStringLiteral("13")}));
    // The other value is typed beside the pop-up; an empty one still counts as chosen.
    EXPECT_TRUE(type->otherValueField()->isEnabled());
    // The typed other value reports identifier -6, and even an empty text yields a value.
    EXPECT_EQ(names(*type->selectedValues()), QStringList{QStringLiteral("-6=")});
    type->otherValueField()->setText(QStringLiteral("Box camera"));
    EXPECT_EQ(names(*type->selectedValues()), QStringList{QStringLiteral("-6=Box camera")});
    // The required type counts as answered with the empty other value, so no controller is
    // erroneous.
    EXPECT_TRUE(view->erroneousAttributeControllers().isEmpty());
}

TEST_F(AttributeEditor, MotorsSiteHidesPassengerVehicleAttributes)
{
    struct Row
    {
        const char* name;
        int siteID;
        QList<qint64> shown;
    };
    // Site 100 keeps only 43 and 42; site 0 shows all five, in view order rather than ID order.
    const Row rows[] = {
        {"eBay Motors: no make or model, only Motors visibility 1 and 4", 100, {43, 42}},
        {"US site: everything", 0, {43, 39, 42, 41, 44}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto view = setView(1137, row.siteID);
        QList<qint64> shown;
        // Collects identifiers in controller order, so the comparison checks the order as well as
        // the members.
        for (const auto* controller : view->attributeControllers())
            shown.append(controller->attribute()->identifier());
        EXPECT_EQ(shown, row.shown);
    }
}

TEST_F(AttributeEditor, RadioClickReportsExactlyTheClickedValue)
{
    // Stored data naming two values ticks both until the user clicks.
    const auto made = controller(3010, 30,
                                 ValueList{QMEbayAttributeValue(QStringLiteral("301"), QStringLiteral("New")),
                                           QMEbayAttributeValue(QStringLiteral("302"), QStringLiteral("Used"))});
    auto* radio = qobject_cast<QMCheckboxAttributeViewController*>(made.get());
    ASSERT_TRUE(radio && radio->isRadioAttribute());
    EXPECT_EQ(names(*radio->selectedValues()), QStringList({QStringLiteral("301=New"), QStringLiteral("302=Used")}));
    EXPECT_TRUE(QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 0)->isChecked() &&
                QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 1)->isChecked());

    // Clicking row 2 replaces both stored choices with its single value, 303.
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 2)->click();
    EXPECT_EQ(names(*radio->selectedValues()), QStringList{QStringLiteral("303=For parts or not working")});
    EXPECT_FALSE(QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 0)->isChecked() ||
                 QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 1)->isChecked());
    // Clicking the chosen button keeps it chosen.
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 2)->click();
    EXPECT_TRUE(QMCheckboxAttributeViewControllerForTesting::buttonForRow(*radio, 2)->isChecked());
    EXPECT_EQ(radio->selectedValues()->size(), 1);

    // Checkboxes toggle, and report in the order of the values.
    auto features = controller(1785, 13);
    auto* boxes = qobject_cast<QMCheckboxAttributeViewController*>(features.get());
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*boxes, 2)->click();
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*boxes, 0)->click();
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*boxes, 3)->click();
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*boxes, 3)->click();
    EXPECT_EQ(names(*boxes->selectedValues()),
              QStringList({QStringLiteral("131=Autofocus"), QStringLiteral("133=Self-timer")}));
    // objectValue reads a row's state or name; row 1 was never clicked but still has its name.
    EXPECT_EQ(boxes->objectValue(QStringLiteral("state"), 2), QVariant(true));
    EXPECT_EQ(boxes->objectValue(QStringLiteral("name"), 1), QVariant(QStringLiteral("Built-in Flash")));
}

TEST_F(AttributeEditor, DatesInTheirFormats)
{
    // "c": day and month pop-ups (long names) and a free year field.
    auto bought = controller(2040, 22);
    auto* date = qobject_cast<QMDateAttributeViewController*>(bought.get());
    ASSERT_TRUE(date);
    EXPECT_EQ(date->dateFormat(), QStringLiteral("D-M-Y"));
    EXPECT_TRUE(date->hasDayPopup() && date->hasMonthPopup() && date->hasYearField());
    EXPECT_FALSE(date->yearField()->isHidden());
    EXPECT_TRUE(date->yearPopup()->isHidden());
    // Year 2009, month index 2 and day index 6 give "20090307": the indexes count from January and
    // from day 1, and the display name spells the month in full.
    date->yearField()->setText(QStringLiteral("2009"));
    date->monthPopup()->setCurrentIndex(2);
    date->dayPopup()->setCurrentIndex(6);
    const auto chosen = *date->selectedValues();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().identifier(), QStringLiteral("0"));
    EXPECT_EQ(chosen.first().name(), QStringLiteral("20090307"));
    EXPECT_EQ(chosen.first().displayName(), QStringLiteral("2009-March-7"));

    // A two-digit year is no year.
    date->yearField()->setText(QStringLiteral("09"));
    EXPECT_TRUE(date->selectedValues()->isEmpty());

    // "Y-m" with years as values: a year pop-up and short month names. A stored "200911" selects
    // 2009 and November; the pop-up's "-" reports nothing.
    auto manufactured =
        controller(2040, 20, ValueList{QMEbayAttributeValue(QStringLiteral("0"), QStringLiteral("200911"))});
    auto* yearMonth = qobject_cast<QMDateAttributeViewController*>(manufactured.get());
    EXPECT_TRUE(yearMonth->yearField()->isHidden());
    EXPECT_TRUE(yearMonth->dayPopup()->isHidden());
    EXPECT_EQ(yearMonth->yearPopup()->currentText(), QStringLiteral("2009"));
    // Month index 10 is November, shown with the short name "Nov" in this format.
    EXPECT_EQ(yearMonth->monthPopup()->currentIndex(), 10);
    EXPECT_EQ(yearMonth->monthPopup()->currentText(), QStringLiteral("Nov"));
    EXPECT_EQ(yearMonth->selectedValues()->first().name(), QStringLiteral("200911"));
    EXPECT_EQ(yearMonth->selectedValues()->first().displayName(), QStringLiteral("2009-Nov"));
    // Index 0 of the year pop-up is "-", which clears the selection.
    yearMonth->yearPopup()->setCurrentIndex(0);
    EXPECT_TRUE(yearMonth->selectedValues()->isEmpty());

    // A stored month out of range leaves the pop-up as it was.
    auto outOfRange =
        controller(2040, 20, ValueList{QMEbayAttributeValue(QStringLiteral("0"), QStringLiteral("200913"))});
    EXPECT_EQ(qobject_cast<QMDateAttributeViewController*>(outOfRange.get())->monthPopup()->currentIndex(), 0);
}

TEST_F(AttributeEditor, WhatEachKindReports)
{
    // Equal titles are numbered in the pop-up; the choice is read by index.
    auto popupController = controller(5005, 51);
    auto* popup = qobject_cast<QMPopupAttributeViewController*>(popupController.get());
    QStringList titles;
    for (int i = 0; i < popup->popup()->count(); ++i)
        titles.append(popup->popup()->itemText(i));
    EXPECT_EQ(titles, QStringList({QStringLiteral("Same"), QStringLiteral("Same (2)"), QStringLiteral("Same (3)")}));
    EXPECT_TRUE(popup->otherValueField()->isHidden());
    // Index 2 shows "Same (3)" but reports the value's own name, "Other name", with identifier
    // 513.
    popup->popup()->setCurrentIndex(2);
    EXPECT_EQ(names(*popup->selectedValues()), QStringList{QStringLiteral("513=Other name")});

    // The same text: a text field reports identifier 0 (nothing when empty), a text area -6 (an
    // empty list when empty).
    auto field = controller(5005, 55);
    auto area = controller(5005, 56);
    EXPECT_FALSE(field->selectedValues().has_value());
    EXPECT_TRUE(area->selectedValues().has_value() && area->selectedValues()->isEmpty());
    qobject_cast<QMTextFieldAttributeViewController*>(field.get())->textField()->setText(QStringLiteral("abc"));
    qobject_cast<QMTextAreaAttributeViewController*>(area.get())->textView()->setPlainText(QStringLiteral("abc"));
    EXPECT_EQ(names(*field->selectedValues()), QStringList{QStringLiteral("0=abc")});
    EXPECT_EQ(names(*area->selectedValues()), QStringList{QStringLiteral("-6=abc")});

    // A single checkbox, also toggled through its name.
    auto single = controller(5005, 52);
    auto* checkbox = qobject_cast<QMSingleCheckboxAttributeViewController*>(single.get());
    EXPECT_EQ(checkbox->nameField()->text(), QStringLiteral("Yes"));
    EXPECT_TRUE(checkbox->selectedValues()->isEmpty());
    // Clicking the name ticks the checkbox, which then reports 521=Yes.
    checkbox->nameFieldClicked();
    EXPECT_EQ(names(*checkbox->selectedValues()), QStringList{QStringLiteral("521=Yes")});
}

TEST_F(AttributeEditor, FailedRulesTurnTheLabelRedUntilTheyPass)
{
    auto features = controller(1785, 13);
    auto* boxes = qobject_cast<QMCheckboxAttributeViewController*>(features.get());
    // Ticking rows 0 to 2 breaks a rule of type 9; validateAttributeRules marks the controller
    // erroneous and turns its label red.
    for (int row = 0; row < 3; ++row)
        QMCheckboxAttributeViewControllerForTesting::buttonForRow(*boxes, row)->click();
    features->validateAttributeRules();
    EXPECT_TRUE(features->isErroneous());
    ASSERT_TRUE(features->lastErroneousRule());
    EXPECT_EQ(features->lastErroneousRule()->type(), 9);
    EXPECT_EQ(features->labelTextField()->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Unticking row 0 leaves two boxes, the rule passes, and the last erroneous rule is cleared.
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*boxes, 0)->click();
    features->validateAttributeRules();
    EXPECT_FALSE(features->isErroneous());
    EXPECT_EQ(features->lastErroneousRule(), nullptr);
    // Back to the theme's own text colour, which a dark theme makes light.
    EXPECT_FALSE(features->labelColor().isValid());
    EXPECT_NE(features->labelTextField()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(AttributeEditor, DependencyCycleInTheStoreEnds)
{
    // "First" = one activates "Second", whose "uno" activates "First" again.
    dw::ScopedConsoleCapture console;
    // Building the view must end although 40 and 45 activate each other; both stay active and the
    // cycle is logged.
    const auto view = setView(4004);
    auto* first = qobject_cast<QMPopupAttributeViewController*>(view->controllerForAttributeWithID(40));
    auto* second = qobject_cast<QMPopupAttributeViewController*>(view->controllerForAttributeWithID(45));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isActive() && second->isActive());
    EXPECT_FALSE(console.lines().filter(QStringLiteral("dependency cycle")).isEmpty());

    // A change inside the cycle ends too: "dos" deactivates "First", which in turn deactivates
    // "Second" itself.
    second->popup()->setCurrentIndex(1);
    second->popupChanged();
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(second->isActive());
    EXPECT_TRUE(view->selectedAttributeValues().isEmpty());
}
