/*
 * Implements the shared state of the listing operations. The snapshot map and account ID are const
 * and read without a lock. Each snapshot getter looks up one key and converts it, so a missing key
 * yields an empty string, an empty list or 0. The item type and the eBay item number share one
 * mutex so any thread can read or replace them. trimElementsFromItem resets a generated object's
 * elements to type-dependent empty values, except the names it is told to keep.
 */
#include "Operations/QMGenericAuctionItemOperation.h"

#include "DWEBay2/types/EBayItemType.h"
#include "DWGeneratedObject/DWGeneratedObject.h"
#include "DWKit/NSString+DWExtensions.h"
#include "platform/core/DWAssert.h"

// itemType may be null here and set later through setItemType; only itemContainsVariations
// requires it.
QMGenericAuctionItemOperation::QMGenericAuctionItemOperation(const QMEbayConnectorFactory& connectorFactory,
                                                             const std::shared_ptr<EBayItemType>& itemType,
                                                             const QVariantMap& itemInfo, const QString& accountID)
    : QMGenericEbayNSOperation(connectorFactory), m_itemInfo(itemInfo), m_accountID(accountID), m_itemType(itemType)
{}

QMGenericAuctionItemOperation::~QMGenericAuctionItemOperation() = default;

QString QMGenericAuctionItemOperation::createListingUUID()
{
    return dw::UUID().remove(QLatin1Char('-'));
}

std::shared_ptr<EBayItemType> QMGenericAuctionItemOperation::itemType() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_itemType;
}

void QMGenericAuctionItemOperation::setItemType(const std::shared_ptr<EBayItemType>& itemType)
{
    std::lock_guard lock(m_fieldsMutex);
    m_itemType = itemType;
}

QString QMGenericAuctionItemOperation::auctionID() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_auctionID;
}

void QMGenericAuctionItemOperation::setAuctionID(const QString& auctionID)
{
    std::lock_guard lock(m_fieldsMutex);
    m_auctionID = auctionID;
}

QString QMGenericAuctionItemOperation::itemUniqueID() const
{
    return m_itemInfo.value(QStringLiteral("uniqueID")).toString();
}

QString QMGenericAuctionItemOperation::itemListingIdentity() const
{
    const QString identity = m_itemInfo.value(QStringLiteral("listingIdentity")).toString();
    // An empty or missing "listingIdentity" falls back to the unique ID: {"uniqueID": "A1"} gives
    // "A1".
    return identity.isEmpty() ? itemUniqueID() : identity;
}

QString QMGenericAuctionItemOperation::itemDocumentPath() const
{
    return m_itemInfo.value(QStringLiteral("documentPath")).toString();
}

QStringList QMGenericAuctionItemOperation::itemStartedAuctionItemIDs() const
{
    return m_itemInfo.value(QStringLiteral("startedAuctionItemIDs")).toStringList();
}

QString QMGenericAuctionItemOperation::itemTitle() const
{
    return m_itemInfo.value(QStringLiteral("title")).toString();
}

qint64 QMGenericAuctionItemOperation::itemSiteID() const
{
    // toLongLong turns a missing or non-numeric "siteID" into 0.
    return m_itemInfo.value(QStringLiteral("siteID")).toLongLong();
}

QString QMGenericAuctionItemOperation::itemItemID() const
{
    return m_itemInfo.value(QStringLiteral("itemID")).toString();
}

bool QMGenericAuctionItemOperation::itemContainsVariations() const
{
    // Takes a copy of the pointer under the lock, so a concurrent setItemType cannot release the
    // item while it is queried.
    const auto item = itemType();
    DW_ASSERT(item != nullptr, "Need itemType");
    return item->containsVariations();
}

void QMGenericAuctionItemOperation::trimElementsFromItem(DWGeneratedObject& object, const QSet<QString>& keep)
{
    const QStringList& booleans = object.booleanElements();
    const DWGeneratedClass::Table& types = object.elementTypes();
    const DWGeneratedClass::Table& elements = object.elements();
    // Each entry maps an element's XML name, which is checked against keep, to the key that
    // setValueForKey receives.
    for (auto it = elements.cbegin(); it != elements.cend(); ++it) {
        if (keep.contains(it.key()))
            continue;
        // A default QVariant is invalid, which unsets every element that is neither boolean nor
        // integer.
        QVariant cleared;
        if (booleans.contains(it.key()))
            cleared = false;
        else if (const QString type = types.value(it.key());
                 type == QLatin1String("int") || type == QLatin1String("long long"))
            cleared = qlonglong(0);
        // Every element of the table is a field of the object, so the setter cannot refuse it.
        (void)object.setValueForKey(cleared, it.value());
    }
    // Repeated elements become unset whatever their type, because no typed default is chosen for
    // them.
    const DWGeneratedClass::Table& repeated = object.multiElements();
    for (auto it = repeated.cbegin(); it != repeated.cend(); ++it) {
        if (!keep.contains(it.key()))
            (void)object.setValueForKey(QVariant(), it.value());
    }
}
