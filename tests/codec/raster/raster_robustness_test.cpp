// Bad input for every raster reader: truncated and randomly changed files must give a failure
// code or a sound picture, never a crash, an overrun (the sanitizer build watches) or a hang.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/raster/cel_image.h"
#include "codec/raster/gif_image.h"
#include "codec/raster/iff_image.h"
#include "codec/raster/pcx_image.h"
#include "codec/raster/psd_image.h"
#include "codec/raster/raster_image.h"
#include "codec/raster/sgi_rgb.h"
#include "codec/raster/tga_image.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using reader = std::int32_t (*)(std::span<const std::uint8_t>, codec::bitmap_image*);

// Runs every raster reader over the sample files and over damaged copies of them, and judges each
// result with expect_sound. readers maps a file extension to its in-memory reader. sample_files
// keeps only fixture files whose extension is in that map, so every test can look up the reader by
// extension with at(). The files are fed whole, as every shorter prefix, as randomly changed
// copies, and as hand-made headers claiming huge sizes.
const std::map<std::string, reader>& readers()
{
    static const std::map<std::string, reader> table = {
        {".tga", codec::read_tga_mem},         {".rgb", codec::read_sgi_rgb_mem}, {".gif", codec::read_gif_image_mem},
        {".psd", codec::read_psd_image_mem},   {".iff", codec::read_iff_image_mem},
        {".pcx", codec::read_pcx_image_mem},   {".cel", codec::read_cel_image_mem},
    };
    return table;
}

std::vector<fs::path> sample_files()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(test_support::fixtures_dir() / "raster"))
        if (entry.is_regular_file() && readers().count(entry.path().extension().string()))
            files.push_back(entry.path());
    return files;
}

// A result is either a failure code with an empty record, or a record whose storage matches it.
void expect_sound(std::int32_t code, const codec::bitmap_image& record, const std::string& what)
{
    // A reader must return a code from 0 to 16 and leave the same value as the last error.
    ASSERT_GE(code, 0) << what;
    ASSERT_LE(code, 16) << what;
    EXPECT_EQ(codec::get_last_image_error(), code) << what;
    if (code != 0) {
        EXPECT_TRUE(record.pixels.empty()) << what;
        return;
    }
    ASSERT_GT(record.width, 0u) << what;
    ASSERT_GT(record.height, 0u) << what;
    EXPECT_EQ(record.pixels.size(), std::size_t{record.bytes_per_row} * record.height) << what;
    // Rows must hold at least width × depth bits. For example, width 3 at 4 bits needs 12 bits, so
    // a 1-byte stride fails.
    EXPECT_GE(std::uint64_t{record.bytes_per_row} * 8, std::uint64_t{record.width} * record.bits_per_pixel) << what;
    EXPECT_EQ(record.palette.size(), std::size_t{record.palette_size} * record.bytes_per_palette_entry) << what;
    codec::bitmap_image truecolor;
    // A successful record must also convert, which reads every pixel and palette entry a caller
    // could reach.
    EXPECT_EQ(codec::convert_bitmap_to_truecolor(record, truecolor), 0) << what;
}

TEST(RasterRobustness, EverySampleReadsWhole)
{
    auto files = sample_files();
    // The floor of 30 files keeps a missing or moved fixture directory from letting the loops
    // below pass over nothing.
    ASSERT_GE(files.size(), 30u);
    for (const auto& file : files) {
        auto bytes = test_support::read_file(file);
        codec::bitmap_image record;
        EXPECT_EQ(readers().at(file.extension().string())(bytes, &record), 0) << file.filename();
    }
}

TEST(RasterRobustness, TruncatedFilesFailOrStaySound)
{
    for (const auto& file : sample_files()) {
        auto bytes = test_support::read_file(file);
        auto read = readers().at(file.extension().string());
        // Every prefix is tried, from empty to one byte short, so each header field and each data
        // byte is the cut point once.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            codec::bitmap_image record;
            auto code = read(cut, &record);
            expect_sound(code, record, file.filename().string() + " cut at " + std::to_string(length));
        }
    }
}

TEST(RasterRobustness, ChangedBytesFailOrStaySound)
{
    // The fixed seed makes failures repeatable, and the message names the failing round.
    std::mt19937 random(20261214);
    for (const auto& file : sample_files()) {
        const auto original = test_support::read_file(file);
        auto read = readers().at(file.extension().string());
        for (int round = 0; round < 300; ++round) {
            auto bytes = original;
            // Mostly the header, where sizes and counts live; sometimes anywhere.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k) {
                // One draw in three targets the whole file; the rest target the first 160 bytes,
                // or the whole file if it is shorter.
                std::size_t span = (random() % 3 == 0) ? bytes.size() : std::min<std::size_t>(bytes.size(), 160);
                auto at = random() % span;
                // There are three kinds of change: a random byte, a single flipped bit, or an
                // extreme value of all ones or zero.
                switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                default:
                    bytes[at] = (random() % 2) ? 0xFF : 0x00;
                }
            }
            codec::bitmap_image record;
            auto code = read(bytes, &record);
            expect_sound(code, record, file.filename().string() + " round " + std::to_string(round));
        }
    }
}

TEST(RasterRobustness, AbsurdSizesAreRefusedBeforeAllocating)
{
    // Every header claims 65535 x 65535 (4 G pixels) with a few bytes of data.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
        reader read;
    };
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0};
    std::vector<std::uint8_t> sgi(512, 0);
    sgi[0] = 0x01;
    sgi[1] = 0xDA;
    sgi[5] = 2;
    sgi[6] = sgi[7] = sgi[8] = sgi[9] = 0xFF;
    sgi[11] = 1;
    std::vector<std::uint8_t> cel(800, 0);
    cel[0] = 0x19;
    cel[1] = 0x91;
    cel[2] = cel[3] = cel[4] = cel[5] = 0xFF;
    cel[10] = 8;
    std::vector<std::uint8_t> pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[3] = 8;
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xFF;
    pcx[65] = 1;
    pcx[66] = 0xFF;
    pcx[67] = 0xFF;
    const Case cases[] = {
        {"TGA", tga, codec::read_tga_mem},
        {"SGI", sgi, codec::read_sgi_rgb_mem},
        {"CEL", cel, codec::read_cel_image_mem},
        {"PCX", pcx, codec::read_pcx_image_mem},
    };
    for (const auto& c : cases) {
        codec::bitmap_image record;
        // Each buffer is far shorter than the picture its header claims, and the reader must
        // answer with the size code in particular, not some other failure.
        EXPECT_EQ(c.read(c.header, &record), codec::kRasterBadSize) << c.name;
    }
}

}  // namespace
