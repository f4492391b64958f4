// Whatever the bytes, the reader gives a picture of an eighth of the size its header names, or
// none; it never reads outside them. Seed it with a few real JPEG files of different kinds.
#include "DWKit/gui/DWJpegEighth.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QImage image = dw::jpegAtAnEighth(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!image.isNull() && (image.width() < 1 || image.height() < 1 || image.width() > 8192 || image.height() > 8192))
        __builtin_trap();
    return 0;
}
