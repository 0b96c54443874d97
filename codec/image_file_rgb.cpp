// Image files read straight into a picture's rows, for a window that shows them: a picture at the
// size cap takes 768 MB as RGB, and the three planes of read_image_file would take as much again
// beside it. True-colour SGI, TGA and ILBM pictures go into the rows as they are decoded; the other
// raster pictures are drawn here from their record; the other formats in image_file.cpp.
#include "codec/image_file.h"
#include "codec/image_file_rows.h"

#include <algorithm>
#include <new>
#include <utility>

#include "codec/raster/iff_image.h"
#include "codec/raster/raster_by_extension.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_image.h"
#include "codec/raster/raster_palette.h"
#include "codec/raster/sgi_rgb.h"
#include "codec/raster/tga_image.h"

namespace codec {

namespace {

// A row of a raster record as RGB triples, `y` counted from the top (the record keeps its bottom
// row first): a palette index of 1, 4 or 8 bits, or blue, green, red of 24 or 32 bits. An index
// past the palette shows black, as convert_bitmap_to_truecolor gives it.
void record_rgb_row(const bitmap_image& record, std::uint32_t y, std::uint8_t* out)
{
    const std::uint8_t* row = record.row(record.height - 1 - y);
    const std::uint32_t bits = record.bits_per_pixel;
    if (bits > 8) {
        const std::size_t pixel_bytes = bits / 8;
        for (std::uint32_t x = 0; x < record.width; ++x, row += pixel_bytes, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
        return;
    }
    const std::size_t entry_bytes = record.bytes_per_palette_entry;
    const std::size_t entries =
        entry_bytes >= 3 ? std::min<std::size_t>(record.palette_size, record.palette.size() / entry_bytes) : 0;
    for (std::uint32_t x = 0; x < record.width; ++x, out += 3) {
        const std::size_t index = bits == 8   ? row[x]
                                  : bits == 4 ? (x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4)
                                              : (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (index < entries) {
            const std::uint8_t* entry = record.palette.data() + index * entry_bytes;
            out[0] = entry[2];
            out[1] = entry[1];
            out[2] = entry[0];
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    }
}

bool rows_straight_from(const bitmap_image& record)
{
    const std::uint32_t bits = record.bits_per_pixel;
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// A raster record as its reader left it keeps the file's kind: 1 bit, a palette (of greys, or with a
// transparent entry), 16 or 24 bits of colour, 32 with alpha.
StoredPictureKind raster_kind(const bitmap_image& record)
{
    StoredPictureKind kind;
    kind.binary = record.bits_per_pixel == 1;
    kind.grey = record.bits_per_pixel <= 8 && palette_is_grey(record);
    kind.alpha = record.bits_per_pixel == 32 || record.transparent_index >= 0;
    return kind;
}

// A raster reader's code as read_raster_record gives it, with what the record keeps: its kind,
// and a depth the rows are not drawn from made 24 or 32 bits.
std::int32_t finish_raster_record(std::int32_t code, bitmap_image& record, StoredPictureKind& out_kind)
{
    if (code == kRasterNotRegularFile)
        return kImageFileNotRegular;
    if (code != 0)
        return -code;
    if (record.bits_per_pixel != 0)
        out_kind = raster_kind(record);
    if (!record.pixels.empty() && !rows_straight_from(record)) {
        bitmap_image truecolor;
        truecolor.bmp_layout = 1;
        code = convert_bitmap_to_truecolor(record, truecolor);
        if (code != 0)
            return -code;
        record = std::move(truecolor);
    }
    set_last_image_error(0);
    return 1;
}

// The readers that put a true-colour picture straight into the rows: no record of it is kept.
struct PlacedReader {
    const char* key;
    placed_raster_decoder decode;
};
constexpr PlacedReader kPlacedReaders[] = {
    {"RGB", decode_sgi_rgb},
    {"TGA", decode_tga},
    {"IFF", decode_iff_image},
};

placed_raster_decoder placed_reader(const std::string& key)
{
    for (const auto& reader : kPlacedReaders)
        if (key == reader.key)
            return reader.decode;
    return nullptr;
}

std::int32_t read_raster_rows(const char* utf8_path, const std::string& key, const RgbPictureTarget& target,
                              std::int32_t& out_width, std::int32_t& out_height, StoredPictureKind& out_kind)
{
    bitmap_image record;
    record.bmp_layout = 1;
    bool in_rows = false;
    std::int32_t code = 0;
    if (const placed_raster_decoder decode = placed_reader(key)) {
        const TrueColourPlace place = [&](bitmap_image& picture, RasterRows& rows) -> std::int32_t {
            const RgbRows given =
                target(static_cast<std::int32_t>(picture.width), static_cast<std::int32_t>(picture.height));
            if (!given.bits)
                return kRasterNoMemory;
            const auto stride = static_cast<std::ptrdiff_t>(given.stride);
            rows = RasterRows{given.bits + (picture.height - 1) * given.stride, -stride, 3, 0, 1, 2};
            in_rows = true;
            return 0;
        };
        code = read_raster_file(decode, utf8_path, &record, place);
    } else {
        code = read_image_by_extension(utf8_path, &record);
    }
    code = finish_raster_record(code, record, out_kind);
    const auto width = static_cast<std::int32_t>(record.width);
    const auto height = static_cast<std::int32_t>(record.height);
    if (code == 1 && in_rows)
        return finish_rows(1, width, height, out_width, out_height);
    if (code != 1 || record.pixels.empty())
        return finish_rows(code, 0, 0, out_width, out_height);
    const RgbRows rows = target(width, height);
    if (!rows.bits)
        return finish_rows(-3, 0, 0, out_width, out_height);
    for (std::uint32_t y = 0; y < record.height; ++y)
        record_rgb_row(record, y, rows.bits + y * rows.stride);
    return finish_rows(1, width, height, out_width, out_height);
}

}  // namespace

bool read_without_record(const std::string& key)
{
    for (const char* other : {"WSQ", "JP2", "JPC", "PBM", "PGM", "PPM", "BIN", "TIF"})
        if (key == other)
            return true;
    return false;
}

std::int32_t read_raster_record(const char* utf8_path, bitmap_image& out_record, StoredPictureKind& out_kind)
{
    bitmap_image record;
    record.bmp_layout = 1;
    const std::int32_t code = finish_raster_record(read_image_by_extension(utf8_path, &record), record, out_kind);
    if (code == 1)
        out_record = std::move(record);
    return code;
}

void raster_record_to_planes(const bitmap_image& record, std::vector<std::uint8_t>& out_planes)
{
    const std::size_t width = record.width;
    const std::size_t plane = width * record.height;
    out_planes.assign(3 * plane, 0);
    std::vector<std::uint8_t> row(3 * width);
    for (std::uint32_t y = 0; y < record.height; ++y) {
        record_rgb_row(record, y, row.data());
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                out_planes[c * plane + y * width + x] = row[3 * x + c];
    }
}

std::int32_t read_image_file_rgb(const char* utf8_path, const RgbPictureTarget& target, std::int32_t& out_width,
                                 std::int32_t& out_height, StoredPictureKind& out_kind)
{
    const auto key = extension_key(utf8_path);
    if (!key)
        return 8;
    try {
        if (read_without_record(*key))
            return read_rows_without_record(utf8_path, *key, target, out_width, out_height, out_kind);
        return read_raster_rows(utf8_path, *key, target, out_width, out_height, out_kind);
    } catch (const std::bad_alloc&) {
        return finish_rows(-3, 0, 0, out_width, out_height);
    }
}

}  // namespace codec
