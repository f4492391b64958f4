// The category data managers, the download of store files and the category path cache, on stores
// made by qm-mkstore.

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryCacheManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQCategoryPathCollation_p.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataDownloader.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataDownloaderForTesting.h"
#include "DWCoreDataEbayDataClasses/SQLiteConnection_p.h"
#include "DWKit/NSData+DWExtensions.h"
#include "model/DWEbayPreferencesManager.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayItem.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include "tests/support/EventGuard.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HeldCall.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

const QString kStores = QStringLiteral(DW_CATEGORY_TEST_STORES);

// The value of an answer the test expects to be answered; a failure (and the type's default value)
// otherwise.
template<class T>
T answered(const QMCategoryAnswer<T>& answer)
{
    EXPECT_TRUE(answer.isAnswered()) << "unanswered: " << int(answer.state());
    return answer.isAnswered() ? answer.value() : T();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CategoryDataManagers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = std::make_shared<QMCategoryDataManager>();
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
    }
    void TearDown() override
    {
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QMCategoryDataManager::setDownloadQueuer(nullptr);
    }
    bool saveSite77(SQCategoryDataManager& target)
    {
        return target.saveCategoryTreeFileData(readFile(kStores + QStringLiteral("/Categories.site77.sqlite")), 77) &&
               target.saveCharacteristicSetsFileData(readFile(kStores + QStringLiteral("/Attributes.site77.sqlite")),
                                                     77);
    }

    dw::test::TemporaryXdg xdg;
    std::shared_ptr<QMCategoryDataManager> manager;
};

} // namespace

TEST_F(CategoryDataManagers, SavingPutsAStoreInPlaceAndReopensAnOpenOne)
{
    EXPECT_TRUE(isNo(manager->completeDataAvailableForSiteID(77)));
    ASSERT_TRUE(saveSite77(*manager));
    EXPECT_FALSE(manager->categoriesLoadedForSiteID(77)) << "saving for a site never opened opens nothing";
    EXPECT_TRUE(isYes(manager->completeDataAvailableForSiteID(77)));
    const auto before = answered(manager->categoriesDatabaseForForSiteID(77));
    const auto heldCategory = answered(manager->categoryForCategoryID(345, 77));

    ASSERT_TRUE(manager->saveCategoryTreeFileData(readFile(kStores + QStringLiteral("/Categories.site77.sqlite")), 77));
    const auto after = answered(manager->categoriesDatabaseForForSiteID(77));
    EXPECT_TRUE(manager->categoriesLoadedForSiteID(77));
    EXPECT_NE(before, after) << "the store of the new file replaces the open one";
    // What a lookup held before the save stays readable.
    EXPECT_EQ(heldCategory->parentCategory()->name(), QStringLiteral("A"));

    // Data that is no store of ours never replaces a good one.
    EXPECT_FALSE(manager->saveCategoryTreeFileData(QByteArrayLiteral("<html>502 Bad Gateway</html>"), 77));
    EXPECT_FALSE(
        manager->saveCategoryTreeFileData(readFile(kStores + QStringLiteral("/Attributes.site77.sqlite")), 77));
    EXPECT_EQ(answered(manager->categoriesDatabaseForForSiteID(77)), after);
    EXPECT_EQ(answered(manager->categoryNameForSiteID(77, 345)), QStringLiteral("B"));
    SQCategoriesDatabase reopened(77);
    EXPECT_TRUE(reopened.isOpen());
}

// A damaged store (no SQLite database, cut short, another kind's) is removed for the next download
// to replace, and told damaged, not taken for a site whose categories are gone, at every question
// of this run until a store is saved again; the next run finds it missing. No word of an internal
// fault on the console.
TEST_F(CategoryDataManagers, ADamagedStoreIsToldDamagedUntilTheNextSave)
{
    ASSERT_TRUE(saveSite77(*manager));
    const QByteArray good = readFile(SQCategoriesDatabase::storePathForSiteID(77));
    const struct
    {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"bytes that are no database", QByteArray(4096, 'x')},
        {"a store cut short", good.left(good.size() / 3)},
        {"an attributes store in its place", readFile(SQAttributesDatabase::storePathForSiteID(77))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SQCategoryDataManagerForTesting::unloadAll(*manager);
        const QString path = SQCategoriesDatabase::storePathForSiteID(77);
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(row.bytes);
        damaged.close();
        const dw::ScopedConsoleCapture console;
        for (int question = 0; question < 2; ++question) {
            EXPECT_EQ(manager->categoryForCategoryID(345, 77).state(), QMCategoryDataState::Damaged);
            EXPECT_EQ(manager->categoryExistsForSiteID(345, 77).state(), QMCategoryDataState::Damaged);
            EXPECT_TRUE(isNo(manager->categoryTreeVersion(12, 8, 77))) << "out of date, so that a sound one comes";
        }
        EXPECT_EQ(manager->categoryForCategoryID(345, 3).state(), QMCategoryDataState::Missing);
        EXPECT_FALSE(QFileInfo::exists(path)) << "removed, for the next download to replace";
        EXPECT_EQ(QMCategoryDataManager().categoryForCategoryID(345, 77).state(), QMCategoryDataState::Missing)
            << "the next run";
        EXPECT_FALSE(console.contains(QStringLiteral("Assertion failure")))
            << console.lines().join(u'\n').toStdString();

        ASSERT_TRUE(saveSite77(*manager));
        EXPECT_TRUE(answered(manager->categoryForCategoryID(345, 77)));
    }
}

// The same for the attributes store: its sets are unknown, not gone, at every question of the run
// (the first question, whichever it is, must not use the answer up), and known again once a store
// is saved.
TEST_F(CategoryDataManagers, ADamagedAttributesStoreIsToldDamagedUntilTheNextSave)
{
    ASSERT_TRUE(saveSite77(*manager));
    const QString path = SQAttributesDatabase::storePathForSiteID(77);
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    const dw::ScopedConsoleCapture console;
    for (int question = 0; question < 2; ++question) {
        EXPECT_EQ(manager->completeDataAvailableForSiteID(77).state(), QMCategoryDataState::Damaged);
        EXPECT_EQ(manager->characteristicSetIDsForCategoryIDs({345}, 77).state(), QMCategoryDataState::Damaged);
        EXPECT_EQ(manager->characteristicSetsNameStringForCategoryIDs({345}, 77).state(), QMCategoryDataState::Damaged);
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "removed, for the next download to replace";
    EXPECT_EQ(QMCategoryDataManager().characteristicSetIDsForCategoryIDs({345}, 77).state(),
              QMCategoryDataState::Missing)
        << "the next run";
    EXPECT_FALSE(console.contains(QStringLiteral("Assertion failure"))) << console.lines().join(u'\n').toStdString();

    ASSERT_TRUE(saveSite77(*manager));
    EXPECT_TRUE(manager->characteristicSetIDsForCategoryIDs({345}, 77).isAnswered());
}

// A store that opens but whose category pages a lookup finds damaged: it is reported damaged, not
// taken for a site whose categories are gone; its file stays; it reads as out of date, so that the
// next check downloads a sound one, which ends it.
TEST_F(CategoryDataManagers, AStoreALookupFindsDamagedIsKeptAndReadsAsOutOfDate)
{
    ASSERT_TRUE(saveSite77(*manager));
    const QString path = SQCategoriesDatabase::storePathForSiteID(77);
    qint64 pageSize = 0;
    qint64 categoryPage = 0;
    {
        auto connection = dw::sq::Connection::open(path, dw::sq::Connection::Mode::ReadOnly, nullptr);
        ASSERT_TRUE(connection);
        auto size = connection->prepare(QStringLiteral("PRAGMA page_size"));
        ASSERT_TRUE(size.next());
        pageSize = size.integer(0);
        auto root = connection->prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Category'"));
        ASSERT_TRUE(root.next());
        categoryPage = root.integer(0);
    }
    ASSERT_GT(categoryPage, 1) << "the schema's page stays whole";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((categoryPage - 1) * pageSize));
    file.write(QByteArray(int(pageSize), '\xff'));
    file.close();

    EXPECT_EQ(answered(manager->categoryTreeVersionForSiteID(77)), 12) << "the version row is intact";
    EXPECT_EQ(manager->categoryExistsForSiteID(345, 77).state(), QMCategoryDataState::Damaged);
    EXPECT_TRUE(QFileInfo::exists(path)) << "a lookup's failure removes nothing";
    EXPECT_EQ(manager->categoryTreeVersionForSiteID(77).state(), QMCategoryDataState::Damaged);
    EXPECT_TRUE(isNo(manager->categoryTreeVersion(12, 8, 77))) << "out of date, so that a sound one comes";

    ASSERT_TRUE(saveSite77(*manager));
    EXPECT_TRUE(isYes(manager->categoryExistsForSiteID(345, 77)));
    EXPECT_TRUE(isYes(manager->categoryTreeVersion(12, 8, 77)));
}

TEST_F(CategoryDataManagers, AnswersAboutCategoriesAndSets)
{
    ASSERT_TRUE(saveSite77(*manager));
    EXPECT_TRUE(isNo(manager->categoryTreeVersion(12, 7, 77))) << "local 12 and 8";
    EXPECT_TRUE(isYes(manager->categoryTreeVersion(12, 8, 77)));
    EXPECT_TRUE(isNo(manager->categoryTreeVersion(11, 8, 77))) << "a newer local version is out of date too";
    EXPECT_TRUE(isYes(manager->categoryTreeVersion(0, 0, 3))) << "no stores read as version 0";

    EXPECT_TRUE(isYes(manager->categoryIDSupportsBestOffer(12, 77)));
    EXPECT_TRUE(isNo(manager->categoryIDSupportsBestOffer(0, 77)));
    EXPECT_EQ(answered(manager->characteristicSetIDsForCategoryIDs({345}, 77)), QList<qint64>({901, 100}));
    EXPECT_THROW((void)manager->characteristicSetIDsForCategoryIDs({1, 2, 3}, 77), dw::InternalInconsistency);
    EXPECT_EQ(answered(manager->characteristicSetsNameStringForCategoryIDs({345}, 77)),
              QStringLiteral("Alpha site-wide, Books"));
    EXPECT_EQ(answered(manager->characteristicSetsNameStringForCategoryIDs({12}, 3)), QStringLiteral("Not available"));

    // Only catalog-enabled categories, and no site-wide sets.
    EXPECT_EQ(answered(manager->searchCharacteristicSetsForCategoryIDs({345}, 77)), QList<qint64>({100}));
    EXPECT_EQ(answered(manager->searchCharacteristicSetsForCategoryIDs({345, 21}, 77)), QList<qint64>({100, 100, 200}));
    EXPECT_TRUE(answered(manager->searchCharacteristicSetsForCategoryIDs({12}, 77)).isEmpty());

    const auto suggestions = answered(manager->suggestedCustomSpecificsForCategoryIDs({345}, 77));
    EXPECT_EQ(suggestions.value(QStringLiteral("Colour")),
              QStringList({QStringLiteral("Red"), QStringLiteral("Blue")}));
    EXPECT_EQ(manager->siteIDForLoadedCategory(answered(manager->categoryForCategoryID(345, 77))), 77);
    SQCategoriesDatabase stranger(77);
    EXPECT_THROW(manager->siteIDForLoadedCategory(stranger.categoryForCategoryID(345)), dw::InternalInconsistency);

    // What the listing model sees once the manager is installed.
    QMCategoryDataManager::installAsModelSource(manager);
    const auto source = QMCategoryDataSource::installed();
    ASSERT_TRUE(source);
    const auto info = answered(source->categoryForCategoryID(345, 77));
    ASSERT_TRUE(info && info->conditionSet);
    EXPECT_EQ(info->conditionSet->first().name, QStringLiteral("New"));
    const auto attributes = answered(source->sortedAttributesForAttributeSet(100, 77));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size(), 4);
    // Asked again after a download replaced the site's attributes, the answer is the new store's.
    {
        const QString download = xdg.path(QStringLiteral("download.sqlite"));
        ASSERT_TRUE(QFile::copy(kStores + QStringLiteral("/Attributes.site77.sqlite"), download));
        QFile::setPermissions(download, QFile::ReadOwner | QFile::WriteOwner);
        const auto connection = dw::sq::Connection::open(download, dw::sq::Connection::Mode::ReadWrite, nullptr);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(
            connection->execute(QStringLiteral("UPDATE Attribute SET label = 'Writer' WHERE label = 'Author'")));
    }
    const auto labels = [&source] {
        QStringList all;
        for (const auto& attribute :
             answered(source->sortedAttributesForAttributeSet(100, 77)).value_or(QList<QMCategoryAttribute>()))
            all << attribute.label;
        return all;
    };
    ASSERT_TRUE(labels().contains(QStringLiteral("Author")));
    ASSERT_TRUE(manager->saveCharacteristicSetsFileAtPath(xdg.path(QStringLiteral("download.sqlite")), 77));
    EXPECT_TRUE(labels().contains(QStringLiteral("Writer"))) << labels().join(u',').toStdString();
    EXPECT_FALSE(labels().contains(QStringLiteral("Author")));

    // Custom item specifics: the primary category decides, else the second; none without a primary.
    const struct
    {
        int category;
        int category2;
        bool allowed;
    } listings[] = {{12, 0, true}, {345, 12, true}, {345, 0, false}, {0, 12, false}, {999, 0, false}};
    for (const auto& row : listings) {
        SCOPED_TRACE(row.category);
        QMEbayItem item;
        item.setSiteID(77);
        item.setCategory(row.category);
        item.setCategory2(row.category2);
        EXPECT_EQ(answered(item.canUseCustomSpecifics()), row.allowed);
    }
    QMCategoryDataManager::installAsModelSource(nullptr);
}

TEST_F(CategoryDataManagers, LookupsWhileAnotherThreadSavesTheStore)
{
    ASSERT_TRUE(saveSite77(*manager));
    const QByteArray data = readFile(kStores + QStringLiteral("/Categories.site77.sqlite"));
    std::atomic<bool> done = false;
    std::atomic<int> missing = 0;
    std::thread reader([&] {
        while (!done) {
            const auto category = manager->categoryForCategoryID(345, 77);
            const auto parents = manager->parentCategoriesForCategoryWithID(24, 77);
            if (!category.isAnswered() || !category.value() || category.value()->name() != QLatin1String("B") ||
                !parents.isAnswered() || parents.value().size() != 4)
                ++missing;
        }
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(manager->saveCategoryTreeFileData(data, 77));
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0) << "a lookup never sees a half-replaced store";
}

TEST_F(CategoryDataManagers, MigrationQueuesTheDefaultSiteFirst)
{
    QList<qint64> queued;
    QMCategoryDataManager::setDownloadQueuer([&queued](qint64 site, bool tree, bool sets, bool silent) {
        EXPECT_TRUE(tree && sets && silent);
        queued.append(site);
    });
    dw::UserDefaults::standard().setInteger(77, QStringLiteral("siteID"));
    ASSERT_TRUE(dw::paths::ensureFolder(dw::paths::applicationSupportFolder()));
    QFile(dw::paths::applicationSupportFolder() + QStringLiteral("/Categories.site3.data")).open(QIODevice::WriteOnly);
    QFile(dw::paths::applicationSupportFolder() + QStringLiteral("/Categories.site77.data")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(manager->deprecatedCategoryFileExistsForSite(3));

    EXPECT_TRUE(manager->migrateToCoreDataCategories());
    EXPECT_EQ(queued, QList<qint64>({77, 3}));
    queued.clear();
    EXPECT_FALSE(manager->migrateToCoreDataCategories()) << "both folders exist now";
    EXPECT_TRUE(queued.isEmpty());
}

TEST_F(CategoryDataManagers, DownloadTriesTheNextBaseAfterAFailure)
{
    dw::test::FakeHttpServer first;
    dw::test::FakeHttpServer second;
    const QByteArray gz = readFile(kStores + QStringLiteral("/server/CategoryData/v2/Categories_v4.site77.sqlite.gz"));
    ASSERT_FALSE(gz.isEmpty());
    first.addRoute({.path = "/downloads/CategoryData/v2/Categories.site77.version"}, {.status = 200, .body = "12"});
    second.addRoute({.path = "/downloads/CategoryData/v2/Categories_v4.site77.sqlite.gz"}, {.status = 200, .body = gz});
    dw::UserDefaults::standard().setObject(
        QStringList({first.url(QStringLiteral("/downloads")), second.url(QStringLiteral("/downloads"))}),
        QStringLiteral("SQEbayDataDownloadBaseURLs"));

    SQEbayDataDownloader downloader;
    downloader.setCoreDataCategoriesSchemaVersion(kSQCategoriesDatabaseSchemaVersion);
    EXPECT_EQ(downloader.categoryTreeRemoteRecourcePathForSiteID(QStringLiteral("77")),
              QStringLiteral("CategoryData/v2/Categories_v4.site77.sqlite.gz"));
    // The first base answers 404 (no content): the second one's file is taken.
    const QByteArray data = downloader.categoryTreeDataForSiteID(QStringLiteral("77"));
    EXPECT_EQ(data, gz);
    EXPECT_EQ(downloader.categoryTreeVersionForSiteID(QStringLiteral("77")), 12);
    EXPECT_EQ(downloader.attributeDataVersionForSiteID(QStringLiteral("77")), 0) << "no base has it";
    const auto inflated = dw::inflateGzip(data);
    ASSERT_TRUE(inflated);
    EXPECT_TRUE(manager->saveCategoryTreeFileData(*inflated, 77));

    downloader.setDownloadToFile(true);
    EXPECT_THROW(downloader.categoryTreeDataForSiteID(QStringLiteral("77")), dw::InternalInconsistency);
}

TEST_F(CategoryDataManagers, AStalledDownloadServerEndsWithinTheTimeout)
{
    dw::test::FakeHttpServer stalled;
    stalled.addRoute(dw::test::FakeHttpRoute{}, dw::test::FakeHttpReply{.stall = true});
    dw::UserDefaults::standard().setObject(QStringList({stalled.url(QStringLiteral("/downloads"))}),
                                           QStringLiteral("SQEbayDataDownloadBaseURLs"));
    SQEbayDataDownloader downloader;
    SQEbayDataDownloaderForTesting::setTimeouts(downloader, 2, 1);
    EXPECT_EQ(downloader.categoryTreeVersionForSiteID(QStringLiteral("77")), 0);
    stalled.stop();
}

TEST_F(CategoryDataManagers, CachedPathsOfASite)
{
    ASSERT_TRUE(saveSite77(*SQCategoryDataManager::sharedSQCategoryDataManager()));
    const auto store =
        answered(SQCategoryDataManager::sharedSQCategoryDataManager()->categoriesDatabaseForForSiteID(77));
    const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->cachedCategoryPathForSiteID(77, 12), QStringLiteral("A"));
    EXPECT_EQ(cache->cachedCategoryPathForSiteID(77, 345), QStringLiteral("A \u203A B"));
    EXPECT_EQ(cache->cachedCategoryPathObjectForSiteID(77, store->categoryForCategoryID(345))->idPath(),
              QStringLiteral("/12/345"));
    EXPECT_FALSE(cache->createCachedCategoryPathEntryForSiteID(77, store->categoryForCategoryID(0)));
    QStringList parents;
    for (const auto& parent : cache->cachedParentCategoriesForCategory(store->categoryForCategoryID(24), 77))
        parents.append(parent->name());
    EXPECT_EQ(parents, QStringList({QStringLiteral("Root"), QStringLiteral("Sport"), QStringLiteral("Masks")}));

    // Nine categories, root included: all paths exist with eight entries.
    EXPECT_FALSE(cache->allCachedCategoryPathsExistForSiteID(77));
    cache->createAllCachedCategoryPathsForSiteID(77);
    EXPECT_TRUE(cache->allCachedCategoryPathsExistForSiteID(77));
    EXPECT_EQ(cache->cachedCategoryPathForSiteID(77, 24),
              QStringLiteral("Sport \u203A Masks \u203A Junior epee masks"));
    EXPECT_FALSE(cache->allCachedCategoryPathsExistForSiteID(3)) << "a site without a store";
    cache->createAllCachedCategoryPathsForSiteID(3);
}

TEST(CategoryPathCollation, OrdersPathsAsASellerReadsThem)
{
    const SQCategoryPathCollation collation;
    const struct
    {
        const char* before;
        const char* after;
    } ordered[] = {
        {"Books 2", "Books 10"},
        {"Apfel", "\u00C4pfel"},
        {"\u00C4pfel", "Birnen"},
        {"Cameras \u203A Film", "Cameras \u203A lenses"},
        {"Sport \u203A \u00C9p\u00E9e", "Sport \u203A Fencing"},
    };
    for (const auto& pair : ordered) {
        SCOPED_TRACE(pair.before);
        EXPECT_LT(collation.sortKey(QString::fromUtf8(pair.before)), collation.sortKey(QString::fromUtf8(pair.after)));
    }
    EXPECT_EQ(collation.sortKey(QStringLiteral("BOOKS \u203A Maps")),
              collation.sortKey(QStringLiteral("books \u203A maps")));
}

TEST_F(CategoryDataManagers, LeafPathsComeSortedAndFoldedAlsoFromACacheWithoutKeys)
{
    ASSERT_TRUE(saveSite77(*SQCategoryDataManager::sharedSQCategoryDataManager()));
    const QStringList sorted = {QStringLiteral("A \u203A \u00C4pfel & Birnen"), QStringLiteral("A \u203A B"),
                                QStringLiteral("Sport \u203A \u00C9p\u00E9e"),
                                QStringLiteral("Sport \u203A Fencing_100%"),
                                QStringLiteral("Sport \u203A Masks \u203A Junior epee masks")};
    const auto read = [] {
        QStringList paths;
        const SQCachedLeafPaths leaves =
            SQCategoryCacheManager::sharedSQCategoryCacheManager()->cachedLeafCategoryPathsForSiteID(77);
        for (qsizetype i = 0; i < leaves.size(); ++i) {
            paths << leaves.namePath(i).toString();
            EXPECT_EQ(leaves.foldedNamePath(i), SQCategoryCacheManager::foldedForSearch(paths.last()));
        }
        return paths;
    };
    SQCategoryCacheManager::sharedSQCategoryCacheManager()->createAllCachedCategoryPathsForSiteID(77);
    EXPECT_EQ(read(), sorted);

    // Entries as qm-mkstore writes them, or keys of another locale: made again on reading.
    SQCategoryCacheManagerForTesting::resetSharedCache();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(SQCategoryCacheManager::cacheFilePath()).constData(), &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db,
                     "UPDATE CachedCategoryPath SET sortKey = NULL, foldedNamePath = NULL WHERE namePath LIKE 'A%';"
                     "UPDATE CachedCategoryPath SET sortKey = x'00' WHERE namePath LIKE 'S%';"
                     "UPDATE dw_metadata SET value = 'another locale' WHERE key = 'collation'",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(read(), sorted);
}

// A damaged cache holds nothing that cannot be made again, yet it is not deleted: it is set aside
// beside a new one; a second damaged one, with the first still set aside, stays in place and the
// cache is kept in memory. Either way the paths are there, and nothing is said of an internal fault.
TEST_F(CategoryDataManagers, ADamagedCacheFileIsSetAsideNotDeleted)
{
    ASSERT_TRUE(saveSite77(*SQCategoryDataManager::sharedSQCategoryDataManager()));
    const QString path = SQCategoryCacheManager::cacheFilePath();
    const QString aside = path + QStringLiteral(".damaged");
    const dw::ScopedConsoleCapture console;
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool setAside;
    } rows[] = {
        {"the first damaged one", QByteArray(4096, 'x'), true},
        {"another, in place of the one set aside before", QByteArray(4096, 'y'), true},
        // What another program has only begun to make (SQLite makes the file before the schema).
        {"an empty file", QByteArray(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SQCategoryCacheManagerForTesting::resetSharedCache();
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(row.bytes);
        damaged.close();
        const QByteArray asideBefore = readFile(aside);
        const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
        ASSERT_TRUE(cache);
        EXPECT_FALSE(cache->isInMemory()) << "a new file";
        EXPECT_EQ(cache->cachedCategoryPathForSiteID(77, 345), QStringLiteral("A \u203A B"));
        EXPECT_EQ(readFile(aside), row.setAside ? row.bytes : asideBefore);
    }
    EXPECT_FALSE(console.contains(QStringLiteral("Assertion failure"))) << console.lines().join(u'\n').toStdString();
}

namespace {

// How the other program holds the store: in its exclusive transaction, or stopped in it (Ctrl+Z, a
// debugger), when it keeps the lock for as long as it stays stopped.
enum class Holding { Running, Stopped };

// A question one of the readers asks of the stores, and whether its answer, when answered, is the
// data the store holds.
struct Question
{
    const char* name;
    std::function<QMCategoryDataState(QMCategoryDataManager&)> ask;
    std::function<bool(QMCategoryDataManager&)> found;
    // Whether the question reads the file: one only of whether the store is there is answered by the
    // store that is open, held or not, and is asked with the store held before it opens.
    bool readsTheFile = true;
};

template<class T>
std::function<QMCategoryDataState(QMCategoryDataManager&)>
stateOf(std::function<QMCategoryAnswer<T>(QMCategoryDataManager&)> question)
{
    return [question](QMCategoryDataManager& m) { return question(m).state(); };
}

// While the store is held every question answers "busy": never "no", "none" or "missing"; the file
// stays as it was; and the first question after the holder lets go answers for the store as it is.
void expectBusyWhileHeldAndAnsweredAfter(const QString& path, const Question& question, bool openFirst, Holding holding)
{
    auto reader = std::make_shared<QMCategoryDataManager>();
    if (openFirst) {
        ASSERT_TRUE(question.found(*reader));
    }
    const QByteArray before = readFile(path);
    dw::test::StoreHolder holder(path);
    ASSERT_TRUE(holder.holds());
    if (holding == Holding::Stopped)
        holder.stop();
    const dw::ScopedConsoleCapture console;
    EXPECT_EQ(question.ask(*reader), QMCategoryDataState::Busy);
    EXPECT_EQ(question.ask(*reader), QMCategoryDataState::Busy) << "asked again, still held";
    EXPECT_EQ(reader->categoryForCategoryID(345, 3).state(), QMCategoryDataState::Missing)
        << "another site's stores are not held";
    EXPECT_FALSE(console.contains(QStringLiteral("Assertion failure"))) << console.lines().join(u'\n').toStdString();

    holder.release();
    EXPECT_EQ(readFile(path), before) << "the store stays as it was";
    EXPECT_TRUE(question.found(*reader)) << "once it lets go, the data is there";
}

// Each question, with its store held before it first opens (a window started beside the writing
// program) and once it is open, by a program that runs and by one that was stopped.
void expectEveryQuestionBusyWhileHeld(const QString& path, const std::vector<Question>& questions)
{
    for (const Question& question : questions) {
        SCOPED_TRACE(question.name);
        for (const bool openFirst : {false, true}) {
            if (openFirst && !question.readsTheFile)
                continue;
            SCOPED_TRACE(openFirst ? "held once open" : "held before it opens");
            for (const Holding holding : {Holding::Running, Holding::Stopped}) {
                SCOPED_TRACE(holding == Holding::Running ? "by a running program" : "by a stopped program");
                expectBusyWhileHeldAndAnsweredAfter(path, question, openFirst, holding);
            }
        }
    }
}

} // namespace

// A categories store another program is writing (it holds the file's lock): every question the
// readers ask of it (the listing's check, the request builder's flags, the chooser, the path cache,
// the version check) is answered busy at once, never "not there" or "no", the file is neither
// removed nor taken for damaged, and the first question after the program lets go finds the data.
TEST_F(CategoryDataManagers, ACategoriesStoreAnotherProgramHoldsIsBusyNotMissing)
{
    ASSERT_TRUE(saveSite77(*manager));
    using M = QMCategoryDataManager;
    const std::vector<Question> questions = {
        {"a category", stateOf<SQCategoryPtr>([](M& m) { return m.categoryForCategoryID(345, 77); }),
         [](M& m) {
             return m.categoryForCategoryID(345, 77).isAnswered() && m.categoryForCategoryID(345, 77).value();
         }},
        {"whether a category exists", stateOf<bool>([](M& m) { return m.categoryExistsForSiteID(345, 77); }),
         [](M& m) { return isYes(m.categoryExistsForSiteID(345, 77)); }},
        {"the reserve price flag", stateOf<bool>([](M& m) { return m.categoryIDSupportsReservedPrice(12, 77); }),
         [](M& m) { return m.categoryIDSupportsReservedPrice(12, 77).isAnswered(); }},
        {"the tree version", stateOf<qint64>([](M& m) { return m.categoryTreeVersionForSiteID(77); }),
         [](M& m) {
             return m.categoryTreeVersionForSiteID(77).isAnswered() && m.categoryTreeVersionForSiteID(77).value() == 12;
         }},
        {"the versions compared", stateOf<bool>([](M& m) { return m.categoryTreeVersion(12, 8, 77); }),
         [](M& m) { return isYes(m.categoryTreeVersion(12, 8, 77)); }},
        {"a category's parents",
         stateOf<QList<SQCategoryPtr>>([](M& m) { return m.parentCategoriesForCategoryWithID(24, 77); }),
         [](M& m) {
             return m.parentCategoriesForCategoryWithID(24, 77).isAnswered() &&
                    m.parentCategoriesForCategoryWithID(24, 77).value().size() == 4;
         }},
        {"the root's subcategories",
         stateOf<QList<SQCategoryPtr>>([](M& m) { return m.subcategoriesForCategoryID(0, 77); }),
         [](M& m) {
             return m.subcategoriesForCategoryID(0, 77).isAnswered() &&
                    !m.subcategoriesForCategoryID(0, 77).value().isEmpty();
         }},
        {"suggested item specifics",
         stateOf<QMap<QString, QStringList>>([](M& m) { return m.suggestedCustomSpecificsForCategoryIDs({345}, 77); }),
         [](M& m) { return m.suggestedCustomSpecificsForCategoryIDs({345}, 77).isAnswered(); }},
        {"the store itself",
         stateOf<SQCategoriesDatabasePtr>([](M& m) { return m.categoriesDatabaseForForSiteID(77); }),
         [](M& m) { return m.categoriesDatabaseForForSiteID(77).isAnswered(); }, false},
    };
    expectEveryQuestionBusyWhileHeld(SQCategoriesDatabase::storePathForSiteID(77), questions);
}

// The same for the attributes store beside it.
TEST_F(CategoryDataManagers, AnAttributesStoreAnotherProgramHoldsIsBusyNotMissing)
{
    ASSERT_TRUE(saveSite77(*manager));
    using M = QMCategoryDataManager;
    const std::vector<Question> questions = {
        {"complete data", stateOf<bool>([](M& m) { return m.completeDataAvailableForSiteID(77); }),
         [](M& m) { return isYes(m.completeDataAvailableForSiteID(77)); }, false},
        {"attribute sets", stateOf<QList<qint64>>([](M& m) { return m.characteristicSetIDsForCategoryIDs({345}, 77); }),
         [](M& m) {
             return m.characteristicSetIDsForCategoryIDs({345}, 77).isAnswered() &&
                    !m.characteristicSetIDsForCategoryIDs({345}, 77).value().isEmpty();
         }},
        {"their names", stateOf<QString>([](M& m) { return m.characteristicSetsNameStringForCategoryIDs({345}, 77); }),
         [](M& m) { return m.characteristicSetsNameStringForCategoryIDs({345}, 77).isAnswered(); }},
        {"sets for a product search",
         stateOf<QList<qint64>>([](M& m) { return m.searchCharacteristicSetsForCategoryIDs({345}, 77); }),
         [](M& m) { return m.searchCharacteristicSetsForCategoryIDs({345}, 77).isAnswered(); }},
        {"the attributes version", stateOf<qint64>([](M& m) { return m.attributesDataVersionForSiteID(77); }),
         [](M& m) { return m.attributesDataVersionForSiteID(77).isAnswered(); }},
    };
    expectEveryQuestionBusyWhileHeld(SQAttributesDatabase::storePathForSiteID(77), questions);
}

// What the listing model asks (the check, the request builder, the preview) through the installed
// source, with the stores held: unanswered as busy, whatever the source remembered from before.
TEST_F(CategoryDataManagers, TheModelsQuestionsOfAHeldStoreAreBusy)
{
    ASSERT_TRUE(saveSite77(*manager));
    QMCategoryDataManager::installAsModelSource(manager);
    const auto source = QMCategoryDataSource::installed();
    ASSERT_TRUE(answered(source->sortedAttributesForAttributeSet(100, 77))) << "read, and kept, while free";
    const struct
    {
        const char* name;
        QString path;
        std::function<QMCategoryDataState()> ask;
    } rows[] = {
        {"a category and its conditions", SQCategoriesDatabase::storePathForSiteID(77),
         [&] { return source->categoryForCategoryID(345, 77).state(); }},
        {"the reserve price flag", SQCategoriesDatabase::storePathForSiteID(77),
         [&] { return source->categoryIDSupportsReservedPrice(12, 77).state(); }},
        {"the cached path", SQCategoriesDatabase::storePathForSiteID(77),
         [&] { return source->cachedCategoryPathForSiteID(77, 21).state(); }},
        {"attribute sets", SQAttributesDatabase::storePathForSiteID(77),
         [&] { return source->characteristicSetIDsForCategoryIDs({345}, 77).state(); }},
        {"a set's name", SQAttributesDatabase::storePathForSiteID(77),
         [&] { return source->characteristicSetNameForSetID(200, 77).state(); }},
        {"a set's attributes not read before", SQAttributesDatabase::storePathForSiteID(77),
         [&] { return source->sortedAttributesForAttributeSet(200, 77).state(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::StoreHolder holder(row.path);
        ASSERT_TRUE(holder.holds());
        EXPECT_EQ(row.ask(), QMCategoryDataState::Busy);
        holder.release();
        EXPECT_EQ(row.ask(), QMCategoryDataState::Answered);
    }
    QMCategoryDataManager::installAsModelSource(nullptr);
}

// One busy moment is no lasting state: a store held once and then found damaged by a lookup is
// told damaged (and so out of date, for a download to replace), never busy again.
TEST_F(CategoryDataManagers, AStoreDamagedAfterABusyMomentIsDamagedNotBusy)
{
    ASSERT_TRUE(saveSite77(*manager));
    const QString path = SQCategoriesDatabase::storePathForSiteID(77);
    ASSERT_EQ(answered(manager->categoryTreeVersionForSiteID(77)), 12) << "open, its category pages not read yet";
    {
        dw::test::StoreHolder holder(path);
        ASSERT_TRUE(holder.holds());
        ASSERT_EQ(manager->categoryExistsForSiteID(345, 77).state(), QMCategoryDataState::Busy);
    }
    qint64 pageSize = 0;
    qint64 categoryPage = 0;
    {
        auto connection = dw::sq::Connection::open(path, dw::sq::Connection::Mode::ReadOnly, nullptr);
        ASSERT_TRUE(connection);
        auto size = connection->prepare(QStringLiteral("PRAGMA page_size"));
        ASSERT_TRUE(size.next());
        pageSize = size.integer(0);
        auto root = connection->prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Category'"));
        ASSERT_TRUE(root.next());
        categoryPage = root.integer(0);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((categoryPage - 1) * pageSize));
    file.write(QByteArray(int(pageSize), '\xff'));
    file.close();
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        EXPECT_EQ(manager->categoryExistsForSiteID(345, 77).state(), QMCategoryDataState::Damaged);
        EXPECT_TRUE(isNo(manager->categoryTreeVersion(12, 8, 77)));
    }
}

// Waiting is a worker's, within a deadline, and ends as the holder lets go; the windows' thread
// asks once. A store found busy is watched, and its release is told to the windows.
TEST_F(CategoryDataManagers, AWorkerWaitsForTheHolderWithinItsDeadlineAndTheWindowsAreTold)
{
    ASSERT_TRUE(saveSite77(*manager));
    const QString path = SQCategoriesDatabase::storePathForSiteID(77);
    qint64 toldSite = -1;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation told(
        center, center.addObserver(QLatin1String(kQMCategoryDataBecameReadableNotification), nullptr,
                                   [&](const dw::Notification& note) {
                                       toldSite = note.userInfo.value(QStringLiteral("siteID")).toLongLong();
                                   }));
    const auto guard = std::chrono::milliseconds(dw::test::kEventGuardMilliseconds);
    {
        dw::test::StoreHolder holder(path);
        ASSERT_TRUE(holder.holds());
        holder.stop();
        bool readable = true;
        EXPECT_TRUE(dw::test::returnsByItself(
            [&] { readable = manager->waitUntilReadable(77, std::chrono::steady_clock::now() + guard); },
            [&] { holder.release(); }))
            << "the main thread waited";
        EXPECT_FALSE(readable) << "held, asked once";
        std::thread([&] {
            readable =
                manager->waitUntilReadable(77, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        }).join();
        EXPECT_FALSE(readable) << "a stopped holder outlasts the worker's deadline";

        EXPECT_EQ(manager->categoryForCategoryID(345, 77).state(), QMCategoryDataState::Busy);
        std::atomic<bool> waited = false;
        std::thread worker([&] { waited = manager->waitUntilReadable(77, std::chrono::steady_clock::now() + guard); });
        holder.release();
        worker.join();
        EXPECT_TRUE(waited) << "it could only see the store readable once the holder let go";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldSite == 77; }, dw::test::kEventGuardMilliseconds));
}

// The path cache another program holds is kept as it is (the cache is made in memory meanwhile),
// not removed as a file that cannot be opened, and used again once the program lets go.
TEST_F(CategoryDataManagers, ACacheFileAnotherProgramHoldsIsKept)
{
    ASSERT_TRUE(saveSite77(*SQCategoryDataManager::sharedSQCategoryDataManager()));
    ASSERT_TRUE(SQCategoryCacheManager::sharedSQCategoryCacheManager());
    SQCategoryCacheManager::sharedSQCategoryCacheManager()->createAllCachedCategoryPathsForSiteID(77);
    SQCategoryCacheManagerForTesting::resetSharedCache();
    const QString path = SQCategoryCacheManager::cacheFilePath();
    const QByteArray before = readFile(path);
    ASSERT_FALSE(before.isEmpty());
    {
        dw::test::StoreHolder holder(path);
        ASSERT_TRUE(holder.holds());
        const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->isInMemory());
        EXPECT_EQ(cache->cachedCategoryPathForSiteID(77, 345), QStringLiteral("A \u203A B"));
        holder.release();
        EXPECT_EQ(readFile(path), before) << "the other program's file is neither removed nor written";
    }
    const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
    ASSERT_TRUE(cache);
    EXPECT_FALSE(cache->isInMemory()) << "once the other program lets go, the file is the cache again";
    EXPECT_EQ(cache->cachedCategoryPathForSiteID(77, 345), QStringLiteral("A \u203A B"));
}
