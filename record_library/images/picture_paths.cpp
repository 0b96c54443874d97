#include "record_library/images/picture_paths.h"

#include "codec/bitonal/bitonal.h"
#include "codec/checked_size.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/wsq/wsq.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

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

std::string shortDataMessage(std::string_view record_label, std::size_t have, std::int64_t need,
                             std::int64_t width, std::int64_t height)
{
    return "Error: " + std::string(record_label) + " record image data holds " + std::to_string(have) +
           " bytes, but a picture of " + sizeText(width, height) + " pixels needs " + std::to_string(need) + ".";
}

}  // namespace

LastDecode& lastDecode() { return library().last_decode; }

std::int64_t dimensionFromText(std::string_view text)
{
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

QImage greyPicture(const std::uint8_t* grey, int width, int height, std::int64_t stride)
{
    QImage picture(width, height, QImage::Format_RGB888);
    if (picture.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = grey + y * stride;
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[x];
            out[3 * x + 1] = in[x];
            out[3 * x + 2] = in[x];
        }
    }
    return picture;
}

DecodedPicture decodeRawGrey(Bytes data, std::int64_t width, std::int64_t height, std::string_view record_label)
{
    const auto need = codec::image_byte_count(width, height);
    if (!need)
        return failed(badSizeMessage(record_label, width, height));
    if (static_cast<std::int64_t>(data.size()) < *need)
        return failed(shortDataMessage(record_label, data.size(), *need, width, height));
    DecodedPicture result;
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
    const std::int64_t plane = width * height;
    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
    if (picture.isNull())
        return failed(badSizeMessage(record_label, width, height));
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* out = picture.scanLine(y);
        const std::int64_t row = y * width;
        for (int x = 0; x < picture.width(); ++x) {
            out[3 * x] = data[row + x];
            out[3 * x + 1] = data[plane + row + x];
            out[3 * x + 2] = data[2 * plane + row + x];
        }
    }
    DecodedPicture result;
    result.picture = std::move(picture);
    return result;
}

DecodedPicture decodeWithQt(Bytes data, const char* format)
{
    DecodedPicture result;
    if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return result;
    // QBuffer over the record's bytes, no copy; the reader checks the size before it allocates.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format);
    const QSize size = reader.size();
    if (size.isValid() && !codec::image_byte_count(size.width(), size.height(), 3))
        return result;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return result;
    result.picture = image.convertToFormat(QImage::Format_RGB888);
    return result;
}

DecodedPicture decodeWsq(Bytes data)
{
    DecodedPicture result;
    result.bit_depth = 8;
    auto& last = lastDecode();
    last.decoded_wsq_width = 0;
    last.decoded_wsq_height = 0;
    last.decoded_wsq_ppi = -1;
    last.decoded_wsq_comment.clear();
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return result;
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t ppi = -1;
    std::optional<std::string> comment;  // empty for every stream, so no comment carries over
    const std::int32_t status = codec::wsq_decode_image(data.data(), static_cast<std::int32_t>(data.size()), pixels,
                                                        width, height, ppi, comment);
    if (status < 0)
        return result;
    const auto need = codec::image_byte_count(width, height);
    if (!need || static_cast<std::int64_t>(pixels.size()) < *need)
        return result;
    last.decoded_wsq_width = width;
    last.decoded_wsq_height = height;
    last.decoded_wsq_ppi = ppi;
    last.decoded_wsq_comment = QByteArray::fromStdString(comment.value_or(std::string()));
    result.picture = greyPicture(pixels.data(), width, height, width);
    result.ppi = ppi;
    result.bit_depth = 8;
    result.wsq_comment = comment.value_or(std::string());
    return result;
}

DecodedPicture decodeJpeg2000(Bytes data)
{
    DecodedPicture result;
    std::vector<std::uint8_t> planes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::int32_t status = codec::jpeg2000_decode_mem(data, planes, width, height, "jp2");
    auto& last = lastDecode();
    last.decoded_jp2_width = width;
    last.decoded_jp2_height = height;
    if (status != 1)
        return result;
    const auto need = codec::image_byte_count(width, height, 3);
    if (!need || static_cast<std::int64_t>(planes.size()) < *need)
        return result;
    return decodeRawColourPlanes(planes, width, height, "JPEG 2000");
}

DecodedPicture decodeBinary(Bytes data, std::int64_t width, std::int64_t height, BinaryKind kind,
                            std::string_view record_label)
{
    const auto packed = codec::packed_byte_count(width, height);
    if (!packed)
        return failed(badSizeMessage(record_label, width, height));
    DecodedPicture result;
    if (static_cast<std::int64_t>(data.size()) > *packed) {
        result.warning = "Error: " + std::string(record_label) +
                         " byte array size larger than expected.\r\nMost probably image width or height should be "
                         "bigger than currently set.";
    }
    if (kind == BinaryKind::group4 && looksLikeTiff(data)) {
        result.error = "Error: " + std::string(record_label) +
                       " record image data is a TIFF file, not CCITT Group 4 data; it cannot be shown.";
        return result;
    }
    if (kind != BinaryKind::group4 && static_cast<std::int64_t>(data.size()) < *packed) {
        result.error = shortDataMessage(record_label, data.size(), *packed, width, height);
        return result;
    }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    std::vector<std::uint8_t> grey;
    std::int64_t stride = width;
    switch (kind) {
    case BinaryKind::type6_packed:
        grey = codec::type6_raw_to_gray(data, w, h);
        stride = (width + 7) / 8 * 8;
        break;
    case BinaryKind::type8_packed:
        grey = codec::type8_raw_to_gray(data, w, h);
        break;
    case BinaryKind::group4:
        grey = codec::type8_g4_to_gray(data, w, h);
        break;
    }
    if (static_cast<std::int64_t>(grey.size()) < (height - 1) * stride + width) {
        result.error = "Error: " + std::string(record_label) + " record binary image data could not be decoded.";
        return result;
    }
    result.picture = greyPicture(grey.data(), w, h, stride);
    result.bit_depth = 1;
    return result;
}

bool looksLikeTiff(Bytes data)
{
    static constexpr std::uint8_t little[] = {'I', 'I', 0x2A, 0x00};
    static constexpr std::uint8_t big[] = {'M', 'M', 0x00, 0x2A};
    return data.size() >= 4 && (std::memcmp(data.data(), little, 4) == 0 || std::memcmp(data.data(), big, 4) == 0);
}

}  // namespace record_library
