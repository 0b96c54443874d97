#pragma once
// libtiff as an independent Group 4 codec: packed rows (1 = black, rows of (width + 7) / 8 bytes)
// to and from a bare Group 4 stream, by way of a one-strip TIFF file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace test_support {

// Decodes a bare Group 4 stream; nothing when libtiff refuses it.
std::optional<std::vector<std::uint8_t>> libtiff_g4_decode(std::span<const std::uint8_t> stream, std::int32_t width,
                                                           std::int32_t height);
// Group 4 stream that libtiff writes for the rows.
std::vector<std::uint8_t> libtiff_g4_encode(std::span<const std::uint8_t> rows, std::int32_t width,
                                            std::int32_t height);

struct TiffStrip {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t compression = 0;
    std::vector<std::uint8_t> raw;   // the first strip as stored
    std::vector<std::uint8_t> rows;  // the picture as libtiff decodes it
};
// The first strip of a whole TIFF file held in bytes.
std::optional<TiffStrip> libtiff_first_strip(std::span<const std::uint8_t> tiff_file);

}  // namespace test_support
