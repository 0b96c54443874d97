// A frame larger than its coded data can cover is refused before the decoder sets memory aside for
// it; every stream an encoder can write, however few bytes it spends, still decodes.
#include "codec/markers/byte_stream.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_crop.h"
#include "codec/wsq/wsq_stream.h"
#include "codec/wsq/wsq_types.h"

#include "tests/codec/wsq/wsq_stream_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wsq_test::Segment;
using wsq_test::Stream;
using Bytes = std::vector<std::uint8_t>;

struct Decoded {
    std::int32_t status = 0;
    std::int32_t width = 0, height = 0;
    Bytes pixels;
};

Decoded decode(const Bytes& stream)
{
    Decoded out;
    std::int32_t ppi = 0;
    std::optional<std::string> comment;
    out.status = codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), out.pixels,
                                         out.width, out.height, ppi, comment);
    return out;
}

void set_frame_size(Stream& stream, std::uint16_t width, std::uint16_t height)
{
    auto& frame = stream.segments[stream.find(codec::kSofWsq)].content;
    frame[2] = static_cast<std::uint8_t>(height >> 8);
    frame[3] = static_cast<std::uint8_t>(height);
    frame[4] = static_cast<std::uint8_t>(width >> 8);
    frame[5] = static_cast<std::uint8_t>(width);
}

// A 32 x 32 print of our encoder (about 1 KB) whose frame header claims 8192 x 8192.
Stream small_print_claiming_large_frame()
{
    Stream stream = Stream::parse(wsq_test::encode(wsq_test::test_picture(32, 32), 32, 32));
    set_frame_size(stream, 8192, 8192);
    return stream;
}

TEST(WsqFrameCover, FrameItsDataCannotCoverIsRefusedByEveryDecode)
{
    Stream moved = small_print_claiming_large_frame();
    // Tables after the frame header count as well: the quantization table read before the first block.
    const Segment quantization = moved.segments[moved.find(codec::kDqtWsq)];
    moved.segments.erase(moved.segments.begin() + static_cast<long>(moved.find(codec::kDqtWsq)));
    moved.insert(moved.find(codec::kSofWsq) + 1, quantization);
    for (const Stream& stream : {small_print_claiming_large_frame(), moved}) {
        const Bytes bytes = stream.bytes();
        ASSERT_LT(bytes.size(), 1500u);
        const Decoded decoded = decode(bytes);
        EXPECT_EQ(decoded.status, -103);
        EXPECT_TRUE(decoded.pixels.empty());
        EXPECT_EQ(decoded.width, 0);

        std::vector<std::int16_t> coefficients;
        std::int32_t width = 0, height = 0, size_offset = 0, header_length = 0;
        double r_scale = 0, m_shift = 0;
        EXPECT_EQ(codec::wsq_dehuff_mem(coefficients, width, height, r_scale, m_shift, size_offset, header_length,
                                        bytes.data(), static_cast<std::int32_t>(bytes.size())),
                  -103);
        EXPECT_TRUE(coefficients.empty());
    }
}

// The fewest bytes a frame's coefficients fit in: one block of zero runs of 65,535 (symbol 106,
// coded in one bit, then its 16-bit count), as many as `coefficients` take, with every subband
// coded (all bins 1). The stream is legal; its picture is flat.
Bytes long_runs(std::uint16_t width, std::uint16_t height, std::int64_t coefficients)
{
    const Stream base = Stream::parse(wsq_test::encode(wsq_test::test_picture(32, 32), 32, 32));
    Stream stream;
    stream.segments.push_back(base.segments[base.find(codec::kDttWsq)]);
    Segment quantization{codec::kDqtWsq, {0, 0, 44}, {}};  // bin centre 0.44
    for (int k = 0; k < codec::kNumSubbands; ++k)
        quantization.content.insert(quantization.content.end(), {0, 0, 1, 1, 0, 12});  // Q 1, Z 1.2
    stream.segments.push_back(quantization);
    stream.segments.push_back(base.segments[base.find(codec::kSofWsq)]);
    set_frame_size(stream, width, height);
    Segment table{codec::kDhtWsq, std::vector<std::uint8_t>(17, 0), {}};
    table.content[1] = 1;  // one code of one bit...
    table.content.push_back(106);  // ...for the long zero run
    stream.segments.push_back(table);
    Segment block{codec::kSobWsq, {0}, {}};
    block.coded.resize(static_cast<std::size_t>(coefficients / 65535 + 1) * 4 + 8);
    codec::BitWriter writer(block.coded.data(), static_cast<std::int32_t>(block.coded.size()));
    for (std::int64_t left = coefficients; left > 0; left -= 65535) {
        codec::putc_bits(writer, 0, 1);
        codec::putc_bits(writer, static_cast<std::uint32_t>(std::min<std::int64_t>(left, 65535)), 16);
    }
    codec::putc_flush_bits(writer);
    EXPECT_FALSE(writer.overflow);
    block.coded.resize(static_cast<std::size_t>(writer.position - block.coded.data()));
    stream.segments.push_back(block);
    return stream.bytes();
}

// The coded data after a block header ends at the next marker; the bytes counted are those that
// carry bits, which the bound above is taken from.
TEST(WsqFrameCover, CodedDataEndsAtTheNextMarker)
{
    struct Case {
        const char* name;
        Bytes data;
        bool marker;
        std::size_t bit_bytes;
        std::size_t end;
    };
    const Case cases[] = {
        {"plain bytes", {1, 2, 3, 0xFF, 0xA1}, true, 3, 3},
        {"stuffed 0xFF", {1, 0xFF, 0x00, 2, 0xFF, 0xA1}, true, 3, 4},
        {"restart marker", {1, 0xFF, 0xB0, 2, 0xFF, 0xB7, 3, 0xFF, 0xA4}, true, 3, 7},
        {"no marker", {1, 2, 0xFF, 0x00}, false, 3, 4},
        {"0xFF last", {1, 2, 0xFF}, false, 3, 3},
        {"nothing", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        codec::ByteCursor cursor(c.data.data(), c.data.size());
        std::size_t bit_bytes = 99;
        EXPECT_EQ(codec::skip_coded_data(cursor, bit_bytes), c.marker) << c.name;
        EXPECT_EQ(bit_bytes, c.bit_bytes) << c.name;
        EXPECT_EQ(cursor.position(), c.end) << c.name;
    }
}

TEST(WsqFrameCover, BoundIsTheMostTheBytesCanCode)
{
    constexpr std::int64_t kPixels = 4096 * 4096;
    struct Case {
        const char* name;
        std::int64_t coded;
        std::int32_t status;
    } cases[] = {
        {"every coefficient coded", kPixels, 1},
        // 256 full runs in 544 bytes, the last run (of 256) left out: no code of 4,352 bits reaches
        // the frame's 16,777,216 coefficients.
        {"the last run left out", kPixels - 256, -103},
        {"one run", 65535, -103},
    };
    for (const Case& c : cases) {
        const Bytes stream = long_runs(4096, 4096, c.coded);
        const Decoded decoded = decode(stream);
        EXPECT_EQ(decoded.status, c.status) << c.name << ", " << stream.size() << " bytes";
        if (decoded.status == 1) {
            ASSERT_EQ(decoded.pixels.size(), static_cast<std::size_t>(kPixels)) << c.name;
            EXPECT_EQ(std::count(decoded.pixels.begin(), decoded.pixels.end(), decoded.pixels[0]), kPixels) << c.name;
        }
    }
}

// Our encoder at the lowest rates on large pictures that are almost all background, where zero
// runs (or subbands not coded at all) make the streams tiny: each decodes to its size.
TEST(WsqFrameCover, EncoderStreamsAtExtremeRatesDecode)
{
    struct Picture {
        const char* name;
        std::int32_t width, height;
        Bytes pixels;
    };
    std::vector<Picture> pictures;
    pictures.push_back({"blank", 2400, 1800, Bytes(2400 * 1800, 255)});
    Bytes dots(2000 * 2000, 250);
    for (std::size_t at = 0; at < dots.size(); at += 104729)
        dots[at] = 10;
    pictures.push_back({"dots", 2000, 2000, dots});
    Bytes ramp(1024 * 3000);
    for (std::size_t at = 0; at < ramp.size(); ++at)
        ramp[at] = static_cast<std::uint8_t>(100 + at / 1024 / 100);
    pictures.push_back({"slow ramp", 1024, 3000, ramp});
    for (const Picture& picture : pictures) {
        for (double rate : {0.1, 0.02, 0.005}) {
            const Bytes stream = wsq_test::encode(picture.pixels, picture.width, picture.height, rate);
            const Decoded decoded = decode(stream);
            EXPECT_EQ(decoded.status, 1) << picture.name << " at " << rate << ": " << stream.size() << " bytes";
            EXPECT_EQ(decoded.width, picture.width) << picture.name;
            EXPECT_EQ(decoded.height, picture.height) << picture.name;
        }
    }
}

}  // namespace
