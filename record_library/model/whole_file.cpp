/*
 * Adapts the codec's whole-file reader and atomic writers to Qt file names and texts. Every path
 * is turned into the system's form with nativeFileName before the codec sees it, and an empty name
 * is refused before any codec call. The single-file writers all funnel into the overload that
 * takes pieces. writeWholeFiles and writeWholeFilesIn share writeTogether, which lines the files
 * up for the codec and turns a failure's index and codec names back into the caller's paths. The
 * remaining functions build the texts shown to the user when a read or write fails.
 */
#include "record_library/model/whole_file.h"

#include "codec/files/atomic_write.h"
#include "codec/files/files_write.h"
#include "codec/files/whole_file_read.h"
#include "record_library/model/native_file_names.h"

#include <QFileInfo>

#include <cstring>

namespace record_library {

codec::WholeFileRead readWholeFile(const QString& path, QByteArray& bytes, qint64 limit)
{
    // An empty name gets NotFound without touching the file system, so unreadableFileReason words
    // it as "Error: file not found."
    if (path.isEmpty())
        return codec::WholeFileRead{codec::ReadFailure::NotFound};
    return codec::read_whole_file(nativeFileName(path).constData(), bytes, limit);
}

FileWriteResult writeWholeFile(const QString& path, std::span<const std::uint8_t> bytes, WriteDurability durability)
{
    // A single buffer becomes a list of one piece, so the pieces overload is the only single-file
    // writer that calls the codec.
    const std::span<const std::uint8_t> whole[] = {bytes};
    return writeWholeFile(path, std::span<const std::span<const std::uint8_t>>(whole), durability);
}

FileWriteResult writeWholeFile(const QString& path, std::span<const std::span<const std::uint8_t>> pieces,
                               WriteDurability durability)
{
    FileWriteResult result;
    // Refused before the codec runs: written and created stay false and nothing on disk changes.
    if (path.isEmpty()) {
        result.reason = QStringLiteral("No file name specified");
        return result;
    }
    const codec::AtomicWriteResult written = codec::write_file_atomically(
        nativeFileName(path).toStdString(), pieces,
        durability == WriteDurability::Synced ? codec::FileSync::Synced : codec::FileSync::Unsynced);
    result.written = written.written;
    result.created = written.created;
    result.not_regular = written.not_regular;
    // On success the reason stays empty.
    if (!written.written)
        result.reason = writeFailureReason(written);
    return result;
}

FileWriteResult writeWholeFile(const QString& path, const QByteArray& bytes, WriteDurability durability)
{
    // The span only views the QByteArray's storage; the caller's const reference keeps that
    // storage alive until the write returns.
    return writeWholeFile(path,
                          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                        static_cast<std::size_t>(bytes.size())),
                          durability);
}

namespace {

// The files as the codec's writers of several take them (`target` gives each one's name there),
// written by `write`; the outcome named as `shown` names a file the codec gives back for the
// caller's file k (the one the failure concerns, or an old file kept under a temporary name).
template <typename Target, typename Write, typename Shown>
FilesWriteResult writeTogether(const std::vector<FileBytes>& files, Target target, Write write, Shown shown)
{
    FilesWriteResult result;
    std::vector<std::span<const std::uint8_t>> bytes;
    std::vector<codec::FileToWrite> targets;
    // The addresses of these elements are taken only in the next loop, after the last
    // emplace_back, so the pieces the targets point at cannot move.
    bytes.reserve(files.size());
    for (const FileBytes& file : files) {
        // One empty name stops the whole batch before anything is written; failedPath is then that
        // empty name.
        if (file.path.isEmpty()) {
            result.failedPath = file.path;
            result.reason = QStringLiteral("No file name specified");
            return result;
        }
        bytes.emplace_back(reinterpret_cast<const std::uint8_t*>(file.bytes.constData()),
                           static_cast<std::size_t>(file.bytes.size()));
    }
    // Each target carries exactly one piece, the k-th file's bytes, under the name target() gives
    // for the k-th path.
    for (std::size_t k = 0; k < files.size(); ++k)
        targets.push_back({target(files[k].path), codec::BytePieces(&bytes[k], 1)});
    // All files go to the codec in one call, so either all are written or none is.
    const codec::FilesWriteResult written = write(std::span<const codec::FileToWrite>(targets));
    result.written = written.written;
    if (!written.written) {
        result.created = written.failure.created;
        result.not_regular = written.failure.not_regular;
        result.reason = writeFailureReason(written.failure);
        // written.failed indexes the caller's list, so the failure is reported against the path
        // the caller gave, adjusted by shown.
        result.failedPath = shown(files[written.failed].path, written.failed_path);
        // An old file that could not be put back is where the user must look for it.
        for (const codec::KeptAside& kept : written.kept_aside) {
            const QString keptAs = shown(files[kept.file].path, kept.kept_as);
            result.keptAside.append(keptAs);
            // Each old file kept aside adds one line after the codec's own reason.
            result.reason += QStringLiteral("\r\nThe old file %1 could not be put back: it is kept as %2")
                                 .arg(shownFileName(shown(files[kept.file].path, kept.path)), shownFileName(keptAs));
        }
    }
    return result;
}

}  // namespace

FilesWriteResult writeWholeFiles(const std::vector<FileBytes>& files)
{
    // The codec gives the paths really written (through a link at a name, the file it names).
    return writeTogether(
        files, [](const QString& path) { return nativeFileName(path).toStdString(); },
        [](std::span<const codec::FileToWrite> targets) { return codec::write_files_atomically(targets); },
        [](const QString& given, const std::string& path) {
            // When the codec gives back no path, the path as given is shown; otherwise the codec's
            // native path is turned back into a Qt name.
            return path.empty() ? given : fileNameFromNative(QByteArrayView(path.data(), static_cast<qsizetype>(path.size())));
        });
}

FilesWriteResult writeWholeFilesIn(int folder, const std::vector<FileBytes>& files)
{
    // The codec gives names in the folder: shown in the folder of the path as given.
    return writeTogether(
        files, [](const QString& path) { return nativeFileName(QFileInfo(path).fileName()).toStdString(); },
        [folder](std::span<const codec::FileToWrite> targets) { return codec::write_new_files_in(folder, targets); },
        [](const QString& given, const std::string& name) {
            // Example: for the given path "out/a.eft", the codec name "a.eft" keeps "out/a.eft"
            // unchanged, while the codec name "b" gives "out/b". An empty codec name also keeps
            // the given path.
            const QString inFolder = fileNameFromNative(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
            if (name.empty() || inFolder == QFileInfo(given).fileName())
                return given;
            return QFileInfo(given).path() + QLatin1Char('/') + inFolder;
        });
}

QString notRegularFileReason() { return QStringLiteral("not a regular file (a pipe, socket or device)"); }

QString writeFailureReason(const codec::AtomicWriteResult& result)
{
    // Checked first, so a same-file refusal wins over not_regular and over the system error.
    if (result.same_file)
        return QStringLiteral("it would be the same file as another file written with it");
    // The system error is worded by strerror and read in the local 8-bit encoding.
    return result.not_regular ? notRegularFileReason() : QString::fromLocal8Bit(std::strerror(result.error));
}

QString notRegularFileText(const QString& path)
{
    return unableToReadText(unreadableFileReason(codec::ReadFailure::NotRegular), path);
}

QString unreadableFileReason(codec::ReadFailure failure)
{
    switch (failure) {
    case codec::ReadFailure::NotFound:
        return QStringLiteral("Error: file not found.");
    case codec::ReadFailure::Folder:
        return QStringLiteral("Error: a folder, not a file.");
    case codec::ReadFailure::DanglingLink:
        return QStringLiteral("Error: a dangling link (the file it names does not exist).");
    case codec::ReadFailure::LinkLoop:
        return QStringLiteral("Error: a link loop (the links lead back to themselves).");
    case codec::ReadFailure::NotAccessible:
        return QStringLiteral("Error: file not accessible.");
    case codec::ReadFailure::NotRegular:
        return QStringLiteral("Error: ") + notRegularFileReason() + QStringLiteral(".");
    case codec::ReadFailure::None:
    case codec::ReadFailure::TooLarge:
    case codec::ReadFailure::NoMemory:
    case codec::ReadFailure::ShortRead:
        break;
    }
    // Reached for the failures each reader words itself, and for any value the switch does not
    // list.
    return {};
}

QString unableToReadText(const QString& reason, const QString& path)
{
    // Example: the reason "Error: file not found." gives "Error: file not found. Unable to read
    // file:", then a line break and the shown name.
    return reason + QStringLiteral(" Unable to read file:\r\n") + shownFileName(path);
}

}  // namespace record_library
