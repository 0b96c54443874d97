/*
 * Checks the WSQ wavelet code: the decomposition and reconstruction, in every instruction-set
 * build, against a reference that takes each sample straight from the filter sums; even-length
 * filter pairs carried through a transform-table segment; the node and subband layouts
 * build_wsq_trees gives; and the conversions between pixels and floats. The reference runs each
 * tree node as a pass over rows and a pass over columns with each_node_pass, in tree order for
 * analysis and in reverse for synthesis, and the fast results must match it bit for bit. Tests
 * that force an instruction set return to automatic choice at their end.
 */
#include "codec/byte_cursor.h"
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using codec::WaveletTree;

// Reference transform: one sample at a time, straight from the formulas, reflection by modulo.
float sample(const std::vector<float>& line, std::int64_t p)
{
    return line[static_cast<std::size_t>(codec::reflect_index(p, static_cast<std::int32_t>(line.size())))];
}

std::vector<float> reference_split(const std::vector<float>& x, const float* lo, int losz, const float* hi, int hisz,
                                   bool inverted)
{
    // A line of n samples splits into ceil(n/2) lowpass and floor(n/2) highpass values: five
    // samples give three and two.
    const int n = static_cast<int>(x.size()), nl = (n + 1) / 2, nh = n / 2;
    // Centres the filter: with 9 lowpass taps, low k sums samples 2k-4 to 2k+4; with 7 highpass
    // taps, high k sums 2k-2 to 2k+4, centred on the odd sample 2k+1.
    const int cl = (losz - 1) / 2, ch = (hisz - 1) / 2;
    std::vector<float> low(static_cast<std::size_t>(nl)), high(static_cast<std::size_t>(nh));
    for (int k = 0; k < nl; ++k) {
        float sum = 0.0f;
        for (int i = 0; i < losz; ++i)
            sum += lo[i] * sample(x, 2 * k - cl + i);
        low[static_cast<std::size_t>(k)] = sum;
    }
    for (int k = 0; k < nh; ++k) {
        float sum = 0.0f;
        for (int i = 0; i < hisz; ++i)
            sum += hi[i] * sample(x, 2 * k + 1 - ch + i);
        high[static_cast<std::size_t>(k)] = sum;
    }
    // The inverted flag puts the highpass band first.
    std::vector<float> out = inverted ? high : low;
    out.insert(out.end(), inverted ? low.begin() : high.begin(), inverted ? low.end() : high.end());
    return out;
}

std::vector<float> reference_join(const std::vector<float>& bands, const float* g, int gsz, const float* s, int ssz,
                                  bool inverted)
{
    const int n = static_cast<int>(bands.size()), nl = (n + 1) / 2, nh = n / 2;
    // The interleaved line: lowpass samples at even positions, highpass at odd ones.
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int k = 0; k < nl; ++k)
        x[static_cast<std::size_t>(2 * k)] = bands[static_cast<std::size_t>(inverted ? nh + k : k)];
    for (int k = 0; k < nh; ++k)
        x[static_cast<std::size_t>(2 * k + 1)] = bands[static_cast<std::size_t>(inverted ? k : nl + k)];
    auto band_sample = [&](std::int64_t p) {
        const std::int32_t q = codec::reflect_index(p, n);
        // When the reflected position differs from p by an odd amount, it has landed on a sample
        // of the other band, so it adds nothing.
        return ((q - p) % 2 != 0) ? 0.0f : x[static_cast<std::size_t>(q)];  // no highpass band in a line of one
    };
    const int cg = (gsz - 1) / 2, cs = (ssz - 1) / 2;
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m) {
        float sum = 0.0f;
        for (int t = 0; t < gsz; ++t)
            if ((m + cg - t) % 2 == 0)
                sum += g[t] * band_sample(m + cg - t);
        for (int t = 0; t < ssz; ++t)
            if (((m + cs - t) % 2 + 2) % 2 == 1)
                sum += s[t] * band_sample(m + cs - t);
        out[static_cast<std::size_t>(m)] = sum;
    }
    return out;
}

template <typename Line>
void each_node_pass(std::vector<float>& plane, int width, const codec::WaveletNode& node, bool rows, Line&& line)
{
    // Row passes run leny lines of lenx samples; column passes run lenx lines of leny samples.
    // Each line is copied out of the node's area, transformed and written back in place.
    const int count = rows ? node.leny : node.lenx, length = rows ? node.lenx : node.leny;
    for (int i = 0; i < count; ++i) {
        std::vector<float> x(static_cast<std::size_t>(length));
        for (int j = 0; j < length; ++j)
            x[static_cast<std::size_t>(j)] =
                plane[static_cast<std::size_t>(rows ? (node.y + i) * width + node.x + j : (node.y + j) * width + node.x + i)];
        const auto y = line(x);
        for (int j = 0; j < length; ++j)
            plane[static_cast<std::size_t>(rows ? (node.y + i) * width + node.x + j : (node.y + j) * width + node.x + i)] =
                y[static_cast<std::size_t>(j)];
    }
}

codec::WsqTransformTable decoder_filters()
{
    // Writes the analysis filters as a transform-table segment and reads them back, so the
    // reconstruction gets the filters the table reader derives. The reader starts two bytes into
    // the segment.
    std::vector<std::uint8_t> segment(60);
    std::int32_t length = 0;
    EXPECT_EQ(codec::putc_transform_table(codec::kWsqLowpassAnalysis, 9, codec::kWsqHighpassAnalysis, 7,
                                          segment.data(), 60, length),
              0);
    codec::ByteCursor cursor(segment.data() + 2, 58);
    codec::WsqTransformTable table;
    EXPECT_EQ(codec::getc_transform_table(table, cursor), 0);
    return table;
}

std::vector<float> random_plane(int width, int height, unsigned seed)
{
    // Seeded per size, so every run sees the same plane.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<float> plane(static_cast<std::size_t>(width * height));
    for (auto& v : plane)
        v = value(random);
    return plane;
}

WaveletTree tree_for(int width, int height)
{
    WaveletTree tree;
    codec::QuantizationTree subbands;
    // build_wsq_trees fills both trees; only the wavelet tree is kept.
    codec::build_wsq_trees(tree, subbands, width, height);
    return tree;
}

double worst_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
    return worst;
}

TEST(WaveletTransform, FastPassesGiveTheReferencePixelsBitForBit)
{
    // Every instruction-set build the processor can run.
    for (int level = 0; level <= static_cast<int>(codec::wsq_simd_detected()); ++level) {
        SCOPED_TRACE("instruction set " + std::to_string(level));
        codec::force_wsq_simd(static_cast<codec::WsqSimd>(level));
        const auto filters = decoder_filters();
        // 1100 wide: rows past the column pass's strips of 512.
        for (auto [width, height] :
             {std::pair{97, 83}, {64, 64}, {1, 1}, {1, 9}, {13, 1}, {2, 3}, {17, 16}, {33, 5}, {1100, 7}}) {
            const WaveletTree tree = tree_for(width, height);
            const auto input = random_plane(width, height, static_cast<unsigned>(width * 100 + height));

            auto fast = input;
            codec::WorkPlane<float> scratch;
            // The fast decomposition takes the highpass filter before the lowpass one.
            ASSERT_EQ(codec::wsq_decompose(fast.data(), width, height, tree, codec::kWsqHighpassAnalysis, 7,
                                           codec::kWsqLowpassAnalysis, 9, scratch),
                      0);
            auto slow = input;
            for (const auto& node : tree) {
                // Nodes with no rows or no columns are skipped, as in the fast code.
                if (node.lenx <= 0 || node.leny <= 0)
                    continue;
                auto split = [&](bool inverted) {
                    return [&, inverted](const std::vector<float>& x) {
                        return reference_split(x, codec::kWsqLowpassAnalysis, 9, codec::kWsqHighpassAnalysis, 7, inverted);
                    };
                };
                each_node_pass(slow, width, node, true, split(node.inv_rw != 0));
                each_node_pass(slow, width, node, false, split(node.inv_cl != 0));
            }
            // Exact float equality: the fast passes must add in the same order as the reference.
            ASSERT_TRUE(fast == slow) << width << "x" << height << " analysis";

            auto rebuilt = fast;
            ASSERT_EQ(codec::wsq_reconstruct(rebuilt.data(), width, height, tree, filters, scratch), 0);
            auto reference = slow;
            // Synthesis walks the nodes from 19 down to 0, the reverse of analysis, and within
            // each node undoes the column pass before the row pass.
            for (int index = 19; index >= 0; --index) {
                const auto& node = tree[static_cast<std::size_t>(index)];
                if (node.lenx <= 0 || node.leny <= 0)
                    continue;
                auto join = [&](bool inverted) {
                    return [&, inverted](const std::vector<float>& x) {
                        return reference_join(x, filters.lofilt.data(), static_cast<int>(filters.lofilt.size()),
                                              filters.hifilt.data(), static_cast<int>(filters.hifilt.size()), inverted);
                    };
                };
                each_node_pass(reference, width, node, false, join(node.inv_cl != 0));
                each_node_pass(reference, width, node, true, join(node.inv_rw != 0));
            }
            ASSERT_TRUE(rebuilt == reference) << width << "x" << height << " synthesis";

            // Lowpass filtering then reconstruction must return the input within 1e-3.
            EXPECT_LT(worst_difference(rebuilt, input), 1e-3) << width << "x" << height << ": synthesis inverts the analysis";
        }
    }
    // Returns to automatic choice of instruction set.
    codec::force_wsq_simd(std::nullopt);
}

// An even-length biorthogonal pair as a transform table carries it: the analysis lowpass h0 and an
// analysis highpass that the table reader turns back into the synthesis lowpass g0.
struct EvenPair {
    const char* name;
    std::vector<float> h0, g0;

    std::vector<float> table_highpass() const
    {
        const int size = static_cast<int>(g0.size());
        std::vector<float> taps(g0.size());
        for (int j = 0; j < size; ++j)
            taps[static_cast<std::size_t>(j)] = ((j - size / 2) % 2 == 0 ? -1.0f : 1.0f) * g0[static_cast<std::size_t>(j)];
        return taps;
    }
};

// Haar, the 4/4 pair of the cubic B-spline (CDF 3,1), and LeGall's 2/6 pair both ways round.
const std::vector<EvenPair>& even_pairs()
{
    // Built once, on first use.
    static const std::vector<EvenPair> pairs = {
        {"2/2 Haar", {0.5f, 0.5f}, {1.0f, 1.0f}},
        {"4/4", {-0.25f, 0.75f, 0.75f, -0.25f}, {0.25f, 0.75f, 0.75f, 0.25f}},
        {"2/6", {0.5f, 0.5f}, {-0.125f, 0.125f, 1.0f, 1.0f, 0.125f, -0.125f}},
        {"6/2", {-0.125f, 0.125f, 1.0f, 1.0f, 0.125f, -0.125f}, {0.5f, 0.5f}},
    };
    return pairs;
}

codec::WsqTransformTable table_through_segment(const std::vector<float>& lo, const std::vector<float>& hi)
{
    std::vector<std::uint8_t> segment(128);
    std::int32_t length = 0;
    EXPECT_EQ(codec::putc_transform_table(lo.data(), static_cast<std::int32_t>(lo.size()), hi.data(),
                                          static_cast<std::int32_t>(hi.size()), segment.data(), 128, length),
              0);
    // The reader takes the written length less the two bytes it is started past.
    codec::ByteCursor cursor(segment.data() + 2, static_cast<std::size_t>(length - 2));
    codec::WsqTransformTable table;
    EXPECT_EQ(codec::getc_transform_table(table, cursor), 0);
    return table;
}

TEST(WaveletTransform, EvenLengthPairsReconstructEveryLineLength)
{
    for (const auto& pair : even_pairs()) {
        const auto hi = pair.table_highpass();
        const auto filters = table_through_segment(pair.h0, hi);
        ASSERT_EQ(filters.lofilt.size(), pair.g0.size()) << pair.name;
        for (std::size_t i = 0; i < pair.g0.size(); ++i)
            EXPECT_NEAR(filters.lofilt[i], pair.g0[i], 1e-6) << pair.name << " synthesis lowpass tap " << i;
        // Deep nodes of these planes run lines of one and two samples, odd and even ones above.
        for (auto [width, height] :
             {std::pair{1, 1}, {2, 2}, {1, 9}, {13, 1}, {2, 3}, {17, 16}, {33, 5}, {97, 83}, {64, 48}}) {
            const WaveletTree tree = tree_for(width, height);
            const auto input = random_plane(width, height, static_cast<unsigned>(width * 100 + height));
            auto plane = input;
            codec::WorkPlane<float> scratch;
            ASSERT_EQ(codec::wsq_decompose(plane.data(), width, height, tree, hi.data(), static_cast<int>(hi.size()),
                                           pair.h0.data(), static_cast<int>(pair.h0.size()), scratch),
                      0);
            ASSERT_EQ(codec::wsq_reconstruct(plane.data(), width, height, tree, filters, scratch), 0);
            EXPECT_LT(worst_difference(plane, input), 1e-3) << pair.name << " " << width << "x" << height;
        }
    }

    // One odd and one even filter invert nothing, in either direction.
    const auto& legall = even_pairs()[2];
    std::vector<float> plane(64);
    codec::WorkPlane<float> scratch;
    const WaveletTree tree = tree_for(8, 8);
    // A 7-tap highpass with a 2-tap lowpass is refused with -98, and so is a table holding the
    // same mixed pair.
    EXPECT_EQ(codec::wsq_decompose(plane.data(), 8, 8, tree, codec::kWsqHighpassAnalysis, 7, legall.h0.data(), 2,
                                   scratch),
              -98);
    const auto mixed = table_through_segment(legall.h0, std::vector<float>(codec::kWsqHighpassAnalysis,
                                                                           codec::kWsqHighpassAnalysis + 7));
    EXPECT_EQ(codec::wsq_reconstruct(plane.data(), 8, 8, tree, mixed, scratch), -98);
}

TEST(WaveletTrees, NodesAndSubbandsOfTheDocumentedSizes)
{
    WaveletTree tree;
    codec::QuantizationTree q;
    codec::build_wsq_trees(tree, q, 500, 400);
    // Each node or band as x, y, width, height.
    auto node = [&](int i) { return std::array<int, 4>{tree[i].x, tree[i].y, tree[i].lenx, tree[i].leny}; };
    auto band = [&](int i) { return std::array<int, 4>{q[i].x, q[i].y, q[i].lenx, q[i].leny}; };
    // 500 x 400 halves to 250 x 200 at node 1; node 19 ends at 32 x 25.
    EXPECT_EQ(node(1), (std::array<int, 4>{0, 0, 250, 200}));
    EXPECT_EQ(node(4), (std::array<int, 4>{125, 0, 125, 100}));
    EXPECT_EQ(node(19), (std::array<int, 4>{0, 0, 32, 25}));
    EXPECT_EQ(band(0), (std::array<int, 4>{0, 0, 16, 13}));
    EXPECT_EQ(band(3), (std::array<int, 4>{16, 13, 16, 12}));
    EXPECT_EQ(band(19), (std::array<int, 4>{125, 0, 31, 25}));
    EXPECT_EQ(band(51), (std::array<int, 4>{125, 100, 125, 100}));
    EXPECT_EQ(band(60), (std::array<int, 4>{250, 200, 125, 100}));
    // Counts how many subbands cover each pixel; each must be covered exactly once.
    std::vector<int> cover(500 * 400, 0);
    for (const auto& b : q)
        for (int y = b.y; y < b.y + b.leny; ++y)
            for (int x = b.x; x < b.x + b.lenx; ++x)
                ++cover[static_cast<std::size_t>(y * 500 + x)];
    EXPECT_TRUE(std::all_of(cover.begin(), cover.end(), [](int c) { return c == 1; })) << "64 subbands tile the image";

    codec::build_wsq_trees(tree, q, 545, 387);
    // Odd sizes give the larger half first at node 1: 545 splits to 273 and 387 to 194.
    EXPECT_EQ(node(1)[2], 273);
    EXPECT_EQ(node(1)[3], 194);
    // Node 4's 273 columns split 137 then 136, but node 5's 97 rows split 48 above (node 10) and
    // 49 below (node 12, starting at 97 + 48 = 145).
    EXPECT_EQ(node(4), (std::array<int, 4>{137, 0, 136, 97}));
    EXPECT_EQ(node(5), (std::array<int, 4>{0, 97, 137, 97}));
    EXPECT_EQ(node(10), (std::array<int, 4>{0, 97, 69, 48}));
    EXPECT_EQ(node(12), (std::array<int, 4>{0, 145, 69, 49}));
    EXPECT_EQ(node(19)[2], 35);
    EXPECT_EQ(node(19)[3], 25);
}

TEST(WaveletConversion, FlatImageAndClamping)
{
    const std::vector<std::uint8_t> flat(12, 200);
    std::vector<float> floats(12);
    float shift = 0, scale = 0;
    ASSERT_EQ(codec::conv_img_2_flt(floats.data(), shift, scale, flat.data(), 12), 0);
    // A flat picture gives a scale of 1 and a shift equal to the value, so every sample becomes 0.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(shift, 200.0f);
    EXPECT_TRUE(std::all_of(floats.begin(), floats.end(), [](float f) { return f == 0.0f; }));

    const float samples[4] = {-1000.0f, 1000.0f, NAN, 0.2f};
    std::uint8_t pixels[4];
    // With a shift of 100 and a scale of 1, -1000 and NaN clamp to 0, 1000 clamps to 255, and 0.2
    // lands on 100.
    codec::conv_flt_2_img(pixels, samples, 4, 1, 100.0f, 1.0f);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[3], 100);
}

// The conversion to floats in every instruction-set build against the per-sample formula, for
// counts that end inside and at the end of the vector loops.
TEST(WaveletConversion, ToFloatsInEveryBuildAsPerSample)
{
    std::mt19937 random(5);
    for (std::int32_t count : {1, 2, 15, 16, 17, 63, 64, 65, 97, 1000}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(count));
        for (auto& pixel : pixels)
            pixel = static_cast<std::uint8_t>(random() % 200 + 20);
        double sum = 0;
        for (auto pixel : pixels)
            sum += pixel;
        // Reference: the shift is the mean and the scale is the larger distance from the mean to
        // the lowest or highest pixel, over 128, or 1 when zero. Pixels 20 and 100 give a mean of
        // 60, distances of 40, and a scale of 0.3125.
        const auto shift = static_cast<float>(sum / count);
        const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end());
        const float below = shift - static_cast<float>(*low), above = static_cast<float>(*high) - shift;
        double r = (below >= above ? static_cast<double>(below) : static_cast<double>(above)) / 128.0;
        const auto scale = static_cast<float>(r == 0.0 ? 1.0 : r);
        std::vector<float> expected(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            expected[i] = (static_cast<float>(pixels[i]) - shift) / scale;
        for (int level = 0; level <= static_cast<int>(codec::wsq_simd_detected()); ++level) {
            codec::force_wsq_simd(static_cast<codec::WsqSimd>(level));
            std::vector<float> floats(pixels.size());
            float m_shift = 0, r_scale = 0;
            ASSERT_EQ(codec::conv_img_2_flt(floats.data(), m_shift, r_scale, pixels.data(), count), 0);
            // Shift, scale and every sample must match exactly, not within a tolerance.
            EXPECT_EQ(m_shift, shift) << count << " set " << level;
            EXPECT_EQ(r_scale, scale) << count << " set " << level;
            EXPECT_TRUE(floats == expected) << count << " set " << level;
        }
        // Returns to automatic choice after each count.
        codec::force_wsq_simd(std::nullopt);
    }
}

}  // namespace
