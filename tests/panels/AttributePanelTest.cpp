// The item-specifics sheet on the film-camera category of specifics.json (three attribute sets,
// three suggested custom specifics), with eBay's recommendations from the fake Trading API.

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DWKit/widgets/NSView+DWExtensions.h"
#include "Operations/QMOperationManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayItem.h"
#include "panels/QMAttributePanelController.h"
#include "panels/QMAttributePanelControllerForTesting.h"
#include "specifics/QMAttributeSetView.h"
#include "specifics/QMCheckboxAttributeViewController.h"
#include "specifics/QMCheckboxAttributeViewControllerForTesting.h"
#include "specifics/QMCustomSpecificViewController.h"
#include "specifics/QMCustomSpecificViewControllerForTesting.h"
#include "specifics/QMCustomSpecificsView.h"
#include "specifics/QMTextFieldAttributeViewController.h"

#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeConnectors.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Set ids handed to every sheet. The tabs come out as custom, then 1785, 2040 and 3010 in that
// order, and 9999 gets no tab.
const QStringList kSetIDs{QStringLiteral("1785"), QStringLiteral("9999"), QStringLiteral("2040"),
                          QStringLiteral("3010")};

// An account source that always names the given account and returns the same token for any
// account, with no PayPal address. Installing it is what lets the recommendations request be sent.
class Accounts final : public QMAccountDataSource
{
public:
    explicit Accounts(QString account) : m_account(std::move(account)) {}
    QString defaultAccountID() const override { return m_account; }
    QString tokenForAccountID(const QString&) const override { return QStringLiteral("secret-token"); }
    QString payPalAddressForAccountID(const QString&) const override { return QString(); }

private:
    QString m_account;
};

// Collects the tab titles in order, so a whole tab row can be compared at once.
QStringList tabTitles(const QTabWidget* tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    return titles;
}

// Archives an attribute value from an identifier and a name, the form that stored attribute maps
// hold in their value lists.
QVariant stored(const char* identifier, const char* name)
{
    return dw::archiveValue(
        std::make_shared<QMEbayAttributeValue>(QString::fromUtf8(identifier), QString::fromUtf8(name)));
}

// Each test gets the site-0 category and attribute stores copied from the build's prepared files,
// plus one listing in category 15230.
class AttributePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString made = QStringLiteral(DW_SPECIFICS_TEST_STORES);
        // QFile::copy neither creates missing folders nor overwrites an existing file, so the
        // folders are made first.
        QDir().mkpath(SQCategoriesDatabase::categoriesFolderPathNoFolderCreation());
        QDir().mkpath(SQAttributesDatabase::attributesFolderPathNoFolderCreation());
        ASSERT_TRUE(QFile::copy(made + QStringLiteral("/Categories.site0.sqlite"),
                                SQCategoriesDatabase::storePathForSiteID(0)));
        ASSERT_TRUE(QFile::copy(made + QStringLiteral("/Attributes.site0.sqlite"),
                                SQAttributesDatabase::storePathForSiteID(0)));
        // The databases are opened after the copy, so they read the copied files, and the
        // assertion stops the test if either failed to open.
        categories = std::make_shared<SQCategoriesDatabase>(0);
        attributes = std::make_shared<SQAttributesDatabase>(0);
        ASSERT_TRUE(categories->isOpen() && attributes->isOpen());
        // This is the only item each sheet edits, and its category is the one the suggestions and
        // the recommendation request use.
        item->setUniqueID(QStringLiteral("listing-1"));
        item->setTitle(QStringLiteral("Canon AE-1 Program"));
        item->setCategory(15230);
    }

    // The sheet as runSheetForWindow() makes it, without running it.
    std::unique_ptr<QMAttributePanelController>
    sheet(const std::optional<QVariantMap>& custom, const QVariantMap& values = {},
          const std::optional<QList<SQItemSpecificPtr>>& suggestions = std::nullopt)
    {
        // awakeFromNib comes last, after every setter, so the sheet builds its tabs and rows from
        // the values set here.
        auto made = std::make_unique<QMAttributePanelController>();
        made->setCurrentValues(values);
        made->setCharacteristicSetIDs(kSetIDs);
        made->setAttributesDataBase(attributes);
        made->setCategoriesDataBase(categories);
        // A given list, even an empty one, replaces the category's suggestions; only nullopt falls
        // back to them.
        made->setSuggestedSpecifics(suggestions ? suggestions : categorySuggestions());
        // The custom value is passed on as is. The question test shows that nullopt and an empty
        // map both lead to the suggestions question.
        made->setInitialItemSpecifics(custom);
        made->setItems({item});
        made->awakeFromNib();
        return made;
    }
    // These are the category's stored suggestions for site 0. The question text below counts three
    // of them.
    QList<SQItemSpecificPtr> categorySuggestions()
    {
        return categories->sortedItemSpecificsForFirstCategoryID(15230, 0);
    }
    // Tab 0 is the custom tab, so the set tabs start at index 1.
    static QMAttributeSetView* setView(QMAttributePanelController& panel, int tab)
    {
        return dw::firstSubviewOfClass<QMAttributeSetView>(panel.tabView()->widget(tab));
    }
    // OK pressed; the alert it showed (empty when none) and whether the sheet ended.
    QString pressOK(QMAttributePanelController& panel)
    {
        // Alerts are cleared first so the result shows only what this OK produced: an empty string
        // when nothing was shown, otherwise the message and informative text joined by "|".
        alerts.clear();
        panel.doOK();
        return alerts.alerts().isEmpty()
                   ? QString()
                   : alerts.alerts().first().messageText + u'|' + alerts.alerts().first().informativeText;
    }

    // Members are destroyed in reverse order, so xdg outlives the databases opened in SetUp.
    dw::test::TemporaryXdg xdg;
    // Records every alert the sheets show. answer() sets the button index handed back next, where
    // 0 is the first button.
    dw::test::ScriptedAlertPresenter alerts;
    std::shared_ptr<SQCategoriesDatabase> categories;
    std::shared_ptr<SQAttributesDatabase> attributes;
    std::shared_ptr<QMEbayItem> item = std::make_shared<QMEbayItem>();
};

} // namespace

TEST_F(AttributePanel, CustomTabFirstThenATabPerKnownSet)
{
    // A stored Brand means no suggestions question is asked, so no alert is expected.
    const auto panel = sheet(QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")}});
    EXPECT_TRUE(alerts.alerts().isEmpty());
    // The unknown set 9999 has no tab; "&" in a set's name stays a word.
    EXPECT_EQ(tabTitles(panel->tabView()),
              QStringList({QStringLiteral("Custom Details"), QStringLiteral("Film Cameras"),
                           QStringLiteral("Film && Accessories"), QStringLiteral("Item Condition")}));
    EXPECT_EQ(panel->tabView()->widget(1)->findChild<QLabel*>(QStringLiteral("attributeCountLabel"))->text(),
              QStringLiteral("Item specifics in this set: 5, required (marked *): 1"));
    // While nothing is edited, the custom result is the stored map unchanged.
    EXPECT_EQ(panel->selectedItemSpecifics(),
              QVariant(QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")}}));

    // A listing that may not use custom specifics has only set tabs, and no custom result.
    auto noCustom = std::make_unique<QMAttributePanelController>();
    // This sheet is built without custom specifics or suggestions. It has only the three set tabs,
    // no custom view, and an invalid custom result rather than an empty map.
    noCustom->setCharacteristicSetIDs(kSetIDs);
    noCustom->setAttributesDataBase(attributes);
    noCustom->awakeFromNib();
    EXPECT_EQ(noCustom->tabView()->count(), 3);
    EXPECT_FALSE(noCustom->selectedItemSpecifics().isValid());
    EXPECT_EQ(noCustom->specificsView(), nullptr);
    EXPECT_FALSE(QMAttributePanelControllerForTesting::recommendationsButton(*noCustom)->isVisibleTo(noCustom.get()))
        << "eBay's suggestions become custom rows: without the custom tab they are not offered";
    EXPECT_TRUE(QMAttributePanelControllerForTesting::recommendationsButton(*panel)->isVisibleTo(panel.get()));
}

TEST_F(AttributePanel, AsksBeforeAddingSuggestionsToAListingWithoutCustomSpecifics)
{
    // answer is the button the scripted alert picks, rows is the number of custom rows after
    // building, and questions is how many alerts were shown.
    struct Row
    {
        const char* name;
        std::optional<QVariantMap> custom;
        int answer;
        int rows;
        int questions;
    };
    // Accepting adds the three suggestions as rows and declining leaves none. A stored Shutter
    // gives its single row and no question.
    const Row rows[] = {
        {"none stored, suggestions accepted", std::nullopt, 0, 3, 1},
        {"emptied earlier, suggestions declined", QVariantMap(), 1, 0, 1},
        {"stored specifics: no question", QVariantMap{{QStringLiteral("Shutter"), QStringLiteral("Cloth")}}, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        alerts.clear();
        alerts.answer(row.answer);
        // The question comes up while the sheet is being built, so the alerts are checked right
        // after sheet() returns.
        const auto panel = sheet(row.custom);
        ASSERT_EQ(alerts.alerts().size(), row.questions);
        if (row.questions) {
            EXPECT_EQ(alerts.alerts().first().messageText, QStringLiteral("Add Suggested Specifics"));
            EXPECT_EQ(alerts.alerts().first().informativeText,
                      QStringLiteral("There are no custom specifics added to your item. Do you want to add the 3 "
                                     "specifics suggested by eBay for this category?"));
            EXPECT_EQ(alerts.alerts().first().buttons,
                      QStringList({QStringLiteral("Add Suggestions"), QStringLiteral("Don\u2019t Add")}));
        }
        EXPECT_EQ(panel->specificsView()->specificControllers().size(), row.rows);
    }
    // An empty list of suggestions still gives the tab, and no question.
    alerts.clear();
    const auto empty = sheet(std::nullopt, {}, QList<SQItemSpecificPtr>());
    EXPECT_TRUE(alerts.alerts().isEmpty());
    EXPECT_EQ(tabTitles(empty->tabView()).first(), QStringLiteral("Custom Details"));
}

TEST_F(AttributePanel, OkReportsTheFirstProblemAndSelectsItsTab)
{
    // QVariantMap orders keys by QString comparison, so the capitalised name without a value comes
    // first and is the one reported.
    const auto panel = sheet(QVariantMap{{QStringLiteral("Country of Manufacture"), QString()},
                                         {QStringLiteral("country of manufacture"), QStringLiteral("Japan")}});
    auto* custom = panel->specificsView();

    // Custom rows come first, whatever tab is shown; names differing in case are two names.
    panel->tabView()->setCurrentIndex(2);
    // Tab 2 is current when OK is pressed, and the report still switches to tab 0, which holds the
    // problem row.
    EXPECT_EQ(pressOK(*panel),
              QStringLiteral("Item Detail Error|Please enter a value for the detail Country of Manufacture."));
    EXPECT_EQ(panel->tabView()->currentIndex(), 0);
    // A failed OK leaves the sheet open without accepting it.
    EXPECT_NE(panel->result(), QDialog::Accepted);
    custom->specificViewControllerForSpecific(QStringLiteral("Country of Manufacture"))->setValue(QStringLiteral("JP"));

    // Two "Other" rows become rows 2 and 3 after the two existing ones. Once both have values,
    // they fail the duplicate-name check.
    custom->specificPopupAction(QStringLiteral("Other"));
    custom->specificPopupAction(QStringLiteral("Other"));
    custom->specificControllers().at(2)->setValue(QStringLiteral("a"));
    custom->specificControllers().at(3)->setValue(QStringLiteral("b"));
    EXPECT_EQ(pressOK(*panel), QStringLiteral("Item Detail Error|Item detail Other is used more than once. Please "
                                              "remove all but one instance."));
    // A blank name gives the name error. Renaming the row to Strap then lets the custom rows pass.
    QMCustomSpecificViewControllerForTesting::setSpecificName(*custom->specificControllers().at(3), QString());
    EXPECT_EQ(pressOK(*panel), QStringLiteral("Item Detail Error|Please enter a name for your custom item detail."));
    QMCustomSpecificViewControllerForTesting::setSpecificName(*custom->specificControllers().at(3),
                                                              QStringLiteral("Strap"));

    // Errors on three set tabs: the first in tab order is reported, one at a time.
    auto* features =
        qobject_cast<QMCheckboxAttributeViewController*>(setView(*panel, 1)->controllerForAttributeWithID(13));
    // Ticking three rows of Features on tab 1 breaks its limit of two selections.
    for (int row = 0; row < 3; ++row)
        QMCheckboxAttributeViewControllerForTesting::buttonForRow(*features, row)->click();
    // 12 lies below the 25 to 3200 range of Film Speed on tab 2.
    qobject_cast<QMTextFieldAttributeViewController*>(setView(*panel, 2)->controllerForAttributeWithID(21))
        ->textField()
        ->setText(QStringLiteral("12"));
    // Tab 3 is shown, yet the report goes to tab 1, because errors are checked in tab order, not
    // from the current tab.
    panel->tabView()->setCurrentIndex(3);
    EXPECT_EQ(pressOK(*panel), QStringLiteral("Attribute Validation Error|For the attribute \u201cFeatures\u201d, "
                                              "please don\u2019t select more than 2 values."));
    EXPECT_EQ(panel->tabView()->currentIndex(), 1);
    // Unticking one leaves two selections, so the next error in tab order comes up.
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(*features, 0)->click();
    EXPECT_EQ(pressOK(*panel),
              QStringLiteral("Attribute Validation Error|For the attribute \u201cFilm Speed (ISO)\u201d, "
                             "please select a value between 25 and 3200."));
    EXPECT_EQ(panel->tabView()->currentIndex(), 2);
    // 400 lies within the range, which leaves only the required Condition on tab 3.
    qobject_cast<QMTextFieldAttributeViewController*>(setView(*panel, 2)->controllerForAttributeWithID(21))
        ->textField()
        ->setText(QStringLiteral("400"));
    EXPECT_EQ(
        pressOK(*panel),
        QStringLiteral("Attribute Validation Error|Please select a value for the attribute \u201cCondition\u201d."));
    EXPECT_EQ(panel->tabView()->currentIndex(), 3);

    // Ticking row 1 of Condition gives the last required value, so OK shows no alert and accepts.
    QMCheckboxAttributeViewControllerForTesting::buttonForRow(
        *qobject_cast<QMCheckboxAttributeViewController*>(setView(*panel, 3)->controllerForAttributeWithID(30)), 1)
        ->click();
    EXPECT_EQ(pressOK(*panel), QString());
    EXPECT_EQ(panel->result(), QDialog::Accepted);
}

TEST_F(AttributePanel, ValidationMessagesByRuleType)
{
    const auto panel = sheet(QVariantMap());
    // Reads the attribute and its first validation rule straight from the store by set and
    // attribute id, so set 5005 works here even though the sheet was never given it.
    const auto rule = [this](qint64 setID, qint64 attributeID) {
        const auto attribute =
            attributes->attributeWithIdentifier(attributeID, attributes->attributeSetWithIdentifier(setID));
        return std::pair{attribute, attribute->validationRules().first()};
    };
    struct Row
    {
        qint64 setID;
        qint64 attributeID;
        const char* message;
    };
    // One row per kind of rule: a maximum length, a numeric range, a maximum number of selections,
    // and one that gets only the generic wording.
    const Row rows[] = {
        {3010, 31,
         "For the attribute \u201cCondition Notes\u201d, please enter a value with not more than 80 characters."},
        {2040, 21, "For the attribute \u201cFilm Speed (ISO)\u201d, please select a value between 25 and 3200."},
        {1785, 13, "For the attribute \u201cFeatures\u201d, please don\u2019t select more than 2 values."},
        {5005, 55, "Error while validating attribute \u201cText field\u201d (12)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const auto [attribute, failed] = rule(row.setID, row.attributeID);
        // Each call adds one alert, so checking the last alert looks at the one this row produced.
        panel->diplayValidationErrorPanelForAttribute(attribute, failed);
        EXPECT_EQ(alerts.alerts().last().messageText, QStringLiteral("Attribute Validation Error"));
        EXPECT_EQ(alerts.alerts().last().informativeText, QString::fromUtf8(row.message));
        EXPECT_EQ(alerts.alerts().last().buttons, QStringList{QStringLiteral("OK")});
    }
}

TEST_F(AttributePanel, ResultHoldsTheSetsWithValuesAndTheStoreVersion)
{
    // Values are stored for set 1785 only, at version 7: attribute 10 as Rangefinder with id 102,
    // and attribute 14.
    const QVariantMap values{
        {QStringLiteral("1785"),
         QVariantMap{
             {QStringLiteral("version"), QStringLiteral("7")},
             {QStringLiteral("values"), QVariantMap{{QStringLiteral("10"), QVariantList{stored("102", "Rangefinder")}},
                                                    {QStringLiteral("14"), QVariantList{stored("0", "3958221")}}}}}}};
    const auto panel = sheet(QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")}}, values);
    // The result is rebuilt from the controls, not copied from the stored map.
    const QVariantMap result = panel->selectedAttributeValues();
    // Attributes that report empty lists (the dates of "Film & Accessories", the unticked radio
    // buttons of "Item Condition") still put their set into the result.
    EXPECT_EQ(result.keys(), QStringList({QStringLiteral("1785"), QStringLiteral("2040"), QStringLiteral("3010")}));
    // Every set in the result carries version 42 from the store, not the stored 7.
    for (const QVariant& set : result)
        EXPECT_EQ(set.toMap().value(QStringLiteral("version")), QVariant(QStringLiteral("42")));
    const QVariantMap cameras = result.value(QStringLiteral("1785")).toMap().value(QStringLiteral("values")).toMap();
    // Attributes 11 and 13 appear although nothing was stored for them, and 11 reads Leica M.
    EXPECT_EQ(cameras.keys(),
              QStringList({QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("14")}));
    const auto type =
        dw::archivedObjectCast<QMEbayAttributeValue>(cameras.value(QStringLiteral("10")).toList().first());
    EXPECT_EQ(type->identifier(), QStringLiteral("102"));
    const auto mount =
        dw::archivedObjectCast<QMEbayAttributeValue>(cameras.value(QStringLiteral("11")).toList().first());
    EXPECT_EQ(mount->name(), QStringLiteral("Leica M"));
}

TEST_F(AttributePanel, CancelLeavesTheListingUntouched)
{
    // The sheet runs on this shown window and is found below as its child.
    QWidget window;
    window.show();
    // A valid listing: its one required attribute has a value.
    const QVariantMap values{{QStringLiteral("3010"),
                              QVariantMap{{QStringLiteral("values"),
                                           QVariantMap{{QStringLiteral("30"), QVariantList{stored("302", "Used")}}}}}}};
    // Presses the named button from inside the sheet's modal loop and returns whatever
    // runSheetForWindow returns.
    const auto run = [&](const char* button, QVariant* custom) {
        // Runs once the sheet's own event loop turns.
        QTimer::singleShot(0, &window, [this, &window, button] {
            // findChild on window finds the sheet, which shows that runSheetForWindow parents it
            // to the window.
            auto* open = window.findChild<QMAttributePanelController*>();
            ASSERT_TRUE(open && open->isVisible());
            open->findChild<QPushButton*>(QLatin1String(button))->click();
            // If the button did not close the sheet, the alert titles are recorded and the sheet
            // is rejected, so runSheetForWindow returns instead of blocking the test.
            if (open->isVisible()) {
                ADD_FAILURE() << "the sheet stays open: " << alerts.titles().join(u',').toStdString();
                open->reject();
            }
        });
        return QMAttributePanelController::runSheetForWindow(
            &window, values, kSetIDs, attributes, categories, 0, categorySuggestions(),
            QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")}}, custom, {item});
    };
    // A marker value that Cancel must neither clear nor overwrite.
    QVariant custom(QStringLiteral("untouched"));
    EXPECT_FALSE(run("cancelButton", &custom).has_value());
    EXPECT_EQ(custom, QVariant(QStringLiteral("untouched")));

    // OK with nothing changed gives the stored selection rebuilt from the controls.
    const auto result = run("okButton", &custom);
    ASSERT_TRUE(result.has_value());
    const QVariantMap condition = result->value(QStringLiteral("3010")).toMap().value(QStringLiteral("values")).toMap();
    // Attribute 31 comes back next to 30, because the selection is rebuilt from the controls.
    EXPECT_EQ(condition.keys(), QStringList({QStringLiteral("30"), QStringLiteral("31")}));
    EXPECT_EQ(
        dw::archivedObjectCast<QMEbayAttributeValue>(condition.value(QStringLiteral("30")).toList().first())->name(),
        QStringLiteral("Used"));
    // OK writes the sheet's custom specifics into custom.
    EXPECT_EQ(custom, QVariant(QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")}}));
}

TEST_F(AttributePanel, RecommendationsFromEbayBecomeRows)
{
    // The fake answers each call name with canned XML. This reply recommends Size with S and M,
    // and Brand with Pentax.
    dw::test::FakeTradingApi ebay;
    ebay.setReply(QStringLiteral("GetItemRecommendations"),
                  R"(<?xml version="1.0" encoding="UTF-8"?><GetItemRecommendationsResponse )"
                  R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><GetRecommendationsResponseContainer>)"
                  "<Recommendations><CategoryID>15230</CategoryID><NameRecommendation><Name>Size</Name>"
                  "<ValueRecommendation><Value>S</Value></ValueRecommendation>"
                  "<ValueRecommendation><Value>M</Value></ValueRecommendation></NameRecommendation>"
                  "<NameRecommendation><Name>Brand</Name><ValueRecommendation><Value>Pentax</Value>"
                  "</ValueRecommendation></NameRecommendation></Recommendations>"
                  "</GetRecommendationsResponseContainer></GetItemRecommendationsResponse>");
    // The shared log manager is reset before and after, so this test's operations log to an
    // instance of their own.
    QMLogManagerForTesting::resetSharedInstance();
    auto connectors = std::make_shared<dw::test::FakeConnectors>(ebay.url());
    // Operations reach the fake server through these connectors.
    QMOperationManager::sharedQMOperationManager()->setDelegate(connectors);

    const auto panel = sheet(QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")}});
    // Without an account nothing is asked.
    panel->getCurrentSpecifics();
    // Only the authorization alert is shown; the request count checked below confirms that no call
    // went out.
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Authorization required")});

    // The account source is installed only around each request and removed right after, so it does
    // not outlast this test.
    QMAccountDataSource::install(std::make_shared<Accounts>(QStringLiteral("seller")));
    QList<bool> running;
    // Records each change of the running flag. One request must give true, then false.
    QObject::connect(panel.get(), &QMAttributePanelController::recommendationsOperationRunningChanged,
                     [&running](bool on) { running.append(on); });
    // The seller is looking at a set tab when the answer comes: it shows where the rows went.
    panel->tabView()->setCurrentIndex(2);
    QMAttributePanelControllerForTesting::recommendationsButton(*panel)->click();
    // Waits until a Size row exists, within the shared event-guard timeout.
    const bool arrived = QTest::qWaitFor(
        [&] { return panel->specificsView()->specificViewControllerForSpecific(QStringLiteral("Size")); },
        dw::test::kEventGuardMilliseconds);
    // The source is removed before the ASSERT, because a failing ASSERT returns and would
    // otherwise leave it installed.
    QMAccountDataSource::install(nullptr);
    ASSERT_TRUE(arrived);

    const auto sent = ebay.requests(QStringLiteral("GetItemRecommendations"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent.at(0).xml.contains("<CategoryID>15230</CategoryID>"));
    EXPECT_EQ(running, QList<bool>({true, false}));
    // The sheet switches from tab 2 to the custom tab, where the new rows are.
    EXPECT_EQ(panel->tabView()->currentIndex(), 0);
    EXPECT_FALSE(panel->recommendationsOperationRunning());
    // Brand keeps Canon rather than Pentax, and Size takes its first recommended value, S.
    EXPECT_EQ(panel->selectedItemSpecifics(), QVariant(QVariantMap{{QStringLiteral("Brand"), QStringLiteral("Canon")},
                                                                   {QStringLiteral("Size"), QStringLiteral("S")}}));

    // A failed request says so; the rows stay as they were.
    ebay.setReply(QStringLiteral("GetItemRecommendations"),
                  R"(<?xml version="1.0" encoding="UTF-8"?><GetItemRecommendationsResponse )"
                  R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Failure</Ack><Errors><ShortMessage>No title.)"
                  "</ShortMessage><LongMessage>The listing has no title.</LongMessage><ErrorCode>37</ErrorCode>"
                  "<SeverityCode>Error</SeverityCode></Errors></GetItemRecommendationsResponse>");
    alerts.clear();
    QMAccountDataSource::install(std::make_shared<Accounts>(QStringLiteral("seller")));
    panel->getCurrentSpecifics();
    const bool reported =
        QTest::qWaitFor([&] { return !alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds);
    QMAccountDataSource::install(nullptr);
    ASSERT_TRUE(reported);
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("eBay could not suggest item details")});
    EXPECT_TRUE(alerts.alerts().first().informativeText.contains(QStringLiteral("no title")));
    // The rows stay at two, Brand and Size, after the failed request.
    EXPECT_EQ(panel->specificsView()->specificControllers().size(), 2);
    EXPECT_FALSE(panel->recommendationsOperationRunning());

    // An answer without suggestions says so rather than nothing.
    ebay.setReply(QStringLiteral("GetItemRecommendations"),
                  R"(<?xml version="1.0" encoding="UTF-8"?><GetItemRecommendationsResponse )"
                  R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><GetRecommendationsResponseContainer>)"
                  "</GetRecommendationsResponseContainer></GetItemRecommendationsResponse>");
    alerts.clear();
    QMAccountDataSource::install(std::make_shared<Accounts>(QStringLiteral("seller")));
    panel->getCurrentSpecifics();
    const bool answered =
        QTest::qWaitFor([&] { return !alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds);
    QMAccountDataSource::install(nullptr);
    ASSERT_TRUE(answered);
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("No Suggestions from eBay")});
    EXPECT_EQ(panel->specificsView()->specificControllers().size(), 2);

    // Waits for the shared single-threaded queue to drain, so no operation is still running when
    // the fake server and connectors are destroyed at the end of the test.
    QMOperationManager::sharedQMOperationManager()->singleThreadedOperationQueue().waitUntilAllOperationsAreFinished();
    QMLogManagerForTesting::resetSharedInstance();
}
