#pragma once
// The listing document's pictures: adding local files (or putting one in place of a picture, or
// swapping it with one), removing pictures, and taking in the files of the pictures a document
// brought, each handed to the preview and the pictures list as it is written. One per document
// (QMBDocument::pictures()); main thread. Files added are copied by a worker: the window goes on
// serving the seller meanwhile, and the pictures join the listing when their copies are written.
//
//     document->pictures().addPictureFiles(chosenPaths);

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <memory>

class QMBDocument;
class QMEbayImage;

class QMBDocumentPictures
{
public:
    explicit QMBDocumentPictures(QMBDocument& document) : m_document(document) {}
    QMBDocumentPictures(const QMBDocumentPictures&) = delete;
    QMBDocumentPictures& operator=(const QMBDocumentPictures&) = delete;

    // A local file (a file address) is added, or put in place of the picture whose address is
    // `targetURL`, or swapped with it when it is one of the pictures already. The file is copied
    // before this returns; it joins the listing at once, or after the files given to
    // addPictureFiles() before it.
    void addAndBackupImageImageURL(const QString& url, const QString& targetURL = QString());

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
    // Whether files given to addPictureFiles() are still to join the listing.
    bool isAddingPictures() const { return !m_additions.empty(); }
    // The copies made join the listing as one step, in the place of `replaced` when given ("Replace
    // Picture"), and the failures are told: what addPictureFiles() does on the main thread once its
    // worker has copied the files.
    void addCopiedPictures(const QList<FileCopy>& copies, const std::shared_ptr<QMEbayImage>& replaced);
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
    struct Addition
    {
        std::shared_ptr<QMEbayImage> replaced;
        QList<FileCopy> copies;
        bool copied = false;
    };
    // One file copied on the calling thread, then added in its turn.
    void addPictureFileNow(const QString& path, const std::shared_ptr<QMEbayImage>& replaced);
    // The additions whose copies are written join the listing, up to the first still being copied.
    void addCopiedInOrder();
    bool isBeingReplaced(const std::shared_ptr<QMEbayImage>& picture) const;

    QMBDocument& m_document;
    std::deque<std::shared_ptr<Addition>> m_additions;
};
