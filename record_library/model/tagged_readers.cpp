// Readers of the tagged records: Type 2, the image family (10, 13 to 17, 99) and Type 9.

#include "record_library/model/grid_labels.h"
#include "record_library/model/parser_internal.h"
#include "record_library/model/type2_field_names.h"

#include <algorithm>

namespace record_library {

using namespace detail;

namespace {

// Fills what every tagged record object takes from its opening: start, cleared positions, LEN.
template <typename T>
void startObject(T& record, const OpenedRecord& opened)
{
    // Field 1 is LEN: its start is where LEN's value began and its end is the read position at
    // call time, so this is called right after openTaggedRecord, before any tag is read.
    RecordLibrary& lib = library();
    record.record_start = opened.record_start;
    record.field_start.clear();
    record.field_end.clear();
    record.len = opened.length.len;
    record.len_value_start = opened.length.value.start;
    record.len_value_end = lib.position_in_buffer;
    record.field_start.set(1, opened.length.value.start);
    record.field_end.set(1, lib.position_in_buffer);
}

// Reads one record of an image type into `list`: tags are read until a value ends with FS, field
// 999 is met, the file ends inside a tag, or a tag of another type turns up. Returns
// openTaggedRecord's failure unchanged, 1 for a wrong type, 4 when some field number is out of
// range, else 0.
template <typename T>
std::int32_t readTaggedImageRecord(RecordList<T>& list, std::int32_t record_type)
{
    RecordLibrary& lib = library();
    OpenedRecord opened;
    // On failure nothing is chosen or changed, so no object is touched.
    if (const std::int32_t failed = openTaggedRecord(record_type, reportAtEnd, opened))
        return failed;
    const std::int64_t record_start = opened.record_start;
    const LengthField& length = opened.length;
    // Held for the whole function, so every read below stops at the end clampedRecordEnd gives for
    // LEN.
    const ScopedReadLimit record_limit(clampedRecordEnd(record_start, length.len));

    ChosenObject<T> chosen = chooseObject(list, record_type);
    T& record = *chosen.object;
    // Labels are set only on a new object; a reused one keeps its grid, and setValue overwrites
    // the rows read again.
    if (chosen.created)
        record.field_grid = FieldGrid(taggedGridLabels(record_type));
    startObject(record, opened);
    record.field_grid.setValue(1, length.value.bytes());
    // Reset so a reused object keeps no pointer from an earlier read when this record has no field
    // 999.
    record.image_data = nullptr;
    record.image_data_length = 0;

    std::int32_t result = 0;
    bool finished = false;
    std::int64_t last_value_start = length.value.start;
    bool has_image = false;
    // When LEN's own value ends with FS, the record holds LEN alone: the loop is skipped and the
    // record is finished at once.
    bool ended = length.value.ended_by_fs;
    while (!ended) {
        const std::int64_t tag_position = lib.position_in_buffer;
        getTagInfo(lib.tag_tf);
        // Leaves `ended` and `has_image` false, so the record is not finished; the same holds for
        // the wrong-type break below.
        if (tagCutByEnd(tag_position))
            break;
        if (lib.tag_tf[0] != record_type) {
            showLibraryError(QStringLiteral("Error: Type-%1 invalid message type = %2").arg(record_type).arg(lib.tag_tf[0]));
            result = 1;
            break;
        }
        const std::int32_t field = lib.tag_tf[1];
        if (field == 999) {
            // The image runs to the record's end, which LEN fixes; its bytes are not scanned.
            lib.word_start_position = lib.position_in_buffer;
            // No value is read for 999: the image starts right after its tag.
            last_value_start = lib.position_in_buffer;
            has_image = true;
            break;
        }
        const FieldValue value = readFieldValue();
        ended = value.ended_by_fs;
        // The value is read before this check, so an out-of-range field is consumed too and
        // reading goes on; only the result says 4.
        if (field >= 2 && field <= 998) {
            record.field_grid.setValue(field, value.bytes());
            record.field_start.set(field, value.start);
            record.field_end.set(field, lib.position_in_buffer);
        } else {
            result = 4;
            showLibraryError(QStringLiteral("Error: Type-%1 record invalid tag_tf = %2").arg(record_type).arg(field));
        }
        // Kept so the last value's length can be worked out from the record's end.
        if (ended)
            last_value_start = value.start;
    }
    if (ended || has_image) {
        finished = true;
        const std::int64_t record_end = clampedRecordEnd(record_start, record.len);
        record.record_end = record_end;
        // The next record is read from LEN's end, wherever the fields stopped.
        lib.position_in_buffer = record_end;
        record.last_value_start = last_value_start;
        record.last_value_end = record_end;
        if (has_image) {
            // A pointer into lib.buffer, not a copy: it stays good only while the buffer's
            // contents do.
            record.image_data = lib.buffer.data() + last_value_start;
            // The record's last byte is its FS; a record cut by the end of the file has none.
            const bool cut = record_start + record.len > lib.buffer_length;
            // Example: record_start 100, len 50, so record_end 150, with the image at 120: 150 −
            // 120 − 1 = 29 bytes, the FS left out. When the record runs past buffer_length,
            // nothing is taken off. max keeps the length from going below 0.
            record.image_data_length = std::max<std::int64_t>(0, record_end - last_value_start - (cut ? 0 : 1));
        } else {
            // Here the last value is the one an FS ended, and the FS is not counted.
            record.image_data_length = std::max<std::int64_t>(0, record_end - last_value_start - 1);
        }
        finishObject(list, record_type, chosen);
    } else {
        record.record_end = lib.position_in_buffer;
    }
    // These are set even for an unfinished record, from whatever the grid holds.
    record.idc = record.field_grid.value(2);
    lib.current_idc = completeIdc(record.idc, record.field_start[2]);
    record.hll = record.field_grid.value(6);
    record.vll = record.field_grid.value(7);
    record.slc = record.field_grid.value(8);
    record.hps = record.field_grid.value(9);
    record.vps = record.field_grid.value(10);
    record.cga = record.field_grid.value(11);
    // Gives fields 1 to 998 that were not read their positions through fillAbsentFields.
    fillAbsentFields(record.field_start, record.field_end, 1, 998);
    // A record cut short or of the wrong type goes to dropUnlisted instead of finishObject.
    if (!finished)
        dropUnlisted(chosen);
    return result;
}

}  // namespace

// Each of these readers only pairs a record type with its list in the library.
std::int32_t readType10Record() { return readTaggedImageRecord(library().list_type10_facial_and_smt_image, 10); }
std::int32_t readType13Record() { return readTaggedImageRecord(library().list_type13_variable_resolution_latent_image, 13); }
std::int32_t readType14Record()
{
    return readTaggedImageRecord(library().list_type14_variable_resolution_tenprint_fingerprint_image, 14);
}
std::int32_t readType15Record() { return readTaggedImageRecord(library().list_type15_variable_resolution_palmprint_image, 15); }
std::int32_t readType16Record()
{
    return readTaggedImageRecord(library().list_type16_variable_resolution_user_defined_testing_image, 16);
}
std::int32_t readType17Record() { return readTaggedImageRecord(library().list_type17_iris_image, 17); }
std::int32_t readType99Record() { return readTaggedImageRecord(library().list_type99_cbeff_biometric_data, 99); }

// These read nothing: types 11 and 12 return −1, and type 18 returns 0.
std::int32_t readType11Record() { return -1; }
std::int32_t readType12Record() { return -1; }
std::int32_t readType18Record() { return 0; }

// Reads one Type-2 record like the image reader, but accepts any field up to the grid's last row,
// has no field 999, and always finishes the record, even after a wrong type or a cut tag. Returns
// openTaggedRecord's failure, 1, 4 or 0 as it does.
std::int32_t readType2Record()
{
    RecordLibrary& lib = library();
    auto& list = lib.list_type2_user_defined_descriptive_text;
    OpenedRecord opened;
    if (const std::int32_t failed = openTaggedRecord(2, reportAtEnd, opened))
        return failed;
    const std::int64_t record_start = opened.record_start;
    const ScopedReadLimit record_limit(clampedRecordEnd(record_start, opened.length.len));

    ChosenObject<T_T2> chosen = chooseObject(list, 2);
    T_T2& record = *chosen.object;
    if (chosen.created)
        record.field_grid = lib.type2_field_names_grid;  // shares the label table of the current naming
    startObject(record, opened);
    // Runs on every read, so a reused object keeps no value from a field its previous record had
    // and this one lacks.
    record.field_grid.clearValues();
    record.field_grid.setValue(1, opened.length.value.bytes());

    // Rows are indexed by field number, so the highest field accepted is the grid's last row.
    const std::int32_t last_row = record.field_grid.rowCount() - 1;
    std::int32_t result = 0;
    bool ended = opened.length.value.ended_by_fs;
    while (!ended) {
        const std::int64_t tag_position = lib.position_in_buffer;
        getTagInfo(lib.tag_tf);
        if (tagCutByEnd(tag_position))
            break;
        // Reading stops, but unlike the image reader the record is still finished below.
        if (lib.tag_tf[0] != 2) {
            showLibraryError(QStringLiteral("Error: Type-2 invalid message type = %1").arg(lib.tag_tf[0]));
            result = 1;
            break;
        }
        const FieldValue value = readFieldValue();
        ended = value.ended_by_fs;
        const std::int32_t field = lib.tag_tf[1];
        if (field >= 2 && field <= last_row) {
            record.field_grid.setValue(field, value.bytes());
            record.field_start.set(field, value.start);
            record.field_end.set(field, lib.position_in_buffer);
        } else {
            result = 4;
            showLibraryError(QStringLiteral("Error: Type-2 record invalid tag_tf = %1").arg(field));
        }
    }
    // Whichever way the record ended, the next one begins where LEN says.
    record.record_end = clampedRecordEnd(record_start, record.len);
    lib.position_in_buffer = record.record_end;
    record.idc = record.field_grid.value(2);
    lib.current_idc = completeIdc(record.idc, record.field_start[2]);
    // Fields from 1 to the last row that were not read get their positions through
    // fillAbsentFields.
    fillAbsentFields(record.field_start, record.field_end, 1, last_row);
    finishObject(list, 2, chosen);
    return result;
}

// --- Type 9 -------------------------------------------------------------------------------------

namespace {

// Upper bounds are tried in rising order, so 31 to 55 gives the second label and anything over 175
// the last; callers pass only fields from 13 up.
QByteArray vendorLabel(std::int32_t field)
{
    if (field <= 30)
        return "U (IAFIS)";
    if (field <= 55)
        return "U (Cogent Systems)";
    if (field <= 70)
        return "U (Motorola)";
    if (field <= 99)
        return "U (Sagem Morpho)";
    if (field <= 125)
        return "U (NEC)";
    if (field <= 150)
        return "U (M1-378)";
    if (field <= 175)
        return "U (Identix)";
    return "U (Unknown Vendor)";
}

// Standard-format minutiae: one minutia per RS-separated subfield, items separated by US. Index in
// column 0; the second item cut into X, Y and theta (4, 4 and 3 bytes) in columns 1 to 3; quality
// and type in columns 4 and 5; every further item, joined without its US, in column 6. A subfield
// with one item keeps it in column 2, one with two items the second whole in column 3 (and the
// first in column 2 as well). Cells are ranges of the field's bytes, not copies.
void parseMinutiae(const QByteArray& mrc, MinutiaeGrid& grid)
{
    const char* bytes = mrc.constData();
    const qsizetype size = mrc.size();
    grid.setSource(mrc);
    // One row per RS-separated subfield, capped at 100000 so a huge field does not reserve without
    // end.
    grid.reserveRows(static_cast<std::int32_t>(std::min<qsizetype>(mrc.count(char(record_separator)) + 1, 100000)));
    std::int32_t row = 1;
    qsizetype begin = 0;
    while (true) {
        // The subfield [begin, end): the item starts and how many items there are.
        std::array<qsizetype, 5> starts{begin};
        qsizetype count = 1;
        qsizetype end = begin;
        for (; end < size && bytes[end] != char(record_separator); ++end) {
            if (bytes[end] == char(unit_separator)) {
                if (count < static_cast<qsizetype>(starts.size()))
                    starts[static_cast<std::size_t>(count)] = end + 1;
                ++count;
            }
        }
        // Item n runs from starts[n] to the US before starts[n + 1], or to the subfield's end.
        const auto itemEnd = [&](qsizetype n) {
            // For n + 1 < count this is the US just before the next item.
            return n + 1 < count ? starts[static_cast<std::size_t>(n + 1)] - 1 : end;
        };
        const auto item = [&](int column, qsizetype n) {
            grid.setRange(column, row, starts[static_cast<std::size_t>(n)], itemEnd(n) - starts[static_cast<std::size_t>(n)]);
        };
        if (count <= 2)
            item(2, 0);
        if (count >= 2)
            item(0, 0);
        if (count == 2)
            item(3, 1);
        // Example: the subfield "1", US, "01000200300", US, "40", US, "A" gives count 4; columns 0
        // to 5 get "1", "0100", "0200", "300", "40" and "A".
        if (count >= 3) {
            const qsizetype xyt = starts[1];
            const qsizetype xyt_size = itemEnd(1) - xyt;
            grid.setRange(1, row, xyt, std::min<qsizetype>(xyt_size, 4));
            grid.setRange(2, row, xyt + 4, std::min<qsizetype>(xyt_size - 4, 4));
            grid.setRange(3, row, xyt + 8, std::min<qsizetype>(xyt_size - 8, 3));
            item(4, 2);
        }
        if (count >= 4)
            item(5, 3);
        if (count >= 5)
            grid.setJoinedRange(6, row, starts[4], end - starts[4], char(unit_separator));
        // A trailing RS gives one more row with an empty column 2, and an empty field gives a
        // single such row.
        if (end == size)
            break;
        begin = end + 1;
        ++row;
    }
}

void readMinutiaeField(T_T9& record)
{
    RecordLibrary& lib = library();
    // The declared count sizes the grid; it grows to the minutiae actually present.
    std::int64_t declared = 0;
    // A MIN that does not parse, or is negative, counts as 0; the grid gets one more row than the
    // count because rows are filled from 1.
    if (!parseDecimal(record.min, declared) || declared < 0)
        declared = 0;
    record.minutiae_grid.emplace(static_cast<std::int32_t>(std::min<std::int64_t>(declared, 100000) + 1));
    // Set even when FMT is not "S": the grid then exists but stays empty.
    lib.type9_minutiae_parsed = 1;
    // Uses FMT and MIN as they stand when field 12 is met, so this record's FMT and MIN count only
    // when they come before it.
    if (record.fmt != "S")
        return;
    MinutiaeGrid& grid = *record.minutiae_grid;
    grid.column_widths = {80, 80, 80, 80, 80, 120, 600};
    grid.titles = {"Index number", "X coordinate",           "Y coordinate",    "Theta value",
                   "Quality measure", "Minutia type designation", "Ridge count data"};
    grid.has_titles = true;
    parseMinutiae(record.mrc, grid);
}

}  // namespace

// Reads one Type-9 record: fields 2 to 12 also go into their named members, field 12 is parsed
// into minutiae, and any field from 13 up sets the vendor label. A tag of another type or a tag
// cut by the file's end ends the record quietly, and the next read always starts where LEN says.
std::int32_t readType9Record()
{
    RecordLibrary& lib = library();
    auto& list = lib.list_type9_minutiae_data;
    OpenedRecord opened;
    // Stands in for reportAtEnd, with a message of its own.
    const auto at_end = [](std::int32_t) { showLibraryError(QStringLiteral("Error: nil pointer to Type-9 record")); };
    if (const std::int32_t failed = openTaggedRecord(9, at_end, opened))
        return failed;
    const std::int64_t record_start = opened.record_start;
    const LengthField& length = opened.length;
    const ScopedReadLimit record_limit(clampedRecordEnd(record_start, length.len));

    ChosenObject<T_T9> chosen = chooseObject(list, 9);
    T_T9& record = *chosen.object;
    if (chosen.created)
        record.field_grid = FieldGrid(type9GridLabels());
    startObject(record, opened);
    // Cleared on each read, so a reused object shows no vendor label from an earlier record.
    record.field_grid.clearShownValues();
    record.vendor_label.clear();
    record.standard_field_positions[1] = {length.value.start, lib.position_in_buffer};
    record.field_present[1] = 1;
    record.field_grid.setValue(1, length.value.bytes());

    std::int32_t result = 0;
    bool ended = length.value.ended_by_fs;
    while (!ended) {
        // Reset for each field, so the value returned reflects only the last field read.
        result = 0;
        const std::int64_t tag_position = lib.position_in_buffer;
        getTagInfo(lib.tag_tf);
        if (lib.tag_tf[0] != 9 || tagCutByEnd(tag_position))
            break;  // the next record, or the file's end: this one ends without a message
        const FieldValue value = readFieldValue();
        ended = value.ended_by_fs;
        const std::int32_t field = lib.tag_tf[1];
        const QByteArray bytes = value.bytes();
        if (field >= 2 && field <= 12) {
            // Indexed by field number; entries 0 and 1 are never used, since only 2 to 12 reach
            // here.
            QByteArray* texts[] = {nullptr,          nullptr,    &record.idc, &record.imp,
                                   &record.fmt,      &record.ofr, &record.fgp, &record.pattern_classification,
                                   &record.crp,      &record.dlt, &record.min, &record.rdg,
                                   &record.mrc};
            *texts[field] = bytes;
            if (field == 2)
                lib.current_idc = completeIdc(bytes, value.start);
            record.standard_field_positions[static_cast<std::size_t>(field)] = {value.start, lib.position_in_buffer};
            record.field_present[static_cast<std::size_t>(field)] = 1;
            if (field == 12)
                readMinutiaeField(record);
        }
        if (field >= 2 && field <= 998) {
            record.field_grid.setValue(field, bytes);
            record.field_start.set(field, value.start);
            record.field_end.set(field, lib.position_in_buffer);
        } else {
            // A second LEN counts as invalid too: the record has one.
            result = 4;
            showLibraryError(QStringLiteral("Type-9 record Error detected on tag_tf %1").arg(field));
        }
        // Any field from 13 up, valid or not, sets the label; the last such field wins, and it is
        // shown in place of field 4's value.
        if (field >= 13) {
            record.vendor_label = vendorLabel(field);
            record.field_grid.setShownValue(4, record.vendor_label);
        }
    }
    // A record the file ends inside before its IDC leaves none for the content-field check.
    if (lib.cut_record && record.field_start[2] == 0)
        lib.current_idc.clear();
    record.record_end = clampedRecordEnd(record_start, record.len);
    lib.position_in_buffer = record.record_end;
    // Field 1 was set at the start, so filling begins at 2 and runs to 1023.
    fillAbsentFields(record.field_start, record.field_end, 2, 1023);
    finishObject(list, 9, chosen);
    return result;
}

}  // namespace record_library
