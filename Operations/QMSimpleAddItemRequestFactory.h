#pragma once
// Turns one listing into the eBay item that the verify and add-item calls send, and wraps that
// item into their requests. It is the one place where the listing's fields meet eBay's element
// names and codes.
//
// Every call builds new objects; nothing is kept between calls. Free text from the listing is
// cleaned of control characters and wrapped as CDATA ("<![CDATA[...]]>"); the XML writer turns
// such a value into a CDATA section split wherever the text itself holds "]]>", so any text
// reaches eBay as it was written. The builder does not validate: the listing validator runs first,
// and a value the listing lacks is simply not sent. Only a description beyond eBay's bound
// (QMItemDescriptionSource::kMaximumEBayDescriptionLength) is refused here as well, since the page
// can grow after the check: the build throws std::length_error with a message for the seller, and
// the call that asked for it ends with that message, nothing sent.
//
// Main thread only: it reads the live listing, its description HTML and the category data. Code on
// a worker thread hands the call to the main thread and waits.
//
//     auto request = QMSimpleAddItemRequestFactory::verifyAddItemRequestForItem(*item, accountID);
//     connector->sendRequestWithToken(request, QStringLiteral("VerifyAddItem"));
//
// A listing becomes eBay's item in one place, QMSimpleAddItemRequestFactory (Operations/), on the
// main thread: the verify operation asks its delegate for the item through dw::runOnMainAndWait,
// and the add-item envelope builds it with the uploaded picture addresses before the add-item
// operation is queued (QMAddItemOperation::buildItemType). Free text is cleaned of control
// characters and stored as "<![CDATA[...]]>"; the XML writer sends such a value as a CDATA section
// split wherever the text holds "]]>", so any text arrives as written. The description comes from
// the model's QMDescriptionHTMLConverter hook. The verification derives from
// QMGenericEbayItemTypeOperation and the listing call (with the item-specifics recommendations)
// from QMGenericAuctionItemOperation; both carry the listing's snapshot, the account and the item.
// The document counts only the latter as an upload's listing stage. Once AddItem has gone out its
// reply is always read and kept, also after a cancel: the item may be live. Only an abort
// (DWNSOperation::abort(), what the queues do when they shut down) stops that call. The item goes
// out under the listing's UUID, kept per listing unique ID in QMListingUUIDStore ("ListingRecords" in
// the application support folder, shared with the tools) from just before the call until eBay's
// answer has been read, so every retry of a listing whose answer was lost sends the same UUID and
// eBay cannot list it twice; eBay's error 488 for a UUID it has listed under counts as that
// listing, with the item ID of its second error parameter. When the request went out and no answer
// could be read, the error says that the item may already be listed.

#include "model/QMListingAmounts.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class EBayAddItemRequestType;
class EBayItemType;
class EBayVerifyAddItemRequestType;
class QMCategoryAnswerRecord;
class QMEbayImage;
class QMEbayItem;

// A listing duration of this many days means "until cancelled".
inline constexpr qint64 kQMGoodTillCancelledDuration = 1000;

class QMSimpleAddItemRequestFactory
{
public:
    QMSimpleAddItemRequestFactory() = delete;

    // A picture of the listing and the address its upload gave it.
    using UploadedPictureAddresses = std::vector<std::pair<std::shared_ptr<QMEbayImage>, QString>>;

    // The request with the built item, detail level "ReturnAll" and, when the preferences ask for
    // it, warning level "High".
    static std::shared_ptr<EBayVerifyAddItemRequestType> verifyAddItemRequestForItem(const QMEbayItem& item,
                                                                                     const QString& accountID);
    static std::shared_ptr<EBayAddItemRequestType> addItemRequestForItem(const QMEbayItem& item,
                                                                         const QString& accountID);
    static bool eBayAPIWarningLevelHigh();

    // The eBay item of the listing. The account ID is that of the upload; it changes nothing in
    // the item. What the category data answers is asked once, without waiting; when a question
    // goes unanswered (another program writes the stores, or they are damaged or of a newer
    // version) the build throws QMCategoryDataUnanswered rather than leave out what the stores did
    // not say (a reserve price, a condition, attributes).
    static std::shared_ptr<EBayItemType> ebayItemForQMItem(const QMEbayItem& item, const QString& accountID);
    // The same with the given pictures carrying their uploaded addresses for the length of the
    // call (the pictures' own addresses are back in place afterwards, also when the build throws),
    // and the questions answered from `answers`: a build of a listing whose verification was built
    // from the same record carries what the verified request carried.
    static std::shared_ptr<EBayItemType> ebayItemForQMItem(const QMEbayItem& item, const QString& accountID,
                                                           const UploadedPictureAddresses& uploadedAddresses,
                                                           const std::shared_ptr<QMCategoryAnswerRecord>& answers = {});

    // The steps of the build, each filling its part of the item from the listing.
    static void addQuantityToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    // A listing scheduled to start later: its start as ScheduleTime (UTC).
    static void addScheduleTimeToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    static void addImagesToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    static void addShippingDetailsToItem(EBayItemType& ebayItem, const QMEbayItem& item, const QString& accountID);
    static void addListingEnhancementsToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    // Adds the site's cross-border text; a site whose table has none is skipped with a log line.
    static void addCrossBorderTradeToItem(EBayItemType& ebayItem, const QString& crossBorderTrade, qint64 siteID);
    static bool itemUsesAdditionalShipping(const QMEbayItem& item);
    static void addReturnPoliciesToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    static void addAttributesToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    static void addCustomSpecificsToRequestItem(const QMEbayItem& item, EBayItemType& ebayItem);
    static QString paymentMethodCodeForLegacyPaymentOption(const QString& option);
    static void addItemConditionToItem(EBayItemType& ebayItem, const QMEbayItem& item);
    // "ISBN", "UPC" or "EAN" by the code's length (and ISBN-13 prefix); null when none fits.
    static QString productCodeTypeForCode(const QString& code);
    static void addProductInformationToItem(EBayItemType& ebayItem, const QMEbayItem& item);

    // "<![CDATA[text]]>"; the writer splits the section where the text holds "]]>".
    static QString stringByAddingCDATATagAroundString(const QString& text);

private:
    // The build itself, inside the record's Building.
    static std::shared_ptr<EBayItemType> buildItem(const QMEbayItem& item, const QString& accountID);
};
