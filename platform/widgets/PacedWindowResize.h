#pragma once
// Resizes a top-level window in steps so that the screen only ever shows rows the window painted
// at the size the window system gave it.
//
// On X11 a resize goes to the window manager, which applies it a moment later (much later on a busy
// machine), while Qt composes the window's frames for the size asked for from the moment it is
// asked. A frame composed for one size and shown at another leaves rows black (a window holding a
// web view is composed through OpenGL, whose buffer takes the server's size). So each step is asked
// for with painting held, the server fills what it uncovers with the window's colour, and painting
// resumes only once the server itself says the window has the last size asked for, and Qt composes
// for that size: each ConfigureNotify of the window prompts that question, never a lapse of time.
// Only then is the next step asked for; a step asked for meanwhile replaces the one waiting. A size
// Qt asks for on its own (a layout that needs more room than the window has) is waited for in the
// same way. When the window manager's answers leave Qt at another size than the one asked for (a
// late answer to an earlier step, a size of the manager's choosing), the size is asked for again,
// twice at most: a manager that keeps the window from it has it kept there. A window manager that
// never answers at all holds painting for a few seconds at most.
//
//     auto* resize = new dw::PacedWindowResize(sheet);
//     connect(animation, &QVariantAnimation::valueChanged, resize,
//             [resize](const QVariant& frame) { resize->setFrame(frame.toRect()); });

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>

class QTimer;
struct xcb_connection_t;
using xcb_atom_t = uint32_t;
class QWidget;

namespace dw {

class PacedWindowResize : public QObject, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // `window` is a top-level widget; the object lives as its child.
    explicit PacedWindowResize(QWidget* window);
    ~PacedWindowResize() override;
    PacedWindowResize(const PacedWindowResize&) = delete;
    PacedWindowResize& operator=(const PacedWindowResize&) = delete;

    // Gives the window `frame` (its geometry without the window manager's frame) now, or once the
    // step under way has been answered.
    void setFrame(const QRect& frame);
    // True while a step awaits the window system's answer or waits behind one.
    bool isPending() const { return m_awaiting; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void queueCheck();
    xcb_atom_t fenceAtom(xcb_connection_t* connection);
    void askForWish();
    // Holds painting until the server's answer to the size asked for (m_asked) is in.
    void awaitAnswer();
    // Resumes painting when the server has the window at the last size asked for, the size Qt
    // composes it for.
    void checkAnswer();
    void sendFence(xcb_connection_t* connection, uint32_t window);
    void answered();

    QPointer<QWidget> m_window;
    QTimer* m_recheck = nullptr;
    QRect m_wish;
    // The last geometry asked of the server, by a step or by Qt on its own.
    QRect m_asked;
    bool m_hasWish = false;
    bool m_awaiting = false;
    int m_asksLeft = 0; // how often the size may still be asked for again
    bool m_checkQueued = false;
    // The message to ourselves that follows every event the server had sent (see checkAnswer).
    xcb_atom_t m_fenceAtom = 0;
    uint32_t m_fenceSerial = 0; // the one awaited, or 0
    uint32_t m_lastFenceSerial = 0;
    bool m_fenceArrived = false;
    int m_checksLeft = 0;
};

} // namespace dw
