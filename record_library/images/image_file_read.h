#pragma once
// Reading an image file whole for a preview or an insertion, with the library's messages.

#include "codec/files/whole_file_read.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace record_library {

// The largest image file read: sizes are 32-bit throughout.
inline constexpr std::int64_t kLargestImageFile = std::numeric_limits<std::int32_t>::max();

// The file's bytes, or nothing after reporting through showLibraryError why not: what the name is
// when it gives no file (unreadableFileReason: not found, a folder, a dangling link, a link loop, not
// accessible, not a regular file, which is refused unread), "Error: file not accessible." when it
// could not be read whole, or, for a file of 2 GiB or more (sizes are 32-bit throughout), "Error:
// file is too large (2 GB or more).", each followed by " Unable to read file:\r\n" and the name.
std::optional<QByteArray> readImageFileWhole(const QString& file_name);
// Those words for a file that cannot be read (TooLarge: one of more than kLargestImageFile bytes).
void reportUnreadableImageFile(codec::ReadFailure failure, const QString& file_name);

}  // namespace record_library
