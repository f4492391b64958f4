#pragma once
// The mouse on the X display itself (xdotool, through the XTEST extension), so that a click or a
// drag takes the road a seller's hand takes: the window manager's activation, the toolkit's focus on
// click, the web engine's own drag loop. Synthetic mouse events skip all of that.
//
//     dw::test::RealPointer hand;
//     if (!hand.isAvailable())
//         GTEST_SKIP() << hand.whyNotAvailable().toStdString();
//     ASSERT_TRUE(hand.click(view->focusProxy(), point, Qt::RightButton));
//
// Points are in the widget's coordinates; the widget's window must be shown where the pointer can
// reach it. Main thread. A click or drag reports a failure of xdotool (or a drag the widget never
// saw), never what the program made of it: the test waits for that.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>

class QWidget;

namespace dw::test {

class RealPointer
{
public:
    RealPointer();

    bool isAvailable() const { return m_why.isEmpty(); }
    QString whyNotAvailable() const { return m_why; }

    // Moves the pointer onto the point and presses and releases the button there.
    [[nodiscard]] bool click(const QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton) const;
    // Moves the pointer onto the point and turns the wheel there by `notches`: down when positive.
    [[nodiscard]] bool wheel(const QWidget* widget, QPoint point, int notches) const;
    // Presses the left button on `from`, moves with it held until the widget sees a drag, then onto
    // `to`, and lets go there once the drag has arrived (the web engine runs its drag in a loop of
    // its own, which the pointer follows turn by turn).
    [[nodiscard]] bool drag(QWidget* widget, QPoint from, QPoint to) const;

private:
    [[nodiscard]] bool run(const QStringList& arguments) const;
    [[nodiscard]] bool moveTo(const QWidget* widget, QPoint point) const;

    QString m_xdotool;
    QString m_why;
};

} // namespace dw::test
