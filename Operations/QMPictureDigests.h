#pragma once
// What the program learnt of picture bytes it read before: the SHA-1 digest of the bytes at a
// place (a picture file, or a picture's block inside a document file), remembered by what tells
// that place from any other and from itself after a change (device, inode, size and time of
// change, see dw::ArchiveSource::fileKey()). Opening a document again so finds its pictures'
// copies and their preview copies without reading, comparing or hashing the pictures: a file that
// changed has another key and is read anew.
//
// The table lives in the cache folder ("picture-digests" in $XDG_CACHE_HOME/QuillmartVodar/, 0600
// in a 0700 folder), at most kMaximumEntries lines, the oldest dropped first. Each line carries a
// check of its own: a damaged line is dropped, never taken for another digest. Several programs
// may share the file; what one writes may drop what another wrote meanwhile, which only costs a
// read. Any thread.
//
//     auto& digests = QMPictureDigests::shared();
//     QString digest = digests.digestOfFile(path);     // remembered, or read and hashed now
//     digests.record(block.placeKey(), digest);
//
// The digests are libcrypto's SHA-1, which uses the processor's SHA instructions where it has
// them: every picture of a document opened the first time is hashed, a camera picture in about
// 2 ms rather than Qt's 5.

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>

namespace dw {
class ArchiveBytes;
}

class QMPictureDigests
{
public:
    static QMPictureDigests& shared();

    static constexpr qsizetype kMaximumEntries = 4096;

    // The digest remembered for the key (lower-case hexadecimal); null when none is.
    QString digestFor(const QString& key);
    // Remembers the digest for the key; a null key or digest is ignored.
    void record(const QString& key, const QString& digest);
    // The key of a file as it is now; null when it cannot be looked at.
    static QString keyOfFile(const QString& path);
    // The digest of the file's bytes: remembered, or read and hashed now (and remembered); null
    // when the file cannot be read.
    QString digestOfFile(const QString& path);
    // The digest of the bytes (lower-case hexadecimal), computed now.
    static QString digestOfBytes(const QByteArray& bytes);
    // The same of a block, read a part at a time; null with the reason when it cannot be read.
    static QString digestOfBlock(const dw::ArchiveBytes& block, QString* error = nullptr);
    // Forgets everything, the file too (tests).
    void clear();

private:
    QMPictureDigests() = default;
    void loadLocked();
    void saveLocked();
    QString tablePath() const;

    std::mutex m_mutex;
    bool m_loaded = false;
    QString m_loadedFrom;
    QHash<QString, QString> m_digests;
    // Keys in the order they were recorded, the oldest first.
    QStringList m_order;
};
