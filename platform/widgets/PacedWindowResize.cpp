#include "platform/widgets/PacedWindowResize.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

namespace dw {

namespace {

// Between two ConfigureNotify events the server is asked again now and then, in case the window
// manager answered in a way that reached no event. A manager that never gives the window the size
// Qt composes for holds painting for kChecks of them at most; the window paints and goes on then.
constexpr int kRecheckMilliseconds = 250;
constexpr int kChecks = 16;
// How often a size the window manager's answers left Qt away from is asked for again.
constexpr int kAsksAgain = 2;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt creates its X11 windows without a background, so the server would leave what a step uncovers
// as it was (black, under most window managers) until the window's next frame: with the window's
// colour as its background the server fills it at once, as part of the resize.
void fillUncoveredAreaWithWindowColour(xcb_connection_t* connection, QWidget* window)
{
    // A true-colour pixel, opaque for a window with an alpha channel; the server ignores the bits
    // above the depth of one without.
    const QColor colour = window->palette().color(QPalette::Window);
    const uint32_t pixel =
        0xff000000u | (uint32_t(colour.red()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.blue());
    xcb_change_window_attributes(connection, xcb_window_t(window->winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection);
}

// The window's size as the server has it now (a round trip), or an invalid size.
QSize serverSize(xcb_connection_t* connection, xcb_window_t window)
{
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    std::free(geometry);
    return size;
}

} // namespace

PacedWindowResize::PacedWindowResize(QWidget* window) : QObject(window), m_window(window)
{
    m_recheck = new QTimer(this);
    m_recheck->setSingleShot(true);
    m_recheck->setInterval(kRecheckMilliseconds);
    connect(m_recheck, &QTimer::timeout, this, [this] {
        checkAnswer();
        if (!m_awaiting)
            return;
        if (--m_checksLeft > 0)
            m_recheck->start();
        else
            answered();
    });
    // Elsewhere (Wayland, offscreen) the windowing system never shows rows the program has not
    // drawn: the window takes each size at once.
    if (x11Connection()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        window->installEventFilter(this);
    }
}

PacedWindowResize::~PacedWindowResize()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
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

bool PacedWindowResize::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (!m_window || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto window = xcb_window_t(m_window->internalWinId());
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
        // Real and synthetic alike: a manager that refuses a size says so with a synthetic one.
        if (m_awaiting && reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window) {
            m_fenceArrived = false;
            queueCheck();
        }
        return false;
    case XCB_CLIENT_MESSAGE: {
        const auto* fence = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m_fenceAtom == XCB_ATOM_NONE || fence->type != m_fenceAtom || fence->window != window)
            return false;
        // Only the last one sent follows everything that came before the sizes last agreed.
        if (m_awaiting && m_fenceSerial != 0 && fence->data.data32[0] == m_fenceSerial) {
            m_fenceSerial = 0;
            m_fenceArrived = true;
            queueCheck();
        }
        return true; // ours alone
    }
    default:
        return false;
    }
}

bool PacedWindowResize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange)) {
        // Kept as the window's background from the start: a resize Qt makes on its own reaches the
        // server before this object hears of it, too late to set it then.
        if (xcb_connection_t* connection = x11Connection();
            connection && m_window->testAttribute(Qt::WA_WState_Created))
            fillUncoveredAreaWithWindowColour(connection, m_window);
    }
    if (watched != m_window || event->type() != QEvent::Resize)
        return QObject::eventFilter(watched, event);
    // Qt resizes a visible window with a request to the server and this event at once (a step of
    // ours, or a layout that needs more room than the window has); a size the server gave it comes
    // spontaneously, after the window heard of it.
    if (!event->spontaneous() && m_window->isVisible()) {
        const bool newSize = m_window->size() != m_asked.size();
        m_asked = m_window->geometry();
        if (!m_awaiting) {
            if (x11Connection() && m_window->windowHandle())
                awaitAnswer();
        } else if (newSize) {
            // The answer awaited now is the one to this size, however the last one went.
            m_asksLeft = kAsksAgain;
            m_fenceSerial = 0;
            m_fenceArrived = false;
        }
    }
    if (m_awaiting)
        queueCheck();
    return QObject::eventFilter(watched, event);
}

void PacedWindowResize::queueCheck()
{
    // Asked once Qt has taken in what it is handling now.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            checkAnswer();
        },
        Qt::QueuedConnection);
}

xcb_atom_t PacedWindowResize::fenceAtom(xcb_connection_t* connection)
{
    if (m_fenceAtom == XCB_ATOM_NONE) {
        static constexpr char kName[] = "_DW_PACED_RESIZE_FENCE";
        auto* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
        m_fenceAtom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return m_fenceAtom;
}

void PacedWindowResize::askForWish()
{
    m_hasWish = false;
    if (!m_window)
        return;
    xcb_connection_t* connection = x11Connection();
    QWindow* handle = m_window->windowHandle();
    if (!connection || !handle || !m_window->isVisible() || m_wish.size() == m_window->size()) {
        // Nothing the screen shows changes size: no answer to wait for.
        m_window->setGeometry(m_wish);
        return;
    }
    awaitAnswer();
    // Within the layout's limits, brought up to date first: a size outside them has Qt ask the
    // window manager a second time at once, and the manager's late answer to the first request
    // could put Qt back to a size the screen no longer has.
    if (QLayout* layout = m_window->layout())
        layout->activate();
    QRect frame = m_wish;
    frame.setSize(frame.size().expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize()));
    m_asked = frame;
    m_asksLeft = kAsksAgain;
    m_window->setGeometry(frame);
    // A widget that kept its size (its own limits) asked nothing of the server, so no event
    // prompts the question: it is asked now.
    queueCheck();
}

void PacedWindowResize::awaitAnswer()
{
    // Nothing is painted until the server has the window at the size Qt composes it for.
    if (xcb_connection_t* connection = x11Connection())
        fillUncoveredAreaWithWindowColour(connection, m_window);
    m_window->setUpdatesEnabled(false);
    m_awaiting = true;
    m_asksLeft = kAsksAgain;
    m_fenceSerial = 0;
    m_fenceArrived = false;
    m_checksLeft = kChecks;
    m_recheck->start();
}

void PacedWindowResize::checkAnswer()
{
    if (!m_awaiting || !m_window)
        return;
    xcb_connection_t* connection = x11Connection();
    QWindow* handle = m_window->windowHandle();
    if (!connection || !handle) {
        answered();
        return;
    }
    // Qt composes for the size it asked for (or last heard of) from the moment it asks; the server
    // shows the frame at the size it has.
    const qreal ratio = handle->devicePixelRatio();
    const QSize composed = handle->size() * ratio;
    const auto window = xcb_window_t(handle->winId());
    const bool qtAgrees = m_window->size() * ratio == composed;
    if (qtAgrees && composed != m_asked.size() * ratio && m_asksLeft > 0) {
        // An answer of the manager's put Qt at another size than the last one asked for: a late
        // answer to an earlier request, or a size the manager chose. Once every event the server
        // had sent is in, the size is asked for again.
        if (!m_fenceArrived) {
            if (m_fenceSerial == 0)
                sendFence(connection, window);
            return;
        }
        --m_asksLeft;
        m_fenceSerial = 0;
        m_fenceArrived = false;
        m_window->setGeometry(m_asked);
        queueCheck();
        return;
    }
    if (!qtAgrees || serverSize(connection, window) != composed) {
        m_fenceSerial = 0; // another ConfigureNotify is on its way: it asks again
        return;
    }
    if (m_fenceArrived) {
        answered();
        return;
    }
    if (m_fenceSerial == 0)
        sendFence(connection, window);
}

void PacedWindowResize::sendFence(xcb_connection_t* connection, uint32_t window)
{
    // Qt takes its size from each ConfigureNotify it handles, one that the server sent before this
    // moment included (and the manager's synthetic one after it); such an event handled after the
    // next step was asked for would put Qt back to this size with that step still to come. A
    // message to ourselves arrives after all of them: the answer is the sizes agreeing once it is in.
    if (++m_lastFenceSerial == 0)
        ++m_lastFenceSerial; // 0 means none
    m_fenceSerial = m_lastFenceSerial;
    xcb_client_message_event_t fence{};
    fence.response_type = XCB_CLIENT_MESSAGE;
    fence.format = 32;
    fence.window = window;
    fence.type = fenceAtom(connection);
    fence.data.data32[0] = m_fenceSerial;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&fence));
    xcb_flush(connection);
}

void PacedWindowResize::answered()
{
    m_recheck->stop();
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
