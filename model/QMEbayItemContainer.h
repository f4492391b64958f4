#pragma once
// The listing document: a keyed archive whose root is an array with one QMEbayItemContainer, which
// carries the listing together with the contents of its local pictures, so that a document moves
// to another machine without its picture files.
//
// Format "2" (the one written by default) stores the bytes of each local picture's file under
// "imageFileDatas", in picture order; format "1" stores the pictures themselves under "images", as
// images with a TIFF representation. Pictures that exist only as an address travel inside the
// listing and take no entry. A picture file is embedded as it is when its header is that of a
// picture, whether or not this program can decode it (camera raw files, formats without a Qt
// plugin); any other file (gone, unreadable, or not a picture at all, such as a path a crafted
// document pointed elsewhere) fails the save with the picture named, the old file untouched: a
// save reported as done holds every picture. Only an empty file (what a picture that a document
// already lacked became when it was opened) is stored as the empty data it is. Format "1"
// carries only what decodes: any other file gives an image without representations. Main thread.
//
//     QByteArray file = QMEbayItemContainer::documentDataWithItem(item);
//     if (!QMEbayItemContainer::writeDocumentWithItem(item, path, QStringLiteral("2"), &error)) ...
//     QString error;
//     auto containers = QMEbayItemContainer::containersFromDocumentData(file, &error);
//     if (!containers) ... refuse the file with `error`
//     auto container = containers->first();      // has a listing
//     container->importAndSaveImages(&error);
//
// A listing document is read through QMEbayItemContainer::containersFromDocumentData(), which
// refuses (with a message for the user) a file that is no keyed archive, whose root is no array,
// that holds no container or whose first listing cannot be read. A picture file is embedded on save
// as it is when its header is a picture's (nothing is decoded, so raw files travel too).
// tools/qv-listing shows and makes documents. A save never reads the pictures into memory: each
// picture file is opened and its header checked (a picture that cannot be is named and fails the
// save), and the file itself goes to the archiver as a
// dw::ArchiveBytes block; the keyed archiver hands large data (from 16 KiB on) to libplist as
// placeholders and puts the blocks back as pieces of their own (KeyedArchiver::encodedBlocks(),
// platform/archive/PropertyListTexts.h), which the atomic write copies from the picture files into
// the new file inside the kernel (copy_file_range, else sendfile, else one reused buffer), then
// flushes the file and its folder. A picture file changed while it is copied fails the save. The
// file is byte for byte what libplist would have written, and what documentDataWithItem() gives. Opening a document decodes nothing,
// and reads nothing of its pictures before the window shows: the unarchiver reads a file
// (dw::ArchiveSource, kept open) with every data block from 64 KiB on left in place behind a
// placeholder, so libplist parses only the listing; a decoder that asks
// (decodeObjectForKeyKeepingLargeData()) gets such a block as a dw::ArchiveBytes, read later on any
// thread, and any other decoder gets its bytes at once. A read after the file was cut short or
// rewritten in place fails (size and modification time are checked) rather than give other bytes; a
// file renamed over meanwhile still gives the old one. On the turn of the event loop after the
// window shows, a worker hands each picture's block to the picture transformer
// (storeImportedPictureFile()), which keeps one copy per content in the backup folder
// "AuctionImages" (named by SHA-1, hashed once, written without a flush, since the document holds
// the bytes) and remembers which copy an unchanged place in an unchanged document gave, so opening
// again finds the copies and their thumbnails and reads nothing of the pictures. Until then each
// picture waits for its own file (QMPendingPictureFiles): its path getters, and so a save, an
// upload or the preview, block until the worker wrote it (or write the copies themselves if it has
// not started); each picture takes its file on the main thread as soon as it is written, and the
// window starts its preview copy and thumbnail then, while the next one is written. A copy that cannot be
// written closes the document unchanged with an alert, as a document that cannot be read does not
// open. The pictures' own thumbnail paths are computed, not made, while the document is read
// (DeferredThumbnails). When a document window goes, the copies that no open document shows are
// removed with their thumbnails (only those this process made or that are older than it: another
// program may use the folder meanwhile). Opening a document also removes what saves of it that were
// killed left behind (dw::removeLeftoverTemporaryFiles()).

#include "platform/archive/ArchiveSource.h"
#include "platform/archive/ArchivedObject.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QMEbayImage;
class QMEbayItem;

namespace dw {
class KeyedUnarchiver;
}

class QMEbayItemContainer : public dw::ArchivedObject
{
public:
    QMEbayItemContainer() = default;
    QMEbayItemContainer(std::shared_ptr<QMEbayItem> item, const QString& encodingFormat);
    static std::shared_ptr<QMEbayItemContainer> containerWithEbayItem(std::shared_ptr<QMEbayItem> item,
                                                                      const QString& encodingFormat);

    const std::shared_ptr<QMEbayItem>& item() const { return m_item; }
    void setItem(std::shared_ptr<QMEbayItem> item) { m_item = std::move(item); }
    // After reading a format "1" document: one picture per local picture, null where none
    // decoded (always, in a program without the model's desktop part). The pictures as images
    // are defined in that part.
    QList<QImage> importedImages() const;
    qsizetype importedImageCount() const { return m_importedImages.size(); }
    // After reading a format "2" document: the file contents of each local picture, read now
    // (empty where they can no longer be read).
    QList<QByteArray> importedImageFileDatas() const;
    // The same as blocks, left where they are in the document (read on any thread, a piece at a
    // time), for a reader that must not hold every picture at once.
    const QList<dw::ArchiveBytes>& importedPictureFiles() const { return m_importedPictureFiles; }
    void setImportedImageFileDatas(const QList<QByteArray>& datas);
    const QString& encodingFormat() const { return m_encodingFormat; }
    void setEncodingFormat(const QString& format) { m_encodingFormat = format; }

    // Writes "item" (with the styled description besides the RTF), the pictures of format "1" or
    // "2" and "encodingFormat". A container of any other format embeds nothing.
    QStringList archiveClassChain() const override
    {
        return {QStringLiteral("QMEbayItemContainer"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(dw::KeyedArchiver& coder) const override;
    // A listing that cannot be read leaves the container without one ("error: ..." on the
    // console); the rest of the container is still read.
    static std::shared_ptr<QMEbayItemContainer> decodeWithCoder(dw::KeyedUnarchiver& coder);
    // Registers the container and the listing's classes; may be called any number of times.
    static void registerArchiveClass();

    // Points each local picture at a file of the next embedded picture. Format "2": the bytes,
    // unchanged and undecoded, go where the installed transformer stores them
    // (storeImportedPictureData()), and the picture's thumbnail path is the one beside that file,
    // made later by whoever shows it. Format "1": the picture is written as JPEG to a new
    // temporary file and handed to the transformer's backup; a picture that was not stored stays
    // as it is. Address-only pictures stay as they are. False with the reason when a file could
    // not be written; the pictures before it keep their new files.
    [[nodiscard]] bool importAndSaveImages(QString* error = nullptr);
    // The same on a worker, so that a window can show the listing at once: each local picture of
    // format "2" waits for its file (QMEbayImage::isWaitingForFile()) and `done` follows on the
    // main thread, unless `context` is gone, with the reason the first copy failed (null when
    // none did; the pictures from that one on keep the paths they had). Format "1" imports at
    // once and `done` follows all the same. `pictureWritten`, when given, follows on the main
    // thread (unless `context` is gone) for each picture as soon as its file is there, while the
    // next one's is written; the picture has taken its file by then and waits no more.
    // `fileWritten`, when given, is called on the writing thread with each file's path as soon as
    // it is written, before the main thread hears of it; it must not wait for the main thread.
    // The writing begins on the event loop's next turn (once a window showing the listing is up),
    // or at once when `start` says so (a tool that reads on while the pictures are written).
    // Main thread.
    using PictureWritten = std::function<void(const std::shared_ptr<QMEbayImage>& picture)>;
    using FileWritten = std::function<void(const QString& path)>;
    enum class ImportStart { OnNextTurn, Now };
    void importImagesInBackground(const QPointer<const QObject>& context,
                                  std::function<void(const QString& error)> done,
                                  PictureWritten pictureWritten = nullptr, FileWritten fileWritten = nullptr,
                                  ImportStart start = ImportStart::OnNextTurn);

    // A whole document of the format ("1" or "2") holding this one listing; null data, with the
    // reason, when a picture cannot be stored whole (as writeDocumentWithItem() fails).
    static QByteArray documentDataWithItem(const std::shared_ptr<QMEbayItem>& item,
                                           const QString& encodingFormat = QStringLiteral("2"),
                                           QString* error = nullptr);
    // The same document written to a file atomically, each picture file's bytes read once and
    // written once: false with the reason, the old file untouched, when it cannot be written.
    // Format "2" stores every local picture whole or fails with the picture named (gone,
    // unreadable, no picture, or changed while it is copied); a document larger than
    // kMaximumDocumentBytes, which no reader would open, fails before anything is written.
    [[nodiscard]] static bool writeDocumentWithItem(const std::shared_ptr<QMEbayItem>& item, const QString& path,
                                                    const QString& encodingFormat = QStringLiteral("2"),
                                                    QString* error = nullptr);
    // The containers of a document, the first one with its listing. Nullopt and a message for
    // the user when the data is no keyed archive, its root is no array, the array holds no
    // container, or the first container's listing cannot be read. A listing the document holds no
    // identity of (an older release's, a script's) takes one made from what it holds and its place
    // in the document (QMListingContent), the same at every read however the bytes are laid out;
    // or, where a record of an attempt is kept under it, the one earlier versions made from the
    // document's bytes.
    static std::optional<QList<std::shared_ptr<QMEbayItemContainer>>>
    containersFromDocumentData(const QByteArray& data, QString* error = nullptr);
    // No larger listing document is read, by the program or a tool (the archive reader takes no
    // more), nor written.
    static constexpr qint64 kMaximumDocumentBytes = qint64(1) << 30;
    // The same from a document file of at most maxBytes, whose pictures' bytes are read only
    // when they are imported; the reason is the user's words when the file cannot be read (a pipe
    // or a device named as a document is refused at once, not read).
    static std::optional<QList<std::shared_ptr<QMEbayItemContainer>>>
    containersFromDocumentFile(const QString& path, qint64 maxBytes, QString* error = nullptr);

    // Whether a save would embed the picture file: an ordinary file of at most a document's size
    // whose header is a picture's (nothing is decoded). False with the reason, in words for the
    // user, otherwise, so that a tool refuses the file instead of recording a picture of no bytes.
    [[nodiscard]] static bool isEmbeddablePicture(const QString& path, QString* error = nullptr);

private:
    static std::optional<QList<std::shared_ptr<QMEbayItemContainer>>>
    containersFromSource(const dw::ArchiveSource& source, QString* error);

    std::shared_ptr<QMEbayItem> m_item;
    QList<std::shared_ptr<const QImage>> m_importedImages;
    QList<dw::ArchiveBytes> m_importedPictureFiles;
    QString m_encodingFormat;
};
