#pragma once
// The fields of a listing the application would list on the test stores' site 77 (category 345
// with a condition, a description, a price, a payment option, a location and one of the site's
// domestic shipping services), as `qv-listing create` reads them from JSON. The tool tests and the
// tool's upload benchmark make their documents from it.
//
//     QJsonObject fields = dw::test::site77ListingFields();
//     fields.insert(QStringLiteral("title"), QStringLiteral("Brass lamp"));

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace dw::test {

// A shipping service row of a listing's shipping options.
inline QJsonObject site77ShippingService(const QString& serviceID)
{
    return QJsonObject{{QStringLiteral("serviceID"), serviceID},
                       {QStringLiteral("serviceFee"), QStringLiteral("4.90")}};
}

inline QJsonObject site77ListingFields()
{
    return QJsonObject{
        {QStringLiteral("title"), QStringLiteral("Oak lamp")},
        {QStringLiteral("siteID"), 77},
        {QStringLiteral("currency"), 7},
        {QStringLiteral("category"), 345},
        {QStringLiteral("conditionID"), 1000},
        {QStringLiteral("itemDescriptionString"), QStringLiteral("Solid oak.")},
        {QStringLiteral("duration"), 7},
        {QStringLiteral("useStartingBid"), true},
        {QStringLiteral("minimumBid"), QStringLiteral("1.00")},
        {QStringLiteral("paymentOptions"), QJsonArray{QStringLiteral("MoneyXferAccepted")}},
        {QStringLiteral("location"), QStringLiteral("Austin")},
        {QStringLiteral("shippingOptions"), QJsonObject{{QStringLiteral("domesticShippingServices"),
                                                         QJsonArray{site77ShippingService(QStringLiteral("7701"))}}}}};
}

} // namespace dw::test
