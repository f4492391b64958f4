#pragma once
// The listing document's pictures: adding a local file (or putting it in place of a picture, or
// swapping it with one), removing pictures, and taking in the files of the pictures a document
// brought, each handed to the preview and the pictures list as it is written. One per document
// (QMBDocument::pictures()); main thread. It reaches its document only through its Door.
//
//     document->pictures().addAndBackupImageImageURL(QUrl::fromLocalFile(path).toString());

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMBDocumentPreview;
class QMBSettingsPaneController;
class QUrl;
class QMEbayImage;
class QMEbayItem;
class QWidget;

class QMBDocumentPictures
{
public:
    // What the pictures may reach of their document: the listing and its history, the window
    // their questions belong to, the preview and the settings pane that show the pictures, and the
    // document's name, its close and its word that a file's pictures are ready.
    class Door
    {
    public:
        virtual ~Door() = default;
        // The document's listing; never null.
        virtual const std::shared_ptr<QMEbayItem>& item() const = 0;
        virtual void setItemWasChanged(bool changed) = 0;
        // As QMBDocument::changeListingAsStep: the change is one step of the document's history.
        virtual void changeListingAsStep(const QString& name, const std::function<void()>& change) = 0;
        virtual void updateAuctionWebViewForItem(const std::shared_ptr<QMEbayItem>& item) = 0;
        virtual QWidget& window() = 0;
        virtual bool windowIsLoaded() const = 0;
        // The preview's parts once they are made, else null (asking makes none).
        virtual QMBDocumentPreview* existingPreview() const = 0;
        virtual QMBSettingsPaneController* settingsPaneController() const = 0;
        virtual QString fileName() const = 0;
        virtual QString displayName() const = 0;
        // QMBDocument::picturesReady() is emitted.
        virtual void tellPicturesReady() = 0;
        // The document closes through its controller (an unchanged one asks nothing).
        virtual void closeDocument() = 0;
    };

    explicit QMBDocumentPictures(Door& document) : m_document(document) {}
    QMBDocumentPictures(const QMBDocumentPictures&) = delete;
    QMBDocumentPictures& operator=(const QMBDocumentPictures&) = delete;

    // A local file (a file address) is added, or put in place of the picture whose address is
    // `targetURL`, or swapped with it when it is one of the pictures already.
    void addAndBackupImageImageURL(const QString& url, const QString& targetURL = QString());
    // Each is one step of the history ("Add Picture", "Replace Picture", "Move Picture", "Remove
    // Pictures").
    // True when the pictures were removed (after the question, unless it is switched off).
    bool removeeBayImages(const QList<std::shared_ptr<QMEbayImage>>& pictures, bool showWarning = true);

    // The file of a picture the document read is written: its preview copy and thumbnail follow.
    void pictureFileWritten(const std::shared_ptr<QMEbayImage>& picture);
    // Every picture's file is written (a null `error`), or one could not be: the document closes
    // unchanged with an alert that says why.
    void picturesImported(const QString& error);

private:
    // The file at the address added as a new picture, in the place of `replaced` when there is one.
    void addPictureAtAddress(const QUrl& address, const std::shared_ptr<QMEbayImage>& replaced);

    Door& m_document;
};
