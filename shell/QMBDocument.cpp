#include "shell/QMBDocument.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMAlertPanels.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMAddItemOperationEnvelope.h"
#include "Operations/QMListingUUIDStore.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMPreviewGenerator.h"
#include "description/QMWebEditingProxyEbayItem.h"
#include "description/widgets/QMWebEditor.h"
#include "model/QMAccountDataSource.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItemContainer.h"
#include "model/desktop/QMListingStep.h"
#include "modelservices/QMListingPreparation.h"
#include "panels/QMSimpleStartAuctionPanelController.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocumentOperationFeedback_p.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBDocumentSplitViewController.h"
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"

#include "DWKit/widgets/QMAnimatedSplitView.h"
#include "DWKit/widgets/QMContainerView.h"
#include "DWKit/widgets/QMSplitView.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/text/StyledText.h"
#include "platform/widgets/PlainText.h"
#include "shell/QMBDocumentArea.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMPreferencesManager+QMBExtensions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The settings pane keeps this width (more at a larger font); it can only be shown or collapsed.
constexpr int kSettingsPaneWidth = 300;
// The format toolbar's strip above the preview.
constexpr int kFormatToolbarHeight = 29;
// The design chooser's share above the preview when it is shown.
constexpr int kDesignChooserHeight = 250;
} // namespace

QMBDocument::QMBDocument(QWidget* parent)
    : QMainWindow(parent), m_item(QMBPreferences::standardEbayItemPlain(QMPreferencesManager::sharedInstance())),
      m_feedback(std::make_unique<QMBDocumentOperationFeedback>(*this))
{
    setAttribute(Qt::WA_DeleteOnClose, false); // the controller deletes its documents
    buildWindow();
    m_toolbarController = new QMBDocumentToolbarController(this);
    m_splitViewController = new QMBDocumentSplitViewController(this);
    m_undoManager = new QMUndoManager(this);
    m_settingsPaneController = new QMBSettingsPaneController(m_settingsPane, this);
    m_settingsPaneController->setUndoManager(m_undoManager);
    m_settingsPaneController->setItem(m_item);
    connect(m_settingsPaneController, &QMBSettingsPaneController::listingMarkedChanged, this,
            &QMBDocument::showEditedMark);
    connect(m_settingsPaneController, &QMBSettingsPaneController::paneRefitted, m_rightVerticalSplitViewContentView,
            &QMContainerView::realignAllManagedViews);
    updateWindowTitle();
    m_feedback->registerForOperationNotifications();
}

QMBDocument::~QMBDocument()
{
    if (m_windowLoaded)
        stopObservingItem(m_item);
    // Panels and observations go before the window they refer to.
    m_feedback.reset();
    if (m_documentItemValidator)
        m_documentItemValidator->setDelegate(nullptr);
    // The pane's presenter goes before the pane it fills.
    delete m_settingsPaneController;
}

void QMBDocument::setItem(std::shared_ptr<QMEbayItem> item)
{
    DW_ASSERT(item != nullptr, "Need item");
    if (item != m_item)
        m_undoManager->clear(); // the steps were the other listing's
    m_item = std::move(item);
    // The listing's record of an outstanding answer names its file: an original from its copies.
    m_item->setDocumentPath(m_fileName);
    m_settingsPaneController->setItem(m_item);
    // What is typed into the page goes into the listing the document holds now, not the one it
    // replaced (which nothing saves any more).
    if (QMWebEditor* editor = webEditor())
        editor->enableWebEditing(editor->isEditingEnabled(), m_item);
    if (m_windowLoaded) {
        m_settingsPaneController->updateInterfaceForItem();
        updateDesignChooserForItem();
        // The page shows the listing it was made from (edits of the title and subtitle went in
        // place): it must be made again for the new one.
        updateAuctionWebViewForItem(m_item);
    }
    updateWindowTitle();
    updateListedItemLabel();
}

void QMBDocument::updateListedItemLabel()
{
    const QString itemID = m_item->itemID();
    const bool listed = !itemID.isEmpty() && m_item->itemState() == QMEbayItemStateAddedTemplate;
    if (!listed) {
        if (m_listedItemLabel)
            statusBar()->hide();
        return;
    }
    if (!m_listedItemLabel) {
        m_listedItemLabel = new QLabel(this);
        m_listedItemLabel->setObjectName(QStringLiteral("listedItemLabel"));
        statusBar()->setObjectName(QStringLiteral("documentStatusBar"));
        statusBar()->addWidget(m_listedItemLabel, 1);
    }
    m_listedItemLabel->setText(dw::localized("Listed on eBay as item %1.").arg(itemID));
    statusBar()->show();
}

void QMBDocument::listingChangedBySeller(const QString& key)
{
    // The listing's own outcome is no change of the seller's.
    if (key == u"state" || key == u"itemID" || m_item->itemID().isEmpty())
        return;
    m_item->setItemID(QString());
    updateListedItemLabel();
}

std::shared_ptr<QMEbayItem> QMBDocument::itemWithUniqueID(const QString& uniqueID) const
{
    DW_ASSERT(uniqueID.isNull() || uniqueID == m_item->uniqueID(),
              "Invalid parameter not satisfying: (nil == inID) || [inID isEqualToString:item.uniqueID]");
    return m_item;
}

void QMBDocument::setFileName(const QString& path)
{
    m_fileName = path;
    if (m_item)
        m_item->setDocumentPath(path);
    updateWindowTitle();
    Q_EMIT documentStateChanged();
}

QString QMBDocument::displayName() const
{
    QString name;
    if (!m_fileName.isEmpty()) {
        name = QFileInfo(m_fileName).completeBaseName();
    } else {
        // A document being read has no number of its own: a file that is refused takes none.
        name = m_untitledNumber > 1 ? dw::localized("Untitled %1").arg(m_untitledNumber) : dw::localized("Untitled");
    }
    if (QMPreferencesManager::sharedInstance().isRunningInSandbox())
        name += dw::localized(" (Sandbox)");
    return name;
}

void QMBDocument::setUntitledNumber(int number)
{
    m_untitledNumber = number;
    updateWindowTitle();
}

bool QMBDocument::isDocumentEdited() const
{
    return m_item->wasChanged();
}

void QMBDocument::setItemWasChanged(bool changed)
{
    m_item->setWasChanged(changed);
    showEditedMark();
}

void QMBDocument::changeListingAsStep(const QString& name, const std::function<void()>& change)
{
    // A command inside another (a picture replaced by one dropped on it) is part of its step.
    if (m_listingChangeDepth > 0) {
        change();
        return;
    }
    m_undoManager->settlePendingSteps();
    const std::shared_ptr<QMEbayItem> item = m_item;
    const QVariantMap before = QMListingStep::valuesOf(*item);
    {
        const QScopedValueRollback depth(m_listingChangeDepth, m_listingChangeDepth + 1);
        change();
    }
    // The command put another listing in place (a revert): its steps went with the old one.
    if (item == m_item)
        recordListingStep(name, before);
}

void QMBDocument::recordListingStep(const QString& name, const QVariantMap& before)
{
    const std::shared_ptr<QMEbayItem> item = m_item;
    const QPointer<QMBDocument> self(this);
    const auto applied = [self, item](const QStringList& keys) {
        if (!self || self->m_item != item)
            return;
        self->setItemWasChanged(true);
        if (!self->m_windowLoaded)
            return;
        // Filling the controls again (the design chooser's selection) records nothing.
        const QScopedValueRollback depth(self->m_listingChangeDepth, self->m_listingChangeDepth + 1);
        self->m_settingsPaneController->updateInterfaceForItem();
        static const QStringList designKeys = {QStringLiteral("useDesignTemplate"),
                                               QStringLiteral("designTemplateIdentifier"),
                                               QStringLiteral("designLayoutName")};
        if (std::any_of(keys.begin(), keys.end(), [](const QString& key) { return designKeys.contains(key); }))
            self->updateDesignChooserForItem();
    };
    auto step = std::make_unique<QMListingStep>(name, item, before, QMListingStep::valuesOf(*item), applied);
    if (!step->changesNothing())
        m_undoManager->pushSeparateStep(step.release());
}

void QMBDocument::showEditedMark()
{
    if (isWindowModified() != isDocumentEdited()) {
        setWindowModified(isDocumentEdited());
        Q_EMIT documentStateChanged();
    }
}

// File

QByteArray QMBDocument::dataOfType() const
{
    return QMEbayItemContainer::documentDataWithItem(m_item, QStringLiteral("2"));
}

bool QMBDocument::writeToFile(const QString& path, QString* error)
{
    // The mark is cleared after the rename: a save that fails on the way leaves the document edited.
    if (!QMEbayItemContainer::writeDocumentWithItem(m_item, path, QStringLiteral("2"), error))
        return false;
    setItemWasChanged(false);
    QMListingUUIDStore::documentHoldsOutcome(m_item->listingIdentity(), QFileInfo(path).canonicalFilePath(),
                                             m_item->startedAuctionItemIDs());
    return true;
}

void QMBDocument::takeOutcomeKeptForListing()
{
    // A copy that went out as an item of its own before is that listing again, wherever it lies.
    if (QMListingPreparation::takeIdentityOfCopyKeptBefore(*m_item))
        showEditedMark();
    const auto record = QMListingUUIDStore::keptRecordForListing(m_item->listingIdentity());
    if (!record || m_fileName.isEmpty() || !QMListingUUIDStore::recordBelongsToDocument(*record, m_fileName))
        return;
    QStringList taken;
    for (const QString& itemID : record->listedItemIDs) {
        if (!m_item->startedAuctionItemIDs().contains(itemID)) {
            m_item->addStartedAuctionItemID(itemID);
            taken << itemID;
        }
    }
    if (taken.isEmpty())
        return;
    m_item->resetErrorState();
    m_item->setItemID(taken.last());
    setItemWasChanged(true);
    updateListedItemLabel();
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Informational;
    alert.messageText =
        dw::localized("“%1” was listed on eBay as item %2").arg(m_item->title(), taken.join(QStringLiteral(", ")));
    alert.informativeText = dw::localized("eBay's answer came after this document was last saved. The document "
                                          "holds the item now: save it to keep it there. Starting it again lists "
                                          "a new item.");
    alert.buttons = {dw::localized("OK")};
    alert.parentWindow = this;
    dw::queueAlert(alert, {}, this);
}

bool QMBDocument::readFromFile(const QString& path, QString* error)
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
} // namespace

void QMBDocument::prepareToReadFile(const QString& path)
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

bool QMBDocument::readFromData(const QByteArray& bytes, QString* error)
{
    // A file that is no archive, whose root is no array or that holds no listing is refused here
    // with a reason, before anything of the document changes.
    const auto containers = QMEbayItemContainer::containersFromDocumentData(bytes, error);
    return containers && readContainers(*containers, error);
}

bool QMBDocument::readContainers(const QList<std::shared_ptr<QMEbayItemContainer>>& containers, QString* error)
{
    m_changedWhileReading = false;
    ProcessingOpenFile processing;
    if (containers.size() >= 2 &&
        !askAlert(this, "Multiple auctions warning",
                  "The document you are about to open contains mulitpe auction definitions. Upon saving only the "
                  "first auction will be retained in the document. Do you still want to continue and open the "
                  "document?",
                  "Open"))
        return false;
    if (!importContainer(containers.first(), error))
        return false;
    const qint64 defaultSiteID = QMPreferencesManager::sharedInstance().defaultSiteID();
    if (m_item->siteID() != defaultSiteID) {
        if (!askAlert(this, "Differing eBay Site",
                      "The document you are about to open is set to use an eBay site different from your default "
                      "eBay site. Do you want to convert the document to your default eBay site?",
                      "Convert"))
            return false;
        m_item->setSiteID(int(defaultSiteID));
        copyDefaultLocationSettingsToItem(m_item);
        m_changedWhileReading = true;
    }
    return true;
}

bool QMBDocument::importContainer(const std::shared_ptr<QMEbayItemContainer>& container, QString* error)
{
    DW_ASSERT(container && container->item(), "Need item");
    (void)error;
    // The window shows while the copies of the pictures are written; whatever needs a picture's
    // file meanwhile waits for it.
    const QPointer<QMBDocument> self(this);
    container->importImagesInBackground(
        this,
        [self](const QString& failure) {
            if (self)
                self->picturesImported(failure);
        },
        [self](const std::shared_ptr<QMEbayImage>& picture) {
            if (self)
                self->pictureFileWritten(picture);
        },
        // Each copy is begun by the writing thread itself: the main thread, busy showing the window
        // (a tenth of a second at a time under a software renderer), would begin them late.
        QMPreviewGenerator::copyStarterForItem(*container->item()));
    const auto& item = container->item();
    item->setUseStoreListing(false);
    item->setProductBarCode(QString());
    item->setUniqueID(dw::UUID());
    // A description is data: what a file brings passes the sanitizer before anything shows or
    // sends it. It happens before the document observes the listing, so it marks nothing edited.
    if (!item->convertDescriptionToHTML()) {
        const QString description = item->itemDescriptionAsString();
        const QString sanitized = QMDescriptionHTMLSanitizer::sanitizedDescription(description);
        if (sanitized != description)
            item->setItemDescriptionString(dw::StyledText(sanitized));
    }
    if (m_windowLoaded)
        stopObservingItem(m_item);
    setItem(item);
    if (m_windowLoaded)
        startObservingItem(m_item);
    return true;
}

void QMBDocument::pictureFileWritten(const std::shared_ptr<QMEbayImage>& picture)
{
    // The picture's preview copy and thumbnail are made while the next pictures are written; the
    // page shows the copy in its placeholder's place as soon as it is made.
    if (!m_windowLoaded || !m_item || !m_item->images().contains(picture))
        return;
    const QPointer<QMBDocument> self(this);
    QMPreviewGenerator::prepareCopyOfPicture(*m_item, *picture, [self, picture] {
        if (self && self->m_preview)
            self->m_preview->pictureCopyCame(*picture);
    });
    m_settingsPaneController->updatePictureRow(picture);
}

void QMBDocument::picturesImported(const QString& error)
{
    if (error.isNull()) {
        for (const auto& picture : m_item->images())
            (void)picture->imageFilePath(); // takes its file, written by now
        if (m_windowLoaded) {
            // The page asks for its pictures' copies first, so that the thumbnails the list asks
            // for next come from the same decodes.
            if (m_preview)
                m_preview->pictureFilesReady();
            m_settingsPaneController->updatePicturesList();
        }
        Q_EMIT picturesReady();
        return;
    }
    // Without its pictures' files the listing must not be saved over the document that holds
    // them: it closes unchanged, as a document that cannot be read does not open. Its window goes
    // first: "could not be opened" is never said over a window that shows the document as open.
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Critical;
    // Named as a document that cannot be read at all is.
    const QString name = fileName().isEmpty() ? displayName() : QFileInfo(fileName()).fileName();
    alert.messageText = dw::localized("The document “%1” could not be opened.").arg(name);
    alert.informativeText = error;
    setItemWasChanged(false);
    QMBDocumentController::sharedDocumentController().closeDocument(this);
    dw::queueAlert(alert);
}

void QMBDocument::copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item)
{
    QMListingPreparation::copyDefaultLocationSettingsToItem(*item);
    updateInterfaceAfterPreparation();
}

void QMBDocument::updateInterfaceAfterPreparation()
{
    if (m_windowLoaded)
        m_settingsPaneController->updateInterfaceForItem();
}

QWidget* QMBDocument::auctionSettingsView() const
{
    return m_settingsPane;
}

// Categories

bool QMBDocument::letUserSelectCategoryField(int field, const std::shared_ptr<QMEbayItem>& item)
{
    if (!rootCategoryOrDisplayWarningForSiteID(item->siteID()))
        return false;
    auto& preferences = QMPreferencesManager::sharedInstance();
    qint64 selected = field == 0 ? item->category() : item->category2();
    if (selected == 0)
        selected = QMBPreferences::lastUsedCategoryID(preferences);
    const SQCategoryPtr category = QMBDocumentPanels::current().showCategoryPanel(selected, item->siteID(), this);
    if (!category)
        return false;
    const qint64 chosen = category->categoryID();
    const auto choose = [&] {
        if (field == 0)
            item->setCategory(int(chosen));
        else if (field == 1)
            item->setCategory2(int(chosen));
        if (field == 0 || field == 1)
            setItemWasChanged(true);
        m_settingsPaneController->updateInterfaceAfterCategoryChange();
    };
    if (item == m_item)
        changeListingAsStep(dw::localized(field == 1 ? "Second Category" : "Category"), choose);
    else
        choose();
    QMBPreferences::setLastUsedCategoryID(preferences, chosen);
    return true;
}

bool QMBDocument::rootCategoryOrDisplayWarningForSiteID(qint64 siteID)
{
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    if (const auto root = categories->rootCategoryForSiteID(siteID); root && root->subcategoriesCount() > 0)
        return true;
    dw::AlertRequest alert;
    alert.parentWindow = this;
    if (categories->categoriesStoreIsOfNewerSchemaForSiteID(siteID)) {
        // A download would not replace it: the newer release that wrote it still reads it.
        alert.messageText = dw::localized("Category Data of a Newer Version");
        alert.informativeText =
            dw::localized("The category data for the selected eBay site was written by a newer version of Quillmart "
                          "Vodar, which this version cannot read. It is kept for that version; please list on this "
                          "site with it.");
        dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
        return false;
    }
    alert.messageText = dw::localized("Missing Category Data");
    alert.informativeText =
        dw::localized("Quillmart could not find the category data for the selected eBay site. Do you want to "
                      "download it now?");
    if (dw::runAlertPanel(alert, dw::localized("OK"), dw::localized("Cancel"), QString()) == 1) {
        if (const auto controller = QMBAppController::shared())
            controller->downloadeBayDataIncludingCategoryTree(true, false, siteID);
    }
    return false;
}

QList<qint64> QMBDocument::categoryIDsOf(const QMEbayItem& item)
{
    QList<qint64> ids;
    for (qint64 id : {qint64(item.category()), qint64(item.category2())}) {
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// Pictures

namespace {
// The addresses a picture goes by: its uploaded address and, for a file, the file's address.
bool pictureHasAddress(const QMEbayImage& picture, const QString& address)
{
    if (address.isEmpty())
        return false;
    if (picture.imageURL() == address)
        return true;
    const QString path = picture.imageFilePath();
    return !path.isEmpty() && QUrl::fromLocalFile(path) == QUrl(address);
}

qsizetype indexOfPictureWithAddress(const QList<std::shared_ptr<QMEbayImage>>& pictures, const QString& address)
{
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        if (pictureHasAddress(*pictures.at(i), address))
            return i;
    }
    return -1;
}
} // namespace

void QMBDocument::addAndBackupImageImageURL(const QString& url, const QString& targetURL)
{
    const bool moves = !targetURL.isEmpty() && indexOfPictureWithAddress(m_item->images(), url) >= 0;
    changeListingAsStep(dw::localized(moves ? "Move Picture" : "Add Picture"),
                        [&] { addPictureAtAddress(url, targetURL); });
}

void QMBDocument::addPictureAtAddress(const QString& url, const QString& targetURL)
{
    const QUrl address(url);
    if (!address.isLocalFile())
        return;
    QList<std::shared_ptr<QMEbayImage>> pictures = m_item->images();
    qsizetype insertionIndex = pictures.size();
    bool gallery = false;
    if (!targetURL.isEmpty() && !pictures.isEmpty()) {
        const qsizetype source = indexOfPictureWithAddress(pictures, url);
        const qsizetype target = indexOfPictureWithAddress(pictures, targetURL);
        if (source >= 0 && target >= 0) {
            pictures.swapItemsAt(source, target);
            m_item->setImages(pictures);
            setItemWasChanged(true);
            updateAuctionWebViewForItem(m_item);
            return;
        }
        // A picture of the list dropped on something that is no picture of it: nothing to do.
        if (source >= 0)
            return;
        if (target >= 0) {
            dw::AlertRequest alert;
            alert.messageText = dw::localized("Replace Image?");
            alert.informativeText =
                dw::localized("Are you sure want to replace the image you droped the new image on?");
            alert.parentWindow = this;
            const int answer = dw::runAlertPanel(alert, dw::localized("Replace"), dw::localized("Add New Image"),
                                                 dw::localized("Cancel"));
            if (answer == -1)
                return;
            if (answer == 1) {
                gallery = pictures.at(target)->isGalleryImage();
                removeeBayImages({pictures.at(target)}, false);
                insertionIndex = target;
            }
        }
    }

    // The listing keeps a copy of its own in the temporary work folder, so that moving or
    // deleting the original later does not take the picture away.
    const QString original = address.toLocalFile();
    const QImage image(original);
    const QString copy = QMEbayImageTransformerHooks::installed()->uniqueTemporaryJPEGImageFileName();
    if (image.isNull() || copy.isEmpty() || !image.save(copy, "JPEG", 90)) {
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Critical;
        alert.messageText = dw::localized("The picture “%1” could not be added.").arg(QFileInfo(original).fileName());
        alert.informativeText = image.isNull() ? dw::localized("The file is no picture that can be read.")
                                               : dw::localized("Its copy could not be written.");
        alert.parentWindow = this;
        dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
        return;
    }
    auto picture = std::make_shared<QMEbayImage>(original, QString());
    picture->setIsGalleryImage(gallery);
    picture->setImageFilePath(copy);
    picture->setImage(image);
    pictures = m_item->images();
    pictures.insert(std::min(insertionIndex, pictures.size()), picture);
    m_item->setImages(pictures);
    setItemWasChanged(true);
    updateAuctionWebViewForItem(m_item);
}

bool QMBDocument::removeeBayImages(const QList<std::shared_ptr<QMEbayImage>>& pictures, bool showWarning)
{
    if (pictures.isEmpty())
        return false;
    if (showWarning &&
        QMRunAlertPanelWithSuppressionPreferencesKey(
            dw::localized("Delete Images?"), dw::localized("Are you sure want to delete the images?"),
            dw::localized("Yes"), dw::localized("Cancel"), QString(), QStringLiteral("HideDeleteImageWarning")) != 1)
        return false;
    changeListingAsStep(dw::localized(pictures.size() == 1 ? "Remove Picture" : "Remove Pictures"), [&] {
        QList<std::shared_ptr<QMEbayImage>> remaining = m_item->images();
        for (const auto& picture : pictures)
            remaining.removeAll(picture);
        m_item->setImages(remaining);
        setItemWasChanged(true);
    });
    return true;
}

// eBay

QMEbayItemValidator& QMBDocument::defaultItemValidator()
{
    if (!m_documentItemValidator) {
        m_documentItemValidator = std::make_unique<QMEbayItemValidator>();
        m_documentItemValidator->setDelegate(this);
    }
    return *m_documentItemValidator;
}

std::shared_ptr<QMOperationManager> QMBDocument::defaultOperationManager()
{
    // The application delegate makes the connectors, and at start it had the manager find live
    // listings among the open documents.
    const auto controller = QMBAppController::shared();
    return controller ? controller->defaultOperationManager() : QMOperationManager::sharedQMOperationManager();
}

void QMBDocument::verifyItemWithEBay(const std::shared_ptr<QMEbayItem>& item, bool showFeePanel)
{
    const auto accounts = QMAccountDataSource::installed();
    const QString accountID = accounts ? accounts->defaultAccountID() : QString();
    // The tools prepare a listing through the same calls, so both send alike.
    const bool wasEdited = item == m_item && isDocumentEdited();
    const bool prepared = QMListingPreparation::prepareForVerification(defaultItemValidator(), *item, accountID);
    updateInterfaceAfterPreparation();
    if (!prepared) {
        // Stopped before eBay, the listing has its own values back: it is as edited as it was.
        if (item == m_item && !wasEdited)
            setItemWasChanged(false);
        return;
    }
    setCurrentVerifyAddItemEnvelope(defaultOperationManager()->addVerifyAddItemOperationsForEbayItems(
        {item}, accountID, QString(), showFeePanel, true, false));
}

bool QMBDocument::startTemplates(const QList<std::shared_ptr<QMEbayItem>>& items, bool showingWarningPanel)
{
    if (!QMListingPreparation::checkListings(defaultItemValidator(), items))
        return false;
    const QString accountID = QMPreferencesManager::sharedInstance().defaultAccountID();
    if (!showingWarningPanel)
        return startTemplatesWithAccountID(items, accountID, false);
    // What needs no answer from eBay is checked before the seller is asked to confirm the start,
    // not after: the sheet's own check with eBay and its confirmation would come to nothing.
    for (const auto& item : items) {
        if (!defaultItemValidator().checkPayPalAddressForItem(*item, accountID, true))
            return false;
    }
    auto* sheet = QMSimpleStartAuctionPanelController::displayStartAuctionPanelForTemplates(items, this,
                                                                                            defaultOperationManager());
    registerStartAuctionPanelNotifications(sheet);
    return true;
}

bool QMBDocument::startTemplatesWithAccountID(const QList<std::shared_ptr<QMEbayItem>>& items, const QString& accountID,
                                              bool showingWarningPanel)
{
    const bool prepared =
        QMListingPreparation::prepareListings(defaultItemValidator(), items, accountID, showingWarningPanel);
    updateInterfaceAfterPreparation();
    if (!prepared)
        return false;
    const auto envelopes = defaultOperationManager()->addAddItemOperationsForEbayItems(
        items, int(QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag()), true, false, true, false,
        accountID);
    if (!envelopes.isEmpty())
        setCurrentAddItemEnvelope(envelopes.first());
    return true;
}

bool QMBDocument::listAsNewItem(const QString& takenFor)
{
    QMListingPreparation::giveListingAnIdentityOfItsOwn(*m_item);
    m_item->removeStartedAuctionItemID(takenFor);
    m_item->resetErrorState();
    setWindowModified(isDocumentEdited());
    return startTemplates({m_item}, false);
}

void QMBDocument::updateWindowTitle()
{
    // "[*]" is where Qt shows the edited mark.
    setWindowTitle(displayName() + QStringLiteral("[*]"));
    setWindowFilePath(m_fileName);
    setWindowModified(isDocumentEdited());
}

void QMBDocument::buildWindow()
{
    setObjectName(QStringLiteral("documentWindow"));
    setUnifiedTitleAndToolBarOnMac(true);

    m_toolbar = new QToolBar(dw::localized("Main Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // The main area and the settings pane side by side.
    m_mainVerticalSplitView = new QMAnimatedSplitView(Qt::Horizontal, this);
    m_mainVerticalSplitView->setObjectName(QStringLiteral("mainVerticalSplitView"));
    m_mainVerticalSplitView->setChildrenCollapsible(false);

    // The main area: room for a design chooser beside the preview (the preview split view is its
    // only pane until the chooser adds one).
    m_mainHorizontalSplitView = new QMSplitView(Qt::Horizontal, m_mainVerticalSplitView);
    m_mainHorizontalSplitView->setObjectName(QStringLiteral("mainHorizontalSplitView"));

    // The design chooser above the preview.
    m_previewSplitView = new QMSplitView(Qt::Vertical, m_mainHorizontalSplitView);
    m_previewSplitView->setObjectName(QStringLiteral("previewSplitView"));
    m_previewSplitViewTopView =
        new QMBDocumentArea(QStringLiteral("previewSplitViewTopView"),
                            dw::localized("Design templates cannot be chosen here yet."), m_previewSplitView);
    m_previewSplitView->addWidget(m_previewSplitViewTopView);

    // The preview with the format toolbar over it.
    auto* previewColumn = new QWidget(m_previewSplitView);
    previewColumn->setObjectName(QStringLiteral("previewColumn"));
    auto* previewLayout = new QVBoxLayout(previewColumn);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    m_webviewFormatToolbarView = new QMBDocumentArea(QStringLiteral("webviewFormatToolbarView"),
                                                     dw::localized("No formatting tools yet."), previewColumn);
    m_webviewFormatToolbarView->setFixedHeight(kFormatToolbarHeight);
    previewLayout->addWidget(m_webviewFormatToolbarView);
    m_auctionWebviewContainer =
        new QMBDocumentArea(QStringLiteral("auctionWebviewContainer"),
                            dw::localized("The preview of the listing page is not available yet."), previewColumn);
    previewLayout->addWidget(m_auctionWebviewContainer, 1);
    m_previewSplitView->addWidget(previewColumn);
    m_previewSplitView->setStretchFactor(0, 0);
    m_previewSplitView->setStretchFactor(1, 1);
    m_previewSplitView->setSizes({kDesignChooserHeight, 1000});
    m_mainHorizontalSplitView->addWidget(m_previewSplitView);

    // The settings pane.
    m_rightVerticalSplitViewContentView = new QMContainerView(m_mainVerticalSplitView);
    m_rightVerticalSplitViewContentView->setObjectName(QStringLiteral("rightVerticalSplitViewContentView"));
    // Light blue in a light theme; a dark theme's own window colour around its dark fields.
    dw::followPalette(m_rightVerticalSplitViewContentView, [](QWidget* widget) {
        auto* pane = static_cast<QMContainerView*>(widget);
        const QPalette theme = pane->palette();
        pane->setBackgroundColor(dw::isDarkPalette(theme) ? theme.color(QPalette::Window)
                                                          : QColor::fromRgbF(230 / 255.0f, 235 / 255.0f, 245 / 255.0f));
    });
    m_rightVerticalSplitViewContentView->awakeFromNib();
    m_rightVerticalSplitViewContentView->scrollView()->setFrameShape(QFrame::NoFrame);
    m_rightVerticalSplitViewContentView->scrollView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rightVerticalSplitViewContentView->scrollView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_settingsPane = new QMBSettingsPane;
    // Wider at a larger desktop font, so that no label of the pane is cut (its scroll bar beside it).
    const int paneWidth = std::max(
        kSettingsPaneWidth, m_settingsPane->minimumSizeHint().width() +
                                m_rightVerticalSplitViewContentView->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_rightVerticalSplitViewContentView->setMinimumWidth(paneWidth);
    m_rightVerticalSplitViewContentView->setMaximumWidth(paneWidth);
    m_settingsPane->fitHeight();
    m_rightVerticalSplitViewContentView->addManagedViews({m_settingsPane});
    connect(m_settingsPane, &QMBSettingsPane::heightChanged, m_rightVerticalSplitViewContentView,
            &QMContainerView::realignAllManagedViews, Qt::QueuedConnection);

    m_mainVerticalSplitView->addWidget(m_mainHorizontalSplitView);
    m_mainVerticalSplitView->addWidget(m_rightVerticalSplitViewContentView);
    m_mainVerticalSplitView->setStretchFactor(0, 1);
    m_mainVerticalSplitView->setStretchFactor(1, 0);
    setCentralWidget(m_mainVerticalSplitView);
    buildMenus();
}

void QMBDocument::buildMenus()
{
    QMenu* fileMenu = menuBar()->addMenu(dw::localized("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    const auto add = [&](QMenu* menu, const char* name, const char* title, const QKeySequence& shortcut, auto handler) {
        QAction* action = menu->addAction(dw::localized(title));
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add(fileMenu, "newDocumentAction", "New", QKeySequence::New,
        [] { QMBDocumentController::sharedDocumentController().newDocument(); });
    add(fileMenu, "openDocumentAction", "Open…", QKeySequence::Open,
        [this] { QMBDocumentController::sharedDocumentController().openDocument(this); });
    m_recentMenu = fileMenu->addMenu(dw::localized("Open Recent"));
    m_recentMenu->setObjectName(QStringLiteral("openRecentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &QMBDocument::updateRecentMenu);
    fileMenu->addSeparator();
    add(fileMenu, "closeDocumentAction", "Close", QKeySequence::Close, [this] { close(); });
    add(fileMenu, "saveDocumentAction", "Save", QKeySequence::Save,
        [this] { QMBDocumentController::sharedDocumentController().saveDocument(this); });
    add(fileMenu, "saveDocumentAsAction", "Save As…", QKeySequence::SaveAs,
        [this] { QMBDocumentController::sharedDocumentController().saveDocumentAs(this); });
    QAction* revert = add(fileMenu, "revertDocumentAction", "Revert to Saved", QKeySequence(),
                          [this] { QMBDocumentController::sharedDocumentController().revertDocumentToSaved(this); });
    // Only a document with a file has a saved version to go back to.
    connect(fileMenu, &QMenu::aboutToShow, this, [this, revert] { revert->setEnabled(!m_fileName.isEmpty()); });
    fileMenu->addSeparator();
    add(fileMenu, "quitAction", "Quit", QKeySequence::Quit, [] { QMBAppController::terminate(); });

    // The application's menus (Edit, Help, ...) follow File; the listing's own commands go into
    // its Edit menu and a Listing menu before Help.
    if (const auto controller = QMBAppController::shared())
        controller->addApplicationMenus(menuBar());
    QMenu* editMenu = menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"), Qt::FindDirectChildrenOnly);
    if (!editMenu) {
        editMenu = menuBar()->addMenu(dw::localized("&Edit"));
        editMenu->setObjectName(QStringLiteral("editMenu"));
    }
    QMenu* descriptionMenu = new QMenu(dw::localized("Description"), editMenu);
    descriptionMenu->setObjectName(QStringLiteral("descriptionMenu"));
    m_insertLinkAction = add(descriptionMenu, "webviewInsertLinkAction", "Insert Link…", QKeySequence(),
                             &QMBDocument::webviewInsertLinkAction);
    QAction* addSubtitle = add(descriptionMenu, "webviewAddSubtitleAction", "Add Subtitle", QKeySequence(),
                               &QMBDocument::webviewAddSubtitleAction);
    QAction* removeSubtitle = add(descriptionMenu, "webviewRemoveSubtitleAction", "Remove Subtitle", QKeySequence(),
                                  &QMBDocument::webviewRemoveSubtitleAction);
    editMenu->addSeparator();
    editMenu->addMenu(descriptionMenu);
    // Inserting a link needs a description to put it in; of the subtitle commands only the one that
    // changes the listing is offered.
    connect(descriptionMenu, &QMenu::aboutToShow, this, [this, addSubtitle, removeSubtitle] {
        m_insertLinkAction->setEnabled(!m_item->itemDescriptionAsString().isEmpty());
        addSubtitle->setEnabled(m_item->subTitle().isEmpty());
        removeSubtitle->setEnabled(!m_item->subTitle().isEmpty());
    });

    auto* listingMenu = new QMenu(dw::localized("&Listing"), menuBar());
    listingMenu->setObjectName(QStringLiteral("listingMenu"));
    add(listingMenu, "getFeesFromEBayAction", "Check Fees", QKeySequence(), &QMBDocument::getFeesFromEBay);
    add(listingMenu, "verifyAuctionAction", "Verify Auction", QKeySequence(), &QMBDocument::verifyAuction);
    add(listingMenu, "startAuctionAction", "Start Auction…", QKeySequence(), &QMBDocument::startAuction);
    listingMenu->addSeparator();
    add(listingMenu, "choosePrimaryCategoryAction", "Choose Category…", QKeySequence(),
        &QMBDocument::choosePrimaryCategory);
    QAction* secondCategory = add(listingMenu, "chooseSecondaryCategoryAction", "Choose Second Category…",
                                  QKeySequence(), &QMBDocument::chooseSecondaryCategory);
    // As the settings pane's button: a second category only beside a first.
    connect(listingMenu, &QMenu::aboutToShow, this,
            [this, secondCategory] { secondCategory->setEnabled(m_item->category() != 0); });
    add(listingMenu, "editItemAttributesAction", "Edit Item Specifics…", QKeySequence(),
        &QMBDocument::editItemAttributes);
    add(listingMenu, "showPreFilledPanelAction", "Link with Product…", QKeySequence(),
        &QMBDocument::showPreFilledPanel);
    add(listingMenu, "showShippingOptionsPanelAction", "Shipping Options…", QKeySequence(),
        &QMBDocument::showShippingOptionsPanel);
    add(listingMenu, "editReturnPoliciesAction", "Return Policy…", QKeySequence(),
        &QMBDocument::editReturnPoliciesAction);
    listingMenu->addSeparator();
    add(listingMenu, "addImageAction", "Add Pictures…", QKeySequence(), &QMBDocument::addImage);
    add(listingMenu, "showMediaBrowserAction", "Images Browser", QKeySequence(), &QMBDocument::showMediaBrowserAction);
    add(listingMenu, "reloadAuctionPreviewAction", "Reload Preview", QKeySequence::Refresh,
        &QMBDocument::reloadAuctionPreview);
    if (QMenu* help = menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"), Qt::FindDirectChildrenOnly))
        menuBar()->insertMenu(help->menuAction(), listingMenu);
    else
        menuBar()->addMenu(listingMenu);
}

void QMBDocument::updateRecentMenu()
{
    m_recentMenu->clear();
    const QStringList paths = QMBDocumentController::sharedDocumentController().recentDocumentFileNames();
    for (const QString& path : paths) {
        QAction* action = m_recentMenu->addAction(dw::plainMenuText(QFileInfo(path).fileName()));
        action->setToolTip(dw::plainToolTip(path));
        connect(action, &QAction::triggered, this, [this, path] {
            QMBDocumentController::sharedDocumentController().openDocumentsPreparedInBackground({path}, this);
        });
    }
    if (!paths.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(dw::localized("Clear Menu"));
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this,
            [] { QMBDocumentController::sharedDocumentController().clearRecentDocuments(); });
}

void QMBDocument::windowControllerDidLoadNib()
{
    if (m_windowLoaded)
        return;
    m_windowLoaded = true;
    restoreWindowFrame();
    m_toolbarController->setupToolbarForWindow();
    m_settingsPaneController->connectSettingsPane();
    connectSettingsPaneCommands();
    m_settingsPaneController->updateInterfaceForItem();
    updateAuctionWebViewForItem(m_item);
    setupDesignChooser();
    startObservingItem(m_item);
    setupWebView();
    m_splitViewController->setupSplitViews();
}

namespace {
const QString kWindowFrameKey = QStringLiteral("NSWindow Frame MainDocumentWindow");
constexpr QSize kDefaultWindowSize(1024, 680);
} // namespace

void QMBDocument::restoreWindowFrame()
{
    // "x y width height", as the frame was when a document window last closed.
    const QStringList parts = dw::UserDefaults::standard()
                                  .objectForKey(kWindowFrameKey)
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QRect frame;
    if (parts.size() == 4)
        frame = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (frame.width() >= minimumSizeHint().width() && frame.height() >= 200 && available.intersects(frame)) {
        setGeometry(frame);
        return;
    }
    // Placed by its inner rectangle, as the stored frame is and as the document controller
    // compares windows when it cascades them.
    const QSize size = kDefaultWindowSize.boundedTo(available.size());
    setGeometry(QRect(available.center() - QRect(QPoint(), size).center(), size));
}

void QMBDocument::saveWindowFrame() const
{
    const QRect frame = geometry();
    dw::UserDefaults::standard().setObject(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
        kWindowFrameKey);
}

void QMBDocument::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        saveWindowFrame();
    // The controller asks about unsaved changes and, when the document may go, hides and deletes it.
    // The event says which: Quit closes every window and stops at one that stayed open.
    event->setAccepted(QMBDocumentController::sharedDocumentController().closeDocument(this));
}

// The settings pane's presenter

// Validator hooks

int QMBDocument::displayFreeShippingWarningForItem(QMEbayItem& item)
{
    // "Cancel" is the default answer (1); "Start Auction" goes on (0).
    return QMRunAlertPanelWithSuppressionPreferencesKey(
        dw::localized("Free Shipping Warning"),
        dw::format(dw::localized("You have specified at least one shipping service with shipping costs 0.00 for item "
                                 "%@. eBay will interpret this as 'free shipping'. Do you want to continue and start "
                                 "the auction?"),
                   item.title()),
        dw::localized("Cancel"), dw::localized("Start Auction"), QString(), QStringLiteral("HideFreeShippingWarning"));
}

void QMBDocument::displayTokenPanel()
{
    QMBDocumentPanels::current().showTokenPanel(dw::localized("New Account"), dw::UUID(), this);
}

void QMBDocument::displayAttributePanelForItem(QMEbayItem&)
{
    editItemAttributes();
}

void QMBDocument::displayImageServicePreferences()
{
    QMBDocumentPanels::current().showImageServicePreferences(this);
}
