#pragma once
// The store's pay sheet: a window of four steps, the store page (0), the buyer-data form (1), the
// gateway's payment page (2) and the wait for the gateway's confirmation (3).
//
// The sheet is the window, the buyer-data form and the transaction it edits; its steps are
// presented by DWPPaySheetStepPresenter and its web pages with their data by DWPPaySheetWebBridge,
// both its own, which reach the sheet only through its DWPPaySheetHost interface. The methods
// below that belong to those two hand the call on.
//
// It fetches the catalogue, the extra-payment-methods page and the gateway's product infos on a
// worker thread, builds the store page locally with the gateway's XSLT, talks to the gateway on
// worker threads and polls the payment state every 3 s at the last step. Its events are posted on
// the default notification centre under the internal names of DWPaymentController.h, with the
// sheet as object. Every error ends the sheet after its alert, until the gateway's payment page
// has been shown: from then on every way the page ends asks the gateway's state first
// (DWPPaySheetStepPresenter::paymentPageEnded); a purchase is aborted only when the gateway said it
// is unpaid (or open while nothing had left its page), and a page that ends while "Pay now" may be
// out leads to the last step, which says that the payment may have gone through, names the
// transaction and goes on asking the gateway (DWPUnsettledPurchases keeps it for the next start).
// The payment page is the gateway's and works as in a browser: what it sends is judged by
// DWPPaymentPageRequests. An ended sheet has no timer running and drops every answer still on its
// way. Main thread.
//
// The pay sheet (a QDialog with one view per step, shown one at a time) makes every gateway
// exchange in the background (dw::runInBackground) and takes the answer back through its guard, so
// an answer for a closed or deleted sheet is dropped; an ended sheet stops its poll and rebuild
// timers first, and a slow poll is never stacked. The store page is loaded with setHtml and its
// "dwpms" command links reach acceptNavigationRequest: the library registers the scheme as it loads
// (before any application object) and installs a handler that refuses every load of it. Values the
// sheet hands to the page's script are JSON string literals. The form finds its controls by the
// dynamic properties udiTag and udiKind. DWPaymentController runs the sheet in a nested event loop
// when there is no host window. The host's store address is configuration: the user default
// DWPStoreBaseURL (DWPGateway.h), with a placeholder host otherwise.

#include "DWPayment/DWPError.h"
#include "DWPayment/DWPPaySheetHost.h"
#include "DWPayment/DWPTransaction.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

class DWPLinkTextField;
class DWPPaySheetPage;
class DWPPaySheetStepPresenter;
class DWPPaySheetWebBridge;
class DWPaymentDelegate;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWebEngineView;

// The form's fields, by tag.
enum DWPUDITag : int {
    DWPUDINameTag = 1001,
    DWPUDIMailTag = 1002,
    DWPUDICountryTag = 1003,
    DWPUDIStreetTag = 1004,
    DWPUDICityTag = 1005,
    DWPUDIZipCodeTag = 1006,
    DWPUDIVatTag = 1007,
    DWPUDITacTag = 1008,
    DWPUDINewsletterTag = 1009,
    DWPUDIEndTag = 1010,
};
// The controls of one field.
enum DWPUDIElementKind : int {
    DWPUDIInput = 0,
    DWPUDIIndicator = 1,
    DWPUDIStatusText = 2,
    DWPUDISpinner = 3,
    DWPUDICheckbox = 4,
};
// Validation states.
enum DWPUDIState : int {
    DWPUDIError = 0,
    DWPUDIValid = 1,
    DWPUDIWarning = 2,
};

inline constexpr const char* UDI_INVOCATION_PREFIX = "_udi";

class DWPAYMENT_EXPORT DWPPaySheetController : public QDialog, private DWPPaySheetHost
{
    Q_OBJECT

public:
    // Shows itself 0.13 s later, as a sheet on the host window or, without one, as a window of its
    // own. The prefetched data is copied.
    static DWPPaySheetController* newPaymentSheetOnWindow(QWidget* window, const QUrl& shoppingCartURL,
                                                          const QUrl& alternatePaymentMethodsHTMLURL,
                                                          const QVariantMap& prefetchedData,
                                                          DWPaymentDelegate* delegate);

    DWPPaySheetController(QWidget* window, const QUrl& shoppingCartURL, const QUrl& alternatePaymentMethodsHTMLURL,
                          const QVariantMap& prefetchedData, DWPaymentDelegate* delegate);
    ~DWPPaySheetController() override;

    int step() const;
    // A step change or a window-frame animation is under way; Next and Previous wait for its end.
    bool isWindowResizing() const;
    bool isChangingStep() const;
    // The window frame that gives the step views' placeholder the size of `frame`: the top edge
    // stays and the window stays centred.
    QRect calculateFrameToResizePlaceHolderViewToFitFrameRect(const QRect& frame) const;
    QWidget* viewAtStep(int step) const;
    QWidget* placeholderView() const;
    DWPTransaction* transaction() const override { return m_transaction.get(); }
    bool hasEnded() const override { return m_ended; }

    void nextAction();
    void previousAction();
    void quitAction() override;

    // The buyer-data form.
    QWidget* udiElement(DWPUDIElementKind kind, int tag) const;
    int validateUDIForTag(int tag) const;
    int validateUDI(QVariantMap* detailedResults = nullptr) const;
    int showUDIStatusIndicators(bool show);
    QString udiStatusText() const;
    DWPLinkTextField* tacTextField() const { return m_tacTextField; }
    void setNameBlacklist(const QStringList& names) { m_nameBlacklist = names; }
    // The form's tags 1001 to 1009; their display names ("e-mail") and the names of the validation
    // states ("warning"), for messages. Null for an invalid tag, "__error: undefined state__" for an
    // unknown state.
    static bool isValidUDITag(int tag);
    static QString tagToName(int tag);
    static QString stateToName(int state);

    QWebEngineView* bomWebView() const;
    QWebEngineView* paymentWebView() const;
    QPushButton* nextButton() const;
    QLabel* finalText() const;

    // Store-page commands ("dwpms" links): the command and its query.
    void handleStorePageCommand(const QString& command, const QVariantMap& query);

Q_SIGNALS:
    // The sheet has ended; `code` is kDWPaySheetDidEndModalRunResponse when it ran on its own.
    void sheetDidEnd(int code);
    // The view of `step` is in the window and its step has begun.
    void stepShown(int step);
    // The store page has loaded and shows its totals.
    void storePageReady();
    // The sheet tells the buyer `text` about the payment now: below the payment page (empty: it
    // says nothing there any more) or at the last step.
    void paymentWordsShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    friend class DWPPaySheetControllerForTesting;

    // What the presenters ask of the sheet.
    QDialog* sheetWindow() override { return this; }
    void takeTransaction(const DWPTransactionPtr& transaction) override;
    void cartPricesChanged() override;
    QUrl gatewayURL() const override { return m_gatewayURL; }
    DWPaymentDelegate* delegate() const override { return m_delegate; }
    void postNotification(const char* name, const QVariantMap& userInfo = {}) override;
    void postNotificationForError(const DWPError& error) override;
    void endSheet() override;
    QWidget* buildBuyerInputStep() override;
    bool formLetsNextGoOn() override;
    void formStepBegins() override;
    void stopWaitingForChecks() override;
    void hideFormIndicators() override;

    void showOnWindow();
    void handleErrorNotification(const QVariantMap& userInfo);
    void transactionKeyChanged(const QString& key);

    // Form: its parts from the top, and a line edit whose edits reach the transaction through
    // `setter`.
    QFormLayout* buildAddressForm();
    QWidget* buildVatBox();
    QLayout* buildTermsRow();
    QLayout* buildNewsletterRow();
    QWidget* buildStatusLine();
    QLineEdit* buyerLineEdit(int tag, void (DWPTransaction::*setter)(const QString&));
    void populateCountryCodesAndNamesMenu();
    void localizeStringsInWindow();
    void showUDIStatusIndicatorsForTag(int tag, int state);
    void showMailResult();
    void showVatResult();
    void setStatusLine(const QString& text);
    // The buyer gave a VAT ID that decides the price (an EU company outside Germany).
    bool buyerNeedsVatCheck() const;
    // A check whose answer the form needs is still running.
    bool nextMustWaitForChecks() const;
    void resumeNextAfterChecks();
    void showVATFields();
    void hideVATFields();
    bool isFormOnScreen() const;
    // The form grows by `growth` as the control appears (animated while the form is on screen),
    // and shrinks by it as the control goes.
    void growFormShowing(QWidget* control, int growth);
    void shrinkFormHiding(QWidget* control, int growth);
    // The form's height with the controls now shown (or being shown), and the window or, off
    // screen, the form itself brought to it.
    int formTargetHeight() const;
    void fitFormToItsRows();
    void loadBuyerFieldsFromTransaction();

    DWPaymentDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_hostWindow;
    QUrl m_gatewayURL;
    DWPTransactionPtr m_transaction;
    bool m_ended = false;
    std::unique_ptr<DWPPaySheetWebBridge> m_web;
    std::unique_ptr<DWPPaySheetStepPresenter> m_steps;

    QWidget* m_buyerInputStep = nullptr;
    QComboBox* m_countriesPopup = nullptr;
    DWPLinkTextField* m_tacTextField = nullptr;
    QCheckBox* m_tacCheckbox = nullptr;
    QCheckBox* m_newsletterCheckbox = nullptr;
    QWidget* m_vatUserDataBox = nullptr;
    QLabel* m_udiStatusTextField = nullptr;
    QStringList m_nameBlacklist;
    int m_formBaseHeight = 0; // without the VAT fields and the status line
    bool m_isFirstUDIWarning = true;
    bool m_nextWaitsForChecks = false; // Next was pressed while a check ran
};
