#pragma once
// Coefficient-level operations on an existing WSQ stream: its quantized coefficients without the
// transform, and a new stream holding a box of it, re-coded without decoding the picture.

#include "codec/wsq/wsq_types.h"

#include <cstdint>
#include <vector>

namespace codec {

// Quantized coefficients of a stream. Leaves the transform and quantization tables of the decoder
// state defined for the caller, which releases them with free_wsq_decoder_resources.
// `out_size_offset` is the stream offset of the frame's height field; `out_header_length` the
// bytes up to the first Huffman table or block. -99 when no DTT and DQT precede the first table.
std::int32_t wsq_dehuff_mem(std::vector<std::int16_t>& out_coefficients, std::int32_t& out_width,
                            std::int32_t& out_height, double& out_r_scale, double& out_m_shift,
                            std::int32_t& out_size_offset, std::int32_t& out_header_length,
                            const std::uint8_t* data, std::int32_t length);

// A new stream of the box (left, top)-(right, bottom), the box origin rounded down to a multiple
// of 32. With `stream_buffer` and `coefficients` left from an earlier call on the same stream they
// are reused. A box that is empty or outside the image gives crop sizes -1 and 0.
std::int32_t wsq_cropcoeff_mem(std::vector<std::uint8_t>& stream_buffer, std::int32_t& out_length,
                               std::int32_t& out_crop_width, std::int32_t& out_crop_height, std::int32_t left,
                               std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t& width,
                               std::int32_t& height, const std::uint8_t* data, std::int32_t length,
                               std::vector<std::int16_t>& coefficients, std::int32_t& size_offset,
                               std::int32_t& header_length);

std::int32_t wsq_crop_qdata(const WsqQuantizationTable& table, const QuantizationTree& source_tree,
                            const QuantizationTree& box_tree, const QuantizationTree& origin_tree,
                            const std::vector<std::int16_t>& coefficients, std::int32_t left, std::int32_t top,
                            std::int32_t box_width, std::int32_t box_height, std::vector<std::int16_t>& out);

void wsq_crop_box(std::int32_t& size1, std::int32_t& size2, std::int32_t& size3, const WsqQuantizationTable& table,
                  const WaveletTree& wavelet, const QuantizationTree& subbands);

std::int32_t wsq_huffcode_1(std::uint8_t* buffer, std::int32_t capacity, std::int32_t& out_length,
                            const std::vector<std::int16_t>& coefficients, std::int32_t box_width,
                            std::int32_t box_height, const std::uint8_t* source, std::int32_t size_offset,
                            std::int32_t header_length);

}  // namespace codec
