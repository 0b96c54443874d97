// Pictures that need the WSQ decoder and the bitonal conversions: every WSQ and binary record of
// the shared files, WSQ pixels equal to the decoder's own, and the binary paths' polarity.

#include "images_fixture.h"
#include "transaction_builder.h"

#include "codec/wsq/wsq.h"
#include "record_library/images/picture_paths.h"

#include <gtest/gtest.h>

namespace record_library {
namespace {

using testing_support::ByteVector;
using testing_support::fingerprintRecord;
using testing_support::transaction;

class CodecPictures : public testing_support::ImagesTest {};

// Opaque RGB grey with all three channels equal to g.
QRgb grey(int g) { return qRgb(g, g, g); }

// Read off the files: header sizes, the WSQ streams' NIST_COM PPI, the compression of each record.
const testing_support::Expected kCodecFiles[] = {
    {"type-4-slaps.an2", 4, 0, 1608, 1000, 255, 8, true},         // WSQ
    {"type-4-slaps.an2", 4, 1, 412, 1000, 255, 8, true},
    {"type-4-slaps.an2", 4, 2, 392, 1000, 255, 8, true},
    {"type-4-slaps.an2", 4, 3, 1572, 1000, 500, 8, true},
    {"type-5.an2", 5, 0, 402, 376, -1, 1, false},                 // packed bits
    {"type-8-sig.an2", 8, 0, 1968, 197, -1, 1, false},            // packed bits
    {"type-13-tip-eji-wsq.an2", 13, 0, 344, 370, 255, 8, true},   // WSQ
    {"type-13-tip-eji-wsq.an2", 13, 1, 678, 1426, 255, 8, true},
    {"type-13-tip-eji-wsq.an2", 13, 2, 399, 1460, 255, 8, true},
    {"type-13-tip-eji-wsq.an2", 13, 3, 399, 1460, 255, 8, true},
    {"type-13-tip-eji-wsq.an2", 13, 4, 399, 1460, 255, 8, true},
    {"type-14-tip-eji-wsq.an2", 14, 0, 344, 370, 255, 8, true},
    {"type-14-tip-eji-wsq.an2", 14, 1, 678, 1426, 255, 8, true},
    {"type-14-tip-eji-wsq.an2", 14, 2, 399, 1460, 255, 8, true},
    {"type-14-tip-eji-wsq.an2", 14, 3, 399, 1460, 255, 8, true},
    {"type-14-tip-eji-wsq.an2", 14, 4, 399, 1460, 255, 8, true},
};

TEST_F(CodecPictures, WsqAndBinaryRecordsDecodeToTheirDeclaredSizes)
{
    // Compares each listed record against its row of the table above.
    checkDecodedRecords(kCodecFiles);
}

TEST_F(CodecPictures, WsqPicturesAreTheDecodersPixels)
{
    for (const char* name : {"type-4-slaps.an2", "type-14-tip-eji-wsq.an2"}) {
        loadShared(name);
        decodeAllTypes();
        // Character 5 is '4' in "type-4-slaps.an2" and '1' in "type-14-…", which selects type 14.
        const std::int32_t type = name[5] == '4' ? 4 : 14;
        for (std::int32_t i = 0; i < recordListCount(type); ++i) {
            const ImageRecord& record = imageRecord(type, i);
            const auto bytes = record.imageBytes();
            std::vector<std::uint8_t> pixels;
            std::int32_t width = 0, height = 0, ppi = 0;
            std::optional<std::string> comment;
            // The codec is called directly on the record's stored bytes, so its output serves as
            // the reference for the library's decoded bitmap.
            ASSERT_EQ(codec::wsq_decode_image(bytes.data(), static_cast<std::int32_t>(bytes.size()), pixels, width,
                                              height, ppi, comment),
                      1);
            ASSERT_EQ(record.bitmap.size(), QSize(width, height));
            std::int64_t differing = 0;
            for (int y = 0; y < height; ++y) {
                // Each row is read as 3 bytes per pixel. A pixel matches only when all three
                // channels equal the decoder's grey value.
                const std::uint8_t* row = record.bitmap.constScanLine(y);
                for (int x = 0; x < width; ++x) {
                    // Widening to size_t before multiplying keeps the index from overflowing int
                    // on large images.
                    const std::uint8_t g = pixels[static_cast<std::size_t>(y) * width + x];
                    differing += row[3 * x] != g || row[3 * x + 1] != g || row[3 * x + 2] != g;
                }
            }
            EXPECT_EQ(differing, 0) << name << " #" << i;
            // A stream without a comment must give an empty wsq_comment.
            EXPECT_EQ(record.wsq_comment.toStdString(), comment.value_or(""));
        }
    }
}

TEST_F(CodecPictures, BinaryFingerprintsAndSignaturesShowDarkInkOnWhite)
{
    for (auto [name, type] : {std::pair{"type-5.an2", 5}, std::pair{"type-8-sig.an2", 8}}) {
        loadShared(name);
        decodeAllTypes();
        const QImage& picture = imageRecord(type, 0).bitmap;
        ASSERT_FALSE(picture.isNull()) << name;
        std::int64_t white = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                white += picture.pixel(x, y) == grey(255);
        // More than half the pixels must be pure white. An inverted polarity would make the
        // background black and fail this check.
        EXPECT_GT(white * 2, std::int64_t{picture.width()} * picture.height()) << name;
    }
}

TEST_F(CodecPictures, BinarySizeWarningStillDecodes)
{
    // At 10 by 2, each row takes 2 bytes, so 4 bytes are expected. The first record carries 5 and
    // draws the warning; the second is exact and adds nothing, so errors holds a single message.
    loadBuilt(transaction({fingerprintRecord(5, 1, 10, 2, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                           fingerprintRecord(5, 2, 10, 2, 0, {0xFF, 0xFF, 0xFF, 0xFF})}));
    decodeType5Images();
    EXPECT_EQ(imageRecord(5, 0).bitmap.size(), QSize(10, 2));
    EXPECT_EQ(imageRecord(5, 0).bit_depth, 1);
    EXPECT_EQ(imageRecord(5, 1).bitmap.size(), QSize(10, 2));
    EXPECT_EQ(errors, QStringList{"Error: Type-5 byte array size larger than expected.\r\nMost probably image width "
                                  "or height should be bigger than currently set."});
}

// Row 0 is 0x80 0x40 and row 1 is 0x00 0xC0. A set bit is black, so the top bit of 0x80 makes
// pixel (0,0) black, the second bit of 0x40 makes x = 9 black, and 0xC0 makes x = 8 and 9 of row 1
// black.
TEST(Binary, PackedPolarityAndPadding)
{
    // Width 10: rows of 2 bytes, the last 6 bits padding.
    const ByteVector data = {0x80, 0x40, 0x00, 0xC0};
    const DecodedPicture type5 = decodeBinary(data, 10, 2, BinaryKind::type6_packed, "Type-5");
    ASSERT_EQ(type5.picture.size(), QSize(10, 2));
    EXPECT_TRUE(type5.warning.empty());
    EXPECT_TRUE(type5.error.empty());
    EXPECT_EQ(type5.bit_depth, 1);
    // Types 5 and 6: a set bit is black.
    EXPECT_EQ(type5.picture.pixel(0, 0), grey(0));
    EXPECT_EQ(type5.picture.pixel(1, 0), grey(255));
    EXPECT_EQ(type5.picture.pixel(9, 0), grey(0));
    EXPECT_EQ(type5.picture.pixel(8, 1), grey(0));
    EXPECT_EQ(type5.picture.pixel(9, 1), grey(0));
    EXPECT_EQ(type5.picture.pixel(0, 1), grey(255));

    // Type 8 the same: the NIST signatures are black ink on white.
    const DecodedPicture type8 = decodeBinary(data, 10, 2, BinaryKind::type8_packed, "Type-8");
    ASSERT_EQ(type8.picture.size(), QSize(10, 2));
    EXPECT_EQ(type8.picture.pixel(0, 0), grey(0));
    EXPECT_EQ(type8.picture.pixel(1, 0), grey(255));
}

// One byte more than the 4 that 10 by 2 needs: the warning is set but the picture is still
// produced at the declared size.
TEST(Binary, LongerDataWarnsAndStillDecodes)
{
    const ByteVector five = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const DecodedPicture longer = decodeBinary(five, 10, 2, BinaryKind::type6_packed, "Type-5");
    EXPECT_EQ(longer.warning, "Error: Type-5 byte array size larger than expected.\r\nMost probably image width or "
                              "height should be bigger than currently set.");
    EXPECT_EQ(longer.picture.size(), QSize(10, 2));
}

}  // namespace
}  // namespace record_library
