/*
 * Keeps one process-wide bitonal state behind bitonal_state(), along with the conversions, setters
 * and getters that share it. Setters call init_bitonal_state() before writing, and getters read
 * the last recorded width, height, length and counter straight from that state.
 */
#include "codec/bitonal.h"

namespace codec {

BitonalState& bitonal_state()
{
    // A function-local static, built on the first call and shared by every caller after it.
    static BitonalState state;
    return state;
}

// This also clears initialised, so the next init_bitonal_state() starts from defaults again.
void reset_bitonal_state() { bitonal_state() = BitonalState{}; }

void init_bitonal_state()
{
    auto& state = bitonal_state();
    // Once the state is initialised, later calls return here and keep whatever the setters stored.
    if (state.initialised)
        return;
    state = BitonalState{};
    state.initialised = true;
}

std::vector<std::uint8_t> type6_raw_to_gray(std::span<const std::uint8_t>, std::int32_t, std::int32_t) { return {}; }
std::vector<std::uint8_t> type8_raw_to_gray(std::span<const std::uint8_t>, std::int32_t, std::int32_t) { return {}; }
std::vector<std::uint8_t> type6_g4_to_gray(std::span<const std::uint8_t>, std::int32_t, std::int32_t) { return {}; }
std::vector<std::uint8_t> type8_g4_to_gray(std::span<const std::uint8_t>, std::int32_t, std::int32_t) { return {}; }

std::int32_t gray_to_type8_raw(std::span<const std::uint8_t>, std::int32_t, std::int32_t,
                               std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length)
{
    io_bytes.clear();
    out_length = 0;
    return 0;
}

std::int32_t gray_to_type8_g4(std::span<const std::uint8_t>, std::int32_t, std::int32_t,
                              std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length)
{
    io_bytes.clear();
    out_length = 0;
    return 0;
}

void set_type8_polarities(std::int32_t type8_raw_decode, std::int32_t type8_raw_encode, std::int32_t spare,
                          std::int32_t type8_g4)
{
    // Initialising first sets the flag, so a later init_bitonal_state() leaves these polarities in
    // place instead of wiping them.
    init_bitonal_state();
    auto& state = bitonal_state();
    state.type8_raw_decode_polarity = type8_raw_decode;
    state.type8_raw_encode_polarity = type8_raw_encode;
    state.type8_spare_polarity = spare;
    state.type8_g4_polarity = type8_g4;
}

std::int32_t get_bitonal_output_width() { return bitonal_state().last_width; }
std::int32_t get_bitonal_output_height() { return bitonal_state().last_height; }
std::int32_t get_bitonal_output_length() { return bitonal_state().last_length; }
// This reports spare_counter, not a field of its own.
std::int32_t get_bitonal_output_info() { return bitonal_state().spare_counter; }

}  // namespace codec
