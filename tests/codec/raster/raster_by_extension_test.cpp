#include "codec/codec_settings.h"
#include "codec/raster/raster_by_extension.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/raster/raster_image.h"
#include "tests/codec/raster/raster_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class RasterByExtensionTest : public ::testing::Test {
protected:
    void SetUp() override { codec::reset_codec_state(); }
    test_support::TempDir dir_;
};

TEST_F(RasterByExtensionTest, KeysAndResults)
{
    struct Case {
        const char* name;
        std::int32_t code;
    };
    const Case cases[] = {
        {"a.tif", 0},  {"a.Png", 0},   {"a.JPG", 0},      {"a.bmp", 0},    {"a.jp2", 0},  {"a.JPC", 0},
        {"a.jpeg", 10}, {"a.tga.bak", 10}, {"a.fli", 10}, {"a.", 10},      {"plain", 8},  {"dir.x/plain", 10},
        {"a.tga", 7},  {"a.Rgb", 7},   {"a.cel", 7},      {"a.gif", 7},    {"a.PSD", 7},  {"a.iff", 7},
        {"a.pcx", 7},
    };
    for (const auto& c : cases) {
        codec::bitmap_image record;
        record.width = 5;
        auto name = (dir_.path() / c.name).string();
        if (std::string(c.name) == "plain")
            name = "plain";
        EXPECT_EQ(codec::read_image_by_extension(name.c_str(), &record), c.code) << c.name;
        EXPECT_EQ(codec::get_last_image_error(), c.code) << c.name;
        // Names the windows read leave the record as it was.
        EXPECT_EQ(record.width, c.code == 0 || c.code == 8 || c.code == 10 ? 5u : 0u) << c.name;
    }
    EXPECT_EQ(codec::extension_key("x/y.tar.Gz2z").value(), "GZ2");
    EXPECT_FALSE(codec::extension_key("nothing").has_value());
}

TEST_F(RasterByExtensionTest, RawPixelsWriteAndReadBackAsRgba)
{
    // 3 x 2 raw pixels, first raw row at the bottom; red, green, blue, alpha.
    std::vector<std::uint8_t> raw;
    for (int p = 0; p < 6; ++p)
        raw.insert(raw.end(), {static_cast<std::uint8_t>(10 * p), static_cast<std::uint8_t>(10 * p + 1),
                               static_cast<std::uint8_t>(10 * p + 2), 255});
    for (const char* name : {"raw.tga", "raw.rgb"}) {
        auto path = (dir_.path() / name).string();
        ASSERT_EQ(codec::write_raw_by_extension(path.c_str(), 4, 3, 2, raw.data(), raw.size(), false), 0) << name;
        std::int32_t width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        ASSERT_EQ(codec::read_image_rgba(path.c_str(), width, height, rgba, false), 0) << name;
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(rgba, raw) << name;
        std::vector<std::uint8_t> bgra;
        ASSERT_EQ(codec::read_image_rgba(path.c_str(), width, height, bgra, true), 0) << name;
        EXPECT_EQ(bgra[0], raw[2]);
        EXPECT_EQ(bgra[2], raw[0]);
    }
    auto png = (dir_.path() / "raw.png").string();
    EXPECT_EQ(codec::write_raw_by_extension(png.c_str(), 3, 3, 2, raw.data(), raw.size(), true), 0);
    EXPECT_FALSE(fs::exists(png));
    auto other = (dir_.path() / "raw.xyz").string();
    EXPECT_EQ(codec::write_raw_by_extension(other.c_str(), 3, 3, 2, raw.data(), raw.size(), true), 10);
    EXPECT_EQ(codec::write_raw_by_extension(png.c_str(), 2, 3, 2, raw.data(), raw.size(), true), 2);
    EXPECT_EQ(codec::write_raw_by_extension(png.c_str(), 4, 3, 3, raw.data(), raw.size(), true), 4);
}

TEST_F(RasterByExtensionTest, PaletteRecordsToRgbaCarryTransparency)
{
    codec::bitmap_image record;
    record.width = 2;
    record.height = 1;
    record.bits_per_pixel = 1;
    ASSERT_EQ(codec::allocate_bitmap_image(record), 0);
    record.palette_entry(1)[2] = 200;
    record.row(0)[0] = 0b01000000;
    record.transparent_index = 1;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_EQ(codec::bitmap_to_rgba(record, width, height, rgba, false), 0);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 0, 0, 0}));
    codec::bitmap_image empty;
    EXPECT_EQ(codec::bitmap_to_rgba(empty, width, height, rgba, false), 9);
    EXPECT_TRUE(rgba.empty());
}

}  // namespace
