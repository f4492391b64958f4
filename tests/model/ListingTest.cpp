/*
 * Tests QMEbayItem as a whole: its field table and defaults, setters that normalise prices and tax
 * or clear caches, change signals, sale records, shipping rows set by key, and the RTF-backed
 * description with its filler. It also covers archiving every field, deep copy, taking values from
 * another item, and the debug description. Helpers in the anonymous namespace set the log level
 * and the money transformer for one test's scope and undo them on exit, because both are
 * process-wide. sampleValue and roundTrip let one test set every field by key, archive the item
 * and compare each field after reading it back.
 */
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayMoneyTransformer.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMYTVideo.h"
#include "platform/core/ConsoleLogForTesting.h"

#include "DWKit/QMLog.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/ValueTransformer.h"
#include "platform/text/RtfCodec.h"
#include "tests/support/TemporaryXdg.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Sets log level 2 for a test that expects a logged message. The destructor resets the cached
// level so later tests read it afresh.
struct ScopedLogging
{
    ScopedLogging() { QMSetLogLevel(2); }
    ~ScopedLogging() { QMResetCachedLogLevel(); }
};

// Registers the money transformer for one test, as the application does at start.
struct ScopedMoneyTransformer
{
    ScopedMoneyTransformer() { QMEbayMoneyTransformer::registerTransformer(); }
    ~ScopedMoneyTransformer()
    {
        // Installing nullptr under the transformer's name means later tests again see price
        // setters that keep text as typed.
        dw::ValueTransformer::setValueTransformer(nullptr, QMEbayMoneyTransformer::transformerName());
    }
};

std::shared_ptr<QMEbayItem> readBack(const QByteArray& data)
{
    // Registered before every read, so a test can call this without any setup.
    QMEbayItem::registerArchiveClasses();
    QString error;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
    // A failed read records a failure with the unarchiver's error text and returns nullptr rather
    // than aborting, so callers ASSERT on the result.
    EXPECT_TRUE(root) << error.toStdString();
    return root ? dw::archivedObjectCast<QMEbayItem>(*root) : nullptr;
}

std::shared_ptr<QMEbayItem> roundTrip(const std::shared_ptr<QMEbayItem>& item)
{
    // Wraps the item as an archive value, writes it as the root object and decodes the bytes
    // again.
    return readBack(dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(item)));
}

// A value for a field that differs from every default, by the field table's type.
QVariant sampleValue(const QMEbayItemField& field)
{
    const QString& type = field.type;
    const QString& name = field.name;
    if (type == QLatin1String("text"))
        return name == QLatin1String("taxOrVatPercent") ? QStringLiteral("19.500") : QStringLiteral("text ") + name;
    if (type == QLatin1String("amount"))
        return QStringLiteral("12.34");
    if (type == QLatin1String("flag"))
        return true;
    if (type == QLatin1String("int"))
        return int(7 + name.size());
    if (type == QLatin1String("texts"))
        return QStringList{name, QStringLiteral("second")};
    if (type == QLatin1String("data"))
        return name.toUtf8();
    if (type == QLatin1String("map"))
        return QVariantMap{{name, QVariantList{QStringLiteral("v"), 3}}};
    if (type == QLatin1String("list"))
        return QVariantList{QVariantMap{{QStringLiteral("nameAndUserID"), name}}};
    if (type == QLatin1String("object"))
        return QVariantMap{{QStringLiteral("preference"), name}};
    // A fixed UTC instant keeps the comparison independent of the clock and the local time zone.
    if (type == QLatin1String("date"))
        return QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    if (type == QLatin1String("styled")) {
        dw::TextAttributes bold;
        // Gives the text attributes, not just characters, so the round trip has styling to carry.
        bold.font = dw::TextFont{QStringLiteral("Helvetica"), 14, true, false};
        return QVariant::fromValue(dw::StyledText(QStringLiteral("Solid oak lamp"), bold));
    }
    if (type == QLatin1String("pictures")) {
        auto picture = QMEbayImage::imageWithURL(QStringLiteral("https://i.example/lamp.jpg"));
        // Set so the round-trip test can check that the gallery flag survives.
        picture->setIsGalleryImage(true);
        return QVariantList{dw::objectValue(picture)};
    }
    if (type == QLatin1String("shipping")) {
        auto options = std::make_shared<QMItemShippingOptions>();
        // One domestic service at fee "4.50", which the round-trip test reads back through
        // feeForFirstDomesticShippingService.
        options->addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("4.50"), false,
                                                  QStringLiteral("0"));
        return dw::archiveValue(options);
    }
    if (type == QLatin1String("videos")) {
        auto video = std::make_shared<QMYTVideo>();
        video->setTitle(QStringLiteral("Lamp at night"));
        video->setDefaultMedia(QMYTMedia::mediaWithUrl(QStringLiteral("https://v.example/1"),
                                                       QStringLiteral("video/mp4"), QStringLiteral("18")));
        return QVariantList{dw::archiveValue(video)};
    }
    // A type with no case here fails the test by name instead of passing silently.
    ADD_FAILURE() << "no sample for type " << type.toStdString();
    return {};
}

} // namespace

TEST(Listing, FieldTableHasEveryFieldOnce)
{
    const auto& fields = QMEbayItem::fields();
    // The table has 126 fields, all with distinct names. Of these, 117 have archive mode "key" or
    // "step".
    EXPECT_EQ(fields.size(), 126);
    QSet<QString> names;
    int written = 0;
    for (const QMEbayItemField& field : fields) {
        names.insert(field.name);
        // Adding the bool to the int counts one for each field whose mode is "key" or "step".
        written += field.archive == QLatin1String("key") || field.archive == QLatin1String("step");
    }
    EXPECT_EQ(names.size(), 126);
    // Beside these the listing writes "counter", the RTF and, in documents, the styled description.
    EXPECT_EQ(written, 117);
}

TEST(Listing, ANewListingStartsWithItsDefaults)
{
    QMEbayItem item;
    // A new item starts as templateItem, with no pictures and no started IDs, handling time 1, 48
    // hours to deposit and 7 days to full payment. It is unchanged and has a null ID and minimum
    // bid.
    EXPECT_EQ(item.state(), QStringLiteral("templateItem"));
    EXPECT_TRUE(item.images().isEmpty());
    EXPECT_TRUE(item.startedAuctionItemIDs().isEmpty());
    ASSERT_TRUE(item.shippingOptions());
    EXPECT_EQ(item.shippingOptions()->shippingType(), 1);
    EXPECT_EQ(item.dispatchTimeMax(), 1);
    EXPECT_EQ(item.hoursToDeposit(), 48);
    EXPECT_EQ(item.daysToFullPayment(), 7);
    EXPECT_TRUE(item.uniqueID().isNull());
    EXPECT_FALSE(item.wasChanged());
    EXPECT_EQ(item.counterType(), 0);
    EXPECT_TRUE(item.minimumBid().isNull());
    // Each new item owns its own shipping options object, so two fresh items hold different
    // pointers.
    EXPECT_NE(QMEbayItem().shippingOptions(), item.shippingOptions());
}

TEST(Listing, PricesAndTaxAreStoredInTheirNormalForm)
{
    QMEbayItem item;
    item.setMinimumBid(QStringLiteral("12,5"));
    // With no transformer registered, the setter stores the text as typed, comma and all.
    EXPECT_EQ(item.minimumBid(), QStringLiteral("12,5")) << "unchanged while no transformer is registered";
    {
        ScopedMoneyTransformer money;
        item.setMinimumBid(QStringLiteral("12,5"));
        // With the transformer, "12,5" is stored as "12.50" and "7" as "7.00".
        EXPECT_EQ(item.minimumBid(), QStringLiteral("12.50"));
        item.setAutoDeclineBestOfferPrice(QStringLiteral("7"));
        EXPECT_EQ(item.autoDeclineBestOfferPrice(), QStringLiteral("7.00"));
        // Text that is no amount leaves the price as it was: never 0.00, never a shrunk part.
        for (const char* typed : {"abc", "1,23,4", "1.2,3.4"}) {
            SCOPED_TRACE(typed);
            item.setMinimumBid(QString::fromUtf8(typed));
            EXPECT_EQ(item.minimumBid(), QStringLiteral("12.50"));
        }
        // An empty QString clears the price to null rather than formatting it.
        item.setMinimumBid(QString());
        EXPECT_TRUE(item.minimumBid().isNull());
        item.setListingFee(QStringLiteral("0,3"));
        // The listing fee is not normalised even with the transformer, so "0,3" keeps its form.
        EXPECT_EQ(item.listingFee(), QStringLiteral("0,3")) << "fees are stored as eBay quotes them";
    }

    // Every row gives three decimals. "19,5" becomes "19.500", a negative is kept, a double is
    // formatted, and a null or unreadable value gives "0.000".
    const std::pair<QVariant, const char*> taxes[] = {
        {QStringLiteral("19,5"), "19.500"}, {QVariant(), "0.000"}, {QStringLiteral("-2"), "-2.000"}, {7.25, "7.250"},
        {QStringLiteral("abc"), "0.000"},
    };
    for (const auto& [input, expected] : taxes) {
        SCOPED_TRACE(input.toString().toStdString());
        EXPECT_EQ(QMEbayItem::formatTaxOrVATValue(input), QLatin1String(expected));
    }
    // The setter uses the same formatting: empty text stores "0.000", and int 16 set by key stores
    // "16.000".
    item.setTaxOrVatPercent(QString());
    EXPECT_EQ(item.taxOrVatPercent(), QStringLiteral("0.000"));
    EXPECT_TRUE(item.setValueForKey(16, QStringLiteral("taxOrVatPercent")));
    EXPECT_EQ(item.taxOrVatPercent(), QStringLiteral("16.000"));
}

TEST(Listing, SettersWithSideEffects)
{
    QMEbayItem item;
    item.setCachedCategoryName(QStringLiteral("Lamps"));
    item.setCachedCategoryPath(QStringLiteral("Home > Lamps"));
    // Setting the category clears the cached name but leaves the cached path.
    item.setCategory(1234);
    EXPECT_TRUE(item.cachedCategoryName().isNull());
    EXPECT_EQ(item.cachedCategoryPath(), QStringLiteral("Home > Lamps"));

    item.setLocalEndDate(QDateTime::currentDateTimeUtc());
    // Setting an end time drops the local end date, which then reads as an invalid value.
    item.setEndTime(QStringLiteral("2026-01-02 10:00:00"));
    EXPECT_FALSE(item.valueForKey(QStringLiteral("localEndDate")).isValid());

    // Clearing wasChanged keeps cachedImageValid. Setting it true, or calling
    // setWasChangedWithState with "1" even when already changed, invalidates the cached image.
    item.setCachedImageValid(true);
    item.setWasChangedToNo();
    EXPECT_TRUE(item.cachedImageValid()) << "clearing the flag touches nothing else";
    item.setWasChanged(true);
    EXPECT_FALSE(item.cachedImageValid());
    item.setCachedImageValid(true);
    item.setWasChangedWithState(QStringLiteral("1"));
    EXPECT_FALSE(item.cachedImageValid()) << "YES clears it also when the flag was set already";

    // fromLatin1 builds two separate strings with equal text. The data pointer staying the same
    // shows that setUniqueID keeps the held string when the new ID equals it.
    item.setUniqueID(QString::fromLatin1("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    const QChar* held = item.uniqueID().constData();
    item.setUniqueID(QString::fromLatin1("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    EXPECT_EQ(item.uniqueID().constData(), held) << "an equal ID keeps the text already held";
}

TEST(Listing, APictureListIsReplacedOnlyByAList)
{
    ScopedLogging logging;
    QMEbayItem item;
    item.setTitle(QStringLiteral("Lamp"));
    const auto picture = QMEbayImage::imageWithURL(QStringLiteral("https://i.example/p.jpg"));
    EXPECT_TRUE(item.setValueForKey(QVariantList{dw::objectValue(picture)}, QStringLiteral("images")));
    ASSERT_EQ(item.images().size(), 1);
    EXPECT_EQ(item.images().first(), picture);

    // Captures console output so the warning for a value that is not a list can be checked. The
    // picture list itself stays as it was.
    dw::ScopedConsoleCapture console;
    item.setValueForKey(QStringLiteral("not a list"), QStringLiteral("images"));
    EXPECT_EQ(item.images().size(), 1);
    EXPECT_TRUE(console.contains(
        QStringLiteral("trying to set image array object to non-array object for item Lamp - ignored")));
    // Unlike text, an invalid QVariant clears the pictures.
    item.setValueForKey(QVariant(), QStringLiteral("images"));
    EXPECT_TRUE(item.images().isEmpty());
}

TEST(Listing, ListEditsAnnounceOneChangeOrNone)
{
    QMEbayItem item;
    // Records each keyChanged emission, with the key as its first argument.
    QSignalSpy changes(&item, &QMEbayItem::keyChanged);
    // Two adds of PayPal and one removal of an absent option give one signal in all, because only
    // the first add changes the list.
    item.addPaymentOption(QStringLiteral("PayPal"));
    item.addPaymentOption(QStringLiteral("PayPal"));
    item.removePaymentOption(QStringLiteral("MoneyXferAccepted"));
    EXPECT_EQ(item.paymentOptions(), QStringList{QStringLiteral("PayPal")});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first().toString(), QStringLiteral("paymentOptions"));

    item.addListingEnhancement(QStringLiteral("BoldTitle"));
    item.addListingEnhancement(QStringLiteral("Border"));
    item.removeListingEnhancement(QStringLiteral("BoldTitle"));
    EXPECT_EQ(item.listingEnhancements(), QStringList{QStringLiteral("Border")});

    // An empty ID is ignored, and a repeated ID is stored once.
    item.addStartedAuctionItemID(QString());
    item.addStartedAuctionItemID(QStringLiteral("110"));
    item.addStartedAuctionItemID(QStringLiteral("110"));
    EXPECT_EQ(item.startedAuctionItemIDs(), QStringList{QStringLiteral("110")});
    changes.clear();
    // Setting an equal title still emits once, unlike the list edits above that change nothing.
    item.setTitle(item.title());
    EXPECT_EQ(changes.size(), 1) << "a setter announces itself even for an equal value";
}

TEST(Listing, SaleRecordsTakeOnlyTheFlagsThatAreSet)
{
    QMEbayItem item;
    item.addNewTransaction(
        QVariantMap{{QStringLiteral("nameAndUserID"), QStringLiteral("Ann (ann1)")}, {QStringLiteral("paid"), true}});
    item.addNewTransaction(QVariantMap{{QStringLiteral("nameAndUserID"), QStringLiteral("Bob (bob2)")}});
    EXPECT_TRUE(item.hasTransactions());
    // Flags passed as true are written into every record, and false ones add no key, so
    // feedbackGiven stays absent. The existing "paid" entry is kept.
    item.updateTransactionsWithPaymentInstructionSend(true, false, true, false);
    for (const QVariant& record : item.transactions()) {
        EXPECT_TRUE(record.toMap().value(QStringLiteral("paymentInstructionSend")).toBool());
        EXPECT_TRUE(record.toMap().value(QStringLiteral("shipped")).toBool());
        EXPECT_FALSE(record.toMap().contains(QStringLiteral("feedbackGiven")));
    }
    EXPECT_TRUE(item.transactions().first().toMap().value(QStringLiteral("paid")).toBool());
    // Names come back in the order the records were added.
    EXPECT_EQ(item.buyerNamesAndUserIDs(), (QStringList{QStringLiteral("Ann (ann1)"), QStringLiteral("Bob (bob2)")}));
}

TEST(Listing, ShippingRowsSetByKey)
{
    QMEbayItem item;
    // The fee "3,50" is stored as "3.50". With no additional fee given, the domestic row uses none
    // and reports "0.00".
    item.setValueForKey(QVariantMap{{QStringLiteral("serviceID"), QStringLiteral("301")},
                                    {QStringLiteral("serviceFee"), QStringLiteral("3,50")}},
                        QStringLiteral("pseudoAddDomesticShippingService"));
    item.setValueForKey(QVariantMap{{QStringLiteral("serviceID"), QStringLiteral("50302")},
                                    {QStringLiteral("serviceFee"), QStringLiteral("9")},
                                    {QStringLiteral("serviceAdditionalFee"), QStringLiteral("2")}},
                        QStringLiteral("pseudoAddInternationalShippingService"));
    // An empty map adds no row, so the domestic count stays 1.
    item.setPseudoAddDomesticShippingService({});
    const auto& options = *item.shippingOptions();
    ASSERT_EQ(options.domesticShippingServiceCount(), 1);
    EXPECT_EQ(options.feeForDomesticShippingServiceAtIndex(0), QStringLiteral("3.50"));
    EXPECT_FALSE(options.usesAdditionalFeeForDomesticShippingServiceAtIndex(0));
    EXPECT_EQ(options.additionalFeeForDomesticShippingServiceAtIndex(0), QStringLiteral("0.00"));
    // The international row keeps its additional fee "2" as given, while the domestic fee was
    // normalised.
    EXPECT_TRUE(options.usesAdditionalFeeForInternationalShippingServiceAtIndex(0));
    EXPECT_EQ(options.additionalFeeForInternationalShippingServiceAtIndex(0), QStringLiteral("2"));
}

TEST(Listing, TheDescriptionIsMadeOnceFromItsRtf)
{
    QMEbayItem fresh;
    // Nothing is built before the first read. The first call to itemDescriptionString makes an
    // empty text, and later calls return that same object.
    EXPECT_EQ(fresh.itemDescriptionStringNoConversion(), nullptr);
    const dw::StyledText* first = &fresh.itemDescriptionString();
    EXPECT_TRUE(first->isEmpty());
    EXPECT_EQ(&fresh.itemDescriptionString(), first);

    QMEbayItem unreadable;
    // Bytes that are not RTF give an empty description instead of an error.
    unreadable.setItemDescriptionRTFData(QByteArray("this is no RTF"));
    EXPECT_TRUE(unreadable.itemDescriptionString().isEmpty());

    QMEbayItem stored;
    stored.setItemDescriptionRTFData(dw::rtf::write(dw::StyledText(QStringLiteral("Oak lamp, 1950s"))));
    EXPECT_EQ(stored.itemDescriptionAsString(), QStringLiteral("Oak lamp, 1950s"));
    // Setting styled text also replaces the data, whose plain text is then the new string.
    stored.setItemDescriptionString(dw::StyledText(QStringLiteral("Changed")));
    EXPECT_EQ(dw::rtf::plainText(stored.itemDescriptionAsData()), QStringLiteral("Changed"));

    // The private comment is stored as RTF bytes and read back as plain text.
    stored.setPrivateComment(dw::rtf::write(dw::StyledText(QStringLiteral("paid 5 at the fair"))));
    EXPECT_EQ(stored.privateCommentAsString(), QStringLiteral("paid 5 at the fair"));
}

// The filler that the editing preview shows in an empty description is never the seller's: a
// description that reads as it, in whatever markup the page wrapped it, is none, whether it is set,
// read from a file's RTF or archived.
TEST(Listing, ADescriptionThatReadsAsTheFillerIsNone)
{
    const QString filler = QMEbayItem::fillerDescription().text();
    // Guards the rows below, which are all built from the filler.
    ASSERT_TRUE(filler.startsWith(QStringLiteral("Describe your item here."))) << filler.toStdString();
    QString asThePageHasIt = filler;
    // Double newlines become <br><br>, which is how the page reports them.
    asThePageHasIt.replace(QStringLiteral("\n\n"), QStringLiteral("<br><br>"));
    // The filler, its page markup, and a version wrapped in a div with &nbsp; and spaces all count
    // as no description. An added word or changed letters make it the seller's text, kept exactly.
    const struct
    {
        const char* name;
        QString description;
        bool none;
    } rows[] = {
        {"the filler", filler, true},
        {"as the page reports it", asThePageHasIt, true},
        {"wrapped and spaced", QStringLiteral("<div>&nbsp;") + filler.simplified() + QStringLiteral(" </div>"), true},
        {"the filler with a word of the seller's", filler + QStringLiteral(" Brass."), false},
        {"typed into the filler", QStringLiteral("DesABC") + filler.mid(3), false},
        {"the seller's own", QStringLiteral("Brass lamp"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row counting as no description expects a null string; any other row expects its exact
        // text.
        const QString expected = row.none ? QString() : row.description;
        QMEbayItem set;
        set.setItemDescriptionString(dw::StyledText(row.description));
        EXPECT_EQ(set.itemDescriptionAsString(), expected);
        QMEbayItem read;
        // The same check runs through RTF bytes, and again on the RTF the item gives back, so the
        // filler is neither read nor stored.
        read.setItemDescriptionRTFData(dw::rtf::write(dw::StyledText(row.description)));
        EXPECT_EQ(read.itemDescriptionAsString(), expected);
        EXPECT_EQ(dw::rtf::plainText(read.itemDescriptionAsData()), expected);
    }
}

TEST(Listing, EveryFieldSurvivesTheArchiveThroughItsKey)
{
    dw::test::TemporaryXdg xdg;
    auto item = std::make_shared<QMEbayItem>();
    for (const QMEbayItemField& field : QMEbayItem::fields()) {
        SCOPED_TRACE(field.name.toStdString());
        // Every field must accept its sample by key, and the trace names any field that refuses.
        EXPECT_TRUE(item->setValueForKey(sampleValue(field), field.name));
    }
    // Set after the loop, so these values replace whatever the loop gave these keys.
    item->setUniqueID(QStringLiteral("2F1A4C3E-0000-4000-8000-00000000C0DE"));
    item->setDuration(10);

    const auto copy = roundTrip(item);
    ASSERT_TRUE(copy);
    for (const QMEbayItemField& field : QMEbayItem::fields()) {
        SCOPED_TRACE(field.name.toStdString());
        const QVariant original = item->valueForKey(field.name);
        const QVariant read = copy->valueForKey(field.name);
        // Fields with mode "-" or "read" are not written, so after reading they differ from the
        // sample. This also shows that each such sample differs from its default.
        if (field.archive == QLatin1String("-") || field.archive == QLatin1String("read")) {
            EXPECT_FALSE(dw::isEqualValue(original, read)) << "not written, so back to its default";
        } else if (field.type == QLatin1String("pictures")) {
            ASSERT_EQ(copy->images().size(), 1);
            EXPECT_EQ(copy->images().first()->imageURL(), QStringLiteral("https://i.example/lamp.jpg"));
            EXPECT_TRUE(copy->images().first()->isGalleryImage());
        } else if (field.type == QLatin1String("shipping")) {
            EXPECT_EQ(copy->shippingOptions()->feeForFirstDomesticShippingService(), QStringLiteral("4.50"));
        } else if (field.type == QLatin1String("videos")) {
            ASSERT_EQ(copy->videos().size(), 1);
            EXPECT_EQ(copy->videos().first()->title(), QStringLiteral("Lamp at night"));
            EXPECT_EQ(copy->videos().first()->uniqueID(), item->videos().first()->uniqueID());
            ASSERT_TRUE(copy->videos().first()->defaultMedia());
            EXPECT_EQ(copy->videos().first()->defaultMedia()->format(), QStringLiteral("18"));
        } else if (field.type == QLatin1String("styled")) {
            // As the RTF gives it back: with the alignment every read run has.
            EXPECT_EQ(copy->itemDescriptionString(), dw::rtf::read(dw::rtf::write(item->itemDescriptionString())));
        } else if (field.name == QLatin1String("itemDescriptionRTFData")) {
            // The RTF read back equals the RTF written from the item's styled description, not the
            // sample bytes that were set by key.
            EXPECT_EQ(copy->itemDescriptionRTFData(), dw::rtf::write(item->itemDescriptionString()));
        } else {
            EXPECT_TRUE(dw::isEqualValue(original, read))
                << original.toString().toStdString() << " / " << read.toString().toStdString();
        }
    }
    // An item read from an archive starts unchanged.
    EXPECT_FALSE(copy->wasChanged());
}

TEST(Listing, ACopyIsDeepAndKeepsTheIdentity)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setUniqueID(QStringLiteral("9B2C6D1A-1111-4222-8333-444455556666"));
    item->setImages({QMEbayImage::imageWithURL(QStringLiteral("https://i.example/a.jpg"))});
    // Marked changed before copying to show that the copy does not take the flag.
    item->setWasChangedToYes();
    const auto copy = item->copy();
    EXPECT_EQ(copy->uniqueID(), item->uniqueID());
    EXPECT_FALSE(copy->wasChanged());
    ASSERT_EQ(copy->images().size(), 1);
    // The copy keeps the ID but holds its own picture and shipping objects.
    EXPECT_NE(copy->images().first(), item->images().first());
    EXPECT_NE(copy->shippingOptions(), item->shippingOptions());
}

TEST(Listing, TakingValuesKeepsTheIdentityAndSharesTheObjects)
{
    auto source = std::make_shared<QMEbayItem>();
    source->setUniqueID(QStringLiteral("source"));
    source->setTitle(QStringLiteral("Lamp"));
    source->setCategory(99);
    source->setCachedCategoryName(QStringLiteral("Lamps"));
    source->setRepresentsRemoteItem(true);
    source->setItemDescriptionRTFData(dw::rtf::write(dw::StyledText(QStringLiteral("From RTF"))));
    source->setImages({QMEbayImage::imageWithURL(QStringLiteral("https://i.example/a.jpg"))});

    QMEbayItem proxy;
    proxy.setUniqueID(QStringLiteral("proxy"));
    // The proxy keeps its own ID and takes the title and category, then the cached name, so the
    // category setter does not clear it. It does not take representsRemoteItem, and it takes the
    // description as text rather than the RTF bytes.
    proxy.takeValuesFromItem(*source);
    EXPECT_EQ(proxy.uniqueID(), QStringLiteral("proxy"));
    EXPECT_EQ(proxy.title(), QStringLiteral("Lamp"));
    EXPECT_EQ(proxy.cachedCategoryName(), QStringLiteral("Lamps")) << "the cache is copied after the category";
    EXPECT_FALSE(proxy.representsRemoteItem());
    EXPECT_TRUE(proxy.itemDescriptionRTFData().isNull());
    EXPECT_EQ(proxy.itemDescriptionAsString(), QStringLiteral("From RTF"));
    // Pictures and shipping options are the same pointers, so toggling the gallery flag through
    // the proxy shows up in the source.
    EXPECT_EQ(proxy.images(), source->images());
    EXPECT_EQ(proxy.shippingOptions(), source->shippingOptions());
    proxy.toggleGalleryImage(proxy.images().first());
    EXPECT_TRUE(source->hasGalleryImage());
}

TEST(Listing, DescriptionAndProgrammingErrors)
{
    QMEbayItem item;
    item.setUniqueID(QStringLiteral("U"));
    item.setTitle(QStringLiteral("Lamp"));
    item.setStartedAuctionItemIDs({QStringLiteral("1"), QStringLiteral("2")});
    // Each line reads "name: value". Pictures are given as a count, lists are joined with ", ",
    // and the text ends with the state.
    const QString text = item.description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<QMEbayItem>:\nuniqueID: U\ntitle: Lamp\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("images: 0\nsiteID: 0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("startedAuctionItemIDs: 1, 2\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("state: templateItem\n")));
    // managedItem throws InternalInconsistency for this plain item.
    EXPECT_THROW(item.managedItem(), dw::InternalInconsistency);
}
