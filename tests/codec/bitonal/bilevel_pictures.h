#pragma once
// Packed 1-bit test pictures (rows of (width + 7) / 8 bytes, 1 = black, padding bits 0).

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct BilevelPicture {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rows;
};

// Text-like strokes, noise, all black, all white, stripes and checks, in widths that are and are
// not multiples of 8, and runs longer than the longest make-up code.
std::vector<BilevelPicture> bilevel_pictures();

// A picture of the given kind ("text", "noise", "black", "white", "checks", "columns").
BilevelPicture bilevel_picture(const std::string& kind, std::int32_t width, std::int32_t height);

}  // namespace test_support
