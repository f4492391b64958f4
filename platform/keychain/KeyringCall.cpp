#include "KeyringCall_p.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/GioDBusTypes.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/keychain/Keychain.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <utility>

namespace dw::Keychain {

namespace {

// 0: the limits as they are.
std::atomic<qint64> s_limitForTests = 0;

// The stop flag of the calling thread's calls (ScopedKeyringStop); null: none.
thread_local std::shared_ptr<const std::atomic<bool>> t_stop;

// How often a call with a stop flag looks at it: a quit waits at most this long for the keyring.
constexpr std::chrono::milliseconds kStopLookInterval(50);

std::chrono::milliseconds limitOf(KeyringCall::Kind kind)
{
    if (const qint64 forTests = s_limitForTests.load())
        return std::chrono::milliseconds(forTests);
    return std::chrono::seconds(kind == KeyringCall::Kind::Prompt ? kKeyringPromptSeconds : kKeyringCallSeconds);
}

} // namespace

ScopedKeyringCallLimit::ScopedKeyringCallLimit(std::chrono::milliseconds limit)
    : m_previous(s_limitForTests.exchange(limit.count()))
{}

ScopedKeyringCallLimit::~ScopedKeyringCallLimit()
{
    s_limitForTests = m_previous;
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

KeyringCall::KeyringCall(Kind kind) : m_cancellable(g_cancellable_new()), m_limit(limitOf(kind))
{
    // Before libsecret sets up its service's class (see the header).
    registerGioDBusTypes();
    // Every window stops drawing while the call waits: said where it happens, so that the call is
    // found and moved to a worker.
    if (!mayWaitForKeyring())
        consoleWrite(QStringLiteral("keychain: a keyring call on the main thread, which waits for it"));
    // The stop flag cannot wake the watchdog (it is raised elsewhere): with one, the watchdog
    // looks at it between shorter waits.
    m_watchdog = std::thread([this, stop = t_stop] {
        const auto deadline = std::chrono::steady_clock::now() + m_limit;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_done)
                return;
            if (stop && stop->load()) {
                m_stopped = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                m_timedOut = true;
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

KeyringCall::~KeyringCall()
{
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

QString KeyringCall::describe(const GError* error) const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return localized("The program is quitting.");
    }
    if (timedOut()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_limit).count();
        return seconds >= 1 ? localized("The keyring did not answer within %1 seconds.").arg(seconds)
                            : localized("The keyring did not answer within %1 milliseconds.").arg(m_limit.count());
    }
    return error ? QString::fromUtf8(error->message) : QString();
}

} // namespace dw::Keychain
