#pragma once
// JPEG 2000 code streams whose headers claim a great deal from few bytes, for the lossless
// reading's tests and its benchmark: each must be turned down or read at little cost.

#include <cstdint>
#include <vector>

namespace test_support {

namespace hostile_detail {

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// SOC and SIZ: a picture `width` samples wide and one high in tiles of one sample, with
// `components` components of 8 bits.
inline std::vector<std::uint8_t> start(std::uint32_t width, std::uint32_t components)
{
    std::vector<std::uint8_t> out;
    put16(out, 0xFF4F);
    put16(out, 0xFF51);
    put16(out, 38 + 3 * components);
    put16(out, 0);
    for (const std::uint32_t value : {width, 1u, 0u, 0u, 1u, 1u, 0u, 0u})
        put32(out, value);
    put16(out, components);
    for (std::uint32_t c = 0; c < components; ++c)
        out.insert(out.end(), {7, 1, 1});
    return out;
}

// COD and QCD: layer-resolution order, no colour transform, no decomposition, 64 x 64 code-blocks,
// the reversible filter without quantization and two guard bits.
inline void coding(std::vector<std::uint8_t>& out, std::uint32_t layers)
{
    put16(out, 0xFF52);
    put16(out, 12);
    out.insert(out.end(), {0, 0});
    put16(out, layers);
    out.insert(out.end(), {0, 0, 4, 4, 0, 1});
    put16(out, 0xFF5C);
    put16(out, 4);
    out.insert(out.end(), {0x40, 8 << 3});
}

// One tile-part of the tile holding `data`.
inline void tile_part(std::vector<std::uint8_t>& out, std::uint32_t tile, const std::vector<std::uint8_t>& data)
{
    put16(out, 0xFF90);
    put16(out, 10);
    put16(out, tile);
    put32(out, 14 + static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), {0, 1});
    put16(out, 0xFF93);
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace hostile_detail

// 16,384 components and 1,000 tiles whose tile-parts hold nothing: about 63 KB.
inline std::vector<std::uint8_t> jpeg2000_many_components_empty_tiles()
{
    using namespace hostile_detail;
    constexpr std::uint32_t kTiles = 1000;
    std::vector<std::uint8_t> out = start(kTiles, 16384);
    coding(out, 1);
    for (std::uint32_t t = 0; t < kTiles; ++t)
        tile_part(out, t, {});
    put16(out, 0xFFD9);
    return out;
}

// One sample in 65,000 layers, with `segments` progression-change segments of `entries` entries
// each, every one over all layers. The first layer carries the sample's one code-block with the one
// coding pass its value (1) needs; the other layers' packets are empty. Four segments of 9,361
// entries, as many as a segment holds, make about 328 KB.
inline std::vector<std::uint8_t> jpeg2000_many_progression_changes(std::uint32_t segments, std::uint32_t entries)
{
    using namespace hostile_detail;
    constexpr std::uint32_t kLayers = 65000;
    std::vector<std::uint8_t> out = start(1, 1);
    coding(out, kLayers);
    for (std::uint32_t s = 0; s < segments; ++s) {
        put16(out, 0xFF5F);
        put16(out, 2 + 7 * entries);
        for (std::uint32_t e = 0; e < entries; ++e) {
            out.insert(out.end(), {0, 0});  // from the first resolution and component
            put16(out, kLayers);
            out.insert(out.end(), {1, 1, 0});  // to the end of both, layer-resolution order
        }
    }
    // Included in the first layer (1, 1), eight of nine bit-planes empty (000000001), one pass (0),
    // no change of Lblock (0), a body of one byte (001); then one empty packet per layer.
    std::vector<std::uint8_t> data{0xC0, 0x21, 0x00};
    data.resize(data.size() + kLayers - 1, 0x00);
    tile_part(out, 0, data);
    put16(out, 0xFFD9);
    return out;
}

}  // namespace test_support
