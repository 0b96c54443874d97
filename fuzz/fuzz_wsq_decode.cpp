// wsq_decode_mem over arbitrary bytes; also the header-only reader, the comment scan and the
// comment edits, which walk the same segments.
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    const auto length = static_cast<std::int32_t>(size);
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0, depth = 0, ppi = 0, lossy = 0, encoder = 0, software = 0;
    std::optional<std::string> comment;
    std::vector<std::uint8_t> edited;
    std::int32_t edited_length = 0;
    if (codec::add_comment_wsq(edited, edited_length, data, length, "fuzz") == 0 && edited_length != length + 8)
        __builtin_trap();
    if (codec::delete_comments_wsq(edited, edited_length, data, length) == 0 && edited_length > length)
        __builtin_trap();
    // Frames far larger than their data could code (prints compress about 15 to 1) are legal but
    // only slow the search down.
    if (codec::wsq_read_info(data, length, width, height, ppi, comment) == 1 &&
        std::int64_t{width} * height > std::max<std::int64_t>(std::int64_t{1} << 14, std::int64_t{32} * length))
        return 0;
    const std::int32_t status =
        codec::wsq_decode_mem(pixels, width, height, depth, ppi, lossy, encoder, software, data, length);
    if (status == 0 && pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        __builtin_trap();
    return 0;
}
