// A click on a record picture in the main window shows that picture in the viewer, through the
// program's own links, for every picture of the shared transaction files.

#include "viewer_fixture.h"

#include "app/app_links.h"
#include "image_viewer/zoom_arithmetic.h"
#include "main_window/main_nist_form.h"
#include "main_window/record_page.h"

#include "record_library/model/record_library.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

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
    EXPECT_EQ(viewer->windowTitle(), "Marlivox Glimmerset");  // a hand-over keeps the caption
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

// A Type-8 signature stored as one grey or three colour bytes per pixel is named with that depth.
TEST_F(HandOver, TypeEightLineNamesTheDepthOfThePicture)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray(3, '\x0f'), ", depth = 1 bit"},  // packed rows: a byte holds a row of 4 pixels
        {QByteArray(4 * 3, '\x80'), ", depth = 8 bits"},
        {QByteArray(3 * 4 * 3, '\x40'), ", depth = 24 bits"},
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

TEST_F(HandOver, TheToolsMenuShowsTheViewer)
{
    QAction* item = mainWindow->findChild<QAction*>("MenuImageViewerNIST");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(viewer->isVisible());
}

}  // namespace
