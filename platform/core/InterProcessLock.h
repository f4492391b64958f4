#pragma once
// A lock that two programs of one user take on a file they share (the application and a tool on
// the same listing records, the same kept purchases, the same settings), so that each one's
// read-change-write of it is whole: without it, two writers that read the same old content each
// write their own change over it and one of them is lost.
//
// The lock is the kernel's advisory lock (flock) on a lock file of its own beside the shared file
// (".NAME.lock", or a digest of NAME where that would be too long a name), never on the shared
// file itself: that file is replaced by a rename at every write, and a lock on the old one would
// not hold the next writer. The lock file is made 0600. The kernel drops the lock when its holder
// ends, killed or not, so a crash never leaves it held.
//
// A holder that is stopped (Ctrl+Z, a debugger) or stuck in a slow file system keeps its lock for
// as long as it stays so, so no wait for it is endless: off the main thread the lock is waited for
// up to `patience` (a couple of seconds), and the main thread, whose window must go on drawing, a
// quarter of a second at most. What then holds it is told (isHeldElsewhere(), holder(): the
// program's name and pid, read from the kernel's list of locks), and the caller goes on without the
// lock where losing nothing is still assured (the settings), or ends with an error that names the
// holder. Hold it only for a read and a write, never across a network call or a wait for the user.
// Not reentrant; threads of one process still need a mutex of their own around it (each open of
// the lock file is a lock of its own).
//
// A lock file may be removed by its holder (removeLockFile()) once the file it guards is gone, so
// that files shared one per listing leave nothing behind them: a waiter that then gets the
// removed file's lock sees that the name is no longer its file and takes the name's new one.
//
//     const dw::InterProcessLock lock(path);
//     if (!lock.isLocked()) ... lock.error() says why (lock.holder() who holds it)
//     ... read the file, change it, write it atomically ...
//
// Tests steer the wait and inject failures through a header of their own.

#include <QString>
#include <chrono>

namespace dw {

class InterProcessLock
{
public:
    // How long a worker waits for another program's lock before it gives up and says who holds it.
    static constexpr std::chrono::milliseconds kPatience{2000};
    // How long the main thread waits: a moment that ends another program's read and write, never
    // a stop.
    static constexpr std::chrono::milliseconds kMainThreadPatience{250};

    // The program that holds a lock this one could not take: pid 0 and no name when the kernel's
    // list does not tell it (a holder in another pid namespace, a file system that keeps its locks
    // elsewhere).
    struct Holder
    {
        qint64 pid = 0;
        QString name;
        // "another program (qv-upload, pid 4242)", or "another program" when nothing is known.
        QString description() const;
    };

    // Takes the lock for the file at `sharedFilePath` (see above for how long it waits). Its folder
    // is made when it does not exist.
    explicit InterProcessLock(const QString& sharedFilePath, std::chrono::milliseconds patience = kPatience);
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;

    bool isLocked() const { return m_fd >= 0; }
    // Another program held the lock for the whole wait (rather than the lock failing).
    bool isHeldElsewhere() const { return m_heldElsewhere; }
    Holder holder() const { return m_holder; }
    // Why the lock could not be taken, in words for the user; empty while it is held.
    QString error() const { return m_error; }

    // Removes the lock file while the lock is held; for a shared file that is gone, whose lock file
    // would otherwise stay for good. The lock itself is held until the end of this object.
    void removeLockFile();

    // The lock file that guards `sharedFilePath`.
    static QString lockFilePath(const QString& sharedFilePath);

private:
    QString m_path;
    int m_fd = -1;
    bool m_heldElsewhere = false;
    Holder m_holder;
    QString m_error;
};

} // namespace dw
