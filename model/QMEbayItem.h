#pragma once
// The listing: everything one document holds about one item to be offered on eBay, from title and
// description to prices, pictures, shipping, buyer requirements, design template and, once the
// item is on eBay, its item ID and results.
//
// Its 126 fields are listed once, in model/QMEbayItemFields.tsv; the members, getters, setters,
// the key-value table, the archive keys and takeValuesFromItem() are generated from that table.
// Every field has a getter named after it and a setter "set" + Name (setSKU for SKU); the cached
// local start and end dates have setters only. Every setter announces the change with
// keyChanged(key), whether or not the value differed; no setter touches wasChanged. Setters with
// more behaviour: the six price setters store the normalised amount (none for no amount), the tax
// setter the tax text (formatTaxOrVATValue), the category setters clear the cached category name,
// the time setters the cached local date, and setUniqueID keeps an equal ID.
//
// A listing is archived under its field names (encodeWithCoder); reading (decodeWithCoder) also
// takes every older form of the archive and migrates it. copy() is such a round trip. The
// description is styled text, stored as RTF, made from the RTF on first use.
//
// Main thread only. Listings are shared through std::shared_ptr; operations on other threads
// refer to one by its uniqueID.
//
//     auto item = std::make_shared<QMEbayItem>();
//     item->setUniqueID(dw::UUID());
//     item->setMinimumBid("12,5");               // "12.50" once the money transformer is registered
//     QObject::connect(item.get(), &QMEbayItem::keyChanged, this, &Document::itemChanged);
//     QByteArray stored = dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(item));
//
// The listing's 126 fields are listed once, in model/QMEbayItemFields.tsv;
// tools/generate-item-fields turns the table into the members, accessors and setters (fragments
// included in the class body of model/QMEbayItem.h), the key-value table, the archive keys and
// takeValuesFromItem(). The fragments are made by a target of their own (model_item_fields): made
// as part of model, its moc step and their command would wait for each other. Reading steps of
// older archive forms are hand-written in QMEbayItem+Archiving.cpp. A value of the wrong class in
// an archive is dropped with a console line (model/QMArchiveValues_p.h), as if its key were absent.
//
// Model objects that panels observe announce changes with a keyChanged(key) signal: the listing
// (every setter) and its shipping options (every setter and service-row change, then the derived
// values the change altered: needsPackageInfo, usesStandardShipping, needsInsuranceFee and its
// international twin, domesticShippingService0 to 2).

#include "model/QMCategoryDataSource.h"
#include "model/QMEbayProduct.h"

#include "platform/archive/ArchivedObject.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/text/StyledText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

class QImage;

class QMEbayImage;
class QMItemShippingOptions;
class QMYTVideo;

namespace dw {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace dw

// Set while a document archives its listing, so that the listing also writes its styled
// description beside the RTF (a document keeps both; a copy only the RTF). Per thread, so that a
// copy made on another thread at the same moment is not affected.
extern thread_local bool gEncodeItemDescriptionString;

// Listing states: the integer form of the state texts.
enum QMEbayItemState : int {
    QMEbayItemStateNone = 0,
    QMEbayItemStateTemplate = 1,
    QMEbayItemStateTemplateWithWarning = 2,
    QMEbayItemStateTemplateWithError = 3,
    QMEbayItemStateAddedTemplate = 4,
    QMEbayItemStateAuctionWithNoBids = 10,
    QMEbayItemStateAuction = 11,
    QMEbayItemStateFinished = 20,
    QMEbayItemStateFinishedSuccessfully = 21,
};

// One row of the field table, for code that walks every field (dump tools, tests).
struct QMEbayItemField
{
    QString name;
    QString type;    // the table's type: text, amount, flag, int, texts, data, map, list, ...
    QString archive; // key, step, read, own or "-"
    bool taken;      // copied by takeValuesFromItem()
    QString preview; // how the document's preview follows it: reload, inplace, observe, auction or "-"
};

class QMEbayItem : public QObject, public dw::ArchivedObject, public dw::KeyValueCoding
{
    Q_OBJECT

public:
    // A new listing: state "templateItem", new shipping options, handling time 1 day, 48 hours to
    // deposit, 7 days to full payment, no pictures, no unique ID (its creator assigns one).
    QMEbayItem();
    ~QMEbayItem() override;

    // Every field in declaration order.
    static const QList<QMEbayItemField>& fields();

    // Fields
#include "model/QMEbayItemAccessors.inc"

public:
    // Change flag. setWasChanged() with YES also clears cachedImageValid, even when the flag was
    // set already; setWasChangedToNo() clears the flag only.
    void setWasChangedToYes()
    {
        setWasChanged(true);
    }
    void setWasChangedToNo()
    {
        setWasChanged(false);
    }
    // Takes the boolean value of a number or text ("1", true, 0).
    void setWasChangedWithState(const QVariant& state);

    // Description
    // The text that stands in the editing preview for an empty description (the resource
    // "LoremIpsum.txt"). It is shown, never the seller's: a description that reads as it (its
    // words, whatever markup the page wrapped them in) is stored, saved, checked and sent as none.
    static const dw::StyledText& fillerDescription();
    static bool readsAsFillerDescription(const QString& text);
    // The stored styled description or null; creates nothing.
    const dw::StyledText* itemDescriptionStringNoConversion() const;
    QString itemDescriptionAsString() const;
    // Reads RTF into the description; bytes that are no RTF give an empty description.
    void setItemDescriptionAsData(const QByteArray& rtf);
    // RTF of the whole description, without document attributes.
    QByteArray itemDescriptionAsData() const;
    void setMetaItemDescription(const dw::StyledText& text)
    {
        setItemDescriptionString(text);
    }
    QString privateCommentAsString() const;

    // Formatting. formatMoneyValue() is the transform of the value transformer registered as
    // "QMEbayMoneyTransformer" (null for text that is no amount), or the value unchanged while none is registered.
    static QVariant formatMoneyValue(const QVariant& value);
    // "###0.000": "," read as ".", single precision, three decimals; nil counts as 0.
    static QString formatTaxOrVATValue(const QVariant& value);

    // List edits: each sets a new list through the field's setter, so observers hear one change;
    // an add of a present entry or a remove of an absent one changes and announces nothing.
    void addListingEnhancement(const QString& code);
    void removeListingEnhancement(const QString& code);
    void addPaymentOption(const QString& code);
    void removePaymentOption(const QString& code);
    void addStartedAuctionItemID(const QString& itemID);
    void removeStartedAuctionItemID(const QString& itemID);
    void removeAttributes()
    {
        setAttributeSets(QVariantMap());
    }

    // Sale records. Records are whatever the archive held; those that are dictionaries take the
    // flags under "paymentInstructionSend", "paid", "shipped" and "feedbackGiven" and name their
    // buyer under "nameAndUserID". A NO flag leaves a record's value alone.
    void addNewTransaction(const QVariant& record);
    bool hasTransactions() const
    {
        return !transactions().isEmpty();
    }
    void updateTransactionsWithPaymentInstructionSend(bool paymentInstructionSend, bool paid, bool shipped,
                                                      bool feedbackGiven);
    QStringList buyerNamesAndUserIDs() const;

    // Shipping shortcuts set by key from the panels: a service row (nil ignored) appended through
    // the shipping options, with "0.00" as additional fee when the row has none.
    void setPseudoAddDomesticShippingService(const QVariantMap& service);
    void setPseudoAddInternationalShippingService(const QVariantMap& service);

    // The pictures from a key-value value: nil gives none, a list its pictures; any other value is
    // ignored with a console line and the pictures stay.
    void setImagesFromValue(const QVariant& value);

    // Hands the listing to the shared return-policy updater.
    void updateReturnPolicyIfNeeded();

    // Identity and debugging
    QString description() const;
    qint64 storeCategoryNumber() const
    {
        return 0;
    }
    qint64 storeCategoryNumber2() const
    {
        return 0;
    }
    // Not supported by this class: a programming error.
    void managedItem() const;
    // "~/Library/Application Support/Quillmart/SavedAuctions/" of the fixed data folder, and a
    // saved listing's file in it ("<unique ID>.qmdata"). Nothing reads or writes these files.
    static QString savedDataFolder();
    static QString pathForSavedItemWithUniqueID(const QString& uniqueID);

    // Copies every field but wasChanged, the RTF data, the unique ID, the cached local dates and
    // representsRemoteItem through the setters, in declaration order; objects are shared, not
    // copied. Ends with takeValuesFromItemAddition().
    void takeValuesFromItem(const QMEbayItem& other);

    // A deep copy through the archive: the same unique ID, unchanged (wasChanged NO).
    std::shared_ptr<QMEbayItem> copy() const;

    // The identity that lasts while the unique ID does not: every open of a document gives its
    // listing a new unique ID, but this one is kept from the file, saved with the listing and read
    // back ("listingIdentity"). A document of an older version has none stored: its identity is
    // the unique ID it was saved with, taken before the open renews it; a listing never saved has
    // its unique ID. A listing whose AddItem outcome is unknown keeps its UUID under this
    // identity (QMListingUUIDStore), so a reopen, a restart or another program finds it. A copy of
    // the file (Save As, a copy in the file manager) holds the same identity until it is listed
    // while the original's answer is outstanding: then it takes one of its own
    // (QMListingPreparation), before anything is sent.
    QString listingIdentity() const
    {
        return m_listingIdentity.isEmpty() ? m_uniqueID : m_listingIdentity;
    }
    void setListingIdentity(const QString& identity)
    {
        m_listingIdentity = identity;
    }
    // Whether the archive the listing was read from held its identity (or, older forms, the unique
    // ID it was saved with). One that held neither (a script's document, an older release's) gets
    // an identity at the read that no later read would find again: whoever read it from a
    // document gives it one made from what the listing holds instead (QMEbayItemContainer,
    // QMListingContent), so that every read of the same listing, in the program or a tool, however
    // its file's bytes were laid out since, finds the UUID record of an attempt whose answer never
    // came. True for a listing not read from an archive.
    bool listingIdentityWasStored() const
    {
        return m_listingIdentityWasStored;
    }
    // Whether the archive held the unique ID it was saved with but no identity of its own: an older
    // release's save, which also gives a document that held neither a unique ID of its own. The
    // listing's identity is then that unique ID, unless whoever read it from a document finds an
    // attempt kept under the one made from what the listing holds (QMEbayItemContainer).
    bool listingIdentityIsTheStoredUniqueID() const
    {
        return m_listingIdentityIsTheStoredUniqueID;
    }
    // The document file the listing was read from or saved to (its canonical path), set by whoever
    // holds the document; empty for a listing without a file. Not archived: a copy of the file
    // says where it lies by being read from there. The UUID record of an unsettled listing names
    // its file, which tells the original from a copy that holds the same identity.
    const QString& documentPath() const
    {
        return m_documentPath;
    }
    void setDocumentPath(const QString& path)
    {
        m_documentPath = path;
    }

    // The country code an older document named the listing's country by ("countryAbb") when the
    // countries table does not know it (a newer eBay code, another machine's table): the listing
    // took another country in its place as it was read. Not archived and not copied: it is what
    // one reading found, and whoever fits the listing names it to the seller once
    // (QMListingSiteFit) and takes it. Empty otherwise.
    const QString& unknownCountryCodeRead() const
    {
        return m_unknownCountryCodeRead;
    }
    QString takeUnknownCountryCodeRead()
    {
        return std::exchange(m_unknownCountryCodeRead, QString());
    }

    // Archiving
    QStringList archiveClassChain() const override
    {
        return {QStringLiteral("QMEbayItem"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(dw::KeyedArchiver& coder) const override;
    // A listing read from an archive, with every migration of older keys applied.
    static std::shared_ptr<QMEbayItem> decodeWithCoder(dw::KeyedUnarchiver& coder);
    // Reads this (empty) listing from the coder; for subclasses that decode themselves.
    void initWithCoder(dw::KeyedUnarchiver& coder);
    // Registers the listing, the shared listing (QMBJEBayItem) and every record class it holds with
    // the unarchiver. May be called any number of times.
    static void registerArchiveClasses();

    // Key-value coding: every field by name, and the read-only queries of the overview.
    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QVariant& value, const QString& key) override;

    // Pictures (new lists; see QMEbayItem+Queries.cpp for the orders)
    QList<std::shared_ptr<QMEbayImage>> existingImages() const;
    QList<std::shared_ptr<QMEbayImage>> auctionImages() const
    {
        return existingImages();
    }
    QList<std::shared_ptr<QMEbayImage>> sortedImages() const;
    QList<std::shared_ptr<QMEbayImage>> imagesForItemDescription() const;
    QList<std::shared_ptr<QMEbayImage>> imagesForAddItemRequest() const;
    QList<std::shared_ptr<QMEbayImage>> imagesToBeUploaded() const;
    QStringList imageURLs() const;
    QStringList auctionImageURLs() const;
    QStringList imageURLsForItemDescription() const;
    QStringList imageURLsForAddItemRequest() const;
    std::shared_ptr<QMEbayImage> galleryImage() const;
    bool hasGalleryImage() const
    {
        return galleryImage() != nullptr;
    }
    void toggleGalleryImage(const std::shared_ptr<QMEbayImage>& picture);
    void unloadCachedImages();
    QImage imageForProgressAnimation() const;
    // The two steps of imageForProgressAnimation(): which picture file (null: none), and its image
    // (the NoPicture picture for none), so that a caller can decode it only when it is shown. The
    // picture is turned upright by its EXIF orientation and reduced to just cover a square of
    // kProgressAnimationPictureSide pixels (never enlarged); null when the file is no picture.
    QString pictureFileForProgressAnimation() const;
    static QImage imageForProgressAnimation(const QString& pictureFile);
    // The side in pixels of the square the progress card shows of the picture: 102 points, drawn at
    // two pixels a point.
    static constexpr int kProgressAnimationPictureSide = 204;

    // State
    bool isTemplate() const;
    bool isAuction() const
    {
        return !isTemplate();
    }
    // Brings an item on eBay up to date from its end time and results; true when the state text
    // changed (the listing is then marked changed). Templates are left alone.
    bool updateItemState();
    bool hasEnded();
    bool endedSuccessfully();
    void resetErrorState();
    QMEbayItemState itemState() const;
    void setItemState(int state);
    static QMEbayItemState itemStateForDeprecatedStateString(const QString& state);
    static QString deprecatedStateStringForItemState(int state);
    QImage stateIndicatorImage();
    QImage image();
    static QImage imageForState(const QString& state, bool isStoreItem, bool isFixedPriceItem);
    // The name of that image in the resources ("BINTemplateItemState", "AuctionItemState", ...).
    static QString imageNameForState(const QString& state, bool isStoreItem, bool isFixedPriceItem);

    // Overview values. The names of the categories, kept in the listing once found ("Category not
    // found" too); while the category data cannot be read (held by another program, damaged) the
    // text says so and nothing is kept, so that the next call asks again.
    QString categoryName();
    QString category2Name();
    QString indicatedStartingBid() const;
    QString indicatedBuyItNow() const;
    QString indicatedQuantity() const;
    double currentBidSorting() const;
    double buyItNowSorting() const;
    int quantitySorting() const;
    int startingBidSorting() const;
    int soldSorting() const
    {
        return quantitySold();
    }
    double profit() const;

    // Other questions
    bool hasCategory2() const
    {
        return category2() > 0;
    }
    QVariantList categories() const
    {
        return {category(), category2()};
    }
    // Whether the primary category (else the second one) of the listing's site takes custom item
    // specifics; no without a primary category; unanswered while the category data cannot be read.
    QMCategoryAnswer<bool> canUseCustomSpecifics() const;
    QString siteIDAsString() const
    {
        return QString::number(siteID());
    }
    bool hasSubTitle() const
    {
        return !subTitle().isEmpty();
    }
    QVariantMap attributeForSetID(const QString& setID) const;
    // The chosen values of the set: attribute ID to its list of QMEbayAttributeValue.
    QVariant attributeValuesForSetID(const QString& setID) const;
    int attributeCount() const;

    // Preview: what the page preview (by key, under these names) and the operations read of a
    // listing. The snapshot is what an operation carries instead of the listing: "uniqueID",
    // "listingIdentity", "documentPath", "siteID" (always), "photoDisplayType" (when not 0), "title" and
    // "itemID", each only when its value exists; operations find the listing again by "uniqueID".
    QVariantMap infoDictionaryForOperations() const;
    // The styled description as HTML, through the description layer's converter.
    QString itemDescriptionAsHTMLString() const;
    bool hasFreeShippingService() const;
    // eBay's rules put as questions to this listing (QMEBayBussinessLogic).
    QMCategoryAnswer<bool> bestOfferAllowed() const;
    QMCategoryAnswer<bool> reservePriceAllowed() const;
    QMCategoryAnswer<bool> conditionsSupported() const;
    QMCategoryAnswer<std::optional<QList<QMCategoryCondition>>> allowedConditions() const;
    int handlingTime() const
    {
        return dispatchTimeMax();
    }
    // Display types 2 (SuperSize) and 3 (PicturePack).
    bool usesSupersize() const
    {
        return photoDisplayType() == 2 || photoDisplayType() == 3;
    }
    // A listing has no item variations here: the pictures to upload are its own.
    QList<std::shared_ptr<QMEbayImage>> imagesToBeUploadedIncludeVariationImages() const
    {
        return imagesToBeUploaded();
    }
    QList<std::shared_ptr<QMEbayImage>> allVariationProductImages() const
    {
        return imagesToBeUploaded();
    }
    bool hasVariations() const
    {
        return false;
    }
    // Null when the index is not below the number of pictures.
    std::shared_ptr<QMEbayImage> imageAtIndex(qsizetype index) const;
    // The pictures, each once.
    QList<std::shared_ptr<QMEbayImage>> imageRefs() const;
    // The name of the chosen condition among those both categories offer; null without a
    // category, "Not supported" when no condition is offered, "Not set" when none is chosen
    // (both localized); while the category data cannot be read, the title of why (such as
    // "Category Data Busy").
    QString conditionName() const;

    // Product search (QMEbayItem+Product.cpp): shorter names of the prefilled product fields.
    QString prefilledTitle() const
    {
        return prefilledProductTitle();
    }
    void setPrefilledTitle(const QString& title)
    {
        setPrefilledProductTitle(title);
    }
    QString prefilledPhotoURL() const
    {
        return prefilledProductStockPhotoURL();
    }
    void setPrefilledPhotoURL(const QString& url)
    {
        setPrefilledProductStockPhotoURL(url);
    }
    QString prefilledDetailsURL() const
    {
        return prefilledProductDetailsURL();
    }
    void setPrefilledDetailsURL(const QString& url)
    {
        setPrefilledProductDetailsURL(url);
    }
    // Links the listing with a catalogue product: its ID, title, photo and details, and the
    // product choices of the preferences; the title becomes the listing's (cut to eBay's 80
    // characters) when the preferences say so. Marks the listing changed. Main thread.
    void fillWithProductInformation(const QMEbayProduct& product);

Q_SIGNALS:
    // A field changed through its setter (also when it was set to the value it had).
    void keyChanged(const QString& key);

protected:
    struct DecodingTag
    {};
    // An empty listing, without the defaults of a new one, to be filled by initWithCoder().
    explicit QMEbayItem(DecodingTag);

    // Hooks of subclasses; each base version does the listing's own part.
    virtual void encodeWithCoderAdditions(dw::KeyedArchiver& coder) const;
    virtual void initWithCoderAdditions(dw::KeyedUnarchiver& coder);
    virtual void takeValuesFromItemAddition(const QMEbayItem& other);

    void didChangeValueForKey(const QString& key)
    {
        Q_EMIT keyChanged(key);
    }
    // The description as the editing preview's copy shows it, the filler included.
    void setShownItemDescriptionString(const dw::StyledText& text);

private:
    // Generated from the field table
    void applyInitDefaults();
    QVariant fieldValueForKey(const QString& key) const;
    bool setFieldValueForKey(const QVariant& value, const QString& key);
    void encodeFields(dw::KeyedArchiver& coder) const;
    void decodeFields(dw::KeyedUnarchiver& coder);
    void takeFieldValuesFromItem(const QMEbayItem& other);

    // The preview's questions by key (QMEbayItem+Preview.cpp); nullopt for other keys.
    static std::optional<QVariant> previewValueForKey(const QMEbayItem& item, const QString& key);

    static QString formatMoneyText(const QString& value);
    // A price as text; an older archive's decimal number is taken as its text and remembered, so
    // that the repair is logged once the unique ID is known.
    QString decodeAmount(dw::KeyedUnarchiver& coder, const QString& key);

    QStringList m_repairedAmountKeys;
    QString m_listingIdentity;
    bool m_listingIdentityWasStored = true;
    bool m_listingIdentityIsTheStoredUniqueID = false;
    QString m_documentPath;
    QString m_unknownCountryCodeRead;

#include "model/QMEbayItemMembers.inc"
};
