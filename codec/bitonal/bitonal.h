#pragma once
// Conversions between 8-bit grey pictures and the binary forms of Type-5, Type-6 and Type-8 records:
// packed bits (compression code 0) and Group 4 (code 1).
//
// Polarity flags, for the decoders: 1 means a set bit becomes grey 0 (black), 0 means it becomes
// 255. For the encoders: 0 means a grey value above 128 gives a set bit, 1 inverts every packed
// byte. Defaults: Type-5/6 packed and Group 4 bits are 1 for black, Type-8 packed bits 1 for white.
//
// Results are values owned by the caller. A decoder returns an empty vector on failure (absurd
// size, no memory, or a Group 4 stream of which not one line decodes); packed data shorter than
// the picture leave the missing pixels 0 and are never read past their end.

#include <cstdint>
#include <span>
#include <vector>

namespace codec {

struct BitonalState {
    bool initialised = false;
    std::int32_t type6_raw_polarity = 1;
    std::int32_t type6_g4_polarity = 1;
    // Packed Type-8 data use 1 for black like every other binary record (the NIST reference
    // signatures are 6 % set bits): 0 here would show them white on black.
    std::int32_t type8_raw_decode_polarity = 1;
    std::int32_t type8_raw_encode_polarity = 1;
    std::int32_t type8_spare_polarity = 0;  // stored, read by no conversion
    std::int32_t type8_g4_polarity = 1;
    std::int32_t last_width = 0;
    std::int32_t last_height = 0;
    std::int32_t last_length = 0;
    std::int32_t spare_counter = 0;
};

// The one instance; reset with the rest of the codec state by reset_codec_state(). The forms of
// the conversions without a state argument use it; those taking one read their polarities from
// it (and the encoders write their output sizes to it), so threads converting at once each pass
// their own copy.
BitonalState& bitonal_state();
void init_bitonal_state();
// A copy of the instance, initialised, for conversions on other threads.
BitonalState bitonal_state_snapshot();

// Packed Type-5/6 data to grey rows of the padded width ((width + 7) / 8 * 8) x height; the caller
// reads the first width samples of each row (the rest are the padding bits).
std::vector<std::uint8_t> type6_raw_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                            std::int32_t height);
// Packed Type-8 data to a grey picture of width x height.
std::vector<std::uint8_t> type8_raw_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                            std::int32_t height);
// Group 4 streams to a grey picture of width x height; rows the stream does not reach are white
// (the clear-bit value of the polarity).
std::vector<std::uint8_t> type6_g4_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                           std::int32_t height);
std::vector<std::uint8_t> type8_g4_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                           std::int32_t height);
// The same, and the complete lines the stream held (height when it covers the whole picture).
std::vector<std::uint8_t> type8_g4_to_gray(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                                           std::int32_t& out_lines);
std::vector<std::uint8_t> type6_raw_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                            std::int32_t width, std::int32_t height);
std::vector<std::uint8_t> type8_raw_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                            std::int32_t width, std::int32_t height);
std::vector<std::uint8_t> type6_g4_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                           std::int32_t width, std::int32_t height);
std::vector<std::uint8_t> type8_g4_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                           std::int32_t width, std::int32_t height);

// What type8_g4_to_gray decodes, before the grey copy: packed rows of row_bytes ((width + 7) / 8)
// bytes, leftmost pixel in bit 7, and the grey value of a set bit; rows from `lines` on are not in
// the stream and show the clear value. For callers that draw the rows themselves. Empty rows on
// failure, as type8_g4_to_gray gives an empty picture.
struct Group4Rows {
    std::vector<std::uint8_t> rows;
    std::size_t row_bytes = 0;
    std::int32_t lines = 0;
    std::uint8_t set_value = 0;
    std::uint8_t clear_value() const { return static_cast<std::uint8_t>(255 - set_value); }
};
Group4Rows type8_g4_to_rows(const BitonalState& state, std::span<const std::uint8_t> data, std::int32_t width,
                            std::int32_t height);
// The grey value of a set bit of packed Type-8 data, as type8_raw_to_gray shows it: packed data
// are their own rows, for callers that draw them themselves.
std::uint8_t type8_raw_set_value(const BitonalState& state);

// Grey picture (width x height bytes) to packed Type-8 bytes / a Group 4 stream. io_bytes is
// replaced with the result and out_length set to its size. Return 1, or 0 on failure (grey shorter
// than the picture, absurd size, coding failure) with io_bytes empty and out_length 0.
std::int32_t gray_to_type8_raw(std::span<const std::uint8_t> grey, std::int32_t width, std::int32_t height,
                               std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length);
std::int32_t gray_to_type8_g4(std::span<const std::uint8_t> grey, std::int32_t width, std::int32_t height,
                              std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length);
std::int32_t gray_to_type8_raw(BitonalState& state, std::span<const std::uint8_t> grey, std::int32_t width,
                               std::int32_t height, std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length);
std::int32_t gray_to_type8_g4(BitonalState& state, std::span<const std::uint8_t> grey, std::int32_t width,
                              std::int32_t height, std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length);

// Stores the flags in this argument order.
void set_type8_polarities(std::int32_t type8_raw_decode, std::int32_t type8_raw_encode, std::int32_t spare,
                          std::int32_t type8_g4);
std::int32_t get_bitonal_output_width();
std::int32_t get_bitonal_output_height();
std::int32_t get_bitonal_output_length();
std::int32_t get_bitonal_output_info();  // always 0

}  // namespace codec
