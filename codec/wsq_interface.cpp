/*
 * Public WSQ entry points for encoding, decoding, reading header info and memory decode. Each one
 * returns a negative status without reading its input, and the two that report an image first
 * reset their outputs.
 */
#include "codec/wsq.h"

namespace codec {

// First landing: the entry points exist and refuse every stream until the codec lands.
std::int32_t wsq_encode_image(const std::uint8_t*, std::int32_t, std::int32_t, double, std::int32_t, const char*,
                              std::vector<std::uint8_t>&, std::int32_t&)
{
    return -1;
}

std::int32_t wsq_decode_image(const std::uint8_t*, std::int32_t, std::vector<std::uint8_t>& out_pixels,
                              std::int32_t& out_width, std::int32_t& out_height, std::int32_t& out_ppi,
                              std::optional<std::string>& out_comment)
{
    // The outputs are reset before the refusal, so a caller that ignores the status sees no
    // pixels, a zero size, an unknown resolution of -1 and no comment.
    out_pixels.clear();
    out_width = out_height = 0;
    out_ppi = -1;
    out_comment.reset();
    return -88;
}

std::int32_t wsq_read_info(const std::uint8_t*, std::int32_t, std::int32_t& out_width, std::int32_t& out_height,
                           std::int32_t& out_ppi, std::optional<std::string>& out_comment)
{
    out_width = out_height = 0;
    out_ppi = -1;
    out_comment.reset();
    return -88;
}

std::int32_t wsq_decode_mem(std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&,
                            std::int32_t&, std::int32_t&, std::int32_t&, const std::uint8_t*, std::int32_t)
{
    // Unlike the two calls above, this one and wsq_encode_1 return without touching their output
    // arguments.
    return -88;
}

std::int32_t wsq_encode_1(std::vector<std::uint8_t>&, std::int32_t&, float, const std::uint8_t*, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, const char*)
{
    return -10;
}

}  // namespace codec
