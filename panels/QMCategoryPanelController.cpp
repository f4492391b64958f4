/*
 * Runs the modal category chooser: one dialog with Browse, Search and Favorites tabs over one
 * selection, detail fields, a recent-categories pull-down and OK. The static entry point checks
 * the site's store and root, builds the window, preselects a category and runs the dialog. It
 * returns the category only on Accept and saves favourites either way. Every tab's selection
 * change goes into noteCategorySelectionDidChange(), which fills the fields, records
 * m_shownCategory and enables OK. Switching tabs carries that category into the tab entered. Reads
 * that meet a busy or damaged store show m_unreadableNote, and the site's readable notification
 * runs readAgain().
 */
#include "panels/QMCategoryPanelController.h"

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQReadOutcome.h"
#include "DWKit/NSArray+DWExtensions.h"
#include "DWKit/QMAlertPanels.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMFavoriteCategoriesManager.h"
#include "panels/QMCategoryBrowser.h"
#include "panels/QMCategoryPathsModel.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/PlainText.h"
#include "platform/widgets/WindowFrameAutosave.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Stored as a property on each page. The selected one is saved under
// kQMCategoryPanelSelectedTabKey and restored at the next opening, so renaming them loses the
// saved choice.
const QString kBrowserTab = QStringLiteral("browser");
const QString kTableTab = QStringLiteral("table");
const QString kFavoritesTab = QStringLiteral("favorites");
const char* const kTabIdentifierProperty = "identifier";
const QString kCategoryIDKey = QStringLiteral("categoryID");
const QString kLeafPathKey = QStringLiteral("leafPath");
// Favourites rows keep their whole map (categoryID and leafPath) under this role. Popup items keep
// their action under the next role, apart from the category ID that addItem() puts under
// Qt::UserRole.
constexpr int kFavoriteEntryRole = Qt::UserRole + 1;
constexpr int kPopupActionRole = Qt::UserRole + 2;
// Values stored under kPopupActionRole. The title item and the separator carry none, so activating
// them does nothing.
const QString kClearMenuAction = QStringLiteral("clearRecentCategoriesPopup:");
const QString kRecentCategoryAction = QStringLiteral("recentCategoriesPopupAction:");

// Return in a field runs the field's own action; it must not also press the sheet's OK button.
class ReturnKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    // Raises the field's returnPressed() itself and consumes the key, so the default OK button
    // never sees it. It is installed only on QLineEdits, which the static_cast relies on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT static_cast<QLineEdit*>(watched)->returnPressed();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QString yesOrNo(bool value)
{
    return value ? dw::localized("Yes") : dw::localized("No");
}

QWidget* tabPage(QTabWidget* tabs, const QString& identifier, const QString& title)
{
    auto* page = new QWidget(tabs);
    page->setProperty(kTabIdentifierProperty, identifier);
    page->setObjectName(identifier + QStringLiteral("Tab"));
    tabs->addTab(page, title);
    return page;
}

} // namespace

// The dialog's parent is the top-level window of the widget given, or none.
QMCategoryPanelController::QMCategoryPanelController(QWidget* parentWindow)
{
    m_window = new QDialog(parentWindow ? parentWindow->window() : nullptr);
}

QMCategoryPanelController::~QMCategoryPanelController()
{
    if (m_window) {
        m_window->hide();
        delete m_window;
    }
}

SQCategoryPtr QMCategoryPanelController::showCategoryPanelWithSelectedCategoryID(qint64 selectedCategoryID,
                                                                                 qint64 siteID, QWidget* parentWindow)
{
    return showCategoryPanelWithSelectedCategoryID(selectedCategoryID, siteID, parentWindow, false);
}

// The controller lives on the stack for just this call, and exec() blocks until the sheet closes.
SQCategoryPtr QMCategoryPanelController::showCategoryPanelWithSelectedCategoryID(qint64 selectedCategoryID,
                                                                                 qint64 siteID, QWidget* parentWindow,
                                                                                 bool canSelectNonLeafCategories)
{
    QMCategoryPanelController controller(parentWindow);
    controller.setSiteID(siteID);
    controller.setCanSelectNonLeafCategories(canSelectNonLeafCategories);
    const auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
    const auto store = manager->categoriesDatabaseForForSiteID(siteID);
    const auto root = manager->rootCategoryForSiteID(siteID);
    // The caller made sure the store was there a moment ago: one that cannot be read now (another
    // program took it meanwhile, or it is gone) is told, not asserted.
    const QMCategoryDataState unanswered = heavierState(store.state(), root.state());
    // Any state other than Answered shows that state's title and text in an alert, then returns
    // null without building the dialog.
    if (unanswered != QMCategoryDataState::Answered) {
        dw::AlertRequest alert;
        alert.parentWindow = parentWindow;
        alert.messageText = QMCategoryDataSource::titleForState(unanswered);
        alert.informativeText = QMCategoryDataSource::textForState(unanswered);
        dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
        return nullptr;
    }
    DW_ASSERT(store.isAnswered(), "Need categoriesDatabase");
    DW_ASSERT(root.isAnswered() && root.value() != nullptr, "Need rootCategory");
    controller.loadWindow(store.value(), root.value());
    // 0 means no preselection. An ID looked up but absent is skipped silently; one that could not
    // be read shows the unreadable note.
    if (selectedCategoryID != 0) {
        const auto selected = manager->categoryForCategoryID(selectedCategoryID, siteID);
        if (selected.isAnswered() && selected.value())
            controller.selectCategory(selected.value());
        else if (!selected.isAnswered())
            controller.noteUnreadable(selected.state());
    }
    QDialog* window = controller.window();
    // Window-modal over a parent; otherwise modal for the whole application.
    window->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    const int result = window->exec();
    window->hide();
    // Favourites added or removed count also when the seller cancels.
    controller.saveFavorites();
    // Read while the widgets still exist; the controller and its dialog are destroyed on return.
    return result == QDialog::Accepted ? controller.selectedCategory() : nullptr;
}

// Puts the chosen ID first, drops its earlier place, then trims to kMaxRecentCategories. Recent
// [5, 7, 9] and choosing 7 gives [7, 5, 9]. Were the limit 3, choosing 4 would give [4, 5, 7], and
// 9 falls off.
QVariantList QMCategoryPanelController::recentCategoriesAfterChoosing(const QVariantList& recent, qint64 categoryID)
{
    QVariantList updated;
    updated.append(categoryID);
    for (const QVariant& entry : recent) {
        if (entry.toLongLong() != categoryID)
            updated.append(entry);
    }
    while (updated.size() > kMaxRecentCategories)
        updated.removeLast();
    return updated;
}

// The widgets must exist before the observer, popup, favourites and saved tab touch them.
// noteCategorySelectionDidChange(nullptr) starts the fields at n/a with OK disabled before any
// saved tab is restored.
void QMCategoryPanelController::loadWindow(const SQCategoriesDatabasePtr& categoriesDatabase,
                                           const SQCategoryPtr& rootCategory)
{
    m_categoriesDatabase = categoriesDatabase;
    m_rootCategory = rootCategory;
    buildWindow();
    auto& center = dw::NotificationCenter::defaultCenter();
    m_readableObservation = dw::ScopedObservation(
        center,
        center.addObserver(QLatin1String(kQMCategoryDataBecameReadableNotification), nullptr,
                           [this](const dw::Notification& notification) {
                               // Only this panel's site triggers a re-read, and readAgain() does
                               // nothing unless the note is showing.
                               if (notification.userInfo.value(QStringLiteral("siteID")).toLongLong() == m_siteID)
                                   readAgain();
                           }));
    dw::setFrameAutosaveName(m_window, QStringLiteral("QMCategoriesPanel"));
    fillRecentCategoriesPopup();

    const QVariantList favorites = QMFavoriteCategoriesManager::sharedInstance().favoriteCategoriesForSiteID(m_siteID);
    for (const QVariant& favorite : favorites)
        appendFavorite(favorite.toMap());

    noteCategorySelectionDidChange(nullptr);
    // Goes through setCurrentIndex(), so the tab-change handlers run as for a click; an identifier
    // no tab carries leaves the first tab.
    const QString savedTab = dw::UserDefaults::standard().stringForKey(QLatin1String(kQMCategoryPanelSelectedTabKey));
    if (!savedTab.isEmpty())
        selectTabWithIdentifier(savedTab);
    focusShownTab();
}

// Search puts the caret in its field and Favorites focuses its list. Browse, or anything else,
// focuses the browser, which hands the focus to its deepest selected column.
void QMCategoryPanelController::focusShownTab()
{
    const QString identifier = selectedTabIdentifier();
    if (identifier == kTableTab)
        m_searchField->setFocus();
    else if (identifier == kFavoritesTab)
        m_favoritesTable->setFocus();
    else
        m_categoryBrowser->setFocus();
}

// Every widget is owned by the dialog and laid out top to bottom. Signals are wired last, in
// connectControls(), once every widget they name exists.
void QMCategoryPanelController::buildWindow()
{
    QDialog* window = m_window;
    window->setObjectName(QStringLiteral("categoryPanel"));
    window->setWindowTitle(dw::localized("Choose a Category"));
    window->setMinimumSize(620, 460);
    window->resize(780, 560);

    m_recentCategoriesPopup = new QComboBox(window);
    m_recentCategoriesPopup->setObjectName(QStringLiteral("recentCategoriesPopup"));
    m_recentCategoriesPopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_recentCategoriesPopup->setMinimumContentsLength(28);
    auto* recentRow = new QHBoxLayout;
    recentRow->addWidget(new QLabel(dw::localized("Recently chosen:"), window));
    recentRow->addWidget(m_recentCategoriesPopup, 1);

    m_tabView = new QTabWidget(window);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_tabView->setDocumentMode(false);

    // Browser: one column per level below the root.
    QWidget* browserPage = tabPage(m_tabView, kBrowserTab, dw::localized("Browse"));
    m_categoryBrowser = new QMCategoryBrowser(browserPage);
    m_categoryBrowser->setObjectName(QStringLiteral("categoryBrowser"));
    m_categoryBrowser->setRootCategory(m_rootCategory);
    auto* browserLayout = new QVBoxLayout(browserPage);
    browserLayout->addWidget(m_categoryBrowser);

    buildTablePage();
    buildFavoritesPage();
    QHBoxLayout* details = buildDetailsRow();

    m_addFavoriteButton = new QPushButton(dw::localized("Add to Favorites"), window);
    m_addFavoriteButton->setObjectName(QStringLiteral("addFavoriteButton"));
    auto* cancelButton = new QPushButton(dw::localized("Cancel"), window);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(dw::localized("OK"), window);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Default button for Return; the ReturnKeeper filters keep Return typed in the search and ID
    // fields from pressing it.
    m_okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addFavoriteButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_okButton);

    m_unreadableNote = new QLabel(window);
    m_unreadableNote->setObjectName(QStringLiteral("categoryDataUnreadableLabel"));
    m_unreadableNote->setTextFormat(Qt::PlainText);
    m_unreadableNote->setWordWrap(true);
    // Hidden until noteUnreadable() has something to tell.
    m_unreadableNote->hide();

    auto* layout = new QVBoxLayout(window);
    layout->addWidget(m_unreadableNote);
    layout->addLayout(recentRow);
    layout->addWidget(m_tabView, 1);
    layout->addLayout(details);
    layout->addLayout(buttons);

    connectControls(cancelButton);
}

// The paths model starts empty; buildLeafPaths() fills it when the Search or Favorites tab is
// entered.
void QMCategoryPanelController::buildTablePage()
{
    // Table: the paths of all leaves, narrowed as the seller types.
    QWidget* tablePage = tabPage(m_tabView, kTableTab, dw::localized("Search"));
    m_searchField = new QLineEdit(tablePage);
    m_searchField->setObjectName(QStringLiteral("categoryPathSearchField"));
    m_searchField->setPlaceholderText(dw::localized("Search category paths"));
    m_searchField->setClearButtonEnabled(true);
    // Parented to the field, so it is deleted with it.
    m_searchField->installEventFilter(new ReturnKeeper(m_searchField));
    m_categoryPathsController = new QMCategoryPathsModel(this);
    m_categoryTable = new QTreeView(tablePage);
    m_categoryTable->setObjectName(QStringLiteral("categoryTable"));
    m_categoryTable->setModel(m_categoryPathsController);
    m_categoryTable->setRootIsDecorated(false);
    m_categoryTable->setUniformRowHeights(true);
    m_categoryTable->setHeaderHidden(true);
    m_categoryTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_categoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_categoryTable->setAlternatingRowColors(true);
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->addWidget(m_searchField);
    tableLayout->addWidget(m_categoryTable);
}

void QMCategoryPanelController::buildFavoritesPage()
{
    // Favourites of the site, in the order they were added.
    QWidget* favoritesPage = tabPage(m_tabView, kFavoritesTab, dw::localized("Favorites"));
    m_favoriteCategoriesController = new QStandardItemModel(this);
    m_favoritesTable = new QTreeView(favoritesPage);
    m_favoritesTable->setObjectName(QStringLiteral("favoritesTable"));
    m_favoritesTable->setModel(m_favoriteCategoriesController);
    m_favoritesTable->setRootIsDecorated(false);
    m_favoritesTable->setUniformRowHeights(true);
    m_favoritesTable->setHeaderHidden(true);
    // Several favourites can be removed at once; the details show the topmost selected one.
    m_favoritesTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_favoritesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_favoritesTable->setAlternatingRowColors(true);
    auto* deleteFavorite = new QAction(dw::localized("Remove from Favorites"), m_favoritesTable);
    deleteFavorite->setObjectName(QStringLiteral("deleteFavoriteAction"));
    deleteFavorite->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Delete and Backspace remove favourites only while the list has the focus, so in the text
    // fields they keep editing text.
    deleteFavorite->setShortcutContext(Qt::WidgetShortcut);
    m_favoritesTable->addAction(deleteFavorite);
    m_favoritesTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_removeFavoriteButton = new QPushButton(dw::localized("Remove"), favoritesPage);
    m_removeFavoriteButton->setObjectName(QStringLiteral("removeFavoriteButton"));
    // Never takes the focus. Its handler moves the focus to the list first, because deleteAction()
    // checks for it.
    m_removeFavoriteButton->setFocusPolicy(Qt::NoFocus);
    m_removeFavoriteButton->setEnabled(false);
    auto* favoritesLayout = new QVBoxLayout(favoritesPage);
    favoritesLayout->addWidget(m_favoritesTable);
    auto* favoritesButtons = new QHBoxLayout;
    favoritesButtons->addStretch();
    favoritesButtons->addWidget(m_removeFavoriteButton);
    favoritesLayout->addLayout(favoritesButtons);

    // Only the visible tab updates the details. A tab entered later gets its selection from
    // tabWillChange() and shows it in tabDidChange().
    connect(m_favoritesTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_removeFavoriteButton->setEnabled(m_favoritesTable->selectionModel()->hasSelection());
        if (selectedTabIdentifier() == kFavoritesTab)
            noteCategorySelectionDidChange(favoritesSelection());
    });
    connect(m_favoritesTable, &QAbstractItemView::doubleClicked, this, [this] { doOK(); });
    connect(deleteFavorite, &QAction::triggered, this, [this] { deleteAction(); });
    connect(m_removeFavoriteButton, &QPushButton::clicked, this, [this] {
        m_favoritesTable->setFocus();
        deleteAction();
    });
}

QHBoxLayout* QMCategoryPanelController::buildDetailsRow()
{
    QDialog* window = m_window;
    // What the selected category allows.
    const auto field = [window](const char* name) {
        auto* label = new QLabel(window);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    // Editable: typing an ID and pressing Return selects that category through
    // categoryIDFieldAction().
    m_categoryIDField = new QLineEdit(window);
    m_categoryIDField->setObjectName(QStringLiteral("categoryIDField"));
    m_categoryIDField->setMaximumWidth(140);
    m_categoryIDField->installEventFilter(new ReturnKeeper(m_categoryIDField));
    m_bestOfferField = field("bestOfferField");
    m_variationField = field("variationField");
    m_reservePriceField = field("reservePriceField");
    m_customItemSpecificsField = field("customItemSpecificsField");
    auto* left = new QFormLayout;
    left->addRow(dw::localized("Category ID:"), m_categoryIDField);
    left->addRow(dw::localized("Best Offer:"), m_bestOfferField);
    left->addRow(dw::localized("Variations:"), m_variationField);
    auto* right = new QFormLayout;
    right->addRow(dw::localized("Reserve Price:"), m_reservePriceField);
    right->addRow(dw::localized("Custom Item Specifics:"), m_customItemSpecificsField);
    auto* details = new QHBoxLayout;
    details->addLayout(left);
    details->addSpacing(24);
    details->addLayout(right);
    details->addStretch();

    return details;
}

void QMCategoryPanelController::connectControls(QPushButton* cancelButton)
{
    connect(m_categoryBrowser, &QMCategoryBrowser::selectionChanged, this, [this] {
        if (selectedTabIdentifier() == kBrowserTab)
            noteCategorySelectionDidChange(browserSelection());
    });
    connect(m_categoryBrowser, &QMCategoryBrowser::doubleClicked, this, [this] { doOK(); });
    // The browser tells only busy or not, so every other failure is shown as damaged.
    connect(m_categoryBrowser, &QMCategoryBrowser::unreadable, this,
            [this](bool busy) { noteUnreadable(busy ? QMCategoryDataState::Busy : QMCategoryDataState::Damaged); });
    connect(m_categoryTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (selectedTabIdentifier() == kTableTab)
            noteCategorySelectionDidChange(tableSelection());
    });
    connect(m_categoryTable, &QAbstractItemView::doubleClicked, this, [this] { doOK(); });
    connect(m_searchField, &QLineEdit::textChanged, this, &QMCategoryPanelController::categoryPathSearchChangedAction);
    connect(m_categoryIDField, &QLineEdit::returnPressed, this, &QMCategoryPanelController::categoryIDFieldAction);
    // Action and ID are read before the reset below moves the current index back to the title
    // item.
    connect(m_recentCategoriesPopup, &QComboBox::activated, this, [this](int index) {
        const QString action = m_recentCategoriesPopup->itemData(index, kPopupActionRole).toString();
        const qint64 tag = m_recentCategoriesPopup->itemData(index).toLongLong();
        // A pull-down menu: its title item stays in front.
        m_recentCategoriesPopup->setCurrentIndex(0);
        if (action == kClearMenuAction)
            clearRecentCategoriesPopup();
        else if (action == kRecentCategoryAction)
            recentCategoriesPopupAction(tag);
    });
    // currentChanged arrives after the switch. m_currentTab still holds the index left, so
    // tabWillChange() can read that tab's selection before it moves on.
    connect(m_tabView, &QTabWidget::currentChanged, this, [this](int index) {
        tabWillChange(m_currentTab, index);
        m_currentTab = index;
        tabDidChange(index);
    });
    connect(m_addFavoriteButton, &QPushButton::clicked, this, &QMCategoryPanelController::addFavoriteAction);
    connect(cancelButton, &QPushButton::clicked, this, &QMCategoryPanelController::doCancel);
    connect(m_okButton, &QPushButton::clicked, this, &QMCategoryPanelController::doOK);
}

// Title first, then one item per stored ID the site still has, showing its cached path or, without
// one, its name. A separator and Clear Menu follow when the stored list is not empty. The popup is
// disabled only when nothing is stored, so it can be enabled with just the title and Clear Menu.
void QMCategoryPanelController::fillRecentCategoriesPopup()
{
    QComboBox* popup = m_recentCategoriesPopup;
    popup->clear();
    popup->addItem(dw::localized("Recent Categories"));
    const QVariantList recent = dw::UserDefaults::standard().arrayForKey(QLatin1String(kQMRecentCategoriesKey));
    const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
    bool busy = false;
    bool damaged = false;
    {
        const SQReadOutcome outcome;
        for (const QVariant& entry : recent) {
            // IDs the site no longer has are skipped, but stay in the list.
            const auto category = m_categoriesDatabase->categoryForCategoryID(entry.toLongLong());
            if (!category)
                continue;
            const QString path = cache ? cache->cachedCategoryPathForSiteID(m_siteID, category) : QString();
            popup->addItem(path.isEmpty() ? category->name() : path, category->categoryID());
            popup->setItemData(popup->count() - 1, kRecentCategoryAction, kPopupActionRole);
        }
        // Damage outranks busy when both were met.
        busy = outcome.metBusy();
        damaged = outcome.metDamage();
    }
    // Categories that could not be looked up are not gone: the list is filled again later.
    if (busy || damaged)
        noteUnreadable(damaged ? QMCategoryDataState::Damaged : QMCategoryDataState::Busy);
    if (!recent.isEmpty()) {
        popup->insertSeparator(popup->count());
        popup->addItem(dw::localized("Clear Menu"));
        popup->setItemData(popup->count() - 1, kClearMenuAction, kPopupActionRole);
    }
    popup->setEnabled(!recent.isEmpty());
    popup->setCurrentIndex(0);
}

// Fills the Search table once: it makes sure the cache holds every path for the site, then loads
// the leaf paths. With no cache manager it returns early and m_pathsLoaded stays false, so the
// next call tries again.
void QMCategoryPanelController::buildLeafPaths()
{
    if (m_pathsLoaded)
        return;
    const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
    if (!cache)
        return;
    // Restored after the scope closes, whatever the read met.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool busy = false;
    {
        const SQReadOutcome outcome;
        if (!cache->allCachedCategoryPathsExistForSiteID(m_siteID))
            cache->createAllCachedCategoryPathsForSiteID(m_siteID);
        m_categoryPathsController->setLeafPaths(cache->cachedLeafCategoryPathsForSiteID(m_siteID));
        busy = outcome.metBusy();
    }
    QApplication::restoreOverrideCursor();
    // Paths that another program's hold kept out are read again once it lets go.
    m_pathsLoaded = !busy;
    if (busy)
        noteUnreadable(QMCategoryDataState::Busy);
}

// Empty when the tab view is not built or has no page.
QString QMCategoryPanelController::selectedTabIdentifier() const
{
    const QWidget* page = m_tabView ? m_tabView->currentWidget() : nullptr;
    return page ? page->property(kTabIdentifierProperty).toString() : QString();
}

// An identifier no tab carries leaves the current tab.
void QMCategoryPanelController::selectTabWithIdentifier(const QString& identifier)
{
    for (int index = 0; index < m_tabView->count(); ++index) {
        if (m_tabView->widget(index)->property(kTabIdentifierProperty).toString() == identifier) {
            m_tabView->setCurrentIndex(index);
            return;
        }
    }
}

SQCategoryPtr QMCategoryPanelController::selectionOfTab(const QString& identifier) const
{
    if (identifier == kBrowserTab)
        return browserSelection();
    if (identifier == kTableTab)
        return tableSelection();
    if (identifier == kFavoritesTab)
        return favoritesSelection();
    return nullptr;
}

SQCategoryPtr QMCategoryPanelController::selectedCategory() const
{
    // OK takes what the fields show: a category selected on every tab (a typed ID, a recent one)
    // is missing from a tab whose list leaves it out, and that tab's selection is then empty.
    if (auto tabSelection = selectionOfTab(selectedTabIdentifier()))
        return tabSelection;
    return m_shownCategory;
}

SQCategoryPtr QMCategoryPanelController::browserSelection() const
{
    return m_categoryBrowser ? m_categoryBrowser->selectedCategory() : nullptr;
}

// Looks up the first selected row's ID in the paths model. A busy read is reported and its result
// returned as it is, possibly null.
SQCategoryPtr QMCategoryPanelController::tableSelection() const
{
    if (!m_categoryTable)
        return nullptr;
    const QModelIndexList rows = m_categoryTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const SQReadOutcome outcome;
    auto category =
        m_categoriesDatabase->categoryForCategoryID(m_categoryPathsController->categoryIDAtRow(rows.first().row()));
    if (outcome.metBusy())
        noteUnreadable(QMCategoryDataState::Busy);
    return category;
}

SQCategoryPtr QMCategoryPanelController::favoritesSelection() const
{
    if (!m_favoritesTable)
        return nullptr;
    QModelIndexList rows = m_favoritesTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // Sorted so the topmost selected row wins, whatever order the rows were clicked in.
    std::sort(rows.begin(), rows.end());
    const QVariantMap favorite = rows.first().data(kFavoriteEntryRole).toMap();
    const SQReadOutcome outcome;
    auto category = m_categoriesDatabase->categoryForCategoryID(favorite.value(kCategoryIDKey).toLongLong());
    if (outcome.metBusy())
        noteUnreadable(QMCategoryDataState::Busy);
    return category;
}

// Pushes one category into all three tabs, so whichever tab is shown or entered next already has
// it. It then refreshes the details and focuses the browser.
void QMCategoryPanelController::selectCategory(const SQCategoryPtr& category)
{
    selectCategoryInBrowser(category);
    selectCategoryInTable(category);
    selectCategoryInFavorites(category);
    noteCategorySelectionDidChange(category);
    m_categoryBrowser->setFocus();
}

void QMCategoryPanelController::selectCategoryInBrowser(const SQCategoryPtr& category)
{
    m_categoryBrowser->selectCategory(category);
}

void QMCategoryPanelController::selectCategoryInTable(const SQCategoryPtr& category)
{
    // The table holds nothing until its paths were built (when it or the favourites are shown).
    if (!m_pathsLoaded)
        return;
    // Null, or a category the current (possibly narrowed) table does not list, clears the table's
    // selection.
    const int row = category ? m_categoryPathsController->rowForCategoryID(category->categoryID()) : -1;
    if (row < 0) {
        m_categoryTable->clearSelection();
        return;
    }
    const QModelIndex index = m_categoryPathsController->index(row);
    m_categoryTable->setCurrentIndex(index);
    m_categoryTable->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Matched by stored category ID; null or no match clears the selection.
void QMCategoryPanelController::selectCategoryInFavorites(const SQCategoryPtr& category)
{
    if (category) {
        for (int row = 0; row < m_favoriteCategoriesController->rowCount(); ++row) {
            const QModelIndex index = m_favoriteCategoriesController->index(row, 0);
            if (index.data(kFavoriteEntryRole).toMap().value(kCategoryIDKey).toLongLong() == category->categoryID()) {
                m_favoritesTable->setCurrentIndex(index);
                m_favoritesTable->scrollTo(index);
                return;
            }
        }
    }
    m_favoritesTable->clearSelection();
}

// Only the tab entered is updated. It takes the left tab's selection or, failing that,
// m_shownCategory. A negative index or the same tab does nothing.
void QMCategoryPanelController::tabWillChange(int from, int to)
{
    if (from < 0 || to < 0 || from == to)
        return;
    const QString leaving = m_tabView->widget(from)->property(kTabIdentifierProperty).toString();
    const QString entering = m_tabView->widget(to)->property(kTabIdentifierProperty).toString();
    // What the fields show goes along, also when the tab left did not list it.
    SQCategoryPtr carried = selectionOfTab(leaving);
    if (!carried)
        carried = m_shownCategory;
    if (entering == kBrowserTab) {
        selectCategoryInBrowser(carried);
    } else if (entering == kTableTab) {
        buildLeafPaths();
        selectCategoryInTable(carried);
    } else if (entering == kFavoritesTab) {
        buildLeafPaths();
        selectCategoryInFavorites(carried);
    }
}

// The details follow the entered tab's own selection, which tabWillChange() just set; a tab
// without one blanks them.
void QMCategoryPanelController::tabDidChange(int index)
{
    if (index < 0)
        return;
    const QString identifier = m_tabView->widget(index)->property(kTabIdentifierProperty).toString();
    noteCategorySelectionDidChange(selectionOfTab(identifier));
    if (identifier == kTableTab)
        m_searchField->setFocus();
}

// A category counts only when it is a leaf, or when non-leaf choices are allowed. Anything else
// shows n/a everywhere, clears m_shownCategory and disables OK and Add to Favorites.
// m_canSelectCategory is the gate that doOK() and addFavoriteAction() check.
void QMCategoryPanelController::noteCategorySelectionDidChange(const SQCategoryPtr& category)
{
    if (!category || (category->subcategoriesCount() > 0 && !m_canSelectNonLeafCategories)) {
        const QString notApplicable = dw::localized("n/a");
        m_categoryIDField->setText(notApplicable);
        for (QLabel* field : {m_bestOfferField, m_variationField, m_reservePriceField, m_customItemSpecificsField})
            field->setText(notApplicable);
        m_canSelectCategory = false;
        m_shownCategory = nullptr;
    } else {
        m_shownCategory = category;
        m_categoryIDField->setText(QString::number(category->categoryID()));
        m_bestOfferField->setText(yesOrNo(category->supportsBestOffer()));
        m_reservePriceField->setText(yesOrNo(category->reservePriceAllowed()));
        m_customItemSpecificsField->setText(yesOrNo(category->supportsCustomSpecifics()));
        m_variationField->setText(yesOrNo(category->supportsVariations()));
        m_canSelectCategory = true;
    }
    m_okButton->setEnabled(m_canSelectCategory);
    m_addFavoriteButton->setEnabled(m_canSelectCategory);
}

// Stores the category at the front of the recent list and saves the current tab for the next
// opening, then accepts. The static entry point reads selectedCategory() once exec() returns.
void QMCategoryPanelController::doOK()
{
    if (!m_canSelectCategory)
        return;
    auto& defaults = dw::UserDefaults::standard();
    if (const auto category = selectedCategory()) {
        defaults.setObject(recentCategoriesAfterChoosing(defaults.arrayForKey(QLatin1String(kQMRecentCategoriesKey)),
                                                         category->categoryID()),
                           QLatin1String(kQMRecentCategoriesKey));
    }
    defaults.setObject(selectedTabIdentifier(), QLatin1String(kQMCategoryPanelSelectedTabKey));
    m_window->done(QDialog::Accepted);
}

void QMCategoryPanelController::doCancel()
{
    m_window->done(QDialog::Rejected);
}

// One row per favourite, showing its leaf path. The whole map is kept under kFavoriteEntryRole, so
// favorites() returns it unchanged.
void QMCategoryPanelController::appendFavorite(const QVariantMap& favorite)
{
    auto* row = new QStandardItem(favorite.value(kLeafPathKey).toString());
    row->setData(favorite, kFavoriteEntryRole);
    row->setToolTip(dw::plainToolTip(row->text()));
    m_favoriteCategoriesController->appendRow(row);
}

QVariantList QMCategoryPanelController::favorites() const
{
    QVariantList list;
    for (int row = 0; row < m_favoriteCategoriesController->rowCount(); ++row)
        list.append(m_favoriteCategoriesController->index(row, 0).data(kFavoriteEntryRole).toMap());
    return list;
}

// A category already among the favourites (same ID) is ignored. The stored path is the cached one
// or, with no cache manager, the category's name.
void QMCategoryPanelController::addFavoriteAction()
{
    if (!m_canSelectCategory)
        return;
    const auto category = selectedCategory();
    if (!category)
        return;
    if (dw::firstObjectWithValueForKey(favorites(), kCategoryIDKey, category->categoryID()).isValid())
        return;
    const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
    const QString path = cache ? cache->cachedCategoryPathForSiteID(m_siteID, category) : QString();
    appendFavorite({{kCategoryIDKey, category->categoryID()}, {kLeafPathKey, path.isNull() ? category->name() : path}});
}

// Acts only while the favourites list has the focus, so Delete pressed elsewhere does nothing.
void QMCategoryPanelController::deleteAction()
{
    if (QApplication::focusWidget() != m_favoritesTable || !m_favoritesTable->selectionModel()->hasSelection())
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_favoritesTable->selectionModel()->selectedRows())
        rows.append(index.row());
    // Removed from the highest row down, so removing one does not shift those still to go: rows 1
    // and 3 go as 3, then 1.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : std::as_const(rows))
        m_favoriteCategoriesController->removeRow(row);
}

// The trimmed text must parse as a 64-bit integer. Non-numbers and IDs the site lacks beep, while
// a lookup that could not be answered shows the note instead.
void QMCategoryPanelController::categoryIDFieldAction()
{
    bool ok = false;
    const qint64 categoryID = m_categoryIDField->text().trimmed().toLongLong(&ok);
    if (!ok) {
        QApplication::beep();
        return;
    }
    const auto category =
        QMCategoryDataManager::sharedQMCategoryDataManager()->categoryForCategoryID(categoryID, m_siteID);
    // An ID that could not be looked up now is no ID the site lacks.
    if (!category.isAnswered()) {
        noteUnreadable(category.state());
        return;
    }
    if (!category.value()) {
        QApplication::beep();
        return;
    }
    selectCategory(category.value());
}

// A resolved category is selected on every tab; an ID the site no longer has does nothing.
void QMCategoryPanelController::recentCategoriesPopupAction(qint64 categoryID)
{
    const auto category =
        QMCategoryDataManager::sharedQMCategoryDataManager()->categoryForCategoryID(categoryID, m_siteID);
    if (!category.isAnswered())
        noteUnreadable(category.state());
    else if (category.value())
        selectCategory(category.value());
}

// const so lookups such as tableSelection() can report. Answered, or a panel not yet built, does
// nothing.
void QMCategoryPanelController::noteUnreadable(QMCategoryDataState state) const
{
    if (!m_unreadableNote || state == QMCategoryDataState::Answered)
        return;
    m_unreadableNote->setText(QMCategoryDataSource::titleForState(state) + u'\n' +
                              QMCategoryDataSource::textForState(state));
    m_unreadableNote->show();
    // Only a busy store is watched until it becomes readable; damage is shown without a watch.
    if (state == QMCategoryDataState::Busy)
        QMCategoryDataManager::sharedQMCategoryDataManager()->watchUntilReadable(m_siteID);
}

// Runs only while the note is shown, that is, after a failed read. The shown category is kept
// first because the reloads can change selections and details, then reselected on every tab at the
// end. Leaf paths are rebuilt now only when they are not loaded and Search or Favorites is
// showing.
void QMCategoryPanelController::readAgain()
{
    if (!m_unreadableNote || m_unreadableNote->isHidden())
        return;
    m_unreadableNote->hide();
    const SQCategoryPtr shown = m_shownCategory;
    m_categoryBrowser->reload();
    if (!m_pathsLoaded && (selectedTabIdentifier() == kTableTab || selectedTabIdentifier() == kFavoritesTab))
        buildLeafPaths();
    fillRecentCategoriesPopup();
    if (shown)
        selectCategory(shown);
}

// Keeps only the title item and deletes the stored list; the popup stays disabled until it is
// filled again.
void QMCategoryPanelController::clearRecentCategoriesPopup()
{
    while (m_recentCategoriesPopup->count() > 1)
        m_recentCategoriesPopup->removeItem(m_recentCategoriesPopup->count() - 1);
    dw::UserDefaults::standard().removeObjectForKey(QLatin1String(kQMRecentCategoriesKey));
    m_recentCategoriesPopup->setEnabled(false);
}

// The selection is taken before narrowing, because the narrowed rows may no longer hold it at the
// same row. With nothing selected on the visible Search tab, the details go back to n/a.
void QMCategoryPanelController::categoryPathSearchChangedAction(const QString& text)
{
    const SQCategoryPtr selected = tableSelection();
    m_categoryPathsController->setSearchString(text);
    // The selection survives the narrowing when its path still matches.
    if (selected)
        selectCategoryInTable(selected);
    else if (selectedTabIdentifier() == kTableTab)
        noteCategorySelectionDidChange(nullptr);
}

// Writes the favourites in their current row order for the site; the entry point calls this after
// the dialog closes, whatever the result.
void QMCategoryPanelController::saveFavorites()
{
    QMFavoriteCategoriesManager::sharedInstance().setFavoriteCategories(favorites(), m_siteID);
}
