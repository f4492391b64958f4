#pragma once
// The kit's plumbing over libjpeg(-turbo), shared by its JPEG decoder (NSImage+DWExtensions.cpp)
// and its turn (NSImage+DWTurnedFiles.cpp): libjpeg's fatal errors as a jump back to the caller, a
// file or a device read a megabyte at a time and a file written so, a progress monitor that also
// stops the work, the coefficients of a picture of several scans (a progressive one) kept small
// when it is decoded at an eighth of its size, and the colours of a picture stored in ink (CMYK or
// YCCK) converted to sRGB. Private to the kit; any thread, each object used by one.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h needs size_t and FILE declared before it
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

class QIODevice;

namespace dw::jpeg {

// What libjpeg reads and writes at a time: large enough for libjpeg-turbo's fast Huffman path.
constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

// A fatal error jumps back to the setjmp() of `jump`. Warnings (a damaged picture's data cut
// short, a marker out of place) are not told: what can be decoded is shown, as a viewer shows it.
struct Errors : jpeg_error_mgr
{
    std::jmp_buf jump;
};
void installErrors(Errors& errors);
// Ends the work of `info` with libjpeg's error `code`: jumps to its Errors' setjmp().
[[noreturn]] void failWith(j_common_ptr info, int code);
// libjpeg's words for the last error of `info`.
QString messageOf(j_common_ptr info);

// `in` reads the file open as `fd` from its present offset. A file cut short ends as if it ended
// there, as libjpeg's own sources end it.
struct FileSource : jpeg_source_mgr
{
    int fd = -1;
    std::unique_ptr<JOCTET[]> buffer;

    void attach(jpeg_decompress_struct& in, int file);
};

// `in` reads the device from its present position.
struct DeviceSource : jpeg_source_mgr
{
    QIODevice* device = nullptr;
    std::unique_ptr<JOCTET[]> buffer;

    void attach(jpeg_decompress_struct& in, QIODevice& from);
};

// `out` writes to the file open as `fd`; `error` holds the system's error of a failed write.
struct FileDestination : jpeg_destination_mgr
{
    int fd = -1;
    std::unique_ptr<JOCTET[]> buffer;
    int error = 0;

    void attach(jpeg_compress_struct& out, int file);
};

// Tells the part done of a piece of work, 0 to 1, and ends it when `stop` rises: libjpeg asks it
// now and then while it reads a picture's scans (the part of that between `from` and `to`), and
// the work's own loops call tell(). A raised stop ends the work as a fatal error with `stopped`
// set.
struct Monitor : jpeg_progress_mgr
{
    std::function<void(double)> progress;
    const std::atomic<bool>* stop = nullptr;
    double from = 0;
    double to = 1;
    bool stopped = false;
    j_common_ptr info = nullptr;

    // Monitors the work of `on` (its progress_monitor).
    void attach(j_common_ptr on);
    // The part done of the whole; ends the work when stop has risen.
    void tell(double done);
};

// The coefficient arrays of a picture of several scans decoded at an eighth of its size. A
// component whose blocks each give one pixel there needs only their DC coefficients: each block
// keeps that exactly and only which of its 63 other coefficients are not zero (all that a later
// scan's reading of them depends on), 10 bytes in place of libjpeg's 128. A component that libjpeg
// decodes larger (the chroma of a 4:2:0 picture, at two pixels a block, which spares it the
// upsampling) keeps its blocks whole. A 200-megapixel progressive phone picture takes some 230 MB
// so in place of 600. Installed in the decoder (its memory manager's block arrays, with
// `client_data` pointing here) after jpeg_calc_output_dimensions() and before
// jpeg_start_decompress(); lives as long as the decoder.
class EighthScaleCoefficients
{
public:
    EighthScaleCoefficients() = default;
    EighthScaleCoefficients(const EighthScaleCoefficients&) = delete;
    EighthScaleCoefficients& operator=(const EighthScaleCoefficients&) = delete;

    void install(jpeg_decompress_struct& in);
    // What the arrays of the picture whose output size `in` has calculated take, in bytes, this way
    // (at an eighth) and as libjpeg keeps them (its header read).
    static qint64 bytesFor(const jpeg_decompress_struct& in);
    static qint64 fullBytesFor(const jpeg_decompress_struct& in);

    struct Array;

private:
    static jvirt_barray_ptr request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                    JDIMENSION rows, JDIMENSION maxAccess);
    static void realize(j_common_ptr info);
    static JBLOCKARRAY access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                              boolean writable);

    std::vector<std::unique_ptr<Array>> m_arrays;
    // For each component, whether its blocks are kept whole.
    std::vector<bool> m_whole;
    void (*m_realizeOthers)(j_common_ptr) = nullptr;
};

// Pixels stored in ink, four samples each (cyan, magenta, yellow and black as libjpeg hands them,
// YCCK converted), as the sRGB colours a colour-managed viewer shows: through the picture's own
// ICC profile (lcms2, perceptual intent), or by the plain formula such a viewer falls back to where
// there is no profile it can use. Adobe's writers store ink inverted (0 is full ink); a picture
// with Adobe's marker is read so.
class InkColours
{
public:
    InkColours(const QByteArray& profile, bool inverted);
    ~InkColours();
    InkColours(const InkColours&) = delete;
    InkColours& operator=(const InkColours&) = delete;

    bool usesProfile() const { return m_transform != nullptr; }
    // `count` pixels of ink into opaque 32-bit pixels (QImage::Format_RGB32).
    void toRgb32(const JSAMPLE* ink, QRgb* rgb, int count) const;

private:
    void* m_transform = nullptr; // lcms2's cmsHTRANSFORM
    bool m_inverted = false;
};

// Whether the picture whose header `in` read stores ink (CMYK or YCCK).
bool storesInk(const jpeg_decompress_struct& in);
// Whether the file open as `fd` is a JPEG that stores ink, by its header; read from the start.
bool fileStoresInk(int fd);

// The JPEG that `device` holds from its present position, decoded as Qt's reader decodes one (grey
// as QImage::Format_Grayscale8, colour as Format_RGB32 carrying its ICC profile as its colour
// space), but for ink, which is converted to sRGB (InkColours) and carries no profile then: whole,
// or reduced to `scaledSize` where that is valid (libjpeg decodes at 1/2, 1/4 or 1/8 of the size
// and only the rest is smoothed, as Qt's reader does). Null when it is no picture libjpeg reads, or
// its decoded pixels would take more than `largestBytes` (no bound when 0). Its large buffers are
// counted by dw::PictureMemoryReservation: a picture of several scans holds its coefficients while
// it is decoded, two bytes a sample, or ten bytes a block of 64 at an eighth of its size.
QImage decodedJpeg(QIODevice& device, const QSize& scaledSize, qint64 largestBytes);

} // namespace dw::jpeg
