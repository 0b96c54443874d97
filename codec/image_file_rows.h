#pragma once
// Between the two halves of read_image_file_rgb: the formats read without a raster record.

#include "codec/image_file.h"

#include <string>

namespace codec {

// A read's code with the size it gives: the picture's on success, 0 x 0 otherwise.
inline std::int32_t finish_rows(std::int32_t code, std::int32_t width, std::int32_t height, std::int32_t& out_width,
                                std::int32_t& out_height)
{
    out_width = code == 1 ? width : 0;
    out_height = code == 1 ? height : 0;
    return code;
}

// Whether read_image_file reads the format of this extension key without a raster record.
bool read_without_record(const std::string& key);

// read_image_file_rgb for those formats: each reader's own samples straight into the rows.
std::int32_t read_rows_without_record(const char* utf8_path, const std::string& key, const RgbPictureTarget& target,
                                      std::int32_t& out_width, std::int32_t& out_height, StoredPictureKind& out_kind);

}  // namespace codec
