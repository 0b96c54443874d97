/*
 * Holds the raster record's lifecycle, its depth conversions and the module-wide state that the
 * raster readers and writers share. A reader first runs check_bitmap_image, which refuses bad
 * depths and sizes over state.max_pixels. It then gets rows through set_picture_aside or
 * place_in_record; both end in allocate_bitmap_image, which derives palette and row sizes and
 * zero-fills the buffers. Conversions build each new buffer apart from the record and swap it in
 * only after every row is written. Failures go through fail(), so the error code, the background
 * colour and the background image all live in one function-local static.
 */
#include "codec/raster/raster_image.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>

namespace codec {

namespace {

// Function-local static made on first use; every accessor below reaches the same instance, so an
// error code set by one call is seen by all later callers.
RasterState& state_instance()
{
    static RasterState state;
    return state;
}

// Indexed by the raster_error value, so the order must follow the enum from 0 to 17; a new code
// needs its text here and a larger size, or its message comes back empty.
constexpr std::array<const char*, 18> kErrorTexts = {
    "No Error",
    "Corrupted file or invalid file format",
    "Invalid bits per pixel for this file format",
    "Memory allocation error",
    "Invalid requested image size",
    "Invalid bitmap handle",
    "Windows API Error",
    "Unable to open file",
    "Unsupported file format option",
    "Invalid pointer to a BMG image",
    "Unsupported file extension",
    "Error reading file",
    "Error writing to the output file",
    "Invalid pointer to a GeoTIFF structure",
    "The background image is undefined",
    "The background image is too small",
    "Corrupt File",
    "Not a regular file (a pipe, socket or device)",
};

// The only depths check_bitmap_image accepts; any other, such as 2 bits, gets
// kRasterBadBitsPerPixel.
bool valid_depth(std::uint8_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// With bmp_layout set, rounds up to a multiple of 4: 10 gives (10+3)&~3 = 12, and 12 stays 12;
// otherwise the count is returned as is.
std::uint32_t padded_row(std::uint64_t bytes, std::int32_t bmp_layout)
{
    if (bmp_layout)
        bytes = (bytes + 3) & ~std::uint64_t{3};
    return static_cast<std::uint32_t>(bytes);
}

// Stores the code in the shared state and hands it back, so callers can fail in one return
// statement.
std::int32_t fail(std::int32_t code)
{
    state_instance().last_image_error = code;
    return code;
}

}  // namespace

// Gives readers direct access to the shared fields, such as max_pixels, that the accessors below
// do not cover.
RasterState& raster_state() { return state_instance(); }

void set_last_image_error(std::int32_t code) { state_instance().last_image_error = code; }

std::int32_t get_last_image_error() { return state_instance().last_image_error; }

const char* last_image_error_message()
{
    auto code = state_instance().last_image_error;
    // Negative codes or codes past the table, including those stored through set_last_image_error,
    // give an empty text instead of indexing out of range.
    if (code < 0 || code >= static_cast<std::int32_t>(kErrorTexts.size()))
        return "";
    return kErrorTexts[static_cast<std::size_t>(code)];
}

// Assigning a default record empties both vectors and their storage, zeroes the sizes and resets
// bmp_layout to 0 and transparent_index to -1.
void init_bitmap_image(bitmap_image& record) { record = bitmap_image{}; }

// Also resets bmp_layout, so a caller reusing the record must set it again before the next read.
void free_bitmap_image(bitmap_image& record) { record = bitmap_image{}; }

std::int32_t check_bitmap_image(const bitmap_image& record)
{
    auto& state = state_instance();
    // Cleared first, so a record that passes leaves 0 behind.
    state.last_image_error = 0;
    // Multiplied in 64 bits: 65536 × 65536 would wrap to 0 in 32 bits and be refused as empty.
    if (std::uint64_t{record.width} * record.height == 0)
        return fail(kRasterBadSize);
    if (!valid_depth(record.bits_per_pixel))
        return fail(kRasterBadBitsPerPixel);
    // Sizes come from files: refuse what the limits do not allow before allocating.
    if (!image_byte_count(record.width, record.height, 1, state.max_pixels))
        return fail(kRasterBadSize);
    return 0;
}

// Old buffers are released before anything is allocated, so on any failure the record holds no
// pixels or palette.
std::int32_t allocate_bitmap_image(bitmap_image& record)
{
    if (auto code = check_bitmap_image(record); code != 0)
        return code;
    record.pixels.clear();
    record.pixels.shrink_to_fit();
    record.palette.clear();
    record.palette.shrink_to_fit();
    try {
        if (record.bits_per_pixel <= 8) {
            // Entries take 4 bytes with bmp_layout positive or when the caller already asked for
            // more than 3; otherwise 3.
            record.bytes_per_palette_entry = (record.bmp_layout > 0 || record.bytes_per_palette_entry > 3) ? 4 : 3;
            // A palette_size of 0 means a full palette for the depth: 2 entries at 1 bit, 16 at 4,
            // 256 at 8.
            if (record.palette_size == 0)
                record.palette_size = static_cast<std::uint16_t>(1u << record.bits_per_pixel);
            record.palette.assign(std::size_t{record.palette_size} * record.bytes_per_palette_entry, 0);
        } else {
            // True-colour records carry no palette, whatever the caller set.
            record.palette_size = 0;
            record.bytes_per_palette_entry = 0;
        }
        // Bits are rounded up to whole bytes, then padded: width 10 at 4 bits gives (40+7)/8 = 5
        // bytes, or 8 with bmp_layout; width 5 at 24 bits gives 15, or 16.
        record.bytes_per_row =
            padded_row((std::uint64_t{record.width} * record.bits_per_pixel + 7) / 8, record.bmp_layout);
        record.pixels.assign(std::size_t{record.bytes_per_row} * record.height, 0);
    } catch (const std::bad_alloc&) {
        record.palette.clear();
        record.pixels.clear();
        return fail(kRasterNoMemory);
    }
    return 0;
}

// Row 0 is the bottom row and the stride is positive, matching the record's bottom-first order.
// pixel_bytes is bits/8 but at least 1, so 1- and 4-bit rows report 1 while 24 bits report 3.
std::int32_t place_in_record(bitmap_image& record, RasterRows& rows)
{
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    rows = RasterRows{record.row(0), static_cast<std::ptrdiff_t>(record.bytes_per_row),
                      std::max<std::size_t>(record.bits_per_pixel / 8u, 1)};
    return 0;
}

// Only 24- and 32-bit pictures go to the caller's `place`; 16 bits and the palette depths always
// land in the record.
std::int32_t set_picture_aside(bitmap_image& record, const TrueColourPlace& place, RasterRows& rows)
{
    if (record.bits_per_pixel == 24 || record.bits_per_pixel == 32)
        return place(record, rows);
    return place_in_record(record, rows);
}

std::int32_t copy_bitmap_image(const bitmap_image& source, bitmap_image& destination)
{
    state_instance().last_image_error = 0;
    // Self-copy must return early: free_bitmap_image(destination) would otherwise wipe the source.
    if (&source == &destination)
        return 0;
    free_bitmap_image(destination);
    destination.height = source.height;
    destination.width = source.width;
    destination.bits_per_pixel = source.bits_per_pixel;
    destination.palette_size = source.palette_size;
    // bytes_per_palette_entry is not copied: after the free it is 0, so allocate picks 4 with
    // bmp_layout and 3 otherwise.
    destination.bmp_layout = source.bmp_layout;
    destination.transparent_index = source.transparent_index;
    // An empty source yields an empty destination and 0, not the size error that allocate would
    // give.
    if (source.width == 0 || source.height == 0)
        return 0;
    if (auto code = allocate_bitmap_image(destination); code != 0)
        return code;
    // The rows keep the source's stride when it is the same; otherwise each row is copied whole.
    auto row_bytes = std::min(source.bytes_per_row, destination.bytes_per_row);
    for (std::uint32_t r = 0; r < source.height; ++r)
        std::copy_n(source.row(r), row_bytes, destination.row(r));
    // Each entry copies the smaller entry size: a 4-byte source entry loses its fourth byte in a
    // 3-byte destination, and a 3-byte source leaves the destination's fourth byte zero.
    if (source.palette_size != 0 && !source.palette.empty()) {
        auto entry = std::min(source.bytes_per_palette_entry, destination.bytes_per_palette_entry);
        for (std::uint32_t i = 0; i < source.palette_size; ++i)
            std::copy_n(source.palette.data() + std::size_t{i} * source.bytes_per_palette_entry, entry,
                        destination.palette_entry(i));
    }
    return 0;
}

// Does nothing when out is smaller than width × height; output rows are width bytes, unpadded, in
// the record's row order.
void unpack_bitmap_row(const bitmap_image& source, std::span<std::uint8_t> out)
{
    if (out.size() < std::size_t{source.width} * source.height)
        return;
    std::size_t o = 0;
    for (std::uint32_t r = 0; r < source.height; ++r) {
        const auto* row = source.row(r);
        for (std::uint32_t c = 0; c < source.width; ++c)
            out[o++] = (row[c >> 3] >> (7 - (c & 7))) & 1;
    }
}

// Even columns take the high nibble and odd columns the low one: column 3 is the low nibble of
// byte 1.
void unpack_bitmap_row_4bit(const bitmap_image& source, std::span<std::uint8_t> out)
{
    if (out.size() < std::size_t{source.width} * source.height)
        return;
    std::size_t o = 0;
    for (std::uint32_t r = 0; r < source.height; ++r) {
        const auto* row = source.row(r);
        for (std::uint32_t c = 0; c < source.width; ++c)
            out[o++] = (c & 1) ? (row[c >> 1] & 0x0F) : (row[c >> 1] >> 4);
    }
}

// Reports failure only through its return value; callers pass it to fail() themselves.
std::int32_t expand_bitmap_16_to_24(bitmap_image& record)
{
    if (record.bits_per_pixel != 16)
        return kRasterBadBitsPerPixel;
    auto new_row = padded_row(std::uint64_t{record.width} * 3, record.bmp_layout);
    std::vector<std::uint8_t> expanded;
    try {
        // The new buffer is built apart, so on allocation failure the record is unchanged.
        expanded.assign(std::size_t{new_row} * record.height, 0);
    } catch (const std::bad_alloc&) {
        return kRasterNoMemory;
    }
    for (std::uint32_t r = 0; r < record.height; ++r) {
        const auto* in = record.row(r);
        auto* out = expanded.data() + std::size_t{r} * new_row;
        for (std::uint32_t c = 0; c < record.width; ++c) {
            // Each 5-bit field is scaled by 8 and the top bit is ignored: 0x7FFF gives 248 in all
            // three channels, not 255.
            unsigned v = in[2 * c] | (in[2 * c + 1] << 8);
            out[3 * c] = static_cast<std::uint8_t>((v & 31) * 8);
            out[3 * c + 1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 8);
            out[3 * c + 2] = static_cast<std::uint8_t>(((v >> 10) & 31) * 8);
        }
    }
    // The record's fields change only after every row is converted.
    record.pixels = std::move(expanded);
    record.bytes_per_row = new_row;
    record.bits_per_pixel = 24;
    return 0;
}

std::int32_t convert_bitmap_to_truecolor(const bitmap_image& source, bitmap_image& destination)
{
    state_instance().last_image_error = 0;
    // An empty source is refused with kRasterBadSize and leaves the destination empty.
    if (source.width == 0 || source.height == 0) {
        free_bitmap_image(destination);
        return fail(kRasterBadSize);
    }
    // Every later failure goes through here, so the destination is empty whenever a code is
    // returned.
    auto failed = [&](std::int32_t code) {
        free_bitmap_image(destination);
        return fail(code);
    };
    init_bitmap_image(destination);
    // Records above 8 bits are copied as they are; only 16 bits is expanded further, to 24.
    if (source.bits_per_pixel > 8) {
        if (auto code = copy_bitmap_image(source, destination); code != 0)
            return failed(code);
        if (destination.bits_per_pixel == 16) {
            if (auto code = expand_bitmap_16_to_24(destination); code != 0)
                return failed(code);
        }
        return 0;
    }
    destination.width = source.width;
    destination.height = source.height;
    destination.bmp_layout = source.bmp_layout;
    // A transparent index needs an alpha byte, hence 32 bits.
    destination.bits_per_pixel = source.transparent_index >= 0 ? 32 : 24;
    if (auto code = allocate_bitmap_image(destination); code != 0)
        return failed(code);
    std::vector<std::uint8_t> scratch;
    const std::uint8_t* indices = nullptr;
    std::size_t stride = 0;
    try {
        // 8-bit indices are read in place with the source stride; 1- and 4-bit ones are first
        // unpacked into scratch, whose rows are width bytes.
        if (source.bits_per_pixel == 8) {
            indices = source.pixels.data();
            stride = source.bytes_per_row;
        } else {
            scratch.assign(std::size_t{source.width} * source.height, 0);
            if (source.bits_per_pixel == 1)
                unpack_bitmap_row(source, scratch);
            else
                unpack_bitmap_row_4bit(source, scratch);
            indices = scratch.data();
            stride = source.width;
        }
    } catch (const std::bad_alloc&) {
        return failed(kRasterNoMemory);
    }
    const std::size_t bytes = destination.bits_per_pixel / 8;
    const std::size_t entry_bytes = source.bytes_per_palette_entry;
    // Only entries really present count: palette_size 256 with 64 bytes of 4-byte entries gives
    // 16.
    const std::size_t entries = std::min<std::size_t>(source.palette_size, entry_bytes ? source.palette.size() / entry_bytes : 0);
    for (std::uint32_t r = 0; r < source.height; ++r) {
        const auto* in = indices + r * stride;
        auto* out = destination.row(r);
        for (std::uint32_t c = 0; c < source.width; ++c) {
            auto index = in[c];
            auto* pixel = out + c * bytes;
            // An index past the palette has no entry: it shows black.
            if (index < entries && entry_bytes >= 3)
                std::copy_n(source.palette.data() + index * entry_bytes, 3, pixel);
            if (bytes == 4)
                pixel[3] = index == source.transparent_index ? 0 : 255;
        }
    }
    return 0;
}

std::int32_t pack_bitmap_image(bitmap_image& record)
{
    state_instance().last_image_error = 0;
    // Anything but an 8-bit record with a palette of at most 16 entries is left untouched, and 0
    // is returned.
    if (record.palette.empty() || record.palette_size > 16 || record.bits_per_pixel != 8)
        return 0;
    // One or two entries fit in 1 bit; 3 to 16 entries need 4.
    const std::uint32_t depth = record.palette_size > 2 ? 4 : 1;
    auto new_row = padded_row((std::uint64_t{record.width} * depth + 7) / 8, record.bmp_layout > 0);
    std::vector<std::uint8_t> packed;
    try {
        packed.assign(std::size_t{new_row} * record.height, 0);
    } catch (const std::bad_alloc&) {
        return fail(kRasterNoMemory);
    }
    for (std::uint32_t r = 0; r < record.height; ++r) {
        const auto* in = record.row(r);
        auto* out = packed.data() + std::size_t{r} * new_row;
        for (std::uint32_t c = 0; c < record.width; ++c) {
            if (depth == 1)
                out[c >> 3] |= static_cast<std::uint8_t>((in[c] & 1) << (7 - (c & 7)));
            else
                out[c >> 1] |= static_cast<std::uint8_t>((in[c] & 0x0F) << ((c & 1) ? 0 : 4));
        }
    }
    // Palette and palette_size stay as they were; only pixels, stride and depth change.
    record.pixels = std::move(packed);
    record.bytes_per_row = new_row;
    record.bits_per_pixel = static_cast<std::uint8_t>(depth);
    return 0;
}

std::uint8_t grey_value_of_bgr(const std::uint8_t* pixel)
{
    // Pixels are blue, green, red, so pixel[2] is red in the weights 0.299, 0.587 and 0.114; the
    // 0.5 rounds, and white gives 255.5, which min holds at 255.
    float value = 0.299f * pixel[2] + 0.587f * pixel[1] + 0.114f * pixel[0] + 0.5f;
    return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

std::int32_t convert_bitmap_to_greyscale(bitmap_image& record)
{
    state_instance().last_image_error = 0;
    // 16 bits becomes 24 first and then takes the 24-bit path below.
    if (record.bits_per_pixel == 16) {
        if (auto code = expand_bitmap_16_to_24(record); code != 0)
            return fail(code);
    }
    if (record.bits_per_pixel <= 8) {
        // At 8 bits or fewer only the palette turns grey; the indices stay as they are.
        for (std::uint32_t i = 0; i < record.palette_size && record.bytes_per_palette_entry >= 3; ++i) {
            auto* entry = record.palette_entry(i);
            auto grey = grey_value_of_bgr(entry);
            entry[0] = entry[1] = entry[2] = grey;
        }
        return 0;
    }
    if (record.bits_per_pixel == 32) {
        for (std::uint32_t r = 0; r < record.height; ++r) {
            auto* row = record.row(r);
            for (std::uint32_t c = 0; c < record.width; ++c) {
                auto* p = row + 4 * c;
                // The alpha byte p[3] is left as it was.
                p[0] = p[1] = p[2] = grey_value_of_bgr(p);
            }
        }
        return 0;
    }
    // 24 bits: one byte a pixel with a grey ramp.
    bitmap_image grey;
    grey.width = record.width;
    grey.height = record.height;
    grey.bits_per_pixel = 8;
    grey.palette_size = 256;
    grey.bmp_layout = record.bmp_layout;
    if (auto code = allocate_bitmap_image(grey); code != 0) {
        record.palette.clear();
        record.palette_size = 0;
        return fail(code);
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        auto* entry = grey.palette_entry(i);
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
    for (std::uint32_t r = 0; r < record.height; ++r) {
        const auto* in = record.row(r);
        auto* out = grey.row(r);
        for (std::uint32_t c = 0; c < record.width; ++c)
            out[c] = grey_value_of_bgr(in + 3 * c);
    }
    // The record is replaced whole: bmp_layout carries over, while transparent_index returns to
    // -1.
    record = std::move(grey);
    return 0;
}

std::int32_t desaturate_bitmap(bitmap_image& record)
{
    state_instance().last_image_error = 0;
    // Only 24- and 32-bit records are accepted.
    if (record.bits_per_pixel <= 16)
        return fail(kRasterBadBitsPerPixel);
    const std::size_t bytes = record.bits_per_pixel / 8;
    for (std::uint32_t r = 0; r < record.height; ++r) {
        auto* row = record.row(r);
        for (std::uint32_t c = 0; c < record.width; ++c) {
            auto* p = row + bytes * c;
            auto [low, high] = std::minmax({p[0], p[1], p[2]});
            // Pixels whose channels differ by at most 2, such as (100, 101, 102), are left as they
            // are.
            if (high - low > 2)
                p[0] = p[1] = p[2] = grey_value_of_bgr(p);
        }
    }
    return 0;
}

// Copies exactly four bytes, so the caller's array must hold four.
void set_background_colour(const std::uint8_t colour[4]) { std::copy_n(colour, 4, state_instance().background_colour); }

const std::uint8_t* background_colour() { return state_instance().background_colour; }

std::int32_t set_background_image(const bitmap_image& source)
{
    auto& background = state_instance().background;
    free_bitmap_image(background);
    // On success the background is 24 or 32 bits; on failure it is empty.
    return convert_bitmap_to_truecolor(source, background);
}

void init_background()
{
    auto& state = state_instance();
    // White with alpha 0, the same value RasterState starts with.
    const std::uint8_t white[4] = {255, 255, 255, 0};
    std::copy_n(white, 4, state.background_colour);
    free_bitmap_image(state.background);
}

const bitmap_image& background_image() { return state_instance().background; }

std::uint8_t alpha_blend_channel(std::uint8_t foreground, std::uint8_t alpha, std::uint8_t background)
{
    if (alpha == 0)
        return background;
    if (alpha == 255)
        return foreground;
    // 255 × 255 + 128 = 65153 still fits in 16 bits.
    auto t = static_cast<std::uint16_t>(foreground * alpha + background * (255 - alpha) + 128);
    // Divides by 255 with rounding: foreground 255 at alpha 128 over 0 gives t = 32768, then
    // (32768 + 128) >> 8 = 128.
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

std::uint8_t alpha_unblend_channel(std::uint8_t composite, std::uint8_t alpha, std::uint8_t background)
{
    if (alpha == 0)
        return background;
    if (alpha == 255)
        return composite;
    // Reverses the blend with a truncating division, clamped: composite 128 at alpha 128 over 0
    // gives 32640 / 128 = 255.
    int value = (composite * 255 - background * (255 - alpha)) / alpha;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

bitmap_info_header make_bitmap_info_header(std::int32_t width, std::int32_t height, std::uint16_t depth,
                                           std::uint32_t compression)
{
    std::uint16_t bits = 8;
    // Depth rounds up to the next allowed value (2 gives 4, 20 gives 24); above 32 it stays 8.
    for (std::uint16_t allowed : std::initializer_list<std::uint16_t>{1, 4, 8, 16, 24, 32}) {
        if (depth <= allowed) {
            bits = allowed;
            break;
        }
    }
    bitmap_info_header header;
    header.width = width;
    header.height = height;
    header.bit_count = bits;
    header.compression = compression;
    // Rows are padded to 32 bits: width 10 at 24 bits gives (240 + 31) / 32 = 8 words, so 32 bytes
    // a row.
    header.size_image = static_cast<std::uint32_t>(((std::int64_t{bits} * width + 31) / 32) * 4 * height);
    if (bits <= 8)
        header.colours_used = header.colours_important = 1u << bits;
    return header;
}

}  // namespace codec
