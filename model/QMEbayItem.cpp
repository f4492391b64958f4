/*
 * Holds the listing's setters with behaviour of their own, its description, its list edits,
 * shipping shortcuts and key-based access. The description is kept as styled text, read lazily
 * from RTF and cleared of filler text. List edits cover enhancements, payment options, started
 * item IDs and transactions. Setters store the value and report the property name through
 * didChangeValueForKey; the category and time setters also drop the cached name or local date
 * derived from the old value. valueForKey tries the overview queries, then preview values, then
 * stored fields, while setValueForKey tries stored fields before its two shipping keys.
 */
#include "model/QMEbayItem.h"

#include "model/QMEbayImage.h"
#include "model/QMEbayItemFieldValues_p.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPictureCodec.h"
#include "model/QMReturnPolicyUpdater.h"
#include "model/QMStoredAmount.h"
#include "model/QMYTVideo.h"

#include "DWKit/QMLog.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Paths.h"
#include "platform/core/ValueTransformer.h"
#include "platform/text/RtfCodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

thread_local bool gEncodeItemDescriptionString = false;

QMEbayItem::QMEbayItem()
{
    applyInitDefaults();
}

// The decoding constructor leaves the init defaults unapplied.
QMEbayItem::QMEbayItem(DecodingTag) {}

QMEbayItem::~QMEbayItem() = default;

// Setters with behaviour of their own

void QMEbayItem::setWasChanged(bool value)
{
    // Setting the flag to true invalidates the cached image after observers are told; clearing the
    // flag leaves the cache as it is.
    m_wasChanged = value;
    didChangeValueForKey(QStringLiteral("wasChanged"));
    if (m_wasChanged)
        setCachedImageValid(false);
}

void QMEbayItem::setWasChangedWithState(const QVariant& state)
{
    // String states are read through boolValue; any other variant is read through toBool.
    if (state.typeId() == QMetaType::QString)
        setWasChanged(dw::boolValue(state.toString()));
    else
        setWasChanged(state.toBool());
}

void QMEbayItem::setUniqueID(const QString& value)
{
    // An equal ID is kept: operations hold on to the text they were given.
    if (value != m_uniqueID || value.isNull() != m_uniqueID.isNull())
        m_uniqueID = value;
    // Observers are told even when the old ID was kept.
    didChangeValueForKey(QStringLiteral("uniqueID"));
}

void QMEbayItem::setCategory(int value)
{
    // The cached name is cleared first, so categoryName looks up the new number instead of showing
    // the old category's name.
    setCachedCategoryName(QString());
    m_category = value;
    didChangeValueForKey(QStringLiteral("category"));
}

void QMEbayItem::setCategory2(int value)
{
    setCachedCategory2Name(QString());
    m_category2 = value;
    didChangeValueForKey(QStringLiteral("category2"));
}

void QMEbayItem::setStartTime(const QString& value)
{
    m_startTime = value;
    // The local date derived from the old time text is dropped so that it does not outlive that
    // text.
    setLocalStartDate(QDateTime());
    didChangeValueForKey(QStringLiteral("startTime"));
}

void QMEbayItem::setEndTime(const QString& value)
{
    m_endTime = value;
    // As with the start time, the derived local end date is dropped along with the old text.
    setLocalEndDate(QDateTime());
    didChangeValueForKey(QStringLiteral("endTime"));
}

void QMEbayItem::setImages(const QList<std::shared_ptr<QMEbayImage>>& value)
{
    m_images = value;
    didChangeValueForKey(QStringLiteral("images"));
}

void QMEbayItem::setImagesFromValue(const QVariant& value)
{
    // An invalid variant is let through to objects(). Only a valid value that is not a list is
    // refused: it is logged and the images stay unchanged.
    if (value.isValid() && value.typeId() != QMetaType::QVariantList) {
        QMLog("trying to set image array object to non-array object for item %@ - ignored", title());
        return;
    }
    setImages(qm::fields::objects<QMEbayImage>(value));
}

// Description

namespace {

// A description that reads as the filler is none; any other is kept as it is.
std::optional<dw::StyledText> withoutFiller(std::optional<dw::StyledText> text)
{
    // A text that reads as the filler becomes an empty description; nullopt stays nullopt, so
    // callers can still tell "never read" apart.
    if (text && QMEbayItem::readsAsFillerDescription(text->text()))
        return dw::StyledText();
    return text;
}

// The words of a text as a reader sees them: markup and character references of white space
// become white space, and runs of white space one blank.
QString readableWords(const QString& text)
{
    // Tags and three spellings of the non-breaking space become blanks, while other entities stay
    // as written. Example: "<p>Lorem&nbsp;ipsum</p>" reads as "Lorem ipsum".
    static const QRegularExpression kMarkup(QStringLiteral("<[^>]*>|&nbsp;|&#160;|&#xa0;"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString words = text;
    // The expression runs only when the text could hold a tag or a reference.
    if (words.contains(u'<') || words.contains(u'&'))
        words.replace(kMarkup, QStringLiteral(" "));
    return words.simplified();
}

} // namespace

const dw::StyledText& QMEbayItem::fillerDescription()
{
    // Read once from LoremIpsum.txt in the resources folder. A missing or unreadable file gives an
    // empty text for the rest of the run, and that turns filler detection off.
    static const dw::StyledText filler = [] {
        QFile file(QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("LoremIpsum.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return dw::StyledText();
        return dw::StyledText(QString::fromUtf8(file.readAll()));
    }();
    return filler;
}

bool QMEbayItem::readsAsFillerDescription(const QString& text)
{
    // Removing markup and simplifying never lengthen a text, so a text shorter than the filler's
    // words cannot match them. Example: with a 500-character filler, only texts of 500 to 5024
    // characters are compared.
    static const QString filler = readableWords(fillerDescription().text());
    // Markup may wrap the filler's words, but not to many times their length: a longer text is
    // the seller's, and is not read through here at every keystroke.
    if (filler.isEmpty() || text.size() < filler.size() || text.size() > 8 * filler.size() + 1024)
        return false;
    return readableWords(text) == filler;
}

const dw::StyledText& QMEbayItem::itemDescriptionString() const
{
    // RTF data is decoded once, on first read, and cached in the mutable optional, with filler
    // dropped at that point. Absent or unreadable RTF leaves an empty description, which is cached
    // as well, so the data is never decoded twice.
    if (!m_itemDescriptionString && !m_itemDescriptionRTFData.isNull())
        m_itemDescriptionString = withoutFiller(dw::rtf::read(m_itemDescriptionRTFData));
    if (!m_itemDescriptionString)
        m_itemDescriptionString = dw::StyledText();
    return *m_itemDescriptionString;
}

void QMEbayItem::setItemDescriptionString(const dw::StyledText& value)
{
    m_itemDescriptionString = withoutFiller(value);
    didChangeValueForKey(QStringLiteral("itemDescriptionString"));
}

void QMEbayItem::setShownItemDescriptionString(const dw::StyledText& text)
{
    // Unlike setItemDescriptionString, the text is stored as given, filler included.
    m_itemDescriptionString = text;
    didChangeValueForKey(QStringLiteral("itemDescriptionString"));
}

const dw::StyledText* QMEbayItem::itemDescriptionStringNoConversion() const
{
    // Null until the description was read or set, which lets callers avoid decoding the RTF.
    return m_itemDescriptionString ? &*m_itemDescriptionString : nullptr;
}

QString QMEbayItem::itemDescriptionAsString() const
{
    return itemDescriptionString().text();
}

void QMEbayItem::setItemDescriptionAsData(const QByteArray& rtf)
{
    // RTF that cannot be read clears the description.
    setItemDescriptionString(dw::rtf::read(rtf).value_or(dw::StyledText()));
}

QByteArray QMEbayItem::itemDescriptionAsData() const
{
    // Goes through itemDescriptionString, so RTF that was never decoded is decoded before it is
    // written out again.
    return dw::rtf::write(itemDescriptionString());
}

QString QMEbayItem::privateCommentAsString() const
{
    // An empty comment gives a null string without parsing; RTF that cannot be read also gives a
    // null string.
    if (privateComment().isEmpty())
        return QString();
    return dw::rtf::plainText(privateComment()).value_or(QString());
}

// Formatting

QVariant QMEbayItem::formatMoneyValue(const QVariant& value)
{
    const auto transformer = dw::ValueTransformer::valueTransformerForName(QStringLiteral("QMEbayMoneyTransformer"));
    // Without a registered QMEbayMoneyTransformer, the value passes through unchanged.
    return transformer ? transformer->transformedValue(value) : value;
}

QString QMEbayItem::formatMoneyText(const QString& value)
{
    // A null text stays null and never reaches the transformer.
    if (value.isNull())
        return value;
    // Text that is no amount gives no amount (the price setters then keep theirs): a price is
    // never made up from it.
    const QVariant amount = formatMoneyValue(value);
    return amount.isValid() ? amount.toString() : QString();
}
QString QMEbayItem::formatTaxOrVATValue(const QVariant& value)
{
    float number = 0;
    // A rate the program keeps, read as stored ("19.5"); an older release's typed "19,5" or
    // "19,000" as the rate it was typed as, in every locale.
    if (value.typeId() == QMetaType::QString)
        number = float(QMStoredAmount::readRate(value.toString()).value());
    else if (value.isValid())
        number = value.toFloat();
    // Zero, and any value that could not be read and so stayed 0, is written as "0.000". Other
    // rates go through decimalText with 3 places.
    if (number == 0)
        return QStringLiteral("0.000");
    return dw::decimalText(double(number), 3);
}

// List edits

void QMEbayItem::addListingEnhancement(const QString& code)
{
    // Duplicates are refused, so the setter runs only when the list really changes.
    if (listingEnhancements().contains(code))
        return;
    setListingEnhancements(QStringList(listingEnhancements()) << code);
}

void QMEbayItem::removeListingEnhancement(const QString& code)
{
    if (!listingEnhancements().contains(code))
        return;
    // removeAll drops every copy of the code, not just the first.
    QStringList list = listingEnhancements();
    list.removeAll(code);
    setListingEnhancements(list);
}

void QMEbayItem::addPaymentOption(const QString& code)
{
    if (paymentOptions().contains(code))
        return;
    setPaymentOptions(QStringList(paymentOptions()) << code);
}

void QMEbayItem::removePaymentOption(const QString& code)
{
    if (!paymentOptions().contains(code))
        return;
    QStringList list = paymentOptions();
    list.removeAll(code);
    setPaymentOptions(list);
}

void QMEbayItem::addStartedAuctionItemID(const QString& itemID)
{
    // A null ID is ignored, but an empty non-null ID is added.
    if (itemID.isNull() || startedAuctionItemIDs().contains(itemID))
        return;
    setStartedAuctionItemIDs(QStringList(startedAuctionItemIDs()) << itemID);
}

void QMEbayItem::removeStartedAuctionItemID(const QString& itemID)
{
    // Unlike the other removals, this always calls the setter, even when the ID is absent.
    QStringList list = startedAuctionItemIDs();
    list.removeAll(itemID);
    setStartedAuctionItemIDs(list);
}

void QMEbayItem::addNewTransaction(const QVariant& record)
{
    // Appends with no duplicate check.
    setTransactions(QVariantList(transactions()) << record);
}

void QMEbayItem::updateTransactionsWithPaymentInstructionSend(bool paymentInstructionSend, bool paid, bool shipped,
                                                              bool feedbackGiven)
{
    // Flags are only ever set to true, so passing false leaves a record's old value alone. Records
    // that are not maps stay untouched. Example: paid alone marks every map record paid and saves
    // the list once; all four false saves nothing.
    QVariantList records = transactions();
    bool changed = false;
    for (QVariant& record : records) {
        if (record.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap fields = record.toMap();
        const std::pair<bool, const char*> flags[] = {{paymentInstructionSend, "paymentInstructionSend"},
                                                      {paid, "paid"},
                                                      {shipped, "shipped"},
                                                      {feedbackGiven, "feedbackGiven"}};
        for (const auto& [flag, key] : flags) {
            if (flag) {
                fields.insert(QString::fromLatin1(key), true);
                changed = true;
            }
        }
        record = fields;
    }
    if (changed)
        setTransactions(records);
}

QStringList QMEbayItem::buyerNamesAndUserIDs() const
{
    QStringList names;
    for (const QVariant& record : transactions())
        names << dw::valueForKey(record, QStringLiteral("nameAndUserID")).toString();
    return names;
}

// Shipping shortcuts

void QMEbayItem::setPseudoAddDomesticShippingService(const QVariantMap& service)
{
    // An empty service map, or a listing without shipping options, is ignored.
    if (service.isEmpty() || !shippingOptions())
        return;
    // A missing additional fee passes false with "0.00" as its text; a present one passes true
    // with its stored text.
    const QVariant additional = service.value(QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee));
    shippingOptions()->addDomesticShippingServiceWithID(
        service.value(QString::fromLatin1(kQMShippingOptions_serviceID)).toString(),
        QMStoredAmount::textOfValue(service.value(QString::fromLatin1(kQMShippingOptions_serviceFee))),
        additional.isValid(), additional.isValid() ? QMStoredAmount::textOfValue(additional) : QStringLiteral("0.00"));
}

void QMEbayItem::setPseudoAddInternationalShippingService(const QVariantMap& service)
{
    // Works like the domestic shortcut, for international services.
    if (service.isEmpty() || !shippingOptions())
        return;
    const QVariant additional = service.value(QString::fromLatin1(kQMShippingOptions_serviceAdditionalFee));
    shippingOptions()->addInternationalShippingServiceWithID(
        service.value(QString::fromLatin1(kQMShippingOptions_serviceID)).toString(),
        QMStoredAmount::textOfValue(service.value(QString::fromLatin1(kQMShippingOptions_serviceFee))),
        additional.isValid(), additional.isValid() ? QMStoredAmount::textOfValue(additional) : QStringLiteral("0.00"));
}

void QMEbayItem::updateReturnPolicyIfNeeded()
{
    QMReturnPolicyUpdater::sharedInstance().updateReturnPolicyInItemIfNeeded(*this);
}

// Identity and debugging

QString QMEbayItem::description() const
{
    // Debug text: the class name, then one field per line.
    QString text = dw::format(QStringLiteral("<%@>:\n"), archiveClassName());
    text += dw::format(QStringLiteral("uniqueID: %@\n"), uniqueID());
    text += dw::format(QStringLiteral("title: %@\n"), title());
    text += dw::format(QStringLiteral("subTitle: %@\n"), subTitle());
    text += dw::format(QStringLiteral("images: %u\n"), unsigned(images().size()));
    text += dw::format(QStringLiteral("siteID: %d\n"), siteID());
    text += dw::format(QStringLiteral("countryID: %@\n"), countryID());
    text += dw::format(QStringLiteral("region: %d\n"), region());
    text += dw::format(QStringLiteral("itemID: %@\n"), itemID());
    text +=
        dw::format(QStringLiteral("startedAuctionItemIDs: %@\n"), startedAuctionItemIDs().join(QStringLiteral(", ")));
    text += dw::format(QStringLiteral("location: %@\n"), location());
    text += dw::format(QStringLiteral("minimumBid: %@\n"), minimumBid());
    text += dw::format(QStringLiteral("endTime: %@\n"), endTime());
    text += dw::format(QStringLiteral("startTime: %@\n"), startTime());
    text += dw::format(QStringLiteral("listingFee: %@\n"), listingFee());
    text += dw::format(QStringLiteral("currentBid: %@\n"), currentBid());
    text += dw::format(QStringLiteral("buyer: %@\n"), buyer());
    text += dw::format(QStringLiteral("buyerEmailAddress: %@\n"), buyerEmailAddress());
    text += dw::format(QStringLiteral("unansweredQuestionsCount: %d\n"), unansweredQuestionsCount());
    text += dw::format(QStringLiteral("bidCount: %d\n"), bidCount());
    text += dw::format(QStringLiteral("quantitySold: %d\n"), quantitySold());
    text += dw::format(QStringLiteral("state: %@\n"), state());
    return text;
}

void QMEbayItem::managedItem() const
{
    // Asserts on every call.
    DW_ASSERT(false, "managedItem for QMEbayItem called");
}

QString QMEbayItem::savedDataFolder()
{
    // Computed at each call: the data folder follows $XDG_DATA_HOME, which tests redirect.
    return QDir::cleanPath(dw::paths::fixedDataFolder() + QStringLiteral("/SavedAuctions")) + u'/';
}

QString QMEbayItem::pathForSavedItemWithUniqueID(const QString& uniqueID)
{
    // Example: ID abc gives the SavedAuctions folder path plus "abc.qmdata"; the ID is appended as
    // it is.
    return savedDataFolder() + uniqueID + QStringLiteral(".qmdata");
}

// Key-value coding

namespace {

using Query = QVariant (*)(QMEbayItem& item);

// The questions of the listings overview that are read by key.
const QHash<QString, Query>& queries()
{
    // Keys must match exactly. stateIndicatorImage and image both give the same state picture.
    static const QHash<QString, Query> table = {
        {QStringLiteral("categoryName"), [](QMEbayItem& item) { return QVariant(item.categoryName()); }},
        {QStringLiteral("category2Name"), [](QMEbayItem& item) { return QVariant(item.category2Name()); }},
        {QStringLiteral("indicatedStartingBid"),
         [](QMEbayItem& item) { return QVariant(item.indicatedStartingBid()); }},
        {QStringLiteral("indicatedBuyItNow"), [](QMEbayItem& item) { return QVariant(item.indicatedBuyItNow()); }},
        {QStringLiteral("indicatedQuantity"), [](QMEbayItem& item) { return QVariant(item.indicatedQuantity()); }},
        {QStringLiteral("currentBidSorting"), [](QMEbayItem& item) { return QVariant(item.currentBidSorting()); }},
        {QStringLiteral("buyItNowSorting"), [](QMEbayItem& item) { return QVariant(item.buyItNowSorting()); }},
        {QStringLiteral("quantitySorting"), [](QMEbayItem& item) { return QVariant(item.quantitySorting()); }},
        {QStringLiteral("startingBidSorting"), [](QMEbayItem& item) { return QVariant(item.startingBidSorting()); }},
        {QStringLiteral("soldSorting"), [](QMEbayItem& item) { return QVariant(item.soldSorting()); }},
        {QStringLiteral("profit"), [](QMEbayItem& item) { return QVariant(item.profit()); }},
        {QStringLiteral("hasCategory2"), [](QMEbayItem& item) { return QVariant(item.hasCategory2()); }},
        {QStringLiteral("categories"), [](QMEbayItem& item) { return QVariant(item.categories()); }},
        {QStringLiteral("siteIDAsString"), [](QMEbayItem& item) { return QVariant(item.siteIDAsString()); }},
        {QStringLiteral("hasSubTitle"), [](QMEbayItem& item) { return QVariant(item.hasSubTitle()); }},
        {QStringLiteral("attributeCount"), [](QMEbayItem& item) { return QVariant(item.attributeCount()); }},
        {QStringLiteral("itemState"), [](QMEbayItem& item) { return QVariant(int(item.itemState())); }},
        {QStringLiteral("isTemplate"), [](QMEbayItem& item) { return QVariant(item.isTemplate()); }},
        {QStringLiteral("isAuction"), [](QMEbayItem& item) { return QVariant(item.isAuction()); }},
        {QStringLiteral("hasGalleryImage"), [](QMEbayItem& item) { return QVariant(item.hasGalleryImage()); }},
        {QStringLiteral("hasTransactions"), [](QMEbayItem& item) { return QVariant(item.hasTransactions()); }},
        {QStringLiteral("itemDescriptionAsString"),
         [](QMEbayItem& item) { return QVariant(item.itemDescriptionAsString()); }},
        {QStringLiteral("stateIndicatorImage"),
         [](QMEbayItem& item) { return QMPictureCodec::installed()->stateIndicatorImage(item); }},
        {QStringLiteral("image"),
         [](QMEbayItem& item) { return QMPictureCodec::installed()->stateIndicatorImage(item); }},
    };
    return table;
}

} // namespace

QVariant QMEbayItem::valueForKey(const QString& key) const
{
    if (const auto it = queries().constFind(key); it != queries().constEnd()) {
        // Some answers fill a cache (category names) or bring the state up to date, as the same
        // questions asked directly do; the listing is never const where it is read by key.
        return (*it)(const_cast<QMEbayItem&>(*this));
    }
    // Preview values come next and shadow any stored field with the same key; a key known to
    // neither falls through to fieldValueForKey.
    if (std::optional<QVariant> answer = previewValueForKey(*this, key))
        return *answer;
    return fieldValueForKey(key);
}

bool QMEbayItem::setValueForKey(const QVariant& value, const QString& key)
{
    // Stored fields take priority, so a field with a pseudo key's name would shadow it. The pseudo
    // keys only add a shipping service to the shipping options.
    if (setFieldValueForKey(value, key))
        return true;
    if (key == QStringLiteral("pseudoAddDomesticShippingService")) {
        setPseudoAddDomesticShippingService(value.toMap());
        return true;
    }
    if (key == QStringLiteral("pseudoAddInternationalShippingService")) {
        setPseudoAddInternationalShippingService(value.toMap());
        return true;
    }
    // false tells the caller that no key matched.
    return false;
}
