#include "DWKit/gui/DWJpegEighth.h"

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

// What a JPEG file is written as.
struct Kind
{
    const char* name = "";
    int lumaWide = 2; // the luma's sampling against the chroma's 1 x 1
    int lumaHigh = 2;
    bool grey = false;
    int restartRows = 0;    // a restart marker every this many rows of units
    int restartUnits = 0;   // or every this many units
    bool optimized = false; // Huffman tables made for the picture rather than the standard ones
    bool progressive = false;
    bool arithmetic = false;
    J_COLOR_SPACE stored = JCS_YCbCr;
    int quality = 90;
};

// A picture the way a camera's looks to the coder: light changing smoothly over the frame, with a
// grain of its own in every pixel and channel, at a size that is no multiple of a block.
std::vector<unsigned char> cameraLikePixels(int width, int height)
{
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 3);
    unsigned state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            state = state * 1103515245u + 12345u;
            const int grain = int((state >> 16) & 31) - 16;
            p[0] = static_cast<unsigned char>(std::clamp(40 + (x + y) * 180 / (width + height) + grain, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(200 - y * 150 / height + grain / 2, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(60 + (x * 7 / 5) % 170 - grain, 0, 255));
        }
    }
    return pixels;
}

QByteArray writeJpeg(const Kind& kind, int width, int height, const QByteArray& iccProfile = {})
{
    std::vector<unsigned char> pixels = cameraLikePixels(width, height);
    const bool cmyk = kind.stored == JCS_CMYK;
    if (cmyk) {
        std::vector<unsigned char> inks;
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            inks.insert(inks.end(),
                        {static_cast<unsigned char>(255 - pixels[i]), static_cast<unsigned char>(255 - pixels[i + 1]),
                         static_cast<unsigned char>(255 - pixels[i + 2]), 0});
        pixels = std::move(inks);
    }
    const int channels = cmyk ? 4 : 3;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = channels;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.grey ? JCS_GRAYSCALE : kind.stored);
    if (!kind.grey && kind.stored == JCS_YCbCr) {
        info.comp_info[0].h_samp_factor = kind.lumaWide;
        info.comp_info[0].v_samp_factor = kind.lumaHigh;
    }
    jpeg_set_quality(&info, kind.quality, TRUE);
    info.restart_in_rows = kind.restartRows;
    info.restart_interval = unsigned(kind.restartUnits);
    info.optimize_coding = kind.optimized ? TRUE : FALSE;
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    if (!iccProfile.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(iccProfile.constData()),
                               unsigned(iccProfile.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &pixels[std::size_t(info.next_scanline) * std::size_t(width) * std::size_t(channels)];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The reference: the JPEG library's own decoding at the scale 1/8.
QImage decodedAtAnEighth(const QByteArray& bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    const bool grey = info.num_components == 1;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height),
                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

struct Difference
{
    double mean = 0;
    int largest = 0;
};

Difference difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            for (const int channel :
                 {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) {
                sum += channel;
                d.largest = std::max(d.largest, channel);
            }
        }
    }
    d.mean = sum / (3.0 * x.width() * x.height());
    return d;
}

// The reader given the bytes `step` at a time as a file gives them, of a file said to be `size`
// bytes long (its length when -1).
QImage readInSteps(const QByteArray& jpeg, qint64 step, qint64 size = -1)
{
    qint64 at = 0;
    return dw::jpegAtAnEighth(size < 0 ? jpeg.size() : size, [&](char* into, qint64 room) -> qint64 {
        const qint64 count = std::min({step, room, qint64(jpeg.size()) - at});
        std::copy_n(jpeg.constData() + at, count, into);
        at += count;
        return count;
    });
}

} // namespace

TEST(JpegEighth, ReadsTheCommonKindsAsTheDecoderDoesAtThatScale)
{
    // Where the chroma has the luma's resolution the pictures agree to rounding. Subsampled chroma
    // is spread over the luma more softly than the decoder's (which uses coefficients this reader
    // skips), so a sharp colour edge may differ; over the picture that stays within a few levels.
    struct Row
    {
        Kind kind;
        double meanAtMost;
        int largestAtMost;
    };
    const Row rows[] = {
        {{.name = "4:2:0"}, 4.0, 60},
        {{.name = "4:2:2", .lumaHigh = 1}, 4.0, 60},
        {{.name = "4:4:0", .lumaWide = 1}, 4.0, 60},
        {{.name = "4:4:4", .lumaWide = 1, .lumaHigh = 1}, 1.0, 3},
        {{.name = "grey", .grey = true}, 1.0, 2},
        {{.name = "restart every unit", .restartUnits = 1}, 4.0, 60},
        {{.name = "restart every 7 units", .restartUnits = 7}, 4.0, 60},
        {{.name = "restart every row", .lumaWide = 1, .lumaHigh = 1, .restartRows = 1}, 1.0, 3},
        {{.name = "optimized tables", .optimized = true}, 4.0, 60},
        {{.name = "quality 20", .lumaWide = 1, .lumaHigh = 1, .quality = 20}, 1.0, 3},
        {{.name = "quality 100", .lumaWide = 1, .lumaHigh = 1, .quality = 100}, 1.0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind.name);
        for (const QSize size : {QSize(1013, 757), QSize(64, 48), QSize(9, 17), QSize(1, 1)}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            const QByteArray jpeg = writeJpeg(row.kind, size.width(), size.height());
            const QImage reference = decodedAtAnEighth(jpeg);
            const QImage eighth = dw::jpegAtAnEighth(jpeg);
            ASSERT_FALSE(eighth.isNull());
            ASSERT_EQ(eighth.size(), reference.size());
            EXPECT_EQ(eighth.format(), row.kind.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
            const Difference d = difference(eighth, reference);
            // A picture of a few units is mostly edge, where the chroma spreads differently; a
            // misread one is far off all the same.
            const bool large = size.width() > 500;
            EXPECT_LE(d.mean, large ? row.meanAtMost : 20.0);
            if (large) {
                EXPECT_LE(d.largest, row.largestAtMost);
            }
        }
    }
}

TEST(JpegEighth, LeavesEveryOtherKindToTheDecoder)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"progressive", writeJpeg({.name = "progressive", .progressive = true}, 200, 100)},
        {"arithmetic-coded", writeJpeg({.name = "arithmetic", .arithmetic = true}, 200, 100)},
        {"RGB", writeJpeg({.name = "RGB", .lumaWide = 1, .lumaHigh = 1, .stored = JCS_RGB}, 200, 100)},
        {"CMYK", writeJpeg({.name = "CMYK", .lumaWide = 1, .lumaHigh = 1, .stored = JCS_CMYK}, 200, 100)},
        {"no JPEG", QByteArray("GIF89a\x01\x00\x01\x00", 10)},
        {"empty", QByteArray()},
        {"the start marker alone", QByteArray("\xFF\xD8", 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(dw::jpegAtAnEighth(row.bytes).isNull());
    }
}

TEST(JpegEighth, ADamagedOrCutShortFileGivesNoPartPicture)
{
    const QByteArray whole = writeJpeg({.name = "restarts", .restartUnits = 5}, 640, 480);
    const qsizetype scan = whole.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    // Cut anywhere: in the headers, in the coded data, just before its end marker.
    for (const qsizetype length : {qsizetype(20), scan, scan + 40, (scan + whole.size()) / 2, whole.size() - 600}) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(dw::jpegAtAnEighth(whole.left(length)).isNull());
    }
    // A byte changed anywhere: whatever comes of it, nothing is read outside the data (the
    // sanitizer build and the fuzz target watch that). Changed in the coded data, it gives a
    // picture of the right size or none.
    for (qsizetype at = 2; at < whole.size(); at += 37) {
        QByteArray damaged = whole;
        damaged[at] = char(damaged[at] ^ 0x5A);
        const QImage image = dw::jpegAtAnEighth(damaged);
        if (at > scan + 14 && !image.isNull()) {
            EXPECT_EQ(image.size(), QSize(80, 60)) << at;
        }
    }
    // A header that promises a huge picture over a few bytes is refused before it is made.
    QByteArray huge = writeJpeg({.name = "small", .lumaWide = 1, .lumaHigh = 1}, 16, 16);
    const qsizetype frame = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    huge[frame + 5] = char(0xFF);
    huge[frame + 6] = char(0xFF);
    huge[frame + 7] = char(0xFF);
    huge[frame + 8] = char(0xFF);
    EXPECT_TRUE(dw::jpegAtAnEighth(huge).isNull());
}

TEST(JpegEighth, AnEmbeddedColourProfileIsThePicturesColourSpace)
{
    const QColorSpace displayP3(QColorSpace::DisplayP3);
    const QImage eighth = dw::jpegAtAnEighth(writeJpeg({.name = "4:2:0"}, 64, 64, displayP3.iccProfile()));
    ASSERT_FALSE(eighth.isNull());
    EXPECT_EQ(eighth.colorSpace(), displayP3);
    EXPECT_FALSE(dw::jpegAtAnEighth(writeJpeg({.name = "4:2:0"}, 64, 64)).colorSpace().isValid());
}

TEST(JpegEighth, ReadAPartAtATimeItGivesThePictureOfTheWholeFile)
{
    // Given a few bytes at a time, the reader's window ends in headers, codes, stuffed bytes and
    // restart markers alike; given all it asks for, the two at quality 100 still take more than
    // one of its 256 KB parts. The third has a header segment of the largest size there is.
    QByteArray withLargeSegment = writeJpeg({.name = "4:2:0"}, 1013, 757);
    withLargeSegment.insert(2, QByteArray("\xFF\xEF\xFF\xFF", 4) + QByteArray(65533, 'x'));
    const QByteArray files[] = {
        writeJpeg({.name = "4:4:4 quality 100", .lumaWide = 1, .lumaHigh = 1, .quality = 100}, 1600, 1200),
        writeJpeg({.name = "restarts", .restartUnits = 7, .quality = 100}, 1600, 1200),
        withLargeSegment,
    };
    for (const QByteArray& jpeg : files) {
        const QImage whole = dw::jpegAtAnEighth(jpeg);
        ASSERT_FALSE(whole.isNull());
        for (const qint64 step : {qint64(1) << 30, qint64(4093), qint64(7), qint64(1)}) {
            SCOPED_TRACE(step);
            EXPECT_TRUE(readInSteps(jpeg, step) == whole);
        }
    }
    ASSERT_GT(files[0].size(), 300 << 10);
    ASSERT_GT(files[1].size(), 300 << 10);
    const QByteArray& jpeg = files[1];
    // Bytes that end halfway through the file's length, a read that fails, a read that says it
    // gave more than it was asked for: no picture.
    EXPECT_TRUE(readInSteps(jpeg.left(jpeg.size() / 2), 4093, jpeg.size()).isNull());
    qint64 at = 0;
    const auto failingHalfway = [&](char* into, qint64 room) -> qint64 {
        if (at > jpeg.size() / 2)
            return -1;
        const qint64 count = std::min(room, qint64(jpeg.size()) - at);
        std::copy_n(jpeg.constData() + at, count, into);
        at += count;
        return count;
    };
    EXPECT_TRUE(dw::jpegAtAnEighth(jpeg.size(), failingHalfway).isNull());
    EXPECT_TRUE(dw::jpegAtAnEighth(jpeg.size(), [](char*, qint64 room) { return room + 1; }).isNull());
}
