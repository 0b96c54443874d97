#pragma once
// Internal to record editing: the state it keeps, the checks every editor makes first, a tagged
// record's field positions as one view, the field splice and the swap.

#include "record_library/editing/splice.h"
#include "record_library/model/library_state.h"
#include "record_library/model/records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace record_library {

struct RecordEditingState {
    // The highest IDC the last new content field entry counted, then the IDC it gave.
    std::int32_t highest_idc = -1;
    std::int32_t inserted_record_idc = 0;
    PerType<std::int32_t> record_edited;
};

RecordEditingState& editingState();

inline constexpr char kFS = 0x1C;
inline constexpr char kGS = 0x1D;

// Reports the not-yet-created message and returns false when no file is loaded; otherwise sets
// the last error to "OK. No error".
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

// Whether the loaded Type-1 record writes its tags with two-digit field numbers ("1.01:").
bool type1UsesTwoDigitTags();

// A tagged record as the last parse left it.
struct TaggedRecordView {
    std::int32_t record_type = 0;
    std::int64_t record_start = 0;
    std::int64_t record_end = 0;
    std::int64_t len_value_start = 0;
    std::int64_t len_value_end = 0;
    const FieldOffsets* field_start = nullptr;
    const FieldOffsets* field_end = nullptr;
    std::int32_t last_field = 0;  // highest field number held in the positions (998, 16383, ...)
    bool two_digit_tags = false;
    // Field 999: where its value begins, when the record has one.
    bool has_image = false;
    std::int64_t image_value_start = 0;
};

TaggedRecordView type1View();
TaggedRecordView recordView(const T_T2& record);
TaggedRecordView recordView(const T_T9& record);
TaggedRecordView recordView(const TaggedImageRecord& record);

// One field to set (value), or for field 999 the image bytes to store (image) or to remove.
struct FieldChange {
    std::int32_t field = 0;
    QByteArray value;
    std::span<const std::uint8_t> image;
    bool remove = false;
};

// Adds to splice the changes to the record (a present field's value replaced, an absent one
// inserted after the nearest field before it, field 999 replaced, appended or removed) and the
// record's new LEN, counted from the bytes the record will hold. False, with the reason in fault,
// when the record's positions do not describe a whole record inside the file.
bool spliceRecordFields(const TaggedRecordView& view, std::vector<FieldChange> changes, BufferSplice& splice,
                        QString& fault);

// The bytes of a new tagged record: tag of field 1, LEN, GS, body, image, FS.
QByteArray newTaggedRecordHead(std::int32_t record_type, std::int64_t body_and_image_length);

// Builds the new file, swaps it in and parses it. new_record_type: the type whose set of records
// the edit changed (its objects are made anew), or 0. False, reported, with nothing changed, when
// the new file cannot be built.
bool commitEdit(const BufferSplice& splice, std::int32_t new_record_type);

// Adds to splice the Type-1 record with one more content field entry of record_type; new_idc
// receives the IDC it lists. False, reported, when no entry can be made.
bool spliceNewContentEntry(std::int32_t record_type, BufferSplice& splice, std::int32_t& new_idc);

// Adds to splice the Type-1 record with the content field entry (record_type, old_idc) listing
// new_idc_text instead. False, reported, when the text is no IDC, another record of the type
// already has it, or the entry is not there.
bool spliceContentEntryIdc(std::int32_t record_type, std::int32_t old_idc, const QByteArray& new_idc_text,
                           BufferSplice& splice);

// Row of the first grid row whose Code cell equals name, or -1.
std::int32_t fieldNumberByCode(const FieldGrid& grid, const QByteArray& name);

// The message for a record whose positions make no sense (a damaged or cut-off file).
QString damagedRecordMessage(std::int32_t record_type, const QString& fault);

}  // namespace record_library
