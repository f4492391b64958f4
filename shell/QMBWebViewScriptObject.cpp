/*
 * Receives calls from the script of the listing preview page and turns them into changes to the
 * document: pictures added at the end or at a target picture, pictures removed, and form fields
 * edited, focused or left in the web editor. Each picture address on the page is mapped to a
 * document address by documentAddressForPageAddress. It accepts a picture the preview holds, an
 * http(s) address, or a readable image file inside the temporary folder, and refuses the rest with
 * a console note. Each entry point checks m_document before acting, and webScriptNames lists the
 * method names the page may call.
 */
#include "shell/QMBWebViewScriptObject.h"

#include "shell/QMBDocument.h"
#include "shell/QMBDocumentPreview.h"

#include "description/widgets/QMWebEditor.h"

#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Paths.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace {

// A page address that contains this text stands for the empty drop zone, not for a picture.
const QString kDropZoneMarker = QStringLiteral("image_dropzone_marker");

// The script array's elements from index 0 up to the first missing one.
QStringList addressesOfScriptArray(const QVariant& value)
{
    QStringList addresses;
    // A value that is not a list gives no elements. Reading stops at the first invalid or null
    // element, so ["a", null, "b"] gives only "a".
    for (const QVariant& element : value.toList()) {
        if (!element.isValid() || element.isNull())
            break;
        addresses << element.toString();
    }
    return addresses;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The folder is canonicalized as the path is, so a symbolic link in the temporary path cannot
    // spoil the match. The added slash keeps "/tmp/app2/x" from counting as inside "/tmp/app", and
    // a folder that does not exist (an empty canonical path) matches nothing.
    return !canonicalFolder.isEmpty() && path.startsWith(canonicalFolder + u'/');
}

} // namespace

QMBWebViewScriptObject::QMBWebViewScriptObject(QMBDocument* document) : QObject(document), m_document(document)
{
    setObjectName(QStringLiteral("QuillmartScriptObject"));
}

QMBWebViewScriptObject::~QMBWebViewScriptObject() = default;

const QStringList& QMBWebViewScriptObject::webScriptNames()
{
    // The names the page's script may call; each matches a public method of this class.
    static const QStringList names = {QStringLiteral("printDebug"),
                                      QStringLiteral("addImageURLs"),
                                      QStringLiteral("addImageUrlsByReplacingUrl"),
                                      QStringLiteral("dragEndedForImage"),
                                      QStringLiteral("stringChangedForID"),
                                      QStringLiteral("onFocusInField"),
                                      QStringLiteral("onBlurInField"),
                                      QStringLiteral("deleteImageWithUrl")};
    return names;
}

void QMBWebViewScriptObject::printDebug(const QVariant& value)
{
    dw::consoleWrite(dw::format("%@", value.toString()));
}

void QMBWebViewScriptObject::addImageURLs(const QVariant& addresses)
{
    addImages(addresses, QString());
}

void QMBWebViewScriptObject::addImageUrlsByReplacingUrl(const QVariant& addresses, const QString& target)
{
    addImages(addresses, target);
}

void QMBWebViewScriptObject::addImages(const QVariant& addresses, const QString& target)
{
    if (!m_document)
        return;
    // The drop-zone marker as the target appends.
    const bool appends = target.isEmpty() || target.contains(kDropZoneMarker);
    // When the target maps to no document address, the whole call is dropped rather than
    // appending.
    const QString targetAddress = appends ? QString() : documentAddressForPageAddress(target);
    if (!appends && targetAddress.isNull())
        return;
    QStringList dropped;
    for (const QString& address : addressesOfScriptArray(addresses)) {
        // The marker among the addresses is skipped, and refused addresses are dropped one at a
        // time while the others are still added.
        if (address.contains(kDropZoneMarker))
            continue;
        const QString documentAddress = documentAddressForPageAddress(address);
        if (!documentAddress.isNull())
            dropped.append(documentAddress);
    }
    // An empty targetAddress appends. The call is made even when every address was refused, with
    // an empty list.
    m_document->pictures().addDroppedFiles(dropped, targetAddress);
}

void QMBWebViewScriptObject::dragEndedForImage(const QString& address)
{
    // Only a picture dragged out of the window goes; one let go inside it stays.
    if (!m_document || m_document->frameGeometry().contains(QCursor::pos()))
        return;
    removePictureAtPageAddress(address);
}

void QMBWebViewScriptObject::deleteImageWithUrl(const QString& address)
{
    if (m_document)
        removePictureAtPageAddress(address);
}

bool QMBWebViewScriptObject::removePictureAtPageAddress(const QString& address)
{
    const auto picture = ebayImageFromSelectedItemWithURL(address);
    // False when the page address names no picture of the preview or the removal fails; the
    // preview page is rebuilt only after a removal.
    if (!picture || !m_document->pictures().removeeBayImages({picture}))
        return false;
    m_document->updateAuctionWebViewForItem(m_document->item());
    return true;
}

void QMBWebViewScriptObject::stringChangedForID(const QString& text, const QString& identifier)
{
    if (m_document && m_document->webEditor())
        m_document->webEditor()->formContentDidChangeTo(text, identifier);
}

void QMBWebViewScriptObject::onFocusInField(const QString& identifier)
{
    if (m_document && m_document->webEditor())
        m_document->webEditor()->formNodeWithIDGotFocus(identifier);
}

void QMBWebViewScriptObject::onBlurInField(const QString& identifier)
{
    if (m_document && m_document->webEditor())
        m_document->webEditor()->formNodeWithIDLostFocus(identifier);
}

std::shared_ptr<QMEbayImage> QMBWebViewScriptObject::ebayImageFromSelectedItemWithURL(const QString& address) const
{
    // Null when the document or its preview is gone, so callers treat the address as unknown.
    return m_document && m_document->preview() ? m_document->preview()->pictureForPageAddress(address) : nullptr;
}

QString QMBWebViewScriptObject::documentAddressForPageAddress(const QString& address) const
{
    if (const auto picture = ebayImageFromSelectedItemWithURL(address)) {
        // A file-based picture gives a file URL of its path; one whose path is empty falls back to
        // its image URL.
        if (picture->isFileBased() && !picture->imageFilePath().isEmpty())
            return QUrl::fromLocalFile(picture->imageFilePath()).toString();
        return picture->imageURL();
    }
    const QUrl url(address);
    // Remote addresses pass unchanged, with no look at their content.
    if (url.scheme() == u"http" || url.scheme() == u"https")
        return address;
    if (url.isLocalFile()) {
        // A picture dragged in from elsewhere is written to the program's temporary folder first;
        // nothing outside it is taken from the page, and only a file that reads as a picture.
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (!path.isEmpty() && isInsideFolder(path, dw::paths::temporaryFolder()) && QImageReader(path).canRead())
            return QUrl::fromLocalFile(path).toString();
    }
    dw::consoleWrite(QStringLiteral("The preview page asked for a picture that the listing may not hold; refused"));
    // Null, not merely empty, is the refusal that callers test with isNull.
    return QString();
}
