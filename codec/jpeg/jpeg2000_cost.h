#pragma once
// What OpenJPEG (2.5) spends on a JPEG 2000 code stream, counted from its headers before it sees
// the stream: the memory it holds at its peak and the set-up it makes and discards tile by tile.

#include <cstdint>
#include <optional>
#include <span>

namespace codec {

struct Jpeg2000Cost {
    std::int64_t peak_bytes = 0;     // most memory held at once
    std::int64_t setup_bytes = 0;    // all tiles' decode set-up together: the time follows it
    std::int64_t samples = 0;        // of all components
    std::int64_t shown_samples = 0;  // of the components a picture is made of
};

// Nothing when the headers cannot be read as OpenJPEG would need them, or the counts leave 64 bits.
// Stops counting, with the sums so far, once they pass what the picture shown allows.
std::optional<Jpeg2000Cost> jpeg2000_cost(std::span<const std::uint8_t> code_stream);

// Whether OpenJPEG may spend so much: a fixed allowance, and beyond it so much per sample shown.
bool jpeg2000_cost_allowed(const Jpeg2000Cost& cost);


}  // namespace codec
