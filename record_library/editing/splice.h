#pragma once
// Internal to record editing: how a changed transaction file is built from the loaded one.
//
// An edit is a set of replacements of byte ranges of the old file. All of them are applied in
// one pass into one new block, so that the content field and the record it lists change together
// or not at all. Nothing here touches the library state; edit_commit.h swaps the result in.

#include "record_library/model/byte_block.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace record_library {

// Number of decimal digits of a non-negative value (1 for 0).
std::int64_t decimalDigitCount(std::int64_t value);

// LEN of a tagged record whose bytes without the LEN digits number base: the smallest LEN with
// LEN = base + digits(LEN).
std::int64_t lengthCountingItsDigits(std::int64_t base);

// Tag of a field: "10.020:", "2.003:", "2.1234:"; with two_digit (Type-1 records written in the
// two-digit form) "1.05:", "1.10:".
QByteArray fieldTag(std::int32_t record_type, std::int32_t field_number, bool two_digit = false);

// Why a splice cannot be built.
enum class SpliceFault { none, range_outside_file, ranges_overlap, too_large };

class BufferSplice {
public:
    explicit BufferSplice(std::span<const std::uint8_t> old_bytes) : old_(old_bytes) {}

    // Replaces old bytes [start, end) by text followed by borrowed (which the caller keeps alive
    // until build()). Replacements may be added in any order; those with the same start keep the
    // order in which they were added.
    void replace(std::int64_t start, std::int64_t end, QByteArray text,
                 std::span<const std::uint8_t> borrowed = {});
    void insert(std::int64_t at, QByteArray text, std::span<const std::uint8_t> borrowed = {})
    {
        replace(at, at, std::move(text), borrowed);
    }

    // Length of the new file, or nothing when a range lies outside the old bytes, two ranges
    // overlap, or the result would not fit the library's 32-bit lengths.
    std::optional<std::int64_t> newLength() const;
    // Which of those checks failed; none when newLength() gives a length.
    SpliceFault fault() const;
    // The new file. Nothing as for newLength(), or when the block cannot be allocated.
    std::optional<ByteBlock> build() const;

private:
    struct Piece {
        std::int64_t start;
        std::int64_t end;
        QByteArray text;
        std::span<const std::uint8_t> borrowed;
        std::size_t order;
    };
    std::vector<Piece> sortedPieces() const;
    std::optional<std::int64_t> measure(SpliceFault& fault) const;

    std::span<const std::uint8_t> old_;
    std::vector<Piece> pieces_;
};

}  // namespace record_library
