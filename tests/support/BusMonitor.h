#pragma once
// dbus-monitor on a session bus, keeping every message it sees as the bus carries it (its bytes, as
// "dbus-monitor --binary" writes them): what crossed the bus in clear, for the tests of what must
// never cross it so (a token, a password).
//
//     dw::test::BusMonitor monitor;                      // the bus of DBUS_SESSION_BUS_ADDRESS
//     ASSERT_TRUE(monitor.start()) << monitor.problem().toStdString();
//     ... the program reads the token ...
//     const QByteArray seen = monitor.seen();
//     EXPECT_FALSE(seen.contains("token-anna"));
//
// Main thread.

#include <QByteArray>
#include <QString>
#include <memory>

class QProcess;

namespace dw::test {

class BusMonitor
{
public:
    explicit BusMonitor(QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // Starts dbus-monitor and waits until it sees the bus's messages; false, with problem() saying
    // why, when it does not.
    bool start();
    QString problem() const { return m_problem; }
    // Every message the monitor has seen, up to a message sent now (waited for): everything sent
    // before this call is in it.
    QByteArray seen();

private:
    // Sends a message that carries `mark` and waits until the monitor has seen it.
    bool seeMark(const QByteArray& mark);

    QByteArray m_address;
    std::unique_ptr<QProcess> m_monitor;
    std::shared_ptr<QByteArray> m_seen;
    int m_marks = 0;
    QString m_problem;
};

} // namespace dw::test
