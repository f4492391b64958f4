#include "tests/support/LockHolder.h"

#include "tests/support/EventGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dw::test {

LockHolder::LockHolder(const QString& lockFile, const char* name)
{
    const QByteArray path = QFile::encodeName(lockFile);
    if (!QDir().mkpath(QFileInfo(lockFile).path()))
        return;
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after a fork of a process with threads.
        ::prctl(PR_SET_NAME, name, 0, 0, 0);
        // The kernel hangs up a stopped process whose group it finds orphaned (the test runner's
        // group, once the shell that started it has gone): the stand-in keeps its lock through that,
        // as the test means it to.
        ::signal(SIGHUP, SIG_IGN);
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        (void)!::write(ready[1], &held, 1);
        if (held != '1')
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        return;
    }
    m_pid = pid;
    pollfd wait{ready[0], POLLIN, 0};
    char held = '0';
    if (::poll(&wait, 1, kEventGuardMilliseconds) != 1 || ::read(ready[0], &held, 1) != 1 || held != '1')
        kill();
    ::close(ready[0]);
}

bool LockHolder::holds() const
{
    if (m_pid <= 0)
        return false;
    // WNOWAIT leaves an ended child for kill() to reap.
    siginfo_t ended{};
    return ::waitid(P_PID, id_t(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
}

QString LockHolder::state() const
{
    if (m_pid <= 0)
        return QStringLiteral("never held, or killed by the test");
    siginfo_t ended{};
    if (::waitid(P_PID, id_t(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
        return QStringLiteral("not a child of this process any more");
    if (ended.si_pid == 0)
        return QStringLiteral("holds");
    return ended.si_code == CLD_EXITED ? QStringLiteral("exited with status %1").arg(ended.si_status)
                                       : QStringLiteral("ended by signal %1").arg(ended.si_status);
}

LockHolder::~LockHolder()
{
    kill();
}

void LockHolder::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGSTOP);
    int status = 0;
    while (::waitpid(m_pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
}

void LockHolder::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

TroubledLock::TroubledLock(const QString& lockFile, LockTrouble trouble, const char* holderName)
{
    if (trouble == LockTrouble::NoLocks) {
        m_failure.emplace(ENOLCK);
        return;
    }
    m_holder.emplace(lockFile, holderName);
    if (trouble == LockTrouble::StoppedHolder)
        m_holder->stop();
}

void TroubledLock::release()
{
    if (m_holder)
        m_holder->kill();
    m_failure.reset();
}

} // namespace dw::test
