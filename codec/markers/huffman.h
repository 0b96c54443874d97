#pragma once
// Entropy layer of WSQ (and the lossless JPEG headers): the block symbol alphabet, Huffman code
// construction limited to 16 bits (JPEG Annex K with the reserved code point), canonical codes, the
// DHT table segment both formats share, the block coder, and the decoder's bit reader and symbol
// lookup.

#include "codec/byte_cursor.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace codec {

inline constexpr int kMaxCoefficient = 74;  // largest coefficient coded as a symbol of its own
inline constexpr int kMaxZeroRun = 100;     // longest zero run coded as a symbol of its own
inline constexpr int kMaxHuffmanCountsForCodes = 256;
inline constexpr int kMaxHuffmanBitsForCodes = 16;

struct HuffCode {
    std::int16_t size = 0;
    std::uint32_t code = 0;
};

// Symbol counts of a block, max_huffcounts + 1 entries (the last, the reserved one, is 1).
std::int32_t count_block(std::vector<std::int32_t>& out_counts, std::int32_t max_huffcounts, const std::int16_t* coefficients,
                         std::int32_t count, std::int32_t max_coefficient, std::int32_t max_zero_run);
void find_two_least_frequent(std::int32_t& out_least, std::int32_t& out_next, const std::vector<std::int32_t>& frequencies,
                             std::int32_t max_huffcounts);
std::int32_t find_huff_sizes(std::vector<std::int32_t>& out_sizes, std::vector<std::int32_t>& frequencies,
                             std::int32_t max_huffcounts);
std::int32_t find_num_huff_sizes(std::array<std::int32_t, 32>& out_bits, bool& out_must_limit,
                                 const std::vector<std::int32_t>& sizes, std::int32_t max_huffcounts);
std::int32_t sort_huffbits(std::array<std::int32_t, 32>& bits);
std::int32_t sort_code_sizes(std::vector<std::uint8_t>& out_values, const std::vector<std::int32_t>& sizes,
                             std::int32_t max_huffcounts);
std::int32_t build_huffsizes(std::vector<HuffCode>& out_list, std::int32_t& out_codes, const std::uint8_t* bits,
                             std::int32_t max_huffcounts);
void assign_huffman_codes(std::vector<HuffCode>& list);
std::int32_t check_huffcode_all_ones(const std::vector<HuffCode>& list, std::int32_t codes);
std::int32_t build_huffcode_table(std::vector<HuffCode>& out_table, const std::vector<HuffCode>& list,
                                  std::int32_t codes, const std::uint8_t* values, std::int32_t max_huffcounts);

// One table of a DHT segment: id, 16 counts, values (max_huffcounts + 1 entries, zero-filled).
// With read_table_length the segment length is read first and sets bytes_left. -100 when the table
// runs past its segment, -4 when its counts exceed max_huffcounts + 1.
std::int32_t getc_huffman_table(std::uint8_t& out_id, std::array<std::uint8_t, 16>& out_counts,
                                std::vector<std::uint8_t>& out_values, std::int32_t max_huffcounts,
                                ByteCursor& cursor, bool read_table_length, std::int32_t& bytes_left);

// A DHT segment of one table: marker, length, id, the 16 counts and the values.
std::int32_t putc_huffman_table(std::uint16_t marker, std::uint8_t table_id, const std::uint8_t* counts,
                                const std::uint8_t* values, std::uint8_t* buffer, std::int32_t capacity,
                                std::int32_t& length);

// The code of one block, or of two consecutive blocks (sizes[1] > 0 when num_blocks is 2).
// out_bits holds the 16 DHT counts, out_values the DHT values (257 bytes).
std::int32_t make_block_huffman_table(std::vector<HuffCode>& out_table, std::array<std::uint8_t, 16>& out_bits,
                                      std::vector<std::uint8_t>& out_values, const std::int16_t* coefficients,
                                      const std::int32_t* block_sizes, std::int32_t num_blocks);

// Codes one block into out (capacity bytes); -108 when the code does not fit.
std::int32_t compress_block(std::uint8_t* out, std::int32_t capacity, std::int32_t& out_bytes,
                            const std::int16_t* coefficients, std::int32_t count, std::int32_t max_coefficient,
                            std::int32_t max_zero_run, const std::vector<HuffCode>& table);

inline constexpr int kHuffmanLookupBits = 11;

struct HuffmanDecodeTable {
    std::array<std::int32_t, 17> maxcode{};
    std::array<std::int32_t, 17> mincode{};
    std::array<std::int32_t, 17> valptr{};
    // Codes of up to 11 bits by the next 11 bits of data: symbol << 8 | code length; 0 = longer code.
    std::array<std::uint16_t, 1 << kHuffmanLookupBits> fast{};
};
void build_huffman_decode_table(const std::vector<HuffCode>& list, HuffmanDecodeTable& out,
                                const std::uint8_t* bits);
// Fills the lookup of a decode table from its codes and symbol values; the result of a decode
// is the same with or without it.
void build_huffman_fast_lookup(const std::vector<HuffCode>& list, std::int32_t codes, const std::uint8_t* values,
                               HuffmanDecodeTable& table);
// Whether the 16 counts per code length leave room for every code (at most 2^16 of the 16-bit slots).
bool codes_fit_lengths(const std::uint8_t* counts);
// The canonical codes of the 16 counts made into a decode table, with its lookup when `values` is
// given; build_huffsizes's status when the counts are refused.
std::int32_t build_decode_table(HuffmanDecodeTable& out, const std::uint8_t* counts, const std::uint8_t* values,
                                std::int32_t max_huffcounts);

// Bit reader over entropy-coded data: drops the 0x00 after a data 0xFF and stops at a marker.
class WsqBitReader {
public:
    explicit WsqBitReader(ByteCursor& cursor);
    // Leaves the cursor just after the marker that ended the data (or where reading stopped).
    ~WsqBitReader();
    WsqBitReader(const WsqBitReader&) = delete;
    WsqBitReader& operator=(const WsqBitReader&) = delete;

    // Next n bits (1..16). For n == 1 at a marker: out_marker is set and 0 returned with
    // out_marker != 0. -41 a marker inside a multi-bit value, -39 the data ends.
    std::int32_t getc_nextbits_wsq(std::uint32_t& out_bits, std::uint16_t& out_marker, int n);
    // Goes on past a restart marker that ended the data: the bits before it were padding.
    void resume_after_restart();
    // The next symbol when its code is in the table's lookup and enough bits are at hand or come
    // without a 0xFF byte: true and the symbol, as decode_huffman_symbol gives it. False leaves
    // the bits as they were. Inline, so that the common symbol costs no call.
    bool decode_fast(std::int32_t& out_symbol, const HuffmanDecodeTable& table)
    {
        if (available_ < kHuffmanLookupBits && !refill_fast())
            return false;
        const auto peek = static_cast<std::uint32_t>((accumulator_ >> (available_ - kHuffmanLookupBits)) &
                                                     ((1u << kHuffmanLookupBits) - 1u));
        const std::uint16_t entry = table.fast[peek];
        if (entry == 0)
            return false;
        available_ -= entry & 0xFF;
        out_symbol = entry >> 8;
        return true;
    }

private:
    void fill();
    // Takes whole bytes at once while the next eight hold no 0xFF (no stuffing, no marker); false
    // when it took nothing.
    bool refill_fast()
    {
        if (marker_ != 0 || end_ - position_ < 8)
            return false;
        std::uint64_t word = 0;
        std::memcpy(&word, position_, sizeof word);
        const std::uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0)
            return false;
        word = __builtin_bswap64(word);
        const int bytes = (63 - available_) / 8;
        if (bytes == 0)
            return false;
        accumulator_ = (accumulator_ << (8 * bytes)) | (word >> (64 - 8 * bytes));
        available_ += 8 * bytes;
        position_ += bytes;
        return true;
    }
    ByteCursor& cursor_;
    const std::uint8_t* position_;
    const std::uint8_t* end_;
    std::uint64_t accumulator_ = 0;  // valid bits right-aligned
    int available_ = 0;
    std::uint16_t marker_ = 0;       // the marker that ends the data, once met
    bool exhausted_ = false;         // the data ended without a marker
    friend std::int32_t decode_huffman_symbol(std::int32_t&, const HuffmanDecodeTable&, const std::uint8_t*,
                                              WsqBitReader&, std::uint16_t&);
};

// Next symbol; -1 with out_marker set when a marker ends the data; -107 a code matching nothing
// within 16 bits.
std::int32_t decode_huffman_symbol(std::int32_t& out_symbol, const HuffmanDecodeTable& table,
                                   const std::uint8_t* values, WsqBitReader& reader, std::uint16_t& out_marker);

}  // namespace codec
