// Header fields of binary records (Types 3 to 8), patched where they stand: a binary header has a
// fixed size, so no byte moves and nothing is parsed again. Values must be integers that fit their
// field; nothing is cut silently.

#include "record_library/editing/edit_support.h"
#include "record_library/editing/record_editing.h"
#include "record_library/model/binary_headers.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace record_library {

namespace {

// A field the setters take: a header field, or one finger position of FGP ("FGP1" to "FGP6", by
// name only).
struct SettableField {
    // Points into the layout's field table, so the layout must outlive this value.
    const BinaryHeaderField* field = nullptr;
    // -1 means the whole field. Otherwise it is the byte inside a byte-list field that the value
    // replaces.
    std::int32_t finger = -1;  // 0 to 5 for "FGP1" to "FGP6"
    // The name used in refusal messages: the field's own mnemonic, or for example "FGP3" for one
    // finger position.
    QByteArray mnemonic;
};

// The fields after LEN and IDC in header order, "FGP1" to "FGP6" right after FGP, so that a number
// and a name are looked up in one pass, first match wins.
std::optional<SettableField> findSettableField(const BinaryHeaderLayout& layout, std::int32_t number,
                                               const QByteArray& name)
{
    // subspan(2) skips the first two layout entries (LEN and IDC), which the setters never change.
    // A name or number match returns the whole field before its finger names are tried, so "FGP"
    // sets every position at once.
    for (const BinaryHeaderField& field : layout.fields.subspan(2)) {
        if (name == field.mnemonic || (number != -1 && number == field.field))
            return SettableField{&field, -1, field.mnemonic};
        // Only byte-list fields get per-position names. A width-6 FGP field gives the names FGP1
        // to FGP6.
        if (field.kind != BinaryHeaderKind::byte_list)
            continue;
        for (std::int32_t finger = 0; finger < field.width; ++finger) {
            const QByteArray finger_name = field.mnemonic + QByteArray::number(finger + 1);
            if (name == finger_name)
                return SettableField{&field, finger, finger_name};
        }
    }
    return std::nullopt;
}

// A decimal integer from 0 to max, written without sign (leading zeros allowed).
std::optional<std::int64_t> unsignedValue(const QByteArray& text, std::int64_t max)
{
    // The ten-digit cap lets parseDecimal never see a value beyond int64. An empty text, a sign, a
    // space or any other non-digit is refused here.
    if (text.isEmpty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    // With max 255, "0255" passes as 255 and "256" is refused.
    if (!parseDecimal(text, value) || value < 0 || value > max)
        return std::nullopt;
    return value;
}

QString valueRefusedMessage(std::int32_t record_type, const SettableField& field, const QByteArray& value,
                            const QString& what)
{
    // %1 occurs twice. QString::arg fills every occurrence of the lowest marker, so both get the
    // record type.
    return QStringLiteral("Error: Type-%1 record field %2 value = %3 is not %4.\r\nUnable to Insert Type%1 Record")
        .arg(record_type)
        .arg(QString::fromLatin1(field.mnemonic))
        .arg(QString::fromLatin1(value))
        .arg(what);
}

// The bytes a value gives (for one finger position: its one byte), or nothing (reported).
std::optional<std::vector<std::uint8_t>> headerBytes(std::int32_t record_type, const BinaryHeaderLayout& layout,
                                                     const SettableField& settable, const QByteArray& value)
{
    const BinaryHeaderField& field = *settable.field;
    std::vector<std::uint8_t> bytes;
    // A finger position is a single byte written at its own offset, so the other positions keep
    // their bytes.
    if (settable.finger >= 0) {
        const auto number = unsignedValue(value, 255);
        if (!number) {
            showLibraryError(valueRefusedMessage(record_type, settable, value, QStringLiteral("an integer from 0 to 255")));
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*number));
        return bytes;
    }
    switch (field.kind) {
    case BinaryHeaderKind::number: {
        // The range is the layout's own. checkBinaryHeader is given only this field, and a truthy
        // result refuses the value; largestValue names the limit in the message.
        const auto number = unsignedValue(value, std::numeric_limits<std::int64_t>::max());
        if (!number || checkBinaryHeader(layout, BinaryHeaderValues{}.set(field.field, *number))) {
            showLibraryError(valueRefusedMessage(record_type, settable, value,
                                                 QStringLiteral("an integer from 0 to %1").arg(largestValue(field))));
            return std::nullopt;
        }
        // The bytes are big-endian, most significant first. For example, width 2 and value 500
        // give 0x01 and 0xF4.
        for (std::int32_t i = field.width - 1; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>((*number >> (8 * i)) & 0xFF));
        return bytes;
    }
    case BinaryHeaderKind::byte_list: {
        // The positions are separated by commas, and each one is trimmed, so "2, 7" gives bytes 2
        // and 7. A trailing comma leaves an empty item, which unsignedValue refuses.
        const QList<QByteArray> positions = value.split(',');
        // More items than the field's width are refused before any of them is parsed.
        if (positions.size() > field.width) {
            showLibraryError(valueRefusedMessage(record_type, settable, value,
                                                 QStringLiteral("one to six finger positions from 0 to 255")));
            return std::nullopt;
        }
        for (const QByteArray& position : positions) {
            const auto number = unsignedValue(position.trimmed(), 255);
            if (!number) {
                showLibraryError(valueRefusedMessage(record_type, settable, value,
                                                     QStringLiteral("one to six finger positions from 0 to 255")));
                return std::nullopt;
            }
            bytes.push_back(static_cast<std::uint8_t>(*number));
        }
        // Positions not given are filled with 255. With width 6, "2,7" becomes 2, 7, 255, 255,
        // 255, 255.
        bytes.resize(static_cast<std::size_t>(field.width), 255);  // unused positions
        return bytes;
    }
    case BinaryHeaderKind::digit_bytes: {
        // Each digit is stored as its value, not its character, so "42" in a width-4 field becomes
        // 4, 2, 0, 0. An empty value passes and writes all zeros.
        if (value.size() > field.width ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            showLibraryError(valueRefusedMessage(record_type, settable, value,
                                                 QStringLiteral("at most %1 digits").arg(field.width)));
            return std::nullopt;
        }
        for (char c : value)
            bytes.push_back(static_cast<std::uint8_t>(c - '0'));
        bytes.resize(static_cast<std::size_t>(field.width), 0);
        return bytes;
    }
    }
    // Reached only for a kind the switch does not handle, and nothing is reported then.
    return std::nullopt;
}

std::int32_t setBinaryField(std::int32_t record_type, std::int32_t idc, std::int32_t record_field_number,
                            const QByteArray& record_field_name, const QByteArray& value)
{
    // Returns 1 when the field is written and 0 on every refusal.
    if (!requireLoadedFile())
        return 0;
    RecordLibrary& lib = library();
    const std::int32_t index = findRecordIndexByIdc(record_type, idc);
    // Only ImageRecord objects are patched. A record of another class counts as not found.
    auto* record = index < 0 ? nullptr : dynamic_cast<ImageRecord*>(recordAt(record_type, index));
    if (!record) {
        showLibraryError(recordNotFoundMessage(record_type, idc));
        return 0;
    }
    // The only callers are the wrappers below, which pass types 3 to 8.
    const BinaryHeaderLayout& layout = *binaryHeaderLayout(record_type);
    // A number of -1 never matches a field: "FGP1" to "FGP6" go by name only.
    const auto field = findSettableField(layout, record_field_number, record_field_name);
    if (!field) {
        showLibraryError(QStringLiteral("Error: Type-%1 record supplied record_field_name or record_field_number is invalid")
                             .arg(record_type));
        return 0;
    }
    // The value is fully converted and checked before the buffer is touched, so a refusal leaves
    // the file bytes as they were.
    const auto bytes = headerBytes(record_type, layout, *field, value);
    if (!bytes)
        return 0;
    // Offsets are absolute in the loaded buffer: the record's start plus the field's offset inside
    // the fixed header.
    const std::int64_t field_start = record->record_start + field->field->offset;
    const std::int64_t at = field_start + std::max(field->finger, 0);
    // The whole field must lie inside the buffer, not just one finger byte, because
    // showHeaderField below reads all of it.
    if (record->record_start < 0 || field_start + field->field->width > lib.buffer_length) {
        showLibraryError(damagedRecordMessage(record_type, QStringLiteral("its header is cut off by the end of the file")));
        return 0;
    }
    // The write happens in place and the width is fixed, so the record length and every other
    // offset stay valid.
    std::copy(bytes->begin(), bytes->end(), lib.buffer.begin() + at);
    // The record object's texts and grid as the next parse would show them.
    showHeaderField(*record, *field->field,
                    std::span<const std::uint8_t>(lib.buffer).subspan(static_cast<std::size_t>(field_start),
                                                                      static_cast<std::size_t>(field->field->width)));
    return 1;
}

}  // namespace

// One entry point for each binary type. Each returns setBinaryField's 1 or 0 unchanged.
std::int32_t setType3Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setBinaryField(3, idc, number, name, value);
}
std::int32_t setType4Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setBinaryField(4, idc, number, name, value);
}
std::int32_t setType5Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setBinaryField(5, idc, number, name, value);
}
std::int32_t setType6Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setBinaryField(6, idc, number, name, value);
}
std::int32_t setType7Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setBinaryField(7, idc, number, name, value);
}
std::int32_t setType8Field(std::int32_t idc, std::int32_t number, const QByteArray& name, const QByteArray& value)
{
    return setBinaryField(8, idc, number, name, value);
}

}  // namespace record_library
