/*
 * Builds and applies the Huffman coding of coefficient blocks. Each block is walked as zero runs
 * and nonzero values, and these are mapped to a symbol alphabet whose symbols may carry 8 or 16
 * extra bits. The encoder counts the symbols, derives code lengths limited to 16 bits, makes
 * canonical codes and a DHT table in make_block_huffman_table, and then writes the block with
 * compress_block as a byte-stuffed bitstream. The decoder reads a table with getc_huffman_table
 * and turns its counts into a decode table with build_decode_table. It then pulls symbols through
 * WsqBitReader, which drops stuffed 0x00 bytes and stops at a marker. The counter and the coder
 * share walk_block, run_symbol and value_symbol, so the counts match the symbols that get written.
 */
#include "codec/markers/huffman.h"

#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"

#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codec {

namespace {

// The longest run one symbol carries: 65535 is the largest value 16 extra bits hold, so long_runs
// splits a run of 70000 into 65535 and 4465.
constexpr std::int32_t kLongestRun = 65535;

// Bit i set when coefficients[i] is nonzero, for 64 coefficients (or `available` of them when fewer).
inline std::uint64_t nonzero_mask(const std::int16_t* coefficients, std::int32_t available)
{
#if defined(__SSE2__)
    // The vector path reads all 64 coefficients, so a shorter tail falls through to the scalar
    // loop, which reads only `available` of them.
    if (available >= 64) {
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 16 * k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 16 * k + 8));
            // Each compare gives 0xFFFF per zero lane. The signed pack keeps -1 as 0xFF and 0 as
            // 0, so movemask yields one bit per coefficient, set where it is zero, 16 bits per k
            // step.
            const int zeros = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)));
            // Inverting and keeping the low 16 bits turns zero flags into nonzero flags, placed at
            // bits 16k to 16k+15.
            mask |= static_cast<std::uint64_t>(~zeros & 0xFFFF) << (16 * k);
        }
        return mask;
    }
#endif
    std::uint64_t mask = 0;
    const std::int32_t n = available < 64 ? available : 64;
    for (std::int32_t i = 0; i < n; ++i)
        mask |= static_cast<std::uint64_t>(coefficients[i] != 0) << i;
    return mask;
}

// A symbol of the block alphabet with the extra bits that follow its code.
struct BlockSymbol {
    // Index into the Huffman table; extra holds the bits written after its code, extra_size of
    // them (0, 8 or 16).
    std::int32_t symbol = 0;
    std::uint32_t extra = 0;
    int extra_size = 0;
};

// Runs up to max_zero_run are their own symbol (run 7 is symbol 7). Longer runs become 105 with
// the run in 8 extra bits, or 106 with 16 bits above 255, so with max_zero_run 100 run 150 gives
// {105, 150, 8}.
BlockSymbol run_symbol(std::int32_t run, std::int32_t max_zero_run)
{
    if (run <= max_zero_run)
        return {run, 0u, 0};
    if (run <= 0xFF)
        return {105, static_cast<std::uint32_t>(run), 8};
    return {106, static_cast<std::uint32_t>(run), 16};
}

// Values outside 1 - max_coefficient .. max_coefficient take symbols 101 to 104 by sign and by
// whether the magnitude fits 8 bits, and the magnitude follows as extra bits. The rest map to
// value + 180, so with 74 the range -73..74 maps to 107..254, and 90 gives {101, 90, 8}.
BlockSymbol value_symbol(std::int32_t value, std::int32_t max_coefficient)
{
    if (value > max_coefficient) {
        if (value > 0xFF)
            return {103, static_cast<std::uint32_t>(value), 16};
        return {101, static_cast<std::uint32_t>(value), 8};
    }
    if (value < 1 - max_coefficient) {
        if (value < -0xFF)
            return {104, static_cast<std::uint32_t>(-value), 16};
        return {102, static_cast<std::uint32_t>(-value), 8};
    }
    return {value + 180, 0u, 0};
}

// What a block coder does per symbol, looked up for the runs and values that fit 8 bits and
// computed for the rest: `make` turns a BlockSymbol into the entry the coder uses. runs[0] is the
// entry of no run at all, `none`, so that the gap before a coefficient needs no test.
template <typename Entry>
struct SymbolTables {
    // Runs and values within ±255 are precomputed; callers test this bound and compute the rest
    // with run_symbol or value_symbol.
    static constexpr std::int32_t kReach = 0xFF;
    Entry runs[kReach + 1];
    // Indexed by value + kReach. The slot of value 0 is never filled, and it is never read, since
    // walk_block passes only nonzero values.
    Entry values[2 * kReach + 1];

    template <typename Make>
    SymbolTables(std::int32_t max_coefficient, std::int32_t max_zero_run, Make&& make, Entry none)
    {
        runs[0] = none;
        for (std::int32_t run = 1; run <= kReach; ++run)
            runs[run] = make(run_symbol(run, max_zero_run));
        for (std::int32_t value = -kReach; value <= kReach; ++value)
            if (value != 0)
                values[value + kReach] = make(value_symbol(value, max_coefficient));
    }
};

// Walks a block in order: on_gap(run) before each nonzero coefficient with the number of zeros
// since the one before (0 too), on_value(value) for the coefficient, and on_gap for the zeros
// that end the block when there are any. on_gap takes runs of any length: long_runs(run) splits
// one into runs of the longest run code and the rest, calling on_run for each.
template <typename OnGap, typename OnValue>
inline void walk_block(const std::int16_t* coefficients, std::int32_t count, OnGap&& on_gap, OnValue&& on_value)
{
    // Starting at -1 makes the first gap the index of the first nonzero coefficient; e.g.
    // 0,0,5,0,-2,0,0 give gap 2, 5, gap 1, -2, then a trailing gap 2.
    std::int32_t last = -1;  // the previous nonzero coefficient
    for (std::int32_t base = 0; base < count; base += 64) {
        // Each 64-coefficient window yields a mask, and clearing the lowest set bit each round
        // visits its nonzero coefficients in increasing order.
        for (std::uint64_t mask = nonzero_mask(coefficients + base, count - base); mask != 0; mask &= mask - 1) {
            const std::int32_t at = base + std::countr_zero(mask);
            on_gap(at - last - 1);
            on_value(static_cast<std::int32_t>(coefficients[at]));
            last = at;
        }
    }
    // Trailing zeros are reported only when present, so a block ending in a nonzero coefficient
    // has no final gap.
    if (count - last - 1 > 0)
        on_gap(count - last - 1);
}

template <typename OnRun>
void long_runs(std::int32_t run, OnRun&& on_run)
{
    // Full-length pieces go first; a run of exactly 65535 goes out as one piece, and a run of zero
    // produces nothing.
    for (; run > kLongestRun; run -= kLongestRun)
        on_run(kLongestRun);
    if (run > 0)
        on_run(run);
}

// The bit writer of the block coder: whole codes go into a 64-bit accumulator and leave it a byte
// at a time, each 0xFF followed by 0x00. The bytes are those of putc_bits; like BitWriter it never
// stores past the end of its area and sets `overflow` when a byte does not fit.
class BlockBitWriter {
public:
    BlockBitWriter(std::uint8_t* area, std::int32_t capacity) : start_(area), position_(area), end_(area + capacity) {}

    // The low `size` bits of `bits` (size <= 32, nothing above them set), most significant first.
    void put(std::uint64_t bits, int size)
    {
        // Between puts fewer than 8 bits are pending, so adding at most 32 keeps the total under
        // 64 and no pending bit shifts out.
        accumulator_ = (accumulator_ << size) | bits;
        pending_ += size;
        // Draining at 32 stores every whole byte, leaving fewer than 8 pending bits for the next
        // put.
        if (pending_ >= 32)
            drain();
    }

    // Completes a partial byte with 1 bits, then stores what is pending.
    void flush()
    {
        if (pending_ % 8 != 0) {
            // E.g. 13 pending bits leave 3 bits of a byte, so three 1 bits (0b111) complete it.
            const int pad = 8 - pending_ % 8;
            put((std::uint64_t{1} << pad) - 1u, pad);
        }
        drain();
    }

    bool overflow() const { return overflow_; }
    std::int32_t bytes() const { return static_cast<std::int32_t>(position_ - start_); }

private:
    // Stores every whole byte pending (at most 7 of them, each with its stuffing: 14 bytes).
    void drain()
    {
        constexpr std::ptrdiff_t kMostBytes = 14;
        // Up to 63 pending bits make 7 bytes, each possibly followed by a stuffed 0x00; with room
        // for 14 the per-byte bounds test is skipped.
        const bool room = end_ - position_ >= kMostBytes;
        while (pending_ >= 8) {
            pending_ -= 8;
            // Takes the highest whole byte of the pending bits; stale bits above them are dropped
            // by the cast.
            const auto byte = static_cast<std::uint8_t>(accumulator_ >> pending_);
            if (room) {
                *position_++ = byte;
                if (byte == 0xFF)
                    *position_++ = 0x00;
            } else {
                store(byte);
                if (byte == 0xFF)
                    store(0x00);
            }
        }
    }

    void store(std::uint8_t byte)
    {
        // Past the end a byte is dropped and overflow recorded, so callers check overflow() once
        // after flush.
        if (position_ >= end_) {
            overflow_ = true;
            return;
        }
        *position_++ = byte;
    }

    std::uint8_t* start_;
    std::uint8_t* position_;
    std::uint8_t* end_;
    std::uint64_t accumulator_ = 0;  // pending bits right-aligned; bits above them are stale
    int pending_ = 0;
    bool overflow_ = false;
};

}  // namespace

std::int32_t count_block(std::vector<std::int32_t>& out_counts, std::int32_t max_huffcounts,
                         const std::int16_t* coefficients, std::int32_t count, std::int32_t max_coefficient,
                         std::int32_t max_zero_run)
{
    // One slot per symbol plus the reserved last one, set to 1 so that the reserved symbol takes
    // part in the merging.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(max_huffcounts + 1), 0);
    counts[max_huffcounts] = 1;
    // Runs of none are counted in a slot past the symbols and dropped.
    counts.push_back(0);
    // Index 257 with max_huffcounts 256: runs[0] points here, so the zero gaps between adjacent
    // nonzero coefficients land in a slot removed before returning.
    const std::int32_t none = max_huffcounts + 1;
    const SymbolTables<std::int32_t> symbols(
        max_coefficient, max_zero_run, [](const BlockSymbol& symbol) { return symbol.symbol; }, none);
    constexpr std::int32_t reach = SymbolTables<std::int32_t>::kReach;
    walk_block(
        coefficients, count,
        [&](std::int32_t run) {
            if (run <= reach)
                ++counts[static_cast<std::size_t>(symbols.runs[run])];
            else
                long_runs(run, [&](std::int32_t part) {
                    ++counts[static_cast<std::size_t>(run_symbol(part, max_zero_run).symbol)];
                });
        },
        [&](std::int32_t value) {
            // Casting value + 255 to unsigned folds both bounds into one test: -255..255 give
            // 0..510, while values below -255 wrap to huge numbers and take the computed path.
            ++counts[static_cast<std::size_t>(static_cast<std::uint32_t>(value + reach) <= 2 * reach
                                                  ? symbols.values[value + reach]
                                                  : value_symbol(value, max_coefficient).symbol)];
        });
    counts.pop_back();
    out_counts = std::move(counts);
    return 0;
}

void find_two_least_frequent(std::int32_t& out_least, std::int32_t& out_next,
                             const std::vector<std::int32_t>& frequencies, std::int32_t max_huffcounts)
{
    // -1 marks no symbol. out_next stays -1 when fewer than two symbols have a nonzero frequency,
    // which ends the merging in find_huff_sizes.
    std::int32_t least = -1, next = -1;
    for (std::int32_t i = 0; i <= max_huffcounts; ++i) {
        const std::int32_t f = frequencies[i];
        // A zero frequency means the symbol is unused or already merged into another, so it gets
        // no further code bits.
        if (f == 0)
            continue;
        if (least < 0 || f <= frequencies[least]) {  // later symbols are larger: ties go to them
            next = least;
            least = i;
        } else if (next < 0 || f <= frequencies[next]) {
            next = i;
        }
    }
    out_least = least;
    out_next = next;
}

std::int32_t find_huff_sizes(std::vector<std::int32_t>& out_sizes, std::vector<std::int32_t>& frequencies,
                             std::int32_t max_huffcounts)
{
    // sizes counts the depth each symbol reaches; others links the symbols of one merged subtree
    // into a chain ending in -1.
    std::vector<std::int32_t> sizes(static_cast<std::size_t>(max_huffcounts + 1), 0);
    std::vector<std::int32_t> others(static_cast<std::size_t>(max_huffcounts + 1), -1);
    for (;;) {
        std::int32_t v1 = 0, v2 = 0;
        find_two_least_frequent(v1, v2, frequencies, max_huffcounts);
        if (v2 < 0)
            break;
        // The merged weight stays in v1, and v2 drops out with frequency 0; the caller's vector
        // ends with all the weight in one symbol.
        frequencies[v1] += frequencies[v2];
        frequencies[v2] = 0;
        // Every member of v1's chain goes one level deeper, and the walk stops on its last member
        // so that v2's chain is appended there. E.g. A=1, B=1, C=2 merge B with A, then C with B,
        // giving sizes A=2, B=2, C=1.
        ++sizes[v1];
        while (others[v1] >= 0) {
            v1 = others[v1];
            ++sizes[v1];
        }
        others[v1] = v2;
        ++sizes[v2];
        while (others[v2] >= 0) {
            v2 = others[v2];
            ++sizes[v2];
        }
    }
    out_sizes = std::move(sizes);
    return 0;
}

std::int32_t find_num_huff_sizes(std::array<std::int32_t, 32>& out_bits, bool& out_must_limit,
                                 const std::vector<std::int32_t>& sizes, std::int32_t max_huffcounts)
{
    out_bits.fill(0);
    out_must_limit = false;
    // out_bits[L-1] counts the codes of length L. The loop stops before index max_huffcounts, so
    // the reserved symbol is not counted.
    for (std::int32_t i = 0; i < max_huffcounts; ++i) {
        if (sizes[i] == 0)
            continue;
        if (sizes[i] > 32)
            return -2;  // a Huffman tree over 257 symbols is never this deep
        ++out_bits[sizes[i] - 1];
        if (sizes[i] > kMaxHuffmanBitsForCodes)
            out_must_limit = true;
    }
    return 0;
}

std::int32_t sort_huffbits(std::array<std::int32_t, 32>& bits)
{
    // Index i holds length i + 1, so this visits lengths 32 down to 17. Each step removes two
    // codes of length i + 1, adds one at length i, and splits one code of the longest shorter
    // length j + 1 that has any into two of length j + 2.
    for (int i = 31; i >= 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (j > 0 && bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
        bits[i] = 0;
    }
    // Removes one code from the longest length of 16 or less that has any.
    int i = 15;
    while (i > 0 && bits[i] == 0)
        --i;
    bits[i] -= 1;
    // Any count left above length 16 means the limiting failed, and -3 is returned.
    for (int l = 16; l < 32; ++l) {
        if (bits[l] != 0) {
            report("ERROR : sort_huffbits : Code length of %d is greater than 16.\n", l);
            return -3;
        }
    }
    return 0;
}

std::int32_t sort_code_sizes(std::vector<std::uint8_t>& out_values, const std::vector<std::int32_t>& sizes,
                             std::int32_t max_huffcounts)
{
    std::vector<std::uint8_t> values(static_cast<std::size_t>(max_huffcounts + 1), 0);
    std::size_t k = 0;
    // Orders symbols by code length, then by number within a length, the order in which canonical
    // codes are assigned; sizes A=2, B=2, C=1 give C, A, B.
    for (std::int32_t length = 1; length <= 32; ++length)
        for (std::int32_t symbol = 0; symbol < max_huffcounts; ++symbol)
            if (sizes[symbol] == length)
                values[k++] = static_cast<std::uint8_t>(symbol);
    out_values = std::move(values);
    return 0;
}

std::int32_t build_huffsizes(std::vector<HuffCode>& out_list, std::int32_t& out_codes, const std::uint8_t* bits,
                             std::int32_t max_huffcounts)
{
    std::vector<HuffCode> list;
    list.reserve(static_cast<std::size_t>(max_huffcounts + 2));
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < bits[length - 1]; ++i)
            list.push_back({static_cast<std::int16_t>(length), 0});
    // Counts may come from a table that was read, so more codes than symbols are refused before
    // anything is returned.
    if (static_cast<std::int32_t>(list.size()) > max_huffcounts + 1) {
        report("ERROR : build_huffsizes : %zu codes are more than %d\n", list.size(), max_huffcounts + 1);
        return -3;
    }
    out_codes = static_cast<std::int32_t>(list.size());
    // The size-0 terminator stops assign_huffman_codes and is not counted in out_codes.
    list.push_back({0, 0});
    out_list = std::move(list);
    return 0;
}

void assign_huffman_codes(std::vector<HuffCode>& list)
{
    if (list.empty() || list[0].size == 0)
        return;
    std::uint16_t code = 0;
    std::int16_t size = list[0].size;
    std::size_t k = 0;
    for (;;) {
        // Codes of one length are consecutive numbers, and each added bit of length doubles the
        // next code; e.g. lengths 2, 3, 3 give 00, 010, 011.
        while (list[k].size == size) {
            list[k].code = code;
            ++code;
            ++k;
        }
        // Only the terminator ends the loop; k is not otherwise bounded.
        if (list[k].size == 0)
            return;
        do {
            // Lengths with no codes are stepped over, with one doubling per skipped bit.
            code = static_cast<std::uint16_t>(code << 1);
            ++size;
        } while (list[k].size != size);
    }
}

std::int32_t check_huffcode_all_ones(const std::vector<HuffCode>& list, std::int32_t codes)
{
    // Size 3 with code 7 is all ones; any such code makes the check return -1.
    for (std::int32_t k = 0; k < codes; ++k)
        if (list[k].code == (1u << list[k].size) - 1u)
            return -1;
    return 0;
}

std::int32_t build_huffcode_table(std::vector<HuffCode>& out_table, const std::vector<HuffCode>& list,
                                  std::int32_t codes, const std::uint8_t* values, std::int32_t max_huffcounts)
{
    // Indexed by symbol. Symbols without a code keep size 0, which compress_block reports as a
    // missing code.
    std::vector<HuffCode> table(static_cast<std::size_t>(max_huffcounts + 1));
    for (std::int32_t k = 0; k < codes; ++k)
        table[values[k]] = list[k];
    out_table = std::move(table);
    return 0;
}

std::int32_t make_block_huffman_table(std::vector<HuffCode>& out_table, std::array<std::uint8_t, 16>& out_bits,
                                      std::vector<std::uint8_t>& out_values, const std::int16_t* coefficients,
                                      const std::int32_t* block_sizes, std::int32_t num_blocks)
{
    std::vector<std::int32_t> counts;
    // Each block's reserved count is 1, and only the first 256 counts are summed, so the reserved
    // count stays 1.
    count_block(counts, kMaxHuffmanCountsForCodes, coefficients, block_sizes[0], kMaxCoefficient, kMaxZeroRun);
    if (num_blocks > 1) {
        std::vector<std::int32_t> more;
        count_block(more, kMaxHuffmanCountsForCodes, coefficients + block_sizes[0], block_sizes[1], kMaxCoefficient,
                    kMaxZeroRun);
        for (int i = 0; i < kMaxHuffmanCountsForCodes; ++i)
            counts[i] += more[i];
    }
    std::vector<std::int32_t> sizes;
    // find_huff_sizes consumes counts, which is not used afterwards.
    find_huff_sizes(sizes, counts, kMaxHuffmanCountsForCodes);
    std::array<std::int32_t, 32> bits32{};
    bool must_limit = false;
    if (auto status = find_num_huff_sizes(bits32, must_limit, sizes, kMaxHuffmanCountsForCodes))
        return status;
    if (must_limit)
        if (auto status = sort_huffbits(bits32))
            return status;
    std::vector<std::uint8_t> values;
    sort_code_sizes(values, sizes, kMaxHuffmanCountsForCodes);
    std::array<std::uint8_t, 16> bits{};
    for (int i = 0; i < 16; ++i)
        bits[i] = static_cast<std::uint8_t>(bits32[i]);
    std::vector<HuffCode> list;
    std::int32_t codes = 0;
    if (auto status = build_huffsizes(list, codes, bits.data(), kMaxHuffmanCountsForCodes))
        return status;
    assign_huffman_codes(list);
    // A code of all ones is refused when encoding, and no table is returned.
    if (check_huffcode_all_ones(list, codes)) {
        report("ERROR: This huffcode warning is an error for the encoder.\n");
        return -1;
    }
    build_huffcode_table(out_table, list, codes, values.data(), kMaxHuffmanCountsForCodes);
    out_bits = bits;
    out_values = std::move(values);
    return 0;
}

std::int32_t compress_block(std::uint8_t* out, std::int32_t capacity, std::int32_t& out_bytes,
                            const std::int16_t* coefficients, std::int32_t count, std::int32_t max_coefficient,
                            std::int32_t max_zero_run, const std::vector<HuffCode>& table)
{
    // Each symbol's code with its extra bits as one value of at most 32 bits; a code's bits above
    // its size are not used. A symbol without a code is flagged and written as its extra bits.
    struct Coded {
        std::uint64_t bits = 0;
        int size = 0;
        bool missing = false;
    };
    // The code goes above the extra bits: code 101 of size 3 with 90 in 8 extra bits gives 101
    // 01011010, 11 bits. Symbols past the table's end get size 0.
    auto coded = [&table](const BlockSymbol& symbol) {
        const auto index = static_cast<std::size_t>(symbol.symbol);
        const HuffCode code = index < table.size() ? table[index] : HuffCode{};
        const int size = code.size;
        Coded entry;
        entry.bits = ((code.code & ((std::uint64_t{1} << size) - 1u)) << symbol.extra_size) |
                     (symbol.extra & ((std::uint64_t{1} << symbol.extra_size) - 1u));
        entry.size = size + symbol.extra_size;
        entry.missing = size == 0;
        return entry;
    };
    // Built per call for this table, so runs and values within ±255 cost one lookup during the
    // walk; Coded{} for run 0 writes zero bits.
    const SymbolTables<Coded> codes(max_coefficient, max_zero_run, coded, Coded{});
    constexpr std::int32_t reach = SymbolTables<Coded>::kReach;
    BlockBitWriter writer(out, capacity);
    bool missing_code = false;
    auto put = [&](const Coded& code) {
        // A missing code is only noted here; the block is still written, and the error is returned
        // after the walk.
        missing_code |= code.missing;
        writer.put(code.bits, code.size);
    };
    walk_block(
        coefficients, count,
        [&](std::int32_t run) {
            if (run <= reach)
                put(codes.runs[run]);
            else
                long_runs(run, [&](std::int32_t part) { put(coded(run_symbol(part, max_zero_run))); });
        },
        [&](std::int32_t value) {
            put(static_cast<std::uint32_t>(value + reach) <= 2 * reach ? codes.values[value + reach]
                                                                       : coded(value_symbol(value, max_coefficient)));
        });
    writer.flush();
    // A missing code is reported before overflow, and out_bytes is set only on success.
    if (missing_code) {
        report("ERROR : compress_block : symbol without a code\n");
        return -109;
    }
    if (writer.overflow()) {
        report("ERROR : compress_block : coded block does not fit %d bytes\n", capacity);
        return -108;
    }
    out_bytes = writer.bytes();
    return 0;
}

void build_huffman_decode_table(const std::vector<HuffCode>& list, HuffmanDecodeTable& out, const std::uint8_t* bits)
{
    // Resetting also clears the fast lookup, so without build_huffman_fast_lookup every decode
    // takes the bit-by-bit path.
    out = HuffmanDecodeTable{};
    std::int32_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        // -1 as maxcode means no code of this length matches, since codes are never negative.
        if (bits[length - 1] == 0) {
            out.maxcode[length] = -1;
            continue;
        }
        // valptr is the position of the length's first code in list and values; mincode and
        // maxcode are its first and last codes. E.g. lengths 2, 3, 3 give valptr 1, mincode 2 and
        // maxcode 3 at length 3.
        out.valptr[length] = k;
        out.mincode[length] = static_cast<std::int32_t>(list[k].code);
        k += bits[length - 1] - 1;
        out.maxcode[length] = static_cast<std::int32_t>(list[k].code);
        ++k;
    }
}

void build_huffman_fast_lookup(const std::vector<HuffCode>& list, std::int32_t codes, const std::uint8_t* values,
                               HuffmanDecodeTable& table)
{
    table.fast.fill(0);
    for (std::int32_t k = 0; k < codes; ++k) {
        const int size = list[static_cast<std::size_t>(k)].size;
        if (size < 1 || size > kHuffmanLookupBits)
            continue;
        // Only codes the bit-by-bit search would find at this length.
        const auto code = static_cast<std::int32_t>(list[static_cast<std::size_t>(k)].code);
        if (code > table.maxcode[size] || code < table.mincode[size])
            continue;
        // This is the index the bit-by-bit search computes, bounded the same way to 0..256.
        const std::int32_t index = table.valptr[size] + code - table.mincode[size];
        if (index < 0 || index > kMaxHuffmanCountsForCodes)
            continue;
        const int shift = kHuffmanLookupBits - size;
        // Size is at least 1, so an entry is never 0, even for symbol 0.
        const auto entry = static_cast<std::uint16_t>(values[index] << 8 | size);
        // Every 11-bit window starting with the code maps to it: code 010 of size 3 fills 256
        // slots, 512 to 767.
        for (std::uint32_t tail = 0; tail < (1u << shift); ++tail) {
            auto& slot = table.fast[(static_cast<std::uint32_t>(code) << shift) | tail];
            if (slot == 0)  // a shorter code already owns the prefix in a malformed table
                slot = entry;
        }
    }
}

bool codes_fit_lengths(const std::uint8_t* counts)
{
    std::uint32_t used = 0;
    for (int l = 1; l <= 16; ++l)
        used += std::uint32_t{counts[l - 1]} << (16 - l);
    return used <= (1u << 16);
}

std::int32_t build_decode_table(HuffmanDecodeTable& out, const std::uint8_t* counts, const std::uint8_t* values,
                                std::int32_t max_huffcounts)
{
    std::vector<HuffCode> list;
    std::int32_t codes = 0;
    if (auto status = build_huffsizes(list, codes, counts, max_huffcounts))
        return status;
    assign_huffman_codes(list);
    build_huffman_decode_table(list, out, counts);
    // Without values the lookup stays empty, and decode_fast always returns false.
    if (values)
        build_huffman_fast_lookup(list, codes, values, out);
    return 0;
}

WsqBitReader::WsqBitReader(ByteCursor& cursor)
    : cursor_(cursor), position_(cursor.rest().data()), end_(cursor.rest().data() + cursor.rest().size())
{
}

// position_ is past both marker bytes when a marker was met, since fill steps over them before
// stopping.
WsqBitReader::~WsqBitReader() { cursor_.seek(static_cast<std::size_t>(position_ - cursor_.data().data())); }

void WsqBitReader::fill()
{
    // With 56 or fewer bits held another byte fits in 64 bits. Filling stops at a marker or at the
    // end.
    while (available_ <= 56 && marker_ == 0 && !exhausted_) {
        if (position_ >= end_) {
            exhausted_ = true;
            break;
        }
        const std::uint8_t byte = *position_;
        if (byte == 0xFF) {
            // A 0xFF as the last byte cannot be paired, so it is left unread and the data counts
            // as ended.
            if (end_ - position_ < 2) {
                exhausted_ = true;
                break;
            }
            const std::uint8_t next = position_[1];
            position_ += 2;
            // 0xFF 0x00 is a data 0xFF whose stuffing is dropped. Any other second byte makes a
            // marker, whose bits never enter the accumulator.
            if (next != 0x00) {
                marker_ = static_cast<std::uint16_t>(0xFF00 | next);
                break;
            }
        } else {
            ++position_;
        }
        accumulator_ = (accumulator_ << 8) | byte;
        available_ += 8;
    }
}

void WsqBitReader::resume_after_restart()
{
    // Clearing the marker lets fill read on past it, and the bits still held are dropped as
    // padding; exhausted_ is not reset.
    marker_ = 0;
    available_ = 0;
    accumulator_ = 0;
}

std::int32_t WsqBitReader::getc_nextbits_wsq(std::uint32_t& out_bits, std::uint16_t& out_marker, int n)
{
    out_marker = 0;
    if (available_ < n)
        fill();
    if (available_ < n) {
        // A single-bit read at a marker is not an error: 0 is returned with out_marker set and
        // out_bits untouched.
        if (n == 1 && marker_ != 0) {
            out_marker = marker_;
            return 0;
        }
        if (marker_ != 0) {
            report("ERROR: getc_nextbits_wsq : No stuffed zeros\n");
            return -41;
        }
        report("ERROR : getc_byte : premature End Of Buffer\n");
        return -39;
    }
    available_ -= n;
    // Takes the n bits just below those that remain; n up to 16 keeps the 32-bit mask valid.
    out_bits = static_cast<std::uint32_t>((accumulator_ >> available_) & ((1u << n) - 1u));
    return 0;
}

std::int32_t decode_huffman_symbol(std::int32_t& out_symbol, const HuffmanDecodeTable& table,
                                   const std::uint8_t* values, WsqBitReader& reader, std::uint16_t& out_marker)
{
    std::int32_t code = 0;
    out_marker = 0;
    // The lookup needs 11 bits at hand. With fewer after fill, the bit-by-bit search starts from
    // the same position.
    if (reader.available_ < kHuffmanLookupBits)
        reader.fill();
    if (reader.available_ >= kHuffmanLookupBits) {
        const auto peek = static_cast<std::uint32_t>(
            (reader.accumulator_ >> (reader.available_ - kHuffmanLookupBits)) & ((1u << kHuffmanLookupBits) - 1u));
        const std::uint16_t entry = table.fast[peek];
        if (entry != 0) {
            reader.available_ -= entry & 0xFF;
            out_symbol = entry >> 8;
            return 0;
        }
    }
    // One bit is read per length and the code so far is compared with that length's largest code;
    // for canonical codes the first length where code <= maxcode is the match.
    for (int length = 1; length <= 16; ++length) {
        if (reader.available_ == 0) {
            reader.fill();
            if (reader.available_ == 0) {
                // A marker met even partway through a code gives symbol -1 with status 0.
                if (reader.marker_ != 0) {
                    out_marker = reader.marker_;
                    out_symbol = -1;
                    return 0;
                }
                report("ERROR : getc_byte : premature End Of Buffer\n");
                return -39;
            }
        }
        --reader.available_;
        code = (code << 1) | static_cast<std::int32_t>((reader.accumulator_ >> reader.available_) & 1u);
        if (code <= table.maxcode[length]) {
            const std::int32_t index = table.valptr[length] + code - table.mincode[length];
            // Counts from a malformed table can point past the values, and that is refused with
            // -107.
            if (index < 0 || index > kMaxHuffmanCountsForCodes) {
                report("ERROR : decode_huffman_symbol : code outside its table\n");
                return -107;
            }
            out_symbol = values[index];
            return 0;
        }
    }
    report("ERROR : decode_huffman_symbol : no code matches 16 bits of data\n");
    return -107;
}

std::int32_t getc_huffman_table(std::uint8_t& out_id, std::array<std::uint8_t, 16>& out_counts,
                                std::vector<std::uint8_t>& out_values, std::int32_t max_huffcounts,
                                ByteCursor& cursor, bool read_table_length, std::int32_t& bytes_left)
{
    if (read_table_length) {
        std::uint16_t segment_length = 0;
        if (auto status = getc_ushort(segment_length, cursor))
            return status;
        // The segment length counts its own two bytes.
        bytes_left = segment_length - 2;
    }
    if (bytes_left < 1) {
        report("ERROR : getc_huffman_table : no huffman table bytes remaining\n");
        return -2;
    }
    std::uint8_t id = 0;
    std::array<std::uint8_t, 16> counts{};
    if (bytes_left < 17) {
        report("ERROR : getc_huffman_table : table runs past its segment\n");
        return -100;
    }
    if (auto status = getc_byte(id, cursor))
        return status;
    if (auto status = getc_bytes(counts.data(), 16, cursor))
        return status;
    // bytes_left stays with the caller, which can read further tables of the same segment with
    // read_table_length false.
    bytes_left -= 17;
    int total = 0;
    for (auto count : counts)
        total += count;
    // The total is at most 16 × 255; it is checked against the symbol count and then against the
    // bytes left.
    if (total > max_huffcounts + 1) {
        report("ERROR : getc_huffman_table : num_hufvals (%d) is largerthan MAX_HUFFCOUNTS (%d)\n", total,
                     max_huffcounts + 1);
        return -4;
    }
    if (total > bytes_left) {
        report("ERROR : getc_huffman_table : table runs past its segment\n");
        return -100;
    }
    std::vector<std::uint8_t> values(static_cast<std::size_t>(max_huffcounts + 1), 0);
    if (auto status = getc_bytes(values.data(), total, cursor))
        return status;
    bytes_left -= total;
    out_id = id;
    out_counts = counts;
    out_values = std::move(values);
    return 0;
}


std::int32_t putc_huffman_table(std::uint16_t marker, std::uint8_t table_id, const std::uint8_t* counts,
                                const std::uint8_t* values, std::uint8_t* buffer, std::int32_t capacity,
                                std::int32_t& length)
{
    std::int32_t total = 0;
    for (int i = 0; i < 16; ++i)
        total += counts[i];
    if (auto status = putc_ushort(marker, buffer, capacity, length))
        return status;
    // The segment length is two for itself, one id byte, 16 counts and the values, so 10 values
    // give 29.
    if (auto status = putc_ushort(static_cast<std::uint16_t>(19 + total), buffer, capacity, length))
        return status;
    if (auto status = putc_byte(table_id, buffer, capacity, length))
        return status;
    if (auto status = putc_bytes(counts, 16, buffer, capacity, length))
        return status;
    // Each put returns its status at the first failure; bytes already written stay in buffer.
    return putc_bytes(values, total, buffer, capacity, length);
}

}  // namespace codec
