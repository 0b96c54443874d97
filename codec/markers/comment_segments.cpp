/*
 * Reads, writes and skips length-prefixed segments of marker streams, and provides the per-segment
 * handlers that marker walks use to find a NIST_COM comment or the end of the leading comments.
 * insert_comment_segment builds the new stream in one buffer: the bytes before the chosen place,
 * then the new comment segment through putc_comment, then the rest. The handlers return kWalkDone
 * to end a walk, or a negative code on failure.
 */
#include "codec/markers/comment_segments.h"

#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"
#include "codec/markers/marker_walk.h"

#include <cstdio>
#include <cstring>

namespace codec {

std::int32_t getc_comment(std::string& out_text, ByteCursor& cursor)
{
    // start lets a bad length or short content put the cursor back just after the marker.
    const std::size_t start = cursor.position();
    std::uint16_t segment_length = 0;
    if (auto status = getc_ushort(segment_length, cursor))
        return status;
    if (segment_length < 2) {
        cursor.seek(start);
        return -2;
    }
    // The length counts its own two bytes, so a length of 2 gives empty content.
    auto content = cursor.take(segment_length - 2u);
    if (!content) {
        report("ERROR : getc_bytes : premature End Of Buffer\n");
        cursor.seek(start);
        return -40;
    }
    std::string text(content->begin(), content->end());
    // A NUL inside the content ends the text; the bytes after it are still read past but dropped.
    if (auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    out_text = std::move(text);
    return 0;
}

std::int32_t putc_comment(std::uint16_t marker, const char* text, std::int32_t text_length, std::uint8_t* buffer,
                          std::int32_t capacity, std::int32_t& length)
{
    // The limit 65533 keeps text_length + 2 within the 16-bit length field.
    if (text_length < 0 || text_length > 65533) {
        report("ERROR : putc_comment : comment of %d bytes does not fit a segment\n", text_length);
        return -34;
    }
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(marker >> 8), static_cast<std::uint8_t>(marker),
                                    static_cast<std::uint8_t>((text_length + 2) >> 8),
                                    static_cast<std::uint8_t>(text_length + 2)};
    if (auto status = putc_bytes(header, 4, buffer, capacity, length))
        return status;
    // Text goes out byte by byte, so a failure partway leaves the header and the earlier bytes
    // appended and length advanced.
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
    // content must be less than what remains, so at least one byte follows the segment; a length
    // of 6 needs 5 bytes left.
    const auto content = static_cast<std::uint16_t>(segment_length - 2u);
    if (content >= cursor.remaining()) {
        report("ERROR : getc_skip_marker_segment : unexpected end of buffer when parsing marker %d segment of "
               "length %d\n",
               marker, content);
        return -2;
    }
    cursor.skip(content);
    return 0;
}

std::int32_t nistcom_segment(FetList& out_list, std::uint16_t marker, ByteCursor& cursor, std::uint16_t comment_marker,
                             std::uint16_t stop, std::uint16_t stop_too)
{
    if (marker == stop || marker == stop_too)
        return kWalkDone;
    if (marker == comment_marker) {
        // Peeks at the length and text without moving the cursor, so getc_comment can then read
        // the whole segment from its length field. A length below 10 means content under 8 bytes,
        // and such a segment is skipped like any other.
        const auto rest = cursor.rest();
        const std::size_t text_length = rest.size() >= 2 ? (std::size_t{rest[0]} << 8 | rest[1]) : 0;
        if (text_length >= 10 && rest.size() >= 10 &&
            is_nistcom_text(reinterpret_cast<const char*>(rest.data() + 2), text_length - 2)) {
            std::string text;
            if (auto status = getc_comment(text, cursor))
                return status;
            const std::int32_t status = string2fet(out_list, text.c_str());
            // A string2fet failure is passed up; success ends the walk with the list filled.
            return status != 0 ? status : kWalkDone;
        }
    }
    return getc_skip_marker_segment(marker, cursor);
}

std::int32_t leading_comment_segment(std::size_t& out_at, std::uint16_t marker, ByteCursor& cursor,
                                     std::uint16_t comment_marker)
{
    if (marker != comment_marker)
        return kWalkDone;
    std::string text;
    if (auto status = getc_comment(text, cursor))
        return status;
    // out_at moves only after a comment has been read whole, so it always marks a segment
    // boundary.
    out_at = cursor.position();
    return kNextSegment;
}

std::int32_t insert_comment_segment(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                                    const std::uint8_t* data, std::int32_t length, std::size_t at,
                                    std::uint16_t comment_marker, const char* comment, const char* function)
{
    const auto comment_length = static_cast<std::int64_t>(std::strlen(comment));
    // Room for the data, the comment text and four header bytes (marker and length).
    const std::int64_t capacity64 = std::int64_t{length} + comment_length + 4;
    if (length < 0 || at > static_cast<std::size_t>(length) || comment_length > 65533 || capacity64 > 0x7FFFFFFF) {
        report("ERROR : %s : malloc : ndata\n", function);
        return -3;
    }
    const auto capacity = static_cast<std::int32_t>(capacity64);
    const auto before = static_cast<std::int32_t>(at);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity));
    std::int32_t written = 0;
    // before does not exceed length, which does not exceed capacity, so this copy fits.
    putc_bytes(data, before, out.data(), capacity, written);
    if (auto status = putc_comment(comment_marker, comment, static_cast<std::int32_t>(comment_length), out.data(),
                                   capacity, written))
        return status;
    if (auto status = putc_bytes(data + at, length - before, out.data(), capacity, written))
        return status;
    // On success written equals capacity; for length 100, at 20 and a 10-byte comment, that is 20
    // + 14 + 80 = 114. out_data changes only here, after every write has succeeded.
    out.resize(static_cast<std::size_t>(written));
    out_data.swap(out);
    out_length = written;
    return 0;
}

}  // namespace codec
