/*
 * Tests the WSQ decoder on streams it must accept and on streams it must refuse, and tests the
 * encoder on input it must refuse. Most tests start from the fixture's 97 x 83 stream, which is
 * built anew for each test, together with a Stream copy of it split into segments. A case edits a
 * copy of those segments, joins them with bytes() and decodes the result through decode().
 * Accepted variants must give exactly the pixels of the plain decode; refused ones must give a
 * named negative code and no pixels. Further tests cover the header-only read, reusing decoder
 * state across pictures, tiny and flat pictures, and a stream built step by step with an
 * even-length 2/6 filter pair.
 */
#include "codec/markers/byte_stream.h"
#include "codec/codec_settings.h"
#include "codec/wsq/quantization.h"
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_encoder.h"
#include "codec/wsq/wsq_stream.h"

#include "tests/support/test_support.h"
#include "tests/codec/wsq/wsq_stream_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using wsq_test::Segment;
using wsq_test::Stream;

// Every output of one decode. Width, height and ppi start at -7, so any output a call leaves
// unwritten stays visibly -7 in a failed expectation.
struct Decoded {
    std::int32_t status = 0;
    std::vector<std::uint8_t> pixels;
    std::int32_t width = -7, height = -7, ppi = -7;
    std::optional<std::string> comment;
};

// Decodes through the entry point that takes no state argument; the stream's size is narrowed to
// 32 bits.
Decoded decode(const std::vector<std::uint8_t>& stream)
{
    Decoded d;
    d.status = codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), d.pixels, d.width,
                                       d.height, d.ppi, d.comment);
    return d;
}

class WsqStreamFeatures : public ::testing::Test {
protected:
    static constexpr std::int32_t kWidth = 97, kHeight = 83;  // odd sides take every halving rule
    std::vector<std::uint8_t> plain = wsq_test::encode(wsq_test::test_picture(kWidth, kHeight), kWidth, kHeight);
    // gtest builds both members anew for each test, so an edit to a copy can never leak into
    // another test.
    Stream parsed = Stream::parse(plain);
};

TEST_F(WsqStreamFeatures, StreamsOfOtherEncodersDecodeToTheSamePixels)
{
    // The plain stream's decode is the reference: every accepted variant below must give these
    // pixels byte for byte. This decode reports 500 ppi.
    const Decoded reference = decode(plain);
    ASSERT_EQ(reference.status, 1);
    ASSERT_EQ(reference.ppi, 500);

    // Each case names a variant, edits a copy of the parsed stream, and gives the ppi expected
    // back: -1 where no comment carries a usable PPI entry.
    struct Case {
        const char* name;
        std::function<void(Stream&)> change;
        std::int32_t ppi;
    } cases[] = {
        {"comments between the blocks and after the last",
         [](Stream& s) {
             // find(marker, k) takes the k-th occurrence counting from 0, so index 1 is the second
             // block. Each insert lands before the found segment, and find runs again for each
             // insert because earlier inserts shift the indices.
             s.insert(s.find(codec::kSobWsq, 1), wsq_test::comment("before block 2"));
             s.insert(s.find(codec::kSobWsq, 2), wsq_test::comment("before block 3"));
             // Inserting at segments.size() appends after every parsed segment.
             s.insert(s.segments.size(), wsq_test::comment("after block 3"));
             s.insert(s.find(codec::kDhtWsq), wsq_test::comment("after the frame"));
         },
         500},
        {"no comment at all",
         [](Stream& s) { std::erase_if(s.segments, [](const Segment& g) { return g.marker == codec::kComWsq; }); }, -1},
        {"an empty comment", [](Stream& s) { s.insert(0, wsq_test::comment("")); }, 500},
        {"NIST_COM without PPI",
         [](Stream& s) { s.segments[s.find(codec::kComWsq)] = wsq_test::comment("NIST_COM 2\nPIX_WIDTH 97"); }, -1},
        {"NIST_COM with misspelt names",
         [](Stream& s) {
             // The names must match exactly, so PPi and PIX_WIDHT count as absent and ppi comes
             // back -1.
             s.segments[s.find(codec::kComWsq)] = wsq_test::comment("NIST_COM 3\nPPi 500\nPIX_WIDHT 97");
         },
         -1},
        {"NIST_COM with a PPI entry without a value",
         [](Stream& s) { s.segments[s.find(codec::kComWsq)] = wsq_test::comment("NIST_COM 2\nPPI"); }, -1},
        {"restart markers every 7 symbols", [](Stream& s) { s = wsq_test::with_restart_markers(s, 7); }, 500},
        {"restart markers every symbol", [](Stream& s) { s = wsq_test::with_restart_markers(s, 1); }, 500},
        {"one Huffman slot redefined between blocks",
         [](Stream& s) {
             // The second Huffman table is given id 0, and blocks 2 and 3 are told to use slot 0,
             // so slot 0 is redefined after block 1. Identical pixels show that each block takes
             // the definition in force at its own header.
             s.segments[s.find(codec::kDhtWsq, 1)].content[0] = 0;
             s.segments[s.find(codec::kSobWsq, 1)].content[0] = 0;
             s.segments[s.find(codec::kSobWsq, 2)].content[0] = 0;
         },
         500},
        {"both Huffman tables in one segment before the first block",
         [](Stream& s) {
             // The first table's segment gets the second's bytes appended, giving two definitions
             // back to back. The second segment lies later in the list, so erasing it leaves the
             // first one's index unchanged for the replacement.
             const std::size_t second = s.find(codec::kDhtWsq, 1);
             Segment both = s.segments[s.find(codec::kDhtWsq)];
             both.content.insert(both.content.end(), s.segments[second].content.begin(),
                                 s.segments[second].content.end());
             s.segments.erase(s.segments.begin() + static_cast<long>(second));
             s.segments[s.find(codec::kDhtWsq)] = both;
         },
         500},
        {"transform and quantization tables repeated between blocks and reordered",
         [](Stream& s) {
             // Copies are taken before any insert. The duplicates go before blocks 2 and 3; the
             // swap then exchanges the two originals, which are still the first occurrences, so
             // the quantization table ends up ahead of the transform table.
             const Segment transform = s.segments[s.find(codec::kDttWsq)];
             const Segment quantization = s.segments[s.find(codec::kDqtWsq)];
             s.insert(s.find(codec::kSobWsq, 1), quantization);
             s.insert(s.find(codec::kSobWsq, 2), transform);
             std::swap(s.segments[s.find(codec::kDttWsq)], s.segments[s.find(codec::kDqtWsq)]);
         },
         500},
        {"the quantization table only between the first and the second block",
         [](Stream& s) {
             // The table is taken from before block 1 and put before block 2, yet the case expects
             // the same pixels, so a table that arrives after a block's data must still serve that
             // block.
             const std::size_t table = s.find(codec::kDqtWsq);
             const Segment moved = s.segments[table];
             s.segments.erase(s.segments.begin() + static_cast<long>(table));
             s.insert(s.find(codec::kSobWsq, 1), moved);
         },
         500},
        {"another quantization table before the first block, the picture's own before the second",
         [](Stream& s) {
             // The last table stands for every block: a bin width changed before the first block
             // (still not zero, so the same subbands are coded) must not reach the picture.
             const std::size_t table = s.find(codec::kDqtWsq);
             // The unchanged table is copied before block 2 first. That insert lies after the
             // original, so the original's index stays valid for the two byte writes.
             s.insert(s.find(codec::kSobWsq, 1), s.segments[table]);
             s.segments[table].content[4] = 0x30;
             s.segments[table].content[5] = 0x39;
         },
         500},
        {"the Huffman table of block 1 before the frame header",
         [](Stream& s) {
             const std::size_t table = s.find(codec::kDhtWsq);
             const Segment moved = s.segments[table];
             s.segments.erase(s.segments.begin() + static_cast<long>(table));
             // Because the insert comes after the erase, find(kSofWsq) searches the shortened
             // list.
             s.insert(s.find(codec::kSofWsq), moved);
         },
         500},
    };
    for (const auto& test : cases) {
        // Every case starts from an untouched copy of the parsed stream.
        Stream changed = parsed;
        test.change(changed);
        const Decoded got = decode(changed.bytes());
        ASSERT_EQ(got.status, 1) << test.name;
        EXPECT_EQ(got.width, kWidth) << test.name;
        EXPECT_EQ(got.height, kHeight) << test.name;
        EXPECT_EQ(got.ppi, test.ppi) << test.name;
        // The vectors are compared with == inside EXPECT_TRUE, so a failure prints the case name
        // rather than two whole pixel vectors.
        EXPECT_TRUE(got.pixels == reference.pixels) << test.name;
    }
}

TEST_F(WsqStreamFeatures, CommentIsTheLastBeforeTheFirstBlockAndNeverAnEarlierImages)
{
    Stream two = parsed;
    // Comments go before the frame header, directly before the first block and before the second
    // block. The one directly before block 1 is the last one ahead of it, so it is the comment
    // reported; the later one is ignored.
    two.insert(two.find(codec::kSofWsq), wsq_test::comment("first"));
    two.insert(two.find(codec::kSobWsq), wsq_test::comment("second"));
    two.insert(two.find(codec::kSobWsq, 1), wsq_test::comment("inside"));
    const Decoded got = decode(two.bytes());
    ASSERT_EQ(got.status, 1);
    EXPECT_EQ(got.comment, "second");

    Stream none = parsed;
    std::erase_if(none.segments, [](const Segment& g) { return g.marker == codec::kComWsq; });
    const auto bytes = none.bytes();
    // again starts as a copy of the earlier result, comment "second" included. The check therefore
    // shows that decoding a stream without comments clears a value left in the output.
    Decoded again = got;
    again.status = codec::wsq_decode_image(bytes.data(), static_cast<std::int32_t>(bytes.size()), again.pixels,
                                           again.width, again.height, again.ppi, again.comment);
    EXPECT_EQ(again.status, 1);
    EXPECT_FALSE(again.comment.has_value());
}

TEST_F(WsqStreamFeatures, FailedDecodeClearsEveryOutput)
{
    // d holds the outputs of a full successful decode. The 40-byte prefix must fail and reset
    // every one of them: no pixels, zero size, ppi -1 and no comment.
    Decoded d = decode(plain);
    std::vector<std::uint8_t> broken(plain.begin(), plain.begin() + 40);
    d.status = codec::wsq_decode_image(broken.data(), static_cast<std::int32_t>(broken.size()), d.pixels, d.width,
                                       d.height, d.ppi, d.comment);
    EXPECT_LT(d.status, 0);
    EXPECT_TRUE(d.pixels.empty());
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    EXPECT_EQ(d.ppi, -1);
    EXPECT_FALSE(d.comment.has_value());
}

TEST_F(WsqStreamFeatures, DecoderReportsFrameNumbersAndDecodesTwiceAlike)
{
    // Settings are reset before decoding, so the encoder number read afterwards can only come from
    // these decodes; for the plain stream it must be 2.
    codec::reset_codec_state();
    const Decoded first = decode(plain);
    const Decoded second = decode(plain);
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(codec::codec_settings().last_wsq_encoder_number, 2);
    EXPECT_EQ(codec::get_wsq_software_number(), codec::kWsqSoftwareNumber);
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0, depth = 0, ppi = 0, lossy = 0, encoder = 0, software = 0;
    // This entry point returns 0 on success rather than 1. It takes the outputs first and the data
    // last, and it also reports depth, lossiness and encoder number.
    ASSERT_EQ(codec::wsq_decode_mem(pixels, width, height, depth, ppi, lossy, encoder, software, plain.data(),
                                    static_cast<std::int32_t>(plain.size())),
              0);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(lossy, 1);
    EXPECT_EQ(encoder, 2);
}

// Work planes and a pixel vector that a larger picture left behind (not zeroed, larger than needed)
// give exactly the bytes of a fresh decode.
TEST_F(WsqStreamFeatures, DecodeAfterALargerPictureGivesTheBytesOfAFreshOne)
{
    constexpr std::int32_t kLargerWidth = 211, kLargerHeight = 157;
    // The larger picture is decoded first, so the state's planes and the pixel vector hold its
    // leftovers (211 x 157 = 33127 bytes) before the smaller picture is decoded into them.
    const auto larger = wsq_test::encode(wsq_test::test_picture(kLargerWidth, kLargerHeight), kLargerWidth,
                                         kLargerHeight);
    const Decoded fresh = decode(plain);
    ASSERT_EQ(fresh.status, 1);
    // state and facts persist across both calls; only the second decode into them is compared with
    // the stateless fresh decode.
    codec::WsqDecoderState state;
    codec::WsqDecodeFacts facts;
    Decoded reused;
    ASSERT_EQ(codec::wsq_decode_image(state, facts, larger.data(), static_cast<std::int32_t>(larger.size()),
                                      reused.pixels, reused.width, reused.height, reused.ppi, reused.comment),
              1);
    // Confirms that the vector really holds the larger picture before reuse, so the check below
    // tests a shrink.
    ASSERT_EQ(reused.pixels.size(), std::size_t{kLargerWidth} * kLargerHeight);
    ASSERT_EQ(codec::wsq_decode_image(state, facts, plain.data(), static_cast<std::int32_t>(plain.size()),
                                      reused.pixels, reused.width, reused.height, reused.ppi, reused.comment),
              1);
    EXPECT_EQ(reused.width, kWidth);
    // Equal vectors also prove the size shrank to 97 x 83 = 8051, with none of the larger
    // picture's bytes left at the end.
    EXPECT_EQ(reused.pixels, fresh.pixels);
}

TEST_F(WsqStreamFeatures, ReadInfoGivesTheSizeFromTheHeadersAlone)
{
    std::int32_t width = 0, height = 0, ppi = 0;
    std::optional<std::string> comment;
    ASSERT_EQ(codec::wsq_read_info(plain.data(), static_cast<std::int32_t>(plain.size()), width, height, ppi, comment), 1);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // From the headers alone ppi is -1 for this stream, while a full decode of the same bytes
    // reports 500.
    EXPECT_EQ(ppi, -1);
    ASSERT_TRUE(comment.has_value());
    // rfind with start 0 can only match at position 0, so this checks that the comment begins with
    // NIST_COM.
    EXPECT_EQ(comment->rfind("NIST_COM", 0), 0u);

    const std::size_t frame = parsed.find(codec::kSofWsq);
    Stream cut = parsed;
    // Keeps only the segments ahead of the frame header. bytes() ends the stream with a 2-byte
    // marker, which is then dropped.
    cut.segments.resize(frame);
    auto bytes = cut.bytes();
    bytes.resize(bytes.size() - 2);  // no EOI either: the data just stops before SOF
    EXPECT_LT(codec::wsq_read_info(bytes.data(), static_cast<std::int32_t>(bytes.size()), width, height, ppi, comment), 0);
    // A failed header read zeroes width and height instead of leaving the earlier 97 x 83.
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// Streams that must be refused, each with the code that names its fault.
TEST_F(WsqStreamFeatures, CraftedBadStreamsGiveTheirCodes)
{
    // Writes one byte of the frame header's content. The cases use bytes 2 and 3 for the height
    // and bytes 4 and 5 for the width, high byte first, so 0x80 then 0 at byte 4 gives width
    // 32768.
    auto set_frame = [](Stream& s, int offset, std::uint8_t value) { s.segments[s.find(codec::kSofWsq)].content[offset] = value; };
    // Returns a reference to the first Huffman table segment, so each case edits it in place.
    auto dht = [](Stream& s) -> Segment& { return s.segments[s.find(codec::kDhtWsq)]; };
    struct Case {
        const char* name;
        std::function<void(Stream&)> change;
        std::int32_t code;
    } cases[] = {
        {"zero width", [&](Stream& s) { set_frame(s, 4, 0), set_frame(s, 5, 0); }, -103},
        {"zero height", [&](Stream& s) { set_frame(s, 2, 0), set_frame(s, 3, 0); }, -103},
        {"width past the subband tree", [&](Stream& s) { set_frame(s, 4, 0x80), set_frame(s, 5, 0); }, -103},
        {"gigapixel frame", [&](Stream& s) { set_frame(s, 2, 0x7F), set_frame(s, 4, 0x7F); }, -103},
        {"short frame header", [](Stream& s) { s.segments[s.find(codec::kSofWsq)].content.pop_back(); }, -100},
        {"overlong frame header", [](Stream& s) { s.segments[s.find(codec::kSofWsq)].content.push_back(0); }, -100},
        {"short quantization table", [](Stream& s) { s.segments[s.find(codec::kDqtWsq)].content.resize(300); }, -100},
        {"transform table length off",
         [](Stream& s) { s.segments[s.find(codec::kDttWsq)].content.push_back(0); }, -100},
        {"empty filter", [](Stream& s) { s.segments[s.find(codec::kDttWsq)].content[0] = 0; }, -104},
        {"Huffman table id 8", [&](Stream& s) { dht(s).content[0] = 8; }, -101},
        {"oversubscribed Huffman table",
         [&](Stream& s) { dht(s).content = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 180, 181, 182}; }, -102},
        {"Huffman counts past 257 values",
         [&](Stream& s) {
             // Count bytes for code lengths 9 to 16 are set to 255 each: 8 x 255 = 2040 values
             // claimed, far past the 257 a table may hold.
             for (int i = 9; i <= 16; ++i)
                 dht(s).content[i] = 255;
         },
         -4},
        {"Huffman values past the segment", [&](Stream& s) { dht(s).content.resize(20); }, -100},
        {"one id twice in one segment",
         [&](Stream& s) {
             // The table's bytes are appended after themselves, so the segment defines the same id
             // twice.
             Segment& table = dht(s);
             const auto copy = table.content;
             table.content.insert(table.content.end(), copy.begin(), copy.end());
         },
         -2},
        {"block naming an undefined slot", [](Stream& s) { s.segments[s.find(codec::kSobWsq, 2)].content[0] = 2; }, -51},
        {"block naming slot 9", [](Stream& s) { s.segments[s.find(codec::kSobWsq)].content[0] = 9; }, -51},
        {"short block header", [](Stream& s) { s.segments[s.find(codec::kSobWsq)].content.clear(); }, -100},
        {"second frame header",
         [](Stream& s) { s.insert(s.find(codec::kSobWsq, 1), s.segments[s.find(codec::kSofWsq)]); }, -90},
        {"no quantization table", [](Stream& s) { s.segments.erase(s.segments.begin() + static_cast<long>(s.find(codec::kDqtWsq))); }, -92},
        {"no transform table", [](Stream& s) { s.segments.erase(s.segments.begin() + static_cast<long>(s.find(codec::kDttWsq))); }, -95},
        {"an odd and an even filter, which invert nothing",
         [](Stream& s) {
             // 9 and 6 taps: the highpass loses its last record.
             Segment& table = s.segments[s.find(codec::kDttWsq)];
             // Byte 1 holds the highpass length (byte 0, zeroed, gives the empty-filter code).
             // Dropping the last 6 bytes keeps the segment consistent with 6 taps, so the odd-even
             // mismatch is the only fault left to report.
             table.content[1] = 6;
             table.content.erase(table.content.end() - 6, table.content.end());
         },
         -98},
        {"end of image before the frame",
         [](Stream& s) { s.segments.resize(s.find(codec::kSofWsq)); }, -89},
        {"invalid symbol in the coded data",
         [&](Stream& s) {
             // A table of one 1-bit code for symbol 0, which no encoder may send.
             Segment& table = dht(s);
             // Byte 0 is the id, bytes 1 to 16 count the codes of each length, and one value per
             // code follows. Here there is a single 1-bit code for symbol 0, and the block holds
             // one zero byte, so the first code read is that symbol.
             table.content.assign(17 + 1, 0);
             table.content[1] = 1;
             table.content[17] = 0;
             s.segments[s.find(codec::kSobWsq)].coded = {0x00};
         },
         -52},
        {"bits matching no code",
         [&](Stream& s) {
             Segment& table = dht(s);
             table.content.assign(17 + 1, 0);
             table.content[1] = 1;
             table.content[17] = 1;
             // The only code is the bit 0, for symbol 1. 0x7F begins with a 0, which decodes
             // symbol 1, and then a 1, which matches nothing.
             s.segments[s.find(codec::kSobWsq)].coded = {0x7F, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
         },
         -107},
        {"zero run past the block",
         [&](Stream& s) {
             Segment& table = dht(s);
             table.content.assign(17 + 1, 0);
             table.content[1] = 1;
             // The 16 bits read after the 1-bit code start with 15 ones, so the run is at least
             // 32768 zeros. That is more than the 8051 coefficients of the whole picture.
             table.content[17] = 106;  // a 16-bit run
             s.segments[s.find(codec::kSobWsq)].coded = {0x7F, 0xFF, 0x00, 0x80};
         },
         -51},
        {"marker inside an escape value",
         [&](Stream& s) {
             Segment& table = dht(s);
             table.content.assign(17 + 1, 0);
             table.content[1] = 1;
             // Symbol 103 needs 16 more bits, but the zero byte has only 7 left after its 1-bit
             // code, so the read runs into the marker that follows the block.
             table.content[17] = 103;  // a 16-bit coefficient
             s.segments[s.find(codec::kSobWsq)].coded = {0x00};
         },
         -41},
    };
    for (const auto& test : cases) {
        Stream changed = parsed;
        test.change(changed);
        const Decoded got = decode(changed.bytes());
        // Each refused stream must give exactly its code and leave the pixels empty.
        EXPECT_EQ(got.status, test.code) << test.name;
        EXPECT_TRUE(got.pixels.empty()) << test.name;
    }

    // Bytes that are not a stream of segments at all.
    struct Raw {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t code;
    } raw[] = {
        {"empty", {}, -40},
        {"one byte", {0xFF}, -40},
        {"not SOI", {0x12, 0x34, 0xFF, 0xA1}, -88},
        {"SOI then EOI", {0xFF, 0xA0, 0xFF, 0xA1}, -89},
        {"comment length 1", {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x01, 0xFF, 0xA1}, -2},
        {"comment past the end", {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x09, 0x41}, -40},
        {"restart interval of the wrong length", {0xFF, 0xA0, 0xFF, 0xA7, 0x00, 0x05, 0, 1, 0}, -100},
    };
    // Raw bytes go straight to the decoder without parsing, for faults below the segment level:
    // too few bytes for a marker, no SOI at the start, no frame, or segment lengths that do not
    // fit.
    for (const auto& test : raw)
        EXPECT_EQ(decode(test.bytes).status, test.code) << test.name;
}

TEST(WsqSmallImages, EverySizeUpToTwentyRoundTripsIncludingLinesOfOneSample)
{
    // Widths 1 to 20 against six heights give 120 pictures, including lines one sample wide or one
    // sample high.
    for (std::int32_t width = 1; width <= 20; ++width) {
        for (std::int32_t height : {1, 2, 3, 7, 16, 17}) {
            // Smooth, since the finest subbands (which WSQ never codes) would carry a textured one.
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
            for (std::int32_t i = 0; i < width * height; ++i)
                pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(60 + 4 * (i % width) + 3 * (i / width));
            std::vector<std::uint8_t> stream;
            std::int32_t length = 0;
            // Rate 0.75, 500 ppi and no comment. This encoder returns 0 on success, while the
            // decoder returns 1.
            ASSERT_EQ(codec::wsq_encode_image(pixels.data(), width, height, 0.75, 500, nullptr, stream, length), 0)
                << width << "x" << height;
            const Decoded got = decode(stream);
            ASSERT_EQ(got.status, 1) << width << "x" << height;
            EXPECT_EQ(got.width, width);
            EXPECT_EQ(got.height, height);
            double error = 0;
            // The sum of absolute pixel differences, averaged below to a mean error of at most 24
            // grey levels per pixel.
            for (std::size_t i = 0; i < pixels.size(); ++i)
                error += std::abs(int(pixels[i]) - int(got.pixels[i]));
            // Subbands of one sample have no variance and are not coded, so tiny pictures lose detail.
            EXPECT_LE(error / static_cast<double>(pixels.size()), 24.0) << width << "x" << height;
        }
    }
}

// Declared here for the tests above and defined in the second unnamed namespace below, which is
// the same namespace within this file.
double psnr_of(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// At 6 bits per pixel the rate asks for bins of a 10 x 16 picture so fine that indices would pass
// 16 bits, which no WSQ stream can hold: the bins are coarsened to fit and the picture codes.
TEST(WsqSmallImages, HighRateOnATinyImageCodesWithBinsThatFit16Bits)
{
    // A 10 x 16 ramp of 60 + 4x + 3y, with values from 60 to 141.
    std::vector<std::uint8_t> pixels(10 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(60 + 4 * (i % 10) + 3 * (i / 10));
    const Decoded got = decode(wsq_test::encode(pixels, 10, 16, 6.0));
    ASSERT_EQ(got.status, 1);
    ASSERT_EQ(got.pixels.size(), pixels.size());
    EXPECT_GE(psnr_of(got.pixels, pixels), 22.0);
}

TEST(WsqSmallImages, FlatImageComesBackFlat)
{
    // Every pixel of a flat grey of 77 must come back unchanged.
    const std::vector<std::uint8_t> grey(64 * 48, 77);
    const Decoded got = decode(wsq_test::encode(grey, 64, 48));
    ASSERT_EQ(got.status, 1);
    EXPECT_EQ(got.pixels, grey);
}

TEST(WsqEncoderInput, RefusesRatesAndSizesItCannotCode)
{
    // The rate cases use a valid 32 x 32 size and the size cases use the valid rate 0.75, so each
    // case has one fault: -14 for a rate, -15 for a size.
    const std::vector<std::uint8_t> pixels(32 * 32, 9);
    struct Case {
        double rate;
        std::int32_t width, height;
        std::int32_t code;
    } cases[] = {
        {std::nan(""), 32, 32, -14}, {1.0 / 0.0, 32, 32, -14}, {0.0, 32, 32, -14}, {-1.0, 32, 32, -14},
        {1e30, 32, 32, -14},          {0.75, 0, 32, -15},       {0.75, 32, -1, -15}, {0.75, 40000, 1, -15},
    };
    for (const auto& test : cases) {
        std::vector<std::uint8_t> stream{1, 2, 3};
        std::int32_t length = 0;
        // Each rate passes through float, where 1e30 stays finite, unlike 1.0 / 0.0.
        EXPECT_EQ(codec::wsq_encode_1(stream, length, static_cast<float>(test.rate), pixels.data(), test.width,
                                      test.height, 8, 500, nullptr),
                  test.code)
            << test.rate << " " << test.width << "x" << test.height;
    }
}

}  // namespace

namespace {

// PSNR in dB over a's length. Identical pictures give 99 instead of dividing by zero; a mean
// squared error of 1 gives 10 log10(65025), about 48.1 dB.
double psnr_of(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

// A stream as another encoder would write it with LeGall's even-length 2/6 pair in its transform
// table: the same steps as our encoder, with that pair's analysis.
std::vector<std::uint8_t> stream_with_legall_pair(const std::vector<std::uint8_t>& pixels, std::int32_t width,
                                                  std::int32_t height, float rate)
{
    // Scaled by the square root of two, as the 9/7 pair is, so that the subband gains are those
    // the quantizer's bit allocation expects.
    const float a = 0.0883883476f, b = 0.707106781f;  // sqrt(2) / 16, sqrt(2) / 2
    const std::vector<float> lowpass = {b, b};
    // The synthesis lowpass is {-a, a, b, b, a, -a}; the table holds it modulated.
    const std::vector<float> highpass = {-a, -a, b, -b, a, a};
    // count is the number of samples, width x height.
    const std::int32_t count = width * height;
    std::vector<float> plane(static_cast<std::size_t>(count));
    codec::WorkPlane<float> scratch;
    float m_shift = 0, r_scale = 1;
    // Turns the pixels into floats and returns the shift and scale used; the frame header written
    // below carries both.
    EXPECT_EQ(codec::conv_img_2_flt(plane.data(), m_shift, r_scale, pixels.data(), count), 0);
    codec::WaveletTree wavelet;
    codec::QuantizationTree subbands;
    // Both trees depend only on the picture size and must exist before the decomposition and the
    // quantizer use them.
    codec::build_wsq_trees(wavelet, subbands, width, height);
    // Decomposes the plane in place, taking the 6-tap highpass before the 2-tap lowpass in the
    // argument list.
    EXPECT_EQ(codec::wsq_decompose(plane.data(), width, height, wavelet, highpass.data(), 6, lowpass.data(), 2, scratch),
              0);
    codec::WsqQuantizationParams params;
    params.r = rate;
    // Measures the subband variances into params, which the quantizer then reads together with the
    // rate r.
    codec::subband_variances(params, subbands, plane.data(), width, height);
    std::vector<std::int16_t> coefficients;
    std::int32_t coefficient_count = 0;
    EXPECT_EQ(codec::quantize_wsq(coefficients, coefficient_count, params, subbands, plane.data(), width, height), 0);
    std::int32_t sizes[3] = {0, 0, 0};
    // Splits the quantized coefficients into the sizes of the three blocks, from the bin widths q
    // and the trees.
    codec::wsq_block_sizes(sizes[0], sizes[1], sizes[2], params.q.data(), wavelet, subbands);

    // The capacity is 4096 bytes plus 8 per sample; each put writes at length and advances it.
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(4096 + 8 * count));
    const auto capacity = static_cast<std::int32_t>(stream.size());
    std::int32_t length = 0;
    // Segments are written in this order: SOI, comment, transform table, quantization table, frame
    // header, then the coded blocks.
    EXPECT_EQ(codec::putc_ushort(codec::kSoiWsq, stream.data(), capacity, length), 0);
    // No comment text, 8 bits deep, 500 ppi, lossy.
    EXPECT_EQ(codec::putc_nistcom_wsq(nullptr, width, height, 8, 500, 1, rate, stream.data(), capacity, length), 0);
    // The transform table records the 2/6 pair, so the decoder must take its synthesis from the
    // table rather than from the 9/7 pair.
    EXPECT_EQ(codec::putc_transform_table(lowpass.data(), 2, highpass.data(), 6, stream.data(), capacity, length), 0);
    EXPECT_EQ(codec::putc_quantization_table(params, stream.data(), capacity, length), 0);
    EXPECT_EQ(codec::putc_frame_header_wsq(width, height, m_shift, r_scale, stream.data(), capacity, length), 0);
    EXPECT_EQ(codec::write_coded_blocks(coefficients.data(), sizes, stream.data(), capacity, length), 0);
    // Trimmed to the bytes actually written.
    stream.resize(static_cast<std::size_t>(length));
    return stream;
}

}  // namespace

TEST(WsqEvenFilters, StreamWithAnEvenLengthPairDecodesCloseToItsPicture)
{
    // The transform itself is checked exactly in the wavelet tests; this takes the whole decoder
    // path. How close a stream comes is set by the quantizer, whose bit allocation is tuned to the
    // 9/7 pair: the 2/6 pair loses more of a print at the same rate.
    struct Case {
        std::string name;
        std::vector<std::uint8_t> pixels;
        std::int32_t width, height;
        float rate;
        double floor_db;
    };
    // The textured picture must exceed 32 dB at rate 2.25.
    std::vector<Case> cases = {{"texture 97x83", wsq_test::test_picture(97, 83), 97, 83, 2.25f, 32.0}};
    // The print's own decode serves as the source picture, which must exceed 35 dB at the same
    // rate.
    const Decoded print = decode(test_support::read_file(test_support::testdata_dir() / "wsq" / "fp-1.wsq"));
    ASSERT_EQ(print.status, 1);
    cases.push_back({"fingerprint fp-1", print.pixels, print.width, print.height, 2.25f, 35.0});
    for (const auto& test : cases) {
        const Decoded even = decode(stream_with_legall_pair(test.pixels, test.width, test.height, test.rate));
        ASSERT_EQ(even.status, 1) << test.name;
        ASSERT_EQ(even.width, test.width);
        ASSERT_EQ(even.height, test.height);
        // The default encoder's result at the same rate is only printed for comparison; only the
        // 2/6 stream is held to the floor.
        const Decoded ours = decode(wsq_test::encode(test.pixels, test.width, test.height, test.rate));
        ASSERT_EQ(ours.status, 1);
        const double even_psnr = psnr_of(even.pixels, test.pixels), ours_psnr = psnr_of(ours.pixels, test.pixels);
        std::printf("%s at rate %.2f: PSNR %.2f dB with the 2/6 pair, %.2f dB with the 9/7 pair\n", test.name.c_str(),
                    double(test.rate), even_psnr, ours_psnr);
        EXPECT_GT(even_psnr, test.floor_db) << test.name;
    }
}
