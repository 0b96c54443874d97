/*
 * Builds the bytes of an edited transaction file from the loaded bytes and a list of range
 * replacements, and supplies the digit and tag arithmetic that edits need. BufferSplice collects
 * pieces without checking them; newLength, fault and build each sort the pieces by start and run
 * the same checks through measure, and build then copies old gaps and new bytes in one pass.
 */
#include "record_library/editing/splice.h"

#include "codec/checked_size.h"
#include "record_library/model/transaction_format.h"

#include <algorithm>
#include <new>

namespace record_library {

// Counts by repeated division; any value below 10, negatives included, gives 1.
std::int64_t decimalDigitCount(std::int64_t value)
{
    std::int64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Example: base 98 has 2 digits, 98 + 2 = 100 has 3 digits, so LEN is 101, and 98 + digits(101) =
// 101 holds.
std::int64_t lengthCountingItsDigits(std::int64_t base)
{
    std::int64_t length = base + decimalDigitCount(base + decimalDigitCount(base));
    // The two-step rule is exact; the loop only guards the identity against a future change.
    while (length != base + decimalDigitCount(length))
        length = base + decimalDigitCount(length);
    return length;
}

// Zero-pads the number to two or three digits; a longer number, such as 1234, is written whole.
QByteArray fieldTag(std::int32_t record_type, std::int32_t field_number, bool two_digit)
{
    QByteArray tag = QByteArray::number(record_type) + '.';
    const QByteArray number = QByteArray::number(field_number);
    const qsizetype width = two_digit ? 2 : 3;
    if (number.size() < width)
        tag += QByteArray(width - number.size(), '0');
    tag += number;
    tag += ':';
    return tag;
}

void BufferSplice::replace(std::int64_t start, std::int64_t end, QByteArray text,
                           std::span<const std::uint8_t> borrowed)
{
    // The order index records insertion order; the stable sort in sortedPieces keeps pieces with
    // equal starts in that order.
    pieces_.push_back(Piece{start, end, std::move(text), borrowed, pieces_.size()});
}

std::vector<BufferSplice::Piece> BufferSplice::sortedPieces() const
{
    std::vector<Piece> sorted = pieces_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Piece& a, const Piece& b) { return a.start < b.start; });
    return sorted;
}

// Each piece must start at or after the previous piece's end, so touching ranges and several
// insertions at one point pass, while a range starting inside an earlier one is an overlap. The
// length grows by each piece's text and borrowed bytes, checked for overflow, and shrinks by the
// bytes the piece removes.
std::optional<std::int64_t> BufferSplice::measure(SpliceFault& fault) const
{
    const auto old_size = static_cast<std::int64_t>(old_.size());
    std::int64_t length = old_size;
    std::int64_t previous_end = 0;
    fault = SpliceFault::none;
    for (const Piece& piece : sortedPieces()) {
        if (piece.start < 0 || piece.end < piece.start || piece.end > old_size) {
            fault = SpliceFault::range_outside_file;
            return std::nullopt;
        }
        if (piece.start < previous_end) {
            fault = SpliceFault::ranges_overlap;
            return std::nullopt;
        }
        previous_end = piece.end;
        auto grown = codec::checked_add(length, static_cast<std::int64_t>(piece.text.size()));
        if (grown)
            grown = codec::checked_add(*grown, static_cast<std::int64_t>(piece.borrowed.size()));
        if (!grown) {
            fault = SpliceFault::too_large;
            return std::nullopt;
        }
        length = *grown - (piece.end - piece.start);
    }
    if (length > kMaxTransactionFileLength) {
        fault = SpliceFault::too_large;
        return std::nullopt;
    }
    return length;
}

std::optional<std::int64_t> BufferSplice::newLength() const
{
    SpliceFault fault = SpliceFault::none;
    return measure(fault);
}

// Runs the whole measurement again rather than keeping a result, so it reflects every piece added
// so far.
SpliceFault BufferSplice::fault() const
{
    SpliceFault fault = SpliceFault::none;
    measure(fault);
    return fault;
}

std::optional<ByteBlock> BufferSplice::build() const
{
    // A failed check or a failed allocation gives nothing rather than throwing.
    const auto length = newLength();
    if (!length)
        return std::nullopt;
    ByteBlock out;
    try {
        out.reserve(static_cast<std::size_t>(*length) + 1);
        out.resize(static_cast<std::size_t>(*length));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    auto next = out.begin();
    std::int64_t copied_to = 0;
    // For each piece in start order, the untouched old bytes before it are copied, then its text
    // and borrowed bytes; copying of old bytes resumes at the piece's end.
    for (const Piece& piece : sortedPieces()) {
        next = std::copy(old_.begin() + copied_to, old_.begin() + piece.start, next);
        next = std::copy(piece.text.constBegin(), piece.text.constEnd(), next);
        next = std::copy(piece.borrowed.begin(), piece.borrowed.end(), next);
        copied_to = piece.end;
    }
    std::copy(old_.begin() + copied_to, old_.end(), next);
    return out;
}

}  // namespace record_library
