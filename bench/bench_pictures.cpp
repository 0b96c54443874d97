// Record pictures of the shared files: decoding every image record of a file, and drawing the
// minutiae overlay (one pass over the pixels each).

#include "record_library/images/picture_paths.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/images/type9_overlays.h"
#include "record_library/model/record_library.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageReader>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads one shared file from the ansi test folder into the library. An empty or unreadable file
// gives false without calling the loader.
bool loadShared(const std::string& name)
{
    std::ifstream in(std::string(QUORSTEL_TESTDATA_DIR) + "/ansi/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The configuration home is set before the load, keeping library settings in a folder of the
    // benchmark's own.
    setenv("XDG_CONFIG_HOME", "/tmp/quorstel-bench-config", 1);
    return !bytes.empty() && record_library::loadNistBuffer(bytes) == 1;
}

// The file is loaded once, outside timing. Each pass decodes every record of the given type, then
// sums their pixel counts for the items-per-second figure.
void decodeFile(benchmark::State& state, const std::string& name, std::int32_t type)
{
    if (!loadShared(name)) {
        state.SkipWithError("cannot load the file");
        return;
    }
    std::int64_t pixels = 0;
    for (auto _ : state) {
        record_library::decodeRecordImages(type);
        // The count restarts on each pass, so the figure reports one pass's pixels rather than a
        // running total.
        pixels = 0;
        // Pixels are counted as bitmap bytes divided by three, that is three bytes per pixel. For
        // example, an 800 x 768 bitmap of 1,843,200 bytes counts as 614,400 pixels.
        for (std::int32_t i = 0; i < record_library::recordListCount(type); ++i)
            pixels += static_cast<const record_library::ImageRecord*>(record_library::recordAt(type, i))->bitmap.sizeInBytes() / 3;
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

// Each benchmark pairs a shared file with the record type whose pictures it decodes.
void BM_RawGreyType14(benchmark::State& state) { decodeFile(state, "type-9-14-std.an2", 14); }
void BM_WsqType4Slaps(benchmark::State& state) { decodeFile(state, "type-4-slaps.an2", 4); }
void BM_JpegType10(benchmark::State& state) { decodeFile(state, "type-10-branded-tattoo-mark.an2", 10); }
void BM_PackedType8(benchmark::State& state) { decodeFile(state, "type-8-sig.an2", 8); }

// Loads the Type-9/14 file and decodes its Type-14 pictures once, so the loop times only the
// drawing of the minutiae overlays.
void BM_MinutiaeOverlay(benchmark::State& state)
{
    if (!loadShared("type-9-14-std.an2")) {
        state.SkipWithError("cannot load the file");
        return;
    }
    record_library::decodeType14Images();
    for (auto _ : state)
        record_library::drawType9MinutiaeOverlays();
    // Items use a fixed 800 x 768 per pass, not a size read from the records.
    state.SetItemsProcessed(state.iterations() * 800 * 768);
}

// A face-sized JPEG (4724 x 2096, colour): the whole picture path beside Qt's decode alone, so
// that what is not the JPEG decode shows as the difference.
const QByteArray& largeJpeg()
{
    // The static is built on the first call only, so the picture is drawn and encoded once and
    // shared by both large-JPEG benchmarks.
    static const QByteArray bytes = [] {
        QImage picture(4724, 2096, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                // Three unrelated patterns per channel give the encoder varied content, not flat
                // colour.
                line[3 * x] = static_cast<std::uint8_t>((x * 7 + y) & 0xFF);
                line[3 * x + 1] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
                line[3 * x + 2] = static_cast<std::uint8_t>((y * 3) & 0xFF);
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        // Saved as JPEG at quality 90 into the in-memory buffer.
        picture.save(&buffer, "JPEG", 90);
        return out;
    }();
    return bytes;
}

void BM_LargeJpegPicturePath(benchmark::State& state)
{
    const QByteArray& bytes = largeJpeg();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    for (auto _ : state) {
        // Runs the program's own decode path over the same bytes, for comparison with the Qt-only
        // benchmark below.
        auto decoded = record_library::decodeWithQt({data, static_cast<std::size_t>(bytes.size())}, "jpeg");
        benchmark::DoNotOptimize(decoded.picture.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 4724 * 2096);
}

void BM_LargeJpegQtDecodeAlone(benchmark::State& state)
{
    // A non-const copy is needed because QBuffer takes a pointer to a modifiable QByteArray. The
    // copy shares the data implicitly until written.
    QByteArray bytes = largeJpeg();
    for (auto _ : state) {
        // A new buffer and reader on each pass make every read start from the first byte.
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device, "jpeg");
        QImage image;
        reader.read(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 4724 * 2096);
}

// Registration order sets the run order: the two large-JPEG benchmarks run first so they sit side
// by side in the report.
BENCHMARK(BM_LargeJpegPicturePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeJpegQtDecodeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGreyType14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqType4Slaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegType10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedType8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinutiaeOverlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
