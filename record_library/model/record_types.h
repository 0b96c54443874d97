#pragma once
// What differs by record type, in one table: one row per type 1 to 22, 98, 99, in the order of
// the per-type tables. Code that needs to know whether a type has a list, a picture, a binary
// header, a date field and so on asks this table instead of testing ranges of type numbers.
//
//   if (const RecordTypeFacts* facts = recordTypeFacts(type); facts && facts->has_picture) ...
//   for (const RecordTypeFacts& facts : allRecordTypes()) ...
//
// Routines chosen per type (readers, decoders, builders, setters) keep their own dispatch; the
// table holds facts only.

#include "record_library/model/compression_codes.h"

#include <array>
#include <cstdint>
#include <span>

namespace record_library {

// Where a type keeps the code of its image's compression: a binary header field (its field
// number is also the row of the record's grid) or a tagged field; and how it spells the code
// (Types 3 to 6 and 8 the number, the tagged types the name, Type 7 either).
struct CompressionCodePlace {
    const char* mnemonic = nullptr;  // null: the type has no compression code
    std::int32_t field = 0;
    CodeSpelling spelling = CodeSpelling::number;
};

// A tagged field that holds one of a picture's numbers (width, height, bits per pixel).
struct PictureNumberField {
    const char* mnemonic = nullptr;  // null: no such field
    std::int32_t field = 0;
};

struct RecordTypeFacts {
    std::int32_t type = 0;
    // The caption of the type's page.
    const char* caption = "";

    // --- the record library ---
    // The parse reads the records into objects kept in one list per type (2 to 10, 13 to 17, 99).
    bool has_record_list = false;
    // The parse, the queries and the main window know the type as present (1 to 17, 99); the
    // records of 18 to 22 and 98 are stepped over and their pages stay hidden.
    bool shown_when_present = false;
    // Size of the fixed binary header (Types 3 to 8); 0 for a tagged record.
    std::int32_t binary_header_size = 0;
    // The records carry an image (the ImageRecord family: 3 to 8, 10, 13 to 17, 99).
    bool has_picture = false;
    // The image is packed bits or Group 4 (Types 5, 6 and 8).
    bool bitonal = false;
    // Types 3 to 6: finger positions in the header, a hands view on the page.
    bool fingerprint = false;
    // Scanned at the low resolution (Types 3 and 5): an ISR of 0 means 9.84 pixels per mm, not the
    // 19.69 of the other binary-header types.
    bool low_resolution = false;
    // The field that holds a date, or 0 (field 5 of Types 1, 10, 13 to 17 and 99).
    std::int32_t date_field = 0;
    // The type's images_decoded flag is kept (3 to 22, 99).
    bool has_images_decoded_flag = false;
    // The batch export writes the type unless told otherwise (1 to 17, 99).
    bool exported_by_default = false;
    CompressionCodePlace compression_code;
    // A record built with an image holds its size and compression (the binary header; fields 6, 7
    // and 11 of the tagged types), which its picture is decoded by. Not Type-99: its CBEFF record
    // has no such fields, so an image stored in a new one could not be shown.
    bool image_format_fields = false;
    // Uncompressed data is three colour planes (red, green, blue), or grey when it holds exactly
    // one byte per pixel (Type 10); the other types read it as grey bytes.
    bool raw_colour_planes = false;
    // The record holds 8-bit grey pictures only (Types 3 and 4): a colour picture is refused.
    bool grey_pictures_only = false;
    // The tagged fields besides the compression code that describe the stored picture, which an
    // edit may only set to what the picture's reader takes: width (HLL, 6) and height (VLL, 7) of
    // Types 10 and 13 to 17, and bits per pixel (BPX, 12) of Types 13 to 17. The binary headers
    // take numbers only anyway; Type-99's CBEFF record has no such fields.
    std::array<PictureNumberField, 3> picture_number_fields{};
    // A new record made without an image ends after field 5 (Types 14, 15 and 17).
    bool new_record_short_without_image = false;
    // Inserting from a file without a file name goes on without an image (Types 7 and above; the
    // types that hold no picture are then refused as such); Types 1 to 6 report the file as not
    // found.
    bool library_inserts_without_file = false;

    // --- the insert-image dialog ---
    // With no file chosen the dialog inserts a record without an image (Types 10 and above);
    // below 10 it asks for a file.
    bool dialog_inserts_without_file = false;

    // --- the type's page in the main window ---
    bool page_has_list = false;     // every page but Type 1's
    bool page_has_picture = false;  // every page but those of Types 1 and 2
    // A click in the field grid opens the insert-text dialog (1, 2, 7 to 10, 13 to 17, 99; the
    // fingerprint pages have their own).
    bool grid_click = false;
    // A click on the picture hands the record's image to the viewer (7 to 10, 13 to 17, 99).
    bool picture_click = false;
    // What a picture or finger-slot click hands to the viewer besides the bitmap.
    bool viewer_gets_compression_code = false;  // 3 to 8, 10, 13 to 17
    bool viewer_gets_resolution = false;        // pixels per inch and WSQ comment: 3 to 6, 9, 13 to 16
    // Fields 8 to 10 give the pixel scale (SLC, HPS, VPS): 10, 13 to 17.
    bool has_pixel_scale_fields = false;
};

inline constexpr std::int32_t kRecordTypeCount = 24;

namespace record_type_rows {

constexpr RecordTypeFacts page(std::int32_t type, const char* caption)
{
    RecordTypeFacts facts;
    facts.type = type;
    facts.caption = caption;
    facts.page_has_list = type != 1;
    facts.page_has_picture = type != 1 && type != 2;
    return facts;
}

// 11, 12, 18 to 22, 98: known, with a page, but never read into objects.
constexpr RecordTypeFacts unread(std::int32_t type, const char* caption, bool shown)
{
    RecordTypeFacts facts = page(type, caption);
    facts.shown_when_present = shown;
    facts.exported_by_default = shown;
    facts.has_images_decoded_flag = type != 98;
    facts.library_inserts_without_file = true;
    facts.dialog_inserts_without_file = true;
    return facts;
}

constexpr RecordTypeFacts listed(std::int32_t type, const char* caption)
{
    RecordTypeFacts facts = page(type, caption);
    facts.has_record_list = true;
    facts.shown_when_present = true;
    facts.exported_by_default = true;
    facts.has_images_decoded_flag = type != 2;
    return facts;
}

constexpr RecordTypeFacts binary(std::int32_t type, const char* caption, std::int32_t header_size,
                                 CompressionCodePlace code, bool bitonal)
{
    RecordTypeFacts facts = listed(type, caption);
    facts.binary_header_size = header_size;
    facts.has_picture = true;
    facts.bitonal = bitonal;
    facts.fingerprint = type >= 3 && type <= 6;
    facts.low_resolution = type == 3 || type == 5;
    facts.compression_code = code;
    facts.image_format_fields = true;
    facts.grey_pictures_only = facts.fingerprint && !bitonal;
    facts.library_inserts_without_file = type >= 7;
    facts.grid_click = !facts.fingerprint;
    facts.picture_click = !facts.fingerprint;
    facts.viewer_gets_compression_code = true;
    facts.viewer_gets_resolution = facts.fingerprint;
    return facts;
}

constexpr RecordTypeFacts taggedImage(std::int32_t type, const char* caption)
{
    RecordTypeFacts facts = listed(type, caption);
    facts.has_picture = true;
    facts.date_field = 5;
    facts.compression_code = {"CGA", 11, CodeSpelling::name};
    facts.image_format_fields = type != 99;
    facts.raw_colour_planes = type == 10;
    if (facts.image_format_fields)
        facts.picture_number_fields = {{{"HLL", 6}, {"VLL", 7}, {type >= 13 ? "BPX" : nullptr, type >= 13 ? 12 : 0}}};
    facts.grid_click = true;
    facts.picture_click = true;
    facts.viewer_gets_compression_code = type != 99;
    facts.viewer_gets_resolution = type >= 13 && type <= 16;
    facts.has_pixel_scale_fields = type != 99;
    facts.new_record_short_without_image = type == 14 || type == 15 || type == 17;
    facts.library_inserts_without_file = true;
    facts.dialog_inserts_without_file = true;
    return facts;
}

constexpr RecordTypeFacts type1()
{
    RecordTypeFacts facts = page(1, "1 Transaction information");
    facts.shown_when_present = true;
    facts.exported_by_default = true;
    facts.date_field = 5;
    facts.grid_click = true;
    return facts;
}

constexpr RecordTypeFacts type2()
{
    RecordTypeFacts facts = listed(2, "2 Descriptive text (user-defined)");
    facts.grid_click = true;
    return facts;
}

constexpr RecordTypeFacts type9()
{
    RecordTypeFacts facts = listed(9, "9 Minutiae data");
    facts.library_inserts_without_file = true;
    facts.grid_click = true;
    facts.picture_click = true;
    facts.viewer_gets_resolution = true;
    return facts;
}

constexpr CompressionCodePlace kFingerprintGca{"GCA", 8, CodeSpelling::number};

}  // namespace record_type_rows

// The rows in the order of the per-type tables.
inline constexpr std::array<RecordTypeFacts, kRecordTypeCount> kRecordTypeFacts{
    record_type_rows::type1(),
    record_type_rows::type2(),
    record_type_rows::binary(3, "3 Fingerprint image data (low-resolution grayscale)", 18,
                             record_type_rows::kFingerprintGca, false),
    record_type_rows::binary(4, "4 Fingerprint image data (high-resolution grayscale)", 18,
                             record_type_rows::kFingerprintGca, false),
    record_type_rows::binary(5, "5 Fingerprint image data (low-resolution binary)", 18,
                             record_type_rows::kFingerprintGca, true),
    record_type_rows::binary(6, "6 Fingerprint image data (high-resolution binary)", 18,
                             record_type_rows::kFingerprintGca, true),
    record_type_rows::binary(7, "7 Image data (user-defined)", 33, {"GCA", 9, CodeSpelling::number_or_name}, false),
    record_type_rows::binary(8, "8 Signature image data", 12, {"SRT", 4, CodeSpelling::number}, true),
    record_type_rows::type9(),
    record_type_rows::taggedImage(10, "10 Photographic body part imagery (including face and SMT)"),
    record_type_rows::unread(11, "11 Forensic and investigatory voice", true),
    record_type_rows::unread(12, "12 Forensic dental and oral", true),
    record_type_rows::taggedImage(13, "13 Friction-ridge latent image"),
    record_type_rows::taggedImage(14, "14 Fingerprint image"),
    record_type_rows::taggedImage(15, "15 Palm print image"),
    record_type_rows::taggedImage(16, "16 User-defined testing image"),
    record_type_rows::taggedImage(17, "17 Iris image"),
    // The colon is the caption as the stored settings and peers expect.
    record_type_rows::unread(18, "18: DNA record", false),
    record_type_rows::unread(19, "19 Plantar image", false),
    record_type_rows::unread(20, "20 Source representation", false),
    record_type_rows::unread(21, "21 Associated context", false),
    record_type_rows::unread(22, "22 Non-photographic imagery data", false),
    record_type_rows::unread(98, "98 Information assurance", false),
    record_type_rows::taggedImage(99, "99 CBEFF biometric data"),
};

// The type numbers alone, in the same order.
inline constexpr std::array<std::int32_t, kRecordTypeCount> kRecordTypes = [] {
    std::array<std::int32_t, kRecordTypeCount> types{};
    for (std::size_t i = 0; i < types.size(); ++i)
        types[i] = kRecordTypeFacts[i].type;
    return types;
}();

// Index of a record type in the per-type tables, or -1.
constexpr int recordTypeIndex(std::int32_t record_type)
{
    if (record_type >= 1 && record_type <= 22)
        return record_type - 1;
    if (record_type == 98)
        return 22;
    if (record_type == 99)
        return 23;
    return -1;
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kRecordTypeFacts.size(); ++i)
            if (recordTypeIndex(kRecordTypeFacts[i].type) != static_cast<int>(i))
                return false;
        return true;
    }(),
    "the rows must stand in the order of the per-type tables");

// The row of a record type, or null for a number that is no record type.
constexpr const RecordTypeFacts* recordTypeFacts(std::int32_t record_type)
{
    const int index = recordTypeIndex(record_type);
    return index < 0 ? nullptr : &kRecordTypeFacts[static_cast<std::size_t>(index)];
}

// Every row, in the order of the per-type tables (1 to 22, 98, 99).
constexpr std::span<const RecordTypeFacts> allRecordTypes() { return kRecordTypeFacts; }

// Whether a number is a record type (1 to 22, 98, 99).
constexpr bool isKnownRecordType(std::int64_t record_type)
{
    return record_type >= 0 && record_type <= 99 && recordTypeFacts(static_cast<std::int32_t>(record_type)) != nullptr;
}

// Whether a type has a record list (2 to 10, 13 to 17, 99).
constexpr bool hasRecordList(std::int32_t record_type)
{
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    return facts && facts->has_record_list;
}

// Whether a type is one of the fingerprint types 3 to 6.
constexpr bool isFingerprintType(std::int32_t record_type)
{
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    return facts && facts->fingerprint;
}

// The image records whose pictures the Type-9 minutiae are drawn on, in the order they are tried.
inline constexpr std::array<std::int32_t, 3> kMinutiaeImageTypes{4, 13, 14};

}  // namespace record_library
