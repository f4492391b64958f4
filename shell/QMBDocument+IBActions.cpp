/*
 * Runs the document's commands, whether they come from menus, settings pane buttons or the preview
 * page's links, through one static table. perform looks up an entry's handler, validate asks the
 * entry's predicate about the current listing, and pageCommandForSelector turns a page's selector
 * text into a command, for entries that have a selector. The handlers open panels and sheets,
 * write what the seller chose into the listing as named steps through changeListingAsStep, mark
 * the document edited and refresh the settings pane and the preview page. Category data the
 * manager cannot give now is explained to the seller rather than taken as empty.
 * connectSettingsPaneCommands wires the pane's buttons to perform.
 */
#include "shell/QMBDocument.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/QMAlertPanels.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMOperationManager.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/desktop/QMListingStep.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "productsearch/QMProductSearchPanelController.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPanels.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"

#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <type_traits>

namespace {

// Returns true only for the default button, which the alert reports as 1. Cancel and any other
// result count as no.
bool confirm(QWidget* window, const char* title, const char* text, const char* defaultButton)
{
    dw::AlertRequest alert;
    alert.messageText = dw::localized(title);
    alert.informativeText = dw::localized(text);
    alert.parentWindow = window;
    return dw::runAlertPanel(alert, dw::localized(defaultButton), dw::localized("Cancel"), QString()) == 1;
}

// Category data that could not be read now: what stands in the way and what to do, never an
// offer to download what is there.
void tellUnanswered(QWidget* window, QMCategoryDataState state)
{
    dw::AlertRequest alert;
    alert.messageText = QMCategoryDataSource::titleForState(state);
    alert.informativeText = QMCategoryDataSource::textForState(state);
    alert.parentWindow = window;
    dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
}

void inform(QWidget* window, const char* title, const char* text)
{
    dw::AlertRequest alert;
    alert.messageText = dw::localized(title);
    alert.informativeText = dw::localized(text);
    alert.parentWindow = window;
    dw::runAlertPanel(alert, dw::localized("OK"), QString(), QString());
}

// Why a picture was left as it was, in the seller's words.
// The picture file types Qt can read, for the open sheet.
QString pictureNameFilter()
{
    QStringList patterns;
    // One pattern per format Qt reports: for example, png and jpg give "*.png" and "*.jpg", joined
    // below as "*.png *.jpg".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return dw::localized("Pictures (%1)").arg(patterns.join(u' '));
}

} // namespace

// One row per command: its handler, the selector a page's internal address may name it by (none
// for the commands the page may not ask for: a page's link never removes a picture or starts a
// listing), and when a menu offers it (null: always).
struct QMBDocument::CommandEntry
{
    QMBDocumentCommand command;
    const char* pageSelector;
    // Handlers receive the sender so they can take its tag, title, parameter or represented
    // object; most of them ignore it.
    void (*run)(QMBDocument& document, const QMBDocumentCommandSender& sender);
    // A null predicate makes validate answer yes for every listing.
    bool (*offered)(const QMEbayItem& item);
};

std::span<const QMBDocument::CommandEntry> QMBDocument::commandTable()
{
    using C = QMBDocumentCommand;
    using D = QMBDocument;
    using S = QMBDocumentCommandSender;
    // The table is built once and lives for the whole program, so the span returned keeps pointing
    // at valid rows.
    static const CommandEntry table[] = {
        {C::choosePrimaryCategory, "choosePrimaryCategory:", [](D& d, const S&) { d.choosePrimaryCategory(); },
         nullptr},
        // As the settings pane's button: a second category only beside a first.
        {C::chooseSecondaryCategory, "chooseSecondaryCategory:", [](D& d, const S&) { d.chooseSecondaryCategory(); },
         [](const QMEbayItem& item) { return item.category() != 0; }},
        {C::removeCategory2, nullptr, [](D& d, const S&) { d.removeCategory2(); }, nullptr},
        {C::editItemAttributes, "editItemAttributes:", [](D& d, const S&) { d.editItemAttributes(); }, nullptr},
        {C::removeAttributes, nullptr, [](D& d, const S&) { d.removeAttributes(); }, nullptr},
        {C::getFeesFromEBay, nullptr, [](D& d, const S&) { d.getFeesFromEBay(); }, nullptr},
        {C::verifyAuction, nullptr, [](D& d, const S&) { d.verifyAuction(); }, nullptr},
        {C::startAuction, nullptr, [](D& d, const S&) { d.startAuction(); }, nullptr},
        {C::addImage, "addImage:", [](D& d, const S&) { d.addImage(); }, nullptr},
        {C::showMediaBrowserAction, nullptr, [](D& d, const S&) { d.showMediaBrowserAction(); }, nullptr},
        {C::reloadAuctionPreview, "reloadAuctionPreview:", [](D& d, const S&) { d.reloadAuctionPreview(); }, nullptr},
        {C::showShippingOptionsPanel, "showShippingOptionsPanel:", [](D& d, const S&) { d.showShippingOptionsPanel(); },
         nullptr},
        // Of the subtitle commands only the one that changes the listing is offered.
        {C::webviewAddSubtitleAction, "webviewAddSubtitleAction:", [](D& d, const S&) { d.webviewAddSubtitleAction(); },
         [](const QMEbayItem& item) { return item.subTitle().isEmpty(); }},
        {C::webviewRemoveSubtitleAction,
         "webviewRemoveSubtitleAction:", [](D& d, const S&) { d.webviewRemoveSubtitleAction(); },
         [](const QMEbayItem& item) { return !item.subTitle().isEmpty(); }},
        // A link needs a description to go into.
        {C::webviewInsertLinkAction, "webviewInsertLinkAction:", [](D& d, const S&) { d.webviewInsertLinkAction(); },
         [](const QMEbayItem& item) { return !item.itemDescriptionAsString().isEmpty(); }},
        {C::deleteImageFromRepresendetObject, nullptr,
         [](D& d, const S& sender) { d.deleteImageFromRepresendetObject(sender.representedObject); }, nullptr},
        {C::makeGalleryImage, nullptr, [](D& d, const S&) { d.makeGalleryImage(); }, nullptr},
        {C::rotateImages, nullptr, [](D& d, const S& sender) { d.rotateImages(sender.tag); }, nullptr},
        {C::layoutNameChangedInThumbnailView, nullptr,
         [](D& d, const S& sender) { d.layoutNameChangedInThumbnailView(sender.title); }, nullptr},
        {C::editReturnPoliciesAction, "editReturnPoliciesAction:", [](D& d, const S&) { d.editReturnPoliciesAction(); },
         nullptr},
        {C::counterPopupAction, nullptr, [](D& d, const S&) { d.counterPopupAction(); }, nullptr},
        {C::showPreFilledPanel, nullptr, [](D& d, const S&) { d.showPreFilledPanel(); }, nullptr},
        {C::removeProductInfo, nullptr, [](D& d, const S&) { d.removeProductInfo(); }, nullptr},
        {C::setCurrentItemHandlingTime, "setCurrentItemHandlingTime:",
         [](D& d, const S& sender) { d.setCurrentItemHandlingTime(sender.parameter); }, nullptr},
        {C::removePrefilledProduct, "removePrefilledProduct", [](D& d, const S&) { d.removePrefilledProduct(); },
         nullptr},
    };
    return table;
}

const QMBDocument::CommandEntry& QMBDocument::commandEntry(QMBDocumentCommand command)
{
    const auto table = commandTable();
    // A linear search on the command field. If two rows named the same command, the first one
    // would win.
    const auto found = std::ranges::find(table, command, &CommandEntry::command);
    // Every command the document is asked to perform or validate needs a row in the table.
    DW_ASSERT(found != table.end(), "a document command without a handler");
    return *found;
}

void QMBDocument::perform(QMBDocumentCommand command, const QMBDocumentCommandSender& sender)
{
    commandEntry(command).run(*this, sender);
}

bool QMBDocument::validate(QMBDocumentCommand command) const
{
    const CommandEntry& entry = commandEntry(command);
    // Entries without a predicate are always offered. For example, chooseSecondaryCategory is
    // offered only while category() is not 0. m_item must be set.
    return !entry.offered || entry.offered(*m_item);
}

std::optional<QMBDocumentCommand> QMBDocument::pageCommandForSelector(const QString& selector)
{
    for (const CommandEntry& entry : commandTable()) {
        // The match is exact and case-sensitive: "addImage:" matches, "addImage" does not. Rows
        // with a null selector never match, so a page cannot reach them.
        if (entry.pageSelector && selector == QLatin1String(entry.pageSelector))
            return entry.command;
    }
    // An unknown selector gives no command, and the caller performs nothing.
    return std::nullopt;
}

void QMBDocument::choosePrimaryCategory()
{
    // Field 0 is the primary category and field 1 the second.
    letUserSelectCategoryField(0, m_item);
}

void QMBDocument::chooseSecondaryCategory()
{
    letUserSelectCategoryField(1, m_item);
}

void QMBDocument::removeCategory2()
{
    changeListingAsStep(dw::localized("Remove Second Category"), [this] {
        // 0 stands for no second category, the same value the table's predicate tests.
        m_item->setCategory2(0);
        setItemWasChanged(true);
        // The pane is refreshed inside the step, together with the change.
        m_settingsPaneController->updateInterfaceAfterCategoryChange();
    });
}

void QMBDocument::editItemAttributes()
{
    const auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
    const qint64 siteID = m_item->siteID();
    const auto complete = manager->completeDataAvailableForSiteID(siteID);
    // Three outcomes: not answerable now (explain and stop), answered no (offer a download) or
    // answered yes (go on).
    if (!complete.isAnswered()) {
        tellUnanswered(this, complete.state());
        return;
    }
    if (!complete.value()) {
        if (confirm(this, "Missing Attributes Data",
                    "Quillmart could not find the attributes data for the selected eBay site. Do you want to download "
                    "it now?",
                    "Download")) {
            // The download is started only when an app controller exists. Either way the sheet is
            // not opened, because it needs the data now.
            if (const auto controller = QMBAppController::shared())
                controller->downloadMissingeBayDataForSiteID(siteID);
        }
        return;
    }
    const QList<qint64> categoryIDs = QMBDocument::categoryIDsOf(*m_item);
    // A listing without categories gets an answered empty list without asking the store.
    const auto setIDAnswer = categoryIDs.isEmpty() ? QMCategoryAnswer<QList<qint64>>::answered({})
                                                   : manager->characteristicSetIDsForCategoryIDs(categoryIDs, siteID);
    const auto custom = m_item->canUseCustomSpecifics();
    std::optional<QList<SQItemSpecificPtr>> suggested;
    // States are combined pairwise with heavierState, and only a combined Answered lets the sheet
    // open below.
    QMCategoryDataState unanswered = heavierState(setIDAnswer.state(), custom.state());
    // Suggested specifics are asked for only when the listing can use custom specifics; otherwise
    // suggested stays an empty optional.
    if (isYes(custom)) {
        const auto specifics = manager->sortedSuggestedCustomItemSpecificsForCategoryIDs(categoryIDs, siteID);
        unanswered = heavierState(unanswered, specifics.state());
        // When the specifics are unanswered, their state is already folded into unanswered, so the
        // check below returns.
        if (specifics.isAnswered())
            suggested = specifics.value();
    }
    const auto attributesStore = manager->attributesDatabaseForForSiteID(siteID);
    const auto categoriesStore = manager->categoriesDatabaseForForSiteID(siteID);
    unanswered = heavierState(unanswered, heavierState(attributesStore.state(), categoriesStore.state()));
    // Sets the store could not tell now are not "none": the sheet would offer nothing, and its OK
    // would drop the listing's values of sets it could not show.
    if (unanswered != QMCategoryDataState::Answered) {
        tellUnanswered(this, unanswered);
        return;
    }
    QStringList setIDs;
    // Set IDs go to the sheet as decimal text, for example 42 becomes "42".
    for (qint64 id : setIDAnswer.value())
        setIDs << QString::number(id);
    // The sheet opens when there is at least one set or a suggested list. Only the optional is
    // tested, so an empty suggested list still opens it.
    if (setIDs.isEmpty() && !suggested) {
        inform(this, "No Attribute Set Found", "For the selected categories, no attibute sets could be found.");
        return;
    }
    QVariant selectedSpecifics;
    // The sheet starts from the listing's current sets and custom specifics. The specifics chosen
    // come back through selectedSpecifics, and an empty result means the sheet was cancelled.
    const auto result = QMBDocumentPanels::current().showAttributePanel(
        this, m_item->attributeSets(), setIDs, attributesStore.value(), categoriesStore.value(), int(siteID), suggested,
        m_item->customItemSpecifics(), &selectedSpecifics, {m_item});
    // On cancel neither the listing nor the step history changes.
    if (!result)
        return;
    changeListingAsStep(dw::localized("Item Specifics"), [&] {
        // Sets and custom specifics are replaced in the same step, so one undo restores both.
        m_item->setAttributeSets(*result);
        m_item->setCustomItemSpecifics(selectedSpecifics.toMap());
        m_settingsPaneController->updateReturnPolicyNameForItem(m_item);
        setItemWasChanged(true);
    });
}

void QMBDocument::removeAttributes()
{
    if (!confirm(this, "Remove Template Attributes",
                 "Are you sure you want to remove all the attributes information for the selected template?",
                 "Remove Attributes"))
        return;
    changeListingAsStep(dw::localized("Remove Item Specifics"), [this] {
        m_item->removeAttributes();
        m_item->setCustomItemSpecifics(QVariantMap());
        // The names shown stay those of the categories' sets; only the values are gone.
        m_settingsPaneController->updateAttributeSetNamesForItem(m_item);
        // Nothing is left to remove, so the pane stops offering removal.
        m_settingsPaneController->setCurrentItemAllowsAttributeRemoval(false);
        setItemWasChanged(true);
    });
}

void QMBDocument::getFeesFromEBay()
{
    // The second argument is true when asking for fees and false for a plain verification; both go
    // through the submission part.
    m_submission->verifyItemWithEBay(m_item, true);
}

void QMBDocument::verifyAuction()
{
    m_submission->verifyItemWithEBay(m_item, false);
}

void QMBDocument::startAuction()
{
    m_submission->startTemplates({m_item}, true);
}

void QMBDocument::addImage()
{
    // Several files may be chosen at once, starting in the pictures place.
    const QStringList paths = QMBFileChooser::chooseFilesToOpen(
        this, dw::localized("Add Pictures"), pictureNameFilter(), true, QMBFileChooser::Place::Pictures);
    // The pictures chosen together are one step, taken once a worker has copied their files.
    m_pictures->addPictureFiles(paths);
}

void QMBDocument::showMediaBrowserAction()
{
    // With an app controller the media browser is shown or hidden; without one the file chooser is
    // used instead.
    if (const auto controller = QMBAppController::shared())
        controller->toggleMediaBrowser();
    else
        addImage();
}

void QMBDocument::reloadAuctionPreview()
{
    updateAuctionWebViewForItem(m_item);
}

void QMBDocument::showShippingOptionsPanel()
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // The site manager takes the site ID as decimal text.
    const QString site = QString::number(m_item->siteID());
    // The multiple-quantity flag is true only when the listing uses a quantity above 1: quantity 3
    // gives true, quantity 1 gives false.
    const auto options = QMBDocumentPanels::current().showShippingOptionsPanel(
        this, m_item->shippingOptions(), sites.domesticShippingServicesForSiteID(site),
        sites.internationalShippingServicesForSiteID(site), sites.allowedShipToLocationsForSiteID(site),
        sites.calculatedShippingFeesAllowedForSiteWithID(site), m_item->useQuantity() && m_item->quantity() > 1, site);
    // No options means the panel was cancelled; nothing is recorded.
    if (!options)
        return;
    changeListingAsStep(dw::localized("Shipping Options"), [&] {
        m_item->setShippingOptions(options);
        setItemWasChanged(true);
        m_settingsPaneController->updateShippingControlsCurrentItem();
    });
}

// The page shows the subtitle as it changes, its field and links included, without a new page: a
// page made anew would take the field the seller was about to type in, and the keys with it.
void QMBDocument::webviewAddSubtitleAction()
{
    // The subtitle is added only when there is none, with the localized word as its text for the
    // seller to replace.
    if (!m_item->subTitle().isEmpty())
        return;
    changeListingAsStep(dw::localized("Add Subtitle"), [this] { m_item->setSubTitle(dw::localized("Subtitle")); });
}

void QMBDocument::webviewRemoveSubtitleAction()
{
    // An empty string removes the subtitle; the same value makes the table offer Add again.
    changeListingAsStep(dw::localized("Remove Subtitle"), [this] { m_item->setSubTitle(QString()); });
}

void QMBDocument::webviewInsertLinkAction()
{
    if (m_item->itemDescriptionAsString().isEmpty())
        return;
    // The panel starts from the selected description text. An empty link means it was cancelled.
    const QString link = QMBDocumentPanels::current().showCreateLinkPanel(selectedDescriptionString(), this);
    if (!link.isEmpty())
        replaceDescriptionSelectionWithMarkup(QStringLiteral(" %1 ").arg(link));
}

void QMBDocument::deleteImageFromRepresendetObject(const std::shared_ptr<QMEbayImage>& picture)
{
    // A sender without a picture does nothing.
    if (!picture)
        return;
    // The removal goes through the pictures part, then the page is reloaded to drop the picture.
    m_pictures->removeeBayImages({picture});
    reloadAuctionPreview();
}

void QMBDocument::makeGalleryImage()
{
    const auto selected = m_settingsPaneController->selectedImages();
    // With nothing selected there is no step and no refresh.
    if (selected.isEmpty())
        return;
    changeListingAsStep(dw::localized("Gallery Picture"), [&] {
        // Only the first selected picture is toggled. The pane and page are refreshed after the
        // step.
        m_item->toggleGalleryImage(selected.first());
        setItemWasChanged(true);
    });
    m_settingsPaneController->updatePicturesList();
    m_settingsPaneController->updateListingEnhancementsForItem(m_item);
    reloadAuctionPreview();
}

void QMBDocument::rotateImages(int tag)
{
    // Tag 0 turns clockwise, any other counter-clockwise. The pictures change once a worker has
    // turned them: a phone's largest pictures take seconds.
    m_pictures->turnPictures(m_settingsPaneController->selectedImages(), tag != 0 ? -1 : 1);
}

void QMBDocument::layoutNameChangedInThumbnailView(const QString& layoutName)
{
    changeListingAsStep(dw::localized("Layout"), [&] { m_item->setDesignLayoutName(layoutName); });
    reloadAuctionPreview();
}

void QMBDocument::editReturnPoliciesAction()
{
    // The sheet writes the listing's terms itself when the seller presses OK.
    changeListingAsStep(dw::localized("Return Policy"), [this] {
        // The sheet runs inside the step so that its own writes belong to it. On cancel, the
        // refresh and the edited mark are skipped.
        if (!QMBDocumentPanels::current().showReturnPolicySheet({m_item}, this))
            return;
        m_settingsPaneController->updateReturnPolicyNameForItem(m_item);
        setItemWasChanged(true);
    });
}

void QMBDocument::counterPopupAction()
{
    m_settingsPaneController->takeCounterTypeFromPopup();
}

void QMBDocument::showPreFilledPanel()
{
    // Without a token the panel is not shown.
    if (!m_submission->defaultItemValidator().checkIfTokenExists())
        return;
    const QList<qint64> categoryIDs = QMBDocument::categoryIDsOf(*m_item);
    // Same pattern as editItemAttributes: no categories means an answered empty list, with no
    // query.
    const auto searchSets =
        categoryIDs.isEmpty()
            ? QMCategoryAnswer<QList<qint64>>::answered({})
            : QMCategoryDataManager::sharedQMCategoryDataManager()->searchCharacteristicSetsForCategoryIDs(
                  categoryIDs, m_item->siteID());
    if (!searchSets.isAnswered()) {
        tellUnanswered(this, searchSets.state());
        return;
    }
    // Categories count as catalog-enabled when at least one search set is found.
    const bool catalogEnabled = !searchSets.value().isEmpty();
    if (!catalogEnabled) {
        inform(this, "No catalog information available",
               "You cannot link your listing with a product from eBay's catalog, because the selected categories are "
               "not catalog-enabled.");
        return;
    }
    // Both callbacks can run after the document is gone; each checks the guarded pointer first.
    QPointer<QMBDocument> self(this);
    // The panel fills the listing in while it is open (it keeps the window for itself meanwhile):
    // each product taken is a step from what the listing held before it.
    m_undoManager->settlePendingSteps();
    // The baseline is shared and moved forward after each product, so taking two products records
    // two steps, the second one starting from the listing as the first left it.
    auto before = std::make_shared<QVariantMap>(QMListingStep::valuesOf(*m_item));
    QMProductSearchPanelController::showPanelForItem(
        m_item,
        [self](const std::shared_ptr<QMEbayItem>& item, const QStringList& queryStrings) {
            if (!self)
                return;
            // The search is queued through the submission's operation manager. A state other than
            // Answered is explained to the seller.
            const QMCategoryDataState queued =
                self->submission().defaultOperationManager()->addGetProductSearchResultsOperationForItem(*item,
                                                                                                         queryStrings);
            if (queued != QMCategoryDataState::Answered)
                tellUnanswered(self, queued);
        },
        this,
        [self, before](const QList<std::shared_ptr<QMEbayItem>>& changed) {
            // An empty change list records no step.
            if (self && !changed.isEmpty()) {
                self->recordListingStep(dw::localized("Product"), *before);
                *before = QMListingStep::valuesOf(*self->m_item);
                self->setItemWasChanged(true);
                self->m_settingsPaneController->updateProductField();
                self->reloadAuctionPreview();
            }
        });
}

void QMBDocument::removeProductInfo()
{
    if (!confirm(this, "Remove Product", "Are you sure you want to remove all the product information for item?",
                 "Remove"))
        return;
    changeListingAsStep(dw::localized("Remove Product"), [this] {
        // Product ID, listing flag and prefilled title are cleared together, so one undo restores
        // all three.
        m_item->setProductID(QString());
        m_item->setListWithProductID(false);
        m_item->setPrefilledProductTitle(QString());
        setItemWasChanged(true);
    });
}

void QMBDocument::connectSettingsPaneCommands()
{
    using C = QMBDocumentCommand;
    QMBSettingsPane* pane = m_settingsPane;
    // Works with any button type that has a clicked signal. The sender defaults to empty and is
    // captured by value, so each connection keeps its own tag.
    const auto tie = [this](auto* button, QMBDocumentCommand command, const QMBDocumentCommandSender& sender = {}) {
        using Button = std::remove_pointer_t<decltype(button)>;
        connect(button, &Button::clicked, this, [this, command, sender] { perform(command, sender); });
    };
    tie(pane->categoryButton, C::choosePrimaryCategory);
    tie(pane->category2Button, C::chooseSecondaryCategory);
    tie(pane->removeCategory2Button, C::removeCategory2);
    tie(pane->editAttributesButton, C::editItemAttributes);
    tie(pane->removeAttributesButton, C::removeAttributes);
    tie(pane->productSearchButton, C::showPreFilledPanel);
    tie(pane->removeProductButton, C::removeProductInfo);
    tie(pane->addImageButton, C::addImage);
    // Picture removal bypasses the table: the page reloads only when removeeBayImages reports
    // true.
    connect(pane->removeImageButton, &QToolButton::clicked, this, [this] {
        if (m_pictures->removeeBayImages(m_settingsPaneController->selectedImages()))
            reloadAuctionPreview();
    });
    tie(pane->galleryImageButton, C::makeGalleryImage);
    // Tag 0 turns clockwise and tag 1 counter-clockwise, as rotateImages reads them.
    tie(pane->rotateClockwiseButton, C::rotateImages, QMBDocumentCommandSender::tagged(0));
    tie(pane->rotateCounterClockwiseButton, C::rotateImages, QMBDocumentCommandSender::tagged(1));
    tie(pane->mediaBrowserButton, C::showMediaBrowserAction);
    tie(pane->shippingOptionsButton, C::showShippingOptionsPanel);
    tie(pane->returnPolicyButton, C::editReturnPoliciesAction);
}
