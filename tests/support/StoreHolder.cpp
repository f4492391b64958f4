#include "tests/support/StoreHolder.h"

#include "tests/support/EventGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <signal.h>

namespace dw::test {

namespace {

// Autocommit off by hand ("isolation_level=None"), so that BEGIN EXCLUSIVE is the one
// transaction; the line "held" is written only once the lock is had. It ignores a hangup: the
// kernel hangs up a stopped process whose group it finds orphaned (the test runner's, once the
// shell that started it has gone), and the stand-in is to keep its lock.
const char* const kHolder = "import signal, sqlite3, sys\n"
                            "signal.signal(signal.SIGHUP, signal.SIG_IGN)\n"
                            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                            "c.execute('BEGIN EXCLUSIVE')\n"
                            "print('held', flush=True)\n"
                            "sys.stdin.readline()\n"
                            "c.execute('ROLLBACK')\n"
                            "c.close()\n";

} // namespace

StoreHolder::StoreHolder(const QString& storePath)
{
    if (!QDir().mkpath(QFileInfo(storePath).path()))
        return;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(DW_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(kHolder), storePath});
    if (!m_process.waitForStarted(kEventGuardMilliseconds))
        return;
    QByteArray said;
    while (!said.contains("held\n") && m_process.state() == QProcess::Running &&
           m_process.waitForReadyRead(kEventGuardMilliseconds))
        said += m_process.readAllStandardOutput();
    said += m_process.readAllStandardOutput();
    m_holds = said.contains("held\n");
    if (!m_holds)
        release();
}

StoreHolder::~StoreHolder()
{
    release();
}

void StoreHolder::stop()
{
    const qint64 pid = m_process.processId();
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return;
    // Stopped once the kernel says so: state "T" in /proc/<pid>/stat, after the name in parentheses.
    const auto stopped = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && line.mid(end + 2, 1) == "T";
    };
    (void)QTest::qWaitFor(stopped, kEventGuardMilliseconds);
}

void StoreHolder::release()
{
    m_holds = false;
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A stopped holder goes on first, or it would never read the line that lets it go.
    if (m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), SIGCONT);
    m_process.write("\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kEventGuardMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(kEventGuardMilliseconds);
    }
}

} // namespace dw::test
