// The JPEG 2000 decode check charges what OpenJPEG spends: a stream whose set-up its picture and
// the fixed allowance cannot pay for is refused before OpenJPEG allocates anything for it, legal
// streams cost OpenJPEG no more at their peak than the check charges, and ordinary encoder files
// of fine tiles are allowed. Memory is watched by counting every malloc while a decode runs.

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/jpeg/jpeg2000.h"
#include "codec/jpeg/jpeg2000_cost.h"
#include "support/hostile_jpeg2000.h"
#include "support/test_support.h"
#include "tests/codec/jpeg/jpeg2000_setup_streams.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORSTEL_MALLOC_WATCHED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORSTEL_MALLOC_WATCHED 0
#endif
#endif
#ifndef QUORSTEL_MALLOC_WATCHED
#define QUORSTEL_MALLOC_WATCHED 1
#endif

namespace {
std::atomic<bool> watching{false};
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};
}  // namespace

#if QUORSTEL_MALLOC_WATCHED
// The C allocator, replaced as glibc allows, so that OpenJPEG's blocks are counted too: the bytes
// held while a decode is watched, and their peak.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
void count_in(void* block)
{
    if (block == nullptr || !watching.load(std::memory_order_relaxed))
        return;
    const auto now = held.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block))) +
                     static_cast<std::int64_t>(malloc_usable_size(block));
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
void count_out(void* block)
{
    if (block != nullptr && watching.load(std::memory_order_relaxed))
        held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)));
}
}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    void* block = __libc_malloc(size);
    count_in(block);
    return block;
}
void free(void* block)
{
    count_out(block);
    __libc_free(block);
}
void* calloc(std::size_t count, std::size_t size)
{
    void* block = __libc_calloc(count, size);
    count_in(block);
    return block;
}
void* realloc(void* old, std::size_t size)
{
    count_out(old);
    void* block = __libc_realloc(old, size);
    count_in(block != nullptr || size == 0 ? block : old);
    return block;
}
void* memalign(std::size_t alignment, std::size_t size)
{
    void* block = __libc_memalign(alignment, size);
    count_in(block);
    return block;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* block = memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}
}
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Watched {
    std::int32_t result = 0;
    std::int64_t peak_bytes = 0;
    std::int32_t width = 0, height = 0;
};

Watched watched_decode(const Bytes& data, const char* format)
{
    Watched w;
    Bytes planes;
    held = 0;
    peak = 0;
    watching = true;
    w.result = codec::jpeg2000_decode_mem(data, planes, w.width, w.height, format);
    watching = false;
    w.peak_bytes = peak;
    return w;
}

// Each shape is refused by the check before OpenJPEG sets anything up: the call holds at most a
// few kilobytes at once (the 1 MB stream is the caller's), where OpenJPEG took 0.6 GB to 4 GB.
TEST(Jpeg2000Cost, CostlySetUpIsRefusedBeforeOpenJpegAllocates)
{
    for (const auto& [name, shape] : test_support::jpeg2000_costly_shapes()) {
        SCOPED_TRACE(name);
        const Bytes stream = test_support::jpeg2000_setup_stream(shape);
        const auto cost = codec::jpeg2000_cost(stream);
        ASSERT_TRUE(cost.has_value());
        EXPECT_FALSE(codec::jpeg2000_cost_allowed(*cost));
        for (const char* format : {"jpc", "jp2"}) {
            const Bytes data = format == std::string("jp2") ? test_support::jpeg2000_in_jp2(stream) : stream;
            const Watched w = watched_decode(data, format);
            EXPECT_EQ(w.result, -1);
            EXPECT_EQ(w.width, 0);
            if (QUORSTEL_MALLOC_WATCHED) {
                EXPECT_LT(w.peak_bytes, 256 << 10);
            }
        }
    }
}

// What OpenJPEG holds at its peak while it decodes a legal stream never passes the check's
// charge (the bridge's own planes, 3 bytes a pixel, aside): streams made to vary one count at a
// time, and the encoder files of the fixtures.
TEST(Jpeg2000Cost, ChargeCoversWhatOpenJpegHoldsAtItsPeak)
{
    if (!QUORSTEL_MALLOC_WATCHED) {
        GTEST_SKIP() << "the sanitizers keep the C allocator to themselves";
    }
    std::vector<std::pair<std::string, Bytes>> streams;
    const auto shape = [&](std::string name, auto change) {
        test_support::SetupShape s;
        s.width = s.height = 256;
        change(s);
        streams.emplace_back(std::move(name), test_support::jpeg2000_setup_stream(s));
    };
    for (std::uint32_t block : {2u, 3u, 4u, 6u})
        shape("code-blocks 2^" + std::to_string(block), [&](auto& s) { s.block = block; });
    for (std::uint32_t precinct : {1u, 2u, 4u})
        shape("precincts 2^" + std::to_string(precinct), [&](auto& s) { s.precinct = precinct, s.levels = 2; });
    shape("precincts of one sample", [](auto& s) { s.precinct = 0, s.levels = 0; });
    for (std::uint32_t levels : {0u, 3u, 8u})
        shape(std::to_string(levels) + " levels", [&](auto& s) { s.levels = levels; });
    for (std::uint32_t tile : {8u, 16u, 48u})
        shape("tiles " + std::to_string(tile), [&](auto& s) { s.tile_width = s.tile_height = tile; });
    shape("64 components in 16 x 16 tiles", [](auto& s) { s.components = 64, s.tile_width = s.tile_height = 16; });
    shape("1,024 components", [](auto& s) { s.width = 128, s.height = 64, s.components = 1024; });
    shape("1,000 layers", [](auto& s) { s.levels = 0, s.precinct = 3, s.layers = 1000; });
    const std::filesystem::path fixtures = std::filesystem::path(QUORSTEL_TEST_FIXTURES_DIR) / "jpeg2000";
    for (const auto& entry : std::filesystem::directory_iterator(fixtures))
        if (entry.path().extension() == ".jp2")
            streams.emplace_back(entry.path().filename().string(), test_support::read_file(entry.path()));
    std::size_t decoded = 0;
    for (const auto& [name, data] : streams) {
        SCOPED_TRACE(name);
        const auto code_stream = codec::jpeg2000_code_stream(data);
        ASSERT_TRUE(code_stream.has_value());
        const auto cost = codec::jpeg2000_cost(*code_stream);
        ASSERT_TRUE(cost.has_value());
        const bool jp2 = code_stream->data() != data.data();
        const Watched w = watched_decode(data, jp2 ? "jp2" : "jpc");
        if (w.result != 1)
            continue;  // a picture the program does not show, such as one off the grid's origin
        ++decoded;
        EXPECT_LE(w.peak_bytes, cost->peak_bytes + std::int64_t{3} * w.width * w.height);
    }
    EXPECT_GT(decoded, 60u);
}

// Encoder files of fine tiles are allowed, as large as OpenJPEG decodes them in seconds: 2000 x
// 2000 grey and 4000 x 3000 colour in tiles of 16 x 16 (OpenJPEG holds 171 MB and 712 MB at its
// peak), 32 x 32 and 64 x 64, as opj_compress lays them out (five levels where the tile is 16
// samples, six otherwise). Their tiles' data do not change what is set up; the files themselves
// are measured in the benchmark.
TEST(Jpeg2000Cost, OrdinaryFineTilesAreAllowed)
{
    for (const std::uint32_t tile : {16u, 32u, 64u, 0u}) {
        for (const std::uint32_t components : {1u, 3u}) {
            test_support::SetupShape s;
            s.width = components == 1 ? 2000 : 4000;
            s.height = components == 1 ? 2000 : 3000;
            s.components = components;
            s.tile_width = s.tile_height = tile;
            s.levels = tile == 16 ? 4 : 5;
            s.tile_bytes = 0;
            SCOPED_TRACE("tiles " + std::to_string(tile) + ", components " + std::to_string(components));
            const auto cost = codec::jpeg2000_cost(test_support::jpeg2000_setup_stream(s));
            ASSERT_TRUE(cost.has_value());
            EXPECT_TRUE(codec::jpeg2000_cost_allowed(*cost));
        }
    }
}

// The set-up that COD and COC segments declare in tile-part headers is charged too, as the most
// costly of what any header says for each component.
TEST(Jpeg2000Cost, TilePartHeadersAreCharged)
{
    test_support::SetupShape s;
    s.width = s.height = 1024;
    const Bytes plain = test_support::jpeg2000_setup_stream(s);
    // The same stream with a COC in the tile-part header: component 0, code-blocks of 4 x 4.
    Bytes costly = plain;
    const Bytes coc{0xFF, 0x53, 0x00, 0x09, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01};
    std::size_t sot = 0;
    while (!(costly[sot] == 0xFF && costly[sot + 1] == 0x90))
        ++sot;
    costly.insert(costly.begin() + static_cast<std::ptrdiff_t>(sot + 12), coc.begin(), coc.end());
    const std::uint32_t psot = 14 + s.tile_bytes + static_cast<std::uint32_t>(coc.size());
    costly[sot + 6] = static_cast<std::uint8_t>(psot >> 24);
    costly[sot + 7] = static_cast<std::uint8_t>(psot >> 16);
    costly[sot + 8] = static_cast<std::uint8_t>(psot >> 8);
    costly[sot + 9] = static_cast<std::uint8_t>(psot);
    const auto plain_cost = codec::jpeg2000_cost(plain);
    const auto costly_cost = codec::jpeg2000_cost(costly);
    ASSERT_TRUE(plain_cost && costly_cost);
    // 65,536 code-blocks more.
    EXPECT_GT(costly_cost->setup_bytes - plain_cost->setup_bytes, std::int64_t{65536} * 300);
    if (QUORSTEL_MALLOC_WATCHED) {
        const Watched w = watched_decode(costly, "jpc");
        ASSERT_EQ(w.result, 1);
        EXPECT_LE(w.peak_bytes, costly_cost->peak_bytes + std::int64_t{3} * w.width * w.height);
    }
}

}  // namespace
