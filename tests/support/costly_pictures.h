#pragma once
// Small files, built in memory, that cost a decoding library far more memory or time than the
// picture they declare: for the decoding process's limits (their measurement and replay tests).
// Each costs what its comment says when OpenJPEG 2.5, Qt 6.4's readers or libjpeg-turbo 2.1 read it
// unhindered; bench/decoder_limits.md holds the figures measured for the whole table.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct CostlyPicture {
    std::string name;
    std::string kind;  // "jpeg2000", "png", "jpeg"
    std::vector<std::uint8_t> bytes;
};

// Every shape below at several sizes, with the JPEG 2000 shapes of hostile_jpeg2000.h and
// jpeg2000_setup_streams.h.
std::vector<CostlyPicture> costly_pictures();

// A grey side x side code stream whose main COD has `main_levels` levels in one precinct per
// resolution; a COC for its one component (or, `in_tile_part`, a COD in its tile-part header) sets
// `levels` levels and precincts of 2 x 2. Precincts set up: side^2 / 4.
std::vector<std::uint8_t> jpeg2000_fewer_levels_small_precincts(std::uint32_t side, std::uint32_t main_levels,
                                                                std::uint32_t levels, bool in_tile_part);

// A JP2 file of a grey picture 2 * side wide and side high in two tiles whose `jp2c` box ends after
// the first tile-part: the second tile's tile-part, after the box, sets levels 0 and 2 x 2 precincts.
std::vector<std::uint8_t> jpeg2000_short_code_stream_box(std::uint32_t side);

// `components` components of side x side samples without decomposition, in `layers` layers; the
// first in precincts of one sample, so every component's packet-inclusion entries are counted for
// side^2 precincts.
std::vector<std::uint8_t> jpeg2000_wide_inclusion_array(std::uint32_t components, std::uint32_t side,
                                                        std::uint32_t layers);

// `components` components in `progression` order (2 RPCL, 3 PCRL, 4 CPRL); the first is side x side
// in precincts of one sample, the others sampled every `step` samples: a position-ordered
// progression visits every component at each of side^2 positions.
std::vector<std::uint8_t> jpeg2000_position_progression(std::uint32_t components, std::uint32_t side,
                                                         std::uint8_t step, std::uint8_t progression);

// A JP2 file of the grey `code_stream` with a palette of `channels` channels of 256 entries (entry
// e is e in each), every channel mapped from the one component.
std::vector<std::uint8_t> jpeg2000_with_palette(const std::vector<std::uint8_t>& code_stream, std::uint32_t channels);

// A JP2 file of a blank grey side x side code stream whose palette has `channels` channels of 256
// entries, each mapped from the one component: the palette makes `channels` planes of side^2.
std::vector<std::uint8_t> jpeg2000_wide_palette(std::uint32_t side, std::uint32_t channels);

// A grey 1 x 1 PNG with `chunks` zTXt chunks, each inflating to `text_bytes` bytes.
std::vector<std::uint8_t> png_compressed_text(std::uint32_t chunks, std::uint32_t text_bytes);

// A blank grey baseline JPEG of side x side with `segments` six-byte segments of `marker` (0xFE COM,
// 0xE1 APP1) before its frame.
std::vector<std::uint8_t> jpeg_many_segments(std::uint32_t side, std::uint32_t segments, std::uint8_t marker);

// A blank grey progressive JPEG of side x side (at least 1024) whose first AC scan is repeated
// `repeats` times: each repeat is a few dozen bytes and visits every block.
std::vector<std::uint8_t> jpeg_repeated_ac_scans(std::uint32_t side, std::uint32_t repeats);

}  // namespace test_support
