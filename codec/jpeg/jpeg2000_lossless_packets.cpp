// The packet headers of a tile (B.9, B.10): which code-blocks each packet includes, with how many
// coding passes and how many bytes, read through the tag trees of each precinct.

#include "codec/jpeg/jpeg2000_lossless_tile.h"

#include <tuple>

namespace codec::lossless_reading {
namespace {

// Scod bit 0x02 announces an SOP before each packet in the tile data, and bit 0x04 an EPH after
// each packet header, in whichever stream holds that header.
constexpr std::uint16_t kSop = 0xFF91;
constexpr std::uint16_t kEph = 0xFF92;
// Lblock grows by one for each 1 bit a header gives it, so this caps how far a header can push it.
constexpr std::uint32_t kMaxLblock = 32;
// Caps one packet's summed body lengths. Each length read is at most 32 + 7 = 39 bits wide, so
// adding one to a sum under 2^48 cannot wrap 64 bits.
constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1} << 48;

// The pass after the last of the terminated segment holding pass `pass`.
std::uint32_t segment_end(std::uint8_t block_style, std::uint32_t pass)
{
    if (block_style & 0x04)  // every pass terminated
        return pass + 1;
    // Passes 0 to 9 (the first plane's cleanup and three full planes) form one segment. After
    // that, each significance and refinement pair is one segment and each cleanup is its own. For
    // example, pass 11 ends at 12, pass 12 at 13, and pass 13 at 15.
    if (block_style & 0x01) {  // arithmetic coding bypassed after the first four bit-planes
        if (pass < 10)
            return 10;
        const std::uint32_t phase = (pass - 10) % 3;
        return phase < 2 ? pass + 2 - phase : pass + 1;
    }
    // With neither flag, all passes form one segment, so read_block takes every new pass under a
    // single length.
    return UINT32_MAX;
}

// Rounds down: 0 and 1 both give 0, and 5 gives 2.
std::uint32_t floor_log2(std::uint32_t value)
{
    std::uint32_t result = 0;
    while (value >>= 1)
        ++result;
    return result;
}

// The count of new passes. 0 gives 1, and 10 gives 2. Two 1s followed by two bits below 3 give 3
// to 5; then five bits below 31 give 6 to 36; otherwise seven more bits give 37 to 164.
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

// Counts the code-blocks a precinct covers in one sub-band, across and down. Above resolution 0 a
// sub-band is half the resolution's size, so the precinct's side loses one power of two.
std::pair<std::uint64_t, std::uint64_t> TileReader::block_grid(const Resolution& res, const Band& band,
                                                               std::uint32_t resolution, std::uint64_t px,
                                                               std::uint64_t py) const
{
    const std::uint32_t band_shift = resolution > 0 ? 1 : 0;
    const std::uint32_t pw = res.precinct_w - band_shift;
    const std::uint32_t ph = res.precinct_h - band_shift;
    const std::int64_t start_x = static_cast<std::int64_t>(((res.x0 >> res.precinct_w) + px) << pw);
    const std::int64_t start_y = static_cast<std::int64_t>(((res.y0 >> res.precinct_h) + py) << ph);
    const std::int64_t x0 = std::max(band.x0, start_x);
    const std::int64_t y0 = std::max(band.y0, start_y);
    const std::int64_t x1 = std::min(band.x1, start_x + (std::int64_t{1} << pw));
    const std::int64_t y1 = std::min(band.y1, start_y + (std::int64_t{1} << ph));
    // A precinct lying beside the sub-band, or an empty sub-band, holds no code-blocks.
    if (x1 <= x0 || y1 <= y0)
        return {0, 0};
    // Counts whole blocks, from the one holding x0 to the one holding x1 - 1. With x0 = 3, x1 = 64
    // and 32-wide blocks, this gives 2 - 0 = 2 across.
    return {static_cast<std::uint64_t>(ceil_shift_signed(x1, res.block_w) - (x0 >> res.block_w)),
            static_cast<std::uint64_t>(ceil_shift_signed(y1, res.block_h) - (y0 >> res.block_h))};
}

// Lays out a precinct the same way on every call. Each sub-band it reaches takes its code-blocks,
// then the nodes of its two tag trees, each placed right after the previous ones from the
// precinct's first block and node. make_precinct sizes the pools from these totals, and
// read_header and lossless find the same places again.
PrecinctBands TileReader::bands_of(std::uint32_t component, std::uint32_t resolution,
                                  std::uint64_t precinct) const
{
    const Resolution& res = this->resolution(component, resolution);
    const PrecinctState& state = precincts_[res.first_precinct + precinct];
    const std::uint64_t px = precinct % res.precincts_across;
    const std::uint64_t py = precinct / res.precincts_across;
    PrecinctBands result;
    for (std::uint32_t b = resolution == 0 ? 0 : 1; b <= (resolution == 0 ? 0u : 3u); ++b) {
        spend();
        const Band band = this->band(components_[component], resolution, b);
        const auto [across, down] = block_grid(res, band, resolution, px, py);
        if (across == 0 || down == 0)
            continue;
        require(across <= UINT32_MAX && down <= UINT32_MAX && across * down <= UINT32_MAX);
        BandOfPrecinct& blocks = result.bands[result.count++];
        blocks.first_block = state.first_block + result.blocks;
        blocks.magnitude_planes = band.magnitude_planes;
        const auto width = static_cast<std::uint32_t>(across);
        const auto height = static_cast<std::uint32_t>(down);
        blocks.inclusion = TagTree(width, height, state.first_node + result.nodes);
        result.nodes += blocks.inclusion.nodes();
        blocks.zero_planes = TagTree(width, height, state.first_node + result.nodes);
        result.nodes += blocks.zero_planes.nodes();
        result.blocks += across * down;
    }
    return result;
}

void TileReader::make_precinct(const PacketId& id)
{
    const Resolution& res = resolution(id.component, id.resolution);
    PrecinctState& precinct = precincts_[id.index];
    require(blocks_.size() <= UINT32_MAX && tag_nodes_.size() <= UINT32_MAX);
    precinct.made = true;
    // The first block and node are set before bands_of, which counts onward from them.
    precinct.first_block = static_cast<std::uint32_t>(blocks_.size());
    precinct.first_node = static_cast<std::uint32_t>(tag_nodes_.size());
    const PrecinctBands bands = bands_of(id.component, id.resolution, id.index - res.first_precinct);
    // More code-blocks than the headers can include: the tile cannot be whole.
    require(bands.blocks <= blocks_left_);
    // blocks_left_ falls with each precinct set up, so all precincts together stay within the
    // tile's limit.
    blocks_left_ -= bands.blocks;
    blocks_.resize(blocks_.size() + bands.blocks);
    tag_nodes_.resize(tag_nodes_.size() + bands.nodes);
}

std::uint64_t TileReader::read_block(PacketBits& bits, const BandOfPrecinct& band, CodeBlock& block,
                                     std::uint32_t x, std::uint32_t y, std::uint8_t block_style)
{
    // The zero bit-planes are coded only at a block's first inclusion, read to the end of its own
    // tag tree.
    if (!block.included) {
        block.zero_planes = static_cast<std::uint16_t>(band.zero_planes.value(bits, tag_nodes_, x, y));
        block.included = true;
    }
    std::uint32_t passes = coding_passes(bits);
    // Each 1 bit raises Lblock for this packet and every later one; a 0 ends the run.
    while (bits.bit())
        require(++block.lblock <= kMaxLblock);
    std::uint32_t pass = block.passes;
    // Caps the passes over all layers before the sum is narrowed to 16 bits.
    require(block.passes + passes <= 3 * kMaxBitPlanes);
    block.passes = static_cast<std::uint16_t>(block.passes + passes);
    std::uint64_t body = 0;
    while (passes > 0) {
        // Reads one length per run of passes up to a segment's end. With bypass, 5 new passes from
        // pass 8 split into 2, 2 and 1, read with Lblock + 1, Lblock + 1 and Lblock bits.
        const std::uint32_t in_segment = std::min(passes, segment_end(block_style, pass) - pass);
        body += bits.bits(block.lblock + floor_log2(in_segment));
        pass += in_segment;
        passes -= in_segment;
    }
    return body;
}

std::uint64_t TileReader::read_header(PacketBits& bits, const PacketId& id, std::uint32_t layer)
{
    // A zero first bit is an empty packet: no code-block and no body bytes.
    if (!bits.bit()) {
        bits.align();
        return 0;
    }
    // A precinct is set up at its first non-empty packet, so one whose packets are all empty takes
    // no blocks or nodes.
    if (!precincts_[id.index].made)
        make_precinct(id);
    const Resolution& res = resolution(id.component, id.resolution);
    const PrecinctBands precinct = bands_of(id.component, id.resolution, id.index - res.first_precinct);
    const std::uint8_t block_style = components_[id.component].block_style;
    // A block enters in this layer when its inclusion value, the first layer that includes it, is
    // below layer + 1.
    const std::uint32_t threshold = layer + 1;
    // Greater-than makes the standard heap a min-heap, so the smallest (y, x) comes out first.
    const auto later = [](const Visit& a, const Visit& b) { return std::tie(a.y, a.x) > std::tie(b.y, b.x); };
    std::uint64_t body = 0;
    for (std::uint32_t b = 0; b < precinct.count; ++b) {
        const BandOfPrecinct& band = precinct.bands[b];
        const TagTree& tree = band.inclusion;
        const auto starts = tree.starts();
        // The code-blocks in raster order, as the header codes them, reached down the inclusion tree:
        // a node whose value is not below the threshold stands for every code-block beneath it, none
        // of which takes a bit, so the visits follow the bits read and not the sub-band's size.
        visits_.assign(1, Visit{0, 0, 0, tree.levels() - 1});
        while (!visits_.empty()) {
            std::pop_heap(visits_.begin(), visits_.end(), later);
            const Visit visit = visits_.back();
            visits_.pop_back();
            spend();
            TagNode& node = tag_nodes_[tree.node(starts, visit.level, visit.x, visit.y)];
            if (visit.level == 0) {
                // An included code-block has a bit of its own in each layer instead of its leaf.
                CodeBlock& block = blocks_[band.first_block + std::size_t{visit.y} * tree.width() + visit.x];
                if (block.included ? bits.bit() != 0 : node.below(bits, visit.parent_low, threshold)) {
                    body += read_block(bits, band, block, visit.x, visit.y, block_style);
                    // Keeps the running sum far from wrapping, since each read_block adds at most
                    // 2^39.
                    require(body <= kMaxBodyBytes);
                }
                continue;
            }
            // A node not below the threshold ends the walk beneath it. Otherwise each child is
            // pushed with this node's low as its parent_low.
            if (!node.below(bits, visit.parent_low, threshold))
                continue;
            // Coordinates count leaves, and a node's children lie half its side to the right and
            // below. Those past the tree's width or height are skipped: a level-2 node at x 0 has
            // children at x 0 and 2, but in a 2-wide tree only at 0.
            const std::uint32_t half = 1u << (visit.level - 1);
            for (const std::uint32_t dy : {0u, half})
                for (const std::uint32_t dx : {0u, half})
                    if (visit.x + dx < tree.width() && visit.y + dy < tree.height()) {
                        visits_.push_back({visit.y + dy, visit.x + dx, node.low(), visit.level - 1});
                        std::push_heap(visits_.begin(), visits_.end(), later);
                    }
        }
    }
    // Each packet header ends on a byte boundary.
    bits.align();
    return body;
}

void TileReader::read_packet(const PacketId& id, std::uint32_t layer)
{
    // With packed headers, only the bodies come from data_. Otherwise header and body both read
    // from data_, the body following its header.
    PacketBits& headers = tile_.packed_headers ? packed_ : data_;
    // SOP stays in the tile data even when the headers are packed.
    if (coding_.scod & 0x02) {
        // Announced, an SOP leads every packet: a walk that passed over a missing one would
        // drift through the bodies as decoders do and realign only at the end.
        require(data_.skip_marker(kSop) && data_.remaining() >= 4);
        data_.seek(data_.position() + 4);  // Lsop and Nsop
    }
    const std::uint64_t body = read_header(headers, id, layer);
    if (coding_.scod & 0x04)
        require(headers.skip_marker(kEph));
    // Checked before the cast and seek, so a body longer than the tile data ends the reading
    // instead.
    require(body <= data_.remaining());
    data_.seek(data_.position() + static_cast<std::size_t>(body));
}

}  // namespace codec::lossless_reading
