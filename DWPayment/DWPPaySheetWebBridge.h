#pragma once
// The pay sheet's two web pages and the data behind them: the fetch of the catalogue, the
// extra-payment-methods page and the gateway's product infos (on a worker); the store page of step
// 0, built locally from the cart with the gateway's XSLT (on a worker) and shown in its web view,
// with the "dwpms" commands it sends back; and the gateway's payment page of step 2, whose loads
// tell when the payment is done.
//
// Owned by its DWPPaySheetController, which it reaches only through DWPPaySheetHost: for the
// transaction, the window, the end of the sheet and its notifications; the step and the buttons are
// the step presenter's. Answers of workers and pages that arrive after the sheet
// ended, or for an older page, are dropped. Main thread.

#include "DWPayment/DWPError.h"
#include "DWPayment/DWPPaymentPageRequests.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

class DWPPaySheetHost;
class DWPPaySheetStepPresenter;
class QLabel;
class QStackedWidget;
class QTimer;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlRequestInfo;
class QWebEngineView;
class QWidget;

class DWPPaySheetWebBridge : public QObject
{
    Q_OBJECT

public:
    DWPPaySheetWebBridge(DWPPaySheetHost& host, const QUrl& shoppingCartURL, const QUrl& alternatePaymentMethodsHTMLURL,
                         const QVariantMap& prefetchedData);
    ~DWPPaySheetWebBridge() override;
    // The presenter of the sheet's steps, whose step the pages follow; set once, before the
    // window is built.
    void setStepPresenter(DWPPaySheetStepPresenter* steps) { m_steps = steps; }

    // The views of step 0 and step 2; the sheet places them.
    QWidget* buildBomStep();
    QWidget* buildIframeStep();
    QWebEngineView* bomWebView() const { return m_bomWebView; }
    QWebEngineView* paymentWebView() const { return m_webView; }
    // Deletes both web views with their pages while the sheet is still whole.
    void deleteWebViews();

    bool isShowingAlternatePaymentMethods() const { return m_isShowingAlternatePaymentMethods; }
    // Back from the extra-payment-methods page to the store page.
    void leaveAlternatePaymentMethods() { m_isShowingAlternatePaymentMethods = false; }
    bool hasRunningTimer() const;
    void stopTimers();

    // Step 0 begins: the store page is prepared again from the current cart.
    void showPreparingStorePage();
    void scheduleDisplayBOM();
    // Step 2 begins: a new gateway transaction and its payment page.
    void showConnectingPaymentPage();
    void displayPaymentFrame();
    // The transaction's price or VAT duty changed; at step 0 the page follows.
    void storePagePriceChanged(const QString& key);
    void transactionReplaced() { m_lastFinalPrice.reset(); }

    void handleStorePageCommand(const QString& command, const QVariantMap& query);
    void paymentPageLoaded(const QUrl& url, const QString& html);
    // A navigation in the payment view; `leavesThePage` when it may carry something from the page
    // to the gateway (not one within the page), `redirected` when it follows a redirect. False
    // refuses it: the page stays as it was.
    bool paymentPageNavigation(const QUrl& url, bool leavesThePage, bool redirected = false);
    // A request of the payment page's profile, before it leaves. The page is the gateway's and its
    // requests go out as it sends them; what may carry the buyer's "Pay now" (DWPPaymentPageRequests)
    // is kept on disk as such first. False blocks it: the purchase cannot be kept, the page has
    // ended, or it may send the buyer's payment again while the gateway has not said since that the
    // purchase is unpaid.
    bool paymentPageRequest(const QWebEngineUrlRequestInfo& info);
    // Something the page sent since the buyer acted may carry the payment, and the gateway has not
    // said since that the purchase is unpaid.
    bool mayPayNowBeOut() const { return m_requests.mayPayNowBeOut(); }
    // A question about the purchase's state leaves now: what its answer covers.
    quint64 questionCovers() const { return m_requests.covering(); }
    // The gateway's answer to a question asked when questionCovers() was `covering`.
    void gatewaySaid(DWPPaymentPageRequests::Word word, quint64 covering);
    // How often a request of each "METHOD path" passed the watch, over the sheet's life.
    const QHash<QString, int>& requestsSeen() const { return m_requestsSeen; }
    // Below the payment page: what the sheet says while the page's request waits (empty: nothing).
    void showPaymentWait(const QString& text);
    bool isPaymentWaitShown() const;

protected:
    // Watches the payment view's input for the buyer's clicks, keys and touches.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The store page has loaded and shows its totals.
    void storePageReady();
    // Below the payment page the sheet says `text` now (empty: nothing).
    void paymentWaitShown(const QString& text);

private:
    bool isDataComplete() const;
    void fetchDWPaymentData();
    struct FetchResult;
    void fetchDWPaymentDataFinished(const std::shared_ptr<FetchResult>& result);
    void incorporatePrefetchedData(const QVariantMap& data);
    void displayBOM();
    void showStorePage(quint64 request, const QByteArray& html, const DWPError& error);
    void bomPageLoaded(bool ok);
    void updateMiniStoreDisplay();
    void fitWindowToStorePage();
    void fitWindowToPaymentPage();
    void goOnAfterPayment();
    void usePaymentPage();
    // The body the page's call told of a request of `method`, taken out of `url`'s fragment; none
    // when it told none (a form's, a worker's, a stream's, a GET's).
    std::optional<DWPPaymentPageRequests::Body> takeToldBody(const QByteArray& method, QUrl& url);
    // The body of the request an answer the page listed at `url` is to, taken out of its fragment
    // (none: not told). False when the request it names is not remembered.
    bool takeAnswersBody(QUrl& url, std::optional<DWPPaymentPageRequests::Body>& body) const;
    // A repeat of a counted request was kept back: the buyer hears why, and the gateway is asked.
    void repeatKeptBack(const QUrl& url);
    // Asks the page which of its requests were answered since last asked.
    void collectPageAnswers();
    void runScript(const QString& function, const QStringList& arguments);
    void setInclusionForObjectAtKeyPath(const QVariantMap& query);
    void showAdditionalPaymentMethods();

    DWPPaySheetHost& m_host;
    DWPPaySheetStepPresenter* m_steps = nullptr;
    QUrl m_shoppingCartURL;
    QUrl m_alternatePaymentMethodsHTMLURL;
    QVariantMap m_prefetchedData;
    QString m_alternatePaymentMethodsHTML;
    bool m_didLoadProductInfos = false;
    bool m_isFetchingDWPaymentData = false;
    bool m_hasAllDWPaymentData = false;
    bool m_isShowingAlternatePaymentMethods = false;

    QStackedWidget* m_bomStack = nullptr;
    QWebEngineView* m_bomWebView = nullptr;
    QLabel* m_bomStatusText = nullptr;
    QStackedWidget* m_webStack = nullptr;
    QWebEngineView* m_webView = nullptr;
    QWebEnginePage* m_paymentPage = nullptr; // the view's page, one for each payment page shown
    QLabel* m_webStatusText = nullptr;
    QLabel* m_paymentWaitText = nullptr;
    QWebEngineProfile* m_paymentProfile = nullptr;
    // What the payment page sent since the buyer acted, and what the gateway said of it since.
    DWPPaymentPageRequests m_requests;
    QHash<QString, int> m_requestsSeen;
    QString m_bodyTag;    // names the body the payment page's calls tell in a request's fragment
    QByteArray m_bodyKey; // and seals it
    // The bodies told of the payment page's latest requests, by the names the page gave them.
    static constexpr qsizetype kToldBodiesKept = 1024;
    static constexpr qsizetype kToldNameLength = 64;
    // Its check and the script's 16384 characters in UTF-8, in hex.
    static constexpr qsizetype kToldBodyHexLength = 33 + 2 * 3 * 16384;
    struct Told
    {
        std::optional<DWPPaymentPageRequests::Body> body; // none once the name was told of two requests
        QString address;                                  // the method and address it was last told at
    };
    QHash<QString, Told> m_toldBodies;
    QQueue<QString> m_toldNames;
    QTimer* m_bomTimer = nullptr;
    quint64 m_bomPageGeneration = 0;
    quint64 m_paymentLoadGeneration = 0; // loads begun in the payment view
    quint64 m_storePageRequest = 0;      // the newest transformation handed to a worker
    QString m_bomBodyId;
    std::optional<qint64> m_lastFinalPrice;
};
