#pragma once
// Waits until a window is the one the desktop sends the keys to. QTest::qWaitForWindowActive is
// not that wait for a sheet or a dialog on a window: Qt counts such a window as active as soon as
// the window it sits on is, so on a busy desktop it answers before the window manager has moved
// the keyboard, and a key then sent to QApplication::focusWidget() lands in the window beneath. For GUI test programs (Qt Widgets).
//
//     ASSERT_TRUE(dw::test::waitForTheKeyboard(sheet));
//     QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

#include "tests/support/EventGuard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace dw::test {

// True once `widget`'s window has the keyboard (the application's active window and the
// desktop's focus window); false when the guard passes first.
[[nodiscard]] inline bool waitForTheKeyboard(const QWidget* widget)
{
    const QWidget* window = widget->window();
    return QTest::qWaitFor(
        [window] {
            return QApplication::activeWindow() == window && window->windowHandle() &&
                   QGuiApplication::focusWindow() == window->windowHandle();
        },
        kEventGuardMilliseconds);
}

} // namespace dw::test
