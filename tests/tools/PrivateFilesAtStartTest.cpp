// What an older version left readable by every user of the machine (kept UUIDs, picture copies,
// upload records, the settings with the store buyer's address) is narrowed to the seller alone
// at the next start of the program or of a tool that sets up the same services.

#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct ScopedUmask
{
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

TEST(PrivateFilesAtStart, WhatAnOlderVersionLeftOpenIsNarrowedAtTheNextStart)
{
    const ScopedUmask usual(022);
    dw::test::TemporaryXdg xdg;
    const QStringList files = {
        xdg.path(QStringLiteral("data/QuillmartVodar/ListingUUIDs/listing-1")),
        xdg.path(QStringLiteral("data/Quillmart/AuctionImages/0A1B.jpg")),
        xdg.path(QStringLiteral("data/Quillmart/ImageInformations/record.data")),
        xdg.path(QStringLiteral("config/QuillmartVodar/UserDefaults.plist")),
    };
    for (const QString& path : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path.endsWith(QLatin1String(".plist"))
                       ? QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>")
                       : QByteArray("private"));
        file.close();
        ASSERT_EQ(modeOf(path), 0644u);
        ASSERT_EQ(modeOf(QFileInfo(path).path()), 0755u);
    }

    const dw::test::ProgramRun run =
        dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-describe")), {QStringLiteral("--list-designs")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700u);
    }
    EXPECT_EQ(modeOf(xdg.path(QStringLiteral("data/Quillmart"))), 0755u) << "only the private folders are narrowed";
}

} // namespace
