#include "description/QMDescriptionGenerator.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDescriptionHTMLSanitizerForTesting.h"
#include "description/QMDesignTemplateManager.h"
#include "description/QMPreviewGenerator.h"
#include "description/QMPreviewImageCache.h"
#include "description/QMSanitizerAnswers.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMBJEBayItem.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMCountryDescriptionManager.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPendingPictureFiles.h"
#include "model/QMPreferencesManager.h"

#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMEbayImageTransformerTesting.h"

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"

#include "tests/support/TemporaryXdg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Attribute sets of one category: a set of two attributes, and a return-policy set that pages
// never show.
class FakeAttributes final : public QMCategoryDataSource
{
public:
    QMCategoryAnswer<std::optional<QMCategoryInfo>> categoryForCategoryID(qint64, qint64) const override
    {
        return QMCategoryAnswer<std::optional<QMCategoryInfo>>::answered(std::nullopt);
    }
    QMCategoryAnswer<bool> completeDataAvailableForSiteID(qint64) const override
    {
        return QMCategoryAnswer<bool>::answered(true);
    }
    QMCategoryAnswer<QList<qint64>> characteristicSetIDsForCategoryIDs(const QList<qint64>&, qint64) const override
    {
        return QMCategoryAnswer<QList<qint64>>::answered({10, 20});
    }
    QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>> sortedAttributesForAttributeSet(qint64 setID,
                                                                                                qint64) const override
    {
        using Answer = QMCategoryAnswer<std::optional<QList<QMCategoryAttribute>>>;
        QMCategoryAttribute brand;
        brand.identifier = 1;
        brand.label = QStringLiteral("Brand");
        QMCategoryAttribute model;
        model.identifier = 2;
        model.label = QStringLiteral("Model");
        model.labelVisible = false;
        QMCategoryAttribute returns;
        returns.identifier = 3;
        returns.label = QStringLiteral("Returns");
        if (setID == 20)
            return Answer::answered(QList<QMCategoryAttribute>{returns});
        return Answer::answered(QList<QMCategoryAttribute>{brand, model});
    }
    QMCategoryAnswer<QString> cachedCategoryPathForSiteID(qint64, qint64 categoryID) const override
    {
        return QMCategoryAnswer<QString>::answered(
            categoryID == 15230 ? QStringLiteral("Cameras & Photo \u203a Film Cameras") : QString());
    }
    QMCategoryAnswer<QString> characteristicSetNameForSetID(qint64 setID, qint64) const override
    {
        return QMCategoryAnswer<QString>::answered(setID == 10 ? QStringLiteral("Cameras")
                                                               : QStringLiteral("Camera Return Policy"));
    }
};

class PreviewGenerator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
        QMPreviewImageCache::sharedCache() = QMPreviewImageCache();
    }
    void TearDown() override { QMCategoryDataSource::install(nullptr); }

    QString picture(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QString path = m_xdg.path(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    std::shared_ptr<QMEbayItem> listing()
    {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(QStringLiteral("9C1D3A52-3E43-4C8E-9A4B-8E8F1D3B2A11"));
        item->setTitle(QStringLiteral("Rangefinder camera"));
        item->setImages({std::make_shared<QMEbayImage>(picture(QStringLiteral("front.png"), 1600, 1200), QString()),
                         std::make_shared<QMEbayImage>(picture(QStringLiteral("back.png"), 300, 200), QString()),
                         QMEbayImage::imageWithURL(QStringLiteral("https://pics.example/lens.jpg"))});
        return item;
    }

    // The generator of a page whose pictures' copies are all there: the first build asks the
    // workers for the copies it lacks, and the document builds the page again once they came.
    static std::shared_ptr<QMPreviewGenerator> settled(const std::shared_ptr<QMEbayItem>& item)
    {
        const auto first = QMPreviewGenerator::previewGeneratorForItem(item);
        bool ready = first->pictureCopiesPending() == 0;
        first->setPictureCopiesReadyHandler([&ready] { ready = true; });
        while (!ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return QMPreviewGenerator::previewGeneratorForItem(item);
    }

    // Merges a page template of our own (the user default the preferences read first).
    QString merge(const std::shared_ptr<QMEbayItem>& item, const QString& pageTemplate)
    {
        const QString path = m_xdg.path(QStringLiteral("page.html"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pageTemplate.toUtf8());
        file.close();
        dw::UserDefaults::standard().setObject(path, QStringLiteral("unencodedPreviewTemplatePath"));
        return QMPreviewGenerator::previewGeneratorForItem(item)->htmlPreview();
    }

    dw::test::TemporaryXdg m_xdg;
};

} // namespace

TEST_F(PreviewGenerator, PagePicturesAreScaledCopiesAndTheListingKeepsItsAddresses)
{
    auto item = listing();
    const auto generator = settled(item);
    const auto& pictures = item->images();

    const QString front = generator->pageAddressForPicture(*pictures.at(0));
    ASSERT_TRUE(QUrl(front).isLocalFile());
    const QString copy = QUrl(front).toLocalFile();
    EXPECT_NE(copy, pictures.at(0)->imageFilePath());
    EXPECT_TRUE(copy.startsWith(dw::paths::cachesFolder() + QStringLiteral("previews/")))
        << "kept for the next run, not in the temporary folder cleared at start";
    const QImage scaled(copy);
    EXPECT_LE(std::max(scaled.width(), scaled.height()), 500) << "the normal preview size";
    EXPECT_EQ(generator->pageAddressForPicture(*pictures.at(2)), QStringLiteral("https://pics.example/lens.jpg"));

    // The stored pictures are untouched: a document saved now keeps no preview address.
    EXPECT_TRUE(pictures.at(0)->imageURL().isEmpty());
    EXPECT_TRUE(pictures.at(1)->imageURL().isEmpty());
    EXPECT_EQ(generator->firstImage()->imageURL(), front);
    EXPECT_EQ(generator->valueForKey(QStringLiteral("firstImageURL")).toString(), front);
    EXPECT_EQ(generator->pictureForPageAddress(front), pictures.at(0));
    EXPECT_EQ(generator->pictureForPageAddress(QStringLiteral("https://pics.example/lens.jpg")), pictures.at(2));
    EXPECT_EQ(generator->pictureForPageAddress(QUrl::fromLocalFile(m_xdg.path(QStringLiteral("other.png"))).toString()),
              nullptr);

    // A second build reuses the copies.
    const auto again = QMPreviewGenerator::previewGeneratorForItem(item);
    EXPECT_EQ(again->pageAddressForPicture(*pictures.at(0)), front);
    EXPECT_EQ(QMPreviewImageCache::sharedCache().validImageIDs().size(), 2);
}

TEST_F(PreviewGenerator, ChangedPictureSizeMakesNewCopies)
{
    auto item = listing();
    auto& cache = QMPreviewImageCache::sharedCache();
    const QString normal = settled(item)->pageAddressForPicture(*item->images().at(0));
    const QSizeF normalSize = cache.lastSize();

    item->setPhotoDisplayType(2);
    const QString supersize = settled(item)->pageAddressForPicture(*item->images().at(0));
    EXPECT_NE(cache.lastSize(), normalSize);
    EXPECT_NE(supersize, normal);
    EXPECT_TRUE(cache.validImageIDs().isEmpty());
    EXPECT_EQ(cache.validSupersizeImageIDs().size(), 2);
    EXPECT_GT(QImage(QUrl(supersize).toLocalFile()).width(), QImage(QUrl(normal).toLocalFile()).width());

    item->setPhotoDisplayType(0);
    settled(item);
    EXPECT_TRUE(cache.validSupersizeImageIDs().isEmpty());
    EXPECT_EQ(cache.validImageIDs().size(), 2);
}

TEST_F(PreviewGenerator, CacheForgetsCopiesOfRemovedOrVanishedPictures)
{
    auto item = listing();
    auto& cache = QMPreviewImageCache::sharedCache();
    const QString first = settled(item)->pageAddressForPicture(*item->images().at(0));

    cache.removeValidImageID(QStringLiteral("/not/held.png"));
    cache.setLastSize(cache.lastSize());
    EXPECT_EQ(cache.validImageIDs().size(), 2) << "an equal size and an unknown ID change nothing";

    cache.removeValidImageID(item->images().at(0)->imageFilePath());
    const QString remade = settled(item)->pageAddressForPicture(*item->images().at(0));
    EXPECT_EQ(remade, first) << "asked for again, the copy kept for the same bytes and size serves";

    // A copy whose file was cleared away is made again.
    ASSERT_TRUE(QFile::remove(QUrl(remade).toLocalFile()));
    const QString again = settled(item)->pageAddressForPicture(*item->images().at(0));
    EXPECT_TRUE(QFileInfo::exists(QUrl(again).toLocalFile()));

    cache.invalidateImageIDsForItem(*item);
    EXPECT_TRUE(cache.validImageIDs().isEmpty());
}

// Building the page made every picture's copy on the main thread, which held a document of camera
// pictures for seconds. The page now shows a placeholder for each picture whose copy workers are
// making, under an address of its own that still leads to the picture, and one for a picture
// whose file is still being written, without waiting for the file; nothing is decoded here.
TEST_F(PreviewGenerator, PicturesShowPlaceholdersUntilTheirCopiesAreMadeOffTheMainThread)
{
    auto item = listing();
    bool written = false;
    const auto files = std::make_shared<QMPendingPictureFiles>(1, [&written] { written = true; });
    auto waiting = std::make_shared<QMEbayImage>();
    waiting->setPendingFile(files, 0);
    auto pictures = item->images();
    pictures << waiting;
    item->setImages(pictures);
    const int decodedHere = QMEbayImageTransformerTesting::picturesDecodedOnMainThread();

    const auto first = QMPreviewGenerator::previewGeneratorForItem(item);
    EXPECT_EQ(first->pictureCopiesPending(), 2);
    EXPECT_EQ(first->picturesWaitingForFiles(), 1);
    EXPECT_FALSE(written) << "the page does not wait for a file being written";
    QSet<QString> addresses;
    for (const int index : {0, 1, 3}) {
        const QString address = first->pageAddressForPicture(*pictures.at(index));
        EXPECT_TRUE(address.contains(QStringLiteral("PicturePending.svg#"))) << address.toStdString();
        EXPECT_EQ(first->pictureForPageAddress(address), pictures.at(index));
        addresses.insert(address);
    }
    EXPECT_EQ(addresses.size(), 3) << "each placeholder has an address of its own";
    EXPECT_EQ(first->pageAddressForPicture(*pictures.at(2)), QStringLiteral("https://pics.example/lens.jpg"));
    // The page loads one placeholder file for them all (each address of its own is a picture of
    // its own to the web engine) and keeps each one's address beside it.
    const QString page = first->htmlPreview();
    for (const QString& address : std::as_const(addresses)) {
        EXPECT_TRUE(page.contains(QStringLiteral("data-qv-address=\"%1\"").arg(address))) << address.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("src=\"%1\"").arg(address))) << address.toStdString();
    }

    bool ready = false;
    first->setPictureCopiesReadyHandler([&ready] { ready = true; });
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waiting->setImageFilePath(picture(QStringLiteral("late.png"), 640, 480));
    const auto second = QMPreviewGenerator::previewGeneratorForItem(item);
    EXPECT_EQ(second->pictureCopiesPending(), 1) << "only the picture whose file came late is asked for";
    EXPECT_TRUE(QUrl(second->pageAddressForPicture(*pictures.at(0))).isLocalFile());
    EXPECT_FALSE(second->pageAddressForPicture(*pictures.at(0)).contains(QStringLiteral("PicturePending")));
    EXPECT_EQ(QMEbayImageTransformerTesting::picturesDecodedOnMainThread(), decodedHere);
}

// The placeholders' addresses are found in the finished page as the merge escaped them: with a
// quote or an ampersand in the resources' path (a home such as /home/d'arcy) they matched nothing,
// and every placeholder loaded a file of its own again.
TEST_F(PreviewGenerator, PlaceholdersShareTheirFileWhateverTheResourcesPathHolds)
{
    const QString folder = m_xdg.path(QStringLiteral("d'arcy & \"co\""));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(dw::paths::resourcesFolder(), folder + QStringLiteral("/resources")));
    const dw::test::ScopedEnv resources("QV_RESOURCES_DIR", (folder + QStringLiteral("/resources")).toUtf8());

    auto item = listing();
    const auto generator = QMPreviewGenerator::previewGeneratorForItem(item);
    ASSERT_EQ(generator->pictureCopiesPending(), 2);
    const QString page = generator->htmlPreview();
    EXPECT_GE(page.count(QStringLiteral("data-qv-address=")), 2) << "each waiting picture shows the shared file";
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("src=\"[^\"]*PicturePending\\.svg#"))))
        << "no placeholder loads its own address";
    bool ready = false;
    generator->setPictureCopiesReadyHandler([&ready] { ready = true; });
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A page of camera pictures was made again once their copies came, the seller watching it load
// twice. Each copy now takes its placeholder's place in the page made, once: its address leads to
// the picture and the placeholder's to nothing. A picture whose file is still being written waits
// for its file and then for its copy.
TEST_F(PreviewGenerator, EachCopyTakesItsPlaceholdersPlaceOnceItIsMade)
{
    auto item = listing();
    const auto files = std::make_shared<QMPendingPictureFiles>(1, [] {});
    auto waiting = std::make_shared<QMEbayImage>();
    waiting->setPendingFile(files, 0);
    auto pictures = item->images();
    pictures << waiting;
    item->setImages(pictures);

    const auto page = QMPreviewGenerator::previewGeneratorForItem(item);
    const QString placeholder = page->pageAddressForPicture(*pictures.at(0));
    QList<std::shared_ptr<QMEbayImage>> made;
    bool ready = false;
    page->setPictureCopyMadeHandler([&made](const std::shared_ptr<QMEbayImage>& picture) { made << picture; });
    page->setPictureCopiesReadyHandler([&ready] { ready = true; });
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(made.size(), 2);
    EXPECT_TRUE(made.contains(pictures.at(0)) && made.contains(pictures.at(1)));

    const auto taken = page->takeMadeCopy(*pictures.at(0));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->first, placeholder);
    EXPECT_TRUE(QUrl(taken->second).isLocalFile());
    EXPECT_FALSE(taken->second.contains(QStringLiteral("PicturePending"))) << taken->second.toStdString();
    EXPECT_EQ(page->pictureForPageAddress(taken->second), pictures.at(0));
    EXPECT_EQ(page->pictureForPageAddress(placeholder), nullptr);
    EXPECT_EQ(page->pageAddressForPicture(*pictures.at(0)), taken->second);
    EXPECT_FALSE(page->takeMadeCopy(*pictures.at(0))) << "a copy is handed over once";
    EXPECT_FALSE(page->takeMadeCopy(*pictures.at(2))) << "an address picture shows itself";
    EXPECT_FALSE(page->takeMadeCopy(*waiting)) << "nothing is there of a file being written";
    EXPECT_TRUE(page->takeMadeCopy(*pictures.at(1)));
    EXPECT_EQ(page->placeholdersShown(), 1);

    waiting->setImageFilePath(picture(QStringLiteral("late.png"), 640, 480));
    EXPECT_FALSE(page->takeMadeCopy(*waiting)) << "its copy is not made yet";
    bool copied = false;
    QMPreviewGenerator::prepareCopyOfPicture(*item, *waiting, [&copied] { copied = true; });
    while (!copied)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto late = page->takeMadeCopy(*waiting);
    ASSERT_TRUE(late);
    EXPECT_EQ(page->pictureForPageAddress(late->second), waiting);
    EXPECT_EQ(page->placeholdersShown(), 0);
    EXPECT_EQ(page->picturesWaitingForFiles(), 0);
    EXPECT_EQ(page->madeCopies().size(), 3);
}

TEST_F(PreviewGenerator, ListingWithoutPicturesHasNoFirstPicture)
{
    auto item = listing();
    item->setImages({});
    const auto generator = QMPreviewGenerator::previewGeneratorForItem(item);
    EXPECT_EQ(generator->firstImage(), nullptr);
    EXPECT_FALSE(generator->valueForKey(QStringLiteral("firstImageURL")).isValid());
    EXPECT_EQ(merge(item, QStringLiteral("[[if firstImageURL]]picture[[else]]none[[endif]]")), QStringLiteral("none"));
}

// A shared listing takes no dropped pictures: the page gives its pictures no drop zone.
TEST_F(PreviewGenerator, ASharedListingsPicturesHaveNoDropZone)
{
    auto shared = std::make_shared<QMBJEBayItem>();
    shared->takeValuesFromItem(*listing());
    shared->setUniqueID(QStringLiteral("7D1E5A40-2B3C-4D5E-8F60-718293A4B5C6"));
    const QString page = QStringLiteral("[[imageStartElement]]|[[imageEndElement]]");
    EXPECT_EQ(merge(shared, page), QStringLiteral("|"));
    EXPECT_EQ(merge(listing(), page), QString::fromLatin1(kQMDescriptionDropableImageStartElement) +
                                          QStringLiteral("|") +
                                          QString::fromLatin1(kQMDescriptionDropableImageEndElement));
}

TEST_F(PreviewGenerator, PageTextsAndPlainFieldsAreHTMLText)
{
    QMCategoryDataSource::install(std::make_shared<FakeAttributes>());
    auto item = listing();
    item->setTitle(QStringLiteral("Caf\u00e9 <b>lamp</b> & \"shade\""));
    item->setCategory(15230);
    EXPECT_EQ(merge(item, QStringLiteral("[[QMItem_specifics]]|[[QMHelp_&_Contact]]|[[itemTitle]]|[[itemSubTitle]]|"
                                         "[[primaryCategoryPath]]|[[secondaryCategoryPath]]")),
              QStringLiteral("Item specifics|Help &amp; Contact|Caf&#233; &lt;b&gt;lamp&lt;/b&gt; &amp; "
                             "&quot;shade&quot;||Cameras &amp; Photo &#8250; Film Cameras|"));
}

// The shipping rows are the services as eBay is sent them: domestic first, each by its name, every
// amount with the currency the listing goes out in and two decimals; the cost of each further item
// shows only where eBay is sent one (several items and a service that asks for it), so no row ends
// in a currency without an amount.
TEST_F(PreviewGenerator, ShippingRowsDomesticFirstEachServiceNamedWithItsCost)
{
    const QString spacer =
        QStringLiteral("<td><img width=\"20\" height=\"1\" src=\"https://pics.ebaystatic.com/aw/pics/s.gif\"></td>");
    const auto row = [&](const QString& cells) -> QString {
        return QStringLiteral("<tr>") + cells + QStringLiteral("</tr>");
    };
    const auto cell = [&](const QString& text) -> QString {
        return QStringLiteral("<td valign=\"top\">") + text + QStringLiteral("</td>") + spacer;
    };
    struct Case
    {
        const char* name;
        int site;
        int currency;
        int quantity; // 0: no quantity
        QString expected;
    };
    const QString ground = cell(QStringLiteral("UPS Ground"));
    const QString worldwide = cell(QStringLiteral("UPS Worldwide Express Plus"));
    const QString paket = cell(QStringLiteral("DHL Paket"));
    const QString paketInternational = cell(QStringLiteral("DHL Paket International"));
    const Case cases[] = {
        {"one item", 0, 1, 0,
         row(ground + cell(QStringLiteral("US Dollar 4.50"))) +
             row(worldwide + cell(QStringLiteral("US Dollar 19.00")))},
        {"three items: the further cost where the service asks for it", 0, 1, 3,
         row(ground + cell(QStringLiteral("US Dollar 4.50")) + cell(QStringLiteral("+ US Dollar 1.00"))) +
             row(worldwide + cell(QStringLiteral("US Dollar 19.00")))},
        {"the quantity flag with one item", 0, 1, 1,
         row(ground + cell(QStringLiteral("US Dollar 4.50"))) +
             row(worldwide + cell(QStringLiteral("US Dollar 19.00")))},
        {"a currency the site does not use shows the site's", 77, 1, 3,
         row(paket + cell(QStringLiteral("Euro 4.50")) + cell(QStringLiteral("+ Euro 1.00"))) +
             row(paketInternational + cell(QStringLiteral("Euro 19.00")))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto item = listing();
        item->setSiteID(test.site);
        item->setCurrency(test.currency);
        item->setUseQuantity(test.quantity > 0);
        item->setQuantity(test.quantity);
        auto options = std::make_shared<QMItemShippingOptions>();
        const bool german = test.site == 77;
        options->addDomesticShippingServiceWithID(german ? QStringLiteral("7701") : QStringLiteral("1"),
                                                  QStringLiteral("4.5"), true, QStringLiteral("1"));
        options->addInternationalShippingServiceWithID(german ? QStringLiteral("57701") : QStringLiteral("50001"),
                                                       QStringLiteral("19"), false, QStringLiteral("5"));
        item->setShippingOptions(options);
        EXPECT_EQ(merge(item, QStringLiteral("[[shippingOptions]]")), test.expected);
    }
}

// Payment methods show by the names the seller picks them by, not by eBay's codes, and only those
// eBay is sent: a method the listing's site does not take (one of another site, after a change of
// site, or one no site knows) stays out of the request and of the page.
TEST_F(PreviewGenerator, PaymentMethodsByNameAsSent)
{
    auto item = listing();
    item->setSiteID(77);
    item->setPaymentOptions({QStringLiteral("MOCashiers"), QStringLiteral("MoneyXferAccepted"),
                             QStringLiteral("PayPalAccepted"), QStringLiteral("SomethingNew")});
    EXPECT_EQ(merge(item, QStringLiteral("[[foreach payment paymentOptionNames]][[payment]]|[[endforeach]]")),
              QStringLiteral("PayPal|Bank transfer|"));
    item->setSiteID(0);
    EXPECT_EQ(merge(item, QStringLiteral("[[foreach payment paymentOptionNames]][[payment]]|[[endforeach]]")),
              QStringLiteral("PayPal|Money order/Cashier&#39;s check|"));
}

// The location and its country are the ones eBay is sent: every send gives the listing the
// preferences' location defaults, so the page shows them before the first send as after it,
// whatever an older save left in the listing, and the listing itself is not changed by being shown.
// The country is the location's, not the site's name.
TEST_F(PreviewGenerator, TheLocationAndItsCountryAreTheOnesSent)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    const auto& countries = QMCountryDescriptionManager::sharedInstance();
    preferences.setDefaultLocation(QStringLiteral("York"));
    preferences.setDefaultCountryID(countries.countryIDForCountryAbb(QStringLiteral("US")).toLongLong());
    const QString germany = countries.countryIDForCountryAbb(QStringLiteral("DE"));
    const struct
    {
        const char* name;
        const char* location;
    } rows[] = {
        {"the listing holds another location", "Leeds"},
        {"the listing holds none", ""},
    };
    const QString page = QStringLiteral("[[itemLocation]]|[[item.location]]|[[itemCountry]]");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = listing();
        item->setSiteID(77);
        item->setLocation(QString::fromUtf8(row.location));
        item->setCountryID(germany);
        EXPECT_EQ(merge(item, page), QStringLiteral("York|York|United States"));
        EXPECT_EQ(item->location(), QString::fromUtf8(row.location)) << "the listing is only shown";
        EXPECT_EQ(item->countryID(), germany);
        preferences.copyLocationDefaultsToItem(*item); // what a send does
        EXPECT_EQ(merge(item, page), QStringLiteral("York|York|United States"));
    }
}

TEST_F(PreviewGenerator, ItemSpecificsAreTwoColumnRows)
{
    QMCategoryDataSource::install(std::make_shared<FakeAttributes>());
    auto item = listing();
    item->setCategory(15230);
    auto value = [](const QString& name, const QString& display) {
        auto chosen = std::make_shared<QMEbayAttributeValue>(QStringLiteral("1"), name);
        chosen->setDisplayName(display);
        return dw::archiveValue(chosen);
    };
    item->setAttributeSets(
        {{QStringLiteral("10"),
          QVariantMap{
              {QStringLiteral("values"),
               QVariantMap{{QStringLiteral("1"), QVariantList{value(QStringLiteral("leica"), QStringLiteral("Leica"))}},
                           {QStringLiteral("2"), QVariantList{value(QStringLiteral("M3"), QString())}}}}}},
         {QStringLiteral("20"),
          QVariantMap{{QStringLiteral("values"),
                       QVariantMap{{QStringLiteral("3"), QVariantList{value(QStringLiteral("30"), QString())}}}}}}});
    item->setCustomItemSpecifics({{QStringLiteral("Film"), QStringLiteral("35mm")},
                                  {QStringLiteral("Era"), QStringLiteral("1950s")},
                                  {QStringLiteral("Case"), QStringLiteral("<leather>")}});

    const QVariantList sets = QMPreviewGenerator::previewGeneratorForItem(item)->attributeSets();
    ASSERT_EQ(sets.size(), 2) << "the return-policy set is never shown; custom specifics come last";
    const QVariantMap cameras = sets.at(0).toMap();
    EXPECT_EQ(cameras.value(QStringLiteral("name")), QStringLiteral("Cameras"));
    const QVariantList rows = cameras.value(QStringLiteral("rows")).toList();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap row = rows.at(0).toMap();
    EXPECT_EQ(row.value(QStringLiteral("leftRow")).toMap().value(QStringLiteral("name")), QStringLiteral("Brand:"));
    EXPECT_EQ(row.value(QStringLiteral("leftRow")).toMap().value(QStringLiteral("value")), QStringLiteral("Leica"));
    EXPECT_EQ(row.value(QStringLiteral("rightRow")).toMap().value(QStringLiteral("name")), QStringLiteral(""));
    EXPECT_EQ(row.value(QStringLiteral("rightRow")).toMap().value(QStringLiteral("value")), QStringLiteral("M3"));

    const QVariantMap custom = sets.at(1).toMap();
    EXPECT_EQ(custom.value(QStringLiteral("name")), QStringLiteral(" "));
    const QVariantList customRows = custom.value(QStringLiteral("rows")).toList();
    ASSERT_EQ(customRows.size(), 2);
    const QVariantMap last = customRows.at(1).toMap();
    EXPECT_EQ(last.value(QStringLiteral("rightRow")),
              QVariant(QVariantMap{{QStringLiteral("name"), QStringLiteral(" ")},
                                   {QStringLiteral("value"), QStringLiteral(" ")}}))
        << "an odd number of entries ends with the blank filler";
    EXPECT_TRUE(merge(item, QStringLiteral("[[foreach s attributeSets]][[foreach r s.rows]][[r.leftRow.value]];"
                                           "[[endforeach]][[endforeach]]"))
                    .contains(QStringLiteral("&lt;leather&gt;")));
}

// The page composed here with its parses put off to another thread (as the document window makes
// it) is the very page made at once, in a few rounds: this thread parses nothing, and the other
// parses what a page made at once parses, nothing more (a text waiting for an answer still to come
// is not parsed for nothing). Rows: descriptions the sanitizer rewrites, with placeholders, styled
// text, with and without a design, each with a footer not seen before.
TEST_F(PreviewGenerator, APageWhoseParsesRunOnAnotherThreadIsThePageMadeAtOnce)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.defaults().setBool(true, QStringLiteral("includeFooterInDescription"));
    dw::TextAttributes bold;
    bold.font = dw::TextFont{QStringLiteral("Helvetica"), 12, true, false};
    const struct
    {
        const char* name;
        dw::StyledText description;
        bool styled;
        const char* design;
    } rows[] = {
        {"misnested", dw::StyledText(QStringLiteral("<p><b>Brass <i>lamp</b> shade</i></p><div>open")), false, ""},
        {"misnested in a design", dw::StyledText(QStringLiteral("<p><b>Brass <i>lamp</b> shade</i></p>")), false,
         "com.quillmart.design.harbour-blue"},
        {"placeholders in a design", dw::StyledText(QStringLiteral("<p>[[item.title]] from <b>[[item.location]]</p>")),
         false, "com.quillmart.design.classic-linen"},
        {"styled text", dw::StyledText(QStringLiteral("Brass lamp\nshade"), bold), true, ""},
        {"empty description", dw::StyledText(), false, ""},
    };
    int row = 0;
    for (const auto& [name, description, styled, design] : rows) {
        SCOPED_TRACE(name);
        // A footer of its own for every row, so that none is remembered from an earlier one.
        preferences.setDefaultFooterString(QStringLiteral("<p>Thanks from <b>[[item.location]] %1</p>").arg(++row));
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(QStringLiteral("5D0E2B7A-61C4-4B1E-8F6A-2C9D4E7B%1").arg(row, 4, 10, QLatin1Char('0')));
        item->setTitle(QStringLiteral("Brass lamp"));
        // The location every send gives the listing.
        preferences.setDefaultLocation(QStringLiteral("Leeds"));
        item->setItemDescriptionString(description);
        item->setConvertDescriptionToHTML(styled);
        item->setUseDesignTemplate(*design != 0);
        item->setDesignTemplateIdentifier(QString::fromLatin1(design));
        const auto generator = QMPreviewGenerator::previewGeneratorForItem(item);

        QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
        const quint64 parsedHere = QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread();
        QMSanitizerAnswers answers;
        quint64 parsedThere = 0;
        int rounds = 0;
        QString page;
        while ((page = generator->htmlPreview(answers)).isNull() && rounds++ < 8) {
            ASSERT_TRUE(answers.hasQuestions());
            std::thread([&answers, &parsedThere] {
                answers.answerQuestions();
                parsedThere += QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread();
            }).join();
        }
        EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread(), parsedHere)
            << "parsed on the composing thread";
        EXPECT_LE(rounds, 3);

        QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions();
        const QString atOnce = generator->htmlPreview();
        EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread() - parsedHere, parsedThere)
            << "parsed as often";
        EXPECT_TRUE(page == atOnce) << "the same page";
        EXPECT_TRUE(page.contains(QStringLiteral("<p>Thanks from <b>Leeds %1</b></p>").arg(row)));
    }
}
