#pragma once
// PCX pictures: one plane of 1, 4 or 8 bits, 2 to 4 one-bit planes (EGA colours), or three or
// four planes of 8 bits; run-length or plain.

#include <cstdint>
#include <span>

#include "codec/raster/raster_image.h"

namespace codec {

// Codes of raster_image.h: 0, 2, 7, 8, 9, 11, 3 and those of allocate_bitmap_image.
std::int32_t read_pcx_image(const char* path, bitmap_image* record);
std::int32_t read_pcx_image_mem(std::span<const std::uint8_t> data, bitmap_image* record);

}  // namespace codec
