// The category and attribute stores read from files made by qm-mkstore from a small site.

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQLiteConnection_p.h"
#include "model/QMEbayAttributeValue.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/NotificationCenter.h"

#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Puts the stores of site 77 where the program looks for them.
void installSite77Stores()
{
    // The scratch folder name comes from the build macro DW_CATEGORY_TEST_STORES. Both store
    // folders are made first because QFile::copy neither creates missing directories nor
    // overwrites an existing file. A failed ASSERT here returns only from this helper, so the test
    // still runs, with the failure recorded.
    const QString scratch = QStringLiteral(DW_CATEGORY_TEST_STORES);
    QDir().mkpath(SQCategoriesDatabase::categoriesFolderPathNoFolderCreation());
    QDir().mkpath(SQAttributesDatabase::attributesFolderPathNoFolderCreation());
    ASSERT_TRUE(QFile::copy(scratch + QStringLiteral("/Categories.site77.sqlite"),
                            SQCategoriesDatabase::storePathForSiteID(77)));
    ASSERT_TRUE(QFile::copy(scratch + QStringLiteral("/Attributes.site77.sqlite"),
                            SQAttributesDatabase::storePathForSiteID(77)));
}

// Keeps the categories' own order, so an EXPECT_EQ against this list checks order as well as
// content.
QStringList names(const QList<SQCategoryPtr>& categories)
{
    QStringList list;
    for (const auto& category : categories)
        list.append(category->name());
    return list;
}

// Members are built in declaration order before SetUp runs, so xdg exists before either store
// object. They are destroyed in reverse order, so both stores go before xdg, and each test starts
// from a fresh temporary environment.
class CategoryStores : public ::testing::Test
{
protected:
    // Copies site 77's files into the folders of the temporary environment made by the xdg member.
    void SetUp() override { installSite77Stores(); }

    dw::test::TemporaryXdg xdg;
    SQCategoriesDatabase categories{77};
    SQAttributesDatabase attributes{77};
};

} // namespace

TEST_F(CategoryStores, LooksUpCategoriesTheirChainAndFlags)
{
    SQCategoriesDatabase store(77);
    ASSERT_TRUE(store.isOpen());
    // Category 0 is the root. An unknown ID gives a null pointer rather than throwing.
    EXPECT_EQ(store.categoryForCategoryID(0)->name(), QStringLiteral("Root"));
    EXPECT_EQ(store.categoryForCategoryID(999), nullptr);
    // Nine categories, tree version 12 and attribute data version 8 are the values held in the
    // site 77 files.
    EXPECT_EQ(store.categoriesCount(), 9u);
    EXPECT_EQ(store.treeVersion(), 12);
    EXPECT_EQ(store.attributeDataVersion(), 8);

    // One object per row: a second lookup gives the very same object.
    const auto b = store.categoryForCategoryID(345);
    // Compares pointers, not contents, so this passes only if the store returns the object it
    // already made for row 345.
    EXPECT_EQ(b, store.categoryForCategoryID(345));
    // The chain runs from the root down to the category itself. For 345 (B) that gives Root, A, B,
    // and for 12 (A) it gives Root, A.
    EXPECT_EQ(names(store.parentCategoriesForCategory(b)),
              QStringList({QStringLiteral("Root"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(names(store.parentCategoriesForCategoryWithID(12)),
              QStringList({QStringLiteral("Root"), QStringLiteral("A")}));
    // Children of 20 come back with Épée after Masks, so this order is not an accent-folded
    // alphabetical one.
    EXPECT_EQ(names(store.subcategoriesForCategoryID(20)),
              QStringList({QStringLiteral("Fencing_100%"), QStringLiteral("Masks"), QStringLiteral("Épée")}));

    // 0x300: best offer and custom specifics, nothing else.
    const auto a = store.categoryForCategoryID(12);
    // Category 12 must report exactly these two flags and none of the ten checked below.
    EXPECT_TRUE(a->supportsBestOffer());
    EXPECT_TRUE(a->supportsCustomSpecifics());
    EXPECT_FALSE(a->B2BVATEnabled() || a->autoPayEnabled() || a->catalogEnabled() || a->isExpired() || a->isVirtual() ||
                 a->lotSizeDisabled() || a->reservePriceAllowed() || a->sellerGuaranteeEligible() ||
                 a->supportsVariations() || a->conditionRequired());
    // Category 346 is the case where conditionRequired is set, unlike 12.
    EXPECT_TRUE(store.categoryForCategoryID(346)->conditionRequired());
    // Setting a flag on a category read from the store throws dw::InternalInconsistency instead of
    // changing it, and so does asking for the key of kSupportsVariations.
    EXPECT_THROW(a->setBoolValue(true, SQCategory::kSupportsBestOffer), dw::InternalInconsistency);
    EXPECT_THROW(SQCategory::keyForBooleanFlag(SQCategory::kSupportsVariations), dw::InternalInconsistency);

    // Matching ignores case: "b" finds "B" and also "Äpfel & Birnen" through "Birnen".
    EXPECT_EQ(names(store.categoriesForSearchString(QStringLiteral("b"))),
              QStringList({QStringLiteral("B"), QStringLiteral("Äpfel & Birnen")}));
    // B's condition set holds two conditions, and the sorted list starts with "New".
    const auto conditions = b->conditionSet()->sortedConditions();
    ASSERT_EQ(conditions.size(), 2);
    EXPECT_EQ(conditions[0]->name(), QStringLiteral("New"));
}

// The objects whose relationship points to an object, fetched by their entity's name and sorted.
TEST_F(CategoryStores, ObjectsPointingToAnObjectSortedByKey)
{
    // Maps an empty optional to an empty list, so here a fetch that could not be made and one that
    // found nothing both give an empty list.
    const auto values = [](const std::optional<QList<SQManagedObjectPtr>>& objects, const QString& key) {
        QStringList result;
        for (const auto& object : objects.value_or(QList<SQManagedObjectPtr>()))
            result.append(object->valueForKey(key).toString());
        return result;
    };
    const auto fencing = categories.categoryForCategoryID(20);
    // Fetches the Category rows whose parentCategory points at fencing (ID 20), sorted by name.
    // The flag chooses the direction.
    const auto sorted = [&](bool ascending) {
        return fencing->objectsSortedByKey(QStringLiteral("name"), ascending, QStringLiteral("Category"),
                                           QStringLiteral("parentCategory"));
    };
    EXPECT_EQ(values(sorted(true), QStringLiteral("name")),
              QStringList({QStringLiteral("Fencing_100%"), QStringLiteral("Masks"), QStringLiteral("Épée")}));
    // Descending order is the exact reverse of ascending, Épée first.
    EXPECT_EQ(values(sorted(false), QStringLiteral("name")),
              QStringList({QStringLiteral("Épée"), QStringLiteral("Masks"), QStringLiteral("Fencing_100%")}));
    // The store's one object per row, whichever way the row is reached.
    const auto masks = sorted(true)->at(1);
    // Reaching Masks through a relationship fetch yields the same pointer as looking it up by its
    // categoryID.
    EXPECT_EQ(masks, categories.categoryForCategoryID(masks->valueForKey(QStringLiteral("categoryID")).toLongLong()));
    // Sorting B's conditions by index in descending order puts "New" last.
    EXPECT_EQ(values(categories.categoryForCategoryID(345)->conditionSet()->objectsSortedByKey(
                         QStringLiteral("index"), false, QStringLiteral("Condition"), QStringLiteral("set")),
                     QStringLiteral("name"))
                  .last(),
              QStringLiteral("New"));
    // Fencing_100% is first in ascending order and has no children. The fetch succeeds with an
    // empty list, which is how a leaf is told apart from a fetch that cannot be made (nullopt).
    const auto underALeaf = sorted(true)->at(0)->objectsSortedByKey(
        QStringLiteral("name"), true, QStringLiteral("Category"), QStringLiteral("parentCategory"));
    ASSERT_TRUE(underALeaf.has_value());
    EXPECT_TRUE(underALeaf->isEmpty()); // a leaf: nothing points to it

    // A null assertion means the call returns nullopt. Otherwise it must throw
    // InternalInconsistency with exactly that message. The three empty-argument rows show the
    // check order: sortKey first, then entityName, then inInverse.
    struct Row
    {
        const char* name;
        QString sortKey, entity, inverse;
        const char* assertion; // null: the fetch cannot be made
    } rows[] = {
        {"unknown entity", QStringLiteral("name"), QStringLiteral("Nothing"), QStringLiteral("parentCategory"),
         nullptr},
        {"no such relationship", QStringLiteral("name"), QStringLiteral("Category"), QStringLiteral("name"), nullptr},
        {"no such sort key", QStringLiteral("colour"), QStringLiteral("Category"), QStringLiteral("parentCategory"),
         nullptr},
        {"every argument missing", QString(), QString(), QString(), "Invalid parameter not satisfying: nil != sortKey"},
        {"entity and inverse missing", QStringLiteral("name"), QString(), QString(),
         "Invalid parameter not satisfying: nil != entityName"},
        {"inverse missing", QStringLiteral("name"), QStringLiteral("Category"), QString(),
         "Invalid parameter not satisfying: nil != inInverse"},
    };
    // SCOPED_TRACE tags any failure in this pass with the row's name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.assertion) {
            EXPECT_FALSE(fencing->objectsSortedByKey(row.sortKey, true, row.entity, row.inverse).has_value());
            continue;
        }
        // If the call returns instead of throwing, the row fails with "no assertion". A throw of
        // another type is not caught here and ends the test.
        try {
            (void)fencing->objectsSortedByKey(row.sortKey, true, row.entity, row.inverse);
            ADD_FAILURE() << "no assertion";
        } catch (const dw::InternalInconsistency& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(row.assertion));
        }
    }
}

// Each row gives the leaf names expected for one search text.
TEST_F(CategoryStores, LeafSearchIgnoresCaseAndAccentsAndTakesWildcardsLiterally)
{
    // Search folds case and accents ("EPEE" and "épée" both find "Épée" and "Junior epee masks").
    // It treats % and _ as plain characters, and it leaves out non-leaf categories such as "Sport"
    // and "Masks".
    const struct
    {
        const char* text;
        QStringList found;
    } rows[] = {
        {"e",
         {QStringLiteral("Épée"), QStringLiteral("Fencing_100%"), QStringLiteral("Junior epee masks"),
          QStringLiteral("Äpfel & Birnen")}},
        {"EPEE", {QStringLiteral("Épée"), QStringLiteral("Junior epee masks")}},
        {"épée", {QStringLiteral("Épée"), QStringLiteral("Junior epee masks")}},
        {"apfel", {QStringLiteral("Äpfel & Birnen")}},
        {"%", {QStringLiteral("Fencing_100%")}},
        {"_", {QStringLiteral("Fencing_100%")}},
        {"Sport", {}}, // not a leaf
        {"Masks", {QStringLiteral("Junior epee masks")}},
    };
    SQCategoriesDatabase store(77);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        QStringList found = names(store.categoriesForSearchString(QString::fromUtf8(row.text)));
        // Both sides are sorted before comparing, so this test checks the set of matches and not
        // their order.
        found.sort();
        QStringList expected = row.found;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

TEST_F(CategoryStores, ListsItemSpecificsOnceFirstCategoryFirst)
{
    SQCategoriesDatabase store(77);
    const auto specificNames = [](const QList<SQItemSpecificPtr>& list) {
        QStringList result;
        for (const auto& specific : list)
            result.append(specific->name());
        return result;
    };
    // Passing the same ID as first and second category lists each specific once, not twice.
    EXPECT_EQ(specificNames(store.itemSpecificsForFirstCategoryID(345, 345)),
              QStringList({QStringLiteral("Brand"), QStringLiteral("Colour")}));
    // The first category's own specifics ("Sorte" for 346) come before the second category's.
    EXPECT_EQ(specificNames(store.sortedItemSpecificsForFirstCategoryID(346, 345)),
              QStringList({QStringLiteral("Sorte"), QStringLiteral("Brand"), QStringLiteral("Colour")}));
    // A first ID of 0 gives an empty list even though 345 as second ID has specifics.
    EXPECT_TRUE(store.itemSpecificsForFirstCategoryID(0, 345).isEmpty());
    // This lookup is separate from the supportsCustomSpecifics flag: 12 has that flag set yet
    // answers false here.
    EXPECT_TRUE(store.categoryForCategoryID(345)->supportsCustomSpecificsLookup());
    EXPECT_FALSE(store.categoryForCategoryID(12)->supportsCustomSpecificsLookup());
}

TEST_F(CategoryStores, MissingAndDamagedFiles)
{
    {
        // The inner TemporaryXdg replaces the environment for this block only. Opening a store for
        // site 3 there must not create the categories folder.
        dw::test::TemporaryXdg empty;
        SQCategoriesDatabase missing(3);
        EXPECT_FALSE(missing.isOpen());
        EXPECT_FALSE(QFileInfo::exists(SQCategoriesDatabase::categoriesFolderPathNoFolderCreation()));
    }
    // Back in the fixture's environment, whose categories folder SetUp already made, so a site 5
    // file can be written there directly.
    const QString path = SQCategoriesDatabase::storePathForSiteID(5);
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("this is no store at all");
    damaged.close();
    {
        // Captures console output so the test can check that opening a damaged file prints no
        // assertion failure.
        const dw::ScopedConsoleCapture console;
        SQCategoriesDatabase store(5);
        EXPECT_FALSE(store.isOpen());
        EXPECT_TRUE(store.wasFoundDamaged());
        EXPECT_FALSE(console.contains(QStringLiteral("Assertion failure"))) << "an expected state of a file";
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "a damaged store is deleted so that the next download replaces it";

    // An attributes store where a categories store belongs does not fit the model either.
    ASSERT_TRUE(QFile::copy(SQAttributesDatabase::storePathForSiteID(77), SQCategoriesDatabase::storePathForSiteID(6)));
    EXPECT_FALSE(SQCategoriesDatabase(6).isOpen());
}

TEST_F(CategoryStores, AStoreIsKeptWhenTheFaultIsOurs)
{
    const QString good = SQCategoriesDatabase::storePathForSiteID(77);
    {
        // An installation without its model files: nothing can be judged, so nothing is deleted.
        QTemporaryDir noResources;
        // qgetenv gives a null array when the variable is unset. That lets the restore below unset
        // it again rather than leave it set to an empty value.
        const QByteArray resources = qgetenv("QV_RESOURCES_DIR");
        qputenv("QV_RESOURCES_DIR", noResources.path().toUtf8());
        // Both results are taken and the variable restored before any expectation, so the open at
        // the end of this test sees the real resources.
        const bool openedWithoutModel = SQCategoriesDatabase(77).isOpen();
        const bool openedAttributesWithoutModel = SQAttributesDatabase(77).isOpen();
        resources.isNull() ? qunsetenv("QV_RESOURCES_DIR") : qputenv("QV_RESOURCES_DIR", resources);
        EXPECT_FALSE(openedWithoutModel);
        EXPECT_FALSE(openedAttributesWithoutModel);
    }
    // Failing to open for lack of model files must leave both store files on disk.
    EXPECT_TRUE(QFileInfo::exists(good));
    EXPECT_TRUE(QFileInfo::exists(SQAttributesDatabase::storePathForSiteID(77)));
    EXPECT_TRUE(SQCategoriesDatabase(77).isOpen()) << "the installation mended, the store is there again";
}

TEST_F(CategoryStores, ANewerReleasesStoreIsKeptAsItIsAndNotReplaced)
{
    // Site 8's categories as a newer release of the program writes them: our model, a later version.
    const QString path = SQCategoriesDatabase::storePathForSiteID(8);
    // The copy is made writable by its owner before it is opened read-write to change its schema
    // version.
    ASSERT_TRUE(QFile::copy(SQCategoriesDatabase::storePathForSiteID(77), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The connection lives only in this block, so it is closed before the file's bytes are
        // read back.
        const auto connection = dw::sq::Connection::open(path, dw::sq::Connection::Mode::ReadWrite, nullptr);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(
            connection->execute(QStringLiteral("UPDATE dw_metadata SET value = '%1' WHERE key = 'schemaVersion'")
                                    .arg(kSQCategoriesDatabaseSchemaVersion + 1)));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Snapshot of the newer file, compared after the save attempt to prove it was left untouched.
    const QByteArray newer = file.readAll();
    file.close();

    // A store one schema version ahead does not open and reports isOfNewerSchema, while 77 at the
    // current version does not.
    SQCategoriesDatabase store(8);
    EXPECT_FALSE(store.isOpen());
    EXPECT_TRUE(store.isOfNewerSchema());
    auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
    EXPECT_TRUE(manager->categoriesStoreIsOfNewerSchemaForSiteID(8));
    EXPECT_FALSE(manager->categoriesStoreIsOfNewerSchemaForSiteID(77));
    const QString download = xdg.path(QStringLiteral("download.sqlite"));
    ASSERT_TRUE(QFile::copy(SQCategoriesDatabase::storePathForSiteID(77), download));
    // Saving a download of this version's data over site 8 is refused because the file in place is
    // newer.
    EXPECT_FALSE(manager->saveCategoryTreeFileAtPath(download, 8))
        << "a download of this version's data does not replace it";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == newer) << "the file is unchanged";
    file.close();

    // A newer release puts its store in place of one this release read: asked again, the answer
    // follows the file, not the one read before.
    const QString replacement = SQCategoriesDatabase::storePathForSiteID(77) + QStringLiteral(".new");
    ASSERT_TRUE(QFile::copy(path, replacement));
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(),
                          QFile::encodeName(SQCategoriesDatabase::storePathForSiteID(77)).constData()),
              0);
    EXPECT_TRUE(manager->categoriesStoreIsOfNewerSchemaForSiteID(77));
}

TEST_F(CategoryStores, ALoopInTheTreeIsAnErrorNotAHang)
{
    const QString path = SQCategoriesDatabase::storePathForSiteID(8);
    ASSERT_TRUE(QFile::copy(SQCategoriesDatabase::storePathForSiteID(77), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // A and B made each other's parent.
        auto connection = dw::sq::Connection::open(path, dw::sq::Connection::Mode::ReadWrite, nullptr);
        ASSERT_TRUE(connection);
        // After this, A (12) has B (345) as parent while B's chain already runs through A, so
        // walking up from either never reaches the root.
        ASSERT_TRUE(connection->execute(QStringLiteral("UPDATE Category SET parentCategory = (SELECT id FROM Category "
                                                       "WHERE categoryID = 345) WHERE categoryID = 12")));
    }
    int errors = 0;
    // Counts kSQDatabaseErrorOccuredNotification posts. The observer is removed before the count
    // is checked, so later posts cannot change it.
    const auto token = dw::NotificationCenter::defaultCenter().addObserver(
        kSQDatabaseErrorOccuredNotification, nullptr, [&errors](const dw::Notification&) { ++errors; });
    SQCategoriesDatabase store(8);
    // The loop gives an empty chain and exactly one error notification instead of an endless walk.
    EXPECT_TRUE(store.parentCategoriesForCategoryWithID(345).isEmpty());
    dw::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(errors, 1);
}

TEST_F(CategoryStores, AttributeSetsForOneAndTwoCategories)
{
    // Returns set IDs as strings, unlike siteWideAttributeSetIDs below, which returns qint64
    // values.
    const auto ids = [this](qint64 first, qint64 second) {
        return attributes.attributeSetIDsForFirstCategoryID(first, second);
    };
    // Site-wide sets first by name, less those the category excludes, then its own sets.
    EXPECT_EQ(ids(345, 0), QStringList({QStringLiteral("901"), QStringLiteral("100")}));
    EXPECT_EQ(ids(21, 0), QStringList({QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("200")}));
    // Each category excludes another set: only a set excluded by both would go.
    EXPECT_EQ(ids(345, 21), QStringList({QStringLiteral("901"), QStringLiteral("900"), QStringLiteral("100"),
                                         QStringLiteral("200")}));
    EXPECT_EQ(ids(22, 0), QStringList({QStringLiteral("901"), QStringLiteral("900"), QStringLiteral("200")}));
    // With 0 as first category the result is empty, even though 21 as second has sets.
    EXPECT_TRUE(ids(0, 21).isEmpty());
    EXPECT_EQ(attributes.siteWideAttributeSetIDs(), QList<qint64>({901, 900}));
    EXPECT_EQ(attributes.characterSetsVersion(), 8);
    EXPECT_EQ(attributes.mappingVersion(), 3);
    EXPECT_EQ(attributes.monthAscendingLong(), QStringList({QStringLiteral("January"), QStringLiteral("February")}));
}

TEST_F(CategoryStores, AttributesInDisplayOrderWithDependentsAfterTheirParent)
{
    // Set 100 from the site 77 attributes file is used by every check in this test.
    const auto books = attributes.attributeSetWithIdentifier(100);
    ASSERT_TRUE(books);
    QStringList order;
    for (const auto& attribute : attributes.sortedAttributesForAttributeSet(books))
        order.append(attribute->label());
    // "Year" has display sequence 0; "Cover" shows after "Binding", which it depends on; "Hidden"
    // (edit type 1), "Internal" (no presentation) and "Orphan" (no parent) are not listed.
    EXPECT_EQ(order, QStringList({QStringLiteral("Year"), QStringLiteral("Author"), QStringLiteral("Binding"),
                                  QStringLiteral("Cover")}));

    const auto binding = attributes.attributeWithIdentifier(2, books);
    // Binding has one merged dependency, and the two checks at the end show it is Cover.
    EXPECT_EQ(binding->mergedDependencies().size(), 1);
    QStringList values;
    for (const auto& value : attributes.attributeValuesForAttribute(binding))
        values.append(value->identifier());
    // Binding's values come back with 11 before 10.
    EXPECT_EQ(values, QStringList({QStringLiteral("11"), QStringLiteral("10")}));
    // Choosing value 10 of Binding leaves one valid child value, while value 11 leaves none.
    EXPECT_EQ(attributes.validChildValuesForParentAttribute(binding, 10).size(), 1);
    EXPECT_TRUE(attributes.validChildValuesForParentAttribute(binding, 11).isEmpty());
    const auto cover = attributes.attributeWithIdentifier(4, books);
    // Parent and child lookups are inverse: Cover's parent is Binding, and Binding's only child is
    // Cover.
    EXPECT_EQ(attributes.dependentParentAttributesForChildAttribute(cover), QList<SQAttributePtr>({binding}));
    EXPECT_EQ(attributes.dependentChildAttributesForAttribute(binding), QList<SQAttributePtr>({cover}));
}

TEST(AttributeValidationRules, EveryRuleType)
{
    // Each value is built from an ID and a text. "other" and "ignore" name the two IDs whose
    // handling differs between rule types in the rows below.
    const auto value = [](qint64 id, const char* name) { return QMEbayAttributeValue(id, QString::fromUtf8(name)); };
    const QMEbayAttributeValue other = value(-6, "abcdef");
    const QMEbayAttributeValue ignore = value(-10, "0");
    // Each row gives a rule type, its length, min and max as strings (empty when unused), the
    // values, and the expected result.
    const struct
    {
        const char* name;
        qint64 type;
        const char* length;
        const char* min;
        const char* max;
        QList<QMEbayAttributeValue> values;
        bool valid;
    } rows[] = {
        {"1 long free text", 1, "5", "", "", {other}, false},
        {"1 long chosen value", 1, "5", "", "", {value(3, "abcdef")}, true},
        {"2 in range", 2, "", "1", "10", {value(1, "10")}, true},
        {"2 below, ignored", 2, "", "5", "10", {value(-10, "1")}, true},
        {"2 above", 2, "", "1", "10", {value(1, "11")}, false},
        {"3 empty", 3, "", "", "", {}, false},
        {"3 only ignore", 3, "", "", "", {ignore}, false},
        {"3 ignore and another", 3, "", "", "", {ignore, value(1, "x")}, true},
        {"4 in range", 4, "", "1.5", "2.5", {value(1, "2.5")}, true},
        {"4 below", 4, "", "1.5", "2.5", {value(1, "1.4")}, false},
        {"5 above", 5, "", "", "2.5", {value(1, "2.51")}, false},
        {"6 applies to ignore too", 6, "", "", "5", {value(-10, "6")}, false},
        {"7 below", 7, "", "3", "", {value(1, "2.9")}, false},
        {"8 below but ignored", 8, "", "5", "", {value(-10, "1")}, true},
        {"8 below", 8, "", "5", "", {value(1, "1")}, false},
        {"9 too many", 9, "", "", "1", {value(1, "a"), value(2, "b")}, false},
        {"10 too few", 10, "", "2", "", {value(1, "a")}, false},
        {"11 in range", 11, "", "1", "2", {value(1, "a"), value(2, "b")}, true},
        {"11 empty", 11, "", "1", "2", {}, false},
        {"12 six digits", 12, "", "", "", {value(0, "200912")}, true},
        {"12 with hyphen", 12, "", "", "", {value(0, "2009-12")}, false},
        {"12 three digits", 12, "", "", "", {value(0, "200")}, false},
        {"12 empty list", 12, "", "", "", {}, true},
        {"13 unknown type passes", 13, "", "", "", {}, true},
    };
    // SCOPED_TRACE labels each failure with the row name, since every row calls the same function.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SQAttributeValidationRule::validateValues(row.type, QString::fromUtf8(row.length),
                                                            QString::fromUtf8(row.min), QString::fromUtf8(row.max),
                                                            row.values),
                  row.valid);
    }
}

TEST(QmMkstore, WritesSyntheticStoresAndRefusesABadDescription)
{
    dw::test::TemporaryXdg xdg;
    const QString output = xdg.path(QStringLiteral("made"));
    // Runs the built qm-mkstore to write a generated store for site 3, printing its error output
    // if it exits nonzero.
    auto run = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-mkstore")),
                                    {QStringLiteral("--synthetic"), QStringLiteral("200"), QStringLiteral("--site"),
                                     QStringLiteral("3"), QStringLiteral("--output"), output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QDir().mkpath(SQCategoriesDatabase::categoriesFolderPathNoFolderCreation());
    ASSERT_TRUE(
        QFile::copy(output + QStringLiteral("/Categories.site3.sqlite"), SQCategoriesDatabase::storePathForSiteID(3)));
    SQCategoriesDatabase store(3);
    ASSERT_TRUE(store.isOpen());
    // A synthetic run asked for 200 gives 201 categories, one more than requested.
    EXPECT_EQ(store.categoriesCount(), 201u);

    const QString bad = xdg.path(QStringLiteral("bad.json"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The description gives category 1 twice. The tool must exit with code 1 and name the
    // duplicate in its error output.
    file.write(R"({"categories": {"tree": [{"id": 1}, {"id": 1}]}})");
    file.close();
    run = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-mkstore")),
                               {QStringLiteral("--description"), bad, QStringLiteral("--output"), output});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("category 1 is given twice")) << run.errors.toStdString();
}
