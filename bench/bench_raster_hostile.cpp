// Raster files whose data cannot fill the picture they declare, read as the viewer reads them
// (read_image_file): a few bytes under the headers of a picture of 16,384 x 16,384 pixels, or as
// many bytes as the reader's byte bound asks but in the packets that code the fewest pixels. Each
// must be refused in a moment, without setting the picture aside first. Then legal run-length
// files whose rows all share one long chain of packets: a row's decode stops where the row is full.
// The counter peak_MB is the process's peak resident memory while the benchmark ran.
//
// The files are made at start in a temporary folder, one per shape, by the builders the readers'
// tests use.

#include "bench/peak_memory.h"
#include "codec/image_file.h"
#include "tests/codec/raster/hostile_raster_files.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using raster_test::Bytes;
using raster_test::kHostileSide;

// The headers of the largest picture, then 64 bytes of data.
template <typename Builder, typename... Leading>
Bytes hostile(Builder build, Leading... leading)
{
    return build(leading..., kHostileSide, kHostileSide, Bytes().zeros(64));
}

std::filesystem::path folder()
{
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("bench-raster-hostile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

std::string write(const char* name, const Bytes& bytes)
{
    const auto path = (folder() / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(bytes.data.data(), 1, bytes.data.size(), file);
        std::fclose(file);
    }
    return path;
}

using bench::peak_megabytes;
using bench::reset_peak;

void readFile(benchmark::State& state, const std::string& path, bool legal)
{
    reset_peak();
    for (auto _ : state) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> planes;
        const std::int32_t code = codec::read_image_file(path.c_str(), width, height, planes);
        benchmark::DoNotOptimize(code);
        if (!legal && code == 1 && width > 0)
            state.SkipWithError("a hostile file was read as a picture");
        if (legal && !(code == 1 && width > 0))
            state.SkipWithError("a legal file was refused");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["peak_MB"] = peak_megabytes();
}

void registerAll()
{
    const struct {
        const char* name;
        Bytes bytes;
        bool legal;
    } files[] = {
        {"tga-raw.tga", hostile(raster_test::tga, 2u), false},
        {"tga-rle.tga", hostile(raster_test::tga, 10u), false},
        {"pcx-rle.pcx", hostile(raster_test::pcx), false},
        {"iff-byterun1.iff", hostile(raster_test::ilbm), false},
        {"psd-raw.psd", hostile(raster_test::psd, 0u), false},
        {"psd-packbits.psd", hostile(raster_test::psd, 1u), false},
        {"cel.cel", hostile(raster_test::cel), false},
        {"fli-byte-run.cel", hostile(raster_test::fli_byte_run), false},
        {"sgi-verbatim.rgb", hostile(raster_test::sgi, 0u, 3u), false},
        {"sgi-rle.rgb", hostile(raster_test::sgi, 1u, 3u), false},
        {"tga-rle-copy-packets.tga",
         raster_test::tga(10, kHostileSide, kHostileSide, raster_test::tga_copy_packets(kHostileSide, kHostileSide)),
         false},
        {"pcx-single-bytes.pcx",
         raster_test::pcx(kHostileSide, kHostileSide, raster_test::pcx_single_bytes(kHostileSide, kHostileSide)), false},
        {"iff-copy-packets.iff", raster_test::ilbm_copy_packets(kHostileSide, kHostileSide), false},
        {"psd-copy-packets.psd", raster_test::psd_copy_packets(kHostileSide, kHostileSide), false},
        {"fli-copy-packets.cel", raster_test::fli_copy_packets(kHostileSide, kHostileSide), false},
        {"sgi-empty-rows.rgb", raster_test::sgi_empty_rows(kHostileSide, kHostileSide), false},
        {"sgi-staggered-rows.rgb", raster_test::sgi_staggered_rows(kHostileSide, kHostileSide, 4), false},
        {"sgi-20000-rows-one-chain.rgb", raster_test::sgi_shared_chain(1, 20000, 400000), true},
        {"sgi-65535-rows-one-chain.rgb", raster_test::sgi_shared_chain(1, 65535, 400000), true},
    };
    for (const auto& file : files) {
        const std::string path = write(file.name, file.bytes);
        const bool legal = file.legal;
        benchmark::RegisterBenchmark((std::string(legal ? "ReadRuns/" : "ReadHostile/") + file.name).c_str(),
                                     [path, legal](benchmark::State& state) { readFile(state, path, legal); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
