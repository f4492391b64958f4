/*
 * Runs a program through pkexec, or through an executor that a test has installed in its place.
 * The executor lives in a static guarded by a mutex. ScopedPrivilegedExecutor swaps it in and
 * restores the one before it on destruction, so scopes nest.
 */
#include "platform/core/PrivilegedExecution.h"

#include "platform/core/PrivilegedExecutionForTesting.h"

#include <QProcess>
#include <mutex>

namespace dw {

namespace {

std::mutex s_mutex;
PrivilegedExecutor s_executor;

PrivilegedResult runWithPkexec(const QString& program, const QStringList& arguments)
{
    PrivilegedResult result;
    QProcess process;
    process.setProgram(QStringLiteral("pkexec"));
    process.setArguments(QStringList{program} + arguments);
    // The child writes straight to this process's own stdout and stderr; nothing is captured.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // -1 waits with no timeout; a failed start returns with started still false.
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

} // namespace

PrivilegedResult runPrivileged(const QString& program, const QStringList& arguments)
{
    PrivilegedExecutor executor;
    {
        std::lock_guard lock(s_mutex);
        // Copied under the lock and called outside it, so a slow executor or the password dialog
        // never holds the mutex.
        executor = s_executor;
    }
    return executor ? executor(program, arguments) : runWithPkexec(program, arguments);
}

ScopedPrivilegedExecutor::ScopedPrivilegedExecutor(PrivilegedExecutor executor)
{
    std::lock_guard lock(s_mutex);
    m_previous = std::exchange(s_executor, std::move(executor));
}

ScopedPrivilegedExecutor::~ScopedPrivilegedExecutor()
{
    std::lock_guard lock(s_mutex);
    s_executor = std::move(m_previous);
}

} // namespace dw
