#pragma once
// The listing document's commands: what its menus, toolbar, settings pane, the preview's context
// menu and the page's internal addresses ask of it, each under the selector name it has always
// had. Every one runs through QMBDocument::perform(), which finds its handler in the document's
// one table of commands, and the menus ask QMBDocument::validate() whether to offer it. Main thread.
//
//     document->perform(QMBDocumentCommand::verifyAuction);
//     document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(1)); // counter-clockwise

#include <QString>
#include <memory>
#include <utility>

class QMEbayImage;

enum class QMBDocumentCommand {
    choosePrimaryCategory,
    chooseSecondaryCategory,
    removeCategory2,
    editItemAttributes,
    removeAttributes,
    getFeesFromEBay,
    verifyAuction,
    startAuction,
    addImage,
    showMediaBrowserAction,
    reloadAuctionPreview,
    showShippingOptionsPanel,
    webviewAddSubtitleAction,
    webviewRemoveSubtitleAction,
    webviewInsertLinkAction,
    // The picture of the sender's representedObject.
    deleteImageFromRepresendetObject,
    makeGalleryImage,
    // Clockwise for the sender's tag 0, counter-clockwise for any other; address-only pictures and
    // files that cannot be read as pictures are left as they are.
    rotateImages,
    // The sender's title is the layout's name.
    layoutNameChangedInThumbnailView,
    editReturnPoliciesAction,
    counterPopupAction,
    showPreFilledPanel,
    removeProductInfo,
    // Commands of the page: the sender's parameter as the handling time, when it is a positive
    // number of days; no catalogue product.
    setCurrentItemHandlingTime,
    removePrefilledProduct,
};

// What the item that sends a command tells of it, as a menu item or a button would: its tag, its
// title, the picture it stands for, and the "parameter" of a page's internal address (null when
// the address has none).
struct QMBDocumentCommandSender
{
    int tag = 0;
    QString title;
    std::shared_ptr<QMEbayImage> representedObject;
    QString parameter;

    static QMBDocumentCommandSender tagged(int tag)
    {
        QMBDocumentCommandSender sender;
        sender.tag = tag;
        return sender;
    }
    static QMBDocumentCommandSender titled(const QString& title)
    {
        QMBDocumentCommandSender sender;
        sender.title = title;
        return sender;
    }
    static QMBDocumentCommandSender representing(std::shared_ptr<QMEbayImage> picture)
    {
        QMBDocumentCommandSender sender;
        sender.representedObject = std::move(picture);
        return sender;
    }
};
