#include "codec/raster/iff_image.h"

#include <algorithm>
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

// Every row holds one line of each bit-plane (plane 0 first), then the mask plane when there is
// one; a pixel's value gathers bit p of its column from plane p.
std::int32_t read_iff_byterun1(bitmap_image& record, ByteCursor body, const BitmapHeader& header)
{
    const std::size_t width = record.width;
    const std::size_t planes = stored_planes(header);
    std::vector<std::uint8_t> plane_row(plane_row_bytes(width));
    std::vector<std::uint32_t> values(width);
    for (std::uint32_t r = 0; r < record.height; ++r) {
        std::fill(values.begin(), values.end(), 0);
        for (std::size_t p = 0; p < planes; ++p) {
            if (!decode_packbits_row(body, plane_row))
                return kRasterCorruptFile;
            if (p >= header.planes)
                continue;
            for (std::size_t x = 0; x < width; ++x)
                values[x] |= std::uint32_t{(plane_row[x >> 3] >> (7 - (x & 7))) & 1u} << p;
        }
        auto* row = record.row(record.height - 1 - r);
        if (header.planes == 24) {
            for (std::size_t x = 0; x < width; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(values[x] >> 16);
                row[3 * x + 1] = static_cast<std::uint8_t>(values[x] >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(values[x]);
            }
        } else {
            for (std::size_t x = 0; x < width; ++x)
                row[x] = static_cast<std::uint8_t>(values[x]);
        }
    }
    // A pad byte may round the body to an even size.
    return body.remaining() <= 1 ? 0 : kRasterCorruptFile;
}

std::int32_t decode_iff(std::span<const std::uint8_t> data, bitmap_image& record)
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
            if (auto code = allocate_bitmap_image(record); code != 0)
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
            return read_iff_byterun1(record, *chunk, header);
        }
        // Any other chunk (CRNG, DPPS, ANNO, ...) is passed over by its size.
    }
    return kRasterCorruptFile;
}

}  // namespace

std::int32_t read_iff_image(const char* path, bitmap_image* record) { return read_raster_file(decode_iff, path, record); }

std::int32_t read_iff_image_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_iff, data, record);
}

}  // namespace codec
