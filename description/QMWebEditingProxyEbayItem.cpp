/*
 * Builds the listing as the editing preview shows it. The constructor copies the real listing's
 * values, appends the drop-zone marker to its pictures unless the listing is shared or a
 * preference hides the marker, and shows filler text for an empty description. valueForKey answers
 * title and subTitle with span elements built by textFieldStyledStringFromString and passes every
 * other key to the base class. The marker picture is made once per process from the resources
 * folder.
 */
#include "description/QMWebEditingProxyEbayItem.h"

#include "description/MiscMerge/MiscMergeValues.h"
#include "description/QMAttributedStringToHTMLConverter.h"

#include "model/QMBJEBayItem.h"
#include "model/QMEbayImage.h"
#include "model/QMPreferencesManager.h"

#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QUrl>

QMWebEditingProxyEbayItem::QMWebEditingProxyEbayItem(std::shared_ptr<QMEbayItem> realItem)
    : m_realItem(std::move(realItem))
{
    // With no real listing the proxy keeps its default values, without marker or filler;
    // editableTitle and editableSubTitle still check m_realItem themselves.
    if (!m_realItem)
        return;
    takeValuesFromItem(*m_realItem);
    QList<std::shared_ptr<QMEbayImage>> pictures = m_realItem->images();
    // Shared listings take no dropped pictures, so they never get the marker; for any other
    // listing the preference can hide it.
    if (!isSharedItem() &&
        !QMPreferencesManager::sharedInstance().defaults().boolForKey(QStringLiteral("hidePreviewImageDropzoneMarker")))
        pictures << dropZoneMarkerImage();
    setImages(pictures);
    // The test reads the real listing's description, not the copied one.
    if (m_realItem->itemDescriptionString().isEmpty())
        setShownItemDescriptionString(fillerDescription());
}

std::shared_ptr<QMWebEditingProxyEbayItem>
QMWebEditingProxyEbayItem::itemWithRealItem(std::shared_ptr<QMEbayItem> realItem)
{
    return std::make_shared<QMWebEditingProxyEbayItem>(std::move(realItem));
}

bool QMWebEditingProxyEbayItem::isSharedItem() const
{
    return QMBJEBayItem::isSharedListing(m_realItem.get());
}

QVariant QMWebEditingProxyEbayItem::valueForKey(const QString& key) const
{
    // Markup of our own, with the text escaped inside: a design writes it as it stands.
    if (key == QStringLiteral("title"))
        return miscmerge::markupValue(editableTitle());
    if (key == QStringLiteral("subTitle"))
        return miscmerge::markupValue(editableSubTitle());
    return QMEbayItem::valueForKey(key);
}

QString QMWebEditingProxyEbayItem::editableTitle() const
{
    QString placeholder = dw::localized("EmptyTitlePlaceholder");
    // Without a string table the key itself comes back, which no seller should see.
    if (placeholder == QStringLiteral("EmptyTitlePlaceholder"))
        placeholder = QStringLiteral("Click here to enter a title");
    // An empty title still yields the span with its ID, e.g. <span
    // id="qm_htmlediting_title_design" style="…">Click here to enter a title</span>, so the seller
    // has an element to click.
    return textFieldStyledStringFromString(m_realItem ? m_realItem->title() : QString(),
                                           QStringLiteral("qm_htmlediting_title_design"), placeholder);
}

QString QMWebEditingProxyEbayItem::editableSubTitle() const
{
    // An empty subtitle gives an empty span that keeps its ID.
    return textFieldStyledStringFromString(m_realItem ? m_realItem->subTitle() : QString(),
                                           QStringLiteral("qm_htmlediting_subtitle_design"), QStringLiteral(""));
}

QString QMWebEditingProxyEbayItem::textFieldStyledStringFromString(const QString& text, const QString& identifier,
                                                                   const QString& placeholder)
{
    // Escaped: the editor reads the element's text back into the listing, so a title holding "<b>"
    // must show those characters rather than become markup and lose them.
    const QString content =
        text.isEmpty() ? placeholder : QMAttributedStringToHTMLConverter::htmlStringForPlainText(text);
    // The three-argument arg() replaces all markers in one pass, so a "%1" inside the escaped text
    // is left as it stands.
    return QStringLiteral("<span id=\"%1\" style=\"%2\">%3</span>").arg(identifier, defaultStyle(), content);
}

QString QMWebEditingProxyEbayItem::defaultStyle()
{
    // Every property inherits, so the span takes its look from the design around it.
    return QStringLiteral("padding-top: inherit; font-size: inherit; text-align: inherit; clear: inherit; "
                          "font-weight: inherit;");
}

std::shared_ptr<QMEbayImage> QMWebEditingProxyEbayItem::dropZoneMarkerImage()
{
    // Made on the first call only; every proxy then appends this same image object.
    static const std::shared_ptr<QMEbayImage> marker = QMEbayImage::imageWithURL(
        QUrl::fromLocalFile(
            QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("images/image_dropzone_marker.png")))
            .toString());
    return marker;
}

const dw::StyledText& QMWebEditingProxyEbayItem::fillerDescription()
{
    return QMEbayItem::fillerDescription();
}
