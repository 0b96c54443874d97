/*
 * Checks the CEL/FLI and GIF readers by building small files in memory and reading them back into
 * a bitmap_image. CEL and FLI files are laid out byte by byte with the raster_test Bytes builder.
 * GIF files come from giflib's encoder, driven by a GifSpec, so the reader gets the blocks a real
 * encoder emits. Each test compares palette entries, rows and sizes of the record, or passes
 * damaged files to expect_refusals with the code each must return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "codec/codec_settings.h"
#include "codec/raster/cel_image.h"
#include "codec/raster/gif_image.h"
#include "codec/raster/raster_image.h"
#include "tests/codec/raster/raster_test_support.h"
#include "tests/support/test_support.h"

namespace {

using codec::bitmap_image;
using raster_test::Bytes;

class CelGifTest : public ::testing::Test {
protected:
    // Each test starts from the state reset_codec_state leaves, whatever order gtest runs them in.
    void SetUp() override { codec::reset_codec_state(); }
};

// ---- Animator CEL, FLI and FLC, built from the published layouts.

Bytes cel_picture(unsigned width, unsigned height, const std::vector<std::uint8_t>& pixels)
{
    Bytes b;
    // The header is 32 bytes: magic, width, height, two zero words, 8 bits per pixel at byte 10,
    // compression 0 at byte 11, then 20 padding bytes. The refusal cases patch bytes 10 and 11,
    // and the 768-byte palette and the pixels follow the header.
    b.le16(0x9119).le16(width).le16(height).le16(0).le16(0).u8(8).u8(0).zeros(20);
    std::vector<std::uint8_t> palette(768, 0);
    palette[3] = 63;  // entry 1: red 63, green 0, blue 0
    // Palette values are 6-bit and come back multiplied by 4, so green 10 here is expected as 40
    // and red 63 as 252.
    palette[6 * 3 + 1] = 10;
    b.bytes(palette).bytes(pixels);
    return b;
}

TEST_F(CelGifTest, CelPictureScalesPaletteAndPutsFirstRowOnTop)
{
    bitmap_image record;
    // The pixels {1, 6, 0, 1} make file row 0 = 1 6 and file row 1 = 0 1. The first file row lands
    // in record row 1, so record rows run bottom-up, and palette entries come back blue, green,
    // red.
    ASSERT_EQ(codec::read_cel_image_mem(cel_picture(2, 2, {1, 6, 0, 1}).data, &record), 0);
    EXPECT_EQ(record.bits_per_pixel, 8);
    EXPECT_EQ(record.palette_entry(1)[0], 0);
    EXPECT_EQ(record.palette_entry(1)[1], 0);
    EXPECT_EQ(record.palette_entry(1)[2], 252);
    EXPECT_EQ(record.palette_entry(6)[1], 40);
    EXPECT_EQ(record.row(1)[0], 1);
    EXPECT_EQ(record.row(1)[1], 6);
    EXPECT_EQ(record.row(0)[1], 1);
}

// An FLI header followed by the given chunks.
Bytes fli(unsigned magic, unsigned width, unsigned height, const std::vector<Bytes>& chunks, unsigned depth = 8)
{
    Bytes b;
    // The header is 128 bytes: a zero size field, the magic, one frame, width, height and depth,
    // then zeros. Chunks are appended directly at offset 128.
    b.le32(0).le16(magic).le16(1).le16(width).le16(height).le16(depth).zeros(128 - 14);
    for (const auto& c : chunks)
        b.bytes(c.data);
    return b;
}

Bytes sub_chunk(unsigned type, const Bytes& data)
{
    // A sub-chunk's size counts its own 6-byte header (4 size bytes, 2 type bytes), so four data
    // bytes give a size of 10.
    return Bytes().le32(static_cast<std::uint32_t>(data.size() + 6)).le16(type).bytes(data.data);
}

Bytes frame(const std::vector<Bytes>& subs, unsigned type = 0xF1FA)
{
    Bytes body;
    for (const auto& s : subs)
        body.bytes(s.data);
    // A frame's size counts its 16-byte header: size, type, sub-chunk count and 8 reserved bytes.
    return Bytes().le32(static_cast<std::uint32_t>(body.size() + 16)).le16(type).le16(static_cast<unsigned>(subs.size()))
        .zeros(8).bytes(body.data);
}

// COLOR_64: one packet skipping 2 entries, then 2 entries.
Bytes colour_64() { return sub_chunk(11, Bytes().le16(1).u8(2).u8(2).bytes({63, 0, 1, 0, 32, 0})); }

// BYTE_RUN rows of a 4 x 2 picture: row 0 a run of 4 fives; row 1 a copy of 1 2 3 4.
Bytes byte_run_4x2() { return sub_chunk(15, Bytes().u8(1).u8(4).u8(5).u8(1).u8(0xFC).bytes({1, 2, 3, 4})); }

TEST_F(CelGifTest, FliFirstFrameGivesPaletteAndPixels)
{
    auto later = frame({sub_chunk(13, Bytes())});  // a BLACK frame that must not be read
    // A prefix chunk (passed over by its size) comes first.
    for (unsigned magic : {0xAF11u, 0xAF12u}) {
        // The same layout must be accepted under both header magics. The expectations below check
        // the middle chunk, which holds the palette and the byte run.
        auto file = fli(magic, 4, 2, {frame({Bytes().u8(0).zeros(5)}, 0xF100), frame({colour_64(), byte_run_4x2()}), later});
        bitmap_image record;
        ASSERT_EQ(codec::read_cel_image_mem(file.data, &record), 0) << magic;
        EXPECT_EQ(record.palette_entry(2)[2], 252);
        EXPECT_EQ(record.palette_entry(2)[0], 4);
        EXPECT_EQ(record.palette_entry(3)[1], 128);
        // File row 0, the run of four 5s, is the top of the picture, so it lands in record row 1.
        // The copied 1 2 3 4 lands in record row 0.
        EXPECT_EQ(record.row(1)[3], 5);
        EXPECT_EQ(record.row(0)[0], 1);
        EXPECT_EQ(record.row(0)[3], 4);
    }
}

TEST_F(CelGifTest, FliFrameWithOnlyADeltaIsPassedForTheNext)
{
    auto copy = sub_chunk(16, Bytes().bytes({1, 2, 3, 4, 5, 6}));
    // The first frame has only a type 12 sub-chunk with no picture data. The pixels must therefore
    // come from the second frame's 6-byte copy: file row 0 is 1 2 3 and file row 1 is 4 5 6.
    auto file = fli(0xAF11, 3, 2, {frame({sub_chunk(12, Bytes().zeros(4))}), frame({copy})});
    bitmap_image record;
    ASSERT_EQ(codec::read_cel_image_mem(file.data, &record), 0);
    EXPECT_EQ(record.row(1)[0], 1);
    EXPECT_EQ(record.row(0)[2], 6);
}

TEST_F(CelGifTest, FliRunsStayInsideTheirRow)
{
    // Row 0: a run of 100 into a row of 3; row 1: a copy of 5 bytes, cut at 3.
    auto runs = sub_chunk(15, Bytes().u8(1).u8(100).u8(7).u8(1).u8(0xFB).bytes({1, 2, 3, 4, 5}));
    auto file = fli(0xAF11, 3, 2, {frame({runs})});
    bitmap_image record;
    ASSERT_EQ(codec::read_cel_image_mem(file.data, &record), 0);
    // The run of 100 sevens fills only the 3 pixels of row 0, and the 5-byte copy keeps 1 2 3.
    // Neither spills into the other row.
    EXPECT_EQ(record.row(1)[2], 7);
    EXPECT_EQ(record.row(0)[0], 1);
    EXPECT_EQ(record.row(0)[2], 3);
}

TEST_F(CelGifTest, CelAndFliRefusals)
{
    // A chunk size of 3 is below the 16 bytes of a chunk header. In tiny_sub, a sub-chunk size of
    // 2 is below its 6-byte header.
    auto tiny_chunk = fli(0xAF11, 2, 2, {Bytes().le32(3).le16(0xF1FA).le16(0).zeros(8)});
    auto tiny_sub = fli(0xAF11, 2, 2, {frame({Bytes().le32(2).le16(16)})});
    // The expected codes group the cases. 11 goes where the data ends before the header or sizes
    // say. 8 goes to layouts the reader does not take: another magic, 4-bit or compressed CEL,
    // 16-bit FLI, an unknown sub-chunk type. 16 goes where a chunk's contents disagree with its
    // size or with the picture, e.g. a 3 x 2 copy needs exactly 6 bytes.
    raster_test::expect_refusals(codec::read_cel_image_mem, {
        {"empty", Bytes(), 11},
        {"neither CEL nor FLI", Bytes().le16(1).le16(2).le16(0x1234).zeros(200), 8},
        {"CEL of 4 bits", [] { auto b = cel_picture(1, 1, {0}); b.data[10] = 4; return b; }(), 8},
        {"compressed CEL", [] { auto b = cel_picture(1, 1, {0}); b.data[11] = 1; return b; }(), 8},
        {"CEL pixels cut short", cel_picture(3, 3, {1, 2}), 11},
        {"CEL palette cut short", [] { auto b = cel_picture(1, 1, {0}); b.data.resize(42); return b; }(), 11},
        {"FLI of 16 bits", fli(0xAF12, 2, 2, {}, 16), 8},
        {"FLI without frames", fli(0xAF11, 2, 2, {}), 11},
        {"chunk smaller than its header", tiny_chunk, 16},
        {"sub-chunk smaller than its header", tiny_sub, 16},
        {"unknown sub-chunk", fli(0xAF11, 2, 2, {frame({sub_chunk(25, Bytes().zeros(4))})}), 8},
        {"copy one byte short", fli(0xAF11, 3, 2, {frame({sub_chunk(16, Bytes().zeros(5))})}), 16},
        {"copy too long", fli(0xAF11, 3, 2, {frame({sub_chunk(16, Bytes().zeros(9))})}), 16},
        {"byte run cut short", fli(0xAF11, 4, 2, {frame({sub_chunk(15, Bytes().u8(1).u8(4).u8(5))})}), 16},
        {"byte run with bytes left over", fli(0xAF11, 1, 1, {frame({sub_chunk(15, Bytes().u8(1).u8(1).u8(5).zeros(3))})}), 16},
        {"palette packets past their chunk", fli(0xAF11, 1, 1, {frame({sub_chunk(4, Bytes().le16(1).u8(0).u8(2).zeros(3))})}), 16},
        {"palette chunk with bytes left over", fli(0xAF11, 1, 1, {frame({sub_chunk(4, Bytes().le16(0).zeros(4))})}), 16},
        {"frame longer than the file", fli(0xAF11, 1, 1, {Bytes().le32(1000).le16(0xF1FA).le16(1).zeros(8)}), 11},
    });
}

// ---- GIF, written with giflib's encoder.

struct GifSpec {
    // Screen size and background index go into the logical screen descriptor. The image rectangle,
    // interlace flag and local table size go into every image descriptor.
    int screen_width = 4;
    int screen_height = 4;
    int background = 0;
    int global_colours = 4;  // 0: no global table
    int local_colours = 0;
    int left = 0, top = 0, width = 4, height = 4;
    bool interlace = false;
    // A value of 0 or more puts a graphics control extension with that transparent index before
    // each frame; -1 puts none.
    int transparent = -1;
    int frames = 1;
    // Stored rows (already in interlaced order when interlace is set).
    std::vector<std::vector<std::uint8_t>> rows;
};

// This is the giflib output callback. It appends each block to the vector given as UserData to
// EGifOpen and reports the whole length as written.
int write_memory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Entry i is red 3i, green 5i + 1, blue 255 - i, so entry 1 is 3 6 254. GifMakeMapObject only
// builds a map for a power-of-two count, and every count used here is one.
ColorMapObject* make_map(int count)
{
    std::vector<GifColorType> colours(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i * 3), static_cast<GifByteType>(i * 5 + 1),
                                                static_cast<GifByteType>(255 - i)};
    return GifMakeMapObject(count, colours.data());
}

std::vector<std::uint8_t> make_gif(const GifSpec& spec)
{
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_memory, &error);
    EXPECT_NE(gif, nullptr);
    // The GIF89 version is needed for the graphics control extension written below.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = spec.global_colours ? make_map(spec.global_colours) : nullptr;
    EGifPutScreenDesc(gif, spec.screen_width, spec.screen_height, 8, spec.background, global);
    for (int f = 0; f < spec.frames; ++f) {
        if (spec.transparent >= 0) {
            // The packed byte 1 sets the transparency flag. The two zero bytes are the delay, and
            // the last byte is the transparent index.
            GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(spec.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        ColorMapObject* local = spec.local_colours ? make_map(spec.local_colours) : nullptr;
        EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlace, local);
        for (int y = 0; y < spec.height; ++y) {
            std::vector<GifPixelType> line(static_cast<std::size_t>(spec.width));
            for (int x = 0; x < spec.width; ++x)
                line[static_cast<std::size_t>(x)] = spec.rows.empty() ? static_cast<GifPixelType>((x + y + f) % 2)
                                                                      : spec.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            EGifPutLine(gif, line.data(), spec.width);
        }
        if (local)
            GifFreeMapObject(local);
    }
    // Closing writes the trailer and frees gif. Errors from the encoder calls are not checked,
    // only that EGifOpen gave a handle.
    EGifCloseFile(gif, &error);
    if (global)
        GifFreeMapObject(global);
    return out;
}

TEST_F(CelGifTest, GifTransparencyAndPacking)
{
    struct Case {
        int colours;
        std::uint8_t bits;
    };
    // Depth follows table size: 2 colours pack as 1 bit and 16 as 4. Both 32 and 256 take 8 bits,
    // as no depth between 4 and 8 is produced.
    for (const Case c : {Case{2, 1}, Case{16, 4}, Case{32, 8}, Case{256, 8}}) {
        GifSpec spec;
        spec.global_colours = c.colours;
        bitmap_image record;
        ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0) << c.colours;
        EXPECT_EQ(record.bits_per_pixel, c.bits) << c.colours;
        EXPECT_EQ(record.palette_size, c.colours);
        EXPECT_EQ(record.transparent_index, -1);
        // Entry 1: red 3, green 6, blue 254, stored blue first.
        EXPECT_EQ(record.palette_entry(1)[0], 254);
        EXPECT_EQ(record.palette_entry(1)[2], 3);
    }
    GifSpec spec;
    spec.global_colours = 256;
    // Index 200 lies inside the 256-entry table and must come back as transparent_index.
    spec.transparent = 200;
    bitmap_image record;
    ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0);
    EXPECT_EQ(record.transparent_index, 200);
}

TEST_F(CelGifTest, GifInterlacedRowsComeBackInDisplayOrder)
{
    GifSpec spec;
    spec.screen_width = spec.width = 3;
    spec.screen_height = spec.height = 10;
    spec.global_colours = 16;
    spec.interlace = true;
    // Interlaced storage order of 10 rows: 0 8 | 4 | 2 6 | 1 3 5 7 9.
    const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    // Each stored row is filled with the display row it belongs to. After de-interlacing, pixel
    // index equals y, and its red, three times the index, is 3y.
    for (int k = 0; k < 10; ++k)
        spec.rows.push_back(std::vector<std::uint8_t>(3, static_cast<std::uint8_t>(order[k])));
    bitmap_image record;
    ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0);
    auto picture = raster_test::from_record(record);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(*picture.at(0, y), y * 3) << "image row " << y;
}

TEST_F(CelGifTest, GifImageSmallerThanTheScreenShowsTheBackground)
{
    GifSpec spec;
    spec.screen_width = 5;
    spec.screen_height = 4;
    spec.background = 3;
    spec.left = 1;
    spec.top = 1;
    spec.width = 2;
    spec.height = 2;
    spec.rows = {{1, 1}, {1, 1}};
    bitmap_image record;
    ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0);
    auto picture = raster_test::from_record(record);
    EXPECT_EQ(picture.width, 5);
    // Background index 3 has red 9 and image index 1 has red 3. The image covers x and y from 1 to
    // 2, so (3, 2) lies outside it.
    EXPECT_EQ(*picture.at(0, 0), 9);
    EXPECT_EQ(*picture.at(1, 1), 3);
    EXPECT_EQ(*picture.at(2, 2), 3);
    EXPECT_EQ(*picture.at(3, 2), 9);
}

// The screen's background and the image written straight into packed rows: every pixel as the
// colour table gives it, and the padding bits of a row 0, as pack_bitmap_image leaves them.
TEST_F(CelGifTest, GifScreenAroundTheImageInEveryDepth)
{
    for (const int colours : {2, 16, 256}) {
        GifSpec spec;
        spec.global_colours = colours;
        spec.screen_width = 13;  // rows of 2, 7 and 13 bytes, with padding bits in the first two
        spec.screen_height = 5;
        spec.background = colours - 1;
        spec.left = 4;
        spec.top = 1;
        spec.width = 3;
        spec.height = 2;
        spec.rows = {{0, 1, 0}, {1, 0, 1}};
        bitmap_image record;
        ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0) << colours;
        const auto picture = raster_test::from_record(record);
        ASSERT_EQ(picture.width, 13);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 13; ++x) {
                const bool inside = x >= 4 && x < 7 && y >= 1 && y < 3;
                const int index = inside ? spec.rows[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 4)]
                                         : spec.background;
                // For 256 colours the background is index 255. Its red, 765, wraps to 253 through
                // the uint8_t cast, and its blue is 255 - 255 = 0.
                EXPECT_EQ(*picture.at(x, y), static_cast<std::uint8_t>(index * 3)) << colours << " colours at " << x << ", " << y;
                EXPECT_EQ(picture.at(x, y)[2], 255 - index) << colours << " colours at " << x << ", " << y;
            }
        }
        // At 1 bit, a 13-pixel row uses 13 bits, so byte 1 must have its low 3 bits clear (mask
        // 0xFF >> 5). At 4 bits, 52 bits leave byte 6 with mask 0x0F. At 8 bits nothing is padded
        // and the check is skipped.
        const unsigned used_bits = 13u * record.bits_per_pixel;
        if (used_bits % 8 != 0) {
            for (std::uint32_t r = 0; r < record.height; ++r)
                EXPECT_EQ(record.row(r)[used_bits / 8] & (0xFF >> (used_bits % 8)), 0) << colours << " row " << r;
        }
    }
}

// A 35-byte file of one black pixel on a 500 x 500 white screen (ImageMagick shows the same):
// the viewer's read into rows and the planes give the whole screen.
TEST_F(CelGifTest, GifScreenLargerThanItsImageReadsWhole)
{
    const auto file = test_support::fixtures_dir() / "raster" / "handmade" / "screen-larger-than-image.gif";
    std::int32_t code = 0;
    const raster_test::Rgb rows = raster_test::read_into_rows(file, code);
    // read_into_rows reports success as 1, unlike the 0 of read_gif_image_mem.
    ASSERT_EQ(code, 1);
    ASSERT_EQ(rows.width, 500);
    ASSERT_EQ(rows.height, 500);
    EXPECT_EQ(rows.at(0, 0)[0], 0);
    // Every byte except the three of the black pixel at (0, 0) is 255.
    EXPECT_EQ(std::count(rows.pixels.begin(), rows.pixels.end(), 255), 3 * 500 * 500 - 3);
    EXPECT_TRUE(raster_test::read_through_dispatch(file, code) == rows);
}

TEST_F(CelGifTest, GifImageReachingPastTheScreenIsClipped)
{
    GifSpec spec;
    spec.screen_width = 3;
    spec.screen_height = 3;
    spec.left = 2;
    spec.top = 2;
    spec.width = 40;
    spec.height = 40;
    bitmap_image record;
    ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0);
    // The 40 x 40 image at (2, 2) is clipped to the 3 x 3 screen instead of enlarging the record.
    EXPECT_EQ(record.width, 3u);
    EXPECT_EQ(record.height, 3u);
}

TEST_F(CelGifTest, GifColourTables)
{
    // Only a local table: it is used.
    GifSpec local_only;
    local_only.global_colours = 0;
    local_only.local_colours = 4;
    bitmap_image record;
    ASSERT_EQ(codec::read_gif_image_mem(make_gif(local_only), &record), 0);
    EXPECT_EQ(record.palette_size, 4);
    // No table at all: refused.
    GifSpec none;
    none.global_colours = 0;
    // record still holds the local-only picture at this point, so the empty pixels after the
    // refusal show that a refused read clears it.
    EXPECT_EQ(codec::read_gif_image_mem(make_gif(none), &record), 1);
    EXPECT_TRUE(record.pixels.empty());
}

TEST_F(CelGifTest, GifAnimationGivesItsFirstFrame)
{
    GifSpec spec;
    spec.frames = 3;
    bitmap_image record;
    ASSERT_EQ(codec::read_gif_image_mem(make_gif(spec), &record), 0);
    auto picture = raster_test::from_record(record);
    // Frame 0 has index 0 at (0, 0) and 1 at (1, 0), giving red 0 and 3; the later frames have
    // them swapped.
    EXPECT_EQ(*picture.at(0, 0), 0);
    EXPECT_EQ(*picture.at(1, 0), 3);
}

TEST_F(CelGifTest, GifRefusals)
{
    GifSpec spec;
    auto good = make_gif(spec);
    // Dropping the last 6 bytes removes the trailer and the end of the image data.
    auto cut = std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 6));
    // This keeps the 13 bytes of header and screen descriptor plus the 12-byte global table of 4
    // colours, then adds only the trailer 0x3B.
    auto no_image = std::vector<std::uint8_t>(good.begin(), good.begin() + 13 + 12);
    no_image.push_back(0x3B);
    GifSpec huge;
    // A 60000 x 60000 screen holding a 1 x 1 image is refused with code 4.
    huge.screen_width = 60000;
    huge.screen_height = 60000;
    huge.width = 1;
    huge.height = 1;
    raster_test::expect_refusals(codec::read_gif_image_mem, {
        {"not a GIF", Bytes().text("GIF89a"), 1},
        {"cut inside the image", Bytes().bytes(cut), 1},
        {"no image", Bytes().bytes(no_image), 1},
        {"screen too large", Bytes().bytes(make_gif(huge)), 4},
    });
    bitmap_image record;
    // A file that cannot be opened gives 7.
    EXPECT_EQ(codec::read_gif_image("/nonexistent/x.gif", &record), 7);
}

}  // namespace
