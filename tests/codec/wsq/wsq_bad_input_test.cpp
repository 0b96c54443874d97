// Damaged and foreign input: every WSQ stream cut short or changed at random gives a negative code
// or a whole picture, never a crash or a hang (the sanitizer build runs these too).
#include "codec/wsq/wsq.h"

#include "tests/support/test_support.h"
#include "tests/codec/wsq/wsq_stream_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes and checks the outcome is one of the two allowed ones.
void expect_clean_outcome(const std::vector<std::uint8_t>& bytes, const std::string& what)
{
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0, ppi = 0;
    std::optional<std::string> comment;
    // Status 1 is the one success code. Any other result must be negative and leave the pixel
    // vector empty, so no partial picture comes out of a failed decode.
    const std::int32_t status = codec::wsq_decode_image(bytes.data(), static_cast<std::int32_t>(bytes.size()), pixels,
                                                        width, height, ppi, comment);
    if (status == 1) {
        EXPECT_GT(width, 0) << what;
        EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) << what;
    } else {
        EXPECT_LT(status, 0) << what;
        EXPECT_TRUE(pixels.empty()) << what;
    }
    // The header-only read runs on the same bytes and reuses ppi and comment. It may fail or
    // succeed, but a stream that decoded fully must also have readable headers.
    std::int32_t info_width = 0, info_height = 0;
    const std::int32_t info = codec::wsq_read_info(bytes.data(), static_cast<std::int32_t>(bytes.size()), info_width,
                                                   info_height, ppi, comment);
    EXPECT_TRUE(info == 1 || info < 0) << what;
    if (status == 1) {
        EXPECT_EQ(info, 1) << what << ": a stream that decodes has readable headers";
    }
}

std::vector<std::uint8_t> shared_print(int n)
{
    // Opens testdata/wsq/fp-<n>.wsq; for example, n = 5 reads fp-5.wsq.
    return test_support::read_file(test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(n) + ".wsq"));
}

TEST(WsqBadInput, SharedPrintsCutShortAtManyOffsets)
{
    for (int n : {1, 5}) {
        const auto stream = shared_print(n);
        std::vector<std::size_t> cuts;
        // Every 7th offset through the first 700 bytes, where the headers sit: 0, 7, ..., 693,
        // which gives 100 cuts when the stream is longer than 700 bytes.
        for (std::size_t cut = 0; cut < 700 && cut < stream.size(); cut += 7)  // headers, byte by byte
            cuts.push_back(cut);
        // This loop runs only when the stream is longer than 700 bytes, so its step of a fortieth
        // of the size is at least 17, and about 40 further cuts land in the coded blocks.
        for (std::size_t cut = 700; cut < stream.size(); cut += stream.size() / 40)  // into the coded blocks
            cuts.push_back(cut);
        cuts.push_back(stream.size() - 1);
        // Each cut decodes a fresh copy of that many leading bytes; cut 0 gives an empty stream.
        for (std::size_t cut : cuts)
            expect_clean_outcome({stream.begin(), stream.begin() + static_cast<long>(cut)},
                                 "fp-" + std::to_string(n) + " cut at " + std::to_string(cut));
    }
}

TEST(WsqBadInput, SharedPrintsWithBytesChangedAtRandom)
{
    // A fixed seed makes every changed stream, and so any failure, the same on each run.
    std::mt19937 random(20261214);
    for (int n : {2, 6}) {
        const auto stream = shared_print(n);
        for (int round = 0; round < 12; ++round) {
            auto changed = stream;
            // Mostly the headers, where a change reaches the most checks.
            const std::size_t span = round % 2 ? changed.size() : 900;
            // Each round gives three bytes random values; two draws may hit the same byte, so a
            // round can change fewer than three.
            for (int k = 0; k < 3; ++k)
                changed[random() % span] = static_cast<std::uint8_t>(random());
            expect_clean_outcome(changed, "fp-" + std::to_string(n) + " round " + std::to_string(round));
        }
    }
}

TEST(WsqBadInput, SmallStreamWithBytesChangedAtRandom)
{
    const auto stream = wsq_test::encode(wsq_test::test_picture(61, 45), 61, 45);
    std::mt19937 random(7);
    for (int round = 0; round < 1500; ++round) {
        auto changed = stream;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = random() % changed.size();
            // Three kinds of change: a random byte, one flipped bit, or 0xFF, which can make the
            // decoder see a marker where data was.
            switch (random() % 3) {
            case 0: changed[at] = static_cast<std::uint8_t>(random()); break;
            case 1: changed[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            default: changed[at] = 0xFF; break;
            }
        }
        expect_clean_outcome(changed, "round " + std::to_string(round));
    }
}

// Every WSQ picture inside the shared transaction files, found by its SOI marker and its headers.
TEST(WsqBadInput, PicturesInsideTheSharedTransactionsDecode)
{
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test_support::testdata_dir() / "ansi")) {
        const auto file = test_support::read_file(entry.path());
        // Every FF A0 pair is tried as a start, and such pairs also turn up by chance inside other
        // data.
        for (std::size_t at = 0; at + 1 < file.size(); ++at) {
            if (file[at] != 0xFF || file[at + 1] != 0xA0)
                continue;
            const std::uint8_t* data = file.data() + at;
            // The decoder gets everything from the marker to the end of the file, so whatever
            // follows the picture comes with it.
            const auto length = static_cast<std::int32_t>(file.size() - at);
            std::int32_t width = 0, height = 0, ppi = 0;
            std::optional<std::string> comment;
            // A chance pair has no readable headers and is skipped; every candidate whose headers
            // do read must then decode fully.
            if (codec::wsq_read_info(data, length, width, height, ppi, comment) != 1)
                continue;
            std::vector<std::uint8_t> pixels;
            std::int32_t decoded_width = 0, decoded_height = 0;
            EXPECT_EQ(codec::wsq_decode_image(data, length, pixels, decoded_width, decoded_height, ppi, comment), 1)
                << entry.path().filename() << " at " << at;
            // The size reported by the full decode must agree with the one read from the headers
            // alone.
            EXPECT_EQ(decoded_width, width);
            EXPECT_EQ(decoded_height, height);
            ++found;
        }
    }
    std::printf("WSQ pictures found in the shared transactions: %d\n", found);
    EXPECT_GT(found, 0);
}

}  // namespace
