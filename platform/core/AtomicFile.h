#pragma once
// Whole-file rewrites that never leave a half-written file.
//
// writeFileAtomically() writes to a hidden temporary file beside the target (".NAME.XXXXXX.saving"),
// flushes it to disk, renames it over the target and flushes the folder, so that the new name
// outlives a power cut as well as the bytes do; the target keeps its permissions, and a
// symbolic link is written through. In a folder closed to group and others (paths::ensurePrivateFolder)
// the file is the owner's alone: a new one is made 0600 and an old one loses group's and others' access. When anything fails the old file is untouched and false is
// returned with the reason, except when only the folder's flush fails: the new file is in place
// then, and false says that it may not outlive a power cut. A temporary file that a killed save
// left behind is removed by the next save of the same file (one of many in a folder: by the
// folder's owner, writeFileAtomicallyAmongMany()), or by removeLeftoverTemporaryFiles()
// (a document being opened). Any thread. Tests inject a failure through a header of their own.
//
// Every rewritten file goes through dw::writeFileAtomically: a named, locked temporary file renamed
// over the target. Not QSaveFile: on Linux it gives its unnamed temporary file a second name just
// before the rename, and a save killed in that instant leaves a full-size copy that nothing
// removes; our temporary names are ours alone, so the next save clears what a killed one left.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace dw {

[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The file is the pieces one after another, written as they are (a document's pictures are
// copied into the file and nowhere else).
[[nodiscard]] bool writeFileAtomically(const QString& path, const QList<QByteArray>& pieces, QString* error = nullptr);
// The file is what `write` writes to the descriptor it is handed (a new, empty file open for
// writing), for writers that copy from other files rather than from memory. `write` answers false
// with the reason to abandon the file.
using FileWriter = std::function<bool(int fd, QString* reason)>;
[[nodiscard]] bool writeFileAtomically(const QString& path, const FileWriter& write, QString* error = nullptr);
// The same without the flush to disk, for copies that can be made again from elsewhere (a
// picture taken out of a document): after a crash the file may be empty, but never half-written
// under its name while the program runs.
[[nodiscard]] bool writeCopyAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
[[nodiscard]] bool writeCopyAtomically(const QString& path, const FileWriter& write, QString* error = nullptr);
// As writeFileAtomically(), for one of many small files in a folder (a record per listing): the
// folder is not read for what killed saves of the file left, which at every write would cost a read
// of the whole folder, however many files it held once; its owner clears them now and then with
// removeLeftoverTemporaryFilesInFolder().
[[nodiscard]] bool writeFileAtomicallyAmongMany(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Moves the file to another name on the same file system in one step and flushes both folders, so
// that after a power cut it is found under one of the names, or both (the new one flushed first);
// never over a file at `to` (false: it is left where it was).
[[nodiscard]] bool moveFileAtomically(const QString& from, const QString& to, QString* error = nullptr);

// What tells one version of a file from another: a rewrite by rename, or a change in place, gives
// another one. `exists` is false for a file that is not there.
struct FileVersion
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
    static FileVersion of(const QString& path);
};
// As writeFileAtomically(), for a file that other programs rewrite too and whose bytes were made
// from the version `readVersion` of it (read, then changed): when another version has taken its
// place meanwhile (a program that wrote without the lock between programs, or one that was
// stopped while it held it), nothing is written, false is returned and `superseded` set: read it
// again and make the bytes anew, so that neither program's change is lost.
[[nodiscard]] bool writeFileOverVersion(const QString& path, const QByteArray& bytes, const FileVersion& readVersion,
                                        bool* superseded, QString* error = nullptr);

// Removes the temporary files that saves of the file at `path` were killed in (a save still
// running keeps its own).
void removeLeftoverTemporaryFiles(const QString& path);
// Removes those of every file in the folder.
void removeLeftoverTemporaryFilesInFolder(const QString& folder);

} // namespace dw
