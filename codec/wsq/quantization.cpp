#include "codec/wsq/quantization.h"

#include "codec/diagnostics.h"
#include "codec/wsq/simd_builds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace codec {

namespace {

constexpr float kVarianceThreshold = 1.01f;
constexpr float kVarianceSumLimit = 20000.0f;
constexpr double kSLimit = 0.004;
// The largest quantization index a bin may give; the stream holds 16-bit indices.
constexpr double kLargestIndex = 32000.0;

float weight(int k)
{
    static constexpr float high[8] = {1.32f, 1.08f, 1.42f, 1.08f, 1.32f, 1.42f, 1.08f, 1.08f};
    return k >= 52 && k < 60 ? high[k - 52] : 1.0f;
}

float size_ratio(int k)
{
    if (k < 4)
        return 1.0f / 1024.0f;
    if (k < 51)
        return 1.0f / 256.0f;
    return 1.0f / 16.0f;
}

float region_variance(const float* plane, std::int32_t width, std::int32_t x, std::int32_t y, std::int32_t lenx,
                      std::int32_t leny)
{
    float sum = 0.0f, squares = 0.0f;
    for (std::int32_t row = 0; row < leny; ++row) {
        const float* line = plane + static_cast<std::ptrdiff_t>(y + row) * width + x;
        for (std::int32_t col = 0; col < lenx; ++col) {
            sum += line[col];
            squares += line[col] * line[col];
        }
    }
    const auto n = static_cast<std::int64_t>(lenx) * leny;
    if (n <= 1)
        return std::numeric_limits<float>::quiet_NaN();
    const float mean_square = (sum * sum) / static_cast<float>(n);
    const float difference = squares - mean_square;
    return static_cast<float>(static_cast<double>(difference) / (static_cast<double>(n) - 1.0));
}

// The magnitudes compared as the integers of their bits (for floats that are not NaN the order is
// the same), so the loop is an integer maximum and vectorizes; a NaN never wins, as it never does
// in a running std::max.
inline std::uint32_t largest_magnitude_bits(const float* line, std::int32_t count, std::uint32_t largest)
{
    constexpr std::uint32_t kInfinityBits = 0x7F800000u;
    for (std::int32_t col = 0; col < count; ++col) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, line + col, sizeof bits);
        bits &= 0x7FFFFFFFu;
        bits &= 0u - static_cast<std::uint32_t>(bits <= kInfinityBits);
        largest = std::max(largest, bits);
    }
    return largest;
}

inline float largest_magnitude_body(const float* plane, std::int32_t width, const SubbandNode& band)
{
    std::uint32_t largest = 0;
    const std::int32_t lenx = band.lenx, leny = band.leny;
    const float* first = plane + static_cast<std::ptrdiff_t>(band.y) * width + band.x;
    for (std::int32_t row = 0; row < leny; ++row)
        largest = largest_magnitude_bits(first + static_cast<std::ptrdiff_t>(row) * width, lenx, largest);
    float magnitude = 0.0f;
    std::memcpy(&magnitude, &largest, sizeof magnitude);
    return magnitude;
}

// One row of a subband to quantization indices. The bin arithmetic is the same single-precision
// division as always; the index it gives, trunc(double(f) + 1) for f >= 0 and trunc(double(f) - 1)
// for f <= 0, is the same integer as trunc(f) + 1 and trunc(f) - 1 while it fits 16 bits, so the
// loop has no double steps and vectorizes. The bin is positive, so f has the sign of its branch.
// False when an index does not fit 16 bits.
inline bool quantize_row_body(std::int16_t* out, const float* line, std::int32_t count, float bin, float zbin)
{
    std::int32_t misfits = 0;
    for (std::int32_t col = 0; col < count; ++col) {
        const float x = line[col];
        const std::int32_t above = x > zbin;
        const std::int32_t below = (x < -zbin) & (above ^ 1);
        // x + zbin computed as x - (-zbin), the same IEEE operation, so that only a value is
        // selected and the loop needs no branch in any build.
        const float f = (x - (above ? zbin : -zbin)) / bin;
        misfits |= (above & (f < 32767.0f ? 0 : 1)) | (below & (f > -32768.0f ? 0 : 1));
        // Clamped so that the conversion is defined for every f, NaN included (taken to the low end).
        float clamped = f > -32768.0f ? f : -32768.0f;
        clamped = clamped < 32767.0f ? clamped : 32767.0f;
        const std::int32_t whole = static_cast<std::int32_t>(clamped);
        out[col] = static_cast<std::int16_t>((whole + above - below) & -(above | below));
    }
    return misfits == 0;
}

WSQ_BUILDS(largest_magnitude_build, largest_magnitude_body,
           (const float* plane, std::int32_t width, const SubbandNode& band), (plane, width, band))
WSQ_BUILDS(quantize_row, quantize_row_body,
           (std::int16_t* out, const float* line, std::int32_t count, float bin, float zbin),
           (out, line, count, bin, zbin))

float largest_magnitude(const float* plane, std::int32_t width, const SubbandNode& band)
{
    WSQ_DISPATCH(largest_magnitude_build, (plane, width, band));
}

bool quantize_row_dispatch(std::int16_t* out, const float* line, std::int32_t count, float bin, float zbin)
{
    WSQ_DISPATCH(quantize_row, (out, line, count, bin, zbin));
}

float central_variance(const float* plane, std::int32_t width, const SubbandNode& band)
{
    const std::int32_t x = band.x + band.lenx / 8;
    const std::int32_t y = band.y + 9 * band.leny / 32;
    const std::int32_t lenx = 3 * band.lenx / 4;
    const std::int32_t leny = 7 * band.leny / 16;
    // The central region of a band a few coefficients high or wide holds one value or none; its
    // variance says nothing and would drop the band: the whole band stands in.
    if (static_cast<std::int64_t>(lenx) * leny <= 1)
        return region_variance(plane, width, band.x, band.y, band.lenx, band.leny);
    return region_variance(plane, width, x, y, lenx, leny);
}

}  // namespace

void subband_variances(WsqQuantizationParams& params, const QuantizationTree& subbands, const float* plane,
                       std::int32_t width, std::int32_t height)
{
    (void)height;
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        params.var[k] = central_variance(plane, width, subbands[k]);
        sum += params.var[k];
    }
    const bool whole = sum < kVarianceSumLimit;  // a NaN sum takes the central regions too
    for (int k = whole ? 0 : 4; k < kCodedSubbands; ++k) {
        const SubbandNode& band = subbands[k];
        params.var[k] = whole ? region_variance(plane, width, band.x, band.y, band.lenx, band.leny)
                              : central_variance(plane, width, band);
    }
}

std::int32_t quantize_wsq(std::vector<std::int16_t>& out_coefficients, std::int32_t& out_count,
                          WsqQuantizationParams& params, const QuantizationTree& subbands, const float* plane,
                          std::int32_t width, std::int32_t height)
{
    params.q.fill(0.0f);
    params.z.fill(0.0f);
    params.qbss_t.fill(0.0f);
    bool in_k0[kNumSubbands] = {};
    float sigma[kNumSubbands] = {};
    for (int k = 0; k < kCodedSubbands; ++k) {
        if (!(params.var[k] >= kVarianceThreshold))
            continue;
        in_k0[k] = true;
        if (k < 4)
            params.qbss_t[k] = 1.0f;
        else
            params.qbss_t[k] = 10.0f / (weight(k) * static_cast<float>(std::log(static_cast<double>(params.var[k]))));
        sigma[k] = static_cast<float>(std::sqrt(static_cast<double>(params.var[k])));
    }
    // The caller's array is reused when large enough; only the values counted are written.
    std::vector<std::int16_t>& coefficients = out_coefficients;
    try {
        if (coefficients.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            coefficients.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        report("ERROR : quantize_wsq : calloc : sip\n");
        return -90;
    }

    bool in_k[kNumSubbands];
    for (int k = 0; k < kNumSubbands; ++k)
        in_k[k] = in_k0[k];
    float q = 1.0f;
    for (;;) {
        float s = 0.0f;
        float p = 1.0f;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (!in_k[k])
                continue;
            s += size_ratio(k);
            const float ratio = sigma[k] / params.qbss_t[k];
            p = static_cast<float>(p * std::pow(static_cast<double>(ratio), static_cast<double>(size_ratio(k))));
        }
        if (static_cast<double>(s) < kSLimit) {
            q = 1.0f;
        } else {
            const float r_over_s = params.r / s;
            q = static_cast<float>(std::pow(2.0, static_cast<double>(r_over_s) - 1.0) / 2.5 /
                                   std::pow(static_cast<double>(p), 1.0 / static_cast<double>(s)));
        }
        bool flagged = false;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (!in_k[k])
                continue;
            const float quotient = params.qbss_t[k] / q;
            if (static_cast<double>(quotient) >= 5.0 * static_cast<double>(sigma[k])) {
                in_k[k] = false;
                flagged = true;
            }
        }
        if (!flagged)
            break;
    }
    // A smooth picture leaves few subbands above the variance threshold to share the rate, and the
    // scale 2^(r/s) grows without bound as their share s shrinks: the bins come out so fine that an
    // index passes 16 bits. Coarsen the scale just enough for the largest coefficient of every
    // coded subband; the ratios of the bins, which the allocation sets, stay.
    for (int k = 0; k < kCodedSubbands; ++k) {
        if (!in_k0[k])
            continue;
        const double largest = largest_magnitude(plane, width, subbands[k]);
        if (largest * static_cast<double>(q) > kLargestIndex * static_cast<double>(params.qbss_t[k]))
            q = static_cast<float>(kLargestIndex * static_cast<double>(params.qbss_t[k]) / largest);
    }
    for (int k = 0; k < kCodedSubbands; ++k) {
        if (!in_k0[k])
            continue;
        params.q[k] = params.qbss_t[k] / q;
        params.z[k] = static_cast<float>(1.2 * static_cast<double>(params.q[k]));
        if (!std::isfinite(params.q[k]) || !std::isfinite(params.z[k])) {
            report("ERROR : quantize_wsq : bin width of subband %d is not a number\n", k);
            return -107;
        }
    }

    std::int32_t count = 0;
    for (int k = 0; k < kCodedSubbands; ++k) {
        const float bin = params.q[k];
        if (bin == 0.0f)
            continue;
        const float zbin = params.z[k] / 2.0f;
        const SubbandNode& band = subbands[k];
        for (std::int32_t row = 0; row < band.leny; ++row) {
            const float* line = plane + static_cast<std::ptrdiff_t>(band.y + row) * width + band.x;
            if (!quantize_row_dispatch(coefficients.data() + count, line, band.lenx, bin, zbin)) {
                report("ERROR : quantize_wsq : coefficient of subband %d does not fit 16 bits\n", k);
                return -106;
            }
            count += band.lenx;
        }
    }
    out_count = count;
    return 0;
}

void wsq_block_sizes(std::int32_t& size1, std::int32_t& size2, std::int32_t& size3, const float* q,
                     const WaveletTree& w, const QuantizationTree& subbands)
{
    auto area = [&subbands](int k) { return std::int32_t{subbands[k].lenx} * subbands[k].leny; };
    size1 = w[14].lenx * w[14].leny;
    size2 = w[5].leny * w[1].lenx + w[4].lenx * w[4].leny;
    size3 = w[2].lenx * w[2].leny + w[3].lenx * w[3].leny;
    for (int k = 0; k < 19; ++k)
        if (q[k] == 0.0f)
            size1 -= area(k);
    for (int k = 19; k < 52; ++k)
        if (q[k] == 0.0f)
            size2 -= area(k);
    for (int k = 52; k < 60; ++k)
        if (q[k] == 0.0f)
            size3 -= area(k);
}

namespace {

// Small values, nearly all of them, come from a table per subband made with the same arithmetic
// as the rest. (Computing every sample branch-free with the double-precision steps was tried: it
// vectorizes, but the conversions make it slower than the lookup.)
inline void unquantize_body(float* plane, const WsqQuantizationTable& table, const QuantizationTree& subbands,
                            const std::int16_t* coefficients, std::int32_t width)
{
    SubbandUnquantizer value;
    const std::int16_t* next = coefficients;
    for (int k = 0; k < kNumSubbands; ++k) {
        const SubbandNode& band = subbands[k];
        value.set(table, k);
        for (std::int32_t row = 0; row < band.leny; ++row) {
            float* line = plane + static_cast<std::ptrdiff_t>(band.y + row) * width + band.x;
            // The 64 subbands tile the plane: those not coded are zeros.
            if (!value.coded()) {
                std::fill(line, line + band.lenx, 0.0f);
                continue;
            }
            for (std::int32_t col = 0; col < band.lenx; ++col)
                line[col] = value(next[col]);
            next += band.lenx;
        }
    }
}

WSQ_BUILDS(unquantize_planes, unquantize_body,
           (float* plane, const WsqQuantizationTable& table, const QuantizationTree& subbands,
            const std::int16_t* coefficients, std::int32_t width),
           (plane, table, subbands, coefficients, width))

void unquantize_dispatch(float* plane, const WsqQuantizationTable& table, const QuantizationTree& subbands,
                         const std::int16_t* coefficients, std::int32_t width)
{
    WSQ_DISPATCH(unquantize_planes, (plane, table, subbands, coefficients, width));
}

}  // namespace

std::int32_t unquantize(float* plane, const WsqQuantizationTable& table, const QuantizationTree& subbands,
                        const std::int16_t* coefficients, std::int32_t width, std::int32_t height)
{
    (void)height;
    if (!table.defined) {
        report("ERROR: unquantize : quantization table parameters not defined!\n");
        return -92;
    }
    unquantize_dispatch(plane, table, subbands, coefficients, width);
    return 0;
}

}  // namespace codec
