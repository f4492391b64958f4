#include "description/widgets/QMWebEditor.h"

#include "description/QMAttributedStringToHTMLConverter.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/widgets/QMPreviewWebView.h"

#include "DWKit/QMLog.h"
#include "DWKit/gui/QMUndoManager.h"

#include "model/QMEbayItem.h"
#include "model/QMListingTextLimits.h"
#include "model/desktop/QMListingStep.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/text/RtfCodec.h"
#include "platform/text/StyledText.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QToolTip>
#include <algorithm>

const QString QMWebEditor::kDescriptionIdentifier = QStringLiteral("qm_htmlediting_description_identifier");

namespace {

const QString kTitlePrefix = QStringLiteral("qm_htmlediting_title_");
const QString kSubtitlePrefix = QStringLiteral("qm_htmlediting_subtitle_");
const QString kDescriptionKey = QStringLiteral("itemDescriptionString");

bool isHeaderField(const QString& identifier)
{
    return identifier == QStringLiteral("qm_htmlediting_title_preview") ||
           identifier == QStringLiteral("qm_htmlediting_subtitle_preview");
}

// Title and subtitle hold one line of plain text however it arrived.
QString singleLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return line;
}

// The page's places are named in the history as the settings pane names its fields.
QString fieldStepName(const QString& key)
{
    if (key == kDescriptionKey)
        return dw::localized("Description");
    return dw::localized(key == QLatin1String("title") ? "Title" : "Subtitle");
}

} // namespace

QMWebEditor::QMWebEditor(QMPreviewWebView* webView, QMWebEditorDelegate* delegate, QObject* parent)
    : QObject(parent), m_webView(webView), m_delegate(delegate)
{
    DW_ASSERT(webView != nullptr, "Invalid parameter not satisfying: webView");
    // Undo and redo in the page act on the document's history (QMWebEditor::handleEditingShortcut).
    QMUndoManager::setNamedByHistory(webView);
    connect(webView, &QMPreviewWebView::previewLoadStarted, this, [this] {
        // The page's own history of the description goes with the page: what was typed there is
        // one step from here on.
        settleDescriptionStep();
        m_isReloading = true;
        m_currentNodeID.clear();
        m_currentNodeIsFormNode = false;
        m_editableElementIdentifiers.clear();
        m_selectionState.clear();
    });
    connect(webView, &QMPreviewWebView::pageConnected, this, &QMWebEditor::pageConnected);
    connect(webView, &QMPreviewWebView::fieldDidChange, this, &QMWebEditor::fieldDidChange);
    connect(webView, &QMPreviewWebView::descriptionDidChange, this, &QMWebEditor::descriptionDidChange);
    // Typing in the description ends as a step when the seller moves out of the page: a step of
    // another field may begin there, and must come after it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_webView && now && now != m_webView && !m_webView->isAncestorOf(now))
            settleDescriptionStep();
    });
    setUndoManager(QMUndoManager::sharedQMUndoManager());
    connect(webView, &QMPreviewWebView::descriptionEditingRequested, this, &QMWebEditor::descriptionEditingRequested);
    connect(webView, &QMPreviewWebView::currentElementDidChange, this, &QMWebEditor::currentElementDidChange);
    connect(webView, &QMPreviewWebView::selectionDidChange, this,
            [this](const QVariantMap& state) { m_selectionState = state; });
    connect(webView, &QMPreviewWebView::inputRefused, this, [] { QApplication::beep(); });
    // A character past a limit is refused with a word, where the seller types.
    connect(webView, &QMPreviewWebView::lengthRefused, this, [this](const QString& key) {
        QApplication::beep();
        if (m_webView)
            QToolTip::showText(m_webView->mapToGlobal(QPoint(m_webView->width() / 4, 24)),
                               QMListingTextLimits::refusalText(key), m_webView);
    });
    webView->setEditingShortcutHandler([guard = QPointer<QMWebEditor>(this)](QKeySequence::StandardKey key) {
        return guard && guard->handleEditingShortcut(key);
    });
}

QMWebEditor::~QMWebEditor()
{
    if (m_webView)
        m_webView->setEditingShortcutHandler({});
}

const QStringList& QMWebEditor::secondaryEditableElementIdentifiers()
{
    static const QStringList identifiers = {
        QStringLiteral("qm_htmlediting_title_design"), QStringLiteral("qm_htmlediting_title_preview"),
        QStringLiteral("qm_htmlediting_subtitle_design"), QStringLiteral("qm_htmlediting_subtitle_preview")};
    return identifiers;
}

QString QMWebEditor::linkedIdentifierForElementIdentifier(const QString& identifier)
{
    if (identifier.endsWith(QStringLiteral("_design")))
        return identifier.chopped(7) + QStringLiteral("_preview");
    if (identifier.endsWith(QStringLiteral("_preview")))
        return identifier.chopped(8) + QStringLiteral("_design");
    DW_ASSERT(false, "linkedIdentifierForElementIdentifier for unknown node identifier");
    return QString();
}

bool QMWebEditor::hasEditableElementWithIdentifier(const QString& identifier) const
{
    return m_editableElementIdentifiers.contains(identifier);
}

bool QMWebEditor::isNodeInDescription(const QMPreviewPointInfo& info) const
{
    return info.inDescription;
}

bool QMWebEditor::selectionIsInDescriptionArea() const
{
    return m_selectionState.value(QStringLiteral("inDescription")).toBool();
}

void QMWebEditor::enableWebEditing(bool enable, const std::shared_ptr<QMEbayItem>& item)
{
    // Another listing (a revert) starts a history of its own: what was typed into the old one goes
    // with it.
    if (item != m_item)
        m_pageFieldStep.reset();
    settlePageFieldStep();
    if (item != m_item)
        m_itemDescriptionCheckDone = false;
    m_item = item;
    m_itemDescriptionCheckDone = false;
    m_currentNodeIsFormNode = false;
    m_enabled = enable;
    m_currentNodeID.clear();
    m_editableElementIdentifiers.clear();
    if (m_webView && m_webView->isPageConnected()) {
        configurePage();
        parsePreviewForEditableNodes();
    }
}

void QMWebEditor::configurePage()
{
    if (!m_webView)
        return;
    const std::optional<qsizetype> maximum =
        m_delegate && m_item ? m_delegate->maxTitleLengthForEditor(this) : std::nullopt;
    const std::optional<qsizetype> subtitleMaximum =
        m_delegate && m_item ? m_delegate->maxSubtitleLengthForEditor(this) : std::nullopt;
    const QVariantMap settings{
        {QStringLiteral("enabled"), m_enabled},
        {QStringLiteral("hasListing"), m_item != nullptr},
        {QStringLiteral("maxLength"), maximum ? qlonglong(*maximum) : 0},
        {QStringLiteral("maxSubtitleLength"), subtitleMaximum ? qlonglong(*subtitleMaximum) : 0},
        {QStringLiteral("askBeforeDescriptionEdit"), m_delegate != nullptr},
        {QStringLiteral("descriptionCheckDone"), m_itemDescriptionCheckDone},
        {QStringLiteral("convertDescription"), m_item && m_item->convertDescriptionToHTML()},
        // An empty description shows the filler in the page (QMWebEditingProxyEbayItem).
        {QStringLiteral("fillerShown"), m_item && m_item->itemDescriptionString().isEmpty()},
        {QStringLiteral("titlePlaceholder"), dw::localized("Title")},
        // An empty title shows a placeholder in the design's title (QMWebEditingProxyEbayItem).
        {QStringLiteral("titleEmpty"), m_item && m_item->title().isEmpty()},
        // The subtitle the document's "Add Subtitle" gives (QMBDocument::webviewAddSubtitleAction).
        {QStringLiteral("subtitlePlaceholder"), dw::localized("Subtitle")},
    };
    m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.configure"), {settings}));
}

void QMWebEditor::pageConnected(const QStringList& identifiers)
{
    m_isReloading = false;
    m_editableElementIdentifiers = identifiers;
    configurePage();
}

void QMWebEditor::parsePreviewForEditableNodes()
{
    m_currentNodeID.clear();
    if (!m_webView)
        return;
    m_webView->runScript(QStringLiteral("qmEditor.parse();"),
                         [this](const QVariant& found) { m_editableElementIdentifiers = found.toStringList(); });
}

void QMWebEditor::currentElementDidChange(const QString& identifier)
{
    if (m_pageFieldStep && !identifier.startsWith(m_pageFieldStep->prefix))
        settlePageFieldStep();
    m_currentNodeID = identifier;
    if (!isHeaderField(identifier))
        m_currentNodeIsFormNode = false;
}

void QMWebEditor::formNodeWithIDGotFocus(const QString& identifier)
{
    if (!isHeaderField(identifier))
        return;
    m_currentNodeIsFormNode = true;
    m_currentNodeID = identifier;
}

void QMWebEditor::formNodeWithIDLostFocus(const QString& identifier)
{
    if (!isHeaderField(identifier))
        return;
    settlePageFieldStep();
    m_currentNodeIsFormNode = false;
    m_currentNodeID.clear();
}

void QMWebEditor::notePageFieldEdit(const QString& key, const QVariant& before)
{
    const QString prefix = key == QLatin1String("title")      ? kTitlePrefix
                           : key == QLatin1String("subTitle") ? kSubtitlePrefix
                                                              : kDescriptionIdentifier;
    if (m_pageFieldStep && m_pageFieldStep->key != key)
        settlePageFieldStep();
    if (!m_pageFieldStep)
        m_pageFieldStep = PageFieldStep{key, prefix, m_item, before, QVariant()};
    m_pageFieldStep->after = QMListingStep::valuesOf(*m_item, {key}).value(key);
}

bool QMWebEditor::isDescriptionStepPending() const
{
    return m_pageFieldStep && m_pageFieldStep->key == kDescriptionKey;
}

QString QMWebEditor::pendingPageFieldStepName() const
{
    if (!m_pageFieldStep || m_pageFieldStep->before == m_pageFieldStep->after)
        return QString();
    return fieldStepName(m_pageFieldStep->key);
}

void QMWebEditor::settlePageFieldStep()
{
    if (!m_pageFieldStep)
        return;
    const PageFieldStep typed = *std::exchange(m_pageFieldStep, std::nullopt);
    if (typed.key == kDescriptionKey && m_webView && m_webView->isPageConnected()) {
        // The page's history held the steps of this typing only; from here on it is the
        // document's step, which undo takes back whole.
        m_webView->runScript(QStringLiteral("qmHistory.reset();"));
    }
    const std::shared_ptr<QMEbayItem> item = typed.item.lock();
    if (!item || typed.before == typed.after)
        return;
    QMListingStep::Applied applied;
    if (typed.key == kDescriptionKey) {
        // The page shows the description the step put back (it follows no change of the listing's
        // description by itself: it is where the description is typed).
        applied = [self = QPointer<QMWebEditor>(this)](const QStringList&) {
            if (self)
                Q_EMIT self->descriptionRestoredByStep();
        };
    }
    undoManagerForWebView()->pushSeparateStep(new QMListingStep(
        fieldStepName(typed.key), item, {{typed.key, typed.before}}, {{typed.key, typed.after}}, applied));
}

void QMWebEditor::settleDescriptionStep()
{
    if (isDescriptionStepPending())
        settlePageFieldStep();
}

void QMWebEditor::formContentDidChangeTo(const QString& text, const QString& identifier)
{
    if (!isHeaderField(identifier) || !m_item || !m_enabled)
        return;
    // The page keeps the design's copy in step itself; the listing gets the text.
    const QString line = singleLine(text);
    if (identifier.startsWith(kTitlePrefix)) {
        const QString before = m_item->title();
        m_item->setTitle(line);
        notePageFieldEdit(QStringLiteral("title"), before);
        Q_EMIT itemChangedFromPage(QStringLiteral("title"));
    } else {
        const QString before = m_item->subTitle();
        m_item->setSubTitle(line);
        notePageFieldEdit(QStringLiteral("subTitle"), before);
        Q_EMIT itemChangedFromPage(QStringLiteral("subTitle"));
    }
    if (m_delegate)
        m_delegate->editorTitleDidChangeForItem(this, *m_item);
}

void QMWebEditor::fieldDidChange(const QString& identifier, const QVariant& text)
{
    if (!m_item) {
        QMLogError("QMWebEditor: webViewDidChange called without item to edit in place");
        return;
    }
    if (!m_enabled || !secondaryEditableElementIdentifiers().contains(identifier))
        return;
    const QString line = text.isNull() ? QString() : singleLine(text.toString());
    if (identifier.startsWith(kTitlePrefix)) {
        const QString before = m_item->title();
        m_item->setTitle(line);
        notePageFieldEdit(QStringLiteral("title"), before);
        Q_EMIT itemChangedFromPage(QStringLiteral("title"));
        if (m_delegate)
            m_delegate->editorTitleDidChangeForItem(this, *m_item);
    } else if (identifier.startsWith(kSubtitlePrefix)) {
        const QString before = m_item->subTitle();
        m_item->setSubTitle(line);
        notePageFieldEdit(QStringLiteral("subTitle"), before);
        Q_EMIT itemChangedFromPage(QStringLiteral("subTitle"));
    }
}

void QMWebEditor::descriptionDidChange(const QString& html)
{
    if (!m_item) {
        QMLogError("QMWebEditor: webViewDidChange called without item to edit in place");
        return;
    }
    if (!m_enabled)
        return;
    if (m_item->convertDescriptionToHTML()) {
        QMLog("QMWebEditor: description not chnaged because convertDescriptionToHTML flag is set");
        return;
    }
    if (!validateDescriptionEditing())
        return;
    // Whatever the page sent, nothing that runs enters the listing.
    const QString stored = QMDescriptionHTMLSanitizer::sanitizedDescription(html);
    const QVariant before = QMListingStep::valuesOf(*m_item, {kDescriptionKey}).value(kDescriptionKey);
    m_item->setItemDescriptionString(dw::StyledText(stored));
    if (ShouldLog(1))
        QMLog("item description is now %@ characters long", QString::number(stored.size()));
    notePageFieldEdit(kDescriptionKey, before);
    // A change the page reports after the seller left it (the last key of a burst) ends the step.
    if (m_webView && !m_webView->hasFocus() && !m_webView->isAncestorOf(QApplication::focusWidget()))
        settleDescriptionStep();
    Q_EMIT itemChangedFromPage(kDescriptionKey);
}

bool QMWebEditor::validateDescriptionEditing()
{
    if (m_itemDescriptionCheckDone || !m_item || !m_delegate)
        return true;
    m_itemDescriptionCheckDone = true;
    const std::optional<bool> allowed = m_delegate->editorShouldChangeDescriptionForItem(this, *m_item);
    if (!allowed || *allowed)
        return true;
    m_currentNodeID.clear();
    m_itemDescriptionCheckDone = false;
    return false;
}

void QMWebEditor::descriptionEditingRequested()
{
    const bool allowed = validateDescriptionEditing();
    if (!m_webView)
        return;
    m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.setDescriptionEditingAllowed"),
                                                      {allowed, m_item && m_item->convertDescriptionToHTML()}));
}

void QMWebEditor::selectAll()
{
    if (m_currentNodeID.isEmpty() || !m_webView)
        return;
    m_webView->runScript(QStringLiteral("qmEditor.selectAll();"));
}

QString QMWebEditor::descriptionMarkupForPaste(const QMimeData* mime)
{
    if (!mime)
        return QString();
    // Markup first (a browser's, an office program's), then rich text, then plain text; pictures
    // never come along (a picture enters a listing as one of its own pictures).
    QString html;
    if (mime->hasHtml()) {
        html = mime->html();
    } else {
        for (const QString& type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
            if (!mime->hasFormat(type))
                continue;
            if (const std::optional<dw::StyledText> styled = dw::rtf::read(mime->data(type)))
                html = QMAttributedStringToHTMLConverter::convert(*styled);
            break;
        }
        if (html.isEmpty() && mime->hasText())
            html = QMAttributedStringToHTMLConverter::htmlStringForPlainText(mime->text());
    }
    return QMDescriptionHTMLSanitizer::sanitizedDescription(html, QMDescriptionHTMLSanitizer::Pictures::Drop);
}

bool QMWebEditor::shouldPasteWithSender()
{
    if (m_currentNodeID.isEmpty())
        return true;
    if (m_currentNodeID == kDescriptionIdentifier) {
        // The web engine would paste plain text or markup as it stands: the editor pastes the
        // clipboard's formatting itself, through the sanitizer.
        const QString html = descriptionMarkupForPaste(QApplication::clipboard()->mimeData());
        reducePasteboardContent();
        if (m_webView && !html.isEmpty())
            m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.pasteHTML"), {html}));
        return false;
    }
    reducePasteboardContent();
    if (secondaryEditableElementIdentifiers().contains(m_currentNodeID)) {
        const QString text = QApplication::clipboard()->text();
        if (m_webView && !text.isEmpty())
            m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.insertPlainText"), {text}));
        return false;
    }
    return true;
}

void QMWebEditor::reducePasteboardContent()
{
    QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* current = clipboard->mimeData();
    if (!current)
        return;
    const QString text = current->text();
    QByteArray rtf;
    for (const QString& type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        if (current->hasFormat(type)) {
            rtf = current->data(type);
            break;
        }
    }
    auto* reduced = new QMimeData;
    if (!text.isNull())
        reduced->setText(text);
    if (!rtf.isNull())
        reduced->setData(QStringLiteral("text/rtf"), rtf);
    clipboard->setMimeData(reduced);
}

bool QMWebEditor::handleEditingShortcut(QKeySequence::StandardKey key)
{
    if (key == QKeySequence::SelectAll) {
        // The preview has no select-all of its own: the whole page is never selected.
        selectAll();
        return true;
    }
    if (key == QKeySequence::Paste)
        return !shouldPasteWithSender();
    if (key != QKeySequence::Undo && key != QKeySequence::Redo)
        return false;
    if (m_currentNodeID == kDescriptionIdentifier) {
        // The description keeps a history of its own in the page (the toolbar's commands change
        // it in ways the web engine's history does not follow).
        if (key == QKeySequence::Undo)
            undoInDescription();
        else
            redoInDescription();
        return true;
    }
    // Anywhere else in the page the newest step of the document's history is taken: what was
    // typed into the title is a step there like any field's, never the web engine's older typing.
    // A title being edited ends first, so that the page shows the title the step puts back (the
    // page writes no listing value into the place being edited).
    if (m_webView && secondaryEditableElementIdentifiers().contains(m_currentNodeID))
        m_webView->runScript(QStringLiteral("qmEditor.endEditing(); if (document.activeElement) "
                                            "document.activeElement.blur();"));
    QMUndoManager* history = undoManagerForWebView();
    if (key == QKeySequence::Undo)
        history->undo();
    else
        history->redo();
    return true;
}

// While the seller types in the description, the page's history holds the steps of that typing
// only (it is emptied when the typing becomes a step of the document's history), and they are the
// newest: undo and redo take them there, one by one. Once the page has none left, or once the
// typing ended, the document's history serves.
void QMWebEditor::undoInDescription()
{
    if (!isDescriptionStepPending() || !m_webView) {
        undoShared();
        return;
    }
    const QPointer<QMWebEditor> self(this);
    m_webView->runScript(QStringLiteral("qmEditor.undo();"), [self](const QVariant& undone) {
        if (self && !undone.toBool())
            self->undoShared();
    });
}

void QMWebEditor::redoInDescription()
{
    if (!isDescriptionStepPending() || !m_webView) {
        undoManagerForWebView()->redo();
        return;
    }
    const QPointer<QMWebEditor> self(this);
    m_webView->runScript(QStringLiteral("qmEditor.redo();"), [self](const QVariant& redone) {
        if (self && !redone.toBool())
            self->undoManagerForWebView()->redo();
    });
}

void QMWebEditor::undoShared()
{
    QMUndoManager* shared = undoManagerForWebView();
    if (shared->canUndoStep())
        shared->undo();
}

std::optional<QString> QMWebEditor::checkFontFamily(const QString& family)
{
    const QString faces = QMAttributedStringToHTMLConverter::htmlFaceStringForFontFamilyWithName(family);
    if (!faces.isEmpty())
        return faces;
    dw::AlertRequest alert;
    alert.messageText = dw::localized("Font Face");
    alert.informativeText = dw::localized(
        "The font face you selected is not safe to use for all web browsers. Do you really want to use it?");
    alert.buttons = {dw::localized("Apply Anyway"), dw::localized("Cancel")};
    if (dw::alertPresenter().runModal(alert).buttonIndex != 0)
        return std::nullopt;
    return family;
}

bool QMWebEditor::canApplyFormatToSelection(const QVariantMap& state) const
{
    return state.value(QStringLiteral("inDescription")).toBool();
}

bool QMWebEditor::formatControllerCanApplyFormatToSelection(QMWebViewFormatController*, const QVariantMap& state)
{
    return canApplyFormatToSelection(state);
}

std::optional<QString> QMWebEditor::formatControllerFontFaceForFamily(QMWebViewFormatController*, const QString& family)
{
    return checkFontFamily(family);
}

void QMWebEditor::selectedText(std::function<void(const QString&)> callback) const
{
    if (!m_webView)
        return;
    m_webView->runScript(QStringLiteral("qmEditor.selectedText();"),
                         [callback = std::move(callback)](const QVariant& text) { callback(text.toString()); });
}

bool QMWebEditor::insertTextBlock(const QVariantMap& block)
{
    // The block's words join the seller's sentence as text of its paragraph: the block's own fonts,
    // sizes and alignment (a division with a <font>) would cut the paragraph where it lands.
    const std::optional<dw::StyledText> styled = dw::rtf::read(block.value(QStringLiteral("message")).toByteArray());
    const QString text = styled ? styled->text() : QString();
    if (text.trimmed().isEmpty() || m_currentNodeID != kDescriptionIdentifier || !m_webView) {
        QApplication::beep();
        return false;
    }
    m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.insertTextBlock"), {text}));
    return true;
}

void QMWebEditor::replaceSelectionWithMarkup(const QString& html)
{
    if (!m_webView)
        return;
    m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.insertHTML"),
                                                      {QMDescriptionHTMLSanitizer::sanitizedDescription(html)}));
}

QMUndoManager* QMWebEditor::undoManagerForWebView() const
{
    return m_undoManager ? m_undoManager.data() : QMUndoManager::sharedQMUndoManager();
}

void QMWebEditor::setUndoManager(QMUndoManager* undoManager)
{
    settlePageFieldStep();
    m_undoManager = undoManager;
    undoManagerForWebView()->addPendingSteps(
        this, [this] { return pendingPageFieldStepName(); }, [this] { settlePageFieldStep(); });
}
