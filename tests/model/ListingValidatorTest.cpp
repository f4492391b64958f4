/*
 * Drives the listing validator through a fixture of fake category data, a fake account source, a
 * recording delegate, a scripted alert presenter, a test clock and a temporary directory for
 * pictures. Each test builds a listing with goodListing(), changes one thing, calls a check such
 * as itemCanBeAdded, and compares the returned flag with the alerts the presenter recorded
 * (titles, texts, buttons) and with the delegate's recorded calls. The preferences singleton, the
 * installed account source and the installed description converter are shared by the whole
 * process. The fixture therefore installs its fakes in its constructor and removes them in its
 * destructor, and table-driven tests reset before each row whatever an earlier row changed.
 * Passing false to itemCanBeAdded only verifies the listing; passing true also asks the delegate's
 * shipping questions.
 */
#include "FakeCategoryData.h"

#include "model/QMAccountDataSource.h"
#include "model/QMDescriptionHTMLConverter.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMEbayTimeManager.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/ClockForTesting.h"

#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Account source backed by plain fields. The default account is returned as stored. Tokens and
// PayPal addresses are looked up per account ID, and QMap::value yields an empty QString for an ID
// that has no entry. Tests clear or fill these maps to make the token and PayPal checks fail or
// pass.
class FakeAccounts final : public QMAccountDataSource
{
public:
    QString defaultAccountID() const override { return defaultAccount; }
    QString tokenForAccountID(const QString& accountID) const override { return tokens.value(accountID); }
    QString payPalAddressForAccountID(const QString& accountID) const override { return payPal.value(accountID); }

    QString defaultAccount;
    // Cleared by tests to produce "Missing Token"; an account ID absent from this map counts as
    // having no token.
    QMap<QString, QString> tokens;
    // Empty at first, so preparing a PayPal listing fails until a test inserts an address for
    // "seller".
    QMap<QString, QString> payPal;
};

// Delegate that appends a fixed name to calls for every panel or warning it is asked to show, in
// the order asked. It returns the scripted answers for the two shipping warnings. The table test
// expects calls to stay empty, so any unexpected delegate use shows up as a failed comparison.
class RecordingDelegate final : public QMEbayItemValidatorDelegate
{
public:
    int displayFreeShippingWarningForItem(QMEbayItem&) override
    {
        calls << QStringLiteral("freeShipping");
        return freeShippingAnswer;
    }
    void displayTokenPanel() override { calls << QStringLiteral("tokenPanel"); }
    void displayAttributePanelForItem(QMEbayItem&) override { calls << QStringLiteral("attributePanel"); }
    int displayFreightShippingWarningForItem(QMEbayItem&) override
    {
        calls << QStringLiteral("freightShipping");
        return freightShippingAnswer;
    }
    void displayImageServicePreferences() override { calls << QStringLiteral("imageServicePreferences"); }

    QStringList calls;
    // The warning tests show that an answer of 1 makes itemCanBeAdded return false and an answer
    // of 0 lets the listing go on; 1 is the default, so a warning stops the listing unless a test
    // changes the answer.
    int freeShippingAnswer = 1;
    int freightShippingAnswer = 1;
};

// Everything a validator reads besides the listing: category data of sites 0 and 77, accounts,
// preferences, a clock, pictures on disk and the recorded alerts.
class ValidatorTest : public ::testing::Test
{
protected:
    // m_clock is declared before m_clockInUse, so it is already constructed when the scoped clock
    // is bound to it here. Swapping their declarations would hand the scoped clock an
    // unconstructed object.
    ValidatorTest() : m_clockInUse(m_clock)
    {
        // Category 100 has no condition list and allows a reserve price; goodListing uses it, and
        // the reserve-price rows depend on the reserve being allowed.
        QMCategoryInfo plain = categoryWithConditions(100, std::nullopt);
        plain.reservePriceAllowed = true;
        // Category 200 demands a condition and offers only condition 1000, so a listing in it
        // fails until it chooses 1000.
        QMCategoryInfo needsCondition = categoryWithConditions(200, {{condition(1000, "New", 1)}});
        needsCondition.conditionRequired = true;
        // Both categories go to site 0 and site 77 because the sales-tax rows move the listing to
        // site 0 but keep category 100.
        for (qint64 site : {0, 77}) {
            m_categories->addCategory(site, plain);
            m_categories->addCategory(site, needsCondition);
        }
        // Category 300 has an attribute set with a required attribute.
        m_categories->addCategory(77, categoryWithConditions(300, std::nullopt));
        // Site 77 is marked as having complete data. The dependency test shows that clearing this
        // list turns the required-attribute check off.
        m_categories->completeSites << 77;
        // Category 300 on site 77 maps to attribute set 1785. That set holds attribute 25,
        // "Colour", with the required rule, so a listing in category 300 without a colour fails
        // "Attribute Validation Error".
        m_categories->setIDsOfCategory.insert({77, 300}, {1785});
        QMCategoryAttribute colour;
        colour.identifier = 25;
        colour.label = QStringLiteral("Colour");
        colour.validationRuleTypes = {QMCategoryAttribute::kRequiredRuleType};
        m_categories->attributeSets.insert({77, 1785}, {colour});

        // The default account has a token, so the token checks pass for goodListing. It has no
        // PayPal address yet.
        m_accounts->defaultAccount = QStringLiteral("seller");
        m_accounts->tokens.insert(QStringLiteral("seller"), QStringLiteral("token-of-seller"));
        // The install is global, which is why the destructor installs nullptr: a later test must
        // not reach this fixture's accounts after they are gone.
        QMAccountDataSource::install(m_accounts);
        // Rows and tests switch the picture service to provoke the picture alerts. This line and
        // the reset in the table loop put it back, because the preferences object outlives the
        // fixture.
        preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemEPS);
        m_validator.setDelegate(&m_delegate);
    }
    ~ValidatorTest() override { QMAccountDataSource::install(nullptr); }

    // The one shared preferences object; whatever a test sets here stays for later tests unless it
    // is set back.
    static QMPreferencesManager& preferences() { return QMPreferencesManager::sharedInstance(); }

    // A listing that passes every check: an auction on the German site.
    std::shared_ptr<QMEbayItem> goodListing() const
    {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(QStringLiteral("A"));
        item->setSiteID(77);
        item->setCurrency(7);
        // The title carries printf-style and positional placeholders. Messages built by
        // substituting into text more than once would alter it, so every expected message quotes
        // it exactly as set here.
        item->setTitle(QStringLiteral("Brass lamp %2$@ 100%d"));
        item->setCategory(100);
        item->setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
        item->setUseStartingBid(true);
        item->setMinimumBid(QStringLiteral("1.00"));
        item->setPaymentOptions({QStringLiteral("PayPalAccepted")});
        item->setLocation(QStringLiteral("Berlin"));
        item->setDuration(7);
        // This service is domestic option 1 (the index 0 of the setters). A test that adds another
        // service sees it named "option 2".
        item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("7701"), QStringLiteral("4.90"), false,
                                                                  QStringLiteral("0"));
        return item;
    }

    // Writes a small file named after number into the temporary directory and returns a picture
    // for that path, so the validator sees a picture that exists on disk and still has to be
    // uploaded. EXPECT_TRUE reports a failed open without stopping the test.
    std::shared_ptr<QMEbayImage> filePicture(int number) const
    {
        const QString path = m_xdg.path(QStringLiteral("picture%1.jpg").arg(number));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
        return std::make_shared<QMEbayImage>(path, QString());
    }

    // Members are destroyed in reverse order, so the validator and its delegate go before the
    // category data, the scoped clock and the temporary directory they may read.
    dw::test::TemporaryXdg m_xdg;
    dw::ManualClock m_clock;
    dw::ScopedClock m_clockInUse;
    ScopedCategoryData m_categories;
    std::shared_ptr<FakeAccounts> m_accounts = std::make_shared<FakeAccounts>();
    RecordingDelegate m_delegate;
    QMEbayItemValidator m_validator;
    // Records every alert the validator raises. answer(n) scripts the button index the next alert
    // returns, and clear() empties the record between rows.
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

// Each row changes one thing on a fresh good listing. The test then expects the row's pass flag,
// exactly the row's alert title (or none), and no delegate call, because verifying with false asks
// the delegate nothing.
TEST_F(ValidatorTest, EachCheckRefusesWithItsOwnAlertAndAGoodListingPasses)
{
    using Change = std::function<void(QMEbayItem&)>;
    struct Row
    {
        const char* name;
        Change change;
        const char* alert; // nullptr: no alert of the validator's own
        bool passes = false;
    };
    // Computed once from the fixture's clock before the rows run. The schedule row therefore gets
    // a start one second before the clock's present time.
    const QString earlier = QMEbayTimeManager::sharedInstance().ebayTimeStringFromLocalTime(m_clock.now().addSecs(-1));
    const Row rows[] = {
        {"good listing", [](QMEbayItem&) {}, nullptr, true},
        {"1 no title", [](QMEbayItem& i) { i.setTitle(QString()); }, "Missing Auction Title"},
        {"2 title too long", [](QMEbayItem& i) { i.setTitle(QString(81, u'x')); }, "Auction Title"},
        // eBay counts characters: an emoji is one, though it takes two UTF-16 units.
        {"2 a title of 80 characters, four of them emoji",
         [](QMEbayItem& i) { i.setTitle(QString(76, u'x') + QString(QStringLiteral("\U0001F4A1")).repeated(4)); },
         nullptr, true},
        {"2 a title of 81 characters, one of them an emoji",
         [](QMEbayItem& i) { i.setTitle(QString(80, u'x') + QStringLiteral("\U0001F4A1")); }, "Auction Title"},
        {"2 a subtitle of 55 characters",
         [](QMEbayItem& i) { i.setSubTitle(QString(54, u'x') + QStringLiteral("\U0001F4A1")); }, nullptr, true},
        {"2 a subtitle of 56 characters", [](QMEbayItem& i) { i.setSubTitle(QString(56, u'x')); }, "Auction Subtitle"},
        {"3 no category", [](QMEbayItem& i) { i.setCategory(0); }, "No Category Specified"},
        {"4 category gone", [](QMEbayItem& i) { i.setCategory(999); }, "Invalid Category"},
        {"5 second category gone", [](QMEbayItem& i) { i.setCategory2(999); }, "Invalid Second Category"},
        {"4 the category store of a newer version",
         [&](QMEbayItem&) {
             // With the store marked as newer and no categories left, the test expects the
             // newer-version alert instead of "Invalid Category". The reason the store gives no
             // category takes precedence over the plain lookup failure.
             m_categories->newerSites << 77;
             m_categories->categories.clear(); // a store it cannot read gives no category
         },
         "Category Data of a Newer Version"},
        {"4 no category store at all (never downloaded)",
         [&](QMEbayItem&) {
             // The same empty lookup, now for a site whose store is missing; the expected title
             // changes to the missing-data alert.
             m_categories->missingSites << 77;
             m_categories->categories.clear();
         },
         "Missing Category Data"},
        {"4 a damaged category store",
         [&](QMEbayItem&) {
             // Damaged and emptied. The next row keeps the categories and lets only the lookup
             // report damage, and expects the same title.
             m_categories->damagedSites << 77;
             m_categories->categories.clear();
         },
         "Damaged Category Data"},
        {"4 a category store a lookup finds damaged, kept", [&](QMEbayItem&) { m_categories->damagedOnLookup << 77; },
         "Damaged Category Data"},
        {"4 a category store another program holds", [&](QMEbayItem&) { m_categories->busySites << 77; },
         "Category Data Busy"},
        {"6 no description", [](QMEbayItem& i) { i.setItemDescriptionString(dw::StyledText()); },
         "Missing Auction Description"},
        {"6 the preview's filler as the description",
         [](QMEbayItem& i) { i.setItemDescriptionString(QMEbayItem::fillerDescription()); },
         "Missing Auction Description"},
        {"6 no description but a product",
         [](QMEbayItem& i) {
             // A listing tied to a product may have no description; only this flag differs from
             // the "no description" row.
             i.setItemDescriptionString(dw::StyledText());
             i.setListWithProductID(true);
         },
         nullptr, true},
        {"7a no price", [](QMEbayItem& i) { i.setUseStartingBid(false); }, "Missing Price Information"},
        {"7b starting bid 0", [](QMEbayItem& i) { i.setMinimumBid(QStringLiteral("0")); }, "Starting Bid"},
        {"7b starting bid empty", [](QMEbayItem& i) { i.setMinimumBid(QStringLiteral("")); }, "Starting Bid"},
        {"7c Buy It Now price empty", [](QMEbayItem& i) { i.setBuyItNow(true); }, "Buy It Now Price"},
        {"8 no payment options", [](QMEbayItem& i) { i.setPaymentOptions({}); }, "Missing Payment Options"},
        {"8 classified ad without payment options",
         [](QMEbayItem& i) {
             // A classified ad needs no payment options, while the same empty list on an auction
             // fails "Missing Payment Options".
             i.setPaymentOptions({});
             i.setListAsClassifiedAd(true);
         },
         nullptr, true},
        {"9 reserve equal to starting bid",
         [](QMEbayItem& i) {
             // A reserve of 1.00 equal to the 1.00 starting bid is refused, so the reserve must
             // exceed the starting bid.
             i.setUseReservePrice(true);
             i.setReservePrice(QStringLiteral("1.00"));
         },
         "Reserve price too low"},
        {"9 reserve with Buy It Now and no starting bid is not looked at",
         [](QMEbayItem& i) {
             // Without a starting bid, the reserve, switched on but left empty, is not examined,
             // and Buy It Now at 20 lets the listing pass.
             i.setUseStartingBid(false);
             i.setBuyItNow(true);
             i.setBuyItNowPrice(QStringLiteral("20"));
             i.setUseReservePrice(true);
         },
         nullptr, true},
        {"10 no location", [](QMEbayItem& i) { i.setLocation(QString()); }, "Incomplete Location"},
        {"10 ZIP code without city",
         [](QMEbayItem& i) {
             // A ZIP code alone satisfies the location check, just as a city alone does in the
             // good listing.
             i.setLocation(QString());
             i.setZipPostalCode(QStringLiteral("10115"));
         },
         nullptr, true},
        {"11 start in the past",
         [&](QMEbayItem& i) {
             // The check compares the scheduled start with the fixture's clock; the past-start
             // test covers the boundary cases.
             i.setUseScheduleTime(true);
             i.setEbayScheduleTime(earlier);
         },
         "eBay Start Time"},
        {"12 address gallery picture with pictures to upload",
         [&](QMEbayItem& i) {
             // A gallery picture given by address, next to a picture that still has to be
             // uploaded, is refused with "Image Error".
             auto gallery = QMEbayImage::imageWithURL(QStringLiteral("https://pictures.example/g.jpg"));
             gallery->setIsGalleryImage(true);
             i.setImages({gallery, filePicture(1)});
         },
         "Image Error"},
        {"13a sales tax without rate",
         [](QMEbayItem& i) {
             // The tax rows move the listing to site 0 in currency 1 and change the service of
             // option 1 along with the site. The test expects service IDs to be checked against
             // the listing's site, and the rows want only the tax alert.
             i.setSiteID(0);
             i.setCurrency(1);
             i.shippingOptions()->setIDForDomesticShippingService(QStringLiteral("1"), 0);
             i.setTaxStateOrSystem(QStringLiteral("CA"));
         },
         "Sales Tax Error"},
        {"13a tax table needs no rate",
         [](QMEbayItem& i) {
             // The tax-table value stands in for a state and needs no rate; the row before it,
             // with the state "CA", fails "Sales Tax Error".
             i.setSiteID(0);
             i.setCurrency(1);
             i.shippingOptions()->setIDForDomesticShippingService(QStringLiteral("1"), 0);
             i.setTaxStateOrSystem(QStringLiteral("__UseTaxTable__"));
         },
         nullptr, true},
        {"13b VAT without rate", [](QMEbayItem& i) { i.setUseVAT(true); }, "Missing VAT"},
        {"14 21 pictures for the free picture service",
         [&](QMEbayItem& i) {
             // With this picture service, 21 pictures fail and 20 pass; the limit lies between the
             // two rows. The loop resets the service before each row.
             preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemDunmerrowImageServer);
             QList<std::shared_ptr<QMEbayImage>> pictures;
             for (int n = 0; n < 21; ++n)
                 pictures << filePicture(n);
             i.setImages(pictures);
         },
         "Image Error"},
        {"14 20 pictures for the free picture service",
         [&](QMEbayItem& i) {
             preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemDunmerrowImageServer);
             QList<std::shared_ptr<QMEbayImage>> pictures;
             for (int n = 0; n < 20; ++n)
                 pictures << filePicture(n);
             i.setImages(pictures);
         },
         nullptr, true},
        {"15 MobileMe",
         [](QMEbayItem&) { preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemDotMac); },
         "MobileMe Error"},
        {"16 payment instructions too long", [](QMEbayItem& i) { i.setCheckoutInstructions(QString(501, u'x')); },
         "Payment Instructions too long"},
        {"16 payment instructions at the limit", [](QMEbayItem& i) { i.setCheckoutInstructions(QString(500, u'x')); },
         nullptr, true},
        {"17 required attribute without value", [](QMEbayItem& i) { i.setCategory(300); },
         "Attribute Validation Error"},
        {"18 no domestic service", [](QMEbayItem& i) { i.shippingOptions()->removeAllDomesticServices(); },
         "Required Domestic Shipping Service"},
        {"18 local pickup only",
         [](QMEbayItem& i) {
             // Local pickup alone satisfies the need for a domestic service that the row before it
             // fails.
             i.shippingOptions()->removeAllDomesticServices();
             i.shippingOptions()->setLocalPickupOnly(true);
         },
         nullptr, true},
        {"18 a domestic option whose service the site does not know",
         [](QMEbayItem& i) {
             // Added after 7701, so this unknown service is option 2; the test of its message pins
             // that number.
             i.shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("99999"), QStringLiteral("1"), false,
                                                                   QStringLiteral("0"));
         },
         "Unknown Shipping Service"},
        {"18 an international option whose service the site does not know",
         [](QMEbayItem& i) {
             // Ship-to locations make the international options part of what is sent. The amount
             // test shows that 57701 is known on site 77, so the unknown service here is "1".
             i.shippingOptions()->setShipToLocations({QStringLiteral("Worldwide")});
             i.shippingOptions()->addInternationalShippingServiceWithID(QStringLiteral("57701"), QStringLiteral("9"),
                                                                        false, QStringLiteral("0"));
             i.shippingOptions()->addInternationalShippingServiceWithID(QStringLiteral("1"), QStringLiteral("9"), false,
                                                                        QStringLiteral("0"));
         },
         "Unknown Shipping Service"},
        {"18 international options are not sent without ship-to locations",
         [](QMEbayItem& i) {
             // The same unknown service "1" passes when no ship-to location is set, since then no
             // international option is sent.
             i.shippingOptions()->addInternationalShippingServiceWithID(QStringLiteral("1"), QStringLiteral("9"), false,
                                                                        QStringLiteral("0"));
         },
         nullptr, true},
        {"18 local pickup sends no service",
         [](QMEbayItem& i) {
             // An unknown domestic service passes under local pickup, since then no domestic
             // service is sent.
             i.shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("99999"), QStringLiteral("1"), false,
                                                                   QStringLiteral("0"));
             i.shippingOptions()->setLocalPickupOnly(true);
         },
         nullptr, true},
        {"19 free shipping is not asked about when verifying",
         [](QMEbayItem& i) { i.shippingOptions()->setFee(QStringLiteral("0"), 0); }, nullptr, true},
        {"21 30 days with a starting bid", [](QMEbayItem& i) { i.setDuration(30); }, "Listing Duration"},
        {"21 good 'til cancelled with a starting bid", [](QMEbayItem& i) { i.setDuration(1000); }, "Listing Duration"},
        {"21 30 days as a classified ad",
         [](QMEbayItem& i) {
             // 30 days and duration 1000 fail with a starting bid; as a classified ad, 30 days
             // passes.
             i.setDuration(30);
             i.setListAsClassifiedAd(true);
         },
         nullptr, true},
        {"22 no condition where one is required", [](QMEbayItem& i) { i.setCategory(200); }, "Missing Condition"},
        {"22 condition chosen",
         [](QMEbayItem& i) {
             // 1000 is the only condition category 200 offers.
             i.setCategory(200);
             i.setConditionID(1000);
         },
         nullptr, true},
    };
    // Copy taken after the fixture has filled the store, so rows that clear the categories can
    // have them put back.
    const auto categories = m_categories->categories;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same state. The preferences singleton, the fake store's flag
        // lists and category map, the recorded alerts and the delegate's calls all outlive a row,
        // and any leftover would change what the next row sees.
        preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemEPS);
        m_categories->newerSites.clear();
        m_categories->busySites.clear();
        m_categories->damagedSites.clear();
        m_categories->damagedOnLookup.clear();
        m_categories->missingSites.clear();
        m_categories->categories = categories;
        m_alerts.clear();
        m_delegate.calls.clear();
        const auto item = goodListing();
        row.change(*item);
        // false: verify only, which is why the free-shipping row passes without the delegate being
        // asked.
        EXPECT_EQ(m_validator.itemCanBeAdded(*item, false), row.passes);
        // Exactly one alert with the row's title, or none at all. A second alert from another
        // check would fail the comparison.
        EXPECT_EQ(m_alerts.titles(), row.alert ? QStringList{QLatin1String(row.alert)} : QStringList());
        EXPECT_EQ(m_delegate.calls, QStringList());
    }
}

// eBay counts the whole page it is sent, design, pictures and footer with the seller's text, in
// characters (an emoji is one, not the two UTF-16 units a text holds); a page beyond its bound is
// refused before anything goes out, with its length, and the seller's text stays as it is.
TEST_F(ValidatorTest, ADescriptionPageBeyondEBaysBoundIsRefusedAndKept)
{
    // Converter that returns a fixed page whatever the description. The length the validator
    // measures is then the page's, not the seller's text.
    class Page final : public QMDescriptionHTMLConverter
    {
    public:
        explicit Page(QString page) : m_page(std::move(page)) {}
        QString htmlStringForAttributedString(const dw::StyledText&) const override { return m_page; }

    private:
        QString m_page;
    };
    // Removes the installed converter when the test ends. ASSERT_EQ leaves the test function
    // early, and the destructor still runs then.
    struct Uninstall
    {
        ~Uninstall() { QMDescriptionHTMLConverter::install(nullptr); }
    } uninstall;
    // The rows show the bound in use: one past it is told as 500001.
    constexpr qsizetype kBound = QMItemDescriptionSource::kMaximumEBayDescriptionLength;
    // This emoji is one character but two UTF-16 units. repeated(kBound) holds twice kBound units
    // yet passes, and one more emoji is told as 500001 characters.
    const QString emoji = QStringLiteral("\U0001F600");
    const struct
    {
        const char* name;
        QString page;
        const char* told; // the length the refusal names; null: the page passes
    } rows[] = {
        {"at the bound", QString(kBound, u'x'), nullptr},
        {"one beyond it", QString(kBound + 1, u'x'), "500001"},
        {"at the bound in emoji", emoji.repeated(kBound), nullptr},
        {"one emoji beyond it", emoji.repeated(kBound + 1), "500001"},
        {"far beyond it", QString(660000, u'x'), "660000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMDescriptionHTMLConverter::install(std::make_shared<Page>(row.page));
        m_alerts.clear();
        const auto item = goodListing();
        // A null told means the page passes, so the expected result is its negation.
        EXPECT_EQ(m_validator.itemCanBeAdded(*item, false), !row.told);
        if (!row.told) {
            EXPECT_TRUE(m_alerts.alerts().isEmpty());
            continue;
        }
        // ASSERT here ends the whole test, not only this row, when the title is wrong.
        ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Description too long")});
        EXPECT_TRUE(m_alerts.alerts().first().informativeText.contains(QLatin1String(row.told)))
            << qPrintable(m_alerts.alerts().first().informativeText);
        // The seller's description is left as set by goodListing even though the page built from
        // it was refused.
        EXPECT_EQ(item->itemDescriptionString().text(), QStringLiteral("Solid brass."));
    }
}

// The listing title holds placeholders, and the messages must show it unchanged. This proves that
// the title is put into each text once and not read again as a format.
TEST_F(ValidatorTest, TextsAreFilledInOnePass)
{
    const auto item = goodListing();
    // Duration 1000 with a starting bid fails; the whole message text is pinned.
    item->setDuration(1000);
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, false));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(
        m_alerts.alerts().first().informativeText,
        QStringLiteral("A duration of 30 days or “Good ’Til Canceled” is only supported for fixed price listings. "
                       "Please change the duration or remove the starting bid for auction “Brass lamp %2$@ "
                       "100%d”."));

    m_alerts.clear();
    item->setDuration(7);
    // 0.004 is refused. Only the start and the end of the message are pinned, so the text between
    // them is left unchecked.
    item->setMinimumBid(QStringLiteral("0.004"));
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, false));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_TRUE(m_alerts.alerts().first().informativeText.startsWith(
        QStringLiteral("Please enter a starting bid greater than 0.009000 ")));
    EXPECT_TRUE(
        m_alerts.alerts().first().informativeText.endsWith(QStringLiteral(" for auction “Brass lamp %2$@ 100%d”.")));

    m_alerts.clear();
    item->setMinimumBid(QStringLiteral("1"));
    // é is one character and one UTF-16 unit; 80 of them pass and 81 fail.
    item->setTitle(QString(80, u'é'));
    EXPECT_TRUE(m_validator.itemCanBeAdded(*item, false)) << "80 characters are allowed";
    item->setTitle(QString(81, u'é'));
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, false));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_TRUE(m_alerts.alerts().first().informativeText.endsWith(
        QStringLiteral("is too long. Please enter a title shorter than 80 characters.")));
}

// No money amount below zero reaches eBay, whichever way it came into the listing: typed in the
// window (stored as "-4.90"), a script's number, an older release's typing kept as typed ("-4,90"),
// in any of the listing's money fields. The alert names the field and what it holds; zero passes.
TEST_F(ValidatorTest, AnAmountBelowZeroIsRefusedNamingItsFieldWhateverItCameFrom)
{
    using Set = std::function<void(QMEbayItem&, const QString&)>;
    // The text as the row holds it, as an older release's document holds it.
    const auto row = [](QMEbayItem& i, const char* key, const QString& fee,
                        QMShippingScope scope = QMShippingScope::Domestic) {
        const auto& options = i.shippingOptions();
        if (scope == QMShippingScope::International)
            options->addInternationalShippingServiceWithID(QStringLiteral("57701"), QStringLiteral("0"), false,
                                                           QStringLiteral("0"));
        QVariantList rows = options->shippingServices(scope);
        QVariantMap first = rows.first().toMap();
        first.insert(QString::fromLatin1(key), fee);
        rows.first() = first;
        if (scope == QMShippingScope::International)
            options->setInternationalShippingServices(rows);
        else
            options->setDomesticShippingServices(rows);
    };
    // The first domestic service uses the fee (a further item's cost, a surcharge).
    const auto uses = [](QMEbayItem& i, const char* flag) {
        // Sets the boolean flag in the first domestic service, so that the fee the row writes is
        // one that service uses.
        QVariantList rows = i.shippingOptions()->domesticShippingServices();
        QVariantMap first = rows.first().toMap();
        first.insert(QString::fromLatin1(flag), true);
        rows.first() = first;
        i.shippingOptions()->setDomesticShippingServices(rows);
    };
    // Whether eBay is sent the field as the row leaves the listing: one it is not sent (the own cost,
    // a reserve not used, insurance) refuses no listing, since the window may offer nowhere to mend it.
    const struct
    {
        const char* label;
        Set set;
        // true: eBay is sent this field as the row leaves the listing, so a value below zero must
        // be refused. false: the field is not sent, and the test only expects no "Amount Below
        // Zero" alert.
        bool sent;
    } fields[] = {
        {"starting bid", [](QMEbayItem& i, const QString& v) { i.setMinimumBid(v); }, true},
        {"Buy It Now price",
         [](QMEbayItem& i, const QString& v) {
             // Buy It Now must be switched on for its price to be sent.
             i.setBuyItNow(true);
             i.setBuyItNowPrice(v);
         },
         true},
        {"reserve price",
         [](QMEbayItem& i, const QString& v) {
             i.setUseReservePrice(true);
             i.setReservePrice(v);
         },
         true},
        {"reserve price", [](QMEbayItem& i, const QString& v) { i.setReservePrice(v); }, false},
        // A listing that is no auction is sent the Buy It Now price alone: no starting bid, no reserve.
        {"starting bid",
         [](QMEbayItem& i, const QString& v) {
             // No starting bid and a Buy It Now of 5.00: the listing is no auction, so a starting
             // bid below zero is not sent.
             i.setUseStartingBid(false);
             i.setBuyItNow(true);
             i.setBuyItNowPrice(QStringLiteral("5.00"));
             i.setMinimumBid(v);
         },
         false},
        {"reserve price",
         [](QMEbayItem& i, const QString& v) {
             i.setUseStartingBid(false);
             i.setBuyItNow(true);
             i.setBuyItNowPrice(QStringLiteral("5.00"));
             i.setUseReservePrice(true);
             i.setReservePrice(v);
         },
         false},
        {"Buy It Now price", [](QMEbayItem& i, const QString& v) { i.setBuyItNowPrice(v); }, false},
        {"starting bid", // of a store listing, whose request carries no price of its own
         [](QMEbayItem& i, const QString& v) {
             // A store listing sends no starting bid.
             i.setUseStoreListing(true);
             i.setMinimumBid(v);
         },
         false},
        {"own cost", [](QMEbayItem& i, const QString& v) { i.setItemCost(v); }, false},
        {"best offers accepted from", [](QMEbayItem& i, const QString& v) { i.setAutoAcceptBestOfferPrice(v); }, false},
        {"best offers declined below", [](QMEbayItem& i, const QString& v) { i.setAutoDeclineBestOfferPrice(v); },
         false},
        {"deposit", // used, on a site other than eBay Motors, which alone takes one
         [](QMEbayItem& i, const QString& v) {
             // Site 77 takes no deposit, so even a deposit switched on is not sent.
             i.setUseDeposit(true);
             i.setDepositAmount(v);
         },
         false},
        {"deposit", [](QMEbayItem& i, const QString& v) { i.setDepositAmount(v); }, false},
        {"shipping cost of domestic shipping option 1",
         [&](QMEbayItem& i, const QString& v) { row(i, kQMShippingOptions_serviceFee, v); }, true},
        {"cost of each further item of domestic shipping option 1",
         [&](QMEbayItem& i, const QString& v) {
             row(i, kQMShippingOptions_serviceAdditionalFee, v);
             uses(i, kQMShippingOptions_useServiceAdditionalFee);
             // Quantity 3 makes the further item's cost part of the request; the next row, with
             // quantity 1, does not send it.
             i.setUseQuantity(true);
             i.setQuantity(3);
         },
         true},
        // A further item's cost where one item is sold, a flat cost where eBay calculates it: not sent.
        {"cost of each further item of domestic shipping option 1",
         [&](QMEbayItem& i, const QString& v) {
             row(i, kQMShippingOptions_serviceAdditionalFee, v);
             uses(i, kQMShippingOptions_useServiceAdditionalFee);
             i.setQuantity(1);
         },
         false},
        {"shipping cost of domestic shipping option 1",
         [&](QMEbayItem& i, const QString& v) {
             row(i, kQMShippingOptions_serviceFee, v);
             // With calculated shipping the flat shipping cost is not sent.
             i.shippingOptions()->setUsesCalculatedShipping(true);
         },
         false},
        // Used, but the site takes no surcharge for the service (site 77 takes none): not sent.
        {"surcharge of domestic shipping option 1",
         [&](QMEbayItem& i, const QString& v) {
             // The surcharge is used, but site 77 takes none, so it is not sent.
             row(i, kQMShippingOptions_surchargeFee, v);
             uses(i, kQMShippingOptions_useSurchargeFee);
         },
         false},
        {"surcharge of domestic shipping option 1", // one the service does not use
         [&](QMEbayItem& i, const QString& v) { row(i, kQMShippingOptions_surchargeFee, v); }, false},
        {"shipping cost of international shipping option 1",
         [&](QMEbayItem& i, const QString& v) {
             // International option 1 is 57701, added by row(); Worldwide makes it sent.
             row(i, kQMShippingOptions_serviceFee, v, QMShippingScope::International);
             i.shippingOptions()->setShipToLocations({QStringLiteral("Worldwide")});
         },
         true},
        {"shipping cost of international shipping option 1", // no ship-to locations: no service abroad is sent
         [&](QMEbayItem& i, const QString& v) {
             // The same fee without ship-to locations is not sent.
             row(i, kQMShippingOptions_serviceFee, v, QMShippingScope::International);
         },
         false},
        {"handling cost", [](QMEbayItem& i, const QString& v) { i.shippingOptions()->setPackagingHandlingCosts(v); },
         false},
        {"international handling cost",
         [](QMEbayItem& i, const QString& v) {
             i.shippingOptions()->setPackagingHandlingCosts(QMShippingScope::International, v);
         },
         false},
        {"insurance", [](QMEbayItem& i, const QString& v) { i.shippingOptions()->setInsuranceFee(v); }, false},
        {"international insurance",
         [](QMEbayItem& i, const QString& v) { i.shippingOptions()->setInsuranceFeeInternational(v); }, false},
    };
    // Each text is written into every field. The first four are below zero in different spellings,
    // including a comma decimal and a currency prefix. The test expects zero and "-0.001" not to
    // be refused as below zero.
    const struct
    {
        const char* source;
        const char* text;
        bool refused;
    } sources[] = {
        {"typed in the window, stored", "-4.90", true},
        {"a script's number, stored", "-0.01", true},
        {"an older release's typing", "-4,90", true},
        {"an older release's typing with its currency", "-EUR 1.234,50", true},
        {"zero", "0.00", false},
        {"a tiny amount below zero, which is none", "-0.001", false},
    };
    for (const auto& field : fields) {
        for (const auto& source : sources) {
            // The trace names the field, whether it is sent and the source, since the same label
            // appears in several rows.
            SCOPED_TRACE(std::string(field.label) + (field.sent ? ", sent, " : ", not sent, ") + source.source);
            m_alerts.clear();
            const auto item = goodListing();
            field.set(*item, QString::fromUtf8(source.text));
            const bool passed = m_validator.itemCanBeAdded(*item, false);
            // Here the test only rules out the below-zero alert and ignores passed. A zero price
            // is still refused by the price's own check.
            if (!source.refused || !field.sent) {
                // A price of zero is refused by the price's own check, never as below zero.
                EXPECT_FALSE(m_alerts.titles().contains(QStringLiteral("Amount Below Zero")));
                continue;
            }
            EXPECT_FALSE(passed);
            // The below-zero alert must be the only alert, so no other check may refuse the
            // listing first.
            ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Amount Below Zero")});
            // The message quotes the amount exactly as stored, e.g. "-EUR 1.234,50", not as
            // parsed.
            EXPECT_EQ(m_alerts.alerts().first().informativeText,
                      QStringLiteral("The ") + QLatin1String(field.label) +
                          QStringLiteral(" of auction “Brass lamp %2$@ 100%d” is “") + QString::fromUtf8(source.text) +
                          QStringLiteral("”, below zero. Please enter an amount of 0 or more."));
        }
    }
}

// Options are counted from 1, so the added service 99999 follows 7701 and is named option 2; the
// message also quotes the service ID.
TEST_F(ValidatorTest, UnknownShippingServiceNamesTheOption)
{
    const auto item = goodListing();
    item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("99999"), QStringLiteral("1"), false,
                                                              QStringLiteral("0"));
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, false));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts().first().informativeText,
              QStringLiteral("Domestic shipping option 2 of auction “Brass lamp %2$@ 100%d” names the shipping service "
                             "99999, which eBay does not offer on this site. Please choose another service for this "
                             "option."));
}

TEST_F(ValidatorTest, ScheduledStartMayNotLieInThePast)
{
    // The rows turn local times from the fixture's clock into eBay time strings, so each one sits
    // relative to the time the check compares against.
    auto& times = QMEbayTimeManager::sharedInstance();
    const auto item = goodListing();
    item->setUseScheduleTime(true);
    struct Row
    {
        const char* name;
        QString time;
        bool passes;
        const char* message;
    };
    // A start at the clock's present time is not in the past and passes.
    const Row rows[] = {
        {"now", times.ebayTimeStringFromLocalTime(m_clock.now()), true, nullptr},
        {"in an hour", times.ebayTimeStringFromLocalTime(m_clock.now().addSecs(3600)), true, nullptr},
        {"a second ago", times.ebayTimeStringFromLocalTime(m_clock.now().addSecs(-1)), false,
         "Please enter a start time for the eBay scheduler in the future (auction “Brass lamp %2$@ 100%d”)."},
        {"none", QString(), false,
         "Please enter a start time for the eBay scheduler for auction “Brass lamp %2$@ 100%d”."},
        {"unreadable", QStringLiteral("tomorrow"), false,
         "Please enter a start time for the eBay scheduler for auction “Brass lamp %2$@ 100%d”."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_alerts.clear();
        item->setEbayScheduleTime(row.time);
        // The scheduler check is called on its own. A missing time and an unreadable one give the
        // same message, while a time in the past gets the wording that asks for the future.
        EXPECT_EQ(m_validator.checkEbaySchedulerTimeForItem(*item), row.passes);
        if (row.message) {
            ASSERT_EQ(m_alerts.alerts().size(), 1);
            EXPECT_EQ(m_alerts.alerts().first().messageText, QStringLiteral("eBay Start Time"));
            EXPECT_EQ(m_alerts.alerts().first().informativeText, QString::fromUtf8(row.message));
        } else {
            EXPECT_TRUE(m_alerts.alerts().isEmpty());
        }
    }
    // With scheduling off, an empty time passes.
    item->setUseScheduleTime(false);
    item->setEbayScheduleTime(QString());
    EXPECT_TRUE(m_validator.checkEbaySchedulerTimeForItem(*item));
}

// true: listing, where the delegate is asked about free shipping. Setting a fee of 0.00 on option
// 1 makes the shipping free.
TEST_F(ValidatorTest, ShippingWarningsAskTheDelegateOnlyWhenListing)
{
    const auto item = goodListing();
    item->shippingOptions()->setFee(QStringLiteral("0.00"), 0);
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, true));
    // The warning comes from the delegate, not from the alert presenter.
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("freeShipping")});
    EXPECT_TRUE(m_alerts.alerts().isEmpty());

    m_delegate.calls.clear();
    // 0 lets the listing go on after the warning.
    m_delegate.freeShippingAnswer = 0;
    EXPECT_TRUE(m_validator.itemCanBeAdded(*item, true)) << "the user chose to go on";

    m_delegate.calls.clear();
    m_delegate.freeShippingAnswer = 1;
    // With this default set, the free-shipping question is no longer asked, and the answer of 1
    // left in place does not stop the listing.
    preferences().defaults().setBool(true, QStringLiteral("HideFreeShippingWarning"));
    EXPECT_TRUE(m_validator.itemCanBeAdded(*item, true));
    EXPECT_EQ(m_delegate.calls, QStringList()) << "switched off for good";

    // Freight shipping asks its own question, and only a delegate that has it.
    item->shippingOptions()->setIDForDomesticShippingService(QString::number(kQMFreightShippingServiceID), 0);
    m_delegate.calls.clear();
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, true));
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("freightShipping")});

    // Plain overrides only the free-shipping warning and the token and attribute panels, so the
    // base class's freight warning is used. The test expects the listing to go on then.
    struct Plain final : QMEbayItemValidatorDelegate
    {
        int displayFreeShippingWarningForItem(QMEbayItem&) override { return 1; }
        void displayTokenPanel() override {}
        void displayAttributePanelForItem(QMEbayItem&) override {}
    } plain;
    m_validator.setDelegate(&plain);
    EXPECT_TRUE(m_validator.itemCanBeAdded(*item, true));
}

TEST_F(ValidatorTest, SecondButtonsOpenTheDelegatesPanels)
{
    const auto item = goodListing();
    item->setCategory(300);
    // 1 picks the second button, "Show Attribute Panel", which makes the validator ask the
    // delegate for the attribute panel.
    m_alerts.answer(1);
    EXPECT_FALSE(m_validator.itemCanBeAdded(*item, false));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts().first().buttons,
              (QStringList{QStringLiteral("OK"), QStringLiteral("Show Attribute Panel")}));
    EXPECT_EQ(m_alerts.alerts().first().informativeText,
              QStringLiteral("You did not enter a required attribute. Please select a value for the attribute "
                             "“Colour”."));
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("attributePanel")});

    // A value for the attribute satisfies it.
    item->setAttributeSets(
        {{QStringLiteral("1785"),
          QVariantMap{
              {QStringLiteral("values"),
               QVariantMap{{QStringLiteral("25"), QVariantList{dw::archiveValue(std::make_shared<QMEbayAttributeValue>(
                                                      QStringLiteral("2"), QStringLiteral("Red")))}}}}}}});
    EXPECT_TRUE(m_validator.verifyRequiredAttributesForItem(*item));

    m_delegate.calls.clear();
    // The MobileMe picture service fails the listing. Answering with the second button opens the
    // delegate's picture-service preferences.
    preferences().setDefaultImageUploadingSystemTag(kQMImageUploadingSystemDotMac);
    m_alerts.answer(1);
    // A fresh listing in category 100, so the attribute check seen above does not refuse it first.
    EXPECT_FALSE(m_validator.itemCanBeAdded(*goodListing(), false));
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("imageServicePreferences")});
}

TEST_F(ValidatorTest, AttributesShownThroughADependencyAreRequiredOnlyWhenSwitchedOn)
{
    // Material (30) names a dependency on attribute 41 with value "7". Metal (41) is required but
    // only becomes visible through such a dependency.
    QMCategoryAttribute material;
    material.identifier = 30;
    material.label = QStringLiteral("Material");
    material.dependencies = {{41, QStringLiteral("7")}};
    QMCategoryAttribute metal;
    metal.identifier = 41;
    metal.label = QStringLiteral("Metal");
    metal.visibility = QMCategoryAttribute::kDependentVisibility;
    metal.validationRuleTypes = {QMCategoryAttribute::kRequiredRuleType};
    // Inserting under the same key replaces the fixture's set with Colour by Material and Metal.
    m_categories->attributeSets.insert({77, 1785}, {material, metal});
    const auto item = goodListing();
    item->setCategory(300);
    // Stores the chosen material as a map holding only its identifier, so each call replaces the
    // set's values.
    const auto choose = [&](const char* materialValue) {
        item->setAttributeSets(
            {{QStringLiteral("1785"),
              QVariantMap{
                  {QStringLiteral("values"),
                   QVariantMap{{QStringLiteral("30"), QVariantList{QVariantMap{{QStringLiteral("identifier"),
                                                                                QLatin1String(materialValue)}}}}}}}}});
    };
    // Value 8 does not match the dependency, so Metal stays hidden and its required rule is not
    // checked.
    choose("8");
    EXPECT_TRUE(m_validator.verifyRequiredAttributesForItem(*item)) << "another material: Metal stays hidden";
    choose("7");
    EXPECT_FALSE(m_validator.verifyRequiredAttributesForItem(*item));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Attribute Validation Error")});

    // Sites without complete data and categories without sets are not checked.
    m_categories->completeSites.clear();
    EXPECT_TRUE(m_validator.verifyRequiredAttributesForItem(*item));
}

TEST_F(ValidatorTest, AnAccountWithoutTokenFailsTheTokenCheck)
{
    // The default account "seller" has a token, so this passes without an alert.
    EXPECT_TRUE(m_validator.checkIfTokenExists());
    // The default account is known but has no token (the account manager names the first account
    // it knows as default, whether or not it has one).
    m_accounts->tokens.clear();
    // 0 picks the first button of the token alert, which opens the delegate's token panel.
    m_alerts.answer(0);
    EXPECT_FALSE(m_validator.checkIfTokenExists());
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts().first().messageText, QStringLiteral("Missing Token"));
    EXPECT_EQ(m_alerts.alerts().first().buttons,
              (QStringList{QStringLiteral("Authorize Quillmart"), QStringLiteral("Cancel")}));
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("tokenPanel")});

    m_alerts.clear();
    // An account without a token fails. None of the three calls here adds an alert, so the last
    // line sees an empty record.
    EXPECT_FALSE(m_validator.checkIfTokenExistsForAccountID(QStringLiteral("other"), false));
    m_accounts->tokens.insert(QStringLiteral("other"), QStringLiteral("t"));
    EXPECT_TRUE(m_validator.checkIfTokenExistsForAccountID(QStringLiteral("other"), false));
    m_accounts->defaultAccount.clear();
    // An empty account ID with no default account fails as well.
    EXPECT_FALSE(m_validator.checkIfTokenExistsForAccountID(QString(), false));
    EXPECT_TRUE(m_alerts.alerts().isEmpty());

    // A non-empty token passes. An empty one fails with a critical "Access Error" alert.
    EXPECT_TRUE(m_validator.checkToken(QStringLiteral("t"), true));
    EXPECT_FALSE(m_validator.checkToken(QString(), true));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts().first().messageText, QStringLiteral("Access Error"));
    EXPECT_EQ(m_alerts.alerts().first().style, dw::AlertRequest::Style::Critical);
}

TEST_F(ValidatorTest, PreferencesNeedATokenAndADefaultLocation)
{
    // With no default ZIP code in the preferences, the location alert is raised while the token is
    // present.
    EXPECT_FALSE(m_validator.verifyPreferenceSettings());
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Incomplete Location")});
    preferences().setDefaultZIPCode(QStringLiteral("10115"));
    EXPECT_TRUE(m_validator.verifyPreferenceSettings());

    m_alerts.clear();
    m_accounts->tokens.clear();
    // With the ZIP code set, clearing the tokens yields only the token alert.
    EXPECT_FALSE(m_validator.verifyPreferenceSettings());
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Missing Token")});
}

TEST_F(ValidatorTest, PreparingRecordsTheAccountAndItsPayPalAddress)
{
    const auto item = goodListing();
    // The account is recorded on the listing even when the call returns false. With the last
    // argument false no alert is raised; with true a PayPal listing without an address raises
    // "Missing PayPal Address".
    EXPECT_FALSE(m_validator.prepareItemForAddItem(*item, QStringLiteral("seller"), false));
    EXPECT_EQ(item->startedAccountID(), QStringLiteral("seller"));
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    EXPECT_FALSE(m_validator.prepareItemForAddItem(*item, QStringLiteral("seller"), true));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Missing PayPal Address")});

    m_accounts->payPal.insert(QStringLiteral("seller"), QStringLiteral("pay@seller.example"));
    // Once "seller" has an address, the call succeeds and copies the address onto the listing.
    EXPECT_TRUE(m_validator.prepareItemForAddItem(*item, QStringLiteral("seller"), true));
    EXPECT_EQ(item->payPalAddress(), QStringLiteral("pay@seller.example"));

    // Without PayPal among the payment options, the account "other", which has no PayPal address,
    // passes and is recorded.
    item->setPaymentOptions({QStringLiteral("MoneyXferAccepted")});
    EXPECT_TRUE(m_validator.prepareItemForAddItem(*item, QStringLiteral("other"), true));
    EXPECT_EQ(item->startedAccountID(), QStringLiteral("other"));
}
