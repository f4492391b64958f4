/*
 * Decodes JPEGs through libjpeg-turbo into QImage, and reads a JPEG header only to tell whether it
 * stores ink. decodedJpeg() hands a Decode job to decode(), which reads from a QBuffer's bytes or
 * from any QIODevice, chooses the output colour space and a scale of 1/2, 1/4 or 1/8, reserves
 * memory, and reads the picture row by row; Qt smooths whatever scaling is left. libjpeg errors go
 * through installErrors(), whose error_exit longjmps back to the setjmp in readHeader() or
 * decode(). For that reason every object needing destruction lives in the job struct, outside the
 * jumping frame. Progressive files decoded at an eighth keep coefficients as marks
 * (EighthScaleCoefficients), and ink JPEGs are turned into RGB by lcms2 or by a plain formula
 * (InkColours).
 */
#include "DWKit/gui/NSImage+DWJpeg_p.h"

#include "DWKit/gui/PictureMemoryReservation.h"

#include <QBuffer>
#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <lcms2.h>
#include <new>
#include <optional>
#include <unistd.h>

namespace dw::jpeg {

namespace {

// Replaces libjpeg's error_exit so that every error, including those raised by failWith(), returns
// 1 from the setjmp in readHeader() or decode(), which then return false; info->err must point to
// an Errors.
[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(static_cast<Errors*>(info->err)->jump, 1);
}

// Warnings such as the one endOfData() emits are not printed; messageOf() can still format the
// last one.
void keepQuiet(j_common_ptr) {}

// Buffers belong to the source objects and live as long as they do, so there is nothing to set up
// or release here.
void startSource(j_decompress_ptr) {}
void endSource(j_decompress_ptr) {}

// A source's data ends: what was read is shown, as libjpeg's own sources end a file cut short.
void endOfData(j_decompress_ptr info, JOCTET* buffer)
{
    info->err->msg_code = JWRN_JPEG_EOF;
    info->err->emit_message(reinterpret_cast<j_common_ptr>(info), -1);
    // An EOI marker in the first two buffer bytes ends the stream, so libjpeg finishes with what
    // it has instead of asking for more.
    buffer[0] = 0xFF;
    buffer[1] = JPEG_EOI;
    info->src->next_input_byte = buffer;
    info->src->bytes_in_buffer = 2;
}

// Retries a read interrupted by a signal; a failed read becomes a libjpeg error, and zero bytes
// means the end of the file.
boolean fillFileSource(j_decompress_ptr info)
{
    auto* source = static_cast<FileSource*>(info->src);
    ssize_t got = 0;
    do {
        got = ::read(source->fd, source->buffer.get(), kBufferBytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        failWith(reinterpret_cast<j_common_ptr>(info), JERR_FILE_READ);
    if (got == 0) {
        endOfData(info, source->buffer.get());
        return TRUE;
    }
    source->next_input_byte = source->buffer.get();
    source->bytes_in_buffer = std::size_t(got);
    return TRUE;
}

// QIODevice::read() gives -1 on error and 0 at the end, handled as the file version does.
boolean fillDeviceSource(j_decompress_ptr info)
{
    auto* source = static_cast<DeviceSource*>(info->src);
    const qint64 got = source->device->read(reinterpret_cast<char*>(source->buffer.get()), qint64(kBufferBytes));
    if (got < 0)
        failWith(reinterpret_cast<j_common_ptr>(info), JERR_FILE_READ);
    if (got == 0) {
        endOfData(info, source->buffer.get());
        return TRUE;
    }
    source->next_input_byte = source->buffer.get();
    source->bytes_in_buffer = std::size_t(got);
    return TRUE;
}

// Skips `count` bytes, refilling as often as needed. For example, with 10 bytes buffered and 25 to
// skip, 10 are dropped, the buffer is refilled, and 15 are skipped in the new one.
void skipSource(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (std::size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        source->fill_input_buffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= std::size_t(count);
}

// Leaves the buffer empty, so libjpeg's first read calls `fill`; resynchronising after a corrupt
// restart marker uses libjpeg's default.
void setUpSource(jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr))
{
    source.init_source = startSource;
    source.fill_input_buffer = fill;
    source.skip_input_data = skipSource;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = endSource;
    source.next_input_byte = nullptr;
    source.bytes_in_buffer = 0;
}

// Loops over partial writes and retries after EINTR. A write of zero bytes is recorded as ENOSPC,
// and any failure leaves its errno in `destination.error` for the caller.
bool writeAll(FileDestination& destination, std::size_t count)
{
    const JOCTET* bytes = destination.buffer.get();
    while (count > 0) {
        const ssize_t written = ::write(destination.fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            destination.error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        count -= std::size_t(written);
    }
    return true;
}

// Also called after each flush, to offer the whole buffer again.
void startDestination(j_compress_ptr info)
{
    auto* destination = static_cast<FileDestination*>(info->dest);
    destination->next_output_byte = destination->buffer.get();
    destination->free_in_buffer = kBufferBytes;
}

// libjpeg calls this only when the buffer is full, so all kBufferBytes are written regardless of
// free_in_buffer.
boolean emptyDestination(j_compress_ptr info)
{
    auto* destination = static_cast<FileDestination*>(info->dest);
    if (!writeAll(*destination, kBufferBytes))
        failWith(reinterpret_cast<j_common_ptr>(info), JERR_FILE_WRITE);
    startDestination(info);
    return TRUE;
}

// Writes only the part of the buffer that is in use: with 300 bytes still free, all but those 300
// are written.
void endDestination(j_compress_ptr info)
{
    auto* destination = static_cast<FileDestination*>(info->dest);
    if (!writeAll(*destination, kBufferBytes - destination->free_in_buffer))
        failWith(reinterpret_cast<j_common_ptr>(info), JERR_FILE_WRITE);
}

// Maps libjpeg's pass progress onto from..to. For example, with from 0, to 1, two passes, one
// completed and counter 50 of 100, it reports (1 + 0.5) / 2 = 0.75. At least one pass is assumed,
// and a pass_limit of 0 counts as no progress in that pass.
void monitorWork(j_common_ptr info)
{
    auto* monitor = static_cast<Monitor*>(info->progress);
    const double passes = std::max(1, monitor->total_passes);
    const double pass =
        monitor->pass_limit > 0 ? std::clamp(double(monitor->pass_counter) / double(monitor->pass_limit), 0.0, 1.0) : 0;
    monitor->tell(monitor->from + (monitor->to - monitor->from) * (monitor->completed_passes + pass) / passes);
}

} // namespace

// Callers must point `err` here and call setjmp before making any libjpeg call that can fail.
void installErrors(Errors& errors)
{
    jpeg_std_error(&errors);
    errors.error_exit = jumpOut;
    errors.output_message = keepQuiet;
}

// Raises an error from the program's own callbacks so it takes the same jump as libjpeg's own
// errors.
void failWith(j_common_ptr info, int code)
{
    info->err->msg_code = code;
    info->err->error_exit(info);
    std::abort(); // error_exit does not return
}

// Formats the current msg_code with libjpeg's message table.
QString messageOf(j_common_ptr info)
{
    std::array<char, JMSG_LENGTH_MAX> text{};
    info->err->format_message(info, text.data());
    return QString::fromLocal8Bit(text.data());
}

// The descriptor is read from its current position and is not closed here; the buffer is left
// uninitialised because each fill overwrites it before it is read.
void FileSource::attach(jpeg_decompress_struct& in, int file)
{
    fd = file;
    buffer = std::make_unique_for_overwrite<JOCTET[]>(kBufferBytes);
    setUpSource(*this, fillFileSource);
    in.src = this;
}

// The device is read from its current position and must outlive the decode.
void DeviceSource::attach(jpeg_decompress_struct& in, QIODevice& from)
{
    device = &from;
    buffer = std::make_unique_for_overwrite<JOCTET[]>(kBufferBytes);
    setUpSource(*this, fillDeviceSource);
    in.src = this;
}

// Each failed write leaves its errno in `error`, set by writeAll(), before the jump out.
void FileDestination::attach(jpeg_compress_struct& out, int file)
{
    fd = file;
    buffer = std::make_unique_for_overwrite<JOCTET[]>(kBufferBytes);
    init_destination = startDestination;
    empty_output_buffer = emptyDestination;
    term_destination = endDestination;
    out.dest = this;
}

// Keeps `on` so that tell() can raise an error on it.
void Monitor::attach(j_common_ptr on)
{
    info = on;
    progress_monitor = monitorWork;
    on->progress = this;
}

// Checks the stop flag at each progress step. When it is set, `stopped` records that the decode
// was cancelled before the decode jumps out as a libjpeg error, which lets a cancel be told apart
// from a broken file; reported progress is clamped to 0..1.
void Monitor::tell(double done)
{
    if (stop && stop->load()) {
        stopped = true;
        failWith(info, JERR_BAD_STATE);
    }
    if (progress)
        progress(std::clamp(done, 0.0, 1.0));
}

// Coefficients kept at an eighth

struct EighthScaleCoefficients::Array
{
    // The grid libjpeg asked for; maxAccess is the most rows a single access may ask for.
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    JDIMENSION maxAccess = 0;
    // Its blocks kept whole, handed out where they are.
    bool whole = false;
    std::unique_ptr<JBLOCK[]> blocks;
    // Each block's DC coefficient, and a bit for each of its other coefficients that is not zero.
    std::unique_ptr<JCOEF[]> dc;
    // Bit k is set when coefficient k (1 to 63) is not zero; bit 0 is unused because the DC
    // coefficient is kept exactly.
    std::unique_ptr<quint64[]> nonZero;
    // The rows handed to libjpeg last, as whole blocks.
    std::unique_ptr<JBLOCK[]> window;
    // For a whole array, one pointer for every row of blocks; otherwise maxAccess pointers into
    // `window`.
    std::vector<JBLOCKROW> windowRows;
    JDIMENSION windowStart = 0;
    JDIMENSION windowCount = 0;
    // Set when the last access was writable, so keepWindow() must fold the window back before the
    // next one.
    bool windowWritable = false;
};

namespace {

using Array = EighthScaleCoefficients::Array;

// Rounds up to a multiple, as libjpeg pads its coefficient arrays: 13 with 2 gives 14.
std::size_t roundedUp(JDIMENSION value, int multiple)
{
    return (std::size_t(value) + std::size_t(multiple) - 1) / std::size_t(multiple) * std::size_t(multiple);
}

// The padded block count, for example 100 x 75 blocks with sampling factors 2 and 2 gives 100 x
// 76.
qint64 blocksOf(const jpeg_component_info& component)
{
    return qint64(roundedUp(component.width_in_blocks, component.h_samp_factor)) *
           qint64(roundedUp(component.height_in_blocks, component.v_samp_factor));
}

// Whether libjpeg decodes the component at more than one pixel a block: its blocks are kept whole.
bool decodedLarger(const jpeg_component_info& component)
{
    // At one pixel per block the inverse DCT uses only the DC coefficient, so the others matter
    // only as zero or not zero, which progressive refinement scans test.
    return component.DCT_scaled_size > 1;
}

// What libjpeg may have written into the window goes back into the array.
void keepWindow(Array& array)
{
    if (!array.windowWritable)
        return;
    array.windowWritable = false;
    for (JDIMENSION row = 0; row < array.windowCount; ++row) {
        const std::size_t first = std::size_t(array.windowStart + row) * array.blocksPerRow;
        const JBLOCK* blocks = array.windowRows[row];
        for (JDIMENSION x = 0; x < array.blocksPerRow; ++x) {
            const JCOEF* block = blocks[x];
            quint64 bits = 0;
            // The 63 AC coefficients fit in one 64-bit word, each in its own bit.
            for (int k = 1; k < DCTSIZE2; ++k)
                bits |= quint64(block[k] != 0) << k;
            array.dc[first + x] = block[0];
            array.nonZero[first + x] = bits;
        }
    }
}

// The rows as blocks again: the DC as it was, every other coefficient that is not zero as 1.
void openWindow(Array& array, JDIMENSION start, JDIMENSION count, bool writable)
{
    for (JDIMENSION row = 0; row < count; ++row) {
        const std::size_t first = std::size_t(start + row) * array.blocksPerRow;
        JBLOCK* blocks = array.window.get() + std::size_t(row) * array.blocksPerRow;
        array.windowRows[row] = blocks;
        for (JDIMENSION x = 0; x < array.blocksPerRow; ++x) {
            JCOEF* block = blocks[x];
            std::memset(block, 0, sizeof(JBLOCK));
            block[0] = array.dc[first + x];
            // Each round clears the lowest set bit, and countr_zero() gives its index: bits
            // 0b10010 set block[1] and block[4] to 1.
            for (quint64 bits = array.nonZero[first + x]; bits != 0; bits &= bits - 1)
                block[std::countr_zero(bits)] = 1;
        }
    }
    array.windowStart = start;
    array.windowCount = count;
    array.windowWritable = writable;
}

} // namespace

// Must run before jpeg_start_decompress(), which requests the coefficient arrays. client_data lets
// the static callbacks find this object, and m_whole records, component by component, which arrays
// are kept whole.
void EighthScaleCoefficients::install(jpeg_decompress_struct& in)
{
    in.client_data = this;
    m_whole.clear();
    for (int i = 0; i < in.num_components; ++i)
        m_whole.push_back(decodedLarger(in.comp_info[i]));
    // Kept so that libjpeg's other virtual arrays are still realized.
    m_realizeOthers = in.mem->realize_virt_arrays;
    in.mem->request_virt_barray = request;
    in.mem->realize_virt_arrays = realize;
    in.mem->access_virt_barray = access;
    // Smoothing guesses a block's missing coefficients from its neighbours' when the scans are not
    // all there (a file cut short): with the coefficients kept as marks, it would guess wrong.
    in.do_block_smoothing = FALSE;
}

// What libjpeg's own arrays would hold for a multi-scan decode: every padded block at
// sizeof(JBLOCK), 64 coefficients.
qint64 EighthScaleCoefficients::fullBytesFor(const jpeg_decompress_struct& in)
{
    qint64 bytes = 0;
    for (int i = 0; i < in.num_components; ++i)
        bytes += blocksOf(in.comp_info[i]) * qint64(sizeof(JBLOCK));
    return bytes;
}

// A marked block costs a JCOEF plus a quint64 instead of a whole JBLOCK. For example, 500 x 375
// luma blocks take 1,875,000 bytes instead of 24,000,000.
qint64 EighthScaleCoefficients::bytesFor(const jpeg_decompress_struct& in)
{
    qint64 bytes = 0;
    for (int i = 0; i < in.num_components; ++i) {
        const jpeg_component_info& component = in.comp_info[i];
        bytes +=
            blocksOf(component) * qint64(decodedLarger(component) ? sizeof(JBLOCK) : sizeof(JCOEF) + sizeof(quint64));
    }
    return bytes;
}

// Each request gets its own Array, whose address is the handle. An allocation failure is turned
// into a libjpeg error only after the catch block has ended, so the jump does not leave a handler.
jvirt_barray_ptr EighthScaleCoefficients::request(j_common_ptr info, int, boolean, JDIMENSION blocksPerRow,
                                                  JDIMENSION rows, JDIMENSION maxAccess)
{
    auto* self = static_cast<EighthScaleCoefficients*>(info->client_data);
    bool made = true;
    try {
        self->m_arrays.push_back(std::make_unique<Array>());
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made)
        failWith(info, JERR_OUT_OF_MEMORY);
    Array& array = *self->m_arrays.back();
    array.blocksPerRow = blocksPerRow;
    array.rows = rows;
    array.maxAccess = maxAccess;
    // The decoder asks for one array a component, in their order.
    const std::size_t component = self->m_arrays.size() - 1;
    // Components beyond those counted at install() are kept whole.
    array.whole = component >= self->m_whole.size() || self->m_whole[component];
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// Allocates after libjpeg's own arrays are realized. make_unique value-initialises, so every
// stored coefficient starts at zero, which progressive decoding builds on; the window is filled by
// openWindow() on each access.
void EighthScaleCoefficients::realize(j_common_ptr info)
{
    auto* self = static_cast<EighthScaleCoefficients*>(info->client_data);
    self->m_realizeOthers(info);
    bool made = true;
    try {
        for (const auto& array : self->m_arrays) {
            const std::size_t blocks = std::size_t(array->blocksPerRow) * array->rows;
            array->windowRows.resize(array->whole ? array->rows : array->maxAccess);
            if (array->whole) {
                array->blocks = std::make_unique<JBLOCK[]>(blocks);
                for (JDIMENSION row = 0; row < array->rows; ++row)
                    array->windowRows[row] = array->blocks.get() + std::size_t(row) * array->blocksPerRow;
                continue;
            }
            array->dc = std::make_unique<JCOEF[]>(blocks);
            array->nonZero = std::make_unique<quint64[]>(blocks);
            array->window =
                std::make_unique_for_overwrite<JBLOCK[]>(std::size_t(array->blocksPerRow) * array->maxAccess);
        }
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made)
        failWith(info, JERR_OUT_OF_MEMORY);
}

// A whole array returns its own rows. A marked one folds the previous window back and rebuilds the
// requested rows, so the returned rows hold only until the next access to the same array.
JBLOCKARRAY EighthScaleCoefficients::access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start,
                                            JDIMENSION count, boolean writable)
{
    auto& array = *reinterpret_cast<Array*>(handle);
    // `start > rows` is tested before `rows - start` so the unsigned subtraction cannot wrap.
    if (count > array.maxAccess || start > array.rows || count > array.rows - start)
        failWith(info, JERR_BAD_VIRTUAL_ACCESS);
    if (array.whole)
        return array.windowRows.data() + start;
    keepWindow(array);
    openWindow(array, start, count, writable != FALSE);
    return array.windowRows.data();
}

// Ink

InkColours::InkColours(const QByteArray& profile, bool inverted) : m_inverted(inverted)
{
    // Without a usable CMYK profile, m_transform stays null and toRgb32() falls back to the
    // formula.
    if (profile.isEmpty())
        return;
    cmsHPROFILE ink = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!ink)
        return;
    if (cmsGetColorSpace(ink) == cmsSigCmykData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // QImage's 32-bit pixels in memory; their alpha is filled in by toRgb32().
        const cmsUInt32Number rgb32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;
        m_transform =
            cmsCreateTransform(ink, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, rgb32, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(ink);
}

InkColours::~InkColours()
{
    if (m_transform)
        cmsDeleteTransform(m_transform);
}

void InkColours::toRgb32(const JSAMPLE* ink, QRgb* rgb, int count) const
{
    if (m_transform) {
        // lcms2 writes only the colour bytes, so the fourth byte is made opaque first.
        std::fill(rgb, rgb + count, QRgb(0xFF000000));
        cmsDoTransform(m_transform, ink, rgb, cmsUInt32Number(count));
        return;
    }
    for (int i = 0; i < count; ++i, ink += 4) {
        // Ink as a share of full ink: inverted, 255 is none.
        const int c = m_inverted ? ink[0] : 255 - ink[0];
        const int m = m_inverted ? ink[1] : 255 - ink[1];
        const int y = m_inverted ? ink[2] : 255 - ink[2];
        const int k = m_inverted ? ink[3] : 255 - ink[3];
        // For example, inverted bytes 255, 128, 255, 200 give qRgb(200, 100, 200).
        rgb[i] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// When out_color_space is JCS_CMYK, libjpeg turns YCCK into CMYK, so both are handled as ink.
bool storesInk(const jpeg_decompress_struct& in)
{
    return in.num_components == 4 && (in.jpeg_color_space == JCS_CMYK || in.jpeg_color_space == JCS_YCCK);
}

} // namespace dw::jpeg

namespace dw::jpeg {

namespace {

// A header read.
struct Header
{
    jpeg_decompress_struct in{};
    Errors errors;
    FileSource source;
    // Tells the destructor whether there is anything to destroy, since an error can jump out
    // before creation finishes.
    bool created = false;

    Header() = default;
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;
    ~Header()
    {
        if (created)
            jpeg_destroy_decompress(&in);
    }
};

// Reads the header from the descriptor's current position; any libjpeg error makes it return
// false.
bool readHeader(Header& job, int fd)
{
    installErrors(job.errors);
    job.in.err = &job.errors;
    if (setjmp(job.errors.jump))
        return false;
    jpeg_CreateDecompress(&job.in, JPEG_LIB_VERSION, sizeof(job.in));
    job.created = true;
    job.source.attach(job.in, fd);
    return jpeg_read_header(&job.in, TRUE) == JPEG_HEADER_OK;
}

// A decode and everything libjpeg's jump out of it may pass over.
struct Decode
{
    // Held outside decode() so that a longjmp out of it skips no destructor; ~Decode() frees
    // everything afterwards.
    jpeg_decompress_struct in{};
    Errors errors;
    DeviceSource source;
    EighthScaleCoefficients eighth;
    bool created = false;
    JOCTET* profile = nullptr; // libjpeg's, freed with free()
    unsigned profileLength = 0;
    QByteArray profileBytes;
    std::unique_ptr<InkColours> ink;
    std::unique_ptr<JSAMPLE[]> inkRow;
    // Memory reserved for the bitmap and coefficients while libjpeg works.
    std::optional<PictureMemoryReservation> held;
    QImage image;

    Decode() = default;
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;
    ~Decode()
    {
        if (created)
            jpeg_destroy_decompress(&in);
        std::free(profile);
    }
};

// The scale Qt's reader decodes a JPEG at for a reduced size: the largest of 1/2, 1/4 and 1/8
// that still covers it.
unsigned int scaleDenominator(const jpeg_decompress_struct& in, const QSize& scaledSize)
{
    // An invalid or empty size means full scale.
    if (!scaledSize.isValid() || scaledSize.isEmpty())
        return 1;
    // Integer division rounds down. For example, 6000 x 4000 for 1600 x 1066 gives min(3, 3) = 3,
    // so 1/2, decoding 3000 x 2000.
    const JDIMENSION reduction =
        std::min(in.image_width / JDIMENSION(scaledSize.width()), in.image_height / JDIMENSION(scaledSize.height()));
    return reduction >= 8 ? 8 : reduction >= 4 ? 4 : reduction >= 2 ? 2 : 1;
}

// False on any libjpeg error or cancellation, on a component count it cannot show, or when the
// bitmap would exceed largestBytes.
bool decode(Decode& job, QIODevice& device, const QSize& scaledSize, qint64 largestBytes)
{
    jpeg_decompress_struct& in = job.in;
    installErrors(job.errors);
    in.err = &job.errors;
    if (setjmp(job.errors.jump))
        return false;
    jpeg_CreateDecompress(&in, JPEG_LIB_VERSION, sizeof(in));
    job.created = true;
    // Bytes held in memory are read where they are.
    if (const auto* held = qobject_cast<const QBuffer*>(&device)) {
        const QByteArray& bytes = held->data();
        const qint64 at = std::clamp<qint64>(held->pos(), 0, bytes.size());
        jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(bytes.constData()) + at,
                     static_cast<unsigned long>(bytes.size() - at));
    } else {
        job.source.attach(in, device);
    }
    // Keeps APP2 markers of up to 0xFFFF bytes so that jpeg_read_icc_profile() can join the
    // profile's pieces.
    jpeg_save_markers(&in, JPEG_APP0 + 2, 0xFFFF); // the colour profile
    jpeg_read_header(&in, TRUE);
    // Nothing of C++ that needs destroying is made on this frame below: a jump back to the
    // setjmp() above would pass over it.
    jpeg_read_icc_profile(&in, &job.profile, &job.profileLength);
    if (job.profile)
        job.profileBytes = QByteArray(reinterpret_cast<const char*>(job.profile), qsizetype(job.profileLength));
    QImage::Format format = QImage::Format_RGB32;
    int bytesPerPixel = 4;
    if (storesInk(in)) {
        in.out_color_space = JCS_CMYK;
        // Files with an Adobe marker are taken to store inverted ink.
        job.ink = std::make_unique<InkColours>(job.profileBytes, in.saw_Adobe_marker != FALSE);
    } else if (in.num_components == 1) {
        in.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        bytesPerPixel = 1;
    } else if (in.num_components == 3) {
        // QImage's 32-bit pixels in memory, the fourth byte opaque.
        in.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    } else {
        // Two components, or four that are not CMYK or YCCK.
        return false;
    }
    in.scale_num = 1;
    in.scale_denom = scaleDenominator(in, scaledSize);
    jpeg_calc_output_dimensions(&in);
    const qint64 pixels = qint64(in.output_width) * in.output_height;
    // Only the output bitmap counts against largestBytes; zero or less sets no limit. For example,
    // 6000 x 4000 in RGB32 is 96,000,000 bytes.
    if (largestBytes > 0 && pixels * bytesPerPixel > largestBytes)
        return false;
    qint64 held = pixels * bytesPerPixel;
    // A multi-scan file keeps all its coefficients until output, so they are reserved as well: as
    // marks at an eighth, whole otherwise.
    if (jpeg_has_multiple_scans(&in)) {
        if (in.scale_denom == 8) {
            job.eighth.install(in);
            held += EighthScaleCoefficients::bytesFor(in);
        } else {
            held += EighthScaleCoefficients::fullBytesFor(in);
        }
    }
    // Reserved before jpeg_start_decompress(), which allocates them and reads a multi-scan file's
    // input.
    job.held.emplace(held);
    jpeg_start_decompress(&in);
    job.image = QImage(int(in.output_width), int(in.output_height), format);
    // A bitmap that could not be allocated takes the same error path as libjpeg's own lack of
    // memory.
    if (job.image.isNull())
        failWith(reinterpret_cast<j_common_ptr>(&in), JERR_OUT_OF_MEMORY);
    if (job.ink)
        job.inkRow = std::make_unique_for_overwrite<JSAMPLE[]>(std::size_t(in.output_width) * 4);
    while (in.output_scanline < in.output_height) {
        const int y = int(in.output_scanline);
        // Ink rows are decoded into a side buffer of four bytes a pixel and then converted; other
        // rows go straight into the bitmap.
        JSAMPROW row = job.ink ? job.inkRow.get() : job.image.scanLine(y);
        if (jpeg_read_scanlines(&in, &row, 1) != 1)
            break;
        if (job.ink)
            job.ink->toRgb32(row, reinterpret_cast<QRgb*>(job.image.scanLine(y)), int(in.output_width));
    }
    jpeg_finish_decompress(&in);
    // Ink pixels are already in sRGB after conversion, so only other pictures carry their profile.
    if (!job.ink && !job.profileBytes.isEmpty())
        job.image.setColorSpace(QColorSpace::fromIccProfile(job.profileBytes));
    return true;
}

} // namespace

// Rewinds to the start; false when the seek or the header read fails. The descriptor is left after
// the header.
bool fileStoresInk(int fd)
{
    Header job;
    return ::lseek(fd, 0, SEEK_SET) == 0 && readHeader(job, fd) && storesInk(job.in);
}

QImage decodedJpeg(QIODevice& device, const QSize& scaledSize, qint64 largestBytes)
{
    Decode job;
    if (!decode(job, device, scaledSize, largestBytes))
        return {};
    // Taken out before `job` is destroyed; the reservation ends once libjpeg is done.
    QImage image = std::move(job.image);
    job.held.reset();
    // What 1/2, 1/4 or 1/8 left is smoothed to exactly `scaledSize`, for example 3000 x 2000 to
    // 1600 x 1066.
    if (scaledSize.isValid() && !scaledSize.isEmpty() && image.size() != scaledSize)
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace dw::jpeg
