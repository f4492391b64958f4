#pragma once
// The listing document's pictures: adding a local file (or putting it in place of a picture, or
// swapping it with one), removing pictures, and taking in the files of the pictures a document
// brought, each handed to the preview and the pictures list as it is written. One per document
// (QMBDocument::pictures()); main thread.
//
//     document->pictures().addAndBackupImageImageURL(QUrl::fromLocalFile(path).toString());

#include <QList>
#include <QString>
#include <memory>

class QMBDocument;
class QUrl;
class QMEbayImage;

class QMBDocumentPictures
{
public:
    explicit QMBDocumentPictures(QMBDocument& document) : m_document(document) {}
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

    QMBDocument& m_document;
};
