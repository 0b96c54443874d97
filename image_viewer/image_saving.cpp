/*
 * Turns a picture, a file name and a save code into a plan, then into encoded bytes, then into
 * files on disk. planSave fixes the route and every name before anything is encoded, so the caller
 * can ask its questions first. encodeImageFile then follows that route to the toolkit writer, the
 * codec library or the Type-8 packer, and saveImageFile hands all the encoded files to
 * writeWholeFiles in one call. Type-8 packing also records its data length in the record library's
 * shared raw-image work state.
 */
#include "image_viewer/image_saving.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/type8_converter.h"

#include "codec/bitonal/bitonal.h"
#include "codec/image_file.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <QBuffer>
#include <QImageWriter>

namespace image_viewer {

QStringList SavePlan::writtenFiles() const
{
    // The data file comes first and then the side file. A refused plan with no final name gives an
    // empty list.
    QStringList files;
    if (!finalName.isEmpty())
        files.append(finalName);
    if (!sideFileName.isEmpty())
        files.append(sideFileName);
    return files;
}

SavePlan planSave(const QString& fileName, int code, LinkAtName link)
{
    SavePlan plan;
    plan.code = code;
    const QString extension = fileExtension(fileName);
    // The extension is checked before the code, so a toolkit extension wins whatever code was
    // chosen.
    if (isToolkitExtension(extension)) {
        plan.route = SavePlan::Route::Toolkit;
        plan.finalName = fileName;
        plan.toolkitFormat = toolkitFormatOfExtension(extension);
        return plan;
    }
    // Type-8 data keep the name exactly as given; no extension is appended.
    if (code == kSaveType8Packed || code == kSaveType8Group4) {
        plan.finalName = fileName;
        // When the link is followed, the side file goes beside the file the link names; when the
        // link is replaced, it goes beside the given name.
        plan.sideFileName = link == LinkAtName::Followed ? record_library::sideFileName(fileName)
                                                         : record_library::sideFileNameBeside(fileName);
        // The side file replaces the data file's extension by ".txt": a ".txt" data file would be
        // overwritten by its own side file.
        if (plan.sideFileName.isEmpty() || plan.sideFileName.compare(fileName, Qt::CaseInsensitive) == 0) {
            // The route stays Refused, so nothing is encoded and nothing is written.
            plan.sideFileName.clear();
            return plan;
        }
        plan.route = SavePlan::Route::Type8;
        return plan;
    }
    // Codes outside kSaveWsq to kSavePpm leave the plan Refused with an empty final name.
    if (code < kSaveWsq || code > kSavePpm)
        return plan;
    // The codec library picks the output name, so the name shown in the overwrite question is the
    // one that is really written.
    plan.finalName = record_library::fileNameFromNative(
        codec::image_file_output_name(record_library::nativeFileName(fileName).constData(), code));
    plan.toolkitFormat = toolkitFormatOfCode(code);
    // Codes that have a toolkit format are written by QImageWriter, but under the name the codec
    // library gave.
    plan.route = plan.toolkitFormat.isEmpty() ? SavePlan::Route::Codec : SavePlan::Route::Toolkit;
    return plan;
}

std::vector<std::uint8_t> planesFromPicture(const QImage& picture)
{
    // Converting to RGB888 gives three bytes per pixel on each scan line. For example, a 2x1
    // picture yields r0 r1 g0 g1 b0 b1.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const std::size_t width = static_cast<std::size_t>(rgb.width());
    const std::size_t height = static_cast<std::size_t>(rgb.height());
    const std::size_t planeSize = width * height;
    std::vector<std::uint8_t> planes(3 * planeSize);
    for (std::size_t row = 0; row < height; ++row) {
        const uchar* line = rgb.constScanLine(static_cast<int>(row));
        for (std::size_t column = 0; column < width; ++column) {
            const std::size_t index = row * width + column;
            planes[index] = line[3 * column];
            planes[planeSize + index] = line[3 * column + 1];
            planes[2 * planeSize + index] = line[3 * column + 2];
        }
    }
    return planes;
}

std::vector<std::uint8_t> type8GreyPixels(const QImage& picture, bool invert)
{
    // Each grey value is the integer mean of the three channels. For example, (1, 1, 2) gives 4 /
    // 3 = 1, and with invert that 1 becomes 0, while 0 becomes 255.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const std::size_t width = static_cast<std::size_t>(rgb.width());
    std::vector<std::uint8_t> grey(width * static_cast<std::size_t>(rgb.height()));
    for (int row = 0; row < rgb.height(); ++row) {
        const uchar* line = rgb.constScanLine(row);
        for (std::size_t column = 0; column < width; ++column) {
            const int sum = line[3 * column] + line[3 * column + 1] + line[3 * column + 2];
            auto value = static_cast<std::uint8_t>(sum / 3);
            if (invert)
                value = value == 0 ? 255 : 0;
            grey[static_cast<std::size_t>(row) * width + column] = value;
        }
    }
    return grey;
}

namespace {

QByteArray toolkitBytes(const QImage& picture, const QByteArray& format)
{
    // The picture is encoded into memory. A failed write gives an empty array, which
    // encodeImageFile treats as nothing to write.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format);
    return writer.write(picture) ? encoded.data() : QByteArray();
}

QByteArray codecBytes(const QImage& picture, const QString& fileName, int code)
{
    const std::vector<std::uint8_t> planes = planesFromPicture(picture);
    std::vector<std::uint8_t> bytes;
    // The codec gets the name in native form along with the code. Any result other than 1 counts
    // as failure.
    if (codec::encode_image_file(record_library::nativeFileName(fileName).constData(), code, picture.width(), picture.height(), planes,
                                 bytes) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The packed data and its side file.
bool type8Files(const QImage& picture, const SavePlan& plan, bool invert, Type8SaveValues& values,
                std::vector<EncodedFile>& files)
{
    values.width = picture.width();
    values.height = picture.height();
    // Packed is compression 0 and Group 4 is 1. The same three values go into the side file and
    // back to the caller.
    values.compression = plan.code == kSaveType8Packed ? 0 : 1;
    const std::vector<std::uint8_t> grey = type8GreyPixels(picture, invert);
    std::vector<std::uint8_t> packed;
    std::int32_t length = 0;
    const std::int32_t packedOk = values.compression == 0
                                      ? codec::gray_to_type8_raw(grey, values.width, values.height, packed, length)
                                      : codec::gray_to_type8_g4(grey, values.width, values.height, packed, length);
    // The length is recorded before the result is checked.
    record_library::rawImageWork().Type8DataLength = length;
    // The length must fit inside `packed`, because the copy below reads `length` bytes from it.
    if (packedOk != 1 || length <= 0 || static_cast<std::size_t>(length) > packed.size())
        return false;
    files.push_back({plan.finalName, QByteArray(reinterpret_cast<const char*>(packed.data()), length)});
    files.push_back({plan.sideFileName,
                     record_library::rawSideFileText({values.compression, values.width, values.height})});
    return true;
}

}  // namespace

EncodedSave encodeImageFile(const QImage& picture, const QString& fileName, int code, bool invertType8,
                            LinkAtName link)
{
    EncodedSave encoded;
    // The plan is made even for a null picture, so the caller always gets the names.
    encoded.plan = planSave(fileName, code, link);
    if (picture.isNull())
        return encoded;
    QByteArray bytes;
    switch (encoded.plan.route) {
    case SavePlan::Route::Toolkit:
        bytes = toolkitBytes(picture, encoded.plan.toolkitFormat);
        break;
    case SavePlan::Route::Codec:
        bytes = codecBytes(picture, fileName, code);
        break;
    case SavePlan::Route::Type8:
        // Type-8 data hold no size: what the Type-8 page would not open is not written.
        if (!type8SizeAccepted(picture.width(), picture.height())) {
            encoded.refusal = type8SizeRefusalText();
            return encoded;
        }
        // On failure the list is emptied and no refusal text is set.
        if (!type8Files(picture, encoded.plan, invertType8, encoded.type8, encoded.files))
            encoded.files.clear();
        return encoded;
    case SavePlan::Route::Refused:
        return encoded;
    }
    // Empty bytes mean the encoding failed, so no file is listed.
    if (!bytes.isEmpty())
        encoded.files.push_back({encoded.plan.finalName, bytes});
    return encoded;
}

SaveOutcome saveImageFile(const QImage& picture, const QString& fileName, int code, bool invertType8)
{
    // The link is taken as followed.
    EncodedSave encoded = encodeImageFile(picture, fileName, code, invertType8);
    SaveOutcome outcome;
    outcome.plan = std::move(encoded.plan);
    outcome.type8 = encoded.type8;
    // A Type-8 data file and its side file are written as one: neither replaces its old file
    // unless both can.
    std::vector<record_library::FileBytes> files;
    for (EncodedFile& file : encoded.files)
        files.push_back({file.name, std::move(file.bytes)});
    // Nothing was encoded. The reason is the refusal text, which is empty when the encoding failed
    // or the route was refused; `written` stays false and `failedFile` stays empty.
    if (files.empty()) {
        outcome.reason = encoded.refusal;
        return outcome;
    }
    // All the files go in one call, and the result names the first file that could not be written.
    const record_library::FilesWriteResult result = record_library::writeWholeFiles(files);
    outcome.written = result.written;
    outcome.failedFile = result.failedPath;
    outcome.reason = result.reason;
    return outcome;
}

}  // namespace image_viewer
