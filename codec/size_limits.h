#pragma once
// The largest sizes the codecs accept from a file, in one place. A file that claims more is
// refused before anything is allocated for it.

#include <algorithm>
#include <cstdint>

namespace codec {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzzers explore the parsers, not the machine's memory: a few bytes of Group 4 may rightly
// claim a quarter of a gigapixel, which would take half a minute per input under the sanitizers.
inline constexpr std::int64_t kFuzzPictureCap = std::int64_t{1} << 22;
#else
inline constexpr std::int64_t kFuzzPictureCap = std::int64_t{1} << 40;
#endif

// Largest picture any reader allocates: 2^28 pixels (16384 x 16384), 256 MB for one byte a pixel.
// Shown, such a picture costs more: as the 24-bit RGB picture every window draws it takes 768 MB,
// beside what its read holds while it fills it (32 MB of Group 4 rows or packed palette indices,
// a 256 MB grey plane, or 768 MB of three planes or 24-bit pixels), so a read near the cap peaks
// at 0.8 to 1.6 GB; the viewer window's full-size 32-bit frame takes 1 GB on top of that.
inline constexpr std::int64_t kMaxPixels = std::min(std::int64_t{1} << 28, kFuzzPictureCap);
// Largest width or height any reader accepts.
inline constexpr std::int64_t kMaxSide = 1 << 20;

// Largest WSQ frame side: the subband tree holds 16-bit coordinates.
inline constexpr std::int32_t kMaxWsqSide = 32767;
// Largest WSQ frame decoded: 64 M pixels (a decode needs about 11 bytes per pixel at its peak).
inline constexpr std::int64_t kMaxWsqPixels = std::min(std::int64_t{1} << 26, kFuzzPictureCap);

// OpenJPEG keeps four bytes per sample of every component while it decodes; a small stream may
// claim a huge picture, so the samples of all components together are limited before decoding.
inline constexpr std::int64_t kMaxDecodedSamples = std::min(std::int64_t{1} << 27, 4 * kFuzzPictureCap);

// Raster files larger than this are refused before reading.
inline constexpr std::int64_t kMaxRasterFileBytes = std::int64_t{1} << 30;

}  // namespace codec
