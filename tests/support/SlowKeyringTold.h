#pragma once
// What the keychain tells of a slow keyring (dw::Keychain::setSlowKeyringListener), from whatever
// thread, while this lives; the listener installed before comes back at its end. For tests of
// targets that link platform_keychain.
//
//     const dw::test::SlowKeyringTold told;
//     ... a keyring call that passes its limit ...
//     EXPECT_EQ(told.all(), QStringList{"The keyring did not answer within 5 seconds."});

#include "platform/keychain/Keychain.h"

#include <QStringList>
#include <mutex>

namespace dw::test {

class SlowKeyringTold
{
public:
    SlowKeyringTold()
        : m_previous(dw::Keychain::setSlowKeyringListener([this](const QString& why) {
              std::lock_guard lock(m_mutex);
              m_told.append(why);
          }))
    {}
    ~SlowKeyringTold() { dw::Keychain::setSlowKeyringListener(m_previous); }
    SlowKeyringTold(const SlowKeyringTold&) = delete;
    SlowKeyringTold& operator=(const SlowKeyringTold&) = delete;

    QStringList all() const
    {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_told;
    const dw::Keychain::SlowKeyringListener m_previous;
};

} // namespace dw::test
