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
    QString reason;
    switch (read.failure) {
    case codec::ReadFailure::None:
        return content;
    case codec::ReadFailure::NotFound:
        reason = QStringLiteral("Error: file not found.");
        break;
    case codec::ReadFailure::NotRegular:
        showLibraryError(notRegularFileText(file_name));
        return std::nullopt;
    case codec::ReadFailure::TooLarge:
        reason = QStringLiteral("Error: file is too large (2 GB or more).");
        break;
    case codec::ReadFailure::Folder:
    case codec::ReadFailure::NotAccessible:
    case codec::ReadFailure::NoMemory:
    case codec::ReadFailure::ShortRead:
        reason = QStringLiteral("Error: file not accessible.");
        break;
    }
    showLibraryError(reason + QStringLiteral(" Unable to read file:\r\n") + file_name);
    return std::nullopt;
}

}  // namespace record_library
