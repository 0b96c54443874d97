#pragma once
// Decoder of lossless JPEG streams (ITU-T T.81 process 14, SOF3): Huffman-coded differences from
// predictors 1 to 7, point transform, restart intervals, 1 to 4 components sampled alike,
// precision 2 to 16 bits, one interleaved scan or one scan per component.
//
//   JpeglDecoded image;
//   if (jpegl_decode_mem(image, data, length) == 0) { /* image.samples, image.precision */ }
//   is_jpegl_stream(data, length) tells a SOF3 stream from the other JPEG processes.

#include <cstdint>
#include <vector>

namespace codec {

struct JpeglDecoded {
    std::int32_t width = 0, height = 0, components = 0;
    std::int32_t precision = 0;          // bits per sample, 2 to 16
    std::vector<std::uint16_t> samples;  // component planes one after another, rows top down
};

// True when the first frame header of the stream is SOF3 (markers before it are walked over by
// their lengths).
bool is_jpegl_stream(const std::uint8_t* data, std::int32_t length);

// 0, or a negative code after one "ERROR : jpegl_decode_mem : ..." line; the output is cleared on
// failure. The picture is refused before allocation when it passes the codec's size limits.
std::int32_t jpegl_decode_mem(JpeglDecoded& out, const std::uint8_t* data, std::int32_t length);

// A decoded picture's samples scaled to 8 bits: precision above 8 drops the low bits, below 8
// spreads the range over 0 to 255. Planes as in `samples`.
std::vector<std::uint8_t> jpegl_samples_to_8_bits(const JpeglDecoded& image);

}  // namespace codec
