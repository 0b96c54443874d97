#pragma once
// The three fixed headers of the binary records, one table per layout, and the one check of the
// values a header holds. The reader, the record builders and the header-field setters use them;
// so does anything that lets the user fill in a header.
//
// All numbers are big-endian and unsigned. The field number of a header field is also the row of
// the record's field grid.

#include "record_library/model/record_types.h"
#include "record_library/model/records.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace record_library {

struct BinaryHeaderField {
    const char* mnemonic;
    std::int32_t field;   // field number (1 = LEN)
    std::int32_t offset;  // from the record's first byte
    std::int32_t width;   // bytes
    // What the bytes hold: one number (width 1, 2 or 4), or one number 0 to 255 per byte (FGP's
    // finger positions), or one digit per byte (PCN and IMR of Type 7).
    enum class Kind { number, byte_list, digit_bytes } kind = Kind::number;
};

using BinaryHeaderKind = BinaryHeaderField::Kind;

// Types 3 to 6: 18 bytes.
inline constexpr std::array<BinaryHeaderField, 8> kFingerprintHeader{{
    {"LEN", 1, 0, 4},
    {"IDC", 2, 4, 1},
    {"IMP", 3, 5, 1},
    {"FGP", 4, 6, 6, BinaryHeaderKind::byte_list},
    {"ISR", 5, 12, 1},
    {"HLL", 6, 13, 2},
    {"VLL", 7, 15, 2},
    {"GCA", 8, 17, 1},
}};

// Type 7: 33 bytes.
inline constexpr std::array<BinaryHeaderField, 9> kUserDefinedImageHeader{{
    {"LEN", 1, 0, 4},
    {"IDC", 2, 4, 1},
    {"IMT", 3, 5, 1},
    {"IMD", 4, 6, 1},
    {"PCN", 5, 7, 10, BinaryHeaderKind::digit_bytes},
    {"IMR", 6, 17, 11, BinaryHeaderKind::digit_bytes},
    {"HLL", 7, 28, 2},
    {"VLL", 8, 30, 2},
    {"GCA", 9, 32, 1},
}};

// Type 8: 12 bytes.
inline constexpr std::array<BinaryHeaderField, 7> kSignatureHeader{{
    {"LEN", 1, 0, 4},
    {"IDC", 2, 4, 1},
    {"SIG", 3, 5, 1},
    {"SRT", 4, 6, 1},
    {"ISR", 5, 7, 1},
    {"HLL", 6, 8, 2},
    {"VLL", 7, 10, 2},
}};

struct BinaryHeaderLayout {
    std::int32_t size = 0;
    std::span<const BinaryHeaderField> fields;

    // The field of a number or a mnemonic, or null.
    constexpr const BinaryHeaderField* field(std::int32_t number) const
    {
        for (const BinaryHeaderField& candidate : fields)
            if (candidate.field == number)
                return &candidate;
        return nullptr;
    }
    const BinaryHeaderField* field(const char* mnemonic) const;
    // The picture's width (HLL), height (VLL) and compression code (GCA or SRT).
    const BinaryHeaderField& width() const { return *field("HLL"); }
    const BinaryHeaderField& height() const { return *field("VLL"); }
    const BinaryHeaderField& compression() const;
};

// The layout of a binary record type (3 to 8), or null.
const BinaryHeaderLayout* binaryHeaderLayout(std::int32_t record_type);

// The largest number a field of the number kind holds (255, 65535, 2^32 - 1).
constexpr std::int64_t largestValue(const BinaryHeaderField& field)
{
    return (std::int64_t{1} << (8 * field.width)) - 1;
}

// The numbers of a header, by field number; fields not given are not checked. Byte lists and
// digit runs are given by their bytes elsewhere and are not part of this check.
struct BinaryHeaderValues {
    std::array<std::optional<std::int64_t>, 10> by_field{};

    BinaryHeaderValues& set(std::int32_t field, std::int64_t value)
    {
        by_field.at(static_cast<std::size_t>(field)) = value;
        return *this;
    }
};

// Why a header was refused: the first field, in layout order, whose value does not fit.
struct BinaryHeaderFault {
    const BinaryHeaderField* field = nullptr;
    std::int64_t value = 0;
    // LEN below the header's size (the record would end inside its own header); otherwise the
    // value is negative or above largestValue(*field).
    bool below_header_size = false;
};

// Checks the given numbers of a header of the layout; nothing when every given value fits.
std::optional<BinaryHeaderFault> checkBinaryHeader(const BinaryHeaderLayout& layout, const BinaryHeaderValues& values);

// The text a header field's bytes show as: a number in decimal, the finger positions joined by
// ",", the digits of a digit run one after another.
QByteArray headerFieldText(const BinaryHeaderField& field, std::span<const std::uint8_t> bytes);

// Shows a header field's bytes in the record object: its text member (the finger positions one by
// one as well) and its grid row. bytes holds field.width bytes.
void showHeaderField(ImageRecord& record, const BinaryHeaderField& field, std::span<const std::uint8_t> bytes);

}  // namespace record_library
