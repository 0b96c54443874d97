// Extensions, filters, save plans and the WSQ options, without a window.

#include "image_viewer/image_formats.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/wsq_options.h"

#include "codec/codec_settings.h"

#include <gtest/gtest.h>

#include <ostream>

// Declared at global scope beside QString so gtest finds it and prints a failing QString as quoted
// text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Route = image_viewer::SavePlan::Route;

TEST(Extensions, AreComparedWithoutRegardToCase)
{
    // The match ignores case but needs the leading dot and the whole extension, so ".pn" and the
    // empty string are refused.
    for (const char* extension : {".png", ".PNG", ".Jpg", ".jpeg", ".JPEG", ".pnm", ".bmp", ".ICO", ".tif", ".TIFF"})
        EXPECT_TRUE(image_viewer::isToolkitExtension(QString::fromLatin1(extension))) << extension;
    for (const char* extension : {".wsq", ".jp2", ".gif", ".bin", "", ".pn"})
        EXPECT_FALSE(image_viewer::isToolkitExtension(QString::fromLatin1(extension))) << extension;
    // Only the last dot of the final path part counts, so "/a.b/c" has no extension, and
    // changeFileExtension then appends instead of replacing.
    EXPECT_EQ(image_viewer::fileExtension("/a.b/c"), "");
    EXPECT_EQ(image_viewer::fileExtension("/a/c.tar.WSQ"), ".WSQ");
    EXPECT_EQ(image_viewer::changeFileExtension("/a.b/c", ".rgb"), "/a.b/c.rgb");
    EXPECT_EQ(image_viewer::changeFileExtension("/a/c.wsq", ".rgb"), "/a/c.rgb");
}

TEST(Extensions, CommandLineFilesOfTheViewerAreKnownByExtension)
{
    // Known by extension alone, in any case; transaction-file extensions and names without one are
    // not viewer files.
    for (const char* name : {"a.wsq", "B.WSQ", "c.Jpeg", "d.tiff", "e.bin", "f.pcx", "g.PPM"})
        EXPECT_TRUE(image_viewer::isViewerFileName(QString::fromLatin1(name))) << name;
    for (const char* name : {"a.an2", "b.nist", "c.eft", "noext", "", "d.txt", "e.jpgx"})
        EXPECT_FALSE(image_viewer::isViewerFileName(QString::fromLatin1(name))) << name;
}

TEST(SavePlan, ComputesTheFinalNameBeforeWriting)
{
    struct Case {
        const char* name;
        int code;
        Route route;
        const char* finalName;
        const char* sideFile;
    };
    // A name and a save-format code go in; a route and the names to write come out. "/t/a.foo"
    // with code 1 keeps its name plus ".wsq", but "/t/a.png" with code 1 goes to the toolkit
    // because its extension names a toolkit format. Codes 13 and 14 write a .txt side file with
    // the same stem, so a name already ending in .txt, in any case, is refused. Codes 0 and 15
    // give empty names.
    const Case cases[] = {
        {"/t/a.wsq", 1, Route::Codec, "/t/a.wsq", ""},
        {"/t/a.WSQ", 1, Route::Codec, "/t/a.WSQ", ""},
        {"/t/a.foo", 1, Route::Codec, "/t/a.foo.wsq", ""},
        {"/t/a.png", 1, Route::Toolkit, "/t/a.png", ""},  // a toolkit name decides its own format
        {"/t/a.PNG", 4, Route::Toolkit, "/t/a.PNG", ""},
        {"/t/a.foo", 2, Route::Toolkit, "/t/a.foo.bmp", ""},  // codes 2 to 5 go through the toolkit
        {"/t/a", 3, Route::Toolkit, "/t/a.tif", ""},
        {"/t/a.rgb", 6, Route::Codec, "/t/a.rgb", ""},
        {"/t/a.jpc", 8, Route::Codec, "/t/a.jpc.jp2", ""},
        {"/t/a.bin", 13, Route::Type8, "/t/a.bin", "/t/a.txt"},
        {"/t/a.sig", 14, Route::Type8, "/t/a.sig", "/t/a.txt"},
        {"/t/a.txt", 13, Route::Refused, "/t/a.txt", ""},  // its side file would overwrite it
        {"/t/a.TXT", 14, Route::Refused, "/t/a.TXT", ""},
        {"/t/a.x", 15, Route::Refused, "", ""},
        {"/t/a.x", 0, Route::Refused, "", ""},
    };
    for (const Case& c : cases) {
        const image_viewer::SavePlan plan = image_viewer::planSave(QString::fromLatin1(c.name), c.code);
        EXPECT_EQ(plan.route, c.route) << c.name << " " << c.code;
        EXPECT_EQ(plan.finalName, QString::fromLatin1(c.finalName)) << c.name << " " << c.code;
        EXPECT_EQ(plan.sideFileName, QString::fromLatin1(c.sideFile)) << c.name << " " << c.code;
    }
    // The toolkit format follows the code (5 gives "jpeg") or a toolkit extension (".pnm" gives
    // "ppm").
    EXPECT_EQ(image_viewer::planSave("/t/a.foo", 5).toolkitFormat, "jpeg");
    EXPECT_EQ(image_viewer::planSave("/t/a.pnm", 1).toolkitFormat, "ppm");
}

TEST(Type8Grey, AveragesAndInverts)
{
    // Each RGB pixel becomes one grey byte, the integer mean of its three channels.
    QImage picture(3, 1, QImage::Format_RGB888);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(128, 128, 128));
    picture.setPixel(2, 0, qRgb(255, 0, 1));  // (255 + 0 + 1) / 3 = 85
    EXPECT_EQ(image_viewer::type8GreyPixels(picture, false), (std::vector<std::uint8_t>{0, 128, 85}));
    EXPECT_EQ(image_viewer::type8GreyPixels(picture, true), (std::vector<std::uint8_t>{255, 0, 0}));
}

TEST(WsqOptions, OutOfRangeValuesTakeTheDefaultsWithANotice)
{
    struct Case {
        const char* bitrate;
        const char* ppi;
        QChar separator;
        double expectedBitrate;
        int expectedPpi;
        bool notice;
    };
    // The bitrate must lie in (0, 8] and the ppi in 1 to 10000. A value out of range or unreadable
    // falls back to 0.75 or 500 and raises a notice. The separator must match, so "1.5" read with
    // ',' fails while "1,5" passes.
    const Case cases[] = {
        {"1.5", "1000", '.', 1.5, 1000, false}, {"8", "1", '.', 8.0, 1, false},
        {"0", "500", '.', 0.75, 500, true},     {"8.01", "500", '.', 0.75, 500, true},
        {"-1", "500", '.', 0.75, 500, true},    {"abc", "500", '.', 0.75, 500, true},
        {"2.25", "0", '.', 2.25, 500, true},    {"2.25", "x", '.', 2.25, 500, true},
        {"1,5", "600", ',', 1.5, 600, false},   {"1.5", "600", ',', 0.75, 600, true},
        {"1", "10000", '.', 1.0, 10000, false}, {"1", "10001", '.', 1.0, 500, true},
        {"1", "99999", '.', 1.0, 500, true},
        {"", "", '.', 0.75, 500, true},
    };
    for (const Case& c : cases) {
        // "c" is the comment, which these cases leave unchecked.
        const auto options = image_viewer::readWsqOptions(c.bitrate, c.ppi, "c", c.separator);
        EXPECT_DOUBLE_EQ(options.bitrate, c.expectedBitrate) << c.bitrate;
        EXPECT_EQ(options.ppi, c.expectedPpi) << c.ppi;
        EXPECT_EQ(!image_viewer::wsqOptionsNotice(options).isEmpty(), c.notice) << c.bitrate << " " << c.ppi;
    }
}

TEST(WsqOptions, StoredIntoTheCodecSettings)
{
    // The codec settings are process-wide, so they are reset before and after to keep the stored
    // values from reaching other tests.
    codec::reset_codec_state();
    image_viewer::storeWsqOptions(image_viewer::readWsqOptions("2.25", "1000", QString::fromUtf8("Kommentar \xc3\xa4"), '.'));
    EXPECT_DOUBLE_EQ(codec::get_wsq_bitrate(), 2.25);
    EXPECT_EQ(codec::get_image_ppi(), 1000);
    EXPECT_STREQ(codec::get_image_comment(), "Kommentar \xc3\xa4");
    codec::reset_codec_state();
}

TEST(WsqOptions, RatioLabelAndKeyFilters)
{
    // The ratio is 8 divided by the bitrate, shown to three decimals with the given separator: 8 /
    // 0.75 = 10.667 and 8 / 1.5 = 5.333. Empty text gives "unknown" and zero gives no text.
    EXPECT_EQ(image_viewer::compressionRatioText("0.75", '.'), "Compression ratio (approximately) is 10.667 : 1");
    EXPECT_EQ(image_viewer::compressionRatioText("1,5", ','), "Compression ratio (approximately) is 5,333 : 1");
    EXPECT_EQ(image_viewer::compressionRatioText("", '.'), "Compression ratio (approximately) is unknown");
    EXPECT_EQ(image_viewer::compressionRatioText("0", '.'), "");
    // A bitrate takes at most two decimals and one separator, and only the given separator.
    EXPECT_TRUE(image_viewer::bitrateKeyAllowed("0.7", '5', false, '.'));
    EXPECT_FALSE(image_viewer::bitrateKeyAllowed("0.75", '.', false, '.'));
    EXPECT_FALSE(image_viewer::bitrateKeyAllowed("0.755", '5', false, '.'));
    EXPECT_FALSE(image_viewer::bitrateKeyAllowed("0", ',', false, '.'));
    // A ppi takes digits only, at most five of them. With the last argument true, a key without a
    // character passes even at that limit.
    EXPECT_TRUE(image_viewer::ppiKeyAllowed("5000", '1', false));
    EXPECT_FALSE(image_viewer::ppiKeyAllowed("50000", '1', false));
    EXPECT_FALSE(image_viewer::ppiKeyAllowed("500", 'x', false));
    EXPECT_TRUE(image_viewer::ppiKeyAllowed("50000", QChar(), true));
}

}  // namespace
