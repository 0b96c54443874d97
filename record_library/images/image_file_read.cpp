#include "record_library/images/image_file_read.h"

#include "record_library/model/library_state.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace record_library {

std::optional<QByteArray> readImageFileWhole(const QString& file_name)
{
    if (file_name.isEmpty() || !QFileInfo::exists(file_name)) {
        showLibraryError(QStringLiteral("Error: file not found. Unable to read file:\r\n") + file_name);
        return std::nullopt;
    }
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        showLibraryError(QStringLiteral("Error: file not accessible. Unable to read file:\r\n") + file_name);
        return std::nullopt;
    }
    if (file.size() > std::numeric_limits<std::int32_t>::max()) {
        showLibraryError(QStringLiteral("Error: file is too large (2 GB or more). Unable to read file:\r\n")
                         + file_name);
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError || content.size() != file.size()) {
        showLibraryError(QStringLiteral("Error: file not accessible. Unable to read file:\r\n") + file_name);
        return std::nullopt;
    }
    return content;
}

}  // namespace record_library
