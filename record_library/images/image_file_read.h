#pragma once
// Reading an image file whole for a preview or an insertion, with the library's messages.

#include <QByteArray>
#include <QString>

#include <optional>

namespace record_library {

// The file's bytes, or nothing after reporting through showLibraryError why not: "Error: file not
// found. Unable to read file:\r\n", "Error: file not accessible. Unable to read file:\r\n", "Error:
// not a regular file (a pipe, socket or device). Unable to read file:\r\n" (refused unread) or, for a
// file of 2 GiB or more (sizes are 32-bit throughout), "Error: file is too large (2 GB or more).
// Unable to read file:\r\n", each followed by the name.
std::optional<QByteArray> readImageFileWhole(const QString& file_name);

}  // namespace record_library
