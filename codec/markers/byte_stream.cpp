/*
 * Big-endian reads through a bounds-checked cursor, appends into a caller's fixed-size buffer
 * tracked by a length counter, and a bit writer that packs Huffman codes into bytes with 0xFF
 * stuffing. Each read or append checks room before touching data, and on failure it reports one
 * line and returns its own code. putc_bits fills BitWriter::bits, complete_byte emits that byte
 * through store_byte, and putc_flush_bits pads the last byte. A pass must therefore end with
 * putc_flush_bits, or its last partial byte is never stored.
 */
#include "codec/markers/byte_stream.h"

#include "codec/diagnostics.h"

#include <cstdio>

namespace codec {

std::int32_t getc_byte(std::uint8_t& value, ByteCursor& cursor)
{
    if (!cursor.read_u8(value)) {
        report("ERROR : getc_byte : premature End Of Buffer\n");
        return -39;
    }
    return 0;
}

std::int32_t getc_bytes(std::uint8_t* out, std::int32_t count, ByteCursor& cursor)
{
    // A negative count is refused as well as a short buffer, so a failed read never moves the
    // cursor.
    if (count < 0 || static_cast<std::size_t>(count) > cursor.remaining()) {
        report("ERROR : getc_bytes : premature End Of Buffer\n");
        return -40;
    }
    if (count > 0)
        cursor.read_bytes({out, static_cast<std::size_t>(count)});
    return 0;
}

std::int32_t getc_ushort(std::uint16_t& value, ByteCursor& cursor)
{
    std::uint8_t raw[2];
    if (auto status = getc_bytes(raw, 2, cursor))
        return status;
    value = static_cast<std::uint16_t>((raw[0] << 8) | raw[1]);
    return 0;
}

std::int32_t getc_uint(std::uint32_t& value, ByteCursor& cursor)
{
    std::uint8_t raw[4];
    if (auto status = getc_bytes(raw, 4, cursor))
        return status;
    value = (std::uint32_t{raw[0]} << 24) | (std::uint32_t{raw[1]} << 16) | (std::uint32_t{raw[2]} << 8) | raw[3];
    return 0;
}

std::int32_t putc_byte(std::uint8_t value, std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    // length is the next write index, so length equal to capacity means the buffer is full and is
    // refused before storing.
    if (length < 0 || length >= capacity) {
        report("ERROR : putc_byte : buffer overlow : alloc = %d, request = %d\n", capacity, length);
        return -32;
    }
    buffer[length++] = value;
    return 0;
}

std::int32_t putc_bytes(const std::uint8_t* source, std::int32_t count, std::uint8_t* buffer, std::int32_t capacity,
                        std::int32_t& length)
{
    // The sum is taken in 64 bits so length + count cannot wrap below capacity; a length of
    // 2147483647 plus 2 still compares as too large.
    const std::int64_t request = std::int64_t{length} + count;
    if (count < 0 || length < 0 || request > capacity) {
        report("ERROR : putc_bytes : buffer overlow : alloc = %d, request = %lld\n", capacity,
                     static_cast<long long>(request));
        return -33;
    }
    for (std::int32_t i = 0; i < count; ++i)
        buffer[length + i] = source[i];
    length += count;
    return 0;
}

std::int32_t putc_ushort(std::uint16_t value, std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    const std::uint8_t raw[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return putc_bytes(raw, 2, buffer, capacity, length);
}

std::int32_t putc_uint(std::uint32_t value, std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    const std::uint8_t raw[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return putc_bytes(raw, 4, buffer, capacity, length);
}

namespace {

void store_byte(BitWriter& writer, std::uint8_t value)
{
    // Once the area is full, the byte is dropped and not counted in bytes, and every later byte of
    // the pass is dropped the same way.
    if (writer.position >= writer.end) {
        writer.overflow = true;
        return;
    }
    *writer.position++ = value;
    ++writer.bytes;
}

void complete_byte(BitWriter& writer)
{
    store_byte(writer, writer.bits);
    // A 0x00 after each 0xFF keeps coded data from reading as a marker, and both bytes count in
    // bytes.
    if (writer.bits == 0xFF)
        store_byte(writer, 0x00);
    writer.outbit = 7;
    writer.bits = 0;
}

}  // namespace

void putc_bits(BitWriter& writer, std::uint32_t code, std::int32_t size)
{
    // Whole runs of bits at a time; the bytes come out as if written one bit after another.
    while (size > 0) {
        // Takes as many bits as still fit in the partial byte. With outbit 4 (three bits held),
        // size 6 and code 101101, it first takes 5 bits (10110), outbit reaches -1 and the byte
        // completes. It then takes the last bit 1, leaving outbit 6.
        const std::int32_t take = size < writer.outbit + 1 ? size : writer.outbit + 1;
        const std::uint32_t chunk = (code >> (size - take)) & ((1u << take) - 1u);
        writer.bits = static_cast<std::uint8_t>((static_cast<std::uint32_t>(writer.bits) << take) | chunk);
        writer.outbit -= take;
        size -= take;
        if (writer.outbit < 0)
            complete_byte(writer);
    }
}

void putc_flush_bits(BitWriter& writer)
{
    if (writer.outbit == 7)
        return;
    // pad counts the free places. With outbit 4, the three held bits move up five places and the
    // low five bits become 1s.
    const int pad = writer.outbit + 1;
    writer.bits = static_cast<std::uint8_t>((writer.bits << pad) | ((1u << pad) - 1u));
    complete_byte(writer);
}

}  // namespace codec
