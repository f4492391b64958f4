#pragma once
// The environment for a process of ours timed with the allocator as the program sets it up, or as
// glibc leaves it: a glibc.malloc tunable at glibc's own value, which the program takes for the
// user's own setting of the allocator and leaves alone (platform/core/AllocatorTuning.h).

#include <QProcessEnvironment>

namespace dw::bench {

inline QProcessEnvironment environmentWithAllocator(bool tunedByUs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunedByUs)
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.perturb=0"));
    return environment;
}

} // namespace dw::bench
