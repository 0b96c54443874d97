// Opening each shared transaction file through the main window's open path, offscreen: read,
// parse, decode every picture and fill every page. Milliseconds per open.
#include "main_window/main_nist_form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace {

// Library errors of the odd files are answered at once instead of waiting for a click.
class SilentMessages : public window_support::MessageBoxes {
public:
    QMessageBox::StandardButton show(const window_support::MessageRequest&) override { return QMessageBox::Ok; }
};

main_window::MainNISTForm* window = nullptr;

void openFile(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        if (!window->FileOpen1Accept(path)) {
            state.SkipWithError("the file did not open");
            return;
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window reads and may create its settings folder: keep it away from the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);

    SilentMessages messages;
    main_window::MainNISTForm form({}, main_window::MainWindowServices{&messages, nullptr, nullptr});
    window = &form;

    const QDir ansi(QStringLiteral(QUORSTEL_TESTDATA_DIR "/ansi"));
    for (const QString& name : ansi.entryList({QStringLiteral("*.an2")}, QDir::Files, QDir::Name)) {
        const QString path = ansi.filePath(name);
        const std::string benchmarkName = ("open/" + name).toStdString();
        benchmark::RegisterBenchmark(benchmarkName.c_str(), [path](benchmark::State& state) {
            openFile(state, path);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
