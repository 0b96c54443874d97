/*
 * Decodes PCX data into a bitmap_image for the file and memory entry points, both of which hand
 * decode_pcx to the shared raster runners. decode_pcx reads the 128-byte header and picks one of
 * three layouts: one plane, 8-bit true colour planes, or 1-bit planes gathered into palette
 * indices. It checks the record before any pixel work. A first PcxBytes pass only counts the bytes
 * the packets code, so short data are refused before allocate_bitmap_image runs. A second PcxBytes
 * then fills one scan line of all planes at a time, and each line is stored from the bottom row
 * up.
 */
#include "codec/raster/pcx_image.h"

#include <algorithm>
#include <vector>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_runs.h"

namespace codec {

namespace {

constexpr std::size_t kPcxHeaderBytes = 128;
// The trailer is the marker byte followed by 256 three-byte colours, at the very end of the data.
constexpr std::size_t kPaletteTrailerBytes = 769;
constexpr std::uint8_t kPaletteMarker = 12;

// Bytes of the picture data; a run may carry on into the next line.
class PcxBytes {
public:
    // pending_ and value_ persist between walk calls, so a run that reaches past one scan line
    // carries on into the next fill.
    PcxBytes(ByteCursor in, bool run_length) : in_(in), run_length_(run_length) {}

    // The next `count` bytes into the sink (false when the data end first).
    template <typename Sink>
    bool walk(std::uint64_t count, Sink&& sink)
    {
        // Packets are counted, including one that fails for lack of data, and the total is
        // reported once at the end.
        std::uint64_t at = 0;
        std::uint64_t packets = 0;
        bool whole = true;
        while (at < count) {
            if (pending_ == 0) {
                ++packets;
                if (!next_packet()) {
                    whole = false;
                    break;
                }
                // Nothing is emitted here: a run of length 0 (byte 0xC0) leaves pending_ at 0, and
                // the loop reads another packet.
                continue;
            }
            // Takes as much of the current run as the request still needs, and the rest stays
            // pending. For example, a run of 40 with 10 bytes left to fill uses 10 and keeps 30.
            const auto used = static_cast<std::size_t>(std::min<std::uint64_t>(pending_, count - at));
            sink.fill(static_cast<std::size_t>(at), used, std::span(&value_, 1));
            at += used;
            pending_ -= used;
        }
        add_raster_packets_walked(packets);
        return whole;
    }

    bool fill(std::span<std::uint8_t> line) { return walk(line.size(), ByteSpanSink{line}); }

private:
    bool next_packet()
    {
        std::uint8_t byte = 0;
        if (!in_.read_u8(byte))
            return false;
        // Without run length, every byte is a literal. With it, a byte whose top two bits are set
        // carries a count in its low six bits (0 to 63), and the following byte is the value
        // repeated.
        if (!run_length_ || (byte & 0xC0) != 0xC0) {
            value_ = byte;
            pending_ = 1;
            return true;
        }
        pending_ = byte & 0x3F;
        // Fails when the count byte is the last byte of the data.
        return in_.read_u8(value_);
    }

    ByteCursor in_;
    bool run_length_;
    std::uint8_t value_ = 0;
    std::size_t pending_ = 0;
};

// Palette entries are stored blue, green, red, so the RGB triple is reversed.
void set_entry(bitmap_image& record, std::uint32_t i, const std::uint8_t* rgb)
{
    auto* entry = record.palette_entry(i);
    entry[0] = rgb[2];
    entry[1] = rgb[1];
    entry[2] = rgb[0];
}

std::int32_t decode_pcx(std::span<const std::uint8_t> data, bitmap_image& record)
{
    // With the whole header present, the unchecked reads below all stay inside the data.
    if (data.size() < kPcxHeaderBytes)
        return kRasterReadError;
    ByteCursor in(data);
    std::uint8_t manufacturer = 0, version = 0, encoding = 0, bits = 0, planes = 0;
    std::uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, bytes_per_line = 0, palette_info = 0;
    in.read_u8(manufacturer);
    in.read_u8(version);
    in.read_u8(encoding);
    in.read_u8(bits);
    in.read_le16(xmin);
    in.read_le16(ymin);
    in.read_le16(xmax);
    in.read_le16(ymax);
    // Sixteen RGB triples start at offset 16 of the header. They are used for pictures under 8
    // bits.
    const std::uint8_t* header_palette = data.data() + 16;
    in.seek(65);
    in.read_u8(planes);
    in.read_le16(bytes_per_line);
    in.read_le16(palette_info);
    in.seek(kPcxHeaderBytes);
    if (manufacturer != 10)
        return kRasterUnsupported;

    // These are the only layouts accepted; anything else, such as 2-bit pixels or two 8-bit
    // planes, is refused.
    const bool single_plane = planes == 1 && (bits == 1 || bits == 4 || bits == 8);
    const bool true_colour = bits == 8 && (planes == 3 || planes == 4);
    const bool bit_planes = bits == 1 && planes >= 2 && planes <= 4;
    if (!single_plane && !true_colour && !bit_planes)
        return kRasterBadBitsPerPixel;
    // Bounds are inclusive and computed in 64 bits. xmin 0 and xmax 639 give 640, while xmax below
    // xmin gives zero or less and is refused.
    const std::int64_t width = std::int64_t{xmax} - xmin + 1;
    const std::int64_t height = std::int64_t{ymax} - ymin + 1;
    if (width <= 0 || height <= 0)
        return kRasterBadSize;
    record.width = static_cast<std::uint32_t>(width);
    record.height = static_cast<std::uint32_t>(height);
    // Bit planes become one palette index byte per pixel, so 8 bits with 16 entries. The other
    // layouts keep bits times planes: 1, 4, 8, 24 or 32.
    record.bits_per_pixel = static_cast<std::uint8_t>(bit_planes ? 8 : bits * planes);
    if (bit_planes)
        record.palette_size = 16;
    if (auto code = check_bitmap_image(record); code != 0)
        return code;
    // Only version 5 single-plane 8-bit pictures take their 256 colours from the trailer, which
    // must begin with the marker byte.
    const bool end_palette = single_plane && bits == 8 && version == 5;
    const std::uint8_t* trailer = nullptr;
    if (end_palette) {
        if (data.size() < kPcxHeaderBytes + kPaletteTrailerBytes)
            return kRasterReadError;
        trailer = data.data() + data.size() - kPaletteTrailerBytes;
        if (trailer[0] != kPaletteMarker)
            return kRasterUnsupported;
    }
    // Every scan line holds bytes_per_line bytes of each plane (and no fewer than its pixels need,
    // or nothing fills them); a run of two bytes codes at most 63.
    const std::uint64_t pixel_bytes = (std::uint64_t{record.width} * bits + 7) / 8;
    const std::uint64_t plane_line = std::max<std::uint64_t>(bytes_per_line, pixel_bytes);
    const std::uint64_t coded = plane_line * planes * record.height;
    // For example, 630 coded bytes need at least (1260 + 62) / 63 = 20 bytes of run-length input.
    const std::uint64_t least = encoding == 1 ? (2 * coded + 62) / 63 : coded;
    if (in.remaining() < least)
        return kRasterReadError;
    // Then the bytes the packets code are counted, without writing them.
    if (!PcxBytes(ByteCursor(in.rest()), encoding == 1).walk(coded, CountOnly{}))
        return kRasterReadError;
    // Memory is allocated only once the header, sizes and packet count have all passed.
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;

    if (end_palette) {
        for (std::uint32_t i = 0; i < 256; ++i)
            set_entry(record, i, trailer + 1 + 3 * i);
    } else if (bits < 8) {
        // A one-bit picture with no palette information is black and white. Other pictures under 8
        // bits use up to 16 header colours.
        if (bits == 1 && planes == 1 && palette_info == 0) {
            const std::uint8_t black[3] = {0, 0, 0};
            const std::uint8_t white[3] = {255, 255, 255};
            set_entry(record, 0, black);
            set_entry(record, 1, white);
        } else {
            for (std::uint32_t i = 0; i < record.palette_size && i < 16; ++i)
                set_entry(record, i, header_palette + 3 * i);
        }
    }

    const std::size_t line_bytes = bytes_per_line;
    std::vector<std::uint8_t> line(line_bytes * planes);
    PcxBytes source(ByteCursor(in.rest()), encoding == 1);
    const std::size_t columns = record.width;
    for (std::uint32_t j = 0; j < record.height; ++j) {
        if (!source.fill(line))
            return kRasterReadError;
        // The first scan line goes to the last row.
        auto* row = record.row(record.height - 1 - j);
        if (single_plane) {
            std::copy_n(line.data(), std::min<std::size_t>(line_bytes, record.bytes_per_row), row);
        } else if (true_colour) {
            // Planes 0, 1 and 2 land in bytes 2, 1 and 0 of each pixel, and a fourth plane lands
            // in byte 3. A pixel is `planes` bytes wide.
            constexpr std::size_t kByteOfPlane[4] = {2, 1, 0, 3};
            const std::size_t usable = std::min(columns, line_bytes);
            for (std::size_t i = 0; i < planes; ++i)
                for (std::size_t c = 0; c < usable; ++c)
                    row[c * planes + kByteOfPlane[i]] = line[i * line_bytes + c];
        } else {
            // Plane i gives bit i of the index. Within a plane byte, the leftmost column is the
            // most significant bit.
            const std::size_t usable = std::min(columns, line_bytes * 8);
            for (std::size_t c = 0; c < usable; ++c) {
                std::uint8_t index = 0;
                for (std::size_t i = 0; i < planes; ++i)
                    index |= static_cast<std::uint8_t>(((line[i * line_bytes + (c >> 3)] >> (7 - (c & 7))) & 1) << i);
                row[c] = index;
            }
        }
    }
    return 0;
}

}  // namespace

std::int32_t read_pcx_image(const char* path, bitmap_image* record) { return read_raster_file(decode_pcx, path, record); }

std::int32_t read_pcx_image_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_pcx, data, record);
}

}  // namespace codec
