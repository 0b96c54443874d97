#pragma once
// WSQ geometry and filter banks: the 20-step wavelet tree and the 64-subband tree (functions of
// width and height alone), pixel/float conversion, the analysis with the encoder's 9/7 pair and the
// synthesis with the filters a stream carries.
//
// The transform runs whole lines at a time: borders come from index tables (whole-sample
// symmetric reflection, repeated for lines shorter than a filter), the column pass works on whole
// rows so that it vectorizes, and each output sample is summed in single precision in increasing
// tap order (lowpass products before highpass ones in the synthesis), so results do not depend on
// the pass layout.

#include "codec/wsq/wsq_types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace codec {

void build_wsq_trees(WaveletTree& wavelet, QuantizationTree& subbands, std::int32_t width, std::int32_t height);
void build_wavelet_tree(WaveletTree& wavelet, std::int32_t width, std::int32_t height);
void build_quantization_tree(const WaveletTree& wavelet, QuantizationTree& subbands);

std::int32_t conv_img_2_flt(float* out, float& out_m_shift, float& out_r_scale, const std::uint8_t* pixels,
                            std::int32_t count);
void conv_flt_2_img(std::uint8_t* out, const float* floats, std::int32_t width, std::int32_t height, float m_shift,
                    float r_scale);

// Analysis in place, `scratch` grown to a plane when smaller. The encoder's filters are odd-length;
// an even-length pair (both even) is taken too, its highpass taps negated. -98 for a mixed pair.
std::int32_t wsq_decompose(float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet,
                           const float* hifilt, std::int32_t hisz, const float* lofilt, std::int32_t losz,
                           WorkPlane<float>& scratch);
// Synthesis in place with the stream's synthesis filters, `scratch` grown to a plane when smaller.
// Odd-length pairs extend lines whole-sample symmetrically, even-length pairs by repeating each end
// sample once. -95/-96 undefined filters, -98 one odd and one even filter.
std::int32_t wsq_reconstruct(float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet,
                             const WsqTransformTable& transform, WorkPlane<float>& scratch);

// The instruction sets the transform and the conversion to bytes are built for; every build gives
// the same bits. The fastest the processor has is used unless a test or benchmark forces a lower one.
enum class WsqSimd { baseline = 0, avx2 = 1, avx512 = 2 };
WsqSimd wsq_simd_detected();
WsqSimd wsq_simd();
// nullopt: back to the detected set. A set the processor lacks is lowered to the detected one.
void force_wsq_simd(std::optional<WsqSimd> level);

// Whole-sample symmetric reflection of position p into a line of n samples (n >= 1).
std::int32_t reflect_index(std::int64_t p, std::int32_t n);

}  // namespace codec
