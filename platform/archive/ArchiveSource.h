#pragma once
// Where an archive is read from, and the large blocks of bytes that reading leaves where they are.
//
// A document embeds its pictures: most of its bytes are a few large data blocks that nothing
// needs while the listing is read and its window shown. So the unarchiver reads such a block
// only when a decoder asks for its bytes, and hands a decoder that asks for it
// (decodeObjectForKeyKeepingLargeData()) an ArchiveBytes instead: the block's place in the source,
// read on whichever thread wants it, later. A file source keeps its file open, so a document
// renamed over or removed meanwhile still gives the bytes it held; one changed in place gives an
// error instead of other bytes. Any thread; the values are immutable and cheap to copy.
//
// A block is also how a file's bytes go into an archive being written without being read into
// memory (a picture embedded in a document being saved): writeTo() copies it to the new file
// inside the kernel where it can (copy_file_range, else sendfile), else through one reused buffer.
//
//     QString error;
//     const auto source = dw::ArchiveSource::openFile(path, kMaximumDocumentBytes, &error);
//     if (!source) ... // `error` says why, in words for the user
//     dw::KeyedUnarchiver coder(*source);
//     ...
//     const std::optional<QByteArray> bytes = picture.read(&error);   // on a worker

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

namespace dw {

class ArchiveSource
{
public:
    // An ordinary file of at most maxBytes, kept open; nullopt with the reason otherwise.
    static std::optional<ArchiveSource> openFile(const QString& path, qint64 maxBytes, QString* error = nullptr);
    // The same file checked now but kept closed: each read or copy opens it again, and fails when
    // it is no longer the file it was (another file renamed over it, or it changed in place). For
    // the many files of one archive being written, which open files would run out on and which
    // reading at once would hold in memory together.
    static std::optional<ArchiveSource> openFileWhenRead(const QString& path, qint64 maxBytes,
                                                         QString* error = nullptr);
    static ArchiveSource fromBytes(const QByteArray& bytes);

    qint64 size() const;
    // The bytes at [offset, offset + length): nullopt with the reason when they cannot be read
    // whole or the file changed since it was opened.
    std::optional<QByteArray> read(qint64 offset, qint64 length, QString* error = nullptr) const;
    // The whole source as one block (a file is read now).
    std::optional<QByteArray> readAll(QString* error = nullptr) const;
    // Appends the bytes at [offset, offset + length) to the file open as `fd` at its position;
    // false with the reason when they cannot be read whole or the file changed since it was
    // opened (what was appended is then not to be kept).
    [[nodiscard]] bool copyTo(int fd, qint64 offset, qint64 length, QString* error = nullptr) const;
    // Whether both are the same source (the same open file or the same bytes).
    bool isSameSource(const ArchiveSource& other) const { return d == other.d; }
    // What tells this file from any other and from itself before or after a change (its device,
    // inode, size and time of change), so that what was learnt from its bytes can be remembered
    // across runs; null for bytes in memory.
    QString fileKey() const;

private:
    struct Private;
    std::shared_ptr<const Private> d;
};

// A block of bytes of an archive: in memory, or a place in its source read on demand.
class ArchiveBytes
{
public:
    ArchiveBytes() = default;
    ArchiveBytes(const QByteArray& bytes) : m_bytes(bytes), m_length(bytes.size()) {} // NOLINT: a block is bytes
    ArchiveBytes(ArchiveSource source, qint64 offset, qint64 length);

    qint64 size() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    // The same block, whose failures to read or copy begin with `what` (what the block is to its
    // owner, such as a picture of a document being saved): "what: reason".
    ArchiveBytes named(const QString& what) const;
    // The bytes; nullopt with the reason when the source can no longer give them.
    std::optional<QByteArray> read(QString* error = nullptr) const;
    // A part of them, [offset, offset + length) of the block.
    std::optional<QByteArray> read(qint64 offset, qint64 length, QString* error = nullptr) const;
    // Appends the bytes to the file open as `fd`, as ArchiveSource::copyTo() does.
    [[nodiscard]] bool writeTo(int fd, QString* error = nullptr) const;
    // Whether the bytes still wait in their source (a file), rather than being in memory.
    bool isInSource() const { return m_source.has_value(); }
    // Whether both hold the same bytes; blocks in files are compared a part at a time.
    bool hasSameBytes(const ArchiveBytes& other) const;
    // The block's place in its file as ArchiveSource::fileKey() tells the file, with its offset
    // and length: the same key means the same bytes. Null for a block in memory.
    QString placeKey() const;

private:
    // Puts m_what before the reason in `error`; false.
    bool failNamed(QString* error) const;

    std::optional<ArchiveSource> m_source;
    QByteArray m_bytes;
    qint64 m_offset = 0;
    qint64 m_length = 0;
    QString m_what;
};

} // namespace dw

Q_DECLARE_METATYPE(dw::ArchiveBytes)
