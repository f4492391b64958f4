#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare equal here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT inside this void helper returns only from the helper, not from the calling test.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// A killed save leaves its hidden temporary file; the next save of the file removes it, and so
// does opening the file (which may never be saved again), or the folder's owner, who clears those
// of every file at once where saves of one among many do not read the folder. Nothing else goes.
TEST(AtomicFile, SaveOrOpenRemovesWhatAKilledSaveLeftAndNothingElse)
{
    // leftoverGoes covers this document's own leftover; otherFilesLeftoverGoes covers another
    // document's leftover in the same folder.
    struct Row
    {
        const char* by;
        std::function<void(const QString&)> clean;
        const char* document;
        bool leftoverGoes;
        bool otherFilesLeftoverGoes;
    };
    const Row rows[] = {
        {"the next save",
         [](const QString& path) {
             QString error;
             ASSERT_TRUE(dw::writeFileAtomically(path, "new", &error)) << error.toStdString();
         },
         "new", true, false},
        {"an opening", [](const QString& path) { dw::removeLeftoverTemporaryFiles(path); }, "old", true, false},
        {"a save among many, which leaves it to the folder's owner",
         [](const QString& path) {
             QString error;
             ASSERT_TRUE(dw::writeFileAtomicallyAmongMany(path, "new", &error)) << error.toStdString();
         },
         "new", false, false},
        {"the folder's owner",
         [](const QString& path) { dw::removeLeftoverTemporaryFilesInFolder(QFileInfo(path).path()); }, "old", true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.by);
        const QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("lamp.listing"));
        put(document, "old");
        // Matches the temporary-file pattern for lamp.listing, and no process holds it, so a
        // cleanup may take it.
        const QString leftover = dir.filePath(QStringLiteral(".lamp.listing.Ab3dE9.saving"));
        put(leftover, QByteArray(4096, 'x'));
        const QString inProgress = dir.filePath(QStringLiteral(".lamp.listing.Zz0000.saving"));
        put(inProgress, "another save is writing this");
        // Holding an exclusive flock on this temporary marks a save still running; every row must
        // keep it.
        const int held = ::open(QFile::encodeName(inProgress).constData(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const QString othersLeftover = QStringLiteral(".other.listing.Ab3dE9.saving");
        // Each name misses the pattern in one way: a visible name, a suffix after ".saving", or a
        // base name that is empty or only a dot. Every row must keep them all.
        const QStringList usersOwn = {QStringLiteral("lamp.listing.backup"), QStringLiteral("lamp.listing.AbCdEf"),
                                      QStringLiteral(".lamp.listing.Ab3dE9.saving.txt"),
                                      QStringLiteral(".Ab3dE9.saving"), QStringLiteral("..Ab3dE9.saving")};
        for (const QString& name : usersOwn + QStringList{othersLeftover})
            put(dir.filePath(name), "keep");

        // Runs while the lock is still held, so the locked temporary is seen as in use; closing
        // the descriptor afterwards releases the lock.
        row.clean(document);
        ::close(held);

        EXPECT_EQ(contents(document), row.document);
        EXPECT_EQ(QFile::exists(leftover), !row.leftoverGoes);
        EXPECT_TRUE(QFile::exists(inProgress)) << "a save still running keeps its file";
        // Built from what should survive: the user's files, the document and the locked temporary,
        // plus the leftovers this row leaves in place.
        QStringList expected = usersOwn;
        expected << QStringLiteral("lamp.listing") << QStringLiteral(".lamp.listing.Zz0000.saving");
        if (!row.leftoverGoes)
            expected << QFileInfo(leftover).fileName();
        if (!row.otherFilesLeftoverGoes)
            expected << othersLeftover;
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }
}

// A file moved to another folder is found under one name, and never over a file already there.
TEST(AtomicFile, AMoveNeverGoesOverAFileAlreadyThere)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("new")));
    const QString from = dir.filePath(QStringLiteral("lamp"));
    const QString to = dir.filePath(QStringLiteral("new/lamp"));
    put(from, "kept");
    put(to, "there before");
    QString error;
    // The first move must fail with an error mentioning "exists" and leave both files as they
    // were; once the target is removed, the same move succeeds and the source is gone.
    EXPECT_FALSE(dw::moveFileAtomically(from, to, &error));
    EXPECT_TRUE(error.contains(QLatin1String("exists"))) << error.toStdString();
    EXPECT_EQ(contents(from), "kept");
    EXPECT_EQ(contents(to), "there before");
    ASSERT_TRUE(QFile::remove(to));
    ASSERT_TRUE(dw::moveFileAtomically(from, to, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(contents(to), "kept");
}

TEST(AtomicFile, RewriteKeepsPermissionsAndLinksAndFailureKeepsTheOldFile)
{
    const QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("data.plist"));
    put(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = dir.filePath(QStringLiteral("link.plist"));
    ASSERT_TRUE(QFile::link(target, link));

    // Writing through the link changes the target's contents; the link stays a link, and the
    // target keeps its 0600 permissions.
    ASSERT_TRUE(dw::writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), "new");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    {
        // Writes fail only while this object is alive, so the failure is confined to this block.
        dw::ScopedWriteFailure full;
        QString error;
        EXPECT_FALSE(dw::writeFileAtomically(target, "lost", &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A folder's path cannot be written over, and that failed write must not touch the target
    // either.
    EXPECT_FALSE(dw::writeFileAtomically(dir.path(), "a folder"));
    EXPECT_EQ(contents(target), "new");
    // Two entries, data.plist and the link, mean neither failed write left a temporary file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file stays";
}

// A program that read the file, was stopped (or wrote without the lock between programs) and
// writes its change after another program has put a newer version in place would undo that one:
// its write goes in only over the version it read, and tells it to read again otherwise.
TEST(AtomicFile, AWriteGoesInOnlyOverTheVersionItWasMadeFrom)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("UserDefaults.plist"));
    const struct Row
    {
        const char* name;
        bool existed;
        bool rewrittenMeanwhile;
    } rows[] = {
        {"unchanged since it was read", true, false},
        {"rewritten by another program meanwhile", true, true},
        {"made by another program meanwhile", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The return value is ignored because the first row starts with no file.
        QFile::remove(path);
        if (row.existed) {
            ASSERT_TRUE(dw::writeFileAtomically(path, "read"));
        }
        // The version is taken before any other write, as a program would take it when it reads
        // the file.
        const dw::FileVersion read = dw::FileVersion::of(path);
        if (row.rewrittenMeanwhile) {
            ASSERT_TRUE(dw::writeFileAtomically(path, "another program's"));
        }
        // Starts as true so the first row proves the call sets it back to false.
        bool superseded = true;
        QString error;
        // Succeeds only if the file is still the version read. In the third row the file did not
        // exist when read, so the file another program made in the meantime also counts as a newer
        // version.
        const bool written = dw::writeFileOverVersion(path, "this program's", read, &superseded, &error);
        EXPECT_EQ(written, !row.rewrittenMeanwhile) << error.toStdString();
        EXPECT_EQ(superseded, row.rewrittenMeanwhile);
        EXPECT_EQ(contents(path),
                  row.rewrittenMeanwhile ? QByteArray("another program's") : QByteArray("this program's"));
        // One entry, the file itself, whether the write went in or was refused.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file stays";
    }
}
