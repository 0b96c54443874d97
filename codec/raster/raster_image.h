#pragma once
// The in-memory raster record that the simple raster readers fill and the writers take, its
// conversions, and the module-wide error code with its table of texts.
//
// Call order: a caller owns a bitmap_image (a plain value; it starts empty), may set bmp_layout,
// hands it to a reader and, on success, reads or converts it. A reader that fails leaves it empty
// and returns one of the codes below, which also stays in get_last_image_error(). Pixels and
// palette are owned by the record; free_bitmap_image() empties it early.
//
// Rows are stored bottom row first. Pixel encodings by bits_per_pixel: 1 and 4 palette indices
// packed from the high bits down; 8 one index per byte; 16 little-endian 5-5-5 words (blue low);
// 24 blue, green, red; 32 blue, green, red, alpha. Only records of 8 bits or fewer have a palette
// (entries blue, green, red and, with 4-byte entries, a fourth byte).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "codec/checked_size.h"

namespace codec {

struct bitmap_image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bits_per_pixel = 0;
    std::vector<std::uint8_t> pixels;
    std::uint16_t palette_size = 0;
    std::uint8_t bytes_per_palette_entry = 0;
    std::vector<std::uint8_t> palette;
    std::uint32_t bytes_per_row = 0;
    // Set: palette entries take 4 bytes and rows are padded to a multiple of 4 bytes.
    std::int32_t bmp_layout = 0;
    std::int16_t transparent_index = -1;

    std::uint8_t* row(std::uint32_t r) { return pixels.data() + std::size_t{r} * bytes_per_row; }
    const std::uint8_t* row(std::uint32_t r) const { return pixels.data() + std::size_t{r} * bytes_per_row; }
    std::uint8_t* palette_entry(std::uint32_t i) { return palette.data() + std::size_t{i} * bytes_per_palette_entry; }
};

// Rows a reader writes its pixels into, by their place: the record's own (any depth; blue, green,
// red and alpha), or a picture's that a window shows (red, green, blue, top row first), which a
// true-colour reader fills with no record beside them. Alpha is byte 3 when a pixel has 4 bytes.
struct RasterRows {
    std::uint8_t* bottom = nullptr;  // the bottom row
    std::ptrdiff_t up = 0;           // bytes from a row to the one above it
    std::size_t pixel_bytes = 0;
    std::size_t red = 2;
    std::size_t green = 1;
    std::size_t blue = 0;

    std::uint8_t* row(std::uint32_t r) const { return bottom + static_cast<std::ptrdiff_t>(r) * up; }
    bool has_alpha() const { return pixel_bytes == 4; }
};

// Sets a true-colour picture (24 or 32 bits) aside once its reader knows its size and depth (the
// record's fields) and has checked its data: 0 and its rows, or a code.
using TrueColourPlace = std::function<std::int32_t(bitmap_image& record, RasterRows& rows)>;

// The record's own pixels: allocate_bitmap_image, and its rows.
std::int32_t place_in_record(bitmap_image& record, RasterRows& rows);
// A reader's one step from checked data to rows: a true-colour picture where `place` puts it (the
// record may then keep no pixels), any other in the record's own.
std::int32_t set_picture_aside(bitmap_image& record, const TrueColourPlace& place, RasterRows& rows);

// Codes of last_image_error; texts from last_image_error_message().
enum raster_error : std::int32_t {
    kRasterOk = 0,
    kRasterCorrupt = 1,
    kRasterBadBitsPerPixel = 2,
    kRasterNoMemory = 3,
    kRasterBadSize = 4,
    kRasterBadHandle = 5,
    kRasterWindowsApi = 6,
    kRasterCannotOpen = 7,
    kRasterUnsupported = 8,
    kRasterNullRecord = 9,
    kRasterBadExtension = 10,
    kRasterReadError = 11,
    kRasterWriteError = 12,
    kRasterBadGeoTiff = 13,
    kRasterNoBackground = 14,
    kRasterBackgroundTooSmall = 15,
    kRasterCorruptFile = 16,
    kRasterNotRegularFile = 17,  // a pipe, socket or device: refused unread
};

// Module-wide state of the raster formats: one instance, reached through raster_state().
struct RasterState {
    std::int32_t last_image_error = 0;
    std::uint8_t background_colour[4] = {255, 255, 255, 0};
    bitmap_image background;
    // Largest picture a reader allocates; lowered by the fuzz target.
    std::int64_t max_pixels = kMaxPixels;
};
// Reset with the rest of the codec state by reset_codec_state().
RasterState& raster_state();

void set_last_image_error(std::int32_t code);
std::int32_t get_last_image_error();
const char* last_image_error_message();

void init_bitmap_image(bitmap_image& record);
void free_bitmap_image(bitmap_image& record);
// The caller sets width, height, bits_per_pixel (and may set palette_size,
// bytes_per_palette_entry, bmp_layout). Returns 0, 2, 3 or 4.
std::int32_t allocate_bitmap_image(bitmap_image& record);
// allocate_bitmap_image's checks of size and depth alone: 0, 2 or 4, kept in last_image_error. A
// reader runs them, then checks that its data can fill such a picture, and only then allocates.
std::int32_t check_bitmap_image(const bitmap_image& record);
std::int32_t copy_bitmap_image(const bitmap_image& source, bitmap_image& destination);

// Palette images become 24 bits (32 with a transparent index), 16 bits become 24, 24 and 32 are
// copied. Returns 0, 2, 3 or 4; the destination is empty on failure.
std::int32_t convert_bitmap_to_truecolor(const bitmap_image& source, bitmap_image& destination);
// 8 bits with at most 16 palette entries becomes 1 bit (1 or 2 entries) or 4 bits. 0 or 3.
std::int32_t pack_bitmap_image(bitmap_image& record);
// 0, 2 (not 16 bits) or 3; leaves last_image_error alone.
std::int32_t expand_bitmap_16_to_24(bitmap_image& record);
// Expand every row of a 1-bit (4-bit) record to one index per byte, width bytes a row, into
// out (width x height bytes).
void unpack_bitmap_row(const bitmap_image& source, std::span<std::uint8_t> out);
void unpack_bitmap_row_4bit(const bitmap_image& source, std::span<std::uint8_t> out);
std::uint8_t grey_value_of_bgr(const std::uint8_t* pixel);

// Also offered.
std::int32_t convert_bitmap_to_greyscale(bitmap_image& record);
std::int32_t desaturate_bitmap(bitmap_image& record);
void set_background_colour(const std::uint8_t colour[4]);
const std::uint8_t* background_colour();
std::int32_t set_background_image(const bitmap_image& source);
void init_background();
const bitmap_image& background_image();
std::uint8_t alpha_blend_channel(std::uint8_t foreground, std::uint8_t alpha, std::uint8_t background);
std::uint8_t alpha_unblend_channel(std::uint8_t composite, std::uint8_t alpha, std::uint8_t background);

struct bitmap_info_header {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t size_image = 0;
    std::int32_t x_pels_per_meter = 0;
    std::int32_t y_pels_per_meter = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
};
bitmap_info_header make_bitmap_info_header(std::int32_t width, std::int32_t height, std::uint16_t depth,
                                           std::uint32_t compression);

// Byte order swaps of 16- and 32-bit values.
inline std::uint16_t big_endian_u16(std::uint16_t v) { return __builtin_bswap16(v); }
inline std::int16_t big_endian_i16(std::int16_t v) { return static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(v))); }
inline std::uint32_t big_endian_u32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::int32_t big_endian_i32(std::int32_t v) { return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(v))); }

}  // namespace codec
