/*
 * Tests the PBM, PGM and PPM readers and writers on memory buffers. Pixels are held as three
 * planes, all red, then all green, then all blue, each width × height bytes. Small helpers choose
 * among the three functions, so each test loops over formats, raw and plain variants, and sizes;
 * kept predicts what each format retains of colour planes. Files are also exchanged with Qt and,
 * when installed, the netpbm tools. Truncated or altered files are read to check that every
 * success reports planes that match its sizes.
 */
#include "codec/raster/pnm.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdlib>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Read starts with sentinels, one plane byte 7 and sides of -1, so the tests can show that a
// refusing reader leaves its outputs alone.
struct Read {
    // The tests expect 1 on success and -1 on refusal.
    std::int32_t result = 0;
    Bytes planes{7};
    std::int32_t width = -1;
    std::int32_t height = -1;
};

enum class Format { pbm, pgm, ppm };

Read read(Format format, const Bytes& data)
{
    Read r;
    switch (format) {
    case Format::pbm: r.result = codec::read_pbm_mem(data, r.planes, r.width, r.height); break;
    case Format::pgm: r.result = codec::read_pgm_mem(data, r.planes, r.width, r.height); break;
    case Format::ppm: r.result = codec::read_ppm_mem(data, r.planes, r.width, r.height); break;
    }
    return r;
}

// The length output reports the file size, and write checks that it equals the vector's size for
// every format.
Bytes write(Format format, const Bytes& planes, std::int32_t width, std::int32_t height, bool plain)
{
    Bytes out;
    std::int32_t length = -1;
    switch (format) {
    case Format::pbm: codec::write_pbm_mem(planes, width, height, out, length, plain); break;
    case Format::pgm: codec::write_pgm_mem(planes, width, height, out, length, plain); break;
    case Format::ppm: codec::write_ppm_mem(planes, width, height, out, length, plain); break;
    }
    EXPECT_EQ(length, static_cast<std::int32_t>(out.size()));
    return out;
}

Bytes colour_planes(std::int32_t width, std::int32_t height)
{
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    Bytes planes(pixels * 3);
    // Seeding from the size makes the data repeatable for each size while differing between sizes.
    // Each 32-bit draw keeps only its low byte.
    std::mt19937 random(static_cast<std::uint32_t>(width * 13 + height));
    for (auto& sample : planes)
        sample = static_cast<std::uint8_t>(random());
    return planes;
}

// What each format keeps of colour planes: PPM all, PGM the truncated average, PBM black below 128.
Bytes kept(Format format, const Bytes& planes)
{
    if (format == Format::ppm)
        return planes;
    const std::size_t pixels = planes.size() / 3;
    Bytes out(planes.size());
    for (std::size_t i = 0; i < pixels; ++i) {
        // The grey is the truncated mean of the three planes. For example, 127 128 128 sums to 383
        // and gives 127, so PBM makes it black, while 128 128 129 gives 128, so PBM makes it
        // white.
        const int grey = (planes[i] + planes[pixels + i] + planes[2 * pixels + i]) / 3;
        const auto value = static_cast<std::uint8_t>(format == Format::pgm ? grey : grey < 128 ? 0 : 255);
        // The grey is copied into all three planes, matching how the readers return PGM and PBM
        // pixels.
        out[i] = out[pixels + i] = out[2 * pixels + i] = value;
    }
    return out;
}

// Planes of a picture that Qt read.
Bytes planes_of(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const std::size_t pixels = static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height());
    Bytes planes(pixels * 3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            for (std::size_t c = 0; c < 3; ++c)
                planes[c * pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width()) +
                       static_cast<std::size_t>(x)] = line[x * 3 + c];
    }
    return planes;
}

const char* name_of(Format format) { return format == Format::pbm ? "pbm" : format == Format::pgm ? "pgm" : "ppm"; }

TEST(Pnm, ReadHeadersWithCommentsAndLineEnds)
{
    struct Case {
        const char* what;
        std::string header;
        std::int32_t width, height;
    };
    const std::vector<Case> cases = {
        {"comment line, LF", "P5\n# a comment\n640 480\n255\n", 640, 480},
        {"comment line, CR LF", "P5\r\n# a comment\r\n640 480\r\n255\r\n", 640, 480},
        {"900 wide", "P5\n900 2\n255\n", 900, 2},
        {"comments between every number", "P5 #one\n3#two\n 2 # three\n255\n", 3, 2},
        {"tabs and blanks", "P5\t3\t\t2 255 ", 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = bytes(c.header);
        // Pixel bytes follow the header as i % 251, so the first red is 0 and the last red is
        // (pixels - 1) % 251.
        const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        for (std::size_t i = 0; i < pixels; ++i)
            data.push_back(static_cast<std::uint8_t>(i % 251));
        const Read r = read(Format::pgm, data);
        ASSERT_EQ(r.result, 1);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        ASSERT_EQ(r.planes.size(), pixels * 3);
        EXPECT_EQ(r.planes[0], 0);
        EXPECT_EQ(r.planes[pixels - 1], (pixels - 1) % 251);
        // Pixel 1 of the blue plane equals its grey value, 1, which shows that grey fills every
        // plane.
        EXPECT_EQ(r.planes[2 * pixels + 1], 1);
    }
}

TEST(Pnm, BadStartsAndUnusableHeadersAreRefused)
{
    struct Case {
        const char* what;
        Format format;
        std::string data;
    };
    // Every case fails in the header: the wrong magic for the reader, missing, zero or oversized
    // sides (1048576 squared is 2^40 pixels), a 16-digit number even of value 1, a maxval outside
    // 1..65535, a missing maxval, or a maxval with no byte after it.
    const std::vector<Case> cases = {
        {"P4 data to the PGM reader", Format::pgm, "P4\n8 1\n\x80"},
        {"P6 data to the PBM reader", Format::pbm, "P6\n1 1\n255\nabc"},
        {"first byte not P", Format::ppm, "Q6\n1 1\n255\nabc"},
        {"two bytes only", Format::pgm, "P5"},
        {"no numbers", Format::pgm, "P5\n# nothing\n"},
        {"zero width", Format::pgm, "P5\n0 4\n255\n"},
        {"zero height", Format::pbm, "P4\n4 0\n"},
        {"huge sides", Format::ppm, "P6\n999999999 999999999\n255\n"},
        {"too many pixels", Format::pgm, "P5\n1048576 1048576\n255\n"},
        {"a number of many digits", Format::pgm, "P5\n0000000000000001 1\n255\nx"},
        {"maxval 0", Format::pgm, "P5\n1 1\n0\nx"},
        {"maxval above 65535", Format::pgm, "P5\n1 1\n65536\nx"},
        {"no maxval", Format::ppm, "P6\n1 1\n"},
        {"maxval glued to the data", Format::pgm, "P5\n1 1\n255"},
        {"negative width", Format::pgm, "P5\n-3 1\n255\nxxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(c.format, bytes(c.data));
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.planes, Bytes{7});  // left alone
        EXPECT_EQ(r.width, -1);
    }
}

TEST(Pnm, BitmapRowsArePaddedToWholeBytes)
{
    // 10 wide: 2 bytes per row, the last 6 bits of each row are not pixels.
    const Read r = read(Format::pbm, Bytes{'P', '4', '\n', '1', '0', ' ', '2', '\n', 0x80, 0x7F, 0x40, 0x00});
    ASSERT_EQ(r.result, 1);
    const Bytes red(r.planes.begin(), r.planes.begin() + 20);
    EXPECT_EQ(red, (Bytes{0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
    // Writing back puts pixel 9 at bit 6 of row 0's second byte, giving 0x40, with the padding
    // bits zero.
    EXPECT_EQ(write(Format::pbm, r.planes, 10, 2, false),
              bytes(std::string("P4\n# Created by Marlivox Ostrevane\n10 2\n") + std::string("\x80\x40\x40\x00", 4)));
}

TEST(Pnm, WritersFollowTheGreyThreshold)
{
    // Pixel 0 grey 127 (black), pixel 1 grey 128 (white).
    const Bytes planes{127, 128, 128, 128, 128, 129};
    EXPECT_EQ(write(Format::pbm, planes, 2, 1, false),
              bytes(std::string("P4\n# Created by Marlivox Ostrevane\n2 1\n") + std::string("\x80", 1)));
    EXPECT_EQ(write(Format::pgm, planes, 2, 1, false),
              bytes(std::string("P5\n# Created by Marlivox Ostrevane\n2 1\n255\n") + std::string("\x7f\x80", 2)));
    // Plain PBM writes 1 for black and 0 for white. Plain PPM interleaves the planes per pixel:
    // 127 128 128, then 128 128 129.
    EXPECT_EQ(write(Format::pbm, planes, 2, 1, true), bytes("P1\n# Created by Marlivox Ostrevane\n2 1\n1 0\n"));
    EXPECT_EQ(write(Format::pgm, planes, 2, 1, true), bytes("P2\n# Created by Marlivox Ostrevane\n2 1\n255\n127 128\n"));
    EXPECT_EQ(write(Format::ppm, planes, 2, 1, true),
              bytes("P3\n# Created by Marlivox Ostrevane\n2 1\n255\n127 128 128 128 128 129\n"));
}

TEST(Pnm, WriteThenReadKeepsWhatTheFormatHolds)
{
    for (Format format : {Format::pbm, Format::pgm, Format::ppm}) {
        for (bool plain : {false, true}) {
            // Widths 10 and 97 leave padding bits in PBM row bytes, and 1 x 1 is the smallest
            // picture.
            for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {10, 3}, {97, 41}}) {
                SCOPED_TRACE(std::string(name_of(format)) + (plain ? " plain " : " raw ") + std::to_string(width) + "x" +
                             std::to_string(height));
                const Bytes planes = colour_planes(width, height);
                const Read r = read(format, write(format, planes, width, height, plain));
                ASSERT_EQ(r.result, 1);
                EXPECT_EQ(r.width, width);
                EXPECT_EQ(r.height, height);
                EXPECT_EQ(r.planes, kept(format, planes));
            }
        }
    }
}

TEST(Pnm, QtReadsWhatWeWrite)
{
    for (Format format : {Format::pbm, Format::pgm, Format::ppm}) {
        for (bool plain : {false, true}) {
            SCOPED_TRACE(std::string(name_of(format)) + (plain ? " plain" : " raw"));
            const Bytes planes = colour_planes(53, 19);
            const Bytes file = write(format, planes, 53, 19, plain);
            QImage image;
            // The format name is passed as a hint so that Qt decodes the data as that format.
            ASSERT_TRUE(image.loadFromData(file.data(), static_cast<int>(file.size()), name_of(format)));
            EXPECT_EQ(image.width(), 53);
            EXPECT_EQ(image.height(), 19);
            EXPECT_EQ(planes_of(image), kept(format, planes));
        }
    }
}

// Qt writes the raw variants; netpbm turns them into plain ones and into 16-bit samples.
TEST(Pnm, WeReadWhatQtAndNetpbmWrite)
{
    test_support::TempDir dir;
    for (Format format : {Format::pbm, Format::pgm, Format::ppm}) {
        SCOPED_TRACE(name_of(format));
        // Planes are reduced with kept first, so PBM planes hold only 0 and 255 and PGM planes
        // hold equal channels. This is what Format_Mono and Format_Grayscale8 can represent, which
        // makes an exact comparison possible.
        const Bytes planes = kept(format, colour_planes(45, 23));
        QImage image(45, 23, QImage::Format_RGB888);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 45; ++x) {
                const std::size_t at = static_cast<std::size_t>(y * 45 + x);
                image.setPixel(x, y, qRgb(planes[at], planes[45 * 23 + at], planes[2 * 45 * 23 + at]));
            }
        if (format == Format::pbm)
            image = image.convertToFormat(QImage::Format_Mono);
        else if (format == Format::pgm)
            image = image.convertToFormat(QImage::Format_Grayscale8);
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, name_of(format)).write(image));
        const Bytes qt_file(file.begin(), file.end());
        const Read r = read(format, qt_file);
        ASSERT_EQ(r.result, 1);
        EXPECT_EQ(r.width, 45);
        EXPECT_EQ(r.height, 23);
        EXPECT_EQ(r.planes, planes);

        const auto raw = dir.path() / "qt.pnm";
        const auto plain = dir.path() / "plain.pnm";
        const auto deep = dir.path() / "deep.pnm";
        test_support::write_file(raw, qt_file);
        // Paths are wrapped in single quotes for the shell.
        const std::string in = "'" + raw.string() + "'";
        // GTEST_SKIP returns from the whole test, so a missing netpbm also skips the formats not
        // yet looped over.
        if (std::system(("pnmtoplainpnm " + in + " > '" + plain.string() + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "netpbm is not installed";
        std::vector<std::filesystem::path> made{plain};
        // pamdepth 65535 gives two-byte samples. It is tried only for PGM and PPM, and its file is
        // read only when the command succeeded.
        if (format != Format::pbm && std::system(("pamdepth 65535 " + in + " > '" + deep.string() + "' 2>/dev/null").c_str()) == 0)
            made.push_back(deep);
        for (const auto& path : made) {
            SCOPED_TRACE(path.filename().string());
            const Bytes netpbm_file = test_support::read_file(path);
            ASSERT_GT(netpbm_file.size(), 2u);
            if (path == plain) {
                // The plain variants start with P1, P2 or P3.
                EXPECT_EQ(netpbm_file[1], (format == Format::pbm ? '1' : format == Format::pgm ? '2' : '3'));
            }
            const Read n = read(format, netpbm_file);
            ASSERT_EQ(n.result, 1);
            EXPECT_EQ(n.planes, planes);
        }
    }
}

TEST(Pnm, SamplesAreScaledFromTheirMaxval)
{
    // 16-bit samples (maxval above 255) are two bytes each, big-endian.
    const Read wide = read(Format::pgm, bytes(std::string("P5\n3 1\n65535\n") + std::string("\x00\x00\x80\x00\xff\xff", 6)));
    ASSERT_EQ(wide.result, 1);
    EXPECT_EQ(Bytes(wide.planes.begin(), wide.planes.begin() + 3), (Bytes{0, 128, 255}));
    // With maxval 15 each step is worth 17: 1 gives 17, 7 gives 119, 8 gives 136 and 15 gives 255.
    const Read narrow = read(Format::ppm, bytes("P3\n2 1\n15\n0 15 7  16 1 8\n"));
    ASSERT_EQ(narrow.result, 1);
    // Red 0 and 16 (above maxval: 255), green 15 and 1, blue 7 and 8.
    EXPECT_EQ(narrow.planes, (Bytes{0, 255, 255, 17, 119, 136}));
}

TEST(Pnm, DataShorterThanTheHeaderSaysLeaveZeros)
{
    // Four data bytes fill pixel 0 (1 2 3) and the red of pixel 1. Every sample without data stays
    // 0.
    const Read raw = read(Format::ppm, bytes("P6\n2 2\n255\n\x01\x02\x03\x04"));
    ASSERT_EQ(raw.result, 1);
    EXPECT_EQ(raw.planes, (Bytes{1, 4, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    // Only four of the six plain PBM values are present: 1 0 1 then 1, giving black, white, black,
    // black. The two missing pixels read 0 too.
    const Read plain = read(Format::pbm, bytes("P1\n3 2\n1 0 1\n1"));
    ASSERT_EQ(plain.result, 1);
    EXPECT_EQ(Bytes(plain.planes.begin(), plain.planes.begin() + 6), (Bytes{0, 255, 0, 0, 0, 0}));
}

TEST(Pnm, WritersRefuseShortPlanesAndBadSizes)
{
    // A 2 x 2 picture needs 12 plane bytes, so 11 is short, and zero width and negative height are
    // refused even with 12. out starts with one byte to show that the writer empties it.
    for (auto [width, height, size] : {std::tuple{2, 2, 11}, {0, 2, 12}, {2, -1, 12}}) {
        Bytes out{1};
        std::int32_t length = -1;
        codec::write_ppm_mem(Bytes(static_cast<std::size_t>(size)), width, height, out, length);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(length, 0);
    }
}

TEST(Pnm, TruncatedAndChangedFilesNeverOverrun)
{
    std::mt19937 random(5);
    for (Format format : {Format::pbm, Format::pgm, Format::ppm}) {
        for (bool plain : {false, true}) {
            const Bytes file = write(format, colour_planes(13, 7), 13, 7, plain);
            // Every prefix of the file, from empty to whole, is read. The result is not checked;
            // the only requirement is that reading returns.
            for (std::size_t cut = 0; cut <= file.size(); ++cut)
                read(format, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
            for (int trial = 0; trial < 500; ++trial) {
                Bytes changed = file;
                const std::size_t header = 50;
                // Each trial sets one byte among the first 50, or among all bytes of a shorter
                // file, to a random value.
                changed[random() % std::min(header, changed.size())] = static_cast<std::uint8_t>(random());
                const Read r = read(format, changed);
                if (r.result == 1) {
                    // Whatever sides an altered header yields, a success must size the planes to 3
                    // × width × height.
                    ASSERT_EQ(r.planes.size(), static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3);
                }
            }
        }
    }
}

}  // namespace
