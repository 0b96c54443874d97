#pragma once
// Netpbm readers and writers over bytes in memory: PBM (P1 plain, P4 raw), PGM (P2, P5) and PPM
// (P3, P6), to and from rgb_planes (3 planes of width x height bytes: red, green, blue).
//
// Readers return 1, or -1 when the data are not of their format or the header is unusable (no
// size, a zero or absurd size, a maxval outside 1..65535); on failure planes, width and height are
// left alone. Samples are scaled from maxval to 0..255; PBM gives 0 for a 1 bit (black) and 255
// for a 0 bit. Pixels the data do not reach are 0. Nothing past the given bytes is read.

#include "codec/picture_rows.h"

#include <cstdint>
#include <span>
#include <vector>

namespace codec {

std::int32_t read_pbm_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                          std::int32_t& out_width, std::int32_t& out_height);
std::int32_t read_pgm_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                          std::int32_t& out_width, std::int32_t& out_height);
std::int32_t read_ppm_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                          std::int32_t& out_width, std::int32_t& out_height);
// The same readers into the target's RGB rows, asked for once the header gives the size: the
// samples go straight from the file into the rows (a grey sample into all three bytes), with no
// planes between. -3 when the target gives no rows; the rows are the target's whatever the code.
std::int32_t read_pbm_rows(std::span<const std::uint8_t> data, const RgbPictureTarget& target,
                           std::int32_t& out_width, std::int32_t& out_height);
std::int32_t read_pgm_rows(std::span<const std::uint8_t> data, const RgbPictureTarget& target,
                           std::int32_t& out_width, std::int32_t& out_height);
std::int32_t read_ppm_rows(std::span<const std::uint8_t> data, const RgbPictureTarget& target,
                           std::int32_t& out_width, std::int32_t& out_height);

// Writers replace out_bytes with header and data and set out_length to its size; planes shorter
// than 3 x width x height, or an absurd size, give empty bytes and out_length 0. Raw (P4, P5, P6)
// unless plain is set. PBM: grey (r + g + b) / 3 below 128 is black; PGM writes that grey.
void write_pbm_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, bool plain = false);
void write_pgm_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, bool plain = false);
void write_ppm_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, bool plain = false);

}  // namespace codec
