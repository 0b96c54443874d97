#pragma once
// Internal to record editing: the state it keeps, the checks every editor makes first and the
// messages they share. The field splice is field_splice.h, the content field entries
// content_entries.h, the swap edit_commit.h.

#include "record_library/model/library_state.h"
#include "record_library/model/records.h"
#include "record_library/model/transaction_format.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

namespace record_library {

// Kept in the library state (reset with it).
RecordEditingState& editingState();

// Reports the not-yet-created message and returns false when no file is loaded, and refuses every
// edit while the loaded file's parse stopped at a damaged record; otherwise sets the last error to
// "OK. No error".
bool requireLoadedFile();
// The loaded file's bytes (without the spare byte).
std::span<const std::uint8_t> loadedBytes();

// "Error: Type-10 record with supplied IDC (Image Designation Character) = 3 was not found in
// NIST file.\r\nUnable to Read Type-10 Record"
QString recordNotFoundMessage(std::int32_t record_type, std::int32_t idc);

// Whether a value would split its record (FS or GS inside).
bool holdsRecordOrFieldSeparator(const QByteArray& value);

// IDC text of field 2 of a new record: a leading zero below 10 when the double-digit option is 1.
QByteArray idcFieldText(std::int32_t idc);

// Whether a new field of the loaded Type-1 record gets a two-digit tag ("1.01:"): as the record's
// own LEN tag is written, else as the settings type1_record_1_01 and
// type1_record_1_01_IDC_double_digit say (either exactly 1).
bool type1UsesTwoDigitTags();

// The message for a record whose positions make no sense (a damaged or cut-off file).
QString damagedRecordMessage(std::int32_t record_type, const QString& fault);

}  // namespace record_library
