#include "codec/raster/sgi_rgb.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_runs.h"
#include "codec/raster/raster_palette.h"

namespace codec {

namespace {

constexpr std::int16_t kSgiMagic = 474;
constexpr std::size_t kSgiHeaderBytes = 512;

// Byte of the record's pixel that channel j of the file fills.
std::size_t channel_byte(std::size_t channel, std::size_t channels)
{
    if (channels == 4)
        return channel == 3 ? 3 : 2 - channel;
    return channels - 1 - channel;
}

// One run-length row of one channel, `width` pixels, into the sink. The walk stops where the row
// is full: the 0 header that ends a row, or packets that write past it, are not read then. A row
// whose packets end (or whose 0 comes) before it is full cannot fill the picture (false).
template <typename Sink>
bool walk_sgi_row(std::span<const std::uint8_t> packets, std::size_t width, Sink&& sink)
{
    ByteCursor in(packets);
    std::size_t c = 0;
    std::uint64_t walked = 0;
    bool whole = true;
    while (whole && c < width) {
        ++walked;
        std::uint8_t header = 0;
        std::size_t count = 0;
        if (!in.read_u8(header) || (count = header & 127u) == 0) {
            whole = false;
            break;
        }
        const bool copy = header & 0x80;
        auto values = in.take(copy ? count : 1);
        count = std::min(count, width - c);
        if (!values)
            whole = false;
        else if (copy)
            sink.copy(c, values->first(count));
        else
            sink.fill(c, count, *values);
        c += count;
    }
    add_raster_packets_walked(walked);
    return whole;
}

// A channel's byte of every pixel of a record row.
struct SgiChannelSink {
    std::uint8_t* row;
    std::size_t step;

    void copy(std::size_t at, std::span<const std::uint8_t> values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            row[(at + i) * step] = values[i];
    }
    void fill(std::size_t at, std::size_t count, std::span<const std::uint8_t> value)
    {
        for (std::size_t i = 0; i < count; ++i)
            row[(at + i) * step] = value[0];
    }
};

// Whether every row to be decoded lies in the data (else 11) and its packets fill it (else 16),
// counted without writing; rows that share their bytes are walked once.
std::int32_t check_sgi_rows(std::span<const std::uint8_t> data, const std::vector<std::uint32_t>& start,
                            const std::vector<std::uint32_t>& length, std::size_t table_rows, std::size_t height,
                            std::size_t width)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    rows.reserve(start.size() / table_rows * height);
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (i % table_rows >= height)
            continue;
        if (start[i] > data.size() || length[i] > data.size() - start[i])
            return kRasterReadError;
        rows.emplace_back(start[i], length[i]);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const auto& [at, bytes] : rows)
        if (!walk_sgi_row(data.subspan(at, bytes), width, CountOnly{}))
            return kRasterCorruptFile;
    return 0;
}

// Where channel j of the file lands in its rows, a byte of each pixel: grey in the one byte;
// red, green, blue and alpha in theirs. Rows without alpha drop that channel (nullopt).
std::optional<std::size_t> channel_place(const RasterRows& rows, std::size_t channel, std::size_t channels)
{
    if (channels == 1)
        return 0;
    if (channel == 3)
        return rows.has_alpha() ? std::optional<std::size_t>(3) : std::nullopt;
    return channel == 0 ? rows.red : channel == 1 ? rows.green : rows.blue;
}

}  // namespace

std::int32_t decode_sgi_rgb(std::span<const std::uint8_t> data, bitmap_image& record, const TrueColourPlace& place)
{
    ByteCursor in(data);
    std::uint16_t magic = 0, dimension = 0, xsize = 0, ysize = 0, zsize = 0;
    std::uint8_t storage = 0, bytes_per_channel = 0;
    std::uint32_t colour_map = 0;
    if (data.size() < kSgiHeaderBytes)
        return kRasterReadError;
    in.read_be16(magic);
    in.read_u8(storage);
    in.read_u8(bytes_per_channel);
    in.read_be16(dimension);
    in.read_be16(xsize);
    in.read_be16(ysize);
    in.read_be16(zsize);
    in.seek(104);
    in.read_be32(colour_map);
    if (static_cast<std::int16_t>(magic) != kSgiMagic || static_cast<std::int32_t>(colour_map) > 0 || bytes_per_channel == 2)
        return kRasterUnsupported;
    // Two channels (grey and alpha) have no record layout here.
    if (zsize == 2)
        return kRasterUnsupported;
    const std::size_t channels = zsize;
    record.width = xsize;
    record.height = dimension == 1 ? 1 : ysize;
    record.bits_per_pixel = static_cast<std::uint8_t>(std::min<std::size_t>(8 * channels, 255));
    if (channels > 4)
        record.bits_per_pixel = 0;
    if (auto code = check_bitmap_image(record); code != 0)
        return code;
    const std::size_t width = record.width;
    const std::size_t height = record.height;
    in.seek(kSgiHeaderBytes);

    RasterRows rows;
    if (storage == 0) {
        auto planes = in.take(width * height * channels);
        if (!planes)
            return kRasterReadError;
        if (auto code = set_picture_aside(record, place, rows); code != 0)
            return code;
        for (std::size_t j = 0; j < channels; ++j) {
            const auto byte = channel_place(rows, j, channels);
            if (!byte)
                continue;
            const auto* plane = planes->data() + j * width * height;
            for (std::size_t r = 0; r < height; ++r) {
                auto* row = rows.row(static_cast<std::uint32_t>(r)) + *byte;
                for (std::size_t c = 0; c < width; ++c)
                    row[c * rows.pixel_bytes] = plane[r * width + c];
            }
        }
    } else {
        // The tables hold a row for every y of the file, also when dimension 1 reads only one.
        const std::size_t table_rows = std::max<std::size_t>(ysize, height);
        const std::size_t entries = table_rows * channels;
        // Rows may share their bytes: the tables are all a picture's size asks of the data's
        // bytes, and the rows' packets are then counted.
        auto starts = in.sub(entries * 4);
        auto lengths = in.sub(entries * 4);
        if (!starts || !lengths)
            return kRasterReadError;
        std::vector<std::uint32_t> start(entries), length(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            starts->read_be32(start[i]);
            lengths->read_be32(length[i]);
        }
        if (auto code = check_sgi_rows(data, start, length, table_rows, height, width); code != 0)
            return code;
        if (auto code = set_picture_aside(record, place, rows); code != 0)
            return code;
        for (std::size_t r = 0; r < height; ++r) {
            auto* row = rows.row(static_cast<std::uint32_t>(r));
            for (std::size_t j = 0; j < channels; ++j) {
                const auto byte = channel_place(rows, j, channels);
                const auto i = j * table_rows + r;
                if (byte && !walk_sgi_row(data.subspan(start[i], length[i]), width,
                                          SgiChannelSink{row + *byte, rows.pixel_bytes}))
                    return kRasterCorruptFile;
            }
        }
    }
    if (record.bits_per_pixel == 8)
        fill_grey_ramp(record, 1);
    return 0;
}

namespace {

void put_be16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void put_be32(std::uint8_t* at, std::uint32_t value)
{
    put_be16(at, value >> 16);
    put_be16(at + 2, value & 0xFFFF);
}

}  // namespace

std::int32_t read_sgi_rgb(const char* path, bitmap_image* record)
{
    return read_raster_file(decode_sgi_rgb, path, record, place_in_record);
}

std::int32_t read_sgi_rgb_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_sgi_rgb, data, record, place_in_record);
}

std::int32_t encode_sgi_rgb(const bitmap_image& source, const char* image_name, std::vector<std::uint8_t>& out)
{
    out.clear();
    const auto bits = source.bits_per_pixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return kRasterBadBitsPerPixel;
    if (source.width == 0 || source.height == 0 || source.width > 0xFFFF || source.height > 0xFFFF ||
        source.pixels.size() < std::size_t{source.bytes_per_row} * source.height)
        return kRasterBadSize;
    const bool has_palette = bits <= 8;
    const bool grey = has_palette && palette_is_grey(source);
    const std::size_t channels = grey ? 1 : bits == 32 ? 4 : 3;
    const std::size_t width = source.width;
    const std::size_t height = source.height;
    const std::size_t plane = width * height;

    out.assign(kSgiHeaderBytes + plane * channels, 0);
    auto* header = out.data();
    put_be16(header, kSgiMagic);
    header[2] = 0;
    header[3] = 1;
    put_be16(header + 4, grey ? 2 : 3);
    put_be16(header + 6, source.width);
    put_be16(header + 8, source.height);
    put_be16(header + 10, static_cast<std::uint32_t>(channels));
    put_be32(header + 12, 0);
    put_be32(header + 16, 255);
    if (image_name != nullptr)
        std::memcpy(header + 24, image_name, std::min<std::size_t>(std::strlen(image_name), 79));
    auto* planes = out.data() + kSgiHeaderBytes;

    if (has_palette) {
        auto indices = palette_indices(source);
        for (std::size_t p = 0; p < plane; ++p) {
            if (grey) {
                planes[p] = palette_grey(source, indices[p]);
                continue;
            }
            for (std::size_t j = 0; j < 3; ++j)
                planes[j * plane + p] = palette_channel(source, indices[p], static_cast<int>(2 - j));
        }
        return 0;
    }
    const std::size_t pixel_bytes = bits / 8;
    for (std::size_t r = 0; r < height; ++r) {
        const auto* row = source.row(static_cast<std::uint32_t>(r));
        for (std::size_t c = 0; c < width; ++c) {
            const auto* pixel = row + c * pixel_bytes;
            for (std::size_t j = 0; j < channels; ++j)
                planes[j * plane + r * width + c] = pixel[channel_byte(j, channels)];
        }
    }
    return 0;
}

std::int32_t write_sgi_rgb(const char* path, const bitmap_image& source)
{
    return write_raster_file(path, [&](std::vector<std::uint8_t>& out) { return encode_sgi_rgb(source, path, out); });
}

}  // namespace codec
