#include "platform/core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Whatever a name stands for, the read answers at once: a pipe nobody writes to and a device that
// never ends are refused without being read.
TEST(RegularFile, ReadsOrdinaryFilesUpToTheLimitAndRefusesEverythingElseAtOnce)
{
    const QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto put = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    put(path("lamp.qvlisting"), QByteArray(1024, 'a'));
    put(path("big.qvlisting"), QByteArray(1025, 'b'));
    put(path("empty.qvlisting"), QByteArray());
    ASSERT_TRUE(QFile::link(path("lamp.qvlisting"), path("link.qvlisting")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.qvlisting")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.qvlisting")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/status"), path("status.qvlisting")));

    const struct
    {
        QString path;
        std::optional<QByteArray> bytes;
    } rows[] = {
        {path("lamp.qvlisting"), QByteArray(1024, 'a')},
        {path("link.qvlisting"), QByteArray(1024, 'a')},
        {path("empty.qvlisting"), QByteArray()},
        {path("big.qvlisting"), std::nullopt},
        {path("pipe.qvlisting"), std::nullopt},
        {path("folder.qvlisting"), std::nullopt},
        {QStringLiteral("/dev/zero"), std::nullopt},
        // The kernel's files pose as small ordinary ones.
        {QStringLiteral("/proc/self/status"), std::nullopt},
        {path("status.qvlisting"), std::nullopt},
        {path("missing.qvlisting"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(":/no/such/resource"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        QString error = QStringLiteral("stale");
        EXPECT_EQ(dw::readRegularFile(row.path, 1024, &error), row.bytes);
        EXPECT_EQ(error.isEmpty(), row.bytes.has_value()) << error.toStdString();
        QString checkError;
        EXPECT_EQ(dw::isReadableRegularFile(row.path, 1024, &checkError), row.bytes.has_value());
        EXPECT_EQ(checkError, error);
    }
    QString error;
    (void)dw::readRegularFile(QStringLiteral("/dev/zero"), 1024, &error);
    EXPECT_EQ(error, QStringLiteral("It is not an ordinary file but a folder, a device or a pipe."));
    // Refused before anything is read, whatever the limit: the page map alone is as large as the
    // address space.
    const QString pseudo = QStringLiteral("It is not an ordinary file but a file of the system (/proc or /sys).");
    for (const char* file : {"/proc/self/pagemap", "/proc/self/status", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(dw::readRegularFile(QLatin1String(file), qint64(1) << 40, &error));
        EXPECT_EQ(error, pseudo);
    }
    (void)dw::readRegularFile(path("big.qvlisting"), 1024, &error);
    EXPECT_EQ(error, QStringLiteral("The file is larger than 1024 bytes."));
    (void)dw::readRegularFile(path("big.qvlisting"), 0, &error);
    EXPECT_EQ(error, QStringLiteral("The file is larger than 0 bytes."));
}

// Each read gives the file's bytes as they are now, in a block the thread reuses: smaller files
// after a larger one, a larger one after them, an empty one, one past the limit and descriptors
// that are no ordinary file.
TEST(RegularFile, ReadsAnOpenFileWholeIntoTheThreadsReusedBlock)
{
    const QTemporaryDir dir;
    const auto fileOf = [&](const char* name, const QByteArray& bytes) {
        QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    // Bytes that differ from place to place, so that a part left from an earlier file shows.
    const auto pattern = [](qsizetype size, char seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(seed + i * 7 + i / 4093);
        return bytes;
    };
    constexpr qint64 kLimit = 5 << 20;
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool read;
    } rows[] = {
        {"camera.jpg", pattern(3'700'000, 'a'), true},
        {"small.jpg", pattern(1000, 'b'), true},
        {"exactly two huge pages.jpg", pattern(4 << 20, 'c'), true},
        {"empty.jpg", QByteArray(), true},
        {"at the limit.jpg", pattern(kLimit, 'd'), true},
        {"past the limit.jpg", pattern(kLimit + 1, 'e'), false},
        {"after it.jpg", pattern(2'000'000, 'f'), true},
    };
    // A block serves every later read that fits in it.
    const char* block = nullptr;
    qsizetype largest = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int fd = dw::openRegularFile(fileOf(row.name, row.bytes), kLimit + 1);
        ASSERT_GE(fd, 0);
        const std::optional<QByteArray> bytes = dw::readOpenFileIntoThreadBlock(fd, kLimit);
        ::close(fd);
        ASSERT_EQ(bytes.has_value(), row.read);
        if (!bytes)
            continue;
        EXPECT_TRUE(*bytes == row.bytes);
        if (bytes->isEmpty())
            continue;
        if (bytes->size() <= largest) {
            EXPECT_EQ(bytes->constData(), block);
        }
        block = bytes->constData();
        largest = std::max(largest, bytes->size());
    }
    // What is no ordinary file, and no file at all.
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(dw::readOpenFileIntoThreadBlock(folder, kLimit));
    ::close(folder);
    EXPECT_FALSE(dw::readOpenFileIntoThreadBlock(-1, kLimit));
}
