/*
 * Draws a progress indicator as either the style's own bar or a hand-drawn wheel, from a value
 * stored unclamped against a min–max range. Setters only store a value and repaint; clamping to
 * 0..1 happens at paint time, and an empty or inverted range draws as zero. A QBasicTimer ticks
 * every 50 ms to advance a twelve-step phase. It runs only while the indicator is both
 * indeterminate and started, so setIndeterminate and startAnimation each start it when the other
 * condition already holds.
 */
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/ProgressIndicatorForTesting.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

namespace dw {

namespace {
// Twelve phases at this interval make one full turn of the wheel every 600 ms.
constexpr int kFrameInterval = 50; // ms
constexpr int kPhases = 12;
} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent) {}

void ProgressIndicator::setIndicatorStyle(Style style)
{
    // An unchanged style returns early, so no needless layout pass or repaint happens.
    if (m_style == style)
        return;
    m_style = style;
    // The two styles have different size hints, so the layout must ask for the hint again.
    updateGeometry();
    update();
}

void ProgressIndicator::setIndeterminate(bool indeterminate)
{
    if (m_indeterminate == indeterminate)
        return;
    m_indeterminate = indeterminate;
    // Turning determinate stops the ticks; turning indeterminate resumes them only if
    // startAnimation was called and stopAnimation has not been since.
    if (!m_indeterminate)
        m_timer.stop();
    else if (m_animating)
        m_timer.start(kFrameInterval, this);
    update();
}

void ProgressIndicator::setMinValue(double value)
{
    m_minValue = value;
    update();
}

void ProgressIndicator::setMaxValue(double value)
{
    m_maxValue = value;
    update();
}

void ProgressIndicator::setDoubleValue(double value)
{
    m_value = value;
    update();
}

void ProgressIndicator::startAnimation()
{
    m_animating = true;
    if (m_indeterminate && !m_timer.isActive())
        m_timer.start(kFrameInterval, this);
    update();
}

void ProgressIndicator::stopAnimation()
{
    m_animating = false;
    m_timer.stop();
    update();
}

QSize ProgressIndicator::sizeHint() const
{
    return m_style == Style::Spinning ? QSize(32, 32) : QSize(160, 20);
}

void ProgressIndicator::timerEvent(QTimerEvent* event)
{
    // Any other timer, such as a subclass's, goes to the base class untouched.
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The phase wraps from 11 back to 0.
    m_phase = (m_phase + 1) % kPhases;
    update();
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPlatform(painter);
}

void ProgressIndicator::paintPlatform(QPainter& painter)
{
    if (m_style == Style::Bar)
        paintBar(painter);
    else
        paintWheel(painter);
}

void ProgressIndicator::paintBar(QPainter& painter)
{
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.textVisible = false;
    if (m_indeterminate) {
        // The style's busy bar; its stripes stand still unless the indicator animates.
        option.minimum = 0;
        option.maximum = 0;
        option.progress = m_animating ? m_phase : 0;
    } else {
        // Scaling to 10000 steps keeps the double fraction precise in the style's integer
        // progress: a fraction of 0.25 becomes 2500.
        constexpr int kSteps = 10000;
        const double span = m_maxValue - m_minValue;
        // A zero or negative span draws as empty rather than dividing by zero; a value of 150 in a
        // range of 0..100 clamps to 1.
        const double fraction = span > 0 ? std::clamp((m_value - m_minValue) / span, 0.0, 1.0) : 0.0;
        option.minimum = 0;
        option.maximum = kSteps;
        option.progress = int(std::lround(fraction * kSteps));
    }
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

void ProgressIndicator::paintWheel(QPainter& painter)
{
    const qreal size = std::min(width(), height());
    if (size <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The square is centred and inset 2 px on each side: a 40×32 widget gives a 28 px square at
    // (6, 2).
    const QRectF square((width() - size) / 2 + 2, (height() - size) / 2 + 2, size - 4, size - 4);
    QColor colour = palette().color(QPalette::WindowText);
    if (m_indeterminate) {
        if (!m_animating)
            return; // a stopped indeterminate wheel is not shown
        // The pen width is a tenth of the size, but never less than 1.5 px.
        QPen pen(colour, std::max<qreal>(1.5, size / 10), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Qt angles are in sixteenths of a degree; the negative start turns the 270° arc clockwise
        // by 30° per phase.
        const int start = -m_phase * (360 / kPhases) * 16;
        painter.drawArc(square, start, 270 * 16);
        return;
    }
    // Determinate: a pie of the done fraction inside a ring.
    const double span = m_maxValue - m_minValue;
    const double fraction = span > 0 ? std::clamp((m_value - m_minValue) / span, 0.0, 1.0) : 0.0;
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Starting at twelve o'clock (90°), a negative span fills clockwise: a fraction of 0.5 gives
    // −2880, half a circle.
    painter.drawPie(square, 90 * 16, -int(std::lround(fraction * 360 * 16)));
}

bool ProgressIndicatorForTesting::isAnimating(const ProgressIndicator& indicator)
{
    // Friendship lets the test helper read the private flag without widening the public interface.
    return indicator.m_animating;
}

} // namespace dw
