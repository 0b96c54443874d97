#pragma once
// Whole-file reads and writes by UTF-8 name with codes as the codec library's inner functions: 0 on
// success, negative on failure with one "ERROR ..." line reported.

#include <cstdint>
#include <vector>

namespace codec {

// File size in bytes: -2 cannot open (or not a regular file), -4 size does not fit 32 bits.
std::int32_t filesize(const char* utf8_name);
// Whole file into `out_data` (replaced) and `out_length`; outputs untouched on failure: -2 cannot
// open, -3 no memory, -4 too large or read short, -5 not a regular file (refused unread).
std::int32_t read_raw_from_filesize(const char* utf8_name, std::vector<std::uint8_t>& out_data,
                                    std::int32_t& out_length);
// Writes `length` bytes through write_file_atomically: 0; -2 the file cannot be created, -3 the
// bytes cannot be written, -5 the target is no regular file (a pipe, socket or device: refused).
std::int32_t write_raw_from_memsize(const char* utf8_name, const std::uint8_t* data, std::int32_t length);

}  // namespace codec
