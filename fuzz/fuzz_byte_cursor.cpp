// Keeps the fuzz build alive until the parser targets land; exercises the shared cursor.
#include "codec/byte_cursor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    codec::ByteCursor cursor(data, size);
    std::uint16_t length = 0;
    while (cursor.read_be16(length)) {
        auto segment = cursor.sub(length);
        if (!segment)
            break;
        std::uint32_t value = 0;
        while (segment->read_be32(value)) {
        }
    }
    return 0;
}
