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
// Shown, such a picture costs more: the viewer keeps it as 24-bit RGB rows (805 MB), filled straight
// from what its reader holds, which is all it holds beside them: netpbm samples go from the file
// into the rows, Type-8 data from their 1-bit rows (32 MB of Group 4 rows), WSQ from its grey
// samples, a raster file from its record (up to 4 bytes a pixel); a picture of another library's
// (JPEG 2000, PNG, JPEG, ...) is the rows the decoding process wrote, with nothing beside it.
// Measured at the cap (bench_declared_pictures, peak resident): a 119-byte PGM that declares it
// 0.8 GB, a Group 4 Type-8 pair 0.8 GB, a 4-channel run-length SGI file 1.8 GB (its 1 GB record
// and the rows). The viewer window's full-size 32-bit frame takes 1 GB on top of that.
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
