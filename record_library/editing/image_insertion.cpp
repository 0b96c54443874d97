// Image record insertion: the image bytes are stored as they are, under the compression they are
// declared as (JPEG 2000 as lossless exactly when its data is). Sizes come from the
// decoded data; data that does not decode as its declared format, a compression no one knows, a
// format the record type cannot hold, a colour picture for a grey-only type, raw data its record
// would not show as given, or an image in a record that cannot say how it is compressed is refused
// before anything changes.

#include "record_library/editing/edit_support.h"
#include "record_library/editing/record_editing.h"
#include "record_library/images/image_file_read.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/raw_file_parts.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/images/toolkit_pictures.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/parser.h"

#include "codec/bitonal/group4.h"
#include "codec/checked_size.h"
#include "codec/image_file.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/jpeg/jpegl.h"
#include "codec/wsq/wsq.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <limits>
#include <optional>

namespace record_library {

namespace {

// A compression text as the insertion takes it: the number or the name, "WSQ" for "WSQ20".
const CompressionCode* compressionOf(const QByteArray& text)
{
    return greyCompressionCode(codeText(text), CodeSpelling::number_or_name, true);
}

QByteArray nameOf(const CompressionCode& code) { return QByteArray(code.name.data(), static_cast<qsizetype>(code.name.size())); }

void refuse(const QString& message)
{
    showLibraryError(message);
}

bool isBitonalType(std::int32_t record_type)
{
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    return facts && facts->bitonal;
}

// A number of components in words.
QString componentsText(std::int32_t components)
{
    return components == 3 ? QStringLiteral("three colour components")
                           : QStringLiteral("%1 components").arg(components);
}

QString greySamplesText(std::int32_t bits) { return QStringLiteral("%1-bit grey samples").arg(bits); }

// What samples of this many components and bits store beyond 8-bit grey, in words, as a code stream's
// headers give them; empty for one component of up to 8 bits.
QString beyondEightBitGrey(std::int32_t components, std::int32_t bits)
{
    if (components > 1)
        return componentsText(components);
    return bits > 8 ? greySamplesText(bits) : QString();
}

// What a picture the toolkit read stores that an 8-bit grey record cannot hold, in words ("three
// colour components"); empty for 8-bit grey samples or a palette of greys.
QString notEightBitGrey(const QImage& picture, const CompressionCode& compression, std::span<const std::uint8_t> data)
{
    switch (picture.format()) {
    case QImage::Format_Grayscale8: return {};
    case QImage::Format_Grayscale16: return greySamplesText(16);
    default: break;
    }
    if (picture.colorCount() > 0) {
        const QList<QRgb> palette = picture.colorTable();
        const bool colours = std::any_of(palette.begin(), palette.end(), [](QRgb colour) {
            return qRed(colour) != qGreen(colour) || qGreen(colour) != qBlue(colour);
        });
        return colours ? QStringLiteral("a palette of colours") : QString();
    }
    // The toolkit reads every JPEG of more than one component (three, as good as always) and the
    // PNG colour types with alpha into the same formats: the file's own header tells them apart.
    if (compression.path != DecodePath::png)
        return componentsText(3);
    switch (codec::png_colour_type(data)) {
    case 0: return QStringLiteral("grey samples and a transparent value");
    case 3: return QStringLiteral("a palette with transparent values");
    case 4: return QStringLiteral("a grey component and an alpha channel");
    case 6: return componentsText(3) + QStringLiteral(" and an alpha channel");
    default: return componentsText(3);
    }
}

struct Measured {
    std::int32_t width = 0;
    std::int32_t height = 0;
    QString not_eight_bit_grey;  // empty: 8-bit grey samples
};

// Size of the picture the data holds, and what it stores beyond 8-bit grey, by decoding it
// (lossless JPEG and JPEG 2000 by their headers); nothing when it does not decode as declared.
std::optional<Measured> measure(const CompressionCode& compression, const std::uint8_t* data, std::int64_t length)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    QString stored;
    switch (compression.path) {
    case DecodePath::wsq: {
        std::vector<std::uint8_t> pixels;
        std::int32_t ppi = -1;
        std::optional<std::string> comment;
        if (codec::wsq_decode_image(data, static_cast<std::int32_t>(length), pixels, width, height, ppi, comment) != 1)
            return std::nullopt;
        break;
    }
    case DecodePath::jpeg:
    case DecodePath::png: {
        const QImage picture = record_library::readToolkitPicture({data, static_cast<std::size_t>(length)},
                                                                  compression.path == DecodePath::png ? "png" : "jpeg");
        if (!picture.isNull()) {
            width = picture.width();
            height = picture.height();
            stored = notEightBitGrey(picture, compression, {data, static_cast<std::size_t>(length)});
        } else if (compression.path == DecodePath::jpeg && compression.lossless) {
            // Lossless JPEG (SOF3), which the toolkit's JPEG reader does not take: its frame header
            // gives the size, the components and their sample precision.
            std::optional<codec::FrameHeaderJpegl> frame;
            if (codec::jpegl_read_frame(data, static_cast<std::int32_t>(length), frame) != 1)
                return std::nullopt;
            width = frame->x;
            height = frame->y;
            stored = beyondEightBitGrey(frame->components, frame->precision);
        } else {
            return std::nullopt;
        }
        break;
    }
    case DecodePath::jpeg2000: {
        codec::Jpeg2000Facts facts;
        if (codec::jpeg2000_read_facts({data, static_cast<std::size_t>(length)}, facts, "jp2") != 1)
            return std::nullopt;
        width = facts.width;
        height = facts.height;
        stored = beyondEightBitGrey(facts.components, facts.bits);
        break;
    }
    default:
        return std::nullopt;
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Measured{width, height, stored};
}

// JPEG 2000 data, whichever of the two it is said to be, is stored as lossless where its packet
// headers show every code-block whole under the reversible transform, else (and where that cannot
// be told) as lossy: a receiver takes "lossless" at its word.
const CompressionCode& storedCompression(const CompressionCode& declared, const std::uint8_t* data,
                                         std::int64_t length)
{
    if (declared.path != DecodePath::jpeg2000)
        return declared;
    const std::optional<bool> whole = codec::jpeg2000_lossless({data, static_cast<std::size_t>(length)});
    const CompressionCode* stored = greyCompressionCode(whole.value_or(false) ? 5 : 4);
    return stored ? *stored : declared;
}

QString notDecodedMessage(const CompressionCode& compression)
{
    switch (compression.path) {
    case DecodePath::wsq: return QStringLiteral("Error: image data is not a valid WSQ image.");
    case DecodePath::jpeg: return QStringLiteral("Error: image data is not a valid JPEG image.");
    case DecodePath::jpeg2000: return QStringLiteral("Error: image data is not a valid JPEG 2000 (JP2) image.");
    case DecodePath::png: return QStringLiteral("Error: image data is not a valid PNG image.");
    default: return {};
    }
}

const QString kRawSizeMessage = QStringLiteral("Error: raw image data needs a width and a height above 0.");

// Types 5, 6 and 8 hold packed bits (0) or Group 4 (1) of the given size, nothing else.
bool checkBitonalData(std::int32_t record_type, const std::uint8_t* data, std::int64_t length,
                      const QByteArray& compression_name, std::int32_t code, std::int32_t width, std::int32_t height)
{
    if ((code != 0 && code != 1) || (!compression_name.isEmpty() && compression_name != "NONE")) {
        refuse(QStringLiteral("Error: Type-%1 record holds only packed (0) or Group 4 (1) binary image data.")
                   .arg(record_type));
        return false;
    }
    if (width <= 0 || height <= 0) {
        refuse(kRawSizeMessage);
        return false;
    }
    const std::span<const std::uint8_t> bytes(data, static_cast<std::size_t>(length));
    if (code == 0) {
        // Packed rows of exactly the size: other counts would show another picture, or a part of it.
        const auto needed = codec::packed_byte_count(width, height);
        if (!needed || length != *needed) {
            refuse(QString::fromStdString(shortDataMessage("Type-" + std::to_string(record_type),
                                                           static_cast<std::size_t>(length), needed.value_or(0),
                                                           width, height)));
            return false;
        }
        return true;
    }
    // Exactly the picture's rows: packed rows read as Group 4 often decode to a few white lines.
    const codec::Group4Fit fit = codec::g4_fit(bytes, width, height);
    const QString why = [&] {
        switch (fit.kind) {
        case codec::Group4Fit::Kind::exact: return QString();
        case codec::Group4Fit::Kind::ends_early:
            return QStringLiteral("its stream ends after %1 of the %2 rows").arg(fit.lines).arg(height);
        case codec::Group4Fit::Kind::invalid_code:
            return QStringLiteral("it holds no valid Group 4 code after %1 of the %2 rows").arg(fit.lines).arg(height);
        case codec::Group4Fit::Kind::rows_left_over:
            return QStringLiteral("it holds more than %1 rows").arg(height);
        }
        return QString();
    }();
    if (!why.isEmpty()) {
        refuse(QStringLiteral("Error: image data is not a Group 4 picture of %1 x %2: %3.")
                   .arg(width)
                   .arg(height)
                   .arg(why));
        return false;
    }
    return true;
}

std::int32_t dispatchBuilder(std::int32_t record_type, std::int32_t idc, const std::uint8_t* data, std::int64_t length,
                             const QByteArray& name, std::int32_t code, std::int32_t width, std::int32_t height)
{
    switch (record_type) {
    case 3: return buildType3Record(idc, data, length, code, width, height);
    case 4: return buildType4Record(idc, data, length, code, width, height);
    case 5: return buildType5Record(idc, data, length, code, width, height);
    case 6: return buildType6Record(idc, data, length, code, width, height);
    case 7: return buildType7Record(idc, data, length, code, width, height);
    case 8: return buildType8Record(idc, data, length, code, width, height);
    case 10: return buildType10Record(idc, data, length, name, width, height);
    case 13: return buildType13Record(idc, data, length, name, width, height);
    case 14: return buildType14Record(idc, data, length, name, width, height);
    case 15: return buildType15Record(idc, data, length, name, width, height);
    case 16: return buildType16Record(idc, data, length, name, width, height);
    case 17: return buildType17Record(idc, data, length, name, width, height);
    case 99: return buildType99Record(idc, data, length, name, width, height);
    default: return kEditRefused;
    }
}

}  // namespace

std::int32_t insertImageRecord(std::int32_t record_type, std::int32_t idc, const std::uint8_t* image_data,
                               std::int64_t image_data_length, const QByteArray& compression_name,
                               std::int32_t compression_code, std::int32_t width, std::int32_t height)
{
    if (!requireLoadedFile())
        return kEditRefused;
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    if (!facts || !facts->has_picture) {
        // The types read into objects without a picture (1, 2, 9) are told why.
        const bool read_without_picture = facts && (record_type == 1 || facts->has_record_list);
        refuse(read_without_picture ? QStringLiteral("Error: Type-%1 cannot contain binary data field").arg(record_type)
                                    : QStringLiteral("Error: Type-%1 record is not supported").arg(record_type));
        return kEditRefused;
    }
    if (!image_data || image_data_length <= 0) {
        if (image_data && image_data_length < 0)
            image_data_length = 0;
        if (!image_data)
            return dispatchBuilder(record_type, idc, nullptr, 0, compression_name, 0, 0, 0);
    }
    if (!facts->image_format_fields && image_data_length > 0) {
        // Nothing would tell how to decode the bytes: a record that can never show its picture.
        refuse(QStringLiteral("Error: a Type-%1 record has no fields for an image's size and compression; an image "
                              "inserted into it could not be shown.")
                   .arg(record_type));
        return kEditRefused;
    }
    if (image_data_length > std::numeric_limits<std::int32_t>::max()) {
        refuse(QStringLiteral("Error: the changed NIST file would exceed the largest file size (2 GB)."));
        return kEditRefused;
    }

    if (isBitonalType(record_type)) {
        if (!checkBitonalData(record_type, image_data, image_data_length, compression_name, compression_code, width,
                              height))
            return kEditRefused;
        return dispatchBuilder(record_type, idc, image_data, image_data_length, {}, compression_code, width, height);
    }

    const QByteArray text = compression_code != -1 ? QByteArray::number(compression_code) : compression_name;
    const CompressionCode* compression = compressionOf(text);
    if (!compression) {
        refuse(QStringLiteral("Error: grayscale compression algorithm is unknown"));
        return kEditRefused;
    }
    if (compression->path == DecodePath::raw) {
        if (width <= 0 || height <= 0) {
            refuse(kRawSizeMessage);
            return kEditRefused;
        }
        // Too few bytes for the size, or (Type-10) a count that is neither grey nor colour planes.
        const QString unshown = rawPictureError(
            record_type, {image_data, static_cast<std::size_t>(image_data_length)}, width, height);
        if (!unshown.isEmpty()) {
            refuse(unshown);
            return kEditRefused;
        }
    } else {
        const auto size = measure(*compression, image_data, image_data_length);
        if (!size) {
            refuse(notDecodedMessage(*compression));
            return kEditRefused;
        }
        if (!size->not_eight_bit_grey.isEmpty() && facts->grey_pictures_only) {
            refuse(QStringLiteral("Error: a Type-%1 record holds 8-bit grey pictures of one component only; this "
                                  "picture is stored with %2 and cannot be inserted into it.")
                       .arg(record_type)
                       .arg(size->not_eight_bit_grey));
            return kEditRefused;
        }
        width = size->width;
        height = size->height;
        compression = &storedCompression(*compression, image_data, image_data_length);
    }
    return dispatchBuilder(record_type, idc, image_data, image_data_length, nameOf(*compression), compression->number,
                           width, height);
}

std::int32_t insertImageRecordFromFile(std::int32_t record_type, std::int32_t idc, const QString& file_name)
{
    if (!requireLoadedFile())
        return kEditRefused;
    RecordLibrary& lib = library();
    std::int32_t result = kEditRefused;
    // A number that is no record type goes on too, to be refused as not supported.
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    if (file_name.isEmpty() && (!facts || facts->library_inserts_without_file)) {
        result = insertImageRecord(record_type, idc, nullptr, 0, {}, 0, 0, 0);
        editingState().inserted_record_idc = result;
        return result;
    }
    const std::optional<QByteArray> content = readImageFileWhole(file_name);
    if (!content)
        return kEditRefused;
    lib.file_data.assign(content->begin(), content->end());
    lib.file_size = static_cast<std::int64_t>(lib.file_data.size());
    lib.file_data.push_back(0);

    const CompressionCode* declared = compressionCodeOfFile(file_name);
    if (const QString refusal = uninsertableFileMessage(file_name); !refusal.isEmpty()) {
        refuse(refusal);
        return kEditRefused;
    }
    if (isBitonalType(record_type) && declared) {
        refuse(QStringLiteral("Error: Type-%1 record holds only packed (0) or Group 4 (1) binary image data.")
                   .arg(record_type));
        return kEditRefused;
    }
    // Any other extension: raw data.
    const CompressionCode& compression = declared ? *declared : *greyCompressionCode(0);
    result = insertImageRecord(record_type, idc, lib.file_data.data(), lib.file_size, nameOf(compression),
                               isBitonalType(record_type) ? compression.number : -1, 0, 0);
    editingState().inserted_record_idc = result;
    return result;
}

std::int32_t insertBinaryImageFile(std::int32_t record_type, std::int32_t idc, const QString& file_name,
                                   std::int32_t compression_code, std::int32_t width, std::int32_t height)
{
    if (!requireLoadedFile())
        return kEditRefused;
    const codec::WholeFileRead examined = codec::examine_file(nativeFileName(file_name).constData());
    const std::int64_t longest = longestGroup4Stream(width, height);
    const bool padded_group4 = examined.ok() && compression_code == 1 && width > 0 && height > 0 &&
                               examined.size > longest && examined.size <= kLargestImageFile;
    std::optional<QByteArray> content;
    if (!padded_group4) {
        content = readImageFileWhole(file_name);
    } else {
        content = filePartReader(file_name)(0, longest);
        if (content->size() < longest) {
            reportUnreadableImageFile(codec::ReadFailure::ShortRead, file_name);
            return kEditRefused;
        }
        // Only a stream of the size is stored; with it, bytes after it that are not padding would
        // be dropped unseen, and all of them kept could never be shown.
        const std::span<const std::uint8_t> stream(reinterpret_cast<const std::uint8_t*>(content->constData()),
                                                   static_cast<std::size_t>(content->size()));
        const std::optional<bool> padding = codec::g4_fit(stream, width, height).kind == codec::Group4Fit::Kind::exact
                                                ? zerosToTheEnd(file_name, longest, examined.size)
                                                : true;  // refused below as no picture of the size
        if (!padding) {
            reportUnreadableImageFile(codec::ReadFailure::ShortRead, file_name);
            return kEditRefused;
        }
        if (!*padding) {
            refuse(QStringLiteral("Error: the file holds %1 bytes, but a Group 4 picture of %2 x %3 takes at most %4; "
                                  "the bytes after them are not all 0 and would be stored but never shown.")
                       .arg(examined.size)
                       .arg(width)
                       .arg(height)
                       .arg(longest));
            return kEditRefused;
        }
    }
    if (!content)
        return kEditRefused;
    return insertImageRecord(record_type, idc, reinterpret_cast<const std::uint8_t*>(content->constData()),
                             content->size(), QByteArray(), compression_code, width, height);
}

QString uninsertableFileMessage(const QString& file_name)
{
    // A bare code stream: no record type declares it, and stored raw it would be lost.
    if (QFileInfo(file_name).suffix().compare(QLatin1String("jpc"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Error: JPEG 2000 code stream files (.jpc) cannot be inserted; "
                              "convert the image to .jp2 first.");
    return {};
}

std::int32_t insertedRecordIdc()
{
    return editingState().inserted_record_idc;
}

}  // namespace record_library
