#pragma once
// File plumbing shared by the raster readers and writers: a whole file into memory, an atomic
// write, and the one recovery point through which every reader fails (record emptied, code kept
// in last_image_error).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "codec/raster/raster_image.h"
#include "codec/size_limits.h"

namespace codec {

// Files larger than kMaxRasterFileBytes are refused with code 3 before reading.
// 0; 7 when the file cannot be opened; 17 when it is no regular file (refused unread); 11 when it
// cannot be read whole; 3 when too large.
std::int32_t load_raster_file(const char* path, std::vector<std::uint8_t>& bytes);
// Writes through write_file_atomically, so a failed write leaves any old file untouched. 0; 7 when
// the file cannot be created; 17 when it is no regular file (refused); 12 when writing fails.
std::int32_t save_raster_file(const char* path, std::span<const std::uint8_t> bytes);

// Runs a writer's encoder and saves its bytes atomically under the recovery point: the code of
// the encoder (2, 3, 4) or of the file (7, 12, 17), also kept in last_image_error.
std::int32_t write_raster_file(const char* path, const std::function<std::int32_t(std::vector<std::uint8_t>&)>& encode);

using raster_decoder = std::int32_t (*)(std::span<const std::uint8_t> data, bitmap_image& record);

// Runs a decoder over bytes in memory under the recovery point: 9 for a null record; the
// decoder's code otherwise, the record emptied and last_image_error set on failure.
std::int32_t run_raster_decoder(raster_decoder decoder, std::span<const std::uint8_t> data, bitmap_image* record);
// Loads the file, then as run_raster_decoder.
std::int32_t read_raster_file(raster_decoder decoder, const char* path, bitmap_image* record);

// A decoder that sets a true-colour picture aside where it is told (set_picture_aside).
using placed_raster_decoder = std::int32_t (*)(std::span<const std::uint8_t> data, bitmap_image& record,
                                               const TrueColourPlace& place);
// As run_raster_decoder and read_raster_file, a true-colour picture set aside by `place`.
std::int32_t run_raster_decoder(placed_raster_decoder decoder, std::span<const std::uint8_t> data,
                                bitmap_image* record, const TrueColourPlace& place);
std::int32_t read_raster_file(placed_raster_decoder decoder, const char* path, bitmap_image* record,
                              const TrueColourPlace& place);

}  // namespace codec
