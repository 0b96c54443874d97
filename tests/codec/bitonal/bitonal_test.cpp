/*
 * Tests the bitonal conversions between packed 1-bit rows, Group 4 streams and 8-bit grey (0
 * black, 255 white). The raw Type-6 decoder keeps each row's padding pixels, while the Type-8 and
 * Group 4 decoders give exactly width pixels per row. Encoders record width, height and length in
 * shared codec state, which reset_codec_state clears together with the polarities set by
 * set_type8_polarities. The fixture resets before every test, so nothing one test sets reaches the
 * next. Reference transaction files are reached through binary_records.
 */
#include "codec/bitonal/bitonal.h"
#include "codec/codec_settings.h"

#include "tests/codec/bitonal/binary_records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

class Bitonal : public ::testing::Test {
protected:
    void SetUp() override { codec::reset_codec_state(); }
};

// The grey expected after packing: only values above 128 become white, so 128 itself is black.
Bytes thresholded(const Bytes& grey)
{
    Bytes out(grey.size());
    for (std::size_t i = 0; i < grey.size(); ++i)
        out[i] = grey[i] > 128 ? 255 : 0;
    return out;
}

// A repeating pattern that crosses the threshold often: pixel i is (i * 37) mod 256, e.g. pixel 3
// is 111 (black) and pixel 4 is 148 (white).
Bytes ramp(std::int32_t width, std::int32_t height)
{
    Bytes grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>((i * 37) % 256);
    return grey;
}

TEST_F(Bitonal, PolarityOfTheDefaultFlags)
{
    // In the default state a set bit decodes as black (0) in both decoders.
    EXPECT_EQ(codec::type6_raw_to_gray(Bytes{0x80}, 8, 1), (Bytes{0, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(codec::type8_raw_to_gray(Bytes{0x80}, 8, 1), (Bytes{0, 255, 255, 255, 255, 255, 255, 255}));
    // With these polarities the Type-8 decoder reads a set bit as white.
    codec::set_type8_polarities(0, 0, 0, 1);
    EXPECT_EQ(codec::type8_raw_to_gray(Bytes{0x80}, 8, 1), (Bytes{255, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Bitonal, RowsStartOnByteBoundaries)
{
    // Width 10: row 0 from bytes 0 and 1 (the low six bits of byte 1 are padding), row 1 from 2 and 3.
    const Bytes data{0xFF, 0x7F, 0x00, 0x80};
    // Type-6 output keeps the padding: 2 rows of 2 bytes give 2 x 16 = 32 pixels.
    const Bytes padded = codec::type6_raw_to_gray(data, 10, 2);
    ASSERT_EQ(padded.size(), 32u);
    EXPECT_EQ(Bytes(padded.begin(), padded.begin() + 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 255, 0}));
    EXPECT_EQ(Bytes(padded.begin() + 10, padded.begin() + 16), Bytes(6, 0));  // padding bits, all set
    EXPECT_EQ(Bytes(padded.begin() + 16, padded.begin() + 26), (Bytes{255, 255, 255, 255, 255, 255, 255, 255, 0, 255}));

    // Type-8 output drops the padding: 10 pixels per row, 20 in all.
    const Bytes grey = codec::type8_raw_to_gray(data, 10, 2);
    EXPECT_EQ(grey, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255}));
}

TEST_F(Bitonal, PackedDataShorterThanThePictureLeaveZeros)
{
    // One byte covers only row 0, so row 1 has no data and stays 0, not white.
    EXPECT_EQ(codec::type6_raw_to_gray(Bytes{0x00}, 8, 2), (Bytes{255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(codec::type8_raw_to_gray(Bytes{0x00}, 8, 2), (Bytes{255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    codec::set_type8_polarities(0, 0, 0, 1);
    // Missing data gives 0 under either polarity.
    EXPECT_EQ(codec::type8_raw_to_gray(Bytes{}, 3, 1), (Bytes{0, 0, 0}));
}

TEST_F(Bitonal, RawEncoderPacksThresholdedRows)
{
    const Bytes grey = ramp(10, 2);
    // The preset bytes show that the encoder replaces its output rather than appending to it: 2
    // rows of (10 + 7) / 8 = 2 bytes give 4.
    Bytes packed{9, 9};
    std::int32_t length = -1;
    ASSERT_EQ(codec::gray_to_type8_raw(grey, 10, 2, packed, length), 1);
    EXPECT_EQ(packed.size(), 4u);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(codec::get_bitonal_output_width(), 10);
    EXPECT_EQ(codec::get_bitonal_output_height(), 2);
    EXPECT_EQ(codec::get_bitonal_output_length(), 4);
    // Decoding in the same default state gives back the thresholded ramp.
    EXPECT_EQ(codec::type8_raw_to_gray(packed, 10, 2), thresholded(grey));
}

TEST_F(Bitonal, GreyOf128IsClearWithPolarity0AndSetWithPolarity1)
{
    Bytes packed;
    std::int32_t length = 0;
    codec::set_type8_polarities(0, 0, 0, 1);
    // Only the 129 is above 128, so only pixel 1's bit is set: 0x40.
    ASSERT_EQ(codec::gray_to_type8_raw(Bytes{128, 129, 128, 128, 128, 128, 128, 128}, 8, 1, packed, length), 1);
    EXPECT_EQ(packed, Bytes{0x40});
    codec::set_type8_polarities(0, 1, 0, 1);
    ASSERT_EQ(codec::gray_to_type8_raw(Bytes{128, 129, 128, 128, 128, 128, 128, 128}, 8, 1, packed, length), 1);
    // The inverted polarity flips every bit, turning 0x40 into 0xBF.
    EXPECT_EQ(packed, Bytes{0xBF});
    // Padding bits follow the polarity: 0 with polarity 0, 1 with polarity 1.
    ASSERT_EQ(codec::gray_to_type8_raw(Bytes{255, 255, 255}, 3, 1, packed, length), 1);
    // The three whites give bits 000 here, and the five padding bits are 1: 0x1F.
    EXPECT_EQ(packed, Bytes{0x1F});
}

TEST_F(Bitonal, Group4RoundTripGivesTheThresholdedPicture)
{
    // The sizes cover one pixel, a width that is not a multiple of 8, and a wide row.
    for (auto [width, height] : {std::pair{1, 1}, {10, 2}, {203, 31}, {640, 8}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Bytes grey = ramp(width, height);
        Bytes stream;
        std::int32_t length = 0;
        ASSERT_EQ(codec::gray_to_type8_g4(grey, width, height, stream, length), 1);
        EXPECT_EQ(length, static_cast<std::int32_t>(stream.size()));
        EXPECT_EQ(codec::get_bitonal_output_length(), length);
        EXPECT_EQ(codec::type8_g4_to_gray(stream, width, height), thresholded(grey));
        // Both Group 4 decoders give width pixels per row, unlike the raw Type-6 decoder.
        EXPECT_EQ(codec::type6_g4_to_gray(stream, width, height), thresholded(grey));
    }
}

TEST_F(Bitonal, Group4RowsTheStreamDoesNotReachAreWhite)
{
    Bytes stream;
    std::int32_t length = 0;
    const Bytes black(16 * 4, 0);
    ASSERT_EQ(codec::gray_to_type8_g4(black, 16, 4, stream, length), 1);
    stream.resize(3);  // the first two lines (21 and 2 bits) and part of the third
    const Bytes grey = codec::type8_g4_to_gray(stream, 16, 4);
    ASSERT_EQ(grey.size(), 64u);
    // The two complete lines decode black. Rows the data does not reach come out white (255),
    // while the raw decoders leave 0 for missing data.
    EXPECT_EQ(Bytes(grey.begin(), grey.begin() + 32), Bytes(32, 0));
    EXPECT_EQ(Bytes(grey.begin() + 32, grey.begin() + 48), Bytes(16, 255));
    EXPECT_EQ(Bytes(grey.begin() + 48, grey.end()), Bytes(16, 255));
}

// What an encoder leaves in the state (sizes, polarities) goes with the reset every test starts
// from; the info counter no encoder changes.
TEST_F(Bitonal, ResetClearsWhatAnEncoderLeft)
{
    Bytes packed;
    std::int32_t length = 0;
    codec::set_type8_polarities(0, 0, 1, 0);
    ASSERT_EQ(codec::gray_to_type8_raw(ramp(10, 2), 10, 2, packed, length), 1);
    ASSERT_EQ(codec::get_bitonal_output_length(), 4);
    // An encoder leaves the info counter at 0, so the reset cannot be what clears it.
    EXPECT_EQ(codec::get_bitonal_output_info(), 0);
    codec::reset_codec_state();
    EXPECT_EQ(codec::get_bitonal_output_width(), 0);
    EXPECT_EQ(codec::get_bitonal_output_height(), 0);
    EXPECT_EQ(codec::get_bitonal_output_length(), 0);
    EXPECT_EQ(codec::get_bitonal_output_info(), 0);
    // Packed Type-8 bits are 1 for black again.
    EXPECT_EQ(codec::type8_raw_to_gray(Bytes{0x80}, 8, 1), (Bytes{0, 255, 255, 255, 255, 255, 255, 255}));
}

TEST_F(Bitonal, AbsurdSizesAndShortGreyAreRefused)
{
    // Zero, negative and very large sizes, including a single row one pixel wider than 1 << 20.
    // Every decoder must return empty, and every encoder must return 0 with length 0.
    for (auto [width, height] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {1 << 20, 1 << 20}, {(1 << 20) + 1, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_TRUE(codec::type6_raw_to_gray(Bytes{1, 2}, width, height).empty());
        EXPECT_TRUE(codec::type8_raw_to_gray(Bytes{1, 2}, width, height).empty());
        EXPECT_TRUE(codec::type6_g4_to_gray(Bytes{0xFF}, width, height).empty());
        EXPECT_TRUE(codec::type8_g4_to_gray(Bytes{0xFF}, width, height).empty());
        Bytes out{1};
        std::int32_t length = -1;
        EXPECT_EQ(codec::gray_to_type8_raw(Bytes(16, 0), width, height, out, length), 0);
        EXPECT_EQ(length, 0);
        // A refused encode also clears out, which starts here as {1}.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(codec::gray_to_type8_g4(Bytes(16, 0), width, height, out, length), 0);
        EXPECT_EQ(length, 0);
    }
    Bytes out;
    std::int32_t length = -1;
    // 15 grey bytes are one short of 4 x 4, which is refused; the refusal leaves the recorded
    // output length at 0.
    EXPECT_EQ(codec::gray_to_type8_raw(Bytes(15, 0), 4, 4, out, length), 0);
    EXPECT_EQ(codec::gray_to_type8_g4(Bytes(15, 0), 4, 4, out, length), 0);
    EXPECT_EQ(codec::get_bitonal_output_length(), 0);
}

// Packed records of the reference files: decoded to the declared size, and packed again to the
// stored bytes.
TEST_F(Bitonal, PackedRecordsOfTheReferenceFilesRoundTrip)
{
    struct Case {
        const char* file;
        int type;
    };
    for (const Case& c : {Case{"type-5.an2", 5}, Case{"type-8-sig.an2", 8}}) {
        SCOPED_TRACE(c.file);
        // Reset for each file, since the Type-5 case changes the polarities.
        codec::reset_codec_state();
        const Bytes file = test_support::read_file(test_support::testdata_dir() / "ansi" / c.file);
        const auto records = test_support::binary_records(file);
        ASSERT_EQ(records.size(), 1u);
        const auto& record = records[0];
        ASSERT_EQ(record.type, c.type);
        ASSERT_EQ(record.compression, 0);
        const std::int32_t row_bytes = (record.width + 7) / 8;
        // The record must hold exactly (width + 7) / 8 bytes per row, so the repacked bytes can
        // match it byte for byte.
        ASSERT_EQ(static_cast<std::int64_t>(record.image.size()), std::int64_t{row_bytes} * record.height);
        const Bytes stored(record.image.begin(), record.image.end());
        Bytes packed;
        std::int32_t length = 0;
        if (c.type == 8) {
            // A Type-8 record decodes at its own width, and repacking in the default state must
            // give back the stored bytes exactly.
            const Bytes grey = codec::type8_raw_to_gray(record.image, record.width, record.height);
            ASSERT_EQ(grey.size(), static_cast<std::size_t>(record.width) * static_cast<std::size_t>(record.height));
            ASSERT_EQ(codec::gray_to_type8_raw(grey, record.width, record.height, packed, length), 1);
        } else {
            // The padded rows keep the stored padding bits; a set bit is black, so pack inverted.
            const Bytes padded = codec::type6_raw_to_gray(record.image, record.width, record.height);
            ASSERT_EQ(padded.size(), static_cast<std::size_t>(row_bytes) * 8 * static_cast<std::size_t>(record.height));
            codec::set_type8_polarities(0, 1, 0, 1);
            // Encoding at row_bytes * 8 pixels makes the padding pixels ordinary ones, so the
            // stored padding bits come back as they were.
            ASSERT_EQ(codec::gray_to_type8_raw(padded, row_bytes * 8, record.height, packed, length), 1);
        }
        EXPECT_EQ(length, static_cast<std::int32_t>(stored.size()));
        EXPECT_TRUE(packed == stored);
    }
}

TEST_F(Bitonal, FaxSignatureHoldingATiffFileFailsCleanly)
{
    const Bytes file = test_support::read_file(test_support::testdata_dir() / "ansi" / "type-8-sig-fax.an2");
    const auto records = test_support::binary_records(file);
    ASSERT_EQ(records.size(), 1u);
    // Compression 1 marks an image that holds a TIFF file rather than a bare stream, and both
    // Group 4 decoders must return empty for it.
    ASSERT_EQ(records[0].compression, 1);
    EXPECT_TRUE(codec::type8_g4_to_gray(records[0].image, records[0].width, records[0].height).empty());
    EXPECT_TRUE(codec::type6_g4_to_gray(records[0].image, records[0].width, records[0].height).empty());
}

TEST_F(Bitonal, TruncatedAndChangedPackedDataNeverOverrun)
{
    const Bytes grey = ramp(37, 11);
    Bytes packed;
    std::int32_t length = 0;
    ASSERT_EQ(codec::gray_to_type8_raw(grey, 37, 11, packed, length), 1);
    std::mt19937 random(8);
    for (std::size_t cut = 0; cut <= packed.size(); ++cut) {
        const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        // Claimed sizes around the true one as well.
        const std::int32_t width = 30 + static_cast<std::int32_t>(random() % 16);
        const std::int32_t height = 5 + static_cast<std::int32_t>(random() % 10);
        // The raw decoders always return the full claimed size, whatever the data length. The
        // Group 4 decoder may stop early, but only after whole rows.
        EXPECT_EQ(codec::type8_raw_to_gray(part, width, height).size(), static_cast<std::size_t>(width * height));
        EXPECT_EQ(codec::type6_raw_to_gray(part, width, height).size(),
                  static_cast<std::size_t>((width + 7) / 8 * 8 * height));
        EXPECT_EQ(codec::type8_g4_to_gray(part, width, height).size() % static_cast<std::size_t>(width), 0u);
    }
}

}  // namespace
