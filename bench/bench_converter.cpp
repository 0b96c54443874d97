// The format converter over a folder of WSQ prints (the shared prints, twice each): to PNG, and
// those PNG files back to WSQ. Three ways, in files per second:
//   Window:    the viewer's converter page, Start clicked, the run going one file per turn of the
//              event loop with its progress shown, until it reports its end;
//   Converter: the same work list and per-file conversion called in a plain loop;
//   Codec:     the codec calls alone: decode, encode, and the same atomic write of the file.
// Window against Codec is the window's overhead.
#include "codec/image_file.h"
#include "image_viewer/batch_converter.h"
#include "image_viewer/batch_converter_page.h"
#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/image_loading.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/viewer_tools.h"
#include "image_viewer/wsq_properties_form.h"
#include "record_library/model/whole_file.h"
#include "window_support/user_prompts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each shared print is copied this many times, with the copy number in its name: five shared
// prints would give ten inputs.
constexpr int kCopies = 2;

// Points at main's temporary folder, set before any benchmark runs and valid only while main is
// running.
QTemporaryDir* work = nullptr;
QString printsFolder;  // the WSQ prints
QString pngFolder;     // the same prints as PNG, made once

// Answers every message box with Ok without showing it, so a run that raises a message goes on
// without a click.
class Quiet : public window_support::MessageBoxes {
public:
    QMessageBox::StandardButton show(const window_support::MessageRequest&) override { return QMessageBox::Ok; }
};

std::vector<QString> filesOf(const QString& folder, const QString& extension)
{
    std::vector<QString> files;
    // Only files directly in the folder whose names end in the extension are listed; subfolders
    // are not entered.
    QDirIterator it(folder, {QStringLiteral("*.") + extension}, QDir::Files);
    while (it.hasNext())
        files.push_back(it.next());
    return files;
}

QString outputFolder(const char* name)
{
    // mkpath also succeeds when the folder exists, so every repetition of a benchmark writes into
    // the same folder.
    const QString folder = work->filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    return folder;
}

void countFiles(benchmark::State& state, std::int64_t files)
{
    // kIsRate divides the total by the measured time: forty files over two seconds give twenty
    // files per second.
    state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

// --- Window

struct Viewer {
    Quiet quiet;
    // Members are built in order, so quiet exists before the window takes its address, and it
    // outlives the window when the Viewer is destroyed.
    image_viewer::GlimmersetMainForm window{image_viewer::ViewerServices{&quiet, nullptr}};
    image_viewer::ViewerTools* tools = new image_viewer::ViewerTools(window);
};

void windowRun(benchmark::State& state, const QString& input, int inputItem, const QString& output, int code)
{
    Viewer viewer;
    image_viewer::BatchConverterPage& page = viewer.tools->converter();
    page.InputDirectoryNameEdit->setText(input);
    page.OutputDirectoryNameEdit->setText(output);
    // inputItem is the row of the input format list to tick; the output combo is set to code - 1,
    // so a save code of 1 selects its first row.
    page.InputFileFormatsCheckListBox->item(inputItem)->setCheckState(Qt::Checked);
    page.OutputFileTypeComboBox->setCurrentIndex(code - 1);
    viewer.window.showPage(image_viewer::GlimmersetMainForm::Page::Converter);
    std::int64_t files = 0;
    for (auto _ : state) {
        QEventLoop loop;
        int converted = 0;
        // A new loop and connection are made each iteration and removed after the run, so each
        // iteration counts only the files of its own run.
        const auto connection = QObject::connect(&page, &image_viewer::BatchConverterPage::conversionFinished, &loop,
                                                 [&](const window_support::BatchSummary& summary) {
                                                     // Any failure gives -1 and a run with no files gives
                                                     // 0; both end the benchmark with an error below.
                                                     converted = summary.failures.empty() ? summary.succeeded : -1;
                                                     loop.quit();
                                                 });
        // WSQ output asks for its settings in the properties form; the zero-delay timer, queued
        // before the click, accepts that form with its current values once an event loop runs.
        if (code == image_viewer::kSaveWsq)
            QTimer::singleShot(0, &viewer.window, [&viewer] { viewer.window.wsqPropertiesForm()->accept(); });
        page.StartBatchConversionButton->click();
        loop.exec();
        QObject::disconnect(connection);
        if (converted <= 0) {
            state.SkipWithError("the run did not convert every file");
            return;
        }
        files += converted;
    }
    countFiles(state, files);
}

void BM_WindowWsqToPng(benchmark::State& state)
{
    windowRun(state, printsFolder, 1, outputFolder("window-png"), image_viewer::kSavePng);
}
void BM_WindowPngToWsq(benchmark::State& state)
{
    windowRun(state, pngFolder, 5, outputFolder("window-wsq"), image_viewer::kSaveWsq);
}

// --- Converter

void converterLoop(benchmark::State& state, const QString& input, const QString& mask, const QString& output, int code)
{
    image_viewer::ConversionOptions options;
    // Only the output code is set; the other options keep their defaults.
    options.code = code;
    std::int64_t files = 0;
    for (auto _ : state) {
        // The plan is made inside the timed loop, so listing the input folder counts toward each
        // iteration.
        const auto planned = image_viewer::planConversion(input, output, false, {mask}, code);
        for (const auto& group : planned.plan.groups)
            for (const auto& item : group.items) {
                // An empty result means the file converted; any other result stops the benchmark.
                if (!image_viewer::convertImageFile(item, options).isEmpty()) {
                    state.SkipWithError("a file did not convert");
                    return;
                }
                ++files;
            }
    }
    countFiles(state, files);
}

void BM_ConverterWsqToPng(benchmark::State& state)
{
    converterLoop(state, printsFolder, QStringLiteral("wsq"), outputFolder("converter-png"), image_viewer::kSavePng);
}
void BM_ConverterPngToWsq(benchmark::State& state)
{
    converterLoop(state, pngFolder, QStringLiteral("png"), outputFolder("converter-wsq"), image_viewer::kSaveWsq);
}

// --- Codec

// `convert` turns one input into the output file; false when it could not.
void codecLoop(benchmark::State& state, const QString& input, const QString& inputExtension, const QString& output,
               const QString& outputExtension, const std::function<bool(const QString&, const QString&)>& convert)
{
    // Unlike the other two ways, the inputs are listed once, before timing starts.
    const auto inputs = filesOf(input, inputExtension);
    std::int64_t files = 0;
    for (auto _ : state) {
        for (const QString& file : inputs) {
            // completeBaseName drops only the last extension: prints/a-0.wsq becomes
            // output/a-0.png.
            if (!convert(file, output + QLatin1Char('/') + QFileInfo(file).completeBaseName() + outputExtension)) {
                state.SkipWithError("a file did not convert");
                return;
            }
            ++files;
        }
    }
    countFiles(state, files);
}

void BM_CodecWsqToPng(benchmark::State& state)
{
    codecLoop(state, printsFolder, QStringLiteral("wsq"), outputFolder("codec-png"), QStringLiteral(".png"),
              [](const QString& input, const QString& output) {
                  std::int32_t width = 0;
                  std::int32_t height = 0;
                  std::vector<std::uint8_t> planes;
                  // Anything but 1 from the reader counts as a failed file.
                  if (codec::read_image_file(input.toUtf8().constData(), width, height, planes) != 1)
                      return false;
                  // The PNG is encoded into memory first, then handed to writeWholeFile in one
                  // call; both steps must succeed.
                  QBuffer encoded;
                  encoded.open(QIODevice::WriteOnly);
                  QImageWriter writer(&encoded, "png");
                  return writer.write(image_viewer::pictureFromPlanes(width, height, planes))
                         && record_library::writeWholeFile(output, encoded.data()).written;
              });
}

void BM_CodecPngToWsq(benchmark::State& state)
{
    codecLoop(state, pngFolder, QStringLiteral("png"), outputFolder("codec-wsq"), QStringLiteral(".wsq"),
              [](const QString& input, const QString& output) {
                  const QImage picture(input);
                  // The planes come from the decoded QImage; a result other than 1 is a failure.
                  return codec::write_image_file(output.toUtf8().constData(), codec::kFormatWsq, picture.width(),
                                                 picture.height(), image_viewer::planesFromPicture(picture))
                         == 1;
              });
}

// Real time rather than CPU time, so the time the window's run spends waiting in the event loop is
// counted too.
BENCHMARK(BM_WindowWsqToPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConverterWsqToPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CodecWsqToPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowPngToWsq)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConverterPngToWsq)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CodecPngToWsq)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[])
{
    // Without a display the offscreen platform is used, unless the caller already chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // Set before any benchmark runs; outputFolder and the input folders all live under it.
    work = &dir;
    // The window's settings stay in the temporary folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);

    printsFolder = dir.filePath(QStringLiteral("prints"));
    QDir().mkpath(printsFolder);
    // Each copy gets a -0 or -1 suffix, so a.wsq becomes a-0.wsq and a-1.wsq in the prints folder.
    for (const QString& print : filesOf(QStringLiteral(QUORSTEL_TESTDATA_DIR "/wsq"), QStringLiteral("wsq")))
        for (int copy = 0; copy < kCopies; ++copy)
            QFile::copy(print, printsFolder + QLatin1Char('/') + QFileInfo(print).completeBaseName() +
                                   QStringLiteral("-%1.wsq").arg(copy));
    // The PNG inputs of the way back: the prints converted once.
    pngFolder = outputFolder("png");
    // The converter's result per file is not checked here; the count check below catches a print
    // that did not convert.
    image_viewer::ConversionOptions options;
    options.code = image_viewer::kSavePng;
    const auto planned =
        image_viewer::planConversion(printsFolder, pngFolder, false, {QStringLiteral("wsq")}, image_viewer::kSavePng);
    for (const auto& group : planned.plan.groups)
        for (const auto& item : group.items)
            image_viewer::convertImageFile(item, options);
    // Stops with 1 when any print lacks its PNG or no print was found, before any benchmark runs.
    if (filesOf(pngFolder, QStringLiteral("png")).size() != filesOf(printsFolder, QStringLiteral("wsq")).size()
        || filesOf(pngFolder, QStringLiteral("png")).empty())
        return 1;

    // Initialize takes the benchmark options out of argc and argv after QApplication has taken its
    // own.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
