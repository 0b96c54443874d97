#include "record_library/editing/edit_support.h"

#include "record_library/editing/content_field.h"
#include "record_library/model/parser.h"

#include <algorithm>

namespace record_library {

RecordEditingState& editingState()
{
    static RecordEditingState state;
    return state;
}

bool requireLoadedFile()
{
    if (library().buffer_length < 1) {
        showLibraryError(QStringLiteral("Error: NIST file is not yet created or read.\r\n"
                                        "Please create or read NIST file at first."));
        return false;
    }
    clearLibraryError();
    return true;
}

std::span<const std::uint8_t> loadedBytes()
{
    const RecordLibrary& lib = library();
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(lib.buffer_length, 0));
    return std::span<const std::uint8_t>(lib.buffer).first(std::min(length, lib.buffer.size()));
}

QString recordNotFoundMessage(std::int32_t record_type, std::int32_t idc)
{
    return QStringLiteral("Error: Type-%1 record with supplied IDC (Image Designation Character) = %2 was not found "
                          "in NIST file.\r\nUnable to Read Type-%1 Record")
        .arg(record_type)
        .arg(idc);
}

QString damagedRecordMessage(std::int32_t record_type, const QString& fault)
{
    return QStringLiteral("Error: Type-%1 record cannot be changed: %2.\r\nUnable to Insert Type%1 Record")
        .arg(record_type)
        .arg(fault);
}

bool holdsRecordOrFieldSeparator(const QByteArray& value)
{
    return value.contains(kFS) || value.contains(kGS);
}

QByteArray idcFieldText(std::int32_t idc)
{
    QByteArray text = QByteArray::number(idc);
    if (library().type1_record_1_01_IDC_double_digit == 1 && idc >= 0 && idc < 10)
        text.prepend('0');
    return text;
}

bool type1UsesTwoDigitTags()
{
    const auto bytes = loadedBytes();
    std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(library().type1_record.record_start, 0));
    while (i < bytes.size() && bytes[i] != '.')
        ++i;
    std::size_t digits = 0;
    for (++i; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        ++digits;
    return digits == 2;
}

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
    if (record.image_data && !buffer.empty() && record.image_data >= buffer.data() &&
        record.image_data <= buffer.data() + buffer.size()) {
        view.has_image = true;
        view.image_value_start = record.image_data - buffer.data();
    }
    return view;
}

bool spliceRecordFields(const TaggedRecordView& view, std::vector<FieldChange> changes, BufferSplice& splice,
                        QString& fault)
{
    const auto bytes = loadedBytes();
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t start = view.record_start;
    const std::int64_t end = view.record_end;
    if (start < 0 || end <= start || end > size) {
        fault = QStringLiteral("the record reaches past the end of the file");
        return false;
    }
    if (bytes[end - 1] != kFS) {
        fault = QStringLiteral("the record does not end with FS where its length says");
        return false;
    }
    const std::int64_t len_start = view.len_value_start;
    const std::int64_t len_end = view.len_value_end;
    if (len_start <= start || len_end <= len_start || len_end > end ||
        (bytes[len_end - 1] != kGS && bytes[len_end - 1] != kFS)) {
        fault = QStringLiteral("its length field is not where the parse found it");
        return false;
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const FieldChange& a, const FieldChange& b) { return a.field < b.field; });

    std::int64_t grown = 0;
    for (const FieldChange& change : changes) {
        if (change.field == 999) {
            const QByteArray tag = fieldTag(view.record_type, 999);
            if (view.has_image) {
                const std::int64_t value_start = view.image_value_start;
                if (value_start < len_end || value_start > end - 1 || bytes[value_start - 1] != ':') {
                    fault = QStringLiteral("its image field is not where the parse found it");
                    return false;
                }
                if (change.remove) {
                    // Back from the colon to the GS before the image field's tag.
                    std::int64_t separator = value_start - 1;
                    while (separator >= len_end && bytes[separator] != kGS)
                        --separator;
                    if (separator < len_end - 1 || bytes[separator] != kGS) {
                        fault = QStringLiteral("its image field has no separator before it");
                        return false;
                    }
                    splice.replace(separator, end - 1, {});
                    grown -= (end - 1) - separator;
                } else {
                    splice.replace(value_start, end - 1, {}, change.image);
                    grown += static_cast<std::int64_t>(change.image.size()) - ((end - 1) - value_start);
                }
            } else if (!change.remove) {
                const QByteArray text = kGS + tag;
                splice.insert(end - 1, text, change.image);
                grown += text.size() + static_cast<std::int64_t>(change.image.size());
            }
            continue;
        }
        if (change.field < 2 || change.field > view.last_field) {
            fault = QStringLiteral("field %1 has no place in it").arg(change.field);
            return false;
        }
        const std::int64_t field_start = (*view.field_start)[change.field];
        const std::int64_t field_end = (*view.field_end)[change.field];
        const bool present = field_start != field_end;
        if (field_end < len_end || field_end > end || field_start > field_end ||
            (present && field_start < len_end) || (bytes[field_end - 1] != kGS && bytes[field_end - 1] != kFS) ||
            (view.has_image && field_end > view.image_value_start)) {
            fault = QStringLiteral("field %1 is not where the parse found it").arg(change.field);
            return false;
        }
        if (present) {
            // The value up to its own separator, which stays.
            splice.replace(field_start, field_end - 1, change.value);
            grown += change.value.size() - ((field_end - 1) - field_start);
        } else {
            // After the nearest field before it, ahead of that field's separator.
            const QByteArray text = kGS + fieldTag(view.record_type, change.field, view.two_digit_tags) + change.value;
            splice.insert(field_end - 1, text);
            grown += text.size();
        }
    }
    const std::int64_t stored_len_digits = (len_end - 1) - len_start;
    const std::int64_t base = (end - start) - stored_len_digits + grown;
    splice.replace(len_start, len_end - 1, QByteArray::number(lengthCountingItsDigits(base)));
    return true;
}

QByteArray newTaggedRecordHead(std::int32_t record_type, std::int64_t length_after_len_field)
{
    const QByteArray tag = fieldTag(record_type, 1);
    const std::int64_t base = tag.size() + 1 + length_after_len_field;
    return tag + QByteArray::number(lengthCountingItsDigits(base)) + kGS;
}

bool commitEdit(const BufferSplice& splice, std::int32_t new_record_type)
{
    RecordLibrary& lib = library();
    const auto length = splice.newLength();
    if (!length) {
        showLibraryError(QStringLiteral("Error: the changed NIST file would exceed the largest file size (2 GB)."));
        return false;
    }
    auto bytes = splice.build();
    if (!bytes) {
        showLibraryError(QStringLiteral("Error: malloc for buffer_new failed"));
        return false;
    }
    if (!replaceBuffer(std::move(*bytes)))
        return false;
    lib.buffer_new_length = *length;
    if (new_record_type != 0)
        lib.create_record_objects.set(new_record_type, 1);
    parseAllRecords();
    return true;
}

bool spliceNewContentEntry(std::int32_t record_type, BufferSplice& splice, std::int32_t& new_idc)
{
    const RecordLibrary& lib = library();
    const auto entry = contentFieldWithNewEntry(lib.type1_record.cnt, record_type);
    if (!entry) {
        showLibraryError(QStringLiteral("Error: no IDC (Image Designation Character) is left for a new Type-%1 "
                                        "record.\r\nUnable to Insert Type%1 Record")
                             .arg(record_type));
        return false;
    }
    for (const QString& message : entry->messages)
        showLibraryError(message);
    editingState().highest_idc = entry->idc;
    QString fault;
    if (!spliceRecordFields(type1View(), {FieldChange{3, entry->cnt, {}, false}}, splice, fault)) {
        showLibraryError(damagedRecordMessage(1, fault));
        return false;
    }
    new_idc = entry->idc;
    return true;
}

bool spliceContentEntryIdc(std::int32_t record_type, std::int32_t old_idc, const QByteArray& new_idc_text,
                           BufferSplice& splice)
{
    const RecordLibrary& lib = library();
    std::int64_t new_idc = 0;
    const bool digits_only = !new_idc_text.isEmpty() && new_idc_text.size() <= 9 &&
                             std::all_of(new_idc_text.begin(), new_idc_text.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
    if (!digits_only || !parseDecimal(new_idc_text, new_idc)) {
        showLibraryError(QStringLiteral("Error: Type-%1 record IDC (Image Designation Character) = %2 is not a "
                                        "number.\r\nUnable to Insert Type%1 Record")
                             .arg(record_type)
                             .arg(QString::fromLatin1(new_idc_text)));
        return false;
    }
    if (new_idc != old_idc && contentFieldLists(lib.type1_record.cnt, record_type, new_idc)) {
        showLibraryError(QStringLiteral("Error: Type-%1 record with IDC (Image Designation Character) = %2 is "
                                        "already listed in NIST file.\r\nUnable to Insert Type%1 Record")
                             .arg(record_type)
                             .arg(new_idc));
        return false;
    }
    const auto cnt = contentFieldWithIdcChanged(lib.type1_record.cnt, record_type, old_idc, new_idc_text);
    if (!cnt) {
        showLibraryError(QStringLiteral("Error: Type-%1 record with IDC (Image Designation Character) = %2 is not "
                                        "listed in the Type-1 record File content (CNT) field.\r\nUnable to "
                                        "Insert Type%1 Record")
                             .arg(record_type)
                             .arg(old_idc));
        return false;
    }
    QString fault;
    if (!spliceRecordFields(type1View(), {FieldChange{3, *cnt, {}, false}}, splice, fault)) {
        showLibraryError(damagedRecordMessage(1, fault));
        return false;
    }
    return true;
}

std::int32_t fieldNumberByCode(const FieldGrid& grid, const QByteArray& name)
{
    for (std::int32_t row = 0; row < grid.rowCount(); ++row) {
        if (grid.code(row) == name)
            return row;
    }
    return -1;
}

}  // namespace record_library
