#pragma once
// SGI RGB pictures: 1, 3 or 4 channels of one byte, verbatim or run-length.

#include <cstdint>
#include <span>
#include <vector>

#include "codec/raster/raster_image.h"

namespace codec {

// Codes of raster_image.h: 0, 7, 8, 9, 11, 3 and those of allocate_bitmap_image.
std::int32_t read_sgi_rgb(const char* path, bitmap_image* record);
std::int32_t read_sgi_rgb_mem(std::span<const std::uint8_t> data, bitmap_image* record);
// The decoder of both; a picture of 3 or 4 channels set aside by `place`.
std::int32_t decode_sgi_rgb(std::span<const std::uint8_t> data, bitmap_image& record, const TrueColourPlace& place);

// Writes the record (palette images of 1, 4 or 8 bits, 24 or 32 bits) verbatim; the header's
// image name is the path as given. 0; 2 or 4 for a record it cannot write; 7 or 12 for the file.
std::int32_t write_sgi_rgb(const char* path, const bitmap_image& source);
std::int32_t encode_sgi_rgb(const bitmap_image& source, const char* image_name, std::vector<std::uint8_t>& out);

}  // namespace codec
