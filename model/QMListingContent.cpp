#include "model/QMListingContent.h"

#include "model/QMEbayItem.h"

#include "DWKit/QMLog.h"

#include "platform/archive/ArchivedObject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/PropertyList.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <initializer_list>
#include <optional>

namespace {

// Keys of the listing's archive that are not what the seller set (see the header). The location
// values are here because every run overwrites them from the preferences before anything goes
// out: a document's own values of them never reach eBay.
const QStringList& keysLeftOut()
{
    static const QStringList keys{
        // the identity itself
        QStringLiteral("uniqueID"), QStringLiteral("listingIdentity"),
        // what a listing run and eBay's answers write
        QStringLiteral("state"), QStringLiteral("itemID"), QStringLiteral("startedAuctionItemIDs"),
        QStringLiteral("startTime"), QStringLiteral("endTime"), QStringLiteral("listingFee"),
        QStringLiteral("currentBid"), QStringLiteral("buyer"), QStringLiteral("buyerEmailAddress"),
        QStringLiteral("unansweredQuestionsCount"), QStringLiteral("bidCount"), QStringLiteral("quantitySold"),
        QStringLiteral("watchCount"), QStringLiteral("transactions"), QStringLiteral("startedAccountID"),
        // what a run copies in from the account and the preferences
        QStringLiteral("payPalAddress"), QStringLiteral("region"), QStringLiteral("location"),
        QStringLiteral("currency"), QStringLiteral("countryID"), QStringLiteral("useZipPostalCode"),
        QStringLiteral("zipPostalCode"),
        // display caches
        QStringLiteral("cachedAttributeSetNames"), QStringLiteral("cachedCategoryPath"),
        QStringLiteral("cachedCategory2Path"), QStringLiteral("cachedCategoryName"),
        QStringLiteral("cachedCategory2Name"), QStringLiteral("cachedCharityName"),
        // the description as written; its text stands in for it
        QStringLiteral("itemDescriptionRTFData"), QStringLiteral("itemDescriptionString")};
    return keys;
}

// No listing's archive comes near these; a crafted document's shared references could make the
// tree they stand for grow without end.
constexpr int kMaxDepth = 64;
constexpr qsizetype kMaxNodes = qsizetype(1) << 18;

bool isAtZero(const QCborValue& value)
{
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
    case QCborValue::False:
        return true;
    case QCborValue::Integer:
        return value.toInteger() == 0;
    case QCborValue::Double:
        return value.toDouble() == 0.0;
    case QCborValue::ByteArray:
        return value.toByteArray().isEmpty();
    case QCborValue::Array:
        return value.toArray().isEmpty();
    case QCborValue::Map:
        return value.toMap().isEmpty();
    default:
        return false; // "" stays apart from nil: an empty subtitle goes to eBay, a nil one does not
    }
}

// A map whose entries are in the order of their keys' canonical bytes, whatever order they came in.
QCborMap ordered(std::vector<std::pair<QCborValue, QCborValue>> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first.toCbor() < b.first.toCbor(); });
    QCborMap map;
    for (auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// The tree a keyed archive stands for, read from its property list.
class Tree
{
public:
    explicit Tree(QVariantList objects) : m_objects(std::move(objects)) {}

    // Nullopt when the archive is past the bounds or not a keyed archive.
    std::optional<QCborValue> resolved(const QVariant& value, int depth = 0)
    {
        if (depth > kMaxDepth || ++m_nodes > kMaxNodes)
            return std::nullopt;
        if (const std::optional<qsizetype> uid = reference(value)) {
            if (*uid < 0 || *uid >= m_objects.size())
                return std::nullopt;
            const QVariant& object = m_objects.at(*uid);
            if (*uid == 0 && object.toString() == QLatin1String("$null"))
                return QCborValue(nullptr);
            return resolved(object, depth + 1);
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            return QCborValue(value.toBool());
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return QCborValue(value.toLongLong());
        case QMetaType::Double:
            return QCborValue(value.toDouble());
        case QMetaType::QString:
            return QCborValue(value.toString());
        case QMetaType::QByteArray:
            return QCborValue(value.toByteArray());
        case QMetaType::QDateTime:
            // Some property-list writers keep a date to the second only.
            return QCborValue(QCborKnownTags::UnixTime_t, value.toDateTime().toSecsSinceEpoch());
        case QMetaType::QVariantList:
            return arrayOf(value.toList(), depth, false);
        case QMetaType::QVariantMap:
            return objectOf(value.toMap(), depth);
        default:
            return std::nullopt;
        }
    }

private:
    static std::optional<qsizetype> reference(const QVariant& value)
    {
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = value.toMap();
        if (map.size() != 1 || !map.contains(QStringLiteral("CF$UID")))
            return std::nullopt;
        return map.value(QStringLiteral("CF$UID")).toLongLong();
    }

    std::optional<QCborValue> arrayOf(const QVariantList& elements, int depth, bool unordered)
    {
        std::vector<QCborValue> values;
        for (const QVariant& element : elements) {
            const auto value = resolved(element, depth + 1);
            if (!value)
                return std::nullopt;
            values.push_back(*value);
        }
        // A set's elements stand in any order in its archive.
        if (unordered)
            std::sort(values.begin(), values.end(),
                      [](const QCborValue& a, const QCborValue& b) { return a.toCbor() < b.toCbor(); });
        QCborArray array;
        for (const QCborValue& element : values)
            array.append(element);
        return QCborValue(array);
    }

    std::optional<QCborValue> objectOf(const QVariantMap& map, int depth)
    {
        const QVariant classReference = map.value(QStringLiteral("$class"));
        if (!classReference.isValid()) {
            std::vector<std::pair<QCborValue, QCborValue>> entries;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const auto value = resolved(it.value(), depth + 1);
                if (!value)
                    return std::nullopt;
                entries.emplace_back(QCborValue(it.key()), *value);
            }
            return QCborValue(ordered(std::move(entries)));
        }
        const std::optional<qsizetype> uid = reference(classReference);
        if (!uid || *uid < 0 || *uid >= m_objects.size())
            return std::nullopt;
        const QString className = m_objects.at(*uid).toMap().value(QStringLiteral("$classname")).toString();
        const auto named = [&](std::initializer_list<const char*> names) {
            return std::any_of(names.begin(), names.end(),
                               [&](const char* name) { return className == QLatin1String(name); });
        };
        if (named({"NSString", "NSMutableString"}))
            return resolved(map.value(QStringLiteral("NS.string")), depth + 1);
        if (named({"NSData", "NSMutableData"}))
            return resolved(map.value(QStringLiteral("NS.bytes")), depth + 1);
        if (named({"NSArray", "NSMutableArray", "NSOrderedSet", "NSMutableOrderedSet"}))
            return arrayOf(map.value(QStringLiteral("NS.objects")).toList(), depth, false);
        if (named({"NSSet", "NSMutableSet"}))
            return arrayOf(map.value(QStringLiteral("NS.objects")).toList(), depth, true);
        if (named({"NSDictionary", "NSMutableDictionary"})) {
            const QVariantList keys = map.value(QStringLiteral("NS.keys")).toList();
            const QVariantList values = map.value(QStringLiteral("NS.objects")).toList();
            if (keys.size() != values.size())
                return std::nullopt;
            std::vector<std::pair<QCborValue, QCborValue>> entries;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const auto key = resolved(keys.at(i), depth + 1);
                const auto value = resolved(values.at(i), depth + 1);
                if (!key || !value)
                    return std::nullopt;
                entries.emplace_back(*key, *value);
            }
            return QCborValue(ordered(std::move(entries)));
        }
        // An object of any other class: its fields by name, those at zero left out, as a key an
        // archive lacks reads as zero.
        std::vector<std::pair<QCborValue, QCborValue>> entries{
            {QCborValue(QStringLiteral("$class")), QCborValue(className)}};
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.key() == QLatin1String("$class"))
                continue;
            const auto value = resolved(it.value(), depth + 1);
            if (!value)
                return std::nullopt;
            if (!isAtZero(*value))
                entries.emplace_back(QCborValue(it.key()), *value);
        }
        return QCborValue(ordered(std::move(entries)));
    }

    QVariantList m_objects;
    qsizetype m_nodes = 0;
};

// The listing's pictures as the seller chose them: a file picture by its file, an address-only
// one by its address; neither by its thumbnail, nor a file picture by the address an upload gave it.
QCborValue pictures(const QCborValue& images)
{
    QCborArray chosen;
    const QCborArray all = images.toArray();
    for (const auto& image : all) {
        QCborMap picture = image.toMap();
        if (picture.value(QStringLiteral("$class")).toString() == QLatin1String("QMEbayImage")) {
            picture.remove(QStringLiteral("thumbFilePath"));
            if (!picture.value(QStringLiteral("isURLBased")).toBool())
                picture.remove(QStringLiteral("imageURL"));
        }
        chosen.append(picture);
    }
    return QCborValue(chosen);
}

// The description's text, its lines ended alike and without the line ends after its last line.
// Not its RTF: every program that saves a listing writes the description's RTF again with its own
// writer (an older release with another), in other bytes, fonts and styles, however little the text
// changed.
QString descriptionText(const QMEbayItem& item)
{
    QString text = item.itemDescriptionAsString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineEnd : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(lineEnd, u'\n');
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

std::optional<QCborMap> canonicalForm(const QMEbayItem& item)
{
    // The archiver only reads the listing; it gets a pointer that owns nothing.
    const std::shared_ptr<QMEbayItem> self(std::shared_ptr<QMEbayItem>{}, const_cast<QMEbayItem*>(&item));
    QString error;
    const QByteArray archive =
        dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(self), dw::plist::Format::Binary, &error);
    const std::optional<QVariant> plist = archive.isNull() ? std::nullopt : dw::plist::read(archive, &error);
    if (!plist) {
        QMLog("cannot make the canonical form of listing %@: %@", item.uniqueID(), error);
        return std::nullopt;
    }
    const QVariantMap top = plist->toMap();
    Tree tree(top.value(QStringLiteral("$objects")).toList());
    const std::optional<QCborValue> root =
        tree.resolved(top.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")));
    if (!root || !root->isMap()) {
        QMLog("the archive of listing %@ is past the bounds of a listing", item.uniqueID());
        return std::nullopt;
    }
    QCborMap form = root->toMap();
    for (const QString& key : keysLeftOut())
        form.remove(key);
    if (form.contains(QStringLiteral("images")))
        form.insert(QStringLiteral("images"), pictures(form.value(QStringLiteral("images"))));
    form.insert(QStringLiteral("description"), QCborValue(descriptionText(item)));
    return form;
}

} // namespace

namespace QMListingContent {

QString digest(const QMEbayItem& item)
{
    const std::optional<QCborMap> form = canonicalForm(item);
    if (!form)
        return QString();
    // The keys' order is the one the tree gave them; the two added last take theirs again here.
    std::vector<std::pair<QCborValue, QCborValue>> entries;
    for (auto it = form->constBegin(); it != form->constEnd(); ++it)
        entries.emplace_back(it.key(), it.value());
    const QByteArray bytes = QCborValue(ordered(std::move(entries))).toCbor();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex());
}

} // namespace QMListingContent
