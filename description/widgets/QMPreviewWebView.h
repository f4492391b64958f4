#pragma once
// The web view of the listing preview: shows the page the preview generator made, through a URL
// scheme of our own ("qmpreview", registered before the application object exists), so that the
// page's local pictures load and the page may be of any size.
//
// Each page load has a generation. After a preview page has loaded the view publishes its channel
// objects (its own port for the page's editing script, and whatever the document registered) on a
// web channel to that page only, and calls the page's script to connect; everything the page says
// carries the generation it was given, and what an older page says, or answers to a script run
// before the page changed, is dropped.
//
// Clicked links never navigate the view: "qminternal" addresses go to the delegate, http, https
// and mailto addresses to the desktop, anything else nowhere. Pictures and files dropped on a
// picture of the page go to the delegate as files: picture files as they are, a picture dragged
// from a browser or a picture viewer (TIFF, PNG or JPEG data, or a picture of this program) written
// to a temporary file first; what brings no picture (an address of a page) is refused with a
// message. The context menu keeps the editing entries and lets the delegate add its own.
//
//     auto* view = new QMPreviewWebView(parent);
//     view->setDelegate(document);
//     view->registerChannelObject(QStringLiteral("QuillmartScriptObject"), bridge);
//     view->loadPreviewHTML(generator->htmlPreview());
//
// Main thread.
//
// The preview's web view (QMPreviewWebView, description/widgets/, library description_widgets with
// the HTML editor and the format toolbar) loads each page from our scheme "qmpreview://<view
// token>/<load generation>", registered as the library loads (before any application object) and
// allowed to show local files. The token is the host, so that all loads of one view share an origin
// and stay in one page process (a new origin per load starts a process each time, which takes
// seconds). Links never navigate the view: "qminternal:" addresses go to the delegate (also a
// registered scheme, whose loads are refused), http, https and mailto to the desktop, anything else
// nowhere; the page has no frames. The page runs only its own script: its template carries a
// Content-Security-Policy (no frames, objects, inline handlers or scripts but those with the page's
// nonce, scriptNonce of the preview generator, new for every page). The editing script and the web
// channel live in an isolated world (QWebEngineScript::ApplicationWorld: the view injects
// qwebchannel.js and "previewJavascript" there, runs every script of its own there and sets the
// channel for that world only), so nothing in the page's own world, where a description's content
// would run, reaches QMPreviewPagePort or the bridge. The web channel is set on the page once, before
// the first load, and stays for the view's life (set and taken away around loads, the engine's
// transport went while a frame of the next page still reached for it); the page's script connects
// when the view asks it to, once a preview page has loaded, and every call it makes carries its load
// generation, so that what an older page says (or answers to a script run before the page changed)
// is dropped.

#include <QKeySequence>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMPreviewPagePort;
class QMPreviewWebView;
class QWebChannel;

// What lies at a point of the page.
struct QMPreviewPointInfo
{
    QPoint position;      // in the view
    bool isImage = false; // an image element
    QString source;       // its address
    bool inDescription = false;
    bool editable = false;
};

class QMPreviewWebViewDelegate
{
public:
    virtual ~QMPreviewWebViewDelegate() = default;
    // An address of the scheme "qminternal" clicked in the page.
    virtual void previewWebViewHandleInternalURL(QMPreviewWebView* view, const QUrl& url) = 0;
    // Picture files (file addresses) dropped on an image of the page whose address is `target`.
    virtual void previewWebViewDidDropURLs(QMPreviewWebView* view, const QList<QUrl>& urls, const QString& target) = 0;
    // A picture of the page (its address in the page, `picture`) dragged onto another image of the
    // page (`target`): the seller moves it. What the engine hands over with such a drag (a file of
    // the shown copy's bytes) is no picture of the seller's, and never reaches previewWebViewDidDropURLs.
    virtual void previewWebViewDidMovePicture(QMPreviewWebView* view, const QString& picture,
                                              const QString& target) = 0;
    // The context menu at a point, holding the page's standard entries, before it is shown.
    virtual void previewWebViewWillShowContextMenu(QMPreviewWebView* view, QMenu* menu,
                                                   const QMPreviewPointInfo& info) = 0;
};

class QMPreviewWebView : public QWebEngineView
{
    Q_OBJECT

public:
    static const QString kPreviewScheme;  // "qmpreview"
    static const QString kInternalScheme; // "qminternal"

    explicit QMPreviewWebView(QWidget* parent = nullptr);
    ~QMPreviewWebView() override;

    void setDelegate(QMPreviewWebViewDelegate* delegate) { m_delegate = delegate; }
    QMPreviewWebViewDelegate* delegate() const { return m_delegate; }

    // Loads a page made by the preview generator; a new load generation begins. The scroll
    // position of the old page is restored on the new one. While a page loads, the page asked for
    // waits until that load has ended (a newer one asked for meanwhile takes its place): two
    // loads under way at once may both be dropped by the engine.
    void loadPreviewHTML(const QString& html);
    int loadGeneration() const { return m_generation; }
    // The current page's script has connected to the channel (the page is editable from then on).
    bool isPageConnected() const { return m_connected; }
    // The address of the current preview page.
    QUrl previewURL() const;
    // The page's HTML as loaded last.
    const QString& previewHTML() const { return m_html; }

    // An object the page's script reaches under `name` once it has connected (not owned; it must
    // outlive the view or be unregistered). Register before loading.
    void registerChannelObject(const QString& name, QObject* object);

    // Runs script in the current page. The callback is dropped when another page began loading
    // meanwhile.
    void runScript(const QString& script);
    void runScript(const QString& script, std::function<void(const QVariant&)> callback);
    // A script literal for a value (text, number, flag, map, list): no text can end it.
    static QString scriptLiteral(const QVariant& value);
    // "object.method(arg, ...)" with the arguments as literals.
    static QString scriptCall(const QString& function, const QVariantList& arguments);

    // What lies at a point of the view (answered after a round trip to the page).
    void pointInfoAt(const QPoint& position, std::function<void(const QMPreviewPointInfo&)> callback);

    // Paste, select-all, undo and redo typed in the page (and undo and redo from the Edit menu)
    // reach this handler first (Qt WebEngine would handle them itself); it answers whether it
    // took the command. Undo and redo it leaves go to the page's own history. The web engine
    // never sees a key the handler may take, not even at its shortcut check: a command it noted
    // there would ride along with the next key that reaches it (the Ctrl of Ctrl+S pasted again).
    using EditingShortcutHandler = std::function<bool(QKeySequence::StandardKey)>;
    void setEditingShortcutHandler(EditingShortcutHandler handler) { m_shortcutHandler = std::move(handler); }

    // For the page's port: whether a message of that generation comes from the current page.
    bool acceptsGeneration(int generation) const { return m_connected && generation == m_generation; }
    void pageDidConnect(int generation, const QStringList& editableIdentifiers);

public Q_SLOTS:
    // Edit ▸ Undo and Redo while the page has the focus, as Ctrl+Z and Ctrl+Shift+Z typed in it.
    void undo();
    void redo();

Q_SIGNALS:
    void previewLoadStarted();
    // The page being loaded has reached the renderer (its first progress past the start): what
    // is left is the renderer's, and the GUI thread mostly waits for it. Once per load.
    void previewLoadUnderWay();
    void previewLoadFinished(bool ok);
    // The page's script connected; the page's editable title and subtitle places are listed.
    void pageConnected(const QStringList& editableIdentifiers);
    // The page's editing script (current page only).
    void fieldDidChange(const QString& identifier, const QVariant& text);
    void descriptionDidChange(const QString& html);
    void descriptionEditingRequested();
    void selectionDidChange(const QVariantMap& state);
    void currentElementDidChange(const QString& identifier);
    void inputRefused();
    // Text refused because the title ("title") or subtitle ("subTitle") would pass its limit.
    void lengthRefused(const QString& key);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class Page;
    friend class Page;
    friend class QMPreviewWebViewForTesting;

    bool handleNavigation(const QUrl& url, int type, bool isMainFrame);
    void startLoad(const QString& html);
    // The load under way has ended: loads the page waiting for it, if any (and answers whether).
    bool loadWaitingPage();
    void loadingChanged(const QUrl& url, int status);
    void publish();
    void watchChild(QObject* child);
    bool handleDrag(QEvent* event);
    // The drop of these files, and of what was dragged with them that brought no picture (`refused`).
    // `written` stands for the files the drop wrote itself: they go with it, once the delegate had
    // them (it keeps a copy of its own) or the answer is dropped with the page.
    void dropAtPoint(const QList<QUrl>& urls, bool refused, const QPoint& position,
                     std::shared_ptr<const void> written = {});
    // Whether a drag began in this view's window (a picture of the page, dragged by the seller).
    bool isDragFromThisWindow(const QObject* source) const;
    bool handleKey(QEvent* event);
    bool commitCharactersBeyondTheBasicPlane(QObject* target, QEvent* event);

    QMPreviewWebViewDelegate* m_delegate = nullptr;
    // The page's address of the picture the seller drags in the page, asked of the page when the
    // drag enters; empty for a drag of anything else.
    QString m_pageDragPicture;
    Page* m_page = nullptr;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<QMPreviewPagePort> m_port;
    QString m_token;
    QString m_html;
    int m_generation = 0;
    // A load has begun and not yet ended; the newest page asked for meanwhile.
    bool m_loading = false;
    bool m_underWay = false;
    std::optional<QString> m_waitingHTML;
    bool m_connected = false;
    QPointF m_savedScrollPosition;
    EditingShortcutHandler m_shortcutHandler;
};
