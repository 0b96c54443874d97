/*
 * Turns the image file an editing dialog is about to insert into a preview picture. A file whose
 * extension names a compression is read whole and handed to the matching path of picture_paths.h.
 * Any other file is raw data: its size is taken first, and only its start is read, through one
 * caching reader. The Group 4 test and the decode therefore share the same bytes, and none is read
 * twice.
 */
#include "record_library/images/preview_loader.h"

#include "record_library/images/image_file_read.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/raw_file_parts.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/library_state.h"
#include "record_library/model/native_file_names.h"

#include "codec/bitonal/bitonal.h"
#include "codec/bitonal/group4.h"
#include "codec/checked_size.h"

#include <QFileInfo>

#include <limits>

namespace record_library {

namespace {

// A view of the array's bytes, not a copy: it stays valid only while `data` lives unchanged.
Bytes bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Shown when a raw file holds more bytes than the picture of the given size uses; the picture is
// still decoded.
const QString kSizeMessage = QStringLiteral(
    "Error: byte array size larger than expected.\r\nMost probably image width or height should be bigger than "
    "currently set.");

QString pixelsText(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("%1 x %2 pixels").arg(width).arg(height);
}

// The shared raw-image values of a raw preview.
void setRawImageWork(std::int64_t padded_pixels)
{
    RawImageWork& work = rawImageWork();
    work.DetectCompression = true;
    // Held in a qint32, so the count is clamped, not wrapped: 10 x 3 pixels pad to 16 x 3 = 48.
    work.PaddedPixelCount = static_cast<qint32>(
        std::clamp<std::int64_t>(padded_pixels, 0, std::numeric_limits<qint32>::max()));
}

bool greyKind(PreviewKind kind)
{
    return kind == PreviewKind::grey_detected || kind == PreviewKind::grey_uncompressed ||
           kind == PreviewKind::type10_uncompressed;
}

}  // namespace

std::optional<QImage> previewRawData(std::int64_t file_size, const FilePartReader& read, std::int32_t width,
                                     std::int32_t height, PreviewKind kind, std::int32_t record_type,
                                     QString& kind_text)
{
    // Packed 1-bit rows start on byte boundaries, so width rounds up to a multiple of 8;
    // padded_pixels / 8 is the packed byte count (10 x 3 gives 6).
    const std::int64_t padded_width = (std::int64_t{width} + 7) / 8 * 8;
    const std::int64_t padded_pixels = padded_width * height;
    setRawImageWork(padded_pixels);
    // The start of the data that the picture uses, read once: the Group 4 decision reads the start
    // that the picture then uses. Nothing past it is read.
    QByteArray head;
    // A request that starts inside or at the end of `head` and runs past it appends only the
    // missing tail, then is served from `head`. For example, with 100 bytes kept, (50, 100) reads
    // 50 bytes at 100. A request starting beyond `head` goes to `read` uncached. A short read
    // leaves `head` short, so the answer is short too.
    const FilePartReader kept = [&read, &head](std::int64_t offset, std::int64_t length) {
        if (offset <= head.size() && offset + length > head.size())
            head += read(head.size(), offset + length - head.size());
        if (offset <= head.size())
            return head.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
        return read(offset, length);
    };
    // `used` never exceeds the file's size, so fewer bytes means the file could not be read. That
    // gives nullopt, which the caller reports as a short read.
    const auto start = [&kept](std::int64_t used) -> std::optional<QByteArray> {
        QByteArray bytes = kept(0, used);
        if (bytes.size() < used)
            return std::nullopt;
        return bytes;
    };

    if (greyKind(kind)) {
        // As the record will show the data once inserted.
        const RawPictureLayout layout =
            rawPictureLayout(kind == PreviewKind::type10_uncompressed, file_size, width, height);
        // No more than the file holds, nor more than the picture uses.
        const std::optional<QByteArray> bytes = start(std::min(file_size, layout.byte_count));
        if (!bytes)
            return std::nullopt;
        const Bytes data = bytesOf(*bytes);
        kind_text = (layout.colour_planes ? QStringLiteral("uncompressed colour planes of ")
                                          : QStringLiteral("uncompressed grey data of ")) +
                    pixelsText(width, height);
        if (layout.byte_count > 0 && file_size > layout.byte_count) {
            // The record's own words where it is named: more bytes than the picture is no sign of
            // a picture too small (three colour planes taken as grey, say), and the insertion
            // refuses them.
            const QString refusal = rawPictureError(record_type, data, width, height, file_size);
            // Where the record type gives no words of its own, the general size message is shown
            // instead.
            showLibraryError(refusal.isEmpty() ? kSizeMessage : refusal);
        }
        // Only the picture is kept. A null one makes the caller report what `kind_text` says.
        return (layout.colour_planes ? decodeRawColourPlanes : decodeRawGrey)(data, width, height, "Preview").picture;
    }

    // True for any file shorter than the packed rows, whatever the kind. Otherwise only a chosen
    // Group 4 kind whose start codes an exact picture counts.
    const bool group4 = partsReadAsGroup4(file_size, kept,
                                          kind == PreviewKind::type6_group4 || kind == PreviewKind::type8_group4,
                                          width, height);
    // A Group 4 stream may be shorter than the file, so only packed data larger than its rows is
    // reported here.
    if (!group4 && file_size > padded_pixels / 8)
        showLibraryError(kSizeMessage);
    if (width <= 0 || height <= 0)
        return QImage();  // the size message has said it
    // Set only after the size check, so a zero-sized picture gets no second "cannot be read"
    // message.
    kind_text = (group4 ? QStringLiteral("CCITT Group 4 data of ") : QStringLiteral("packed binary data of ")) +
                pixelsText(width, height);
    // binaryBytesUsed gives 0 for a size it cannot count or an empty file. start(0) then gives
    // empty bytes rather than nullopt.
    const std::optional<QByteArray> bytes = start(binaryBytesUsed(file_size, group4, width, height));
    if (!bytes)
        return std::nullopt;
    const Bytes data = bytesOf(*bytes);
    const std::vector<std::uint8_t> grey =
        group4 ? codec::type8_g4_to_gray(data, width, height) : codec::type8_raw_to_gray(data, width, height);
    // A decoder that gives fewer than width x height samples leaves a null picture.
    if (static_cast<std::int64_t>(grey.size()) < std::int64_t{width} * height)
        return QImage();
    return greyPicture(grey.data(), width, height, width);
}

bool readsAsGroup4(std::span<const std::uint8_t> data, bool group4_chosen, std::int32_t width, std::int32_t height)
{
    const std::size_t longest = static_cast<std::size_t>(longestGroup4Stream(width, height));
    // Only the first `longest` bytes are tested, so bytes after the longest possible stream cannot
    // spoil an exact fit. For 8 x 1 pixels, longest is (1 x (9 x 23) + 24 + 7) / 8 = 29 bytes.
    if (group4_chosen && codec::g4_fit(data.first(std::min(data.size(), longest)), width, height).kind ==
                             codec::Group4Fit::Kind::exact)
        return true;
    return shorterThanPackedRows(static_cast<std::int64_t>(data.size()), width, height);
}

bool loadImageFileForPreview(const QString& file_name, std::int32_t width, std::int32_t height, PreviewKind kind,
                             QImage& preview_work_bitmap, std::int32_t record_type)
{
    // A file whose extension declares no compression holds raw data.
    const CompressionCode* code = compressionCodeOfFile(file_name);
    // Files with no known code are read as raw data.
    const DecodePath path = code ? code->path : DecodePath::raw;
    QString kind_text;
    if (path == DecodePath::wsq || path == DecodePath::jpeg || path == DecodePath::jpeg2000 || path == DecodePath::png) {
        const std::optional<QByteArray> content = readImageFileWhole(file_name);
        if (!content)
            return false;
        const Bytes data = bytesOf(*content);
        switch (path) {
        case DecodePath::wsq:
            kind_text = QStringLiteral("a WSQ image");
            // The form without a context publishes its decode reports at once.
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
        // PNG is the only path left by the condition above.
        default:
            kind_text = QStringLiteral("a PNG image");
            preview_work_bitmap = decodeWithQt(data, "PNG").picture;
            break;
        }
    } else {
        // Raw data are judged by the file's size, and read no further than the picture uses.
        const codec::WholeFileRead examined = codec::examine_file(nativeFileName(file_name).constData());
        // The size from examining the file, before anything is read: too large a file is refused
        // without reading.
        if (examined.ok() && examined.size > kLargestImageFile) {
            reportUnreadableImageFile(codec::ReadFailure::TooLarge, file_name);
            return false;
        }
        if (!examined.ok()) {
            reportUnreadableImageFile(examined.failure, file_name);
            return false;
        }
        const std::optional<QImage> picture =
            previewRawData(examined.size, filePartReader(file_name), width, height, kind, record_type, kind_text);
        // The size was known, so bytes that cannot be read count as a short read.
        if (!picture) {
            reportUnreadableImageFile(codec::ReadFailure::ShortRead, file_name);
            return false;
        }
        preview_work_bitmap = *picture;
    }
    if (preview_work_bitmap.isNull() && !kind_text.isEmpty())
        showLibraryError(QStringLiteral("Error: %1 cannot be read as %2.")
                             .arg(QFileInfo(file_name).fileName(), kind_text));
    // The file was read, so this gives true even when the picture is null.
    return true;
}

}  // namespace record_library
