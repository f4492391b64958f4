#pragma once
// The common base of the local category-data stores: one SQLite file read (or, for the path
// cache, written) through a schema of ours.
//
// The schema ("model") is an SQL file among the resources (resources/models/*.sql): one table per
// entity with columns named as the entity's attributes, a column per to-one relationship holding
// the row ID of the other object, join tables for many-to-many relationships, the indexes (they
// must be in the file, since a read-only store cannot add them later) and a table "dw_metadata"
// naming the model and its schema version. A store file fits a model when its metadata names the
// same model and version and it has every table and column of the model.
//
// Everything is opened lazily, on the first managedObjectContext(). A store that cannot be opened
// is handled in one of two ways: the strong form throws dw::InternalInconsistency ("Error adding
// persistent store: ..."), the weak form answers null and deletes a damaged file (no SQLite
// database, or one that does not fit the model; wasFoundDamaged()), so that it counts as absent
// and the next download replaces it. Any other file stays: one of a later schema version is a
// newer release's, one another program holds opens at the next use, and when the fault is ours
// (no model among the resources) nothing could be judged. A damaged or newer file is a state of the
// seller's files, not an inconsistency of ours: the strong form throws for it without a console
// line, and the weak form only logs. Read-only subclasses use the weak form, the path cache the
// strong one. Failed queries post "SQDatabaseErrorOccured" with an SQDatabaseError as object.
//
// A store's objects and queries may be used from any thread; every use of the file goes under the
// store's own lock.
//
//     SQCategoriesDatabase store(77);          // a subclass
//     if (store.managedObjectContext()) ...    // the file is open and fits the model
//
//
// The category-data stores (DWCoreDataEbayDataClasses/) are SQLite files read through the SQLite C
// API. Their schemas ("models") are SQL files under resources/models/ (Categories_v4.sql,
// Attributes_v2.sql, CategoryCache.sql): one table per entity with columns named as its attributes,
// a column per to-one relationship holding the other row's id, join tables named
// <Entity>_<relationship> for many-to-many relationships, the indexes (read-only stores cannot add
// them later) and a dw_metadata table with the model name, the schema version and a store UUID. A
// file is opened only when its metadata names the expected model and version and it has every table
// and column of the schema; a read-only store that does not fit is deleted (the next download
// replaces it). tools/qm-mkstore writes such stores (and the download server's gzip files and
// version texts) from a JSON description or synthetically; tests and benchmarks make theirs at
// build time.
//
// A store hands out one object per row (an identity map of weak references) and each object holds
// its store's connection, so objects fetched before a download replaced the store stay readable.
// Every use of a connection goes under the store's lock. The managers guard their registry with a
// short lock and hand stores out with shared ownership; a save holds a separate save lock for the
// whole replacement, checks the new file against the model first (data that is no store of ours
// never replaces a good one) and renames it into place.

#include "DWCoreDataEbayDataClasses/SQManagedObject.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

inline const QString kSQDatabaseErrorOccuredNotification = QStringLiteral("SQDatabaseErrorOccured");

// A parsed model: the schema file's statements and what they define.
struct SQStoreModel
{
    QString name;                       // dw_metadata "model"
    qint64 version = 0;                 // dw_metadata "schemaVersion"
    QString schema;                     // the SQL that creates an empty store
    QHash<QString, QStringList> tables; // table name → column names

    // Loads and checks a schema file; null (and a reason) when it cannot be read or run.
    static std::shared_ptr<const SQStoreModel> load(const QString& path, QString* reason = nullptr);
};

class SQAbstractDatabase
{
public:
    // The model path may not be null ("nil != inModelPath"). Opens nothing.
    SQAbstractDatabase(const QString& modelPath, const QString& databasePath);
    virtual ~SQAbstractDatabase();
    SQAbstractDatabase(const SQAbstractDatabase&) = delete;
    SQAbstractDatabase& operator=(const SQAbstractDatabase&) = delete;

    const QString& modelPath() const { return m_modelPath; }
    void setModelPath(const QString& path) { m_modelPath = path; }
    const QString& databasePath() const { return m_databasePath; }
    void setDatabasePath(const QString& path) { m_databasePath = path; }

    // The model, loaded on first use; null (with a log line) when it cannot be built, and tried
    // again at the next call.
    std::shared_ptr<const SQStoreModel> managedObjectModel();
    // Opens the file against the model: read-only stores need a file that fits; a writable store
    // creates a missing file. Throws dw::InternalInconsistency when it cannot; null, with nothing
    // thrown, while another program holds the file (isBusy(); the next call tries again).
    std::shared_ptr<SQStoreContext> strongPersistentStoreCoordinator();
    // The same, but null instead of the exception (with a log line); a damaged file is deleted,
    // any other kept as it is.
    std::shared_ptr<SQStoreContext> weakPersistentStoreCoordinator();
    // The form the store uses: strong here, weak in the read-only subclasses.
    virtual std::shared_ptr<SQStoreContext> persistentStoreCoordinator();
    // {"readOnly": true} for the read-only stores; empty (writable) here.
    virtual QVariantMap persistentStoreOptions() const;
    // The options of the downloaded stores, which are never written.
    static QVariantMap readOnlyStoreOptions();
    // The open store; null while it cannot be opened (a later call tries again).
    std::shared_ptr<SQStoreContext> managedObjectContext();
    // The last open found the file written in a later schema version of our model: it is kept and
    // not opened, and this program cannot use it.
    bool isOfNewerSchema() const { return m_newerSchema; }
    // The last open found the file damaged (no SQLite database, or one that does not fit the
    // model). The weak form has deleted it; the strong form keeps it for its caller.
    bool wasFoundDamaged() const { return m_foundDamaged; }
    // Why the last open opened nothing ("Error adding persistent store: ..."); empty when it opened
    // or another program held the file.
    QString openFailure()
    {
        std::lock_guard lock(m_openMutex);
        return m_openFailure;
    }
    // A query of the open store met damaged pages: what the store answers may be short. The file
    // stays where it is, open (a download replaces it); nothing removes data on a query's word.
    bool queryFoundDamage();
    // Another program held the file at the last open, which then opened nothing and removed
    // nothing: the data is there, only not now. (What the open store's queries meet is each
    // question's own: SQReadOutcome.)
    bool isBusy();

    // A folder of the stores inside the application support folder, made when `create` is set (an
    // assertion failure when it cannot be made).
    static QString supportFolderPath(const QString& name, bool create);
    // A schema file among the resources ("models/<name>").
    static QString modelFilePath(const QString& name);

    // Posts "SQDatabaseErrorOccured" with the error as object.
    void postErrorOccurredNotificationForError(const QString& message) const;
    // The object of an ID given by objectIDURIRepresentation(); null for a text that names no
    // object of this store.
    SQManagedObjectPtr objectForManagedObjectIDURIRepresentation(const QString& uri);
    // Every object of an entity, unsorted; an error comes back through `error` and is not posted.
    QList<SQManagedObjectPtr> allObjectsWithEntityName(const QString& entityName, QString* error);
    // Reads every object handed out so far again from the file.
    void faultAllEntries();

protected:
    bool isReadOnly() const;
    // The objects of an entity by name, for allObjectsWithEntityName() and object IDs; subclasses
    // answer for the entities of their model.
    virtual QList<SQManagedObjectPtr> fetchEntity(const QString& entityName, const QString& where, qint64 rowID,
                                                  bool* ok);

private:
    // Null, with why in `failure`, when it cannot open; `damaged` tells whether the file itself was
    // at fault (no SQLite database, or one that does not fit the model).
    std::shared_ptr<SQStoreContext> openStore(bool* damaged, QString* failure);

    QString m_modelPath;
    QString m_databasePath;
    std::atomic<bool> m_newerSchema = false;
    std::atomic<bool> m_foundDamaged = false;
    QString m_openFailure;
    std::atomic<bool> m_busyAtOpen = false;
    std::atomic<bool> m_modelMissing = false;
    std::shared_ptr<const SQStoreModel> m_model;
    std::shared_ptr<SQStoreContext> m_coordinator;
    std::shared_ptr<SQStoreContext> m_context;
    std::recursive_mutex m_openMutex; // a store may be opened from the main thread and a saving worker
};
