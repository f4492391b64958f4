#pragma once
// The program's look under any desktop theme, light or dark: the desktop's own style, with the
// edges of fields and tick boxes drawn strongly enough to show on the window and on the fields and
// rows around them, and the theme's placeholder and link colours brought to a readable contrast on
// the fields and windows they are drawn on (a theme may hand out a placeholder grey of 3.9:1, an
// outline that vanishes on a dark window, or a link blue that hardly reads there).
// Its menus of choices and number fields leave the wheel to the pane that holds them.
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
    // A menu of choices and a number field leave the wheel to the pane that holds them, which
    // scrolls: a seller who scrolls a pane past the shipping service's menu or the quantity must not
    // change the listing, unseen. Their keys and the pointer still change them.
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets the application's style to a ReadableStyle over the current one and keeps the application
// palette's placeholder and link colours readable from now on.
void installReadableStyle();

// Brings `palette`'s placeholder colour to a readable contrast on its fields and its link colour on
// its windows and fields. True when it changed anything.
bool makePaletteReadable(QPalette& palette);

} // namespace dw
