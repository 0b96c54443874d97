#pragma once
// The fewest bytes a reader's data can fill its picture with. A file may declare any size in a few
// header bytes; a reader compares its data with these bounds before it allocates the picture, so a
// small file never costs a large one's memory. The bounds are the least that any legal coding
// takes, never more, so that no file the reader can decode is refused by them. Data that meet a
// bound may still code fewer pixels than the picture has: a run-length reader then counts what its
// packets code (raster_runs.h), also before it allocates.

#include <cstdint>

namespace codec {

// Run-length data whose packets each code at most `most_per_packet` bytes (or pixels) and take at
// least `packet_bytes` bytes: the fewest bytes that code `decoded` of them.
inline constexpr std::uint64_t least_packet_bytes(std::uint64_t decoded, std::uint64_t most_per_packet,
                                                  std::uint64_t packet_bytes)
{
    return (decoded + most_per_packet - 1) / most_per_packet * packet_bytes;
}

// ByteRun1 (IFF) rows: a packet of two bytes codes at most 128.
inline constexpr std::uint64_t least_packbits_row_bytes(std::uint64_t row_bytes)
{
    return least_packet_bytes(row_bytes, 128, 2);
}

}  // namespace codec
