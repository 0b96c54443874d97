#pragma once
// Byte-stream primitives shared by the marker-stream codecs (WSQ, lossless JPEG headers): big-endian
// reads through the bounds-checked cursor, appends to a fixed-capacity output area, and the
// Huffman bit writer with 0xFF byte stuffing. Each failure prints one "ERROR : ..." line to stderr
// and returns the function's own negative code.

#include "codec/byte_cursor.h"

#include <cstdint>

namespace codec {

// Reads: the cursor moves only on success.
std::int32_t getc_byte(std::uint8_t& value, ByteCursor& cursor);                          // -39
std::int32_t getc_bytes(std::uint8_t* out, std::int32_t count, ByteCursor& cursor);       // -40
std::int32_t getc_ushort(std::uint16_t& value, ByteCursor& cursor);                       // -40
std::int32_t getc_uint(std::uint32_t& value, ByteCursor& cursor);                         // -40

// Appends at `length` inside `capacity` bytes of `buffer`; nothing is written on failure.
std::int32_t putc_byte(std::uint8_t value, std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length);  // -32
std::int32_t putc_bytes(const std::uint8_t* source, std::int32_t count, std::uint8_t* buffer, std::int32_t capacity,
                        std::int32_t& length);                                                                  // -33
std::int32_t putc_ushort(std::uint16_t value, std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length);
std::int32_t putc_uint(std::uint32_t value, std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length);

// Output area of one coding pass. The writer never stores past `end`: once a byte does not fit,
// `overflow` is set and later bits are dropped, so the caller checks the flag after the pass.
struct BitWriter {
    std::uint8_t* position = nullptr;
    std::uint8_t* end = nullptr;
    std::int32_t outbit = 7;   // free bit places in the partial byte minus one; 7 = empty
    std::uint8_t bits = 0;     // partial byte, filled from its low end
    std::int32_t bytes = 0;    // bytes stored, stuffing included
    bool overflow = false;

    BitWriter() = default;
    BitWriter(std::uint8_t* area, std::int32_t capacity) : position(area), end(area + capacity) {}
};

// Appends the low `size` bits of `code`, most significant first; a completed 0xFF is followed by 0x00.
void putc_bits(BitWriter& writer, std::uint32_t code, std::int32_t size);
// Completes a pending partial byte with 1 bits.
void putc_flush_bits(BitWriter& writer);

}  // namespace codec
