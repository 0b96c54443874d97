// Cursor primitives (nextWord, getTagInfo), number conversions, and the Type-1 record.

#include "record_library/model/grid_labels.h"
#include "record_library/model/parser_internal.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace record_library {
namespace detail {
namespace {

// A tag ends with its colon: without one before the buffer's end, the file ends inside the tag.
bool tagColonBeforeEnd(std::int64_t position)
{
    const RecordLibrary& lib = library();
    // Positions are clamped into the buffer, so a position past the end searches an empty range
    // and gives false; the search always runs to the buffer's end, never stopping at the read
    // limit.
    const std::int64_t from = std::clamp<std::int64_t>(position, 0, lib.buffer_length);
    const auto* end = lib.buffer.data() + lib.buffer_length;
    return std::find(lib.buffer.data() + from, end, std::uint8_t{':'}) != end;
}

}  // namespace

std::int64_t readLimit()
{
    const std::int64_t length = library().buffer_length;
    const std::int64_t read_limit = library().read_limit;
    // A negative read_limit means none is set, and a limit beyond the buffer is cut back to it: in
    // a 100-byte buffer, limits of -1 and 150 both give 100.
    if (read_limit < 0 || read_limit > length)
        return length;
    return read_limit;
}

// The previous limit is saved here and put back by the destructor, so a reader that narrows the
// limit restores the outer one on every return path.
ScopedReadLimit::ScopedReadLimit(std::int64_t limit) : previous_(library().read_limit) { library().read_limit = limit; }
ScopedReadLimit::~ScopedReadLimit() { library().read_limit = previous_; }

QByteArray FieldValue::bytes() const
{
    const RecordLibrary& lib = library();
    if (length <= 0 || start < 0 || start + length > lib.buffer_length)
        return {};
    return QByteArray(reinterpret_cast<const char*>(lib.buffer.data() + start), static_cast<qsizetype>(length));
}

// The cursor is clamped into the read limit first. For "57" followed by GS at position p, start is
// p, length is 2 and the cursor ends at p + 3. If the limit comes before any separator,
// ended_by_fs stays false and the cursor stays on the limit.
FieldValue readFieldValue()
{
    RecordLibrary& lib = library();
    const std::int64_t end = readLimit();
    FieldValue value;
    std::int64_t position = std::clamp<std::int64_t>(lib.position_in_buffer, 0, end);
    value.start = position;
    lib.word_start_position = position;
    const std::uint8_t* data = lib.buffer.data();
    while (position < end && data[position] != group_separator && data[position] != file_separator)
        ++position;
    value.length = position - value.start;
    if (position < end) {
        value.ended_by_fs = data[position] == file_separator;
        ++position;  // over the separator
    }
    lib.position_in_buffer = position;
    return value;
}

void reportAtEnd(std::int32_t record_type)
{
    showLibraryError(QStringLiteral("Error reading Type-%1 record: position_in_buffer >= buffer_length").arg(record_type));
}

QString decimal(std::int64_t value) { return QString::number(value); }

QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

bool readLengthField(std::int32_t record_type, std::int64_t record_start, LengthField& out)
{
    RecordLibrary& lib = library();
    const std::int32_t field = lib.tag_tf[1];
    if (field != 1) {
        showLibraryError(QStringLiteral("Error: Type-%1 record does not begin with its length field (LEN); tag_tf = %2")
                             .arg(record_type)
                             .arg(field));
        return false;
    }
    out.value = readFieldValue();
    // A value that reaches the buffer's end found no separator, so LEN may be incomplete; it is
    // noted as a cut with length -1 instead of being reported.
    if (out.value.start + out.value.length >= lib.buffer_length) {
        noteRecordCut(record_start, -1);  // the file ends inside LEN itself
        return false;
    }
    const QByteArray text = out.value.bytes();
    std::int64_t len = 0;
    // Empty text and a leading sign, which parseDecimal would accept, are refused here;
    // parseDecimal then refuses values beyond 32 bits.
    bool digits_only = !text.isEmpty();
    for (char c : text)
        digits_only = digits_only && c >= '0' && c <= '9';
    if (!digits_only || !parseDecimal(text, len)) {
        showLibraryError(QStringLiteral("Error: Type-%1 record length (LEN) = \"%2\" is not a number.")
                             .arg(record_type)
                             .arg(latin1(text)));
        return false;
    }
    // already_read runs from the record's start to just past LEN's separator. For "1.001:300" and
    // GS at record_start 0 the cursor stands at 10, so a LEN of 300 passes and a LEN of 9 fails.
    const std::int64_t already_read = lib.position_in_buffer - record_start;
    if (len < already_read) {
        showLibraryError(QStringLiteral("Error: Type-%1 record length (LEN) = %2 is smaller than the %3 bytes already read.")
                             .arg(record_type)
                             .arg(len)
                             .arg(already_read));
        return false;
    }
    if (len > std::numeric_limits<std::int32_t>::max()) {
        showLibraryError(QStringLiteral("Error: Type-%1 record length (LEN) = %2 is too large.").arg(record_type).arg(len));
        return false;
    }
    // A record reaching past the buffer is still accepted. It is noted with its full length so the
    // reader can go on with the bytes that exist.
    if (record_start + len > lib.buffer_length)
        noteRecordCut(record_start, len);
    out.len = len;
    return true;
}

std::int32_t openTaggedRecord(std::int32_t record_type, void (*at_end)(std::int32_t), OpenedRecord& opened)
{
    RecordLibrary& lib = library();
    if (lib.position_in_buffer >= lib.buffer_length || lib.position_in_buffer < 0) {
        at_end(record_type);
        return 2;
    }
    opened.record_start = lib.position_in_buffer;
    // The tag and LEN are read against the whole buffer because the record's length is not yet
    // known; the outer limit returns when the function exits.
    const ScopedReadLimit whole_buffer(lib.buffer_length);
    getTagInfo(lib.tag_tf);
    // The cut check runs before the type check, so a file ending inside the first tag counts as a
    // cut, not as a record of the wrong type.
    if (!tagColonBeforeEnd(opened.record_start)) {
        noteRecordCut(opened.record_start, -1);  // the file ends inside the first tag
        return 2;
    }
    if (lib.tag_tf[0] != record_type) {
        showLibraryError(QStringLiteral("Error: Type-%1 invalid message type = %2").arg(record_type).arg(lib.tag_tf[0]));
        return 1;
    }
    if (readLengthField(record_type, opened.record_start, opened.length))
        return 0;
    return lib.cut_record ? 2 : 1;  // 2: the file ends inside LEN, nothing of the record is read
}

std::int64_t clampedRecordEnd(std::int64_t record_start, std::int64_t len)
{
    // A negative length counts as 0, and the end never passes the buffer: start 50 with len 100 in
    // a 120-byte buffer gives 120, and with len -1 it gives 50.
    return std::min(record_start + std::max<std::int64_t>(len, 0), library().buffer_length);
}

void noteRecordCut(std::int64_t record_start, std::int64_t len)
{
    RecordLibrary::CutRecord cut;
    cut.record_start = record_start;
    cut.len = len;
    library().cut_record = cut;
}

bool tagCutByEnd(std::int64_t position) { return library().cut_record && !tagColonBeforeEnd(position); }

bool valueCutByEnd(std::int64_t value_start, std::int64_t value_length)
{
    // The comparison uses >= because a value that stops at the buffer's end found no separator
    // after it.
    return library().cut_record && value_start + value_length >= library().buffer_length;
}

QByteArray completeIdc(const QByteArray& idc, std::int64_t value_start)
{
    return valueCutByEnd(value_start, idc.size()) ? QByteArray() : idc;
}

}  // namespace detail

using namespace detail;

// An optional sign must be followed by at least one digit. The scan stops once the total passes
// 2^31, which keeps the 64-bit total from overflowing. This lets "-2147483648" through as the
// 32-bit minimum, while "2147483648" fails the range check.
bool parseDecimal(QByteArrayView text, std::int64_t& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t total = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        total = total * 10 + (c - '0');
        if (total > std::numeric_limits<std::int32_t>::max() + std::int64_t{1})
            return false;  // beyond 32 bits: no number we can use
    }
    // value is written before the range check, so a false result from here still leaves the
    // out-of-range number in value; the earlier failures leave it untouched.
    value = negative ? -total : total;
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

std::int32_t integerOr(QByteArrayView text, std::int32_t fallback)
{
    std::int64_t value = 0;
    return parseDecimal(text, value) ? static_cast<std::int32_t>(value) : fallback;
}

namespace {

// The bytes nextWord would return, as a view into the buffer.
QByteArrayView scanWord(std::uint8_t first, std::uint8_t last, std::int32_t max_count)
{
    RecordLibrary& lib = library();
    const std::int64_t end = readLimit();
    const std::int64_t start = lib.position_in_buffer;
    lib.word_start_position = start;
    // stop is the nearer of max_count bytes ahead and the read limit, never before start: with
    // max_count 2 over "123." the view is "12" and the cursor is left on "3".
    const std::int64_t stop = start + std::max<std::int64_t>(0, std::min<std::int64_t>(max_count, end - start));
    const std::uint8_t* data = lib.buffer.data();
    std::int64_t position = start;
    while (position < stop && data[position] != first && data[position] != last)
        ++position;
    // The cursor stays on the terminator, not past it, and the view points into the buffer, so it
    // is good only while the buffer is unchanged.
    lib.position_in_buffer = position;
    return QByteArrayView(data + start, static_cast<qsizetype>(position - start));
}

}  // namespace

QByteArray nextWord(const QByteArray& terminators, std::int32_t max_count)
{
    RecordLibrary& lib = library();
    lib.word_start_position = lib.position_in_buffer;
    if (terminators.isEmpty() || lib.position_in_buffer < 0) {
        showLibraryError(QStringLiteral("NIST extraction Error: nextWord failed."));
        return {};
    }
    // Only the first and last bytes of terminators are used in the scan, and the view is copied
    // out into the returned array.
    return scanWord(static_cast<std::uint8_t>(terminators.front()), static_cast<std::uint8_t>(terminators.back()), max_count)
        .toByteArray();
}

std::int32_t getTagInfo(std::array<std::int32_t, 2>& tag)
{
    RecordLibrary& lib = library();
    const std::int64_t end = readLimit();
    if (lib.position_in_buffer < 0) {
        showLibraryError(QStringLiteral("NIST extraction Error: getTagInfo failed."));
        return 0;
    }
    // With fewer than three bytes left before the limit, both numbers are set to -1 and the result
    // is still 1.
    if (lib.position_in_buffer + 2 >= end) {
        tag = {-1, -1};
        return 1;
    }
    // The record type takes at most 2 digits and the field number at most 10; a part that is no
    // number becomes -1.
    tag[0] = integerOr(scanWord('.', '.', 2), -1);
    if (tag[0] == -1)
        return 0;
    lib.position_in_buffer = std::min(lib.position_in_buffer + 1, end);  // the full stop
    tag[1] = integerOr(scanWord(':', ':', 10), -1);
    lib.position_in_buffer = std::min(lib.position_in_buffer + 1, end);  // the colon
    return tag[1] != -1 ? 1 : 0;
}

QByteArray hexToDecimalString(const QByteArray& hex)
{
    const QByteArray lower = hex.toLower();
    std::uint32_t total = 0;
    std::uint32_t weight = 1;
    // Digits are read from the last character backwards with unsigned 32-bit weights: characters
    // up to '9' count from '0', and the others count from 'a' as 10. So "ff" gives 255, and
    // "ffffffff" wraps to the signed result -1.
    for (qsizetype i = lower.size() - 1; i >= 0; --i) {
        const auto code = static_cast<std::uint32_t>(static_cast<std::uint8_t>(lower[i]));
        const std::uint32_t digit = code <= 57 ? code - 48 : code - 87;
        total += digit * weight;
        weight *= 16;
    }
    return QByteArray::number(static_cast<std::int32_t>(total));
}

std::int32_t readType1Record()
{
    RecordLibrary& lib = library();
    T_T1& record = lib.type1_record;
    record.record_start = lib.position_in_buffer;
    if (lib.position_in_buffer >= lib.buffer_length || lib.position_in_buffer < 0) {
        showLibraryError(QStringLiteral("Error reading Type-1 record: position_in_buffer >= buffer_length\r\n"
                                        "position_in_buffer = %1, buffer_length = %2")
                             .arg(lib.position_in_buffer)
                             .arg(lib.buffer_length));
        return 2;
    }
    // Type 1 is not bounded by its LEN: fields are read until a value ends with FS.
    const ScopedReadLimit limit(lib.buffer_length);
    FieldGrid& grid = lib.type1_field_grid;
    const std::int32_t row_count = grid.rowCount();
    std::int32_t result = 0;
    bool ended = false;
    while (!ended) {
        result = 0;
        const std::int64_t tag_position = lib.position_in_buffer;
        getTagInfo(lib.tag_tf);
        if (lib.tag_tf[0] != 1) {
            // The cursor goes back to the foreign tag's first byte, so the reading stops with the
            // cursor on that tag.
            lib.position_in_buffer = tag_position;
            result = 1;
            showLibraryError(QStringLiteral("Error: Type-1 invalid message type = %1").arg(lib.tag_tf[0]));
            break;
        }
        const FieldValue value = readFieldValue();
        ended = value.ended_by_fs;
        const std::int32_t field = lib.tag_tf[1];
        if (field == 1) {
            // LEN opens the record, so the position tables restart here; a LEN that is no number
            // is stored as 0.
            record.field_start.clear();
            record.field_end.clear();
            std::int64_t len = 0;
            record.len = parseDecimal(value.bytes(), len) ? len : 0;
            record.len_value_start = value.start;
            // Each field's end is the cursor after its separator, one byte past the value.
            record.len_value_end = lib.position_in_buffer;
            record.field_start.set(1, value.start);
            record.field_end.set(1, lib.position_in_buffer);
            grid.setValue(1, value.bytes());
        } else if (field > 1 && field < row_count) {
            grid.setValue(field, value.bytes());
            record.field_start.set(field, value.start);
            record.field_end.set(field, lib.position_in_buffer);
        } else {
            result = 4;
            showLibraryError(QStringLiteral("Error: Type-1 record invalid tag_tf = %1").arg(field));
        }
    }
    record.record_end = lib.position_in_buffer;
    // Field 3's positions and text are copied out before fillAbsentFields runs on the tables.
    record.cnt_value_start = record.field_start[3];
    record.cnt_value_end = record.field_end[3];
    record.cnt = grid.value(3);
    fillAbsentFields(record.field_start, record.field_end, 1, row_count - 1);
    lib.current_idc.clear();
    return result;
}

}  // namespace record_library
