#include "platform/core/SystemError.h"

#include "platform/core/Localization.h"

#include <cerrno>
#include <cstring>

namespace dw {

QString systemErrorText(int error)
{
    switch (error) {
    case EROFS:
        return localized("the file system is read-only");
    case ENOSPC:
        return localized("the disk is full");
    case EDQUOT:
        return localized("the disk quota is used up");
    case ENOLCK:
        return localized("the file system gives no locks");
    case EACCES:
    case EPERM:
        return localized("permission denied");
    default:
        break;
    }
    // strerror_r is the thread-safe one; the GNU form answers its own text or the buffer.
    char buffer[256] = {};
    const char* text = ::strerror_r(error, buffer, sizeof(buffer));
    return QString::fromLocal8Bit(text);
}

} // namespace dw
