// Parsing each shared transaction file from memory, against reading the same file from the page
// cache. Both report bytes per second of the file; the parse should be the faster of the two.

#include "record_library/model/record_library.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Reads the whole file as raw bytes. If the file cannot be opened, the stream fails at once and
// the vector comes back empty.
std::vector<std::uint8_t> readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Times the copy into the library and the parse together: each pass hands the same bytes to
// loadNistBuffer, whose result 1 counts as success.
void parseFromMemory(benchmark::State& state, const std::filesystem::path& path)
{
    // The file is read once, before the timed loop, so disk and page-cache time stay out of this
    // figure.
    const auto bytes = readWhole(path);
    for (auto _ : state) {
        if (record_library::loadNistBuffer(bytes) != 1)
            state.SkipWithError("load failed");
        // Touching the library's buffer length keeps the load's effect observed, so the call is
        // not optimised away.
        benchmark::DoNotOptimize(record_library::library().buffer_length);
    }
    // Throughput counts the file's size once per pass, which puts the figure on the same scale as
    // readFile's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

// Only the parse, without the copy of the bytes into the library's buffer.
void parseLoadedBuffer(benchmark::State& state, const std::filesystem::path& path)
{
    const auto bytes = readWhole(path);
    // A single load outside the loop fills the library's buffer. Every pass then parses that same
    // buffer again.
    record_library::loadNistBuffer(bytes);
    for (auto _ : state) {
        // The flag is set to 1 before every pass, so each parse runs with the same setting as the
        // one before it.
        record_library::setCreateObjectsFlags(1);
        record_library::parseAllRecords();
        benchmark::DoNotOptimize(record_library::library().position_in_buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

// Opens and reads the whole file anew on each pass. After the first pass the bytes come from the
// page cache, so this is the baseline the parse is set against.
void readFile(benchmark::State& state, const std::filesystem::path& path)
{
    const QString name = QString::fromStdString(path.string());
    std::int64_t size = 0;
    for (auto _ : state) {
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // The size seen on the last pass is the one used for the bytes-per-second figure.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

}  // namespace

int main(int argc, char** argv)
{
    // The configuration home points at a temporary folder before the library starts, so any
    // settings it reads or writes stay out of the user's own.
    const auto config = std::filesystem::temp_directory_path() / "quorstel-bench-config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    record_library::initRecordLibrary();
    // Errors are not shown as messages while the benchmarks run.
    record_library::library().show_error_messages = 0;

    std::vector<std::filesystem::path> files;
    // Only files ending in .an2 in the shared ansi folder are benchmarked.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUORSTEL_TESTDATA_DIR) / "ansi"))
        if (entry.path().extension() == ".an2")
            files.push_back(entry.path());
    // The directory iterator gives no fixed order, so the paths are sorted to keep the benchmark
    // names and run order stable.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        // Each file gets three benchmarks, told apart by their prefix.
        benchmark::RegisterBenchmark(("load_from_memory/" + name).c_str(), parseFromMemory, path);
        benchmark::RegisterBenchmark(("parse_only/" + name).c_str(), parseLoadedBuffer, path);
        benchmark::RegisterBenchmark(("read_file/" + name).c_str(), readFile, path);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
