// Small raster files that declare a picture of 16,384 x 16,384 pixels and hold a few bytes of it,
// read as the viewer reads them (read_image_file). Each must be refused in a moment, without
// setting the picture aside first: run one with --benchmark_filter under /usr/bin/time -v to see
// its memory.
//
// The files are made at start in a temporary folder, one per format and coding.

#include "codec/image_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr unsigned kSide = 16384;

struct Bytes {
    std::vector<std::uint8_t> data;
    Bytes& u8(unsigned v)
    {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& le16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes& be16(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
    Bytes& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes& text(const char* s)
    {
        while (*s)
            u8(static_cast<unsigned char>(*s++));
        return *this;
    }
    Bytes& fill(std::size_t n, unsigned v = 0)
    {
        data.insert(data.end(), n, static_cast<std::uint8_t>(v));
        return *this;
    }
};

Bytes tga(unsigned type) { return Bytes().u8(0).u8(0).u8(type).fill(9).le16(kSide).le16(kSide).u8(24).u8(0).fill(64, 0x85); }

Bytes pcx()
{
    return Bytes().u8(10).u8(5).u8(1).u8(8).le16(0).le16(0).le16(kSide - 1).le16(kSide - 1).fill(53).u8(3).le16(kSide)
        .fill(60).fill(64, 0xFF);
}

Bytes iff()
{
    Bytes body = Bytes().text("ILBM").text("BMHD").be32(20).be16(kSide).be16(kSide).fill(4).u8(8).u8(0).u8(1).u8(0)
                     .fill(8).text("CMAP").be32(768).fill(768).text("BODY").be32(16).fill(16, 0x81);
    Bytes form = Bytes().text("FORM").be32(static_cast<std::uint32_t>(body.data.size()));
    form.data.insert(form.data.end(), body.data.begin(), body.data.end());
    return form;
}

Bytes psd(unsigned compression)
{
    return Bytes().text("8BPS").be16(1).fill(6).be16(3).be32(kSide).be32(kSide).be16(8).be16(3).be32(0).be32(0).be32(0)
        .be16(compression).fill(64);
}

Bytes cel() { return Bytes().le16(0x9119).le16(kSide).le16(kSide).fill(4).u8(8).u8(0).fill(20).fill(768).fill(64); }

Bytes fli()
{
    Bytes frame = Bytes().le32(16 + 6 + 64).le16(0xF1FA).le16(1).fill(8).le32(6 + 64).le16(15).fill(64, 0x7F);
    Bytes b = Bytes().le32(0).le16(0xAF11).le16(1).le16(kSide).le16(kSide).le16(8).fill(128 - 14);
    b.data.insert(b.data.end(), frame.data.begin(), frame.data.end());
    return b;
}

Bytes sgi(unsigned storage)
{
    Bytes b = Bytes().be16(474).u8(storage).u8(1).be16(2).be16(kSide).be16(kSide).be16(1);
    b.fill(512 - b.data.size());
    return b.fill(64);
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
        {"tga-raw.tga", tga(2)},   {"tga-rle.tga", tga(10)},   {"pcx-rle.pcx", pcx()},
        {"iff-byterun1.iff", iff()}, {"psd-raw.psd", psd(0)},  {"psd-packbits.psd", psd(1)},
        {"cel.cel", cel()},         {"fli-byte-run.cel", fli()}, {"sgi-verbatim.rgb", sgi(0)},
        {"sgi-rle.rgb", sgi(1)},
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
