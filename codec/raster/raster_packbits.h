#pragma once
// PackBits (PSD) and ByteRun1 (IFF ILBM): the same run-length scheme. A header byte h: 0..127
// copies the next h + 1 bytes, -1..-127 repeats the next byte 1 - h times, -128 does nothing.

#include <cstdint>
#include <span>

#include "codec/byte_cursor.h"

namespace codec {

// Fills out exactly from the packets in `in`. A run is cut at the end of out; a copy that would
// pass it, or packets that end before out is full, make the row corrupt (false). No-op headers
// right after the row belong to it (some writers end every row with one).
inline bool decode_packbits_row(ByteCursor& in, std::span<std::uint8_t> out)
{
    std::size_t filled = 0;
    while (filled < out.size()) {
        std::uint8_t header = 0;
        if (!in.read_u8(header))
            return false;
        auto h = static_cast<std::int8_t>(header);
        if (h == -128)
            continue;
        if (h >= 0) {
            std::size_t count = static_cast<std::size_t>(h) + 1;
            if (count > out.size() - filled)
                return false;
            if (!in.read_bytes(out.subspan(filled, count)))
                return false;
            filled += count;
        } else {
            std::uint8_t value = 0;
            if (!in.read_u8(value))
                return false;
            std::size_t count = static_cast<std::size_t>(1 - h);
            for (; count > 0 && filled < out.size(); --count)
                out[filled++] = value;
        }
    }
    std::uint8_t next = 0;
    while (in.peek_u8(next) && next == 0x80)
        in.skip(1);
    return true;
}

}  // namespace codec
