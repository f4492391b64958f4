// The settings pane's presenter on a bare pane, without a document or a window: the listing's
// changes show in the pane, the seller's edits go into the listing (and only those), and the
// pane's choices are the business rules' for the listing's site and categories.

#include "../model/FakeCategoryData.h"

#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "shell/QMPreferencesManager+QMBExtensions.h"
#include "tests/support/TemporaryXdg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Tag that stands in the duration pop-up and in a listing's duration for the site's "GTC" key. The
// choices test appends it after the sorted day counts, so it is always the pop-up's last tag when
// a site has that key.
constexpr int kGoodTilCancelled = 1000;

// Members are built in declaration order before the constructor body runs. The temporary XDG
// directories come first, then the faked category data, then the pane, then the controller.
// m_controller takes &m_pane in its initializer, so m_pane must stay declared above it.
class SettingsPaneController : public ::testing::Test
{
protected:
    // Each test starts with the same setup: defaults registered, three categories on site 0, and a
    // standard listing attached, connected and shown in the pane. The listing starts marked
    // unchanged.
    SettingsPaneController()
    {
        // The defaults go into dw::UserDefaults::standard() after m_xdg is already constructed. A
        // false result fails the test but setup goes on.
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // Site 0's categories: two with conditions that overlap in "New", one without any.
        m_categories->addCategory(
            0, categoryWithConditions(10, {{condition(1000, "New", 0), condition(3000, "Used", 2)}}));
        // Category 20 shares condition 1000 "New" with category 10. Listed under both, the
        // condition pop-up keeps only that common entry.
        m_categories->addCategory(
            0, categoryWithConditions(20, {{condition(1500, "New other", 1), condition(1000, "New", 0)}}));
        // With std::nullopt instead of a condition list, the pop-up shows only "Not available" for
        // this category.
        m_categories->addCategory(0, categoryWithConditions(30, std::nullopt));
        m_item = newItem();
        // The order matters: the item is attached first, then the pane's signals are connected,
        // then the pane is filled from the item.
        m_controller.setItem(m_item);
        m_controller.connectSettingsPane();
        m_controller.updateInterfaceForItem();
        // Filling the pane may have touched the flag, so it is cleared last. Tests that check
        // wasChanged() then see only their own edits.
        m_item->setWasChanged(false);
    }

    // Gives a fresh listing built from the shared preferences. The new-listing test uses it for a
    // second, separate listing.
    static std::shared_ptr<QMEbayItem> newItem()
    {
        return QMBPreferences::standardEbayItemPlain(QMPreferencesManager::sharedInstance());
    }

    // Gathers each entry's item data in pop-up order. Tests compare it element by element with an
    // expected QList<QVariant>.
    static QList<QVariant> tags(const QComboBox* popup)
    {
        QList<QVariant> all;
        for (int i = 0; i < popup->count(); ++i)
            all << popup->itemData(i);
        return all;
    }
    static QStringList texts(const QComboBox* popup)
    {
        QStringList all;
        for (int i = 0; i < popup->count(); ++i)
            all << popup->itemText(i);
        return all;
    }
    // Reads the option ID stored under Qt::UserRole in each row. The result has the same shape as
    // the QVariantList overload below, so the pane's rows compare directly with the business
    // logic's lists.
    static QStringList optionIDs(const QListWidget* list)
    {
        QStringList ids;
        for (int i = 0; i < list->count(); ++i)
            ids << list->item(i)->data(Qt::UserRole).toString();
        return ids;
    }
    // Takes each option map's "OptionID" value. A missing key gives an empty string in its place.
    static QStringList optionIDs(const QVariantList& options)
    {
        QStringList ids;
        for (const QVariant& option : options)
            ids << option.toMap().value(QStringLiteral("OptionID")).toString();
        return ids;
    }
    // The seller picks the entry with the tag, as a click in the pop-up does.
    static void choose(QComboBox* popup, const QVariant& tag)
    {
        // A missing tag makes ASSERT_GE return from choose only, not from the calling test, so
        // that row's later expectations still run and report.
        const int index = popup->findData(tag);
        ASSERT_GE(index, 0) << tag.toString().toStdString();
        popup->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt reserves for user choices. It is
        // emitted by hand so the controller reacts as it would to a click.
        Q_EMIT popup->activated(index);
    }
    QString siteServiceID(qsizetype index) const
    {
        // Returns the ServiceID of the index-th domestic service for the listing's current site.
        // An index past the end gives an empty string through the QVariant defaults, which callers
        // assert against.
        return QMSiteDescriptionManager::sharedInstance()
            .domesticShippingServicesForSiteID(QString::number(m_item->siteID()))
            .value(index)
            .toMap()
            .value(QStringLiteral("ServiceID"))
            .toString();
    }

    dw::test::TemporaryXdg m_xdg;
    ScopedCategoryData m_categories;
    QMBSettingsPane m_pane;
    // The controller is built on the pane, which must already exist, as the member order ensures.
    QMBSettingsPaneController m_controller{&m_pane};
    std::shared_ptr<QMEbayItem> m_item;
};

} // namespace

// The rows change one shared listing in turn, so the changes add up. No update call is made
// between a change and its check: the pane must follow the listing by observation alone.
TEST_F(SettingsPaneController, ListingChangesShowInThePaneWithoutComingBack)
{
    QMBSettingsPane& pane = m_pane;
    m_item->setCategory(10);
    // Category 10 offers condition 3000 "Used", which the condition row needs in the pop-up.
    m_controller.updateInterfaceAfterCategoryChange();
    const struct
    {
        const char* name;
        std::function<void(QMEbayItem&)> change;
        std::function<void()> expect;
    } rows[] = {
        {"title", [](QMEbayItem& item) { item.setTitle(QStringLiteral("Brass lamp")); },
         [&] { EXPECT_EQ(pane.titleLineEdit->text(), QStringLiteral("Brass lamp")); }},
        // The spin box cannot show 0; what it shows must not go back into the listing.
        {"no quantity", [](QMEbayItem& item) { item.setQuantity(0); },
         [&] {
             // The listing keeps 0 while the spin box shows 1. If the shown value were written
             // back, the second expectation would fail.
             EXPECT_EQ(pane.quantitySpinBox->value(), 1);
             EXPECT_EQ(m_item->quantity(), 0);
         }},
        {"buy it now", [](QMEbayItem& item) { item.setBuyItNow(true); },
         [&] {
             EXPECT_TRUE(pane.buyItNowCheckBox->isChecked());
             EXPECT_TRUE(pane.buyItNowLineEdit->isEnabled());
         }},
        {"product",
         [](QMEbayItem& item) {
             item.setProductID(QStringLiteral("99"));
             item.setPrefilledProductTitle(QStringLiteral("Desk lamp"));
         },
         [&] {
             EXPECT_EQ(pane.productField->text(), QStringLiteral("Desk lamp"));
             EXPECT_TRUE(pane.removeProductButton->isEnabled());
         }},
        {"condition", [](QMEbayItem& item) { item.setConditionID(3000); },
         [&] { EXPECT_EQ(pane.conditionPopup->currentText(), QStringLiteral("Used")); }},
        {"duration", [](QMEbayItem& item) { item.setDuration(kGoodTilCancelled); },
         [&] { EXPECT_EQ(pane.durationPopup->currentData().toInt(), kGoodTilCancelled); }},
        // A listing without a currency of its site goes out in the site's: the pane says which.
        {"no currency", [](QMEbayItem& item) { item.setCurrency(0); },
         [&] { EXPECT_EQ(pane.currencyField->text(), QStringLiteral("US Dollar")); }},
        {"counter", [](QMEbayItem& item) { item.setCounterType(2); },
         [&] { EXPECT_EQ(pane.counterTypePopup->currentData().toInt(), 2); }},
        {"shipping",
         [](QMEbayItem& item) {
             auto options = std::make_shared<QMItemShippingOptions>();
             options->setLocalPickupOnly(true);
             item.setShippingOptions(options);
         },
         [&] {
             // Local pickup only is not simple shipping, so the pane switches to the summary tab.
             EXPECT_EQ(pane.shippingOptionsTabView->currentIndex(), 1);
             EXPECT_EQ(pane.shippingSummaryField->text(), m_item->shippingOptions()->summary());
         }},
    };
    // SCOPED_TRACE labels any failure with the row's name.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change(*m_item);
        row.expect();
    }
    // These values were set by earlier rows and are checked after every later row has also
    // refreshed the pane. A write-back from filling any field would show up here.
    EXPECT_EQ(m_item->title(), QStringLiteral("Brass lamp")) << "filling the pane wrote nothing back";
    EXPECT_EQ(m_item->conditionID(), 3000);
    EXPECT_EQ(m_item->duration(), kGoodTilCancelled);
}

// A seller who finished the first start without the category data learns where a category is
// chosen that the site has none yet, and how to get it; once its store is there the field says
// what it usually says.
TEST_F(SettingsPaneController, ASiteWithoutCategoryDataSaysSoWhereACategoryIsChosen)
{
    // A fresh listing has category 0, and no category store exists yet in the temporary
    // directories.
    ASSERT_EQ(m_item->category(), 0);
    EXPECT_EQ(m_pane.categoryField->text(),
              QStringLiteral("No category data for this eBay site yet: “Choose…” gets it."));

    // QFile::open creates the file but not missing parent folders, so the folder is made first. An
    // empty store file is enough for the field to change its text.
    ASSERT_TRUE(QDir().mkpath(SQCategoriesDatabase::categoriesFolderPath()));
    QFile store(SQCategoriesDatabase::storePathForSiteID(m_item->siteID()));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    // Creating a file notifies nothing, so the category fields are refreshed explicitly.
    m_controller.updateCategoryPathFieldsForItem(m_item);
    EXPECT_EQ(m_pane.categoryField->text(), QStringLiteral("Category not set"));
}

// Names from eBay's data, product search and the seller's files may look like markup: the pane
// shows them as the text they are (drawn as markup, a picture they named would be read from disk).
TEST_F(SettingsPaneController, NamesThatLookLikeMarkupShowAsText)
{
    const QString markup = QStringLiteral("<b>Lamp</b> <img src=\"/etc/hostname\">");
    m_item->setProductID(QStringLiteral("99"));
    m_item->setPrefilledProductTitle(markup);
    // The file name carries markup and lives under the temp folder. Only its path is used, and the
    // file itself is never created.
    m_item->setImages(
        {std::make_shared<QMEbayImage>(QDir::tempPath() + QStringLiteral("/<b>lamp</b>.jpg"), QString())});
    m_controller.updatePicturesList();
    EXPECT_EQ(m_pane.productField->text(), markup);
    EXPECT_EQ(m_pane.productField->textFormat(), Qt::PlainText);
    ASSERT_EQ(m_pane.picturesListView->count(), 1);
    // What a tooltip shows: Qt reads it as markup when it looks like markup.
    const QString tip = m_pane.picturesListView->item(0)->toolTip();
    QTextDocument shown;
    // The same test Qt uses for tooltips: text that looks like markup is parsed as HTML. The plain
    // text that comes out must be the exact path.
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    EXPECT_EQ(shown.toPlainText(), m_item->images().first()->imageFilePath()) << tip.toStdString();
}

TEST_F(SettingsPaneController, ANewListingIsFollowedInPlaceOfTheOld)
{
    // The old listing is kept alive so that its later change can still fire. Any change that
    // reached the pane would then be caught.
    const auto old = m_item;
    m_item = newItem();
    m_controller.setItem(m_item);
    m_controller.updateInterfaceForItem();

    // The pane no longer follows the old listing, so its title stays out of the line edit.
    old->setTitle(QStringLiteral("Old title"));
    EXPECT_NE(m_pane.titleLineEdit->text(), QStringLiteral("Old title"));
    m_item->setTitle(QStringLiteral("New title"));
    EXPECT_EQ(m_pane.titleLineEdit->text(), QStringLiteral("New title"));

    // The seller's edits go to the listing shown.
    m_pane.titleLineEdit->selectAll();
    // selectAll first makes the typed text replace the title instead of adding to it.
    QTest::keyClicks(m_pane.titleLineEdit, QStringLiteral("Typed"));
    EXPECT_EQ(m_item->title(), QStringLiteral("Typed"));
    EXPECT_EQ(old->title(), QStringLiteral("Old title"));
}

TEST_F(SettingsPaneController, TheSellersEditsGoIntoTheListing)
{
    QMBSettingsPane& pane = m_pane;
    m_item->setCategory(10);
    m_controller.updateInterfaceAfterCategoryChange();
    // The first domestic service for site 0 is the one that turning domestic shipping on is
    // expected to pick.
    const QString firstService = siteServiceID(0);
    ASSERT_FALSE(firstService.isEmpty());
    // Empty shipping options start domestic shipping off. Rows then turn it on, set a fee and turn
    // it off, each building on the one before.
    m_item->setShippingOptions(std::make_shared<QMItemShippingOptions>());
    const struct
    {
        const char* name;
        std::function<void()> edit;
        std::function<void()> expect;
        // Only counter and shipping edits are expected to mark the listing changed or emit
        // listingMarkedChanged.
        bool marksChanged; // besides what the listing's own observers make of the change
    } rows[] = {
        {"title typed",
         [&] {
             pane.titleLineEdit->clear();
             QTest::keyClicks(pane.titleLineEdit, QStringLiteral("Lamp"));
         },
         [&] { EXPECT_EQ(m_item->title(), QStringLiteral("Lamp")); }, false},
        {"quantity", [&] { pane.quantitySpinBox->setValue(4); },
         [&] {
             EXPECT_EQ(m_item->quantity(), 4);
             EXPECT_TRUE(m_item->useQuantity());
         },
         false},
        {"condition", [&] { choose(pane.conditionPopup, 1000); }, [&] { EXPECT_EQ(m_item->conditionID(), 1000); },
         false},
        {"duration", [&] { choose(pane.durationPopup, kGoodTilCancelled); },
         [&] { EXPECT_EQ(m_item->duration(), kGoodTilCancelled); }, false},
        {"counter", [&] { choose(pane.counterTypePopup, 3); }, [&] { EXPECT_EQ(m_item->counterType(), 3); }, true},
        {"payment option",
         [&] {
             ASSERT_GT(pane.paymentOptionsTableView->count(), 0);
             pane.paymentOptionsTableView->item(0)->setCheckState(Qt::Checked);
         },
         [&] {
             // Checking the first row's box must leave exactly that option ID, taken from the
             // controller's allowed list, in the listing.
             EXPECT_EQ(m_item->paymentOptions(), QStringList{optionIDs(m_controller.allowedPaymentOptions()).first()});
         },
         false},
        {"domestic shipping on", [&] { pane.domesticShippingCheckBox->setChecked(true); },
         [&] {
             const auto options = m_item->shippingOptions();
             ASSERT_EQ(options->domesticShippingServiceCount(), 1);
             EXPECT_EQ(options->idOfDomesticShippingServiceAtIndex(0), firstService);
             EXPECT_TRUE(pane.domesticShippingFeeLineEdit->isEnabled());
         },
         true},
        {"domestic fee",
         [&] {
             // As the seller types it: a field only shown is not read again.
             pane.domesticShippingFeeLineEdit->setText(QStringLiteral("3.5"));
             // QLineEdit::setText clears the modified flag. Setting it again makes the field look
             // typed into, so the controller reads it on editingFinished.
             pane.domesticShippingFeeLineEdit->setModified(true);
             Q_EMIT pane.domesticShippingFeeLineEdit->editingFinished();
         },
         [&] {
             // Read as typed amounts are, with or without the registered transformer.
             const QString fee = QStringLiteral("3.50");
             // The typed "3.5" is stored and shown as "3.50". The same text goes back into the
             // field.
             EXPECT_EQ(m_item->shippingOptions()->feeForDomesticShippingServiceAtIndex(0), fee);
             EXPECT_EQ(pane.domesticShippingFeeLineEdit->text(), fee);
         },
         true},
        {"domestic shipping off", [&] { pane.domesticShippingCheckBox->setChecked(false); },
         [&] {
             EXPECT_EQ(m_item->shippingOptions()->domesticShippingServiceCount(), 0);
             EXPECT_FALSE(pane.domesticShippingFeeLineEdit->isEnabled());
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag is reset and a new spy is made for each row, so each row's result is measured
        // on its own.
        m_item->setWasChanged(false);
        QSignalSpy marked(&m_controller, &QMBSettingsPaneController::listingMarkedChanged);
        row.edit();
        row.expect();
        // The signal and the listing's flag must agree with the row: both present or both absent.
        EXPECT_EQ(!marked.isEmpty(), row.marksChanged);
        EXPECT_EQ(m_item->wasChanged(), row.marksChanged);
    }
}

TEST_F(SettingsPaneController, ChoicesAreTheBusinessRulesForSiteAndCategories)
{
    // A URL-based gallery picture used by the rows that list with one. No file is read for it.
    auto gallery = std::make_shared<QMEbayImage>();
    gallery->setIsURLBased(true);
    gallery->setImageURL(QStringLiteral("https://pictures.example/lamp.jpg"));
    gallery->setIsGalleryImage(true);
    const struct
    {
        const char* name;
        int site;
        int category;
        int category2;
        bool galleryPicture;
        QStringList conditions; // the pop-up's entries
    } rows[] = {
        {"one category",
         0,
         10,
         0,
         false,
         {QStringLiteral("Do not use"), QStringLiteral(""), QStringLiteral("New"), QStringLiteral("Used")}},
        {"both categories offer New",
         0,
         10,
         20,
         true,
         {QStringLiteral("Do not use"), QStringLiteral(""), QStringLiteral("New")}},
        {"a category without conditions", 0, 30, 0, false, {QStringLiteral("Not available")}},
        {"site 3 with a gallery picture", 3, 0, 0, true, {QStringLiteral("Not available")}},
        {"site 77", 77, 0, 0, false, {QStringLiteral("Not available")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets site, both categories and pictures, then refills the whole pane. Rows
        // therefore do not depend on one another.
        m_item->setSiteID(row.site);
        m_item->setCategory(row.category);
        m_item->setCategory2(row.category2);
        m_item->setImages(row.galleryPicture ? QList<std::shared_ptr<QMEbayImage>>{gallery}
                                             : QList<std::shared_ptr<QMEbayImage>>{});
        m_controller.updateInterfaceForItem();

        EXPECT_EQ(texts(m_pane.conditionPopup), row.conditions);
        // The condition pop-up is enabled only when it has a real choice, meaning more than its
        // one fallback entry.
        EXPECT_EQ(m_pane.conditionPopup->isEnabled(), row.conditions.size() > 1);
        // Allowed enhancements come from the business rules for the listing as it now stands. Both
        // the pane's list and the controller's own list must match them in order.
        const QStringList upgrades = optionIDs(QMEBayBussinessLogic::allowedListingEnhancementsForItem(*m_item));
        EXPECT_EQ(optionIDs(m_pane.listingEnhancementsTableView), upgrades);
        EXPECT_EQ(optionIDs(m_controller.allowedListingEnhancements()), upgrades);
        const QStringList payments = optionIDs(QMEBayBussinessLogic::allowedPaymentOptionsForItem(*m_item));
        EXPECT_FALSE(payments.isEmpty());
        EXPECT_EQ(optionIDs(m_pane.paymentOptionsTableView), payments);

        // The site's durations by day count, "Good 'Til Cancelled" last; the listing's is chosen.
        QList<QVariant> durations;
        bool goodTilCancelled = false;
        for (const QString& key :
             QMSiteDescriptionManager::sharedInstance().itemDurationForSiteID(QString::number(row.site)).keys()) {
            // "GTC" has no day count, so it is held back here. It is appended as kGoodTilCancelled
            // after the sort.
            if (key == QLatin1String("GTC"))
                goodTilCancelled = true;
            else
                durations << key.toInt();
        }
        // Keys are strings, so their own order would put "10" before "3". Sorting by toInt() gives
        // 1, 3, 5, 7, 10, 30.
        std::sort(durations.begin(), durations.end(),
                  [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
        if (goodTilCancelled)
            durations << kGoodTilCancelled;
        // Without this check, an empty expected list could match an empty pop-up.
        ASSERT_FALSE(durations.isEmpty());
        EXPECT_EQ(tags(m_pane.durationPopup), durations);
        // The pop-up's current entry must carry the listing's own duration as its tag.
        EXPECT_EQ(m_pane.durationPopup->currentData(), QVariant(m_item->duration()));

        // The currency the listing goes out in: a dollar listing on another site is sent in its own.
        const QHash<int, QString> sentIn = {
            {0, QStringLiteral("US Dollar")}, {3, QStringLiteral("Pound Sterling")}, {77, QStringLiteral("Euro")}};
        // Maps each row's site to the currency name the field must show, whatever currency the
        // listing itself holds.
        EXPECT_EQ(m_pane.currencyField->text(), sentIn.value(row.site));
    }
}

// Filling the pane never changes the listing's values on its own: a duration or a shipping service
// the site does not offer stays until the seller is told of it (the listing's fitting, at open),
// so that an Undo of that fitting stays undone however often the pane is filled again.
TEST_F(SettingsPaneController, ValuesTheSiteDoesNotOfferAreShownAndKept)
{
    // Site 0 offers 1, 3, 5, 7, 10 and 30 days and "Good 'Til Cancelled", not 2 or 4 days.
    QMPreferencesManager::sharedInstance().setDefaultAuctionDuration(7);
    // Four days is not among site 0's durations, yet filling the pane must keep it.
    m_item->setDuration(4);
    // Adds an international service with the given ID, which must also survive the refill.
    m_item->shippingOptions()->addInternationalShippingServiceWithID(QStringLiteral("57701"), QStringLiteral("31"),
                                                                     false, QStringLiteral("0"));
    m_controller.updateInterfaceForItem();
    EXPECT_EQ(m_item->duration(), 4);
    // No entry matches 4, so the pop-up selects nothing rather than some other duration.
    EXPECT_EQ(m_pane.durationPopup->currentIndex(), -1) << "none of the site's durations is chosen";
    EXPECT_EQ(m_item->shippingOptions()->internationalShippingServiceCount(), 1);
    // An international service is not simple shipping, so the summary tab is shown.
    EXPECT_EQ(m_pane.shippingOptionsTabView->currentIndex(), 1) << "the summary shows the service";
}

TEST_F(SettingsPaneController, OnlySimpleShippingHasThePanesOwnControls)
{
    // The service at index 1 is used, not the first one, so a pane that merely defaulted to index
    // 0 would fail the index check.
    const QString service = siteServiceID(1);
    ASSERT_FALSE(service.isEmpty());
    const struct
    {
        const char* name;
        std::function<void(QMItemShippingOptions&)> make;
        int tab; // 0: the pane's controls, 1: the summary
        bool domestic;
    } rows[] = {
        {"no service", [](QMItemShippingOptions&) {}, 0, false},
        {"one domestic service",
         [&](QMItemShippingOptions& options) {
             options.addDomesticShippingServiceWithID(service, QStringLiteral("4.90"), false, QStringLiteral("0"));
         },
         0, true},
        {"two domestic services",
         [&](QMItemShippingOptions& options) {
             options.addDomesticShippingServiceWithID(service, QStringLiteral("4.90"), false, QStringLiteral("0"));
             options.addDomesticShippingServiceWithID(siteServiceID(0), QStringLiteral("9"), false,
                                                      QStringLiteral("0"));
         },
         1, false},
        {"calculated", [](QMItemShippingOptions& options) { options.setUsesCalculatedShipping(true); }, 1, false},
        {"local pickup only", [](QMItemShippingOptions& options) { options.setLocalPickupOnly(true); }, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets fresh options. Setting them on the listing alone must update the pane,
        // with no explicit refresh.
        auto options = std::make_shared<QMItemShippingOptions>();
        row.make(*options);
        m_item->setShippingOptions(options);
        EXPECT_EQ(m_pane.shippingOptionsTabView->currentIndex(), row.tab);
        // On the summary tab the pane's own shipping controls do not apply, so only the summary
        // text is compared.
        if (row.tab == 1) {
            EXPECT_EQ(m_controller.currentItemShippingSummary(), options->summary());
            continue;
        }
        EXPECT_EQ(m_pane.domesticShippingCheckBox->isChecked(), row.domestic);
        EXPECT_EQ(m_controller.currentItemDomesticShippingEnabled(), row.domestic);
        EXPECT_EQ(m_pane.domesticServicePopup->isEnabled(), row.domestic);
        if (row.domestic) {
            EXPECT_EQ(m_pane.domesticServicePopup->currentData().toString(), service);
            EXPECT_EQ(m_controller.currentItemDomesticServiceIndex(), 1);
            // The fee is shown as QMEbayItem::formatMoneyValue formats "4.90", not as the raw
            // string stored.
            EXPECT_EQ(m_pane.domesticShippingFeeLineEdit->text(),
                      QMEbayItem::formatMoneyValue(QStringLiteral("4.90")).toString());
        }
    }
}
