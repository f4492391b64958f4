#pragma once
// A real gnome-keyring of the test's own, for the tests of a keyring that comes back locked: a D-Bus
// session bus of the test's own that starts gnome-keyring-daemon when the keyring is called and
// none runs (as the desktop's bus does), with the keyring's files in a folder of the session's, and
// on the bus a stand-in for the desktop's system prompter (dw_keyring_prompter, gcr's mock
// prompter), through which the keyring asks for its password. The session starts with the login
// keyring made and unlocked with kPassword, as at a login, or with no keyring made yet
// (FirstKeyringDaemonSuite), as in a session started without the login keyring: the first store
// makes one, the desktop asking the user to choose its password. stopKeyring() ends the daemon, and
// the next call starts it again from its files with the keyring locked, as after the daemon ended
// during the desktop session.
// Starting it points DBUS_SESSION_BUS_ADDRESS of the process, and of the programs it starts, at
// that bus: start it before anything reaches the session bus (GLib connects on first use), and give
// a suite of it a test process of its own (dw_add_test_part) where another suite of the program
// has a bus of its own: GLib's connection to the session bus, which libsecret uses, stays with the
// bus it first reached while anything holds it.
//
//     class LockedKeyring : public dw::test::KeyringDaemonSuite {};   // one session per suite
//     ASSERT_TRUE(keyring().stopKeyring());
//     ASSERT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
//     ... a keychain call ...; then keyring().promptsAnswered()
//
// Main thread.

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class QProcess;
class QTemporaryDir;

namespace dw::test {

class KeyringDaemonSession
{
public:
    static constexpr const char* kPassword = "qv-test-keyring";

    KeyringDaemonSession();
    ~KeyringDaemonSession(); // ends the keyring, the prompter and the bus
    KeyringDaemonSession(const KeyringDaemonSession&) = delete;
    KeyringDaemonSession& operator=(const KeyringDaemonSession&) = delete;

    // Starts the bus, the prompter and the keyring, and waits until the keyring is on the bus;
    // false, with problem() saying why, when one did not start. Without `loginKeyring`, the keyring
    // starts when it is first called, with no keyring made.
    bool start(bool loginKeyring = true);
    QString problem() const { return m_problem; }
    QByteArray address() const { return m_address; }

    // How the keyring's next prompt is answered: with the password, or dismissed. True once the
    // prompter has it, after the prompt before has closed (promptsClosed()).
    bool answerNextPrompt(const QByteArray& password);
    bool dismissNextPrompt();
    // The next prompt is shown and never answered, as by a user who has gone away: give the
    // prompter's session a test process of its own, or end with it (the prompter stays at it).
    bool holdNextPrompt();
    // Whether every answer given to the prompter has been asked for by a prompt.
    bool promptsAnswered();
    // Whether the prompter shows a prompt now.
    bool promptShown();
    // Waits until the prompter shows no prompt: the desktop's prompter, as its stand-in, refuses a
    // prompt that the keyring begins while the one before is still closing, which a test that
    // answers at once (a seller would take longer) has to wait for before the next prompt.
    bool promptsClosed();
    // How many times the keyring could not read the password its prompt for a new keyring was
    // given, and dismissed the prompt after it was answered, as if the user had. gnome-keyring
    // reads it through a key exchange with the prompter, and the two derive the exchange's key
    // apart when their shared value begins with a zero byte (gnome-keyring keeps the byte, gcr 3
    // drops it): once in 256 new keyrings, with the desktop's prompter as with its stand-in. The
    // keyring says so in its log ("couldn't create new collection"), which this counts; a test
    // that chose the password tries again there, as the user would.
    int passwordsNotTaken();
    // Ends the keyring daemon and waits until it has left the bus.
    bool stopKeyring();
    // Deletes the keyring that the default alias names, so that the next store has to make one;
    // true when there is none afterwards.
    bool removeDefaultKeyring();

private:
    bool tellPrompter(const QByteArray& line, const QByteArray& answer);
    // The process ID of the keyring on the bus; 0 when none is there.
    quint32 keyringProcess() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_prompter;
    std::unique_ptr<QProcess> m_firstKeyring;
    std::shared_ptr<QByteArray> m_said;        // the prompter's
    std::shared_ptr<QByteArray> m_keyringSaid; // the keyring's log
    QByteArray m_address;
    QString m_problem;
};

// A suite of tests against a keyring of its own: the session starts before its first test and ends
// after its last.
class KeyringDaemonSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static KeyringDaemonSession& keyring();
    static void startSession(bool loginKeyring);
};

// The same with no keyring made yet.
class FirstKeyringDaemonSuite : public KeyringDaemonSuite
{
protected:
    static void SetUpTestSuite();
};

} // namespace dw::test
