/*
 * Tests a bounds-checked byte reader and the overflow-checked size helpers. Each read reports
 * failure with false when too few bytes remain and leaves the position where it was; a sub-cursor
 * takes a bounded slice, advances its parent past it, and cannot read beyond that slice.
 */
#include "codec/byte_cursor.h"
#include "codec/checked_size.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(ByteCursor, ReadsBigAndLittleEndianAndRefusesShortReadsWithoutMoving)
{
    const std::array<std::uint8_t, 7> bytes{0xFF, 0xA0, 0x00, 0x00, 0x00, 0x01, 0x7F};
    codec::ByteCursor cursor(bytes);
    std::uint16_t marker = 0;
    ASSERT_TRUE(cursor.read_be16(marker));
    EXPECT_EQ(marker, 0xFFA0);
    std::uint32_t one = 0;
    ASSERT_TRUE(cursor.read_be32(one));
    EXPECT_EQ(one, 1u);
    // After two plus four bytes only one remains, so this 16-bit read fails and the position stays
    // at 6.
    EXPECT_FALSE(cursor.read_be16(marker));
    EXPECT_EQ(cursor.position(), 6u);
    std::uint8_t last = 0;
    ASSERT_TRUE(cursor.read_u8(last));
    EXPECT_EQ(last, 0x7F);
    EXPECT_TRUE(cursor.at_end());
    EXPECT_FALSE(cursor.read_u8(last));

    // A fresh cursor over the same bytes reads FF then A0 little-endian, giving 0xA0FF.
    codec::ByteCursor little(bytes);
    std::uint16_t le = 0;
    ASSERT_TRUE(little.read_le16(le));
    EXPECT_EQ(le, 0xA0FF);
}

TEST(ByteCursor, SubCursorCannotPassItsEnd)
{
    const std::array<std::uint8_t, 5> bytes{1, 2, 3, 4, 5};
    codec::ByteCursor cursor(bytes);
    // sub(3) moves the parent to 3 and yields a cursor over bytes 1, 2, 3 only, so a four-byte
    // read inside it fails.
    auto segment = cursor.sub(3);
    ASSERT_TRUE(segment);
    EXPECT_EQ(cursor.position(), 3u);
    std::uint32_t value = 0;
    EXPECT_FALSE(segment->read_be32(value));
    EXPECT_TRUE(segment->skip(3));
    EXPECT_FALSE(segment->skip(1));
    // Only two bytes remain in the parent, so a second sub(3) fails without moving it.
    EXPECT_FALSE(cursor.sub(3));
    EXPECT_EQ(cursor.position(), 3u);
}

TEST(CheckedSize, RefusesOverflowAndAbsurdPictures)
{
    EXPECT_FALSE(codec::checked_mul(INT64_MAX, 2));
    EXPECT_EQ(codec::checked_add(2, 3), 5);
    EXPECT_EQ(codec::image_byte_count(800, 750, 3), 800 * 750 * 3);
    EXPECT_FALSE(codec::image_byte_count(0, 10));
    EXPECT_FALSE(codec::image_byte_count(10, -1));
    EXPECT_FALSE(codec::image_byte_count(65535, 65535));
    // Nine one-bit samples round up to 2 bytes a row, times 2 rows gives 4.
    EXPECT_EQ(codec::packed_byte_count(9, 2), 4);
    // 2^31 is one past INT32_MAX.
    EXPECT_FALSE(codec::fits_int32(std::int64_t{1} << 31));
}

}  // namespace
