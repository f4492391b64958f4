#pragma once
// The listing document: one listing (QMEbayItem) in one window. The document is its own window,
// a QMainWindow: the toolbar on top, the settings pane on the right, and in the middle the design
// chooser above the preview with the format toolbar over it. The document controller
// (QMBDocumentController) makes, opens, saves and closes documents.
//
// The class is split by concern over several files:
//   QMBDocument.cpp               state, history, window layout, categories
//   QMBDocument+IBActions.cpp     the user's commands
//   QMBDocument+Operations.cpp    progress sheets, fees and results of its uploads
//   QMBDocument+Observation.cpp   watching the listing and reloading the preview
//   QMBDocument+WebView.cpp       the preview's web view and editor
//   QMBDocument+DesignFlow.cpp    the design chooser
//   QMBDocument+PartHost.cpp      what the parts below may reach of the document
// and the concerns that need little of the window live in parts of their own, one of each per
// document, reached through an accessor:
//   QMBDocumentFile               file(): writing, reading, taking in a file's listing
//   QMBDocumentPictures           pictures(): adding, replacing, turning, removing; a file's pictures written
//   QMBListingOutcome             listingOutcome(): the item number shown, the UUID record
//   QMBDocumentSubmission         submission(): the validator, verify and start
//   QMBDocumentMenus              the window's menus
// The first four reach the document only through the Host their own header names, which the
// document answers (QMBDocumentPartHost_p.h); none of them sees the document's private members. The
// menus take the document's public face.
//
// The settings pane, the toolbar, the split views, the preview and the operation feedback each
// have a presenter of their own (QMBSettingsPaneController, QMBDocumentToolbarController,
// QMBDocumentSplitViewController, QMBDocumentPreview, QMBDocumentOperationFeedback), made with the
// document; callers reach what they own through them (the window's areas through the split views'
// presenter, the progress panels through the feedback), never through forwarding members here.
//
// The window's areas are named (object names as the split views' presenter's accessors) and show
// what is missing until the part that fills them hands over its view (QMBDocumentArea::setContentView).
//
// The edited mark is the listing's own wasChanged flag. Main thread.
//
//     auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true);
//     document->item()->setTitle("Film camera");
//     QString error;
//     if (!document->file().writeToFile(path, &error)) ... // still edited; `error` says why
//
// There is no document framework underneath. QMBDocumentController makes, opens, saves, reverts and closes documents and
// keeps the recent files (user default "QMRecentDocuments"); the document file is ".qvlisting".
// Closing the window goes through the controller (which may ask about unsaved changes); the close
// event is accepted exactly when the document went, because Qt's Quit closes every top-level window
// and gives up at the first that refuses. The window's areas carry the names the code uses for them
// (mainVerticalSplitView with the settings pane on the right, mainHorizontalSplitView,
// previewSplitView with the design chooser's previewSplitViewTopView above the preview column,
// webviewFormatToolbarView, auctionWebviewContainer, mainToolbar); each is a QMBDocumentArea that
// says what is missing until its owner hands it a view. The edited mark is the listing's wasChanged, cleared only after the file is
// in place; a document just opened (or reverted) is unchanged once its window is filled, unless
// reading converted it to the default site, and so is a new one (an untouched new document asks
// nothing on close or quit). The window shows before any picture is decoded, and no picture is
// decoded on the main thread: the preview's copies and the pictures list's thumbnails are made
// by the picture workers (QMPictureCopyMaker), one decode per picture serving both (the
// transformer writes the thumbnails beside the copies it keeps, where the next opening finds and
// reads them), and handed back each as it comes (pictureThumbnailMade); the preview shows a
// placeholder for a picture until its copy is there and is built again once all are. A picture's
// proportions for the page templates come from its file's header. The controller numbers a new
// document as it makes it ("Untitled", "Untitled 2"), so a file that is refused takes no number; a
// window about to show where another document's window stands moves down and to the right. File
// choosers go through QMBFileChooser, which tests script.
//
// The document window's menu commands are enabled as their menu opens (aboutToShow): Revert only
// with a file, Insert Link with a description, Add or Remove Subtitle whichever changes the
// listing, Choose Second Category beside a first. The application's Undo and Redo show in the open
// Edit menu whether anything can be undone or redone and are enabled again as it closes, so that
// their keys are never left disabled. tests/shell/webview/DocumentMenusTest.cpp triggers every
// command of the menus and toolbar in a displayed window with real panels and notes what opens; a
// new command gets a row there. The open Edit menu names the step Undo and Redo would act on:
// "Typing" in a text field with a history of its own, else the shared history's step (the open
// event group's name, else the last command's) of the document's own history.

#include "model/QMEbayItemContainer.h"
#include "platform/core/NotificationCenter.h"
#include "shell/QMBDocumentCommand.h"
#include "shell/QMBDocumentFile.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBDocumentSubmission.h"
#include "shell/QMBListingOutcome.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QAction;
class QLabel;
class QMBDocumentArea;
class QMBDocumentMenus;
class QMBDocumentOperationFeedback;
class QMBDocumentPreview;
class QMBSettingsPane;
class QMBSettingsPaneController;
class QMDesignFlowUIController;
class QMDesignTemplate;
class QMEbayImage;
class QMEbayItem;
class QMEbayItemContainer;
class QMOperationManager;
class QMPreviewWebView;
class QMWebEditor;
class QMBDocumentSplitViewController;
class QMBDocumentToolbarController;
class QMSimpleStartAuctionPanelController;
class QMUndoManager;
class QMenu;

class QMBDocument : public QMainWindow
{
    Q_OBJECT

public:
    // A document with a new listing made from the preference defaults. Its window is built at
    // once; windowControllerDidLoadNib() fills it (the controller calls it before showing).
    explicit QMBDocument(QWidget* parent = nullptr);
    ~QMBDocument() override;

    // The listing; never null.
    const std::shared_ptr<QMEbayItem>& item() const { return m_item; }
    void setItem(std::shared_ptr<QMEbayItem> item);
    // The document's listing when the ID is null or its own; any other ID is a programming error.
    std::shared_ptr<QMEbayItem> itemWithUniqueID(const QString& uniqueID) const;

    // File. The path is empty while the document is untitled.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& path);
    // The file's name without folder, "Untitled" (numbered) for a new document, and " (Sandbox)"
    // while eBay's sandbox is selected.
    QString displayName() const;
    // The number of a new document's "Untitled" name (the controller gives it; 1 and 0 show no number).
    void setUntitledNumber(int number);
    bool isDocumentEdited() const;
    void setItemWasChanged(bool changed);
    // What eBay made of the listing: the item number shown, the items taken in from its record.
    QMBListingOutcome& listingOutcome() { return *m_listingOutcome; }

    // The document's file: writing, reading and taking in the listing a file holds.
    QMBDocumentFile& file() { return *m_file; }
    const QMBDocumentFile& file() const { return *m_file; }
    // The default location, currency and country, then the controls refreshed.
    void copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item);

    // Categories: the listing's categories that are set, each once: what the category data is asked about.
    static QList<qint64> categoryIDsOf(const QMEbayItem& item);

    // The listing's pictures: adding, replacing and removing them, and the files of a document's.
    QMBDocumentPictures& pictures() { return *m_pictures; }

    // The road to eBay: the validator, verifying and starting listings.
    QMBDocumentSubmission& submission() { return *m_submission; }

    // Commands (QMBDocument+IBActions.cpp): every menu item, toolbar item, button and page
    // address that asks the document for one runs it here, through the document's one table.
    // A command checks what it needs itself (Insert Link does nothing without a description).
    void perform(QMBDocumentCommand command, const QMBDocumentCommandSender& sender = {});
    // Whether a menu offers the command now: Insert Link with a description, Add or Remove
    // Subtitle whichever changes the listing, Choose Second Category beside a first; any other
    // always.
    bool validate(QMBDocumentCommand command) const;
    // The command a page's internal address names by its selector ("webviewRemoveSubtitleAction:",
    // "removePrefilledProduct"), among those the page may ask for; none for any other name.
    static std::optional<QMBDocumentCommand> pageCommandForSelector(const QString& selector);

    // The settings pane's presenter, which keeps the current-listing values the pane shows and
    // fills its category fields, item-specifics names, conditions and pop-ups from the listing.
    QMBSettingsPaneController* settingsPaneController() const { return m_settingsPaneController; }
    // The document's own undo history: the steps of its settings pane, its description editor and
    // its commands. Its window's Edit menu undoes and names only these; another document's steps
    // are out of its reach. It starts empty again when the document takes another listing (Revert).
    QMUndoManager* undoManager() const { return m_undoManager; }
    // Runs a command that changes the listing (a sheet, the chooser, the pictures, the design) as
    // one step of the history named `name` ("Shipping Options"): undo puts back exactly the values
    // the command changed, redo all of them again, and nothing when it changed nothing. What the
    // seller was typing is a step of its own before it.
    void changeListingAsStep(const QString& name, const std::function<void()>& change);

    // The presenter of the verifications and uploads this document started: their envelopes,
    // progress panels and results (QMBDocument+Operations.cpp).
    QMBDocumentOperationFeedback& operationFeedback() { return *m_feedback; }

    // Window set-up once the window exists: toolbar, controls filled from the listing,
    // observation of the listing, preview and split views.
    void windowControllerDidLoadNib();
    bool windowIsLoaded() const { return m_windowLoaded; }

    // The keys the document watches, from the listing's field table: entries {"propertyKey",
    // "changeCausesPreviewReload"} (QMBDocument+Observation.cpp); and the page shown again for
    // the listing.
    static QVariantList propertiesToBeObserved();
    void updateAuctionWebViewForItem(const std::shared_ptr<QMEbayItem>& item);
    // The presenter of the preview: its page, web view, editor, format toolbar and script bridge
    // (QMBDocument+WebView.cpp); null until the window is set up. The web view and the editor
    // also here, null as well without a display.
    QMBDocumentPreview* preview() const { return m_preview; }
    QMPreviewWebView* auctionWebView() const;
    QMWebEditor* webEditor() const;
    // The presenters of the toolbar and of the split views, which own them: the toolbar's items,
    // customization, colour and font panels; the window's areas (the split views, the settings
    // pane's container, the preview's), the settings pane shown or hidden, the design chooser
    // shown or hidden.
    QMBDocumentToolbarController* toolbarController() const { return m_toolbarController; }
    QMBDocumentSplitViewController* splitViewController() const { return m_splitViewController; }
    // The design chooser above the preview (QMBDocument+DesignFlow.cpp).
    QMDesignFlowUIController* designFlowController() const { return m_designFlowController; }

public Q_SLOTS:
    // The format toolbar's text-block menu (QMBDocument+WebView.cpp); its items reach the document
    // of the focused window. A chosen block goes in at the description's caret; "Add Text Block…"
    // opens the blocks' window with a new block.
    void userSelectedTextBlockFromPopup(QObject* sender);
    void showTextBlockWindow(QObject* sender);

Q_SIGNALS:
    // The edited mark or the display name changed.
    void documentStateChanged();
    // The pictures of the document read last have their files.
    void picturesReady();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class QMBDocumentForTesting;

    // The settings pane shows what preparing the listing for eBay copied into it.
    void updateInterfaceAfterPreparation();
    // The listing's change since `before` (QMListingStep::valuesOf) as one step named `name`.
    void recordListingStep(const QString& name, const QVariantMap& before);
    // Once the window shows every picture (the preview's page and the pictures list's
    // thumbnails), the console log says so (at level 1), once per document: what a seller waits
    // for at an open, for whoever times it.
    void logWhenAllPicturesShow();
    void buildWindow();
    // The window's frame under the user default "NSWindow Frame MainDocumentWindow"; 1024 x 680,
    // centred, when none is stored or it no longer fits a screen.
    void restoreWindowFrame();
    void saveWindowFrame() const;
    void updateWindowTitle();
    // The window's edited mark as the listing's.
    void showEditedMark();
    // The settings pane's command buttons tied to the document's commands (QMBDocument+IBActions.cpp).
    void connectSettingsPaneCommands();
    // Start sheet notifications.
    void registerStartAuctionPanelNotifications(QMSimpleStartAuctionPanelController* sheet);
    void unregisterStartAuctionPanelNotifications();

    // The commands' handlers, reached through perform() (QMBDocument+IBActions.cpp).
    struct CommandEntry;
    static std::span<const CommandEntry> commandTable();
    static const CommandEntry& commandEntry(QMBDocumentCommand command);
    void choosePrimaryCategory();
    void chooseSecondaryCategory();
    void removeCategory2();
    void editItemAttributes();
    void removeAttributes();
    void getFeesFromEBay();
    void verifyAuction();
    void startAuction();
    void addImage();
    void showMediaBrowserAction();
    void reloadAuctionPreview();
    void showShippingOptionsPanel();
    void webviewAddSubtitleAction();
    void webviewRemoveSubtitleAction();
    void webviewInsertLinkAction();
    void deleteImageFromRepresendetObject(const std::shared_ptr<QMEbayImage>& picture);
    void makeGalleryImage();
    void rotateImages(int tag);
    void layoutNameChangedInThumbnailView(const QString& layoutName);
    void editReturnPoliciesAction();
    void counterPopupAction();
    void showPreFilledPanel();
    void removeProductInfo();
    void setCurrentItemHandlingTime(const QString& days);
    void removePrefilledProduct();
    // Categories. Field 0 is the primary category, 1 the second one; true when one was chosen.
    bool letUserSelectCategoryField(int field, const std::shared_ptr<QMEbayItem>& item);
    // Whether the site's category data is there; offers its download when it is not.
    bool rootCategoryOrDisplayWarningForSiteID(qint64 siteID);
    // The preview's parts, made on first use (QMBDocument+WebView.cpp).
    QMBDocumentPreview& makePreview();
    void enableWebEditing(bool enable);

    // Observation (QMBDocument+Observation.cpp). The watched keys come from the listing's field
    // table: "templateProperties" (what pages show), "auctionProperties" (values of a running
    // item) and "observeOnlyProperties", entries {"propertyKey", "changeCausesPreviewReload"}. A
    // change of a watched key marks the document edited; the reload of the page follows on the
    // next turn of the event loop.
    static const QVariantMap& templatePropertiesDictionary();
    static QVariantList allowedSmartGroupPropertiesForAuctions(bool auctions);
    void startObservingItem(const std::shared_ptr<QMEbayItem>& item);
    void stopObservingItem(const std::shared_ptr<QMEbayItem>& item);
    // The web view and its editor, once the window is set up; the text selected in the
    // description, and markup put in its place.
    void setupWebView();
    QString selectedDescriptionString() const;
    void replaceDescriptionSelectionWithMarkup(const QString& markup);
    // The design chooser set up above the preview; then it shows the active designs under "All"
    // with the listing's design and layout, as a window opened on the listing does (after a new
    // listing came in: revert, open).
    void setupDesignChooser();
    void updateDesignChooserForItem();
    // The document's answers to the chooser (through its delegate): a chosen design or layout is
    // set on the listing and the preview reloads once; a keyword filter shows its designs for the
    // listing.
    class DesignFlowDelegate;
    void designFlowUIControllerSelectionChangedTo(QMDesignFlowUIController* chooser,
                                                  const std::shared_ptr<QMDesignTemplate>& design);
    void designFlowUIControllerSelectedLayoutChangedTo(QMDesignFlowUIController* chooser, const QString& layoutName);
    void designFlowUIControllerSelectedDesignsChangedTo(QMDesignFlowUIController* chooser,
                                                        const QList<std::shared_ptr<QMDesignTemplate>>& designs);

    std::shared_ptr<QMEbayItem> m_item;
    // What the parts below may reach of the document, each through the Host its header names
    // (QMBDocumentPartHost_p.h); made before them and gone after them.
    class PartHost;
    std::unique_ptr<PartHost> m_partHost;
    std::unique_ptr<QMBDocumentFile> m_file;
    std::unique_ptr<QMBDocumentPictures> m_pictures;
    std::unique_ptr<QMBListingOutcome> m_listingOutcome;
    std::unique_ptr<QMBDocumentMenus> m_menus;
    std::unique_ptr<QMBDocumentSubmission> m_submission;
    QMBDocumentPreview* m_preview = nullptr;
    QString m_fileName;
    int m_untitledNumber = 0;
    bool m_windowLoaded = false;
    // What the window shows of the category data is asked again once stores another program held
    // can be read.
    dw::ScopedObservation m_categoryDataReadable;
    bool m_loggedAllPicturesShown = false;

    QMBDocumentToolbarController* m_toolbarController = nullptr;
    QMBDocumentSplitViewController* m_splitViewController = nullptr;
    QMBSettingsPane* m_settingsPane = nullptr;
    QMBSettingsPaneController* m_settingsPaneController = nullptr;
    QMUndoManager* m_undoManager = nullptr;
    // Commands running inside changeListingAsStep (one inside another joins its step).
    int m_listingChangeDepth = 0;

    // The envelopes, the notifications of operations and of the start sheet, and the progress panels.
    std::unique_ptr<QMBDocumentOperationFeedback> m_feedback;
    QMDesignFlowUIController* m_designFlowController = nullptr;
};
