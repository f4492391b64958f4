// One running program per user: a second start of the built program hands its arguments (the
// sign-in callback, documents) to the running one and ends with 0; a start that cannot ends with a
// message and 1, never as a second program.

#include "model/QMApplicationDefaults.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "shell/QMBSingleInstance.h"
#include "shell/QMBSingleInstanceForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/LampDocumentOpening.h"
#include "tests/support/ProgramOpening.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "updater/DWCrashReporter.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

TEST(SingleInstance, ASecondStartHandsTheCallbackToTheRunningProgramAndEnds)
{
    dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    const auto controller = QMBAppController::create();
    QStringList opened;
    controller->services().openDocument = [&](const QString& path, QString*) {
        opened << path;
        return true;
    };
    QFile lamp(xdg.path(QStringLiteral("lamp.qvlisting")));
    ASSERT_TRUE(lamp.open(QIODevice::WriteOnly));
    lamp.close();
    QMBSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    EXPECT_TRUE(QMBSingleInstanceForTesting::socketPath(instance).startsWith(xdg.path(QStringLiteral("run/"))));
    controller->awakeFromNib(&instance);

    bool tokenWanted = false;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation observation(
        center, center.addObserver(QLatin1String(kQMEbayTokenShouldBeFetchedNotification), nullptr,
                                   [&](const dw::Notification&) { tokenWanted = true; }));

    QProcess second;
    second.setWorkingDirectory(xdg.root());
    second.start(qEnvironmentVariable("QV_BUILD_DIR") + QStringLiteral("/shell/QuillmartVodar"),
                 {QStringLiteral("quillmartvodar://org.quillmart.Vodar.gettoken/accepted?ebaytkn="),
                  QStringLiteral("lamp.qvlisting")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, dw::test::kEventGuardMilliseconds))
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokenWanted && !opened.isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(opened, QStringList{xdg.path(QStringLiteral("lamp.qvlisting"))}) << "a path of the second start's folder";
}

namespace {

// A socket file as a program leaves it when it dies: bound, never unlinked, nobody listening.
void leaveDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

QByteArray frame(const QByteArray& json, bool moreFollows = false)
{
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << (quint32(json.size()) | (moreFollows ? 0x80000000u : 0u));
    return message + json;
}

} // namespace

TEST(SingleInstance, ASocketLeftByADeadProgramIsTakenOverAndNonsenseIsDropped)
{
    dw::test::TemporaryXdg xdg;
    const QString path = xdg.path(QStringLiteral("run/QuillmartVodar.socket"));
    leaveDeadSocket(path);
    QMBSingleInstance first(path);
    EXPECT_FALSE(QMBSingleInstanceForTesting::sendToRunningInstance(first, {QStringLiteral("x")}, 500));
    ASSERT_TRUE(first.listen());

    QMBSingleInstance another(path);
    QString error;
    EXPECT_FALSE(another.listen(&error));
    EXPECT_EQ(error, QStringLiteral("another instance is running"));

    QSignalSpy received(&first, &QMBSingleInstance::argumentsReceived);
    const struct
    {
        const char* name;
        QByteArray message;
        bool taken;
    } rows[] = {
        {"too long", QByteArray("\xff\xff\xff\xff", 4), false},
        {"no list", frame("{}"), false},
        {"a number in the list", frame(R"(["a", 1])"), false},
        {"a list of texts", frame(R"(["https://www.example.com/"])"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        received.clear();
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(dw::test::kEventGuardMilliseconds));
        socket.write(row.message);
        ASSERT_TRUE(socket.waitForBytesWritten(dw::test::kEventGuardMilliseconds));
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; },
                                    dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(socket.readAll(), row.taken ? QByteArray("OK\n") : QByteArray());
        EXPECT_EQ(received.count(), row.taken ? 1 : 0);
    }
    EXPECT_EQ(received.first().first().toStringList(), QStringList{QStringLiteral("https://www.example.com/")});
}

// Another local program that writes without end gets a bounded share: one hand-over carries a
// bounded number of arguments.
TEST(SingleInstance, AFloodOfMessagesIsCutOff)
{
    dw::test::TemporaryXdg xdg;
    QMBSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &QMBSingleInstance::argumentsReceived);

    QLocalSocket flood;
    flood.connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
    ASSERT_TRUE(flood.waitForConnected(dw::test::kEventGuardMilliseconds));
    for (int i = 0; i <= QMBSingleInstance::kMaximumArguments; ++i)
        flood.write(frame(R"(["https://www.example.com/"])", true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; },
                                dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(flood.readAll(), QByteArray("OK\n").repeated(QMBSingleInstance::kMaximumArguments));
    EXPECT_EQ(received.count(), 0) << "nothing of the flood is opened";
}

namespace {

using Sockets = std::vector<std::unique_ptr<QLocalSocket>>;

// Connections that never say anything, each taken by the running program before the next.
void connectSilently(Sockets& sockets, const QMBSingleInstance& instance, int count)
{
    for (int i = 0; i < count; ++i) {
        const int before = QMBSingleInstanceForTesting::handOversInProgress(instance);
        sockets.push_back(std::make_unique<QLocalSocket>());
        sockets.back()->connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
        ASSERT_TRUE(sockets.back()->waitForConnected(dw::test::kEventGuardMilliseconds));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QMBSingleInstanceForTesting::handOversInProgress(instance) ==
                       std::min(before + 1, QMBSingleInstance::kMaximumConnections);
            },
            dw::test::kEventGuardMilliseconds));
    }
}

QString programPath();
bool waitUntilEnded(QProcess& process);

} // namespace

// Connections that never say anything cannot keep a start out: beside eight of them a start hands
// its address over at once, and they are all still there; with every place taken, the one that has
// waited longest makes way. One that sends nothing within the deadline is dropped.
TEST(SingleInstance, AStartGetsThroughBesideSilentConnections)
{
    dw::test::TemporaryXdg xdg;
    QMBSingleInstance instance;
    // Long enough that none of them is dropped for its silence while the starts run.
    QMBSingleInstanceForTesting::setHandOverDeadline(instance, 10 * 60 * 1000);
    ASSERT_TRUE(instance.listen());
    QStringList received;
    QObject::connect(&instance, &QMBSingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received << arguments; });
    const auto start = [&](const QString& address) {
        QProcess second;
        second.start(programPath(), {address});
        EXPECT_TRUE(waitUntilEnded(second));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.contains(address); }, dw::test::kEventGuardMilliseconds))
            << address.toStdString();
    };

    Sockets silent;
    connectSilently(silent, instance, 8);
    start(QStringLiteral("https://www.example.com/eight"));
    for (const auto& socket : silent)
        EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(QMBSingleInstanceForTesting::handOversInProgress(instance), 8);

    connectSilently(silent, instance, QMBSingleInstance::kMaximumConnections - 8);
    ASSERT_EQ(QMBSingleInstanceForTesting::handOversInProgress(instance), QMBSingleInstance::kMaximumConnections);
    start(QStringLiteral("https://www.example.com/full"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.front()->state() == QLocalSocket::UnconnectedState; },
                                dw::test::kEventGuardMilliseconds))
        << "the longest waiting made way";
    EXPECT_EQ(silent.back()->state(), QLocalSocket::ConnectedState);

    silent.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QMBSingleInstanceForTesting::handOversInProgress(instance) == 0; },
                                dw::test::kEventGuardMilliseconds));
    QMBSingleInstanceForTesting::setHandOverDeadline(instance, 50);
    QLocalSocket mute;
    mute.connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
    ASSERT_TRUE(mute.waitForConnected(dw::test::kEventGuardMilliseconds));
    mute.write(frame(R"(["https://www.example.com/"])").left(6)); // a message begun, never ended
    EXPECT_TRUE(QTest::qWaitFor([&] { return mute.state() == QLocalSocket::UnconnectedState; },
                                dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(QMBSingleInstanceForTesting::handOversInProgress(instance), 0);
}

// A flood of connections the running program refuses (too large a message, or no message while
// new ones keep coming) leaves a console log that stays within its bound, the same line summarised
// instead of written again.
TEST(SingleInstance, AFloodOfRefusedConnectionsKeepsTheConsoleLogWithinItsBound)
{
    dw::test::TemporaryXdg xdg;
    const dw::test::ScopedEnv state("XDG_STATE_HOME", xdg.path(QStringLiteral("state")).toUtf8());
    constexpr qint64 kBound = 32 << 10;
    DWCrashReporter::startConsoleRecording(kBound);
    QMBSingleInstance instance;
    QMBSingleInstanceForTesting::setHandOverDeadline(instance, 10 * 60 * 1000); // only the flood makes lines here
    ASSERT_TRUE(instance.listen());

    // Rounds, so that the test's own connections stay within its open files.
    const auto round = [&](int count, const std::function<void(QLocalSocket&, int)>& say) {
        Sockets sockets;
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<QLocalSocket>());
            sockets.back()->connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
            say(*sockets.back(), i);
        }
        // Every connection beyond the places left was dropped once the program has read them all.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
                           return socket->state() != QLocalSocket::UnconnectedState;
                       }) <= QMBSingleInstance::kMaximumConnections;
            },
            dw::test::kEventGuardMilliseconds));
    };
    for (int r = 0; r < 20; ++r) {
        round(100, [r](QLocalSocket& socket, int i) {
            // A length past the bound, another one each time: lines that are not the same.
            QByteArray header;
            QDataStream(&header, QIODevice::WriteOnly) << quint32((2 << 20) + r * 100 + i);
            socket.write(header);
        });
    }
    // Then connections that say nothing while more keep coming: the same line each time one makes
    // way.
    for (int r = 0; r < 5; ++r)
        round(100, [](QLocalSocket&, int) {});
    const QString folder = DWCrashReporter::stateFolder();
    // The program still takes a start.
    QSignalSpy received(&instance, &QMBSingleInstance::argumentsReceived);
    QLocalSocket start;
    start.connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
    ASSERT_TRUE(start.waitForConnected(dw::test::kEventGuardMilliseconds));
    start.write(frame(R"(["https://www.example.com/"])"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, dw::test::kEventGuardMilliseconds));
    dw::consoleWrite(QStringLiteral("the flood is over"));
    dw::setConsoleSink(nullptr);

    const qint64 current = QFileInfo(folder + QStringLiteral("/console.log")).size();
    const qint64 previous = QFileInfo(folder + QStringLiteral("/console-previous.log")).size();
    EXPECT_LE(current, kBound);
    EXPECT_GT(previous, 0) << "the log went on in a new file";
    EXPECT_LE(previous, kBound);
    QFile log(folder + QStringLiteral("/console-previous.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QFile currentLog(folder + QStringLiteral("/console.log"));
    ASSERT_TRUE(currentLog.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll() + currentLog.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Dropped a message of "))) << text.left(2000).toStdString();
    static const QRegularExpression repeated(QStringLiteral("… repeated \\d+ times\n[^\n]*the flood is over\n$"));
    EXPECT_TRUE(repeated.match(text).hasMatch()) << text.right(2000).toStdString();
    EXPECT_LT(text.count(QStringLiteral("to make room for a new one")), 20) << "the same line is not written again";
}

namespace {

QString programPath()
{
    return qEnvironmentVariable("QV_BUILD_DIR") + QStringLiteral("/shell/QuillmartVodar");
}

// The test process's resident memory.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

bool waitUntilEnded(QProcess& process)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, dw::test::kEventGuardMilliseconds);
}

} // namespace

// A device that never ends and a pipe nobody writes to, named as documents: the start refuses them
// itself (a message, status 1) and hands over the rest; a start that hands them over anyway finds
// the running program refusing them without reading a byte.
TEST(SingleInstance, ADeviceOrAPipeNamedAsADocumentIsNeverRead)
{
    dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    dw::test::ScriptedAlertPresenter alerts;
    const auto controller = QMBAppController::create();
    QStringList opened;
    controller->services().openDocument = [&](const QString& path, QString*) {
        opened << path;
        return true;
    };
    QMBSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    controller->awakeFromNib(&instance);
    const QString pipe = xdg.path(QStringLiteral("pipe.qvlisting"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString lamp = xdg.path(QStringLiteral("lamp.qvlisting"));
    QFile file(lamp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const qint64 before = residentBytes();

    QProcess second;
    second.start(programPath(), {QStringLiteral("/dev/zero"), pipe, lamp});
    ASSERT_TRUE(waitUntilEnded(second));
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1) << errors.toStdString();
    const QString notAFile =
        QStringLiteral("is not opened: It is not an ordinary file but a folder, a device or a pipe.");
    EXPECT_TRUE(errors.contains(QStringLiteral("“/dev/zero” ") + notAFile)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("“%1” ").arg(pipe) + notAFile)) << errors.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(opened, QStringList{lamp}) << "the rest is handed over";

    QLocalSocket older;
    older.connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
    ASSERT_TRUE(older.waitForConnected(dw::test::kEventGuardMilliseconds));
    older.write(frame(R"(["/dev/zero", ")" + pipe.toUtf8() + R"("])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.alerts().size() == 1; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(alerts.alerts()[0].messageText, QStringLiteral("2 documents could not be opened."))
        << "one alert for one hand-over";
    EXPECT_EQ(alerts.alerts()[0].informativeText,
              QStringLiteral("“zero”: It is not an ordinary file but a folder, a device or a pipe.\n"
                             "“pipe.qvlisting”: It is not an ordinary file but a folder, a device or a pipe."));
    // The kernel's own files pose as ordinary ones; they are refused before a byte is read.
    QLocalSocket pseudo;
    pseudo.connectToServer(QMBSingleInstanceForTesting::socketPath(instance));
    ASSERT_TRUE(pseudo.waitForConnected(dw::test::kEventGuardMilliseconds));
    pseudo.write(frame(R"(["/proc/self/pagemap"])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.alerts().size() == 2; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(alerts.alerts()[1].messageText, QStringLiteral("The document “pagemap” could not be opened."));
    EXPECT_EQ(opened, QStringList{lamp});
    EXPECT_LT(residentBytes() - before, qint64(128) << 20) << "nothing was read from the device";
}

// A list of arguments longer than one message goes in several, and still to the one running
// program; a single argument longer than a message cannot go at all.
TEST(SingleInstance, ALongListOfArgumentsReachesTheRunningProgram)
{
    dw::test::TemporaryXdg xdg;
    // The kernel takes a quarter of the stack limit for a new program's arguments: 2 MiB of them
    // need a limit above the usual 8 MiB.
    rlimit stack{};
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &stack), 0);
    constexpr rlim_t wanted = rlim_t(64) << 20;
    if (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < wanted)
        GTEST_SKIP() << "the hard stack limit leaves no room for 2 MiB of arguments";
    QMBSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QStringList received;
    int handOvers = 0;
    QObject::connect(&instance, &QMBSingleInstance::argumentsReceived, [&](const QStringList& arguments) {
        received << arguments;
        ++handOvers;
    });
    QStringList arguments;
    for (int i = 0; arguments.join(QString()).size() < (2 << 20); ++i)
        arguments << QStringLiteral("https://www.example.com/") + QString(100 << 10, QChar(u'a' + i % 26));

    QProcess second;
    second.setChildProcessModifier([] {
        const rlimit larger{wanted, wanted};
        ::setrlimit(RLIMIT_STACK, &larger);
    });
    second.start(programPath(), arguments);
    ASSERT_TRUE(waitUntilEnded(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received.size() == arguments.size(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(received, arguments);
    EXPECT_GE(QMBSingleInstance::messages(arguments)->size(), 2);
    EXPECT_EQ(handOvers, 1) << "several messages, one hand-over";

    EXPECT_FALSE(QMBSingleInstance::messages({QString(1 << 20, u'a')}));
    EXPECT_EQ(QMBSingleInstance::messages({}), QList<QByteArray>{"[]"});
}

// A program runs but does not take the arguments (it hangs): the start says so and ends with 1;
// it never goes on as a second program.
TEST(SingleInstance, AStartThatCannotHandOverEndsWithAMessage)
{
    dw::test::TemporaryXdg xdg;
    QLocalServer stuck;
    ASSERT_TRUE(dw::paths::ensureFolder(xdg.path(QStringLiteral("run"))));
    QMBSingleInstance instance;
    ASSERT_TRUE(stuck.listen(QMBSingleInstanceForTesting::socketPath(instance)));
    QProcess second;
    second.start(programPath(), {QStringLiteral("https://www.example.com/")});
    ASSERT_TRUE(waitUntilEnded(second)) << "the start went on as a second program";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("QuillmartVodar runs already but"))) << errors.toStdString();
}

// A second start while the running program is stopped (Ctrl+Z, a debugger): its document waits on
// the connection, so the start says the program is not answering yet and that the document opens
// when it goes on, and ends, never as a second program; once the first goes on, it answers again.
TEST(SingleInstance, AStartBesideAStoppedProgramSaysTheDocumentOpensWhenItGoesOn)
{
    dw::test::TemporaryXdg xdg;
    QString error;
    auto options = dw::test::lampDocumentOpening(xdg, &error);
    ASSERT_TRUE(options) << error.toStdString();
    const QString lamp = options->arguments.first();
    // The first start opens nothing: the lamp comes with the second.
    options->arguments.clear();
    options->returningSeller = true;
    dw::test::ProgramOpening first(*options);
    ASSERT_TRUE(first.start()) << first.endDescription().toStdString();
    const QDir home(options->home);
    const QString socketPath = home.filePath(QStringLiteral("run/QuillmartVodar.socket"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(socketPath);
            return probe.waitForConnected(1000) || first.hasEnded();
        },
        dw::test::kEventGuardMilliseconds));
    ASSERT_FALSE(first.hasEnded()) << first.endDescription().toStdString();
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGSTOP), 0);
    const auto goOn = qScopeGuard([&first] { ::kill(pid_t(first.pid()), SIGCONT); });

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* kind : {"CONFIG", "DATA", "CACHE", "STATE"})
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(kind)),
                           home.filePath(QString::fromLatin1(kind).toLower()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    second.setProcessEnvironment(environment);
    second.start(programPath(), {lamp});
    ASSERT_TRUE(waitUntilEnded(second)) << "the start went on as a second program";
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(said.contains(QStringLiteral("is not answering yet"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("It opens “lamp.qvlisting” when it goes on"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("did not take"))) << said.toStdString();

    // Once the first goes on it answers again: a later start hands over and ends with 0.
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGCONT), 0);
    QProcess third;
    third.setProcessEnvironment(environment);
    third.start(programPath(), {QStringLiteral("https://www.example.com/")});
    ASSERT_TRUE(waitUntilEnded(third)) << "the start went on as a second program";
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
    EXPECT_FALSE(first.hasEnded()) << first.endDescription().toStdString();
    first.stop();
}

// Whatever letters a document's name holds, a start opens that document: a second one hands it to
// the running program as a path of its own folder, and a first start opens it itself. Only the
// desktop's own addresses ("scheme://…") are addresses: the sign-in callback, and a file's address,
// which opens that file. A named document that is not there is said, never passed over.
TEST(SingleInstance, EveryShapeOfADocumentsNameOpensThatDocumentFromEitherStart)
{
    dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    dw::test::ScriptedAlertPresenter alerts;
    const auto controller = QMBAppController::create();
    QStringList opened;
    controller->services().openDocument = [&](const QString& path, QString*) {
        opened << QDir::cleanPath(path);
        return true;
    };
    QMBSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    controller->awakeFromNib(&instance);
    int tokenWanted = 0;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation observation(
        center, center.addObserver(QLatin1String(kQMEbayTokenShouldBeFetchedNotification), nullptr,
                                   [&](const dw::Notification&) { ++tokenWanted; }));

    // The seller's folder, where both starts run.
    const QDir folder(xdg.path(QStringLiteral("Sales")));
    const auto document = [&](const QString& name) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        return QDir::cleanPath(path);
    };
    const QString spaced = document(QStringLiteral("brass lamp #2 50%.qvlisting"));
    // As the desktop hands a file: its address, escaped.
    const QString spacedAddress = QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(spacedAddress.contains(QLatin1String("%23")) && spacedAddress.contains(QLatin1String("%25")));
    const QString callback = QStringLiteral(
        "quillmartvodar://org.quillmart.Vodar.gettoken/accepted?ebaytkn=&tknexp=2027-01-01&username=ann");
    const struct
    {
        const char* name;
        QString argument;
        QString opens; // the document's path; none for the callback or a missing document
    } rows[] = {
        {"relative", QStringLiteral("lamp.qvlisting"), document(QStringLiteral("lamp.qvlisting"))},
        {"from this folder", QStringLiteral("./lamp.qvlisting"), folder.filePath(QStringLiteral("lamp.qvlisting"))},
        {"from the folder above", QStringLiteral("../Sales/lamp.qvlisting"),
         folder.filePath(QStringLiteral("lamp.qvlisting"))},
        {"absolute", folder.filePath(QStringLiteral("lamp.qvlisting")),
         folder.filePath(QStringLiteral("lamp.qvlisting"))},
        {"a colon", QStringLiteral("Offer:2.qvlisting"), document(QStringLiteral("Offer:2.qvlisting"))},
        {"what reads as a scheme", QStringLiteral("https:lamp.qvlisting"),
         document(QStringLiteral("https:lamp.qvlisting"))},
        {"what reads as a file's scheme", QStringLiteral("file:lamp.qvlisting"),
         document(QStringLiteral("file:lamp.qvlisting"))},
        {"a folder with a colon", QStringLiteral("Sales:2024/lamp.qvlisting"),
         document(QStringLiteral("Sales:2024/lamp.qvlisting"))},
        {"a file in a folder that reads as an address", QStringLiteral("lots://lamp.qvlisting"),
         document(QStringLiteral("lots:/lamp.qvlisting"))},
        {"a question mark", QStringLiteral("lamp?.qvlisting"), document(QStringLiteral("lamp?.qvlisting"))},
        {"a number sign", QStringLiteral("#1 lamp.qvlisting"), document(QStringLiteral("#1 lamp.qvlisting"))},
        {"percent signs", QStringLiteral("50% off %41.qvlisting"), document(QStringLiteral("50% off %41.qvlisting"))},
        {"blanks", QStringLiteral(" brass  lamp .qvlisting"), document(QStringLiteral(" brass  lamp .qvlisting"))},
        {"letters beyond ASCII", QStringLiteral("Lampe – Messing, äöü ランプ.qvlisting"),
         document(QStringLiteral("Lampe – Messing, äöü ランプ.qvlisting"))},
        {"a file's address", spacedAddress, spaced},
        {"a file's short address", QString(spacedAddress).replace(QLatin1String("file:///"), QLatin1String("file:/")),
         spaced},
        {"the sign-in callback", callback, QString()},
        {"a missing document with a colon", QStringLiteral("Offer:3.qvlisting"), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto openedBefore = opened.size();
        const int tokenBefore = tokenWanted;
        alerts.clear();
        const bool isCallback = row.argument == callback;
        const auto told = [&] {
            if (isCallback)
                return tokenWanted == tokenBefore + 1;
            return row.opens.isEmpty() ? !alerts.alerts().isEmpty() : opened.size() == openedBefore + 1;
        };
        const QStringList missing{QStringLiteral("The document “%1” could not be opened.").arg(row.argument)};

        // A second start, in the seller's folder.
        QProcess second;
        second.setWorkingDirectory(folder.path());
        second.start(programPath(), {row.argument});
        ASSERT_TRUE(waitUntilEnded(second)) << "the start went on as a second program";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        ASSERT_TRUE(QTest::qWaitFor(told, dw::test::kEventGuardMilliseconds));
        if (!row.opens.isEmpty()) {
            EXPECT_EQ(opened.value(openedBefore), row.opens);
        } else if (!isCallback) {
            EXPECT_EQ(alerts.titles(), missing);
        }
        EXPECT_EQ(opened.size(), openedBefore + (row.opens.isEmpty() ? 0 : 1)) << "once";

        // A first start, in the same folder, opens the same.
        const auto after = opened.size();
        const int tokenAfter = tokenWanted;
        alerts.clear();
        const QString home = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        const auto back = qScopeGuard([&home] { QDir::setCurrent(home); });
        bool done = false;
        controller->openFilesAndURLs({row.argument}, [&](int) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(opened.size(), after + (row.opens.isEmpty() ? 0 : 1));
        if (!row.opens.isEmpty()) {
            EXPECT_EQ(QFileInfo(opened.value(after)).canonicalFilePath(), QFileInfo(row.opens).canonicalFilePath());
        }
        EXPECT_EQ(tokenWanted, tokenAfter + (isCallback ? 1 : 0));
        EXPECT_EQ(alerts.titles(), row.opens.isEmpty() && !isCallback ? missing : QStringList());
    }
}
