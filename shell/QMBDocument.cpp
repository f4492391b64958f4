/*
 * QMBDocument is a main window that holds one listing and shows it in a settings pane and a
 * preview. The constructor builds the window, the undo manager and the pane's controller.
 * windowControllerDidLoadNib finishes the set-up exactly once, and m_windowLoaded then decides
 * whether item changes refresh the interface and whether the item is observed. Edits of the
 * listing go through changeListingAsStep, which snapshots the listing's values, runs the change
 * and records the difference as one undo step, with nested changes folded into the outer step. The
 * file also handles category choice, refusing and offering a download when the category data
 * cannot be used, and stores the window frame in user defaults.
 */
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentForTesting.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMAlertPanels.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "description/QMPreviewGenerator.h"
#include "description/widgets/QMWebEditor.h"
#include "model/QMAccountDataSource.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMListingUUIDStore.h"
#include "model/desktop/QMListingStep.h"
#include "modelservices/QMListingPreparation.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocumentOperationFeedback.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBDocumentPartHost_p.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"

#include "DWKit/widgets/QMAnimatedSplitView.h"
#include "DWKit/widgets/QMContainerView.h"
#include "DWKit/widgets/QMSplitView.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/widgets/PlainText.h"
#include "shell/QMBDocumentArea.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentMenus.h"
#include "shell/QMPreferencesManager+QMBExtensions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

// The parts are handed *m_partHost, so m_partHost must be declared before them in the class:
// members are initialised in declaration order, whatever order this list shows.
QMBDocument::QMBDocument(QWidget* parent)
    : QMainWindow(parent), m_item(QMBPreferences::standardEbayItemPlain(QMPreferencesManager::sharedInstance())),
      m_partHost(std::make_unique<PartHost>(*this)), m_file(std::make_unique<QMBDocumentFile>(*m_partHost)),
      m_pictures(std::make_unique<QMBDocumentPictures>(*m_partHost)),
      m_listingOutcome(std::make_unique<QMBListingOutcome>(*m_partHost)),
      m_menus(std::make_unique<QMBDocumentMenus>(*this)),
      m_submission(std::make_unique<QMBDocumentSubmission>(*m_partHost)),
      m_feedback(std::make_unique<QMBDocumentOperationFeedback>(*this))
{
    setAttribute(Qt::WA_DeleteOnClose, false); // the controller deletes its documents
    buildWindow();
    m_undoManager = new QMUndoManager(this);
    // Must follow buildWindow, which creates m_settingsPane; the controller fills that pane and
    // shares the document's undo manager.
    m_settingsPaneController = new QMBSettingsPaneController(m_settingsPane, this);
    m_settingsPaneController->setUndoManager(m_undoManager);
    m_settingsPaneController->setItem(m_item);
    connect(m_settingsPaneController, &QMBSettingsPaneController::listingMarkedChanged, this,
            &QMBDocument::showEditedMark);
    connect(m_settingsPaneController, &QMBSettingsPaneController::paneRefitted,
            m_splitViewController->rightVerticalSplitViewContentView(), &QMContainerView::realignAllManagedViews);
    updateWindowTitle();
    m_feedback->registerForOperationNotifications();
    auto& center = dw::NotificationCenter::defaultCenter();
    m_categoryDataReadable = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(kQMCategoryDataBecameReadableNotification), nullptr,
                                   [this](const dw::Notification& notification) {
                                       // Notifications are ignored until the window has loaded,
                                       // and also when they concern another site's data. For
                                       // example, data for site 77 becoming readable leaves a
                                       // listing on site 0 untouched.
                                       if (!m_windowLoaded ||
                                           notification.userInfo.value(QStringLiteral("siteID")).toLongLong() !=
                                               m_item->siteID())
                                           return;
                                       // Fields, the condition pop-up and the page showed that the
                                       // data could not be read; nothing of that was kept. Showing
                                       // the data now changes nothing of the listing: the edited
                                       // mark stays as it was.
                                       const bool edited = isDocumentEdited();
                                       m_settingsPaneController->updateInterfaceAfterCategoryChange();
                                       if (!edited && isDocumentEdited())
                                           setItemWasChanged(false);
                                       updateAuctionWebViewForItem(m_item);
                                   }));
}

QMBDocument::~QMBDocument()
{
    // Matches windowControllerDidLoadNib: observation was only started if the window loaded.
    if (m_windowLoaded)
        stopObservingItem(m_item);
    // Panels and observations go before the window they refer to.
    m_feedback.reset();
    m_submission.reset();
    // The pane's presenter goes before the pane it fills.
    delete m_settingsPaneController;
}

void QMBDocument::setItem(std::shared_ptr<QMEbayItem> item)
{
    DW_ASSERT(item != nullptr, "Need item");
    // The history is cleared only when a different listing object arrives; setting the same
    // pointer again keeps its steps.
    if (item != m_item)
        m_undoManager->clear(); // the steps were the other listing's
    m_item = std::move(item);
    // The listing's record of an outstanding answer names its file: an original from its copies.
    m_item->setDocumentPath(m_fileName);
    m_settingsPaneController->setItem(m_item);
    // What is typed into the page goes into the listing the document holds now, not the one it
    // replaced (which nothing saves any more).
    if (QMWebEditor* editor = webEditor())
        editor->enableWebEditing(editor->isEditingEnabled(), m_item);
    // Before the window has loaded, windowControllerDidLoadNib fills the pane, the design chooser
    // and the page from whatever listing is held at that point, so nothing is refreshed here.
    if (m_windowLoaded) {
        m_settingsPaneController->updateInterfaceForItem();
        updateDesignChooserForItem();
        // The page shows the listing it was made from (edits of the title and subtitle went in
        // place): it must be made again for the new one.
        updateAuctionWebViewForItem(m_item);
    }
    updateWindowTitle();
    m_listingOutcome->updateListedItemLabel();
}

std::shared_ptr<QMEbayItem> QMBDocument::itemWithUniqueID(const QString& uniqueID) const
{
    // Accepts a null id or the held listing's own id, and in every case returns the one listing
    // the document holds.
    DW_ASSERT(uniqueID.isNull() || uniqueID == m_item->uniqueID(),
              "Invalid parameter not satisfying: (nil == inID) || [inID isEqualToString:item.uniqueID]");
    return m_item;
}

void QMBDocument::setFileName(const QString& path)
{
    m_fileName = path;
    if (m_item)
        m_item->setDocumentPath(path);
    updateWindowTitle();
    Q_EMIT documentStateChanged();
}

QString QMBDocument::displayName() const
{
    // With a file, the name is its base name without the last suffix ("/a/Lamp.v2.qmb" gives
    // "Lamp.v2"). Otherwise, numbers above 1 are shown ("Untitled 3"), while 0 and 1 give plain
    // "Untitled". Sandbox mode adds a suffix in both cases.
    QString name;
    if (!m_fileName.isEmpty()) {
        name = QFileInfo(m_fileName).completeBaseName();
    } else {
        // A document being read has no number of its own: a file that is refused takes none.
        name = m_untitledNumber > 1 ? dw::localized("Untitled %1").arg(m_untitledNumber) : dw::localized("Untitled");
    }
    if (QMPreferencesManager::sharedInstance().isRunningInSandbox())
        name += dw::localized(" (Sandbox)");
    return name;
}

void QMBDocument::setUntitledNumber(int number)
{
    m_untitledNumber = number;
    updateWindowTitle();
}

bool QMBDocument::isDocumentEdited() const
{
    return m_item->wasChanged();
}

void QMBDocument::setItemWasChanged(bool changed)
{
    m_item->setWasChanged(changed);
    showEditedMark();
}

void QMBDocument::changeListingAsStep(const QString& name, const std::function<void()>& change)
{
    // A command inside another (a picture replaced by one dropped on it) is part of its step.
    if (m_listingChangeDepth > 0) {
        change();
        return;
    }
    // Pending steps are settled before the snapshot below, so the new step starts from the listing
    // as it stands now.
    m_undoManager->settlePendingSteps();
    const std::shared_ptr<QMEbayItem> item = m_item;
    const QVariantMap before = QMListingStep::valuesOf(*item);
    {
        // The rollback restores the depth even if change throws. Any changeListingAsStep called
        // inside change sees a depth above 0 and runs without a step of its own.
        const QScopedValueRollback depth(m_listingChangeDepth, m_listingChangeDepth + 1);
        change();
    }
    // The command put another listing in place (a revert): its steps went with the old one.
    if (item == m_item)
        recordListingStep(name, before);
}

void QMBDocument::recordListingStep(const QString& name, const QVariantMap& before)
{
    const std::shared_ptr<QMEbayItem> item = m_item;
    const QPointer<QMBDocument> self(this);
    // Runs whenever the undo manager applies the step. It does nothing once the document is gone
    // (the QPointer is null) or once another listing has replaced the one that was snapshotted.
    const auto applied = [self, item](const QStringList& keys) {
        if (!self || self->m_item != item)
            return;
        self->setItemWasChanged(true);
        if (!self->m_windowLoaded)
            return;
        // Filling the controls again (the design chooser's selection) records nothing.
        const QScopedValueRollback depth(self->m_listingChangeDepth, self->m_listingChangeDepth + 1);
        // Refilling the pane runs with the depth raised, so controls that write back into the
        // listing record no new step.
        self->m_settingsPaneController->updateInterfaceForItem();
        static const QStringList designKeys = {QStringLiteral("useDesignTemplate"),
                                               QStringLiteral("designTemplateIdentifier"),
                                               QStringLiteral("designLayoutName")};
        // The design chooser is refreshed only when the step touched one of the design keys. A
        // title change, for example, leaves it alone.
        if (std::any_of(keys.begin(), keys.end(), [](const QString& key) { return designKeys.contains(key); }))
            self->updateDesignChooserForItem();
    };
    auto step = std::make_unique<QMListingStep>(name, item, before, QMListingStep::valuesOf(*item), applied);
    // A step whose before and after values match is dropped; the unique_ptr frees it. Otherwise
    // release hands it to the undo manager.
    if (!step->changesNothing())
        m_undoManager->pushSeparateStep(step.release());
}

void QMBDocument::showEditedMark()
{
    // The mark is compared first, so documentStateChanged fires only when the mark actually
    // changes.
    if (isWindowModified() != isDocumentEdited()) {
        setWindowModified(isDocumentEdited());
        Q_EMIT documentStateChanged();
    }
}

void QMBDocument::copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item)
{
    QMListingPreparation::copyDefaultLocationSettingsToItem(*item);
    updateInterfaceAfterPreparation();
}

void QMBDocument::updateInterfaceAfterPreparation()
{
    if (m_windowLoaded)
        m_settingsPaneController->updateInterfaceForItem();
}

// Categories

bool QMBDocument::letUserSelectCategoryField(int field, const std::shared_ptr<QMEbayItem>& item)
{
    // When the category data is unusable, the user has already been told, so no panel opens and
    // false is returned.
    if (!rootCategoryOrDisplayWarningForSiteID(item->siteID()))
        return false;
    auto& preferences = QMPreferencesManager::sharedInstance();
    // Field 0 is the first category and any other field the second. A value of 0 means no category
    // is set, so the panel opens on the last category used.
    qint64 selected = field == 0 ? item->category() : item->category2();
    if (selected == 0)
        selected = QMBPreferences::lastUsedCategoryID(preferences);
    const SQCategoryPtr category = QMBDocumentPanels::current().showCategoryPanel(selected, item->siteID(), this);
    if (!category)
        return false;
    const qint64 chosen = category->categoryID();
    const auto choose = [&] {
        if (field == 0)
            item->setCategory(int(chosen));
        else if (field == 1)
            item->setCategory2(int(chosen));
        if (field == 0 || field == 1)
            setItemWasChanged(true);
        m_settingsPaneController->updateInterfaceAfterCategoryChange();
    };
    // Only the held listing gets an undo step; any other listing passed in is changed directly.
    if (item == m_item)
        changeListingAsStep(dw::localized(field == 1 ? "Second Category" : "Category"), choose);
    else
        choose();
    // Remembered only after a category was actually chosen; cancelling the panel returns false
    // above and leaves it unchanged.
    QMBPreferences::setLastUsedCategoryID(preferences, chosen);
    return true;
}

bool QMBDocument::rootCategoryOrDisplayWarningForSiteID(qint64 siteID)
{
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    const auto root = categories->rootCategoryForSiteID(siteID);
    // Usable only when the lookup has answered with a root category that has at least one
    // subcategory.
    if (root.isAnswered() && root.value() && root.value()->subcategoriesCount() > 0)
        return true;
    dw::AlertRequest alert;
    alert.parentWindow = this;
    const QMCategoryDataState state = root.state();
    if (state == QMCategoryDataState::NewerVersion || state == QMCategoryDataState::Busy) {
        // A download would not help: the newer release that wrote the store still reads it, and
        // one another program holds is there, only held.
        alert.messageText = QMCategoryDataSource::titleForState(state);
        alert.informativeText = QMCategoryDataSource::textForState(state);
        dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
        return false;
    }
    if (state == QMCategoryDataState::Damaged) {
        alert.messageText = QMCategoryDataSource::titleForState(state);
        alert.informativeText = dw::localized(
            "The category data for the selected eBay site is damaged. Do you want to download it again now?");
    } else {
        alert.messageText = dw::localized("Missing Category Data");
        alert.informativeText =
            dw::localized("Quillmart could not find the category data for the selected eBay site. Do you want to "
                          "download it now?");
    }
    // 1 is the OK button. The download is started for this site, but false is still returned: the
    // data is not usable yet, so the caller stops here.
    if (dw::runAlertPanel(alert, dw::localized("OK"), dw::localized("Cancel"), QString()) == 1) {
        if (const auto controller = QMBAppController::shared())
            controller->downloadeBayDataIncludingCategoryTree(true, false, siteID);
    }
    return false;
}

QList<qint64> QMBDocument::categoryIDsOf(const QMEbayItem& item)
{
    // Zero, negative and duplicate ids are left out. Categories 5 and 5 give [5]; 0 and 7 give
    // [7].
    QList<qint64> ids;
    for (qint64 id : {qint64(item.category()), qint64(item.category2())}) {
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void QMBDocument::updateWindowTitle()
{
    // "[*]" is where Qt shows the edited mark.
    setWindowTitle(displayName() + QStringLiteral("[*]"));
    setWindowFilePath(m_fileName);
    setWindowModified(isDocumentEdited());
}

void QMBDocument::buildWindow()
{
    setObjectName(QStringLiteral("documentWindow"));
    setUnifiedTitleAndToolBarOnMac(true);
    m_toolbarController = new QMBDocumentToolbarController(this);
    m_settingsPane = new QMBSettingsPane;
    m_splitViewController = new QMBDocumentSplitViewController(this, m_settingsPane);
    m_menus->buildMenus();
}

void QMBDocument::windowControllerDidLoadNib()
{
    // The guard makes the set-up run only once per document. The flag is set before the steps
    // below, so calls made during them already act as if the window has loaded.
    if (m_windowLoaded)
        return;
    m_windowLoaded = true;
    restoreWindowFrame();
    m_toolbarController->setupToolbarForWindow();
    // The pane is connected to its controls before it is filled; connectSettingsPaneCommands
    // follows and wires the document's commands to it.
    m_settingsPaneController->connectSettingsPane();
    connectSettingsPaneCommands();
    m_settingsPaneController->updateInterfaceForItem();
    updateAuctionWebViewForItem(m_item);
    setupDesignChooser();
    startObservingItem(m_item);
    setupWebView();
    m_splitViewController->setupSplitViews();
}

namespace {
const QString kWindowFrameKey = QStringLiteral("NSWindow Frame MainDocumentWindow");
constexpr QSize kDefaultWindowSize(1024, 680);
} // namespace

// The stored string "100 50 900 600" gives a frame at (100, 50) sized 900 by 600. Any other number
// of parts leaves the frame empty, which fails the checks below.
void QMBDocument::restoreWindowFrame()
{
    // "x y width height", as the frame was when a document window last closed.
    const QStringList parts = dw::UserDefaults::standard()
                                  .objectForKey(kWindowFrameKey)
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QRect frame;
    if (parts.size() == 4)
        frame = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280 by 800 area is assumed.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The stored frame is kept only if it is at least as wide as the window's minimum size hint,
    // at least 200 high, and overlaps the available area.
    if (frame.width() >= minimumSizeHint().width() && frame.height() >= 200 && available.intersects(frame)) {
        setGeometry(frame);
        return;
    }
    // Placed by its inner rectangle, as the stored frame is and as the document controller
    // compares windows when it cascades them.
    const QSize size = kDefaultWindowSize.boundedTo(available.size());
    // Centres the default size: on an available area of (0, 0, 1280, 800), 1024 by 680 has its
    // centre (511, 339) moved onto (639, 399), which places the top-left corner at (128, 60).
    setGeometry(QRect(available.center() - QRect(QPoint(), size).center(), size));
}

void QMBDocument::saveWindowFrame() const
{
    const QRect frame = geometry();
    // Writes the same space-separated "x y width height" form that restoreWindowFrame splits.
    dw::UserDefaults::standard().setObject(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
        kWindowFrameKey);
}

void QMBDocument::closeEvent(QCloseEvent* event)
{
    // A window that is already hidden leaves the stored frame as it was.
    if (isVisible())
        saveWindowFrame();
    // The controller asks about unsaved changes and, when the document may go, hides and deletes it.
    // The event says which: Quit closes every window and stops at one that stayed open.
    event->setAccepted(QMBDocumentController::sharedDocumentController().closeDocument(this));
}

QMBSettingsPane* QMBDocumentForTesting::settingsPane(const QMBDocument& document)
{
    return document.m_settingsPane;
}
