// The developer page's memory stream checks and repetition counts.

#include "image_viewer/viewer_developer.h"

#include "codec/wsq/wsq.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

using image_viewer::GreyPicture;
using image_viewer::StreamToWsqStatus;

// Turns a filesystem path into the QString the viewer functions take.
QString path(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// turnedHalfRound reverses the pixel order, turning the picture half round: a 3 x 2 picture {1..6}
// becomes {6..1} with the same width and height.
TEST(DeveloperPage, TurnsHalfRound)
{
    const GreyPicture picture{{1, 2, 3, 4, 5, 6}, 3, 2};
    const GreyPicture turned = image_viewer::turnedHalfRound(picture);
    EXPECT_EQ(turned.width, 3);
    EXPECT_EQ(turned.height, 2);
    EXPECT_EQ(turned.pixels, (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
    // Two pixels cannot fill a 3 x 2 picture, so the result is empty rather than a partial turn.
    EXPECT_TRUE(image_viewer::turnedHalfRound(GreyPicture{{1, 2}, 3, 2}).empty());
}

TEST(DeveloperPage, WsqToStreamAndBackGivesTheTurnedPrint)
{
    test_support::TempDir dir;
    const auto print = test_support::testdata_dir() / "wsq" / "fp-1.wsq";
    const auto decoded = image_viewer::decodeWsqFileToGrey(path(print));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_GT(decoded->width, 0);
    ASSERT_EQ(decoded->pixels.size(), static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height));

    const QString out = path(dir.path() / "turned.wsq");
    // The re-read picture is compared with the turned original below, so the written WSQ holds the
    // picture turned half round.
    ASSERT_EQ(image_viewer::encodeGreyToWsqFile(*decoded, out), StreamToWsqStatus::Written);
    const auto again = image_viewer::decodeWsqFileToGrey(out);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->width, decoded->width);
    ASSERT_EQ(again->height, decoded->height);
    // Lossy: the re-read picture is near the turned original and far from the original itself.
    auto meanDifference = [&](const GreyPicture& expected) {
        double difference = 0;
        for (std::size_t i = 0; i < expected.pixels.size(); ++i)
            difference += std::abs(int(expected.pixels[i]) - int(again->pixels[i]));
        return difference / static_cast<double>(expected.pixels.size());
    };
    // Worked limits: the mean difference from the turned picture must stay under 10 grey levels,
    // and the difference from the unturned one must be more than three times that.
    const double turned = meanDifference(image_viewer::turnedHalfRound(*decoded));
    EXPECT_LT(turned, 10.0);
    EXPECT_GT(meanDifference(*decoded), 3 * turned);
}

TEST(DeveloperPage, FailuresAreReportedNotWritten)
{
    test_support::TempDir dir;
    EXPECT_FALSE(image_viewer::decodeWsqFileToGrey(path(dir.path() / "missing.wsq")).has_value());
    test_support::write_file(dir.path() / "junk.wsq", std::vector<std::uint8_t>(100, 0x5a));
    EXPECT_FALSE(image_viewer::decodeWsqFileToGrey(path(dir.path() / "junk.wsq")).has_value());

    // An empty picture is refused as NothingDecoded before any file is created.
    EXPECT_EQ(image_viewer::encodeGreyToWsqFile(GreyPicture{}, path(dir.path() / "a.wsq")), StreamToWsqStatus::NothingDecoded);
    EXPECT_FALSE(QFileInfo::exists(path(dir.path() / "a.wsq")));
    const GreyPicture small{std::vector<std::uint8_t>(64 * 64, 128), 64, 64};
    EXPECT_EQ(image_viewer::encodeGreyToWsqFile(small, path(dir.path() / "no" / "such" / "folder.wsq")),
              StreamToWsqStatus::NotWritten);
}

TEST(DeveloperPage, RepetitionCountsStayWithinOneToAThousand)
{
    struct Case {
        const char* text;
        int cycles;
    };
    // Text is trimmed, then read as a whole number: blank, non-numeric, fractional or below 1
    // gives 1, and above 1000 is clamped to 1000.
    for (const Case& c : {Case{"10", 10}, Case{" 7 ", 7}, Case{"", 1}, Case{"ten", 1}, Case{"0", 1}, Case{"-3", 1},
                          Case{"1000", 1000}, Case{"1001", 1000}, Case{"99999999999999999999", 1}, Case{"2.5", 1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(image_viewer::memoryTestCycles(QString::fromLatin1(c.text)), c.cycles);
    }
}

}  // namespace
