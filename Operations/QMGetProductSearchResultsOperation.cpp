/*
 * Searches the eBay product catalogue for one item. It builds a single GetProductSearchResults
 * request with one product search per query string, all sharing the same characteristic set IDs.
 * The request is sent with the token and validated; an Ack other than Success or Warning goes to
 * the failed-response handling. The answer is then flattened from results to attribute sets to
 * product families to family members, giving a list of distinct QMEbayProduct values. That list is
 * stored under m_productsMutex, and products() hands out a copy. Cancellation is checked around
 * the send and during the walk.
 */
#include "Operations/QMGetProductSearchResultsOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayCharacteristicSetIDsType.h"
#include "DWEBay2/types/EBayGetProductSearchResultsRequestType.h"
#include "DWEBay2/types/EBayGetProductSearchResultsResponseType.h"
#include "DWEBay2/types/EBayProductFamilyType.h"
#include "DWEBay2/types/EBayProductSearchResultType.h"
#include "DWEBay2/types/EBayProductSearchType.h"
#include "DWEBay2/types/EBayProductType.h"
#include "DWEBay2/types/EBayResponseAttributeSetType.h"
#include "DWKit/QMLog.h"
#include "platform/core/Localization.h"

namespace {

// eBay answers catalogue prices in cents.
QString amountText(const std::shared_ptr<EBayAmountType>& amount)
{
    // A missing amount yields an empty price text.
    if (!amount)
        return {};
    // Divides the amount object held by the response in place, for example 2500 becomes 25. A
    // later read of that same amount sees the divided value.
    amount->setContents(amount->contents() / 100);
    return amount->stringContents();
}

// An absent array reads as an empty list, so the nested loops below simply skip missing levels.
template<class T>
QList<T> itemsOf(const DWArray<T>& array)
{
    return array ? *array : QList<T>();
}

} // namespace

QMGetProductSearchResultsOperation::QMGetProductSearchResultsOperation(const QMEbayConnectorFactory& connectorFactory,
                                                                       const QString& itemUniqueID,
                                                                       const QStringList& queryStrings,
                                                                       const QStringList& searchCSIDs)
    : QMGenericEbayNSOperation(connectorFactory), m_itemUniqueID(itemUniqueID), m_queryStrings(queryStrings),
      m_searchCSIDs(searchCSIDs)
{}

QString QMGetProductSearchResultsOperation::name() const
{
    return dw::localized("Get Product Search Results");
}

QString QMGetProductSearchResultsOperation::operationDescription() const
{
    // Only the first %@ is filled, with the queries joined by spaces: "ipod" and "nano" give “ipod
    // nano”.
    return dw::localized("Downloading product information for \u201c%@\u201d")
        .replace(QLatin1String("%@"), m_queryStrings.join(QLatin1Char(' ')));
}

QString QMGetProductSearchResultsOperation::itemUniqueID() const
{
    return m_itemUniqueID;
}

// Returns a copy taken under the lock. The optional stays empty until a search has stored its
// result.
std::optional<QList<QMEbayProduct>> QMGetProductSearchResultsOperation::products() const
{
    std::lock_guard lock(m_productsMutex);
    return m_products;
}

void QMGetProductSearchResultsOperation::internalMain()
{
    // Without set IDs no request is sent; only the error envelope and a log line record the
    // failure.
    if (m_searchCSIDs.isEmpty()) {
        const QString message =
            dw::localized("Error while getting products: no characteristics set IDs (CSIDs) found.");
        setErrorEnvelope(QMErrorEnvelope::errorEnvelopeWithMessage(message, QString(), name()));
        QMLog("%@ failed: %@", QStringLiteral("QMGetProductSearchResultsOperation"), message);
        return;
    }

    auto request = EBayGetProductSearchResultsRequestType::getProductSearchResultsRequestType();
    // One list of set IDs, shared by every query.
    auto setIDs = EBayCharacteristicSetIDsType::characteristicSetIDsType();
    // The set object is built once and the same pointer is attached to every search below.
    setIDs->setIDs(std::make_shared<QList<QString>>(m_searchCSIDs));
    for (const QString& query : m_queryStrings) {
        auto search = EBayProductSearchType::productSearchType();
        search->setCharacteristicSetIDs(setIDs);
        // CDATA lets characters such as & or < in the keywords pass through the XML request
        // without escaping.
        search->setQueryKeywords(QLatin1String("<![CDATA[") + query + QLatin1String("]]>"));
        search->setMaxChildrenPerFamily(1000);
        request->addProductSearch(search);
    }
    request->setWarningLevel(ebayWarningLevel());

    // Cancellation is tested before the send and again after it, because the blocking send can
    // outlast a cancel.
    if (isCancelled())
        return;
    const auto reply = connector()->sendRequestWithToken(request, QStringLiteral("GetProductSearchResults"));
    if (isCancelled() || !validateReceivedXMLData(reply, nullptr) || isCancelled())
        return;
    auto response = responseFromData<EBayGetProductSearchResultsResponseType>(*reply, nullptr);
    if (!response)
        return;
    // Warning answers still yield products; any other Ack is reported through the shared
    // failed-response path and stores nothing.
    if (response->ack() != QLatin1String("Success") && response->ack() != QLatin1String("Warning"))
        return completeOperationWithFailedResponse(response, nullptr);
    // A cancellation during the walk gives nullopt, which is then stored, so products() reads
    // empty.
    auto found = uniqueProductsFromResponse(*response);
    std::lock_guard lock(m_productsMutex);
    m_products = std::move(found);
}

// Walks four nested levels and skips null entries at every level. Each family member becomes one
// product, kept in the order first met.
std::optional<QList<QMEbayProduct>>
QMGetProductSearchResultsOperation::uniqueProductsFromResponse(EBayGetProductSearchResultsResponseType& response)
{
    QList<QMEbayProduct> products;
    for (const auto& result : itemsOf(response.productSearchResults())) {
        if (isCancelled())
            return std::nullopt;
        if (!result)
            continue;
        for (const auto& attributeSet : itemsOf(result->attributeSets())) {
            if (!attributeSet)
                continue;
            for (const auto& family : itemsOf(attributeSet->productFamiliess())) {
                if (!family)
                    continue;
                for (const auto& member : itemsOf(family->familyMemberss())) {
                    if (!member)
                        continue;
                    QMEbayProduct product;
                    product.identifier = member->productID();
                    product.title = member->title();
                    product.maxPrice = amountText(member->maxPrice());
                    product.minPrice = amountText(member->minPrice());
                    // The currency comes from the minimum price when present, and otherwise from
                    // the maximum price.
                    for (const auto& price : {member->minPrice(), member->maxPrice()}) {
                        if (price && product.priceCurrencyCode.isEmpty())
                            product.priceCurrencyCode = price->currencyID();
                    }
                    product.stockPhotoURL = member->stockPhotoURL();
                    product.detailsURL = member->detailsURL();
                    // A member equal to one already collected (by QMEbayProduct's ==) is dropped.
                    // The check is a linear scan per member.
                    if (!products.contains(product))
                        products.append(product);
                }
            }
        }
    }
    return products;
}
