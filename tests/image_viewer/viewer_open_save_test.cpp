// The viewer window opens every input format, saves the picture under all fourteen codes and
// opens what it wrote; failures leave a message, a usable window and the previous picture.

#include "viewer_fixture.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/wsq_properties_form.h"

#include "codec/files/rename_hook.h"
#include "codec/image_file.h"
#include "record_library/model/native_file_names.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using image_viewer::GlimmersetMainForm;

// The grey print every save test starts from, as the independent decoder made it.
QImage referencePrint() { return QImage(ViewerTest::shared("wsq/fp-1.png")).convertToFormat(QImage::Format_RGB888); }

double meanAbsoluteDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < 3 * x.width(); ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (3.0 * x.width() * x.height());
}

bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB888) == b.convertToFormat(QImage::Format_RGB888);
}

const QString kPpiNotice = QStringLiteral("The pixels per inch must be a whole number from 1 to 10000; 500 ppi are used.");

// Accepts the WSQ properties dialog as soon as it runs, after `edit` has changed its fields.
void answerWsqDialog(GlimmersetMainForm& viewer, std::function<void(image_viewer::WSQpropertiesForm&)> edit = {})
{
    QTimer::singleShot(0, &viewer, [&viewer, edit] {
        if (edit)
            edit(*viewer.wsqPropertiesForm());
        viewer.wsqPropertiesForm()->accept();
    });
}

class ViewerOpen : public ViewerTest {
public:
    // Writes the reference picture in the formats that only the toolkit or the codec writes, so
    // that each reader has a file of its own.
    QStringList makeInputs()
    {
        const QImage print = referencePrint();
        QStringList made;
        for (const char* name : {"p.png", "p.jpg", "p.jpeg", "p.bmp", "p.tif", "p.tiff"}) {
            const QString path = tempFile(name);
            EXPECT_TRUE(print.save(path)) << name;
            made.append(path);
        }
        QImageWriter pnm(tempFile("p.pnm"), "ppm");
        EXPECT_TRUE(pnm.write(print));
        made.append(tempFile("p.pnm"));
        const QImage icon = print.copy(0, 0, 64, 64);
        EXPECT_TRUE(icon.save(tempFile("p.ico"), "ico"));
        made.append(tempFile("p.ico"));
        const std::vector<std::uint8_t> planes = image_viewer::planesFromPicture(print);
        for (auto [name, code] : {std::pair{"p.jp2", 8}, {"p.jpc", 9}, {"p.pgm", 11}, {"p.pbm", 10}}) {
            EXPECT_EQ(codec::write_image_file(tempFile(name).toUtf8().constData(), code, print.width(),
                                              print.height(), planes),
                      1)
                << name;
            made.append(tempFile(name));
        }
        return made;
    }
};

TEST_F(ViewerOpen, OpensOneFileOfEveryInputFormat)
{
    QStringList inputs = makeInputs();
    inputs.append(shared("wsq/fp-1.wsq"));
    inputs.append(shared("wsq/fp-4.wsq"));
    for (const char* name : {"raster/colour--im-plain.psd", "raster/colour--im-rle.rgb", "raster/colour--im-top.tga",
                             "raster/colour--im.pcx", "raster/colour--ppmtoilbm-deep.iff", "raster/colour.ppm",
                             "raster/grey.pgm", "raster/palette200--im.gif", "raster/palette2--im.gif",
                             "raster/palette16--im-interlaced.gif", "raster/grey--pnmtosgi-rle.rgb"})
        inputs.append(fixture(name));
    const QDir handmade(fixture("raster/handmade"));
    for (const QString& name : handmade.entryList({"*.cel"}, QDir::Files))
        inputs.append(handmade.filePath(name));
    // A Type-8 file written by the viewer itself, with its side file.
    viewer->showHandedOverImage(referencePrint().copy(0, 0, 300, 120), QString(), {8, 1, {}});
    ASSERT_TRUE(viewer->SaveFile(tempFile("sig.bin"), image_viewer::kSaveType8Group4));
    inputs.append(tempFile("sig.bin"));

    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        messages.shown.clear();
        ASSERT_TRUE(viewer->OpenFile(input));
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(viewer->ImageBitmap().isNull());
        EXPECT_EQ(viewer->shownSize(), viewer->ImageBitmap().size());  // original size
        EXPECT_TRUE(viewer->statusText().startsWith(QStringLiteral("Image info: width = ") +
                                                    QString::number(viewer->ImageBitmap().width()) +
                                                    QStringLiteral(", height = ") +
                                                    QString::number(viewer->ImageBitmap().height())));
        EXPECT_TRUE(viewer->statusText().endsWith(" ms"));
        EXPECT_EQ(viewer->windowTitle(), QFileInfo(input).fileName() + " - Marlivox Glimmerset");
        EXPECT_TRUE(viewer->SaveButton()->isEnabled());
    }
}

// A name on the command line is the system's bytes and need not be UTF-8: such a file opens through
// each kind of reader (the toolkit's, the codec's WSQ and PNM, a raster reader), and the caption
// shows each byte that is no text as U+FFFD.
TEST_F(ViewerOpen, ACommandLineFileWhoseNameIsNotUtf8Opens)
{
    ASSERT_TRUE(referencePrint().save(tempFile("p.png")));
    const std::pair<QString, std::string> copies[] = {
        {tempFile("p.png"), "lat\xE9.png"},
        {shared("wsq/fp-1.wsq"), "fp\xFF\xFE.wsq"},
        {fixture("raster/grey.pgm"), "grey\xE9.pgm"},
        {fixture("raster/colour--im-top.tga"), "top\xE9.tga"},
    };
    for (const auto& [source, name] : copies) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = temp.path() / name;
        std::filesystem::copy_file(source.toStdString(), path);
        const QImage expected = viewer->OpenFile(source) ? viewer->ImageBitmap() : QImage();
        ASSERT_FALSE(expected.isNull());
        messages.shown.clear();
        const std::string argument = path.string();
        const char* argv[] = {"quorstel", argument.c_str()};
        ASSERT_TRUE(viewer->OpenCommandLineFile(record_library::commandLineFileName(2, argv)));
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_TRUE(samePixels(viewer->ImageBitmap(), expected));
        EXPECT_EQ(viewer->windowTitle(),
                  record_library::shownFileName(record_library::fileNameFromNative(QByteArray::fromStdString(name))) +
                      " - Marlivox Glimmerset");
        EXPECT_TRUE(viewer->windowTitle().contains(QChar(0xFFFD)));
    }
}

// File > Open Image opens where the picture last named stands, with that picture proposed: after
// the command line its folder, not the working folder; after a picture chosen in the dialog that
// one's. A record's picture handed over is no file and changes nothing; before any, the toolkit
// chooses.
TEST_F(ViewerOpen, OpenImageStartsInTheFolderOfThePictureLastNamed)
{
    QAction* openImage = viewer->findChild<QAction*>(QStringLiteral("MenuOpenImage"));
    ASSERT_NE(openImage, nullptr);
    // Each asks once, answered with Cancel; what the dialog was asked to propose.
    const auto proposed = [&] {
        files.asked.clear();
        openImage->trigger();
        EXPECT_EQ(files.asked.size(), 1u);
        return files.asked.empty() ? QStringLiteral("<not asked>") : files.asked.back().fileName;
    };
    EXPECT_EQ(proposed(), QString());

    const QString named = shared("wsq/fp-1.wsq");
    ASSERT_TRUE(viewer->OpenCommandLineFile(named));
    EXPECT_EQ(proposed(), named);
    EXPECT_EQ(proposed(), named);  // cancelled: the same again

    viewer->showHandedOverImage(referencePrint(), QString(), image_viewer::HandedOverRecord{4, 1, tempFile("a.an2")});
    EXPECT_EQ(proposed(), named);

    const QString chosen = fixture("raster/grey.pgm");
    openThroughDialog(chosen);
    EXPECT_EQ(proposed(), chosen);
}

TEST_F(ViewerOpen, ReadsTheSameFilesAsTheToolkitReaders)
{
    // The codec's PNM, JPEG 2000 and raster readers against Qt's own readers of the same pixels.
    const QImage print = referencePrint();
    for (const QString& input : makeInputs()) {
        const QString extension = image_viewer::fileExtension(input);
        if (extension == ".jpg" || extension == ".jpeg" || extension == ".pbm" || extension == ".ico")
            continue;  // lossy, bitonal or cut
        ASSERT_TRUE(viewer->OpenFile(input)) << input.toStdString();
        EXPECT_TRUE(samePixels(viewer->ImageBitmap(), print)) << input.toStdString();
    }
    ASSERT_TRUE(viewer->OpenFile(fixture("raster/colour--im-top.tga")));
    EXPECT_TRUE(samePixels(viewer->ImageBitmap(), QImage(fixture("raster/colour.ppm"))));
}

TEST_F(ViewerOpen, StatusLinesOfWsqAndType8Files)
{
    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-1.wsq")));
    EXPECT_TRUE(viewer->statusText().startsWith("Image info: width = 804, height = 752, depth = 8 bits, ppi = "))
        << viewer->statusText().toStdString();
    EXPECT_TRUE(viewer->statusText().contains(", implementation number = "));
    EXPECT_TRUE(viewer->statusText().contains(", loading time = "));

    viewer->showHandedOverImage(QImage(13, 2, QImage::Format_RGB888), QString(), {8, 1, {}});
    ASSERT_TRUE(viewer->SaveFile(tempFile("s.bin"), image_viewer::kSaveType8Group4));
    ASSERT_TRUE(viewer->OpenFile(tempFile("s.bin")));
    EXPECT_TRUE(viewer->statusText().startsWith(
        "Image info: width = 13, height = 2, compression = ANSI/EIA-538-1988 facsimile compression, depth = 1 bit, "
        "loading time = "))
        << viewer->statusText().toStdString();
    EXPECT_EQ(viewer->type8Parameters().Type8Compression, 1);
    EXPECT_EQ(viewer->type8Parameters().Type8Width, 13);
}

// The depth on the status line is the file's (1 bit binary, 8 bits grey, 24 bits colour, 32 bits
// colour with alpha), not that of the pixels a reader gave: the toolkit reads 24-bit colour into
// 32-bit pixels, the codec library every file into 24-bit planes. Made by ImageMagick and netpbm.
TEST_F(ViewerOpen, StatusLineNamesTheDepthOfTheFile)
{
    // A PBM and a PGM under the names the codec library reads them by.
    std::filesystem::copy_file(fixture("depth/mono.pnm").toStdString(), (temp.path() / "mono.pbm"));
    std::filesystem::copy_file(fixture("depth/grey.pnm").toStdString(), (temp.path() / "grey.pgm"));
    const std::pair<QString, const char*> cases[] = {
        {fixture("depth/rgb.png"), "24 bits"},
        {fixture("depth/rgba.png"), "32 bits"},
        {fixture("depth/grey.png"), "8 bits"},
        {fixture("depth/mono.png"), "1 bit"},
        {fixture("depth/grey-alpha.png"), "32 bits"},
        {fixture("depth/palette.png"), "24 bits"},
        {fixture("depth/grey-palette.png"), "8 bits"},
        {fixture("depth/rgb16.png"), "24 bits"},
        {fixture("depth/rgb.bmp"), "24 bits"},
        {fixture("depth/rgba.bmp"), "32 bits"},
        {fixture("depth/palette.bmp"), "24 bits"},
        {fixture("depth/mono.bmp"), "1 bit"},
        {fixture("depth/rgb.tif"), "24 bits"},
        {fixture("depth/rgba.tif"), "32 bits"},
        {fixture("depth/grey.tif"), "8 bits"},
        {fixture("depth/mono.tif"), "1 bit"},
        {fixture("depth/rgb.jpg"), "24 bits"},
        {fixture("depth/grey.jpg"), "8 bits"},
        {fixture("depth/rgba.ico"), "32 bits"},
        {fixture("depth/mono.pnm"), "1 bit"},
        {fixture("depth/grey.pnm"), "8 bits"},
        {fixture("depth/rgb.pnm"), "24 bits"},
        // Through the codec library.
        {tempFile("mono.pbm"), "1 bit"},
        {tempFile("grey.pgm"), "8 bits"},
        {fixture("raster/colour.ppm"), "24 bits"},
        {fixture("raster/grey--ppmtotga-mono.tga"), "8 bits"},
        {fixture("raster/colour--im-top.tga"), "24 bits"},
        {fixture("raster/palette16--im-interlaced.gif"), "24 bits"},
        {fixture("jpeg2000/g-lossless-res1.jp2"), "8 bits"},
        {fixture("jpeg2000/c-lossless.jp2"), "24 bits"},
    };
    for (const auto& [input, depth] : cases) {
        SCOPED_TRACE(input.toStdString());
        ASSERT_TRUE(viewer->OpenFile(input));
        EXPECT_TRUE(viewer->statusText().contains(QStringLiteral(", depth = ") + QLatin1String(depth) +
                                                  QStringLiteral(", loading time = ")))
            << viewer->statusText().toStdString();
    }
}

TEST_F(ViewerOpen, UpperCaseExtensionsOpenLikeLowerCase)
{
    const QImage print = referencePrint();
    ASSERT_TRUE(print.save(tempFile("P.PNG"), "png"));
    ASSERT_TRUE(print.save(tempFile("P.JPG"), "jpeg"));
    QFile::copy(shared("wsq/fp-1.wsq"), tempFile("F.WSQ"));
    for (const char* name : {"P.PNG", "P.JPG", "F.WSQ"}) {
        ASSERT_TRUE(viewer->OpenFile(tempFile(name))) << name;
        EXPECT_EQ(viewer->ImageBitmap().size(), QSize(804, 752)) << name;
    }
    EXPECT_TRUE(messages.shown.empty());
}

class ViewerSave : public ViewerTest {};

TEST_F(ViewerSave, EveryCodeWritesAFileThatReopensWithTheSameSize)
{
    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-1.wsq")));
    const QImage original = viewer->ImageBitmap();
    struct Case {
        int code;
        const char* name;
        enum { Exact, Wsq, Jpeg, Bitonal, BlackOrWhite } check;
    };
    const Case cases[] = {
        {1, "o.wsq", Case::Wsq},      {2, "o.bmp", Case::Exact},   {3, "o.tif", Case::Exact},
        {4, "o.png", Case::Exact},    {5, "o.jpg", Case::Jpeg},    {6, "o.rgb", Case::Exact},
        {7, "o.tga", Case::Exact},    {8, "o.jp2", Case::Exact},   {9, "o.jpc", Case::Exact},
        {10, "o.pbm", Case::BlackOrWhite}, {11, "o.pgm", Case::Exact},  {12, "o.ppm", Case::Exact},
        {13, "o13.bin", Case::Bitonal}, {14, "o14.bin", Case::Bitonal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-1.wsq")));
        const QString path = tempFile(c.name);
        ASSERT_TRUE(viewer->SaveFile(path, c.code));
        ASSERT_TRUE(viewer->OpenFile(path));
        const QImage reopened = viewer->ImageBitmap();
        ASSERT_EQ(reopened.size(), original.size());
        switch (c.check) {
        case Case::Exact:
            EXPECT_TRUE(samePixels(reopened, original));
            break;
        case Case::Wsq:
            EXPECT_LT(meanAbsoluteDifference(reopened, original), 4.0);
            break;
        case Case::Jpeg:
            EXPECT_LT(meanAbsoluteDifference(reopened, original), 6.0);
            break;
        case Case::Bitonal: {
            // Every pixel black or white, white exactly where the grey was above 128.
            const QImage grey = original.convertToFormat(QImage::Format_Grayscale8);
            const QImage bits = reopened.convertToFormat(QImage::Format_Grayscale8);
            int wrong = 0;
            for (int y = 0; y < grey.height(); ++y)
                for (int x = 0; x < grey.width(); ++x)
                    wrong += (grey.constScanLine(y)[x] > 128 ? 255 : 0) != bits.constScanLine(y)[x];
            EXPECT_EQ(wrong, 0);
            break;
        }
        case Case::BlackOrWhite: {
            const QImage bits = reopened.convertToFormat(QImage::Format_Grayscale8);
            int grey = 0;
            for (int y = 0; y < bits.height(); ++y)
                for (int x = 0; x < bits.width(); ++x)
                    grey += bits.constScanLine(y)[x] != 0 && bits.constScanLine(y)[x] != 255;
            EXPECT_EQ(grey, 0);
            break;
        }
        }
    }
    // The side files of the two Type-8 saves.
    for (auto [name, compression] : {std::pair{"o13.bin", 0}, {"o14.bin", 1}}) {
        record_library::RawSideFile side;
        ASSERT_EQ(record_library::readRawSideFile(tempFile(name), side), record_library::SideFileStatus::Valid);
        EXPECT_EQ(side.compression, compression);
        EXPECT_EQ(side.width, 804);
        EXPECT_EQ(side.height, 752);
    }
}

TEST_F(ViewerSave, ColourPictureSavesLosslesslyWhereTheFormatKeepsColour)
{
    ASSERT_TRUE(viewer->OpenFile(fixture("raster/colour.ppm")));
    const QImage original = viewer->ImageBitmap();
    for (auto [code, name] : {std::pair{2, "c.bmp"}, {3, "c.tif"}, {4, "c.png"}, {6, "c.rgb"}, {7, "c.tga"},
                              {8, "c.jp2"}, {9, "c.jpc"}, {12, "c.ppm"}}) {
        ASSERT_TRUE(viewer->OpenFile(fixture("raster/colour.ppm")));
        ASSERT_TRUE(viewer->SaveFile(tempFile(name), code)) << name;
        ASSERT_TRUE(viewer->OpenFile(tempFile(name))) << name;
        EXPECT_TRUE(samePixels(viewer->ImageBitmap(), original)) << name;
    }
}

// A 500 ppi print (its WSQ stream's NIST_COM PPI) keeps its resolution in every format that holds
// one, as Qt's readers find it: 500 / 0.0254 = 19685 dots per metre; a file saved from such a
// file passes its own resolution on.
TEST_F(ViewerSave, A500PpiPrintKeepsItsResolutionInEveryFormatThatHoldsOne)
{
    for (auto [code, name] : {std::pair{2, "r.bmp"}, {3, "r.tif"}, {4, "r.png"}, {5, "r.jpg"}, {1, "r.tiff"},
                              {1, "r.jpeg"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-1.wsq")));
        ASSERT_TRUE(viewer->SaveFile(tempFile(name), code));
        QImageReader reader(tempFile(name));
        const QImage saved = reader.read();
        ASSERT_FALSE(saved.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(saved.dotsPerMeterX(), 19685);
        EXPECT_EQ(saved.dotsPerMeterY(), 19685);
    }
    ASSERT_TRUE(viewer->OpenFile(tempFile("r.tif")));
    ASSERT_TRUE(viewer->SaveFile(tempFile("again.png"), 4));
    EXPECT_EQ(QImageReader(tempFile("again.png")).read().dotsPerMeterX(), 19685);
}

TEST_F(ViewerSave, SaveActionProposesTheOpenedNameAndAsksForTheNameItWrites)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    // The first time entry 1 (".wsq"); a name without extension gets the code's from the codec.
    files.answers.push_back(window_support::FileChoice{tempFile("first"), 6});
    viewer->SaveButtonClick();
    ASSERT_EQ(files.asked.size(), 2u);
    EXPECT_EQ(files.asked[1].fileName, image_viewer::changeFileExtension(shared("wsq/fp-1.wsq"), ".wsq"));
    EXPECT_EQ(files.asked[1].filterIndex, 1);
    EXPECT_EQ(files.asked[1].filters.size(), 14);
    EXPECT_TRUE(QFileInfo::exists(tempFile("first.rgb")));
    EXPECT_TRUE(messages.shown.empty());

    // Entry 6 was chosen last: the proposal carries ".rgb". The same name again: the question
    // names "first.rgb", the file the codec really writes.
    messages.answers.push_back(QMessageBox::No);
    saveThroughDialog(tempFile("first"), 6);
    EXPECT_EQ(files.asked[2].fileName, image_viewer::changeFileExtension(shared("wsq/fp-1.wsq"), ".rgb"));
    EXPECT_EQ(files.asked[2].filterIndex, 6);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(tempFile("first.rgb")));
}

TEST_F(ViewerSave, Type8OverwriteQuestionCoversTheSideFileAndATxtNameIsRefused)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    test_support::write_file(temp.path() / "sig.txt", {'x'});
    messages.answers.push_back(QMessageBox::No);
    saveThroughDialog(tempFile("sig.bin"), 13);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(tempFile("sig.txt")));
    EXPECT_FALSE(QFileInfo::exists(tempFile("sig.bin")));

    messages.shown.clear();
    saveThroughDialog(tempFile("data.txt"), 14);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("Error: cannot write " + tempFile("data.txt")));
    EXPECT_FALSE(QFileInfo::exists(tempFile("data.txt")));
}

TEST_F(ViewerSave, WsqEntryAsksForTheOptionsAndUsesThem)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    QString shownPpi;
    QString shownComment;
    answerWsqDialog(*viewer, [&](image_viewer::WSQpropertiesForm& form) {
        shownPpi = form.ppiEdit()->text();
        shownComment = form.commentTextEdit()->text();
        form.BitrateEdit()->setText("2.25");
        form.ppiEdit()->setText("1000");
    });
    saveThroughDialog(tempFile("w.wsq"), 1);
    EXPECT_EQ(shownPpi, QString::number(500));  // the resolution of the opened print
    EXPECT_EQ(shownComment, "Marlivox");
    EXPECT_DOUBLE_EQ(codec::get_wsq_bitrate(), 2.25);
    ASSERT_TRUE(viewer->OpenFile(tempFile("w.wsq")));
    EXPECT_TRUE(viewer->statusText().contains(", ppi = 1000, comments = Marlivox"));

    // Out of range: the defaults and a notice.
    answerWsqDialog(*viewer, [](image_viewer::WSQpropertiesForm& form) {
        form.BitrateEdit()->setText("9");
        form.ppiEdit()->setText("0");
    });
    messages.shown.clear();
    saveThroughDialog(tempFile("w2.wsq"), 1);
    EXPECT_DOUBLE_EQ(codec::get_wsq_bitrate(), 0.75);
    EXPECT_EQ(codec::get_image_ppi(), 500);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("The bitrate must be a number above 0 and at most 8; the bitrate "
                                                     "0.75 is used.\r\n") + kPpiNotice);
    EXPECT_TRUE(QFileInfo::exists(tempFile("w2.wsq")));
}

// The WSQ box as a user types into it: every opening starts on the bitrate with its whole text
// selected, whichever edit had the focus before, so what is typed at once is the bitrate; typing
// over a selection replaces it, also over the five digits of "10000"; a ppi above 10000 is refused
// with the notice of a ppi below 1.
TEST_F(ViewerSave, WsqBoxTakesWhatIsTypedOverItsSelection)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    // One save each, in order: the ppi edit has the focus when each box closes.
    struct Opening {
        const char* bitrateTyped;  // typed at once, into whatever has the focus
        const char* ppiTyped;      // typed over the ppi edit's whole text
        const char* selectedAtOpen;
        double bitrate;
        int ppi;
        QString notice;
    };
    const Opening openings[] = {
        {"1.5", "10000", "0.75", 1.5, 10000, {}},
        {"0.75", "600", "1.5", 0.75, 600, {}},  // over the five digits of "10000"
        {"1", "52225", "0.75", 1.0, 500, kPpiNotice},
    };
    int number = 0;
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.bitrateTyped);
        bool bitrateFocused = false;
        QString selected;
        answerWsqDialog(*viewer, [&, o](image_viewer::WSQpropertiesForm& form) {
            bitrateFocused = form.focusWidget() == form.BitrateEdit();
            selected = form.BitrateEdit()->selectedText();
            QTest::keyClicks(form.focusWidget(), QString::fromLatin1(o.bitrateTyped));
            QTest::mouseClick(form.ppiEdit(), Qt::LeftButton);
            QTest::keyClick(form.ppiEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(form.ppiEdit(), QString::fromLatin1(o.ppiTyped));
        });
        messages.shown.clear();
        const QString name = tempFile(QStringLiteral("w%1.wsq").arg(++number));
        saveThroughDialog(name, 1);
        EXPECT_TRUE(bitrateFocused);
        EXPECT_EQ(selected, QString::fromLatin1(o.selectedAtOpen));
        EXPECT_DOUBLE_EQ(codec::get_wsq_bitrate(), o.bitrate);
        EXPECT_EQ(codec::get_image_ppi(), o.ppi);
        EXPECT_EQ(messages.texts(), o.notice.isEmpty() ? std::vector<QString>{} : std::vector<QString>{o.notice});
        ASSERT_TRUE(viewer->OpenFile(name));
        EXPECT_TRUE(viewer->statusText().contains(QStringLiteral(", ppi = %1, comments = Marlivox").arg(o.ppi)))
            << viewer->statusText().toStdString();
    }
}

TEST_F(ViewerSave, PngNameWithTheWsqEntryWritesPng)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    answerWsqDialog(*viewer);
    saveThroughDialog(tempFile("typed.png"), 1);
    EXPECT_EQ(QImageReader(tempFile("typed.png")).format(), "png");
}

// --- errors

class ViewerErrors : public ViewerTest {
public:
    QString damaged(const QString& source, const QString& name, qint64 keep)
    {
        QFile in(source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(tempFile(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(keep));
        return tempFile(name);
    }
};

TEST_F(ViewerErrors, DamagedFilesGiveAMessageAndKeepThePicture)
{
    const QImage print = referencePrint();
    for (const char* name : {"g.png", "g.jpg", "g.bmp", "g.tif"})
        ASSERT_TRUE(print.save(tempFile(name)));
    const std::vector<std::uint8_t> planes = image_viewer::planesFromPicture(print);
    for (auto [name, code] : {std::pair{"g.jp2", 8}, {"g.jpc", 9}, {"g.ppm", 12}, {"g.tga", 7}, {"g.rgb", 6}})
        ASSERT_EQ(codec::write_image_file(tempFile(name).toUtf8().constData(), code, print.width(), print.height(),
                                          planes),
                  1);
    QStringList broken;
    // Cut inside the header (Qt's BMP reader fills a picture cut in its pixels without a word).
    for (const char* name : {"g.png", "g.jpg", "g.bmp", "g.tif", "g.jp2", "g.jpc", "g.ppm", "g.tga", "g.rgb"})
        broken.append(damaged(tempFile(name), QStringLiteral("bad-") + name, 20));
    broken.append(damaged(shared("wsq/fp-1.wsq"), "bad.wsq", 200));
    broken.append(damaged(fixture("raster/colour--im.pcx"), "bad.pcx", 60));
    broken.append(damaged(fixture("raster/palette200--im.gif"), "bad.gif", 30));
    broken.append(damaged(fixture("raster/colour--im-plain.psd"), "bad.psd", 40));
    broken.append(damaged(fixture("raster/colour--ppmtoilbm-deep.iff"), "bad.iff", 40));
    test_support::write_file(temp.path() / "empty.png", {});
    broken.append(tempFile("empty.png"));
    // A Type-8 file whose side file holds no size, and one without a side file.
    test_support::write_file(temp.path() / "nosize.bin", {1, 2, 3});
    test_support::write_file(temp.path() / "nosize.txt", {'0', '\r', '\n', 'x', '\r', '\n'});
    broken.append(tempFile("nosize.bin"));
    test_support::write_file(temp.path() / "lonely.bin", {1, 2, 3});
    broken.append(tempFile("lonely.bin"));

    ASSERT_TRUE(viewer->OpenFile(shared("wsq/fp-4.wsq")));
    const QImage before = viewer->ImageBitmap();
    const QString title = viewer->windowTitle();
    for (const QString& file : broken) {
        SCOPED_TRACE(file.toStdString());
        messages.shown.clear();
        EXPECT_FALSE(viewer->OpenFile(file));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_FALSE(messages.shown[0].text.isEmpty());
        EXPECT_EQ(viewer->statusText(), "Opening file " + file + " was refused");
        EXPECT_EQ(viewer->ImageBitmap(), before);
        EXPECT_EQ(viewer->windowTitle(), title);
        EXPECT_EQ(viewer->AspectRatio(), 776.0 / 752.0);  // nothing stale, nothing reset
        EXPECT_TRUE(viewer->pictureShown());
    }
    // Still usable: the next good file opens.
    EXPECT_TRUE(viewer->OpenFile(shared("wsq/fp-1.wsq")));
}

TEST_F(ViewerErrors, MessagesNameTheFault)
{
    const QImage print = referencePrint();
    ASSERT_TRUE(print.save(tempFile("png-bytes.wsq"), "png"));
    QFile::copy(shared("wsq/fp-1.wsq"), tempFile("wsq-bytes.png"));
    test_support::write_file(temp.path() / "lonely.bin", {1, 2, 3});
    struct Case {
        QString file;
        const char* text;
        window_support::MessageRequest::Placement placement;
    };
    const Case cases[] = {
        {tempFile("png-bytes.wsq"), "Error: failed to open image.\r\nMaybe image file extension in incorect.",
         window_support::MessageRequest::Placement::Application},
        {tempFile("wsq-bytes.png"), "Unable to load file", window_support::MessageRequest::Placement::Application},
        // FIFOs nobody writes to: refused at once, through the toolkit's readers and the codec's.
        {tempFile("waiting.png"), "Error: not a regular file (a pipe, socket or device).",
         window_support::MessageRequest::Placement::Application},
        {tempFile("waiting.wsq"), "Error: not a regular file (a pipe, socket or device).",
         window_support::MessageRequest::Placement::Application},
        {tempFile("waiting.tga"), "Error: not a regular file (a pipe, socket or device).",
         window_support::MessageRequest::Placement::Application},
        {tempFile("waiting.pcx"), "Error: not a regular file (a pipe, socket or device).",
         window_support::MessageRequest::Placement::Application},
        {tempFile("lonely.bin"),
         "Warning: image compression type and width and height file\r\n",
         window_support::MessageRequest::Placement::Centred},
    };
    for (const char* fifo : {"waiting.png", "waiting.wsq", "waiting.tga", "waiting.pcx"})
        ASSERT_EQ(mkfifo(tempFile(fifo).toUtf8().constData(), 0600), 0);
    for (const Case& c : cases) {
        messages.shown.clear();
        EXPECT_FALSE(viewer->OpenFile(c.file));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QString::fromLatin1(c.text))) << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].placement, c.placement);
    }
    EXPECT_TRUE(messages.shown[0].text.contains(tempFile("lonely.txt")));
    EXPECT_EQ(viewer->statusText(), "Opening file " + tempFile("lonely.bin") + " was refused");
    EXPECT_EQ(viewer->windowTitle(), "Marlivox Glimmerset");
    EXPECT_FALSE(viewer->SaveButton()->isEnabled());
}

// A save onto a pipe is refused whichever writer the format takes (the toolkit's, the codec's
// whole-file and raster writers, the Type-8 writer), in the readers' words; the pipe stays.
TEST_F(ViewerErrors, ASaveOntoAPipeIsRefusedAndThePipeKept)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    for (auto [name, code] : {std::pair{"pipe.png", 4}, {"pipe.pgm", 11}, {"pipe.tga", 7}, {"pipe.bin", 13}}) {
        SCOPED_TRACE(name);
        const auto pipe = temp.path() / name;
        ASSERT_TRUE(test_support::make_special_file(pipe, test_support::SpecialFile::Fifo));
        messages.shown.clear();
        messages.answers.push_back(QMessageBox::Yes);  // replace it?
        saveThroughDialog(tempFile(name), code);
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[1].text,
                  "Error: cannot write " + tempFile(name) + "\r\nnot a regular file (a pipe, socket or device)");
        EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
    }
}

// The box names the file and says why, in the system's words.
TEST_F(ViewerErrors, AnUnwritableTargetIsReported)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    const QImage before = viewer->ImageBitmap();
    ASSERT_TRUE(QDir().mkdir(tempFile("folder.png")));
    ASSERT_TRUE(QDir().mkdir(tempFile("folder.tga")));
    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString folder = QString::fromLocal8Bit(std::strerror(EISDIR));
    for (auto [name, code, reason] :
         {std::tuple{"missing/x.wsq", 1, missing}, {"missing/x.png", 4, missing}, {"missing/x.rgb", 6, missing},
          {"missing/x.bin", 13, missing}, {"missing/x.jp2", 8, missing}, {"folder.png", 4, folder},
          {"folder.tga", 7, folder}}) {
        messages.shown.clear();
        EXPECT_FALSE(viewer->SaveFile(tempFile(name), code)) << name;
        if (code == 1)
            answerWsqDialog(*viewer);
        if (QFileInfo::exists(tempFile(name)))
            messages.answers.push_back(QMessageBox::Yes);  // replace it?
        saveThroughDialog(tempFile(name), code);
        ASSERT_FALSE(messages.shown.empty()) << name;
        EXPECT_EQ(messages.shown.back().text, "Error: cannot write " + tempFile(name) + "\r\n" + reason) << name;
    }
    EXPECT_EQ(viewer->ImageBitmap(), before);
}

// A Type-8 save whose side file cannot be written leaves the old data file and side file as they
// were, and the box names the side file.
TEST_F(ViewerErrors, AType8SaveWhoseSideFileFailsKeepsBothOldFiles)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    const std::vector<std::uint8_t> oldData{'o', 'l', 'd'};
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& side)> place;
        QString reason;
    };
    const Case cases[] = {
        {"fifo", [](const auto& side) { ASSERT_TRUE(test_support::make_special_file(side, test_support::SpecialFile::Fifo)); },
         QStringLiteral("not a regular file (a pipe, socket or device)")},
        {"folder", [](const auto& side) { std::filesystem::create_directory(side); },
         QString::fromLocal8Bit(std::strerror(EISDIR))},
    };
    for (const Case& c : cases) {
        for (const int code : {13, 14}) {
            SCOPED_TRACE(c.name);
            const QString data = tempFile(QStringLiteral("%1-%2.bin").arg(QLatin1String(c.name)).arg(code));
            const QString side = image_viewer::changeFileExtension(data, QStringLiteral(".txt"));
            test_support::write_file(data.toStdString(), oldData);
            c.place(side.toStdString());
            messages.shown.clear();
            messages.answers.push_back(QMessageBox::Yes);  // replace them?
            saveThroughDialog(data, code);
            ASSERT_EQ(messages.shown.size(), 2u);
            EXPECT_EQ(messages.shown[1].text, "Error: cannot write " + side + "\r\n" + c.reason);
            EXPECT_EQ(test_support::read_file(data.toStdString()), oldData);
            EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("*~quorstel-part-*")}, QDir::AllEntries | QDir::System),
                      QStringList());
        }
    }
    EXPECT_EQ(std::filesystem::symlink_status(temp.path() / "fifo-13.txt").type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path() / "folder-14.txt"));
}

// Where the file system cannot swap two names, a Type-8 save whose side file cannot be named puts
// the old data file back; when that fails too, the old data file is kept under a name of its own
// and the box says where (emulated: every exchange refused, the side file's naming and the put-back
// fail). The same where the folder turns read-only just before the side file's naming, so that no
// renaming, link, removal or creation can be done from then on (emulated). What the box named as
// kept stays: later saves of that name, failing or not, leave it.
TEST_F(ViewerErrors, AType8SaveThatCannotPutBackTheOldDataFileSaysWhereItIsAndKeepsIt)
{
    using Step = codec::RenameStep;
    openThroughDialog(shared("wsq/fp-1.wsq"));
    const std::vector<std::uint8_t> oldData{'o', 'l', 'd', 'b'};
    const std::vector<std::uint8_t> oldSide{'o', 'l', 'd', 't'};
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "the folder turns read-only" : "the put-back fails");
        const QString base = readOnly ? QStringLiteral("frozen") : QStringLiteral("kept");
        const QString data = tempFile(base + QStringLiteral(".bin"));
        const QString side = tempFile(base + QStringLiteral(".txt"));
        const std::string sideName = (base + QStringLiteral(".txt")).toStdString();
        const std::string dataName = (base + QStringLiteral(".bin")).toStdString();
        test_support::write_file(data.toStdString(), oldData);
        test_support::write_file(side.toStdString(), oldSide);
        const auto failing = [&](bool putBackFails) {
            return [putBackFails, sideName, dataName](Step step, std::string_view name) {
                if (step == Step::Exchange)
                    return EINVAL;
                if (step == Step::Name && name == sideName)
                    return EBUSY;
                return putBackFails && step == Step::PutBack && name == dataName ? EIO : 0;
            };
        };
        bool frozen = false;
        if (readOnly) {
            codec::set_rename_hook_for_tests([&frozen, sideName](Step, std::string_view name) {
                frozen = frozen || name == sideName;
                return frozen ? EROFS : 0;
            });
        } else {
            codec::set_rename_hook_for_tests(failing(true));
        }
        messages.shown.clear();
        messages.answers.push_back(QMessageBox::Yes);  // replace them?
        saveThroughDialog(data, image_viewer::kSaveType8Packed);
        codec::set_rename_hook_for_tests({});
        const QStringList kept =
            QDir(temp.path()).entryList({base + QStringLiteral(".bin~quorstel-kept-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = tempFile(kept.front());
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[1].text, "Error: cannot write " + side + "\r\n" +
                                              QString::fromLocal8Bit(std::strerror(readOnly ? EROFS : EBUSY)) +
                                              "\r\nThe old file " + data + " could not be put back: it is kept as " +
                                              keptPath);
        EXPECT_EQ(test_support::read_file(keptPath.toStdString()), oldData);
        EXPECT_EQ(test_support::read_file(side.toStdString()), oldSide);

        for (const bool fails : {true, false}) {
            SCOPED_TRACE(fails ? "a later save that fails" : "a later save");
            if (fails)
                codec::set_rename_hook_for_tests(failing(false));
            messages.shown.clear();
            messages.answers.push_back(QMessageBox::Yes);  // replace them?
            saveThroughDialog(data, image_viewer::kSaveType8Packed);
            codec::set_rename_hook_for_tests({});
            EXPECT_EQ(messages.shown.size(), fails ? 2u : 1u);
            EXPECT_EQ(test_support::read_file(keptPath.toStdString()), oldData) << "the kept file stays";
        }
        record_library::RawSideFile saved;
        ASSERT_EQ(record_library::readRawSideFile(data, saved), record_library::SideFileStatus::Valid);
        EXPECT_EQ(QSize(saved.width, saved.height), viewer->ImageBitmap().size());
    }
}

// A Type-8 save to a name that is a symbolic link writes the pair where the link points: the data
// through the link and the side file beside the file it names, so that pair opens as saved.
TEST_F(ViewerErrors, AType8SaveThroughALinkKeepsThePairWhereTheLinkPoints)
{
    namespace fs = std::filesystem;
    openThroughDialog(shared("wsq/fp-1.wsq"));
    const QSize saved = viewer->ImageBitmap().size();
    fs::create_directory(temp.path() / "there");
    test_support::write_file(temp.path() / "there" / "sig.bin", std::vector<std::uint8_t>(192, 0));
    test_support::write_file(temp.path() / "there" / "sig.txt", {'0', '\r', '\n', '5', '4', '5', '\r', '\n', '6', '2', '2'});
    fs::create_symlink(temp.path() / "there" / "sig.bin", temp.path() / "link.bin");
    messages.answers.push_back(QMessageBox::Yes);  // replace it?
    saveThroughDialog(tempFile(QStringLiteral("link.bin")), image_viewer::kSaveType8Packed);
    EXPECT_TRUE(fs::is_symlink(temp.path() / "link.bin"));
    EXPECT_FALSE(fs::exists(temp.path() / "link.txt"));
    // Opened by either name, it is the one pair.
    for (const char* name : {"there/sig.bin", "link.bin"}) {
        messages.shown.clear();
        openThroughDialog(tempFile(QString::fromLatin1(name)));
        EXPECT_TRUE(messages.shown.empty()) << name;
        EXPECT_EQ(viewer->ImageBitmap().size(), saved) << name;
    }
}

// A name that gives no file to read says why, in the words of the other readers, whichever reader
// the extension takes (the toolkit's, the codec's, Type-8 data with its side file there).
TEST_F(ViewerErrors, ANameThatGivesNoFileSaysWhy)
{
    openThroughDialog(shared("wsq/fp-1.wsq"));
    const QImage before = viewer->ImageBitmap();
    namespace fs = std::filesystem;
    for (const char* extension : {".png", ".wsq", ".bin"}) {
        SCOPED_TRACE(extension);
        const auto at = [&](const char* stem) { return temp.path() / (std::string(stem) + extension); };
        fs::create_directory(at("folder"));
        fs::create_symlink(at("nowhere"), at("dangling"));
        fs::create_symlink(at("loop"), at("loop"));
        // A side file beside each, so that the data file itself is what is missing.
        for (const char* stem : {"folder", "dangling", "loop", "missing"})
            test_support::write_file(temp.path() / (std::string(stem) + ".txt"), {'0', '\n', '8', '\n', '8', '\n'});
        struct Case {
            const char* stem;
            const char* reason;
        };
        for (const Case& c : {Case{"folder", "Error: a folder, not a file."},
                              Case{"dangling", "Error: a dangling link (the file it names does not exist)."},
                              Case{"loop", "Error: a link loop (the links lead back to themselves)."},
                              Case{"missing", "Error: file not found."}}) {
            const QString file = QString::fromStdString(at(c.stem).string());
            messages.shown.clear();
            openThroughDialog(file);
            ASSERT_EQ(messages.shown.size(), 1u) << c.stem;
            EXPECT_EQ(messages.shown[0].caption, "Glimmerset");
            EXPECT_EQ(messages.shown[0].text, QLatin1String(c.reason) + " Unable to read file:\r\n" + file) << c.stem;
            EXPECT_EQ(viewer->statusText(), "Opening file " + file + " was refused");
        }
    }
    EXPECT_EQ(viewer->ImageBitmap(), before);
}

}  // namespace
