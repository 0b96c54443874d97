/*
 * Tests the WSQ encoder, the quantizer and the comment and crop helpers by encoding, decoding and
 * comparing the results. Real prints from testdata and generated pictures are encoded at rates
 * 0.75 and 2.25, decoded again, and held to size, compression and PSNR bounds. The shared helpers
 * decode, encode and psnr carry each round trip, and both helpers record a bad status without
 * stopping the test. The quantization test forces each instruction set in turn and compares every
 * index against a per-sample double-precision reference, including values placed on bin edges.
 */
#include "codec/codec_settings.h"
#include "codec/wsq/quantization.h"
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_crop.h"
#include "codec/wsq/wsq_stream.h"

#include "tests/support/test_support.h"
#include "tests/codec/wsq/wsq_stream_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Holds what wsq_decode_image writes back. The sizes stay 0 and pixels stays empty when decoding
// fails before filling them.
struct Decoded {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0, ppi = 0;
    std::optional<std::string> comment;
};

// A status other than 1 is recorded as a failure but still returns. Callers then ASSERT on width
// and height, so a failed decode stops there rather than feeding an empty image onward.
Decoded decode(const std::vector<std::uint8_t>& stream)
{
    Decoded d;
    EXPECT_EQ(codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), d.pixels, d.width,
                                      d.height, d.ppi, d.comment),
              1);
    return d;
}

// Both vectors must be the same length, since b is indexed by a's size. Identical inputs give an
// mse of 0 and an infinite result, so the synthetic test checks equality first. Example: an mse of
// 1 gives 10·log10(65025) ≈ 48.13 dB.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        squared += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = squared / static_cast<double>(a.size());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The encoder reports success as 0, unlike the decoder's 1. The resolution is always passed as 500
// ppi, and the returned length must equal the bytes actually in the stream.
std::vector<std::uint8_t> encode(const Decoded& image, double rate, const char* comment = nullptr)
{
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    EXPECT_EQ(codec::wsq_encode_image(image.pixels.data(), image.width, image.height, rate, 500, comment, stream,
                                      length),
              0);
    EXPECT_EQ(length, static_cast<std::int32_t>(stream.size()));
    return stream;
}

TEST(WsqEncoder, PrintsAtTheDefaultRateCompressTenfoldAndKeepDetail)
{
    for (int n : {1, 4, 6}) {
        const auto file = test_support::read_file(test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(n) + ".wsq"));
        const Decoded original = decode(file);
        const auto low = encode(original, 0.75);
        // Encoding the same pixels twice must give byte-identical streams.
        const auto again = encode(original, 0.75);
        EXPECT_EQ(low, again) << "same bytes on a second run";
        const auto high = encode(original, 2.25);
        const Decoded low_back = decode(low);
        const Decoded high_back = decode(high);
        ASSERT_EQ(low_back.width, original.width);
        ASSERT_EQ(low_back.height, original.height);
        EXPECT_EQ(low_back.ppi, 500);
        // One byte per 8-bit pixel, so the raw size is the pixel count.
        const double raw = static_cast<double>(original.pixels.size());
        const double low_ratio = raw / static_cast<double>(low.size());
        const double low_psnr = psnr(original.pixels, low_back.pixels);
        const double high_psnr = psnr(original.pixels, high_back.pixels);
        std::printf("fp-%d: rate 0.75 -> %zu bytes, %.2f:1, PSNR %.2f dB; rate 2.25 -> %zu bytes, %.2f:1, PSNR %.2f dB\n",
                    n, low.size(), low_ratio, low_psnr, high.size(), raw / static_cast<double>(high.size()), high_psnr);
        // At rate 0.75 each print must shrink at least tenfold and still reach 32 dB. The higher
        // rate must spend more bytes and gain quality.
        EXPECT_GE(low_ratio, 10.0);
        EXPECT_GE(low_psnr, 32.0);
        EXPECT_GT(high_psnr, low_psnr);
        EXPECT_GT(high.size(), low.size());
    }
}

TEST(WsqEncoder, WritesTheNistComTextFirst)
{
    // A 500 x 400 pattern, taken mod 251 so it varies along rows and between rows.
    std::vector<std::uint8_t> pixels(500 * 400);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 500 * 3) % 251);
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    ASSERT_EQ(codec::wsq_encode_image(pixels.data(), 500, 400, 0.75, 500, nullptr, stream, length), 0);
    // The fields are separated by newlines, and the rate is printed with six decimals.
    const std::string expected = "NIST_COM 9\nPIX_WIDTH 500\nPIX_HEIGHT 400\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\n"
                                 "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000";
    // The comment segment sits at byte offset 2: marker FF A8 first, then a big-endian length that
    // counts its own two bytes plus the text. The text itself starts at offset 6.
    ASSERT_GT(stream.size(), 6 + expected.size());
    EXPECT_EQ(stream[2], 0xFF);
    EXPECT_EQ(stream[3], 0xA8);
    EXPECT_EQ((stream[4] << 8 | stream[5]), static_cast<int>(expected.size() + 2));
    EXPECT_EQ(std::string(stream.begin() + 6, stream.begin() + 6 + static_cast<long>(expected.size())), expected);
}

// One generated picture: pixel(x, y) gives its value, which is clamped to 0..255 when the picture
// is built.
struct Synthetic {
    const char* name;
    std::int32_t width, height;
    std::function<int(int x, int y)> pixel;
    double floor_low, floor_high;  // PSNR floors in dB at rates 0.75 and 2.25
};

// Every 8-bit picture the transform takes encodes at every accepted rate, however few subbands
// are left above the variance threshold to share the rate; each decodes to its size. The floors
// are what the allocation gives: pictures with few coded subbands (ramp, smooth, tiny) come out
// the same at both rates, bounded by the 16-bit indices; in the tiniest, bands of one coefficient
// have no variance and are not coded.
TEST(WsqEncoder, SyntheticPicturesEncodeAtBothRatesAndDecodeCloseToThemselves)
{
    // The fixed seed keeps the noise identical on every run. The buffer uses a row stride of 200,
    // but only its 64 x 48 corner is read.
    std::mt19937 random(7);
    std::vector<int> noise(200 * 200);
    for (int& value : noise)
        value = static_cast<int>(random() % 256);
    const std::vector<std::uint8_t> texture = wsq_test::test_picture(64, 48);
    const Synthetic cases[] = {
        {"flat", 64, 48, [](int, int) { return 77; }, 60.0, 60.0},
        {"ramp", 97, 83, [](int x, int y) { return 40 + x + y; }, 37.0, 37.0},
        {"smooth", 97, 83,
         [](int x, int y) { return static_cast<int>(40 + x + y + 20 * std::sin(x / 5.0 + y / 7.0)); }, 50.0, 50.0},
        {"smooth large", 600, 500,
         [](int x, int y) { return static_cast<int>(128 + 60 * std::sin(x / 40.0) * std::cos(y / 55.0)); }, 55.0,
         55.0},
        {"noise", 64, 48, [&noise](int x, int y) { return noise[static_cast<std::size_t>(y * 200 + x)]; }, 11.0, 15.0},
        {"noisy texture", 64, 48, [&texture](int x, int y) { return texture[static_cast<std::size_t>(y * 64 + x)]; },
         24.0, 29.0},
        {"tiny 1x1", 1, 1, [](int, int) { return 200; }, 60.0, 60.0},
        {"tiny 3x2", 3, 2, [](int x, int y) { return 10 + 40 * x + 90 * y; }, 12.0, 12.0},
        {"tiny ramp 10x16", 10, 16, [](int x, int y) { return 60 + 4 * x + 3 * y; }, 22.0, 22.0},
        {"very wide", 3000, 4, [](int x, int y) { return (x * 7 + y * 40) % 256; }, 20.0, 25.0},
        {"very tall", 5, 2000, [](int x, int y) { return 100 + x * 20 + (y / 10) % 50; }, 18.0, 18.0},
    };
    for (const Synthetic& c : cases) {
        Decoded original;
        original.width = c.width;
        original.height = c.height;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                original.pixels.push_back(static_cast<std::uint8_t>(std::clamp(c.pixel(x, y), 0, 255)));
        // Each picture is encoded at both rates and checked against that rate's floor.
        for (const auto& [rate, floor] : {std::pair{0.75, c.floor_low}, {2.25, c.floor_high}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            std::vector<std::uint8_t> stream;
            std::int32_t length = 0;
            ASSERT_EQ(codec::wsq_encode_image(original.pixels.data(), c.width, c.height, rate, 500, nullptr, stream,
                                              length),
                      0);
            const Decoded back = decode(stream);
            ASSERT_EQ(back.width, c.width);
            ASSERT_EQ(back.height, c.height);
            // An exact round trip is scored 99 dB, because psnr would otherwise divide by a zero
            // mse.
            const double quality = back.pixels == original.pixels ? 99.0 : psnr(original.pixels, back.pixels);
            std::printf("%s %dx%d at rate %.2f: %d bytes, PSNR %.2f dB\n", c.name, c.width, c.height, rate, length,
                        quality);
            EXPECT_GE(quality, floor);
        }
    }
}

// The quantization index of one coefficient as the encoder always computed it, one sample at a
// time in double precision: the oracle of the vectorized rows.
std::int32_t reference_index(float x, float bin, float zbin)
{
    // Values inside [-zbin, zbin] map to 0. Outside it, the distance past the zero bin is divided
    // by bin in float and truncated in double, away from zero. Example: bin 2, zbin 1.2, x 5 gives
    // trunc(1.9 + 1) = 2; x exactly 1.2 gives 0.
    double value = 0.0;
    if (x > zbin)
        value = std::trunc(static_cast<double>((x - zbin) / bin) + 1.0);
    else if (x < -zbin)
        value = std::trunc(static_cast<double>((x + zbin) / bin) - 1.0);
    return static_cast<std::int32_t>(value);
}

// Forces one instruction set for the object's lifetime. The destructor passes nullopt, so an
// ASSERT that leaves the lambda early still releases the forced set.
struct ForcedSet {
    explicit ForcedSet(codec::WsqSimd set) { codec::force_wsq_simd(set); }
    ~ForcedSet() { codec::force_wsq_simd(std::nullopt); }
};

// Every shared print, whole and cut to odd sizes, transformed and quantized under every
// instruction set: each index equals the per-sample reference. A few coefficients of one band are
// then set on and around the edges of its zero bin and of other bins and quantized again.
TEST(WsqQuantization, EveryIndexEqualsThePerSampleReference)
{
    for (int n = 1; n <= 7; ++n) {
        const Decoded print =
            decode(test_support::read_file(test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(n) + ".wsq")));
        // Each window is copied from the print's top-left corner with the print's own row stride,
        // so the print must be at least 97 x 83.
        for (const auto& [width, height] : {std::pair{print.width, print.height}, {97, 83}, {33, 5}, {1, 9}}) {
            SCOPED_TRACE("fp-" + std::to_string(n) + " " + std::to_string(width) + "x" + std::to_string(height));
            std::vector<std::uint8_t> pixels;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels.push_back(print.pixels[static_cast<std::size_t>(y * print.width + x)]);
            std::vector<float> plane(pixels.size());
            codec::WorkPlane<float> scratch;
            float m_shift = 0, r_scale = 1;
            ASSERT_EQ(codec::conv_img_2_flt(plane.data(), m_shift, r_scale, pixels.data(),
                                            static_cast<std::int32_t>(pixels.size())),
                      0);
            codec::WaveletTree wavelet;
            codec::QuantizationTree subbands;
            codec::build_wsq_trees(wavelet, subbands, width, height);
            // The transform runs in place on plane, using filters of lengths 7 and 9.
            ASSERT_EQ(codec::wsq_decompose(plane.data(), width, height, wavelet, codec::kWsqHighpassAnalysis, 7,
                                           codec::kWsqLowpassAnalysis, 9, scratch),
                      0);
            codec::WsqQuantizationParams params;
            params.r = 0.75f;
            // Fills params.var for the bands. params.q and params.z are read only after
            // quantize_wsq has run on these same params.
            codec::subband_variances(params, subbands, plane.data(), width, height);
            auto check = [&](const char* what) {
                SCOPED_TRACE(what);
                // Every level from 0 up to the detected set is forced in turn, so each available
                // code path is compared.
                for (int level = 0; level <= static_cast<int>(codec::wsq_simd_detected()); ++level) {
                    const ForcedSet forced(static_cast<codec::WsqSimd>(level));
                    std::vector<std::int16_t> coefficients;
                    std::int32_t count = 0;
                    ASSERT_EQ(codec::quantize_wsq(coefficients, count, params, subbands, plane.data(), width, height),
                              0);
                    // The indices come band by band in row order, with bands whose bin is 0 left
                    // out. at walks that layout, so its final value must equal count.
                    std::int32_t at = 0, wrong = 0;
                    for (int k = 0; k < codec::kCodedSubbands; ++k) {
                        const codec::SubbandNode& band = subbands[static_cast<std::size_t>(k)];
                        if (params.q[static_cast<std::size_t>(k)] == 0.0f)
                            continue;
                        const float bin = params.q[static_cast<std::size_t>(k)];
                        // z is the full width of the zero bin, so half of it is the threshold on
                        // each side.
                        const float zbin = params.z[static_cast<std::size_t>(k)] / 2.0f;
                        for (int y = band.y; y < band.y + band.leny; ++y)
                            for (int x = band.x; x < band.x + band.lenx; ++x)
                                wrong += coefficients[static_cast<std::size_t>(at++)] !=
                                         reference_index(plane[static_cast<std::size_t>(y * width + x)], bin, zbin);
                    }
                    EXPECT_EQ(at, count);
                    EXPECT_EQ(wrong, 0) << "set " << level;
                }
            };
            check("as transformed");
            // The largest coded band's first row gets values on and next to bin edges.
            int widest = -1;
            // Picks the band with the largest lenx among those whose variance is at least 1.01. On
            // a tie, the lower index is kept.
            for (int k = 0; k < codec::kCodedSubbands; ++k)
                if (params.var[static_cast<std::size_t>(k)] >= 1.01f &&
                    (widest < 0 || subbands[static_cast<std::size_t>(k)].lenx > subbands[static_cast<std::size_t>(widest)].lenx))
                    widest = k;
            // Only the full print and the 97 x 83 window get the edge values.
            if (widest < 0 || width < 97)
                continue;
            const codec::SubbandNode& band = subbands[static_cast<std::size_t>(widest)];
            const float bin = params.q[static_cast<std::size_t>(widest)];
            const float zbin = params.z[static_cast<std::size_t>(widest)] / 2.0f;
            std::vector<float> edges;
            // For i from 0 to 3, each edge ±(zbin + i·bin) is set together with its float
            // neighbours just below and above, giving 24 values. Example: bin 2, zbin 1.2 gives
            // 1.2, 3.2, 5.2 and 7.2 on each side.
            for (float sign : {1.0f, -1.0f})
                for (int i = 0; i < 4; ++i) {
                    const float edge = sign * (zbin + static_cast<float>(i) * bin);
                    edges.insert(edges.end(), {std::nextafter(edge, -1e30f), edge, std::nextafter(edge, 1e30f)});
                }
            // Both signed zeros and the float subnormals ±1e-40 are added, 28 values in all,
            // repeated along the row.
            edges.insert(edges.end(), {0.0f, -0.0f, 1e-40f, -1e-40f});
            // Points at the first row of the chosen band, inside the transformed plane.
            float* row = plane.data() + band.y * width + band.x;
            for (int x = 0; x < band.lenx; ++x)
                row[x] = edges[static_cast<std::size_t>(x) % edges.size()];
            check("with bin edges");
        }
    }
}

}  // namespace

namespace {

TEST(WsqCrop, BoxOfTheCoefficientsDecodesToTheBoxSize)
{
    const auto pixels = wsq_test::test_picture(200, 160);
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    ASSERT_EQ(codec::wsq_encode_image(pixels.data(), 200, 160, 0.75, 500, nullptr, stream, length), 0);

    std::vector<std::uint8_t> cropped;
    std::vector<std::int16_t> coefficients;
    std::int32_t out_length = 0, crop_width = 0, crop_height = 0, width = 0, height = 0, offset = 0, header = 0;
    // The box runs from corner (40, 40) to (150, 120). Its start is lowered to a multiple of 32,
    // so the width is 150 − 32 = 118 and the height is 120 − 32 = 88.
    ASSERT_EQ(codec::wsq_cropcoeff_mem(cropped, out_length, crop_width, crop_height, 40, 40, 150, 120, width, height,
                                       stream.data(), length, coefficients, offset, header),
              0);
    EXPECT_EQ(crop_width, 150 - 32) << "the box starts at a multiple of 32";
    EXPECT_EQ(crop_height, 120 - 32);
    EXPECT_EQ(width, 200);
    // out_length can be smaller than the buffer, so the buffer is trimmed before decoding.
    cropped.resize(static_cast<std::size_t>(out_length));
    std::vector<std::uint8_t> box;
    std::int32_t box_width = 0, box_height = 0, ppi = 0;
    std::optional<std::string> comment;
    ASSERT_EQ(codec::wsq_decode_image(cropped.data(), out_length, box, box_width, box_height, ppi, comment), 1);
    EXPECT_EQ(box_width, crop_width);
    EXPECT_EQ(box_height, crop_height);

    // The earlier output buffer is passed in again. A box whose right edge lies left of its start,
    // and a box that begins past the 200-pixel width, both return 0 but report −1 for a size.
    std::vector<std::uint8_t> reused = cropped;
    std::int32_t again = 0;
    EXPECT_EQ(codec::wsq_cropcoeff_mem(reused, again, crop_width, crop_height, 10, 10, 5, 50, width, height,
                                       stream.data(), length, coefficients, offset, header),
              0);
    EXPECT_EQ(crop_width, -1) << "an empty box";
    EXPECT_EQ(codec::wsq_cropcoeff_mem(reused, again, crop_width, crop_height, 300, 10, 400, 50, width, height,
                                       stream.data(), length, coefficients, offset, header),
              0);
    EXPECT_EQ(crop_height, -1) << "a box outside the image";
}

TEST(WsqComments, AddAndDeleteCommentSegments)
{
    // i·13 wraps mod 256 when cast to a byte.
    std::vector<std::uint8_t> pixels(40 * 30);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 13);
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    // The 8-bit encode carries "operator note" as a second comment beside the NIST_COM text.
    ASSERT_EQ(codec::wsq_encode_1(stream, length, 0.75f, pixels.data(), 40, 30, 8, 500, "operator note"), 0);
    std::vector<std::uint8_t> added;
    std::int32_t added_length = 0;
    ASSERT_EQ(codec::add_comment_wsq(added, added_length, stream.data(), length, "third"), 0);
    // The comment "third" adds its 5 bytes plus 4 more: the two-byte marker and the two-byte
    // length.
    EXPECT_EQ(added_length, length + 5 + 4);
    std::vector<std::uint8_t> bare;
    std::int32_t bare_length = 0;
    // With every comment segment removed, no NIST_COM list is found, and getc_ppi_wsq reports −1
    // for this stream while the commented stream still gives 500.
    ASSERT_EQ(codec::delete_comments_wsq(bare, bare_length, added.data(), added_length), 0);
    codec::FetList list;
    ASSERT_EQ(codec::getc_nistcom_wsq(list, bare.data(), bare_length), 0);
    EXPECT_FALSE(list.has_value());
    std::int32_t ppi = 0;
    codec::getc_ppi_wsq(ppi, bare.data(), bare_length);
    EXPECT_EQ(ppi, -1);
    codec::getc_ppi_wsq(ppi, added.data(), added_length);
    EXPECT_EQ(ppi, 500);
    std::int32_t comments = 0;
    // Counts FF A8 byte pairs across the whole stream. The NIST_COM text, "operator note" and
    // "third" must make exactly 3.
    for (std::int32_t i = 0; i + 1 < added_length; ++i)
        comments += added[static_cast<std::size_t>(i)] == 0xFF && added[static_cast<std::size_t>(i) + 1] == 0xA8;
    EXPECT_EQ(comments, 3);
    std::vector<std::uint8_t> before, after;
    std::int32_t w = 0, h = 0, d = 0, p = 0, lossy = 0, e = 0, sw = 0;
    // Removing comments must leave the decoded pixels unchanged.
    ASSERT_EQ(codec::wsq_decode_mem(before, w, h, d, p, lossy, e, sw, stream.data(), length), 0);
    ASSERT_EQ(codec::wsq_decode_mem(after, w, h, d, p, lossy, e, sw, bare.data(), bare_length), 0);
    EXPECT_EQ(before, after);
}

}  // namespace
