#pragma once
// Sizes that come from files are untrusted: every product and sum of them goes through these
// helpers, in 64 bits, and a result that does not fit is a refusal rather than a wrapped value.

#include "codec/size_limits.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace codec {

inline std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

inline std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

inline bool fits_int32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// width x height x samples_per_pixel when both sides are in 1..kMaxSide and the pixel count is at
// most max_pixels; otherwise nothing.
inline std::optional<std::int64_t> image_byte_count(std::int64_t width, std::int64_t height,
                                                    std::int64_t samples_per_pixel = 1,
                                                    std::int64_t max_pixels = kMaxPixels)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || samples_per_pixel <= 0)
        return std::nullopt;
    auto pixels = checked_mul(width, height);
    if (!pixels || *pixels > max_pixels)
        return std::nullopt;
    return checked_mul(*pixels, samples_per_pixel);
}

// Bytes of a packed 1-bit picture: ((width + 7) / 8) x height, with the same limits.
inline std::optional<std::int64_t> packed_byte_count(std::int64_t width, std::int64_t height,
                                                     std::int64_t max_pixels = kMaxPixels)
{
    if (!image_byte_count(width, height, 1, max_pixels))
        return std::nullopt;
    return checked_mul((width + 7) / 8, height);
}

}  // namespace codec
