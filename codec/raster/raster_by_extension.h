#pragma once
// Choosing a raster reader or writer by the letters of a file name's extension.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/raster/raster_image.h"

namespace codec {

// The (up to) three characters after the last '.' of the name, upper-cased; nothing without a '.'.
std::optional<std::string> extension_key(const char* path);

// TGA, CEL (also FLI/FLC content), RGB (SGI), GIF, PSD, IFF, PCX are read; TIF, JP2, JPC, PNG,
// JPG and BMP return 0 at once with the record untouched (the windows read those); any other key
// gives 10, a name without '.' 8. The reader's code is returned unchanged.
std::int32_t read_image_by_extension(const char* path, bitmap_image* record, const void* options = nullptr);

// Reads the file and hands out width x height pixels of 4 bytes: blue, green, red, alpha when
// bgr_order is set, else red, green, blue, alpha. 0 or the code; out cleared on failure.
std::int32_t read_image_rgba(const char* path, std::int32_t& out_width, std::int32_t& out_height,
                             std::vector<std::uint8_t>& out, bool bgr_order);
std::int32_t bitmap_to_rgba(const bitmap_image& record, std::int32_t& out_width, std::int32_t& out_height,
                            std::vector<std::uint8_t>& out, bool bgr_order);

// Writes channels (3 or 4) x width x height raw bytes, the first raw row as the picture's bottom
// row, by the name's key: RGB as SGI, TGA; TIF, PNG, JPG and BMP write nothing and give 0; any
// other key or no '.' gives 10. bgr_order set: the raw pixels are blue, green, red (alpha).
std::int32_t write_raw_by_extension(const char* path, std::int32_t channels, std::int32_t width, std::int32_t height,
                                    const std::uint8_t* raw, std::size_t raw_length, bool bgr_order);

}  // namespace codec
