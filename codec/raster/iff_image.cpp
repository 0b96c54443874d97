#include "codec/raster/iff_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_data_bound.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_packbits.h"
#include "codec/raster/raster_palette.h"

namespace codec {

namespace {

constexpr std::uint8_t kMaskPlane = 1;
constexpr std::uint8_t kTransparentColour = 2;
constexpr std::uint8_t kByteRun1 = 1;
constexpr std::uint32_t kHoldAndModify = 0x800;

struct BitmapHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t planes = 0;
    std::uint8_t masking = 0;
    std::uint8_t compression = 0;
    std::uint16_t transparent_colour = 0;
};

bool id_is(std::span<const std::uint8_t> id, const char* name) { return std::memcmp(id.data(), name, 4) == 0; }

std::int32_t read_bitmap_header(ByteCursor chunk, BitmapHeader& header)
{
    if (chunk.remaining() < 20)
        return kRasterCorruptFile;
    chunk.read_be16(header.width);
    chunk.read_be16(header.height);
    chunk.skip(4);
    chunk.read_u8(header.planes);
    chunk.read_u8(header.masking);
    chunk.read_u8(header.compression);
    chunk.skip(1);
    chunk.read_be16(header.transparent_colour);
    if ((header.planes < 1 || header.planes > 8) && header.planes != 24)
        return kRasterUnsupported;
    if (header.compression != kByteRun1)
        return kRasterUnsupported;
    return 0;
}

// Plane lines are padded to whole 16-bit words.
std::size_t plane_row_bytes(std::size_t width) { return ((width + 15) / 16) * 2; }

std::size_t stored_planes(const BitmapHeader& header)
{
    return header.planes + (header.masking == kMaskPlane ? 1 : 0);
}

// The fewest ByteRun1 bytes that fill every line of every row: a run stops at its line's end.
std::uint64_t least_body_bytes(const BitmapHeader& header)
{
    return least_packbits_row_bytes(plane_row_bytes(header.width)) * stored_planes(header) * header.height;
}

// Whether the body's packets fill every line of every row and end with it (a pad byte may round
// the body to an even size). Counted without writing, before the picture is set aside.
bool body_fills_picture(ByteCursor body, const BitmapHeader& header)
{
    const std::size_t line = plane_row_bytes(header.width);
    const std::size_t lines = stored_planes(header) * std::size_t{header.height};
    for (std::size_t i = 0; i < lines; ++i)
        if (!skip_packbits_row(body, line))
            return false;
    return body.remaining() <= 1;
}

// A plane byte's eight bits spread over eight bytes, one a pixel: bit 7 (the leftmost pixel) in
// the lowest byte. Shifted left by p, they are bit p of each of those pixels' values.
constexpr std::array<std::uint64_t, 256> kSpreadBits = [] {
    std::array<std::uint64_t, 256> spread{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if ((b >> (7 - k)) & 1u)
                spread[b] |= std::uint64_t{1} << (8 * k);
    return spread;
}();

// Every row holds one line of each bit-plane (plane 0 first), then the mask plane when there is
// one; a pixel's value gathers bit p of its column from plane p: the palette index, or with 24
// planes red (planes 0 to 7), green and blue. Eight pixels are gathered at a time, each value's
// byte k of 8 planes in byte k of a 64-bit word.
std::int32_t read_iff_byterun1(const RasterRows& rows, std::uint32_t width, std::uint32_t height, ByteCursor body,
                               const BitmapHeader& header)
{
    const std::size_t planes = stored_planes(header);
    const std::size_t blocks = (std::size_t{width} + 7) / 8;
    const std::size_t groups = header.planes == 24 ? 3 : 1;
    std::vector<std::uint8_t> plane_row(plane_row_bytes(width));
    std::vector<std::uint64_t> gathered(groups * blocks);
    for (std::uint32_t r = 0; r < height; ++r) {
        std::fill(gathered.begin(), gathered.end(), 0);
        for (std::size_t p = 0; p < planes; ++p) {
            if (!decode_packbits_row(body, plane_row))
                return kRasterCorruptFile;
            if (p >= header.planes)
                continue;
            std::uint64_t* group = gathered.data() + (p / 8) * blocks;
            const unsigned shift = p % 8;
            for (std::size_t i = 0; i < blocks; ++i)
                group[i] |= kSpreadBits[plane_row[i]] << shift;
        }
        std::uint8_t* out = rows.row(height - 1 - r);
        if (groups == 1) {
            for (std::uint32_t x = 0; x < width; ++x, out += rows.pixel_bytes)
                *out = static_cast<std::uint8_t>(gathered[x >> 3] >> (8 * (x & 7)));
            continue;
        }
        const std::uint64_t* red = gathered.data();
        const std::uint64_t* green = red + blocks;
        const std::uint64_t* blue = green + blocks;
        for (std::uint32_t x = 0; x < width; ++x, out += rows.pixel_bytes) {
            const unsigned shift = 8 * (x & 7);
            out[rows.red] = static_cast<std::uint8_t>(red[x >> 3] >> shift);
            out[rows.green] = static_cast<std::uint8_t>(green[x >> 3] >> shift);
            out[rows.blue] = static_cast<std::uint8_t>(blue[x >> 3] >> shift);
        }
    }
    // A pad byte may round the body to an even size.
    return body.remaining() <= 1 ? 0 : kRasterCorruptFile;
}

}  // namespace

std::int32_t decode_iff_image(std::span<const std::uint8_t> data, bitmap_image& record, const TrueColourPlace& place)
{
    ByteCursor in(data);
    auto form = in.take(4);
    std::uint32_t form_size = 0;
    if (!form || !in.read_be32(form_size))
        return kRasterReadError;
    auto form_type = in.take(4);
    if (!form_type)
        return kRasterReadError;
    if (!id_is(*form, "FORM") || !id_is(*form_type, "ILBM"))
        return kRasterCorruptFile;
    // The chunks end with the form (or with the file, when the form claims more).
    ByteCursor chunks(in.rest().first(std::min<std::size_t>(in.remaining(), form_size < 4 ? 0 : form_size - 4)));

    BitmapHeader header;
    bool have_header = false;
    std::vector<std::uint8_t> colour_map;
    while (!chunks.at_end()) {
        auto id = chunks.take(4);
        std::uint32_t size = 0;
        if (!id || !chunks.read_be32(size))
            return kRasterReadError;
        auto chunk = chunks.sub(size);
        if (!chunk)
            return kRasterReadError;
        if (size & 1)
            chunks.skip(1);
        if (id_is(*id, "BMHD")) {
            if (auto code = read_bitmap_header(*chunk, header); code != 0)
                return code;
            have_header = true;
        } else if (id_is(*id, "CMAP")) {
            auto entries = std::min<std::size_t>(size / 3, 256);
            colour_map.assign(chunk->data().begin(), chunk->data().begin() + static_cast<std::ptrdiff_t>(entries * 3));
        } else if (id_is(*id, "CAMG")) {
            std::uint32_t mode = 0;
            if (chunk->read_be32(mode) && (mode & kHoldAndModify))
                return kRasterUnsupported;
        } else if (id_is(*id, "BODY")) {
            if (!have_header)
                return kRasterCorruptFile;
            record.width = header.width;
            record.height = header.height;
            record.bits_per_pixel = header.planes == 24 ? 24 : 8;
            if (header.planes != 24) {
                record.palette_size = colour_map.empty() ? static_cast<std::uint16_t>(1u << header.planes)
                                                         : static_cast<std::uint16_t>(colour_map.size() / 3);
                if (header.masking == kTransparentColour)
                    record.transparent_index = static_cast<std::int16_t>(header.transparent_colour);
            }
            if (auto code = check_bitmap_image(record); code != 0)
                return code;
            if (chunk->remaining() < least_body_bytes(header) || !body_fills_picture(*chunk, header))
                return kRasterCorruptFile;
            RasterRows rows;
            if (auto code = set_picture_aside(record, place, rows); code != 0)
                return code;
            if (header.planes != 24) {
                if (colour_map.empty())
                    fill_grey_ramp(record, 255u / ((1u << header.planes) - 1u));
                for (std::uint32_t i = 0; i < colour_map.size() / 3; ++i) {
                    auto* entry = record.palette_entry(i);
                    entry[0] = colour_map[3 * i + 2];
                    entry[1] = colour_map[3 * i + 1];
                    entry[2] = colour_map[3 * i];
                }
            }
            return read_iff_byterun1(rows, record.width, record.height, *chunk, header);
        }
        // Any other chunk (CRNG, DPPS, ANNO, ...) is passed over by its size.
    }
    return kRasterCorruptFile;
}

std::int32_t read_iff_image(const char* path, bitmap_image* record)
{
    return read_raster_file(decode_iff_image, path, record, place_in_record);
}

std::int32_t read_iff_image_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_iff_image, data, record, place_in_record);
}

}  // namespace codec
