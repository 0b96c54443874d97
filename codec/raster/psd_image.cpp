/*
 * Decodes the merged picture of a PSD document held in memory into a bitmap_image. The file and
 * memory entry points both hand decode_psd to the shared recovery point. One ByteCursor reads the
 * header, the colour-mode data, the two skipped sections and the picture data in order. Every size
 * check, including a dry walk of the PackBits rows, comes before allocate_bitmap_image, so a
 * refused file costs no picture memory. Channel planes are then spread into interleaved pixels,
 * and the file's rows land bottom-up in the record.
 */
#include "codec/raster/psd_image.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_packbits.h"
#include "codec/raster/raster_palette.h"

namespace codec {

namespace {

// These are the colour modes that are decoded; any other mode gives kRasterUnsupported.
enum PsdMode : std::uint16_t { kGrey = 1, kIndexed = 2, kRgb = 3, kDuotone = 8 };

// Before the picture is allocated: the PackBits rows that will be decoded (the first `rows` of the
// count table) must all lie within the `packets` (else 11) and each must code exactly a row of
// `width` bytes (else 16, as decoding them gives); they are walked without writing.
std::int32_t check_rows(ByteCursor counts, ByteCursor packets, std::size_t rows, std::size_t width)
{
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint16_t count = 0;
        // The result needs no check: counts holds two bytes for every row of every channel, and
        // rows never exceeds the decoded channels' share of them.
        counts.read_be16(count);
        auto row = packets.sub(count);
        if (!row)
            return kRasterReadError;
        // A count that leaves bytes after the row's packets is refused, as is one that codes more
        // or fewer than width bytes.
        if (!skip_packbits_row(*row, width) || !row->at_end())
            return kRasterCorruptFile;
    }
    return 0;
}

// Spreads one channel row into its byte of every pixel.
void spread_row(std::span<const std::uint8_t> channel_row, std::uint8_t* row, std::size_t byte, std::size_t step)
{
    for (std::size_t c = 0; c < channel_row.size(); ++c)
        row[c * step + byte] = channel_row[c];
}

std::int32_t decode_psd(std::span<const std::uint8_t> data, bitmap_image& record)
{
    ByteCursor in(data);
    std::uint8_t signature[4] = {};
    std::uint16_t version = 0, channels = 0, depth = 0, mode = 0;
    std::uint32_t rows = 0, columns = 0;
    // The fixed header is the signature, the version, six reserved bytes, channels, then height
    // before width, bits per channel and mode, all big-endian.
    if (!in.read_bytes(signature) || !in.read_be16(version) || !in.skip(6) || !in.read_be16(channels) ||
        !in.read_be32(rows) || !in.read_be32(columns) || !in.read_be16(depth) || !in.read_be16(mode))
        return kRasterReadError;
    if (std::memcmp(signature, "8BPS", 4) != 0 || version != 1)
        return kRasterCorruptFile;
    if (channels == 0 || channels > 4 || depth != 8)
        return kRasterUnsupported;
    if (mode != kGrey && mode != kIndexed && mode != kRgb && mode != kDuotone)
        return kRasterUnsupported;
    if (mode == kRgb && channels < 3)
        return kRasterUnsupported;

    record.width = columns;
    record.height = rows;
    // RGB keeps one byte per channel in a pixel, so 3 channels give 24 bits and 4 give 32; every
    // other mode stores one 8-bit palette index.
    record.bits_per_pixel = static_cast<std::uint8_t>(mode == kRgb ? channels * 8 : 8);
    record.palette_size = mode == kRgb ? 0 : 256;
    if (auto code = check_bitmap_image(record); code != 0)
        return code;

    std::uint32_t length = 0;
    if (!in.read_be32(length))
        return kRasterReadError;
    auto colour_data = in.sub(length);
    if (!colour_data)
        return kRasterReadError;
    std::optional<std::span<const std::uint8_t>> colour_table;
    // Indexed documents must carry the 768-byte table at the start of this data. Duotone data are
    // passed over, and grey or RGB documents with any such data are refused.
    if (length != 0) {
        if (mode == kIndexed) {
            colour_table = colour_data->take(768);
            if (!colour_table)
                return kRasterCorruptFile;
        } else if (mode != kDuotone) {
            return kRasterUnsupported;
        }
    }

    // The next two length-prefixed sections (image resources, then layer and mask information) are
    // skipped whole.
    for (int section = 0; section < 2; ++section) {
        if (!in.read_be32(length) || !in.skip(length))
            return kRasterReadError;
    }
    std::uint16_t compression = 0;
    if (!in.read_be16(compression))
        return kRasterReadError;

    const std::size_t width = record.width;
    const std::size_t height = record.height;
    // Grey, indexed and duotone documents decode only their first plane; any further channels are
    // ignored.
    const std::size_t decoded_channels = mode == kRgb ? channels : 1;
    std::optional<ByteCursor> counts;
    if (compression == 0) {
        if (in.remaining() < std::uint64_t{decoded_channels} * height * width)
            return kRasterReadError;
    } else {
        // The table has a 16-bit count for every row of every channel, decoded or not, and the
        // packets follow it. check_rows gets copies of both cursors, so nothing is consumed before
        // allocation.
        counts = in.sub(std::size_t{channels} * height * 2);
        if (!counts)
            return kRasterReadError;
        if (auto code = check_rows(*counts, in, decoded_channels * height, width); code != 0)
            return code;
    }
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    if (colour_table) {
        // 256 reds, then 256 greens, then 256 blues.
        for (std::uint32_t i = 0; i < 256; ++i) {
            auto* entry = record.palette_entry(i);
            // Palette entries are kept blue, green, red, so the table's third block goes to byte
            // 0.
            entry[0] = (*colour_table)[512 + i];
            entry[1] = (*colour_table)[256 + i];
            entry[2] = (*colour_table)[i];
        }
    }
    if (mode == kGrey || mode == kDuotone)
        fill_grey_ramp(record, 1);

    const std::size_t step = mode == kRgb ? channels : 1;
    // Channel k goes to byte kRgbByte[k]: red to 2, green to 1, blue to 0, and a fourth channel to
    // 3.
    constexpr std::size_t kRgbByte[4] = {2, 1, 0, 3};
    std::vector<std::uint8_t> scratch(width);

    if (compression == 0) {
        for (std::size_t k = 0; k < decoded_channels; ++k) {
            const std::size_t byte = mode == kRgb ? kRgbByte[k] : 0;
            for (std::size_t r = 0; r < height; ++r) {
                auto channel_row = in.take(width);
                if (!channel_row)
                    return kRasterReadError;
                // With height 4, file row 0 fills record row 3.
                spread_row(*channel_row, record.row(static_cast<std::uint32_t>(height - 1 - r)), byte, step);
            }
        }
        return 0;
    }

    for (std::size_t k = 0; k < decoded_channels; ++k) {
        const std::size_t byte = mode == kRgb ? kRgbByte[k] : 0;
        for (std::size_t r = 0; r < height; ++r) {
            std::uint16_t count = 0;
            counts->read_be16(count);
            auto packets = in.sub(count);
            if (!packets)
                return kRasterReadError;
            if (!decode_packbits_row(*packets, scratch) || !packets->at_end())
                return kRasterCorruptFile;
            spread_row(scratch, record.row(static_cast<std::uint32_t>(height - 1 - r)), byte, step);
        }
    }
    return 0;
}

}  // namespace

std::int32_t read_psd_image(const char* path, bitmap_image* record) { return read_raster_file(decode_psd, path, record); }

std::int32_t read_psd_image_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_psd, data, record);
}

}  // namespace codec
