#pragma once
// What tests steer of dw::runPrivileged in their own process; the program and the tools never
// include this header.
//
//     const dw::ScopedPrivilegedExecutor refused([](const QString&, const QStringList&) {
//         return dw::PrivilegedResult{true, 126, {}}; // as when the user cancels the password
//     });

#include "platform/core/PrivilegedExecution.h"

#include <functional>

namespace dw {

using PrivilegedExecutor = std::function<PrivilegedResult(const QString& program, const QStringList& arguments)>;

// While it lives, dw::runPrivileged() runs the executor instead of pkexec.
class ScopedPrivilegedExecutor
{
public:
    explicit ScopedPrivilegedExecutor(PrivilegedExecutor executor);
    ~ScopedPrivilegedExecutor();
    ScopedPrivilegedExecutor(const ScopedPrivilegedExecutor&) = delete;
    ScopedPrivilegedExecutor& operator=(const ScopedPrivilegedExecutor&) = delete;

private:
    PrivilegedExecutor m_previous;
};

} // namespace dw
