#pragma once
// A Group 4 stream of a patterned picture, for tests and benchmarks of how much of a longer file
// is kept.

#include "codec/bitonal/group4.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// width x height bits of a fixed pattern, Group 4 coded; its last 3 bytes are the EOFB (24 bits)
// and the fill after it.
inline std::vector<std::uint8_t> group4_pattern(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> rows(std::size_t((width + 7) / 8) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> coded;
    std::int32_t length = 0;
    codec::g4_compress_mem(rows, width, height, coded, length);
    coded.resize(static_cast<std::size_t>(std::max(length, 0)));
    return coded;
}

}  // namespace test_support
