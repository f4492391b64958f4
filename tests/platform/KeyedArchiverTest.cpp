/*
 * Tests the keyed archiver and unarchiver. It round-trips object graphs while keeping shared
 * objects shared. It checks that the binary property list has the NSKeyedArchiver layout Python's
 * plistlib expects, and that it matches byte for byte what libplist writes for the same tree.
 * Large byte blocks, held in memory or as ArchiveSource file ranges, must be written without
 * copying, and equal blocks stored once. Roots that could not be read back must throw
 * InternalInconsistency. sampleRecord supplies the shared fixture; the Python checks run DW_PYTHON
 * with the script and the archive path as sys.argv[1].
 */
#include "ArchiveTestClasses.h"

#include "platform/archive/ArchiveSource.h"
#include "platform/archive/ArchivedImage.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/DWAssert.h"
#include "tests/support/EventGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

namespace {

// Covers each scalar field kind. It reaches one TestMedia from three places (media, sameMedia,
// child->media), so the test can check identity survives the round trip.
std::shared_ptr<TestRecord> sampleRecord()
{
    auto media = std::make_shared<TestMedia>();
    media->url = QStringLiteral("http://example.invalid/v.swf");
    media->type = QStringLiteral("application/x-shockwave-flash");

    auto child = std::make_shared<TestRecord>();
    child->title = QStringLiteral("child");
    child->media = media;

    auto record = std::make_shared<TestRecord>();
    record->title = QStringLiteral("Vintage lamp – brass, 1950s");
    record->flag = true;
    record->quantity = -3;
    // 1 << 40 is 1099511627776, outside 32 bits, so the 64-bit integer path is exercised.
    record->big = qint64(1) << 40;
    record->price = 12.5;
    record->ratio = 0.25f;
    // The trailing 123 ms checks that sub-second precision survives.
    record->timestamp = QDateTime::fromMSecsSinceEpoch(1300000000123, Qt::UTC);
    // The explicit length of 3 is needed because the embedded zero byte would otherwise end the
    // literal.
    record->bytes = QByteArray("\x00\x01\xff", 3);
    // A null QString is nil and stays apart from "".
    record->list = {QStringLiteral("a"), 7, 2.5, true, QVariantList{QStringLiteral("nested"), QVariant()}, QString(),
                    QStringLiteral("")};
    record->attributes = {{QStringLiteral("siteID"), 77}, {QStringLiteral("empty"), QStringLiteral("")}};
    record->media = media;
    record->sameMedia = media;
    record->child = child;
    return record;
}

TEST(KeyedArchiver, RecordReadsBackEqualWithSharedObjectsShared)
{
    ScopedTestClasses classes;
    const auto record = sampleRecord();
    // The record is wrapped in a list, so the archive's root is an array, matching the
    // NSMutableArray class the Python check expects.
    const QByteArray data = dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{dw::archiveValue(record)});

    QString error;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
    ASSERT_TRUE(root) << error.toStdString();
    ASSERT_EQ(root->toList().size(), 1);
    // archivedObjectCast yields null when the value is not a TestRecord, which the next assertion
    // catches.
    const auto read = dw::archivedObjectCast<TestRecord>(root->toList().first());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, record->title);
    EXPECT_EQ(read->flag, true);
    EXPECT_EQ(read->quantity, -3);
    EXPECT_EQ(read->big, record->big);
    EXPECT_EQ(read->price, 12.5);
    EXPECT_EQ(read->ratio, 0.25f);
    EXPECT_EQ(read->timestamp, record->timestamp);
    EXPECT_EQ(read->bytes, record->bytes);
    // Integers come back as qlonglong whatever width they were encoded from, so 7 is expected as
    // qlonglong(7).
    EXPECT_EQ(read->list,
              (QVariantList{QStringLiteral("a"), qlonglong(7), 2.5, true,
                            QVariantList{QStringLiteral("nested"), QVariant()}, QVariant(), QStringLiteral("")}));
    // The null QString at index 5 reads back as nil, while the empty string at index 6 stays a
    // non-null string.
    EXPECT_FALSE(read->list.value(5).isValid());
    EXPECT_FALSE(read->list.value(6).toString().isNull());
    EXPECT_EQ(read->attributes,
              (QVariantMap{{QStringLiteral("siteID"), qlonglong(77)}, {QStringLiteral("empty"), QString()}}));
    ASSERT_TRUE(read->media);
    EXPECT_EQ(read->media->url, record->media->url);
    // One object encoded from three places is one object again after reading.
    EXPECT_EQ(read->media, read->sameMedia);
    ASSERT_TRUE(read->child);
    EXPECT_EQ(read->child->media, read->media);
    // The nested child never had a child set, so it must decode as null, not as an empty record.
    EXPECT_EQ(read->child->child, nullptr);
}

TEST(KeyedArchiver, PythonPlistlibSeesTheKeyedArchiveStructure)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.archive"));
    const auto record = sampleRecord();
    ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(QVariantList{dw::archiveValue(record)}, path));

    // An independent reader of binary property lists walks the archive from its root.
    const char* script = R"(
import plistlib, sys
archive = plistlib.load(open(sys.argv[1], 'rb'))
objects = archive['$objects']
def cls(entry): return objects[entry['$class'].data]['$classname']
root = objects[archive['$top']['root'].data]
first = objects[root['NS.objects'][0].data]
media = [o for o in objects if isinstance(o, dict) and '$class' in o and cls(o) == 'TestMedia']
print(archive['$archiver'], archive['$version'], objects[0], cls(root), cls(first), len(media),
      objects[first['title'].data], first['quantity'], objects[first['media'].data]['url'].__class__.__name__,
      objects[objects[first['media'].data]['url'].data])
)";
    QProcess python;
    python.start(QStringLiteral(DW_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(python.waitForFinished(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Expected fields: archiver name and version, objects[0] as the $null placeholder,
    // NSMutableArray and TestRecord classes, exactly one TestMedia entry despite three references,
    // the title resolved through its UID, the quantity stored inline, and url held as a UID.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("NSKeyedArchiver 100000 $null NSMutableArray TestRecord 1 "
                             "Vintage lamp – brass, 1950s -3 UID http://example.invalid/v.swf"));
}

// Large data (a document's pictures) reaches the file as its own pieces, neither copied nor hashed
// on the way; the file must be the same property list all the same, for our reader and for an
// independent one, with equal blocks stored once and texts that libplist cannot carry intact.
TEST(KeyedArchiver, LargeDataIsWrittenAsItIsAndReadsBackEverywhere)
{
    QList<QByteArray> blocks;
    // Sizes sit one below and exactly at 16 KiB, then 64 KiB and 1 MiB.
    for (const qsizetype size :
         {qsizetype(16 * 1024 - 1), qsizetype(16 * 1024), qsizetype(65536), qsizetype(1) << 20}) {
        QByteArray block(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            block[i] = char((i * 7 + size) % 251);
        blocks << block;
    }
    // An independent buffer with equal content means deduplication must compare bytes, not data
    // pointers.
    const QByteArray sameBytes(blocks.at(2).constData(), blocks.at(2).size()); // equal, not shared
    // The embedded NUL is the kind of text the comment above says libplist cannot carry intact;
    // plistlib must still print it as 'nul\x00inside'.
    const QString text = QStringLiteral("nul") + QChar(0) + QStringLiteral("inside");
    const QVariantList root{blocks.at(0), blocks.at(1), blocks.at(2),       text,
                            blocks.at(3), sameBytes,    QByteArray("small")};

    dw::KeyedArchiver archiver;
    archiver.encodeObject(root, QStringLiteral("root"));
    const QList<QByteArray> pieces = archiver.encodedPieces();
    // Pointer identity with the 1 MiB block's buffer shows that piece was handed through, not
    // copied.
    EXPECT_TRUE(std::any_of(pieces.cbegin(), pieces.cend(), [&](const QByteArray& piece) {
        return piece.constData() == blocks.at(3).constData();
    })) << "the megabyte is written from where it is";
    QByteArray joined;
    for (const QByteArray& piece : pieces)
        joined += piece;
    // Concatenated pieces must equal the one-buffer encoding, so writing pieces and writing the
    // whole give the same file.
    EXPECT_EQ(joined, dw::KeyedArchiver::archivedDataWithRootObject(root));

    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blocks.archive"));
    ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(root, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), joined);

    QString error;
    const auto read = dw::KeyedUnarchiver::unarchiveObjectWithData(joined, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->toList(), root);

    // For each root item, the script prints a SHA-256 prefix for bytes or the repr for other
    // values. It then prints whether items 2 and 5 point at the same object index, which is true
    // only if the equal blocks were stored once.
    const char* script = R"(
import hashlib, plistlib, sys
archive = plistlib.load(open(sys.argv[1], 'rb'))
objects = archive['$objects']
items = objects[archive['$top']['root'].data]['NS.objects']
print(' '.join(hashlib.sha256(objects[i.data]).hexdigest()[:12] if isinstance(objects[i.data], bytes) else
               repr(objects[i.data]) for i in items), items[2].data == items[5].data)
)";
    QStringList expected;
    // Builds the same line in C++; the only non-bytes item in root is the NUL-containing text.
    for (const QVariant& value : root) {
        expected
            << (value.typeId() == QMetaType::QByteArray
                    ? QString::fromLatin1(
                          QCryptographicHash::hash(value.toByteArray(), QCryptographicHash::Sha256).toHex().left(12))
                    : QStringLiteral("'nul\\x00inside'"));
    }
    QProcess python;
    python.start(QStringLiteral(DW_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(python.waitForFinished(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              expected.join(u' ') + QStringLiteral(" True"));
}

// Large data reaches the file past libplist, which writes the rest with placeholders in its place;
// the file must still be byte for byte what libplist writes for the same tree, so that documents
// stay what they always were. The widths of the offset table follow the file's real size, also
// where the real bytes push it past 64 KiB or 4 GiB... as far as a test can go: past 64 KiB.
TEST(KeyedArchiver, FilesWithLargeDataAreWhatLibplistWritesForTheSameTree)
{
    const auto block = [](qsizetype size, int seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 13 + seed) % 251);
        return bytes;
    };
    struct Row
    {
        const char* name;
        QVariantList root;
    };
    // Rows put the file below and just past 64 KiB, where the offset-table width must grow, plus
    // equal blocks and a megabyte.
    const Row rows[] = {
        {"one block, the file under 64 KiB", {block(qsizetype(16) * 1024, 1), QStringLiteral("Lampe – Messing")}},
        {"one block, the file just past 64 KiB", {QStringLiteral("first"), block(65536 - 200, 2)}},
        {"blocks that push the file past 64 KiB", {block(40000, 3), block(40000, 4), QByteArray("small")}},
        {"equal blocks and a megabyte", {block(1 << 20, 5), block(20000, 6), block(20000, 6), 42}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray ours = dw::KeyedArchiver::archivedDataWithRootObject(row.root);
        plist_t tree = nullptr;
        // Our output is parsed by libplist and re-serialised. The null-tree assertion catches a
        // parse failure, since the return code is not checked.
        plist_from_bin(ours.constData(), uint32_t(ours.size()), &tree);
        ASSERT_TRUE(tree);
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree, &bytes, &length);
        const QByteArray theirs(bytes, qsizetype(length));
        // The buffer and tree are released with libplist's own functions because libplist
        // allocated them.
        plist_to_bin_free(bytes);
        plist_free(tree);
        ASSERT_EQ(ours.size(), theirs.size());
        // On mismatch, reports the offset of the first differing byte to locate the bad section.
        EXPECT_TRUE(ours == theirs) << "first difference at byte "
                                    << std::mismatch(ours.cbegin(), ours.cend(), theirs.cbegin()).first - ours.cbegin();
    }
}

// A block of a file (a picture a document embeds) goes from that file to the archive's file
// without being read into memory: the file must be byte for byte the one written from memory,
// equal blocks still stored once, and a block whose file changes before it is copied must fail
// the write rather than leave a file whose data is not what its lengths say.
TEST(KeyedArchiver, BlocksOfFilesAreCopiedIntoTheFileAsTheyAre)
{
    const QTemporaryDir dir;
    // Writes a patterned file, opens it as an ArchiveSource, and returns the bytes alongside an
    // ArchiveBytes spanning the whole file, so each row has an in-memory twin.
    const auto fileBlock = [&](const char* name, qsizetype size, int seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 11 + seed) % 251);
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        file.close();
        QString error;
        const auto source = dw::ArchiveSource::openFile(file.fileName(), qint64(1) << 30, &error);
        EXPECT_TRUE(source) << error.toStdString();
        return std::pair{bytes, QVariant::fromValue(dw::ArchiveBytes(*source, 0, size))};
    };
    const auto [big, bigBlock] = fileBlock("big", 3 << 20, 1);
    // Equal content in a separate file checks that deduplication works across sources.
    const auto [same, sameBlock] = fileBlock("same", 3 << 20, 1); // equal bytes, another file
    const auto [small, smallBlock] = fileBlock("small", 1000, 2); // below the size left in place
    // inFiles and inMemory have the same shape, so the file written from file blocks can be
    // compared with the one encoded from memory.
    const QVariantList inFiles{bigBlock, QStringLiteral("Lampe – Messing"), smallBlock, sameBlock};
    const QVariantList inMemory{big, QStringLiteral("Lampe – Messing"), small, same};

    const QString path = dir.filePath(QStringLiteral("document"));
    QString error;
    ASSERT_TRUE(dw::KeyedArchiver::archiveRootObject(inFiles, path, &error)) << error.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray expected = dw::KeyedArchiver::archivedDataWithRootObject(inMemory);
    EXPECT_TRUE(written.readAll() == expected) << "not the file written from memory";
    EXPECT_LT(expected.size(), 2 * big.size() + 4096) << "equal blocks are stored once";
    // Encoding file blocks to memory reads their bytes, giving the same result.
    EXPECT_EQ(dw::KeyedArchiver::archivedDataWithRootObject(inFiles), expected) << "read when kept in memory";

    // The block's file cut short after it was encoded: the write fails and the old file stays.
    const auto [changing, changingBlock] = fileBlock("changing", 1 << 20, 3);
    // The file is cut to 1000 bytes after its ArchiveBytes recorded 1 MiB, so copying must detect
    // the shortfall.
    ASSERT_TRUE(::truncate(QFile::encodeName(dir.filePath(QStringLiteral("changing"))).constData(), 1000) == 0);
    EXPECT_FALSE(dw::KeyedArchiver::archiveRootObject(QVariantList{changingBlock}, path, &error));
    EXPECT_FALSE(error.isEmpty());
    written.seek(0);
    // The document from the earlier successful write must still read back unchanged.
    EXPECT_TRUE(written.readAll() == expected);
    // Five files: big, same, small, changing and document. Hidden files are listed so that a
    // leftover temporary write file would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 5) << "no temporary file stays";
}

TEST(KeyedArchiver, ArchivesThatCouldNotBeReadBackAreRefused)
{
    struct Row
    {
        const char* name;
        std::function<QVariant()> root;
    };
    // Each row builds a root that encoding must reject with InternalInconsistency rather than
    // produce an archive the reader would refuse.
    const Row rows[] = {
        {"object that contains itself",
         [] {
             auto record = std::make_shared<TestRecord>();
             // A record that is its own child forms a cycle.
             record->child = record;
             return dw::archiveValue(record);
         }},
        {"value without an archive form", [] { return QVariant(QPoint(1, 2)); }},
        {"picture that no archive supplied (images are read, not made)",
         [] { return QVariant::fromValue(dw::ArchivedImage({QByteArray("II*")})); }},
        {"lists nested past the read cap",
         [] {
             QVariant value = QStringLiteral("leaf");
             // Nesting five levels past the unarchiver's depth cap checks that the writer refuses
             // what the reader could not read.
             for (int i = 0; i < dw::KeyedUnarchiver::kMaxDepth + 5; ++i)
                 value = QVariantList{value};
             return value;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QVariant root = row.root();
        EXPECT_THROW(dw::KeyedArchiver::archivedDataWithRootObject(root), dw::InternalInconsistency);
        // The self-referencing shared_ptr would keep itself alive; resetting child lets the record
        // be freed.
        if (auto record = dw::archivedObjectCast<TestRecord>(root))
            record->child.reset(); // break the cycle the row made
    }
}

TEST(KeyedArchiver, TopLevelKeysAndNilRoot)
{
    dw::KeyedArchiver archiver;
    // Keys other than root may sit at the archive's top level next to it.
    archiver.encodeObject(QStringLiteral("2"), QStringLiteral("encodingFormat"));
    archiver.encodeInt(5, QStringLiteral("count"));
    archiver.encodeObject(QVariant(), QStringLiteral("root"));
    // Uses the XML format, so the reader must accept formats other than binary.
    dw::KeyedUnarchiver unarchiver(archiver.encodedData(dw::plist::Format::Xml));
    ASSERT_TRUE(unarchiver.isValid()) << unarchiver.error().toStdString();
    EXPECT_EQ(unarchiver.decodeObjectForKey(QStringLiteral("encodingFormat")).toString(), QStringLiteral("2"));
    EXPECT_EQ(unarchiver.decodeIntForKey(QStringLiteral("count")), 5);
    // A nil root is still present: containsValueForKey is true while decoding gives an invalid
    // value, unlike the missing key below.
    EXPECT_TRUE(unarchiver.containsValueForKey(QStringLiteral("root")));
    EXPECT_FALSE(unarchiver.decodeObjectForKey(QStringLiteral("root")).isValid());
    EXPECT_FALSE(unarchiver.containsValueForKey(QStringLiteral("missing")));
}

} // namespace
