#pragma once
// The category chooser: a sheet on the document window in which the seller picks a category of
// one eBay site in a column browser, in a searchable table of every leaf's path or among the
// favourites of that site; a pop-up of the 15 categories chosen last and a field for a category ID
// lead to the same choice. OK returns the category, Cancel nothing. The favourites are saved at
// the end of every run; the recent categories and the tab in front only on OK.
//
//     if (const auto category = QMCategoryPanelController::showCategoryPanelWithSelectedCategoryID(
//             item->category(), item->siteID(), window))
//         item->setCategory(category->categoryID());
//
// The static calls run the sheet modally. Tests make a controller, load its window and drive it
// (its controls are found by object name). Main thread.
//
// The category chooser (panels/QMCategoryPanelController) runs with exec() window-modal and returns
// the chosen category. Its browser (QMCategoryBrowser) is a strip of list columns of our own rather
// than QColumnView, whose scrolling lost the selected column when the sheet was laid out after the
// selection. The table of leaf paths (QMCategoryPathsModel) reads a site's leaf entries of the path
// cache once, already sorted and folded, and filters in memory; a text that extends the previous
// one filters only the previous rows. The cache stores with each entry its path folded as leaf
// search folds (SQCategoryCacheManager::foldedForSearch) and an ICU collation key (the user's
// locale, numbers by value, case ignored), and a covering index on (siteID, leaf, sortKey, ...)
// hands a site's leaves over in order, their texts decoded into one block (SQCachedLeafPaths); keys
// of another locale or collation version, or missing (a cache written by qm-mkstore), are made
// again on the first read. Opening the table costs about 15 ms and a keystroke well under a
// millisecond on a 25,000-category site where one SQLite scan costs tens (bench/panels). OK and
// "Add to Favorites" take the category the fields show, also one (typed as an ID, chosen from the
// recent ones) that the search or the favourites leave out.
//
// While another program holds the site's stores (or they are found damaged) the chooser shows what
// it could read, and a note above the tabs says why the rest is missing; once the holder lets go
// (kQMCategoryDataBecameReadableNotification) the note goes and the columns, the paths and the
// recent categories are read again. A category ID typed meanwhile is not taken for one the site
// does not have.

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtGlobal>

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMCategoryBrowser;
class QMCategoryPathsModel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class QWidget;

inline constexpr const char* kQMRecentCategoriesKey = "QMRecentCategories";
inline constexpr const char* kQMCategoryPanelSelectedTabKey = "QMCategoryPanelSelectedTab";

class QMCategoryPanelController : public QObject
{
    Q_OBJECT

public:
    // At most this many recent categories are kept.
    static constexpr int kMaxRecentCategories = 15;

    // The chosen leaf category, or null when the seller cancelled. Runs modally on the window.
    // The site must have a categories store with a root (assertions "Need categoriesDatabase",
    // "Need rootCategory"); one that cannot be read now (held by another program, damaged) is
    // told in an alert, and nothing is chosen.
    static SQCategoryPtr showCategoryPanelWithSelectedCategoryID(qint64 selectedCategoryID, qint64 siteID,
                                                                 QWidget* parentWindow);
    static SQCategoryPtr showCategoryPanelWithSelectedCategoryID(qint64 selectedCategoryID, qint64 siteID,
                                                                 QWidget* parentWindow,
                                                                 bool canSelectNonLeafCategories);

    // The stored list with `categoryID` put in front (moved there when it was in the list) and cut
    // to 15 entries.
    static QVariantList recentCategoriesAfterChoosing(const QVariantList& recent, qint64 categoryID);

    explicit QMCategoryPanelController(QWidget* parentWindow = nullptr);
    ~QMCategoryPanelController() override;

    // Builds the window for the site's store and root (the nib's loading and awakeFromNib).
    void loadWindow(const SQCategoriesDatabasePtr& categoriesDatabase, const SQCategoryPtr& rootCategory);
    QDialog* window() const { return m_window; }

    qint64 siteID() const { return m_siteID; }
    void setSiteID(qint64 siteID) { m_siteID = siteID; }
    bool canSelectCategory() const { return m_canSelectCategory; }
    bool canSelectNonLeafCategories() const { return m_canSelectNonLeafCategories; }
    void setCanSelectNonLeafCategories(bool value) { m_canSelectNonLeafCategories = value; }
    const SQCategoriesDatabasePtr& categoriesDatabase() const { return m_categoriesDatabase; }
    const SQCategoryPtr& rootCategory() const { return m_rootCategory; }

    // The selection of the tab in front ("browser", "table" or "favorites"); when that tab does not
    // list the category the fields show (one typed as an ID, or a recent one, that the search or the
    // favourites leave out), the category shown.
    SQCategoryPtr selectedCategory() const;
    QString selectedTabIdentifier() const;
    void selectTabWithIdentifier(const QString& identifier);
    // Shows the category on all three tabs and updates the fields.
    void selectCategory(const SQCategoryPtr& category);

    // The actions of the window's controls.
    void doOK();
    void doCancel();
    void addFavoriteAction();
    // Removes the selected favourites when the favourites table has the focus.
    void deleteAction();
    void categoryIDFieldAction();
    void recentCategoriesPopupAction(qint64 categoryID);
    void clearRecentCategoriesPopup();
    void categoryPathSearchChangedAction(const QString& text);
    void saveFavorites();

    QVariantList favorites() const;

private:
    void buildWindow();
    // The steps of buildWindow: the search page, the favourites page with its commands, the row of
    // what the selected category allows, and the controls tied to their actions.
    void buildTablePage();
    void buildFavoritesPage();
    QHBoxLayout* buildDetailsRow();
    void connectControls(QPushButton* cancelButton);
    void fillRecentCategoriesPopup();
    void buildLeafPaths();
    void loadPathTable();
    void noteCategorySelectionDidChange(const SQCategoryPtr& category);
    void tabWillChange(int from, int to);
    void tabDidChange(int index);
    // The keyboard starts in the tab in front (the browser's first column, the search field, the
    // favourites), not on the tab bar, where Down would switch tabs.
    void focusShownTab();
    void selectCategoryInBrowser(const SQCategoryPtr& category);
    void selectCategoryInTable(const SQCategoryPtr& category);
    void selectCategoryInFavorites(const SQCategoryPtr& category);
    SQCategoryPtr browserSelection() const;
    SQCategoryPtr tableSelection() const;
    SQCategoryPtr favoritesSelection() const;
    SQCategoryPtr selectionOfTab(const QString& identifier) const;
    void appendFavorite(const QVariantMap& favorite);
    // Shows the note of why part of the site's data could not be read (busy, damaged, ...).
    void noteUnreadable(QMCategoryDataState state) const;
    // Everything that showed less than the store holds, read again now that it can be.
    void readAgain();

    QPointer<QDialog> m_window;
    QTabWidget* m_tabView = nullptr;
    QMCategoryBrowser* m_categoryBrowser = nullptr;
    QTreeView* m_categoryTable = nullptr;
    QTreeView* m_favoritesTable = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLineEdit* m_categoryIDField = nullptr;
    QComboBox* m_recentCategoriesPopup = nullptr;
    QLabel* m_bestOfferField = nullptr;
    QLabel* m_variationField = nullptr;
    QLabel* m_reservePriceField = nullptr;
    QLabel* m_customItemSpecificsField = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_addFavoriteButton = nullptr;
    QPushButton* m_removeFavoriteButton = nullptr;
    QMCategoryPathsModel* m_categoryPathsController = nullptr;
    QStandardItemModel* m_favoriteCategoriesController = nullptr;

    qint64 m_siteID = 0;
    SQCategoriesDatabasePtr m_categoriesDatabase;
    SQCategoryPtr m_rootCategory;
    bool m_canSelectCategory = false;
    bool m_canSelectNonLeafCategories = false;
    // The category the fields show (null for "n/a").
    SQCategoryPtr m_shownCategory;
    bool m_pathsLoaded = false;
    int m_currentTab = 0;
    QLabel* m_unreadableNote = nullptr;
    dw::ScopedObservation m_readableObservation;
};
