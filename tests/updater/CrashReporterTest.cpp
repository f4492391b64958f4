#include "platform/core/BackgroundWork.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsForTesting.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"
#include "updater/DWCrashReporter.h"
#include "updater/QMCrashReportPanelController.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The launch's check, and what it offered once its worker is done.
QList<DWCrashReporter::Report> offeredAtLaunch()
{
    QList<DWCrashReporter::Report> offered;
    DWCrashReporter::checkForCrash([&](const DWCrashReporter::Report& report) { offered.append(report); });
    dw::waitForBackgroundWork();
    QCoreApplication::processEvents();
    return offered;
}

class CrashReporterTest : public ::testing::Test
{
protected:
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScopedEnv m_state{"XDG_STATE_HOME", m_xdg.path(QStringLiteral("state")).toUtf8()};
};

// The helper starts in an empty folder of its own, far from the program's resources: the version
// comes with the program, whatever the current folder.
TEST_F(CrashReporterTest, AbortingProcessLeavesOneReportWithItsVersion)
{
    const QString elsewhere = m_xdg.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    const dw::test::ScopedEnv noResources("QV_RESOURCES_DIR", std::nullopt);
    for (const char* how : {"abort", "segv"}) {
        SCOPED_TRACE(how);
        QDir(DWCrashReporter::crashLogFolder()).removeRecursively();
        const dw::test::ProgramRun run =
            dw::test::runProgram(QStringLiteral(DW_CRASH_HELPER), {QString::fromLatin1(how)});
        EXPECT_EQ(run.exitCode, -1) << "the helper dies of its signal";
        const QStringList reports = QDir(DWCrashReporter::crashLogFolder()).entryList(QDir::Files);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Quillmart Vodar_\\d{4}-\\d\\d-\\d\\d-\\d{6}_[^_/]+\\.crash$"))
                        .match(reports[0])
                        .hasMatch())
            << reports[0].toStdString();
        QFile file(DWCrashReporter::crashLogFolder() + u'/' + reports[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        EXPECT_EQ(DWCrashReporter::versionFromCrashLog(log), QStringLiteral(DW_PROGRAM_VERSION));
        EXPECT_TRUE(log.contains(QStringLiteral("Backtrace:\n")));
        EXPECT_TRUE(log.contains(strcmp(how, "abort") == 0 ? QStringLiteral("SIGABRT") : QStringLiteral("SIGSEGV")));
    }
    QDir::setCurrent(before);
}

// The report offered at the next launch keeps every frame, named by its function with our class
// names, however long their symbols: enough to find where the crash came from.
TEST_F(CrashReporterTest, ReportOfADeliberateCrashNamesItsFrames)
{
    for (const char* how : {"abort", "segv"}) {
        SCOPED_TRACE(how);
        dw::UserDefaults::standard().setObject(QStringList(), QStringLiteral("QMLastCrashLogFiles"));
        const dw::test::ProgramRun run =
            dw::test::runProgram(QStringLiteral(DW_CRASH_HELPER), {QString::fromLatin1(how)});
        ASSERT_EQ(run.exitCode, -1);
        const QList<DWCrashReporter::Report> offered = offeredAtLaunch();
        ASSERT_EQ(offered.size(), 1);
        const QString log = offered[0].crashLog;
        const QStringList frames =
            log.mid(log.indexOf(QStringLiteral("Backtrace:\n")) + 11).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_GE(frames.size(), 5) << log.toStdString();
        for (const char* function : {"::DeliberateCrash::writePictures(char const*)",
                                     "::DeliberateCrash::saveListing(char const*)\n", "  main\n"})
            EXPECT_TRUE(log.contains(QLatin1String(function))) << function << "\n" << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("(removed)"))) << log.toStdString();
        QDir(DWCrashReporter::crashLogFolder()).removeRecursively();
    }
}

// A thread that runs out of stack leaves a report as the main thread does (the handler needs a
// stack of its own on every thread), and the report gives the source file and line of its frames.
TEST_F(CrashReporterTest, AWorkerThatOverflowsItsStackLeavesAReportWithFileAndLine)
{
    dw::UserDefaults::standard().setObject(QStringList(), QStringLiteral("QMLastCrashLogFiles"));
    const dw::test::ProgramRun run =
        dw::test::runProgram(QStringLiteral(DW_CRASH_HELPER), {QStringLiteral("worker-overflow")});
    ASSERT_EQ(run.exitCode, -1) << run.errors.toStdString();
    const QList<DWCrashReporter::Report> offered = offeredAtLaunch();
    ASSERT_EQ(offered.size(), 1) << "no report of the overflow";
    const QString log = offered[0].crashLog;
    EXPECT_TRUE(log.contains(QStringLiteral("SIGSEGV"))) << log.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(CrashHelper\.cpp:\d+  [^\n]*descendWithoutEnd\(int\)\n)"))
                    .match(log)
                    .hasMatch())
        << log.left(4000).toStdString();
}

// A crash whose stack cannot be walked (a worker's stack pointer in its guard page: the unwinder
// faults on its first frame) still leaves a report, offered at the next start: where it faulted,
// the registers and the faulting instruction named, all written before the walk.
TEST_F(CrashReporterTest, ACrashWithADamagedStackIsReportedAtTheNextStart)
{
    dw::UserDefaults::standard().setObject(QStringList(), QStringLiteral("QMLastCrashLogFiles"));
    const dw::test::ProgramRun run =
        dw::test::runProgram(QStringLiteral(DW_CRASH_HELPER), {QStringLiteral("damaged-stack")});
    ASSERT_EQ(run.exitCode, -1) << run.errors.toStdString();
    const QList<DWCrashReporter::Report> offered = offeredAtLaunch();
    ASSERT_EQ(offered.size(), 1) << "no report of the crash with a damaged stack";
    const QString log = offered[0].crashLog;
    for (const char* part : {"SIGSEGV", "\nFault address: 0x", "\nRegisters:\n", "\nCrashed at:\n", "\nBacktrace:\n"})
        EXPECT_TRUE(log.contains(QLatin1String(part))) << part << "\n" << log.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(Crashed at:\n[^\n]*pushIntoTheGuardPage\(\))")).match(log).hasMatch())
        << log.toStdString();
    EXPECT_TRUE(QDir(DWCrashReporter::crashLogFolder())
                    .entryList({QStringLiteral(".writing-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty())
        << "the report took its name";
}

// Crashes whose frames the walk could not find before: two threads faulting at the same instant
// (the second ended the process while the first wrote, leaving no report or one without frames),
// and a call through a bad code address (no frame at the faulting address; the walk goes on from
// the call's return address). Each run leaves one report whose frames name the crashing function.
TEST_F(CrashReporterTest, CrashesWithoutAFrameAtTheFaultLeaveOneReportWithFrames)
{
    const struct
    {
        const char* how;
        int runs;
        const char* function;
    } rows[] = {
        {"two-threads", 20, "faultTogetherWith("},
        {"bad-code-address", 3, "DestroyedListing::notifyObserver()"},
    };
    for (const auto& row : rows) {
        for (int run = 0; run < row.runs; ++run) {
            SCOPED_TRACE(std::string(row.how) + " run " + std::to_string(run));
            QDir(DWCrashReporter::crashLogFolder()).removeRecursively();
            dw::UserDefaults::standard().setObject(QStringList(), QStringLiteral("QMLastCrashLogFiles"));
            const dw::test::ProgramRun ran =
                dw::test::runProgram(QStringLiteral(DW_CRASH_HELPER), {QString::fromLatin1(row.how)});
            ASSERT_EQ(ran.exitCode, -1) << ran.errors.toStdString();
            const QList<DWCrashReporter::Report> offered = offeredAtLaunch();
            ASSERT_EQ(offered.size(), 1) << "no report of the crash";
            const QString log = offered[0].crashLog;
            const QString frames = log.mid(log.indexOf(QStringLiteral("\nBacktrace:\n")));
            EXPECT_TRUE(frames.contains(QLatin1String(row.function))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("damaged"))) << log.toStdString();
            EXPECT_EQ(QDir(DWCrashReporter::crashLogFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }
    }
}

// A report is data: its frames may name a pipe (which a plain open waits at for good) and one
// file under many spellings (each read anew, a few seconds and megabytes apiece). The launch's
// check returns at once and the report follows, its pipe never opened and its file read once.
TEST_F(CrashReporterTest, AReportNamingAPipeAndManySpellingsOfAFileHoldsNoStart)
{
    const QString pipe = m_xdg.path(QStringLiteral("frames.so"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    dw::UserDefaults::standard().setObject(QStringList(), QStringLiteral("QMLastCrashLogFiles"));
    const dw::test::ProgramRun run = dw::test::runProgram(QStringLiteral(DW_CRASH_HELPER), {QStringLiteral("segv")});
    ASSERT_EQ(run.exitCode, -1);
    const QStringList reports = QDir(DWCrashReporter::crashLogFolder()).entryList(QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    const QString path = DWCrashReporter::crashLogFolder() + u'/' + reports[0];
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString whole = QString::fromUtf8(file.readAll());
    file.close();
    // A frame of the helper's own code, under 50 spellings, after one that names the pipe.
    const QStringList raw = whole.split(u'\n');
    const QStringList named = DWCrashReporter::symbolizedBacktrace(whole, DWCrashReporter::SymbolBounds()).split(u'\n');
    ASSERT_EQ(raw.size(), named.size());
    qsizetype own = 0;
    while (own < raw.size() && !(named[own].contains(QStringLiteral("CrashHelper.cpp:")) && raw[own].startsWith(u'/')))
        ++own;
    ASSERT_LT(own, raw.size()) << named.join(u'\n').toStdString();
    const QString helper = raw[own].left(raw[own].indexOf(u'('));
    const QString tail = raw[own].mid(helper.size());
    QString frames = pipe + QStringLiteral("(+0x10) [0x10]\n");
    for (int i = 0; i < 50; ++i) {
        QString spelling = helper;
        spelling.insert(spelling.lastIndexOf(u'/'), QStringLiteral("/.").repeated(i + 1));
        frames += spelling + tail + u'\n';
    }
    writeFile(path, whole.left(whole.indexOf(QStringLiteral("Backtrace:\n")) + 11).toUtf8() + frames.toUtf8());

    QList<DWCrashReporter::Report> offered;
    DWCrashReporter::checkForCrash([&](const DWCrashReporter::Report& report) { offered.append(report); });
    EXPECT_TRUE(offered.isEmpty()) << "the report is read on a worker, after the window is drawn";
    dw::waitForBackgroundWork();
    QCoreApplication::processEvents();
    ASSERT_EQ(offered.size(), 1);
    const QString log = offered[0].crashLog;
    EXPECT_TRUE(log.contains(QStringLiteral("frames.so(+0x10) [0x10]\n"))) << "the pipe's frame stays as it was";
    EXPECT_EQ(log.count(QStringLiteral("CrashHelper.cpp:")), 50) << log.toStdString();

    int filesRead = 0;
    (void)DWCrashReporter::symbolizedBacktrace(frames, DWCrashReporter::SymbolBounds(), &filesRead);
    EXPECT_EQ(filesRead, 1) << "one file, however it is spelled";
    DWCrashReporter::SymbolBounds none;
    none.files = 0;
    EXPECT_EQ(DWCrashReporter::symbolizedBacktrace(frames, none, &filesRead), frames) << "beyond the bound, as it was";
    EXPECT_EQ(filesRead, 0);
}

// A report with nothing in it (a handler cut short, a full disk) is discarded and never offered; a
// whole one is offered, with the user's home folder written "~" where a path begins with it.
TEST_F(CrashReporterTest, OnlyAReportWithContentIsOfferedAndWithoutTheHomeFolder)
{
    const QString home = dw::paths::homeFolder();
    const QByteArray homeBytes = QFile::encodeName(home);
    writeFile(DWCrashReporter::stateFolder() + QStringLiteral("/console-previous.log"),
              "opened " + homeBytes + "/Listings/lamp.qvlisting\n");
    const struct
    {
        const char* name;
        QByteArray content;
        bool offered;
    } rows[] = {
        {"empty", "", false},
        {"blank lines", "\n  \n\n", false},
        {"whole",
         "Version: 6.1\n" + homeBytes + "/lib/libx.so(+0x10) [0x1]\nHOME=" + homeBytes + "\n" + homeBytes + "stead/a\n",
         true},
    };
    int day = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::UserDefaults::standard().setObject(QStringList(), QStringLiteral("QMLastCrashLogFiles"));
        const QString path =
            DWCrashReporter::crashLogFolder() +
            QStringLiteral("/Quillmart Vodar_2026-12-%1-100000_host.crash").arg(day++, 2, 10, QLatin1Char('0'));
        writeFile(path, row.content);
        const QList<DWCrashReporter::Report> offered = offeredAtLaunch();
        ASSERT_EQ(offered.size(), row.offered ? 1 : 0);
        if (!row.offered) {
            EXPECT_FALSE(QFile::exists(path)) << "an empty report is discarded";
            continue;
        }
        const QString report = offered[0].crashLog + offered[0].consoleLogs;
        EXPECT_FALSE(report.contains(home + u'/')) << report.toStdString();
        for (const char* kept : {"~/lib/libx.so(+0x10)", "HOME=~\n", "stead/a", "opened ~/Listings/lamp.qvlisting"})
            EXPECT_TRUE(report.contains(QLatin1String(kept))) << kept << "\n" << report.toStdString();
        EXPECT_TRUE(report.contains(home + QStringLiteral("stead/a"))) << "a longer name that starts alike stays";
    }
}

TEST_F(CrashReporterTest, EachNewReportIsOfferedOnce)
{
    QList<DWCrashReporter::Report> offered;
    const auto record = [&] { offered += offeredAtLaunch(); };
    const QString folder = DWCrashReporter::crashLogFolder();
    writeFile(folder + QStringLiteral("/Quillmart Vodar_2026-12-01-100000_host.crash"), "Version: 6.0 (600)\n");

    record();
    EXPECT_TRUE(offered.isEmpty()) << "the first launch only remembers what is there";

    writeFile(folder + QStringLiteral("/Quillmart Vodar_2026-12-02-100000_host.crash"),
              "Process: QuillmartVodar\nVersion:   6.1 (612)\nToken=AgAAAA**AQAAAA**aAAAAA**secret\n");
    writeFile(folder + QStringLiteral("/Other_2026-12-03-100000_host.crash"), "Version: 1\n");
    writeFile(DWCrashReporter::stateFolder() + QStringLiteral("/console-previous.log"), "one line\n");
    record();
    record();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].subject, QStringLiteral("[Quillmart Vodar 6.1 (612) Crash Log]"));
    EXPECT_EQ(offered[0].consoleLogs, QStringLiteral("one line\n"));
    EXPECT_FALSE(offered[0].crashLog.contains(QStringLiteral("secret")));
    EXPECT_FALSE(offered[0].crashLog.contains(QStringLiteral("AQAAAA")));

    dw::UserDefaultsForTesting::resetStandard();
    record();
    EXPECT_EQ(offered.size(), 1) << "remembered across launches";
}

TEST_F(CrashReporterTest, ConsoleLinesAreCutAsTheyGrow)
{
    for (const int count : {0, 5, 20, 21, 40}) {
        SCOPED_TRACE(count);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        const QStringList kept = DWCrashReporter::cutConsoleLines(lines).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(kept, count < 21 ? lines : lines.mid(count - 10));
    }
}

TEST_F(CrashReporterTest, ConsoleLinesOfThePreviousRunAreKept)
{
    DWCrashReporter::startConsoleRecording();
    dw::consoleWrite(QStringLiteral("opened a listing"));
    dw::consoleWrite(QStringLiteral("about to crash"));
    DWCrashReporter::startConsoleRecording(); // the next launch
    dw::consoleWrite(QStringLiteral("this run"));
    dw::setConsoleSink(nullptr);
    const QStringList lines = DWCrashReporter::lastConsoleLogs().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("opened a listing")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("about to crash")));
}

// The store's lines concern a buyer: a report carries off the machine only that there was one,
// however the line quotes the buyer, while the other libraries' lines stay whole.
TEST_F(CrashReporterTest, TheStoresLinesReachAReportOnlyAsTheirLength)
{
    DWCrashReporter::startConsoleRecording();
    const QString quote = QStringLiteral("Card declined for QUARRINGTON-VOSSBERG/ILSE, 17 RUE QUINCAMPOIX, F-05350");
    dw::consoleWrite(quote, "dw.payment");
    dw::consoleWrite(QStringLiteral("opened a listing"), "dw.model");
    DWCrashReporter::startConsoleRecording(); // the next launch
    dw::setConsoleSink(nullptr);
    QString logged;
    for (const QString& line : DWCrashReporter::lastConsoleLogs().split(u'\n', Qt::SkipEmptyParts))
        logged += line.mid(line.indexOf(QStringLiteral("] ")) + 2) + u'\n'; // without the time stamp
    for (const char* part : {"QUARRINGTON", "VOSSBERG", "ILSE", "17", "QUINCAMPOIX", "05350"})
        EXPECT_FALSE(logged.contains(QLatin1String(part), Qt::CaseInsensitive)) << part << "\n" << logged.toStdString();
    EXPECT_TRUE(
        logged.contains(QStringLiteral("dw.payment: (a line of the store, %1 characters, left out)").arg(quote.size())))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("dw.model: opened a listing"))) << logged.toStdString();
}

// A console line quotes what came from outside: its control characters reach the log (and the
// terminal, and a crash report) as escapes to read, never as commands to a terminal.
TEST_F(CrashReporterTest, ControlCharactersInConsoleLinesAreWrittenAsEscapes)
{
    DWCrashReporter::startConsoleRecording();
    dw::consoleWrite(QStringLiteral("eBay said \x1b]0;owned\x07\x1b[2J\rdone\x9b"
                                    "1m\tstill one line"));
    DWCrashReporter::startConsoleRecording(); // the next launch
    dw::setConsoleSink(nullptr);
    const QString logged = DWCrashReporter::lastConsoleLogs();
    EXPECT_TRUE(logged.contains(QStringLiteral("eBay said \\x1b]0;owned\\x07\\x1b[2J\\x0ddone\\x9b1m\tstill one line")))
        << logged.toStdString();
}

// A chatty run fills no disk: the same line again is counted, not written, and past its bound the
// log goes on in a new file, with one predecessor kept.
TEST_F(CrashReporterTest, TheConsoleLogKeepsWithinItsBound)
{
    constexpr qint64 kBound = 4096;
    const QString current = DWCrashReporter::stateFolder() + QStringLiteral("/console.log");
    const QString previous = DWCrashReporter::stateFolder() + QStringLiteral("/console-previous.log");
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    DWCrashReporter::startConsoleRecording(kBound);
    for (int i = 0; i < 1000; ++i)
        dw::consoleWrite(QStringLiteral("refused a connection"));
    dw::consoleWrite(QStringLiteral("something else"));
    const QStringList burst = read(current).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(burst.size(), 3) << burst.join(u'\n').toStdString();
    EXPECT_TRUE(burst[0].endsWith(QStringLiteral("refused a connection")));
    EXPECT_TRUE(burst[1].endsWith(QStringLiteral("… repeated 999 times")));
    EXPECT_TRUE(burst[2].endsWith(QStringLiteral("something else")));

    for (int i = 0; i < 400; ++i)
        dw::consoleWrite(QStringLiteral("line %1").arg(i));
    dw::consoleWrite(QString(10000, u'x'));
    dw::setConsoleSink(nullptr);
    EXPECT_LE(QFileInfo(current).size(), kBound);
    EXPECT_LE(QFileInfo(previous).size(), kBound);
    const QStringList kept = QString(read(previous) + read(current)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(kept.size(), 2);
    EXPECT_TRUE(kept.last().endsWith(QStringLiteral("x [cut]"))) << "a line longer than a quarter of the bound is cut";
    EXPECT_TRUE(kept[kept.size() - 2].endsWith(QStringLiteral("line 399"))) << "the newest lines are kept";
    EXPECT_FALSE(read(previous).contains(QStringLiteral("refused a connection"))) << "one predecessor only";
}

// Standard error often ends in a file too (a journal, a redirect): a flood of distinct lines fills
// it no more than it fills the log, and one line says where the rest went.
TEST_F(CrashReporterTest, StandardErrorKeepsWithinTheLogsBound)
{
    constexpr qint64 kBound = 4096;
    const QString captured = m_xdg.path(QStringLiteral("stderr.txt"));
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_GE(::dup2(file, STDERR_FILENO), 0);
    ::close(file);
    DWCrashReporter::startConsoleRecording(kBound);
    for (int i = 0; i < 5000; ++i)
        dw::consoleWrite(QStringLiteral("flood line %1 with some words after it").arg(i));
    dw::setConsoleSink(nullptr);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile out(captured);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray written = out.readAll();
    EXPECT_LE(written.size(), 2 * kBound + 512);
    EXPECT_TRUE(written.contains("flood line 0 with"));
    const QByteArray notice =
        "further console lines are kept only in " + QFile::encodeName(DWCrashReporter::stateFolder()) + "/console.log";
    EXPECT_TRUE(written.trimmed().endsWith(notice)) << written.right(300).toStdString();
    EXPECT_TRUE(QFile(DWCrashReporter::stateFolder() + QStringLiteral("/console.log")).size() > 0) << "the log goes on";
}

// Each line of a message keeps its time and category; and a log an older version left readable to
// others is private once it is this run's predecessor.
TEST_F(CrashReporterTest, EveryLineIsStampedAndTheLogsArePrivate)
{
    const QString folder = DWCrashReporter::stateFolder();
    writeFile(folder + QStringLiteral("/console.log"), "an old line\n");
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/console.log"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    DWCrashReporter::startConsoleRecording();
    dw::consoleWrite(QStringLiteral("eBay said:\nsecond line\nthird line\n"));
    DWCrashReporter::startConsoleRecording(); // the next launch
    dw::setConsoleSink(nullptr);
    const QStringList lines = DWCrashReporter::lastConsoleLogs().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S+\[\d+\] dw[\w.]*: )"));
    for (const QString& line : lines)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": second line")));
    for (const QString& name : {QStringLiteral("console.log"), QStringLiteral("console-previous.log")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(QFileInfo(folder + u'/' + name).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    }
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(CrashReporterTest, NoTokenPasswordOrKeyLeaves)
{
    const QString text = QStringLiteral(
        "<eBayAuthToken>AgAAAA**AQAAAA**tokenvalue</eBayAuthToken>\n"
        "<Password>hunter2</Password>\n"
        "password=hunter3&user=seller\n"
        "api_key: 0123456789abcdef\n"
        "Authorization: Bearer abc.def.ghi\n"
        "AgAAAA**AQAAAA**aAAAAA**wJYdXQ**nY+sHZ2PrBmdj6wVnY+sEZ2PrA2dj6AFkoCkDZSBpAidj6x9nY+seQ==\n"
        "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n"
        "Version: 6.1 (612)\n/usr/lib/x86_64-linux-gnu/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x4a)\n"
        "fetching "
        "https://signin.example/ws/eBayISAPI.dll?SignIn&runame=Seller-1&SessID=YxQAAA1234567890abcdefXYZ&x=1\n");
    // Frames of our own classes: long mangled names without "_" after the first, and "+" offsets.
    const QStringList frames{
        QStringLiteral("/opt/qv/lib/libDWEBay.so(_ZN15DWEbayConnector8sendBodyE10QByteArrayRK7QStringS3_+0x1f4) "
                       "[0x7f3a2b1c4d5e]"),
        QStringLiteral("/opt/qv/QuillmartVodar(_ZN32QMSimpleAddItemRequestFactoryAddItemRequestForEbayItemEv+0x4a) "
                       "[0x55d4c1a2b3c4]"),
        QStringLiteral(
            "/opt/qv/QuillmartVodar(+0x1a2b3c4d) [0x55d4c1a2b3c4]  QMBDocument::saveDocument(QString const&)"),
    };
    const QString cleaned = DWCrashReporter::redactSecrets(text + frames.join(u'\n'));
    for (const char* secret : {"tokenvalue", "hunter2", "hunter3", "0123456789abcdef", "abc.def", "wJYdXQ",
                               "MIIEowIBAAKCAQEA", "YxQAAA1234567890"})
        EXPECT_FALSE(cleaned.contains(QString::fromLatin1(secret))) << secret << "\n" << cleaned.toStdString();
    EXPECT_TRUE(cleaned.contains(QStringLiteral("Version: 6.1 (612)")));
    EXPECT_TRUE(cleaned.contains(QStringLiteral("user=seller")));
    EXPECT_TRUE(cleaned.contains(QStringLiteral("runame=Seller-1&SessID=(removed)&x=1"))) << cleaned.toStdString();
    EXPECT_TRUE(cleaned.contains(QStringLiteral("libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x4a)")));
    for (const QString& frame : frames)
        EXPECT_TRUE(cleaned.contains(frame)) << "every frame stays: " << frame.toStdString();
}

TEST_F(CrashReporterTest, ReportIsPostedAsAForm)
{
    dw::test::FakeHttpServer server;
    server.addRoute({.method = "POST", .path = "/Contact/crashlogs.php"}, dw::test::FakeHttpReply{.status = 200});
    dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/Contact/crashlogs.php")),
                                           QStringLiteral("crashReportURL"));

    QMCrashReportPanelController panel;
    panel.setLastCrashLog(QStringLiteral("Console.log:\n\n\nCrash.log:\nVersion: 6.1\npassword=hunter2\n"));
    panel.setSubject(QStringLiteral("[Quillmart Vodar 6.1 Crash Log]"));
    panel.descriptionTextView()->setPlainText(QStringLiteral("It crashed on save."));
    panel.emailAddressComboBox()->setEditText(QStringLiteral("seller@example.com"));
    const QMCrashReportPanelController::Form form = panel.form();
    EXPECT_EQ(form.subject, QStringLiteral("[Quillmart Vodar 6.1 Crash Log] *"));
    EXPECT_TRUE(form.content.startsWith(QStringLiteral("It crashed on save.\n\n\nConsole.log:")));
    EXPECT_EQ(form.email, QStringLiteral("seller@example.com"));

    panel.sendCrashlog();
    ASSERT_TRUE(server.waitForRequests(1));
    const dw::test::FakeHttpRequest request = server.requests()[0];
    EXPECT_TRUE(request.headerValue("Content-Type").startsWith("multipart/form-data; boundary="));
    for (const QByteArray& field :
         {QByteArray("name=\"subject\"\r\n\r\n[Quillmart Vodar 6.1 Crash Log] *\r\n"),
          QByteArray("name=\"appName\"\r\n\r\nQuillmartVodar\r\n"),
          QByteArray("name=\"email\"\r\n\r\nseller@example.com\r\n"), QByteArray("It crashed on save.")})
        EXPECT_TRUE(request.body.contains(field)) << field.constData();
    EXPECT_FALSE(request.body.contains("hunter2"));

    panel.setIncludeContactInfo(false);
    EXPECT_TRUE(panel.form().email.isEmpty());
}

// The report server is bounded like every remote: an answer too large, one that trickles and one
// that never comes fail the send within the bounds, saying what happened and where.
TEST_F(CrashReporterTest, AHostileReportServerFailsTheSendWithinItsBounds)
{
    for (const auto& row : dw::test::hostileReplies(qint64(64) << 10)) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        server.addRoute({}, row.reply);
        QString error;
        EXPECT_FALSE(DWCrashReporter::sendReport(server.url(QStringLiteral("/Contact/crashlogs.php")),
                                                 QStringLiteral("crash"), QStringLiteral("Version: 6.1"),
                                                 QStringLiteral("QuillmartVodar"), QString(), &error));
        EXPECT_TRUE(error.contains(row.words)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("the crash report server"))) << error.toStdString();
        server.stop();
    }
}

// The quit does not wait for a report server that takes the report and never answers: it gives the
// send up, whatever the HTTP client's own time-outs.
TEST_F(CrashReporterTest, QuittingCutsASendTheServerNeverAnswersShort)
{
    const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard);
    dw::test::FakeHttpServer server;
    server.addRoute({.method = "POST", .path = "/Contact/crashlogs.php"}, dw::test::FakeHttpReply{.stall = true});
    dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/Contact/crashlogs.php")),
                                           QStringLiteral("crashReportURL"));
    QMCrashReportPanelController panel;
    panel.setLastCrashLog(QStringLiteral("Crash.log:\nVersion: 6.1\n"));
    panel.sendCrashlog();
    ASSERT_TRUE(server.waitForRequests(1));

    EXPECT_TRUE(dw::test::returnsByItself([] { dw::stopBackgroundWork(); }, [&] { server.stop(); }))
        << "the quit waited for the report server";
    EXPECT_TRUE(server.waitForHeldRequestsGivenUp(1)) << "the send was left running";
}

} // namespace
