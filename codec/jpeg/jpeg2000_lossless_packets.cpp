// The packet headers of a tile (B.9, B.10): which code-blocks each packet includes, with how many
// coding passes and how many bytes, read through the tag trees of each precinct.

#include "codec/jpeg/jpeg2000_lossless_tile.h"

namespace codec::lossless_reading {
namespace {

constexpr std::uint16_t kSop = 0xFF91;
constexpr std::uint16_t kEph = 0xFF92;
constexpr std::uint32_t kMaxLblock = 32;
constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1} << 48;

// The pass after the last of the terminated segment holding pass `pass`.
std::uint32_t segment_end(std::uint8_t block_style, std::uint32_t pass)
{
    if (block_style & 0x04)  // every pass terminated
        return pass + 1;
    if (block_style & 0x01) {  // arithmetic coding bypassed after the first four bit-planes
        if (pass < 10)
            return 10;
        const std::uint32_t phase = (pass - 10) % 3;
        return phase < 2 ? pass + 2 - phase : pass + 1;
    }
    return UINT32_MAX;
}

std::uint32_t floor_log2(std::uint32_t value)
{
    std::uint32_t result = 0;
    while (value >>= 1)
        ++result;
    return result;
}

std::uint32_t coding_passes(PacketBits& bits)
{
    if (!bits.bit())
        return 1;
    if (!bits.bit())
        return 2;
    if (const auto v = bits.bits(2); v < 3)
        return 3 + static_cast<std::uint32_t>(v);
    if (const auto v = bits.bits(5); v < 31)
        return 6 + static_cast<std::uint32_t>(v);
    return 37 + static_cast<std::uint32_t>(bits.bits(7));
}

}  // namespace

void TileReader::make_precinct(const PacketId& id, PrecinctState& precinct)
{
    const Resolution& res = components_[id.component].resolutions[id.resolution];
    const std::uint32_t band_shift = id.resolution > 0 ? 1 : 0;
    const std::uint64_t px = id.precinct % res.precincts_across;
    const std::uint64_t py = id.precinct / res.precincts_across;
    precinct.made = true;
    for (const Band& band : res.bands) {
        const std::uint32_t pw = res.precinct_w - band_shift;
        const std::uint32_t ph = res.precinct_h - band_shift;
        const std::int64_t start_x = static_cast<std::int64_t>(((res.x0 >> res.precinct_w) + px) << pw);
        const std::int64_t start_y = static_cast<std::int64_t>(((res.y0 >> res.precinct_h) + py) << ph);
        const std::int64_t x0 = std::max(band.x0, start_x);
        const std::int64_t y0 = std::max(band.y0, start_y);
        const std::int64_t x1 = std::min(band.x1, start_x + (std::int64_t{1} << pw));
        const std::int64_t y1 = std::min(band.y1, start_y + (std::int64_t{1} << ph));
        BandOfPrecinct& blocks = precinct.bands[precinct.band_count++];
        blocks.magnitude_planes = band.magnitude_planes;
        if (x1 > x0 && y1 > y0) {
            const std::int64_t bw = std::int64_t{1} << res.block_w;
            const std::int64_t bh = std::int64_t{1} << res.block_h;
            const std::uint64_t across = static_cast<std::uint64_t>(ceil_div_signed(x1, bw) - x0 / bw);
            const std::uint64_t down = static_cast<std::uint64_t>(ceil_div_signed(y1, bh) - y0 / bh);
            require(across * down <= budget_.code_blocks);
            budget_.code_blocks -= across * down;
            blocks.blocks_across = static_cast<std::uint32_t>(across);
            blocks.blocks_down = static_cast<std::uint32_t>(down);
            blocks.first_block = blocks_.size();
            blocks_.resize(blocks_.size() + across * down);
            blocks.inclusion = TagTree(blocks.blocks_across, blocks.blocks_down, tag_nodes_);
            blocks.zero_planes = TagTree(blocks.blocks_across, blocks.blocks_down, tag_nodes_);
        }
    }
}

std::uint64_t TileReader::read_header(PacketBits& bits, PrecinctState& precinct, std::uint32_t layer,
                                      std::uint8_t block_style)
{
    std::uint64_t body = 0;
    if (bits.bit()) {
        for (std::uint32_t b = 0; b < precinct.band_count; ++b) {
            BandOfPrecinct& band = precinct.bands[b];
            // A sub-band none of whose code-blocks is in yet is passed over at once when its root
            // says none comes in with this layer: a big one must not cost a visit per code-block.
            if (band.blocks_across > 0 && !band.any_included &&
                !band.inclusion.root_below(bits, tag_nodes_, layer + 1))
                continue;
            for (std::uint32_t y = 0; y < band.blocks_down; ++y)
                for (std::uint32_t x = 0; x < band.blocks_across; ++x) {
                    spend();
                    CodeBlock& block = blocks_[band.first_block + std::size_t{y} * band.blocks_across + x];
                    const bool first = !block.included;
                    const bool included =
                        first ? band.inclusion.below(bits, tag_nodes_, x, y, layer + 1) : bits.bit() != 0;
                    if (!included)
                        continue;
                    if (first) {
                        block.zero_planes = band.zero_planes.value(bits, tag_nodes_, x, y);
                        block.included = true;
                        band.any_included = true;
                    }
                    std::uint32_t passes = coding_passes(bits);
                    while (bits.bit())
                        require(++block.lblock <= kMaxLblock);
                    std::uint32_t pass = block.passes;
                    block.passes += passes;
                    require(block.passes <= 3 * kMaxBitPlanes);
                    while (passes > 0) {
                        const std::uint32_t in_segment = std::min(passes, segment_end(block_style, pass) - pass);
                        body += bits.bits(block.lblock + floor_log2(in_segment));
                        require(body <= kMaxBodyBytes);
                        pass += in_segment;
                        passes -= in_segment;
                    }
                }
        }
    }
    bits.align();
    return body;
}

void TileReader::read_packets(const std::vector<PacketId>& order)
{
    const bool packed = tile_.packed_headers;
    const bool sop = coding_.scod & 0x02;
    const bool eph = coding_.scod & 0x04;
    // The tile data holds each packet's SOP and body, and its header too unless packed elsewhere.
    PacketBits data(tile_.data, 0);
    PacketBits packed_headers(tile_.packed, 0);
    PacketBits& headers = packed ? packed_headers : data;
    std::vector<std::uint32_t> layer(precincts_.size(), 0);
    for (const PacketId& id : order) {
        const TileComponent& component = components_[id.component];
        const std::size_t index = component.resolutions[id.resolution].first_precinct + id.precinct;
        if (!precincts_[index].made)
            make_precinct(id, precincts_[index]);
        if (sop && data.skip_marker(kSop))
            data.seek(data.position() + 4);  // Lsop and Nsop
        const std::uint64_t body = read_header(headers, precincts_[index], layer[index]++, component.block_style);
        if (eph)
            require(headers.skip_marker(kEph));
        require(body <= data.remaining());
        data.seek(data.position() + static_cast<std::size_t>(body));
    }
    // Bytes no packet takes belong to packets the headers do not show.
    if (packed)
        require(data.remaining() == 0);
}

}  // namespace codec::lossless_reading
