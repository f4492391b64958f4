#pragma once
// A lock that two programs of one user take on a file they share (the application and a tool on
// the same listing records, the same kept purchases, the same settings), so that each one's
// read-change-write of it is whole: without it, two writers that read the same old content each
// write their own change over it and one of them is lost.
//
// The lock is the kernel's advisory lock (flock) on a lock file of its own beside the shared file
// (".NAME.lock"), never on the shared file itself: that file is replaced by a rename at every
// write, and a lock on the old one would not hold the next writer. The lock file is made 0600 and
// stays (it is empty). The kernel drops the lock when its holder ends, killed or not, so a crash
// never leaves it held. Blocking while another process holds it: hold it only for a read and a
// write, never across a network call or a wait for the user. Not reentrant; threads of one process
// still need a mutex of their own around it (each open of the lock file is a lock of its own).
//
//     const dw::InterProcessLock lock(path);
//     if (!lock.isLocked()) ... lock.error() says why; go on without it only where losing a change is harmless
//     ... read the file, change it, write it atomically ...

#include <QString>

namespace dw {

class InterProcessLock
{
public:
    // Takes the lock for the file at `sharedFilePath`, waiting while another process holds it.
    // Its folder is made (private) when it does not exist.
    explicit InterProcessLock(const QString& sharedFilePath);
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;

    bool isLocked() const { return m_fd >= 0; }
    // Why the lock could not be taken, in words for the user; empty while it is held.
    QString error() const { return m_error; }

    // The lock file that guards `sharedFilePath`.
    static QString lockFilePath(const QString& sharedFilePath);

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace dw
