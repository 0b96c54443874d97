#include "dialogs/insert_image_choices.h"

#include "record_library/model/compression_codes.h"
#include "record_library/model/record_types.h"
#include "record_library/model/whole_file.h"
#include "window_support/picture_box.h"

#include <QFileInfo>

#include <limits>
#include <span>

namespace dialogs {

int recordTypeOfItem(int index)
{
    if (index == kRecordTypeItemCount - 1)
        return 99;
    if (index == kRecordTypeItemCount - 2)
        return 98;
    return index + 2;
}

namespace {

const record_library::RecordTypeFacts* factsOf(int recordType) { return record_library::recordTypeFacts(recordType); }

}  // namespace

bool isBinaryImageType(int recordType)
{
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    return facts && facts->bitonal;
}

bool isInsertableType(int recordType)
{
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    return recordType == 2 || (facts && facts->has_picture);
}

bool listsRecordsForReplacing(int recordType)
{
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    return facts && facts->has_record_list;
}

bool takesFile(int recordType) { return recordType != 2 && recordType != 11 && recordType != 12; }

QStringList imageFileOpenFilters()
{
    return {QStringLiteral("All files(*.*) (*)"),
            QStringLiteral("FBI Wavelet Scalar Quantization (*.wsq)"),
            QStringLiteral("JPG images (*.jpg)"),
            QStringLiteral("JPEG images (*.jpeg)"),
            QStringLiteral("JP2 - JPEG-2000 Part-1 (*.jp2)"),
            QStringLiteral("JPC - JPEG-2000 Code Stream (*.jpc)"),
            QStringLiteral("Portable network graphic images (*.png)")};
}

bool hasCompressedImageExtension(const QString& fileName)
{
    return record_library::compressionCodeOfFile(fileName) != nullptr;
}

std::optional<int> rawDimension(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > kMaxRawSide)
        return std::nullopt;
    return value;
}

int binaryItemBySize(std::int64_t fileSize, std::int64_t width, std::int64_t height)
{
    const std::int64_t paddedWidth = (width + 7) / 8 * 8;
    return fileSize < paddedWidth * height / 8 ? 1 : 0;
}

int binaryItemOfFile(const QString& fileName, int chosenItem, int width, int height)
{
    QByteArray data;
    if (chosenItem == 1 && !fileName.isEmpty() &&
        record_library::readWholeFile(fileName, data, std::numeric_limits<std::int32_t>::max()).ok()) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                  static_cast<std::size_t>(data.size()));
        return record_library::readsAsGroup4(bytes, true, width, height) ? 1 : 0;
    }
    const QFileInfo info(fileName);
    return binaryItemBySize(!fileName.isEmpty() && info.isFile() ? info.size() : 0, width, height);
}

record_library::PreviewKind previewImageKind(int recordType, int compressionItem)
{
    using record_library::PreviewKind;
    const bool second = compressionItem == 1;
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    // The binary fingerprints pack their rows as Type 6 does, the signatures as Type 8.
    if (facts && facts->bitonal && facts->fingerprint)
        return second ? PreviewKind::type6_group4 : PreviewKind::type6_packed;
    if (facts && facts->bitonal)
        return second ? PreviewKind::type8_group4 : PreviewKind::type8_packed;
    // "Grayscale uncompressed" is stored as given: shown as colour planes or grey by a Type-10
    // record, as grey samples by every other type, so previewed as such.
    if (facts && facts->raw_colour_planes && second)
        return PreviewKind::type10_uncompressed;
    return second ? PreviewKind::grey_uncompressed : PreviewKind::grey_detected;
}

QSize previewBoxSize(const QSize& pictureSize)
{
    return window_support::pictureBoxSize(pictureSize, 337);
}

}  // namespace dialogs
