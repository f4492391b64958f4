#include "platform/widgets/ReadableStyle.h"

#include "platform/widgets/ReadableColors.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace dw {

namespace {

// Watches the application's palette: whatever the theme or the program sets is corrected at once.
class PaletteKeeper : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            keep();
        return false;
    }

    void keep()
    {
        if (m_keeping)
            return;
        m_keeping = true;
        QPalette palette = QApplication::palette();
        if (makePaletteReadable(palette))
            QApplication::setPalette(palette);
        m_keeping = false;
    }

private:
    bool m_keeping = false;
};

// What the wheel would change, unseen, as it passes over on its way down a pane.
bool leavesTheWheel(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(object) != nullptr;
}

} // namespace

void ReadableStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (!leavesTheWheel(widget))
        return;
    widget->installEventFilter(this);
    // Nor does the wheel hand them the focus on its way past.
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

void ReadableStyle::unpolish(QWidget* widget)
{
    if (leavesTheWheel(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool ReadableStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && leavesTheWheel(watched)) {
        // Left unaccepted, the wheel goes on to the widget that holds this one (a scroll area).
        event->ignore();
        return true;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool field = element == PE_FrameLineEdit;
    const bool tickBox = element == PE_IndicatorCheckBox;
    const bool radio = element == PE_IndicatorRadioButton;
    if (!(field || tickBox || radio))
        return;
    // A focused field's edge is the focus colour, made strong enough to show on the window (a dark
    // theme's selection blue hardly does).
    const bool focused = field && (option->state & State_HasFocus);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // A tick box in a list's row stands on the row's colour, any other on the window's.
    const bool inRow = qobject_cast<const QAbstractItemView*>(widget) != nullptr;
    const QColor edgeColour = focused
                                  ? colorReadableOnAll({option->palette.color(QPalette::Window)},
                                                       option->palette.color(QPalette::Highlight), kVisibleEdgeContrast)
                              : inRow ? visibleEdgeColor(option->palette, {QPalette::Base, QPalette::AlternateBase})
                                      : visibleEdgeColor(option->palette);
    painter->setPen(QPen(edgeColour, 1));
    const QRectF edge = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radio)
        painter->drawEllipse(edge);
    else
        painter->drawRoundedRect(edge, field ? 2 : 1, field ? 2 : 1);
    painter->restore();
}

bool makePaletteReadable(QPalette& palette)
{
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = palette.color(group, QPalette::Base);
        const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        // A placeholder drawn with transparency is judged by the colour it shows on the field.
        const QColor readablePlaceholder = readableTextColor(base, shownOn(placeholder, base));
        if (readablePlaceholder != placeholder) {
            palette.setColor(group, QPalette::PlaceholderText, readablePlaceholder);
            changed = true;
        }
        QPalette groupPalette = palette;
        groupPalette.setCurrentColorGroup(group);
        const QColor link = readableLinkColor(groupPalette);
        if (link != palette.color(group, QPalette::Link)) {
            palette.setColor(group, QPalette::Link, link);
            changed = true;
        }
    }
    return changed;
}

void installReadableStyle()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    if (!qobject_cast<ReadableStyle*>(QApplication::style()))
        QApplication::setStyle(new ReadableStyle);
    static QPointer<PaletteKeeper> keeper;
    if (!keeper) {
        keeper = new PaletteKeeper(application);
        application->installEventFilter(keeper);
    }
    keeper->keep();
}

} // namespace dw
