#pragma once
// Small palette helpers shared by the raster readers and writers.

#include <cstdint>
#include <vector>

#include "codec/raster/raster_image.h"

namespace codec {

// Entry i becomes (i x step) in blue, green and red.
void fill_grey_ramp(bitmap_image& record, std::uint32_t step);
// Every entry has equal blue, green and red.
bool palette_is_grey(const bitmap_image& record);
// The record's palette indices, one byte a pixel, width bytes a row, rows in the record's order.
std::vector<std::uint8_t> palette_indices(const bitmap_image& record);
// The red byte of an entry (the grey value of a grey palette); 0 past the palette.
std::uint8_t palette_grey(const bitmap_image& record, std::uint8_t index);
// Byte `channel` (0 blue, 1 green, 2 red) of an entry; 0 past the palette.
std::uint8_t palette_channel(const bitmap_image& record, std::uint8_t index, int channel);

}  // namespace codec
