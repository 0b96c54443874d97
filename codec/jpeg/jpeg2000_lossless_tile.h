#pragma once
// One tile of a JPEG 2000 code stream as the lossless reading sees it: its components'
// resolutions, sub-bands and precincts, the order of its packets, and the code-blocks and tag
// trees its packet headers fill in.

#include "codec/jpeg/jpeg2000_lossless_reading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace codec::lossless_reading {

// Reads the packet headers of a stream one bit at a time; a byte after 0xFF has its first bit stuffed.
class PacketBits {
public:
    PacketBits(std::span<const std::uint8_t> data, std::size_t position) : data_(data), position_(position) {}

    std::uint32_t bit()
    {
        if (left_ == 0) {
            require(position_ < data_.size());
            current_ = data_[position_++];
            left_ = after_ff_ ? 7 : 8;
            after_ff_ = current_ == 0xFF;
        }
        --left_;
        return (current_ >> left_) & 1u;
    }

    std::uint64_t bits(std::uint32_t count)
    {
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }

    // Ends a packet header: to the next byte, past the one stuffed after a last 0xFF.
    void align()
    {
        left_ = 0;
        if (after_ff_) {
            require(position_ < data_.size());
            ++position_;
            after_ff_ = false;
        }
    }

    std::size_t position() const { return position_; }
    void seek(std::size_t position)
    {
        require(position <= data_.size());
        position_ = position;
    }
    // The next two bytes, if they are the given marker, are passed over.
    bool skip_marker(std::uint16_t marker)
    {
        if (data_.size() - position_ < 2 || data_[position_] != (marker >> 8) ||
            data_[position_ + 1] != (marker & 0xFF))
            return false;
        position_ += 2;
        return true;
    }
    std::size_t remaining() const { return data_.size() - position_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    std::uint8_t current_ = 0;
    std::uint32_t left_ = 0;
    bool after_ff_ = false;
};

// The nodes of a tile's tag trees, all in one pool: a tile has many small trees.
class TagNode {
public:
    // The lower bound of the value; the value once known.
    std::uint32_t low() const { return state_ & ~kKnown; }

    // Decodes the node as far as threshold, its parent's lower bound first; true when its value is
    // below it. Where it is not, no leaf beneath it has a value below it.
    bool below(PacketBits& bits, std::uint32_t parent_low, std::uint32_t threshold)
    {
        if (low() < parent_low)
            state_ = (state_ & kKnown) | parent_low;
        while ((state_ & kKnown) == 0 && state_ < threshold) {
            if (bits.bit())
                state_ |= kKnown;
            else
                ++state_;
        }
        return low() < threshold;
    }

private:
    // Thresholds stay below 2^17 (layers, bit-planes), so the top bit is free.
    static constexpr std::uint32_t kKnown = 0x80000000u;
    std::uint32_t state_ = 0;
};

// A tag tree over a grid of code-blocks, its levels one after another in the pool from `offset`,
// leaves first. Level k has a node for each 2^k x 2^k code-blocks.
class TagTree {
public:
    // A grid of code-blocks up to 2^32 a side halves to one node in this many levels.
    static constexpr std::uint32_t kMaxTreeLevels = 33;

    TagTree() = default;
    TagTree(std::uint32_t width, std::uint32_t height, std::size_t offset)
        : width_(width), height_(height), offset_(static_cast<std::uint32_t>(offset))
    {
        require(offset <= UINT32_MAX);
    }

    std::size_t nodes() const
    {
        std::size_t count = 0;
        for (std::uint32_t k = 0, levels_count = levels(); k < levels_count; ++k)
            count += std::size_t{level_width(k)} * level_height(k);
        return count;
    }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // Down to a single root node.
    std::uint32_t levels() const
    {
        std::uint32_t count = 1;
        while (level_width(count - 1) > 1 || level_height(count - 1) > 1)
            ++count;
        return count;
    }
    // Where each level's nodes start in the pool.
    std::array<std::size_t, kMaxTreeLevels> starts() const
    {
        std::array<std::size_t, kMaxTreeLevels> result;  // the first levels() set
        std::size_t start = offset_;
        for (std::uint32_t k = 0, count = levels(); k < count; ++k) {
            result[k] = start;
            start += std::size_t{level_width(k)} * level_height(k);
        }
        return result;
    }
    // The node of level k above the code-block at (x, y).
    std::size_t node(const std::array<std::size_t, kMaxTreeLevels>& starts, std::uint32_t k, std::uint32_t x,
                     std::uint32_t y) const
    {
        return starts[k] + std::size_t{y >> k} * level_width(k) + (x >> k);
    }

    // Decodes the leaf at (x, y) as far as threshold, from the root down; true when its value is
    // below it.
    bool below(PacketBits& bits, std::vector<TagNode>& pool, std::uint32_t x, std::uint32_t y,
               std::uint32_t threshold) const
    {
        const auto level_starts = starts();
        std::uint32_t low = 0;
        bool result = false;
        for (std::uint32_t k = levels(); k-- > 0;) {
            TagNode& at = pool[node(level_starts, k, x, y)];
            result = at.below(bits, low, threshold);
            low = at.low();
        }
        return result;
    }

    // The leaf's whole value.
    std::uint32_t value(PacketBits& bits, std::vector<TagNode>& pool, std::uint32_t x, std::uint32_t y) const
    {
        require(below(bits, pool, x, y, kMaxBitPlanes + 1));
        return pool[offset_ + std::size_t{y} * width_ + x].low();
    }

private:
    std::uint32_t level_width(std::uint32_t k) const { return static_cast<std::uint32_t>(ceil_shift(width_, k)); }
    std::uint32_t level_height(std::uint32_t k) const { return static_cast<std::uint32_t>(ceil_shift(height_, k)); }

    std::uint32_t width_ = 0, height_ = 0;
    std::uint32_t offset_ = 0;
};

struct CodeBlock {
    std::uint16_t passes = 0;
    std::uint16_t zero_planes = 0;
    std::uint8_t lblock = 3;
    bool included = false;
};

// A sub-band's code-blocks within one precinct, in the tile's pool of code-blocks from first_block.
struct BandOfPrecinct {
    std::size_t first_block = 0;
    std::uint32_t magnitude_planes = 0;
    TagTree inclusion, zero_planes;
};

// The sub-bands of a precinct that have code-blocks in it: only these take bits in its packets.
struct PrecinctBands {
    std::array<BandOfPrecinct, 3> bands;
    std::uint32_t count = 0;
    std::size_t blocks = 0, nodes = 0;  // in all of them
};

// Where a packet's code-blocks wait to be visited: the tag-tree node at `level` whose first
// code-block is at (x, y), with its parent's lower bound.
struct Visit {
    std::uint32_t y = 0, x = 0;
    std::uint32_t parent_low = 0;
    std::uint32_t level = 0;
};

struct Band {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t magnitude_planes = 0;
};

// A resolution of a component in the tile; its sub-bands are worked out from the component when
// wanted, so that thousands of resolutions set up nothing more.
struct Resolution {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t precincts_across = 0, precincts_down = 0;
    std::uint32_t first_precinct = 0;            // index of its first precinct among the tile's
    std::uint8_t precinct_w = 0, precinct_h = 0;  // exponents
    std::uint8_t block_w = 0, block_h = 0;        // exponents, bounded by the precinct's
    std::uint64_t precincts() const { return std::uint64_t{precincts_across} * precincts_down; }
};

// A component with samples in the tile; one without has no packets in it and no entry.
struct TileComponent {
    std::uint32_t index = 0;  // among the image's
    std::uint32_t levels = 0;
    std::uint8_t block_style = 0;
    std::uint32_t dx = 1, dy = 1;
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its samples in the tile
    const Quantization* quantization = nullptr;
    std::uint32_t shift = 0;             // of the region of interest
    std::uint32_t first_resolution = 0;  // among the tile's, levels + 1 of them
};

// What the tile's packets have said of a precinct: how many of its packets are read, and where
// its code-blocks and tag-tree nodes start in the tile's pools once a packet first says it is not
// empty.
struct PrecinctState {
    std::uint32_t first_block = 0;
    std::uint32_t first_node = 0;
    std::uint16_t layers = 0;
    bool made = false;
};

// A packet: its precinct among the tile's, the component's entry and the resolution.
struct PacketId {
    std::uint32_t index;
    std::uint32_t component;
    std::uint32_t resolution;
};

// Where a position-driven order stands in one resolution of one component: its next precinct and
// where that starts on the reference grid.
struct PositionCursor {
    std::uint64_t y = 0, x = 0;
    std::uint32_t component = 0, resolution = 0;
    std::uint32_t px = 0, py = 0;  // the precinct across and down
};

// The room a tile's reading takes, kept from tile to tile: tens of thousands of components or
// precincts in each of several tiles set it up once.
struct TileWork {
    std::vector<TileComponent> components;
    std::vector<Resolution> resolutions;
    std::vector<PrecinctState> precincts;
    std::vector<PositionCursor> cursors;  // a heap, the first precinct in the order on top
    std::vector<CodeBlock> blocks;
    std::vector<TagNode> tag_nodes;
    std::vector<Visit> visits;  // a heap, the first code-block in raster order on top
};

class TileReader {
public:
    TileReader(const Image& image, const Defaults& main, TileData& tile, std::uint32_t index, TileWork& work,
               Budget& budget)
        : image_(image), main_(main), tile_(tile), index_(index), components_(work.components),
          resolutions_(work.resolutions), precincts_(work.precincts), data_(tile.data, 0), packed_(tile.packed, 0),
          cursors_(work.cursors), blocks_(work.blocks), tag_nodes_(work.tag_nodes), visits_(work.visits),
          budget_(budget)
    {
        components_.clear();
        resolutions_.clear();
        precincts_.clear();
        blocks_.clear();
        tag_nodes_.clear();
    }

    // false: a component is coded lossily or a code-block lacks passes; nothing: a code-block is
    // never included.
    std::optional<bool> lossless();

private:
    std::uint64_t header_bytes() const { return tile_.packed_headers ? tile_.packed.size() : tile_.data.size(); }

    // The tile's partition (jpeg2000_lossless_partition.cpp): false where a component is coded
    // lossily.
    bool set_up();
    // The components with samples in the tile, in order: those of each sampling that has any.
    std::vector<std::uint32_t> sampled_components(std::uint64_t tx0, std::uint64_t ty0, std::uint64_t tx1,
                                                  std::uint64_t ty1) const;
    const Resolution& resolution(std::uint32_t component, std::uint32_t r) const
    {
        return resolutions_[components_[component].first_resolution + r];
    }
    // Sub-band b (0 LL, 1 HL, 2 LH, 3 HH) of a resolution of the component.
    Band band(const TileComponent& component, std::uint32_t r, std::uint32_t b) const;
    // Where a precinct's packets fall in the position-driven orders: the reference-grid point that
    // reaches it first.
    std::pair<std::uint64_t, std::uint64_t> precinct_position(std::uint32_t component, std::uint32_t r,
                                                              std::uint32_t px, std::uint32_t py) const;
    // Walks the progressions, reading each packet as it is reached.
    void read_packets();
    // The precincts of the components' entries [first, end) in resolutions [r_first, r_end) in the
    // order of where they start, then by component and resolution, each in layers [0, layer_end).
    void walk_positions(std::uint32_t first, std::uint32_t end, std::uint32_t r_first, std::uint32_t r_end,
                        std::uint32_t layer_end);
    // The packet of a layer of a precinct, as a progression reaches it: read unless read already.
    void reach(std::uint32_t component, std::uint32_t r, std::uint64_t precinct, std::uint32_t layer);
    // One step of the reading, paid from the budget all tiles share.
    void spend(std::uint64_t steps = 1) const;

    // The packets (jpeg2000_lossless_packets.cpp).
    // How many code-blocks across and down the precinct has in a sub-band of its resolution.
    std::pair<std::uint64_t, std::uint64_t> block_grid(const Resolution& res, const Band& band,
                                                       std::uint32_t resolution, std::uint64_t px,
                                                       std::uint64_t py) const;
    // The precinct's sub-bands with their code-blocks and tag trees, in the pools from where the
    // precinct's start.
    PrecinctBands bands_of(std::uint32_t component, std::uint32_t resolution, std::uint64_t precinct) const;
    // The code-blocks and tag trees of a precinct in each of its resolution's sub-bands.
    void make_precinct(const PacketId& id);
    // One packet header (B.10); returns the length of the packet's body.
    std::uint64_t read_header(PacketBits& bits, const PacketId& id, std::uint32_t layer);
    // The rest of a code-block's part of a packet header that includes it, the first time (its
    // zero bit-planes) or again; returns the length of its data.
    std::uint64_t read_block(PacketBits& bits, const BandOfPrecinct& band, CodeBlock& block, std::uint32_t x,
                             std::uint32_t y, std::uint8_t block_style);
    // A packet: its SOP, header and EPH, and its body passed over.
    void read_packet(const PacketId& id, std::uint32_t layer);

    const Image& image_;
    const Defaults& main_;
    TileData& tile_;
    std::uint32_t index_;
    CodingStyle coding_;
    std::span<const Progression> progressions_;
    std::uint64_t tile_x0_ = 0, tile_y0_ = 0;
    std::vector<TileComponent>& components_;
    std::vector<Resolution>& resolutions_;
    std::vector<PrecinctState>& precincts_;
    std::uint64_t packets_left_ = 0;
    // The tile data holds each packet's SOP and body, and its header too unless packed elsewhere.
    PacketBits data_, packed_;
    std::vector<PositionCursor>& cursors_;
    std::vector<CodeBlock>& blocks_;
    std::vector<TagNode>& tag_nodes_;
    std::vector<Visit>& visits_;
    // Code-blocks the tile's packet headers can include: every one takes seven bits or more when it
    // is first included (a bit of each tag tree, one of passes, one of Lblock, three of length).
    std::uint64_t blocks_left_ = 0;
    Budget& budget_;
};

}  // namespace codec::lossless_reading
