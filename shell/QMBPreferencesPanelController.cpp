/*
 * Runs the single preferences window, a main window whose six panes are swapped in one at a time
 * under a toolbar of checkable actions. Every way of leaving a pane goes through
 * shouldSwitchViews, whether it is a toolbar click or a close. That call commits the field being
 * edited and then runs the pane's own checks: the location, moving open documents after a site
 * change, category data, and the proxy account. A refusal keeps the pane and re-selects its
 * toolbar item. Notification observers refresh the account and category fields while the window
 * lives. Keychain reads and writes for the proxy account run in the background, and the counter
 * m_proxyKeychainRequest lets only the newest request's answer reach the pane.
 */
#include "shell/QMBPreferencesPanelController.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/QMLog.h"
#include "DWKit/widgets/NSToolbar+DWExtensions.h"
#include "DWKit/widgets/NSWindow+DWExtension.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMImageUploadAdapterManager.h"
#include "Operations/QMProxyManager.h"
#include "description/QMDesignTemplate.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/widgets/QMCommonPrefsController.h"
#include "panels/QMOptionsWindowController.h"
#include "panels/QMReturnPolicyViewController.h"
#include "panels/QMShippingOptionsPanelController.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBSiteChange.h"
#include "shell/QMBUserDefaultsBinding.h"
#include "shell/QMPreferencesManager+QMBExtensions.h"
#include "shell/QMTokenPanelController.h"
#include "updater/DWUpdaterPreferencesManager.h"
#include "updater/QMUpdater.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>
#include <typeinfo>

namespace {

// Lower bound for each pane's width in showPane. A pane whose size hint is wider, or a toolbar
// that is wider, sets the width instead.
constexpr int kMinimumPaneWidth = 600;
// Key under which windowWillClose saves the window frame and under which the constructor reads it
// back.
const QString kFrameAutosaveName = QStringLiteral("Preferences");
// Format for the image server summary. Its %d is filled with the per-auction image limit in
// updateImageSystemView.
const QString kDunmerrowSummary = QStringLiteral(
    "Your images will be uploaded to Quillmart's image server free of charge. There's a limit of %d images per "
    "auction. The images will remain on the server for 60 days.");

// Builds a localized alert from plain strings and runs it modally over the window. It returns the
// index of the clicked button in the order given, so {"Download", "Cancel", "Ignore"} answers 0, 1
// or 2, and callers compare against those indexes.
int runAlert(dw::AlertRequest::Style style, const char* title, const char* text,
             std::initializer_list<const char*> buttons, QWidget* window)
{
    dw::AlertRequest alert;
    alert.style = style;
    alert.messageText = dw::localized(title);
    alert.informativeText = dw::localized(text);
    for (const char* button : buttons)
        alert.buttons << dw::localized(button);
    alert.parentWindow = window;
    return dw::alertPresenter().runModal(alert).buttonIndex;
}

// A keychain write that failed, told whether or not the seller is still on its pane.
void tellKeychainFailure(const QString& title, const QString& error)
{
    // No parent window is set, and the alert goes through dw::queueAlert instead of a modal run,
    // so the window or pane it came from need not still be shown.
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    alert.messageText = title;
    alert.informativeText = error;
    alert.buttons = {dw::localized("OK")};
    dw::queueAlert(alert);
}

// Wraps a raw keychain failure in the localized message that is shown both in the proxy status
// field and in the failure alert.
QString keychainError(const QString& failure)
{
    return dw::format(dw::localized("Error while accessing the Keychain: %@"), failure);
}

// Only the exact string "https" selects the HTTPS code. Any other value, including a missing entry
// or an empty map, yields the HTTP code.
QString proxyProtocol(const QVariantMap& proxy)
{
    // The keychain's protocol codes of an HTTPS and an HTTP proxy.
    return proxy.value(QStringLiteral("protocol")).toString() == QLatin1String("https") ? QStringLiteral("htsx")
                                                                                        : QStringLiteral("htpx");
}

// The proxy the picture uploads go through: the HTTPS one when set, else the HTTP one. Its address
// only: its account is the keychain's, which a window never waits for.
QVariantMap currentProxy()
{
    // Both lookups go to the shared manager. An empty map from both means no proxy, which every
    // caller tests with isEmpty.
    const auto& proxies = QMProxyManager::sharedProxyManager();
    QVariantMap proxy = proxies.proxyAddressForHTTPS(true);
    if (proxy.isEmpty())
        proxy = proxies.proxyAddressForHTTPS(false);
    return proxy;
}

} // namespace

// Creates the one controller on first use. The pointer is never deleted here, so the window and
// its scoped observations last until the process ends.
QMBPreferencesPanelController& QMBPreferencesPanelController::sharedPreferencesPanelController()
{
    static auto* controller = new QMBPreferencesPanelController;
    return *controller;
}

// The order of construction matters. The views must exist before updateImageSystemView,
// buildToolbar and showPane use them, and showPane must set m_currentPane before the toolbar item
// is selected for it.
QMBPreferencesPanelController::QMBPreferencesPanelController(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(dw::localized("Preferences"));
    setUnifiedTitleAndToolBarOnMac(true);
    auto& preferences = QMPreferencesManager::sharedInstance();
    m_feesHighlightColor = preferences.feesHighlightColor();
    // Kept for the window's lifetime. commitEditing and refresh are called on it when a pane is
    // left and after the image pop-ups are refilled.
    m_bindings = new QMBUserDefaultsBinding(this);

    auto& center = dw::NotificationCenter::defaultCenter();
    // Each observation is held in a ScopedObservation member, so it goes away with the controller.
    // A nullptr object accepts every sender, which is why ebayOperationEnded filters the
    // operation's type itself.
    m_operationObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                   [this](const dw::Notification& note) { ebayOperationEnded(note); }));
    m_accountsObservation =
        dw::ScopedObservation(center, center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                                         [this](const dw::Notification&) { updateAccountViews(); }));
    // A keyring that failed or has not answered is said in the account pane as it happens.
    m_keyringObservation =
        dw::ScopedObservation(center, center.addObserver(QLatin1String(kQMKeyringDidNotAnswerNotification), nullptr,
                                                         [this](const dw::Notification&) { updateAccountViews(); }));
    // Versions shown as busy are read again once the other program lets go of the stores.
    m_categoryDataObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(kQMCategoryDataBecameReadableNotification), nullptr,
                                   [this](const dw::Notification&) { updateCategoryVersionFields(); }));

    // Set before the views are made. updateImageSystemView and imageUploadSystemDidChange read
    // this tag rather than the preference, so it must already hold the stored choice.
    m_lastImageUploadSystemTag = int(preferences.defaultImageUploadingSystemTag());
    // The list order must match the pane indexes, and the loop below checks this through each
    // view's object name. Adding a pane therefore means changing this list, the names array and
    // PaneCount together.
    m_views = {makeGeneralView(),    makeItemDefaultsView(), makeTokenView(),
               makeCategoriesView(), makeUpdateView(),       makeImageServerView()};
    const char* const order[] = {"generalView",    "itemDefaultsView", "tokenView",
                                 "categoriesView", "updateView",       "imageServerView"};
    for (int index = 0; index < PaneCount; ++index)
        DW_ASSERT(m_views.value(index) && m_views.at(index)->objectName() == QLatin1String(order[index]),
                  "Wrong index");
    // Each view is reparented to the window and hidden. showPane later installs one at a time as
    // the content view.
    for (QWidget* view : std::as_const(m_views)) {
        view->setParent(this);
        view->hide();
    }
    // Filled before the first showPane, whose sizing reads the views' size hints.
    updateImageSystemView();
    updatePaymentOptionsField();
    buildToolbar();

    // A stored pane that is no pane (a newer release's, a damaged value) opens the first.
    qint64 pane = dw::UserDefaults::standard().integerForKey(QLatin1String(kQMLastSelectedPreferencesPaneKey));
    if (pane < 0 || pane >= PaneCount)
        pane = GeneralPane;
    // Shown without animation because the window is not visible yet. In that case showPane also
    // sizes the window itself.
    showPane(int(pane), false);
    // showPane does not touch the toolbar, so the opening pane's item is checked here.
    selectToolbarItemForPane(m_currentPane);

    updateCategoryVersionFields();
    updateShippingOptionsField();
    updateAccountViews();
    popuplateDesignTemplatePopup();
    updateDesignTemplatePopup();
    updateReturnPolicyField();
    // Passed the color already read from the preferences, so only the swatch icon is drawn; the
    // preference is rewritten only if it differs.
    setFeesHighlightColor(m_feesHighlightColor);
    // The site and currency at opening are the baseline that shouldLeaveGeneralPane compares
    // against to detect a site change and to restore on Revert.
    m_oldSiteID = preferences.defaultSiteID();
    m_oldCurrencyID = preferences.defaultCurrencyID();
    // Prunes discontinued image systems from the pop-up, keeping only the one that is the stored
    // choice.
    removeDotMacFromImageServicePopup();
    updateProxyViews();

    // The keys every window answers: Close and Escape close it (after the leave-pane checks), Quit
    // quits from here too.
    const auto key = [this](const char* name, const QKeySequence& keys, auto handler) {
        // Each action is added to the window itself, so its shortcut works while the window is
        // active even though no menu holds it.
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    // close() goes through closeEvent, so Close and Escape both run the current pane's leave
    // checks first.
    key("closeWindowAction", QKeySequence::Close, [this] { close(); });
    key("cancelWindowAction", QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Quit is handed to the app controller rather than close(), so this window's leave checks do
    // not run on this path.
    key("quitAction", QKeySequence::Quit, [] { QMBAppController::terminate(); });

    // A saved frame restores only the position; the size comes from the pane that showPane has
    // just installed. Without a saved frame the window is centred on the primary screen using that
    // same size.
    const QRect frame = dw::savedWindowFrame(kFrameAutosaveName);
    if (frame.isValid()) {
        move(frame.topLeft());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

QMBPreferencesPanelController::~QMBPreferencesPanelController() = default;

// The account pane and the last-check date can change while the window is hidden, so both are
// refreshed each time before it is brought forward.
void QMBPreferencesPanelController::showWindow()
{
    updateAccountViews();
    if (m_lastUpdateCheckField) {
        // An invalid date means no check has been recorded, and the field then says so.
        const QDateTime last = DWUpdaterPreferencesManager::lastVersionCheckDate();
        m_lastUpdateCheckField->setText(last.isValid() ? dw::format(dw::localized("Last checked: %@"),
                                                                    QLocale().toString(last, QLocale::LongFormat))
                                                       : dw::localized("Not checked yet."));
    }
    show();
    raise();
    activateWindow();
}

// Each open document is returned with its item and two callbacks used during a site change. When
// m_openDocuments is set, it replaces the document controller's list entirely.
QList<QMBPreferencesPanelController::OpenDocument> QMBPreferencesPanelController::openDocuments() const
{
    if (m_openDocuments)
        return m_openDocuments();
    QList<OpenDocument> documents;
    for (QMBDocument* document : QMBDocumentController::sharedDocumentController().documents()) {
        // The callbacks capture a QPointer, so a document that is closed before they run makes
        // them do nothing. The item itself is taken now.
        const QPointer<QMBDocument> guard(document);
        documents.append({document->item(),
                          [guard] {
                              if (guard)
                                  guard->copyDefaultLocationSettingsToItem(guard->item());
                          },
                          [guard](const std::function<void()>& change) {
                              if (guard)
                                  guard->changeListingAsStep(dw::localized("Change eBay Site"), change);
                          }});
    }
    return documents;
}

// Panes

void QMBPreferencesPanelController::showPane(int index, bool animate)
{
    // value() returns null for an index out of range, and the call then does nothing, leaving
    // m_currentPane as it was.
    QWidget* view = m_views.value(index);
    if (!view)
        return;
    const QSize hint = view->sizeHint();
    const auto* toolbar = findChild<QToolBar*>(QStringLiteral("PreferencesToolBar"));
    // As wide as the toolbar's items too, whatever the desktop's font: none of them may hide behind
    // the toolbar's overflow arrow.
    const int toolbarWidth = toolbar ? toolbar->sizeHint().width() : 0;
    // Example: a pane hinting 480 wide under a 650-wide toolbar becomes 650 wide; under a 520-wide
    // toolbar it becomes 600, the minimum. The height is always the pane's own hint.
    view->resize(std::max({kMinimumPaneWidth, hint.width(), toolbarWidth}), hint.height());
    dw::changeContentViewToView(this, view, animate, animate);
    // A window not shown yet has no toolbar height to measure: its toolbar's own height counts.
    if (!isVisible())
        resize(view->width(), view->height() + (toolbar ? toolbar->sizeHint().height() : 0));
    // Set only after the view has been installed. Callers such as changeToViewAtIndex and
    // didSwitchViews read it as the pane now shown.
    m_currentPane = index;
}

// A pane with no toolbar action leaves the check marks as they are.
void QMBPreferencesPanelController::selectToolbarItemForPane(int index)
{
    if (QAction* item = toolbarItemForPane(index))
        item->setChecked(true);
}

// The current pane's checks run first and may show alerts; only then is the index stored, the view
// swapped, the pane refreshed and focused. An out-of-range index, the pane already shown, or a
// refusal skips all of that.
void QMBPreferencesPanelController::changeToViewAtIndex(int index, bool animate)
{
    if (index >= 0 && index < PaneCount && index != m_currentPane && shouldSwitchViews()) {
        willSwitchViews();
        // Stored before the switch so that the next opening of the window starts on this pane.
        dw::UserDefaults::standard().setInteger(index, QLatin1String(kQMLastSelectedPreferencesPaneKey));
        showPane(index, animate);
        didSwitchViews();
        focusFirstFieldOfPane();
    }
    // A refused switch leaves the pane shown selected.
    selectToolbarItemForPane(m_currentPane);
}

// Two panes show data that can change while they are hidden: the shipping summary depends on the
// default site, and the account pane depends on the keyring.
void QMBPreferencesPanelController::didSwitchViews()
{
    if (m_currentPane == ItemDefaultsPane)
        updateShippingOptionsField();
    if (m_currentPane == TokenPane)
        updateAccountViews();
}

void QMBPreferencesPanelController::commitEditing()
{
    // What is being typed counts, as when the window takes the focus from the field.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    // The binding then writes the committed values, so the leave checks that read the preferences
    // right afterwards see what was typed.
    m_bindings->commitEditing();
}

// Used both for pane switches and by closeEvent. Panes other than General and Image Server have no
// leave checks and always allow it.
bool QMBPreferencesPanelController::shouldSwitchViews()
{
    commitEditing();
    switch (m_currentPane) {
    case GeneralPane:
        return shouldLeaveGeneralPane();
    case ImageServerPane:
        return shouldLeaveImageServerPane();
    default:
        return true;
    }
}

// If the discontinued service is still the stored choice, Cancel (index 1) on the warning keeps
// the pane and OK lets it go. The proxy store and the adapter pool clearing only run when the pane
// is actually left.
bool QMBPreferencesPanelController::shouldLeaveImageServerPane()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    if (preferences.useDotMac() &&
        runAlert(dw::AlertRequest::Style::Warning, "MobileMe discontinued",
                 "MobileMe will be discontinued by Apple and is no longer available as an image service for "
                 "Quillmart.",
                 {"OK", "Cancel"}, this) == 1)
        return false;
    // An account that could not be stored does not hold the pane. The reason is left in the status
    // field for the next visit, and the switch goes ahead.
    QString error;
    if (!storeProxyAccount(&error))
        m_proxyStatusField->setText(error);
    // Cleared on every leave of this pane, whether or not a setting changed.
    QMImageUploadAdapterManager::sharedInstance().clearAdapterPool();
    return true;
}

bool QMBPreferencesPanelController::shouldLeaveGeneralPane()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    // The location first: a refusal then leaves everything as it was, and no open document is
    // converted to a new site with an empty location.
    if (preferences.defaultLocation().toString().trimmed().isEmpty()) {
        selectToolbarItemForPane(GeneralPane);
        runAlert(dw::AlertRequest::Style::Warning, "Incomplete Configuration", "Please enter your location.", {"OK"},
                 this);
        m_locationField->setFocus();
        return false;
    }

    // Compared with the baseline taken at opening or at the last accepted site change, not with
    // the previous pane visit.
    const qint64 newSiteID = preferences.defaultSiteID();
    if (newSiteID != m_oldSiteID) {
        const QList<OpenDocument> documents = openDocuments();
        // Only documents whose item sits on another site count. If none differ, the new site is
        // accepted without a question and the baseline stays as it was.
        const bool anyDiffers = std::any_of(documents.cbegin(), documents.cend(), [&](const OpenDocument& document) {
            return document.item && document.item->siteID() != newSiteID;
        });
        if (anyDiffers) {
            const int answer = runAlert(
                dw::AlertRequest::Style::Warning, "Change Default Site",
                "You changed the default eBay site. Do you want to update open documents to your new eBay site or do "
                "you want to revert to your old site setting.",
                {"Update Documents", "Revert"}, this);
            // Index 0 is "Update Documents"; the only other answer, "Revert", takes the else
            // branch.
            if (answer == 0) {
                // Each document's move is one step of its own history, which its Undo takes back.
                QMBSiteChange change(
                    std::all_of(documents.cbegin(), documents.cend(),
                                [](const OpenDocument& document) { return bool(document.changeAsStep); }));
                for (const OpenDocument& document : documents) {
                    if (!document.item || document.item->siteID() == newSiteID)
                        continue;
                    // Each move gets the document's own callback, which copies the default
                    // location settings to its item.
                    const auto move = [&] {
                        change.moveListing(*document.item, newSiteID, document.copyDefaultLocationSettings);
                    };
                    // With a changeAsStep callback the move runs inside it as one step of that
                    // document's history. Without one it is applied directly.
                    if (document.changeAsStep)
                        document.changeAsStep(move);
                    else
                        move();
                }
                // The new site and its currency become the baseline only after every document has
                // moved.
                m_oldSiteID = newSiteID;
                m_oldCurrencyID = preferences.defaultCurrencyID();
                change.tell(this);
            } else {
                // The currency went with the site: it comes back with it.
                preferences.setDefaultSiteID(m_oldSiteID);
                preferences.setDefaultCurrencyID(m_oldCurrencyID);
                preferences.synchronize();
                m_commonPrefsController->updateSitePopup();
                m_commonPrefsController->updateCurrencyPopup();
                fillDurationPopup();
                updatePaymentOptionsField();
                updateShippingOptionsField();
                updateCategoryVersionFields();
            }
        }
    }

    // Read again because the revert above may have changed it.
    const qint64 siteID = preferences.defaultSiteID();
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    const auto complete = categories->completeDataAvailableForSiteID(siteID);
    // Anything but a yes answer gets here: missing, damaged, busy or newer data.
    if (!isYes(complete)) {
        // General is checked while the alert is up. Only Ignore puts back the item that was
        // checked before.
        QAction* before = m_toolbarGroup->checkedAction();
        selectToolbarItemForPane(GeneralPane);
        if (complete.state() == QMCategoryDataState::Busy || complete.state() == QMCategoryDataState::NewerVersion) {
            // The data is there, only held by another program (or a newer release's): nothing to
            // download, the switch waits.
            dw::AlertRequest alert;
            alert.style = dw::AlertRequest::Style::Warning;
            alert.parentWindow = this;
            alert.messageText = QMCategoryDataSource::titleForState(complete.state());
            alert.informativeText = QMCategoryDataSource::textForState(complete.state());
            alert.buttons = {dw::localized("OK")};
            dw::alertPresenter().runModal(alert);
            return false;
        }
        // A damaged store is there, not missing: the seller is told so, with the same remedy.
        const bool damaged = complete.state() == QMCategoryDataState::Damaged;
        // Both alerts share the same buttons. Download (0) starts a download through the app
        // controller and keeps the pane; Cancel (1) keeps it; Ignore (2) lets the switch go on
        // without the data.
        const int answer =
            damaged ? runAlert(dw::AlertRequest::Style::Warning, "Damaged Category Data",
                               "The category data for the selected eBay site is damaged. Do you want to download it "
                               "again now?",
                               {"Download", "Cancel", "Ignore"}, this)
                    : runAlert(dw::AlertRequest::Style::Warning, "Missing Category Data",
                               "Quillmart could not find the category data for the selected eBay site. Do you want to "
                               "download it now?",
                               {"Download", "Cancel", "Ignore"}, this);
        if (answer == 0) {
            // Without an app controller nothing is downloaded, but the pane is still kept.
            if (const auto application = QMBAppController::shared())
                application->downloadMissingeBayDataForSiteID(siteID);
            return false;
        }
        if (answer != 2)
            return false;
        if (before)
            before->setChecked(true);
    }
    return true;
}

// A hidden window closes without checks. A visible one runs the same checks as a pane switch, and
// a refusal leaves it open.
void QMBPreferencesPanelController::closeEvent(QCloseEvent* event)
{
    if (isVisible() && !shouldSwitchViews()) {
        event->ignore();
        return;
    }
    windowWillClose();
    event->accept();
}

void QMBPreferencesPanelController::closeForQuit()
{
    // A hidden window has nothing to commit and no frame to save.
    if (!isVisible())
        return;
    // The seller quits: what was typed is kept, and the checks that hold a pane (an empty location,
    // category data to fetch) are for the next time the window is used, not a reason to stay.
    windowWillClose();
    hide();
}

void QMBPreferencesPanelController::windowWillClose()
{
    commitEditing();
    // Committing comes first, so the typed value and the window position are both saved on every
    // close path.
    dw::saveWindowFrame(this, kFrameAutosaveName);
}

// Account

QString QMBPreferencesPanelController::accountID() const
{
    // Empty when no account is shown. deleteAccount, refreshToken and setPaypalEmailAddress all
    // treat an empty ID as no account.
    return m_accountDescription.value(QStringLiteral("accountID")).toString();
}

void QMBPreferencesPanelController::updateAccountViews()
{
    const auto accounts = QMAccountManager::sharedQMAccountManager();
    const QList<QVariantMap> descriptions = accounts->accountDescriptions();
    // Several accounts are possible (authorized with an earlier release, or by hand): the default
    // one is shown, and the others are left as they are.
    QVariantMap shown;
    if (!descriptions.isEmpty()) {
        // If the default ID finds no description, the first one in the list is shown instead.
        shown = accounts->accountDescriptionForAccountID(accounts->defaultAccountID());
        if (shown.isEmpty())
            shown = descriptions.first();
    }
    m_accountDescription = shown;
    const bool hasAccount = !shown.isEmpty();
    // Without a list from the keyring the accounts are unknown, not none: the pane says what keeps
    // them and what to do, and offers no authorization that would stand beside a stored account.
    const QString problem = hasAccount ? QString() : accounts->keyringProblem();
    m_accountNameField->setText(hasAccount          ? shown.value(QStringLiteral("name")).toString()
                                : problem.isEmpty() ? dw::localized("No account authorized yet")
                                                    : dw::localized("Your eBay accounts could not be read from the "
                                                                    "keyring"));
    const QDateTime date = shown.value(QStringLiteral("modDate")).toDateTime();
    m_tokenDownloadDateField->setText(
        hasAccount && date.isValid() ? QLocale().toString(date.date(), QLocale::LongFormat) + QStringLiteral(", ") +
                                           QLocale().toString(date.time(), QLocale::ShortFormat)
                                     : QString());
    // Example: two accounts with a keyring that answered show the count line. A single account
    // hides it, unless the keyring reported a problem, in which case the line carries that
    // message.
    m_accountCountField->setVisible(descriptions.size() > 1 || !problem.isEmpty());
    m_accountCountField->setText(
        problem.isEmpty()
            ? dw::format(dw::localized("%ld eBay accounts are authorized; the default account is shown."),
                         qlonglong(descriptions.size()))
            : dw::format(dw::localized("%@ Your accounts are shown as soon as the keyring answers."), problem));
    m_authorizeButton->setText(hasAccount ? dw::localized("Refresh...") : dw::localized("Authorize..."));
    // While the keyring has a problem, authorization is off, so no new account is created beside
    // one that may already be stored.
    m_authorizeButton->setEnabled(problem.isEmpty());
    m_deleteAccountButton->setEnabled(hasAccount);
    m_paypalAddressTextField->setEnabled(hasAccount);
    m_paypalAddressTextField->setReadOnly(!hasAccount);
    m_paypalEmailAddress = hasAccount ? accounts->payPalAddressForAccountID(accountID()) : QString();
    // A field the seller is editing keeps its text; otherwise it shows the shown account's stored
    // address.
    if (!m_paypalAddressTextField->hasFocus())
        m_paypalAddressTextField->setText(m_paypalEmailAddress);
}

void QMBPreferencesPanelController::setPaypalEmailAddress(const QString& address)
{
    // An unchanged address does nothing. A changed one is kept locally and written to the account
    // manager only when an account is shown.
    if (m_paypalEmailAddress == address)
        return;
    m_paypalEmailAddress = address;
    if (!accountID().isEmpty())
        QMAccountManager::sharedQMAccountManager()->setPayPalAddress(address, accountID());
}

void QMBPreferencesPanelController::deleteAccount()
{
    const QString account = accountID();
    if (account.isEmpty()) {
        // With no account shown there is nothing to delete, so it only beeps.
        QApplication::beep();
        return;
    }
    // Only "Delete", index 0, goes on.
    if (runAlert(dw::AlertRequest::Style::Warning, "Delete Account?",
                 "Are you sure want to delete the selected eBay Account?", {"Delete", "Cancel"}, this) != 0)
        return;
    // The keyring may take its limit to answer: the pane stays usable meanwhile, the button waits
    // for the answer, and an account the keyring kept is said to be kept.
    m_deleteAccountButton->setEnabled(false);
    QMAccountManager::sharedQMAccountManager()->removeAccountInBackground(
        account, this, [this](bool removed, const QString& error) {
            // Runs in both outcomes. The views are rebuilt from the manager, which re-enables the
            // button if an account remains.
            updateAccountViews();
            if (!removed)
                tellKeychainFailure(dw::localized("The account was not deleted"), error);
        });
}

// An existing account reopens the token panel under its stored name and ID with the flag false.
// Without one, a new brace-less UUID becomes the account ID and the flag is true.
void QMBPreferencesPanelController::refreshToken()
{
    const QString account = accountID();
    if (!account.isEmpty()) {
        QMTokenPanelController::runTokenPanelModalForAccountName(
            QMAccountManager::sharedQMAccountManager()->nameForAccountID(account), account, false, this);
    } else {
        QMTokenPanelController::runTokenPanelModalForAccountName(
            dw::localized("New Account"), QUuid::createUuid().toString(QUuid::WithoutBraces), true, this);
    }
}

// New Templates

void QMBPreferencesPanelController::updatePaymentOptionsField()
{
    // The option names depend on the default site. An empty summary shows "None".
    const auto& preferences = QMPreferencesManager::sharedInstance();
    QStringList options;
    for (const QVariant& option : preferences.defaultPaymentOptions())
        options << option.toString();
    const QString summary = QMSiteDescriptionManager::sharedInstance().paymentOptionNameStringForOptions(
        options, preferences.defaultSiteID());
    m_defaultPaymentOptionsField->setText(summary.isEmpty() ? dw::localized("None") : summary);
}

void QMBPreferencesPanelController::showPaymentPanel()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    QStringList selected;
    for (const QVariant& option : preferences.defaultPaymentOptions())
        selected << option.toString();
    // A null result means the sheet was cancelled, and nothing is written. Otherwise the chosen
    // strings are turned back into the variant list the preferences store.
    const auto chosen = QMOptionsWindowController::runSheetForWindow(
        this, selected,
        QMSiteDescriptionManager::sharedInstance().allowedPaymentOptionsForSiteID(preferences.defaultSiteID()), true);
    if (!chosen)
        return;
    QVariantList options;
    for (const QString& option : *chosen)
        options << option;
    preferences.setDefaultPaymentOptions(options);
    updatePaymentOptionsField();
}

void QMBPreferencesPanelController::updateShippingOptionsField()
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    // Read for the default site. Having no options, or options with an empty summary, shows the
    // placeholder text.
    const auto options = preferences.defaultShippingOptionsForSiteID(preferences.defaultSiteIDAsString());
    const QString summary = options ? options->summary() : QString();
    m_defaultShippingOptionsField->setText(summary.isEmpty() ? dw::localized("No shipping options set") : summary);
}

void QMBPreferencesPanelController::showShippingOptionsPanel()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const QString site = preferences.defaultSiteIDAsString();
    // The sheet offers only the services, locations and fee rules of the default site. A null
    // result means it was cancelled.
    const auto edited = QMShippingOptionsPanelController::runSheetForWindow(
        this, preferences.defaultShippingOptionsForSiteID(site), sites.domesticShippingServicesForSiteID(site),
        sites.internationalShippingServicesForSiteID(site), sites.allowedShipToLocationsForSiteID(site),
        sites.calculatedShippingFeesAllowedForSiteWithID(site), true, site, true, {}, {});
    if (!edited)
        return;
    // A failed write raises an alert, but the field is refreshed anyway, so it shows what is
    // actually stored.
    if (!preferences.setDefaultShippingOptions(edited, site))
        runAlert(dw::AlertRequest::Style::Warning, "Shipping Options Not Saved",
                 "The default shipping options could not be written. Please check that there is room on the disk, "
                 "then try again.",
                 {"OK"}, this);
    updateShippingOptionsField();
}

void QMBPreferencesPanelController::updateReturnPolicyField()
{
    // The field tells what a new listing gets: its return policy comes from these defaults.
    m_defaultReturnPolicyField->setText(QMPreferencesManager::sharedInstance().returnPolicyAccepted()
                                            ? dw::localized("Accepted")
                                            : dw::localized("Not accepted"));
}

void QMBPreferencesPanelController::editReturnPoliciesAction()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    // A plain item built from the preferences carries the current return policy into the sheet,
    // which edits it in place.
    const auto item = QMBPreferences::standardEbayItemPlain(preferences);
    // false means the sheet was cancelled, and none of the five values are written back.
    if (!QMReturnPolicyViewController::runSheetForItems({item}, this))
        return;
    preferences.setReturnPolicyAccepted(item->returnPolicyAccepted());
    preferences.setReturnPolicyDescription(item->returnPolicyDescription());
    preferences.setReturnPolicyReturnsWithinOption(item->returnPolicyReturnsWithinOption());
    preferences.setReturnPolicyShippingCostPaidByOption(item->returnPolicyShippingCostPaidByOption());
    preferences.setReturnPolicyRefundOption(item->returnPolicyRefundOption());
    updateReturnPolicyField();
}

void QMBPreferencesPanelController::popuplateDesignTemplatePopup()
{
    m_designTemplatePopup->clear();
    // Each entry carries its template's identifier as item data, which designTemplatePopupChanged
    // writes to the preferences.
    for (const auto& design : QMDesignTemplateManager::sharedInstance().designTemplates())
        m_designTemplatePopup->addItem(design->name(), design->identifier());
}

void QMBPreferencesPanelController::updateDesignTemplatePopup()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    const auto& manager = QMDesignTemplateManager::sharedInstance();
    const QString identifier = preferences.defaultDesignTemplateIdentifier().toString();
    const qsizetype index = identifier.isEmpty() ? -1 : manager.indexOfTemplateWithIdentifier(identifier);
    // Example: a stored identifier found at index 2 in a pop-up of at least three entries selects
    // entry 2. An empty or unknown identifier, or an index the pop-up does not have, falls
    // through.
    if (index >= 0 && index < m_designTemplatePopup->count()) {
        m_designTemplatePopup->setCurrentIndex(int(index));
        return;
    }
    // Without templates there is nothing to choose.
    if (manager.designTemplates().isEmpty())
        return;
    // The fallback stores the first template's identifier and also turns the use of design
    // templates off.
    preferences.setDefaultDesignTemplateIdentifier(manager.designTemplates().first()->identifier());
    preferences.setDefaultUseDesignTemplate(false);
    m_designTemplatePopup->setCurrentIndex(0);
}

void QMBPreferencesPanelController::designTemplatePopupChanged()
{
    // currentIndex is -1 for an empty pop-up, and then nothing is written.
    if (m_designTemplatePopup->currentIndex() >= 0)
        QMPreferencesManager::sharedInstance().setDefaultDesignTemplateIdentifier(m_designTemplatePopup->currentData());
}

void QMBPreferencesPanelController::postHighlightableTextFieldStateNotification()
{
    // Carries the mark-extra-fees preference as "state", with this controller as the sender.
    dw::NotificationCenter::defaultCenter().post(
        QLatin1String(kQMHighlightableTextFieldStateNotification), dw::NotificationObject::of(this),
        {{QStringLiteral("state"), QMPreferencesManager::sharedInstance().markExtraFees()}});
}

void QMBPreferencesPanelController::setFeesHighlightColor(const QColor& color)
{
    m_feesHighlightColor = color;
    auto& preferences = QMPreferencesManager::sharedInstance();
    if (preferences.feesHighlightColor() != color)
        preferences.setFeesHighlightColor(color);
    // A 14 by 14 pixmap filled with the color and outlined by the painter's default pen becomes
    // the button's icon.
    QPixmap swatch(14, 14);
    swatch.fill(color);
    QPainter(&swatch).drawRect(0, 0, 13, 13);
    m_feesColorButton->setIcon(QIcon(swatch));
}

// Categories and Update

void QMBPreferencesPanelController::updateCategoryVersionFields()
{
    const qint64 siteID = QMPreferencesManager::sharedInstance().defaultSiteID();
    const auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
    // A version of 0 means not downloaded (the pane's note says so); a store that could not be read
    // now is not that: the field says why, and is filled again once the store can be read.
    const auto shown = [](const QMCategoryAnswer<qint64>& version) {
        if (version.isAnswered())
            return QString::number(version.value());
        return version.state() == QMCategoryDataState::Missing ? QStringLiteral("0")
                                                               : QMCategoryDataSource::titleForState(version.state());
    };
    // One attribute version is read and shown in both the mappings field and the attribute field.
    const QString attributes = shown(manager->attributesDataVersionForSiteID(siteID));
    m_categorySiteField->setText(
        dw::localized(QMSiteDescriptionManager::sharedInstance().sitenameForSiteID(siteID), "ManualLocalizable"));
    m_categoryTreeVersionField->setText(shown(manager->categoryTreeVersionForSiteID(siteID)));
    m_csMappingsVersionField->setText(attributes);
    m_attributeDataVersionField->setText(attributes);
}

void QMBPreferencesPanelController::ebayOperationEnded(const dw::Notification& notification)
{
    const DWNSOperation* operation = notification.object.pointer<DWNSOperation>();
    // The typeid comparison matches only objects whose dynamic type is exactly
    // QMGetEbayDataOperation; subclasses are ignored.
    if (!operation || typeid(*operation) != typeid(QMGetEbayDataOperation))
        return;
    // A failed download leaves the fields as they were.
    if (!static_cast<const QMGetEbayDataOperation*>(operation)->errorOccurred())
        updateCategoryVersionFields();
}

void QMBPreferencesPanelController::checkForCategories()
{
    const auto application = QMBAppController::shared();
    // No app controller, or a false answer from the silent check, both show the connection alert.
    if (!application || !application->checkCategoryTreeVersionSilent(false))
        runAlert(dw::AlertRequest::Style::Warning, "No Connection to the Internet",
                 "Make sure you can connect to the Internet, then try again.", {"OK"}, this);
}

void QMBPreferencesPanelController::showAllWarnings()
{
    QMPreferencesManager::sharedInstance().showAllWarnings();
}

void QMBPreferencesPanelController::checkForUpdates()
{
    QMUpdater::sharedUpdater().checkForUpdates();
}

// Image Server

void QMBPreferencesPanelController::updateImageSystemView()
{
    auto& defaults = dw::UserDefaults::standard();
    QString summary;
    // The summary is chosen from the tag held in the controller, not the stored preference. Every
    // tag other than the two named ones gets the eBay hosting text.
    switch (m_lastImageUploadSystemTag) {
    case kQMImageUploadingSystemDunmerrowImageServer:
        summary = dw::format(dw::localized(kDunmerrowSummary), 20);
        break;
    case kQMImageUploadingSystemDotMac:
        summary = dw::localized("MobileMe is deprecated by Apple and is no longer available as an image service in "
                                "Quillmart. Please use any other available image service.");
        break;
    default:
        summary = dw::localized("eBay will host the images until the auction ends. Quillmart will upload the pictures "
                                "to eBay. Please note eBay will charge you an extra fee for EPS.");
        break;
    }
    m_imageSystemSummaryTextField->setText(summary);
    // Only the image server allows a size choice.
    m_canSelectImageSize = m_lastImageUploadSystemTag == kQMImageUploadingSystemDunmerrowImageServer;
    if (m_canSelectImageSize) {
        const qint64 sizeTag = defaults.integerForKey(QStringLiteral("ImageSizePopupTag"));
        // When a size choice is allowed, the two stored size tags tested here are replaced by the
        // third before the pop-up is filled.
        if (sizeTag == 199 || sizeTag == 200)
            defaults.setInteger(201, QStringLiteral("ImageSizePopupTag"));
    }
    fillImageSizePopup(m_canSelectImageSize);
    m_serverImageSizePopup->setEnabled(m_canSelectImageSize);
    // Refreshed after the pop-up has been refilled, so the bound controls show their stored values
    // again.
    m_bindings->refresh();
}

void QMBPreferencesPanelController::imageUploadSystemDidChange()
{
    // The previous tag decides whether to prune: leaving a discontinued system removes it from the
    // pop-up.
    if (m_lastImageUploadSystemTag == kQMImageUploadingSystemDotMac)
        removeDotMacFromImageServicePopup();
    // The new tag is taken from the pop-up item's data.
    m_lastImageUploadSystemTag = m_imageUploadSystemPopup->currentData().toInt();
    updateImageSystemView();
    // Shown again, animated, because a new summary can change the pane's size hint.
    if (m_currentPane == ImageServerPane)
        showPane(ImageServerPane, true);
    dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMImageUploadSystemDidChangeNotification),
                                                 dw::NotificationObject::of(this));
}

void QMBPreferencesPanelController::removeDotMacFromImageServicePopup()
{
    // Systems that this program no longer offers stay in the pop-up only while they are the
    // stored choice, so that the pane shows what is set; once another is chosen they go.
    const qint64 stored = QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag();
    for (const int tag : {int(kQMImageUploadingSystemDotMac), int(kQMImageUploadingSystemOwnFTPServer),
                          int(kQMImageUploadingSystemWebDAVServer)}) {
        // findData gives -1 for an absent entry, and index > 0 also keeps the first entry in every
        // case.
        const int index = m_imageUploadSystemPopup->findData(tag);
        if (stored != tag && index > 0)
            m_imageUploadSystemPopup->removeItem(index);
    }
    m_bindings->refresh();
}

// Shows the current proxy, clears the password field, and reads the stored account in the
// background. Raising the request counter makes any older read or store answer that is still
// running drop its result.
void QMBPreferencesPanelController::updateProxyViews()
{
    const QVariantMap proxy = currentProxy();
    const bool hasProxy = !proxy.isEmpty();
    m_proxyServerField->setText(hasProxy ? dw::format(QStringLiteral("%@://%@:%ld"),
                                                      proxy.value(QStringLiteral("protocol")).toString(),
                                                      proxy.value(QStringLiteral("host")).toString(),
                                                      qlonglong(proxy.value(QStringLiteral("port")).toLongLong()))
                                         : dw::localized("No proxy is set up on this computer."));
    m_proxyUserField->setEnabled(hasProxy);
    m_proxyPasswordField->setEnabled(hasProxy);
    // The stored password stays in the keyring; the field only takes a new one.
    m_proxyPasswordField->clear();
    m_proxyPasswordField->setPlaceholderText(QString());
    // Reset to unknown. Until the read answers, storeProxyAccount compares against an empty name.
    m_storedProxyName.reset();
    const int request = ++m_proxyKeychainRequest;
    if (!hasProxy) {
        m_proxyUserField->clear();
        m_proxyStatusField->clear();
        return;
    }
    m_proxyStatusField->setText(dw::localized("Reading the proxy's account from your keyring…"));
    struct Read
    {
        std::optional<dw::Keychain::InternetCredentials> credentials;
        QString error;
    };
    // Shared, so that both the background work and the completion reach it after this function
    // returns.
    auto read = std::make_shared<Read>();
    // A quit cancels the keyring's call at once rather than wait for its limit.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    dw::runInBackground(
        this,
        [read, stop, host = proxy.value(QStringLiteral("host")).toString(), protocol = proxyProtocol(proxy),
         port = proxy.value(QStringLiteral("port")).toInt()] {
            // Ties the keychain call to the stop flag for as long as the call runs.
            const dw::Keychain::ScopedKeyringStop stopWithTheProgram(stop);
            read->credentials = dw::Keychain::internetCredentials(host, protocol, port, &read->error);
        },
        [this, read, request] {
            // A stale answer is dropped because a newer request has started since.
            if (request != m_proxyKeychainRequest)
                return;
            showStoredProxyAccount(read->credentials ? read->credentials->account : QString(),
                                   read->credentials && !read->credentials->password.isEmpty(), read->error);
        },
        stop);
}

void QMBPreferencesPanelController::showStoredProxyAccount(const QString& name, bool hasPassword, const QString& error)
{
    // After an error only the status changes; the stored name stays unknown and the fields keep
    // what they hold.
    if (!error.isEmpty()) {
        m_proxyStatusField->setText(
            dw::format(dw::localized("The proxy's account could not be read from your keyring: %@"), error));
        return;
    }
    m_storedProxyName = name;
    // What the seller typed meanwhile stays.
    if (m_proxyUserField->text().isEmpty())
        m_proxyUserField->setText(name);
    m_proxyPasswordField->setPlaceholderText(hasPassword ? dw::localized("Kept in your keyring") : QString());
    m_proxyStatusField->setText(
        dw::localized("Pictures are uploaded through this proxy. Its account is kept in your keyring."));
}

// Returns true when there is no proxy, nothing to store, or a write has been started. Returns
// false only when a change has no user name. The result of a started write arrives later, through
// done.
bool QMBPreferencesPanelController::storeProxyAccount(QString* error, ProxyStoreDone done)
{
    const QVariantMap proxy = currentProxy();
    if (proxy.isEmpty())
        return true;
    const QString name = m_proxyUserField->text().trimmed();
    const QString password = m_proxyPasswordField->text();
    // Nothing typed, or the name the keychain holds with no new password: nothing to store. Before
    // the keychain has answered, an empty name is what the seller did not type.
    if (password.isEmpty() && name == m_storedProxyName.value_or(QString()))
        return true;
    // Example: an empty name with the password "x" returns false with the message, and nothing is
    // written.
    if (name.isEmpty()) {
        if (error)
            *error = dw::localized("Please enter both the user name and the password of the proxy.");
        return false;
    }
    dw::Keychain::InternetKey key;
    key.server = proxy.value(QStringLiteral("host")).toString();
    key.account = name;
    key.protocol = proxyProtocol(proxy);
    key.port = proxy.value(QStringLiteral("port")).toInt();
    m_proxyStatusField->setText(dw::localized("Storing the proxy's account in your keyring…"));
    struct Outcome
    {
        bool stored = false;
        QString error;
        // Set when the keychain failed (not when the fields lacked a password): the alert's title.
        QString failureTitle;
    };
    auto outcome = std::make_shared<Outcome>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // A new request number makes a read still in flight drop its answer.
    const int request = ++m_proxyKeychainRequest;
    dw::runInBackground(
        this,
        [outcome, stop, key, password] {
            const dw::Keychain::ScopedKeyringStop stopWithTheProgram(stop);
            // The keychain, not the pane, says which account is stored: a renamed account keeps
            // its password and replaces the old item (the proxy answers with the first it finds).
            QString failure;
            // The stored item is read again inside the background work, so the decisions below use
            // what the keychain holds now.
            const auto stored = dw::Keychain::internetCredentials(key.server, key.protocol, key.port, &failure);
            if (!failure.isEmpty()) {
                outcome->failureTitle = dw::localized("The proxy's account was not stored");
                outcome->error = keychainError(failure);
                return;
            }
            // The same account with no new password needs no write.
            if (stored && stored->account == key.account && password.isEmpty()) {
                outcome->stored = true;
                return;
            }
            // A renamed account with no new password takes the stored password. With nothing
            // stored and nothing typed, it reports the missing password and writes nothing.
            const QString secret = password.isEmpty() && stored ? stored->password : password;
            if (secret.isEmpty()) {
                outcome->error = dw::localized("Please enter both the user name and the password of the proxy.");
                return;
            }
            if (!dw::Keychain::setInternetPassword(key, secret, dw::format(dw::localized("Proxy %@"), key.server),
                                                   &failure)) {
                outcome->failureTitle = dw::localized("The proxy's account was not stored");
                outcome->error = keychainError(failure);
                return;
            }
            outcome->stored = true;
            // The proxy answers with the first account it finds: one left beside the new one may
            // still be the one it uses, which the seller must hear of.
            if (stored && stored->account != key.account) {
                // The old item is removed only after the new one has been written, so a failed
                // write never loses the old account.
                dw::Keychain::InternetKey old = key;
                old.account = stored->account;
                if (!dw::Keychain::removeInternetPassword(old, &failure)) {
                    outcome->failureTitle = dw::localized("The proxy's old account was not removed");
                    outcome->error = keychainError(failure);
                }
            }
        },
        [this, outcome, request, done = std::move(done)] {
            // A success reloads the views only for the newest request; a failure puts its reason
            // in the status field under the same condition.
            if (outcome->stored) {
                // The pane shows what the keychain now holds, unless a newer request runs.
                if (request == m_proxyKeychainRequest)
                    updateProxyViews();
            } else {
                if (request == m_proxyKeychainRequest)
                    m_proxyStatusField->setText(outcome->error);
            }
            // The seller has usually left the pane by now: a keychain that failed is said in an
            // alert too, while a missing password waits in the pane for the next visit.
            if (!outcome->failureTitle.isEmpty())
                tellKeychainFailure(outcome->failureTitle, outcome->error);
            // done is called for every outcome, with the stored flag and the error text.
            if (done)
                done(outcome->stored, outcome->error);
        },
        stop);
    // true here means a write was started, not that it succeeded.
    return true;
}
