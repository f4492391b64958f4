#pragma once
// The preferences window: one window with a toolbar of six panes that edit the application-wide
// settings: the default eBay site and item location (General), the defaults every new listing
// starts with and their sheets (New Templates), the eBay account and its token (Account), the
// category data of the default site (Categories), the updater's settings (Update) and the
// picture-upload system with the proxy's account (Image Server). The keyboard reaches every pane:
// Ctrl+Tab and Ctrl+Page Down show the next one, Ctrl+Shift+Tab and Ctrl+Page Up the one before,
// Alt and a toolbar item's underlined letter that item's pane; a pane shown so has the focus on its
// first control.
//
// Leaving a pane runs its checks first: above all, a changed default site offers to update the
// open documents or to revert, missing category data offers its download, and an empty item
// location keeps the seller on the General pane (closing the window runs the same checks; quitting
// the program does not: it commits and closes).
// Controls not filled here are bound to their user defaults; pending edits are committed before
// a pane is left and when the window closes. Passwords typed here go to the keychain, never to
// the user defaults.
//
// One controller for the process, made on first use and never destroyed while the program runs.
// Main thread.
//
//     auto& preferences = QMBPreferencesPanelController::sharedPreferencesPanelController();
//     preferences.showWindow();
//     preferences.changeToViewAtIndex(QMBPreferencesPanelController::ImageServerPane, true);
//
// The first-run assistant (QMIntroPanelController) and the preferences window
// (QMBPreferencesPanelController, a QMainWindow whose toolbar swaps the six panes with
// dw::changeContentViewToView) bind their plain controls to user-defaults keys through
// QMBUserDefaultsBinding (shell/), the stand-in of the platform's defaults controller: check boxes,
// spin boxes and pop-ups write at once, text fields when editing ends and when the window commits
// (before a pane is left, the assistant moves on or the window closes); money fields go through
// QMLocalizedAmounts. Each pane is as high as its layout (the picture-server pane holds the proxy
// account as well). Windows of the shell reach the operation manager through
// QMBDefaultOperationManager() (the application delegate's, else the shared one in tests and
// previews). The application delegate's Services open the assistant
// (QMIntroPanelController::showForApplication, which gives it a delegate that forwards to the
// application delegate) and the preferences window. shell_preview shows each of these windows for
// screenshots.
//
// Leaving the General pane (or closing the window) checks the item location first, before the
// change of default site is offered to the open documents: a refusal then changes nothing, and no
// document is converted to a new site with an empty location; "Ignore" on missing category data
// does not skip it. "Revert" puts back the currency that went with the old site. The open documents
// are the document controller's (setOpenDocuments() replaces them in tests).
//
// Several eBay accounts in the keychain do not stop the preferences window: the account pane shows
// the default account and says how many there are. The proxy's account is an internet password of
// the keychain (protocol "htsx" or "htpx" on the proxy's host and port, where QMProxyManager
// looks); the password field only takes a new password and never writes the user defaults, and an
// account stored under a new name replaces the old item. A worker reads and stores it: the pane
// never waits for the keyring, and says so when the keyring does not answer.

#include "platform/core/NotificationCenter.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QMBUserDefaultsBinding;
class QMCommonPrefsController;
class QMEbayItem;

inline constexpr const char* kQMHighlightableTextFieldStateNotification = "QMHighlightableTextFieldStateNotification";
inline constexpr const char* kQMImageUploadSystemDidChangeNotification = "ImageUploadSystemDidChangeNotification";
inline constexpr const char* kQMLastSelectedPreferencesPaneKey = "QMLastSelectedPreferencesPane";

class QMBPreferencesPanelController : public QMainWindow
{
    Q_OBJECT

public:
    // Pane index = toolbar item tag = position in views().
    enum Pane { GeneralPane = 0, ItemDefaultsPane, TokenPane, CategoriesPane, UpdatePane, ImageServerPane, PaneCount };

    // A listing of an open document, and how that document takes over the location defaults.
    struct OpenDocument
    {
        std::shared_ptr<QMEbayItem> item;
        std::function<void()> copyDefaultLocationSettings;
        // Runs a change of the listing as one step of its document's history; none: not undoable.
        std::function<void(const std::function<void()>& change)> changeAsStep;
    };
    using OpenDocuments = std::function<QList<OpenDocument>()>;

    static QMBPreferencesPanelController& sharedPreferencesPanelController();

    // Builds the window and restores the last pane ("QMLastSelectedPreferencesPane").
    explicit QMBPreferencesPanelController(QWidget* parent = nullptr);
    ~QMBPreferencesPanelController() override;

    // Shows the window and brings it to the front.
    void showWindow();
    // Closes the window for the program's quit: pending edits are committed, the leave-pane checks
    // do not run, so an incomplete setting never holds the quit. Close (Ctrl+W, Escape) runs them.
    void closeForQuit();

    // The open documents, front-most first (the document controller's unless replaced).
    void setOpenDocuments(OpenDocuments documents) { m_openDocuments = std::move(documents); }

    // Switches panes when the leave-pane check allows it; the toolbar then shows the pane shown.
    void changeToViewAtIndex(int index, bool animate);
    QAction* toolbarItemForPane(int index) const;
    // The leave-pane check of the pane shown; false keeps it.
    bool shouldSwitchViews();
    void willSwitchViews() {}
    void didSwitchViews();

    // Account pane.
    void updateAccountViews();
    QVariantMap accountDescription() const { return m_accountDescription; }
    QString accountID() const;
    QString paypalEmailAddress() const { return m_paypalEmailAddress; }
    // Also stores the address for the shown account, when there is one.
    void setPaypalEmailAddress(const QString& address);
    void deleteAccount();
    void refreshToken();

    // New Templates pane.
    void showPaymentPanel();
    void showShippingOptionsPanel();
    void editReturnPoliciesAction();
    void popuplateDesignTemplatePopup();
    void updateDesignTemplatePopup();
    void designTemplatePopupChanged();
    void postHighlightableTextFieldStateNotification();
    QColor feesHighlightColor() const { return m_feesHighlightColor; }
    // Also stores the colour in the preferences.
    void setFeesHighlightColor(const QColor& color);

    // Categories and Update panes.
    void updateCategoryVersionFields();
    void checkForCategories();
    void showAllWarnings();
    void checkForUpdates();

    // Image Server pane.
    void updateImageSystemView();
    void imageUploadSystemDidChange();
    void removeDotMacFromImageServicePopup();
    int lastImageUploadSystemTag() const { return m_lastImageUploadSystemTag; }
    bool canSelectImageSize() const { return m_canSelectImageSize; }
    // The proxy account typed in the pane, stored in the keychain for the proxy shown by a worker:
    // the pane never waits for the keyring. False, with the reason, when the fields cannot make
    // an account (a password without a user name); true otherwise. When there is something to
    // store, `done` follows on the main thread once the keyring has answered; a write that failed
    // keeps the old account, and the seller is told in the pane and in an alert (so is an old
    // account that a renamed one could not replace).
    using ProxyStoreDone = std::function<void(bool stored, const QString& error)>;
    bool storeProxyAccount(QString* error = nullptr, ProxyStoreDone done = {});

    qint64 oldSiteID() const { return m_oldSiteID; }
    QMCommonPrefsController* commonPrefsController() const { return m_commonPrefsController; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class QMBPreferencesPanelControllerForTesting;

    // Pane construction (QMBPreferencesPanelController+Panes.cpp).
    QWidget* makeGeneralView();
    QWidget* makeItemDefaultsView();
    QWidget* makeTokenView();
    QWidget* makeCategoriesView();
    QWidget* makeUpdateView();
    QWidget* makeImageServerView();
    void buildToolbar();
    void fillDurationPopup();
    void fillImageSizePopup(bool forDunmerrowServer);
    // The proxy's address at once; its account once a worker has read it from the keychain.
    void updateProxyViews();
    void showStoredProxyAccount(const QString& name, bool hasPassword, const QString& error);

    bool shouldLeaveGeneralPane();
    bool shouldLeaveImageServerPane();
    void selectToolbarItemForPane(int index);
    void showPane(int index, bool animate);
    // The pane `step` places further in the toolbar's order, round the ends.
    void showNeighbouringPane(int step);
    // Gives the focus to the first control of the pane shown that Tab reaches.
    void focusFirstFieldOfPane();
    void windowWillClose();
    void commitEditing();
    void updatePaymentOptionsField();
    void updateShippingOptionsField();
    void updateReturnPolicyField();
    void ebayOperationEnded(const dw::Notification& notification);
    QList<OpenDocument> openDocuments() const;

    QList<QWidget*> m_views;
    QActionGroup* m_toolbarGroup = nullptr;
    QMBUserDefaultsBinding* m_bindings = nullptr;
    QMCommonPrefsController* m_commonPrefsController = nullptr;
    OpenDocuments m_openDocuments;
    int m_currentPane = -1;

    // General.
    QComboBox* m_sitePopup = nullptr;
    QLineEdit* m_locationField = nullptr;
    QPushButton* m_feesColorButton = nullptr;
    // New Templates.
    QComboBox* m_durationPopup = nullptr;
    QLabel* m_defaultPaymentOptionsField = nullptr;
    QLabel* m_defaultShippingOptionsField = nullptr;
    QLabel* m_defaultReturnPolicyField = nullptr;
    QComboBox* m_designTemplatePopup = nullptr;
    // Account.
    QLabel* m_accountNameField = nullptr;
    QLabel* m_tokenDownloadDateField = nullptr;
    QLabel* m_accountCountField = nullptr;
    QPushButton* m_authorizeButton = nullptr;
    QPushButton* m_deleteAccountButton = nullptr;
    QLineEdit* m_paypalAddressTextField = nullptr;
    // Categories.
    QLabel* m_categorySiteField = nullptr;
    QLabel* m_categoryTreeVersionField = nullptr;
    QLabel* m_csMappingsVersionField = nullptr;
    QLabel* m_attributeDataVersionField = nullptr;
    // Update.
    QLabel* m_lastUpdateCheckField = nullptr;
    // Image Server.
    QComboBox* m_imageUploadSystemPopup = nullptr;
    QComboBox* m_serverImageSizePopup = nullptr;
    QLabel* m_imageSystemSummaryTextField = nullptr;
    QLabel* m_proxyServerField = nullptr;
    QLineEdit* m_proxyUserField = nullptr;
    QLineEdit* m_proxyPasswordField = nullptr;
    QLabel* m_proxyStatusField = nullptr;
    // The proxy's account name as the keychain holds it, once read. Each keychain read or write of
    // the proxy's account is numbered: only the latest one's answer reaches the pane.
    std::optional<QString> m_storedProxyName;
    int m_proxyKeychainRequest = 0;

    bool m_canSelectImageSize = false;
    int m_lastImageUploadSystemTag = 0;
    QVariantMap m_accountDescription;
    QString m_paypalEmailAddress;
    QColor m_feesHighlightColor;
    qint64 m_oldSiteID = 0;
    qint64 m_oldCurrencyID = 0;
    dw::ScopedObservation m_operationObservation;
    dw::ScopedObservation m_accountsObservation;
    dw::ScopedObservation m_keyringObservation;
    dw::ScopedObservation m_categoryDataObservation;
};
