// What telling a JPEG 2000 stream lossless or not costs: our own lossless save of a 512 x 512
// picture, and hostile streams whose few bytes claim 16,384 components in 1,000 tiles or 37,444 progression
// changes over 65,000 layers. Peak memory: run one benchmark under /usr/bin/time -v with
// --benchmark_filter.
#include "codec/jpeg/jpeg2000.h"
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
    tell(state, test_support::jpeg2000_many_components_empty_tiles());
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

}  // namespace

BENCHMARK_MAIN();
