// JPEG 2000 files as encoders write them open in the viewer through the decoding process, within
// its limits: option sets of opj_compress (tiles, precincts, code-blocks, layers, progressions,
// tile-parts, resolutions, lossy and lossless, JP2 and bare code streams) over smaller pictures,
// and at full size the three that cost OpenJPEG most for their picture. Lossless files show their
// source's samples.

#include "image_viewer/image_loading.h"

#include "codec/confined/confined_decode.h"
#include "tests/support/ordinary_jpeg2000.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The option sets' pictures at a size the test can make quickly; the sets named here keep theirs.
test_support::OrdinaryPicture shrunk(test_support::OrdinaryPicture picture, const std::string& set)
{
    static const std::vector<std::string> full = {"colour4000x3000-tiles16-lossless",
                                                  "colour2000-precincts16-blocks4-lossless",
                                                  "colour2000-precincts16-blocks4-rate50"};
    if (std::find(full.begin(), full.end(), set) != full.end() || picture.width <= 512)
        return picture;
    picture.width = picture.height = 512;
    picture.name += "-512";
    return picture;
}

bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

TEST(OrdinaryJpeg2000, EncoderFilesOpenWithinTheirLimits)
{
    test_support::TempDir dir;
    int opened = 0;
    for (test_support::OrdinaryJpeg2000 set : test_support::ordinary_jpeg2000_option_sets()) {
        const auto pictures = test_support::ordinary_pictures();
        const auto original = std::find_if(pictures.begin(), pictures.end(),
                                           [&](const auto& picture) { return picture.name == set.picture; });
        ASSERT_NE(original, pictures.end());
        // The largest pictures are measured by hand (bench/decoder_limits.md), not made here.
        if (original->width * original->height > 4000u * 3000u)
            continue;
        SCOPED_TRACE(set.name + ": opj_compress " + set.options);
        const test_support::OrdinaryPicture picture = shrunk(*original, set.name);
        const auto source = dir.path() / (picture.name + (picture.colour ? ".ppm" : ".pgm"));
        if (!std::filesystem::exists(source)) {
            ASSERT_TRUE(run(test_support::ordinary_picture_command(picture, dir.path())));
        }
        // opj_compress names a bare code stream .j2k; the viewer reads it as ".jpc".
        ASSERT_TRUE(run(test_support::ordinary_jpeg2000_command(set, picture, dir.path()))) << "opj_compress failed";
        auto encoded = dir.path() / (set.name + "." + set.extension);
        if (set.extension == "j2k") {
            const auto renamed = dir.path() / (set.name + ".jpc");
            std::filesystem::rename(encoded, renamed);
            encoded = renamed;
        }
        const image_viewer::LoadedImage loaded = image_viewer::loadImageFile(QString::fromStdString(encoded.string()));
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.picture.width(), static_cast<int>(picture.width));
        EXPECT_EQ(loaded.picture.height(), static_cast<int>(picture.height));
        const confined::LastDecode last = confined::last_decode_on_this_thread();
        EXPECT_EQ(last.outcome, confined::Outcome::decoded);
        const bool lossless = set.options.find("-r") == std::string::npos && set.options.find("-I") == std::string::npos &&
                              set.options.find("-q") == std::string::npos;
        if (lossless && picture.bits == 8) {
            const image_viewer::LoadedImage expected =
                image_viewer::loadImageFile(QString::fromStdString(source.string()));
            ASSERT_TRUE(expected.ok());
            EXPECT_TRUE(loaded.picture.convertToFormat(QImage::Format_RGB888) ==
                        expected.picture.convertToFormat(QImage::Format_RGB888));
        }
        std::filesystem::remove(encoded);
        ++opened;
    }
    EXPECT_GE(opened, 50);
}

}  // namespace
