#pragma once
// The preview page of a listing as the document window shows it: the page template merged with
// the listing's fields, its description in its design template, its pictures, its item specifics
// and its shipping costs, as a buyer will see the listing on eBay.
//
// One generator serves one build of the page: made for the listing (which finds the scaled local
// copies of the picture files and makes the item-specifics rows), asked for htmlPreview(),
// dropped. No picture is decoded here: a picture whose copy is not made yet shows a placeholder
// in the page while workers make the copy (QMPictureCopyMaker), and pictureCopiesPending() tells
// the document to build the page again once they are all there
// (setPictureCopiesReadyHandler()). A picture whose file is still being written (a document just
// opened) shows the placeholder too, without anything asked for it.
// While the page is merged the generator is the merge object of the template engine, so its keys
// (see valueForKey) are what the page template may ask for; a key beginning with "QM" is a text of
// the page, looked up in the table "ManualLocalizable". Values enter the page as text, escaped
// (QMPageMerge): the listing's fields, its item specifics and its pictures' addresses alike; only
// what the generator writes as HTML itself (the description, the escaped texts, the shipping rows,
// the page's script) is markup.
//
// The listing itself is never changed: the page shows a copy of it whose pictures carry the
// addresses of their preview copies, and pictureForPageAddress() leads from an address in the
// page back to the listing's own picture.
//
//     auto generator = QMPreviewGenerator::previewGeneratorForItem(item);
//     view->loadPreviewHTML(generator->htmlPreview());
//
// The document window makes its page with htmlPreview(QMSanitizerAnswers&): composed here, its
// parses on a worker, so that no description is parsed on the main thread; tools, tests and
// anything that needs the page at once call htmlPreview().
//
// Main thread.
//
// The preview page (QMPreviewGenerator, description/) is the page template (the enciphered resource
// "previewTemplate", with its script "previewJavascript", both under resources/enciphered/) merged
// with a copy of the listing whose pictures carry the addresses of their scaled preview copies; the
// listing's own pictures never get those addresses, so nothing saves or uploads them.
// QMPreviewImageCache remembers, beside each valid picture path, where its copy is, and makes a
// copy again when its file has gone. pictureForPageAddress() leads from an address in the page back
// to the listing's picture. Which listing keys the document watches, and which of them reload the
// page, is the preview column of model/QMEbayItemFields.tsv (reload, inplace, observe, auction, -);
// the observed-key dictionary is made from it.
//
// Prices on the preview page: the listing's currency key ("currentCurrency") holds the currency's
// name, which the page template keeps; the template marks each price and the shipping table with
// the listing's currency ID and name (data-qv-currency, data-qv-currency-name), and a short script
// at the end of the template rewrites amounts it can read as "$249.00", "£4.90" (eBay's currency
// IDs to ISO codes, Intl.NumberFormat). Scripts inside the template must never hold two closing
// brackets in a row: the template engine takes them for the end of a key.

#include "description/MiscMerge/MiscMergeValues.h"

#include "platform/core/KeyValueCoding.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMEbayImage;
class QMEbayItem;
class QMSanitizerAnswers;

class QMPreviewGenerator : public dw::KeyValueCoding,
                           public MiscMergeKeyedObject,
                           public std::enable_shared_from_this<QMPreviewGenerator>
{
public:
    static std::shared_ptr<QMPreviewGenerator> previewGeneratorForItem(const std::shared_ptr<QMEbayItem>& item);
    // Prepares the picture copies and the item-specifics rows at once. A null listing is a
    // programming error (DW_ASSERT).
    explicit QMPreviewGenerator(const std::shared_ptr<QMEbayItem>& item);
    ~QMPreviewGenerator() override;

    // The page: the page template ("previewTemplate" of the preferences store) merged with this
    // generator. Empty when there is no template.
    QString htmlPreview();
    // The same page composed here with the sanitizer's parses put off to a worker
    // (QMSanitizerAnswers): null while answers are missing (then answers.answerQuestions() on a
    // worker, and this again). The listing is read here only, on the main thread.
    QString htmlPreview(QMSanitizerAnswers& answers);

    // The description as the page shows it, with the given cache choice; writes no desktop copy.
    QString convertedItemDescriptionUsingCache(bool useCache) const;

    const std::shared_ptr<QMEbayItem>& item() const { return m_item; }
    // The listing as the page shows it: a copy whose pictures carry their preview addresses.
    const std::shared_ptr<QMEbayItem>& previewItem() const { return m_previewItem; }
    const QStringList& imageURLs() const { return m_imageURLs; }
    const QVariantList& attributeSets() const { return m_attributeSets; }
    // The page's copies of the first existing picture and of the gallery picture.
    const std::shared_ptr<QMEbayImage>& firstImage() const { return m_firstImage; }
    const std::shared_ptr<QMEbayImage>& galleryImage() const { return m_galleryImage; }
    bool resolveSecondaryPlaceholders() const { return m_resolveSecondaryPlaceholders; }
    void setResolveSecondaryPlaceholders(bool value) { m_resolveSecondaryPlaceholders = value; }
    // Copies this page shows placeholders for and asked the workers to make; 0 when every picture
    // shows itself (or its file is still being written).
    int pictureCopiesPending() const;
    // Called on the main thread when the last pending copy has come (never when none is pending).
    void setPictureCopiesReadyHandler(std::function<void()> handler);
    // Called on the main thread after each copy asked for has come, before the ready handler.
    void setPictureCopyMadeHandler(std::function<void(const std::shared_ptr<QMEbayImage>&)> handler);
    // Starts the preview copy (and with it the thumbnail) of one of the listing's pictures as soon
    // as its file is there, before any page asks for it: the page made later finds it made, or
    // joins the work under way. Nothing is started for a copy the cache holds. `done` follows on
    // the main thread once the cache holds the copy (at once when it did already). Main thread.
    static void prepareCopyOfPicture(const QMEbayItem& item, const QMEbayImage& picture,
                                     std::function<void()> done = nullptr);
    // What begins, from any thread, the preview copy of one of the listing's picture files at the
    // size its page shows, the moment the file is written and without waiting for the main thread:
    // prepareCopyOfPicture() then finds the copy made or joins its work. Made on the main thread.
    static std::function<void(const QString& file)> copyStarterForItem(const QMEbayItem& item);
    // A picture this page shows as a placeholder whose copy the cache now holds: the page's
    // addresses of it move to the copy's, and the two addresses are answered (placeholder first)
    // for the page shown to follow without being made again. Nothing when the page shows the
    // picture already, its file is still being written or its copy is not there.
    std::optional<std::pair<QString, QString>> takeMadeCopy(const QMEbayImage& picture);
    // Every placeholder this page has handed over so far, placeholder address to copy address.
    const QVariantMap& madeCopies() const { return m_madeCopies; }
    // Whether the page shows the picture as a placeholder.
    bool showsPlaceholderFor(const QMEbayImage& picture) const { return m_placeholders.contains(&picture); }
    // Pictures whose files are still being written, shown as placeholders.
    int picturesWaitingForFiles() const { return m_picturesWaitingForFiles; }
    // Pictures this page shows as placeholders (files being written and copies asked for); 0 for
    // a page that shows every picture.
    int placeholdersShown() const { return m_placeholdersShown; }

    // The listing's own picture shown under an address of the page: a preview address, or the
    // stored address of an address picture or an uploaded one. Null for any other address.
    std::shared_ptr<QMEbayImage> pictureForPageAddress(const QString& address) const;
    // The address under which the page shows one of the listing's pictures; null when it shows none.
    QString pageAddressForPicture(const QMEbayImage& picture) const;

    // The item-specifics rows for attribute sets and custom specifics (see the .cpp); public for
    // the tests, which have no attribute store.
    static QVariantList rowRepresentationForSets(const QVariantList& sets, const QVariantMap& customSpecifics);

    // Text of the title, subtitle or any other plain text for the page: markup characters escaped,
    // characters above 127 as numeric references, line feeds as "<br>".
    static QString htmlTextForString(const QString& text);

    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QVariant&, const QString&) override { return false; }
    bool hasMiscMergeKey(const QString& key) const override;

private:
    friend class QMPreviewGeneratorForTesting;

    void computeImageURLsForItem();
    // Asks the workers for the picture's copy; the cache takes it when it comes.
    void requestCopy(const std::shared_ptr<QMEbayImage>& picture, const QSizeF& copySize, bool supersize,
                     quint64 changes);
    void computeAttributesDataForItem();
    QString shippingOptions() const;
    // The currency the listing goes out in, and the names of its payment methods.
    qint64 appliedCurrencyID() const;
    QVariantList paymentOptionNames() const;
    QString convertedItemDescription() const;

    std::shared_ptr<QMEbayItem> m_item;
    std::shared_ptr<QMEbayItem> m_previewItem;
    QStringList m_imageURLs;
    QVariantList m_attributeSets;
    std::shared_ptr<QMEbayImage> m_firstImage;
    std::shared_ptr<QMEbayImage> m_galleryImage;
    bool m_resolveSecondaryPlaceholders = false;
    // The answers of the composition under way, when it puts its parses off.
    QMSanitizerAnswers* m_answers = nullptr;
    // The page's own scripts carry it ("scriptNonce"); its security policy runs no other script.
    // Random, one per generator and so one per page load.
    QString m_scriptNonce;
    // Page address of each shown picture, and the listing's picture behind each page copy.
    QHash<QString, std::shared_ptr<QMEbayImage>> m_pictureForAddress;
    QHash<const QMEbayImage*, QString> m_addressForPicture;
    // Shared with the workers' answers, which may come after the generator has gone.
    struct PendingCopies
    {
        int count = 0;
        std::function<void(const std::shared_ptr<QMEbayImage>&)> made;
        std::function<void()> ready;
    };
    // The page with every placeholder loading the placeholder's file under its plain address, its
    // own address beside it (data-qv-address), where the page's script finds the picture by it.
    QString withPlaceholdersSharingTheirFile(QString page) const;

    // The pictures shown as placeholders: the placeholder's address and the page's copy.
    struct Placeholder
    {
        QString address;
        std::shared_ptr<QMEbayImage> shown;
        bool waitingForFile = false;
    };
    QHash<const QMEbayImage*, Placeholder> m_placeholders;
    QVariantMap m_madeCopies;
    std::shared_ptr<PendingCopies> m_pendingCopies = std::make_shared<PendingCopies>();
    int m_picturesWaitingForFiles = 0;
    int m_placeholdersShown = 0;
};
