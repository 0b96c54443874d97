// A tile's partition into components, resolutions, sub-bands and precincts (B.5 to B.7), and the
// order its progressions give its packets (B.12).

#include "codec/jpeg/jpeg2000_lossless_tile.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace codec::lossless_reading {
namespace {

constexpr std::size_t kFreeResolutions = 1024;

// The tile-part's segment for the component, the tile-part's for all, the main header's for the
// component, the main header's for all.
template <typename T>
const T& most_specific(const T* tile_one, const std::optional<T>& tile_all, const T* main_one,
                       const std::optional<T>& main_all)
{
    for (const T* choice : {tile_one, tile_all ? &*tile_all : nullptr, main_one, main_all ? &*main_all : nullptr})
        if (choice)
            return *choice;
    throw CannotTell{};
}

}  // namespace

std::vector<std::uint32_t> TileReader::sampled_components(std::uint64_t tx0, std::uint64_t ty0, std::uint64_t tx1,
                                                          std::uint64_t ty1) const
{
    std::vector<std::uint32_t> sampled;
    std::size_t groups = 0;
    for (const SamplingGroup& group : image_.sampling_groups) {
        spend();
        if (ceil_div(tx1, group.dx) == ceil_div(tx0, group.dx) || ceil_div(ty1, group.dy) == ceil_div(ty0, group.dy))
            continue;
        ++groups;
        spend(group.components.size());
        sampled.insert(sampled.end(), group.components.begin(), group.components.end());
    }
    if (groups > 1)
        std::sort(sampled.begin(), sampled.end());
    return sampled;
}

bool TileReader::set_up()
{
    static const Defaults kNone;
    const Defaults& own = tile_.defaults ? *tile_.defaults : kNone;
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
    // A component without samples in the tile has no packets in it: only the sampled ones are set
    // up, so that thousands of components in thousands of tiles cost what their packets hold.
    const std::vector<std::uint32_t> sampled = sampled_components(tx0, ty0, tx1, ty1);
    std::vector<const ComponentStyle*> styles;
    styles.reserve(sampled.size());
    components_.reserve(sampled.size());
    std::size_t resolutions = 0;
    for (const std::uint32_t c : sampled) {
        spend();
        const ComponentStyle& style = most_specific(entry(own.per_component, c), own.component,
                                                    entry(main_.per_component, c), main_.component);
        const Quantization& quantization =
            most_specific(entry(own.per_component_quantization, c), own.quantization,
                          entry(main_.per_component_quantization, c), main_.quantization);
        if (style.transform != 1 || quantization.style != 0)
            return false;
        const std::uint32_t* own_shift = entry(own.roi_shift, c);
        const std::uint32_t* main_shift = entry(main_.roi_shift, c);
        require(quantization.exponents.size() >= 3 * std::size_t{style.levels} + 1);
        TileComponent component;
        component.index = c;
        component.levels = style.levels;
        component.block_style = style.block_style;
        component.dx = image_.sampling[c][0];
        component.dy = image_.sampling[c][1];
        component.x0 = static_cast<std::uint32_t>(ceil_div(tx0, component.dx));
        component.x1 = static_cast<std::uint32_t>(ceil_div(tx1, component.dx));
        component.y0 = static_cast<std::uint32_t>(ceil_div(ty0, component.dy));
        component.y1 = static_cast<std::uint32_t>(ceil_div(ty1, component.dy));
        component.quantization = &quantization;
        component.shift = own_shift ? *own_shift : main_shift ? *main_shift : 0;
        require(resolutions <= UINT32_MAX);
        component.first_resolution = static_cast<std::uint32_t>(resolutions);
        resolutions += style.levels + 1;
        components_.push_back(component);
        styles.push_back(&style);
    }
    // A resolution may have no precinct, and so no packet to pay for it; the tile's bytes pay for
    // the resolutions beyond a few components' worth. Taken at once: a vector that grows by
    // copying would hold two copies at its peak.
    require(resolutions <= header_bytes() + kFreeResolutions);
    resolutions_.reserve(resolutions);
    std::uint64_t precincts = 0;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        const TileComponent& component = components_[i];
        const ComponentStyle& style = *styles[i];
        const Quantization& quantization = *component.quantization;
        const std::uint32_t c = component.index;
        for (std::uint32_t r = 0; r <= style.levels; ++r) {
            spend();
            Resolution res;
            const std::uint32_t scale = style.levels - r;
            res.x0 = static_cast<std::uint32_t>(ceil_shift(component.x0, scale));
            res.y0 = static_cast<std::uint32_t>(ceil_shift(component.y0, scale));
            res.x1 = static_cast<std::uint32_t>(ceil_shift(component.x1, scale));
            res.y1 = static_cast<std::uint32_t>(ceil_shift(component.y1, scale));
            res.precinct_w = style.precinct_w[r];
            res.precinct_h = style.precinct_h[r];
            const std::uint32_t band_shift = r > 0 ? 1 : 0;
            res.block_w = static_cast<std::uint8_t>(std::min<std::uint32_t>(style.block_w, res.precinct_w - band_shift));
            res.block_h = static_cast<std::uint8_t>(std::min<std::uint32_t>(style.block_h, res.precinct_h - band_shift));
            std::uint64_t across = 0, down = 0;
            if (res.x1 > res.x0 && res.y1 > res.y0) {
                across = ceil_shift(res.x1, res.precinct_w) - (res.x0 >> res.precinct_w);
                down = ceil_shift(res.y1, res.precinct_h) - (res.y0 >> res.precinct_h);
            }
            // Each precinct has a packet of a byte or more in each layer.
            require(across <= header_bytes() && down <= header_bytes() && across * down <= header_bytes() &&
                    precincts + across * down <= header_bytes() && precincts + across * down <= UINT32_MAX);
            res.precincts_across = static_cast<std::uint32_t>(across);
            res.precincts_down = static_cast<std::uint32_t>(down);
            res.first_precinct = static_cast<std::uint32_t>(precincts);
            precincts += across * down;
            // Without quantization a sub-band's room, its guard bits and exponent less one, holds
            // the component's bits, its own gain (HL and LH one bit, HH two) and the bit the colour
            // transform adds to the second and third: where it does not, magnitude bits are cut
            // off. An exponent past that says the samples have more bits than SIZ gives them, and
            // decoders clip them to its depth.
            for (std::uint32_t b = r == 0 ? 0 : 1; b <= (r == 0 ? 0u : 3u); ++b) {
                const std::size_t sub_band = r == 0 ? 0 : 3 * std::size_t{r - 1} + b;
                const std::uint32_t exponent = quantization.exponents[sub_band];
                const std::uint32_t gain = b == 0 ? 0 : b == 3 ? 2 : 1;
                const std::uint32_t bits = image_.depth[c] + gain + (coding_.colour_transform && (c == 1 || c == 2));
                require(quantization.guard + exponent >= bits + 1 && exponent <= bits);
                const std::uint32_t planes = quantization.guard + exponent + component.shift;
                require(planes >= 1 && planes <= kMaxBitPlanes + 1);
            }
            resolutions_.push_back(res);
        }
    }
    precincts_.resize(precincts);
    blocks_left_ = header_bytes() * 8 / 7;
    // Room for as many as the headers allow, taken only as they are set up: a pool that grows by
    // copying would hold two copies at its peak.
    blocks_.reserve(blocks_left_);
    tag_nodes_.reserve(3 * blocks_left_);
    return true;
}

Band TileReader::band(const TileComponent& component, std::uint32_t r, std::uint32_t b) const
{
    // LL alone at the lowest resolution, then HL, LH, HH of decomposition level levels - r + 1.
    const std::uint32_t level = r == 0 ? component.levels : component.levels - r + 1;
    const std::int64_t xo = (b == 1 || b == 3) ? 1 : 0;
    const std::int64_t yo = (b == 2 || b == 3) ? 1 : 0;
    const std::int64_t half = level > 0 ? std::int64_t{1} << (level - 1) : 0;
    Band band;
    band.x0 = ceil_shift_signed(std::int64_t{component.x0} - half * xo, level);
    band.y0 = ceil_shift_signed(std::int64_t{component.y0} - half * yo, level);
    band.x1 = ceil_shift_signed(std::int64_t{component.x1} - half * xo, level);
    band.y1 = ceil_shift_signed(std::int64_t{component.y1} - half * yo, level);
    const Quantization& quantization = *component.quantization;
    const std::size_t sub_band = r == 0 ? 0 : 3 * std::size_t{r - 1} + b;
    band.magnitude_planes = quantization.guard + quantization.exponents[sub_band] + component.shift - 1;
    return band;
}

std::pair<std::uint64_t, std::uint64_t> TileReader::precinct_position(std::uint32_t component, std::uint32_t r,
                                                                      std::uint32_t px, std::uint32_t py) const
{
    const TileComponent& at = components_[component];
    const Resolution& res = resolution(component, r);
    const std::uint32_t scale = at.levels - r;
    // The first precinct starts at the tile's edge when the resolution does not start on the grid.
    const auto place = [&](std::uint64_t first, std::uint32_t size, std::uint64_t index, std::uint64_t tile_start,
                           std::uint32_t sampling) {
        if (index == 0 && (first & ((std::uint64_t{1} << size) - 1)) != 0)
            return tile_start;
        return (((first >> size) + index) << size << scale) * sampling;
    };
    return {place(res.y0, res.precinct_h, py, tile_y0_, at.dy), place(res.x0, res.precinct_w, px, tile_x0_, at.dx)};
}

void TileReader::reach(std::uint32_t component, std::uint32_t r, std::uint64_t precinct, std::uint32_t layer)
{
    spend();
    const std::size_t index = resolution(component, r).first_precinct + precinct;
    PrecinctState& state = precincts_[index];
    if (layer < state.layers)
        return;
    require(layer == state.layers);
    ++state.layers;
    --packets_left_;
    read_packet({static_cast<std::uint32_t>(index), component, r}, layer);
}

void TileReader::walk_positions(std::uint32_t first, std::uint32_t end, std::uint32_t r_first, std::uint32_t r_end,
                                std::uint32_t layer_end)
{
    const auto later = [](const PositionCursor& a, const PositionCursor& b) {
        return std::tie(a.y, a.x, a.component, a.resolution) > std::tie(b.y, b.x, b.component, b.resolution);
    };
    // One cursor for each resolution of each component, merged: each resolution's precincts start
    // in raster order, which is that of their positions.
    cursors_.clear();
    for (std::uint32_t c = first; c < end; ++c)
        for (std::uint32_t r = r_first; r < std::min(r_end, components_[c].levels + 1); ++r) {
            spend();
            if (resolution(c, r).precincts() == 0)
                continue;
            const auto [y, x] = precinct_position(c, r, 0, 0);
            cursors_.push_back({y, x, c, r, 0, 0});
        }
    std::make_heap(cursors_.begin(), cursors_.end(), later);
    // A step down or up the heap for each of its levels.
    const std::uint64_t heap_steps = std::bit_width(cursors_.size());
    while (!cursors_.empty()) {
        spend(heap_steps);
        std::pop_heap(cursors_.begin(), cursors_.end(), later);
        PositionCursor& at = cursors_.back();
        const Resolution& res = resolution(at.component, at.resolution);
        for (std::uint32_t l = 0; l < layer_end; ++l)
            reach(at.component, at.resolution, std::uint64_t{at.py} * res.precincts_across + at.px, l);
        if (++at.px == res.precincts_across) {
            at.px = 0;
            if (++at.py == res.precincts_down) {
                cursors_.pop_back();
                continue;
            }
        }
        std::tie(at.y, at.x) = precinct_position(at.component, at.resolution, at.px, at.py);
        std::push_heap(cursors_.begin(), cursors_.end(), later);
    }
}

void TileReader::read_packets()
{
    std::uint32_t max_levels = 0;
    for (const auto& component : components_)
        max_levels = std::max(max_levels, component.levels);
    const Progression whole{0, 0, coding_.layers, max_levels + 1, static_cast<std::uint32_t>(image_.sampling.size()),
                            coding_.order};
    const std::span<const Progression> progressions = progressions_.empty() ? std::span(&whole, 1) : progressions_;
    // Every packet takes at least a byte of its header stream.
    packets_left_ = std::uint64_t{coding_.layers} * precincts_.size();
    require(packets_left_ <= header_bytes());
    // The entry of the first component at or after an index.
    const auto entry_at = [&](std::uint32_t index) {
        return static_cast<std::uint32_t>(
            std::lower_bound(components_.begin(), components_.end(), index,
                             [](const TileComponent& c, std::uint32_t i) { return c.index < i; }) -
            components_.begin());
    };
    for (const Progression& prog : progressions) {
        // Every packet read, the later changes would only pass over them again.
        if (packets_left_ == 0)
            break;
        spend();
        const std::uint32_t layer_end = std::min(prog.layer_end, coding_.layers);
        const std::uint32_t res_end = std::min(prog.res_end, max_levels + 1);
        const std::uint32_t first = entry_at(prog.comp_start);
        const std::uint32_t end = entry_at(prog.comp_end);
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
                    for (std::uint32_t c = first; c < end; ++c) {
                        spend();
                        if (r <= components_[c].levels)
                            for (std::uint64_t p = 0; p < resolution(c, r).precincts(); ++p)
                                reach(c, r, p, l);
                    }
                }
            break;
        case 2:  // resolution, position, component, layer
            for (std::uint32_t r = prog.res_start; r < res_end; ++r)
                walk_positions(first, end, r, r + 1, layer_end);
            break;
        case 3:  // position, component, resolution, layer
            walk_positions(first, end, prog.res_start, res_end, layer_end);
            break;
        default:  // component, position, resolution, layer
            for (std::uint32_t c = first; c < end; ++c)
                walk_positions(c, c + 1, prog.res_start, res_end, layer_end);
            break;
        }
    }
    // A packet no progression reaches is missing: its precinct lacks data a decoder would want.
    require(packets_left_ == 0);
}

void TileReader::spend(std::uint64_t steps) const
{
    require(budget_.visits >= steps);
    budget_.visits -= steps;
}

}  // namespace codec::lossless_reading
