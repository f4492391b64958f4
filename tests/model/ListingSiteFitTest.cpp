#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingAmounts.h"
#include "model/QMListingSiteFit.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"

#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <QLocale>
#include <QScopeGuard>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = QMListingSiteFit::Kind;

// A US listing (site 0) of an older release or another machine, holding what the row gives it
// beside values the site offers: a domestic service at 4.90, PayPal, bold title, 7 days, dollars.
std::shared_ptr<QMEbayItem> usListing()
{
    auto item = std::make_shared<QMEbayItem>();
    item->setSiteID(0);
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setCurrency(1);
    item->setDuration(7);
    item->setPaymentOptions({QStringLiteral("PayPalAccepted")});
    item->setListingEnhancements({QStringLiteral("BoldTitle")});
    item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("4.90"), false,
                                                              QStringLiteral("0"));
    return item;
}

} // namespace

// Each value the site does not offer is taken out or changed, named with its listing and kind,
// and what the site offers stays; a listing of a site the table does not know is left alone.
TEST(ListingSiteFit, TakesOutWhatTheSiteDoesNotOfferAndNamesEachValue)
{
    dw::test::TemporaryXdg xdg;
    auto& preferences = QMPreferencesManager::sharedInstance();
    const struct
    {
        const char* name;
        std::function<void(QMEbayItem&)> give;
        int preferredDuration;
        QList<Kind> kinds;
        QStringList texts;
        std::function<void(const QMEbayItem&)> check;
    } rows[] = {
        {"everything offered", [](QMEbayItem&) {}, 7, {}, {}, [](const QMEbayItem&) {}},
        {"another site's domestic and international services",
         [](QMEbayItem& item) {
             item.shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("7701"), QStringLiteral("5.00"),
                                                                      false, QStringLiteral("0"));
             item.shippingOptions()->addInternationalShippingServiceWithID(
                 QStringLiteral("57701"), QStringLiteral("31.00"), false, QStringLiteral("0"));
         },
         7,
         {Kind::ShippingService, Kind::ShippingService},
         {QStringLiteral("“Brass lamp”: DHL Paket at 5.00"),
          QStringLiteral("“Brass lamp”: DHL Paket International at 31.00 (international)")},
         [](const QMEbayItem& item) {
             EXPECT_EQ(item.shippingOptions()->domesticShippingServiceCount(), 1) << "the site's own stays";
             EXPECT_EQ(item.shippingOptions()->internationalShippingServiceCount(), 0);
         }},
        {"a service no site knows is named as stored",
         [](QMEbayItem& item) {
             item.shippingOptions()->addInternationalShippingServiceWithID(
                 QStringLiteral("99999"), QStringLiteral("12.50"), false, QStringLiteral("0"));
         },
         7,
         {Kind::ShippingService},
         {QStringLiteral("“Brass lamp”: 99999 at 12.50 (international)")},
         [](const QMEbayItem&) {}},
        {"another site's payment option",
         [](QMEbayItem& item) {
             item.setPaymentOptions({QStringLiteral("COD"), QStringLiteral("PayPalAccepted")});
         },
         7,
         {Kind::PaymentOption},
         {QStringLiteral("“Brass lamp”: Cash on delivery")},
         [](const QMEbayItem& item) {
             EXPECT_EQ(item.paymentOptions(), QStringList{QStringLiteral("PayPalAccepted")});
         }},
        {"an upgrade no site offers",
         [](QMEbayItem& item) { item.addListingEnhancement(QStringLiteral("Sparkle")); },
         7,
         {Kind::ListingUpgrade},
         {QStringLiteral("“Brass lamp”: Sparkle")},
         [](const QMEbayItem& item) {
             EXPECT_EQ(item.listingEnhancements(), QStringList{QStringLiteral("BoldTitle")});
         }},
        {"a duration the site does not offer takes the default",
         [](QMEbayItem& item) { item.setDuration(4); },
         7,
         {Kind::Duration},
         {},
         [](const QMEbayItem& item) { EXPECT_EQ(item.duration(), 7); }},
        {"or the site's first when the default is not offered either",
         [](QMEbayItem& item) { item.setDuration(4); },
         2,
         {Kind::Duration},
         {},
         [](const QMEbayItem& item) { EXPECT_EQ(item.duration(), 1); }},
        {"a duration eBay dropped becomes 30 days, not the default",
         [](QMEbayItem& item) { item.setDuration(60); },
         7,
         {Kind::Duration},
         {QStringLiteral("“Brass lamp”: 60 days, now 30 Days")},
         [](const QMEbayItem& item) { EXPECT_EQ(item.duration(), 30); }},
        {"no duration set takes the default unsaid",
         [](QMEbayItem& item) { item.setDuration(0); },
         7,
         {},
         {},
         [](const QMEbayItem& item) { EXPECT_EQ(item.duration(), 7); }},
        {"a currency the site does not use",
         [](QMEbayItem& item) { item.setCurrency(7); },
         7,
         {Kind::Currency},
         {QStringLiteral("“Brass lamp”: Euro before, US Dollar now")},
         [](const QMEbayItem& item) { EXPECT_EQ(item.currency(), 1); }},
        {"a site the table does not know",
         [](QMEbayItem& item) {
             item.setSiteID(9999);
             item.setPaymentOptions({QStringLiteral("COD")});
         },
         7,
         {},
         {},
         [](const QMEbayItem& item) {
             EXPECT_EQ(item.paymentOptions(), QStringList{QStringLiteral("COD")});
             EXPECT_EQ(item.shippingOptions()->domesticShippingServiceCount(), 1);
         }},
        {"a duration eBay dropped, on a site the table does not know",
         [](QMEbayItem& item) {
             item.setSiteID(9999);
             item.setDuration(120);
         },
         7,
         {Kind::Duration},
         {QStringLiteral("“Brass lamp”: 120 days, now 30 days")},
         [](const QMEbayItem& item) { EXPECT_EQ(item.duration(), 30); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        preferences.setDefaultAuctionDuration(row.preferredDuration);
        const auto item = usListing();
        row.give(*item);
        const auto changes = QMListingSiteFit::fitToItsSite(*item);
        QList<Kind> kinds;
        QStringList texts;
        for (const auto& change : changes) {
            kinds << change.kind;
            texts << change.text;
            EXPECT_TRUE(change.text.startsWith(QStringLiteral("“Brass lamp”: "))) << change.text.toStdString();
        }
        EXPECT_EQ(kinds, row.kinds);
        if (!row.texts.isEmpty()) {
            EXPECT_EQ(texts, row.texts);
        }
        row.check(*item);
        EXPECT_TRUE(QMListingSiteFit::fitToItsSite(*item).isEmpty()) << "a fitted listing fits";
    }
}

// A return term of a kind the listing's site has none of goes out of a listing moved there from a
// site that has it, named as that site names it; one of a kind the site has stays, whatever its
// code (eBay judges it), and nothing counts while returns are not accepted or where the listing's
// own site never offered the term (a default carried along, never shown, never sent).
TEST(ListingSiteFit, ReturnTermsTheSiteHasNoneOfGoNamedWhenTheListingComesFromASiteWithThem)
{
    dw::test::TemporaryXdg xdg;
    const struct
    {
        const char* name;
        qint64 from;
        bool accepted;
        QString refund;
        QStringList texts;
        QString refundAfter;
    } rows[] = {
        {"moved from the US to Germany",
         0,
         true,
         QStringLiteral("Exchange"),
         {QStringLiteral("“Brass lamp”: refund given as Exchange")},
         QString()},
        {"a code no site lists is named as stored",
         0,
         true,
         QStringLiteral("StoreCredit"),
         {QStringLiteral("“Brass lamp”: refund given as StoreCredit")},
         QString()},
        {"returns not accepted", 0, false, QStringLiteral("Exchange"), {}, QStringLiteral("Exchange")},
        {"opened on Germany itself", 77, true, QStringLiteral("MoneyBack"), {}, QStringLiteral("MoneyBack")},
        {"no refund held", 0, true, QString(), {}, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = std::make_shared<QMEbayItem>();
        item->setSiteID(77);
        item->setTitle(QStringLiteral("Brass lamp"));
        item->setReturnPolicyAccepted(row.accepted);
        item->setReturnPolicyRefundOption(row.refund);
        // Germany has both kinds, though not a 3-day period: that goes to eBay as the seller keeps it.
        item->setReturnPolicyShippingCostPaidByOption(QStringLiteral("Buyer"));
        item->setReturnPolicyReturnsWithinOption(QStringLiteral("Days_3"));
        QStringList texts;
        for (const auto& change : QMListingSiteFit::fitToItsSite(*item, row.from)) {
            if (change.kind == Kind::ReturnTerm)
                texts << change.text;
        }
        EXPECT_EQ(texts, row.texts);
        EXPECT_EQ(item->returnPolicyRefundOption(), row.refundAfter);
        EXPECT_EQ(item->returnPolicyShippingCostPaidByOption(), QStringLiteral("Buyer"));
        EXPECT_EQ(item->returnPolicyReturnsWithinOption(), QStringLiteral("Days_3"));
    }
}

// Amounts an older release kept as its seller typed them are read as typed, in the seller's locale,
// and become the stored form, each named with what it was and what it is now: more decimals than
// this release stores among them ("1.500" is fifteen hundred to a German, "0,125" is 0.13 to all,
// never 125); an amount already stored stays and is not named, and text that is no amount is named
// as none. A fitted listing has nothing more to name.
TEST(ListingSiteFit, AmountsAnOlderReleaseKeptAsTypedAreReadAsTypedAndNamed)
{
    dw::test::TemporaryXdg xdg;
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    const QString service =
        QMSiteDescriptionManager::sharedInstance().serviceNameForShippingServiceID(QStringLiteral("1"), 0, false);
    const struct
    {
        const char* name;
        QLocale locale;
        const char* thousand;       // "1,000" read in the locale
        const char* fifteenHundred; // "1.500"
        const char* threeDecimals;  // "1.125"
    } locales[] = {
        {"US", QLocale(QLocale::English, QLocale::UnitedStates), "1000.00", "1.50", "1.13"},
        {"German", QLocale(QLocale::German, QLocale::Germany), "1.00", "1500.00", "1125.00"},
        {"French", QLocale(QLocale::French, QLocale::France), "1.00", "1500.00", "1125.00"},
        {"Swiss", QLocale(QLocale::German, QLocale::Switzerland), "1000.00", "1.50", "1.13"},
    };
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.name);
        QLocale::setDefault(locale.locale);
        // Without the money transformer the setters keep what they are given, as an older release did.
        const auto item = usListing();
        item->setMinimumBid(QStringLiteral("1.234,56"));
        item->setBuyItNowPrice(QStringLiteral("2.500,00"));
        item->setReservePrice(QStringLiteral("1,000"));
        item->setItemCost(QStringLiteral("1.13"));
        item->setAutoAcceptBestOfferPrice(QStringLiteral("1.500"));
        item->setAutoDeclineBestOfferPrice(QStringLiteral("1.125"));
        item->setDepositAmount(QStringLiteral("0,125"));
        auto options = item->shippingOptions();
        QVariantMap row = options->domesticShippingServices().constFirst().toMap();
        row.insert(QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("4,90"));
        row.insert(QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee), QStringLiteral("12,5"));
        options->setDomesticShippingServices({row});
        options->setPackagingHandlingCosts(QStringLiteral("abc"));
        options->setInsuranceFeeInternational(QStringLiteral("1.234.567,8"));

        QList<Kind> kinds;
        QStringList texts;
        for (const auto& change : QMListingSiteFit::fitToItsSite(*item)) {
            kinds << change.kind;
            texts << change.text;
        }
        EXPECT_EQ(kinds, QList<Kind>(10, Kind::Amount));
        EXPECT_EQ(texts,
                  (QStringList{
                      QStringLiteral("“Brass lamp”: starting bid “1.234,56”, now 1234.56"),
                      QStringLiteral("“Brass lamp”: Buy It Now price “2.500,00”, now 2500.00"),
                      QStringLiteral("“Brass lamp”: reserve price “1,000”, now %1").arg(QLatin1String(locale.thousand)),
                      QStringLiteral("“Brass lamp”: best offers accepted from “1.500”, now %1")
                          .arg(QLatin1String(locale.fifteenHundred)),
                      QStringLiteral("“Brass lamp”: best offers declined below “1.125”, now %1")
                          .arg(QLatin1String(locale.threeDecimals)),
                      QStringLiteral("“Brass lamp”: deposit “0,125”, now 0.13"),
                      QStringLiteral("“Brass lamp”: shipping cost of %1 “4,90”, now 4.90").arg(service),
                      QStringLiteral("“Brass lamp”: cost of each further item with %1 “12,5”, now 12.50").arg(service),
                      QStringLiteral("“Brass lamp”: handling cost “abc” is no amount, now 0.00"),
                      QStringLiteral("“Brass lamp”: international insurance “1.234.567,8”, now 1234567.80"),
                  }));
        EXPECT_EQ(item->minimumBid(), QStringLiteral("1234.56"));
        EXPECT_EQ(item->buyItNowPrice(), QStringLiteral("2500.00"));
        EXPECT_EQ(item->reservePrice(), QLatin1String(locale.thousand));
        EXPECT_EQ(item->itemCost(), QStringLiteral("1.13")) << "a stored amount stays as stored";
        EXPECT_EQ(item->autoAcceptBestOfferPrice(), QLatin1String(locale.fifteenHundred));
        EXPECT_EQ(item->autoDeclineBestOfferPrice(), QLatin1String(locale.threeDecimals));
        EXPECT_EQ(item->depositAmount(), QStringLiteral("0.13"));
        EXPECT_EQ(options->feeForDomesticShippingServiceAtIndex(0), QStringLiteral("4.90"));
        EXPECT_EQ(options->additionalFeeForDomesticShippingServiceAtIndex(0), QStringLiteral("12.50"));
        EXPECT_EQ(options->packagingHandlingCosts(), QStringLiteral("0.00"));
        EXPECT_EQ(options->insuranceFeeInternational(), QStringLiteral("1234567.80"));
        EXPECT_TRUE(QMListingSiteFit::fitToItsSite(*item).isEmpty()) << "a fitted listing fits";
    }
}

// Text that is no amount is no price to send 0.00 in place of, so a reader that sends the listing
// refuses it; but only where eBay is sent it: the own cost, a reserve not used, the rate or
// insurance refuse no listing, since the window may offer no field to enter them again in, nor does
// a fee of a service the site does not offer, which the fit takes out.
TEST(ListingSiteFit, TextOfNoAmountRefusesTheListingOnlyWhereEBayIsSentIt)
{
    dw::test::TemporaryXdg xdg;
    using Set = std::function<void(QMEbayItem&)>;
    // The listing's one domestic service with these fields too.
    const auto service = [](QMEbayItem& i, const QVariantMap& fields) {
        QVariantMap row = i.shippingOptions()->domesticShippingServices().value(0).toMap();
        row.insert(fields);
        i.shippingOptions()->setDomesticShippingServices({row});
    };
    const QString fee = QString::fromLatin1(kQMShippingOptions_serviceFee);
    const QString further = QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee);
    const QString usesFurther = QString::fromLatin1(kQMShippingOptions_useServiceAdditionalFee);
    const QString surcharge = QString::fromLatin1(kQMShippingOptions_surchargeFee);
    const QString usesSurcharge = QString::fromLatin1(kQMShippingOptions_useSurchargeFee);
    const QString noAmount = QStringLiteral("abc");
    const struct
    {
        const char* name;
        Set set;
        bool refuses;
        int changes = 1;
    } rows[] = {
        // The site fit takes the service out (the second change): no fee of it is sent.
        {"shipping cost of a service the site does not offer",
         [&](QMEbayItem& i) {
             service(i, {{fee, noAmount}, {QString::fromLatin1(kQMShippingOptions_serviceID), QStringLiteral("7701")}});
         },
         false, 2},
        {"shipping cost of a flat service",
         [&](QMEbayItem& i) {
             service(i, {{fee, noAmount}});
         },
         true},
        {"shipping cost of a service whose cost eBay calculates",
         [&](QMEbayItem& i) {
             service(i, {{fee, noAmount}});
             i.shippingOptions()->setUsesCalculatedShipping(true);
         },
         false},
        {"shipping cost of a listing picked up only",
         [&](QMEbayItem& i) {
             service(i, {{fee, noAmount}});
             i.shippingOptions()->setLocalPickupOnly(true);
         },
         false},
        {"cost of each further item where only one is sold",
         [&](QMEbayItem& i) {
             service(i, {{usesFurther, true}, {further, noAmount}});
         },
         false},
        {"cost of each further item where several are sold",
         [&](QMEbayItem& i) {
             service(i, {{usesFurther, true}, {further, noAmount}});
             i.setUseQuantity(true);
             i.setQuantity(2);
         },
         true},
        {"surcharge the service does not use",
         [&](QMEbayItem& i) {
             service(i, {{surcharge, noAmount}});
         },
         false},
        {"surcharge the service uses",
         [&](QMEbayItem& i) {
             service(i, {{usesSurcharge, true}, {surcharge, noAmount}});
         },
         true},
        {"starting bid",
         [](QMEbayItem& i) {
             i.setUseStartingBid(true);
             i.setMinimumBid(QStringLiteral("abc"));
         },
         true},
        {"reserve used",
         [](QMEbayItem& i) {
             i.setUseReservePrice(true);
             i.setReservePrice(QStringLiteral("1.5e3"));
         },
         true},
        {"reserve not used", [](QMEbayItem& i) { i.setReservePrice(QStringLiteral("1.5e3")); }, false},
        {"starting bid of a listing that is no auction",
         [](QMEbayItem& i) {
             i.setUseStartingBid(false);
             i.setBuyItNow(true);
             i.setBuyItNowPrice(QStringLiteral("5.00"));
             i.setMinimumBid(QStringLiteral("abc"));
         },
         false},
        {"Buy It Now price not offered", [](QMEbayItem& i) { i.setBuyItNowPrice(QStringLiteral("abc")); }, false},
        {"deposit used off eBay Motors",
         [](QMEbayItem& i) {
             i.setUseDeposit(true);
             i.setDepositAmount(QStringLiteral("xyz"));
         },
         false},
        {"own cost", [](QMEbayItem& i) { i.setItemCost(QStringLiteral("xyz")); }, false},
        {"best offers accepted from", [](QMEbayItem& i) { i.setAutoAcceptBestOfferPrice(QStringLiteral("xyz")); },
         false},
        {"insurance", [](QMEbayItem& i) { i.shippingOptions()->setInsuranceFee(QStringLiteral("abc")); }, false},
        {"handling of flat shipping",
         [](QMEbayItem& i) { i.shippingOptions()->setPackagingHandlingCosts(QStringLiteral("abc")); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = usListing();
        row.set(*item);
        const auto changes = QMListingSiteFit::fitToItsSite(*item);
        ASSERT_EQ(changes.size(), row.changes);
        EXPECT_TRUE(changes.first().text.contains(QStringLiteral("is no amount, now 0.")))
            << changes.first().text.toStdString();
        EXPECT_EQ(changes.first().noAmount.isEmpty(), !row.refuses) << changes.first().noAmount.toStdString();
    }
}

// eBay Motors is sent a deposit only as an attribute of a passenger vehicle's or a motorcycle's set
// that the listing fills: a deposit below zero refuses the listing only then.
TEST(ListingSiteFit, AMotorsDepositIsAskedOnlyWhereItsVehicleSetSendsIt)
{
    const QVariantMap filled{{QStringLiteral("values"), QVariantMap{{QStringLiteral("1"), QStringLiteral("2")}}}};
    const struct
    {
        const char* name;
        int site;
        QVariantMap sets;
        bool asked;
    } rows[] = {
        {"no set", 100, {}, false},
        {"a passenger vehicle's set", 100, {{QString::number(kQMPassengerCSSetID), filled}}, true},
        {"a motorcycle's set", 100, {{QString::number(kQMMotorcyclesCSSetID), filled}}, true},
        {"a vehicle's set left empty", 100, {{QString::number(kQMPassengerCSSetID), QVariantMap()}}, false},
        {"another set", 100, {{QStringLiteral("1785"), filled}}, false},
        {"a vehicle's set off eBay Motors", 0, {{QString::number(kQMPassengerCSSetID), filled}}, false},
        // Keys as the request reads them: a document written elsewhere may hold "1137.0".
        {"a passenger vehicle's set under a key with a fraction", 100, {{QStringLiteral("1137.0"), filled}}, true},
        {"a motorcycle's set under a key with letters after it", 100, {{QStringLiteral("1146abc"), filled}}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMEbayItem item;
        item.setSiteID(row.site);
        item.setAttributeSets(row.sets);
        item.setUseDeposit(true);
        item.setDepositAmount(QStringLiteral("-100.00"));
        const auto negative = QMListingAmounts::firstNegative(item, QMListingAmounts::Asked::Sent);
        EXPECT_EQ(negative.has_value(), row.asked);
        if (negative) {
            EXPECT_EQ(negative->key, QStringLiteral("depositAmount"));
        }
        EXPECT_TRUE(QMListingAmounts::firstNegative(item, QMListingAmounts::Asked::Given))
            << "a script's listing is refused it all the same";
    }
}

// eBay takes a surcharge only for some services of some sites, and the request carries none
// elsewhere: a surcharge below zero, or text of no amount, refuses the listing only where it goes out.
TEST(ListingSiteFit, ASurchargeIsAskedOnlyWhereTheSiteTakesOneForTheService)
{
    dw::test::TemporaryXdg xdg;
    const struct
    {
        const char* name;
        int site;
        const char* serviceID;
        bool uses;
        bool asked;
    } rows[] = {
        {"a service with surcharges on a site with them", 0, "1", true, true},
        {"the same service, its surcharge not used", 0, "1", false, false},
        {"a service without surcharges on a site with them", 0, "5", true, false},
        {"a site without surcharges", 77, "7701", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* surcharge : {"-2.00", "abc"}) {
            SCOPED_TRACE(surcharge);
            const auto item = usListing();
            item->setSiteID(row.site);
            item->shippingOptions()->setDomesticShippingServices(
                {QVariantMap{{QString::fromLatin1(kQMShippingOptions_serviceID), QLatin1String(row.serviceID)},
                             {QString::fromLatin1(kQMShippingOptions_serviceFee), QStringLiteral("4.90")},
                             {QString::fromLatin1(kQMShippingOptions_useSurchargeFee), row.uses},
                             {QString::fromLatin1(kQMShippingOptions_surchargeFee), QLatin1String(surcharge)}}});
            EXPECT_EQ(QMListingAmounts::shippingFeeIsSent(*item, QMShippingScope::Domestic, 0,
                                                          kQMShippingOptions_surchargeFee),
                      row.asked);
            if (QLatin1String(surcharge) == QLatin1String("abc")) {
                const auto changes = QMListingSiteFit::readAmountsKeptAsTyped(*item);
                ASSERT_EQ(changes.size(), 1);
                EXPECT_EQ(changes.first().noAmount.isEmpty(), !row.asked) << changes.first().text.toStdString();
            } else {
                EXPECT_EQ(QMListingAmounts::firstNegative(*item, QMListingAmounts::Asked::Sent).has_value(), row.asked);
                EXPECT_TRUE(QMListingAmounts::firstNegative(*item, QMListingAmounts::Asked::Given))
                    << "a script's listing is refused it all the same";
            }
        }
    }
}

// An older document's amount with more decimals than the currency has is read the same on every
// desktop wherever no grouping could have made it ("1.5000", "1,5000", "12.3456"), named as what it
// became; only a lone mark before three digits is the locale's to decide ("1.500"), and this
// release's stored form stays unnamed. A rate kept so reads alike too.
TEST(ListingSiteFit, AnOlderAmountNoGroupingMakesReadsAlikeOnEveryDesktop)
{
    dw::test::TemporaryXdg xdg;
    const QLocale saved;
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    const struct
    {
        const char* text;
        const char* pointLocale; // null: stored, not named
        const char* commaLocale;
    } shapes[] = {
        {"1.5000", "1.50", "1.50"}, {"1.50", nullptr, nullptr},    {"1.500", "1.50", "1500.00"},
        {"1,5000", "1.50", "1.50"}, {"12.3456", "12.35", "12.35"},
    };
    for (const char* name : {"de_DE", "es_ES", "fr_CH", "pl_PL", "en_US", "fr_FR", "it_IT"}) {
        const QLocale locale{QLatin1String(name)};
        const bool comma = locale.decimalPoint() == QLatin1String(",");
        QLocale::setDefault(locale);
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(name) + ": " + shape.text);
            const QString text = QString::fromLatin1(shape.text);
            const auto item = usListing();
            item->setMinimumBid(text);
            QStringList named;
            for (const auto& change : QMListingSiteFit::fitToItsSite(*item))
                named << change.text;
            const char* now = comma ? shape.commaLocale : shape.pointLocale;
            if (now) {
                EXPECT_EQ(named,
                          QStringList{
                              QStringLiteral("“Brass lamp”: starting bid “%1”, now %2").arg(text, QLatin1String(now))});
                EXPECT_EQ(item->minimumBid(), QLatin1String(now));
            } else {
                EXPECT_TRUE(named.isEmpty()) << named.join(u'\n').toStdString();
                EXPECT_EQ(item->minimumBid(), text);
            }
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(QMEbayItem::formatTaxOrVATValue(QStringLiteral("19,5000")), QStringLiteral("19.500"));
        EXPECT_EQ(QMEbayItem::formatTaxOrVATValue(QStringLiteral("19.5000")), QStringLiteral("19.500"));
    }
}
