#pragma once
// One Secret Service call's cancellable and time limit. libsecret's calls wait for D-Bus's own
// time-out (25 s) and, where the keyring holds a call behind a prompt or never answers, longer:
// every call here is cancelled instead once its limit has passed, and says so. A watchdog thread
// of the call's own cancels it, and cancels it at once when the stop flag of the calling thread
// (ScopedKeyringStop) rises; it is joined when the call ends. Every call but one on a window's main
// thread is patient: its limit only has the slow-keyring listener told (Keychain.h), and the call
// waits on for its answer. Private to the keychain files.
//
//     const KeyringCall call;
//     GError* gerror = nullptr;
//     secret_password_clearv_sync(schema, table, call.cancellable(), &gerror);
//     if (gerror) ... call.describe(gerror) says what happened, call.timedOut() whether it was the limit

#include "platform/keychain/KeychainItems.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <memory>
#include <mutex>
#include <thread>

namespace dw::Keychain {

class KeyringCall
{
public:
    enum class Kind {
        Ordinary, // a call the keyring answers at once: the limit of every call
        Prompt,   // a call that may wait for the user to unlock the keyring
    };
    explicit KeyringCall(Kind kind = Kind::Ordinary);
    ~KeyringCall();
    KeyringCall(const KeyringCall&) = delete;
    KeyringCall& operator=(const KeyringCall&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }
    // Whether the limit passed before the call ended (and so cancelled it).
    bool timedOut() const;
    // What kind of failure the error is: the limit's, the stop flag's, or the keyring's (locked,
    // absent from the bus, gone during the call, failing).
    KeychainFailure::Kind kindOf(const GError* error) const;
    // The failure in words for the user: what the keyring did (did not answer, is locked, is not
    // running, stopped during the call), else the error's own text; when the stop flag cancelled
    // the call, that the program is quitting.
    QString describe(const GError* error) const;
    // Whether the stop flag cancelled the call.
    bool stopped() const;
    // Tests (passKeyringCallLimitsNow()): the limit counts as passed.
    void passLimit();

private:
    GCancellable* m_cancellable;
    std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_timedOut = false;
    bool m_stopped = false;
    bool m_limitPassed = false;
    std::chrono::milliseconds m_givenUpAfter{0}; // how long the call waited when it timed out
    std::thread m_watchdog;
};

// The process's Secret Service with a session open, within the call's limits: a reference the
// caller drops, or null with `error` set. Its calls are bounded by the calls' own limits only:
// GDBus's own time-out (25 s) would otherwise cut off a slow keyring that the limits still wait for.
SecretService* openService(const KeyringCall& call, GError** error);

// The failure that `error` is, in `failure` (when given), and the error freed; false without one.
bool takeFailure(GError* error, const KeyringCall& call, KeychainFailure* failure);

// Unlocks the items (SecretItem) that the keyring keeps locked, where the user may be asked, and
// reads the secret of every one. False, with the failure, when the keyring fails either call or
// keeps an item locked: an item is never left without its secret while the read succeeds.
bool unlockAndReadSecrets(SecretService* service, GList* items, KeychainFailure* failure);

} // namespace dw::Keychain
