// Whatever the bytes, the reader gives a picture of an eighth of the size its header names, or
// none; it never reads outside them. Read a part at a time, in steps the input's length
// chooses, it gives the same as read whole. Seed it with a few real JPEG files of different kinds.
#include "DWKit/gui/DWJpegEighth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage image = dw::jpegAtAnEighth(bytes);
    if (!image.isNull() && (image.width() < 1 || image.height() < 1 || image.width() > 8192 || image.height() > 8192))
        __builtin_trap();
    const qint64 step = 1 + qint64(size % 97);
    qint64 at = 0;
    const QImage inSteps = dw::jpegAtAnEighth(qint64(size), [&](char* into, qint64 room) -> qint64 {
        const qint64 count = std::min({step, room, qint64(size) - at});
        std::copy_n(bytes.data() + at, count, into);
        at += count;
        return count;
    });
    if (!(inSteps == image))
        __builtin_trap();
    return 0;
}
