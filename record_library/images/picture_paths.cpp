#include "record_library/images/picture_paths.h"

#include "codec/checked_size.h"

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

bool looksLikeTiff(Bytes data)
{
    static constexpr std::uint8_t little[] = {'I', 'I', 0x2A, 0x00};
    static constexpr std::uint8_t big[] = {'M', 'M', 0x00, 0x2A};
    return data.size() >= 4 && (std::memcmp(data.data(), little, 4) == 0 || std::memcmp(data.data(), big, 4) == 0);
}

}  // namespace record_library
