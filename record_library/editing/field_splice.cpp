/*
 * Builds views of parsed tagged records and turns a list of field changes on one record into
 * ranges of a BufferSplice, plus the record's rewritten LEN. A view copies the record's byte
 * positions and points at its field offset arrays, so it is usable only while that record object
 * lives. spliceRecordFields first checks the view's frame against the loaded bytes and sorts the
 * changes by field. Each text or image change then adds its range and counts its growth, and the
 * LEN digits are replaced last.
 */
#include "record_library/editing/field_splice.h"

#include "record_library/editing/edit_support.h"
#include "record_library/model/library_state.h"

#include <algorithm>

namespace record_library {

namespace {

// The positions every tagged record (and the Type-1 record) keeps under the same names.
template <typename Record>
TaggedRecordView positionsOf(const Record& record)
{
    TaggedRecordView view;
    view.record_start = record.record_start;
    view.record_end = record.record_end;
    view.len_value_start = record.len_value_start;
    view.len_value_end = record.len_value_end;
    view.field_start = &record.field_start;
    view.field_end = &record.field_end;
    return view;
}

}  // namespace

TaggedRecordView type1View()
{
    const RecordLibrary& lib = library();
    const T_T1& record = lib.type1_record;
    TaggedRecordView view = positionsOf(record);
    view.record_type = 1;
    // last_field is bounded both by the grid's rows and by the position arrays, so indexing
    // field_start stays inside them.
    view.last_field = std::min(lib.type1_field_grid.rowCount() - 1, kType1PositionCount - 1);
    view.two_digit_tags = type1UsesTwoDigitTags();
    return view;
}

namespace {

template <typename Record>
TaggedRecordView commonView(const Record& record, std::int32_t last_field)
{
    TaggedRecordView view = positionsOf(record);
    view.record_type = record.record_type;
    // Type-2 records allow fields up to 16383 and the others up to 998, fewer when the record
    // holds fewer positions.
    view.last_field = std::min(last_field, record.field_start.size() - 1);
    return view;
}

}  // namespace

TaggedRecordView recordView(const T_T2& record)
{
    return commonView(record, 16383);
}

TaggedRecordView recordView(const T_T9& record)
{
    return commonView(record, 998);
}

TaggedRecordView recordView(const TaggedImageRecord& record)
{
    TaggedRecordView view = commonView(record, 998);
    const auto& buffer = library().buffer;
    // The image counts only when image_data points inside the current buffer; otherwise has_image
    // stays false and a change to field 999 appends a new image field.
    if (record.image_data && !buffer.empty() && record.image_data >= buffer.data() &&
        record.image_data <= buffer.data() + buffer.size()) {
        view.has_image = true;
        view.image_value_start = record.image_data - buffer.data();
    }
    return view;
}

namespace {

// One record's splice: the bytes, the view, and the growth counted so far for the new LEN.
struct RecordSplice {
    std::span<const std::uint8_t> bytes;
    const TaggedRecordView& view;
    BufferSplice& splice;
    // grown is the net number of bytes the changes add, negative when they shrink the record; the
    // new LEN is built from it.
    std::int64_t grown = 0;

    std::int64_t end() const { return view.record_end; }
    std::int64_t lenEnd() const { return view.len_value_end; }
};

// The record's frame as the parse left it: inside the file, ended by FS, LEN where it was found.
bool checkRecordFrame(std::span<const std::uint8_t> bytes, const TaggedRecordView& view, QString& fault)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t start = view.record_start;
    const std::int64_t end = view.record_end;
    if (start < 0 || end <= start || end > size) {
        fault = QStringLiteral("the record reaches past the end of the file");
        return false;
    }
    // The byte before record_end must be the record's FS, because every insertion and the image
    // replacement stop just before it.
    if (bytes[end - 1] != kFS) {
        fault = QStringLiteral("the record does not end with FS where its length says");
        return false;
    }
    const std::int64_t len_start = view.len_value_start;
    const std::int64_t len_end = view.len_value_end;
    // len_value_end is one past the LEN's separator, so the digits run from len_value_start to
    // len_value_end - 1, and that last byte must be GS or FS.
    if (len_start <= start || len_end <= len_start || len_end > end ||
        (bytes[len_end - 1] != kGS && bytes[len_end - 1] != kFS)) {
        fault = QStringLiteral("its length field is not where the parse found it");
        return false;
    }
    return true;
}

// Field 999: the image replaced, removed, or appended before the record's FS.
bool spliceImageField(RecordSplice& record, const FieldChange& change, QString& fault)
{
    const TaggedRecordView& view = record.view;
    const auto& bytes = record.bytes;
    const std::int64_t end = record.end();
    const std::int64_t len_end = record.lenEnd();
    // Without an image, a removal is a no-op and succeeds, while a new image goes in as GS, the
    // 999 tag and the bytes, just before the FS.
    if (!view.has_image) {
        if (!change.remove) {
            const QByteArray text = kGS + fieldTag(view.record_type, 999);
            record.splice.insert(end - 1, text, change.image);
            record.grown += text.size() + static_cast<std::int64_t>(change.image.size());
        }
        return true;
    }
    const std::int64_t value_start = view.image_value_start;
    // The image value must lie after the LEN and before the FS, with the tag's colon just before
    // it.
    if (value_start < len_end || value_start > end - 1 || bytes[value_start - 1] != ':') {
        fault = QStringLiteral("its image field is not where the parse found it");
        return false;
    }
    if (!change.remove) {
        record.splice.replace(value_start, end - 1, {}, change.image);
        // For example, replacing a 100-byte image with 40 bytes adds -60 to grown.
        record.grown += static_cast<std::int64_t>(change.image.size()) - ((end - 1) - value_start);
        return true;
    }
    // Back from the colon to the GS before the image field's tag.
    std::int64_t separator = value_start - 1;
    // The walk stops at len_end - 1 at the lowest, which is the LEN's own separator, so an image
    // field straight after LEN removes from that GS.
    while (separator >= len_end && bytes[separator] != kGS)
        --separator;
    if (separator < len_end - 1 || bytes[separator] != kGS) {
        fault = QStringLiteral("its image field has no separator before it");
        return false;
    }
    // The range covers the GS, the tag and the image, but not the FS, which stays to close the
    // record.
    record.splice.replace(separator, end - 1, {});
    record.grown -= (end - 1) - separator;
    return true;
}

// Any other field: a present value replaced up to its own separator, which stays; an absent one
// inserted after the nearest field before it, ahead of that field's separator.
bool spliceTextField(RecordSplice& record, const FieldChange& change, QString& fault)
{
    const TaggedRecordView& view = record.view;
    const auto& bytes = record.bytes;
    // Field 1 is LEN, written at the end of spliceRecordFields, so it can never be changed here.
    if (change.field < 2 || change.field > view.last_field) {
        fault = QStringLiteral("field %1 has no place in it").arg(change.field);
        return false;
    }
    const std::int64_t field_start = (*view.field_start)[change.field];
    const std::int64_t field_end = (*view.field_end)[change.field];
    // Equal start and end mark an absent field; its field_end then lies just past the separator of
    // the nearest field before it.
    const bool present = field_start != field_end;
    // A text field must also end before any image value, so text changes never fall inside the
    // image's range.
    if (field_end < record.lenEnd() || field_end > record.end() || field_start > field_end ||
        (present && field_start < record.lenEnd()) || (bytes[field_end - 1] != kGS && bytes[field_end - 1] != kFS) ||
        (view.has_image && field_end > view.image_value_start)) {
        fault = QStringLiteral("field %1 is not where the parse found it").arg(change.field);
        return false;
    }
    if (present) {
        // The range ends at field_end - 1, so the field's own GS or FS is kept.
        record.splice.replace(field_start, field_end - 1, change.value);
        record.grown += change.value.size() - ((field_end - 1) - field_start);
    } else {
        const QByteArray text = kGS + fieldTag(view.record_type, change.field, view.two_digit_tags) + change.value;
        // Inserting GS, tag and value before the preceding field's separator leaves that separator
        // to close the new field.
        record.splice.insert(field_end - 1, text);
        record.grown += text.size();
    }
    return true;
}

}  // namespace

bool spliceRecordFields(const TaggedRecordView& view, std::vector<FieldChange> changes, BufferSplice& splice,
                        QString& fault)
{
    const auto bytes = loadedBytes();
    if (!checkRecordFrame(bytes, view, fault))
        return false;
    // Sorting puts the ranges in field order, and stable_sort keeps changes to the same field in
    // the order given.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const FieldChange& a, const FieldChange& b) { return a.field < b.field; });
    RecordSplice record{bytes, view, splice};
    for (const FieldChange& change : changes) {
        const bool spliced = change.field == 999 ? spliceImageField(record, change, fault)
                                                 : spliceTextField(record, change, fault);
        if (!spliced)
            return false;
    }
    // The new LEN counts the record's bytes after the changes, its own digits included.
    const std::int64_t stored_len_digits = (view.len_value_end - 1) - view.len_value_start;
    // For example, a 95-byte record whose LEN reads "95" and which grew by 10 gives 95 - 2 + 10 =
    // 103 bytes other than the LEN digits; lengthCountingItsDigits then adds the new digits.
    const std::int64_t base = (view.record_end - view.record_start) - stored_len_digits + record.grown;
    splice.replace(view.len_value_start, view.len_value_end - 1, QByteArray::number(lengthCountingItsDigits(base)));
    return true;
}

QByteArray newTaggedRecordHead(std::int32_t record_type, std::int64_t length_after_len_field)
{
    const QByteArray tag = fieldTag(record_type, 1);
    // The 1 is the GS written after the LEN digits. For example, a 6-byte tag and a 20-byte body
    // give 27 before the digits are counted.
    const std::int64_t base = tag.size() + 1 + length_after_len_field;
    return tag + QByteArray::number(lengthCountingItsDigits(base)) + kGS;
}

}  // namespace record_library
