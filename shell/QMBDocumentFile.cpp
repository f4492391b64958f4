#include "shell/QMBDocumentFile.h"

#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMPreviewGenerator.h"
#include "description/QMWebEditingProxyEbayItem.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMListingSiteFit.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/text/StyledText.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBListingOutcome.h"
#include "shell/QMBSiteChange.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMAlertPanels.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

QByteArray QMBDocumentFile::dataOfType() const
{
    return QMEbayItemContainer::documentDataWithItem(m_document.item(), QStringLiteral("2"));
}

bool QMBDocumentFile::writeToFile(const QString& path, QString* error)
{
    // The mark is cleared after the rename: a save that fails on the way leaves the document edited.
    if (!QMEbayItemContainer::writeDocumentWithItem(m_document.item(), path, QStringLiteral("2"), error))
        return false;
    m_document.setItemWasChanged(false);
    m_document.listingOutcome().documentSaved(path);
    return true;
}

bool QMBDocumentFile::readFromFile(const QString& path, QString* error)
{
    // A save killed on the way left its hidden temporary file beside the document; the next save
    // of it would remove that, but the document may never be saved again.
    dw::removeLeftoverTemporaryFiles(path);
    // The pictures' bytes are read from the file only as their copies are written, after the
    // window shows.
    const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, kMaximumDocumentBytes, error);
    return containers && readContainers(*containers, error);
}

namespace {
// Tells the application delegate that a file is being read, for as long as the reading lasts.
class ProcessingOpenFile
{
public:
    ProcessingOpenFile() : m_controller(QMBAppController::shared())
    {
        if (m_controller)
            m_controller->setProcessingOpenFile(true);
    }
    ~ProcessingOpenFile()
    {
        if (m_controller)
            m_controller->setProcessingOpenFile(false);
    }
    ProcessingOpenFile(const ProcessingOpenFile&) = delete;
    ProcessingOpenFile& operator=(const ProcessingOpenFile&) = delete;

private:
    std::shared_ptr<QMBAppController> m_controller;
};

bool askAlert(QWidget* window, const char* title, const char* text, const char* defaultButton)
{
    dw::AlertRequest alert;
    alert.messageText = dw::localized(title);
    alert.informativeText = dw::localized(text);
    alert.parentWindow = window;
    return dw::runAlertPanel(alert, dw::localized(defaultButton), dw::localized("Cancel"), QString()) == 1;
}
// A listing a file brings becomes this document's own: a new unique ID, no store listing or
// product bar code carried over, a duration where none was set, and its description sanitised. A description is data: what a file
// brings passes the sanitizer before anything shows or sends it. It happens before the document
// observes the listing, so it marks nothing edited.
void makeListingOfThisDocument(QMEbayItem& item)
{
    item.setUseStoreListing(false);
    item.setProductBarCode(QString());
    item.setUniqueID(dw::UUID());
    QMListingSiteFit::giveUnsetDurationItsDefault(item);
    if (!item.convertDescriptionToHTML()) {
        const QString description = item.itemDescriptionAsString();
        const QString sanitized = QMDescriptionHTMLSanitizer::sanitizedDescription(description);
        if (sanitized != description)
            item.setItemDescriptionString(dw::StyledText(sanitized));
    }
}
} // namespace

void QMBDocumentFile::prepareToReadFile(const QString& path)
{
    const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, kMaximumDocumentBytes);
    if (!containers || containers->isEmpty())
        return;
    const auto& item = containers->first()->item();
    if (!item || item->convertDescriptionToHTML())
        return;
    // A listing without a description shows the filler text in its page until the seller writes
    // over it: that is the text its first page asks for then. (This listing is read only for this.)
    const QString description = item->itemDescriptionAsString();
    (void)QMDescriptionHTMLSanitizer::sanitizedDescription(
        description.isEmpty() ? QMWebEditingProxyEbayItem::fillerDescription().text() : description);
}

bool QMBDocumentFile::readFromData(const QByteArray& bytes, QString* error)
{
    // A file that is no archive, whose root is no array or that holds no listing is refused here
    // with a reason, before anything of the document changes.
    const auto containers = QMEbayItemContainer::containersFromDocumentData(bytes, error);
    return containers && readContainers(*containers, error);
}

bool QMBDocumentFile::readContainers(const QList<std::shared_ptr<QMEbayItemContainer>>& containers, QString* error)
{
    m_changedWhileReading = false;
    ProcessingOpenFile processing;
    if (containers.size() >= 2 &&
        !askAlert(&m_document.window(), "Multiple auctions warning",
                  "The document you are about to open contains mulitpe auction definitions. Upon saving only the "
                  "first auction will be retained in the document. Do you still want to continue and open the "
                  "document?",
                  "Open"))
        return false;
    if (!importContainer(containers.first(), error))
        return false;
    const qint64 defaultSiteID = QMPreferencesManager::sharedInstance().defaultSiteID();
    const bool convert = m_document.item()->siteID() != defaultSiteID;
    if (convert && !askAlert(&m_document.window(), "Differing eBay Site",
                             "The document you are about to open is set to use an eBay site different from your "
                             "default eBay site. Do you want to convert the document to your default eBay site?",
                             "Convert"))
        return false;
    // What the site does not offer goes now, named, as one step the seller can undo: left in, the
    // window would not show it, the request would leave it out and the next save would lose it,
    // all without a word.
    QMBSiteChange change(true);
    bool changed = convert;
    m_document.changeListingAsStep(dw::localized(convert ? "Convert to Default eBay Site" : "Fit to eBay Site"), [&] {
        if (convert)
            change.moveListing(*m_document.item(), defaultSiteID,
                               [this] { m_document.copyDefaultLocationSettingsToItem(m_document.item()); });
        else
            changed = change.fitListing(*m_document.item());
    });
    m_changedWhileReading = changed;
    change.tell(&m_document.window());
    return true;
}

bool QMBDocumentFile::importContainer(const std::shared_ptr<QMEbayItemContainer>& container, QString* error)
{
    DW_ASSERT(container && container->item(), "Need item");
    (void)error;
    // The window shows while the copies of the pictures are written; whatever needs a picture's
    // file meanwhile waits for it.
    // This part lives as long as its document's window.
    const QPointer<QObject> window(&m_document.window());
    container->importImagesInBackground(
        &m_document.window(),
        [this, window](const QString& failure) {
            if (window)
                m_document.pictures().picturesImported(failure);
        },
        [this, window](const std::shared_ptr<QMEbayImage>& picture) {
            if (window)
                m_document.pictures().pictureFileWritten(picture);
        },
        // Each copy is begun by the writing thread itself: the main thread, busy showing the window
        // (a tenth of a second at a time under a software renderer), would begin them late.
        QMPreviewGenerator::copyStarterForItem(*container->item()));
    makeListingOfThisDocument(*container->item());
    m_document.replaceItem(container->item());
    return true;
}
