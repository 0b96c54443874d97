// The format converter over a temporary tree of mixed images: every output code once, the output
// tree mirrors the input tree, outputs reopen with the input's size (and pixels for lossless
// codes), the damaged file is counted, of colliding inputs only the first is converted, and a
// stopped run leaves only whole files.

#include "image_viewer/batch_converter.h"

#include "codec/codec_settings.h"
#include "codec/files/rename_hook.h"
#include "codec/image_file.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/image_loading.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/type8_converter.h"
#include "codec/bitonal/bitonal.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/model/native_file_names.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using window_support::BatchSummary;

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A colour picture with every channel varying, so that a swapped plane or a shifted row shows.
QImage colourPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 9) & 255, (y * 13) & 255, ((x + y) * 5) & 255));
    return image;
}

QImage greyPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = (x * 7 + y * 3) & 255;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

// The input tree: raster fixtures, a shared WSQ print, PNG, JPEG, JPEG 2000 and PNM, one damaged
// file, in subfolders.
class ConverterTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        codec::reset_codec_state();
        root_ = temp_.path() / "scans";
        const auto raster = test_support::fixtures_dir() / "raster";
        copy(raster / "colour--im-top.tga", "raster/top.tga");
        copy(raster / "grey--pnmtosgi-verbatim.rgb", "raster/grey.rgb");
        copy(raster / "palette200--im.gif", "raster/deep/palette.gif");
        copy(raster / "palette16--ppmtopcx-packed.pcx", "raster/palette16.pcx");
        copy(raster / "colour--im-plain.psd", "raster/colour.psd");
        copy(raster / "palette8--ppmtoilbm.iff", "raster/palette8.iff");
        copy(raster / "grey.pgm", "pnm/grey.pgm");
        copy(test_support::testdata_dir() / "wsq" / "fp-1.wsq", "prints/fp-1.wsq");
        write(colourPicture(61, 37), "colour/a.png", "PNG");
        write(colourPicture(40, 30), "colour/b.jpg", "JPEG");
        write(colourPicture(33, 21), "colour/c.jpeg", "JPEG");
        write(colourPicture(29, 17), "pnm/colour.pnm", "PPM");
        write(greyPicture(23, 11).convertToFormat(QImage::Format_Mono), "pnm/bits.pbm", "PBM");
        write(colourPicture(26, 14), "colour/e.bmp", "BMP");
        write(colourPicture(19, 25), "colour/deep/f.tif", "TIFF");
        const auto planes = image_viewer::planesFromPicture(colourPicture(48, 32));
        std::filesystem::create_directories(root_ / "j2k");
        ASSERT_EQ(codec::write_image_file((root_ / "j2k" / "d.jp2").string().c_str(), codec::kFormatJp2, 48, 32, planes), 1);
        ASSERT_EQ(codec::write_image_file((root_ / "j2k" / "g.jpc").string().c_str(), codec::kFormatJpc, 48, 32, planes), 1);
        // A PNG that is nothing but a cut-off header.
        test_support::write_file(root_ / "colour" / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
    }

    void copy(const std::filesystem::path& from, const char* to)
    {
        std::filesystem::create_directories((root_ / to).parent_path());
        std::filesystem::copy_file(from, root_ / to);
    }
    void write(const QImage& image, const char* to, const char* format)
    {
        std::filesystem::create_directories((root_ / to).parent_path());
        ASSERT_TRUE(image.save(qpath(root_ / to), format));
    }

    QList<bool> allTicked() const
    {
        QList<bool> ticks(image_viewer::kConverterFormatItems, false);
        ticks[0] = true;
        return image_viewer::ticksAfterAllClicked(ticks);
    }

    BatchSummary run(const QString& output, int code, bool subfolders = true, const QStringList& masks = {})
    {
        return runFrom(qpath(root_), output, code, subfolders,
                       masks.isEmpty() ? image_viewer::converterMasks(allTicked()) : masks);
    }
    BatchSummary runFrom(const QString& input, const QString& output, int code, bool subfolders, const QStringList& masks)
    {
        auto planned = image_viewer::planConversion(input, output, subfolders, masks, code);
        EXPECT_EQ(planned.error, window_support::BatchPlanError::None);
        lastPlan_ = planned.plan;
        return runPlan(std::move(planned.plan), code);
    }
    static BatchSummary runPlan(window_support::BatchPlan plan, int code)
    {
        window_support::BatchRunner runner;
        BatchSummary summary;
        QObject::connect(&runner, &window_support::BatchRunner::finished,
                         [&summary](const BatchSummary& done) { summary = done; });
        QSignalSpy finished(&runner, &window_support::BatchRunner::finished);
        image_viewer::ConversionOptions options;
        options.code = code;
        runner.start(std::move(plan),
                     [&](const window_support::BatchItem& item) { return image_viewer::convertImageFile(item, options); });
        EXPECT_TRUE(finished.wait(60000));
        return summary;
    }

    test_support::TempDir temp_;
    std::filesystem::path root_;
    window_support::BatchPlan lastPlan_;
};

// Lossless for every input: the toolkit's BMP, TIFF and PNG, and the codec's SGI, TGA and PPM.
bool lossless(int code)
{
    using namespace image_viewer;
    return code == kSaveBmp || code == kSaveTiff || code == kSavePng || code == kSaveSgiRgb || code == kSaveTga ||
           code == kSavePpm;
}

bool isGrey(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                return false;
        }
    return true;
}

// Files under `folder`, relative, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

TEST_F(ConverterTree, EveryOutputCodeMirrorsTheTreeAndReopens)
{
    // The inputs as the viewer opens them, read once.
    std::map<QString, QImage> inputs;
    for (int code = 1; code <= image_viewer::kSaveFormatCount; ++code) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        const QString output = qpath(temp_.path() / ("out" + std::to_string(code)));
        ASSERT_TRUE(QDir().mkpath(output));
        const BatchSummary summary = run(output, code);
        // Every input but the damaged PNG; nothing is written for it.
        EXPECT_EQ(lastPlan_.itemCount(), 18);
        EXPECT_EQ(summary.succeeded, 17);
        ASSERT_EQ(summary.failures.size(), 1u);
        EXPECT_TRUE(summary.failures[0].inputPath.endsWith(QStringLiteral("colour/broken.png")));

        // The output tree holds exactly the converted files (and the Type-8 side files) under
        // the inputs' relative paths.
        QStringList expected;
        for (const auto& group : lastPlan_.groups)
            for (const auto& item : group.items) {
                if (item.inputPath.endsWith(QStringLiteral("broken.png")))
                    continue;
                const QString name = image_viewer::converterOutputName(item.relativePath, code);
                EXPECT_EQ(item.outputPath, output + QLatin1Char('/') + name);
                expected.append(name);
                if (code >= image_viewer::kSaveType8Packed)
                    expected.append(image_viewer::changeFileExtension(name, QStringLiteral(".txt")));
            }
        expected.sort();
        EXPECT_EQ(filesUnder(output), expected);

        for (const auto& group : lastPlan_.groups)
            for (const auto& item : group.items) {
                if (item.inputPath.endsWith(QStringLiteral("broken.png")))
                    continue;
                SCOPED_TRACE(item.relativePath.toStdString());
                if (inputs.count(item.relativePath) == 0) {
                    const image_viewer::LoadedImage input = image_viewer::loadImageFile(item.inputPath);
                    ASSERT_TRUE(input.ok());
                    inputs[item.relativePath] = input.picture.convertToFormat(QImage::Format_RGB32);
                }
                const QImage& input = inputs[item.relativePath];
                const image_viewer::LoadedImage converted = image_viewer::loadImageFile(item.outputPath);
                ASSERT_TRUE(converted.ok());
                EXPECT_EQ(converted.picture.size(), input.size());
                // Qt's own readers agree on the size of the formats they know.
                if (QStringList{"bmp", "tif", "png", "jpg", "pbm", "pgm", "ppm"}.contains(QFileInfo(item.outputPath).suffix())) {
                    EXPECT_EQ(QImage(item.outputPath).size(), input.size());
                }
                if (lossless(code) || (code == image_viewer::kSavePgm && isGrey(input))) {
                    EXPECT_EQ(converted.picture.convertToFormat(QImage::Format_RGB32), input);
                }
            }
    }
}

TEST_F(ConverterTree, WithoutSubfoldersOnlyTheTopFolderCounts)
{
    write(colourPicture(8, 8), "top.png", "PNG");
    const QString output = qpath(temp_.path() / "flat");
    ASSERT_TRUE(QDir().mkpath(output));
    const BatchSummary summary = run(output, image_viewer::kSavePgm, false);
    EXPECT_EQ(summary.succeeded, 1);
    EXPECT_TRUE(summary.failures.empty());
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/top.pgm")));
}

// A FIFO named like a picture, which nobody writes to: the run ends and lists it as not converted.
TEST_F(ConverterTree, AFifoInTheTreeIsListedAsNotConvertedAndTheRunEnds)
{
    write(colourPicture(8, 8), "fifo/top.png", "PNG");
    ASSERT_EQ(mkfifo((root_ / "fifo" / "waiting.png").c_str(), 0600), 0);
    const QString output = qpath(temp_.path() / "fifo-out");
    ASSERT_TRUE(QDir().mkpath(output));
    const BatchSummary summary = run(output, image_viewer::kSavePgm, true, {QStringLiteral("png")});
    EXPECT_EQ(summary.refused, 1);
    ASSERT_EQ(summary.failures.size(), 2u);  // the damaged PNG of the tree besides
    const QString fifo = qpath(root_ / "fifo" / "waiting.png");
    EXPECT_TRUE(image_viewer::conversionFailuresText(summary).contains(
        QDir::toNativeSeparators(fifo) + QStringLiteral(": Error: not a regular file (a pipe, socket or device). "
                                                        "Unable to read file: ") + fifo));
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/fifo/top.pgm")));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral("/fifo/waiting.pgm")));
}

// Names are the system's bytes and need not be UTF-8: inputs named so in a folder named so, read by
// the toolkit, the codec's PNM, WSQ and raster readers, are each converted, into outputs whose
// names hold the same bytes, by the toolkit, the codec's PNM writer, its WSQ encoder and its
// Type-8 writer with the side file.
TEST_F(ConverterTree, FilesWhoseNamesAreNotUtf8AreConvertedUnderTheSameBytes)
{
    const std::filesystem::path folder = root_ / "latin\xE9";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(colourPicture(12, 9).save(qpath(root_ / "colour" / "small.png"), "PNG"));
    std::filesystem::copy_file(root_ / "colour" / "small.png", folder / "lat\xE9.png");
    std::filesystem::copy_file(root_ / "pnm" / "grey.pgm", folder / "bad\xFF\xFE.pgm");
    std::filesystem::copy_file(root_ / "prints" / "fp-1.wsq", folder / "fp\xE9.wsq");
    std::filesystem::copy_file(root_ / "raster" / "top.tga", folder / "top\xE9.tga");
    const std::string stems[] = {"lat\xE9", "bad\xFF\xFE", "fp\xE9", "top\xE9"};
    const QStringList masks = {QStringLiteral("png"), QStringLiteral("pgm"), QStringLiteral("wsq"),
                               QStringLiteral("tga")};
    using namespace image_viewer;
    for (const int code : {kSavePng, kSavePgm, kSaveWsq, kSaveType8Group4}) {
        SCOPED_TRACE(code);
        const std::filesystem::path output = temp_.path() / ("out-" + std::to_string(code));
        std::filesystem::create_directories(output);
        const BatchSummary summary = run(qpath(output), code, true, masks);
        for (const auto& failure : summary.failures)
            EXPECT_EQ(failure.inputPath, qpath(root_ / "colour" / "broken.png"))
                << failure.messages.join(' ').toStdString();
        const std::string extension = converterOutputName(QStringLiteral("x.png"), code).mid(1).toStdString();
        std::set<std::string> expected;
        for (const std::string& stem : stems) {
            expected.insert(stem + extension);
            if (code == kSaveType8Group4)
                expected.insert(stem + ".txt");
        }
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(output / "latin\xE9"))
            written.insert(entry.path().filename().string());
        EXPECT_EQ(written, expected);
        // Each output reopens by its name with its input's size.
        for (const std::string& stem : stems) {
            const auto input = std::find_if(std::filesystem::directory_iterator(folder), {},
                                            [&stem](const auto& entry) { return entry.path().stem().string() == stem; });
            ASSERT_NE(input, std::filesystem::directory_iterator());
            const std::filesystem::path converted_path = output / "latin\xE9" / (stem + extension);
            const LoadedImage converted =
                loadImageFile(record_library::fileNameFromNative(QByteArray::fromStdString(converted_path.string())));
            ASSERT_TRUE(converted.ok()) << stem;
            const LoadedImage original =
                loadImageFile(record_library::fileNameFromNative(QByteArray::fromStdString(input->path().string())));
            ASSERT_TRUE(original.ok()) << stem;
            EXPECT_EQ(converted.picture.size(), original.picture.size()) << stem;
        }
    }
}

TEST_F(ConverterTree, OfInputsSharingAnOutputNameTheFirstInPathOrderIsConverted)
{
    // a.jpg, a.jpeg and a.png would all become a.wsq; a.jpeg comes first by path, though its mask
    // comes after "jpg".
    write(greyPicture(32, 32), "same/a.jpg", "JPEG");
    write(greyPicture(40, 40), "same/a.jpeg", "JPEG");
    write(greyPicture(48, 48), "same/a.png", "PNG");
    const QString output = qpath(temp_.path() / "collide");
    const QString input = qpath(root_ / "same");
    ASSERT_TRUE(QDir().mkpath(output));

    const BatchSummary summary = run(output, image_viewer::kSaveWsq, true, {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
    ASSERT_EQ(lastPlan_.collisions.size(), 1u);
    EXPECT_EQ(lastPlan_.collisions[0].inputPaths,
              (QStringList{input + QStringLiteral("/a.jpeg"), input + QStringLiteral("/a.jpg"), input + QStringLiteral("/a.png")}));
    const QString report = image_viewer::conversionCollisionsText(lastPlan_.collisions);
    EXPECT_TRUE(report.startsWith(QStringLiteral("Warning: these input files would be written to one output file; "
                                                 "only the first of each is converted:")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("-> ") + output + QStringLiteral("/same/a.wsq")));

    const image_viewer::LoadedImage written = image_viewer::loadImageFile(output + QStringLiteral("/same/a.wsq"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.picture.size(), QSize(40, 40));
    // The other two are listed as not converted, naming the file that was; then the damaged PNG.
    ASSERT_EQ(summary.failures.size(), 3u);
    for (const char* other : {"/a.jpg", "/a.png"}) {
        const auto failure = std::find_if(summary.failures.begin(), summary.failures.end(), [&](const auto& f) {
            return f.inputPath == input + QLatin1String(other);
        });
        ASSERT_NE(failure, summary.failures.end()) << other;
        EXPECT_EQ(failure->messages.join(QString()),
                  QStringLiteral("Error: not converted, its output file\r\n") + output +
                      QStringLiteral("/same/a.wsq\r\nis written from\r\n") + input + QStringLiteral("/a.jpeg"));
    }
    EXPECT_TRUE(image_viewer::conversionFailuresText(summary).contains(
        input + QStringLiteral("/a.png: Error: not converted, its output file ")));
}

TEST_F(ConverterTree, OutputFolderInsideTheInputIsNotWalked)
{
    const QString output = qpath(root_ / "colour" / "converted");
    ASSERT_TRUE(QDir().mkpath(output));
    write(colourPicture(5, 5), "colour/converted/old.png", "PNG");
    const BatchSummary summary = run(output, image_viewer::kSavePng, true, {QStringLiteral("png")});
    EXPECT_EQ(summary.succeeded, 1);  // a.png; broken.png fails; converted/old.png is not an input
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/colour/a.png")));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral("/colour/converted/old.png")));
}

// What the output folder may hold before a run: links to a folder, a file and a missing name
// outside it, and a file. Where a folder should be, each is refused and named, and the inputs
// beneath it are not converted; at an output file's name, the link itself is replaced by the
// output. Nothing outside the output folder changes.
TEST_F(ConverterTree, LinksInTheOutputTreeNeverLeadOutside)
{
    using test_support::Placed;
    struct Case {
        const char* name;  // under the output folder
        Placed stands;
        QStringList refused;  // inputs not converted because of it, relative to the input folder
    } cases[] = {
        {"raster", Placed::LinkToFolder, {"raster/deep/palette.gif", "raster/grey.rgb", "raster/palette16.pcx",
                                          "raster/palette8.iff", "raster/colour.psd", "raster/top.tga"}},
        {"raster/deep", Placed::LinkToMissing, {"raster/deep/palette.gif"}},
        {"prints", Placed::LinkToFile, {"prints/fp-1.wsq"}},
        {"prints", Placed::File, {"prints/fp-1.wsq"}},
        {"pnm/grey.pgm", Placed::LinkToFile, {}},
        {"pnm/grey.pgm", Placed::LinkToMissing, {}},
        {"pnm/grey.pgm", Placed::LinkToFolder, {}},
    };
    namespace fs = std::filesystem;
    const fs::path outside = temp_.path() / "outside";
    const fs::path output = temp_.path() / "linked";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.stands)));
        fs::remove_all(output);
        const fs::path at = output / c.name;
        test_support::place_entry(at, c.stands, outside, "victim.pgm");

        const BatchSummary summary = run(qpath(output), image_viewer::kSavePgm);
        QStringList failed;
        for (const auto& failure : summary.failures)
            failed.append(QDir(qpath(root_)).relativeFilePath(failure.inputPath));
        QStringList expectedFailed = c.refused;
        expectedFailed.append(QStringLiteral("colour/broken.png"));
        failed.sort();
        expectedFailed.sort();
        EXPECT_EQ(failed, expectedFailed);
        const QString what = c.stands == Placed::File ? QStringLiteral("is not a folder; nothing is written into it.")
                                                      : QStringLiteral("is a symbolic link; nothing is written through it.");
        const QString named = QStringLiteral("Error: the output folder\r\n") + qpath(fs::canonical(output) / c.name) +
                              QStringLiteral("\r\n") + what;
        for (const auto& failure : summary.failures)
            if (!failure.inputPath.endsWith(QStringLiteral("broken.png"))) {
                EXPECT_EQ(failure.messages, QStringList{named}) << failure.inputPath.toStdString();
            }

        // Outside: the victim as it was, the folder empty, the missing name still missing.
        EXPECT_EQ(test_support::read_file(outside / "victim.pgm"), std::vector<std::uint8_t>{'v'});
        EXPECT_TRUE(fs::is_empty(outside / "folder"));
        EXPECT_FALSE(fs::exists(outside / "missing-victim.pgm"));
        if (c.refused.isEmpty()) {
            // At a file's name the link went, and the output stands there itself.
            EXPECT_FALSE(fs::is_symlink(at));
            EXPECT_TRUE(fs::is_regular_file(at));
            EXPECT_TRUE(image_viewer::loadImageFile(qpath(at)).ok());
        } else {
            EXPECT_EQ(fs::is_symlink(at), c.stands != Placed::File) << "left as it stood";
        }
        EXPECT_TRUE(fs::is_regular_file(output / "colour" / "a.pgm")) << "the other files are converted";
    }
}

TEST_F(ConverterTree, StoppedRunLeavesOnlyWholeFiles)
{
    const QString output = qpath(temp_.path() / "stopped");
    ASSERT_TRUE(QDir().mkpath(output));
    auto planned = image_viewer::planConversion(qpath(root_), output, true, image_viewer::converterMasks(allTicked()),
                                                image_viewer::kSavePpm);
    window_support::BatchRunner runner;
    BatchSummary summary;
    QObject::connect(&runner, &window_support::BatchRunner::finished, [&summary](const BatchSummary& done) { summary = done; });
    QSignalSpy finished(&runner, &window_support::BatchRunner::finished);
    image_viewer::ConversionOptions options;
    options.code = image_viewer::kSavePpm;
    int done = 0;
    runner.start(std::move(planned.plan), [&](const window_support::BatchItem& item) {
        if (++done == 3)
            runner.requestStop();
        return image_viewer::convertImageFile(item, options);
    });
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.processed, 3);
    int files = 0;
    QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString written = it.next();
        ++files;
        EXPECT_TRUE(written.endsWith(QStringLiteral(".ppm"))) << written.toStdString();  // no temporary left behind
        EXPECT_TRUE(image_viewer::loadImageFile(written).ok()) << written.toStdString();
    }
    EXPECT_EQ(files, summary.succeeded);
}

TEST(ConverterTexts, TicksMasksNamesAndLines)
{
    QList<bool> ticks(image_viewer::kConverterFormatItems, false);
    ticks[0] = true;
    const QList<bool> all = image_viewer::ticksAfterAllClicked(ticks);
    EXPECT_EQ(all.count(true), 20);
    EXPECT_FALSE(all[image_viewer::kConverterType8Item]);
    ticks[0] = false;
    EXPECT_EQ(image_viewer::ticksAfterAllClicked(all).count(true), 20);  // "All" still ticked in `all`
    QList<bool> none = all;
    none[0] = false;
    EXPECT_EQ(image_viewer::ticksAfterAllClicked(none).count(true), 0);

    QList<bool> jpg(image_viewer::kConverterFormatItems, false);
    jpg[4] = true;
    jpg[9] = true;
    jpg[20] = true;
    EXPECT_EQ(image_viewer::converterMasks(jpg),
              (QStringList{"jpg", "jpeg", "tif", "tiff", "bin"}));
    EXPECT_TRUE(image_viewer::converterMasks(QList<bool>(21, false)).isEmpty());

    EXPECT_EQ(image_viewer::converterOutputName(QStringLiteral("a/b.png"), image_viewer::kSavePgm), QStringLiteral("a/b.pgm"));
    EXPECT_EQ(image_viewer::converterOutputName(QStringLiteral("a.b/c"), image_viewer::kSaveWsq), QStringLiteral("a.b/c.wsq"));
    EXPECT_EQ(image_viewer::converterInputItems().size(), 21);
    EXPECT_EQ(image_viewer::converterOutputItems().size(), 14);
    EXPECT_EQ(image_viewer::converterOutputItems()[12],
              QStringLiteral("BIN - ANSI/NIST-ITL 1-2000 Type-8 signature (Uncompressed scanned binary image data)"));

    window_support::BatchProgress progress;
    progress.extension = QStringLiteral("jpeg");
    progress.percent = 50;
    EXPECT_EQ(image_viewer::conversionProgressText(progress), QStringLiteral("Conversion progress: 50 % of \"jpeg\" extension files"));
    BatchSummary summary;
    summary.succeeded = 7;
    summary.failures.push_back({QStringLiteral("/x/bad.png"), {QStringLiteral("Unable to load file")}});
    EXPECT_EQ(image_viewer::conversionCompletedText(summary),
              QStringLiteral("Conversion completed.\r\nNumber of converted files: 7, failed: 1"));
    EXPECT_EQ(image_viewer::conversionFailuresText(summary),
              QStringLiteral("These files were not converted:\r\n/x/bad.png: Unable to load file"));
    EXPECT_TRUE(image_viewer::conversionFailuresText(BatchSummary{}).isEmpty());
}

}  // namespace

namespace {

// An output that would replace an input is refused, however the output folder is named: the
// plain name, a symbolic link to the input folder's parent, or a bind mount of it (root only). The
// outputs are compared with the inputs as files (device and inode), not as path texts. In each,
// in/in/p.png would go to the input in/p.png itself; in/p.png goes to p.png beside the input folder.
TEST_F(ConverterTree, OutputThatWouldReplaceAnInputIsRefused)
{
    namespace fs = std::filesystem;
    enum class Naming { Plain, LinkToParent, BindMountOfParent };
    for (const Naming naming : {Naming::Plain, Naming::LinkToParent, Naming::BindMountOfParent}) {
        SCOPED_TRACE(static_cast<int>(naming));
        const fs::path parent = temp_.path() / ("A" + std::to_string(static_cast<int>(naming)));
        fs::create_directories(parent / "in" / "in");
        ASSERT_TRUE(colourPicture(9, 9).save(qpath(parent / "in" / "p.png"), "PNG"));
        ASSERT_TRUE(colourPicture(7, 5).save(qpath(parent / "in" / "in" / "p.png"), "PNG"));
        const std::vector<std::uint8_t> before = test_support::read_file(parent / "in" / "p.png");

        fs::path output = parent;
        struct Unmount {
            fs::path at;
            ~Unmount()
            {
                if (!at.empty())
                    ::umount2(at.c_str(), MNT_DETACH);
            }
        } unmount;
        if (naming == Naming::LinkToParent) {
            output = temp_.path() / "link-to-A";
            fs::create_directory_symlink(parent, output);
        } else if (naming == Naming::BindMountOfParent) {
            output = temp_.path() / "bound-A";
            fs::create_directories(output);
            if (::mount(parent.c_str(), output.c_str(), nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "a bind mount needs root: " << std::strerror(errno);
            unmount.at = output;
        }

        auto planned = image_viewer::planConversion(qpath(parent / "in"), qpath(output), true, {QStringLiteral("png")},
                                                    image_viewer::kSavePng);
        ASSERT_EQ(planned.error, window_support::BatchPlanError::None);
        ASSERT_EQ(planned.plan.refused.size(), 1u);
        EXPECT_EQ(planned.plan.refused[0].inputPath, qpath(fs::canonical(parent / "in" / "in" / "p.png")));
        EXPECT_EQ(planned.plan.refused[0].messages,
                  QStringList{QStringLiteral("Error: the output file would replace an input file\r\n") +
                              qpath(fs::canonical(output) / "in" / "p.png")});

        const BatchSummary summary = runPlan(std::move(planned.plan), image_viewer::kSavePng);
        EXPECT_EQ(image_viewer::conversionCompletedText(summary),
                  QStringLiteral("Conversion completed.\r\nNumber of converted files: 1, failed: 1"));
        EXPECT_EQ(test_support::read_file(parent / "in" / "p.png"), before) << "the input is as it was";
        EXPECT_EQ(QImage(qpath(parent / "p.png")).size(), QSize(9, 9));
    }
}

// What stands at an output's name and is no regular file is left as it is and named as the writers
// name it.
TEST_F(ConverterTree, APipeSocketOrDeviceAtAnOutputNameIsNamedAsSuch)
{
    namespace fs = std::filesystem;
    using test_support::SpecialFile;
    for (const SpecialFile kind : {SpecialFile::Fifo, SpecialFile::Socket, SpecialFile::CharacterDevice}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const fs::path output = temp_.path() / ("special-" + std::to_string(static_cast<int>(kind)));
        fs::create_directories(output / "colour");
        if (!test_support::make_special_file(output / "colour" / "a.pgm", kind)) {
            ASSERT_EQ(kind, SpecialFile::CharacterDevice);
            GTEST_SKIP() << "a device node needs root";
        }
        const BatchSummary summary = run(qpath(output), image_viewer::kSavePgm, true, {QStringLiteral("png")});
        const auto failure = std::find_if(summary.failures.begin(), summary.failures.end(),
                                          [](const auto& f) { return f.inputPath.endsWith(QStringLiteral("/colour/a.png")); });
        ASSERT_NE(failure, summary.failures.end());
        EXPECT_EQ(failure->messages, QStringList{QStringLiteral("Error: cannot write ") + qpath(fs::canonical(output)) +
                                                 QStringLiteral("/colour/a.pgm: not a regular file (a pipe, socket or device)")});
        struct stat status {};
        ASSERT_EQ(::lstat((output / "colour" / "a.pgm").c_str(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode)) << "left as it stood";
    }
}

// A Type-8 file holds no size, so one the Type-8 page would not open (1 to 4000 each way) is not
// written: the input is refused in the page's words and counted as failed. What is written reopens
// on the page with its side file.
TEST_F(ConverterTree, Type8OutputsOnlyOfSizesTheType8PageOpens)
{
    namespace fs = std::filesystem;
    using namespace image_viewer;
    const struct {
        const char* name;
        QSize size;
        bool written;
    } pictures[] = {{"wide.png", {4001, 10}, false}, {"tall.png", {12, 4001}, false}, {"widest.png", {4000, 10}, true}};
    const fs::path input = temp_.path() / "type8-in";
    fs::create_directories(input);
    for (const auto& picture : pictures)
        ASSERT_TRUE(greyPicture(picture.size.width(), picture.size.height()).save(qpath(input / picture.name), "PNG"));
    for (const int code : {kSaveType8Packed, kSaveType8Group4}) {
        SCOPED_TRACE(code);
        const fs::path output = temp_.path() / ("type8-out-" + std::to_string(code));
        fs::create_directories(output);
        const BatchSummary summary = runFrom(qpath(input), qpath(output), code, false, {QStringLiteral("png")});
        EXPECT_EQ(conversionCompletedText(summary), QStringLiteral("Conversion completed.\r\nNumber of converted files: 1, failed: 2"));
        for (const auto& picture : pictures) {
            SCOPED_TRACE(picture.name);
            const fs::path data = output / fs::path(picture.name).replace_extension(".bin");
            EXPECT_EQ(fs::exists(data), picture.written);
            EXPECT_EQ(fs::exists(fs::path(data).replace_extension(".txt")), picture.written);
            const auto failure = std::find_if(summary.failures.begin(), summary.failures.end(), [&](const auto& f) {
                return f.inputPath.endsWith(QLatin1String(picture.name));
            });
            EXPECT_EQ(failure == summary.failures.end(), picture.written);
            if (failure != summary.failures.end()) {
                EXPECT_EQ(failure->messages, QStringList{QStringLiteral("Warning: width and height must be from 1 to 4000")});
            }
            if (picture.written) {
                Type8OpenRequest request;
                request.fileName = qpath(data);
                const Type8OpenResult reopened = openType8File(request);
                ASSERT_EQ(reopened.status, Type8OpenStatus::Opened);
                EXPECT_EQ(reopened.picture.size(), picture.size);
            }
        }
    }
}

// A Type-8 input's side file is read with it, so it is an input too: an output pair that would
// write it is refused as an output over any input is, and the input pair is left as it was. Type-8
// data shorter than their side file needs, Group 4 data of which not one line decodes among them,
// are counted failed with the viewer's words.
TEST_F(ConverterTree, Type8InputsSideFilesAreInputsAndShortDataFail)
{
    namespace fs = std::filesystem;
    using namespace image_viewer;
    const fs::path parent = temp_.path() / "A";
    fs::create_directories(parent / "in" / "in");
    std::vector<std::uint8_t> packed;
    std::int32_t length = 0;
    ASSERT_EQ(codec::gray_to_type8_raw(std::vector<std::uint8_t>(16 * 4, 0), 16, 4, packed, length), 1);
    test_support::write_file(parent / "in" / "S.BIN", packed);
    const QString inputPair = qpath(parent / "in" / "S.BIN");
    ASSERT_TRUE(record_library::writeRawSideFile(inputPair, {0, 16, 4}));
    const std::vector<std::uint8_t> sideBefore = test_support::read_file(parent / "in" / "S.txt");
    ASSERT_TRUE(colourPicture(9, 7).save(qpath(parent / "in" / "in" / "S.png"), "PNG"));
    // 192 bytes where 545 x 622 packed pixels need 42918.
    test_support::write_file(parent / "in" / "cut.bin", std::vector<std::uint8_t>(192, 0));
    ASSERT_TRUE(record_library::writeRawSideFile(qpath(parent / "in" / "cut.bin"), {0, 545, 622}));
    test_support::write_file(parent / "in" / "empty.bin", std::vector<std::uint8_t>());
    ASSERT_TRUE(record_library::writeRawSideFile(qpath(parent / "in" / "empty.bin"), {1, 32, 32}));

    auto planned = planConversion(qpath(parent / "in"), qpath(parent), true, {QStringLiteral("png"), QStringLiteral("bin")},
                                  kSaveType8Packed);
    ASSERT_EQ(planned.error, window_support::BatchPlanError::None);
    const QString in = qpath(fs::canonical(parent / "in"));
    ASSERT_EQ(planned.plan.refused.size(), 1u);
    EXPECT_EQ(planned.plan.refused[0].inputPath, in + "/in/S.png");
    EXPECT_EQ(planned.plan.refused[0].messages,
              QStringList{QStringLiteral("Error: the output file would replace an input file\r\n") + in + "/S.txt"});

    const BatchSummary summary = runPlan(std::move(planned.plan), kSaveType8Packed);
    EXPECT_EQ(conversionCompletedText(summary), QStringLiteral("Conversion completed.\r\nNumber of converted files: 1, failed: 3"));
    const std::pair<QString, QString> shortInputs[] = {
        {"cut", "it holds 192 bytes, and 545 x 622 pixels of packed data need 42918 bytes."},
        {"empty", "its 0 bytes of Group 4 data end after 0 of the 32 lines of 32 x 32 pixels."},
    };
    for (const auto& [name, needs] : shortInputs) {
        SCOPED_TRACE(name.toStdString());
        const auto failed = std::find_if(summary.failures.begin(), summary.failures.end(),
                                         [&](const auto& f) { return f.inputPath.endsWith("/" + name + ".bin"); });
        ASSERT_NE(failed, summary.failures.end());
        EXPECT_EQ(failed->messages, QStringList{"Error: Type-8 data file\r\n" + in + "/" + name +
                                                ".bin\r\nis shorter than its side file\r\n" + in + "/" + name +
                                                ".txt\r\nneeds: " + needs});
        EXPECT_FALSE(fs::exists(parent / (name.toStdString() + ".bin")));
    }
    EXPECT_EQ(test_support::read_file(parent / "in" / "S.txt"), sideBefore);
    EXPECT_EQ(loadImageFile(inputPair).picture.size(), QSize(16, 4)) << "the input pair opens as before";
    EXPECT_EQ(loadImageFile(qpath(parent / "S.bin")).picture.size(), QSize(16, 4)) << "converted beside the input folder";
}

// A symbolic link at a Type-8 output's data name is replaced by the data file, and the side file
// is named from that name, never from where the link pointed: the output pair is whole and the pair
// the link named (beside it or in another folder) is as it was. The side file's name counts against
// the inputs: where it is an input's side file, the output is refused and nothing is written.
TEST_F(ConverterTree, AType8OutputAtALinkIsWrittenAsAPairUnderItsOwnName)
{
    namespace fs = std::filesystem;
    using namespace image_viewer;
    const auto pack = [](int width, int height) {
        std::vector<std::uint8_t> packed;
        std::int32_t length = 0;
        EXPECT_EQ(codec::gray_to_type8_raw(std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0), width,
                                           height, packed, length),
                  1);
        packed.resize(static_cast<std::size_t>(length));
        return packed;
    };
    const fs::path input = temp_.path() / "linked-in";
    fs::create_directories(input);
    ASSERT_TRUE(greyPicture(24, 6).save(qpath(input / "p.png"), "PNG"));
    test_support::write_file(input / "q.bin", pack(8, 2));
    ASSERT_TRUE(record_library::writeRawSideFile(qpath(input / "q.bin"), {0, 8, 2}));
    const struct {
        const char* name;
        const char* pairFolder;  // where the pair w.bin, w.txt that the link names stands
        bool sideIsInput;        // p.txt stands already, a second name of the input q.bin's side file
        bool swaps;              // the file system can swap two names
    } cases[] = {
        {"a pair beside it", "", false, true},
        {"a pair in another folder", "other", false, true},
        {"a pair beside it, where names cannot be swapped", "", false, false},
        {"a pair beside it, the side file's name an input's", "", true, true},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = temp_.path() / ("linked-out" + std::to_string(row++));
        const fs::path pairFolder = output / c.pairFolder;
        fs::create_directories(pairFolder);
        const std::vector<std::uint8_t> pairData = pack(16, 4);
        test_support::write_file(pairFolder / "w.bin", pairData);
        ASSERT_TRUE(record_library::writeRawSideFile(qpath(pairFolder / "w.bin"), {0, 16, 4}));
        const std::vector<std::uint8_t> pairSide = test_support::read_file(pairFolder / "w.txt");
        fs::create_symlink(pairFolder / "w.bin", output / "p.bin");
        if (c.sideIsInput)
            fs::create_hard_link(input / "q.txt", output / "p.txt");

        if (!c.swaps)
            codec::set_rename_hook_for_tests(
                [](codec::RenameStep step, std::string_view) { return step == codec::RenameStep::Exchange ? EINVAL : 0; });
        const BatchSummary summary =
            runFrom(qpath(input), qpath(output), kSaveType8Packed, false, {QStringLiteral("png"), QStringLiteral("bin")});
        codec::set_rename_hook_for_tests({});
        EXPECT_EQ(test_support::read_file(pairFolder / "w.bin"), pairData) << "the other pair as it was";
        EXPECT_EQ(test_support::read_file(pairFolder / "w.txt"), pairSide);
        EXPECT_EQ(loadImageFile(qpath(pairFolder / "w.bin")).picture.size(), QSize(16, 4));
        EXPECT_EQ(loadImageFile(qpath(output / "q.bin")).picture.size(), QSize(8, 2));
        if (c.sideIsInput) {
            EXPECT_EQ(conversionCompletedText(summary),
                      QStringLiteral("Conversion completed.\r\nNumber of converted files: 1, failed: 1"));
            ASSERT_EQ(summary.failures.size(), 1u);
            EXPECT_EQ(summary.failures[0].messages,
                      QStringList{QStringLiteral("Error: the output file would replace an input file\r\n") +
                                  qpath(fs::canonical(output) / "p.txt")});
            EXPECT_TRUE(fs::is_symlink(output / "p.bin")) << "nothing written";
            continue;
        }
        EXPECT_EQ(conversionCompletedText(summary),
                  QStringLiteral("Conversion completed.\r\nNumber of converted files: 2, failed: 0"));
        EXPECT_FALSE(fs::is_symlink(output / "p.bin"));
        record_library::RawSideFile side;
        ASSERT_EQ(record_library::readRawSideFile(qpath(output / "p.bin"), side), record_library::SideFileStatus::Valid);
        EXPECT_EQ(QSize(side.width, side.height), QSize(24, 6));
        EXPECT_EQ(loadImageFile(qpath(output / "p.bin")).picture.size(), QSize(24, 6));
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(output))
            names.insert(entry.path().filename().string());
        std::set<std::string> expected{"p.bin", "p.txt", "q.bin", "q.txt", "w.bin", "w.txt"};
        if (*c.pairFolder)
            expected = {"other", "p.bin", "p.txt", "q.bin", "q.txt"};
        EXPECT_EQ(names, expected);
    }
}

// The run's output folder: there, missing (made with every level), or something else at its name,
// which is refused before anything is made; a folder that cannot be made says why.
TEST_F(ConverterTree, AnOutputFolderThatIsAFileIsRefusedAndAFailedMakeSaysWhy)
{
    namespace fs = std::filesystem;
    using namespace image_viewer;
    const fs::path file = temp_.path() / "plain";
    test_support::write_file(file, {'x'});
    fs::create_symlink(file, temp_.path() / "link-to-plain");
    fs::create_symlink(temp_.path() / "nothing", temp_.path() / "link-to-nothing");
    struct Case {
        fs::path path;
        OutputFolderState state;
        QString made;  // what makeOutputFolder says
    };
    const Case cases[] = {
        {temp_.path(), OutputFolderState::Folder, {}},
        {temp_.path() / "new" / "deep", OutputFolderState::Missing, {}},
        {file, OutputFolderState::NotFolder, {}},
        {temp_.path() / "link-to-plain", OutputFolderState::NotFolder, {}},
        {temp_.path() / "link-to-nothing", OutputFolderState::NotFolder, {}},
        {file / "sub", OutputFolderState::Missing,
         "Error: failed to create\r\n" + qpath(file / "sub") + "\r\ndirectory.\r\n" + QString::fromLocal8Bit(std::strerror(ENOTDIR))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(outputFolderState(qpath(c.path)), c.state);
        if (c.state == OutputFolderState::Missing) {
            EXPECT_EQ(makeOutputFolder(qpath(c.path)), c.made);
            EXPECT_EQ(fs::is_directory(c.path), c.made.isEmpty());
        }
    }
    EXPECT_EQ(outputNotFolderText(qpath(file)),
              "Error: output directory\r\n" + qpath(file) + "\r\nis not a folder; nothing is written.");
    EXPECT_EQ(test_support::read_file(file), std::vector<std::uint8_t>{'x'});
}

// Names that differ only in bytes that are not UTF-8 are listed apart, each such byte as \xHH.
TEST_F(ConverterTree, FailuresWhoseNamesDifferOnlyInBadBytesAreListedApart)
{
    namespace fs = std::filesystem;
    const fs::path input = temp_.path() / "bad-bytes";
    fs::create_directories(input);
    for (const char* name : {"cut\xE9.png", "cut\xE8.png", "cut\\xE9.png"})
        test_support::write_file(input / name, {0x89, 'P', 'N', 'G'});
    const fs::path output = temp_.path() / "bad-bytes-out";
    fs::create_directories(output);
    const BatchSummary summary =
        runFrom(qpath(input), qpath(output), image_viewer::kSavePgm, false, {QStringLiteral("png")});
    ASSERT_EQ(summary.failures.size(), 3u);
    const QStringList lines = image_viewer::conversionFailuresText(summary).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    const QString folder = qpath(fs::canonical(input));
    for (const QString& shown : {QStringLiteral("/cut\\xE8.png: "), QStringLiteral("/cut\\xE9.png: "), QStringLiteral("/cut\\\\xE9.png: ")})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(folder + shown); }), 1)
            << shown.toStdString();
}

}  // namespace
