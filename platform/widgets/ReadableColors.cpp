/*
 * Computes sRGB relative luminance and contrast ratios, and finds colours that meet a contrast
 * minimum. The search steps HSL lightness away from the background while keeping hue and
 * saturation. readableTextColor and colorReadableOnAll share that search; the palette helpers for
 * placeholder, link and edge colours feed theme colours into it, first compositing any translucent
 * colour over its background. PaletteFollower ties a callback to a widget and reruns it on
 * palette, application-palette and parent changes; useSecondaryTextColor relies on it to keep a
 * widget's WindowText readable when the theme changes.
 */
#include "platform/widgets/ReadableColors.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace dw {

namespace {

qreal linear(qreal component)
{
    // Undoes the sRGB gamma curve: a component of 0.5 becomes about 0.214, while values at or
    // below 0.04045 are scaled linearly.
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Green is weighted most: pure green has luminance 0.7152, pure blue only 0.0722.
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

qreal contrastRatio(const QColor& a, const QColor& b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Adding 0.05 to each side keeps pure black from dividing by zero: white against black gives
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor colorReadableOnAll(const QList<QColor>& backgrounds, const QColor& preferred, qreal minimum)
{
    const auto worst = [&](const QColor& colour) {
        // Starting at 21, the highest possible ratio, lets the loop keep the lowest contrast over
        // all backgrounds.
        qreal lowest = 21;
        for (const QColor& background : backgrounds)
            lowest = std::min(lowest, contrastRatio(background, colour));
        return lowest;
    };
    // With no backgrounds there is nothing to read against, so the preferred colour is kept.
    if (backgrounds.isEmpty() || worst(preferred) >= minimum)
        return preferred;
    // Away from the backgrounds' mean luminance, in small steps of lightness.
    qreal mean = 0;
    for (const QColor& background : backgrounds)
        mean += luminance(background);
    mean /= qreal(backgrounds.size());
    // Darkens when the backgrounds are on average lighter than the preferred colour or above 0.18
    // luminance; a mean of 0.2 darkens even a dark preferred colour.
    const bool darker = mean > luminance(preferred) || mean > 0.18;
    const QColor hsl = preferred.toHsl();
    // Greys report hue −1; clamping it to 0 gives a valid hue, while their zero saturation keeps
    // them grey.
    const qreal hue = std::max<qreal>(0, hsl.hslHueF());
    // Fifty steps of 0.02 reach lightness 0 or 1 from any starting lightness, with the clamp
    // holding the end.
    for (int step = 1; step <= 50; ++step) {
        const qreal lightness = std::clamp(hsl.lightnessF() + (darker ? -0.02 : 0.02) * step, 0.0, 1.0);
        const QColor candidate = QColor::fromHslF(float(hue), float(hsl.hslSaturationF()), float(lightness));
        if (worst(candidate) >= minimum)
            return candidate.toRgb();
    }
    // If no step meets the minimum, the plain extreme with the better worst-case contrast is used.
    return worst(QColor(Qt::black)) >= worst(QColor(Qt::white)) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor shownOn(const QColor& colour, const QColor& background)
{
    // Alpha blending over the opaque background: half-opaque white on black shows as mid grey
    // (0.5, 0.5, 0.5).
    const qreal a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + background.redF() * (1 - a)),
                            float(colour.greenF() * a + background.greenF() * (1 - a)),
                            float(colour.blueF() * a + background.blueF() * (1 - a)));
}

QColor secondaryTextColor(const QPalette& palette, QPalette::ColorRole surface)
{
    // A theme's placeholder is often its text colour at half opacity: judged as it shows.
    const QColor background = palette.color(surface);
    return readableTextColor(background, shownOn(palette.color(QPalette::PlaceholderText), background));
}

QColor readableLinkColor(const QPalette& palette)
{
    // A link must read both on the window and on field backgrounds, so both are checked.
    return colorReadableOnAll({palette.color(QPalette::Window), palette.color(QPalette::Base)},
                              palette.color(QPalette::Link), kReadableContrast);
}

QColor visibleEdgeColor(const QPalette& palette, const QList<QPalette::ColorRole>& around)
{
    // The outline a style derives from the window, made stronger until it shows on what is around.
    const QColor window = palette.color(QPalette::Window);
    // A dark theme's outline is the window colour lightened by a factor of 1.6; a light theme's is
    // darkened by dividing by 1.4.
    const QColor outline = isDarkPalette(palette) ? window.lighter(160) : window.darker(140);
    QList<QColor> backgrounds;
    for (const QPalette::ColorRole role : around)
        backgrounds.append(palette.color(role));
    return colorReadableOnAll(backgrounds, outline, kVisibleEdgeContrast);
}

namespace {

// Calls its function on the widget whenever a palette changes, never from inside its own call.
class PaletteFollower : public QObject
{
public:
    // Parenting to the widget deletes the follower along with it; run() applies the function once
    // straight away.
    PaletteFollower(QWidget* widget, std::function<void(QWidget*)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        run();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ParentChange is watched because the inherited window colour may differ under a new
        // parent; returning false lets the widget still handle every event.
        if (watched == m_widget &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::ParentChange))
            run();
        return false;
    }

private:
    void run()
    {
        // The flag stops re-entry when apply calls setPalette and PaletteChange comes straight
        // back; the QPointer stops calls once the widget is gone.
        if (m_running || !m_widget)
            return;
        m_running = true;
        m_apply(m_widget);
        m_running = false;
    }

    QPointer<QWidget> m_widget;
    std::function<void(QWidget*)> m_apply;
    bool m_running = false;
};

} // namespace

void followPalette(QWidget* widget, std::function<void(QWidget*)> apply)
{
    // A null widget gets no follower and apply is never called.
    if (widget)
        new PaletteFollower(widget, std::move(apply));
}

void useSecondaryTextColor(QWidget* widget)
{
    if (!widget)
        return;
    // The WindowText role makes the widget draw with the one colour that the callback sets.
    widget->setForegroundRole(QPalette::WindowText);
    followPalette(widget, [](QWidget* w) {
        // The surface is the window colour the widget inherits: its parent's fill, or a container's
        // own colour passed down as the window role.
        const QPalette current = w->palette();
        const QColor colour = secondaryTextColor(current);
        // An unchanged colour returns early, so setPalette sends no further PaletteChange that
        // would repeat the work.
        if (current.color(QPalette::Active, QPalette::WindowText) == colour &&
            current.color(QPalette::Inactive, QPalette::WindowText) == colour)
            return;
        // Only the text colour is the widget's own; every other role still follows its parent.
        QPalette own;
        own.setColor(QPalette::Active, QPalette::WindowText, colour);
        own.setColor(QPalette::Inactive, QPalette::WindowText, colour);
        w->setPalette(own);
    });
}

QColor readableTextColor(const QColor& background, const QColor& preferred)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // The direction comes from whichever extreme reads better: on mid grey (luminance 0.214),
    // black gives about 5.3 and white about 4.0, so the colour darkens.
    const bool darker = contrastRatio(background, black) >= contrastRatio(background, white);
    if (!preferred.isValid())
        return darker ? black : white;
    // A valid preferred colour that already reaches 4.5 is returned unchanged.
    if (contrastRatio(background, preferred) >= kReadableContrast)
        return preferred;
    // Lightness in small steps towards black or white; the first that reads is the nearest.
    const QColor hsl = preferred.toHsl();
    const qreal hue = std::max<qreal>(0, hsl.hslHueF()); // -1 for greys
    const qreal saturation = hsl.hslSaturationF();
    for (int step = 1; step <= 50; ++step) {
        const qreal lightness = std::clamp(hsl.lightnessF() + (darker ? -0.02 : 0.02) * step, 0.0, 1.0);
        const QColor candidate = QColor::fromHslF(float(hue), float(saturation), float(lightness));
        if (contrastRatio(background, candidate) >= kReadableContrast)
            return candidate.toRgb();
    }
    // If fifty steps never reach 4.5, the better of black or white is used.
    return darker ? black : white;
}

bool isDarkPalette(const QPalette& palette)
{
    // Judged by luminance against the palette's own text, not by a fixed threshold on the window
    // colour.
    return luminance(palette.color(QPalette::Window)) < luminance(palette.color(QPalette::WindowText));
}

} // namespace dw
