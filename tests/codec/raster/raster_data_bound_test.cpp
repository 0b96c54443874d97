// A raster reader checks that its data can fill the picture its header declares before it sets
// the picture aside: a file holding the fewest bytes that can code its picture reads, one byte
// fewer is refused with the reader's word for short data, and a small file that declares
// 16,384 x 16,384 pixels, or data whose packets code too few pixels, are refused without a large
// allocation. A run-length row's decode stops where the row is full.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "codec/codec_settings.h"
#include "codec/raster/cel_image.h"
#include "codec/raster/iff_image.h"
#include "codec/raster/pcx_image.h"
#include "codec/raster/psd_image.h"
#include "codec/raster/raster_image.h"
#include "codec/raster/raster_runs.h"
#include "codec/raster/sgi_rgb.h"
#include "codec/raster/tga_image.h"
#include "tests/support/allocation_watch.h"
#include "tests/codec/raster/hostile_raster_files.h"
#include "tests/codec/raster/raster_test_support.h"

namespace {

// The largest single allocation while a read is watched: the picture, when a reader sets it aside.
using allocation_watch::largest;
using allocation_watch::watching;
using raster_test::Bytes;
using raster_test::cel;
using raster_test::fli_byte_run;
using raster_test::ilbm;
using raster_test::kHostileSide;
using raster_test::pcx;
using raster_test::psd;
using raster_test::repeat;
using raster_test::sgi;
using raster_test::tga;

// The packets the run-length readers walk while a test watches them.
std::uint64_t walked = 0;
void count_walked(std::uint64_t packets) { walked += packets; }

struct Format {
    const char* name;
    raster_test::mem_reader read;
    // The file: its headers for a picture of w x h, and the data after them.
    std::function<Bytes(unsigned w, unsigned h, const Bytes& data)> file;
    // The fewest data bytes that fill a picture of w x h.
    std::function<Bytes(unsigned w, unsigned h)> least_data;
    unsigned w;
    unsigned h;
    std::int32_t short_code;  // the reader's word for data that cannot fill the picture
};

// A run-length packet of 128 pixels takes a header byte and one pixel of 3 bytes.
Bytes tga_least_runs(unsigned w, unsigned h) { return repeat((std::size_t{w} * h + 127) / 128, {0xFF, 1, 2, 3}); }

// Runs of 63 bytes in two; the last 32 to 62 bytes in one more run.
Bytes pcx_least_runs(unsigned w, unsigned h)
{
    const std::size_t total = std::size_t{w} * h;
    Bytes b = repeat(total / 63, {0xFF, 7});
    return b.bytes(repeat(1, {0xC0u | static_cast<unsigned>(total % 63), 7}).data);
}

// Eight plane lines a row, each of whole 16-bit words, each one run (at most 128 bytes).
Bytes ilbm_least_body(unsigned w, unsigned h)
{
    const unsigned line = (w + 15) / 16 * 2;
    return repeat(std::size_t{h} * 8, {0x100u - (line - 1), 5});
}

// A count table of two bytes a row, then one run of the row's width (at most 128) each.
Bytes psd_least_packbits(unsigned w, unsigned h)
{
    return repeat(std::size_t{h} * 3, {0, 2}).bytes(repeat(std::size_t{h} * 3, {0x101u - w, 9}).data);
}

// Every row: its packet-count byte and one run of at most 127 pixels.
Bytes fli_least_rows(unsigned w, unsigned h) { return repeat(h, {1, w, 4}); }

// The tables, every row of every channel pointing at one row of runs of 127 pixels (no 0 ends it:
// the row is full first).
Bytes sgi_least_rows(unsigned w, unsigned h, unsigned channels)
{
    const std::size_t rows = std::size_t{h} * channels;
    const auto at = static_cast<std::uint32_t>(512 + 8 * rows);
    const unsigned runs = (w + 126) / 127;
    Bytes b = raster_test::be32_table(rows, at).bytes(raster_test::be32_table(rows, 2 * runs).data);
    for (unsigned x = 0; x < w; x += 127)
        b.u8(std::min(127u, w - x)).u8(6);
    return b;
}

const std::vector<Format>& formats()
{
    static const std::vector<Format> table = {
        {"TGA plain", codec::read_tga_mem, [](unsigned w, unsigned h, const Bytes& d) { return tga(2, w, h, d); },
         [](unsigned w, unsigned h) { return Bytes().zeros(std::size_t{w} * h * 3); }, 7, 5, codec::kRasterReadError},
        {"TGA run-length", codec::read_tga_mem, [](unsigned w, unsigned h, const Bytes& d) { return tga(10, w, h, d); },
         tga_least_runs, 300, 3, codec::kRasterReadError},
        {"PCX run-length", codec::read_pcx_image_mem, pcx, pcx_least_runs, 94, 2, codec::kRasterReadError},
        {"IFF ByteRun1", codec::read_iff_image_mem, ilbm, ilbm_least_body, 40, 3, codec::kRasterCorruptFile},
        {"PSD plain", codec::read_psd_image_mem, [](unsigned w, unsigned h, const Bytes& d) { return psd(0, w, h, d); },
         [](unsigned w, unsigned h) { return Bytes().zeros(std::size_t{w} * h * 3); }, 5, 3, codec::kRasterReadError},
        {"PSD PackBits", codec::read_psd_image_mem,
         [](unsigned w, unsigned h, const Bytes& d) { return psd(1, w, h, d); }, psd_least_packbits, 100, 3,
         codec::kRasterReadError},
        {"CEL", codec::read_cel_image_mem, cel,
         [](unsigned w, unsigned h) { return Bytes().zeros(768 + std::size_t{w} * h); }, 5, 3, codec::kRasterReadError},
        {"FLI BYTE_RUN", codec::read_cel_image_mem, fli_byte_run, fli_least_rows, 127, 4, codec::kRasterCorruptFile},
        {"SGI verbatim", codec::read_sgi_rgb_mem,
         [](unsigned w, unsigned h, const Bytes& d) { return sgi(0, 3, w, h, d); },
         [](unsigned w, unsigned h) { return Bytes().zeros(std::size_t{w} * h * 3); }, 5, 3, codec::kRasterReadError},
        {"SGI run-length", codec::read_sgi_rgb_mem,
         [](unsigned w, unsigned h, const Bytes& d) { return sgi(1, 3, w, h, d); },
         [](unsigned w, unsigned h) { return sgi_least_rows(w, h, 3); }, 300, 3, codec::kRasterReadError},
    };
    return table;
}

class RasterDataBoundTest : public ::testing::Test {
protected:
    void SetUp() override { codec::reset_codec_state(); }
};

TEST_F(RasterDataBoundTest, TheFewestBytesThatCodeThePictureRead)
{
    for (const auto& format : formats()) {
        codec::bitmap_image record;
        const Bytes file = format.file(format.w, format.h, format.least_data(format.w, format.h));
        EXPECT_EQ(format.read(file.data, &record), 0) << format.name;
        EXPECT_EQ(record.width, format.w) << format.name;
        EXPECT_EQ(record.height, format.h) << format.name;
    }
}

TEST_F(RasterDataBoundTest, OneByteFewerIsRefusedWithTheReadersWord)
{
    for (const auto& format : formats()) {
        Bytes data = format.least_data(format.w, format.h);
        data.data.pop_back();
        raster_test::expect_refusals(format.read, {{format.name, format.file(format.w, format.h, data), format.short_code}});
    }
}

TEST_F(RasterDataBoundTest, SmallFilesOfHugePicturesAreRefusedBeforeThePictureIsSetAside)
{
    for (const auto& format : formats()) {
        codec::bitmap_image record;
        const Bytes file = format.file(kHostileSide, kHostileSide, Bytes().zeros(64));
        largest = 0;
        watching = true;
        const std::int32_t code = format.read(file.data, &record);
        watching = false;
        EXPECT_EQ(code, format.short_code) << format.name;
        EXPECT_TRUE(record.pixels.empty()) << format.name;
        EXPECT_LT(largest.load(), std::size_t{1} << 20) << format.name;
    }
}

TEST_F(RasterDataBoundTest, DataOfTheLeastBytesInTheWeakestPacketsAreRefusedBeforeThePictureIsSetAside)
{
    // As many bytes as each byte bound asks, but in packets that code the fewest pixels for their
    // bytes (copies, single bytes; SGI rows that end at once): they cannot fill the picture.
    constexpr unsigned side = 2048;
    const struct {
        const char* name;
        raster_test::mem_reader read;
        Bytes file;
        std::int32_t code;
    } cases[] = {
        {"TGA copy packets", codec::read_tga_mem, tga(10, side, side, raster_test::tga_copy_packets(side, side)),
         codec::kRasterReadError},
        {"PCX single bytes", codec::read_pcx_image_mem, pcx(side, side, raster_test::pcx_single_bytes(side, side)),
         codec::kRasterReadError},
        {"IFF copy packets", codec::read_iff_image_mem, raster_test::ilbm_copy_packets(side, side),
         codec::kRasterCorruptFile},
        {"PSD copy packets", codec::read_psd_image_mem, raster_test::psd_copy_packets(side, side),
         codec::kRasterCorruptFile},
        {"FLI copy packets", codec::read_cel_image_mem, raster_test::fli_copy_packets(side, side),
         codec::kRasterCorruptFile},
        {"SGI empty rows", codec::read_sgi_rgb_mem, raster_test::sgi_empty_rows(side, side), codec::kRasterCorruptFile},
    };
    for (const auto& c : cases) {
        codec::bitmap_image record;
        largest = 0;
        watching = true;
        const std::int32_t code = c.read(c.file.data, &record);
        watching = false;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_LT(largest.load(), std::size_t{1} << 20) << c.name;
    }
}

TEST_F(RasterDataBoundTest, SgiRowsStopWhereTheyAreFull)
{
    // 2,000 rows of one pixel share one chain of 20,000 runs: each row's decode reads one packet
    // (and their count, before the picture is set aside, one for all).
    const Bytes file = raster_test::sgi_shared_chain(1, 2000, 20000);
    codec::bitmap_image record;
    walked = 0;
    codec::watch_raster_walks(count_walked);
    const std::int32_t code = codec::read_sgi_rgb_mem(file.data, &record);
    codec::watch_raster_walks(nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_GE(walked, 2000u);
    EXPECT_LE(walked, 2001u);
    EXPECT_EQ(record.height, 2000u);
    EXPECT_EQ(record.row(1999)[0], 7);
}

TEST_F(RasterDataBoundTest, PicturesTheirChunksFillWithoutDataStillRead)
{
    // A BLACK chunk, or a first frame that brings only a palette, fills any picture; SGI rows may
    // share their bytes: such small files are legal and read.
    const Bytes black = Bytes().le32(0).le16(0xAF12).le16(1).le16(600).le16(500).le16(8).zeros(128 - 14).le32(16 + 6)
                            .le16(0xF1FA).le16(1).zeros(8).le32(6).le16(13);
    const Bytes palette_only = Bytes().le32(0).le16(0xAF11).le16(1).le16(600).le16(500).le16(8).zeros(128 - 14)
                                   .le32(16 + 6 + 8).le16(0xF1FA).le16(1).zeros(8).le32(6 + 8).le16(11).le16(1).u8(3)
                                   .u8(1).u8(63).u8(0).u8(0).u8(0);
    for (const auto& [name, file] : {std::pair{"FLI BLACK", black}, std::pair{"FLI palette only", palette_only}}) {
        codec::bitmap_image record;
        ASSERT_EQ(codec::read_cel_image_mem(file.data, &record), 0) << name;
        EXPECT_EQ(record.width * record.height, 300000u) << name;
    }
    codec::bitmap_image record;
    ASSERT_EQ(codec::read_cel_image_mem(palette_only.data, &record), 0);
    EXPECT_EQ(record.palette_entry(3)[2], 252);
    codec::bitmap_image grey;
    ASSERT_EQ(codec::read_sgi_rgb_mem(sgi(1, 1, 600, 500, sgi_least_rows(600, 500, 1)).data, &grey), 0);
    EXPECT_EQ(grey.width, 600u);
    EXPECT_EQ(grey.row(499)[599], 6);
}

}  // namespace
