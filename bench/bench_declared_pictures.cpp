// Small files that declare large pictures, through every path that shows them:
// - a WSQ stream of about 1 KB (a 32 x 32 print of our encoder) whose frame header was edited to
//   8192 x 8192, in a file the viewer opens and in a Type-14 and a Type-4 record;
// - a 35-byte GIF of one pixel on a logical screen of 16384 x 16384, opened by the viewer;
// - a blank 16384 x 16384 Group 4 picture (2 KB) in a Type-8 and a Type-6 record, and as a Type-8
//   pair (data and side file) the viewer opens;
// - a 119-byte PGM whose header declares 16384 x 16384 (the rest of the picture is 0);
// - a 4-channel run-length SGI file of 16384 x 16384 whose rows all point at one row of runs;
// - legal true-colour files of 16384 x 16384 in the fewest bytes: a 3-channel run-length SGI file,
//   a 24-bit run-length TGA and a 24-plane ILBM of ByteRun1 runs (12.6 MB);
// - a sparse raw file of 1.9 GB previewed in the insert dialog as a 300 x 80 signature, packed or
//   Group 4 chosen (a small picture that a large file declares by its size).
// The peak_rss_mb counter is the process's peak (VmHWM) at the end of the run.
// Each iteration reads the file and decodes it as the program does (a transaction: read and decode
// every record picture; the viewer: load the file, and open it in the window; the planes other
// readers of image files take). Peak memory is taken with /usr/bin/time -v and one benchmark at a
// time (--benchmark_filter).

#include "bench/peak_memory.h"
#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/image_loading.h"

#include "codec/bitonal/group4.h"
#include "codec/image_file.h"
#include "codec/wsq/wsq.h"
#include "record_library/images/preview_loader.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/record_library.h"
#include "tests/codec/raster/hostile_raster_files.h"
#include "tests/record_library/images/transaction_builder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace record_library::testing_support;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString path(const char* name) { return folder().filePath(QString::fromLatin1(name)); }

bool save(const QString& file, const Bytes& bytes)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) &&
           out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// A 32 x 32 print whose frame header says 8192 x 8192.
Bytes wsqDeclaringLargeFrame()
{
    Bytes pixels(32 * 32);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 37 + (i / 32) * 11) % 251);
    Bytes stream;
    std::int32_t length = 0;
    if (codec::wsq_encode_1(stream, length, 0.75f, pixels.data(), 32, 32, 8, 500, nullptr) != 0)
        return {};
    for (std::size_t at = 0; at + 10 < stream.size(); ++at) {
        if (stream[at] == 0xFF && stream[at + 1] == 0xA2) {
            for (std::size_t field : {at + 6, at + 8}) {  // height, width
                stream[field] = 0x20;
                stream[field + 1] = 0x00;
            }
            return stream;
        }
    }
    return {};
}

// One pixel on a 16384 x 16384 logical screen with a two-colour table.
Bytes gifOfLargeScreen()
{
    return {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0x00, 0x00,  // screen, global table
            0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,                                        // black, white
            0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,              // one pixel at 0, 0
            0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

Bytes blankGroup4(std::int32_t side)
{
    const Bytes rows(static_cast<std::size_t>(side / 8) * static_cast<std::size_t>(side), 0);
    Bytes stream;
    std::int32_t length = 0;
    codec::g4_compress_mem(rows, side, side, stream, length);
    return stream;
}

std::vector<std::pair<int, std::string>> taggedFields(const std::string& side, const std::string& code)
{
    return {{3, "1"}, {4, "SRC"}, {5, "20260101"}, {6, side}, {7, side}, {8, "1"},
            {9, "500"}, {10, "500"}, {11, code}, {12, "8"}};
}

// "P5", the size and 255, then samples to 119 bytes.
Bytes pgmDeclaringLargePicture()
{
    const std::string header = "P5\n16384 16384\n255\n";
    Bytes file(header.begin(), header.end());
    file.resize(119, 0x80);
    return file;
}

// Every row of every channel is the same 261 bytes: 129 runs of 127 and one of 1, then the end.
Bytes sgiRunLengthOf4Channels(unsigned side)
{
    constexpr unsigned kChannels = 4;
    raster_test::Bytes row;
    for (unsigned left = side; left > 0;) {
        const unsigned run = std::min(left, 127u);
        row.u8(run).u8(0x60);
        left -= run;
    }
    row.u8(0);
    const std::uint32_t rows = side * kChannels;
    const std::uint32_t data = 512 + 8 * rows;
    raster_test::Bytes tables;
    for (std::uint32_t i = 0; i < rows; ++i)
        tables.be32(data);
    for (std::uint32_t i = 0; i < rows; ++i)
        tables.be32(static_cast<std::uint32_t>(row.size()));
    tables.bytes(row.data);
    return raster_test::sgi(1u, kChannels, side, side, tables).data;
}

// Each channel's rows the same 261 bytes of runs, a value of its own.
Bytes sgiRunLengthOf3Channels(unsigned side)
{
    constexpr unsigned kChannels = 3;
    const std::uint32_t rows = side * kChannels;
    const std::uint32_t data = 512 + 8 * rows;
    raster_test::Bytes runs[kChannels];
    for (unsigned c = 0; c < kChannels; ++c) {
        for (unsigned left = side; left > 0;) {
            const unsigned run = std::min(left, 127u);
            runs[c].u8(run).u8(0x30 + 0x50 * c);
            left -= run;
        }
        runs[c].u8(0);
    }
    const auto row_bytes = static_cast<std::uint32_t>(runs[0].size());
    raster_test::Bytes tables;
    for (std::uint32_t i = 0; i < rows; ++i)
        tables.be32(data + i / side * row_bytes);
    for (std::uint32_t i = 0; i < rows; ++i)
        tables.be32(row_bytes);
    for (const auto& run : runs)
        tables.bytes(run.data);
    return raster_test::sgi(1u, kChannels, side, side, tables).data;
}

// Run packets of 128 pixels, each of its own colour.
Bytes tgaRunLengthOf24Bits(unsigned side)
{
    raster_test::Bytes packets;
    const std::size_t count = std::size_t{side} * side / 128;
    for (std::size_t i = 0; i < count; ++i)
        packets.u8(0xFF).u8(i & 0xFF).u8((i >> 8) & 0xFF).u8((i >> 16) & 0xFF);
    return raster_test::tga(10, side, side, packets).data;
}

// 24 bit-planes, every line runs of 128 bytes: the fewest ByteRun1 bytes of that picture.
Bytes ilbmOf24Planes(unsigned side)
{
    const std::size_t line = (side + 15) / 16 * 2;
    raster_test::Bytes body;
    for (unsigned r = 0; r < side; ++r)
        for (unsigned p = 0; p < 24; ++p)
            for (std::size_t at = 0; at < line; at += 128)
                body.u8(0x81).u8((r + p * 37 + at / 128) & 0xFF);
    return raster_test::ilbm_of_planes(24, 0, side, side, body).data;
}

bool makeSparse(const QString& file, qint64 size)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.resize(size);
}

bool makeInputs()
{
    const Bytes wsq = wsqDeclaringLargeFrame();
    const Bytes group4 = blankGroup4(16384);
    if (wsq.empty() || group4.empty())
        return false;
    return save(path("large-frame.wsq"), wsq) && save(path("large-screen.gif"), gifOfLargeScreen()) &&
           save(path("wsq-type14.an2"), transaction({taggedRecord(14, "1", taggedFields("8192", "WSQ20"), &wsq)})) &&
           save(path("wsq-type4.an2"), transaction({fingerprintRecord(4, 1, 8192, 8192, 1, wsq)})) &&
           save(path("group4-type8.an2"), transaction({signatureRecord(1, 16384, 16384, 1, group4)})) &&
           save(path("group4-type6.an2"), transaction({fingerprintRecord(6, 1, 16384, 16384, 1, group4)})) &&
           save(path("group4-pair.bin"), group4) &&
           record_library::writeRawSideFile(path("group4-pair.bin"), {1, 16384, 16384}) &&
           save(path("large-header.pgm"), pgmDeclaringLargePicture()) &&
           save(path("runs-4-channels.rgb"), sgiRunLengthOf4Channels(16384)) &&
           save(path("runs-3-channels.rgb"), sgiRunLengthOf3Channels(16384)) &&
           save(path("runs-24-bits.tga"), tgaRunLengthOf24Bits(16384)) &&
           save(path("runs-24-planes.iff"), ilbmOf24Planes(16384)) &&
           makeSparse(path("huge-signature"), 1'900'000'000);
}

void readAndDecode(benchmark::State& state, const char* name)
{
    const QString file = path(name);
    std::int64_t pixels = 0;
    for (auto _ : state) {
        if (record_library::readNistFile(file) != 1) {
            state.SkipWithError("the file did not load");
            return;
        }
        record_library::decodeChangedImages();
        pixels = 0;
        for (const auto& facts : record_library::allRecordTypes()) {
            if (!facts.has_picture)
                continue;
            for (std::int32_t i = 0; i < record_library::recordListCount(facts.type); ++i) {
                const auto* record =
                    static_cast<const record_library::ImageRecord*>(record_library::recordAt(facts.type, i));
                pixels += record->bitmap.width() * std::int64_t{record->bitmap.height()};
            }
        }
    }
    state.counters["shown_pixels"] = static_cast<double>(pixels);
}

void loadInViewer(benchmark::State& state, const char* name)
{
    const QString file = path(name);
    std::int64_t pixels = 0;
    for (auto _ : state) {
        const image_viewer::LoadedImage loaded = image_viewer::loadImageFile(file);
        pixels = loaded.picture.width() * std::int64_t{loaded.picture.height()};
    }
    state.counters["shown_pixels"] = static_cast<double>(pixels);
    state.counters["peak_rss_mb"] = bench::peak_megabytes();
}

void previewRaw(benchmark::State& state, record_library::PreviewKind kind)
{
    const QString file = path("huge-signature");
    QImage picture;
    for (auto _ : state) {
        if (!record_library::loadImageFileForPreview(file, 300, 80, kind, picture, 8)) {
            state.SkipWithError("the preview did not read the file");
            return;
        }
    }
    state.counters["shown_pixels"] = static_cast<double>(picture.width()) * picture.height();
    state.counters["peak_rss_mb"] = bench::peak_megabytes();
}

// The planes every other reader of image files takes (the converter, the Type-8 page).
void readPlanes(benchmark::State& state, const char* name)
{
    const QByteArray file = path(name).toUtf8();
    std::int32_t width = 0;
    std::int32_t height = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> planes;
        benchmark::DoNotOptimize(codec::read_image_file(file.constData(), width, height, planes));
    }
    state.counters["shown_pixels"] = static_cast<double>(width) * height;
}

std::unique_ptr<image_viewer::GlimmersetMainForm> sharedViewer;

void openInViewerWindow(benchmark::State& state, const char* name)
{
    if (!sharedViewer) {
        sharedViewer = std::make_unique<image_viewer::GlimmersetMainForm>();
        sharedViewer->resize(1280, 900);
        sharedViewer->show();
        QApplication::processEvents();
    }
    const QString file = path(name);
    // A refused file would stop the run at its message box; its load alone is measured above.
    if (!image_viewer::loadImageFile(file).ok()) {
        state.SkipWithError("the viewer refuses the file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sharedViewer->OpenFile(file));
    state.counters["shown_pixels"] =
        static_cast<double>(sharedViewer->ImageBitmap().width() * std::int64_t{sharedViewer->ImageBitmap().height()});
}

void BM_WsqLargeFrameType14(benchmark::State& state) { readAndDecode(state, "wsq-type14.an2"); }
void BM_WsqLargeFrameType4(benchmark::State& state) { readAndDecode(state, "wsq-type4.an2"); }
void BM_WsqLargeFrameViewerLoad(benchmark::State& state) { loadInViewer(state, "large-frame.wsq"); }
void BM_WsqLargeFrameViewerWindow(benchmark::State& state) { openInViewerWindow(state, "large-frame.wsq"); }
void BM_GifLargeScreenViewerLoad(benchmark::State& state) { loadInViewer(state, "large-screen.gif"); }
void BM_GifLargeScreenViewerWindow(benchmark::State& state) { openInViewerWindow(state, "large-screen.gif"); }
void BM_GifLargeScreenPlanes(benchmark::State& state) { readPlanes(state, "large-screen.gif"); }
void BM_Group4LargeType8(benchmark::State& state) { readAndDecode(state, "group4-type8.an2"); }
void BM_PreviewHugeRawPacked(benchmark::State& state) { previewRaw(state, record_library::PreviewKind::type8_packed); }
void BM_PreviewHugeRawGroup4(benchmark::State& state) { previewRaw(state, record_library::PreviewKind::type8_group4); }
void BM_Group4PairViewerLoad(benchmark::State& state) { loadInViewer(state, "group4-pair.bin"); }
void BM_PgmLargeHeaderViewerLoad(benchmark::State& state) { loadInViewer(state, "large-header.pgm"); }
void BM_SgiRunLength4ChannelsViewerLoad(benchmark::State& state) { loadInViewer(state, "runs-4-channels.rgb"); }
void BM_Group4LargeType6(benchmark::State& state) { readAndDecode(state, "group4-type6.an2"); }
void BM_SgiRunLength3ChannelsViewerLoad(benchmark::State& state) { loadInViewer(state, "runs-3-channels.rgb"); }
void BM_TgaRunLength24BitsViewerLoad(benchmark::State& state) { loadInViewer(state, "runs-24-bits.tga"); }
void BM_Ilbm24PlanesViewerLoad(benchmark::State& state) { loadInViewer(state, "runs-24-planes.iff"); }

BENCHMARK(BM_WsqLargeFrameType14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqLargeFrameType4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqLargeFrameViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqLargeFrameViewerWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLargeScreenViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLargeScreenViewerWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLargeScreenPlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4LargeType8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4PairViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgmLargeHeaderViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SgiRunLength4ChannelsViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SgiRunLength3ChannelsViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaRunLength24BitsViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ilbm24PlanesViewerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewHugeRawPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewHugeRawGroup4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4LargeType6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/quorstel-bench-config");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool made = makeInputs();
    if (made)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedViewer.reset();
    return made ? 0 : 1;
}
