#pragma once
// The listing document's file: writing it, reading it, and taking in the listing a file holds.
// One per document (QMBDocument::file()); main thread except where said.
//
// The file is a keyed archive of one container (format "2", the picture files embedded). The
// edited mark is cleared only once the file is in place; a failed write keeps the document edited
// and the old file, and says why. A save also tells the listing's UUID record that the file holds
// the items listed from it (QMBListingOutcome), so that the record of a settled listing goes once
// the file keeps its outcome. It reaches its document only through its Host, the document answering it.
//
//     QString error;
//     if (!document->file().writeToFile(path, &error)) ... // still edited; `error` says why

#include "model/QMEbayItemContainer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMBDocumentPictures;
class QMBListingOutcome;
class QMEbayItem;
class QWidget;

class QMBDocumentFile
{
public:
    // What the file may reach of its document: the listing it writes and the one it puts in its
    // place, the edited flag, the window its questions belong to, and the parts told of a save
    // (the outcome) and of the pictures' files written (the pictures).
    class Host
    {
    public:
        virtual ~Host() = default;
        // The document's listing; never null.
        virtual const std::shared_ptr<QMEbayItem>& item() const = 0;
        // The document holds and watches `item` instead of its listing.
        virtual void replaceItem(std::shared_ptr<QMEbayItem> item) = 0;
        virtual void setItemWasChanged(bool changed) = 0;
        // The default location, currency and country, then the controls refreshed.
        virtual void copyDefaultLocationSettingsToItem(const std::shared_ptr<QMEbayItem>& item) = 0;
        // Runs a change of the listing as one step of the document's history.
        virtual void changeListingAsStep(const QString& name, const std::function<void()>& change) = 0;
        virtual QWidget& window() = 0;
        virtual QMBListingOutcome& listingOutcome() = 0;
        virtual QMBDocumentPictures& pictures() = 0;
    };

    explicit QMBDocumentFile(Host& document) : m_document(document) {}
    QMBDocumentFile(const QMBDocumentFile&) = delete;
    QMBDocumentFile& operator=(const QMBDocumentFile&) = delete;

    QByteArray dataOfType() const;
    [[nodiscard]] bool writeToFile(const QString& path, QString* error = nullptr);
    // Reads a document's bytes into the document. False when the file is refused (`error` says
    // why) or the user cancelled one of the questions (`error` left null).
    [[nodiscard]] bool readFromData(const QByteArray& bytes, QString* error = nullptr);
    // Reads an ordinary file of at most kMaximumDocumentBytes (a pipe or a device named as a
    // document is refused, not read).
    [[nodiscard]] bool readFromFile(const QString& path, QString* error = nullptr);
    static constexpr qint64 kMaximumDocumentBytes = QMEbayItemContainer::kMaximumDocumentBytes;
    // The part of reading a document that may run on the worker that looked at its file, before
    // readFromFile on the main thread: the listing's description is sanitised there (the
    // sanitizer remembers the answer), so that a long one never holds the windows. The file is
    // read in place, its pictures' bytes left in it. Any thread.
    static void prepareToReadFile(const QString& path);
    // Whether the last read changed the listing (converted it to the default site, or took out
    // what its site does not offer, which the seller is told): such a document opens edited, any
    // other unchanged.
    bool changedWhileReading() const { return m_changedWhileReading; }
    // Takes the container's listing with a new unique ID. Its embedded pictures are written to
    // their files on a worker (QMBDocument::picturesReady() follows); when one cannot be written,
    // the document closes unchanged with an alert that says why.
    [[nodiscard]] bool importContainer(const std::shared_ptr<QMEbayItemContainer>& container, QString* error = nullptr);

private:
    bool readContainers(const QList<std::shared_ptr<QMEbayItemContainer>>& containers, QString* error);

    Host& m_document;
    bool m_changedWhileReading = false;
};
