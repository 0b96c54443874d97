#pragma once
// Record editing: image records inserted from files or memory, records built or replaced, and the
// fields of every record type set or inserted, byte for byte.
//
// How callers use it (a file must be loaded or created first, record_library/model):
//   const std::int32_t idc = insertImageRecordFromFile(14, -1, path);   // new Type-14 record
//   if (idc == kEditRefused) { /* library().last_library_error says why */ }
//   setRecordField(14, idc, 20, {}, "left thumb");                      // 14.020, by number
//   setRecordField(1, -1, -1, "DAT", "20240131");                       // Type-1 field, by code
//
// Every change but a binary header field builds one complete new file, swaps it in whole and
// parses it again; the content field and the record it lists change in the same swap. A refusal
// is reported through showLibraryError and leaves the loaded bytes and every record object as
// they were.
//
// Results. The insertion, the record builders and the Type-2 setter return the IDC of the record
// written, or kEditRefused, which no IDC equals (0 is a valid IDC). The other field setters return
// 1 on success and 0 when refused; setRecordField returns what the type's setter returns, and for
// Type-2 its own refusals are kEditRefused as well.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace record_library {

inline constexpr std::int32_t kEditRefused = -1;

// --- Image records ------------------------------------------------------------------------------

// Reads the file whole and inserts it under the compression its extension names (".wsq" WSQ20,
// ".jpg"/".jpeg" JPEGB, ".jp2" JP2, ".png" PNG). Any other extension means raw data, which needs a
// size that a file does not give: use insertImageRecord for raw and bitonal data. ".jpc" code
// streams are refused. idc: the record to replace, or one the content field does not list (-1)
// for a new record under the next IDC. An empty name inserts a record without image (Types above
// 6). The result is also kept for insertedRecordIdc().
std::int32_t insertImageRecordFromFile(std::int32_t record_type, std::int32_t idc, const QString& file_name);

// Inserts image bytes as they are. Binary types take compression_code (Types 5, 6, 8: 0 packed
// bits, 1 Group 4, with the given width and height); the others take the code when it is not -1,
// else compression_name ("NONE", "WSQ20", "WSQ", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG"). Width
// and height of compressed data come from the data; raw data needs both above 0. Data that does
// not decode as the format it is said to be is refused, as is a colour picture for Types 3 and 4
// (grey only) and raw data whose byte count is not what its record shows (w x h grey bytes; for
// Type 10 also three colour planes; packed rows for Types 5, 6 and 8). JPEG 2000 data is stored as
// "JP2L" (code 5) when its packet headers show it lossless, else as "JP2" (code 4), whatever it is named. image_data null: a
// record without image. Type-99 takes no image bytes: its record has no field to say how they are
// compressed.
std::int32_t insertImageRecord(std::int32_t record_type, std::int32_t idc, const std::uint8_t* image_data,
                               std::int64_t image_data_length, const QByteArray& compression_name,
                               std::int32_t compression_code, std::int32_t width, std::int32_t height);

// Inserts a Type-5, 6 or 8 record from a raw file of packed rows (code 0) or Group 4 data (code 1)
// of width x height, as insertImageRecord takes them. Group 4 data in a file longer than the longest
// stream of the size (longestGroup4Stream) is stored as that stream's room, the file's first bytes,
// where 0 bytes alone follow it (padding, which no picture shows); data after it is refused, as it
// would be kept but never shown. Such a file is read no further than the stream but for those zeros.
std::int32_t insertBinaryImageFile(std::int32_t record_type, std::int32_t idc, const QString& file_name,
                                   std::int32_t compression_code, std::int32_t width, std::int32_t height);

// The refusal of a file that cannot be inserted as whatever it is taken for (a bare JPEG 2000 code
// stream, .jpc), or an empty text.
QString uninsertableFileMessage(const QString& file_name);

// The result of the last insertImageRecordFromFile.
std::int32_t insertedRecordIdc();

// --- Record builders (called by the insertion; the data is taken as it is) ----------------------

// Binary records. Replacing keeps the old header but for LEN, HLL, VLL and the compression byte
// (GCA; SRT for Type-8).
std::int32_t buildType3Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                              std::int32_t compression_code, std::int32_t width, std::int32_t height);
std::int32_t buildType4Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                              std::int32_t compression_code, std::int32_t width, std::int32_t height);
std::int32_t buildType5Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                              std::int32_t compression_code, std::int32_t width, std::int32_t height);
std::int32_t buildType6Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                              std::int32_t compression_code, std::int32_t width, std::int32_t height);
std::int32_t buildType7Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                              std::int32_t compression_code, std::int32_t width, std::int32_t height);
std::int32_t buildType8Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                              std::int32_t compression_code, std::int32_t width, std::int32_t height);

// Tagged image records. Replacing keeps every other field of the record: only LEN, HLL, VLL, the
// compression field and the image field 999 change.
std::int32_t buildType10Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);
std::int32_t buildType13Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);
std::int32_t buildType14Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);
std::int32_t buildType15Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);
std::int32_t buildType16Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);
std::int32_t buildType17Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);
std::int32_t buildType99Record(std::int32_t idc, const std::uint8_t* image_data, std::int64_t image_data_length,
                               const QByteArray& compression_name, std::int32_t width, std::int32_t height);

// --- Fields -------------------------------------------------------------------------------------

// The one entry for changing a field: record type 1 to 17 or 99, the record's IDC (ignored for
// Type-1), the field by number or, with number -1, by its code in the record's field grid, and the
// value written byte for byte (RS and US separate subfields and items; FS and GS are refused).
// LEN is never settable; a Type-1 CNT neither. Changing the IDC of a tagged record changes its
// content field entry in the same edit. A Type-2 record that the file does not list yet is created
// under the next IDC, which is the result.
std::int32_t setRecordField(std::int32_t record_type_number, std::int32_t idc, std::int32_t record_field_number,
                            const QByteArray& record_field_name, const QByteArray& value);

std::int32_t setType1Field(std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType2Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);

// Binary header fields, patched in place (no new parse). Values are decimal integers that must fit
// their field; "FGP" takes up to six positions joined by "," (the rest become 255); Type-7 "PCN"
// and "IMR" take up to 10 and 11 digits, one byte each (the rest become 0).
std::int32_t setType3Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType4Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType5Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType6Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType7Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType8Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);

// Tagged record fields 2 to 998 (a field the record lacks is inserted in field-number order).
std::int32_t setType9Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                           const QByteArray& value);
std::int32_t setType10Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);
std::int32_t setType13Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);
std::int32_t setType14Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);
std::int32_t setType15Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);
std::int32_t setType16Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);
std::int32_t setType17Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);
std::int32_t setType99Field(std::int32_t idc, std::int32_t record_field_number, const QByteArray& record_field_name,
                            const QByteArray& value);

// Whether setRecordField has been called for the type since the library started (nothing in the
// program reads it; kept for the windows' bookkeeping).
std::int32_t recordEdited(std::int32_t record_type);
// Forgets the editing state (tests).
void resetRecordEditingState();

}  // namespace record_library
