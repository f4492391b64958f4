// The document's preview web view: setting it up, its internal commands, its context menu and the
// pictures dropped on it.
#include "shell/QMBDocument.h"

#include "shell/QMBApplication.h"
#include "shell/QMBDocumentArea.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMBWebViewScriptObject.h"

#include "description/DesignChooser/QMDesignFlowUIController.h"
#include "description/QMDesignTemplateManager.h"
#include "description/QMPreviewGenerator.h"
#include "description/QMSanitizerAnswers.h"
#include "description/widgets/QMTextBlockWindow.h"
#include "description/widgets/QMWebViewFormatController.h"
#include "description/widgets/QMWebViewFormatToolbar.h"

#include "DWKit/QMLog.h"
#include "DWKit/widgets/QMProgressView.h"
#include "platform/core/URLQuery.h"

#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/widgets/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace {

// Select-all and paste chosen from the menus, when aimed at the front document's preview, go to
// that document's editor (the keys typed in the page reach it through the view itself).
class PreviewEditorRoute final : public QMBDescriptionEditorRoute
{
public:
    bool isFrontDescriptionView(QObject* target) const override
    {
        QMBDocument* document = QMBDocumentController::sharedDocumentController().currentDocument();
        QWidget* view = document ? document->auctionWebView() : nullptr;
        auto* widget = qobject_cast<QWidget*>(target);
        return view && widget && (widget == view || view->isAncestorOf(widget));
    }
    void selectAll(QObject*) override
    {
        if (QMWebEditor* editor = frontEditor())
            editor->selectAll();
    }
    bool shouldPasteWithSender(QObject*) override
    {
        QMWebEditor* editor = frontEditor();
        return !editor || editor->shouldPasteWithSender();
    }

private:
    static QMWebEditor* frontEditor()
    {
        QMBDocument* document = QMBDocumentController::sharedDocumentController().currentDocument();
        return document ? document->webEditor() : nullptr;
    }
};

} // namespace

QMBDocumentPreview& QMBDocument::makePreview()
{
    if (!m_preview)
        m_preview = new QMBDocumentPreview(this);
    return *m_preview;
}

void QMBDocument::logWhenAllPicturesShow()
{
    if (m_loggedAllPicturesShown || !auctionWebView() || m_settingsPaneController->makingThumbnails() ||
        !m_preview->showsAllPictures())
        return;
    m_loggedAllPicturesShown = true;
    QMLog("the window of %@ shows all %@ pictures", displayName(), QString::number(m_item->images().size()));
}

void QMBDocument::setupWebView()
{
    makePreview().setUp();
    if (QMPreviewWebView* view = auctionWebView()) {
        connect(view, &QMPreviewWebView::pageConnected, this, &QMBDocument::logWhenAllPicturesShow);
        connect(m_preview, &QMBDocumentPreview::pictureShown, this, &QMBDocument::logWhenAllPicturesShow);
        connect(m_settingsPaneController, &QMBSettingsPaneController::pictureThumbnailMade, this,
                &QMBDocument::logWhenAllPicturesShow);
        // The listing's page first: the design carousel's OpenGL set-up would hold up the web
        // engine's work on the GUI thread. It comes once the page is under way in the renderer
        // (its first progress past the start), while the GUI thread mostly waits for the renderer
        // to lay out and draw it; at the latest once the page has loaded, or failed to.
        if (m_designFlowController) {
            m_designFlowController->holdBackCarousel();
            connect(view, &QMPreviewWebView::previewLoadUnderWay, m_designFlowController,
                    &QMDesignFlowUIController::showCarousel, Qt::SingleShotConnection);
            connect(view, &QMPreviewWebView::previewLoadFinished, m_designFlowController,
                    &QMDesignFlowUIController::showCarousel, Qt::SingleShotConnection);
        }
    }
    enableWebEditing(true);
    // The first page is begun now rather than on the next turn of the event loop: its first
    // parses then run on a worker while the window is shown, so that the page waits for fewer
    // rounds of answers once the loop runs (each comes back only after what the main thread does
    // first, such as the window's first paint: a tenth of a second under a software renderer).
    if (auctionWebView())
        m_preview->reloadNow();
    else
        updateAuctionWebViewForItem(m_item);
}

QMPreviewWebView* QMBDocument::auctionWebView() const
{
    return m_preview ? m_preview->webView() : nullptr;
}

QMWebEditor* QMBDocument::webEditor() const
{
    return m_preview ? m_preview->editor() : nullptr;
}

void QMBDocument::enableWebEditing(bool enable)
{
    if (QMWebEditor* editor = webEditor())
        editor->enableWebEditing(enable, m_item);
}

QString QMBDocument::selectedDescriptionString() const
{
    return m_preview ? m_preview->selectedText() : QString();
}

void QMBDocument::replaceDescriptionSelectionWithMarkup(const QString& markup)
{
    if (QMWebEditor* editor = webEditor())
        editor->replaceSelectionWithMarkup(markup);
}

void QMBDocumentPreview::handleInternalURL(const QUrl& url)
{
    const QString word = url.path().section(u'/', -1);
    if (word.startsWith(QStringLiteral("setCurrentItemConditionTo"))) {
        const qsizetype separator = word.indexOf(u'_');
        if (separator < 0)
            return;
        m_document->item()->setConditionID(word.mid(separator + 1).toInt());
        return;
    }
    QString selector = word;
    // Without a "parameter" the sender is the document itself, which is no parameter.
    QMBDocumentCommandSender sender;
    if (word.contains(u'_')) {
        selector.replace(u'_', u':');
        const QVariantMap query = dw::parsedQuery(url);
        if (query.contains(QStringLiteral("parameter")))
            sender.parameter = query.value(QStringLiteral("parameter")).toString();
    }
    const auto command = QMBDocument::pageCommandForSelector(selector);
    if (!command) {
        dw::consoleWrite(dw::format("could not perform selector from preview: %@", url.toString()));
        QApplication::beep();
        return;
    }
    m_document->perform(*command, sender);
}

bool QMBDocumentPreview::showsAllPictures() const
{
    if (!m_webView)
        return true;
    // The page connects once it has loaded, its pictures included; a page still being made may
    // show placeholders again.
    return m_generator && m_generator->placeholdersShown() == 0 && m_webView->isPageConnected() && !isMakingPage();
}

QMWebViewFormatController* QMBDocumentPreview::formatController() const
{
    return m_toolbar ? m_toolbar->controller() : nullptr;
}

void QMBDocument::setCurrentItemHandlingTime(const QString& days)
{
    bool ok = false;
    const int value = days.toInt(&ok);
    if (!ok || value <= 0)
        return;
    m_item->setUseDispatchTimeMax(true);
    m_item->setDispatchTimeMax(value);
}

void QMBDocument::userSelectedTextBlockFromPopup(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    QMWebEditor* editor = webEditor();
    if (!item || !editor) {
        QApplication::beep();
        return;
    }
    (void)editor->insertTextBlock(item->data().toMap());
}

void QMBDocument::showTextBlockWindow(QObject*)
{
    auto* window = new QMTextBlockWindow(this);
    window->addTextBlock();
    window->open();
}

void QMBDocument::removePrefilledProduct()
{
    m_item->setProductID(QString());
    updateAuctionWebViewForItem(m_item);
}

// QMBDocumentPreview: the views and the web view's delegate

QMBDocumentPreview::QMBDocumentPreview(QMBDocument* document)
    : QObject(document), m_document(document), m_scriptObject(new QMBWebViewScriptObject(document)),
      m_answers(std::make_shared<QMSanitizerAnswers>())
{}

QMBDocumentPreview::~QMBDocumentPreview() = default;

bool QMBDocumentPreview::canShowWebPages()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void QMBDocumentPreview::setUp()
{
    if (m_webView || !canShowWebPages())
        return;
    QMBDocumentArea* area = m_document->splitViewController()->auctionWebviewContainer();
    m_webView = new QMPreviewWebView(area);
    m_webView->setObjectName(QStringLiteral("auctionWebView"));
    m_webView->setDelegate(this);
    m_webView->registerChannelObject(QStringLiteral("QuillmartScriptObject"), m_scriptObject);
    area->setContentView(m_webView);
    connect(m_webView, &QMPreviewWebView::pageConnected, this, &QMBDocumentPreview::showMadeCopiesInPage);

    m_editor = new QMWebEditor(m_webView, this, this);
    m_editor->setUndoManager(m_document->undoManager());
    connect(m_editor, &QMWebEditor::descriptionRestoredByStep, this, &QMBDocumentPreview::scheduleReload);
    m_toolbar = new QMWebViewFormatToolbar(m_document->splitViewController()->webviewFormatToolbarView());
    m_toolbar->controller()->setWebview(m_webView);
    m_toolbar->controller()->setDelegate(m_editor);
    m_document->splitViewController()->webviewFormatToolbarView()->setContentView(m_toolbar);

    m_progressDelay = new QTimer(this);
    m_progressDelay->setSingleShot(true);
    // Most pages are there at once; the overlay is for the slow ones only, so that a quick reload
    // does not flash it.
    m_progressDelay->setInterval(300);
    connect(m_progressDelay, &QTimer::timeout, this, &QMBDocumentPreview::showProgressSoon);
    connect(m_webView, &QMPreviewWebView::previewLoadStarted, m_progressDelay, qOverload<>(&QTimer::start));
    connect(m_webView, &QMPreviewWebView::previewLoadFinished, this, &QMBDocumentPreview::hideProgress);

    static bool routeInstalled = false;
    if (!routeInstalled) {
        QMBApplication::setDescriptionEditorRoute(std::make_shared<PreviewEditorRoute>());
        routeInstalled = true;
    }
}

void QMBDocumentPreview::showProgressSoon()
{
    if (!m_webView)
        return;
    if (!m_progress) {
        m_progress = new QMProgressView(m_webView->parentWidget());
        m_progress->setObjectName(QStringLiteral("auctionWebViewProgress"));
    }
    m_progress->setGeometry(m_webView->geometry());
    m_progress->setMessage(dw::localized("Generating Preview..."));
    m_progress->show();
    m_progress->raise();
    m_progress->startProgressAnimation();
}

void QMBDocumentPreview::hideProgress()
{
    if (m_progressDelay)
        m_progressDelay->stop();
    if (m_progress) {
        m_progress->stopProgressAnimation();
        m_progress->hide();
    }
}

std::shared_ptr<QMEbayImage> QMBDocumentPreview::pictureForPageAddress(const QString& address) const
{
    return m_generator ? m_generator->pictureForPageAddress(address) : nullptr;
}

QString QMBDocumentPreview::selectedText() const
{
    return m_editor ? m_editor->selectionState().value(QStringLiteral("selectedText")).toString() : QString();
}

void QMBDocumentPreview::previewWebViewHandleInternalURL(QMPreviewWebView*, const QUrl& url)
{
    handleInternalURL(url);
}

void QMBDocumentPreview::previewWebViewDidDropURLs(QMPreviewWebView*, const QList<QUrl>& urls, const QString& target)
{
    // The drop-zone marker as the target appends.
    const QString targetAddress = target.contains(QStringLiteral("image_dropzone_marker"))
                                      ? QString()
                                      : m_scriptObject->documentAddressForPageAddress(target);
    QStringList dropped;
    for (const QUrl& url : urls) {
        const QString address = url.toString();
        if (address.isEmpty() || address.contains(QStringLiteral("image_dropzone_marker")) ||
            address.contains(QStringLiteral("inventoryImage=YES")))
            continue;
        // A picture of the page dragged onto another is the listing's own picture; a file dropped
        // from the desktop is the seller's choice.
        const auto picture = pictureForPageAddress(address);
        const QString documentAddress = picture ? m_scriptObject->documentAddressForPageAddress(address) : address;
        if (!documentAddress.isEmpty())
            dropped.append(documentAddress);
    }
    m_document->pictures().addDroppedFiles(dropped, targetAddress);
}

void QMBDocumentPreview::previewWebViewDidMovePicture(QMPreviewWebView*, const QString& picture, const QString& target)
{
    // A move takes two pictures of the listing: anything else (the drop-zone marker, a picture
    // the listing no longer holds) moves nothing and adds nothing.
    if (!pictureForPageAddress(picture) || !pictureForPageAddress(target))
        return;
    const QString source = m_scriptObject->documentAddressForPageAddress(picture);
    const QString destination = m_scriptObject->documentAddressForPageAddress(target);
    if (!source.isEmpty() && !destination.isEmpty())
        m_document->pictures().addAndBackupImageImageURL(source, destination);
}

void QMBDocumentPreview::previewWebViewWillShowContextMenu(QMPreviewWebView*, QMenu* menu,
                                                           const QMPreviewPointInfo& info)
{
    const auto item = m_document->item();
    QList<QAction*> leading;
    auto action = [this, menu](const char* title, std::function<void()> run) {
        auto* entry = new QAction(dw::localized(title), menu);
        connect(entry, &QAction::triggered, m_document, std::move(run));
        return entry;
    };
    auto separator = [menu] {
        auto* entry = new QAction(menu);
        entry->setSeparator(true);
        return entry;
    };

    if (!item->hasSubTitle())
        leading << action("Add Subtitle",
                          [this] { m_document->perform(QMBDocumentCommand::webviewAddSubtitleAction); });
    const bool linkable = !item->itemDescriptionAsString().isEmpty() && info.inDescription;
    if (linkable)
        leading << action("Insert Link", [this] { m_document->perform(QMBDocumentCommand::webviewInsertLinkAction); })
                << separator();
    else if (!leading.isEmpty())
        leading << separator();

    if (info.isImage) {
        if (const auto picture = pictureForPageAddress(info.source)) {
            m_document->settingsPaneController()->setSelectedImages({picture});
            QAction* remove = action("Remove Image", [this, picture] {
                m_document->perform(QMBDocumentCommand::deleteImageFromRepresendetObject,
                                    QMBDocumentCommandSender::representing(picture));
            });
            QAction* gallery =
                action("Mark as Gallery Image", [this] { m_document->perform(QMBDocumentCommand::makeGalleryImage); });
            gallery->setCheckable(true);
            gallery->setChecked(picture->isGalleryImage());
            QAction* clockwise = action("Rotate Clockwise", [this] {
                m_document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(0));
            });
            clockwise->setProperty("tag", 0);
            QAction* counter = action("Rotate Counter Clockwise", [this] {
                m_document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(1));
            });
            counter->setProperty("tag", 1);
            leading = QList<QAction*>{remove, gallery, separator(), clockwise, counter, separator()} + leading;
        }
    }
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertActions(first, leading);

    const auto design =
        item->useDesignTemplate()
            ? QMDesignTemplateManager::sharedInstance().designTemplateWithIdentifier(item->designTemplateIdentifier())
            : nullptr;
    if (design && !design->layoutNames().isEmpty()) {
        menu->addSeparator();
        QMenu* layouts = menu->addMenu(dw::localized("Layout"));
        for (const QString& name : design->layoutNames()) {
            QAction* entry = layouts->addAction(dw::plainMenuText(name), m_document, [this, name] {
                m_document->perform(QMBDocumentCommand::layoutNameChangedInThumbnailView,
                                    QMBDocumentCommandSender::titled(name));
            });
            entry->setCheckable(true);
            entry->setChecked(item->designLayoutName() == name);
        }
    }
}
