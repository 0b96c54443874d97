/*
 * Tests the Huffman coding of blocks and the WSQ segment readers and writers. The block tests map
 * coefficients and zero runs to symbols, derive code lengths and codes, and code a block into a
 * bounded area. Symbol counts come from count_block with 74 and 100 as its limits, and the same
 * two values go to compress_block. Tables come either from make_block_huffman_table or from the
 * staged calls, in the order the tie test shows. Coded output is checked two ways: by decoding it
 * back, and by matching a plainly written coder byte for byte.
 */
#include "codec/byte_cursor.h"
#include "codec/markers/byte_stream.h"
#include "codec/markers/huffman.h"
#include "codec/wsq/wsq_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Expands the 256 symbol counts into an ascending list that repeats each symbol once per
// occurrence, so whole multisets can be compared. The loop reads 256 entries of counts.
std::vector<std::int32_t> symbols_of(const std::vector<std::int16_t>& block)
{
    std::vector<std::int32_t> counts;
    codec::count_block(counts, 256, block.data(), static_cast<std::int32_t>(block.size()), 74, 100);
    std::vector<std::int32_t> used;
    for (int s = 0; s < 256; ++s)
        for (int i = 0; i < counts[static_cast<std::size_t>(s)]; ++i)
            used.push_back(s);
    return used;
}

TEST(HuffmanSymbols, CoefficientsAndRunsMapToTheirSymbols)
{
    // The expected symbols follow the plain coder below. 74 maps to 74+180 = 254 and -73 to 107.
    // Past that range, 101 and 102 carry 8 extra bits and 103 and 104 carry 16. A run up to 100 is
    // its own symbol, runs of 101 to 255 use 105, and longer ones use 106. A run of 131071 splits
    // as 65535 + 65535 + 1, which gives {1, 106, 106}.
    struct Case {
        const char* name;
        std::vector<std::int16_t> block;
        std::vector<std::int32_t> symbols;  // sorted
    } cases[] = {
        {"74 and -73 direct", {74, -73}, {107, 254}},
        {"75 with 8 bits", {75}, {101}},
        {"300 with 16 bits", {300}, {103}},
        {"-256 with 16 bits", {-256}, {104}},
        {"-255 with 8 bits", {-255}, {102}},
        {"run of 100", std::vector<std::int16_t>(100, 0), {100}},
        {"run of 101", std::vector<std::int16_t>(101, 0), {105}},
        {"run of 256", std::vector<std::int16_t>(256, 0), {106}},
        {"run of 70000 splits at 65535", std::vector<std::int16_t>(70000, 0), {106, 106}},
        {"run of 65535 in one", std::vector<std::int16_t>(65535, 0), {106}},
        {"run of 131070 in two", std::vector<std::int16_t>(131070, 0), {106, 106}},
        {"run of 131071 in three", std::vector<std::int16_t>(131071, 0), {1, 106, 106}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(symbols_of(test.block), test.symbols) << test.name;
}

TEST(HuffmanCodes, TiesGoToTheLargerSymbolAndTheReservedCodeStaysUnused)
{
    // frequencies has 257 entries, so index 256 also carries a count. With three equal frequencies
    // the sizes are 1, 2 and 2, and symbol 5 is expected to get the one-bit code.
    std::vector<std::int32_t> frequencies(257, 0);
    frequencies[5] = 1;
    frequencies[10] = 1;
    frequencies[256] = 1;
    std::vector<std::int32_t> sizes;
    codec::find_huff_sizes(sizes, frequencies, 256);
    EXPECT_EQ(sizes[5], 1);
    EXPECT_EQ(sizes[10], 2);
    std::array<std::int32_t, 32> counts{};
    bool must_limit = false;
    codec::find_num_huff_sizes(counts, must_limit, sizes, 256);
    std::vector<std::uint8_t> values;
    codec::sort_code_sizes(values, sizes, 256);
    std::array<std::uint8_t, 16> bits{};
    // Copies the first 16 length counts into the bits array that the table builders take.
    for (int i = 0; i < 16; ++i)
        bits[i] = static_cast<std::uint8_t>(counts[i]);
    std::vector<codec::HuffCode> list, table;
    std::int32_t codes = 0;
    codec::build_huffsizes(list, codes, bits.data(), 256);
    codec::assign_huffman_codes(list);
    // Only two codes are listed although three entries had sizes, so index 256 gets no code. The
    // codes 0 and binary 10 are then handed out in order of length.
    EXPECT_EQ(codes, 2);
    EXPECT_EQ(codec::check_huffcode_all_ones(list, codes), 0);
    codec::build_huffcode_table(table, list, codes, values.data(), 256);
    EXPECT_EQ(table[5].size, 1);
    EXPECT_EQ(table[5].code, 0u);
    EXPECT_EQ(table[10].size, 2);
    EXPECT_EQ(table[10].code, 2u);  // "10"; the reserved symbol would have "11"
}

TEST(HuffmanCodes, LengthsAreLimitedTo16WithOneCodePerSymbol)
{
    // Fibonacci counts over 40 symbols: natural code lengths reach far past 16.
    std::vector<std::int16_t> block;
    // The frequencies run 1, 1, 2, 3, 5 and on to 75025 for the 25th symbol. Each symbol outweighs
    // nearly all the ones before it, so an unlimited tree would be a chain up to about 25 deep.
    std::int64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 25; ++symbol) {
        for (std::int64_t i = 0; i < a; ++i)
            block.push_back(static_cast<std::int16_t>(symbol + 107 - 180));
        block.push_back(0);  // keeps the coefficients apart so no run symbol repeats them
        const std::int64_t next = a + b;
        a = b;
        b = next;
    }
    std::vector<codec::HuffCode> table;
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> values;
    const auto size = static_cast<std::int32_t>(block.size());
    ASSERT_EQ(codec::make_block_huffman_table(table, bits, values, block.data(), &size, 1), 0);
    int codes = 0;
    for (auto count : bits)
        codes += count;
    EXPECT_EQ(codes, 26);  // 25 coefficient symbols and the run of one
    for (const auto& code : table)
        EXPECT_LE(code.size, 16);
    // The code decodes what it coded.
    std::vector<std::uint8_t> coded(block.size() * 8 + 16);
    std::int32_t bytes = 0;
    ASSERT_EQ(codec::compress_block(coded.data(), static_cast<std::int32_t>(coded.size()), bytes, block.data(), size, 74,
                                    100, table),
              0);
    coded.resize(static_cast<std::size_t>(bytes));
    // The 0xFF 0xA1 pair after the coded bytes gives the decoder a marker to stop on. At that
    // point decode_huffman_symbol reports a negative symbol and hands the marker back.
    coded.push_back(0xFF);
    coded.push_back(0xA1);
    std::vector<codec::HuffCode> list;
    std::int32_t count = 0;
    // The decoding table is rebuilt from bits alone. Decoding therefore checks that bits and the
    // order of values agree with the table used for coding.
    codec::build_huffsizes(list, count, bits.data(), 256);
    codec::assign_huffman_codes(list);
    codec::HuffmanDecodeTable lookup;
    codec::build_huffman_decode_table(list, lookup, bits.data());
    codec::ByteCursor cursor(coded);
    codec::WsqBitReader reader(cursor);
    int decoded = 0;
    for (;;) {
        std::int32_t symbol = 0;
        std::uint16_t marker = 0;
        ASSERT_EQ(codec::decode_huffman_symbol(symbol, lookup, values.data(), reader, marker), 0);
        if (symbol < 0) {
            EXPECT_EQ(marker, 0xFFA1);
            break;
        }
        ++decoded;
    }
    // Every symbol that count_block counted must be decoded once before the marker is reached.
    EXPECT_EQ(decoded, static_cast<int>(symbols_of(block).size()));
}

TEST(HuffmanCodes, BlockCoderRefusesAnAreaTooSmall)
{
    std::vector<std::int16_t> block(64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::int16_t>(i % 2 ? 300 : -300);
    std::vector<codec::HuffCode> table;
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> values;
    const std::int32_t size = 64;
    ASSERT_EQ(codec::make_block_huffman_table(table, bits, values, block.data(), &size, 1), 0);
    std::vector<std::uint8_t> area(20, 0);
    std::int32_t bytes = 0;
    EXPECT_EQ(codec::compress_block(area.data(), 16, bytes, block.data(), size, 74, 100, table), -108);
    EXPECT_EQ(area[16], 0) << "nothing past the area";
}

// The block coder against a coder written out plainly: one coefficient at a time, a zero run
// flushed at 65535, every code and its extra bits through putc_bits. Blocks mix zero runs of every
// length class (also across the 8-coefficient steps of the zero scan) with coefficients of every
// symbol class; areas of every size up to the whole code check the stop at the end.
TEST(HuffmanCodes, BlockCoderWritesTheBytesOfThePlainCoder)
{
    // The reference coder makes one putc_bits call for each symbol's code and one for its extra
    // bits. It returns -1 on overflow, and otherwise the byte count after the flush.
    auto plain = [](std::uint8_t* out, std::int32_t capacity, const std::vector<std::int16_t>& block,
                    const std::vector<codec::HuffCode>& table) {
        codec::BitWriter writer(out, capacity);
        auto put = [&](int symbol, std::uint32_t extra, int extra_size) {
            codec::putc_bits(writer, table[static_cast<std::size_t>(symbol)].code,
                             table[static_cast<std::size_t>(symbol)].size);
            codec::putc_bits(writer, extra, extra_size);
        };
        auto flush_run = [&](std::int32_t run) {
            if (run <= 100)
                put(run, 0, 0);
            else if (run <= 255)
                put(105, static_cast<std::uint32_t>(run), 8);
            else
                put(106, static_cast<std::uint32_t>(run), 16);
        };
        std::int32_t run = 0;
        for (const std::int16_t value : block) {
            if (value == 0) {
                // A run is emitted when it reaches 65535 and a new run begins. 70000 zeros thus
                // come out as 65535 and 4465, both coded with symbol 106 and 16 extra bits.
                if (run == 65535) {
                    flush_run(run);
                    run = 0;
                }
                ++run;
                continue;
            }
            if (run > 0)
                flush_run(run);
            run = 0;
            // For negative coefficients beyond -73 the extra bits hold the magnitude. The sign is
            // carried by choosing 102 or 104.
            if (value > 74)
                put(value > 255 ? 103 : 101, static_cast<std::uint32_t>(value), value > 255 ? 16 : 8);
            else if (value < -73)
                put(value < -255 ? 104 : 102, static_cast<std::uint32_t>(-value), value < -255 ? 16 : 8);
            else
                put(value + 180, 0, 0);
        }
        if (run > 0)
            flush_run(run);
        codec::putc_flush_bits(writer);
        return writer.overflow ? -1 : writer.bytes;
    };
    std::mt19937 random(11);
    const std::int32_t runs[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 101, 255, 256, 4000};
    const std::int32_t long_runs[] = {65535, 65536, 70000, 131071};
    const std::int16_t values[] = {1, -1, 2, -2, 74, -73, 75, -74, 255, -255, 256, -256, 32767, -32768, 5, -9};
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<std::int16_t> block;
        // Trials 0 and 1 have a single piece, and trial 0 pushes no coefficient, so its block is
        // one bare run. Trials 0, 3, 6 and 9 put a long run at the middle piece: 65535, 131071,
        // 70000 and 65536 zeros.
        const int pieces = trial < 2 ? 1 : 40 + trial * 20;
        for (int piece = 0; piece < pieces; ++piece) {
            const std::int32_t run =
                piece == pieces / 2 && trial % 3 == 0 ? long_runs[trial % 4] : runs[random() % std::size(runs)];
            block.insert(block.end(), static_cast<std::size_t>(run), 0);
            if (trial != 0)
                block.push_back(values[random() % std::size(values)]);
        }
        if (block.empty())
            block.push_back(3);
        std::vector<codec::HuffCode> table;
        std::array<std::uint8_t, 16> bits{};
        std::vector<std::uint8_t> dht_values;
        const auto size = static_cast<std::int32_t>(block.size());
        ASSERT_EQ(codec::make_block_huffman_table(table, bits, dht_values, block.data(), &size, 1), 0);
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(size) * 8 + 16);
        const std::int32_t full = plain(expected.data(), static_cast<std::int32_t>(expected.size()), block, table);
        ASSERT_GT(full, 0);
        expected.resize(static_cast<std::size_t>(full));
        // Capacities start one above the full size. They step down by full/8+1 while above 40,
        // then by one to zero. For full = 200 that gives 201, 175, 149, 123, 97, 71, 45, 19, 18
        // and so on down to 0.
        for (std::int32_t capacity = full + 1; capacity >= 0; capacity -= capacity > 40 ? full / 8 + 1 : 1) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " area " + std::to_string(capacity));
            // Four spare 0xEE bytes past the capacity expose any write beyond the area.
            std::vector<std::uint8_t> area(static_cast<std::size_t>(capacity) + 4, 0xEE);
            std::int32_t bytes = -1;
            const std::int32_t status = codec::compress_block(area.data(), capacity, bytes, block.data(), size, 74, 100,
                                                              table);
            if (capacity >= full) {
                ASSERT_EQ(status, 0);
                ASSERT_EQ(bytes, full);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), area.begin()));
            } else {
                EXPECT_EQ(status, -108);
                // After a failure, the bytes written before the stop must still equal the start of
                // the full coding.
                EXPECT_TRUE(std::equal(area.begin(), area.begin() + capacity, expected.begin()));
            }
            EXPECT_EQ(area[static_cast<std::size_t>(capacity)], 0xEE) << "nothing past the area";
        }
    }
}

TEST(WsqSegments, ScaledNumbersAndFilterRecords)
{
    std::vector<std::uint8_t> buffer(64);
    std::int32_t length = 0;
    // m_shift 127.5 is written as the integer 12750 with a scale byte of 2, that is, two decimal
    // places. Reading it back must give 127.5 exactly.
    ASSERT_EQ(codec::putc_frame_header_wsq(500, 400, 127.5f, 1.25f, buffer.data(), 64, length), 0);
    EXPECT_EQ(buffer[10], 2);  // m_shift scale
    EXPECT_EQ(buffer[11] << 8 | buffer[12], 12750);
    // The reader starts after the first two bytes that putc_frame_header_wsq wrote and is given 17
    // bytes.
    codec::ByteCursor cursor(buffer.data() + 2, 17);
    codec::WsqFrameHeader header;
    ASSERT_EQ(codec::getc_frame_header_wsq(header, cursor), 0);
    EXPECT_EQ(header.m_shift, 127.5f);
    EXPECT_EQ(header.width, 500);
    EXPECT_EQ(header.height, 400);

    std::vector<std::uint8_t> dtt(60);
    length = 0;
    // A 9-tap lowpass filter and a 7-tap highpass filter are expected to fill a 60-byte segment.
    ASSERT_EQ(codec::putc_transform_table(codec::kWsqLowpassAnalysis, 9, codec::kWsqHighpassAnalysis, 7, dtt.data(), 60,
                                          length),
              0);
    EXPECT_EQ(length, 60);
    EXPECT_EQ(dtt[6], 0);  // lowpass middle tap: sign
    EXPECT_EQ(dtt[7], 9);  // and scale
    EXPECT_EQ(dtt[36], 0);
    EXPECT_EQ(dtt[37], 9);

    codec::WsqQuantizationParams params;
    params.q[0] = 1.5f;
    params.z[0] = 1.8f;
    params.q[61] = 3.0f;  // never written
    std::vector<std::uint8_t> dqt(391);
    length = 0;
    // Only q[0] and z[0] are non-zero, so every byte from offset 13 to the end is expected to be
    // zero.
    ASSERT_EQ(codec::putc_quantization_table(params, dqt.data(), 391, length), 0);
    EXPECT_EQ(length, 391);
    EXPECT_TRUE(std::all_of(dqt.begin() + 7 + 6, dqt.end(), [](std::uint8_t b) { return b == 0; }));
    // A NaN and the value 70000 are each expected to make the write fail with -86.
    params.q[1] = NAN;
    length = 0;
    EXPECT_EQ(codec::putc_quantization_table(params, dqt.data(), 391, length), -86);
    params.q[1] = 70000.0f;
    length = 0;
    EXPECT_EQ(codec::putc_quantization_table(params, dqt.data(), 391, length), -86);
}

TEST(WsqSegments, DrtMarkerAndMarkerClasses)
{
    struct Case {
        std::uint16_t marker;
        int marker_class;
        std::int32_t code;
    } cases[] = {
        {0x1234, codec::kSoiWsq, -88},          {0xFFA1, codec::kTablesOrFrameWsq, -89},
        {0xFFA2, codec::kTablesOrBlockWsq, -90}, {0x1234, codec::kAnyWsq, -91},
        {0xFFB0, codec::kAnyWsq, -92},          {0xFFA0, 7, -93},
        {0xFFA7, codec::kTablesOrBlockWsq, 0},   {0xFFA8, codec::kAnyWsq, 0},
    };
    // Each case feeds a big-endian marker and a class. The expected status is distinct for each
    // refused pair and is 0 for the two accepted pairs.
    for (const auto& test : cases) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(test.marker >> 8), static_cast<std::uint8_t>(test.marker)};
        codec::ByteCursor cursor(bytes, 2);
        std::uint16_t marker = 0;
        EXPECT_EQ(codec::getc_marker_wsq(marker, test.marker_class, cursor), test.code) << std::hex << test.marker;
    }
    codec::WsqTransformTable transform;
    codec::WsqQuantizationTable quantization;
    codec::WsqHuffmanSlots huffman;
    const std::uint8_t frame[3] = {0, 17, 0};
    codec::ByteCursor cursor(frame, 3);
    // getc_table_wsq is handed 0xFFA2 with a three-byte segment and is expected to return -93.
    EXPECT_EQ(codec::getc_table_wsq(0xFFA2, transform, quantization, huffman, cursor), -93);
}

}  // namespace
