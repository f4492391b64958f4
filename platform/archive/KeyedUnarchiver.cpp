/*
 * Reads keyed archives back into QVariant values. The constructor checks the source's size, leaves
 * large data blocks in the source, substitutes the texts libplist cannot carry, checks the
 * structure, parses, keeps "$objects" as a vector and opens "$top" as the first context. Each
 * decode call looks its key up in the innermost context, and object references go through
 * decodeReference, which decodes an entry once into its slot, dispatches on its class to a
 * built-in decoder, a registered factory or an opaque object, and pushes a Scope so that the
 * factory's own decode calls read that object's fields. The first failure sticks: afterwards every
 * lookup finds nothing and every decode call gives an empty or zero value. A process-wide registry
 * maps class names and aliases to factories, and nesting depth and the count of expanded values
 * are bounded.
 */
#include "platform/archive/KeyedUnarchiver.h"

#include "platform/core/RegularFile.h"

#include "platform/archive/ArchivedAttributedString.h"
#include "platform/archive/ArchivedDecimalNumber.h"
#include "platform/archive/ArchivedImage.h"
#include "platform/archive/PropertyList.h"
#include "platform/archive/PropertyListGuard.h"
#include "platform/archive/PropertyListTexts.h"
#include "platform/core/RegularFile.h"

#include <QDateTime>
#include <QHash>
#include <QReadWriteLock>
#include <cmath>
#include <limits>
#include <plist/plist.h>
#include <unordered_set>
#include <vector>

namespace dw {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the platform's reference date.
constexpr qint64 kReferenceDateOffset = 978307200;
// Documents embed their pictures, so archives can be large; the parser takes 32-bit lengths.
constexpr qsizetype kMaxArchiveBytes = qsizetype(1) << 30;
// Data blocks this large are read from the source only when a decoder needs their bytes.
constexpr qint64 kLargeDataBytes = qint64(64) << 10;
// NSDate values beyond some 3 million years are damage, not dates.
constexpr double kMaxDateSeconds = 1e14;

// Frees a whole parsed tree at once; child nodes belong to their root and are never freed on their
// own.
struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Shared by every unarchiver in the process: lookups take the lock for reading, registration and
// removal take it for writing.
struct Registry
{
    QReadWriteLock lock;
    QHash<QString, KeyedUnarchiver::Factory> factories;
    QHash<QString, QString> aliases;
};

Registry& registry()
{
    // A function-local static is built once, thread-safely, on first use, so registering from
    // another file's static initializer does not depend on initialization order.
    static Registry instance;
    return instance;
}

KeyedUnarchiver::Factory factoryFor(const QString& className)
{
    Registry& r = registry();
    QReadLocker locker(&r.lock);
    // An alias is resolved one step only. With the alias A → B, "A" finds B's factory and "B"
    // finds its own; an alias of an alias is not followed. A name with neither gives an empty
    // Factory, which decodeInstance tests before calling.
    return r.factories.value(r.aliases.value(className, className));
}

plist_t dictItem(plist_t dict, const QString& key)
{
    // The key travels as a UTF-8 C string, so libplist sees it only up to its first zero byte.
    return plist_dict_get_item(dict, key.toUtf8().constData());
}

// The items of an array node in order. libplist finds an item by index by walking the array from
// its start, so every walk goes through its iterator.
std::vector<plist_t> itemsOf(plist_t array)
{
    std::vector<plist_t> items;
    // Reserving up front means the loop below never reallocates, even for arrays of many thousand
    // references.
    items.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    // The iterator is allocated by libplist with malloc; the guard frees it with free on every
    // return.
    std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
    while (true) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        // The iterator yields a null item past the last one, which ends the walk.
        if (!item)
            break;
        items.push_back(item);
    }
    return items;
}

qint64 integerOf(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Example: -1 is stored as 0xFFFFFFFFFFFFFFFF and reads back as -1; a stored value above
    // INT64_MAX likewise comes back negative.
    return qint64(value); // negative integers are stored as their two's complement
}

double realOf(plist_t node)
{
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
}

bool boolOf(plist_t node)
{
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

QDateTime plistDateOf(plist_t node)
{
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // A plist date counts seconds from 2001; adding the offset gives Unix seconds. Example: sec 0,
    // usec 1500 gives 978307200001 ms, the microseconds truncated to whole milliseconds.
    return QDateTime::fromMSecsSinceEpoch((qint64(sec) + kReferenceDateOffset) * 1000 + usec / 1000, Qt::UTC);
}

// A reference to an archive object: a UID in binary lists, {"CF$UID": n} in XML ones.
bool referenceOf(plist_t node, uint64_t* uid)
{
    // A null node (a missing key) is no reference.
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_UID:
        plist_get_uid_val(node, uid);
        return true;
    case PLIST_DICT: {
        // Only a dictionary holding exactly one item, "CF$UID" with an integer, counts as a
        // reference; any other dictionary is plain data.
        plist_t value = plist_dict_get_size(node) == 1 ? plist_dict_get_item(node, "CF$UID") : nullptr;
        if (!value || plist_get_node_type(value) != PLIST_UINT)
            return false;
        plist_get_uint_val(value, uid);
        return true;
    }
    default:
        return false;
    }
}

// Exact, case-sensitive comparison with each listed name.
bool isClassName(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace

// All decoding state of one unarchiver. q points back at the public object so that built-in
// decoders and factories can use its decode methods on the current context.
struct KeyedUnarchiver::Private
{
    // InProgress marks an entry whose decoding has begun but not ended, so reaching it again means
    // a cycle; Failed remembers an entry that could not be read.
    enum class State { NotStarted, InProgress, Done, Failed };
    struct Slot
    {
        State state = State::NotStarted;
        QVariant value;
        // The values enterValue counted while this entry was first decoded, not counting the
        // reference itself; added again on every reuse, so a shared object counts as often as it
        // is reached.
        qint64 weight = 0;
    };
    // One per object being decoded, innermost last; item() reads keys from the last one.
    struct Context
    {
        plist_t dict;
        QString className;
        // The dictionary's items by key, made on the first lookup in a large dictionary: libplist
        // finds a key by comparing it with every key before it, and a listing asks for each of its
        // hundreds of fields.
        std::unique_ptr<QHash<QByteArray, plist_t>> index = nullptr;
    };

    // Only the first message is kept. Returning false lets callers write "return fail(...)" in
    // functions that report success as bool.
    bool fail(const QString& message)
    {
        if (!failed) {
            failed = true;
            error = message;
        }
        return false;
    }

    // The bytes of a data node; a block left in the source is read now.
    QByteArray dataOf(plist_t node)
    {
        // A data node without bytes reads as an empty array.
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (!bytes)
            return QByteArray();
        // A block that withoutLargeData left in the source is read now; if that read fails, the
        // unarchiver fails and empty bytes come back.
        if (const ArchiveBytes* block = texts.largeData(bytes, qsizetype(length)))
            return readBlock(*block);
        return QByteArray(bytes, qsizetype(length));
    }

    QByteArray readBlock(const ArchiveBytes& block)
    {
        QString why;
        const std::optional<QByteArray> read = block.read(&why);
        if (!read)
            fail(QStringLiteral("archive data cannot be read: %1").arg(why));
        return read.value_or(QByteArray());
    }

    // A data value: a block left in the source stays there for a decoder that asked for that.
    QVariant dataValue(plist_t node)
    {
        // Under decodeObjectForKeyKeepingLargeData a block left in the source is returned as the
        // ArchiveBytes itself, so its bytes are not read here.
        if (keepLargeData) {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            if (const ArchiveBytes* block = bytes ? texts.largeData(bytes, qsizetype(length)) : nullptr)
                return QVariant::fromValue(*block);
        }
        return dataOf(node);
    }

    // Keeps the context stack and the depth balanced on every path, failed or not.
    struct Scope
    {
        // Lives for the decoding of one object, so the public decode methods read that object's
        // keys; the destructor pops the context and the depth on every path, early returns
        // included.
        Scope(Private* owner, plist_t dict, const QString& className) : p(owner)
        {
            p->contexts.push_back({dict, className});
            ++p->depth;
        }
        ~Scope()
        {
            p->contexts.pop_back();
            --p->depth;
        }
        Private* p;
    };

    // Every decoded value counts once toward kMaxExpandedValues, and the depth is checked before
    // each value, so a graph that reuses objects many times or nests deeply stops with an error
    // rather than growing without limit.
    bool enterValue()
    {
        if (depth >= kMaxDepth)
            return fail(QStringLiteral("archive nested more than %1 levels deep").arg(kMaxDepth));
        if (++expanded > kMaxExpandedValues)
            return fail(QStringLiteral("archive expands to more than %1 values").arg(kMaxExpandedValues));
        return true;
    }

    QVariant decodeReference(uint64_t uid)
    {
        // Checked first so that nothing is decoded after a failure; enterValue counts the
        // reference itself.
        if (failed || !enterValue())
            return {};
        // Entry 0 is "$null": it decodes as an invalid QVariant without failing.
        if (uid == 0)
            return {};
        // slots has one entry per "$objects" item, so any larger reference points outside the
        // archive.
        if (uid >= slots.size()) {
            fail(QStringLiteral("archive refers to object %1 of %2").arg(uid).arg(slots.size()));
            return {};
        }
        Slot& slot = slots[uid];
        switch (slot.state) {
        case State::Done:
            // Example: an array of 1000 references to one object whose decoding counted 50 values
            // adds 1000 × (1 + 50) = 51,000, so shared objects are bounded by how often they are
            // reached.
            expanded += slot.weight;
            if (expanded > kMaxExpandedValues)
                fail(QStringLiteral("archive expands to more than %1 values").arg(kMaxExpandedValues));
            return failed ? QVariant() : slot.value;
        case State::InProgress:
            // Reached again while its own decoding is still under way: a cycle, which a QVariant
            // value cannot hold.
            fail(QStringLiteral("archive object %1 refers to itself").arg(uid));
            return {};
        case State::Failed:
            fail(QStringLiteral("archive object %1 cannot be read").arg(uid));
            return {};
        case State::NotStarted:
            break;
        }
        // Marked before recursing so that a reference back to this entry is caught by the
        // InProgress case.
        slot.state = State::InProgress;
        const qint64 before = expanded;
        QVariant value = decodeObjectAt(uid);
        // slots never reallocates, but take the slot again for clarity after the recursion.
        Slot& done = slots[uid];
        // A failed entry stays Failed, so after tryDecodeObjectForKey clears the error a later
        // reference to it fails again instead of being decoded anew.
        if (failed) {
            done.state = State::Failed;
            return {};
        }
        if (keepLargeData) {
            // A value holding blocks left in the source is its asker's alone: decoded again for
            // anyone else, it comes with the blocks' bytes.
            done.state = State::NotStarted;
            return value;
        }
        done.state = State::Done;
        done.value = value;
        // The values counted during this decoding, reused as the cost of every later reference.
        done.weight = expanded - before;
        return value;
    }

    QVariant decodeObjectAt(uint64_t uid)
    {
        // uid was bounds-checked by decodeReference, the only caller.
        plist_t node = objects[uid];
        // Plain scalars in "$objects" decode as themselves, dictionaries as class instances;
        // arrays and other node types are not archive objects.
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            return stringOf(node);
        case PLIST_UINT:
            return integerOf(node);
        case PLIST_REAL:
            return realOf(node);
        case PLIST_BOOLEAN:
            return boolOf(node);
        case PLIST_DATA:
            return dataValue(node);
        case PLIST_DATE:
            return plistDateOf(node);
        case PLIST_DICT:
            return decodeInstance(node, uid);
        default:
            fail(QStringLiteral("archive object %1 is neither a value nor an object").arg(uid));
            return {};
        }
    }

    // The class chain of an object entry, read from its class entry.
    bool classChainOf(plist_t dict, uint64_t uid, QStringList* chain)
    {
        // A missing or non-reference "$class" leaves 0, which is "$null" and no class entry, so
        // the check below fails.
        uint64_t classUid = 0;
        if (!referenceOf(dictItem(dict, QStringLiteral("$class")), &classUid))
            classUid = 0;
        plist_t entry = classUid > 0 && classUid < objects.size() ? objects[classUid] : nullptr;
        plist_t nameNode =
            entry && plist_get_node_type(entry) == PLIST_DICT ? dictItem(entry, QStringLiteral("$classname")) : nullptr;
        // The class name must be non-empty text.
        if (!nameNode || plist_get_node_type(nameNode) != PLIST_STRING || stringOf(nameNode).isEmpty())
            return fail(QStringLiteral("archive object %1 has no class").arg(uid));
        const QString className = stringOf(nameNode);
        chain->clear();
        // Without "$classes" the chain is only the class name.
        if (plist_t classes = dictItem(entry, QStringLiteral("$classes"))) {
            if (plist_get_node_type(classes) != PLIST_ARRAY)
                return fail(QStringLiteral("archive class entry %1 is damaged").arg(classUid));
            for (plist_t name : itemsOf(classes)) {
                if (plist_get_node_type(name) != PLIST_STRING)
                    return fail(QStringLiteral("archive class entry %1 is damaged").arg(classUid));
                chain->append(stringOf(name));
            }
        }
        // The chain always starts with the class name. Example: "$classname" NSMutableArray with
        // "$classes" [NSArray] gives [NSMutableArray, NSArray]; with [NSMutableArray, NSArray,
        // NSObject] it is kept as it is.
        if (chain->value(0) != className)
            chain->prepend(className);
        return true;
    }

    QVariant decodeInstance(plist_t dict, uint64_t uid)
    {
        QStringList chain;
        if (!classChainOf(dict, uid, &chain))
            return {};
        // classChainOf has put the class name at the front, so the chain is never empty here.
        const QString& className = chain.first();
        // Opened before the dispatch so that decoders reading through q (decimal numbers,
        // attributed strings, images, factories) see this object's keys.
        Scope scope(this, dict, className);

        // Built-in classes are recognized before the registry, so a registered factory never
        // replaces them; only the class name is compared, not the rest of the chain.
        if (isClassName(className, {"NSString", "NSMutableString"}))
            return decodeString(dict, uid);
        if (isClassName(className, {"NSData", "NSMutableData"}))
            return decodeData(dict, uid);
        if (className == QLatin1String("NSNumber"))
            return decodeNumberObject(dict, chain);
        if (className == QLatin1String("NSDate"))
            return decodeDate(dict, uid);
        if (isClassName(className, {"NSArray", "NSMutableArray"}))
            return decodeArray(dict, uid);
        if (isClassName(className, {"NSDictionary", "NSMutableDictionary"}))
            return decodeDictionary(dict, uid, chain);
        if (isClassName(className, {"NSDecimalNumber", "NSDecimalNumberPlaceholder"}))
            return decodeDecimal(uid);
        if (isClassName(className, {"NSAttributedString", "NSMutableAttributedString"}))
            return QVariant::fromValue(archive::decodeAttributedString(*q));
        if (className == QLatin1String("NSImage"))
            return decodeImage(dict, chain);
        // A registered class decodes through its factory; a class neither built in nor registered
        // becomes opaque and keeps its fields to be written back.
        if (const Factory factory = factoryFor(className))
            return archiveValue(factory(*q));
        return decodeOpaque(dict, chain);
    }

    QVariant decodeString(plist_t dict, uint64_t uid)
    {
        // Text in "NS.string" comes first; otherwise "NS.bytes" is read as UTF-8.
        plist_t text = dictItem(dict, QStringLiteral("NS.string"));
        if (text && plist_get_node_type(text) == PLIST_STRING)
            return stringOf(text);
        plist_t bytes = dictItem(dict, QStringLiteral("NS.bytes"));
        if (bytes && plist_get_node_type(bytes) == PLIST_DATA)
            return QString::fromUtf8(dataOf(bytes));
        fail(QStringLiteral("archive string %1 has no text").arg(uid));
        return {};
    }

    QVariant decodeData(plist_t dict, uint64_t uid)
    {
        // "NS.data" is tried before "NS.bytes"; the first one that is a data node wins.
        for (const QString& key : {QStringLiteral("NS.data"), QStringLiteral("NS.bytes")}) {
            plist_t bytes = dictItem(dict, key);
            if (bytes && plist_get_node_type(bytes) == PLIST_DATA)
                return dataValue(bytes);
        }
        fail(QStringLiteral("archive data %1 has no bytes").arg(uid));
        return {};
    }

    // Numbers are normally stored in place; some writers archive them as objects.
    QVariant decodeNumberObject(plist_t dict, const QStringList& chain)
    {
        // An integer in "NS.intval" wins over "NS.dblval"; a value of any other type keeps the
        // number opaque, so it is written back as it came.
        plist_t value = dictItem(dict, QStringLiteral("NS.intval"));
        if (!value)
            value = dictItem(dict, QStringLiteral("NS.dblval"));
        switch (value ? plist_get_node_type(value) : PLIST_NONE) {
        case PLIST_UINT:
            return integerOf(value);
        case PLIST_REAL:
            return realOf(value);
        case PLIST_BOOLEAN:
            return boolOf(value);
        default:
            return decodeOpaque(dict, chain);
        }
    }

    QVariant decodeDate(plist_t dict, uint64_t uid)
    {
        plist_t time = dictItem(dict, QStringLiteral("NS.time"));
        const plist_type type = time ? plist_get_node_type(time) : PLIST_NONE;
        // Anything but a real or an integer becomes NaN and fails the check below.
        const double seconds = type == PLIST_REAL ? realOf(time) : type == PLIST_UINT ? double(integerOf(time)) : NAN;
        // The bound keeps seconds × 1000 plus the offset well inside qint64.
        if (!std::isfinite(seconds) || std::abs(seconds) > kMaxDateSeconds) {
            fail(QStringLiteral("archive date %1 is damaged").arg(uid));
            return {};
        }
        // Example: NS.time 1.5 gives 1500 + 978307200000 = 978307201500 ms, that is 2001-01-01
        // 00:00:01.5 UTC.
        const qint64 ms = std::llround(seconds * 1000.0) + kReferenceDateOffset * 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }

    // The references of an "NS.objects" or "NS.keys" array.
    bool referencesOf(plist_t dict, const QString& key, uint64_t uid, std::vector<uint64_t>* references)
    {
        // Every item must be a reference: a scalar stored in place in a collection fails the
        // collection.
        plist_t array = dictItem(dict, key);
        if (!array) {
            references->clear();
            return true; // an empty collection may leave the key out
        }
        if (plist_get_node_type(array) != PLIST_ARRAY)
            return fail(QStringLiteral("archive collection %1 is damaged").arg(uid));
        const std::vector<plist_t> items = itemsOf(array);
        references->assign(items.size(), 0);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!referenceOf(items[i], &(*references)[i]))
                return fail(QStringLiteral("archive collection %1 is damaged").arg(uid));
        }
        return true;
    }

    QVariant decodeArray(plist_t dict, uint64_t uid)
    {
        std::vector<uint64_t> references;
        if (!referencesOf(dict, QStringLiteral("NS.objects"), uid, &references))
            return {};
        // A "$null" reference appends an invalid QVariant, so items keep their positions.
        QVariantList list;
        list.reserve(qsizetype(references.size()));
        for (uint64_t reference : references) {
            list.append(decodeReference(reference));
            if (failed)
                return {};
        }
        return list;
    }

    QVariant decodeDictionary(plist_t dict, uint64_t uid, const QStringList& chain)
    {
        // Keys and values pair by position, the i-th key with the i-th value.
        std::vector<uint64_t> keys, values;
        if (!referencesOf(dict, QStringLiteral("NS.keys"), uid, &keys) ||
            !referencesOf(dict, QStringLiteral("NS.objects"), uid, &values))
            return {};
        if (keys.size() != values.size()) {
            fail(QStringLiteral("archive dictionary %1 has %2 keys for %3 values")
                     .arg(uid)
                     .arg(keys.size())
                     .arg(values.size()));
            return {};
        }
        QVariantMap map;
        for (size_t i = 0; i < keys.size(); ++i) {
            const QVariant key = decodeReference(keys[i]);
            if (failed)
                return {};
            // Keys that are not text have no place in a QVariantMap: keep the dictionary whole.
            if (key.typeId() != QMetaType::QString)
                return decodeOpaque(dict, chain);
            // Of two equal text keys the later value stays; a "$null" value is stored as an
            // invalid QVariant.
            map.insert(key.toString(), decodeReference(values[i]));
            if (failed)
                return {};
        }
        return map;
    }

    QVariant decodeDecimal(uint64_t uid)
    {
        // The fields are read through q from the decimal's own dictionary, opened by the Scope in
        // decodeInstance; missing fields read as 0, false or empty and are judged by
        // fromArchivedFields.
        const auto number = ArchivedDecimalNumber::fromArchivedFields(
            q->decodeIntForKey(QStringLiteral("NS.exponent")), q->decodeIntForKey(QStringLiteral("NS.length")),
            q->decodeBoolForKey(QStringLiteral("NS.negative")), q->decodeBytesForKey(QStringLiteral("NS.mantissa")),
            q->decodeIntForKey(QStringLiteral("NS.mantissa.bo")));
        if (!number) {
            fail(QStringLiteral("archive decimal number %1 is damaged").arg(uid));
            return {};
        }
        return QVariant::fromValue(*number);
    }

    // The bitmap representations of an image: "NSReps" holds lists (nested, in older archives, as
    // pairs of a kind number and a representation) of representations whose
    // "NSTIFFRepresentation" holds the file bytes, or of the bytes themselves. Each archived
    // object is looked at once, however many lists share it, and nothing is decoded here. An
    // image without bytes stays opaque, so that it is written back as it came.
    QVariant decodeImage(plist_t dict, const QStringList& chain)
    {
        (void)q->decodeObjectForKey(QStringLiteral("NSReps"));
        // The call above decoded every object "NSReps" reaches into a Done slot; the walk below
        // reads those slots and decodes nothing more.
        if (failed)
            return {};
        // Every object the representations reach has been decoded above; walk their references.
        QList<QByteArray> representations;
        // Each entry is looked at once even when several lists share it.
        std::unordered_set<uint64_t> seen;
        std::vector<uint64_t> pending;
        uint64_t uid = 0;
        if (referenceOf(dictItem(dict, QStringLiteral("NSReps")), &uid))
            pending.push_back(uid);
        // Stops once kMaxRepresentations byte arrays are collected; the rest are not looked at.
        while (!pending.empty() && representations.size() < ArchivedImage::kMaxRepresentations) {
            uid = pending.back();
            pending.pop_back();
            // Skips "$null", references outside the archive, entries not decoded to Done, and
            // entries already seen.
            if (uid == 0 || uid >= slots.size() || slots[uid].state != State::Done || !seen.insert(uid).second)
                continue;
            const QVariant& value = slots[uid].value;
            if (value.typeId() == QMetaType::QVariantList) {
                std::vector<uint64_t> references;
                // The slot holds the decoded list, not its references, so the references are read
                // again from the array's entry.
                if (!referencesOf(objects[uid], QStringLiteral("NS.objects"), uid, &references))
                    return {};
                // Pushed in reverse so that popping from the back visits them in array order.
                // Example: NSReps [a, L] with L = [b, c] is visited a, b, c. A kind number in an
                // older pair is neither list, bytes nor opaque object and is passed over.
                pending.insert(pending.end(), references.rbegin(), references.rend());
            } else if (value.typeId() == QMetaType::QByteArray) {
                representations.append(value.toByteArray());
            } else if (const auto object = archivedObjectCast<OpaqueArchivedObject>(value)) {
                const QVariant bytes = object->value(QStringLiteral("NSTIFFRepresentation"));
                if (bytes.typeId() == QMetaType::QByteArray)
                    representations.append(bytes.toByteArray());
            }
        }
        // Decoded even when bytes were found, so the image keeps its other fields to write back.
        QVariant opaque = decodeOpaque(dict, chain);
        if (failed || representations.isEmpty())
            return opaque;
        return QVariant::fromValue(
            ArchivedImage(std::move(representations), archivedObjectCast<OpaqueArchivedObject>(opaque)));
    }

    // Keeps every field but "$class" as read: references become ArchiveReference values holding
    // the decoded object, and the chain keeps the class names to be written again.
    QVariant decodeOpaque(plist_t dict, const QStringList& chain)
    {
        QVariantMap fields;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(dict, &it);
        std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
        // A failure ends the walk; the partial fields are dropped below.
        while (!failed) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(dict, it, &key, &value);
            std::unique_ptr<char, decltype(&free)> keyGuard(key, &free);
            if (!value)
                break;
            // texts.text maps a key from libplist back to its QString, restoring any text that was
            // replaced by a placeholder before parsing.
            const QString name = texts.text(key ? key : "");
            if (name == QLatin1String("$class"))
                continue;
            fields.insert(name, rawValue(value));
        }
        if (failed)
            return {};
        return archiveValue(std::make_shared<OpaqueArchivedObject>(chain, fields));
    }

    // Each field counts as a value and a level of depth; there is no Scope here, so depth is
    // raised by hand, and nested arrays and dictionaries stored in place count toward kMaxDepth.
    QVariant rawValue(plist_t node)
    {
        if (failed || !enterValue())
            return {};
        ++depth;
        QVariant result;
        uint64_t uid = 0;
        // A reference is decoded as a full archive object; depth is lowered before this early
        // return.
        if (referenceOf(node, &uid)) {
            result = QVariant::fromValue(ArchiveReference{decodeReference(uid)});
            --depth;
            return failed ? QVariant() : result;
        }
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            result = stringOf(node);
            break;
        case PLIST_UINT:
            result = integerOf(node);
            break;
        case PLIST_REAL:
            result = realOf(node);
            break;
        case PLIST_BOOLEAN:
            result = boolOf(node);
            break;
        case PLIST_DATA:
            result = dataValue(node);
            break;
        case PLIST_DATE:
            result = plistDateOf(node);
            break;
        case PLIST_ARRAY: {
            QVariantList list;
            // A failure stops the walk; the partial list is dropped by the check at the end.
            for (plist_t item : itemsOf(node)) {
                list.append(rawValue(item));
                if (failed)
                    break;
            }
            result = list;
            break;
        }
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
            while (!failed) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                std::unique_ptr<char, decltype(&free)> keyGuard(key, &free);
                if (!value)
                    break;
                // Of equal keys in one dictionary the later value stays.
                map.insert(texts.text(key ? key : ""), rawValue(value));
            }
            result = map;
            break;
        }
        default:
            // Only the node types handled above can be written back, so any other type ends
            // decoding.
            fail(QStringLiteral("archive holds a value of unknown type"));
            break;
        }
        --depth;
        return failed ? QVariant() : result;
    }

    // Looks a key up in the innermost context. Dictionaries with fewer than 16 items are searched
    // by libplist directly; a larger one is indexed once on its first lookup, and the index goes
    // with its context when the Scope pops it.
    plist_t item(const QString& key)
    {
        // After a failure, or with no context, every key reads as missing.
        if (failed || contexts.empty())
            return nullptr;
        Context& context = contexts.back();
        constexpr uint32_t kIndexedSize = 16;
        if (!context.index) {
            if (plist_dict_get_size(context.dict) < kIndexedSize)
                return dictItem(context.dict, key);
            context.index = std::make_unique<QHash<QByteArray, plist_t>>();
            context.index->reserve(plist_dict_get_size(context.dict));
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(context.dict, &it);
            std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
            while (true) {
                char* name = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(context.dict, it, &name, &value);
                std::unique_ptr<char, decltype(&free)> nameGuard(name, &free);
                if (!value)
                    break;
                // The first of equal keys, as libplist's own lookup finds it.
                const QByteArray itemKey = name ? QByteArray(name) : QByteArray();
                if (!context.index->contains(itemKey))
                    context.index->insert(itemKey, value);
            }
        }
        // A key ends at its first zero byte, as libplist reads it.
        QByteArray name = key.toUtf8();
        // Example: a key "ab\0c" is looked up as "ab", as libplist's own lookup would do.
        name.truncate(qsizetype(qstrlen(name.constData())));
        return context.index->value(name);
    }

    QString stringOf(plist_t node) const
    {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // With the length, texts.text turns a placeholder back into its text, U+0000 or unpaired
        // surrogates included.
        return text ? texts.text(text, qsizetype(length)) : QString();
    }

    // The back pointer used by decoders that call the public decode methods.
    KeyedUnarchiver* q = nullptr;
    // Owns the parsed tree; every plist_t in objects and contexts points into it.
    PlistPtr root;
    plist::BinaryTexts texts;
    std::vector<plist_t> objects; // "$objects", by reference
    // One slot per entry of objects, at the same index.
    std::vector<Slot> slots;
    // Starts with "$top" and an empty class name; decodeInstance adds one per object under
    // decoding.
    std::vector<Context> contexts;
    QString error;
    bool failed = false;
    bool propertyListOnly = false; // a readable property list that is not a keyed archive
    bool keepLargeData = false;    // decodeObjectForKeyKeepingLargeData() is at work
    int depth = 0;
    // Counts values over the unarchiver's whole life; it is never reset, tryDecodeObjectForKey
    // included, so the limit covers all decoding of one archive.
    qint64 expanded = 0;
};

// A byte array goes the same way as any other source.
KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data) : KeyedUnarchiver(ArchiveSource::fromBytes(data)) {}

KeyedUnarchiver::KeyedUnarchiver(const ArchiveSource& source) : d(std::make_unique<Private>())
{
    d->q = this;
    // An empty source or one over 1 GiB fails at once; kMaxArchiveBytes keeps the length inside
    // what the parser takes.
    if (source.size() == 0 || source.size() > kMaxArchiveBytes) {
        d->fail(QStringLiteral("not a keyed archive (empty or too large)"));
        return;
    }
    // The parser would copy every data block; large ones (a document's pictures) stay in the
    // source until a decoder reads them.
    QString why;
    // Data blocks of 64 KiB or more are taken out of the bytes to parse and kept in texts, to be
    // read from the source only when asked for; a source that cannot be read fails.
    const std::optional<QByteArray> data = d->texts.withoutLargeData(source, kLargeDataBytes, &why);
    if (!data) {
        d->fail(QStringLiteral("cannot read the archive: %1").arg(why));
        return;
    }
    // Substitution can change the size, so the limit is checked again before the 32-bit length is
    // handed to the parser.
    const QByteArray parsed = d->texts.substituteTexts(*data);
    if (parsed.size() > kMaxArchiveBytes) {
        d->fail(QStringLiteral("not a keyed archive (empty or too large)"));
        return;
    }
    QString error;
    // Must pass before plist_from_memory, which is given only checked bytes.
    if (!plist::checkStructure(parsed, plist::kMaxDepth, plist::kMaxNodes, &error)) {
        d->fail(error);
        return;
    }
    plist_t root = nullptr;
    // The size was bounded above, so the cast to uint32_t does not truncate.
    plist_from_memory(parsed.constData(), uint32_t(parsed.size()), &root);
    d->root.reset(root);
    if (!root) {
        d->fail(QStringLiteral("not a property list, or a damaged one"));
        return;
    }
    // A root that is not a dictionary has neither key and is treated as a property list that is no
    // keyed archive.
    plist_t top = plist_get_node_type(root) == PLIST_DICT ? dictItem(root, QStringLiteral("$top")) : nullptr;
    plist_t objects = plist_get_node_type(root) == PLIST_DICT ? dictItem(root, QStringLiteral("$objects")) : nullptr;
    if (!top || !objects || plist_get_node_type(top) != PLIST_DICT || plist_get_node_type(objects) != PLIST_ARRAY) {
        // Set only here, for a readable property list lacking "$top" or "$objects", so
        // unarchiveObjectOrPropertyList can read it as a plain list; damage found later does not
        // set it.
        d->propertyListOnly = true;
        d->fail(QStringLiteral("not a keyed archive"));
        return;
    }
    // The objects are listed once through the iterator, so a reference is an index into a vector
    // rather than a walk of the array.
    d->objects = itemsOf(objects);
    d->slots.resize(d->objects.size());
    // "$top" is the context for the top-level keys, such as "root".
    d->contexts.push_back({top, QString()});
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::isValid() const
{
    // False after any failure, including one in the constructor.
    return !d->failed;
}

QString KeyedUnarchiver::error() const
{
    return d->error;
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const
{
    // Also false after a failure, even for a key the archive holds.
    return d->item(key) != nullptr;
}

QVariant KeyedUnarchiver::decodeObjectForKey(const QString& key)
{
    plist_t node = d->item(key);
    if (!node)
        return {};
    uint64_t uid = 0;
    // A reference decodes as a full archive object; a scalar stored in place reads as itself
    // through rawValue.
    if (referenceOf(node, &uid))
        return d->decodeReference(uid);
    switch (plist_get_node_type(node)) {
    case PLIST_ARRAY:
    case PLIST_DICT:
        return {}; // not an object reference; no archiver writes one here
    default:
        return d->rawValue(node); // a scalar stored in place reads as itself
    }
}

bool KeyedUnarchiver::decodeBoolForKey(const QString& key)
{
    plist_t node = d->item(key);
    // Accepts a bool, an integer or a real; any other type or a missing key reads as false.
    // Example: the real 0.5 reads as true.
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_BOOLEAN:
        return boolOf(node);
    case PLIST_UINT:
        return integerOf(node) != 0;
    case PLIST_REAL:
        return realOf(node) != 0.0;
    default:
        return false;
    }
}

int KeyedUnarchiver::decodeIntForKey(const QString& key)
{
    // Saturates rather than wrapping. Example: 3000000000 reads as 2147483647.
    return int(
        std::clamp<qint64>(decodeInt64ForKey(key), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 KeyedUnarchiver::decodeInt64ForKey(const QString& key)
{
    plist_t node = d->item(key);
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_UINT:
        return integerOf(node);
    case PLIST_BOOLEAN:
        return boolOf(node) ? 1 : 0;
    case PLIST_REAL: {
        const double value = realOf(node);
        if (std::isnan(value))
            return 0;
        // 2^63 is exact as a double; anything at or past it saturates.
        if (value >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (value <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        // Truncates toward zero: 2.9 reads as 2, -2.9 as -2.
        return qint64(value);
    }
    default:
        return 0;
    }
}

double KeyedUnarchiver::decodeDoubleForKey(const QString& key)
{
    plist_t node = d->item(key);
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_REAL:
        return realOf(node);
    case PLIST_UINT:
        // Integers above 2^53 can lose their lowest digits in the conversion.
        return double(integerOf(node));
    case PLIST_BOOLEAN:
        return boolOf(node) ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

QByteArray KeyedUnarchiver::decodeBytesForKey(const QString& key)
{
    plist_t node = d->item(key);
    // Only a data node gives bytes; a large block is read from the source now, and a failed read
    // fails the unarchiver.
    return node && plist_get_node_type(node) == PLIST_DATA ? d->dataOf(node) : QByteArray();
}

QVariant KeyedUnarchiver::decodeObjectForKeyKeepingLargeData(const QString& key)
{
    // The previous flag is restored afterwards, so calls nested inside a factory keep the caller's
    // setting; values decoded under the flag are not cached in their slots.
    const bool before = d->keepLargeData;
    d->keepLargeData = true;
    QVariant value = decodeObjectForKey(key);
    d->keepLargeData = before;
    return value;
}

std::optional<QVariant> KeyedUnarchiver::tryDecodeObjectForKey(const QString& key, QString* error)
{
    // After an earlier failure nothing is decoded and that failure is reported.
    if (d->failed) {
        if (error)
            *error = d->error;
        return std::nullopt;
    }
    QVariant value = decodeObjectForKey(key);
    if (!d->failed)
        return value;
    if (error)
        *error = d->error;
    // A failure here is reported and then cleared, so decoding can go on; slots it marked Failed
    // and the values it counted stay.
    d->failed = false;
    d->error.clear();
    return std::nullopt;
}

QString KeyedUnarchiver::currentClassName() const
{
    // The innermost object under decoding, or empty at the top level.
    return d->contexts.empty() ? QString() : d->contexts.back().className;
}

void KeyedUnarchiver::failWithError(const QString& message)
{
    // Lets a decoder end the whole decoding; the first reason given is kept.
    d->fail(message);
}

namespace {

std::optional<QVariant> decodeRoot(KeyedUnarchiver& unarchiver, QString* error)
{
    // A missing root fails with its own message; a root that refers to "$null" decodes as an
    // invalid QVariant and succeeds.
    if (unarchiver.isValid() && !unarchiver.containsValueForKey(QStringLiteral("root")))
        unarchiver.failWithError(QStringLiteral("keyed archive has no root object"));
    QVariant root = unarchiver.decodeObjectForKey(QStringLiteral("root"));
    if (!unarchiver.isValid()) {
        if (error)
            *error = unarchiver.error();
        return std::nullopt;
    }
    return root;
}

} // namespace

std::optional<QVariant> KeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data, QString* error)
{
    KeyedUnarchiver unarchiver(data);
    return decodeRoot(unarchiver, error);
}

std::optional<QVariant> KeyedUnarchiver::unarchiveObjectWithSource(const ArchiveSource& source, QString* error)
{
    KeyedUnarchiver unarchiver(source);
    return decodeRoot(unarchiver, error);
}

std::optional<QVariant> KeyedUnarchiver::unarchiveObjectWithFile(const QString& path, QString* error)
{
    // A pipe or a device in place of the file would block or never end: only an ordinary file is read.
    QString why;
    // readRegularFile takes the same 1 GiB limit as the constructor, so an oversized file fails
    // before it is read whole.
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxArchiveBytes, &why);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, why);
        return std::nullopt;
    }
    return unarchiveObjectWithData(*bytes, error);
}

std::optional<QVariant> KeyedUnarchiver::unarchiveObjectOrPropertyList(const QByteArray& data, QString* error)
{
    KeyedUnarchiver unarchiver(data);
    // Only a readable property list without "$top" and "$objects" is read as a plain list; its
    // bytes are parsed again by plist::read.
    if (unarchiver.d->propertyListOnly)
        return plist::read(data, error);
    return decodeRoot(unarchiver, error);
}

void KeyedUnarchiver::registerClass(const QString& className, Factory factory)
{
    Registry& r = registry();
    // The write lock waits for decoders looking up factories at that moment.
    QWriteLocker locker(&r.lock);
    r.factories.emplace(className, std::move(factory));
}

void KeyedUnarchiver::registerClassAlias(const QString& alias, const QString& className)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    // Aliases are resolved at lookup time, so an alias may be registered before or after its
    // class.
    r.aliases.insert(alias, className);
}

void KeyedUnarchiver::unregisterClass(const QString& className)
{
    Registry& r = registry();
    QWriteLocker locker(&r.lock);
    // Removes the factory and any alias named className; aliases that lead to className stay and
    // then find no factory, so such objects decode as opaque.
    r.factories.remove(className);
    r.aliases.remove(className);
}

} // namespace dw
