// The viewer's path from a file to the first drawn frame, fitted to the window, for a 4000 x 3000
// colour JPEG and a 1608 x 1000 WSQ print, and its steps one by one: decoding, the RGB planes to a
// picture, the full-size frame of opening, the smooth scaling of fit, and the paint.
//
// Both inputs are made at start in a temporary folder: the JPEG from a colour pattern by Qt's
// writer, the WSQ print from the shared fp-1 print scaled to 1608 x 1000 by the codec's encoder.

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/image_loading.h"
#include "image_viewer/image_saving.h"

#include "codec/image_file.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// A single temporary folder, made on the first call. QTemporaryDir removes it with its contents
// when the static is destroyed at exit.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Both inputs live in that folder, so makeInputs must run before any benchmark opens them.
QString jpegFile() { return folder().filePath(QStringLiteral("colour-4000x3000.jpg")); }
QString wsqFile() { return folder().filePath(QStringLiteral("print-1608x1000.wsq")); }

// Writes the two inputs and returns false if either one cannot be made.
bool makeInputs()
{
    QImage colour(4000, 3000, QImage::Format_RGB888);
    for (int y = 0; y < colour.height(); ++y) {
        uchar* line = colour.scanLine(y);
        for (int x = 0; x < colour.width(); ++x) {
            // Red rises from 0 to 255 across the columns (x = 3999 gives 255) and green down the
            // rows. Blue is a sine along the diagonal with a period of about 232 pixels (2π × 37).
            line[3 * x] = static_cast<uchar>((x * 255) / 3999);
            line[3 * x + 1] = static_cast<uchar>((y * 255) / 2999);
            line[3 * x + 2] = static_cast<uchar>(127.5 + 127.5 * std::sin((x + y) / 37.0));
        }
    }
    if (!colour.save(jpegFile(), "jpeg", 90))
        return false;
    // The fp-1 PNG is stretched to exactly 1608 x 1000, ignoring its aspect. If the PNG cannot be
    // read, the result is null and the function returns false.
    const QImage print = QImage(QStringLiteral(QUORSTEL_TESTDATA_DIR "/wsq/fp-1.png"))
                             .scaled(1608, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (print.isNull())
        return false;
    // The scaled print becomes planes for the codec writer. The 1608 x 1000 passed next must match
    // the scaled picture.
    const std::vector<std::uint8_t> planes = image_viewer::planesFromPicture(print);
    return codec::write_image_file(wsqFile().toUtf8().constData(), codec::kFormatWsq, 1608, 1000, planes) == 1;
}

// One viewer, shown at a common size, for every run; main() releases it before the application.
std::unique_ptr<image_viewer::GlimmersetMainForm> sharedViewer;

// Made on the first call, sized 1280 x 900 and shown. Processing events lets the show take effect
// before anything is timed. Every benchmark shares this one window, so each starts from whatever
// file and view the previous one left.
image_viewer::GlimmersetMainForm& viewer()
{
    if (!sharedViewer) {
        sharedViewer = std::make_unique<image_viewer::GlimmersetMainForm>();
        sharedViewer->resize(1280, 900);
        sharedViewer->show();
        QApplication::processEvents();
    }
    return *sharedViewer;
}

// Times the user's path on each pass: open the file, fit it to the window, then repaint at once
// (repaint paints synchronously, unlike update).
void openAndFit(benchmark::State& state, const QString& file)
{
    image_viewer::GlimmersetMainForm& window = viewer();
    for (auto _ : state) {
        if (!window.OpenFile(file)) {
            state.SkipWithError("cannot open");
            return;
        }
        window.FitViewSpeedButtonClick();
        window.OutputImage()->repaint();
    }
    // Items use the size of the bitmap opened last, which is the same file on every pass.
    state.SetItemsProcessed(state.iterations() * window.ImageBitmap().width() * window.ImageBitmap().height());
}

void BM_OpenAndFitJpeg4000x3000(benchmark::State& state) { openAndFit(state, jpegFile()); }
void BM_OpenAndFitWsq1608x1000(benchmark::State& state) { openAndFit(state, wsqFile()); }

// --- the steps

void BM_OpenFileWsqOnly(benchmark::State& state)
{
    // Times opening alone; the result of OpenFile is not checked here.
    image_viewer::GlimmersetMainForm& window = viewer();
    for (auto _ : state)
        window.OpenFile(wsqFile());
}

void BM_FitWsqOnly(benchmark::State& state)
{
    image_viewer::GlimmersetMainForm& window = viewer();
    // The WSQ file is opened once beforehand, so the loop times only the fit.
    window.OpenFile(wsqFile());
    for (auto _ : state)
        window.FitViewSpeedButtonClick();
}

void BM_LoadImageFileWsq(benchmark::State& state)
{
    // Times the loading function the viewer uses, without any window, on the WSQ file.
    for (auto _ : state)
        benchmark::DoNotOptimize(image_viewer::loadImageFile(wsqFile()));
}

void BM_DecodeJpegQt(benchmark::State& state)
{
    // Times the same loading function on the JPEG file.
    for (auto _ : state)
        benchmark::DoNotOptimize(image_viewer::loadImageFile(jpegFile()));
}

void BM_DecodeWsqCodec(benchmark::State& state)
{
    // The output variables are reused across passes. The path is converted to UTF-8 on every pass,
    // inside the timed loop.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> planes;
    for (auto _ : state)
        benchmark::DoNotOptimize(codec::read_image_file(wsqFile().toUtf8().constData(), width, height, planes));
}

void BM_WsqPlanesToPicture(benchmark::State& state)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> planes;
    // Decodes once outside timing, so the loop measures only turning the planes into a picture.
    codec::read_image_file(wsqFile().toUtf8().constData(), width, height, planes);
    for (auto _ : state)
        benchmark::DoNotOptimize(image_viewer::pictureFromPlanes(width, height, planes));
}

// Times converting the full-size decoded picture to a pixmap, the frame that opening shows before
// any fit.
void pixmapOfFullSize(benchmark::State& state, const QString& file)
{
    const QImage picture = image_viewer::loadImageFile(file).picture;
    for (auto _ : state)
        benchmark::DoNotOptimize(QPixmap::fromImage(picture));
}
void BM_FullSizeFrameJpeg(benchmark::State& state) { pixmapOfFullSize(state, jpegFile()); }
void BM_FullSizeFrameWsq(benchmark::State& state) { pixmapOfFullSize(state, wsqFile()); }

// Scales smoothly to a fixed 1240 x 930, ignoring aspect. The 4000 x 3000 JPEG shrinks by 0.31 on
// both axes and keeps its shape. The 1608 x 1000 print shrinks by about 0.77 across but 0.93 down,
// so it is stretched.
void fitScale(benchmark::State& state, const QString& file)
{
    const QImage picture = image_viewer::loadImageFile(file).picture;
    for (auto _ : state)
        benchmark::DoNotOptimize(picture.scaled(1240, 930, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
void BM_FitScaleJpeg(benchmark::State& state) { fitScale(state, jpegFile()); }
void BM_FitScaleWsq(benchmark::State& state) { fitScale(state, wsqFile()); }

// Opens and fits the JPEG once, so the loop times only the repaint of the fitted frame.
void BM_PaintFittedFrame(benchmark::State& state)
{
    image_viewer::GlimmersetMainForm& window = viewer();
    window.OpenFile(jpegFile());
    window.FitViewSpeedButtonClick();
    for (auto _ : state)
        window.OutputImage()->repaint();
}

// All benchmarks report in milliseconds.
BENCHMARK(BM_OpenAndFitJpeg4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndFitWsq1608x1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFileWsqOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitWsqOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImageFileWsq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWsqCodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqPlanesToPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSizeFrameJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSizeFrameWsq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitScaleJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitScaleWsq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFittedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the window be made without a display, unless the caller has
    // chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings go to a temporary configuration folder instead of the user's own.
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/quorstel-bench-config");
    // The application must exist before makeInputs uses QImage and before any widget is made.
    QApplication app(argc, argv);
    // If either input cannot be made, no benchmark runs and the exit code is 1.
    if (!makeInputs())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shared viewer is destroyed here, while the application still exists, because widgets
    // must not outlive QApplication.
    sharedViewer.reset();
    return 0;
}
