#pragma once
// Internal helpers shared by the record readers.

#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"
#include "record_library/model/record_lists.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace record_library::detail {

// End of the bytes the primitives may read: the end of the record being read (its start plus LEN)
// or of the buffer, whichever comes first. A reader sets it for the record's duration.
std::int64_t readLimit();

class ScopedReadLimit {
public:
    explicit ScopedReadLimit(std::int64_t limit);
    ~ScopedReadLimit();
    ScopedReadLimit(const ScopedReadLimit&) = delete;
    ScopedReadLimit& operator=(const ScopedReadLimit&) = delete;

private:
    std::int64_t previous_;
};

// A value at the cursor, up to the next GS or FS before the read limit, without a length cap;
// word_start_position is left on its first byte and the cursor just after its separator.
struct FieldValue {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool ended_by_fs = false;  // the record's last field
    QByteArray bytes() const;
};
FieldValue readFieldValue();

// "Error reading Type-N record: position_in_buffer >= buffer_length".
void reportAtEnd(std::int32_t record_type);

// The LEN field that must open a tagged record: its tag was read into tag_tf (record type
// checked by the caller) and the cursor stands on its value.
struct LengthField {
    FieldValue value;
    std::int64_t len = 0;
};
// Reads and checks LEN of a record that starts at record_start. Reports and returns false when
// the first field is not LEN or LEN is no number, smaller than the part already read, or too large;
// notes the record as cut (and returns true) when it reaches past the end of the buffer, or (and
// returns false) when the buffer ends inside LEN's value.
bool readLengthField(std::int32_t record_type, std::int64_t record_start, LengthField& out);

// The opening of a tagged record at the cursor: the cursor inside the buffer (else at_end reports
// and the result is 2), a first tag of the record's type (else reported, 1) and a sound LEN
// (else reported, 1; a tag or LEN cut by the end of the buffer is noted as a cut, not reported,
// and the result is 2).
// 0 when opened; no record object is touched before that.
struct OpenedRecord {
    std::int64_t record_start = 0;
    LengthField length;
};
std::int32_t openTaggedRecord(std::int32_t record_type, void (*at_end)(std::int32_t), OpenedRecord& opened);

// Where a record that starts at record_start with length len ends inside the buffer.
std::int64_t clampedRecordEnd(std::int64_t record_start, std::int64_t len);

// Notes the record being read as cut off by the end of the buffer (len -1 when its length is cut
// too); the parse driver reports it.
void noteRecordCut(std::int64_t record_start, std::int64_t len);
// True when the bytes from position to the end of the buffer hold no complete tag, inside a record
// noted as cut: a tag that fails there fails because the file ends, not because the record is bad.
bool tagCutByEnd(std::int64_t position);
// True when a value runs to the end of the buffer inside a record noted as cut: its end is missing.
bool valueCutByEnd(std::int64_t value_start, std::int64_t value_length);
// The IDC a tagged reader leaves for the content-field check: none when the file ends inside it.
QByteArray completeIdc(const QByteArray& idc, std::int64_t value_start);

QString decimal(std::int64_t value);
QString latin1(const QByteArray& bytes);

// The object a reader fills: a new one when the type's create flag is 1 (or the list has no object
// at the refill index), else the list's object at parsed_record_count.
template <typename T>
struct ChosenObject {
    T* object = nullptr;
    std::unique_ptr<T> created;  // set when new; the reader appends it once the record is finished
};

template <typename T>
ChosenObject<T> chooseObject(RecordList<T>& list, std::int32_t record_type)
{
    RecordLibrary& lib = library();
    ChosenObject<T> chosen;
    const std::int32_t index = lib.parsed_record_count[record_type];
    if (lib.create_record_objects[record_type] == 0 && index >= 0 && static_cast<std::size_t>(index) < list.size()) {
        chosen.object = list[static_cast<std::size_t>(index)].get();
    } else {
        chosen.created = std::make_unique<T>();
        chosen.object = chosen.created.get();
    }
    currentRecordSlot<T>(lib.current_record) = chosen.object;
    return chosen;
}

// Finishing: a new object joins its list (file order) and the type's count rises.
template <typename T>
void finishObject(RecordList<T>& list, std::int32_t record_type, ChosenObject<T>& chosen)
{
    RecordLibrary& lib = library();
    if (chosen.created)
        list.push_back(std::move(chosen.created));
    lib.parsed_record_count.set(record_type, lib.parsed_record_count[record_type] + 1);
}

// A new object that is not listed goes away; current_record must not point at it.
template <typename T>
void dropUnlisted(ChosenObject<T>& chosen)
{
    if (!chosen.created)
        return;
    T*& slot = currentRecordSlot<T>(library().current_record);
    if (slot == chosen.created.get())
        slot = nullptr;
    chosen.created.reset();
}

}  // namespace record_library::detail
