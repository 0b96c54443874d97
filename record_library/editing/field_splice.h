#pragma once
// Internal to record editing: a tagged record's field positions as one view, and the splice that
// changes its fields and its LEN.

#include "record_library/editing/splice.h"
#include "record_library/model/records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace record_library {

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

}  // namespace record_library
