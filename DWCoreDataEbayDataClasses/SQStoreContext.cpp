/*
 * Holds one open store: its connection, path and identifier, an error reporter, and for each
 * entity a map from row ID to weak object pointers that keeps one live object per row. The query
 * helpers take the connection's recursive lock, prepare, bind through a callback and step; a
 * failed prepare or step reports the connection's last error and notes damage.
 * refreshRegisteredObjects rereads each live object's columns in place, so holders keep the same
 * objects with new values.
 */
#include "SQStoreContext_p.h"

SQStoreContext::SQStoreContext(std::unique_ptr<dw::sq::Connection> connection, QString path, QString identifier,
                               bool readOnly)
    : m_connection(std::move(connection)), m_path(std::move(path)), m_identifier(std::move(identifier)),
      m_readOnly(readOnly)
{}

SQStoreContext::~SQStoreContext() = default;

void SQStoreContext::reportError(const QString& message) const
{
    if (m_errorReporter)
        m_errorReporter(message);
}

void SQStoreContext::reportFailedQuery()
{
    if (m_connection->lastErrorIsDamage())
        m_foundDamaged = true;
    reportError(m_connection->lastError());
}

std::vector<QVariant> SQStoreContext::readValues(const dw::sq::Statement& row, const SQEntityDescription& entity)
{
    // Column 0 is the row ID, so an entity with 3 attributes and 1 relationship reads columns 1
    // through 4.
    const int count = int(entity.attributes.size() + entity.relationships.size());
    std::vector<QVariant> values;
    values.reserve(size_t(count));
    for (int column = 1; column <= count; ++column)
        values.push_back(row.value(column));
    return values;
}

QList<qint64> SQStoreContext::rowIDs(const QString& sql, const std::function<void(dw::sq::Statement&)>& bind)
{
    std::lock_guard lock(mutex());
    QList<qint64> ids;
    dw::sq::Statement statement = m_connection->prepare(sql);
    if (statement.isValid() && bind)
        bind(statement);
    while (statement.next())
        ids.append(statement.integer(0));
    // A failed prepare gives an invalid statement whose next() returns false at once, so it is
    // reported here just as a failed step is.
    if (!statement.isValid() || statement.hasError())
        reportFailedQuery();
    return ids;
}

qint64 SQStoreContext::integerResult(const QString& sql, qint64 fallback, bool* ok,
                                     const std::function<void(dw::sq::Statement&)>& bind)
{
    std::lock_guard lock(mutex());
    dw::sq::Statement statement = m_connection->prepare(sql);
    if (statement.isValid() && bind)
        bind(statement);
    qint64 result = fallback;
    if (statement.next())
        result = statement.integer(0);
    const bool succeeded = statement.isValid() && !statement.hasError();
    if (!succeeded)
        reportFailedQuery();
    if (ok)
        *ok = succeeded;
    // A query that succeeds without a row also returns fallback, with ok set true.
    return succeeded ? result : fallback;
}

QList<SQManagedObjectPtr> SQStoreContext::registeredObjects()
{
    std::lock_guard lock(mutex());
    QList<SQManagedObjectPtr> objects;
    for (const auto& entity : std::as_const(m_objects)) {
        for (const auto& weak : entity) {
            // Expired entries stay in the map; lock() skips them.
            if (auto object = weak.lock())
                objects.append(std::move(object));
        }
    }
    return objects;
}

void SQStoreContext::refreshRegisteredObjects()
{
    std::lock_guard lock(mutex());
    // registeredObjects locks the same recursive mutex again, which this thread may do.
    for (const SQManagedObjectPtr& object : registeredObjects()) {
        const SQEntityDescription& entity = object->entity();
        dw::sq::Statement statement = m_connection->prepare(
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE id = ?").arg(entity.columnList(), entity.name));
        statement.bind(1, object->rowID());
        // A row missing from the store leaves the object's values as they were, and nothing is
        // reported.
        if (statement.next())
            object->replaceValues(readValues(statement, entity));
    }
}
