/*
 * Builds the description editor's format toolbar from a table of button groups and shows the
 * selection state its controller reports. Each table entry becomes one button. An entry with a
 * flag getter becomes a push-in toggle, an entry with a menu tag gets its menu from the
 * controller, and an entry with an action calls that controller method when clicked. Whenever the
 * controller emits flagsChanged, updateButtons enables or disables every button and presses each
 * toggle whose getter is true. The widget paints its own gradient background.
 */
#include "description/widgets/QMWebViewFormatToolbar.h"

#include "description/widgets/QMPushInHoverIconButton.h"
#include "description/widgets/QMWebViewFormatController.h"

#include "platform/core/Localization.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

QMWebViewFormatToolbar::QMWebViewFormatToolbar(QWidget* parent)
    : QWidget(parent), m_controller(new QMWebViewFormatController(this))
{
    setObjectName(QStringLiteral("webviewFormatToolbarView"));
    // sizeHint returns this same height, so layouts never try to resize the bar.
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(2);

    using Action = void (QMWebViewFormatController::*)();
    using Flag = bool (QMWebViewFormatController::*)() const;
    // In an entry, action is null for the menu buttons, flag is null for buttons that show no
    // state, and menuTag is 0 when there is no menu.
    struct Entry
    {
        const char* name;
        const char* picture;
        const char* toolTip;
        Action action;
        Flag flag;
        int menuTag;
    };
    // Each inner list is one cluster of buttons, and clusters are separated by 12 pixels of
    // spacing.
    const QList<QList<Entry>> groups = {
        {{"bold", "format_bold", "Bold", &QMWebViewFormatController::boldAction,
          &QMWebViewFormatController::selectionHasBold, 0},
         {"italic", "format_italic", "Italic", &QMWebViewFormatController::italicAction,
          &QMWebViewFormatController::selectionHasItalic, 0},
         {"underline", "format_underline", "Underline", &QMWebViewFormatController::underlineAction,
          &QMWebViewFormatController::selectionHasUnderline, 0},
         {"strikethrough", "format_strikethrough", "Strikethrough", &QMWebViewFormatController::strikethroughAction,
          &QMWebViewFormatController::selectionHasStrikethrough, 0}},
        {{"color", "format_color", "Text Color", &QMWebViewFormatController::showColorPanel, nullptr, 0},
         {"fontMenu", "format_font", "Font", nullptr, nullptr, QMWebViewFormatController::FontMenuTag},
         {"fontSizeMenu", "format_size", "Font Size", nullptr, nullptr, QMWebViewFormatController::FontSizeMenuTag},
         {"lineHeightMenu", "format_lineheight", "Line Height", nullptr, nullptr,
          QMWebViewFormatController::LineHeightMenuTag}},
        {{"bulletList", "format_bulletlist", "Bullet List", &QMWebViewFormatController::toggleBulletList,
          &QMWebViewFormatController::selectionIsWithinBulletList, 0},
         {"orderedList", "format_orderedlist", "Ordered List", &QMWebViewFormatController::toggleOrderedList,
          &QMWebViewFormatController::selectionIsWithinOrderedList, 0},
         {"outdent", "format_outdent", "Decrease Indent", &QMWebViewFormatController::decreaseListElementIndention,
          nullptr, 0},
         {"indent", "format_indent", "Increase Indent", &QMWebViewFormatController::increaseListElementIndention,
          nullptr, 0}},
        {{"alignLeft", "format_alignleft", "Align Left", &QMWebViewFormatController::alignLeft,
          &QMWebViewFormatController::selectionHasLeftAlign, 0},
         {"alignCenter", "format_aligncenter", "Center", &QMWebViewFormatController::alignCenter,
          &QMWebViewFormatController::selectionHasCenterAlign, 0},
         {"alignRight", "format_alignright", "Align Right", &QMWebViewFormatController::alignRight,
          &QMWebViewFormatController::selectionHasRightAlign, 0}},
        {{"removeFormatting", "format_removeformatting", "Remove Formatting",
          &QMWebViewFormatController::removeFormatting, nullptr, 0}},
        {{"textBlockMenu", "format_textblock", "Text Blocks", nullptr, nullptr,
          QMWebViewFormatController::TextBlockMenuTag}},
    };
    for (qsizetype group = 0; group < groups.size(); ++group) {
        if (group > 0)
            layout->addSpacing(12);
        for (const Entry& entry : groups.at(group)) {
            // For example, "format_bold" becomes the icon name "format/format_bold".
            const QString picture = QStringLiteral("format/") + QLatin1String(entry.picture);
            QMHoverIconButton* button = nullptr;
            // Only entries with a flag getter become push-in toggles; m_toggles keeps each toggle
            // with its getter so that updateButtons can read the getter later.
            if (entry.flag) {
                auto* toggle = new QMPushInHoverIconButton(picture, this);
                m_toggles.insert(toggle, entry.flag);
                button = toggle;
            } else {
                button = new QMHoverIconButton(picture, this);
            }
            // For example, "bold" gives "boldButton", the name that button() searches for.
            button->setObjectName(QLatin1String(entry.name) + QStringLiteral("Button"));
            button->setToolTip(dw::localized(entry.toolTip));
            // The tag tells the controller's menuForButton which menu to build, such as
            // FontSizeMenuTag for the size menu.
            if (entry.menuTag) {
                button->setTag(entry.menuTag);
                button->setDelegate(m_controller);
            }
            // Menu entries have no action, so nothing is connected to their clicks here.
            if (entry.action)
                connect(button, &QAbstractButton::clicked, m_controller, entry.action);
            layout->addWidget(button);
            m_buttons << button;
        }
    }
    // The stretch keeps the buttons packed to the left when the bar is wider than they need.
    layout->addStretch(1);
    connect(m_controller, &QMWebViewFormatController::flagsChanged, this, &QMWebViewFormatToolbar::updateButtons);
    // The controller's flags all start false, so until the page reports a selection every button
    // starts disabled and no toggle is pressed.
    updateButtons();
}

// Searches linearly in creation order and returns null for an unknown name.
QMHoverIconButton* QMWebViewFormatToolbar::button(const QString& objectName) const
{
    for (QMHoverIconButton* button : m_buttons) {
        if (button->objectName() == objectName)
            return button;
    }
    return nullptr;
}

QSize QMWebViewFormatToolbar::sizeHint() const
{
    // The width comes from the layout, while the height stays fixed at kHeight.
    return QSize(QWidget::sizeHint().width(), kHeight);
}

void QMWebViewFormatToolbar::updateButtons()
{
    // Menu, colour and indent buttons follow the same rule, so nothing stays usable on a selection
    // that cannot be edited.
    const bool enabled = m_controller->currentSelectionAllowsEditing();
    for (QMHoverIconButton* button : m_buttons)
        button->setEnabled(enabled);
    // A toggle is pressed only when editing is allowed and its getter is true, so a disabled
    // toggle never shows as pressed.
    for (auto it = m_toggles.constBegin(); it != m_toggles.constEnd(); ++it)
        it.key()->setValue(enabled && (m_controller->*it.value())());
}

void QMWebViewFormatToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The gradient runs vertically, from the top edge to the bottom.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(250, 251, 253));
    fill.setColorAt(1, QColor(229, 233, 240));
    painter.fillRect(rect(), fill);
    painter.setPen(QColor(184, 191, 202));
    // height() - 1 is the last pixel row inside the widget, so the separator line stays visible.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
