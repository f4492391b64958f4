/*
 * Checks that folders holding private data belong to the owner alone. temporaryFolder must be a
 * real, owner-only folder at the expected name, whatever stood there before. ensurePrivateFolder,
 * writeFileAtomically and UserDefaults::synchronize must give 0700 folders and 0600 files even
 * under a umask of 022. Each case builds its files in a fresh dw::test::TemporaryXdg tree and
 * reads modes with lstat, so a link is judged by itself and not by its target.
 */
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsForTesting.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary folder has a name anyone can guess. Whatever stands there first (a link into
// someone else's folder, a file, a folder of another user) must never receive our files.
TEST(Paths, TemporaryFolderIsAlwaysOurOwnPrivateFolder)
{
    // Each row plants something at the expected name before temporaryFolder is called.
    struct Row
    {
        const char* name;
        std::function<void(const QString& expected, const QString& elsewhere)> prepare;
    };
    const Row rows[] = {
        {"nothing there yet", [](const QString&, const QString&) {}},
        {"our own folder, open to all",
         [](const QString& expected, const QString&) {
             ASSERT_TRUE(QDir().mkpath(expected));
             ::chmod(QFile::encodeName(expected).constData(), 0777);
         }},
        {"a link to another folder",
         [](const QString& expected, const QString& elsewhere) {
             // expected ends with a slash; chopped(1) makes the link at the bare name.
             ASSERT_TRUE(QFile::link(elsewhere, expected.chopped(1)));
         }},
        {"a file",
         [](const QString& expected, const QString&) {
             QFile file(expected.chopped(1));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"another user's folder",
         [](const QString& expected, const QString&) {
             // Only the superuser can give a folder away; others test an empty place again.
             if (::getuid() == 0) {
                 ASSERT_TRUE(QDir().mkpath(expected));
                 // Only root reaches this line, so the uid 65534 given here differs from getuid().
                 ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        const QString expected = xdg.path(QStringLiteral("tmp/QuillmartVodar-%1/").arg(::getuid()));
        const QString elsewhere = xdg.path(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        row.prepare(expected, elsewhere);

        const QString folder = dw::paths::temporaryFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.endsWith(u'/'));
        struct stat info
        {};
        // lstat on the name without its slash reads the entry itself, so a link left standing
        // there fails S_ISDIR instead of being followed to its target.
        ASSERT_EQ(::lstat(QFile::encodeName(folder.chopped(1)).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder.toStdString();
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A folder reached through the planted link would resolve under elsewhere.
        EXPECT_FALSE(QFileInfo(folder).canonicalFilePath().startsWith(elsewhere));
        EXPECT_EQ(dw::paths::temporaryFolder(), folder) << "the same folder every time";
    }
}

unsigned modeOf(const QString& path)
{
    struct stat info
    {};
    // Keeps the permission bits, including setuid, setgid and sticky, and drops the file type. It
    // gives 0 when lstat fails, so a missing path matches no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void put(const QString& path, unsigned mode, const QByteArray& bytes = "private")
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) > 0);
    file.close();
    // The mode is set after writing because the mode open uses is cut by the umask. bytes must be
    // non-empty for the write check to pass.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct ScopedUmask
{
    // umask returns the mask it replaces, and the destructor puts that mask back for later tests.
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
    mode_t old;
};

// With the usual umask every file is readable by all; the seller's private folders and what is
// written in them are not, and what an older version left open is narrowed the first time.
TEST(Paths, PrivateFoldersAndTheirFilesAreTheOwnersAloneWhateverTheUmask)
{
    // Under 022, new files come out 0644 and folders 0755, so the 0600 and 0700 checked below show
    // that the code sets modes itself. The tree under old holds files open to all, plus a link
    // pointing outside it.
    const ScopedUmask usual(022);
    dw::test::TemporaryXdg xdg;
    const QString old = xdg.path(QStringLiteral("data/QuillmartVodar/ListingUUIDs"));
    put(old + QStringLiteral("/kept"), 0644);
    put(old + QStringLiteral("/inner/kept"), 0644);
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0755), 0);
    const QString outside = xdg.path(QStringLiteral("outside"));
    put(outside, 0644);
    ASSERT_TRUE(QFile::link(outside, old + QStringLiteral("/link")));

    ASSERT_TRUE(dw::paths::ensurePrivateFolder(old));
    EXPECT_EQ(modeOf(old), 0700u);
    EXPECT_EQ(modeOf(old + QStringLiteral("/kept")), 0600u);
    EXPECT_EQ(modeOf(old + QStringLiteral("/inner")), 0700u);
    EXPECT_EQ(modeOf(old + QStringLiteral("/inner/kept")), 0600u);
    // ensurePrivateFolder narrows nested folders and files as well, but leaves a link's target
    // alone.
    EXPECT_EQ(modeOf(outside), 0644u) << "a link is not followed";

    const QString fresh = xdg.path(QStringLiteral("data/Quillmart/AuctionImages"));
    ASSERT_TRUE(dw::paths::ensurePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);
    ASSERT_TRUE(dw::writeFileAtomically(fresh + QStringLiteral("/copy.jpg"), "picture"));
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/copy.jpg")), 0600u);
    ASSERT_TRUE(dw::writeFileAtomically(old + QStringLiteral("/kept"), "rewritten"));
    EXPECT_EQ(modeOf(old + QStringLiteral("/kept")), 0600u);
    const QString shared = xdg.path(QStringLiteral("Documents/shared.txt"));
    ASSERT_TRUE(dw::writeFileAtomically(shared, "for all"));
    // The same call in an ordinary folder keeps the umask's 0644.
    EXPECT_EQ(modeOf(shared), 0644u) << "only private folders make private files";

    // The settings, with the store buyer's address: an old file open to all is narrowed at start.
    const QString settings = dw::paths::configFolder() + QStringLiteral("UserDefaults.plist");
    put(settings, 0644, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict/></plist>");
    ASSERT_EQ(::chmod(QFile::encodeName(dw::paths::configFolder()).constData(), 0755), 0);
    // The 0644 file and 0755 folder are in place before standard() is reset and written, so
    // synchronize has to narrow both.
    dw::UserDefaultsForTesting::resetStandard();
    dw::UserDefaults::standard().setObject(QStringLiteral("Dunmerrow"), QStringLiteral("DWPUserName"));
    ASSERT_TRUE(dw::UserDefaults::standard().synchronize());
    EXPECT_EQ(modeOf(dw::paths::configFolder()), 0700u);
    EXPECT_EQ(modeOf(settings), 0600u);
    // Reset again so that no later test gets the instance made here.
    dw::UserDefaultsForTesting::resetStandard();
}

} // namespace
