#include "record_library/images/preview_loader.h"

#include "record_library/images/image_file_read.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/model/library_state.h"

#include "codec/bitonal/bitonal.h"

#include <QFileInfo>

#include <limits>

namespace record_library {

namespace {

Bytes bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Raw binary data: Group 4 when the file is shorter than the packed picture, else packed rows.
QImage decodeRawBinary(Bytes data, std::int32_t width, std::int32_t height)
{
    const std::int64_t padded_width = (std::int64_t{width} + 7) / 8 * 8;
    const std::int64_t padded_pixels = padded_width * height;
    RawImageWork& work = rawImageWork();
    work.DetectCompression = true;
    work.PaddedPixelCount = static_cast<qint32>(
        std::clamp<std::int64_t>(padded_pixels, 0, std::numeric_limits<qint32>::max()));

    const std::int64_t packed_bytes = padded_pixels / 8;
    const auto size = static_cast<std::int64_t>(data.size());
    const bool group4 = size < packed_bytes;
    if (size > packed_bytes)
        showLibraryError(QStringLiteral("Error: byte array size larger than expected.\r\nMost probably image width or "
                                        "height should be bigger than currently set."));
    if (width <= 0 || height <= 0)
        return {};
    const std::vector<std::uint8_t> grey =
        group4 ? codec::type8_g4_to_gray(data, width, height) : codec::type8_raw_to_gray(data, width, height);
    if (static_cast<std::int64_t>(grey.size()) < std::int64_t{width} * height)
        return {};
    return greyPicture(grey.data(), width, height, width);
}

}  // namespace

bool loadImageFileForPreview(const QString& file_name, std::int32_t width, std::int32_t height,
                             QImage& preview_work_bitmap)
{
    const std::optional<QByteArray> content = readImageFileWhole(file_name);
    if (!content)
        return false;
    const Bytes data = bytesOf(*content);
    const QString extension = QFileInfo(file_name).suffix().toLower();
    if (extension == QLatin1String("wsq"))
        preview_work_bitmap = decodeWsq(data).picture;
    else if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        preview_work_bitmap = decodeJpeg(data).picture;
    else if (extension == QLatin1String("jp2"))
        preview_work_bitmap = decodeJpeg2000(data).picture;
    else if (extension == QLatin1String("png"))
        preview_work_bitmap = decodeWithQt(data, "PNG").picture;
    else
        preview_work_bitmap = decodeRawBinary(data, width, height);
    return true;
}

}  // namespace record_library
