#pragma once
// The preview of an image file that an editing dialog is about to put into a record.
//
// The file is decoded by its extension, compared without regard to case: ".wsq" WSQ, ".jpg" and
// ".jpeg" JPEG, ".jp2" JPEG 2000, ".png" PNG. Any other file is raw binary data of the given width
// and height, read as Group 4 when it holds fewer bytes than the packed picture needs, else as
// packed rows; a raw preview sets the shared raw-image values DetectCompression (true) and
// PaddedPixelCount, and nothing else of them. Data that does not decode gives an empty picture.
//
// Failures to read the file (missing, not accessible, 2 GiB or more) are reported through
// showLibraryError and leave the work bitmap as it was.

#include <QImage>
#include <QString>

#include <cstdint>

namespace record_library {

// Decodes the file into preview_work_bitmap (24-bit RGB, a null picture when the data does not
// decode). Returns false, reported, when the file could not be read and nothing was decoded.
bool loadImageFileForPreview(const QString& file_name, std::int32_t width, std::int32_t height,
                             QImage& preview_work_bitmap);

}  // namespace record_library
