#include "platform/core/AllocatorTuning.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dw {

bool tuneAllocatorForPictures()
{
#if defined(__GLIBC__)
    if (qgetenv("GLIBC_TUNABLES").contains("glibc.malloc."))
        return false;
    // glibc refuses a mapping threshold above half its heaps' size (32 MiB on 64-bit systems).
    constexpr int kMappingThreshold = 32 << 20;
    constexpr int kTrimThreshold = 256 << 20;
    return ::mallopt(M_MMAP_THRESHOLD, kMappingThreshold) == 1 && ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
#else
    return false;
#endif
}

} // namespace dw
