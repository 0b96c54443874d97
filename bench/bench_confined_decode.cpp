// What the decoding process adds to a picture: a small JPEG 2000 file decoded through it, back to
// back and one at a time with the decoding process ready, against the same decode run in this
// process (their medians differ by the cost per picture), and the first picture after the
// decoding process has ended (its start, with the toolkit's plugins loaded, before the picture).
#include "codec/confined/confined_decode.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/gif_image.h"

#include <gif_lib.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& smallJp2()
{
    static const Bytes jp2 = [] {
        Bytes planes(3 * 64 * 64);
        for (std::size_t i = 0; i < planes.size(); ++i)
            planes[i] = static_cast<std::uint8_t>(i * 13);
        Bytes out;
        std::int32_t length = 0;
        codec::jpeg2000_encode_mem_at_rate(planes, 64, 64, 1.0, out, length, "jp2");
        return out;
    }();
    return jp2;
}

// A 64 x 64 GIF of 16 greys: a picture the child declares itself, a round trip more.
const Bytes& smallGif()
{
    static const Bytes gif = [] {
        Bytes out;
        int error = 0;
        GifFileType* file = EGifOpen(&out, [](GifFileType* to, const GifByteType* bytes, int length) {
            auto* target = static_cast<Bytes*>(to->UserData);
            target->insert(target->end(), bytes, bytes + length);
            return length;
        }, &error);
        GifColorType colours[16];
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<GifByteType>(i * 17), static_cast<GifByteType>(i * 17), static_cast<GifByteType>(i * 17)};
        ColorMapObject* map = GifMakeMapObject(16, colours);
        EGifPutScreenDesc(file, 64, 64, 4, 0, map);
        EGifPutImageDesc(file, 0, 0, 64, 64, false, nullptr);
        GifPixelType line[64];
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x)
                line[x] = static_cast<GifPixelType>((x + y) % 16);
            EGifPutLine(file, line, 64);
        }
        GifFreeMapObject(map);
        EGifCloseFile(file, &error);
        return out;
    }();
    return gif;
}

bool jp2Decoded() { return !codec::jpeg2000_decode_rows(smallJp2(), "jp2").rows.empty(); }

bool gifDecoded()
{
    codec::bitmap_image picture;
    return codec::read_gif_image_mem(smallGif(), &picture) == 0;
}

void BM_PictureThroughDecodingProcess(benchmark::State& state)
{
    for (auto _ : state)
        if (!jp2Decoded())
            state.SkipWithError("not decoded");
}

// As a viewer meets pictures: one at a time, the decoding process ready for each (its children
// forked ahead and warm).
void oneAtATime(benchmark::State& state, bool (*decoded)())
{
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        state.ResumeTiming();
        if (!decoded())
            state.SkipWithError("not decoded");
    }
}

void BM_PictureThroughDecodingProcessOneAtATime(benchmark::State& state) { oneAtATime(state, jp2Decoded); }
void BM_GifThroughDecodingProcessOneAtATime(benchmark::State& state) { oneAtATime(state, gifDecoded); }

void BM_PictureInThisProcess(benchmark::State& state)
{
    const confined::DecodingJob& job = codec::jpeg2000_decoding_job();
    for (auto _ : state) {
        auto session = job.open(smallJp2(), "jp2", 1);
        confined::Declaration declared;
        std::vector<std::uint8_t> report;
        if (!session || !session->declare(declared)) {
            state.SkipWithError("not declared");
            return;
        }
        std::vector<std::uint8_t> rows(confined::rows_bytes(declared));
        if (!session->decode(rows, report))
            state.SkipWithError("not decoded");
    }
}

void endDecodingProcess()
{
    if (const auto process = static_cast<pid_t>(confined::decoding_process_id(codec::jpeg2000_decoding_job())); process > 0) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
}

void BM_FirstPicture(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        endDecodingProcess();
        state.ResumeTiming();
        if (!jp2Decoded())
            state.SkipWithError("not decoded");
    }
}

// As the program meets its first picture: the decoding process started with the program, the
// windows made meanwhile (a pause of a second), then the picture.
void BM_FirstPictureStartedWithTheProgram(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        endDecodingProcess();
        confined::start_decoding_process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        state.ResumeTiming();
        if (!jp2Decoded())
            state.SkipWithError("not decoded");
    }
}

}  // namespace

BENCHMARK(BM_PictureThroughDecodingProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
// One picture a repetition: the median is the median picture's.
BENCHMARK(BM_PictureThroughDecodingProcessOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(100)->ReportAggregatesOnly();
BENCHMARK(BM_GifThroughDecodingProcessOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(100)->ReportAggregatesOnly();
BENCHMARK(BM_PictureInThisProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FirstPicture)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly();

BENCHMARK(BM_FirstPictureStartedWithTheProgram)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly();

BENCHMARK_MAIN();
