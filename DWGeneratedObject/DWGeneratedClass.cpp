/*
 * Describes each generated class at run time: its name, superclass, field rows, factory and lookup
 * tables. Field indexes are global: a class's own rows start at its superclass's field count. The
 * first call to tables() builds them lazily, once per class, with double-checked locking on an
 * atomic pointer. The build merges the superclass's tables with this class's own rows. It also
 * measures each field's offset in a real instance, and buildXMLFields turns rows and offsets into
 * the reader's and writer's lookups. Once built, the tables are never changed, so every accessor
 * only dereferences them.
 */
#include "DWGeneratedObject/DWGeneratedClass.h"

#include <limits>

#include "DWGeneratedObject/DWGeneratedObject.h"
#include "DWGeneratedObject/DWXMLTables_p.h"
#include "platform/core/DWAssert.h"

// Built once in tables(), owned by m_tableStorage, and read-only once its pointer is published.
struct DWGeneratedClass::Tables
{
    // Filled from this class's own rows only (XML name to key or type name); mergedTable then adds
    // the inherited entries into them.
    Table ownElements, ownElementTypes, ownMultiElements, ownMultiElementsTypes, ownAttributeKeys, ownAttributeTypes;
    QStringList ownBooleanElements;

    // Each points at the own table above, or at the superclass's table when the class has no
    // entries of that kind: such a class answers with its superclass's table object itself.
    const Table* elements = nullptr;
    const Table* elementTypes = nullptr;
    const Table* multiElements = nullptr;
    const Table* multiElementsTypes = nullptr;
    const Table* attributeKeys = nullptr;
    const Table* attributeTypes = nullptr;
    const QStringList* booleanElements = nullptr;

    // Lookups of the reader and of key access, over the class and its superclasses.
    QHash<QString, int> keyIndex;
    // Holds both Element and Repeated names; a Content row is recorded only in contentIndex.
    QHash<QString, int> elementIndex;
    QHash<QString, int> attributeIndex;
    // A Content row of this class overwrites the value copied from the superclass.
    int contentIndex = -1;

    // Its rows and offsets are indexed by global field index, superclass rows first.
    DWXMLTables xml;
};

namespace {

// One shared empty table for every class whose hierarchy has no entries of a kind; function-local
// static initialisation is thread-safe.
const DWGeneratedClass::Table& emptyTable()
{
    static const DWGeneratedClass::Table table;
    return table;
}

const QStringList& emptyList()
{
    static const QStringList list;
    return list;
}

// The own table with the inherited entries added, or, when the class has no entries of its own, the
// inherited table itself (or an empty one).
const DWGeneratedClass::Table* mergedTable(DWGeneratedClass::Table& own, const DWGeneratedClass::Table* inherited)
{
    // With no own entries the result is the inherited object itself, so a subclass without
    // attributes returns the very table its superclass returns.
    if (own.isEmpty())
        return inherited ? inherited : &emptyTable();
    if (inherited) {
        // QHash::insert replaces, so where both tables hold the same XML name the inherited value
        // is the one kept.
        for (auto it = inherited->cbegin(); it != inherited->cend(); ++it)
            own.insert(it.key(), it.value());
    }
    return &own;
}

// The reader's and writer's field lookups of `cls`, from the rows and offsets already in `xml`.
void buildXMLFields(DWXMLTables& xml, const DWGeneratedClass& cls)
{
    std::vector<DWXMLNameTable::Name> elementNames, attributeNames;
    // The position in rows is the global field index, because the superclass's rows come first;
    // that index is what the name tables return.
    for (int index = 0; index < int(xml.rows.size()); ++index) {
        const DWFieldRow* row = xml.rows[size_t(index)];
        DWXMLField field{index,
                         xml.offsets[size_t(index)],
                         row->kind,
                         row->valueType,
                         row,
                         QString::fromLatin1(row->xmlName),
                         QByteArray(row->xmlName),
                         DWXMLTags::forName(QByteArray(row->xmlName))};
        // Content rows get neither a name nor a field entry here; the reader reaches them through
        // contentFieldIndex().
        if (row->kind == DWFieldKind::Attribute) {
            attributeNames.push_back({row->xmlName, index});
            xml.attributeFields.push_back(std::move(field));
        } else if (row->kind != DWFieldKind::Content) {
            elementNames.push_back({row->xmlName, index});
            if (row->kind == DWFieldKind::Element && row->valueType == DWValueType::Object)
                xml.nestedFields.push_back(xml.elementFields.size());
            // The offset must fit the int32 slot of a write field.
            DW_ASSERT(field.offset >= 0 && field.offset <= std::numeric_limits<std::int32_t>::max(),
                      "A field of %@ lies too far into its object", cls.name());
            xml.writeFields.push_back({std::int32_t(field.offset), row->kind, row->valueType,
                                       row->valueType == DWValueType::Object ? row->objectSlot : nullptr});
            xml.elementFields.push_back(std::move(field));
        }
    }
    // Built only after every name has been gathered.
    xml.elements.build(elementNames);
    xml.attributes.build(attributeNames);
}

} // namespace

DWGeneratedClass::DWGeneratedClass(const char* name, const DWGeneratedClass* superclass, int firstField,
                                   const char* elementName, Kind kind, bool hasSimpleContent,
                                   std::span<const DWFieldRow> ownFields, Factory factory)
    : m_name(name), m_superclass(superclass), m_firstField(firstField), m_elementName(elementName), m_kind(kind),
      m_hasSimpleContent(hasSimpleContent), m_ownFields(ownFields), m_factory(factory)
{
    // For example, a superclass with fields 0 to 2 requires firstField 3 here.
    DW_ASSERT(firstField == (superclass ? superclass->fieldCount() : 0),
              "Generated field indexes of %@ do not follow its superclass", this->name());
}

DWGeneratedClass::~DWGeneratedClass() = default;

QString DWGeneratedClass::elementName() const
{
    return m_elementName ? QString::fromLatin1(m_elementName) : QString();
}

bool DWGeneratedClass::isSubclassOf(const DWGeneratedClass& other) const
{
    // Starts at the class itself, so a class counts as its own subclass.
    for (const DWGeneratedClass* cls = this; cls; cls = cls->m_superclass) {
        if (cls == &other)
            return true;
    }
    return false;
}

std::shared_ptr<DWGeneratedObject> DWGeneratedClass::create() const
{
    // Without a factory there is no instance: nullptr.
    return m_factory ? m_factory(nullptr) : nullptr;
}

std::shared_ptr<DWGeneratedObject> DWGeneratedClass::create(DWRecordArena& arena) const
{
    return m_factory ? m_factory(&arena) : nullptr;
}

const DWFieldRow& DWGeneratedClass::field(int index) const
{
    DW_ASSERT(index >= 0 && index < fieldCount(), "Field index out of range");
    const DWGeneratedClass* cls = this;
    // Climbs to the first class whose own rows start at or before index: with base fields 0 to 2
    // and a derived firstField of 3, index 1 resolves to the base's m_ownFields[1].
    while (index < cls->m_firstField)
        cls = cls->m_superclass;
    return cls->m_ownFields[size_t(index - cls->m_firstField)];
}

int DWGeneratedClass::fieldIndexForKey(const QString& key) const
{
    return tables().keyIndex.value(key, -1);
}

int DWGeneratedClass::fieldIndexForElement(const QString& xmlName) const
{
    return tables().elementIndex.value(xmlName, -1);
}

int DWGeneratedClass::fieldIndexForAttribute(const QString& xmlName) const
{
    return tables().attributeIndex.value(xmlName, -1);
}

int DWGeneratedClass::contentFieldIndex() const
{
    return tables().contentIndex;
}

const DWGeneratedClass::Table& DWGeneratedClass::elements() const
{
    // Never null once built: mergedTable always returns the own, the inherited or the empty table.
    return *tables().elements;
}

const DWGeneratedClass::Table& DWGeneratedClass::elementTypes() const
{
    return *tables().elementTypes;
}

const DWGeneratedClass::Table& DWGeneratedClass::multiElements() const
{
    return *tables().multiElements;
}

const DWGeneratedClass::Table& DWGeneratedClass::multiElementsTypes() const
{
    return *tables().multiElementsTypes;
}

const DWGeneratedClass::Table& DWGeneratedClass::attributeKeys() const
{
    return *tables().attributeKeys;
}

const DWGeneratedClass::Table& DWGeneratedClass::attributeTypes() const
{
    return *tables().attributeTypes;
}

const QStringList& DWGeneratedClass::booleanElements() const
{
    return *tables().booleanElements;
}

const DWXMLTables& DWGeneratedClass::xmlTables() const
{
    return tables().xml;
}

const DWGeneratedClass::Tables& DWGeneratedClass::tables() const
{
    // The acquire load pairs with the release store below, so a non-null pointer always points at
    // fully built tables.
    if (const Tables* built = m_tables.load(std::memory_order_acquire))
        return *built;

    std::lock_guard<std::mutex> guard(m_lock);
    // A second check under the lock, since another thread may have finished building while this
    // one waited; the mutex already orders it.
    if (const Tables* built = m_tables.load(std::memory_order_relaxed))
        return *built;

    // The superclass's tables are built (under its own lock) while this class's lock is held.
    const Tables* base = m_superclass ? &m_superclass->tables() : nullptr;
    auto t = std::make_unique<Tables>();
    if (base) {
        // Own rows are inserted over these copies, so an own key or name replaces a superclass
        // entry with the same text.
        t->keyIndex = base->keyIndex;
        t->elementIndex = base->elementIndex;
        t->attributeIndex = base->attributeIndex;
        t->contentIndex = base->contentIndex;
    }

    for (size_t i = 0; i < m_ownFields.size(); ++i) {
        const DWFieldRow& row = m_ownFields[i];
        const int index = m_firstField + int(i);
        const QString xmlName = QString::fromLatin1(row.xmlName);
        const QString key = QString::fromLatin1(row.key);
        const QString typeName = QString::fromLatin1(row.typeName);
        // Every kind of row gets a key, Content and Attribute included.
        t->keyIndex.insert(key, index);
        switch (row.kind) {
        case DWFieldKind::Element:
        // Content rows are entered in the element tables but not in elementIndex.
        case DWFieldKind::Content:
            t->ownElements.insert(xmlName, key);
            t->ownElementTypes.insert(xmlName, typeName);
            if (row.kind == DWFieldKind::Content)
                t->contentIndex = index;
            else
                t->elementIndex.insert(xmlName, index);
            break;
        case DWFieldKind::Repeated:
            t->ownMultiElements.insert(xmlName, key);
            t->ownMultiElementsTypes.insert(xmlName, typeName);
            t->elementIndex.insert(xmlName, index);
            break;
        case DWFieldKind::Attribute:
            t->ownAttributeKeys.insert(xmlName, key);
            t->ownAttributeTypes.insert(xmlName, typeName);
            t->attributeIndex.insert(xmlName, index);
            break;
        }
    }
    // booleanElements: the BOOL elements in field order, then the BOOL attributes.
    for (DWFieldKind kind : {DWFieldKind::Element, DWFieldKind::Attribute}) {
        for (const DWFieldRow& row : m_ownFields) {
            if (row.kind == kind && row.valueType == DWValueType::Bool)
                t->ownBooleanElements.append(QString::fromLatin1(row.xmlName));
        }
    }

    t->elements = mergedTable(t->ownElements, base ? base->elements : nullptr);
    t->elementTypes = mergedTable(t->ownElementTypes, base ? base->elementTypes : nullptr);
    t->multiElements = mergedTable(t->ownMultiElements, base ? base->multiElements : nullptr);
    t->multiElementsTypes = mergedTable(t->ownMultiElementsTypes, base ? base->multiElementsTypes : nullptr);
    t->attributeKeys = mergedTable(t->ownAttributeKeys, base ? base->attributeKeys : nullptr);
    t->attributeTypes = mergedTable(t->ownAttributeTypes, base ? base->attributeTypes : nullptr);
    if (t->ownBooleanElements.isEmpty()) {
        t->booleanElements = base ? base->booleanElements : &emptyList();
    } else {
        // Own names come first, then the base's: own ["A"] with base ["B","C"] gives
        // ["A","B","C"].
        if (base)
            t->ownBooleanElements.append(*base->booleanElements);
        t->booleanElements = &t->ownBooleanElements;
    }

    // The XML lookups, over this class and its superclasses.
    if (base)
        t->xml.rows = base->xml.rows;
    // These are pointers into each class's ownFields, so those arrays must live as long as the
    // tables.
    for (const DWFieldRow& row : m_ownFields)
        t->xml.rows.push_back(&row);
    {
        // A throwaway instance, freed at the end of this block, is used to measure where each
        // field's member lies; every global index must have storage.
        const std::shared_ptr<DWGeneratedObject> measured = create();
        DW_ASSERT(measured != nullptr, "No instances of %@", name());
        const char* const start = reinterpret_cast<const char*>(measured.get());
        for (int index = 0; index < int(t->xml.rows.size()); ++index) {
            const char* const field = static_cast<const char*>(measured->fieldStorage(index));
            DW_ASSERT(field != nullptr, "A field of %@ has no member", name());
            // The byte offset from the object's start, which the reader adds back to reach the
            // member in any instance.
            t->xml.offsets.push_back(field - start);
        }
    }
    // Needs rows and offsets complete and of equal length.
    buildXMLFields(t->xml, *this);

    // The storage is set before the pointer is published, so the fast path never sees a pointer to
    // tables that are still being built.
    m_tableStorage = std::move(t);
    m_tables.store(m_tableStorage.get(), std::memory_order_release);
    return *m_tableStorage;
}

std::shared_ptr<DWGeneratedObject> DWGeneratedClass::requestWithXMLData(const QByteArray& data, QString* error) const
{
    // The instance is made on the heap, not in an arena; on failure initWithXMLRequestData has
    // already filled *error.
    std::shared_ptr<DWGeneratedObject> object = create();
    DW_ASSERT(object != nullptr, "No instances of %@", name());
    if (!object->initWithXMLRequestData(data, error))
        return nullptr;
    return object;
}
