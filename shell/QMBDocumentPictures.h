#pragma once
// The listing document's pictures: adding local files (or putting one in place of a picture, or
// swapping it with one), turning pictures, removing pictures, and taking in the files of the
// pictures a document brought, each handed to the preview and the pictures list as it is written.
// One per document (QMBDocument::pictures()); main thread. Files added are copied, and pictures
// turned, by a worker: the window goes on serving the seller meanwhile (a phone's largest picture
// takes seconds to turn), and the pictures change when their files are written. It reaches its
// document only through its Host.
//
//     document->pictures().addPictureFiles(chosenPaths);
//     document->pictures().turnPictures(selected, 1); // a quarter clockwise

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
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
    class Host
    {
    public:
        virtual ~Host() = default;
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

    explicit QMBDocumentPictures(Host& document) : m_document(document) {}
    ~QMBDocumentPictures();
    QMBDocumentPictures(const QMBDocumentPictures&) = delete;
    QMBDocumentPictures& operator=(const QMBDocumentPictures&) = delete;

    // A local file (a file address) is added, or put in place of the picture whose address is
    // `targetURL`, or swapped with it when it is one of the pictures already: addDroppedFiles()
    // with the one address.
    void addAndBackupImageImageURL(const QString& url, const QString& targetURL = QString());
    // What one drop hands over, each address in its order as addAndBackupImageImageURL() says,
    // the files added or put in place joining the listing as one step. Returns at once: each file
    // is opened before this returns, so that a file the drop removes once it is handed on (the
    // data of a dragged picture, written to a file) still gives its bytes, and a worker copies
    // them. The files join after those given before them.
    void addDroppedFiles(const QStringList& urls, const QString& targetURL = QString());

    // A file chosen to become a picture, and its copy in the temporary work folder: null, with the
    // reason in the seller's words, when the file is no picture that can be read (judged by its
    // header) or the copy could not be written.
    struct FileCopy
    {
        QString original;
        QString copy;
        QString problem;
    };
    // Copies of the files' bytes, in their order; nothing is decoded. Any thread: a worker's job,
    // since a camera picture's copy takes a good part of a tenth of a second. A raised `stop` ends
    // it early, the files not reached failing.
    static QList<FileCopy> copyPictureFiles(const QStringList& originals, const std::atomic<bool>* stop = nullptr);
    // Returns at once: a worker copies the files, then they are added in their order as one step
    // ("Add Picture", "Add Pictures"), and each file that could not be copied is told in an alert.
    // Files given later are added later, also when their copies are written first. Nothing is
    // added once the window has closed.
    void addPictureFiles(const QStringList& paths);
    // The pictures turned by quarter turns (negative: counter-clockwise) as one step ("Rotate
    // Picture", "Rotate Pictures"), each from the picture as the seller sees it (a camera's
    // orientation applied) to a file of its own, written upright: the file it was turned from stays
    // as it is, for undo and for another document that shows the same bytes. Returns at once: a
    // worker turns them after the turns asked for before, the pane shows how far it is, and the
    // pictures change when all of them are turned. A picture that cannot be turned stays as it is
    // and is told, by the name the seller knows it by. A picture that left the listing meanwhile is
    // not changed; nothing is once the window has closed. Pictures known only by their address are
    // passed over.
    void turnPictures(const QList<std::shared_ptr<QMEbayImage>>& pictures, int clockwiseQuarterTurns);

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
    friend class QMBDocumentPicturesForTesting;

    struct Addition
    {
        // For each file, the picture it takes the place of, else null.
        QList<std::shared_ptr<QMEbayImage>> replaced;
        QList<FileCopy> copies;
        bool copied = false;
    };
    enum class Dropped { Nothing, Added, Moved };
    // What one address dropped on `targetURL` does: a file is Added (in the place of `*replaced`
    // when the seller chose "Replace"), a picture of the list dropped on another is Moved here and
    // now, anything else does Nothing.
    Dropped dropOne(const QString& url, const QString& targetURL, std::shared_ptr<QMEbayImage>* replaced);
    // The addition, last of those waiting, gets the copies of `paths` from `copy` on a worker,
    // then joins in its turn.
    void copyInTurn(const std::shared_ptr<Addition>& addition, const QStringList& paths,
                    std::function<QList<FileCopy>(const std::atomic<bool>* stop)> copy);
    // The additions whose copies are written join the listing, up to the first still being copied.
    void addCopiedInOrder();
    // The copies join the listing as one step, each in the place of its `replaced` picture where
    // it has one; the failures are told after the step.
    void joinCopies(const QList<FileCopy>& copies, const QList<std::shared_ptr<QMEbayImage>>& replaced);
    bool isBeingReplaced(const std::shared_ptr<QMEbayImage>& picture) const;

    struct Turn;
    struct TurnedPicture;
    // The first of the turns waiting goes to a worker.
    void startTurn();
    // The turn a worker has finished: its pictures change as one step, what failed is told, and
    // the next turn starts.
    void finishTurn(const std::shared_ptr<Turn>& turn);
    void showTurnProgress();
    // The listing's picture a turn asked for: the same, or the copy an undo put in its place
    // since; null when it left the listing.
    std::shared_ptr<QMEbayImage> currentPicture(const TurnedPicture& asked) const;

    Host& m_document;
    std::deque<std::shared_ptr<Addition>> m_additions;
    std::deque<std::shared_ptr<Turn>> m_turns;
};
