#pragma once
// A JPEG picture at an eighth of its width and height, made from each 8 x 8 block's mean (its DC
// coefficient) alone: what a JPEG decoder gives at the scale 1/8, in about half the time. Decoding
// a camera's picture even at that scale is almost all Huffman decoding of coefficients that are
// then thrown away; this reader skips them with a table that takes several codes in one step.
//
//     QImage small = dw::jpegAtAnEighth(bytes);   // 4032 x 3024 gives 504 x 378
//     if (small.isNull())
//         small = ...;                           // decode as before: the reader does not take this file
//
// It reads the common kind of JPEG only: Huffman-coded, sequential, 8 bits, one scan holding one
// component (grey) or three (YCbCr, the chroma sampled at most 2 x 2 below the luma), restart
// markers or not. Anything else (progressive, arithmetic-coded, 12-bit, CMYK, RGB, several scans)
// and any damaged or cut-short file gives a null image, never a partly drawn one. The picture is
// as stored: the EXIF orientation is not applied. An embedded ICC profile becomes its colour
// space. Any thread.

#include <QByteArrayView>
#include <QImage>
#include <functional>

namespace dw {

// Reads up to `room` bytes of the file into `into`: how many (0 at its end), or -1 when reading
// failed.
using JpegBytes = std::function<qint64(char* into, qint64 room)>;

QImage jpegAtAnEighth(QByteArrayView bytes);
// The same, the file's `size` bytes read a part at a time as they are decoded, so that a camera's
// picture is never held in memory whole. Bytes that end early are a file cut short there.
QImage jpegAtAnEighth(qint64 size, const JpegBytes& read);

} // namespace dw
