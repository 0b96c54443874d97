#pragma once
// JPEG 2000 bridge over OpenJPEG: JP2 files ("jp2") and bare code streams ("jpc") in memory to and
// from rgb_planes (3 planes of width x height bytes: red, green, blue; a grey picture has the
// same value in all three).
//
// Call order: none; each call stands alone. Ownership: planes and encoded bytes are the caller's
// vectors, replaced only on success. Neither function writes to the error stream.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace codec {

// Returns 1, or -1 on failure. Width and height are set to 0 first and receive the picture's size
// as soon as it has been decoded and its colour space (grey or sRGB) accepted, so a caller that
// only needs the size gets it even when a later check fails. planes is replaced only on success.
// A stream that is not what format names fails with width and height 0.
// `threads` above 1 lets OpenJPEG decode a large stream's code blocks on that many threads of its own.
std::int32_t jpeg2000_decode_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                                 std::int32_t& out_width, std::int32_t& out_height, std::string_view format,
                                 std::int32_t threads = 1);

// Encodes at the rate jpeg2000_rate_for_size gives. Returns 0 on success, -2 when the encoder
// fails, -1 when the setup fails (bad size, planes too short, unknown format).
std::int32_t jpeg2000_encode_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                                 std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length,
                                 std::string_view format);

// As jpeg2000_encode_mem with an explicit rate: a byte budget of rate x the raw size (3 bytes per
// pixel); a rate of 1 or more is lossless.
std::int32_t jpeg2000_encode_mem_at_rate(std::span<const std::uint8_t> planes, std::int32_t width,
                                         std::int32_t height, double rate, std::vector<std::uint8_t>& out_bytes,
                                         std::int32_t& out_length, std::string_view format);

// 1.0 up to 2500 pixels, else 100/225 + 834 / (9 x width x height).
double jpeg2000_rate_for_size(std::int32_t width, std::int32_t height);

}  // namespace codec
