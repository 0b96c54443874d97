/*
 * Opens Type-8 signature data. openType8File settles width, height and compression from the
 * request, a valid side file and, when asked, the file's size. It then reads the file within a
 * byte limit and passes the bytes to decodeType8Data. That function takes rows from
 * decodeType8Rows, which either points into the packed bytes or lets the Group 4 decoder build
 * rows, and spreads each bit into a grey byte; greyToImage then makes the RGB copy. Data that end
 * early are reported as a shortfall and never padded. The raw-image working variables are written
 * on the way: DetectCompression always, PaddedPixelCount once the size passes.
 */
#include "image_viewer/type8_converter.h"

#include "codec/bitonal/bitonal.h"
#include "codec/bitonal/group4.h"
#include "codec/checked_size.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <QDir>

namespace image_viewer {

namespace {

// Both bounds are inclusive: 1 and 4000 pass, 0 and 4001 do not.
bool sideInRange(int side) { return side >= kType8MinSide && side <= kType8MaxSide; }

// Whether not one line of a picture of that size decodes (empty data, or no Group 4 stream), as
// against a picture too large to be held, for which the decoder gives nothing either. The first
// line codes alone, so it is tried alone.
bool noGroup4Line(std::span<const std::uint8_t> data, int width, int height)
{
    // A size that cannot be held is not called a shortfall, so the empty rows reach openType8File
    // as NoPicture instead of DataShort.
    if (!codec::packed_byte_count(width, height))
        return false;
    std::vector<std::uint8_t> row;
    std::int32_t length = 0;
    // A height of 1 asks for the first line only; a length still 0 afterwards means the stream
    // gave not even that line.
    codec::g4_decompress_mem(data, width, 1, row, length);
    return length == 0;
}

}  // namespace

bool type8SizeAccepted(int width, int height) { return sideInRange(width) && sideInRange(height); }

QString type8SizeRefusalText()
{
    return QStringLiteral("Warning: width and height must be from %1 to %2").arg(kType8MinSide).arg(kType8MaxSide);
}

// Rounds the width up to whole bytes: 10 x 3 gives (17 / 8) * 8 * 3 = 48 pixels, that is 6 bytes
// of packed rows. A zero or negative side gives 0.
qint64 type8PaddedPixelCount(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (width + 7) / 8 * 8 * height;
}

// A file smaller than the packed bytes counts as Group 4 (1). For 10 x 3 the packed size is 6
// bytes, so a 5-byte file gives 1 and a 6-byte or larger one gives 0.
int detectType8Compression(qint64 fileSize, qint64 width, qint64 height)
{
    return fileSize < type8PaddedPixelCount(width, height) / 8 ? 1 : 0;
}

// A buffer shorter than width x height is refused so the row loop never reads past it; a null
// QImage (allocation refused) also yields a null result.
QImage greyToImage(const GreyPicture& grey)
{
    const int width = grey.width;
    const int height = grey.height;
    if (width <= 0 || height <= 0 ||
        grey.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Goes line by line through scanLine because QImage lines may carry padding, while grey rows
    // are exactly width bytes apart.
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* source = grey.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(source[x], source[x], source[x]);
    }
    return image;
}

// Any nonzero value becomes 0. For the 0/255 grey of decodeType8Data this is a plain swap, but
// other greys do not survive.
void invertType8Grey(std::vector<std::uint8_t>& grey)
{
    for (auto& value : grey)
        value = value == 0 ? 255 : 0;
}

Type8Rows decodeType8Rows(std::span<const std::uint8_t> data, const Type8OpenValues& values)
{
    Type8Rows decoded;
    const auto size = static_cast<qint64>(data.size());
    codec::init_bitonal_state();
    if (values.compression == 1) {
        codec::Group4Rows rows = codec::type8_g4_to_rows(codec::bitonal_state(), data, values.width, values.height);
        // Fewer lines than the picture, none at all included: the data end before it does.
        if (rows.rows.empty() ? noGroup4Line(data, values.width, values.height) : rows.lines < values.height) {
            // A Group 4 shortfall records only the lines reached: a 4000-line picture whose stream
            // stops after 1200 lines gives lines = 1200 and neededBytes 0.
            decoded.shortfall = Type8Shortfall{size, 0, rows.lines};
            return decoded;
        }
        decoded.decoded = std::move(rows.rows);
        decoded.rowBytes = rows.row_bytes;
        decoded.lines = rows.lines;
        decoded.setValue = rows.set_value;
        return decoded;
    }
    // Packed data need every padded row: 10 x 3 needs 6 bytes, so 5 bytes is a shortfall, while
    // bytes beyond the sixth are ignored.
    const qint64 needed = type8PaddedPixelCount(values.width, values.height) / 8;
    if (size < needed) {
        decoded.shortfall = Type8Shortfall{size, needed, 0};
        return decoded;
    }
    if (!codec::packed_byte_count(values.width, values.height))
        return decoded;
    // No copy is made: the rows point into `data`, so the caller's buffer must outlive the result;
    // rowBytes is the width rounded up to bytes.
    decoded.packed = data.data();
    decoded.rowBytes = static_cast<std::size_t>(values.width + 7) / 8;
    decoded.lines = values.height;
    decoded.setValue = codec::type8_raw_set_value(codec::bitonal_state());
    return decoded;
}

// Every row starts filled with the clear value, so rows past rows.lines stay clear. Bits are read
// leftmost first: x = 10 tests byte 1 with mask 0x80 >> 2 = 0x20.
Type8Decoded decodeType8Data(std::span<const std::uint8_t> data, const Type8OpenValues& values)
{
    Type8Decoded decoded;
    const Type8Rows rows = decodeType8Rows(data, values);
    decoded.shortfall = rows.shortfall;
    if (rows.empty())
        return decoded;
    const auto width = static_cast<std::size_t>(values.width);
    // Set and clear are complements: a setValue of 0 gives a clear value of 255.
    const auto clear = static_cast<std::uint8_t>(255 - rows.setValue);
    std::vector<std::uint8_t> grey(width * static_cast<std::size_t>(values.height), clear);
    for (std::size_t y = 0; y < static_cast<std::size_t>(rows.lines); ++y) {
        const std::uint8_t* row = rows.rows() + y * rows.rowBytes;
        std::uint8_t* out = grey.data() + y * width;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = (row[x >> 3] & (0x80u >> (x & 7))) ? rows.setValue : clear;
    }
    decoded.grey = {std::move(grey), values.width, values.height};
    return decoded;
}

// Lines end in CR LF. The size's source picks the middle wording; Group 4 reports the lines
// reached, while packed data report the bytes held against the bytes needed.
QString type8ShortfallText(const QString& dataFile, bool fromSideFile, const Type8OpenValues& values,
                           const Type8Shortfall& shortfall)
{
    const auto shown = [](const QString& name) { return QDir::toNativeSeparators(record_library::shownFileName(name)); };
    QString text = QStringLiteral("Error: Type-8 data file\r\n") + shown(dataFile) + QStringLiteral("\r\nis shorter than ");
    text += fromSideFile ? QStringLiteral("its side file\r\n") + shown(record_library::sideFileName(dataFile)) +
                               QStringLiteral("\r\nneeds: ")
                         : QStringLiteral("the width and height given need: ");
    const QString size = QStringLiteral("%1 x %2 pixels").arg(values.width).arg(values.height);
    if (values.compression == 1)
        return text + QStringLiteral("its %1 bytes of Group 4 data end after %2 of the %3 lines of %4.")
                          .arg(shortfall.fileBytes)
                          .arg(shortfall.lines)
                          .arg(values.height)
                          .arg(size);
    return text + QStringLiteral("it holds %1 bytes, and %2 of packed data need %3 bytes.")
                      .arg(shortfall.fileBytes)
                      .arg(size)
                      .arg(shortfall.neededBytes);
}

// A valid side file replaces all three given values, compression included. An invalid one is only
// flagged, and the given values stay in force.
Type8OpenResult openType8File(const Type8OpenRequest& request)
{
    Type8OpenResult result;
    result.used = request.given;
    record_library::RawImageWork& work = record_library::rawImageWork();
    work.DetectCompression = request.detectCompression;

    record_library::RawSideFile side;
    switch (record_library::readRawSideFile(request.fileName, side)) {
    case record_library::SideFileStatus::Valid:
        result.used = {side.compression, side.width, side.height};
        result.sideFileRead = true;
        break;
    case record_library::SideFileStatus::Invalid:
        result.sideFileInvalid = true;
        break;
    case record_library::SideFileStatus::Missing:
        break;
    }
    // Width is checked first, so a size wrong both ways reports WidthOutOfRange; neither check
    // opens the data file.
    if (!sideInRange(result.used.width)) {
        result.status = Type8OpenStatus::WidthOutOfRange;
        return result;
    }
    if (!sideInRange(result.used.height)) {
        result.status = Type8OpenStatus::HeightOutOfRange;
        return result;
    }
    const qint64 padded = type8PaddedPixelCount(result.used.width, result.used.height);
    work.PaddedPixelCount = static_cast<qint32>(padded);  // at most 4000 x 4000

    // One open, one look at what was opened: anything but a regular file is refused unread (a pipe
    // nobody writes to would block the window for good); a file too large is measured, not read.
    QByteArray bytes;
    const codec::WholeFileRead read = record_library::readWholeFile(request.fileName, bytes, kType8MaxFileBytes);
    // A TooLarge file still has its size measured, so it goes through detection and the
    // larger-than-expected flag before being refused. Any other failure stops here with fileSize
    // left at 0.
    if (!read.ok() && read.failure != codec::ReadFailure::TooLarge) {
        result.status = Type8OpenStatus::CannotRead;
        return result;
    }
    result.fileSize = read.size;
    // Detection looks only at the size, and it overrides a compression that came from the side
    // file.
    if (work.DetectCompression)
        result.used.compression = detectType8Compression(result.fileSize, result.used.width, result.used.height);
    // Compared with the packed size whatever the compression: 10 x 3 expects 6 bytes, so a 7-byte
    // file sets the flag.
    result.largerThanExpected = result.fileSize > padded / 8;
    if (!read.ok()) {
        result.status = Type8OpenStatus::CannotRead;
        return result;
    }
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    Type8Decoded decoded = decodeType8Data(data, result.used);
    if (decoded.shortfall) {
        result.shortfall = decoded.shortfall;
        result.status = Type8OpenStatus::DataShort;
        return result;
    }
    result.grey = std::move(decoded.grey);
    if (result.grey.empty()) {
        result.status = Type8OpenStatus::NoPicture;
        return result;
    }
    // Inversion happens before the RGB copy, so the returned grey and picture agree.
    if (request.invert)
        invertType8Grey(result.grey.pixels);
    result.picture = greyToImage(result.grey);
    result.status = result.picture.isNull() ? Type8OpenStatus::NoPicture : Type8OpenStatus::Opened;
    return result;
}

}  // namespace image_viewer
