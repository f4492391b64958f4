#include "tests/support/StoreHolder.h"

#include "tests/support/EventGuard.h"

#include <QDir>
#include <QFileInfo>

namespace dw::test {

namespace {

// Autocommit off by hand ("isolation_level=None"), so that BEGIN EXCLUSIVE is the one
// transaction; the line "held" is written only once the lock is had.
const char* const kHolder = "import sqlite3, sys\n"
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

void StoreHolder::release()
{
    m_holds = false;
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kEventGuardMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(kEventGuardMilliseconds);
    }
}

} // namespace dw::test
