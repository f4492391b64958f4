#include "StoreFixtures.h"

#include "DWPayment/DWPUserDataOracleForTesting.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/DWPXml.h"
#include "platform/core/UserDefaultsForTesting.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/UserDefaults.h"

namespace {

using dw::test::checkVatReply;
using dw::test::FakeHttpReply;
using dw::test::FakeHttpRequest;

class Transaction : public dw::test::StoreChecksTest
{
protected:
    Transaction()
    {
        // The service confirms every ID but those of zeros.
        m_vies.addRoute({.path = dw::test::kVatServicePath}, [](const FakeHttpRequest& request) {
            return FakeHttpReply{.status = 200,
                                 .body = checkVatReply(request.body.contains("000000000") ? "false" : "true")};
        });
    }

    static DWPShoppingCartPtr pricedCart()
    {
        const auto catalogue = dw::plist::read(dw::test::fixture(QStringLiteral("DWPayment/Catalogue.plist")));
        auto cart = DWPShoppingCart::shoppingCartFromPropertyList(catalogue.value_or(QVariant()), nullptr);
        EXPECT_NE(cart, nullptr);
        QVariantMap infos;
        for (const QString& id : cart->productIds())
            infos.insert(id, QVariantMap{{QStringLiteral("usd"), QStringLiteral("300")},
                                         {QStringLiteral("eur"), QStringLiteral("2")}});
        EXPECT_TRUE(cart->updateSaleItemsWithProductInfos(infos));
        return cart;
    }
};

TEST_F(Transaction, VatRules)
{
    const struct
    {
        const char* country;
        bool usesVatId;
        const char* vatId;
        bool eu;
        bool vatDue;
    } rows[] = {
        {"DE", true, "DE123456789", true, true},    // a German buyer always pays VAT
        {"FR", true, "FR12345678901", true, false}, // an EU company with a confirmed ID does not
        {"FR", false, "FR12345678901", true, true}, // unless it buys without its ID
        {"FR", true, "FR00000000000", true, true},  // or the service rejects the ID
        {"US", true, "", false, false},             // outside the EU, no VAT
        {"CH", false, "", false, false},
        {"at", true, "ATU12345678", true, true}, // lower case is in the EU, but the ID is not for "at"
        {"", false, "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.country << " " << row.vatId);
        DWPTransaction transaction(DWPShoppingCart::shoppingCart());
        transaction.setUserCountry(QString::fromLatin1(row.country));
        transaction.setUserUsesVatId(row.usesVatId);
        transaction.setUserVatId(QString::fromLatin1(row.vatId));
        settle();
        EXPECT_EQ(transaction.isEUUser(), row.eu);
        EXPECT_EQ(transaction.userCurrency(), row.eu ? QStringLiteral("EUR") : QStringLiteral("USD"));
        EXPECT_EQ(transaction.userHasToPayVAT(), row.vatDue);
    }
}

TEST_F(Transaction, FinalPriceFollowsCountryAndCart)
{
    const auto cart = pricedCart();
    DWPTransaction transaction(cart);
    transaction.setVatRate(19);
    transaction.setUserCountry(QStringLiteral("DE"));
    cart->setInclusionOfSaleItemAtKeyPath(QStringLiteral("2.") + cart->saleItemGroups()[2]->fullItems()[0]->uniqueID(),
                                          true);
    EXPECT_EQ(transaction.finalPrice(), 6); // three items of 2 cents, each rounded after VAT
    EXPECT_EQ(transaction.finalPriceStringValue(), QStringLiteral("€ 0.06"));

    QStringList announced;
    QObject::connect(&transaction, &DWPTransaction::keyChanged, [&](const QString& key) { announced.append(key); });
    transaction.setUserCountry(QStringLiteral("US"));
    for (const char* key :
         {"userCountry", "isEUUser", "userHasToPayVAT", "finalPrice", "finalPriceStringValue", "isCheckingVat"})
        EXPECT_TRUE(announced.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(transaction.finalPriceStringValue(), QStringLiteral("$ 9.00"));

    announced.clear();
    cart->setInclusionOfSaleItemAtKeyPath(QStringLiteral("1.") + cart->saleItemGroups()[1]->fullItems()[1]->uniqueID(),
                                          true);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("finalPrice"), QStringLiteral("finalPriceStringValue")}));
    EXPECT_EQ(transaction.finalPrice(), 1200);
}

TEST_F(Transaction, CroatiaIsInTheUnionAndBritainIsNot)
{
    // Returning buyers, as stored by an earlier purchase; a British company's ID stored when
    // Britain was in the Union is read as what it is now. Two items are chosen, each at 15.00 USD
    // or 10.00 EUR net; the gateway's rate is 19 %.
    const struct
    {
        const char* country;
        bool usesVatId;
        const char* vatId;
        const char* price;
        const char* paidVat;          // cents per item, in the order document
        const char* askedService;     // the country code sent to the VAT-number service; nullptr: not asked
        const char* sentAs = nullptr; // the country the gateway is sent, when not the row's own
    } rows[] = {
        {"HR", false, "", "€ 23.80", "190", nullptr},            // 2 x 10.00 x 1.19
        {"HR", true, "HR12345678901", "€ 20.00", "0", "HR"},     // confirmed ID: no VAT
        {"GB", false, "", "$ 30.00", "0", nullptr},              // 2 x 15.00, no VAT
        {"GB", true, "GB 123 4567 89", "$ 30.00", "0", nullptr}, // no member's ID: never asked
        // Territories outside the EU's VAT area buy as Britain does, also with their state's ID.
        {"IC", false, "", "$ 30.00", "0", nullptr, "ES"},
        {"IC", true, "ESX1234567X", "$ 30.00", "0", nullptr, "ES"},
        {"EA", false, "", "$ 30.00", "0", nullptr, "ES"},
        {"AX", false, "", "$ 30.00", "0", nullptr},
        {"RE", false, "", "$ 30.00", "0", nullptr},
        {"ES", false, "", "€ 23.80", "190", nullptr}, // the peninsula pays
        // Monaco is treated as France, and its companies hold French numbers.
        {"MC", false, "", "€ 23.80", "190", nullptr},
        {"MC", true, "FR12345678901", "€ 20.00", "0", "FR"},
        {"MC", true, "MC12345678901", "€ 23.80", "190", nullptr},
        // Territories without a code of their own, under the codes ISO leaves to its users.
        {"XM", false, "", "$ 30.00", "0", nullptr, "GR"},           // Mount Athos
        {"XU", true, "DE123456789", "$ 30.00", "0", nullptr, "DE"}, // Büsingen, with its state's ID
        {"XH", false, "", "$ 30.00", "0", nullptr, "DE"},           // Heligoland
        {"XL", false, "", "$ 30.00", "0", nullptr, "IT"},           // Livigno
        {"XC", false, "", "$ 30.00", "0", nullptr, "IT"},           // Campione d'Italia
        {"GR", false, "", "€ 23.80", "190", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.country << " " << row.vatId);
        const std::size_t asked = m_vies.requestCount();
        auto& defaults = dw::UserDefaults::standard();
        defaults.setObject(QString::fromLatin1(row.country), QString::fromLatin1(dw::payment::DWPUserCountry));
        defaults.setObject(row.usesVatId, QString::fromLatin1(dw::payment::DWPUserUsesVat));
        defaults.setObject(QString::fromLatin1(row.vatId), QString::fromLatin1(dw::payment::DWPUserVatId));
        DWPTransaction transaction(dw::test::pricedCatalogueCart("1500", "1000"));
        transaction.setVatRate(19);
        dw::test::fillBuyer(transaction, QString::fromLatin1(row.country));
        settle();
        EXPECT_EQ(transaction.finalPriceStringValue(), QString::fromUtf8(row.price));
        const QByteArray order = DWPXmlGenerator::createTransactionXML(transaction);
        EXPECT_TRUE(DWPXmlChecker::isValidXml(order, nullptr, nullptr));
        EXPECT_TRUE(order.contains(QByteArray(QByteArray("<paid_vat>") + row.paidVat + "</paid_vat>")))
            << order.toStdString();
        EXPECT_EQ(order.contains("<vatId>"), row.askedService != nullptr);
        // The gateway gets only codes that ISO 3166-1 assigns; the place is in the postal code.
        EXPECT_TRUE(order.contains(
            QByteArray(QByteArray("<country>") + (row.sentAs ? row.sentAs : row.country) + "</country>")))
            << order.toStdString();
        if (row.askedService) {
            ASSERT_EQ(m_vies.requestCount(), asked + 1);
            EXPECT_TRUE(m_vies.requests().back().body.contains(
                QByteArray(QByteArray("countryCode>") + row.askedService + "<")));
        } else {
            EXPECT_EQ(m_vies.requestCount(), asked);
        }
    }
}

TEST_F(Transaction, BuyerDataIsStoredAtOnceAndStartsTheNextPurchase)
{
    {
        DWPTransaction transaction(DWPShoppingCart::shoppingCart());
        EXPECT_EQ(transaction.userCountry(), QStringLiteral("US")); // guessed from the time zone
        transaction.setUserName(QStringLiteral("Ada Buyer"));
        transaction.setUserStreet(QStringLiteral("Hauptstraße 1"));
        transaction.setUserCity(QStringLiteral("Köln"));
        transaction.setUserZipCode(QStringLiteral("50667"));
        transaction.setUserCountry(QStringLiteral("DE"));
        transaction.setUserLanguage(QStringLiteral("de"));
        transaction.setUserMail(QStringLiteral("ada@example.com"));
        transaction.setUserVatId(QStringLiteral("DE123456789"));
        transaction.setUserUsesVatId(true);
        transaction.setUserWantsNewsletter(true);
        settle();
    }
    dw::UserDefaultsForTesting::resetStandard(); // read back from the file
    DWPUserDataOracleForTesting::resetRegistration();
    const auto& defaults = dw::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey(QString::fromLatin1(dw::payment::DWPUserStreet)), QStringLiteral("Hauptstraße 1"));
    EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(dw::payment::DWPUserWantsNewsletter)));

    DWPTransaction next(DWPShoppingCart::shoppingCart());
    EXPECT_EQ(next.userName(), QStringLiteral("Ada Buyer"));
    EXPECT_EQ(next.userCity(), QStringLiteral("Köln"));
    EXPECT_EQ(next.userZipCode(), QStringLiteral("50667"));
    EXPECT_EQ(next.userCountry(), QStringLiteral("DE"));
    EXPECT_EQ(next.userLanguage(), QStringLiteral("de"));
    EXPECT_EQ(next.userMail(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(next.userVatId(), QStringLiteral("DE123456789"));
    EXPECT_TRUE(next.userUsesVatId());
    EXPECT_TRUE(next.userWantsNewsletter());
}

} // namespace
