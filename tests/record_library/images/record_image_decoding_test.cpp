// Every image record of the shared files decodes to the size it declares, with ppi, bit depth and
// comment as its compression gives them; small built files show each path's refusals.

#include "images_fixture.h"
#include "transaction_builder.h"

#include "codec/jpeg/jpeg2000.h"
#include "record_library/images/record_image_decoding.h"

#include <gtest/gtest.h>

namespace record_library {
namespace {

using testing_support::ByteVector;
using testing_support::fingerprintRecord;
using testing_support::signatureRecord;
using testing_support::taggedRecord;
using testing_support::transaction;

class RecordImageDecoding : public testing_support::ImagesTest {};

// Read off the files: header sizes, the WSQ streams' NIST_COM PPI, the compression of each record.
const testing_support::Expected kSharedFiles[] = {
    {"type-3.an2", 3, 0, 402, 376, -1, 8, false},                 // raw grey
    // The depth the data stores, as ImageMagick's identify names it (TrueColor 24, Grayscale 8).
    {"type-10-branded-tattoo-mark.an2", 10, 0, 640, 400, 0, 24, false},  // JPEG; Type-10 keeps no ppi
    {"type-10-branded-tattoo-mark.an2", 10, 1, 640, 400, 0, 24, false},
    {"type-17-iris.an2", 17, 0, 449, 312, -1, 8, false},          // PNG
    // The JPEG holds 243 x 208 pixels; the record's VLL says 24. The picture is the JPEG's.
    {"rec01_rec02_rec16.nst.an2", 16, 0, 243, 208, -1, 24, false},
    {"type-9-13-m1.an2", 13, 0, 800, 768, -1, 8, false},          // raw grey
    {"type-9-14-std.an2", 14, 0, 800, 768, -1, 8, false},         // raw grey
    // Refused, with a message (next tests).
    {"type-7-latent.an2", 7, 0, 0, 0, -1, 0, false},
    {"type-8-sig-fax.an2", 8, 0, 0, 0, -1, 0, false},
};

TEST_F(RecordImageDecoding, SharedFilesDecodeToTheirDeclaredSizes)
{
    checkDecodedRecords(kSharedFiles);
    for (const auto& name : sharedFiles()) {
        loadShared(name);
        decodeAllTypes();
        for (std::int32_t type : testing_support::kImageTypes)
            EXPECT_EQ(library().images_decoded[type], 1) << name << " Type-" << type;
    }
}

TEST_F(RecordImageDecoding, TiffWrappedSignatureGivesEmptyPictureAndMessage)
{
    loadShared("type-8-sig-fax.an2");
    decodeType8Images();
    EXPECT_TRUE(imageRecord(8, 0).bitmap.isNull());
    EXPECT_EQ(errors, QStringList{"Error: Type-8 record image data is a TIFF file, not CCITT Group 4 data; it cannot "
                                  "be shown."});
}

TEST_F(RecordImageDecoding, ForeignType7HeaderGivesEmptyPictureAndMessage)
{
    // Its producer wrote an 18-byte header; read as the 33-byte one, the code is a pixel byte.
    loadShared("type-7-latent.an2");
    decodeType7Images();
    EXPECT_TRUE(imageRecord(7, 0).bitmap.isNull());
    EXPECT_EQ(errors, QStringList{"Error: Type-7 record grayscale compression algorithm is unknown"});
}

TEST_F(RecordImageDecoding, RawGreyRowsAndNoEarlierWsqValues)
{
    loadBuilt(transaction({fingerprintRecord(3, 1, 3, 2, 0, {0, 128, 255, 1, 2, 3})}));
    auto& record = const_cast<ImageRecord&>(imageRecord(3, 0));
    record.ppi = 500;
    record.wsq_comment = "NIST_COM 1";
    decodeType3Images();
    ASSERT_EQ(record.bitmap.size(), QSize(3, 2));
    EXPECT_EQ(record.bitmap.pixel(1, 0), qRgb(128, 128, 128));
    EXPECT_EQ(record.bitmap.pixel(2, 1), qRgb(3, 3, 3));
    EXPECT_EQ(record.ppi, -1);
    EXPECT_EQ(record.bit_depth, 8);
    EXPECT_TRUE(record.wsq_comment.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RecordImageDecoding, RawSizesAreCheckedBeforeAllocation)
{
    loadBuilt(transaction({
        fingerprintRecord(3, 1, 3, 3, 0, {1, 2, 3, 4, 5, 6}),         // 6 bytes for 9 pixels
        fingerprintRecord(3, 2, 65535, 65535, 0, {1, 2, 3, 4}),       // 4 billion pixels
        fingerprintRecord(3, 3, 2, 1, 0, {9, 8}),                     // still decoded after both
    }));
    decodeType3Images();
    EXPECT_TRUE(imageRecord(3, 0).bitmap.isNull());
    EXPECT_TRUE(imageRecord(3, 1).bitmap.isNull());
    EXPECT_EQ(imageRecord(3, 2).bitmap.size(), QSize(2, 1));
    EXPECT_EQ(errors, (QStringList{
                          "Error: Type-3 record image data holds 6 bytes, but a picture of 3 x 3 pixels needs 9.",
                          "Error: Type-3 record image size 65535 x 65535 is not a picture that can be shown.",
                      }));
}

TEST_F(RecordImageDecoding, UnknownCodesPerType)
{
    loadBuilt(transaction({
        fingerprintRecord(4, 1, 2, 1, 7, {1, 2}),
        fingerprintRecord(4, 2, 2, 1, 0, {1, 2}),
        signatureRecord(3, 8, 1, 2, {0}),
        signatureRecord(4, 8, 1, 9, {0}),
    }));
    decodeType4Images();
    decodeType8Images();
    EXPECT_TRUE(imageRecord(4, 0).bitmap.isNull());
    EXPECT_EQ(imageRecord(4, 1).bitmap.size(), QSize(2, 1));
    EXPECT_TRUE(imageRecord(8, 0).bitmap.isNull());
    EXPECT_TRUE(imageRecord(8, 1).bitmap.isNull());
    EXPECT_EQ(errors, (QStringList{
                          "Error: Type-4 record grayscale compression algorithm is unknown",
                          "Error: Type-8 record Vectorized image data is not supported",
                          "Error: Type-8 record Unknown image data compression algorithm",
                      }));
}

// Uncompressed signatures are told by their size: packed rows, one grey byte or three RGB bytes per
// pixel. The pictures are made with Qt from known pixels; the stored bytes are never changed.
TEST_F(RecordImageDecoding, UncompressedSignaturesAreReadByTheirSize)
{
    constexpr int kWidth = 10;
    constexpr int kHeight = 3;
    QImage colour(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            colour.setPixel(x, y, x == y ? qRgb(20, 40, 160) : qRgb(255, 250, 240 - 10 * x));  // ink on paper
    const QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    auto rowsOf = [](const QImage& picture, int bytesPerPixel) {
        ByteVector bytes;
        for (int y = 0; y < picture.height(); ++y)
            bytes.insert(bytes.end(), picture.constScanLine(y), picture.constScanLine(y) + bytesPerPixel * picture.width());
        return bytes;
    };
    const ByteVector rgbBytes = rowsOf(colour, 3);  // 3 x 10 x 3 = 90
    const ByteVector greyBytes = rowsOf(grey, 1);   // 30
    const ByteVector packed = {0x80, 0, 0x80, 0, 0x80, 0};  // 16 x 3 / 8: first pixel of each row inked
    ByteVector other = packed;
    other.resize(31);                                         // none of the three sizes
    loadBuilt(transaction({signatureRecord(1, kWidth, kHeight, 0, rgbBytes), signatureRecord(2, kWidth, kHeight, 0, greyBytes),
                           signatureRecord(3, kWidth, kHeight, 0, packed), signatureRecord(4, kWidth, kHeight, 0, other)}));
    decodeType8Images();

    struct Case {
        int index;
        const QImage* expected;  // null: the 1-bit reading
        std::int32_t bit_depth;
        const ByteVector* stored;
    };
    for (const Case& c : {Case{0, &colour, 24, &rgbBytes}, Case{1, &grey, 8, &greyBytes}, Case{2, nullptr, 1, &packed},
                          Case{3, nullptr, 1, &other}}) {
        SCOPED_TRACE(c.index);
        const ImageRecord& record = imageRecord(8, c.index);
        ASSERT_EQ(record.bitmap.size(), QSize(kWidth, kHeight));
        EXPECT_EQ(record.bit_depth, c.bit_depth);
        EXPECT_EQ(record.ppi, -1);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb want = c.expected ? c.expected->pixel(x, y) : (x == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                ASSERT_EQ(record.bitmap.pixel(x, y), want) << x << "," << y;
            }
        EXPECT_EQ(ByteVector(record.image_data, record.image_data + record.image_data_length), *c.stored);
    }
    // Only the size that is none of the three keeps the warning.
    EXPECT_EQ(errors, QStringList{"Error: Type-8 byte array size larger than expected.\r\nMost probably image width or "
                                  "height should be bigger than currently set."});
}

ByteVector bytesOf(const std::string& text) { return ByteVector(text.begin(), text.end()); }

std::vector<std::pair<int, std::string>> taggedFields(const std::string& width, const std::string& height,
                                                      const std::string& code)
{
    return {{3, "1"}, {4, "SRC"}, {5, "20260101"}, {6, width}, {7, height}, {8, "1"},
            {9, "500"}, {10, "500"}, {11, code}, {12, "8"}};
}

TEST_F(RecordImageDecoding, TaggedCodesAndMissingData)
{
    const ByteVector planes = {10, 20, 30, 40, 50, 60};
    const ByteVector grey = {7, 7};
    const ByteVector not_jpeg = bytesOf("no jpeg here");
    loadBuilt(transaction({
        taggedRecord(10, "1", taggedFields("2", "1", "NONE"), &planes),
        taggedRecord(10, "2", taggedFields("2", "1", "NONE"), nullptr),  // no field 999
        taggedRecord(13, "1", taggedFields("2", "1", "none"), &grey),    // codes are case-sensitive
        taggedRecord(13, "2", taggedFields("2", "1", "JPEGB"), &not_jpeg),
        taggedRecord(13, "3", taggedFields("2", "1", "NONE"), &grey),
        taggedRecord(14, "1", taggedFields("2", "1", "WSQ"), &grey),     // "WSQ" only from Type-15 on
        taggedRecord(15, "1", taggedFields("2", "1", "NONE"), &grey),
    }));
    decodeAllTypes();
    ASSERT_EQ(imageRecord(10, 0).bitmap.size(), QSize(2, 1));
    EXPECT_EQ(imageRecord(10, 0).bitmap.pixel(0, 0), qRgb(10, 30, 50));
    EXPECT_EQ(imageRecord(10, 0).bitmap.pixel(1, 0), qRgb(20, 40, 60));
    EXPECT_TRUE(imageRecord(10, 1).bitmap.isNull());
    EXPECT_TRUE(imageRecord(13, 0).bitmap.isNull());
    EXPECT_TRUE(imageRecord(13, 1).bitmap.isNull());
    EXPECT_EQ(imageRecord(13, 1).ppi, -1);
    EXPECT_EQ(imageRecord(13, 2).bitmap.size(), QSize(2, 1));
    EXPECT_TRUE(imageRecord(14, 0).bitmap.isNull());
    EXPECT_EQ(imageRecord(15, 0).bitmap.size(), QSize(2, 1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
}

// Uncompressed Type-10 data is told by its size: w x h bytes are grey (what an uncompressed grey
// picture inserted from raw data holds), 3 x w x h the red, green and blue planes; any other count
// short of the planes is refused with the planes' message.
TEST_F(RecordImageDecoding, UncompressedType10IsReadByItsSize)
{
    const ByteVector grey = {10, 20, 30, 40, 50, 60};  // 3 x 2, row after row
    ByteVector planes(18);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(100 + i);
    const ByteVector between(7, 9);
    loadBuilt(transaction({
        taggedRecord(10, "1", taggedFields("3", "2", "NONE"), &grey),
        taggedRecord(10, "2", taggedFields("3", "2", "NONE"), &planes),
        taggedRecord(10, "3", taggedFields("3", "2", "NONE"), &between),
    }));
    decodeType10Images();
    const QImage& shownGrey = imageRecord(10, 0).bitmap;
    const QImage& shownPlanes = imageRecord(10, 1).bitmap;
    ASSERT_EQ(shownGrey.size(), QSize(3, 2));
    ASSERT_EQ(shownPlanes.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int i = y * 3 + x;
            EXPECT_EQ(shownGrey.pixel(x, y), qRgb(grey[i], grey[i], grey[i])) << x << "," << y;
            EXPECT_EQ(shownPlanes.pixel(x, y), qRgb(planes[i], planes[6 + i], planes[12 + i])) << x << "," << y;
        }
    EXPECT_TRUE(imageRecord(10, 2).bitmap.isNull());
    EXPECT_EQ(errors,
              QStringList{"Error: Type-10 record image data holds 7 bytes, but a picture of 3 x 2 pixels needs 18."});
}

// Lossless JPEG, which Qt's reader lacks, through the codec's decoder: grey 8 and 12 bits (shown
// in 8) and colour, by name and by number; the stored bytes stay as they are.
TEST_F(RecordImageDecoding, LosslessJpegRecordsShowTheirPictures)
{
    const auto fixture = [](const char* name) {
        return test_support::read_file(test_support::fixtures_dir() / "jpegl" / name);
    };
    const ByteVector grey8 = fixture("grey8-sv4.jpl");
    const ByteVector grey12 = fixture("grey12-sv4-restart.jpl");
    const ByteVector colour = fixture("rgb8-sv7.jpl");
    loadBuilt(transaction({
        taggedRecord(14, "1", taggedFields("37", "23", "JPEGL"), &grey8),
        taggedRecord(13, "2", taggedFields("41", "29", "JPEGL"), &grey12),
        taggedRecord(10, "3", taggedFields("29", "19", "JPEGL"), &colour),
        fingerprintRecord(4, 4, 37, 23, 3, grey8),
    }));
    decodeAllTypes();
    const auto source8 = fixture("grey8.pnm");
    const std::size_t header8 = source8.size() - 37 * 23;
    ASSERT_EQ(imageRecord(14, 0).bitmap.size(), QSize(37, 23));
    EXPECT_EQ(qRed(imageRecord(14, 0).bitmap.pixel(5, 3)), source8[header8 + 3 * 37 + 5]);
    EXPECT_EQ(imageRecord(4, 0).bitmap.size(), QSize(37, 23));
    const auto source12 = fixture("grey12.pnm");
    const std::size_t at12 = source12.size() - 2 * 41 * 29 + 2 * (7 * 41 + 9);
    ASSERT_EQ(imageRecord(13, 0).bitmap.size(), QSize(41, 29));
    EXPECT_EQ(qRed(imageRecord(13, 0).bitmap.pixel(9, 7)), ((source12[at12] << 8 | source12[at12 + 1]) >> 4));
    const auto source_rgb = fixture("rgb8.pnm");
    const std::size_t at_rgb = source_rgb.size() - 3 * 29 * 19 + 3 * (2 * 29 + 11);
    ASSERT_EQ(imageRecord(10, 0).bitmap.size(), QSize(29, 19));
    EXPECT_EQ(imageRecord(10, 0).bitmap.pixel(11, 2),
              qRgb(source_rgb[at_rgb], source_rgb[at_rgb + 1], source_rgb[at_rgb + 2]));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    const auto& stored = imageRecord(13, 0);
    EXPECT_EQ(ByteVector(stored.image_data, stored.image_data + stored.image_data_length), grey12);
}

TEST_F(RecordImageDecoding, Jpeg2000LeavesNoEarlierWsqValues)
{
    const ByteVector planes(3 * 4 * 2, 90);
    ByteVector stream;
    std::int32_t length = 0;
    ASSERT_EQ(codec::jpeg2000_encode_mem_at_rate(planes, 4, 2, 1.0, stream, length, "jp2"), 0);
    loadBuilt(transaction({taggedRecord(17, "1", taggedFields("4", "2", "JP2L"), &stream),
                           taggedRecord(17, "2", taggedFields("4", "2", "JP2"), &planes)}));  // not a JP2 stream
    for (std::int32_t i = 0; i < 2; ++i) {
        auto& record = const_cast<ImageRecord&>(imageRecord(17, i));
        record.ppi = 500;
        record.wsq_comment = "NIST_COM 1";
    }
    decodeType17Images();
    EXPECT_EQ(imageRecord(17, 0).bitmap.size(), QSize(4, 2));
    EXPECT_EQ(imageRecord(17, 0).bitmap.pixel(3, 1), qRgb(90, 90, 90));
    EXPECT_TRUE(imageRecord(17, 1).bitmap.isNull());
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(imageRecord(17, i).ppi, -1);
        EXPECT_TRUE(imageRecord(17, i).wsq_comment.isEmpty());
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RecordImageDecoding, FailedDecodeReplacesTheEarlierPicture)
{
    loadShared("type-10-branded-tattoo-mark.an2");
    decodeType10Images();
    ASSERT_FALSE(imageRecord(10, 0).bitmap.isNull());
    // Same objects refilled, the JPEG bytes spoiled in place: the old picture must not stay.
    auto& lib = library();
    const auto offset = imageRecord(10, 0).image_data - lib.buffer.data();
    std::fill_n(lib.buffer.begin() + offset, 64, std::uint8_t{0});
    decodeType10Images();
    EXPECT_TRUE(imageRecord(10, 0).bitmap.isNull());
    EXPECT_EQ(imageRecord(10, 1).bitmap.size(), QSize(640, 400));
}

TEST_F(RecordImageDecoding, EmptyListOnlySetsTheFlag)
{
    loadShared("type-3.an2");
    EXPECT_EQ(library().images_decoded[4], 0);
    decodeType4Images();
    EXPECT_EQ(library().images_decoded[4], 1);
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
}  // namespace record_library
