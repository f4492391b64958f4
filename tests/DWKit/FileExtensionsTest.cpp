/*
 * Tests the bundle name and folder helpers, directory creation and XDG search, the per-process
 * temporary folder, and replacing an installed application folder by copy or move, with and
 * without the privileged executor. RecordingExecutor stands in for the executor during its scope.
 * It runs the shell command it is handed as the current user and records the program and
 * arguments, so a test can see whether the privileged path ran and what it received.
 * AsUnprivilegedUser makes a run as the superuser behave like an ordinary user, so write-protected
 * folders really refuse writes. Tests write set-aside paths under kPendingSetAsides in user
 * defaults to make the replacement treat them as leftovers and clean them up.
 */
#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/NSFileManager+DWExtensions.h"
#include "DWKit/NSFileManager+DWExtensionsForTesting.h"
#include "DWKit/NSFileManager+DWSecurityExtensions.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivilegedExecutionForTesting.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user defaults key for set-aside paths that a privileged run has not yet removed.
const QString kPendingSetAsides = QStringLiteral("DWPendingSetAsidePaths");

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first, so nested paths can be written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as <missing>, so it never compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An application folder with a file, a nested file and a link, marked with `version`.
void makeApp(const QString& path, const QByteArray& version)
{
    writeFile(path + QStringLiteral("/version"), version);
    writeFile(path + QStringLiteral("/Contents/MacOS/program"), "binary " + version);
    // The link target is relative, so it resolves inside whichever folder holds the app after a
    // copy or move; reading current gives the program's contents.
    ASSERT_TRUE(QFile::link(QStringLiteral("Contents/MacOS/program"), path + QStringLiteral("/current")));
}

// Runs the administrator's command as ourselves and records what it was given; `tamper` may
// change the arguments first to make the command fail half way.
class RecordingExecutor
{
public:
    explicit RecordingExecutor(std::function<void(QStringList&)> tamper = {})
        : m_scope([this, tamper = std::move(tamper)](const QString& command, const QStringList& commandArguments) {
              // The call is recorded as the code made it, before tamper changes anything; only the
              // run copy of the arguments is altered.
              ++calls;
              program = command;
              arguments = commandArguments;
              QStringList run = commandArguments;
              if (tamper)
                  tamper(run);
              QProcess process;
              process.start(command, run);
              // Waits with no timeout; the first result field is always true, so a failure can
              // show only through the shell's exit code.
              process.waitForFinished(-1);
              return dw::PrivilegedResult{true, process.exitCode(), QString()};
          })
    {}

    int calls = 0;
    QString program;
    QStringList arguments;

private:
    dw::ScopedPrivilegedExecutor m_scope;
};

// The superuser may write everywhere, so a folder without write access is one only to another
// user. Run as the superuser (as CI runs), the process becomes an unprivileged user for the scope,
// with `tree` handed to that user and the folders above it passable; an ordinary user stays as is.
class AsUnprivilegedUser
{
public:
    explicit AsUnprivilegedUser(const QString& tree)
    {
        // An ordinary user needs no change, and the destructor then has nothing to undo.
        if (::geteuid() != 0)
            return;
        // Hidden and system entries are included, so nothing in the tree stays owned by the
        // superuser.
        QDirIterator entries(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        QStringList owned{tree};
        while (entries.hasNext())
            owned << entries.next();
        for (const QString& entry : owned)
            EXPECT_EQ(::lchown(QFile::encodeName(entry).constData(), kNobody, kNobody), 0) << entry.toStdString();
        // Walks the parent folders up to, but not including, /, adding execute for others where it
        // is missing so the unprivileged user can reach the tree; the original modes are kept for
        // the destructor.
        for (QString folder = QFileInfo(tree).absolutePath(); folder != QLatin1String("/");
             folder = QFileInfo(folder).absolutePath()) {
            struct stat info
            {};
            const QByteArray name = QFile::encodeName(folder);
            if (::stat(name.constData(), &info) == 0 && !(info.st_mode & S_IXOTH)) {
                // 07777 keeps the permission, setuid, setgid and sticky bits without the file type
                // bits.
                m_opened.append({name, info.st_mode & 07777});
                ::chmod(name.constData(), (info.st_mode & 07777) | S_IXOTH);
            }
        }
        // The group changes first, since after the user id drops the process may no longer change
        // its group; the saved ids stay 0, so the destructor can regain them.
        m_dropped = ::setresgid(kNobody, kNobody, 0) == 0 && ::setresuid(kNobody, kNobody, 0) == 0;
        EXPECT_TRUE(m_dropped) << "the superuser could not become an unprivileged user";
    }
    ~AsUnprivilegedUser()
    {
        if (m_dropped) {
            // The user id comes back first, because only the superuser can set the group back to
            // 0.
            EXPECT_EQ(::setresuid(0, 0, 0), 0);
            EXPECT_EQ(::setresgid(0, 0, 0), 0);
        }
        // Folder modes are restored after the superuser is back, since the unprivileged user does
        // not own those folders.
        for (const auto& [name, mode] : m_opened)
            ::chmod(name.constData(), mode);
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool m_dropped = false;
    QList<std::pair<QByteArray, mode_t>> m_opened;
};

class FileExtensionsTest : public ::testing::Test
{
protected:
    // Every file a test makes lives under work/ inside the temporary XDG root.
    QString path(const QString& relative) const { return m_xdg.path(QStringLiteral("work/") + relative); }
    dw::test::TemporaryXdg m_xdg;
};

} // namespace

TEST(BundleExtensions, NamesAndVersions)
{
    const dw::Bundle bundle({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")},
                             {QStringLiteral("CFBundleVersion"), QStringLiteral("214")},
                             {QStringLiteral("CFBundleName"), QStringLiteral("Quill")},
                             {QStringLiteral("CFBundleDisplayName"), QStringLiteral("Not localized")}},
                            {{QStringLiteral("CFBundleName"), QStringLiteral("Quill DE")},
                             {QStringLiteral("CFBundleVersion"), QStringLiteral("ignored")}});
    // The version string joins the short version and the build number; the localized
    // CFBundleVersion is not used.
    EXPECT_EQ(dw::versionInfo(bundle), QStringLiteral("2.1 (214)"));
    // The localized name wins over the unlocalized one, and bundleDisplayName returns it instead
    // of the unlocalized display name.
    EXPECT_EQ(dw::bundleName(bundle), QStringLiteral("Quill DE"));
    EXPECT_EQ(dw::bundleDisplayName(bundle), QStringLiteral("Quill DE"));

    dw::test::TemporaryXdg xdg;
    // Application support is the XDG data folder plus the bundle name, with a trailing slash.
    EXPECT_EQ(dw::applicationSupportFolder(bundle), xdg.path(QStringLiteral("data/Quill DE/")));
    EXPECT_EQ(dw::bundleName(), QStringLiteral("QuillmartVodar"));
    EXPECT_EQ(dw::applicationSupportFolder(), xdg.path(QStringLiteral("data/QuillmartVodar/")));
    // Asking for the folder does not create it.
    EXPECT_FALSE(QFileInfo::exists(dw::applicationSupportFolder()));
    EXPECT_EQ(dw::applicationCachesDirectory(), xdg.path(QStringLiteral("cache/QuillmartVodar/")));
}

TEST_F(FileExtensionsTest, FoldersAndSearch)
{
    EXPECT_TRUE(dw::createDirectoryRecursiveAtPath(path(QStringLiteral("a/b/c"))));
    // Creating a folder that already exists still succeeds, but a path taken by a file fails.
    EXPECT_TRUE(dw::createDirectoryRecursiveAtPath(path(QStringLiteral("a/b/c"))));
    writeFile(path(QStringLiteral("file")), "x");
    EXPECT_FALSE(dw::createDirectoryRecursiveAtPath(path(QStringLiteral("file"))));

    // Two system data folders, searched in order; the file exists only in the second.
    const dw::test::ScopedEnv dataDirs("XDG_DATA_DIRS",
                                       (path(QStringLiteral("sys1")) + u':' + path(QStringLiteral("sys2"))).toUtf8());
    writeFile(path(QStringLiteral("sys2/sites.plist")), "system");
    EXPECT_EQ(dw::pathToFile(QStringLiteral("sites.plist"), dw::SearchPathDirectory::ApplicationSupport),
              path(QStringLiteral("sys2/sites.plist")));
    // A copy in the user's data folder is found before any system copy.
    writeFile(m_xdg.path(QStringLiteral("data/sites.plist")), "user");
    EXPECT_EQ(dw::pathToFile(QStringLiteral("sites.plist"), dw::SearchPathDirectory::ApplicationSupport),
              m_xdg.path(QStringLiteral("data/sites.plist")));
    // When nothing is found the result is a null string, not an empty one.
    EXPECT_TRUE(dw::pathToFile(QStringLiteral("none.plist"), dw::SearchPathDirectory::Caches).isNull());
}

TEST_F(FileExtensionsTest, OneTemporaryFolderPerProcess)
{
    // Clears the cached folder so this test sees the first creation; it is cleared again at the
    // end, so later tests start fresh.
    dw::resetTemporaryDirectory();
    const QString first = dw::temporaryDirectoryWithName(QStringLiteral("A"));
    EXPECT_TRUE(first.startsWith(dw::paths::temporaryFolder() + QStringLiteral("A/"))) << first.toStdString();
    EXPECT_TRUE(QFileInfo(first).isDir());
    QDir(first).removeRecursively();
    // A second call with another name returns the same folder, recreated after its removal.
    EXPECT_EQ(dw::temporaryDirectoryWithName(QStringLiteral("B")), first);
    EXPECT_TRUE(QFileInfo(first).isDir()) << "made again when it went";
    dw::resetTemporaryDirectory();
}

TEST_F(FileExtensionsTest, DirectCopyAndMoveKeepTheOldDestinationUntilTheNewOneStands)
{
    // The executor only counts here: a writable destination is replaced without it, so calls must
    // stay 0.
    RecordingExecutor executor;
    makeApp(path(QStringLiteral("new.app")), "2");
    const QString installed = path(QStringLiteral("Applications/Quill.app"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Applications"))));

    // A copy into a missing destination keeps the symbolic link as a link.
    EXPECT_TRUE(dw::copyPathWithAuthentication(path(QStringLiteral("new.app")), installed));
    EXPECT_EQ(readFile(installed + QStringLiteral("/current")), "binary 2");
    EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/current")).isSymLink());

    makeApp(path(QStringLiteral("newer.app")), "3");
    EXPECT_TRUE(dw::copyPathWithAuthentication(path(QStringLiteral("newer.app")), installed));
    EXPECT_EQ(readFile(installed + QStringLiteral("/version")), "3");
    // After a replacement the set-aside copy is gone, and exactly one folder has reached the
    // trash.
    EXPECT_FALSE(QFileInfo::exists(dw::setAsidePath(installed)));
    EXPECT_EQ(QDir(m_xdg.path(QStringLiteral("data/Trash/files"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
              1)
        << "the replaced version went to the trash";

    // A missing source fails and leaves version 3 in place.
    EXPECT_FALSE(dw::movePathWithAuthentication(path(QStringLiteral("missing.app")), installed));
    EXPECT_EQ(readFile(installed + QStringLiteral("/version")), "3") << "a failed move keeps the destination";

    makeApp(path(QStringLiteral("newest.app")), "4");
    EXPECT_TRUE(dw::movePathWithAuthentication(path(QStringLiteral("newest.app")), installed));
    EXPECT_EQ(readFile(installed + QStringLiteral("/version")), "4");
    // A move removes its source.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("newest.app"))));

    // Something standing at the set-aside name (an unrelated file, or what an interrupted run left)
    // neither blocks the replacement nor is touched by it.
    writeFile(dw::setAsidePath(installed), "not ours");
    makeApp(path(QStringLiteral("again.app")), "5");
    // A file at the set-aside name that is not in the pending list is left alone.
    EXPECT_TRUE(dw::movePathWithAuthentication(path(QStringLiteral("again.app")), installed));
    EXPECT_EQ(readFile(installed + QStringLiteral("/version")), "5");
    EXPECT_EQ(readFile(dw::setAsidePath(installed)), "not ours");
    EXPECT_TRUE(dw::copyPathWithAuthentication(path(QStringLiteral("newer.app")), installed));
    EXPECT_EQ(readFile(installed + QStringLiteral("/version")), "3");
    EXPECT_EQ(executor.calls, 0);

    // What a killed administrator run left there is ours, and is cleaned up first.
    QFile::remove(dw::setAsidePath(installed));
    // A set-aside folder named in the pending list counts as a leftover: the next replacement
    // removes it and clears the list.
    makeApp(dw::setAsidePath(installed), "left over");
    dw::UserDefaults::standard().setObject(QStringList{dw::setAsidePath(installed)}, kPendingSetAsides);
    EXPECT_TRUE(dw::copyPathWithAuthentication(path(QStringLiteral("newer.app")), installed));
    EXPECT_FALSE(QFileInfo::exists(dw::setAsidePath(installed)));
    EXPECT_FALSE(dw::UserDefaults::standard().objectForKey(kPendingSetAsides).isValid());

    // The administrator's move requires an existing destination, so a missing one fails without
    // any executor call.
    EXPECT_FALSE(dw::movePathWithAuthentication(path(QStringLiteral("again.app")), path(QStringLiteral("nowhere.app"))))
        << "the administrator's move needs an existing destination";
    EXPECT_EQ(executor.calls, 0);
}

TEST_F(FileExtensionsTest, AdministratorGetsPathsOnlyAsArguments)
{
    RecordingExecutor executor;
    // The name holds quotes, command substitutions and a semicolon; if any of them reached the
    // shell as command text, a PWNED file would appear.
    const QString strange = QStringLiteral("my \"app\" $(touch PWNED) `touch PWNED`;'x'");
    const QString source = path(strange + QStringLiteral(" new.app"));
    const QString destination = path(strange + QStringLiteral(".app"));
    makeApp(source, "2");
    makeApp(destination, "1");

    // Forced authentication goes through the executor even though the destination is writable.
    EXPECT_TRUE(dw::movePathWithForcedAuthentication(source, destination));
    EXPECT_EQ(executor.calls, 1);
    EXPECT_EQ(executor.program, QStringLiteral("/bin/sh"));
    ASSERT_GE(executor.arguments.size(), 6);
    // The command text in argument 1 holds no path; the paths travel only as arguments 3 to 5:
    // source, destination and set-aside path.
    EXPECT_FALSE(executor.arguments[1].contains(QStringLiteral("app"))) << "no path inside the command text";
    EXPECT_EQ(executor.arguments.mid(3, 3), (QStringList{source, destination, dw::setAsidePath(destination)}));
    // Paths are not passed through this process's environment either.
    EXPECT_TRUE(qEnvironmentVariable("SRC_PATH").isNull());
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "2");
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(dw::setAsidePath(destination)));
    // No file named PWNED appears in the work folder.
    EXPECT_TRUE(QDir(path(QString())).entryList({QStringLiteral("PWNED")}).isEmpty());

    // A taken set-aside name gives way to a numbered one and stays as it was.
    writeFile(dw::setAsidePath(destination), "not ours");
    makeApp(source, "2b");
    EXPECT_TRUE(dw::movePathWithForcedAuthentication(source, destination));
    // The set-aside name is taken by a file outside the pending list, so the numbered name
    // .old-2.app is used and the file stays untouched.
    EXPECT_EQ(executor.arguments[5], path(strange + QStringLiteral(".old-2.app")));
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "2b");
    EXPECT_EQ(readFile(dw::setAsidePath(destination)), "not ours");

    // A set-aside left by a killed run of ours goes first, and its name is used again.
    dw::UserDefaults::standard().setObject(QStringList{dw::setAsidePath(destination)}, kPendingSetAsides);
    makeApp(source, "2c");
    // Once listed as pending, the same path counts as a leftover: it is removed first, its name is
    // used again as argument 5, and it is passed once more as the last argument.
    EXPECT_TRUE(dw::movePathWithForcedAuthentication(source, destination));
    EXPECT_EQ(executor.arguments[5], dw::setAsidePath(destination));
    EXPECT_EQ(executor.arguments.last(), dw::setAsidePath(destination));
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "2c");
    EXPECT_FALSE(QFileInfo::exists(dw::setAsidePath(destination)));
    // The pending list is cleared once the leftover is gone.
    EXPECT_FALSE(dw::UserDefaults::standard().objectForKey(kPendingSetAsides).isValid());
    // Also checks the current working folder, where a substitution would run.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("PWNED")));

    makeApp(path(QStringLiteral("copy source.app")), "3");
    // A forced copy replaces an existing destination and also creates a new one, links included.
    EXPECT_TRUE(dw::copyPathWithForcedAuthentication(path(QStringLiteral("copy source.app")), destination));
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "3");
    EXPECT_TRUE(dw::copyPathWithForcedAuthentication(path(QStringLiteral("copy source.app")),
                                                     path(QStringLiteral("fresh.app"))));
    EXPECT_EQ(readFile(path(QStringLiteral("fresh.app/current"))), "binary 3");
}

TEST_F(FileExtensionsTest, WithoutWriteAccessTheAdministratorMoves)
{
    // The tree must exist before its ownership is handed over.
    ASSERT_TRUE(QDir().mkpath(path(QString())));
    // Declared before the executor, so it is destroyed after it, and the superuser comes back
    // before the fixture removes its temporary tree.
    const AsUnprivilegedUser unprivileged(m_xdg.root());
    RecordingExecutor executor;
    const QString destination = path(QStringLiteral("Quill.app"));
    makeApp(path(QStringLiteral("new.app")), "2");
    makeApp(destination, "1");
    // The owner can no longer write the destination, so the replacement goes through the executor,
    // once.
    ASSERT_TRUE(QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_TRUE(dw::movePathWithAuthentication(path(QStringLiteral("new.app")), destination));
    EXPECT_EQ(executor.calls, 1);
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "2");
    // Without the administrator's rights the shell could not remove the read-only old copy.
    QFile::setPermissions(dw::setAsidePath(destination),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FileExtensionsTest, AdministratorFailureKeepsTheDestination)
{
    // The source vanishes between the checks and the shell: the old destination must come back.
    RecordingExecutor executor([](QStringList& arguments) { arguments[3] += QStringLiteral(".gone"); });
    // Tamper appends .gone to argument 3, the source, so only the shell run fails while the
    // earlier checks pass.
    const QString destination = path(QStringLiteral("Quill.app"));
    makeApp(path(QStringLiteral("new.app")), "2");
    makeApp(destination, "1");

    EXPECT_FALSE(dw::movePathWithForcedAuthentication(path(QStringLiteral("new.app")), destination));
    // The old version 1 is back, and no set-aside copy remains.
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "1");
    EXPECT_FALSE(QFileInfo::exists(dw::setAsidePath(destination)));

    EXPECT_FALSE(dw::copyPathWithForcedAuthentication(path(QStringLiteral("new.app")), destination));
    EXPECT_EQ(readFile(destination + QStringLiteral("/version")), "1");
    EXPECT_FALSE(QFileInfo::exists(dw::setAsidePath(destination)));
    // Both the move and the copy reached the executor.
    EXPECT_EQ(executor.calls, 2);
}

TEST_F(FileExtensionsTest, AdministratorUnavailable)
{
    // The executor reports that it could not run, with a reason.
    dw::ScopedPrivilegedExecutor none([](const QString&, const QStringList&) {
        return dw::PrivilegedResult{false, -1, QStringLiteral("no pkexec")};
    });
    makeApp(path(QStringLiteral("new.app")), "2");
    dw::ScopedConsoleCapture console;
    EXPECT_FALSE(dw::copyPathWithForcedAuthentication(path(QStringLiteral("new.app")), path(QStringLiteral("x.app"))));
    // The executor's reason reaches the console output.
    EXPECT_TRUE(console.contains(QStringLiteral("no pkexec")));
    EXPECT_FALSE(
        dw::copyPathWithForcedAuthentication(path(QStringLiteral("missing.app")), path(QStringLiteral("x.app"))));
    // A missing source fails at its stat check, reported under the copy function's name.
    EXPECT_TRUE(console.contains(QStringLiteral("_copyPathWithForcedAuthentication: stat failed")));

    // .old goes before the extension, or at the end when there is none.
    EXPECT_EQ(dw::setAsidePath(QStringLiteral("/Applications/Example.app")),
              QStringLiteral("/Applications/Example.old.app"));
    EXPECT_EQ(dw::setAsidePath(QStringLiteral("/opt/quill")), QStringLiteral("/opt/quill.old"));
}
