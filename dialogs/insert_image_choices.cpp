/*
 * Decides what the insert-image dialog shows and allows, without widgets. It maps list items to
 * record types and asks the library's per-type facts which types are binary, insertable or listed.
 * It chooses a binary file's compression from its size or content, checks typed raw sizes and fits
 * the preview into the room given.
 */
#include "dialogs/insert_image_choices.h"

#include "record_library/images/raw_file_parts.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/record_types.h"
#include "record_library/model/native_file_names.h"
#include "window_support/picture_box.h"

#include <sys/stat.h>

#include <algorithm>

namespace dialogs {

int recordTypeOfItem(int index)
{
    // With 23 items, index 0 is Type 2, index 20 Type 22, index 21 Type 98 and index 22 Type 99.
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
    // Type 2 has no picture but is let in by name; a type the library has no facts for is refused.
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
    // trimmed() lets " 640 " pass, while "0", "65536" and "12a" give nullopt.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > kMaxRawSide)
        return std::nullopt;
    return value;
}

int binaryItemBySize(std::int64_t fileSize, std::int64_t width, std::int64_t height)
{
    return record_library::shorterThanPackedRows(fileSize, width, height) ? 1 : 0;
}

int binaryItemOfFile(const QString& fileName, int chosenItem, int width, int height)
{
    const QByteArray name = record_library::nativeFileName(fileName);
    struct stat status {};
    // An empty name, a failed stat or anything but a regular file falls back to the size test with
    // a file size of 0.
    if (fileName.isEmpty() || ::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return binaryItemBySize(0, width, height);
    // Otherwise the library reads parts of the file to tell whether it is Group 4 of exactly this
    // size, told whether Group 4 was the current choice.
    return record_library::partsReadAsGroup4(status.st_size, record_library::filePartReader(fileName), chosenItem == 1,
                                             width, height)
               ? 1
               : 0;
}

record_library::PreviewKind previewImageKind(int recordType, int compressionItem)
{
    using record_library::PreviewKind;
    // Item 1 is the second compression choice: Group 4 for binary types, uncompressed for grey
    // ones.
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

QSize previewBoxSize(const QSize& pictureSize, const QSize& room)
{
    const auto boxOf = [&pictureSize](int longSide) { return window_support::pictureBoxSize(pictureSize, longSide); };
    const auto fits = [&room](const QSize& box) { return box.width() <= room.width() && box.height() <= room.height(); };
    QSize box = boxOf(kPreviewSide);
    // An empty picture returns its empty box at once, and a box that already fits keeps its full
    // 337.
    if (pictureSize.isEmpty() || fits(box))
        return box;
    // Scaled to the room, then set right by the pixel that rounding may cost or spare.
    const double scale = std::min(double(room.width()) / box.width(), double(room.height()) / box.height());
    // The max with 1 keeps the long side positive when the room is tiny or zero.
    int longSide = std::max(1, static_cast<int>(kPreviewSide * scale));
    // Shrinks one pixel at a time while the box overflows, then grows while the next size still
    // fits, never past 337.
    while (longSide > 1 && !fits(boxOf(longSide)))
        --longSide;
    while (longSide < kPreviewSide && fits(boxOf(longSide + 1)))
        ++longSide;
    return boxOf(longSide);
}

}  // namespace dialogs
