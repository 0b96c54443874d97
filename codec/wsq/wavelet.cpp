#include "codec/wsq/wavelet.h"

#include "codec/diagnostics.h"
#include "codec/wsq/simd_builds.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

namespace codec {

namespace {

// Halves of a length: an odd length gives the larger half to the first child, or to the second
// when `smaller_first`.
std::pair<std::int32_t, std::int32_t> halves(std::int32_t length, bool smaller_first)
{
    if (length % 2 == 0)
        return {length / 2, length / 2};
    if (smaller_first)
        return {(length - 1) / 2, (length + 1) / 2};
    return {(length + 1) / 2, (length - 1) / 2};
}

void wavelet_tree_split4(WaveletTree& w, int p, int c, std::int32_t lenx, std::int32_t leny, std::int32_t x,
                         std::int32_t y, bool stop)
{
    w[p].x = x;
    w[p].y = y;
    w[p].lenx = lenx;
    w[p].leny = leny;
    const auto [left, right] = halves(lenx, p == 4);
    const auto [top, bottom] = halves(leny, p == 5);
    w[c].x = x;
    w[c].y = y;
    w[c].lenx = left;
    w[c].leny = top;
    w[c + 1].x = x + left;
    w[c + 1].y = y;
    w[c + 1].lenx = right;
    w[c + 1].leny = top;
    w[c + 2].x = x;
    w[c + 2].y = y + top;
    w[c + 2].lenx = left;
    w[c + 2].leny = bottom;
    if (!stop) {
        w[c + 3].x = x + left;
        w[c + 3].y = y + top;
        w[c + 3].lenx = right;
        w[c + 3].leny = bottom;
    }
}

void set_subband(SubbandNode& node, std::int32_t x, std::int32_t y, std::int32_t lenx, std::int32_t leny)
{
    node.x = static_cast<std::int16_t>(x);
    node.y = static_cast<std::int16_t>(y);
    node.lenx = static_cast<std::int16_t>(lenx);
    node.leny = static_cast<std::int16_t>(leny);
}

void quantization_tree_split4(QuantizationTree& q, int p, std::int32_t lenx, std::int32_t leny, std::int32_t x,
                              std::int32_t y)
{
    const std::int32_t left = (lenx + 1) / 2, right = lenx - left;
    const std::int32_t top = (leny + 1) / 2, bottom = leny - top;
    set_subband(q[p], x, y, left, top);
    set_subband(q[p + 1], x + left, y, right, top);
    set_subband(q[p + 2], x, y + top, left, bottom);
    set_subband(q[p + 3], x + left, y + top, right, bottom);
}

void quantization_tree_split16(QuantizationTree& q, int p, std::int32_t lenx, std::int32_t leny, std::int32_t x,
                               std::int32_t y, int rw, int cl)
{
    std::int32_t tx = 0, tx2 = 0, ty = 0, ty2 = 0;
    if (lenx % 2 == 0) {
        tx = tx2 = lenx / 2;
    } else if (cl) {
        tx2 = (lenx + 1) / 2;
        tx = tx2 - 1;
    } else {
        tx = (lenx + 1) / 2;
        tx2 = tx - 1;
    }
    if (leny % 2 == 0) {
        ty = ty2 = leny / 2;
    } else if (rw) {
        ty2 = (leny + 1) / 2;
        ty = ty2 - 1;
    } else {
        ty = (leny + 1) / 2;
        ty2 = ty - 1;
    }
    quantization_tree_split4(q, p, tx, ty, x, y);

    // Top right: the right half takes the larger part of an odd width.
    const std::int32_t right = (tx2 % 2) ? (tx2 + 1) / 2 : tx2 / 2;
    const std::int32_t left = tx2 - right;
    set_subband(q[p + 4], x + tx, q[p].y, left, q[p].leny);
    set_subband(q[p + 5], x + tx + left, q[p].y, right, q[p].leny);
    set_subband(q[p + 6], x + tx, q[p + 2].y, left, q[p + 2].leny);
    set_subband(q[p + 7], x + tx + left, q[p + 2].y, right, q[p + 2].leny);

    // Bottom left: the lower half takes the larger part of an odd height.
    const std::int32_t lower = (ty2 % 2) ? (ty2 + 1) / 2 : ty2 / 2;
    const std::int32_t upper = ty2 - lower;
    set_subband(q[p + 8], q[p].x, y + ty, q[p].lenx, upper);
    set_subband(q[p + 9], q[p + 1].x, y + ty, q[p + 1].lenx, upper);
    set_subband(q[p + 10], q[p].x, y + ty + upper, q[p].lenx, lower);
    set_subband(q[p + 11], q[p + 1].x, y + ty + upper, q[p + 1].lenx, lower);

    set_subband(q[p + 12], q[p + 4].x, q[p + 8].y, q[p + 4].lenx, q[p + 8].leny);
    set_subband(q[p + 13], q[p + 5].x, q[p + 8].y, q[p + 5].lenx, q[p + 8].leny);
    set_subband(q[p + 14], q[p + 4].x, q[p + 10].y, q[p + 4].lenx, q[p + 10].leny);
    set_subband(q[p + 15], q[p + 5].x, q[p + 10].y, q[p + 5].lenx, q[p + 10].leny);
}

// dst = c * src (the first tap of a sum) or dst += c * src: one product per sample, in tap order.
inline void accumulate(float* __restrict dst, const float* __restrict src, float c, std::int32_t count, bool first)
{
    if (first)
        for (std::int32_t i = 0; i < count; ++i)
            dst[i] = c * src[i];
    else
        for (std::int32_t i = 0; i < count; ++i)
            dst[i] += c * src[i];
}

// The taps of one output line: sources and weights in the order they are summed.
// A stream's filters have at most 255 taps each.
struct TapList {
    static constexpr int kMax = 512;
    const float* source[kMax];
    float weight[kMax];
    int count = 0;

    void add(const float* src, float c)
    {
        source[count] = src;
        weight[count] = c;
        ++count;
    }
};

// dst[i] = w0 * s0[i] + w1 * s1[i] + ... summed left to right, the same operations as one
// accumulate per tap, but with the sum kept in a register instead of going through dst each tap.
template <int N>
inline void weighted_sum(float* __restrict dst, const TapList& taps, std::int32_t count)
{
    const float* src[N];
    float c[N];
    for (int t = 0; t < N; ++t) {
        src[t] = taps.source[t];
        c[t] = taps.weight[t];
    }
    for (std::int32_t i = 0; i < count; ++i) {
        float sum = c[0] * src[0][i];
        for (int t = 1; t < N; ++t)
            sum += c[t] * src[t][i];
        dst[i] = sum;
    }
}

// dst must not overlap any source.
inline void sum_taps(float* dst, const TapList& taps, std::int32_t count)
{
    switch (taps.count) {
    case 1: weighted_sum<1>(dst, taps, count); return;
    case 2: weighted_sum<2>(dst, taps, count); return;
    case 3: weighted_sum<3>(dst, taps, count); return;
    case 4: weighted_sum<4>(dst, taps, count); return;
    case 5: weighted_sum<5>(dst, taps, count); return;
    case 6: weighted_sum<6>(dst, taps, count); return;
    case 7: weighted_sum<7>(dst, taps, count); return;
    case 8: weighted_sum<8>(dst, taps, count); return;
    case 9: weighted_sum<9>(dst, taps, count); return;
    default: break;
    }
    for (int t = 0; t < taps.count; ++t)
        accumulate(dst, taps.source[t], taps.weight[t], count, t == 0);
}

// Scratch lines reused across the lines of one transform.
struct LineScratch {
    std::vector<float> even, odd;
};

// One line of analysis: n samples at `in` (stride 1) into lowpass then highpass outputs (or
// highpass first when inverted) at `out`.
void analysis_line(const float* in, std::int32_t n, float* out, const float* lo, int losz, const float* hi, int hisz,
                   bool inverted, LineScratch& s)
{
    const int cl = (losz - 1) / 2, ch = (hisz - 1) / 2;
    int pad = std::max(cl, ch) + 2;
    pad += pad % 2;  // even, so the phases line up with positions
    const std::int32_t total = n + 2 * pad;
    // The line extended by `pad` reflected samples on each side and two zeros after, split into
    // its even and odd positions: even[j] is extended position 2j, odd[j] position 2j + 1. Inside
    // the line the samples are taken straight from `in`; only the borders are reflected.
    const std::int32_t half = total / 2 + 1;
    s.even.resize(static_cast<std::size_t>(half));
    s.odd.resize(static_cast<std::size_t>(half));
    float* even = s.even.data();
    float* odd = s.odd.data();
    const std::int32_t shift = pad / 2;
    for (std::int32_t m = 0; m < n / 2; ++m) {
        even[m + shift] = in[2 * m];
        odd[m + shift] = in[2 * m + 1];
    }
    if (n % 2)
        even[n / 2 + shift] = in[n - 1];
    auto extended = [&](std::int32_t position) {
        return position < total ? in[reflect_index(position - pad, n)] : 0.0f;
    };
    for (std::int32_t j = 0; j < shift; ++j) {
        even[j] = extended(2 * j);
        odd[j] = extended(2 * j + 1);
    }
    for (std::int32_t j = shift + (n + 1) / 2; j < half; ++j)
        even[j] = extended(2 * j);
    for (std::int32_t j = shift + n / 2; j < half; ++j)
        odd[j] = extended(2 * j + 1);
    const std::int32_t nl = (n + 1) / 2, nh = n / 2;
    float* low = out + (inverted ? nh : 0);
    float* high = out + (inverted ? 0 : nl);
    auto run = [&](float* dst, std::int32_t count, const float* taps, int size, int base) {
        TapList list;
        for (int i = 0; i < size; ++i) {
            const int d = base + i;
            list.add((d % 2 == 0) ? s.even.data() + d / 2 : s.odd.data() + (d - 1) / 2, taps[i]);
        }
        sum_taps(dst, list, count);
    };
    run(low, nl, lo, losz, pad - cl);
    run(high, nh, hi, hisz, pad + 1 - ch);
}

// Column analysis of a rect: rows of `in` (pitch) filtered down the columns into `out` (pitch).
// The rect is taken in strips of columns, and the lowpass and highpass rows of one position
// together, so that the source rows a strip reads stay in the first-level cache.
void analysis_columns(const float* in, std::int32_t in_pitch, std::int32_t n, std::int32_t lenx, float* out,
                      std::int32_t out_pitch, const float* lo, int losz, const float* hi, int hisz, bool inverted)
{
    constexpr std::int32_t kStrip = 512;
    const int cl = (losz - 1) / 2, ch = (hisz - 1) / 2;
    const std::int32_t nl = (n + 1) / 2, nh = n / 2;
    for (std::int32_t x = 0; x < lenx; x += kStrip) {
        const std::int32_t width = std::min(kStrip, lenx - x);
        auto run = [&](std::int32_t row, const float* taps, int size, int first) {
            TapList list;
            for (int i = 0; i < size; ++i)
                list.add(in + static_cast<std::ptrdiff_t>(reflect_index(first + i, n)) * in_pitch + x, taps[i]);
            sum_taps(out + static_cast<std::ptrdiff_t>(row) * out_pitch + x, list, width);
        };
        for (std::int32_t k = 0; k < nl; ++k) {
            run(inverted ? nh + k : k, lo, losz, 2 * k - cl);
            if (k < nh)
                run(inverted ? k : nl + k, hi, hisz, 2 * k + 1 - ch);
        }
    }
}

// The synthesis source of interleaved position p of a line of n samples: the position whose band
// sample stands there, or -1 when nothing does (a line of one sample has no highpass band).
std::int32_t synthesis_source(std::int64_t p, std::int32_t n)
{
    const std::int32_t q = reflect_index(p, n);
    return ((q ^ p) & 1) ? -1 : q;
}

// Where interleaved position q is stored: lowpass samples first unless inverted.
std::int32_t band_storage(std::int32_t q, std::int32_t n, bool inverted)
{
    const std::int32_t nl = (n + 1) / 2, nh = n / 2;
    if (q % 2 == 0)
        return inverted ? nh + q / 2 : q / 2;
    return inverted ? (q - 1) / 2 : nl + (q - 1) / 2;
}

// The column taps of output row `row` of a column of n samples, in summing order (lowpass before
// highpass, each in increasing tap order): `add(storage_row, weight)`.
template <typename Add>
void column_taps(std::int32_t row, std::int32_t n, bool inverted, const float* lo, int losz, const float* hi, int hisz,
                 Add add)
{
    auto taps = [&](const float* filter, int size, int centre, int parity) {
        for (int t = 0; t < size; ++t) {
            const std::int64_t p = std::int64_t{row} + centre - t;
            if (((p % 2) + 2) % 2 != parity)
                continue;
            const std::int32_t q = synthesis_source(p, n);
            if (q < 0)
                continue;
            add(band_storage(q, n, inverted), filter[t]);
        }
    };
    taps(lo, losz, (losz - 1) / 2, 0);
    taps(hi, hisz, (hisz - 1) / 2, 1);
}

// Lines of one node's synthesis, reused from node to node.
struct SynthesisScratch {
    std::vector<float> low, high, even, odd;
    std::vector<std::int32_t> tap_rows, tap_start, last_reader;
    std::vector<float> tap_weights;
    // Border entries of the extended bands: destination index, source (low 0 / high 1 / zero -1)
    // and index within the source band.
    struct Border {
        std::int32_t at;
        int band;
        std::int32_t index;
    };
    std::vector<Border> low_border, high_border;
};

// One synthesis step over a node's rect (n rows of w samples at `base`, `pitch` apart): the columns,
// then the rows, one output row at a time so that each column-filtered row goes straight into the
// extended bands of the row filter while it is in cache. Each sample is summed exactly as the
// separate passes (columns of the whole rect, then each row) sum it.
//
// The rect is rewritten in place: output row r replaces stored row r. The rows stored before the
// second band (the first band's rows) are copied aside first, as outputs overwrite them while later
// outputs still read them; a later row is overwritten as soon as no later output reads it, and
// the few outputs that would overwrite a row still to be read wait in `scratch` until the end.
void synthesis_node(float* base, std::int32_t pitch, std::int32_t w, std::int32_t n, bool inverted_columns,
                    bool inverted_rows, const float* lo, int losz, const float* hi, int hisz, float* scratch,
                    SynthesisScratch& s)
{
    // Row filter: extended bands indexed from -pad, low[j] at position 2j, high[j] at 2j + 1.
    const int cg = (losz - 1) / 2, cs = (hisz - 1) / 2;
    const std::int32_t wl = (w + 1) / 2, wh = w / 2;
    const int pad = std::max(losz, hisz) / 2 + 2;
    const std::int32_t span = wl + 2 * pad + 1;
    s.low.resize(static_cast<std::size_t>(span));
    s.high.resize(static_cast<std::size_t>(span));
    s.even.resize(static_cast<std::size_t>(wl) + 1);
    s.odd.resize(static_cast<std::size_t>(wl) + 1);
    float* low = s.low.data() + pad;
    float* high = s.high.data() + pad;
    // Beyond the line the bands are reflected: each border entry is a sample inside the line or zero.
    auto borders = [&](std::vector<SynthesisScratch::Border>& list, int parity, std::int32_t inside) {
        list.clear();
        for (std::int32_t j = -pad; j < wl + pad + 1; ++j) {
            if (j >= 0 && j < inside)
                continue;
            const std::int32_t q = synthesis_source(2 * static_cast<std::int64_t>(j) + parity, w);
            if (q < 0)
                list.push_back({j, -1, 0});
            else
                list.push_back({j, q % 2, q / 2});
        }
    };
    borders(s.low_border, 0, wl);
    borders(s.high_border, 1, wh);
    // Output 2m + r: lowpass taps t with (r + cg - t) even read low[m + (r + cg - t) / 2]; highpass
    // taps t with (r + cs - t) odd read high[m + (r + cs - t - 1) / 2].
    auto row_taps = [&](TapList& list, int r) {
        for (int t = 0; t < losz; ++t) {
            const int d = r + cg - t;
            if (d % 2 == 0)
                list.add(low + d / 2, lo[t]);
        }
        for (int t = 0; t < hisz; ++t) {
            const int d = r + cs - t;
            if ((d % 2 + 2) % 2 == 1)
                list.add(high + (d - 1) / 2, hi[t]);
        }
    };
    TapList even_taps, odd_taps;
    row_taps(even_taps, 0);
    row_taps(odd_taps, 1);
    // Where the bands stand in a stored row.
    const std::int32_t low_column = inverted_rows ? wh : 0;
    const std::int32_t high_column = inverted_rows ? 0 : wl;

    // Column filter: the stored rows each output row sums, and the last output row reading each.
    const std::int32_t nl = (n + 1) / 2, nh = n / 2;
    const std::int32_t copied = inverted_columns ? nh : nl;
    s.tap_rows.clear();
    s.tap_weights.clear();
    s.tap_start.assign(static_cast<std::size_t>(n) + 1, 0);
    s.last_reader.assign(static_cast<std::size_t>(n), -1);
    for (std::int32_t row = 0; row < n; ++row) {
        s.tap_start[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(s.tap_rows.size());
        column_taps(row, n, inverted_columns, lo, losz, hi, hisz, [&](std::int32_t stored, float weight) {
            s.tap_rows.push_back(stored);
            s.tap_weights.push_back(weight);
            s.last_reader[static_cast<std::size_t>(stored)] = row;
        });
    }
    s.tap_start[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(s.tap_rows.size());

    auto stored_row = [&](std::int32_t row) { return base + static_cast<std::ptrdiff_t>(row) * pitch; };
    auto aside_row = [&](std::int32_t row) { return scratch + static_cast<std::ptrdiff_t>(row) * w; };
    for (std::int32_t row = 0; row < copied; ++row)
        std::copy(stored_row(row), stored_row(row) + w, aside_row(row));

    for (std::int32_t row = 0; row < n; ++row) {
        TapList low_list, high_list;
        for (std::int32_t i = s.tap_start[static_cast<std::size_t>(row)];
             i < s.tap_start[static_cast<std::size_t>(row) + 1]; ++i) {
            const std::int32_t stored = s.tap_rows[static_cast<std::size_t>(i)];
            const float* source = stored < copied ? aside_row(stored) : stored_row(stored);
            const float weight = s.tap_weights[static_cast<std::size_t>(i)];
            low_list.add(source + low_column, weight);
            high_list.add(source + high_column, weight);
        }
        if (low_list.count == 0) {
            std::fill(low, low + wl, 0.0f);
            std::fill(high, high + wh, 0.0f);
        } else {
            sum_taps(low, low_list, wl);
            sum_taps(high, high_list, wh);
        }
        for (const auto& b : s.low_border)
            low[b.at] = b.band < 0 ? 0.0f : (b.band == 0 ? low : high)[b.index];
        for (const auto& b : s.high_border)
            high[b.at] = b.band < 0 ? 0.0f : (b.band == 0 ? low : high)[b.index];

        auto run = [](float* dst, std::int32_t count, const TapList& list) {
            if (list.count == 0)
                std::fill(dst, dst + count, 0.0f);
            else
                sum_taps(dst, list, count);
        };
        run(s.even.data(), wl, even_taps);
        run(s.odd.data(), wh, odd_taps);
        const bool waits = row >= copied && s.last_reader[static_cast<std::size_t>(row)] > row;
        float* out = waits ? aside_row(row) : stored_row(row);
        const float* even = s.even.data();
        const float* odd = s.odd.data();
        for (std::int32_t m = 0; m < wh; ++m) {
            out[2 * m] = even[m];
            out[2 * m + 1] = odd[m];
        }
        if (wl > wh)
            out[2 * wh] = even[wh];
    }
    for (std::int32_t row = copied; row < n; ++row)
        if (s.last_reader[static_cast<std::size_t>(row)] > row)
            std::copy(aside_row(row), aside_row(row) + w, stored_row(row));
}

// Even-length filters (a stream from another encoder may carry them): sample k of both bands stands
// between line positions 2k and 2k+1, the line is extended by repeating each end sample once, the
// lowpass band is symmetric about the line ends and the highpass band antisymmetric. The analysis
// negates the highpass taps so that the synthesis filters the transform table derives from them
// invert it. These lines run one sample at a time: such streams are rare.

// Half-sample symmetric reflection of position p into a line of n samples (n >= 1).
std::int32_t reflect_half_index(std::int64_t p, std::int32_t n)
{
    const std::int64_t period = 2 * std::int64_t{n};
    std::int64_t q = p % period;
    if (q < 0)
        q += period;
    return static_cast<std::int32_t>(q < n ? q : period - 1 - q);
}

// Band sample j (any integer) of a band of `count` samples made from a line of n samples.
float even_band_sample(const float* band, std::int32_t count, std::int64_t j, std::int32_t n, bool antisymmetric)
{
    const std::int64_t period = 2 * std::int64_t{n};
    std::int64_t q = (2 * j) % period;
    if (q < 0)
        q += period;
    float sign = 1.0f;
    if (q > n - 1) {
        q = period - 2 - q;
        if (antisymmetric)
            sign = -1.0f;
    }
    const std::int64_t index = q / 2;
    // The highpass sample centred on the last position of an odd line is zero and not stored.
    return index < count ? sign * band[index] : 0.0f;
}

void even_analysis_line(const float* in, std::int32_t n, float* out, const float* lo, int losz, const float* hi,
                        int hisz, bool inverted)
{
    const std::int32_t nl = (n + 1) / 2, nh = n / 2;
    float* low = out + (inverted ? nh : 0);
    float* high = out + (inverted ? 0 : nl);
    for (std::int32_t k = 0; k < nl; ++k) {
        const std::int64_t first = 2 * std::int64_t{k} - (losz / 2 - 1);
        float sum = 0.0f;
        for (int i = 0; i < losz; ++i)
            sum += lo[i] * in[reflect_half_index(first + i, n)];
        low[k] = sum;
    }
    for (std::int32_t k = 0; k < nh; ++k) {
        const std::int64_t first = 2 * std::int64_t{k} - (hisz / 2 - 1);
        float sum = 0.0f;
        for (int i = 0; i < hisz; ++i)
            sum += -hi[i] * in[reflect_half_index(first + i, n)];
        high[k] = sum;
    }
}

void even_synthesis_line(const float* in, std::int32_t n, float* out, const float* lo, int losz, const float* hi,
                         int hisz, bool inverted)
{
    const std::int32_t nl = (n + 1) / 2, nh = n / 2;
    const float* low = in + (inverted ? nh : 0);
    const float* high = in + (inverted ? 0 : nl);
    for (std::int32_t m = 0; m < n; ++m) {
        float sum = 0.0f;
        for (int t = 0; t < losz; ++t) {
            const std::int64_t d = std::int64_t{m} + losz / 2 - 1 - t;
            if (d % 2 == 0)
                sum += lo[t] * even_band_sample(low, nl, d / 2, n, false);
        }
        for (int t = 0; t < hisz; ++t) {
            const std::int64_t d = std::int64_t{m} + hisz / 2 - 1 - t;
            if (d % 2 == 0)
                sum += hi[t] * even_band_sample(high, nh, d / 2, n, true);
        }
        out[m] = sum;
    }
}

using EvenLine = void (*)(const float*, std::int32_t, float*, const float*, int, const float*, int, bool);

// One step over a node's rectangle with even-length filters: columns then rows when
// `columns_first`, rows then columns otherwise, through `temporary` (same pitch as the plane).
void even_step(float* plane, std::int32_t width, const WaveletNode& node, float* temporary, EvenLine line,
               bool columns_first, const float* lo, int losz, const float* hi, int hisz)
{
    float* base = plane + static_cast<std::ptrdiff_t>(node.y) * width + node.x;
    std::vector<float> in(static_cast<std::size_t>(node.leny)), out(static_cast<std::size_t>(node.leny));
    auto rows = [&](const float* from, float* to) {
        for (std::int32_t r = 0; r < node.leny; ++r)
            line(from + static_cast<std::ptrdiff_t>(r) * width, node.lenx, to + static_cast<std::ptrdiff_t>(r) * width,
                 lo, losz, hi, hisz, node.inv_rw != 0);
    };
    auto columns = [&](const float* from, float* to) {
        for (std::int32_t c = 0; c < node.lenx; ++c) {
            for (std::int32_t r = 0; r < node.leny; ++r)
                in[static_cast<std::size_t>(r)] = from[static_cast<std::ptrdiff_t>(r) * width + c];
            line(in.data(), node.leny, out.data(), lo, losz, hi, hisz, node.inv_cl != 0);
            for (std::int32_t r = 0; r < node.leny; ++r)
                to[static_cast<std::ptrdiff_t>(r) * width + c] = out[static_cast<std::size_t>(r)];
        }
    };
    if (columns_first) {
        columns(base, temporary);
        rows(temporary, base);
    } else {
        rows(base, temporary);
        columns(temporary, base);
    }
}

// 0 for two odd filters (the fast passes), 1 for two even ones, -1 for a mixed pair, which no
// filter bank of either kind can invert.
int even_filters(std::size_t losz, std::size_t hisz)
{
    if (losz % 2 != hisz % 2)
        return -1;
    return losz % 2 == 0 ? 1 : 0;
}

}  // namespace

std::int32_t reflect_index(std::int64_t p, std::int32_t n)
{
    if (n <= 1)
        return 0;
    if (p >= 0 && p < n)
        return static_cast<std::int32_t>(p);
    const std::int64_t period = 2 * (std::int64_t{n} - 1);
    std::int64_t q = p % period;
    if (q < 0)
        q += period;
    return static_cast<std::int32_t>(q < n ? q : period - q);
}

void build_wavelet_tree(WaveletTree& w, std::int32_t width, std::int32_t height)
{
    w = WaveletTree{};
    for (int node : {2, 4, 7, 9, 11, 13, 16, 18})
        w[node].inv_rw = 1;
    for (int node : {3, 5, 8, 9, 12, 13, 17, 18})
        w[node].inv_cl = 1;
    wavelet_tree_split4(w, 0, 1, width, height, 0, 0, true);
    const std::int32_t lx = (w[1].lenx + 1) / 2, lx2 = w[1].lenx / 2;
    const std::int32_t ly = (w[1].leny + 1) / 2, ly2 = w[1].leny / 2;
    wavelet_tree_split4(w, 4, 6, lx2, ly, lx, 0, false);
    wavelet_tree_split4(w, 5, 10, lx, ly2, 0, ly, false);
    wavelet_tree_split4(w, 14, 15, lx, ly, 0, 0, false);
    w[19].x = 0;
    w[19].y = 0;
    w[19].lenx = (w[15].lenx + 1) / 2;
    w[19].leny = (w[15].leny + 1) / 2;
}

void build_quantization_tree(const WaveletTree& w, QuantizationTree& q)
{
    q = QuantizationTree{};
    quantization_tree_split16(q, 3, w[14].lenx, w[14].leny, w[14].x, w[14].y, 0, 0);
    quantization_tree_split16(q, 19, w[4].lenx, w[4].leny, w[4].x, w[4].y, 0, 1);
    quantization_tree_split16(q, 48, w[0].lenx, w[0].leny, w[0].x, w[0].y, 0, 0);
    quantization_tree_split16(q, 35, w[5].lenx, w[5].leny, w[5].x, w[5].y, 1, 0);
    quantization_tree_split4(q, 0, w[19].lenx, w[19].leny, w[19].x, w[19].y);
}

void build_wsq_trees(WaveletTree& wavelet, QuantizationTree& subbands, std::int32_t width, std::int32_t height)
{
    build_wavelet_tree(wavelet, width, height);
    build_quantization_tree(wavelet, subbands);
}

namespace {

// The two passes of the conversion to floats, built per instruction set below: the same integer
// sums and the same single-precision subtraction and division per sample in every build.
inline void pixel_range_body(const std::uint8_t* pixels, std::int32_t count, int& out_minimum, int& out_maximum,
                             std::uint64_t& out_sum)
{
    int minimum = 255, maximum = 0;
    std::uint64_t sum = 0;  // exact, and equal to the double-precision sum for any image we take
    for (std::int32_t i = 0; i < count; ++i) {
        const int v = pixels[i];
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        sum += static_cast<std::uint64_t>(v);
    }
    out_minimum = minimum;
    out_maximum = maximum;
    out_sum = sum;
}

inline void pixels_to_floats_body(float* out, const std::uint8_t* pixels, std::int32_t count, float m_shift,
                                  float r_scale)
{
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = (static_cast<float>(pixels[i]) - m_shift) / r_scale;
}

WSQ_BUILDS(pixel_range, pixel_range_body,
           (const std::uint8_t* pixels, std::int32_t count, int& out_minimum, int& out_maximum, std::uint64_t& out_sum),
           (pixels, count, out_minimum, out_maximum, out_sum))
WSQ_BUILDS(pixels_to_floats, pixels_to_floats_body,
           (float* out, const std::uint8_t* pixels, std::int32_t count, float m_shift, float r_scale),
           (out, pixels, count, m_shift, r_scale))

void pixel_range_dispatch(const std::uint8_t* pixels, std::int32_t count, int& out_minimum, int& out_maximum,
                          std::uint64_t& out_sum)
{
    WSQ_DISPATCH(pixel_range, (pixels, count, out_minimum, out_maximum, out_sum));
}

void pixels_to_floats_dispatch(float* out, const std::uint8_t* pixels, std::int32_t count, float m_shift,
                               float r_scale)
{
    WSQ_DISPATCH(pixels_to_floats, (out, pixels, count, m_shift, r_scale));
}

}  // namespace

std::int32_t conv_img_2_flt(float* out, float& out_m_shift, float& out_r_scale, const std::uint8_t* pixels,
                            std::int32_t count)
{
    if (count <= 0)
        return -91;
    int minimum = 255, maximum = 0;
    std::uint64_t sum = 0;
    pixel_range_dispatch(pixels, count, minimum, maximum, sum);
    const auto m_shift = static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
    const float low = m_shift - static_cast<float>(minimum);
    const float high = static_cast<float>(maximum) - m_shift;
    double r = (low >= high ? static_cast<double>(low) : static_cast<double>(high)) / 128.0;
    if (r == 0.0)
        r = 1.0;
    const auto r_scale = static_cast<float>(r);
    pixels_to_floats_dispatch(out, pixels, count, m_shift, r_scale);
    out_m_shift = m_shift;
    out_r_scale = r_scale;
    return 0;
}

namespace {

// The bodies of the dispatched entry points, built once per instruction set below. Each sample's
// arithmetic is the same in every build (no contraction into fused multiply-adds: the library is
// built with -ffp-contract=off), so every build gives the same bits.

inline void convert_to_bytes(std::uint8_t* out, const float* floats, std::int64_t count, float m_shift, float r_scale)
{
    for (std::int64_t i = 0; i < count; ++i) {
        float t = floats[i] * r_scale + m_shift;
        t = t + 0.5f;
        t = t >= 0.0f ? t : 0.0f;  // also takes NaN to 0
        t = t > 255.0f ? 255.0f : t;
        out[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(t));
    }
}

inline std::int32_t decompose_body(float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet,
                                   const float* hifilt, std::int32_t hisz, const float* lofilt, std::int32_t losz,
                                   WorkPlane<float>& scratch)
{
    const int even = even_filters(static_cast<std::size_t>(losz), static_cast<std::size_t>(hisz));
    if (even < 0) {
        report("ERROR : wsq_decompose : filters of %d and %d taps do not make a filter bank\n", losz,
                     hisz);
        return -98;
    }
    try {
        grow_work_plane(scratch, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        report("ERROR : wsq_decompose : malloc : fdata1\n");
        return -94;
    }
    float* temporary_plane = scratch.data();
    if (even) {
        for (const WaveletNode& node : wavelet)
            if (node.lenx > 0 && node.leny > 0)
                even_step(plane, width, node, temporary_plane, even_analysis_line, false, lofilt, losz, hifilt, hisz);
        return 0;
    }
    LineScratch lines;
    for (const WaveletNode& node : wavelet) {
        if (node.lenx <= 0 || node.leny <= 0)
            continue;
        float* base = plane + static_cast<std::ptrdiff_t>(node.y) * width + node.x;
        for (std::int32_t r = 0; r < node.leny; ++r)
            analysis_line(base + static_cast<std::ptrdiff_t>(r) * width, node.lenx,
                          temporary_plane + static_cast<std::ptrdiff_t>(r) * width, lofilt, losz, hifilt, hisz,
                          node.inv_rw != 0, lines);
        analysis_columns(temporary_plane, width, node.leny, node.lenx, base, width, lofilt, losz, hifilt, hisz,
                         node.inv_cl != 0);
    }
    return 0;
}

inline std::int32_t reconstruct_body(float* plane, std::int32_t width, std::int32_t height,
                                     const WaveletTree& wavelet, const WsqTransformTable& transform,
                                     WorkPlane<float>& scratch)
{
    if (!transform.lodef || transform.lofilt.empty()) {
        report("ERROR: wsq_reconstruct : Lopass filter coefficients not defined\n");
        return -95;
    }
    if (!transform.hidef || transform.hifilt.empty()) {
        report("ERROR: wsq_reconstruct : Hipass filter coefficients not defined\n");
        return -96;
    }
    const int even = even_filters(transform.lofilt.size(), transform.hifilt.size());
    if (even < 0) {
        // One odd and one even filter invert nothing: refuse rather than show a wrong picture.
        report("ERROR: wsq_reconstruct : filters of %zu and %zu taps do not make a filter bank\n",
                     transform.lofilt.size(), transform.hifilt.size());
        return -98;
    }
    try {
        grow_work_plane(scratch, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        report("ERROR : wsq_reconstruct : malloc : fdata1\n");
        return -97;
    }
    float* temporary_plane = scratch.data();
    const float* lo = transform.lofilt.data();
    const float* hi = transform.hifilt.data();
    const int losz = static_cast<int>(transform.lofilt.size());
    const int hisz = static_cast<int>(transform.hifilt.size());
    if (even) {
        for (int index = kWaveletNodes - 1; index >= 0; --index) {
            const WaveletNode& node = wavelet[index];
            if (node.lenx > 0 && node.leny > 0)
                even_step(plane, width, node, temporary_plane, even_synthesis_line, true, lo, losz, hi, hisz);
        }
        return 0;
    }
    SynthesisScratch lines;
    for (int index = kWaveletNodes - 1; index >= 0; --index) {
        const WaveletNode& node = wavelet[index];
        if (node.lenx <= 0 || node.leny <= 0)
            continue;
        float* base = plane + static_cast<std::ptrdiff_t>(node.y) * width + node.x;
        synthesis_node(base, width, node.lenx, node.leny, node.inv_cl != 0, node.inv_rw != 0, lo, losz, hi, hisz,
                       temporary_plane, lines);
    }
    return 0;
}

WSQ_BUILDS(decompose, decompose_body,
           (float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet, const float* hifilt,
            std::int32_t hisz, const float* lofilt, std::int32_t losz, WorkPlane<float>& scratch),
           (plane, width, height, wavelet, hifilt, hisz, lofilt, losz, scratch))
WSQ_BUILDS(reconstruct, reconstruct_body,
           (float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet,
            const WsqTransformTable& transform, WorkPlane<float>& scratch),
           (plane, width, height, wavelet, transform, scratch))
WSQ_BUILDS(to_bytes, convert_to_bytes,
           (std::uint8_t* out, const float* floats, std::int64_t count, float m_shift, float r_scale),
           (out, floats, count, m_shift, r_scale))

WsqSimd detected_simd()
{
#ifdef WSQ_SIMD_BUILDS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return WsqSimd::avx512;
    if (__builtin_cpu_supports("avx2"))
        return WsqSimd::avx2;
#endif
    return WsqSimd::baseline;
}

std::atomic<int> forced_simd{-1};

}  // namespace

WsqSimd wsq_simd_detected()
{
    static const WsqSimd detected = detected_simd();
    return detected;
}

WsqSimd wsq_simd()
{
    const int forced = forced_simd.load(std::memory_order_relaxed);
    return forced >= 0 ? static_cast<WsqSimd>(forced) : wsq_simd_detected();
}

void force_wsq_simd(std::optional<WsqSimd> level)
{
    if (level && *level > wsq_simd_detected())
        level = wsq_simd_detected();
    forced_simd.store(level ? static_cast<int>(*level) : -1, std::memory_order_relaxed);
}

std::int32_t wsq_decompose(float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet,
                           const float* hifilt, std::int32_t hisz, const float* lofilt, std::int32_t losz,
                           WorkPlane<float>& scratch)
{
    WSQ_DISPATCH(decompose, (plane, width, height, wavelet, hifilt, hisz, lofilt, losz, scratch));
}

std::int32_t wsq_reconstruct(float* plane, std::int32_t width, std::int32_t height, const WaveletTree& wavelet,
                             const WsqTransformTable& transform, WorkPlane<float>& scratch)
{
    WSQ_DISPATCH(reconstruct, (plane, width, height, wavelet, transform, scratch));
}

void conv_flt_2_img(std::uint8_t* out, const float* floats, std::int32_t width, std::int32_t height, float m_shift,
                    float r_scale)
{
    WSQ_DISPATCH(to_bytes, (out, floats, std::int64_t{width} * height, m_shift, r_scale));
}

}  // namespace codec
