/*
 * Tests the big-endian byte readers and writers that work over a ByteCursor or a fixed buffer, and
 * the BitWriter that packs variable-length codes. Each test runs one object through a sequence of
 * calls. It checks the status codes, the cursor position or length left after a failure, and guard
 * bytes past the writable area.
 */
#include "codec/markers/byte_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using codec::ByteCursor;

TEST(ByteStream, ReadersRefuseShortInputWithoutMovingTheCursor)
{
    const std::array<std::uint8_t, 3> bytes{0xFF, 0xA0, 0x07};
    ByteCursor cursor(bytes);
    std::uint16_t marker = 0;
    // The bytes 0xFF and 0xA0 read as the big-endian value 0xFFA0, which leaves one byte. The
    // four-byte read that follows must therefore fail and keep the position at 2.
    ASSERT_EQ(codec::getc_ushort(marker, cursor), 0);
    EXPECT_EQ(marker, 0xFFA0);
    std::uint32_t word = 0;
    EXPECT_EQ(codec::getc_uint(word, cursor), -40);
    EXPECT_EQ(cursor.position(), 2u);
    std::uint8_t byte = 0;
    std::uint8_t copy[1];
    ASSERT_EQ(codec::getc_bytes(copy, 1, cursor), 0);  // exactly to the end
    EXPECT_TRUE(cursor.at_end());
    EXPECT_EQ(codec::getc_byte(byte, cursor), -39);
    EXPECT_EQ(codec::getc_bytes(copy, -1, cursor), -40);
}

TEST(ByteStream, WritersStopAtCapacityAndWriteNothingOnFailure)
{
    std::array<std::uint8_t, 5> buffer{};
    std::int32_t length = 0;
    // The value 1 lands most significant byte first in bytes 0 to 3. The single byte left then
    // refuses a two-byte write, and both length and buffer[4] stay unchanged.
    ASSERT_EQ(codec::putc_uint(1, buffer.data(), 5, length), 0);
    EXPECT_EQ((std::array<std::uint8_t, 4>{buffer[0], buffer[1], buffer[2], buffer[3]}),
              (std::array<std::uint8_t, 4>{0, 0, 0, 1}));
    EXPECT_EQ(codec::putc_ushort(0xABCD, buffer.data(), 5, length), -33);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(buffer[4], 0);
    ASSERT_EQ(codec::putc_byte(9, buffer.data(), 5, length), 0);
    EXPECT_EQ(codec::putc_byte(9, buffer.data(), 5, length), -32);
    EXPECT_EQ(length, 5);
}

struct BitCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, int>> codes;  // code, size
    std::vector<std::uint8_t> expected;
};

TEST(ByteStream, BitWriterStuffsAfterFFAndPadsWithOnes)
{
    // Worked padding: 0b101 plus five one bits gives 10111111 = 0xBF. Seven ones plus one pad bit
    // make 0xFF, and that 0xFF is followed by 0x00 just like a written 0xFF.
    const BitCase cases[] = {
        {"eight ones", {{0xFF, 8}}, {0xFF, 0x00}},
        {"three bits flushed", {{0b101, 3}}, {0xBF}},
        {"seven ones flushed", {{0x7F, 7}}, {0xFF, 0x00}},
        {"nothing pending", {}, {}},
        {"zero-size code", {{0x3, 0}}, {}},
        {"sixteen bits", {{0x1234, 16}}, {0x12, 0x34}},
    };
    for (const auto& test : cases) {
        std::array<std::uint8_t, 8> area{};
        codec::BitWriter writer(area.data(), static_cast<std::int32_t>(area.size()));
        for (auto [code, size] : test.codes)
            codec::putc_bits(writer, code, size);
        codec::putc_flush_bits(writer);
        EXPECT_EQ(std::vector<std::uint8_t>(area.begin(), area.begin() + writer.bytes), test.expected) << test.name;
        EXPECT_FALSE(writer.overflow) << test.name;
    }
}

TEST(ByteStream, BitWriterNeverPassesTheEndOfItsArea)
{
    std::array<std::uint8_t, 3> area{0, 0, 0x5A};
    // The writer sees only two of the three bytes. The first 0xFF code fills them with 0xFF 0x00,
    // so every later code overflows, and the 0x5A guard byte must survive.
    codec::BitWriter writer(area.data(), 2);
    for (int i = 0; i < 4; ++i)
        codec::putc_bits(writer, 0xFF, 8);  // each wants two bytes with its stuffing
    EXPECT_TRUE(writer.overflow);
    EXPECT_EQ(writer.bytes, 2);
    EXPECT_EQ(area[2], 0x5A);
}

}  // namespace
