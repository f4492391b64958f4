#include "DWPayment/DWPPaySheetWebBridge.h"

#include "DWPayment/DWPPaySheetHost.h"
#include "DWPayment/DWPPaySheetStepPresenter.h"

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPServerConnection.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDataOracle.h"
#include "DWPayment/DWPXml.h"
#include "DWPayment/DWPaymentController.h"
#include "DWPayment/NSLocale+DWPExtensions.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/NSURL+DWExtensions.h"
#include "DWPayment/WebView+DWResizing.h"
#include "platform/core/URLQuery.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/MainThread.h"
#include "platform/network/HttpClient.h"
#include "platform/widgets/DesktopServices.h"

#include <QChildEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <memory>

struct DWPPaySheetWebBridge::FetchResult
{
    QVariantMap data;
    DWPError error;
    bool hostToldTheBuyer = false; // of a page that could not be fetched
};

// Loads of the command scheme are refused: the page's navigation handler acts on them before any
// load, and a command must never reach the network.
class DWPCommandSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Every request of the payment page's profile: the payment page, the pages it leads to and their
// frames and workers. What the page sends, not how it navigates, tells whether "Pay now" may be
// out. Called on the main thread, before the request leaves.
class DWPPaymentRequestWatch : public QWebEngineUrlRequestInterceptor
{
public:
    DWPPaymentRequestWatch(DWPPaySheetWebBridge* bridge, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_bridge(bridge)
    {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!m_bridge->paymentPageRequest(info))
            info.block(true);
    }

private:
    DWPPaySheetWebBridge* m_bridge;
};

// The store page: its "dwpms" links are commands to the sheet and never load; other clicked links
// go to the browser.
class DWPPaySheetPage : public QWebEnginePage
{
public:
    DWPPaySheetPage(DWPPaySheetWebBridge* bridge, QWebEngineProfile* pageProfile, QWidget* sheet, bool storePage)
        : QWebEnginePage(pageProfile, sheet), m_bridge(bridge), m_store(storePage)
    {
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        QWebEngineProfile* webProfile = profile();
        if (!webProfile->urlSchemeHandler("dwpms"))
            webProfile->installUrlSchemeHandler("dwpms", new DWPCommandSchemeHandler(webProfile));
    }

protected:
    // A page's console may write out what the buyer typed into it (the payment page holds the
    // card): only that a page spoke, and where, goes into the log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& /*message*/, int line,
                                  const QString& source) override
    {
        qCDebug(lcPayment).noquote() << QStringLiteral("page console message (level %1) at %2:%3, text withheld")
                                            .arg(int(level))
                                            .arg(dw::payment::hostForLog(QUrl(source)))
                                            .arg(line);
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool /*isMainFrame*/) override
    {
        if (!m_store) {
            // What may leave the page is judged before its request exists (DWPPaymentPageRequests),
            // so that a navigation that must wait, or whose purchase cannot be kept on disk, is
            // refused while the page stays as it was. Refused later, as a request, it would leave an
            // error page in place of the gateway's, which would end the page and its purchase. A
            // redirect is judged by its request alone, whose method is known: a server's redirect
            // is no repeat of what was sent. (A frame's address set by a script comes as a redirect
            // too: the type says nothing of who sends.)
            const bool withinThePage =
                url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment);
            return m_bridge->paymentPageNavigation(url, !withinThePage, type == NavigationTypeRedirect);
        }
        if (url.scheme() == u"dwpms") {
            // The arguments stay as the page wrote them; a command decodes what it needs.
            m_bridge->handleStorePageCommand(url.host(), dw::parsedQuery(url));
            return false;
        }
        if (type == NavigationTypeLinkClicked) {
            dw::openURLOrSayWhyNot(url, qobject_cast<QWidget*>(parent()));
            return false;
        }
        return true;
    }

private:
    DWPPaySheetWebBridge* m_bridge;
    bool m_store;
};

namespace {

// The store page's commands travel as links of this scheme. Web engine schemes must be known before
// the application object exists, so the library registers it as it loads.
void registerStoreScheme()
{
    QWebEngineUrlScheme scheme("dwpms");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
}
Q_CONSTRUCTOR_FUNCTION(registerStoreScheme)

// A script of the sheet's that each document of the payment page runs as it is made, before any of
// the page's own, in its main frame only or in its frames too.
QWebEngineScript scriptAtDocumentCreation(const QString& name, QWebEngineScript::ScriptWorldId world,
                                          const QString& source, bool inFrames = false)
{
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(inFrames);
    script.setSourceCode(source);
    return script;
}

// The store's catalogue and its page of other payment methods are some kilobytes; the buyer waits
// before the sheet while they arrive, so a server that answers slowly or too much is given up.
constexpr qint64 kMaximumStorePageBytes = qint64(2) << 20;
constexpr int kStorePageRateWindowSeconds = 20;
constexpr int kStorePageTotalTimeoutSeconds = 60;

dw::HttpRequest storePageRequest()
{
    dw::HttpRequest request;
    request.maximumBodyBytes = kMaximumStorePageBytes;
    request.rateWindowSeconds = kStorePageRateWindowSeconds;
    request.totalTimeoutSeconds = kStorePageTotalTimeoutSeconds;
    request.remoteName = DWPLocalized("the store’s server");
    return request;
}

// The store page is rebuilt this long after the change that calls for it.
constexpr int kStorePageDelayMilliseconds = 300;
// Below this the store page would show hardly a line of its items.
constexpr int kSmallestStorePageHeight = 200;

QString jsString(const QString& text)
{
    // A JSON string is a JavaScript string literal; nothing in the text can end it.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QWidget* statusPage(QLabel** label)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    *label = new QLabel(page);
    (*label)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*label);
    layout->addStretch(1);
    return page;
}

QUrl localizedURLForBaseURL(const QUrl& base, const std::atomic<bool>* cancel)
{
    const QString language = DWPUserDataOracle::userLanguage();
    const QString text = base.toString();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (language.isEmpty() || language == u"en" || dot < 0)
        return base;
    const QUrl variant(text.left(dot) + QLatin1Char('.') + language + text.mid(dot));
    return dw::payment::isReachable(variant, cancel) ? variant : base;
}

// Fetches the products' infos, the VAT rate and the order document's stylesheet from the gateway
// into `data`; what the gateway could not give is left out and its error kept in `error`.
void fetchProductInfos(const QUrl& gateway, const QStringList& ids, const std::atomic<bool>* stop, QVariantMap& data,
                       DWPError* error)
{
    std::optional<qint64> vat;
    QByteArray xslt;
    DWPServerConnection connection(gateway);
    connection.setCancelFlag(stop);
    const auto infos = connection.productInfoForIds(ids, &vat, &xslt, error);
    if (infos)
        data.insert(QString::fromLatin1(DWPProductInfosDataKey), *infos);
    if (vat)
        data.insert(QString::fromLatin1(DWPVatRateDataKey), *vat);
    if (!xslt.isEmpty())
        data.insert(QString::fromLatin1(DWPBomXSLTDataKey), xslt);
}

} // namespace

DWPPaySheetWebBridge::DWPPaySheetWebBridge(DWPPaySheetHost& host, const QUrl& shoppingCartURL,
                                           const QUrl& alternatePaymentMethodsHTMLURL,
                                           const QVariantMap& prefetchedData)
    : m_host(host), m_shoppingCartURL(shoppingCartURL),
      m_alternatePaymentMethodsHTMLURL(alternatePaymentMethodsHTMLURL), m_prefetchedData(prefetchedData)
{
    m_bomTimer = new QTimer(this);
    m_bomTimer->setSingleShot(true);
    m_bomTimer->setInterval(kStorePageDelayMilliseconds);
    connect(m_bomTimer, &QTimer::timeout, this, &DWPPaySheetWebBridge::displayBOM);
}

DWPPaySheetWebBridge::~DWPPaySheetWebBridge()
{
    deleteWebViews();
}

void DWPPaySheetWebBridge::deleteWebViews()
{
    // The pages go before the views, so they are not destroyed while still shown.
    for (QWebEngineView** view : {&m_bomWebView, &m_webView}) {
        if (!*view)
            continue;
        delete (*view)->page();
        delete *view;
        *view = nullptr;
    }
    m_paymentPage = nullptr; // gone with its view
    delete m_paymentProfile; // after its page
    m_paymentProfile = nullptr;
}

bool DWPPaySheetWebBridge::hasRunningTimer() const
{
    return m_bomTimer->isActive();
}

void DWPPaySheetWebBridge::stopTimers()
{
    m_bomTimer->stop();
}

void DWPPaySheetWebBridge::showPreparingStorePage()
{
    m_bomStack->setCurrentIndex(0);
    m_bomStatusText->setText(DWPLocalized("Preparing your shopping cart…"));
    scheduleDisplayBOM();
}

void DWPPaySheetWebBridge::showConnectingPaymentPage()
{
    m_webStack->setCurrentIndex(0);
}

QWidget* DWPPaySheetWebBridge::buildBomStep()
{
    m_bomStack = new QStackedWidget;
    m_bomStack->addWidget(statusPage(&m_bomStatusText));
    m_bomWebView = new QWebEngineView;
    m_bomWebView->setPage(new DWPPaySheetPage(this, QWebEngineProfile::defaultProfile(), m_host.sheetWindow(), true));
    m_bomWebView->setContextMenuPolicy(Qt::NoContextMenu);
    m_bomWebView->setAcceptDrops(false);
    m_bomStack->addWidget(m_bomWebView);
    connect(m_bomWebView, &QWebEngineView::loadFinished, this, &DWPPaySheetWebBridge::bomPageLoaded);
    return m_bomStack;
}

QWidget* DWPPaySheetWebBridge::buildIframeStep()
{
    m_webStack = new QStackedWidget;
    m_webStack->addWidget(statusPage(&m_webStatusText));
    m_webStatusText->setText(DWPLocalized("Connecting to the payment server…"));
    m_webView = new QWebEngineView;
    // The buyer's clicks and keys reach the widget the view draws the page in, which it makes (and
    // may make anew) as a child of its own.
    m_webView->installEventFilter(this);
    // A profile of its own, so that every request of the payment page, and of no other page, passes
    // the watch; it keeps nothing on disk.
    m_paymentProfile = new QWebEngineProfile(this);
    m_paymentProfile->setUrlRequestInterceptor(new DWPPaymentRequestWatch(this, m_paymentProfile));
    usePaymentPage();
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->setAcceptDrops(false);
    m_webStack->addWidget(m_webView);
    auto* iframeStep = new QWidget;
    auto* iframeLayout = new QVBoxLayout(iframeStep);
    iframeLayout->setContentsMargins(0, 0, 0, 0);
    iframeLayout->addWidget(m_webStack, 1);
    // Said below the page while what it sent waits for its answer; the page stays the buyer's.
    m_paymentWaitText = new QLabel(iframeStep);
    m_paymentWaitText->setObjectName(QStringLiteral("paymentWaitText"));
    m_paymentWaitText->setWordWrap(true);
    m_paymentWaitText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_paymentWaitText->hide();
    iframeLayout->addWidget(m_paymentWaitText);
    return iframeStep;
}

bool DWPPaySheetWebBridge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_webView) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        return false;
    }
    using Action = DWPPaymentPageRequests::Action;
    std::optional<Action> action;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        action = Action::Press;
        break;
    case QEvent::KeyPress:
        // The keys that send a form or work a button press, and any key with Alt, Control or the
        // logo key (a page's access key, a shortcut); any other key types.
        if (static_cast<QKeyEvent*>(event)->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) {
            action = Action::Press;
            break;
        }
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            action = Action::Press;
            break;
        default:
            action = Action::Typing;
            break;
        }
        break;
    default:
        break;
    }
    // Only the buyer's own input reaches this widget, never what the page's script does: from now on
    // what the page sends may be the buyer's "Pay now", however the page sends it. Even a page still
    // loading (an image that never comes) takes the buyer's click.
    if (action && m_steps && m_steps->isPaymentPageShown() && !m_host.hasEnded()) {
        if (!m_requests.hasBuyerActed())
            qCDebug(lcPayment) << "the buyer acted in the payment page";
        m_requests.buyerActed(*action);
    }
    return false;
}

void DWPPaySheetWebBridge::usePaymentPage()
{
    // Each payment page gets a page object of its own, which has never loaded anything: the web
    // engine tells two loads that overlap in one page as one, whose end may name either of them,
    // so a page that still held (or was still loading) an earlier document could have the
    // gateway's page end unreported and never judged. The earlier page's answers still on their
    // way are not judged either.
    QWebEnginePage* previous = m_paymentPage;
    ++m_paymentLoadGeneration;
    auto* page = new DWPPaySheetPage(this, m_paymentProfile, m_host.sheetWindow(), false);
    // What the page's requests were answered, noted in a script world of the sheet's own, which the
    // page's scripts cannot reach: an answer tells that the gateway has had its request. A failed
    // one is listed too (the web engine times a load that failed, before any byte or after some,
    // as one that ended), so the page's having an answer whole is told apart: by the load of the
    // element that asked (a script, an image, a style sheet; a frame's load comes for a failure
    // too), and by the page's own script world for its fetches and XMLHttpRequests, told on an
    // event of a name made for this page. Only addresses are passed, a bounded number of each, with
    // the name of the request whose body the page's call told (below), never the body.
    const QString shownEvent = QStringLiteral("dwp-shown-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    m_bodyTag = QStringLiteral("dwpbody%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    m_bodyKey.resize(32);
    QRandomGenerator::system()->generate(m_bodyKey.begin(), m_bodyKey.end());
    m_toldBodies.clear();
    page->scripts().insert(scriptAtDocumentCreation(
        QStringLiteral("dwp-answers"), QWebEngineScript::ApplicationWorld,
        QStringLiteral(
            "(function () { var answered = [], shown = [];"
            " function note(list, url) { if (typeof url !== 'string' || !url) return;"
            " var hash = url.indexOf('#'), told = hash < 0 ? -1 : url.lastIndexOf('%2=');"
            " var dot = told < 0 || told < hash ? -1 : url.indexOf('.', told);"
            " list.push(url.slice(0, hash < 0 ? 8192 : Math.min(hash, 8192)) + (dot < 0 ? '' : '#' + url.slice(told,"
            " Math.min(dot, told + 128))));"
            " if (list.length > 2000) list.shift(); }"
            " Object.defineProperty(window, 'dwpAnswers', {value: function () {"
            " return {answered: answered.splice(0), shown: shown.splice(0)}; }});"
            " try { new PerformanceObserver(function (list) { list.getEntries().forEach(function (e) {"
            " note(answered, e.name); }); }).observe({type: 'resource', buffered: true}); } catch (e) {}"
            " document.addEventListener('%1', function (e) { note(shown, e.detail); }, true);"
            " window.addEventListener('load', function (e) { var t = e.target;"
            " if (!t || t === window || t === document || t.tagName === 'IFRAME' || t.tagName === 'FRAME'"
            " || t.tagName === 'OBJECT') return; note(shown, t.currentSrc || t.src || t.href); }, true); })();")
            .arg(shownEvent, m_bodyTag)));
    // In the page's own world, before its scripts: a fetch whose answer came whole (its body read to
    // the end on a copy, each piece let go as it comes), an XMLHttpRequest that loaded. What the
    // page's scripts get is untouched, and the functions they call look as the engine's own do (a
    // page may refuse to pay when its fetch does not say it is native code): each is a proxy of the
    // original, printed as the original is. What tells is taken before the page's scripts run, so that
    // they cannot learn the event's name or tell in its place. The copy lets go of an event stream
    // and of anything longer than a payment's answer: the load then lasts as long as the page reads.
    // In the page's frames too, the body that a fetch, an XMLHttpRequest or a beacon hands over as
    // text or fields (not a file, not a stream) rides to the sheet, sealed, in its request's
    // fragment, which never leaves the machine: a bank's status poll at the payment's very address
    // is then told apart from the payment, and so is its answer: the fragment names the request
    // too. An XMLHttpRequest is opened again for it, at the address resolved when the page opened it
    // and with the page's headers, just before it is sent. An address the fragment would take past
    // the engine's bound (2 MB) is left as it is: its body is not told.
    page->scripts().insert(scriptAtDocumentCreation(
        QStringLiteral("dwp-whole-answers"), QWebEngineScript::MainWorld,
        QStringLiteral(
            "(function () { var dispatch = EventTarget.prototype.dispatchEvent, Shown = CustomEvent, doc = document;"
            // What the hooks use is taken now, before the page's scripts run: a builtin the page
            // changes later (a polyfill, a library) changes neither its calls nor what they tell.
            " var apply = Reflect.apply, Text = String, Address = URL, slice = Array.prototype.slice,"
            " hrefOf = Object.getOwnPropertyDescriptor(URL.prototype, 'href').get,"
            " baseOf = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get,"
            " find = String.prototype.indexOf, upper = String.prototype.toUpperCase;"
            " function told(url) { try { apply(dispatch, doc, [new Shown('%1', {detail: Text(url)})]); } catch (e) {} }"
            " function absolute(url) { try { return apply(hrefOf, new Address(Text(url), apply(baseOf, doc, [])), []); "
            "}"
            " catch (e) {"
            " return ''; } }"
            " var Fields = URLSearchParams, fieldsText = Fields.prototype.toString, append = Fields.prototype.append,"
            " Form = typeof FormData === 'function' ? FormData : null, formEach = Form && Form.prototype.forEach,"
            " Decoder = TextDecoder, decode = TextDecoder.prototype.decode, Bytes = ArrayBuffer, isView = "
            "ArrayBuffer.isView;"
            " function bodyText(body) { var text = null;"
            " if (typeof body === 'string') text = body;"
            " else if (body instanceof Fields) text = apply(fieldsText, body, []);"
            " else if (Form && body instanceof Form) { var fields = new Fields(), whole = true;"
            " apply(formEach, body, [function (v, k) { if (typeof v === 'string') apply(append, fields,"
            " [k, v]); else whole = false; }]); text = whole ? apply(fieldsText, fields, []) : null; }"
            " else if ((body instanceof Bytes || isView(body)) && body.byteLength <= 65536)"
            " text = apply(decode, new Decoder('utf-8', {fatal: true, ignoreBOM: true}), [body]);"
            " return text !== null && text.length <= 16384 ? text : null; }"
            // The body is sealed: the page's other scripts read its requests' addresses (in their timings)
            // and must not read the card there. Each 32 bytes are XORed with HMAC-SHA-256 under the
            // sheet's key of "name:block", the name new for each request; an HMAC of "name:check:" and
            // the body lets the sheet see that it unsealed what was sealed. What it calls is taken before
            // the page's scripts run.
            " var K = [], H = [], Bytes8 = Uint8Array, Words = Int32Array, encoder = new TextEncoder(),"
            " encode = TextEncoder.prototype.encode, scale = [1, 256, 65536, 16777216], hexes = [],"
            " lengthOf = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'length').get;"
            " for (var b = 0; b < 256; ++b) hexes[b] = (b + 256).toString(16).slice(1);"
            " (function () { for (var n = 2, found = 0; found < 64; ++n) { var prime = true;"
            " for (var d = 2; d * d <= n; ++d) if (n % d === 0) { prime = false; break; } if (!prime) continue;"
            " if (found < 8) H[found] = Math.sqrt(n) % 1 * 4294967296 | 0;"
            " K[found++] = Math.cbrt(n) % 1 * 4294967296 | 0; } })();"
            " function sha256(bytes) { var n = apply(lengthOf, bytes, []), total = (n + 72) & ~63, m = new "
            "Bytes8(total),"
            " w = new Words(64), h = new Words(8), i; for (i = 0; i < 8; ++i) h[i] = H[i];"
            " for (i = 0; i < n; ++i) m[i] = bytes[i]; m[n] = 128;"
            " for (i = 1; i <= 4; ++i) m[total - i] = n * 8 / scale[i - 1] & 255;"
            " for (var o = 0; o < total; o += 64) {"
            " for (i = 0; i < 64; ++i) { if (i < 16) { w[i] = m[o + 4 * i] << 24 | m[o + 4 * i + 1] << 16"
            " | m[o + 4 * i + 2] << 8 | m[o + 4 * i + 3]; continue; }"
            " var x = w[i - 15], y = w[i - 2];"
            " w[i] = w[i - 16] + ((x >>> 7 | x << 25) ^ (x >>> 18 | x << 14) ^ x >>> 3)"
            " + w[i - 7] + ((y >>> 17 | y << 15) ^ (y >>> 19 | y << 13) ^ y >>> 10) | 0; }"
            " var a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];"
            " for (i = 0; i < 64; ++i) { var t = k + ((e >>> 6 | e << 26) ^ (e >>> 11 | e << 21) ^ (e >>> 25 | e << 7))"
            " + (e & f ^ ~e & g) + K[i] + w[i] | 0;"
            " var u = ((a >>> 2 | a << 30) ^ (a >>> 13 | a << 19) ^ (a >>> 22 | a << 10))"
            " + (a & b ^ a & c ^ b & c) | 0;"
            " k = g; g = f; f = e; e = d + t | 0; d = c; c = b; b = a; a = t + u | 0; }"
            " h[0] = h[0] + a | 0; h[1] = h[1] + b | 0; h[2] = h[2] + c | 0; h[3] = h[3] + d | 0;"
            " h[4] = h[4] + e | 0; h[5] = h[5] + f | 0; h[6] = h[6] + g | 0; h[7] = h[7] + k | 0; }"
            " var out = new Bytes8(32); for (i = 0; i < 32; ++i) out[i] = h[i >> 2] >>> 24 - 8 * (i & 3) & 255;"
            " return out; }"
            " var key = '%3', inner = new Bytes8(64), outer = new Bytes8(64);"
            " for (var i = 0; i < 64; ++i) { var byte = i < 32 ? parseInt(key.substr(2 * i, 2), 16) : 0;"
            " inner[i] = byte ^ 54; outer[i] = byte ^ 92; }"
            " function hmac(message) { var size = apply(lengthOf, message, []), first = new Bytes8(64 + size),"
            " second = new Bytes8(96), i; for (i = 0; i < 64; ++i) { first[i] = inner[i]; second[i] = outer[i]; }"
            " for (i = 0; i < size; ++i) first[64 + i] = message[i];"
            " var digest = sha256(first); for (i = 0; i < 32; ++i) second[64 + i] = digest[i];"
            " return sha256(second); }"
            " function sealed(name, text) { var plain = apply(encode, encoder, [text]), size = apply(lengthOf, plain,"
            " []), head = apply(encode, encoder, [name + ':check:']), headSize = apply(lengthOf, head, []);"
            " var all = new Bytes8(headSize + size), i, j; for (i = 0; i < headSize; ++i) all[i] = head[i];"
            " for (i = 0; i < size; ++i) all[headSize + i] = plain[i];"
            " var check = hmac(all), hex = ''; for (j = 0; j < 16; ++j) hex += hexes[check[j]]; hex += '.';"
            " for (var at = 0; at < size; at += 32) {"
            " var pad = hmac(apply(encode, encoder, [name + ':' + at / 32]));"
            " for (j = at; j < size && j < at + 32; ++j) hex += hexes[plain[j] ^ pad[j - at]]; } return hex; }"
            " var random = crypto.getRandomValues(new Uint32Array(2)),"
            " documentName = random[0].toString(36) + random[1].toString(36), sends = 0;"
            " function withBody(method, url, body) { var tagged = null;"
            " try { var verb = apply(upper, Text(method || 'GET'), []);"
            " var text = url && verb !== 'GET' && verb !== 'HEAD' && body !== undefined && body !== null"
            " ? bodyText(body) : null;"
            " if (text !== null) { var name = documentName + '-' + (sends + 1);"
            " tagged = url + (apply(find, url, ['#']) < 0 ? '#' : '') + '%2=' + name + '.' + sealed(name, text); } }"
            " catch (e) { tagged = null; }"
            " if (tagged === null || tagged.length > 2097152) return null; ++sends; return tagged; }"
            " var originals = new WeakMap(), print = Function.prototype.toString;"
            " function watched(original, before) { var proxy = new Proxy(original, {apply: function (f, self, args) {"
            " return before(self, args, function () { return apply(f, self, args); }); }});"
            " originals.set(proxy, original); return proxy; }"
            " Function.prototype.toString = watched(print, function (self, args, call) {"
            " return originals.has(self) ? apply(print, originals.get(self), args) : call(); });"
            " if (typeof window.fetch === 'function') window.fetch = watched(window.fetch, function (self, args, call) "
            "{"
            " var input = args[0], init = args[1];"
            " var request = typeof Request === 'function' && input instanceof Request;"
            " var asked = request ? input.url : absolute(input), plain = asked;"
            " if (!request && init && typeof init === 'object') { var tagged = withBody(init.method, asked, init.body);"
            " if (tagged) { args[0] = tagged; asked = tagged; } }"
            " var answer = call();"
            " answer.then(function (r) { try { var whole = function () { told(asked);"
            " if (r.url && r.url !== plain) told(r.url); };"
            " if (/^text\\/event-stream/i.test(r.headers.get('content-type') || '')) return;"
            " var copy = r.clone(); if (!copy.body) { whole(); return; } var reader = copy.body.getReader(), read = 0;"
            " (function next() { reader.read().then(function (chunk) { if (chunk.done) { whole(); return; }"
            " read += chunk.value ? chunk.value.byteLength : 0;"
            " if (read > 262144) { reader.cancel(); return; } next(); }, function () {}); })(); } catch (e) {} },"
            " function () {});"
            " return answer; });"
            " var proto = XMLHttpRequest.prototype, asked = new WeakMap(), opened = new WeakMap(),"
            " listening = new WeakSet(), open = proto.open, setHeader = proto.setRequestHeader;"
            " proto.open = watched(proto.open, function (self, args, call) { var result = call();"
            " try { asked.set(self, absolute(args[1]));"
            " opened.set(self, {args: apply(slice, args, []), headers: [], sent: false}); } catch (e) {}"
            " return result; });"
            " proto.setRequestHeader = watched(proto.setRequestHeader, function (self, args, call) {"
            " var result = call(); try { var o = opened.get(self);"
            " if (o) o.headers[o.headers.length] = [Text(args[0]), Text(args[1])]; } catch (e) {} return result; "
            "});"
            " proto.send = watched(proto.send, function (self, args, call) { try { if (!listening.has(self)) {"
            " listening.add(self); self.addEventListener('load', function () { var url = asked.get(self),"
            " now = opened.get(self); told(now && now.tagged || url);"
            " if (self.responseURL && self.responseURL !== url) told(self.responseURL); }); } } catch (e) {}"
            " try { var o = opened.get(self); if (o && !o.sent && self.readyState === 1) { o.sent = true;"
            " var tagged = withBody(o.args[0], asked.get(self), args[0]);"
            " if (tagged) { var again = apply(slice, o.args, []); again[1] = tagged;"
            " apply(open, self, again); o.tagged = tagged;"
            " for (var i = 0; i < o.headers.length; ++i) apply(setHeader, self, o.headers[i]); } } }"
            " catch (e) {}"
            " return call(); });"
            " var navigatorProto = Navigator.prototype;"
            " if (typeof navigatorProto.sendBeacon === 'function') navigatorProto.sendBeacon ="
            " watched(navigatorProto.sendBeacon, function (self, args, call) {"
            " var tagged = withBody('POST', absolute(args[0]), args[1]); if (tagged) args[0] = tagged;"
            " return call(); }); })();")
            .arg(shownEvent, m_bodyTag, QString::fromLatin1(m_bodyKey.toHex())),
        true));
    m_paymentPage = page;
    m_webView->setPage(page);
    if (previous) {
        previous->disconnect(this);
        delete previous;
    }
    // Each load reports on its own: one cut short by the next (a page left for another) says
    // nothing about the gateway, and what a page held is judged only while no newer load has begun.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& load) {
        if (load.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            ++m_paymentLoadGeneration;
            return;
        }
        // A data address is never the gateway's page: a blank one put in the view says nothing of it.
        if (load.status() == QWebEngineLoadingInfo::LoadStoppedStatus || load.url().scheme() == u"data")
            return;
        // The main frame has its answer (or none will come): the gateway has had what it sent.
        m_requests.documentAnswered(load.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        if (m_requests.mayPayNowBeOut())
            m_steps->askPaymentStateNow();
        const QUrl url = m_webView->url();
        // A dropped or refused connection, or an HTTP error page (500 in HTML or text): the page
        // has ended, and only the gateway's state tells what became of the purchase.
        const bool httpError =
            load.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && load.errorCode() >= 400;
        if (load.status() == QWebEngineLoadingInfo::LoadFailedStatus || httpError) {
            if (m_host.hasEnded() || m_steps->step() < 2)
                return;
            qCWarning(lcPayment).noquote() << QStringLiteral("payment page ended: load of %1 failed (%2 %3)")
                                                  .arg(dw::payment::hostForLog(url))
                                                  .arg(int(load.errorDomain()))
                                                  .arg(load.errorCode());
            m_steps->paymentPageEnded(DWPPaySheetStepPresenter::PageEnd::Failure);
            return;
        }
        const QPointer<DWPPaySheetWebBridge> guard(this);
        const quint64 generation = m_paymentLoadGeneration;
        m_webView->page()->toHtml([guard, url, generation](const QString& html) {
            if (guard && guard->m_paymentLoadGeneration == generation)
                guard->paymentPageLoaded(url, html);
        });
    });
    // A renderer that dies leaves a dead page and reports no load: the page has ended like any
    // other, and only the gateway's state tells what became of the purchase.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                ++m_paymentLoadGeneration; // what the dead page held is not judged
                if (status == QWebEnginePage::NormalTerminationStatus || m_host.hasEnded() || m_steps->step() < 2)
                    return;
                qCWarning(lcPayment).noquote()
                    << QStringLiteral("payment page ended: its renderer died (%1, exit code %2)")
                           .arg(int(status))
                           .arg(exitCode);
                m_steps->paymentPageEnded(DWPPaySheetStepPresenter::PageEnd::Failure);
            });
}

bool DWPPaySheetWebBridge::isDataComplete() const
{
    return m_didLoadProductInfos && m_host.transaction() && m_host.transaction()->shoppingCart() &&
           m_host.transaction()->vatRate() && !m_host.transaction()->bomXslt().isEmpty();
}

void DWPPaySheetWebBridge::fetchDWPaymentData()
{
    m_isFetchingDWPaymentData = true;
    m_hasAllDWPaymentData = false;
    if (!isDataComplete())
        incorporatePrefetchedData(m_prefetchedData);
    const QPointer<const QObject> guard(this);
    if (isDataComplete()) {
        dw::postToMain(guard, [this] { fetchDWPaymentDataFinished(nullptr); });
        return;
    }
    const QUrl cartURL = m_shoppingCartURL;
    const QUrl alternateURL = m_alternatePaymentMethodsHTMLURL;
    const QUrl gateway = m_host.gatewayURL();
    DWPaymentDelegate* delegate = m_host.delegate();
    const QStringList cartIds = m_host.transaction() && m_host.transaction()->shoppingCart()
                                    ? m_host.transaction()->shoppingCart()->productIds()
                                    : QStringList();
    auto result = std::make_shared<FetchResult>();
    // Quitting cuts the downloads short; nobody is left to hear about that.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto work = [result, stop, cartURL, alternateURL, gateway, delegate, cartIds] {
        QVariant catalogue;
        if (cartURL.isValid()) {
            dw::HttpRequest request = storePageRequest();
            request.url = cartURL.toString();
            request.followRedirects = true;
            request.cancel = stop.get();
            const dw::HttpResponse response = dw::HttpClient().send(request);
            if (response.failure == dw::HttpResponse::Failure::Cancelled)
                return;
            QString errorText;
            std::optional<QVariant> parsed;
            if (!response.ok() || response.status >= 400 || response.body.isEmpty()) {
                errorText = response.ok() ? QStringLiteral("HTTP status %1").arg(response.status) : response.errorText;
                qCWarning(lcPayment).noquote()
                    << QStringLiteral("ERROR: something went wrong while fetching data, server responded: %1")
                           .arg(response.status);
                // A server that answers with an error status is no connection failure (-1011, a bad
                // answer): only a failed connection is named as such to the buyer.
                result->error = response.ok() ? DWPError::foreign(QStringLiteral("NSURLErrorDomain"), -1011, errorText)
                                              : transportError(response);
            } else {
                parsed = dw::plist::read(response.body, &errorText);
            }
            if (!parsed) {
                if (delegate)
                    result->hostToldTheBuyer =
                        delegate->paymentControllerErrorOccurredGettingPlist(nullptr, errorText, cartURL);
                else
                    qCWarning(lcPayment).noquote()
                        << QStringLiteral("ERROR: getting cart failed: %1").arg(dw::payment::withheldForLog(errorText));
                return;
            }
            catalogue = *parsed;
            result->data.insert(QString::fromLatin1(DWPShoppingCartPropertyListDataKey), catalogue);
        }
        if (alternateURL.isValid()) {
            const QUrl url = localizedURLForBaseURL(alternateURL, stop.get());
            dw::HttpRequest request = storePageRequest();
            request.url = url.toString();
            request.followRedirects = true;
            request.cancel = stop.get();
            const dw::HttpResponse response = dw::HttpClient().send(request);
            if (response.failure == dw::HttpResponse::Failure::Cancelled)
                return;
            if (!response.ok() || response.status >= 400) {
                const QString text =
                    response.ok() ? QStringLiteral("HTTP status %1").arg(response.status) : response.errorText;
                if (!response.ok())
                    result->error = transportError(response);
                if (delegate)
                    result->hostToldTheBuyer =
                        delegate->paymentControllerErrorOccurredGettingAlternatePaymentMethodsHTML(nullptr, text,
                                                                                                   alternateURL);
                else
                    qCWarning(lcPayment).noquote()
                        << QStringLiteral("ERROR: getting alternate payment methods HTML failed: %1")
                               .arg(dw::payment::withheldForLog(text));
                return;
            }
            result->data.insert(QString::fromLatin1(DWPAlternatePaymentMethodsHTMLDataKey),
                                QString::fromUtf8(response.body));
        }
        QStringList ids = cartIds;
        if (ids.isEmpty() && catalogue.isValid()) {
            const auto temporary = DWPShoppingCart::shoppingCartFromPropertyList(catalogue, nullptr);
            if (temporary)
                ids = temporary->productIds();
            else
                qCWarning(lcPayment) << "ERROR: could not create temporary cart!";
        }
        ids.removeDuplicates();
        if (!ids.isEmpty())
            fetchProductInfos(gateway, ids, stop.get(), result->data, &result->error);
    };
    dw::runInBackground(
        guard, work, [this, result] { fetchDWPaymentDataFinished(result); }, stop);
}

void DWPPaySheetWebBridge::fetchDWPaymentDataFinished(const std::shared_ptr<FetchResult>& result)
{
    m_isFetchingDWPaymentData = false;
    if (result)
        incorporatePrefetchedData(result->data);
    if (isDataComplete()) {
        m_hasAllDWPaymentData = true;
        return;
    }
    const DWPError fetchError = result ? result->error : DWPError();
    const DWPError transport = fetchError.domain() == u"NSURLErrorDomain" ? fetchError : fetchError.underlyingError();
    DWPError error;
    // No connection (-1004), a bound or the server's certificate ended a download: its text names
    // the server and what it did. A name that does not resolve and a network with no way to the
    // server are told with the advice to try again already: it is not said twice.
    if (isStoppedExchangeError(transport) || (transport.domain() == u"NSURLErrorDomain" && transport.code() == -1004)) {
        const QString reason = transport.localizedDescription();
        error = DWPError(reason.contains(DWPLocalized("try again"), Qt::CaseInsensitive)
                             ? reason
                             : reason + u' ' + DWPLocalized("Please try again later."),
                         QStringLiteral("Stopped exchange while fetching data (%1)").arg(transport.code()));
    } else if (isSSLError(fetchError.underlyingError()) || isSSLError(fetchError)) {
        error = DWPError(DWPLocalized("There was an issue with the secure connection to our server. Please contact the "
                                      "support."),
                         QStringLiteral("SSL error while fetching data (%1)").arg(fetchError.code()));
    } else {
        error = DWPError(DWPLocalized("Could not process your shopping cart. Please try again later."),
                         QStringLiteral("Still missing data after completion of data fetch."));
    }
    error.setUnderlyingError(fetchError);
    // The host has said why already, in its own alert: the buyer reads it once.
    if (result && result->hostToldTheBuyer)
        error.userInfo().insert(QString::fromLatin1(DWPHostToldTheBuyerKey), true);
    m_host.postNotificationForError(error);
}

void DWPPaySheetWebBridge::incorporatePrefetchedData(const QVariantMap& values)
{
    if (values.isEmpty())
        return;
    const QVariant hostTransaction = values.value(QString::fromLatin1(DWPTransactionDataKey));
    const QVariant catalogue = values.value(QString::fromLatin1(DWPShoppingCartPropertyListDataKey));
    if (hostTransaction.metaType() == QMetaType::fromType<DWPTransactionPtr>() &&
        hostTransaction.value<DWPTransactionPtr>()) {
        // A transaction the host built, with its own cart: the catalogue is not needed.
        m_didLoadProductInfos = false;
        m_host.takeTransaction(hostTransaction.value<DWPTransactionPtr>());
    } else if (catalogue.isValid() && !catalogue.isNull()) {
        QString error;
        auto cart = DWPShoppingCart::shoppingCartFromPropertyList(catalogue, m_host.delegate(), &error);
        if (cart) {
            m_didLoadProductInfos = false;
            m_host.takeTransaction(std::make_shared<DWPTransaction>(cart));
        } else {
            qCWarning(lcPayment).noquote()
                << QStringLiteral("ERROR: the catalogue is not usable: %1").arg(dw::payment::detailForLog(error));
        }
    }
    if (!m_host.transaction() || !m_host.transaction()->shoppingCart())
        return;
    const QVariant html = values.value(QString::fromLatin1(DWPAlternatePaymentMethodsHTMLDataKey));
    if (html.typeId() == QMetaType::QString)
        m_alternatePaymentMethodsHTML = html.toString();
    const QVariant rate = values.value(QString::fromLatin1(DWPVatRateDataKey));
    if (rate.isValid() && !rate.isNull())
        m_host.transaction()->setVatRate(rate.toLongLong());
    const QVariant xslt = values.value(QString::fromLatin1(DWPBomXSLTDataKey));
    if (xslt.typeId() == QMetaType::QByteArray)
        m_host.transaction()->setBomXslt(xslt.toByteArray());
    const QVariant infos = values.value(QString::fromLatin1(DWPProductInfosDataKey));
    if (infos.typeId() == QMetaType::QVariantMap) {
        QString error;
        if (m_host.transaction()->shoppingCart()->updateSaleItemsWithProductInfos(infos.toMap(), &error))
            m_didLoadProductInfos = true;
        else
            qCWarning(lcPayment).noquote()
                << QStringLiteral("ERROR: product infos not usable: %1").arg(dw::payment::detailForLog(error));
        m_host.cartPricesChanged();
    }
}

void DWPPaySheetWebBridge::scheduleDisplayBOM()
{
    if (!m_host.hasEnded())
        m_bomTimer->start();
}

void DWPPaySheetWebBridge::displayBOM()
{
    if (m_host.hasEnded() || m_steps->step() != 0)
        return;
    if (!m_hasAllDWPaymentData) {
        if (!m_isFetchingDWPaymentData)
            fetchDWPaymentData();
        scheduleDisplayBOM();
        return;
    }
    // The gateway's stylesheet runs on a worker: it is bounded, but a bound of a second or so is
    // still too long for the main thread. Only the newest request's page is shown.
    const bool miniStore = !m_host.transaction()->shoppingCart()->saleItemGroups().isEmpty();
    const QByteArray document = miniStore ? DWPXmlGenerator::miniStoreDocument(*m_host.transaction())
                                          : DWPXmlGenerator::bomDocument(*m_host.transaction());
    const QByteArray xslt = m_host.transaction()->bomXslt();
    const quint64 request = ++m_storePageRequest;
    const QPointer<const QObject> guard(this);
    struct Page
    {
        QByteArray html;
        DWPError error;
    };
    auto page = std::make_shared<Page>();
    dw::runInBackground(
        guard,
        [page, document, xslt] { page->html = DWPXmlGenerator::storePageFromDocument(document, xslt, &page->error); },
        [this, request, page] { showStorePage(request, page->html, page->error); });
}

void DWPPaySheetWebBridge::showStorePage(quint64 request, const QByteArray& html, const DWPError& error)
{
    if (request != m_storePageRequest || m_host.hasEnded() || m_steps->step() != 0)
        return;
    if (!error.isNull() || html.isEmpty()) {
        DWPError failure(DWPLocalized("Could not process your shopping cart. Please try again later."),
                         error.isNull()
                             ? QStringLiteral("No error occured while applying XSLT; but we still got an empty result.")
                             : QStringLiteral("Error while applying XSL Transformation to BOM_XML"));
        failure.setUnderlyingError(error);
        m_host.postNotificationForError(failure);
        return;
    }
    ++m_bomPageGeneration;
    m_bomBodyId.clear();
    m_bomWebView->setHtml(QString::fromUtf8(html), QUrl());
}

void DWPPaySheetWebBridge::bomPageLoaded(bool ok)
{
    if (!ok || m_host.hasEnded() || m_steps->step() != 0 || m_isShowingAlternatePaymentMethods)
        return;
    const quint64 generation = m_bomPageGeneration;
    const QPointer<DWPPaySheetWebBridge> guard(this);
    m_bomWebView->page()->runJavaScript(
        QStringLiteral("document.body ? document.body.id : ''"), [guard, generation](const QVariant& bodyId) {
            if (!guard || generation != guard->m_bomPageGeneration || guard->m_host.hasEnded())
                return; // an answer for an older page
            guard->m_bomBodyId = bodyId.toString();
            if (guard->m_bomBodyId == u"DWP_MiniStore") {
                guard->updateMiniStoreDisplay();
                if (guard->m_alternatePaymentMethodsHTML.isEmpty())
                    guard->runScript(QStringLiteral("addClassName"),
                                     {QStringLiteral("alternatePaymentMethodsLink"), QStringLiteral("hideItem"),
                                      QStringLiteral("true")});
            }
            guard->m_bomStack->setCurrentIndex(1);
            guard->m_steps->nextButton()->setEnabled(!guard->m_host.transaction()->shoppingCart()->isEmpty());
            guard->fitWindowToStorePage();
            // The page's answers come in order: the totals are written once this one arrives.
            guard->m_bomWebView->page()->runJavaScript(QStringLiteral("0"), [guard](const QVariant&) {
                if (guard)
                    Q_EMIT guard->storePageReady();
            });
        });
}

void DWPPaySheetWebBridge::fitWindowToStorePage()
{
    // The width stays; the height follows the page: at most 600 points of page, and no more than
    // the screen's free room below the window's top less a margin.
    int greatestHeight = 600;
    if (const QScreen* screen = m_host.sheetWindow()->screen())
        greatestHeight = std::min(greatestHeight, screen->availableGeometry().bottom() -
                                                      m_host.sheetWindow()->frameGeometry().top() - 60);
    greatestHeight = std::max(greatestHeight, kSmallestStorePageHeight);
    const QVariantMap options{
        {QString::fromLatin1(DWWebViewResizingMinSizeKey), QSizeF(0, kSmallestStorePageHeight)},
        {QString::fromLatin1(DWWebViewResizingMaxSizeKey), QSizeF(0, greatestHeight)},
    };
    const QPointer<DWPPaySheetWebBridge> guard(this);
    DWWebViewResizing::findFrameToFitDocumentForView(
        m_bomWebView, m_bomStack, DWWebViewKeepWidth, options, [guard](const QRectF& frame) {
            if (!guard || guard->m_host.hasEnded() || guard->m_steps->step() != 0 || guard->m_steps->isChangingStep())
                return;
            guard->m_steps->animateWindowFrame(guard->m_steps->calculateFrameToResizePlaceHolderViewToFitFrameRect(
                QRect(0, 0, qRound(frame.width()), qRound(frame.height()))));
        });
}

void DWPPaySheetWebBridge::fitWindowToPaymentPage()
{
    // The page with the return link is short: the window follows its height, the width stays.
    QVariantMap options{{QString::fromLatin1(DWWebViewResizingMinSizeKey), QSizeF(0, 120)}};
    if (const QScreen* screen = m_host.sheetWindow()->screen())
        options.insert(QString::fromLatin1(DWWebViewResizingMaxSizeKey),
                       QSizeF(0, std::max(120, screen->availableGeometry().height() - 120)));
    const QPointer<DWPPaySheetWebBridge> guard(this);
    DWWebViewResizing::findFrameToFitDocumentForView(
        m_webView, m_steps->viewAtStep(2), DWWebViewKeepWidth, options, [guard](const QRectF& frame) {
            if (!guard || guard->m_host.hasEnded() || guard->m_steps->step() != 2 || guard->m_steps->isChangingStep())
                return;
            guard->m_steps->animateWindowFrame(guard->m_steps->calculateFrameToResizePlaceHolderViewToFitFrameRect(
                QRect(0, 0, qRound(frame.width()), qRound(frame.height()))));
        });
}

void DWPPaySheetWebBridge::updateMiniStoreDisplay()
{
    if (!m_host.transaction() || !m_host.transaction()->shoppingCart())
        return;
    if (m_bomBodyId != u"DWP_MiniStore")
        return; // the bill of materials has its totals in the page
    const QString currency = m_host.transaction()->userCurrency();
    const qint64 net = m_host.transaction()->shoppingCart()->totalForCurrency(currency, std::nullopt).value_or(0);
    const qint64 vat = m_host.transaction()->finalPrice() - net;
    const QString vatText = dw::currencyCodeToSymbol(currency) + QLatin1Char(' ') +
                            dw::currencyValue(QStringLiteral("%1").arg(vat, 3, 10, QLatin1Char('0')));
    const QString script = QStringLiteral("(function(id, text) { var e = document.getElementById(id); "
                                          "if (e) e.textContent = text; })(%1, %2);");
    m_bomWebView->page()->runJavaScript(script.arg(jsString(QStringLiteral("totalVATAmount")), jsString(vatText)));
    m_bomWebView->page()->runJavaScript(
        script.arg(jsString(QStringLiteral("totalPrice")), jsString(m_host.transaction()->finalPriceStringValue())));
    m_steps->nextButton()->setEnabled(!m_host.transaction()->shoppingCart()->isEmpty());
}

void DWPPaySheetWebBridge::runScript(const QString& function, const QStringList& arguments)
{
    QStringList literals;
    for (const QString& argument : arguments)
        literals.append(jsString(argument));
    m_bomWebView->page()->runJavaScript(
        QStringLiteral("if (typeof %1 === 'function') %1(%2);").arg(function, literals.join(QLatin1Char(','))));
}

void DWPPaySheetWebBridge::handleStorePageCommand(const QString& command, const QVariantMap& query)
{
    if (m_host.hasEnded())
        return;
    if (command.compare(u"setInclusionForObjectAtKeyPath", Qt::CaseInsensitive) == 0)
        setInclusionForObjectAtKeyPath(query);
    else if (command.compare(u"showAdditionalPaymentMethods", Qt::CaseInsensitive) == 0)
        showAdditionalPaymentMethods();
    else if (command.compare(u"ignore", Qt::CaseInsensitive) == 0)
        return;
    else if (command.compare(u"openURLInBrowser", Qt::CaseInsensitive) == 0) {
        const QUrl url(dw::payment::stringByReplacingURLPercentEscapes(query.value(QStringLiteral("url")).toString()));
        dw::openURLOrSayWhyNot(url, m_host.sheetWindow());
    } else
        qCWarning(lcPayment).noquote() << QStringLiteral("illegal or unimplemented call: [%1:]").arg(command);
}

void DWPPaySheetWebBridge::setInclusionForObjectAtKeyPath(const QVariantMap& query)
{
    const QString included = query.value(QStringLiteral("included")).toString().toLower();
    const QString path = query.value(QStringLiteral("objectPath")).toString();
    if (path.isEmpty() || !m_host.transaction() || !m_host.transaction()->shoppingCart())
        return;
    bool state = false;
    if (included == u"true" || included == u"yes")
        state = true;
    else if (included != u"false" && included != u"no")
        return;
    const auto& cart = m_host.transaction()->shoppingCart();
    cart->setInclusionOfSaleItemAtKeyPath(path, state);
    const QString selected = QStringLiteral("selected");
    if (state) {
        runScript(QStringLiteral("addClassName"), {QStringLiteral("item_") + path, selected, QStringLiteral("true")});
        DWPSaleItemGroupPtr group;
        const DWPSaleItemPtr item = cart->saleItemAtKeyPath(path, &group);
        if (item && group && group->selectionType() == DWPRadioSelectionType) {
            const QString groupIndex = path.section(QLatin1Char('.'), 0, 0);
            for (const DWPSaleItemPtr& other : group->fullItems())
                if (other->uniqueID() != item->uniqueID())
                    runScript(QStringLiteral("removeClassName"),
                              {QStringLiteral("item_") + groupIndex + QLatin1Char('.') + other->uniqueID(), selected,
                               QStringLiteral("true")});
        }
    } else {
        runScript(QStringLiteral("removeClassName"),
                  {QStringLiteral("item_") + path, selected, QStringLiteral("true")});
    }
    updateMiniStoreDisplay();
}

void DWPPaySheetWebBridge::showAdditionalPaymentMethods()
{
    if (m_alternatePaymentMethodsHTML.isEmpty())
        return;
    m_isShowingAlternatePaymentMethods = true;
    ++m_bomPageGeneration;
    m_bomWebView->setHtml(m_alternatePaymentMethodsHTML, QUrl());
    m_steps->configurePrevBtnAtStep();
    m_steps->configureNextBtnAtStep();
}

void DWPPaySheetWebBridge::displayPaymentFrame()
{
    const QByteArray request = DWPXmlGenerator::createTransactionXML(*m_host.transaction());
    const QUrl gateway = m_host.gatewayURL();
    const QPointer<const QObject> guard(this);
    struct Created
    {
        DWPError error;
        QString transactionID;
        QUrl page;
        QString notKept; // why the purchase could not be kept on disk
    };
    auto created = std::make_shared<Created>();
    // Quitting cuts the exchange short; its answer is dropped then anyway.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto work = [created, stop, gateway, request] {
        DWPServerConnection connection(gateway);
        connection.setCancelFlag(stop.get());
        const QByteArray answer = connection.handleRequestWithXML(request, &created->error);
        if (!answer.isNull() && created->error.isNull())
            created->transactionID = DWPXmlExtractor::transactionIdFromCreateResponse(answer, &created->error);
        if (created->transactionID.isEmpty() || !created->error.isNull())
            return;
        // From here the buyer may pay on the gateway's page: whatever becomes of the program, the
        // next start asks the gateway what became of the purchase. A purchase that cannot be kept
        // gets no payment page.
        if (!DWPUnsettledPurchases::remember(created->transactionID, DWPUnsettledPurchases::Stage::PaymentPage,
                                             &created->notKept))
            return;
        created->page = connection.iFrameURLForTransactionID(created->transactionID, &created->error);
    };
    dw::runInBackground(
        guard, work,
        [this, created] {
            const DWPError& error = created->error;
            const QString& transactionID = created->transactionID;
            const QUrl page = created->page;
            if (m_host.hasEnded())
                return;
            if (!transactionID.isEmpty())
                qCInfo(lcPayment).noquote() << QStringLiteral("created transaction: %1").arg(transactionID);
            m_host.transaction()->setTransactionID(transactionID);
            if (!created->notKept.isNull()) {
                // No page was shown: the gateway takes its transaction back.
                m_steps->cancelTransaction();
                m_host.postNotificationForError(
                    DWPError(DWPLocalized("This computer could not keep a record of your purchase (%1), so the "
                                          "payment page was not opened. Nothing was charged.")
                                 .arg(created->notKept),
                             QStringLiteral("the unsettled purchase could not be kept")));
                return;
            }
            if (!error.isNull()) {
                m_host.postNotificationForError(error);
                return;
            }
            if (m_steps->step() != 2 || !page.isValid())
                return;
            m_requests.reset();
            showPaymentWait(QString());
            usePaymentPage();
            m_steps->paymentPageShown();
            m_webView->load(page);
            m_webStack->setCurrentIndex(1);
        },
        stop);
}

namespace {

// Whether a request of the payment page (or of a page it leads to, or of their frames) may carry
// anything to a server at all. What only draws the page (images, style sheets, fonts, its icon)
// never does; anything else may, however it is sent (a form, a script's request or its <script
// src> GET, a frame's address, an event stream, a socket, a reload), and so may a body, whatever
// the type of its request. Whether it may carry the buyer's "Pay now" is DWPPaymentPageRequests's
// to judge.
bool mayCarrySomething(const QWebEngineUrlRequestInfo& info)
{
    const QByteArray method = info.requestMethod().toUpper();
    if (method != "GET" && method != "HEAD")
        return true;
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return false;
    default:
        return true;
    }
}

} // namespace

bool DWPPaySheetWebBridge::paymentPageRequest(const QWebEngineUrlRequestInfo& info)
{
    // Counted as it leaves: what is kept back never reached the gateway.
    const auto passes = [this, &info] {
        ++m_requestsSeen[QString::fromLatin1(info.requestMethod().toUpper()) + u' ' + info.requestUrl().path()];
        return true;
    };
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    // The main frame sent on elsewhere: the gateway has had what it sent.
    if (mainFrame && info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeRedirect &&
        m_requests.mayPayNowBeOut())
        m_steps->askPaymentStateNow();
    if (!mayCarrySomething(info))
        return passes();
    const QByteArray method = info.requestMethod();
    QUrl url = info.requestUrl();
    const std::optional<DWPPaymentPageRequests::Body> body = takeToldBody(method, url);
    using Judgement = DWPPaymentPageRequests::Judgement;
    const Judgement judgement = m_requests.judge(method, url, body);
    // The main frame's request leaves for a document the buyer has not touched yet (one the gateway
    // sends on, a reload): what that one sends on its own will be its own.
    const auto leaves = [this, mainFrame, &passes] {
        if (mainFrame)
            m_requests.documentBegins();
        return passes();
    };
    if (judgement == Judgement::PagesOwn) {
        m_requests.leavesAsPagesOwn(method, url, mainFrame, body);
        return leaves();
    }
    // Nothing that may pay leaves a page that has not been shown yet (the blank stand-in), that has
    // ended, or whose end waits for the gateway's word: the purchase may be aborted then.
    if (m_host.hasEnded() || !m_steps->isPaymentPageShown()) {
        const QString host = dw::payment::hostForLog(url);
        qCWarning(lcPayment).noquote()
            << QStringLiteral("a request of the ended payment page to %1 was kept back").arg(host);
        return false;
    }
    if (judgement == Judgement::KeepBack) {
        repeatKeptBack(url);
        return false;
    }
    // Kept on disk before it may leave; what cannot be kept does not leave.
    if (!m_steps->keepAsPossiblyPaid())
        return false;
    m_requests.count(method, url, mainFrame, body);
    m_steps->payNowOutChanged();
    // The gateway is asked at once: its "unpaid" gives the page back to the buyer (and lets a
    // repeat go), its "pending" or "paid" keeps what was sent from leaving again.
    m_steps->askPaymentStateNow();
    return leaves();
}

std::optional<DWPPaymentPageRequests::Body> DWPPaySheetWebBridge::takeToldBody(const QByteArray& method, QUrl& url)
{
    // The page's call told its request's name and body at the end of the request's fragment, after
    // this page's tag; a redirect keeps the fragment, and a GET that follows a redirect carries no
    // body.
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    const QString tag = m_bodyTag + u'=';
    const qsizetype at = m_bodyTag.isEmpty() ? -1 : fragment.lastIndexOf(tag);
    if (at < 0)
        return std::nullopt;
    const QString told = fragment.mid(at + tag.size());
    const QString pagesOwn = fragment.left(at);
    url.setFragment(pagesOwn.isEmpty() ? QString() : pagesOwn);
    const QByteArray verb = method.toUpper();
    // The name the sheet's script gives is short; anything else there was not told by it.
    const qsizetype dot = told.indexOf(u'.');
    if (verb == "GET" || verb == "HEAD" || dot <= 0 || dot > kToldNameLength ||
        told.size() - dot - 1 > kToldBodyHexLength)
        return std::nullopt;
    // Unsealed as the page's script sealed it (in usePaymentPage()), and checked: a page that
    // replaced what the script calls (a typed array, a number's text) leaves a body that is not the
    // one sent, which is then not told.
    const QString name = told.left(dot);
    const QByteArray check = told.mid(dot + 1, 32).toLatin1();
    if (told.mid(dot + 1 + 32, 1) != u".")
        return std::nullopt;
    QByteArray text = QByteArray::fromHex(told.mid(dot + 1 + 33).toLatin1());
    for (qsizetype block = 0; block * 32 < text.size(); ++block) {
        const QByteArray pad = QMessageAuthenticationCode::hash(name.toUtf8() + ':' + QByteArray::number(block),
                                                                m_bodyKey, QCryptographicHash::Sha256);
        for (qsizetype i = block * 32; i < std::min(block * 32 + 32, text.size()); ++i)
            text[i] = char(text[i] ^ pad[i - block * 32]);
    }
    const QByteArray expected =
        QMessageAuthenticationCode::hash(name.toUtf8() + ":check:" + text, m_bodyKey, QCryptographicHash::Sha256);
    if (expected.left(16).toHex() != check)
        return std::nullopt;
    const DWPPaymentPageRequests::Body body = DWPPaymentPageRequests::bodyOf(text);
    const QString address = QString::fromLatin1(verb) + u' ' + url.toString(QUrl::RemoveFragment | QUrl::FullyEncoded);
    // A name is the script's for one request. Told again, it is that request sent on by a redirect
    // (the fragment follows it) elsewhere with the same body; told again at the same address, or
    // with another body, it is not the script's telling (a name the page read in its timings and
    // sent with a body of its own, a frame whose builtins the page changed before its document
    // came): what such a request carries is not known, and neither is what its answers answered.
    const auto known = m_toldBodies.find(name);
    if (known != m_toldBodies.end()) {
        const bool redirected = known->body && known->address != address && known->body->retry == body.retry &&
                                known->body->form == body.form;
        if (!redirected) {
            known->body.reset();
            return std::nullopt;
        }
        known->address = address;
        return body;
    }
    // Remembered by its name for its answer; a page sends a few a second at most.
    m_toldNames.enqueue(name);
    if (m_toldNames.size() > kToldBodiesKept)
        m_toldBodies.remove(m_toldNames.dequeue());
    m_toldBodies.insert(name, Told{.body = body, .address = address});
    return body;
}

bool DWPPaySheetWebBridge::takeAnswersBody(QUrl& url, std::optional<DWPPaymentPageRequests::Body>& body) const
{
    body.reset();
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    const QString tag = m_bodyTag + u'=';
    const qsizetype at = m_bodyTag.isEmpty() ? -1 : fragment.lastIndexOf(tag);
    if (at < 0)
        return true;
    const QString name = fragment.mid(at + tag.size());
    const auto told = name.size() > kToldNameLength ? m_toldBodies.cend() : m_toldBodies.constFind(name);
    url.setFragment(QString());
    // A request of a name not remembered, or told of two requests, is not known to be any counted one's.
    if (told == m_toldBodies.cend() || !told->body)
        return false;
    body = told->body;
    return true;
}

void DWPPaySheetWebBridge::repeatKeptBack(const QUrl& url)
{
    qCWarning(lcPayment).noquote()
        << QStringLiteral("a request to %1 sent again before the gateway said the purchase is unpaid was kept back")
               .arg(dw::payment::hostForLog(url));
    // The page may say its request failed: the buyer reads what became of it. The longer words that
    // name the transaction stay once shown. What was kept back may be the page's own (a keep-alive
    // while the gateway is slow to answer): the words claim no payment.
    if (!isPaymentWaitShown())
        showPaymentWait(DWPLocalized("The payment page sent again what may be your payment before our server said "
                                     "what became of it the first time, so it was not sent again. We are asking our "
                                     "server what became of it."));
    m_steps->askPaymentStateNow();
}

void DWPPaySheetWebBridge::gatewaySaid(DWPPaymentPageRequests::Word word, quint64 covering)
{
    m_requests.gatewaySaid(word, covering);
    // An "unpaid" may have overtaken a request whose answer has not shown yet: the page tells which
    // answers came, and the gateway is asked again after them. While a payment is under way, what
    // the page sends anew where an answered request went asks after it (a bank's status poll).
    if (m_requests.awaitsAnAnswer())
        collectPageAnswers();
}

void DWPPaySheetWebBridge::collectPageAnswers()
{
    if (!m_paymentPage)
        return;
    const QPointer<DWPPaySheetWebBridge> guard(this);
    const QPointer<QWebEnginePage> page(m_paymentPage);
    const auto shown = [guard, page](const QVariant& result) {
        if (!guard || !page || guard->m_paymentPage != page || guard->m_host.hasEnded())
            return;
        // Only addresses, matched against what was counted; nothing else of the page is read.
        bool any = false;
        const QVariantMap lists = result.toMap();
        std::optional<DWPPaymentPageRequests::Body> body;
        for (const QVariant& name : lists.value(QStringLiteral("answered")).toList()) {
            QUrl url(name.toString());
            if (guard->takeAnswersBody(url, body))
                any = guard->m_requests.answered(url, body) || any;
        }
        for (const QVariant& name : lists.value(QStringLiteral("shown")).toList()) {
            QUrl url(name.toString());
            if (guard->takeAnswersBody(url, body))
                guard->m_requests.showed(url, body);
        }
        if (!any)
            return;
        qCDebug(lcPayment) << "the payment page showed the answer to a request it sent";
        guard->m_steps->askPaymentStateNow();
    };
    m_paymentPage->runJavaScript(QStringLiteral("typeof dwpAnswers === 'function' ? dwpAnswers() : {}"),
                                 QWebEngineScript::ApplicationWorld, shown);
}

void DWPPaySheetWebBridge::showPaymentWait(const QString& text)
{
    m_paymentWaitText->setText(text);
    m_paymentWaitText->setVisible(!text.isEmpty());
    Q_EMIT paymentWaitShown(text);
}

bool DWPPaySheetWebBridge::isPaymentWaitShown() const
{
    return !m_paymentWaitText->text().isEmpty();
}

bool DWPPaySheetWebBridge::paymentPageNavigation(const QUrl& url, bool leavesThePage, bool redirected)
{
    // Before the gateway's page is shown (the blank stand-in) and after it has ended there is nothing
    // to keep.
    if (m_host.hasEnded() || m_steps->step() != 2 || !m_steps->isPaymentPageShown())
        return true;
    using Judgement = DWPPaymentPageRequests::Judgement;
    const Judgement judgement = leavesThePage ? m_requests.judgeNavigation(url) : Judgement::PagesOwn;
    if (judgement == Judgement::KeepBack && !redirected) {
        // A form sent again, or a frame sent again to the address it waits on, before the gateway
        // said the purchase is unpaid would send the payment twice: the first goes on alone.
        repeatKeptBack(url);
        return false;
    }
    // The card popup holds the payment half done; the return link says it is done.
    const QString returnPrefix = dw::payment::easydebitURL().toString() + QStringLiteral("?msgType=return&");
    const bool returned = url.toString().startsWith(returnPrefix);
    if (judgement == Judgement::Counts || returned ||
        url.toString().startsWith(dw::payment::cardPopupURL().toString())) {
        // Kept on disk before it may leave; what cannot be kept does not leave.
        if (!m_steps->keepAsPossiblyPaid())
            return false;
    }
    if (returned)
        QTimer::singleShot(0, this, &DWPPaySheetWebBridge::goOnAfterPayment);
    return true;
}

void DWPPaySheetWebBridge::goOnAfterPayment()
{
    if (m_host.hasEnded() || m_steps->step() != 2)
        return;
    // The payment is done: a window animation still running delays the last step, never drops it.
    if (m_steps->isWindowResizing() || m_steps->isChangingStep()) {
        QTimer::singleShot(100, this, &DWPPaySheetWebBridge::goOnAfterPayment);
        return;
    }
    m_steps->nextAction();
}

void DWPPaySheetWebBridge::paymentPageLoaded(const QUrl& url, const QString& html)
{
    if (m_host.hasEnded() || m_steps->step() != 2)
        return;
    QString text = html;
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const QString returnLink =
        QStringLiteral("<a href=\"") + dw::payment::easydebitURL().toString() + QStringLiteral("?msgType=return&");
    if (text.contains(returnLink)) {
        m_host.postNotification(DWPUserDidCompleteTransactionInternal);
        fitWindowToPaymentPage();
        m_steps->setPageLetsGoBack(false);
    } else if (dw::containsHTML(html)) {
        // Going back is offered only while nothing may have left the page.
        m_steps->setPageLetsGoBack(true);
    } else {
        // Tell the gateway what its payment page showed.
        QUrl report = m_host.gatewayURL();
        report.setQuery(QStringLiteral("expercashErrorMsg=") + QString::fromLatin1(QUrl::toPercentEncoding(html)));
        auto stop = std::make_shared<std::atomic<bool>>(false);
        dw::runInBackground(
            [report, stop] {
                dw::HttpRequest request = storePageRequest();
                request.url = report.toString(QUrl::FullyEncoded);
                request.cancel = stop.get();
                (void)dw::HttpClient().send(request);
            },
            stop);
        qCWarning(lcPayment).noquote()
            << QStringLiteral("payment page ended: %1 returned no HTML").arg(dw::payment::hostForLog(url));
        m_steps->paymentPageEnded(DWPPaySheetStepPresenter::PageEnd::Failure);
    }
}

void DWPPaySheetWebBridge::storePagePriceChanged(const QString& key)
{
    const std::optional<qint64> previousPrice = m_lastFinalPrice;
    if (key == u"finalPrice")
        m_lastFinalPrice = m_host.transaction()->finalPrice();
    if (m_steps->step() != 0)
        return;
    if (key == u"finalPrice") {
        // The mini store writes its totals in place; the item prices follow the VAT duty below.
        if (m_bomBodyId == u"DWP_MiniStore") {
            updateMiniStoreDisplay();
            return;
        }
        if (!previousPrice || (*previousPrice == *m_lastFinalPrice && *m_lastFinalPrice != 0))
            return;
    }
    // Every item's price depends on the VAT duty and the currency: the page is built anew. A country
    // change always announces the VAT duty, so a new currency gets here as well.
    if (m_hasAllDWPaymentData && !m_isShowingAlternatePaymentMethods)
        scheduleDisplayBOM();
}
