// The lossless JPEG decoder over arbitrary bytes, and the 8-bit view of what it decodes.
#include "codec/jpeg/jpegl_decoder.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    const auto length = static_cast<std::int32_t>(size);
    (void)codec::is_jpegl_stream(data, length);
    codec::JpeglDecoded image;
    if (codec::jpegl_decode_mem(image, data, length) != 0) {
        if (!image.samples.empty())
            __builtin_trap();
        return 0;
    }
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                              static_cast<std::size_t>(image.components);
    if (image.samples.size() != count || codec::jpegl_samples_to_8_bits(image).size() != count)
        __builtin_trap();
    return 0;
}
