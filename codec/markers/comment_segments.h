#pragma once
// Comment and skipped segments of marker streams (WSQ and JPEG): marker, 16-bit length counting
// itself, content.

#include "codec/byte_cursor.h"

#include "codec/markers/nist_com.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codec {

// Reads the length and text of a comment whose marker was already read. The text ends at its first
// NUL byte, as a C text would. -40 short data, -2 a length below 2.
std::int32_t getc_comment(std::string& out_text, ByteCursor& cursor);
// Appends marker, length and text. -33 no room for the header, -32 no room for a text byte,
// -34 a text too long for a 16-bit length.
std::int32_t putc_comment(std::uint16_t marker, const char* text, std::int32_t text_length, std::uint8_t* buffer,
                          std::int32_t capacity, std::int32_t& length);
// Moves past a segment whose marker was already read; at least one byte must follow it (-2).
std::int32_t getc_skip_marker_segment(std::uint16_t marker, ByteCursor& cursor);

// Segment handlers of the walks of marker_walk.h, shared by the WSQ and JPEG stream operations,
// which differ only in their markers.

// One segment in the search for the NIST_COM list: the list of the first comment segment holding
// NIST_COM text ends the walk, and so does `stop` or `stop_too` (no list); other segments are
// skipped.
std::int32_t nistcom_segment(FetList& out_list, std::uint16_t marker, ByteCursor& cursor, std::uint16_t comment_marker,
                             std::uint16_t stop, std::uint16_t stop_too);

// One segment in the search for the place of an added comment: past the comment segments that
// come first (`out_at` moves past each); the first other marker ends the walk.
std::int32_t leading_comment_segment(std::size_t& out_at, std::uint16_t marker, ByteCursor& cursor,
                                     std::uint16_t comment_marker);

// The NIST_COM comment segment (the caller's NIST_COM text merged by `combine`), then the caller's
// other text as a second comment segment.
template <typename Combine>
std::int32_t putc_nistcom_segments(std::uint16_t comment_marker, const char* comment, Combine&& combine,
                                   std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length);

// A copy of the stream with one more comment segment, at the place that `find_place(out_at)` finds
// (0 or its failure code). -2 empty comment, -3 no room, with the line naming `function`.
template <typename FindPlace>
std::int32_t add_comment_segment(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                                 const std::uint8_t* data, std::int32_t length, std::uint16_t comment_marker,
                                 const char* comment, const char* function, FindPlace&& find_place);
// The part of add_comment_segment after the place is found.
std::int32_t insert_comment_segment(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                                    const std::uint8_t* data, std::int32_t length, std::size_t at,
                                    std::uint16_t comment_marker, const char* comment, const char* function);

}  // namespace codec

#include "codec/markers/comment_segments_impl.h"
