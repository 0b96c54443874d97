// The toolkit's readers through the decoding process: what comes back is what the reader gives in
// this process (format, pixels, colour table, resolution), and a file that would take the machine
// ends at its limit with nothing shown.

#include "record_library/images/toolkit_pictures.h"

#include "codec/confined/confined_decode.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace record_library {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes the picture into memory in the named format; a quality of -1 keeps the writer's default.
// A failed write is reported, but the bytes are still returned.
Bytes written(const QImage& picture, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(picture)) << format;
    return Bytes(bytes.begin(), bytes.end());
}

// The reference reading, done in this process with the same format forced. Auto-transform is off
// so that the stored orientation is compared as it is.
QImage readHere(const Bytes& bytes, const char* format)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, format);
    reader.setAutoTransform(false);
    return reader.read();
}

QImage pattern(int width, int height, QImage::Format format)
{
    // Every pixel is set in ARGB32 before conversion, so the colour varies in x, in y and in
    // alpha, whatever the target format.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba(x * 9, y * 5, (x * y) & 0xFF, 255 - x));
    // The two axes get different resolutions, so a swapped or dropped resolution fails the
    // comparison.
    picture.setDotsPerMeterX(19685);
    picture.setDotsPerMeterY(11811);
    return picture.convertToFormat(format);
}

TEST(ToolkitPictures, EveryFormatComesBackAsTheReaderGivesIt)
{
    struct Case {
        const char* what;
        const char* format;
        QImage::Format stored;
    };
    // Each writer may store a picture differently from its source, so the expected picture is what
    // the reader returns here, not the source.
    const std::vector<Case> cases = {
        {"colour PNG", "png", QImage::Format_RGB32},
        {"PNG with alpha", "png", QImage::Format_ARGB32},
        {"grey PNG", "png", QImage::Format_Grayscale8},
        {"16-bit grey PNG", "png", QImage::Format_Grayscale16},
        {"palette PNG", "png", QImage::Format_Indexed8},
        {"binary PNG", "png", QImage::Format_Mono},
        {"JPEG", "jpeg", QImage::Format_RGB32},
        {"grey JPEG", "jpeg", QImage::Format_Grayscale8},
        {"BMP", "bmp", QImage::Format_RGB32},
        {"palette BMP", "bmp", QImage::Format_Indexed8},
        {"TIFF", "tiff", QImage::Format_RGB32},
        {"ICO", "ico", QImage::Format_ARGB32},
        {"PBM", "pbm", QImage::Format_Mono},
        {"PGM", "pgm", QImage::Format_Grayscale8},
        {"PPM", "ppm", QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Odd widths: rows padded to 4 bytes in every format.
        const QImage source = pattern(37, 21, c.stored);
        const Bytes bytes = written(source, c.format);
        const QImage expected = readHere(bytes, c.format);
        ASSERT_FALSE(expected.isNull());
        const QImage got = readToolkitPicture(bytes, c.format);
        ASSERT_FALSE(got.isNull());
        EXPECT_EQ(got.format(), expected.format());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got.colorTable(), expected.colorTable());
        EXPECT_EQ(got.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(got.dotsPerMeterY(), expected.dotsPerMeterY());
        // Pixels are compared in one common format, so only the colours matter, not how each
        // format holds them.
        EXPECT_EQ(got.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(ToolkitPictures, DataThatAreNoPictureGiveNone)
{
    const Bytes png = written(pattern(8, 8, QImage::Format_RGB32), "png");
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"nothing", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"a PNG cut short", Bytes(png.begin(), png.begin() + 40)},
        {"a PNG read as JPEG", png},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // The named format is the one used: valid PNG bytes read as "jpeg" give a null picture,
        // just as empty, text or cut bytes do.
        EXPECT_TRUE(readToolkitPicture(bytes, std::string(what) == "a PNG read as JPEG" ? "jpeg" : "png").isNull());
    }
    EXPECT_TRUE(readToolkitPicture(png, "xpm").isNull());  // not a format the program reads this way
}

// Writes big-endian, as PNG lengths and CRCs are stored.
void put32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PNG chunk: data length, four type bytes, data, then the CRC-32 over type and data.
void chunk(Bytes& png, const char* type, const Bytes& data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// compressBound gives the worst-case size; compress2 sets size to the real length, and the buffer
// is cut to it.
Bytes deflated(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// A 1 x 1 PNG whose compressed text chunks each inflate to `inflated` bytes: a few hundred KB that
// the toolkit's reader holds as gigabytes of text.
Bytes pngWithTextBombs(int chunks, std::size_t inflated)
{
    // The PNG signature.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR for a 1 x 1 picture: bit depth 8, colour type 0 (grey), and standard compression,
    // filter and no interlace.
    chunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    // zTXt body: the keyword "Comment", its null end, then compression method 0 before the
    // deflated text.
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    // 8 MiB of one repeated byte deflates to a few KB, and the same stream is reused in every
    // chunk.
    const Bytes bomb = deflated(Bytes(inflated, 'a'));
    text.insert(text.end(), bomb.begin(), bomb.end());
    for (int i = 0; i < chunks; ++i)
        chunk(png, "zTXt", text);
    // One scanline: filter byte 0 and one grey pixel.
    chunk(png, "IDAT", deflated(Bytes{0, 0}));
    chunk(png, "IEND", {});
    return png;
}

TEST(ToolkitPictures, TextBombsEndAtTheLimitWithinTheDeadline)
{
    // 100 chunks of 8 MiB each inflate to 800 MiB of text from a file under 1 MB.
    const Bytes png = pngWithTextBombs(100, std::size_t{8} << 20);
    ASSERT_LT(png.size(), 1000000u);
    const auto start = std::chrono::steady_clock::now();
    // Called directly so that the outcome and the resources spent can be checked.
    const confined::Handback back = confined::decode(toolkitPictureJob(), png, "png");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(back.ok());
    EXPECT_TRUE(readToolkitPicture(png, "png").isNull());
    // The limits the decoding process gets for this job, against which the time and memory spent
    // are compared.
    const confined::Limits limits = confined::decode_limits(toolkitPictureJob(), {1, 1, 3, 32}, 1);
    EXPECT_LT(seconds, limits.wall_seconds);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for a memory limit: decoded unlimited";
#else
    EXPECT_EQ(back.outcome, confined::Outcome::over_limit);
    // Peak resident memory may exceed the limit by up to 64 MiB before the limit stops the decode.
    EXPECT_LE(back.spent.peak_resident_bytes, limits.memory_bytes + (std::int64_t{64} << 20));
#endif
}

// What another application offers on the clipboard is read from its bytes in the decoding
// process; only an image object with no bytes (this program's own copy) is taken as it is.
TEST(ToolkitPictures, OfferedPicturesAreReadConfined)
{
    const QImage print = pattern(21, 13, QImage::Format_RGB32);
    const Bytes png = written(print, "png");
    const Bytes bmp = written(print, "bmp");
    const auto bytes = [](const Bytes& data) {
        return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    };
    // image_object sets an image object on the offer; decoded_there expects the last decode on
    // this thread to have run in the decoding process under a memory limit.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, QByteArray>> offered;
        bool image_object;
        bool shown;
        bool decoded_there;
    } cases[] = {
        {"a PNG", {{"image/png", bytes(png)}}, false, true, true},
        {"a BMP under another name", {{"image/x-ms-bmp", bytes(bmp)}}, false, true, true},
        {"a damaged PNG, then a BMP", {{"image/png", QByteArray("\x89PNG broken")}, {"image/bmp", bytes(bmp)}}, false, true, true},
        {"bytes no reader here takes", {{"image/webp", QByteArray("RIFF....WEBP")}}, true, false, false},
        {"this program's own image", {}, true, true, false},
        {"nothing", {}, false, false, false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        QMimeData offered;
        // Offers are added in this order; a damaged PNG listed before a BMP must fall through to
        // the BMP.
        for (const auto& [type, data] : one.offered)
            offered.setData(QString::fromLatin1(type), data);
        if (one.image_object)
            offered.setImageData(print);
        const QImage read = readOfferedPicture(offered);
        EXPECT_EQ(read.isNull(), !one.shown);
        if (one.shown) {
            // Compared in RGB32, since the format the reader returns may differ from the source's.
            EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), print);
        }
        if (one.decoded_there) {
            // Only cases read from bytes check this, because taking the program's own image object
            // decodes nothing.
            EXPECT_EQ(confined::last_decode_on_this_thread().outcome, confined::Outcome::decoded);
            EXPECT_GT(confined::last_decode_on_this_thread().limits.memory_bytes, 0);
        }
    }
}

}  // namespace
}  // namespace record_library
