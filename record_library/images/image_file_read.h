#pragma once
// Reading an image file whole for a preview or an insertion, with the library's messages.

#include <QByteArray>
#include <QString>

#include <optional>

namespace record_library {

// The file's bytes, or nothing after reporting through showLibraryError why not: what the name is
// when it gives no file (unreadableFileReason: not found, a folder, a dangling link, a link loop, not
// accessible, not a regular file, which is refused unread), "Error: file not accessible." when it
// could not be read whole, or, for a file of 2 GiB or more (sizes are 32-bit throughout), "Error:
// file is too large (2 GB or more).", each followed by " Unable to read file:\r\n" and the name.
std::optional<QByteArray> readImageFileWhole(const QString& file_name);

}  // namespace record_library
