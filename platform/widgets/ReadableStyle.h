#pragma once
// The program's look under any desktop theme, light or dark: the desktop's own style, with the
// edges of fields and tick boxes drawn strongly enough to show on the window and on the fields and
// rows around them, and the theme's placeholder and link colours brought to a readable contrast on
// the fields and windows they are drawn on (a theme may hand out a placeholder grey of 3.9:1, an
// outline that vanishes on a dark window, or a link blue that hardly reads there).
//
//     QApplication app(argc, argv);
//     dw::installReadableStyle();   // once; the palette is kept readable as the theme changes
//
// Main thread.

#include <QPalette>
#include <QProxyStyle>

namespace dw {

class ReadableStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // A menu of choices keeps its choice under the wheel: the wheel scrolls what holds it. A seller
    // who scrolls a pane past a menu must not change the listing's shipping service, unseen.
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Sets the application's style to a ReadableStyle over the current one and keeps the application
// palette's placeholder and link colours readable from now on.
void installReadableStyle();

// Brings `palette`'s placeholder colour to a readable contrast on its fields and its link colour on
// its windows and fields. True when it changed anything.
bool makePaletteReadable(QPalette& palette);

} // namespace dw
