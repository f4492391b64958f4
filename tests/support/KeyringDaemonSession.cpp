/*
 * Gives tests a private desktop session: a bus daemon listening in a temporary folder, a keyring
 * the bus starts on its first call, and a prompter process that answers the keyring's password
 * prompts as the test tells it. start() builds these in order, and each later step needs the
 * address or environment the earlier one produced; the destructor takes them down in reverse. The
 * prompter is driven by lines written to its input and answers one line on its output. Both that
 * output and what the keyring writes are gathered by signal handlers into shared buffers, which
 * fill only while QTest::qWaitFor or a QProcess wait runs the events. The suite classes keep one
 * session in a static for a whole test suite.
 */
#include "tests/support/KeyringDaemonSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <gio/gio.h>

namespace dw::test {

namespace {

// The bus, the prompter and the keyring start in well under a second; a loaded machine may take far
// longer.
constexpr int kStartMilliseconds = 240000;

// The name the keyring owns on the bus, and the name its service file lets the bus start it under.
constexpr const char* kKeyringName = "org.freedesktop.secrets";

// One call to the bus daemon itself: its reply, or null.
GVariant* callBus(const QByteArray& address, const char* method, GVariant* parameters, const char* replyType)
{
    // A connection of its own to the private bus at address, not GLib's shared session connection;
    // null when the bus cannot be reached.
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address.constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus) {
        // The parameters from g_variant_new are floating and no call takes them here, so they are
        // sunk and freed to avoid a leak.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    // So that this connection closing never ends the test process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // A reply whose type differs from replyType makes the call fail and return null; the call
    // takes ownership of floating parameters.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(replyType),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    // The reply outlives the connection and belongs to the caller, who must unref it.
    return reply;
}

// False both when nobody owns the keyring's name and when the bus cannot be reached at all.
bool keyringOnTheBus(const QByteArray& address)
{
    GVariant* reply = callBus(address, "NameHasOwner", g_variant_new("(s)", kKeyringName), "(b)");
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

} // namespace

// The buffers are shared so that the signal handlers' copies of them stay valid as long as the
// processes can still emit.
KeyringDaemonSession::KeyringDaemonSession()
    : m_said(std::make_shared<QByteArray>()), m_keyringSaid(std::make_shared<QByteArray>())
{}

// The keyring goes first, while the bus still runs, since stopKeyring() asks the bus which process
// to stop; m_address is non-empty only once the bus has started.
KeyringDaemonSession::~KeyringDaemonSession()
{
    if (!m_address.isEmpty())
        (void)stopKeyring();
    // Closes its input, then waits for it to finish, up to QProcess's default wait.
    if (m_prompter) {
        m_prompter->closeWriteChannel();
        m_prompter->waitForFinished();
    }
    if (m_bus) {
        // GLib's shared connection to this bus ends the process when the bus goes away: the test's
        // bus going away is no reason to.
        if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(shared, FALSE);
            g_object_unref(shared);
        }
        // Last, after every process that talks through the bus has been dealt with.
        m_bus->terminate();
        m_bus->waitForFinished();
    }
}

// Every failure records m_problem and returns false, leaving whatever already runs for the
// destructor to stop. The order matters: the bus's address is needed by the prompter, and the
// prompter's name by the bus's activation environment.
bool KeyringDaemonSession::start(bool loginKeyring)
{
    m_folder = std::make_unique<QTemporaryDir>();
    const QDir folder(m_folder->path());
    // services holds the bus's service file, data becomes XDG_DATA_HOME (the keyring's files),
    // runtime becomes XDG_RUNTIME_DIR, and home becomes HOME.
    for (const char* name : {"services", "data/keyrings", "runtime", "home"}) {
        if (!folder.mkpath(QLatin1String(name))) {
            m_problem = QStringLiteral("cannot make %1").arg(folder.filePath(QLatin1String(name)));
            return false;
        }
    }
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Searched on PATH; its full path also goes into the service file's Exec line below.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty()) {
        m_problem = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    // The keyring is started by the bus when it is called, as on the desktop.
    QFile service(folder.filePath(QStringLiteral("services/org.freedesktop.secrets.service")));
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    if (!service.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly)) {
        m_problem = service.errorString() + config.errorString();
        return false;
    }
    service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 --start --foreground --components=secrets\n")
                      .arg(QLatin1String(kKeyringName), daemon)
                      .toUtf8());
    service.close();
    // The bus listens on a socket in the temporary folder, starts services from the services
    // folder, and its policy allows any send, name ownership and eavesdropping.
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<servicedir>%2</servicedir>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(folder.path(), folder.filePath(QStringLiteral("services")))
                     .toUtf8());
    config.close();

    // The keyring's files and sockets in the session's folder, never the other keyring's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GNOME_KEYRING_CONTROL", "GNOME_KEYRING_PID", "SSH_AUTH_SOCK", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    // A service the bus starts inherits the bus's environment, so the keyring too sees only the
    // temporary folders.
    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessEnvironment(environment);
    // The keyring the bus starts writes to the bus's standard error: what it says reaches the test's
    // output, and is kept for passwordsNotTaken().
    QObject::connect(m_bus.get(), &QProcess::readyReadStandardError, m_bus.get(),
                     [bus = m_bus.get(), said = m_keyringSaid] {
                         const QByteArray text = bus->readAllStandardError();
                         *said += text;
                         std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
                     });
    // --print-address writes the address as one line on standard output; --nofork keeps the daemon
    // this QProcess's child.
    m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                 QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // The wait also ends when the daemon exits, so canReadLine() is checked again to tell a
    // started bus from a dead one.
    if (!QTest::qWaitFor([this] { return m_bus->canReadLine() || m_bus->state() == QProcess::NotRunning; },
                         kStartMilliseconds) ||
        !m_bus->canReadLine()) {
        m_problem = QStringLiteral("dbus-daemon did not start (what it said is above)");
        return false;
    }
    m_address = m_bus->readLine().trimmed();
    // Code under test in this process, and GLib's shared connection, then reach the private bus
    // instead of the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
    // The prompter and the first keyring get the same address.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_address));

    m_prompter = std::make_unique<QProcess>();
    m_prompter->setProcessEnvironment(environment);
    // Its standard error goes straight to the test's output; only standard output is read.
    m_prompter->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(m_prompter.get(), &QProcess::readyReadStandardOutput, m_prompter.get(),
                     [prompter = m_prompter.get(), said = m_said] { *said += prompter->readAllStandardOutput(); });
    // QV_BUILD_DIR must point at the build folder, where the prompter is built.
    m_prompter->start(qEnvironmentVariable("QV_BUILD_DIR") +
                      QStringLiteral("/tests/support/keyring/dw_keyring_prompter"));
    // The prompter's first line must be "name <its name>"; the wait also ends if it exits.
    if (!QTest::qWaitFor([this] { return m_said->contains('\n') || m_prompter->state() == QProcess::NotRunning; },
                         kStartMilliseconds) ||
        !m_said->startsWith("name ")) {
        m_problem = QStringLiteral("dw_keyring_prompter did not start (what it said is above)");
        return false;
    }
    // For "name xyz\n", indexOf('\n') is 8, so mid(5, 3) yields "xyz".
    const QByteArray prompter = m_said->mid(5, m_said->indexOf('\n') - 5);
    m_said->clear();
    // Where the keyring started by the bus asks for a password.
    GVariantBuilder update;
    g_variant_builder_init(&update, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&update, "{ss}", "GNOME_KEYRING_TEST_PROMPTER", prompter.constData());
    g_variant_builder_add(&update, "{ss}", "DBUS_SESSION_BUS_ADDRESS", m_address.constData());
    GVariant* updated = callBus(m_address, "UpdateActivationEnvironment", g_variant_new("(a{ss})", &update), "()");
    if (!updated) {
        m_problem = QStringLiteral("the bus would not take the keyring's prompter");
        return false;
    }
    g_variant_unref(updated);

    // Without a login keyring no keyring runs until something calls it and the bus starts it.
    if (!loginKeyring)
        return true;
    // The login keyring made with its password and unlocked, as at a login.
    environment.insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"), QString::fromUtf8(prompter));
    m_firstKeyring = std::make_unique<QProcess>();
    m_firstKeyring->setProcessEnvironment(environment);
    m_firstKeyring->start(
        daemon, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    // The password goes to the daemon's input, which is then closed so the daemon reads no more
    // from it.
    m_firstKeyring->write(kPassword);
    m_firstKeyring->closeWriteChannel();
    // Done once the daemon owns the keyring's name; if it exits first, its output goes into
    // m_problem.
    if (!QTest::qWaitFor(
            [this] { return keyringOnTheBus(m_address) || m_firstKeyring->state() == QProcess::NotRunning; },
            kStartMilliseconds) ||
        !keyringOnTheBus(m_address)) {
        m_problem = QStringLiteral("gnome-keyring-daemon: ") + QString::fromLocal8Bit(m_firstKeyring->readAll());
        return false;
    }
    return true;
}

// The reply arrives only while qWaitFor runs the events that flush the write and fill m_said;
// false on timeout or on any reply other than answer.
bool KeyringDaemonSession::tellPrompter(const QByteArray& line, const QByteArray& answer)
{
    m_said->clear();
    m_prompter->write(line + '\n');
    return QTest::qWaitFor([&] { return m_said->contains('\n'); }, kStartMilliseconds) && m_said->trimmed() == answer;
}

// First waits until no prompt shows, then expects the prompter to answer "queued".
bool KeyringDaemonSession::answerNextPrompt(const QByteArray& password)
{
    return promptsClosed() && tellPrompter("password " + password, "queued");
}

bool KeyringDaemonSession::dismissNextPrompt()
{
    return promptsClosed() && tellPrompter("dismiss", "queued");
}

bool KeyringDaemonSession::holdNextPrompt()
{
    return promptsClosed() && tellPrompter("hold", "queued");
}

bool KeyringDaemonSession::promptsAnswered()
{
    return tellPrompter("asked", "asked");
}

bool KeyringDaemonSession::promptShown()
{
    return tellPrompter("showing", "showing");
}

// Polls promptShown(), each poll a full exchange with the prompter, until it reports none shown.
bool KeyringDaemonSession::promptsClosed()
{
    return QTest::qWaitFor([this] { return !promptShown(); }, kStartMilliseconds);
}

int KeyringDaemonSession::passwordsNotTaken()
{
    // The keyring writes its warning before it dismisses the prompt: by the time a caller has the
    // dismissal, the words are in the pipe.
    if (m_bus) {
        // waitForReadyRead waits on the current read channel; it emits readyRead for anything
        // pending, so the handler appends it before the count.
        m_bus->setReadChannel(QProcess::StandardError);
        (void)m_bus->waitForReadyRead(0);
    }
    return int(m_keyringSaid->count("couldn't create new collection"));
}

// True when no default collection remains: either the alias already points at "/", or the
// collection's Delete call succeeded. False when the bus cannot be reached or either call fails.
bool KeyringDaemonSession::removeDefaultKeyring()
{
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(m_address.constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus)
        return false;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const auto call = [bus](const char* path, const char* interface, const char* method, GVariant* parameters,
                            const char* replyType) {
        return g_dbus_connection_call_sync(bus, kKeyringName, path, interface, method, parameters,
                                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    };
    bool gone = false;
    if (GVariant* alias = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                               g_variant_new("(s)", "default"), "(o)")) {
        const gchar* path = nullptr;
        // The "&o" format borrows the path from alias, so alias is freed only after the last use
        // of path.
        g_variant_get(alias, "(&o)", &path);
        gone = g_strcmp0(path, "/") == 0;
        // A keyring deletes a collection without asking the user.
        if (!gone) {
            // Delete's reply carries an object path; only its success is used.
            if (GVariant* deleted = call(path, "org.freedesktop.Secret.Collection", "Delete", nullptr, "(o)")) {
                g_variant_unref(deleted);
                gone = true;
            }
        }
        g_variant_unref(alias);
    }
    g_object_unref(bus);
    return gone;
}

// Asks the bus for the process that owns the keyring's name, whether the bus started it or start()
// did; 0 when none does or the bus cannot be reached.
quint32 KeyringDaemonSession::keyringProcess() const
{
    GVariant* reply = callBus(m_address, "GetConnectionUnixProcessID", g_variant_new("(s)", kKeyringName), "(u)");
    if (!reply)
        return 0;
    guint32 process = 0;
    g_variant_get(reply, "(u)", &process);
    g_variant_unref(reply);
    return process;
}

bool KeyringDaemonSession::stopKeyring()
{
    // SIGTERM to that process, then the first keyring's process, if any, is awaited and dropped.
    if (const quint32 process = keyringProcess(); process != 0)
        ::kill(pid_t(process), SIGTERM);
    if (m_firstKeyring) {
        m_firstKeyring->waitForFinished(kStartMilliseconds);
        m_firstKeyring.reset();
    }
    // True only once the name has no owner.
    return QTest::qWaitFor([this] { return !keyringOnTheBus(m_address); }, kStartMilliseconds);
}

namespace {

// A function-local static: one session at a time, replaced by each suite's setup and dropped at
// its teardown.
std::unique_ptr<KeyringDaemonSession>& suiteSession()
{
    static std::unique_ptr<KeyringDaemonSession> session;
    return session;
}

} // namespace

void KeyringDaemonSuite::SetUpTestSuite()
{
    // With a login keyring made and unlocked at start.
    startSession(true);
}

void FirstKeyringDaemonSuite::SetUpTestSuite()
{
    // No keyring runs until the bus starts one on the first call.
    startSession(false);
}

void KeyringDaemonSuite::startSession(bool loginKeyring)
{
    suiteSession() = std::make_unique<KeyringDaemonSession>();
    // On failure the assertion returns from this function with the failure and the session's
    // problem; the session stays for the teardown.
    ASSERT_TRUE(suiteSession()->start(loginKeyring)) << suiteSession()->problem().toStdString();
}

void KeyringDaemonSuite::TearDownTestSuite()
{
    // Runs the destructor, which stops the keyring, the prompter and the bus.
    suiteSession().reset();
}

KeyringDaemonSession& KeyringDaemonSuite::keyring()
{
    // Valid only between the suite's setup and its teardown.
    return *suiteSession();
}

} // namespace dw::test
