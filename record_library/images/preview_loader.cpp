#include "record_library/images/preview_loader.h"

#include "record_library/images/image_file_read.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/library_state.h"

#include "codec/bitonal/bitonal.h"
#include "codec/bitonal/group4.h"
#include "codec/checked_size.h"

#include <QFileInfo>

#include <limits>

namespace record_library {

namespace {

Bytes bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

const QString kSizeMessage = QStringLiteral(
    "Error: byte array size larger than expected.\r\nMost probably image width or height should be bigger than "
    "currently set.");

QString pixelsText(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("%1 x %2 pixels").arg(width).arg(height);
}

// Raw data: the shared raw-image values, the size message, then the kind's reading. The picture is
// null when the data does not decode; `kind_text` then says what it was read as.
QImage decodeRaw(Bytes data, std::int32_t width, std::int32_t height, PreviewKind kind, std::int32_t record_type,
                 QString& kind_text)
{
    const std::int64_t padded_width = (std::int64_t{width} + 7) / 8 * 8;
    const std::int64_t padded_pixels = padded_width * height;
    RawImageWork& work = rawImageWork();
    work.DetectCompression = true;
    work.PaddedPixelCount = static_cast<qint32>(
        std::clamp<std::int64_t>(padded_pixels, 0, std::numeric_limits<qint32>::max()));

    const auto size = static_cast<std::int64_t>(data.size());
    if (kind == PreviewKind::grey_detected || kind == PreviewKind::grey_uncompressed ||
        kind == PreviewKind::type10_uncompressed) {
        // As the record will show the data once inserted.
        const RawPictureLayout layout =
            rawPictureLayout(kind == PreviewKind::type10_uncompressed, size, width, height);
        kind_text = (layout.colour_planes ? QStringLiteral("uncompressed colour planes of ")
                                          : QStringLiteral("uncompressed grey data of ")) +
                    pixelsText(width, height);
        if (layout.byte_count > 0 && size > layout.byte_count) {
            // The record's own words where it is named: more bytes than the picture is no sign of
            // a picture too small (three colour planes taken as grey, say), and the insertion
            // refuses them.
            const QString refusal = rawPictureError(record_type, data, width, height);
            showLibraryError(refusal.isEmpty() ? kSizeMessage : refusal);
        }
        return (layout.colour_planes ? decodeRawColourPlanes : decodeRawGrey)(data, width, height, "Preview").picture;
    }

    const bool group4 =
        readsAsGroup4(data, kind == PreviewKind::type6_group4 || kind == PreviewKind::type8_group4, width, height);
    if (!group4 && size > padded_pixels / 8)
        showLibraryError(kSizeMessage);
    if (width <= 0 || height <= 0)
        return {};  // the size message has said it
    kind_text = (group4 ? QStringLiteral("CCITT Group 4 data of ") : QStringLiteral("packed binary data of ")) +
                pixelsText(width, height);
    const std::vector<std::uint8_t> grey =
        group4 ? codec::type8_g4_to_gray(data, width, height) : codec::type8_raw_to_gray(data, width, height);
    if (static_cast<std::int64_t>(grey.size()) < std::int64_t{width} * height)
        return {};
    return greyPicture(grey.data(), width, height, width);
}

}  // namespace

bool readsAsGroup4(std::span<const std::uint8_t> data, bool group4_chosen, std::int32_t width, std::int32_t height)
{
    if (group4_chosen && codec::g4_fit(data, width, height).kind == codec::Group4Fit::Kind::exact)
        return true;
    return static_cast<std::int64_t>(data.size()) < (std::int64_t{width} + 7) / 8 * height;
}

bool loadImageFileForPreview(const QString& file_name, std::int32_t width, std::int32_t height, PreviewKind kind,
                             QImage& preview_work_bitmap, std::int32_t record_type)
{
    const std::optional<QByteArray> content = readImageFileWhole(file_name);
    if (!content)
        return false;
    const Bytes data = bytesOf(*content);
    // A file whose extension declares no compression holds raw data.
    const CompressionCode* code = compressionCodeOfFile(file_name);
    QString kind_text;
    switch (code ? code->path : DecodePath::raw) {
    case DecodePath::wsq:
        kind_text = QStringLiteral("a WSQ image");
        preview_work_bitmap = decodeWsq(data).picture;
        break;
    case DecodePath::jpeg:
        kind_text = QStringLiteral("a JPEG image");
        preview_work_bitmap = decodeJpeg(data).picture;
        break;
    case DecodePath::jpeg2000:
        kind_text = QStringLiteral("a JPEG 2000 image");
        preview_work_bitmap = decodeJpeg2000(data).picture;
        break;
    case DecodePath::png:
        kind_text = QStringLiteral("a PNG image");
        preview_work_bitmap = decodeWithQt(data, "PNG").picture;
        break;
    default:
        preview_work_bitmap = decodeRaw(data, width, height, kind, record_type, kind_text);
        break;
    }
    if (preview_work_bitmap.isNull() && !kind_text.isEmpty())
        showLibraryError(QStringLiteral("Error: %1 cannot be read as %2.")
                             .arg(QFileInfo(file_name).fileName(), kind_text));
    return true;
}

}  // namespace record_library
