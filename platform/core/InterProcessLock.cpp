#include "platform/core/InterProcessLock.h"

#include "platform/core/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dw {

QString InterProcessLock::lockFilePath(const QString& sharedFilePath)
{
    const QFileInfo shared(sharedFilePath);
    return shared.absolutePath() + QStringLiteral("/.") + shared.fileName() + QStringLiteral(".lock");
}

InterProcessLock::InterProcessLock(const QString& sharedFilePath)
{
    const QString path = lockFilePath(sharedFilePath);
    if (!paths::ensureFolder(QFileInfo(path).absolutePath())) {
        m_error = QStringLiteral("the folder “%1” cannot be made").arg(QFileInfo(path).absolutePath());
        return;
    }
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link planted in the lock's place is not followed to a file of someone else's.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("the lock file “%1” cannot be opened: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_error = QStringLiteral("the lock file “%1” is no ordinary file").arg(path);
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        m_error = QStringLiteral("the lock file “%1” cannot be locked: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return;
    }
    m_fd = fd;
}

InterProcessLock::~InterProcessLock()
{
    // Closing the descriptor drops the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace dw
