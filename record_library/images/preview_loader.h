#pragma once
// The preview of an image file that an editing dialog is about to put into a record, one path for
// both dialogs.
//
// The file is decoded by its extension, compared without regard to case: ".wsq" WSQ, ".jpg" and
// ".jpeg" JPEG, ".jp2" JPEG 2000, ".png" PNG. Any other file is raw data of the given width and
// height, read as the kind says: grey samples, one byte per pixel, for the grey kinds; colour planes
// or grey samples as a Type-10 record shows them for the Type-10 kind; binary data
// for the others, read as readsAsGroup4 says, else as packed rows. A raw preview sets the shared raw-image values DetectCompression (true) and
// PaddedPixelCount, and nothing else of them.
//
// Raw data are judged by the file's size: the size message comes before anything is read, and only
// the start that the picture uses is read (the grey or colour samples, the packed rows, or the
// longest Group 4 stream of the size; see raw_file_parts.h).
//
// Failures to read the file (missing, not accessible, no regular file, 2 GiB or more) are reported
// through showLibraryError and leave the work bitmap as it was. Data that does not decode as the
// chosen kind gives an empty picture and a one-line message that says so; raw data longer than the
// size needs gives a message (for grey data of a named record type, the words its insertion
// refuses it with) and is still shown.

#include "record_library/images/raw_file_parts.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace record_library {

// What a raw file holds; the numbers are the preview kinds of the insert-image dialog.
enum class PreviewKind : std::int32_t {
    grey_detected = 0,      // compression by the file's extension; raw files are grey samples
    grey_uncompressed = 1,
    type6_packed = 2,       // Types 5 and 6: packed 1-bit rows or Group 4 (readsAsGroup4)
    type6_group4 = 3,
    type8_packed = 4,       // Type-8: the same
    type8_group4 = 5,
    // Type-10 uncompressed data: three colour planes, or grey when it holds one byte per pixel.
    type10_uncompressed = 6,
};

// Whether raw binary data is read as Group 4: where Group 4 is chosen and the data codes a picture of
// exactly width x height (noise or dithering can take as many bytes as packed rows, or more) within
// the longest stream of the size, and where it holds fewer bytes than the packed picture needs.
bool readsAsGroup4(std::span<const std::uint8_t> data, bool group4_chosen, std::int32_t width, std::int32_t height);

// Decodes the file into preview_work_bitmap (24-bit RGB, a null picture when the data does not
// decode). Returns false, reported, when the file could not be read and nothing was decoded.
// record_type: the record the file is meant for; raw grey data longer than the size then gets the
// words its insertion would refuse it with. 0: none named.
bool loadImageFileForPreview(const QString& file_name, std::int32_t width, std::int32_t height, PreviewKind kind,
                             QImage& preview_work_bitmap, std::int32_t record_type = 0);

// The raw step of loadImageFileForPreview, for data of `file_size` bytes read through `read`: the
// picture (null when the data do not decode as the kind; `kind_text` then says what it was read
// as), or nothing when the bytes it uses cannot be read (not reported here).
std::optional<QImage> previewRawData(std::int64_t file_size, const FilePartReader& read, std::int32_t width,
                                     std::int32_t height, PreviewKind kind, std::int32_t record_type,
                                     QString& kind_text);

}  // namespace record_library
