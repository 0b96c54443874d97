#pragma once
// Whole-file reads and writes of the record library, by Qt file name, over the codec's one reader
// and one atomic writer, and the words for a file no reader takes.

#include "codec/files/files_write.h"
#include "codec/files/whole_file_read.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

namespace record_library {

// Reads the file whole through the codec's one reader: opened without waiting, and read only when it
// is a regular file of at most `limit` bytes (a pipe, socket or device is refused unread). An empty
// name is not found. On failure the bytes are unspecified.
codec::WholeFileRead readWholeFile(const QString& path, QByteArray& bytes, qint64 limit);

// Writes the bytes through the codec's atomic writer (a new file beside the target, synced and
// renamed over it); on failure the target is untouched and no temporary file stays. A target that
// is (or a link that names) a pipe, socket or device is refused, the node left as it is. Unsynced
// leaves the syncs to the system (an export of many small files): still the old file or the whole
// new one.
struct FileWriteResult {
    bool written = false;
    bool created = false;      // the new file could be created
    bool not_regular = false;  // refused: the target is a pipe, socket or device
    QString reason;            // on failure: the system's reason, or "not a regular file (a pipe, socket or device)"
};
enum class WriteDurability { Synced, Unsynced };
FileWriteResult writeWholeFile(const QString& path, std::span<const std::uint8_t> bytes,
                               WriteDurability durability = WriteDurability::Synced);
FileWriteResult writeWholeFile(const QString& path, const QByteArray& bytes,
                               WriteDurability durability = WriteDurability::Synced);
// The bytes in pieces, one after the other.
FileWriteResult writeWholeFile(const QString& path, std::span<const std::span<const std::uint8_t>> pieces,
                               WriteDurability durability = WriteDurability::Synced);

// Files written as one through the codec's writer of several (a data file and its side file,
// synced): either every file is written, or every target is as it was and `failedPath` names the
// file that could not be written, with its reason. An old file that could not be put back is kept
// under a name that no later save removes: `keptAside` names where, and the reason says it too. A link
// at the first file's name takes the files named as it with another extension along, beside the
// file it names (`failedPath` is then the file really written).
struct FileBytes {
    QString path;
    QByteArray bytes;
};
struct FilesWriteResult : FileWriteResult {
    QString failedPath;
    QStringList keptAside;
};
FilesWriteResult writeWholeFiles(const std::vector<FileBytes>& files);
// The same into the folder open as `folder`, each file under the last part of its path (a link at
// that name is replaced itself; unsynced); `failedPath` is the path as given.
FilesWriteResult writeWholeFilesIn(int folder, const std::vector<FileBytes>& files);

// "not a regular file (a pipe, socket or device)": why a reader or a writer refuses such a name.
QString notRegularFileReason();
// Why the codec's writer failed, in the words shown to the user: the system's reason, or for a
// target that is no regular file notRegularFileReason().
QString writeFailureReason(const codec::AtomicWriteResult& result);

// The words for a name that is no regular file (a pipe, socket or device), which no reader opens:
// "Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n" and the name.
QString notRegularFileText(const QString& path);

// What a name that gives no file to read is, in the loader's words: "Error: file not found.",
// "Error: a folder, not a file.", "Error: a dangling link (the file it names does not exist).",
// "Error: a link loop (the links lead back to themselves).", "Error: file not accessible." or
// "Error: not a regular file (a pipe, socket or device)."; empty for the failures of a file that
// was opened (too large, no memory, read short), which each reader words itself.
QString unreadableFileReason(codec::ReadFailure failure);
// The reason, " Unable to read file:\r\n" and the name as shown.
QString unableToReadText(const QString& reason, const QString& path);

}  // namespace record_library
