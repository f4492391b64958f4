#include "platform/core/RegularFile.h"

#include "platform/core/Localization.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace dw {

namespace {

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString tooLarge(qint64 maxBytes)
{
    if (maxBytes >= (1 << 20))
        return localized("The file is larger than %1 MB.").arg(maxBytes >> 20);
    return localized("The file is larger than %1 bytes.").arg(maxBytes);
}

bool checkKind(const struct stat& info, qint64 maxBytes, QString* error)
{
    if (!S_ISREG(info.st_mode))
        return fail(error, localized("It is not an ordinary file but a folder, a device or a pipe."));
    if (info.st_size > maxBytes)
        return fail(error, tooLarge(maxBytes));
    return true;
}

// The kernel's pseudo-file systems show their files as ordinary ones whose size says nothing of
// what a read yields (a page map of the address space, a trace that never ends).
bool isPseudoFileSystem(const struct statfs& info)
{
    constexpr unsigned long kProc = 0x9fa0;
    constexpr unsigned long kSys = 0x62656572;
    constexpr unsigned long kDebug = 0x64626720;
    constexpr unsigned long kTrace = 0x74726163;
    constexpr unsigned long kSecurity = 0x73636673;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == kProc || type == kSys || type == kDebug || type == kTrace || type == kSecurity;
}

bool checkFileSystem(const struct statfs& info, QString* error)
{
    if (isPseudoFileSystem(info))
        return fail(error, localized("It is not an ordinary file but a file of the system (/proc or /sys)."));
    return true;
}

} // namespace

// The kind is looked at before the open (opening a device may already do something, opening a pipe
// waits for a writer) and again on what was opened, in case the name was swapped in between.
int openRegularFile(const QString& path, qint64 maxBytes, QString* error, qint64* size)
{
    if (error)
        error->clear();
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0) {
        fail(error, qt_error_string(native.isEmpty() ? ENOENT : errno));
        return -1;
    }
    if (!checkKind(info, maxBytes, error))
        return -1;
    struct statfs volume;
    if (::statfs(native.constData(), &volume) == 0 && !checkFileSystem(volume, error))
        return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, qt_error_string(errno));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !checkKind(info, maxBytes, error) || ::fstatfs(fd, &volume) != 0 ||
        !checkFileSystem(volume, error)) {
        if (error && error->isEmpty())
            *error = qt_error_string(errno);
        ::close(fd);
        return -1;
    }
    if (size)
        *size = qint64(info.st_size);
    return fd;
}

namespace {

// A file compiled into the program (":/..."), as QFile names it: ours, and always whole.
std::optional<QByteArray> readResource(const QString& path, qint64 maxBytes, QString* error, bool read)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    if (file.size() > maxBytes) {
        fail(error, tooLarge(maxBytes));
        return std::nullopt;
    }
    return read ? file.readAll() : QByteArray();
}

// Reads to the end, but never more than maxBytes: one byte beyond the limit tells a file that
// grew past it, or a stream that goes on.
std::optional<QByteArray> readAtMost(int fd, qint64 maxBytes, qint64 expected, QString* error)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(expected, maxBytes)) + 1);
    constexpr qint64 kChunk = 1 << 16;
    for (;;) {
        const qint64 room = std::min(kChunk, maxBytes + 1 - qint64(bytes.size()));
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(room));
        const ssize_t got = ::read(fd, bytes.data() + at, size_t(room));
        if (got < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (got < 0) {
            fail(error, qt_error_string(errno));
            return std::nullopt;
        }
        bytes.resize(at + qsizetype(got));
        if (got == 0)
            break;
        if (bytes.size() > maxBytes) {
            fail(error, tooLarge(maxBytes));
            return std::nullopt;
        }
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error)
{
    if (error)
        error->clear();
    if (path.startsWith(u':'))
        return readResource(path, maxBytes, error, true);
    qint64 size = 0;
    const int fd = openRegularFile(path, maxBytes, error, &size);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes = readAtMost(fd, maxBytes, size, error);
    ::close(fd);
    return bytes;
}

std::optional<QByteArray> readRegularFileOrStandardInput(const QString& path, qint64 maxBytes, QString* error)
{
    if (path != u"-")
        return readRegularFile(path, maxBytes, error);
    if (error)
        error->clear();
    return readAtMost(STDIN_FILENO, maxBytes, 0, error);
}

bool isReadableRegularFile(const QString& path, qint64 maxBytes, QString* error)
{
    if (error)
        error->clear();
    if (path.startsWith(u':'))
        return readResource(path, maxBytes, error, false).has_value();
    const int fd = openRegularFile(path, maxBytes, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

// The block readOpenFileIntoThreadBlock() hands out on one thread: a mapping of its own, aligned
// and sized to the kernel's huge pages (2 MiB), so that a picture's worth is a fault or two rather
// than one per 4 KiB page.
class ThreadBlock
{
public:
    ThreadBlock() = default;
    ThreadBlock(const ThreadBlock&) = delete;
    ThreadBlock& operator=(const ThreadBlock&) = delete;
    ~ThreadBlock() { release(); }

    // At least `size` bytes, or null when no memory can be had.
    char* reserve(qint64 size)
    {
        if (size <= m_capacity)
            return m_data;
        release();
        const size_t capacity = (size_t(size) + kHugePage - 1) & ~(kHugePage - 1);
        // Mapped one huge page larger, then cut to an aligned start: a mapping starts at any page.
        const size_t mapped = capacity + kHugePage;
        void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            return nullptr;
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        const size_t head = ((address + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1)) - address;
        char* const aligned = static_cast<char*>(start) + head;
        if (head > 0)
            ::munmap(start, head);
        if (const size_t tail = mapped - head - capacity; tail > 0)
            ::munmap(aligned + capacity, tail);
        m_data = aligned;
        m_capacity = qint64(capacity);
#ifdef MADV_HUGEPAGE
        // Only a wish: where the kernel gives no huge pages the block is made of ordinary ones.
        (void)::madvise(m_data, capacity, MADV_HUGEPAGE);
#endif
        return m_data;
    }

private:
    static constexpr size_t kHugePage = size_t(2) << 20;

    void release()
    {
        if (m_data)
            ::munmap(m_data, size_t(m_capacity));
        m_data = nullptr;
        m_capacity = 0;
    }

    char* m_data = nullptr;
    qint64 m_capacity = 0;
};

} // namespace

std::optional<QByteArray> readOpenFileIntoThreadBlock(int fd, qint64 maxBytes)
{
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    const qint64 size = info.st_size;
    if (size == 0)
        return QByteArray();
    thread_local ThreadBlock block;
    char* const data = block.reserve(size);
    if (!data)
        return std::nullopt;
    qint64 read = 0;
    while (read < size) {
        const ssize_t part = ::pread(fd, data + read, size_t(size - read), off_t(read));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return std::nullopt;
        if (part == 0)
            break; // cut short since: what it holds now
        read += part;
    }
    return QByteArray::fromRawData(data, read);
}

} // namespace dw
