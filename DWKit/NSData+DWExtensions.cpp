/*
 * Implements byte codecs: digests through QCryptographicHash, gzip and zlib through zlib, ASCII85
 * and hexadecimal text. Every inflation funnels into one of two loops: inflateStream grows an
 * in-memory buffer up to a hard ceiling, and inflateGzipAtPath streams fixed chunks from one file
 * into a QSaveFile. The "while possible" variants repeat those loops while the result still starts
 * with the gzip signature, up to kMaxGzipLayers. Errors are reported through an optional QString
 * that each in-memory inflation clears first and refuseInflation fills on the way out.
 */
#include "DWKit/NSData+DWExtensions.h"

#include "DWKit/NSScanner+DWExtensions.h"
#include "DWKit/QMLog.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <new>
#include <zlib.h>

namespace dw {

namespace {

// Adding 16 to zlib's 15-bit window makes inflateInit2 accept only a gzip header and trailer,
// unlike MAX_WBITS, which expects a zlib header.
constexpr int kGzipWindowBits = 15 + 16;
// Used both as the read and write chunk for file inflation and as the growth step of the deflate
// buffer.
constexpr qsizetype kFileChunk = 16384;
// A gzip stream can be made to inflate to itself; real downloads are wrapped once or twice.
constexpr int kMaxGzipLayers = 16;

// Checks the two gzip magic bytes and the deflate method byte; three bytes are enough, which is
// all readHead reads.
bool isGzip(const QByteArray& head)
{
    return head.size() >= 3 && uchar(head[0]) == 0x1F && uchar(head[1]) == 0x8B && uchar(head[2]) == 0x08;
}

// zlib's avail_in and avail_out are uInt, so larger remainders are fed in UINT_MAX slices across
// loop turns.
uInt chunkSize(qsizetype remaining)
{
    return uInt(std::min<qsizetype>(remaining, qsizetype(UINT_MAX)));
}

std::optional<QByteArray> refuseInflation(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

// The message is in whole megabytes from 1 MiB up, truncated by the shift: a 64 MiB bound reads
// "64 MB", a 1.5 MiB bound reads "1 MB".
QString inflatesTooLarge(qint64 maximumBytes)
{
    return maximumBytes >= (qint64(1) << 20)
               ? localized("The compressed data would unpack to more than %1 MB.").arg(maximumBytes >> 20)
               : localized("The compressed data would unpack to more than %1 bytes.").arg(maximumBytes);
}

std::optional<QByteArray> inflateStream(const QByteArray& data, int windowBits, qint64 maximumBytes, QString* error)
{
    if (error)
        error->clear();
    if (data.isEmpty())
        return data;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return refuseInflation(error, localized("The compressed data cannot be unpacked."));
    // Compressed data is usually a few times smaller than its content: start at one and a half
    // times the input and double from there, so that a highly compressed store takes a handful
    // of reallocations instead of one per half input length. The buffer never grows past one byte
    // beyond the bound: a byte written there is the proof that the stream yields too much.
    const qsizetype ceiling = qsizetype(std::max<qint64>(maximumBytes, 0) + 1);
    QByteArray out;
    qsizetype consumed = 0;
    qsizetype written = 0;
    int status = Z_OK;
    try {
        // For a 1000-byte input the first buffer is 1564 bytes, unless the ceiling is smaller.
        out.resize(std::min(data.size() + data.size() / 2 + 64, ceiling));
        for (;;) {
            // Only a full buffer grows; when it is full at the ceiling, the loop stops with
            // written one past the bound, which the check after inflateEnd turns into the size
            // refusal.
            if (written == out.size()) {
                if (out.size() == ceiling)
                    break;
                out.resize(std::min(out.size() * 2, ceiling));
            }
            const uInt inAvailable = chunkSize(data.size() - consumed);
            const uInt outAvailable = chunkSize(out.size() - written);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + consumed));
            stream.avail_in = inAvailable;
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
            stream.avail_out = outAvailable;
            // Z_STREAM_END stops the loop, so bytes after the stream stay unread; a truncated
            // input ends with Z_BUF_ERROR once zlib can make no progress, and that becomes the
            // damaged-or-incomplete refusal.
            status = ::inflate(&stream, Z_SYNC_FLUSH);
            consumed += inAvailable - stream.avail_in;
            written += outAvailable - stream.avail_out;
            if (status != Z_OK)
                break;
        }
    } catch (const std::bad_alloc&) {
        // resize may throw; the zlib state must still be released before leaving.
        inflateEnd(&stream);
        return refuseInflation(error, localized("There is not enough memory to unpack the compressed data."));
    }
    const int ended = inflateEnd(&stream);
    // Checked before the status, because hitting the ceiling breaks out while status is still
    // Z_OK; with maximumBytes 100 the ceiling is 101 and a stream reaching 101 bytes is refused as
    // too large.
    if (written > maximumBytes)
        return refuseInflation(error, inflatesTooLarge(maximumBytes));
    if (status != Z_STREAM_END || ended != Z_OK)
        return refuseInflation(error, localized("The compressed data is damaged or incomplete."));
    out.truncate(written);
    return out;
}

QByteArray readHead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(3);
}

// A group of the ASCII85 alphabet as a number; ASCII85Error beyond 32 bits.
constexpr quint64 kMaxGroup = 0xFFFFFFFFULL;
const QString kGroupOutOfRange = QStringLiteral("ASCII85: ascii85 5-tuple out of range");

void appendBigEndian(QByteArray& out, quint32 value, int count)
{
    for (int i = 0; i < count; ++i)
        out.append(char((value >> (24 - 8 * i)) & 0xFF));
}

} // namespace

QByteArray md5Digest(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray sha1Digest(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

QString md5DigestString(const QByteArray& data)
{
    return hexString(md5Digest(data));
}

QString sha1DigestString(const QByteArray& data)
{
    return hexString(sha1Digest(data));
}

std::optional<QByteArray> inflateGzip(const QByteArray& data, qint64 maximumBytes, QString* error)
{
    return inflateStream(data, kGzipWindowBits, maximumBytes, error);
}

std::optional<QByteArray> inflate(const QByteArray& data, qint64 maximumBytes, QString* error)
{
    return inflateStream(data, MAX_WBITS, maximumBytes, error);
}

std::optional<QByteArray> deflate(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    // deflateBound is enough for one finishing call, so the output never needs to grow.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    qsizetype consumed = 0;
    qsizetype written = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (written == out.size())
            out.resize(out.size() + kFileChunk);
        const uInt inAvailable = chunkSize(data.size() - consumed);
        const uInt outAvailable = chunkSize(out.size() - written);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + consumed));
        stream.avail_in = inAvailable;
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = outAvailable;
        // Z_FINISH is requested only on the turn that hands zlib the rest of the input; earlier
        // UINT_MAX slices use Z_NO_FLUSH.
        const bool last = consumed + inAvailable == data.size();
        status = ::deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += inAvailable - stream.avail_in;
        written += outAvailable - stream.avail_out;
        // Any other Z_BUF_ERROR ends the loop and, not being Z_STREAM_END, gives nullopt.
        if (status == Z_BUF_ERROR && stream.avail_out == 0)
            status = Z_OK; // no room was left: grow and go on
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.truncate(written);
    return out;
}

std::optional<QByteArray> inflateGzipWhilePossible(const QByteArray& data, qint64 maximumBytes, QString* error)
{
    if (error)
        error->clear();
    QByteArray current = data;
    // Data shorter than four bytes is returned as is even when it carries the signature. Each
    // layer is checked against maximumBytes on its own; input gzipped twice inflates on layers 0
    // and 1 and stops when layer 2 fails the signature test.
    for (int layer = 0; current.size() >= 4 && isGzip(current); ++layer) {
        if (layer == kMaxGzipLayers) {
            QMLogError("inflateGzipWhilePossible: more than %d gzip layers", kMaxGzipLayers);
            return refuseInflation(error, localized("The compressed data is wrapped in too many layers."));
        }
        std::optional<QByteArray> inflated = inflateGzip(current, maximumBytes, error);
        // inflateGzip has already written the reason into error.
        if (!inflated)
            return std::nullopt;
        current = std::move(*inflated);
    }
    return current;
}

bool inflateGzipAtPath(const QString& fromPath, const QString& toPath, qint64 maximumBytes)
{
    DW_PARAMETER_ASSERT(!fromPath.isEmpty());
    DW_PARAMETER_ASSERT(!toPath.isEmpty());
    const QFileInfo source(fromPath);
    DW_ASSERT(source.exists() && !source.isDir(), "File must exists and must not be a dir at %@", fromPath);
    const QFileInfo destination(toPath);
    // inflateGzipWhilePossibleAtPath relies on this by moving the previous layer out of toPath
    // before each later pass.
    DW_ASSERT(!destination.exists() && !destination.isSymLink(), "File must not exists at %@", toPath);

    QFile in(fromPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The inflated file appears only when the whole stream was decoded: a damaged download never
    // leaves a plausible-looking half store behind.
    QSaveFile out(toPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
        return false;
    QByteArray input(kFileChunk, Qt::Uninitialized);
    QByteArray output(kFileChunk, Qt::Uninitialized);
    int status = Z_OK;
    bool failed = false;
    qint64 total = 0;
    // Ends on end of stream, on a failure, or at end of file; reaching end of file before
    // Z_STREAM_END counts as truncated and cancels the output.
    while (status != Z_STREAM_END && !failed) {
        const qint64 read = in.read(input.data(), kFileChunk);
        if (read < 0) {
            failed = true;
            break;
        }
        if (read == 0)
            break;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(read);
        // Drains zlib while it fills the whole output chunk, since more output may be pending for
        // the same input.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(kFileChunk);
            status = ::inflate(&stream, Z_SYNC_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with this chunk, so the next read
            // supplies more input.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                failed = true;
                break;
            }
            const qint64 produced = kFileChunk - stream.avail_out;
            total += produced;
            // The running total is compared before writing, so no byte past the bound reaches the
            // save file.
            if (total > maximumBytes) {
                QMLogError("inflateGzipAtPath: %@ unpacks to more than %lld bytes", fromPath, maximumBytes);
                failed = true;
                break;
            }
            if (produced > 0 && out.write(output.constData(), produced) != produced) {
                failed = true;
                break;
            }
        } while (stream.avail_out == 0 && status != Z_STREAM_END);
    }
    inflateEnd(&stream);
    if (failed || status != Z_STREAM_END) {
        // Discards the partial output, so toPath is not created.
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool inflateGzipWhilePossibleAtPath(const QString& fromPath, const QString& toPath, qint64 maximumBytes)
{
    // Pass 0 inflates fromPath straight into toPath; each later pass moves toPath to an
    // intermediate file and inflates that back into toPath, until toPath no longer starts with the
    // gzip signature.
    QString source = fromPath;
    for (int pass = 0;; ++pass) {
        // readHead returns empty data when the file cannot be opened, so an unreadable source also
        // ends the loop with true.
        if (!isGzip(readHead(source)))
            return true;
        if (pass == kMaxGzipLayers) {
            QMLogError("inflateGzipWhilePossibleAtPath: more than %d gzip layers in %@", kMaxGzipLayers, fromPath);
            return false;
        }
        QString input = source;
        QString intermediate;
        if (pass > 0) {
            const QString folder = paths::temporaryFolder();
            if (folder.isNull())
                return false;
            intermediate = folder + QString::number(pass) + u'_' + QFileInfo(toPath).fileName();
            // A leftover of an earlier run must not block this one.
            QFile::remove(intermediate);
            // toPath has to be moved away because inflateGzipAtPath requires a destination that
            // does not exist yet.
            if (!paths::ensureFolder(folder) || !QFile::rename(toPath, intermediate))
                return false;
            input = intermediate;
        }
        const bool inflated = inflateGzipAtPath(input, toPath, maximumBytes);
        // When a later pass fails, the intermediate holding the previous layer is removed as well,
        // so no output file remains at all.
        if (!intermediate.isEmpty())
            QFile::remove(intermediate);
        if (!inflated)
            return false;
        source = toPath;
    }
}

QString ascii85String(const QByteArray& data)
{
    QString out;
    out.reserve(data.size() * 5 / 4 + 5);
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; i += 4) {
        // The last group may hold one to three bytes; it is padded with zero bytes, and only its
        // count + 1 leading digits are written.
        const int count = int(std::min<qsizetype>(4, n - i));
        quint32 value = 0;
        for (int j = 0; j < 4; ++j)
            value = (value << 8) | (j < count ? bytes[i + j] : 0);
        // Only a full group of zeros becomes "z"; a shorter zero tail is written as "!" digits.
        if (count == 4 && value == 0) {
            out += u'z';
            continue;
        }
        char digits[5];
        // Base-85 digits are filled from the least significant end, each offset by 33 into
        // "!".."u".
        for (int j = 4; j >= 0; --j) {
            digits[j] = char(value % 85 + 33);
            value /= 85;
        }
        // A single byte "A" gives the value 0x41000000, whose first two digits are 20 and 75, so
        // the output is "5l".
        out += QLatin1String(digits, count + 1);
    }
    return out;
}

std::optional<QByteArray> dataWithASCII85String(const QString& text, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<QByteArray> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Digit weights by position within a five-digit group, most significant first.
    static const quint64 kPowers[5] = {85ULL * 85 * 85 * 85, 85ULL * 85 * 85, 85ULL * 85, 85, 1};
    QByteArray out;
    out.reserve(text.size() * 4 / 5 + 4);
    quint64 group = 0;
    int position = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'z') {
            if (position != 0)
                return fail(QStringLiteral("ASCII85: z inside ascii85 5-tuple"));
            out.append(4, '\0');
            continue;
        }
        if (code > 127)
            return fail(QStringLiteral("ASCII85: not an ASCII string"));
        if (code < u'!' || code > u'u')
            return fail(format("ASCII85: bad character in ascii85 string: %#o", uint(code)));
        // Five digits can reach 85^5 - 1, above 32 bits, which is why the group is kept in 64 bits
        // and checked before narrowing.
        group += quint64(code - 33) * kPowers[position];
        if (++position == 5) {
            if (group > kMaxGroup)
                return fail(kGroupOutOfRange);
            appendBigEndian(out, quint32(group), 4);
            group = 0;
            position = 0;
        }
    }
    // A tail of position digits yields position - 1 bytes; a lone leftover digit yields nothing.
    // Adding 85^(5 - position) stands for the dropped digits: for text made by ascii85String it
    // lifts the group past the encoded value without reaching the next step of the first dropped
    // byte. For "5l": 1090071875 + 614125 = 1090686000, whose top byte is 0x41.
    if (position > 1) {
        group += kPowers[position - 1];
        if (group > kMaxGroup)
            return fail(kGroupOutOfRange);
        appendBigEndian(out, quint32(group), position - 1);
    }
    return out;
}

QByteArray subdataUntilByte(const QByteArray& data, char byte)
{
    const qsizetype index = data.indexOf(byte);
    return index < 0 ? data : data.left(index);
}

QByteArray dataByRemovingNilCharacters(const QByteArray& data)
{
    QByteArray out = data;
    out.removeIf([](char c) { return c == '\0'; });
    return out;
}

QByteArray dataWithHexString(const QString& text)
{
    Scanner scanner(text);
    QString digits;
    // A failed scan and an odd digit count both give an empty array.
    if (!scanAllHexCharactersIntoString(scanner, &digits) || digits.size() % 2 != 0)
        return QByteArray("");
    QByteArray out;
    out.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2)
        out.append(char(valueForHexCharacter(digits.at(i)) * 16 + valueForHexCharacter(digits.at(i + 1))));
    return out;
}

QString hexString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex());
}

int valueForHexCharacter(QChar c)
{
    const int value = hexDigitValue(c.unicode());
    DW_ASSERT(value >= 0, "non hex character in valueForHexCharacter()");
    return value;
}

} // namespace dw
