/*
 * Checks the data codecs against fixed inputs: MD5 and SHA-1 digests, zlib and gzip round trips,
 * truncated and corrupted streams, the inflated-size bound in memory and on disk, ASCII85 with its
 * exact error messages, hex parsing, byte filters, and the scanner and string cleaners. The gzip
 * helper builds reference streams with zlib itself, so the gzip readers are tested against output
 * they did not produce. randomBytes uses a fixed seed, so every run sees the same data and a
 * failure repeats.
 */
#include "DWKit/NSData+DWExtensions.h"
#include "DWKit/NSScanner+DWExtensions.h"
#include "DWKit/NSString+DWExtensions.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Paths.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // windowBits 15 + 16 asks zlib for a gzip wrapper around a deflate stream with a 32 KB window,
    // rather than a zlib wrapper.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // A buffer sized from deflateBound lets one Z_FINISH call write the whole stream; if it were
    // too small, deflate would not return Z_STREAM_END and the expectation would fail.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(::deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was sized generously; total_out is the real stream length.
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray randomBytes(qsizetype size)
{
    // Seed 42 fixes the sequence, so the same size always gives the same bytes.
    QRandomGenerator generator(42);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion in a void helper returns only from the helper; the test goes on with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Why the text does not decode, or "decoded" when it does.
QString ascii85Error(const QString& text)
{
    QString error;
    // A success is reported as the word decoded, so both outcomes compare as plain strings.
    return dw::dataWithASCII85String(text, &error) ? QStringLiteral("decoded") : error;
}

} // namespace

TEST(DataCodecs, Digests)
{
    struct Row
    {
        QByteArray data;
        const char* md5;
        const char* sha1;
    } rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Row& row : rows) {
        // Names the failing row; the empty input shows as an empty trace.
        SCOPED_TRACE(row.data.constData());
        EXPECT_EQ(dw::md5DigestString(row.data), QString::fromLatin1(row.md5));
        EXPECT_EQ(dw::sha1DigestString(row.data), QString::fromLatin1(row.sha1));
        // Raw digests are 16 bytes for MD5 and 20 for SHA-1, half the length of their hex strings.
        EXPECT_EQ(dw::md5Digest(row.data).size(), 16);
        EXPECT_EQ(dw::sha1Digest(row.data).size(), 20);
    }
}

TEST(DataCodecs, CompressionRoundTrips)
{
    // 4 << 20 is 4,194,304 bytes of one letter, which compresses very well, while 100,000 random
    // bytes barely compress; the empty array covers zero length.
    const QByteArray inputs[] = {QByteArray(), QByteArray("hello"), QByteArray(4 << 20, 'a'), randomBytes(100000)};
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.size());
        const std::optional<QByteArray> zlib = dw::deflate(input);
        ASSERT_TRUE(zlib);
        EXPECT_EQ(dw::inflate(*zlib), std::optional<QByteArray>(input));
        EXPECT_EQ(dw::inflateGzip(gzip(input)), std::optional<QByteArray>(input));
        // The cross-format checks run only for non-empty input.
        if (!input.isEmpty()) {
            EXPECT_EQ(dw::inflateGzip(*zlib), std::nullopt) << "a zlib stream is not gzip";
            EXPECT_EQ(dw::inflate(gzip(input)), std::nullopt) << "a gzip stream is not zlib";
        }
    }
}

// Every truncation and every single-byte corruption of a stream either decodes or gives nullopt;
// run under AddressSanitizer this shows that no damaged stream makes the reader overstep.
TEST(DataCodecs, DamagedStreamsGiveNothing)
{
    // 45 characters repeated 40 times give 1,800 bytes of repetitive text, so the compressed
    // stream is short enough for every cut and every byte to be tried.
    const QByteArray plain = QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(40);
    const QByteArray gz = gzip(plain);
    const QByteArray zlib = *dw::deflate(plain);
    // Every proper prefix, from one byte up to one short of the whole stream, must fail; the full
    // stream is not among them.
    for (qsizetype cut = 1; cut < gz.size(); ++cut)
        EXPECT_EQ(dw::inflateGzip(gz.left(cut)), std::nullopt) << "cut at " << cut;
    for (qsizetype cut = 1; cut < zlib.size(); ++cut)
        EXPECT_EQ(dw::inflate(zlib.left(cut)), std::nullopt) << "cut at " << cut;
    for (qsizetype i = 0; i < gz.size(); ++i) {
        QByteArray damaged = gz;
        // XOR with 0x5A flips four bits of one byte at a time; a damaged stream may still decode,
        // but only to the original text.
        damaged[i] = char(damaged[i] ^ 0x5A);
        const auto result = dw::inflateGzip(damaged);
        EXPECT_TRUE(!result || *result == plain) << "byte " << i;
    }
    EXPECT_EQ(dw::inflateGzip(randomBytes(5000)), std::nullopt);
    // Eleven bytes, a four-byte gzip-like start followed by seven letters; the length is explicit
    // because the fourth byte is zero and would end the literal.
    EXPECT_EQ(dw::inflateGzipWhilePossible(QByteArray("\x1f\x8b\x08\x00garbage", 11)), std::nullopt);
}

TEST(DataCodecs, InflateGzipWhilePossible)
{
    const QByteArray plain("category store");
    // Two gzip layers are peeled one after the other, back to the plain text.
    EXPECT_EQ(dw::inflateGzipWhilePossible(gzip(gzip(plain))), std::optional<QByteArray>(plain));
    // Input that is not gzip comes back unchanged.
    EXPECT_EQ(dw::inflateGzipWhilePossible(plain), std::optional<QByteArray>(plain));
    // Three bytes that begin like gzip but are too short to be a stream are also returned as they
    // are.
    EXPECT_EQ(dw::inflateGzipWhilePossible(QByteArray("\x1f\x8b\x08", 3)), std::optional<QByteArray>("\x1f\x8b\x08"));
    // Dropping the last 4 bytes of a real stream damages it, which gives nullopt rather than the
    // input.
    EXPECT_EQ(dw::inflateGzipWhilePossible(gzip(plain).chopped(4)), std::nullopt);

    // Layers that do not end (a stream can be built to inflate to itself) stop at a bound.
    QByteArray layered = plain;
    for (int i = 0; i < 20; ++i)
        layered = gzip(layered);
    // Twenty layers are past the layer bound, so the result is nullopt even though every layer is
    // sound.
    EXPECT_EQ(dw::inflateGzipWhilePossible(layered), std::nullopt);
}

// Compressed data can claim a thousand times its size: every inflater stops at its bound and
// says so, and what fits the bound exactly still inflates.
TEST(DataCodecs, InflationStopsAtItsBound)
{
    // 1 << 20 = 1,048,576 bytes, which the error messages show as 1 MB.
    constexpr qint64 kBound = qint64(1) << 20;
    const QByteArray atBound(qsizetype(kBound), '\0');
    // One byte over the bound: 1,048,577 zeros.
    const QByteArray pastBound(qsizetype(kBound) + 1, '\0');
    struct Row
    {
        const char* name;
        std::function<std::optional<QByteArray>(const QByteArray&, QString*)> inflater;
        std::function<QByteArray(const QByteArray&)> compress;
    };
    // Each row pairs a bounded inflater with a compressor that produces its input format; the
    // layered row wraps twice, so the bound must hold across layers.
    const Row rows[] = {
        {"gzip", [&](const QByteArray& d, QString* e) { return dw::inflateGzip(d, kBound, e); }, gzip},
        {"zlib", [&](const QByteArray& d, QString* e) { return dw::inflate(d, kBound, e); },
         [](const QByteArray& d) { return *dw::deflate(d); }},
        {"gzip layers", [&](const QByteArray& d, QString* e) { return dw::inflateGzipWhilePossible(d, kBound, e); },
         [](const QByteArray& d) { return gzip(gzip(d)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_EQ(row.inflater(row.compress(atBound), &error), std::optional<QByteArray>(atBound));
        // error starts empty and must still be empty after a success.
        EXPECT_TRUE(error.isEmpty());
        // The same string is reused; a failure overwrites it with the reason for that failure.
        EXPECT_EQ(row.inflater(row.compress(pastBound), &error), std::nullopt);
        EXPECT_EQ(error, QStringLiteral("The compressed data would unpack to more than 1 MB."));
        // chopped(8) drops the last eight bytes of the compressed stream, so the data is
        // incomplete even though its size is within the bound.
        EXPECT_EQ(row.inflater(row.compress(atBound).chopped(8), &error), std::nullopt);
        EXPECT_EQ(error, QStringLiteral("The compressed data is damaged or incomplete."));
    }

    // A bomb of 256 MB in some kilobytes ends at the default bound, never in an allocation.
    const QByteArray bomb = dw::test::gzipBomb(qint64(256) << 20);
    QString error;
    EXPECT_EQ(dw::inflateGzipWhilePossible(bomb, dw::kDefaultMaximumInflatedBytes, &error), std::nullopt);
    EXPECT_EQ(error, QStringLiteral("The compressed data would unpack to more than 64 MB."));

    dw::test::TemporaryXdg xdg;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bomb.gz"));
    writeFile(source, gzip(pastBound));
    // kBound + 1 bytes of output exceed kBound, so the call fails.
    EXPECT_FALSE(dw::inflateGzipAtPath(source, dir.filePath(QStringLiteral("bomb")), kBound));
    // A failed inflation leaves no partial destination behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bomb"))));
    // With the bound raised to kBound + 1, the same stream fits exactly.
    EXPECT_TRUE(dw::inflateGzipAtPath(source, dir.filePath(QStringLiteral("fits")), kBound + 1));
}

TEST(DataCodecs, FileInflation)
{
    dw::test::TemporaryXdg xdg;
    QTemporaryDir dir;
    // 120,000 bytes: 70,000 that barely compress and 50,000 that compress well.
    const QByteArray plain = randomBytes(70000) + QByteArray(50000, 'x');
    const QString source = dir.filePath(QStringLiteral("store.gz"));
    writeFile(source, gzip(plain));

    const QString out = dir.filePath(QStringLiteral("store.sqlite"));
    EXPECT_TRUE(dw::inflateGzipAtPath(source, out));
    EXPECT_EQ(readFile(out), plain);
    // An existing destination throws InternalInconsistency instead of returning false.
    EXPECT_THROW((void)dw::inflateGzipAtPath(source, out), dw::InternalInconsistency);
    // The destination gets a new name, so only the missing source can cause the throw.
    EXPECT_THROW((void)dw::inflateGzipAtPath(dir.filePath(QStringLiteral("missing")), out + u'2'),
                 dw::InternalInconsistency);
    // A folder given as the source throws as well.
    EXPECT_THROW((void)dw::inflateGzipAtPath(dir.path(), out + u'2'), dw::InternalInconsistency);

    // A damaged download leaves no destination behind.
    const QString damaged = dir.filePath(QStringLiteral("damaged.gz"));
    writeFile(damaged, gzip(plain).chopped(100));
    const QString damagedOut = dir.filePath(QStringLiteral("damaged.sqlite"));
    // A damaged stream returns false rather than throwing.
    EXPECT_FALSE(dw::inflateGzipAtPath(damaged, damagedOut));
    EXPECT_FALSE(QFile::exists(damagedOut));

    // Twice compressed; a leftover intermediate of an earlier run does not get in the way.
    const QString twice = dir.filePath(QStringLiteral("twice.gz"));
    writeFile(twice, gzip(gzip(plain)));
    const QString twiceOut = dir.filePath(QStringLiteral("twice.sqlite"));
    // Places stale content at the name the intermediate layer is expected to take in the temporary
    // folder.
    writeFile(dw::paths::temporaryFolder() + QStringLiteral("1_twice.sqlite"), "stale");
    EXPECT_TRUE(dw::inflateGzipWhilePossibleAtPath(twice, twiceOut));
    EXPECT_EQ(readFile(twiceOut), plain);
    // After success the intermediate file is gone too, stale content and all.
    EXPECT_FALSE(QFile::exists(dw::paths::temporaryFolder() + QStringLiteral("1_twice.sqlite")));

    const QString notGzip = dir.filePath(QStringLiteral("plain.txt"));
    writeFile(notGzip, "plain");
    // Input that is not gzip counts as success but writes no destination file.
    EXPECT_TRUE(dw::inflateGzipWhilePossibleAtPath(notGzip, dir.filePath(QStringLiteral("plain.out"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("plain.out"))));
}

TEST(DataCodecs, ASCII85)
{
    // The rows cover z for a group of four zero bytes and partial groups of n bytes written as n +
    // 1 characters: one zero byte is !!, and nine bytes are two groups plus one byte, so 5 + 5 + 2
    // = 12 characters.
    struct Row
    {
        QByteArray data;
        QString text;
    } rows[] = {
        {QByteArray(), QStringLiteral("")},
        {QByteArray(4, '\0'), QStringLiteral("z")},
        {QByteArray(1, '\0'), QStringLiteral("!!")},
        {QByteArray(8, '\0'), QStringLiteral("zz")},
        {"Man ", QStringLiteral("9jqo^")},
        {"Man sure.", QStringLiteral("9jqo^F*2M7/c")},
        {QByteArray(4, '\xFF'), QStringLiteral("s8W-!")},
        {QByteArray("\xFF\xFF\xFF", 3), QStringLiteral("s8W*")},
        {QByteArray("\0\0\0\0\1", 5), QStringLiteral("z!<")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(dw::ascii85String(row.data), row.text);
        EXPECT_EQ(dw::dataWithASCII85String(row.text), std::optional<QByteArray>(row.data));
    }
    // A lone trailing character carries no byte and decodes to empty data.
    EXPECT_EQ(dw::dataWithASCII85String(QStringLiteral("9")), std::optional<QByteArray>(QByteArray()));

    // Error texts are compared exactly; a bad character is reported by its code in octal (a space
    // as 040, a line break as 012, { as 0173), and whitespace is never skipped.
    struct Failure
    {
        const char* name;
        QString text;
        QString error;
    } failures[] = {
        {"not ASCII", QStringLiteral("9jqo\u00E9"), QStringLiteral("ASCII85: not an ASCII string")},
        {"blank", QStringLiteral("9jqo ^"), QStringLiteral("ASCII85: bad character in ascii85 string: 040")},
        {"line break", QStringLiteral("9jqo\n^"), QStringLiteral("ASCII85: bad character in ascii85 string: 012")},
        {"past the alphabet", QStringLiteral("9jqo{"),
         QStringLiteral("ASCII85: bad character in ascii85 string: 0173")},
        {"z inside a group", QStringLiteral("9jzqo"), QStringLiteral("ASCII85: z inside ascii85 5-tuple")},
        {"group over 2^32-1", QStringLiteral("s8W-\""), QStringLiteral("ASCII85: ascii85 5-tuple out of range")},
        {"largest group", QStringLiteral("uuuuu"), QStringLiteral("ASCII85: ascii85 5-tuple out of range")},
        {"partial group over 2^32-1", QStringLiteral("uu"), QStringLiteral("ASCII85: ascii85 5-tuple out of range")},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        EXPECT_EQ(ascii85Error(failure.text), failure.error);
    }
}

TEST(DataCodecs, HexAndByteFilters)
{
    // Characters that are not hex, such as the colon, are skipped; 0a and FF give two bytes.
    EXPECT_EQ(dw::dataWithHexString(QStringLiteral("0a:FF")), QByteArray("\x0a\xff"));
    // An odd number of hex digits gives empty data, as does text with none.
    EXPECT_EQ(dw::dataWithHexString(QStringLiteral("abc")), QByteArray());
    EXPECT_EQ(dw::dataWithHexString(QStringLiteral("xyz")), QByteArray());
    // Encoding writes lower-case pairs with no separators.
    EXPECT_EQ(dw::hexString(QByteArray("\x0a\xff", 2)), QStringLiteral("0aff"));
    EXPECT_EQ(dw::hexString(QByteArray()), QStringLiteral(""));
    EXPECT_EQ(dw::valueForHexCharacter(u'B'), 11);
    // A non-hex character throws rather than returning a value.
    EXPECT_THROW(dw::valueForHexCharacter(u'g'), dw::InternalInconsistency);

    EXPECT_EQ(dw::subdataUntilByte(QByteArray("key=value"), '='), QByteArray("key"));
    // When the byte is absent, the whole data is returned.
    EXPECT_EQ(dw::subdataUntilByte(QByteArray("key"), '='), QByteArray("key"));
    // The length 7 is given because the literal starts with a zero byte; all five zero bytes are
    // removed.
    EXPECT_EQ(dw::dataByRemovingNilCharacters(QByteArray("\0a\0\0\0b\0", 7)), QByteArray("ab"));
}

TEST(DataCodecs, ScanningAndCleaning)
{
    dw::Scanner scanner(QStringLiteral("xx12:ab-G3"));
    // Starts after xx, so those two letters are never read.
    scanner.setScanLocation(2);
    QString hex;
    // Collects every hex character up to the end, skipping the colon, the dash and the G: 12, ab
    // and 3 give 12ab3.
    EXPECT_TRUE(dw::scanAllHexCharactersIntoString(scanner, &hex));
    EXPECT_EQ(hex, QStringLiteral("12ab3"));
    EXPECT_TRUE(scanner.isAtEnd());
    // At the end nothing is found, so the call returns false and clears the output string.
    EXPECT_FALSE(dw::scanAllHexCharactersIntoString(scanner, &hex));
    EXPECT_EQ(hex, QStringLiteral(""));
    // A null output pointer throws.
    EXPECT_THROW(dw::scanAllHexCharactersIntoString(scanner, nullptr), dw::InternalInconsistency);

    const QString text = QStringLiteral(" a\tb\r\nc d ");
    // cleanString drops spaces, tabs and line breaks; the CR/LF remover drops only \r and \n;
    // DWCreateCleanString drops spaces and tabs but keeps the \r\n pair.
    EXPECT_EQ(dw::cleanString(text), QStringLiteral("abcd"));
    EXPECT_EQ(dw::stringByRemovingCarriageReturnAndLineFeed(text), QStringLiteral(" a\tbc d "));
    EXPECT_EQ(dw::DWCreateCleanString(text), QStringLiteral("ab\r\ncd"));
}
