#pragma once
// JPEG 2000 code streams that declare their coding in a few bytes, for the decode check's tests and
// benchmark: what OpenJPEG sets up for them follows their headers, not their data.

#include "tests/support/hostile_jpeg2000.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct SetupShape {
    std::uint32_t width = 64, height = 64;
    std::uint32_t tile_width = 0, tile_height = 0;  // 0: one tile
    std::uint32_t components = 1;
    std::uint8_t step = 1;  // each component sampled every `step` samples
    std::uint32_t levels = 5;
    std::uint32_t block = 6;        // code-block side exponent
    std::uint32_t precinct = 15;    // precinct side exponent at every resolution; 15: one per tile
    std::uint32_t layers = 1;
    std::uint32_t tile_bytes = 16;  // zero bytes in each tile: empty packets
};

// SOC, SIZ, COD and QCD (8-bit samples, reversible filter, no quantization), then every tile in one
// tile-part of `tile_bytes` zero bytes, and EOC.
inline std::vector<std::uint8_t> jpeg2000_setup_stream(const SetupShape& shape)
{
    using hostile_detail::put16;
    using hostile_detail::put32;
    const std::uint32_t tile_width = shape.tile_width ? shape.tile_width : shape.width;
    const std::uint32_t tile_height = shape.tile_height ? shape.tile_height : shape.height;
    std::vector<std::uint8_t> out;
    put16(out, 0xFF4F);
    put16(out, 0xFF51);
    put16(out, 38 + 3 * shape.components);
    put16(out, 0);
    for (const std::uint32_t value : {shape.width, shape.height, 0u, 0u, tile_width, tile_height, 0u, 0u})
        put32(out, value);
    put16(out, shape.components);
    for (std::uint32_t c = 0; c < shape.components; ++c)
        out.insert(out.end(), {7, shape.step, shape.step});
    const bool precincts = shape.precinct < 15;
    put16(out, 0xFF52);
    put16(out, 12 + (precincts ? shape.levels + 1 : 0));
    out.push_back(precincts ? 1 : 0);
    out.push_back(0);
    put16(out, shape.layers);
    out.push_back(0);
    const auto block = static_cast<std::uint8_t>(shape.block - 2);
    out.insert(out.end(), {static_cast<std::uint8_t>(shape.levels), block, block, 0, 1});
    if (precincts)
        for (std::uint32_t r = 0; r <= shape.levels; ++r)
            out.push_back(static_cast<std::uint8_t>(shape.precinct << 4 | shape.precinct));
    put16(out, 0xFF5C);
    put16(out, 3 + 3 * shape.levels + 1);
    out.push_back(0x40);
    out.insert(out.end(), 3 * shape.levels + 1, 8 << 3);
    const std::uint32_t tiles = ((shape.width + tile_width - 1) / tile_width) * ((shape.height + tile_height - 1) / tile_height);
    for (std::uint32_t t = 0; t < tiles; ++t) {
        put16(out, 0xFF90);
        put16(out, 10);
        put16(out, t);
        put32(out, 14 + shape.tile_bytes);
        out.insert(out.end(), {0, 1});
        put16(out, 0xFF93);
        out.insert(out.end(), shape.tile_bytes, 0);
    }
    put16(out, 0xFFD9);
    return out;
}

// Shapes whose set-up neither their picture nor the fixed allowance pays for: each costs OpenJPEG
// 0.6 GB to 4 GB or seconds to minutes, from 100 bytes to 1 MB.
struct CostlyShape {
    std::string name;
    SetupShape shape;
};
inline std::vector<CostlyShape> jpeg2000_costly_shapes()
{
    std::vector<CostlyShape> shapes;
    auto add = [&](std::string name, auto change) {
        SetupShape shape;
        change(shape);
        shapes.push_back({std::move(name), shape});
    };
    add("CodeBlocks4x4Grey11585", [](SetupShape& s) { s.width = s.height = 11585, s.block = 2; });
    add("Components16384Sampled255", [](SetupShape& s) {
        s.width = s.height = 255 * 46, s.components = 16384, s.step = 255;
    });
    add("Components16384Of128x64", [](SetupShape& s) { s.width = 128, s.height = 64, s.components = 16384; });
    add("Precincts2x2Of1024", [](SetupShape& s) { s.width = s.height = 1024, s.precinct = 1; });
    add("Precincts2x2Of2048", [](SetupShape& s) { s.width = s.height = 2048, s.precinct = 1; });
    add("Precincts1x1Of1024In1MB", [](SetupShape& s) {
        s.width = s.height = 1024, s.levels = 0, s.precinct = 0, s.tile_bytes = 1 << 20;
    });
    add("Precincts1x1Of1024In64x64Tiles", [](SetupShape& s) {
        s.width = s.height = 1024, s.tile_width = s.tile_height = 64, s.levels = 0, s.precinct = 0;
    });
    add("Layers65535Of256Precincts", [](SetupShape& s) {
        s.levels = 0, s.precinct = 2, s.layers = 65535;
    });
    return shapes;
}

}  // namespace test_support
