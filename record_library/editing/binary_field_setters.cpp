// Header fields of binary records (Types 3 to 8), patched where they stand: a binary header has a
// fixed size, so no byte moves and nothing is parsed again. Values must be integers that fit their
// field; nothing is cut silently.

#include "record_library/editing/edit_support.h"
#include "record_library/editing/record_editing.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace record_library {

namespace {

enum class Kind { Number, FingerPositions, DigitBytes };

struct HeaderField {
    const char* mnemonic;
    std::int32_t number;  // -1: by name only
    std::int32_t offset;
    std::int32_t width;  // bytes
    Kind kind;
    std::int32_t grid_row;
};

// Types 3 to 6: "FGP1" to "FGP6" sit between FGP and ISR so that a number and a name are looked up
// in one pass, first match wins.
const std::vector<HeaderField>& fingerprintFields()
{
    static const std::vector<HeaderField> fields{
        {"IMP", 3, 5, 1, Kind::Number, 3},
        {"FGP", 4, 6, 6, Kind::FingerPositions, 4},
        {"FGP1", -1, 6, 1, Kind::Number, 4},
        {"FGP2", -1, 7, 1, Kind::Number, 4},
        {"FGP3", -1, 8, 1, Kind::Number, 4},
        {"FGP4", -1, 9, 1, Kind::Number, 4},
        {"FGP5", -1, 10, 1, Kind::Number, 4},
        {"FGP6", -1, 11, 1, Kind::Number, 4},
        {"ISR", 5, 12, 1, Kind::Number, 5},
        {"HLL", 6, 13, 2, Kind::Number, 6},
        {"VLL", 7, 15, 2, Kind::Number, 7},
        {"GCA", 8, 17, 1, Kind::Number, 8},
    };
    return fields;
}

const std::vector<HeaderField>& type7Fields()
{
    static const std::vector<HeaderField> fields{
        {"IMT", 3, 5, 1, Kind::Number, 3},
        {"IMD", 4, 6, 1, Kind::Number, 4},
        {"PCN", 5, 7, 10, Kind::DigitBytes, 5},
        {"IMR", 6, 17, 11, Kind::DigitBytes, 6},
        {"HLL", 7, 28, 2, Kind::Number, 7},
        {"VLL", 8, 30, 2, Kind::Number, 8},
        {"GCA", 9, 32, 1, Kind::Number, 9},
    };
    return fields;
}

const std::vector<HeaderField>& type8Fields()
{
    static const std::vector<HeaderField> fields{
        {"SIG", 3, 5, 1, Kind::Number, 3},
        {"SRT", 4, 6, 1, Kind::Number, 4},
        {"ISR", 5, 7, 1, Kind::Number, 5},
        {"HLL", 6, 8, 2, Kind::Number, 6},
        {"VLL", 7, 10, 2, Kind::Number, 7},
    };
    return fields;
}

const std::vector<HeaderField>& fieldsOf(std::int32_t record_type)
{
    if (record_type == 7)
        return type7Fields();
    if (record_type == 8)
        return type8Fields();
    return fingerprintFields();
}

// A decimal integer from 0 to max, written without sign (leading zeros allowed).
std::optional<std::int64_t> unsignedValue(const QByteArray& text, std::int64_t max)
{
    if (text.isEmpty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    if (!parseDecimal(text, value) || value < 0 || value > max)
        return std::nullopt;
    return value;
}

QString valueRefusedMessage(std::int32_t record_type, const HeaderField& field, const QByteArray& value,
                            const QString& what)
{
    return QStringLiteral("Error: Type-%1 record field %2 value = %3 is not %4.\r\nUnable to Insert Type%1 Record")
        .arg(record_type)
        .arg(QString::fromLatin1(field.mnemonic))
        .arg(QString::fromLatin1(value))
        .arg(what);
}

// The bytes a value gives, or nothing (reported).
std::optional<std::vector<std::uint8_t>> headerBytes(std::int32_t record_type, const HeaderField& field,
                                                     const QByteArray& value)
{
    std::vector<std::uint8_t> bytes;
    switch (field.kind) {
    case Kind::Number: {
        const std::int64_t max = field.width == 1 ? 255 : 65535;
        const auto number = unsignedValue(value, max);
        if (!number) {
            showLibraryError(valueRefusedMessage(record_type, field, value,
                                                 QStringLiteral("an integer from 0 to %1").arg(max)));
            return std::nullopt;
        }
        if (field.width == 2)
            bytes.push_back(static_cast<std::uint8_t>(*number >> 8));
        bytes.push_back(static_cast<std::uint8_t>(*number & 0xFF));
        return bytes;
    }
    case Kind::FingerPositions: {
        const QList<QByteArray> positions = value.split(',');
        if (positions.size() > 6) {
            showLibraryError(valueRefusedMessage(record_type, field, value,
                                                 QStringLiteral("one to six finger positions from 0 to 255")));
            return std::nullopt;
        }
        for (const QByteArray& position : positions) {
            const auto number = unsignedValue(position.trimmed(), 255);
            if (!number) {
                showLibraryError(valueRefusedMessage(record_type, field, value,
                                                     QStringLiteral("one to six finger positions from 0 to 255")));
                return std::nullopt;
            }
            bytes.push_back(static_cast<std::uint8_t>(*number));
        }
        bytes.resize(6, 255);  // unused positions
        return bytes;
    }
    case Kind::DigitBytes: {
        if (value.size() > field.width ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            showLibraryError(valueRefusedMessage(record_type, field, value,
                                                 QStringLiteral("at most %1 digits").arg(field.width)));
            return std::nullopt;
        }
        for (char c : value)
            bytes.push_back(static_cast<std::uint8_t>(c - '0'));
        bytes.resize(static_cast<std::size_t>(field.width), 0);
        return bytes;
    }
    }
    return std::nullopt;
}

QByteArray byteString(std::span<const std::uint8_t> bytes)
{
    QByteArray text;
    for (std::uint8_t byte : bytes)
        text += QByteArray::number(byte);
    return text;
}

// The record object's texts and grid as the next parse would show them.
void showNewHeaderValue(ImageRecord& record, const HeaderField& field, std::span<const std::uint8_t> bytes)
{
    QByteArray text;
    if (field.kind == Kind::DigitBytes)
        text = byteString(bytes);
    else if (field.width == 2)
        text = QByteArray::number((bytes[0] << 8) | bytes[1]);
    else if (field.kind == Kind::Number)
        text = QByteArray::number(bytes[0]);

    const QByteArray mnemonic(field.mnemonic);
    if (auto* fingerprint = dynamic_cast<FingerprintImageRecord*>(&record)) {
        QByteArray* finger[6] = {&fingerprint->fgp1, &fingerprint->fgp2, &fingerprint->fgp3,
                                 &fingerprint->fgp4, &fingerprint->fgp5, &fingerprint->fgp6};
        if (field.kind == Kind::FingerPositions) {
            for (int i = 0; i < 6; ++i)
                *finger[i] = QByteArray::number(bytes[i]);
        } else if (mnemonic.startsWith("FGP")) {
            *finger[field.offset - 6] = text;
        } else if (mnemonic == "IMP") {
            fingerprint->imp = text;
        } else if (mnemonic == "ISR") {
            fingerprint->isr = text;
        } else if (mnemonic == "HLL") {
            fingerprint->hll = text;
        } else if (mnemonic == "VLL") {
            fingerprint->vll = text;
        } else if (mnemonic == "GCA") {
            fingerprint->gca = text;
        }
        if (field.grid_row == 4) {
            fingerprint->fgp = fingerprint->fgp1 + ',' + fingerprint->fgp2 + ',' + fingerprint->fgp3 + ',' +
                               fingerprint->fgp4 + ',' + fingerprint->fgp5 + ',' + fingerprint->fgp6;
            text = fingerprint->fgp;
        }
    } else if (auto* type7 = dynamic_cast<T_T7*>(&record)) {
        QByteArray* target = mnemonic == "IMT" ? &type7->imt
                             : mnemonic == "IMD" ? &type7->imd
                             : mnemonic == "PCN" ? &type7->pcn
                             : mnemonic == "IMR" ? &type7->imr
                             : mnemonic == "HLL" ? &type7->hll
                             : mnemonic == "VLL" ? &type7->vll
                                                 : &type7->gca;
        *target = text;
    } else if (auto* type8 = dynamic_cast<T_T8*>(&record)) {
        QByteArray* target = mnemonic == "SIG" ? &type8->sig
                             : mnemonic == "SRT" ? &type8->srt
                             : mnemonic == "ISR" ? &type8->isr
                             : mnemonic == "HLL" ? &type8->hll
                                                 : &type8->vll;
        *target = text;
    }
    record.field_grid.setValue(field.grid_row, text);
}

std::int32_t setBinaryField(std::int32_t record_type, std::int32_t idc, std::int32_t record_field_number,
                            const QByteArray& record_field_name, const QByteArray& value)
{
    if (!requireLoadedFile())
        return 0;
    RecordLibrary& lib = library();
    const std::int32_t index = findRecordIndexByIdc(record_type, idc);
    auto* record = index < 0 ? nullptr : dynamic_cast<ImageRecord*>(recordAt(record_type, index));
    if (!record) {
        showLibraryError(recordNotFoundMessage(record_type, idc));
        return 0;
    }
    const HeaderField* field = nullptr;
    for (const HeaderField& candidate : fieldsOf(record_type)) {
        if (record_field_name == candidate.mnemonic ||
            (record_field_number != -1 && record_field_number == candidate.number)) {
            field = &candidate;
            break;
        }
    }
    // A number of -1 never matches a row: "FGP1" to "FGP6" go by name only.
    if (!field) {
        showLibraryError(QStringLiteral("Error: Type-%1 record supplied record_field_name or record_field_number is invalid")
                             .arg(record_type));
        return 0;
    }
    const auto bytes = headerBytes(record_type, *field, value);
    if (!bytes)
        return 0;
    const std::int64_t at = record->record_start + field->offset;
    if (record->record_start < 0 || at + field->width > lib.buffer_length) {
        showLibraryError(damagedRecordMessage(record_type, QStringLiteral("its header is cut off by the end of the file")));
        return 0;
    }
    std::copy(bytes->begin(), bytes->end(), lib.buffer.begin() + at);
    showNewHeaderValue(*record, *field, *bytes);
    return 1;
}

}  // namespace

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
