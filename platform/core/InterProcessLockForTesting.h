#pragma once
// What tests steer of dw::InterProcessLock in their own process; the program and the tools never
// include this header.
//
//     const dw::ScopedLockPatience quick(std::chrono::milliseconds(200)); // a holder is told sooner
//     const dw::ScopedLockFailure noLocks(ENOLCK);                         // as a file system without locks

#include <chrono>

namespace dw {

// While it lives, a wait for another program's lock ends after `patience` at the latest.
class ScopedLockPatience
{
public:
    explicit ScopedLockPatience(std::chrono::milliseconds patience);
    ~ScopedLockPatience();
    ScopedLockPatience(const ScopedLockPatience&) = delete;
    ScopedLockPatience& operator=(const ScopedLockPatience&) = delete;
};

// While it lives, taking a lock fails with the system's error `error` (ENOLCK: a file system
// without locks; EROFS: one mounted read-only; ...).
class ScopedLockFailure
{
public:
    explicit ScopedLockFailure(int error);
    ~ScopedLockFailure();
    ScopedLockFailure(const ScopedLockFailure&) = delete;
    ScopedLockFailure& operator=(const ScopedLockFailure&) = delete;
};

} // namespace dw
