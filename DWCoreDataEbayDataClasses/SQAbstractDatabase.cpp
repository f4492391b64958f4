#include "DWCoreDataEbayDataClasses/SQAbstractDatabase.h"

#include "SQStoreContext_p.h"

#include "DWCoreDataEbayDataClasses/SQReadOutcome.h"

#include "DWKit/QMLog.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/DWAssert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// `busy` (optional) is set when the file was held by another program, so that the read answered
// nothing: a store being written is not one without metadata.
QString metadataValue(dw::sq::Connection& connection, const QString& key, bool* busy = nullptr)
{
    const SQReadOutcome outcome;
    dw::sq::Statement statement = connection.prepare(QStringLiteral("SELECT value FROM dw_metadata WHERE key = ?"));
    statement.bind(1, key);
    QString value = statement.next() ? statement.text(0) : QString();
    if (busy && outcome.metBusy())
        *busy = true;
    return value;
}

QHash<QString, QStringList> tablesOf(dw::sq::Connection& connection, bool* busy = nullptr)
{
    const SQReadOutcome outcome;
    QHash<QString, QStringList> tables;
    dw::sq::Statement list =
        connection.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                          "'sqlite_%'"));
    QStringList names;
    while (list.next())
        names.append(list.text(0));
    for (const QString& name : std::as_const(names)) {
        dw::sq::Statement columns = connection.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        columns.bind(1, name);
        QStringList columnNames;
        while (columns.next())
            columnNames.append(columns.text(0));
        tables.insert(name, columnNames);
    }
    if (busy && outcome.metBusy())
        *busy = true;
    return tables;
}

// Why a file does not fit a model; null when it fits. `newer` tells a store of the same model in
// a later schema version: a newer program's, not damaged; `busy` one that another program held, so
// that it could not be read at all.
QString mismatch(dw::sq::Connection& connection, const SQStoreModel& model, bool* newer, bool* busy)
{
    *busy = false;
    const QString name = metadataValue(connection, QStringLiteral("model"), busy);
    const QString version = metadataValue(connection, QStringLiteral("schemaVersion"), busy);
    *newer = false;
    if (*busy)
        return QStringLiteral("another program holds the store");
    bool numeric = false;
    const qint64 versionNumber = version.toLongLong(&numeric);
    *newer = name == model.name && numeric && versionNumber > model.version;
    if (name != model.name || version != QString::number(model.version))
        return QStringLiteral("the store holds model %1 version %2, not %3 version %4")
            .arg(name.isEmpty() ? QStringLiteral("(none)") : name, version.isEmpty() ? QStringLiteral("-") : version,
                 model.name)
            .arg(model.version);
    const auto tables = tablesOf(connection, busy);
    if (*busy)
        return QStringLiteral("another program holds the store");
    for (auto it = model.tables.constBegin(); it != model.tables.constEnd(); ++it) {
        const auto found = tables.constFind(it.key());
        if (found == tables.constEnd())
            return QStringLiteral("the store has no table %1").arg(it.key());
        for (const QString& column : it.value()) {
            if (!found->contains(column))
                return QStringLiteral("the store's table %1 has no column %2").arg(it.key(), column);
        }
    }
    return {};
}

} // namespace

std::shared_ptr<const SQStoreModel> SQStoreModel::load(const QString& path, QString* reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = file.errorString();
        return nullptr;
    }
    auto model = std::make_shared<SQStoreModel>();
    model->schema = QString::fromUtf8(file.readAll());
    QString error;
    auto scratch = dw::sq::Connection::open(QStringLiteral(":memory:"), dw::sq::Connection::Mode::Create, &error);
    if (!scratch || !scratch->execute(model->schema, &error)) {
        if (reason)
            *reason = error;
        return nullptr;
    }
    model->name = metadataValue(*scratch, QStringLiteral("model"));
    model->version = metadataValue(*scratch, QStringLiteral("schemaVersion")).toLongLong();
    model->tables = tablesOf(*scratch);
    model->tables.remove(QStringLiteral("dw_metadata"));
    if (model->name.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the schema names no model");
        return nullptr;
    }
    return model;
}

SQAbstractDatabase::SQAbstractDatabase(const QString& modelPath, const QString& databasePath)
    : m_modelPath(modelPath), m_databasePath(databasePath)
{
    if (modelPath.isNull())
        dw::raiseInternalInconsistency(QStringLiteral("Invalid parameter not satisfying: nil != inModelPath"), __FILE__,
                                       __LINE__);
}

SQAbstractDatabase::~SQAbstractDatabase() = default;

QString SQAbstractDatabase::supportFolderPath(const QString& name, bool create)
{
    QString folder = QDir::cleanPath(dw::paths::applicationSupportFolder() + QLatin1Char('/') + name);
    if (create && !dw::paths::ensureFolder(folder))
        dw::raiseInternalInconsistency(
            QStringLiteral("Failed to create application support directory '%1'.").arg(folder), __FILE__, __LINE__);
    return folder;
}

QString SQAbstractDatabase::modelFilePath(const QString& name)
{
    return QDir::cleanPath(dw::paths::resourcesFolder() + QStringLiteral("/models/") + name);
}

std::shared_ptr<const SQStoreModel> SQAbstractDatabase::managedObjectModel()
{
    std::lock_guard lock(m_openMutex);
    if (!m_model) {
        m_model = SQStoreModel::load(m_modelPath);
        if (!m_model)
            QMLog("could not build model from path %@", m_modelPath);
    }
    return m_model;
}

bool SQAbstractDatabase::isReadOnly() const
{
    return persistentStoreOptions().value(QStringLiteral("readOnly")).toBool();
}

std::shared_ptr<SQStoreContext> SQAbstractDatabase::openStore(bool* damaged, QString* failure)
{
    *damaged = false;
    m_busyAtOpen = false;
    const auto model = managedObjectModel();
    const bool readOnly = isReadOnly();
    QString error;
    bool busy = false;
    std::unique_ptr<dw::sq::Connection> connection;
    m_modelMissing = !model;
    if (!model) {
        error = QStringLiteral("no model");
    } else if (readOnly) {
        connection =
            dw::sq::Connection::open(m_databasePath, dw::sq::Connection::Mode::ReadOnly, &error, damaged, &busy);
    } else {
        // An empty file is one being made (by another program that has only just opened it) or
        // never finished: it is given the schema, not judged damaged.
        const bool exists = QFileInfo(m_databasePath).size() > 0;
        connection = dw::sq::Connection::open(m_databasePath, dw::sq::Connection::Mode::Create, &error, damaged, &busy);
        if (connection && !exists) {
            const QString schema =
                QStringLiteral("BEGIN; %1; INSERT OR REPLACE INTO dw_metadata VALUES ('uuid', '%2'); "
                               "COMMIT;")
                    .arg(model->schema, QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (!connection->execute(schema, &error)) {
                busy = connection->lastErrorIsBusy();
                connection.reset();
            }
        }
    }
    if (connection) {
        bool newer = false;
        error = mismatch(*connection, *model, &newer, &busy);
        if (!error.isEmpty()) {
            connection.reset();
            // A file another program holds was not read: whatever it holds, it is no damage.
            *damaged = !newer && !busy;
            m_newerSchema = newer;
        }
    }
    m_busyAtOpen = busy;
    m_foundDamaged = !connection && *damaged;
    // Another program holding the file is nothing wrong with it: no store now, the next use opens it.
    if (!connection) {
        m_openFailure = busy ? QString()
                             : QStringLiteral("Error adding persistent store: %1\n%2")
                                   .arg(error, QStringLiteral("{NSFilePath = \"%1\"}").arg(m_databasePath));
        *failure = m_openFailure;
        return nullptr;
    }
    m_openFailure.clear();
    QString identifier = metadataValue(*connection, QStringLiteral("uuid"));
    if (identifier.isEmpty())
        identifier = QFileInfo(m_databasePath).completeBaseName();
    auto context = std::make_shared<SQStoreContext>(std::move(connection), m_databasePath, identifier, readOnly);
    context->setErrorReporter([path = m_databasePath](const QString& message) {
        dw::NotificationCenter::defaultCenter().post(
            kSQDatabaseErrorOccuredNotification,
            dw::NotificationObject::of(std::make_shared<SQDatabaseError>(SQDatabaseError{message, path})));
    });
    return context;
}

std::shared_ptr<SQStoreContext> SQAbstractDatabase::strongPersistentStoreCoordinator()
{
    std::lock_guard lock(m_openMutex);
    if (m_coordinator)
        return m_coordinator;
    bool damaged = false;
    QString failure;
    m_coordinator = openStore(&damaged, &failure);
    if (m_coordinator || m_busyAtOpen)
        return m_coordinator;
    // A file that is damaged, a newer release's or one this user cannot read is a state of the
    // seller's files that the caller handles: thrown without a word on the console. Only a fault
    // of ours (no model among the resources) is an internal inconsistency to report.
    if (!m_modelMissing)
        throw dw::InternalInconsistency(failure);
    dw::raiseInternalInconsistency(failure, __FILE__, __LINE__);
}

std::shared_ptr<SQStoreContext> SQAbstractDatabase::weakPersistentStoreCoordinator()
{
    std::lock_guard lock(m_openMutex);
    if (m_coordinator)
        return m_coordinator;
    bool damaged = false;
    QString failure;
    const dw::FileVersion before = dw::FileVersion::of(m_databasePath);
    m_coordinator = openStore(&damaged, &failure);
    if (m_coordinator)
        return m_coordinator;
    // A damaged store (no SQLite database, or one that does not fit the model) is removed, so that
    // it counts as absent and the next download writes a fresh one; its categories are downloaded
    // data, not the seller's own. Anything else keeps the file: one another program holds is
    // opened at the next use, a newer release's is that release's, and one we could not judge (our
    // model missing, a file that would not open) may open once that is mended. None of these is an
    // internal fault: a log line, no assertion text.
    if (m_busyAtOpen) {
        QMLog("The store at path %@ is held by another program; it is kept and opened at the next use", m_databasePath);
    } else if (damaged) {
        QMLog("The store at path %@ is damaged; it is removed for a download to replace it: %@", m_databasePath,
              failure);
        // Only the file that was judged: a download may have put a sound store in its place since
        // (a rename, so another file), and that one stays.
        const dw::FileVersion now = dw::FileVersion::of(m_databasePath);
        if (!before.exists || now != before) {
            QMLog("The store at path %@ was replaced while it was judged; the new one is kept", m_databasePath);
        } else if (::unlink(QFile::encodeName(m_databasePath).constData()) != 0 && errno != ENOENT) {
            QMLog("Could not delete file at path %@: %@", m_databasePath, QString::fromLocal8Bit(std::strerror(errno)));
        }
    } else if (m_newerSchema) {
        QMLog("The store at path %@ was written by a newer version of the program; it is kept as it is and not "
              "opened: %@",
              m_databasePath, failure);
    } else {
        QMLog("Could not open store at path %@, keeping it: %@", m_databasePath, failure);
    }
    return nullptr;
}

bool SQAbstractDatabase::queryFoundDamage()
{
    std::lock_guard lock(m_openMutex);
    return m_coordinator && m_coordinator->foundDamaged();
}

bool SQAbstractDatabase::isBusy()
{
    std::lock_guard lock(m_openMutex);
    return !m_coordinator && m_busyAtOpen;
}

std::shared_ptr<SQStoreContext> SQAbstractDatabase::persistentStoreCoordinator()
{
    return strongPersistentStoreCoordinator();
}

QVariantMap SQAbstractDatabase::persistentStoreOptions() const
{
    return {};
}

QVariantMap SQAbstractDatabase::readOnlyStoreOptions()
{
    return {{QStringLiteral("readOnly"), true}, {QStringLiteral("migrateAutomatically"), true}};
}

std::shared_ptr<SQStoreContext> SQAbstractDatabase::managedObjectContext()
{
    std::lock_guard lock(m_openMutex);
    if (!m_context)
        m_context = persistentStoreCoordinator();
    return m_context;
}

void SQAbstractDatabase::postErrorOccurredNotificationForError(const QString& message) const
{
    dw::NotificationCenter::defaultCenter().post(
        kSQDatabaseErrorOccuredNotification,
        dw::NotificationObject::of(std::make_shared<SQDatabaseError>(SQDatabaseError{message, m_databasePath})));
}

SQManagedObjectPtr SQAbstractDatabase::objectForManagedObjectIDURIRepresentation(const QString& uri)
{
    // x-coredata://<store>/<entity>/p<row>
    static const QString scheme = QStringLiteral("x-coredata://");
    if (uri.isNull() || !uri.startsWith(scheme))
        return nullptr;
    const QStringList parts = uri.mid(scheme.size()).split(QLatin1Char('/'));
    const auto context = managedObjectContext();
    if (parts.size() != 3 || !context || parts[0] != context->identifier() || !parts[2].startsWith(QLatin1Char('p')))
        return nullptr;
    bool numeric = false;
    const qint64 rowID = parts[2].mid(1).toLongLong(&numeric);
    if (!numeric)
        return nullptr;
    bool ok = false;
    const auto found = fetchEntity(parts[1], QStringLiteral("id = ?"), rowID, &ok);
    return found.isEmpty() ? nullptr : found.first();
}

QList<SQManagedObjectPtr> SQAbstractDatabase::allObjectsWithEntityName(const QString& entityName, QString* error)
{
    if (!managedObjectContext()) {
        if (error)
            *error = QStringLiteral("The store at %1 is not open").arg(m_databasePath);
        return {};
    }
    bool ok = false;
    auto objects = fetchEntity(entityName, QString(), 0, &ok);
    if (!ok && error)
        *error = QStringLiteral("Cannot fetch entity %1").arg(entityName);
    return objects;
}

QList<SQManagedObjectPtr> SQAbstractDatabase::fetchEntity(const QString&, const QString&, qint64, bool* ok)
{
    if (ok)
        *ok = false;
    return {};
}

void SQAbstractDatabase::faultAllEntries()
{
    if (const auto context = managedObjectContext())
        context->refreshRegisteredObjects();
}
