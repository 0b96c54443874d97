// Small raster files that declare a picture of 16,384 x 16,384 pixels and hold a few bytes of it,
// read as the viewer reads them (read_image_file). Each must be refused in a moment, without
// setting the picture aside first: run one with --benchmark_filter under /usr/bin/time -v to see
// its memory.
//
// The files are made at start in a temporary folder, one per format and coding, by the builders
// the readers' tests use.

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

void readHostile(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> planes;
        const std::int32_t code = codec::read_image_file(path.c_str(), width, height, planes);
        benchmark::DoNotOptimize(code);
        if (code == 1 && width > 0)
            state.SkipWithError("a hostile file was read as a picture");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void registerAll()
{
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"tga-raw.tga", hostile(raster_test::tga, 2u)},
        {"tga-rle.tga", hostile(raster_test::tga, 10u)},
        {"pcx-rle.pcx", hostile(raster_test::pcx)},
        {"iff-byterun1.iff", hostile(raster_test::ilbm)},
        {"psd-raw.psd", hostile(raster_test::psd, 0u)},
        {"psd-packbits.psd", hostile(raster_test::psd, 1u)},
        {"cel.cel", hostile(raster_test::cel)},
        {"fli-byte-run.cel", hostile(raster_test::fli_byte_run)},
        {"sgi-verbatim.rgb", hostile(raster_test::sgi, 0u, 3u)},
        {"sgi-rle.rgb", hostile(raster_test::sgi, 1u, 3u)},
    };
    for (const auto& file : files) {
        const std::string path = write(file.name, file.bytes);
        benchmark::RegisterBenchmark((std::string("ReadHostile/") + file.name).c_str(),
                                     [path](benchmark::State& state) { readHostile(state, path); })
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
