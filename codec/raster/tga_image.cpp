/*
 * Decodes TGA pictures of types 1 to 3 and their run-length forms 9 to 11 into a bitmap_image, and
 * encodes records back as uncompressed TGA. decode_tga reads the 18-byte header and checks the
 * type, depth and declared size. It then proves the pixel data long enough before
 * set_picture_aside allocates anything; for run-length data it does this by walking every packet
 * with CountOnly. The colour map or a grey ramp fills the palette, and TgaPixels, as the sink of
 * walk_tga_packets or of one copy, puts each file value into its row in the order the descriptor
 * gives. encode_tga writes top-first rows: colour-mapped or grey values for palette records, the
 * row bytes as they stand for the rest.
 */
#include "codec/raster/tga_image.h"

#include <algorithm>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_data_bound.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_runs.h"
#include "codec/raster/raster_palette.h"

namespace codec {

namespace {

// The 18 bytes that open a TGA file, in file order; the 16-bit fields are little-endian.
struct TgaHeader {
    std::uint8_t id_length = 0;
    std::uint8_t colour_map_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t colour_map_first = 0;
    std::uint16_t colour_map_length = 0;
    std::uint8_t colour_map_entry_bits = 0;
    std::uint16_t x_origin = 0;
    std::uint16_t y_origin = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;
};

// False where the data ends before all 18 bytes; h then holds only the fields read so far.
bool read_header(ByteCursor& in, TgaHeader& h)
{
    return in.read_u8(h.id_length) && in.read_u8(h.colour_map_type) && in.read_u8(h.image_type) &&
           in.read_le16(h.colour_map_first) && in.read_le16(h.colour_map_length) &&
           in.read_u8(h.colour_map_entry_bits) && in.read_le16(h.x_origin) && in.read_le16(h.y_origin) &&
           in.read_le16(h.width) && in.read_le16(h.height) && in.read_u8(h.depth) && in.read_u8(h.descriptor);
}

// Types whose pixels go through the palette: 1 and 9 colour-mapped, 3 and 11 grey. Only these get
// their palette filled in decode_tga.
bool colour_mapped_or_grey(std::uint8_t type) { return type == 1 || type == 3 || type == 9 || type == 11; }

// The cursor comes by value, so the caller's position does not move. At most palette_size entries
// are filled; a map that ends early leaves the remaining entries as they were.
void read_colour_map(ByteCursor map, const TgaHeader& h, bitmap_image& record)
{
    const unsigned bits = h.colour_map_entry_bits;
    for (std::uint32_t i = 0; i < record.palette_size && i < h.colour_map_length; ++i) {
        auto* entry = record.palette_entry(i);
        if (bits == 15 || bits == 16) {
            std::uint16_t v = 0;
            if (!map.read_le16(v))
                return;
            // A 16-bit entry holds three 5-bit fields from the low bit up, each scaled by 8, and
            // its top bit is ignored: 0x7FFF gives 248, 248, 248.
            entry[0] = static_cast<std::uint8_t>((v & 31) * 8);
            entry[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 8);
            entry[2] = static_cast<std::uint8_t>(((v >> 10) & 31) * 8);
        } else {
            std::uint8_t bytes[4] = {};
            // 24- or 32-bit entries take 3 or 4 bytes, copied in file order; the fourth byte is
            // kept only when palette entries have room for it.
            if (!map.read_bytes(std::span(bytes, bits / 8)))
                return;
            std::copy_n(bytes, 3, entry);
            if (bits == 32 && record.bytes_per_palette_entry == 4)
                entry[3] = bytes[3];
        }
    }
}

// Run-length packets of `pixels` pixels of `file_bytes` each into the sink, in pixel units.
// Packets run on across row ends but stop at the end of the picture.
template <typename Sink>
bool walk_tga_packets(ByteCursor& in, std::size_t pixels, std::size_t file_bytes, Sink&& sink)
{
    std::size_t at = 0;
    std::uint64_t packets = 0;
    bool whole = true;
    while (whole && at < pixels) {
        ++packets;
        std::uint8_t header = 0;
        if (!in.read_u8(header)) {
            whole = false;
            break;
        }
        // The low seven bits hold one less than the count, so 1 to 128 pixels. The count is cut at
        // the picture's end: header 0x83 with 2 pixels left is a run of 4 cut to 2.
        const std::size_t count = std::min<std::size_t>((header & 127u) + 1, pixels - at);
        const bool run = header & 0x80;
        // A run packet carries one value for all its pixels, a raw packet one value per pixel.
        auto values = in.take(run ? file_bytes : count * file_bytes);
        // Data that ends inside a packet makes the walk false, and the sink gets nothing of that
        // packet.
        if (!values) {
            whole = false;
        } else if (run) {
            sink.fill(at, count, *values);
        } else {
            sink.copy(at, *values);
        }
        at += count;
    }
    add_raster_packets_walked(packets);
    return whole;
}

// Pixels in the file's order into their rows: rows from the bottom or the top, columns from the
// left or the right. A file value's bytes (blue, green, red, alpha; or an index, a grey value, a
// 16-bit word) go to their places as far as the rows' pixels hold them.
class TgaPixels {
public:
    TgaPixels(const RasterRows& rows, const bitmap_image& record, std::size_t file_bytes, bool top_first,
              bool right_to_left)
        : rows_(rows), width_(record.width), height_(record.height), file_bytes_(file_bytes),
          top_first_(top_first), right_to_left_(right_to_left)
    {
        // In 24- and 32-bit files a value is blue, green, red, alpha, so byte k goes to the rows'
        // place for that colour; other depths keep their bytes in order.
        const bool colour = record.bits_per_pixel >= 24;
        for (std::size_t k = 0; k < rows.pixel_bytes; ++k)
            place_[k] = !colour ? k : k == 0 ? rows.blue : k == 1 ? rows.green : k == 2 ? rows.red : 3;
        // The whole-stretch copy holds only when a file value is byte for byte a row pixel: the
        // same size, left to right, and for colour a blue-green-red layout.
        as_stored_ = file_bytes == rows.pixel_bytes && !right_to_left &&
                     (!colour || (rows.blue == 0 && rows.green == 1 && rows.red == 2));
        start_row();
    }

    void copy(std::size_t, std::span<const std::uint8_t> values)
    {
        // Left to right in the file's own layout, a row's stretch is copied whole.
        while (as_stored_ && !values.empty()) {
            // Never more than the rest of the current row, so a stretch that crosses a row end is
            // split and advance moves on to the next row.
            const std::size_t pixels = std::min<std::size_t>(values.size() / file_bytes_, width_ - column_);
            std::copy_n(values.data(), pixels * file_bytes_, at_);
            values = values.subspan(pixels * file_bytes_);
            advance(pixels);
        }
        // Otherwise each file value is placed one pixel at a time.
        for (std::size_t p = 0; p < values.size(); p += file_bytes_)
            put(values.data() + p);
    }
    void fill(std::size_t, std::size_t count, std::span<const std::uint8_t> value)
    {
        for (; count > 0; --count)
            put(value.data());
    }

private:
    void start_row()
    {
        // Past the last row at_ stays put; the packet walk stops at the picture's end, so nothing
        // more is written.
        if (row_ >= height_)
            return;
        // A bottom-first file's first row goes to record row 0; a top-first file's first row goes
        // to row height-1, matching encode_tga, which writes row height-1 first under its
        // top-first flag.
        const std::uint32_t row = top_first_ ? height_ - 1 - row_ : row_;
        // Right-to-left rows start at their last pixel and step backward.
        at_ = rows_.row(row) + (right_to_left_ ? std::size_t{width_ - 1} * rows_.pixel_bytes : 0);
    }

    void advance(std::size_t pixels)
    {
        column_ += static_cast<std::uint32_t>(pixels);
        // Only a full row moves on to the next; within a row at_ steps by whole pixels in the
        // row's direction.
        if (column_ == width_) {
            column_ = 0;
            ++row_;
            start_row();
            return;
        }
        const auto step = static_cast<std::ptrdiff_t>(pixels * rows_.pixel_bytes);
        at_ += right_to_left_ ? -step : step;
    }

    void put(const std::uint8_t* value)
    {
        // Only pixel_bytes bytes of the value are copied; any further bytes of a file value are
        // dropped.
        for (std::size_t k = 0; k < rows_.pixel_bytes; ++k)
            at_[place_[k]] = value[k];
        advance(1);
    }

    RasterRows rows_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::size_t file_bytes_;
    bool top_first_;
    bool right_to_left_;
    bool as_stored_ = false;
    std::size_t place_[4] = {};
    // row_ counts finished file rows and column_ the pixels of the current one, both in file
    // order.
    std::uint32_t row_ = 0;
    std::uint32_t column_ = 0;
    std::uint8_t* at_ = nullptr;
};

}  // namespace

std::int32_t decode_tga(std::span<const std::uint8_t> data, bitmap_image& record, const TrueColourPlace& place)
{
    ByteCursor in(data);
    TgaHeader h;
    if (!read_header(in, h))
        return kRasterReadError;
    const std::uint8_t type = h.image_type;
    // Type 0 carries no picture.
    if (type == 0)
        return kRasterUnsupported;
    if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        return kRasterUnsupported;
    if ((type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) || h.colour_map_length > 256)
        return kRasterUnsupported;
    // Alpha only at depth 32 with bit 3 of the descriptor's attribute bits set; otherwise a 32-bit
    // file is read as 24-bit.
    const bool alpha = h.depth == 32 && (h.descriptor & 0x08);
    if (!in.skip(h.id_length))
        return kRasterReadError;

    record.width = h.width;
    record.height = h.height;
    // Example: depth 15 gives 16 bits per pixel; depth 32 with descriptor 0x20 gives 24.
    record.bits_per_pixel = h.depth == 15 ? 16 : (h.depth == 32 && !alpha) ? 24 : h.depth;
    if (h.colour_map_type == 1)
        record.palette_size = h.colour_map_length;
    if (auto code = check_bitmap_image(record); code != 0)
        return code;

    // A colour map the picture does not use is passed over by its size.
    std::optional<ByteCursor> map;
    if (h.colour_map_type == 1) {
        // Example: 256 entries of 24 bits take 768 bytes; 15-bit entries take 2 bytes each.
        auto map_bytes = std::size_t{h.colour_map_length} * ((h.colour_map_entry_bits + 7u) / 8u);
        map = in.sub(map_bytes);
        if (!map)
            return kRasterReadError;
    }
    // Depth 15 rounds up to 2 bytes a value.
    const std::size_t file_bytes = (h.depth + 7u) / 8u;
    const std::size_t pixel_count = std::size_t{record.width} * record.height;
    // A run-length packet codes at most 128 pixels in a header byte and one pixel value; then the
    // pixels the packets code are counted, without writing them.
    const bool run_length = type >= 9;
    const std::uint64_t least =
        run_length ? least_packet_bytes(pixel_count, 128, 1 + file_bytes) : std::uint64_t{pixel_count} * file_bytes;
    // Uncompressed, a 100 x 100 picture at depth 24 needs at least 30000 bytes here.
    if (in.remaining() < least)
        return kRasterReadError;
    if (run_length) {
        // A copy of the cursor, so the writing walk later starts from the same packets.
        ByteCursor counted = in;
        if (!walk_tga_packets(counted, pixel_count, file_bytes, CountOnly{}))
            return kRasterReadError;
    }
    RasterRows rows;
    if (auto code = set_picture_aside(record, place, rows); code != 0)
        return code;
    const unsigned entry_bits = h.colour_map_entry_bits;
    // Without a map the palette becomes a grey ramp with step 256 / palette_size, for example 1
    // for 256 entries.
    if (colour_mapped_or_grey(type) && !record.palette.empty()) {
        if (map && (entry_bits == 15 || entry_bits == 16 || entry_bits == 24 || entry_bits == 32))
            read_colour_map(*map, h, record);
        else if (!map)
            fill_grey_ramp(record, 256 / record.palette_size);
    }

    // Descriptor bit 0x20 marks top-first rows, bit 0x10 right-to-left columns.
    TgaPixels pixels(rows, record, file_bytes, h.descriptor & 0x20, h.descriptor & 0x10);
    if (run_length)
        return walk_tga_packets(in, pixel_count, file_bytes, pixels) ? 0 : kRasterReadError;
    // take cannot fail here: remaining was checked against pixel_count * file_bytes above.
    pixels.copy(0, *in.take(pixel_count * file_bytes));
    return 0;
}

namespace {

// Little-endian: low byte first.
void put_le16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::int32_t read_tga(const char* path, bitmap_image* record)
{
    return read_raster_file(decode_tga, path, record, place_in_record);
}

std::int32_t read_tga_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_tga, data, record, place_in_record);
}

std::int32_t encode_tga(const bitmap_image& source, std::vector<std::uint8_t>& out)
{
    out.clear();
    const auto bits = source.bits_per_pixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return kRasterBadBitsPerPixel;
    // Width and height go into 16-bit header fields, so larger sides are refused.
    if (source.width == 0 || source.height == 0 || source.width > 0xFFFF || source.height > 0xFFFF ||
        source.pixels.size() < std::size_t{source.bytes_per_row} * source.height)
        return kRasterBadSize;
    const bool has_palette = bits <= 8;
    // Palette entries need at least three bytes, and the palette vector must hold all palette_size
    // entries, since they are copied into the file as they stand.
    if (has_palette && (source.bytes_per_palette_entry < 3 || source.palette.size() < std::size_t{source.palette_size} * source.bytes_per_palette_entry))
        return kRasterBadBitsPerPixel;
    const bool grey = has_palette && palette_is_grey(source);
    std::uint8_t type = 2;
    bool colour_map = false;
    if (has_palette) {
        // Grey palettes of more than 16 entries become type 3 grey values with no map; smaller
        // grey palettes, such as a 1-bit one, stay colour-mapped.
        if (grey && source.palette_size > 16) {
            type = 3;
        } else {
            type = 1;
            colour_map = true;
        }
    }
    out.push_back(0);
    out.push_back(colour_map ? 1 : 0);
    out.push_back(type);
    put_le16(out, 0);
    put_le16(out, colour_map ? source.palette_size : 0);
    out.push_back(colour_map ? static_cast<std::uint8_t>(8 * source.bytes_per_palette_entry) : 0);
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, source.width);
    put_le16(out, source.height);
    // 1- and 4-bit records are written as 8-bit indices.
    out.push_back(std::max<std::uint8_t>(bits, 8));
    // 0x20 marks top-first rows; 0x28 adds 8 attribute bits, so decode_tga keeps a 32-bit record's
    // alpha.
    out.push_back(bits == 32 ? 0x28 : 0x20);
    if (colour_map)
        out.insert(out.end(), source.palette.begin(),
                   source.palette.begin() + std::size_t{source.palette_size} * source.bytes_per_palette_entry);

    if (!has_palette) {
        // Only the pixels' bytes: any padding in bytes_per_row is left out.
        const std::size_t row_bytes = std::size_t{source.width} * bits / 8;
        // From row height-1 down to 0, so under the top-first flag the record's last row is the
        // file's first.
        for (std::uint32_t r = source.height; r-- > 0;)
            out.insert(out.end(), source.row(r), source.row(r) + row_bytes);
        return 0;
    }
    std::vector<std::uint8_t> indices = palette_indices(source);
    for (std::uint32_t r = source.height; r-- > 0;) {
        // palette_indices gives one byte per pixel, width bytes a row.
        const auto* row = indices.data() + std::size_t{r} * source.width;
        if (type == 1) {
            out.insert(out.end(), row, row + source.width);
            continue;
        }
        // A grey picture stores grey values, not palette indices.
        for (std::uint32_t c = 0; c < source.width; ++c)
            out.push_back(palette_grey(source, row[c]));
    }
    return 0;
}

std::int32_t write_tga(const char* path, const bitmap_image& source)
{
    // The header names no image: encode_tga writes an id length of 0.
    return write_raster_file(path, [&](std::vector<std::uint8_t>& out) { return encode_tga(source, out); });
}

}  // namespace codec
