/*
 * Keeps one opened categories store and one attributes store per site in registries under
 * m_registryMutex. Each store is opened on first request outside the lock, and the first one
 * registered for a site wins. Reads go through readCategories and readAttributes and come back as
 * answers: either a value, or a state (Busy, Damaged, Missing, NewerVersion) judged from whether
 * the store opened, was found damaged or is held by another program. A site met busy gets one
 * background watcher, which posts kQMCategoryDataBecameReadableNotification on the main thread
 * once all its files can be read. A downloaded store becomes a candidate file that is probed
 * against the kind's model and renamed over the site's store, unless the present store was written
 * by a newer schema. ModelCategorySource serves the listing model from a manager and keeps each
 * attribute set's attributes per store.
 */
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"

#include "DWCoreDataEbayDataClasses/SQCategoryCacheManager.h"
#include "DWCoreDataEbayDataClasses/SQReadOutcome.h"
#include "SQLiteConnection_p.h"

#include "DWKit/NSManagedObject+DWExtension.h"
#include "DWKit/QMLog.h"
#include "model/DWEbayPreferencesManager.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMCategoryNameSource.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace {

// What tells the file at `path` from another put there since (device, inode, size and change
// times); empty when there is none.
QByteArray fileIdentity(const QString& path)
{
    // Zero-initialised; the fields are read only when stat() succeeds.
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // Seven 64-bit fields packed as raw bytes. Two identities are equal only when device, inode,
    // size and both change times all match, so a file renamed into place (new inode) or rewritten
    // (new times) gives another identity. The bytes are only compared within the process.
    const std::array<qint64, 7> fields{qint64(status.st_dev),          qint64(status.st_ino),
                                       qint64(status.st_size),         qint64(status.st_mtim.tv_sec),
                                       qint64(status.st_mtim.tv_nsec), qint64(status.st_ctim.tv_sec),
                                       qint64(status.st_ctim.tv_nsec)};
    // Always 56 bytes (7 × 8) when the file is there.
    return QByteArray(reinterpret_cast<const char*>(fields.data()), qsizetype(sizeof fields));
}

// Whether a file is a store of the kind's model: checked before it may replace a good store.
bool isUsableStore(const QString& path, bool categories, QString* reason, bool* newerSchema = nullptr,
                   bool* busy = nullptr)
{
    // Categories are judged against the current schema version's model; attributes against the
    // attributes model.
    const QString model = categories
                              ? SQCategoriesDatabase::modelPathForSchemaVersion(kSQCategoriesDatabaseSchemaVersion)
                              : SQAttributesDatabase::modelPath();
    // A read-only probe of the candidate; the probe must not delete it, so it uses the strong form.
    class Probe : public SQAbstractDatabase
    {
    public:
        using SQAbstractDatabase::SQAbstractDatabase;
        QVariantMap persistentStoreOptions() const override { return readOnlyStoreOptions(); }
    } probe(model, path);
    try {
        // An open context means the candidate is a store of the model. A null context without an
        // exception is taken as a holder, and that is the only case that sets this reason.
        if (probe.managedObjectContext())
            return true;
        // Held by another program: no fault of the file, only not readable now.
        if (reason)
            *reason = QStringLiteral("another program holds the store");
        if (busy)
            *busy = probe.isBusy();
        return false;
    } catch (const dw::InternalInconsistency& error) {
        if (reason)
            *reason = error.message();
        if (newerSchema)
            *newerSchema = probe.isOfNewerSchema();
        if (busy)
            *busy = probe.isBusy();
        return false;
    }
}

// Made on first use; read and replaced only under downloadQueuerMutex(), in setDownloadQueuer()
// and downloadMissingCategoryDataForSites().
QMCategoryDataManager::DownloadQueuer& downloadQueuer()
{
    static QMCategoryDataManager::DownloadQueuer queuer;
    return queuer;
}

std::mutex& downloadQueuerMutex()
{
    static std::mutex mutex;
    return mutex;
}

template<class T>
using Answer = QMCategoryAnswer<T>;

// What the listing model asks of the stores, answered from the application's manager.
class ModelCategorySource : public QMCategoryDataSource, public QMCategoryNameSource
{
public:
    // Holds the manager shared, so an installed source keeps its manager alive.
    explicit ModelCategorySource(std::shared_ptr<QMCategoryDataManager> manager) : m_manager(std::move(manager)) {}

    // Answered nullopt when the category is not in the store; conditionSet stays unset when the
    // category has none.
    Answer<std::optional<QMCategoryInfo>> categoryForCategoryID(qint64 categoryID, qint64 siteID) const override
    {
        // The category and its conditions in one question: a holder met by either read makes it busy.
        return m_manager->readCategories(siteID, [categoryID](SQCategoriesDatabase& store) {
            std::optional<QMCategoryInfo> info;
            const auto category = store.categoryForCategoryID(categoryID);
            if (!category)
                return info;
            info.emplace();
            info->categoryID = category->categoryID();
            info->conditionRequired = category->conditionRequired();
            info->supportsCustomSpecifics = category->supportsCustomSpecifics();
            info->reservePriceAllowed = category->reservePriceAllowed();
            info->supportsBestOffer = category->supportsBestOffer();
            if (const auto set = category->conditionSet()) {
                QList<QMCategoryCondition> conditions;
                // Conditions keep the order sortedConditions() gives them.
                for (const auto& condition : set->sortedConditions())
                    conditions.append({condition->identifier(), condition->name(), condition->index()});
                info->conditionSet = conditions;
            }
            return info;
        });
    }

    Answer<bool> completeDataAvailableForSiteID(qint64 siteID) const override
    {
        return m_manager->completeDataAvailableForSiteID(siteID);
    }

    Answer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                             qint64 siteID) const override
    {
        // Only the first two IDs are passed on, because characteristicSetsForCategoryIDs raises an
        // inconsistency for more than two. With five IDs, the sets of the first two are returned.
        return m_manager->characteristicSetIDsForCategoryIDs(categoryIDs.mid(0, 2), siteID);
    }

    // Every listing checked asks for its sets' attributes, and listings mostly share a category: a
    // set's attributes are read from a store once. A store is never changed in place (a download
    // registers a new one), so what was read holds for as long as its store is the site's. Only an
    // answer is kept: a read that met a holder is asked again.
    Answer<std::optional<QList<QMCategoryAttribute>>> sortedAttributesForAttributeSet(qint64 setID,
                                                                                      qint64 siteID) const override
    {
        using Attributes = std::optional<QList<QMCategoryAttribute>>;
        // The store is looked up first, so a busy, damaged or missing store returns its state
        // without touching the kept attributes.
        const auto store = m_manager->attributesDatabaseForForSiteID(siteID);
        if (!store.isAnswered())
            return Answer<Attributes>::unanswered(store.state());
        const std::pair key(siteID, setID);
        {
            std::lock_guard lock(m_attributesMutex);
            const auto found = m_attributesOfSets.find(key);
            // Neither weak pointer owner-before the other means the entry shares ownership with
            // the current store object. After a download registers a new store, or once the old
            // one is gone, the test fails and the set is read again.
            if (found != m_attributesOfSets.end() && !found->second.store.owner_before(store.value()) &&
                !store.value().owner_before(found->second.store))
                return Answer<Attributes>::answered(found->second.attributes);
        }
        // Kept only when answered: a read that met a holder leaves no entry.
        auto attributes = m_manager->readAttributes(siteID, [setID](SQAttributesDatabase& attributesStore) {
            return readSortedAttributes(attributesStore, setID);
        });
        if (attributes.isAnswered()) {
            std::lock_guard lock(m_attributesMutex);
            // insert_or_assign overwrites an entry kept from an earlier store of the site.
            m_attributesOfSets.insert_or_assign(key, SetAttributes{store.value(), attributes.value()});
        }
        return attributes;
    }

    // nullopt tells a set that is not there from a set with no attributes, which gives an empty
    // list.
    static std::optional<QList<QMCategoryAttribute>> readSortedAttributes(SQAttributesDatabase& store, qint64 setID)
    {
        const auto set = store.attributeSetWithIdentifier(setID);
        if (!set)
            return std::nullopt;
        QList<QMCategoryAttribute> attributes;
        for (const auto& attribute : store.sortedAttributesForAttributeSet(set)) {
            QMCategoryAttribute record;
            record.identifier = attribute->identifier();
            record.label = attribute->label();
            record.labelVisible = attribute->labelVisible() != 0;
            record.visibility = attribute->visibility();
            record.editType = attribute->editType();
            for (const auto& rule : attribute->validationRules())
                record.validationRuleTypes.append(rule->type());
            for (const auto& dependency : attribute->dependencies()) {
                // A dependency without a child attribute is skipped; one without a parent value
                // records a null string.
                const auto child = dependency->childAttribute();
                const auto value = dependency->parentValue();
                if (child)
                    record.dependencies.append({child->identifier(), value ? value->identifier() : QString()});
            }
            attributes.append(record);
        }
        return attributes;
    }

    Answer<QString> characteristicSetNameForSetID(qint64 setID, qint64 siteID) const override
    {
        return m_manager->readAttributes(siteID, [setID](SQAttributesDatabase& store) {
            const auto set = store.attributeSetWithIdentifier(setID);
            // An unknown set is answered with an empty name.
            return set ? set->name() : QString();
        });
    }

    Answer<QString> cachedCategoryPathForSiteID(qint64 siteID, qint64 categoryID) const override
    {
        // Without a shared cache, the path is answered as null rather than left unanswered.
        const auto cache = SQCategoryCacheManager::sharedSQCategoryCacheManager();
        if (!cache)
            return Answer<QString>::answered(QString());
        return cache->cachedCategoryPathAnswerForSiteID(siteID, categoryID);
    }

    Answer<QString> categoryNameForSiteID(qint64 siteID, qint64 categoryID) const override
    {
        return m_manager->categoryNameForSiteID(siteID, categoryID);
    }

    bool waitUntilReadable(qint64 siteID, Deadline deadline, const std::atomic<bool>* stop) const override
    {
        return m_manager->waitUntilReadable(siteID, deadline, stop);
    }

private:
    std::shared_ptr<QMCategoryDataManager> m_manager;
    // The store is held weakly, so kept attributes never keep a replaced store open.
    struct SetAttributes
    {
        std::weak_ptr<SQAttributesDatabase> store;
        std::optional<QList<QMCategoryAttribute>> attributes;
    };
    // Mutable because the const source methods fill m_attributesOfSets, and calls may come from
    // several threads.
    mutable std::mutex m_attributesMutex;
    // By site and set, the attributes as the site's store (while it is the site's) gave them.
    mutable std::map<std::pair<qint64, qint64>, SetAttributes> m_attributesOfSets;
};

// The sites whose stores a worker watches for their holder to let go. Held by each watcher too, so
// that one still ending as the process ends never outlives it.
struct Watched
{
    std::mutex mutex;
    QSet<qint64> sites;
};

const std::shared_ptr<Watched>& watched()
{
    // Made once and never released; each watcher copies the shared pointer.
    static const auto instance = std::make_shared<Watched>();
    return instance;
}

// The files of a site that a reader may find held: its two stores and the path cache.
QStringList filesOfSite(qint64 siteID)
{
    // The path cache is one file for all sites, so a holder of it makes every site unreadable.
    return {SQCategoriesDatabase::storePathForSiteID(siteID), SQAttributesDatabase::storePathForSiteID(siteID),
            SQCategoryCacheManager::cacheFilePath()};
}

bool filesOfSiteAreReadable(qint64 siteID)
{
    const QStringList files = filesOfSite(siteID);
    // True only when all three files are readable now; one held file makes the whole site
    // unreadable.
    return std::all_of(files.begin(), files.end(),
                       [](const QString& path) { return dw::sq::Connection::isReadableNow(path); });
}

} // namespace

SQCategoryDataManager::SQCategoryDataManager() = default;
SQCategoryDataManager::~SQCategoryDataManager() = default;

std::shared_ptr<SQCategoryDataManager> SQCategoryDataManager::sharedSQCategoryDataManager()
{
    // One manager for the process, made at the first call.
    static const auto instance = std::make_shared<SQCategoryDataManager>();
    return instance;
}

bool SQCategoryDataManager::categoriesLoadedForSiteID(qint64 siteID) const
{
    // Tells only whether a store is registered, not whether a file exists on disk.
    std::lock_guard lock(m_registryMutex);
    return m_categoryDataBases.contains(keyForSiteID(siteID));
}

bool SQCategoryDataManager::attributesLoadedForSiteID(qint64 siteID) const
{
    std::lock_guard lock(m_registryMutex);
    return m_attributesDataBases.contains(keyForSiteID(siteID));
}

namespace {

// The store when it opened; null otherwise, saying whether it was found damaged and removed, or
// held by another program.
SQCategoriesDatabasePtr openedOrNull(const SQCategoriesDatabasePtr& store, bool* removedAsDamaged, bool* busy)
{
    // The flags are set only for a store that did not open; an open store reports neither.
    const bool open = store->isOpen();
    if (removedAsDamaged)
        *removedAsDamaged = !open && store->wasFoundDamaged();
    if (busy)
        *busy = !open && store->isBusy();
    return open ? store : nullptr;
}

} // namespace

SQCategoriesDatabasePtr SQCategoryDataManager::openCategoriesDatabase(qint64 siteID, bool* removedAsDamaged, bool* busy)
{
    // Uses the constructor without a schema version; QMCategoryDataManager's version passes
    // kSQCategoriesDatabaseSchemaVersion.
    return openedOrNull(std::make_shared<SQCategoriesDatabase>(siteID), removedAsDamaged, busy);
}

QMCategoryDataState SQCategoryDataManager::judgedRead(qint64 siteID, const std::function<void()>& read) const
{
    QMCategoryDataState state = QMCategoryDataState::Answered;
    {
        // The outcome watches only the reads made while it exists, that is, the single call to
        // read().
        const SQReadOutcome outcome;
        read();
        // Damage weighs over busy: a read that met both reports Damaged, and no watcher starts.
        if (outcome.metDamage())
            state = QMCategoryDataState::Damaged;
        else if (outcome.metBusy())
            state = QMCategoryDataState::Busy;
    }
    // Only a busy read starts a watcher; damage is not waited out.
    if (state == QMCategoryDataState::Busy)
        watchUntilReadable(siteID);
    return state;
}

QMCategoryDataState SQCategoryDataManager::categoriesUnreadable(qint64 siteID, bool busy) const
{
    // Checked in order: held, then damaged earlier, then no file, then a newer schema. Busy starts
    // a watcher before anything else is looked at.
    if (busy) {
        watchUntilReadable(siteID);
        return QMCategoryDataState::Busy;
    }
    {
        std::lock_guard lock(m_registryMutex);
        // The damaged file was removed when it was opened, so without this record the site would
        // read as Missing.
        if (m_damagedCategorySites.contains(keyForSiteID(siteID)))
            return QMCategoryDataState::Damaged;
    }
    if (!QFileInfo::exists(SQCategoriesDatabase::storePathForSiteID(siteID)))
        return QMCategoryDataState::Missing;
    // There, and neither held nor damaged: a newer release's store, or one this program cannot
    // open (no permission, our model missing), which is no data to this one.
    return categoriesStoreIsOfNewerSchemaForSiteID(siteID) ? QMCategoryDataState::NewerVersion
                                                           : QMCategoryDataState::Missing;
}

Answer<SQCategoriesDatabasePtr> SQCategoryDataManager::categoriesDatabaseForForSiteID(qint64 siteID)
{
    {
        std::lock_guard lock(m_registryMutex);
        // The fast path returns a registered store under the lock, without touching the file.
        if (const auto it = m_categoryDataBases.constFind(keyForSiteID(siteID)); it != m_categoryDataBases.constEnd())
            return Answer<SQCategoriesDatabasePtr>::answered(*it);
    }
    // Opened outside the registry lock: opening reads the file, and lookups must not wait on it.
    bool damaged = false;
    bool busy = false;
    // Two threads may both open a store here. The second finds the first one registered below and
    // drops its own.
    auto store = openCategoriesDatabase(siteID, &damaged, &busy);
    if (!store) {
        if (damaged) {
            std::lock_guard lock(m_registryMutex);
            // Recorded so that later calls report Damaged rather than Missing until a sound store
            // opens or is saved.
            m_damagedCategorySites.insert(keyForSiteID(siteID));
        }
        return Answer<SQCategoriesDatabasePtr>::unanswered(categoriesUnreadable(siteID, busy));
    }
    std::lock_guard lock(m_registryMutex);
    // A sound one is in place now (another program downloaded it): no longer damaged.
    m_damagedCategorySites.remove(keyForSiteID(siteID));
    // Another thread may have registered one meanwhile; the first one stays.
    if (const auto it = m_categoryDataBases.constFind(keyForSiteID(siteID)); it != m_categoryDataBases.constEnd())
        return Answer<SQCategoriesDatabasePtr>::answered(*it);
    // Registered only after a successful open, so a failed open is tried again at the next call.
    m_categoryDataBases.insert(keyForSiteID(siteID), store);
    return Answer<SQCategoriesDatabasePtr>::answered(store);
}

Answer<SQAttributesDatabasePtr> SQCategoryDataManager::attributesDatabaseForForSiteID(qint64 siteID)
{
    {
        std::lock_guard lock(m_registryMutex);
        if (const auto it = m_attributesDataBases.constFind(keyForSiteID(siteID));
            it != m_attributesDataBases.constEnd())
            return Answer<SQAttributesDatabasePtr>::answered(*it);
    }
    // Unlike categories, an attributes store is not probed for a newer schema. A store that is not
    // open and not busy is reported Damaged if the site was ever recorded damaged, Missing
    // otherwise.
    auto store = std::make_shared<SQAttributesDatabase>(siteID);
    if (!store->isOpen()) {
        if (store->isBusy()) {
            watchUntilReadable(siteID);
            return Answer<SQAttributesDatabasePtr>::unanswered(QMCategoryDataState::Busy);
        }
        // A damaged store is removed at its open: remembered, so that its sets are told unknown,
        // not gone, until a store is saved again.
        std::lock_guard lock(m_registryMutex);
        // Insert, then test: a store removed now, or one recorded earlier, both report Damaged.
        if (store->wasFoundDamaged())
            m_damagedAttributesSites.insert(keyForSiteID(siteID));
        return Answer<SQAttributesDatabasePtr>::unanswered(m_damagedAttributesSites.contains(keyForSiteID(siteID))
                                                               ? QMCategoryDataState::Damaged
                                                               : QMCategoryDataState::Missing);
    }
    std::lock_guard lock(m_registryMutex);
    // A store that opened clears the damaged record.
    m_damagedAttributesSites.remove(keyForSiteID(siteID));
    if (const auto it = m_attributesDataBases.constFind(keyForSiteID(siteID)); it != m_attributesDataBases.constEnd())
        return Answer<SQAttributesDatabasePtr>::answered(*it);
    m_attributesDataBases.insert(keyForSiteID(siteID), store);
    return Answer<SQAttributesDatabasePtr>::answered(store);
}

Answer<bool> SQCategoryDataManager::completeDataAvailableForSiteID(qint64 siteID)
{
    const auto categories = categoriesDatabaseForForSiteID(siteID);
    const auto attributes = attributesDatabaseForForSiteID(siteID);
    // Both stores are asked, and their states are combined by heavierState.
    const QMCategoryDataState state = heavierState(categories.state(), attributes.state());
    // A combined Missing is answered false rather than left unanswered; only a combined Answered
    // gives true.
    if (state == QMCategoryDataState::Missing)
        return Answer<bool>::answered(false);
    return state == QMCategoryDataState::Answered ? Answer<bool>::answered(true) : Answer<bool>::unanswered(state);
}

namespace {

// A store that a query found damaged answers for no version, whatever its version record says.
Answer<qint64> versionOfStore(const Answer<qint64>& version, bool foundDamaged)
{
    // Damage met by the query overrides whatever version record it read.
    return foundDamaged ? Answer<qint64>::unanswered(QMCategoryDataState::Damaged) : version;
}

} // namespace

Answer<qint64> SQCategoryDataManager::categoryTreeVersionForSiteID(qint64 siteID)
{
    bool damaged = false;
    // The damage flag is read right after treeVersion(), so it covers that query.
    const auto version = readCategories(siteID, [&damaged](SQCategoriesDatabase& store) {
        const qint64 tree = store.treeVersion();
        damaged = store.queryFoundDamage();
        return tree;
    });
    return versionOfStore(version, damaged);
}

Answer<qint64> SQCategoryDataManager::attributesDataVersionForSiteID(qint64 siteID)
{
    bool damaged = false;
    const auto version = readAttributes(siteID, [&damaged](SQAttributesDatabase& store) {
        const qint64 sets = store.characterSetsVersion();
        damaged = store.queryFoundDamage();
        return sets;
    });
    return versionOfStore(version, damaged);
}

Answer<bool> SQCategoryDataManager::categoryTreeVersion(qint64 remoteTreeVersion, qint64 remoteAttributeVersion,
                                                        qint64 siteID)
{
    // A missing store reads as version 0 (one the server has not either is up to date), and so does
    // a damaged one, so that the check downloads a sound one.
    const auto local = [](const Answer<qint64>& version) {
        // Busy and NewerVersion pass through unchanged and stay unanswered.
        const bool none =
            version.state() == QMCategoryDataState::Missing || version.state() == QMCategoryDataState::Damaged;
        return none ? Answer<qint64>::answered(0) : version;
    };
    const auto tree = local(categoryTreeVersionForSiteID(siteID));
    const auto attributes = local(attributesDataVersionForSiteID(siteID));
    // Either version unanswered leaves the comparison unanswered, with the heavier of the two
    // states.
    if (!tree.isAnswered() || !attributes.isAnswered())
        return Answer<bool>::unanswered(heavierState(tree.state(), attributes.state()));
    // Both versions must match. With a local tree 5 and attributes 7 against remote 5 and 8, the
    // answer is false.
    return Answer<bool>::answered(tree.value() == remoteTreeVersion && attributes.value() == remoteAttributeVersion);
}

Answer<SQCategoryPtr> SQCategoryDataManager::categoryForCategoryID(qint64 categoryID, qint64 siteID)
{
    return readCategories(
        siteID, [categoryID](SQCategoriesDatabase& store) { return store.categoryForCategoryID(categoryID); });
}

Answer<QList<SQCategoryPtr>> SQCategoryDataManager::subcategoriesForCategoryID(qint64 categoryID, qint64 siteID)
{
    return readCategories(
        siteID, [categoryID](SQCategoriesDatabase& store) { return store.subcategoriesForCategoryID(categoryID); });
}

Answer<QList<SQCategoryPtr>> SQCategoryDataManager::subcategoriesForCategory(const SQCategoryPtr& category,
                                                                             qint64 siteID)
{
    return readCategories(
        siteID, [&category](SQCategoriesDatabase& store) { return store.subcategoriesForCategory(category); });
}

Answer<QList<SQCategoryPtr>> SQCategoryDataManager::parentCategoriesForCategory(const SQCategoryPtr& category,
                                                                                qint64 siteID)
{
    return readCategories(
        siteID, [&category](SQCategoriesDatabase& store) { return store.parentCategoriesForCategory(category); });
}

Answer<QList<SQCategoryPtr>> SQCategoryDataManager::parentCategoriesForCategoryWithID(qint64 categoryID, qint64 siteID)
{
    return readCategories(siteID, [categoryID](SQCategoriesDatabase& store) {
        return store.parentCategoriesForCategoryWithID(categoryID);
    });
}

Answer<bool> SQCategoryDataManager::categoryExistsForSiteID(qint64 categoryID, qint64 siteID)
{
    // An answered null category becomes false; the other states pass through the transform.
    return categoryForCategoryID(categoryID, siteID).transform([](const SQCategoryPtr& category) {
        return category != nullptr;
    });
}

Answer<QString> SQCategoryDataManager::categoryNameForSiteID(qint64 siteID, qint64 categoryID)
{
    return readCategories(siteID, [categoryID](SQCategoriesDatabase& store) {
        const auto category = store.categoryForCategoryID(categoryID);
        return category ? category->name() : QString();
    });
}

Answer<QList<SQCategoryPtr>> SQCategoryDataManager::categoriesForSearchString(const QString& text, qint64 siteID)
{
    // An empty search is answered with no categories, without reading the store.
    if (text.isEmpty())
        return Answer<QList<SQCategoryPtr>>::answered({});
    return readCategories(siteID,
                          [&text](SQCategoriesDatabase& store) { return store.categoriesForSearchString(text); });
}

Answer<bool> SQCategoryDataManager::categoryIDSupportsReservedPrice(qint64 categoryID, qint64 siteID)
{
    // Category ID 0 is answered false without a read.
    if (categoryID == 0)
        return Answer<bool>::answered(false);
    return readCategories(siteID, [categoryID](SQCategoriesDatabase& store) {
        const auto category = store.categoryForCategoryID(categoryID);
        return category && category->reservePriceAllowed();
    });
}

Answer<bool> SQCategoryDataManager::categoryIDSupportsBestOffer(qint64 categoryID, qint64 siteID)
{
    // Category ID 0 is answered false without a read.
    if (categoryID == 0)
        return Answer<bool>::answered(false);
    return readCategories(siteID, [categoryID](SQCategoriesDatabase& store) {
        const auto category = store.categoryForCategoryID(categoryID);
        return category && category->supportsBestOffer();
    });
}

qint64 SQCategoryDataManager::siteIDForLoadedCategory(const SQCategoryPtr& category) const
{
    if (category) {
        std::lock_guard lock(m_registryMutex);
        // Finds the site by comparing managed object contexts over the registered stores, one by
        // one, under the registry lock.
        for (auto it = m_categoryDataBases.constBegin(); it != m_categoryDataBases.constEnd(); ++it) {
            if ((*it)->managedObjectContext() == category->context())
                return it.key();
        }
    }
    // Reached for a null category or one from no registered store.
    dw::raiseInternalInconsistency(QStringLiteral("A category must have a database"), __FILE__, __LINE__);
}

void SQCategoryDataManager::checkCategoryCount(const QList<qint64>& categoryIDs, const char* condition) const
{
    // Up to two IDs are allowed; three or more raise, with the caller's condition text in the
    // message.
    if (categoryIDs.size() > 2)
        dw::raiseInternalInconsistency(
            QStringLiteral("Invalid parameter not satisfying: %1").arg(QString::fromLatin1(condition)), __FILE__,
            __LINE__);
}

Answer<QList<SQAttributeSetPtr>>
SQCategoryDataManager::characteristicSetsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID)
{
    checkCategoryCount(categoryIDs, "2 >= [inCategoryIDs count]");
    if (categoryIDs.isEmpty())
        return Answer<QList<SQAttributeSetPtr>>::answered({});
    return readAttributes(siteID, [&categoryIDs](SQAttributesDatabase& store) {
        // With a single ID, the second argument is 0.
        return store.attributeSetsForFirstCategoryID(categoryIDs.first(), categoryIDs.size() > 1 ? categoryIDs[1] : 0);
    });
}

Answer<QList<qint64>> SQCategoryDataManager::characteristicSetIDsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                                qint64 siteID)
{
    return characteristicSetsForCategoryIDs(categoryIDs, siteID).transform([](const QList<SQAttributeSetPtr>& sets) {
        QList<qint64> ids;
        for (const auto& set : sets)
            ids.append(set->identifier());
        return ids;
    });
}

Answer<QString> SQCategoryDataManager::characteristicSetsNameStringForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                                  qint64 siteID)
{
    const auto ids = characteristicSetIDsForCategoryIDs(categoryIDs, siteID);
    // A site without an attributes store has no sets to name.
    if (ids.state() == QMCategoryDataState::Missing || (ids.isAnswered() && ids.value().isEmpty()))
        return Answer<QString>::answered(dw::localized("Not available"));
    if (!ids.isAnswered())
        return Answer<QString>::unanswered(ids.state());
    // The names are read in a second question. Sets without a name are left out, so sets named
    // "Books" and "" give "Books".
    return readAttributes(siteID, [&ids](SQAttributesDatabase& store) {
        QStringList names;
        for (const qint64 identifier : ids.value()) {
            const auto set = store.attributeSetWithIdentifier(identifier);
            if (set && !set->name().isEmpty())
                names.append(set->name());
        }
        return names.join(QStringLiteral(", "));
    });
}

Answer<QList<qint64>> SQCategoryDataManager::searchCharacteristicSetsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                                    qint64 siteID)
{
    checkCategoryCount(categoryIDs, "2 >= [inCategories count]");
    if (categoryIDs.isEmpty())
        return Answer<QList<qint64>>::answered({});
    // The site-wide set IDs are read once, before the categories are looped over.
    const auto siteWide =
        readAttributes(siteID, [](SQAttributesDatabase& store) { return store.siteWideAttributeSetIDs(); });
    if (!siteWide.isAnswered())
        return Answer<QList<qint64>>::unanswered(siteWide.state());
    QList<qint64> result;
    // Any unanswered step returns its state at once, and the IDs collected so far are dropped.
    for (const qint64 categoryID : categoryIDs) {
        const auto category = categoryForCategoryID(categoryID, siteID);
        if (!category.isAnswered())
            return Answer<QList<qint64>>::unanswered(category.state());
        // Categories that are not there, or not catalog-enabled, add no sets.
        if (!category.value() || !category.value()->catalogEnabled())
            continue;
        const auto sets = characteristicSetIDsForCategoryIDs({categoryID}, siteID);
        if (!sets.isAnswered())
            return Answer<QList<qint64>>::unanswered(sets.state());
        for (const qint64 identifier : sets.value()) {
            // Site-wide sets are left out of the result.
            if (!siteWide.value().contains(identifier))
                result.append(identifier);
        }
    }
    return Answer<QList<qint64>>::answered(result);
}

Answer<QList<SQItemSpecificPtr>> SQCategoryDataManager::specificsForCategoryIDs(const QList<qint64>& categoryIDs,
                                                                                qint64 siteID, const QString& sortKey)
{
    checkCategoryCount(categoryIDs, "2 >= [inIDs count]");
    if (categoryIDs.isEmpty())
        return Answer<QList<SQItemSpecificPtr>>::answered({});
    return readCategories(siteID, [&](SQCategoriesDatabase& store) {
        // The sort key is passed through to the store: "index" for the sorted list, "name" for the
        // suggestions.
        return store.itemSpecificsForFirstCategoryID(categoryIDs.first(), categoryIDs.size() > 1 ? categoryIDs[1] : 0,
                                                     sortKey);
    });
}

Answer<QList<SQItemSpecificPtr>>
SQCategoryDataManager::sortedSuggestedCustomItemSpecificsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID)
{
    return specificsForCategoryIDs(categoryIDs, siteID, QStringLiteral("index"));
}

Answer<QMap<QString, QStringList>>
SQCategoryDataManager::suggestedCustomSpecificsForCategoryIDs(const QList<qint64>& categoryIDs, qint64 siteID)
{
    const auto specifics = specificsForCategoryIDs(categoryIDs, siteID, QStringLiteral("name"));
    if (!specifics.isAnswered())
        return Answer<QMap<QString, QStringList>>::unanswered(specifics.state());
    // The values are read from the store too: judged as one question.
    return readCategories(siteID, [&specifics](SQCategoriesDatabase&) {
        QMap<QString, QStringList> suggestions;
        for (const auto& specific : specifics.value()) {
            if (specific->name().isEmpty())
                continue;
            QStringList values;
            for (const auto& value : specific->itemSpecificValues())
                values.append(value->value());
            suggestions.insert(specific->name(), values);
        }
        return suggestions;
    });
}

// Returns true as soon as the files are readable, on any thread. Other threads poll with pauses of
// 10, 20, 40, then 80 ms each, never sleeping past the deadline.
bool SQCategoryDataManager::waitUntilReadable(qint64 siteID, Deadline deadline, const std::atomic<bool>* stop) const
{
    using namespace std::chrono;
    // Every few tens of milliseconds: a holder's lock is a file lock, of which no one is told
    // when it goes.
    milliseconds pause{10};
    for (;;) {
        if (filesOfSiteAreReadable(siteID))
            return true;
        // The windows' thread never waits for another program.
        if (dw::isMainThread())
            return false;
        const auto now = steady_clock::now();
        if (now >= deadline || (stop && *stop))
            return false;
        // Capped at the time left, so the loop wakes at the deadline and returns false.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, milliseconds{80});
    }
}

void SQCategoryDataManager::watchUntilReadable(qint64 siteID) const
{
    // One watcher per site: a site already listed returns at once.
    const std::shared_ptr<Watched>& sites = watched();
    {
        std::lock_guard lock(sites->mutex);
        if (sites->sites.contains(siteID))
            return;
        sites->sites.insert(siteID);
    }
    // The stop flag is shared with runInBackground. Once it is set, the loop ends, the site is
    // unlisted and nothing is posted.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    dw::runInBackground(
        [siteID, stop, sites] {
            using namespace std::chrono;
            // A stopped holder may keep its lock for as long as it is stopped: watched as long as
            // the program runs, at a pace that costs nothing.
            while (!*stop && !filesOfSiteAreReadable(siteID))
                std::this_thread::sleep_for(milliseconds{50});
            {
                std::lock_guard lock(sites->mutex);
                // Unlisted before posting, so a read that meets a holder again after the
                // notification can start a new watcher.
                sites->sites.remove(siteID);
            }
            if (*stop)
                return;
            // The notification goes out on the main thread, with the site ID under "siteID".
            dw::postToMain([siteID] {
                dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMCategoryDataBecameReadableNotification),
                                                             dw::NotificationObject(),
                                                             {{QStringLiteral("siteID"), siteID}});
            });
        },
        stop);
}

QString SQCategoryDataManager::savedCategoriesDataFolder() const
{
    return SQCategoriesDatabase::categoriesFolderPath();
}

QString SQCategoryDataManager::savedAttributesDataFolder() const
{
    return SQAttributesDatabase::attributesFolderPath();
}

QString SQCategoryDataManager::filePathInFolder(const QString& folder, const QString& fileNameFormat, qint64 siteID)
{
    QString name = fileNameFormat;
    // "%@" becomes ".site<ID>": with folder F, "Categories%@.sqlite" and site 77, the result is
    // F/Categories.site77.sqlite.
    name.replace(QStringLiteral("%@"), QStringLiteral(".site%1").arg(siteID));
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString SQCategoryDataManager::categoryFilePathForSiteID(qint64 siteID) const
{
    return filePathInFolder(savedCategoriesDataFolder(), QStringLiteral("Categories%@.sqlite"), siteID);
}

QString SQCategoryDataManager::attributesPathForSiteID(qint64 siteID) const
{
    return filePathInFolder(savedAttributesDataFolder(), QStringLiteral("Attributes%@.sqlite"), siteID);
}

bool SQCategoryDataManager::saveCategoryTreeFileData(const QByteArray& data, qint64 siteID)
{
    return saveDataOrFile(Kind::Categories, data, siteID);
}

bool SQCategoryDataManager::saveCategoryTreeFileAtPath(const QString& path, qint64 siteID)
{
    return saveDataOrFile(Kind::Categories, path, siteID);
}

bool SQCategoryDataManager::saveCharacteristicSetsFileData(const QByteArray& data, qint64 siteID)
{
    return saveDataOrFile(Kind::Attributes, data, siteID);
}

bool SQCategoryDataManager::categoriesStoreIsOfNewerSchemaForSiteID(qint64 siteID) const
{
    const QString path = categoryFilePathForSiteID(siteID);
    // No file means no newer store: answered false without a probe.
    const QByteArray file = fileIdentity(path);
    if (file.isEmpty())
        return false;
    {
        std::lock_guard lock(m_registryMutex);
        // The probe's result is reused while the file's identity is unchanged.
        if (const auto it = m_schemaProbes.constFind(keyForSiteID(siteID));
            it != m_schemaProbes.constEnd() && it->file == file)
            return it->newer;
    }
    // The probe opens the store and reads its model: done again only for another file, as every
    // store, ours or a newer release's, is put in place by a rename.
    bool ofNewerSchema = false;
    bool busy = false;
    // Newer only when the store is unusable and the probe found a newer schema; an unusable store
    // of no newer schema gives false.
    const bool newer = !isUsableStore(path, true, nullptr, &ofNewerSchema, &busy) && ofNewerSchema;
    // A file another program held was not read: it is probed again at the next call.
    if (busy)
        return false;
    std::lock_guard lock(m_registryMutex);
    // Kept per site by file identity, so a store renamed into place is probed afresh.
    m_schemaProbes.insert(keyForSiteID(siteID), SchemaProbe{file, newer});
    return newer;
}

bool SQCategoryDataManager::saveCharacteristicSetsFileAtPath(const QString& path, qint64 siteID)
{
    return saveDataOrFile(Kind::Attributes, path, siteID);
}

bool SQCategoryDataManager::saveDataOrFile(Kind kind, const std::variant<QByteArray, QString>& dataOrFile,
                                           qint64 siteID)
{
    const bool categories = kind == Kind::Categories;
    // Saves run one at a time, so two downloads never race over the same candidate or target.
    std::lock_guard saveLock(m_saveMutex);
    const QString target = categories ? categoryFilePathForSiteID(siteID) : attributesPathForSiteID(siteID);
    // The target's folder is made first; the candidate is written beside the target.
    QDir().mkpath(QFileInfo(target).absolutePath());

    // The new file is put beside the target first and checked: only a store of our model may
    // replace the one the seller has.
    QString candidate;
    if (const auto* data = std::get_if<QByteArray>(&dataOrFile)) {
        // The ".incoming" name sits in the target's folder, so the rename below stays on one file
        // system; a leftover from an earlier save is removed first.
        candidate = target + QStringLiteral(".incoming");
        QFile::remove(candidate);
        if (!dw::writeFileAtomically(candidate, *data))
            return false;
    } else {
        const QString source = std::get<QString>(dataOrFile);
        if (!QFileInfo::exists(source))
            dw::raiseInternalInconsistency(QStringLiteral("File must exist at path %1").arg(source), __FILE__,
                                           __LINE__);
        candidate = source;
    }
    QString reason;
    if (!isUsableStore(candidate, categories, &reason)) {
        QMLog("Refusing a downloaded store for site %@ that is not a store of ours: %@", siteID, reason);
        // Only a candidate this method wrote is removed; a caller's source file is left where it
        // is.
        if (std::holds_alternative<QByteArray>(dataOrFile))
            QFile::remove(candidate);
        return false;
    }

    // A newer release's store stays as it is: that program reads it, this one cannot.
    bool targetIsNewer = false;
    // The present store is probed only when it exists; a missing target never blocks the save.
    if (QFileInfo::exists(target) && !isUsableStore(target, categories, nullptr, &targetIsNewer) && targetIsNewer) {
        QMLog("Keeping the store for site %@ at %@: a newer version of the program wrote it", siteID, target);
        if (std::holds_alternative<QByteArray>(dataOrFile))
            QFile::remove(candidate);
        return false;
    }

    bool wasOpen = false;
    {
        std::lock_guard lock(m_registryMutex);
        // The registered store is dropped before the rename, so the next lookup opens the new
        // file, and the site's damaged record is cleared.
        wasOpen = categories ? m_categoryDataBases.remove(keyForSiteID(siteID)) > 0
                             : m_attributesDataBases.remove(keyForSiteID(siteID)) > 0;
        (categories ? m_damagedCategorySites : m_damagedAttributesSites).remove(keyForSiteID(siteID));
    }
    // rename() replaces the target in one step; readers of the old store keep its open file.
    bool moved = std::rename(QFile::encodeName(candidate).constData(), QFile::encodeName(target).constData()) == 0;
    // rename() fails across file systems, which is the case for a caller's source on another
    // volume.
    if (!moved) {
        // Another file system: copy, then remove the source.
        QFile::remove(target);
        // QFile::copy does not overwrite, so the target is removed first.
        moved = QFile::copy(candidate, target);
        if (moved)
            QFile::remove(candidate);
    }
    // A store is reopened only when one was registered; a site never loaded stays unloaded.
    if (moved && wasOpen) {
        if (categories)
            categoriesDatabaseForForSiteID(siteID);
        else
            attributesDatabaseForForSiteID(siteID);
    }
    return moved;
}

void SQCategoryDataManagerForTesting::unloadAll(SQCategoryDataManager& manager)
{
    // Clears the registries only; the damaged records and schema probes are kept.
    std::lock_guard lock(manager.m_registryMutex);
    manager.m_categoryDataBases.clear();
    manager.m_attributesDataBases.clear();
}

std::shared_ptr<DWEbayCategoryDataManager> DWEbayCategoryDataManager::sharedDWEbayCategoryDataManager()
{
    static const auto instance = std::make_shared<DWEbayCategoryDataManager>();
    return instance;
}

bool DWEbayCategoryDataManager::categoryFileExistsForSite(qint64 siteID) const
{
    return QFileInfo::exists(SQCategoriesDatabase::storePathForSiteID(siteID));
}

bool DWEbayCategoryDataManager::attributesFileExistsForSite(qint64 siteID) const
{
    return QFileInfo::exists(SQAttributesDatabase::storePathForSiteID(siteID));
}

bool DWEbayCategoryDataManager::deprecatedCategoryFileExistsForSite(qint64 siteID) const
{
    // The deprecated ".data" file lies in the application support folder, not in the categories
    // folder.
    return QFileInfo::exists(
        filePathInFolder(dw::paths::applicationSupportFolder(), QStringLiteral("Categories%@.data"), siteID));
}

std::shared_ptr<QMCategoryDataManager> QMCategoryDataManager::sharedQMCategoryDataManager()
{
    static const auto instance = std::make_shared<QMCategoryDataManager>();
    return instance;
}

void QMCategoryDataManager::installAsModelSource(const std::shared_ptr<QMCategoryDataManager>& manager)
{
    // A null manager uninstalls both sources.
    if (!manager) {
        QMCategoryDataSource::install(nullptr);
        QMCategoryNameSource::install(nullptr);
        return;
    }
    // One object serves both the data and the name interfaces.
    const auto source = std::make_shared<ModelCategorySource>(manager);
    QMCategoryDataSource::install(source);
    QMCategoryNameSource::install(source);
}

void QMCategoryDataManager::setDownloadQueuer(DownloadQueuer queuer)
{
    std::lock_guard lock(downloadQueuerMutex());
    downloadQueuer() = std::move(queuer);
}

SQCategoriesDatabasePtr QMCategoryDataManager::openCategoriesDatabase(qint64 siteID, bool* removedAsDamaged, bool* busy)
{
    // Opens with the current schema version, unlike SQCategoryDataManager's version.
    return openedOrNull(std::make_shared<SQCategoriesDatabase>(siteID, kSQCategoriesDatabaseSchemaVersion),
                        removedAsDamaged, busy);
}

bool QMCategoryDataManager::migrateToCoreDataCategories()
{
    const QString attributesFolder = SQAttributesDatabase::attributesFolderPathNoFolderCreation();
    const QString categoriesFolder = SQCategoriesDatabase::categoriesFolderPathNoFolderCreation();
    bool attributesCreated = false;
    // Returns false only when both folders already existed. Otherwise it makes the missing ones
    // and queues downloads.
    if (!QFileInfo(attributesFolder).isDir()) {
        (void)dw::paths::ensureFolder(attributesFolder);
        attributesCreated = true;
    }
    if (!QFileInfo(categoriesFolder).isDir())
        (void)dw::paths::ensureFolder(categoriesFolder);
    else if (!attributesCreated)
        return false;

    // Matches old files such as "Categories.site77.data" or "Categories.site-1.data", whose IDs
    // may be signed.
    static const QRegularExpression oldFile(QStringLiteral("^Categories\\.site(-?\\d+)\\.data$"));
    QList<qint64> sites;
    const QStringList entries = QDir(dw::paths::applicationSupportFolder()).entryList(QDir::Files);
    for (const QString& entry : entries) {
        const auto match = oldFile.match(entry);
        // Each site ID is added once.
        if (match.hasMatch() && !sites.contains(match.captured(1).toLongLong()))
            sites.append(match.captured(1).toLongLong());
    }
    downloadMissingCategoryDataForSites(sites);
    return true;
}

void QMCategoryDataManager::downloadMissingCategoryDataForSites(QList<qint64> siteIDs)
{
    const qint64 defaultSite = DWEbayPreferencesManager::sharedInstance().defaultSiteID();
    // The default site is removed from the list and queued first, so it is never queued twice.
    siteIDs.removeAll(defaultSite);
    DownloadQueuer queuer;
    {
        std::lock_guard lock(downloadQueuerMutex());
        // Copied under the lock and called outside it, so a queuer that calls setDownloadQueuer()
        // does not block on the non-recursive mutex.
        queuer = downloadQueuer();
    }
    const auto queue = [&queuer](qint64 site) {
        if (queuer)
            queuer(site, true, true, true);
        else
            QMLog("No download queue for the category data of site %@", site);
    };
    queue(defaultSite);
    for (const qint64 site : std::as_const(siteIDs))
        queue(site);
}
