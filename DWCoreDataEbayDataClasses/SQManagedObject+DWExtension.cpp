#include "DWCoreDataEbayDataClasses/SQManagedObject.h"

#include "DWCoreDataEbayDataClasses/SQAttribute.h"
#include "DWCoreDataEbayDataClasses/SQCategory.h"
#include "SQStoreContext_p.h"

#include "DWKit/NSManagedObject+DWExtension.h"
#include "platform/core/DWAssert.h"

#include <QHash>

namespace {

using EntityFetch = QList<SQManagedObjectPtr> (*)(SQStoreContext& context, const QString& where, qint64 rowID,
                                                  bool* ok);

template<class T>
QList<SQManagedObjectPtr> fetchEntity(SQStoreContext& context, const QString& where, qint64 rowID, bool* ok)
{
    return asObjects(context.fetch<T>(
        where, [rowID](dw::sq::Statement& statement) { statement.bind(1, rowID); }, ok));
}

struct EntityClass
{
    const SQEntityDescription* description;
    EntityFetch fetch;
};

template<class T>
std::pair<QString, EntityClass> entityClass()
{
    return {T::entityDescription().name, {&T::entityDescription(), &fetchEntity<T>}};
}

// The entities of both stores that have a to-one relationship, the only ones an inverse can be
// named in. Objects are made as their own class, so the store's identity map stays one object per
// row whichever way a row is reached.
const EntityClass* entityNamed(const QString& name)
{
    static const QHash<QString, EntityClass> entities = {
        entityClass<SQCategory>(),
        entityClass<SQCondition>(),
        entityClass<SQItemSpecific>(),
        entityClass<SQItemSpecificValue>(),
        entityClass<SQAttribute>(),
        entityClass<SQAttributeValue>(),
        entityClass<SQAttributeDependency>(),
        entityClass<SQAttributeValidationRule>(),
        entityClass<SQAttributeDefault>(),
        entityClass<SQAttributePresentationInstruction>(),
    };
    const auto found = entities.constFind(name);
    return found == entities.constEnd() ? nullptr : &*found;
}

} // namespace

std::optional<QList<SQManagedObjectPtr>> SQManagedObject::objectsSortedByKey(const QString& sortKey, bool ascending,
                                                                             const QString& entityName,
                                                                             const QString& inverseKey) const
{
    DW_ASSERT(!sortKey.isNull(), "Invalid parameter not satisfying: nil != sortKey");
    DW_ASSERT(!entityName.isNull(), "Invalid parameter not satisfying: nil != entityName");
    DW_ASSERT(!inverseKey.isNull(), "Invalid parameter not satisfying: nil != inInverse");
    const EntityClass* entity = entityNamed(entityName);
    // Only names the entity holds reach the query: the relationship is quoted into it.
    if (!entity || !entity->description->relationships.contains(inverseKey) ||
        entity->description->indexOfKey(sortKey) < 0)
        return std::nullopt;
    bool ok = false;
    const QList<SQManagedObjectPtr> objects =
        entity->fetch(*m_context, QStringLiteral("\"%1\" = ?").arg(inverseKey), m_rowID, &ok);
    if (!ok)
        return std::nullopt;
    return dw::sortObjects(objects, sortKey, ascending);
}
