/*
 * Turns a whole-file read of an image into either its bytes or a library error message that names
 * the file, with reads capped at kLargestImageFile bytes.
 */
#include "record_library/images/image_file_read.h"

#include "record_library/model/library_state.h"
#include "record_library/model/whole_file.h"

namespace record_library {

void reportUnreadableImageFile(codec::ReadFailure failure, const QString& file_name)
{
    // NoMemory and ShortRead get the not-accessible wording rather than a reason of their own, and
    // None reports nothing.
    switch (failure) {
    case codec::ReadFailure::None:
        break;
    case codec::ReadFailure::TooLarge:
        showLibraryError(unableToReadText(QStringLiteral("Error: file is too large (2 GB or more)."), file_name));
        break;
    case codec::ReadFailure::NoMemory:
    case codec::ReadFailure::ShortRead:
        showLibraryError(unableToReadText(unreadableFileReason(codec::ReadFailure::NotAccessible), file_name));
        break;
    default:
        showLibraryError(unableToReadText(unreadableFileReason(failure), file_name));
        break;
    }
}

std::optional<QByteArray> readImageFileWhole(const QString& file_name)
{
    QByteArray content;
    // A file over the cap fails as TooLarge instead of being read.
    const codec::WholeFileRead read = readWholeFile(file_name, content, kLargestImageFile);
    if (read.ok())
        return content;
    reportUnreadableImageFile(read.failure, file_name);
    return std::nullopt;
}

}  // namespace record_library
