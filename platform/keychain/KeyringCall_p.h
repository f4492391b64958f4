#pragma once
// One keyring call's cancellable and time limits. libsecret ends each D-Bus call it makes after the
// session bus's own limit (25 s), but nothing ends a wait for the user at the keyring's unlock
// prompt, and one keychain operation makes several calls: every libsecret call of the keychain is
// made with a KeyringCall's cancellable, which is cancelled once the call's own limit has passed,
// and says so. A watchdog thread of the call's own cancels it, and cancels it at once when the stop
// flag of the calling thread (ScopedKeyringStop) rises; it is joined when the call ends. Every call
// but one on a window's main thread is patient: its first limit only has the slow-keyring listener
// told (Keychain.h), and the call waits on for its answer up to the bus's limit. Private to the
// keychain files.
//
//     const KeyringCall call;
//     GError* gerror = nullptr;
//     secret_item_set_secret_sync(item, value, call.cancellable(), &gerror);
//     if (gerror) ... call.describe(gerror) says what happened, call.timedOut() whether it was the limit

#include "platform/keychain/KeychainItems.h"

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
    Kind kind() const { return m_kind; }
    // Whether the limit passed before the call ended (and so cancelled it).
    bool timedOut() const;
    // What kind of failure the error is: the limit's (a prompt's left unanswered by the user, any
    // other call's not answered by the keyring), the stop flag's, or the keyring's (locked, absent
    // from the bus, gone during the call, failing).
    KeychainFailure::Kind kindOf(const GError* error) const;
    // The failure in words for the user: what the keyring did (did not answer, is locked, is not
    // running, stopped during the call) or that its prompt was left unanswered, else the error's
    // own text; when the stop flag cancelled the call, that the program is quitting.
    QString describe(const GError* error) const;
    // Whether the stop flag cancelled the call.
    bool stopped() const;
    // Tests (passKeyringCallLimitsNow()): the limit counts as passed; `firstOnly`
    // (passFirstKeyringCallLimitsNow()): only while the call has not been told slow.
    void passLimit(bool firstOnly = false);

private:
    GCancellable* m_cancellable;
    Kind m_kind;
    std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_timedOut = false;
    bool m_stopped = false;
    bool m_limitPassed = false;
    bool m_firstLimitPassed = false;
    std::chrono::milliseconds m_givenUpAfter{0}; // how long the call waited when it timed out
    std::thread m_watchdog;
};

// The failure that `error` is, in `failure` (when given), and the error freed; false without one.
bool takeFailure(GError* error, const KeyringCall& call, KeychainFailure* failure);

} // namespace dw::Keychain
