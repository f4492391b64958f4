// The listing's keyed archive: writing, reading with the migrations of older forms, copies, and
// taking the values of another listing.

#include "model/QMEbayItem.h"

#include "model/QMArchiveValues_p.h"
#include "model/QMBJEBayItem.h"
#include "model/QMCountryDescriptionManager.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMStoredAmount.h"
#include "model/QMYTVideo.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/archive/ArchivedAttributedString.h"
#include "platform/archive/ArchivedDecimalNumber.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/text/RtfCodec.h"

#include <mutex>

namespace {

const QString kOwner = QStringLiteral("QMEbayItem");

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The text under a key that a reading step reads "when present": nullopt when the key is absent
// or holds a value of another class (logged), so that the step's default applies; a stored nil
// stays nil.
std::optional<QString> presentText(dw::KeyedUnarchiver& coder, const QString& name)
{
    if (!coder.containsValueForKey(name))
        return std::nullopt;
    const QVariant value = coder.decodeObjectForKey(name);
    if (!value.isValid())
        return QString();
    if (value.typeId() != QMetaType::QString) {
        qm::archive::logWrongClass(kOwner, name, value);
        return std::nullopt;
    }
    return value.toString();
}

// A flag or a number under a key that a reading step reads "when present": nullopt when the key is
// absent, so that the step's default applies.
std::optional<bool> presentBool(dw::KeyedUnarchiver& coder, const QString& name)
{
    return coder.containsValueForKey(name) ? std::optional<bool>(coder.decodeBoolForKey(name)) : std::nullopt;
}

std::optional<int> presentInt(dw::KeyedUnarchiver& coder, const QString& name)
{
    return coder.containsValueForKey(name) ? std::optional<int>(coder.decodeIntForKey(name)) : std::nullopt;
}

// Sets the description of a form without RTF data through the listing's setters.
void decodeOlderDescription(dw::KeyedUnarchiver& coder, QMEbayItem& item)
{
    const QVariant styled = coder.decodeObjectForKey(key("itemDescriptionString"));
    if (styled.typeId() == qMetaTypeId<dw::ArchivedAttributedString>()) {
        item.setItemDescriptionString(dw::styledText(styled.value<dw::ArchivedAttributedString>()));
    } else if (coder.containsValueForKey(key("itemDescription"))) {
        item.setItemDescriptionAsData(qm::archive::decodeData(coder, key("itemDescription"), kOwner));
    } else {
        if (styled.isValid())
            qm::archive::logWrongClass(kOwner, key("itemDescriptionString"), styled);
        item.setItemDescriptionString(
            dw::StyledText(qm::archive::decodeText(coder, key("itemDescriptionAsNSString"), kOwner)));
    }
}

// The country's ID, from its abbreviation where the archive has one; without either, the
// preferences' country. An abbreviation the countries table does not know (a newer eBay code,
// another machine's table) gives the ID stored beside it where the table knows that one, else the
// preferences' country, and is left in `unknownCode` so that the seller is told of the change.
QString decodedCountryID(dw::KeyedUnarchiver& coder, QString& unknownCode)
{
    const auto& countries = QMCountryDescriptionManager::sharedInstance();
    QString countryID;
    const QString abbreviation = qm::archive::decodeText(coder, key("countryAbb"), kOwner);
    if (abbreviation.isNull()) {
        countryID = qm::archive::decodeText(coder, key("countryID"), kOwner);
    } else {
        countryID = countries.countryIDForCountryAbb(abbreviation);
        if (countryID.isNull() && coder.containsValueForKey(key("countryID"))) {
            const QString stored = qm::archive::decodeText(coder, key("countryID"), kOwner);
            if (!stored.isNull() && !countries.countryAbbForCountryID(stored).isEmpty())
                countryID = stored;
        }
        // A country code is a few letters; a file may hold any text there, which is named cut short.
        constexpr qsizetype kLongestCodeNamed = 12;
        if (countryID.isNull() && !abbreviation.isEmpty()) {
            unknownCode = abbreviation.left(kLongestCodeNamed);
            if (abbreviation.size() > kLongestCodeNamed)
                unknownCode += u'…';
        }
    }
    if (countryID.isNull())
        countryID = QMPreferencesManager::sharedInstance().defaultCountryIDAsString();
    return countryID;
}

// The stored shipping options, or new ones made from an older form's service and insurance flag.
std::shared_ptr<QMItemShippingOptions> decodedShippingOptions(dw::KeyedUnarchiver& coder)
{
    auto options = qm::archive::decodeObject<QMItemShippingOptions>(coder, key("shippingOptions"), kOwner);
    if (options)
        return options;
    options = std::make_shared<QMItemShippingOptions>();
    if (coder.containsValueForKey(key("shippingService")) && coder.containsValueForKey(key("shippingCost"))) {
        const QVariant service = coder.decodeObjectForKey(key("shippingService"));
        const QVariant cost = coder.decodeObjectForKey(key("shippingCost"));
        // Numbers and texts both occur; anything else cannot make a service row.
        const auto usable = [](const QVariant& v) { return v.isValid() && v.canConvert<QString>(); };
        if (usable(service) && usable(cost)) {
            // A number is a number in every locale; text is what the seller typed or the stored form.
            const QString fee = QMStoredAmount::textOfValue(cost);
            options->addDomesticShippingServiceWithID(service.toString(), fee, false, QStringLiteral("0.00"));
            // A cost kept as typed stays so, for the opening to name what it reads as.
            if (QMStoredAmount::read(fee).wasKeptAsTyped()) {
                QVariantMap row = options->domesticShippingServices().constFirst().toMap();
                row.insert(QString::fromLatin1(kQMShippingOptions_serviceFee), fee);
                options->setDomesticShippingServices({row});
            }
        } else {
            qm::archive::logWrongClass(kOwner, usable(service) ? key("shippingCost") : key("shippingService"),
                                       usable(service) ? cost : service);
        }
    }
    if (coder.decodeBoolForKey(key("shippingCostIncludesInsurance")))
        options->setInsuranceOption(3);
    return options;
}

// The stored started item IDs, or the listing's `itemID` alone when it has one.
QStringList decodedStartedItemIDs(dw::KeyedUnarchiver& coder, const QString& itemID)
{
    if (const std::optional<QStringList> ids =
            coder.containsValueForKey(key("startedAuctionItemIDs"))
                ? qm::archive::decodeTexts(coder, key("startedAuctionItemIDs"), kOwner)
                : std::nullopt) {
        return *ids;
    }
    return itemID.isEmpty() ? QStringList() : QStringList{itemID};
}

// The stored enhancement codes, or the `current` ones with the codes of an older form's flags.
QStringList decodedListingEnhancements(dw::KeyedUnarchiver& coder, const QStringList& current)
{
    const char* const oldFlags[] = {"highlight", "border", "boldTitle", "featured"};
    if (std::none_of(std::begin(oldFlags), std::end(oldFlags),
                     [&](const char* flag) { return coder.containsValueForKey(key(flag)); })) {
        return qm::archive::decodeTexts(coder, key("listingEnhancements"), kOwner).value_or(QStringList());
    }
    QStringList enhancements = current;
    const std::pair<const char*, const char*> codes[] = {
        {"highlight", "Highlight"}, {"boldTitle", "BoldTitle"}, {"border", "Border"}, {"featured", "GalleryFeatured"}};
    for (const auto& [flag, code] : codes) {
        if (coder.decodeBoolForKey(key(flag)) && !enhancements.contains(key(code)))
            enhancements << key(code);
    }
    return enhancements;
}

// "account#number" for a store category number under `numberKey`, unless the listing has a
// `current` identifier.
QString decodedStoreCategoryIdentifier(dw::KeyedUnarchiver& coder, const QString& numberKey, const QString& current)
{
    const int number = coder.decodeIntForKey(numberKey);
    if (number == 0 || !current.isEmpty())
        return current;
    return dw::format(QStringLiteral("%@#%d"), QMPreferencesManager::sharedInstance().defaultAccountID(), number);
}

// A later edition may keep pictures of a kind this one does not know; they stay in their place,
// so that saving the listing here does not lose them.
QList<std::shared_ptr<QMEbayImage>> decodedImages(dw::KeyedUnarchiver& coder)
{
    QList<std::shared_ptr<QMEbayImage>> images;
    for (const QVariant& element : qm::archive::decodeList(coder, key("images"), kOwner).value_or(QVariantList())) {
        if (auto picture = dw::archivedObjectCast<QMEbayImage>(element))
            images << picture;
        else if (element.typeId() == qMetaTypeId<dw::ArchivedObjectPtr>() && element.value<dw::ArchivedObjectPtr>())
            images << QMEbayImage::keepingUnknownObject(element.value<dw::ArchivedObjectPtr>());
        else
            qm::archive::logWrongClass(kOwner, key("images"), element);
    }
    return images;
}

} // namespace

// Writing

void QMEbayItem::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    encodeFields(coder);
    encodeWithCoderAdditions(coder);
}

void QMEbayItem::encodeWithCoderAdditions(dw::KeyedArchiver& coder) const
{
    coder.encodeInt(counterType(), key("counter"));
    if (const QString identity = listingIdentity(); !identity.isEmpty())
        coder.encodeObject(QVariant(identity), key("listingIdentity"));
    coder.encodeObject(dw::rtf::write(itemDescriptionString()), key("itemDescriptionRTFData"));
    if (gEncodeItemDescriptionString) {
        coder.encodeObject(QVariant::fromValue(dw::archivedAttributedString(itemDescriptionString())),
                           key("itemDescriptionString"));
    }
}

// Reading

std::shared_ptr<QMEbayItem> QMEbayItem::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    std::shared_ptr<QMEbayItem> item(new QMEbayItem(DecodingTag{}));
    item->initWithCoder(coder);
    return item;
}

void QMEbayItem::initWithCoder(dw::KeyedUnarchiver& coder)
{
    decodeFields(coder);
    m_itemDescriptionRTFData = qm::archive::decodeData(coder, key("itemDescriptionRTFData"), kOwner);
    initWithCoderAdditions(coder);
}

QString QMEbayItem::decodeAmount(dw::KeyedUnarchiver& coder, const QString& name)
{
    const QVariant value = coder.decodeObjectForKey(name);
    if (!value.isValid())
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == qMetaTypeId<dw::ArchivedDecimalNumber>()) {
        m_repairedAmountKeys << name;
        // A number, in every locale: its text "1.125" is no seller's typing.
        return QMStoredAmount::textOfValue(value);
    }
    qm::archive::logWrongClass(kOwner, name, value);
    return QString();
}

void QMEbayItem::initWithCoderAdditions(dw::KeyedUnarchiver& coder)
{
    // 1. The description: the RTF data wins; older forms stored styled text, RTF under another
    // key, or plain text.
    if (!coder.containsValueForKey(key("itemDescriptionRTFData")))
        decodeOlderDescription(coder, *this);

    // 2. Durations that eBay no longer offers are read as stored: they are changed where the
    // seller is told of it and can undo it (QMListingSiteFit), not here, unsaid.

    // 3.
    m_counterType = presentInt(coder, key("counter")).value_or(1);

    // 4. Older forms named the country by its abbreviation.
    m_countryID = decodedCountryID(coder, m_unknownCountryCodeRead);

    // 5.
    m_useStartingBid = presentBool(coder, key("useStartingBid")).value_or(true);
    m_convertDescriptionToHTML = presentBool(coder, key("convertDescriptionToHTML")).value_or(true);

    // 6. Older forms held one domestic service and an insurance flag of their own.
    m_shippingOptions = decodedShippingOptions(coder);

    // 7.
    m_storeItem = presentBool(coder, key("storeItem")).value_or(m_useStoreListing);

    // 8.
    m_taxStateOrSystem = presentText(coder, key("taxStateOrSystem")).value_or(QStringLiteral("__NoSalesTax__"));

    // 9. Without an ID every read makes a new listing.
    const std::optional<QString> id = presentText(coder, key("uniqueID"));
    m_uniqueID = id ? *id : dw::UUID();
    // The identity outlives the unique ID that an open renews; older forms have only the ID they
    // were saved with.
    // An empty one is none: the unique ID that stands in for it is renewed at every open.
    const std::optional<QString> identity = presentText(coder, key("listingIdentity"));
    m_listingIdentityWasStored = (identity && !identity->isEmpty()) || (id && !id->isEmpty());
    m_listingIdentityIsTheStoredUniqueID = !(identity && !identity->isEmpty()) && id && !id->isEmpty();
    m_listingIdentity = identity && !identity->isEmpty() ? *identity : m_uniqueID;

    // The prices of older forms were decimal numbers; they are read as their text.
    for (const QString& name : std::as_const(m_repairedAmountKeys))
        QMLog("found NSDecimalNumber for %@ for item %@", name, m_uniqueID);

    // 10. Older forms kept the sale flags on the listing.
    if (coder.containsValueForKey(key("paymentInstructionSend"))) {
        updateTransactionsWithPaymentInstructionSend(
            coder.decodeBoolForKey(key("paymentInstructionSend")), coder.decodeBoolForKey(key("paid")),
            coder.decodeBoolForKey(key("shipped")), coder.decodeBoolForKey(key("feedbackGiven")));
    }

    // 11.
    m_dispatchTimeMax = presentInt(coder, key("dispatchTimeMax")).value_or(1);

    // 12. Older forms knew only the one item ID.
    m_startedAuctionItemIDs = decodedStartedItemIDs(coder, m_itemID);

    // 13. Without the flags, both follow whether the listing is linked with a product.
    const std::optional<bool> stockPhoto = presentBool(coder, key("includeStockPhoto"));
    m_includeStockPhoto = stockPhoto.value_or(m_listWithProductID);
    m_includeAdditionalInformation =
        stockPhoto ? coder.decodeBoolForKey(key("includeAdditionalInformation")) : m_listWithProductID;

    // 14. Older forms had a flag per enhancement.
    m_listingEnhancements = decodedListingEnhancements(coder, m_listingEnhancements);

    // 15. Older forms stored the store category numbers alone.
    m_storeCategoryIdentifier =
        decodedStoreCategoryIdentifier(coder, key("storeCategoryNumber"), m_storeCategoryIdentifier);
    m_storeCategory2Identifier =
        decodedStoreCategoryIdentifier(coder, key("storeCategory2Number"), m_storeCategory2Identifier);

    // 16.
    if (!coder.containsValueForKey(key("hoursToDeposit")))
        m_hoursToDeposit = 48;
    if (!coder.containsValueForKey(key("daysToFullPayment")))
        m_daysToFullPayment = 7;
    if (!coder.containsValueForKey(key("depositAmount")))
        m_depositAmount = QStringLiteral("100.00");

    // 17. Through the setter, so that an older amount is normalised: read as stored, the same in
    // every locale ("1.13" is no hundred and thirteen to a German seller). What an older release
    // kept as its seller typed it ("1.234,56", "1.125"), or text that is no amount, stays as it
    // is: whoever opens the document reads it and names what it becomes (QMListingSiteFit), which
    // the setter would do unsaid.
    const qsizetype repairedBefore = m_repairedAmountKeys.size();
    const QString minimum = decodeAmount(coder, key("minimumBid"));
    if (m_repairedAmountKeys.size() > repairedBefore)
        QMLog("found NSDecimalNumber for %@ for item %@", key("minimumBid"), m_uniqueID);
    if (const auto form = QMStoredAmount::read(minimum).form();
        form == QMStoredAmount::Form::KeptAsTyped || form == QMStoredAmount::Form::Unreadable)
        m_minimumBid = minimum;
    else
        setMinimumBid(minimum);

    // A repaired price is written back as text at the next save.
    if (!m_repairedAmountKeys.isEmpty())
        setWasChangedToYes();

    // 18. Older forms kept the return policy in an attribute set.
    if (!coder.containsValueForKey(key("returnPolicyAccepted"))) {
        setCachedAttributeSetNames(QString());
        updateReturnPolicyIfNeeded();
    }

    // 19. Pictures of kinds this edition does not know are kept.
    m_images = decodedImages(coder);
}

void QMEbayItem::registerArchiveClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMEbayImage::registerArchiveClass();
        QMItemShippingOptions::registerArchiveClass();
        QMEbayAttributeValue::registerArchiveClass();
        QMYTVideo::registerArchiveClass();
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMEbayItem"), [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr {
                // Data that breaks a precondition fails this read
                // only; it never takes the program down.
                try {
                    return decodeWithCoder(coder);
                } catch (const std::exception& e) {
                    coder.failWithError(QStringLiteral("listing cannot be read: ") + QString::fromUtf8(e.what()));
                    return nullptr;
                }
            });
        QMBJEBayItem::registerArchiveClass();
    });
}

// Copies

std::shared_ptr<QMEbayItem> QMEbayItem::copy() const
{
    registerArchiveClasses();
    // The archiver only reads the listing; it gets a pointer that owns nothing.
    const std::shared_ptr<QMEbayItem> self(std::shared_ptr<QMEbayItem>{}, const_cast<QMEbayItem*>(this));
    const QByteArray data = dw::KeyedArchiver::archivedDataWithRootObject(dw::archiveValue(self));
    QString error;
    const std::optional<QVariant> root = dw::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
    std::shared_ptr<QMEbayItem> copy = root ? dw::archivedObjectCast<QMEbayItem>(*root) : nullptr;
    DW_ASSERT(copy, "a listing did not read back from its own archive: %@", error);
    return copy;
}

void QMEbayItem::takeValuesFromItem(const QMEbayItem& other)
{
    takeFieldValuesFromItem(other);
    takeValuesFromItemAddition(other);
}

void QMEbayItem::takeValuesFromItemAddition(const QMEbayItem& other)
{
    if (other.itemDescriptionRTFData().isNull())
        setItemDescriptionString(other.itemDescriptionString());
}
