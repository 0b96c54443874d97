/*
 * Helpers that read and fill a record's palette, each guarded so a short palette vector or entries
 * under 3 bytes are never read past. palette_indices turns any depth into one byte per pixel with
 * row padding dropped.
 */
#include "codec/raster/raster_palette.h"

#include <algorithm>

namespace codec {

void fill_grey_ramp(bitmap_image& record, std::uint32_t step)
{
    // Palettes with entries under 3 bytes are left as they are.
    if (record.bytes_per_palette_entry < 3)
        return;
    for (std::uint32_t i = 0; i < record.palette_size; ++i) {
        auto* entry = record.palette_entry(i);
        // Capped at 255: step 17 over 16 entries gives 0 to 255, and step 2 at entry 200 gives
        // 255.
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(i * step, 255));
    }
}

bool palette_is_grey(const bitmap_image& record)
{
    const std::size_t entry_bytes = record.bytes_per_palette_entry;
    if (record.palette.empty() || entry_bytes < 3)
        return false;
    // Entries missing from a short vector are not tested.
    for (std::size_t i = 0; i < record.palette_size && (i + 1) * entry_bytes <= record.palette.size(); ++i) {
        const auto* entry = record.palette.data() + i * entry_bytes;
        if (entry[0] != entry[1] || entry[1] != entry[2])
            return false;
    }
    return true;
}

std::vector<std::uint8_t> palette_indices(const bitmap_image& record)
{
    std::vector<std::uint8_t> indices(std::size_t{record.width} * record.height);
    if (record.bits_per_pixel == 1) {
        unpack_bitmap_row(record, indices);
    } else if (record.bits_per_pixel == 4) {
        unpack_bitmap_row_4bit(record, indices);
    } else {
        // Other depths are read as one byte per pixel, and only the first width bytes of each row
        // are copied.
        for (std::uint32_t r = 0; r < record.height; ++r)
            std::copy_n(record.row(r), record.width, indices.data() + std::size_t{r} * record.width);
    }
    return indices;
}

std::uint8_t palette_channel(const bitmap_image& record, std::uint8_t index, int channel)
{
    const std::size_t entry_bytes = record.bytes_per_palette_entry;
    // Returns 0 when the index is outside palette_size, the entries have fewer than 3 bytes, or
    // the entry would pass the vector's end.
    if (index >= record.palette_size || entry_bytes < 3 || (index + 1u) * entry_bytes > record.palette.size())
        return 0;
    return record.palette[index * entry_bytes + static_cast<std::size_t>(channel)];
}

std::uint8_t palette_grey(const bitmap_image& record, std::uint8_t index) { return palette_channel(record, index, 2); }

}  // namespace codec
