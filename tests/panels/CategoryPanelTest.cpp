// The category chooser over a small site: Sport (20) with Épée (21), Fencing_100% (22) and Masks
// (23) › Junior epee masks (24); A (12) with B (345) and Äpfel & Birnen (346).
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "model/QMFavoriteCategoriesManager.h"
#include "model/QMFavoriteCategoriesManagerForTesting.h"
#include "panels/QMCategoryBrowser.h"
#include "panels/QMCategoryBrowserForTesting.h"
#include "panels/QMCategoryPanelController.h"
#include "panels/QMCategoryPathsModel.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/EventGuard.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

const QString kRecent = QLatin1String(kQMRecentCategoriesKey);

class CategoryPanelTest : public ::testing::Test
{
protected:
    CategoryPanelTest()
    {
        // Reset the shared managers first so no store, favourite or cache entry left by an earlier
        // test is seen by this one.
        resetManagers();
        // The folder has to exist before the copy because QFile::copy creates no directories and
        // fails when the target file already exists.
        EXPECT_TRUE(QDir().mkpath(SQCategoriesDatabase::categoriesFolderPathNoFolderCreation()));
        EXPECT_TRUE(QFile::copy(QStringLiteral(DW_PANELS_TEST_STORES "/Categories.site77.sqlite"),
                                SQCategoriesDatabase::storePathForSiteID(77)));
        // The result is kept only when it was answered; otherwise m_store stays empty and the
        // failed expectation reports why.
        const auto store = QMCategoryDataManager::sharedQMCategoryDataManager()->categoriesDatabaseForForSiteID(77);
        EXPECT_TRUE(store.isAnswered());
        if (store.isAnswered())
            m_store = store.value();
    }
    // Runs in the reverse order of the constructor: the fixture's reference to the store goes
    // before the shared managers are reset. m_xdg, as a member, is destroyed only after this body.
    ~CategoryPanelTest() override
    {
        m_store.reset();
        resetManagers();
    }
    // Clears the favourites singleton, unloads the stores held by both the QM and the SQ data
    // managers, and empties the shared category cache, so no state carries from one test to the
    // next.
    static void resetManagers()
    {
        QMFavoriteCategoriesManagerForTesting::resetSharedInstance();
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
    }

    // Builds a chooser for site 77 and sets whether non-leaf categories may be chosen, then loads
    // its window. loadWindow gets the fixture's store and that store's category with ID 0. The
    // window is not shown here; tests that need focus show it themselves.
    std::unique_ptr<QMCategoryPanelController> makeChooser(bool nonLeaves = false)
    {
        auto chooser = std::make_unique<QMCategoryPanelController>();
        chooser->setSiteID(77);
        chooser->setCanSelectNonLeafCategories(nonLeaves);
        chooser->loadWindow(m_store, m_store->categoryForCategoryID(0));
        return chooser;
    }
    // Looks up a child widget of the chooser's dialog by its object name. The result is null when
    // no child has that name, so callers assert on it where it matters.
    template<class T>
    T* find(const QMCategoryPanelController& chooser, const char* name)
    {
        return chooser.window()->findChild<T*>(QLatin1String(name));
    }
    // Reads the column-0 text of each top-level row of the table tab's model, which is the list of
    // leaf paths the current search leaves visible.
    QStringList tablePaths(const QMCategoryPanelController& chooser)
    {
        const auto* model = find<QTreeView>(chooser, "categoryTable")->model();
        QStringList paths;
        for (int row = 0; row < model->rowCount(); ++row)
            paths << model->index(row, 0).data().toString();
        return paths;
    }

    dw::test::TemporaryXdg m_xdg;
    SQCategoriesDatabasePtr m_store;
};

TEST(RecentCategories, NewestFirstAtMostFifteenEachOnce)
{
    QVariantList fifteen;
    for (int id = 1; id <= 15; ++id)
        fifteen << id;
    // Converts each entry to qint64 so the comparison does not depend on which integer type the
    // variants hold.
    const auto ids = [](const QVariantList& list) {
        QList<qint64> out;
        for (const QVariant& v : list)
            out << v.toLongLong();
        return out;
    };
    const struct
    {
        const char* name;
        QVariantList stored;
        qint64 chosen;
        QList<qint64> expected;
    } rows[] = {
        {"first choice", {}, 7, {7}},
        {"a new one drops the oldest", fifteen, 99, {99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"a known one moves to the front", fifteen, 9, {9, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}},
        {"the front one stays", {3, 4}, 3, {3, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ids(QMCategoryPanelController::recentCategoriesAfterChoosing(row.stored, row.chosen)), row.expected);
    }
}

// showCategoryPanelWithSelectedCategoryID runs the dialog modally and returns only when it closes.
// The zero-delay timer therefore fires inside the dialog's own event loop, where it inspects the
// dialog and clicks OK.
TEST_F(CategoryPanelTest, OpensOnTheCategoryAlongItsPathAndOKReturnsIt)
{
    QStringList shownPath;
    QString shownID;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto* browser = dialog->findChild<QMCategoryBrowser*>(QStringLiteral("categoryBrowser"));
        // Each browser column that has a selection adds one name. Opening on 24 should give one
        // name per level: Sport, Masks, Junior epee masks.
        for (int column = 0; column < QMCategoryBrowserForTesting::columnCount(*browser); ++column) {
            const auto selected = browser->column(column)->selectedItems();
            if (!selected.isEmpty())
                shownPath << selected.first()->text();
        }
        shownID = dialog->findChild<QLineEdit*>(QStringLiteral("categoryIDField"))->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    });
    const auto chosen = QMCategoryPanelController::showCategoryPanelWithSelectedCategoryID(24, 77, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->categoryID(), 24);
    EXPECT_EQ(shownPath,
              QStringList({QStringLiteral("Sport"), QStringLiteral("Masks"), QStringLiteral("Junior epee masks")}));
    EXPECT_EQ(shownID, QStringLiteral("24"));
    // Accepting records 24 as the only recent category and saves "browser" as the tab that was in
    // front.
    EXPECT_EQ(dw::UserDefaults::standard().arrayForKey(kRecent), QVariantList{24});
    EXPECT_EQ(dw::UserDefaults::standard().stringForKey(QLatin1String(kQMCategoryPanelSelectedTabKey)),
              QStringLiteral("browser"));
}

// The favourite added before Cancel stays with the favourites manager for site 77 and is stored
// with the leaf path of Épée (21). Cancelling records no recent category.
TEST_F(CategoryPanelTest, CancelReturnsNothingButKeepsNewFavourites)
{
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addFavoriteButton")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    });
    EXPECT_EQ(QMCategoryPanelController::showCategoryPanelWithSelectedCategoryID(21, 77, nullptr), nullptr);
    const QVariantList favourites = QMFavoriteCategoriesManager::sharedInstance().favoriteCategoriesForSiteID(77);
    ASSERT_EQ(favourites.size(), 1);
    EXPECT_EQ(favourites.first().toMap().value(QStringLiteral("leafPath")).toString(),
              QStringLiteral("Sport \u203A \u00C9p\u00E9e"));
    EXPECT_FALSE(dw::UserDefaults::standard().hasKey(kRecent));
}

// Both lists are sorted before comparing, so only the set of shown paths is checked, not their
// order. The empty search shows all five leaves; Sport, A and Masks are absent because each has
// subcategories.
TEST_F(CategoryPanelTest, SearchTakesPercentAndUnderscoreLiterallyAndIgnoresCaseAndAccents)
{
    auto chooser = makeChooser();
    chooser->selectTabWithIdentifier(QStringLiteral("table"));
    const struct
    {
        const char* search;
        QStringList paths;
    } rows[] = {
        {"%", {QStringLiteral("Sport \u203A Fencing_100%")}},
        {"_", {QStringLiteral("Sport \u203A Fencing_100%")}},
        {"0%", {QStringLiteral("Sport \u203A Fencing_100%")}},
        {"EPEE",
         {QStringLiteral("Sport \u203A Masks \u203A Junior epee masks"),
          QStringLiteral("Sport \u203A \u00C9p\u00E9e")}},
        {"apfel", {QStringLiteral("A \u203A \u00C4pfel & Birnen")}},
        {"nothing like it", {}},
        {"",
         {QStringLiteral("A \u203A \u00C4pfel & Birnen"), QStringLiteral("A \u203A B"),
          QStringLiteral("Sport \u203A Masks \u203A Junior epee masks"), QStringLiteral("Sport \u203A Fencing_100%"),
          QStringLiteral("Sport \u203A \u00C9p\u00E9e")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.search);
        find<QLineEdit>(*chooser, "categoryPathSearchField")->setText(QString::fromUtf8(row.search));
        QStringList expected = row.paths;
        QStringList shown = tablePaths(*chooser);
        std::sort(expected.begin(), expected.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, expected);
    }
}

// Works on the paths model alone, with no store. Typing "b", "bo", "boo", "book" gives 3, 3, 2, 1
// rows. Deleting back to "boo" and "bo" gives 2 and 3 again, so a wider search is not filtered
// from the narrower result. "w" gives 1 (Bowls), so a match anywhere in the name counts, not only
// at its start.
TEST_F(CategoryPanelTest, SearchNarrowsAsTheSellerTypesAndWidensWhenTextIsRemoved)
{
    SQCachedLeafPaths leaves;
    for (const QString& name : {QStringLiteral("Books"), QStringLiteral("Boots"), QStringLiteral("Bowls")})
        leaves.append(leaves.size() + 1, name, SQCategoryCacheManager::foldedForSearch(name));
    QMCategoryPathsModel paths;
    paths.setLeafPaths(leaves);
    QList<int> counts;
    for (const char* typed : {"b", "bo", "boo", "book", "boo", "bo", "w"}) {
        paths.setSearchString(QString::fromLatin1(typed));
        counts << paths.rowCount();
    }
    EXPECT_EQ(counts, QList<int>({3, 3, 2, 1, 2, 3, 1}));
}

// Sport (20) has subcategories. With the default chooser its ID field shows "n/a", OK leaves the
// dialog result at 0 and no recent category is written. A chooser made with nonLeaves set accepts
// Sport and returns 20.
TEST_F(CategoryPanelTest, OnlyLeavesCanBeChosenUnlessAsked)
{
    const auto sport = m_store->categoryForCategoryID(20);
    auto chooser = makeChooser();
    chooser->selectCategory(sport);
    EXPECT_FALSE(chooser->canSelectCategory());
    EXPECT_EQ(find<QLineEdit>(*chooser, "categoryIDField")->text(), QStringLiteral("n/a"));
    chooser->doOK();
    EXPECT_EQ(chooser->window()->result(), 0);
    EXPECT_FALSE(dw::UserDefaults::standard().hasKey(kRecent));

    auto nonLeaves = makeChooser(true);
    nonLeaves->selectCategory(sport);
    EXPECT_TRUE(nonLeaves->canSelectCategory());
    nonLeaves->doOK();
    EXPECT_EQ(nonLeaves->window()->result(), QDialog::Accepted);
    EXPECT_EQ(nonLeaves->selectedCategory()->categoryID(), 20);
}

// Fencing_100% (22) chosen in the browser is still selected on the table tab.
TEST_F(CategoryPanelTest, TheSelectionFollowsTheSellerFromTabToTab)
{
    auto chooser = makeChooser();
    chooser->selectCategory(m_store->categoryForCategoryID(22));
    chooser->selectTabWithIdentifier(QStringLiteral("table"));
    ASSERT_NE(chooser->selectedCategory(), nullptr);
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 22);
    // Not a favourite: the favourites tab shows no selection.
    chooser->selectTabWithIdentifier(QStringLiteral("favorites"));
    EXPECT_EQ(chooser->selectedCategory(), nullptr);
    EXPECT_FALSE(chooser->canSelectCategory());
    // Nothing carried from there leaves the browser as it was.
    chooser->selectTabWithIdentifier(QStringLiteral("browser"));
    ASSERT_NE(chooser->selectedCategory(), nullptr);
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 22);
    // The second add of the same category leaves a single favourite, so duplicates are not added.
    chooser->addFavoriteAction();
    chooser->addFavoriteAction();
    EXPECT_EQ(chooser->favorites().size(), 1);
    chooser->selectTabWithIdentifier(QStringLiteral("favorites"));
    ASSERT_NE(chooser->selectedCategory(), nullptr);
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 22);
}

// The seller goes down the columns with the keyboard: Right into the subcategories (the first one
// selected), Up and Down within a column, Left back up, closing what the column had opened.
TEST_F(CategoryPanelTest, TheKeyboardWalksTheColumns)
{
    auto chooser = makeChooser();
    QDialog* window = chooser->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* browser = find<QMCategoryBrowser>(*chooser, "categoryBrowser");
    ASSERT_TRUE(browser);
    chooser->selectCategory(m_store->categoryForCategoryID(20)); // Sport
    // Selecting Sport opens its subcategories beside it, giving two columns.
    ASSERT_EQ(QMCategoryBrowserForTesting::columnCount(*browser), 2);
    browser->column(0)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), browser->column(0));

    // Right moves focus into column 1 and selects its row 0, which is a child of Sport (20).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), browser->column(1));
    ASSERT_NE(browser->selectedCategory(), nullptr);
    EXPECT_EQ(browser->selectedCategory()->parentCategory()->categoryID(), 20);
    EXPECT_EQ(browser->column(1)->currentRow(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(browser->column(1)->currentRow(), 1);

    // Left returns focus to column 0 with Sport selected again. The second column stays open, as
    // the message on the next expectation states.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), browser->column(0));
    ASSERT_NE(browser->selectedCategory(), nullptr);
    EXPECT_EQ(browser->selectedCategory()->categoryID(), 20);
    EXPECT_EQ(QMCategoryBrowserForTesting::columnCount(*browser), 2) << "Sport's subcategories stay open beside it";
    // Rejecting closes the window that was shown for the key presses.
    window->reject();
}

// The chooser opens with the keyboard in its first column, not on the tab bar: Down selects the
// first category (and switches no tab), whichever tab was in front last time.
TEST_F(CategoryPanelTest, DownRightAfterOpeningSelectsTheFirstCategory)
{
    // The empty string stands for a saved tab that names none of the tabs; the other two name the
    // browser and table tabs.
    for (const char* savedTab : {"", "browser", "table"}) {
        SCOPED_TRACE(savedTab);
        // setObject takes the value first and the key second.
        dw::UserDefaults::standard().setObject(QString::fromLatin1(savedTab),
                                               QLatin1String(kQMCategoryPanelSelectedTabKey));
        auto chooser = makeChooser();
        QDialog* window = chooser->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        const QString tab = chooser->selectedTabIdentifier();
        QTest::keyClick(focus, Qt::Key_Down);
        EXPECT_EQ(chooser->selectedTabIdentifier(), tab) << "Down switched the tab";
        // With the table in front, focus starts in the search field. Otherwise focus starts in
        // browser column 0, where Down selects row 0: A (12), which sorts before Sport.
        if (tab == QLatin1String("table")) {
            EXPECT_EQ(focus, find<QLineEdit>(*chooser, "categoryPathSearchField"));
        } else {
            auto* browser = find<QMCategoryBrowser>(*chooser, "categoryBrowser");
            EXPECT_EQ(focus, browser->column(0));
            ASSERT_NE(browser->selectedCategory(), nullptr);
            EXPECT_EQ(browser->column(0)->currentRow(), 0);
            EXPECT_EQ(browser->selectedCategory()->categoryID(), 12) << "A, the first by name";
        }
        window->reject();
    }
}

// 999999 is not in the store, so the selection stays on Épée (21). 346 is Äpfel & Birnen and
// replaces it.
TEST_F(CategoryPanelTest, TypedIDsSelectKnownCategoriesOnly)
{
    auto chooser = makeChooser();
    chooser->selectCategory(m_store->categoryForCategoryID(21));
    auto* field = find<QLineEdit>(*chooser, "categoryIDField");
    field->setText(QStringLiteral("999999"));
    chooser->categoryIDFieldAction();
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 21);
    field->setText(QStringLiteral("346"));
    chooser->categoryIDFieldAction();
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 346);
}

// Another program takes the store while the chooser is open: a typed ID is not taken for one the
// site lacks, a column that could not be read says why above the tabs, and once the program lets go
// the note goes and the chooser reads again what it could not.
TEST_F(CategoryPanelTest, AStoreTakenWhileTheChooserIsOpenIsToldAndReadAgainOnceFree)
{
    auto chooser = makeChooser();
    auto* note = find<QLabel>(*chooser, "categoryDataUnreadableLabel");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isHidden());
    chooser->selectCategory(m_store->categoryForCategoryID(21));
    auto* field = find<QLineEdit>(*chooser, "categoryIDField");
    // Fetched before the store is held, so the test has the category object in hand while the
    // store cannot be read.
    const auto masks = m_store->categoryForCategoryID(24);
    ASSERT_TRUE(masks);
    {
        // While the holder exists, the store file at the site-77 path is taken. The closing brace
        // of this block destroys the holder and lets the store go.
        dw::test::StoreHolder holder(SQCategoriesDatabase::storePathForSiteID(77));
        ASSERT_TRUE(holder.holds());
        field->setText(QStringLiteral("346"));
        chooser->categoryIDFieldAction();
        EXPECT_FALSE(note->isHidden());
        EXPECT_TRUE(note->text().startsWith(QStringLiteral("Category Data Busy"))) << note->text().toStdString();
        EXPECT_EQ(chooser->selectedCategory()->categoryID(), 21) << "nothing chosen in its place";
        // The columns down to a category, which the browser cannot read now.
        chooser->selectCategory(masks);
    }
    // The note is expected to hide on its own within the event-guard time once the store is free.
    // Afterwards the browser shows three columns (top level, Sport's children, Masks' children)
    // with 24 selected.
    EXPECT_TRUE(QTest::qWaitFor([note] { return note->isHidden(); }, dw::test::kEventGuardMilliseconds))
        << "told when the other program let go";
    auto* browser = find<QMCategoryBrowser>(*chooser, "categoryBrowser");
    EXPECT_EQ(QMCategoryBrowserForTesting::columnCount(*browser), 3)
        << "the columns that could not be read are read again";
    ASSERT_TRUE(browser->selectedCategory());
    EXPECT_EQ(browser->selectedCategory()->categoryID(), 24);
    field->setText(QStringLiteral("346"));
    chooser->categoryIDFieldAction();
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 346);
}

// The typed category can be missing from the tab in front. "fencing" narrows the table to one path
// that leaves out Äpfel & Birnen, and the favourites tab starts with no favourites to list. In
// both cases the ID field keeps "346", the favourite records categoryID 346, and OK accepts 346 as
// the single recent category.
TEST_F(CategoryPanelTest, OKAndFavoritesTakeATypedCategoryThatTheTabInFrontDoesNotList)
{
    const struct
    {
        const char* tab;
        const char* search; // narrows the table so that it leaves the typed category out
    } rows[] = {{"table", "fencing"}, {"favorites", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        // Clears the recent list so each row starts with no recent categories.
        dw::UserDefaults::standard().removeObjectForKey(kRecent);
        auto chooser = makeChooser();
        chooser->selectTabWithIdentifier(QLatin1String(row.tab));
        find<QLineEdit>(*chooser, "categoryPathSearchField")->setText(QLatin1String(row.search));
        auto* field = find<QLineEdit>(*chooser, "categoryIDField");
        field->setText(QStringLiteral("346"));
        chooser->categoryIDFieldAction();
        EXPECT_EQ(field->text(), QStringLiteral("346"));
        ASSERT_TRUE(chooser->canSelectCategory());

        chooser->addFavoriteAction();
        ASSERT_EQ(chooser->favorites().size(), 1);
        EXPECT_EQ(chooser->favorites().first().toMap().value(QStringLiteral("categoryID")).toLongLong(), 346);
        chooser->doOK();
        EXPECT_EQ(chooser->window()->result(), QDialog::Accepted);
        ASSERT_NE(chooser->selectedCategory(), nullptr);
        EXPECT_EQ(chooser->selectedCategory()->categoryID(), 346);
        EXPECT_EQ(dw::UserDefaults::standard().arrayForKey(kRecent), QVariantList{346});
    }
}

// With no recent key stored, the popup is disabled.
TEST_F(CategoryPanelTest, RecentPopupListsKnownCategoriesAndClears)
{
    {
        auto chooser = makeChooser();
        EXPECT_FALSE(find<QComboBox>(*chooser, "recentCategoriesPopup")->isEnabled());
    }
    // 424242 is not in the store, so only 24 and 21 are listed. The count of 5 is the title, two
    // paths, the separator and Clear Menu.
    dw::UserDefaults::standard().setObject(QVariantList{24, 424242, 21}, kRecent);
    auto chooser = makeChooser();
    auto* popup = find<QComboBox>(*chooser, "recentCategoriesPopup");
    EXPECT_TRUE(popup->isEnabled());
    // Title, two known categories, separator, "Clear Menu".
    ASSERT_EQ(popup->count(), 5);
    EXPECT_EQ(popup->itemText(1), QStringLiteral("Sport \u203A Masks \u203A Junior epee masks"));
    EXPECT_EQ(popup->itemData(2).toLongLong(), 21);
    // Emits activated directly, as if the seller picked item 2 (21), without opening the popup.
    Q_EMIT popup->activated(2);
    EXPECT_EQ(chooser->selectedCategory()->categoryID(), 21);
    // Item 4 is Clear Menu. Choosing it leaves only the title, disables the popup and removes the
    // recent key from the defaults.
    Q_EMIT popup->activated(4);
    EXPECT_EQ(popup->count(), 1);
    EXPECT_FALSE(popup->isEnabled());
    EXPECT_FALSE(dw::UserDefaults::standard().hasKey(kRecent));
}

} // namespace
