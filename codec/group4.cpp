/*
 * Both entry points ignore the input bytes and dimensions, clear the output buffer and set its
 * length to zero, so every call yields no rows and no bytes.
 */
#include "codec/group4.h"

namespace codec {

void g4_decompress_mem(std::span<const std::uint8_t>, std::int32_t, std::int32_t, std::vector<std::uint8_t>& out_rows,
                       std::int32_t& out_length)
{
    out_rows.clear();
    out_length = 0;
}

void g4_compress_mem(std::span<const std::uint8_t>, std::int32_t, std::int32_t, std::vector<std::uint8_t>& out,
                     std::int32_t& out_length)
{
    out.clear();
    out_length = 0;
}

}  // namespace codec
