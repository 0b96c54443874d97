// Files written by independent tools (ImageMagick, netpbm) from known pictures must read through
// read_image_file to exactly those pictures; and what our TGA and SGI writers produce must read
// back in ImageMagick to the pixels we gave them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/image_file.h"
#include "codec/raster/raster_image.h"
#include "tests/codec/raster/raster_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using raster_test::Rgb;

fs::path raster_fixtures() { return test_support::fixtures_dir() / "raster"; }

bool is_source(const fs::path& path)
{
    auto ext = path.extension();
    return ext == ".ppm" || ext == ".pgm" || ext == ".sh" || ext == ".md";
}

// colour--im-rle.tga comes from colour.ppm (or grey.pgm for grey--...).
Rgb source_of(const fs::path& made)
{
    auto name = made.filename().string();
    auto stem = name.substr(0, name.find("--"));
    for (const char* ext : {".ppm", ".pgm"}) {
        auto source = raster_fixtures() / (stem + ext);
        if (fs::exists(source)) {
            Rgb picture;
            raster_test::parse_ppm(test_support::read_file(source), picture);
            return picture;
        }
    }
    ADD_FAILURE() << "no source picture for " << name;
    return {};
}

std::vector<fs::path> made_files(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && !is_source(entry.path()) && entry.path().filename().string().find("--") != std::string::npos)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void expect_reads_to_source(const fs::path& file)
{
    std::int32_t code = 0;
    Rgb read = raster_test::read_through_dispatch(file, code);
    Rgb expected = source_of(file);
    EXPECT_EQ(code, 1) << file.filename() << ": " << codec::last_image_error_message();
    EXPECT_EQ(read.width, expected.width) << file.filename();
    EXPECT_EQ(read.height, expected.height) << file.filename();
    EXPECT_TRUE(read.pixels == expected.pixels) << file.filename() << " differs from its source";
    // Straight into a picture's rows, as the viewer reads it: the same pixels.
    const Rgb rows = raster_test::read_into_rows(file, code);
    EXPECT_EQ(code, 1) << file.filename();
    EXPECT_TRUE(rows == expected) << file.filename() << " read into rows differs from its source";
}

// The committed files, so that the check runs where the tools are missing.
TEST(RasterCrossCheck, CommittedToolFilesReadToTheirSources)
{
    auto files = made_files(raster_fixtures());
    ASSERT_GE(files.size(), 37u);
    for (const auto& file : files)
        expect_reads_to_source(file);
}

// The same files made afresh by the tools installed here.
TEST(RasterCrossCheck, FreshToolFilesReadToTheirSources)
{
    for (const char* program : {"convert", "ppmtotga", "pnmtosgi", "ppmtopcx", "ppmtoilbm", "python3"})
        if (!raster_test::have_program(program))
            GTEST_SKIP() << program << " is not installed";
    test_support::TempDir dir;
    ASSERT_TRUE(raster_test::run(raster_test::quoted(raster_fixtures() / "make_fixtures.sh") + " " +
                                 raster_test::quoted(dir.path())));
    auto files = made_files(dir.path());
    EXPECT_EQ(files.size(), made_files(raster_fixtures()).size());
    for (const auto& file : files)
        expect_reads_to_source(file);
}

struct WrittenCase {
    const char* name;
    std::int32_t format;
    const char* imagemagick_prefix;
    Rgb picture;
};

// Our writers' files read back in ImageMagick to the very pixels we wrote.
TEST(RasterCrossCheck, OurTgaAndSgiReadBackInImageMagick)
{
    if (!raster_test::have_program("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    test_support::TempDir dir;
    const WrittenCase cases[] = {
        {"colour.tga", codec::kFormatTga, "tga:", raster_test::colour_pattern(13, 11)},
        {"wide.tga", codec::kFormatTga, "tga:", raster_test::colour_pattern(301, 3)},
        {"colour.rgb", codec::kFormatSgiRgb, "sgi:", raster_test::colour_pattern(13, 11)},
        {"grey.rgb", codec::kFormatSgiRgb, "sgi:", raster_test::grey_pattern(6, 17)},
        {"one.rgb", codec::kFormatSgiRgb, "sgi:", raster_test::colour_pattern(1, 1)},
    };
    for (const auto& c : cases) {
        auto path = dir.path() / c.name;
        auto planes = raster_test::to_planes(c.picture);
        ASSERT_EQ(codec::write_image_file(path.c_str(), c.format, c.picture.width, c.picture.height, planes), 1)
            << c.name;
        Rgb read;
        ASSERT_TRUE(raster_test::read_with_imagemagick(std::string(c.imagemagick_prefix) + path.string(), dir.path(), read))
            << c.name;
        EXPECT_EQ(read.width, c.picture.width) << c.name;
        EXPECT_EQ(read.height, c.picture.height) << c.name;
        EXPECT_TRUE(read.pixels == c.picture.pixels) << c.name;
    }
}

}  // namespace
