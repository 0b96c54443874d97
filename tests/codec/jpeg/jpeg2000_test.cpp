#include "codec/jpeg/jpeg2000.h"

#include "codec/raster/pnm.h"
#include "support/hostile_jpeg2000.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A natural-looking picture: smooth shading, edges and a little texture, in each plane.
Bytes picture_planes(std::int32_t width, std::int32_t height, bool grey)
{
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    Bytes planes(pixels * 3);
    std::mt19937 random(static_cast<std::uint32_t>(width + 31 * height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double shade = 128 + 90 * std::sin(x / 23.0) * std::cos(y / 17.0);
            const double disc = std::hypot(x - width / 2.0, y - height / 3.0) < std::min(width, height) / 4.0 ? 60 : 0;
            const double texture = static_cast<double>(random() % 9) - 4;
            for (std::size_t plane = 0; plane < 3; ++plane) {
                const double tint = grey ? 0 : (plane == 0 ? 25.0 * x / width : plane == 1 ? -20.0 * y / height : 10);
                const double value = std::clamp(shade + disc + texture + tint - 30, 0.0, 255.0);
                planes[plane * pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return planes;
}

double psnr(const Bytes& a, const Bytes& b)
{
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    const double mse = squared / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Decoded {
    std::int32_t result = 0;
    Bytes planes;
    std::int32_t width = -1;
    std::int32_t height = -1;
};

// The same stream decoded into the rows the decoding process hands back must end as the planes
// do: same result, same size, same samples, rows padded to 4 bytes.
void expect_rows_agree(const Bytes& data, std::string_view format, const Decoded& planes)
{
    const codec::Jpeg2000Rows decoded = codec::jpeg2000_decode_rows(data, format);
    EXPECT_EQ(decoded.rows.empty() ? -1 : 1, planes.result);
    EXPECT_EQ(decoded.width, planes.width);
    EXPECT_EQ(decoded.height, planes.height);
    if (planes.result != 1)
        return;
    const auto w = static_cast<std::size_t>(decoded.width);
    const std::size_t pixels = w * static_cast<std::size_t>(decoded.height);
    ASSERT_EQ(decoded.rows.stride(), (3 * w + 3) / 4 * 4);
    for (std::size_t y = 0; y < static_cast<std::size_t>(decoded.height); ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t plane = 0; plane < 3; ++plane)
                ASSERT_EQ(decoded.rows.row(y)[3 * x + plane], planes.planes[plane * pixels + y * w + x]) << x << ", " << y;
}

Decoded decode(const Bytes& data, std::string_view format)
{
    Decoded d;
    d.result = codec::jpeg2000_decode_mem(data, d.planes, d.width, d.height, format);
    expect_rows_agree(data, format, d);
    return d;
}

Bytes encode(const Bytes& planes, std::int32_t width, std::int32_t height, double rate, std::string_view format)
{
    Bytes out;
    std::int32_t length = -1;
    EXPECT_EQ(codec::jpeg2000_encode_mem_at_rate(planes, width, height, rate, out, length, format), 0);
    EXPECT_EQ(length, static_cast<std::int32_t>(out.size()));
    return out;
}

// Writes the planes as PGM or PPM in `dir` and has OpenJPEG's command line tool encode them to
// `output` with `options`. False when the tool is missing or fails.
bool opj_compress_planes(const test_support::TempDir& dir, const Bytes& planes, std::int32_t width,
                         std::int32_t height, bool grey, const std::filesystem::path& output,
                         const std::string& options = {})
{
    Bytes netpbm;
    std::int32_t length = 0;
    if (grey)
        codec::write_pgm_mem(planes, width, height, netpbm, length);
    else
        codec::write_ppm_mem(planes, width, height, netpbm, length);
    const auto input = dir.path() / (grey ? "in.pgm" : "in.ppm");
    test_support::write_file(input, netpbm);
    const std::string command =
        "opj_compress -i '" + input.string() + "' -o '" + output.string() + "' " + options + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(Jpeg2000, LosslessEncodeDecodesToTheSamePixels)
{
    for (const char* format : {"jp2", "jpc"}) {
        for (bool grey : {true, false}) {
            for (auto [width, height] : {std::pair{1, 1}, {2, 3}, {7, 1}, {1, 9}, {31, 33}, {64, 64}, {301, 97},
                                         {1024, 768}}) {
                SCOPED_TRACE(std::string(format) + (grey ? " grey " : " colour ") + std::to_string(width) + "x" +
                             std::to_string(height));
                const Bytes planes = picture_planes(width, height, grey);
                const Decoded d = decode(encode(planes, width, height, 1.0, format), format);
                ASSERT_EQ(d.result, 1);
                EXPECT_EQ(d.width, width);
                EXPECT_EQ(d.height, height);
                EXPECT_TRUE(d.planes == planes);
            }
        }
    }
}

TEST(Jpeg2000, RateOfOneTenthGivesATenthOfTheRawSize)
{
    const std::int32_t width = 512;
    const std::int32_t height = 384;
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        const Bytes planes = picture_planes(width, height, grey);
        const Bytes stream = encode(planes, width, height, 0.1, "jp2");
        const double share = double(stream.size()) / double(planes.size());
        const Decoded d = decode(stream, "jp2");
        ASSERT_EQ(d.result, 1);
        const double quality = psnr(d.planes, planes);
        std::printf("JPEG 2000 %s %dx%d at rate 0.1: %zu of %zu bytes (%.3f), PSNR %.2f dB\n", grey ? "grey" : "colour",
                    width, height, stream.size(), planes.size(), share, quality);
        RecordProperty(grey ? "grey_psnr_db" : "colour_psnr_db", std::to_string(quality));
        RecordProperty(grey ? "grey_share" : "colour_share", std::to_string(share));
        EXPECT_GT(share, 0.07);
        EXPECT_LE(share, 0.105);
        EXPECT_GT(quality, 30.0);
    }
}

TEST(Jpeg2000, FingerprintAtRateOneTenth)
{
    // A real grey picture: a fingerprint of the WSQ test set, as stored beside it in PNG.
    const QImage image(QString::fromStdString((test_support::testdata_dir() / "wsq" / "fp-1.png").string()));
    ASSERT_FALSE(image.isNull());
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const std::int32_t width = grey.width();
    const std::int32_t height = grey.height();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    Bytes planes(pixels * 3);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                planes[c * pixels + static_cast<std::size_t>(y * width + x)] = grey.constScanLine(y)[x];
    const Bytes stream = encode(planes, width, height, 0.1, "jpc");
    const Decoded d = decode(stream, "jpc");
    ASSERT_EQ(d.result, 1);
    const double share = double(stream.size()) / double(planes.size());
    const double quality = psnr(d.planes, planes);
    std::printf("JPEG 2000 fingerprint fp-1 %dx%d at rate 0.1: %zu of %zu bytes (%.3f), PSNR %.2f dB\n", width, height,
                stream.size(), planes.size(), share, quality);
    RecordProperty("fingerprint_psnr_db", std::to_string(quality));
    EXPECT_GT(share, 0.07);
    EXPECT_LE(share, 0.105);
    EXPECT_GT(quality, 30.0);
}

TEST(Jpeg2000, ClaimedHugePictureIsRefusedBeforeDecoding)
{
    // A code stream whose SIZ segment claims 16384 x 16384 in one tile, with its few real bytes after.
    Bytes stream = encode(picture_planes(24, 20, false), 24, 20, 1.0, "jpc");
    ASSERT_EQ(stream[2], 0xFF);
    ASSERT_EQ(stream[3], 0x51);
    for (std::size_t field : {8u, 12u, 24u, 28u}) {  // Xsiz, Ysiz, XTsiz, YTsiz
        stream[field] = 0;
        stream[field + 1] = 0;
        stream[field + 2] = 0x40;
        stream[field + 3] = 0;
    }
    const Decoded d = decode(stream, "jpc");
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.width, 0);
}

TEST(Jpeg2000, DefaultRateFollowsThePictureSize)
{
    struct Case {
        std::int32_t width, height;
        const char* rate;
    };
    for (const Case& c : {Case{50, 50, "1"}, Case{100, 100, "0.453711"}, Case{500, 500, "0.444815"},
                          Case{61, 41, "0.481496"}}) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", codec::jpeg2000_rate_for_size(c.width, c.height));
        EXPECT_STREQ(text, c.rate);
    }
    // Up to 2500 pixels the default encode is lossless.
    const Bytes planes = picture_planes(50, 50, false);
    Bytes out;
    std::int32_t length = 0;
    ASSERT_EQ(codec::jpeg2000_encode_mem(planes, 50, 50, out, length, "jpc"), 0);
    EXPECT_EQ(decode(out, "jpc").planes, planes);
}

TEST(Jpeg2000, StreamNotWhatItsFormatNameSaysFailsWithoutSizes)
{
    const Bytes planes = picture_planes(40, 30, false);
    const Bytes jp2 = encode(planes, 40, 30, 1.0, "jp2");
    const Bytes jpc = encode(planes, 40, 30, 1.0, "jpc");
    struct Case {
        const char* what;
        const Bytes* data;
        const char* format;
    };
    const Bytes empty;
    const Bytes text{'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0};
    for (const Case& c : {Case{"JP2 named jpc", &jp2, "jpc"}, Case{"code stream named jp2", &jpc, "jp2"},
                          Case{"unknown format name", &jp2, "j2k"}, Case{"no bytes", &empty, "jp2"},
                          Case{"a PGM file", &text, "jpc"}}) {
        SCOPED_TRACE(c.what);
        Decoded d;
        d.planes = {1, 2, 3};
        d.width = 77;
        d.height = 88;
        d.result = codec::jpeg2000_decode_mem(*c.data, d.planes, d.width, d.height, c.format);
        expect_rows_agree(*c.data, c.format, d);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
        EXPECT_EQ(d.planes, (Bytes{1, 2, 3}));  // left as it was
    }
}

TEST(Jpeg2000, EncoderRefusesBadSetup)
{
    Bytes out{9};
    std::int32_t length = 5;
    EXPECT_EQ(codec::jpeg2000_encode_mem(Bytes(12), 2, 2, out, length, "png"), -1);
    EXPECT_EQ(codec::jpeg2000_encode_mem(Bytes(11), 2, 2, out, length, "jp2"), -1);
    EXPECT_EQ(codec::jpeg2000_encode_mem(Bytes(12), 0, 2, out, length, "jp2"), -1);
    EXPECT_EQ(codec::jpeg2000_encode_mem(Bytes(12), 1 << 20, 1 << 20, out, length, "jp2"), -1);
    EXPECT_EQ(out, Bytes{9});
    EXPECT_EQ(length, 5);
}

// JP2 files made with OpenJPEG's own API, for colour spaces and layouts our encoder never writes.
Bytes openjpeg_jp2(OPJ_COLOR_SPACE space, std::uint32_t components, std::uint32_t precision, bool is_signed,
                   std::uint32_t chroma_step, std::uint32_t width = 16, std::uint32_t height = 12)
{
    std::vector<opj_image_cmptparm_t> parameters(components);
    for (std::uint32_t i = 0; i < components; ++i) {
        const std::uint32_t step = i == 0 ? 1 : chroma_step;
        parameters[i] = {};
        parameters[i].dx = step;
        parameters[i].dy = step;
        parameters[i].w = (width + step - 1) / step;
        parameters[i].h = (height + step - 1) / step;
        parameters[i].prec = precision;
        parameters[i].sgnd = is_signed ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(components, parameters.data(), space);
    image->x1 = width;
    image->y1 = height;
    for (std::uint32_t i = 0; i < components; ++i)
        for (std::uint32_t p = 0; p < parameters[i].w * parameters[i].h; ++p)
            image->comps[i].data[p] = static_cast<OPJ_INT32>((p * 7 + i * 50) % (1u << (precision - (is_signed ? 1 : 0))));
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.numresolution = 2;
    settings.tcp_mct = 0;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    test_support::TempDir dir;
    const std::string path = (dir.path() / "made.jp2").string();
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    const bool ok = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    return test_support::read_file(path);
}

TEST(Jpeg2000, GreyAndRgbDecodeOtherLayoutsAreRefused)
{
    struct Case {
        const char* what;
        Bytes jp2;
        std::int32_t result;
        std::int32_t width;  // stored even when a component check fails
    };
    const std::vector<Case> cases = {
        {"8-bit grey", openjpeg_jp2(OPJ_CLRSPC_GRAY, 1, 8, false, 1), 1, 16},
        {"16-bit grey", openjpeg_jp2(OPJ_CLRSPC_GRAY, 1, 16, false, 1), 1, 16},
        {"sRGB with opacity", openjpeg_jp2(OPJ_CLRSPC_SRGB, 4, 8, false, 1), 1, 16},
        {"YCbCr", openjpeg_jp2(OPJ_CLRSPC_SYCC, 3, 8, false, 1), -1, 0},
        {"signed samples", openjpeg_jp2(OPJ_CLRSPC_GRAY, 1, 8, true, 1), -1, 16},
        {"subsampled components", openjpeg_jp2(OPJ_CLRSPC_SRGB, 3, 8, false, 2), -1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.jp2, "jp2");
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.width, c.width);
        if (c.result == 1) {
            ASSERT_EQ(d.planes.size(), 16u * 12u * 3u);
            EXPECT_EQ(d.height, 12);
        }
    }
    // Grey: the same sample in all three planes; 16 bits keep their high byte.
    const Decoded grey = decode(openjpeg_jp2(OPJ_CLRSPC_GRAY, 1, 16, false, 1), "jp2");
    ASSERT_EQ(grey.result, 1);
    for (std::size_t p = 0; p < 192; ++p) {
        const auto expected = static_cast<std::uint8_t>(((p * 7) % 65536) >> 8);
        ASSERT_EQ(grey.planes[p], expected);
        ASSERT_EQ(grey.planes[192 + p], expected);
        ASSERT_EQ(grey.planes[384 + p], expected);
    }
}

TEST(Jpeg2000, FileFromOpenJpegsCommandLineToolDecodes)
{
    test_support::TempDir dir;
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "PGM" : "PPM");
        const Bytes planes = picture_planes(97, 61, grey);
        const auto output = dir.path() / "out.jp2";
        if (!opj_compress_planes(dir, planes, 97, 61, grey, output))
            GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
        const Decoded d = decode(test_support::read_file(output), "jp2");
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.width, 97);
        EXPECT_EQ(d.height, 61);
        EXPECT_TRUE(d.planes == planes);  // opj_compress is lossless by default
    }
}

// A cut stream is refused; a changed one decodes or is refused. A refusal leaves the planes as
// they were, and the size is 0 x 0 or, when the header was read, the picture's.
TEST(Jpeg2000, TruncatedStreamsAreRefusedAndChangedOnesDecodeOrAreRefused)
{
    const Bytes planes = picture_planes(24, 20, false);
    const Bytes earlier{1, 2, 3};
    auto decodeOver = [&earlier](const Bytes& data, const char* format) {
        Decoded d;
        d.planes = earlier;
        d.result = codec::jpeg2000_decode_mem(data, d.planes, d.width, d.height, format);
        expect_rows_agree(data, format, d);
        return d;
    };
    auto expectRefused = [&earlier](const Decoded& d) {
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.planes, earlier);
        EXPECT_TRUE((d.width == 0 && d.height == 0) || (d.width == 24 && d.height == 20))
            << d.width << " x " << d.height;
    };
    std::mt19937 random(11);
    for (const char* format : {"jp2", "jpc"}) {
        SCOPED_TRACE(format);
        const Bytes stream = encode(planes, 24, 20, 1.0, format);
        for (std::size_t cut = 0; cut < stream.size(); cut += 7) {
            SCOPED_TRACE(cut);
            expectRefused(decodeOver(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), format));
        }
        for (int trial = 0; trial < 300; ++trial) {
            Bytes changed = stream;
            for (int flips = 1 + trial % 3; flips > 0; --flips)
                changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
            const Decoded d = decodeOver(changed, format);
            if (d.result == 1) {
                ASSERT_EQ(d.planes.size(), static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 3);
            } else {
                expectRefused(d);
            }
        }
    }
}

// Lossless or not is read from the headers, in a JP2 file's code stream box or a bare code stream;
// the component count from the decode. The files are OpenJPEG's command line tool's
// (tests/data/dialogs/README.md): photo.jp2 and grey.jp2 lossless with the 5-3 filter, the "lossy"
// ones with the 9-7 filter (-I).
TEST(Jpeg2000, ReadsWhetherLosslessAndTheComponentCount)
{
    const auto fixture = [](const char* name) { return test_support::read_file(test_support::fixtures_dir() / "dialogs" / name); };
    // The bare code stream inside a JP2 file: the rest of the file after the "jp2c" box header.
    const auto codeStream = [](const Bytes& jp2) {
        const std::string text(jp2.begin(), jp2.end());
        const std::size_t box = text.find("jp2c");
        return box == std::string::npos ? Bytes() : Bytes(jp2.begin() + static_cast<std::ptrdiff_t>(box + 4), jp2.end());
    };
    struct Case {
        const char* what;
        Bytes data;
        std::optional<bool> lossless;
        std::int32_t components;  // 0: not a JP2 file that decodes
    };
    const Bytes photo = fixture("photo.jp2");
    const Bytes lossy = fixture("photo-lossy.jp2");
    ASSERT_FALSE(codeStream(photo).empty());
    const Bytes bare = codeStream(photo);
    const std::vector<Case> cases{
        {"colour, 5-3", photo, true, 3},
        {"colour, 9-7", lossy, false, 3},
        {"grey, 5-3", fixture("grey.jp2"), true, 1},
        {"grey, 9-7", fixture("grey-lossy.jp2"), false, 1},
        {"bare code stream, 5-3", bare, true, 0},
        {"bare code stream, 9-7", codeStream(lossy), false, 0},
        {"code stream cut inside its main header", Bytes(bare.begin(), bare.begin() + 20), std::nullopt, 0},
        {"JP2 file cut before its code stream", Bytes(photo.begin(), photo.begin() + 40), std::nullopt, 0},
        {"not JPEG 2000", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, std::nullopt, 0},
        {"nothing", Bytes(), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codec::jpeg2000_lossless(c.data), c.lossless);
        codec::Jpeg2000Facts facts;
        EXPECT_EQ(codec::jpeg2000_read_facts(c.data, facts, "jp2"), c.components ? 1 : -1);
        EXPECT_EQ(facts.components, c.components);
        if (c.components) {
            EXPECT_EQ(facts.width, 40);
            EXPECT_EQ(facts.height, 30);
        }
    }
}

// OpenJPEG's header reading sets up every component of every tile at once, so the tiles and
// components a stream declares are judged first: beyond what the picture shown and the fixed
// allowance pay for, they are refused before any of that is set aside, whether bare or in a JP2
// file; fewer decode, however few bytes each tile holds.
// Streams that declare many tiles or components: those whose tiles hold no data are refused by
// OpenJPEG, the others decode, each within the limits of its picture.
TEST(Jpeg2000, ManyTilesAndComponentsDecodeOrAreRefusedWithinTheirLimits)
{
    struct Case {
        const char* what;
        Bytes stream;
        std::int32_t result;
    };
    const std::vector<Case> cases = {
        {"3 components in 65,535 empty tiles", test_support::jpeg2000_empty_tiles(3, 65535), -1},
        {"1,024 components in 1,000 empty tiles", test_support::jpeg2000_empty_tiles(1024, 1000), -1},
        {"16,384 components sampled every 255 in 1,000 empty tiles",
         test_support::jpeg2000_empty_tiles(16384, 1000, 255), -1},
        {"3 components in 2,000 blank tiles", test_support::jpeg2000_blank_tiles(3, 2000), 1},
        {"3 components in 1,000 blank tiles", test_support::jpeg2000_blank_tiles(3, 1000), 1},
        {"one component in 1,000 blank tiles", test_support::jpeg2000_blank_tiles(1, 1000), 1},
    };
    for (const Case& c : cases) {
        for (const char* format : {"jpc", "jp2"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + format);
            const Bytes data = format == std::string_view("jp2") ? test_support::jpeg2000_in_jp2(c.stream) : c.stream;
            const Decoded d = decode(data, format);
            EXPECT_EQ(d.result, c.result);
            const std::int32_t tiles = static_cast<std::int32_t>(c.stream[10]) << 8 | c.stream[11];  // Xsiz, one sample a tile
            EXPECT_EQ(d.width, c.result == 1 ? tiles : 0);
            codec::Jpeg2000Facts facts;
            EXPECT_EQ(codec::jpeg2000_read_facts(data, facts, format), c.result);
            if (c.result == 1) {
                EXPECT_TRUE(std::all_of(d.planes.begin(), d.planes.end(), [](std::uint8_t v) { return v == 128; }));
            }
        }
    }
}

// Tiled streams from OpenJPEG's command line tool decode to what its own decoder makes of them,
// fine tiles included where the picture is large enough to pay for them.
TEST(Jpeg2000, TiledStreamsDecodeAsOpenJpegsToolDecodesThem)
{
    test_support::TempDir dir;
    struct Case {
        const char* options;
        std::int32_t width;
        std::int32_t height;
        bool grey;
    };
    const std::vector<Case> cases = {
        {"-t 64,64", 600, 400, false},
        {"-t 64,64 -r 20", 600, 400, false},
        {"-t 32,32 -I -r 30", 600, 400, true},
        {"-t 100,70 -TP R -SOP -EPH", 600, 400, false},
        // 7,056 tiles: within the fixed allowance.
        {"-t 16,16 -n 2", 1344, 1344, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Bytes planes = picture_planes(c.width, c.height, c.grey);
        const auto stream = dir.path() / "tiled.j2k";
        const auto output = dir.path() / (c.grey ? "out.pgm" : "out.ppm");
        const std::string decompress =
            "opj_decompress -i '" + stream.string() + "' -o '" + output.string() + "' > /dev/null 2>&1";
        if (!opj_compress_planes(dir, planes, c.width, c.height, c.grey, stream, c.options) ||
            std::system(decompress.c_str()) != 0)
            GTEST_SKIP() << "opj_compress and opj_decompress (libopenjp2-tools) are not installed";
        Bytes expected;
        std::int32_t width = 0;
        std::int32_t height = 0;
        const Bytes decompressed = test_support::read_file(output);
        ASSERT_EQ(c.grey ? codec::read_pgm_mem(decompressed, expected, width, height)
                         : codec::read_ppm_mem(decompressed, expected, width, height),
                  1);
        const Decoded d = decode(test_support::read_file(stream), "jpc");
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_TRUE(d.planes == expected);
    }
}

}  // namespace
