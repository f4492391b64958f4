#pragma once
// The single entry point to the per-site category and attribute stores: opens a site's stores on
// first use and keeps them, answers the questions the application asks about categories and
// attribute sets, puts newly downloaded store files in place of the old ones, and compares local
// with remote data versions.
//
// Three classes form one line: SQCategoryDataManager (registry and queries),
// DWEbayCategoryDataManager (file tests, the root category) and QMCategoryDataManager (the
// application's: the categories schema version and the migration of old category files). Each has
// one shared instance of its own; the path cache reads through SQCategoryDataManager's, the
// application through QMCategoryDataManager's.
//
// Every question is answered with a QMCategoryAnswer (model/QMCategoryAnswer.h): the value, or
// why the site's stores gave none. A store another program holds (writing it) is busy, never "not
// there" nor "no"; one that is not there is missing; one whose file or pages are damaged is
// damaged; one a newer release of the program wrote is of a newer version. A question is judged by
// what its own reads met (SQReadOutcome), so the first question after the holder lets go answers
// for the store as it is. No question waits: each asks once. A worker that may wait for a holder
// does so with waitUntilReadable(), within one deadline for what the seller asked; a store found
// busy is watched, and once its holder lets go kQMCategoryDataBecameReadableNotification is posted
// on the main thread.
//
// Threads: lookups run on the main thread and on workers, saves on download workers. A save holds
// the manager's save lock for the whole replacement; the registry itself is guarded by a short
// lock, and stores are handed out with shared ownership, so a lookup that runs while a save
// replaces the store keeps reading the store it got (a later lookup gets the new one). Store
// objects stay readable as long as someone holds them.
//
//     auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
//     const auto category = manager->categoryForCategoryID(20081, 0);
//     if (!category.isAnswered()) ...           // busy, missing, damaged, newer
//     else if (category.value()) ...            // found
//     manager->saveCategoryTreeFileData(downloaded, 77);   // on the worker

#include "DWCoreDataEbayDataClasses/SQAttributesDatabase.h"
#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"

#include "model/QMCategoryAnswer.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>

using SQCategoriesDatabasePtr = std::shared_ptr<SQCategoriesDatabase>;
using SQAttributesDatabasePtr = std::shared_ptr<SQAttributesDatabase>;

class SQCategoryDataManager
{
public:
    template<class T>
    using Answer = QMCategoryAnswer<T>;
    using Deadline = std::chrono::steady_clock::time_point;

    SQCategoryDataManager();
    virtual ~SQCategoryDataManager();
    SQCategoryDataManager(const SQCategoryDataManager&) = delete;
    SQCategoryDataManager& operator=(const SQCategoryDataManager&) = delete;

    // Created once, safely against concurrent first calls; lives for the process.
    static std::shared_ptr<SQCategoryDataManager> sharedSQCategoryDataManager();

    static qint64 keyForSiteID(qint64 siteID) { return siteID; }
    bool categoriesLoadedForSiteID(qint64 siteID) const;
    bool attributesLoadedForSiteID(qint64 siteID) const;

    // The registered store, opened and registered on first use; unanswered when it cannot be
    // opened (nothing is registered then, and the next call tries again): busy while another
    // program holds it, damaged when it was found so (and removed), of a newer version, or missing.
    Answer<SQCategoriesDatabasePtr> categoriesDatabaseForForSiteID(qint64 siteID);
    Answer<SQAttributesDatabasePtr> attributesDatabaseForForSiteID(qint64 siteID);
    // What `read` gives of the site's store, judged by what its reads met: unanswered (busy,
    // damaged) when one of them met a held file or damaged pages, whatever `read` made of it.
    template<class F>
    auto readCategories(qint64 siteID, F&& read)
    {
        return readStore(categoriesDatabaseForForSiteID(siteID), siteID, std::forward<F>(read));
    }
    template<class F>
    auto readAttributes(qint64 siteID, F&& read)
    {
        return readStore(attributesDatabaseForForSiteID(siteID), siteID, std::forward<F>(read));
    }
    // Both stores of the site are there: open, or opened now. No when one is not there; unanswered
    // when one could not be opened (held by another program, damaged, of a newer version). A store
    // that is open is not read for this: what its questions meet is theirs.
    Answer<bool> completeDataAvailableForSiteID(qint64 siteID);
    // The site's categories store was written by a newer release of the program: it is kept as it
    // is, this one cannot read it, and a download does not replace it. Probed once per file put
    // there.
    bool categoriesStoreIsOfNewerSchemaForSiteID(qint64 siteID) const;
    // The versions of the local stores; unanswered for a missing store, and for one a query found
    // damaged (whatever its version record says).
    Answer<qint64> categoryTreeVersionForSiteID(qint64 siteID);
    Answer<qint64> attributesDataVersionForSiteID(qint64 siteID);
    // Both local versions equal the remote ones; a missing or damaged store reads as 0, so that the
    // check downloads a sound one.
    Answer<bool> categoryTreeVersion(qint64 remoteTreeVersion, qint64 remoteAttributeVersion, qint64 siteID);

    // Answered null when the store has no such category.
    Answer<SQCategoryPtr> categoryForCategoryID(qint64 categoryID, qint64 siteID);
    Answer<QList<SQCategoryPtr>> subcategoriesForCategoryID(qint64 categoryID, qint64 siteID);
    Answer<QList<SQCategoryPtr>> subcategoriesForCategory(const SQCategoryPtr& category, qint64 siteID);
    Answer<QList<SQCategoryPtr>> parentCategoriesForCategory(const SQCategoryPtr& category, qint64 siteID);
    Answer<QList<SQCategoryPtr>> parentCategoriesForCategoryWithID(qint64 categoryID, qint64 siteID);
    Answer<bool> categoryExistsForSiteID(qint64 categoryID, qint64 siteID);
    // Answered null when the store has no such category.
    Answer<QString> categoryNameForSiteID(qint64 siteID, qint64 categoryID);
    Answer<QList<SQCategoryPtr>> categoriesForSearchString(const QString& text, qint64 siteID);
    Answer<bool> categoryIDSupportsReservedPrice(qint64 categoryID, qint64 siteID);
    Answer<bool> categoryIDSupportsBestOffer(qint64 categoryID, qint64 siteID);
    // The site of the registered store that holds the category; -1 and an assertion failure when
    // none does.
    qint64 siteIDForLoadedCategory(const SQCategoryPtr& category) const;

    // At most two category IDs (an assertion failure otherwise).
    Answer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID);
    Answer<QList<SQAttributeSetPtr>> characteristicSetsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID);
    // "Not available" when the categories have no set.
    Answer<QString> characteristicSetsNameStringForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID);
    // The set IDs usable for a product search: those of catalog-enabled categories that are not
    // site-wide.
    Answer<QList<qint64>> searchCharacteristicSetsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID);

    Answer<QList<SQItemSpecificPtr>> specificsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID,
                                                             const QString& sortKey);
    Answer<QList<SQItemSpecificPtr>> sortedSuggestedCustomItemSpecificsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                                      qint64 siteID);
    // Item specific name → its value texts; empty when there are none.
    Answer<QMap<QString, QStringList>> suggestedCustomSpecificsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                              qint64 siteID);

    // Whether the site's stores and the path cache can be read now, that is, no other program holds
    // them. On a worker it waits for that until `deadline` (or `stop` rises), asking again every
    // few tens of milliseconds; on the main thread it asks once, never waiting.
    bool waitUntilReadable(qint64 siteID, Deadline deadline, const std::atomic<bool>* stop = nullptr) const;
    // Watches the site's stores from a worker until no other program holds them, then posts
    // kQMCategoryDataBecameReadableNotification on the main thread. Once per site at a time; every
    // question answered busy starts it.
    void watchUntilReadable(qint64 siteID) const;

    QString savedCategoriesDataFolder() const;
    QString savedAttributesDataFolder() const;
    static QString filePathInFolder(const QString& folder, const QString& fileNameFormat, qint64 siteID);
    QString categoryFilePathForSiteID(qint64 siteID) const;
    QString attributesPathForSiteID(qint64 siteID) const;

    // Put a downloaded store in place (the data, or a file that is moved). True when the new file
    // is in place. A file that is not a store of our model never replaces the old one: it is
    // refused and the old store stays open. A store that was open is reopened on the new file.
    bool saveCategoryTreeFileData(const QByteArray& data, qint64 siteID);
    bool saveCategoryTreeFileAtPath(const QString& path, qint64 siteID);
    bool saveCharacteristicSetsFileData(const QByteArray& data, qint64 siteID);
    bool saveCharacteristicSetsFileAtPath(const QString& path, qint64 siteID);

protected:
    // `removedAsDamaged` (optional) tells whether the open found the file damaged and removed it,
    // `busy` (optional) whether another program held it.
    virtual SQCategoriesDatabasePtr openCategoriesDatabase(qint64 siteID, bool* removedAsDamaged = nullptr,
                                                           bool* busy = nullptr);

private:
    friend class SQCategoryDataManagerForTesting;
    enum class Kind { Categories, Attributes };
    bool saveDataOrFile(Kind kind, const std::variant<QByteArray, QString>& dataOrFile, qint64 siteID);
    void checkCategoryCount(const QList<qint64>& categoryIDs, const char* condition) const;
    // The state of `read` run on the site's store: Answered, or Busy (and watched) or Damaged by
    // what its reads met.
    QMCategoryDataState judgedRead(qint64 siteID, const std::function<void()>& read) const;
    // Why the site's categories store could not be had (its open failed).
    QMCategoryDataState categoriesUnreadable(qint64 siteID, bool busy) const;

    template<class Store, class F>
    auto readStore(const Answer<std::shared_ptr<Store>>& store, qint64 siteID, F&& read)
        -> Answer<std::decay_t<std::invoke_result_t<F, Store&>>>
    {
        using T = std::decay_t<std::invoke_result_t<F, Store&>>;
        if (!store.isAnswered())
            return Answer<T>::unanswered(store.state());
        std::optional<T> value;
        const QMCategoryDataState state = judgedRead(siteID, [&] { value.emplace(read(*store.value())); });
        return state == QMCategoryDataState::Answered ? Answer<T>::answered(std::move(*value))
                                                      : Answer<T>::unanswered(state);
    }

    mutable std::mutex m_registryMutex;
    std::recursive_mutex m_saveMutex;
    QHash<qint64, SQCategoriesDatabasePtr> m_categoryDataBases;
    QHash<qint64, SQAttributesDatabasePtr> m_attributesDataBases;
    // Sites whose categories (attributes) store was found damaged at its opening (and removed)
    // since the last store was saved: their categories (sets) are unknown, not gone, until a sound
    // store is in place.
    QSet<qint64> m_damagedCategorySites;
    QSet<qint64> m_damagedAttributesSites;
    // Per site, the file a schema probe read (device, inode, size, change times) and its answer.
    struct SchemaProbe
    {
        QByteArray file;
        bool newer = false;
    };
    mutable QHash<qint64, SchemaProbe> m_schemaProbes;
};

class DWEbayCategoryDataManager : public SQCategoryDataManager
{
public:
    static std::shared_ptr<DWEbayCategoryDataManager> sharedDWEbayCategoryDataManager();

    bool categoryFileExistsForSite(qint64 siteID) const;
    bool attributesFileExistsForSite(qint64 siteID) const;
    bool deprecatedCategoryFileExistsForSite(qint64 siteID) const;
    Answer<SQCategoryPtr> rootCategoryForSiteID(qint64 siteID) { return categoryForCategoryID(0, siteID); }
};

class QMCategoryDataManager : public DWEbayCategoryDataManager
{
public:
    static std::shared_ptr<QMCategoryDataManager> sharedQMCategoryDataManager();
    static std::shared_ptr<QMCategoryDataManager> sharedInstance() { return sharedQMCategoryDataManager(); }

    // Makes this manager what the listing model asks about categories, category names, attribute
    // sets and cached paths.
    static void installAsModelSource(const std::shared_ptr<QMCategoryDataManager>& manager);

    // Queues the download of a site's stores (site ID, category tree, attribute sets, silent). The
    // operation manager installs the real one; without it downloads are only logged.
    using DownloadQueuer = std::function<void(qint64, bool, bool, bool)>;
    static void setDownloadQueuer(DownloadQueuer queuer);

    // At first start after an update from the old per-site category files: creates the missing
    // store folders and queues the downloads (default site first). False, and nothing done, when
    // both folders exist.
    bool migrateToCoreDataCategories();
    void downloadMissingCategoryDataForSites(QList<qint64> siteIDs);

protected:
    SQCategoriesDatabasePtr openCategoriesDatabase(qint64 siteID, bool* removedAsDamaged = nullptr,
                                                   bool* busy = nullptr) override;
};
