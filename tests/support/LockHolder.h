#pragma once
// Another program that holds a lock file: a child process that takes the kernel's lock (flock) on
// it and keeps it. It shows what a seller's other program does that was stopped with Ctrl+Z or in
// a debugger (stop()), that hangs in a slow file system (it never lets go), or that is killed
// (kill(): the kernel drops its lock). Its process name is `name`, as the other program's would
// be; the lock file's folder is made when missing. The child is killed with the object, so a test
// that fails leaves no process behind.
//
//     dw::test::LockHolder holder(dw::InterProcessLock::lockFilePath(path));
//     ASSERT_TRUE(holder.holds());
//     holder.stop();
//     ... the lock is not had: holder.pid() and "qv-upload" are named ...
//     holder.kill();

#include "platform/core/InterProcessLockForTesting.h"

#include <QString>
#include <optional>
#include <sys/types.h>

namespace dw::test {

class LockHolder
{
public:
    explicit LockHolder(const QString& lockFile, const char* name = "qv-upload");
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // The child took the lock and has not ended: killed by this object or by anything else (a
    // process that dies lets go of its lock, and a test that goes on as if it held would see a
    // free lock taken and blame the code under test).
    bool holds() const;
    // What became of the child, for a failure's message: "holds", or how it ended.
    QString state() const;
    qint64 pid() const { return m_pid; }
    // Stops the child (SIGSTOP) and returns once it is stopped; it keeps its lock.
    void stop();
    // Kills the child and returns once it has ended: its lock is free.
    void kill();

private:
    pid_t m_pid = -1;
};

// What keeps a program from a lock, a row of a table of cases each: another program that holds it
// and was stopped (Ctrl+Z), one that never lets go (a slow file system), or a file system that
// gives no locks (ENOLCK).
enum class LockTrouble { StoppedHolder, HolderNeverLettingGo, NoLocks };

// The trouble made real for the lock file while the object lives; release() ends it.
//
//     dw::test::TroubledLock trouble(dw::InterProcessLock::lockFilePath(path), row.trouble);
//     ASSERT_TRUE(trouble.isInPlace());
//     ... trouble.holderPid() is named (0: no program holds it) ...
class TroubledLock
{
public:
    TroubledLock(const QString& lockFile, LockTrouble trouble, const char* holderName = "qv-upload");

    // The holder holds the lock, or locks fail.
    bool isInPlace() const { return m_failure.has_value() || (m_holder && m_holder->holds()); }
    // What became of the holder, for a failure's message.
    QString holderState() const { return m_holder ? m_holder->state() : QStringLiteral("no holder"); }
    // The program that holds the lock; 0 when none does.
    qint64 holderPid() const { return m_holder && m_holder->holds() ? m_holder->pid() : 0; }
    // The holder is killed, or locks are given again.
    void release();

private:
    std::optional<LockHolder> m_holder;
    std::optional<ScopedLockFailure> m_failure;
};

} // namespace dw::test
