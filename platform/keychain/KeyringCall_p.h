#pragma once
// One Secret Service call's cancellable and time limit. GDBus ends a call after 25 s of its own
// and, where the keyring holds a call behind a prompt or never answers, nothing ends it: every
// call here waits without GDBus's limit and is cancelled instead once its own has passed, and says
// so. A watchdog thread
// of the call's own cancels it, and cancels it at once when the stop flag of the calling thread
// (ScopedKeyringStop) rises; it is joined when the call ends. Every call but one on a window's main
// thread is patient: its limit only has the slow-keyring listener told (Keychain.h), and the call
// waits on for its answer. Private to the keychain files.
//
//     const KeyringCall call;
//     GError* gerror = nullptr;
//     GVariant* reply = call.invoke(bus, path, interface, "Delete", nullptr, G_VARIANT_TYPE("(o)"), &gerror);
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
    // The call `method` of `interface` at `path` of the keyring ("org.freedesktop.secrets"), bound
    // only by this call's limits: its reply (null, with `error` set, on failure), which the caller
    // drops. Every call to the keyring goes through here.
    GVariant* invoke(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                     GVariant* parameters, const GVariantType* replyType, GError** error) const;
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
    // Tests (passKeyringCallLimitsNow()): the limit counts as passed; `firstOnly`
    // (passFirstKeyringCallLimitsNow()): only while the call has not been told slow.
    void passLimit(bool firstOnly = false);

private:
    GCancellable* m_cancellable;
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
