#include <gtest/gtest.h>

#include <vector>

#include "codec/codec_settings.h"
#include "codec/raster/iff_image.h"
#include "codec/raster/pcx_image.h"
#include "codec/raster/psd_image.h"
#include "codec/raster/raster_image.h"
#include "tests/codec/raster/raster_test_support.h"

namespace {

using codec::bitmap_image;
using raster_test::Bytes;

class PsdIffPcxTest : public ::testing::Test {
protected:
    void SetUp() override { codec::reset_codec_state(); }
};

// ---- PSD

Bytes psd_header(unsigned channels, unsigned rows, unsigned columns, unsigned mode, unsigned version = 1,
                 unsigned depth = 8)
{
    return Bytes().text("8BPS").be16(version).zeros(6).be16(channels).be32(rows).be32(columns).be16(depth).be16(mode);
}

// Header, empty colour data (or the given), no resources, no layers, then the compression field.
Bytes psd_start(unsigned channels, unsigned rows, unsigned columns, unsigned mode, unsigned compression,
                const std::vector<std::uint8_t>& colour_data = {})
{
    auto b = psd_header(channels, rows, columns, mode);
    b.be32(static_cast<std::uint32_t>(colour_data.size())).bytes(colour_data).be32(0).be32(0).be16(compression);
    return b;
}

TEST_F(PsdIffPcxTest, PsdRgbPackBitsPutsRedInTheThirdByteAndFirstRowOnTop)
{
    // 2 x 2, 3 channels; each row one copy packet of two bytes (3 bytes a row).
    auto file = psd_start(3, 2, 2, 3, 1);
    for (int i = 0; i < 6; ++i)
        file.be16(3);
    for (unsigned k = 0; k < 3; ++k)
        for (unsigned r = 0; r < 2; ++r)
            file.u8(1).u8(10 * (k + 1) + r).u8(10 * (k + 1) + r + 5);
    bitmap_image record;
    ASSERT_EQ(codec::read_psd_image_mem(file.data, &record), 0);
    ASSERT_EQ(record.bits_per_pixel, 24);
    // Bottom row holds the file's last row (r = 1): red 11, green 21, blue 31.
    EXPECT_EQ(record.row(0)[2], 11);
    EXPECT_EQ(record.row(0)[1], 21);
    EXPECT_EQ(record.row(0)[0], 31);
    EXPECT_EQ(record.row(1)[5], 15);
}

TEST_F(PsdIffPcxTest, PsdPackBitsNoOpHeaderAndRuns)
{
    // Grey 4 x 1: -128 (nothing), a run of 3 sevens, a copy of one 9, -128 at the end.
    auto file = psd_start(1, 1, 4, 1, 1).be16(6).bytes({0x80, 0xFE, 7, 0x00, 9, 0x80});
    bitmap_image record;
    ASSERT_EQ(codec::read_psd_image_mem(file.data, &record), 0);
    EXPECT_EQ(raster_test::from_record(record).pixels, (std::vector<std::uint8_t>{7, 7, 7, 7, 7, 7, 7, 7, 7, 9, 9, 9}));
}

TEST_F(PsdIffPcxTest, PsdGreyWithAlphaReadsChannelZero)
{
    auto file = psd_start(2, 1, 2, 1, 0).bytes({40, 50, 255, 255});
    bitmap_image record;
    ASSERT_EQ(codec::read_psd_image_mem(file.data, &record), 0);
    EXPECT_EQ(record.bits_per_pixel, 8);
    EXPECT_EQ(record.palette_entry(40)[1], 40);
    EXPECT_EQ(record.row(0)[1], 50);
}

TEST_F(PsdIffPcxTest, PsdIndexedColourTable)
{
    std::vector<std::uint8_t> table(768, 0);
    table[5] = 255;  // red[5]
    table[256 + 6] = 9;  // green[6]
    auto file = psd_start(1, 1, 2, 2, 0, table).bytes({5, 6});
    bitmap_image record;
    ASSERT_EQ(codec::read_psd_image_mem(file.data, &record), 0);
    EXPECT_EQ(record.palette_entry(5)[0], 0);
    EXPECT_EQ(record.palette_entry(5)[1], 0);
    EXPECT_EQ(record.palette_entry(5)[2], 255);
    EXPECT_EQ(record.palette_entry(6)[1], 9);
}

TEST_F(PsdIffPcxTest, PsdRgbaPlain)
{
    auto file = psd_start(4, 1, 1, 3, 0).bytes({1, 2, 3, 4});
    bitmap_image record;
    ASSERT_EQ(codec::read_psd_image_mem(file.data, &record), 0);
    ASSERT_EQ(record.bits_per_pixel, 32);
    EXPECT_EQ(record.row(0)[0], 3);
    EXPECT_EQ(record.row(0)[2], 1);
    EXPECT_EQ(record.row(0)[3], 4);
}

TEST_F(PsdIffPcxTest, PsdRefusals)
{
    raster_test::expect_refusals(codec::read_psd_image_mem, {
        {"short header", Bytes().text("8BPS").zeros(10), 11},
        {"version 2", psd_header(3, 1, 1, 3, 2), 16},
        {"signature", [] { auto b = psd_header(3, 1, 1, 3); b.data[0] = 'X'; return b; }(), 16},
        {"CMYK", psd_header(4, 1, 1, 4), 8},
        {"bitmap mode", psd_header(1, 1, 1, 0), 8},
        {"Lab", psd_header(3, 1, 1, 9), 8},
        {"mode 5", psd_header(1, 1, 1, 5), 8},
        {"16 bits", psd_header(3, 1, 1, 3, 1, 16), 8},
        {"5 channels", psd_header(5, 1, 1, 3), 8},
        {"RGB of 2 channels", psd_header(2, 1, 1, 3), 8},
        {"colour data for RGB", psd_start(3, 1, 1, 3, 0, {1, 2, 3}).zeros(3), 8},
        {"short indexed table", psd_start(1, 1, 1, 2, 0, std::vector<std::uint8_t>(300, 0)).zeros(1), 16},
        {"resources past the end", psd_header(1, 1, 1, 1).be32(0).be32(1000), 11},
        {"zero width", psd_start(1, 1, 0, 1, 0), 4},
        {"huge", psd_start(1, 100000, 100000, 1, 0), 4},
        {"plain data cut short", psd_start(3, 2, 2, 3, 0).zeros(11), 11},
        {"row consumes more than its count", psd_start(1, 1, 4, 1, 1).be16(2).bytes({0x03, 1, 2, 3, 4}), 16},
        {"row leaves bytes of its count", psd_start(1, 1, 1, 1, 1).be16(3).bytes({0x00, 1, 5}), 16},
        {"copy past the row", psd_start(1, 1, 2, 1, 1).be16(4).bytes({0x02, 1, 2, 3}), 16},
        {"count table cut short", psd_start(3, 2, 2, 3, 1).be16(3), 11},
    });
}

// ---- IFF ILBM

Bytes chunk(const char* id, const Bytes& data)
{
    auto b = Bytes().text(id).be32(static_cast<std::uint32_t>(data.size())).bytes(data.data);
    if (data.size() & 1)
        b.u8(0);
    return b;
}

Bytes bmhd(unsigned width, unsigned height, unsigned planes, unsigned masking = 0, unsigned compression = 1,
           unsigned transparent = 0)
{
    return chunk("BMHD", Bytes().be16(width).be16(height).be16(0).be16(0).u8(planes).u8(masking).u8(compression).u8(0)
                             .be16(transparent).u8(10).u8(11).be16(width).be16(height));
}

Bytes ilbm(const std::vector<Bytes>& chunks)
{
    Bytes body = Bytes().text("ILBM");
    for (const auto& c : chunks)
        body.bytes(c.data);
    return Bytes().text("FORM").be32(static_cast<std::uint32_t>(body.size())).bytes(body.data);
}

Bytes cmap(unsigned entries)
{
    Bytes b;
    for (unsigned i = 0; i < entries; ++i)
        b.u8(i * 8).u8(i).u8(255 - i);
    return chunk("CMAP", b);
}

// One ByteRun1 copy packet per plane line of 2 bytes.
Bytes plane_line(std::uint8_t first, std::uint8_t second = 0) { return Bytes().u8(1).u8(first).u8(second); }

TEST_F(PsdIffPcxTest, IlbmBodyIsInterleavedBitPlanes)
{
    // 4 x 2, 4 planes. Row 0 pixels 0..3 = 1, 2, 4, 15; row 1 = 8, 0, 3, 5.
    // Plane p carries bit p of each pixel, leftmost pixel in bit 7.
    Bytes body;
    const std::uint8_t row0[4] = {0b10010000, 0b01010000, 0b00110000, 0b00010000};
    const std::uint8_t row1[4] = {0b00110000, 0b00100000, 0b00010000, 0b10000000};
    for (auto b : row0)
        body.bytes(plane_line(b).data);
    for (auto b : row1)
        body.bytes(plane_line(b).data);
    auto file = ilbm({bmhd(4, 2, 4), chunk("DPPS", Bytes().zeros(5)), cmap(16), chunk("CAMG", Bytes().be32(0)),
                      chunk("BODY", body)});
    bitmap_image record;
    ASSERT_EQ(codec::read_iff_image_mem(file.data, &record), 0);
    ASSERT_EQ(record.bits_per_pixel, 8);
    EXPECT_EQ(record.palette_size, 16);
    const std::uint8_t top[4] = {1, 2, 4, 15};
    const std::uint8_t bottom[4] = {8, 0, 3, 5};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(record.row(1)[x], top[x]) << x;
        EXPECT_EQ(record.row(0)[x], bottom[x]) << x;
    }
    EXPECT_EQ(record.palette_entry(3)[0], 252);
    EXPECT_EQ(record.palette_entry(3)[2], 24);
}

TEST_F(PsdIffPcxTest, IlbmMaskPlaneTransparencyAndNoOpHeaders)
{
    // 2 x 1, 1 plane and a mask plane; a -128 no-op before the data.
    Bytes body;
    body.u8(0x80).bytes(plane_line(0b01000000).data).bytes(plane_line(0xFF, 0xFF).data);
    auto masked = ilbm({bmhd(2, 1, 1, 1), cmap(2), chunk("BODY", body)});
    bitmap_image record;
    ASSERT_EQ(codec::read_iff_image_mem(masked.data, &record), 0);
    EXPECT_EQ(record.row(0)[0], 0);
    EXPECT_EQ(record.row(0)[1], 1);

    auto transparent = ilbm({bmhd(2, 1, 5, 2, 1, 0), cmap(32), chunk("BODY", Bytes()
        .bytes(plane_line(0).data).bytes(plane_line(0).data).bytes(plane_line(0).data).bytes(plane_line(0).data)
        .bytes(plane_line(0).data))});
    ASSERT_EQ(codec::read_iff_image_mem(transparent.data, &record), 0);
    EXPECT_EQ(record.palette_size, 32);
    EXPECT_EQ(record.transparent_index, 0);
}

TEST_F(PsdIffPcxTest, IlbmDeepTwentyFourPlanes)
{
    // 1 x 1: red 0x81, green 0x02, blue 0xC0; planes 0-7 red, 8-15 green, 16-23 blue.
    const std::uint32_t value = 0x81u | (0x02u << 8) | (0xC0u << 16);
    Bytes body;
    for (int p = 0; p < 24; ++p)
        body.bytes(plane_line(((value >> p) & 1) ? std::uint8_t{0x80} : std::uint8_t{0}).data);
    auto file = ilbm({bmhd(1, 1, 24), chunk("BODY", body)});
    bitmap_image record;
    ASSERT_EQ(codec::read_iff_image_mem(file.data, &record), 0);
    ASSERT_EQ(record.bits_per_pixel, 24);
    EXPECT_EQ(record.row(0)[0], 0xC0);
    EXPECT_EQ(record.row(0)[1], 0x02);
    EXPECT_EQ(record.row(0)[2], 0x81);
}

TEST_F(PsdIffPcxTest, IlbmRefusals)
{
    auto body_1x1 = chunk("BODY", plane_line(0x80));
    raster_test::expect_refusals(codec::read_iff_image_mem, {
        {"short", Bytes().text("FORM"), 11},
        {"not FORM", Bytes().text("LIST").be32(4).text("ILBM"), 16},
        {"not ILBM", Bytes().text("FORM").be32(4).text("8SVX"), 16},
        {"9 planes", ilbm({bmhd(1, 1, 9), body_1x1}), 8},
        {"uncompressed", ilbm({bmhd(1, 1, 1, 0, 0), body_1x1}), 8},
        {"hold and modify", ilbm({bmhd(1, 1, 6), chunk("CAMG", Bytes().be32(0x800)), body_1x1}), 8},
        {"body before header", ilbm({body_1x1, bmhd(1, 1, 1)}), 16},
        {"no body", ilbm({bmhd(1, 1, 1), cmap(2)}), 16},
        {"short BMHD", ilbm({chunk("BMHD", Bytes().zeros(10)), body_1x1}), 16},
        {"chunk past the form", Bytes().text("FORM").be32(40).text("ILBM").text("BMHD").be32(20).zeros(4), 11},
        {"copy past the plane line", ilbm({bmhd(1, 1, 1), chunk("BODY", Bytes().u8(2).zeros(3))}), 16},
        {"body cut short", ilbm({bmhd(16, 2, 1), chunk("BODY", plane_line(1))}), 16},
        {"body with bytes left over", ilbm({bmhd(1, 1, 1), chunk("BODY", plane_line(1).zeros(4))}), 16},
        {"zero width", ilbm({bmhd(0, 1, 1), body_1x1}), 4},
    });
}

// ---- PCX

Bytes pcx_header(unsigned version, unsigned encoding, unsigned bits, unsigned width, unsigned height, unsigned planes,
                 unsigned bytes_per_line, unsigned palette_info = 1)
{
    Bytes b;
    b.u8(10).u8(version).u8(encoding).u8(bits).le16(0).le16(0).le16(width - 1).le16(height - 1).le16(72).le16(72);
    for (unsigned i = 0; i < 16; ++i)
        b.u8(i * 16).u8(i).u8(200 - i);
    b.u8(0).u8(planes).le16(bytes_per_line).le16(palette_info).zeros(58);
    return b;
}

TEST_F(PsdIffPcxTest, PcxThreePlaneRunFillsOnePlane)
{
    // 3 x 1, three planes of 8 bits: red run of 3 sevens (0xC3 7), green copy, blue copy.
    auto file = pcx_header(5, 1, 8, 3, 1, 3, 3).u8(0xC3).u8(7).bytes({1, 2, 3}).bytes({4, 5, 6});
    bitmap_image record;
    ASSERT_EQ(codec::read_pcx_image_mem(file.data, &record), 0);
    ASSERT_EQ(record.bits_per_pixel, 24);
    EXPECT_EQ(record.row(0)[2], 7);
    EXPECT_EQ(record.row(0)[5], 7);
    EXPECT_EQ(record.row(0)[8], 7);
    EXPECT_EQ(record.row(0)[1], 1);
    EXPECT_EQ(record.row(0)[6], 6);
}

TEST_F(PsdIffPcxTest, PcxKeepsOnlyWidthPixelsOfLongLines)
{
    // 2 x 2, 8 bits, 4 bytes a line; a run crossing the line end carries on.
    auto file = pcx_header(5, 1, 8, 2, 2, 1, 4).bytes({1, 2}).u8(0xC4).u8(9).bytes({3, 4});
    file.u8(12);
    for (unsigned i = 0; i < 256; ++i)
        file.u8(i).u8(i).u8(i);
    bitmap_image record;
    ASSERT_EQ(codec::read_pcx_image_mem(file.data, &record), 0);
    EXPECT_EQ(record.row(1)[0], 1);
    EXPECT_EQ(record.row(1)[1], 2);
    EXPECT_EQ(record.row(0)[0], 9);
    EXPECT_EQ(record.row(0)[1], 9);
}

TEST_F(PsdIffPcxTest, PcxBitPlanesCombineIntoIndices)
{
    // 3 x 1, four 1-bit planes, uncompressed: pixel 0 = 0b0101, pixel 1 = 0b1010, pixel 2 = 0b1111.
    auto file = pcx_header(5, 0, 1, 3, 1, 4, 2).bytes({0b10100000, 0, 0b01100000, 0, 0b10100000, 0, 0b01100000, 0});
    bitmap_image record;
    ASSERT_EQ(codec::read_pcx_image_mem(file.data, &record), 0);
    EXPECT_EQ(record.row(0)[0], 5);
    EXPECT_EQ(record.row(0)[1], 10);
    EXPECT_EQ(record.row(0)[2], 15);
    // Colours from the header's 16-colour table.
    EXPECT_EQ(record.palette_entry(5)[2], 80);
}

TEST_F(PsdIffPcxTest, PcxOneBitWithoutPaletteInfoIsBlackAndWhite)
{
    auto file = pcx_header(5, 0, 1, 2, 1, 1, 2, 0).bytes({0b01000000, 0});
    bitmap_image record;
    ASSERT_EQ(codec::read_pcx_image_mem(file.data, &record), 0);
    EXPECT_EQ(raster_test::from_record(record).pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
}

TEST_F(PsdIffPcxTest, PcxRefusals)
{
    auto wrong_marker = pcx_header(5, 0, 8, 1, 1, 1, 1).u8(0).u8(11).zeros(768);
    raster_test::expect_refusals(codec::read_pcx_image_mem, {
        {"short header", Bytes().u8(10).zeros(100), 11},
        {"manufacturer", [] { auto b = pcx_header(5, 0, 8, 1, 1, 1, 1).zeros(2); b.data[0] = 9; return b; }(), 8},
        {"palette marker not 12", wrong_marker, 8},
        {"no room for the end palette", pcx_header(5, 0, 8, 1, 1, 1, 1).u8(1), 11},
        {"2 bits a plane", pcx_header(5, 0, 2, 1, 1, 1, 1).u8(0), 2},
        {"two 8-bit planes", pcx_header(5, 0, 8, 1, 1, 2, 1).zeros(2), 2},
        {"x max below x min", [] { auto b = pcx_header(5, 0, 8, 1, 1, 1, 1); b.data[4] = 5; return b; }(), 4},
        {"data cut short", pcx_header(5, 1, 8, 4, 4, 3, 4).u8(0xC5), 11},
    });
}

}  // namespace
