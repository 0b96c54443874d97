#pragma once
// The SIZ segment of a JPEG 2000 code stream as it is written, judged by nobody: the check before
// OpenJPEG reads a stream and the lossless reading each hold it to rules of their own.

#include "codec/byte_cursor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace codec {

struct Jpeg2000Siz {
    std::uint32_t width = 0, height = 0, x_offset = 0, y_offset = 0;             // Xsiz, Ysiz, XOsiz, YOsiz
    std::uint32_t tile_width = 0, tile_height = 0, tile_x = 0, tile_y = 0;       // XTsiz, YTsiz, XTOsiz, YTOsiz
    std::vector<std::array<std::uint8_t, 3>> components;                         // Ssiz, XRsiz, YRsiz
};

// Reads SIZ from Rsiz on, its length already read, and leaves `in` after the last component.
// Nothing when the bytes end first.
inline std::optional<Jpeg2000Siz> read_jpeg2000_siz(ByteCursor& in)
{
    Jpeg2000Siz siz;
    std::uint16_t capabilities = 0;  // Rsiz: the markers and values decide what is known
    std::uint16_t count = 0;
    if (!in.read_be16(capabilities))
        return std::nullopt;
    for (std::uint32_t* field : {&siz.width, &siz.height, &siz.x_offset, &siz.y_offset, &siz.tile_width,
                                 &siz.tile_height, &siz.tile_x, &siz.tile_y})
        if (!in.read_be32(*field))
            return std::nullopt;
    if (!in.read_be16(count) || in.remaining() < std::size_t{3} * count)
        return std::nullopt;
    siz.components.resize(count);
    for (auto& component : siz.components)
        if (!in.read_bytes(component))
            return std::nullopt;
    return siz;
}

// a / b rounded up, as the reference grid divides.
inline std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// How many tiles the grid has across and down. They run from the tile grid's origin, not from the
// reference grid's zero as samples do, and the first tile must hold the picture's first sample.
struct Jpeg2000TileGrid {
    std::uint64_t across = 0, down = 0;
    std::uint64_t count() const { return across * down; }
};

// Nothing for an empty picture or tiles that cannot cover it.
inline std::optional<Jpeg2000TileGrid> jpeg2000_tile_grid(const Jpeg2000Siz& siz)
{
    if (siz.width <= siz.x_offset || siz.height <= siz.y_offset || siz.tile_width == 0 || siz.tile_height == 0 ||
        siz.tile_x > siz.x_offset || siz.tile_y > siz.y_offset ||
        std::uint64_t{siz.tile_x} + siz.tile_width <= siz.x_offset ||
        std::uint64_t{siz.tile_y} + siz.tile_height <= siz.y_offset)
        return std::nullopt;
    return Jpeg2000TileGrid{ceil_div(siz.width - siz.tile_x, siz.tile_width),
                            ceil_div(siz.height - siz.tile_y, siz.tile_height)};
}

}  // namespace codec
