// Whether a JPEG 2000 code stream holds its picture whole, read from its marker segments and
// packet headers (ISO/IEC 15444-1 Annexes A, B and E) without decoding a sample: the reversible
// transform without quantization in every component of every tile, exponents that leave room for
// every bit, and every code-block included with all the coding passes its bit-planes need. Everything here comes from untrusted bytes: what is
// unknown, inconsistent or too large for the limits below gives "cannot tell".

#include "codec/jpeg/jpeg2000.h"

#include "codec/byte_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <tuple>

namespace codec {
namespace {

constexpr std::uint16_t kSoc = 0xFF4F;
constexpr std::uint16_t kSiz = 0xFF51;
constexpr std::uint16_t kCod = 0xFF52;
constexpr std::uint16_t kCoc = 0xFF53;
constexpr std::uint16_t kTlm = 0xFF55;
constexpr std::uint16_t kPlm = 0xFF57;
constexpr std::uint16_t kPlt = 0xFF58;
constexpr std::uint16_t kQcd = 0xFF5C;
constexpr std::uint16_t kQcc = 0xFF5D;
constexpr std::uint16_t kRgn = 0xFF5E;
constexpr std::uint16_t kPoc = 0xFF5F;
constexpr std::uint16_t kPpm = 0xFF60;
constexpr std::uint16_t kPpt = 0xFF61;
constexpr std::uint16_t kCrg = 0xFF63;
constexpr std::uint16_t kCom = 0xFF64;
constexpr std::uint16_t kSot = 0xFF90;
constexpr std::uint16_t kSop = 0xFF91;
constexpr std::uint16_t kEph = 0xFF92;
constexpr std::uint16_t kSod = 0xFF93;
constexpr std::uint16_t kEoc = 0xFFD9;

// Limits against hostile headers; real pictures stay far below them.
constexpr std::uint32_t kMaxComponents = 16384;
constexpr std::uint64_t kMaxTiles = 65535;
constexpr std::uint32_t kMaxLevels = 32;
// Progression changes one header may hold, as decoders take them.
constexpr std::size_t kMaxProgressions = 32;
// Code-blocks set up and visits of code-blocks in packet headers, over all tiles: a few bytes can
// claim a great many, so beyond a floor they grow with the size of the code stream.
constexpr std::uint64_t kCodeBlocksFloor = std::uint64_t{1} << 14;
constexpr std::uint64_t kCodeBlocksPerByte = 16;
constexpr std::uint64_t kVisitsFloor = std::uint64_t{1} << 18;
constexpr std::uint64_t kVisitsPerByte = 256;
constexpr std::uint32_t kMaxBitPlanes = 300;  // magnitude bit-planes, an ROI shift included
constexpr std::uint32_t kMaxLblock = 32;
constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1} << 48;

// Thrown where the reading cannot go on; caught at the one entry point, which then cannot tell.

struct CannotTell {};

void require(bool condition)
{
    if (!condition)
        throw CannotTell{};
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }
std::uint64_t ceil_shift(std::uint64_t a, std::uint32_t shift) { return ceil_div(a, std::uint64_t{1} << shift); }
std::int64_t ceil_div_signed(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// A marker segment's body, after its length.
ByteCursor segment_body(ByteCursor& in)
{
    std::uint16_t length = 0;
    require(in.read_be16(length) && length >= 2);
    auto body = in.sub(length - 2u);
    require(body.has_value());
    return *body;
}

std::uint8_t u8(ByteCursor& in)
{
    std::uint8_t value = 0;
    require(in.read_u8(value));
    return value;
}
std::uint16_t be16(ByteCursor& in)
{
    std::uint16_t value = 0;
    require(in.read_be16(value));
    return value;
}
std::uint32_t be32(ByteCursor& in)
{
    std::uint32_t value = 0;
    require(in.read_be32(value));
    return value;
}

struct Image {
    std::uint32_t x1 = 0, y1 = 0, x0 = 0, y0 = 0;                  // Xsiz, Ysiz, XOsiz, YOsiz
    std::uint32_t tile_w = 0, tile_h = 0, tile_x0 = 0, tile_y0 = 0;  // XTsiz, YTsiz, XTOsiz, YTOsiz
    std::vector<std::array<std::uint8_t, 2>> sampling;              // XRsiz, YRsiz per component
    std::vector<std::uint32_t> depth;                               // bits per sample, per component
    std::uint64_t tiles_across = 0, tiles_down = 0;
    bool wide_component_index() const { return sampling.size() > 256; }
};

// The coding style of a component (COD's SPcod or COC's SPcoc).
struct ComponentStyle {
    std::uint32_t levels = 0;
    std::uint32_t block_w = 0, block_h = 0;  // exponents, 2 added
    std::uint8_t block_style = 0;
    std::uint8_t transform = 0;
    std::array<std::uint8_t, kMaxLevels + 1> precinct_w{}, precinct_h{};  // exponents per resolution
};

struct CodingStyle {
    std::uint8_t scod = 0;
    std::uint8_t order = 0;
    std::uint32_t layers = 0;
};

struct Quantization {
    std::uint8_t style = 0;
    std::uint32_t guard = 0;
    std::vector<std::uint32_t> exponents;  // per sub-band
};

struct Progression {
    std::uint32_t res_start = 0, comp_start = 0, layer_end = 0, res_end = 0, comp_end = 0;
    std::uint8_t order = 0;
};

// What the main header or a tile's first tile-part header sets. Only the components a header
// names have an entry: a stream may declare thousands of components and tiles.
struct Defaults {
    std::optional<CodingStyle> coding;
    std::optional<ComponentStyle> component;
    std::map<std::uint32_t, ComponentStyle> per_component;
    std::optional<Quantization> quantization;
    std::map<std::uint32_t, Quantization> per_component_quantization;
    std::map<std::uint32_t, std::uint32_t> roi_shift;
    std::vector<Progression> progressions;
};

template <typename T>
const T* entry(const std::map<std::uint32_t, T>& per_component, std::uint32_t component)
{
    const auto found = per_component.find(component);
    return found == per_component.end() ? nullptr : &found->second;
}

std::uint32_t component_index(ByteCursor& in, const Image& image)
{
    const std::uint32_t index = image.wide_component_index() ? be16(in) : u8(in);
    require(index < image.sampling.size());
    return index;
}

Image read_siz(ByteCursor in)
{
    Image image;
    be16(in);  // Rsiz: the markers and values below decide what is known
    image.x1 = be32(in);
    image.y1 = be32(in);
    image.x0 = be32(in);
    image.y0 = be32(in);
    image.tile_w = be32(in);
    image.tile_h = be32(in);
    image.tile_x0 = be32(in);
    image.tile_y0 = be32(in);
    const std::uint16_t components = be16(in);
    require(components >= 1 && components <= kMaxComponents && in.remaining() == 3u * components);
    for (std::uint16_t c = 0; c < components; ++c) {
        image.depth.push_back((u8(in) & 0x7Fu) + 1u);  // the sign bit aside
        const std::uint8_t dx = u8(in);
        const std::uint8_t dy = u8(in);
        require(dx >= 1 && dy >= 1);
        image.sampling.push_back({dx, dy});
    }
    require(image.x1 > image.x0 && image.y1 > image.y0 && image.tile_w > 0 && image.tile_h > 0);
    require(image.tile_x0 <= image.x0 && image.tile_y0 <= image.y0);
    require(std::uint64_t{image.tile_x0} + image.tile_w > image.x0 &&
            std::uint64_t{image.tile_y0} + image.tile_h > image.y0);
    image.tiles_across = ceil_div(image.x1 - image.tile_x0, image.tile_w);
    image.tiles_down = ceil_div(image.y1 - image.tile_y0, image.tile_h);
    require(image.tiles_across <= kMaxTiles && image.tiles_down <= kMaxTiles &&
            image.tiles_across * image.tiles_down <= kMaxTiles);
    return image;
}

// SPcod / SPcoc: levels, code-block size and style, transform, precinct sizes when announced.
ComponentStyle read_component_style(ByteCursor& in, bool precincts)
{
    ComponentStyle style;
    style.levels = u8(in);
    style.block_w = u8(in) + 2u;
    style.block_h = u8(in) + 2u;
    style.block_style = u8(in);
    style.transform = u8(in);
    require(style.levels <= kMaxLevels && style.block_w <= 10 && style.block_h <= 10 &&
            style.block_w + style.block_h <= 12);
    require((style.block_style & 0xC0) == 0 && style.transform <= 1);
    for (std::uint32_t r = 0; r <= style.levels; ++r) {
        std::uint8_t sizes = precincts ? u8(in) : 0xFF;
        style.precinct_w[r] = sizes & 0x0F;
        style.precinct_h[r] = sizes >> 4;
        require(r == 0 || (style.precinct_w[r] > 0 && style.precinct_h[r] > 0));
    }
    require(in.at_end());
    return style;
}

Quantization read_quantization(ByteCursor& in)
{
    Quantization quantization;
    const std::uint8_t sqcd = u8(in);
    quantization.style = sqcd & 0x1F;
    quantization.guard = sqcd >> 5;
    require(quantization.style <= 2);
    while (!in.at_end())
        quantization.exponents.push_back(quantization.style == 0 ? u8(in) >> 3 : be16(in) >> 11u);
    require(!quantization.exponents.empty());
    return quantization;
}

void read_poc(ByteCursor& in, const Image& image, std::vector<Progression>& progressions)
{
    while (!in.at_end()) {
        Progression p;
        p.res_start = u8(in);
        p.comp_start = image.wide_component_index() ? be16(in) : u8(in);
        p.layer_end = be16(in);
        p.res_end = u8(in);
        p.comp_end = image.wide_component_index() ? be16(in) : u8(in);
        if (p.comp_end == 0)
            p.comp_end = image.wide_component_index() ? 16384 : 256;
        p.order = u8(in);
        require(p.order <= 4 && p.res_start < p.res_end && p.comp_start < p.comp_end);
        require(progressions.size() < kMaxProgressions);
        progressions.push_back(p);
    }
}

// One of the segments both headers may hold; false for a marker this does not take.
bool read_default(std::uint16_t marker, ByteCursor body, const Image& image, Defaults& defaults)
{
    switch (marker) {
    case kCod: {
        CodingStyle coding;
        coding.scod = u8(body);
        coding.order = u8(body);
        coding.layers = be16(body);
        const std::uint8_t mct = u8(body);
        require((coding.scod & ~0x07) == 0 && coding.order <= 4 && coding.layers >= 1 && mct <= 1);
        defaults.coding = coding;
        defaults.component = read_component_style(body, coding.scod & 1);
        return true;
    }
    case kCoc: {
        const std::uint32_t c = component_index(body, image);
        const std::uint8_t scoc = u8(body);
        require((scoc & ~0x01) == 0);
        defaults.per_component[c] = read_component_style(body, scoc & 1);
        return true;
    }
    case kQcd: defaults.quantization = read_quantization(body); return true;
    case kQcc: {
        const std::uint32_t c = component_index(body, image);
        defaults.per_component_quantization[c] = read_quantization(body);
        return true;
    }
    case kRgn: {
        const std::uint32_t c = component_index(body, image);
        require(u8(body) == 0);  // the implicit (max-shift) region of interest
        defaults.roi_shift[c] = u8(body);
        require(body.at_end());
        return true;
    }
    case kPoc: read_poc(body, image, defaults.progressions); return true;
    default: return false;
    }
}

// Packed packet headers come in numbered pieces that must follow one another.
void append_packed(ByteCursor body, std::uint32_t& next_index, std::vector<std::uint8_t>& packed)
{
    require(u8(body) == (next_index & 0xFF));
    ++next_index;
    const auto rest = body.rest();
    packed.insert(packed.end(), rest.begin(), rest.end());
}

struct Budget {
    std::uint64_t code_blocks = 0;
    std::uint64_t visits = 0;
};

struct TileData {
    std::uint32_t parts = 0;
    std::uint32_t declared_parts = 0;  // TNsot, 0 when not said
    std::vector<std::uint8_t> data;    // the tile-parts' bodies, in order
    std::vector<std::uint8_t> packed;  // packed packet headers (PPM or PPT), in order
    bool packed_headers = false;
    std::uint32_t next_ppt = 0;
    std::unique_ptr<Defaults> defaults;
};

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
struct TagNode {
    std::uint32_t low = 0;  // lower bound of the value; the value once known
    bool known = false;
};

// A tag tree over a grid of code-blocks, its levels one after another in the pool from `offset`,
// leaves first.
class TagTree {
public:
    TagTree() = default;
    TagTree(std::uint32_t width, std::uint32_t height, std::vector<TagNode>& pool)
        : width_(width), height_(height), offset_(pool.size())
    {
        for (std::uint32_t k = 0; k < levels(); ++k)
            nodes_ += std::size_t{level_width(k)} * level_height(k);
        pool.resize(pool.size() + nodes_);
    }

    // Decodes the root alone as far as threshold, as decoding a leaf starts; true when its value
    // is below it. Where it is not, no leaf's is.
    bool root_below(PacketBits& bits, std::vector<TagNode>& pool, std::uint32_t threshold) const
    {
        TagNode& root = pool[offset_ + nodes_ - 1];
        while (!root.known && root.low < threshold) {
            if (bits.bit())
                root.known = true;
            else
                ++root.low;
        }
        return root.low < threshold;
    }

    // Decodes the leaf at (x, y) as far as threshold; true when its value is below it.
    bool below(PacketBits& bits, std::vector<TagNode>& pool, std::uint32_t x, std::uint32_t y,
               std::uint32_t threshold) const
    {
        std::array<std::size_t, 33> starts{};
        std::size_t start = offset_;
        const std::uint32_t count = levels();
        for (std::uint32_t k = 0; k < count; ++k) {
            starts[k] = start;
            start += std::size_t{level_width(k)} * level_height(k);
        }
        std::uint32_t low = 0;
        TagNode* node = nullptr;
        for (std::uint32_t k = count; k-- > 0;) {
            node = &pool[starts[k] + std::size_t{y >> k} * level_width(k) + (x >> k)];
            node->low = std::max(node->low, low);
            while (!node->known && node->low < threshold) {
                if (bits.bit())
                    node->known = true;
                else
                    ++node->low;
            }
            low = node->low;
        }
        return node->low < threshold;
    }

    // The leaf's whole value.
    std::uint32_t value(PacketBits& bits, std::vector<TagNode>& pool, std::uint32_t x, std::uint32_t y) const
    {
        require(below(bits, pool, x, y, kMaxBitPlanes + 1));
        return pool[offset_ + std::size_t{y} * width_ + x].low;
    }

private:
    std::uint32_t level_width(std::uint32_t k) const { return static_cast<std::uint32_t>(ceil_shift(width_, k)); }
    std::uint32_t level_height(std::uint32_t k) const { return static_cast<std::uint32_t>(ceil_shift(height_, k)); }
    // Down to a single root node.
    std::uint32_t levels() const
    {
        std::uint32_t count = 1;
        while (level_width(count - 1) > 1 || level_height(count - 1) > 1)
            ++count;
        return count;
    }

    std::uint32_t width_ = 0, height_ = 0;
    std::size_t offset_ = 0;
    std::size_t nodes_ = 0;
};

struct CodeBlock {
    bool included = false;
    std::uint32_t lblock = 3;
    std::uint32_t passes = 0;
    std::uint32_t zero_planes = 0;
};

// A sub-band's code-blocks within one precinct, in the tile's pool of code-blocks from first_block.
struct BandOfPrecinct {
    std::uint32_t blocks_across = 0, blocks_down = 0;
    std::uint32_t magnitude_planes = 0;
    std::size_t first_block = 0;
    bool any_included = false;
    TagTree inclusion, zero_planes;
};

struct PrecinctState {
    bool made = false;
    std::uint32_t band_count = 0;
    std::array<BandOfPrecinct, 3> bands;
};

struct Band {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t magnitude_planes = 0;
};

struct Resolution {
    std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t precinct_w = 0, precinct_h = 0;  // exponents
    std::uint32_t block_w = 0, block_h = 0;          // exponents, bounded by the precinct's
    std::uint64_t precincts_across = 0, precincts_down = 0;
    std::vector<Band> bands;
    std::size_t first_precinct = 0;  // index of its first precinct among the tile's
};

struct TileComponent {
    std::uint32_t levels = 0;
    std::uint8_t block_style = 0;
    std::uint32_t dx = 1, dy = 1;
    std::vector<Resolution> resolutions;
};

struct PacketId {
    std::uint32_t component, resolution;
    std::uint64_t precinct;
};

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

class TileReader {
public:
    TileReader(const Image& image, const Defaults& main, TileData& tile, std::uint32_t index, Budget& budget)
        : image_(image), main_(main), tile_(tile), index_(index), budget_(budget)
    {
    }

    std::uint64_t header_bytes() const { return tile_.packed_headers ? tile_.packed.size() : tile_.data.size(); }

    // false: a component is coded lossily or a code-block lacks passes; nothing: a code-block is
    // never included.
    std::optional<bool> lossless()
    {
        if (!set_up())
            return false;
        const std::vector<PacketId> order = packet_order();
        read_packets(order);
        bool left_out = false;
        for (const PrecinctState& precinct : precincts_) {
            for (std::uint32_t b = 0; b < precinct.band_count; ++b) {
                const BandOfPrecinct& band = precinct.bands[b];
                const std::size_t count = std::size_t{band.blocks_across} * band.blocks_down;
                for (std::size_t i = 0; i < count; ++i) {
                    const CodeBlock& block = blocks_[band.first_block + i];
                    if (!block.included) {
                        left_out = true;
                        continue;
                    }
                    require(block.zero_planes < band.magnitude_planes);
                    const std::uint32_t whole = 3 * (band.magnitude_planes - block.zero_planes) - 2;
                    require(block.passes <= whole);
                    if (block.passes < whole)
                        return false;
                }
            }
        }
        // A code-block that no layer includes may hold only zeros, or may have been dropped whole by
        // a rate: the packet headers read the same either way.
        if (left_out)
            return std::nullopt;
        return true;
    }

private:
    // The tile-part's segment for the component, the tile-part's for all, the main header's for the
    // component, the main header's for all.
    template <typename T>
    static const T& most_specific(const T* tile_one, const std::optional<T>& tile_all, const T* main_one,
                                  const std::optional<T>& main_all)
    {
        for (const T* choice : {tile_one, tile_all ? &*tile_all : nullptr, main_one, main_all ? &*main_all : nullptr})
            if (choice)
                return *choice;
        throw CannotTell{};
    }

    bool set_up()
    {
        const Defaults& own = *tile_.defaults;
        require(own.coding || main_.coding);
        coding_ = own.coding ? *own.coding : *main_.coding;
        progressions_ = own.progressions.empty() ? main_.progressions : own.progressions;
        const std::uint64_t p = index_ % image_.tiles_across;
        const std::uint64_t q = index_ / image_.tiles_across;
        const std::uint64_t tx0 = std::max<std::uint64_t>(image_.tile_x0 + p * image_.tile_w, image_.x0);
        const std::uint64_t ty0 = std::max<std::uint64_t>(image_.tile_y0 + q * image_.tile_h, image_.y0);
        const std::uint64_t tx1 = std::min<std::uint64_t>(image_.tile_x0 + (p + 1) * image_.tile_w, image_.x1);
        const std::uint64_t ty1 = std::min<std::uint64_t>(image_.tile_y0 + (q + 1) * image_.tile_h, image_.y1);
        require(tx1 > tx0 && ty1 > ty0);
        tile_x0_ = tx0;
        tile_y0_ = ty0;
        std::size_t precincts = 0;
        components_.reserve(image_.sampling.size());
        for (std::uint32_t c = 0; c < image_.sampling.size(); ++c) {
            const ComponentStyle& style = most_specific(entry(own.per_component, c), own.component,
                                                        entry(main_.per_component, c), main_.component);
            const Quantization& quantization =
                most_specific(entry(own.per_component_quantization, c), own.quantization,
                              entry(main_.per_component_quantization, c), main_.quantization);
            if (style.transform != 1 || quantization.style != 0)
                return false;
            const std::uint32_t* own_shift = entry(own.roi_shift, c);
            const std::uint32_t* main_shift = entry(main_.roi_shift, c);
            const std::uint32_t shift = own_shift ? *own_shift : main_shift ? *main_shift : 0;
            require(quantization.exponents.size() >= 3 * std::size_t{style.levels} + 1);
            TileComponent component;
            component.levels = style.levels;
            component.block_style = style.block_style;
            component.dx = image_.sampling[c][0];
            component.dy = image_.sampling[c][1];
            const std::uint64_t cx0 = ceil_div(tx0, component.dx), cx1 = ceil_div(tx1, component.dx);
            const std::uint64_t cy0 = ceil_div(ty0, component.dy), cy1 = ceil_div(ty1, component.dy);
            // A component without samples in the tile has no packets in it; it costs a step all the same.
            if (cx1 == cx0 || cy1 == cy0) {
                spend();
                components_.push_back(std::move(component));
                continue;
            }
            for (std::uint32_t r = 0; r <= style.levels; ++r) {
                spend();
                Resolution res;
                const std::uint32_t scale = style.levels - r;
                res.x0 = ceil_shift(cx0, scale);
                res.y0 = ceil_shift(cy0, scale);
                res.x1 = ceil_shift(cx1, scale);
                res.y1 = ceil_shift(cy1, scale);
                res.precinct_w = style.precinct_w[r];
                res.precinct_h = style.precinct_h[r];
                const std::uint32_t band_shift = r > 0 ? 1 : 0;
                res.block_w = std::min(style.block_w, res.precinct_w - band_shift);
                res.block_h = std::min(style.block_h, res.precinct_h - band_shift);
                if (res.x1 > res.x0 && res.y1 > res.y0) {
                    res.precincts_across = ceil_shift(res.x1, res.precinct_w) - (res.x0 >> res.precinct_w);
                    res.precincts_down = ceil_shift(res.y1, res.precinct_h) - (res.y0 >> res.precinct_h);
                }
                const std::uint64_t count = res.precincts_across * res.precincts_down;
                // Each precinct has a packet of a byte or more in each layer.
                require(count <= header_bytes() && precincts + count <= header_bytes());
                res.first_precinct = precincts;
                precincts += count;
                // LL alone at the lowest resolution, then HL, LH, HH of decomposition level levels - r + 1.
                const std::uint32_t level = r == 0 ? style.levels : style.levels - r + 1;
                const int first_band = r == 0 ? 0 : 1;
                const int last_band = r == 0 ? 0 : 3;
                for (int b = first_band; b <= last_band; ++b) {
                    const std::int64_t xo = (b == 1 || b == 3) ? 1 : 0;
                    const std::int64_t yo = (b == 2 || b == 3) ? 1 : 0;
                    const std::int64_t half = level > 0 ? std::int64_t{1} << (level - 1) : 0;
                    const std::int64_t step = std::int64_t{1} << level;
                    Band band;
                    band.x0 = ceil_div_signed(static_cast<std::int64_t>(cx0) - half * xo, step);
                    band.y0 = ceil_div_signed(static_cast<std::int64_t>(cy0) - half * yo, step);
                    band.x1 = ceil_div_signed(static_cast<std::int64_t>(cx1) - half * xo, step);
                    band.y1 = ceil_div_signed(static_cast<std::int64_t>(cy1) - half * yo, step);
                    const std::size_t sub_band = r == 0 ? 0 : 3 * std::size_t{r - 1} + static_cast<std::size_t>(b);
                    // Without quantization a sub-band needs the component's bits and its own gain (HL and LH
                    // one bit, HH two): a smaller exponent has had magnitude bits cut off.
                    const std::uint32_t exponent = quantization.exponents[sub_band];
                    const std::uint32_t gain = b == 0 ? 0 : b == 3 ? 2 : 1;
                    require(exponent >= image_.depth[c] + gain);
                    const std::uint32_t planes = quantization.guard + exponent + shift;
                    require(planes >= 1 && planes <= kMaxBitPlanes + 1);
                    band.magnitude_planes = planes - 1;
                    res.bands.push_back(band);
                }
                component.resolutions.push_back(std::move(res));
            }
            components_.push_back(std::move(component));
        }
        precincts_.resize(precincts);
        return true;
    }

    // Where a precinct's packets fall in the position-driven orders: the reference-grid point that
    // reaches it first.
    std::pair<std::uint64_t, std::uint64_t> precinct_position(const TileComponent& component, std::uint32_t r,
                                                              std::uint64_t precinct) const
    {
        const Resolution& res = component.resolutions[r];
        const std::uint32_t scale = component.levels - r;
        const std::uint64_t px = precinct % res.precincts_across;
        const std::uint64_t py = precinct / res.precincts_across;
        // The first precinct starts at the tile's edge when the resolution does not start on the grid.
        const auto place = [&](std::uint64_t first, std::uint32_t size, std::uint64_t index, std::uint64_t tile_start,
                               std::uint32_t sampling) {
            if (index == 0 && (first & ((std::uint64_t{1} << size) - 1)) != 0)
                return tile_start;
            return (((first >> size) + index) << size << scale) * sampling;
        };
        return {place(res.y0, res.precinct_h, py, tile_y0_, component.dy),
                place(res.x0, res.precinct_w, px, tile_x0_, component.dx)};
    }

    std::vector<PacketId> packet_order()
    {
        std::vector<Progression> progressions = progressions_;
        std::uint32_t max_levels = 0;
        for (const auto& component : components_)
            max_levels = std::max(max_levels, component.levels);
        if (progressions.empty())
            progressions.push_back({0, 0, coding_.layers, max_levels + 1,
                                    static_cast<std::uint32_t>(components_.size()), coding_.order});
        // Every packet takes at least a byte of its header stream.
        require(std::uint64_t{coding_.layers} * precincts_.size() <= header_bytes());
        std::vector<PacketId> order;
        std::vector<std::uint32_t> emitted(precincts_.size(), 0);
        // Every step of the walk is paid for: hostile progressions may revisit the same packets.
        const auto emit = [&](std::uint32_t c, std::uint32_t r, std::uint64_t p, std::uint32_t layer) {
            spend();
            const std::size_t index = components_[c].resolutions[r].first_precinct + p;
            if (layer < emitted[index])
                return;
            require(layer == emitted[index]);
            ++emitted[index];
            order.push_back({c, r, p});
        };
        struct Placed {
            std::uint64_t y, x;
            std::uint32_t c, r;
            std::uint64_t p;
        };
        for (const Progression& prog : progressions) {
            const std::uint32_t layer_end = std::min(prog.layer_end, coding_.layers);
            const std::uint32_t comp_end = std::min(prog.comp_end, static_cast<std::uint32_t>(components_.size()));
            const std::uint32_t res_end = std::min(prog.res_end, max_levels + 1);
            const auto has = [&](std::uint32_t c, std::uint32_t r) { return r < components_[c].resolutions.size(); };
            const auto precincts = [&](std::uint32_t c, std::uint32_t r) {
                const Resolution& res = components_[c].resolutions[r];
                return res.precincts_across * res.precincts_down;
            };
            // The position-driven orders: precincts sorted by where they start, then by the rest.
            const auto placed = [&](std::uint32_t c_first, std::uint32_t c_end, std::uint32_t r_first,
                                    std::uint32_t r_end) {
                std::vector<Placed> list;
                for (std::uint32_t c = c_first; c < c_end; ++c)
                    for (std::uint32_t r = r_first; r < r_end; ++r) {
                        spend();
                        if (has(c, r))
                            for (std::uint64_t p = 0; p < precincts(c, r); ++p) {
                                spend();
                                const auto [y, x] = precinct_position(components_[c], r, p);
                                list.push_back({y, x, c, r, p});
                            }
                    }
                return list;
            };
            const auto each_layer = [&](const Placed& at) {
                for (std::uint32_t l = 0; l < layer_end; ++l)
                    emit(at.c, at.r, at.p, l);
            };
            switch (prog.order) {
            case 0:  // layer, resolution, component, position
            case 1:  // resolution, layer, component, position
                for (std::uint32_t outer = 0; outer < (prog.order == 0 ? layer_end : res_end); ++outer)
                    for (std::uint32_t inner = 0; inner < (prog.order == 0 ? res_end : layer_end); ++inner) {
                        spend();
                        const std::uint32_t l = prog.order == 0 ? outer : inner;
                        const std::uint32_t r = prog.order == 0 ? inner : outer;
                        if (r < prog.res_start)
                            continue;
                        for (std::uint32_t c = prog.comp_start; c < comp_end; ++c) {
                            spend();
                            if (has(c, r))
                                for (std::uint64_t p = 0; p < precincts(c, r); ++p)
                                    emit(c, r, p, l);
                        }
                    }
                break;
            case 2:  // resolution, position, component, layer
                for (std::uint32_t r = prog.res_start; r < res_end; ++r) {
                    spend();
                    auto list = placed(prog.comp_start, comp_end, r, r + 1);
                    std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
                        return std::tie(a.y, a.x, a.c) < std::tie(b.y, b.x, b.c);
                    });
                    std::for_each(list.begin(), list.end(), each_layer);
                }
                break;
            case 3: {  // position, component, resolution, layer
                auto list = placed(prog.comp_start, comp_end, prog.res_start, res_end);
                std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
                    return std::tie(a.y, a.x, a.c, a.r) < std::tie(b.y, b.x, b.c, b.r);
                });
                std::for_each(list.begin(), list.end(), each_layer);
                break;
            }
            default:  // component, position, resolution, layer
                for (std::uint32_t c = prog.comp_start; c < comp_end; ++c) {
                    spend();
                    auto list = placed(c, c + 1, prog.res_start, res_end);
                    std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
                        return std::tie(a.y, a.x, a.r) < std::tie(b.y, b.x, b.r);
                    });
                    std::for_each(list.begin(), list.end(), each_layer);
                }
                break;
            }
        }
        // A packet no progression reaches is missing: its precinct lacks data a decoder would want.
        for (std::uint32_t done : emitted)
            require(done == coding_.layers);
        return order;
    }

    // One step of the reading, paid from the budget all tiles share.
    void spend()
    {
        require(budget_.visits > 0);
        --budget_.visits;
    }

    // The code-blocks of a precinct in each of its resolution's sub-bands.
    void make_precinct(const PacketId& id, PrecinctState& precinct)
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

    // One packet header (B.10); returns the length of the packet's body.
    std::uint64_t read_header(PacketBits& bits, PrecinctState& precinct, std::uint32_t layer,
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

    void read_packets(const std::vector<PacketId>& order)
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

    const Image& image_;
    const Defaults& main_;
    TileData& tile_;
    std::uint32_t index_;
    CodingStyle coding_;
    std::vector<Progression> progressions_;
    std::uint64_t tile_x0_ = 0, tile_y0_ = 0;
    std::vector<TileComponent> components_;
    std::vector<PrecinctState> precincts_;
    std::vector<CodeBlock> blocks_;
    std::vector<TagNode> tag_nodes_;
    Budget& budget_;
};

bool read_lossless(std::span<const std::uint8_t> stream)
{
    ByteCursor in(stream);
    require(be16(in) == kSoc && be16(in) == kSiz);
    const Image image = read_siz(segment_body(in));
    Defaults main;
    std::vector<std::uint8_t> ppm;
    std::uint32_t next_ppm = 0;
    std::uint16_t marker = be16(in);
    for (; marker != kSot; marker = be16(in)) {
        ByteCursor body = segment_body(in);
        if (read_default(marker, body, image, main))
            continue;
        if (marker == kPpm)
            append_packed(body, next_ppm, ppm);
        else
            require(marker == kTlm || marker == kPlm || marker == kCrg || marker == kCom);
    }
    require(main.coding.has_value() && main.component.has_value() && main.quantization.has_value());

    const std::size_t tile_count = static_cast<std::size_t>(image.tiles_across * image.tiles_down);
    std::vector<TileData> tiles(tile_count);
    ByteCursor ppm_in(ppm);
    // The tile-parts, each: SOT, its header's segments, SOD, then its data up to Psot.
    while (marker == kSot) {
        const std::size_t start = in.position() - 2;
        ByteCursor sot = segment_body(in);
        require(sot.size() == 8);
        const std::uint16_t index = be16(sot);
        const std::uint32_t length = be32(sot);
        const std::uint8_t part = u8(sot);
        const std::uint8_t parts = u8(sot);
        require(index < tile_count);
        TileData& tile = tiles[index];
        require(part == tile.parts);
        if (part == 0)
            tile.defaults = std::make_unique<Defaults>();
        ++tile.parts;
        tile.declared_parts = std::max<std::uint32_t>(tile.declared_parts, parts);
        std::size_t end = stream.size();
        if (length == 0) {
            if (end >= 2 && stream[end - 2] == 0xFF && stream[end - 1] == 0xD9)
                end -= 2;
        } else {
            require(length <= stream.size() - start);
            end = start + length;
        }
        for (marker = be16(in); marker != kSod; marker = be16(in)) {
            ByteCursor body = segment_body(in);
            require(in.position() <= end);
            if (marker == kPoc) {
                read_poc(body, image, tile.defaults->progressions);
            } else if (marker == kPpt) {
                require(ppm.empty());
                tile.packed_headers = true;
                append_packed(body, tile.next_ppt, tile.packed);
            } else if (part == 0 && read_default(marker, body, image, *tile.defaults)) {
            } else {
                require(marker == kPlt || marker == kCom);
            }
        }
        require(in.position() <= end);
        const auto data = in.take(end - in.position());
        require(data.has_value());
        tile.data.insert(tile.data.end(), data->begin(), data->end());
        if (!ppm.empty()) {
            tile.packed_headers = true;
            const std::uint32_t header_length = be32(ppm_in);
            const auto headers = ppm_in.take(header_length);
            require(headers.has_value());
            tile.packed.insert(tile.packed.end(), headers->begin(), headers->end());
        }
        if (in.at_end())
            break;
        marker = be16(in);
    }
    require(marker == kEoc || marker == kSot || in.at_end());
    require(ppm_in.at_end());

    Budget budget{kCodeBlocksFloor + kCodeBlocksPerByte * stream.size(), kVisitsFloor + kVisitsPerByte * stream.size()};
    bool whole = true;
    bool left_out = false;
    for (std::size_t t = 0; t < tile_count; ++t) {
        TileData& tile = tiles[t];
        require(tile.parts > 0 && (tile.declared_parts == 0 || tile.parts == tile.declared_parts));
        TileReader reader(image, main, tile, static_cast<std::uint32_t>(t), budget);
        const std::optional<bool> tile_whole = reader.lossless();
        if (!tile_whole)
            left_out = true;
        else if (!*tile_whole)
            whole = false;
        tile = TileData{};  // done with its bytes
    }
    // Lossy where any tile is; else a left-out code-block leaves it open.
    require(!whole || !left_out);
    return whole;
}

}  // namespace

std::optional<bool> jpeg2000_lossless(std::span<const std::uint8_t> data)
{
    const auto stream = jpeg2000_code_stream(data);
    if (!stream)
        return std::nullopt;
    try {
        return read_lossless(*stream);
    } catch (const CannotTell&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace codec
