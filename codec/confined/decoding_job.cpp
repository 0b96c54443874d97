/*
 * Derives a declared picture's row stride, total row bytes and shown sample count, each 0 when the
 * declaration fails a check on bit depth, side lengths, pixel count and samples per pixel.
 */
#include "codec/confined/decoding_job.h"

#include "codec/size_limits.h"

namespace confined {

namespace {

bool plausible(const Declaration& declared)
{
    switch (declared.bits_per_pixel) {
    case 1: case 8: case 16: case 24: case 32: case 48: case 64: case 96: case 128:
        break;
    default:
        return false;
    }
    return declared.width > 0 && declared.height > 0 && declared.width <= codec::kMaxSide &&
           declared.height <= codec::kMaxSide && declared.width * declared.height <= codec::kMaxPixels &&
           declared.shown_samples_per_pixel >= 1 && declared.shown_samples_per_pixel <= 4;
}

}  // namespace

std::size_t row_stride(const Declaration& declared)
{
    if (!plausible(declared))
        return 0;
    // Rounds each row's bits up to whole 32-bit words, then converts words to bytes: width 3 at 24
    // bits gives (72 + 31) / 32 = 3 words, so 12 bytes.
    return static_cast<std::size_t>((declared.width * declared.bits_per_pixel + 31) / 32 * 4);
}

std::size_t rows_bytes(const Declaration& declared)
{
    return row_stride(declared) * static_cast<std::size_t>(plausible(declared) ? declared.height : 0);
}

std::int64_t shown_samples(const Declaration& declared)
{
    if (!plausible(declared))
        return 0;
    return declared.width * declared.height * declared.shown_samples_per_pixel;
}

}  // namespace confined
