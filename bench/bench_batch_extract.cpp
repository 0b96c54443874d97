// The batch extractor over a tree of a few hundred transaction files (copies of the shared files
// in twelve folders): the whole run (walk, read, parse, export of every record) against copying
// the same tree with std::filesystem::copy. The goal is at most three times the copy.
#include "dialogs/batch_extraction.h"
#include "window_support/batch_runner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 12;
constexpr int kCopiesPerFolder = 2;

fs::path treeRoot;
fs::path workRoot;
std::int64_t treeBytes = 0;
std::int64_t treeFiles = 0;

void buildTree()
{
    const fs::path ansi = fs::path(QUORSTEL_TESTDATA_DIR) / "ansi";
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path target = treeRoot / ("batch-" + std::to_string(folder));
        fs::create_directories(target);
        for (const auto& entry : fs::directory_iterator(ansi)) {
            if (entry.path().extension() != ".an2")
                continue;
            for (int copy = 0; copy < kCopiesPerFolder; ++copy) {
                const fs::path name = entry.path().stem().string() + "-" + std::to_string(copy) + ".an2";
                fs::copy_file(entry.path(), target / name);
                treeBytes += static_cast<std::int64_t>(entry.file_size());
                ++treeFiles;
            }
        }
    }
}

void finish(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * treeBytes);
    state.counters["files"] = static_cast<double>(treeFiles);
}

void BM_CopyTree(benchmark::State& state)
{
    const fs::path output = workRoot / "copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(output);
        state.ResumeTiming();
        fs::copy(treeRoot, output, fs::copy_options::recursive);
    }
    finish(state);
}

void BM_ExtractTree(benchmark::State& state)
{
    const fs::path output = workRoot / "extract";
    dialogs::BatchExtraction extraction;
    window_support::BatchRunner runner;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(output);
        fs::create_directories(output);
        state.ResumeTiming();

        window_support::BatchPlanRequest request;
        request.inputFolder = QString::fromStdString(treeRoot.string());
        request.outputFolder = QString::fromStdString(output.string());
        request.includeSubfolders = true;
        request.extensions = {QStringLiteral("an2")};
        window_support::BatchPlanResult planned = window_support::planBatch(request);
        int failed = 0;
        bool ended = false;
        QObject::connect(&runner, &window_support::BatchRunner::finished, &runner,
                         [&](const window_support::BatchSummary& summary) {
                             failed = static_cast<int>(summary.failures.size());
                             ended = true;
                         },
                         Qt::SingleShotConnection);
        extraction.beginRun();
        runner.start(std::move(planned.plan), [&extraction](const window_support::BatchItem& item) {
            return extraction.extractFile(item.inputPath, item.outputPath);
        });
        while (!ended)
            QCoreApplication::processEvents();
        extraction.endRun();
        if (failed != 0) {
            state.SkipWithError("a file of the tree failed");
            return;
        }
    }
    finish(state);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The library reads and may create its settings folder: keep it away from the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication app(argc, argv);

    QTemporaryDir tree;
    QTemporaryDir work;
    treeRoot = fs::path(tree.path().toStdString()) / "in";
    workRoot = fs::path(work.path().toStdString());
    buildTree();

    benchmark::RegisterBenchmark("batch/copy_tree", BM_CopyTree)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("batch/extract_tree", BM_ExtractTree)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
