#include "DWKit/gui/NSImage+DWTurnedFiles.h"

#include "DWKit/gui/NSImage+DWExtensions.h"
#include "DWKit/gui/NSImage+DWJpeg_p.h"
#include "DWKit/gui/PictureMemoryReservation.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/core/SystemError.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace dw {

namespace {

using jpeg::Errors;
using jpeg::failWith;
using jpeg::FileDestination;
using jpeg::FileSource;
using jpeg::installErrors;
using jpeg::messageOf;
using jpeg::Monitor;

// The samples of a turned JPEG are held once; this bounds them (a 4:2:0 picture of some 700
// megapixels, a 4:4:4 one of some 350), so that a header's claim never decides what is allocated.
constexpr qint64 kLargestTurnedSamples = qint64(1) << 30;
// The largest JPEG file read: a 200-megapixel picture at the best quality is well within it.
constexpr qint64 kLargestJpegFile = qint64(1) << 30;
// Pictures that Qt decodes are encoded at the kit's quality ("compression factor 0.8").
constexpr int kDecodedPictureQuality = 80;
// Output rows gathered at a time from a decoded picture: a turned picture's row is a column of the
// stored one, and 16 of them share each cache line read.
constexpr int kGatheredRows = 16;

// Where a pixel goes: x' = a x + b y, y' = c x + d y, then moved back into the picture. The eight
// quarter turns and mirrors of a rectangle, each its own inverse's transpose.
struct Turn
{
    int a = 1;
    int b = 0;
    int c = 0;
    int d = 1;

    bool swapsSides() const { return a == 0; }
    // This turn, then `next`.
    Turn then(const Turn& next) const
    {
        return {next.a * a + next.b * c, next.a * b + next.b * d, next.c * a + next.d * c, next.c * b + next.d * d};
    }
    static Turn clockwise() { return {0, -1, 1, 0}; }
    static Turn quarterTurns(int clockwiseQuarterTurns)
    {
        Turn turn;
        const int turns = ((clockwiseQuarterTurns % 4) + 4) % 4;
        for (int i = 0; i < turns; ++i)
            turn = turn.then(clockwise());
        return turn;
    }
    // What a reader does to show a picture stored so (mirrored and flipped, then turned a quarter
    // clockwise, as QImageIOHandler's transformations read).
    static Turn shown(QImageIOHandler::Transformations stored)
    {
        Turn turn;
        if (stored & QImageIOHandler::TransformationMirror)
            turn = turn.then({-1, 0, 0, 1});
        if (stored & QImageIOHandler::TransformationFlip)
            turn = turn.then({1, 0, 0, -1});
        if (stored & QImageIOHandler::TransformationRotate90)
            turn = turn.then(clockwise());
        return turn;
    }
};

// The turn laid on a plane of w x h samples: where its sample (x, y) goes, as an offset into the
// turned plane with `stride` samples a row.
struct PlaneTurn
{
    qint64 origin = 0; // the offset of the sample (0, 0)
    qint64 alongX = 0; // the offset's change when x grows by one
    qint64 alongY = 0; // ... when y grows by one

    PlaneTurn() = default;
    PlaneTurn(const Turn& turn, int w, int h, qint64 stride)
    {
        const qint64 x0 = (turn.a < 0 ? w - 1 : 0) + (turn.b < 0 ? h - 1 : 0);
        const qint64 y0 = (turn.c < 0 ? w - 1 : 0) + (turn.d < 0 ? h - 1 : 0);
        origin = y0 * stride + x0;
        alongX = turn.c * stride + turn.a;
        alongY = turn.d * stride + turn.b;
    }
};

// Copies `rows` rows of `width` samples (`from`: the first sample of each) to where the turn puts
// them, a strip of columns at a time, so that rows turned into columns fill each cache line of
// the target together.
template<typename Sample>
void layTurned(const Sample* const* from, int rows, int firstRow, int width, Sample* to, const PlaneTurn& turn)
{
    constexpr int kStrip = 64;
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int x1 = std::min(width, x0 + kStrip);
        for (int r = 0; r < rows; ++r) {
            const Sample* source = from[r];
            Sample* target = to + turn.origin + (firstRow + r) * turn.alongY;
            for (int x = x0; x < x1; ++x)
                target[x * turn.alongX] = source[x];
        }
    }
}

// One component's samples, turned: `width` x `height` of them in rows of `stride`, with `rows`
// rows in all (whole blocks and whole rows of blocks of the encoder's, its edges repeated).
struct Plane
{
    int width = 0;
    int height = 0;
    int stride = 0;
    int rows = 0;
    int horizontalSampling = 1;
    int verticalSampling = 1;
    int quantTable = 0;
    std::unique_ptr<JSAMPLE[]> samples;

    JSAMPLE* row(int y) { return samples.get() + qint64(std::min(y, rows - 1)) * stride; }
};

// A decoded picture being encoded turned: all that libjpeg's jump out of the encoder may pass over.
struct TurnedImage
{
    jpeg_compress_struct out{};
    Errors errors;
    FileDestination destination;
    bool encoding = false;
    int width = 0; // turned
    int height = 0;
    const quint32* pixels = nullptr;
    PlaneTurn from; // where each turned pixel comes from
    std::vector<quint32> band;
    std::array<JSAMPROW, kGatheredRows> rows{};

    TurnedImage(const QImage& picture, const Turn& turn)
        : width(turn.swapsSides() ? picture.height() : picture.width()),
          height(turn.swapsSides() ? picture.width() : picture.height()),
          pixels(reinterpret_cast<const quint32*>(picture.constBits())),
          // The inverse of a turn is its transpose.
          from(Turn{turn.a, turn.c, turn.b, turn.d}, width, height, picture.bytesPerLine() / 4),
          band(std::size_t(width) * kGatheredRows)
    {
        for (int r = 0; r < kGatheredRows; ++r)
            rows[std::size_t(r)] = reinterpret_cast<JSAMPROW>(band.data() + std::size_t(r) * std::size_t(width));
    }
    TurnedImage(const TurnedImage&) = delete;
    TurnedImage& operator=(const TurnedImage&) = delete;
    ~TurnedImage()
    {
        if (encoding)
            jpeg_destroy_compress(&out);
    }
};

// Writes the picture (32-bit, opaque) turned, gathering each band of turned rows from it.
bool writeTurnedImage(TurnedImage& job, int fd, QString* reason)
{
    jpeg_compress_struct& out = job.out;
    installErrors(job.errors);
    out.err = &job.errors;
    if (setjmp(job.errors.jump)) {
        *reason = job.destination.error != 0 ? systemErrorText(job.destination.error)
                                             : messageOf(reinterpret_cast<j_common_ptr>(&out));
        return false;
    }
    jpeg_CreateCompress(&out, JPEG_LIB_VERSION, sizeof(out));
    job.encoding = true;
    job.destination.attach(out, fd);
    out.image_width = JDIMENSION(job.width);
    out.image_height = JDIMENSION(job.height);
    out.input_components = 4;
    // QImage's 32-bit pixels in memory.
    out.in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, kDecodedPictureQuality, TRUE);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < out.image_height) {
        const int first = int(out.next_scanline);
        const int count = std::min(kGatheredRows, job.height - first);
        for (int x = 0; x < job.width; ++x) {
            const quint32* source = job.pixels + job.from.origin + x * job.from.alongX + first * job.from.alongY;
            quint32* target = job.band.data() + x;
            for (int r = 0; r < count; ++r)
                target[std::size_t(r) * std::size_t(job.width)] = source[r * job.from.alongY];
        }
        jpeg_write_scanlines(&out, job.rows.data(), JDIMENSION(count));
    }
    jpeg_finish_compress(&out);
    return true;
}

bool writeFile(const QString& target, bool flushed, const FileWriter& write, QString* error)
{
    return flushed ? writeFileAtomically(target, write, error) : writeCopyAtomically(target, write, error);
}

TurnedPictureFile notWritten(TurnedPictureFile outcome, const QString& error)
{
    consoleWrite(error);
    outcome.problem = TurnedPictureFile::Problem::NotWritten;
    outcome.reason = error;
    return outcome;
}

TurnedPictureFile writeDecoded(const QImage& decoded, const Turn& turn, const QString& target, bool flushed)
{
    TurnedPictureFile outcome;
    outcome.size = decoded.size();
    // JPEG has no transparency: transparent parts are shown on white, as the kit writes them.
    QImage picture;
    if (decoded.hasAlphaChannel()) {
        picture = QImage(decoded.size(), QImage::Format_RGB32);
        if (picture.isNull()) {
            outcome.problem = TurnedPictureFile::Problem::NoMemory;
            return outcome;
        }
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawImage(QPointF(0, 0), decoded);
    } else {
        picture = decoded.convertToFormat(QImage::Format_RGB32);
        if (picture.isNull()) {
            outcome.problem = TurnedPictureFile::Problem::NoMemory;
            return outcome;
        }
    }
    QString error;
    TurnedImage job(picture, turn);
    const auto write = [&job](int fd, QString* reason) { return writeTurnedImage(job, fd, reason); };
    if (!writeFile(target, flushed, write, &error))
        return notWritten(outcome, error);
    return outcome;
}

// A JPEG's samples turned, and what its encoding keeps of the picture's own.
struct TurnedJpeg
{
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    Errors inErrors;
    Errors outErrors;
    FileSource source;
    FileDestination destination;
    Monitor reading;
    Monitor writing;
    bool decoding = false;
    bool encoding = false;

    int width = 0; // turned
    int height = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    bool adobeMarker = false;
    std::vector<Plane> planes;
    std::optional<PictureMemoryReservation> held;
    std::array<std::optional<std::array<UINT16, DCTSIZE2>>, NUM_QUANT_TBLS> quantTables;
    bool hasDensity = false;
    UINT8 densityUnit = 0;
    UINT16 xDensity = 1;
    UINT16 yDensity = 1;
    JOCTET* profile = nullptr; // libjpeg's, freed with free()
    unsigned profileLength = 0;
    // The rows of blocks the decoder hands over and the encoder takes, per component: held here,
    // made before libjpeg may jump out of the functions that fill them.
    std::vector<std::unique_ptr<JSAMPLE[]>> bands;
    std::vector<std::vector<JSAMPROW>> bandRows;
    std::vector<JSAMPARRAY> band;
    std::vector<int> nextRow;
    std::vector<PlaneTurn> turns;

    TurnedPictureFile outcome;

    TurnedJpeg() = default;
    TurnedJpeg(const TurnedJpeg&) = delete;
    TurnedJpeg& operator=(const TurnedJpeg&) = delete;
    ~TurnedJpeg()
    {
        if (decoding)
            jpeg_destroy_decompress(&in);
        if (encoding)
            jpeg_destroy_compress(&out);
        std::free(profile);
    }
};

// The parts of a turn's progress: a picture of several scans is rewritten first.
struct Stages
{
    double rewrite = 0; // the end of the rewrite
    double read = 0.6;  // the end of the reading
};

enum class Read {
    Turned,
    // Stored in several scans (progressive): rewritten as one scan first.
    SeveralScans,
    // Stored in ink, asked for in sRGB: decoded.
    Ink,
    // Of other components than grey, colour or ink: left to Qt's reader.
    NotPlanes,
    Failed,
};

void tellStopped(TurnedPictureFile& outcome)
{
    outcome.problem = TurnedPictureFile::Problem::Stopped;
    outcome.reason.clear();
}

// Reads the stored samples of the JPEG open as `fd` into `job.planes`, each turned by `turn`.
Read readTurnedSamples(TurnedJpeg& job, int fd, const Turn& turn, const TurnOptions& options, const Stages& stages)
{
    jpeg_decompress_struct& in = job.in;
    installErrors(job.inErrors);
    in.err = &job.inErrors;
    if (setjmp(job.inErrors.jump)) {
        if (job.reading.stopped) {
            tellStopped(job.outcome);
        } else if (job.outcome.problem == TurnedPictureFile::Problem::None) {
            job.outcome.problem = TurnedPictureFile::Problem::Unreadable;
            job.outcome.reason = messageOf(reinterpret_cast<j_common_ptr>(&in));
        }
        return Read::Failed;
    }
    jpeg_CreateDecompress(&in, JPEG_LIB_VERSION, sizeof(in));
    job.decoding = true;
    job.source.attach(in, fd);
    job.reading.progress = options.progress;
    job.reading.stop = options.stop;
    job.reading.from = stages.rewrite;
    job.reading.to = stages.read;
    job.reading.attach(reinterpret_cast<j_common_ptr>(&in));
    jpeg_save_markers(&in, JPEG_APP0 + 2, 0xFFFF); // the colour profile
    jpeg_read_header(&in, TRUE);

    const bool planar =
        (in.num_components == 1 && in.jpeg_color_space == JCS_GRAYSCALE) ||
        (in.num_components == 3 && (in.jpeg_color_space == JCS_YCbCr || in.jpeg_color_space == JCS_RGB)) ||
        jpeg::storesInk(in);
    if (!planar || in.data_precision != 8)
        return Read::NotPlanes;
    if (jpeg_has_multiple_scans(&in))
        return Read::SeveralScans;
    if (jpeg::storesInk(in) && options.inkInSRGB)
        return Read::Ink;
    job.colourSpace = in.jpeg_color_space;
    job.adobeMarker = in.saw_Adobe_marker != FALSE;
    job.width = turn.swapsSides() ? int(in.image_height) : int(in.image_width);
    job.height = turn.swapsSides() ? int(in.image_width) : int(in.image_height);

    // The turned picture's blocks: a component's sampling turns with it, and each plane holds
    // whole rows of blocks of the encoder's interleaved rows (their edges filled in below).
    int largestVertical = 1;
    for (int i = 0; i < in.num_components; ++i) {
        const int vertical = turn.swapsSides() ? in.comp_info[i].h_samp_factor : in.comp_info[i].v_samp_factor;
        largestVertical = std::max(largestVertical, vertical);
    }
    const int rowsOfBlocks = (job.height + largestVertical * DCTSIZE - 1) / (largestVertical * DCTSIZE);
    qint64 samples = 0;
    job.planes.resize(std::size_t(in.num_components));
    for (int i = 0; i < in.num_components; ++i) {
        const jpeg_component_info& stored = in.comp_info[i];
        Plane& plane = job.planes[std::size_t(i)];
        plane.horizontalSampling = turn.swapsSides() ? stored.v_samp_factor : stored.h_samp_factor;
        plane.verticalSampling = turn.swapsSides() ? stored.h_samp_factor : stored.v_samp_factor;
        plane.quantTable = stored.quant_tbl_no;
        plane.width = int(turn.swapsSides() ? stored.downsampled_height : stored.downsampled_width);
        plane.height = int(turn.swapsSides() ? stored.downsampled_width : stored.downsampled_height);
        const int blocksAcross = (plane.width + plane.horizontalSampling * DCTSIZE - 1) /
                                 (plane.horizontalSampling * DCTSIZE) * plane.horizontalSampling;
        plane.stride = blocksAcross * DCTSIZE;
        plane.rows = rowsOfBlocks * plane.verticalSampling * DCTSIZE;
        samples += qint64(plane.stride) * plane.rows;
    }
    if (samples > kLargestTurnedSamples) {
        job.outcome.problem = TurnedPictureFile::Problem::TooLarge;
        job.outcome.largest = kLargestTurnedSamples * in.image_width / samples * in.image_height;
        return Read::Failed;
    }
    job.held.emplace(samples, options.stop);
    if (!*job.held) {
        tellStopped(job.outcome);
        return Read::Failed;
    }
    try {
        for (Plane& plane : job.planes)
            plane.samples =
                std::make_unique_for_overwrite<JSAMPLE[]>(std::size_t(plane.stride) * std::size_t(plane.rows));
    } catch (const std::bad_alloc&) {
        job.planes.clear(); // given back before it is told
        job.outcome.problem = TurnedPictureFile::Problem::NoMemory;
        return Read::Failed;
    }
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        if (const JQUANT_TBL* table = in.quant_tbl_ptrs[t]) {
            std::array<UINT16, DCTSIZE2> values{};
            // A turn that swaps the sides swaps the frequencies across and down.
            for (int k = 0; k < DCTSIZE2; ++k)
                values[std::size_t(k)] = table->quantval[turn.swapsSides() ? (k % DCTSIZE) * DCTSIZE + k / DCTSIZE : k];
            job.quantTables[std::size_t(t)] = values;
        }
    }
    if (in.saw_JFIF_marker && in.density_unit != 0) {
        job.hasDensity = true;
        job.densityUnit = in.density_unit;
        job.xDensity = turn.swapsSides() ? in.Y_density : in.X_density;
        job.yDensity = turn.swapsSides() ? in.X_density : in.Y_density;
    }
    jpeg_read_icc_profile(&in, &job.profile, &job.profileLength);

    in.raw_data_out = TRUE;
    jpeg_start_decompress(&in);
    // One row of blocks of each component at a time, as the decoder gives them.
    auto& bandRows = job.bandRows;
    auto& bands = job.bands;
    auto& band = job.band;
    auto& nextRow = job.nextRow;
    auto& turns = job.turns;
    bandRows.resize(std::size_t(in.num_components));
    bands.resize(std::size_t(in.num_components));
    band.resize(std::size_t(in.num_components));
    nextRow.assign(std::size_t(in.num_components), 0);
    for (int i = 0; i < in.num_components; ++i) {
        const jpeg_component_info& stored = in.comp_info[i];
        const std::size_t width = std::size_t(stored.width_in_blocks) * std::size_t(stored.DCT_scaled_size);
        const int rows = stored.v_samp_factor * stored.DCT_scaled_size;
        bands[std::size_t(i)] = std::make_unique_for_overwrite<JSAMPLE[]>(width * std::size_t(rows));
        for (int r = 0; r < rows; ++r)
            bandRows[std::size_t(i)].push_back(bands[std::size_t(i)].get() + std::size_t(r) * width);
        band[std::size_t(i)] = bandRows[std::size_t(i)].data();
        turns.emplace_back(turn, int(stored.downsampled_width), int(stored.downsampled_height),
                           job.planes[std::size_t(i)].stride);
    }
    const auto linesAtOnce = JDIMENSION(in.max_v_samp_factor * in.min_DCT_scaled_size);
    while (in.output_scanline < in.output_height) {
        job.reading.tell(job.reading.from +
                         (job.reading.to - job.reading.from) * double(in.output_scanline) / double(in.output_height));
        if (jpeg_read_raw_data(&in, band.data(), linesAtOnce) == 0)
            break;
        for (int i = 0; i < in.num_components; ++i) {
            const jpeg_component_info& stored = in.comp_info[i];
            const int first = nextRow[std::size_t(i)];
            const int rows =
                std::min(stored.v_samp_factor * stored.DCT_scaled_size, int(stored.downsampled_height) - first);
            if (rows > 0) {
                layTurned<JSAMPLE>(bandRows[std::size_t(i)].data(), rows, first, int(stored.downsampled_width),
                                   job.planes[std::size_t(i)].samples.get(), turns[std::size_t(i)]);
            }
            nextRow[std::size_t(i)] = first + stored.v_samp_factor * stored.DCT_scaled_size;
        }
    }
    jpeg_finish_decompress(&in);

    // The encoder's blocks beyond the picture's edge repeat its last samples, as an encoder pads
    // them: what would be left there shows in the edge's blocks.
    for (Plane& plane : job.planes) {
        for (int y = 0; y < plane.height; ++y) {
            JSAMPLE* row = plane.row(y);
            std::fill(row + plane.width, row + plane.stride, row[plane.width - 1]);
        }
        for (int y = plane.height; y < plane.rows; ++y)
            std::memcpy(plane.row(y), plane.row(plane.height - 1), std::size_t(plane.stride));
    }
    return Read::Turned;
}

// Writes the turned samples as a JPEG of the picture's own components, sampling (turned),
// quantisation tables (turned) and colour profile.
bool writeTurnedSamples(TurnedJpeg& job, int fd, const TurnOptions& options, const Stages& stages, QString* reason)
{
    jpeg_compress_struct& out = job.out;
    installErrors(job.outErrors);
    out.err = &job.outErrors;
    if (setjmp(job.outErrors.jump)) {
        *reason = job.destination.error != 0 ? systemErrorText(job.destination.error)
                                             : messageOf(reinterpret_cast<j_common_ptr>(&out));
        return false;
    }
    jpeg_CreateCompress(&out, JPEG_LIB_VERSION, sizeof(out));
    job.encoding = true;
    job.destination.attach(out, fd);
    job.writing.progress = options.progress;
    job.writing.stop = options.stop;
    job.writing.info = reinterpret_cast<j_common_ptr>(&out);

    out.image_width = JDIMENSION(job.width);
    out.image_height = JDIMENSION(job.height);
    out.input_components = int(job.planes.size());
    out.in_color_space = job.colourSpace;
    jpeg_set_defaults(&out);
    jpeg_set_colorspace(&out, job.colourSpace);
    // Ink without Adobe's marker is not inverted: the marker would have readers invert it.
    if (job.colourSpace == JCS_CMYK)
        out.write_Adobe_marker = job.adobeMarker ? TRUE : FALSE;
    int largestVertical = 1;
    for (std::size_t i = 0; i < job.planes.size(); ++i) {
        const Plane& plane = job.planes[i];
        out.comp_info[i].h_samp_factor = plane.horizontalSampling;
        out.comp_info[i].v_samp_factor = plane.verticalSampling;
        out.comp_info[i].quant_tbl_no = plane.quantTable;
        largestVertical = std::max(largestVertical, plane.verticalSampling);
    }
    for (std::size_t t = 0; t < job.quantTables.size(); ++t) {
        if (!job.quantTables[t])
            continue;
        if (!out.quant_tbl_ptrs[t])
            out.quant_tbl_ptrs[t] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&out));
        std::copy(job.quantTables[t]->begin(), job.quantTables[t]->end(), out.quant_tbl_ptrs[t]->quantval);
        out.quant_tbl_ptrs[t]->sent_table = FALSE;
    }
    if (job.hasDensity) {
        out.density_unit = job.densityUnit;
        out.X_density = job.xDensity;
        out.Y_density = job.yDensity;
    }
    out.raw_data_in = TRUE;
    jpeg_start_compress(&out, TRUE);
    if (job.profile && job.profileLength > 0)
        jpeg_write_icc_profile(&out, job.profile, job.profileLength);

    auto& rows = job.bandRows;
    auto& image = job.band;
    rows.assign(job.planes.size(), {});
    image.assign(job.planes.size(), nullptr);
    for (std::size_t i = 0; i < job.planes.size(); ++i)
        rows[i].resize(std::size_t(job.planes[i].verticalSampling) * DCTSIZE);
    const int linesAtOnce = largestVertical * DCTSIZE;
    for (int line = 0; line < job.height; line += linesAtOnce) {
        job.writing.tell(stages.read + (1 - stages.read) * double(line) / double(job.height));
        const int blockRow = line / linesAtOnce;
        for (std::size_t i = 0; i < job.planes.size(); ++i) {
            Plane& plane = job.planes[i];
            const int count = plane.verticalSampling * DCTSIZE;
            for (int r = 0; r < count; ++r)
                rows[i][std::size_t(r)] = plane.row(blockRow * count + r);
            image[i] = rows[i].data();
        }
        jpeg_write_raw_data(&out, image.data(), JDIMENSION(linesAtOnce));
    }
    jpeg_finish_compress(&out);
    return true;
}

// A picture of several scans being rewritten as one of a single scan.
struct Rewrite
{
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    // One for both: an error of either jumps back to the same place.
    Errors errors;
    FileSource source;
    FileDestination destination;
    Monitor reading;
    Monitor writing;
    bool decoding = false;
    bool encoding = false;
    std::optional<PictureMemoryReservation> held;
    TurnedPictureFile outcome;

    Rewrite() = default;
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;
    ~Rewrite()
    {
        if (encoding)
            jpeg_destroy_compress(&out);
        if (decoding)
            jpeg_destroy_decompress(&in);
    }
};

// An unnamed file of this user's temporary folder, open for reading and writing; -1 when none
// can be made.
int unnamedTemporaryFile()
{
    const QByteArray folder = QFile::encodeName(paths::temporaryFolder());
    if (folder.isEmpty())
        return -1;
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, unnamed at once.
    QByteArray name = folder + "/.turn-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

// Rewrites the JPEG open as `fd` (of several scans) into `into` as one of a single scan from its
// coefficients, undecoded: the same picture, quantisation, sampling, colour profile and density.
bool rewriteInOneScan(Rewrite& job, int fd, int into, const TurnOptions& options, const Stages& stages)
{
    jpeg_decompress_struct& in = job.in;
    jpeg_compress_struct& out = job.out;
    installErrors(job.errors);
    in.err = &job.errors;
    out.err = &job.errors;
    if (setjmp(job.errors.jump)) {
        if (job.reading.stopped || job.writing.stopped) {
            tellStopped(job.outcome);
        } else if (job.outcome.problem == TurnedPictureFile::Problem::None) {
            job.outcome.problem = job.destination.error != 0 ? TurnedPictureFile::Problem::NotWritten
                                                             : TurnedPictureFile::Problem::Unreadable;
            job.outcome.reason = job.destination.error != 0 ? systemErrorText(job.destination.error)
                                                            : messageOf(reinterpret_cast<j_common_ptr>(&in));
        }
        return false;
    }
    jpeg_CreateDecompress(&in, JPEG_LIB_VERSION, sizeof(in));
    job.decoding = true;
    job.source.attach(in, fd);
    job.reading.progress = options.progress;
    job.reading.stop = options.stop;
    job.reading.to = stages.rewrite * 0.7;
    job.reading.attach(reinterpret_cast<j_common_ptr>(&in));
    jpeg_save_markers(&in, JPEG_APP0 + 2, 0xFFFF); // the colour profile
    jpeg_read_header(&in, TRUE);
    const qint64 coefficients = jpeg::EighthScaleCoefficients::fullBytesFor(in);
    // libjpeg holds them all while it reads them, and as many samples would not be more.
    if (coefficients > kLargestTurnedSamples * 2) {
        job.outcome.problem = TurnedPictureFile::Problem::TooLarge;
        job.outcome.largest = kLargestTurnedSamples * 2 * in.image_width / coefficients * in.image_height;
        return false;
    }
    job.held.emplace(coefficients, options.stop);
    if (!*job.held) {
        tellStopped(job.outcome);
        return false;
    }
    jvirt_barray_ptr* stored = jpeg_read_coefficients(&in);

    jpeg_CreateCompress(&out, JPEG_LIB_VERSION, sizeof(out));
    job.encoding = true;
    job.destination.attach(out, into);
    job.writing.progress = options.progress;
    job.writing.stop = options.stop;
    job.writing.from = job.reading.to;
    job.writing.to = stages.rewrite;
    job.writing.attach(reinterpret_cast<j_common_ptr>(&out));
    jpeg_copy_critical_parameters(&in, &out);
    // Ink without Adobe's marker is not inverted: the marker would have readers invert it.
    if (in.jpeg_color_space == JCS_CMYK)
        out.write_Adobe_marker = in.saw_Adobe_marker;
    jpeg_write_coefficients(&out, stored);
    for (jpeg_saved_marker_ptr marker = in.marker_list; marker; marker = marker->next)
        jpeg_write_marker(&out, marker->marker, marker->data, marker->data_length);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    return true;
}

// The turn of a JPEG by its stored samples, or nothing when it is to be decoded (`*decode` says
// from which file: the picture's own, or its rewrite in one scan).
std::optional<TurnedPictureFile> turnedJpeg(const QString& source, const Turn& turn, const QString& target,
                                            const TurnOptions& options, const TurnedPictureFile& measured,
                                            int* decodeFrom)
{
    QString openError;
    const int fd = openRegularFile(source, kLargestJpegFile, &openError);
    if (fd < 0) {
        TurnedPictureFile outcome = measured;
        outcome.problem = TurnedPictureFile::Problem::Unreadable;
        outcome.reason = openError;
        return outcome;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    Stages stages;
    int samplesFrom = fd;
    int rewritten = -1;
    const auto closingRewrite = qScopeGuard([&rewritten] {
        if (rewritten >= 0)
            ::close(rewritten);
    });
    for (;;) {
        TurnedJpeg job;
        job.outcome = measured;
        switch (readTurnedSamples(job, samplesFrom, turn, options, stages)) {
        case Read::Failed:
            return job.outcome;
        case Read::Turned: {
            QString error;
            const auto write = [&job, &options, &stages](int out, QString* reason) {
                return writeTurnedSamples(job, out, options, stages, reason);
            };
            const bool written = writeFile(target, options.flushed, write, &error);
            if (job.writing.stopped) {
                TurnedPictureFile outcome = measured;
                tellStopped(outcome);
                return outcome;
            }
            if (!written)
                return notWritten(measured, error);
            return measured;
        }
        case Read::SeveralScans: {
            if (rewritten >= 0)
                return std::nullopt; // one scan still: leave it to Qt's reader
            rewritten = unnamedTemporaryFile();
            if (rewritten < 0)
                return notWritten(measured,
                                  QStringLiteral("no temporary file for %1: %2").arg(source, systemErrorText(errno)));
            stages = {0.45, 0.8};
            Rewrite rewrite;
            rewrite.outcome = measured;
            if (::lseek(fd, 0, SEEK_SET) != 0 || !rewriteInOneScan(rewrite, fd, rewritten, options, stages))
                return rewrite.outcome;
            if (::lseek(rewritten, 0, SEEK_SET) != 0)
                return notWritten(measured, systemErrorText(errno));
            samplesFrom = rewritten;
            continue;
        }
        case Read::Ink:
            if (::lseek(samplesFrom, 0, SEEK_SET) != 0)
                return notWritten(measured, systemErrorText(errno));
            *decodeFrom = ::dup(samplesFrom);
            return std::nullopt;
        case Read::NotPlanes:
            return std::nullopt;
        }
    }
}

} // namespace

TurnedPictureFile writeTurnedPicture(const QImage& picture, int clockwiseQuarterTurns, const QString& target,
                                     bool flushed)
{
    if (picture.isNull()) {
        TurnedPictureFile outcome;
        outcome.problem = TurnedPictureFile::Problem::Unreadable;
        return outcome;
    }
    return writeDecoded(convertedToSRGB(picture), Turn::quarterTurns(clockwiseQuarterTurns), target, flushed);
}

TurnedPictureFile writeTurnedPictureFile(const QString& source, int clockwiseQuarterTurns, const QString& target,
                                         const TurnOptions& options)
{
    TurnedPictureFile outcome;
    QImageReader header(source);
    header.setAutoTransform(true);
    if (!header.canRead()) {
        outcome.problem = TurnedPictureFile::Problem::Unreadable;
        return outcome;
    }
    const QImageIOHandler::Transformations stored = header.transformation();
    QSize size = header.size();
    if (size.isValid() && (stored & QImageIOHandler::TransformationRotate90))
        size.transpose();
    outcome.size = size;
    const Turn shown = Turn::shown(stored);
    const Turn turn = shown.then(Turn::quarterTurns(clockwiseQuarterTurns));

    if (header.format() == "jpeg" && header.imageCount() <= 1) {
        int decodeFrom = -1;
        if (std::optional<TurnedPictureFile> turned = turnedJpeg(source, turn, target, options, outcome, &decodeFrom))
            return *turned;
        if (decodeFrom >= 0) {
            // Ink in sRGB: decoded whole as stored (within the bound of a turn's samples), then
            // turned as it is seen and asked.
            QFile file;
            if (!file.open(decodeFrom, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                ::close(decodeFrom);
                outcome.problem = TurnedPictureFile::Problem::Unreadable;
                return outcome;
            }
            const QImage decoded = jpeg::decodedJpeg(file, QSize(), kLargestTurnedSamples);
            if (decoded.isNull()) {
                const qint64 largest = kLargestTurnedSamples / 4;
                if (size.isValid() && qint64(size.width()) * size.height() > largest) {
                    outcome.problem = TurnedPictureFile::Problem::TooLarge;
                    outcome.largest = largest;
                } else {
                    outcome.problem = TurnedPictureFile::Problem::Unreadable;
                }
                return outcome;
            }
            TurnedPictureFile written = writeDecoded(decoded, turn, target, options.flushed);
            written.size = outcome.size;
            return written;
        }
    }

    // Decoded upright, in sRGB, by Qt's reader within its allocation limit.
    const QImage decoded = imageWithContentsOfFile(source);
    if (decoded.isNull()) {
        const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
        const qint64 largest = qint64(QImageReader::allocationLimit()) * 1024 * 1024 / 4;
        if (QImageReader::allocationLimit() > 0 && pixels > largest) {
            outcome.problem = TurnedPictureFile::Problem::TooLarge;
            outcome.largest = largest;
        } else {
            outcome.problem = TurnedPictureFile::Problem::Unreadable;
        }
        return outcome;
    }
    TurnedPictureFile written =
        writeDecoded(decoded, Turn::quarterTurns(clockwiseQuarterTurns), target, options.flushed);
    if (outcome.size.isValid())
        written.size = outcome.size;
    return written;
}

} // namespace dw
