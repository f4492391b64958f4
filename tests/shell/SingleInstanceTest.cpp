// One running program per user: a second start of the built program hands its arguments (the
// sign-in callback, documents) to the running one and ends with 0; a start that cannot ends with a
// message and 1, never as a second program.

#include "model/QMApplicationDefaults.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "shell/QMBSingleInstance.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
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
    EXPECT_TRUE(instance.socketPath().startsWith(xdg.path(QStringLiteral("run/"))));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000))
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokenWanted && !opened.isEmpty(); }, 5000));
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
    EXPECT_FALSE(first.sendToRunningInstance({QStringLiteral("x")}, 500));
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
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(row.message);
        ASSERT_TRUE(socket.waitForBytesWritten(2000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_EQ(socket.readAll(), row.taken ? QByteArray("OK\n") : QByteArray());
        EXPECT_EQ(received.count(), row.taken ? 1 : 0);
    }
    EXPECT_EQ(received.first().first().toStringList(), QStringList{QStringLiteral("https://www.example.com/")});
}

// Another local program that writes without end gets a bounded share: one hand-over carries a
// bounded number of arguments, and only so many connections are read at once.
TEST(SingleInstance, AFloodOfMessagesOrConnectionsIsCutOff)
{
    dw::test::TemporaryXdg xdg;
    QMBSingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &QMBSingleInstance::argumentsReceived);

    QLocalSocket flood;
    flood.connectToServer(instance.socketPath());
    ASSERT_TRUE(flood.waitForConnected(2000));
    for (int i = 0; i <= QMBSingleInstance::kMaximumArguments; ++i)
        flood.write(frame(R"(["https://www.example.com/"])", true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(flood.readAll(), QByteArray("OK\n").repeated(QMBSingleInstance::kMaximumArguments));
    EXPECT_EQ(received.count(), 0) << "nothing of the flood is opened";

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < QMBSingleInstance::kMaximumConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(instance.socketPath());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    QLocalSocket oneTooMany;
    oneTooMany.connectToServer(instance.socketPath());
    ASSERT_TRUE(oneTooMany.waitForConnected(2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return oneTooMany.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(idle.front()->state(), QLocalSocket::ConnectedState);

    idle.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return instance.findChildren<QLocalSocket*>().isEmpty(); }, 10000));
    QLocalSocket later;
    later.connectToServer(instance.socketPath());
    ASSERT_TRUE(later.waitForConnected(2000));
    later.write(frame(R"(["https://www.example.com/"])"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 10000)) << "room again once the others left";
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
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 30000));
    EXPECT_EQ(opened, QStringList{lamp}) << "the rest is handed over";

    QLocalSocket older;
    older.connectToServer(instance.socketPath());
    ASSERT_TRUE(older.waitForConnected(2000));
    older.write(frame(R"(["/dev/zero", ")" + pipe.toUtf8() + R"("])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.alerts().size() == 1; }, 30000));
    EXPECT_EQ(alerts.alerts()[0].messageText, QStringLiteral("2 documents could not be opened."))
        << "one alert for one hand-over";
    EXPECT_EQ(alerts.alerts()[0].informativeText,
              QStringLiteral("“zero”: It is not an ordinary file but a folder, a device or a pipe.\n"
                             "“pipe.qvlisting”: It is not an ordinary file but a folder, a device or a pipe."));
    // The kernel's own files pose as ordinary ones; they are refused before a byte is read.
    QLocalSocket pseudo;
    pseudo.connectToServer(instance.socketPath());
    ASSERT_TRUE(pseudo.waitForConnected(2000));
    pseudo.write(frame(R"(["/proc/self/pagemap"])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.alerts().size() == 2; }, 30000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == arguments.size(); }, 10000));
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
    ASSERT_TRUE(stuck.listen(instance.socketPath()));
    QProcess second;
    second.start(programPath(), {QStringLiteral("https://www.example.com/")});
    ASSERT_TRUE(waitUntilEnded(second)) << "the start went on as a second program";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("QuillmartVodar runs already but"))) << errors.toStdString();
}
