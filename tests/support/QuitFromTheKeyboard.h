#pragma once
// Quits as the seller does, in the application's own loop: the Quit shortcut is typed into the
// focused widget (or `fallback`) once the loop runs, and the loop runs until the program ends.
// The keys go to the active window, as the seller's do: `fallback`'s window is made active first
// when no window is (a window manager may leave none active after another window closed).
// Answers the loop's exit code. A quit that never ends the loop fails the test after two minutes:
// a guard, not a wait. For GUI test programs (it needs Qt Widgets).
//
//     EXPECT_EQ(dw::test::quitFromTheKeyboard(document), 0);

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace dw::test {

inline int quitFromTheKeyboard(QWidget* fallback)
{
    const QPointer<QWidget> target(fallback);
    if (!QApplication::activeWindow()) {
        fallback->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(fallback->window()));
    }
    QTimer::singleShot(0, fallback, [target] {
        QWidget* focused = QApplication::focusWidget();
        QTest::keySequence(focused ? focused : target.data(), QKeySequence(QKeySequence::Quit));
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program is still running";
        QCoreApplication::exit(1);
    });
    guard.start(120000);
    return QApplication::exec();
}

} // namespace dw::test
