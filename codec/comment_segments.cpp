/*
 * Reads and writes the segments that follow a marker in WSQ and JPEG streams: a 16-bit length that
 * counts its own two bytes, then content. Readers take a ByteCursor already past the marker and
 * fail without consuming input where they can; the writer appends to a caller buffer through
 * putc_bytes and putc_byte, advancing length.
 */
#include "codec/comment_segments.h"

#include "codec/byte_stream.h"

#include <cstdio>

namespace codec {

std::int32_t getc_comment(std::string& out_text, ByteCursor& cursor)
{
    const std::size_t start = cursor.position();
    std::uint16_t segment_length = 0;
    if (auto status = getc_ushort(segment_length, cursor))
        return status;
    if (segment_length < 2) {
        // Returning to start leaves the cursor before the length, so a refused comment consumes
        // nothing.
        cursor.seek(start);
        return -2;
    }
    // A length of exactly 2 is an empty comment: take(0) succeeds and the text is empty.
    auto content = cursor.take(segment_length - 2u);
    if (!content) {
        std::fprintf(stderr, "ERROR : getc_bytes : premature End Of Buffer\n");
        cursor.seek(start);
        return -40;
    }
    std::string text(content->begin(), content->end());
    if (auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    out_text = std::move(text);
    return 0;
}

std::int32_t putc_comment(std::uint16_t marker, const char* text, std::int32_t text_length, std::uint8_t* buffer,
                          std::int32_t capacity, std::int32_t& length)
{
    // 65533 is the largest text whose length plus 2 still fits 16 bits (65535).
    if (text_length < 0 || text_length > 65533) {
        std::fprintf(stderr, "ERROR : putc_comment : comment of %d bytes does not fit a segment\n", text_length);
        return -34;
    }
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(marker >> 8), static_cast<std::uint8_t>(marker),
                                    static_cast<std::uint8_t>((text_length + 2) >> 8),
                                    static_cast<std::uint8_t>(text_length + 2)};
    if (auto status = putc_bytes(header, 4, buffer, capacity, length))
        return status;
    for (std::int32_t i = 0; i < text_length; ++i)
        if (auto status = putc_byte(static_cast<std::uint8_t>(text[i]), buffer, capacity, length))
            return status;
    return 0;
}

std::int32_t getc_skip_marker_segment(std::uint16_t marker, ByteCursor& cursor)
{
    std::uint16_t segment_length = 0;
    if (auto status = getc_ushort(segment_length, cursor))
        return status;
    const auto content = static_cast<std::uint16_t>(segment_length - 2u);
    // The check is >=, so a segment ending exactly at the end of the data is refused.
    if (content >= cursor.remaining()) {
        std::fprintf(stderr,
                     "ERROR : getc_skip_marker_segment : unexpected end of buffer when parsing marker %d segment of "
                     "length %d\n",
                     marker, content);
        return -2;
    }
    // Cannot fail here, since content is below remaining().
    cursor.skip(content);
    return 0;
}

}  // namespace codec
