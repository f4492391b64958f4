#include "KeyringCall_p.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/GioDBusTypes.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeyringCallForTesting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <libsecret/secret.h>
#include <set>
#include <utility>

namespace dw::Keychain {

namespace {

// 0: the limits as they are.
std::atomic<qint64> s_limitForTests = 0;

// The stop flag of the calling thread's calls (ScopedKeyringStop); null: none.
thread_local std::shared_ptr<const std::atomic<bool>> t_stop;

// How often a call with a stop flag looks at it: a quit waits at most this long for the keyring.
constexpr std::chrono::milliseconds kStopLookInterval(50);

// What the calling thread's calls tell when the keyring is slow (ScopedKeyringPatience); null: the
// process's listener.
thread_local std::shared_ptr<const std::function<void(const QString&)>> t_patience;

std::mutex s_listenerMutex;
SlowKeyringListener s_listener;

// The process's listener as it is when the call passes its limit, else the console.
void tellListener(const QString& why)
{
    SlowKeyringListener listener;
    {
        std::lock_guard lock(s_listenerMutex);
        listener = s_listener;
    }
    if (listener)
        listener(why);
    else
        consoleWrite(QStringLiteral("keychain: %1 Waiting on for it.").arg(why));
}

// How many ScopedKeyringCallsGivingUp live: every call's limit and patience count as passed.
std::atomic<int> s_givingUp = 0;

// The calls that wait now, for passKeyringCallLimitsNow().
std::mutex s_callsMutex;
std::set<KeyringCall*> s_calls;

QString noAnswerWithin(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return seconds >= 1 ? localized("The keyring did not answer within %1 seconds.").arg(seconds)
                        : localized("The keyring did not answer within %1 milliseconds.").arg(limit.count());
}

QString promptUnansweredWithin(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return seconds >= 1
               ? localized("The keyring asked for a password, which was not given within %1 seconds.").arg(seconds)
               : localized("The keyring asked for a password, which was not given within %1 milliseconds.")
                     .arg(limit.count());
}

std::chrono::milliseconds limitOf(KeyringCall::Kind kind)
{
    if (const qint64 forTests = s_limitForTests.load())
        return std::chrono::milliseconds(forTests);
    return std::chrono::seconds(kind == KeyringCall::Kind::Prompt ? kKeyringPromptSeconds : kKeyringCallSeconds);
}

// How long a patient call waits in all: past its first limit, up to the bus's limit, where
// libsecret's D-Bus calls end anyway.
std::chrono::milliseconds patienceOf(std::chrono::milliseconds limit)
{
    return std::max<std::chrono::milliseconds>(limit, std::chrono::seconds(kKeyringPatienceSeconds));
}

} // namespace

ScopedKeyringCallLimit::ScopedKeyringCallLimit(std::chrono::milliseconds limit)
    : m_previous(s_limitForTests.exchange(limit.count()))
{}

ScopedKeyringCallLimit::~ScopedKeyringCallLimit()
{
    s_limitForTests = m_previous;
}

void passKeyringCallLimitsNow()
{
    std::lock_guard lock(s_callsMutex);
    for (KeyringCall* call : s_calls)
        call->passLimit();
}

void passFirstKeyringCallLimitsNow()
{
    std::lock_guard lock(s_callsMutex);
    for (KeyringCall* call : s_calls)
        call->passLimit(true);
}

ScopedKeyringCallsGivingUp::ScopedKeyringCallsGivingUp()
{
    // Raised first: a call made meanwhile is either passed below or sees the count at its start.
    ++s_givingUp;
    passKeyringCallLimitsNow();
}

ScopedKeyringCallsGivingUp::~ScopedKeyringCallsGivingUp()
{
    --s_givingUp;
}

SlowKeyringListener setSlowKeyringListener(SlowKeyringListener listener)
{
    std::lock_guard lock(s_listenerMutex);
    return std::exchange(s_listener, std::move(listener));
}

ScopedKeyringPatience::ScopedKeyringPatience(std::function<void(const QString&)> slow)
    : m_previous(
          std::exchange(t_patience, std::make_shared<const std::function<void(const QString&)>>(std::move(slow))))
{}

ScopedKeyringPatience::~ScopedKeyringPatience()
{
    t_patience = std::move(m_previous);
}

QString keyringSessionProblem()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    // GLib's own next place for the session bus; past it, GLib launches one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
        return {};
    return localized("There is no D-Bus session, through which the desktop’s keyring is reached.");
}

bool mayWaitForKeyring()
{
    return !isMainThread() || !QCoreApplication::instance()->inherits("QGuiApplication");
}

ScopedKeyringStop::ScopedKeyringStop(std::shared_ptr<const std::atomic<bool>> stop)
    : m_previous(std::exchange(t_stop, std::move(stop)))
{}

ScopedKeyringStop::~ScopedKeyringStop()
{
    t_stop = std::move(m_previous);
}

KeyringCall::KeyringCall(Kind kind) : m_cancellable(g_cancellable_new()), m_kind(kind), m_limit(limitOf(kind))
{
    // Before libsecret first uses GDBus from this thread (see platform/core/GioDBusTypes.h).
    registerGioDBusTypes();
    // Every window stops drawing while the call waits: said where it happens, so that the call is
    // found and moved to a worker.
    if (!mayWaitForKeyring())
        consoleWrite(QStringLiteral("keychain: a keyring call on the main thread, which waits for it"));
    {
        std::lock_guard lock(s_callsMutex);
        s_calls.insert(this);
    }
    // A keyring that answers late is slow, not absent: every call waits on for its answer, except on
    // a window's thread, which must not stop drawing for it.
    std::shared_ptr<const std::function<void(const QString&)>> patience = t_patience;
    if (!patience && mayWaitForKeyring())
        patience = std::make_shared<const std::function<void(const QString&)>>(tellListener);
    // The user at the keyring's prompt has had the whole limit to answer: no keyring is slow there.
    if (kind == Kind::Prompt)
        patience.reset();
    // The stop flag cannot wake the watchdog (it is raised elsewhere): with one, the watchdog
    // looks at it between shorter waits.
    m_watchdog = std::thread([this, stop = t_stop, patience = std::move(patience)] {
        const auto start = std::chrono::steady_clock::now();
        auto deadline = start + m_limit;
        auto limit = m_limit;
        bool toldSlow = false;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_done)
                return;
            if (stop && stop->load()) {
                m_stopped = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || m_limitPassed || (m_firstLimitPassed && !toldSlow) || s_givingUp.load() > 0) {
                m_limitPassed = false;
                m_firstLimitPassed = false;
                if (patience && !toldSlow) {
                    // Slow is not absent: the answer is still taken when it comes.
                    toldSlow = true;
                    const QString why = noAnswerWithin(limit);
                    limit = patienceOf(m_limit);
                    deadline = start + limit;
                    lock.unlock();
                    (*patience)(why);
                    lock.lock();
                    continue;
                }
                m_timedOut = true;
                m_givenUpAfter = limit;
                break;
            }
            const std::chrono::steady_clock::duration left = deadline - now;
            m_ended.wait_for(lock,
                             stop ? std::min<std::chrono::steady_clock::duration>(left, kStopLookInterval) : left);
        }
        lock.unlock();
        g_cancellable_cancel(m_cancellable);
    });
}

void KeyringCall::passLimit(bool firstOnly)
{
    {
        std::lock_guard lock(m_mutex);
        (firstOnly ? m_firstLimitPassed : m_limitPassed) = true;
    }
    m_ended.notify_all();
}

bool KeyringCall::stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

KeyringCall::~KeyringCall()
{
    {
        std::lock_guard lock(s_callsMutex);
        s_calls.erase(this);
    }
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_ended.notify_all();
    m_watchdog.join();
    g_object_unref(m_cancellable);
}

bool KeyringCall::timedOut() const
{
    std::lock_guard lock(m_mutex);
    return m_timedOut;
}

KeychainFailure::Kind KeyringCall::kindOf(const GError* error) const
{
    // At a prompt the keyring waits for the user, not the user for the keyring: the password was
    // not given.
    if (timedOut())
        return m_kind == Kind::Prompt ? KeychainFailure::PromptUnanswered : KeychainFailure::NoAnswer;
    if (stopped())
        return KeychainFailure::Quitting;
    if (!error)
        return KeychainFailure::None;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            return KeychainFailure::Locked;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return KeychainFailure::NotFound;
    }
    // The Secret Service's errors that libsecret has not taken as its own.
    if (gchar* name = g_dbus_error_get_remote_error(error)) {
        const bool locked = std::strcmp(name, "org.freedesktop.Secret.Error.IsLocked") == 0;
        const bool gone = std::strcmp(name, "org.freedesktop.Secret.Error.NoSuchObject") == 0;
        g_free(name);
        if (locked)
            return KeychainFailure::Locked;
        if (gone)
            return KeychainFailure::NotFound;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            return KeychainFailure::Absent;
        case G_DBUS_ERROR_NO_REPLY:
            return KeychainFailure::Died;
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return KeychainFailure::NoAnswer;
        // What a keyring answers at the path of an item or collection that is not there.
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
            return KeychainFailure::NotFound;
        default:
            break;
        }
    }
    // Whichever limit ended it, the keyring did not answer: the bus's, or another call's that gave
    // up on the same keyring.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return KeychainFailure::NoAnswer;
    // The bus itself went away beneath the call.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED))
        return KeychainFailure::Died;
    return KeychainFailure::Other;
}

QString KeyringCall::describe(const GError* error) const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return localized("The program is quitting.");
    }
    if (timedOut()) {
        std::lock_guard lock(m_mutex);
        return m_kind == Kind::Prompt ? promptUnansweredWithin(m_givenUpAfter) : noAnswerWithin(m_givenUpAfter);
    }
    if (!error)
        return {};
    switch (kindOf(error)) {
    case KeychainFailure::Locked:
        return localized("The keyring is locked.");
    case KeychainFailure::Absent:
        return localized("No keyring runs in this desktop session.");
    case KeychainFailure::Died:
        return localized("The keyring stopped during the call.");
    case KeychainFailure::NoAnswer:
        return localized("The keyring did not answer.");
    default:
        break;
    }
    // The keyring's own words, without the bus's name for them.
    GError* copy = g_error_copy(error);
    if (g_dbus_error_is_remote_error(copy))
        g_dbus_error_strip_remote_error(copy);
    QString text = QString::fromUtf8(copy->message);
    g_error_free(copy);
    return text;
}

bool takeFailure(GError* error, const KeyringCall& call, KeychainFailure* failure)
{
    if (!error)
        return false;
    if (failure)
        *failure = {call.kindOf(error), QStringLiteral("keychain: %1").arg(call.describe(error))};
    g_error_free(error);
    return true;
}

} // namespace dw::Keychain
