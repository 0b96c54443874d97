// True-colour SGI, TGA and ILBM pictures go straight into the rows a window shows: every layout
// of their files reads there to the picture it was made from, as it does into planes, and no
// picture-sized record is set aside beside the rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/codec_settings.h"
#include "codec/image_file.h"
#include "tests/codec/raster/hostile_raster_files.h"
#include "tests/codec/raster/raster_test_support.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/test_support.h"

namespace {

using raster_test::Bytes;
using raster_test::Rgb;

// Red, green and blue of a pixel; distinct in every row and column.
struct Colour {
    std::uint8_t red, green, blue;
};
Colour colour_at(unsigned x, unsigned y)
{
    return {static_cast<std::uint8_t>(40 * x + 7 * y + 1), static_cast<std::uint8_t>(50 * y + 3 * x + 2),
            static_cast<std::uint8_t>(11 * x * y + 29 * x + 200)};
}

Rgb picture_of(unsigned w, unsigned h)
{
    Rgb picture{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), {}};
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const Colour c = colour_at(x, y);
            picture.pixels.insert(picture.pixels.end(), {c.red, c.green, c.blue});
        }
    return picture;
}

// Type 2 (or 10: one raw packet a pixel) of 24 or 32 bits, the rows and columns in the order the
// descriptor gives; a 32-bit pixel's fourth byte is 0x5A whether or not it is alpha.
Bytes tga_of(unsigned type, unsigned depth, unsigned descriptor, unsigned w, unsigned h)
{
    Bytes file = Bytes().u8(0).u8(0).u8(type).zeros(9).le16(w).le16(h).u8(depth).u8(descriptor);
    for (unsigned n = 0; n < h; ++n)
        for (unsigned i = 0; i < w; ++i) {
            const unsigned y = descriptor & 0x20 ? n : h - 1 - n;
            const unsigned x = descriptor & 0x10 ? w - 1 - i : i;
            const Colour c = colour_at(x, y);
            if (type == 10)
                file.u8(0);
            file.u8(c.blue).u8(c.green).u8(c.red);
            if (depth == 32)
                file.u8(0x5A);
        }
    return file;
}

// Channels red, green, blue (and a constant alpha), rows bottom first: verbatim planes, or each row
// of each channel one copy packet and its 0.
Bytes sgi_of(unsigned storage, unsigned channels, unsigned w, unsigned h)
{
    auto sample = [&](unsigned j, unsigned x, unsigned r) -> unsigned {
        const Colour c = colour_at(x, h - 1 - r);
        return j == 0 ? c.red : j == 1 ? c.green : j == 2 ? c.blue : 0x5A;
    };
    Bytes data;
    if (storage == 0) {
        for (unsigned j = 0; j < channels; ++j)
            for (unsigned r = 0; r < h; ++r)
                for (unsigned x = 0; x < w; ++x)
                    data.u8(sample(j, x, r));
        return raster_test::sgi(0, channels, w, h, data);
    }
    const unsigned rows = h * channels;
    const unsigned row_bytes = w + 2;
    for (unsigned i = 0; i < rows; ++i)
        data.be32(512 + 8 * rows + i * row_bytes);
    for (unsigned i = 0; i < rows; ++i)
        data.be32(row_bytes);
    for (unsigned j = 0; j < channels; ++j)
        for (unsigned r = 0; r < h; ++r) {
            data.u8(0x80 | w);
            for (unsigned x = 0; x < w; ++x)
                data.u8(sample(j, x, r));
            data.u8(0);
        }
    return raster_test::sgi(1, channels, w, h, data);
}

// 24 bit-planes (red in planes 0 to 7), with a mask plane of 0xFF bytes when `masked`; every plane
// line one ByteRun1 copy packet of whole 16-bit words.
Bytes ilbm_of(bool masked, unsigned w, unsigned h)
{
    const unsigned line = (w + 15) / 16 * 2;
    Bytes body;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned p = 0; p < 24 + (masked ? 1u : 0u); ++p) {
            std::vector<std::uint8_t> bits(line, p == 24 ? 0xFF : 0);
            for (unsigned x = 0; p < 24 && x < w; ++x) {
                const Colour c = colour_at(x, y);
                const std::uint32_t value = c.red | (c.green << 8) | (c.blue << 16);
                if ((value >> p) & 1u)
                    bits[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
            body.u8(line - 1).bytes(bits);
        }
    }
    return raster_test::ilbm_of_planes(24, masked ? 1 : 0, w, h, body);
}

struct NamedFile {
    const char* name;
    Bytes file;
};

class TrueColourRowsTest : public ::testing::Test {
protected:
    void SetUp() override { codec::reset_codec_state(); }
    test_support::TempDir dir;
};

TEST_F(TrueColourRowsTest, EveryLayoutReadsIntoRowsAndPlanesToItsPicture)
{
    // Widths that fill no whole word of bit-plane bytes, and rows of unlike lengths.
    constexpr unsigned w = 13;
    constexpr unsigned h = 5;
    const NamedFile cases[] = {
        {"bottom-left.tga", tga_of(2, 24, 0x00, w, h)},
        {"bottom-right.tga", tga_of(2, 24, 0x10, w, h)},
        {"top-left.tga", tga_of(2, 24, 0x20, w, h)},
        {"top-right.tga", tga_of(2, 24, 0x30, w, h)},
        {"alpha-top-right.tga", tga_of(2, 32, 0x38, w, h)},
        {"no-alpha-bottom-left.tga", tga_of(2, 32, 0x00, w, h)},
        {"runs-top-right.tga", tga_of(10, 24, 0x30, w, h)},
        {"runs-alpha-bottom-right.tga", tga_of(10, 32, 0x18, w, h)},
        {"verbatim-3.rgb", sgi_of(0, 3, w, h)},
        {"verbatim-4.rgb", sgi_of(0, 4, w, h)},
        {"runs-3.rgb", sgi_of(1, 3, w, h)},
        {"runs-4.rgb", sgi_of(1, 4, w, h)},
        {"deep.iff", ilbm_of(false, w, h)},
        {"deep-masked.iff", ilbm_of(true, w, h)},
    };
    const Rgb expected = picture_of(w, h);
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        test_support::write_file(path, c.file.data);
        std::int32_t code = 0;
        const Rgb rows = raster_test::read_into_rows(path, code);
        EXPECT_EQ(code, 1) << c.name;
        EXPECT_TRUE(rows == expected) << c.name << " into rows";
        const Rgb planes = raster_test::read_through_dispatch(path, code);
        EXPECT_EQ(code, 1) << c.name;
        EXPECT_TRUE(planes == expected) << c.name << " into planes";
    }
}

TEST_F(TrueColourRowsTest, NothingOfThePicturesSizeIsSetAsideBesideTheRows)
{
    // Small run-length files of a picture of 3 MB: the reading takes the file and a few rows' worth.
    constexpr unsigned side = 1024;
    const Bytes least_sgi = [] {
        const unsigned rows = side * 3;
        Bytes data = raster_test::be32_table(rows, 512 + 8 * rows).bytes(raster_test::be32_table(rows, 18).data);
        return raster_test::sgi(1, 3, side, side, data.bytes(raster_test::repeat(9, {127, 9}).data));
    }();
    const NamedFile cases[] = {
        {"runs.rgb", least_sgi},
        {"runs.tga", raster_test::tga(10, side, side, raster_test::repeat(side * side / 128, {0xFF, 1, 2, 3}))},
        {"runs.iff",
         raster_test::ilbm_of_planes(24, 0, side, side, raster_test::repeat(std::size_t{side} * 24, {0x81, 0x55}))},
    };
    constexpr std::size_t picture_bytes = std::size_t{side} * side * 3;
    std::vector<std::uint8_t> rows(picture_bytes);
    const codec::RgbPictureTarget target = [&rows](std::int32_t, std::int32_t) {
        return codec::RgbRows{rows.data(), 3 * side};
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        test_support::write_file(path, c.file.data);
        std::int32_t width = 0, height = 0, code = 0;
        codec::StoredPictureKind kind;
        const std::size_t largest = allocation_watch::largestDuring(
            [&] { code = codec::read_image_file_rgb(path.c_str(), target, width, height, kind); });
        ASSERT_EQ(code, 1) << c.name;
        EXPECT_EQ(width, static_cast<std::int32_t>(side)) << c.name;
        EXPECT_LT(largest, picture_bytes / 8) << c.name;
    }
    // The ILBM's, the last read: its plane bytes 0x55 give every even pixel none of the 24 bits.
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[3], 255);
}

}  // namespace
