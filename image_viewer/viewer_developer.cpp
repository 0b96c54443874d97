/*
 * Decodes a WSQ file into an owned grey picture, and encodes a picture back into a file after
 * turning it by 180 degrees, returning a status that the developer page maps to messages. Every
 * failure becomes an empty optional or a status; nothing here shows a message.
 */
#include "image_viewer/viewer_developer.h"

#include "codec/raw_file_io.h"
#include "codec/wsq/wsq.h"

#include <QFileInfo>

#include <algorithm>
#include <string>

namespace image_viewer {

std::optional<GreyPicture> decodeWsqFileToGrey(const QString& fileName)
{
    // A WSQ print is a few hundred kilobytes; refuse rather than read something huge whole.
    constexpr qint64 kMaxWsqFileBytes = qint64{256} << 20;
    // 256 << 20 is 268,435,456 bytes; a file above that is refused before any read.
    if (QFileInfo(fileName).size() > kMaxWsqFileBytes)
        return std::nullopt;
    std::vector<std::uint8_t> data;
    std::int32_t length = 0;
    if (codec::read_raw_from_filesize(fileName.toUtf8().constData(), data, length) != 0 || length <= 0)
        return std::nullopt;
    GreyPicture picture;
    std::int32_t ppi = 0;
    std::optional<std::string> comment;
    const std::int32_t result =
        codec::wsq_decode_image(data.data(), length, picture.pixels, picture.width, picture.height, ppi, comment);
    // Accepted only when the decoder returns 1, both sides are positive and there are at least
    // width × height pixels.
    if (result != 1 || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return std::nullopt;
    return picture;
}

GreyPicture turnedHalfRound(const GreyPicture& picture)
{
    GreyPicture turned = picture;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (picture.pixels.size() < count)
        return {};
    // Turning by 180 degrees is reading the pixels backwards.
    turned.pixels.assign(picture.pixels.rbegin() + static_cast<std::ptrdiff_t>(picture.pixels.size() - count),
                         picture.pixels.rend());
    return turned;
}

StreamToWsqStatus encodeGreyToWsqFile(const GreyPicture& picture, const QString& fileName)
{
    if (picture.empty())
        return StreamToWsqStatus::NothingDecoded;
    const GreyPicture turned = turnedHalfRound(picture);
    if (turned.empty())
        return StreamToWsqStatus::NothingDecoded;
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    const std::int32_t result = codec::wsq_encode_image(turned.pixels.data(), turned.width, turned.height, 0.75, 500,
                                                        "Marlivox", stream, length);
    // The encoder must return 0 with a length inside the buffer; only then are length bytes
    // written.
    if (result != 0 || length <= 0 || static_cast<std::size_t>(length) > stream.size())
        return StreamToWsqStatus::EncodingFailed;
    if (codec::write_raw_from_memsize(fileName.toUtf8().constData(), stream.data(), length) != 0)
        return StreamToWsqStatus::NotWritten;
    return StreamToWsqStatus::Written;
}

int memoryTestCycles(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    // "abc" gives 1, " 25 " gives 25, "0" gives 1 and "5000" gives 1000. A number too large for
    // qlonglong fails to parse and gives 1.
    return static_cast<int>(std::clamp<qlonglong>(value, 1, kMaxMemoryTestCycles));
}

}  // namespace image_viewer
