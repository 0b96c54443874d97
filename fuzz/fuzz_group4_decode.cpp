// Group 4 decoder and its strict size check on untrusted bytes. The last three bytes choose the
// picture size; a stream that decodes completely must code and decode again to the same rows; the
// Type-8 conversion counts the lines the decoder found.
#include "codec/bitonal/bitonal.h"
#include "codec/bitonal/group4.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t* options = data + size - 3;
    const std::int32_t width = 1 + ((options[0] | (options[1] << 8)) % 3000);
    const std::int32_t height = 1 + options[2] % 64;
    const std::span<const std::uint8_t> stream(data, size - 3);

    std::vector<std::uint8_t> rows;
    std::int32_t length = 0;
    codec::g4_decompress_mem(stream, width, height, rows, length);
    const std::int32_t row_bytes = (width + 7) / 8;
    if (length < 0 || length % row_bytes != 0 || length > row_bytes * height)
        std::abort();
    std::int32_t lines = -1;
    const std::vector<std::uint8_t> grey = codec::type8_g4_to_gray(stream, width, height, lines);
    if (length > 0 && (lines != length / row_bytes || grey.size() != static_cast<std::size_t>(width) * height))
        std::abort();
    // The strict check of data about to be stored agrees with the decoder on the lines.
    const codec::Group4Fit fit = codec::g4_fit(stream, width, height);
    if (fit.lines * row_bytes != length || (fit.kind == codec::Group4Fit::Kind::exact && length != row_bytes * height))
        std::abort();
    if (length != row_bytes * height)
        return 0;

    std::vector<std::uint8_t> coded;
    std::int32_t coded_length = 0;
    codec::g4_compress_mem(rows, width, height, coded, coded_length);
    std::vector<std::uint8_t> again;
    std::int32_t again_length = 0;
    codec::g4_decompress_mem(coded, width, height, again, again_length);
    if (again_length != length || again != rows)
        std::abort();
    return 0;
}
