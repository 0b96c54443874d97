#pragma once
// What the insert-image dialog decides without a widget: the record type of a list item, which
// types it can insert, how a file's name and size choose its compression, the raw width and height
// it takes, and the size of the preview.

#include "record_library/images/preview_loader.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace dialogs {

inline constexpr int kRecordTypeItemCount = 23;
inline constexpr int kMaxRawSide = 65535;

// 99 for the last item, 98 for the last but one, else index + 2.
int recordTypeOfItem(int index);
// Types 5, 6 and 8 hold packed or Group 4 binary images.
bool isBinaryImageType(int recordType);
// Types 2 to 8, 10, 13 to 17 and 99: the types this dialog can add a record of.
bool isInsertableType(int recordType);
// Types 3 to 10, 13 to 17 and 99 (and 2 for listing only): the types whose records are listed.
bool listsRecordsForReplacing(int recordType);
// Types 2, 11 and 12 take no file.
bool takesFile(int recordType);

// The open filters of the insert-image and the fingerprint header dialogs. "All files" lists every
// file, also those without an extension, which raw data often has.
QStringList imageFileOpenFilters();

// ".wsq", ".jpg", ".jpeg", ".jp2", ".png", in any case: a compressed image the file's extension names.
bool hasCompressedImageExtension(const QString& fileName);

// A width or height typed for raw data: a whole number from 1 to 65535.
std::optional<int> rawDimension(const QString& text);

// The compression item (0 packed, 1 Group 4) that a raw binary file of this size takes: Group 4
// when it holds fewer bytes than the packed picture needs.
int binaryItemBySize(std::int64_t fileSize, std::int64_t width, std::int64_t height);

// The compression item that the raw binary file takes with this size when `chosenItem` was chosen,
// as a preview reads it (record_library::readsAsGroup4): Group 4 stays chosen where the file is a
// Group 4 picture of exactly width x height; any other choice is corrected by the size test.
// Reads no more of the file than record_library::partsReadAsGroup4 does.
int binaryItemOfFile(const QString& fileName, int chosenItem, int width, int height);

// The preview kind of the record type and compression item.
record_library::PreviewKind previewImageKind(int recordType, int compressionItem);

// The preview's box: 337 pixels on the long side, halves to the even neighbour; where `room` is
// smaller, the largest such box within it (its long side 1 at the least); empty for an empty picture.
inline constexpr int kPreviewSide = 337;
inline constexpr int kSmallestPreviewSide = 100;
QSize previewBoxSize(const QSize& pictureSize, const QSize& room = QSize(kPreviewSide, kPreviewSide));

}  // namespace dialogs
