// Group 4 coding speed on a fax page (1728 x 2292, text-like strokes) and on noise, the worst case
// for run-length coding. Each benchmark checks the round trip once before timing.
#include "codec/bitonal/group4.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A bitonal page packed one bit per pixel, most significant bit first, in rows of (width + 7) / 8
// bytes: 216 bytes for 1728 pixels, 495,072 bytes for the page.
struct Page {
    std::int32_t width = 1728;
    std::int32_t height = 2292;
    std::vector<std::uint8_t> rows;
};

Page make_page(bool noise)
{
    Page page;
    const std::size_t row_bytes = static_cast<std::size_t>((page.width + 7) / 8);
    page.rows.assign(row_bytes * static_cast<std::size_t>(page.height), 0);
    // A fixed seed makes each call build the same page, so the encode and decode benchmarks time
    // identical input.
    std::mt19937 random(3);
    if (noise) {
        for (auto& byte : page.rows)
            byte = static_cast<std::uint8_t>(random());
        return page;
    }
    // Lines of glyph-sized blocks of strokes, with margins and gaps between lines.
    for (std::int32_t line = 100; line + 30 < page.height - 100; line += 40) {
        // Glyph cells are 14 pixels apart; sx reaches x + 9 and a horizontal stroke adds at most
        // 3, giving x + 12, which stays left of width - 120.
        for (std::int32_t x = 120; x + 12 < page.width - 120; x += 14) {
            // About one cell in six is left empty, giving word gaps.
            if (random() % 6 == 0)
                continue;
            for (int stroke = 0; stroke < 4; ++stroke) {
                const std::int32_t sx = x + static_cast<std::int32_t>(random() % 10);
                const std::int32_t sy = line + static_cast<std::int32_t>(random() % 24);
                const bool vertical = random() & 1;
                for (std::int32_t i = 0; i < 8; ++i) {
                    // A horizontal stroke uses i / 2, so its 8 steps set 4 pixels, each twice; a
                    // vertical stroke sets 8 rows.
                    const std::int32_t px = vertical ? sx : sx + i / 2;
                    const std::int32_t py = vertical ? sy + i : sy;
                    // For px = 125 this sets byte 15 of the row with mask 0x80 >> 5 = 0x04.
                    page.rows[static_cast<std::size_t>(py) * row_bytes + static_cast<std::size_t>(px / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (px % 8));
                }
            }
        }
    }
    return page;
}

void check_round_trip(benchmark::State& state, const Page& page, const std::vector<std::uint8_t>& stream)
{
    std::vector<std::uint8_t> rows;
    std::int32_t length = 0;
    codec::g4_decompress_mem(stream, page.width, page.height, rows, length);
    // The decoded rows must match byte for byte, including the padding bits of each row.
    if (rows != page.rows)
        state.SkipWithError("round trip differs");
}

void encode(benchmark::State& state, bool noise)
{
    const Page page = make_page(noise);
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    codec::g4_compress_mem(page.rows, page.width, page.height, stream, length);
    check_round_trip(state, page, stream);
    for (auto _ : state) {
        codec::g4_compress_mem(page.rows, page.width, page.height, stream, length);
        benchmark::DoNotOptimize(stream.data());
    }
    // Throughput is counted in unpacked page bytes, so encode and decode figures compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.rows.size()));
    // The compressed size of the last encode shows how well the page coded.
    state.counters["stream_bytes"] = static_cast<double>(length);
}

void decode(benchmark::State& state, bool noise)
{
    const Page page = make_page(noise);
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    codec::g4_compress_mem(page.rows, page.width, page.height, stream, length);
    check_round_trip(state, page, stream);
    std::vector<std::uint8_t> rows;
    for (auto _ : state) {
        codec::g4_decompress_mem(stream, page.width, page.height, rows, length);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.rows.size()));
}

void BM_Group4EncodeFaxPage(benchmark::State& state) { encode(state, false); }
void BM_Group4DecodeFaxPage(benchmark::State& state) { decode(state, false); }
void BM_Group4EncodeNoise(benchmark::State& state) { encode(state, true); }
void BM_Group4DecodeNoise(benchmark::State& state) { decode(state, true); }

BENCHMARK(BM_Group4EncodeFaxPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4DecodeFaxPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4EncodeNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4DecodeNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
