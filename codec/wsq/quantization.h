#pragma once
// Subband variances, scalar quantization at a target bit rate, the three coded blocks, and the
// decoder's unquantization.

#include "codec/wsq/wsq_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace codec {

void subband_variances(WsqQuantizationParams& params, const QuantizationTree& subbands, const float* plane,
                       std::int32_t width, std::int32_t height);
// Fills Q and Z and the quantized coefficients of every subband with Q != 0 into the first
// `out_count` values of `out_coefficients` (grown to a plane when smaller). -106 a value that does
// not fit 16 bits.
std::int32_t quantize_wsq(std::vector<std::int16_t>& out_coefficients, std::int32_t& out_count,
                          WsqQuantizationParams& params, const QuantizationTree& subbands, const float* plane,
                          std::int32_t width, std::int32_t height);
void wsq_block_sizes(std::int32_t& size1, std::int32_t& size2, std::int32_t& size3, const float* q,
                     const WaveletTree& wavelet, const QuantizationTree& subbands);
// Fills every sample of the width x height plane. -92 no quantization table.
std::int32_t unquantize(float* plane, const WsqQuantizationTable& table, const QuantizationTree& subbands,
                        const std::int16_t* coefficients, std::int32_t width, std::int32_t height);

}  // namespace codec
