/*
 * Tests the image-file dispatch. `read_image_file` picks a reader from the name's last extension,
 * ignoring case, and `write_image_file` and `image_file_output_name` pick a writer and an
 * extension from a numeric format code. Resolution, comment, last error and the Type-8 raw
 * parameters are held between calls. For that reason the fixture resets them before each test, and
 * tests set parameters before the reads that use them. The cases cover names with no usable file,
 * FIFOs, round trips through each codec, WSQ comment and resolution handling, and failures that
 * clear the outputs or leave an existing file alone.
 */
#include "codec/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "codec/bitonal/bitonal.h"
#include "codec/codec_settings.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/pnm.h"
#include "codec/raster/raster_image.h"
#include "codec/wsq/wsq.h"
#include "tests/codec/raster/raster_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using raster_test::Rgb;

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WsqFileSettingsFollowTheStream expects no comment at its start, which depends on this
        // reset clearing what earlier tests left.
        codec::reset_codec_state();
    }
    fs::path path(const std::string& name) const { return dir_.path() / name; }

    test_support::TempDir dir_;
};

// Starting values that are not zero, so a test can tell a read that left its outputs alone (77 x
// 88, three bytes) from one that cleared them to 0 x 0 with no planes.
struct Outputs {
    std::int32_t width = 77;
    std::int32_t height = 88;
    std::vector<std::uint8_t> planes = std::vector<std::uint8_t>(3, 1);
};

// Names whose result does not depend on a readable file.
TEST_F(ImageFileTest, ReadResultsByName)
{
    test_support::write_file(path("garbage.tga"), {1, 2, 3});
    struct Case {
        std::string name;
        std::int32_t result;
        bool untouched;  // outputs left as they were (else cleared to 0 x 0, no planes)
    };
    // Codes are pinned as the dispatch returns them. Only the name without any extension leaves
    // the outputs untouched; every other name clears them, even where the code is 1.
    const Case cases[] = {
        {"noextension", 8, true},
        {dir_.path().string() + "/folder.d/noextension", -10, false},  // the key is "D/N"
        {"missing.tif", 1, false},
        {"missing.TIFF", 1, false},
        {"missing.png", 1, false},
        {"missing.JPG", 1, false},
        {"missing.bmp", 1, false},
        {"missing.jpeg", -10, false},
        {"missing.tga.bak", -10, false},
        {"missing.fli", -10, false},
        {"missing.xyz", -10, false},
        {"missing.", -10, false},
        {"missing.tga", -7, false},
        {"missing.Rgb", -7, false},
        {"missing.wsq", -2, false},
        {"missing.JP2", -2, false},
        {"missing.jpc", -2, false},
        {"missing.pbm", -2, false},
        {"missing.tar.pgm", -2, false},
        {"missing.ppm", -2, false},
        {"missing.bin", -2, false},
        {path("garbage.tga").string(), -11, false},
    };
    for (const auto& c : cases) {
        Outputs out;
        // Names without a slash are placed in the temp folder and names with one are used as
        // given. "noextension" is then passed bare, so no part of the temp folder's path enters
        // the result.
        std::string name = c.name.find('/') == std::string::npos ? path(c.name).string() : c.name;
        if (c.name == "noextension")
            name = "noextension";
        auto result = codec::read_image_file(name.c_str(), out.width, out.height, out.planes);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.untouched) {
            EXPECT_EQ(out.width, 77) << c.name;
            EXPECT_EQ(out.planes.size(), 3u) << c.name;
        } else {
            EXPECT_EQ(out.width, 0) << c.name;
            EXPECT_EQ(out.height, 0) << c.name;
            EXPECT_TRUE(out.planes.empty()) << c.name;
        }
    }
    Outputs out;
    // A null name gives the same 8 as a name without extension and touches nothing.
    EXPECT_EQ(codec::read_image_file(nullptr, out.width, out.height, out.planes), 8);
}

TEST_F(ImageFileTest, RasterFailureKeepsItsMessage)
{
    Outputs out;
    ASSERT_EQ(codec::read_image_file(path("missing.pcx").c_str(), out.width, out.height, out.planes), -7);
    // The raster reader's message survives the dispatch's -7.
    EXPECT_STREQ(codec::last_image_error_message(), "Unable to open file");
}

// A FIFO nobody writes to is refused at once with the one code for it, whichever reader its name
// picks; the raster readers keep their own code for it too.
TEST_F(ImageFileTest, ANonRegularFileHasOneCodeWhateverTheFormat)
{
    struct Case {
        const char* extension;
        bool raster;
    };
    const Case cases[] = {
        {"wsq", false}, {"jp2", false}, {"jpc", false}, {"pbm", false}, {"pgm", false},
        {"ppm", false}, {"bin", false}, {"tga", true},  {"cel", true},  {"rgb", true},
        {"gif", true},  {"psd", true},  {"iff", true},  {"PCX", true},
    };
    // Set before the loop so the .bin case has Type-8 dimensions to read with and reaches the file
    // check.
    codec::set_raw_type8_params(8, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string fifo = path(std::string("waiting.") + c.extension).string();
        // Each extension gets its own FIFO name, so earlier cases cannot interfere.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Outputs out;
        EXPECT_EQ(codec::read_image_file(fifo.c_str(), out.width, out.height, out.planes), codec::kImageFileNotRegular);
        EXPECT_EQ(out.width, 0);
        EXPECT_TRUE(out.planes.empty());
        if (c.raster) {
            // Raster readers also record their own code and message in the shared last-error
            // state.
            EXPECT_EQ(codec::get_last_image_error(), codec::kRasterNotRegularFile);
            EXPECT_STREQ(codec::last_image_error_message(), "Not a regular file (a pipe, socket or device)");
        }
    }
}

TEST_F(ImageFileTest, ExtensionsCompareWithoutRegardToCase)
{
    // Each fixture is copied under a name whose extension differs from the usual one only in case.
    // "name.with.dots.PcX" also shows that only the last dot counts. Each copy must decode to the
    // pixels of colour.ppm.
    auto fixtures = test_support::fixtures_dir() / "raster";
    Rgb source;
    ASSERT_TRUE(raster_test::parse_ppm(test_support::read_file(fixtures / "colour.ppm"), source));
    const std::pair<const char*, const char*> copies[] = {
        {"colour--im-top.tga", "upper.TGA"},
        {"colour--pnmtosgi-rle.rgb", "mixed.Rgb"},
        {"colour--im-rle.psd", "upper.PSD"},
        {"colour--ppmtopcx-24bit.pcx", "name.with.dots.PcX"},
        {"colour--ppmtoilbm-deep.iff", "lower.iff"},
    };
    for (const auto& [from, to] : copies) {
        fs::copy_file(fixtures / from, path(to));
        std::int32_t code = 0;
        auto read = raster_test::read_through_dispatch(path(to), code);
        EXPECT_EQ(code, 1) << to;
        EXPECT_EQ(read, source) << to;
    }
}

TEST_F(ImageFileTest, CelAndTransparentGifReachThePlanes)
{
    // A 2 x 1 Animator CEL: entries 1 and 2 red and green at full 6-bit strength.
    raster_test::Bytes cel;
    // Little-endian signature 0x9119, width 2 and height 1, then the rest of a 32-byte header
    // before the 768-byte palette.
    cel.le16(0x9119).le16(2).le16(1).zeros(4).u8(8).u8(0).zeros(20);
    std::vector<std::uint8_t> palette(768, 0);
    // Palette entries are three bytes each, so byte 3 is index 1's red and byte 7 (2 x 3 + 1) is
    // index 2's green.
    palette[3] = 63;
    palette[7] = 63;
    // The two pixel bytes pick palette indexes 1 and 2.
    cel.bytes(palette).bytes({1, 2});
    test_support::write_file(path("pic.cel"), cel.data);
    std::int32_t code = 0;
    auto read = raster_test::read_through_dispatch(path("pic.cel"), code);
    ASSERT_EQ(code, 1);
    // The 6-bit value 63 scales to 252 (63 x 4), so the pixels read as 252,0,0 then 0,252,0.
    EXPECT_EQ(read.pixels, (std::vector<std::uint8_t>{252, 0, 0, 0, 252, 0}));

    // A GIF with a transparent index converts through 32 bits; colours are kept.
    auto gif = test_support::read_file(test_support::fixtures_dir() / "raster" / "palette2--im.gif");
    Rgb source;
    ASSERT_TRUE(raster_test::parse_ppm(test_support::read_file(test_support::fixtures_dir() / "raster" / "palette2.ppm"), source));
    // Graphic control extension with transparency of index 1, placed before the image.
    std::size_t table = 3u << ((gif[10] & 7) + 1);
    // Introducer 0x21, label 0xF9, block size 4, flags 1 for transparency present, a two-byte
    // delay of 0, transparent index 1, then the block terminator 0.
    std::vector<std::uint8_t> control = {0x21, 0xF9, 4, 1, 0, 0, 1, 0};
    gif.insert(gif.begin() + static_cast<std::ptrdiff_t>(13 + table), control.begin(), control.end());
    test_support::write_file(path("transparent.gif"), gif);
    read = raster_test::read_through_dispatch(path("transparent.gif"), code);
    ASSERT_EQ(code, 1);
    EXPECT_EQ(read, source);
}

TEST_F(ImageFileTest, TypeEightSignatureFiles)
{
    // Width 3, height 2, packed: rows of one byte each; a set bit is black.
    test_support::write_file(path("sig.bin"), {0b10100000, 0b01000000});
    codec::set_raw_type8_params(3, 2, 0);
    Outputs out;
    ASSERT_EQ(codec::read_image_file(path("sig.bin").c_str(), out.width, out.height, out.planes), 1);
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    // Three planes of six values each. Set bits become 0 and clear bits become 255, so each plane
    // reads 0,255,0 then 255,0,255.
    EXPECT_EQ(out.planes, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}));

    // Group 4 data made by our encoder.
    std::vector<std::uint8_t> grey = {0, 255, 0, 255, 0, 0};
    std::vector<std::uint8_t> g4;
    std::int32_t length = 0;
    ASSERT_EQ(codec::gray_to_type8_g4(grey, 3, 2, g4, length), 1);
    test_support::write_file(path("fax.BIN"), g4);
    // A compression value of 1 selects Group 4. The upper-case .BIN still reaches the Type-8
    // reader.
    codec::set_raw_type8_params(3, 2, 1);
    ASSERT_EQ(codec::read_image_file(path("fax.BIN").c_str(), out.width, out.height, out.planes), 1);
    // Only the first plane is compared with the grey input the encoder was given.
    EXPECT_EQ(std::vector<std::uint8_t>(out.planes.begin(), out.planes.begin() + 6), grey);

    // A compression the Type-8 record does not know is a failure.
    codec::set_raw_type8_params(3, 2, 2);
    EXPECT_LT(codec::read_image_file(path("sig.bin").c_str(), out.width, out.height, out.planes), 0);
    // The failure also clears the planes left by the previous successful read.
    EXPECT_TRUE(out.planes.empty());
}

TEST_F(ImageFileTest, OutputNamesGetTheFormatsExtension)
{
    struct Case {
        const char* name;
        std::int32_t format;
        const char* written;
    };
    // A name already ending in the format's extension keeps it, compared without regard to case.
    // Any other extension stays and gets the format's appended, so "out.png" with format 11
    // becomes "out.png.pgm". Codes 0, 13 and -1 give an empty name.
    const Case cases[] = {
        {"out", 11, "out.pgm"},         {"out.pgm", 11, "out.pgm"},   {"out.PGM", 11, "out.PGM"},
        {"out.png", 11, "out.png.pgm"}, {"out", 1, "out.wsq"},        {"out", 2, "out.bmp"},
        {"out.tiff", 3, "out.tiff"},    {"out", 4, "out.png"},        {"out.jpeg", 5, "out.jpeg.jpg"},
        {"out", 6, "out.rgb"},          {"out.tga", 7, "out.tga"},    {"out", 8, "out.jp2"},
        {"out.jp2", 9, "out.jp2.jpc"},  {"out", 10, "out.pbm"},       {"out", 12, "out.ppm"},
        {"out", 0, ""},                 {"out", 13, ""},              {"out", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codec::image_file_output_name(c.name, c.format), c.written) << c.name << " " << c.format;
}

TEST_F(ImageFileTest, WriteResultsByFormatCode)
{
    auto picture = raster_test::colour_pattern(5, 3);
    auto planes = raster_test::to_planes(picture);
    struct Case {
        std::int32_t format;
        std::int32_t result;
        const char* written;  // file that must exist afterwards, or nullptr for none
    };
    // Codes outside the known range return 0. Formats 2 to 5 return 1 yet leave the folder empty;
    // only 6 and 7 produce a file here.
    const Case cases[] = {
        {0, 0, nullptr}, {13, 0, nullptr}, {-5, 0, nullptr}, {2, 1, nullptr}, {3, 1, nullptr},
        {4, 1, nullptr}, {5, 1, nullptr},  {6, 1, "pic.rgb"}, {7, 1, "pic.tga"},
    };
    for (const auto& c : cases) {
        test_support::TempDir out;
        auto name = out.path() / "pic";
        EXPECT_EQ(codec::write_image_file(name.c_str(), c.format, 5, 3, planes), c.result) << c.format;
        // Counting the folder's entries shows that no stray or partial file was left for the
        // formats that write nothing.
        std::size_t files = std::distance(fs::directory_iterator(out.path()), fs::directory_iterator());
        EXPECT_EQ(files, c.written ? 1u : 0u) << c.format;
        if (c.written) {
            std::int32_t code = 0;
            EXPECT_EQ(raster_test::read_through_dispatch(out.path() / c.written, code), picture) << c.format;
            EXPECT_EQ(code, 1);
        }
    }
}

TEST_F(ImageFileTest, WriteFailuresAreNegative)
{
    auto planes = raster_test::to_planes(raster_test::colour_pattern(4, 4));
    // A folder that does not exist gives -7 from both the TGA and RGB writers, and the last error
    // records 7.
    EXPECT_EQ(codec::write_image_file("/nonexistent-folder/pic.tga", 7, 4, 4, planes), -7);
    EXPECT_EQ(codec::write_image_file("/nonexistent-folder/pic.rgb", 6, 4, 4, planes), -7);
    EXPECT_EQ(codec::get_last_image_error(), 7);
    // Planes shorter than the picture, or no picture at all.
    EXPECT_EQ(codec::write_image_file(path("short.tga").c_str(), 7, 5, 4, planes), -4);
    EXPECT_EQ(codec::write_image_file(path("empty.rgb").c_str(), 6, 0, 4, planes), -4);
    // A width of 70000 also gives -4, as does a width of 0 on the line before.
    EXPECT_EQ(codec::write_image_file(path("big.rgb").c_str(), 6, 70000, 2, planes), -4);
    EXPECT_FALSE(fs::exists(path("short.tga")));
    // A failed write leaves the old file as it was.
    test_support::write_file(path("keep.tga"), {9, 9, 9});
    // The short-planes failure happens without replacing the file already there, so its three
    // bytes survive.
    EXPECT_EQ(codec::write_image_file(path("keep.tga").c_str(), 7, 5, 4, planes), -4);
    EXPECT_EQ(test_support::read_file(path("keep.tga")), (std::vector<std::uint8_t>{9, 9, 9}));
}

// The formats whose codecs live elsewhere in the library, written and read back through the
// dispatch.
TEST_F(ImageFileTest, CodecFormatsRoundTrip)
{
    auto colour = raster_test::colour_pattern(21, 13);
    auto grey = raster_test::grey_pattern(21, 13);
    struct Case {
        std::int32_t format;
        const char* extension;
        const Rgb* picture;
        bool exact;
    };
    const Case cases[] = {
        {codec::kFormatPpm, ".ppm", &colour, true}, {codec::kFormatPgm, ".pgm", &grey, true},
        {codec::kFormatPbm, ".pbm", &grey, false},  {codec::kFormatJp2, ".jp2", &colour, false},
        {codec::kFormatJpc, ".jpc", &colour, false}, {codec::kFormatWsq, ".wsq", &grey, false},
    };
    for (const auto& c : cases) {
        auto name = path(std::string("round") + c.extension);
        auto planes = raster_test::to_planes(*c.picture);
        // Written under "round" with no extension; the writer appends the format's own, which is
        // the name read back.
        ASSERT_EQ(codec::write_image_file(path("round").c_str(), c.format, c.picture->width, c.picture->height, planes), 1)
            << c.format;
        std::int32_t code = 0;
        auto read = raster_test::read_through_dispatch(name, code);
        ASSERT_EQ(code, 1) << c.format;
        EXPECT_EQ(read.width, c.picture->width) << c.format;
        EXPECT_EQ(read.height, c.picture->height) << c.format;
        // Only PPM and PGM are compared pixel for pixel. PBM keeps one bit per pixel, and the
        // other formats are checked only for size here.
        if (c.exact) {
            EXPECT_EQ(read, *c.picture) << c.format;
        }
        fs::remove(name);
    }
}

TEST_F(ImageFileTest, WsqFileSettingsFollowTheStream)
{
    auto grey = raster_test::grey_pattern(64, 48);
    auto planes = raster_test::to_planes(grey);
    EXPECT_EQ(codec::get_image_comment(), nullptr);
    // The resolution and comment in force at write time go into the stream. Setting 123 and
    // freeing the comment before the read shows that the read restores both from the file.
    codec::set_image_ppi(333);
    ASSERT_EQ(codec::write_image_file(path("print").c_str(), codec::kFormatWsq, 64, 48, planes), 1);
    // Without a comment set, writing leaves an empty one behind.
    ASSERT_NE(codec::get_image_comment(), nullptr);
    EXPECT_STREQ(codec::get_image_comment(), "");

    codec::set_image_comment("case 42");
    ASSERT_EQ(codec::write_image_file(path("print").c_str(), codec::kFormatWsq, 64, 48, planes), 1);
    codec::set_image_ppi(123);
    codec::free_image_comment();
    Outputs out;
    ASSERT_EQ(codec::read_image_file(path("print.wsq").c_str(), out.width, out.height, out.planes), 1);
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(out.height, 48);
    // The resolution written into the stream's NIST_COM text comes back, and the last comment.
    EXPECT_EQ(codec::get_image_ppi(), 333);
    ASSERT_NE(codec::get_image_comment(), nullptr);
    EXPECT_STREQ(codec::get_image_comment(), "case 42");
    // Three equal planes.
    const std::size_t plane = 64 * 48;
    // Compares the first plane with the second.
    EXPECT_TRUE(std::equal(out.planes.begin(), out.planes.begin() + plane, out.planes.begin() + plane));

    // The same stream without its comment segments: no resolution, and no comment left over.
    auto stream = test_support::read_file(path("print.wsq"));
    // Starts after the two-byte start marker. Each 0xFFA8 segment is cut out whole (marker plus a
    // length that counts itself), and scanning stops at the first 0xFFA3. Any other marker at
    // 0xFFA2 or above is skipped by its length, so a length of 10 advances 12 bytes; any other
    // byte advances one.
    for (std::size_t i = 2; i + 4 <= stream.size();) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xA8) {
            std::size_t length = (stream[i + 2] << 8) | stream[i + 3];
            stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(i), stream.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
            continue;
        }
        if (stream[i] == 0xFF && stream[i + 1] == 0xA3)
            break;
        i += (stream[i] == 0xFF && stream[i + 1] >= 0xA2) ? 4 + ((stream[i + 2] << 8) | stream[i + 3]) - 2 : 1;
    }
    test_support::write_file(path("bare.wsq"), stream);
    ASSERT_EQ(codec::read_image_file(path("bare.wsq").c_str(), out.width, out.height, out.planes), 1);
    // With no comment segment the resolution reads as -1 and the comment as null, so nothing
    // lingers from the previous read.
    EXPECT_EQ(codec::get_image_ppi(), -1);
    EXPECT_EQ(codec::get_image_comment(), nullptr);

    // Not a WSQ stream: the decoder's negative code, outputs cleared.
    test_support::write_file(path("bad.wsq"), {0xFF, 0xA0, 0xFF});
    EXPECT_LT(codec::read_image_file(path("bad.wsq").c_str(), out.width, out.height, out.planes), 0);
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.planes.empty());
}

TEST_F(ImageFileTest, SharedWsqPrintsReadThroughTheDispatch)
{
    for (int n = 1; n <= 7; ++n) {
        auto file = test_support::testdata_dir() / "wsq" / ("fp-" + std::to_string(n) + ".wsq");
        auto bytes = test_support::read_file(file);
        std::int32_t width = 0, height = 0, ppi = 0;
        std::optional<std::string> comment;
        // `wsq_read_info` gives the reference size. The dispatch must agree and return three
        // planes of width x height bytes.
        ASSERT_EQ(codec::wsq_read_info(bytes.data(), static_cast<std::int32_t>(bytes.size()), width, height, ppi, comment), 1);
        Outputs out;
        ASSERT_EQ(codec::read_image_file(file.c_str(), out.width, out.height, out.planes), 1) << file;
        EXPECT_EQ(out.width, width) << file;
        EXPECT_EQ(out.height, height) << file;
        EXPECT_EQ(out.planes.size(), std::size_t(width) * std::size_t(height) * 3) << file;
    }
}

}  // namespace
