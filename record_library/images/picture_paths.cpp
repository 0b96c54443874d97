/*
 * Decodes record image data into RGB888 QImage pictures held in DecodedPicture, together with a
 * bit depth and any error or warning text. The formats are raw grey, planar and interleaved RGB,
 * WSQ, JPEG and lossless JPEG, JPEG 2000, packed bitonal rows and Group 4. Most paths check the
 * byte count against the size first, then fill a picture from newPicture band by band through
 * runInRowBands. The overloads that take no context decode with defaultPictureContext and then
 * publish the WSQ and JPEG 2000 size facts into the library's last-decode state. The context
 * overloads leave that state to their caller.
 */
#include "record_library/images/picture_paths.h"

#include "codec/bitonal/bitonal.h"
#include "codec/bitonal/group4.h"
#include "codec/checked_size.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/jpeg/jpegl_decoder.h"
#include "codec/wsq/wsq.h"
#include "record_library/images/picture_depth.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/toolkit_pictures.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace record_library {

namespace {

std::string sizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

DecodedPicture failed(std::string message)
{
    DecodedPicture result;
    result.error = std::move(message);
    return result;
}

std::string badSizeMessage(std::string_view record_label, std::int64_t width, std::int64_t height)
{
    return "Error: " + std::string(record_label) + " record image size " + sizeText(width, height) +
           " is not a picture that can be shown.";
}

}  // namespace

// Example: label "Type-4", 1000 bytes, 100 x 100 needing 10000 gives "Error: Type-4 record image
// data holds 1000 bytes, but a picture of 100 x 100 pixels needs 10000.".
std::string shortDataMessage(std::string_view record_label, std::size_t have, std::int64_t need,
                             std::int64_t width, std::int64_t height)
{
    return "Error: " + std::string(record_label) + " record image data holds " + std::to_string(have) +
           " bytes, but a picture of " + sizeText(width, height) + " pixels needs " + std::to_string(need) + ".";
}

LastDecode& lastDecode() { return library().last_decode; }

std::int64_t dimensionFromText(std::string_view text)
{
    // Ten digits at most keeps the value inside int64; empty text, longer text or any non-digit
    // gives 0, and "0042" gives 42.
    if (text.empty() || text.size() > 10)
        return 0;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

namespace {

// A grey row as RGB triples: four bytes of the grey value per pixel, each store overlapping the
// next pixel's first byte, so the row goes out in one pass without shuffles.
void expandGreyRow(const std::uint8_t* in, std::uint8_t* out, int width)
{
    // Multiplying by 0x01010101 repeats the byte in all four bytes of the word, so 0x7F gives
    // 0x7F7F7F7F.
    static const auto repeated = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t value = 0; value < 256; ++value)
            table[value] = value * 0x01010101u;
        return table;
    }();
    if (width <= 0)
        return;
    int x = 0;
    // Each pixel but the last stores 4 bytes, the fourth overwritten by the next pixel; the last
    // stores 3 so no write passes the row's 3 * width bytes.
    for (; x + 1 < width; ++x)
        std::memcpy(out + 3 * x, &repeated[in[x]], 4);
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
}

// A new RGB888 picture of that size (null when it cannot be had). Memory the process has not used
// before comes in large pages for a large picture: every row is written at once, and a fault per
// small page costs more than the writing (several times more when rows are written on many threads).
QImage newPicture(std::int64_t width, std::int64_t height)
{
    // A failed allocation leaves the QImage null, which every caller here tests.
    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
#if defined(__linux__)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(picture.constBits());
    // Only whole 2 MiB pages inside the buffer are advised: first rounds the start up and end
    // rounds the buffer's end down, so a buffer holding no aligned page gets no call.
    const auto first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (start + static_cast<std::uintptr_t>(picture.sizeInBytes())) & ~(kLargePage - 1);
    if (!picture.isNull() && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
    return picture;
}

}  // namespace

// stride is the byte distance between source rows and may exceed width, as with the padded Type 6
// rows.
QImage greyPicture(const std::uint8_t* grey, int width, int height, std::int64_t stride)
{
    QImage picture = newPicture(width, height);
    if (picture.isNull())
        return {};
    // bits() once: scanLine() on a non-const picture checks for sharing on every call.
    std::uint8_t* bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    // Each band writes only its rows first to end - 1, so no two bands share an output row.
    runInRowBands(width, height, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y)
            expandGreyRow(grey + y * stride, bits + y * pitch, width);
    });
    return picture;
}

// Eight pixels of a byte at a time from a table of their RGB triples.
QImage bitonalPicture(const std::uint8_t* rows, std::size_t row_bytes, std::int64_t lines, std::uint8_t set,
                      int width, int height)
{
    QImage picture = newPicture(width, height);
    if (picture.isNull())
        return {};
    const auto clear = static_cast<std::uint8_t>(255 - set);
    // triples[b] holds the 8 RGB pixels of byte b, most significant bit first: a set bit takes set
    // and a clear bit 255 - set, so set 0 gives black on white.
    std::array<std::array<std::uint8_t, 24>, 256> triples{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        for (std::size_t bit = 0; bit < 8; ++bit)
            std::fill_n(triples[byte].begin() + 3 * bit, 3, (byte & (0x80u >> bit)) ? set : clear);
    std::uint8_t* bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    const auto row_pixels = static_cast<std::size_t>(width);
    runInRowBands(width, height, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            std::uint8_t* out = bits + y * pitch;
            // Rows past the decoded line count are filled with the clear value, so fewer decoded
            // lines still give a whole picture.
            if (y >= lines) {
                std::memset(out, clear, 3 * row_pixels);
                continue;
            }
            const std::uint8_t* row = rows + static_cast<std::size_t>(y) * row_bytes;
            const std::size_t whole = row_pixels / 8;
            for (std::size_t b = 0; b < whole; ++b)
                std::memcpy(out + 24 * b, triples[row[b]].data(), 24);
            // For a width that is no multiple of 8, only rest pixels come from the last byte:
            // width 13 copies one byte whole and then 15 bytes, that is 5 pixels, of the next.
            if (const std::size_t rest = row_pixels % 8)
                std::memcpy(out + 24 * whole, triples[row[whole]].data(), 3 * rest);
        }
    });
    return picture;
}

DecodedPicture decodeRawGrey(Bytes data, std::int64_t width, std::int64_t height, std::string_view record_label)
{
    // image_byte_count gives no value for a size it cannot use, which ends at the bad-size
    // message; short data is refused before any picture is made.
    const auto need = codec::image_byte_count(width, height);
    if (!need)
        return failed(badSizeMessage(record_label, width, height));
    if (static_cast<std::int64_t>(data.size()) < *need)
        return failed(shortDataMessage(record_label, data.size(), *need, width, height));
    DecodedPicture result;
    // The stride equals the width because raw grey rows carry no padding.
    result.picture = greyPicture(data.data(), static_cast<int>(width), static_cast<int>(height), width);
    result.bit_depth = 8;
    return result;
}

DecodedPicture decodeRawColourPlanes(Bytes data, std::int64_t width, std::int64_t height,
                                     std::string_view record_label)
{
    const auto need = codec::image_byte_count(width, height, 3);
    if (!need)
        return failed(badSizeMessage(record_label, width, height));
    if (static_cast<std::int64_t>(data.size()) < *need)
        return failed(shortDataMessage(record_label, data.size(), *need, width, height));
    // The data holds three whole planes, red then green then blue, each width * height bytes, and
    // row y of each plane starts y * width bytes into it.
    const std::int64_t plane = width * height;
    QImage picture = newPicture(width, height);
    if (picture.isNull())
        return failed(badSizeMessage(record_label, width, height));
    std::uint8_t* bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    runInRowBands(width, height, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            std::uint8_t* out = bits + y * pitch;
            const std::uint8_t* red = data.data() + y * width;
            const std::uint8_t* green = red + plane;
            const std::uint8_t* blue = green + plane;
            for (std::int64_t x = 0; x < width; ++x) {
                out[3 * x] = red[x];
                out[3 * x + 1] = green[x];
                out[3 * x + 2] = blue[x];
            }
        }
    });
    DecodedPicture result;
    result.picture = std::move(picture);
    result.bit_depth = 24;
    return result;
}

DecodedPicture decodeRawRgb(Bytes data, std::int64_t width, std::int64_t height, std::string_view record_label)
{
    const auto need = codec::image_byte_count(width, height, 3);
    if (!need)
        return failed(badSizeMessage(record_label, width, height));
    if (static_cast<std::int64_t>(data.size()) < *need)
        return failed(shortDataMessage(record_label, data.size(), *need, width, height));
    QImage picture = newPicture(width, height);
    if (picture.isNull())
        return failed(badSizeMessage(record_label, width, height));
    std::uint8_t* bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    // Source rows are packed at 3 * width bytes while picture rows may be padded to bytesPerLine,
    // hence one copy per row.
    const auto row_bytes = static_cast<std::size_t>(3 * width);
    runInRowBands(width, height, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y)
            std::memcpy(bits + y * pitch, data.data() + y * 3 * width, row_bytes);
    });
    DecodedPicture result;
    result.picture = std::move(picture);
    result.bit_depth = 24;
    return result;
}

DecodedPicture decodeWithQt(Bytes data, const char* format)
{
    DecodedPicture result;
    // The format name is lower-cased before reading, and a null image returns the result with no
    // picture and no message set here.
    const QImage image = readToolkitPicture(data, QByteArray(format).toLower());
    if (image.isNull())
        return result;
    // The reader's format follows what the data stores, as it does for a file.
    result.bit_depth = readPictureBitDepth(image);
    // A picture already in RGB888 is kept as read, and any other format is converted.
    result.picture = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    return result;
}

PictureContext defaultPictureContext()
{
    // init_bitonal_state runs on every call, before the state's address goes into the context.
    codec::init_bitonal_state();
    return PictureContext{&codec::wsq_decoder_state(), &codec::bitonal_state(), 1};
}

void publishDecodeReports(const DecodedPicture& decoded)
{
    auto& last = lastDecode();
    // Only reports that are present are copied; a failed WSQ decode still carries a report, so its
    // unset values replace the previous ones.
    if (const auto& wsq = decoded.wsq_report) {
        if (wsq->facts)
            codec::note_wsq_decode(*wsq->facts);
        last.decoded_wsq_width = wsq->width;
        last.decoded_wsq_height = wsq->height;
        last.decoded_wsq_ppi = wsq->ppi;
        last.decoded_wsq_comment = wsq->comment;
    }
    if (const auto& jp2 = decoded.jpeg2000_report) {
        last.decoded_jp2_width = jp2->width;
        last.decoded_jp2_height = jp2->height;
    }
}

DecodedPicture decodeWsq(Bytes data)
{
    // Decoding comes before publishing, so lastDecode describes this stream even when it failed.
    DecodedPicture result = decodeWsq(defaultPictureContext(), data);
    publishDecodeReports(result);
    return result;
}

DecodedPicture decodeWsq(const PictureContext& context, Bytes data)
{
    DecodedPicture result;
    result.bit_depth = 8;
    // The report is made before any check, so every return carries one.
    auto& report = result.wsq_report.emplace();
    // An oversized buffer clears the last values but leaves the codec settings as they were.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return result;
    std::vector<std::uint8_t> own_pixels;
    // Pixels go into the context's buffer when it supplies one, so repeated decodes can reuse that
    // storage; otherwise they go into a local vector.
    std::vector<std::uint8_t>& pixels = context.wsq_pixels ? *context.wsq_pixels : own_pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t ppi = -1;
    std::optional<std::string> comment;  // empty for every stream, so no comment carries over
    // report.facts.emplace() hands the codec an empty facts object to fill for this stream.
    const std::int32_t status = codec::wsq_decode_image(*context.wsq, report.facts.emplace(), data.data(),
                                                        static_cast<std::int32_t>(data.size()), pixels, width,
                                                        height, ppi, comment);
    // A negative status is a failure: the report keeps its initial size fields and the picture
    // stays null.
    if (status < 0)
        return result;
    const auto need = codec::image_byte_count(width, height);
    // A size that image_byte_count refuses, or fewer pixels than width * height, also leaves the
    // picture null.
    if (!need || static_cast<std::int64_t>(pixels.size()) < *need)
        return result;
    report.width = width;
    report.height = height;
    report.ppi = ppi;
    report.comment = QByteArray::fromStdString(comment.value_or(std::string()));
    result.picture = greyPicture(pixels.data(), width, height, width);
    result.ppi = ppi;
    result.bit_depth = 8;
    result.wsq_comment = comment.value_or(std::string());
    return result;
}

DecodedPicture decodeJpeg2000(Bytes data)
{
    DecodedPicture result = decodeJpeg2000(defaultPictureContext(), data);
    publishDecodeReports(result);
    return result;
}

DecodedPicture decodeJpeg2000(const PictureContext& context, Bytes data)
{
    return decodeJpeg2000(context, data, codec::jpeg2000_format_of(data));
}

DecodedPicture decodeJpeg2000(const PictureContext& context, Bytes data, std::string_view format)
{
    // The rows the decoding process wrote are the picture's: nothing is copied.
    codec::Jpeg2000Rows decoded = codec::jpeg2000_decode_rows(data, format, context.jpeg2000_threads);
    DecodedPicture result;
    // The report is set before the empty check, so a failed decode also publishes its width and
    // height.
    result.jpeg2000_report = Jpeg2000DecodeReport{decoded.width, decoded.height};
    if (decoded.rows.empty())
        return result;
    result.picture = pictureOverRows(std::move(decoded.rows), decoded.width, decoded.height, QImage::Format_RGB888);
    if (result.picture.isNull())
        return result;
    // The components the stream stores, not what their pixels hold.
    const bool grey = decoded.facts.components == 1;
    // One component with 1-bit samples gives 1, one component otherwise 8, and more components 24;
    // alpha is never reported.
    result.bit_depth = bitDepth(grey && decoded.facts.bits == 1, false, grey);
    return result;
}

DecodedPicture decodeJpeg(Bytes data)
{
    // The length is clamped to int32 only for the signature check; a lossless stream longer than
    // that is refused below.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(data.size(), std::numeric_limits<std::int32_t>::max()));
    if (!codec::is_jpegl_stream(data.data(), length))
        return decodeWithQt(data, "jpeg");
    // Qt's reader lacks the lossless process: our own decoder, samples shown in 8 bits.
    codec::JpeglDecoded image;
    if (length != static_cast<std::int64_t>(data.size()) || codec::jpegl_decode_mem(image, data.data(), length) != 0)
        return {};
    const std::vector<std::uint8_t> bytes = codec::jpegl_samples_to_8_bits(image);
    // Three or more components go through the planar path, which checks the 8-bit samples against
    // width * height * 3; fewer are expanded as grey.
    if (image.components >= 3)
        return decodeRawColourPlanes(bytes, image.width, image.height, "JPEG");
    DecodedPicture result;
    result.picture = greyPicture(bytes.data(), image.width, image.height, image.width);
    result.bit_depth = 8;
    return result;
}

DecodedPicture decodeBinary(Bytes data, std::int64_t width, std::int64_t height, BinaryKind kind,
                            std::string_view record_label)
{
    return decodeBinary(defaultPictureContext(), data, width, height, kind, record_label);
}

DecodedPicture decodeBinary(const PictureContext& context, Bytes data, std::int64_t width, std::int64_t height,
                            BinaryKind kind, std::string_view record_label)
{
    // A size that packed_byte_count refuses ends at the bad-size message before any data is looked
    // at.
    const auto packed = codec::packed_byte_count(width, height);
    if (!packed)
        return failed(badSizeMessage(record_label, width, height));
    // Other writers store a signature uncompressed as one grey or three RGB bytes per pixel; only
    // the size tells them from packed rows, which keep the packed reading when the sizes agree.
    if (kind == BinaryKind::type8_packed && static_cast<std::int64_t>(data.size()) != *packed) {
        // Example: for 100 x 50, 5000 bytes are read as grey and 15000 as RGB, but only when that
        // count differs from the packed size.
        if (static_cast<std::int64_t>(data.size()) == width * height)
            return decodeRawGrey(data, width, height, record_label);
        if (static_cast<std::int64_t>(data.size()) == 3 * width * height)
            return decodeRawRgb(data, width, height, record_label);
    }
    DecodedPicture result;
    // Group 4 that codes exactly the picture may take more bytes than its packed rows (noise).
    const auto exactGroup4 = [&] {
        return kind == BinaryKind::group4 &&
               codec::g4_fit(data, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)).kind ==
                   codec::Group4Fit::Kind::exact;
    };
    // Oversized data only sets a warning and decoding goes on; the warning stays even when a later
    // check sets an error.
    if (static_cast<std::int64_t>(data.size()) > *packed && !exactGroup4()) {
        result.warning = "Error: " + std::string(record_label) +
                         " byte array size larger than expected.\r\nMost probably image width or height should be "
                         "bigger than currently set.";
    }
    // A Group 4 field holding a TIFF file is refused by its byte-order header, checked in
    // looksLikeTiff.
    if (kind == BinaryKind::group4 && looksLikeTiff(data)) {
        result.error = "Error: " + std::string(record_label) +
                       " record image data is a TIFF file, not CCITT Group 4 data; it cannot be shown.";
        return result;
    }
    // Group 4 is exempt because compressed data may be shorter than its packed rows.
    if (kind != BinaryKind::group4 && static_cast<std::int64_t>(data.size()) < *packed) {
        result.error = shortDataMessage(record_label, data.size(), *packed, width, height);
        return result;
    }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    const std::string undecodable =
        "Error: " + std::string(record_label) + " record binary image data could not be decoded.";
    if (kind == BinaryKind::group4) {
        // The decoded rows straight into the picture: a picture at the size cap keeps its 32 MB of
        // rows beside the picture, not a 256 MB grey copy as well.
        const codec::Group4Rows decoded = codec::type8_g4_to_rows(*context.bitonal, data, w, h);
        // Empty rows from the codec, or a picture that cannot be allocated, end with the
        // undecodable message.
        result.picture = decoded.rows.empty() ? QImage()
                                              : bitonalPicture(decoded.rows.data(), decoded.row_bytes, decoded.lines,
                                                               decoded.set_value, w, h);
        if (result.picture.isNull()) {
            result.error = undecodable;
            return result;
        }
        result.bit_depth = 1;
        return result;
    }
    std::vector<std::uint8_t> grey;
    std::int64_t stride = width;
    switch (kind) {
    case BinaryKind::type6_packed:
        grey = codec::type6_raw_to_gray(*context.bitonal, data, w, h);
        // Type 6 rows come out padded to a multiple of 8 pixels, so width 13 gives stride 16.
        stride = (width + 7) / 8 * 8;
        break;
    case BinaryKind::type8_packed:
        grey = codec::type8_raw_to_gray(*context.bitonal, data, w, h);
        break;
    case BinaryKind::group4:
        break;
    }
    // The last row needs only width bytes, hence (height - 1) * stride + width: 10 rows of width
    // 13 at stride 16 need 157.
    if (static_cast<std::int64_t>(grey.size()) < (height - 1) * stride + width) {
        result.error = undecodable;
        return result;
    }
    result.picture = greyPicture(grey.data(), w, h, stride);
    result.bit_depth = 1;
    return result;
}

void setPixelsPerInch(QImage& picture, double horizontal, double vertical)
{
    constexpr double kMetresPerInch = 0.0254;
    // Example: 500 pixels per inch gives 500 / 0.0254 = 19685.04, stored as 19685 dots per metre.
    picture.setDotsPerMeterX(static_cast<int>(std::lround(horizontal / kMetresPerInch)));
    picture.setDotsPerMeterY(static_cast<int>(std::lround(vertical / kMetresPerInch)));
}

bool looksLikeTiff(Bytes data)
{
    static constexpr std::uint8_t little[] = {'I', 'I', 0x2A, 0x00};
    static constexpr std::uint8_t big[] = {'M', 'M', 0x00, 0x2A};
    // Fewer than 4 bytes never match, and either byte-order header does.
    return data.size() >= 4 && (std::memcmp(data.data(), little, 4) == 0 || std::memcmp(data.data(), big, 4) == 0);
}

}  // namespace record_library
