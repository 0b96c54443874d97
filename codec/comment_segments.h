#pragma once
// Comment and skipped segments of marker streams (WSQ and JPEG): marker, 16-bit length counting
// itself, content.

#include "codec/byte_cursor.h"

#include <cstdint>
#include <string>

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

}  // namespace codec
