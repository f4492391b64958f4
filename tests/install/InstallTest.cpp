/*
 * Installs the build once with CMake into a temporary prefix whose path holds a blank, and checks
 * the result as a desktop session sees it. Each test runs child programs in the environment from
 * session(), which points the XDG data folders at the prefix and keeps state in the test's
 * temporary folder. The tests cover the desktop entry and metadata with their validators and MIME
 * handlers, the private program folder and its libraries, a crash report from a started program,
 * and the arguments that a GIO launch hands over.
 */
#include "tests/support/EventGuard.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array, so a check on its content fails instead of
// ending the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome
{
    // Stays -1 when the process did not start, did not finish in time or crashed, so every check
    // for 0 fails in those cases.
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end with standard error merged into standard output, so output holds both
// in the order they were written.
Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            const QString& folder = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // Allows one minute to start and two to finish. Past that the process is killed and reaped
    // before returning, so no child outlives the test, and output becomes a note naming the
    // program and Qt's error text.
    if (!process.waitForStarted(60000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, program.toUtf8() + " did not run: " + process.errorString().toUtf8()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// `cmake --install` of this build into `prefix`; what it said when it failed, else null.
QString installInto(const QString& prefix)
{
    // DESTDIR is cleared for the call, since a staging root inherited from the test's environment
    // would put the files under it instead of at the prefix.
    const dw::test::ScopedEnv noStaging("DESTDIR", std::nullopt);
    const dw::test::ProgramRun install = dw::test::runProgram(
        QStringLiteral(DW_CMAKE),
        {QStringLiteral("--install"), qEnvironmentVariable("QV_BUILD_DIR"), QStringLiteral("--prefix"), prefix});
    // A null string means success; on failure, both standard output and error output are returned
    // for SetUp to print.
    return install.exitCode == 0 ? QString() : QString::fromUtf8(install.output + install.errors);
}

// One installation for all tests here: `cmake --install` of this build into a folder of its own,
// as a seller installs for themself, under a home folder named with two words.
class Install : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qv-install-XXXXXX"));
        s_installOutput = installInto(installed({}));
    }
    static void TearDownTestSuite() { s_root.reset(); }
    // When the one installation failed, each test stops at once with the install output instead of
    // failing later on missing files.
    void SetUp() override { ASSERT_TRUE(s_installOutput.isNull()) << s_installOutput.toStdString(); }

    static QString installed(const QString& relative)
    {
        // Every installed path lies under a folder whose name holds a blank, so each check also
        // covers paths with spaces; installed({}) is the prefix itself.
        return s_root->path() + QStringLiteral("/Anna Marie/pre/") + relative;
    }

    // A session whose desktop knows this installation's data beside the system's, with a home of its
    // own, no display and no keychain, far from the build tree.
    QProcessEnvironment session() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With the resources variable and the display removed, the program must find its data
        // under the prefix and cannot reach a real screen; offscreen gives Qt a platform that
        // needs none.
        environment.remove(QStringLiteral("QV_RESOURCES_DIR"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A bus address at a socket that does not exist leaves the program without a session bus,
        // which is how the keychain is kept away.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        // The prefix's share folder comes before the system one, so its MIME types and desktop
        // entry are found.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), installed(QStringLiteral("share")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           installed(QStringLiteral("share")) + QStringLiteral(":/usr/share"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_xdg.path(QStringLiteral("home/.local/state")));
        return environment;
    }

    dw::test::TemporaryXdg m_xdg;
    static inline std::unique_ptr<QTemporaryDir> s_root;
    static inline QString s_installOutput;
};

} // namespace

TEST_F(Install, TheDesktopOpensListingsAndTheSignInCallbackWithTheInstalledProgram)
{
    const QString entry = installed(QStringLiteral("share/applications/org.quillmart.Vodar.desktop"));
    const QByteArray desktop = readFile(entry);
    // The entry must claim the listing type and the sign-in URL scheme on one MimeType line, in
    // this order.
    EXPECT_TRUE(desktop.contains("\nMimeType=application/x-qvlisting;x-scheme-handler/quillmartvodar;\n"))
        << desktop.toStdString();
    // Exec must quote the program's absolute path, because the prefix holds a blank, and pass %U
    // so that launchers hand over files and addresses.
    const QByteArray exec = "\nExec=\"" + installed(QStringLiteral("bin/QuillmartVodar")).toUtf8() + "\" %U\n";
    EXPECT_TRUE(desktop.contains(exec)) << desktop.toStdString();
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/QuillmartVodar"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/128x128/apps/quillmartvodar.png"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/quillmartvodar/defaults.plist"))));
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("share/quillmartvodar/enciphered"))))
        << "the plaintext of the enciphered resources stays at home";

    const QProcessEnvironment environment = session();
    Outcome check = run(QStringLiteral("desktop-file-validate"), {entry}, environment);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    check = run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"),
                 installed(QStringLiteral("share/metainfo/org.quillmart.Vodar.metainfo.xml"))},
                environment);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();

    const QString listing = m_xdg.path(QStringLiteral("home/Camera.qvlisting"));
    QFile file(listing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bplist00");
    file.close();
    const Outcome type =
        run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), listing}, environment);
    EXPECT_EQ(type.output.trimmed(), "application/x-qvlisting");
    // Asked of GIO, as the desktop asks it: xdg-mime splits its data folders at blanks.
    for (const char* kind : {"application/x-qvlisting", "x-scheme-handler/quillmartvodar"}) {
        const Outcome handler = run(QStringLiteral("gio"), {QStringLiteral("mime"), QLatin1String(kind)}, environment);
        // gio mime prints the default handler on its first line, and the check needs only that
        // line to end with the installed entry's name.
        EXPECT_TRUE(handler.output.split('\n').first().endsWith(": org.quillmart.Vodar.desktop"))
            << kind << "\n"
            << handler.output.toStdString();
    }
}

TEST_F(Install, TheProgramFolderHoldsWhatItsListNamesAndFindsItsLibrariesThere)
{
    const QString folder = installed(QStringLiteral("lib/quillmartvodar"));
    // The installed-files list must name exactly what the private program folder holds, hidden
    // entries included, apart from the list itself; sorting both sides makes order irrelevant.
    QStringList listed =
        QString::fromUtf8(readFile(folder + QStringLiteral("/installed-files"))).split(u'\n', Qt::SkipEmptyParts);
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    present.removeOne(QStringLiteral("installed-files"));
    listed.sort();
    present.sort();
    EXPECT_EQ(listed, present);

    // ldd resolves the program's libraries under the session environment, and "not found" in its
    // output marks a library it could not locate.
    const Outcome libraries = run(QStringLiteral("ldd"), {folder + QStringLiteral("/QuillmartVodar")}, session());
    ASSERT_EQ(libraries.exitCode, 0) << libraries.output.toStdString();
    EXPECT_FALSE(libraries.output.contains("not found")) << libraries.output.toStdString();
    // Each library must resolve, in ldd's "name => path" form, to the copy inside the program
    // folder rather than one elsewhere on the system.
    for (const char* library : {"libDWEBay.so", "libDWPayment.so", "libplatform.so"})
        EXPECT_TRUE(
            libraries.output.contains(QByteArray(QByteArray(library) + " => " + folder.toUtf8() + '/' + library)))
            << library << "\n"
            << libraries.output.toStdString();
}

// Started as the desktop starts it, from the home folder: the program finds its resources under
// the prefix and names its own version in a crash report.
TEST_F(Install, TheProgramStartedFromHomeWritesItsVersionIntoACrashReport)
{
    const QString home = m_xdg.path(QStringLiteral("home"));
    const QProcessEnvironment environment = session();
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(installed(QStringLiteral("bin/QuillmartVodar")), {});
    ASSERT_TRUE(program.waitForStarted(dw::test::kEventGuardMilliseconds));
    // The wait also ends if the program exits, so a failed start is reported with the program's
    // output instead of a time-out.
    const QString socket = m_xdg.path(QStringLiteral("run/QuillmartVodar.socket"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || program.state() == QProcess::NotRunning; },
                                dw::test::kEventGuardMilliseconds));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();

    // A second start is answered once the first runs its event loop: it has read its resources and
    // launched.
    const Outcome second = run(installed(QStringLiteral("bin/QuillmartVodar")), {}, environment, home);
    // The first instance must still be running after the second start has ended, so the second did
    // not replace it.
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();

    ::kill(pid_t(program.processId()), SIGABRT);
    // SIGABRT must end the program as a crash, and exactly one report must then lie in the state
    // folder set by session().
    ASSERT_TRUE(program.waitForFinished(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    const QString reports = m_xdg.path(QStringLiteral("home/.local/state/QuillmartVodar/CrashReports"));
    const QStringList names = QDir(reports).entryList({QStringLiteral("*.crash")}, QDir::Files);
    ASSERT_EQ(names.size(), 1) << program.readAll().toStdString();
    const QByteArray report = readFile(reports + u'/' + names[0]);
    EXPECT_TRUE(report.contains("\nVersion: " DW_PROGRAM_VERSION "\n")) << report.toStdString();
}

namespace {

// The process running the program installed at `program`; 0 when none does.
pid_t runningProgram(const QString& program)
{
    // /proc/<pid>/exe links to the resolved executable, so the target is resolved too; a path
    // through links would never match.
    const QString target = QFileInfo(program).canonicalFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool number = false;
        const pid_t pid = pid_t(process.toInt(&number));
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == target)
            return pid;
    }
    return 0;
}

} // namespace

// The desktop starts the program through its entry, under a prefix of two words: the program runs,
// and a listing document and the sign-in callback address reach it as its arguments.
TEST_F(Install, TheDesktopEntryStartsTheProgramWithDocumentsAndTheSignInCallback)
{
    const QString entry = installed(QStringLiteral("share/applications/org.quillmart.Vodar.desktop"));
    QProcessEnvironment environment = session();
    ASSERT_TRUE(QDir().mkpath(m_xdg.path(QStringLiteral("home"))));
    // What gio and the program say goes to a file: the program outlives gio, and a pipe closed
    // behind it would end it.
    const QString said = m_xdg.path(QStringLiteral("said"));
    // Runs gio launch with the entry and the given arguments from the home folder. It returns
    // gio's exit code, or -1 when gio did not finish in time or crashed, and appends its output to
    // one file across both launches.
    const auto launch = [&](const QStringList& arguments) {
        QProcess gio;
        gio.setProcessEnvironment(environment);
        gio.setWorkingDirectory(m_xdg.path(QStringLiteral("home")));
        gio.setStandardOutputFile(said, QIODevice::Append);
        gio.setStandardErrorFile(said, QIODevice::Append);
        gio.start(QStringLiteral("gio"), QStringList{QStringLiteral("launch"), entry} + arguments);
        return gio.waitForFinished(dw::test::kEventGuardMilliseconds) && gio.exitStatus() == QProcess::NormalExit
                   ? gio.exitCode()
                   : -1;
    };

    // The program itself, as the desktop starts it.
    ASSERT_EQ(launch({}), 0) << readFile(said).toStdString();
    const QString socket = m_xdg.path(QStringLiteral("run/QuillmartVodar.socket"));
    // The process list shows the binary in the private program folder as the executable, so that
    // is the path searched for.
    const QString program = installed(QStringLiteral("lib/quillmartvodar/QuillmartVodar"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, dw::test::kEventGuardMilliseconds))
        << "the program did not start: " << readFile(said).toStdString();
    // The launched program is killed so that the next launch is not answered by a running
    // instance.
    if (const pid_t pid = runningProgram(program)) {
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return runningProgram(program) == 0; }, dw::test::kEventGuardMilliseconds));
    }

    // What the entry hands the program, read by a stand-in at the program's place.
    const QString link = installed(QStringLiteral("bin/QuillmartVodar"));
    const QString saved = link + QStringLiteral(".saved");
    // The installed file in bin is moved aside and a shell script takes its name. Restore puts the
    // original back when the test leaves, even after a failed ASSERT.
    ASSERT_TRUE(QFile::rename(link, saved));
    struct Restore
    {
        QString link, saved;
        ~Restore()
        {
            // The script is removed first, since QFile::rename does not overwrite an existing
            // file.
            QFile::remove(link);
            QFile::rename(saved, link);
        }
    } const restore{link, saved};
    QFile standIn(link);
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line under a temporary name and then moves that
    // file into place, so the test never reads a half-written file.
    standIn.write("#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >\"$QV_ARGUMENTS.new\"\n"
                  "mv \"$QV_ARGUMENTS.new\" \"$QV_ARGUMENTS\"\n");
    standIn.close();
    ASSERT_TRUE(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString arguments = m_xdg.path(QStringLiteral("arguments"));
    environment.insert(QStringLiteral("QV_ARGUMENTS"), arguments);
    const QString listing = m_xdg.path(QStringLiteral("home/Camera one.qvlisting"));
    QFile file(listing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bplist00");
    file.close();
    const QString callback = QStringLiteral("quillmartvodar://signin?username=anna&sid=1");
    ASSERT_EQ(launch({listing, callback}), 0) << readFile(said).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(arguments); }, dw::test::kEventGuardMilliseconds))
        << "the entry did not start the program: " << readFile(said).toStdString();
    const QStringList received = QString::fromUtf8(readFile(arguments)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(received.size(), 2) << received.join(u'|').toStdString();
    // The document by its path or by its file address, both of which the program opens.
    const QUrl document(received[0]);
    // A file URL is turned back into a local path, so either form compares with the listing's
    // path.
    EXPECT_EQ(document.isLocalFile() ? document.toLocalFile() : received[0], listing) << received[0].toStdString();
    EXPECT_EQ(received[1], callback);
}
