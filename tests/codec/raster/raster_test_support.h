#pragma once
// Helpers of the raster format tests: byte builders for hand-made files, known pixel patterns,
// and running ImageMagick / netpbm as independent writers and readers.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "codec/raster/raster_image.h"

namespace raster_test {

struct Bytes {
    std::vector<std::uint8_t> data;

    Bytes& u8(unsigned v)
    {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes& be16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Bytes& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& bytes(const std::vector<std::uint8_t>& b)
    {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& zeros(std::size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    std::size_t size() const { return data.size(); }
};

// A picture as interleaved red, green, blue bytes, rows top to bottom.
struct Rgb {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(std::int32_t x, std::int32_t y) const { return pixels.data() + 3 * (y * width + x); }
    bool operator==(const Rgb&) const = default;
};

using mem_reader = std::int32_t (*)(std::span<const std::uint8_t>, codec::bitmap_image*);

struct Refusal {
    const char* why;
    Bytes file;
    std::int32_t code;
};
// Each file must fail with its code, kept in last_image_error, and leave the record empty.
void expect_refusals(mem_reader read, const std::vector<Refusal>& cases);

// Many colours, different in every row and column.
Rgb colour_pattern(std::int32_t width, std::int32_t height);
// At most `colours` distinct colours (2 to 256).
Rgb palette_pattern(std::int32_t width, std::int32_t height, int colours);
// Grey values only.
Rgb grey_pattern(std::int32_t width, std::int32_t height);

// rgb_planes (red plane, green plane, blue plane) to interleaved and back.
Rgb from_planes(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& planes);
std::vector<std::uint8_t> to_planes(const Rgb& picture);
// A raster record (any depth) through convert_bitmap_to_truecolor, top row first.
Rgb from_record(const codec::bitmap_image& record);

std::vector<std::uint8_t> ppm_bytes(const Rgb& picture);
// Parses a binary P6 (or P5) file with maxval 255.
bool parse_ppm(const std::vector<std::uint8_t>& bytes, Rgb& picture);

bool have_program(const std::string& name);
// Runs a shell command; true when it exits 0.
bool run(const std::string& command);
// Reads any file ImageMagick understands ("sgi:" etc. prefixes allowed) into a picture; false
// when the conversion fails.
bool read_with_imagemagick(const std::string& source, const std::filesystem::path& scratch, Rgb& picture);
std::string quoted(const std::filesystem::path& path);

// Reads a file through read_image_file; the result code is returned in code.
Rgb read_through_dispatch(const std::filesystem::path& path, std::int32_t& code);
// The same through read_image_file_rgb, into rows of its own.
Rgb read_into_rows(const std::filesystem::path& path, std::int32_t& code);

}  // namespace raster_test
