#include "platform/core/InterProcessLock.h"

#include "platform/core/InterProcessLockForTesting.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/core/PrintableText.h"
#include "platform/core/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace dw {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::atomic<qint64> s_patienceForTesting{-1};
std::atomic<int> s_failureForTesting{0};

// The kernel's list of locks is small; the bound keeps a crowded machine's from costing much.
constexpr qint64 kMaximumLockListBytes = qint64(1) << 20;
// A holder that removes the lock file as a waiter opens it sends the waiter to the new one; a
// name that never holds still ends.
constexpr int kMaximumReopenings = 1000;

int lockOnce(int fd)
{
    if (const int failure = s_failureForTesting.load(); failure != 0) {
        errno = failure;
        return -1;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The name of a process as the kernel keeps it (at most 15 bytes), printable.
QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return printableValue(QString::fromUtf8(comm.read(64)).trimmed());
}

// Who holds a lock on the open file, from /proc/locks: "12: FLOCK  ADVISORY  WRITE 4242 fd:01:131 0 EOF",
// with "->" after the number on the lines of processes that wait for it.
std::optional<InterProcessLock::Holder> holderOf(int fd)
{
    struct stat info
    {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<InterProcessLock::Holder> found;
    for (const QByteArray& line : list.read(kMaximumLockListBytes).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        const QList<QByteArray> file = fields.at(5).split(':');
        bool ok = false;
        if (file.size() != 3 || file.at(2).toULongLong(&ok) != info.st_ino || !ok)
            continue;
        const qint64 pid = std::max<qint64>(fields.at(4).toLongLong(), 0);
        found = InterProcessLock::Holder{pid, pid > 0 ? processName(pid) : QString()};
        // A file system may show another device number than stat() gives (a subvolume): the
        // inode alone is taken when no line names the device too.
        if (file.at(0).toUInt(nullptr, 16) == major(info.st_dev) &&
            file.at(1).toUInt(nullptr, 16) == minor(info.st_dev))
            break;
    }
    return found;
}

bool namesFile(const QByteArray& path, int fd)
{
    struct stat named
    {};
    struct stat open
    {};
    return ::stat(path.constData(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_ino == open.st_ino &&
           named.st_dev == open.st_dev;
}

} // namespace

QString InterProcessLock::Holder::description() const
{
    if (pid <= 0)
        return localized("another program");
    if (name.isEmpty())
        return localized("another program (pid %1)").arg(pid);
    return localized("another program (%1, pid %2)").arg(name, QString::number(pid));
}

QString InterProcessLock::lockFilePath(const QString& sharedFilePath)
{
    const QFileInfo shared(sharedFilePath);
    const QByteArray name = QFile::encodeName(shared.fileName());
    // A name as long as the file system allows leaves no room for the dot and the suffix.
    if (name.size() + 6 > NAME_MAX)
        return shared.absolutePath() + QStringLiteral("/.") +
               QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex()) +
               QStringLiteral(".lock");
    return shared.absolutePath() + QStringLiteral("/.") + shared.fileName() + QStringLiteral(".lock");
}

InterProcessLock::InterProcessLock(const QString& sharedFilePath, milliseconds patience)
    : m_path(lockFilePath(sharedFilePath))
{
    if (QString reason; !paths::ensureFolder(QFileInfo(m_path).absolutePath(), &reason)) {
        m_error = reason;
        return;
    }
    // The main thread's window must go on drawing: it waits only as long as an ordinary hold (a
    // read and a write) lasts, never for a program stopped while it holds the lock.
    if (isMainThread())
        patience = std::min(patience, kMainThreadPatience);
    if (const qint64 forTesting = s_patienceForTesting.load(); forTesting >= 0)
        patience = std::min(patience, milliseconds(forTesting));
    const auto deadline = steady_clock::now() + patience;
    const QByteArray native = QFile::encodeName(m_path);
    milliseconds pause(1);
    for (int opening = 0; opening < kMaximumReopenings; ++opening) {
        // O_NOFOLLOW: a link planted in the lock's place is not followed to a file of someone else's.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            const int failure = errno;
            m_error = localized("the lock file “%1” cannot be opened: %2").arg(m_path, systemErrorText(failure));
            return;
        }
        struct stat info
        {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            m_error = localized("the lock file “%1” is no ordinary file").arg(m_path);
            return;
        }
        for (;;) {
            if (lockOnce(fd) == 0)
                break;
            if (const int failure = errno; failure != EWOULDBLOCK) {
                m_error = localized("the lock file “%1” cannot be locked: %2").arg(m_path, systemErrorText(failure));
                ::close(fd);
                return;
            }
            const auto now = steady_clock::now();
            if (now >= deadline) {
                m_heldElsewhere = true;
                m_holder = holderOf(fd).value_or(Holder());
                m_error = localized("%1 holds the lock file “%2”").arg(m_holder.description(), m_path);
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, milliseconds(50));
        }
        // The holder before may have removed the file whose lock this is: only the file that the
        // name leads to now holds the others.
        if (namesFile(native, fd)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    m_error = localized("the lock file “%1” is removed as often as it is made").arg(m_path);
}

InterProcessLock::~InterProcessLock()
{
    // Closing the descriptor drops the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

void InterProcessLock::removeLockFile()
{
    if (m_fd >= 0)
        ::unlink(QFile::encodeName(m_path).constData());
}

ScopedLockPatience::ScopedLockPatience(milliseconds patience)
{
    s_patienceForTesting = patience.count();
}

ScopedLockPatience::~ScopedLockPatience()
{
    s_patienceForTesting = -1;
}

ScopedLockFailure::ScopedLockFailure(int error)
{
    s_failureForTesting = error;
}

ScopedLockFailure::~ScopedLockFailure()
{
    s_failureForTesting = 0;
}

} // namespace dw
