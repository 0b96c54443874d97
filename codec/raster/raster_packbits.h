#pragma once
// PackBits (PSD) and ByteRun1 (IFF ILBM): the same run-length scheme. A header byte h: 0..127
// copies the next h + 1 bytes, -1..-127 repeats the next byte 1 - h times, -128 does nothing.

#include <cstdint>
#include <span>

#include "codec/byte_cursor.h"
#include "codec/raster/raster_runs.h"

namespace codec {

// Walks the packets of a row of `size` bytes from `in` into the sink. A run is cut at the row's
// end; a copy that would pass it, or packets that end before the row is full, make the row
// corrupt (false). No-op headers right after the row belong to it (some writers end every row
// with one).
template <typename Sink>
bool walk_packbits_row(ByteCursor& in, std::size_t size, Sink&& sink)
{
    std::size_t filled = 0;
    std::uint64_t packets = 0;
    bool whole = true;
    while (whole && filled < size) {
        ++packets;
        std::uint8_t header = 0;
        if (!in.read_u8(header)) {
            whole = false;
            break;
        }
        auto h = static_cast<std::int8_t>(header);
        if (h == -128)
            continue;
        const std::size_t count = h >= 0 ? static_cast<std::size_t>(h) + 1 : static_cast<std::size_t>(1 - h);
        auto values = in.take(h >= 0 ? count : 1);
        if (!values || (h >= 0 && count > size - filled)) {
            whole = false;
        } else if (h >= 0) {
            sink.copy(filled, *values);
            filled += count;
        } else {
            const std::size_t used = count < size - filled ? count : size - filled;
            sink.fill(filled, used, *values);
            filled += used;
        }
    }
    add_raster_packets_walked(packets);
    if (!whole)
        return false;
    std::uint8_t next = 0;
    while (in.peek_u8(next) && next == 0x80)
        in.skip(1);
    return true;
}

// Fills out exactly from the packets in `in` (see walk_packbits_row).
inline bool decode_packbits_row(ByteCursor& in, std::span<std::uint8_t> out)
{
    return walk_packbits_row(in, out.size(), ByteSpanSink{out});
}

// Moves `in` past a row of `size` bytes, as decoding it would, writing nothing.
inline bool skip_packbits_row(ByteCursor& in, std::size_t size) { return walk_packbits_row(in, size, CountOnly{}); }

}  // namespace codec
