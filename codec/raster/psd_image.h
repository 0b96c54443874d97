#pragma once
// Photoshop documents (version 1, 8 bits a channel): grey, indexed, RGB and duotone, uncompressed
// or PackBits; the merged picture only.

#include <cstdint>
#include <span>

#include "codec/raster/raster_image.h"

namespace codec {

// Codes of raster_image.h: 0, 7, 8, 9, 11, 16, 3 and those of allocate_bitmap_image.
std::int32_t read_psd_image(const char* path, bitmap_image* record);
std::int32_t read_psd_image_mem(std::span<const std::uint8_t> data, bitmap_image* record);

}  // namespace codec
