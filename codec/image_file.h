#pragma once
// Reading and writing single image files of the codec library's formats as rgb_planes: three
// planes (red, green, blue) of width x height bytes each, rows top to bottom.
//
// read_image_file picks the reader by the name's extension (the up to three characters after the
// last '.', compared without regard to case): WSQ, JP2, JPC, PBM, PGM, PPM, BIN (Type-8 signature
// with the parameters of set_raw_type8_params), TIF (nothing read: 1 with a 0 x 0 picture), and
// the raster readers (TGA, CEL, RGB, GIF, PSD, IFF, PCX; PNG, JPG and BMP give 1 with a 0 x 0
// picture, the windows read those). The planes are the caller's.
//
// write_image_file writes the format of a code below, appending the format's extension to the
// name when its own differs. Files are replaced atomically.

#include "codec/picture_rows.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace codec {

enum image_file_format : std::int32_t {
    kFormatWsq = 1,
    kFormatBmp = 2,   // nothing written here
    kFormatTiff = 3,  // nothing written here
    kFormatPng = 4,   // nothing written here
    kFormatJpeg = 5,  // nothing written here
    kFormatSgiRgb = 6,
    kFormatTga = 7,
    kFormatJp2 = 8,
    kFormatJpc = 9,
    kFormatPbm = 10,
    kFormatPgm = 11,
    kFormatPpm = 12,
};

// 1 on success; 8 for a name without '.' (outputs untouched); a negative code on failure, with
// width and height 0 and the planes empty: -2, -3, -4 the file cannot be opened, read into memory
// or read whole; -5 it is no regular file (a pipe, socket or device: refused unread), whatever the
// format; a decoder's own negative code; for the raster formats minus their raster code
// (get_last_image_error() keeps it, last_image_error_message() tells it).
constexpr std::int32_t kImageFileNotRegular = -5;
std::int32_t read_image_file(const char* utf8_path, std::int32_t& out_width, std::int32_t& out_height,
                             std::vector<std::uint8_t>& out_planes);

// What a file stores of its picture, whatever its pixels hold (planes keep no kind): one bit a
// pixel; grey samples (one component, or a palette of greys); alpha (a channel, or a transparent
// palette entry). A window names the depth by these, as it does for the pictures it reads itself.
struct StoredPictureKind {
    bool binary = false;
    bool grey = false;
    bool alpha = false;
};
// As above; on a result of 1 with a picture, out_kind tells what the file stores.
std::int32_t read_image_file(const char* utf8_path, std::int32_t& out_width, std::int32_t& out_height,
                             std::vector<std::uint8_t>& out_planes, StoredPictureKind& out_kind);
// A raster file read by its extension into a record that holds a palette index of 1, 4 or 8 bits
// or 24 or 32 bits a pixel (other depths made 24 or 32 bits), with out_kind what the file stores:
// 1, or read_image_file's negative code. An empty record: a format the windows read themselves.
struct bitmap_image;
std::int32_t read_raster_record(const char* utf8_path, bitmap_image& out_record, StoredPictureKind& out_kind);
// Such a record's pixels as planes, without a 24-bit copy of the record between.
void raster_record_to_planes(const bitmap_image& record, std::vector<std::uint8_t>& out_planes);

// 1 when the code is 1 to 12 and every step succeeded; 0 for any other code (nothing written); a
// negative code when a step fails (-2 the file cannot be created, -3 it cannot be written, -5 it is
// no regular file (refused), an encoder's code, minus the raster code of the SGI RGB and TGA
// writers: -17 for no regular file).
std::int32_t write_image_file(const char* utf8_path, std::int32_t format, std::int32_t width, std::int32_t height,
                              std::span<const std::uint8_t> planes);

// What write_image_file would write, into `out` (replaced): 1, 0 for a code outside 1 and 6 to 12
// (nothing encoded), or a negative code as write_image_file gives. For a caller that writes the
// bytes itself (into a folder it holds open).
std::int32_t encode_image_file(const char* utf8_path, std::int32_t format, std::int32_t width, std::int32_t height,
                               std::span<const std::uint8_t> planes, std::vector<std::uint8_t>& out);

// read_image_file into the target's picture rather than planes, with its results and codes (a
// picture of 0 x 0 asks for no rows; rows not given: -3). Each reader fills the rows from what it
// holds itself: the raster formats from their record, netpbm straight from the file's samples,
// WSQ and Type-8 from their grey samples, JPEG 2000 from OpenJPEG's planes; no planes of the
// picture are made for the rows.
std::int32_t read_image_file_rgb(const char* utf8_path, const RgbPictureTarget& target, std::int32_t& out_width,
                                 std::int32_t& out_height, StoredPictureKind& out_kind);

// The colour type of a PNG file's header (its first chunk, IHDR): 0 grey, 2 truecolour, 3 palette,
// 4 grey and alpha, 6 truecolour and alpha; -1 when the data does not begin with one. Reads the
// header only.
std::int32_t png_colour_type(std::span<const std::uint8_t> data);

// The name write_image_file writes for a format code: the name, plus the format's extension when
// the name's own differs. Empty for an unknown code.
std::string image_file_output_name(const char* utf8_path, std::int32_t format);

}  // namespace codec
