#pragma once
// JPEG 2000 bridge over OpenJPEG: JP2 files ("jp2") and bare code streams ("jpc") in memory to and
// from rgb_planes (3 planes of width x height bytes: red, green, blue; a grey picture has the
// same value in all three).
//
// Call order: none; each call stands alone. Ownership: planes and encoded bytes are the caller's
// vectors, replaced only on success. Nothing is written to the error stream. Every decode runs in
// the confined decoding process, under the limits of the picture its headers declare; a decode
// that reaches them fails as an undecodable stream does.

#include "codec/confined/confined_decode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace codec {

// What a decode makes of a stream: its size, how many colour components the picture is made of
// (1: one grey component, shown in all three planes; 3: red, green and blue) and the bits a sample
// of them has (the most of any, as the code stream's SIZ gives them).
struct Jpeg2000Facts {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;
    std::int32_t bits = 0;
};

// Returns 1, or -1 on failure. Width and height are set to 0 first and receive the picture's size
// as soon as it has been decoded and its colour space (grey or sRGB) accepted, so a caller that
// only needs the size gets it even when a later check fails. planes is replaced only on success.
// A stream that is not what format names fails with width and height 0.
// `threads` above 1 lets OpenJPEG decode on up to that many threads, as far as cores are free.
// `facts`, when given, receives the picture's facts on success.
std::int32_t jpeg2000_decode_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                                 std::int32_t& out_width, std::int32_t& out_height, std::string_view format,
                                 std::int32_t threads = 1, Jpeg2000Facts* facts = nullptr);

// Decodes as jpeg2000_decode_mem does and keeps only the facts. Returns 1, or -1 on failure.
std::int32_t jpeg2000_read_facts(std::span<const std::uint8_t> data, Jpeg2000Facts& facts, std::string_view format);

// The code stream of a JP2 file (its first "jp2c" box), or the data itself when it starts as a bare
// code stream does; nothing otherwise.
std::optional<std::span<const std::uint8_t>> jpeg2000_code_stream(std::span<const std::uint8_t> data);

// The format name a decode of these bytes takes: "jpc" where they start as a bare code stream
// does (with SOC), "jp2" otherwise.
std::string_view jpeg2000_format_of(std::span<const std::uint8_t> data);

// Whether a JP2 file's code stream, or a bare code stream, holds its picture losslessly: every
// component of every tile coded with the reversible 5-3 transform and no quantization, with room
// for all its bits in every sub-band, and every code-block included and given all the coding passes
// its bit-planes need, as its packet headers say. false: coded lossily; nothing: the reading could
// not finish or met something it does not know, or a code-block no layer includes (all zeros and
// one a rate left out read the same). Reads marker segments and packet headers only, never samples.
std::optional<bool> jpeg2000_lossless(std::span<const std::uint8_t> data);

// A picture decoded straight into rows of red, green and blue bytes a pixel, each row padded to a
// multiple of 4 bytes (rows.stride() apart), in memory the decoding process wrote; no rows: failed.
// Width and height as jpeg2000_decode_mem gives them.
struct Jpeg2000Rows {
    confined::SharedRows rows;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Jpeg2000Facts facts;
};
Jpeg2000Rows jpeg2000_decode_rows(std::span<const std::uint8_t> data, std::string_view format,
                                  std::int32_t threads = 1);

// The decode as the decoding process runs it, for the program that serves it.
const confined::DecodingJob& jpeg2000_decoding_job();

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
