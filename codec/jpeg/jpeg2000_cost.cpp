#include "codec/jpeg/jpeg2000_cost.h"

#include "codec/byte_cursor.h"
#include "codec/checked_size.h"
#include "codec/jpeg/jpeg2000_markers.h"
#include "codec/jpeg/jpeg2000_siz.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <vector>

namespace codec {
namespace {

// OpenJPEG 2.5's allocations, measured with a counting malloc around opj_read_header and
// opj_decode on streams made to vary one count at a time (bench/bench_jpeg2000_decode.cpp keeps the
// shapes; the figures in brackets are the measured ones, the constants round them up):
// - whatever the stream, [90-120] KB;
// - its header reading keeps, however few bytes a tile holds, [2,430] bytes per component,
//   [8,790] per tile and [1,076] per component of each tile;
// - its picture takes 4 bytes per sample of every component, and the coded data up to twice its size;
// - when it starts a tile it sets up, and frees at the tile's end, for each component of the tile
//   [650] bytes, for each band of each precinct [130-140], for each code-block [350-392, its share
//   of the tag trees included] and for each packet, a precinct in a layer, [42]. The tile's set-up
//   is made again for every tile, so all of them together stand for the time the decode takes
//   (about 20-50 MB of set-up a second).
constexpr std::int64_t kStreamBytes = 192 << 10;  // the bridge's stream buffer, 64 KB, and the rest
constexpr std::int64_t kBytesPerStreamByte = 2;  // the tiles' data and the code-blocks' copies
constexpr std::int64_t kComponentBytes = 3 << 10;
constexpr std::int64_t kTileBytes = 9 << 10;
constexpr std::int64_t kTileComponentBytes = 1152;
constexpr std::int64_t kSampleBytes = 4;
constexpr std::int64_t kTileComponentSetupBytes = 1024;
constexpr std::int64_t kResolutionSetupBytes = 128;
constexpr std::int64_t kPrecinctBandSetupBytes = 160;
constexpr std::int64_t kCodeBlockSetupBytes = 416;
constexpr std::int64_t kPacketSetupBytes = 48;

// Any stream may cost this much. Ordinary encoder files (2000 x 2000 grey and 4000 x 3000 colour
// in tiles of 16 x 16 to whole, at 10:1 to 200:1) need up to 172 MB more at their peak than 16
// bytes a sample shown: the colour picture in 16 x 16 tiles, 748 MB (711 MB measured).
constexpr std::int64_t kAllowanceBytes = std::int64_t{192} << 20;
// Beyond it, per sample shown: at the peak, OpenJPEG's own 4 bytes a sample and room for tiles
// down to 16 x 16 and code-blocks down to 8 x 8; set up over all tiles, room for 16 x 16 tiles of
// a colour picture (37 bytes a sample), while precincts of 2 x 2 samples (about 150) or fewer are
// refused beyond the allowance.
constexpr std::int64_t kPeakBytesPerShownSample = 16;
constexpr std::int64_t kSetupBytesPerShownSample = 64;

using namespace jpeg2000_markers;
constexpr std::uint32_t kMaxStyleLevels = 32;

// What a COD or COC segment says that the set-up depends on; exponents as written.
struct Style {
    std::uint32_t levels = 0;
    std::uint32_t block_w = 15, block_h = 15;
    std::array<std::uint8_t, kMaxStyleLevels + 1> precinct_w{}, precinct_h{};
    bool known = false;
};

// The costlier of two styles, item by item: whichever a decoder takes, the count is not less.
Style costlier(const Style& a, const Style& b)
{
    if (!a.known)
        return b;
    if (!b.known)
        return a;
    Style result;
    result.known = true;
    result.levels = std::max(a.levels, b.levels);
    result.block_w = std::min(a.block_w, b.block_w);
    result.block_h = std::min(a.block_h, b.block_h);
    for (std::uint32_t r = 0; r <= kMaxStyleLevels; ++r) {
        const auto exponent = [r](const Style& style, const auto& sizes) {
            return r <= style.levels ? sizes[r] : std::uint8_t{15};
        };
        result.precinct_w[r] = std::min(exponent(a, a.precinct_w), exponent(b, b.precinct_w));
        result.precinct_h[r] = std::min(exponent(a, a.precinct_h), exponent(b, b.precinct_h));
    }
    return result;
}

// SPcod / SPcoc.
std::optional<Style> read_style(ByteCursor& in, bool precincts)
{
    Style style;
    std::uint8_t levels = 0, block_w = 0, block_h = 0, skip = 0;
    if (!in.read_u8(levels) || !in.read_u8(block_w) || !in.read_u8(block_h) || !in.read_u8(skip) ||
        !in.read_u8(skip) || levels > kMaxStyleLevels || block_w > 8 || block_h > 8)
        return std::nullopt;
    style.levels = levels;
    style.block_w = block_w + 2u;
    style.block_h = block_h + 2u;
    style.known = true;
    for (std::uint32_t r = 0; r <= style.levels; ++r) {
        std::uint8_t sizes = 0xFF;
        if (precincts && !in.read_u8(sizes))
            return std::nullopt;
        style.precinct_w[r] = sizes & 0x0F;
        style.precinct_h[r] = sizes >> 4;
    }
    return style;
}

// The coding styles a header sets: a default for every component, some components' own, layers.
struct Styles {
    Style all;
    std::map<std::uint32_t, Style> own;
    std::uint32_t layers = 0;
};

// Takes a COD or COC segment's body into `styles`; false where it cannot be read.
bool read_style_segment(std::uint16_t marker, ByteCursor body, std::size_t components, Styles& styles)
{
    if (marker == kCod) {
        std::uint8_t scod = 0, order = 0, mct = 0;
        std::uint16_t layers = 0;
        if (!body.read_u8(scod) || !body.read_u8(order) || !body.read_be16(layers) || !body.read_u8(mct))
            return false;
        const auto style = read_style(body, scod & 1);
        if (!style)
            return false;
        styles.all = costlier(styles.all, *style);
        styles.layers = std::max<std::uint32_t>(styles.layers, layers);
        return true;
    }
    std::uint16_t index = 0;
    std::uint8_t narrow = 0, scoc = 0;
    const bool wide = components > 256;
    if (wide ? !body.read_be16(index) : !body.read_u8(narrow))
        return false;
    if (!wide)
        index = narrow;
    if (index >= components || !body.read_u8(scoc))
        return false;
    const auto style = read_style(body, scoc & 1);
    if (!style)
        return false;
    styles.own[index] = costlier(styles.own[index], *style);
    return true;
}

// A marker segment: its marker and body; the cursor moves past it.
struct Segment {
    std::uint16_t marker = 0;
    ByteCursor body{std::span<const std::uint8_t>{}};
};
std::optional<Segment> next_segment(ByteCursor& in)
{
    Segment segment;
    std::uint16_t length = 0;
    if (!in.read_be16(segment.marker))
        return std::nullopt;
    if (segment.marker == kSod)
        return segment;
    if (!in.read_be16(length) || length < 2)
        return std::nullopt;
    const auto body = in.sub(length - 2u);
    if (!body)
        return std::nullopt;
    segment.body = *body;
    return segment;
}

std::int64_t ceil_shift(std::int64_t a, std::uint32_t shift)
{
    return (a + (std::int64_t{1} << shift) - 1) >> shift;
}

// Cells of 2^shift on [low, high).
std::int64_t cells(std::int64_t low, std::int64_t high, std::uint32_t shift)
{
    return high > low ? ceil_shift(high, shift) - (low >> shift) : 0;
}

// The set-up of one component of a tile, on the component's own sample grid. In floating point:
// declared counts may pass 64 bits.
double component_setup(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, const Style& style,
                             std::uint32_t layers)
{
    double bytes = kTileComponentSetupBytes;
    const std::uint32_t levels = style.levels;
    for (std::uint32_t r = 0; r <= levels; ++r) {
        const std::uint32_t shift = levels - r;
        const std::int64_t rx0 = ceil_shift(x0, shift), rx1 = ceil_shift(x1, shift);
        const std::int64_t ry0 = ceil_shift(y0, shift), ry1 = ceil_shift(y1, shift);
        const std::uint32_t pw = style.precinct_w[r], ph = style.precinct_h[r];
        const double precincts = double(cells(rx0, rx1, pw)) * double(cells(ry0, ry1, ph));
        // Code-blocks fit in a precinct, which a band of a higher resolution holds at half size.
        const std::uint32_t low = r > 0 ? 1u : 0u;
        const std::uint32_t block_w = std::min<std::uint32_t>(style.block_w, pw > low ? pw - low : 0);
        const std::uint32_t block_h = std::min<std::uint32_t>(style.block_h, ph > low ? ph - low : 0);
        double blocks = 0;
        if (r == 0) {
            blocks = double(cells(rx0, rx1, block_w)) * double(cells(ry0, ry1, block_h));
        } else {
            const std::uint32_t n = levels - r + 1;  // the bands' level
            const std::int64_t half = std::int64_t{1} << (n - 1);
            for (const auto [xo, yo] : {std::array<int, 2>{1, 0}, {0, 1}, {1, 1}}) {
                const std::int64_t bx0 = ceil_shift(x0 - xo * half, n), bx1 = ceil_shift(x1 - xo * half, n);
                const std::int64_t by0 = ceil_shift(y0 - yo * half, n), by1 = ceil_shift(y1 - yo * half, n);
                blocks += double(cells(bx0, bx1, block_w)) * double(cells(by0, by1, block_h));
            }
        }
        const double bands = r > 0 ? 3 : 1;
        bytes += kResolutionSetupBytes +
                 precincts * (bands * kPrecinctBandSetupBytes + double(layers) * kPacketSetupBytes) +
                 blocks * kCodeBlockSetupBytes;
    }
    return bytes;
}

}  // namespace

bool jpeg2000_cost_allowed(const Jpeg2000Cost& cost)
{
    return cost.peak_bytes <= kAllowanceBytes + kPeakBytesPerShownSample * cost.shown_samples &&
           cost.setup_bytes <= kAllowanceBytes + kSetupBytesPerShownSample * cost.shown_samples;
}


std::optional<Jpeg2000Cost> jpeg2000_cost(std::span<const std::uint8_t> code_stream)
{
    ByteCursor in(code_stream);
    std::uint16_t soc = 0, marker = 0;
    if (!in.read_be16(soc) || !in.read_be16(marker) || soc != kSoc || marker != kSiz || !in.skip(2))
        return std::nullopt;
    const auto siz = read_jpeg2000_siz(in);
    const auto grid = siz ? jpeg2000_tile_grid(*siz) : std::nullopt;
    const std::size_t components = siz ? siz->components.size() : 0;
    if (!grid || components == 0 || components > 16384 || grid->across > 65535 || grid->down > 65535 ||
        grid->count() > 65535)
        return std::nullopt;
    const auto component_count = static_cast<std::int64_t>(components);
    const auto tiles = static_cast<std::int64_t>(grid->count());

    Jpeg2000Cost cost;
    std::int64_t samples = 0;
    for (std::size_t c = 0; c < components; ++c) {
        const auto& [depth, dx, dy] = siz->components[c];
        if (dx == 0 || dy == 0)
            return std::nullopt;
        const auto component_samples =
            checked_mul(static_cast<std::int64_t>(ceil_div(siz->width, dx) - ceil_div(siz->x_offset, dx)),
                        static_cast<std::int64_t>(ceil_div(siz->height, dy) - ceil_div(siz->y_offset, dy)));
        const auto sum = component_samples ? checked_add(samples, *component_samples) : std::nullopt;
        if (!sum)
            return std::nullopt;
        samples = *sum;
        // A picture is one grey component or the first three, each of a sample per pixel.
        if (c < (components >= 3 ? 3u : 1u) && dx == 1 && dy == 1)
            cost.shown_samples += *component_samples;
    }
    cost.samples = samples;
    const auto shown = checked_mul(cost.shown_samples, std::max(kPeakBytesPerShownSample, kSetupBytesPerShownSample));
    if (!shown)
        return std::nullopt;
    const std::int64_t stop_above = kAllowanceBytes + *shown;
    const auto header = checked_mul(tiles, kTileBytes + component_count * kTileComponentBytes);
    const auto pictures = checked_mul(samples, kSampleBytes);
    if (!header || !pictures)
        return std::nullopt;
    cost.peak_bytes = kStreamBytes + kBytesPerStreamByte * static_cast<std::int64_t>(code_stream.size()) +
                      component_count * kComponentBytes + *header + *pictures;
    if (cost.peak_bytes > stop_above)
        return cost;

    // The styles of the main header, then those of each tile's tile-part headers.
    Styles main;
    std::optional<Segment> segment;
    std::size_t at = 0;  // where the last segment read starts
    const auto next = [&] {
        at = in.position();
        return next_segment(in);
    };
    while ((segment = next()) && segment->marker != kSot)
        if ((segment->marker == kCod || segment->marker == kCoc) &&
            !read_style_segment(segment->marker, segment->body, components, main))
            return std::nullopt;
    if (!segment || !main.all.known)
        return std::nullopt;
    std::unordered_map<std::uint32_t, Styles> tile_styles;
    while (segment && segment->marker == kSot) {
        const std::size_t start = at;
        std::uint16_t index = 0;
        std::uint32_t length = 0;
        if (!segment->body.read_be16(index) || !segment->body.read_be32(length) || index >= tiles)
            return std::nullopt;
        while ((segment = next()) && segment->marker != kSod)
            if ((segment->marker == kCod || segment->marker == kCoc) &&
                !read_style_segment(segment->marker, segment->body, components, tile_styles[index]))
                return std::nullopt;
        if (!segment || length == 0 || !in.seek(start + length))
            break;
        segment = next();
    }

    double largest_tile = 0;
    double all_tiles = 0;
    for (std::int64_t t = 0; t < tiles; ++t) {
        const auto found = tile_styles.find(static_cast<std::uint32_t>(t));
        const Styles* own = found == tile_styles.end() ? nullptr : &found->second;
        const std::uint32_t layers = std::max(main.layers, own ? own->layers : 0u);
        const std::int64_t p = t % static_cast<std::int64_t>(grid->across);
        const std::int64_t q = t / static_cast<std::int64_t>(grid->across);
        const std::int64_t tx0 = std::max<std::int64_t>(siz->tile_x + p * siz->tile_width, siz->x_offset);
        const std::int64_t ty0 = std::max<std::int64_t>(siz->tile_y + q * siz->tile_height, siz->y_offset);
        const std::int64_t tx1 = std::min<std::int64_t>(siz->tile_x + (p + 1) * siz->tile_width, siz->width);
        const std::int64_t ty1 = std::min<std::int64_t>(siz->tile_y + (q + 1) * siz->tile_height, siz->height);
        double tile = 0;
        for (std::size_t c = 0; c < components; ++c) {
            const auto& [depth, dx, dy] = siz->components[c];
            Style style = main.all;
            if (const auto it = main.own.find(static_cast<std::uint32_t>(c)); it != main.own.end())
                style = costlier(style, it->second);
            if (own) {
                style = costlier(style, own->all);
                if (const auto it = own->own.find(static_cast<std::uint32_t>(c)); it != own->own.end())
                    style = costlier(style, it->second);
            }
            tile += component_setup(ceil_div(tx0, dx), ceil_div(ty0, dy), ceil_div(tx1, dx), ceil_div(ty1, dy), style,
                                    layers);
        }
        largest_tile = std::max(largest_tile, tile);
        all_tiles += tile;
        if (all_tiles > double(stop_above))
            break;
    }
    // Saturated: past 2^62 every charge is refused alike.
    const double most = double(std::int64_t{1} << 62);
    cost.setup_bytes = static_cast<std::int64_t>(std::min(all_tiles, most));
    cost.peak_bytes += static_cast<std::int64_t>(std::min(largest_tile, most));
    return cost;
}

}  // namespace codec
