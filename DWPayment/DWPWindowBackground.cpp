#include "DWPayment/DWPWindowBackground.h"

#include <QColor>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace dw::payment {

void fillUncoveredAreaWithWindowColour(QWidget* window)
{
    QWidget* topLevel = window ? window->window() : nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!topLevel || !topLevel->windowHandle() || !x11 || !x11->connection())
        return;
    // A true-colour pixel, opaque for a window with an alpha channel; the server ignores the bits
    // above the depth of one without.
    const QColor colour = topLevel->palette().color(QPalette::Window);
    const uint32_t pixel =
        0xff000000u | (uint32_t(colour.red()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.blue());
    xcb_change_window_attributes(x11->connection(), xcb_window_t(topLevel->winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(x11->connection());
}

} // namespace dw::payment
