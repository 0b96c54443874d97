#pragma once
// Whole-file writes of the record library, by Qt file name, over the codec's one atomic writer.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

namespace record_library {

// Writes the bytes through the codec's atomic writer (a temporary file beside the target, synced and
// renamed over it); on failure the target is untouched and no temporary file stays.
struct FileWriteResult {
    bool written = false;
    bool created = false;  // the temporary file could be created
    QString reason;        // the system's reason on failure
};
FileWriteResult writeWholeFile(const QString& path, std::span<const std::uint8_t> bytes);
FileWriteResult writeWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace record_library
