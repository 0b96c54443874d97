#pragma once
// Subband variances, scalar quantization at a target bit rate, the three coded blocks, and the
// decoder's unquantization.

#include "codec/wsq/wsq_types.h"

#include <array>
#include <cstddef>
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
// The sample value of a quantized coefficient of one subband, as unquantize gives it; the small
// values come from a table made with the same arithmetic.
class SubbandUnquantizer {
public:
    // The coefficients block symbols code by themselves (-73 to 74) are in the table.
    static constexpr int kReach = 74;
    // Whether subband k of the table is coded: below 60 and a bin width other than 0.
    static bool coded(const WsqQuantizationTable& table, int k) { return k < kCodedSubbands && table.q[k] != 0.0f; }
    // Subband k of the table; a subband that is not coded gives zero for every value and coded()
    // false.
    void set(const WsqQuantizationTable& table, int k)
    {
        bin_ = coded(table, k) ? table.q[k] : 0.0f;
        center_ = table.bin_center;
        half_zero_ = static_cast<double>(table.z[k]) / 2.0;
        if (bin_ != 0.0f)
            for (int v = -kReach; v <= kReach; ++v)
                values_[static_cast<std::size_t>(v + kReach)] = compute(v);
    }
    bool coded() const { return bin_ != 0.0f; }
    float operator()(std::int32_t v) const { return (v >= -kReach && v <= kReach) ? small(v) : compute(v); }
    // |v| <= kReach
    float small(std::int32_t v) const { return values_[static_cast<std::size_t>(v + kReach)]; }
    float compute(std::int32_t v) const
    {
        if (v > 0)
            return static_cast<float>(static_cast<double>(bin_ * (static_cast<float>(v) - center_)) + half_zero_);
        if (v < 0)
            return static_cast<float>(static_cast<double>(bin_ * (static_cast<float>(v) + center_)) - half_zero_);
        return 0.0f;
    }

private:
    float bin_ = 0.0f;
    float center_ = 0.0f;
    double half_zero_ = 0.0;
    std::array<float, 2 * kReach + 1> values_{};
};

// Fills every sample of the width x height plane. -92 no quantization table.
std::int32_t unquantize(float* plane, const WsqQuantizationTable& table, const QuantizationTree& subbands,
                        const std::int16_t* coefficients, std::int32_t width, std::int32_t height);

}  // namespace codec
