/*
 * Entry points for JPEG 2000 byte buffers. Decoding sets both output sizes to 0 and returns -1.
 * Encoding takes its rate from the picture size and hands over to the rate-taking encoder, which
 * returns -1 and leaves its outputs untouched.
 */
#include "codec/jpeg2000.h"

namespace codec {

std::int32_t jpeg2000_decode_mem(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::int32_t& out_width,
                                 std::int32_t& out_height, std::string_view)
{
    out_width = 0;
    out_height = 0;
    return -1;
}

std::int32_t jpeg2000_encode_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                                 std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, std::string_view format)
{
    return jpeg2000_encode_mem_at_rate(planes, width, height, jpeg2000_rate_for_size(width, height), out_bytes,
                                       out_length, format);
}

std::int32_t jpeg2000_encode_mem_at_rate(std::span<const std::uint8_t>, std::int32_t, std::int32_t, double,
                                         std::vector<std::uint8_t>&, std::int32_t&, std::string_view)
{
    return -1;
}

// Pictures of at most 2500 pixels get rate 1.0, and larger ones get a rate that falls toward
// 100/225. For 100 by 100, s = 90000, giving (40000 + 550 + 284) / 90000, about 0.454.
double jpeg2000_rate_for_size(std::int32_t width, std::int32_t height)
{
    const double pixels = double(width) * double(height);
    if (pixels <= 2500.0)
        return 1.0;
    const double n = 3.0;
    const double s = n * pixels * 3.0;
    return (s * 100.0 / (15.0 * 15.0) + 550.0 + 142.0 * (n - 1.0)) / s;
}

}  // namespace codec
