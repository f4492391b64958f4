/*
 * Backs the format toolbar of the description editor. It keeps the selection state the preview
 * last reported and derives from it which buttons show as on and which entries of the font, size
 * and line-height menus are checked. Each toolbar action becomes one qmFormat.apply call into the
 * page's script, and only after setWebview has given it a view. A delegate, when set, decides
 * whether a selection may be formatted and which face a font family becomes; without one, every
 * editable selection may be formatted and the family is used as it is.
 */
#include "description/widgets/QMWebViewFormatController.h"

#include "description/QMTextBlockManager.h"
#include "description/widgets/QMPreviewWebView.h"

#include "platform/core/Localization.h"

#include <QColorDialog>
#include <QMenu>
#include <cmath>

namespace {

// "14px" gives 14; anything else nullopt.
std::optional<double> pixels(const QVariant& value)
{
    const QString text = value.toString();
    if (!text.endsWith(QStringLiteral("px")))
        return std::nullopt;
    bool ok = false;
    const double number = text.chopped(2).toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

const QStringList& QMWebViewFormatController::fontNames()
{
    // The order matters to fontMenu, which checks only the first name found inside the selection's
    // family.
    static const QStringList names = {QStringLiteral("Arial"),           QStringLiteral("Comic Sans MS"),
                                      QStringLiteral("Courier"),         QStringLiteral("Geneva"),
                                      QStringLiteral("Georgia"),         QStringLiteral("Helvetica"),
                                      QStringLiteral("Impact"),          QStringLiteral("Lucida Grande"),
                                      QStringLiteral("Times New Roman"), QStringLiteral("Verdana")};
    return names;
}

const QStringList& QMWebViewFormatController::fontSizes()
{
    // Whole pixel sizes; fontSizeMenu compares them with the reported size as QString::number
    // prints it.
    static const QStringList sizes = {QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"),
                                      QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("15"),
                                      QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("36"),
                                      QStringLiteral("48"), QStringLiteral("72"), QStringLiteral("96")};
    return sizes;
}

const QStringList& QMWebViewFormatController::lineHeights()
{
    // One decimal each, so that lineHeightMenu can match them against a ratio printed with one
    // decimal.
    static const QStringList heights = {QStringLiteral("1.0"), QStringLiteral("1.1"), QStringLiteral("1.2"),
                                        QStringLiteral("1.3"), QStringLiteral("1.4"), QStringLiteral("1.5"),
                                        QStringLiteral("1.6"), QStringLiteral("1.7"), QStringLiteral("1.8"),
                                        QStringLiteral("1.9"), QStringLiteral("2.0")};
    return heights;
}

QMWebViewFormatController::QMWebViewFormatController(QObject* parent) : QObject(parent) {}

QMWebViewFormatController::~QMWebViewFormatController()
{
    delete m_colorPanel;
}

void QMWebViewFormatController::setWebview(QMPreviewWebView* webview)
{
    // Every connection from the previous view to this controller is dropped, so its selections no
    // longer move the buttons.
    if (m_webview)
        disconnect(m_webview, nullptr, this, nullptr);
    m_webview = webview;
    if (webview)
        connect(webview, &QMPreviewWebView::selectionDidChange, this, &QMWebViewFormatController::updateButtonBindings);
}

void QMWebViewFormatController::updateButtonBindings(const QVariantMap& state)
{
    // The state is kept even when it is not editable, because the menus built later read their
    // checked entries from it.
    m_state = state;
    // A selection that cannot be edited clears only the editing flag; the bold, list and alignment
    // flags keep their last values.
    if (!state.value(QStringLiteral("editable")).toBool()) {
        m_currentSelectionAllowsEditing = false;
        Q_EMIT flagsChanged();
        return;
    }
    // Without a delegate, every editable selection may be formatted.
    m_currentSelectionAllowsEditing = !m_delegate || m_delegate->formatControllerCanApplyFormatToSelection(this, state);
    if (!m_currentSelectionAllowsEditing) {
        Q_EMIT flagsChanged();
        return;
    }
    auto flag = [&state](const char* key) { return state.value(QLatin1String(key)).toBool(); };
    m_selectionHasBold = flag("bold");
    m_selectionHasItalic = flag("italic");
    m_selectionHasUnderline = flag("underline");
    m_selectionHasStrikethrough = flag("strikethrough");
    m_selectionIsWithinBulletList = flag("bulletList");
    m_selectionIsWithinOrderedList = flag("orderedList");
    m_selectionHasLeftAlign = flag("alignLeft");
    m_selectionHasCenterAlign = flag("alignCenter");
    m_selectionHasRightAlign = flag("alignRight");
    Q_EMIT flagsChanged();
}

void QMWebViewFormatController::apply(const QString& command, const QVariant& argument)
{
    if (!m_webview)
        return;
    // Does nothing while no view is set; the command and its argument are passed to the page's
    // formatting script as one call.
    m_webview->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmFormat.apply"), {command, argument}));
}

void QMWebViewFormatController::fontCommand(const QString& action, const QString& command)
{
    // The action name is recorded before the command is sent.
    m_lastFormatAction = action;
    apply(command);
}

void QMWebViewFormatController::boldAction()
{
    fontCommand(QStringLiteral("boldAction:"), QStringLiteral("bold"));
}

void QMWebViewFormatController::italicAction()
{
    fontCommand(QStringLiteral("italicAction:"), QStringLiteral("italic"));
}

void QMWebViewFormatController::underlineAction()
{
    fontCommand(QStringLiteral("underlineAction:"), QStringLiteral("underline"));
}

void QMWebViewFormatController::strikethroughAction()
{
    fontCommand(QStringLiteral("strikethroughAction:"), QStringLiteral("strikethrough"));
}

void QMWebViewFormatController::showColorPanel()
{
    if (!m_colorPanel) {
        // Created once, on first use, with the view's window as parent when there is a view; later
        // calls only show it again.
        m_colorPanel = new QColorDialog(m_webview ? m_webview->window() : nullptr);
        m_colorPanel->setObjectName(QStringLiteral("formatColorDialog"));
        // With no buttons there is no confirm step: each colour change the dialog reports is
        // applied at once through currentColorChanged.
        m_colorPanel->setOption(QColorDialog::NoButtons);
        m_colorPanel->setWindowTitle(dw::localized("Colors"));
        connect(m_colorPanel, &QColorDialog::currentColorChanged, this, &QMWebViewFormatController::applyColor);
    }
    m_colorPanel->show();
    m_colorPanel->raise();
    m_colorPanel->activateWindow();
}

void QMWebViewFormatController::applyColor(const QColor& color)
{
    // An invalid colour is ignored; a valid one is sent as its name, such as "#ff0000".
    if (color.isValid())
        apply(QStringLiteral("foreColor"), color.name());
}

void QMWebViewFormatController::fontMenuAction(const QString& family)
{
    m_lastSelectedFont = family;
    m_lastFormatAction = QStringLiteral("fontMenuAction:");
    // When the delegate answers nullopt nothing is applied, but the family is still recorded as
    // the last one selected.
    const std::optional<QString> face =
        m_delegate ? m_delegate->formatControllerFontFaceForFamily(this, family) : std::optional<QString>(family);
    if (face)
        apply(QStringLiteral("fontName"), *face);
}

void QMWebViewFormatController::fontSizeMenuAction(const QString& size)
{
    m_lastSelectedFontSize = size;
    m_lastFormatAction = QStringLiteral("fontSizeMenuAction:");
    // The menu entry "14" is sent as "14px"; text that is not a number would give "0px".
    apply(QStringLiteral("fontSize"), QStringLiteral("%1px").arg(size.toInt()));
}

void QMWebViewFormatController::lineHeightMenuAction(const QString& lineHeight)
{
    // The factor becomes a percentage, for example "1.3" gives 130 and so "130%".
    const int percent = int(std::lround(lineHeight.toDouble() * 100));
    apply(QStringLiteral("lineHeight"), QStringLiteral("%1%").arg(percent));
}

void QMWebViewFormatController::toggleBulletList()
{
    apply(QStringLiteral("bulletList"));
}

void QMWebViewFormatController::toggleOrderedList()
{
    apply(QStringLiteral("orderedList"));
}

void QMWebViewFormatController::increaseListElementIndention()
{
    apply(QStringLiteral("indent"));
}

void QMWebViewFormatController::decreaseListElementIndention()
{
    apply(QStringLiteral("outdent"));
}

void QMWebViewFormatController::removeFormatting()
{
    apply(QStringLiteral("removeFormatting"));
}

void QMWebViewFormatController::alignLeft()
{
    apply(QStringLiteral("alignLeft"));
}

void QMWebViewFormatController::alignCenter()
{
    apply(QStringLiteral("alignCenter"));
}

void QMWebViewFormatController::alignRight()
{
    apply(QStringLiteral("alignRight"));
}

QMenu* QMWebViewFormatController::menuForButton(QMHoverIconButton* button)
{
    // Only the four menu tags have a menu; any other button gets nullptr.
    switch (button->tag()) {
    case FontMenuTag:
        return fontMenu();
    case FontSizeMenuTag:
        return fontSizeMenu();
    case LineHeightMenuTag:
        return lineHeightMenu();
    case TextBlockMenuTag:
        return textBlockMenu();
    default:
        return nullptr;
    }
}

QMenu* QMWebViewFormatController::textBlockMenu()
{
    // Each menu is built anew with no parent, so the caller owns it and must delete it.
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("textBlockMenu"));
    QMTextBlockManager::sharedInstance().insertTextBlockItemsIntoMenu(menu);
    return menu;
}

QMenu* QMWebViewFormatController::fontMenu()
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("fontMenu"));
    const QString family = m_state.value(QStringLiteral("fontFamily")).toString();
    bool checked = false;
    for (const QString& name : fontNames()) {
        QAction* action = menu->addAction(name, this, [this, name] { fontMenuAction(name); });
        // Matching is by containment, so a family such as "Georgia, serif" checks Georgia. Only
        // the first match in fontNames is checked.
        if (!checked && family.contains(name)) {
            action->setCheckable(true);
            action->setChecked(true);
            checked = true;
        }
    }
    return menu;
}

QMenu* QMWebViewFormatController::fontSizeMenu()
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("fontSizeMenu"));
    const std::optional<double> current = pixels(m_state.value(QStringLiteral("fontSize")));
    for (const QString& size : fontSizes()) {
        QAction* action = menu->addAction(size, this, [this, size] { fontSizeMenuAction(size); });
        // A reported 14px prints as "14" and checks that entry; 14.5px prints as "14.5" and checks
        // none.
        if (current && QString::number(*current) == size) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    return menu;
}

QMenu* QMWebViewFormatController::lineHeightMenu()
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("lineHeightMenu"));
    const std::optional<double> fontSize = pixels(m_state.value(QStringLiteral("fontSize")));
    const std::optional<double> lineHeight = pixels(m_state.value(QStringLiteral("lineHeight")));
    // The checked height is the line height divided by the font size. For example, 21px over 14px
    // gives "1.5". A missing value, or a font size of zero or below, leaves the current height
    // empty, so no entry is checked.
    const QString current =
        fontSize && lineHeight && *fontSize > 0 ? QString::number(*lineHeight / *fontSize, 'f', 1) : QString();
    for (const QString& height : lineHeights()) {
        QAction* action = menu->addAction(height, this, [this, height] { lineHeightMenuAction(height); });
        if (height == current) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    return menu;
}
