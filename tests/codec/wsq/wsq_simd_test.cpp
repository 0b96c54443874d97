// Every instruction-set build of the WSQ transform and conversions gives the bits of the baseline
// build (which the per-sample reference in wavelet_test.cpp checks): on every shared print, decoded
// and encoded again, and on the conversion to bytes at its edges.
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Lists every WsqSimd level from 0 up to the detected one. The encode test expects baseline to
// come first, so its results are stored before any other set is compared with them.
std::vector<codec::WsqSimd> available_sets()
{
    std::vector<codec::WsqSimd> sets;
    for (int level = 0; level <= static_cast<int>(codec::wsq_simd_detected()); ++level)
        sets.push_back(static_cast<codec::WsqSimd>(level));
    return sets;
}

struct ForcedSet {
    // The constructor forces the given set. The destructor passes std::nullopt to undo the
    // forcing. Because this is a scoped object, the undo also happens when an ASSERT leaves the
    // test early.
    explicit ForcedSet(codec::WsqSimd set) { codec::force_wsq_simd(set); }
    ~ForcedSet() { codec::force_wsq_simd(std::nullopt); }
};

TEST(WsqSimd, EveryBuildDecodesAndEncodesTheSharedPrintsAlike)
{
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE("fp-" + std::to_string(n));
        const auto stream =
            test_support::read_file(test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(n) + ".wsq"));
        std::vector<std::uint8_t> baseline_pixels, baseline_stream;
        for (codec::WsqSimd set : available_sets()) {
            SCOPED_TRACE(static_cast<int>(set));
            const ForcedSet forced(set);
            std::vector<std::uint8_t> pixels;
            std::int32_t width = 0, height = 0, ppi = 0;
            std::optional<std::string> comment;
            ASSERT_EQ(codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), pixels, width,
                                              height, ppi, comment),
                      1);
            std::vector<std::uint8_t> encoded;
            std::int32_t length = 0;
            // Every set re-encodes the decoded pixels with the same fixed arguments, so the
            // streams can be compared byte for byte.
            ASSERT_EQ(codec::wsq_encode_1(encoded, length, 0.75f, pixels.data(), width, height, 8, 500, nullptr), 0);
            if (set == codec::WsqSimd::baseline) {
                baseline_pixels = pixels;
                baseline_stream = encoded;
                continue;
            }
            EXPECT_TRUE(pixels == baseline_pixels);
            EXPECT_TRUE(encoded == baseline_stream);
        }
    }
}

// Rounding, clamping and NaN at every position of the vector loops and their tails.
TEST(WsqSimd, ConversionToBytesAtItsEdges)
{
    // The edges are values just below, on and above the rounding halves, the 0 and 255 clamps,
    // huge magnitudes, NaN and both infinities.
    const float edges[] = {-1e30f, -300.0f, -0.6f, -0.5f, -0.49f, 0.0f, 0.49f, 0.5f, 1.5f, 127.5f,
                           254.49f, 254.5f, 255.0f, 300.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    // Widths 1, 9, …, 97 and heights 1, 3 and 83 give plane sizes that end at many different
    // points inside a vector step, so the loop tails are reached.
    for (int width = 1; width <= 97; width += 8) {
        for (int height : {1, 3, 83}) {
            std::vector<float> plane(static_cast<std::size_t>(width) * height);
            for (std::size_t i = 0; i < plane.size(); ++i)
                plane[i] = (edges[i % std::size(edges)] - 128.0f) / 2.0f;
            std::vector<std::uint8_t> expected(plane.size());
            for (std::size_t i = 0; i < plane.size(); ++i) {
                // The expected byte comes from adding 0.5, clamping to 0..255 and truncating. So
                // 254.49 gives 254 and 254.5 gives 255. NaN fails the >= test and becomes 0.
                float t = plane[i] * 2.0f + 128.0f + 0.5f;
                t = t >= 0.0f ? t : 0.0f;
                t = t > 255.0f ? 255.0f : t;
                expected[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(t));
            }
            for (codec::WsqSimd set : available_sets()) {
                const ForcedSet forced(set);
                std::vector<std::uint8_t> bytes(plane.size());
                codec::conv_flt_2_img(bytes.data(), plane.data(), width, height, 128.0f, 2.0f);
                EXPECT_TRUE(bytes == expected) << width << "x" << height << " set " << static_cast<int>(set);
            }
        }
    }
}

}  // namespace
