#pragma once
// The parts of the lossless reading of a JPEG 2000 code stream (ISO/IEC 15444-1 Annexes A, B and
// E) that its files share: what the headers set, the tile data gathered from the tile-parts, and
// the one way out where the reading cannot go on. Only jpeg2000_lossless() uses this.

#include "codec/jpeg/jpeg2000_siz.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace codec::lossless_reading {

// Limits against hostile headers; real pictures stay far below them.
constexpr std::uint32_t kMaxDecompositionLevels = 32;  // wavelet levels of a component, as SPcod allows
constexpr std::uint32_t kMaxBitPlanes = 300;  // magnitude bit-planes, an ROI shift included
// Steps of the reading (sub-bands, packets, tag-tree nodes and code-blocks visited), over all
// tiles: a few bytes can claim a great many, so beyond a floor they grow with the stream's size.
constexpr std::uint64_t kVisitsFloor = std::uint64_t{1} << 18;
constexpr std::uint64_t kVisitsPerByte = 8;

// Thrown where the reading cannot go on; caught at the one entry point, which then cannot tell.
struct CannotTell {};

inline void require(bool condition)
{
    if (!condition)
        throw CannotTell{};
}

// a / 2^shift rounded up, by shifts: the reading divides by powers of two a great many times.
inline std::uint64_t ceil_shift(std::uint64_t a, std::uint32_t shift)
{
    return (a + ((std::uint64_t{1} << shift) - 1)) >> shift;
}
inline std::int64_t ceil_shift_signed(std::int64_t a, std::uint32_t shift)
{
    return (a + ((std::int64_t{1} << shift) - 1)) >> shift;
}

// The components sampled alike: a tile holds samples of all of them or of none.
struct SamplingGroup {
    std::uint32_t dx = 1, dy = 1;
    std::vector<std::uint32_t> components;  // in order
};

struct Image {
    std::uint32_t x1 = 0, y1 = 0, x0 = 0, y0 = 0;                  // Xsiz, Ysiz, XOsiz, YOsiz
    std::uint32_t tile_w = 0, tile_h = 0, tile_x0 = 0, tile_y0 = 0;  // XTsiz, YTsiz, XTOsiz, YTOsiz
    std::vector<std::array<std::uint8_t, 2>> sampling;              // XRsiz, YRsiz per component
    std::vector<std::uint32_t> depth;                               // bits per sample, per component
    std::uint64_t tiles_across = 0, tiles_down = 0;
    std::vector<SamplingGroup> sampling_groups;
    bool wide_component_index() const { return sampling.size() > 256; }
};

// The coding style of a component (COD's SPcod or COC's SPcoc).
struct ComponentStyle {
    std::uint32_t levels = 0;
    std::uint32_t block_w = 0, block_h = 0;  // exponents, 2 added
    std::uint8_t block_style = 0;
    std::uint8_t transform = 0;
    std::array<std::uint8_t, kMaxDecompositionLevels + 1> precinct_w{}, precinct_h{};  // exponents per resolution
};

struct CodingStyle {
    std::uint8_t scod = 0;
    std::uint8_t order = 0;
    std::uint32_t layers = 0;
    bool colour_transform = false;  // on the first three components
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

struct Budget {
    std::uint64_t visits = 0;
};

struct TileData {
    std::uint32_t parts = 0;
    std::uint32_t declared_parts = 0;  // the latest TNsot not 0; 0 when none said
    bool finished = false;             // its parts as many as that
    std::vector<std::uint8_t> data;    // the tile-parts' bodies, in order
    std::vector<std::uint8_t> packed;  // packed packet headers (PPM or PPT), in order
    bool packed_headers = false;
    std::uint32_t next_ppt = 0;
    std::unique_ptr<Defaults> defaults;  // none where its headers set nothing
};

// The image, the main header's defaults and each tile's data, as the tile-parts give them.
struct CodeStream {
    Image image;
    Defaults main;
    std::vector<TileData> tiles;
};

// Reads the main header and every tile-part, leaving the packets to the tile reader.
CodeStream read_code_stream(std::span<const std::uint8_t> stream);

}  // namespace codec::lossless_reading
