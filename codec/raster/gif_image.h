#pragma once
// GIF pictures through giflib, in the decoding process: the first image of the file, on its
// logical screen.

#include <cstdint>
#include <span>

#include "codec/confined/decoding_job.h"
#include "codec/raster/raster_image.h"

namespace codec {

// Codes of raster_image.h: 0, 1 (giflib refused the data, or no image or colour map), 7, 9, 3, 4
// and those of allocate_bitmap_image. Pictures of at most 16 colours come back packed to 1 or 4
// bits.
std::int32_t read_gif_image(const char* path, bitmap_image* record);
std::int32_t read_gif_image_mem(std::span<const std::uint8_t> data, bitmap_image* record);

// giflib's decode as the decoding process runs it, for the program that serves it.
const confined::DecodingJob& gif_decoding_job();

}  // namespace codec
