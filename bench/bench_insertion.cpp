// What an insertion costs beside the pictures already shown, and how much of a padded raw file the
// insert dialog reads.
//
// NewPicture: a transaction of Type-10 records, each a 2000 x 2000 grey JPEG 2000 picture in 32 x 32
// tiles, its pictures decoded; an iteration inserts one more and brings every picture up to date as
// the main window does (decodeChangedImages). AllOfTheType does the same with the type's pictures
// marked changed first, as the window did before an insertion kept the pictures of the records
// whose bytes did not change. The arguments: the picture thread count (1, or 0: one per core) and
// the number of records already there (3 or 9).
//
// PaddedGroup4: a 48 x 32 Group 4 stream without EOFB, followed by zeros to 1.9 GB (a sparse file):
// the raw-parameter step (Group 4 or packed), the preview and the insertion into a Type-8 record.
// WholeFileRead reads the same file in 1 MiB parts, as the raw-parameter step and the preview each
// did before they stopped at the longest stream of the size.
#include "dialogs/insert_image_choices.h"
#include "record_library/editing/record_editing.h"
#include "record_library/images/picture_threads.h"
#include "record_library/images/preview_loader.h"
#include "record_library/images/raw_file_parts.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"
#include "record_library/model/record_library.h"
#include "tests/codec/jpeg/jpeg2000_setup_streams.h"
#include "tests/support/group4_stream.h"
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

Bytes tiledGrey()
{
    test_support::SetupShape grey;
    grey.width = grey.height = 2000;
    grey.tile_width = grey.tile_height = 32;
    return test_support::jpeg2000_in_jp2(test_support::jpeg2000_setup_stream(grey));
}

// A transaction of that many records of the picture.
Bytes transactionOf(const Bytes& jp2, std::int64_t records)
{
    record_library::createNewNistFile();
    for (std::int64_t i = 0; i < records; ++i)
        record_library::insertImageRecord(10, -1, jp2.data(), static_cast<std::int64_t>(jp2.size()), "JP2", -1, 0, 0);
    const auto& lib = record_library::library();
    return Bytes(lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length);
}

void Insert(benchmark::State& state, bool allOfTheType)
{
    record_library::setPictureThreadCount(static_cast<int>(state.range(0)));
    const Bytes jp2 = tiledGrey();
    const Bytes transaction = transactionOf(jp2, state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        record_library::loadNistBuffer(transaction);
        record_library::decodeChangedImages();
        state.ResumeTiming();
        if (record_library::insertImageRecord(10, -1, jp2.data(), static_cast<std::int64_t>(jp2.size()), "JP2", -1, 0,
                                              0) == record_library::kEditRefused) {
            state.SkipWithError("the insertion was refused");
            return;
        }
        if (allOfTheType)
            record_library::markImagesChanged(10);
        record_library::decodeChangedImages();
    }
    record_library::setPictureThreadCount(0);
}

void NewPicture(benchmark::State& state) { Insert(state, false); }
void AllOfTheType(benchmark::State& state) { Insert(state, true); }

constexpr std::int64_t kPaddedSize = 1'900'000'000;
constexpr int kWidth = 48;
constexpr int kHeight = 32;

// A Group 4 stream of 48 x 32 without EOFB, then zeros to the size; empty when it cannot be made.
QString paddedGroup4(const QTemporaryDir& folder)
{
    std::vector<std::uint8_t> stream = test_support::group4_pattern(kWidth, kHeight);
    if (stream.size() <= 3)
        return {};
    // The EOFB and the fill after it, cleared: the stream ends in 0 bits.
    std::fill(stream.end() - 3, stream.end(), 0);
    const QString name = folder.filePath(QStringLiteral("padded-signature"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(stream.data()), static_cast<qint64>(stream.size())) !=
            static_cast<qint64>(stream.size()) ||
        !file.resize(kPaddedSize))
        return {};
    return name;
}

void RawParameters(benchmark::State& state, const QString& file)
{
    for (auto _ : state)
        if (dialogs::binaryItemOfFile(file, 1, kWidth, kHeight) != 1)
            state.SkipWithError("not taken for Group 4");
}

void Preview(benchmark::State& state, const QString& file)
{
    for (auto _ : state) {
        QImage preview;
        if (!record_library::loadImageFileForPreview(file, kWidth, kHeight, record_library::PreviewKind::type8_group4,
                                                     preview) ||
            preview.isNull())
            state.SkipWithError("no preview");
    }
}

void Insertion(benchmark::State& state, const QString& file)
{
    for (auto _ : state) {
        state.PauseTiming();
        record_library::createNewNistFile();
        state.ResumeTiming();
        if (record_library::insertBinaryImageFile(8, -1, file, 1, kWidth, kHeight) == record_library::kEditRefused)
            state.SkipWithError("the insertion was refused");
    }
}

void WholeFileRead(benchmark::State& state, const QString& file)
{
    constexpr std::int64_t kPart = std::int64_t{1} << 20;
    for (auto _ : state) {
        const record_library::FilePartReader read = record_library::filePartReader(file);
        std::int64_t total = 0;
        for (std::int64_t offset = 0; offset < kPaddedSize; offset += kPart)
            total += read(offset, std::min(kPart, kPaddedSize - offset)).size();
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // No window is shown: the pictures need no application object, the settings a folder of their own.
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/quorstel-bench-config");
    record_library::setLibraryErrorSink(nullptr);
    QTemporaryDir folder;
    const QString padded = folder.isValid() ? paddedGroup4(folder) : QString();
    if (padded.isEmpty())
        return 1;
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> inserts[] = {{"NewPicture", NewPicture}, {"AllOfTheType", AllOfTheType}};
    for (const auto& [name, run] : inserts)
        benchmark::RegisterBenchmark(name, run)->ArgsProduct({{1, 0}, {3, 9}})->Unit(benchmark::kMillisecond)->UseRealTime();
    using FileRun = void (*)(benchmark::State&, const QString&);
    const std::pair<const char*, FileRun> reads[] = {{"PaddedGroup4/RawParameters", RawParameters},
                                                     {"PaddedGroup4/Preview", Preview},
                                                     {"PaddedGroup4/Insertion", Insertion},
                                                     {"PaddedGroup4/WholeFileRead", WholeFileRead}};
    for (const auto& [name, run] : reads)
        benchmark::RegisterBenchmark(name, run, padded)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
