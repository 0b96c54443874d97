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

// SOC and SIZ: a picture of width x height samples in tiles of tile_width x tile_height, with
// `components` components of 8 bits, each sampled every `step` samples across and down.
inline std::vector<std::uint8_t> start(std::uint32_t width, std::uint32_t height, std::uint32_t tile_width,
                                       std::uint32_t tile_height, std::uint32_t components, std::uint8_t step = 1)
{
    std::vector<std::uint8_t> out;
    put16(out, 0xFF4F);
    put16(out, 0xFF51);
    put16(out, 38 + 3 * components);
    put16(out, 0);
    for (const std::uint32_t value : {width, height, 0u, 0u, tile_width, tile_height, 0u, 0u})
        put32(out, value);
    put16(out, components);
    for (std::uint32_t c = 0; c < components; ++c)
        out.insert(out.end(), {7, step, step});
    return out;
}

// A picture `width` samples wide and one high in tiles of one sample.
inline std::vector<std::uint8_t> start(std::uint32_t width, std::uint32_t components)
{
    return start(width, 1, 1, 1, components);
}

// Packet header bits as a packet header holds them: a byte after 0xFF takes seven, and the last
// byte is filled with zeros.
class HeaderBits {
public:
    void put(std::uint32_t bit, std::uint32_t count = 1)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (left_ == 0) {
                bytes_.push_back(0);
                left_ = bytes_.size() > 1 && bytes_[bytes_.size() - 2] == 0xFF ? 7 : 8;
            }
            --left_;
            bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << left_));
        }
    }
    std::vector<std::uint8_t> bytes()
    {
        left_ = 0;
        return bytes_;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t left_ = 0;
};

// COD and QCD: layer-resolution order, no colour transform, no decomposition, code-blocks of
// 2^block_exponent samples square, precincts of 2^precinct_exponent (15: the default, one per
// tile), the reversible filter without quantization and two guard bits.
inline void coding(std::vector<std::uint8_t>& out, std::uint32_t layers, std::uint32_t block_exponent = 6,
                   std::uint32_t precinct_exponent = 15)
{
    const bool precincts = precinct_exponent < 15;
    put16(out, 0xFF52);
    put16(out, precincts ? 13 : 12);
    out.push_back(precincts ? 1 : 0);
    out.push_back(0);
    put16(out, layers);
    const auto block = static_cast<std::uint8_t>(block_exponent - 2);
    out.insert(out.end(), {0, 0, block, block, 0, 1});
    if (precincts)
        out.push_back(static_cast<std::uint8_t>(precinct_exponent << 4 | precinct_exponent));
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

// One tile of side x side samples in code-blocks of 4 x 4, one precinct, one layer, whose packet is
// empty, followed by `data_bytes` - 1 zero bytes: a 1 MB stream of a 16,000-sample side declares 16
// million code-blocks.
inline std::vector<std::uint8_t> jpeg2000_small_code_blocks(std::uint32_t side, std::uint32_t data_bytes)
{
    using namespace hostile_detail;
    std::vector<std::uint8_t> out = start(side, side, side, side, 1);
    coding(out, 1, 2);
    tile_part(out, 0, std::vector<std::uint8_t>(data_bytes, 0));
    put16(out, 0xFFD9);
    return out;
}

// One tile of `samples` x 1024 samples in precincts of one sample, each with one code-block in one
// layer: the packets are all empty (one zero byte each), or each includes its code-block with one
// coding pass and a body of no bytes (one byte each), so every precinct's code-block is set up.
inline std::vector<std::uint8_t> jpeg2000_one_sample_precincts(std::uint32_t columns, bool included)
{
    using namespace hostile_detail;
    std::vector<std::uint8_t> out = start(columns, 1024, columns, 1024, 1);
    coding(out, 1, 6, 0);
    // Not empty (1), included (1), no bit-plane empty (1), one pass (0), Lblock kept (0), length 0 (000).
    tile_part(out, 0, std::vector<std::uint8_t>(std::size_t{columns} * 1024, included ? 0xE0 : 0x00));
    put16(out, 0xFFD9);
    return out;
}

// One tile of side x side samples in code-blocks of 4 x 4 (side / 4 a power of two) and one
// precinct, in `layers` layers. The first packet includes the first code-block with one coding pass
// and no bytes; every later one says it is not empty and includes nothing, which its tag trees tell
// in a few bits while the reading visits every code-block of the sub-band.
inline std::vector<std::uint8_t> jpeg2000_live_sub_band(std::uint32_t side, std::uint32_t layers)
{
    using namespace hostile_detail;
    std::uint32_t levels = 1;  // of the tag trees, the root's included
    while ((1u << (levels - 1)) < side / 4)
        ++levels;
    std::vector<std::uint8_t> out = start(side, side, side, side, 1);
    coding(out, layers, 2);
    std::vector<std::uint8_t> data;
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
        HeaderBits bits;
        bits.put(1);  // not empty
        if (layer == 0) {
            bits.put(1, levels);  // the first code-block included: every node of its path 0
            bits.put(1, levels);  // no bit-plane empty
            bits.put(0, 5);       // one pass, Lblock kept, length 0
        } else {
            bits.put(0);  // the first code-block: nothing in this layer
        }
        bits.put(0, 3 * (levels - 1));  // the other nodes beside its path: not yet
        const std::vector<std::uint8_t> header = bits.bytes();
        data.insert(data.end(), header.begin(), header.end());
    }
    tile_part(out, 0, data);
    put16(out, 0xFFD9);
    return out;
}

namespace hostile_detail {

// `components` components, each sampled every `step` samples across and down, in a picture
// `tiles` samples wide and one high cut into tiles of one sample, each tile holding `data`.
inline std::vector<std::uint8_t> one_sample_tiles(std::uint32_t components, std::uint32_t tiles, std::uint8_t step,
                                                  const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> out = start(tiles, 1, 1, 1, components, step);
    coding(out, 1);
    for (std::uint32_t t = 0; t < tiles; ++t)
        tile_part(out, t, data);
    put16(out, 0xFFD9);
    return out;
}

}  // namespace hostile_detail

// `components` components, each sampled every `step` samples, in `tiles` tiles of one sample
// whose tile-parts hold nothing: every tile is there, and a decoder sets up each component of
// each one. 3 components in 65,535 tiles make about 918 KB; 1,024 in 1,000 about 17 KB; 16,384
// in 1,000 about 63 KB.
inline std::vector<std::uint8_t> jpeg2000_empty_tiles(std::uint32_t components, std::uint32_t tiles,
                                                      std::uint8_t step = 1)
{
    return hostile_detail::one_sample_tiles(components, tiles, step, {});
}

// As jpeg2000_empty_tiles, but each tile holds an empty packet for each component and then
// `padding` zero bytes: a legal stream of blank samples, as long as the padding makes it.
inline std::vector<std::uint8_t> jpeg2000_blank_tiles(std::uint32_t components, std::uint32_t tiles,
                                                      std::uint32_t padding = 0)
{
    return hostile_detail::one_sample_tiles(components, tiles, 1,
                                            std::vector<std::uint8_t>(components + padding, 0));
}

// A code stream in a JP2 file whose header boxes agree with its SIZ segment: 8-bit samples, sRGB
// for three components or more, grey otherwise.
inline std::vector<std::uint8_t> jpeg2000_in_jp2(const std::vector<std::uint8_t>& code_stream)
{
    using namespace hostile_detail;
    // Xsiz, Ysiz and Csiz after SOC, the SIZ marker, its length and Rsiz.
    const auto field32 = [&](std::uint32_t at) {
        return std::uint32_t{code_stream[at]} << 24 | std::uint32_t{code_stream[at + 1]} << 16 |
               std::uint32_t{code_stream[at + 2]} << 8 | code_stream[at + 3];
    };
    const std::uint32_t components = std::uint32_t{code_stream[40]} << 8 | code_stream[41];
    std::vector<std::uint8_t> out{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    put32(out, 20);
    out.insert(out.end(), {'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    put32(out, 8 + 22 + 15);
    out.insert(out.end(), {'j', 'p', '2', 'h'});
    put32(out, 22);
    out.insert(out.end(), {'i', 'h', 'd', 'r'});
    put32(out, field32(12));
    put32(out, field32(8));
    put16(out, components);
    out.insert(out.end(), {7, 7, 0, 0});  // 8 bits, JPEG 2000 coding, colour space known, no IPR
    put32(out, 15);
    out.insert(out.end(), {'c', 'o', 'l', 'r', 1, 0, 0});
    put32(out, components >= 3 ? 16 : 17);  // sRGB or grey
    put32(out, 8 + static_cast<std::uint32_t>(code_stream.size()));
    out.insert(out.end(), {'j', 'p', '2', 'c'});
    out.insert(out.end(), code_stream.begin(), code_stream.end());
    return out;
}

}  // namespace test_support
