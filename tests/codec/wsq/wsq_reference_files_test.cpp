// The shared WSQ prints against the pictures an independent decoder made of them.
#include "codec/wsq/wsq.h"

#include "tests/support/test_support.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Decodes each of the seven shared prints and compares every pixel with the PNG made by the other
// decoder. The largest difference may be one grey level. The share of exactly equal pixels is only
// printed.
TEST(WsqReferenceFiles, DecodeWithinOneGreyLevelOfTheIndependentDecoder)
{
    for (int n = 1; n <= 7; ++n) {
        const auto base = test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(n));
        const auto stream = test_support::read_file(base.string() + ".wsq");
        const QImage reference(QString::fromStdString(base.string() + ".png"));
        ASSERT_FALSE(reference.isNull()) << n;
        std::vector<std::uint8_t> pixels;
        std::int32_t width = 0, height = 0, ppi = 0;
        std::optional<std::string> comment;
        // The test counts a return of 1 as a successful decode. Any other value stops this test at
        // this print.
        ASSERT_EQ(codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), pixels, width, height,
                                          ppi, comment),
                  1)
            << n;
        ASSERT_EQ(width, reference.width()) << n;
        ASSERT_EQ(height, reference.height()) << n;
        std::int64_t equal = 0, worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // qRed reads the red channel. For a grey reference picture, that channel holds the
                // grey level.
                const int expected = qRed(reference.pixel(x, y));
                // The decoded pixels lie row after row, width bytes each. So pixel (3, 2) of a
                // 500-wide print sits at index 2 * 500 + 3 = 1003.
                const int got = pixels[static_cast<std::size_t>(y) * width + x];
                equal += expected == got;
                worst = std::max<std::int64_t>(worst, std::abs(expected - got));
            }
        }
        const double share = 100.0 * static_cast<double>(equal) / (static_cast<double>(width) * height);
        std::printf("fp-%d.wsq: %d x %d, ppi %d, %.4f%% of pixels equal, largest difference %lld\n", n, width, height,
                    ppi, share, static_cast<long long>(worst));
        EXPECT_LE(worst, 1) << n;
    }
}

}  // namespace
