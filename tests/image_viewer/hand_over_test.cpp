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

TEST_F(HandOver, TheToolsMenuShowsTheViewer)
{
    QAction* item = mainWindow->findChild<QAction*>("MenuImageViewerNIST");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(viewer->isVisible());
}

}  // namespace
