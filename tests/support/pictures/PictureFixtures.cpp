/*
 * Makes test pictures and reads them back as a colour-managed viewer would. writeJpeg turns a
 * CameraJpeg description into libjpeg calls: it converts the quadrants' sRGB colours into the
 * picture's profile through lcms2, lays out a stored row, and streams rows to a memory or file
 * destination. libjpeg errors longjmp back to a setjmp taken before the first libjpeg call, and
 * each writer or reader struct frees what libjpeg made. The lcms2 helpers build RGB and CMYK ICC
 * profiles and convert single colours. shownPicture decodes with Qt's reader, or for
 * four-component JPEGs with libjpeg and InkViewer, and keeps the profile so shownAt can apply it.
 */
#include "tests/support/pictures/PictureFixtures.h"

#include "tests/support/CameraPicture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <lcms2.h>
#include <zlib.h>
}

namespace dw::test {

namespace {

// libjpeg's error manager extended with a jump buffer. jumpOut lands there, so setjmp must be
// taken before any libjpeg call that can fail.
struct JpegErrors : jpeg_error_mgr
{
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the caller's
// setjmp.
[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(static_cast<JpegErrors*>(info->err)->jump, 1);
}

// Drops libjpeg's warning and trace messages so test output stays free of them.
void keepQuiet(j_common_ptr) {}

// The EXIF segment's payload holding only the orientation, as cameras write it.
QByteArray exifWithOrientation(quint16 orientation)
{
    // Layout of the 32-byte payload: 6 bytes of "Exif" header, an 8-byte TIFF header, a 2-byte
    // entry count, one 12-byte entry and a 4-byte next-IFD offset.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0*\0\0\0\x08", 8);          // big-endian TIFF header, first IFD at 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    // A SHORT fills the first two bytes of the entry's four-byte value field, high byte first,
    // then two zero bytes; orientation 6 gives 00 06 00 00.
    exif += char(orientation >> 8);
    exif += char(orientation & 0xFF);
    exif += QByteArray(2, '\0');
    exif += QByteArray(4, '\0'); // no next IFD
    return exif;
}

// Where the stored pixel (x, y) of a picture stored w x h is shown under the orientation tag.
QPoint shownPosition(int x, int y, int w, int h, quint16 orientation)
{
    // For 5 to 8 the shown picture is h wide and w tall. With orientation 6 and a stored picture 4
    // wide and 3 tall, stored (0, 0) goes to (2, 0), the top right of the shown 3 x 4.
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {h - 1 - y, x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {y, w - 1 - x};
    default:
        return {x, y};
    }
}

// The writer lives in the caller, so its destructor runs however writeJpeg returns, including
// after a longjmp. created keeps jpeg_destroy_compress from touching a struct that was never
// created.
struct JpegWriter
{
    jpeg_compress_struct out{};
    JpegErrors errors;
    bool created = false;
    std::vector<JSAMPLE> row;
    ~JpegWriter()
    {
        if (created)
            jpeg_destroy_compress(&out);
    }
};

// Writes the picture through `destination` (set on `writer.out` by `setDestination`).
template<typename SetDestination>
bool writeJpeg(JpegWriter& writer, const CameraJpeg& picture, SetDestination setDestination)
{
    const bool across = picture.orientation >= 5 && picture.orientation <= 8;
    // A quarter turn swaps the axes: a picture shown 8064 x 6048 with orientation 6 is stored 6048
    // wide and 8064 tall.
    const int w = across ? picture.shown.height() : picture.shown.width(); // as stored
    const int h = across ? picture.shown.width() : picture.shown.height();
    const bool gray = picture.sampling == CameraJpeg::Sampling::Gray;
    const bool ink = picture.sampling == CameraJpeg::Sampling::Cmyk || picture.sampling == CameraJpeg::Sampling::Ycck;
    const int components = gray ? 1 : ink ? 4 : 3;
    // The quadrants' stored values, in the picture's profile.
    std::array<QColor, 4> stored = {storedIn(picture.profile, picture.quadrants.topLeft),
                                    storedIn(picture.profile, picture.quadrants.topRight),
                                    storedIn(picture.profile, picture.quadrants.bottomLeft),
                                    storedIn(picture.profile, picture.quadrants.bottomRight)};
    // One sample set per quadrant, in the order topLeft, topRight, bottomLeft, bottomRight, which
    // quadrantAt's index follows. Ink with Adobe's marker is stored inverted, so 30 is written as
    // 225; gray takes qGray of the colour stored in the profile.
    std::array<std::array<JSAMPLE, 4>, 4> samples{};
    for (std::size_t q = 0; q < 4; ++q) {
        if (ink) {
            for (std::size_t i = 0; i < 4; ++i)
                samples[q][i] = JSAMPLE(picture.adobe ? 255 - picture.inks[q][i] : picture.inks[q][i]);
        } else if (gray) {
            samples[q] = {JSAMPLE(qGray(stored[q].rgb())), 0, 0, 0};
        } else {
            samples[q] = {JSAMPLE(stored[q].red()), JSAMPLE(stored[q].green()), JSAMPLE(stored[q].blue()), 0};
        }
    }
    writer.row.resize(std::size_t(w) * std::size_t(components));

    jpeg_compress_struct& out = writer.out;
    // The error manager must be in place before jpeg_CreateCompress. setjmp returns nonzero when
    // jumpOut fires, and writeJpeg then reports failure.
    jpeg_std_error(&writer.errors);
    writer.errors.error_exit = jumpOut;
    writer.errors.output_message = keepQuiet;
    out.err = &writer.errors;
    if (setjmp(writer.errors.jump))
        return false;
    jpeg_CreateCompress(&out, JPEG_LIB_VERSION, sizeof(out));
    writer.created = true;
    setDestination(&out);
    out.image_width = JDIMENSION(w);
    out.image_height = JDIMENSION(h);
    out.input_components = components;
    out.in_color_space = gray ? JCS_GRAYSCALE : ink ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must follow that assignment; the quality call
    // then forces baseline tables.
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, picture.quality, TRUE);
    if (ink) {
        // For YCCK, components 0 (luminance) and 3 (black) get 2 x 2 factors while the chroma keep
        // the default 1 x 1. For plain CMYK all four stay at 1 x 1.
        jpeg_set_colorspace(&out, picture.sampling == CameraJpeg::Sampling::Ycck ? JCS_YCCK : JCS_CMYK);
        if (picture.sampling == CameraJpeg::Sampling::Ycck) {
            // Luminance and black at full resolution, the chroma at a quarter.
            for (const int full : {0, 3}) {
                out.comp_info[full].h_samp_factor = 2;
                out.comp_info[full].v_samp_factor = 2;
            }
        }
        out.write_Adobe_marker = picture.adobe ? TRUE : FALSE;
    } else if (!gray) {
        // Only luminance's factors change, and the chroma stay at 1 x 1: 420 gives 2 x 2, 422
        // gives 2 x 1, 444 gives 1 x 1.
        const int across420 = picture.sampling == CameraJpeg::Sampling::YCbCr444 ? 1 : 2;
        out.comp_info[0].h_samp_factor = across420;
        out.comp_info[0].v_samp_factor = picture.sampling == CameraJpeg::Sampling::YCbCr420 ? 2 : 1;
    }
    if (picture.progressive)
        jpeg_simple_progression(&out);
    // Cameras write their EXIF segment first, without JFIF's.
    out.write_JFIF_header = picture.orientation == 1 && !ink ? TRUE : FALSE;
    // Headers are written here. libjpeg accepts extra markers only between start_compress and the
    // first scanline, so EXIF goes in as APP1, ahead of the ICC profile.
    jpeg_start_compress(&out, TRUE);
    if (picture.orientation != 1) {
        const QByteArray exif = exifWithOrientation(picture.orientation);
        jpeg_write_marker(&out, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          unsigned(exif.size()));
    }
    if (!picture.profile.isEmpty()) {
        // libjpeg splits a profile too large for one marker across several APP2 markers.
        jpeg_write_icc_profile(&out, reinterpret_cast<const JOCTET*>(picture.profile.constData()),
                               unsigned(picture.profile.size()));
    }
    const int halfWidth = picture.shown.width() / 2;
    const int halfHeight = picture.shown.height() / 2;
    // Maps a stored pixel to its shown position, then to a quadrant index: 2 when in the lower
    // half, plus 1 when in the right half.
    const auto quadrantAt = [&](int x, int y) {
        const QPoint at = shownPosition(x, y, w, h, picture.orientation);
        const std::size_t below = at.y() < halfHeight ? 0 : 2;
        const std::size_t right = at.x() < halfWidth ? 0 : 1;
        return below + right;
    };
    // Along a stored row one of the shown coordinates stays and the other runs, so a row is one of
    // two, told apart by its first pixel's quadrant: each is laid out once, not once a row (a
    // 200-megapixel picture is written in seconds).
    std::size_t laidOut = samples.size();
    while (out.next_scanline < out.image_height) {
        const int y = int(out.next_scanline);
        if (quadrantAt(0, y) != laidOut) {
            laidOut = quadrantAt(0, y);
            for (int x = 0; x < w; ++x) {
                std::copy_n(samples[quadrantAt(x, y)].begin(), components,
                            writer.row.begin() + std::ptrdiff_t(x) * components);
            }
        }
        JSAMPROW rows[] = {writer.row.data()};
        jpeg_write_scanlines(&out, rows, 1);
    }
    // Flushes the last data and writes the end-of-image marker to the destination.
    jpeg_finish_compress(&out);
    return true;
}

// Profile handle with cmsCloseProfile as its deleter; a null handle is skipped, so a failed open
// needs no special case.
std::unique_ptr<void, void (*)(void*)> owned(void* profile)
{
    return {profile, [](void* p) {
                if (p)
                    cmsCloseProfile(p);
            }};
}

// An empty profile stands for lcms2's built-in sRGB. Bytes that fail to parse give null, which the
// callers check.
cmsHPROFILE openProfile(const QByteArray& profile)
{
    return profile.isEmpty() ? cmsCreate_sRGBProfile()
                             : cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
}

// Converts one 8-bit RGB colour with relative colorimetric intent. An invalid QColor comes back
// when either profile or the transform cannot be made.
QColor transformed(const QByteArray& from, const QByteArray& to, const QColor& colour)
{
    const auto source = owned(openProfile(from));
    const auto target = owned(openProfile(to));
    if (!source.get() || !target.get())
        return {};
    cmsHTRANSFORM transform =
        cmsCreateTransform(source.get(), TYPE_RGB_8, target.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!transform)
        return {};
    const std::array<quint8, 3> in = {quint8(colour.red()), quint8(colour.green()), quint8(colour.blue())};
    std::array<quint8, 3> out{};
    cmsDoTransform(transform, in.data(), out.data(), 1);
    cmsDeleteTransform(transform);
    return QColor(out[0], out[1], out[2]);
}

// Takes ownership of curve, which serves all three channels and is freed whether or not the
// profile was made, so each caller passes a freshly built one.
QByteArray rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                      const char* description)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const auto profile = owned(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    if (!profile.get())
        return {};
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    // Saving happens in two passes: a null buffer asks only for the size, then a buffer of that
    // size is filled.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size))
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    return bytes;
}

QByteArray savedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    return bytes;
}

// The light of an sRGB screen (linear, 0 to 1) that ink on paper leaves: each ink takes most of its
// own colour's light and some of the others' (a magenta that also takes blue, a cyan that takes
// green), and black takes all.
std::array<double, 3> lightLeftBy(double c, double m, double y, double k)
{
    // With full cyan and no other ink the result is red 0, green 1 - 0.28 = 0.72 and blue 1 - 0.10
    // = 0.9, so cyan also dims green and blue.
    return {(1 - c) * (1 - 0.12 * m) * (1 - 0.06 * y) * (1 - k), (1 - 0.28 * c) * (1 - m) * (1 - 0.10 * y) * (1 - k),
            (1 - 0.10 * c) * (1 - 0.40 * m) * (1 - y) * (1 - k)};
}

// Called by lcms2 for each node of the table. The 16-bit inks are scaled to 0 to 1, the light left
// is converted to Lab through toLab, and Lab is stored in lcms2's 16-bit encoding. Returning TRUE
// lets sampling go on.
cmsInt32Number sampleInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    const std::array<double, 3> light = lightLeftBy(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0);
    cmsCIELab lab{};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), light.data(), &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// A PNG chunk is the data's big-endian length (type excluded), the four-letter type, the data, and
// a CRC-32 over type and data.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray typed = QByteArray(type, 4) + data;
    chunk += typed;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))), crc.data());
    return chunk + crc;
}

} // namespace

// jpeg_mem_dest allocates and grows the buffer with malloc, so it is freed here whether or not
// writing succeeded. The bytes are copied first, and are empty on failure.
QByteArray cameraJpegBytes(const CameraJpeg& picture)
{
    JpegWriter writer;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    const bool written = writeJpeg(writer, picture, [&](j_compress_ptr out) { jpeg_mem_dest(out, &memory, &size); });
    QByteArray bytes =
        written && memory ? QByteArray(reinterpret_cast<const char*>(memory), qsizetype(size)) : QByteArray();
    std::free(memory);
    return bytes;
}

bool writeCameraJpeg(const QString& path, const CameraJpeg& picture)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    bool written = false;
    {
        JpegWriter writer;
        // The braces end the writer, and with it jpeg_destroy_compress, before fclose closes the
        // file its destination writes to.
        written = writeJpeg(writer, picture, [file](j_compress_ptr out) { jpeg_stdio_dest(out, file); });
    }
    return std::fclose(file) == 0 && written;
}

// Streams the PNG through zlib at level 1. Only two distinct rows exist, the upper and the lower,
// so the picture is never held whole. The header's last three bytes stay 0: deflate compression,
// standard filtering, no interlace.
bool writeQuadrantPng(const QString& path, QSize size, const Quadrants& quadrants)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    if (file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)) < 0)
        return false;
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK)
        return false;
    const auto rowOf = [&](int y) {
        // Each scanline opens with a filter-type byte of 0, then the RGB triples. The halves split
        // at height / 2 and width / 2, so with a height of 5, rows 0 and 1 are upper and rows 2 to
        // 4 are lower.
        QByteArray row(1 + 3 * qsizetype(size.width()), '\0'); // filter 0: none
        for (int x = 0; x < size.width(); ++x) {
            const bool below = y >= size.height() / 2;
            const bool right = x >= size.width() / 2;
            const QColor& colour = below ? (right ? quadrants.bottomRight : quadrants.bottomLeft)
                                         : (right ? quadrants.topRight : quadrants.topLeft);
            row[1 + 3 * x] = char(colour.red());
            row[2 + 3 * x] = char(colour.green());
            row[3 + 3 * x] = char(colour.blue());
        }
        return row;
    };
    QByteArray upper = rowOf(0);
    QByteArray lower = rowOf(size.height() - 1);
    QByteArray compressed(1 << 20, '\0');
    bool written = true;
    // The loop runs height + 1 times, and the last pass gives no input and asks for Z_FINISH.
    // Every piece deflate produces becomes its own IDAT chunk, which PNG allows.
    for (int y = 0; y <= size.height() && written; ++y) {
        const bool last = y == size.height();
        QByteArray& row = y < size.height() / 2 ? upper : lower;
        stream.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
            stream.avail_out = uInt(compressed.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const qsizetype made = compressed.size() - qsizetype(stream.avail_out);
            if (made > 0 && file.write(pngChunk("IDAT", compressed.left(made))) < 0)
                written = false;
        } while (written && (stream.avail_out == 0 || (last && status != Z_STREAM_END)));
    }
    deflateEnd(&stream);
    return written && file.write(pngChunk("IEND", {})) >= 0 && file.flush();
}

QByteArray jpegClaiming(QSize size)
{
    // The defaults give orientation 1, baseline and 4:2:0, so the frame is SOF0 (FF C0).
    CameraJpeg small;
    small.shown = {16, 16};
    QByteArray jpeg = cameraJpegBytes(small);
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    // SOF0 is marker (2 bytes), length (2), precision (1), height (2), width (2), so height sits
    // at offset 5 and width at 7, both 16-bit big-endian.
    qToBigEndian(quint16(size.height()), jpeg.data() + frame + 5);
    qToBigEndian(quint16(size.width()), jpeg.data() + frame + 7);
    return jpeg;
}

QByteArray pngClaiming(QSize size)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    // A reader reads the header up to the first block of pixels.
    const QByteArray pixels = qCompress(QByteArray(1, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixels) +
           pngChunk("IEND", {});
}

QByteArray displayP3Profile()
{
    // The primaries of DCI-P3 with D65 white and the sRGB curve.
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // lcms2's parametric type 4 with gamma 2.4, a = 1/1.055, b = 0.055/1.055, c = 1/12.92 and d =
    // 0.04045 is the sRGB piecewise curve.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return rgbProfile(white, primaries, cmsBuildParametricToneCurve(nullptr, 4, srgbCurve), "Display P3");
}

QByteArray proPhotoProfile()
{
    // ROMM RGB: D50 white and a gamma of 1.8.
    const cmsCIExyY white = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    // A single gamma curve of 1.8 serves all three channels.
    return rgbProfile(white, primaries, cmsBuildGamma(nullptr, 1.8), "ProPhoto RGB");
}

// Builds a version 4 output profile whose AToB0 table maps CMYK to Lab. The table has 9 points per
// ink (9^4 = 6561 nodes), each filled by sampleInk, which models the inks as light left on an sRGB
// screen and converts that light to Lab.
QByteArray inkProfile()
{
    // Linear sRGB light to the profile connection space (Lab, D50).
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    const auto light = owned(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(linear);
    const auto lab = owned(cmsCreateLab4Profile(nullptr));
    if (!light.get() || !lab.get())
        return {};
    cmsHTRANSFORM toLab =
        cmsCreateTransform(light.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!toLab)
        return {};
    // An "A to B" table as ICC version 4 has it: curves of the inks (none here), the table, curves of
    // the connection space (none).
    cmsPipeline* inkToLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    // The && chain stops at the first failure, and the null tone tables give identity curves
    // around the table.
    const bool sampled = table && inkToLab && cmsStageSampleCLut16bit(table, sampleInk, toLab, 0) &&
                         cmsPipelineInsertStage(inkToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr)) &&
                         cmsPipelineInsertStage(inkToLab, cmsAT_END, table) &&
                         cmsPipelineInsertStage(inkToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The transform is needed only while sampling runs, since sampleInk reads it through its
    // user-data pointer.
    cmsDeleteTransform(toLab);
    if (!sampled) {
        if (inkToLab)
            cmsPipelineFree(inkToLab);
        return {};
    }
    const auto profile = owned(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // cmsWriteTag stores its own copy of the pipeline, so the local one is freed right after.
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, inkToLab);
    cmsPipelineFree(inkToLab);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Press inks");
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return savedProfile(profile.get());
}

namespace {

// A colour-managed viewer's way from ink to sRGB: through the profile, or the plain formula.
class InkViewer
{
public:
    // Has three outcomes: an empty profile leaves no transform and shown uses the plain formula; a
    // profile that fails to open or convert sets m_failed, and shown then returns an invalid
    // QColor; otherwise CMYK goes to sRGB through lcms2 with perceptual intent.
    explicit InkViewer(const QByteArray& profile)
    {
        if (profile.isEmpty())
            return;
        const auto source = owned(openProfile(profile));
        const auto target = owned(cmsCreate_sRGBProfile());
        if (source.get() && target.get())
            m_transform = cmsCreateTransform(source.get(), TYPE_CMYK_8, target.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        m_failed = !m_transform;
    }
    ~InkViewer()
    {
        if (m_transform)
            cmsDeleteTransform(m_transform);
    }
    InkViewer(const InkViewer&) = delete;
    InkViewer& operator=(const InkViewer&) = delete;

    QColor shown(const Ink& ink) const
    {
        if (m_failed)
            return {};
        if (!m_transform) {
            // Plain formula: ink {255, 0, 0, 0} shows as (0, 255, 255), and black 128 halves each
            // channel, so 255 becomes 127.
            return QColor((255 - ink[0]) * (255 - ink[3]) / 255, (255 - ink[1]) * (255 - ink[3]) / 255,
                          (255 - ink[2]) * (255 - ink[3]) / 255);
        }
        std::array<quint8, 3> out{};
        cmsDoTransform(m_transform, ink.data(), out.data(), 1);
        return QColor(out[0], out[1], out[2]);
    }

private:
    cmsHTRANSFORM m_transform = nullptr;
    bool m_failed = false;
};

} // namespace

QColor shownFromInk(const QByteArray& profile, const Ink& ink)
{
    // A transform is built and freed on each call.
    return InkViewer(profile).shown(ink);
}

QColor storedIn(const QByteArray& profile, const QColor& shown)
{
    // The direction is sRGB to the profile here and the profile to sRGB in shownFrom; an empty
    // profile returns the colour unchanged.
    return profile.isEmpty() ? shown : transformed({}, profile, shown);
}

QColor shownFrom(const QByteArray& profile, const QColor& stored)
{
    return profile.isEmpty() ? stored : transformed(profile, {}, stored);
}

QByteArray profileOfJpeg(const QByteArray& jpeg)
{
    struct Reader
    {
        jpeg_decompress_struct in{};
        JpegErrors errors;
        bool created = false;
        JOCTET* profile = nullptr;
        unsigned length = 0;
        ~Reader()
        {
            if (created)
                jpeg_destroy_decompress(&in);
            std::free(profile);
        }
    } reader;
    jpeg_std_error(&reader.errors);
    reader.errors.error_exit = jumpOut;
    reader.errors.output_message = keepQuiet;
    reader.in.err = &reader.errors;
    // Every return, including the one after a longjmp here, runs Reader's destructor, which frees
    // the struct and the malloc'd profile.
    if (setjmp(reader.errors.jump))
        return {};
    jpeg_CreateDecompress(&reader.in, JPEG_LIB_VERSION, sizeof(reader.in));
    reader.created = true;
    jpeg_mem_src(&reader.in, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    // ICC profiles travel in APP2 markers, which libjpeg keeps only when asked before
    // jpeg_read_header.
    jpeg_save_markers(&reader.in, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&reader.in, TRUE);
    if (!jpeg_read_icc_profile(&reader.in, &reader.profile, &reader.length))
        return {};
    return QByteArray(reinterpret_cast<const char*>(reader.profile), qsizetype(reader.length));
}

int colourDistance(const QColor& a, const QColor& b)
{
    // Colours (255, 0, 0) and (250, 3, 0) are 5 apart.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor ShownPicture::shownAt(QPointF relative) const
{
    if (pixels.isNull())
        return {};
    // The fraction is scaled and clamped into the picture: 1.0 on a width of 512 gives 512,
    // clamped to 511. A null picture gives an invalid QColor.
    const QPoint at(std::clamp(int(relative.x() * pixels.width()), 0, pixels.width() - 1),
                    std::clamp(int(relative.y() * pixels.height()), 0, pixels.height() - 1));
    return shownFrom(profile, pixels.pixelColor(at));
}

QStringList ShownPicture::quadrantNames() const
{
    return quadrantColours(pixels);
}

namespace {

// A JPEG of ink as stored (not turned by its tag), in the sRGB colours a colour-managed viewer shows,
// reduced by libjpeg to no less than 512 pixels a side where it is larger; nothing when the JPEG
// holds no ink.
std::optional<QImage> inkShownAsStored(const QByteArray& jpeg)
{
    struct Reader
    {
        jpeg_decompress_struct in{};
        JpegErrors errors;
        bool created = false;
        JOCTET* profile = nullptr;
        unsigned length = 0;
        std::unique_ptr<InkViewer> viewer;
        QImage shown;
        std::vector<quint8> row;
        ~Reader()
        {
            if (created)
                jpeg_destroy_decompress(&in);
            std::free(profile);
        }
    } reader;
    jpeg_std_error(&reader.errors);
    reader.errors.error_exit = jumpOut;
    reader.errors.output_message = keepQuiet;
    reader.in.err = &reader.errors;
    if (setjmp(reader.errors.jump))
        return std::nullopt;
    jpeg_CreateDecompress(&reader.in, JPEG_LIB_VERSION, sizeof(reader.in));
    reader.created = true;
    jpeg_mem_src(&reader.in, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(&reader.in, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&reader.in, TRUE);
    // Only four-component JPEGs, CMYK or YCCK, take this path; any other gives nullopt, and the
    // caller then uses Qt's reader.
    if (reader.in.num_components != 4)
        return std::nullopt;
    jpeg_read_icc_profile(&reader.in, &reader.profile, &reader.length);
    reader.viewer = std::make_unique<InkViewer>(
        reader.profile ? QByteArray(reinterpret_cast<const char*>(reader.profile), qsizetype(reader.length))
                       : QByteArray());
    // Asking for CMYK output makes libjpeg convert YCCK to CMYK.
    reader.in.out_color_space = JCS_CMYK;
    const JDIMENSION shorter = std::min(reader.in.image_width, reader.in.image_height);
    reader.in.scale_num = 1;
    // The divisor keeps the shorter side at 512 or more, since 4096 / 8, 2048 / 4 and 1024 / 2 are
    // each 512. A picture 8064 x 6048 comes out 1008 x 756.
    reader.in.scale_denom = shorter >= 4096 ? 8 : shorter >= 2048 ? 4 : shorter >= 1024 ? 2 : 1;
    jpeg_start_decompress(&reader.in);
    reader.shown = QImage(int(reader.in.output_width), int(reader.in.output_height), QImage::Format_RGB32);
    reader.row.resize(std::size_t(reader.in.output_width) * 4);
    // Ink written with Adobe's marker is stored inverted, so each sample is flipped back before
    // the profile sees it.
    const bool inverted = reader.in.saw_Adobe_marker;
    while (reader.in.output_scanline < reader.in.output_height) {
        const int y = int(reader.in.output_scanline);
        JSAMPROW rows[] = {reader.row.data()};
        jpeg_read_scanlines(&reader.in, rows, 1);
        for (int x = 0; x < reader.shown.width(); ++x) {
            Ink ink{};
            for (std::size_t i = 0; i < 4; ++i) {
                const quint8 stored = reader.row[std::size_t(x) * 4 + i];
                ink[i] = quint8(inverted ? 255 - stored : stored);
            }
            reader.shown.setPixel(x, y, reader.viewer->shown(ink).rgb());
        }
    }
    jpeg_finish_decompress(&reader.in);
    return std::move(reader.shown);
}

} // namespace

// Qt's reader reports the stored size, transposed here when a quarter turn applies. A
// four-component JPEG is handled by libjpeg and lcms2 and comes back in sRGB with no profile.
// Anything else is decoded by Qt with its colour space dropped, so pixels hold the stored values
// and shownAt applies the profile read from the JPEG, empty for other formats.
ShownPicture shownPicture(const QByteArray& bytes)
{
    ShownPicture shown;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    shown.size = size;
    if (const std::optional<QImage> ink = inkShownAsStored(bytes)) {
        // Turned as the tag says, as Qt's reader turns a picture: mirrored, then a quarter clockwise.
        const QImageIOHandler::Transformations stored = reader.transformation();
        // Qt's order is followed: mirror horizontally for Mirror and vertically for Flip, then
        // turn a quarter clockwise for Rotate90.
        QImage upright = ink->mirrored(stored.testFlag(QImageIOHandler::TransformationMirror),
                                       stored.testFlag(QImageIOHandler::TransformationFlip));
        if (stored & QImageIOHandler::TransformationRotate90)
            upright = upright.transformed(QTransform().rotate(90));
        shown.pixels = upright.width() > 512 || upright.height() > 512
                           ? upright.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : upright;
        return shown;
    }
    if (size.isValid() && (size.width() > 512 || size.height() > 512)) {
        const QSize reduced = size.scaled(512, 512, Qt::KeepAspectRatio);
        // The scaled size is given in stored orientation, hence transposed for a quarter turn:
        // shown 6048 x 8064 reduces to 384 x 512, so the reader gets 512 x 384.
        reader.setScaledSize(reader.transformation() & QImageIOHandler::TransformationRotate90 ? reduced.transposed()
                                                                                               : reduced);
    }
    shown.pixels = reader.read();
    shown.pixels.setColorSpace(QColorSpace());
    shown.profile = profileOfJpeg(bytes);
    return shown;
}

ShownPicture shownPictureFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty ShownPicture.
    return file.open(QIODevice::ReadOnly) ? shownPicture(file.readAll()) : ShownPicture();
}

} // namespace dw::test
