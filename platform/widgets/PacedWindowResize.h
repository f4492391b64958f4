#pragma once
// Resizes a top-level window in steps so that the screen only ever shows rows the window painted
// at the size the window system gave it.
//
// On X11 a resize goes to the window manager, which applies it a moment later, and the program
// learns the new size later still. A frame painted in between is composed for the size the program
// last heard of; the window system shows it at the size it has now, and the rows the frame does not
// reach (the growing edge, in a window composed through OpenGL) stay black until the next frame.
// So each step is asked for with painting held: the window system fills what it uncovers with the
// window's colour, the window paints once it has heard of its new size, and only then is the next
// step asked for. A step asked for meanwhile replaces the one waiting.
//
//     auto* resize = new dw::PacedWindowResize(sheet);
//     connect(animation, &QVariantAnimation::valueChanged, resize,
//             [resize](const QVariant& frame) { resize->setFrame(frame.toRect()); });

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QTimer;
class QWidget;
class QWindow;

namespace dw {

class PacedWindowResize : public QObject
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
    void askForWish();
    void answered();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_watched;
    QTimer* m_giveUp = nullptr;
    QRect m_wish;
    bool m_hasWish = false;
    bool m_awaiting = false;
    // The size the window had when the step under way was asked for; any other is the answer.
    QSize m_sizeBefore;
};

} // namespace dw
