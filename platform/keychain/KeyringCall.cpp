#include "KeyringCall_p.h"

#include "platform/core/Localization.h"
#include "platform/keychain/Keychain.h"

#include <atomic>

namespace dw::Keychain {

namespace {

// 0: the limits as they are.
std::atomic<qint64> s_limitForTests = 0;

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

KeyringCall::KeyringCall(Kind kind) : m_cancellable(g_cancellable_new()), m_limit(limitOf(kind))
{
    m_watchdog = std::thread([this] {
        std::unique_lock lock(m_mutex);
        if (m_ended.wait_for(lock, m_limit, [this] { return m_done; }))
            return;
        m_timedOut = true;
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
    if (timedOut()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_limit).count();
        return seconds >= 1 ? localized("The keyring did not answer within %1 seconds.").arg(seconds)
                            : localized("The keyring did not answer within %1 milliseconds.").arg(m_limit.count());
    }
    return error ? QString::fromUtf8(error->message) : QString();
}

} // namespace dw::Keychain
