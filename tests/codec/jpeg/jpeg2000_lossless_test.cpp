// Lossless or lossy, read from the packet headers: OpenJPEG's files under varied options, each
// judged by OpenJPEG's decoder against its source (tests/data/jpeg2000/README.md), damaged,
// unknown and hostile streams, and our own encoder's output judged by decoding it.

#include "codec/jpeg/jpeg2000.h"
#include "codec/wsq/wsq.h"

#include "support/hostile_jpeg2000.h"
#include "support/test_support.h"
#include "tests/support/allocation_watch.h"
#include "tests/codec/jpeg/hostile_lossless_jpeg2000.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name)
{
    return test_support::read_file(test_support::fixtures_dir() / "jpeg2000" / name);
}

// The position of a marker in the code stream, after the JP2 boxes; npos when absent.
std::size_t find_marker(const Bytes& data, std::uint8_t second, std::size_t from = 0)
{
    for (std::size_t i = from; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == second)
            return i;
    return std::string::npos;
}

TEST(Jpeg2000Lossless, OpenJpegFilesAreToldAsItsDecoderJudgesThem)
{
    struct Case {
        const char* file;
        std::optional<bool> lossless;
    };
    const Case cases[] = {
        // rates, quality, layers, colour transform, filter
        {"c-lossless.jp2", true},
        {"c-rate20.jp2", false},
        {"c-rate2.jp2", false},
        {"c-q40.jp2", false},
        {"c-layers-last-lossless.jp2", true},
        {"c-layers-lossy.jp2", false},
        {"c-mct0.jp2", true},
        {"c-irreversible.jp2", false},
        // One guard bit leaves the components the colour transform widens a bit short: this one
        // decodes exactly, saturated colours under the same options do not.
        {"c-guard1.jp2", std::nullopt},
        // resolutions, code-block sizes, precincts
        {"g-lossless-res1.jp2", true},
        {"g-lossless-res6.jp2", true},
        {"g-cblk8x8.jp2", true},
        // more code-blocks than its packet headers have the bits to include
        {"g-cblk8x16-rate10.jp2", std::nullopt},
        {"c-precincts.jp2", true},
        {"c-precincts-rate15.jp2", false},
        // progression orders, and their changes
        {"c-LRCP.jp2", true},
        {"c-RLCP.jp2", true},
        {"c-RPCL.jp2", true},
        {"c-PCRL.jp2", true},
        {"c-CPRL.jp2", true},
        {"g-LRCP-rate8.jp2", false},
        {"g-RLCP-rate8.jp2", false},
        {"g-RPCL-rate8.jp2", false},
        {"g-PCRL-rate8.jp2", false},
        {"g-CPRL-rate8.jp2", false},
        {"c-poc.jp2", true},
        // its progressions leave out the last layer's packets: a reading that cannot finish
        {"c-poc-layer-cut.jp2", std::nullopt},
        // code-blocks never included, left out by a quality target or by emptying a packet
        {"g-points-q30.jp2", std::nullopt},
        {"c-last-packet-empty.jp2", std::nullopt},
        // tiles, offsets, tile-parts
        {"c-tiles16.jp2", true},
        {"c-tiles-rate10.jp2", false},
        // decodes exactly, but a code-block of one tile holds only zeros and so is never included
        {"g-offsets-tiles.jp2", std::nullopt},
        {"g-offsets-tiles17.jp2", true},
        {"c-tileparts-R.jp2", true},
        {"c-tileparts-L-rate6.jp2", false},
        {"c-tileparts-C.jp2", true},
        // SOP and EPH markers
        {"c-sop-eph.jp2", true},
        {"g-sop-rate12.jp2", false},
        {"g-eph-rate12.jp2", false},
        // code-block coding styles
        {"g-bypass.jp2", true},
        {"g-bypass-rate4.jp2", false},
        {"g-restart.jp2", true},
        {"g-bypass-restart-rate3.jp2", false},
        {"c-all-modes.jp2", true},
        {"g-all-modes-rate5.jp2", false},
        {"g-reset-vsc-erterm-segmark.jp2", true},
        // region of interest
        // Decodes exactly, but its code-blocks leave out their lowest bit-planes, the shift's: empty
        // only where no coefficient of the background is, which the headers cannot show.
        {"c-roi.jp2", false},
        {"g-roi-rate10.jp2", false},
        // packed packet headers
        {"c-ppt.jp2", true},
        {"g-ppm-rate8.jp2", false},
        {"c-ppm-in-order.jp2", true},
        // its tile-parts cut short, or padded: the bodies and the tile data no longer agree
        {"c-ppt-cut.jp2", std::nullopt},
        {"c-ppt-padded.jp2", std::nullopt},
        // Edited headers that OpenJPEG's decoder reads otherwise than the standard, or where
        // decoders part: an SOP missing where one is due, progression changes in the main header
        // and a tile-part's or in two segments of one header, a component's segment before the
        // default, exponents for more bits than SIZ gives, a change ending at component 0, packed
        // headers in the main header over tile-parts of tiles in turn.
        {"c-sop-ppt-bodies-cut.jp2", std::nullopt},
        {"c-poc-main-and-tile.jp2", std::nullopt},
        {"c-poc-two-segments.jp2", std::nullopt},
        {"g-qcc-before-qcd.jp2", std::nullopt},
        {"g-coc-before-cod.jp2", std::nullopt},
        {"c-depth7.jp2", std::nullopt},
        {"c-poc-end0.jp2", std::nullopt},
        {"c-ppm-interleaved.jp2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes data = fixture(c.file);
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(codec::jpeg2000_lossless(data), c.lossless);
    }
}

std::uint32_t be(const Bytes& data, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | data.at(at + static_cast<std::size_t>(i));
    return value;
}

// How c-ppm-in-order.jp2's four tiles, of three tile-parts each, are laid out again: the tiles in
// `order`, each one's parts in turn, with the TNsot of each part and its packed headers in the
// main header in the tile-parts' new order, as the standard hands them out.
struct PackedLayout {
    std::array<std::uint16_t, 4> order{0, 1, 2, 3};
    std::array<std::array<std::uint8_t, 3>, 4> tnsot{};  // of each tile's parts
    int padded_tile = -1;                                // its last part's packed headers 2 bytes longer
};

// The code stream of c-ppm-in-order.jp2 so laid out.
Bytes packed_headers_laid_out(const PackedLayout& layout)
{
    using test_support::hostile_detail::put16;
    using test_support::hostile_detail::put32;
    const Bytes jp2 = fixture("c-ppm-in-order.jp2");
    const std::size_t start = find_marker(jp2, 0x4F);
    const Bytes stream(jp2.begin() + static_cast<std::ptrdiff_t>(start), jp2.end());
    // The main header's segments but the PPM ones, and what those pack.
    Bytes main{0xFF, 0x4F};
    Bytes packed;
    std::size_t at = 2;
    for (; be(stream, at, 2) != 0xFF90; at += 2 + be(stream, at + 2, 2)) {
        const auto from = stream.begin() + static_cast<std::ptrdiff_t>(at);
        const auto to = from + 2 + be(stream, at + 2, 2);
        if (be(stream, at, 2) == 0xFF60)
            packed.insert(packed.end(), from + 5, to);
        else
            main.insert(main.end(), from, to);
    }
    // Tile-parts by tile and part, with the packed headers of each.
    std::array<std::array<Bytes, 3>, 4> parts;
    std::array<std::array<Bytes, 3>, 4> headers;
    for (std::size_t from = 0; be(stream, at, 2) == 0xFF90; at += be(stream, at + 6, 4)) {
        Bytes& part = parts.at(be(stream, at + 4, 2)).at(stream.at(at + 10));
        part.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(at + be(stream, at + 6, 4)));
        const std::size_t length = be(packed, from, 4);
        headers.at(be(stream, at + 4, 2)).at(stream.at(at + 10)) =
            Bytes(packed.begin() + static_cast<std::ptrdiff_t>(from + 4),
                  packed.begin() + static_cast<std::ptrdiff_t>(from + 4 + length));
        from += 4 + length;
    }
    Bytes repacked;
    Bytes tile_parts;
    for (const std::uint16_t tile : layout.order)
        for (std::size_t part = 0; part < 3; ++part) {
            Bytes own = headers.at(tile).at(part);
            if (layout.padded_tile == tile && part == 2)
                own.insert(own.end(), {0, 0});
            put32(repacked, static_cast<std::uint32_t>(own.size()));
            repacked.insert(repacked.end(), own.begin(), own.end());
            Bytes tile_part = parts.at(tile).at(part);
            tile_part.at(11) = layout.tnsot.at(tile).at(part);
            tile_parts.insert(tile_parts.end(), tile_part.begin(), tile_part.end());
        }
    constexpr std::size_t kMostPerSegment = 65535 - 3;
    for (std::size_t from = 0, index = 0; from < repacked.size(); from += kMostPerSegment, ++index) {
        const std::size_t length = std::min(kMostPerSegment, repacked.size() - from);
        put16(main, 0xFF60);
        put16(main, static_cast<std::uint32_t>(3 + length));
        main.push_back(static_cast<std::uint8_t>(index));
        main.insert(main.end(), repacked.begin() + static_cast<std::ptrdiff_t>(from),
                    repacked.begin() + static_cast<std::ptrdiff_t>(from + length));
    }
    main.insert(main.end(), tile_parts.begin(), tile_parts.end());
    put16(main, 0xFFD9);
    return main;
}

// OpenJPEG reads the main header's packed headers as one run, giving each tile its share when it
// finishes the tile: at the part its latest TNsot makes the last, or at the end of the stream, in
// index order. Where that order is not the tile-parts', or a tile's share is longer than its
// packets take, tiles read each other's headers and the stream cannot be told; elsewhere it keeps
// its verdict. OpenJPEG's pixels off against the source are noted (0 where the verdict stands).
TEST(Jpeg2000Lossless, PackedMainHeadersAreReadInTheOrderOpenJpegFinishesTheTiles)
{
    using Parts = std::array<std::uint8_t, 3>;
    const Parts kSaid{3, 3, 3};
    const Parts kUnsaid{0, 0, 0};
    // TNsot `others` in every tile's parts but `tile`'s, which have `own`.
    const auto tnsot = [](Parts others, int tile = -1, Parts own = Parts{}) {
        std::array<Parts, 4> result{others, others, others, others};
        if (tile >= 0)
            result.at(static_cast<std::size_t>(tile)) = own;
        return result;
    };
    struct Case {
        const char* what;
        PackedLayout layout;
        std::optional<bool> lossless;
    };
    const Case cases[] = {
        {"in order, TNsot said", {{0, 1, 2, 3}, tnsot(kSaid)}, true},
        {"in order, TNsot 0", {{0, 1, 2, 3}, tnsot(kUnsaid)}, true},
        {"reversed, TNsot said", {{3, 2, 1, 0}, tnsot(kSaid)}, true},
        // said in the last part only, or in the first two
        {"TNsot said late", {{0, 1, 2, 3}, tnsot(kSaid, 0, {0, 0, 3})}, true},
        {"TNsot said early", {{0, 1, 2, 3}, tnsot(kSaid, 0, {3, 3, 0})}, true},
        // The tiles with TNsot 0 finish last, in the order they come.
        {"swapped, TNsot 0 on the last tile", {{1, 0, 2, 3}, tnsot(kSaid, 3)}, true},
        {"swapped, TNsot 0 on the last to come", {{0, 1, 3, 2}, tnsot(kSaid, 2)}, true},
        {"swapped, TNsot 0 (768 off)", {{0, 1, 3, 2}, tnsot(kUnsaid)}, std::nullopt},
        {"reversed, TNsot 0 (not decoded)", {{3, 2, 1, 0}, tnsot(kUnsaid)}, std::nullopt},
        {"TNsot 0 on a tile a later one ends before (768 off)", {{0, 1, 2, 3}, tnsot(kSaid, 2)}, std::nullopt},
        {"swapped, TNsot 0 on the first to come (768 off)", {{0, 1, 3, 2}, tnsot(kSaid, 3)}, std::nullopt},
        {"TNsot 0 on the first tile (not decoded)", {{0, 1, 2, 3}, tnsot(kSaid, 0)}, std::nullopt},
        // TNsot 2 in the second part ends the tile before its third (not decoded).
        {"a part after TNsot's last", {{0, 1, 2, 3}, tnsot(kSaid, 0, {3, 2, 3})}, std::nullopt},
        {"a tile's headers longer than its packets take (1,344 off)", {{0, 1, 2, 3}, tnsot(kSaid), 0},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codec::jpeg2000_lossless(packed_headers_laid_out(c.layout)), c.lossless);
    }
}

// What cannot be read to its end, or holds what the reader does not know, cannot be told.
TEST(Jpeg2000Lossless, DamagedOrUnknownStreamsCannotBeTold)
{
    const Bytes lossless = fixture("c-lossless.jp2");
    const Bytes tiled = fixture("c-tileparts-R.jp2");
    const std::size_t sot = find_marker(lossless, 0x90);
    const std::size_t cod = find_marker(lossless, 0x52);
    ASSERT_NE(sot, std::string::npos);
    ASSERT_NE(cod, std::string::npos);
    const auto changed = [](Bytes data, std::size_t at, std::uint8_t value) {
        data.at(at) = value;
        return data;
    };
    const auto cut = [](const Bytes& data, std::size_t length) {
        return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    };
    // A segment added before the first tile, in the bare code stream: in the file it would push
    // the stream's end past its box.
    const std::size_t soc = find_marker(lossless, 0x4F);
    const Bytes bare(lossless.begin() + static_cast<std::ptrdiff_t>(soc), lossless.end());
    ASSERT_EQ(codec::jpeg2000_lossless(bare), true);
    const auto with_segment = [&](const Bytes& segment) {
        Bytes data = bare;
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(sot - soc), segment.begin(), segment.end());
        return data;
    };
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"cut in its last packets", cut(lossless, lossless.size() - 200)},
        {"cut after its main header", cut(lossless, sot + 14)},
        {"a tile-part missing", cut(tiled, find_marker(tiled, 0x90, find_marker(tiled, 0x90) + 2))},
        // a marker this reader does not know (the extended-capabilities marker)
        {"unknown marker segment", with_segment({0xFF, 0x50, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00})},
        // a main header's packed-header segment holding no headers, which OpenJPEG refuses
        {"packed headers announced, none there", with_segment({0xFF, 0x60, 0x00, 0x03, 0x00})},
        {"high-throughput code-blocks", changed(lossless, cod + 11, 0x40)},
        {"more layers said than there are", changed(lossless, cod + 7, 9)},
        {"unknown progression order", changed(lossless, cod + 5, 7)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codec::jpeg2000_lossless(c.data), std::nullopt);
    }
}

// A sub-band's room is its guard bits and exponent less one: it must hold the samples' bits, the
// sub-band's gain and the bit the colour transform adds to the second and third components, and
// its exponent may not say more bits than SIZ gives. OpenJPEG decodes those kept exactly.
TEST(Jpeg2000Lossless, GuardBitsAndExponentsFitTheDepth)
{
    const Bytes lossless = fixture("c-lossless.jp2");
    const std::size_t qcd = find_marker(lossless, 0x5C);
    ASSERT_NE(qcd, std::string::npos);
    const std::size_t qcd_end = qcd + 2 + (std::size_t{lossless[qcd + 2]} << 8 | lossless[qcd + 3]);
    ASSERT_EQ(lossless[qcd + 4], 0x40);  // two guard bits, no quantization
    // Guard bits and every exponent moved: the same room where their sum is kept.
    const auto moved = [&](int guard, int exponent) {
        Bytes data = lossless;
        data[qcd + 4] = static_cast<std::uint8_t>((2 + guard) << 5);
        for (std::size_t i = qcd + 5; i < qcd_end; ++i)
            data[i] = static_cast<std::uint8_t>(data[i] + 8 * exponent);
        return data;
    };
    struct Case {
        const char* what;
        Bytes data;
        std::optional<bool> lossless;
    };
    const Case cases[] = {
        {"as encoded", lossless, true},
        {"a guard bit more, exponents one lower", moved(1, -1), true},
        {"a guard bit less, exponents one higher", moved(-1, 1), std::nullopt},
        {"two guard bits more, exponents two lower", moved(2, -2), true},
        {"exponents one higher", moved(0, 1), std::nullopt},
        {"a guard bit less", moved(-1, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codec::jpeg2000_lossless(c.data), c.lossless);
    }
}

// Headers that claim thousands of components, tiles or progression changes from a few bytes are
// turned down, or read to their end, without setting aside room for everything they claim (the
// benchmark bench_jpeg2000_lossless measures the cost).
TEST(Jpeg2000Lossless, HostileHeadersAreToldWithoutTakingWhatTheyClaim)
{
    struct Case {
        const char* what;
        Bytes data;
        std::optional<bool> lossless;
    };
    const Case cases[] = {
        {"16,384 components in 1,000 empty tiles", test_support::jpeg2000_empty_tiles(16384, 1000),
         std::nullopt},
        // More progression changes than decoders take: the stream is not read as they read it.
        {"four segments of 9,361 progression changes", test_support::jpeg2000_many_progression_changes(4, 9361),
         std::nullopt},
        {"33 progression changes", test_support::jpeg2000_many_progression_changes(1, 33), std::nullopt},
        // As many as decoders take, each over all 65,000 layers: read to the end.
        {"32 progression changes", test_support::jpeg2000_many_progression_changes(1, 32), true},
        // More code-blocks than the packet headers have bits to include (seven or more each).
        {"16 million code-blocks of 4 x 4 in 1 MB", test_support::jpeg2000_small_code_blocks(16000, 1 << 20),
         std::nullopt},
        // A precinct of one sample per byte: empty packets leave every code-block out; packets that
        // include each with one coding pass of the 25 its bit-planes need are read to the end.
        {"65,536 precincts, their packets empty", test_support::jpeg2000_one_sample_precincts(64, false),
         std::nullopt},
        {"65,536 precincts, each code-block included", test_support::jpeg2000_one_sample_precincts(64, true),
         false},
        // A sub-band of 64 x 64 code-blocks whose packets each include nothing in a few bits.
        {"a whole sub-band in every packet", test_support::jpeg2000_live_sub_band(256, 4096), false},
        {"a sub-band larger than its headers can include", test_support::jpeg2000_live_sub_band(4096, 4096),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codec::jpeg2000_lossless(c.data), c.lossless);
    }
}

// Streams of about 1 MB whose every byte is a packet, shaped so that a reading sets up or walks far
// more than the packets: progression changes that walk a million precincts each, 16,384 components
// in 33 resolutions, 65,533 tiles of 16,384 components without samples. The reading allocates
// less than 48 times the stream's size, in fewer than a thousand blocks: a list for each change, a
// vector for each resolution or room for each component of each tile would show (the benchmark
// bench_jpeg2000_lossless measures the time).
TEST(Jpeg2000Lossless, PacketsOfCostlyShapesCostWhatTheyHold)
{
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"31 position-driven changes over 524,288 precincts",
         test_support::jpeg2000_position_progression_changes(512, 1024, 31)},
        {"16,384 components in 33 resolutions in two tiles", test_support::jpeg2000_many_resolutions(16384, 2)},
        {"16,384 components in 65,535 tiles, most without samples",
         test_support::jpeg2000_components_without_samples()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.data.size(), std::size_t{1} << 19);
        std::optional<bool> lossless;
        {
            const allocation_watch::Watch watch;
            lossless = codec::jpeg2000_lossless(c.data);
        }
        // Every packet is empty: its precinct's code-blocks are never included.
        EXPECT_EQ(lossless, std::nullopt);
        EXPECT_LT(allocation_watch::bytes.load(), 48 * c.data.size());
        EXPECT_LT(allocation_watch::count.load(), 1000u);
    }
}

Bytes planes_of(std::int32_t width, std::int32_t height,
                const std::function<std::uint8_t(std::size_t, std::size_t, std::size_t)>& sample)
{
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    Bytes planes(w * h * 3);
    for (std::size_t plane = 0; plane < 3; ++plane)
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x)
                planes[(plane * h + y) * w + x] = sample(plane, x, y);
    return planes;
}

// The grey print fp-1 of the shared test data, in all three planes.
Bytes print_planes(std::int32_t& width, std::int32_t& height)
{
    const Bytes wsq = test_support::read_file(test_support::testdata_dir() / "wsq" / "fp-1.wsq");
    Bytes grey;
    std::int32_t ppi = 0;
    std::optional<std::string> comment;
    if (codec::wsq_decode_image(wsq.data(), static_cast<std::int32_t>(wsq.size()), grey, width, height, ppi,
                                comment) != 1)
        return {};
    Bytes planes;
    for (int plane = 0; plane < 3; ++plane)
        planes.insert(planes.end(), grey.begin(), grey.end());
    return planes;
}

// Our encoder keeps the reversible transform at its rate: a picture whose coding passes all fit the
// rate's budget is stored whole, one that does not is cut. Decoding says which; the headers must
// agree. Where the encoder drops passes that change no sample the data is not whole, and is told so;
// where it leaves whole code-blocks out the headers cannot tell them from blocks of zeros.
TEST(Jpeg2000Lossless, OwnSaveIsLosslessExactlyWhenItsRateCutsNothing)
{
    std::mt19937 random(7);
    const Bytes noise = planes_of(256, 256, [&](std::size_t, std::size_t, std::size_t) {
        return static_cast<std::uint8_t>(random());
    });
    const Bytes small = planes_of(50, 50, [&](std::size_t, std::size_t, std::size_t) {
        return static_cast<std::uint8_t>(random());
    });
    const Bytes two_tone = planes_of(256, 256, [](std::size_t plane, std::size_t x, std::size_t y) {
        return static_cast<std::uint8_t>(plane == 0 ? (x < 128 ? 40 : 200) : plane == 1 ? 90 : (y < 100 ? 10 : 250));
    });
    // Five faint points (two levels off) on a flat grey: the rate leaves their code-blocks out whole.
    Bytes faint_points(std::size_t{3} * 64 * 64, 128);
    std::mt19937 places(1);
    for (int point = 0; point < 5; ++point) {
        const std::size_t at = places() % (64 * 64);
        const auto value = static_cast<std::uint8_t>((places() & 1) ? 126 : 130);
        for (std::size_t plane = 0; plane < 3; ++plane)
            faint_points[plane * 64 * 64 + at] = value;
    }
    std::int32_t print_width = 0;
    std::int32_t print_height = 0;
    const Bytes print = print_planes(print_width, print_height);
    ASSERT_FALSE(print.empty());
    struct Case {
        const char* what;
        const Bytes& planes;
        std::int32_t width, height;
        double rate;  // 0: the rate a save takes for the size
        bool same_samples;
        std::optional<bool> lossless;
    };
    const Case cases[] = {
        {"noise, cut by the rate", noise, 256, 256, 0, false, false},
        {"small enough for a rate of 1", small, 50, 50, 0, true, true},
        {"two tones, passes without news dropped", two_tone, 256, 256, 0, true, false},
        {"faint points, their code-blocks left out", faint_points, 64, 64, 0, false, std::nullopt},
        {"a print at 1:20000, no code-block left", print, print_width, print_height, 1.0 / 20000, false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes encoded;
        std::int32_t length = 0;
        const double rate = c.rate > 0 ? c.rate : codec::jpeg2000_rate_for_size(c.width, c.height);
        ASSERT_EQ(codec::jpeg2000_encode_mem_at_rate(c.planes, c.width, c.height, rate, encoded, length, "jp2"), 0);
        Bytes decoded;
        std::int32_t width = 0;
        std::int32_t height = 0;
        ASSERT_EQ(codec::jpeg2000_decode_mem(encoded, decoded, width, height, "jp2"), 1);
        EXPECT_EQ(decoded == c.planes, c.same_samples);
        EXPECT_EQ(codec::jpeg2000_lossless(encoded), c.lossless);
    }
}

}  // namespace
