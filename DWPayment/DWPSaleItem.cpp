/*
 * Builds sale items, each with a newly generated unique ID, a given identifier and description,
 * and a payload kept as Base64 text of its bytes, whether those come as bytes or as UTF-8 text. A
 * price is read per currency and has VAT applied for the item's quantity. Equality compares
 * payload, identifier, description and quantity, never the unique ID.
 */
#include "DWPayment/DWPSaleItem.h"

#include "DWPayment/NSData+Base64.h"
#include "DWPayment/NSNumber+DWPExtensions.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"

// Null bytes give a null text, so an absent payload stays distinct from an empty one. A null
// result for non-empty bytes means the encoding failed, and it is thrown rather than stored.
QString DWPPayloadText(const QByteArray& bytes)
{
    if (bytes.isNull())
        return QString();
    QString text = dw::dataByEncodingBase64(bytes);
    if (text.isNull() && !bytes.isEmpty())
        throw dw::NamedException(QStringLiteral("Base64EncodingException"),
                                 QStringLiteral("encoded data is nil in spite of data != nil"));
    return text;
}

// Every item gets its own unique ID, so two items built from the same arguments differ by
// uniqueID() even when isEqual() holds.
DWPSaleItem::DWPSaleItem(const QString& identifier, const QString& description, const QByteArray& payloadData)
{
    DW_PARAMETER_ASSERT(!identifier.isNull());
    m_uniqueID = dw::newUUIDString();
    DW_ASSERT(!m_uniqueID.isEmpty(), "Couldn't generate unique object ID.");
    m_itemID = identifier;
    m_itemDesc = description;
    setItemPayloadWithData(payloadData);
}

std::shared_ptr<DWPSaleItem> DWPSaleItem::saleItemWithID(const QString& identifier, const QString& description,
                                                         const QByteArray& payloadData)
{
    return std::make_shared<DWPSaleItem>(identifier, description, payloadData);
}

// A null text becomes null bytes, not empty ones, so the payload stays null.
DWPSaleItem::DWPSaleItem(const QString& identifier, const QString& description, const QString& payload)
    : DWPSaleItem(identifier, description, payload.isNull() ? QByteArray() : payload.toUtf8())
{}

std::shared_ptr<DWPSaleItem> DWPSaleItem::saleItemWithID(const QString& identifier, const QString& description,
                                                         const QString& payload)
{
    return std::make_shared<DWPSaleItem>(identifier, description, payload);
}

void DWPSaleItem::setItemPayloadWithData(const QByteArray& bytes)
{
    m_itemPayload = DWPPayloadText(bytes);
}

void DWPSaleItem::setItemPayload(const QString& text)
{
    setItemPayloadWithData(text.isNull() ? QByteArray() : text.toUtf8());
}

// The net price is stored per currency as text and converted to an integer before VAT and quantity
// are applied.
qint64 DWPSaleItem::finalPriceForCurrency(const QString& currency, std::optional<qint64> vatRate) const
{
    const qint64 net = dw::integerValue(m_netPrices.value(currency).toString());
    return dw::numberByApplyingVatRate(net, vatRate, m_quantity);
}

// Payloads match when both are null or both are non-null and equal. The same object is always
// equal to itself, but a null description on either side makes two distinct objects unequal.
bool DWPSaleItem::isEqual(const DWPSaleItem& other) const
{
    if (this == &other)
        return true;
    const bool samePayload = (m_itemPayload.isNull() && other.m_itemPayload.isNull()) ||
                             (!m_itemPayload.isNull() && m_itemPayload == other.m_itemPayload);
    return samePayload && m_itemID == other.m_itemID && !m_itemDesc.isNull() && !other.m_itemDesc.isNull() &&
           m_itemDesc == other.m_itemDesc && m_quantity == other.m_quantity;
}

QString DWPSaleItem::description() const
{
    return dw::format(QStringLiteral("SaleItem: name: %@, id: %@, qty: %@, prices: %@, uniqueID: %@"), m_itemDesc,
                      m_itemID, m_quantity, dw::describe(m_netPrices), m_uniqueID);
}
