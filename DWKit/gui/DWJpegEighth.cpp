#include "DWKit/gui/DWJpegEighth.h"

#include <QColorSpace>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dw {

namespace {

// One code of a table is looked up in one step when it is no longer than this.
constexpr int kLookBits = 10;
// The coefficients after a block's first are skipped through a table of this many bits: one step
// takes every code (with the bits that follow it) that lies whole within them, two or three of a
// camera's picture on average.
constexpr int kGroupBits = 12;
// The table gives a block end as a step past the last coefficient.
constexpr int kPastTheBlock = 64;
// Zero bytes given past the end of an interval's data before it counts as cut short: a refill looks
// eight bytes ahead, and a block reads at most about 250.
constexpr int kOverrunAllowed = 64;

struct HuffmanTable
{
    bool defined = false;
    std::array<int, 17> maxCode{};     // the largest code of each length, -1 for none
    std::array<int, 17> valueOffset{}; // the value index of a code of that length, less the code
    std::array<std::uint8_t, 256> values{};
    int valueCount = 0;
    // For the next kLookBits bits: the code's length | its value << 8; 0 when the code is longer.
    std::array<std::uint16_t, 1 << kLookBits> look{};
    // AC tables, for the next kGroupBits bits: bits taken | steps << 8 | ends the block << 15 |
    // the first code's bits << 16 | its steps << 24; 0 when the first code is longer.
    std::array<std::uint32_t, 1 << kGroupBits> group{};
};

struct Component
{
    int id = 0;
    int h = 1;
    int v = 1;
    int quantTable = 0;
    int dcTable = 0;
    int acTable = 0;
};

bool buildTable(HuffmanTable& table, const std::uint8_t* counts, const std::uint8_t* values, int valueCount, bool ac)
{
    table = HuffmanTable();
    std::array<int, 257> lengths{};
    std::array<int, 257> codes{};
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        table.maxCode[length] = -1;
        if (counts[length - 1] > 0)
            table.valueOffset[length] = index - code;
        for (int i = 0; i < counts[length - 1]; ++i) {
            lengths[index] = length;
            codes[index] = code++;
            ++index;
        }
        if (counts[length - 1] > 0)
            table.maxCode[length] = code - 1;
        // More codes than the length has room for: no prefix code.
        if (code > (1 << length))
            return false;
        code <<= 1;
    }
    table.valueCount = valueCount;
    std::memcpy(table.values.data(), values, std::size_t(valueCount));
    for (int i = 0; i < valueCount; ++i) {
        if (lengths[i] > kLookBits)
            continue;
        const int spare = kLookBits - lengths[i];
        const auto entry = std::uint16_t(lengths[i] | values[i] << 8);
        std::fill_n(table.look.begin() + (codes[i] << spare), 1 << spare, entry);
    }
    if (ac) {
        for (std::uint32_t bits = 0; bits < (1u << kGroupBits); ++bits) {
            int taken = 0;
            int steps = 0;
            bool ends = false;
            std::uint32_t first = 0;
            while (taken < kGroupBits) {
                const std::uint32_t window = (bits << taken) & ((1u << kGroupBits) - 1);
                const std::uint16_t found = table.look[window >> (kGroupBits - kLookBits)];
                const int length = found & 0xFF;
                if (found == 0 || length > kGroupBits - taken)
                    break;
                const int value = found >> 8;
                const int extra = value & 15;
                const int run = value >> 4;
                const bool endOfBlock = extra == 0 && run != 15;
                const int step = endOfBlock ? kPastTheBlock : extra == 0 ? 16 : run + 1;
                if (taken == 0)
                    first = std::uint32_t(length + extra) << 16 | std::uint32_t(step) << 24;
                else if (!endOfBlock && steps + step > kPastTheBlock)
                    break;
                taken += length + extra;
                if (endOfBlock) {
                    ends = true;
                    break;
                }
                steps += step;
            }
            if (taken > 0)
                table.group[bits] =
                    std::uint32_t(taken) | std::uint32_t(steps) << 8 | std::uint32_t(ends) << 15 | first;
        }
    }
    table.defined = true;
    return true;
}

// The file's bytes: all of them at once, or a part at a time from a reader, so that a camera's
// picture is never held whole and each part is decoded while it is still in the processor's cache.
class Source
{
public:
    explicit Source(QByteArrayView whole)
        : next(reinterpret_cast<const std::uint8_t*>(whole.data())), end(next + whole.size())
    {}
    Source(qint64 size, const JpegBytes& read)
        : m_read(&read), m_left(std::max<qint64>(size, 0)),
          m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kPartBytes))
    {
        next = end = m_buffer.get();
    }

    // More bytes after those from `next` on, which are kept: one read's worth, as many as fit in a
    // part from a file. False when none come (the end of the data, or a read that failed, which
    // then counts as the end).
    bool refill()
    {
        const auto kept = std::size_t(end - next);
        if (!m_read || m_left == 0 || kept == kPartBytes)
            return false;
        std::memmove(m_buffer.get(), next, kept);
        next = m_buffer.get();
        end = next + kept;
        const qint64 room = std::min<qint64>(qint64(kPartBytes - kept), m_left);
        const qint64 got = (*m_read)(reinterpret_cast<char*>(m_buffer.get() + kept), room);
        if (got <= 0 || got > room) {
            m_left = 0;
            return false;
        }
        end += got;
        m_left -= got;
        return true;
    }
    // At least `count` bytes from `next` on (no more than a part); false when the data ends first.
    bool ensure(std::size_t count)
    {
        while (std::size_t(end - next) < count) {
            if (!refill())
                return false;
        }
        return true;
    }
    // What is left of the data from `next` on, read or not.
    qint64 remaining() const { return qint64(end - next) + m_left; }

    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;

private:
    // A part holds the longest segment of a header (64 KB) whole.
    static constexpr std::size_t kPartBytes = std::size_t(256) << 10;
    const JpegBytes* m_read = nullptr;
    qint64 m_left = 0;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};

// Reads the entropy-coded data straight from the file's bytes. A 0xFF there is followed either by
// a stuffed zero, which is taken out, or by a marker, where the data of a restart interval or of
// the picture ends: from there on the reader gives zero bits and counts them.
class BitReader
{
public:
    explicit BitReader(Source& source) : m_source(source), m_next(source.next), m_end(source.end) {}

    // At least 56 bits on hand afterwards.
    void fill()
    {
        if (!fillFromWord())
            fillSlowly();
    }
    std::uint32_t peek(int n) const { return std::uint32_t(m_bits >> (64 - n)); }
    void drop(int n)
    {
        m_bits <<= n;
        m_count -= n;
    }
    int count() const { return m_count; }
    // Zero bytes given past the data so far.
    int bytesPastTheData() const { return m_zeroBytes; }
    // Past the restart marker `number` (0 to 7) that ends the interval, its leftover bits dropped;
    // false when that marker does not come next.
    bool restart(int number)
    {
        m_bits = 0;
        m_count = 0;
        m_zeroBytes = 0;
        m_atMarker = false;
        // Bytes of a damaged interval's end are passed over up to its marker.
        while (onHand(2) && !(m_next[0] == 0xFF && m_next[1] != 0x00))
            ++m_next;
        while (onHand(2) && m_next[1] == 0xFF)
            ++m_next; // fill bytes before the marker
        if (!onHand(2) || m_next[1] != 0xD0 + number)
            return false;
        m_next += 2;
        return true;
    }

private:
    // The next eight bytes in one step when none of them is 0xFF, as nearly always.
    bool fillFromWord()
    {
        if (m_end - m_next < 8)
            return false;
        std::uint64_t word;
        std::memcpy(&word, m_next, sizeof word);
        const std::uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0)
            return false;
        m_bits |= qFromBigEndian(word) >> m_count;
        m_next += (63 - m_count) >> 3;
        m_count |= 56;
        return true;
    }
    // At least `count` bytes on hand when the data has them, the part read so far refilled.
    bool onHand(std::ptrdiff_t count)
    {
        if (m_end - m_next >= count)
            return true;
        m_source.next = m_next;
        const bool enough = m_source.ensure(std::size_t(count));
        m_next = m_source.next;
        m_end = m_source.end;
        return enough;
    }
    void fillSlowly()
    {
        if (!m_atMarker && onHand(8) && fillFromWord())
            return;
        while (m_count <= 56) {
            std::uint8_t byte = 0;
            if (m_atMarker || !onHand(1)) {
                ++m_zeroBytes;
            } else if (*m_next != 0xFF) {
                byte = *m_next++;
            } else if (onHand(2) && m_next[1] == 0x00) {
                byte = 0xFF;
                m_next += 2;
            } else {
                m_atMarker = true; // it stays on the marker for restart()
                ++m_zeroBytes;
            }
            m_bits |= std::uint64_t(byte) << (56 - m_count);
            m_count += 8;
        }
    }

    Source& m_source;
    const std::uint8_t* m_next;
    const std::uint8_t* m_end;
    std::uint64_t m_bits = 0;
    int m_count = 0;
    int m_zeroBytes = 0;
    bool m_atMarker = false;
};

// A code longer than the lookup: its value, and its length in `length`; -1 when the bits are no
// code of the table. Needs 16 bits on hand.
int decodeLongCode(const BitReader& reader, const HuffmanTable& table, int& length)
{
    const std::uint32_t bits = reader.peek(16);
    for (length = 1; length <= 16; ++length) {
        const int code = int(bits >> (16 - length));
        if (code <= table.maxCode[length]) {
            const int index = table.valueOffset[length] + code;
            return index >= 0 && index < table.valueCount ? table.values[std::size_t(index)] : -1;
        }
    }
    return -1;
}

// The block's DC difference; false when the data is no code. Needs 56 bits on hand.
inline bool decodeDifference(BitReader& reader, const HuffmanTable& table, int& difference)
{
    int length = 0;
    int category = 0;
    if (const std::uint16_t found = table.look[reader.peek(kLookBits)]) {
        length = found & 0xFF;
        category = found >> 8;
    } else {
        category = decodeLongCode(reader, table, length);
    }
    // Eight-bit samples give categories up to 11.
    if (category < 0 || category > 11)
        return false;
    reader.drop(length);
    difference = 0;
    if (category > 0) {
        const int bits = int(reader.peek(category));
        reader.drop(category);
        difference = bits < (1 << (category - 1)) ? bits - (1 << category) + 1 : bits;
    }
    return true;
}

// Passes over the block's 63 AC coefficients; false when the data is no code.
inline bool skipCoefficients(BitReader& reader, const HuffmanTable& table)
{
    int k = 1;
    for (;;) {
        if (reader.count() < 32)
            reader.fill();
        if (const std::uint32_t group = table.group[reader.peek(kGroupBits)]) {
            const int reached = k + int((group >> 8) & 0x7F);
            if (group & 0x8000) {
                if (reached < kPastTheBlock) {
                    reader.drop(int(group & 0xFF));
                    return true;
                }
            } else if (reached < kPastTheBlock) {
                reader.drop(int(group & 0xFF));
                k = reached;
                continue;
            } else if (reached == kPastTheBlock) {
                reader.drop(int(group & 0xFF));
                return true;
            }
            // The block ends within the group (its last coefficient is not followed by an end of
            // block): only the first code is the block's.
            reader.drop(int((group >> 16) & 0xFF));
            k += int(group >> 24);
            if (k >= kPastTheBlock)
                return true;
            continue;
        }
        int length = 0;
        const int value = decodeLongCode(reader, table, length);
        if (value < 0)
            return false;
        reader.drop(length);
        const int extra = value & 15;
        const int run = value >> 4;
        if (extra != 0) {
            reader.drop(extra);
            k += run + 1;
        } else if (run == 15) {
            k += 16;
        } else {
            return true;
        }
        if (k >= kPastTheBlock)
            return true;
    }
}

inline std::uint8_t sample(int dc, int quant)
{
    // The 1 x 1 inverse transform: the block's mean, rounded, around the middle grey.
    const std::int64_t mean = (std::int64_t(dc) * quant + 4) >> 3;
    return std::uint8_t(std::clamp<std::int64_t>(mean + 128, 0, 255));
}

// Eight-bit samples keep a block's mean within +-2048; far beyond is damaged data, stopped before
// the running sum could overflow.
constexpr int kLargestPrediction = 1 << 16;

struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<Component> components;
    std::array<std::optional<int>, 4> dcQuant; // each table's first (DC) step
    std::array<HuffmanTable, 4> dcTables;
    std::array<HuffmanTable, 4> acTables;
    int restartInterval = 0;
    std::optional<int> adobeTransform;
    std::map<int, QByteArray> iccChunks;
    int iccChunkCount = 0;
};

bool readQuantTables(const std::uint8_t* data, std::size_t length, Frame& frame)
{
    std::size_t at = 0;
    while (at < length) {
        const int precision = data[at] >> 4;
        const int id = data[at] & 15;
        const std::size_t size = precision == 0 ? 64 : 128;
        if (id > 3 || precision > 1 || at + 1 + size > length)
            return false;
        frame.dcQuant[std::size_t(id)] = precision == 0 ? data[at + 1] : (data[at + 1] << 8 | data[at + 2]);
        at += 1 + size;
    }
    return true;
}

bool readHuffmanTables(const std::uint8_t* data, std::size_t length, Frame& frame)
{
    std::size_t at = 0;
    while (at < length) {
        if (at + 17 > length)
            return false;
        const int tableClass = data[at] >> 4;
        const int id = data[at] & 15;
        int valueCount = 0;
        for (int i = 0; i < 16; ++i)
            valueCount += data[at + 1 + std::size_t(i)];
        if (tableClass > 1 || id > 3 || valueCount > 256 || at + 17 + std::size_t(valueCount) > length)
            return false;
        HuffmanTable& table = tableClass == 0 ? frame.dcTables[std::size_t(id)] : frame.acTables[std::size_t(id)];
        if (!buildTable(table, data + at + 1, data + at + 17, valueCount, tableClass == 1))
            return false;
        at += 17 + std::size_t(valueCount);
    }
    return true;
}

bool readFrame(const std::uint8_t* data, std::size_t length, Frame& frame)
{
    if (length < 6 || data[0] != 8)
        return false;
    frame.height = data[1] << 8 | data[2];
    frame.width = data[3] << 8 | data[4];
    const int count = data[5];
    if (frame.width == 0 || frame.height == 0 || (count != 1 && count != 3) || length < 6 + 3 * std::size_t(count))
        return false;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* c = data + 6 + 3 * std::size_t(i);
        Component component;
        component.id = c[0];
        component.h = c[1] >> 4;
        component.v = c[1] & 15;
        component.quantTable = c[2];
        if (component.quantTable > 3 || component.h < 1 || component.v < 1)
            return false;
        frame.components.push_back(component);
    }
    if (count == 1) {
        // A single component is one block per unit, whatever sampling it names.
        frame.components[0].h = frame.components[0].v = 1;
        return true;
    }
    const Component& luma = frame.components[0];
    return luma.h <= 2 && luma.v <= 2 && frame.components[1].h == 1 && frame.components[1].v == 1 &&
           frame.components[2].h == 1 && frame.components[2].v == 1;
}

bool readScanHeader(const std::uint8_t* data, std::size_t length, Frame& frame)
{
    const std::size_t count = length > 0 ? data[0] : 0;
    if (count != frame.components.size() || length < 1 + 2 * count + 3)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        Component& component = frame.components[i];
        if (data[1 + 2 * i] != component.id)
            return false;
        component.dcTable = data[2 + 2 * i] >> 4;
        component.acTable = data[2 + 2 * i] & 15;
        if (component.dcTable > 3 || component.acTable > 3 || !frame.dcTables[std::size_t(component.dcTable)].defined ||
            !frame.acTables[std::size_t(component.acTable)].defined ||
            !frame.dcQuant[std::size_t(component.quantTable)])
            return false;
    }
    // Sequential: every coefficient in this one scan, at full precision.
    const std::uint8_t* spectral = data + 1 + 2 * count;
    return spectral[0] == 0 && spectral[1] == 63 && spectral[2] == 0;
}

void readApplicationData(int marker, const std::uint8_t* data, std::size_t length, Frame& frame)
{
    static constexpr char kIcc[] = "ICC_PROFILE";
    if (marker == 0xE2 && length > 14 && std::memcmp(data, kIcc, sizeof kIcc) == 0) {
        const int sequence = data[12];
        frame.iccChunkCount = data[13];
        frame.iccChunks[sequence] = QByteArray(reinterpret_cast<const char*>(data) + 14, qsizetype(length - 14));
    } else if (marker == 0xEE && length >= 12 && std::memcmp(data, "Adobe", 5) == 0) {
        frame.adobeTransform = data[11];
    }
}

QImage decodeScan(const Frame& frame, Source& source)
{
    const bool colour = frame.components.size() == 3;
    const int unitsWide = colour ? frame.components[0].h : 1;
    const int unitsHigh = colour ? frame.components[0].v : 1;
    const int columns = (frame.width + 8 * unitsWide - 1) / (8 * unitsWide);
    const int rows = (frame.height + 8 * unitsHigh - 1) / (8 * unitsHigh);
    const std::size_t blocksPerUnit = std::size_t(unitsWide * unitsHigh) + (colour ? 2 : 0);
    const std::size_t units = std::size_t(columns) * std::size_t(rows);

    // Every block takes two bits at least: far less data than blocks is a damaged file, found
    // before anything the size of the picture is made.
    if (std::uint64_t(source.remaining()) * 4 < std::uint64_t(units) * blocksPerUnit)
        return {};

    // The blocks' samples: the luma at its full block resolution, the chroma one per unit.
    const int lumaWide = columns * unitsWide;
    const int lumaHigh = rows * unitsHigh;
    std::vector<std::uint8_t> luma(std::size_t(lumaWide) * std::size_t(lumaHigh));
    std::vector<std::uint8_t> blue(colour ? units : 0);
    std::vector<std::uint8_t> red(colour ? units : 0);

    std::array<int, 3> predictions{};
    std::array<int, 3> quant{};
    for (std::size_t c = 0; c < frame.components.size(); ++c)
        quant[c] = *frame.dcQuant[std::size_t(frame.components[c].quantTable)];
    BitReader reader(source);
    int interval = 0;
    for (std::size_t unit = 0; unit < units; ++unit) {
        if (frame.restartInterval > 0 && unit > 0 && unit % std::size_t(frame.restartInterval) == 0) {
            if (reader.bytesPastTheData() > kOverrunAllowed || !reader.restart(interval++ % 8))
                return {};
            predictions = {};
        }
        if (reader.bytesPastTheData() > kOverrunAllowed)
            return {}; // cut short or damaged
        const int column = int(unit % std::size_t(columns));
        const int row = int(unit / std::size_t(columns));
        for (std::size_t c = 0; c < frame.components.size(); ++c) {
            const Component& component = frame.components[c];
            const HuffmanTable& dcTable = frame.dcTables[std::size_t(component.dcTable)];
            const HuffmanTable& acTable = frame.acTables[std::size_t(component.acTable)];
            const int wide = c == 0 ? unitsWide : 1;
            const int high = c == 0 ? unitsHigh : 1;
            for (int y = 0; y < high; ++y) {
                for (int x = 0; x < wide; ++x) {
                    reader.fill();
                    int difference = 0;
                    if (!decodeDifference(reader, dcTable, difference) || !skipCoefficients(reader, acTable))
                        return {};
                    predictions[c] += difference;
                    if (predictions[c] > kLargestPrediction || predictions[c] < -kLargestPrediction)
                        return {};
                    const std::uint8_t value = sample(predictions[c], quant[c]);
                    if (c == 0)
                        luma[std::size_t(row * unitsHigh + y) * std::size_t(lumaWide) +
                             std::size_t(column * unitsWide + x)] = value;
                    else
                        (c == 1 ? blue : red)[unit] = value;
                }
            }
        }
    }

    const int width = (frame.width + 7) / 8;
    const int height = (frame.height + 7) / 8;
    QImage image(width, height, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    if (!colour) {
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), luma.data() + std::size_t(y) * std::size_t(lumaWide), std::size_t(width));
        return image;
    }
    // The chroma spread over the luma as a decoder does: each output sample weighs the unit it
    // lies in 3 to 1 against the nearest neighbouring unit, in each direction that is subsampled.
    std::vector<int> nearColumn(std::size_t(width), 0);
    std::vector<int> farColumn(std::size_t(width), 0);
    for (int x = 0; x < width; ++x) {
        const int near = x / unitsWide;
        nearColumn[std::size_t(x)] = near;
        farColumn[std::size_t(x)] =
            unitsWide == 1 ? near : std::clamp(x % 2 == 0 ? near - 1 : near + 1, 0, columns - 1);
    }
    for (int y = 0; y < height; ++y) {
        const int nearRow = y / unitsHigh;
        const int farRow = unitsHigh == 1 ? nearRow : std::clamp(y % 2 == 0 ? nearRow - 1 : nearRow + 1, 0, rows - 1);
        const std::uint8_t* lumaLine = luma.data() + std::size_t(y) * std::size_t(lumaWide);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::size_t nearBase = std::size_t(nearRow) * std::size_t(columns);
        const std::size_t farBase = std::size_t(farRow) * std::size_t(columns);
        for (int x = 0; x < width; ++x) {
            const std::size_t a = nearBase + std::size_t(nearColumn[std::size_t(x)]);
            const std::size_t b = nearBase + std::size_t(farColumn[std::size_t(x)]);
            const std::size_t d = farBase + std::size_t(nearColumn[std::size_t(x)]);
            const std::size_t e = farBase + std::size_t(farColumn[std::size_t(x)]);
            const int cb = (9 * blue[a] + 3 * blue[b] + 3 * blue[d] + blue[e] + 8) / 16 - 128;
            const int cr = (9 * red[a] + 3 * red[b] + 3 * red[d] + red[e] + 8) / 16 - 128;
            const int lum = lumaLine[x];
            // JFIF's YCbCr in 16-bit fixed point.
            const int r = lum + ((91881 * cr + 32768) >> 16);
            const int g = lum + ((-22554 * cb - 46802 * cr + 32768) >> 16);
            const int bl = lum + ((116130 * cb + 32768) >> 16);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(bl, 0, 255));
        }
    }
    return image;
}

QImage readJpeg(Source& source)
{
    if (!source.ensure(2) || source.next[0] != 0xFF || source.next[1] != 0xD8)
        return {};
    source.next += 2;
    // The tables take about 150 KB: kept off the stack of whatever thread decodes.
    const auto held = std::make_unique<Frame>();
    Frame& frame = *held;
    bool haveFrame = false;
    for (;;) {
        if (!source.ensure(1) || source.next[0] != 0xFF)
            return {};
        while (source.ensure(1) && source.next[0] == 0xFF)
            ++source.next;
        if (!source.ensure(1))
            return {};
        const int marker = *source.next++;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD8 || marker == 0xD9 || !source.ensure(2))
            return {};
        const std::size_t length = std::size_t(source.next[0] << 8 | source.next[1]);
        if (length < 2 || !source.ensure(length))
            return {};
        // Good until the source is read further.
        const std::uint8_t* data = source.next + 2;
        const std::size_t dataLength = length - 2;
        source.next += length;
        switch (marker) {
        case 0xC0: // baseline
        case 0xC1: // extended sequential, Huffman-coded
            if (haveFrame || !readFrame(data, dataLength, frame))
                return {};
            haveFrame = true;
            break;
        case 0xC4:
            if (!readHuffmanTables(data, dataLength, frame))
                return {};
            break;
        case 0xDB:
            if (!readQuantTables(data, dataLength, frame))
                return {};
            break;
        case 0xDD:
            if (dataLength < 2)
                return {};
            frame.restartInterval = data[0] << 8 | data[1];
            break;
        case 0xDA: {
            if (!haveFrame || !readScanHeader(data, dataLength, frame))
                return {};
            const bool rgb =
                frame.components.size() == 3 &&
                ((frame.adobeTransform && *frame.adobeTransform == 0) ||
                 (frame.components[0].id == 'R' && frame.components[1].id == 'G' && frame.components[2].id == 'B'));
            if (rgb)
                return {};
            QImage image = decodeScan(frame, source);
            if (!image.isNull() && frame.iccChunkCount > 0 && int(frame.iccChunks.size()) == frame.iccChunkCount &&
                frame.iccChunks.begin()->first == 1 && frame.iccChunks.rbegin()->first == frame.iccChunkCount) {
                QByteArray profile;
                for (const auto& [sequence, chunk] : frame.iccChunks)
                    profile += chunk;
                const QColorSpace space = QColorSpace::fromIccProfile(profile);
                if (space.isValid())
                    image.setColorSpace(space);
            }
            return image;
        }
        default:
            // Another kind of frame (progressive, lossless, arithmetic-coded) or a height given
            // only after the scan, which this reader does not take; any other segment is passed
            // over.
            if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4) || marker == 0xDC)
                return {};
            if (marker >= 0xE0 && marker <= 0xEF)
                readApplicationData(marker, data, dataLength, frame);
            break;
        }
    }
}

} // namespace

QImage jpegAtAnEighth(QByteArrayView bytes)
{
    Source source(bytes);
    return readJpeg(source);
}

QImage jpegAtAnEighth(qint64 size, const JpegBytes& read)
{
    Source source(size, read);
    return readJpeg(source);
}

} // namespace dw
