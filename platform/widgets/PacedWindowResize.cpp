#include "platform/widgets/PacedWindowResize.h"

#include <QColor>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace dw {

namespace {

// How long a step may wait for the window system's answer. A window manager that refuses a size
// answers with none; the window paints and goes on then.
constexpr int kAnswerMilliseconds = 250;

// Qt creates its X11 windows without a background, so the server would leave what a step uncovers
// as it was (black, under most window managers) until the window's next frame: with the window's
// colour as its background the server fills it at once, as part of the resize. Nothing elsewhere
// (Wayland, offscreen), where the windowing system never shows rows the program has not drawn.
void fillUncoveredAreaWithWindowColour(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    // A true-colour pixel, opaque for a window with an alpha channel; the server ignores the bits
    // above the depth of one without.
    const QColor colour = window->palette().color(QPalette::Window);
    const uint32_t pixel =
        0xff000000u | (uint32_t(colour.red()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.blue());
    xcb_change_window_attributes(x11->connection(), xcb_window_t(window->winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(x11->connection());
}

} // namespace

PacedWindowResize::PacedWindowResize(QWidget* window) : QObject(window), m_window(window)
{
    m_giveUp = new QTimer(this);
    m_giveUp->setSingleShot(true);
    m_giveUp->setInterval(kAnswerMilliseconds);
    connect(m_giveUp, &QTimer::timeout, this, &PacedWindowResize::answered);
}

PacedWindowResize::~PacedWindowResize()
{
    if (m_awaiting && m_window)
        m_window->setUpdatesEnabled(true);
}

void PacedWindowResize::setFrame(const QRect& frame)
{
    m_wish = frame;
    m_hasWish = true;
    if (!m_awaiting)
        askForWish();
}

void PacedWindowResize::askForWish()
{
    m_hasWish = false;
    if (!m_window)
        return;
    QWindow* handle = m_window->windowHandle();
    if (!handle || !m_window->isVisible() || m_wish.size() == m_window->size()) {
        // Nothing the screen shows changes size: no answer to wait for.
        m_window->setGeometry(m_wish);
        return;
    }
    if (handle != m_watched) {
        // The window system reports a new size through the window object; a widget may be given
        // another one over its life.
        m_watched = handle;
        const auto sizeChanged = [this] {
            if (m_awaiting && m_watched && m_watched->size() != m_sizeBefore)
                answered();
        };
        connect(handle, &QWindow::widthChanged, this, sizeChanged);
        connect(handle, &QWindow::heightChanged, this, sizeChanged);
    }
    fillUncoveredAreaWithWindowColour(m_window);
    m_sizeBefore = handle->size();
    const QSize widgetBefore = m_window->size();
    // Nothing is painted until the window knows the size the server gave it.
    m_window->setUpdatesEnabled(false);
    m_awaiting = true;
    m_giveUp->start();
    m_window->setGeometry(m_wish);
    if (m_window->size() == widgetBefore)
        answered(); // the widget kept its size (its own limits): nothing was asked of the server
}

void PacedWindowResize::answered()
{
    m_giveUp->stop();
    if (!m_awaiting)
        return;
    m_awaiting = false;
    if (m_window) {
        m_window->setUpdatesEnabled(true);
        // The frame at the new size reaches the screen before the next step is asked for.
        if (m_window->isVisible())
            m_window->repaint();
    }
    if (m_hasWish)
        askForWish();
}

} // namespace dw
