/*
 * Generates the bilevel pictures for the codec tests. Each picture has one bit per pixel, with
 * rows packed most significant bit first and padded to whole bytes, and a set bit meaning black.
 * Patterns come from a generator seeded by the picture's size, so every run yields the same
 * pictures. bilevel_pictures combines each kind with widths that straddle byte boundaries and adds
 * a few very wide pictures.
 */
#include "tests/codec/bitonal/bilevel_pictures.h"

#include <random>

namespace test_support {
namespace {

void set_pixel(BilevelPicture& picture, std::int32_t x, std::int32_t y)
{
    // Points off the picture are dropped, which clips text strokes that run past an edge.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return;
    // Example: width 13 gives 2 bytes a row, and x = 9 lands in byte 1 under the mask 0x80 >> 1 =
    // 0x40.
    const std::size_t row_bytes = static_cast<std::size_t>((picture.width + 7) / 8);
    picture.rows[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x / 8)] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
}

}  // namespace

BilevelPicture bilevel_picture(const std::string& kind, std::int32_t width, std::int32_t height)
{
    BilevelPicture picture{kind + " " + std::to_string(width) + "x" + std::to_string(height), width, height, {}};
    picture.rows.assign(static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>(height), 0);
    // The seed depends only on the size: a 100x40 picture is seeded with 791940 whatever its kind.
    std::mt19937 random(static_cast<std::uint32_t>(width * 7919 + height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bool black = false;
            // "white", "text" and any unknown kind set nothing in this loop, so the page stays
            // white.
            if (kind == "noise")
                black = random() & 1;
            else if (kind == "black")
                black = true;
            else if (kind == "checks")
                black = ((x / 3) + (y / 2)) % 2 == 0;
            else if (kind == "columns")
                black = x % 2 == 1;
            if (black)
                set_pixel(picture, x, y);
        }
    }
    if (kind == "text") {
        // Glyph-like strokes: short horizontal and vertical bars and diagonals on a white page.
        for (int stroke = 0; stroke < width * height / 300 + 4; ++stroke) {
            const std::int32_t x = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(width));
            const std::int32_t y = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(height));
            const std::int32_t length = 3 + static_cast<std::int32_t>(random() % 12);
            const int direction = static_cast<int>(random() % 4);
            for (std::int32_t i = 0; i < length; ++i) {
                for (std::int32_t thick = 0; thick < 2; ++thick) {
                    switch (direction) {
                    case 0: set_pixel(picture, x + i, y + thick); break;
                    case 1: set_pixel(picture, x + thick, y + i); break;
                    case 2: set_pixel(picture, x + i + thick, y + i); break;
                    default: set_pixel(picture, x - i + thick, y + i); break;
                    }
                }
            }
        }
    }
    return picture;
}

std::vector<BilevelPicture> bilevel_pictures()
{
    std::vector<BilevelPicture> pictures;
    for (const char* kind : {"text", "noise", "black", "white", "checks", "columns"}) {
        for (std::int32_t width : {1, 7, 8, 13, 100, 203}) {
            // Noise pictures are 17 rows high; every other kind is 40.
            pictures.push_back(bilevel_picture(kind, width, kind == std::string("noise") ? 17 : 40));
        }
    }
    pictures.push_back(bilevel_picture("text", 1728, 120));
    pictures.push_back(bilevel_picture("noise", 2600, 3));
    pictures.push_back(bilevel_picture("white", 5200, 2));
    pictures.push_back(bilevel_picture("black", 5201, 3));
    // One black mark past the longest make-up code.
    auto mark = bilevel_picture("white", 6000, 2);
    mark.name = "mark after 5200 white";
    // Byte 650 of row 0 is set to 0xF0, which makes pixels 5200 to 5203 black.
    mark.rows[5200 / 8] = 0xF0;
    pictures.push_back(mark);
    return pictures;
}

}  // namespace test_support
