#pragma once
// The one walk over the segments of a marker stream, WSQ or JPEG: the start marker, then marker
// after marker, each handed with the cursor just past it to a segment handler, which reads or skips
// its segment. The marker readers and the handler answer kNextSegment to go on, kWalkDone to end
// the walk with 0, or a negative code that ends it with that code.
//
//   walk_marker_segments(cursor, read_start, read_marker,
//                        [&](std::uint16_t marker, ByteCursor& at) { ...; return kNextSegment; });

#include "codec/byte_cursor.h"

#include <cstdint>

namespace codec {

inline constexpr std::int32_t kNextSegment = 0;
inline constexpr std::int32_t kWalkDone = 1;

template <typename ReadStart, typename ReadMarker, typename OnSegment>
std::int32_t walk_marker_segments(ByteCursor& cursor, ReadStart&& read_start, ReadMarker&& read_marker,
                                  OnSegment&& on_segment)
{
    std::uint16_t marker = 0;
    std::int32_t step = read_start(marker, cursor);
    while (step == kNextSegment) {
        step = read_marker(marker, cursor);
        if (step == kNextSegment)
            step = on_segment(marker, cursor);
    }
    return step == kWalkDone ? 0 : step;
}

}  // namespace codec
