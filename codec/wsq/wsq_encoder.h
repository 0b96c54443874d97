#pragma once
// The coded part of a WSQ stream, shared by the encoder and the coefficient crop.

#include <cstdint>

namespace codec {

// DHT 0, block 1, DHT 1, blocks 2 and 3, EOI, appended at `length`. `sizes` are the three block
// sizes of `coefficients`.
std::int32_t write_coded_blocks(const std::int16_t* coefficients, const std::int32_t* sizes, std::uint8_t* buffer,
                                std::int32_t capacity, std::int32_t& length);

}  // namespace codec
