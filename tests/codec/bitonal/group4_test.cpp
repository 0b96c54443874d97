/*
 * Tests the Group 4 coder and decoder on packed 1-bit rows (1 = black, (width + 7) / 8 bytes per
 * row, padding bits 0). compress and decompress wrap g4_compress_mem and g4_decompress_mem, whose
 * length reports the bytes they produced or decoded. Hand-written bit strings fix the exact codes,
 * round trips and libtiff cross-checks cover the test pictures, and cut, flipped or invalid
 * streams show that decoding stops at the last complete line. g4_fit is checked as the strict test
 * of whether a stream holds exactly the picture's lines.
 */
#include "codec/bitonal/group4.h"

#include "tests/codec/bitonal/bilevel_pictures.h"
#include "tests/codec/bitonal/binary_records.h"
#include "tests/codec/bitonal/libtiff_group4.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits come most significant first, the order in which Group 4 codes fill bytes; e.g. {0xC0} gives
// "11000000".
std::string bits_of(const Bytes& bytes)
{
    std::string bits;
    for (auto byte : bytes)
        for (int i = 7; i >= 0; --i)
            bits += ((byte >> i) & 1) ? '1' : '0';
    return bits;
}

// The inverse of bits_of: a last partial byte is filled with 0 bits, e.g. "11" gives {0xC0}.
Bytes bytes_of(const std::string& bits)
{
    Bytes bytes((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    return bytes;
}

// EOFB, two 12-bit end-of-line codes, which ends a Group 4 stream.
const std::string kEofb = "000000000001000000000001";

Bytes compress(const Bytes& rows, std::int32_t width, std::int32_t height)
{
    Bytes out;
    std::int32_t length = -1;
    codec::g4_compress_mem(rows, width, height, out, length);
    // The reported length must match the stream actually produced.
    EXPECT_EQ(length, static_cast<std::int32_t>(out.size()));
    return out;
}

struct Decoded {
    Bytes rows;
    // Starts at -1, so a call that leaves it unset fails every length check.
    std::int32_t length = -1;
};

Decoded decompress(const Bytes& stream, std::int32_t width, std::int32_t height)
{
    Decoded decoded;
    codec::g4_decompress_mem(stream, width, height, decoded.rows, decoded.length);
    return decoded;
}

// Hand-made rows and the code bits T.6 gives them (before EOFB and padding).
struct CodedRows {
    const char* what;
    std::int32_t width;
    Bytes rows;
    std::string codes;
};

TEST(Group4, CodesHandMadeRowsWithTheModesOfT6)
{
    // The make-up code for a white run of 2560, then the terminating code for white 0.
    const std::string white2560 = "000000011111" "00110101";
    const std::vector<CodedRows> cases = {
        {"all-white page: V0 per line", 16, {0, 0, 0, 0}, "1" "1"},
        {"first pixel black: horizontal white 0, black 1, then V0", 8, {0x80}, "001" "00110101" "010" "1"},
        {"row that ends in a change: VL1 then V0", 8, {0x01}, "010" "1"},
        {"alternating pixels: horizontal pairs until b1 is near, then VL3, VL2, VL1; V0 under each change", 8,
         {0x55, 0x55},
         "001" "000111" "010" "001" "000111" "010" "0000010" "000010" "010" "1" "11111111"},
        {"black run above white: pass mode", 16, {0x0F, 0x00, 0x00, 0x0F},
         "001" "1011" "011" "1" /* row 0: white 4, black 4, then V0 */
         "0001" "001" "1011" "011" /* row 1: pass over 4..8, then white 4, black 4 */},
        {"white run of 2560 and black 10", 2600,
         [] {
             Bytes row(325, 0);
             // Bytes 320 and 321 make pixels 2560 to 2569 black: all of 0xFF, then the top two
             // bits of 0xC0.
             row[320] = 0xFF;
             row[321] = 0xC0;
             return row;
         }(),
         "001" + white2560 + "0000100" "1"},
        {"black run of 64: make-up 64 and terminating 0", 80,
         [] {
             Bytes row(10, 0xFF);
             // Pixels 0 to 7 and 72 to 79 are white, leaving one black run of 64 from pixel 8.
             row[0] = 0x00;
             row[9] = 0x00;
             return row;
         }(),
         // white 8, black 64 ("0000001111" "0000110111"), then V0 at the end of the line
         "001" "10011" "0000001111" "0000110111" "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The height follows from the row bytes, e.g. 4 bytes at width 16 are 2 rows.
        const std::int32_t height = static_cast<std::int32_t>(c.rows.size() / static_cast<std::size_t>((c.width + 7) / 8));
        const Bytes stream = compress(c.rows, c.width, height);
        const std::string expected = c.codes + kEofb;
        const std::string bits = bits_of(stream);
        // The stream is the codes, EOFB and 0 padding up to a whole byte, and nothing more.
        ASSERT_EQ(stream.size(), (expected.size() + 7) / 8);
        EXPECT_EQ(bits.substr(0, expected.size()), expected);
        EXPECT_EQ(bits.substr(expected.size()), std::string(bits.size() - expected.size(), '0'));
        const Decoded decoded = decompress(stream, c.width, height);
        EXPECT_EQ(decoded.length, static_cast<std::int32_t>(c.rows.size()));
        EXPECT_EQ(decoded.rows, c.rows);
    }
}

TEST(Group4, PaddingBitsAreIgnoredOnInputAndZeroOnOutput)
{
    // Width 12: pixels 0 to 11 are coded; the last four bits of each row are padding.
    const Bytes rows{0x80, 0x1F, 0x00, 0x0F};
    // Row 0, 0x80 0x1F, has pixels 0 and 11 black plus four set padding bits, and must come back
    // as 0x80 0x10. Row 1 holds only set padding bits and comes back 0.
    const Decoded decoded = decompress(compress(rows, 12, 2), 12, 2);
    EXPECT_EQ(decoded.length, 4);
    EXPECT_EQ(decoded.rows, (Bytes{0x80, 0x10, 0x00, 0x00}));
}

TEST(Group4, AllWhitePageIsFourBytes)
{
    const Bytes stream = compress(Bytes(4, 0), 16, 2);
    // Two V0 codes and EOFB make 26 bits, "11" then "000000000001" twice, padded to 4 bytes.
    EXPECT_EQ(stream, (Bytes{0xC0, 0x04, 0x00, 0x40}));
}

TEST(Group4, RoundTripIsExact)
{
    for (const auto& picture : test_support::bilevel_pictures()) {
        SCOPED_TRACE(picture.name);
        const Bytes stream = compress(picture.rows, picture.width, picture.height);
        ASSERT_FALSE(stream.empty());
        const Decoded decoded = decompress(stream, picture.width, picture.height);
        EXPECT_EQ(decoded.length, static_cast<std::int32_t>(picture.rows.size()));
        EXPECT_EQ(decoded.rows, picture.rows);
    }
}

TEST(Group4, StreamLongerThanTwiceThePackedSizeIsWhole)
{
    // Noise codes to more than twice its packed size; the coder's buffer must grow to hold it.
    const auto picture = test_support::bilevel_picture("noise", 1728, 40);
    const Bytes stream = compress(picture.rows, picture.width, picture.height);
    // 1728 x 40 packs to 216 x 40 = 8640 bytes, so the stream must exceed 17280 bytes.
    EXPECT_GT(stream.size(), 2 * picture.rows.size());
    EXPECT_EQ(decompress(stream, picture.width, picture.height).rows, picture.rows);
}

TEST(Group4, LibtiffDecodesOurStreamsToTheSamePixels)
{
    for (const auto& picture : test_support::bilevel_pictures()) {
        SCOPED_TRACE(picture.name);
        // libtiff stores our stream as a TIFF strip and decodes it; it must accept the stream and
        // give the same rows.
        const auto theirs = test_support::libtiff_g4_decode(compress(picture.rows, picture.width, picture.height),
                                                            picture.width, picture.height);
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(*theirs, picture.rows);
    }
}

TEST(Group4, WeDecodeLibtiffStreamsToTheSamePixels)
{
    for (const auto& picture : test_support::bilevel_pictures()) {
        SCOPED_TRACE(picture.name);
        // An empty stream means libtiff could not write the rows or read back the strip.
        const Bytes stream = test_support::libtiff_g4_encode(picture.rows, picture.width, picture.height);
        ASSERT_FALSE(stream.empty());
        const Decoded decoded = decompress(stream, picture.width, picture.height);
        EXPECT_EQ(decoded.length, static_cast<std::int32_t>(picture.rows.size()));
        EXPECT_EQ(decoded.rows, picture.rows);
    }
}

TEST(Group4, TiffInsideTheFaxSignatureDecodesLikeLibtiff)
{
    // The Group 4 signature record holds a whole TIFF file; its strip is a bare Group 4 stream.
    const Bytes file = test_support::read_file(test_support::testdata_dir() / "ansi" / "type-8-sig-fax.an2");
    const auto records = test_support::binary_records(file);
    ASSERT_EQ(records.size(), 1u);
    // The strip's compression, size and libtiff's own decode all come from the embedded TIFF, so
    // our decoder is checked against libtiff on the same bytes.
    const auto strip = test_support::libtiff_first_strip(records[0].image);
    ASSERT_TRUE(strip.has_value());
    ASSERT_EQ(strip->compression, 4);  // Group 4
    const Decoded decoded = decompress(strip->raw, strip->width, strip->height);
    EXPECT_EQ(decoded.length, static_cast<std::int32_t>(strip->rows.size()));
    EXPECT_EQ(decoded.rows, strip->rows);
}

TEST(Group4, StreamCutInTheSecondLineKeepsTheFirst)
{
    const auto picture = test_support::bilevel_picture("noise", 64, 3);
    const std::size_t row_bytes = 8;
    // The code bits of one and of two lines are the prefixes of the streams of those lines.
    const std::size_t one_line = bits_of(compress(Bytes(picture.rows.begin(), picture.rows.begin() + 8), 64, 1)).size();
    const Bytes stream = compress(picture.rows, 64, 3);
    // one_line / 8 is the byte length of a one-line stream, with its EOFB and padding. Three more
    // bytes reach into the second line without completing it for this noise.
    const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(one_line / 8 + 3));
    const Decoded decoded = decompress(cut, 64, 3);
    // Only the complete first line counts towards the length. The rows are still sized for the
    // whole picture, and the rest stay 0.
    EXPECT_EQ(decoded.length, static_cast<std::int32_t>(row_bytes));
    EXPECT_TRUE(std::equal(picture.rows.begin(), picture.rows.begin() + 8, decoded.rows.begin()));
    EXPECT_EQ(decoded.rows.size(), picture.rows.size());
    EXPECT_EQ(Bytes(decoded.rows.begin() + 8, decoded.rows.end()), Bytes(16, 0));
}

TEST(Group4, MoreLinesThanHeightStopAtHeight)
{
    const auto picture = test_support::bilevel_picture("text", 100, 4);
    // Decoding a 4-line stream as 3 lines stops after 3 rows of (100 + 7) / 8 = 13 bytes.
    const Decoded decoded = decompress(compress(picture.rows, 100, 4), 100, 3);
    EXPECT_EQ(decoded.length, 3 * 13);
    EXPECT_EQ(decoded.rows, Bytes(picture.rows.begin(), picture.rows.begin() + 3 * 13));
}

TEST(Group4, InvalidStreamsEndDecodingAtTheLastCompleteLine)
{
    struct Case {
        const char* what;
        std::string bits;
        std::int32_t lines;
    };
    // Width 8, height 3 throughout.
    const std::vector<Case> cases = {
        {"no data", "", 0},
        {"EOFB at once", kEofb, 0},
        {"uncompressed-mode extension", "0000001111", 0},
        {"lone end-of-line code", "000000000001" "1" "1" "1", 0},
        {"VR1 past the end of the first line", "011", 0},
        {"vertical left of a0", "010" "010", 0},
        {"two empty runs in horizontal mode", "010" /* a0 = 7 */ "001" "0000110111" "00110101", 0},
        {"run past the width", "001" "10011" /* white 8 */ "010" /* black 1 */, 0},
        {"white code missing from the table", "001" "00000000", 0},
        {"one good line, then a cut code", "1" "00", 1},
        {"two good lines, then a mid-line EOFB", "1" "1" "010" + kEofb, 2},
        {"all ones: three white lines", "11111111", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case decodes at width 8, height 3. The rows are always 3 bytes, and the length
        // counts only complete lines; e.g. "1" "00" completes one V0 line before the cut code.
        const Decoded decoded = decompress(bytes_of(c.bits), 8, 3);
        EXPECT_EQ(decoded.length, c.lines);
        EXPECT_EQ(decoded.rows.size(), 3u);
    }
}

// The strict check of data about to be stored as Group 4: exactly the picture's lines, then EOFB,
// the end of the data, or 0 bits to its end; and why not, with the lines decoded.
TEST(Group4, FitTellsAnExactPictureFromOneThatEndsEarlyBreaksOrHasRowsLeftOver)
{
    using Kind = codec::Group4Fit::Kind;
    // Six text rows at width 100, coded both by us and by libtiff, plus our stream with three 0
    // bytes appended.
    const auto picture = test_support::bilevel_picture("text", 100, 6);
    const Bytes ours = compress(picture.rows, 100, 6);
    const Bytes libtiff = test_support::libtiff_g4_encode(picture.rows, 100, 6);
    ASSERT_FALSE(libtiff.empty());
    Bytes padded = ours;
    padded.insert(padded.end(), 3, 0);
    struct Case {
        const char* what;
        Bytes stream;
        std::int32_t width, height;
        Kind kind;
        std::int32_t lines;
    };
    const std::vector<Case> cases = {
        {"our stream", ours, 100, 6, Kind::exact, 6},
        {"libtiff's stream", libtiff, 100, 6, Kind::exact, 6},
        {"zero bytes after EOFB", padded, 100, 6, Kind::exact, 6},
        {"lines without EOFB", bytes_of("1" "1" "1"), 8, 3, Kind::exact, 3},
        {"a line more than the height", ours, 100, 5, Kind::rows_left_over, 5},
        {"a line fewer than the height", ours, 100, 7, Kind::ends_early, 6},
        {"data ends in a line", Bytes(ours.begin(), ours.begin() + 5), 100, 6, Kind::ends_early, 2},
        {"EOFB in the middle of a line", bytes_of("1" "1" "010" + kEofb), 8, 3, Kind::ends_early, 2},
        {"a code that is none", bytes_of("1" "0000001111"), 8, 3, Kind::invalid_code, 1},
        {"no data", Bytes{}, 8, 1, Kind::ends_early, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // fit.lines counts the lines decoded before the verdict, e.g. 2 for our stream cut to 5
        // bytes.
        const codec::Group4Fit fit = codec::g4_fit(c.stream, c.width, c.height);
        EXPECT_EQ(fit.kind, c.kind);
        EXPECT_EQ(fit.lines, c.lines);
    }
}

TEST(Group4, AbsurdSizesProduceNothing)
{
    // Zero, negative and very large sizes: both the decoder and the coder must give no bytes and
    // length 0.
    for (auto [width, height] : {std::pair{0, 1}, {1, 0}, {-8, 2}, {1 << 30, 1 << 30}, {1 << 21, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Decoded decoded = decompress(Bytes{0xFF, 0xFF}, width, height);
        EXPECT_EQ(decoded.length, 0);
        EXPECT_TRUE(decoded.rows.empty());
        Bytes out{1, 2, 3};
        std::int32_t length = -1;
        // out starts non-empty to show that a refused call clears it.
        codec::g4_compress_mem(Bytes(16, 0), width, height, out, length);
        EXPECT_EQ(length, 0);
        EXPECT_TRUE(out.empty());
    }
}

TEST(Group4, CoderRefusesRowsShorterThanThePicture)
{
    Bytes out;
    std::int32_t length = -1;
    // 3 bytes are one short of 2 rows of 2 bytes at width 16.
    codec::g4_compress_mem(Bytes(3, 0), 16, 2, out, length);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(out.empty());
}

TEST(Group4, TruncatedAndChangedStreamsNeverOverrun)
{
    const auto picture = test_support::bilevel_picture("text", 203, 40);
    const Bytes stream = compress(picture.rows, picture.width, picture.height);
    // (203 + 7) / 8 bytes per row.
    const std::int32_t row_bytes = 26;
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        const Decoded decoded = decompress(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)),
                                           picture.width, picture.height);
        // Every prefix, empty included, must decode to whole rows only and never to more than the
        // picture.
        ASSERT_EQ(decoded.length % row_bytes, 0);
        ASSERT_LE(decoded.length, static_cast<std::int32_t>(picture.rows.size()));
    }
    std::mt19937 random(4);
    // 3000 trials flip 1 to 4 random bits each; the fixed seed makes any failure repeat.
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes changed = stream;
        for (int flips = 1 + trial % 4; flips > 0; --flips)
            changed[random() % changed.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        const Decoded decoded = decompress(changed, picture.width, picture.height);
        ASSERT_EQ(decoded.length % row_bytes, 0);
        ASSERT_LE(decoded.length, static_cast<std::int32_t>(picture.rows.size()));
        // The rows buffer is sized for the full picture however little decodes.
        ASSERT_EQ(decoded.rows.size(), picture.rows.size());
    }
}

}  // namespace
