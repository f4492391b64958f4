/*
 * Builds an NSKeyedArchiver property list with libplist: a "$objects" array whose index is each
 * object's uid, with "$null" at uid 0 so that 0 means nil, and a "$top" dictionary for the root
 * keys. The encode calls write keys into the dictionary at the top of a context stack;
 * objectUid(), listUid() and the others push a new dictionary, let the object encode itself, then
 * add its "$class" and pop it. Equal strings, numbers, small data, dates and class chains share
 * one entry, and each ArchivedObject pointer is written once. UTF-16 texts and large data pass
 * libplist as placeholders that plist::BinaryTexts resolves when the binary form is made, or that
 * are filled in before XML is made. encodedBlocks() is called once, with no object open; reasons
 * for failure are gathered rather than thrown.
 */
#include "platform/archive/KeyedArchiver.h"

#include "platform/archive/ArchivedAttributedString.h"
#include "platform/archive/ArchivedDecimalNumber.h"
#include "platform/archive/ArchivedImage.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/PropertyListTexts.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <plist/plist.h>
#include <vector>

namespace dw {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the platform's reference date.
constexpr qint64 kReferenceDateOffset = 978307200;
// Data from this size on (a document's pictures) is written without passing through libplist.
constexpr qsizetype kLargeData = qsizetype(16) * 1024;

// Frees a node together with the nodes it holds when a PlistPtr is dropped without release().
struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist takes a C string key, so the key goes as UTF-8; the dictionary owns the item from then
// on.
void setItem(plist_t dict, const QString& key, plist_t item)
{
    plist_dict_set_item(dict, key.toUtf8().constData(), item);
}

plist_t newData(const QByteArray& bytes)
{
    return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
}

// Bool is absent on purpose: bools are written as plist booleans, not as numbers.
bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

struct KeyedArchiver::Private
{
    Private()
    {
        // "$null" takes index 0, so uid 0 stands for nil and objectCount starts at 1.
        objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        top = plist_new_dict();
        contexts.push_back(top);
    }
    ~Private()
    {
        // Once finished, the root dictionary owns these two nodes and was freed in
        // encodedBlocks(); before that they are freed here.
        if (!finished) {
            plist_free(objects);
            plist_free(top);
        }
    }

    // The uid of a node is its index in "$objects", the count before it is appended.
    uint64_t append(plist_t node)
    {
        plist_array_append_item(objects, node);
        return objectCount++;
    }

    // Texts that a C string cannot carry become placeholders that encodedData() resolves.
    plist_t newString(const QString& text)
    {
        // A text that fits a C string is written as UTF-8; any other gets a placeholder,
        // remembered with its text so XML output can put the text back.
        if (!plist::BinaryTexts::needsUtf16(text))
            return plist_new_string(text.toUtf8().constData());
        plist_t node = plist_new_string(texts.cText(text).constData());
        utf16Strings.emplace_back(node, text);
        return node;
    }

    // A new, empty object entry that the following encode calls fill.
    uint64_t beginObject()
    {
        // Pushed so that every encode call until endObject() writes into this entry.
        plist_t dict = plist_new_dict();
        const uint64_t uid = append(dict);
        contexts.push_back(dict);
        return uid;
    }
    void endObject(const QStringList& classChain)
    {
        // The class entry, if new, is appended after the object and its children, so an object's
        // uid is always below that of its class but not of its fields.
        setItem(contexts.back(), QStringLiteral("$class"), plist_new_uid(classUid(classChain)));
        contexts.pop_back();
    }

    uint64_t classUid(const QStringList& chain)
    {
        // A chain such as "NSDate", "NSObject" becomes the key "NSDate\nNSObject"; equal chains
        // share one class entry.
        const QString key = chain.join(u'\n');
        if (auto it = classes.constFind(key); it != classes.constEnd())
            return *it;
        plist_t entry = plist_new_dict();
        setItem(entry, QStringLiteral("$classname"), newString(chain.value(0)));
        plist_t names = plist_new_array();
        for (const QString& name : chain)
            plist_array_append_item(names, newString(name));
        setItem(entry, QStringLiteral("$classes"), names);
        const uint64_t uid = append(entry);
        classes.insert(key, uid);
        return uid;
    }

    template<class Key, class Make>
    uint64_t unique(QHash<Key, uint64_t>& table, const Key& key, Make make)
    {
        // The node is made only when the key is new; otherwise the existing uid is returned and
        // nothing is appended.
        if (auto it = table.constFind(key); it != table.constEnd())
            return *it;
        const uint64_t uid = append(make());
        table.insert(key, uid);
        return uid;
    }

    struct DepthGuard
    {
        explicit DepthGuard(Private* owner) : p(owner)
        {
            // Counts nesting so that no archive is written deeper than KeyedUnarchiver::kMaxDepth;
            // the destructor undoes the count on every path out.
            DW_ASSERT(++p->depth <= KeyedUnarchiver::kMaxDepth, "archived values nested too deeply to be read back");
        }
        ~DepthGuard() { --p->depth; }
        Private* p;
    };

    uint64_t uidFor(const QVariant& value, KeyedArchiver* q)
    {
        // An invalid value is nil, uid 0.
        if (!value.isValid())
            return 0;
        const int type = value.typeId();
        if (type == qMetaTypeId<ArchivedObjectPtr>())
            return objectUid(value.value<ArchivedObjectPtr>(), q);
        if (type == qMetaTypeId<ArchiveReference>())
            return uidFor(value.value<ArchiveReference>().target, q);
        if (type == qMetaTypeId<ArchivedDecimalNumber>())
            return decimalUid(value.value<ArchivedDecimalNumber>());
        if (type == qMetaTypeId<ArchiveBytes>()) {
            const ArchiveBytes block = value.value<ArchiveBytes>();
            // A block of 16 KiB or more in memory, or one in a file when the archive goes straight
            // to a file, becomes a placeholder; any other block is read now, so a 20 KiB file
            // block in archivedDataWithRootObject() is read here.
            if (block.size() >= kLargeData && (!block.isInSource() || leavesBlocksInFiles))
                return largeDataUid(block);
            // An archive kept in memory takes the bytes now; a block that cannot be read fails
            // the archive rather than leave empty data where the bytes belong.
            QString reason;
            const std::optional<QByteArray> bytes = block.read(&reason);
            if (!bytes)
                fail(reason);
            // After a failed read the data is written empty, but the archive has failed already.
            return uidFor(bytes.value_or(QByteArray("")), q);
        }
        if (type == qMetaTypeId<ArchivedImage>()) {
            const auto image = value.value<ArchivedImage>();
            DW_ASSERT(image.isNull() || image.archivedObject(), "cannot archive a picture that no archive supplied");
            // The image is written as the NSImage object it was read from; a null image gives a
            // null pointer, which objectUid() writes as nil.
            return objectUid(image.archivedObject(), q);
        }
        if (type == qMetaTypeId<ArchivedAttributedString>()) {
            DepthGuard guard(this);
            // An attributed string is a new object each time it is encoded; equal ones are not
            // shared.
            const uint64_t uid = beginObject();
            archive::encodeAttributedString(value.value<ArchivedAttributedString>(), *q);
            endObject({QStringLiteral("NSMutableAttributedString"), QStringLiteral("NSAttributedString"),
                       QStringLiteral("NSObject")});
            return uid;
        }
        if (isIntegerType(type)) {
            // Unsigned 64-bit values keep their bits through qint64, so the table key and the
            // written number agree.
            const qint64 number = type == QMetaType::ULongLong || type == QMetaType::ULong ? qint64(value.toULongLong())
                                                                                           : value.toLongLong();
            return unique(integers, number, [&] { return plist_new_uint(uint64_t(number)); });
        }
        switch (type) {
        case QMetaType::QString: {
            const QString text = value.toString();
            if (text.isNull())
                return 0; // a null QString is nil, kept apart from ""
            return unique(strings, text, [&] { return newString(text); });
        }
        case QMetaType::Bool: {
            const qint64 key = value.toBool() ? 1 : 0;
            return unique(bools, key, [&] { return plist_new_bool(uint8_t(key)); });
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // Keyed by bit pattern, so 0.0 and -0.0 stay two objects.
            return unique(reals, std::bit_cast<quint64>(number), [&] { return plist_new_real(number); });
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // Large byte arrays take the same placeholder path as a block in memory.
            if (bytes.size() >= kLargeData)
                return largeDataUid(ArchiveBytes(bytes));
            return unique(datas, bytes, [&] { return newData(bytes); });
        }
        case QMetaType::QDateTime:
            return dateUid(value);
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            return listUid(value, q);
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return mapUid(value, q);
        default:
            DW_ASSERT(false, "cannot archive a value of type %@", value.metaType().name());
        }
        // Reached only when the assertion above returns; the value is then written as nil.
        return 0;
    }

    // A date as an NSDate, one object for equal dates; nil for an invalid date.
    uint64_t dateUid(const QVariant& value)
    {
        const QDateTime date = value.toDateTime();
        // An invalid date is nil; equal dates, by milliseconds, share one object.
        if (!date.isValid())
            return 0;
        const qint64 ms = date.toMSecsSinceEpoch();
        if (auto it = dates.constFind(ms); it != dates.constEnd())
            return *it;
        const uint64_t uid = beginObject();
        // NS.time holds seconds from the reference date: 978307201500 ms gives 1.5.
        setItem(contexts.back(), QStringLiteral("NS.time"),
                plist_new_real(double(ms - kReferenceDateOffset * 1000) / 1000.0));
        endObject({QStringLiteral("NSDate"), QStringLiteral("NSObject")});
        dates.insert(ms, uid);
        return uid;
    }

    // A list as an NSMutableArray of its elements.
    uint64_t listUid(const QVariant& value, KeyedArchiver* q)
    {
        // Each list is a new object, entered before its elements, so its uid is lower than theirs.
        DepthGuard guard(this);
        const QVariantList list = value.toList();
        const uint64_t uid = beginObject();
        plist_t dict = contexts.back();
        // Attached before the elements are encoded, so that a failing element leaks nothing.
        plist_t items = plist_new_array();
        setItem(dict, QStringLiteral("NS.objects"), items);
        for (const QVariant& element : list)
            plist_array_append_item(items, plist_new_uid(uidFor(element, q)));
        endObject({QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"), QStringLiteral("NSObject")});
        return uid;
    }

    // A map as an NSMutableDictionary of its keys and values.
    uint64_t mapUid(const QVariant& value, KeyedArchiver* q)
    {
        DepthGuard guard(this);
        const QVariantMap map = value.toMap();
        const uint64_t uid = beginObject();
        plist_t dict = contexts.back();
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        setItem(dict, QStringLiteral("NS.keys"), keys);
        setItem(dict, QStringLiteral("NS.objects"), values);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            // Keys go through uidFor(), so each string key becomes an NSString object that equal
            // keys elsewhere share.
            plist_array_append_item(keys, plist_new_uid(uidFor(it.key(), q)));
            plist_array_append_item(values, plist_new_uid(uidFor(it.value(), q)));
        }
        endObject({QStringLiteral("NSMutableDictionary"), QStringLiteral("NSDictionary"), QStringLiteral("NSObject")});
        return uid;
    }

    // Large data passes libplist as a placeholder that the finished archive resolves; equal
    // blocks are one object, as equal small ones are.
    uint64_t largeDataUid(const ArchiveBytes& bytes)
    {
        // Each new block is compared with every earlier one, with file blocks read a part at a
        // time, so many large blocks cost many comparisons.
        for (const LargeData& large : largeDatas) {
            if (large.bytes.hasSameBytes(bytes))
                return large.uid;
        }
        // The placeholder stands in the tree until encodedBlocks() puts the real bytes in its
        // place.
        plist_t node = newData(texts.dataPlaceholder(bytes));
        const uint64_t uid = append(node);
        largeDatas.push_back({bytes, uid, node});
        return uid;
    }

    uint64_t objectUid(const ArchivedObjectPtr& object, KeyedArchiver* q)
    {
        // A null object is nil; an object already written returns its first uid, so shared objects
        // stay shared when read back.
        if (!object)
            return 0;
        const ArchivedObject* key = object.get();
        // An object that encodes, directly or through others, a reference to itself would never
        // finish, so it is refused.
        DW_ASSERT(!inProgress.contains(key), "archived %@ refers back to itself", object->archiveClassName());
        if (auto it = written.constFind(key); it != written.constEnd())
            return *it;
        const QStringList chain = object->archiveClassChain();
        DW_ASSERT(!chain.isEmpty() && !chain.first().isEmpty(), "archived object without a class name");
        DepthGuard guard(this);
        // Kept alive until the archive is done, so that no later object can take its address.
        keepAlive.push_back(object);
        inProgress.insert(key);
        const uint64_t uid = beginObject();
        written.insert(key, uid);
        object->encodeWithCoder(*q);
        endObject(chain);
        inProgress.remove(key);
        return uid;
    }

    uint64_t decimalUid(const ArchivedDecimalNumber& number)
    {
        // A decimal is not shared between equal numbers; each one is a new object.
        const ArchivedDecimalNumber::Fields fields = number.archivedFields();
        const uint64_t uid = beginObject();
        plist_t dict = contexts.back();
        // A negative exponent is written as the unsigned bits of its 64-bit value.
        setItem(dict, QStringLiteral("NS.exponent"), plist_new_uint(uint64_t(qint64(fields.exponent))));
        setItem(dict, QStringLiteral("NS.length"), plist_new_uint(uint64_t(fields.length)));
        setItem(dict, QStringLiteral("NS.negative"), plist_new_bool(fields.negative));
        setItem(dict, QStringLiteral("NS.compact"), plist_new_bool(fields.compact));
        // Byte order 1 matches archivedFields(), which packs each mantissa word low byte first.
        setItem(dict, QStringLiteral("NS.mantissa.bo"), plist_new_uint(1));
        setItem(dict, QStringLiteral("NS.mantissa"), newData(fields.mantissa));
        endObject({QStringLiteral("NSDecimalNumber"), QStringLiteral("NSNumber"), QStringLiteral("NSValue"),
                   QStringLiteral("NSObject")});
        return uid;
    }

    // A field of an opaque object, written in place as it was read.
    plist_t rawNode(const QVariant& value, KeyedArchiver* q)
    {
        // Nested lists and maps of raw fields count toward the same depth as objects.
        DepthGuard guard(this);
        const int type = value.typeId();
        if (type == qMetaTypeId<ArchiveReference>())
            return plist_new_uid(uidFor(value.value<ArchiveReference>().target, q));
        // Integers, signed or not, are written as the bits of their 64-bit value.
        if (isIntegerType(type))
            return plist_new_uint(uint64_t(value.toLongLong()));
        switch (type) {
        case QMetaType::QString:
            return newString(value.toString());
        case QMetaType::Bool:
            return plist_new_bool(value.toBool());
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::QByteArray:
            return newData(value.toByteArray());
        case QMetaType::QDateTime: {
            const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
            // Seconds are rounded down and the rest becomes microseconds: -1500 ms gives -2 s and
            // 500000 µs.
            const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
            return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            // The array is owned by PlistPtr until it is whole and handed back.
            PlistPtr array(plist_new_array());
            for (const QVariant& element : value.toList())
                plist_array_append_item(array.get(), rawNode(element, q));
            return array.release();
        }
        case QMetaType::QVariantMap: {
            PlistPtr dict(plist_new_dict());
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                setItem(dict.get(), it.key(), rawNode(it.value(), q));
            return dict.release();
        }
        default:
            DW_ASSERT(false, "cannot archive a raw field of type %@", value.metaType().name());
        }
        // Null tells encodeRawValue() to set nothing.
        return nullptr;
    }

    void checkKey(const QString& key) const
    {
        DW_ASSERT(!finished, "archiver used after its data was taken");
        // "$class" is reserved because endObject() writes it into every object.
        DW_ASSERT(key != QLatin1String("$class"), "\"$class\" is not a key an object can use");
    }

    // Owned by this until encodedBlocks() hands it to the root dictionary.
    plist_t objects = nullptr;
    uint64_t objectCount = 1; // "$null"
    plist::BinaryTexts texts;
    std::vector<std::pair<plist_t, QString>> utf16Strings;
    plist_t top = nullptr;
    // The dictionaries receiving keys: top first, then each object being encoded.
    std::vector<plist_t> contexts;
    QHash<QString, uint64_t> strings;
    QHash<qint64, uint64_t> integers;
    QHash<qint64, uint64_t> bools;
    QHash<quint64, uint64_t> reals;
    QHash<QByteArray, uint64_t> datas;
    struct LargeData
    {
        ArchiveBytes bytes;
        uint64_t uid;
        plist_t node;
    };
    std::vector<LargeData> largeDatas;
    QHash<qint64, uint64_t> dates;
    QHash<QString, uint64_t> classes;
    // Pointer to uid for objects already written; keepAlive keeps these pointers from being
    // reused.
    QHash<const ArchivedObject*, uint64_t> written;
    // Objects whose encoding has begun but not ended, which tells a cycle apart from a shared
    // object.
    QSet<const ArchivedObject*> inProgress;
    std::vector<ArchivedObjectPtr> keepAlive;
    int depth = 0;
    bool finished = false;
    // Blocks of files stay there until the archive is written (archiveRootObject()).
    bool leavesBlocksInFiles = false;
    // Why the archive is not whole (failEncoding()); null while it is.
    QString failure;
    void fail(const QString& reason)
    {
        // Only the first reason is kept; a null reason becomes an empty one so that the failure
        // still counts.
        if (failure.isNull())
            failure = reason.isNull() ? QString(QLatin1String("")) : reason;
    }
};

KeyedArchiver::KeyedArchiver() : d(std::make_unique<Private>()) {}

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const QVariant& object, const QString& key)
{
    d->checkKey(key);
    // The value goes into "$objects" and the key refers to it by uid in the dictionary being
    // filled.
    const uint64_t uid = d->uidFor(object, this);
    setItem(d->contexts.back(), key, plist_new_uid(uid));
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    d->checkKey(key);
    setItem(d->contexts.back(), key, plist_new_bool(value));
}

void KeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    d->checkKey(key);
    // A negative value is written as the unsigned bits of its 64-bit value.
    setItem(d->contexts.back(), key, plist_new_uint(uint64_t(value)));
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    d->checkKey(key);
    setItem(d->contexts.back(), key, plist_new_real(value));
}

void KeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key)
{
    d->checkKey(key);
    setItem(d->contexts.back(), key, newData(bytes));
}

void KeyedArchiver::encodeRawValue(const QVariant& value, const QString& key)
{
    d->checkKey(key);
    if (plist_t node = d->rawNode(value, this))
        setItem(d->contexts.back(), key, node);
}

void KeyedArchiver::failEncoding(const QString& reason)
{
    // The archive is still produced, but archivedDataWithRootObject() and archiveRootObject() then
    // report the reason instead of giving it.
    d->fail(reason);
}

QList<QByteArray> KeyedArchiver::encodedPieces(plist::Format format)
{
    QList<QByteArray> pieces;
    // Every block is read into memory; a block that cannot be read records its reason and leaves
    // an empty piece.
    for (const ArchiveBytes& block : encodedBlocks(format)) {
        QString reason;
        const std::optional<QByteArray> bytes = block.read(&reason);
        if (!bytes)
            d->fail(reason);
        pieces << bytes.value_or(QByteArray());
    }
    return pieces;
}

QList<ArchiveBytes> KeyedArchiver::encodedBlocks(plist::Format format)
{
    DW_ASSERT(!d->finished, "archiver used after its data was taken");
    // Only one archive can be taken, and only when no object is open.
    DW_ASSERT(d->contexts.size() == 1, "archive taken while an object is being encoded");
    d->finished = true;
    plist_t root = plist_new_dict();
    setItem(root, QStringLiteral("$archiver"), plist_new_string("NSKeyedArchiver"));
    setItem(root, QStringLiteral("$version"), plist_new_uint(100000));
    // The root dictionary now owns top and objects, which is why finished keeps the destructor
    // from freeing them.
    setItem(root, QStringLiteral("$top"), d->top);
    setItem(root, QStringLiteral("$objects"), d->objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    QList<ArchiveBytes> result;
    if (format == plist::Format::Xml) {
        // XML has no form for these characters: keep what UTF-8 makes of them.
        for (const auto& [node, text] : d->utf16Strings)
            plist_set_string_val(node, text.toUtf8().constData());
        // XML has no way to splice bytes in afterwards, so each large block is read into its node
        // now.
        for (const Private::LargeData& large : d->largeDatas) {
            QString reason;
            const std::optional<QByteArray> read = large.bytes.read(&reason);
            if (!read)
                d->fail(reason);
            const QByteArray data = read.value_or(QByteArray());
            plist_set_data_val(large.node, data.constData(), uint64_t(data.size()));
        }
        plist_to_xml(root, &bytes, &length);
        result << ArchiveBytes(QByteArray(bytes, qsizetype(length)));
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin(root, &bytes, &length);
        // The binary form is cut at each placeholder, and the blocks between keep file bytes
        // unread.
        result = d->texts.resolvedBlocks(QByteArray(bytes, qsizetype(length)));
        plist_to_bin_free(bytes);
    }
    plist_free(root);
    return result;
}

QByteArray KeyedArchiver::encodedData(plist::Format format)
{
    // All blocks are read and joined into one array.
    return plist::joinedPieces(encodedPieces(format));
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant& root, plist::Format format, QString* error)
{
    KeyedArchiver archiver;
    // The root value is encoded under the key "root" of "$top".
    archiver.encodeObject(root, QStringLiteral("root"));
    QByteArray data = archiver.encodedData(format);
    // A failure gives an empty array, with the reason in error.
    if (archiver.d->failure.isNull())
        return data;
    if (error)
        *error = archiver.d->failure;
    return {};
}

bool KeyedArchiver::archiveRootObject(const QVariant& root, const QString& path, QString* error, qint64 maxBytes)
{
    KeyedArchiver archiver;
    // Large blocks in files are copied into the new file by writeTo() rather than read.
    archiver.d->leavesBlocksInFiles = true;
    archiver.encodeObject(root, QStringLiteral("root"));
    const QList<ArchiveBytes> blocks = archiver.encodedBlocks();
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!archiver.d->failure.isNull())
        return refuse(archiver.d->failure);
    // A file its readers would refuse is never written: the limit is told before any byte is.
    qint64 total = 0;
    for (const ArchiveBytes& block : blocks)
        total += block.size();
    if (total > maxBytes) {
        // The size is shown rounded up and the limit rounded down: a total of 5 MiB plus one byte
        // shows as 6.
        constexpr qint64 kMegabyte = qint64(1) << 20;
        return refuse(localized("The file would be %1 MB, more than the %2 MB that can be opened again; nothing "
                                "was written.")
                          .arg((total + kMegabyte - 1) / kMegabyte)
                          .arg(maxBytes / kMegabyte));
    }
    return writeFileAtomically(
        path,
        [&blocks](int fd, QString* reason) {
            // Blocks are written in order, stopping at the first that fails, with its reason in
            // reason.
            return std::all_of(blocks.cbegin(), blocks.cend(),
                               [&](const ArchiveBytes& block) { return block.writeTo(fd, reason); });
        },
        error);
}

} // namespace dw
