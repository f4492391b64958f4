#pragma once
// The description of a listing as eBay receives it and the preview shows it: the seller's text,
// the pictures, the videos and the footer, laid into the listing's design template when it uses
// one, every placeholder resolved, and a hidden version marker at the end.
//
// While a description is built the generator is the merge object of the template engine, so its
// keys are what designs and descriptions may ask for: description, item, auctionImages,
// auctionImageURLs, auctionImageCaptions, allAuctionImagesExceptFirst, imageStartElement,
// imageEndElement, preferences (a few harmless settings, never credentials), textblocks,
// QMLayoutNotDefined, QMLayoutEnabled_<Layout>, forEditingPreview and showAllImages.
//
// The seller's words are data wherever they stand. The seller's text and footer are each merged on
// their own first (their commands run over nothing else, within the engine's bounds) and
// sanitised; what they came to enters the design as the value of "description", which the
// design's own passes never read again. Every value enters the page as escaped text; only markup
// the program made or sanitised itself (the description, the editing preview's title and
// subtitle, the drop-zone wrappers) is written as it stands (QMPageMerge).
//
//     QString html = QMDescriptionGenerator::descriptionForItem(item, true, true, true, true,
//                                                               false, false, true);
//
// Main thread. A listing without a unique ID is a programming error (DW_ASSERT).
//
// The description layer (description/, target description) makes the description HTML: the
// generator (QMDescriptionGenerator) is the merge object of the engine and answers only the keys
// designs may ask for; its preferences key is a whitelist of settings a buyer may see anyway
// (return policy, location, dispatch time, footer), never IDs, tokens or passwords. The first
// description installs the real styled-text converter (QMAttributedStringToHTMLConverter) as the
// model's QMDescriptionHTMLConverter; its output is kept tag for tag as earlier versions wrote it,
// and text without attributes is written in the platform's default font rather than dropped. The
// editing preview merges QMWebEditingProxyEbayItem, a copy of the listing that shares its very
// picture objects. Design templates (QMDesignTemplate) are folders "<Name>.designTemplate"
// (Info.plist, body.html, thumbnail.jpg) or single ".html" files; the manager
// (QMDesignTemplateManager) reads the built-in folder resources/DesignTemplates, the user's
// DesignTemplates in the fixed data folder and PaidDesigns in the application-support folder, keeps
// the highest version per identifier among user and bought copies, and caches remote files under
// the caches folder by identifier and version, showing the kit's save-progress panel meanwhile
// through QMDesignResourceProgress, which the shell installs. Bought designs are fetched again by
// their transaction IDs from the design server ("QMDesignTemplateServerURL", "<server>/paid/<ID>/")
// by QMPaidDesignsDownloadOperation, run synchronously on the operation manager
// (runOperationSynchronously waits on DWNSOperation::waitUntilFinished, which on the main thread
// keeps serving what workers hand to it). Names, identifiers, versions and address parts that
// become path components must be one plain, non-hidden component; a template from the server is
// gathered in a hidden temporary folder beside its target and renamed into place only when all its
// files are there. Text blocks (QMTextBlockManager) are a property list "Textblocks.qmTextblocks"
// in the fixed data folder: an array of {"name", "message" (RTF data)}. tools/qm-describe prints a
// listing's description or the registered designs.

#include "description/MiscMerge/MiscMergeValues.h"

#include "platform/core/KeyValueCoding.h"

#include <QString>
#include <memory>

class QMEbayItem;
class QMEbayImage;
class QMSanitizerAnswers;

// The drop-zone wrapper of a picture in the editing preview.
extern const char* const kQMDescriptionDropableImageStartElement;
extern const char* const kQMDescriptionDropableImageEndElement;

class QMDescriptionGenerator : public dw::KeyValueCoding,
                               public MiscMergeKeyedObject,
                               public std::enable_shared_from_this<QMDescriptionGenerator>
{
public:
    QMDescriptionGenerator() = default;

    // The description, and whether the seller's own text in it came out empty once its
    // placeholders were merged and it was sanitised (a listing's check refuses such a page).
    struct Generated
    {
        QString html;
        bool sellerTextEmpty = false;
    };
    // With `answers`, the sanitizer is asked through them (a page composed on the main thread
    // whose parses run on a worker, QMSanitizerAnswers): the description is then final only when
    // they put nothing off.
    static Generated generatedDescriptionForItem(const std::shared_ptr<QMEbayItem>& item, bool includeImages,
                                                 bool includingVideos, bool includeFooter, bool includeDesignTemplate,
                                                 bool forEditingPreview, bool useCache,
                                                 bool resolveSecondaryPlaceholders,
                                                 QMSanitizerAnswers* answers = nullptr);
    // The entry point other code calls: the description alone.
    static QString descriptionForItem(const std::shared_ptr<QMEbayItem>& item, bool includeImages, bool includingVideos,
                                      bool includeFooter, bool includeDesignTemplate, bool forEditingPreview,
                                      bool useCache, bool resolveSecondaryPlaceholders,
                                      QMSanitizerAnswers* answers = nullptr);

    // Makes the generator what the add-item request builder sends to eBay (through the model's
    // QMItemDescriptionSource): pictures, videos, footer and design included, secondary
    // placeholders resolved. A call while it is installed does nothing; after another source took its
    // place, it is installed again.
    static void installAsItemDescriptionSource();

    // The description without design template for the generator's item: the seller's text and
    // footer each merged on its own (the generator's keys, values escaped) and sanitised.
    QString descriptionIncludingImages(bool includeImages, bool includingVideos, bool includeFooter) const;

    // The generator building a description of the listing on this thread, if any.
    static void setDescriptionGenerator(QMDescriptionGenerator* generator, const QMEbayItem& item);
    static void removeDescriptionGeneratorForItem(const QMEbayItem& item);
    static QMDescriptionGenerator* descriptionGeneratorForItem(const QMEbayItem& item);

    // The hidden version marker appended to every description.
    static QString quillmartIndicatorString();
    // The product-page link in the default footer, replaced by the store link on most sites.
    static QString productPageAnchor();

    const QString& description() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }
    const std::shared_ptr<QMEbayItem>& item() const { return m_item; }
    void setItem(std::shared_ptr<QMEbayItem> item) { m_item = std::move(item); }
    bool forEditingPreview() const { return m_forEditingPreview; }
    void setForEditingPreview(bool value) { m_forEditingPreview = value; }
    bool showAllImages() const { return m_showAllImages; }
    void setShowAllImages(bool value) { m_showAllImages = value; }

    QList<std::shared_ptr<QMEbayImage>> auctionImages() const;
    QStringList auctionImageURLs() const;

    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QVariant&, const QString&) override { return false; }
    bool hasMiscMergeKey(const QString& key) const override;

private:
    QString mergedSellerText(const QString& text) const;
    // The sanitizer, asked through the answers when there are any.
    QString sanitizedDescription(const QString& html) const;
    // In the editing preview, unless the listing is a shared one.
    bool offersDropZones() const;

    QString m_description;
    std::shared_ptr<QMEbayItem> m_item;
    bool m_forEditingPreview = false;
    bool m_showAllImages = false;
    bool m_resolveSecondaryPlaceholders = false;
    QMSanitizerAnswers* m_answers = nullptr;
    mutable bool m_sellerTextEmpty = false;
    // The design laid around the seller's text: its style sheets apply to that text too.
    QString m_page;
};
