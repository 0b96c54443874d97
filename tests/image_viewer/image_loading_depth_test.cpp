// The depth of a file the codec library reads is what the file stores (its component count, its
// image type, its kind), by the rule the toolkit's pictures follow: grey pixels in a colour
// container are colour, as the same picture in PNG is.

#include "image_viewer/image_loading.h"

#include "codec/image_file.h"
#include "codec/jpeg/jpeg2000.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 9;
constexpr int kHeight = 7;

// Grey values in all three planes.
std::vector<std::uint8_t> greyPlanes()
{
    std::vector<std::uint8_t> planes(3 * kWidth * kHeight);
    for (int p = 0; p < kWidth * kHeight; ++p)
        planes[p] = planes[kWidth * kHeight + p] = planes[2 * kWidth * kHeight + p] = static_cast<std::uint8_t>(p * 4);
    return planes;
}

// A 2 x 1 RGB Photoshop picture, uncompressed, of grey pixels.
std::vector<std::uint8_t> rgbPsdOfGrey()
{
    std::vector<std::uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 8, 0, 3};
    b.insert(b.end(), 12, 0);  // no colour data, resources or layers
    b.insert(b.end(), {0, 0, 10, 200, 10, 200, 10, 200});
    return b;
}

class ImageLoadingDepth : public ::testing::Test {
protected:
    QString path(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }
    QString written(const char* name, codec::image_file_format format) const
    {
        const auto planes = greyPlanes();
        EXPECT_EQ(codec::write_image_file(path(name).toUtf8().constData(), format, kWidth, kHeight, planes), 1) << name;
        return path(name);
    }
    static QString fixture(const char* name)
    {
        return QString::fromStdString((test_support::fixtures_dir() / name).string());
    }
    test_support::TempDir dir;
};

TEST_F(ImageLoadingDepth, CodecFilesNameTheDepthTheyStore)
{
    // The colour containers of grey pixels, as the writers make them: an RGB TGA (image type 2, 24
    // bits), a 3-channel SGI, a 3-component JPEG 2000 and PPM; and the same pixels as an RGB PNG.
    const QString tga = written("grey-pixels.tga", codec::kFormatTga);
    const auto tgaBytes = test_support::read_file(tga.toStdString());
    ASSERT_GE(tgaBytes.size(), 18u);
    ASSERT_EQ(tgaBytes[2], 2);
    ASSERT_EQ(tgaBytes[16], 24);
    const QString jp2 = written("grey-pixels.jp2", codec::kFormatJp2);
    codec::Jpeg2000Facts facts;
    ASSERT_EQ(codec::jpeg2000_read_facts(test_support::read_file(jp2.toStdString()), facts, "jp2"), 1);
    ASSERT_EQ(facts.components, 3);
    QImage png(kWidth, kHeight, QImage::Format_RGB888);
    png.fill(QColor(90, 90, 90));
    ASSERT_TRUE(png.save(path("grey-pixels.png"), "png"));
    ASSERT_EQ(codec::png_colour_type(test_support::read_file(path("grey-pixels.png").toStdString())), 2);
    test_support::write_file(dir.path() / "grey-pixels.psd", rgbPsdOfGrey());

    const std::pair<QString, int> cases[] = {
        {tga, 24},
        {written("grey-pixels.rgb", codec::kFormatSgiRgb), 24},
        {jp2, 24},
        {written("grey-pixels.jpc", codec::kFormatJpc), 24},
        {written("grey-pixels.ppm", codec::kFormatPpm), 24},
        {path("grey-pixels.png"), 24},
        {path("grey-pixels.psd"), 24},
        // Grey and binary kinds.
        {written("grey.pgm", codec::kFormatPgm), 8},
        {written("binary.pbm", codec::kFormatPbm), 1},
        {written("grey.wsq", codec::kFormatWsq), 8},
        {fixture("raster/grey--ppmtotga-mono.tga"), 8},
        {fixture("raster/grey--ppmtotga-mono-rle.tga"), 8},
        {fixture("raster/grey--pnmtosgi-rle.rgb"), 8},
        {fixture("raster/grey--im.psd"), 8},
        {fixture("jpeg2000/g-lossless-res1.jp2"), 8},
        // Colour, and colour with alpha.
        {fixture("raster/colour--im-top.tga"), 24},
        {fixture("raster/colour--im-top-alpha.tga"), 32},
        {fixture("raster/palette200--ppmtotga-cmap.tga"), 24},
        {fixture("raster/palette2--ppmtopcx.pcx"), 1},
    };
    for (const auto& [file, bits] : cases) {
        const image_viewer::LoadedImage loaded = image_viewer::loadImageFile(file);
        ASSERT_TRUE(loaded.ok()) << file.toStdString();
        EXPECT_EQ(loaded.bitDepth, bits) << file.toStdString();
    }
}

}  // namespace
