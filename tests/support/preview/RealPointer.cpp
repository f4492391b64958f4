#include "tests/support/preview/RealPointer.h"

#include "tests/support/EventGuard.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace dw::test {

namespace {

// Counts the drag's events that reach a widget and where the last one was.
class DragWatcher final : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            ++moves;
            last = static_cast<QDropEvent*>(event)->position().toPoint();
        }
        return false;
    }
    int moves = 0;
    QPoint last;
};

} // namespace

RealPointer::RealPointer()
{
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        m_why = QStringLiteral("no X display to move the pointer on");
    else if (m_xdotool.isEmpty())
        m_why = QStringLiteral("xdotool is not installed");
}

bool RealPointer::run(const QStringList& arguments) const
{
    if (!isAvailable())
        return false;
    QProcess process;
    process.start(m_xdotool, arguments);
    return process.waitForFinished(dw::test::kEventGuardMilliseconds) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool RealPointer::moveTo(const QWidget* widget, QPoint point) const
{
    const QPoint global = widget->mapToGlobal(point);
    return run({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool RealPointer::click(const QWidget* widget, QPoint point, Qt::MouseButton button) const
{
    const QString number = button == Qt::RightButton    ? QStringLiteral("3")
                           : button == Qt::MiddleButton ? QStringLiteral("2")
                                                        : QStringLiteral("1");
    return moveTo(widget, point) && run({QStringLiteral("click"), number});
}

bool RealPointer::wheel(const QWidget* widget, QPoint point, int notches) const
{
    // X tells the wheel as buttons 4 (up) and 5 (down).
    return moveTo(widget, point) &&
           run({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(notches)),
                notches > 0 ? QStringLiteral("5") : QStringLiteral("4")});
}

bool RealPointer::drag(QWidget* widget, QPoint from, QPoint to) const
{
    DragWatcher watcher;
    widget->installEventFilter(&watcher);
    if (!moveTo(widget, from) || !run({QStringLiteral("mousedown"), QStringLiteral("1")})) {
        widget->removeEventFilter(&watcher);
        return false;
    }
    // The engine starts its drag once the pointer has moved with the button held, and runs it in a
    // loop of its own: the pointer is moved on from that loop, a little further at each turn until
    // the drag's events arrive, then onto the target, and let go once the drag is there.
    bool released = false;
    int step = 0;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (released)
            return;
        if (watcher.moves == 0) {
            step = std::min(step + 4, 40);
            (void)moveTo(widget, from + QPoint(0, -step));
        } else if ((watcher.last - to).manhattanLength() > 4) {
            (void)moveTo(widget, to);
        } else {
            released = run({QStringLiteral("mouseup"), QStringLiteral("1")});
        }
    });
    hand.start(25);
    // The event loop turns (the drag's own loop among its events) until the drop, within the guard.
    QElapsedTimer waited;
    waited.start();
    while (!released && waited.elapsed() < dw::test::kEventGuardMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    hand.stop();
    widget->removeEventFilter(&watcher);
    if (!released)
        (void)run({QStringLiteral("mouseup"), QStringLiteral("1")});
    return released;
}

} // namespace dw::test
