#include "image_viewer/image_loading.h"

#include "image_viewer/image_formats.h"

#include "codec/codec_settings.h"
#include "codec/image_file.h"
#include "record_library/images/picture_depth.h"
#include "record_library/images/picture_paths.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/toolkit_pictures.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"


#include <limits>

namespace image_viewer {

QImage pictureFromPlanes(int width, int height, const std::vector<std::uint8_t>& planes)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t planeSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (planes.size() < 3 * planeSize)
        return {};
    QImage picture(width, height, QImage::Format_RGB888);
    if (picture.isNull())
        return {};
    const std::uint8_t* red = planes.data();
    const std::uint8_t* green = red + planeSize;
    const std::uint8_t* blue = green + planeSize;
    for (int row = 0; row < height; ++row) {
        uchar* line = picture.scanLine(row);
        const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int column = 0; column < width; ++column) {
            const std::size_t index = start + static_cast<std::size_t>(column);
            line[3 * column] = red[index];
            line[3 * column + 1] = green[index];
            line[3 * column + 2] = blue[index];
        }
    }
    return picture;
}

namespace {

// "jp2" or "jpc" for the JPEG 2000 names, as the codec's dispatch reads them; empty otherwise.
QByteArray jpeg2000FormatOfExtension(const QString& extension)
{
    const QString upper = extension.mid(1, 3).toUpper();
    if (upper == QLatin1String("JP2"))
        return "jp2";
    if (upper == QLatin1String("JPC"))
        return "jpc";
    return {};
}

// A file the reader refused: a pipe, socket or device, or nothing to read at the name, which the
// message words as the other readers do; what a read of a file found (too large, short) stays
// Unreadable.
void noteReadFailure(codec::ReadFailure failure, LoadedImage& result)
{
    result.readFailure = failure;
    if (failure == codec::ReadFailure::NotRegular)
        result.status = LoadedImage::Status::NotRegularFile;
    else if (!record_library::unreadableFileReason(failure).isEmpty())
        result.status = LoadedImage::Status::NoFile;
}

// The whole file through the one file reader (a pipe or device is refused unread); false, with the
// failure noted, when it cannot be read.
bool readWhole(const QString& fileName, QByteArray& bytes, LoadedImage& result)
{
    const codec::WholeFileRead read = record_library::readWholeFile(fileName, bytes, std::numeric_limits<std::int32_t>::max());
    if (!read.ok())
        noteReadFailure(read.failure, result);
    return read.ok();
}

}  // namespace

bool isType8DataName(const QString& fileName)
{
    return fileExtension(fileName).compare(QLatin1String(".bin"), Qt::CaseInsensitive) == 0;
}

LoadedImage loadImageFile(const QString& fileName)
{
    LoadedImage result;
    result.extension = fileExtension(fileName);

    if (isToolkitExtension(result.extension)) {
        // Decoded as the toolkit decodes the file: the format named by the extension first.
        QByteArray bytes;
        if (!readWhole(fileName, bytes, result))
            return result;
        QImage picture = record_library::readToolkitPicture(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())},
            toolkitFormatOfExtension(result.extension));
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
            return result;
        result.bitDepth = record_library::readPictureBitDepth(picture);
        result.picture = std::move(picture);
        result.status = LoadedImage::Status::Loaded;
        return result;
    }

    // A name that gives no file is told so before a side file is looked for or a codec tries it.
    if (const codec::WholeFileRead examined =
            codec::examine_file(record_library::nativeFileName(fileName).constData());
        !examined.ok()) {
        noteReadFailure(examined.failure, result);
        return result;
    }

    if (isType8DataName(fileName)) {
        record_library::RawSideFile side;
        switch (record_library::readRawSideFile(fileName, side)) {
        case record_library::SideFileStatus::Missing:
            result.status = LoadedImage::Status::SideFileMissing;
            return result;
        case record_library::SideFileStatus::Invalid:
            result.status = LoadedImage::Status::SideFileInvalid;
            return result;
        case record_library::SideFileStatus::Valid:
            break;
        }
        result.type8Compression = side.compression;
        result.type8Width = side.width;
        result.type8Height = side.height;
        codec::set_raw_type8_params(side.width, side.height, side.compression);
        // Decoded as the Type-8 page decodes: data that end before the picture are refused, not padded.
        QByteArray bytes;
        if (!readWhole(fileName, bytes, result))
            return result;
        Type8Rows decoded = decodeType8Rows(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())),
            {side.compression, side.width, side.height});
        if (decoded.shortfall) {
            result.type8Shortfall = *decoded.shortfall;
            result.status = LoadedImage::Status::Type8DataShort;
            return result;
        }
        if (decoded.empty()) {
            result.status = LoadedImage::Status::CodecFailed;
            return result;
        }
        // The 1-bit rows straight into the picture: no grey or 32-bit copy of it between.
        result.picture = record_library::bitonalPicture(decoded.rows(), decoded.rowBytes, decoded.lines,
                                                        decoded.setValue, side.width, side.height);
        if (result.picture.isNull())
            return result;
        result.bitDepth = 1;
        result.status = LoadedImage::Status::Loaded;
        return result;
    }

    if (const QByteArray format = jpeg2000FormatOfExtension(result.extension); !format.isEmpty()) {
        // Into rows the decoding process writes, which become the picture: no planes, no copy.
        QByteArray bytes;
        if (!readWhole(fileName, bytes, result))
            return result;
        // The one picture may take every core that is free.
        record_library::PictureContext context = record_library::defaultPictureContext();
        context.jpeg2000_threads = record_library::pictureThreadCount();
        record_library::DecodedPicture decoded = record_library::decodeJpeg2000(
            context,
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())},
            format.toStdString());
        if (decoded.picture.isNull()) {
            result.status = LoadedImage::Status::CodecFailed;
            return result;
        }
        result.picture = std::move(decoded.picture);
        result.bitDepth = decoded.bit_depth.value_or(24);
        result.status = LoadedImage::Status::Loaded;
        return result;
    }

    std::int32_t width = 0;
    std::int32_t height = 0;
    // Straight into the picture's rows: planes beside it would double a large picture's memory.
    QImage picture;
    const codec::RgbPictureTarget target = [&picture](std::int32_t w, std::int32_t h) -> codec::RgbRows {
        picture = QImage(w, h, QImage::Format_RGB888);
        return {picture.isNull() ? nullptr : picture.bits(), static_cast<std::size_t>(picture.bytesPerLine())};
    };
    codec::StoredPictureKind stored;
    const std::int32_t code = codec::read_image_file_rgb(record_library::nativeFileName(fileName).constData(),
                                                         target, width, height, stored);
    if (code < 0) {
        result.status = code == codec::kImageFileNotRegular ? LoadedImage::Status::NotRegularFile
                                                            : LoadedImage::Status::CodecFailed;
        return result;
    }
    if (code != 1 || picture.isNull())
        return result;
    result.picture = std::move(picture);
    // The depth is what the file stores, not what its pixels happen to hold.
    result.bitDepth = record_library::bitDepth(stored.binary, stored.alpha, stored.grey);
    if (result.extension.compare(QLatin1String(".wsq"), Qt::CaseInsensitive) == 0) {
        const char* comment = codec::get_image_comment();
        result.wsq = WsqFileInfo{codec::get_image_ppi(), comment ? QString::fromUtf8(comment) : QString(),
                                 codec::get_wsq_software_number()};
        // The stream's resolution goes with the picture into every format that holds one.
        if (result.wsq->ppi > 0)
            record_library::setPixelsPerInch(result.picture, result.wsq->ppi, result.wsq->ppi);
    }
    result.status = LoadedImage::Status::Loaded;
    return result;
}

LoadFailureMessage loadFailureMessage(const QString& fileName, const LoadedImage& loaded)
{
    const QString sideFile = record_library::shownFileName(record_library::sideFileName(fileName));
    switch (loaded.status) {
    case LoadedImage::Status::Loaded:
        return {};
    case LoadedImage::Status::SideFileMissing:
        return {QString(),
                QStringLiteral("Warning: image compression type and width and height file\r\n") + sideFile +
                    QStringLiteral("\r\nnot found.\r\nPlease use \"NIST Type-8 signature image converter\" to "
                                   "manually set image width and height."),
                true};
    case LoadedImage::Status::SideFileInvalid:
        return {QStringLiteral("Ostrevane error"),
                QStringLiteral("Error: image compression type and width and height file\r\n") + sideFile +
                    QStringLiteral("\r\ndoes not hold a compression of 0 or 1 and a width and height of 1 to 65535."),
                false};
    case LoadedImage::Status::Type8DataShort:
        return {QStringLiteral("Ostrevane error"),
                type8ShortfallText(fileName, true,
                                   {loaded.type8Compression, loaded.type8Width, loaded.type8Height},
                                   loaded.type8Shortfall),
                false};
    case LoadedImage::Status::CodecFailed:
        return {QStringLiteral("Glimmerset"),
                QStringLiteral("Error: failed to open image.\r\nMaybe image file extension in incorect."), false};
    case LoadedImage::Status::NotRegularFile:
        return {QStringLiteral("Glimmerset"), record_library::notRegularFileText(fileName), false};
    case LoadedImage::Status::NoFile:
        return {QStringLiteral("Glimmerset"),
                record_library::unableToReadText(record_library::unreadableFileReason(loaded.readFailure), fileName),
                false};
    case LoadedImage::Status::Unreadable:
        break;
    }
    return {QStringLiteral("Ostrevane error"), QStringLiteral("Unable to load file"), false};
}

}  // namespace image_viewer
