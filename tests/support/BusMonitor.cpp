/*
 * Runs dbus-monitor in binary mode on one bus address and gathers its standard output into a
 * shared buffer as it arrives. start() launches the process, then proves that the monitor sees
 * traffic by sending a marked message. seen() sends another mark and returns the buffer once that
 * mark shows up, so everything sent before the call is in it. Each mark is a NameHasOwner question
 * about a fresh unowned name, sent on its own connection and repeated until the name appears in
 * the buffer or the monitor stops.
 */
#include "tests/support/BusMonitor.h"

#include "tests/support/EventGuard.h"

#include <QProcess>
#include <QTest>
#include <QUuid>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace dw::test {

// The buffer is shared with the output handler, which holds its own reference to it.
BusMonitor::BusMonitor(QByteArray address) : m_address(std::move(address)), m_seen(std::make_shared<QByteArray>()) {}

BusMonitor::~BusMonitor()
{
    // Killed and then waited for, so the process has ended before the QProcess is destroyed.
    if (m_monitor) {
        m_monitor->kill();
        m_monitor->waitForFinished();
    }
}

bool BusMonitor::start()
{
    m_monitor = std::make_unique<QProcess>();
    // The handler's context is the process itself, so it goes away with it. Output arrives only
    // while events are handled, as inside qWaitFor.
    QObject::connect(m_monitor.get(), &QProcess::readyReadStandardOutput, m_monitor.get(),
                     [monitor = m_monitor.get(), seen = m_seen] { *seen += monitor->readAllStandardOutput(); });
    m_monitor->start(QStringLiteral("dbus-monitor"),
                     {QStringLiteral("--address"), QString::fromUtf8(m_address), QStringLiteral("--binary")});
    if (!m_monitor->waitForStarted(kEventGuardMilliseconds)) {
        m_problem = QStringLiteral("dbus-monitor: ") + m_monitor->errorString();
        return false;
    }
    // Proves the monitor sees traffic. On failure, its standard error usually tells why.
    if (!seeMark("start")) {
        m_problem = QStringLiteral("dbus-monitor sees nothing of the bus: ") +
                    QString::fromLocal8Bit(m_monitor->readAllStandardError());
        return false;
    }
    return true;
}

QByteArray BusMonitor::seen()
{
    // An expectation rather than a failure return, so a monitor that stopped still yields what it
    // had seen.
    EXPECT_TRUE(seeMark("seen")) << "dbus-monitor stopped seeing the bus";
    return *m_seen;
}

bool BusMonitor::seeMark(const QByteArray& mark)
{
    // A name nobody owns, asked after: the question crosses the bus, the name in it.
    const QByteArray name = "org.quillmart.Monitored." + mark + QByteArray::number(++m_marks) + ".m" +
                            QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    // A separate connection registered with the bus daemon, so the question passes through the bus
    // the monitor watches.
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(m_address.constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus)
        return false;
    // Keeps a closed bus from ending the test process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const auto ask = [&] {
        // Only sending the question matters; the reply is dropped, and a failed call returns null
        // and is ignored.
        if (GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "NameHasOwner",
                                                          g_variant_new("(s)", name.constData()), G_VARIANT_TYPE("(b)"),
                                                          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr))
            g_variant_unref(reply);
    };
    // A monitor that is still setting itself up misses what comes before: asked again until seen.
    const bool seen = QTest::qWaitFor(
        [&] {
            if (m_seen->contains(name))
                return true;
            ask();
            // Stops early when the monitor has exited; the final check then still reports false.
            return m_seen->contains(name) || m_monitor->state() == QProcess::NotRunning;
        },
        kEventGuardMilliseconds);
    g_object_unref(bus);
    return seen && m_seen->contains(name);
}

} // namespace dw::test
