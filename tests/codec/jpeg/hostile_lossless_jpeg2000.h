#pragma once
// JPEG 2000 code streams whose every byte is a packet, in shapes that make a reading of the
// packet headers set up or walk far more than the bytes: for the lossless reading's bound test and
// its benchmark. Each costs what its bytes hold, no more.

#include "tests/support/hostile_jpeg2000.h"

#include <cstdint>
#include <vector>

namespace test_support {

// One component of columns x rows samples in one tile, in precincts of one sample and two layers,
// every packet empty (one zero byte): columns x rows x 2 bytes. `changes` progression changes in
// the position-driven orders (RPCL, PCRL, CPRL in turn) each walk every precinct; all but the last
// stop at the first layer, so each finds a packet still to come.
inline std::vector<std::uint8_t> jpeg2000_position_progression_changes(std::uint32_t columns, std::uint32_t rows,
                                                                       std::uint32_t changes)
{
    using namespace hostile_detail;
    std::vector<std::uint8_t> out = start(columns, rows, columns, rows, 1);
    coding(out, 2, 6, 0);
    put16(out, 0xFF5F);
    put16(out, 2 + 7 * changes);
    for (std::uint32_t e = 0; e < changes; ++e) {
        out.insert(out.end(), {0, 0});  // from the first resolution and component
        put16(out, e + 1 < changes ? 1 : 2);
        out.insert(out.end(), {1, 1, static_cast<std::uint8_t>(2 + e % 3)});
    }
    tile_part(out, 0, std::vector<std::uint8_t>(std::size_t{columns} * rows * 2, 0));
    put16(out, 0xFFD9);
    return out;
}

// `components` components of one sample in each of `tiles` tiles of one sample, in 33 resolutions
// (32 decomposition levels) of one precinct each: a packet of one zero byte for each resolution of
// each component of each tile. 16,384 components in two tiles make about 1 MB.
inline std::vector<std::uint8_t> jpeg2000_many_resolutions(std::uint32_t components, std::uint32_t tiles)
{
    using namespace hostile_detail;
    constexpr std::uint32_t kLevels = 32;
    std::vector<std::uint8_t> out = start(tiles, 1, 1, 1, components);
    put16(out, 0xFF52);
    put16(out, 12);
    out.insert(out.end(), {0, 0});
    put16(out, 1);
    out.insert(out.end(), {0, kLevels, 4, 4, 0, 1});
    // No quantization, two guard bits, exponents for 8 bits: LL 8, HL and LH 9, HH 10.
    put16(out, 0xFF5C);
    put16(out, 3 + 3 * kLevels + 1);
    out.insert(out.end(), {0x40, 8 << 3});
    for (std::uint32_t level = 0; level < kLevels; ++level)
        out.insert(out.end(), {9 << 3, 9 << 3, 10 << 3});
    const std::vector<std::uint8_t> packets(std::size_t{components} * (kLevels + 1), 0);
    for (std::uint32_t t = 0; t < tiles; ++t)
        tile_part(out, t, packets);
    put16(out, 0xFFD9);
    return out;
}

// 16,384 components sampled every 255 samples across and down in a picture of 257 x 255 tiles
// of one sample: two tiles hold a sample of every component (an empty packet each), the other
// 65,533 tiles none. About 1 MB.
inline std::vector<std::uint8_t> jpeg2000_components_without_samples()
{
    using namespace hostile_detail;
    constexpr std::uint32_t kComponents = 16384;
    constexpr std::uint32_t kAcross = 257, kDown = 255;
    std::vector<std::uint8_t> out = start(kAcross, kDown, 1, 1, kComponents, 255);
    coding(out, 1);
    const std::vector<std::uint8_t> packets(kComponents, 0);
    for (std::uint32_t t = 0; t < kAcross * kDown; ++t) {
        const bool samples = t / kAcross == 0 && t % kAcross % 255 == 0;
        tile_part(out, t, samples ? packets : std::vector<std::uint8_t>{});
    }
    put16(out, 0xFFD9);
    return out;
}

}  // namespace test_support
