#include "record_library/images/image_file_read.h"

#include "record_library/model/library_state.h"
#include "record_library/model/whole_file.h"

#include <limits>

namespace record_library {

std::optional<QByteArray> readImageFileWhole(const QString& file_name)
{
    QByteArray content;
    const codec::WholeFileRead read =
        readWholeFile(file_name, content, std::numeric_limits<std::int32_t>::max());
    switch (read.failure) {
    case codec::ReadFailure::None:
        return content;
    case codec::ReadFailure::TooLarge:
        showLibraryError(unableToReadText(QStringLiteral("Error: file is too large (2 GB or more)."), file_name));
        break;
    case codec::ReadFailure::NoMemory:
    case codec::ReadFailure::ShortRead:
        showLibraryError(unableToReadText(unreadableFileReason(codec::ReadFailure::NotAccessible), file_name));
        break;
    default:
        showLibraryError(unableToReadText(unreadableFileReason(read.failure), file_name));
        break;
    }
    return std::nullopt;
}

}  // namespace record_library
