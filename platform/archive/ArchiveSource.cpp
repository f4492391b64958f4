/*
 * Reads byte ranges of a document archive from one of three places: a file kept open, a file
 * opened again for each read, or bytes held in memory. File bytes are accepted only while the file
 * still matches the state recorded when it was opened. ArchiveSource copies share one Private.
 * Every file read or copy goes through SourceFile, which reopens and checks the file if needed,
 * reads with pread or copies with the kernel, then compares the file's state again. ArchiveBytes
 * is a slice of a source or bytes of its own. It can carry a name that is put in front of its
 * errors, and offers keys and a byte comparison built on the same reads.
 */
#include "platform/archive/ArchiveSource.h"

#include "platform/core/Localization.h"
#include "platform/core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dw {

namespace {

// Always returns false, so bool functions can end with `return fail(...)`.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// What tells a file changed in place (or another file in its place) from the one that was opened.
struct FileState
{
    off_t size = 0;
    struct timespec modified = {};
    dev_t device = 0;
    ino_t inode = 0;

    // Size, modification time to the nanosecond, device and inode: any difference means the file
    // was rewritten or replaced. Returns nullopt when fstat fails, leaving errno for the caller.
    static std::optional<FileState> of(int fd)
    {
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return std::nullopt;
        return FileState{info.st_size, info.st_mtim, info.st_dev, info.st_ino};
    }
    bool operator==(const FileState& other) const
    {
        return size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && device == other.device && inode == other.inode;
    }
};

bool writeAll(int fd, const char* bytes, qint64 length, QString* error)
{
    while (length > 0) {
        // Writes at most 1 GiB per call and continues after short writes; for example, 3 GiB takes
        // at least three writes. Interrupted writes are retried.
        const ssize_t n = ::write(fd, bytes, size_t(std::min<qint64>(length, qint64(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(error, qt_error_string(errno));
        bytes += n;
        length -= n;
    }
    return true;
}

// The kernel's copies, tried in turn: copy_file_range (no pass through user memory, and a copy
// on write where the file system shares blocks), sendfile where the two files' systems differ,
// and one buffer reused by each thread where neither can be had. Returns the bytes copied, -1
// on an error of the files themselves.
qint64 copyRange(int from, qint64 offset, int to, qint64 length, QString* error)
{
    qint64 done = 0;
    // Once a method reports itself unusable, it stays off for the rest of this call. The continue
    // retries the same range with the next method, since done has not moved.
    bool kernelCopy = true;
    bool sendFile = true;
    while (done < length) {
        const size_t chunk = size_t(std::min<qint64>(length - done, qint64(1) << 30));
        loff_t position = loff_t(offset + done);
        ssize_t n = -1;
        if (kernelCopy) {
            // The source position is passed explicitly each turn; the destination is written at
            // its current file offset.
            n = ::copy_file_range(from, &position, to, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                          errno == EPERM || errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
        } else if (sendFile) {
            off_t sendPosition = off_t(offset + done);
            n = ::sendfile(to, from, &sendPosition, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                sendFile = false;
                continue;
            }
        } else {
            // One 1 MiB buffer per thread, allocated on first use and kept. Each pass copies at
            // most 1 MiB, so a 3 MiB chunk takes three passes.
            static thread_local std::unique_ptr<char[]> buffer;
            constexpr size_t kBuffer = 1 << 20;
            if (!buffer)
                buffer = std::make_unique<char[]>(kBuffer);
            n = ::pread(from, buffer.get(), std::min(chunk, kBuffer), off_t(offset + done));
            if (n > 0 && !writeAll(to, buffer.get(), n, error))
                return -1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(error, qt_error_string(errno));
            return -1;
        }
        if (n == 0)
            break; // the file ends sooner than it did
        done += n;
    }
    return done;
}

} // namespace

// Shared by every copy of an ArchiveSource; the descriptor closes when the last copy goes.
struct ArchiveSource::Private
{
    int fd = -1;
    FileState opened;
    QByteArray bytes;
    qint64 size = 0;
    // A file opened again for each read (openFileWhenRead()); null for the others.
    QString reopenPath;

    ~Private()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool isFile() const { return fd >= 0 || !reopenPath.isNull(); }
};

namespace {

// The descriptor a read of the source goes through: its own, or the file opened again, which the
// holder closes, once it showed itself to be the file that was checked.
class SourceFile
{
public:
    // Without a reopen path the given descriptor is used and never closed here. Otherwise the file
    // is opened again and must match the recorded state. A mismatch closes it and leaves fd() at
    // -1, so the caller stops; a failed open leaves its own error.
    SourceFile(int fd, const QString& reopenPath, const FileState& opened, qint64 maxBytes, QString* error) : m_fd(fd)
    {
        if (reopenPath.isNull())
            return;
        m_fd = openRegularFile(reopenPath, maxBytes, error);
        m_owned = m_fd >= 0;
        if (m_owned && FileState::of(m_fd) != opened) {
            fail(error, localized("A file was changed by another program while it was copied."));
            close();
        }
    }
    ~SourceFile() { close(); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    int fd() const { return m_fd; }

private:
    void close()
    {
        if (m_owned && m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_owned = false;
    }
    int m_fd = -1;
    bool m_owned = false;
};

} // namespace

std::optional<ArchiveSource> ArchiveSource::openFile(const QString& path, qint64 maxBytes, QString* error)
{
    auto d = std::make_shared<Private>();
    // openRegularFile also reports the size, which bounds every later read.
    d->fd = openRegularFile(path, maxBytes, error, &d->size);
    if (d->fd < 0)
        return std::nullopt;
    const std::optional<FileState> state = FileState::of(d->fd);
    if (!state) {
        fail(error, qt_error_string(errno));
        return std::nullopt;
    }
    d->opened = *state;
    ArchiveSource source;
    source.d = std::move(d);
    return source;
}

std::optional<ArchiveSource> ArchiveSource::openFileWhenRead(const QString& path, qint64 maxBytes, QString* error)
{
    auto d = std::make_shared<Private>();
    const int fd = openRegularFile(path, maxBytes, error, &d->size);
    if (fd < 0)
        return std::nullopt;
    const std::optional<FileState> state = FileState::of(fd);
    // Saved before close, which may change errno.
    const int failure = errno;
    ::close(fd);
    if (!state) {
        fail(error, qt_error_string(failure));
        return std::nullopt;
    }
    d->opened = *state;
    d->reopenPath = path;
    ArchiveSource source;
    source.d = std::move(d);
    return source;
}

// For example, device 8, inode 131, size 4096 and mtime 100 s 5 ns give
// "8:131:4096:100.000000005". The nanoseconds are padded to nine digits so they read as a fraction
// of a second. Memory sources return a null string.
QString ArchiveSource::fileKey() const
{
    if (!d->isFile())
        return {};
    const FileState& file = d->opened;
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(qulonglong(file.device))
        .arg(qulonglong(file.inode))
        .arg(qlonglong(file.size))
        .arg(qlonglong(file.modified.tv_sec))
        .arg(qlonglong(file.modified.tv_nsec), 9, 10, QLatin1Char('0'));
}

ArchiveSource ArchiveSource::fromBytes(const QByteArray& bytes)
{
    auto d = std::make_shared<Private>();
    d->bytes = bytes;
    d->size = bytes.size();
    ArchiveSource source;
    source.d = std::move(d);
    return source;
}

qint64 ArchiveSource::size() const
{
    return d->size;
}

std::optional<QByteArray> ArchiveSource::read(qint64 offset, qint64 length, QString* error) const
{
    // Checked as length > size - offset, so a huge offset plus length cannot overflow. For
    // example, size 100, offset 90 and length 20 fail because 20 > 10.
    if (offset < 0 || length < 0 || offset > d->size || length > d->size - offset) {
        fail(error, localized("The document is damaged."));
        return std::nullopt;
    }
    if (!d->isFile()) {
        // A whole-range read hands back the held array itself; a part is copied out.
        if (offset == 0 && length == d->size)
            return d->bytes;
        return QByteArray(d->bytes.constData() + offset, qsizetype(length));
    }
    const SourceFile file(d->fd, d->reopenPath, d->opened, d->size, error);
    if (file.fd() < 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread takes its own offset, so the shared descriptor's position is never moved, and
        // short reads loop until the range is filled or the file ends.
        const ssize_t got = ::pread(file.fd(), bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            fail(error, qt_error_string(errno));
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
    }
    // A file cut short or rewritten in place since it was opened no longer holds what was read
    // of it before: its bytes are not taken for the document's.
    if (done < length || FileState::of(file.fd()) != d->opened) {
        fail(error, localized("The file was changed by another program while it was read."));
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> ArchiveSource::readAll(QString* error) const
{
    // Goes through read(), so the whole file gets the same bounds and change checks.
    return read(0, d->size, error);
}

bool ArchiveSource::copyTo(int fd, qint64 offset, qint64 length, QString* error) const
{
    // Same bounds rule as read(). The bytes go to fd at its current position.
    if (offset < 0 || length < 0 || offset > d->size || length > d->size - offset)
        return fail(error, localized("The document is damaged."));
    if (!d->isFile())
        return writeAll(fd, d->bytes.constData() + offset, length, error);
    const SourceFile file(d->fd, d->reopenPath, d->opened, d->size, error);
    if (file.fd() < 0)
        return false;
    const qint64 copied = copyRange(file.fd(), offset, fd, length, error);
    if (copied < 0)
        return false;
    // As for read(): bytes of a file cut short or rewritten meanwhile are not the ones it held.
    if (copied < length || FileState::of(file.fd()) != d->opened)
        return fail(error, localized("A file was changed by another program while it was copied."));
    return true;
}

ArchiveBytes::ArchiveBytes(ArchiveSource source, qint64 offset, qint64 length)
    : m_source(std::move(source)), m_offset(offset), m_length(length)
{}

ArchiveBytes ArchiveBytes::named(const QString& what) const
{
    // Returns a named copy and leaves this one unchanged.
    ArchiveBytes copy = *this;
    copy.m_what = what;
    return copy;
}

bool ArchiveBytes::failNamed(QString* error) const
{
    // Puts the name in front of the reason; for example, a part named "a" gives "a: The document
    // is damaged." Returns false so callers can chain it with ||.
    if (error && !m_what.isEmpty())
        *error = localized("%1: %2").arg(m_what, *error);
    return false;
}

std::optional<QByteArray> ArchiveBytes::read(QString* error) const
{
    // Without a source the held bytes are returned as they are.
    if (!m_source)
        return m_bytes;
    std::optional<QByteArray> bytes = m_source->read(m_offset, m_length, error);
    if (!bytes)
        failNamed(error);
    return bytes;
}

std::optional<QByteArray> ArchiveBytes::read(qint64 offset, qint64 length, QString* error) const
{
    // Offsets are within the slice. For example, a slice at 1000 of length 50 turns read(10, 5)
    // into a source read at 1010.
    if (offset < 0 || length < 0 || offset > m_length || length > m_length - offset) {
        fail(error, localized("The document is damaged."));
        return std::nullopt;
    }
    if (!m_source)
        return offset == 0 && length == m_length ? m_bytes : m_bytes.mid(qsizetype(offset), qsizetype(length));
    std::optional<QByteArray> bytes = m_source->read(m_offset + offset, length, error);
    if (!bytes)
        failNamed(error);
    return bytes;
}

bool ArchiveBytes::writeTo(int fd, QString* error) const
{
    if (!m_source)
        return writeAll(fd, m_bytes.constData(), m_length, error);
    // The name is added only when the copy fails.
    return m_source->copyTo(fd, m_offset, m_length, error) || failNamed(error);
}

QString ArchiveBytes::placeKey() const
{
    const QString file = m_source ? m_source->fileKey() : QString();
    // For example, a file key plus "@1000+50" for a slice at 1000 of length 50. It is null without
    // a source or for a memory source, so such slices share no key.
    return file.isNull() ? QString() : file + QStringLiteral("@%1+%2").arg(m_offset).arg(m_length);
}

bool ArchiveBytes::hasSameBytes(const ArchiveBytes& other) const
{
    if (m_length != other.m_length)
        return false;
    // Two memory slices match when they share storage or compare equal byte for byte.
    if (!m_source && !other.m_source)
        return m_bytes.constData() == other.m_bytes.constData() ||
               std::memcmp(m_bytes.constData(), other.m_bytes.constData(), size_t(m_length)) == 0;
    // The same source and offset with equal lengths cover the same bytes, so nothing is read.
    if (m_source && other.m_source && m_source->isSameSource(*other.m_source) && m_offset == other.m_offset)
        return true;
    constexpr qint64 kPart = 1 << 20;
    // Otherwise both are read in 1 MiB parts, 3.5 MiB taking four reads on each side. A failed
    // read counts as a difference.
    for (qint64 offset = 0; offset < m_length; offset += kPart) {
        const qint64 length = std::min(kPart, m_length - offset);
        const std::optional<QByteArray> mine = read(offset, length);
        const std::optional<QByteArray> theirs = other.read(offset, length);
        if (!mine || !theirs || *mine != *theirs)
            return false;
    }
    return true;
}

} // namespace dw
