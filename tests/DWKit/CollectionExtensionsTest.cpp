/*
 * Tests key-value helpers over lists, sets and vectors whose elements are either QVariantMaps or
 * Record objects, with both kinds built from the same data. Across the rows, numbers compare by
 * value whatever their type, text never equals a number, a nil value matches nothing, and object
 * elements are the same only if they are the same pointer. The tests also cover changing values
 * only when they differ, sorting by key or by integer value, and the generic map, select, match
 * and reduce helpers.
 */
#include "DWKit/KZCollectionUtilities.h"
#include "DWKit/NSArray+DWExtensions.h"
#include "DWKit/NSManagedObject+DWExtension.h"
#include "DWKit/NSObject+DWExtensions.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A model object with a fixed field table: unknown keys read as nil and cannot be set.
class Record : public dw::KeyValueCoding
{
public:
    explicit Record(QVariantMap values = {}) : m_values(std::move(values)) {}

    QVariant valueForKey(const QString& key) const override { return m_values.value(key); }
    // Keys outside kFields are refused and not counted. `sets` counts only accepted writes, which
    // shows whether changeValue actually wrote.
    bool setValueForKey(const QVariant& value, const QString& key) override
    {
        if (!kFields.contains(key))
            return false;
        ++sets;
        m_values.insert(key, value);
        return true;
    }

    int sets = 0;

private:
    inline static const QStringList kFields = {QStringLiteral("siteID"), QStringLiteral("name"),
                                               QStringLiteral("index"), QStringLiteral("site"), QStringLiteral("tags")};
    QVariantMap m_values;
};

using RecordPtr = std::shared_ptr<Record>;

// The same sites as maps and as objects, so that every query runs over both element kinds.
const QList<QVariantMap> kSites = {
    {{QStringLiteral("siteID"), 0}, {QStringLiteral("name"), QStringLiteral("US")}},
    {{QStringLiteral("siteID"), 77}, {QStringLiteral("name"), QStringLiteral("Germany")}},
    {{QStringLiteral("name"), QStringLiteral("unknown")}},
    {{QStringLiteral("siteID"), 77.0}, {QStringLiteral("name"), QStringLiteral("Germany again")}},
};

// One Record per site, in kSites order, so an index means the same site for both element kinds.
std::vector<RecordPtr> siteObjects()
{
    std::vector<RecordPtr> objects;
    for (const QVariantMap& site : kSites)
        objects.push_back(std::make_shared<Record>(site));
    return objects;
}

} // namespace

TEST(ArrayExtensions, SearchesByValueForKey)
{
    const std::vector<RecordPtr> objects = siteObjects();
    // `matches` are indices into kSites; the first and last of them are the expected results of
    // the first and last lookups.
    struct Row
    {
        const char* name;
        QString key;
        QVariant value;
        QList<qsizetype> matches;
    } rows[] = {
        {"integer matches integer and real", QStringLiteral("siteID"), 77, {1, 3}},
        {"zero is a value", QStringLiteral("siteID"), 0, {0}},
        {"text is not a number", QStringLiteral("siteID"), QStringLiteral("77"), {}},
        {"nil finds nothing", QStringLiteral("siteID"), QVariant(), {}},
        {"key no element has", QStringLiteral("currency"), QStringLiteral("USD"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With no match, the index lookup returns kNotFound.
        const qsizetype first = row.matches.isEmpty() ? dw::kNotFound : row.matches.first();
        EXPECT_EQ(dw::indexOfFirstObjectWithValueForKey(kSites, row.key, row.value), first);
        EXPECT_EQ(dw::indexOfFirstObjectWithValueForKey(objects, row.key, row.value), first);

        const auto maps = dw::objectsWithValueForKey(kSites, row.key, row.value);
        const auto found = dw::objectsWithValueForKey(objects, row.key, row.value);
        ASSERT_EQ(maps.size(), row.matches.size());
        ASSERT_EQ(qsizetype(found.size()), row.matches.size());
        for (qsizetype i = 0; i < row.matches.size(); ++i) {
            EXPECT_EQ(maps[i], kSites[row.matches[i]]);
            EXPECT_EQ(found[size_t(i)], objects[size_t(row.matches[i])]);
        }

        const RecordPtr firstObject = dw::firstObjectWithValueForKey(objects, row.key, row.value);
        const RecordPtr lastObject = dw::lastObjectWithValueForKey(objects, row.key, row.value);
        EXPECT_EQ(firstObject, row.matches.isEmpty() ? nullptr : objects[size_t(row.matches.first())]);
        EXPECT_EQ(lastObject, row.matches.isEmpty() ? nullptr : objects[size_t(row.matches.last())]);
        // For maps, finding nothing returns an empty map.
        EXPECT_EQ(dw::lastObjectWithValueForKey(kSites, row.key, row.value),
                  row.matches.isEmpty() ? QVariantMap() : kSites[row.matches.last()]);
    }
    EXPECT_EQ(dw::indexOfFirstObjectWithValueForKey(QList<QVariantMap>(), QStringLiteral("siteID"), 0), dw::kNotFound);
}

TEST(ArrayExtensions, KeyPathsMergingAndContainment)
{
    auto us = std::make_shared<Record>(QVariantMap{{QStringLiteral("siteID"), 0}});
    auto de = std::make_shared<Record>(QVariantMap{{QStringLiteral("siteID"), 77}});
    const QVariantList items = {
        QVariantMap{{QStringLiteral("site"), dw::objectValue(us)},
                    {QStringLiteral("tags"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}},
        QVariantMap{{QStringLiteral("site"), dw::objectValue(de)}},
        QStringLiteral("not an object"),
    };
    // The key path goes through the map's "site" entry into the Record; the string element has no
    // keys and is skipped.
    EXPECT_EQ(dw::firstObjectWithValueForKeyPath(items, QStringLiteral("site.siteID"), 77), items[1]);
    // No match gives an invalid QVariant.
    EXPECT_FALSE(dw::firstObjectWithValueForKeyPath(items, QStringLiteral("site.siteID"), 3).isValid());

    // nil values are skipped, a list value stays one element.
    EXPECT_EQ(dw::arrayByMergingObjectValuesForKey(items, QStringLiteral("tags")),
              QVariantList{QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")})});

    const std::vector<RecordPtr> objects{us, de};
    // An empty candidate list is always contained.
    EXPECT_TRUE(dw::containsAllObjectsFromArray(objects, std::vector<RecordPtr>{de}));
    EXPECT_TRUE(dw::containsAllObjectsFromArray(objects, std::vector<RecordPtr>{}));
    // Objects are the same only by identity, even with equal values.
    EXPECT_FALSE(dw::containsAllObjectsFromArray(
        objects, std::vector<RecordPtr>{std::make_shared<Record>(QVariantMap{{QStringLiteral("siteID"), 77}})}));
    // Plain values compare by value, so 1.0 is found among the elements because 1 is one of them.
    EXPECT_TRUE(dw::containsAllObjectsFromArray(QVariantList{1, QStringLiteral("a")}, QVariantList{1.0}));
}

TEST(ArrayExtensions, SettingValuesOnEveryElement)
{
    std::vector<RecordPtr> objects = siteObjects();
    // The unknown key is refused by each Record, and "name" is still set on every element.
    dw::setObjectValuesForKeysWithDictionary(
        objects, {{QStringLiteral("name"), QStringLiteral("renamed")}, {QStringLiteral("unknownKey"), 1}});
    for (const RecordPtr& object : objects)
        EXPECT_EQ(object->valueForKey(QStringLiteral("name")), QStringLiteral("renamed"));

    QList<QVariantMap> maps = kSites;
    // For maps, a nil value removes the key, and a key no element has is added to each one.
    dw::setObjectValuesForKeysWithDictionary(
        maps, {{QStringLiteral("name"), QVariant()}, {QStringLiteral("currency"), QStringLiteral("EUR")}});
    for (const QVariantMap& map : maps) {
        EXPECT_FALSE(map.contains(QStringLiteral("name")));
        EXPECT_EQ(map.value(QStringLiteral("currency")), QStringLiteral("EUR"));
    }
}

TEST(ArrayExtensions, AllObjectsHaveEqualValues)
{
    // Each record gets the given siteID and the name "x".
    auto site = [](QVariant id) {
        return std::make_shared<Record>(
            QVariantMap{{QStringLiteral("siteID"), id}, {QStringLiteral("name"), QStringLiteral("x")}});
    };
    struct Row
    {
        const char* name;
        std::vector<RecordPtr> objects;
        QStringList keyPaths;
        bool equal;
    } rows[] = {
        {"no elements", {}, {QStringLiteral("siteID")}, true},
        {"one element", {site(3)}, {QStringLiteral("siteID")}, true},
        {"equal numbers of different types",
         {site(3), site(3.0)},
         {QStringLiteral("siteID"), QStringLiteral("name")},
         true},
        {"all nil", {site(QVariant()), site(QVariant())}, {QStringLiteral("siteID")}, true},
        {"nil and a value", {site(QVariant()), site(3)}, {QStringLiteral("siteID")}, false},
        {"a value and nil", {site(3), site(QVariant())}, {QStringLiteral("siteID")}, false},
        {"second key differs",
         {site(3), std::make_shared<Record>(QVariantMap{{QStringLiteral("siteID"), 3}})},
         {QStringLiteral("siteID"), QStringLiteral("name")},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A nil on one side and a value on the other differ in either order. In the last row, the
        // second record has no name, which reads as nil against "x".
        EXPECT_EQ(dw::allObjectsHaveEqualValuesForKeys(row.objects, row.keyPaths), row.equal);
    }
}

TEST(ArrayExtensions, SortingAndJoiningTexts)
{
    // "x" comes first; "9" and "09" have the same value and keep their input order; "10" and "100"
    // follow by value.
    EXPECT_EQ(dw::sortedArrayByIntValue(QStringList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100"),
                                                    QStringLiteral("x"), QStringLiteral("09")}),
              (QStringList{QStringLiteral("x"), QStringLiteral("9"), QStringLiteral("09"), QStringLiteral("10"),
                           QStringLiteral("100")}));
    // Mixed element types sort by their integer value: 9, then "10", then 100.7.
    EXPECT_EQ(dw::sortedArrayByIntValue(QVariantList{QStringLiteral("10"), 9, 100.7}),
              (QVariantList{9, QStringLiteral("10"), 100.7}));
    // "A" sorts before "b" despite its upper case.
    EXPECT_EQ(dw::sortedArrayByLocalizedStringValue(
                  QStringList{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c")}),
              (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(dw::localizedComponentsJoinedByString(
                  QStringList{QStringLiteral("Auction"), QStringLiteral("Fixed price")}, QStringLiteral(", ")),
              QStringLiteral("Auction, Fixed price"));
}

TEST(ObjectExtensions, ChangeValueOnlyWhenItDiffers)
{
    struct Row
    {
        const char* name;
        QVariant current;
        QVariant value;
        bool changes;
    } rows[] = {
        {"equal text", QStringLiteral("abc"), QStringLiteral("abc"), false},
        {"equal numbers of different types", 5, 5.0, false},
        {"nil over nil", QVariant(), QVariant(), false},
        {"nil over a value", QStringLiteral("x"), QVariant(), true},
        {"a value over nil", QVariant(), QStringLiteral("x"), true},
        {"text over an equal number", 5, QStringLiteral("5"), true},
        {"different text", QStringLiteral("a"), QStringLiteral("b"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Record record(QVariantMap{{QStringLiteral("name"), row.current}});
        bool changed = false;
        // The write happens only when the new value differs under the same equality rules: 5
        // equals 5.0, but "5" does not equal 5.
        dw::changeValue(record, row.value, QStringLiteral("name"), &changed);
        EXPECT_EQ(changed, row.changes);
        EXPECT_EQ(record.sets, row.changes ? 1 : 0);
        // When nil is written, the stored value may read back as invalid, which the second operand
        // allows.
        if (row.changes) {
            EXPECT_TRUE(dw::isEqualValue(record.valueForKey(QStringLiteral("name")), row.value) ||
                        !row.value.isValid());
        }

        QVariantMap map{{QStringLiteral("name"), row.current}};
        bool mapChanged = false;
        // Maps follow the same change rules as objects.
        dw::changeValue(map, row.value, QStringLiteral("name"), &mapChanged);
        EXPECT_EQ(mapChanged, row.changes);
    }

    // The flag collects changes: it is never cleared.
    Record record(QVariantMap{{QStringLiteral("name"), QStringLiteral("same")}});
    bool changed = true;
    dw::changeValue(record, QStringLiteral("same"), QStringLiteral("name"), &changed);
    EXPECT_TRUE(changed);
}

TEST(ObjectExtensions, ValuesForKeysWithMarker)
{
    const Record record(QVariantMap{{QStringLiteral("siteID"), 77}, {QStringLiteral("name"), QStringLiteral("DE")}});
    const QVariant marker = QStringLiteral("<undefined>");
    const QVariantList expected{QStringLiteral("DE"), marker, 77};
    // A missing key yields the marker at its position; the other values keep the order of the
    // keys.
    EXPECT_EQ(dw::valuesForKeysInArray(
                  record, {QStringLiteral("name"), QStringLiteral("missing"), QStringLiteral("siteID")}, marker),
              expected);
    EXPECT_EQ(dw::valuesForKeyPathsInArray(
                  QVariantMap{{QStringLiteral("siteID"), 77}, {QStringLiteral("name"), QStringLiteral("DE")}},
                  {QStringLiteral("name"), QStringLiteral("missing"), QStringLiteral("siteID")}, marker),
              expected);
    // Entries are plain keys: a dotted entry is looked up as one key.
    EXPECT_EQ(dw::valuesForKeyPathsInArray(
                  QVariantMap{{QStringLiteral("a.b"), 1}, {QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), 2}}}},
                  {QStringLiteral("a.b")}, marker),
              QVariantList{1});
}

TEST(CollectionUtilities, MapSelectMatchReduce)
{
    const QList<int> numbers{1, 2, 3, 4};
    // kz_map applies the function to each element and keeps the container kind.
    EXPECT_EQ(dw::kz_map(numbers, [](int n) { return QString::number(n * n); }),
              (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("9"), QStringLiteral("16")}));
    EXPECT_EQ(dw::kz_select(numbers, [](int n) { return n % 2 == 0; }), (QList<int>{2, 4}));
    // 1 and −1 both map to 1, so the result set has two elements.
    EXPECT_EQ(dw::kz_map(QSet<int>{1, -1, 2}, [](int n) { return n * n; }), (QSet<int>{1, 4}));
    EXPECT_EQ(dw::kz_select(QSet<int>{1, 2, 3}, [](int n) { return n > 1; }), (QSet<int>{2, 3}));
    EXPECT_EQ(dw::kz_select(std::vector<int>{1, 2, 3}, [](int n) { return n != 2; }), (std::vector<int>{1, 3}));

    int calls = 0;
    // kz_match stops at the first element that matches, so only 1 and 2 are tested.
    EXPECT_EQ(dw::kz_match(numbers,
                           [&](int n) {
                               ++calls;
                               return n > 1;
                           }),
              std::optional<int>(2));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(dw::kz_match(QList<int>(), [](int) { return true; }), std::nullopt);

    // 10 + 1 + 2 + 3 + 4 = 20.
    EXPECT_EQ(dw::kz_reduce(numbers, 10, [](int sum, int n) { return sum + n; }), 20);
    // An empty list returns the initial value without calling the function.
    EXPECT_EQ(dw::kz_reduce(QList<int>(), QStringLiteral("initial"), [](const QString& s, int) { return s + u'!'; }),
              QStringLiteral("initial"));
}

TEST(ManagedObjectExtension, SortObjectsByKey)
{
    auto record = [](QVariant index) {
        return std::make_shared<Record>(QVariantMap{{QStringLiteral("index"), index}});
    };
    const RecordPtr third = record(10), first = record(QVariant()), second = record(2.5), fourth = record(10);
    const QSet<RecordPtr> set{third, first, second};
    // A nil index sorts before any number.
    EXPECT_EQ(dw::sortObjects(set, QStringLiteral("index")), (QList<RecordPtr>{first, second, third}));
    // Equal keys keep their input order, so fourth stays ahead of third.
    EXPECT_EQ(dw::sortObjects(std::vector<RecordPtr>{fourth, third}, QStringLiteral("index")),
              (QList<RecordPtr>{fourth, third}));
    EXPECT_TRUE(dw::sortObjects(QSet<RecordPtr>(), QStringLiteral("index")).isEmpty());
    // Maps sort by the key's text value.
    EXPECT_EQ(dw::sortObjects(QList<QVariantMap>{{{QStringLiteral("index"), QStringLiteral("b")}},
                                                 {{QStringLiteral("index"), QStringLiteral("a")}}},
                              QStringLiteral("index")),
              (QList<QVariantMap>{{{QStringLiteral("index"), QStringLiteral("a")}},
                                  {{QStringLiteral("index"), QStringLiteral("b")}}}));
}
