// A transaction's pictures on many threads beside one, each iteration reading the file and decoding
// every picture in one pass:
// - a ten-print card made by editing (14 WSQ Type-4 records, all of one size, from our encoder);
// - a real-shaped card: ten rolled prints (the shared fp-1 to fp-7 streams, about 800 x 750) and
//   the two four-finger slaps (about 1600 x 1000) and two thumbs (about 400 x 1000) of the shared
//   type-4-slaps.an2, every stream as another encoder wrote it, saved to a file;
// - the shared type-4-slaps.an2, type-14-tip-eji-wsq.an2 and type-10-branded-tattoo-mark.an2;
// - a card of 14 ordinary JPEG 2000 prints (the shared fp-1 to fp-7, lossless, each twice, in
//   Type-14 records), decoded in the decoding process; run with --decode-in-process to decode the
//   same in this process, as the program did before it had one;
// - a palm-sized file (a 2750 x 2750 lossless JPEG 2000 Type-15 record made with OpenJPEG from a
//   shared print scaled up, and the same palm as WSQ).
// The argument is the thread count: 1 is the single-threaded path, 0 one thread per core. Each
// file is opened as a user opens one, the program having rested half a second (untimed) since the
// last. The CPU column is the whole process's; the counters give the page faults and the CPU time
// per iteration beside the wall time.
#include "codec/confined/confined_decode.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/wsq/wsq.h"
#include "record_library/editing/record_editing.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/record_library.h"
#include "record_library/model/record_types.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kTestData = QUORSTEL_TESTDATA_DIR;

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

Bytes sharedPrintStream(int number) { return readFile(kTestData + "/wsq/fp-" + std::to_string(number) + ".wsq"); }

Grey sharedPrint(int number)
{
    const Bytes stream = sharedPrintStream(number);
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

// The grey picture in all three planes, as a lossless JP2 file.
Bytes losslessJp2Of(const Grey& picture)
{
    Bytes planes;
    for (int plane = 0; plane < 3; ++plane)
        planes.insert(planes.end(), picture.pixels.begin(), picture.pixels.end());
    Bytes jp2;
    std::int32_t length = 0;
    codec::jpeg2000_encode_mem_at_rate(planes, picture.width, picture.height, 1.0, jp2, length, "jp2");
    return jp2;
}

// The loaded transaction written to a file of the benchmark's own, whose path is the result.
std::string savedAs(const std::string& name)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/quorstel-bench");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/") + QString::fromStdString(name);
    if (record_library::saveNistFile(path) != 1)
        return {};
    return path.toStdString();
}

std::string editedTenPrintCard()
{
    record_library::loadNistBuffer(emptyTransaction());
    for (int i = 0; i < 14; ++i) {
        const Bytes stream = wsqOf(sharedPrint(i % 7 + 1));
        record_library::insertImageRecord(4, -1, stream.data(), static_cast<std::int64_t>(stream.size()), {}, 1, 0,
                                          0);
    }
    return savedAs("edited-ten-print.an2");
}

std::string realTenPrintCard()
{
    std::vector<Bytes> slaps;  // right four, left four, left thumb, right thumb as the shared file orders them
    if (record_library::readNistFile(QString::fromStdString(kTestData + "/ansi/type-4-slaps.an2")) != 1)
        return {};
    for (std::int32_t i = 0; i < record_library::recordListCount(4); ++i) {
        const auto bytes = static_cast<const record_library::ImageRecord*>(record_library::recordAt(4, i))->imageBytes();
        slaps.emplace_back(bytes.begin(), bytes.end());
    }
    record_library::loadNistBuffer(emptyTransaction());
    int position = 1;
    auto insert = [&](const Bytes& stream) {
        const std::int32_t idc = record_library::insertImageRecord(
            4, -1, stream.data(), static_cast<std::int64_t>(stream.size()), {}, 1, 0, 0);
        record_library::setRecordField(4, idc, -1, "FGP1", QByteArray::number(position++));
    };
    for (int finger = 0; finger < 10; ++finger)
        insert(sharedPrintStream(finger % 7 + 1));
    for (const Bytes& stream : slaps)
        insert(stream);
    return savedAs("real-ten-print.an2");
}

std::string jpeg2000Card()
{
    record_library::loadNistBuffer(emptyTransaction());
    for (int i = 0; i < 14; ++i) {
        const Bytes jp2 = losslessJp2Of(sharedPrint(i % 7 + 1));
        record_library::insertImageRecord(14, -1, jp2.data(), static_cast<std::int64_t>(jp2.size()), "JP2L", -1, 0, 0);
    }
    return savedAs("jpeg2000-card.an2");
}

std::string palmFile()
{
    const Grey palm = scaled(sharedPrint(1), 2750, 2750);
    const Bytes jp2 = losslessJp2Of(palm);
    const Bytes wsq = wsqOf(palm);
    record_library::loadNistBuffer(emptyTransaction());
    record_library::insertImageRecord(15, -1, jp2.data(), static_cast<std::int64_t>(jp2.size()), "JP2L", -1, 0, 0);
    record_library::insertImageRecord(15, -1, wsq.data(), static_cast<std::int64_t>(wsq.size()), "WSQ20", -1, 0, 0);
    return savedAs("palm.an2");
}

std::int64_t pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void readAndDecode(benchmark::State& state, const std::string& path, int expected_records)
{
    setenv("XDG_CONFIG_HOME", "/tmp/quorstel-bench-config", 1);
    if (path.empty()) {
        state.SkipWithError("the file could not be made");
        return;
    }
    const QString file = QString::fromStdString(path);
    record_library::setPictureThreadCount(static_cast<int>(state.range(0)));
    std::int64_t pixels = 0;
    const std::int64_t faults_before = pageFaults();
    const double cpu_before = processSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.ResumeTiming();
        if (record_library::readNistFile(file) != 1) {
            state.SkipWithError("the file did not load");
            return;
        }
        record_library::decodeChangedImages();
        int records = 0;
        pixels = 0;
        for (const auto& facts : record_library::allRecordTypes()) {
            if (!facts.has_picture)
                continue;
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
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["threads"] = record_library::pictureThreadCount();
    state.counters["faults"] = static_cast<double>(pageFaults() - faults_before) / iterations;
    state.counters["cpu_ms"] = (processSeconds() - cpu_before) * 1e3 / iterations;
    state.SetItemsProcessed(state.iterations() * pixels);
    record_library::setPictureThreadCount(0);
}

void BM_TenPrintCard(benchmark::State& state)
{
    static const std::string card = editedTenPrintCard();
    readAndDecode(state, card, 14);
}

void BM_RealTenPrintCard(benchmark::State& state)
{
    static const std::string card = realTenPrintCard();
    readAndDecode(state, card, 14);
}

void BM_SharedSlaps(benchmark::State& state) { readAndDecode(state, kTestData + "/ansi/type-4-slaps.an2", 4); }
void BM_SharedType14(benchmark::State& state) { readAndDecode(state, kTestData + "/ansi/type-14-tip-eji-wsq.an2", 5); }
void BM_SharedType10(benchmark::State& state)
{
    readAndDecode(state, kTestData + "/ansi/type-10-branded-tattoo-mark.an2", 2);
}

void BM_Jpeg2000Card(benchmark::State& state)
{
    static const std::string card = jpeg2000Card();
    readAndDecode(state, card, 14);
}

void BM_PalmFile(benchmark::State& state)
{
    static const std::string palm = palmFile();
    readAndDecode(state, palm, 2);
}

#define PICTURE_BENCHMARK(name) \
    BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()

PICTURE_BENCHMARK(BM_TenPrintCard);
PICTURE_BENCHMARK(BM_RealTenPrintCard);
PICTURE_BENCHMARK(BM_SharedSlaps);
PICTURE_BENCHMARK(BM_SharedType14);
PICTURE_BENCHMARK(BM_SharedType10);
PICTURE_BENCHMARK(BM_Jpeg2000Card);
PICTURE_BENCHMARK(BM_PalmFile);

}  // namespace

int main(int argc, char** argv)
{
    // Compared with the decoding process: the same decodes in this process.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--decode-in-process") {
            confined::run_jobs_in_this_process();
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
