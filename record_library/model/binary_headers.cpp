/*
 * Builds the three binary header layouts from the tables, finds a record type's layout by the
 * header size its type table names, turns a field's big-endian bytes into text stored in the
 * record object, and checks given header numbers. The static_asserts make the build fail if a
 * layout's last field or the type table's sizes drift from the layouts. showHeaderField uses
 * headerFieldText and textMember. checkBinaryHeader looks only at number fields, in layout order.
 */
#include "record_library/model/binary_headers.h"

#include <cstring>
#include <initializer_list>

namespace record_library {

namespace {

constexpr BinaryHeaderLayout kFingerprintLayout{18, kFingerprintHeader};
constexpr BinaryHeaderLayout kUserDefinedImageLayout{33, kUserDefinedImageHeader};
constexpr BinaryHeaderLayout kSignatureLayout{12, kSignatureHeader};

// Each layout's last field ends at its size, and the record-type table names the same sizes.
constexpr bool endsAtItsSize(const BinaryHeaderLayout& layout)
{
    // Each table is non-empty, so back() is valid here.
    const BinaryHeaderField& last = layout.fields.back();
    return last.offset + last.width == layout.size;
}
static_assert(endsAtItsSize(kFingerprintLayout) && endsAtItsSize(kUserDefinedImageLayout) &&
              endsAtItsSize(kSignatureLayout));
static_assert(recordTypeFacts(3)->binary_header_size == 18 && recordTypeFacts(7)->binary_header_size == 33 &&
              recordTypeFacts(8)->binary_header_size == 12);

}  // namespace

const BinaryHeaderField* BinaryHeaderLayout::field(const char* mnemonic) const
{
    for (const BinaryHeaderField& candidate : fields)
        if (std::strcmp(candidate.mnemonic, mnemonic) == 0)
            return &candidate;
    return nullptr;
}

const BinaryHeaderField& BinaryHeaderLayout::compression() const
{
    // GCA exists in the fingerprint and Type-7 layouts and SRT in the signature layout, so one of
    // the two is always found.
    const BinaryHeaderField* code = field("GCA");
    return code ? *code : *field("SRT");
}

const BinaryHeaderLayout* binaryHeaderLayout(std::int32_t record_type)
{
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    if (!facts)
        return nullptr;
    // The layout is chosen by header size alone; any other size, including 0 for types without a
    // binary header, gives null.
    switch (facts->binary_header_size) {
    case 18: return &kFingerprintLayout;
    case 33: return &kUserDefinedImageLayout;
    case 12: return &kSignatureLayout;
    default: return nullptr;
    }
}

namespace {

std::int64_t bigEndianNumber(std::span<const std::uint8_t> bytes)
{
    // Bytes are shifted in first to last: 00 00 01 02 gives 258. Widths are at most 4 bytes, so
    // the value cannot overflow.
    std::int64_t value = 0;
    for (std::uint8_t byte : bytes)
        value = (value << 8) | byte;
    return value;
}

std::array<QByteArray*, 6> fingerPositions(FingerprintImageRecord& record)
{
    return {&record.fgp1, &record.fgp2, &record.fgp3, &record.fgp4, &record.fgp5, &record.fgp6};
}

struct TextMember {
    const char* mnemonic;
    QByteArray* text;
};

QByteArray* find(std::initializer_list<TextMember> members, const QByteArray& mnemonic)
{
    for (const TextMember& member : members)
        if (mnemonic == member.mnemonic)
            return member.text;
    return nullptr;
}

// The record member that keeps a header field's text; null for LEN, which is kept as a number.
QByteArray* textMember(ImageRecord& record, const QByteArray& mnemonic)
{
    // IDC is shared by every layout. The other mnemonics are looked up per record class, so a
    // mnemonic missing from that class's list, such as LEN, gives null.
    if (mnemonic == "IDC")
        return &record.idc;
    if (auto* r = dynamic_cast<FingerprintImageRecord*>(&record))
        return find({{"IMP", &r->imp}, {"FGP", &r->fgp}, {"ISR", &r->isr}, {"HLL", &r->hll}, {"VLL", &r->vll},
                     {"GCA", &r->gca}},
                    mnemonic);
    if (auto* r = dynamic_cast<T_T7*>(&record))
        return find({{"IMT", &r->imt}, {"IMD", &r->imd}, {"PCN", &r->pcn}, {"IMR", &r->imr}, {"HLL", &r->hll},
                     {"VLL", &r->vll}, {"GCA", &r->gca}},
                    mnemonic);
    if (auto* r = dynamic_cast<T_T8*>(&record))
        return find({{"SIG", &r->sig}, {"SRT", &r->srt}, {"ISR", &r->isr}, {"HLL", &r->hll}, {"VLL", &r->vll}},
                    mnemonic);
    return nullptr;
}

}  // namespace

QByteArray headerFieldText(const BinaryHeaderField& field, std::span<const std::uint8_t> bytes)
{
    QByteArray text;
    switch (field.kind) {
    case BinaryHeaderKind::number:
        return QByteArray::number(bigEndianNumber(bytes));
    case BinaryHeaderKind::byte_list:
        // The bytes 1, 2 and 255 give "1,2,255".
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0)
                text += ',';
            text += QByteArray::number(bytes[i]);
        }
        return text;
    case BinaryHeaderKind::digit_bytes:
        // Each byte is written in decimal with no separator: bytes 3 then 7 give "37", and a byte
        // above 9 adds more than one digit.
        for (std::uint8_t byte : bytes)
            text += QByteArray::number(byte);
        return text;
    }
    return text;
}

void showHeaderField(ImageRecord& record, const BinaryHeaderField& field, std::span<const std::uint8_t> bytes)
{
    const QByteArray text = headerFieldText(field, bytes);
    if (field.kind == BinaryHeaderKind::byte_list) {
        // The finger positions also go to fgp1 to fgp6, one byte each; a member beyond the bytes
        // given keeps its old text.
        if (auto* fingerprint = dynamic_cast<FingerprintImageRecord*>(&record)) {
            const auto positions = fingerPositions(*fingerprint);
            for (std::size_t i = 0; i < positions.size() && i < bytes.size(); ++i)
                *positions[i] = QByteArray::number(bytes[i]);
        }
    }
    if (QByteArray* member = textMember(record, field.mnemonic))
        *member = text;
    // The field number is the grid row, so the row is written even when no text member takes the
    // field.
    record.field_grid.setValue(field.field, text);
}

std::optional<BinaryHeaderFault> checkBinaryHeader(const BinaryHeaderLayout& layout, const BinaryHeaderValues& values)
{
    for (const BinaryHeaderField& field : layout.fields) {
        if (field.kind != BinaryHeaderKind::number)
            continue;
        // at() throws for a field number of 10 or more; the layouts' field numbers stop at 9.
        const auto& given = values.by_field.at(static_cast<std::size_t>(field.field));
        if (!given)
            continue;
        // LEN is tested against the header size first. For Type 8, LEN 10 is below 12 and is
        // reported as below_header_size, while a negative LEN falls through to the range check.
        if (field.field == 1 && *given >= 0 && *given < layout.size)
            return BinaryHeaderFault{&field, *given, true};
        // For a 2-byte HLL, 70000 is above 65535 and is refused.
        if (*given < 0 || *given > largestValue(field))
            return BinaryHeaderFault{&field, *given, false};
    }
    return std::nullopt;
}

}  // namespace record_library
