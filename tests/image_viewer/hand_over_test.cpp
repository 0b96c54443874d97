// A click on a record picture in the main window shows that picture in the viewer, through the
// program's own links, for every picture of the shared transaction files.

#include "viewer_fixture.h"

#include "app/app_links.h"
#include "codec/image_file.h"
#include "codec/jpeg/jpeg2000.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/zoom_arithmetic.h"
#include "main_window/hands_view.h"
#include "main_window/main_nist_form.h"
#include "main_window/record_page.h"

#include "record_library/model/record_library.h"
#include "support/shown_picture.h"
#include "tests/record_library/images/transaction_builder.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <map>
#include <optional>

namespace {

class HandOver : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        record_library::resetRecordLibrary();
        links.setImageViewer(viewer.get());
        mainWindow = std::make_unique<main_window::MainNISTForm>(
            QString(), main_window::MainWindowServices{&mainMessages, &mainFiles, &links});
        links.setMainWindow(mainWindow.get());
    }

    // What the viewer's line says after a click on the picture of record `row` of `type`.
    QString lineAfterPictureClick(int type, int row)
    {
        main_window::RecordPage* page = mainWindow->page(type);
        mainWindow->pageControl()->setCurrentWidget(page);
        page->listBox()->setCurrentRow(row);
        QTest::mouseClick(page->listBox()->viewport(), Qt::LeftButton, {},
                          page->listBox()->visualItemRect(page->listBox()->item(row)).center());
        QTest::mouseClick(page->picture(), Qt::LeftButton, {}, QPoint(5, 5));
        return viewer->statusText();
    }

    app::AppLinks links;
    window_fakes::ScriptedMessages mainMessages;
    window_fakes::ScriptedFiles mainFiles;
    std::unique_ptr<main_window::MainNISTForm> mainWindow;
};

TEST_F(HandOver, EveryRecordPictureOfTheSharedFilesShowsFitted)
{
    const QDir ansi(shared("ansi"));
    int handedOver = 0;
    for (const QString& name : ansi.entryList({"*.an2"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(mainWindow->FileOpen1Accept(ansi.filePath(name)));
        for (int type : {7, 8, 9, 10, 13, 14, 15, 16, 17, 99}) {
            main_window::RecordPage* page = mainWindow->page(type);
            if (!page || page->listBox()->count() == 0)
                continue;
            for (int row = 0; row < page->listBox()->count(); ++row) {
                page->listBox()->setCurrentRow(row);
                mainWindow->ListBoxClick(type);
                const record_library::Record* record = record_library::recordAt(type, row);
                ASSERT_NE(record, nullptr);
                viewer->hide();
                mainWindow->ImageClick(type);
                SCOPED_TRACE("type " + std::to_string(type) + " row " + std::to_string(row));
                EXPECT_TRUE(viewer->isVisible());
                EXPECT_TRUE(viewer->statusText().startsWith("   Image info: width = " +
                                                            QString::number(viewer->ImageBitmap().width()) +
                                                            ", height = "))
                    << viewer->statusText().toStdString();
                if (viewer->ImageBitmap().isNull())
                    continue;
                const QRect fitted = image_viewer::fitToBox(viewer->ProcessedImageScrollBox()->size(),
                                                            viewer->AspectRatio());
                EXPECT_EQ(viewer->OutputImage()->geometry(), fitted);
                EXPECT_EQ(viewer->shownSize(), fitted.size());
                ++handedOver;
            }
        }
    }
    EXPECT_GE(handedOver, 10);

    // The finger slots of Types 3 to 6 hand over the same way.
    int fingers = 0;
    for (const QString& name : ansi.entryList({"*.an2"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(mainWindow->FileOpen1Accept(ansi.filePath(name)));
        for (int type = 3; type <= 6; ++type) {
            for (int slot = 1; slot <= 14; ++slot) {
                if (mainWindow->FingerPositionRecords(type)[static_cast<std::size_t>(slot)] < 0)
                    continue;
                viewer->hide();
                mainWindow->FingerSlotClick(type, slot);
                SCOPED_TRACE("type " + std::to_string(type) + " slot " + std::to_string(slot));
                EXPECT_TRUE(viewer->isVisible());
                EXPECT_TRUE(viewer->statusText().startsWith("   Image info: width = "));
                if (!viewer->ImageBitmap().isNull()) {
                    EXPECT_EQ(viewer->shownSize(), image_viewer::fitToBox(viewer->ProcessedImageScrollBox()->size(),
                                                                           viewer->AspectRatio())
                                                       .size());
                }
                ++fingers;
            }
        }
    }
    EXPECT_GE(fingers, 4);
    EXPECT_TRUE(viewer->windowTitle().startsWith("Type-")) << viewer->windowTitle().toStdString();
    EXPECT_TRUE(viewer->windowTitle().endsWith(".an2 - Marlivox Glimmerset")) << viewer->windowTitle().toStdString();
    EXPECT_FALSE(viewer->SaveButton()->isEnabled());
}

TEST_F(HandOver, Type14WsqLineCarriesItsResolutionAndComment)
{
    ASSERT_TRUE(mainWindow->FileOpen1Accept(shared("ansi/type-14-tip-eji-wsq.an2")));
    mainWindow->page(14)->listBox()->setCurrentRow(0);
    mainWindow->ListBoxClick(14);
    mainWindow->ImageClick(14);
    // The first record's WSQ stream holds one comment, a NIST_COM list saying "PPI 255"
    // (`strings ansi/type-14-tip-eji-wsq.an2 | grep -A5 NIST_COM`).
    const QString line = viewer->statusText();
    EXPECT_TRUE(line.startsWith("   Image info: width = 344, height = 370, compression = WSQ, depth = 8 bits, "
                                "dpi = 255, Comments: NIST_COM 9"))
        << line.toStdString();
    EXPECT_TRUE(line.contains("\nPPI 255\n")) << line.toStdString();
}

// The shared signature file with its Type-8 record (215 bytes in, after the Type-1 and Type-2
// records; IDC 1, SRT 0) replaced by one of 4 x 3 pixels stored as the given bytes.
QByteArray signatureFileWithImage(const QByteArray& image)
{
    QFile file(ViewerTest::shared("ansi/type-8-sig.an2"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll().left(215);
    const quint32 len = 12 + static_cast<quint32>(image.size());
    const char header[12] = {char(len >> 24), char(len >> 16), char(len >> 8), char(len), 1, 0, 0, 1, 0, 4, 0, 3};
    return bytes + QByteArray(header, 12) + image;
}

// A Type-8 signature gets the depth rule of every other record, by what it stores: 1 bit for packed
// rows, 8 bits for one byte per pixel, 24 bits for three, grey pixels or not.
TEST_F(HandOver, TypeEightLineNamesTheDepthOfThePicture)
{
    QByteArray colour(3 * 4 * 3, '\x40');
    colour[5] = '\x90';  // the blue of the second pixel
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray(3, '\x0f'), ", depth = 1 bit"},  // packed rows: a byte holds a row of 4 pixels
        {QByteArray(4 * 3, '\x80'), ", depth = 8 bits"},
        {QByteArray(3 * 4 * 3, '\x40'), ", depth = 24 bits"},  // three equal bytes per pixel
        {colour, ", depth = 24 bits"},
    };
    for (const auto& [image, depth] : cases) {
        SCOPED_TRACE(depth);
        QFile out(tempFile("signature.an2"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(signatureFileWithImage(image));
        out.close();
        ASSERT_TRUE(mainWindow->FileOpen1Accept(tempFile("signature.an2")));
        mainWindow->page(8)->listBox()->setCurrentRow(0);
        mainWindow->ListBoxClick(8);
        mainWindow->ImageClick(8);
        EXPECT_EQ(viewer->statusText(),
                  QStringLiteral("   Image info: width = 4, height = 3, compression = None") + QLatin1String(depth));
    }
}

// Every record picture is kept as 24-bit RGB: the line names the depth the record stores.
TEST_F(HandOver, TheLineNamesTheDepthOfThePictureAsDecoded)
{
    using namespace record_library::testing_support;
    const auto fields = [](const char* width, const char* height, const char* code) {
        return std::vector<std::pair<int, std::string>>{{3, "1"}, {4, "SRC"}, {5, "20260101"}, {6, width},
                                                        {7, height}, {8, "1"}, {9, "500"}, {10, "500"},
                                                        {11, code}, {12, "8"}};
    };
    const auto jpegl = [](const char* name) {
        return test_support::read_file(test_support::fixtures_dir() / "jpegl" / name);
    };
    // 4 x 3 pixels as red, green and blue planes; and the same count of grey bytes.
    ByteVector planes(36);
    for (std::size_t index = 0; index < planes.size(); ++index)
        planes[index] = static_cast<std::uint8_t>(index * 7);
    const ByteVector grey(planes.begin(), planes.begin() + 12);
    const ByteVector greyJpegl = jpegl("grey8-sv1.jpl");
    const ByteVector colourJpegl = jpegl("rgb8-sv1.jpl");
    test_support::write_file(temp.path() / "depths.an2",
                             transaction({taggedRecord(10, "1", fields("4", "3", "NONE"), &planes),
                                          taggedRecord(10, "2", fields("29", "19", "JPEGL"), &colourJpegl),
                                          taggedRecord(13, "3", fields("4", "3", "NONE"), &grey),
                                          taggedRecord(14, "4", fields("37", "23", "JPEGL"), &greyJpegl)}));
    ASSERT_TRUE(mainWindow->FileOpen1Accept(tempFile("depths.an2")));
    mainWindow->show();
    viewer->resize(1100, 600);  // the whole line in sight

    struct Case {
        int type;
        int row;
        const char* line;
    };
    const Case cases[] = {
        {10, 0, "   Image info: width = 4, height = 3, compression = None, depth = 24 bits, dpi unknown, Comments: "},
        {10, 1,
         "   Image info: width = 29, height = 19, compression = JPEG ISO/IEC 10918 (Lossless), horizontal dpi = 500, "
         "vertical dpi = 500, depth = 24 bits"},
        {13, 0, "   Image info: width = 4, height = 3, compression = None, depth = 8 bits, dpi unknown, Comments: "},
        {14, 0,
         "   Image info: width = 37, height = 23, compression = JPEG ISO/IEC 10918 (Lossless), horizontal dpi = 500, "
         "vertical dpi = 500, depth = 8 bits"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineAfterPictureClick(c.type, c.row), QLatin1String(c.line)) << "type " << c.type << " row " << c.row;
        test_support::saveShot(*viewer, QStringLiteral("viewer-line-type%1-row%2.png").arg(c.type).arg(c.row));
    }
}

// The depth is what the record's data stores, as for a file: three components, channels or planes
// of grey pixels are 24 bits, one is 8, whichever type holds them.
TEST_F(HandOver, TheLineNamesTheDepthTheRecordStoresNotItsPixels)
{
    using namespace record_library::testing_support;
    const auto fields = [](const char* code) {
        return std::vector<std::pair<int, std::string>>{{3, "1"},  {4, "SRC"}, {5, "20260101"}, {6, "40"},
                                                        {7, "30"}, {8, "1"},   {9, "500"},      {10, "500"},
                                                        {11, code}, {12, "8"}};
    };
    const auto dialogs = [](const char* name) {
        return test_support::read_file(test_support::fixtures_dir() / "dialogs" / name);
    };
    // grey.pgm's pixels in three equal planes: the program's encoder stores three components.
    const ByteVector grey = dialogs("grey.pgm");
    ByteVector planes;
    for (int plane = 0; plane < 3; ++plane)
        planes.insert(planes.end(), grey.end() - 40 * 30, grey.end());
    ByteVector threeComponents;
    std::int32_t length = 0;
    ASSERT_EQ(codec::jpeg2000_encode_mem_at_rate(planes, 40, 30, 1.0, threeComponents, length, "jp2"), 0);
    codec::Jpeg2000Facts facts;
    ASSERT_EQ(codec::jpeg2000_read_facts(threeComponents, facts, "jp2"), 1);
    ASSERT_EQ(facts.components, 3);
    const ByteVector oneComponent = dialogs("grey.jp2");
    const ByteVector rgbPng = dialogs("grey-rgb.png");
    const ByteVector greyPng = dialogs("grey.png");
    const ByteVector rgbJpeg = dialogs("grey-rgb.jpg");
    const ByteVector greyJpeg = dialogs("grey.jpg");
    struct Case {
        int type;
        const char* code;
        const ByteVector* data;
        const char* depth;
    };
    const Case cases[] = {
        {10, "JP2", &threeComponents, ", depth = 24 bits"}, {10, "JP2L", &oneComponent, ", depth = 8 bits"},
        {10, "PNG", &rgbPng, ", depth = 24 bits"},          {10, "PNG", &greyPng, ", depth = 8 bits"},
        {10, "JPEGB", &rgbJpeg, ", depth = 24 bits"},       {10, "JPEGB", &greyJpeg, ", depth = 8 bits"},
        {10, "NONE", &planes, ", depth = 24 bits"},         {14, "JP2", &threeComponents, ", depth = 24 bits"},
        {13, "PNG", &rgbPng, ", depth = 24 bits"},          {17, "JP2L", &oneComponent, ", depth = 8 bits"},
    };
    std::vector<BuiltRecord> records;
    std::map<int, int> rows;
    std::vector<int> rowOf;
    int idc = 1;
    for (const Case& c : cases) {
        records.push_back(taggedRecord(c.type, std::to_string(idc++), fields(c.code), c.data));
        rowOf.push_back(rows[c.type]++);
    }
    test_support::write_file(temp.path() / "stored.an2", transaction(records));
    ASSERT_TRUE(mainWindow->FileOpen1Accept(tempFile("stored.an2")));
    mainWindow->show();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE("type " + std::to_string(c.type) + " " + c.code + " row " + std::to_string(rowOf[index]));
        const QString line = lineAfterPictureClick(c.type, rowOf[index]);
        EXPECT_TRUE(line.startsWith("   Image info: width = 40, height = 30, ")) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(c.depth))) << line.toStdString();
    }
}

// The hand-over's widest line, a JPEG 2000 record's with its densities and depth, is wider than
// the viewer at its default size on a real display: the status line breaks it at blanks onto more
// lines, so that all of it, the depth at its end included, is in sight, and the picture fits the
// rest. Offscreen fonts are narrower, so it is also shown on a small screen's width. A short line
// takes one line again; a long WSQ comment takes five at most.
TEST_F(HandOver, TheWholeLineIsInSightAtTheDefaultSize)
{
    using namespace record_library::testing_support;
    const ByteVector jp2 = test_support::read_file(test_support::fixtures_dir() / "dialogs" / "grey.jp2");
    const std::vector<std::pair<int, std::string>> fields{{3, "1"},  {4, "SRC"},    {5, "20260101"}, {6, "40"},
                                                          {7, "30"}, {8, "1"},      {9, "500"},      {10, "500"},
                                                          {11, "JP2L"}, {12, "8"}};
    test_support::write_file(temp.path() / "jp2.an2", transaction({taggedRecord(14, "1", fields, &jp2)}));
    ASSERT_TRUE(mainWindow->FileOpen1Accept(tempFile("jp2.an2")));
    mainWindow->show();

    // The viewer as it first opens, not at the fixture's size.
    viewer = std::make_unique<image_viewer::GlimmersetMainForm>(image_viewer::ViewerServices{&messages, &files});
    links.setImageViewer(viewer.get());
    auto* label = viewer->findChild<QLabel*>(QStringLiteral("BottomStatusBar"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics = label->fontMetrics();
    const QString expected = QStringLiteral("   Image info: width = 40, height = 30, compression = JPEG 2000 ISO/IEC "
                                            "15444-1 (Lossless), horizontal dpi = 500, vertical dpi = 500, depth = 8 bits");
    int twoLines = 0;
    // First as the viewer opens (its own size, fitted to the screen), then on a small screen's width.
    for (const std::optional<QSize> size : {std::optional<QSize>(), std::optional<QSize>(QSize(640, 480))}) {
        SCOPED_TRACE(size ? "640 x 480" : "default size");
        if (size)
            viewer->resize(*size);
        const QString line = lineAfterPictureClick(14, 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        QCoreApplication::processEvents();
        if (size) {
            ASSERT_EQ(viewer->size(), *size);
        }
        EXPECT_EQ(line, expected);
        EXPECT_EQ(label->text(), image_viewer::figuresKeptWithUnits(line));
        const QRect room = label->contentsRect();
        const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
        EXPECT_TRUE(room.contains(needed)) << needed.width() << " x " << needed.height() << " in " << room.width()
                                           << " x " << room.height();
        EXPECT_EQ(label->visibleRegion(), QRegion(label->rect()));
        EXPECT_TRUE(viewer->rect().contains(QRect(label->mapTo(viewer.get(), QPoint()), label->size())));
        EXPECT_EQ(viewer->OutputImage()->geometry(),
                  image_viewer::fitToBox(viewer->ProcessedImageScrollBox()->size(), viewer->AspectRatio()));
        test_support::saveShot(*viewer, QStringLiteral("viewer-line-jpeg2000-%1.png").arg(viewer->width()));
        twoLines = label->height();
    }
    // On one line the end would be cut off at the narrower width.
    EXPECT_GT(metrics.horizontalAdvance(expected), label->contentsRect().width());

    // A short line: one line high again.
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(90);
    ASSERT_TRUE(small.save(tempFile(QStringLiteral("small.png"))));
    ASSERT_TRUE(viewer->OpenFile(tempFile(QStringLiteral("small.png"))));
    QCoreApplication::processEvents();
    const int oneLine = label->height();
    EXPECT_LT(oneLine, twoLines);

    // A comment of 4,000 words: five lines, the rest in the tool tip.
    const std::vector<std::uint8_t> planes(3 * 64 * 48, 128);
    const QString commented = tempFile(QStringLiteral("comment.wsq"));
    codec::set_image_comment(QStringLiteral("word ").repeated(4000).toUtf8().constData());
    ASSERT_EQ(codec::write_image_file(commented.toUtf8().constData(), codec::kFormatWsq, 64, 48, planes), 1);
    ASSERT_TRUE(viewer->OpenFile(commented));
    QCoreApplication::processEvents();
    const int lineStep = twoLines - oneLine;
    EXPECT_GE(label->height(), oneLine + 4 * lineStep);  // five whole lines
    EXPECT_LT(label->height(), oneLine + 5 * lineStep);  // not six
    test_support::saveShot(*viewer, QStringLiteral("viewer-line-long-comment.png"));
    EXPECT_EQ(viewer->size(), QSize(640, 480));
}

// A signature the file is cut off inside: the click on its picture says so, and the viewer keeps
// what it showed.
TEST_F(HandOver, ACutSignatureIsNotHandedOver)
{
    QFile file(shared("ansi/type-8-sig.an2"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QFile out(tempFile("cut.an2"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.readAll().left(215 + 20000));
    out.close();
    mainWindow->FileOpen1Accept(tempFile("cut.an2"));
    ASSERT_EQ(record_library::getRecordCount(8), 1);
    mainMessages.shown.clear();
    viewer->hide();
    const QString before = viewer->statusText();
    mainWindow->page(8)->listBox()->setCurrentRow(0);
    mainWindow->ListBoxClick(8);
    mainWindow->ImageClick(8);
    ASSERT_EQ(mainMessages.shown.size(), 1u);
    EXPECT_EQ(mainMessages.shown[0].text,
              "Error: Type-8 record, IDC = 1, is cut off by the end of the NIST file (20000 of its 48474 bytes are "
              "there); not exported.");
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->statusText(), before);
}

// Pictures for a person to look at, when QUORSTEL_SHOT_DIR names a folder: the window as the screen
// shows it, with the frame and caption a window manager draws; and the save dialog the viewer asked
// for, as the user would see it.
void saveFramedShot(QWidget& window, const QString& name)
{
    if (test_support::shotFolder().isEmpty())
        return;
    window.raise();
    window.activateWindow();
    QTest::qWait(1000);
    const QRect frame = window.frameGeometry();
    window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(test_support::shotFolder() + QLatin1Char('/') + name);
}
void saveSaveDialogShot(const window_support::FileDialogRequest& request, const QString& name)
{
    if (test_support::shotFolder().isEmpty())
        return;
    QTimer::singleShot(1500, [name] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            saveFramedShot(*dialog, name);
            dialog->reject();
        }
    });
    window_support::QtFileDialogs().saveFile(request);
}

// Clicks "Save Image" in the viewer's File menu.
void clickSaveImage(image_viewer::GlimmersetMainForm& viewer)
{
    QMenuBar* bar = viewer.menuBar();
    QAction* save = viewer.menuItem("MenuSaveImage");
    ASSERT_NE(save, nullptr);
    QMenu* file = qobject_cast<QMenu*>(save->parent());
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(save).center());
}

// A print handed over while a file is open in the viewer: the caption names the print, and Save
// proposes a new file for it (beside its transaction file until something is saved, then in the
// folder last saved to); the file opened before stays as it was.
TEST_F(HandOver, SaveAfterAHandOverProposesANewNameAndLeavesTheOpenedFileAlone)
{
    ASSERT_TRUE(QDir().mkpath(tempFile("prints")) && QDir().mkpath(tempFile("out")));
    ASSERT_TRUE(QFile::copy(shared("wsq/fp-4.wsq"), tempFile("a.wsq")));
    ASSERT_TRUE(QFile::copy(shared("ansi/type-4-slaps.an2"), tempFile("prints/slaps.an2")));
    const auto opened = test_support::read_file(temp.path() / "a.wsq");
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    files.answers.push_back(window_support::FileChoice{tempFile("a.wsq"), 1});
    QTest::keyClick(viewer.get(), Qt::Key_O);
    ASSERT_EQ(viewer->ImageBitmap().size(), QSize(776, 752));
    ASSERT_EQ(viewer->windowTitle(), "a.wsq - Marlivox Glimmerset");

    // The right hand's four-finger slap of the slaps file, clicked in the hands view.
    ASSERT_TRUE(mainWindow->FileOpen1Accept(tempFile("prints/slaps.an2")));
    mainWindow->show();
    mainWindow->pageControl()->setCurrentWidget(mainWindow->page(4));
    mainWindow->page(4)->comboBox()->setCurrentIndex(1);
    const int index = mainWindow->FingerPositionRecords(4)[13];
    ASSERT_GE(index, 0);
    const QString idc = QString::fromLatin1(record_library::recordAt(4, index)->idc);
    QTest::mouseClick(mainWindow->page(4)->handsView()->fingerSlot(13), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(viewer->ImageBitmap().size(), QSize(1572, 1000));
    EXPECT_EQ(viewer->windowTitle(), "Type-4 record, IDC = " + idc + ", of slaps.an2 - Marlivox Glimmerset");

    saveFramedShot(*viewer, QStringLiteral("viewer-caption-after-hand-over.png"));

    files.answers.push_back(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(clickSaveImage(*viewer));
    EXPECT_EQ(files.asked.back().fileName, tempFile("prints/slaps_type4_" + idc + ".wsq"));
    saveSaveDialogShot(files.asked.back(), QStringLiteral("viewer-save-dialog-after-hand-over.png"));

    // Saved as PNG elsewhere: nothing to replace, and the opened file is untouched.
    const QString saved = tempFile("out/slaps_type4_" + idc + ".png");
    files.answers.push_back(window_support::FileChoice{saved, image_viewer::kSavePng});
    messages.shown.clear();
    ASSERT_NO_FATAL_FAILURE(clickSaveImage(*viewer));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(QImage(saved).size(), QSize(1572, 1000));
    EXPECT_EQ(test_support::read_file(temp.path() / "a.wsq"), opened);

    // Next time: the folder last saved to, under a name no file has.
    files.answers.push_back(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(clickSaveImage(*viewer));
    EXPECT_EQ(files.asked.back().fileName, tempFile("out/slaps_type4_" + idc + "_2.png"));

    // An open names its file again.
    files.answers.push_back(window_support::FileChoice{tempFile("a.wsq"), 1});
    QTest::keyClick(viewer.get(), Qt::Key_O);
    EXPECT_EQ(viewer->windowTitle(), "a.wsq - Marlivox Glimmerset");
    files.answers.push_back(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(clickSaveImage(*viewer));
    EXPECT_EQ(files.asked.back().fileName, tempFile("a.png"));
}

TEST_F(HandOver, TheToolsMenuShowsTheViewer)
{
    QAction* item = mainWindow->findChild<QAction*>("MenuImageViewerNIST");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(viewer->isVisible());
}

}  // namespace
