// The decoding paths on bytes made in the test: sizes checked before anything is allocated or
// read, short data refused, and the pixels where they belong.

#include "record_library/images/picture_paths.h"

#include "codec/bitonal/bitonal.h"
#include "codec/jpeg/jpeg2000.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace record_library {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Lists the pixels row after row, top row first, so a whole picture can be compared against one
// flat expected vector in a single assertion.
std::vector<QRgb> pixelsOf(const QImage& picture)
{
    std::vector<QRgb> pixels;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            pixels.push_back(picture.pixel(x, y));
    return pixels;
}

// A grey pixel as Qt stores it, with the same value in red, green and blue.
QRgb grey(int g) { return qRgb(g, g, g); }

TEST(DimensionFromText, DecimalTextOrZero)
{
    // Only plain decimal digits count. Leading zeros are accepted, as "065535" shows. An empty
    // text, a trailing letter, a sign, a leading space or the eleven-digit value all give 0.
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {"800", 800}, {"0", 0}, {"065535", 65535}, {"", 0}, {"12a", 0}, {"-5", 0}, {" 5", 0}, {"99999999999", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(dimensionFromText(text), value) << text;
}

TEST(RawGrey, PixelsRowAfterRow)
{
    // Six samples for a 3 x 2 picture: the first three are the top row and the last three the
    // bottom row, and each byte becomes one grey pixel.
    const ByteVector data = {0, 128, 255, 1, 2, 3};
    const DecodedPicture decoded = decodeRawGrey(data, 3, 2, "Type-3");
    EXPECT_TRUE(decoded.error.empty());
    ASSERT_EQ(decoded.picture.size(), QSize(3, 2));
    EXPECT_EQ(decoded.picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(pixelsOf(decoded.picture),
              (std::vector<QRgb>{grey(0), grey(128), grey(255), grey(1), grey(2), grey(3)}));
    // Raw samples carry no resolution and no comment, so ppi stays at -1 and wsq_comment stays
    // empty, while bit_depth reports the 8 bits of each sample.
    EXPECT_EQ(decoded.ppi, -1);
    EXPECT_EQ(decoded.bit_depth, 8);
    EXPECT_TRUE(decoded.wsq_comment.empty());
}

TEST(RawGrey, RefusedSizesGiveEmptyPictureAndMessage)
{
    // One six-byte buffer serves every case; std::span::first cuts it to the case's byte count, so
    // a count of 0 gives an empty span.
    const ByteVector six(6, 7);
    struct Case {
        std::int64_t width, height;
        std::size_t bytes;
        std::string message;
    };
    // Each case fails one check: too few bytes for width times height (9 or 6 needed), a zero
    // side, or a size too large. Each message names the record type passed in and the numbers
    // involved.
    const Case cases[] = {
        {3, 3, 6, "Error: Type-3 record image data holds 6 bytes, but a picture of 3 x 3 pixels needs 9."},
        {0, 2, 6, "Error: Type-3 record image size 0 x 2 is not a picture that can be shown."},
        {3, 0, 6, "Error: Type-3 record image size 3 x 0 is not a picture that can be shown."},
        // Refused before anything is allocated: 4 billion pixels.
        {65535, 65531, 6, "Error: Type-3 record image size 65535 x 65531 is not a picture that can be shown."},
        {3, 2, 0, "Error: Type-3 record image data holds 0 bytes, but a picture of 3 x 2 pixels needs 6."},
    };
    for (const auto& c : cases) {
        const DecodedPicture decoded = decodeRawGrey(std::span(six).first(c.bytes), c.width, c.height, "Type-3");
        // A refused size or count gives a null picture, not a partly filled one.
        EXPECT_TRUE(decoded.picture.isNull()) << c.width << "x" << c.height;
        EXPECT_EQ(decoded.error, c.message);
        EXPECT_EQ(decoded.ppi, -1);
    }
}

TEST(RawColourPlanes, RedGreenBluePlanes)
{
    // The data are planes, not interleaved samples: for 2 x 1 the red plane is 10, 20, the green
    // 30, 40 and the blue 50, 60, so the pixels are (10, 30, 50) and (20, 40, 60).
    const ByteVector data = {10, 20, 30, 40, 50, 60};
    const DecodedPicture decoded = decodeRawColourPlanes(data, 2, 1, "Type-10");
    ASSERT_EQ(decoded.picture.size(), QSize(2, 1));
    EXPECT_EQ(pixelsOf(decoded.picture), (std::vector<QRgb>{qRgb(10, 30, 50), qRgb(20, 40, 60)}));

    // Three planes of two pixels need 6 bytes, so cutting the data to 5 must be refused, with both
    // counts in the message.
    const DecodedPicture short_data = decodeRawColourPlanes(std::span(data).first(5), 2, 1, "Type-10");
    EXPECT_TRUE(short_data.picture.isNull());
    EXPECT_EQ(short_data.error, "Error: Type-10 record image data holds 5 bytes, but a picture of 2 x 1 pixels needs 6.");
}

TEST(Binary, ShortAndAbsurdDataRefused)
{
    const ByteVector three = {0xFF, 0xFF, 0xFF};
    // Packed one-bit rows: 10 pixels take 2 bytes per row, so 2 rows need 4 bytes and 3 bytes are
    // refused.
    const DecodedPicture shorter = decodeBinary(three, 10, 2, BinaryKind::type8_packed, "Type-8");
    EXPECT_TRUE(shorter.picture.isNull());
    EXPECT_EQ(shorter.error, "Error: Type-8 record image data holds 3 bytes, but a picture of 10 x 2 pixels needs 4.");

    // The size check comes before the Group 4 stream is looked at, so three bytes with an
    // oversized size get the size message rather than a decode failure.
    const DecodedPicture absurd = decodeBinary(three, 65535, 65535, BinaryKind::group4, "Type-6");
    EXPECT_TRUE(absurd.picture.isNull());
    EXPECT_EQ(absurd.error, "Error: Type-6 record image size 65535 x 65535 is not a picture that can be shown.");
}

// Group 4 rows go straight into the picture: it shows what the grey conversion gives for the
// same stream, for widths that end a row within a byte and for a stream that stops early (the
// rows it never reached are white).
TEST(Binary, Group4PictureIsTheGreyConversionsPicture)
{
    // A fixed seed gives the same random picture on every run; each sample is white two times in
    // three and black otherwise.
    std::mt19937 random(46);
    for (const int width : {1, 7, 8, 13, 203}) {
        const int height = 9;
        ByteVector grey(static_cast<std::size_t>(width * height));
        for (auto& sample : grey)
            sample = random() % 3 ? 255 : 0;
        ByteVector stream;
        std::int32_t length = 0;
        ASSERT_EQ(codec::gray_to_type8_g4(grey, width, height, stream, length), 1) << width;
        // Each stream is tried whole and cut to its first half. The codec's own grey conversion of
        // the same bytes is the expected picture in both cases.
        for (const std::size_t kept : {stream.size(), stream.size() / 2}) {
            const ByteVector data(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(kept));
            const ByteVector expected = codec::type8_g4_to_gray(data, width, height);
            ASSERT_EQ(expected.size(), grey.size()) << width;
            const DecodedPicture decoded = decodeBinary(data, width, height, BinaryKind::group4, "Type-8");
            ASSERT_EQ(decoded.picture.size(), QSize(width, height)) << width;
            EXPECT_EQ(decoded.picture.format(), QImage::Format_RGB888);
            std::vector<QRgb> greys;
            for (const std::uint8_t sample : expected)
                greys.push_back(qRgb(sample, sample, sample));
            EXPECT_EQ(pixelsOf(decoded.picture), greys) << width << " wide, " << kept << " bytes";
            // The Group 4 path reports a bit depth of 1 for the whole stream and for the half
            // stream alike.
            EXPECT_EQ(decoded.bit_depth, 1);
        }
    }
}

TEST(Binary, TiffWrappedGroup4IsRefused)
{
    // looksLikeTiff accepts both byte-order headers shown here but rejects the three-byte prefix.
    const ByteVector tiff = {'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
    EXPECT_TRUE(looksLikeTiff(tiff));
    EXPECT_TRUE(looksLikeTiff(ByteVector{'M', 'M', 0x00, 0x2A}));
    EXPECT_FALSE(looksLikeTiff(ByteVector{'I', 'I', 0x2A}));
    // Data that look like TIFF get a message naming TIFF, not the silent empty result of a failed
    // decode.
    const DecodedPicture decoded = decodeBinary(tiff, 200, 60, BinaryKind::group4, "Type-8");
    EXPECT_TRUE(decoded.picture.isNull());
    EXPECT_EQ(decoded.error,
              "Error: Type-8 record image data is a TIFF file, not CCITT Group 4 data; it cannot be shown.");
}

// Encodes the picture with Qt at quality 100 into memory and returns the bytes; a failed save
// counts as a test failure.
ByteVector encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 100));
    return ByteVector(bytes.begin(), bytes.end());
}

TEST(QtFormats, JpegAndPngDecodeToRgb888)
{
    // A uniform grey of 200 survives PNG exactly and lossy JPEG within one step, hence EXPECT_NEAR
    // with a tolerance of 1.
    QImage source(5, 3, QImage::Format_Grayscale8);
    source.fill(200);
    for (const char* format : {"png", "jpeg"}) {
        const DecodedPicture decoded = decodeWithQt(encoded(source, format), format);
        ASSERT_EQ(decoded.picture.size(), QSize(5, 3)) << format;
        EXPECT_EQ(decoded.picture.format(), QImage::Format_RGB888);
        EXPECT_NEAR(qRed(decoded.picture.pixel(2, 1)), 200, 1) << format;
        EXPECT_EQ(decoded.ppi, -1);
        EXPECT_EQ(decoded.bit_depth, 8) << format;  // the grey the data stores
        EXPECT_TRUE(decoded.wsq_comment.empty());
    }
}

// A record may hold a JP2 file or a bare code stream; both decode.
TEST(Jpeg2000, LosslessPlanesComeBackAsRgb)
{
    // 4 x 2 pixels, red, green and blue planes.
    ByteVector planes(3 * 8);
    // Pixel i has red 10 * i, green 100 + i and blue 255 - i. Pixel (0, 0) is therefore (0, 100,
    // 255), and pixel (3, 1), index 7, is (70, 107, 248).
    for (std::size_t i = 0; i < 8; ++i) {
        planes[i] = static_cast<std::uint8_t>(10 * i);
        planes[8 + i] = static_cast<std::uint8_t>(100 + i);
        planes[16 + i] = static_cast<std::uint8_t>(255 - i);
    }
    for (const char* format : {"jp2", "jpc"}) {
        SCOPED_TRACE(format);
        ByteVector stream;
        std::int32_t length = 0;
        // The encoder returns 0 on success; the exact pixel checks below need the round trip to
        // lose nothing.
        ASSERT_EQ(codec::jpeg2000_encode_mem_at_rate(planes, 4, 2, 1.0, stream, length, format), 0);
        const DecodedPicture decoded = decodeJpeg2000(stream);
        ASSERT_EQ(decoded.picture.size(), QSize(4, 2));
        EXPECT_EQ(decoded.picture.format(), QImage::Format_RGB888);
        EXPECT_EQ(decoded.picture.pixel(0, 0), qRgb(0, 100, 255));
        EXPECT_EQ(decoded.picture.pixel(3, 1), qRgb(70, 107, 248));
        EXPECT_EQ(decoded.ppi, -1);
        // Three 8-bit planes report 24 bits, and lastDecode() keeps the decoded JPEG 2000 size as
        // well.
        EXPECT_EQ(decoded.bit_depth, 24);
        EXPECT_EQ(lastDecode().decoded_jp2_width, 4);
        EXPECT_EQ(lastDecode().decoded_jp2_height, 2);
    }
}

TEST(FailedDecodes, GiveEmptyPictureWithoutMessage)
{
    // Ten bytes of no known format. Together with the empty inputs, every decoder must fail
    // quietly here, with no message, unlike the size checks of the raw paths.
    const ByteVector garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const DecodedPicture& decoded :
         {decodeWithQt(garbage, "jpeg"), decodeWithQt(garbage, "png"), decodeWithQt({}, "png"), decodeWsq(garbage),
          decodeWsq({}), decodeJpeg2000(garbage), decodeJpeg2000({})}) {
        EXPECT_TRUE(decoded.picture.isNull());
        EXPECT_EQ(decoded.ppi, -1);
        EXPECT_TRUE(decoded.wsq_comment.empty());
        EXPECT_TRUE(decoded.error.empty());
    }
}

}  // namespace
}  // namespace record_library
