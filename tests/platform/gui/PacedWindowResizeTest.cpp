// A window resized in steps paints only at the size the X server has it at, and only once that is the
// last size asked for: whether a step asked for it or Qt did on its own (a layout that needs more
// room, a plain resize). Each paint is checked against the server from a connection of the test's
// own, as the screen shows the window. The window manager is the desktop's real one, held stopped
// while each size is asked for, as a busy machine holds it: the answer comes only after Qt has
// handled the update that the resize asked for.
#include "platform/widgets/PacedWindowResize.h"

#include "tests/support/EventGuard.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/types.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// As gtest names a size in a failure.
static void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << " × " << size.height();
}

namespace {

// The window's size as the server has it now, asked on a connection other than Qt's.
QSize serverSize(xcb_connection_t* connection, QWidget* window)
{
    auto* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window->winId())), nullptr);
    const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    std::free(geometry);
    return size;
}

// The window manager of this display: the one scripts/wm-session started beside this program.
pid_t windowManager()
{
    const pid_t parent = ::getppid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1 && line.mid(line.indexOf('(') + 1).startsWith("openbox)") &&
            fields[1].toInt() == parent)
            return pid_t(entry.toInt());
    }
    return 0;
}

char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : char(0);
}

// Stops the window manager while it lives; it takes up what was asked of it meanwhile once it goes
// on.
class HeldWindowManager
{
public:
    explicit HeldWindowManager(pid_t pid) : m_pid(pid)
    {
        ::kill(m_pid, SIGSTOP);
        stopped = QTest::qWaitFor([&] { return processState(m_pid) == 'T'; }, dw::test::kEventGuardMilliseconds);
    }
    ~HeldWindowManager() { ::kill(m_pid, SIGCONT); }
    HeldWindowManager(const HeldWindowManager&) = delete;
    HeldWindowManager& operator=(const HeldWindowManager&) = delete;

    bool stopped = false;

private:
    pid_t m_pid;
};

// Records, at each paint, the size painted for and the size the server has the window at.
class CheckedWindow : public QWidget
{
public:
    struct Paint
    {
        QSize painted;
        QSize server;
    };

    explicit CheckedWindow(xcb_connection_t* connection) : m_connection(connection) {}

    std::vector<Paint> paints;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        paints.push_back({size(), serverSize(m_connection, this)});
        QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    xcb_connection_t* m_connection;
};

TEST(PacedWindowResize, PaintsOnlyOnceTheLastSizeAskedForIsTheServers)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paced only on X11; this display is " << QGuiApplication::platformName().toStdString();
    const pid_t manager = windowManager();
    if (manager <= 0)
        GTEST_SKIP() << "no window manager of this program's own display session (scripts/display-session)";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));

    struct Row
    {
        const char* name;
        // Asks for the new size; returns the size the window must end at.
        std::function<QSize(CheckedWindow&, QWidget& content, dw::PacedWindowResize&)> ask;
    };
    const Row rows[] = {
        {"a step that grows the window",
         [](CheckedWindow& window, QWidget&, dw::PacedWindowResize& resize) {
             const QSize start = window.size();
             resize.setFrame(window.geometry().adjusted(0, 0, 0, 140));
             return start + QSize(0, 140);
         }},
        {"a step that shrinks it",
         [](CheckedWindow& window, QWidget&, dw::PacedWindowResize& resize) {
             const QSize start = window.size();
             resize.setFrame(window.geometry().adjusted(0, 0, -60, -90));
             return start - QSize(60, 90);
         }},
        {"steps asked for faster than the server answers",
         [](CheckedWindow& window, QWidget&, dw::PacedWindowResize& resize) {
             const QRect start = window.geometry();
             for (int step = 1; step <= 5; ++step)
                 resize.setFrame(start.adjusted(0, 0, 10 * step, 30 * step));
             return start.size() + QSize(50, 150);
         }},
        {"Qt's own resize: the layout needs more room",
         [](CheckedWindow& window, QWidget& content, dw::PacedWindowResize&) {
             const QSize needed = window.size() + QSize(0, 120);
             content.setMinimumHeight(content.height() + 120);
             return needed;
         }},
        {"Qt's own resize: a plain one",
         [](CheckedWindow& window, QWidget& content, dw::PacedWindowResize&) {
             content.setMinimumHeight(0);
             window.resize(window.size() + QSize(80, 100));
             return window.size();
         }},
        {"a step, then Qt's own resize before the server answered it",
         [](CheckedWindow& window, QWidget&, dw::PacedWindowResize& resize) {
             const QRect start = window.geometry();
             resize.setFrame(start.adjusted(0, 0, 0, 50));
             window.resize(start.size() + QSize(0, 170));
             return start.size() + QSize(0, 170);
         }},
    };

    CheckedWindow window(connection);
    auto* layout = new QVBoxLayout(&window);
    auto* content = new QWidget(&window);
    layout->addWidget(content);
    auto* resize = new dw::PacedWindowResize(&window);
    window.setGeometry(200, 150, 420, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverSize(connection, &window) == window.size(); },
                                dw::test::kEventGuardMilliseconds));

    // Counts the update requests the window handled: each paints what is due, unless painting is held.
    int updates = 0;
    struct UpdateCounter : QObject
    {
        int* count;
        bool eventFilter(QObject* /*watched*/, QEvent* event) override
        {
            *count += event->type() == QEvent::UpdateRequest ? 1 : 0;
            return false;
        }
    } counter;
    counter.count = &updates;
    window.windowHandle()->installEventFilter(&counter);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window.paints.clear();
        QSize expected;
        {
            const HeldWindowManager held(manager);
            ASSERT_TRUE(held.stopped);
            expected = row.ask(window, *content, *resize);
            // A known point: Qt has resized the window (a layout does so at its next turn) and
            // handled an update request since, which would have painted it at the new size.
            QCoreApplication::sendPostedEvents();
            const int before = updates;
            window.windowHandle()->requestUpdate();
            ASSERT_TRUE(QTest::qWaitFor([&] { return updates > before; }, dw::test::kEventGuardMilliseconds));
        }
        // Done once the window painted itself at the size asked for, with nothing more awaited.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !resize->isPending() && !window.paints.empty() && window.paints.back().painted == expected &&
                       window.size() == expected;
            },
            dw::test::kEventGuardMilliseconds))
            << "the window is at " << window.width() << " × " << window.height() << " of " << expected.width() << " × "
            << expected.height();
        EXPECT_EQ(serverSize(connection, &window), expected);
        for (const auto& paint : window.paints)
            EXPECT_EQ(paint.painted, paint.server) << "painted for one size while the server showed another";
    }
    xcb_disconnect(connection);
}

} // namespace
