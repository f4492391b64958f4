#pragma once
// A keyring that never answers, for the tests of what waits for the keyring: a D-Bus session bus
// of the tests' own (which activates nothing) and, on it, dw_silent_secret_service, which owns
// "org.freedesktop.secrets" and drops every call, as a keyring stuck behind an unlock prompt does.
// Told so (setMode), it answers every call with an error instead (a keyring that fails), hands
// every call to the keyring of the bus the process had before (scripts/keyring-session's) and
// passes the answer back after a delay (a slow keyring), shows that keyring locked, dies at a call,
// or leaves the bus (no keyring).
// Starting it points DBUS_SESSION_BUS_ADDRESS of the process, and of the programs it starts, at
// that bus: start it before anything reaches the session bus (GLib connects on first use), and give
// a suite of it a test process of its own where another suite of the program has a bus of its own:
// GLib's connection to the session bus, which libsecret uses, stays with the bus it first reached
// while anything holds it.
//
//     class SilentKeyring : public dw::test::SilentKeyringSuite {};   // one session per suite
//     TEST_F(SilentKeyring, ...) { ... a keychain call ...; then droppedCalls() > 0 }
//     ASSERT_TRUE(setKeyringMode("forward 2000"));                     // a keyring answering in 2 s
//
// Main thread.

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class QProcess;
class QTemporaryDir;

namespace dw::test {

class SilentKeyringSession
{
public:
    SilentKeyringSession();
    ~SilentKeyringSession(); // ends the service and the bus
    SilentKeyringSession(const SilentKeyringSession&) = delete;
    SilentKeyringSession& operator=(const SilentKeyringSession&) = delete;

    // Starts the bus and the service and waits until the service owns its name; false, with
    // problem() saying why, when either did not start.
    bool start();
    QString problem() const { return m_problem; }
    // How many calls the service has received (and, while silent, dropped) so far (those it has
    // told of by now).
    int droppedCalls() const;
    // How many answers to calls of `member` (with none named, of any member) the service has held
    // back so far (forward, spread, hold), each counted once its call is there.
    int lateAnswers(const QByteArray& member = {}) const;
    // How the service treats the calls received after this returns true: "silent", "fail",
    // "forward <milliseconds> [member]" (every call late, or only the member's), "spread
    // <milliseconds> <member>,<member>..." (each program that calls has the calls of the next
    // member of the list late, in turn, and answered at once the others), "hold [member]" (the
    // answers to the member's calls, or to every call, held back until "release", which sends them
    // and forwards every call from then on, or "let go", which sends them and holds on), "locked", "die
    // <member>" (it leaves the bus at each call of that member, unanswered, and joins it again) or
    // "absent" (no keyring on the bus).
    bool setMode(const QByteArray& mode);

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_service;
    std::shared_ptr<QByteArray> m_said;
    QString m_problem;
};

// A suite of tests against the silent keyring: the session starts before its first test and ends
// after its last.
class SilentKeyringSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static int droppedCalls();
    static int lateAnswers(const QByteArray& member = {});
    static bool setKeyringMode(const QByteArray& mode);
};

} // namespace dw::test
