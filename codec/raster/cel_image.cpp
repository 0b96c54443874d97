#include "codec/raster/cel_image.h"

#include <algorithm>
#include <array>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_data_bound.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_runs.h"

namespace codec {

namespace {

constexpr std::uint16_t kCelMagic = 0x9119;
constexpr std::uint16_t kFliMagic = 0xAF11;
constexpr std::uint16_t kFlcMagic = 0xAF12;
constexpr std::uint16_t kFrameChunk = 0xF1FA;

enum FliChunk : std::uint16_t {
    kColour256 = 4,
    kDeltaFlc = 7,
    kColour64 = 11,
    kDeltaFli = 12,
    kBlack = 13,
    kByteRun = 15,
    kFliCopy = 16,
    kPostageStamp = 18,
};

// Both formats hold 8-bit pictures with a 256-entry palette: the size is checked here, the
// picture allocated once the data are known to fill it.
std::int32_t check_256_colours(bitmap_image& record, std::uint16_t width, std::uint16_t height)
{
    record.width = width;
    record.height = height;
    record.bits_per_pixel = 8;
    record.palette_size = 256;
    return check_bitmap_image(record);
}

std::int32_t read_cel_pic(ByteCursor in, bitmap_image& record)
{
    std::uint16_t magic = 0, width = 0, height = 0;
    std::uint8_t bits = 0, compression = 0;
    if (in.remaining() < 32)
        return kRasterReadError;
    in.read_le16(magic);
    in.read_le16(width);
    in.read_le16(height);
    in.skip(4);
    in.read_u8(bits);
    in.read_u8(compression);
    in.seek(32);
    if (magic != kCelMagic || bits != 8 || compression != 0)
        return kRasterUnsupported;
    if (auto code = check_256_colours(record, width, height); code != 0)
        return code;
    auto palette = in.take(768);
    if (!palette || in.remaining() < std::size_t{width} * height)
        return kRasterReadError;
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    for (std::uint32_t i = 0; i < 256; ++i) {
        auto* entry = record.palette_entry(i);
        const auto* rgb = palette->data() + 3 * i;
        entry[0] = static_cast<std::uint8_t>(rgb[2] * 4);
        entry[1] = static_cast<std::uint8_t>(rgb[1] * 4);
        entry[2] = static_cast<std::uint8_t>(rgb[0] * 4);
    }
    auto pixels = in.take(std::size_t{width} * height);
    if (!pixels)
        return kRasterReadError;
    for (std::uint32_t r = 0; r < height; ++r)
        std::copy_n(pixels->data() + std::size_t{r} * width, width, record.row(height - 1 - r));
    return 0;
}

// Chunk data may carry one pad byte to an even size.
bool consumed_all(const ByteCursor& data) { return data.remaining() <= 1; }

// Entries blue, green, red, gathered before the picture is allocated.
using FliPalette = std::array<std::uint8_t, 256 * 3>;

std::int32_t read_fli_color_packets(FliPalette& palette, ByteCursor data, bool six_bit)
{
    std::uint16_t packets = 0;
    if (!data.read_le16(packets))
        return kRasterCorruptFile;
    std::uint32_t index = 0;
    for (std::uint32_t p = 0; p < packets; ++p) {
        std::uint8_t skip = 0, count_byte = 0;
        if (!data.read_u8(skip) || !data.read_u8(count_byte))
            return kRasterCorruptFile;
        index += skip;
        std::uint32_t count = count_byte == 0 ? 256 : count_byte;
        auto entries = data.take(std::size_t{count} * 3);
        if (!entries)
            return kRasterCorruptFile;
        for (std::uint32_t i = 0; i < count; ++i, ++index) {
            if (index >= 256)
                continue;
            const auto* rgb = entries->data() + 3 * i;
            auto scale = [six_bit](std::uint8_t v) {
                return static_cast<std::uint8_t>(six_bit ? std::min(v * 4, 255) : v);
            };
            auto* entry = palette.data() + 3 * index;
            entry[0] = scale(rgb[2]);
            entry[1] = scale(rgb[1]);
            entry[2] = scale(rgb[0]);
        }
    }
    return consumed_all(data) ? 0 : kRasterCorruptFile;
}

// BYTE_RUN rows into the sink, pixel `at` of row r (in file order) being r * width + at: each row a
// packet-count byte (passed over: the row ends where its pixels do), then packets, a positive count
// repeating a pixel, a negative one copying pixels; a packet is cut at the row's end.
template <typename Sink>
std::int32_t walk_fli_byte_run(ByteCursor data, std::size_t width, std::size_t height, Sink&& sink)
{
    std::uint64_t packets = 0;
    std::int32_t code = 0;
    for (std::size_t r = 0; r < height && code == 0; ++r) {
        if (!data.skip(1))
            code = kRasterCorruptFile;
        std::size_t x = 0;
        while (code == 0 && x < width) {
            ++packets;
            std::uint8_t header = 0;
            if (!data.read_u8(header)) {
                code = kRasterCorruptFile;
                break;
            }
            const auto count = static_cast<std::int8_t>(header);
            auto values = data.take(count > 0 ? 1 : static_cast<std::size_t>(-count));
            if (!values) {
                code = kRasterCorruptFile;
                break;
            }
            const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : values->size();
            const std::size_t used = std::min(wanted, width - x);
            if (count > 0)
                sink.fill(r * width + x, used, *values);
            else
                sink.copy(r * width + x, values->first(used));
            x += used;
        }
    }
    add_raster_packets_walked(packets);
    if (code == 0 && !consumed_all(data))
        code = kRasterCorruptFile;
    return code;
}

// The picture's rows, bottom row first, from BYTE_RUN's rows in file order (top first).
struct FliRows {
    bitmap_image& record;

    std::uint8_t* at(std::size_t pixel)
    {
        const auto r = static_cast<std::uint32_t>(pixel / record.width);
        return record.row(record.height - 1 - r) + pixel % record.width;
    }
    void copy(std::size_t pixel, std::span<const std::uint8_t> values)
    {
        std::copy(values.begin(), values.end(), at(pixel));
    }
    void fill(std::size_t pixel, std::size_t count, std::span<const std::uint8_t> value)
    {
        std::fill_n(at(pixel), count, value[0]);
    }
};

// The fewest BYTE_RUN bytes that fill every row: a row's packet-count byte, and a packet of two
// bytes repeats at most 127 pixels (a copy of n pixels takes n + 1 bytes); runs stop at the row's end.
std::uint64_t least_byte_run_bytes(const bitmap_image& record)
{
    return (1 + least_packet_bytes(record.width, 127, 2)) * std::uint64_t{record.height};
}

// The picture, allocated when a chunk first brings pixels.
std::int32_t allocate_once(bitmap_image& record)
{
    return record.pixels.empty() ? allocate_bitmap_image(record) : 0;
}

std::int32_t read_fli_frame_chunks(std::uint16_t sub_chunks, ByteCursor frame, bitmap_image& record,
                                   FliPalette& palette, bool& pixels_read, bool& palette_read)
{
    for (std::uint32_t i = 0; i < sub_chunks && !(pixels_read && palette_read); ++i) {
        std::uint32_t size = 0;
        std::uint16_t type = 0;
        if (!frame.read_le32(size) || !frame.read_le16(type))
            return kRasterReadError;
        if (size < 6)
            return kRasterCorruptFile;
        auto data = frame.sub(size - 6);
        if (!data)
            return kRasterReadError;
        std::int32_t code = 0;
        switch (type) {
        case kColour256:
        case kColour64:
            code = read_fli_color_packets(palette, *data, type == kColour64);
            palette_read = true;
            break;
        case kDeltaFlc:
        case kDeltaFli:
        case kPostageStamp:
            break;
        case kBlack:
            code = allocate_once(record);
            std::fill(record.pixels.begin(), record.pixels.end(), 0);
            pixels_read = true;
            break;
        case kByteRun:
            // The pixels the rows code are counted, without writing them, before the picture is set aside.
            if (data->remaining() < least_byte_run_bytes(record) ||
                walk_fli_byte_run(*data, record.width, record.height, CountOnly{}) != 0)
                return kRasterCorruptFile;
            code = allocate_once(record);
            if (code == 0)
                code = walk_fli_byte_run(*data, record.width, record.height, FliRows{record});
            pixels_read = true;
            break;
        case kFliCopy: {
            const std::size_t expected = std::size_t{record.width} * record.height;
            if (data->remaining() != expected && data->remaining() != expected + 1)
                return kRasterCorruptFile;
            if (auto allocated = allocate_once(record); allocated != 0)
                return allocated;
            for (std::uint32_t r = 0; r < record.height; ++r)
                std::copy_n(data->data().data() + std::size_t{r} * record.width, record.width,
                            record.row(record.height - 1 - r));
            pixels_read = true;
            break;
        }
        default:
            return kRasterUnsupported;
        }
        if (code != 0)
            return code;
    }
    return 0;
}

std::int32_t read_fli_first_frame(ByteCursor in, bitmap_image& record)
{
    std::uint16_t magic = 0, width = 0, height = 0, depth = 0;
    if (in.remaining() < 128)
        return kRasterReadError;
    in.seek(4);
    in.read_le16(magic);
    in.skip(2);
    in.read_le16(width);
    in.read_le16(height);
    in.read_le16(depth);
    in.seek(128);
    if ((magic != kFliMagic && magic != kFlcMagic) || depth != 8)
        return kRasterUnsupported;
    if (auto code = check_256_colours(record, width, height); code != 0)
        return code;
    FliPalette palette{};
    bool pixels_read = false;
    bool palette_read = false;
    // Every chunk moves the cursor by at least its header, so the walk ends with the data.
    while (!pixels_read && !palette_read) {
        std::uint32_t size = 0;
        std::uint16_t type = 0, sub_chunks = 0;
        if (!in.read_le32(size) || !in.read_le16(type) || !in.read_le16(sub_chunks) || !in.skip(8))
            return kRasterReadError;
        if (size < 16)
            return kRasterCorruptFile;
        auto body = in.sub(size - 16);
        if (!body)
            return kRasterReadError;
        if (type != kFrameChunk)
            continue;
        if (auto code = read_fli_frame_chunks(sub_chunks, *body, record, palette, pixels_read, palette_read);
            code != 0)
            return code;
    }
    // A frame that brought only a palette leaves the picture black.
    if (auto code = allocate_once(record); code != 0)
        return code;
    for (std::uint32_t i = 0; i < 256; ++i)
        std::copy_n(palette.data() + 3 * i, 3, record.palette_entry(i));
    return 0;
}

std::int32_t decode_cel(std::span<const std::uint8_t> data, bitmap_image& record)
{
    ByteCursor in(data);
    std::uint16_t first = 0;
    if (!in.read_le16(first))
        return kRasterReadError;
    if (first == kCelMagic)
        return read_cel_pic(ByteCursor(data), record);
    std::uint16_t magic = 0;
    if (!in.seek(4) || !in.read_le16(magic))
        return kRasterReadError;
    if (magic != kFliMagic && magic != kFlcMagic)
        return kRasterUnsupported;
    return read_fli_first_frame(ByteCursor(data), record);
}

}  // namespace

std::int32_t read_cel_image(const char* path, bitmap_image* record) { return read_raster_file(decode_cel, path, record); }

std::int32_t read_cel_image_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_cel, data, record);
}

}  // namespace codec
