/*
 * Chooses a raster reader or writer from the first three letters of a file name's extension, and
 * turns a decoded bitmap_image into 4-byte pixels. read_image_rgba chains read_image_by_extension
 * with bitmap_to_rgba. write_raw_by_extension builds a record from raw rows in the record's blue,
 * green, red byte order and passes it to the SGI or TGA writer. TIF, PNG, JPG and BMP (and, for
 * reading, JP2 and JPC) give 0 at once, with no record filled and no file written.
 */
#include "codec/raster/raster_by_extension.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "codec/raster/cel_image.h"
#include "codec/raster/gif_image.h"
#include "codec/raster/iff_image.h"
#include "codec/raster/pcx_image.h"
#include "codec/raster/psd_image.h"
#include "codec/raster/raster_palette.h"
#include "codec/raster/sgi_rgb.h"
#include "codec/raster/tga_image.h"

namespace codec {

namespace {

// These are the keys both entry points answer with 0 and leave alone.
bool is_toolkit_key(const std::string& key)
{
    return key == "TIF" || key == "PNG" || key == "JPG" || key == "BMP";
}

}  // namespace

std::optional<std::string> extension_key(const char* path)
{
    if (path == nullptr)
        return std::nullopt;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr)
        return std::nullopt;
    std::string key;
    // At most three characters are kept: "photo.tiff" gives "TIF", and a name ending in '.' gives
    // an empty key, which matches no reader.
    for (const char* p = dot + 1; *p != '\0' && key.size() < 3; ++p)
        key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    return key;
}

std::int32_t read_image_by_extension(const char* path, bitmap_image* record, const void* /*options*/)
{
    // The error is cleared first so that the early successes leave 0; each reader called below
    // sets its own code.
    set_last_image_error(0);
    auto key = extension_key(path);
    if (!key) {
        set_last_image_error(kRasterUnsupported);
        return kRasterUnsupported;
    }
    if (is_toolkit_key(*key) || *key == "JP2" || *key == "JPC")
        return 0;
    if (*key == "TGA")
        return read_tga(path, record);
    if (*key == "CEL")
        return read_cel_image(path, record);
    if (*key == "RGB")
        return read_sgi_rgb(path, record);
    if (*key == "GIF")
        return read_gif_image(path, record);
    if (*key == "PSD")
        return read_psd_image(path, record);
    if (*key == "IFF")
        return read_iff_image(path, record);
    if (*key == "PCX")
        return read_pcx_image(path, record);
    set_last_image_error(kRasterBadExtension);
    return kRasterBadExtension;
}

std::int32_t bitmap_to_rgba(const bitmap_image& record, std::int32_t& out_width, std::int32_t& out_height,
                            std::vector<std::uint8_t>& out, bool bgr_order)
{
    // out is emptied before any check, so every failure leaves it empty; out_width and out_height
    // change only on success.
    out.clear();
    if (record.pixels.empty())
        return kRasterNullRecord;
    const auto bits = record.bits_per_pixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return kRasterBadBitsPerPixel;
    const std::size_t width = record.width;
    try {
        // The zero-filled width x 4 x height bytes give kRasterNoMemory instead of an exception
        // when they cannot be allocated.
        out.assign(width * 4 * record.height, 0);
    } catch (const std::bad_alloc&) {
        return kRasterNoMemory;
    }
    // The channels come in the record's blue, green, red order, and only when bgr_order is not set
    // are blue and red swapped on output.
    auto put = [&](std::uint8_t* o, std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
        o[0] = bgr_order ? blue : red;
        o[1] = green;
        o[2] = bgr_order ? red : blue;
        o[3] = alpha;
    };
    if (bits <= 8) {
        auto indices = palette_indices(record);
        for (std::size_t p = 0; p < indices.size(); ++p) {
            auto i = indices[p];
            // Only a non-negative transparent_index makes its pixels transparent; every other
            // pixel gets alpha 255.
            std::uint8_t alpha = (record.transparent_index >= 0 && i == record.transparent_index) ? 0 : 255;
            put(out.data() + 4 * p, palette_channel(record, i, 0), palette_channel(record, i, 1),
                palette_channel(record, i, 2), alpha);
        }
    } else {
        for (std::uint32_t r = 0; r < record.height; ++r) {
            const auto* row = record.row(r);
            auto* o = out.data() + std::size_t{r} * width * 4;
            for (std::size_t c = 0; c < width; ++c, o += 4) {
                if (bits <= 16) {
                    // A 15- or 16-bit pixel is a little-endian word of three 5-bit fields, blue
                    // lowest, each multiplied by 8. For example, 0x7C00 gives red 248, green 0 and
                    // blue 0, and the top bit is ignored.
                    unsigned v = row[2 * c] | (row[2 * c + 1] << 8);
                    put(o, static_cast<std::uint8_t>((v & 31) * 8), static_cast<std::uint8_t>(((v >> 5) & 31) * 8),
                        static_cast<std::uint8_t>(((v >> 10) & 31) * 8), 255);
                } else if (bits == 24) {
                    put(o, row[3 * c], row[3 * c + 1], row[3 * c + 2], 255);
                } else {
                    // A 32-bit pixel carries its own alpha in the fourth byte.
                    put(o, row[4 * c], row[4 * c + 1], row[4 * c + 2], row[4 * c + 3]);
                }
            }
        }
    }
    out_width = static_cast<std::int32_t>(record.width);
    out_height = static_cast<std::int32_t>(record.height);
    return 0;
}

std::int32_t read_image_rgba(const char* path, std::int32_t& out_width, std::int32_t& out_height,
                             std::vector<std::uint8_t>& out, bool bgr_order)
{
    bitmap_image record;
    auto code = read_image_by_extension(path, &record);
    if (code == 0)
        code = bitmap_to_rgba(record, out_width, out_height, out, bgr_order);
    else
        out.clear();
    return code;
}

std::int32_t write_raw_by_extension(const char* path, std::int32_t channels, std::int32_t width, std::int32_t height,
                                    const std::uint8_t* raw, std::size_t raw_length, bool bgr_order)
{
    set_last_image_error(0);
    if (channels != 3 && channels != 4)
        return kRasterBadBitsPerPixel;
    // The size and the raw buffer are checked before the extension, so a short buffer is refused
    // even for keys that write nothing.
    auto raw_bytes = image_byte_count(width, height, channels);
    if (!raw_bytes || raw == nullptr || raw_length < static_cast<std::size_t>(*raw_bytes))
        return kRasterBadSize;
    auto key = extension_key(path);
    if (key && is_toolkit_key(*key))
        return 0;
    // Unlike reading, JP2 and JPC are not let through here and give kRasterBadExtension.
    if (!key || (*key != "RGB" && *key != "TGA"))
        return kRasterBadExtension;
    bitmap_image record;
    record.width = static_cast<std::uint32_t>(width);
    record.height = static_cast<std::uint32_t>(height);
    record.bits_per_pixel = static_cast<std::uint8_t>(8 * channels);
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    const std::size_t row_bytes = std::size_t{record.width} * static_cast<std::size_t>(channels);
    for (std::uint32_t r = 0; r < record.height; ++r) {
        const auto* in = raw + r * row_bytes;
        auto* out = record.row(r);
        // Raw row r goes into record row r, so the first raw row becomes the picture's bottom row.
        std::copy_n(in, row_bytes, out);
        // For red-first input, bytes 0 and 2 of each pixel are swapped into the record's order; a
        // fourth byte stays in place.
        if (!bgr_order)
            for (std::size_t c = 0; c < record.width; ++c)
                std::swap(out[c * channels], out[c * channels + 2]);
    }
    return *key == "RGB" ? write_sgi_rgb(path, record) : write_tga(path, record);
}

}  // namespace codec
