/*
 * Implements the raster test helpers: a refusal checker for in-memory readers, three deterministic
 * RGB patterns, and conversions between interleaved RGB, plane-ordered RGB and raster records. It
 * also has a small PPM writer and parser, and shell wrappers that run external tools. Pictures
 * from an external tool travel as PPM: read_with_imagemagick makes convert write PPM and parse_ppm
 * turns it into an Rgb. Codec results reach the same form through from_record,
 * read_through_dispatch or read_into_rows, so the two can be compared with Rgb's operator==.
 */
#include "tests/codec/raster/raster_test_support.h"

#include <cstdlib>
#include <cctype>
#include <cstring>

#include "codec/image_file.h"
#include <gtest/gtest.h>
#include "tests/support/test_support.h"

namespace raster_test {

void expect_refusals(mem_reader read, const std::vector<Refusal>& cases)
{
    for (const auto& c : cases) {
        codec::bitmap_image record;
        // Width starts at 99 to prove that a failing reader resets it to 0 rather than leaving it
        // untouched.
        record.width = 99;
        EXPECT_EQ(read(c.file.data, &record), c.code) << c.why;
        EXPECT_EQ(codec::get_last_image_error(), c.code) << c.why;
        EXPECT_TRUE(record.pixels.empty()) << c.why;
        EXPECT_EQ(record.width, 0u) << c.why;
    }
}

Rgb colour_pattern(std::int32_t width, std::int32_t height)
{
    Rgb picture{width, height, {}};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // Each cast wraps the sum modulo 256; for example, x 7, y 0 gives red 259, stored as
            // 3.
            picture.pixels.push_back(static_cast<std::uint8_t>(x * 37 + y * 11));
            picture.pixels.push_back(static_cast<std::uint8_t>(y * 53 + 7));
            picture.pixels.push_back(static_cast<std::uint8_t>((x * y * 29) ^ 0x5A));
        }
    return picture;
}

Rgb palette_pattern(std::int32_t width, std::int32_t height, int colours)
{
    Rgb picture{width, height, {}};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // i runs over 0 to colours-1, and red spreads it across 0 to 255 in steps of at least
            // 1, so distinct indices give distinct colours. colours must be at least 2 because the
            // ramp divides by colours - 1.
            int i = (x + 3 * y + (x * y) / 2) % colours;
            picture.pixels.push_back(static_cast<std::uint8_t>(i * 255 / (colours - 1)));
            picture.pixels.push_back(static_cast<std::uint8_t>((i * 97) % 256));
            picture.pixels.push_back(static_cast<std::uint8_t>(255 - (i * 41) % 256));
        }
    return picture;
}

Rgb grey_pattern(std::int32_t width, std::int32_t height)
{
    Rgb picture{width, height, {}};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            auto g = static_cast<std::uint8_t>(x * 19 + y * 31);
            picture.pixels.insert(picture.pixels.end(), {g, g, g});
        }
    return picture;
}

Rgb from_planes(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& planes)
{
    Rgb picture{width, height, {}};
    const std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Planes that are too short give a picture with its sizes but no pixels, so it compares
    // unequal to any full picture.
    if (planes.size() < plane * 3)
        return picture;
    for (std::size_t p = 0; p < plane; ++p)
        picture.pixels.insert(picture.pixels.end(), {planes[p], planes[plane + p], planes[2 * plane + p]});
    return picture;
}

std::vector<std::uint8_t> to_planes(const Rgb& picture)
{
    const std::size_t plane = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    std::vector<std::uint8_t> planes(plane * 3);
    for (std::size_t p = 0; p < plane; ++p)
        for (std::size_t k = 0; k < 3; ++k)
            planes[k * plane + p] = picture.pixels[3 * p + k];
    return planes;
}

Rgb from_record(const codec::bitmap_image& record)
{
    codec::bitmap_image truecolor;
    // A record that won't convert gives a 0 × 0 picture.
    if (codec::convert_bitmap_to_truecolor(record, truecolor) != 0)
        return {};
    Rgb picture{static_cast<std::int32_t>(record.width), static_cast<std::int32_t>(record.height), {}};
    // The step is 3 or 4 bytes, so the alpha byte of a 32-bit result is skipped.
    const std::size_t bytes = truecolor.bits_per_pixel / 8;
    // The last stored row is read first, giving top-first order, and r-- > 0 also ends at once
    // when height is 0. Bytes 2, 1, 0 turn blue, green, red into red, green, blue.
    for (std::uint32_t r = truecolor.height; r-- > 0;) {
        const auto* row = truecolor.row(r);
        for (std::uint32_t c = 0; c < truecolor.width; ++c)
            picture.pixels.insert(picture.pixels.end(), {row[bytes * c + 2], row[bytes * c + 1], row[bytes * c]});
    }
    return picture;
}

std::vector<std::uint8_t> ppm_bytes(const Rgb& picture)
{
    std::string header = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
    return bytes;
}

bool parse_ppm(const std::vector<std::uint8_t>& bytes, Rgb& picture)
{
    std::size_t pos = 0;
    // token skips whitespace and '#' comments up to the line end, and stops on the whitespace
    // after a token without consuming it. At the end of data it returns an empty string.
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size()) {
            char ch = static_cast<char>(bytes[pos]);
            if (ch == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(ch))) {
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t.push_back(ch);
                ++pos;
            }
        }
        return t;
    };
    auto magic = token();
    if (magic != "P6" && magic != "P5")
        return false;
    // atoi gives 0 for a non-number, so such a header yields an empty picture.
    picture.width = std::atoi(token().c_str());
    picture.height = std::atoi(token().c_str());
    if (token() != "255")
        return false;
    // This skips the single whitespace byte that separates maxval from the samples.
    ++pos;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    // In a P5 file each grey byte is repeated into all three channels.
    const std::size_t channels = magic == "P6" ? 3 : 1;
    if (bytes.size() - pos < count * channels)
        return false;
    picture.pixels.clear();
    for (std::size_t p = 0; p < count; ++p) {
        for (std::size_t k = 0; k < 3; ++k)
            picture.pixels.push_back(bytes[pos + p * channels + (channels == 3 ? k : 0)]);
    }
    return true;
}

bool have_program(const std::string& name)
{
    // command -v exits 0 only when the name resolves to something runnable.
    return run("command -v " + name + " >/dev/null 2>&1");
}

bool run(const std::string& command)
{
    // Standard error is discarded, and only an exit status of 0 counts as success.
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

bool read_with_imagemagick(const std::string& source, const std::filesystem::path& scratch, Rgb& picture)
{
    auto out = scratch / "imagemagick-out.ppm";
    // The old output is removed so a file from an earlier call is never parsed if convert exits 0
    // without writing.
    std::filesystem::remove(out);
    // source is quoted by hand because it is a string that may carry a format prefix. -depth 8
    // gives the maxval of 255 that parse_ppm requires.
    if (!run("convert '" + source + "' -depth 8 ppm:" + quoted(out)))
        return false;
    return parse_ppm(test_support::read_file(out), picture);
}

Rgb read_through_dispatch(const std::filesystem::path& path, std::int32_t& code)
{
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> planes;
    // The code is passed back whatever it is, and from_planes yields no pixels when the planes are
    // short.
    code = codec::read_image_file(path.c_str(), width, height, planes);
    return from_planes(width, height, planes);
}

Rgb read_into_rows(const std::filesystem::path& path, std::int32_t& code)
{
    Rgb picture;
    std::size_t stride = 0;
    std::vector<std::uint8_t> rows;
    // The reader calls this target with the picture size and writes into the returned rows,
    // stepping by the returned stride.
    const codec::RgbPictureTarget target = [&](std::int32_t width, std::int32_t height) -> codec::RgbRows {
        // Rows further apart than a pixel row, as a picture's padded lines are.
        stride = 3 * static_cast<std::size_t>(width) + 5;
        // Bytes the reader never writes keep the 0xA5 fill, so a reader that ignores the stride
        // leaves a visible pattern.
        rows.assign(stride * static_cast<std::size_t>(height), 0xA5);
        return {rows.data(), stride};
    };
    codec::StoredPictureKind kind;
    code = codec::read_image_file_rgb(path.c_str(), target, picture.width, picture.height, kind);
    // Only 3 × width bytes per row are copied, which drops the 5 padding bytes.
    for (std::int32_t y = 0; y < picture.height; ++y)
        picture.pixels.insert(picture.pixels.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * stride),
                              rows.begin() + static_cast<std::ptrdiff_t>(y * stride + 3 * picture.width));
    return picture;
}

}  // namespace raster_test
