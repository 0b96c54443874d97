// What telling a JPEG 2000 stream lossless or not costs: our own lossless save of a 512 x 512
// picture, and hostile streams whose few bytes claim 16,384 components in 1,000 tiles, 37,444
// progression changes over 65,000 layers, millions of code-blocks or precincts, or that make the
// reading visit a whole sub-band for every few bytes; and streams of packets alone whose shape
// makes the reading walk every precinct again and again, or set up thousands of components in
// every tile. Peak memory: run one benchmark under
// /usr/bin/time -v with --benchmark_filter.
#include "codec/jpeg/jpeg2000.h"
#include "tests/codec/jpeg/hostile_lossless_jpeg2000.h"
#include "tests/support/hostile_jpeg2000.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void tell(benchmark::State& state, const std::vector<std::uint8_t>& stream)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::jpeg2000_lossless(stream));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_LosslessSave(benchmark::State& state)
{
    constexpr std::int32_t kSide = 512;
    std::vector<std::uint8_t> planes(3 * kSide * kSide);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>((i * 7 + i / kSide * 3) % 251);
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    if (codec::jpeg2000_encode_mem_at_rate(planes, kSide, kSide, 1.0, stream, length, "jp2") != 0 ||
        codec::jpeg2000_lossless(stream) != true) {
        state.SkipWithError("the save is not told lossless");
        return;
    }
    tell(state, stream);
}
BENCHMARK(BM_LosslessSave)->Unit(benchmark::kMicrosecond);

void BM_ManyComponentsEmptyTiles(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_empty_tiles(16384, 1000));
}
BENCHMARK(BM_ManyComponentsEmptyTiles)->Unit(benchmark::kMillisecond);

void BM_ManyProgressionChanges(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_many_progression_changes(4, 9361));
}
BENCHMARK(BM_ManyProgressionChanges)->Unit(benchmark::kMillisecond);

// As many progression changes as a header may hold, each walking all 65,000 layers.
void BM_ThirtyTwoProgressionChanges(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_many_progression_changes(1, 32));
}
BENCHMARK(BM_ThirtyTwoProgressionChanges)->Unit(benchmark::kMillisecond);

// A 1 MB stream of one 16,000 x 16,000 tile in 4 x 4 code-blocks, and 8 MB of 60,000 x 60,000.
void BM_SmallCodeBlocks(benchmark::State& state)
{
    const auto side = static_cast<std::uint32_t>(state.range(0));
    tell(state, test_support::jpeg2000_small_code_blocks(side, static_cast<std::uint32_t>(state.range(1))));
}
BENCHMARK(BM_SmallCodeBlocks)->Args({16000, 1 << 20})->Args({60000, 8 << 20})->Unit(benchmark::kMillisecond);

// About 1 MB of precincts of one sample, their packets empty (0) or each including its code-block (1).
void BM_OneSamplePrecincts(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_one_sample_precincts(1024, state.range(0) != 0));
}
BENCHMARK(BM_OneSamplePrecincts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A sub-band of 256 x 256 code-blocks reached for each packet of four bytes over 65,535 layers
// (about 256 KB), and one of 1,024 x 1,024, more than those bytes can include.
void BM_LiveSubBand(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_live_sub_band(static_cast<std::uint32_t>(state.range(0)), 65535));
}
BENCHMARK(BM_LiveSubBand)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// 31 progression changes in the position-driven orders over about a million precincts of one
// sample (1 MB), and over four million (8 MB).
void BM_PositionProgressionChanges(benchmark::State& state)
{
    const auto columns = static_cast<std::uint32_t>(state.range(0));
    tell(state, test_support::jpeg2000_position_progression_changes(columns, columns == 512 ? 1024 : 2048, 31));
}
BENCHMARK(BM_PositionProgressionChanges)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// 16,384 components of one sample in 33 resolutions, in two tiles (1 MB) and in 16 (8 MB).
void BM_ManyResolutions(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_many_resolutions(16384, static_cast<std::uint32_t>(state.range(0))));
}
BENCHMARK(BM_ManyResolutions)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond);

// 16,384 components in 65,535 tiles, 65,533 of which hold no sample of any (1 MB).
void BM_ComponentsWithoutSamples(benchmark::State& state)
{
    tell(state, test_support::jpeg2000_components_without_samples());
}
BENCHMARK(BM_ComponentsWithoutSamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
