#pragma once
// Colours that stay readable under any desktop theme, light or dark. A colour the program sets by
// hand (a fill, a stage, a marker) is paired with a text colour chosen against it, never with one
// that assumes a light theme.
//
//     row->setBackground(fee);
//     row->setForeground(dw::readableTextColor(fee));
//
// Any thread for the colour functions; the widget functions on the main thread.
//
// Secondary text (a hint, a count, a status) is the theme's placeholder colour brought to a
// readable contrast on the surface it is drawn on, and stays so when the theme changes:
//
//     dw::useSecondaryTextColor(hintLabel);

#include <QColor>
#include <QList>
#include <QPalette>
#include <functional>

class QWidget;

namespace dw {

// The contrast ratio of two opaque colours as the web's accessibility guidelines define it, from
// 1 (the same luminance) to 21 (black on white). Text needs 4.5 to read well.
qreal contrastRatio(const QColor& a, const QColor& b);
constexpr qreal kReadableContrast = 4.5;

// `preferred` when it reads on `background` (contrast at least 4.5), else the nearest colour of its
// hue that does, made darker on a light background and lighter on a dark one (an error red stays a
// red). Without a preferred colour: black or white, whichever reads better.
QColor readableTextColor(const QColor& background, const QColor& preferred = QColor());

// A colour drawn with transparency, as it shows on an opaque `background`.
QColor shownOn(const QColor& colour, const QColor& background);

// What an edge (a field's, a tick box's) needs against what surrounds it to be seen.
constexpr qreal kVisibleEdgeContrast = 3.0;

// `preferred` when its contrast with every colour of `backgrounds` is at least `minimum`, else the
// nearest colour of its hue that has (or black or white, whichever comes closest).
QColor colorReadableOnAll(const QList<QColor>& backgrounds, const QColor& preferred, qreal minimum);

// The colour of secondary text drawn on `palette`'s `surface` role.
QColor secondaryTextColor(const QPalette& palette, QPalette::ColorRole surface = QPalette::Window);
// A link's colour that reads on the palette's window and on its fields.
QColor readableLinkColor(const QPalette& palette);
// An edge that shows on the colours around it, by default the palette's window (the theme's
// outline where it does).
QColor visibleEdgeColor(const QPalette& palette, const QList<QPalette::ColorRole>& around = {QPalette::Window});

// Gives `widget` the secondary text colour of the surface behind it (its foreground role becomes
// WindowText), now and after every change of theme or palette.
void useSecondaryTextColor(QWidget* widget);
// Calls `apply(widget)` now and whenever the widget's palette or the application's changes, so
// that colours the widget sets from its palette follow the theme; `apply` may set the palette.
void followPalette(QWidget* widget, std::function<void(QWidget*)> apply);

// Whether the palette's window is dark (its text lighter than its background).
bool isDarkPalette(const QPalette& palette);

} // namespace dw
