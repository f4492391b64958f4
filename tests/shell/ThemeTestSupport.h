#pragma once
// What the theme tests share: the colour a widget's text is drawn on.

#include "DWKit/widgets/QMContainerView.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace dw::test {

// What a widget that fills no background of its own shows its text on: the nearest ancestor that
// fills one, a container's own colour, or the window's.
inline QColor colourBehind(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* container = qobject_cast<const QMContainerView*>(w))
            return container->backgroundColor();
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    return QApplication::palette().color(QPalette::Window);
}

} // namespace dw::test
