#include "description/QMPreviewGenerator.h"
#include "description/QMPreviewGeneratorForTesting.h"

#include "description/MiscMerge/MiscMergeValues.h"
#include "description/MiscMergeModelKeys.h"
#include "description/QMAttributedStringToHTMLConverter.h"
#include "description/QMDescriptionGenerator.h"
#include "description/QMPageMerge.h"
#include "description/QMSanitizerAnswers.h"

#include "DWKit/NSString+DWExtensions.h"
#include "platform/core/DWFormat.h"

#include "model/QMBJEBayItem.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMCountryDescriptionManager.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/QMStoredAmount.h"

#include "Operations/QMSimpleAddItemRequestFactory.h"

#include "platform/core/Bundle.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The bundle identifier of this edition; "quillmartVodarPreview" tells the page it is shown by it.
const QString kQMVodarBundleIdentifier = QStringLiteral("org.quillmart.Vodar");

const QStringList& generatorKeys()
{
    static const QStringList keys = {
        QStringLiteral("item"),
        QStringLiteral("convertedItemDescription"),
        QStringLiteral("itemTitle"),
        QStringLiteral("itemSubTitle"),
        QStringLiteral("itemLocation"),
        QStringLiteral("itemCountry"),
        QStringLiteral("primaryCategoryPath"),
        QStringLiteral("secondaryCategoryPath"),
        QStringLiteral("currentCurrency"),
        QStringLiteral("currentCurrencyID"),
        QStringLiteral("paymentOptionNames"),
        QStringLiteral("shippingOptions"),
        QStringLiteral("attributeSets"),
        QStringLiteral("displayAttributes"),
        QStringLiteral("images"),
        QStringLiteral("imageURLs"),
        QStringLiteral("firstImage"),
        QStringLiteral("galleryImage"),
        QStringLiteral("firstImageURL"),
        QStringLiteral("galleryImageURL"),
        QStringLiteral("useEPS"),
        QStringLiteral("useAppSpecificCSS"),
        QStringLiteral("quillmartBundleResourceFolder"),
        QStringLiteral("quillmartBundleResourceLocalizedFolder"),
        QStringLiteral("quillmartVodarPreview"),
        QStringLiteral("webEditingPreviewJavascript"),
        QStringLiteral("scriptNonce"),
        QStringLiteral("imageStartElement"),
        QStringLiteral("imageEndElement"),
        QStringLiteral("resolveSecondaryPlaceholders"),
    };
    return keys;
}

QVariant picturesValue(const QList<std::shared_ptr<QMEbayImage>>& pictures)
{
    QVariantList list;
    for (const auto& picture : pictures)
        list << dw::objectValue(picture);
    return list;
}

// The page's texts: "QMItem_specifics" is the entry "Item specifics" of "ManualLocalizable".
QString localizedPageText(const QString& key)
{
    QString words = key.mid(2);
    words.replace(u'_', u' ');
    return QMPreviewGenerator::htmlTextForString(dw::localized(words, "ManualLocalizable"));
}

// Writes a copy of the page (or description) into the desktop folder when the user default asks
// for it. The title names the file, so it must be one plain name; a write that fails is ignored.
void writeToDesktopWhenAsked(const QString& title, const QString& suffix, const QString& html)
{
    if (!dw::UserDefaults::standard().boolForKey(QStringLiteral("writeDescriptionToDesktop")))
        return;
    QString name = title;
    name.replace(u'/', u'-');
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = dw::paths::safeChildPath(desktop, name + suffix + QStringLiteral(".html"));
    if (path.isNull())
        return;
    QDir().mkpath(desktop);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(html.toUtf8());
}

// A path that could not be read now shows nothing: the window's page is made again once the
// category data can be read, and a request built meanwhile is refused by its answer record.
QString categoryPath(qint64 siteID, qint64 categoryID)
{
    const auto source = QMCategoryDataSource::installed();
    if (!source || categoryID <= 0)
        return QString();
    const auto path = source->cachedCategoryPathForSiteID(siteID, categoryID);
    return path.isAnswered() ? path.value() : QString();
}

} // namespace

std::shared_ptr<QMPreviewGenerator> QMPreviewGenerator::previewGeneratorForItem(const std::shared_ptr<QMEbayItem>& item)
{
    return std::make_shared<QMPreviewGenerator>(item);
}

QMPreviewGenerator::QMPreviewGenerator(const std::shared_ptr<QMEbayItem>& item) : m_item(item)
{
    // The page's security policy lets only scripts that carry this run; a new page, a new one.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    m_scriptNonce = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toBase64());
    DW_ASSERT(item != nullptr, "Invalid parameter not satisfying: item");
    computeImageURLsForItem();
    computeAttributesDataForItem();
}

QMPreviewGenerator::~QMPreviewGenerator() = default;

QString QMPreviewGenerator::htmlPreview()
{
    const QString pageTemplate = QMPreferencesManager::sharedInstance().previewTemplate();
    if (pageTemplate.isEmpty())
        return QStringLiteral("");
    registerModelKeyPresence();
    // The listing's fields enter the page as text; what the page makes of them itself (the
    // description, the escaped texts, the shipping rows, its script) is markup.
    return withPlaceholdersSharingTheirFile(QMPageMerge(dw::objectValue(shared_from_this()))
                                                .merged(pageTemplate, {{QStringLiteral("[["), QStringLiteral("]]")}}));
}

QString QMPreviewGenerator::htmlPreview(QMSanitizerAnswers& answers)
{
    answers.beginComposition();
    m_answers = &answers;
    struct Composing
    {
        QMSanitizerAnswers*& answers;
        ~Composing() { answers = nullptr; }
    } composing{m_answers};
    const QString page = htmlPreview();
    return answers.endComposition() ? page : QString();
}

QString QMPreviewGenerator::convertedItemDescriptionUsingCache(bool useCache) const
{
    return QMDescriptionGenerator::descriptionForItem(m_previewItem, true, true, true, true, true, useCache,
                                                      m_resolveSecondaryPlaceholders, m_answers);
}

QString QMPreviewGenerator::convertedItemDescription() const
{
    const bool useCache = !dw::UserDefaults::standard().boolForKey(QStringLiteral("disableDesignImageCache"));
    QString description = convertedItemDescriptionUsingCache(useCache);
    // A description still waiting for the sanitizer's answers is no description yet.
    if (!m_answers || !m_answers->puttingOff())
        writeToDesktopWhenAsked(m_item->title(), QString(), description);
    return description;
}

std::shared_ptr<QMEbayImage> QMPreviewGenerator::pictureForPageAddress(const QString& address) const
{
    if (address.isEmpty())
        return nullptr;
    if (auto found = m_pictureForAddress.value(address))
        return found;
    const QString absolute = QUrl(address).toString();
    for (const auto& picture : m_item->images()) {
        if (picture && !picture->imageURL().isEmpty() && QUrl(picture->imageURL()).toString() == absolute)
            return picture;
    }
    return nullptr;
}

QString QMPreviewGenerator::pageAddressForPicture(const QMEbayImage& picture) const
{
    return m_addressForPicture.value(&picture);
}

QString QMPreviewGenerator::htmlTextForString(const QString& text)
{
    return QMAttributedStringToHTMLConverter::htmlStringForPlainText(text);
}

qint64 QMPreviewGenerator::appliedCurrencyID() const
{
    // What eBay gets: the default currency where the site uses it (the copy shown holds it), and
    // a currency the listing's site does not use goes out as the site's own.
    const qint64 currency = QMSiteDescriptionManager::sharedInstance().currencyIDForSiteID(m_previewItem->siteID(),
                                                                                           m_previewItem->currency());
    return currency != 0 ? currency : m_previewItem->currency();
}

QString QMPreviewGenerator::shippingOptions() const
{
    const auto options = m_item->shippingOptions();
    if (!options)
        return QStringLiteral("");
    const QString currency = htmlTextForString(
        QMSiteDescriptionManager::sharedInstance().currencyNameForCurrencyID(appliedCurrencyID(), m_item->siteID()));
    // Every amount with its currency and two decimals ("Euro 4.90", which the page's script shows
    // as "€4.90"); a fee left empty costs nothing.
    const auto amount = [&currency](const QString& fee) {
        const QString number = dw::format(QStringLiteral("%.2f"), QMStoredAmount::read(fee).value());
        return currency.isEmpty() ? number : QString(currency + u' ' + number);
    };
    const QString spacer =
        QStringLiteral("<td><img width=\"20\" height=\"1\" src=\"https://pics.ebaystatic.com/aw/pics/"
                       "s.gif\"></td>");
    // The cost of each further item, where eBay is sent one: several items, and the service asks
    // for it (without an amount of its own, the first item's).
    const bool additional = QMSimpleAddItemRequestFactory::itemUsesAdditionalShipping(*m_item);
    QString rows = QStringLiteral("");
    // As eBay is sent them: the domestic services first, each named, then the international ones.
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const auto cell = [&spacer](const QString& text) -> QString {
        return QStringLiteral("<td valign=\"top\">%1</td>").arg(text) + spacer;
    };
    const auto addRows = [&](const QVariantList& services, bool international) {
        for (const QVariant& value : services) {
            const QVariantMap service = value.toMap();
            const QString serviceID = service.value(QLatin1String(kQMShippingOptions_serviceID)).toString();
            QString name = sites.serviceNameForShippingServiceID(serviceID, m_item->siteID(), international);
            if (name.isEmpty())
                name = service.value(QLatin1String(kQMShippingOptions_serviceName)).toString();
            const QString fee = service.value(QLatin1String(kQMShippingOptions_serviceFee)).toString();
            rows += QStringLiteral("<tr>") + cell(htmlTextForString(name)) + cell(amount(fee));
            if (additional && service.value(QLatin1String(kQMShippingOptions_useServiceAdditionalFee)).toBool()) {
                const QString further =
                    service.value(QLatin1String(kQMShippingOptions_serviceAdditionalFee)).toString();
                rows += cell(QStringLiteral("+ %1").arg(amount(further.isNull() ? fee : further)));
            }
            rows += QStringLiteral("</tr>");
        }
    };
    addRows(options->domesticShippingServices(), false);
    addRows(options->internationalShippingServices(), true);
    return rows;
}

QVariantList QMPreviewGenerator::paymentOptionNames() const
{
    // What eBay is sent: the methods the listing's site takes, in the site's order (one the site
    // does not know stays home, as in the request), named as the settings pane names them.
    QVariantList names;
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const QVariantList known = sites.allowedPaymentOptionsForSiteID(m_item->siteID());
    for (const QString& code :
         sites.allowedPaymentOptionsFromSelectedOptions(m_item->paymentOptions(), m_item->siteID())) {
        QString name = code;
        for (const QVariant& entry : known) {
            const QVariantMap option = entry.toMap();
            if (option.value(QStringLiteral("OptionID")).toString() == code) {
                name = dw::localized(option.value(QStringLiteral("OptionName")).toString(), "ManualLocalizable");
                break;
            }
        }
        names << name;
    }
    return names;
}

bool QMPreviewGenerator::hasMiscMergeKey(const QString& key) const
{
    return key.startsWith(QStringLiteral("QM")) || generatorKeys().contains(key);
}

QVariant QMPreviewGenerator::valueForKey(const QString& key) const
{
    if (key.startsWith(QStringLiteral("QM")))
        return miscmerge::markupValue(localizedPageText(key));
    const QMEbayItem& item = *m_item;
    auto& preferences = QMPreferencesManager::sharedInstance();
    if (key == QStringLiteral("item"))
        return dw::objectValue(m_previewItem);
    if (key == QStringLiteral("convertedItemDescription"))
        return miscmerge::markupValue(convertedItemDescription());
    if (key == QStringLiteral("itemTitle"))
        return miscmerge::markupValue(htmlTextForString(item.title()));
    if (key == QStringLiteral("itemSubTitle"))
        return miscmerge::markupValue(htmlTextForString(item.subTitle()));
    if (key == QStringLiteral("itemLocation"))
        return miscmerge::markupValue(htmlTextForString(m_previewItem->location()));
    if (key == QStringLiteral("itemCountry")) {
        // The country eBay is sent with the location, which need not be the site's.
        const auto& countries = QMCountryDescriptionManager::sharedInstance();
        return miscmerge::markupValue(htmlTextForString(dw::localized(
            countries.countryNameForCountryAbb(countries.countryAbbForCountryID(m_previewItem->countryID())))));
    }
    if (key == QStringLiteral("primaryCategoryPath") || key == QStringLiteral("secondaryCategoryPath")) {
        const bool primary = key == QStringLiteral("primaryCategoryPath");
        return miscmerge::markupValue(
            htmlTextForString(categoryPath(item.siteID(), primary ? item.category() : item.category2())));
    }
    if (key == QStringLiteral("currentCurrency"))
        return miscmerge::markupValue(htmlTextForString(
            QMSiteDescriptionManager::sharedInstance().currencyNameForCurrencyID(appliedCurrencyID(), item.siteID())));
    if (key == QStringLiteral("currentCurrencyID"))
        return appliedCurrencyID();
    if (key == QStringLiteral("paymentOptionNames"))
        return paymentOptionNames();
    if (key == QStringLiteral("shippingOptions"))
        return miscmerge::markupValue(shippingOptions());
    if (key == QStringLiteral("attributeSets"))
        return m_attributeSets;
    if (key == QStringLiteral("displayAttributes"))
        return !m_attributeSets.isEmpty();
    if (key == QStringLiteral("images"))
        return picturesValue(m_previewItem->images());
    if (key == QStringLiteral("imageURLs"))
        return m_imageURLs;
    if (key == QStringLiteral("firstImage"))
        return dw::objectValue(m_firstImage);
    if (key == QStringLiteral("galleryImage"))
        return dw::objectValue(m_galleryImage);
    if (key == QStringLiteral("firstImageURL"))
        return m_firstImage ? QVariant(m_firstImage->imageURL()) : QVariant();
    if (key == QStringLiteral("galleryImageURL"))
        return m_galleryImage ? QVariant(m_galleryImage->imageURL()) : QVariant();
    if (key == QStringLiteral("useEPS"))
        return preferences.useEPS();
    if (key == QStringLiteral("useAppSpecificCSS"))
        return false;
    if (key == QStringLiteral("quillmartBundleResourceFolder"))
        return dw::stringByAddingURLPercentEscapes(dw::paths::resourcesFolder());
    if (key == QStringLiteral("quillmartBundleResourceLocalizedFolder"))
        return dw::stringByAddingURLPercentEscapes(
            QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("images")));
    if (key == QStringLiteral("quillmartVodarPreview"))
        return dw::Bundle::mainBundle().infoDictionary().value(QStringLiteral("CFBundleIdentifier")).toString() ==
               kQMVodarBundleIdentifier;
    if (key == QStringLiteral("webEditingPreviewJavascript"))
        return miscmerge::markupValue(preferences.webEditingPreviewJavascript());
    if (key == QStringLiteral("scriptNonce"))
        return m_scriptNonce;
    // A shared listing takes no dropped pictures: its pictures get no drop zone.
    if (key == QStringLiteral("imageStartElement"))
        return miscmerge::markupValue(QMBJEBayItem::isSharedListing(m_item.get())
                                          ? QStringLiteral("")
                                          : QString::fromLatin1(kQMDescriptionDropableImageStartElement));
    if (key == QStringLiteral("imageEndElement"))
        return miscmerge::markupValue(QMBJEBayItem::isSharedListing(m_item.get())
                                          ? QStringLiteral("")
                                          : QString::fromLatin1(kQMDescriptionDropableImageEndElement));
    if (key == QStringLiteral("resolveSecondaryPlaceholders"))
        return m_resolveSecondaryPlaceholders;
    return QVariant();
}

const QString& QMPreviewGeneratorForTesting::scriptNonce(const QMPreviewGenerator& generator)
{
    return generator.m_scriptNonce;
}
