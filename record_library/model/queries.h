#pragma once
// Questions about the loaded transaction file. Every query first checks that a file is loaded
// (else it reports and returns its failure value) and sets the last error to "OK. No error".
// Failures are reported through showLibraryError; the model is never changed.
//
// Text answers are values (nullopt where the answer is "null"); image answers point into the
// loaded buffer and stay valid while it is loaded.

#include "record_library/model/field_grid.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace record_library {

// 1 when the parse met the type in the content field (types 1 to 17 and 99), else 0.
std::int32_t isRecordTypePresent(std::int32_t record_type);
std::int32_t getRecordCount(std::int32_t record_type);
// IDC of the position-th (1-based) record of the type, or -1.
std::int32_t getRecordIdc(std::int32_t record_type, std::int32_t position);
// Value of a field by number, or by its mnemonic when record_field_number is -1.
std::optional<QByteArray> getFieldValue(std::int32_t record_type, std::int32_t idc, std::int32_t record_field_number,
                                        const QByteArray& record_field_name);
// "Code,Value" CR LF for rows 1 to the last of a grid: the listing of a record's fields.
QByteArray recordFieldsListing(const FieldGrid& grid);
std::optional<QByteArray> getRecordFieldsText(std::int32_t record_type, std::int32_t idc);
std::int64_t getRecordFieldsTextLength(std::int32_t record_type, std::int32_t idc);
const std::uint8_t* getRecordImageData(std::int32_t record_type, std::int32_t idc);
std::int64_t getRecordImageDataLength(std::int32_t record_type, std::int32_t idc);

// Index in the type's list of the first record whose IDC reads as idc (a non-numeric IDC counts
// as 1); sets the lookup state. -1 when none (nothing reported).
std::int32_t findRecordIndexByIdc(std::int32_t record_type, std::int32_t idc);

}  // namespace record_library
