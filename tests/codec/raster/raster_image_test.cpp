/*
 * Checks the raster record helpers in codec: how storage is sized from width, height, depth and
 * layout, the last-error table, conversion of palette, 4-bit and 16-bit records to 24 or 32 bits,
 * packing, deep copy, grey and alpha arithmetic, greyscale and desaturate, the background image
 * and the bitmap header builder. Each test builds its record through sized, which fills only the
 * geometry fields. Most tests then call allocate_bitmap_image before touching row() or
 * palette_entry(), because those index storage that allocation creates. Conversions write into a
 * separate destination record, so the source can be converted again or compared afterwards.
 */
#include "codec/codec_settings.h"
#include "codec/raster/raster_image.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using codec::bitmap_image;

class RasterImageTest : public ::testing::Test {
protected:
    // The last error code and the background are read back as codec-wide values in the tests
    // below, so each test starts from reset_codec_state and sees nothing an earlier test set.
    void SetUp() override { codec::reset_codec_state(); }
};

// Only geometry is set here. A palette_size of 0 lets allocation choose 2^bits entries, while a
// nonzero size is kept, as the 8-entry palette further down shows.
bitmap_image sized(std::uint32_t width, std::uint32_t height, std::uint8_t bits, std::int32_t layout = 0,
                   std::uint16_t palette_size = 0)
{
    bitmap_image record;
    record.width = width;
    record.height = height;
    record.bits_per_pixel = bits;
    record.bmp_layout = layout;
    record.palette_size = palette_size;
    return record;
}

TEST_F(RasterImageTest, AllocationSetsStrideAndPalette)
{
    struct Case {
        std::uint32_t width;
        std::uint8_t bits;
        std::int32_t layout;
        std::uint32_t bytes_per_row;
        std::uint16_t palette_size;
        std::uint8_t entry_bytes;
    };
    // Layout 1 rounds each row up to a multiple of 4 bytes and uses 4-byte palette entries, while
    // layout 0 packs rows to the byte with 3-byte entries. For example, width 5 at 24 bits needs
    // 15 bytes and is stored as 16, and width 9 at 1 bit needs 9 bits and so takes 2 bytes. Depths
    // of 8 or less get 2^bits entries, and deeper images get no palette.
    const Case cases[] = {
        {1, 24, 1, 4, 0, 0},  {1, 24, 0, 3, 0, 0},   {5, 24, 1, 16, 0, 0}, {1, 1, 0, 1, 2, 3},
        {1, 1, 1, 4, 2, 4},   {9, 1, 0, 2, 2, 3},    {3, 4, 0, 2, 16, 3},  {3, 8, 0, 3, 256, 3},
        {3, 16, 0, 6, 0, 0},  {3, 32, 0, 12, 0, 0},
    };
    for (const auto& c : cases) {
        auto record = sized(c.width, 2, c.bits, c.layout);
        ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
        EXPECT_EQ(record.bytes_per_row, c.bytes_per_row) << int(c.bits) << " bits, width " << c.width;
        EXPECT_EQ(record.palette_size, c.palette_size);
        EXPECT_EQ(record.bytes_per_palette_entry, c.entry_bytes);
        // Pixel storage is exactly stride × height, with height fixed at 2 by the call above.
        EXPECT_EQ(record.pixels.size(), std::size_t{c.bytes_per_row} * 2);
        EXPECT_EQ(record.palette.size(), std::size_t{c.palette_size} * c.entry_bytes);
    }
}

TEST_F(RasterImageTest, AllocationRefusesBadSizesAndDepths)
{
    struct Case {
        std::uint32_t width, height;
        std::uint8_t bits;
        std::int32_t code;
    };
    // A zero side gives 4 and an unsupported depth (2, 0, 12) gives 2. Oversized images share the
    // zero-size code.
    const Case cases[] = {
        {0, 5, 24, 4}, {5, 0, 24, 4}, {5, 5, 2, 2}, {5, 5, 0, 2}, {5, 5, 12, 2},
        // Sizes beyond the limits are refused before anything is allocated.
        {70000, 70000, 8, 4}, {0xFFFFFFFF, 2, 8, 4},
    };
    for (const auto& c : cases) {
        auto record = sized(c.width, c.height, c.bits);
        EXPECT_EQ(codec::allocate_bitmap_image(record), c.code);
        EXPECT_EQ(codec::get_last_image_error(), c.code);
        // Every refusal leaves the record without pixel storage.
        EXPECT_TRUE(record.pixels.empty());
    }
}

TEST_F(RasterImageTest, ErrorTableTexts)
{
    // set_last_image_error stores the code that last_image_error_message looks up in its text
    // table.
    codec::set_last_image_error(7);
    EXPECT_STREQ(codec::last_image_error_message(), "Unable to open file");
    codec::set_last_image_error(0);
    EXPECT_STREQ(codec::last_image_error_message(), "No Error");
    codec::set_last_image_error(16);
    EXPECT_STREQ(codec::last_image_error_message(), "Corrupt File");
}

TEST_F(RasterImageTest, PaletteImageConvertsToTrueColourWithTransparency)
{
    auto record = sized(3, 2, 8, 0, 8);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    // Entry i holds i, 10+i, 20+i, so every output byte shows which index produced it.
    for (std::uint32_t i = 0; i < 8; ++i) {
        auto* entry = record.palette_entry(i);
        entry[0] = static_cast<std::uint8_t>(i);
        entry[1] = static_cast<std::uint8_t>(10 + i);
        entry[2] = static_cast<std::uint8_t>(20 + i);
    }
    const std::uint8_t indices[6] = {5, 1, 2, 3, 5, 7};
    std::copy_n(indices, 3, record.row(0));
    std::copy_n(indices + 3, 3, record.row(1));

    bitmap_image opaque;
    ASSERT_EQ(codec::convert_bitmap_to_truecolor(record, opaque), 0);
    EXPECT_EQ(opaque.bits_per_pixel, 24);
    // Row 1 holds indices 3, 5, 7, and its first pixel comes out as 3, 13, 23. The palette bytes
    // are copied in order and the rows keep their positions.
    EXPECT_EQ(opaque.row(1)[0], 3);
    EXPECT_EQ(opaque.row(1)[1], 13);
    EXPECT_EQ(opaque.row(1)[2], 23);

    // A transparent index switches the output to 32 bits. Alpha is 0 for both pixels holding index
    // 5 and 255 for all others.
    record.transparent_index = 5;
    bitmap_image with_alpha;
    ASSERT_EQ(codec::convert_bitmap_to_truecolor(record, with_alpha), 0);
    ASSERT_EQ(with_alpha.bits_per_pixel, 32);
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(with_alpha.row(r)[4 * c + 3], indices[r * 3 + c] == 5 ? 0 : 255);
}

TEST_F(RasterImageTest, IndexPastThePaletteShowsBlack)
{
    auto record = sized(2, 1, 8, 0, 2);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    // There are only 2 entries, so index 9 lies past the palette and must come out black.
    std::fill(record.palette.begin(), record.palette.end(), 200);
    record.row(0)[0] = 1;
    record.row(0)[1] = 9;
    bitmap_image out;
    ASSERT_EQ(codec::convert_bitmap_to_truecolor(record, out), 0);
    EXPECT_EQ(out.row(0)[0], 200);
    // Bytes 3 to 5 are the second output pixel.
    EXPECT_EQ(out.row(0)[3], 0);
    EXPECT_EQ(out.row(0)[5], 0);
}

TEST_F(RasterImageTest, FourBitImageOfOddWidthTakesLastPixelFromHighNibble)
{
    auto record = sized(3, 1, 4);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    // Allocation gave this 4-bit record the default 16-entry palette.
    record.palette_entry(0xA)[2] = 77;
    record.palette_entry(0x1)[2] = 11;
    // The high nibble comes first: 0x1A yields 1 then A, and 0xA1 yields A for the third pixel.
    // Its low nibble 1 lies beyond the odd width and is ignored.
    record.row(0)[0] = 0x1A;
    record.row(0)[1] = 0xA1;
    bitmap_image out;
    ASSERT_EQ(codec::convert_bitmap_to_truecolor(record, out), 0);
    // Byte 2 of each 3-byte output pixel comes from palette byte 2.
    EXPECT_EQ(out.row(0)[2], 11);
    EXPECT_EQ(out.row(0)[5], 77);
    EXPECT_EQ(out.row(0)[8], 77);
}

TEST_F(RasterImageTest, SixteenBitImagesExpandToTwentyFour)
{
    auto record = sized(1, 1, 16);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    // red 31, green 1, blue 2
    const unsigned v = (31u << 10) | (1u << 5) | 2u;
    // The 16-bit value is stored low byte first.
    record.row(0)[0] = v & 0xFF;
    record.row(0)[1] = v >> 8;
    bitmap_image out;
    ASSERT_EQ(codec::convert_bitmap_to_truecolor(record, out), 0);
    EXPECT_EQ(out.bits_per_pixel, 24);
    // Each 5-bit channel is shifted up 3 with zeros below: blue 2 becomes 16, green 1 becomes 8
    // and red 31 becomes 248. Output order is blue, green, red.
    EXPECT_EQ(out.row(0)[0], 16);
    EXPECT_EQ(out.row(0)[1], 8);
    EXPECT_EQ(out.row(0)[2], 248);
    auto not16 = sized(1, 1, 24);
    // A record that isn't 16-bit is refused with the same code as a bad depth.
    EXPECT_EQ(codec::expand_bitmap_16_to_24(not16), 2);
}

TEST_F(RasterImageTest, EmptySourceDoesNotConvert)
{
    bitmap_image empty;
    bitmap_image out;
    // A default record has no size, so it fails with 4 and the destination stays unallocated.
    EXPECT_EQ(codec::convert_bitmap_to_truecolor(empty, out), 4);
    EXPECT_EQ(codec::get_last_image_error(), 4);
    EXPECT_TRUE(out.pixels.empty());
}

TEST_F(RasterImageTest, PackingDependsOnPaletteSize)
{
    struct Case {
        std::uint16_t palette_size;
        std::uint8_t bits;
    };
    // Packing picks the smallest depth that holds the palette: 2 entries need 1 bit, 3 and 16 need
    // 4, and 17 needs 8.
    for (const Case c : {Case{2, 1}, Case{16, 4}, Case{17, 8}, Case{3, 4}}) {
        auto record = sized(11, 3, 8, 0, c.palette_size);
        ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
        for (std::uint32_t r = 0; r < 3; ++r)
            for (std::uint32_t x = 0; x < 11; ++x)
                record.row(r)[x] = static_cast<std::uint8_t>((x + r) % c.palette_size);
        // A copy is taken first because pack_bitmap_image rewrites the record in place.
        auto before = record;
        ASSERT_EQ(codec::pack_bitmap_image(record), 0);
        EXPECT_EQ(record.bits_per_pixel, c.bits);
        // Packing keeps the picture.
        bitmap_image a, b;
        ASSERT_EQ(codec::convert_bitmap_to_truecolor(before, a), 0);
        ASSERT_EQ(codec::convert_bitmap_to_truecolor(record, b), 0);
        EXPECT_EQ(a.pixels, b.pixels) << c.palette_size;
    }
}

TEST_F(RasterImageTest, CopyIsDeep)
{
    auto record = sized(4, 2, 8, 1, 4);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    record.row(1)[2] = 3;
    record.palette_entry(3)[1] = 99;
    bitmap_image copy;
    ASSERT_EQ(codec::copy_bitmap_image(record, copy), 0);
    EXPECT_EQ(copy.pixels, record.pixels);
    EXPECT_EQ(copy.palette, record.palette);
    // The change to the source must not reach the copy.
    record.row(1)[2] = 0;
    EXPECT_EQ(copy.row(1)[2], 3);
}

TEST_F(RasterImageTest, GreyValueAndAlphaBlending)
{
    const std::uint8_t red[3] = {0, 0, 255};
    const std::uint8_t white[3] = {255, 255, 255};
    // Pure red alone yields grey 76 of 255.
    EXPECT_EQ(codec::grey_value_of_bgr(red), 76);
    EXPECT_EQ(codec::grey_value_of_bgr(white), 255);
    // The argument order is foreground, alpha, background. Alpha 128 lands halfway at 150, alpha 0
    // gives the background and alpha 255 gives the foreground.
    EXPECT_EQ(codec::alpha_blend_channel(200, 128, 100), 150);
    EXPECT_EQ(codec::alpha_blend_channel(200, 0, 100), 100);
    EXPECT_EQ(codec::alpha_blend_channel(200, 255, 100), 200);
    // Undoing the 150 blended above returns 199, not 200, so a round trip can lose one step. A
    // blended 0 over background 200 can come from no foreground and yields 0.
    EXPECT_EQ(codec::alpha_unblend_channel(150, 128, 100), 199);
    EXPECT_EQ(codec::alpha_unblend_channel(0, 128, 200), 0);
}

TEST_F(RasterImageTest, GreyscaleConversionOfTrueColourGivesGreyRamp)
{
    // Layout 1 is chosen so the grey palette gets 4-byte entries.
    auto record = sized(2, 1, 24, 1);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    record.row(0)[2] = 255;  // first pixel red
    ASSERT_EQ(codec::convert_bitmap_to_greyscale(record), 0);
    EXPECT_EQ(record.bits_per_pixel, 8);
    EXPECT_EQ(record.palette_size, 256);
    EXPECT_EQ(record.bytes_per_palette_entry, 4);
    // The red pixel's grey of 76 becomes its index, and entry 76 of the ramp holds 76.
    EXPECT_EQ(record.row(0)[0], 76);
    EXPECT_EQ(record.palette_entry(76)[1], 76);
}

TEST_F(RasterImageTest, DesaturateLeavesNearGreyPixels)
{
    auto record = sized(2, 1, 24);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    const std::uint8_t pixels[6] = {10, 11, 12, 0, 0, 255};
    std::copy_n(pixels, 6, record.row(0));
    ASSERT_EQ(codec::desaturate_bitmap(record), 0);
    // The near-grey pixel 10, 11, 12 is left alone, while pure red becomes 76 in every channel.
    EXPECT_EQ(record.row(0)[0], 10);
    EXPECT_EQ(record.row(0)[2], 12);
    EXPECT_EQ(record.row(0)[3], 76);
    EXPECT_EQ(record.row(0)[5], 76);
    auto palette = sized(2, 1, 8);
    // A palette record is refused with the bad-depth code.
    EXPECT_EQ(codec::desaturate_bitmap(palette), 2);
}

TEST_F(RasterImageTest, BackgroundStartsWhiteAndTakesAConvertedImage)
{
    EXPECT_EQ(codec::background_colour()[0], 255);
    EXPECT_EQ(codec::background_colour()[3], 0);
    auto record = sized(2, 2, 1);
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    // A 1-bit record is kept as a 24-bit copy.
    EXPECT_EQ(codec::set_background_image(record), 0);
    EXPECT_EQ(codec::background_image().bits_per_pixel, 24);
    // init_background drops the stored image.
    codec::init_background();
    EXPECT_TRUE(codec::background_image().pixels.empty());
}

TEST_F(RasterImageTest, BitmapInfoHeaderAndByteSwaps)
{
    // Each helper reverses the byte order of its argument; for example, -2 (0xFFFE) becomes
    // 0xFEFF.
    EXPECT_EQ(codec::big_endian_u16(0x1234), 0x3412);
    EXPECT_EQ(codec::big_endian_i16(-2), static_cast<std::int16_t>(0xFEFF));
    EXPECT_EQ(codec::big_endian_u32(0x01020304u), 0x04030201u);
    EXPECT_EQ(codec::big_endian_i32(1), 0x01000000);
    // Depth 3 is raised to 4 bits with 16 colours. A 10-pixel row is then 5 bytes, padded to 8, so
    // 3 rows give 24. Depth 40 is lowered to 8, and at 24 bits a 30-byte row pads to 32 with no
    // palette.
    auto header = codec::make_bitmap_info_header(10, 3, 3, 0);
    EXPECT_EQ(header.bit_count, 4);
    EXPECT_EQ(header.size_image, 8u * 3);
    EXPECT_EQ(header.colours_used, 16u);
    auto deep = codec::make_bitmap_info_header(10, 3, 40, 0);
    EXPECT_EQ(deep.bit_count, 8);
    auto colour = codec::make_bitmap_info_header(10, 3, 24, 0);
    EXPECT_EQ(colour.size_image, 32u * 3);
    EXPECT_EQ(colour.colours_used, 0u);
}

}  // namespace
