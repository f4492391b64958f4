#pragma once
// What tests steer of the keyring calls, kept out of the keychain's own header so that no code of
// the program can reach it: a call's limit shortened, and the limits passed at once. Included only
// by tests (and by the calls' own source, which keeps the state).

#include <QtGlobal>
#include <chrono>

namespace dw::Keychain {

// Every call's limit is `limit` while this lives.
class ScopedKeyringCallLimit
{
public:
    explicit ScopedKeyringCallLimit(std::chrono::milliseconds limit);
    ~ScopedKeyringCallLimit();
    ScopedKeyringCallLimit(const ScopedKeyringCallLimit&) = delete;
    ScopedKeyringCallLimit& operator=(const ScopedKeyringCallLimit&) = delete;

private:
    qint64 m_previous;
};

// Every keyring call waiting now finds its limit passed at once, as if its time were up: a
// call that may wait on is told slow, and given up the next time.
void passKeyringCallLimitsNow();

// Every keyring call waiting now that has not been told slow yet finds its first limit passed
// at once: a call that may wait on is told slow and waits on, however often this is called while
// it waits (a keyring slow beyond the limits, with calls of several threads at once).
void passFirstKeyringCallLimitsNow();

// While this lives, every keyring call, waiting now or made meanwhile, finds its limit and
// then its patience passed at once, each call by itself: a keyring that never answers, however
// long it would be waited for, with no thread having to pass the limits again for calls that began
// after it last did, and none having to be free to do so.
class ScopedKeyringCallsGivingUp
{
public:
    ScopedKeyringCallsGivingUp();
    ~ScopedKeyringCallsGivingUp();
    ScopedKeyringCallsGivingUp(const ScopedKeyringCallsGivingUp&) = delete;
    ScopedKeyringCallsGivingUp& operator=(const ScopedKeyringCallsGivingUp&) = delete;
};

} // namespace dw::Keychain
