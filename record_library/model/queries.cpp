/*
 * Answers queries about the loaded transaction file: whether a record type is present, how many
 * records it has, their IDCs, single field values, a record's field listing and its image bytes.
 * Each public query first checks that a file is loaded. Every query but isRecordTypePresent also
 * checks that the type is present and shown; a failed check is reported through the library error.
 * Records are found by scanning the type's list in file order for the first matching IDC. The
 * field listing and the image pointer are cached in library state, keyed by type and IDC, and the
 * two length queries answer from that cache or fill it by calling the matching data query.
 */
#include "record_library/model/queries.h"

#include "record_library/model/parser_internal.h"

namespace record_library {

using namespace detail;

namespace {

bool fileLoaded()
{
    // A non-positive buffer_length means nothing is loaded; on success the previous library error
    // is cleared, so any error left afterwards belongs to the current query.
    if (library().buffer_length <= 0) {
        showLibraryError(QStringLiteral("Error: NIST file is not yet created or read.\r\n"
                                        "Please create or read NIST file at first."));
        return false;
    }
    clearLibraryError();
    return true;
}

// The opening every query but isRecordTypePresent shares: a file is loaded and has the type.
bool fileHasType(std::int32_t record_type)
{
    if (!fileLoaded())
        return false;
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    // A type counts as present only when record_present is exactly 1 and its facts mark it as
    // shown; a type with no facts is reported the same way as a missing one.
    if (library().record_present[record_type] != 1 || !facts || !facts->shown_when_present) {
        showLibraryError(QStringLiteral("Error: Record Type-%1 was not found in NIST file.\r\nUnable to Read Record")
                             .arg(record_type));
        return false;
    }
    return true;
}

// Types that are shown when listed but never read into objects (11 and 12): nothing to answer from.
bool readWithoutObjects(std::int32_t record_type) { return record_type != 1 && !hasRecordList(record_type); }

void reportIdcNotFound(std::int32_t record_type, std::int32_t idc)
{
    showLibraryError(QStringLiteral("Error: Type-%1 record with supplied IDC (Image Designation Character) = %2 was not "
                                    "found in NIST file.\r\nUnable to Read Type-%1 Record")
                         .arg(record_type)
                         .arg(idc));
}

void reportType9ImageNotFound(std::int32_t idc)
{
    showLibraryError(QStringLiteral("Error: Type-9 record with supplied IDC (Image Designation Character) = %1 number was "
                                    "not found in NIST file.\r\nUnable to Read Type-9 Record")
                         .arg(idc));
}

// The record of a type and IDC, reported when missing.
Record* findRecord(std::int32_t record_type, std::int32_t idc)
{
    // Non-numeric IDCs in the list are compared as 1, through findRecordIndexByIdc.
    const std::int32_t index = findRecordIndexByIdc(record_type, idc);
    if (index < 0) {
        reportIdcNotFound(record_type, idc);
        return nullptr;
    }
    return recordAt(record_type, index);
}

// The image record a Type-9 record's minutiae belong to: Type 4, then 13, then 14, same IDC.
ImageRecord* imageRecordForMinutiae(const T_T9& minutiae)
{
    RecordLibrary& lib = library();
    // A Type-9 IDC that is no number becomes 0, while an image IDC that is no number becomes 1, so
    // two unreadable IDCs never match each other. Types not present in the file are skipped, and
    // the first matching record wins.
    const std::int32_t idc = integerOr(minutiae.idc, 0);
    for (std::int32_t type : kMinutiaeImageTypes) {
        if (lib.record_present[type] != 1)
            continue;
        for (std::int32_t i = 0, count = recordListCount(type); i < count; ++i) {
            auto* record = static_cast<ImageRecord*>(recordAt(type, i));
            if (integerOr(record->idc, 1) == idc)
                return record;
        }
    }
    return nullptr;
}

}  // namespace

QByteArray recordFieldsListing(const FieldGrid& grid) { return grid.fieldsListing(); }

std::int32_t findRecordIndexByIdc(std::int32_t record_type, std::int32_t idc)
{
    RecordLibrary& lib = library();
    // found_record_index is reset to 0 first, so it also reads 0 after a failed search; only the
    // return value tells the two cases apart.
    lib.found_record_index = 0;
    for (std::int32_t i = 0, count = recordListCount(record_type); i < count; ++i) {
        if (integerOr(recordAt(record_type, i)->idc, 1) == idc) {
            lib.found_record_index = i;
            return i;
        }
    }
    return -1;
}

std::int32_t isRecordTypePresent(std::int32_t record_type)
{
    if (!fileLoaded())
        return 0;
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    // Unlike the other queries, an absent type answers 0 without an error report; only a missing
    // file is reported.
    if (!facts || !facts->shown_when_present)
        return 0;
    return library().record_present[record_type] == 1 ? 1 : 0;
}

std::int32_t getRecordCount(std::int32_t record_type)
{
    if (!fileHasType(record_type))
        return 0;
    // Type 1 has no record list, so it always counts as one record.
    if (record_type == 1)
        return 1;
    return recordListCount(record_type);
}

std::int32_t getRecordIdc(std::int32_t record_type, std::int32_t position)
{
    if (!fileHasType(record_type))
        return -1;
    // position is 1-based: position 1 reads list index 0. Type 1 answers -1, types read without
    // objects answer 0, and an IDC that is no number answers -1.
    if (record_type == 1)
        return -1;
    if (readWithoutObjects(record_type))
        return 0;
    Record* record = recordAt(record_type, position - 1);
    if (!record)
        return -1;
    return integerOr(record->idc, -1);
}

std::optional<QByteArray> getFieldValue(std::int32_t record_type, std::int32_t idc, std::int32_t record_field_number,
                                        const QByteArray& record_field_name)
{
    RecordLibrary& lib = library();
    if (!fileHasType(record_type))
        return std::nullopt;
    if (readWithoutObjects(record_type))
        return std::nullopt;
    const Record* record = nullptr;
    const FieldGrid* grid = &lib.type1_field_grid;
    if (record_type != 1) {
        record = findRecord(record_type, idc);
        if (!record)
            return std::nullopt;
        grid = &record->field_grid;
    }
    // A field number of -1 selects lookup by record_field_name. Otherwise only rows 1 to
    // rowCount()-1 are accepted, so a grid with 10 rows takes numbers 1 to 9. The answer is kept
    // in lib.field_value and also returned.
    if (record_field_number != -1) {
        if (record_field_number < 1 || record_field_number >= grid->rowCount()) {
            showLibraryError(QStringLiteral("Error: Type-%1 record field number %2 is invalid.\r\nUnable to Read Type-%1 Record")
                                 .arg(record_type)
                                 .arg(record_field_number));
            return std::nullopt;
        }
        lib.field_value = grid->value(record_field_number);
        return lib.field_value;
    }
    if (const std::int32_t row = grid->rowOfCode(record_field_name); row >= 0) {
        lib.field_value = grid->value(row);
        return lib.field_value;
    }
    // A name that is not a grid code can still be FGP1 to FGP6 on fingerprint types, answered from
    // the matching fgp member.
    if (recordTypeFacts(record_type)->fingerprint) {
        const auto& fingerprint = static_cast<const FingerprintImageRecord&>(*record);
        const QByteArray* positions[] = {&fingerprint.fgp1, &fingerprint.fgp2, &fingerprint.fgp3,
                                         &fingerprint.fgp4, &fingerprint.fgp5, &fingerprint.fgp6};
        for (int i = 0; i < 6; ++i) {
            if (record_field_name == "FGP" + QByteArray::number(i + 1)) {
                lib.field_value = *positions[i];
                return lib.field_value;
            }
        }
    }
    showLibraryError(QStringLiteral("Error: Type-%1 record with name %2 was not found in NIST file.\r\nUnable to Read Type-%1 Record")
                         .arg(record_type)
                         .arg(latin1(record_field_name)));
    return std::nullopt;
}

std::optional<QByteArray> getRecordFieldsText(std::int32_t record_type, std::int32_t idc)
{
    RecordLibrary& lib = library();
    if (!fileHasType(record_type))
        return std::nullopt;
    // A cache hit returns the cached text without searching again, and it refreshes
    // cached_fields_text_length from it.
    if (record_type == lib.cached_fields_text_type && idc == lib.cached_fields_text_idc) {
        lib.cached_fields_text_length = lib.cached_fields_text.size();
        return lib.cached_fields_text;
    }
    lib.cached_fields_text.clear();
    lib.cached_fields_text_length = 0;
    // The key is set before the lookup, so a lookup that fails leaves this type and IDC cached
    // with empty text; a repeat call then returns that empty text rather than nothing.
    lib.cached_fields_text_type = record_type;
    lib.cached_fields_text_idc = idc;
    if (readWithoutObjects(record_type))
        return std::nullopt;
    if (record_type == 1) {
        lib.cached_fields_text = recordFieldsListing(lib.type1_field_grid);
    } else {
        const Record* record = findRecord(record_type, idc);
        if (!record)
            return std::nullopt;
        // A Type-9 record is listed only when an image record with its IDC exists.
        if (record_type == 9 && !imageRecordForMinutiae(static_cast<const T_T9&>(*record))) {
            reportType9ImageNotFound(idc);
            return std::nullopt;
        }
        lib.cached_fields_text = recordFieldsListing(record->field_grid);
    }
    lib.cached_fields_text_length = lib.cached_fields_text.size();
    return lib.cached_fields_text;
}

std::int64_t getRecordFieldsTextLength(std::int32_t record_type, std::int32_t idc)
{
    RecordLibrary& lib = library();
    if (record_type == lib.cached_fields_text_type && idc == lib.cached_fields_text_idc) {
        // A cache hit still checks the type against the loaded file and answers 0 when it is
        // absent. Otherwise the length comes from filling the cache, and it stays 0 when that
        // fails.
        if (!fileHasType(record_type))
            return 0;
        return lib.cached_fields_text_length;
    }
    getRecordFieldsText(record_type, idc);
    return lib.cached_fields_text_length;
}

const std::uint8_t* getRecordImageData(std::int32_t record_type, std::int32_t idc)
{
    RecordLibrary& lib = library();
    if (!fileHasType(record_type))
        return nullptr;
    if (record_type == lib.cached_image_type && idc == lib.cached_image_idc)
        return lib.cached_image_data;
    lib.cached_image_data = nullptr;
    lib.cached_image_data_length = 0;
    lib.cached_image_type = record_type;
    lib.cached_image_idc = idc;
    // Type 9 answers with the image of its fingerprint record.
    if (!recordTypeFacts(record_type)->has_picture && record_type != 9)
        return nullptr;
    const Record* record = findRecord(record_type, idc);
    if (!record)
        return nullptr;
    const ImageRecord* image = nullptr;
    if (record_type == 9) {
        image = imageRecordForMinutiae(static_cast<const T_T9&>(*record));
        if (!image) {
            reportType9ImageNotFound(idc);
            return nullptr;
        }
    } else {
        image = static_cast<const ImageRecord*>(record);
    }
    // The pointer is the image record's own image_data, so it stays valid only as long as that
    // record does; the length is 0 whenever the pointer is null.
    lib.cached_image_data = image->image_data;
    lib.cached_image_data_length = image->image_data ? image->image_data_length : 0;
    return lib.cached_image_data;
}

std::int64_t getRecordImageDataLength(std::int32_t record_type, std::int32_t idc)
{
    RecordLibrary& lib = library();
    if (record_type == lib.cached_image_type && idc == lib.cached_image_idc) {
        if (!fileHasType(record_type))
            return 0;
        return lib.cached_image_data_length;
    }
    // The cache is emptied first so that a lookup that returns early leaves length 0.
    lib.cached_image_data = nullptr;
    lib.cached_image_data_length = 0;
    getRecordImageData(record_type, idc);
    return lib.cached_image_data_length;
}

}  // namespace record_library
