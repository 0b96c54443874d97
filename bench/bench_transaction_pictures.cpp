// A transaction's pictures on many threads beside one: a ten-print card (14 WSQ Type-4 records
// made through record editing from the shared prints) and a palm-sized transaction (a 2750 x 2750
// lossless JPEG 2000 Type-15 record made with OpenJPEG from a shared print scaled up, and the
// same palm as WSQ). Each iteration loads the file and decodes every picture. The argument is the
// thread count: 1 is the single-threaded path, 0 one thread per core.
#include "codec/jpeg/jpeg2000.h"
#include "codec/wsq/wsq.h"
#include "record_library/editing/record_editing.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/record_library.h"
#include "record_library/model/record_types.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Type-1 record listing nothing yet; the insertions add their entries.
Bytes emptyTransaction()
{
    const std::string body = "\x1d" "1.002:0300\x1d" "1.003:1\x1f" "0\x1d" "1.004:BENCH\x1d" "1.005:20260101\x1c";
    std::string head = "1.001:";
    std::size_t length = head.size() + body.size() + 2;
    while (std::to_string(length).size() + head.size() + body.size() != length)
        ++length;
    const std::string record = head + std::to_string(length) + body;
    return Bytes(record.begin(), record.end());
}

struct Grey {
    std::int32_t width = 0, height = 0;
    Bytes pixels;
};

Grey sharedPrint(int number)
{
    const Bytes stream = readFile(std::string(QUORSTEL_TESTDATA_DIR) + "/wsq/fp-" + std::to_string(number) + ".wsq");
    Grey print;
    std::int32_t ppi = 0;
    std::optional<std::string> comment;
    codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), print.pixels, print.width,
                            print.height, ppi, comment);
    return print;
}

// Nearest-neighbour scaling: the palm keeps the ridges of a print, only larger.
Grey scaled(const Grey& print, std::int32_t width, std::int32_t height)
{
    Grey out{width, height, Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                print.pixels[static_cast<std::size_t>(y * print.height / height) * static_cast<std::size_t>(print.width) +
                             static_cast<std::size_t>(x * print.width / width)];
    return out;
}

Bytes wsqOf(const Grey& picture)
{
    Bytes stream;
    std::int32_t length = 0;
    codec::wsq_encode_1(stream, length, 0.75f, picture.pixels.data(), picture.width, picture.height, 8, 500, nullptr);
    return stream;
}

// The loaded file without the spare byte the library keeps after it.
Bytes loadedFile()
{
    const auto& lib = record_library::library();
    return Bytes(lib.buffer.begin(), lib.buffer.begin() + static_cast<std::ptrdiff_t>(lib.buffer_length));
}

Bytes tenPrintCard()
{
    record_library::loadNistBuffer(emptyTransaction());
    for (int i = 0; i < 14; ++i) {
        const Bytes stream = wsqOf(sharedPrint(i % 7 + 1));
        record_library::insertImageRecord(4, -1, stream.data(), static_cast<std::int64_t>(stream.size()), {}, 1, 0,
                                          0);
    }
    return loadedFile();
}

Bytes palmTransaction()
{
    const Grey palm = scaled(sharedPrint(1), 2750, 2750);
    Bytes planes;
    for (int plane = 0; plane < 3; ++plane)
        planes.insert(planes.end(), palm.pixels.begin(), palm.pixels.end());
    Bytes jp2;
    std::int32_t length = 0;
    codec::jpeg2000_encode_mem_at_rate(planes, palm.width, palm.height, 1.0, jp2, length, "jp2");
    const Bytes wsq = wsqOf(palm);
    record_library::loadNistBuffer(emptyTransaction());
    record_library::insertImageRecord(15, -1, jp2.data(), static_cast<std::int64_t>(jp2.size()), "JP2L", -1, 0, 0);
    record_library::insertImageRecord(15, -1, wsq.data(), static_cast<std::int64_t>(wsq.size()), "WSQ20", -1, 0, 0);
    return loadedFile();
}

void loadAndDecode(benchmark::State& state, const Bytes& file, int expected_records)
{
    setenv("XDG_CONFIG_HOME", "/tmp/quorstel-bench-config", 1);
    record_library::setPictureThreadCount(static_cast<int>(state.range(0)));
    std::int64_t pixels = 0;
    for (auto _ : state) {
        if (record_library::loadNistBuffer(file) != 1) {
            state.SkipWithError("the file did not load");
            return;
        }
        int records = 0;
        pixels = 0;
        for (const auto& facts : record_library::allRecordTypes()) {
            if (!facts.has_picture)
                continue;
            record_library::decodeRecordImages(facts.type);
            for (std::int32_t i = 0; i < record_library::recordListCount(facts.type); ++i) {
                const auto* record = static_cast<const record_library::ImageRecord*>(
                    record_library::recordAt(facts.type, i));
                pixels += record->bitmap.width() * std::int64_t{record->bitmap.height()};
                ++records;
            }
        }
        if (records != expected_records) {
            state.SkipWithError("a record is missing");
            return;
        }
    }
    state.counters["threads"] = record_library::pictureThreadCount();
    state.SetItemsProcessed(state.iterations() * pixels);
    record_library::setPictureThreadCount(0);
}

void BM_TenPrintCard(benchmark::State& state)
{
    static const Bytes card = tenPrintCard();
    loadAndDecode(state, card, 14);
}

void BM_PalmTransaction(benchmark::State& state)
{
    static const Bytes palm = palmTransaction();
    loadAndDecode(state, palm, 2);
}

BENCHMARK(BM_TenPrintCard)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PalmTransaction)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
