/*
 * Gives tests a private D-Bus session bus with a helper secret service on it, and reports what
 * that service prints. start() writes a bus configuration into a temporary folder, runs
 * dbus-daemon, and points this process's session bus address at the new bus. It then starts the
 * service and waits until its output says "ready". The service's standard output is collected into
 * one shared buffer. droppedCalls(), lateAnswers() and setMode() count markers in that buffer.
 * SilentKeyringSuite keeps one such session for a whole gtest suite.
 */
#include "tests/support/SilentKeyringSession.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gio/gio.h>

namespace dw::test {

namespace {

// The bus and the service start in well under a second; a loaded machine may take far longer.
constexpr int kStartMilliseconds = 240000;

} // namespace

// The buffer is shared so that the output handler, which holds its own reference, and the counters
// below read and write the same bytes.
SilentKeyringSession::SilentKeyringSession() : m_said(std::make_shared<QByteArray>()) {}

SilentKeyringSession::~SilentKeyringSession()
{
    if (m_service) {
        // The service ends first, while its bus still runs; the wait uses QProcess's default limit
        // of 30 seconds.
        m_service->closeWriteChannel();
        m_service->waitForFinished();
    }
    if (m_bus) {
        // GLib's shared connection to this bus (the desktop settings' reader holds one) ends the
        // process when the bus goes away, from whichever thread iterates the context it was made
        // on: the test's bus going away is no reason to.
        if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(shared, FALSE);
            g_object_unref(shared);
        }
        m_bus->terminate();
        m_bus->waitForFinished();
    }
}

bool SilentKeyringSession::start()
{
    // The folder holds both the configuration and the socket directory named in <listen>, so it
    // must outlive the bus.
    m_folder = std::make_unique<QTemporaryDir>();
    const QString config = m_folder->filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_problem = file.errorString();
        return false;
    }
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_folder->path())
                   .toUtf8());
    file.close();
    m_bus = std::make_unique<QProcess>();
    // --print-address makes the address the first line of standard output, and --nofork keeps the
    // daemon as this QProcess's child, so terminate() reaches it.
    m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    // The wait also ends when the daemon exits; the second canReadLine() check tells a printed
    // address from an early exit.
    if (!QTest::qWaitFor([this] { return m_bus->canReadLine() || m_bus->state() == QProcess::NotRunning; },
                         kStartMilliseconds) ||
        !m_bus->canReadLine()) {
        m_problem = QStringLiteral("dbus-daemon: ") + QString::fromLocal8Bit(m_bus->readAllStandardError());
        return false;
    }
    // The keyring a slow one hands its calls to is the one the process had.
    const QByteArray keyringBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The address is set before the service starts, and systemEnvironment() is read after it, so
    // the service connects to the new bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->readLine().trimmed());

    m_service = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DW_FORWARD_BUS_ADDRESS"), QString::fromLocal8Bit(keyringBus));
    m_service->setProcessEnvironment(environment);
    // Output arrives only while events are processed, which qWaitFor does.
    QObject::connect(m_service.get(), &QProcess::readyReadStandardOutput, m_service.get(),
                     [service = m_service.get(), said = m_said] { *said += service->readAllStandardOutput(); });
    m_service->start(qEnvironmentVariable("QV_BUILD_DIR") +
                     QStringLiteral("/tests/support/keyring/dw_silent_secret_service"));
    if (!QTest::qWaitFor([this] { return m_said->contains("ready\n") || m_service->state() == QProcess::NotRunning; },
                         kStartMilliseconds) ||
        !m_said->contains("ready\n")) {
        m_problem =
            QStringLiteral("dw_silent_secret_service: ") + QString::fromLocal8Bit(m_service->readAllStandardError());
        return false;
    }
    return true;
}

int SilentKeyringSession::droppedCalls() const
{
    // Counts every "call " in all output since start, so the number only grows over the session.
    return int(m_said->count("call "));
}

int SilentKeyringSession::lateAnswers(const QByteArray& member) const
{
    // An empty member counts every late line. A given member counts only the exact line, so "late
    // Unlock\n" does not match "late UnlockAll\n".
    return int(member.isEmpty() ? m_said->count("late ") : m_said->count(QByteArray("late " + member + '\n')));
}

bool SilentKeyringSession::setMode(const QByteArray& mode)
{
    // The count is taken before writing, so only a new "mode\n" ends the wait; without one, the
    // result is false after the time limit.
    const qsizetype before = m_said->count("mode\n");
    m_service->write(mode + '\n');
    return QTest::qWaitFor([&] { return m_said->count("mode\n") > before; }, kStartMilliseconds);
}

namespace {

std::unique_ptr<SilentKeyringSession>& suiteSession()
{
    // One session per process, made and dropped by the suite hooks.
    static std::unique_ptr<SilentKeyringSession> session;
    return session;
}

} // namespace

void SilentKeyringSuite::SetUpTestSuite()
{
    suiteSession() = std::make_unique<SilentKeyringSession>();
    ASSERT_TRUE(suiteSession()->start()) << suiteSession()->problem().toStdString();
}

void SilentKeyringSuite::TearDownTestSuite()
{
    suiteSession().reset();
}

int SilentKeyringSuite::droppedCalls()
{
    // With no session, or after teardown, these answer 0 or false.
    return suiteSession() ? suiteSession()->droppedCalls() : 0;
}

int SilentKeyringSuite::lateAnswers(const QByteArray& member)
{
    return suiteSession() ? suiteSession()->lateAnswers(member) : 0;
}

bool SilentKeyringSuite::setKeyringMode(const QByteArray& mode)
{
    return suiteSession() && suiteSession()->setMode(mode);
}

} // namespace dw::test
