#pragma once
// The document's preview: the web view with its page, the HTML editor and the format toolbar, and
// the document's roles towards them (the web view's delegate for internal commands, the context
// menu and dropped pictures; the editor's delegate for the title limit and the question before a
// description is first edited). It also watches the listing: a change of a key that the page
// shows reloads the page (once per turn of the event loop, however many keys changed); the title
// and subtitle are updated in the page without a reload.
//
// One per document, a child of it, made when the window is set up; its code lives in
// QMBDocument+Observation.cpp, QMBDocument+WebView.cpp and QMBDocument+WebEditingDelegate.cpp.
// Web pages need a display: under the offscreen platform (the plain tests) no web view is made and
// the preview area says so. Main thread.
//
// The document's preview (QMBDocumentPreview, shell/, a child of the document, its code in
// QMBDocument+Observation.cpp, +WebView.cpp and +WebEditingDelegate.cpp) makes the web view, the
// editor, the format toolbar and the script bridge (QMBWebViewScriptObject, the page's only way
// into the program: eight operations, no properties). A change of a watched key reloads the page on
// the next turn of the event loop (changes in one turn make one page); title and subtitle are set
// in the page without a reload; a reload by itself does not mark the document edited. The page is
// composed on the main thread, where the listing lives, and what the sanitizer has to parse for it
// is parsed on a worker (QMSanitizerAnswers), one at a time per window, before the page is
// composed again and loaded; meanwhile the page shown stays in use. A page that a newer request
// replaced is dropped, and so is one made while the listing changed without a reload (a
// description or title typed in the page shown): it is made again from the listing as it is. Addresses
// that come from the page are turned into the listing's own picture addresses before the document
// sees them; a file that is no listing picture is taken only from the program's temporary folder
// and only when it reads as a picture. Under the offscreen platform (the plain tests) no web view
// is made. Menu select-all and paste reach the editor through the application's
// QMBDescriptionEditorRoute.

#include "description/widgets/QMPreviewWebView.h"
#include "description/widgets/QMWebEditor.h"
#include "description/widgets/QMWebViewFormatToolbar.h"

#include "DWKit/widgets/QMProgressView.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>

class QMBDocument;
class QMBWebViewScriptObject;
class QMEbayImage;
class QMEbayItem;
class QMPreviewGenerator;
class QMSanitizerAnswers;
class QMWebViewFormatController;
class QTimer;

class QMBDocumentPreview : public QObject, public QMPreviewWebViewDelegate, public QMWebEditorDelegate
{
    Q_OBJECT

public:
    explicit QMBDocumentPreview(QMBDocument* document);
    ~QMBDocumentPreview() override;

    // Whether this process can show web pages (not under the offscreen platform).
    static bool canShowWebPages();

    // Makes the web view, the editor and the format toolbar and puts them into the document's areas.
    void setUp();

    QMPreviewWebView* webView() const { return m_webView; }
    QMWebEditor* editor() const { return m_editor; }
    QMWebViewFormatToolbar* toolbar() const { return m_toolbar; }
    QMBWebViewScriptObject* scriptObject() const { return m_scriptObject; }
    // The format toolbar's controller; null without a display.
    QMWebViewFormatController* formatController() const;
    // The generator of the page shown now; null before the first page.
    const std::shared_ptr<QMPreviewGenerator>& generator() const { return m_generator; }
    // A page asked for is being made (its parses on a worker); the page shown is an older one.
    bool isMakingPage() const { return m_reloadScheduled || m_composing != nullptr; }
    // The listing's picture that the page shows under an address, or null.
    std::shared_ptr<QMEbayImage> pictureForPageAddress(const QString& address) const;
    // Whether the page shows every picture: it was made with every picture's copy (none as a
    // placeholder) and has loaded. True when there is no page (no web view).
    bool showsAllPictures() const;
    // Runs the document command that an internal address of the page ("qminternal:") names:
    // "setCurrentItemConditionTo_N" sets the condition; any other last path component, each "_"
    // read as ":", is a selector of the document's command table that the page may name, with the
    // address's "parameter"; anything else is logged with a beep.
    void handleInternalURL(const QUrl& url);

    // The page is made again on the next turn of the event loop (requests in between are one).
    void scheduleReload();
    // The page is made now: composed here from the listing, and loaded at once unless the
    // sanitizer has something to parse; that is parsed on a worker and the page is loaded when
    // it comes back (a page that a newer request replaced, or that a change of the listing made
    // meanwhile would contradict, is dropped and made again).
    void reloadNow();
    // The files of the pictures of a document just opened are written: the page shown takes the
    // copies made of them, and those still to come as they come (a page asked for is made now).
    void pictureFilesReady();
    // The picture's preview copy is in the cache: where the page shows a placeholder for it, the
    // copy takes its place without the page being made again.
    void showMadeCopy(const QMEbayImage& picture);
    // showMadeCopy() once a copy asked for has come; a copy that the cache did not take has the
    // page made again.
    void pictureCopyCame(const QMEbayImage& picture);
    int pagesLoaded() const { return m_pagesLoaded; }

    // Observation.
    void startObserving(const std::shared_ptr<QMEbayItem>& item);
    void stopObserving(const std::shared_ptr<QMEbayItem>& item);

    // The text selected in the page, as the page reported it last.
    QString selectedText() const;

    // QMPreviewWebViewDelegate
    void previewWebViewHandleInternalURL(QMPreviewWebView* view, const QUrl& url) override;
    void previewWebViewDidDropURLs(QMPreviewWebView* view, const QList<QUrl>& urls, const QString& target) override;
    void previewWebViewDidMovePicture(QMPreviewWebView* view, const QString& picture, const QString& target) override;
    void previewWebViewWillShowContextMenu(QMPreviewWebView* view, QMenu* menu,
                                           const QMPreviewPointInfo& info) override;

    // QMWebEditorDelegate
    void editorTitleDidChangeForItem(QMWebEditor* editor, QMEbayItem& item) override;
    std::optional<qsizetype> maxTitleLengthForEditor(QMWebEditor* editor) override;
    std::optional<qsizetype> maxSubtitleLengthForEditor(QMWebEditor* editor) override;
    std::optional<bool> editorShouldChangeDescriptionForItem(QMWebEditor* editor, QMEbayItem& item) override;

Q_SIGNALS:
    // A copy took its placeholder's place in the page shown.
    void pictureShown();

private:
    // The copies that came while the page shown was loading, handed to it once it has connected.
    void showMadeCopiesInPage();
    void itemKeyChanged(const QString& key);
    void watchShippingOptions();
    void composePage();
    void showPage(const QString& page);
    void showProgressSoon();
    void hideProgress();

    QMBDocument* m_document;
    QMBWebViewScriptObject* m_scriptObject;
    QPointer<QMPreviewWebView> m_webView;
    QPointer<QMWebEditor> m_editor;
    QPointer<QMWebViewFormatToolbar> m_toolbar;
    QPointer<QMProgressView> m_progress;
    QTimer* m_progressDelay = nullptr;
    std::shared_ptr<QMPreviewGenerator> m_generator;
    // The page being made: its generator, the sanitizer's answers (kept from page to page, so that
    // an unchanged description is not parsed again), whether a worker is answering, how many
    // times it was composed, and the count of listing changes when it was begun.
    std::shared_ptr<QMPreviewGenerator> m_composing;
    std::shared_ptr<QMSanitizerAnswers> m_answers;
    bool m_answering = false;
    int m_compositions = 0;
    quint64 m_listingChanges = 0;
    quint64 m_changesWhenComposing = 0;
    std::shared_ptr<QMEbayItem> m_observedItem;
    // The last value seen of each observed field that holds a plain value.
    QHash<QString, QVariant> m_plainValues;
    QMetaObject::Connection m_shippingConnection;
    bool m_reloadScheduled = false;
    // Set while the editor itself turns the description into HTML: that change needs no new page.
    bool m_convertingDescription = false;
    int m_pagesLoaded = 0;
};
