#pragma once
// WSQ entry points of the codec call interface.
//
// Call order: the forms without a state argument work on module-wide tables and buffers, one call
// at a time. The forms taking a WsqDecoderState / WsqEncoderState keep everything in it, so
// several threads decode or encode at once, each with its own state. Ownership: every result is a C++ value owned by the caller; a call replaces what the
// caller's variable held before. Status codes are those of the inner codec steps (negative), so a
// caller can tell a truncated stream (-39/-40) from a bad marker (-88..-93) or a bad table.
//
// Pixels are `gray_image`: width x height bytes, rows top to bottom, no padding.

#include "codec/wsq/wsq_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codec {

// Encodes at `bitrate` bits per pixel with a NIST_COM comment (and `comment` as a second comment
// segment unless it is NIST_COM text, which is merged). 0 on success, the encoder's negative code
// otherwise; `out_data` then holds the stream and `out_length` its size.
std::int32_t wsq_encode_image(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, double bitrate,
                              std::int32_t ppi, const char* comment, std::vector<std::uint8_t>& out_data,
                              std::int32_t& out_length);

// Decodes a stream. 1 on success; a negative code on failure with empty pixels, width and height 0
// and ppi -1. Also records the frame's encoder and software numbers in the codec settings.
// `out_comment` gets the text of the last comment segment before the first block, or nothing when
// the stream has none. `out_ppi` is -1 when the NIST_COM comment gives no resolution.
std::int32_t wsq_decode_image(const std::uint8_t* data, std::int32_t length, std::vector<std::uint8_t>& out_pixels,
                              std::int32_t& out_width, std::int32_t& out_height, std::int32_t& out_ppi,
                              std::optional<std::string>& out_comment);

// What a decode reports beside the picture, for the module-wide "last decoded" values.
struct WsqDecodeFacts {
    std::int32_t encoder = 0;   // the frame's encoder and software numbers, 0 on failure
    std::int32_t software = 0;
    bool succeeded = false;
};

// wsq_decode_image in `state`, leaving the codec settings alone; `out_facts` gets what
// note_wsq_decode writes into them.
std::int32_t wsq_decode_image(WsqDecoderState& state, WsqDecodeFacts& out_facts, const std::uint8_t* data,
                              std::int32_t length, std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width,
                              std::int32_t& out_height, std::int32_t& out_ppi, std::optional<std::string>& out_comment);
// The codec settings as wsq_decode_image leaves them after the decode `facts` describes.
void note_wsq_decode(const WsqDecodeFacts& facts);

// Width, height and comment from the headers alone; ppi is always -1. 1 on success; a negative
// code with width and height 0 on failure.
std::int32_t wsq_read_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                           std::int32_t& out_height, std::int32_t& out_ppi, std::optional<std::string>& out_comment);

// The decoder itself: 0 on success, with depth 8, lossy 1 and the frame's encoder and software
// numbers; outputs are written only on success.
std::int32_t wsq_decode_mem(std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width, std::int32_t& out_height,
                            std::int32_t& out_depth, std::int32_t& out_ppi, std::int32_t& out_lossy,
                            std::int32_t& out_encoder, std::int32_t& out_software, const std::uint8_t* data,
                            std::int32_t length);
std::int32_t wsq_decode_mem(WsqDecoderState& state, std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width,
                            std::int32_t& out_height, std::int32_t& out_depth, std::int32_t& out_ppi,
                            std::int32_t& out_lossy, std::int32_t& out_encoder, std::int32_t& out_software,
                            const std::uint8_t* data, std::int32_t length);

// The encoder itself: 0 on success.
std::int32_t wsq_encode_1(std::vector<std::uint8_t>& out_data, std::int32_t& out_length, float bitrate,
                          const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t depth,
                          std::int32_t ppi, const char* comment);
std::int32_t wsq_encode_1(WsqEncoderState& state, std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                          float bitrate, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t depth, std::int32_t ppi, const char* comment);

}  // namespace codec
