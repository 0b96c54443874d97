// A tile's partition into components, resolutions, sub-bands and precincts (B.5 to B.7), and the
// order its progressions give its packets (B.12).

#include "codec/jpeg/jpeg2000_lossless_tile.h"

#include <tuple>

namespace codec::lossless_reading {
namespace {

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

bool TileReader::set_up()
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
                // Without quantization a sub-band's room, its guard bits and exponent less one,
                // holds the component's bits, its own gain (HL and LH one bit, HH two) and the bit
                // the colour transform adds to the second and third: where it does not, magnitude
                // bits are cut off. An exponent past that says the samples have more bits than SIZ
                // gives them, and decoders clip them to its depth.
                const std::uint32_t exponent = quantization.exponents[sub_band];
                const std::uint32_t gain = b == 0 ? 0 : b == 3 ? 2 : 1;
                const std::uint32_t bits = image_.depth[c] + gain + (coding_.colour_transform && (c == 1 || c == 2));
                require(quantization.guard + exponent >= bits + 1 && exponent <= bits);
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
    blocks_left_ = header_bytes() * 8 / 7;
    // Room for as many as the headers allow, taken only as they are set up: a pool that grows by
    // copying would hold two copies at its peak.
    blocks_.reserve(blocks_left_);
    tag_nodes_.reserve(3 * blocks_left_);
    return true;
}

std::pair<std::uint64_t, std::uint64_t> TileReader::precinct_position(const TileComponent& component,
                                                                      std::uint32_t r, std::uint64_t precinct) const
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

std::vector<PacketId> TileReader::packet_order()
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
        order.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint16_t>(c),
                         static_cast<std::uint8_t>(r)});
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

void TileReader::spend() const
{
    require(budget_.visits > 0);
    --budget_.visits;
}

}  // namespace codec::lossless_reading
