// Whether a JPEG 2000 code stream holds its picture whole, read from its marker segments and
// packet headers (ISO/IEC 15444-1 Annexes A, B and E) without decoding a sample: the reversible
// transform without quantization in every component of every tile, exponents that leave room for
// every bit, and every code-block included with all the coding passes its bit-planes need.
// Everything here comes from untrusted bytes: what is unknown, inconsistent or too large for the
// limits gives "cannot tell". The headers are read in jpeg2000_lossless_headers.cpp, each tile's
// partition in jpeg2000_lossless_partition.cpp and its packets in jpeg2000_lossless_packets.cpp.

#include "codec/jpeg/jpeg2000.h"
#include "codec/jpeg/jpeg2000_lossless_tile.h"

#include <new>

namespace codec {
namespace lossless_reading {

std::optional<bool> TileReader::lossless()
{
    if (!set_up())
        return false;
    read_packets();
    // Bytes no packet takes belong to packets the headers do not show. Packed headers a tile's
    // packets leave over would, read as one run, start the next tile's.
    if (tile_.packed_headers)
        require(data_.remaining() == 0 && packed_.remaining() == 0);
    bool left_out = false;
    for (std::uint32_t c = 0; c < components_.size(); ++c)
        for (std::uint32_t r = 0; r <= components_[c].levels; ++r) {
            const Resolution& res = resolution(c, r);
            for (std::uint64_t p = 0; p < res.precincts(); ++p) {
                // A precinct whose packets are all empty has set up nothing: its code-blocks, if
                // any, are never included.
                if (!precincts_[res.first_precinct + p].made) {
                    left_out = left_out || bands_of(c, r, p).count > 0;
                    continue;
                }
                const PrecinctBands precinct = bands_of(c, r, p);
                for (std::uint32_t b = 0; b < precinct.count; ++b) {
                    const BandOfPrecinct& band = precinct.bands[b];
                    const std::size_t count = std::size_t{band.inclusion.width()} * band.inclusion.height();
                    for (std::size_t i = 0; i < count; ++i) {
                        const CodeBlock& block = blocks_[band.first_block + i];
                        if (!block.included) {
                            left_out = true;
                            continue;
                        }
                        require(block.zero_planes < band.magnitude_planes);
                        const std::uint32_t whole = 3u * (band.magnitude_planes - block.zero_planes) - 2;
                        require(block.passes <= whole);
                        if (block.passes < whole)
                            return false;
                    }
                }
            }
        }
    // A code-block that no layer includes may hold only zeros, or may have been dropped whole by
    // a rate: the packet headers read the same either way.
    if (left_out)
        return std::nullopt;
    return true;
}

namespace {

bool read_lossless(std::span<const std::uint8_t> stream)
{
    CodeStream code_stream = read_code_stream(stream);
    const std::size_t tile_count = code_stream.tiles.size();
    std::vector<TileData>& tiles = code_stream.tiles;
    Budget budget{kVisitsFloor + kVisitsPerByte * stream.size()};
    TileWork work;
    bool whole = true;
    bool left_out = false;
    for (std::size_t t = 0; t < tile_count; ++t) {
        TileData& tile = tiles[t];
        require(tile.parts > 0 && (tile.declared_parts == 0 || tile.parts == tile.declared_parts));
        TileReader reader(code_stream.image, code_stream.main, tile, static_cast<std::uint32_t>(t), work, budget);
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
}  // namespace lossless_reading

std::optional<bool> jpeg2000_lossless(std::span<const std::uint8_t> data)
{
    const auto stream = jpeg2000_code_stream(data);
    if (!stream)
        return std::nullopt;
    try {
        return lossless_reading::read_lossless(*stream);
    } catch (const lossless_reading::CannotTell&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace codec
