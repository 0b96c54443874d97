/*
 * Builds small JPEG 2000 code streams and JP2 files, PNG files and JPEG files whose declared
 * structure asks a decoder for much work or memory relative to their size, and lists them by name
 * and kind in costly_pictures. The builders in the anonymous namespace each make or append one
 * marker segment, box or chunk, and the public functions join them in the order a decoder reads
 * them: main header, tile-parts or scans, end marker. jp2_file reads the image size and component
 * count back from fixed SIZ offsets, so it only works on streams that begin with the output of
 * siz.
 */
#include "costly_pictures.h"

#include "tests/codec/jpeg/jpeg2000_setup_streams.h"
#include "tests/support/hostile_jpeg2000.h"

#include <stdexcept>

#include <zlib.h>

namespace test_support {

namespace {

using hostile_detail::put16;
using hostile_detail::put32;
using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// --- JPEG 2000 code streams -------------------------------------------------------------------

// SOC and SIZ: one tile of width x height unless tile sides are given; the first component sampled
// every `first_step` samples, the others every `other_step`.
Bytes siz(std::uint32_t width, std::uint32_t height, std::uint32_t components, std::uint8_t first_step = 1,
          std::uint8_t other_step = 1, std::uint32_t tile_width = 0, std::uint32_t tile_height = 0)
{
    Bytes out;
    put16(out, 0xFF4F);
    put16(out, 0xFF51);
    // Lsiz counts its own two bytes, Rsiz, eight 32-bit size fields and Csiz (2 + 2 + 32 + 2 =
    // 38), plus three bytes per component.
    put16(out, 38 + 3 * components);
    put16(out, 0);
    // Image size, zero image offset, tile size (the whole image when 0 is passed) and zero tile
    // offset; Xsiz lands at byte 8 and Ysiz at byte 12, where jp2_file reads them.
    for (const std::uint32_t value : {width, height, 0u, 0u, tile_width ? tile_width : width,
                                      tile_height ? tile_height : height, 0u, 0u})
        put32(out, value);
    // Csiz sits at bytes 40 and 41 of the stream, which jp2_file reads back.
    put16(out, components);
    for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint8_t step = c == 0 ? first_step : other_step;
        // Ssiz 7 is an unsigned 8-bit sample, followed by the horizontal and vertical sampling
        // steps, here always equal.
        out.insert(out.end(), {7, step, step});
    }
    return out;
}

// Precinct exponent meaning no explicit precinct sizes: cod and coc then clear the precinct flag
// and write no size bytes.
constexpr std::uint32_t kOnePrecinct = 15;

// The coding style fields after Scod/Scoc: levels, 64 x 64 code-blocks, the reversible filter, and
// precincts of 2^precinct at every resolution unless kOnePrecinct.
void coding_style(Bytes& out, std::uint32_t levels, std::uint32_t precinct)
{
    // Decomposition levels, code-block width and height exponents 4 (2^(4+2) = 64), code-block
    // style 0, and transform 1, the reversible 5-3 wavelet.
    out.insert(out.end(), {static_cast<std::uint8_t>(levels), 4, 4, 0, 1});
    if (precinct != kOnePrecinct)
        out.insert(out.end(), levels + 1, static_cast<std::uint8_t>(precinct << 4 | precinct));
}

Bytes cod(std::uint32_t levels, std::uint32_t precinct = kOnePrecinct, std::uint32_t layers = 1,
          std::uint8_t progression = 0)
{
    const bool precincts = precinct != kOnePrecinct;
    Bytes out;
    put16(out, 0xFF52);
    // Lcod is 12 without precincts: length 2, Scod 1, progression 1, layers 2, colour transform 1,
    // and the five coding style bytes.
    put16(out, 12 + (precincts ? levels + 1 : 0));
    // Scod bit 0 announces the precinct bytes that coding_style appends.
    out.push_back(precincts ? 1 : 0);
    // Progression order byte; costly_pictures uses 0 (LRCP), 2 (RPCL) and 3 (PCRL).
    out.push_back(progression);
    put16(out, layers);
    // No multiple component transform.
    out.push_back(0);
    coding_style(out, levels, precinct);
    return out;
}

Bytes coc(std::uint32_t component, std::uint32_t components, std::uint32_t levels, std::uint32_t precinct)
{
    const bool precincts = precinct != kOnePrecinct;
    // Component indices take two bytes once Csiz reaches 257.
    const bool wide = components >= 257;
    Bytes out;
    put16(out, 0xFF53);
    // Length, component index, Scoc, five coding style bytes and any precinct bytes; for one
    // component, one level and precinct 1 this is 2 + 1 + 1 + 5 + 2 = 11.
    put16(out, 2 + (wide ? 2 : 1) + 1 + 5 + (precincts ? levels + 1 : 0));
    if (wide)
        put16(out, component);
    else
        out.push_back(static_cast<std::uint8_t>(component));
    out.push_back(precincts ? 1 : 0);
    coding_style(out, levels, precinct);
    return out;
}

// No quantization, two guard bits, every sub-band of `levels` levels.
Bytes qcd(std::uint32_t levels)
{
    Bytes out;
    put16(out, 0xFF5C);
    // Lqcd counts itself, Sqcd and one byte per sub-band, which is 3 per level plus the lowest
    // band; levels 5 gives 3 + 15 + 1 = 19.
    put16(out, 3 + 3 * levels + 1);
    // 0x40 is two guard bits in the top three bits and quantization style 0.
    out.push_back(0x40);
    // Each sub-band exponent is 8, held in the top five bits of its byte.
    out.insert(out.end(), 3 * levels + 1, 8 << 3);
    return out;
}

// The tile's one tile-part: its header segments, then `data`.
Bytes tile_part(std::uint32_t tile, const Bytes& header, const Bytes& data)
{
    Bytes out;
    put16(out, 0xFF90);
    // Lsot is always 10: the length itself, Isot 2, Psot 4, TPsot 1 and TNsot 1.
    put16(out, 10);
    put16(out, tile);
    // Psot covers the whole tile-part: 12 bytes of SOT segment, the header, the 2-byte SOD marker
    // and the data.
    put32(out, static_cast<std::uint32_t>(12 + header.size() + 2 + data.size()));
    // Tile-part index 0 of a single tile-part.
    out.insert(out.end(), {0, 1});
    append(out, header);
    // SOD marker; packet data follows directly.
    put16(out, 0xFF93);
    append(out, data);
    return out;
}

Bytes eoc()
{
    return {0xFF, 0xD9};
}

// Sixteen zero bytes of packet data, where a zero leading bit marks a packet as empty.
const Bytes kEmptyPackets(16, 0);

std::uint32_t field32(const Bytes& in, std::size_t at)
{
    // Big-endian 32-bit read; the caller must leave four bytes at `at`.
    return std::uint32_t{in[at]} << 24 | std::uint32_t{in[at + 1]} << 16 | std::uint32_t{in[at + 2]} << 8 | in[at + 3];
}

Bytes box(const char* type, const Bytes& body)
{
    Bytes out;
    // The box length includes the 8-byte length and type header; type must point to at least four
    // characters.
    put32(out, static_cast<std::uint32_t>(8 + body.size()));
    out.insert(out.end(), type, type + 4);
    append(out, body);
    return out;
}

// A JP2 file of `code_stream` with a grey or sRGB header agreeing with its SIZ, `more` boxes at the
// end of its header box, and a `jp2c` box declaring `box_length` bytes of it (0: all of it).
Bytes jp2_file(const Bytes& code_stream, const Bytes& more = {}, std::size_t box_length = 0)
{
    // Csiz at bytes 40 and 41, as siz lays it out.
    const std::uint32_t components = std::uint32_t{code_stream[40]} << 8 | code_stream[41];
    // The 12-byte JP2 signature box.
    Bytes out{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // File type box: brand jp2, minor version 0, one compatible brand.
    append(out, box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}));
    Bytes ihdr;
    // ihdr stores height before width, so Ysiz (offset 12) comes first.
    put32(ihdr, field32(code_stream, 12));
    put32(ihdr, field32(code_stream, 8));
    put16(ihdr, components);
    // 8-bit samples (stored as 7), wavelet compression 7, colour space known, no intellectual
    // property box.
    ihdr.insert(ihdr.end(), {7, 7, 0, 0});
    Bytes colr{1, 0, 0};
    // Enumerated colour space 16 (sRGB) for three or more components, otherwise 17 (greyscale).
    put32(colr, components >= 3 ? 16 : 17);
    Bytes header = box("ihdr", ihdr);
    append(header, box("colr", colr));
    // Extra boxes such as pclr and cmap go inside jp2h, after colr.
    append(header, more);
    append(out, box("jp2h", header));
    // When box_length is smaller than the stream, the jp2c box ends before bytes that are still
    // written after it.
    put32(out, static_cast<std::uint32_t>(8 + (box_length ? box_length : code_stream.size())));
    out.insert(out.end(), {'j', 'p', '2', 'c'});
    append(out, code_stream);
    return out;
}

// --- PNG ----------------------------------------------------------------------------------------

Bytes deflated(const Bytes& raw)
{
    // compressBound gives an upper bound for one-call compression; the buffer is trimmed to the
    // real size afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    // Level 9, the highest, so repeated text shrinks most.
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib failed");
    out.resize(size);
    return out;
}

void png_chunk(Bytes& out, const char* type, const Bytes& body)
{
    // The length counts only the body.
    put32(out, static_cast<std::uint32_t>(body.size()));
    // The CRC covers type and body but not the length, so it starts here.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    append(out, body);
    const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put32(out, static_cast<std::uint32_t>(crc));
}

// --- JPEG ---------------------------------------------------------------------------------------

// Entropy-coded bits, a zero byte stuffed after each 0xFF, the last byte filled with ones.
class EntropyBits {
public:
    // Writes the low `count` bits of value, most significant first; each full byte goes out
    // through flush_byte.
    void put(std::uint32_t value, std::uint32_t count)
    {
        while (count-- > 0) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((value >> count) & 1));
            if (++filled_ == 8)
                flush_byte();
        }
    }
    // `count` zero bits, fast.
    void zeros(std::uint64_t count)
    {
        // Completes the partial byte bit by bit, then appends whole zero bytes at once, since zero
        // bytes never need stuffing; 128 bits from an empty byte give 16 zero bytes.
        while (count > 0 && filled_ != 0) {
            put(0, 1);
            --count;
        }
        bytes_.insert(bytes_.end(), count / 8, 0);
        // The remaining 0 to 7 bits.
        put(0, static_cast<std::uint32_t>(count % 8));
    }
    Bytes finish()
    {
        // Pads to a byte with one bits; call it once, at the end, since the bytes are moved out.
        while (filled_ != 0)
            put(1, 1);
        return std::move(bytes_);
    }

private:
    void flush_byte()
    {
        bytes_.push_back(byte_);
        // A 0xFF inside entropy-coded data is followed by 0x00, so that it is not read as a
        // marker.
        if (byte_ == 0xFF)
            bytes_.push_back(0);
        byte_ = 0;
        filled_ = 0;
    }
    Bytes bytes_;
    std::uint8_t byte_ = 0;
    std::uint32_t filled_ = 0;
};

void jpeg_segment(Bytes& out, std::uint8_t marker, const Bytes& body)
{
    out.insert(out.end(), {0xFF, marker});
    // The segment length counts its own two bytes but not the marker.
    put16(out, static_cast<std::uint32_t>(body.size() + 2));
    append(out, body);
}

// A Huffman table of one code, "0", for `symbol`.
Bytes one_code_table(std::uint8_t table_class, std::uint8_t symbol)
{
    // Class in the high nibble, table id 0; one code of length 1 and none longer, so the only code
    // is a single 0 bit.
    Bytes body{static_cast<std::uint8_t>(table_class << 4), 1};
    body.insert(body.end(), 15, 0);
    body.push_back(symbol);
    return body;
}

// SOI, a quantization table of ones and the frame of one grey component.
Bytes jpeg_start(std::uint32_t side, std::uint8_t frame_marker, const Bytes& before_frame)
{
    Bytes out{0xFF, 0xD8};
    append(out, before_frame);
    Bytes table{0};
    // Pq and Tq 0 (8-bit table 0), with all 64 quantizers 1.
    table.insert(table.end(), 64, 1);
    jpeg_segment(out, 0xDB, table);
    // 8-bit precision, height and width both side, one component: id 1, sampling 1 x 1,
    // quantization table 0.
    Bytes frame{8};
    put16(frame, side);
    put16(frame, side);
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    jpeg_segment(out, frame_marker, frame);
    return out;
}

Bytes scan_header(std::uint8_t start, std::uint8_t end)
{
    // One component (id 1) using DC and AC table 0, spectral band start to end, no successive
    // approximation.
    return {1, 1, 0x00, start, end, 0x00};
}

}  // namespace

std::vector<std::uint8_t> jpeg2000_fewer_levels_small_precincts(std::uint32_t side, std::uint32_t main_levels,
                                                                std::uint32_t levels, bool in_tile_part)
{
    // The main header declares main_levels in COD and QCD; the COC in the main header, or a COD in
    // the tile-part header, then drops component 0 to `levels` with 2 x 2 precincts.
    Bytes out = siz(side, side, 1);
    append(out, cod(main_levels));
    append(out, qcd(main_levels));
    if (!in_tile_part)
        append(out, coc(0, 1, levels, 1));
    // The tile-part header is empty when the override is already in the main header.
    append(out, tile_part(0, in_tile_part ? cod(levels, 1) : Bytes{}, kEmptyPackets));
    append(out, eoc());
    return out;
}

std::vector<std::uint8_t> jpeg2000_short_code_stream_box(std::uint32_t side)
{
    // The image is twice as wide as a tile, so there are two side x side tiles.
    Bytes stream = siz(2 * side, side, 1, 1, 1, side, side);
    append(stream, cod(5));
    append(stream, qcd(5));
    append(stream, tile_part(0, {}, kEmptyPackets));
    // Length from SOC through the first tile-part, passed as the jp2c box length, so the second
    // tile-part and EOC lie past the box.
    const std::size_t seen = stream.size();
    // The second tile-part carries a COD of 0 levels with 2 x 2 precincts.
    append(stream, tile_part(1, cod(0, 1), kEmptyPackets));
    append(stream, eoc());
    return jp2_file(stream, {}, seen);
}

std::vector<std::uint8_t> jpeg2000_wide_inclusion_array(std::uint32_t components, std::uint32_t side,
                                                        std::uint32_t layers)
{
    Bytes out = siz(side, side, components);
    // `layers` quality layers, no decomposition, whole-tile precincts.
    append(out, cod(0, kOnePrecinct, layers));
    append(out, qcd(0));
    // Component 0 alone gets 1 x 1 precincts (exponent 0); for the Csiz values used below, its
    // index takes two bytes.
    append(out, coc(0, components, 0, 0));
    append(out, tile_part(0, {}, kEmptyPackets));
    append(out, eoc());
    return out;
}

std::vector<std::uint8_t> jpeg2000_position_progression(std::uint32_t components, std::uint32_t side,
                                                         std::uint8_t step, std::uint8_t progression)
{
    // Component 0 is sampled at every sample, all others every `step`.
    Bytes out = siz(side, side, components, 1, step);
    append(out, cod(0, kOnePrecinct, 1, progression));
    append(out, qcd(0));
    append(out, coc(0, components, 0, 0));
    append(out, tile_part(0, {}, kEmptyPackets));
    append(out, eoc());
    return out;
}

std::vector<std::uint8_t> jpeg2000_with_palette(const std::vector<std::uint8_t>& stream, std::uint32_t channels)
{
    Bytes palette;
    // 256 entries in `channels` columns, each 8-bit (stored as 7); NPC is one byte, so channels
    // must be at most 255.
    put16(palette, 256);
    palette.push_back(static_cast<std::uint8_t>(channels));
    palette.insert(palette.end(), channels, 7);
    for (std::uint32_t entry = 0; entry < 256; ++entry)
        palette.insert(palette.end(), channels, static_cast<std::uint8_t>(entry));
    Bytes mapping;
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Every channel comes from component 0 (CMP 0) through the palette (MTYP 1), column c.
        put16(mapping, 0);
        mapping.insert(mapping.end(), {1, static_cast<std::uint8_t>(c)});
    }
    Bytes more = box("pclr", palette);
    append(more, box("cmap", mapping));
    return jp2_file(stream, more);
}

std::vector<std::uint8_t> jpeg2000_wide_palette(std::uint32_t side, std::uint32_t channels)
{
    SetupShape shape;
    shape.width = shape.height = side;
    // Only width and height differ from SetupShape's defaults.
    return jpeg2000_with_palette(jpeg2000_setup_stream(shape), channels);
}

std::vector<std::uint8_t> png_compressed_text(std::uint32_t chunks, std::uint32_t text_bytes)
{
    // PNG signature.
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, 1);
    put32(header, 1);
    // 1 x 1, 8-bit greyscale, compression 0, filter method 0, no interlace.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    png_chunk(out, "IHDR", header);
    // Compressed once and reused, so each chunk inflates to text_bytes.
    const Bytes text = deflated(Bytes(text_bytes, 'a'));
    for (std::uint32_t i = 0; i < chunks; ++i) {
        // A key of its own for each, so that none replaces another.
        const std::string key = "Comment" + std::to_string(i);
        Bytes body(key.begin(), key.end());
        // A null ends the key, followed by compression method 0.
        body.insert(body.end(), {0, 0});
        append(body, text);
        png_chunk(out, "zTXt", body);
    }
    // One scanline: filter byte 0 and the single grey sample.
    png_chunk(out, "IDAT", deflated({0, 0}));
    png_chunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> jpeg_many_segments(std::uint32_t side, std::uint32_t segments, std::uint8_t marker)
{
    Bytes before;
    // Six bytes per filler segment.
    before.reserve(std::size_t{segments} * 6);
    for (std::uint32_t i = 0; i < segments; ++i)
        before.insert(before.end(), {0xFF, marker, 0, 4, 'a', 'b'});
    // A baseline frame after all the filler segments.
    Bytes out = jpeg_start(side, 0xC0, before);
    jpeg_segment(out, 0xC4, one_code_table(0, 0x00));  // DC difference 0
    jpeg_segment(out, 0xC4, one_code_table(1, 0x00));  // end of block
    jpeg_segment(out, 0xDA, scan_header(0, 63));
    // Blocks of 8 x 8, rounded up on each side; side 64 gives 64 blocks.
    const std::uint64_t blocks = std::uint64_t{(side + 7) / 8} * ((side + 7) / 8);
    EntropyBits bits;
    // Each block takes the DC code 0 (difference 0) and the AC code 0 (end of block), two zero
    // bits, so 64 blocks take 128 bits.
    bits.zeros(2 * blocks);
    append(out, bits.finish());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<std::uint8_t> jpeg_repeated_ac_scans(std::uint32_t side, std::uint32_t repeats)
{
    const std::uint64_t blocks = std::uint64_t{(side + 7) / 8} * ((side + 7) / 8);
    // An EOB14 run is 2^14 plus 14 bits, so at least 16384, and the band must hold that many
    // blocks; side 1024 gives 128 x 128 = 16384.
    if (blocks < 16384)
        throw std::invalid_argument("an end-of-band run of 2^14 needs a side of 1024 or more");
    // Progressive frame.
    Bytes out = jpeg_start(side, 0xC2, {});
    jpeg_segment(out, 0xC4, one_code_table(0, 0x00));
    // DC first scan: one 0 bit per block, difference 0.
    jpeg_segment(out, 0xDA, scan_header(0, 0));
    EntropyBits dc;
    dc.zeros(blocks);
    append(out, dc.finish());
    // Every block of the band in runs of 2^14 to 2^15 - 1 blocks, each an EOB14 symbol and 14 bits.
    jpeg_segment(out, 0xC4, one_code_table(1, 0xE0));
    // The fewest runs with none over 2^15 - 1 = 32767; side 5000 gives 625^2 = 390625 blocks and
    // 12 runs.
    const std::uint64_t runs = (blocks + 32766) / 32767;
    EntropyBits ac;
    std::uint64_t left = blocks;
    for (std::uint64_t r = 0; r < runs; ++r) {
        // An even split of what is left: 390625 / 12 gives 32552 first, so each run stays between
        // 16384 and 32767.
        const std::uint64_t run = left / (runs - r);
        ac.put(0, 1);
        // After code 0 for symbol 0xE0, the run less 2^14, in 14 bits.
        ac.put(static_cast<std::uint32_t>(run - 16384), 14);
        left -= run;
    }
    // Coded once; each repeat below is a full AC scan of bands 1 to 63 over every block.
    const Bytes band = ac.finish();
    for (std::uint32_t i = 0; i < repeats; ++i) {
        jpeg_segment(out, 0xDA, scan_header(1, 63));
        append(out, band);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<CostlyPicture> costly_pictures()
{
    std::vector<CostlyPicture> table;
    // Records the name, the kind and the bytes, moving the bytes in.
    const auto add = [&](std::string name, const char* kind, Bytes bytes) {
        table.push_back({std::move(name), kind, std::move(bytes)});
    };
    // Three image sizes for each of these three JPEG 2000 builders.
    for (const std::uint32_t side : {1024u, 2048u, 4096u}) {
        const std::string size = std::to_string(side);
        add("CocLevels0Precincts2x2Of" + size, "jpeg2000", jpeg2000_fewer_levels_small_precincts(side, 5, 0, false));
        add("TilePartCodLevels0Precincts2x2Of" + size, "jpeg2000",
            jpeg2000_fewer_levels_small_precincts(side, 5, 0, true));
        add("ShortCodeStreamBoxOf" + size, "jpeg2000", jpeg2000_short_code_stream_box(side));
    }
    add("CocLevels1Precincts2x2Of2048", "jpeg2000", jpeg2000_fewer_levels_small_precincts(2048, 5, 1, false));
    for (const std::uint32_t layers : {10u, 20u, 40u})
        add("InclusionArray16384ComponentsLayers" + std::to_string(layers), "jpeg2000",
            jpeg2000_wide_inclusion_array(16384, 64, layers));
    add("InclusionArray4096Components128Layers10", "jpeg2000", jpeg2000_wide_inclusion_array(4096, 128, 10));
    add("PositionProgressionPcrl16384Of64", "jpeg2000", jpeg2000_position_progression(16384, 64, 1, 3));
    add("PositionProgressionRpcl16384Of64", "jpeg2000", jpeg2000_position_progression(16384, 64, 1, 2));
    add("PositionProgressionPcrl2048Of1024", "jpeg2000", jpeg2000_position_progression(2048, 1024, 255, 3));
    add("PositionProgressionPcrl2048Of2048", "jpeg2000", jpeg2000_position_progression(2048, 2048, 255, 3));
    add("PaletteChannels64Of1000", "jpeg2000", jpeg2000_wide_palette(1000, 64));
    add("PaletteChannels64Of2000", "jpeg2000", jpeg2000_wide_palette(2000, 64));
    add("PaletteChannels128Of2000", "jpeg2000", jpeg2000_wide_palette(2000, 128));
    add("PaletteChannels255Of2000", "jpeg2000", jpeg2000_wide_palette(2000, 255));
    // One entry per costly setup shape, named after it.
    for (const CostlyShape& shape : jpeg2000_costly_shapes())
        add("Setup" + shape.name, "jpeg2000", jpeg2000_setup_stream(shape.shape));
    add("ManyProgressionChanges", "jpeg2000", jpeg2000_many_progression_changes(4, 9361));
    add("SmallCodeBlocks16000In256K", "jpeg2000", jpeg2000_small_code_blocks(16000, 256 << 10));
    add("OneSamplePrecincts256Included", "jpeg2000", jpeg2000_one_sample_precincts(256, true));
    add("LiveSubBand4096Layers2000", "jpeg2000", jpeg2000_live_sub_band(4096, 2000));
    add("EmptyTiles3Components16384", "jpeg2000", jpeg2000_empty_tiles(3, 16384));
    add("EmptyTiles16384Components1000", "jpeg2000", jpeg2000_empty_tiles(16384, 1000));
    for (const std::uint32_t chunks : {10u, 25u, 50u})
        add("PngTextChunks" + std::to_string(chunks), "png", png_compressed_text(chunks, 7'900'000));
    for (const std::uint32_t segments : {10000u, 20000u, 40000u})
        add("JpegComSegments" + std::to_string(segments), "jpeg", jpeg_many_segments(64, segments, 0xFE));
    add("JpegApp1Segments40000", "jpeg", jpeg_many_segments(64, 40000, 0xE1));
    // Sides 5000 and 2048 both meet the 1024 minimum of jpeg_repeated_ac_scans.
    add("JpegRepeatedAcScans1000Of5000", "jpeg", jpeg_repeated_ac_scans(5000, 1000));
    add("JpegRepeatedAcScans4000Of5000", "jpeg", jpeg_repeated_ac_scans(5000, 4000));
    add("JpegRepeatedAcScans4000Of2048", "jpeg", jpeg_repeated_ac_scans(2048, 4000));
    return table;
}

}  // namespace test_support
