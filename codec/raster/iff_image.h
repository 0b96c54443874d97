#pragma once
// IFF ILBM pictures: interleaved bit-planes (1 to 8 with a colour map, or 24 for true colour),
// an optional mask plane, ByteRun1 bodies.

#include <cstdint>
#include <span>

#include "codec/raster/raster_image.h"

namespace codec {

// Codes of raster_image.h: 0, 7, 8, 9, 11, 16, 3 and those of allocate_bitmap_image.
std::int32_t read_iff_image(const char* path, bitmap_image* record);
std::int32_t read_iff_image_mem(std::span<const std::uint8_t> data, bitmap_image* record);
// The decoder of both; a picture of 24 planes set aside by `place`.
std::int32_t decode_iff_image(std::span<const std::uint8_t> data, bitmap_image& record, const TrueColourPlace& place);

}  // namespace codec
