// The custom item specifics list on the film-camera category of specifics.json, whose suggested
// specifics are Brand (Canon, Nikon, Leica), Film Format (35mm, Medium Format) and Country of
// Manufacture (no values).

#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "platform/core/DWAssert.h"
#include "specifics/QMCustomSpecificViewController.h"
#include "specifics/QMCustomSpecificViewControllerForTesting.h"
#include "specifics/QMCustomSpecificsView.h"

#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders each row as "name=value" in the list's own order, so tests check row order too. A "~"
// follows the name when the user may change it: a user-named "Shutter" row holding "Cloth" gives
// "Shutter~=Cloth".
QStringList rows(const QMCustomSpecificsView& list)
{
    QStringList shown;
    for (const auto* row : list.specificControllers())
        shown.append(row->specificName() + (row->canChangeSpecificName() ? QStringLiteral("~") : QString()) + u'=' +
                     row->value());
    return shown;
}

// Lists a combo box's item texts in order, writing "--" for an item with empty text so the gap
// between groups of items shows in expectations.
QStringList items(const QComboBox* box)
{
    QStringList titles;
    for (int i = 0; i < box->count(); ++i)
        titles.append(box->itemText(i).isEmpty() ? QStringLiteral("--") : box->itemText(i));
    return titles;
}

// Each test gets its own categories store for site 0, and a list that already has the store's
// suggested specifics and its pop-up.
class CustomSpecifics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString made = QStringLiteral(DW_SPECIFICS_TEST_STORES);
        // QFile::copy neither creates folders nor overwrites, so the folder is made first and the
        // copy fails if a store is already there.
        QDir().mkpath(SQCategoriesDatabase::categoriesFolderPathNoFolderCreation());
        ASSERT_TRUE(QFile::copy(made + QStringLiteral("/Categories.site0.sqlite"),
                                SQCategoriesDatabase::storePathForSiteID(0)));
        // Opened only after the copy, since the database for site 0 reads the file at the path the
        // copy just filled.
        store = std::make_shared<SQCategoriesDatabase>(0);
        ASSERT_TRUE(store->isOpen());
        list.resize(600, 300);
        list.awakeFromNib();
        // The store's sorted specifics for category 15230; their order is the order suggested rows
        // take.
        list.setSuggestedSpecifics(store->sortedItemSpecificsForFirstCategoryID(15230, 0));
        list.setSpecificPopup(&popup);
    }

    // Members are destroyed in reverse order: the list, which holds a pointer to the pop-up, goes
    // first, and the temporary folders go last, after the store.
    dw::test::TemporaryXdg xdg;
    std::shared_ptr<SQCategoriesDatabase> store;
    QComboBox popup;
    QMCustomSpecificsView list;
};

} // namespace

TEST_F(CustomSpecifics, StoredSpecificsAreTheRowsSuggestedNamesFirst)
{
    list.setInitialItemSpecifics({{QStringLiteral("Shutter"), QStringLiteral("Cloth")},
                                  {QStringLiteral("Brand"), QStringLiteral("Nikon")},
                                  {QStringLiteral("Country of Manufacture"), QStringLiteral("Japan")}});
    // Even with suggestions on, stored specifics decide the rows: Film Format, not stored, gets no
    // row, yet suggested names still sort first.
    list.installViewsUsingSuggestions(true);
    // "~": the user may change the name.
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("Brand=Nikon"), QStringLiteral("Country of Manufacture=Japan"),
                                       QStringLiteral("Shutter~=Cloth")}));
    const auto* brand = list.specificViewControllerForSpecific(QStringLiteral("Brand"));
    EXPECT_EQ(brand->suggestedValues(),
              QStringList({QStringLiteral("Canon"), QStringLiteral("Nikon"), QStringLiteral("Leica")}));
    EXPECT_EQ(items(brand->valueBox()),
              QStringList({QStringLiteral("Canon"), QStringLiteral("Nikon"), QStringLiteral("Leica")}));
    EXPECT_EQ(brand->valueBox()->currentText(), QStringLiteral("Nikon"));
    EXPECT_TRUE(brand->nameField()->isReadOnly());
    EXPECT_FALSE(list.specificViewControllerForSpecific(QStringLiteral("Shutter"))->nameField()->isReadOnly());
    // Rows for a single listing hide the activation checkbox.
    EXPECT_TRUE(QMCustomSpecificViewControllerForTesting::activationCheckbox(*brand)->isHidden());
    // Only the suggestion without a row is offered.
    EXPECT_EQ(items(&popup), QStringList({QStringLiteral("Choose Detail"), QStringLiteral("Film Format"),
                                          QStringLiteral("--"), QStringLiteral("Other")}));
    EXPECT_EQ(popup.itemData(popup.count() - 1).toInt(), 1);
}

// Specifics a document holds as lists show their values in the row's one field; left as shown they
// keep their values, typed over they take the text typed.
TEST_F(CustomSpecifics, SpecificsHeldAsListsShowEveryValueAndKeepThemUntilTypedOver)
{
    // A QStringList and an int are given, and selectedItemSpecifics is expected to return them
    // with the same types.
    const QVariant lenses = QStringList{QStringLiteral("Summicron"), QStringLiteral("Elmar")};
    list.setInitialItemSpecifics({{QStringLiteral("Brand"), QVariantList{QStringLiteral("Leica")}},
                                  {QStringLiteral("Lens"), lenses},
                                  {QStringLiteral("Year"), 1954}});
    // With suggestions off, only stored specifics become rows, and the Brand row keeps its
    // read-only name.
    list.installViewsUsingSuggestions(false);
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("Brand=Leica"), QStringLiteral("Lens~=Summicron, Elmar"),
                                       QStringLiteral("Year~=1954")}));
    EXPECT_EQ(list.selectedItemSpecifics(),
              (QVariantMap{{QStringLiteral("Brand"), QVariantList{QStringLiteral("Leica")}},
                           {QStringLiteral("Lens"), lenses},
                           {QStringLiteral("Year"), 1954}}));

    // Typing over the shown "Summicron, Elmar" replaces the list with the plain string typed.
    list.specificViewControllerForSpecific(QStringLiteral("Lens"))->valueBox()->setEditText(QStringLiteral("Elmar"));
    EXPECT_EQ(list.selectedItemSpecifics().value(QStringLiteral("Lens")), QVariant(QStringLiteral("Elmar")));
}

TEST_F(CustomSpecifics, SuggestionsStartWithTheirFirstValueAndThePopupAddsAndRemovesRows)
{
    // No stored specifics: every suggestion becomes a row with its first value, or empty when it
    // has none, and none is left for the pop-up.
    list.installViewsUsingSuggestions(true);
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("Brand=Canon"), QStringLiteral("Film Format=35mm"),
                                       QStringLiteral("Country of Manufacture=")}));
    EXPECT_EQ(items(&popup), QStringList({QStringLiteral("Choose Detail"), QStringLiteral("Other")}));

    // Removing a suggested row brings its name back; adding it again starts afresh.
    auto* format = list.specificViewControllerForSpecific(QStringLiteral("Film Format"));
    // A changed value, so that adding the row again can show it starts at "35mm" rather than
    // keeping this.
    format->setValue(QStringLiteral("Medium Format (120/220)"));
    QMCustomSpecificViewControllerForTesting::removeButton(*format)->click();
    // Delivers posted DeferredDelete events before the rows are read back, so the row removed by
    // the click is counted as gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("Brand=Canon"), QStringLiteral("Country of Manufacture=")}));
    EXPECT_EQ(items(&popup), QStringList({QStringLiteral("Choose Detail"), QStringLiteral("Film Format"),
                                          QStringLiteral("--"), QStringLiteral("Other")}));
    popup.setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand; the pop-up then
    // returns to its title item.
    Q_EMIT popup.activated(1);
    EXPECT_EQ(rows(list).last(), QStringLiteral("Film Format=35mm"));
    EXPECT_EQ(popup.currentIndex(), 0);

    // "Other" twice gives two rows named "Other", each with a name of the user's own.
    list.specificPopupAction(QStringLiteral("Other"));
    list.specificPopupAction(QStringLiteral("Other"));
    EXPECT_EQ(rows(list).mid(3), QStringList({QStringLiteral("Other~="), QStringLiteral("Other~=")}));
    // Choosing the pop-up's title adds nothing.
    Q_EMIT popup.activated(0);
    // Three rows plus the two "Other" rows.
    EXPECT_EQ(list.specificControllers().size(), 5);

    // Typed names and values are the result; a later row of the same name wins.
    auto* other = list.specificControllers().at(3);
    // setText does not emit textEdited, so the signal is emitted by hand for the row to take up
    // its new name.
    other->nameField()->setText(QStringLiteral("Brand"));
    Q_EMIT other->nameField()->textEdited(QStringLiteral("Brand"));
    other->valueBox()->setEditText(QStringLiteral("Zeiss"));
    const QVariantMap result = list.selectedItemSpecifics();
    // Row 3, renamed "Brand", comes after row 0's "Brand=Canon", so its "Zeiss" is the one kept.
    EXPECT_EQ(result.value(QStringLiteral("Brand")), QVariant(QStringLiteral("Zeiss")));
    EXPECT_EQ(result.value(QStringLiteral("Film Format")), QVariant(QStringLiteral("35mm")));
}

TEST_F(CustomSpecifics, RecommendationsAddRowsAndValues)
{
    list.setInitialItemSpecifics({{QStringLiteral("Brand"), QStringLiteral("Nikon")}});
    list.installViewsUsingSuggestions(false);
    ASSERT_EQ(rows(list), QStringList{QStringLiteral("Brand=Nikon")});

    // A name with a row gets the values in its list, its value stays; a new name becomes a row
    // with its first value.
    list.addGetItemRecommendations(
        {{QStringLiteral("Brand"), QStringList{QStringLiteral("Pentax")}},
         {QStringLiteral("Size"), QStringList{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")}}},
        store);
    // Brand keeps "Nikon" with "Pentax" added to its choices; "Size" is new, so it gets a row
    // starting at "S".
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("Brand=Nikon"), QStringLiteral("Size=S")}));
    EXPECT_EQ(items(list.specificViewControllerForSpecific(QStringLiteral("Size"))->valueBox()),
              QStringList({QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")}));
    EXPECT_TRUE(items(list.specificViewControllerForSpecific(QStringLiteral("Brand"))->valueBox())
                    .contains(QStringLiteral("Pentax")));
    QStringList suggested;
    for (const auto& specific : list.suggestedSpecifics())
        suggested.append(specific->name());
    // Recommended names are appended after the store's three suggestions.
    EXPECT_EQ(suggested, QStringList({QStringLiteral("Brand"), QStringLiteral("Film Format"),
                                      QStringLiteral("Country of Manufacture"), QStringLiteral("Size")}));
    EXPECT_EQ(list.selectedItemSpecifics().value(QStringLiteral("Size")), QVariant(QStringLiteral("S")));

    // A later recommendation replaces the store's; the list keeps "Size" readable with its values.
    list.addGetItemRecommendations({{QStringLiteral("Lens"), QStringList{QStringLiteral("50mm")}}}, store);
    // After a second call, "Size" is still the fourth suggestion with all three values, and "Lens"
    // makes five.
    const auto size = list.suggestedSpecifics().at(3);
    EXPECT_EQ(size->name(), QStringLiteral("Size"));
    EXPECT_EQ(size->sortedItemSpecificValues().size(), 3);
    EXPECT_EQ(list.suggestedSpecifics().size(), 5);
    EXPECT_EQ(rows(list).last(), QStringLiteral("Lens=50mm"));

    // A null store throws even when there are no recommendations.
    EXPECT_THROW(list.addGetItemRecommendations({}, nullptr), dw::InternalInconsistency);
}

TEST_F(CustomSpecifics, SeveralListingsSwitchRowsOffWithoutSkippingThem)
{
    // Set before the rows are installed, so each row shows its activation checkbox.
    list.setRunsForMultipleTemplates(true);
    list.setInitialItemSpecifics(
        {{QStringLiteral("Brand"), QStringLiteral("Canon")}, {QStringLiteral("Shutter"), QStringLiteral("Cloth")}});
    list.installViewsUsingSuggestions(false);
    auto* brand = list.specificViewControllerForSpecific(QStringLiteral("Brand"));
    EXPECT_FALSE(QMCustomSpecificViewControllerForTesting::activationCheckbox(*brand)->isHidden());
    QMCustomSpecificViewControllerForTesting::activationCheckbox(*brand)->click();
    EXPECT_FALSE(brand->valueActivated());
    // Switching Brand off drops it from the result but keeps its row.
    EXPECT_EQ(list.selectedItemSpecifics(), QVariantMap({{QStringLiteral("Shutter"), QStringLiteral("Cloth")}}));
    EXPECT_EQ(list.specificControllers().size(), 2);
}
