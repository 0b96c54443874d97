// The batch extractor over a tree of a few hundred transaction files (copies of the shared files
// in twelve folders): the whole run (walk, read, parse, export of every record) against copying
// the same tree with std::filesystem::copy. The goal is at most three times the copy.
//
// To profile the timed part only (the removal of the last output between two runs is not):
//   mkfifo ctl ack
//   QUORSTEL_PERF_CONTROL=ctl QUORSTEL_PERF_ACK=ack perf record -D -1 --control fifo:ctl,ack ... bench_batch_extract
#include "dialogs/batch_extraction.h"
#include "window_support/batch_runner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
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

// perf's control and acknowledgement fifos, when profiling (-1: not).
int perfControl = -1;
int perfAck = -1;

// Waits for perf's answer when it gives one, so that the command holds from here on.
void tellPerf(const char* command)
{
    if (perfControl < 0 || ::write(perfControl, command, std::char_traits<char>::length(command)) < 0 || perfAck < 0)
        return;
    char answer[8];
    [[maybe_unused]] const ssize_t got = ::read(perfAck, answer, sizeof answer);
}

void openPerfControl()
{
    if (const char* control = std::getenv("QUORSTEL_PERF_CONTROL"))
        perfControl = ::open(control, O_WRONLY | O_CLOEXEC);
    if (const char* ack = std::getenv("QUORSTEL_PERF_ACK"); ack && perfControl >= 0)
        perfAck = ::open(ack, O_RDONLY | O_CLOEXEC);
}

// The part between two timed runs, left out of a profile as it is out of the timing.
void pause(benchmark::State& state)
{
    tellPerf("disable\n");
    state.PauseTiming();
}

void resume(benchmark::State& state)
{
    state.ResumeTiming();
    tellPerf("enable\n");
}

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

// Page faults of the process so far. Fresh pages are dear on a virtual machine: the counter shows
// how many a run takes.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void finish(benchmark::State& state, long faults)
{
    state.SetBytesProcessed(state.iterations() * treeBytes);
    state.counters["files"] = static_cast<double>(treeFiles);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_CopyTree(benchmark::State& state)
{
    const fs::path output = workRoot / "copy";
    long faults = 0;
    for (auto _ : state) {
        pause(state);
        fs::remove_all(output);
        resume(state);
        const long before = pageFaults();
        fs::copy(treeRoot, output, fs::copy_options::recursive);
        faults += pageFaults() - before;
    }
    tellPerf("disable\n");
    finish(state, faults);
}

void BM_ExtractTree(benchmark::State& state)
{
    const fs::path output = workRoot / "extract";
    dialogs::BatchExtraction extraction;
    window_support::BatchRunner runner;
    long faults = 0;
    for (auto _ : state) {
        pause(state);
        fs::remove_all(output);
        fs::create_directories(output);
        resume(state);
        const long before = pageFaults();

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
            return extraction.extractFile(item);
        });
        while (!ended)
            QCoreApplication::processEvents();
        extraction.endRun();
        faults += pageFaults() - before;
        if (failed != 0) {
            tellPerf("disable\n");
            state.SkipWithError("a file of the tree failed");
            return;
        }
    }
    tellPerf("disable\n");
    finish(state, faults);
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
    openPerfControl();

    benchmark::RegisterBenchmark("batch/copy_tree", BM_CopyTree)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("batch/extract_tree", BM_ExtractTree)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
