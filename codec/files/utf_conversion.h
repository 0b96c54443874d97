#pragma once
// The UTF-8 / UTF-16 conversions that file names go through.

#include <cstddef>
#include <cstdint>

namespace codec {

// One code point from UTF-8 at `index` (left on the last byte consumed); U+FFFD for a bad sequence.
std::uint32_t utf8_next_code_point(const std::uint8_t* source, std::size_t count, std::size_t& index);
std::uint32_t utf16_next_code_point(const char16_t* source, std::size_t count, std::size_t& index);
std::int32_t utf16_code_point_length(std::uint32_t code_point);
std::int32_t utf8_code_point_length(std::uint32_t code_point);
// Write one code point at `index`; 0 (nothing written) when it does not fit in `capacity` units.
std::int32_t utf16_put_code_point(std::uint32_t code_point, char16_t* destination, std::size_t index,
                                  std::size_t capacity);
std::int32_t utf8_put_code_point(std::uint32_t code_point, std::uint8_t* destination, std::size_t index,
                                 std::size_t capacity);
// Without a destination: the number of units the conversion needs.
std::size_t utf8_to_utf16(const std::uint8_t* source, std::size_t count, char16_t* destination, std::size_t capacity);
std::size_t utf16_to_utf8(const char16_t* source, std::size_t count, std::uint8_t* destination, std::size_t capacity);

// The name with its terminator in UTF-16, in a module-wide buffer valid until the next conversion.
const char16_t* utf8_path_to_wide(const char* utf8_name);

}  // namespace codec
