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

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gio/gio.h>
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
    // The error's text, or, when the limit cancelled the call, that the keyring did not answer;
    // when the stop flag did, that the program is quitting.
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

} // namespace dw::Keychain
