#pragma once
// Where a reader writes a picture that a window shows: rows of red, green and blue bytes a pixel,
// asked for once the size is known, so that the reader fills them from what it holds itself and
// no planes of the picture stand beside them.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace codec {

// Red, green and blue bytes a pixel, rows `stride` bytes apart, top row first. No bits: no memory.
struct RgbRows {
    std::uint8_t* bits = nullptr;
    std::size_t stride = 0;
};
using RgbPictureTarget = std::function<RgbRows(std::int32_t width, std::int32_t height)>;

}  // namespace codec
