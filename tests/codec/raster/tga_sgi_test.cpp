/*
 * Exercises the TGA and SGI readers and writers on files built byte by byte in memory: tga_header
 * and sgi_header lay out the fixed headers, and each test appends pixels or packets and checks
 * what lands in the bitmap_image record or which code comes back. The tests pin records down as
 * bottom row first, each pixel blue, green, red and then any alpha. The writer tests encode one
 * record to both formats and read each result back through the same readers, so one round trip
 * checks both directions. The fixture resets codec state before every test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/codec_settings.h"
#include "codec/raster/raster_image.h"
#include "codec/raster/sgi_rgb.h"
#include "codec/raster/tga_image.h"
#include "support/test_support.h"
#include "tests/codec/raster/raster_test_support.h"

namespace {

using codec::bitmap_image;
using raster_test::Bytes;

// Fixture shared by every test here, so an error or setting left by one test cannot reach the
// next.
class TgaSgiTest : public ::testing::Test {
protected:
    void SetUp() override { codec::reset_codec_state(); }
};

// Builds the 18-byte TGA header: ID length, map type, image type, map start (0), map length, map
// entry bits, x and y origin (0, 0), width, height, depth and descriptor, followed by id_length
// zero bytes of image ID.
Bytes tga_header(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor,
                 unsigned map_type = 0, unsigned map_length = 0, unsigned map_bits = 0, unsigned id_length = 0)
{
    Bytes b;
    b.u8(id_length).u8(map_type).u8(type).le16(0).le16(map_length).u8(map_bits).le16(0).le16(0);
    b.le16(width).le16(height).u8(depth).u8(descriptor);
    b.zeros(id_length);
    return b;
}

// Two rows of two 32-bit pixels, stored as the file has them.
std::vector<std::uint8_t> four_bgra() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; }

TEST_F(TgaSgiTest, TgaThirtyTwoBitsKeepsAlphaOnlyWithAlphaBits)
{
    struct Case {
        unsigned type;
        unsigned descriptor;
        std::uint8_t bits;
    };
    // Descriptor bit 0x08 asks for alpha bits: with it a 32-bit pixel stays 32 bits, and without
    // it the fourth byte is dropped and the record is 24 bits. Each choice is tried raw (type 2)
    // and run-length (type 10).
    for (const Case c : {Case{2, 0x08, 32}, Case{2, 0x00, 24}, Case{10, 0x08, 32}, Case{10, 0x00, 24}}) {
        auto file = tga_header(c.type, 2, 2, 32, c.descriptor);
        // 0x83 is a run packet of four copies of pixel 1 2 3 4, which fills the 2 x 2 picture, so
        // the raw packet after it is never used.
        if (c.type == 10)
            file.u8(0x83).bytes({1, 2, 3, 4}).u8(0x02).bytes({5, 6, 7, 8, 9, 10, 11, 12});
        else
            file.bytes(four_bgra());
        bitmap_image record;
        ASSERT_EQ(codec::read_tga_mem(file.data, &record), 0) << c.type;
        ASSERT_EQ(record.bits_per_pixel, c.bits) << c.type;
        if (c.bits == 24) {
            // Raw, the bottom row is pixels 1 2 3 4 and 5 6 7 8 with alpha dropped (1 2 3 5 6 7);
            // run-length, it is 1 2 3 repeated.
            const std::uint8_t first_row[6] = {1, 2, 3, c.type == 10 ? std::uint8_t{1} : std::uint8_t{5},
                                               c.type == 10 ? std::uint8_t{2} : std::uint8_t{6},
                                               c.type == 10 ? std::uint8_t{3} : std::uint8_t{7}};
            EXPECT_TRUE(std::equal(first_row, first_row + 6, record.row(0))) << c.type;
        } else {
            EXPECT_EQ(record.row(0)[3], 4);
        }
    }
}

TEST_F(TgaSgiTest, TgaDescriptorChoosesRowOrderAndDirection)
{
    // 2 x 2 grey: stored pixels 10 20 / 30 40.
    struct Case {
        unsigned descriptor;
        std::uint8_t bottom_left, bottom_right, top_left;
    };
    // Bit 0x20 puts the first stored row at the top and bit 0x10 stores each row right to left,
    // while record row 0 is always the bottom row. For example 0x30 makes the top row 20 10 and
    // the bottom row 40 30, so bottom-left 40, bottom-right 30, top-left 20.
    for (const Case c : {Case{0x00, 10, 20, 30}, Case{0x20, 30, 40, 10}, Case{0x30, 40, 30, 20}, Case{0x10, 20, 10, 40}}) {
        auto file = tga_header(3, 2, 2, 8, c.descriptor).bytes({10, 20, 30, 40});
        bitmap_image record;
        ASSERT_EQ(codec::read_tga_mem(file.data, &record), 0);
        EXPECT_EQ(record.row(0)[0], c.bottom_left) << c.descriptor;
        EXPECT_EQ(record.row(0)[1], c.bottom_right) << c.descriptor;
        EXPECT_EQ(record.row(1)[0], c.top_left) << c.descriptor;
    }
}

TEST_F(TgaSgiTest, TgaColourMaps)
{
    // 24-bit entries land as blue, green, red; the image ID is passed over.
    auto file = tga_header(1, 1, 1, 8, 0, 1, 2, 24, 3).bytes({9, 9, 9, 1, 2, 3}).u8(1);
    bitmap_image record;
    ASSERT_EQ(codec::read_tga_mem(file.data, &record), 0);
    // The entry comes out in the byte order it was stored.
    EXPECT_EQ(record.palette_size, 2);
    EXPECT_EQ(record.palette_entry(1)[0], 1);
    EXPECT_EQ(record.palette_entry(1)[1], 2);
    EXPECT_EQ(record.palette_entry(1)[2], 3);

    // 16-bit entries are 5-5-5 with blue low.
    auto sixteen = tga_header(1, 1, 1, 8, 0, 1, 1, 16).le16((31u << 10) | 1u).u8(0);
    ASSERT_EQ(codec::read_tga_mem(sixteen.data, &record), 0);
    EXPECT_EQ(record.palette_entry(0)[0], 8);
    EXPECT_EQ(record.palette_entry(0)[2], 248);

    // A colour map of a true-colour picture is passed over by its size.
    auto unused = tga_header(2, 1, 1, 24, 0, 1, 2, 24).bytes({0, 0, 0, 0, 0, 0}).bytes({7, 8, 9});
    ASSERT_EQ(codec::read_tga_mem(unused.data, &record), 0);
    EXPECT_EQ(record.row(0)[0], 7);
    EXPECT_EQ(record.row(0)[2], 9);

    // Grey without a map gets a ramp.
    auto grey = tga_header(3, 1, 1, 8, 0).u8(77);
    ASSERT_EQ(codec::read_tga_mem(grey.data, &record), 0);
    // from_record gives red, green, blue, so grey 77 through the ramp reads 77 in all three.
    EXPECT_EQ(raster_test::from_record(record).pixels, (std::vector<std::uint8_t>{77, 77, 77}));
}

// A 16-bit file is made 24 bits before it is shown: the planes and a picture's rows get the same
// 5-5-5 colours, blue in the low bits, bottom row first as the descriptor leaves it.
TEST_F(TgaSgiTest, TgaSixteenBitsReadAlikeIntoPlanesAndRows)
{
    test_support::TempDir dir;
    const auto path = dir.path() / "sixteen.tga";
    // Two 16-bit pixels: red 31 with blue 1, then green 2; with three bits of shift these become
    // 248 0 8 and 0 16 0.
    auto file = tga_header(2, 2, 1, 16, 0).le16((31u << 10) | 1u).le16(2u << 5);
    test_support::write_file(path, file.data);
    std::int32_t code = 0;
    const raster_test::Rgb planes = raster_test::read_through_dispatch(path, code);
    // Both the dispatching reader and the row reader report success as 1, unlike read_tga_mem's 0.
    ASSERT_EQ(code, 1);
    const raster_test::Rgb expected{2, 1, {248, 0, 8, 0, 16, 0}};
    EXPECT_TRUE(planes == expected);
    const raster_test::Rgb rows = raster_test::read_into_rows(path, code);
    ASSERT_EQ(code, 1);
    EXPECT_TRUE(rows == expected);
}

TEST_F(TgaSgiTest, TgaRunLengthStopsAtThePictureEnd)
{
    // A run of 128 pixels into a 2 x 2 picture, then garbage: cut, no overrun.
    auto file = tga_header(11, 2, 2, 8, 0).u8(0xFF).u8(5).bytes({1, 2, 3});
    bitmap_image record;
    ASSERT_EQ(codec::read_tga_mem(file.data, &record), 0);
    EXPECT_EQ(record.row(1)[1], 5);
    // A raw packet longer than the picture is cut too.
    auto raw = tga_header(11, 2, 1, 8, 0).u8(0x05).bytes({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(codec::read_tga_mem(raw.data, &record), 0);
    EXPECT_EQ(record.row(0)[1], 2);
}

TEST_F(TgaSgiTest, TgaRefusals)
{
    // Each entry is a name, a file and the code expected. Every cut-short file expects 11, each
    // field the reader does not take expects 8, and a zero width expects 4.
    raster_test::expect_refusals(codec::read_tga_mem, {
        {"short header", Bytes().zeros(17), 11},
        {"no image data type", tga_header(0, 1, 1, 8, 0), 8},
        {"depth 12", tga_header(2, 1, 1, 12, 0).zeros(4), 8},
        {"type 4", tga_header(4, 1, 1, 8, 0).zeros(4), 8},
        {"colour map longer than 256", tga_header(1, 1, 1, 8, 0, 1, 257, 24).zeros(800), 8},
        {"zero width", tga_header(2, 0, 1, 24, 0), 4},
        {"pixels cut short", tga_header(2, 2, 2, 24, 0).zeros(11), 11},
        {"run-length cut short", tga_header(10, 2, 2, 24, 0).u8(0x81).zeros(3), 11},
        {"colour map cut short", tga_header(1, 1, 1, 8, 0, 1, 4, 24).zeros(5), 11},
        {"image ID cut short", [] { auto b = tga_header(2, 1, 1, 24, 0).zeros(3); b.data[0] = 200; return b; }(), 11},
    });
    // A null record gives 9 even for a missing file, so it is checked before the file is opened; 7
    // and the open-failure message come only when a record is given.
    EXPECT_EQ(codec::read_tga_mem({}, nullptr), 9);
    EXPECT_EQ(codec::read_tga("/nonexistent/picture.tga", nullptr), 9);
    bitmap_image record;
    EXPECT_EQ(codec::read_tga("/nonexistent/picture.tga", &record), 7);
    EXPECT_STREQ(codec::last_image_error_message(), "Unable to open file");
}

// Builds a 24-bit record in the given layout and fills byte c of row r with r*100 + c, so every
// byte of a 5 x 3 picture (at most 214) is distinct.
bitmap_image record_24(std::uint32_t width, std::uint32_t height, std::int32_t layout)
{
    bitmap_image record;
    record.width = width;
    record.height = height;
    record.bits_per_pixel = 24;
    record.bmp_layout = layout;
    EXPECT_EQ(codec::allocate_bitmap_image(record), 0);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width * 3; ++c)
            record.row(r)[c] = static_cast<std::uint8_t>(r * 100 + c);
    return record;
}

TEST_F(TgaSgiTest, WritersLayOutPaddedRecords)
{
    auto record = record_24(5, 3, 1);
    // Five pixels are 15 bytes, padded to a 16-byte row in layout 1.
    ASSERT_EQ(record.bytes_per_row, 16u);
    std::vector<std::uint8_t> tga;
    ASSERT_EQ(codec::encode_tga(record, tga), 0);
    // The TGA carries 45 pixel bytes, the three rows without padding.
    ASSERT_EQ(tga.size(), 18u + 45u);
    // Descriptor 0x20 means top row first, so the first stored row is record row 2.
    EXPECT_EQ(tga[17], 0x20);
    // The first stored row is the record's top row.
    EXPECT_TRUE(std::equal(tga.begin() + 18, tga.begin() + 33, record.row(2)));

    std::vector<std::uint8_t> sgi;
    ASSERT_EQ(codec::encode_sgi_rgb(record, "name.rgb", sgi), 0);
    // A 512-byte header, then three verbatim planes of 5 x 3 bytes each.
    ASSERT_EQ(sgi.size(), 512u + 3 * 15);
    EXPECT_EQ(sgi[0], 0x01);
    // Magic 474 stored big-endian.
    EXPECT_EQ(sgi[1], 0xDA);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sgi.data() + 24)), "name.rgb");
    // Red plane: every row, bottom row first.
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 5; ++c)
            EXPECT_EQ(sgi[512 + r * 5 + c], record.row(r)[3 * c + 2]);

    // Both read back to the same picture.
    bitmap_image from_tga, from_sgi;
    ASSERT_EQ(codec::read_tga_mem(tga, &from_tga), 0);
    ASSERT_EQ(codec::read_sgi_rgb_mem(sgi, &from_sgi), 0);
    EXPECT_EQ(raster_test::from_record(from_tga), raster_test::from_record(record));
    EXPECT_EQ(raster_test::from_record(from_sgi), raster_test::from_record(record));
}

TEST_F(TgaSgiTest, WritersOfPaletteAndAlphaRecordsRoundTrip)
{
    struct Case {
        std::uint8_t bits;
        std::uint16_t palette_size;
        bool grey;
    };
    // Cases: 1 and 4 bits with full palettes, an 8-bit grey palette (all three bytes 255 - i), an
    // 8-bit palette of 200 colours, and 32 bits without a palette.
    for (const Case c : {Case{1, 2, false}, Case{4, 16, false}, Case{8, 256, true}, Case{8, 200, false}, Case{32, 0, false}}) {
        bitmap_image record;
        record.width = 7;
        record.height = 3;
        record.bits_per_pixel = c.bits;
        record.palette_size = c.palette_size;
        ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
        for (std::uint32_t i = 0; i < record.palette_size; ++i) {
            auto* e = record.palette_entry(i);
            e[0] = static_cast<std::uint8_t>(c.grey ? 255 - i : i * 3);
            e[1] = static_cast<std::uint8_t>(c.grey ? 255 - i : i * 5);
            e[2] = static_cast<std::uint8_t>(c.grey ? 255 - i : 255 - i);
        }
        for (std::size_t k = 0; k < record.pixels.size(); ++k)
            record.pixels[k] = static_cast<std::uint8_t>(k * 13 + 1);
        // Indices are reduced modulo the palette size, so every 8-bit pixel names an entry the
        // palette has.
        if (c.bits == 8)
            for (auto& p : record.pixels)
                p = static_cast<std::uint8_t>(p % c.palette_size);
        // Every fourth byte of a 32-bit row is set to 255.
        if (c.bits == 32)
            for (std::uint32_t r = 0; r < 3; ++r)
                for (std::uint32_t x = 0; x < 7; ++x)
                    record.row(r)[4 * x + 3] = 255;
        std::vector<std::uint8_t> tga, sgi;
        ASSERT_EQ(codec::encode_tga(record, tga), 0);
        ASSERT_EQ(codec::encode_sgi_rgb(record, "x", sgi), 0);
        bitmap_image from_tga, from_sgi;
        ASSERT_EQ(codec::read_tga_mem(tga, &from_tga), 0) << int(c.bits);
        ASSERT_EQ(codec::read_sgi_rgb_mem(sgi, &from_sgi), 0) << int(c.bits);
        EXPECT_EQ(raster_test::from_record(from_tga), raster_test::from_record(record)) << int(c.bits);
        EXPECT_EQ(raster_test::from_record(from_sgi), raster_test::from_record(record)) << int(c.bits);
        if (c.grey) {
            // Byte 11 is the low byte of the big-endian channel count.
            EXPECT_EQ(sgi[11], 1) << "a grey palette picture is one SGI channel";
        }
    }
    // A 16-bit record: encode_sgi_rgb returns 2, and write_tga to a folder that does not exist
    // returns 7 and leaves 7 as the last error.
    bitmap_image bad;
    bad.width = 2;
    bad.height = 2;
    bad.bits_per_pixel = 16;
    ASSERT_EQ(codec::allocate_bitmap_image(bad), 0);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(codec::encode_sgi_rgb(bad, "x", out), 2);
    EXPECT_EQ(codec::write_tga("/nonexistent-folder/x.tga", bad), 7);
    EXPECT_EQ(codec::get_last_image_error(), 7);
}

// Lays out the 512-byte SGI header: magic, storage, bytes per channel, dimension and the x, y and
// channel sizes as big-endian fields from offset 0, the colour-map field at 104, zeros elsewhere.
Bytes sgi_header(unsigned storage, unsigned dimension, unsigned width, unsigned height, unsigned channels,
                 unsigned bytes_per_channel = 1, std::uint32_t colour_map = 0, unsigned magic = 474)
{
    Bytes b;
    b.be16(magic).u8(storage).u8(bytes_per_channel).be16(dimension).be16(width).be16(height).be16(channels);
    b.zeros(104 - b.size()).be32(colour_map).zeros(512 - 108);
    return b;
}

// Run-length 2 x 2, three channels: offset/length tables and rows ending in 0.
Bytes sgi_rle_2x2(bool terminate_rows)
{
    // The tables come channel by channel, row by row: 3 * 2 offsets and 3 * 2 lengths of 4 bytes
    // each make 48 bytes, so the first row starts at 560. Channel j row r holds 10(j+1)+r and that
    // plus 5, for example 11 and 16 in channel 0 row 1.
    const unsigned channels = 3, height = 2;
    auto file = sgi_header(1, 3, 2, 2, channels);
    const std::uint32_t table_bytes = channels * height * 4 * 2;
    const std::uint32_t first_row = 512 + table_bytes;
    const std::uint32_t row_bytes = terminate_rows ? 4 : 3;
    for (unsigned i = 0; i < channels * height; ++i)
        file.be32(first_row + i * row_bytes);
    for (unsigned i = 0; i < channels * height; ++i)
        file.be32(row_bytes);
    for (unsigned j = 0; j < channels; ++j)
        for (unsigned r = 0; r < height; ++r) {
            // Channel j, row r: a copy packet of two values.
            file.u8(0x82).u8(10 * (j + 1) + r).u8(10 * (j + 1) + r + 5);
            if (terminate_rows)
                file.u8(0);
        }
    return file;
}

TEST_F(TgaSgiTest, SgiRunLengthChannelsLandInBlueGreenRed)
{
    bitmap_image record;
    ASSERT_EQ(codec::read_sgi_rgb_mem(sgi_rle_2x2(true).data, &record), 0);
    ASSERT_EQ(record.bits_per_pixel, 24);
    // Bottom-left pixel: blue from channel 2, green from 1, red from 0.
    EXPECT_EQ(record.row(0)[0], 30);
    EXPECT_EQ(record.row(0)[1], 20);
    EXPECT_EQ(record.row(0)[2], 10);
    // Second pixel of row 1, red byte: channel 0 row 1's second value, 16.
    EXPECT_EQ(record.row(1)[5], 16);
    // A row is read until it is full: the 0 that should end it is not needed (ImageMagick agrees).
    bitmap_image unterminated;
    ASSERT_EQ(codec::read_sgi_rgb_mem(sgi_rle_2x2(false).data, &unterminated), 0);
    EXPECT_EQ(raster_test::from_record(unterminated), raster_test::from_record(record));
}

TEST_F(TgaSgiTest, SgiVerbatimGreyAndOneDimension)
{
    // One verbatim channel, 3 x 2, bottom row first: record row 1 is 4 5 6.
    auto grey = sgi_header(0, 2, 3, 2, 1).bytes({1, 2, 3, 4, 5, 6});
    bitmap_image record;
    ASSERT_EQ(codec::read_sgi_rgb_mem(grey.data, &record), 0);
    EXPECT_EQ(record.bits_per_pixel, 8);
    EXPECT_EQ(record.row(1)[2], 6);
    // A grey picture gets a ramp palette, entry 200 being 200.
    EXPECT_EQ(record.palette_entry(200)[1], 200);

    // Dimension 1 reads one row of x size, whatever the y size says.
    auto one_row = sgi_header(0, 1, 3, 9, 1).bytes({7, 8, 9});
    ASSERT_EQ(codec::read_sgi_rgb_mem(one_row.data, &record), 0);
    EXPECT_EQ(record.height, 1u);
    EXPECT_EQ(record.row(0)[2], 9);

    // Run-length with dimension 1 but a y size of 2: the tables still have two rows.
    auto one_row_rle = sgi_header(1, 1, 1, 2, 1).be32(528).be32(531).be32(3).be32(3).bytes({0x01, 42, 0, 0x01, 43, 0});
    ASSERT_EQ(codec::read_sgi_rgb_mem(one_row_rle.data, &record), 0);
    EXPECT_EQ(record.height, 1u);
    EXPECT_EQ(record.row(0)[0], 42);

    // Four verbatim channels red 1, green 2, blue 3, alpha 4 land as 3 2 1 4.
    auto four = sgi_header(0, 3, 1, 1, 4).bytes({1, 2, 3, 4});
    ASSERT_EQ(codec::read_sgi_rgb_mem(four.data, &record), 0);
    EXPECT_EQ(record.bits_per_pixel, 32);
    EXPECT_EQ(record.row(0)[0], 3);
    EXPECT_EQ(record.row(0)[2], 1);
    EXPECT_EQ(record.row(0)[3], 4);
}

TEST_F(TgaSgiTest, SgiRefusals)
{
    // Each file is 2 x 1, one channel, run-length, with a table of one offset and one length; 520
    // is the first byte past the header and table.
    auto offsets_past_end = sgi_header(1, 2, 2, 1, 1).be32(100000).be32(4);
    // 0x7F is a run of 127 nines into a row of two.
    auto run_past_row = sgi_header(1, 2, 2, 1, 1).be32(520).be32(3).u8(0x7F).u8(9).u8(0);
    // A run of one 9 then the terminating 0 leaves the second pixel unfilled.
    auto row_ends_early = sgi_header(1, 2, 2, 1, 1).be32(520).be32(3).u8(0x01).u8(9).u8(0);
    // A copy packet asks for three values but the row's three bytes hold only two after the count.
    auto packets_run_out = sgi_header(1, 2, 2, 1, 1).be32(520).be32(3).u8(0x83).u8(9).u8(9);
    raster_test::expect_refusals(codec::read_sgi_rgb_mem, {
        {"short header", Bytes().zeros(100), 11},
        {"bad magic", sgi_header(0, 2, 1, 1, 1, 1, 0, 475).u8(0), 8},
        {"two bytes a channel", sgi_header(0, 2, 1, 1, 1, 2).zeros(2), 8},
        {"colour map", sgi_header(0, 2, 1, 1, 1, 1, 1).u8(0), 8},
        {"two channels", sgi_header(0, 3, 1, 1, 2).zeros(2), 8},
        {"five channels", sgi_header(0, 3, 1, 1, 5).zeros(5), 2},
        {"no channels", sgi_header(0, 3, 1, 1, 0), 2},
        {"zero height", sgi_header(0, 2, 1, 0, 1), 4},
        {"verbatim cut short", sgi_header(0, 2, 2, 2, 1).zeros(3), 11},
        {"tables cut short", sgi_header(1, 2, 2, 2, 1).zeros(8), 11},
        {"row offset past the end", offsets_past_end, 11},
        {"a row that ends before it is full", row_ends_early, 16},
        {"a row whose packets run out", packets_run_out, 16},
    });
    // A run longer than the row is cut at the row's end.
    bitmap_image record;
    ASSERT_EQ(codec::read_sgi_rgb_mem(run_past_row.data, &record), 0);
    EXPECT_EQ(record.row(0)[1], 9);
}

}  // namespace
