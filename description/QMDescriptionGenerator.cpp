#include "description/QMDescriptionGenerator.h"

#include "description/MiscMerge/MiscMergeValues.h"
#include "description/MiscMergeModelKeys.h"
#include "description/QMAttributedStringToHTMLConverter.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDesignTemplateManager.h"
#include "description/QMPageMerge.h"
#include "description/QMSanitizerAnswers.h"
#include "description/QMTextBlockManager.h"
#include "description/QMWebEditingProxyEbayItem.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "model/QMBJEBayItem.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMYTVideo.h"

#include "platform/core/Bundle.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/MarkupEscapes.h"
#include "platform/core/UserDefaults.h"

#include <QHash>
#include <functional>

// The page allows no inline handlers: its editing script finds the wrappers by their classes and
// handles their drags, drops and delete button itself (resources/enciphered/previewJavascript.js).
const char* const kQMDescriptionDropableImageStartElement =
    "<span class=\"imgUrlSpan\" style=\"position: relative;\"><span class=\"imgUrlSpanCloseButton\" "
    "title=\"Delete image\"></span>";
const char* const kQMDescriptionDropableImageEndElement = "</span>";

namespace {

const QString kLayoutPrefix = QStringLiteral("QMLayoutEnabled_");

// What designs may read of the preferences: settings a buyer may see anyway. Account names, IDs,
// tokens, passwords and server settings stay out of reach of a downloaded design.
class TemplatePreferences : public dw::KeyValueCoding, public MiscMergeKeyedObject
{
public:
    using Getter = std::function<QVariant(const QMPreferencesManager&)>;

    // The footer is sanitised through the description's own answers, when it has any.
    explicit TemplatePreferences(QMSanitizerAnswers* answers) : m_answers(answers) {}

    static const QHash<QString, Getter>& whitelist()
    {
        static const QHash<QString, Getter> keys = {
            {QStringLiteral("returnPolicyAccepted"), [](const auto& p) { return QVariant(p.returnPolicyAccepted()); }},
            {QStringLiteral("returnPolicyDescription"), [](const auto& p) { return p.returnPolicyDescription(); }},
            {QStringLiteral("returnPolicyReturnsWithinOption"),
             [](const auto& p) { return p.returnPolicyReturnsWithinOption(); }},
            {QStringLiteral("returnPolicyShippingCostPaidByOption"),
             [](const auto& p) { return p.returnPolicyShippingCostPaidByOption(); }},
            {QStringLiteral("returnPolicyRefundOption"), [](const auto& p) { return p.returnPolicyRefundOption(); }},
            {QStringLiteral("defaultLocation"), [](const auto& p) { return p.defaultLocation(); }},
            {QStringLiteral("defaultCountryAbb"), [](const auto& p) { return p.defaultCountryAbb(); }},
            {QStringLiteral("defaultDispatchTimeMax"),
             [](const auto& p) { return QVariant(p.defaultDispatchTimeMax()); }},
            {QStringLiteral("useDispatchTimeMaxByDefault"),
             [](const auto& p) { return QVariant(p.useDispatchTimeMaxByDefault()); }},
            {QStringLiteral("includeGalleryImageInAuction"),
             [](const auto& p) { return QVariant(p.includeGalleryImageInAuction()); }},
            {QStringLiteral("includeFooterInItemDescriptionByDefault"),
             [](const auto& p) { return QVariant(p.includeFooterInItemDescriptionByDefault()); }},
            {kFooterKey, [](const auto& p) { return p.defaultFooterString(); }},
        };
        return keys;
    }

    QVariant valueForKey(const QString& key) const override
    {
        const auto it = whitelist().constFind(key);
        if (it == whitelist().constEnd())
            return QVariant();
        QVariant value = (*it)(QMPreferencesManager::sharedInstance());
        // The footer is the seller's own markup, closed on its own like the description.
        if (key == kFooterKey) {
            const QString footer = value.toString();
            return miscmerge::markupValue(m_answers ? m_answers->sanitizedDescription(footer)
                                                    : QMDescriptionHTMLSanitizer::sanitizedDescription(footer));
        }
        return value;
    }
    bool setValueForKey(const QVariant&, const QString&) override { return false; }
    bool hasMiscMergeKey(const QString& key) const override { return whitelist().contains(key); }

private:
    static inline const QString kFooterKey = QStringLiteral("defaultFooterString");
    QMSanitizerAnswers* m_answers;
};

QVariant picturesValue(const QList<std::shared_ptr<QMEbayImage>>& pictures)
{
    QVariantList list;
    for (const auto& picture : pictures)
        list << dw::objectValue(picture);
    return list;
}

QHash<QString, QMDescriptionGenerator*>& registry()
{
    thread_local QHash<QString, QMDescriptionGenerator*> generators;
    return generators;
}

const QStringList& generatorKeys()
{
    static const QStringList keys = {
        QStringLiteral("description"),          QStringLiteral("item"),
        QStringLiteral("auctionImages"),        QStringLiteral("auctionImageURLs"),
        QStringLiteral("auctionImageCaptions"), QStringLiteral("allAuctionImagesExceptFirst"),
        QStringLiteral("imageStartElement"),    QStringLiteral("imageEndElement"),
        QStringLiteral("preferences"),          QStringLiteral("textblocks"),
        QStringLiteral("QMLayoutNotDefined"),   QStringLiteral("forEditingPreview"),
        QStringLiteral("showAllImages")};
    return keys;
}

} // namespace

void QMDescriptionGenerator::setDescriptionGenerator(QMDescriptionGenerator* generator, const QMEbayItem& item)
{
    DW_ASSERT(generator != nullptr, "Invalid parameter not satisfying: generator");
    DW_ASSERT(!item.uniqueID().isEmpty(), "Invalid parameter not satisfying: [item uniqueID]");
    registry().insert(item.uniqueID(), generator);
}

void QMDescriptionGenerator::removeDescriptionGeneratorForItem(const QMEbayItem& item)
{
    DW_ASSERT(!item.uniqueID().isEmpty(), "Invalid parameter not satisfying: [item uniqueID]");
    registry().remove(item.uniqueID());
}

QMDescriptionGenerator* QMDescriptionGenerator::descriptionGeneratorForItem(const QMEbayItem& item)
{
    DW_ASSERT(!item.uniqueID().isEmpty(), "Invalid parameter not satisfying: [item uniqueID]");
    return registry().value(item.uniqueID());
}

QString QMDescriptionGenerator::quillmartIndicatorString()
{
    static const QString marker =
        QStringLiteral("<div style=\"position: absolute !important; top: -5px; width: 1px; height: 1px; overflow: "
                       "hidden !important; font-size: 1px !important; line-height: 1px !important;\">&nbsp;") +
        QStringLiteral("_qmrx_vers_%1 (QM %2)")
            .arg(dw::Bundle::mainBundle().infoDictionary().value(QStringLiteral("CFBundleVersion")).toString(),
                 dw::versionInfo()) +
        QStringLiteral("</div>\n");
    return marker;
}

QString QMDescriptionGenerator::productPageAnchor()
{
    return QStringLiteral("<a href=\"https://www.quillmart.example/vodar/\">");
}

namespace {

class GeneratedItemDescription : public QMItemDescriptionSource
{
public:
    Page eBayPageForItem(const QMEbayItem& item) const override
    {
        // The builder holds the listing for the length of this call; the generator keeps nothing
        // of it afterwards (no cache), so a pointer that does not own it is enough.
        const std::shared_ptr<QMEbayItem> unowned(std::shared_ptr<QMEbayItem>(), const_cast<QMEbayItem*>(&item));
        const QMDescriptionGenerator::Generated generated =
            QMDescriptionGenerator::generatedDescriptionForItem(unowned, true, true, true, true, false, false, true);
        return {generated.html, generated.sellerTextEmpty};
    }
};

} // namespace

void QMDescriptionGenerator::installAsItemDescriptionSource()
{
    // Installed again after another source took its place (a test's, or none).
    if (!dynamic_cast<const GeneratedItemDescription*>(QMItemDescriptionSource::installed().get()))
        QMItemDescriptionSource::install(std::make_shared<GeneratedItemDescription>());
}

QString QMDescriptionGenerator::descriptionForItem(const std::shared_ptr<QMEbayItem>& item, bool includeImages,
                                                   bool includingVideos, bool includeFooter, bool includeDesignTemplate,
                                                   bool forEditingPreview, bool useCache,
                                                   bool resolveSecondaryPlaceholders, QMSanitizerAnswers* answers)
{
    return generatedDescriptionForItem(item, includeImages, includingVideos, includeFooter, includeDesignTemplate,
                                       forEditingPreview, useCache, resolveSecondaryPlaceholders, answers)
        .html;
}

QMDescriptionGenerator::Generated
QMDescriptionGenerator::generatedDescriptionForItem(const std::shared_ptr<QMEbayItem>& item, bool includeImages,
                                                    bool includingVideos, bool includeFooter,
                                                    bool includeDesignTemplate, bool forEditingPreview, bool useCache,
                                                    bool resolveSecondaryPlaceholders, QMSanitizerAnswers* answers)
{
    DW_ASSERT(item != nullptr, "Invalid parameter not satisfying: item");
    registerModelKeyPresence();
    // The listing asks the installed converter for its description's HTML; this layer has the
    // real one.
    QMAttributedStringToHTMLConverter::installAsDescriptionConverter();
    auto generator = std::make_shared<QMDescriptionGenerator>();
    generator->setForEditingPreview(forEditingPreview);
    generator->m_resolveSecondaryPlaceholders = resolveSecondaryPlaceholders;
    generator->m_answers = answers;

    auto& manager = QMDesignTemplateManager::sharedInstance();
    const bool usesDesign = includeDesignTemplate && item->useDesignTemplate();
    const auto design = usesDesign ? manager.designTemplateWithIdentifier(item->designTemplateIdentifier()) : nullptr;
    bool pictures = includeImages;
    if (includeImages && usesDesign)
        pictures = design && design->autoIncludeImages();

    if (forEditingPreview)
        generator->setItem(QMWebEditingProxyEbayItem::itemWithRealItem(item));
    else
        generator->setItem(item);
    setDescriptionGenerator(generator.get(), *item);
    // The entry goes also when a merge throws, so that no later lookup finds a freed generator.
    struct Unregister
    {
        const QMEbayItem& item;
        ~Unregister() { removeDescriptionGeneratorForItem(item); }
    } unregister{*item};
    generator->setShowAllImages(!resolveSecondaryPlaceholders);

    // The seller's text and footer are merged on their own inside (their commands run over nothing
    // else), and what they came to enters the design as a value that the design's own passes
    // never read again: nothing the seller writes can repeat, drop or hide the design around it.
    QString body;
    if (design) {
        if (useCache)
            body = manager.bodyForTemplateUsingCachedResources(*design);
        else
            body = forEditingPreview ? design->bodyPreparedForEditingPreview() : design->body();
    }
    generator->m_page = body;
    QString text = generator->descriptionIncludingImages(pictures, includingVideos, includeFooter);
    if (usesDesign) {
        generator->setDescription(text);
        if (!body.isEmpty()) {
            QList<QMPageMerge::Delimiters> passes = {{QStringLiteral("[["), QStringLiteral("]]")},
                                                     {QStringLiteral("[["), QStringLiteral("]]")}};
            if (resolveSecondaryPlaceholders)
                passes.append({QStringLiteral("{{"), QStringLiteral("}}")});
            text = QMPageMerge(dw::objectValue(generator)).merged(body, passes);
        }
    }
    // Whatever the design or a text block brought, nothing that runs or loads a frame reaches the
    // preview or eBay; the preview's local picture copies stay its own.
    const auto destination = forEditingPreview ? QMDescriptionHTMLSanitizer::Destination::Preview
                                               : QMDescriptionHTMLSanitizer::Destination::EBay;
    text = answers ? answers->sanitizedHTML(text, QMDescriptionHTMLSanitizer::Pictures::Keep, destination)
                   : QMDescriptionHTMLSanitizer::sanitizedHTML(text, QMDescriptionHTMLSanitizer::Pictures::Keep,
                                                               destination);
    text += quillmartIndicatorString();
    return {text, generator->m_sellerTextEmpty};
}

QString QMDescriptionGenerator::mergedSellerText(const QString& text) const
{
    // Sanitised first, so that no command hidden where the seller never sees it (in a comment, a
    // script) runs; merged; and sanitised again, as what its commands left open is closed on its
    // own. Text without a delimiter has nothing to merge: the description that the sanitizer
    // wrote at the document's opening is answered from its memory, not parsed again here.
    QString sanitized = sanitizedDescription(text);
    const bool secondary = m_resolveSecondaryPlaceholders;
    const auto holds = [&sanitized](const char* delimiter) { return sanitized.contains(QLatin1String(delimiter)); };
    if (!holds("[[") && !holds("]]") && !holds("{{") && !holds("}}"))
        return sanitized;
    // Commands run in the text the seller reads, never inside a tag: a loop in a link's address
    // would otherwise write the page without end, unseen.
    const QString inText = QMDescriptionHTMLSanitizer::withTemplateDelimitersOnlyInText(sanitized);
    auto self = std::const_pointer_cast<QMDescriptionGenerator>(shared_from_this());
    const QMPageMerge::Delimiters primary{QStringLiteral("[["), QStringLiteral("]]")};
    const QMPageMerge::Delimiters later{QStringLiteral("{{"), QStringLiteral("}}")};
    if (secondary)
        return sanitizedDescription(QMPageMerge(dw::objectValue(self)).merged(inText, {primary, later}));
    const QString merged = QMPageMerge(dw::objectValue(self)).merged(inText, {primary});
    // The preview leaves "{{ }}" for eBay's page, but shows no text that page leaves out ("{{omit}}"),
    // so that it and the listing's check agree on whether there is a description.
    if (merged.contains(later.first) &&
        !QMDescriptionHTMLSanitizer::showsAnything(QMPageMerge(dw::objectValue(self)).merged(merged, {later}), m_page))
        return QStringLiteral("");
    return sanitizedDescription(merged);
}

QString QMDescriptionGenerator::sanitizedDescription(const QString& html) const
{
    return m_answers ? m_answers->sanitizedDescription(html) : QMDescriptionHTMLSanitizer::sanitizedDescription(html);
}

bool QMDescriptionGenerator::offersDropZones() const
{
    // A shared listing takes no dropped pictures: its pictures get no drop zone.
    if (!m_forEditingPreview)
        return false;
    const auto* proxy = dynamic_cast<const QMWebEditingProxyEbayItem*>(m_item.get());
    return !(proxy ? proxy->isSharedItem() : QMBJEBayItem::isSharedListing(m_item.get()));
}

QString QMDescriptionGenerator::descriptionIncludingImages(bool includeImages, bool includingVideos,
                                                           bool includeFooter) const
{
    const QMEbayItem& item = *m_item;
    QString text = QStringLiteral("");
    if (!item.itemDescriptionString().isEmpty())
        text = item.convertDescriptionToHTML() ? item.itemDescriptionAsHTMLString() : item.itemDescriptionAsString();
    // The seller's text is merged and closed on its own before anything is laid around it: its
    // commands run over itself alone, and an unclosed textarea, comment or style in it must not
    // take the pictures, the footer or the design.
    text = mergedSellerText(text);
    const QString sellerText = text;
    if (m_forEditingPreview)
        text = QStringLiteral("<span id=\"%1\" style=\"%2\"><div>%3</div></span>")
                   .arg(QStringLiteral("qm_htmlediting_description_identifier"),
                        QMWebEditingProxyEbayItem::defaultStyle(), text);

    const QStringList addresses = includeImages ? item.imageURLsForItemDescription() : QStringList();
    if (!addresses.isEmpty()) {
        text += QStringLiteral("<div align=\"center\">\n");
        for (const QString& address : addresses) {
            const QString picture = QStringLiteral("<img src=\"%1\"><br><br>").arg(dw::escapedHTMLAttribute(address));
            if (offersDropZones())
                text += QString::fromLatin1(kQMDescriptionDropableImageStartElement) + picture +
                        QString::fromLatin1(kQMDescriptionDropableImageEndElement) + u'\n';
            else
                text += picture + u'\n';
        }
        text += QStringLiteral("</div><br/><br/>");
    }

    if (includingVideos && !item.videos().isEmpty()) {
        text += QStringLiteral("<br/><br/><div align=\"center\">\n");
        for (const auto& video : item.videos()) {
            const QString tag = video && video->defaultMedia() ? video->defaultMedia()->htmlEmbedTag() : QString();
            text += u'\n' + tag + u'\n';
        }
        text += QStringLiteral("</div><br/><br/>");
    }

    const auto& preferences = QMPreferencesManager::sharedInstance();
    QString footerText;
    if (includeFooter && preferences.includeFooterInItemDescriptionByDefault()) {
        QString footer = preferences.defaultFooterString();
        if (!footer.isNull()) {
            if (item.siteID() != 0 && item.siteID() != 100) {
                const QString store =
                    QMSiteDescriptionManager::sharedInstance().dunmerrowEbayStoreURLForSiteWithID(item.siteID());
                footer.replace(productPageAnchor(), QStringLiteral("<a href=\"%1\">").arg(store));
            }
            // The seller's too: merged on its own, after the description, whatever that left open.
            footerText = mergedSellerText(footer);
            text += footerText;
        }
    }
    // What a buyer would see of it: "<p>&nbsp;</p><br>" is no description. The sheets of the
    // design and of the footer apply to it as well.
    m_sellerTextEmpty = !QMDescriptionHTMLSanitizer::showsAnything(sellerText, m_page + footerText);
    return text;
}

QList<std::shared_ptr<QMEbayImage>> QMDescriptionGenerator::auctionImages() const
{
    QList<std::shared_ptr<QMEbayImage>> pictures = m_item->existingImages();
    if (m_showAllImages)
        return pictures;
    const auto& preferences = QMPreferencesManager::sharedInstance();
    if (!preferences.includeGalleryImageInAuction()) {
        const auto gallery = m_item->galleryImage();
        const qsizetype index = gallery ? pictures.indexOf(gallery) : -1;
        if (index >= 0) {
            pictures.removeAt(index);
            if (index == 0)
                return pictures;
        }
    }
    if (!preferences.defaults().boolForKey(QStringLiteral("includeFirstServerImageInDescription")) &&
        pictures.size() >= 2)
        pictures.removeFirst();
    return pictures;
}

QStringList QMDescriptionGenerator::auctionImageURLs() const
{
    QStringList addresses;
    for (const auto& picture : auctionImages()) {
        if (picture->imageURL().isEmpty()) {
            dw::consoleWrite(dw::format("auctionImageURLs: Image URL nil for image %@", picture->name()));
            continue;
        }
        addresses << picture->imageURL();
    }
    return addresses;
}

bool QMDescriptionGenerator::hasMiscMergeKey(const QString& key) const
{
    return key.startsWith(kLayoutPrefix) || generatorKeys().contains(key);
}

QVariant QMDescriptionGenerator::valueForKey(const QString& key) const
{
    if (key.startsWith(kLayoutPrefix)) {
        QString layout = key.mid(kLayoutPrefix.size());
        layout.replace(u'_', u' ');
        return QVariant(m_item && m_item->designLayoutName() == layout);
    }
    if (key == QStringLiteral("description"))
        return m_description.isNull() ? QVariant() : miscmerge::markupValue(m_description);
    if (key == QStringLiteral("item"))
        return dw::objectValue(m_item);
    if (key == QStringLiteral("auctionImages"))
        return picturesValue(auctionImages());
    if (key == QStringLiteral("auctionImageURLs"))
        return auctionImageURLs();
    if (key == QStringLiteral("auctionImageCaptions")) {
        // Pictures carry no caption of their own yet: an empty text each, so positions match.
        QStringList captions;
        for (qsizetype index = 0; index < auctionImages().size(); ++index)
            captions << QStringLiteral("");
        return captions;
    }
    if (key == QStringLiteral("allAuctionImagesExceptFirst")) {
        const auto pictures = auctionImages();
        return pictures.size() < 2 ? QVariant() : picturesValue(pictures.mid(1));
    }
    if (key == QStringLiteral("imageStartElement"))
        return miscmerge::markupValue(offersDropZones() ? QString::fromLatin1(kQMDescriptionDropableImageStartElement)
                                                        : QStringLiteral(""));
    if (key == QStringLiteral("imageEndElement"))
        return miscmerge::markupValue(offersDropZones() ? QString::fromLatin1(kQMDescriptionDropableImageEndElement)
                                                        : QStringLiteral(""));
    if (key == QStringLiteral("preferences"))
        return dw::objectValue(std::make_shared<TemplatePreferences>(m_answers));
    if (key == QStringLiteral("textblocks"))
        return QMTextBlockManager::sharedInstanceValue();
    if (key == QStringLiteral("QMLayoutNotDefined")) {
        if (!m_item || m_item->designLayoutName().isEmpty())
            return true;
        const auto design =
            QMDesignTemplateManager::sharedInstance().designTemplateWithIdentifier(m_item->designTemplateIdentifier());
        return !design || !design->layoutNames().contains(m_item->designLayoutName());
    }
    if (key == QStringLiteral("forEditingPreview"))
        return m_forEditingPreview;
    if (key == QStringLiteral("showAllImages"))
        return m_showAllImages;
    return QVariant();
}
