#pragma once
// CCITT Group 4 (ITU-T T.6) coding of packed 1-bit pictures, entirely in memory.
//
// Pictures are packed rows: ((width + 7) / 8) bytes per row, leftmost pixel in bit 7, a set bit is
// black; the padding bits after the last pixel of a row are 0 on output and ignored on input.
// Both functions report only through out_length; out_length 0 means nothing usable was produced.
// The decoder is fed untrusted bytes: it never reads past data, never writes past its rows, and an
// invalid or cut-off stream ends decoding with the complete lines decoded so far.

#include <cstdint>
#include <span>
#include <vector>

namespace codec {

// Decodes the stream into out_rows, which is replaced by ((width + 7) / 8) x height zero bytes and
// filled line by line; out_length receives ((width + 7) / 8) x the number of complete lines.
// Absurd sizes (see checked_size.h) give out_length 0 and an empty out_rows.
void g4_decompress_mem(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& out_rows, std::int32_t& out_length);

// Whether a stream codes a picture of exactly width x height: height complete lines, then EOFB or
// only 0 bits to the end of the data. Stored records are decoded by g4_decompress_mem, which shows
// what it can; this is for data that is about to be stored as Group 4. `lines`: complete lines.
struct Group4Fit {
    enum class Kind {
        exact,
        ends_early,      // EOFB or the end of the data before the last line
        invalid_code,    // a code that is none of T.6's, or a run outside the line (also absurd sizes)
        rows_left_over,  // coded data after the last line
    };
    Kind kind = Kind::invalid_code;
    std::int32_t lines = 0;
};
Group4Fit g4_fit(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height);

// Codes height rows of ((width + 7) / 8) bytes from packed_rows into out (replaced; it grows as
// needed), ending with EOFB and 0 bits up to the byte boundary; out_length receives its size.
// packed_rows shorter than the picture, or absurd sizes, give out_length 0 and an empty out.
void g4_compress_mem(std::span<const std::uint8_t> packed_rows, std::int32_t width, std::int32_t height,
                     std::vector<std::uint8_t>& out, std::int32_t& out_length);

}  // namespace codec
