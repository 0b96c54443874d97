// The lossless JPEG decoder over arbitrary bytes, and the 8-bit view of what it decodes; also the
// header reads (size, NIST_COM list, an added comment) that walk the same segments.
#include "codec/jpeg/jpegl.h"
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
    std::int32_t width = 0, height = 0;
    if (codec::jpegl_read_info(data, length, width, height) != 1 && (width != 0 || height != 0))
        __builtin_trap();
    codec::FetList list;
    (void)codec::getc_nistcom_jpegl(list, data, length);
    std::vector<std::uint8_t> with_comment;
    std::int32_t with_comment_length = 0;
    if (codec::add_comment_jpegl(with_comment, with_comment_length, data, length, "fuzz") == 0 &&
        with_comment_length != length + 8)
        __builtin_trap();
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
