#include "platform/core/AtomicFile.h"

#include "platform/core/AtomicFileForTesting.h"

#include "platform/core/Paths.h"
#include "platform/core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace dw {

namespace {

std::atomic<int> s_failures{0};

const QByteArray kTemporarySuffix = QByteArrayLiteral(".saving");
constexpr int kRandomLength = 6;

// Temporary files are hidden beside their target; the name is cut so that prefix, random part and
// suffix stay within the file system's limit of 255 bytes.
QByteArray temporaryPrefix(const QByteArray& fileName)
{
    return '.' + fileName.left(200) + '.';
}

// A temporary file of any target: the prefix is read from the name itself.
QByteArray anyPrefix(const QByteArray& entry)
{
    return entry.left(entry.size() - kRandomLength - kTemporarySuffix.size());
}

bool isTemporaryName(const QByteArray& entry, const QByteArray& prefix)
{
    if (prefix.size() < 3 || !prefix.startsWith('.') || !prefix.endsWith('.') ||
        entry.size() != prefix.size() + kRandomLength + kTemporarySuffix.size() || !entry.startsWith(prefix) ||
        !entry.endsWith(kTemporarySuffix))
        return false;
    const QByteArray random = entry.mid(prefix.size(), kRandomLength);
    return std::all_of(random.cbegin(), random.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// A writer keeps its temporary file locked until it has renamed it, so a temporary file that can
// be locked was left by a save that was killed; it would otherwise stay beside the target for good.
// An empty prefix takes those of every target in the folder.
void removeLeftovers(const QByteArray& folder, const QByteArray& prefix)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, prefix.isEmpty() ? anyPrefix(name) : prefix))
            continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray randomPart()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray random(kRandomLength, Qt::Uninitialized);
    for (char& c : random)
        c = kAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kAlphabet) - 1))];
    return random;
}

QString systemError()
{
    return systemErrorText(errno);
}

// A link is written through, so that it stays a link to the rewritten file.
QFileInfo writtenFile(const QString& path)
{
    const QFileInfo given(path);
    return QFileInfo(given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath());
}

// One system call writes as many pieces as it takes; a short write goes on where it stopped.
bool writePieces(int fd, const QList<QByteArray>& pieces, QString* reason)
{
    std::vector<iovec> vectors;
    vectors.reserve(size_t(pieces.size()));
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty())
            vectors.push_back({const_cast<char*>(piece.constData()), size_t(piece.size())});
    }
    size_t next = 0;
    while (next < vectors.size()) {
        const int count = int(std::min<size_t>(vectors.size() - next, IOV_MAX));
        const ssize_t n = ::writev(fd, vectors.data() + next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reason = systemError();
            return false;
        }
        size_t left = size_t(n);
        while (next < vectors.size() && left >= vectors[next].iov_len)
            left -= vectors[next++].iov_len;
        if (left > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
    return true;
}

// The rename is an entry of the folder: until the folder is on disk too, a power cut may bring
// back the old file, or no file at all where there was none. File systems that cannot flush a
// folder (EINVAL) keep their entries by other means.
bool flushFolder(const QByteArray& folder, QString* reason)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *reason = systemError();
        return false;
    }
    int result = ::fsync(fd);
    while (result != 0 && errno == EINTR)
        result = ::fsync(fd);
    const bool flushed = result == 0 || errno == EINVAL || errno == ENOTSUP;
    if (!flushed)
        *reason = systemError();
    ::close(fd);
    return flushed;
}

// Whether a write reads its folder for the temporary files that killed saves of its target left.
enum class Leftovers { Removed, LeftToTheOwner };

// `over`, when given, is the version of the file the bytes were made from: another one in its
// place just before the rename sets `superseded` and writes nothing.
bool writeAtomically(const QString& path, const FileWriter& write, bool flush, QString* error,
                     const FileVersion* over = nullptr, bool* superseded = nullptr,
                     Leftovers leftovers = Leftovers::Removed)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    };
    if (s_failures.load() > 0)
        return fail(systemErrorText(ENOSPC));
    const QFileInfo target = writtenFile(path);
    if (QString reason; !paths::ensureFolder(target.absolutePath(), &reason))
        return fail(reason);
    if (target.isDir())
        return fail(QStringLiteral("it is a folder"));

    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());
    const QByteArray nativeFolder = QFile::encodeName(target.absolutePath());
    struct stat existing;
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists && ::access(nativeTarget.constData(), W_OK) != 0)
        return fail(systemError());

    const QByteArray prefix = temporaryPrefix(QFile::encodeName(target.fileName()));
    if (leftovers == Leftovers::Removed)
        removeLeftovers(nativeFolder, prefix);
    // A folder closed to everyone but its owner holds private data: what is written there is the
    // owner's alone too, whatever the umask or the old file's mode said.
    struct stat folderInfo;
    const bool privateFolder = ::stat(nativeFolder.constData(), &folderInfo) == 0 && (folderInfo.st_mode & 077) == 0;

    // A plain rename of a named temporary file: there is no moment in which the finished file has
    // a second name that a killed save could leave behind.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = nativeFolder + '/' + prefix + randomPart() + kTemporarySuffix;
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFolder ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(systemError());
        }
        // Another save may have taken it for a leftover before the lock was ours (and holds it
        // only to remove it: it is not waited for). A file system without locks is told.
        struct stat own;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int failure = errno;
            ::close(fd);
            fd = -1;
            if (failure != EWOULDBLOCK && failure != EINTR) {
                ::unlink(temporary.constData());
                return fail(systemErrorText(failure));
            }
        } else if (::fstat(fd, &own) != 0 || own.st_nlink == 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return fail(QStringLiteral("cannot create a temporary file"));

    auto abandon = [&](const QString& reason) {
        ::unlink(temporary.constData());
        ::close(fd);
        return fail(reason);
    };
    if (exists && ::fchmod(fd, existing.st_mode & (privateFolder ? 07700 : 07777)) != 0)
        return abandon(systemError());
    QString reason;
    if (!write(fd, &reason))
        return abandon(reason.isEmpty() ? QStringLiteral("cannot write the file") : reason);
    if (flush && ::fsync(fd) != 0)
        return abandon(systemError());
    if (over && FileVersion::of(path) != *over) {
        if (superseded)
            *superseded = true;
        return abandon(QStringLiteral("another program changed it meanwhile"));
    }
    if (::rename(temporary.constData(), nativeTarget.constData()) != 0)
        return abandon(systemError());
    ::close(fd);
    // The file is in place under its name whatever follows: a folder that cannot be flushed is
    // told as a failure, since the save may not survive a power cut.
    if (flush && !flushFolder(nativeFolder, &reason))
        return fail(reason);
    return true;
}

FileWriter piecesWriter(const QList<QByteArray>& pieces)
{
    return [&pieces](int fd, QString* reason) { return writePieces(fd, pieces, reason); };
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const QList<QByteArray> pieces{bytes};
    return writeAtomically(path, piecesWriter(pieces), true, error);
}

bool writeFileAtomically(const QString& path, const QList<QByteArray>& pieces, QString* error)
{
    return writeAtomically(path, piecesWriter(pieces), true, error);
}

bool writeFileAtomicallyAmongMany(const QString& path, const QByteArray& bytes, QString* error)
{
    const QList<QByteArray> pieces{bytes};
    return writeAtomically(path, piecesWriter(pieces), true, error, nullptr, nullptr, Leftovers::LeftToTheOwner);
}

bool moveFileAtomically(const QString& from, const QString& to, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    QString reason;
    if (s_failures.load() > 0)
        reason = systemErrorText(ENOSPC);
    else if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) != 0)
        reason = systemError();
    // The new name first: a power cut between the two flushes leaves the file under both names,
    // never under none.
    else if (flushFolder(QFile::encodeName(QFileInfo(to).absolutePath()), &reason) &&
             flushFolder(QFile::encodeName(QFileInfo(from).absolutePath()), &reason))
        return true;
    if (error)
        *error = QStringLiteral("cannot move %1 to %2: %3").arg(from, to, reason);
    return false;
}

bool writeFileOverVersion(const QString& path, const QByteArray& bytes, const FileVersion& readVersion,
                          bool* superseded, QString* error)
{
    if (superseded)
        *superseded = false;
    const QList<QByteArray> pieces{bytes};
    return writeAtomically(path, piecesWriter(pieces), true, error, &readVersion, superseded);
}

FileVersion FileVersion::of(const QString& path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

bool writeFileAtomically(const QString& path, const FileWriter& write, QString* error)
{
    return writeAtomically(path, write, true, error);
}

bool writeCopyAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const QList<QByteArray> pieces{bytes};
    return writeAtomically(path, piecesWriter(pieces), false, error);
}

bool writeCopyAtomically(const QString& path, const FileWriter& write, QString* error)
{
    return writeAtomically(path, write, false, error);
}

void removeLeftoverTemporaryFiles(const QString& path)
{
    const QFileInfo target = writtenFile(path);
    removeLeftovers(QFile::encodeName(target.absolutePath()), temporaryPrefix(QFile::encodeName(target.fileName())));
}

void removeLeftoverTemporaryFilesInFolder(const QString& folder)
{
    removeLeftovers(QFile::encodeName(folder), QByteArray());
}

ScopedWriteFailure::ScopedWriteFailure()
{
    ++s_failures;
}

ScopedWriteFailure::~ScopedWriteFailure()
{
    --s_failures;
}

} // namespace dw
