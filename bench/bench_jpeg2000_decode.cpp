// What a JPEG 2000 file costs on every path that decodes its picture, for small streams whose
// headers declare many tiles or components: 3 components in 65,535 tiles (918 KB), 1,024
// components in 1,000 tiles (17 KB) and 16,384 components sampled every 255 samples in 1,000
// tiles (63 KB), each in a JP2 file, all refused; and a legal stream of 1,000 blank tiles that
// decodes. Then streams whose coding sets up far more than their picture pays for (code-blocks of
// 4 x 4 over 11,585 x 11,585 samples, 16,384 components, precincts of 2 x 2 and 1 x 1 samples,
// 65,535 layers), all refused before OpenJPEG sees them, and a 2000 x 2000 grey picture in 32 x 32
// tiles that decodes. The paths: the bridge itself, the viewer's and converter's file read, the
// insertion dialog's preview, the insertion into a Type-10 record, and the opening of a transaction
// that holds the file in a Type-10 record with its pictures decoded. CostCheck times the check
// alone, on the same streams and on the 47,000 tiles of a 4000 x 3000 colour picture in tiles of
// 16 x 16. Peak memory: run one benchmark under /usr/bin/time -v with --benchmark_filter.
//
// The check's constants come from counting OpenJPEG's mallocs (glibc's malloc replaced by one
// that adds up malloc_usable_size) around opj_read_header and opj_decode, on streams of this
// file's kind that vary one count at a time, and on opj_compress files of 2000 x 2000 grey and
// 4000 x 3000 colour in tiles of 16, 32, 64 and whole at 10:1 to 200:1. Peaks measured: grey in
// 16 x 16 tiles 171 MB (charged 179 MB), in 32 x 32 55 MB (58 MB), in 64 x 64 26 MB (27 MB), whole
// 16.9 MB (17.3 MB); colour in 16 x 16 tiles 712 MB (748 MB); a 512 x 512 grey tile with
// code-blocks of 4 x 4 7.6 MB (7.9 MB), with precincts of 2 x 2 139 MB (156 MB).
#include "codec/jpeg/jpeg2000.h"
#include "codec/jpeg/jpeg2000_cost.h"
#include "image_viewer/image_loading.h"
#include "record_library/editing/record_editing.h"
#include "record_library/images/preview_loader.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"
#include "record_library/model/record_library.h"
#include "tests/codec/jpeg/jpeg2000_setup_streams.h"
#include "tests/support/hostile_jpeg2000.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Stream {
    std::string name;
    Bytes jp2;
    bool decodes = false;
    QString file;         // the JP2 file
    QString transaction;  // a transaction holding it in a Type-10 record
};

bool writeInputs(Stream& stream, const QTemporaryDir& folder)
{
    stream.file = folder.filePath(QString::fromStdString(stream.name) + QStringLiteral(".jp2"));
    QFile out(stream.file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(stream.jp2.data()), static_cast<qint64>(stream.jp2.size())) !=
            static_cast<qint64>(stream.jp2.size()))
        return false;
    out.close();
    // The record is built as it is, without the insertion's decode, as another program may write it.
    stream.transaction = folder.filePath(QString::fromStdString(stream.name) + QStringLiteral(".an2"));
    return record_library::createNewNistFile() == 1 &&
           record_library::buildType10Record(-1, stream.jp2.data(), static_cast<std::int64_t>(stream.jp2.size()),
                                             "JP2", 1, 1) != record_library::kEditRefused &&
           record_library::saveNistFile(stream.transaction) == 1;
}

void expect(benchmark::State& state, const Stream& stream, bool decoded)
{
    if (decoded != stream.decodes)
        state.SkipWithError(stream.decodes ? "a legal stream was refused" : "a hostile stream was not refused");
}

void BridgeDecode(benchmark::State& state, const Stream& stream)
{
    for (auto _ : state) {
        Bytes planes;
        std::int32_t width = 0;
        std::int32_t height = 0;
        expect(state, stream, codec::jpeg2000_decode_mem(stream.jp2, planes, width, height, "jp2") == 1);
    }
}

// The viewer's open and the converter's read of a file.
void FileRead(benchmark::State& state, const Stream& stream)
{
    for (auto _ : state)
        expect(state, stream, image_viewer::loadImageFile(stream.file).ok());
}

void InsertionPreview(benchmark::State& state, const Stream& stream)
{
    for (auto _ : state) {
        QImage preview;
        expect(state, stream,
               record_library::loadImageFileForPreview(stream.file, 0, 0, record_library::PreviewKind::grey_detected,
                                                       preview, 10) &&
                   !preview.isNull());
    }
}

void Insertion(benchmark::State& state, const Stream& stream)
{
    for (auto _ : state) {
        state.PauseTiming();
        record_library::createNewNistFile();
        state.ResumeTiming();
        expect(state, stream,
               record_library::insertImageRecord(10, -1, stream.jp2.data(), static_cast<std::int64_t>(stream.jp2.size()),
                                                 "JP2", -1, 0, 0) != record_library::kEditRefused);
    }
}

// The main window's opening of a transaction: the file read, parsed and its pictures decoded.
void TransactionOpen(benchmark::State& state, const Stream& stream)
{
    for (auto _ : state) {
        if (record_library::readNistFile(stream.transaction) != 1) {
            state.SkipWithError("the transaction did not load");
            return;
        }
        record_library::decodeChangedImages();
        const auto* record = static_cast<const record_library::ImageRecord*>(record_library::recordAt(10, 0));
        expect(state, stream, record && !record->bitmap.isNull());
    }
}

void CostCheck(benchmark::State& state, const Bytes& stream)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::jpeg2000_cost(stream));
}

}  // namespace

int main(int argc, char** argv)
{
    // No window is shown: the pictures need no application object, the settings a folder of their own.
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/quorstel-bench-config");
    QTemporaryDir folder;
    using test_support::jpeg2000_in_jp2;
    std::vector<Stream> streams{
        {"EmptyTiles3x65535", jpeg2000_in_jp2(test_support::jpeg2000_empty_tiles(3, 65535)), false, {}, {}},
        {"EmptyTiles1024x1000", jpeg2000_in_jp2(test_support::jpeg2000_empty_tiles(1024, 1000)), false, {}, {}},
        {"EmptyTiles16384x1000Sampled255", jpeg2000_in_jp2(test_support::jpeg2000_empty_tiles(16384, 1000, 255)),
         false, {}, {}},
        {"BlankTiles3x1000", jpeg2000_in_jp2(test_support::jpeg2000_blank_tiles(3, 1000)), true, {}, {}},
    };
    for (const auto& [name, shape] : test_support::jpeg2000_costly_shapes())
        streams.push_back({name, jpeg2000_in_jp2(test_support::jpeg2000_setup_stream(shape)), false, {}, {}});
    test_support::SetupShape grey;
    grey.width = grey.height = 2000;
    grey.tile_width = grey.tile_height = 32;
    streams.push_back({"Grey2000In32x32Tiles", jpeg2000_in_jp2(test_support::jpeg2000_setup_stream(grey)), true, {}, {}});
    for (Stream& stream : streams)
        if (!folder.isValid() || !writeInputs(stream, folder))
            return 1;
    const std::vector<std::pair<const char*, void (*)(benchmark::State&, const Stream&)>> paths{
        {"BridgeDecode", BridgeDecode}, {"FileRead", FileRead},         {"InsertionPreview", InsertionPreview},
        {"Insertion", Insertion},       {"TransactionOpen", TransactionOpen},
    };
    for (const auto& [path, run] : paths)
        for (const Stream& stream : streams)
            benchmark::RegisterBenchmark((std::string(path) + "/" + stream.name).c_str(), run, stream)
                ->Unit(benchmark::kMillisecond);
    test_support::SetupShape colour;
    colour.width = 4000;
    colour.height = 3000;
    colour.components = 3;
    colour.tile_width = colour.tile_height = 16;
    colour.levels = 4;
    std::vector<std::pair<std::string, Bytes>> checked{
        {"Colour4000x3000In16x16Tiles", test_support::jpeg2000_setup_stream(colour)}};
    for (const Stream& stream : streams)
        checked.emplace_back(stream.name, stream.jp2);
    for (const auto& [name, stream] : checked) {
        const auto code_stream = codec::jpeg2000_code_stream(stream);
        benchmark::RegisterBenchmark(("CostCheck/" + name).c_str(), CostCheck, Bytes(code_stream->begin(), code_stream->end()))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
