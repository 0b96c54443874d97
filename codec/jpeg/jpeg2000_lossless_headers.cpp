// The marker segments of a JPEG 2000 code stream's main header and tile-part headers, and the
// tile data and packed packet headers the tile-parts hold, gathered tile by tile for the lossless
// reading.

#include "codec/byte_cursor.h"
#include "codec/jpeg/jpeg2000_lossless_reading.h"
#include "codec/jpeg/jpeg2000_markers.h"

namespace codec::lossless_reading {
namespace {

using namespace jpeg2000_markers;

// Limits against hostile headers; real pictures stay far below them.
constexpr std::uint32_t kMaxComponents = 16384;
constexpr std::uint64_t kMaxTiles = 65535;
// Progression changes one header may hold, as decoders take them.
constexpr std::size_t kMaxProgressions = 32;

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

std::uint32_t component_index(ByteCursor& in, const Image& image)
{
    const std::uint32_t index = image.wide_component_index() ? be16(in) : u8(in);
    require(index < image.sampling.size());
    return index;
}

Image read_siz(ByteCursor in)
{
    const auto siz = read_jpeg2000_siz(in);
    require(siz && in.at_end() && !siz->components.empty() && siz->components.size() <= kMaxComponents);
    Image image;
    image.x1 = siz->width;
    image.y1 = siz->height;
    image.x0 = siz->x_offset;
    image.y0 = siz->y_offset;
    image.tile_w = siz->tile_width;
    image.tile_h = siz->tile_height;
    image.tile_x0 = siz->tile_x;
    image.tile_y0 = siz->tile_y;
    for (const auto& [depth, dx, dy] : siz->components) {
        require(dx >= 1 && dy >= 1);
        image.depth.push_back((depth & 0x7Fu) + 1u);  // the sign bit aside
        image.sampling.push_back({dx, dy});
    }
    const auto grid = jpeg2000_tile_grid(*siz);
    require(grid.has_value());
    image.tiles_across = grid->across;
    image.tiles_down = grid->down;
    require(image.tiles_across <= kMaxTiles && image.tiles_down <= kMaxTiles &&
            image.tiles_across * image.tiles_down <= kMaxTiles);
    return image;
}

std::vector<SamplingGroup> sampling_groups(const Image& image)
{
    std::vector<SamplingGroup> groups;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> found;
    for (std::uint32_t c = 0; c < image.sampling.size(); ++c) {
        const auto [dx, dy] = image.sampling[c];
        const auto [at, added] = found.try_emplace({dx, dy}, groups.size());
        if (added)
            groups.push_back({dx, dy, {}});
        groups[at->second].components.push_back(c);
    }
    return groups;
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
    require(style.levels <= kMaxDecompositionLevels && style.block_w <= 10 && style.block_h <= 10 &&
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
    require(!in.at_end());
    while (!in.at_end()) {
        Progression p;
        p.res_start = u8(in);
        p.comp_start = image.wide_component_index() ? be16(in) : u8(in);
        p.layer_end = be16(in);
        p.res_end = u8(in);
        p.comp_end = image.wide_component_index() ? be16(in) : u8(in);
        p.order = u8(in);
        // An end component of 0 stands for 256 (16,384) in the standard; decoders take it as 0 and
        // read none of the change's packets.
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
        coding.colour_transform = mct == 1 && image.sampling.size() >= 3;
        // The standard lets a component's segment stand over the default whatever their order;
        // decoders let a later default overwrite it.
        require(defaults.per_component.empty());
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
    case kQcd:
        require(defaults.per_component_quantization.empty());  // as COD after COC
        defaults.quantization = read_quantization(body);
        return true;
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
    case kPoc:
        // A second segment in one header: decoders take the two differently.
        require(defaults.progressions.empty());
        read_poc(body, image, defaults.progressions);
        return true;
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

}  // namespace

CodeStream read_code_stream(std::span<const std::uint8_t> stream)
{
    CodeStream result;
    ByteCursor in(stream);
    require(be16(in) == kSoc && be16(in) == kSiz);
    result.image = read_siz(segment_body(in));
    result.image.sampling_groups = sampling_groups(result.image);
    const Image& image = result.image;
    Defaults& main = result.main;
    std::vector<std::uint8_t> ppm;
    bool packed_main = false;  // a PPM segment, even one holding nothing
    std::uint32_t next_ppm = 0;
    std::uint16_t marker = be16(in);
    for (; marker != kSot; marker = be16(in)) {
        ByteCursor body = segment_body(in);
        if (read_default(marker, body, image, main))
            continue;
        if (marker == kPpm) {
            packed_main = true;
            append_packed(body, next_ppm, ppm);
        } else {
            require(marker == kTlm || marker == kPlm || marker == kCrg || marker == kCom);
        }
    }
    require(main.coding.has_value() && main.component.has_value() && main.quantization.has_value());

    const std::size_t tile_count = static_cast<std::size_t>(image.tiles_across * image.tiles_down);
    std::vector<TileData>& tiles = result.tiles;
    tiles.resize(tile_count);
    ByteCursor ppm_in(ppm);
    std::size_t last_tile = tile_count;
    // The main header's packed headers go to the tile-parts in their order, the standard says.
    // OpenJPEG reads them as one run, a tile's whole when it finishes the tile: at the tile-part
    // its latest TNsot makes the last, or at the end of the stream, those left in index order.
    // Where the two orders part, each tile reads another's headers.
    std::vector<std::uint16_t> in_turn;
    std::vector<std::uint16_t> finished;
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
        // A part after the one its TNsot made the last: OpenJPEG has decoded the tile already.
        require(part == tile.parts && !tile.finished);
        // Another tile's parts between a tile's: decoders hand out the packed headers otherwise.
        require(!packed_main || part == 0 || index == last_tile);
        last_tile = index;
        ++tile.parts;
        if (parts != 0)
            tile.declared_parts = parts;  // the latest said, as OpenJPEG takes it
        tile.finished = tile.parts == tile.declared_parts;
        if (packed_main && part == 0)
            in_turn.push_back(index);
        if (packed_main && tile.finished)
            finished.push_back(index);
        std::size_t end = stream.size();
        if (length == 0) {
            if (end >= 2 && stream[end - 2] == 0xFF && stream[end - 1] == 0xD9)
                end -= 2;
        } else {
            require(length <= stream.size() - start);
            end = start + length;
        }
        // Set up only for a tile whose headers hold segments: tens of thousands of tiles may hold none.
        const auto own = [&tile]() -> Defaults& {
            if (!tile.defaults)
                tile.defaults = std::make_unique<Defaults>();
            return *tile.defaults;
        };
        bool progression_changes = false;
        for (marker = be16(in); marker != kSod; marker = be16(in)) {
            ByteCursor body = segment_body(in);
            require(in.position() <= end);
            if (marker == kPoc) {
                // With the main header's changes as well, this reader would follow the tile's
                // alone and decoders add the two: the packets would land in other precincts. Two
                // in one header are read differently too.
                require(main.progressions.empty() && !progression_changes);
                progression_changes = true;
                read_poc(body, image, own().progressions);
            } else if (marker == kPpt) {
                require(!packed_main);
                tile.packed_headers = true;
                append_packed(body, tile.next_ppt, tile.packed);
            } else if (part == 0 && read_default(marker, body, image, own())) {
            } else {
                require(marker == kPlt || marker == kCom);
            }
        }
        require(in.position() <= end);
        const auto data = in.take(end - in.position());
        require(data.has_value());
        tile.data.insert(tile.data.end(), data->begin(), data->end());
        if (packed_main) {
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
    if (packed_main) {
        for (std::size_t t = 0; t < tile_count; ++t)
            if (tiles[t].parts > 0 && !tiles[t].finished)
                finished.push_back(static_cast<std::uint16_t>(t));
        require(finished == in_turn);
    }
    return result;
}

}  // namespace codec::lossless_reading
